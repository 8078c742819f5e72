// MIDI into engine commands, and the busy-time fold (CZorvPluginShell's
// part).
//
// - Audio thread only: processEvents queues; blocks (zorvshellblocks.cpp)
//   hold, release and route. Nothing here is guarded by a lock or an atomic
//   but m_Midi.eventsThread: the host calls processEvents and its blocks on
//   its audio thread, one at a time. processEvents marks itself there, so
//   that writes the engine makes from MIDI reach the editor from the host's
//   next idle call (inAudioCall).
// - processEvents: MIDI events only; channel messages (status 0x80-0xEF),
//   data bytes masked to 7 bits, handed to the product's translateMidi,
//   which queues commands (queueCommand, at most kCommandsPerMessage a
//   message). The raw message is kept beside its commands, so a block that
//   cannot run folds it. MIDI for the next block wakes a sleeping engine
//   (keyComing).
// - The fold (CZorvMidiFold, zorvmidifold.h): while the engine cannot run
//   (busy, not ready) and when more arrive than a block routes
//   (kMaxBlockMessages, a flood), messages fold into what they leave, in
//   the order they were played. The next block that runs plays the fold at
//   its start, as far as it has room, then its own MIDI at its offsets; a
//   flood's fold follows the block's own MIDI that fitted.
// - routePendingEvents: in a block, lock held; offsets clamped into it.
#include "PluginFramework/Shell/zorvpluginshell.h"

#include <algorithm>
#include <thread>

CZorvPluginShell::Midi::Midi() : pendingEvents(new PendingEvent[kMaxPendingEvents])
{
}

void CZorvPluginShell::queueCommand(int nChannel, int nCommand, int nData1, double fValue, int nData2, int nTime)
{
    if (m_Midi.nPendingEvents >= kMaxPendingEvents)
        return;
    PendingEvent& e = m_Midi.pendingEvents[m_Midi.nPendingEvents++];
    e.nChannel = (int16_t)nChannel;
    e.nCommand = (int16_t)nCommand;
    e.nData1 = (int16_t)nData1;
    e.fValue = (float)fValue;
    e.nData2 = (int16_t)nData2;
    e.nTime = nTime;
}

VstInt32 CZorvPluginShell::processEvents(VstEvents* events)
{
    if (events == nullptr || events->numEvents < 0)
        return 1;
    // Writes the engine makes from MIDI here tell the editor later.
    struct Receiving
    {
        std::atomic<std::thread::id>& thread;
        explicit Receiving(std::atomic<std::thread::id>& t) : thread(t) { thread.store(std::this_thread::get_id()); }
        ~Receiving() { thread.store(std::thread::id()); }
    } receiving(m_Midi.eventsThread);
    for (VstInt32 i = 0; i < events->numEvents; i++)
    {
        const VstEvent* ptrEvent = vstEventList(*events)[i];
        if (ptrEvent == nullptr || ptrEvent->type != kVstMidiType)
            continue;
        const VstMidiEvent* ptrMidi = reinterpret_cast<const VstMidiEvent*>(ptrEvent);
        const int nStatus = (unsigned char)ptrMidi->midiData[0];
        // Channel messages only: a data byte in the status place or a
        // system message is nothing an instrument plays.
        if (nStatus < 0x80 || nStatus >= 0xF0)
            continue;
        const int nData1 = ptrMidi->midiData[1] & 0x7F;
        const int nData2 = ptrMidi->midiData[2] & 0x7F;
        // More than a block routes (a flood): folded, never a note-off lost.
        if (holdMessage(nStatus, nData1, nData2, ptrMidi->deltaFrames))
            continue;
        m_Midi.rawMessages[m_Midi.nRawMessages++] = RawMessage{(uint8_t)nStatus, (uint8_t)nData1, (uint8_t)nData2};
        translateMidi(nStatus & 0xF0, nStatus & 0x0F, nData1, nData2, ptrMidi->deltaFrames);
    }
    // MIDI for the next block (queued or folded): it runs the engine, and
    // if it is the first, no getter takes the lock from it.
    if (m_Midi.nRawMessages != 0 || m_Midi.bHolding)
        keyComing();
    return 1;
}

bool CZorvPluginShell::holdMessage(int nStatus, int nData1, int nData2, int nDelta)
{
    if (!m_Midi.bHeldAfter)
    {
        if (m_Midi.nRawMessages < kMaxBlockMessages && m_Midi.nPendingEvents <= kMaxPendingEvents - kCommandsPerMessage)
            return false;
        if (m_Midi.bHolding)
        {
            // What blocks could not play comes first: the block's own MIDI so
            // far joins it, and what follows queues behind it again.
            holdPendingMessages();
            return false;
        }
        // A flood: what fitted keeps its offsets, the rest plays after it.
        m_Midi.bHeldAfter = true;
        m_Midi.nFoldTime = nDelta < 0 ? 0 : nDelta;
    }
    m_Midi.held.fold(nStatus & 0xF0, nStatus & 0x0F, nData1, nData2);
    m_Midi.bHolding = true;
    return true;
}

void CZorvPluginShell::holdPendingMessages()
{
    // A flood's fold came after the pending messages: it is taken out and
    // folded again behind them.
    int nRefold = 0;
    if (m_Midi.bHeldAfter)
    {
        while (!m_Midi.held.empty())
        {
            int nStatus, nChannel, nData1, nData2;
            m_Midi.held.take(nStatus, nChannel, nData1, nData2);
            m_Midi.refold[nRefold++] = RawMessage{(uint8_t)(nStatus | nChannel), (uint8_t)nData1, (uint8_t)nData2};
        }
        m_Midi.held.clear();
        m_Midi.bHeldAfter = false;
    }
    m_Midi.held.fold(m_Midi.rawMessages, m_Midi.nRawMessages);
    m_Midi.held.fold(m_Midi.refold, nRefold);
    m_Midi.nRawMessages = 0;
    m_Midi.nPendingEvents = 0;
    m_Midi.nFoldTime = 0;
    m_Midi.bHolding = !m_Midi.held.empty();
}

void CZorvPluginShell::releaseHeldMessages()
{
    const int nOwn = m_Midi.nPendingEvents;
    const bool bAfter = m_Midi.bHeldAfter;
    const int nTime = bAfter ? m_Midi.nFoldTime : 0;
    m_Midi.bHeldAfter = false;
    m_Midi.nFoldTime = 0;
    while (!m_Midi.held.empty() && m_Midi.nPendingEvents <= kMaxPendingEvents - kCommandsPerMessage)
    {
        int nStatus, nChannel, nData1, nData2;
        m_Midi.held.take(nStatus, nChannel, nData1, nData2);
        translateMidi(nStatus, nChannel, nData1, nData2, nTime);
    }
    m_Midi.bHolding = !m_Midi.held.empty();
    if (bAfter)
        return;
    // Held from blocks the engine could not run: it plays before the block's
    // own MIDI, which keeps its offsets.
    PendingEvent* const ptrEvents = m_Midi.pendingEvents.get();
    std::rotate(ptrEvents, ptrEvents + nOwn, ptrEvents + m_Midi.nPendingEvents);
    if (!m_Midi.bHolding)
        return;
    // More than the block's room: its own MIDI waits behind the rest, folded.
    m_Midi.held.fold(m_Midi.rawMessages, m_Midi.nRawMessages);
    m_Midi.nPendingEvents -= nOwn;
    m_Midi.nRawMessages = 0;
}

void CZorvPluginShell::routePendingEvents(int nFrames)
{
    for (int i = 0; i < m_Midi.nPendingEvents; i++)
    {
        PendingEvent e = m_Midi.pendingEvents[i];
        // Offsets from the host lie inside the block; anything else is held
        // to it so that no command waits for a sample that never comes.
        e.nTime = e.nTime < 0 ? 0 : (e.nTime >= nFrames ? nFrames - 1 : e.nTime);
        routeCommand(e);
    }
    m_Midi.nPendingEvents = 0;
    m_Midi.nRawMessages = 0;
}
