// The sleeping engine woken from another thread while blocks run: the key
// of the on-screen keyboard and the host's write reach the engine without
// its lock, just as a block marks the engine asleep. Every one must be
// heard by a block soon after; one lost between a block's look and its
// mark would leave the engine asleep with a key to play.
#include "qj717sleepinstance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace qj717;
using qj717sleep::Instance;

namespace
{
// Polls until bDone() or the limit; true when done.
template <class TDone>
bool waitFor(TDone bDone, std::chrono::milliseconds limit)
{
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    while (!bDone())
    {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}
} // namespace

TEST(QJ717SleepThreads, KeysAndWritesFromAnotherThreadWakeTheEngineEveryTime)
{
    CMacScriptedServices services;
    CMacServicesScope scope(services);
    Instance i(32);
    ASSERT_NE(nullptr, i.plugin);
    // A short release, so that each key ends and the engine sleeps again.
    i.plugin->setParameter(kFirstSynthParam + kSynthEG1Rels, 0.0f);
    std::atomic<bool> bStop{false};
    std::atomic<bool> bHeard{false};
    std::thread audio([&] {
        while (!bStop.load())
        {
            i.block(0.5f, false);
            bool bSound = false;
            for (float v : i.output(0))
                bSound = bSound || v != 0.0f;
            bHeard.store(bSound);
        }
    });
    int nLost = 0;
    for (int n = 0; n < 200 && nLost == 0; n++)
    {
        if (!waitFor([&] { return i.asleep() && !bHeard.load(); }, std::chrono::milliseconds(2000)))
        {
            ADD_FAILURE() << "the engine did not fall asleep, round " << n;
            break;
        }
        // Every other round a host's write first, which the block applies
        // and then sleeps again before the key comes.
        if (n % 2 == 1)
        {
            i.plugin->setParameter(kFirstSynthParam + kSynthVCFCut, (float)(n % 10) / 10.0f);
            if (!waitFor([&] { return i.asleep(); }, std::chrono::milliseconds(2000)))
                nLost++;
        }
        i.plugin->playNote(60, 100);
        if (!waitFor([&] { return bHeard.load(); }, std::chrono::milliseconds(1000)))
            nLost++;
        i.plugin->playNote(60, 0);
    }
    bStop.store(true);
    audio.join();
    EXPECT_EQ(0, nLost);
}
