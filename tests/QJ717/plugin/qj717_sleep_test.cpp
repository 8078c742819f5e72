// Blocks that skip the sleeping engine, as a listener and a host notice
// them: the silence they write is whole, the part LFOs run on through them
// (a note after a long silence sounds exactly as it would had every block
// run the engine), MIDI after them plays at its own sample, and whatever
// reaches the engine wakes it for the next block.
#include "qj717sleepinstance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using namespace qj717;
using qj717sleep::at;
using qj717sleep::Instance;

// The reference runs the engine every block: the host writes a parameter
// (the master volume, with the value it holds) before each one, which
// wakes the engine. The other instance sleeps through the same silence.
TEST(QJ717Sleep, ANoteAfterSkippedBlocksSoundsAsAfterBlocksThatRanTheEngine)
{
    CMacScriptedServices services;
    CMacServicesScope scope(services);
    const struct
    {
        int nBlock;
        int nSilentBlocks;
        int nOffset;
    } kCases[] = {{32, 1400, 0}, {32, 1777, 31}, {256, 173, 100}, {512, 90, 511}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << "block " << c.nBlock << ", offset " << c.nOffset);
        Instance sleeper(c.nBlock), runner(c.nBlock);
        ASSERT_NE(nullptr, sleeper.plugin);
        ASSERT_NE(nullptr, runner.plugin);
        const float fVolume = runner.plugin->getParameter(kMasterVolumeParam);
        for (int b = 0; b < c.nSilentBlocks; b++)
        {
            runner.plugin->setParameter(kMasterVolumeParam, fVolume);
            runner.block();
            sleeper.block();
        }
        EXPECT_TRUE(sleeper.asleep());
        // A note, then a controller that moves the LFO's depth, each at its
        // sample; played for about half a second.
        for (Instance* i : {&sleeper, &runner})
            i->send({at(0x90, 60, 100, c.nOffset), at(0xB0, 1, 90, (c.nOffset + 7) % c.nBlock)});
        for (int b = 0; b < 22050 / c.nBlock; b++)
        {
            runner.plugin->setParameter(kMasterVolumeParam, fVolume);
            runner.block();
            sleeper.block();
        }
        ASSERT_EQ(runner.left.size(), sleeper.left.size());
        const size_t nNote = (size_t)c.nSilentBlocks * c.nBlock + c.nOffset;
        EXPECT_GT(qj717test::rms(runner.left, nNote, runner.left.size()), 0.01);
        EXPECT_EQ(0.0, qj717test::rms(sleeper.left, 0, nNote));
        // The runner's LFOs catch up in steps where the sleeper's take one
        // jump: rounding apart, the same sound.
        double fLargest = 0.0;
        for (size_t k = 0; k < runner.left.size(); k++)
            fLargest = std::max({fLargest, (double)std::fabs(runner.left[k] - sleeper.left[k]),
                                 (double)std::fabs(runner.right[k] - sleeper.right[k])});
        EXPECT_LT(fLargest, 1e-6);
    }
}

TEST(QJ717Sleep, ASkippedBlockWritesZerosOnEveryOutput)
{
    CMacScriptedServices services;
    CMacServicesScope scope(services);
    Instance i(64);
    ASSERT_NE(nullptr, i.plugin);
    // The writes that set the instance up leave texts for the first blocks.
    for (int b = 0; b < 64 && !i.asleep(); b++)
        i.block();
    ASSERT_TRUE(i.asleep());
    i.block(1.0f);
    for (int o = 0; o < 6; o++)
        for (float v : i.output(o))
            ASSERT_EQ(0.0f, v) << "output " << o;
}

// Whatever reaches the sleeping engine, with or without its lock, wakes it
// before the next block; a key then sounds in that block.
TEST(QJ717Sleep, WhatReachesTheEngineWakesItForTheNextBlock)
{
    CMacScriptedServices services;
    CMacServicesScope scope(services);
    const struct
    {
        const char* strWhat;
        bool bSounds;
        std::function<void(Instance&)> reach;
    } kCases[] = {
        {"a MIDI note", true, [](Instance& i) { i.send({at(0x90, 60, 100, 5)}); }},
        {"a key of the on-screen keyboard", true, [](Instance& i) { i.plugin->playNote(60, 100); }},
        {"a host's write", false, [](Instance& i) { i.plugin->setParameter(kFirstSynthParam + kSynthVCFCut, 0.2f); }},
        {"a program change", false, [](Instance& i) { i.plugin->setProgram(1); }},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.strWhat);
        Instance i(128);
        ASSERT_NE(nullptr, i.plugin);
        for (int b = 0; b < 64 && !i.asleep(); b++)
            i.block();
        ASSERT_TRUE(i.asleep());
        c.reach(i);
        EXPECT_FALSE(i.asleep());
        const size_t nFrom = i.left.size();
        i.block();
        if (c.bSounds)
        {
            EXPECT_GT(qj717test::rms(i.left, nFrom, i.left.size()), 0.001);
        }
    }
}

// A save stores the copy the engine published and changes nothing in it: a
// sleeping engine sleeps on, and the save still holds what was played.
TEST(QJ717Sleep, ASaveLeavesTheEngineAsleep)
{
    CMacScriptedServices services;
    CMacServicesScope scope(services);
    Instance i(128);
    ASSERT_NE(nullptr, i.plugin);
    for (int b = 0; b < 64 && !i.asleep(); b++)
        i.block();
    ASSERT_TRUE(i.asleep());
    void* ptrData = nullptr;
    EXPECT_GT(i.plugin->getChunk(&ptrData, false), 0);
    EXPECT_TRUE(i.asleep());
}
