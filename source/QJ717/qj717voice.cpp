/*
 * Runs one sample-playing voice. It handles note on and off, defers note off while the sustain
 * pedal is held, and cooks patch parameters into pitch, filter and envelope state. It also scans
 * modulation steps for the points where the filter or pitch actually changes. init must come
 * first, because it binds the timbre's patch data and tables that every later call reads; noteOn
 * then cooks all parameters against the chosen sample record before starting the envelopes and the
 * player. The held*MovesAfter methods compute one step per LFO candidate through filterLaw or
 * pitchLaw, then keepMoves keeps only the candidates whose step differs from the one before.
 */
#include "QJ717/qj717voice.h"
#include "PluginFramework/zorverrors.h"

#include "QJ717/qj717timbre.h"
#include "PluginFramework/zorvassert.h"
#include "PluginFramework/zorvclones.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qj717 {

namespace
{
// Velocity 0..127 to 0..1.
const double kVelocityScale = 0.007874015748031;
// A 16-bit full-scale value becomes 2.0: the player returns 16-bit units.
const double kSampleScale = 6.103515625e-05;
// Key tracking: the low-pass and high-pass tables span 124 semitones from
// note 12 over their 484 cutoff steps (1/124), the band-pass and notch tables
// 112 semitones (1/112).
const double kKeyTrackWide = 0.008064516;
const double kKeyTrackNarrow = 0.008928571428571428;
// The moves among candidates (see CZorvQJ717Voice::keepFilterMoves), for
// kKeys arrays of steps compared together. Where the moves fall follows the
// LFO's shape in no pattern a branch predictor learns, so none is decided
// by a branch: first a bit per candidate, four compared at once, then the
// set bits taken in turn.
template <int kKeys, bool kList>
__attribute__((always_inline)) inline int keepMoves(int* const (&ptrKeys)[kKeys], int nCount, const int* ptrPos,
                                                    int nFirst, int* ptrAt, int* const (&ptrOut)[kKeys])
{
    // The bitmask is two 64-bit words, so at most 128 candidates fit, with bit i marking candidate
    // i.
    static_assert(kQJ717RunLength <= 128, "two words of bits");
    // A count of zero or less gives no moves and leaves every output untouched.
    if (nCount <= 0)
        return 0;
    // The last candidate repeated up to a whole sixteen: no move.
    for (int j = 0; j < kKeys; j++)
    {
        // Each keys array needs room up to nCount rounded up to 16, because the padding writes
        // there; the 16-wide compares then see equal values past the end and set no bits. For
        // nCount 5, slots 5 to 15 get the value at slot 4.
        const int nLast = ptrKeys[j][nCount - 1];
        for (int i = nCount; i < ((nCount + 15) & ~15); i++)
            ptrKeys[j][i] = nLast;
    }
    uint64_t nBits[2] = {0, 0};
    // Candidate i is compared with i-1, so candidate 0 is compared with ptrKeys[j][-1]; callers
    // must store the previous step in that slot.
    for (int w = 0; w < 2 && 64 * w < nCount; w++)
    {
        uint64_t nWord = 0;
        for (int i = 64 * w; i < nCount && i < 64 * w + 64; i += 16)
        {
#if defined(__SSE2__)
            // Four compares of four, packed to sixteen bytes of -1 (the
            // same) or 0 (a move), one bit each.
            __m128i same[4];
            for (int q = 0; q < 4; q++)
            {
                // Each lane starts as all ones and ANDs in each key's equality, so it stays -1
                // only when every key matches its predecessor; for the filter, a change in either
                // cutoff or resonance counts as a move.
                same[q] = _mm_set1_epi32(-1);
                for (int j = 0; j < kKeys; j++)
                {
                    const int* const ptrAt4 = ptrKeys[j] + i + 4 * q;
                    same[q] = _mm_and_si128(same[q],
                                            _mm_cmpeq_epi32(_mm_loadu_si128((const __m128i*)ptrAt4),
                                                            _mm_loadu_si128((const __m128i*)(ptrAt4 - 1))));
                }
            }
            // Signed saturating packs keep -1 as -1 and 0 as 0, so the sixteen lanes keep their
            // order in sixteen bytes and movemask yields one bit per candidate.
            const __m128i nPacked =
                _mm_packs_epi16(_mm_packs_epi32(same[0], same[1]), _mm_packs_epi32(same[2], same[3]));
            // Inverting turns "same" into "moved", and the mask drops the upper bits the inversion
            // sets.
            const uint64_t nMoved = ~(unsigned)_mm_movemask_epi8(nPacked) & 0xFFFFu;
#else
            uint64_t nMoved = 0;
            for (int m = 0; m < 16; m++)
            {
                unsigned nDiffers = 0;
                for (int j = 0; j < kKeys; j++)
                    nDiffers |= (unsigned)(ptrKeys[j][i + m] != ptrKeys[j][i + m - 1]);
                nMoved |= (uint64_t)nDiffers << m;
            }
#endif
            // i is a multiple of 16, so i & 63 is 0, 16, 32 or 48, and each group of sixteen lands
            // in its own slice of the word.
            nWord |= nMoved << (i & 63);
        }
        nBits[w] = nWord;
    }
    int n = 0;
    for (int w = 0; w < 2; w++)
        for (uint64_t nLeft = nBits[w]; nLeft != 0; nLeft &= nLeft - 1)
        {
            const int i = 64 * w + __builtin_ctzll(nLeft);
            // Example: with ptrKeys[0][-1] = 5 and keys {5,5,7,7}, only bit 2 is set, so one move
            // is written at nFirst+2 (or ptrPos[2]) with value 7, and 1 is returned.
            ptrAt[n] = kList ? ptrPos[i] : nFirst + i;
            for (int j = 0; j < kKeys; j++)
                ptrOut[j][n] = ptrKeys[j][i];
            n++;
        }
    return n;
}
} // namespace

ZORV_BASELINE_AND_AVX2_ANY_CALLER
int CZorvQJ717Voice::keepFilterMoves(int* ptrCutoffs, int* ptrResonances, int nCount, const int* ptrPos, int nFirst,
                                     int* ptrAt, int* ptrCutoff, int* ptrResonance)
{
    int* const ptrKeys[2] = {ptrCutoffs, ptrResonances};
    int* const ptrOut[2] = {ptrCutoff, ptrResonance};
    // A null position list means the candidates sit at consecutive positions from nFirst;
    // otherwise candidate i sits at ptrPos[i].
    return ptrPos != nullptr ? keepMoves<2, true>(ptrKeys, nCount, ptrPos, nFirst, ptrAt, ptrOut)
                             : keepMoves<2, false>(ptrKeys, nCount, ptrPos, nFirst, ptrAt, ptrOut);
}

ZORV_BASELINE_AND_AVX2_ANY_CALLER
int CZorvQJ717Voice::keepPitchMoves(int* ptrCents, int nCount, const int* ptrPos, int nFirst, int* ptrAt,
                                    int* ptrModCents)
{
    int* const ptrKeys[1] = {ptrCents};
    int* const ptrOut[1] = {ptrModCents};
    return ptrPos != nullptr ? keepMoves<1, true>(ptrKeys, nCount, ptrPos, nFirst, ptrAt, ptrOut)
                             : keepMoves<1, false>(ptrKeys, nCount, ptrPos, nFirst, ptrAt, ptrOut);
}

ZORV_BASELINE_AND_AVX2_ANY_CALLER
int CZorvQJ717Voice::heldFilterMovesAfter(const CZorvQJ717SharedMods& shared, double fEG2, const double* ptrLFO,
                                          int nFrames, CZorvQJ717FilterSteps first, int* ptrAt, int* ptrCutoff,
                                          int* ptrResonance) const
{
    // A copy of the law's parameters, read once for every candidate.
    const CZorvQJ717FilterMod mod = m_filterMod;
    int nCutoffs[kMoveKeysLength], nResonances[kMoveKeysLength];
    // Offsetting by one leaves slot -1 free for the step the first candidate is compared against,
    // as keepMoves requires.
    int* const ptrCutoffs = nCutoffs + 1;
    int* const ptrResonances = nResonances + 1;
    ptrCutoffs[-1] = first.nCutoff;
    ptrResonances[-1] = first.nResonance;
    int* const ptrKeys[2] = {ptrCutoffs, ptrResonances};
    int* const ptrOut[2] = {ptrCutoff, ptrResonance};
    // Here the candidates are samples 1 to nFrames-1, so candidate i is at position 1 + i and
    // first stands for sample 0. A run of one frame or less gives a count of zero or less and no
    // moves.
    if (shared.bLFOEverySample)
    {
        // Every sample from 1 on, in vector lanes.
        const int nCount = nFrames - 1;
        for (int i = 0; i < nCount; i++)
        {
            const CZorvQJ717FilterSteps steps = filterLaw(mod, fEG2, ptrLFO[i + 1]);
            ptrCutoffs[i] = steps.nCutoff;
            ptrResonances[i] = steps.nResonance;
        }
        return keepMoves<2, false>(ptrKeys, nCount, nullptr, 1, ptrAt, ptrOut);
    }
    // The samples at which the LFO moves (within the run).
    int nCount = shared.nLFOMoves;
    // Trimming only from the end keeps exactly the entries below nFrames as long as nLFOAt is
    // ascending. For example, nLFOAt {0, 40, 90} with nFrames 64 leaves two candidates.
    while (nCount > 0 && shared.nLFOAt[nCount - 1] >= nFrames)
        nCount--;
    for (int i = 0; i < nCount; i++)
    {
        const CZorvQJ717FilterSteps steps = filterLaw(mod, fEG2, ptrLFO[shared.nLFOAt[i]]);
        ptrCutoffs[i] = steps.nCutoff;
        ptrResonances[i] = steps.nResonance;
    }
    // Positions come from nLFOAt, so the 0 passed as nFirst is not used on this path.
    return keepMoves<2, true>(ptrKeys, nCount, shared.nLFOAt, 0, ptrAt, ptrOut);
}

ZORV_BASELINE_AND_AVX2_ANY_CALLER
int CZorvQJ717Voice::heldPitchMovesAfter(const CZorvQJ717SharedMods& shared, double fEG2, const double* ptrLFO,
                                         int nFrames, int nFirst, int* ptrAt, int* ptrModCents) const
{
    // Same scheme as heldFilterMovesAfter, with cents as the one key; nFirst here is the baseline
    // cents, not a position.
    const CZorvQJ717PitchMod mod = m_pitchMod;
    int nCents[kMoveKeysLength];
    int* const ptrCents = nCents + 1;
    ptrCents[-1] = nFirst;
    int* const ptrKeys[1] = {ptrCents};
    int* const ptrOut[1] = {ptrModCents};
    if (shared.bLFOEverySample)
    {
        const int nCount = nFrames - 1;
        for (int i = 0; i < nCount; i++)
            ptrCents[i] = pitchLaw(mod, fEG2, ptrLFO[i + 1]);
        return keepMoves<1, false>(ptrKeys, nCount, nullptr, 1, ptrAt, ptrOut);
    }
    int nCount = shared.nLFOMoves;
    while (nCount > 0 && shared.nLFOAt[nCount - 1] >= nFrames)
        nCount--;
    for (int i = 0; i < nCount; i++)
        ptrCents[i] = pitchLaw(mod, fEG2, ptrLFO[shared.nLFOAt[i]]);
    return keepMoves<1, true>(ptrKeys, nCount, shared.nLFOAt, 0, ptrAt, ptrOut);
}

CZorvQJ717Voice::CZorvQJ717Voice()
    : m_ptrPatchData(nullptr), m_ptrSample(nullptr), m_ptrPitchTable(nullptr), m_ptrAmpTable(nullptr),
      m_ptrModSources(nullptr), m_fRateFactor(1.0), m_fNoteFrequency(1.0), m_nNote(-1), m_nDetune(0),
      m_nTranspose(0), m_nRootOffset(0), m_nFilterType(-1), m_nFilterMode(0), m_fLastEG1(0.0), m_fLastEG2(0.0),
      m_fSampleScale(kSampleScale), m_fLeftGain(0.0), m_fRightGain(0.0), m_fVelocity(0.0),
      m_fKeyTrackAmount(0.0), m_nEG1ModSource(0), m_nEG2ModSource(0),
      m_fEG1ModDepth(0.0), m_fEG2ModDepth(0.0), m_nSampleRate(0),
      m_ptrTimbre(nullptr), m_nVoiceID(-1), m_bActive(0), m_bNoteOffPending(0), m_bPlayable(0),
      m_nLastCents(kNoCents), m_bPitchModOn(0), m_nLastCutoff(kNoStep), m_nLastResonance(kNoStep)
{
}

int CZorvQJ717Voice::init(int nSampleRate, CZorvQJ717Timbre* ptrTimbre, int nVoiceID)
{
    // The sample rate is stored before the owner check, so a null timbre leaves it set and returns
    // kZorvErrNoOwner with nothing else changed.
    m_nSampleRate = nSampleRate;
    if (ptrTimbre == nullptr)
        return kZorvErrNoOwner;
    m_ptrTimbre = ptrTimbre;
    m_nVoiceID = nVoiceID;
    m_ptrPatchData = m_ptrTimbre->getPtrPatchData();
    m_ptrPitchTable = m_ptrTimbre->getPtrPitchModTable();
    m_ptrAmpTable = m_ptrTimbre->getPtrAmpModTable();
    m_ptrModSources = m_ptrTimbre->getModSourceTable();

    m_player.setSampleRate((double)nSampleRate);
    m_player.blockStart();

    m_nFilterMode = 0;
    m_nFilterType = -1;
    // Both filters start on table 0, so their coefficients are valid before any filter type is
    // cooked.
    float* ptrLowPass = m_ptrTimbre->getPtrFilterTable(0);
    ZORV_ASSERT(ptrLowPass != nullptr);
    m_filterA.setTableSize(kQJ717CutoffSteps, kQJ717ResonanceSteps);
    m_filterB.setTableSize(kQJ717CutoffSteps, kQJ717ResonanceSteps);
    m_filterA.setCoefficients(ptrLowPass, m_ptrTimbre->getPtrFilterFrames(0));
    m_filterB.setCoefficients(ptrLowPass, m_ptrTimbre->getPtrFilterFrames(0));

    m_ptrSample = nullptr;
    m_nNote = -1;
    m_nDetune = m_nTranspose = m_nRootOffset = 0;
    // The laws' structs whole, so that no number a series is matched on
    // keeps a value from before.
    m_filterMod = CZorvQJ717FilterMod();
    m_pitchMod = CZorvQJ717PitchMod();
    m_nEG1ModSource = m_nEG2ModSource = 0;
    m_fLeftGain = m_fRightGain = m_fVelocity = 0.0;
    m_fLastEG1 = m_fLastEG2 = 0.0;
    m_bPitchModOn = 0;
    m_fKeyTrackAmount = 0.0;
    m_fEG1ModDepth = m_fEG2ModDepth = 0.0;
    m_bActive = 0;
    m_bNoteOffPending = 0;
    m_bPlayable = 0;
    // A valid row even before the first note: the render path may read it.
    m_filterA.setCutoff(0);
    m_filterA.setResonance(0);
    m_filterB.setCutoff(0);
    m_filterB.setResonance(0);
    m_nLastCents = kNoCents;
    m_nLastCutoff = kNoStep;
    m_nLastResonance = kNoStep;
    // Flushing clears filter state left by any earlier note.
    m_filterA.flush();
    m_filterB.flush();
    return 0;
}

void CZorvQJ717Voice::applySampleSettings()
{
    const PLAYBACKINFO* s = m_ptrSample;
    // The end offset is the last frame played: the player holds the frames up
    // to it, and never more than the wave, so a record that disagrees with
    // its data cannot make the player read past it.
    uint32_t nSize = (uint32_t)std::min<uint64_t>((uint64_t)s->dwEndOffset + 1, s->dwNumSamples);
    // A null data pointer, a zero size or a non-positive rate leaves the voice unplayable; noteOn
    // checks this flag right after cooking.
    m_bPlayable = (s->ptrData != nullptr && nSize > 0 && s->fSampleRate > 0.0) ? 1 : 0;
    if (!m_bPlayable)
    {
        // An end offset of 0 (or an empty record) leaves nothing to play: a
        // sounding voice stops at once and ends, a new note starts nothing.
        m_player.stop(kPlayModeOneShotCut);
        return;
    }
    // The rate factor may change with the record: the next rate is computed anew.
    m_nLastCents = kNoCents;
    double R = (double)m_nSampleRate;
    // Example: an engine at 48000 Hz with a 24000 Hz record gives 48000 * 2 = 96000.
    m_fRateFactor = R * (R / s->fSampleRate);
    m_player.setSampleData(s->ptrData);
    m_player.setSampleSize(nSize);
    m_player.setInitialOffset(s->dwStartOffset);
    m_player.setLoopStart(s->dwLoopStart);
    m_player.setLoopEnd(s->dwLoopEnd);
    // Root note and fine tune become a cent offset from note 60: root 48 with fine tune 5 gives
    // 1205.
    m_nRootOffset = (60 - s->nRootNote) * 100 + s->nFineTune;
    double fPan = s->fPan;
    // Linked stereo halves each side: pan 0.5 gives 0.25 and 0.25 when linked, and 0.5 and 0.5
    // when unlinked.
    if (s->bStereoLinked)
    {
        m_fLeftGain = (1.0 - fPan) * 0.5;
        m_fRightGain = fPan * 0.5;
    }
    else
    {
        m_fLeftGain = 1.0 - fPan;
        m_fRightGain = fPan;
    }
}

void CZorvQJ717Voice::setFilterTables(int nTableA, int nTableB)
{
    // Mixed modes use different tables for the two filters, and both tables must exist.
    float* ptrA = m_ptrTimbre->getPtrFilterTable(nTableA);
    float* ptrB = m_ptrTimbre->getPtrFilterTable(nTableB);
    ZORV_ASSERT(ptrA != nullptr && ptrB != nullptr);
    m_filterA.setCoefficients(ptrA, m_ptrTimbre->getPtrFilterFrames(nTableA));
    m_filterB.setCoefficients(ptrB, m_ptrTimbre->getPtrFilterFrames(nTableB));
}

void CZorvQJ717Voice::cookParameters(bool bForce)
{
    // Sample settings are applied before the patch parameters on every cook, so m_bPlayable and
    // the gains follow the current record.
    if (m_ptrSample != nullptr)
        applySampleSettings();

    CZorvAudioPluginParameter** p = m_ptrPatchData;
    // Only the range kSynthOsc1Trn to kSynthEG2MMD is cooked here; bForce cooks every one of them
    // whatever its dirty flag says.
    for (int k = kSynthOsc1Trn; k <= kSynthEG2MMD; k++)
        if (bForce || p[k]->getDirty())
            cookParameter(k, bForce);
}

void CZorvQJ717Voice::cookWritten(int k)
{
    if (m_ptrSample != nullptr)
        applySampleSettings();
    // An index outside the voice's range is ignored, and one not marked dirty is skipped.
    if (k >= kSynthOsc1Trn && k <= kSynthEG2MMD && m_ptrPatchData[k]->getDirty())
        cookParameter(k, false);
}

void CZorvQJ717Voice::cookParameter(int k, bool bForce)
{
    CZorvAudioPluginParameter* ptrParam = m_ptrPatchData[k];
    int n = ptrParam->getIntParameter();
    double d = ptrParam->getDoubleParameter();
    switch (k)
    {
    case kSynthOsc1Trn:
        m_nTranspose = n;
        // Only a sounding voice is re-rated at once; an idle one gets the new transpose through
        // the rate computed at its next noteOn.
        if (m_bActive)
            setPlaybackRate(0);
        break;
    case kSynthOsc1Det:
        m_nDetune = n;
        if (m_bActive)
            setPlaybackRate(0);
        break;
    case kSynthOsc1PMratio:
        m_pitchMod.fRatio = d;
        break;
    case kSynthOsc1PMEG:
        m_pitchMod.fEGDepth = d;
        // The flag is recomputed from both depths whichever one changes, so it stays set while
        // either depth is non-zero.
        m_bPitchModOn = (std::fabs(m_pitchMod.fEGDepth) > 0.0 || std::fabs(m_pitchMod.fLFODepth) > 0.0) ? 1 : 0;
        break;
    case kSynthOsc1PMLFO:
        m_pitchMod.fLFODepth = d;
        m_bPitchModOn = (std::fabs(m_pitchMod.fEGDepth) > 0.0 || std::fabs(m_pitchMod.fLFODepth) > 0.0) ? 1 : 0;
        break;
    case kSynthVCFType:
        // The type it already has, written again: the filters keep their
        // state (a flush would click in every sounding note).
        if (!bForce && n == m_nFilterType)
            break;
        m_nFilterType = n;
        m_filterA.flush();
        m_filterB.flush();
        switch (n)
        {
        // Type 0 zeroes both indices and keeps the mode and tables of the previous type.
        case 0:
            m_filterMod.nCutoffIndex = 0;
            m_filterMod.nResonanceIndex = 0;
            break;
        // Types 1 to 4 and 5 to 8 map pairwise onto modes 0 to 3. Types 9 and 10 pair two
        // different tables: 3 with 0, and 0 with 1.
        case 1: case 5: m_nFilterMode = 0; setFilterTables(0, 0); break;
        case 2: case 6: m_nFilterMode = 1; setFilterTables(1, 1); break;
        case 3: case 7: m_nFilterMode = 2; setFilterTables(2, 2); break;
        case 4: case 8: m_nFilterMode = 3; setFilterTables(3, 3); break;
        case 9: m_nFilterMode = 4; setFilterTables(3, 0); break;
        case 10: m_nFilterMode = 5; setFilterTables(0, 1); break;
        // An unknown type is still stored and still flushes the filters, but keeps the previous
        // mode and tables.
        default: break;
        }
        // Filter A's resonance is reset to the fixed kQJ717FilterAResonance each time. Key
        // tracking is redone because the mode chooses its scale.
        requestCutoff(m_filterMod.nCutoffIndex);
        m_filterA.setResonance(kQJ717FilterAResonance);
        requestResonance(m_filterMod.nResonanceIndex);
        doKeyTrack();
        break;
    case kSynthVCFCut:
        m_filterMod.nCutoffIndex = n;
        // When any EG, LFO or key-tracking depth is set, the index is only stored in m_filterMod,
        // which the modulated path passes to filterLaw.
        if (m_filterMod.fCutoffLFODepth == 0.0 && m_filterMod.fCutoffEGDepth == 0.0 && m_fKeyTrackAmount == 0.0)
        {
            requestCutoff(n);
        }
        break;
    case kSynthVCFQ:
        m_filterMod.nResonanceIndex = n;
        m_filterA.setResonance(kQJ717FilterAResonance);
        requestResonance(n);
        break;
    case kSynthVCFEG:
        m_filterMod.fCutoffEGDepth = d;
        break;
    case kSynthVCFLFO:
        m_filterMod.fCutoffLFODepth = d;
        break;
    case kSynthVCFKey:
        m_fKeyTrackAmount = d;
        doKeyTrack();
        break;
    case kSynthVCFQEG:
        m_filterMod.fResonanceEGDepth = d;
        break;
    case kSynthVCFQLFO:
        m_filterMod.fResonanceLFODepth = d;
        break;
    case kSynthEG1Attk:
        m_eg1.setAttack(n);
        break;
    case kSynthEG1Decy:
        m_eg1.setDecay(n);
        break;
    case kSynthEG1Sust:
        m_eg1.setSustain(d);
        break;
    case kSynthEG1Rels:
        m_eg1.setRelease(n, false);
        // The patch release is set first, so non-cut modes keep it; the cut play modes then
        // override it with kQJ717CutRelease.
        if (m_ptrSample != nullptr &&
            (m_ptrSample->playMode == kPlayModeOneShotCut || m_ptrSample->playMode == kPlayModeLoopCut))
            m_eg1.setRelease(kQJ717CutRelease, true);
        break;
    case kSynthEG1MMS:
        m_nEG1ModSource = n;
        break;
    case kSynthEG1MMD:
        m_fEG1ModDepth = d;
        break;
    case kSynthEG2Attk:
        m_eg2.setAttack(n);
        break;
    case kSynthEG2Decy:
        m_eg2.setDecay(n);
        break;
    case kSynthEG2Sust:
        m_eg2.setSustain(d);
        break;
    case kSynthEG2Rels:
        m_eg2.setRelease(n);
        break;
    case kSynthEG2MMS:
        m_nEG2ModSource = n;
        break;
    case kSynthEG2MMD:
        m_fEG2ModDepth = d;
        break;
    default:
        break;
    }
}

int CZorvQJ717Voice::noteOn(int nNote, int nVelocity, PLAYBACKINFO* ptrSample)
{
    // Velocity 127 gives 1.0, and 64 gives about 0.504.
    m_fVelocity = nVelocity * kVelocityScale;
    m_ptrSample = ptrSample;
    m_nNote = nNote;
    // A forced cook applies the sample record, which sets m_bPlayable, and re-cooks every
    // parameter, including the filter type with its flush.
    cookParameters(true);
    if (!m_bPlayable)
    {
        // Nothing to play: the caller hands the voice straight back.
        m_bActive = 0;
        m_bNoteOffPending = 0;
        m_nNote = -1;
        return 0;
    }

    // Without pitch tracking, every note uses a note frequency of 1.0.
    m_fNoteFrequency = ptrSample->bPitchTracking ? m_ptrTimbre->getNoteFreq(nNote) : 1.0;
    // Clearing the last cents makes setPlaybackRate recompute even when the cents match the
    // previous note's.
    m_nLastCents = kNoCents;
    setPlaybackRate(0);

    // Phase 4 is the phase that isBusy counts as not sounding, so the envelopes start from 0 and
    // the filters are flushed.
    if (m_eg1.queryPhase() == 4)
    {
        m_eg1.start(0.0);
        m_eg2.start(0.0);
        m_filterA.flush();
        m_filterB.flush();
    }
    else
    {
        // A voice that still sounds (stolen) restarts its attacks from the
        // levels it has reached, one sample on.
        m_eg1.start(m_eg1.generate_env2());
        m_eg2.start(m_eg2.generate_env());
    }
    m_player.start(ptrSample->playMode);
    m_bNoteOffPending = 0;
    // Same test as isBusy: a player that does not start leaves the voice inactive, and the caller
    // gets 0.
    m_bActive = (m_eg1.queryPhase() <= 3 && m_player.queryIsPlaying()) ? 1 : 0;
    // doKeyTrack needs m_bActive set. For a fresh voice the flag was still 0 during the forced
    // cook, so the offset was zeroed there; it is computed again now that the flag is set.
    doKeyTrack();
    return m_bActive;
}

void CZorvQJ717Voice::noteOff()
{
    // With the pedal down, the release is deferred and sustainPedalReleased replays it later. A
    // null sample returns below after the flag is cleared.
    m_bNoteOffPending = m_ptrTimbre->getSustainPedalStatus() ? 1 : 0;
    if (m_bNoteOffPending)
        return;
    if (m_ptrSample == nullptr)
        return;
    switch (m_ptrSample->playMode)
    {
    // Cut modes force the short release on EG1 and stop both envelopes; the player is not stopped
    // here.
    case kPlayModeOneShotCut:
    case kPlayModeLoopCut:
        m_eg1.setRelease(kQJ717CutRelease, true);
        m_eg1.stop();
        m_eg2.stop();
        break;
    // End modes stop only the player, passing it the record's play mode; the envelopes keep their
    // current phase.
    case kPlayModeOneShotEnd:
    case kPlayModeLoopEnd:
        m_player.stop(m_ptrSample->playMode);
        break;
    // Loop-continue stops both envelopes and the player.
    case kPlayModeLoopCont:
        m_eg1.stop();
        m_eg2.stop();
        m_player.stop(kPlayModeLoopCont);
        break;
    default:
        break;
    }
}

void CZorvQJ717Voice::sustainPedalReleased()
{
    if (m_bNoteOffPending)
    {
        // The flag is cleared before noteOff, which reads the pedal status again and defers once
        // more if the pedal still reads as held.
        m_bNoteOffPending = 0;
        noteOff();
    }
}

void CZorvQJ717Voice::doKeyTrack()
{
    // A voice with no note, or one not yet active, gets no key-tracking offset.
    if (m_nNote < 0 || !m_bActive)
    {
        m_filterMod.fKeyTrackOffset = 0.0;
        return;
    }
    switch (m_nFilterMode)
    {
    case 0: case 1: case 4: case 5:
        // Example: amount 1.0 at note 72 in mode 0 gives 60 * 0.00806 ≈ 0.484; note 12 gives 0,
        // and notes below 12 give a negative offset.
        m_filterMod.fKeyTrackOffset = m_fKeyTrackAmount * (m_nNote - 12) * kKeyTrackWide;
        break;
    case 2: case 3:
        m_filterMod.fKeyTrackOffset = m_fKeyTrackAmount * (m_nNote - 12) * kKeyTrackNarrow;
        break;
    default:
        break;
    }
}

int CZorvQJ717Voice::isBusy() const
{
    return (m_eg1.queryPhase() <= 3 && m_player.queryIsPlaying()) ? 1 : 0;
}

void CZorvQJ717Voice::endVoice()
{
    // The timbre is told first, by voice id, and then the note and the active flag are cleared.
    m_ptrTimbre->voiceIsFree(m_nVoiceID);
    m_nNote = -1;
    m_bActive = 0;
}

} // namespace qj717
