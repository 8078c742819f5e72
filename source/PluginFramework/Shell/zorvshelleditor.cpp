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
// - engineCall (the editor's edits of engine state; what it only reads
//   comes from what is published): while the host renders, the engine
//   lock is the audio thread's, and an editor that held it even for a few
//   microseconds (or lost its processor holding it) would cost a block its
//   sound. So a call is handed to the next block (m_Call: the caller stores
//   it, then nState kCallRequested with release; the block takes it with a
//   compare-and-swap to kCallServing, runs it after the recorded writes,
//   and stores kCallServed), and the caller sleeps, waking the sleeping
//   engine, until it is served. It runs the call itself only when no block
//   can come (noBlockForEngineCall), or once kUnservedCallBlocks came
//   without serving it (the lock busy with an operation, the engine not
//   ready: such blocks are silent anyway); it takes the call back with a
//   compare-and-swap first, so a call runs once, and one a block has begun
//   is waited for to its end. A thread that holds the engine lock already
//   (an operation, an engine callback) runs it at once.
// - Locks: the slot's mutex (callers) is held only while a call waits for
//   its block, and nothing else is taken under it. A call run here takes
//   the save exclusion (when it asks for it) and then the engine lock, the
//   order of operations and lifecycle calls, with the slot let go; so a
//   save, a program change or a chunk load never waits behind a call that
//   waits for a block, and one made from a save's notice (the save
//   exclusion held) takes the slot after it, as everyone does. Under the
//   lock it looks again whether a block may come (a resume, a block that
//   came meanwhile) and, if so, hands the call to it after all. A block
//   that serves a call excluding saves try_locks the save exclusion; one
//   that finds a save running leaves the call to the next (m_Call.nDeferred,
//   not counted as unserved).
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

void CZorvPluginShell::runEngineCallHeld(void (*fnCall)(void*), void* ptrCall, unsigned nFlags)
{
    // As a block would: the recorded writes first, then the call, then what
    // it marked changed; the texts are left to the blocks' budget and the
    // getters (formatted from the value, without the lock), so the hold
    // costs what the call changed and no more.
    noteEngineActivity();
    if (m_bInitialised && applyRecordedWrites())
        storeMarkedValues(false);
    fnCall(ptrCall);
    if (!m_bInitialised)
        return;
    if ((nFlags & kCallPublishes) != 0)
        publishEngineChanges();
    // What the call changed (anything a save stores) is the save's too, as
    // after a block.
    m_Saves.bWholeState = true;
    publishSavedState();
}

bool CZorvPluginShell::runEngineCallHere(void (*fnCall)(void*), void* ptrCall, unsigned nFlags, bool bUnserved)
{
    // The one order: the save exclusion, then the engine lock (as operations
    // and lifecycle calls take them), and neither while the call waits for
    // a block.
    std::unique_lock<std::recursive_mutex> saves(m_Saves.mutex, std::defer_lock);
    if ((nFlags & kCallExcludesSaves) != 0)
        saves.lock();
    std::lock_guard<CZorvEngineLock> lock(engineMutex());
    // Looked at again with the lock held: a resume stores that it resumed
    // before it takes the lock itself, so a call that holds the lock either
    // sees the resume and lets go at once, or the resume waits the call's
    // few microseconds before the host may render; and a block that came
    // since the first look shows here too.
    if (!bUnserved && !noBlockForEngineCall())
        return false;
    const QuietHold quiet(m_Host);
    runEngineCallHeld(fnCall, ptrCall, nFlags);
    return true;
}

void CZorvPluginShell::runEngineCall(void (*fnCall)(void*), void* ptrCall, unsigned nFlags)
{
    CZorvEngineLock& engine = engineMutex();
    // Held by this thread already: an operation (which holds the save
    // exclusion too) or an engine callback (a block's own calls never come
    // here; one that did runs the call as it is).
    if (engine.try_lock_again())
    {
        std::lock_guard<CZorvEngineLock> lock(engine, std::adopt_lock);
        if (inBlock())
            fnCall(ptrCall);
        else
            runEngineCallHeld(fnCall, ptrCall, nFlags);
        return;
    }
    for (;;)
    {
        if (noBlockForEngineCall() && runEngineCallHere(fnCall, ptrCall, nFlags, false))
            return;
        // Handed to the next block; the caller holds nothing else while it
        // waits.
        std::unique_lock<std::mutex> caller(m_Call.callers);
        m_Call.fnCall = fnCall;
        m_Call.ptrCall = ptrCall;
        m_Call.nFlags = nFlags;
        const uint32_t nBlocksAtRequest = m_Host.nBlocksCome.load(std::memory_order_acquire);
        const uint32_t nDeferredAtRequest = m_Call.nDeferred.load(std::memory_order_acquire);
        m_Call.nState.store(kCallRequested, std::memory_order_release);
        bool bTakenBack = false, bUnserved = false;
        for (;;)
        {
            // A sleeping engine wakes (a block may have marked it asleep
            // since the last look): the next block runs it and serves the
            // call.
            m_Host.ptrSleepMark->wake();
            const uint32_t nState = m_Call.nState.load(std::memory_order_acquire);
            if (nState == kCallServed)
                break;
            const uint32_t nBlocks = m_Host.nBlocksCome.load(std::memory_order_acquire) - nBlocksAtRequest;
            const uint32_t nDeferred = m_Call.nDeferred.load(std::memory_order_acquire) - nDeferredAtRequest;
            bUnserved = nBlocks > nDeferred && nBlocks - nDeferred > kUnservedCallBlocks;
            if (nState == kCallRequested && (noBlockForEngineCall() || bUnserved))
            {
                uint32_t nExpected = kCallRequested;
                if (m_Call.nState.compare_exchange_strong(nExpected, kCallIdle, std::memory_order_acq_rel))
                {
                    bTakenBack = true;
                    break;
                }
                continue;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        if (!bTakenBack)
        {
            m_Call.nState.store(kCallIdle, std::memory_order_relaxed);
            return;
        }
        // Taken back: run here once the slot is let go (a save's notice may
        // reach an engine call while it holds the save exclusion, which this
        // one takes next).
        caller.unlock();
        if (runEngineCallHere(fnCall, ptrCall, nFlags, bUnserved))
            return;
    }
}

bool CZorvPluginShell::serveEngineCall()
{
    uint32_t nExpected = kCallRequested;
    if (!m_Call.nState.compare_exchange_strong(nExpected, kCallServing, std::memory_order_acquire,
                                               std::memory_order_relaxed))
        return false;
    // A save reading what the call changes: tried, never waited for; the
    // call stays asked for, for the next block.
    std::unique_lock<std::recursive_mutex> saves(m_Saves.mutex, std::defer_lock);
    if ((m_Call.nFlags & kCallExcludesSaves) != 0 && !saves.try_lock())
    {
        m_Call.nDeferred.fetch_add(1, std::memory_order_release);
        m_Call.nState.store(kCallRequested, std::memory_order_release);
        return false;
    }
    m_Call.fnCall(m_Call.ptrCall);
    if ((m_Call.nFlags & kCallPublishes) != 0)
        publishEngineChanges();
    m_Call.nState.store(kCallServed, std::memory_order_release);
    return true;
}
