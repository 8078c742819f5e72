// The plug-in shell under threads: displays that the audio thread rewrites
// while a host reads them, parameter writes that never cost a block, saves
// that hold the latest writes without costing a block, and a save queued
// behind a load that costs the audio thread nothing.
#include "shelltestinstrument.h"
#include "tests/common/realtimepace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <string>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

using namespace shelltest;

TEST(PluginShellThreads, DisplaysAreReadWholeWhileTheAudioThreadRewritesThem)
{
    ShellInstrument plugin;
    plugin.flipDisplay = true;
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        Outputs out(32);
        while (!stop.load())
            plugin.processReplacing(nullptr, out.ptrs, 32);
    });
    const std::set<std::string> allowed = {"value 0", ShellInstrument::kShortText, ShellInstrument::kLongText};
    int nReads = 0, nLong = 0, nShort = 0;
    while (nReads < 20000 || nLong == 0 || nShort == 0)
    {
        char text[64];
        plugin.getParameterDisplay(0, text);
        ASSERT_TRUE(allowed.count(text) == 1) << "read '" << text << "'";
        nLong += std::string(text) == ShellInstrument::kLongText;
        nShort += std::string(text) == ShellInstrument::kShortText;
        nReads++;
    }
    stop = true;
    audio.join();
}

TEST(PluginShellThreads, WritesFromAnotherThreadNeverSilenceABlock)
{
    ShellInstrument plugin;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        int i = 0;
        while (!stop.load())
        {
            plugin.setParameter(i % ShellInstrument::kParams, (float)(i % 100) / 100.0f);
            char text[64];
            plugin.getParameterDisplay(i % ShellInstrument::kParams, text);
            i++;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    int nSilent = 0;
    Outputs out(64);
    for (int b = 0; b < 2000; b++)
    {
        plugin.processReplacing(nullptr, out.ptrs, 64);
        nSilent += out.left[0] == 0.0f;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(0, nSilent);
}

TEST(PluginShellThreads, AGetterBeforeTheFirstBlockOfASoundingEngineLeavesTheLockToIt)
{
    // This engine sounds from its first block: a getter that took the lock
    // to apply a write then, and lost its processor while holding it,
    // would silence that block and those after it.
    ShellInstrument plugin;
    plugin.slowTextsMilliseconds = 200;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        plugin.setParameter(1, 0.5f);
        char text[64];
        plugin.getParameterDisplay(1, text);
        done = true;
    });
    while (!done.load() && !plugin.formatting.load())
        std::this_thread::yield();
    Outputs out(64);
    plugin.processReplacing(nullptr, out.ptrs, 64);
    reader.join();
    EXPECT_EQ(ShellInstrument::kLevel, out.left[0]);
    // The block applied the write.
    EXPECT_EQ(0.5f, plugin.engineValue(1));
}

namespace {

// Yields on the thread that counts them (the audio thread of a test): a
// block that spins for a save shows here. std::this_thread::yield reaches
// the system through this symbol.
thread_local bool t_bCountYields = false;
std::atomic<int> g_nAudioYields{0};

} // namespace

extern "C" int sched_yield()
{
    if (t_bCountYields)
        g_nAudioYields++;
    return (int)syscall(SYS_sched_yield);
}

TEST(PluginShellThreads, SavesHoldTheLatestWriteAndNeverSilenceABlock)
{
    for (const int nPeriodMicroseconds : {20000, 1000})
    {
        ShellInstrument plugin;
        plugin.dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
        std::atomic<bool> stop{false}, playing{false};
        std::atomic<int> nSaves{0}, nFromBlocks{0}, nWrong{0};
        std::thread saver([&] {
            while (!playing.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            for (int i = 0; !stop.load(); i++)
            {
                // A write just before the save: in it, whether or not a
                // block applied it yet.
                const float fWritten = (float)(i % 100) / 100.0f;
                plugin.setParameter(3, fWritten);
                const ShellInstrument::Saved saved = plugin.save();
                nSaves++;
                nFromBlocks += saved.bCapturedByABlock ? 1 : 0;
                nWrong += saved.values != std::vector<float>{0.0f, 0.25f, 0.5f, fWritten} ? 1 : 0;
                std::this_thread::sleep_for(std::chrono::microseconds(nPeriodMicroseconds));
            }
        });
        Outputs out(64);
        const int nSilent = silentBlocksAtRealTimePace(
            [&] {
                plugin.processReplacing(nullptr, out.ptrs, 64);
                playing = true;
                return out.left[0] == 0.0f;
            },
            600, 64, 44100);
        stop = true;
        saver.join();
        EXPECT_EQ(0, nSilent) << nPeriodMicroseconds;
        EXPECT_GT(nSaves.load(), 10) << nPeriodMicroseconds;
        EXPECT_EQ(0, nWrong.load()) << nPeriodMicroseconds;
        // The blocks that applied the writes published what saves store.
        EXPECT_GT(nFromBlocks.load(), 0) << nPeriodMicroseconds;

        // The host's other thread, once the blocks stopped.
        std::thread([&] {
            // With no block coming (the host stopped without suspending), a
            // save still holds what the host wrote last.
            plugin.setParameter(2, 0.125f);
            ShellInstrument::Saved saved = plugin.save();
            EXPECT_EQ(0.125f, saved.values[2]);
            // Suspended, the saver captures the engine's state itself.
            plugin.dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f);
            plugin.setParameter(1, 0.375f);
            saved = plugin.save();
            EXPECT_EQ(0.375f, saved.values[1]);
            EXPECT_EQ(0.125f, saved.values[2]);
            EXPECT_FALSE(saved.bCapturedByABlock);
            EXPECT_EQ(0.375f, plugin.engineValue(1));
        }).join();
    }
}

TEST(PluginShellThreads, AProgramChangeInABlockBesideASaveReachesTheHostAndTheEditorAfterIt)
{
    ShellInstrument plugin;
    std::atomic<bool> stop{false};
    std::atomic<int> nBlocks{0};
    std::atomic<std::thread::id> audioThread{};
    std::atomic<bool> sendChange{false};
    std::thread audio([&] {
        audioThread = std::this_thread::get_id();
        Outputs out(64);
        while (!stop.load())
        {
            if (sendChange.exchange(false))
                sendEvents(plugin, {midi(0xC0, 42, 0, 5)});
            plugin.processReplacing(nullptr, out.ptrs, 64);
            nBlocks++;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    const int nNotes = plugin.stateNotes.load();
    std::thread saver([&] {
        for (int i = 0; i < 50; i++)
        {
            if (i == 10)
                sendChange = true;
            plugin.save();
        }
    });
    saver.join();
    while (sendChange.load())
        std::this_thread::yield();
    const int nAfter = nBlocks.load();
    while (nBlocks.load() < nAfter + 2)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    stop = true;
    audio.join();
    // The host's idle call tells what the block and the saves left.
    plugin.dispatcher(effIdle, 0, 0, nullptr, 0.0f);
    // The state change was told off the audio thread, once per save at most
    // plus the change itself.
    EXPECT_GT(plugin.stateNotes.load(), nNotes);
    EXPECT_NE(audioThread.load(), plugin.stateNoteThread.load());
    const ShellInstrument::Saved saved = plugin.save();
    for (int i = 0; i < ShellInstrument::kParams; i++)
    {
        EXPECT_FLOAT_EQ(42.0f / 127.0f, plugin.getParameter(i));
        EXPECT_FLOAT_EQ(42.0f / 127.0f, saved.values[i]);
        char text[64];
        plugin.getParameterDisplay(i, text);
        EXPECT_STREQ("program 42", text);
    }
}

TEST(PluginShellThreads, ASaveQueuedBehindALongLoadCostsTheAudioThreadNothing)
{
    ShellInstrument plugin;
    std::promise<void> loading, finish;
    std::shared_future<void> finishFuture = finish.get_future().share();
    std::thread loader([&] {
        plugin.engineOperation([&] {
            loading.set_value();
            finishFuture.wait();
        });
    });
    loading.get_future().wait();
    std::atomic<bool> saved{false};
    std::thread saver([&] {
        plugin.save();
        saved = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The audio thread meanwhile: busy blocks, silent, no spin.
    std::thread audio([&] {
        t_bCountYields = true;
        Outputs out(64, 1.0f);
        int nSilent = 0;
        for (int b = 0; b < 200; b++)
        {
            plugin.processReplacing(nullptr, out.ptrs, 64);
            nSilent += out.left[0] == 0.0f;
        }
        EXPECT_EQ(200, nSilent);
    });
    audio.join();
    EXPECT_EQ(0, g_nAudioYields.load());
    EXPECT_FALSE(saved.load()) << "the save waits for the load";
    finish.set_value();
    loader.join();
    saver.join();
    EXPECT_TRUE(saved.load());
}

TEST(PluginShellThreads, AnEngineCallAnswersInEveryHostStateBesideASaveLoop)
{
    ShellInstrument plugin;
    std::atomic<bool> stopSaves{false};
    std::atomic<int> nSaves{0}, nWrong{0};
    // Saves all along: none waits for a call, none is lost to one.
    std::thread saver([&] {
        while (!stopSaves.load())
        {
            const ShellInstrument::Saved saved = plugin.save();
            nWrong += saved.values != std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f} ? 1 : 0;
            nSaves++;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    // The thread an engine call ran on.
    auto callRunsOn = [&] {
        std::thread::id runner;
        const int nAnswer = plugin.engineCall([&] {
            runner = std::this_thread::get_id();
            return 7;
        });
        EXPECT_EQ(7, nAnswer);
        return runner;
    };
    const std::thread::id self = std::this_thread::get_id();

    // Never switched on nor rendered: no block can come, so it runs here.
    EXPECT_EQ(self, callRunsOn());
    // Switched on and never rendered: it answers all the same.
    plugin.dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
    callRunsOn();

    // Rendering: the next block runs it, on the audio thread (until one did:
    // a late audio thread leaves a call to its caller).
    std::atomic<bool> stopBlocks{false};
    std::atomic<std::thread::id> audioThread{};
    std::thread audio([&] {
        audioThread = std::this_thread::get_id();
        Outputs out(64);
        while (!stopBlocks.load())
        {
            plugin.processReplacing(nullptr, out.ptrs, 64);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    while (audioThread.load() == std::thread::id())
        std::this_thread::yield();
    int nServedByBlocks = 0;
    for (int i = 0; nServedByBlocks == 0 || i < 20; i++)
        nServedByBlocks += callRunsOn() == audioThread.load() ? 1 : 0;
    EXPECT_GT(nServedByBlocks, 0);

    // Stopped without suspending: no block will come, and it still answers.
    stopBlocks = true;
    audio.join();
    callRunsOn();
    // Suspended: it runs here at once.
    plugin.dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(self, callRunsOn());

    while (nSaves.load() == 0)
        std::this_thread::yield();
    stopSaves = true;
    saver.join();
    EXPECT_GT(nSaves.load(), 0);
    EXPECT_EQ(0, nWrong.load());
}
