// The host's blocks (CZorvPluginShell's part).
//
// - Audio thread only: processReplacing (the host calls it through
//   processReplacingEntry, without the virtual call) and process. What the
//   shell does in a block never waits on a lock, spins, yields, sleeps,
//   allocates or touches a file, and calls neither the host nor the editor.
// - processReplacing of one or more frames that finds the engine asleep
//   (the sleep mark, zorvshellenginelock.cpp) runs the product's skip
//   alone, without the lock, and counts its frames down to the next stamp
//   (stampSkippedBlock).
// - Otherwise (renderAwake): flush-to-zero for the call; m_Block.blockThread
//   set; a block of frames counted and the host's rhythm measured
//   (noteBlockCame, inline here: every block pays for it); the engine lock
//   try_locked once. Busy or not ready: pending MIDI folded
//   (zorvshellmidi.cpp), zeros or nothing added. Held: the block marks
//   itself in m_Block.renderingThread; recorded writes applied and an
//   editor's engine call run (zorvshelleditor.cpp), then, for a block of
//   frames, the fold and the block's MIDI routed, renderEngine, and what the
//   engine changed itself published (zorvshellpublished.cpp); when the block
//   changed what a save stores, its copy published (publishSavedState,
//   zorvshellsaves.cpp); at most
//   kTextsPerBlock texts formatted; an engine that can sleep asked whether
//   it does (noteEngineAsleep).
#include "PluginFramework/Shell/zorvpluginshell.h"

#include "PluginFramework/Shell/zorvcoarseclock.h"
#include "PluginFramework/Shell/zorvdenormals.h"

#include <algorithm>
#include <mutex>
#include <thread>

void CZorvPluginShell::stampAndSkip(float** outputs, VstInt32 nFrames)
{
    stampSkippedBlock();
    m_Host.fnSkipBlock(m_Host.ptrSkipContext, nFrames, outputs);
}

void CZorvPluginShell::silence(float** outputs, VstInt32 nFrames)
{
    for (int k = 0; k < m_nOutputs; k++)
        if (outputs[k] != nullptr)
            for (VstInt32 i = 0; i < nFrames; i++)
                outputs[k][i] = 0.0f;
}

template <bool bAccumulate>
__attribute__((always_inline)) inline void CZorvPluginShell::render(float** outputs, VstInt32 nFrames)
{
    // The engine asleep, marked so by the last block that ran it, and
    // nothing since took its lock or woke it: the block would only count
    // its frames and write zeros, so the product's skip does just that,
    // without the lock, the clock, the host or the rest of the engine.
    // Such blocks are counted and stamped with the time every
    // kStampFrames: to a saver or a getter the host renders, whatever the
    // engine does. (process, which adds, always runs the whole block.)
    if (!bAccumulate && m_Host.ptrSleepMark->asleep() && outputs != nullptr && nFrames > 0)
    {
        m_Host.nStampCountdown -= nFrames;
        if (m_Host.nStampCountdown <= 0)
        {
            stampAndSkip(outputs, nFrames);
            return;
        }
        m_Host.fnSkipBlock(m_Host.ptrSkipContext, nFrames, outputs);
        return;
    }
    renderAwake<bAccumulate>(outputs, nFrames);
}

// Who reads the rhythm, and why: zorvshellenginelock.cpp. Every block that
// runs pays for this, so it is inline in the block and divides nothing.
__attribute__((always_inline)) inline void CZorvPluginShell::noteBlockCame(VstInt32 nFrames)
{
    const int64_t nNow = coarseMicroseconds();
    const int64_t nLast = m_Host.nLastBlockAt.load(std::memory_order_relaxed);
    // The block's length in nanoseconds, from the rate's inverse stored
    // beside it: no division per block.
    const int64_t nBlockNanoseconds =
        (int64_t)((double)nFrames * m_Host.dFrameNanoseconds.load(std::memory_order_relaxed));
    if (m_Host.bRhythmBroken.load(std::memory_order_relaxed))
        m_Host.bRhythmBroken.store(false, std::memory_order_relaxed);
    else if (m_Host.nBlocksCome.load(std::memory_order_relaxed) != 0)
    {
        // The longest gap of this window and the last: a burst's pause
        // stays the rhythm for a second or two after the host changes it.
        if (nNow - m_Host.nRhythmSince >= kRhythmWindowMicroseconds)
        {
            m_Host.nLongestBefore = m_Host.nLongestNow;
            m_Host.nLongestNow = 0;
            m_Host.nRhythmSince = nNow;
            m_Host.nLongestGap.store(m_Host.nLongestBefore, std::memory_order_relaxed);
        }
        // How far the host is ahead of the clock: a host that renders a
        // device buffer's blocks back to back then waits as long as they
        // play. A run of blocks ends when the clock catches up with it (more
        // than a tick past where its audio ends); its end moves on by every
        // block's length.
        const int64_t nNowNanoseconds = nNow * 1000;
        if (nNowNanoseconds - m_Host.nRunEndNanoseconds > m_Host.nTickNanoseconds)
            m_Host.nRunEndNanoseconds = nNowNanoseconds;
        m_Host.nRunEndNanoseconds += nBlockNanoseconds;
        // Most blocks set no new longest: they are told apart without
        // converting the run's lead to microseconds.
        const int64_t nSince = nNow - nLast;
        const int64_t nAheadNanoseconds = m_Host.nRunEndNanoseconds - nNowNanoseconds;
        if (nSince > m_Host.nLongestNow || nAheadNanoseconds > m_Host.nLongestNow * 1000)
        {
            const int64_t nGap =
                std::min(std::max(nSince, nAheadNanoseconds / 1000), kLongestRhythmMicroseconds);
            if (nGap > m_Host.nLongestNow)
            {
                m_Host.nLongestNow = nGap;
                m_Host.nLongestGap.store(std::max(m_Host.nLongestNow, m_Host.nLongestBefore),
                                         std::memory_order_relaxed);
            }
        }
    }
    else
        m_Host.nRunEndNanoseconds = nNow * 1000 + nBlockNanoseconds;
    m_Host.nStampCountdown = kStampFrames;
    m_Host.nLastBlockAt.store(nNow, std::memory_order_relaxed);
    m_Host.nLastBlockFrames.store(nFrames, std::memory_order_relaxed);
    m_Host.nBlocksCome.store(m_Host.nBlocksCome.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

template <bool bAccumulate>
void CZorvPluginShell::renderAwake(float** outputs, VstInt32 nFrames)
{
    if (outputs == nullptr || nFrames < 0)
        return;
    CZorvDenormalGuard denormals;
    m_Block.blockThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    if (nFrames > 0)
        noteBlockCame(nFrames);
    std::unique_lock<CZorvEngineLock> lock(engineMutex(), std::try_to_lock);
    if (!lock.owns_lock() || !m_bInitialised || !engineReady())
    {
        // Busy or not ready: what the keys and controllers hold waits for
        // the next block the engine renders.
        if (!lock.owns_lock() && m_Host.bQuietHold.load(std::memory_order_relaxed))
            m_Host.nBlocksMetQuietHold.fetch_add(1, std::memory_order_relaxed);
        if (m_Midi.nRawMessages > 0)
            holdPendingMessages();
        if (!bAccumulate)
            silence(outputs, nFrames);
        return;
    }
    struct Rendering
    {
        std::atomic<std::thread::id>& thread;
        explicit Rendering(std::atomic<std::thread::id>& t) : thread(t) { thread.store(std::this_thread::get_id()); }
        ~Rendering() { thread.store(std::thread::id()); }
    } rendering(m_Block.renderingThread);
    noteEngineActivity();
    // The host's writes reached the editor when they were recorded. Most
    // blocks have none, nor MIDI: a look at the flag and the counts spares
    // them the calls.
    if (m_Published.bAnyPending.load(std::memory_order_relaxed) && applyRecordedWrites())
    {
        storeMarkedValues(false);
        m_Saves.bStateChanged = true;
    }
    // An editor's engine call is rare: a look at the flag spares every
    // other block the call. What it changed is the save's too.
    if (m_Call.nState.load(std::memory_order_relaxed) == kCallRequested)
    {
        // A call left for the next block (a save reads what it changes)
        // changed nothing: the block copies nothing for it.
        if (serveEngineCall())
        {
            // The call may have changed anything a save stores.
            m_Saves.bStateChanged = true;
            m_Saves.bWholeState = true;
        }
    }
    if (nFrames > 0)
    {
        if (m_Midi.bHolding)
            releaseHeldMessages();
        if (m_Midi.nPendingEvents != 0 || m_Midi.nRawMessages != 0)
            routePendingEvents(nFrames);
        renderEngine(outputs, nFrames, bAccumulate);
        if (m_Published.bEngineChanged)
            publishEngineChanges();
    }
    // Only a block that changed what a save stores copies it: most blocks
    // pay one look. Whatever the engine changed in the block, by whichever
    // path it reported it (the bridge's flag, a state change), marked it;
    // texts the budget left to later blocks change nothing a save stores.
    if (m_Saves.bStateChanged)
        publishSavedState();
    // Every mark comes with the pending flag (both under the lock), so a
    // block with nothing marked does not walk the parameters.
    if (m_Published.bTextsPending.load(std::memory_order_relaxed))
        formatMarkedTexts(kTextsPerBlock);
    // Only an engine whose blocks can skip it is asked whether it sleeps:
    // for the others the answer would change nothing, and asking costs
    // every idle block.
    if (m_Host.fnSkipBlock != nullptr)
        noteEngineAsleep(nFrames);
}

void CZorvPluginShell::processReplacingEntry(AEffect* effect, float**, float** outputs, VstInt32 sampleFrames)
{
    if (effect == nullptr || effect->object == nullptr || sampleFrames <= 0)
        return;
    static_cast<CZorvPluginShell*>(static_cast<AudioEffect*>(effect->object))->render<false>(outputs, sampleFrames);
}

void CZorvPluginShell::processReplacing(float**, float** outputs, VstInt32 sampleFrames)
{
    render<false>(outputs, sampleFrames);
}

void CZorvPluginShell::process(float**, float** outputs, VstInt32 sampleFrames)
{
    render<true>(outputs, sampleFrames);
}
