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

// Grid of the biquad tables: 485 cutoff steps by 129 resonance steps.
const int kQJ717CutoffSteps = 485;
const int kQJ717ResonanceSteps = 129;
const int kQJ717MaxCutoff = kQJ717CutoffSteps - 1;      // 484
const int kQJ717MaxResonance = kQJ717ResonanceSteps - 1; // 128
// The pitch table holds 2^(-c/1200) at kQJ717PitchCentre + c.
const int kQJ717PitchCentre = 19200;
const int kQJ717AmpTableTop = 4096; // amplitude table has 4097 entries
// Filter A of a two-section chain always runs at this resonance step.
const int kQJ717FilterAResonance = 3;
// Release forced on the play modes that cut at note-off.
const int kQJ717CutRelease = 50;

// The numbers a held note's cutoff and resonance steps follow besides the
// LFO and its EG2 value, side by side so that a voice matches a series on
// them in two vector compares of their bits (equal bits give equal steps; a
// value that equals another only under == merely misses the series and
// works one out).
struct CZorvQJ717FilterModKey
{
    double fCutoffEGDepth = 0.0;
    double fCutoffLFODepth = 0.0;
    double fKeyTrackOffset = 0.0;
    double fResonanceEGDepth = 0.0;
    double fResonanceLFODepth = 0.0;
    int nCutoffIndex = 0;
    int nResonanceIndex = 0;
    bool sameAs(const CZorvQJ717FilterModKey& other) const
    {
        typedef long long v4 __attribute__((vector_size(32)));
        // The 48 bytes as two loads that overlap by 16.
        const char* const ptrThis = reinterpret_cast<const char*>(this);
        const char* const ptrOther = reinterpret_cast<const char*>(&other);
        v4 a0, a1, b0, b1;
        std::memcpy(&a0, ptrThis, 32);
        std::memcpy(&a1, ptrThis + 16, 32);
        std::memcpy(&b0, ptrOther, 32);
        std::memcpy(&b1, ptrOther + 16, 32);
        const v4 d = (a0 ^ b0) | (a1 ^ b1);
        return (d[0] | d[1] | d[2] | d[3]) == 0;
    }
};
static_assert(sizeof(CZorvQJ717FilterModKey) == 48, "the filter key is compared as 48 bytes");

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
        // Every voice of a run has its length. The EG2 value stands apart
        // from the key: a voice compares its own from the register (stored
        // into a key first, the key's vector load would wait on that store).
        // Equal under == gives equal steps (a sum that differs only in the
        // sign of a zero still gives the same step).
        double fEG2;
        CZorvQJ717FilterModKey key;
        int nEntries;
        int nAt[kQJ717RunLength], nCutoff[kQJ717RunLength], nResonance[kQJ717RunLength];
    };
    struct Pitch
    {
        // Every voice of a run has its length.
        bool bValid;
        double fEGTerm, fRatio, fLFODepth;
        int nEntries;
        int nAt[kQJ717RunLength], nModCents[kQJ717RunLength];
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
    // notes them as it generates its LFO.
    int nLFOMoves = 0;
    int nLFOAt[kQJ717RunLength];
    void startRun()
    {
        bEnabled = true;
        nLastFilter = -1;
        pitch.bValid = false;
        nLFOMoves = 0;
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
    // Freed at once, where it is (all sound off's fade has taken it to
    // silence).
    void cutOff() { endVoice(); }
    void cookParameters(bool bForce);

    void generate_voice_no_filter(double& fLeft, double& fRight) { generate_voice<0>(fLeft, fRight); }
    void generate_voice_1_filter(double& fLeft, double& fRight) { generate_voice<1>(fLeft, fRight); }
    void generate_voice_2_filter(double& fLeft, double& fRight) { generate_voice<2>(fLeft, fRight); }
    // One sample with the section count as a template argument: a run of
    // one sample (below) whose modulation sources are published at once.
    template <int kFilters> inline void generate_voice(double& fLeft, double& fRight);

    // Renders up to nFrames (at most kQJ717RunLength) samples of a stretch in
    // which no command arrives, sample for sample as generate_voice would:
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

    inline void doPitchMod();
    inline void doVCF1Mod();
    void doEG1Mod();
    void doEG2Mod();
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
    // The timbre's series when the voices of a run of nFrames samples may
    // share them, else nullptr.
    static inline CZorvQJ717SharedMods* sharedFor(CZorvQJ717Timbre* ptrTimbre, int nFrames);
    // The lane of a voice that no other voice of the run shares moves with:
    // its held moves go straight into its scratch.
    static constexpr int kLaneAlone = -1;
    inline int runPlayer(const RunScratch& s, double* ptrSignal, int nFrames);
    template <int kFilters> inline void runFilters(const RunScratch& s, double* ptrSignal, int nFrames);

    void applySampleSettings();
    inline void setPlaybackRate(int nModCents);
    // Cutoff step of both sections; resonance step of section B.
    inline void requestCutoff(int nStep);
    inline void modulatePitch(double fEG2, double fLFO);
    inline void modulateFilter(double fEG2, double fLFO);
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
    double m_fPMratio;
    double m_fPitchEGDepth;
    double m_fPitchLFODepth;
    double m_fKeyTrackAmount;
    // The cutoff and resonance modulation: with a held note's EG2 value,
    // what a shared series is matched on.
    CZorvQJ717FilterModKey m_filterMod;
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

// The per-sample render template lives in qj717voicerender.h, which the
// timbre header includes once both classes are complete.

} // namespace qj717
