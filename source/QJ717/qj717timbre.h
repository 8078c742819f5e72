// One of the 16 parts of the QJ717 engine. A timbre plays the synth patch its
// multi assigns to it through the key map that patch names, owns 32 voices,
// runs its own sample-accurate command queue, an LFO (free or tempo-synced),
// a 10 ms volume and pan ramp, and renders onto the stereo pair or one of the
// four mono outputs.
#pragma once

#include "Blocks/zorvosc.h"
#include "PluginFramework/Lookupserver/zorvlookupserver2.h"
#include "PluginFramework/NodeList/zorvnode.h"
#include "PluginFramework/NodeList/zorvnodelist.h"
#include "PluginFramework/PatchMemory/zorvparameter.h"
#include "PluginFramework/zorvaudioplugin.h"
#include "QJ717/qj717voice.h"

#include <cstdint>

class CZorvAudioPluginPatchManager;
class CZorvAudioPluginSampleManager;

namespace qj717 {

class CZorvQJ717Synth;

const int kQJ717NumVoices = 32;
const int kQJ717NumKeys = 128;
// A timbre's command ring: what a block usually routes to one part, at its
// sample. A block can route all of its commands to one part (every message
// on one channel, and several parts may listen on it); what comes beyond the
// ring waits in the engine's overflow area (CZorvQJ717CommandOverflow) and
// moves into the ring as the ring runs. Sixteen rings of a whole block's
// commands would cost every instance more memory than the rest of its
// engine, and spread a dense controller stream over that much more cache.
const int kQJ717QueueSize = 128;
const int kQJ717LFOTableSize = 2048;
const int kQJ717NumSyncDivisions = 11;
const int kQJ717NumFilterTables = 4;
const int kQJ717NumLFOWaves = 4;

// Where the commands a block routes to a part beyond its ring wait for their
// samples, in the order they came. The engine owns one for all its parts:
// the timbres render one after another, and a command that several parts
// take is kept once, marked with each of them, so a whole block's commands
// (all the shell routes, and a full keyboard hand-off) fit whatever the
// parts listening. A part moves its own into its ring as the ring runs; once
// no part holds any, the area starts again from its first entry.
// Audio thread only: fixed size, never allocates.
class CZorvQJ717CommandOverflow
{
public:
    static constexpr int kSize = kZorvMostBlockCommands + (int)CZorvCommandHandoff::kCapacity;
    static constexpr int kMostParts = 16;

    // Keeps the command for the part whose bit is nPart: as the last entry
    // when that holds the same command without the part (the other parts the
    // same message reaches), else as a new one. The entry's index, or -1
    // when the area is full.
    int add(const CZorvAudioPluginCommand& command, uint32_t nPart);
    // The first entry for nPart from nIndex on, into command: the index
    // after it, or -1 when there is none.
    int take(int nIndex, uint32_t nPart, CZorvAudioPluginCommand& command) const;
    // A part starts and stops holding entries; the last to stop empties the
    // area.
    void hold() { ++m_nHolders; }
    void release()
    {
        if (--m_nHolders <= 0)
            clear();
    }
    void clear()
    {
        m_nCount = 0;
        m_nHolders = 0;
    }

private:
    // A command in 24 bytes: the types are the few command codes, and the
    // parts one bit each.
    struct Entry
    {
        double dValue;
        int32_t nTime;
        int32_t nData1;
        int32_t nData2;
        int16_t nType;
        uint16_t nParts;
    };
    static_assert(sizeof(Entry) == 24, "an overflow entry is as small as a ring slot");
    Entry m_entries[kSize];
    int m_nCount = 0;
    int m_nHolders = 0;
};

class CZorvQJ717Timbre : public CZorvAudioPlugin
{
public:
    CZorvQJ717Timbre();
    ~CZorvQJ717Timbre() override;

    // Binds the timbre to its engine and builds the voice pool: 0 or 70.
    int init(int nSampleRate, const CZorvQJ717Synth* ptrMaster, int nID);
    using CZorvAudioPlugin::init;
    // Tables, LFO and voices for a rate; every voice free. 0 or a voice's code.
    int reset(int nSampleRate);
    int processGlobalCommand(const CZorvAudioPluginCommand& command) override;
    // Queue a command, and wake the timbre for it. What comes while the ring
    // is full (or while earlier ones still wait in the engine's overflow
    // area) waits there behind them: every command plays at its own sample,
    // in the order it came.
    bool sendGlobalCommand(int nType, int nData1, double dValue, int nData2, int nTime);
    bool sendGlobalCommand(const CZorvAudioPluginCommand& command);

    int dynamicAllocate(int nNote);
    int dynamicDeallocate(int nNote);
    void voiceIsFree(int nVoiceID);
    void allNotesOff();
    void panic();
    // All sound off: every voice sounding fades out over
    // kSoundOffMilliseconds from this sample and is then freed; its key no
    // longer reaches it, and a note given the voice meanwhile (or later,
    // from the levels it was cut at) fades back in.
    void startSoundOff();
    void setSustainPedalStatus(bool bOn);
    int getSustainPedalStatus() const { return m_bSustainPedal; }

    // Parameters, LFO and mixing.
    void cookParameters(bool bForce);
    // After a write of synth parameter k alone (0 .. kNumQJ717SynthParams - 1):
    // what cookParameters(false) does then, without searching every entry.
    void cookWritten(int k);
    // Renders nFrames (> 0) of an engine's awake timbres onto the outputs in
    // index order (the order their sums reach the outputs). The mask
    // *ptrAwake is read again after each timbre: it names the ones still to
    // come. A timbre with voices, or one that received MIDI for the block
    // (ptrReceived[t] == 1), renders; any other only runs its commands, LFO
    // and ramp (generate_minimal). ptrReceived[t] is cleared once timbre t is
    // done. nClock is the engine's sample clock at the block's start (it
    // moves on once every timbre is done).
    static void generate_timbres(CZorvQJ717Timbre* const* ptrTimbres, int* ptrReceived, const uint32_t* ptrAwake,
                                 uint64_t nClock, int nFrames, float** ptrOutputs);
    void generate_minimal(int nFrames, float** ptrOutputs);
    void generate_lfo3();
    // nFrames samples of generate_lfo3 for a timbre without voices or
    // commands in that time.
    void advanceLFO(uint64_t nFrames);
    // A timbre asleep skips its blocks; its LFO owes the samples since it
    // fell asleep and takes them here, before anything reads or changes it.
    void catchUpLFO();
    void doLFO3mod();
    // The host's tempo (-1: none). True when it changed a display (the
    // parameter is left marked dirty for the host to be told).
    bool setTempo(double fTempo);
    // The LFO Sync is on but no tempo is known yet: the first one changes
    // the LFO and its displays.
    bool syncWaitsForTempo() const;
    void setMasterVolume(double fValue);
    void setTimbreVolume(double fValue);
    void setPan(double fValue);
    // Routing 0 or 1 stereo, 2 to 5 a mono output; other values stereo.
    void setOutput(int nRouting);
    void doVolumes();
    void interpolateVolumes();

    // Value mappings (v is 0..1).
    int scaleKeyMap(float v) const;
    int scaleAttack(float v) const;
    int scaleDecay(float v) const;
    int scaleRelease(float v) const;
    int scaleCutoff(float v) const;
    int scaleResonance(float v) const;
    int scaleEnvMod(float v) const;
    int scaleVoices(float v) const;
    int scaleTwoChoice(float v) const;
    int scaleThreeChoice(float v) const;
    int scaleFourChoice(float v) const;
    int scaleFiveChoice(float v) const;
    int scaleSixChoice(float v) const;
    int scaleElevenChoice(float v) const;
    int scaleDetune(float v) const;
    int scaleTranspose(float v) const;
    double scaleLFOrate(float v) const;
    double scaleDepth(float v) const;
    double scaleVolume(float v) const;
    int scalePitchBendRange(float v) const;
    double scalePMratio(float v) const;
    int scaleModSource(float v) const;
    int scaleLFOrateSync(float v) const;
    int scaleLFOwave(float v) const;
    int ms2samples(double fMs) const;
    int samples2ms(int nSamples) const;

    // Getters.
    int queryState() const { return m_bReady; }
    int getID() const { return m_nID; }
    int getNumActiveVoices() const { return m_nActiveVoices; }
    double getNoteFreq(int nNote) const;
    float* getPtrOscWaveTable(int i) const;
    float* getPtrFilterTable(int i) const;
    const CZorvFilterFrame* getPtrFilterFrames(int i) const;
    float* getPtrLFOWaveTable(int i) const;
    const float* getPtrAmpModTable() const { return m_ptrAmpModTable; }
    const float* getPtrPitchModTable() const { return m_ptrPitchModTable; }
    const float* getPtrInterpolationTable() const { return m_ptrInterpolationTable; }
    int getPitchBend() const { return m_nPitchBend; }
    int getPitchStatus() const { return m_bPitchStatus; }
    CZorvQJ717SharedMods& getSharedMods() { return *m_ptrSharedMods; }
    CZorvAudioPluginParameter** getPtrPatchData() const { return m_ptrPatchData; }
    double* getModSourceTable()
    {
        catchUpLFO();
        return m_fModSources;
    }

    // Views for the engine's cooking, the editor and tests.
    int getVoiceCount() const { return m_nVoiceCount; }
    int getOutputRouting() const { return m_nOutputRouting; }
    CZorvQJ717Voice* getVoice(int i) const { return (i >= 0 && i < kQJ717NumVoices && m_ptrVoices) ? m_ptrVoices[i] : nullptr; }
    CZorvNodeList& getActiveList() { return m_ActiveList; }
    CZorvNodeList& getFreeList() { return m_FreeList; }
    CZorvNodeList& getKeyList(int nNote) { return m_KeyLists[nNote]; }
    CZorvNode* getNode(int i) { return &m_ptrNodes[i]; }
    int getLFOWave() const { return m_nLFOWave; }
    // Any thread: the display cookParameter gives synth parameter k for
    // value fv at nRate, with the host's tempo fTempo (negative: none) and
    // the LFO's sync switch bSync as the cook will find them.
    static void formatDisplay(int k, float fv, int nRate, double fTempo, bool bSync, char* strText, size_t nSize);
    int getLFOSync() const { return m_bLFOSync; }
    int getTempoValid() const { return m_bTempoValid; }
    double getTempo() const { return m_fTempo; }
    const CZorvOscillator& getLFO()
    {
        catchUpLFO();
        return m_LFO;
    }
    double getLeftGain() const { return m_fLeftGain; }
    double getRightGain() const { return m_fRightGain; }
    double getAmpGain() const { return m_fAmpGain; }
    int getRampLength() const { return m_nRampLength; }
    int getRampCounter() const { return m_nRampCounter; }
    double getVolume() const { return m_fVolume; }
    double getPan() const { return m_fPan; }
    double getMasterVolume() const { return m_fMasterVolume; }

    // The engine's multi cooking writes the mixing fields directly, as
    // setTimbreVolume, setPan, setMasterVolume and setOutput do.
    friend class CZorvQJ717Synth;

private:
    // One entry's cooked values and display (cookParameters' pass), and the
    // sounding voices' cook after voice parameters changed.
    void cookParameter(int k, bool bForce);
    void cookActiveVoices(bool bForce);
    // generate_timbres' body, built once per processor kind (zorvclones.h);
    // clang gives a cloned function no symbol other files can call. The
    // timbres of a block share its one call.
    static void generate_timbres_clones(CZorvQJ717Timbre* const* ptrTimbres, int* ptrReceived,
                                        const uint32_t* ptrAwake, uint64_t nClock, int nFrames,
                                        float** ptrOutputs);
    // A timbre's block with voices or MIDI (built into generate_timbres_clones);
    // nClock as there.
    inline void renderTimbre(int nFrames, float** ptrOutputs, uint64_t nClock);
    void takeTables();
    void releasePendingVoices();
    // The gains the ramp heads for: pan, and the amplitude of volume x master
    // volume for the routing.
    void targetGains(double& fLeft, double& fRight, double& fAmp) const;
    void setLFOFrequency(double fFrequency);
    template <int kFilters> void renderBlock(int nFrames, float** ptrOutputs);
    // An unmodulated LFO's run, entry by entry (see the definition).
    inline bool lfoSegments(double* ptrLFO, int nFrames);
    // Steps up to which the LFO is generated entry by entry (an entry then
    // lasts two samples or more).
    static constexpr uint32_t kLFOSegmentStepMost = 2048;
    // A command held or queued: without one, running the queue does nothing
    // (a timbre takes no posted commands).
    bool commandsWaiting() const { return m_PendingCommand.m_nType != kNoCommand || !m_CommandQueue.isEmpty(); }
    // A command for a full ring, or behind the part's overflow: into the
    // overflow area.
    bool overflowCommand(const CZorvAudioPluginCommand& command);
    // Moves the part's overflow into its ring while the ring has room.
    void takeOverflow();
    // The queue's run at sample nIndex, with the overflow moving up as the
    // ring empties, so that whatever waits there and is due runs at nIndex
    // too. The run is one call, as without an overflow (a dense controller
    // stream makes it at every sample of every part); the overflow's work
    // stays out of line.
    void runCommands(int nIndex)
    {
        processGlobalQueue(nIndex);
        if (m_nOverflowLeft != 0)
            runOverflow(nIndex);
    }
    void runOverflow(int nIndex);
    // Runs everything held, queued and in the part's overflow (the block's
    // end).
    void flushCommands();
    // The first sample after nIndex at which the command queue may run.
    int nextCommandIndex(int nIndex, int nFrames) const;
    // Works out m_bLFOReadsVoices and m_bPlainLFO anew (after the LFO's wave
    // or a source changed).
    void noteLFOReadsVoices();
    // The engine renders only awake timbres. Whatever may give a timbre work
    // (a command queued or run, a volume ramp) wakes it; a block with none of
    // it (no voice, no command, no ramp) puts it to sleep.
    void wake() { *m_ptrAwake |= m_nAwakeBit; }
    void sleep() { *m_ptrAwake &= ~m_nAwakeBit; }

    CZorvQJ717Voice** m_ptrVoices;
    CZorvQJ717Voice* m_ptrVoiceBlock;
    // The run scratch of the synth's timbres (see CZorvQJ717Synth).
    CZorvQJ717SharedMods* m_ptrSharedMods;
    CZorvAudioPluginPatchManager* m_ptrPatchManager;
    CZorvAudioPluginParameter** m_ptrPatchData;
    CZorvAudioPluginSampleManager* m_ptrSampleManager;
    float* m_ptrOscWaveTables[1];
    const float* m_ptrPitchModTable;
    const float* m_ptrAmpModTable;
    const float* m_ptrInterpolationTable;
    float* m_ptrFilterTables[kQJ717NumFilterTables];
    const CZorvFilterFrame* m_ptrFilterFrames[kQJ717NumFilterTables];
    float* m_ptrLFOWaveTables[kQJ717NumLFOWaves];
    const noteInfo* m_ptrNoteTable;
    double m_fModSources[kNumModSources];
    // The active list's length as the last block left it (what the engine
    // and getNumActiveVoices go by), and as it stands.
    int m_nActiveVoices;
    int m_nListedVoices;
    CZorvNode* m_ptrNodes;
    CZorvNodeList m_KeyLists[kQJ717NumKeys];
    CZorvNodeList m_ActiveList;
    CZorvNodeList m_FreeList;
    CZorvOscillator m_LFO;
    int m_nLFOWave;
    int m_bLFOSync;
    int m_nLFORateModSource;
    double m_fLFORateModDepth;
    int m_nLFODepthModSource;
    double m_fLFODepthModDepth;
    // True when the LFO takes a modulation source that the voices write:
    // the stretches are then one sample long.
    bool m_bLFOReadsVoices;
    // A wave whose rate and depth nothing modulates (also worked out by
    // noteLFOReadsVoices): its run is its table read at each step.
    bool m_bPlainLFO;
    double m_fTempo;
    int m_bTempoValid;
    int m_nVoiceCount;
    // All sound off, per voice: samples into its fade (the whole length once
    // it has faded out and been freed), and +1 while fading out, -1 while
    // fading back in under a new note, 0 otherwise.
    static constexpr double kSoundOffMilliseconds = 2.5;
    int m_nSoundOffLength = 1;
    int m_nSoundOffPosition[kQJ717NumVoices] = {};
    int m_nSoundOffDirection[kQJ717NumVoices] = {};
    // The all-sound-off gain of voice v for this sample, then one step on;
    // bFreed turns true once the fade has freed the voice.
    double soundOffGain(int v, bool& bFreed);
    int m_nOutputRouting;
    int m_nPitchBend;
    int m_bPitchStatus;
    int m_bSustainPedal;
    double m_fMasterVolume;
    double m_fVolume;
    double m_fPan;
    int m_nRampLength;
    int m_nRampCounter;
    double m_fLeftIncrement;
    double m_fRightIncrement;
    double m_fAmpIncrement;
    double m_fLeftGain;
    double m_fRightGain;
    double m_fAmpGain;
    const CZorvQJ717Synth* m_ptrMaster;
    // The engine's mask of awake timbres (this timbre's own word until init)
    // and this timbre's bit in it.
    uint32_t* m_ptrAwake;
    uint32_t m_nAwakeBit;
    uint32_t m_nOwnAwake;
    // The LFO step whose inverse lfoSegments holds (it changes with the rate).
    uint32_t m_nLFOInverseStep;
    double m_fLFOInverse;
    // The engine's sample clock up to which the LFO has moved.
    uint64_t m_nLFOClock;
    int m_bReady;
    int m_nID;
    // The engine's overflow area (null until init), how many of its entries
    // this part still holds, and the index its next one is found from. A
    // part holds some only while its ring is full, so a ring that is not
    // full has everything the part waits for.
    CZorvQJ717CommandOverflow* m_ptrOverflow;
    int m_nOverflowLeft;
    int m_nOverflowNext;
};

} // namespace qj717

#include "QJ717/qj717voicerender.h"
