// Who may take the engine lock, and when; the host's rhythm read; the sleep
// mark (CZorvPluginShell's part). Every place in the shell that takes the
// lock is listed here.
//
// - The audio thread: try_lock, once per block, never a wait (renderAwake,
//   zorvshellblocks.cpp). A block that skips a sleeping engine takes
//   nothing.
// - Engine operations (engineOperation; saveOperation inside an operation
//   of the same thread; zorvpluginshell.h): lock(), for their whole run,
//   whenever the host or the user asks; a block that meets one renders
//   silence (or adds nothing) and folds its MIDI.
// - Engine callbacks a product makes from its own locked work on another
//   thread: noteStateChanged (zorvpluginshell.cpp) and
//   publishEngineChanges(flag) (zorvshellpublished.cpp): lock(), as an
//   operation does. From a block both use the block's hold.
// - initialiseShell (zorvpluginshell.cpp): lock(), in the product's
//   constructor, before the host holds the instance.
// - A resume (effMainsChanged 1, zorvpluginshell.cpp): lock() and release
//   at once, before the host may render, so that a getter's hold from
//   before the resume ends before the first block.
// - A save (takeSavedState, zorvshellsaves.cpp): lock(), only while no
//   block can come (suspended; never resumed nor rendered), to apply the
//   recorded writes and capture the state itself. Otherwise it never takes
//   the lock: it saves the copy the engine publishes (publishSavedState,
//   run by whoever holds the lock: the block that changed the state, an
//   operation, initialiseShell, noteStateChanged) with the writes since.
// - A getter or idle call applying writes and formatting texts
//   (refreshTexts, zorvshellpublished.cpp): try_lock, never a wait, only while
//   noBlockNeedsTheLock (suspended; never switched on nor rendered with the
//   engine silent until played and no note waiting for the first block; no
//   block, nor resume, within the quiet limit with
//   kLateBlockForGetterMicroseconds), looked at again once it holds it.
// - Outside the shell, each product's engine takes the same lock (lock())
//   in its own start, block-size, resume, program, load, save, import,
//   export, undo and file-action paths: qj717plugin.cpp, qj717synth.cpp,
//   qj717synthfiles.cpp, yp646plugin.cpp, yp959plugin.cpp, yp959synth.cpp,
//   yp959chunks.cpp, zf838plugin.cpp, zf838kit.cpp, zf838pads.cpp.
// - The quiet limit (quietLimitMicroseconds): twice the host's rhythm (the
//   longest gap between blocks, or run of blocks ahead of the clock, over
//   the last one or two seconds, capped at kLongestRhythmMicroseconds; at
//   least a block's period), two clock ticks, and kLateBlockMicroseconds
//   (a getter: kLateBlockForGetterMicroseconds). Its fields (m_Host) are
//   atomics written by blocks and the dispatcher, read relaxed here; a
//   reader that sees a block count (acquire) sees a time.
// - Blocks of every kind count as coming (noteBlockCame, in
//   zorvshellblocks.cpp so that it inlines in the block, and
//   stampSkippedBlock for those that skip the sleeping engine, counted and
//   stamped together once every kStampFrames); a resume restarts the
//   rhythm.
// - The sleep mark (on the engine lock, zorvenginelock.h): set by a block,
//   lock held, when the engine is asleep and nothing waits for a block
//   (noteEngineAsleep); ended by every take of the lock, a recorded write,
//   MIDI from processEvents and the product's own lock-free inputs (wake()).
//   A save needs no block, so it wakes nothing.
#include "PluginFramework/Shell/zorvpluginshell.h"
#include "PluginFramework/Shell/zorvcoarseclock.h"

#include <algorithm>
#include <chrono>

#include <sys/resource.h>
#include <time.h>

int64_t CZorvPluginShell::quietLimitMicroseconds(int64_t nLate) const
{
    // The rhythm: the longest gap lately (a host that fills a device buffer
    // with a burst of blocks pauses for the buffer's length), at least a
    // block's period or the spacing of a skipping engine's stamps.
    const int nFrames = std::max(m_Host.nLastBlockFrames.load(std::memory_order_relaxed), kStampFrames);
    const float fRate = m_Host.fRate.load(std::memory_order_relaxed);
    const int64_t nPeriod = (int64_t)(1e6 * nFrames / (fRate > 0.0f ? fRate : 44100.0f));
    const int64_t nRhythm = std::max(m_Host.nLongestGap.load(std::memory_order_relaxed), nPeriod);
    // Twice that, the clock's two ticks, and the lateness of an audio
    // thread on a busy machine.
    return 2 * nRhythm + 2 * coarseTickMicroseconds() + nLate;
}

bool CZorvPluginShell::blockCameLately(int64_t nLate) const
{
    // A resume counts as a block: the host renders from then on.
    if (m_Host.nBlocksCome.load(std::memory_order_acquire) == 0 && !m_Host.bResumed.load())
        return false;
    return coarseMicroseconds() - m_Host.nLastBlockAt.load(std::memory_order_relaxed) <= quietLimitMicroseconds(nLate);
}

bool CZorvPluginShell::noBlockNeedsTheLock() const
{
    if (m_Host.bSuspended.load())
        return true;
    // Not rendered yet, by an engine silent until played: nothing sounds
    // unless a note waits for the first block, so without one a getter that
    // holds the lock for a moment when the first block comes costs that
    // block nothing, and the host reads the write it made. (An engine that
    // sounds from its first block keeps it: a getter holding the lock then,
    // perhaps preempted, would silence blocks.)
    if (m_Host.nBlocksCome.load(std::memory_order_acquire) == 0 && !m_Host.bResumed.load())
        return engineSilentUntilPlayed() && !m_Host.bKeyBeforeFirstBlock.load();
    // While the host renders, in whatever rhythm, every block may bring a
    // note: the lock is the audio thread's, asleep engine or not. So it is
    // from a resume on: the first blocks may come back to back, a note in
    // any of them.
    return !blockCameLately(kLateBlockForGetterMicroseconds);
}

void CZorvPluginShell::stampSkippedBlock()
{
    m_Host.nStampCountdown = kStampFrames;
    m_Host.nLastBlockAt.store(coarseMicroseconds(), std::memory_order_relaxed);
    // After the time (release): a reader that sees the count sees it.
    m_Host.nBlocksCome.store(m_Host.nBlocksCome.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

bool CZorvPluginShell::nothingWaitsForBlock() const
{
    return m_Midi.nPendingEvents == 0 && m_Midi.nRawMessages == 0 && !m_Midi.bHolding &&
           !m_Published.bEngineChanged && !m_Published.bAnyPending.load() && !m_Published.bTextsPending.load();
}

void CZorvPluginShell::noteEngineAsleep(VstInt32 nFrames)
{
    if (nFrames <= 0)
        return;
    const bool bAsleep = !m_Midi.bHolding && engineAsleep();
    if (!bAsleep || !nothingWaitsForBlock())
        return;
    CZorvEngineLock& lock = engineMutex();
    lock.markAsleep();
    // Looked at once more after the mark: what reached the engine or the
    // shell without the lock meanwhile shows here, or its wake comes after
    // the mark and clears it.
    if (!nothingWaitsForBlock() || !engineAsleep())
        lock.wake();
}

namespace
{
// What the machine did to this thread (zeros where the system does not
// say): the times another thread took its processor, the times it waited,
// and the pages it faulted in.
CZorvPluginShell::ThreadStretch threadStretch()
{
    CZorvPluginShell::ThreadStretch stretch{0, 0, 0, 0};
#ifdef RUSAGE_THREAD
    rusage usage{};
    if (getrusage(RUSAGE_THREAD, &usage) == 0)
        stretch = {usage.ru_nivcsw, usage.ru_nvcsw, usage.ru_minflt + usage.ru_majflt, 0};
#endif
    timespec t{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) == 0)
        stretch.nProcessorMicroseconds = (int64_t)t.tv_sec * 1000000 + t.tv_nsec / 1000;
    return stretch;
}

int64_t steadyMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

CZorvPluginShell::QuietHold::QuietHold(Host& host)
    : m_Host(host), m_nBegan(steadyMicroseconds()), m_nMet(host.nBlocksMetQuietHold.load(std::memory_order_relaxed)),
      m_Stretch(threadStretch())
{
    m_Host.bQuietHold.store(true, std::memory_order_relaxed);
}

CZorvPluginShell::QuietHold::~QuietHold()
{
    m_Host.bQuietHold.store(false, std::memory_order_relaxed);
    if (m_Host.nBlocksMetQuietHold.load(std::memory_order_relaxed) == m_nMet)
        return;
    // A block met this hold: how long the instrument kept it waiting, unless
    // the machine stretched the hold: another thread took the processor, or
    // a page faulted in waited for the address space's lock (another
    // thread mapping or unmapping memory).
    const ThreadStretch now = threadStretch();
    if (now.nPreempted != m_Stretch.nPreempted ||
        (now.nWaits != m_Stretch.nWaits && now.nFaults != m_Stretch.nFaults))
        return;
    // A hold that slept (a lock or a timer under it) kept the block waiting
    // for all of its time. One that did not kept it for its processor time:
    // the rest is the host of a virtual machine taking the processor, which
    // the kernel leaves out of the thread's time and counts as no switch.
    const int64_t nHeld = now.nWaits != m_Stretch.nWaits
                              ? steadyMicroseconds() - m_nBegan
                              : now.nProcessorMicroseconds - m_Stretch.nProcessorMicroseconds;
    if (nHeld > m_Host.nLongestMetQuietHold.load(std::memory_order_relaxed))
        m_Host.nLongestMetQuietHold.store(nHeld, std::memory_order_relaxed);
}
