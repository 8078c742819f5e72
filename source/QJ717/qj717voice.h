// One voice of a QJ717 timbre: a looping sample player through none, one or
// two biquad sections, an amplitude envelope (EG1, curved release) and a
// modulation envelope (EG2). It plays one mono slot; a stereo file sounds on
// two voices, one per half.
#pragma once

#include "Blocks/zorvenvelope.h"
#include "Blocks/zorvenvelope2.h"
#include "Blocks/zorvfilter.h"
#include "Blocks/zorvsampleplayer3.h"
#include "PluginFramework/PatchMemory/zorvparameter.h"
#include "PluginFramework/SampleManager/zorvsamplemanager.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qj717 {

class CZorvQJ717Timbre;

// Slots of a timbre's modulation source table.
enum eQJ717ModSource
{
    kModSourceNone = 0,
    kModSourceLFO = 1,
    kModSourceEG1 = 2,
    kModSourceEG2 = 3,
    kModSourceVelocity = 4,
    kModSourceModWheel = 5,
    kModSourceAftertouch = 6,
    kNumModSources = 7
};

// Positions inside a timbre's block of 35 synth-patch parameters.
enum eQJ717SynthParam
{
    kSynthKeyMap = 0,
    kSynthOsc1Trn,
    kSynthOsc1Det,
    kSynthOsc1PMratio,
    kSynthOsc1PMEG,
    kSynthOsc1PMLFO,
    kSynthVCFType,
    kSynthVCFCut,
    kSynthVCFQ,
    kSynthVCFEG,
    kSynthVCFLFO,
    kSynthVCFKey,
    kSynthVCFQEG,
    kSynthVCFQLFO,
    kSynthEG1Attk,
    kSynthEG1Decy,
    kSynthEG1Sust,
    kSynthEG1Rels,
    kSynthEG1MMS,
    kSynthEG1MMD,
    kSynthEG2Attk,
    kSynthEG2Decy,
    kSynthEG2Sust,
    kSynthEG2Rels,
    kSynthEG2MMS,
    kSynthEG2MMD,
    kSynthLFOWave,
    kSynthLFOSync,
    kSynthLFOFreq,
    kSynthLFORMS,
    kSynthLFORMD,
    kSynthLFODMS,
    kSynthLFODMD,
    kSynthMaxVoices,
    kSynthBendRange,
    kNumQJ717SynthParams
};

// Longest run a voice renders in one call (its scratch buffers live on the
// stack).
const int kQJ717RunLength = 128;

// Grid of the biquad tables: 485 cutoff steps by 129 resonance steps. The
// engine's table list, the parameters' scaling and display texts and the
// modulation laws all take the grid's size from these two.
constexpr int kQJ717CutoffSteps = 485;
constexpr int kQJ717ResonanceSteps = 129;
constexpr int kQJ717MaxCutoff = kQJ717CutoffSteps - 1;      // 484
constexpr int kQJ717MaxResonance = kQJ717ResonanceSteps - 1; // 128
// The pitch table holds 2^(-c/1200) at kQJ717PitchCentre + c.
const int kQJ717PitchCentre = 19200;
const int kQJ717AmpTableTop = 4096; // amplitude table has 4097 entries
// Filter A of a two-section chain always runs at this resonance step.
const int kQJ717FilterAResonance = 3;
// Release forced on the play modes that cut at note-off.
const int kQJ717CutRelease = 50;

// The laws of a voice's modulation. Each is one function, which every
// render form calls (the one-sample form and the runs alike), of the voice's
// own numbers, gathered in one struct, and of the sources that move while a
// note plays (EG2 and the LFO). Held voices share the moves a law gives
// when their structs and EG2 values match (CZorvQJ717SharedMods): whatever
// a law reads besides the LFO, the key holds.
//
// A new modulation term is a field of the struct, set where the voice cooks
// its parameters or starts its note, and a line of the law. (A source that
// moves while a note plays would be a new argument instead: the series
// would then match on its held value too, as they do on EG2's.)
//
// The laws are built into the render loop wherever they are called
// (always_inline): the loop is one large function, and past its size the
// compiler calls plain inline functions instead, at a cost per sample.

// How many of the biquad tables' steps a modulation of 1.0 spans.
const double kQJ717CutoffSpan = (double)kQJ717MaxCutoff;       // 484
const double kQJ717ResonanceSpan = (double)kQJ717MaxResonance; // 128
// A pitch modulation of 1.0 is one octave.
const double kQJ717CentsPerOctave = 1200.0;

// The numbers of a voice that its cutoff and resonance follow.
struct CZorvQJ717FilterMod
{
    double fCutoffEGDepth = 0.0;
    double fCutoffLFODepth = 0.0;
    double fKeyTrackOffset = 0.0;
    double fResonanceEGDepth = 0.0;
    double fResonanceLFODepth = 0.0;
    int nCutoffIndex = 0;
    int nResonanceIndex = 0;
};

struct CZorvQJ717FilterSteps
{
    int nCutoff;
    int nResonance;
};

// The cutoff and resonance law: the steps of both sections' cutoff and of
// section B's resonance. Terms whose depth is 0 add exactly 0.0 (the key
// tracking offset is 0 whenever its amount is), so the sums need no tests.
__attribute__((always_inline)) inline CZorvQJ717FilterSteps filterLaw(const CZorvQJ717FilterMod& mod, double fEG2,
                                                                       double fLFO)
{
    double fCutoff = fEG2 * mod.fCutoffEGDepth;
    fCutoff += fLFO * mod.fCutoffLFODepth;
    fCutoff += mod.fKeyTrackOffset;
    double fResonance = fEG2 * mod.fResonanceEGDepth;
    fResonance += fLFO * mod.fResonanceLFODepth;
    return {(int)(fCutoff * kQJ717CutoffSpan) + mod.nCutoffIndex,
            (int)(fResonance * kQJ717ResonanceSpan) + mod.nResonanceIndex};
}

// The numbers of a voice that its pitch modulation follows.
struct CZorvQJ717PitchMod
{
    double fRatio = 0.0;
    double fEGDepth = 0.0;
    double fLFODepth = 0.0;
};

// The pitch law: the modulation's offset in cents, which the voice adds to
// its bend, transpose, detune and root offset. A depth of 0 contributes
// exactly 0.0, so both terms are always summed.
__attribute__((always_inline)) inline int pitchLaw(const CZorvQJ717PitchMod& mod, double fEG2, double fLFO)
{
    double fOctaves = fEG2 * mod.fRatio * mod.fEGDepth;
    fOctaves += fLFO * mod.fRatio * mod.fLFODepth;
    return (int)(fOctaves * kQJ717CentsPerOctave);
}

// The amplitude law: the amplitude curve's value for EG1. A sample volume
// above 1.0 (or below 0) would index past the 4097-entry curve: the index is
// held to the table in floating point, since a product past the int range
// has no int value (NaN goes to the bottom).
__attribute__((always_inline)) inline double amplitudeLaw(const float* ptrAmpTable, double fVolume, double fEG1)
{
    const double fIndex = fVolume * fEG1 * 4096.0;
    int nAmp = 0;
    if (fIndex >= (double)kQJ717AmpTableTop)
        nAmp = kQJ717AmpTableTop;
    else if (fIndex > 0.0)
        nAmp = (int)fIndex;
    return (double)ptrAmpTable[nAmp];
}

// Whether two of a law's structs hold the same bits, the key on which held
// voices share a series. Equal bits give equal results; a value that equals
// another only under == (0.0 and -0.0) merely misses the series and works
// its own out, and so do structs that differ only in padding. Compared in
// vector loads, which for the filter's 48 bytes are two that overlap.
template <class T> inline bool sameBits(const T& a, const T& b)
{
    static_assert(sizeof(T) % 8 == 0, "compared in 8-byte words");
    const char* const ptrA = reinterpret_cast<const char*>(&a);
    const char* const ptrB = reinterpret_cast<const char*>(&b);
    if constexpr (sizeof(T) < 32)
    {
        unsigned long long nDiffer = 0;
        for (size_t i = 0; i < sizeof(T); i += 8)
        {
            unsigned long long x, y;
            std::memcpy(&x, ptrA + i, 8);
            std::memcpy(&y, ptrB + i, 8);
            nDiffer |= x ^ y;
        }
        return nDiffer == 0;
    }
    else
    {
        typedef long long v4 __attribute__((vector_size(32)));
        v4 d = {0, 0, 0, 0};
        for (size_t i = 0; i < sizeof(T); i += 32)
        {
            // The last load ends at the struct's end.
            const size_t nAt = i + 32 <= sizeof(T) ? i : sizeof(T) - 32;
            v4 x, y;
            std::memcpy(&x, ptrA + nAt, 32);
            std::memcpy(&y, ptrB + nAt, 32);
            d |= x ^ y;
        }
        return (d[0] | d[1] | d[2] | d[3]) == 0;
    }
}

// The modulation moves that held voices of one timbre share within a run.
// For a note whose envelopes hold their sustain, the cutoff, resonance and
// pitch offsets of each sample depend only on the timbre's LFO and on a few
// numbers that the patch gives every voice alike: the first voice of the run
// works the series out, and every voice with the same numbers reads its
// moves from there instead of scanning the run itself. A series holds the
// steps of sample 0 as its entry 0 and then one entry per move; a voice
// whose last steps are those of sample 0 starts at entry 1. The timbre
// enables it for the voices of one run at a time.
struct CZorvQJ717SharedMods
{
    struct Filter
    {
        // The law's inputs the series was worked out for (every voice of a
        // run has its length). A voice compares its EG2 value from the
        // register (stored into a struct first, the struct's vector load
        // would wait on that store). Equal under == gives equal steps (a sum
        // that differs only in the sign of a zero still gives the same step).
        double fEG2;
        CZorvQJ717FilterMod mod;
        int nEntries;
        int nAt[kQJ717RunLength], nCutoff[kQJ717RunLength], nResonance[kQJ717RunLength];
        bool matches(const CZorvQJ717FilterMod& voiceMod, double fVoiceEG2) const
        {
            return fEG2 == fVoiceEG2 && sameBits(mod, voiceMod);
        }
    };
    struct Pitch
    {
        // As for the filter.
        bool bValid;
        double fEG2;
        CZorvQJ717PitchMod mod;
        int nEntries;
        int nAt[kQJ717RunLength], nModCents[kQJ717RunLength];
        bool matches(const CZorvQJ717PitchMod& voiceMod, double fVoiceEG2) const
        {
            return bValid && fEG2 == fVoiceEG2 && sameBits(mod, voiceMod);
        }
    };
    // Group lane j writes only filter[j]: the voices of a group filter after
    // all of them took their moves, and a series one of them reads stays in
    // place until then (a later lane never writes an earlier lane's slot).
    // The pitch moves are played at once, so one series serves them.
    static const int kFilterSlots = 4;
    bool bEnabled = false;
    // The filter slot worked out last in this run (-1: none).
    int nLastFilter = -1;
    Filter filter[kFilterSlots]{};
    Pitch pitch{};
    // The samples of the run (from 1 on) at which the LFO value differs from
    // the sample before: held voices' steps can move only there. The timbre
    // notes them as it generates its LFO, unless bLFOEverySample: an LFO
    // that reaches a new table entry at most samples, where the list would
    // name nearly every sample, and the held voices' laws cost less over
    // every sample in vector lanes than sample by sample along the list.
    int nLFOMoves = 0;
    bool bLFOEverySample = false;
    int nLFOAt[kQJ717RunLength];
    void startRun()
    {
        bEnabled = true;
        nLastFilter = -1;
        pitch.bValid = false;
        nLFOMoves = 0;
        bLFOEverySample = false;
    }
    // The moves of an LFO given sample by sample.
    void noteLFOMoves(const double* ptrLFO, int nFrames)
    {
        int n = 0;
        for (int k = 1; k < nFrames; k++)
        {
            nLFOAt[n] = k;
            n += !(ptrLFO[k] == ptrLFO[k - 1]);
        }
        nLFOMoves = n;
    }
    void endRun() { bEnabled = false; }
};

class CZorvQJ717Voice
{
public:
    CZorvQJ717Voice();
    ~CZorvQJ717Voice() {}

    int init(int nSampleRate, CZorvQJ717Timbre* ptrTimbre, int nVoiceID);
    int noteOn(int nNote, int nVelocity, PLAYBACKINFO* ptrSample);
    void noteOff();
    void sustainPedalReleased();
    // Freed at once, its envelopes at rest (all sound off's fade has taken
    // it to silence), so a later note starts fresh.
    void cutOff()
    {
        m_eg1.silence();
        m_eg2.silence();
        endVoice();
    }
    void cookParameters(bool bForce);
    // After a write of synth parameter k alone: what cookParameters(false)
    // does then, without looking at every entry.
    void cookWritten(int k);

    // One sample of the voice, plainly as its block diagram reads: the
    // reference the run forms below give, bit for bit, and the form runs of
    // one sample take. fLFO is the timbre's LFO value for the sample,
    // bPitchBendMoved tells that a pitch bend arrived just before it; the
    // section count comes as the template argument. Returns the sample's
    // mono value (before the voice's pan gains).
    template <int kFilters> double renderSample(double fLFO, bool bPitchBendMoved);

    // Renders up to nFrames (at most kQJ717RunLength) samples of a stretch in
    // which no command arrives, sample for sample as renderSample would:
    // ptrLFO holds the timbre's LFO value for each of them, bPitchBendMoved
    // tells that a pitch bend arrived just before the first. Writes each
    // sample's mono value (before the voice's pan gains) to ptrOut and
    // returns how many it rendered: fewer than nFrames when the voice ends,
    // after the last one it rendered. The timbre's section count comes as
    // the template argument, so its choice costs nothing per sample.
    // Given ptrAmpLeft, a held note's one amplitude may be left to the
    // caller: *ptrAmpLeft is then true, ptrOut holds the values before it,
    // and *ptrHeldAmp is the factor to multiply each one by.
    template <int kFilters>
    inline int renderRun(const double* ptrLFO, bool bPitchBendMoved, int nFrames, double* ptrOut,
                         double* ptrHeldAmp = nullptr, bool* ptrAmpLeft = nullptr);
    // renderRun for nVoices (1 to 4) voices of one timbre, taken in turn,
    // into ptrOut[j], nDone[j], fHeldAmp[j] and bAmpLeft[j]: the same samples
    // and the same state as renderRun voice after voice. Four voices that all
    // play the whole run run their filters side by side, each lane on its
    // own cutoff steps. bAlone tells that the one voice given is the only
    // one its timbre renders in the run: nothing shares its moves.
    template <int kFilters>
    static inline void renderRunsLanes(CZorvQJ717Voice* const* ptrVoices, int nVoices, const double* ptrLFO,
                                       bool bPitchBendMoved, int nFrames, double (*ptrOut)[kQJ717RunLength],
                                       int* nDone, double* fHeldAmp, bool* bAmpLeft, bool bAlone = false);
    // Writes the voice's velocity and last EG1 and EG2 values into the
    // timbre's shared source slots, as the last voice to render a sample does.
    void publishModSources() const
    {
        m_ptrModSources[kModSourceVelocity] = m_fVelocity;
        m_ptrModSources[kModSourceEG1] = m_fLastEG1;
        m_ptrModSources[kModSourceEG2] = m_fLastEG2;
    }

    void doKeyTrack();
    int isBusy() const;

    // Read-only views for the owning timbre and for tests.
    int getNote() const { return m_nNote; }
    int isActive() const { return m_bActive; }
    int isNoteOffPending() const { return m_bNoteOffPending; }
    const PLAYBACKINFO* getSample() const { return m_ptrSample; }
    double getLeftGain() const { return m_fLeftGain; }
    double getRightGain() const { return m_fRightGain; }
    int getCutoffIndex() const { return m_filterMod.nCutoffIndex; }
    int getResonanceIndex() const { return m_filterMod.nResonanceIndex; }
    int getFilterMode() const { return m_nFilterMode; }
    double getKeyTrackOffset() const { return m_filterMod.fKeyTrackOffset; }
    const CZorvSamplePlayer& getPlayer() const { return m_player; }
    const CZorvEnvelope2& getEG1() const { return m_eg1; }
    const CZorvEnvelope& getEG2() const { return m_eg2; }
    const CZorvFilter& getFilterA() const { return m_filterA; }
    const CZorvFilter& getFilterB() const { return m_filterB; }
    // The playback rate handed to the player for the given pitch offset.
    inline double rateForCents(int nCents) const;

private:
    // One run's scratch: the envelopes and the amplitude per sample, and the
    // samples at which the filter steps or the pitch move (each move takes
    // effect before its sample is rendered). The moves are read through the
    // pointers: into the scratch's own arrays, or into the timbre's series.
    struct RunScratch
    {
        // Both envelopes hold their sustain level for the whole run: the
        // envelopes and the amplitude are then given for sample 0 only.
        bool bHeld;
        double fEG1[kQJ717RunLength];
        double fEG2[kQJ717RunLength];
        double fAmp[kQJ717RunLength];
        int nFilterMoves;
        const int* ptrFilterAt;
        const int* ptrCutoff;
        const int* ptrResonance;
        int nPitchMoves;
        const int* ptrPitchAt;
        const int* ptrModCents;
        int nFilterAt[kQJ717RunLength];
        int nCutoff[kQJ717RunLength];
        int nResonance[kQJ717RunLength];
        int nPitchAt[kQJ717RunLength];
        int nModCents[kQJ717RunLength];
    };
    // The passes of renderRun before the filters (envelopes, modulation,
    // player) and from the filters on (skipped when bFiltered), the end of
    // the note included.
    template <int kFilters>
    inline int renderRunHead(RunScratch& s, const double* ptrLFO, bool bPitchBendMoved, int nFrames,
                             double* ptrSignal, int nLane, CZorvQJ717SharedMods* ptrShared);
    // The tail works in place; it returns true when it left the held
    // amplitude to the caller (see renderRun), which it does only given
    // ptrHeldAmp.
    template <int kFilters>
    inline bool renderRunTail(const RunScratch& s, double* ptrData, int n, bool bFiltered, double* ptrHeldAmp);
    // The passes of renderRun; the first and third return how many samples
    // the voice renders before it ends (nFrames when it plays on).
    template <bool kHeld> inline int runEnvelopes(RunScratch& s, int nFrames);
    template <int kFilters, bool kHeld>
    inline void runModulation(RunScratch& s, const double* ptrLFO, bool bPitchBendMoved, int nFrames, int nLane,
                              CZorvQJ717SharedMods* ptrShared);
    // Note the samples at which the filter steps or the pitch move.
    template <bool kHeld> inline void noteFilterMoves(RunScratch& s, const double* ptrLFO, int nFrames);
    template <bool kHeld> inline void notePitchMoves(RunScratch& s, const double* ptrLFO, int nFrames);
    // The same moves of a held note, taken from (or worked out into) the
    // timbre's shared series; nLane is the voice's lane in its group.
    inline void takeSharedFilterMoves(RunScratch& s, CZorvQJ717SharedMods& shared, const double* ptrLFO,
                                      int nFrames, int nLane);
    inline void takeSharedPitchMoves(RunScratch& s, CZorvQJ717SharedMods& shared, const double* ptrLFO,
                                     int nFrames, int nLane);
    // A held note's moves over a run of nFrames, given its EG2 value: the
    // values of sample 0 (unless bAgainstLast and they are what the voice
    // last asked for), then those of each later sample at which the LFO
    // moves and they differ from the ones before. Written from ptrAt on
    // (with the steps or cents); returns their count.
    inline int heldFilterMoves(const CZorvQJ717SharedMods& shared, double fEG2, const double* ptrLFO, int nFrames,
                               bool bAgainstLast, int* ptrAt, int* ptrCutoff, int* ptrResonance) const;
    inline int heldPitchMoves(const CZorvQJ717SharedMods& shared, double fEG2, const double* ptrLFO, int nFrames,
                              bool bAgainstLast, int* ptrAt, int* ptrModCents) const;
    // Their moves after sample 0, given sample 0's steps or cents, when the
    // LFO moves at more than kFewLFOMoves samples of the run.
    static constexpr int kFewLFOMoves = 16;
    int heldFilterMovesAfter(const CZorvQJ717SharedMods& shared, double fEG2, const double* ptrLFO, int nFrames,
                             CZorvQJ717FilterSteps first, int* ptrAt, int* ptrCutoff, int* ptrResonance) const;
    int heldPitchMovesAfter(const CZorvQJ717SharedMods& shared, double fEG2, const double* ptrLFO, int nFrames,
                            int nFirst, int* ptrAt, int* ptrModCents) const;
    // The moves among nCount candidates, each the steps (or cents) at one
    // sample: candidate i is kept when they differ from those of candidate
    // i - 1, index -1 of the arrays holding what comes before the first.
    // Each kept one is written with its sample, ptrPos[i] (nFirst + i
    // without a list), from ptrAt on; returns their count. The arrays have
    // room for 15 entries past the last candidate, which are written.
    static constexpr int kMoveKeysLength = 1 + kQJ717RunLength + 15;
    static int keepFilterMoves(int* ptrCutoffs, int* ptrResonances, int nCount, const int* ptrPos, int nFirst,
                               int* ptrAt, int* ptrCutoff, int* ptrResonance);
    static int keepPitchMoves(int* ptrCents, int nCount, const int* ptrPos, int nFirst, int* ptrAt,
                              int* ptrModCents);
    // The timbre's series when the voices of a run of nFrames samples may
    // share them, else nullptr.
    static inline CZorvQJ717SharedMods* sharedFor(CZorvQJ717Timbre* ptrTimbre, int nFrames);
    // The lane of a voice that no other voice of the run shares moves with:
    // its held moves go straight into its scratch.
    static constexpr int kLaneAlone = -1;
    inline int runPlayer(const RunScratch& s, double* ptrSignal, int nFrames);
    template <int kFilters> inline void runFilters(const RunScratch& s, double* ptrSignal, int nFrames);

    void applySampleSettings();
    // Synth parameter k (kSynthOsc1Trn .. kSynthEG2MMD) cooked into the voice.
    void cookParameter(int k, bool bForce);
    // The factor an envelope takes from its modulation source.
    inline double envelopeFactor(int nSource, double fDepth) const;
    inline void setPlaybackRate(int nModCents);
    // Cutoff step of both sections; resonance step of section B.
    inline void requestCutoff(int nStep);
    inline void requestResonance(int nStep);
    void setFilterTables(int nTableA, int nTableB);
    void endVoice();

    CZorvAudioPluginParameter** m_ptrPatchData;
    PLAYBACKINFO* m_ptrSample;
    const float* m_ptrPitchTable;
    const float* m_ptrAmpTable;
    double* m_ptrModSources;
    CZorvSamplePlayer m_player;
    CZorvFilter m_filterA;
    CZorvFilter m_filterB;
    CZorvEnvelope2 m_eg1;
    CZorvEnvelope m_eg2;
    double m_fRateFactor;
    double m_fNoteFrequency;
    int m_nNote;
    int m_nDetune;
    int m_nTranspose;
    int m_nRootOffset;
    // The VCF Type value last cooked (-1 before the first).
    int m_nFilterType;
    int m_nFilterMode;
    // EG1 and EG2 of the last sample rendered, modulation applied.
    double m_fLastEG1;
    double m_fLastEG2;
    double m_fSampleScale;
    double m_fLeftGain;
    double m_fRightGain;
    double m_fVelocity;
    // What the pitch law and the cutoff and resonance law read besides EG2
    // and the LFO.
    CZorvQJ717PitchMod m_pitchMod;
    double m_fKeyTrackAmount;
    CZorvQJ717FilterMod m_filterMod;
    // The two sources side by side leave no padding between the depths (the
    // voice is one of 512 per instance).
    int m_nEG1ModSource;
    int m_nEG2ModSource;
    double m_fEG1ModDepth;
    double m_fEG2ModDepth;
    int m_nSampleRate;
    CZorvQJ717Timbre* m_ptrTimbre;
    int m_nVoiceID;
    int m_bActive;
    int m_bNoteOffPending;
    // 0 when the slot cannot be played (no data, no frames left to play or
    // no sample rate): such a note starts nothing instead of tripping the
    // player's preconditions.
    int m_bPlayable;
    // The last pitch offset and filter steps requested per sample. The same
    // request gives the same rate or row, so a repeat is skipped: modulation
    // that moves by less than a cent or a step costs no division.
    static constexpr int kNoCents = -2147483647 - 1;
    static constexpr int kNoStep = -2147483647 - 1;
    int m_nLastCents;
    // 1 when either pitch modulation depth is not 0.
    int m_bPitchModOn;
    int m_nLastCutoff;
    int m_nLastResonance;
};

// The render templates live in qj717voicerender.h, which the timbre header
// includes once both classes are complete.

} // namespace qj717
