// Per-sample rendering of a QJ717 voice. Included by QJ717timbre.h after
// both classes are complete, so the timbre's render loop can inline it.
#pragma once

#include "QJ717/QJ717timbre.h"

#include <cmath>

inline double CZorvQJ717Voice::rateForCents(int nCents) const
{
    // Hold the index inside the 38400-entry table: the sum of bend,
    // transpose, detune, root offset and modulation can exceed +-16 octaves.
    if (nCents < -kQJ717PitchCentre)
        nCents = -kQJ717PitchCentre;
    else if (nCents > kQJ717PitchCentre - 1)
        nCents = kQJ717PitchCentre - 1;
    return m_fNoteFrequency * (double)m_ptrPitchTable[kQJ717PitchCentre + nCents] * m_fRateFactor;
}

inline void CZorvQJ717Voice::setPlaybackRate(int nModCents)
{
    if (!m_bPlayable)
        return;
    int nCents = m_ptrTimbre->getPitchBend() + m_nDetune + m_nTranspose + m_nRootOffset + nModCents;
    if (nCents == m_nLastCents)
        return;
    m_nLastCents = nCents;
    m_player.setNewRate(rateForCents(nCents));
}

inline void CZorvQJ717Voice::requestCutoff(int nStep)
{
    if (nStep == m_nLastCutoff)
        return;
    m_nLastCutoff = nStep;
    m_filterA.setCutoff(nStep);
    m_filterB.setCutoff(nStep);
}

inline void CZorvQJ717Voice::requestResonance(int nStep)
{
    if (nStep == m_nLastResonance)
        return;
    m_nLastResonance = nStep;
    m_filterB.setResonance(nStep);
}

inline void CZorvQJ717Voice::modulatePitch(double fEG2, double fLFO)
{
    // A depth of 0 contributes exactly 0.0, so both terms are always summed
    // (in the order the modulation is defined) and only the decision to
    // update depends on the depths, which cooking has folded into a flag.
    if (!m_bPitchModOn && !m_ptrTimbre->getPitchStatus())
        return;
    double fMod = fEG2 * m_fPMratio * m_fPitchEGDepth;
    fMod += fLFO * m_fPMratio * m_fPitchLFODepth;
    setPlaybackRate((int)(fMod * 1200.0));
}

inline void CZorvQJ717Voice::modulateFilter(double fEG2, double fLFO)
{
    // Terms whose depth is 0 add exactly 0.0 (the key tracking offset is 0
    // whenever its amount is), so the sums need no tests.
    double fMod = fEG2 * m_fCutoffEGDepth;
    fMod += fLFO * m_fCutoffLFODepth;
    fMod += m_fKeyTrackOffset;
    requestCutoff((int)(fMod * 484.0) + m_nCutoffIndex);

    double fQ = fEG2 * m_fResonanceEGDepth;
    fQ += fLFO * m_fResonanceLFODepth;
    requestResonance((int)(fQ * 128.0) + m_nResonanceIndex);
}

inline void CZorvQJ717Voice::doPitchMod()
{
    modulatePitch(m_ptrModSources[kModSourceEG2], m_ptrModSources[kModSourceLFO]);
}

inline void CZorvQJ717Voice::doVCF1Mod()
{
    modulateFilter(m_ptrModSources[kModSourceEG2], m_ptrModSources[kModSourceLFO]);
}

template <int kFilters>
inline void CZorvQJ717Voice::generate_voice(double& fLeft, double& fRight)
{
    double* m = m_ptrModSources;
    // Slots 2 to 4 are shared by the timbre's voices: each voice writes its
    // own values at the start of its sample and reads them back within it.
    // The values are kept in locals as well, so the stores into the shared
    // table do not force the voice's own fields to be read again.
    m[kModSourceVelocity] = m_fVelocity;
    double fEG1 = m_eg1.generate_env2();
    double fEG2 = m_eg2.generate_env();
    if (m_nEG1ModSource != 0 && m_fEG1ModDepth > 0.0)
        fEG1 *= (m[m_nEG1ModSource] * m_fEG1ModDepth + 1.0 - m_fEG1ModDepth);
    m[kModSourceEG1] = fEG1;
    const double fAmpIndex = m_ptrSample->fVolume * fEG1 * 4096.0;
    m_fAmpIndex = fAmpIndex;
    if (m_nEG2ModSource != 0 && m_fEG2ModDepth > 0.0)
        fEG2 *= (m[m_nEG2ModSource] * m_fEG2ModDepth + 1.0 - m_fEG2ModDepth);
    m[kModSourceEG2] = fEG2;
    const double fLFO = m[kModSourceLFO];
    if (kFilters > 0)
        modulateFilter(fEG2, fLFO);
    modulatePitch(fEG2, fLFO);

    double x = m_player.generate_sample() * m_fSampleScale;
    if (kFilters == 1)
        x = m_filterB.process_filter(x);
    else if (kFilters == 2)
        x = m_filterB.process_filter(m_filterA.process_filter(x));

    // A sample volume above 1.0 (or below 0) would index past the 4097-entry
    // amplitude curve: hold the index to the table.
    int nAmp = (int)fAmpIndex;
    if (nAmp > kQJ717AmpTableTop)
        nAmp = kQJ717AmpTableTop;
    else if (nAmp < 0)
        nAmp = 0;
    double y = x * (double)m_ptrAmpTable[nAmp];
    fLeft = y * m_fLeftGain;
    fRight = y * m_fRightGain;

    if ((m_eg1.queryPhase() > 3 || !m_player.queryIsPlaying()) && m_bActive)
        endVoice();
}
