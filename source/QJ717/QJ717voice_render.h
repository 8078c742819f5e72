// Per-sample rendering of a QJ717 voice. Included by QJ717timbre.h after
// both classes are complete, so the timbre's render loop can inline it.
#pragma once

#include "QJ717/QJ717timbre.h"

template <int kFilters>
inline void CZorvQJ717Voice::generate_voice(double& fLeft, double& fRight)
{
    double* m = m_ptrModSources;
    // Slots 2 to 4 are shared by the timbre's voices: each voice writes its
    // own values at the start of its sample and reads them back within it.
    m[kModSourceVelocity] = m_fVelocity;
    m[kModSourceEG1] = m_eg1.generate_env2();
    m[kModSourceEG2] = m_eg2.generate_env();
    if (m_nEG1ModSource != 0 && m_fEG1ModDepth > 0.0)
        m[kModSourceEG1] *= (m[m_nEG1ModSource] * m_fEG1ModDepth + 1.0 - m_fEG1ModDepth);
    m_fAmpIndex = m_ptrSample->fVolume * m[kModSourceEG1] * 4096.0;
    if (m_nEG2ModSource != 0 && m_fEG2ModDepth > 0.0)
        m[kModSourceEG2] *= (m[m_nEG2ModSource] * m_fEG2ModDepth + 1.0 - m_fEG2ModDepth);
    if (kFilters > 0)
        doVCF1Mod();
    doPitchMod();

    double x = m_player.generate_sample() * m_fSampleScale;
    if (kFilters == 1)
        x = m_filterB.process_filter(x);
    else if (kFilters == 2)
        x = m_filterB.process_filter(m_filterA.process_filter(x));

    // A sample volume above 1.0 (or below 0) would index past the 4097-entry
    // amplitude curve: hold the index to the table.
    int nAmp = (int)m_fAmpIndex;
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
