// Who may take the engine lock, and when (CZorvPluginShell's part).
//
// - The audio thread: try_lock, once per block, never a wait (renderAwake).
//   A block that skips a sleeping engine takes nothing; every take of the
//   lock ends the sleep mark (zorvenginelock.h).
// - Engine operations (loads, program, chunk and rate changes): lock(), for
//   their whole run, whenever the host asks; a block that meets one
//   renders silence (or adds nothing) and folds its MIDI.
// - Engine callbacks a product makes from its own locked work on another
//   thread (noteStateChanged, publishEngineChanges after an import or an
//   undo), and a product's start, resume and file actions: lock(), as an
//   operation does.
// - Anyone else (a save's capture, a getter applying writes and formatting
//   texts): only when no block can come: suspended; never switched on nor
//   rendered (a getter: and the engine silent until played, no note
//   waiting for the first block); or no block, nor resume, within the
//   quiet limit. A getter try_locks and looks again once it holds the
//   lock. A resume takes the lock once before it returns, so a getter's
//   hold from before it ends before the first block.
// - The quiet limit (quietLimitMicroseconds): twice the host's rhythm (the
//   longest gap between blocks, or run of blocks ahead of the clock, over
//   the last one or two seconds, capped at kLongestRhythmMicroseconds; at
//   least a block's period), two clock ticks, and kLateBlockMicroseconds
//   (a getter: kLateBlockForGetterMicroseconds).
// - Blocks of every kind count as coming (noteBlockCame, in
//   zorvpluginshell.cpp beside the block that calls it so that it inlines
//   there, and noteBlockSkipped for one that skips the sleeping engine,
//   whose time is read only every kStampFrames); a resume restarts the
//   rhythm.
#include "PluginFramework/Shell/zorvpluginshell.h"
#include "PluginFramework/Shell/zorvcoarseclock.h"

#include <algorithm>

int64_t CZorvPluginShell::quietLimitMicroseconds(int64_t nLate) const
{
    // The rhythm: the longest gap lately (a host that fills a device buffer
    // with a burst of blocks pauses for the buffer's length), at least a
    // block's period or the spacing of a skipping engine's stamps.
    const int nFrames = std::max(m_nLastBlockFrames.load(std::memory_order_relaxed), kStampFrames);
    const float fRate = m_fRate.load(std::memory_order_relaxed);
    const int64_t nPeriod = (int64_t)(1e6 * nFrames / (fRate > 0.0f ? fRate : 44100.0f));
    const int64_t nRhythm = std::max(m_nLongestGap.load(std::memory_order_relaxed), nPeriod);
    // Twice that, the clock's two ticks, and the lateness of an audio
    // thread on a busy machine.
    return 2 * nRhythm + 2 * coarseTickMicroseconds() + nLate;
}

bool CZorvPluginShell::blockCameLately(int64_t nLate) const
{
    // A resume counts as a block: the host renders from then on.
    if (m_nBlocksCome.load(std::memory_order_acquire) == 0 && !m_bResumed.load())
        return false;
    return coarseMicroseconds() - m_nLastBlockAt.load(std::memory_order_relaxed) <= quietLimitMicroseconds(nLate);
}

bool CZorvPluginShell::noBlockNeedsTheLock() const
{
    if (m_bSuspended.load())
        return true;
    // Not rendered yet, by an engine silent until played: nothing sounds
    // unless a note waits for the first block, so without one a getter that
    // holds the lock for a moment when the first block comes costs that
    // block nothing, and the host reads the write it made. (An engine that
    // sounds from its first block keeps it: a getter holding the lock then,
    // perhaps preempted, would silence blocks.)
    if (m_nBlocksCome.load(std::memory_order_acquire) == 0 && !m_bResumed.load())
        return engineSilentUntilPlayed() && !m_bKeyBeforeFirstBlock.load();
    // While the host renders, in whatever rhythm, every block may bring a
    // note: the lock is the audio thread's, asleep engine or not. So it is
    // from a resume on: the first blocks may come back to back, a note in
    // any of them.
    return !blockCameLately(kLateBlockForGetterMicroseconds);
}

void CZorvPluginShell::stampSkippedBlock()
{
    m_nUnstampedFrames = 0;
    m_nLastBlockAt.store(coarseMicroseconds(), std::memory_order_relaxed);
}
