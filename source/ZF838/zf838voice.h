// One voice of the drum machine: plays one note of one pad. The pad's mono
// 16-bit sample runs through the chunked player, two cascaded biquads (stage 1
// at a fixed mild resonance, stage 2 at the pad's Q) and the amplitude curve,
// shaped by three attack-decay envelopes for pitch ("VSO"), filter ("VCF") and
// amplitude ("VCA").
#pragma once

#include "ZF838/zf838sampleplayer4.h"
#include "Blocks/zorvenvelope.h"
#include "PluginFramework/zorverrors.h"
#include "Blocks/zorvfilter.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif
#include <cstdint>
#include <cstring>

struct SAMPLEINFO;
class CZorvAudioPluginParameter;
class CZorvAudioPluginPatchMemory;

namespace zf838 {

class CZorvZF838synth;

enum { kErrNoEngine = kZorvErrNoOwner };

// Grid of the pad filter's biquad tables: 497 cutoff steps by 129 resonance
// steps. The engine's table list, the parameters' scaling and display texts
// and the envelope's law all take the grid's size from these two.
constexpr int kZF838CutoffSteps = 497;
constexpr int kZF838ResonanceSteps = 129;
constexpr int kZF838MaxCutoff = kZF838CutoffSteps - 1;       // 496
constexpr int kZF838MaxResonance = kZF838ResonanceSteps - 1; // 128
// How many steps a filter envelope of full depth spans.
constexpr double kZF838CutoffSpan = (double)kZF838MaxCutoff;

class CZorvZF838voice
{
public:
    CZorvZF838voice();

    int init(int nSampleRate, CZorvZF838synth* ptrEngine, int nIndex);
    void setPatch(int nPatch);
    void setPatch(int nPatch, CZorvAudioPluginParameter** ptrParameters);
    void noteOn(int nNote, int nVelocity, int nPad);
    void noteOff(int nNote);
    // Ended where it is, without its release (all sound off's fade has taken
    // it to silence): the next note on this voice starts from silence.
    void silence();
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
    inline double playbackRate(int nCents) const;
    inline void applyPlaybackRate(int nCents);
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

// The pitch table holds 2^(-c/1200) at entry 19200 + c.
constexpr int kPitchCentre = 19200;
constexpr int kPitchEntries = 38400;

inline int voiceClamp(int n, int nLow, int nHigh)
{
    return n < nLow ? nLow : (n > nHigh ? nHigh : n);
}

// A modulation that acts in whole steps (cents of pitch, rows of cutoff)
// over a run: the step of sample k, (int)(ptrLevels[k] * fDepth * fRange) +
// nOffset, into ptrSteps[1 + k], and the samples at which the step moves as
// the bits of the result: bit k is set where sample k's step differs from
// the one before it, ptrSteps[0] (the step in force before the run) for
// sample 0. Four steps are converted at a time and four compared at a time,
// so the stretches between moves are found without a test per sample.
// ptrSteps holds kZF838RunLength + 4 entries. Inlined, so the vectors take
// the instructions of the build that calls it (baseline or AVX2).
__attribute__((always_inline)) inline uint64_t modulationSteps(const double* ptrLevels, double fDepth, double fRange,
                                                               int nOffset, int* ptrSteps, int n)
{
    typedef double v4d __attribute__((vector_size(32)));
    typedef int v4i __attribute__((vector_size(16)));
    int* const ptrStep = ptrSteps + 1;
    int k = 0;
    for (; k + 4 <= n; k += 4)
    {
        v4d fLevels;
        std::memcpy(&fLevels, ptrLevels + k, sizeof(fLevels));
        const v4i nSteps = __builtin_convertvector(fLevels * fDepth * fRange, v4i) + nOffset;
        std::memcpy(ptrStep + k, &nSteps, sizeof(nSteps));
    }
    for (; k < n; k++)
        ptrStep[k] = (int)(ptrLevels[k] * fDepth * fRange) + nOffset;
    // The compares take whole fours: past the run the last step repeats, so
    // it adds no move.
    ptrStep[n] = ptrStep[n + 1] = ptrStep[n + 2] = ptrStep[n - 1];
    uint64_t nMoves = 0;
    for (k = 0; k < n; k += 4)
    {
#if defined(__x86_64__)
        const __m128i nNow = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ptrStep + k));
        const __m128i nBefore = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ptrSteps + k));
        const int nSame = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(nNow, nBefore)));
#else
        // The same four compares on the target's own vector unit: a lane of
        // the compare is all ones where the steps match, and keeps its bit.
        v4i nNow, nBefore;
        std::memcpy(&nNow, ptrStep + k, sizeof(nNow));
        std::memcpy(&nBefore, ptrSteps + k, sizeof(nBefore));
        const v4i nLaneBits = {1, 2, 4, 8};
        const v4i nSameBits = (nNow == nBefore) & nLaneBits;
        const int nSame = nSameBits[0] | nSameBits[1] | nSameBits[2] | nSameBits[3];
#endif
        nMoves |= (uint64_t)(nSame ^ 15) << k;
    }
    return nMoves;
}

// The end of the stretch that starts at sample k: the next move after k, or n.
inline int nextModulationMove(uint64_t nMoves, int k, int n)
{
    const uint64_t nLater = k + 1 < 64 ? nMoves >> (k + 1) : 0;
    return nLater != 0 ? k + 1 + __builtin_ctzll(nLater) : n;
}

// The player's rate nCents above the pad's tuning.
inline double CZorvZF838voice::playbackRate(int nCents) const
{
    const int nEntry = voiceClamp(kPitchCentre + m_nDetune + m_nTranspose + nCents, 0, kPitchEntries - 1);
    return m_fBaseRate * (double)m_ptrPitchTable[nEntry];
}

// Whether an envelope gives one value over a whole run: from its sustain
// or once it has ended, only a command moves it again.
inline bool holdsOverRun(const CZorvEnvelope& envelope)
{
    const int nPhase = envelope.queryPhase();
    return nPhase == CZorvEnvelope::kPhaseSustain || nPhase == CZorvEnvelope::kPhaseIdle;
}

inline void CZorvZF838voice::applyPlaybackRate(int nCents)
{
    m_Player.setNewRate(playbackRate(nCents));
    m_nLastPitchCents = nCents;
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
        const int nStep = (int)(m * kZF838CutoffSpan) + m_nCutoffIndex;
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
    if (m_bPitchMod)
    {
        // A stretch on one rate runs up to the next sample whose cents differ.
        int nCents[kZF838RunLength + 4];
        nCents[0] = m_nLastPitchCents;
        uint64_t nMoves;
        if (!holdsOverRun(pitchStart))
            nMoves = modulationSteps(fPitch, m_fPitchDepth, 2400.0, 0, nCents, n);
        else
        {
            // One rate for the whole run.
            nCents[1] = (int)(fPitch[0] * m_fPitchDepth * 2400.0);
            nMoves = nCents[1] != nCents[0] ? 1 : 0;
        }
        // Each stretch's increment, as setting its rate would make it.
        int nAt[kZF838RunLength + 1];
        uint64_t nIncrements[kZF838RunLength];
        int nStretches = 0;
        uint64_t nIncrement = m_Player.getWideIncrement(), nAdvance = 0;
        for (int k = 0; k < n;)
        {
            if ((nMoves >> k) & 1)
                nIncrement = m_Player.incrementFor(playbackRate(nCents[1 + k]));
            const int nTo = nextModulationMove(nMoves, k, n);
            nAt[nStretches] = k;
            nIncrements[nStretches++] = nIncrement;
            nAdvance += nIncrement * (uint64_t)(nTo - k);
            k = nTo;
        }
        nAt[nStretches] = n;
        // A run that stays inside the chunk and the data (almost every run)
        // plays its stretches in one pass, and the player keeps the rate of
        // the last move as if each had been set in turn; otherwise each
        // stretch sets its rate and plays, and a player that stops ends the run.
        if (m_Player.runStaysInside(nAdvance, nIncrement))
        {
            if (nMoves != 0)
                applyPlaybackRate(nCents[1 + (63 - __builtin_clzll(nMoves))]);
            m_Player.generate_stretches(fSignal, nAt, nIncrements, nStretches);
        }
        else
        {
            for (int s = 0; s < nStretches; s++)
            {
                const int k = nAt[s];
                if ((nMoves >> k) & 1)
                    applyPlaybackRate(nCents[1 + k]);
                const int nDone = m_Player.generate_run(fSignal + k, nAt[s + 1] - k, bBusy);
                if (bBusy && !m_Player.queryIsPlaying())
                {
                    nPlayed = k + nDone;
                    break;
                }
            }
        }
    }
    else
    {
        const int nDone = m_Player.generate_run(fSignal, n, bBusy);
        if (bBusy && !m_Player.queryIsPlaying())
            nPlayed = nDone;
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
        // Both stages always hold the same step, moving where the steps do.
        // Without a filter envelope the step is the cutoff's own,
        // (int)(0.0 * kZF838CutoffSpan) above it.
        int nSteps[kZF838RunLength + 4];
        nSteps[0] = m_nLastCutoffStep;
        uint64_t nMoves;
        if (m_fFilterDepth != 0.0 && !holdsOverRun(filterStart))
            nMoves = modulationSteps(fFilter, m_fFilterDepth, kZF838CutoffSpan, m_nCutoffIndex, nSteps, n);
        else
        {
            // One step for the whole run.
            nSteps[1] = m_fFilterDepth != 0.0 ? (int)(fFilter[0] * m_fFilterDepth * kZF838CutoffSpan) + m_nCutoffIndex
                                              : m_nCutoffIndex;
            nMoves = nSteps[1] != nSteps[0] ? 1 : 0;
        }
        auto move = [&](int k) {
            m_nLastCutoffStep = nSteps[1 + k];
            m_Filter1.setCutoff(m_nLastCutoffStep);
            m_Filter2.setCutoff(m_nLastCutoffStep);
        };
        if (nMoves & 1)
            move(0);
        CZorvFilter::process_moving<2>(
            m_Filter1, m_Filter2, fSignal, 0, n, [&](int k) { return nextModulationMove(nMoves, k, n); }, move);
    }

    const double fLevel = m_fLevel;
    const float* const ptrAmpTable = m_ptrAmpTable;
    if (holdsOverRun(ampStart))
    {
        // One amplitude for the whole run.
        const double fGain = ptrAmpTable[voiceClamp((int)(fAmp[0] * fLevel * 4096.0), 0, 4096)];
        for (int k = 0; k < n; k++)
            ptrOut[k] = fSignal[k] * fGain;
    }
    else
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
