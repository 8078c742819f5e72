// One voice of the drum machine: plays one note of one pad. The pad's mono
// 16-bit sample runs through the chunked player, two cascaded biquads (stage 1
// at a fixed mild resonance, stage 2 at the pad's Q) and the amplitude curve,
// shaped by three attack-decay envelopes for pitch ("VSO"), filter ("VCF") and
// amplitude ("VCA").
#pragma once

#include "ZF838/zorvsampleplayer4.h"
#include "Blocks/zorvenvelope.h"
#include "PluginFramework/zorverrors.h"
#include "Blocks/zorvfilter.h"

struct SAMPLEINFO;
class CZorvAudioPluginParameter;
class CZorvAudioPluginPatchMemory;

namespace zf838 {

class CZorvZF838synth;

enum { kErrNoEngine = kZorvErrNoOwner };

class CZorvZF838voice
{
public:
    CZorvZF838voice();

    int init(int nSampleRate, CZorvZF838synth* ptrEngine, int nIndex);
    void setPatch(int nPatch);
    void setPatch(int nPatch, CZorvAudioPluginParameter** ptrParameters);
    void noteOn(int nNote, int nVelocity, int nPad);
    void noteOff(int nNote);
    void cookParameters(bool bForce);
    void update(int nPad);
    void generate_voice_stereo(int nSampleIndex, double& fLeft, double& fRight);
    void generate_voice_mono(int nSampleIndex, double& fOut);
    // Renders up to nFrames (at most kZF838RunLength) samples of a stretch in
    // which no command arrives, each with the arithmetic renderSample uses,
    // and writes them to ptrOut. Returns how many it rendered: fewer than
    // nFrames when the note ends, after its last sample.
    inline int renderRun(int nFrames, double* ptrOut);
    // The value the last rendered sample gave (a mono pad's mix reads it).
    void setMonoValue(double fValue) { m_fMonoValue = fValue; }

    int isBusy() const;
    int queryState() const { return m_AmpEnvelope.queryPhase(); }
    int ms2samples(double fMs) const { return (int)(fMs * (m_nSampleRate * 0.001)); }

    // Read-outs (engine bookkeeping and tests).
    int getPad() const { return m_nPad; }
    int getIndex() const { return m_nIndex; }
    int getNoteOffMode() const { return m_nNoteOffMode; }
    int getHold() const { return m_bHold; }
    int getBusyFlag() const { return m_bBusy; }
    int getFilterEngaged() const { return m_bFilterEngaged; }
    double getLeftGain() const { return m_fLeftGain; }
    double getRightGain() const { return m_fRightGain; }
    double getAmpValue() const { return m_fAmpValue; }
    double getBaseRate() const { return m_fBaseRate; }
    const CZorvSamplePlayer& getPlayer() const { return m_Player; }
    const CZorvEnvelope& getAmpEnvelope() const { return m_AmpEnvelope; }
    int getSampleRate() const { return m_nSampleRate; }

private:
    void applyPlaybackRate(int nCents);
    void applyDecayRule(CZorvEnvelope& envelope, int nSamples, bool bAmplitude);
    void applyFilterRule();
    double renderSample();
    void finishNote();

    int m_nSampleRate;
    SAMPLEINFO* const* m_ptrSampleInfo;
    const float* m_ptrAmpTable;
    const float* m_ptrPitchTable;
    CZorvSamplePlayer m_Player;
    CZorvFilter m_Filter1;
    CZorvFilter m_Filter2;
    CZorvEnvelope m_AmpEnvelope;
    CZorvEnvelope m_FilterEnvelope;
    CZorvEnvelope m_PitchEnvelope;
    double m_fAmpIndex;
    double m_fLevel;
    double m_fPan;
    double m_fLeftGain;
    double m_fRightGain;
    double m_fAmpValue;
    int m_bHold;
    int m_bPitchMod;
    int m_nDetune;
    int m_nTranspose;
    double m_fBaseRate;
    double m_fPitchValue;
    int m_nPad;
    int m_nNoteOffMode;
    int m_bFilterEngaged;
    int m_nFilterType;
    int m_nCutoffIndex;
    int m_nResonanceIndex;
    double m_fFilterValue;
    double m_fVelocity;
    double m_fPitchDepth;
    double m_fFilterDepth;
    double m_fAmpVelAmount;
    double m_fFilterVelAmount;
    double m_fPitchVelAmount;
    CZorvZF838synth* m_ptrEngine;
    int m_nIndex;
    int m_bBusy;
    int m_nPatch;
    CZorvAudioPluginParameter** m_ptrParameters;
    CZorvAudioPluginPatchMemory* m_ptrPatchMemory;
    double m_fMonoValue;
    // Cents offset the player's rate was last set for; the pitch envelope
    // moves slowly, so the division is skipped while it stays on one cent.
    int m_nLastPitchCents;
    // Cutoff step both filter stages were last given while the filter
    // envelope modulates.
    int m_nLastCutoffStep;
};

constexpr double kVoiceGainScale = 3.0517578125e-05; // 2^-15: 16-bit units to +-1

// Longest run a voice renders in one call (its scratch lives on the stack).
constexpr int kZF838RunLength = 64;

inline int voiceClamp(int n, int nLow, int nHigh)
{
    return n < nLow ? nLow : (n > nHigh ? nHigh : n);
}

// The render path, inline so that the engine's mix loop can fold it in.
inline double CZorvZF838voice::renderSample()
{
    m_fAmpValue = m_AmpEnvelope.generate_env();
    m_fFilterValue = m_FilterEnvelope.generate_env();
    m_fPitchValue = m_PitchEnvelope.generate_env();

    if (m_fAmpVelAmount > 0.0)
        m_fAmpValue *= m_fVelocity * m_fAmpVelAmount + (1.0 - m_fAmpVelAmount);
    if (m_fFilterVelAmount > 0.0)
        m_fFilterValue *= m_fVelocity * m_fFilterVelAmount + (1.0 - m_fFilterVelAmount);
    if (m_fPitchVelAmount > 0.0)
        m_fPitchValue *= m_fVelocity * m_fPitchVelAmount + (1.0 - m_fPitchVelAmount);

    m_fAmpIndex = m_fAmpValue * m_fLevel * 4096.0;

    if (m_bPitchMod)
    {
        const int nCents = (int)(m_fPitchValue * m_fPitchDepth * 2400.0);
        if (nCents != m_nLastPitchCents)
            applyPlaybackRate(nCents);
    }

    double s = m_Player.generate_sample();

    if (m_bFilterEngaged)
    {
        const double m = m_fFilterDepth != 0.0 ? m_fFilterValue * m_fFilterDepth : 0.0;
        const int nStep = (int)(m * 496.0) + m_nCutoffIndex;
        // Both stages always hold the same step; the row is only looked up
        // again when it moves.
        if (nStep != m_nLastCutoffStep)
        {
            m_Filter1.setCutoff(nStep);
            m_Filter2.setCutoff(nStep);
            m_nLastCutoffStep = nStep;
        }
        s = m_Filter2.process_filter(m_Filter1.process_filter(s));
    }

    s *= m_ptrAmpTable[voiceClamp((int)m_fAmpIndex, 0, 4096)];

    if ((m_AmpEnvelope.queryPhase() == 4 || !m_Player.queryIsPlaying()) && m_bBusy == 1)
        finishNote();
    return s;
}

// A run in passes over small buffers, each with its state in registers: the
// three envelopes; the player, whose rate moves where the pitch envelope
// crosses a cent; the two filter stages, split where the cutoff step moves;
// the amplitude. Every sample gets the operations of renderSample in the same
// order, so the run sounds exactly as sample-by-sample rendering.
__attribute__((always_inline)) inline int CZorvZF838voice::renderRun(int nFrames, double* ptrOut)
{
    if (nFrames > kZF838RunLength)
        nFrames = kZF838RunLength;
    if (nFrames <= 0)
        return 0;
    double fAmp[kZF838RunLength], fFilter[kZF838RunLength], fPitch[kZF838RunLength];
    double fSignal[kZF838RunLength];
    const CZorvEnvelope ampStart = m_AmpEnvelope, filterStart = m_FilterEnvelope, pitchStart = m_PitchEnvelope;
    const bool bBusy = m_bBusy == 1;

    // Envelopes, scaled by velocity. The note ends after the sample at which
    // the amplitude envelope has run out.
    const double fAmpVel = m_fVelocity * m_fAmpVelAmount + (1.0 - m_fAmpVelAmount);
    const double fFilterVel = m_fVelocity * m_fFilterVelAmount + (1.0 - m_fFilterVelAmount);
    const double fPitchVel = m_fVelocity * m_fPitchVelAmount + (1.0 - m_fPitchVelAmount);
    const bool bAmpVel = m_fAmpVelAmount > 0.0, bFilterVel = m_fFilterVelAmount > 0.0;
    const bool bPitchVel = m_fPitchVelAmount > 0.0;
    int n = m_AmpEnvelope.generate_run(fAmp, nFrames, bBusy);
    m_FilterEnvelope.generate_run(fFilter, n, false);
    m_PitchEnvelope.generate_run(fPitch, n, false);
    if (bAmpVel)
        for (int k = 0; k < n; k++)
            fAmp[k] *= fAmpVel;
    if (bFilterVel)
        for (int k = 0; k < n; k++)
            fFilter[k] *= fFilterVel;
    if (bPitchVel)
        for (int k = 0; k < n; k++)
            fPitch[k] *= fPitchVel;

    // The player; a pitch move takes effect before its sample is read. A
    // player that stops ends the note after that sample.
    int nPlayed = n;
    const double fPitchDepth = m_fPitchDepth;
    for (int k = 0; k < n;)
    {
        // The stretch on one rate: up to the next sample whose cents differ.
        int nTo = n;
        if (m_bPitchMod)
        {
            const int nCents = (int)(fPitch[k] * fPitchDepth * 2400.0);
            if (nCents != m_nLastPitchCents)
                applyPlaybackRate(nCents);
            nTo = k + 1;
            while (nTo < n && (int)(fPitch[nTo] * fPitchDepth * 2400.0) == m_nLastPitchCents)
                nTo++;
        }
        const int nDone = m_Player.generate_run(fSignal + k, nTo - k, bBusy);
        if (bBusy && !m_Player.queryIsPlaying())
        {
            nPlayed = k + nDone;
            break;
        }
        k = nTo;
    }
    if (nPlayed < n)
    {
        // The envelopes ran past the end: take them to it again.
        n = nPlayed;
        m_AmpEnvelope = ampStart;
        m_FilterEnvelope = filterStart;
        m_PitchEnvelope = pitchStart;
        double fSpent[kZF838RunLength];
        m_AmpEnvelope.generate_run(fSpent, n, false);
        m_FilterEnvelope.generate_run(fSpent, n, false);
        m_PitchEnvelope.generate_run(fSpent, n, false);
    }

    if (m_bFilterEngaged)
    {
        // Both stages always hold the same step; each stretch between two
        // moves runs through stage 1, then stage 2.
        const double fDepth = m_fFilterDepth;
        const int nBase = m_nCutoffIndex;
        int k = 0;
        while (k < n)
        {
            int nTo = k + 1;
            const double m = fDepth != 0.0 ? fFilter[k] * fDepth : 0.0;
            const int nStep = (int)(m * 496.0) + nBase;
            if (nStep != m_nLastCutoffStep)
            {
                m_Filter1.setCutoff(nStep);
                m_Filter2.setCutoff(nStep);
                m_nLastCutoffStep = nStep;
            }
            while (nTo < n)
            {
                const double mNext = fDepth != 0.0 ? fFilter[nTo] * fDepth : 0.0;
                if ((int)(mNext * 496.0) + nBase != nStep)
                    break;
                nTo++;
            }
            CZorvFilter::process_run_cascade(m_Filter1, m_Filter2, fSignal + k, nTo - k);
            k = nTo;
        }
    }

    const double fLevel = m_fLevel;
    const float* const ptrAmpTable = m_ptrAmpTable;
    for (int k = 0; k < n; k++)
        ptrOut[k] = fSignal[k] * ptrAmpTable[voiceClamp((int)(fAmp[k] * fLevel * 4096.0), 0, 4096)];

    m_fAmpValue = fAmp[n - 1];
    m_fFilterValue = fFilter[n - 1];
    m_fPitchValue = fPitch[n - 1];
    m_fAmpIndex = m_fAmpValue * fLevel * 4096.0;
    if ((m_AmpEnvelope.queryPhase() == 4 || !m_Player.queryIsPlaying()) && m_bBusy == 1)
        finishNote();
    return n;
}

inline void CZorvZF838voice::generate_voice_stereo(int, double& fLeft, double& fRight)
{
    const double s = renderSample();
    fLeft += s * m_fLeftGain;
    fRight += s * m_fRightGain;
}

inline void CZorvZF838voice::generate_voice_mono(int, double& fOut)
{
    m_fMonoValue = renderSample();
    fOut += m_fMonoValue * kVoiceGainScale;
}

} // namespace zf838
