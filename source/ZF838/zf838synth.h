// The drum machine's engine: 16 pads, each with one mono 16-bit sample,
// played by MIDI notes 36 to 51 through a pool of 64 voices, with poly, mono
// and choke-group allocation, per-pad bit crusher and overdrive, routing to
// the stereo pair or one of four mono outputs, parameter cooking, pad sample
// loading and the kit block.
//
// Threads. Rendering and commands run on the audio thread. Everything that
// changes engine, list or sample state from another thread (cooking, program
// selection, pad loads and clears, kit saves and loads, resets) holds the
// engine mutex for its whole run; the audio thread only try-locks it once per
// block and renders silence when it is busy. Pad previews from the editor go
// through the framework's command hand-off, so they never touch the lists
// from the user-interface thread.
#pragma once

#include "PluginFramework/zorvaudioplugin.h"
#include "PluginFramework/zorvenginelock.h"
#include "PluginFramework/NodeList/zorvnode.h"
#include "PluginFramework/NodeList/zorvnodelist.h"
#include "PluginFramework/Lookupserver/zorvlookupserver2.h"
#include "PluginFramework/Lookupserver/zorvsharedtable.h"
#include "ZF838/zf838parameters.h"
#include "ZF838/zf838voice.h"
#include "PluginFramework/zorvaudiopluginhostgui.h"
#include "PluginFramework/zorverrors.h"
#include "PluginFramework/zorvmessages.h"
#include "ZF838/zf838padeffects.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

struct SAMPLEINFO;
class CZorvWave;
class CZorvAudioPluginParameter;
class CZorvAudioPluginPatchMemory;
struct MacNavItem;

namespace zf838 {

using CZorvAudioPluginHost = guistate::CZorvAudioPluginHost;
class CZorvZF838editor;

enum
{
    kErrEngine = kZorvErrEngine, // tables, waves or a kit refused
    kKitEmptySize = 6192, // a kit block whose pads are all empty
    kKitTagSize = 8,
    kKitValuesOffset = 8,
    kKitCountsOffset = 1688,
    kKitPadsOffset = 1752,
    kKitNameSize = 256,
    kKitPadHeaderSize = 21,
    kKitRecordFixed = kKitNameSize + kKitPadHeaderSize, // 277
    kNumChokeGroups = 5,
    kNumNoteLists = 160,
    kPadListBase = 160,
    kFreeList = 176,
    kNumLists = 177
};

extern const char kKitTag[9]; // "ZF838_01"

// The deliverable's one lookup server, shared by every engine of the process.
extern CZorvLookupServer g_lookupserver;

// The stereo pair and four mono outputs.
constexpr int kZF838Outputs = 6;

class CZorvZF838synth : public CZorvAudioPlugin
{
public:
    explicit CZorvZF838synth(CZorvAudioPluginHost* ptrHost);
    ~CZorvZF838synth() override;

    // Start-up.
    int init(int nSampleRate) override;
    // kErrEngine for a rate the filter grids cannot serve or one above
    // kMaxSampleRate, where cooked times and sample steps would pass what
    // an int holds (no audio device runs faster).
    int reset(int nSampleRate);
    static constexpr int kMaxSampleRate = 768000;

    // Rendering (audio thread).
    void generate_synth(int nFrameIndex, double* ptrFrame);
    // A whole block into the six outputs (a null output is skipped), voice
    // by voice in runs between command times, then the commands stamped at
    // or past its end: the same samples, bit for bit, as calling
    // generate_synth for frames 0 to nFrames - 1 into zeroed frames,
    // converting each to float (written, or added when bAccumulate), and
    // flushing the queue.
    void generate_block(int nFrames, float* const* ptrOutputs, bool bAccumulate);
    int processGlobalCommand(const CZorvAudioPluginCommand& command) override;

    // Voice bookkeeping (audio thread).
    int dynamicAllocate(int nNote, int nPad);
    int monoAllocate(int nNote, int nPad);
    int dynamicDeallocate(int nNote);
    void voiceIsFree(int nVoice, int nPad);
    void allNotesOff();
    void panic();
    // All sound off: every voice sounding fades out over
    // kSoundOffMilliseconds from this sample and is then freed; its key no
    // longer reaches it, and a note given the voice meanwhile fades back in.
    void startSoundOff();

    // Cooking and patches (caller holds the mutex when other threads render).
    void cookParameters(bool bForced);
    // cookParameters(false) when parameter nIndex alone is dirty: a pad's
    // own setting (not Mute or Solo), with Global off, cooks alone.
    void cookWritten(int nIndex);
    // What the Solo rules changed sounds from the pass that changed it; this
    // marks it dirty again (audio thread, after the block rendered) so that
    // the host bridge publishes it and shows it, as a controller's change.
    void markRuleChanges();
    // True when a write of nIndex changes other parameters when cooked:
    // Global, Mute and Solo, and a setting of the selected pad that Global
    // copies to every pad. With the engine's Global and selected pad, or
    // with given ones (the published values, read without the lock).
    bool writeChangesOthers(int nIndex) const { return writeChangesOthers(nIndex, m_bGlobal, m_nSelectedPad); }
    static bool writeChangesOthers(int nIndex, bool bGlobal, int nSelectedPad);
    // cookParameters(false) for a write of nIndex that may change others,
    // answering the parameters the write rule changed in the pass (Global's
    // copies, the Solo rules), each once, in an array valid until the next
    // call; -1, with nothing cooked, before the parameters exist.
    int cookListingRuleChanges(int nIndex, const int32_t** ptrChanged);
    // The display cooking gives parameter nIndex for value v (0 to 1) at
    // nRate, into nSize bytes; any thread.
    static void formatDisplay(int nIndex, double v, int nRate, char* strText, size_t nSize);
    // Any thread: the rate the displays are formatted at (set with the
    // engine's rate).
    int displayRate() const { return m_nDisplayRate.load(std::memory_order_relaxed); }
    void updateGlobal(bool bForced);
    void setPatch(int nPatch);
    // Editor pad preview: queued through the command hand-off, velocity 64.
    void noteOn(int nNote);
    void noteOff(int nNote);

    std::atomic<int> m_nDisplayRate{44100};
    int ms2samples(double fMs) const { return (int)(fMs * m_nSampleRate * 0.001); }
    int samples2ms(int nSamples) const { return (int)(nSamples / (m_nSampleRate * 0.001)); }
    int scaleAttack(double v) const { return (int)(v * v * 4999.0 * m_nSampleRate * 0.001 + m_nSampleRate * 0.001); }
    int scaleDecay(double v) const { return scaleAttack(v); }
    static int scaleCutoff(double v) { return (int)(v * (double)kZF838MaxCutoff); }
    static int scaleResonance(double v) { return (int)(v * (double)kZF838MaxResonance); }
    static int scaleEnvMod(double v) { return (int)(v * 992.0); }
    static int scaleVoices(double v) { return (int)(v * 63.0 + 1.0); }
    static int scaleTwoChoice(double v) { return (int)v; }
    static int scaleThreeChoice(double v) { return (int)(v * 2.0); }
    static int scaleFourChoice(double v) { return (int)(v * 3.0); }
    static int scaleFiveChoice(double v) { return (int)(v * 4.0); }
    static int scaleSixChoice(double v) { return (int)(v * 5.0); }
    static int scaleDetune(double v) { return (int)((v - 0.5) * 200.0); }
    static int scaleTranspose(double v) { return (int)((v - 0.5) * 48.0) * 100; }
    static double scaleDepth(double v) { return (v - 0.5) * 2.0; }
    static double scaleOverdrive(double v);
    static int scaleBitCrush(double v) { return (int)(v * 32.0); }
    static int scalePad(double v) { return (int)(v * 15.0); }

    // Pad samples (user-interface thread).
    void loadWaveData(int nPad, char* strName);
    void clearWaveData(int nPad);

    // Kit block (non-audio threads).
    unsigned char* saveKitData(uint32_t& nSize);
    // The same block in two steps, for a save that blocks render beside
    // (the plug-in's getChunk, without the engine lock): captureKit copies
    // the values, which blocks change, as the kit stores them
    // (kKitValueBytes; engine lock held, at the end of a block that changed
    // them: no lock, allocation or wait); applyWrite applies a host's write
    // to such a copy (any thread); writeKit adds the names and samples,
    // which only operations change, into kitLength bytes (0: too long;
    // false: failed); finishKit answers the block as saveKitData does.
    static constexpr int kKitValueBytes = kKitCountsOffset - kKitValuesOffset;
    void captureKit(unsigned char* ptrValues) const;
    static void applyWrite(unsigned char* ptrValues, int nIndex, float fValue);
    unsigned char* finishKit(uint32_t& nSize);
    uint64_t kitLength() const;
    bool writeKit(const unsigned char* ptrValues, unsigned char* ptrBuffer);
    int loadKitData(const unsigned char* ptrData, uint64_t nLength);
    void exportKit();
    void importKit();
    void freeKitData();
    static bool navFilterProc838(const MacNavItem& item);

    static int readLittleEndianWord(uint16_t& nValue, const unsigned char* ptrBytes);
    static int readLittleEndianDoubleWord(uint32_t& nValue, const unsigned char* ptrBytes);
    static int readLittleEndianDouble(double& fValue, const unsigned char* ptrBytes);
    static int writeLittleEndianWord(uint16_t nValue, unsigned char* ptrBytes);
    static int writeLittleEndianDoubleWord(uint32_t nValue, unsigned char* ptrBytes);
    static int writeLittleEndianDouble(double fValue, unsigned char* ptrBytes);

    // State and getters.
    int queryState() const { return m_bReady.load(); }
    void setReady(int bReady) { m_bReady.store(bReady); }
    void setGlobalParameter(int, double, int) {}
    CZorvEngineLock& getMutex() { return m_Mutex; }

    CZorvAudioPluginPatchMemory* getPatchMemory() const { return m_ptrPatchMemory; }
    CZorvAudioPluginPatchMemory* getPtrPatchMemory() const { return m_ptrPatchMemory; }
    CZorvAudioPluginParameter** getParameters() const { return m_ptrParameters; }
    const short* getWave(int nPad) const;
    float* getPtrFilterTable(int nType) const;
    const CZorvFilterFrame* getPtrFilterFrames(int nType) const;
    const float* getPtrAmpModTable() const { return m_ptrAmpModTable; }
    const float* getPtrPitchModTable() const { return m_ptrPitchModTable; }
    const float* getPtrInterpolationTable() const { return m_ptrInterpolationTable; }
    SAMPLEINFO* const* getPtrSampleInfo() const { return m_ptrPadInfo; }
    CZorvWave* getPadWave(int nPad) const;
    void setPtrEditor(CZorvZF838editor* ptrEditor) { m_ptrEditor = ptrEditor; }
    CZorvZF838editor* getPtrEditor() const { return m_ptrEditor; }
    CZorvAudioPluginHost* getPtrHost() const { return m_ptrHost; }
    unsigned char* getKitBuffer() const { return m_ptrKitBuffer; }
    uint32_t getKitSize() const { return m_nKitSize; }

    int getVoiceCount() const { return m_nVoices; }
    int getCurrentPatch() const { return m_nCurrentPatch; }
    int getSelectedPad() const { return m_nSelectedPad; }
    int getGlobalMode() const { return m_bGlobal; }
    double getMasterGain() const { return m_fMasterGain; }
    int getPadOutput(int nPad) const { return m_nPadOutput[nPad]; }
    int getPadPoly(int nPad) const { return m_bPadPoly[nPad]; }
    int getPadChokeGroup(int nPad) const { return m_nPadChokeGroup[nPad]; }
    int getPadMute(int nPad) const { return m_bPadMute[nPad]; }
    int getPadSolo(int nPad) const { return m_bPadSolo[nPad]; }
    int getPadCrunchOn(int nPad) const { return m_bPadCrunchOn[nPad]; }
    int getPadDriveOn(int nPad) const { return m_bPadDriveOn[nPad]; }
    const CZorvBitCrusher& getBitCrusher(int nPad) const { return m_BitCrushers[nPad]; }
    const CZorvOverdrive& getOverdrive(int nPad) const { return m_Overdrives[nPad]; }
    int getChokeSlot(int nGroup) const { return m_nChokeSlots[nGroup]; }
    CZorvZF838voice& getVoice(int nVoice) { return m_Voices[nVoice]; }
    int getVoiceNote(int nVoice) const { return m_nVoiceNote[nVoice]; }
    int getVoicePad(int nVoice) const { return m_nVoicePad[nVoice]; }
    CZorvNodeList& getList(int nList) { return m_Lists[nList]; }
    bool tablesHeld() const { return m_bTablesHeld; }

    // Checks that every voice 0..count-1 sits in exactly one of the free list
    // and the pad lists, and that the note lists hold only voices that record
    // that note. Defined beside the tests only: no bundle carries it.
    bool checkListInvariants() const;

private:
    // generate_block's body, built once per processor kind (zorvclones.h);
    // clang gives a cloned function no symbol other files can call.
    void generate_block_clones(int nFrames, float* const* ptrOutputs, bool bAccumulate);
    // Copies the held grids and their frames for the voices to read.
    void takeFilterTables();
    // The first sample after nIndex at which the command queue may run.
    int nextCommandIndex(int nIndex, int nFrames) const;
    void takeVoice(int nVoice, int nNote, int nPad);
    void releaseVoice(int nVoice);
    void clearChokeSlotsNaming(int nVoice);
    // The all-sound-off gain of voice v for this sample, then one step on;
    // bFreed turns true once the fade has freed the voice (fading only).
    double soundOffGain(int v, bool& bFreed);
    int oldestOfHighestPad() const;
    void startNote(int nNote, int nVelocity);
    void stopNote(int nNote);
    bool cookOne(int nIndex, bool bForced);
    // Solo works through the Mute parameters, whoever writes it (the
    // editor, the host, a MIDI controller), by the write rule
    // (zf838rules.h). Runs before a pass cooks the written values.
    void applySoloRules();
    void cookPadWrite(int nIndex);
    // The parameters as the write rule reads and changes them.
    class RuleValues;
    void emptyPad(int nPad);
    bool padPlayable(int nPad) const;

    std::atomic<int> m_bReady;
    const float* m_ptrInterpolationTable;
    float* m_ptrFilterTables[2];
    const CZorvFilterFrame* m_ptrFilterFrames[2] = {nullptr, nullptr};
    const float* m_ptrPitchModTable;
    const float* m_ptrAmpModTable;
    const void* m_ptrNoteInfoTable;
    int m_nVoices;
    CZorvWave* m_ptrPadWaves;
    const short* m_ptrPadData[kNumPads];
    SAMPLEINFO* m_ptrPadInfo[kNumPads];
    int m_nPadOutput[kNumPads];
    int m_bPadPoly[kNumPads];
    int m_nPadChokeGroup[kNumPads];
    int m_bPadSolo[kNumPads];
    int m_bPadMute[kNumPads];
    // The pads whose Mute (0) and Solo (1) the rules changed since the last
    // markRuleChanges.
    uint32_t m_nRuleChanges[2] = {0, 0};
    // cookListingRuleChanges: what the rule changed, while it lists them.
    bool m_bListingRule = false;
    int m_nRuleListed = 0;
    int32_t m_nRuleList[kNumParameters];
    bool m_bRuleListed[kNumParameters] = {};
    int m_nChokeSlots[kNumChokeGroups];
    CZorvOverdrive m_Overdrives[kNumPads];
    CZorvBitCrusher m_BitCrushers[kNumPads];
    int m_bPadDriveOn[kNumPads];
    int m_bPadCrunchOn[kNumPads];
    double m_fMasterGain;
    CZorvZF838voice m_Voices[kNumVoices];
    CZorvNode m_Nodes[kNumVoices];
    CZorvNodeList m_Lists[kNumLists];
    int m_nVoiceNote[kNumVoices];
    int m_nVoicePad[kNumVoices];
    // All sound off, per voice: samples into its fade, and +1 while fading
    // out, -1 while fading back in under a new note, 0 otherwise.
    static constexpr double kSoundOffMilliseconds = 2.5;
    int m_nSoundOffLength = 1;
    int m_nSoundOffPosition[kNumVoices] = {};
    int m_nSoundOffDirection[kNumVoices] = {};
    int m_nCurrentPatch;
    CZorvAudioPluginPatchMemory* m_ptrPatchMemory;
    // The kit memory every new instance copies, built once per process
    // while any instance holds it.
    static std::shared_ptr<const CZorvAudioPluginPatchMemory> defaultPatchMemory();
    // The process's default kit memory, which m_ptrPatchMemory started as a
    // copy of; held so that the next instance copies it too.
    std::shared_ptr<const CZorvAudioPluginPatchMemory> m_ptrDefaultMemory;
    CZorvAudioPluginParameter** m_ptrParameters;
    int m_nSelectedPad;
    int m_bGlobal;
    unsigned char* m_ptrKitBuffer;
    uint32_t m_nKitSize;
    // The values saveKitData copies under the engine lock for finishKit.
    unsigned char m_CapturedValues[kKitCountsOffset - kKitValuesOffset];
    CZorvZF838editor* m_ptrEditor;
    CZorvAudioPluginHost* m_ptrHost;
    double m_fPadMix[2];
    bool m_bTablesHeld;
    bool m_bLoadingKit;
    CZorvFilterTableHold m_FilterHold;
    CZorvEngineLock m_Mutex;
};

} // namespace zf838
