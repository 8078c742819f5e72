/*
 * Tests how CZorvAudioPlugin and CZorvAudioPluginComponent drain their command queues. Recording
 * subclasses log the sample index and data value of every command run. renderBlock mimics a render
 * loop: processGlobalQueue at each sample index, then flushGlobalQueue. Each test compares that
 * log with the expected order and timing.
 */
#include "PluginFramework/zorvaudioplugin.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Records which command ran at which sample index.
struct CommandRun
{
    int nIndex;
    int nData1;
    bool operator==(const CommandRun& other) const { return nIndex == other.nIndex && nData1 == other.nData1; }
};

// Lets gtest print mismatched run vectors readably.
std::ostream& operator<<(std::ostream& out, const CommandRun& run)
{
    return out << "{" << run.nIndex << "," << run.nData1 << "}";
}

class RecordingEngine : public CZorvAudioPlugin
{
public:
    // A 512-entry queue, well above the base default of 16 checked below.
    int init(int nSampleRate) override
    {
        m_nSampleRate = nSampleRate;
        return m_CommandQueue.setQueueSize(512);
    }
    // onCommand lets a test queue further commands from inside a running command.
    int processGlobalCommand(const CZorvAudioPluginCommand& command) override
    {
        runs.push_back({nCurrentIndex, command.m_nData1});
        if (onCommand)
            onCommand(command);
        return 1;
    }
    // Renders one block the way an engine's render loop drains its queue.
    void renderBlock(int nSamples, bool bFlush = true)
    {
        for (int i = 0; i < nSamples; ++i) {
            nCurrentIndex = i;
            processGlobalQueue(i);
        }
        // Commands run by the flush are logged with the block length, e.g. 8 for an 8-sample
        // block.
        nCurrentIndex = nSamples; // marks commands run by the flush
        if (bFlush)
            flushGlobalQueue();
    }

    int nCurrentIndex = -1;
    std::vector<CommandRun> runs;
    std::function<void(const CZorvAudioPluginCommand&)> onCommand;
};

struct ComponentOwner
{
};

class RecordingComponent : public CZorvAudioPluginComponent<ComponentOwner>
{
public:
    // A queue of two entries is enough for the component test's two commands. The owner and the
    // third argument are unused.
    int init(int nSampleRate, ComponentOwner*, int) override
    {
        m_nSampleRate = nSampleRate;
        return m_CommandQueue.setQueueSize(2);
    }
    int processComponentCommand(const CZorvAudioPluginCommand& command) override
    {
        runs.push_back({nCurrentIndex, command.m_nData1});
        return 1;
    }
    int nCurrentIndex = -1;
    std::vector<CommandRun> runs;
};

struct Queued
{
    int nType;
    int nData1;
    int nTime;
};

struct Scenario
{
    const char* strName;
    std::vector<Queued> queued;
    int nBlockSize;
    std::vector<CommandRun> expected;
};

} // namespace

TEST(EngineBase, DueCommandsRunAtTheirSample)
{
    const int N = kNoteOnCommand, X = kNoCommand;
    // Expected behaviour: the queue runs in order, so a command due later holds back those behind
    // it. A kNoCommand record uses up one call. Commands due at or beyond the block size (8 and 50
    // here) run in the flush, at index 8.
    const Scenario scenarios[] = {
        {"two at 0 and one at 5", {{N, 1, 0}, {N, 2, 0}, {N, 3, 5}}, 8, {{0, 1}, {0, 2}, {5, 3}}},
        {"a later command holds back an earlier one", {{N, 1, 5}, {N, 2, 2}}, 8, {{5, 1}, {5, 2}}},
        {"time -1 runs at once", {{N, 1, -1}, {N, 2, 3}}, 8, {{0, 1}, {3, 2}}},
        {"a queued empty record delays the next by one call", {{X, 9, 0}, {N, 2, 0}}, 8, {{1, 2}}},
        {"nothing queued runs nothing", {}, 8, {}},
        {"due at the block end runs after the last sample", {{N, 1, 2}, {N, 2, 8}, {N, 3, 50}}, 8,
         {{2, 1}, {8, 2}, {8, 3}}},
        {"last sample index itself", {{N, 1, 7}}, 8, {{7, 1}}},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.strName);
        RecordingEngine engine;
        ASSERT_EQ(engine.init(44100), 0);
        for (const Queued& q : scenario.queued)
            EXPECT_TRUE(engine.sendGlobalCommand(q.nType, q.nData1, 0.0, 100, q.nTime));
        engine.renderBlock(scenario.nBlockSize);
        EXPECT_EQ(engine.runs, scenario.expected);
        // After the flush, nothing is held and nothing is left queued.
        EXPECT_EQ(engine.getPendingCommand().m_nType, kNoCommand);
        EXPECT_EQ(engine.getQueue().getCount(), 0);
    }
}

TEST(EngineBase, PendingCommandCarriesOverWithoutFlush)
{
    RecordingEngine engine;
    engine.init(44100);
    // Due at 6 but the block has only 4 samples, so without a flush the command stays pending.
    engine.sendGlobalCommand(kNoteOnCommand, 1, 0.0, 100, 6);
    engine.renderBlock(4, false);
    EXPECT_TRUE(engine.runs.empty());
    EXPECT_EQ(engine.getPendingCommand().m_nData1, 1);
    // Compared with the next block's indices.
    engine.renderBlock(8, false);
    EXPECT_EQ(engine.runs, (std::vector<CommandRun>{{6, 1}}));
}

// The flush runs the held command (due at 9) first, then the rest, skipping the kNoCommand record.
// The next block must then start clean, with its own command due at 0 running at 0.
TEST(EngineBase, FlushRunsTheHeldCommandFirstThenTheRest)
{
    RecordingEngine engine;
    engine.init(44100);
    engine.sendGlobalCommand(kNoteOnCommand, 1, 0.0, 100, 9);
    engine.sendGlobalCommand(kNoteOnCommand, 2, 0.0, 100, 0);
    engine.sendGlobalCommand(kNoCommand, 3, 0.0, 100, 0);
    engine.sendGlobalCommand(kNoteOffCommand, 4, 0.0, 100, 1);
    engine.renderBlock(4);
    EXPECT_EQ(engine.runs, (std::vector<CommandRun>{{4, 1}, {4, 2}, {4, 4}}));
    // A stuck command no longer holds back the next block.
    engine.runs.clear();
    engine.sendGlobalCommand(kNoteOnCommand, 5, 0.0, 100, 0);
    engine.renderBlock(4);
    EXPECT_EQ(engine.runs, (std::vector<CommandRun>{{0, 5}}));
}

// Commands queued while another runs go behind those already queued: 10 runs after 2, although it
// is already due.
TEST(EngineBase, CommandQueuedWhileRunningJoinsTheTail)
{
    RecordingEngine engine;
    engine.init(44100);
    bool bQueued = false;
    engine.onCommand = [&](const CZorvAudioPluginCommand& command) {
        if (command.m_nData1 == 1 && !bQueued) {
            bQueued = true;
            engine.sendGlobalCommand(kNoteOnCommand, 10, 0.0, 100, 0);  // already due
            engine.sendGlobalCommand(kNoteOnCommand, 11, 0.0, 100, 3);  // later
        }
    };
    engine.sendGlobalCommand(kNoteOnCommand, 1, 0.0, 100, 2);
    engine.sendGlobalCommand(kNoteOnCommand, 2, 0.0, 100, 2);
    engine.renderBlock(8);
    EXPECT_EQ(engine.runs, (std::vector<CommandRun>{{2, 1}, {2, 2}, {2, 10}, {3, 11}}));
}

TEST(EngineBase, EngineThatKeepsQueueingDueCommandsCannotHangTheBlock)
{
    // Each run queues another command that is due at once, so an unbounded drain would never end.
    // The allowed total is 3*513 + 2*512 = 2563 runs.
    RecordingEngine engine;
    engine.init(44100);
    engine.onCommand = [&](const CZorvAudioPluginCommand& command) {
        engine.sendGlobalCommand(kNoteOnCommand, command.m_nData1 + 1, 0.0, 100, -1);
    };
    engine.sendGlobalCommand(kNoteOnCommand, 0, 0.0, 100, -1);
    engine.renderBlock(2);
    // Bounded per call: at most one ring's worth plus one per sample.
    EXPECT_LE(engine.runs.size(), 3u * 513u + 2u * 512u);
    EXPECT_GT(engine.runs.size(), 0u);
}

// processGlobalQueueImmediate ignores due times: the held command (due 30) and the queued one (due
// 40) both run in this call. The index -7 shows that no sample index is assigned to them.
TEST(EngineBase, ImmediateRunsTheHeldCommandAndEverythingQueued)
{
    RecordingEngine engine;
    engine.init(44100);
    engine.sendGlobalCommand(kNoteOnCommand, 1, 0.0, 100, 30);
    engine.renderBlock(4, false);
    ASSERT_EQ(engine.getPendingCommand().m_nData1, 1);
    engine.sendGlobalCommand(kNoteOnCommand, 2, 0.0, 100, 40);
    engine.nCurrentIndex = -7;
    engine.processGlobalQueueImmediate();
    EXPECT_EQ(engine.runs, (std::vector<CommandRun>{{-7, 1}, {-7, 2}}));
    EXPECT_EQ(engine.getPendingCommand().m_nType, kNoCommand);
}

// Posted commands run after the command already sent, all at index 0, in the order they were
// posted.
TEST(EngineBase, PostedCommandsArriveAtTheStartOfTheNextBlockInOrder)
{
    RecordingEngine engine;
    engine.init(44100);
    engine.sendGlobalCommand(kNoteOnCommand, 1, 0.0, 100, 0);
    EXPECT_TRUE(engine.postGlobalCommand(kNoteOnCommand, 60, 0.0, 64, -1));
    EXPECT_TRUE(engine.postGlobalCommand(CZorvAudioPluginCommand(kNoteOffCommand, 60, 0.0, 0, -1)));
    engine.renderBlock(4);
    EXPECT_EQ(engine.runs, (std::vector<CommandRun>{{0, 1}, {0, 60}, {0, 60}}));
}

// Calling the base init directly returns 0, keeps the 16-entry queue, and leaves no command
// pending.
TEST(EngineBase, BaseInitAnswersZeroAndLeavesTheRing)
{
    struct Bare : CZorvAudioPlugin
    {
        int processGlobalCommand(const CZorvAudioPluginCommand&) override { return 1; }
    } bare;
    EXPECT_EQ(bare.CZorvAudioPlugin::init(48000), 0);
    EXPECT_EQ(bare.getQueue().getSize(), 16);
    EXPECT_EQ(bare.getPendingCommand().m_nType, kNoCommand);
}

// The component drains the same way: the command due at 1 runs at index 1, and the one due at 9
// runs in the flush at index 4.
TEST(ComponentBase, DrainsLikeTheEngineBase)
{
    RecordingComponent component;
    ASSERT_EQ(component.init(44100, nullptr, 3), 0);
    component.sendComponentCommand(kNoteOnCommand, 1, 0.0, 100, 1);
    component.sendComponentCommand(CZorvAudioPluginCommand(kNoteOnCommand, 2, 0.0, 100, 9));
    for (int i = 0; i < 4; ++i) {
        component.nCurrentIndex = i;
        component.processComponentQueue(i);
    }
    component.nCurrentIndex = 4;
    component.flushComponentQueue();
    EXPECT_EQ(component.runs, (std::vector<CommandRun>{{1, 1}, {4, 2}}));

    // Deleting through the base is safe.
    CZorvAudioPluginComponent<ComponentOwner>* ptrBase = new RecordingComponent;
    delete ptrBase;
}
