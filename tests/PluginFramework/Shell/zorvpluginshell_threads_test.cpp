// The plug-in shell under threads: displays that the audio thread rewrites
// while a host reads them, and parameter writes that never cost a block.
#include "shelltestinstrument.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>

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
