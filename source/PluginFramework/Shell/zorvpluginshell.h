// The plug-in shell: what every instrument's VST 2 object does the same way,
// between AudioEffectX and the product classes (CZorvQJ717, CZorvZF838,
// CZorvYP646, CZorvZub2). One class in parts, each in a file of its own
// that opens with its contract, and whose fields are grouped below under it:
//   zorvshellenginelock.cpp  who may take the engine lock, and when; the
//                            host's rhythm read; the sleep mark
//   zorvshellblocks.cpp      the host's blocks (processReplacing, process)
//   zorvshellmidi.cpp        MIDI into commands, and the busy-time fold
//                            (the fold itself: zorvmidifold.h)
//   zorvshellpublished.cpp   recorded writes, published values and texts,
//                            the parameter getters
//   zorvshelleditor.cpp      what the editor and the host are told, and from
//                            where (the editor's MIDI ring)
//   zorvshellsaves.cpp       saves and the bytes kept for the host
//   zorvpluginshell.cpp      lifecycle, operations, the dispatcher, identity
//
// What a product gets (the shell answers these host calls itself):
//   - processReplacing / process: flush-to-zero and denormals-are-zero for
//     the call (the host's mode restored on return); the engine lock taken
//     with try_lock; when it is busy or the engine is not ready, zeros
//     (processReplacing) or nothing added (process). Otherwise, in order:
//     recorded parameter writes applied and cooked, an editor's engine call
//     run if one waits (engineCall), pending MIDI commands routed with their
//     offsets clamped into the block, renderEngine, then the values the
//     engine changed itself (MIDI controllers, program changes) published,
//     the copy a save stores published when the block changed it, and at
//     most kTextsPerBlock texts. A block of 0 frames only applies parameter
//     writes and the editor's call (and publishes the copy).
//     An engine that can sleep (letEngineSleep): a block that ran it and
//     left it asleep, with nothing waiting for a block (MIDI, writes,
//     texts), marks the engine lock; processReplacing blocks
//     after it skip all of the above and only run the product's skip
//     (frames counted, zeros), until the mark ends: whoever takes the engine
//     lock ends it, and so do a recorded write, MIDI from processEvents and
//     the product's own lock-free inputs (wake()).
//   - processEvents: MIDI events only (other event types and malformed
//     status bytes skipped), channel messages handed to translateMidi, which
//     turns them into commands with queueCommand (kept until a block runs)
//     or parameter writes (recorded; the editor hears of them from the
//     host's next idle call, never from here).
//     While the engine cannot run, and when more arrive than a block routes,
//     the messages are folded into what they leave (note-offs kept, notes
//     that ended meanwhile dropped, the latest value of each controller,
//     bend, pressure and program), in the order they were played: key
//     presses, releases against the pedal, the first move of each
//     controller. The next block that runs plays the fold at its start, as
//     far as it has room, and its own MIDI at its offsets after it; a flood's
//     fold follows the block's own MIDI that fitted.
//   - setParameter / setParameterAutomated / getParameter and the name,
//     label and display getters: never take the engine lock while a block
//     may come. A write is clamped to 0..1 (NaN becomes the default),
//     recorded (atomic value and a pending mark) and applied by the audio
//     thread at its next block, or by the next engine operation; a host's
//     write (not one from MIDI) reaches the editor at once, on the writing
//     thread. Getters read values and displays published whole after each
//     block and operation, and call no one (neither the host nor the
//     editor). A display read of a parameter written since the last block,
//     or one whose published text is not formatted yet, is formatted at
//     once from its value and what the product publishes (formatDisplay:
//     lock-free, no wait), in every host state: the text read right after a
//     write is the write's. What a write changes beside itself is reported
//     by the product's cook (reportChanged) and published by whoever
//     applies the write: the next block while the host renders; when no
//     block can come (suspended; never switched on nor rendered, by an
//     engine silent until played (engineSilentUntilPlayed), with no note
//     waiting for the first block; or no block within the host's quiet
//     limit, see below) and the engine lock is free (try_lock, never a
//     wait), the first getter or idle call that finds writes recorded, on
//     its own thread. Either way the host and the editor hear of every
//     parameter the cook changed from the host's next idle call. Names and
//     labels are fixed for an instance's life (no product renames a
//     parameter): they are read once, in initialiseShell, into one compact
//     pool that is never rewritten, so any thread reads them without guard.
//   - getProgramName / getProgramNameIndexed: published names.
//   - engineOperation(f): a heavy operation (load, program change, rate
//     change): takes the engine lock for its whole run, applies pending
//     writes first, republishes every value and text after, and tells the
//     editor once (stateChanged) when asked to or when the engine reported a
//     state change during it (noteStateChanged).
//   - saveOperation(write): a save (getChunk); see the real-time contract
//     below. The state that blocks change (parameter values, selections,
//     controller maps) comes from a copy the engine publishes in place
//     (what a block changed: captureSavedChanges; the whole of it at the end
//     of every operation and in initialiseShell: captureSavedState), with
//     the host's writes it lacks applied on the saver's thread
//     (applyWriteToSavedState, the same rule the engine's cook follows);
//     write serialises that copy with what only operations change (samples,
//     key maps), on the calling thread, without the engine lock; it must not
//     touch what blocks change. The editor and the host hear of the save
//     from the host's next idle call: a save calls no one back. The
//     save frees the bytes the last save handed out when it begins; the
//     write serialises straight into chunkBuffer's bytes and hands them to
//     the host with handChunk (a failed write hands out none): the host
//     holds them until this instance's next save or its close, whatever
//     else it calls meanwhile.
//   - dispatcher: the host's idle calls (effEditIdle, effIdle) format what
//     blocks left, apply writes no block will, and tell the editor and the
//     host what changed (the MIDI messages blocks sent the editor among it,
//     in the order they came); suspend and resume, rate, block size, program and
//     chunk loads run under the save exclusion, so no product's path frees
//     or replaces what a save reads (one rule for every product); effClose
//     waits for a save another thread runs; effMainsChanged tells the shell
//     whether the host renders.
//   - engineActivity(): a count that moves whenever something may have
//     touched the engine (a recorded write, a block, an operation, a state
//     change the engine reported); a product that may skip repeating work
//     when nothing happened since compares it (noteEngineActivity adds its
//     own paths).
//   - The editor seam (zorveditorseam.h) for the product's editor, and
//     engineCall(f) for the product's answers to it: f runs on the engine
//     without costing the host a block (the next block runs it while the
//     host renders, the caller under the engine lock when none can come).
//   - zorvCreateInstance (zorvpluginentry.h): the bundle's entry.
//   - CZorvShellBridge<bridge> (zorvshellbridge.h): the shell joined with a
//     host-bridge form, answering its parameter and MIDI-message calls; a
//     product derives from it, e.g. CZorvShellBridge<CZorvAudioPluginHost>.
//   - zorv_add_instrument (cmake/Zorv.cmake): the bundle, its pictures and
//     its export rule.
//
// What a product overrides:
//   engineMutex, engineReady          the engine's lock and ready flag
//   translateMidi                     MIDI channel message -> queueCommand(...)
//   routeCommand                      one due command into the engine (lock held)
//   renderEngine                      the engine's block (lock held)
//   writeEngineParameter, readEngineParameter, engineParameterDirty,
//   cookEngine, readParameterTexts, readParameterDisplay, parameterDefault
//                                     the engine's parameter store (lock held)
//   cookWrite                         one write cooked, what it changed
//                                     beside itself reported (reportChanged)
//   formatDisplay                     a value's display without the lock
//   readProgramName, getProgramNameCount
//                                     program names (lock held)
//   savedStateSize, captureSavedState, applyWriteToSavedState
//                                     what a save stores that blocks change
//   playNote, runFileAction           the editor seam's engine actions
// and calls initialiseShell() at the end of its constructor, once the engine
// exists, so the first values and texts are published; noteEditorFailed()
// when its editor could not be made; noteStateChanged() from its bridge's
// programChanged. Its own operations (program change, chunk load and save,
// rate change) run their engine calls inside engineOperation.
//
// The real-time contract.
// Per block, the audio thread: try_locks the engine lock once (busy or not
// ready: silence, and the MIDI so far folded into what the keys and
// controllers hold now); applies the recorded parameter writes; runs an
// editor's engine call; routes MIDI; renders; stores the values the engine
// changed; when it changed what a save stores (writes applied, the engine's
// own changes, an editor's call), writes what changed into the published
// copy (captureSavedChanges; no wait); formats at most kTextsPerBlock display
// texts, leaving the rest marked.
// It reads the coarse clock once (when the block came), counts itself and
// measures the host's rhythm (the longest gap between blocks, or run of
// blocks ahead of the clock, over the last second or two). A block that
// skips a sleeping engine reads the mark, counts its frames down and runs
// the product's skip; once kStampFrames went by unstamped, it reads the
// clock and counts as come: blocks of every kind count. It never waits on a
// lock, spins, yields, sleeps, allocates or formats every display, and calls
// neither the host nor the editor (a product's renderEngine may ask the host
// for the time, which hosts answer at once): updateDisplay and the editor's
// notifications go out from the host's idle calls, at a save's or
// operation's end, or on the thread of the host's write. processEvents, on
// the audio thread too, calls no one either.
// While the host renders (resumed, or blocks came, and the last block or
// the resume within the quiet limit: twice the host's rhythm, at least a
// block's period, plus the clock's ticks and kLateBlockMicroseconds, for a
// getter kLateBlockForGetterMicroseconds), only
// the audio thread takes the engine lock; engine operations (loads,
// program, chunk and rate changes) are the exception, and a block that
// meets one renders silence. A save takes the save lock (operations and
// lifecycle calls take it too, blocks never) and waits for no block, in any
// host state: while a block may come (resumed, or rendered once and not
// suspended), it copies the latest state the engine published and applies
// the host's writes made since to the copy, without the engine lock; only
// when none can (suspended; never resumed nor rendered) does it take the
// engine lock, apply the writes and capture the state itself. It then
// encodes that state, the samples and key maps without the engine lock:
// blocks render on beside it, and an operation or lifecycle call that
// would replace samples waits for the save's own work on its own thread.
#pragma once

#include "PluginFramework/Shell/zorveditorseam.h"
#include "PluginFramework/Shell/zorvmidifold.h"
#include "PluginFramework/Shell/zorvpublishedtext.h"
#include "PluginFramework/Shell/zorvsavedstate.h"
#include "PluginFramework/zorvaudioplugin.h"
#include "PluginFramework/zorvenginelock.h"
#include "vst/audioeffectx.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

class CZorvPluginShell : public AudioEffectX, public CZorvEditorSeam
{
public:
    // A MIDI message turned into an engine command, waiting for the next
    // block the engine renders. Small, since a block holds thousands: a
    // channel, a command (a few small codes), data (MIDI bytes or a
    // controller code) all fit 16 bits; a value is what a MIDI message turns
    // into in single precision, so a float keeps it exactly; the offset is
    // the host's, whole.
    struct PendingEvent
    {
        int32_t nTime;
        float fValue;
        int16_t nChannel, nCommand, nData1, nData2;
    };
    // What a product's translateMidi queues at most for one message.
    static constexpr int kCommandsPerMessage = 4;
    // The MIDI messages a block plays at their offsets, whatever the host's
    // block size; more than that in one block (a flood) fold.
    static constexpr int kMaxBlockMessages = 2048;
    // The commands a block routes at most: as many messages of one command,
    // the last of up to kCommandsPerMessage. Every engine's command ring
    // holds them beside a full hand-off from its editor
    // (kZorvCommandRingSize), so none is pushed out before it plays.
    static constexpr int kMaxPendingEvents = kMaxBlockMessages + kCommandsPerMessage - 1;
    static_assert(kMaxPendingEvents <= kZorvMostBlockCommands, "an engine's ring holds what a block routes");

    CZorvPluginShell(audioMasterCallback audioMaster, VstInt32 nPrograms, VstInt32 nParams, int nOutputs);
    ~CZorvPluginShell() override;

    // VST.
    void setParameter(VstInt32 index, float value) override;
    void setParameterAutomated(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    VstInt32 processEvents(VstEvents* events) override;
    // The host's idle calls also deliver what blocks left to tell; an
    // editor open while the editor is open closes it first.
    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    // Identity: every instrument gives its product name as effect and
    // product string, "Ostravine" as vendor, version 1, and takes MIDI.
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override { return 1; }
    VstInt32 canDo(char* text) override;

    // Editor seam.
    int getParameterCount() const override { return m_nParams; }
    float getParameterValue(int nIndex) const override;
    void getParameterText(int nIndex, char* strDisplay) const override;
    void beginParameterEdit(int nIndex) override;
    void editParameter(int nIndex, float fValue) override;
    void endParameterEdit(int nIndex) override;
    void setParameterQuietly(int nIndex, float fValue) override;
    void attachEditor(CZorvEditorClient* ptrClient) override { m_Tell.ptrClient.store(ptrClient); }
    void detachEditor() override { m_Tell.ptrClient.store(nullptr); }

    // Tests only (nullptr otherwise): called inside a write between its
    // steps, after its stamp and before its pending mark, so that a test can
    // hold the writer there.
    static inline void (*s_fnWriteStepSeam)() = nullptr;

    // Blocks that came while another thread held the engine because the
    // host had been quiet (an editor's call run here, a getter's texts): a
    // host that starts again at that moment cannot be foreseen, and its
    // block is silent, its notes waiting for the next. For tests and
    // diagnostics.
    uint32_t blocksThatMetAQuietHold() const { return m_Host.nBlocksMetQuietHold.load(std::memory_order_relaxed); }
    // What the machine did to a thread, from its own counts: the times
    // another thread took its processor, the times it waited, the pages it
    // faulted in; and its processor time (microseconds).
    struct ThreadStretch
    {
        long nPreempted, nWaits, nFaults;
        int64_t nProcessorMicroseconds;
    };
    // The longest of those holds (microseconds) that the machine did not
    // stretch (no processor lost to another thread, no wait for a page, no
    // time taken by the host of a virtual machine): what the instrument's own
    // work took.
    int64_t longestQuietHoldABlockMet() const
    {
        return m_Host.nLongestMetQuietHold.load(std::memory_order_relaxed);
    }

    // MIDI commands waiting for a block (audio thread).
    int getPendingEventCount() const { return m_Midi.nPendingEvents; }
    const PendingEvent& getPendingEvent(int i) const { return m_Midi.pendingEvents[i]; }

    // Runs f on the engine for the editor's thread without ever costing the
    // host a block (zorvshelleditor.cpp): while a block may come, the next
    // block runs it at its start, under its own hold, after the recorded
    // writes (the caller sleeps until it has); when none can (suspended,
    // never switched on nor rendered, the host stopped, or this thread is
    // the one that renders), here under the engine lock, for what f needs
    // and no more. The caller waits for its block holding no lock that a
    // save, an operation or a lifecycle call takes. Flags (ORed):
    //   kCallPublishes     f changes what the host reads (values, names):
    //                      what the engine marked changed is published after
    //                      it, as the engine's own changes in a block are
    //                      (values at once, texts within the blocks' budget
    //                      or formatted by a getter from the value).
    //   kCallExcludesSaves f changes what a save reads without the engine
    //                      lock (samples, key maps): it runs under the save
    //                      exclusion too, taken before the engine lock by
    //                      the caller, or tried by the block (a block that
    //                      finds a save running leaves f to the next).
    // f must neither allocate, wait nor touch a file: a block may run it.
    // Not on the audio thread; answers what f answers.
    enum : unsigned
    {
        kCallPublishes = 1,
        kCallExcludesSaves = 2
    };
    template <class F>
    auto engineCall(F&& f, unsigned nFlags = 0)
    {
        using R = std::invoke_result_t<F&>;
        if constexpr (std::is_void_v<R>)
        {
            using FType = std::remove_reference_t<F>;
            runEngineCall([](void* ptr) { (*static_cast<FType*>(ptr))(); }, &f, nFlags);
        }
        else
        {
            R result{};
            auto call = [&] { result = f(); };
            runEngineCall([](void* ptr) { (*static_cast<decltype(call)*>(ptr))(); }, &call, nFlags);
            return result;
        }
    }

    // Runs a heavy operation under the engine lock (see the file comment),
    // after any save in progress.
    template <class F>
    auto engineOperation(F&& f, bool bTellEditor = false)
    {
        SaveExclusion exclusion(*this);
        std::lock_guard<CZorvEngineLock> lock(engineMutex());
        OperationScope scope(*this, bTellEditor);
        return f();
    }

    // Runs a save (see the file comment); answers what write answers.
    // write(ptrState) serialises the state a save stores (savedStateSize
    // bytes, as captureSavedState left them with the host's writes since
    // applied by applyWriteToSavedState) with what only operations change
    // (samples, key maps, names), on the calling thread.
    template <class FWrite>
    auto saveOperation(FWrite&& write)
    {
        using R = std::invoke_result_t<FWrite&, const unsigned char*>;
        SaveExclusion exclusion(*this);
        // A save started again from inside this one, on its thread (a host
        // that answers a callback by saving): the outer save's bytes are
        // the host's until that call returns, so this one frees nothing and
        // answers nothing.
        if (m_Saves.saverThread.load() == std::this_thread::get_id())
            return R{};
        struct Saving
        {
            std::atomic<std::thread::id>& thread;
            explicit Saving(std::atomic<std::thread::id>& t) : thread(t) { thread.store(std::this_thread::get_id()); }
            ~Saving() { thread.store(std::thread::id()); }
        } saving(m_Saves.saverThread);
        // The host held the last save's bytes until now: one chunk at a
        // time, never two.
        dropChunk();
        if (m_OperationThread.load() == std::this_thread::get_id())
        {
            // Inside another operation of this thread, which holds the
            // engine lock: the save runs whole.
            std::lock_guard<CZorvEngineLock> lock(engineMutex());
            OperationScope scope(*this, true);
            if (m_Saves.ptrScratch != nullptr)
                captureSavedState(m_Saves.ptrScratch.get());
            return write(static_cast<const unsigned char*>(m_Saves.ptrScratch.get()));
        }
        takeSavedState();
        struct Finish
        {
            CZorvPluginShell& shell;
            ~Finish() { shell.finishSave(); }
        } finish{*this};
        return write(static_cast<const unsigned char*>(m_Saves.ptrScratch.get()));
    }

    // From a save's write (saveOperation): room for the nLength bytes the
    // host will be handed, which the product writes in place (nullptr when
    // there can be none: 0 bytes, more than a chunk holds, no memory). The
    // last save's bytes were freed when this save began.
    unsigned char* chunkBuffer(uint64_t nLength);
    // The write's end: with bWritten, the buffer's bytes go to the host
    // through data, which hold them until this instance's next save or its
    // close, and their length is answered; otherwise the buffer is freed,
    // data set to nullptr and 0 answered.
    VstInt32 handChunk(bool bWritten, void** data);

    // Holds off saves (and other operations) for its life: for a product's
    // own paths that replace samples or key maps without engineOperation (a
    // file dialog's import). Never on the audio thread.
    class SaveExclusion
    {
    public:
        explicit SaveExclusion(CZorvPluginShell& shell);
        ~SaveExclusion();
        SaveExclusion(const SaveExclusion&) = delete;
        SaveExclusion& operator=(const SaveExclusion&) = delete;

    private:
        CZorvPluginShell& m_Shell;
        bool m_bHeld;
    };

    // The save lock by hand, for a host bridge's holdSaves (a file action's
    // replacement after its dialog). Never on the audio thread.
    void lockSaves() { m_Saves.mutex.lock(); }
    void unlockSaves() { m_Saves.mutex.unlock(); }

    // False when the product could not make its editor: the entry then
    // refuses the instance (zorvpluginentry.h).
    bool editorFailed() const { return m_bEditorFailed; }
    // False when the engine could not start and the instance must not be
    // handed to the host; a product whose failed start leaves a silent but
    // usable instance keeps the default.
    virtual bool startedUp() const { return true; }

    // Called from engine callbacks (the host bridge) when the whole state
    // changed: inside an operation the editor hears it once at its end,
    // otherwise at once.
    void noteStateChanged();

protected:
    // The product's name as the host shows it ("QJ717", ...).
    virtual const char* productName() const = 0;

    // ---- What the product provides (see the file comment) ----
    virtual CZorvEngineLock& engineMutex() = 0;
    virtual bool engineReady() = 0;
    virtual void translateMidi(int nStatus, int nChannel, int nData1, int nData2, int nDelta) = 0;
    virtual void routeCommand(const PendingEvent& event) = 0;
    virtual void renderEngine(float** outputs, int nFrames, bool bAccumulate) = 0;
    // An engine that can sleep (silent, and changing nothing until
    // something reaches it: MIDI, a key, a write, an operation; nothing but
    // its count of frames). Its product gives, in its constructor, what a
    // block that skips the engine does instead: fnSkip(ptrContext, frames,
    // outputs) on the audio thread, without the engine lock: counts the
    // frames as the engine would and writes zeros on every output. Then
    // engineAsleep, lock held, at the end of each block that ran the engine
    // (true: the blocks after it skip it until something wakes it; see the
    // file comment). A product without such a state gives none.
    using SkipBlock = void (*)(void* ptrContext, int nFrames, float** outputs);
    void letEngineSleep(SkipBlock fnSkip, void* ptrContext)
    {
        m_Host.fnSkipBlock = fnSkip;
        m_Host.ptrSkipContext = ptrContext;
    }
    virtual bool engineAsleep() { return false; }
    // True for an engine that writes only zeros until a note reaches it
    // (no drone, no free-running sound): before its first block, a getter
    // may hold the lock for a moment without costing that block anything.
    virtual bool engineSilentUntilPlayed() const { return false; }
    // A note reaches the engine without its lock (a product's on-screen
    // keyboard; MIDI from processEvents): the engine is no longer asleep,
    // and if no block has come yet, the first one has something to play.
    void keyComing()
    {
        if (m_Host.nBlocksCome.load(std::memory_order_acquire) == 0)
            m_Host.bKeyBeforeFirstBlock.store(true);
        m_Host.ptrSleepMark->wake();
    }
    // bAutomated: the write came through setParameterAutomated or an editor
    // gesture (a user's edit), not a plain host write.
    virtual void writeEngineParameter(int nIndex, float fValue, bool bAutomated) = 0;
    virtual float readEngineParameter(int nIndex) = 0;
    // True when the engine changed the parameter since it was last cooked.
    virtual bool engineParameterDirty(int nIndex) = 0;
    // Lock held: the write of nIndex just made (writeEngineParameter)
    // cooked as if it had arrived alone, costing what that write needs; the
    // cook reports every other parameter it changed (a selector that recalls
    // a patch, a switch that copies or mutes others) with reportChanged, in
    // a block, an operation or a getter's refresh alike. Blocks and
    // operations leave nothing dirty between them.
    virtual void cookWrite(int) { cookEngine(); }
    virtual void cookEngine() = 0;
    // Each buffer holds CZorvPublishedText::kSize bytes. Names and labels are
    // read once (initialiseShell); afterwards only displays are republished,
    // through readParameterDisplay, which a product overrides when it can
    // give the display alone more cheaply.
    virtual void readParameterTexts(int nIndex, char* strName, char* strLabel, char* strDisplay) = 0;
    virtual void readParameterDisplay(int nIndex, char* strDisplay);
    // Any thread, without the engine lock and without waiting: the display
    // nIndex shows once the engine has cooked fValue, formatted from the
    // value and what the product publishes for the state it depends on
    // (another parameter through currentValue, a name, a tempo, the rate;
    // atomics or published texts). It gives what readParameterDisplay gives
    // after a block that applied the value. False: the product has none,
    // and the published text stands.
    virtual bool formatDisplay(int, float, char*) const { return false; }
    virtual float parameterDefault(int nIndex) = 0;
    // A product whose names and labels are the same in every instance of the
    // process gives an address of its own here: its instances then share one
    // copy of them, read from the first. nullptr: each instance reads its own.
    virtual const void* fixedTextsKey() { return nullptr; }
    // nIndex 0 .. getProgramNameCount() - 1; -1 is the current program.
    virtual void readProgramName(int nIndex, char* strName) = 0;
    virtual int getProgramNameCount() { return 1; }

    // The state a save stores that blocks change (values, selections,
    // controller maps), as one copy of savedStateSize() bytes, fixed for the
    // instance's life (asked once, in initialiseShell; 0: nothing to copy).
    // captureSavedState, engine lock held (in operations and in a save that
    // holds the lock; at the end of a block only when captureSavedChanges
    // cannot say what changed): the engine's whole state into ptrState,
    // allocating, waiting and touching a file never. applyWriteToSavedState,
    // on the saver's thread without the lock: a host's write the copy lacks,
    // applied to it through the same rule the engine's cook follows for that
    // write (one rule per write: a second copy of it drifts).
    virtual size_t savedStateSize() const { return 0; }
    virtual void captureSavedState(unsigned char*) {}
    // bAutomated: the write was a user's edit (setParameterAutomated, an
    // editor gesture), as writeEngineParameter is told.
    virtual void applyWriteToSavedState(unsigned char*, int, float, bool) {}
    // Lock held, at the end of a block (or a getter's refresh, an editor's
    // call) that changed what a save stores: only what changed, written
    // through ptrWriter into the published copy (zorvsavedstate.h), so that
    // publishing costs what changed and never what the bank, kit or
    // programs hold. nParams lists the parameters marked since the last
    // publish (writes applied, what their cooks reported, what the engine
    // changed itself), each once. False: the product cannot say what changed
    // this way (a patch switched, a program recalled) and the whole copy is
    // captured instead (captureSavedState), as after an operation.
    virtual bool captureSavedChanges(CZorvSavedStateWriter&, const int32_t*, int) { return false; }

    // ---- What the product uses ----
    void initialiseShell();
    // From the constructor, when the editor object could not be made.
    void noteEditorFailed() { m_bEditorFailed = true; }
    // Takes the engine lock briefly to apply the recorded writes and publish
    // (before a file action that runs without the lock).
    void applyRecordedWritesNow() { engineOperation([] {}); }
    // From translateMidi: one command for the next block. Channel, command
    // and data fit 16 bits and the value single precision (PendingEvent).
    void queueCommand(int nChannel, int nCommand, int nData1, double fValue, int nData2, int nTime);
    // The engine changed parameters itself (a MIDI controller): after the
    // block the dirty ones are cooked, published and shown.
    void markParametersChanged() { m_Published.bEngineChanged = true; }
    // The same at once when the host bridge's flag is set, which it clears
    // (a product's processParameterChanges; any thread).
    void publishEngineChanges(int& bParametersChanged);
    // From a cook (cookWrite), lock held: the cook changed nIndex beside the
    // write; its value and text are published with the write's, and the
    // editor and the host hear of it from the host's next idle call.
    void reportChanged(int nIndex);
    // Any thread, for formatDisplay: a parameter's value as the engine will
    // hold it once the writes recorded so far are applied.
    float currentValue(int nIndex) const;
    float clampParameter(int nIndex, float fValue) const;
    // See the file comment (any thread).
    uint32_t engineActivity() const { return m_nActivity.load(); }
    void noteEngineActivity() { m_nActivity.fetch_add(1); }
    // True inside a block or processEvents on this thread: an editor call
    // made now must wait for the host's next idle call.
    bool inAudioCall() const;
    // A MIDI message for the editor (its lamps, its keyboard): at once on a
    // non-audio thread; from a block or processEvents, kept in order for the
    // host's next idle call (dropped, the newest first, when that many are
    // already waiting).
    void tellEditorMidi(int nChannel, int nCode, int nData1, int nData2, double fValue);
    // From the host's idle calls and a save's or operation's end, never on
    // the audio thread: the product delivers what its own engine callbacks
    // marked from blocks (inAudioCall).
    virtual void deliverMarkedNotifications() {}

private:
    // ---- The methods and constants, by part (the file that defines them) ----

    // zorvpluginshell.cpp: lifecycle and operations.
    class OperationScope
    {
    public:
        OperationScope(CZorvPluginShell& shell, bool bTellEditor);
        ~OperationScope();

    private:
        CZorvPluginShell& m_Shell;
        bool m_bOuter;
    };

    // zorvshellpublished.cpp: recorded writes, published values and texts.
    enum : uint8_t
    {
        kNotPending = 0,
        kPendingWrite = 1,
        kPendingAutomated = 2
    };
    struct OrderedWrite
    {
        int nIndex;
        uint32_t nStamp;
        uint8_t nMode;
    };
    // Display texts a block formats at most; the rest stay marked for the
    // next blocks (or a getter's call, once no block needs the lock).
    static constexpr int kTextsPerBlock = 32;
    // A write, clamped and recorded for the next block (any thread). With
    // bTellEditor the editor hears of it: at once on a host's thread, from
    // the host's next idle call when it comes from processEvents or a block.
    void record(int nIndex, float fValue, uint8_t nMode, bool bTellEditor);
    // Lock held: recorded writes into the engine, each cooked, and marked
    // with what the engine changed; true when any.
    bool applyRecordedWrites();
    // Lock held: marks the parameters the engine holds dirty.
    void collectDirty();
    // Lock held: marks one parameter to publish (m_Published.bChanged, listed once).
    void markChanged(int nIndex);
    // Lock held: one display, one program name (-1: the current) formatted
    // and published.
    void publishDisplay(int nIndex);
    void publishProgramName(int nIndex);
    void publishValue(int nIndex);
    void publishAll();
    // Lock held: what the engine changed itself in a block, published.
    void publishEngineChanges();
    // Lock held: stores the engine's values of the marked parameters (cheap);
    // their texts stay marked.
    void storeMarkedValues(bool bTellEditor);
    // Lock held: formats up to nBudget marked texts; true when none is left.
    bool formatMarkedTexts(int nBudget);
    // Lock held, from a block: the whole state changed (a MIDI program
    // change): values now, texts and notifications later.
    void markWholeState();
    // A getter's part of catchUp: the recorded writes applied and the texts
    // left marked formatted, when no block needs the engine lock and it is
    // free; tells no one (what a cook reported is told at the next idle).
    void refreshTexts();
    // Reads every name and label into the fixed pool (initialiseShell).
    void readFixedTexts();
    struct FixedTexts;
    std::shared_ptr<const FixedTexts> buildFixedTexts();
    // nWhich 0: the name, 1: the label (any thread).
    void readFixedText(int nIndex, int nWhich, char* strOut) const;

    // zorvshelleditor.cpp: what the editor and the host are told.
    // A MIDI message for the editor, from a block.
    struct EditorMidi
    {
        double fValue;
        int16_t nChannel, nCode, nData1, nData2;
    };
    // Messages a block may leave for one idle call: hosts idle at 20 to 60
    // Hz, so even dense playing stays far below this at any block size.
    static constexpr uint32_t kEditorMidiSlots = 1024;
    // To the attached editor, when there is one.
    void notifyEditorParameter(int nIndex, float fValue);
    void notifyEditorState();
    // A parameter's change for the editor, from the host's next idle call.
    void tellEditorLater(int nIndex);
    // Any non-audio call: the texts blocks left marked, the editor and the
    // host told of what blocks changed.
    void catchUp();
    // Non-audio: the MIDI messages blocks left, to the editor in order.
    void deliverEditorMidi();
    // engineCall's work (any non-audio thread, one call at a time).
    enum : uint32_t
    {
        kCallIdle = 0,
        kCallRequested = 1, // the next block that runs the engine serves it
        kCallServing = 2,   // a block runs it now
        kCallServed = 3
    };
    // Blocks that came without serving a call (busy, not ready) before the
    // caller takes the engine lock itself: such blocks are silent anyway.
    // Blocks that left it to the next because a save ran are not counted.
    static constexpr uint32_t kUnservedCallBlocks = 8;
    void runEngineCall(void (*fnCall)(void*), void* ptrCall, unsigned nFlags);
    // Runs the call here, under the save exclusion when it asks for it and
    // the engine lock (in that order), unless a block may come after all
    // (looked at again once both are held): false then. bUnserved: blocks
    // came and could not run it, so it runs whatever the look says.
    bool runEngineCallHere(void (*fnCall)(void*), void* ptrCall, unsigned nFlags, bool bUnserved);
    // Lock held, off the audio thread: the call run as a block would run it.
    void runEngineCallHeld(void (*fnCall)(void*), void* ptrCall, unsigned nFlags);
    // Whether no block can come while the caller holds the engine lock.
    bool noBlockForEngineCall() const;
    // Audio thread, lock held: runs the call asked for.
    // True when it ran the call (false: none asked for, or left for the
    // next block while a save reads what it would change).
    bool serveEngineCall();
    // Lock held: every value published and every text marked, as after an
    // engine operation (texts left to the blocks' budget); bTell: the
    // editor told of each value too (markWholeState, zorvshellpublished.cpp).
    void markEveryValue(bool bTell);

    // zorvshellsaves.cpp: saves and the bytes kept for the host.
    // A write the saver applies to its copy: its age (how many writes were
    // stamped after it).
    struct SavedWrite
    {
        int nIndex;
        uint32_t nAge;
        float fValue;
        bool bAutomated;
    };
    // Saver: the state to save into the scratch copy, with the host's writes
    // the copy lacks applied; under the engine lock while no block can come.
    void takeSavedState();
    // Engine lock held: what changed since the last publish (or, when the
    // whole state may have changed, all of it) written into the published
    // copy.
    void publishSavedState();
    // Lock held: parameter nIndex changed (markChanged); the next publish
    // writes what it changed.
    void markSaved(int nIndex)
    {
        if (m_Saves.bSavedMark == nullptr || m_Saves.bSavedMark[nIndex] != 0)
            return;
        m_Saves.bSavedMark[nIndex] = 1;
        m_Saves.nSavedList[m_Saves.nSavedCount++] = nIndex;
    }
    // Saver, after write: the editor and the host hear of the save.
    void finishSave();
    // Save lock held: the bytes the last save handed out freed.
    void dropChunk();

    // zorvshellenginelock.cpp: who may take the engine lock, and when; the
    // sleep mark.
    // How late a block may come, beyond twice the host's rhythm, while the
    // host still renders (quietLimitMicroseconds); a getter, which may call
    // thousands of times a second, allows a late block more before it takes
    // the lock itself (a display stays the last block's that much longer
    // after the host stopped).
    static constexpr int64_t kLateBlockMicroseconds = 10000;
    static constexpr int64_t kLateBlockForGetterMicroseconds = 100000;
    // The host's rhythm: the longest gap between blocks over the last one or
    // two windows of this length; a gap longer than the cap is a stop, not
    // part of the rhythm.
    static constexpr int64_t kRhythmWindowMicroseconds = 1000000;
    static constexpr int64_t kLongestRhythmMicroseconds = 250000;
    // Blocks that skip a sleeping engine read the clock, and count as come,
    // once this many frames went by unstamped: a skipped block itself only
    // counts its frames down (short blocks are the host's most frequent).
    static constexpr int kStampFrames = 512;
    // How long without a block the host still counts as rendering: twice its
    // rhythm (the longest gap between blocks lately, at least a block's
    // period) and the clock's ticks and lateness beside (any thread).
    int64_t quietLimitMicroseconds(int64_t nLate = kLateBlockMicroseconds) const;
    // Whether a block came within the quiet limit (any thread).
    bool blockCameLately(int64_t nLate = kLateBlockMicroseconds) const;
    // Whether another thread may take the engine lock for a moment (a
    // getter, to apply recorded writes and format marked texts): suspended,
    // not rendered yet by an engine silent until played (and no note waits
    // for the first block), or no block within the quiet limit.
    bool noBlockNeedsTheLock() const;
    // Audio thread: the blocks that skipped the sleeping engine since the
    // last stamp, kStampFrames or more of them, stamped with the time and
    // counted as come.
    void stampSkippedBlock();
    // Audio thread: that stamp, then the skip of a block of nFrames (out of
    // line: the blocks between stamps carry no call of their own).
    __attribute__((noinline)) void stampAndSkip(float** outputs, VstInt32 nFrames);
    // Lock held, at the end of a block that rendered: the lock marked, so
    // that blocks skip the engine, when it is asleep and nothing waits for a
    // block.
    void noteEngineAsleep(VstInt32 nFrames);
    bool nothingWaitsForBlock() const;

    // zorvshellblocks.cpp: the host's blocks.
    template <bool bAccumulate>
    void render(float** outputs, VstInt32 nFrames);
    // render past the asleep engine's test: the whole block.
    template <bool bAccumulate>
    __attribute__((noinline)) void renderAwake(float** outputs, VstInt32 nFrames);
    // The host's processReplacing without the virtual call in between: an
    // idle block at a short length is little more than the calls to it.
    static void processReplacingEntry(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames);
    // Audio thread: a block came (its time read, the host's rhythm
    // measured; inline in the block).
    void noteBlockCame(VstInt32 nFrames);
    void silence(float** outputs, VstInt32 nFrames);
    // True inside a block on this thread (the engine lock held by it).
    bool inBlock() const { return m_Block.renderingThread.load() == std::this_thread::get_id(); }
    // True on the thread that rendered the last block.
    bool onAudioThread() const
    {
        return m_Block.blockThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

    // zorvshellmidi.cpp: MIDI into commands, and the fold.
    // The MIDI fold (zorvmidifold.h), and a message as it came.
    using HeldFold = CZorvMidiFold;
    using RawMessage = CZorvMidiFold::Message;
    // MIDI held while the engine could not run, or beyond what a block
    // routes (audio thread). holdMessage: true when the message was folded
    // (nStatus with its channel).
    bool holdMessage(int nStatus, int nData1, int nData2, int nDelta);
    void holdPendingMessages();
    // At a block's start: what the fold holds, as far as the block has room,
    // before the block's own MIDI or (a flood) after it.
    void releaseHeldMessages();
    // Lock held: the pending commands into the engine, offsets clamped.
    void routePendingEvents(int nFrames);

    // ---- The fields, by part; each group is headed by the file that owns
    // it ----

    // zorvpluginshell.cpp: lifecycle and operations.
    const int m_nParams;
    const int m_nOutputs;
    std::atomic<uint32_t> m_nActivity;
    bool m_bInitialised;
    bool m_bEditorFailed;
    // Touched only under the engine lock.
    int m_nOperationDepth;
    bool m_bStateChanged;
    // The thread running the outermost operation (set under the engine lock).
    std::atomic<std::thread::id> m_OperationThread;

    // zorvshellpublished.cpp: recorded writes, published values and texts.
    // Names and labels, fixed for the instance's life: one pool of
    // terminated texts, written once in initialiseShell before the host
    // holds the instance and never rewritten (shared by instances of a
    // product that gives a fixedTextsKey). nOffsets[2 i] is parameter i's
    // name, [2 i + 1] its label.
    struct FixedTexts
    {
        std::unique_ptr<char[]> strTexts;
        std::unique_ptr<uint32_t[]> nOffsets;
    };
    struct Published
    {
        explicit Published(int nParams);
        std::unique_ptr<std::atomic<float>[]> fValues;     // published, what getParameter answers
        std::unique_ptr<std::atomic<float>[]> fRecorded;   // written by the host, not yet applied
        std::unique_ptr<std::atomic<uint8_t>[]> nPending;  // kNotPending, kPendingWrite, kPendingAutomated
        std::unique_ptr<std::atomic<uint32_t>[]> nStamps;  // arrival order of the pending writes
        std::unique_ptr<std::atomic<uint8_t>[]> nModes;    // the latest write's mode (a saver's, once applied)
        std::unique_ptr<OrderedWrite[]> order;             // scratch of applyRecordedWrites (lock held)
        std::unique_ptr<float[]> fDefaults;
        std::unique_ptr<uint8_t[]> bChanged;               // to publish (lock held)
        std::unique_ptr<int32_t[]> nChangedList;           // ... listed in the order marked
        int nChangedCount = 0;
        // The parameters written since the last block took them: a list
        // pushed by the writers, its head the latest (-1: none), taken whole
        // by the block.
        std::unique_ptr<std::atomic<int32_t>[]> nWrittenNext;
        std::atomic<int32_t> nWrittenHead{-1};
        std::atomic<bool> bAnyPending{false};
        std::atomic<uint32_t> nNextStamp{0};
        // Names and labels (FixedTexts), never rewritten once read.
        std::shared_ptr<const FixedTexts> fixedTexts;
        std::unique_ptr<CZorvPublishedText[]> displays;
        // Marked (markChanged) and not yet formatted: the display getter
        // formats the published value itself (formatDisplay).
        std::unique_ptr<std::atomic<uint8_t>[]> nTextStale;
        std::unique_ptr<CZorvPublishedText[]> programNames; // [0] current, [1 + i] program i
        int nProgramNames = 0;
        // Under the engine lock: the engine changed parameters itself in
        // this block (markParametersChanged); program names left marked.
        bool bEngineChanged = false;
        bool bNamesChanged = false;
        int nNameCursor = -1; // the next program name to format, from -1
        // Texts left to format (set with every mark, under the lock: blocks
        // skip the formatting without it).
        std::atomic<bool> bTextsPending{false};
    } m_Published;

    // zorvshelleditor.cpp: what the non-audio side tells the editor and the
    // host (set by blocks, processEvents and writes; taken by catchUp).
    struct Tell
    {
        explicit Tell(int nParams);
        // The attached editor, if any.
        std::atomic<CZorvEditorClient*> ptrClient{nullptr};
        std::atomic<bool> bState{false};
        std::atomic<bool> bParameters{false};
        std::atomic<bool> bHost{false};
        std::unique_ptr<std::atomic<uint8_t>[]> nEditor; // per parameter
        // MIDI messages blocks left for the editor: a ring with one writer
        // (the audio thread, which writes nMidiWritten) and one reader
        // (whichever non-audio thread holds midiReader, which writes
        // nMidiRead). A full ring drops the newest message: the writer may
        // not move the reader's index, and what the editor shows of them is
        // a display only.
        EditorMidi midi[kEditorMidiSlots]{};
        std::atomic<uint32_t> nMidiWritten{0};
        std::atomic<uint32_t> nMidiRead{0};
        std::mutex midiReader;
    } m_Tell;

    // zorvshelleditor.cpp: the editor's engine calls (engineCall): one at a
    // time in the slot (callers, held only while a call waits there for its
    // block, never while a call takes the save or engine lock), handed to
    // the next block through nState.
    struct EngineCall
    {
        std::mutex callers;
        std::atomic<uint32_t> nState{kCallIdle};
        void (*fnCall)(void*) = nullptr;
        void* ptrCall = nullptr;
        unsigned nFlags = 0;
        // Blocks that left the call to the next one because a save ran.
        std::atomic<uint32_t> nDeferred{0};
    } m_Call;

    // zorvshellsaves.cpp: saves and the bytes kept for the host.
    struct Saves
    {
        // The save lock: saves, operations and lifecycle calls, never blocks.
        std::recursive_mutex mutex;
        // The published copy (zorvsavedstate.h), the writer's plain capture
        // (engine lock) and the saver's scratch copy with its stamps (save
        // lock), savedStateSize bytes each, made in initialiseShell.
        size_t nStateSize = 0;
        CZorvSavedState published;
        std::unique_ptr<unsigned char[]> ptrCapture;
        std::unique_ptr<unsigned char[]> ptrScratch;
        std::unique_ptr<uint32_t[]> nScratchStamps;
        // The saver's list of writes to apply (m_nParams).
        std::unique_ptr<SavedWrite[]> writes;
        // Engine lock: the stamp of the host's latest write each parameter's
        // engine value holds (applyRecordedWrites), published with it.
        std::unique_ptr<uint32_t[]> nAppliedStamps;
        // Engine lock: the parameters changed since the last publish, each
        // listed once, and whether the whole state may have changed (an
        // operation, a program change, an editor's call).
        std::unique_ptr<uint8_t[]> bSavedMark;
        std::unique_ptr<int32_t[]> nSavedList;
        int nSavedCount = 0;
        bool bWholeState = true;
        // A block changed what the copy holds (engine lock): it publishes
        // at its end.
        bool bStateChanged = false;
        // The thread running a save now: a save it starts again from inside
        // (a host callback) hands out nothing and frees nothing.
        std::atomic<std::thread::id> saverThread;
        // The bytes the last save handed to the host, or the one running
        // now writes (save lock).
        std::unique_ptr<unsigned char[]> ptrChunk;
        uint32_t nChunkSize = 0;
        // Saves in the dispatcher now: a close waits for them.
        std::atomic<int> nRunning{0};
    } m_Saves;

    // zorvshellenginelock.cpp: what decides whether a block may come (and so
    // who may take the engine lock), and the sleep mark. Blocks write the
    // block counts and the rhythm (noteBlockCame, zorvshellblocks.cpp), the
    // dispatcher the host's switches and the rate (zorvpluginshell.cpp).
    struct Host
    {
        // Whether the host suspended the instance (effMainsChanged 0), the
        // frames of the last block that ran the engine, and the rate, for
        // the quiet limit.
        std::atomic<bool> bSuspended{false};
        std::atomic<int> nLastBlockFrames{0};
        std::atomic<float> fRate{44100.0f};
        // A frame's length at that rate, in nanoseconds (stored with it).
        std::atomic<double> dFrameNanoseconds{1e9 / 44100.0};
        // Blocks that came, of every kind (0: none yet), and when the last
        // was stamped (the coarse monotonic clock, microseconds). The time
        // is stored before the count, which is stored with release: a
        // reader that sees a count above 0 (acquire) sees a time too.
        std::atomic<uint32_t> nBlocksCome{0};
        std::atomic<int64_t> nLastBlockAt{0};
        // The host's rhythm (quietLimitMicroseconds): the longest gap lately.
        std::atomic<int64_t> nLongestGap{0};
        // Set by a resume: the next block's gap is the host's pause, not its
        // rhythm.
        std::atomic<bool> bRhythmBroken{false};
        // The host's last effMainsChanged switched the instance on.
        std::atomic<bool> bResumed{false};
        // A note came before any block: the first block has something to play.
        std::atomic<bool> bKeyBeforeFirstBlock{false};
        // Another thread holds the engine lock because the host was quiet
        // (QuietHold), the blocks that found it so, and the longest such
        // hold that a block met and no other thread took the processor from
        // (microseconds).
        std::atomic<bool> bQuietHold{false};
        std::atomic<uint32_t> nBlocksMetQuietHold{0};
        std::atomic<int64_t> nLongestMetQuietHold{0};
        // Audio thread only. The rhythm's windows: since when the current
        // one runs, its longest gap and the one before's.
        int64_t nRhythmSince = 0;
        int64_t nLongestNow = 0;
        int64_t nLongestBefore = 0;
        // The run of blocks the host renders ahead of the clock: where its
        // audio ends when played (the coarse clock, in nanoseconds).
        int64_t nRunEndNanoseconds = 0;
        // The coarse clock's tick (set once, before any block).
        int64_t nTickNanoseconds = 0;
        // Frames still to skip before the next stamp (kStampFrames after
        // the last).
        int nStampCountdown = kStampFrames;
        // The lock that carries the engine's asleep mark (a lock nobody
        // marks until initialiseShell), and what a block that skips it does.
        CZorvEngineLock* ptrSleepMark = nullptr;
        SkipBlock fnSkipBlock = nullptr;
        void* ptrSkipContext = nullptr;
    } m_Host;

    // Marks the engine lock held by this thread (not the audio thread)
    // because the host was quiet, for as long as it lives: made with the
    // lock held, after the look that found the host quiet, and gone before
    // the lock is let go (zorvshellenginelock.cpp).
    class QuietHold
    {
    public:
        explicit QuietHold(Host& host);
        ~QuietHold();
        QuietHold(const QuietHold&) = delete;
        QuietHold& operator=(const QuietHold&) = delete;

    private:
        Host& m_Host;
        int64_t m_nBegan;
        uint32_t m_nMet;
        ThreadStretch m_Stretch;
    };

    // zorvshellblocks.cpp: the threads of the blocks.
    struct Block
    {
        // The thread that last rendered a block; the one rendering now
        // (lock held).
        std::atomic<std::thread::id> blockThread;
        std::atomic<std::thread::id> renderingThread;
    } m_Block;

    // zorvshellmidi.cpp: MIDI waiting for a block, and the fold (audio
    // thread only).
    struct Midi
    {
        Midi();
        // The thread inside processEvents now, if any.
        std::atomic<std::thread::id> eventsThread;
        // A block's worth of commands, beside the instance (an instance is
        // made with one allocation of its own size, kept small).
        std::unique_ptr<PendingEvent[]> pendingEvents;
        int nPendingEvents = 0;
        // The MIDI messages behind the pending commands, so that a block
        // that cannot run folds them into the held state.
        RawMessage rawMessages[kMaxBlockMessages]{};
        int nRawMessages = 0;
        HeldFold held{};
        bool bHolding = false;    // held holds MIDI
        bool bHeldAfter = false;  // ... that came after the pending commands (a flood)
        int nFoldTime = 0;        // ... from this offset of their block
        // Room to take the fold's messages out while the pending ones go in
        // before them (a flood in a block the engine could not run).
        RawMessage refold[HeldFold::kNodes];
    } m_Midi;
};
