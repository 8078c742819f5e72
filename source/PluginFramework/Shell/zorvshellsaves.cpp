// Saves and the bytes kept for the host (CZorvPluginShell's part).
//
// - A save (saveOperation) holds the save lock for its whole run; engine
//   operations and the lifecycle calls (suspend, resume, rate, block size,
//   program, chunk loads) take it too, blocks never (SaveExclusion; a
//   block's own engine calls skip it).
// - It frees the bytes the last save handed out as it begins: the host
//   held them until this save, as it may.
// - It waits for no block, in any host state. The state it stores that
//   blocks change is one copy the engine publishes in place
//   (publishSavedState, engine lock held; zorvsavedstate.h): at the end of
//   a block that changed it (applied writes, the engine's own changes, a
//   MIDI program change), at the end of every operation and in
//   initialiseShell. A block writes only what changed since the last
//   publish (the product's captureSavedChanges over the parameters marked
//   meanwhile); the whole copy is captured only where everything may have
//   changed. The writer never waits and never allocates; the saver reads
//   the copy whole between two publishes.
// - Beside each parameter's bytes the copy holds the stamp of the host's
//   latest write to it that the engine had applied. The saver applies, in
//   the order they were made, the writes the copy lacks: those pending and
//   those whose latest stamp differs from the copy's (applied by a block
//   that has not published yet, or under way), through the product's
//   applyWriteToSavedState, which follows the same rule the engine's cook
//   does: the chunk holds the host's last write, whether or not a block
//   came after it, and a write that has returned is in every save that
//   starts after it.
// - While no block can come (suspended; never resumed and never rendered)
//   the saver takes the engine lock instead: it applies the recorded writes
//   to the engine, as a block would, and captures the state itself.
// - The write serialises straight into chunkBuffer's bytes, the ones the
//   host is handed (handChunk): one chunk alive at a time. A failed write
//   frees them and hands out none (data nullptr, length 0).
// - The bytes stay the host's until this instance's next save or its close.
// - finishSave leaves the editor and the host to hear of the save from the
//   host's next idle call: a save calls no one back before it returns, and
//   a save started again from inside one (a host callback on the saver's
//   thread) hands out nothing and frees nothing (saveOperation).
// - Fields: m_Saves, under the save lock but for the published copy (its
//   words and count atomics, written under the engine lock) and what the
//   writer keeps under the engine lock (the capture, the applied stamps,
//   the marks). A close waits on nRunning (zorvpluginshell.cpp).
#include "PluginFramework/Shell/zorvpluginshell.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

CZorvPluginShell::SaveExclusion::SaveExclusion(CZorvPluginShell& shell) : m_Shell(shell), m_bHeld(false)
{
    // A block's own engine calls never wait for a save.
    if (m_Shell.inBlock())
        return;
    m_Shell.m_Saves.mutex.lock();
    m_bHeld = true;
}

CZorvPluginShell::SaveExclusion::~SaveExclusion()
{
    if (m_bHeld)
        m_Shell.m_Saves.mutex.unlock();
}

void CZorvPluginShell::publishSavedState()
{
    m_Saves.bStateChanged = false;
    if (m_Saves.nStateSize == 0 || !m_bInitialised)
        return;
    CZorvSavedState& published = m_Saves.published;
    published.beginPublish();
    // What changed, when the product can say: the bytes of the parameters
    // marked since the last publish, and their stamps. Otherwise (and after
    // whatever may have changed everything) the whole copy.
    if (m_Saves.bWholeState ||
        !captureSavedChanges(published, m_Saves.nSavedList.get(), m_Saves.nSavedCount))
    {
        captureSavedState(m_Saves.ptrCapture.get());
        published.writeAll(m_Saves.ptrCapture.get());
        for (int i = 0; i < m_nParams; i++)
            published.writeStamp(i, m_Saves.nAppliedStamps[i]);
    }
    else
    {
        for (int n = 0; n < m_Saves.nSavedCount; n++)
        {
            const int i = m_Saves.nSavedList[n];
            published.writeStamp(i, m_Saves.nAppliedStamps[i]);
        }
    }
    published.endPublish();
    for (int n = 0; n < m_Saves.nSavedCount; n++)
        m_Saves.bSavedMark[m_Saves.nSavedList[n]] = 0;
    m_Saves.nSavedCount = 0;
    m_Saves.bWholeState = false;
}

void CZorvPluginShell::takeSavedState()
{
    unsigned char* const ptrState = m_Saves.ptrScratch.get();
    if (m_Saves.nStateSize == 0 || ptrState == nullptr)
        return;
    // No block can come: suspended, or never resumed nor rendered (and no
    // note waiting for a first block). The engine is the saver's for the
    // moment (an operation's or a getter's hold ends on its own).
    if (m_Host.bSuspended.load() || (m_Host.nBlocksCome.load(std::memory_order_acquire) == 0 &&
                                     !m_Host.bResumed.load() && !m_Host.bKeyBeforeFirstBlock.load()))
    {
        std::lock_guard<CZorvEngineLock> lock(engineMutex());
        if (applyRecordedWrites())
        {
            storeMarkedValues(false);
            // Later saves, once blocks come, start from what these changed.
            publishSavedState();
        }
        captureSavedState(ptrState);
        return;
    }
    // Blocks may come: the published copy, read whole between two
    // publishes. A publish is a few microseconds of a block under way (the
    // whole copy only after an operation or a program change), so a read
    // that met one is soon read again; a saver that keeps meeting them
    // gives its processor to the block.
    for (int nTries = 0; !m_Saves.published.read(ptrState, m_Saves.nScratchStamps.get()); nTries++)
    {
        if (nTries >= 8)
            std::this_thread::yield();
    }
    // The host's writes the copy lacks: pending (recorded, no block has
    // applied them), or applied by a block that has not published yet (a
    // latest stamp other than the copy's). Each parameter's latest, applied
    // in the order made; a write under way (its stamp taken) counts as made,
    // which changes nothing once it lands.
    int nCount = 0;
    for (int i = 0; i < m_nParams; i++)
    {
        const bool bPending = m_Published.nPending[i].load() != kNotPending;
        const uint32_t nWritten = m_Published.nStamps[i].load();
        if (!bPending && nWritten == m_Saves.nScratchStamps[i])
            continue;
        m_Saves.writes[nCount++] = SavedWrite{i, nWritten, m_Published.fRecorded[i].load()};
    }
    // Every stamp read above was taken before this one: ages around the
    // clock, stamps wrapping after 2^32 writes.
    const uint32_t nNext = m_Published.nNextStamp.load();
    for (int k = 0; k < nCount; k++)
        m_Saves.writes[k].nAge = nNext - m_Saves.writes[k].nAge;
    // The oldest first (the largest age).
    std::sort(m_Saves.writes.get(), m_Saves.writes.get() + nCount,
              [](const SavedWrite& a, const SavedWrite& b) { return a.nAge > b.nAge; });
    for (int k = 0; k < nCount; k++)
        applyWriteToSavedState(ptrState, m_Saves.writes[k].nIndex, m_Saves.writes[k].fValue);
}

void CZorvPluginShell::dropChunk()
{
    m_Saves.ptrChunk.reset();
    m_Saves.nChunkSize = 0;
}

unsigned char* CZorvPluginShell::chunkBuffer(uint64_t nLength)
{
    // Under the save lock (a save's write), the last save's bytes gone.
    dropChunk();
    if (nLength == 0 || nLength > (uint64_t)INT32_MAX)
        return nullptr;
    m_Saves.ptrChunk.reset(new (std::nothrow) unsigned char[nLength]);
    if (m_Saves.ptrChunk != nullptr)
        m_Saves.nChunkSize = (uint32_t)nLength;
    return m_Saves.ptrChunk.get();
}

VstInt32 CZorvPluginShell::handChunk(bool bWritten, void** data)
{
    if (!bWritten)
        dropChunk();
    if (data != nullptr)
        *data = m_Saves.ptrChunk.get();
    return (VstInt32)m_Saves.nChunkSize;
}

void CZorvPluginShell::finishSave()
{
    // The editor and the host hear of every save (a bank save stores the
    // edit buffer), from the host's next idle call: never from inside the
    // save, where a host that answers updateDisplay by saving again would
    // be handed bytes while it still reads the first save's.
    m_Tell.bState.store(true);
    m_Tell.bHost.store(true);
}
