// What the editor and the host are told, and from where (CZorvPluginShell's
// part).
//
// - From a block or processEvents (inAudioCall) the shell calls neither:
//   a parameter's change and a MIDI message for the editor are marked
//   (m_Tell: atomics, and the MIDI ring), and so are a whole-state change
//   and the host's display (m_Tell.bState, m_Tell.bHost, set by the
//   published part).
// - catchUp delivers the marks on the caller's thread: the host's idle
//   calls (zorvpluginshell.cpp), a save's end (zorvshellsaves.cpp),
//   publishEngineChanges off the audio thread (zorvshellpublished.cpp). It
//   returns at once inside a block. In order: a getter's refresh
//   (refreshTexts), each marked parameter, a state change, updateDisplay,
//   the MIDI messages blocks left, the product's own marks
//   (deliverMarkedNotifications).
// - The MIDI ring: one writer, the audio thread (tellEditorMidi, which
//   writes m_Tell.nMidiWritten with release); one reader at a time
//   (m_Tell.midiReader try_locked, never waited for; it writes
//   m_Tell.nMidiRead). A full ring drops the newest message. Off the audio
//   thread tellEditorMidi calls the editor at once.
// - notifyEditorParameter and notifyEditorState call the editor (and the
//   second the host) at once, on the caller's thread.
// - m_Tell.ptrClient: the attached editor (attachEditor, detachEditor), an
//   atomic read once before each call to it.
// - engineCall (the editor's reads and edits of engine state): while the
//   host renders, the engine lock is the audio thread's, and an editor that
//   held it even for a few microseconds (or lost its processor holding it)
//   would cost a block its sound. So a call is handed to the next block
//   (m_Call: the caller stores it, then nState kCallRequested with release;
//   the block takes it with a compare-and-swap to kCallServing, runs it
//   after the recorded writes, and stores kCallServed), and the caller
//   sleeps, waking the sleeping engine, until it is served. It runs the
//   call itself under the engine lock only when no block can come
//   (noBlockForEngineCall), or once kUnservedCallBlocks came without
//   serving it (the lock busy with an operation, the engine not ready: such
//   blocks are silent anyway); it takes the call back with a
//   compare-and-swap first, so a call runs once, and one a block has begun
//   is waited for to its end. A thread that holds the engine lock already
//   (an operation, an engine callback) runs it at once.
#include "PluginFramework/Shell/zorvpluginshell.h"

#include <chrono>
#include <mutex>
#include <thread>

CZorvPluginShell::Tell::Tell(int nParams) : nEditor(new std::atomic<uint8_t>[nParams])
{
    // Before the host holds the instance (see Published's).
    for (int i = 0; i < nParams; i++)
        nEditor[i].store(0, std::memory_order_relaxed);
}

void CZorvPluginShell::catchUp()
{
    // Not from inside a block (an engine callback reading a text).
    if (inBlock())
        return;
    refreshTexts();
    if (m_Tell.bParameters.exchange(false, std::memory_order_acq_rel))
        for (int i = 0; i < m_nParams; i++)
            if (m_Tell.nEditor[i].exchange(0, std::memory_order_relaxed) != 0)
                notifyEditorParameter(i, m_Published.fValues[i].load());
    const bool bState = m_Tell.bState.exchange(false, std::memory_order_acq_rel);
    if (bState)
        if (CZorvEditorClient* ptrClient = m_Tell.ptrClient.load())
            ptrClient->stateChanged();
    if (m_Tell.bHost.exchange(false, std::memory_order_acq_rel))
        updateDisplay();
    deliverEditorMidi();
    deliverMarkedNotifications();
}

void CZorvPluginShell::tellEditorLater(int nIndex)
{
    m_Tell.nEditor[nIndex].store(1, std::memory_order_relaxed);
    m_Tell.bParameters.store(true, std::memory_order_release);
}

bool CZorvPluginShell::inAudioCall() const
{
    const std::thread::id self = std::this_thread::get_id();
    return m_Midi.eventsThread.load() == self || m_Block.renderingThread.load() == self;
}

void CZorvPluginShell::tellEditorMidi(int nChannel, int nCode, int nData1, int nData2, double fValue)
{
    if (!inAudioCall())
    {
        if (CZorvEditorClient* ptrClient = m_Tell.ptrClient.load())
            ptrClient->midiMessage(nChannel, nCode, nData1, nData2, fValue);
        return;
    }
    const uint32_t nWritten = m_Tell.nMidiWritten.load(std::memory_order_relaxed);
    if (nWritten - m_Tell.nMidiRead.load(std::memory_order_acquire) >= kEditorMidiSlots)
        return;
    EditorMidi& m = m_Tell.midi[nWritten % kEditorMidiSlots];
    m.fValue = fValue;
    m.nChannel = (int16_t)nChannel;
    m.nCode = (int16_t)nCode;
    m.nData1 = (int16_t)nData1;
    m.nData2 = (int16_t)nData2;
    m_Tell.nMidiWritten.store(nWritten + 1, std::memory_order_release);
}

void CZorvPluginShell::deliverEditorMidi()
{
    // One reader at a time; a thread that finds another delivering leaves
    // the rest to it or to the next idle call (and an editor that idles the
    // host from its own midiMessage does not deliver twice).
    std::unique_lock<std::mutex> reader(m_Tell.midiReader, std::try_to_lock);
    if (!reader.owns_lock())
        return;
    uint32_t nRead = m_Tell.nMidiRead.load(std::memory_order_relaxed);
    const uint32_t nWritten = m_Tell.nMidiWritten.load(std::memory_order_acquire);
    for (; nRead != nWritten; nRead++)
    {
        const EditorMidi m = m_Tell.midi[nRead % kEditorMidiSlots];
        m_Tell.nMidiRead.store(nRead + 1, std::memory_order_release);
        if (CZorvEditorClient* ptrClient = m_Tell.ptrClient.load())
            ptrClient->midiMessage(m.nChannel, m.nCode, m.nData1, m.nData2, m.fValue);
    }
}

void CZorvPluginShell::notifyEditorParameter(int nIndex, float fValue)
{
    if (CZorvEditorClient* ptrClient = m_Tell.ptrClient.load())
        ptrClient->parameterChanged(nIndex, fValue);
}

void CZorvPluginShell::notifyEditorState()
{
    if (CZorvEditorClient* ptrClient = m_Tell.ptrClient.load())
        ptrClient->stateChanged();
    updateDisplay();
}

bool CZorvPluginShell::noBlockForEngineCall() const
{
    // This thread renders the host's blocks (a host that renders and runs
    // its editor on one thread): none comes while it is here.
    if (onAudioThread() || m_Host.bSuspended.load())
        return true;
    if (m_Host.nBlocksCome.load(std::memory_order_acquire) == 0 && !m_Host.bResumed.load())
        return true;
    return !blockCameLately();
}

void CZorvPluginShell::runEngineCall(void (*fnCall)(void*), void* ptrCall, bool bPublish)
{
    CZorvEngineLock& engine = engineMutex();
    // Lock held, off the audio thread: as a block would, after the recorded
    // writes (their texts formatted here, as a getter's refresh does).
    auto runHeld = [&] {
        if (bPublish)
        {
            engineOperation([&] { fnCall(ptrCall); });
            return;
        }
        if (m_bInitialised && applyRecordedWrites())
        {
            storeMarkedValues(false);
            formatMarkedTexts(m_nParams + m_Published.nProgramNames + 1);
        }
        fnCall(ptrCall);
        // What the call changed (anything a save stores) is the save's
        // too, as after a block.
        if (m_bInitialised)
        {
            m_Saves.bWholeState = true;
            publishSavedState();
        }
    };
    // An operation takes the save exclusion before the engine lock.
    auto runHere = [&] {
        if (bPublish)
        {
            engineOperation([&] { fnCall(ptrCall); });
            return;
        }
        std::lock_guard<CZorvEngineLock> lock(engine);
        runHeld();
    };
    // Held by this thread already: an operation or an engine callback (a
    // block's own calls never come here; one that did runs the call as it
    // is).
    if (engine.try_lock_again())
    {
        std::lock_guard<CZorvEngineLock> lock(engine, std::adopt_lock);
        if (inBlock())
            fnCall(ptrCall);
        else
            runHeld();
        return;
    }
    std::lock_guard<std::mutex> caller(m_Call.callers);
    if (noBlockForEngineCall())
    {
        runHere();
        return;
    }
    m_Call.fnCall = fnCall;
    m_Call.ptrCall = ptrCall;
    m_Call.bPublish = bPublish;
    const uint32_t nBlocksAtRequest = m_Host.nBlocksCome.load(std::memory_order_acquire);
    m_Call.nState.store(kCallRequested, std::memory_order_release);
    for (;;)
    {
        // A sleeping engine wakes (a block may have marked it asleep since
        // the last look): the next block runs it and serves the call.
        m_Host.ptrSleepMark->wake();
        const uint32_t nState = m_Call.nState.load(std::memory_order_acquire);
        if (nState == kCallServed)
            break;
        if (nState == kCallRequested &&
            (noBlockForEngineCall() ||
             m_Host.nBlocksCome.load(std::memory_order_acquire) - nBlocksAtRequest > kUnservedCallBlocks))
        {
            uint32_t nExpected = kCallRequested;
            if (m_Call.nState.compare_exchange_strong(nExpected, kCallIdle, std::memory_order_acq_rel))
            {
                runHere();
                return;
            }
            continue;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    m_Call.nState.store(kCallIdle, std::memory_order_relaxed);
}

void CZorvPluginShell::serveEngineCall()
{
    uint32_t nExpected = kCallRequested;
    if (!m_Call.nState.compare_exchange_strong(nExpected, kCallServing, std::memory_order_acquire,
                                               std::memory_order_relaxed))
        return;
    m_Call.fnCall(m_Call.ptrCall);
    if (m_Call.bPublish)
        markEveryValue(false);
    m_Call.nState.store(kCallServed, std::memory_order_release);
}
