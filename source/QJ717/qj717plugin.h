// The QJ717 plug-in object: the VST 2 instrument through which a host reaches
// the sampler. It turns host calls into engine calls, answers identity and pin
// questions, keeps the editor informed, and is the engine's host bridge.
//
// The shell (PluginFramework/Shell/zorvpluginshell.h) does what every
// instrument does alike: audio and MIDI on the audio thread, parameter
// writes recorded and applied there, published texts, engine operations.
// This class keeps the sampler's own: identity and pins, its MIDI map,
// programs as multis, bank and patch chunks, rates, and the host bridge
// through which the engine reports to the editor.
#pragma once

#include "PluginFramework/SampleManager/zorvsamplemanager.h"
#include "PluginFramework/Shell/zorvshellbridge.h"
#include "PluginFramework/zorvaudiopluginhost.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <vector>

class CZorvAudioPluginKeyZone;

namespace qj717 {

class CZorvQJ717Synth;
class CZorvQJ717editor;

const int kQJ717NumParams = 705;
const int kQJ717NumPins = 6;
// The sampler's four-character identity, as a big-endian code.
const VstInt32 kQJ717UniqueID = ('Z' << 24) | ('v' << 16) | ('1' << 8) | '0';

class CZorvQJ717 : public CZorvShellBridge<CZorvAudioPluginHost>
{
public:
    CZorvQJ717(audioMasterCallback audioMaster, VstInt32 nPrograms, VstInt32 nParams);
    ~CZorvQJ717() override;

    // Engine start-up: shared tables, timbres, rate and tempo. 0 or the
    // engine's code (an alert has then been shown and the instance is silent).
    int initprocess();

    // VST (parameters, MIDI and audio are the shell's).
    // The multi that plays, as last published (any thread).
    VstInt32 getProgram() override { return m_nPublishedMulti.load(std::memory_order_acquire); }
    void setProgram(VstInt32 program) override;
    void setProgramName(char* name) override;
    VstInt32 getChunk(void** data, bool isPreset = false) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset = false) override;
    void setSampleRate(float newSampleRate) override;
    void setBlockSize(VstInt32 newBlockSize) override;
    void suspend() override {}
    void resume() override;
    VstInt32 getNumAutomatableParameters() override { return kQJ717NumParams; }
    VstInt32 getParameterQuantization() override { return 1; }
    bool copyProgram(VstInt32 destination) override;
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
    VstInt32 canDo(char* text) override;

    // Host bridge.
    void programChanged(int nMulti) override;
    void patchChanged(int nIndex) override;
    int getCurrentEditTimbre() override;

    // Editor seam: file actions of the sampler (argument: the slot for
    // kClearSample, unused otherwise).
    enum eFileAction
    {
        kImportBank = 0,
        kImportPatch = 1,
        kExportBank = 2,
        kExportPatch = 3,
        kLoadSample = 4,
        kClearSample = 5
    };
    void playNote(int nNote, int nVelocity) override;
    int runFileAction(int nAction, int nArgument) override;

    // Editor seam: engine actions of the sampler, with their arguments
    // (a0.. are CZorvEngineAction::nArguments). A zone is named by its key map
    // and its token (zoneToken); an action on a zone that is no longer in the
    // key map is refused. 0 done, negative refused, unless said otherwise.
    // Sample and zone edits (kSampleSetting to kCreateZone) run under the
    // engine lock alone; the others as an engine operation.
    enum eEngineAction
    {
        kApplyWrites = 0,     // nothing more: the recorded writes applied and published
        kSampleSetting = 1,   // a0 slot, a1 eSampleSetting, a2 value (fValue: volume, pan)
        kCreateKeyMap = 2,    // a0 key map, made when it has none
        kZoneEdge = 3,        // a0 key map, a1 zone, a2 eZoneEdge, a3 note or velocity
        kMoveZone = 4,        // a0 key map, a1 zone, a2 low note, a3 high velocity; whole or refused
        kZoneSample = 5,      // a0 key map, a1 zone, a2 slot
        kDeleteZone = 6,      // a0 key map, a1 zone
        kCreateZone = 7,      // a0 key map, a1 slot, a2 low note, a3 high note, a4 low vel, a5 high vel;
                              // the new zone's place in the key map's list
        kStorePatch = 8,      // a0 timbre, a1 synth patch: the edits become the stored patch
                              // (a2 1: also marked saved) and every timbre playing it hears them
        kRecallPatch = 9,     // a0 timbre, a1 synth patch: the edits undone
        kLeaveEditTimbre = 10, // a0 timbre: its edited patch kept (kStorePatch, unprotected) or recalled
        kStoreMulti = 11,     // a0 multi
        kUndoMulti = 12,      // a0 multi
        kToggleMemoryProtection = 13,
        kRenamePatch = 14     // a0 timbre, strText the new name of its synth patch
    };
    enum eSampleSetting
    {
        kSettingStart = 0,
        kSettingEnd,
        kSettingLoopStart,
        kSettingLoopEnd,
        kSettingMode,
        kSettingRoot,
        kSettingFine,
        kSettingTrack,
        kSettingVolume,
        kSettingPan
    };
    enum eZoneEdge
    {
        kEdgeLowNote = 0,
        kEdgeHighNote,
        kEdgeLowVel,
        kEdgeHighVel
    };
    int runEngineAction(const CZorvEngineAction& action) override;
    // An action with its first arguments (at most six) and its value.
    static CZorvEngineAction makeAction(int nAction, std::initializer_list<int64_t> arguments = {},
                                        double fValue = 0.0);

    // ---- What the editor reads: copies ----
    // (user-interface thread; also from the engine's own reports, which
    // hold the lock already). Patches, multis and parameters come from what
    // the engine published (atomics and published texts: no lock, no wait
    // for a block); samples and key maps are copied under the save
    // exclusion. None takes the engine lock while a block may come.
    bool engineStarted() const;
    // The multi and the given timbre's synth patch.
    struct PatchView
    {
        int nMulti = 0;
        int nSynthPatch = 0;
        bool bMultiEdited = false;
        bool bPatchEdited = false;
        bool bMemoryProtected = false;
        char strMultiName[257] = {};
        char strPatchName[257] = {};
    };
    void readPatchView(int nTimbre, PatchView& view) const;
    int readSynthPatch(int nTimbre) const;
    // nCount parameters from nFirst: normalised values as the engine holds
    // them once the writes recorded so far are applied.
    void readParameters(int nFirst, int nCount, float* fValues) const;
    // What the engine takes for a key-map or voice-count value (its own scaling).
    int keyMapForValue(float fValue);
    int voicesForValue(float fValue);
    // One sample slot: its name, and its settings when it holds a sample
    // (ptrData is always null: the frames stay the engine's).
    struct SampleView
    {
        bool bLoaded = false;
        PLAYBACKINFO info = {};
        char strName[kSampleNameSize] = {};
    };
    bool readSample(int nSlot, SampleView& view); // false: no such slot
    // The highest loaded slot below nSlots, 0 when none is loaded.
    int readLastLoadedSample(int nSlots);
    // The peaks above and below zero of the frames each column covers: column
    // j covers int(fStep) frames from int(nStart + j * fStep); a column
    // outside the played range is not shown. Without the engine lock (the
    // save exclusion guards the samples).
    struct WaveColumn
    {
        bool bShown;
        double fHigh, fLow;
    };
    void readWave(int nSlot, int64_t nStart, double fStep, WaveColumn* ptrColumns, int nColumns);
    // A key map's zones in the engine's order; false when it has none.
    struct ZoneView
    {
        uint64_t nToken;
        int nSample, nLowNote, nHighNote, nLowVel, nHighVel;
    };
    bool readKeyMap(int nKeyMap, std::vector<ZoneView>& zones);
    int getNumKeyMaps() const;
    // A zone's identity for the editor: never turned back into a pointer
    // outside the engine lock.
    static uint64_t zoneToken(const CZorvAudioPluginKeyZone* ptrZone);

    // For tests and tools.
    CZorvQJ717Synth* getPtrSynth() const { return m_ptrSynth; }
    CZorvQJ717editor* getPtrEditor() const { return m_ptrEditor; }
    void undoMultiChanges(int nMulti);
    void undoSynthChanges(int nTimbre, int nPatch);

protected:
    // Shell.
    CZorvEngineLock& engineMutex() override;
    bool engineReady() override;
    void translateMidi(int nStatus, int nChannel, int nData1, int nData2, int nDelta) override;
    void routeCommand(const PendingEvent& event) override;
    void renderEngine(float** outputs, int nFrames, bool bAccumulate) override;
    bool engineAsleep() override;
    // Nothing sounds until a note comes: no drone, no free-running voice.
    bool engineSilentUntilPlayed() const override { return true; }
    // What a save stores that blocks change (the edit buffer, the stored
    // bank beside it, what each part plays and the edit marks), and a
    // host's write applied to it by the write rule the engine follows.
    size_t savedStateSize() const override;
    void captureSavedState(unsigned char* ptrState) override;
    // A block's changes: the values it changed alone; false when patches
    // moved between the bank and the parts.
    bool captureSavedChanges(CZorvSavedStateWriter& writer, const int32_t* nParams, int nCount) override;
    void applyWriteToSavedState(unsigned char* ptrState, int nIndex, float fValue) override;
    void writeEngineParameter(int nIndex, float fValue, bool bAutomated) override;
    float readEngineParameter(int nIndex) override;
    bool engineParameterDirty(int nIndex) override;
    // A write cooks its own entry alone; a patch selector that switches
    // patch and LFO Sync report the entries they changed.
    void cookWrite(int nIndex) override;
    void cookEngine() override;
    void readParameterTexts(int nIndex, char* strName, char* strLabel, char* strDisplay) override;
    void readParameterDisplay(int nIndex, char* strDisplay) override;
    // From the value, the published patch names, the other bound of a
    // range, the LFO's sync, the tempo and the rate.
    bool formatDisplay(int nIndex, float fValue, char* strDisplay) const override;
    float parameterDefault(int nIndex) override;
    // Every instance's parameters are copies of one process-wide set.
    const void* fixedTextsKey() override;
    void readProgramName(int nIndex, char* strName) override;
    int getProgramNameCount() override;
    // The patches blocks switched, to the editor.
    void deliverMarkedNotifications() override;

protected:
    const char* productName() const override { return "QJ717"; }

private:
    int engineAction(const CZorvEngineAction& action);
    // Lock held: the zone of key map nKeyMap named by nToken, or null.
    CZorvAudioPluginKeyZone* findZone(int64_t nKeyMap, int64_t nToken);
    void storePatch(int nTimbre, int nPatch, bool bMarkSaved);
    void recallPatch(int nTimbre, int nPatch);
    // Lock held: the engine's reset, remembering when it succeeded.
    int resetEngine(int nRate, int nBlockSize);
    // True for a parameter whose write changes other parameters when cooked.
    static bool writeChangesOthers(int nIndex);
    // Lock held: the patch each timbre plays and the synth patches' names,
    // for selector displays formatted without the lock, and the names the
    // editor shows (the multi's, each timbre's patch's, whole).
    void publishPatchNames();
    // Lock held: the multi that plays, which stored patches and multi are
    // edited, and memory protection, for the editor (a few atomics: blocks
    // publish them after every write).
    void publishEditState();
    // Lock held: true when the engine stands as its last reset at the
    // current rate left it and nothing has touched it since, so another
    // reset would change nothing.
    bool resetStateCurrent();

    CZorvQJ717editor* m_ptrEditor;
    CZorvQJ717Synth* m_ptrSynth;
    // The shell's activity count just after the last reset that succeeded
    // (lock held); m_bResetValid false when there is none.
    uint32_t m_nActivityAtReset;
    bool m_bResetValid;
    // What publishPatchNames published: per timbre the synth patch it
    // plays and its name as shown, and every stored synth patch's name.
    static constexpr int kPatchNames = 16; // timbres, and synth patches
    std::atomic<int> m_nPlayedPatch[kPatchNames] = {};
    CZorvPublishedText m_PlayedNames[kPatchNames];
    CZorvPublishedText m_StoredNames[kPatchNames];
    // Per patch selector, the patch a block switched it to, plus 1 (0: none
    // since the last idle call); m_bPatchesMarked when any is set.
    std::atomic<int> m_nPatchMarks[kQJ717NumParams] = {};
    std::atomic<bool> m_bPatchesMarked{false};
    // What publishEditState and publishPatchNames published for the editor.
    using LongName = CZorvPublishedTextOf<264>;
    std::atomic<int> m_nPublishedMulti{0};
    std::atomic<uint32_t> m_nEditedPatches{0}; // bit n: synth patch n edited
    std::atomic<bool> m_bMultiEdited{false};
    std::atomic<bool> m_bMemoryProtected{false};
    LongName m_MultiName;
    LongName m_EditNames[kPatchNames];
};

// The entry file's globals: the object most recently created, and the flag
// set when an instance could not get its editor object.
extern std::atomic<AudioEffect*> effect;
extern std::atomic<int> oome;

AEffect* createEffectInstance(audioMasterCallback audioMaster);

} // namespace qj717
