// Saves and the bytes kept for the host (CZorvPluginShell's part).
//
// - A save (saveOperation) holds the save lock for its whole run; engine
//   operations and the lifecycle calls (suspend, resume, rate, block size,
//   program, chunk loads) take it too, blocks never (SaveExclusion; a
//   block's own engine calls skip it).
// - It frees the bytes the last save handed out as it begins: the host
//   held them until this save, as it may.
// - Its snapshot comes from a block (takeSnapshot, serveSnapshot): the
//   request wakes a sleeping engine and the saver sleeps, 100 us at a
//   time, while a block may come (zorvshellenginelock.cpp says when); the
//   next block that runs the engine runs the capture at its start. When
//   no block can come, or a lifecycle call or close waits, or more than
//   kUnservedBlocks came without serving it, the saver takes the engine
//   lock for the capture alone.
// - The write serialises straight into chunkBuffer's bytes, the ones the
//   host is handed (handChunk): one chunk alive at a time. A failed write
//   frees them and hands out none (data nullptr, length 0).
// - The bytes stay the host's until this instance's next save or its close.
// - finishSave tells the editor and the host, from the saver's thread.
// - Fields: m_Saves, under the save lock but for the snapshot handshake
//   (nSnapshot): the saver sets the capture, then stores the request with
//   release; the block reads it with acquire and stores served with
//   release; the saver acquires that. A close waits on nRunning
//   (zorvpluginshell.cpp).
#include "PluginFramework/Shell/zorvpluginshell.h"

#include <chrono>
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

void CZorvPluginShell::takeSnapshot(void (*fnCapture)(void*), void* ptrCapture)
{
    m_Saves.fnCapture = fnCapture;
    m_Saves.ptrCapture = ptrCapture;
    m_Saves.nSnapshot.store(kSnapshotRequested, std::memory_order_release);
    // A sleeping engine wakes: the next block runs it and serves the request.
    m_Host.ptrSleepMark->wake();
    // A block that can come is waited for, as long as the host's own rhythm
    // says one still may: blocks of every kind count (a block that skips the
    // sleeping engine shows the host renders). None is waited for on the
    // thread that renders, while the host keeps the instance suspended, once
    // a lifecycle call waits for the save, before a first block with no note
    // for it (a deactivated instance in a saved session), or once blocks
    // come that cannot serve it (busy, not ready).
    if (!onAudioThread())
    {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        auto seenAt = start;
        uint32_t nSeen = m_Host.nBlocksCome.load(std::memory_order_acquire);
        uint32_t nUnserved = 0;
        while (m_Saves.nSnapshot.load(std::memory_order_acquire) != kSnapshotServed)
        {
            if (m_Host.nLifecycleWaiting.load() != 0 || m_Host.bSuspended.load())
                break;
            const auto now = Clock::now();
            const uint32_t nBlocks = m_Host.nBlocksCome.load(std::memory_order_acquire);
            if (nBlocks != nSeen)
            {
                nUnserved += nBlocks - nSeen;
                nSeen = nBlocks;
                seenAt = now;
                if (nUnserved > kUnservedBlocks)
                    break;
            }
            else if (nBlocks == 0)
            {
                // The first block: once resumed or with a note waiting for
                // it, briefly.
                if ((!m_Host.bKeyBeforeFirstBlock.load() && !m_Host.bResumed.load()) ||
                    now - start > std::chrono::microseconds(kFirstBlockWaitMicroseconds))
                    break;
            }
            else if (!blockCameLately() && now - seenAt > std::chrono::microseconds(quietLimitMicroseconds()))
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    if (m_Saves.nSnapshot.load(std::memory_order_acquire) != kSnapshotServed)
    {
        // No block can come: the host is not rendering. The engine lock is
        // held just for the capture (the texts are left to the save's end);
        // a block that served the request meanwhile has finished with it
        // once the lock is ours.
        std::lock_guard<CZorvEngineLock> lock(engineMutex());
        uint32_t nExpected = kSnapshotRequested;
        if (m_Saves.nSnapshot.compare_exchange_strong(nExpected, kSnapshotIdle, std::memory_order_acq_rel))
        {
            if (applyRecordedWrites())
                storeMarkedValues(false);
            fnCapture(ptrCapture);
        }
    }
    m_Saves.nSnapshot.store(kSnapshotIdle, std::memory_order_release);
    m_Saves.fnCapture = nullptr;
    m_Saves.ptrCapture = nullptr;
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

void CZorvPluginShell::serveSnapshot()
{
    if (m_Saves.nSnapshot.load(std::memory_order_acquire) != kSnapshotRequested)
        return;
    m_Saves.fnCapture(m_Saves.ptrCapture);
    m_Saves.nSnapshot.store(kSnapshotServed, std::memory_order_release);
}

void CZorvPluginShell::finishSave()
{
    // The editor hears of every save (a bank save stores the edit buffer);
    // whatever blocks changed meanwhile is delivered with it.
    m_Tell.bState.store(true);
    m_Tell.bHost.store(true);
    catchUp();
}
