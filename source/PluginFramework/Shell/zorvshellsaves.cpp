// Saves and the bytes kept for the host (CZorvPluginShell's part).
//
// - A save (saveOperation) holds the save lock for its whole run; engine
//   operations and the lifecycle calls (suspend, resume, rate, block size,
//   program, chunk loads) take it too, blocks never (SaveExclusion; a
//   block's own engine calls skip it).
// - It frees the bytes the last save handed out as it begins: the host
//   held them until this save, as it may.
// - It waits for no block, in any host state. The state it stores that
//   blocks change is a copy the engine publishes (publishSavedState, engine
//   lock held): at the end of a block that changed it (applied writes, the
//   engine's own changes, a MIDI program change), at the end of every
//   operation and in initialiseShell. The copies form a triple buffer: the
//   writer (whoever holds the engine lock) fills a slot of its own and
//   swaps it with the latest; the saver swaps its slot with the latest when
//   one was published since. Neither waits, neither allocates.
// - Each copy carries the write stamp read before its state was captured
//   (and, in a block or an operation, before the writes were applied):
//   every write stamped earlier is in it or still pending. The saver copies
//   the latest into its scratch copy and applies, in the order they were
//   made, the writes pending or stamped since (applyWriteToSavedState): the
//   chunk holds the host's last write, whether or not a block came after it.
// - While no block can come (suspended; never resumed and never rendered)
//   the saver takes the engine lock instead: it applies the recorded writes
//   to the engine, as a block would, and captures the state itself.
// - The write serialises straight into chunkBuffer's bytes, the ones the
//   host is handed (handChunk): one chunk alive at a time. A failed write
//   frees them and hands out none (data nullptr, length 0).
// - The bytes stay the host's until this instance's next save or its close.
// - finishSave tells the editor and the host, from the saver's thread.
// - Fields: m_Saves, under the save lock but for the copies: the writer's
//   slot and the stamps under the engine lock, the saver's slot and the
//   scratch under the save lock, nLatest swapped by both (acq_rel). A close
//   waits on nRunning (zorvpluginshell.cpp).
#include "PluginFramework/Shell/zorvpluginshell.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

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

void CZorvPluginShell::publishSavedState(uint32_t nStamp)
{
    if (m_Saves.nStateSize == 0 || !m_bInitialised)
        return;
    const int nSlot = m_Saves.nWriting;
    captureSavedState(&m_Saves.ptrSlots[(size_t)nSlot * m_Saves.nStateSize]);
    m_Saves.nSlotStamps[nSlot] = nStamp;
    m_Saves.nWriting = m_Saves.nLatest.exchange(nSlot | kSlotFresh, std::memory_order_acq_rel) & ~kSlotFresh;
    m_Saves.bStateChanged = false;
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
        const uint32_t nStamp = m_Published.nNextStamp.load(std::memory_order_relaxed);
        if (applyRecordedWrites())
        {
            storeMarkedValues(false);
            // Later saves, once blocks come, start from what these changed.
            publishSavedState(nStamp);
        }
        captureSavedState(ptrState);
        return;
    }
    // Blocks may come: the latest copy, and the writes since.
    if ((m_Saves.nLatest.load(std::memory_order_acquire) & kSlotFresh) != 0)
        m_Saves.nReading =
            m_Saves.nLatest.exchange(m_Saves.nReading, std::memory_order_acq_rel) & ~kSlotFresh;
    const int nSlot = m_Saves.nReading;
    std::memcpy(ptrState, &m_Saves.ptrSlots[(size_t)nSlot * m_Saves.nStateSize], m_Saves.nStateSize);
    const uint32_t nStamp = m_Saves.nSlotStamps[nSlot];
    // The writes stamped since the copy (stamps from nStamp up to the next
    // one a write takes, around the clock; 0: never written), and those
    // still pending: each parameter's latest, in the order made.
    const uint32_t nSpan = m_Published.nNextStamp.load() - nStamp;
    int nCount = 0;
    for (int i = 0; i < m_nParams; i++)
    {
        const bool bPending = m_Published.nPending[i].load() != kNotPending;
        const uint32_t nWritten = m_Published.nStamps[i].load();
        if (!bPending && (nWritten == 0 || nWritten - nStamp >= nSpan))
            continue;
        m_Saves.writes[nCount++] = SavedWrite{i, nWritten - nStamp, m_Published.fRecorded[i].load()};
    }
    std::sort(m_Saves.writes.get(), m_Saves.writes.get() + nCount,
              [](const SavedWrite& a, const SavedWrite& b) { return (int32_t)(a.nAge - b.nAge) < 0; });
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
    // The editor hears of every save (a bank save stores the edit buffer);
    // whatever blocks changed meanwhile is delivered with it.
    m_Tell.bState.store(true);
    m_Tell.bHost.store(true);
    catchUp();
}
