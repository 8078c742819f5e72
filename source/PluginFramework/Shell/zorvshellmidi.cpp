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
// - The fold (HeldFold): while the engine cannot run (busy, not ready) and
//   when more arrive than a block routes (kMaxBlockMessages, a flood),
//   messages fold into what they leave, in the order they were played,
//   bounded and O(1) a message. The next block that runs plays the fold at
//   its start, as far as it has room, then its own MIDI at its offsets; a
//   flood's fold follows the block's own MIDI that fitted.
// - routePendingEvents: in a block, lock held; offsets clamped into it.
#include "PluginFramework/Shell/zorvpluginshell.h"

#include <algorithm>
#include <cstring>
#include <iterator>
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

// The fold keeps what order means to an instrument: the order of key presses
// (last-note priority), a release before or after the pedal went down (a
// note ended, or held by the pedal), the first move of each controller (MIDI
// learn binds it). What it drops changes nothing that is left: a key pressed
// and released again, controller values between the first and the latest, a
// pedal's moves that release or hold no key differently.

void CZorvPluginShell::HeldFold::clear()
{
    std::fill(std::begin(nPrev), std::end(nPrev), kNone);
    std::fill(std::begin(nNext), std::end(nNext), kNone);
    std::fill(std::begin(nValue), std::end(nValue), 0);
    nPrev[kHead] = nNext[kHead] = kHead;
    std::memset(nEpoch, 0, sizeof(nEpoch));
    nBarriers = 0;
    std::fill(std::begin(nPedalRun), std::end(nPedalRun), kNone);
}

void CZorvPluginShell::HeldFold::unlink(int n)
{
    if (!linked(n))
        return;
    nNext[nPrev[n]] = nNext[n];
    nPrev[nNext[n]] = nPrev[n];
    nPrev[n] = kNone;
}

void CZorvPluginShell::HeldFold::append(int n, int nNewValue)
{
    unlink(n);
    const uint16_t nLast = nPrev[kHead];
    nPrev[n] = nLast;
    nNext[n] = kHead;
    nNext[nLast] = (uint16_t)n;
    nPrev[kHead] = (uint16_t)n;
    nValue[n] = (uint16_t)nNewValue;
}

void CZorvPluginShell::HeldFold::fold(int nStatus, int nChannel, int nData1, int nData2)
{
    const int nBase = nChannel * kPerChannel;
    switch (nStatus)
    {
    case 0x90:
        if (nData2 > 0)
        {
            // The latest press of a key is its place among the others.
            append(nBase + kPress + nData1, nData2);
            break;
        }
        nData2 = 64;
        [[fallthrough]];
    case 0x80:
        // A key pressed meanwhile and released again has ended. The first
        // release stays where it was played: it ends what sounded before,
        // on whichever side of a pedal press it came.
        unlink(nBase + kPress + nData1);
        if (!linked(nBase + kRelease + nData1))
            append(nBase + kRelease + nData1, nData2);
        break;
    case 0xA0:
        append(nBase + kKeyPressure + nData1, nData2);
        break;
    case 0xB0:
        if (nData1 == 120 || nData1 == 123)
        {
            // The keys pressed before it end with it.
            for (int k = 0; k < 128; k++)
                unlink(nBase + kPress + k);
            append(nBase + (nData1 == 120 ? kAllSoundOff : kAllNotesOff), nData2);
        }
        else if (nData1 == 121)
        {
            append(nBase + kResetControllers, nData2);
            nBarriers++;
        }
        else if (nData1 == 64)
            pedal(nBase, nChannel, nData2);
        else
            controller(nBase, nChannel, nData1, nData2);
        break;
    case 0xC0:
        append(nBase + kProgram, nData1);
        nBarriers++;
        break;
    case 0xD0:
        append(nBase + kPressure, nData1);
        break;
    case 0xE0:
        append(nBase + kBend, nData1 | (nData2 << 7));
        break;
    default:
        break;
    }
}

void CZorvPluginShell::HeldFold::fold(const RawMessage* ptrMessages, int nCount)
{
    for (int i = 0; i < nCount; i++)
    {
        const RawMessage& m = ptrMessages[i];
        fold(m.nStatus & 0xF0, m.nStatus & 0x0F, m.nData1, m.nData2);
    }
}

void CZorvPluginShell::HeldFold::controller(int nBase, int nChannel, int nController, int nNewValue)
{
    // The first move keeps its place, with the latest value until a program
    // change or reset comes after it; from then the latest move has a node
    // of its own, after them. (A first move already played leaves only the
    // latest.)
    const int nFirst = nBase + kFirstMove + nController;
    const int nLatest = nBase + kLatestMove + nController;
    uint16_t& nFirstEpoch = nEpoch[nChannel][nController];
    uint16_t& nLatestEpoch = nEpoch[nChannel][128 + nController];
    if (!linked(nLatest))
    {
        if (!linked(nFirst))
        {
            append(nFirst, nNewValue);
            nFirstEpoch = nBarriers;
            return;
        }
        if (nFirstEpoch == nBarriers)
        {
            nValue[nFirst] = (uint16_t)nNewValue;
            return;
        }
    }
    else if (nLatestEpoch == nBarriers)
    {
        nValue[nLatest] = (uint16_t)nNewValue;
        return;
    }
    append(nLatest, nNewValue);
    nLatestEpoch = nBarriers;
}

void CZorvPluginShell::HeldFold::pedal(int nBase, int nChannel, int nNewValue)
{
    // The pedal's first move, then its latest release and its latest press,
    // each where it was played. A move that keeps the pedal as it was only
    // changes the value (unless a reset or program change came since). A
    // release moves to the end (whatever keys were let go under an earlier
    // press end there as they did at the real one), and so does a press
    // (keys let go before it end, those after it are held).
    const bool bDown = nNewValue >= 64;
    const int nRun = nPedalRun[nChannel];
    uint16_t& nRunEpoch = nEpoch[nChannel][128 + 64]; // the pedal has no latest-move node
    int n;
    if (nRun != kNone && linked(nRun))
    {
        if ((nValue[nRun] >= 64) == bDown && nRunEpoch == nBarriers)
        {
            nValue[nRun] = (uint16_t)nNewValue;
            return;
        }
        n = nBase + (bDown ? kPedalDown : kPedalUp);
    }
    else
    {
        // None held, or all of it played: a first move again.
        n = nBase + kFirstMove + 64;
        if (linked(n))
            n = nBase + (bDown ? kPedalDown : kPedalUp);
    }
    append(n, nNewValue);
    nPedalRun[nChannel] = (uint16_t)n;
    nRunEpoch = nBarriers;
}

void CZorvPluginShell::HeldFold::take(int& nStatus, int& nChannel, int& nData1, int& nData2)
{
    const int n = nNext[kHead];
    unlink(n);
    nChannel = n / kPerChannel;
    const int k = n % kPerChannel;
    const int v = nValue[n];
    nData2 = 0;
    if (k < kRelease)
    {
        nStatus = 0x90;
        nData1 = k - kPress;
        nData2 = v;
    }
    else if (k < kKeyPressure)
    {
        nStatus = 0x80;
        nData1 = k - kRelease;
        nData2 = v;
    }
    else if (k < kFirstMove)
    {
        nStatus = 0xA0;
        nData1 = k - kKeyPressure;
        nData2 = v;
    }
    else if (k < kPedalUp)
    {
        nStatus = 0xB0;
        nData1 = k < kLatestMove ? k - kFirstMove : k - kLatestMove;
        nData2 = v;
    }
    else
    {
        nStatus = 0xB0;
        nData2 = v;
        switch (k)
        {
        case kBend:
            nStatus = 0xE0;
            nData1 = v & 0x7F;
            nData2 = v >> 7;
            break;
        case kPressure:
            nStatus = 0xD0;
            nData1 = v;
            nData2 = 0;
            break;
        case kProgram:
            nStatus = 0xC0;
            nData1 = v;
            nData2 = 0;
            break;
        case kAllSoundOff:
            nData1 = 120;
            break;
        case kResetControllers:
            nData1 = 121;
            break;
        case kAllNotesOff:
            nData1 = 123;
            break;
        default: // kPedalUp, kPedalDown
            nData1 = 64;
            break;
        }
    }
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
