// The QJ717 engine: 16 timbres of 32 voices, the patch manager (16 multis,
// 16 synth patches, the 705-parameter edit buffer), the sample manager (16384
// slots, 16 key maps), MIDI routing by channel, key range and velocity range,
// and rendering onto the stereo pair and four mono outputs.
//
// Threads. One recursive engine mutex guards all engine, sample and key-map
// state. Operations of the user-interface thread that change that state
// (reset, setProgram, undo, panic, and the plug-in's parameter writes, loads
// and saves) hold it for their whole run. The audio thread never waits: it
// try-locks once per block (the plug-in's blocks and processEvents)
// and renders silence when the lock is taken; a host's save does not hold it
// (captureSaved). The on-screen
// keyboard's notes travel through a lock-free hand-off that the audio
// thread drains at the start of each rendered block.
#pragma once

#include "PluginFramework/Lookupserver/zorvlookupserver2.h"
#include "PluginFramework/Queue/zorvcommandhandoff.h"
#include "PluginFramework/zorvaudiopluginhost.h"
#include "PluginFramework/zorvenginelock.h"
#include "PluginFramework/zorvmessages.h"
#include "QJ717/qj717timbre.h"
#include "PluginFramework/Shell/zorvsavedstate.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class CZorvAudioPluginPatchManager;
class CZorvAudioPluginSampleManager;
class CZorvAudioPluginParameter;

namespace qj717 {

// The parameter space.
const int kNumSynths = 16;
static_assert(kNumSynths <= CZorvQJ717CommandOverflow::kMostParts, "an overflow entry marks every part");
const int kNumMultiPatches = 16;
const int kNumSynthPatches = 16;
const int kNumMultiParams = 145;
const int kNumSynthParams = 35;
const int kNumFXunits = 0;
const int kNumFXparams = 0;
const int kNumQJ717Parameters = kNumFXparams * kNumFXunits + kNumSynthParams * kNumSynths + kNumMultiParams; // 705
const int kNumSamples = 16384;
const int kNumKeyMaps = 16;
const int kNumQJ717Outputs = 6;

// Multi parameter k of timbre t sits at kTimbreParamBase + 8t + k.
const int kTimbreParamBase = 16;
const int kTimbreParamsPerTimbre = 8;
enum eQJ717TimbreParam
{
    kTimbreChannel = 0,
    kTimbreStartKey,
    kTimbreEndKey,
    kTimbreStartVel,
    kTimbreEndVel,
    kTimbreOutput,
    kTimbreVolume,
    kTimbrePan
};
const int kMasterVolumeParam = 144;
const int kFirstSynthParam = kNumMultiParams; // 145

// The lookup tables shared by every QJ717 instance in the process.
extern CZorvLookupServer g_lookupserver;

// Tests read the engine's private state through this; it is defined only
// beside the tests, so no bundle carries it.
struct CZorvQJ717SynthTestAccess;

class CZorvQJ717Synth
{
public:
    explicit CZorvQJ717Synth(CZorvAudioPluginHost* ptrHost);
    ~CZorvQJ717Synth();
    CZorvQJ717Synth(const CZorvQJ717Synth&) = delete;
    CZorvQJ717Synth& operator=(const CZorvQJ717Synth&) = delete;

    // Shared tables and timbres: 0 or 70.
    int init(int nSampleRate, int nBlockSize);
    // Silences everything and prepares tables and timbres for a rate; ready
    // on success. 0 or 70 (the engine then stays silent).
    int reset(int nSampleRate, int nBlockSize);

    // The idle block (every timbre asleep, no key from the keyboard) is only
    // counted and zeroed, here in the caller: at short blocks the call
    // itself was a good part of its cost.
    void generate_synth(bool bReplacing, int nFrames, float** ptrOutputs)
    {
        if ((m_nAwakeTimbres == 0 && m_KeyboardHandoff.isEmpty()) && nFrames > 0)
        {
            advanceClock(nFrames);
            if (bReplacing)
                zeroOutputs(nFrames, ptrOutputs);
            return;
        }
        generate_synth_called(bReplacing, nFrames, ptrOutputs);
    }
    // Lock held: ready, every timbre asleep and no key from the keyboard, so
    // a block renders silence and changes nothing but the sample clock; and
    // no part's LFO sync waits for the host's first tempo (a block that
    // skips the engine never asks the host for it).
    bool isAsleep() const;
    // A block that skips the sleeping engine (ptrSynth: the engine; the
    // audio thread, without the lock): the clock moves on, as a block the
    // engine ran would move it, and every output gets zeros.
    static void skipBlock(void* ptrSynth, int nFrames, float** ptrOutputs)
    {
        CZorvQJ717Synth* ptrThis = static_cast<CZorvQJ717Synth*>(ptrSynth);
        ptrThis->advanceClock(nFrames);
        ptrThis->zeroOutputs(nFrames, ptrOutputs);
    }

    // Audio thread (processEvents): routes one MIDI command; returns 1.
    int sendGlobalCommand(int nChannel, int nCommand, int nData1, double fValue, int nData2, int nDeltaFrames);

    // User-interface thread (the on-screen keyboard): the note plays on the
    // edit timbre's MIDI channel from the start of the next block, routed
    // like a MIDI note and reported once. Never waits; a full hand-off drops
    // the note.
    void noteOn(int nNote, int nVelocity);
    void noteOff(int nNote);

    void panic();
    void allNotesOff();
    // Every voice of every timbre stops at once (engine lock held).
    void silenceAll();
    // The host's tempo (-1: none), handed to the timbres only when it differs
    // from the one they last got: a host reports it every block, so the
    // unchanged tempo costs the caller one compare.
    void setTempo(double fTempo)
    {
        if (fTempo != m_fTempoPassed)
            passTempo(fTempo);
    }
    int queryState() const { return m_bReady.load(); }

    // Parameter map (uncalled by the instrument itself; n names timbre 0's
    // parameter, 16 to 144).
    void setVSTparameter(int n, int nTimbre, float fValue, int nMode);
    // Lock held: a write of the host or the editor (nMode: the patch
    // manager's write mode) into the edit buffer, as the write rule says
    // (qj717writerule.h); the cook does the rest.
    void writeParameter(int nIndex, float fValue, int nMode);
    float getVSTparameter(int n, int nTimbre);
    static int getTimbreFromVSTparameter(int nVSTparameterIndex);

    // Programs, multi cooking and undo.
    void setProgram(int nProgram, int nMode);
    int getProgram() const { return m_nCurrentProgram; }
    void cookParameters(bool bForce);
    // cookParameters(false) when parameter nIndex alone is dirty: a timbre's
    // own parameter cooks that timbre alone (the others' LFOs catch up, as
    // their cooks would have them).
    void cookWritten(int nIndex);
    // cookParameters(false) for what changes other entries when cooked: a
    // patch selector that switches its timbre's synth patch (the recall
    // rewrites that timbre's block, and any other timbre's that plays the
    // patch it leaves) and LFO Sync (LFO Freq then reads as a division or
    // in hertz). After the pass, the entries that were dirty and those whose
    // value or display it changed are dirty again, for whoever collects the
    // dirty entries next (their second cook changes nothing). False, with
    // nothing cooked, when no selector and no LFO Sync is dirty.
    bool cookMarkingChanges();
    // True when timbre nTimbre's selector names another synth patch than
    // the one it plays: cooking it will switch.
    bool selectorSwitchesPatch(int nTimbre) const;
    // The synth patch a selector value names.
    static int selectorPatch(float fValue);
    // Any thread: multi parameter nIndex's display (not a selector's) for
    // fValue, as cookParameters gives it with the other bound of its key or
    // velocity range at fPartner (partnerBound, -1 for none).
    static void formatMultiDisplay(int nIndex, float fValue, float fPartner, char* strText, size_t nSize);
    static int partnerBound(int nIndex);
    // Any thread: the rate and the host's tempo (negative: none) as the
    // timbres last got them, for displays formatted without the lock.
    int displayRate() const { return m_nDisplayRate.load(std::memory_order_relaxed); }
    double displayTempo() const { return m_fDisplayTempo.load(std::memory_order_relaxed); }
    // Lock held: true once after an editor's write, which may have marked
    // its patch or multi edited (a host's write marks nothing).
    bool takeEditorMarksStale()
    {
        const bool b = m_bEditorMarksStale;
        m_bEditorMarksStale = false;
        return b;
    }
    int getCurrentSynthPatch(int nTimbre) const;
    // Records which synth patch a timbre plays after the patch manager
    // recalled it into the timbre (engine lock held).
    void setCurrentSynthPatch(int nTimbre, int nSynthPatch);
    void undoMultiChanges(int nMulti);
    void undoSynthChanges(int nTimbre, int nSynthPatch);

    // Banks and patches (images as host chunks and as files). The images
    // stay owned by the engine until the next save, freeSerialisedData, the
    // plug-in's resume or setProgram, or an import or export.
    unsigned char* saveBank(uint32_t& nLength);
    unsigned char* savePatch(uint32_t& nLength);
    // The same image from a copy of what blocks change, for a save that
    // blocks render beside (the plug-in's getChunk, without the engine
    // lock). The copy (savedStateSize bytes) holds the edit buffer (values
    // and names), the patch each part plays, the edit marks and memory
    // protection, and the stored bank block apart from it, so that a host's
    // write is applied to it by the same rule the engine's cook follows.
    // captureSaved fills it whole, engine lock held; captureSavedChanges
    // writes into it only the values of the parameters given (at the end of
    // a block: no allocation, lock or wait), false when patches moved
    // between the bank and the parts since the last capture; applySavedWrite
    // applies a host's write to it (any thread); saveLength and writeSave
    // overlay the edit buffer on the bank, as a file save stores it, and add
    // the samples and key maps, which only operations change, into the
    // bytes the host is handed (0: nothing to write; false: failed), for a
    // preset the patch and key map of part nTimbre (editTimbre, read once
    // for both: the editor may choose another part meanwhile, whose key map
    // has another size); finishSave does both into the engine's image
    // buffer, as saveBank and savePatch answer.
    // storeEditBuffer (lock held) stores the edit buffer into the current
    // multi and its patches, as a file save does.
    size_t savedStateSize() const;
    void captureSaved(unsigned char* ptrState);
    bool captureSavedChanges(CZorvSavedStateWriter& writer, const int32_t* nParams, int nCount);
    void applySavedWrite(unsigned char* ptrState, int nIndex, float fValue, bool bAutomated) const;
    uint64_t saveLength(const unsigned char* ptrState, bool bBank, int nTimbre) const;
    bool writeSave(const unsigned char* ptrState, bool bBank, int nTimbre, unsigned char* ptrImage);
    // Any thread: the part the editor edits (-1: none).
    int editTimbre() const;
    unsigned char* finishSave(const unsigned char* ptrState, bool bBank, uint32_t& nLength);
    bool storeEditBuffer();
    void freeSerialisedData();
    // 0 accepted, 1 refused. A refused image changes no sample, key map,
    // multi or synth patch (only the edit buffer is stored into the current
    // multi first, as every load does).
    int loadBank(const unsigned char* ptrData, uint64_t nLength);
    int loadPatch(const unsigned char* ptrData, uint64_t nLength, bool bFromFile);
    int clearPatch();
    int clearBank();
    int checkPatchEmpty();
    // File dialogs (user-interface thread). Imports: 0 done or cancelled, 1
    // failed. Exports: 0 done or cancelled, 1 failed (alert shown), or the
    // file system's code when the chosen folder cannot be resolved.
    int importBank();
    int importPatch();
    int exportBank();
    int exportPatch();
    // The slot the sample was loaded into (the left half of a stereo file),
    // or -1 when the dialog was cancelled or the file could not be loaded.
    int loadSample();

    // Getters for the timbres and voices.
    CZorvAudioPluginPatchManager* getPatchManager() const { return m_ptrPatchManager; }
    CZorvAudioPluginSampleManager* getSampleManager() const { return m_ptrSampleManager; }
    // Scratch of one run of one timbre's voices: the timbres render one
    // after another on the audio thread and each run starts it afresh, so
    // they share one.
    CZorvQJ717SharedMods* getSharedMods() const { return &m_SharedMods; }
    // Bit t set while timbre t is awake (see CZorvQJ717Timbre::wake); the
    // timbres set and clear their own bits.
    uint32_t* getAwakeMask() const { return &m_nAwakeTimbres; }
    // Where the commands a block routes to a part beyond its ring wait (see
    // CZorvQJ717CommandOverflow): the timbres render one after another, so
    // they share one.
    CZorvQJ717CommandOverflow* getCommandOverflow() const { return &m_CommandOverflow; }
    // Samples rendered since init: the start of the block being rendered.
    // The frames blocks have covered. Only the audio thread moves it (also
    // without the lock, while the engine sleeps), so a plain load and store
    // will do; others read it under the lock.
    uint64_t getSampleClock() const { return m_nSampleClock.load(std::memory_order_relaxed); }
    void advanceClock(int nFrames)
    {
        m_nSampleClock.store(m_nSampleClock.load(std::memory_order_relaxed) + (uint64_t)nFrames,
                             std::memory_order_relaxed);
    }
    CZorvAudioPluginHost* getHost() const { return m_ptrHost; }
    float* getPtrOscWaveTable(int i) const;
    float* getPtrFilterTable(int i) const;
    const CZorvFilterFrame* getPtrFilterFrames(int i) const;
    float* getPtrLFOWaveTable(int i) const;
    const float* getPtrAmpModTable() const { return m_ptrAmpModTable; }
    const float* getPtrPitchModTable() const { return m_ptrPitchModTable; }
    const float* getPtrInterpolationTable() const { return m_ptrInterpolationTable; }
    const noteInfo* getPtrNoteTable() const { return m_ptrNoteTable; }
    CZorvQJ717Timbre* getTimbre(int t) const { return m_bInitialised ? m_ptrTimbres[t] : nullptr; }
    bool isInitialised() const { return m_bInitialised; }
    int getSampleRate() const { return m_nSampleRate; }
    int getBlockSize() const { return m_nBlockSize; }
    // Records the host's block size alone (lock held): nothing in the
    // engine depends on it.
    void setBlockSize(int nBlockSize) { m_nBlockSize = nBlockSize; }

    // The engine mutex (see the file comment).
    CZorvEngineLock& getEngineMutex() { return m_EngineMutex; }

private:
    friend struct CZorvQJ717SynthTestAccess;

    CZorvAudioPluginHost* m_ptrHost;
    CZorvQJ717Timbre** m_ptrTimbres;
    CZorvAudioPluginPatchManager* m_ptrPatchManager;
    CZorvAudioPluginSampleManager* m_ptrSampleManager;
    CZorvAudioPluginParameter** m_ptrCurrentVSTparameters;
    float** m_ptrOscWaveTables;
    float* m_ptrInterpolationTable;
    float** m_ptrLFOWaveTables;
    float** m_ptrFilterTables;
    CZorvFilterFrame** m_ptrFilterFrames;
    float* m_ptrPitchModTable;
    float* m_ptrAmpModTable;
    noteInfo* m_ptrNoteTable;
    int* m_ptrCurrentSynthPatch;
    int* m_ptrMIDIchannel;
    int* m_ptrLoKey;
    int* m_ptrHiKey;
    int* m_ptrLoVel;
    int* m_ptrHiVel;
    int* m_ptrMIDIreceived;
    int m_nCurrentProgram;
    int m_nSampleRate;
    int m_nBlockSize;
    // 1 while blocks may be rendered. Operations that clear it restore the
    // value they found, so a failed reset keeps the instance silent.
    std::atomic<int> m_bReady;
    unsigned char* m_ptrSerialisedData;
    mutable CZorvQJ717SharedMods m_SharedMods;
    mutable uint32_t m_nAwakeTimbres;
    mutable CZorvQJ717CommandOverflow m_CommandOverflow;
    std::atomic<uint64_t> m_nSampleClock;
    char m_strText1[1024];
    char m_strText2[1024];
    char m_strBankMagic[9];
    char m_strSynthPatchMagic[9];
    char m_strSampleBankMagic[9];
    char m_strKeyMapMagic[9];

    // The zeros of a block, built once per processor kind (zorvclones.h).
    void zeroOutputs(int nFrames, float** ptrOutputs);
    // generate_synth past its idle test, and setTempo with a new tempo.
    void generate_synth_called(bool bReplacing, int nFrames, float** ptrOutputs);
    void passTempo(double fTempo);
    // generate_synth with a timbre awake or a key to drain (qj717synth.cpp
    // only).
    inline void generate_timbres(bool bReplacing, int nFrames, float** ptrOutputs);
    void refillTimbreArrays();
    void routeNoteOn(int nChannel, int nNote, double fValue, int nVelocity, int nTime);
    void routeNoteOff(int nChannel, int nNote, double fValue, int nVelocity, int nTime);
    void drainKeyboard();
    void switchSynthPatch(int t, int nNewPatch);
    void startGainRamp(CZorvQJ717Timbre* ptrTimbre);
    int editKeyMap(int nTimbre) const;
    int importFile(const char* strTitle, const char* strMessage);
    int exportFile(bool bBank);
    bool validateBankBlock(const unsigned char* ptrData, uint32_t nLength) const;
    bool validateKeyMapImage(const unsigned char* ptrData, uint64_t nLength) const;
    void clearEditPatch(int t, int k);
    // The write rule's models: the engine's, and a save's copy.
    struct EngineValues;
    class SavedValues;
    // Set when patches move between the bank and the parts (a switch, a
    // recall, a program): the next publish captures the save's copy whole.
    bool m_bPatchesMoved = true;
    // The edit marks (bit p: synth patch p, bit 16: the current multi) and
    // protection as the save's copy holds them.
    uint32_t m_nSavedMarks = 0;
    // Set by an editor's write, which may mark a patch edited: only then
    // does a publish look at the marks.
    bool m_bMarksWritten = false;
    // The same for the marks the editor reads (takeEditorMarksStale).
    bool m_bEditorMarksStale = false;
    uint32_t editMarks() const;
    // A save's copy: whole and as captured; the key map part t plays.
    bool savedStateUsable(const unsigned char* ptrState) const;
    int savedKeyMap(const unsigned char* ptrState, int nTimbre) const;
    // Replaces the image buffer with one of nTotal bytes; false (and no
    // buffer) when it is too large for a chunk or cannot be had.
    bool newSerialisedData(uint64_t nTotal);

    // cookMarkingChanges: the values of every timbre's block, the
    // selectors' displays and every entry's mark before its pass.
    float m_fBlocksBeforeCook[kNumSynthParams * kNumSynths];
    bool m_bDirtyBeforeCook[kNumQJ717Parameters];
    char m_strSelectorsBeforeCook[kNumSynths][CZorvAudioPluginParameter::kDisplaySize];

    // The process's default patch manager, which m_ptrPatchManager started
    // as a copy of; held so that the next instance copies it too.
    std::shared_ptr<const CZorvAudioPluginPatchManager> m_ptrDefaultPatches;
    CZorvFilterTableHold m_filterHold;
    bool m_bLookupHeld;
    // Set only when init completed: every other entry point does nothing
    // (or refuses) on an engine whose init failed part-way.
    bool m_bInitialised;
    // The tempo the timbres last got (setTempo); kNoTempoPassed after an
    // init or reset, so the next one is passed whatever it is.
    static constexpr double kNoTempoPassed = -2.0;
    double m_fTempoPassed = kNoTempoPassed;
    std::atomic<int> m_nDisplayRate{44100};
    std::atomic<double> m_fDisplayTempo{-1.0};
    CZorvEngineLock m_EngineMutex;
    // Keyboard notes: command type, note, velocity; the edit timbre travels
    // in the time field and picks the channel when the note is routed.
    CZorvCommandHandoff m_KeyboardHandoff;
};

} // namespace qj717
