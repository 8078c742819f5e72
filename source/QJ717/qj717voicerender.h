// Rendering of a QJ717 voice: the one-sample form (renderSample) and runs of
// samples between two commands (renderRun, renderRunsLanes). Included by
// qj717timbre.h after both classes are complete, so the timbre's render loop
// can inline it.
#pragma once

#include "QJ717/qj717timbre.h"

#include <cmath>
#include <new>

namespace qj717 {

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

inline double CZorvQJ717Voice::envelopeFactor(int nSource, double fDepth) const
{
    // Cooking gives the envelopes' modulation sources as none, velocity, mod
    // wheel or aftertouch: the voice's own velocity, or values only commands
    // change.
    const double fSource = nSource == kModSourceVelocity ? m_fVelocity : m_ptrModSources[nSource];
    return fSource * fDepth + 1.0 - fDepth;
}

// The voice's block diagram, one sample at a time. A call of its own: built
// into the render loop, it would crowd out what the runs inline there.
template <int kFilters>
__attribute__((noinline)) double CZorvQJ717Voice::renderSample(double fLFO, bool bPitchBendMoved)
{
    // The envelopes, each scaled by its modulation source.
    double fEG1 = m_eg1.generate_env2();
    double fEG2 = m_eg2.generate_env();
    if (m_nEG1ModSource != 0 && m_fEG1ModDepth > 0.0)
        fEG1 *= envelopeFactor(m_nEG1ModSource, m_fEG1ModDepth);
    if (m_nEG2ModSource != 0 && m_fEG2ModDepth > 0.0)
        fEG2 *= envelopeFactor(m_nEG2ModSource, m_fEG2ModDepth);

    // The pitch (a pitch bend moves the rate even without modulation), then
    // the player.
    if (m_bPlayable && (m_bPitchModOn || bPitchBendMoved))
        setPlaybackRate(pitchLaw(m_pitchMod, fEG2, fLFO));
    double y = m_player.generate_sample() * m_fSampleScale;

    // The filter sections: one is section B, two are A into B.
    if (kFilters > 0)
    {
        const CZorvQJ717FilterSteps steps = filterLaw(m_filterMod, fEG2, fLFO);
        requestCutoff(steps.nCutoff);
        requestResonance(steps.nResonance);
        if (kFilters == 2)
            y = m_filterA.process_filter(y);
        y = m_filterB.process_filter(y);
    }

    // The amplitude.
    y *= amplitudeLaw(m_ptrAmpTable, m_ptrSample->fVolume, fEG1);

    m_fLastEG1 = fEG1;
    m_fLastEG2 = fEG2;
    // The voice ends after the sample at which its amplitude envelope has
    // run out or its player stopped.
    if ((m_eg1.queryPhase() > 3 || !m_player.queryIsPlaying()) && m_bActive)
        endVoice();
    return y;
}

// A run is rendered in passes over small buffers, each with its state in
// registers: the envelopes; the modulation, which only notes the samples at
// which the filter steps or the pitch move; the player, split where the pitch
// moves; the filter sections, split where their steps move; the amplitude.
// Every sample gets the same arithmetic, in the same order, as renderSample
// gives it: each pass calls the same laws. The passes a run takes once are
// built into the render loop (always_inline): as calls of their own, each
// cost its argument passing and register saves on every run, which at small
// blocks weighed as much as the samples.

template <bool kHeld>
__attribute__((always_inline)) inline int CZorvQJ717Voice::runEnvelopes(RunScratch& s, int nFrames)
{
    // The envelopes' modulation sources change only with commands: within a
    // run each factor is one number.
    const bool bEG1Mod = m_nEG1ModSource != 0 && m_fEG1ModDepth > 0.0;
    const bool bEG2Mod = m_nEG2ModSource != 0 && m_fEG2ModDepth > 0.0;
    const double fEG1Factor = bEG1Mod ? envelopeFactor(m_nEG1ModSource, m_fEG1ModDepth) : 1.0;
    const double fEG2Factor = bEG2Mod ? envelopeFactor(m_nEG2ModSource, m_fEG2ModDepth) : 1.0;
    // A held note: both envelopes sit in their sustain phase, which only a
    // command ends, and give the same value at every sample of the run.
    s.bHeld = kHeld;
    const int nGenerate = kHeld ? 1 : nFrames;
    for (int k = 0; k < nGenerate; k++)
    {
        double fEG1 = m_eg1.generate_env2();
        double fEG2 = m_eg2.generate_env();
        if (bEG1Mod)
            fEG1 *= fEG1Factor;
        if (bEG2Mod)
            fEG2 *= fEG2Factor;
        s.fEG1[k] = fEG1;
        s.fEG2[k] = fEG2;
        // The voice ends after the sample at which its amplitude envelope
        // has run out.
        if (!kHeld && m_eg1.queryPhase() > 3 && m_bActive)
            return k + 1;
    }
    return nFrames;
}

template <int kFilters, bool kHeld>
__attribute__((always_inline)) inline void CZorvQJ717Voice::runModulation(RunScratch& s, const double* ptrLFO,
                                                                          bool bPitchBendMoved, int nFrames, int nLane,
                                                                          CZorvQJ717SharedMods* ptrShared)
{
    const double fVolume = m_ptrSample->fVolume;
    const float* const ptrAmpTable = m_ptrAmpTable;
    const int nAmpSamples = kHeld ? 1 : nFrames;
    for (int k = 0; k < nAmpSamples; k++)
        s.fAmp[k] = amplitudeLaw(ptrAmpTable, fVolume, s.fEG1[k]);

    // A held note's EG2 terms are the same at every sample: as template
    // arguments the compiler computes them once for the run.
    s.nFilterMoves = 0;
    if (kFilters > 0)
    {
        if (kHeld && ptrShared != nullptr)
            takeSharedFilterMoves(s, *ptrShared, ptrLFO, nFrames, nLane);
        else if (kHeld)
            noteFilterMoves<true>(s, ptrLFO, nFrames);
        else
            noteFilterMoves<false>(s, ptrLFO, nFrames);
    }

    // A pitch bend moves the rate at the first sample even without pitch
    // modulation.
    s.nPitchMoves = 0;
    if (!m_bPlayable || !(m_bPitchModOn || bPitchBendMoved))
        return;
    const int nPitchSamples = m_bPitchModOn ? nFrames : 1;
    if (kHeld && ptrShared != nullptr && m_bPitchModOn)
        takeSharedPitchMoves(s, *ptrShared, ptrLFO, nPitchSamples, nLane);
    else if (kHeld)
        notePitchMoves<true>(s, ptrLFO, nPitchSamples);
    else
        notePitchMoves<false>(s, ptrLFO, nPitchSamples);
}

template <bool kHeld>
inline void CZorvQJ717Voice::noteFilterMoves(RunScratch& s, const double* ptrLFO, int nFrames)
{
    // The steps of every sample first (a loop the compiler runs in vector
    // lanes), after what the voice last asked for, then the samples at which
    // they move.
    const CZorvQJ717FilterMod mod = m_filterMod;
    int nCutoffs[kMoveKeysLength], nResonances[kMoveKeysLength];
    int* const ptrCutoff = nCutoffs + 1;
    int* const ptrResonance = nResonances + 1;
    ptrCutoff[-1] = m_nLastCutoff;
    ptrResonance[-1] = m_nLastResonance;
    for (int k = 0; k < nFrames; k++)
    {
        const CZorvQJ717FilterSteps steps = filterLaw(mod, s.fEG2[kHeld ? 0 : k], ptrLFO[k]);
        ptrCutoff[k] = steps.nCutoff;
        ptrResonance[k] = steps.nResonance;
    }
    s.nFilterMoves = keepFilterMoves(ptrCutoff, ptrResonance, nFrames, nullptr, 0, s.nFilterAt, s.nCutoff,
                                     s.nResonance);
    s.ptrFilterAt = s.nFilterAt;
    s.ptrCutoff = s.nCutoff;
    s.ptrResonance = s.nResonance;
}

template <bool kHeld>
inline void CZorvQJ717Voice::notePitchMoves(RunScratch& s, const double* ptrLFO, int nFrames)
{
    // As for the filter. The base is the same for the whole run, so the
    // offsets alone compare: against the cents last asked for less the base
    // (in wrapping arithmetic: before the first request they are the lowest
    // int), then against each other.
    const CZorvQJ717PitchMod mod = m_pitchMod;
    const int nCentsBase = m_ptrTimbre->getPitchBend() + m_nDetune + m_nTranspose + m_nRootOffset;
    int nCents[kMoveKeysLength];
    int* const ptrCents = nCents + 1;
    ptrCents[-1] = (int)((unsigned)m_nLastCents - (unsigned)nCentsBase);
    for (int k = 0; k < nFrames; k++)
        ptrCents[k] = pitchLaw(mod, s.fEG2[kHeld ? 0 : k], ptrLFO[k]);
    s.nPitchMoves = keepPitchMoves(ptrCents, nFrames, nullptr, 0, s.nPitchAt, s.nModCents);
    s.ptrPitchAt = s.nPitchAt;
    s.ptrModCents = s.nModCents;
}

// The held moves' first entry, then the samples at which the LFO moves.
// A few are looked at here, one by one; more, or every sample, in a call of
// its own (qj717voice.cpp), which takes them without a branch on each and
// has the registers a loop over them needs, which the render loop they would
// be built into has none of to spare. Under about sixteen the call's fixed
// cost (a run of 32 samples, a slow LFO) weighs more than the branches.
__attribute__((always_inline)) inline int
CZorvQJ717Voice::heldFilterMoves(const CZorvQJ717SharedMods& shared, double fEG2, const double* ptrLFO, int nFrames,
                                 bool bAgainstLast, int* ptrAt, int* ptrCutoff, int* ptrResonance) const
{
    // With everything else held, the steps follow the LFO: they can move
    // only where its value does.
    const CZorvQJ717FilterSteps first = filterLaw(m_filterMod, fEG2, ptrLFO[0]);
    int n = 0;
    if (!bAgainstLast || first.nCutoff != m_nLastCutoff || first.nResonance != m_nLastResonance)
    {
        ptrAt[0] = 0;
        ptrCutoff[0] = first.nCutoff;
        ptrResonance[0] = first.nResonance;
        n = 1;
    }
    if (shared.bLFOEverySample || shared.nLFOMoves > kFewLFOMoves)
        return n + heldFilterMovesAfter(shared, fEG2, ptrLFO, nFrames, first, ptrAt + n, ptrCutoff + n,
                                        ptrResonance + n);
    const CZorvQJ717FilterMod mod = m_filterMod;
    CZorvQJ717FilterSteps last = first;
    const int nLFOMoves = shared.nLFOMoves;
    for (int m = 0; m < nLFOMoves; m++)
    {
        const int k = shared.nLFOAt[m];
        if (k >= nFrames)
            break;
        const CZorvQJ717FilterSteps steps = filterLaw(mod, fEG2, ptrLFO[k]);
        if (steps.nCutoff != last.nCutoff || steps.nResonance != last.nResonance)
        {
            last = steps;
            ptrAt[n] = k;
            ptrCutoff[n] = steps.nCutoff;
            ptrResonance[n] = steps.nResonance;
            n++;
        }
    }
    return n;
}

__attribute__((always_inline)) inline int
CZorvQJ717Voice::heldPitchMoves(const CZorvQJ717SharedMods& shared, double fEG2, const double* ptrLFO, int nFrames,
                                bool bAgainstLast, int* ptrAt, int* ptrModCents) const
{
    // As for the filter: the cents can move only where the LFO does.
    const int nFirst = pitchLaw(m_pitchMod, fEG2, ptrLFO[0]);
    int n = 0;
    if (!bAgainstLast ||
        m_ptrTimbre->getPitchBend() + m_nDetune + m_nTranspose + m_nRootOffset + nFirst != m_nLastCents)
    {
        ptrAt[0] = 0;
        ptrModCents[0] = nFirst;
        n = 1;
    }
    if (shared.bLFOEverySample || shared.nLFOMoves > kFewLFOMoves)
        return n + heldPitchMovesAfter(shared, fEG2, ptrLFO, nFrames, nFirst, ptrAt + n, ptrModCents + n);
    const CZorvQJ717PitchMod mod = m_pitchMod;
    int nLast = nFirst;
    const int nLFOMoves = shared.nLFOMoves;
    for (int m = 0; m < nLFOMoves; m++)
    {
        const int k = shared.nLFOAt[m];
        if (k >= nFrames)
            break;
        const int nModCents = pitchLaw(mod, fEG2, ptrLFO[k]);
        if (nModCents != nLast)
        {
            nLast = nModCents;
            ptrAt[n] = k;
            ptrModCents[n] = nModCents;
            n++;
        }
    }
    return n;
}

__attribute__((always_inline)) inline void
CZorvQJ717Voice::takeSharedFilterMoves(RunScratch& s, CZorvQJ717SharedMods& shared, const double* ptrLFO, int nFrames,
                                       int nLane)
{
    const double fEG2 = s.fEG2[0];
    if (nLane == kLaneAlone)
    {
        // No other voice reads a series: the moves go straight into the
        // scratch, as a series would give them.
        s.nFilterMoves = heldFilterMoves(shared, fEG2, ptrLFO, nFrames, true, s.nFilterAt, s.nCutoff, s.nResonance);
        s.ptrFilterAt = s.nFilterAt;
        s.ptrCutoff = s.nCutoff;
        s.ptrResonance = s.nResonance;
        return;
    }
    // The slot last worked out serves if no later lane of the group may
    // write it before this voice's filters ran (none is: -1, as unsigned
    // past every lane).
    const int nLast = shared.nLastFilter;
    CZorvQJ717SharedMods::Filter* ptrSeries = &shared.filter[nLast >= 0 ? nLast : 0];
    if (!((unsigned)nLast <= (unsigned)nLane && ptrSeries->matches(m_filterMod, fEG2)))
    {
        // The same inputs give the law the same steps, so the series is
        // this voice's whatever voice worked it out.
        CZorvQJ717SharedMods::Filter& f = shared.filter[nLane];
        shared.nLastFilter = nLane;
        ptrSeries = &f;
        f.fEG2 = fEG2;
        f.mod = m_filterMod;
        f.nEntries = heldFilterMoves(shared, fEG2, ptrLFO, nFrames, false, f.nAt, f.nCutoff, f.nResonance);
    }
    // Sample 0 against what the voice last asked for; from there on the
    // steps move where the series moves.
    const CZorvQJ717SharedMods::Filter& f = *ptrSeries;
    const int nSkip = (f.nCutoff[0] == m_nLastCutoff && f.nResonance[0] == m_nLastResonance) ? 1 : 0;
    s.nFilterMoves = f.nEntries - nSkip;
    s.ptrFilterAt = f.nAt + nSkip;
    s.ptrCutoff = f.nCutoff + nSkip;
    s.ptrResonance = f.nResonance + nSkip;
}

__attribute__((always_inline)) inline void
CZorvQJ717Voice::takeSharedPitchMoves(RunScratch& s, CZorvQJ717SharedMods& shared, const double* ptrLFO, int nFrames,
                                      int nLane)
{
    const double fEG2 = s.fEG2[0];
    if (nLane == kLaneAlone)
    {
        s.nPitchMoves = heldPitchMoves(shared, fEG2, ptrLFO, nFrames, true, s.nPitchAt, s.nModCents);
        s.ptrPitchAt = s.nPitchAt;
        s.ptrModCents = s.nModCents;
        return;
    }
    // The series is played at once, before another voice can work one out.
    CZorvQJ717SharedMods::Pitch& p = shared.pitch;
    if (!p.matches(m_pitchMod, fEG2))
    {
        p.bValid = true;
        p.fEG2 = fEG2;
        p.mod = m_pitchMod;
        p.nEntries = heldPitchMoves(shared, fEG2, ptrLFO, nFrames, false, p.nAt, p.nModCents);
    }
    const int nCentsBase = m_ptrTimbre->getPitchBend() + m_nDetune + m_nTranspose + m_nRootOffset;
    const int nSkip = nCentsBase + p.nModCents[0] == m_nLastCents ? 1 : 0;
    s.nPitchMoves = p.nEntries - nSkip;
    s.ptrPitchAt = p.nAt + nSkip;
    s.ptrModCents = p.nModCents + nSkip;
}

inline CZorvQJ717SharedMods* CZorvQJ717Voice::sharedFor(CZorvQJ717Timbre* ptrTimbre, int nFrames)
{
    // A one-sample run has nothing to share (and rendering sample by sample
    // stays the plain form the runs are checked against).
    CZorvQJ717SharedMods& shared = ptrTimbre->getSharedMods();
    return shared.bEnabled && nFrames > 1 ? &shared : nullptr;
}

__attribute__((always_inline)) inline int CZorvQJ717Voice::runPlayer(const RunScratch& s, double* ptrSignal, int nFrames)
{
    int k = 0, nMove = 0;
    while (k < nFrames)
    {
        if (nMove < s.nPitchMoves && s.ptrPitchAt[nMove] == k)
            setPlaybackRate(s.ptrModCents[nMove++]);
        const int nTo = nMove < s.nPitchMoves ? s.ptrPitchAt[nMove] : nFrames;
        const int nDone = m_player.generate_run(ptrSignal + k, nTo - k, m_fSampleScale);
        // A player that stops ends the voice after that sample.
        if (__builtin_expect(!m_player.queryIsPlaying() && m_bActive, 0))
            return k + nDone;
        k = nTo;
    }
    return nFrames;
}

template <int kFilters>
__attribute__((always_inline)) inline void CZorvQJ717Voice::runFilters(const RunScratch& s, double* ptrSignal, int nFrames)
{
    if (kFilters == 0 || nFrames <= 0)
        return;
    int nMove = 0;
    // Built in where the filter calls them: a move's own call would cost
    // about as much as the move.
    auto moves = [&](int) __attribute__((always_inline)) {
        requestCutoff(s.ptrCutoff[nMove]);
        requestResonance(s.ptrResonance[nMove]);
        nMove++;
    };
    auto next = [&](int) __attribute__((always_inline)) {
        const int nTo = nMove < s.nFilterMoves ? s.ptrFilterAt[nMove] : nFrames;
        return nTo < nFrames ? nTo : nFrames;
    };
    if (s.nFilterMoves != 0 && s.ptrFilterAt[0] == 0)
        moves(0);
    CZorvFilter::process_moving<kFilters>(m_filterA, m_filterB, ptrSignal, 0, nFrames, next, moves);
}

template <int kFilters>
__attribute__((always_inline)) inline int CZorvQJ717Voice::renderRunHead(RunScratch& s, const double* ptrLFO,
                                                                         bool bPitchBendMoved, int nFrames,
                                                                         double* ptrSignal, int nLane,
                                                                         CZorvQJ717SharedMods* ptrShared)
{
    // A player that can stop may end the voice before its envelope does;
    // the envelopes are then run again from here up to that sample. Held in
    // their sustain, they stand still for the whole run, and need no copy
    // (nor the construction of one: the copies live in unions).
    const bool bSustained = m_eg1.queryPhase() == CZorvEnvelope2::kPhaseSustain &&
                            m_eg2.queryPhase() == CZorvEnvelope::kPhaseSustain;
    union EG1Copy
    {
        EG1Copy() {}
        CZorvEnvelope2 eg;
    } eg1Start;
    union EG2Copy
    {
        EG2Copy() {}
        CZorvEnvelope eg;
    } eg2Start;
    int n = nFrames;
    if (__builtin_expect(bSustained, 1))
    {
        runEnvelopes<true>(s, nFrames);
        runModulation<kFilters, true>(s, ptrLFO, bPitchBendMoved, n, nLane, ptrShared);
    }
    else
    {
        new (&eg1Start.eg) CZorvEnvelope2(m_eg1);
        new (&eg2Start.eg) CZorvEnvelope(m_eg2);
        n = runEnvelopes<false>(s, nFrames);
        runModulation<kFilters, false>(s, ptrLFO, bPitchBendMoved, n, nLane, ptrShared);
    }
    // One call of the player's run, so that it is built into the caller.
    const int nPlayed = runPlayer(s, ptrSignal, n);
    if (__builtin_expect(nPlayed < n, 0))
    {
        n = nPlayed;
        if (!bSustained)
        {
            m_eg1 = eg1Start.eg;
            m_eg2 = eg2Start.eg;
            for (int k = 0; k < n; k++)
            {
                m_eg1.generate_env2();
                m_eg2.generate_env();
            }
        }
    }
    return n;
}

template <int kFilters>
__attribute__((always_inline)) inline bool CZorvQJ717Voice::renderRunTail(const RunScratch& s, double* ptrData, int n,
                                                                          bool bFiltered, double* ptrHeldAmp)
{
    if (!bFiltered)
        runFilters<kFilters>(s, ptrData, n);
    const bool bLeftToCaller = s.bHeld && ptrHeldAmp != nullptr;
    if (bLeftToCaller)
        *ptrHeldAmp = s.fAmp[0];
    else if (s.bHeld)
    {
        const double fAmp = s.fAmp[0];
        for (int k = 0; k < n; k++)
            ptrData[k] *= fAmp;
    }
    else
    {
        for (int k = 0; k < n; k++)
            ptrData[k] *= s.fAmp[k];
    }

    const int nLast = s.bHeld ? 0 : n - 1;
    m_fLastEG1 = s.fEG1[nLast];
    m_fLastEG2 = s.fEG2[nLast];
    if (__builtin_expect((m_eg1.queryPhase() > 3 || !m_player.queryIsPlaying()) && m_bActive, 0))
        endVoice();
    return bLeftToCaller;
}

template <int kFilters>
__attribute__((always_inline)) inline int CZorvQJ717Voice::renderRun(const double* ptrLFO, bool bPitchBendMoved, int nFrames, double* ptrOut,
                                      double* ptrHeldAmp, bool* ptrAmpLeft)
{
    if (ptrAmpLeft != nullptr)
        *ptrAmpLeft = false;
    if (nFrames > kQJ717RunLength)
        nFrames = kQJ717RunLength;
    if (nFrames <= 0)
        return 0;
    if (nFrames == 1)
    {
        ptrOut[0] = renderSample<kFilters>(ptrLFO[0], bPitchBendMoved);
        return 1;
    }
    RunScratch s;
    const int n =
        renderRunHead<kFilters>(s, ptrLFO, bPitchBendMoved, nFrames, ptrOut, 0, sharedFor(m_ptrTimbre, nFrames));
    const bool bLeft = renderRunTail<kFilters>(s, ptrOut, n, false, ptrAmpLeft != nullptr ? ptrHeldAmp : nullptr);
    if (ptrAmpLeft != nullptr)
        *ptrAmpLeft = bLeft;
    return n;
}

// Inlined into each build of the timbre's render (baseline, AVX2), so its
// vector lanes take that build's instructions.
template <int kFilters>
__attribute__((always_inline)) inline void CZorvQJ717Voice::renderRunsLanes(
    CZorvQJ717Voice* const* ptrVoices, int nVoices, const double* ptrLFO, bool bPitchBendMoved, int nFrames,
    double (*ptrOut)[kQJ717RunLength], int* nDone, double* fHeldAmp, bool* bAmpLeft, bool bAlone)
{
    if (nFrames > kQJ717RunLength)
        nFrames = kQJ717RunLength;
    if (nFrames <= 0)
    {
        for (int j = 0; j < nVoices; j++)
        {
            nDone[j] = 0;
            bAmpLeft[j] = false;
        }
        return;
    }
    if (nFrames == 1)
    {
        for (int j = 0; j < nVoices; j++)
        {
            ptrOut[j][0] = ptrVoices[j]->renderSample<kFilters>(ptrLFO[0], bPitchBendMoved);
            nDone[j] = 1;
            bAmpLeft[j] = false;
        }
        return;
    }
    // Each voice's passes up to its filters, in turn (the voices share
    // nothing but the timbre's series, which only the first one to need it
    // writes).
    RunScratch s[4];
    // The voices are one timbre's: whether they share is decided once.
    CZorvQJ717SharedMods* const ptrShared = sharedFor(ptrVoices[0]->m_ptrTimbre, nFrames);
    if (nVoices == 1)
    {
        nDone[0] = ptrVoices[0]->renderRunHead<kFilters>(s[0], ptrLFO, bPitchBendMoved, nFrames, ptrOut[0],
                                                         bAlone ? kLaneAlone : 0, ptrShared);
        bAmpLeft[0] = ptrVoices[0]->renderRunTail<kFilters>(s[0], ptrOut[0], nDone[0], false, &fHeldAmp[0]);
        return;
    }
    for (int j = 0; j < nVoices; j++)
        nDone[j] =
            ptrVoices[j]->renderRunHead<kFilters>(s[j], ptrLFO, bPitchBendMoved, nFrames, ptrOut[j], j, ptrShared);

    // Side by side when four voices play the whole run: the lanes run from
    // one move of any voice to the next, and a voice's lane takes its new
    // row at each of its own moves, as runFilters would.
    bool bTogether = nVoices == 4;
    for (int j = 0; bTogether && j < 4; j++)
        bTogether = nDone[j] == nFrames;
    if (bTogether)
    {
        int nMove[4] = {0, 0, 0, 0};
        for (int j = 0; j < 4; j++)
            if (s[j].nFilterMoves > 0 && s[j].ptrFilterAt[0] == 0)
            {
                ptrVoices[j]->requestCutoff(s[j].ptrCutoff[0]);
                ptrVoices[j]->requestResonance(s[j].ptrResonance[0]);
                nMove[j] = 1;
            }
        CZorvFilter* a[4] = {&ptrVoices[0]->m_filterA, &ptrVoices[1]->m_filterA, &ptrVoices[2]->m_filterA,
                             &ptrVoices[3]->m_filterA};
        CZorvFilter* b[4] = {&ptrVoices[0]->m_filterB, &ptrVoices[1]->m_filterB, &ptrVoices[2]->m_filterB,
                             &ptrVoices[3]->m_filterB};
        double* d[4] = {ptrOut[0], ptrOut[1], ptrOut[2], ptrOut[3]};
        // Voices that read the same moves from one series (held notes of a
        // part, one cutoff): every move is all four lanes', found once.
        bool bSame = true;
        for (int j = 1; j < 4; j++)
            bSame &= s[j].ptrFilterAt == s[0].ptrFilterAt && s[j].nFilterMoves == s[0].nFilterMoves &&
                     nMove[j] == nMove[0];
        auto next = [&](int) __attribute__((always_inline)) {
            if (bSame)
                return nMove[0] < s[0].nFilterMoves ? s[0].ptrFilterAt[nMove[0]] : nFrames;
            int nTo = nFrames;
            for (int j = 0; j < 4; j++)
                if (nMove[j] < s[j].nFilterMoves && s[j].ptrFilterAt[nMove[j]] < nTo)
                    nTo = s[j].ptrFilterAt[nMove[j]];
            return nTo;
        };
        auto moves = [&](int k) __attribute__((always_inline)) {
            if (bSame)
            {
                const int m = nMove[0]++;
                const int nCutoff = s[0].ptrCutoff[m], nResonance = s[0].ptrResonance[m];
                for (int j = 0; j < 4; j++)
                {
                    ptrVoices[j]->requestCutoff(nCutoff);
                    ptrVoices[j]->requestResonance(nResonance);
                }
                return 15u;
            }
            unsigned nMoved = 0;
            for (int j = 0; j < 4; j++)
                if (nMove[j] < s[j].nFilterMoves && s[j].ptrFilterAt[nMove[j]] == k)
                {
                    ptrVoices[j]->requestCutoff(s[j].ptrCutoff[nMove[j]]);
                    ptrVoices[j]->requestResonance(s[j].ptrResonance[nMove[j]]);
                    nMove[j]++;
                    nMoved |= 1u << j;
                }
            return nMoved;
        };
        CZorvFilter::process_lanes<kFilters>(a, b, d, 0, nFrames, next, moves);
    }
    // The rest of each voice's run, in turn.
    for (int j = 0; j < nVoices; j++)
        bAmpLeft[j] = ptrVoices[j]->renderRunTail<kFilters>(s[j], ptrOut[j], nDone[j], bTogether, &fHeldAmp[j]);
}

} // namespace qj717
