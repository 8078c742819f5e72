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
#include "PluginFramework/Shell/zorvpluginshell.h"

#include <chrono>
#include <new>
#include <thread>

CZorvPluginShell::SaveExclusion::SaveExclusion(CZorvPluginShell& shell) : m_Shell(shell), m_bHeld(false)
{
    // A block's own engine calls never wait for a save.
    if (m_Shell.m_RenderingThread.load() == std::this_thread::get_id())
        return;
    m_Shell.m_SaveMutex.lock();
    m_bHeld = true;
}

CZorvPluginShell::SaveExclusion::~SaveExclusion()
{
    if (m_bHeld)
        m_Shell.m_SaveMutex.unlock();
}

void CZorvPluginShell::takeSnapshot(void (*fnCapture)(void*), void* ptrCapture)
{
    m_fnCapture = fnCapture;
    m_ptrCapture = ptrCapture;
    m_nSnapshot.store(kSnapshotRequested, std::memory_order_release);
    // A sleeping engine wakes: the next block runs it and serves the request.
    m_ptrSleepMark->wake();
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
        uint32_t nSeen = m_nBlocksCome.load(std::memory_order_acquire);
        uint32_t nUnserved = 0;
        while (m_nSnapshot.load(std::memory_order_acquire) != kSnapshotServed)
        {
            if (m_nLifecycleWaiting.load() != 0 || m_bSuspended.load())
                break;
            const auto now = Clock::now();
            const uint32_t nBlocks = m_nBlocksCome.load(std::memory_order_acquire);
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
                if ((!m_bKeyBeforeFirstBlock.load() && !m_bResumed.load()) ||
                    now - start > std::chrono::microseconds(kFirstBlockWaitMicroseconds))
                    break;
            }
            else if (!blockCameLately() && now - seenAt > std::chrono::microseconds(quietLimitMicroseconds()))
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    if (m_nSnapshot.load(std::memory_order_acquire) != kSnapshotServed)
    {
        // No block can come: the host is not rendering. The engine lock is
        // held just for the capture (the texts are left to the save's end);
        // a block that served the request meanwhile has finished with it
        // once the lock is ours.
        std::lock_guard<CZorvEngineLock> lock(engineMutex());
        uint32_t nExpected = kSnapshotRequested;
        if (m_nSnapshot.compare_exchange_strong(nExpected, kSnapshotIdle, std::memory_order_acq_rel))
        {
            if (applyRecordedWrites())
                storeMarkedValues(false);
            fnCapture(ptrCapture);
        }
    }
    m_nSnapshot.store(kSnapshotIdle, std::memory_order_release);
    m_fnCapture = nullptr;
    m_ptrCapture = nullptr;
}

void CZorvPluginShell::dropChunk()
{
    m_ptrChunk.reset();
    m_nChunkSize = 0;
}

unsigned char* CZorvPluginShell::chunkBuffer(uint64_t nLength)
{
    // Under the save lock (a save's write), the last save's bytes gone.
    dropChunk();
    if (nLength == 0 || nLength > (uint64_t)INT32_MAX)
        return nullptr;
    m_ptrChunk.reset(new (std::nothrow) unsigned char[nLength]);
    if (m_ptrChunk != nullptr)
        m_nChunkSize = (uint32_t)nLength;
    return m_ptrChunk.get();
}

VstInt32 CZorvPluginShell::handChunk(bool bWritten, void** data)
{
    if (!bWritten)
        dropChunk();
    if (data != nullptr)
        *data = m_ptrChunk.get();
    return (VstInt32)m_nChunkSize;
}

void CZorvPluginShell::serveSnapshot()
{
    if (m_nSnapshot.load(std::memory_order_acquire) != kSnapshotRequested)
        return;
    m_fnCapture(m_ptrCapture);
    m_nSnapshot.store(kSnapshotServed, std::memory_order_release);
}

void CZorvPluginShell::finishSave()
{
    // The editor hears of every save (a bank save stores the edit buffer);
    // whatever blocks changed meanwhile is delivered with it.
    m_bTellState.store(true);
    m_bTellHost.store(true);
    catchUp();
}
