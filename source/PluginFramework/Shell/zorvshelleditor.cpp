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
#include "PluginFramework/Shell/zorvpluginshell.h"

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
