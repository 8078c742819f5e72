// The plug-in shell as a host meets it through a small instrument: MIDI into
// commands, the busy and not-ready block, recorded parameter writes, the
// floating-point mode of the process calls, and one editor note per
// operation.
#include "shelltestinstrument.h"
#include "tests/common/busyengine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <memory>
#include <set>
#include <thread>

using namespace shelltest;

TEST(PluginShell, MidiBecomesCommandsWithOffsetsHeldInsideTheBlock)
{
    ShellInstrument plugin;
    // Of the seven events, three are dropped before they are queued: the data byte in the status
    // position, the system message, and the last one, which is typed as SysEx even though it holds
    // a note-on. The other four are kept, with the first two status nibbles split into command and
    // channel.
    sendEvents(plugin, {midi(0x91, 60, 100, -5), midi(0x80, 60, 0, 10), midi(0xB2, 7, 127, 5000),
                        midi(0x40, 1, 2, 0),     // a data byte where the status belongs
                        midi(0xF8, 0, 0, 0),     // a system message
                        midi(0x90, 0xFF, 0xFF, 3), midi(0x90, 61, 1, 3)},
               {kVstMidiType, kVstMidiType, kVstMidiType, kVstMidiType, kVstMidiType, kVstMidiType,
                kVstSysExType});
    // Events are counted as pending when they arrive. The block routes them and empties the queue,
    // so the count goes from 4 to 0 across the call.
    ASSERT_EQ(4, plugin.getPendingEventCount());
    Outputs out(64);
    plugin.processReplacing(nullptr, out.ptrs, 64);
    ASSERT_EQ(4u, plugin.routed.size());
    struct Expected
    {
        int nChannel, nStatus, nData1, nData2, nTime;
    };
    // Offsets are held inside the 64-frame block. The negative delta -5 becomes 0, and the delta
    // of 5000 lands on the last frame, 63. The 0xFF data bytes come out as 127.
    const Expected expected[] = {{1, 0x90, 60, 100, 0}, {0, 0x80, 60, 0, 10}, {2, 0xB0, 7, 127, 63},
                                 {0, 0x90, 127, 127, 3}};
    for (int i = 0; i < 4; i++)
    {
        EXPECT_EQ(expected[i].nChannel, plugin.routed[i].nChannel) << i;
        EXPECT_EQ(expected[i].nStatus, plugin.routed[i].nCommand) << i;
        EXPECT_EQ(expected[i].nData1, plugin.routed[i].nData1) << i;
        EXPECT_EQ(expected[i].nData2, plugin.routed[i].nData2) << i;
        EXPECT_EQ(expected[i].nTime, plugin.routed[i].nTime) << i;
    }
    EXPECT_EQ(0, plugin.getPendingEventCount());
    VstEvents empty{};
    // A null event list and an empty one are both accepted and return 1.
    EXPECT_EQ(1, plugin.processEvents(nullptr));
    EXPECT_EQ(1, plugin.processEvents(&empty));
}

TEST(PluginShell, BusyOrNotReadyBlocksAreSilentAndKeepTheirMidi)
{
    ShellInstrument plugin;
    // Each pass blocks the engine in a different way. Pass 0 holds the engine lock on another
    // thread, and pass 1 clears ready.
    for (int nCase = 0; nCase < 2; nCase++)
    {
        const bool bBusy = nCase == 0;
        sendEvents(plugin, {midi(0x90, 60, 100, 0)});
        std::promise<void> held, release;
        std::thread holder;
        if (bBusy)
        {
            // The holder takes the engine lock and keeps it until release is set. A block started
            // meanwhile therefore cannot get the lock.
            holder = std::thread([&] {
                std::lock_guard<CZorvEngineLock> lock(plugin.mutex());
                held.set_value();
                release.get_future().wait();
            });
            // Waiting for held makes sure the lock is already taken before the process calls run.
            // Without it the block could win the race and render.
            held.get_future().wait();
        }
        else
            plugin.ready = false;

        // Both buffers are filled with 9.0 so the two calls can be told apart. processReplacing
        // writes silence (0.0), while process adds nothing and leaves 9.0.
        Outputs replaced(32, 9.0f);
        plugin.processReplacing(nullptr, replaced.ptrs, 32);
        Outputs added(32, 9.0f);
        plugin.process(nullptr, added.ptrs, 32);
        for (int i = 0; i < 32; i++)
        {
            EXPECT_EQ(0.0f, replaced.left[i]);
            EXPECT_EQ(0.0f, replaced.right[i]);
            EXPECT_EQ(9.0f, added.left[i]);
            EXPECT_EQ(9.0f, added.right[i]);
        }
        // renderEngine never ran, so the note sent above stayed queued.
        EXPECT_EQ(0, plugin.blocks.load());

        if (bBusy)
        {
            release.set_value();
            holder.join();
        }
        // Once the engine can run, the modes show again. Accumulating gives 9.0 + 0.5 = 9.5 on the
        // last frame, and replacing gives 0.5.
        plugin.ready = true;
        Outputs out(32, 9.0f);
        plugin.process(nullptr, out.ptrs, 32);
        EXPECT_EQ(9.0f + ShellInstrument::kLevel, out.left[31]);
        plugin.processReplacing(nullptr, out.ptrs, 32);
        EXPECT_EQ(ShellInstrument::kLevel, out.left[31]);
        // The note queued during the silent blocks is routed by the first block that runs and not
        // again by the second.
        EXPECT_EQ(1u, plugin.routed.size()); // the held note reached the engine once
        plugin.routed.clear();
        // Clearing routed and the block count lets the second pass start from the same counts as
        // the first.
        plugin.blocks = 0;
    }
}

TEST(PluginShell, ProcessCallsFlushDenormalsAndRestoreTheHostsMode)
{
#if defined(__SSE__) || defined(__x86_64__)
    ShellInstrument plugin;
    // The host mode is taken with the 0x8040 bits cleared. This way the test can tell that the
    // shell set them and that it put the host's value back afterwards.
    const unsigned nHost = floatingPointMode() & ~0x8040u;
    _mm_setcsr(nHost);
    Outputs out(16);
    plugin.processReplacing(nullptr, out.ptrs, 16);
    // renderEngine records the control register it saw, so the mode is checked inside each process
    // call as well as after it.
    EXPECT_EQ(0x8040u, plugin.modeInside.load() & 0x8040u);
    EXPECT_EQ(nHost, floatingPointMode());
    plugin.process(nullptr, out.ptrs, 16);
    EXPECT_EQ(0x8040u, plugin.modeInside.load() & 0x8040u);
    EXPECT_EQ(nHost, floatingPointMode());
    // Inside, a denormal product comes out as zero.
    volatile float fTiny = 1e-30f;
    // Setting the bits directly shows their effect on a product: 1e-30 times 1e-10 gives zero with
    // them set and a nonzero result without.
    _mm_setcsr(nHost | 0x8040u);
    EXPECT_EQ(0.0f, fTiny * 1e-10f);
    _mm_setcsr(nHost);
    EXPECT_NE(0.0f, fTiny * 1e-10f);
#else
    GTEST_SKIP() << "no SSE control register";
#endif
}

TEST(PluginShell, ParameterWritesAreRecordedAndAppliedInOrderByTheNextBlock)
{
    ShellInstrument plugin;
    // Clearing the record makes it hold only the four writes made below.
    plugin.writes.clear();
    // The four writes are out of range or NaN in different ways. 7.0 clamps to 1.0, -1.0 clamps to
    // 0.0, and NaN takes the 0.75 default.
    plugin.setParameter(2, 0.9f);
    plugin.setParameter(0, 7.0f);
    plugin.setParameterAutomated(1, -1.0f);
    plugin.setParameter(3, NAN);
    // The host reads what it wrote at once, clamped, NaN as the default ...
    EXPECT_EQ(0.9f, plugin.getParameter(2));
    EXPECT_EQ(1.0f, plugin.getParameter(0));
    EXPECT_EQ(0.0f, plugin.getParameter(1));
    EXPECT_EQ(0.75f, plugin.getParameter(3));
    // Indexes outside 0 to 3 read as 0.0.
    EXPECT_EQ(0.0f, plugin.getParameter(4));
    EXPECT_EQ(0.0f, plugin.getParameter(-1));
    // ... and the engine has it after the next block, in the order written.
    EXPECT_EQ(0.5f, plugin.engineValue(2));
    Outputs out(16);
    // A block of zero frames still applies the recorded writes, in the order the host made them.
    plugin.processReplacing(nullptr, out.ptrs, 0);
    ASSERT_EQ(4u, plugin.writes.size());
    const int order[] = {2, 0, 1, 3};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(order[i], plugin.writes[i].nIndex);
    // writes[2] is the write to index 1, the only one made through setParameterAutomated.
    EXPECT_TRUE(plugin.writes[2].bAutomated);
    EXPECT_FALSE(plugin.writes[0].bAutomated);
    EXPECT_EQ(0.9f, plugin.engineValue(2));
    EXPECT_EQ(1.0f, plugin.engineValue(0));

    // A write never waits for the engine lock.
    std::promise<void> held, release;
    // The lock is held for the rest of the test. If setParameter or any of the getters below
    // waited for it, the test would hang instead of reaching release.
    std::thread holder([&] {
        std::lock_guard<CZorvEngineLock> lock(plugin.mutex());
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    plugin.setParameter(1, 0.3f);
    char text[64];
    plugin.getParameterDisplay(1, text);
    plugin.getParameterName(1, text);
    EXPECT_STREQ("Param 1", text);
    EXPECT_EQ(0.3f, plugin.getParameter(1));
    release.set_value();
    holder.join();
}

TEST(PluginShell, AValueTheEngineChangesInABlockIsInTheNextSave)
{
    ShellInstrument plugin;
    // The effMainsChanged call with value 1 comes before the blocks.
    plugin.dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
    Outputs out(64);
    plugin.processReplacing(nullptr, out.ptrs, 64);
    // Setting this field makes the next block's engine change parameter 0 itself and report it,
    // the way a MIDI controller would.
    plugin.engineSetsFirst = 0.625f;
    plugin.processReplacing(nullptr, out.ptrs, 64);
    // The host renders on: the save stores the copy that block published.
    const ShellInstrument::Saved saved = plugin.save();
    EXPECT_EQ(0.625f, saved.values[0]);
    // The saved copy was captured on the thread that ran the block. It was not captured by save on
    // the test thread.
    EXPECT_TRUE(saved.bCapturedByABlock);
    EXPECT_EQ(0.625f, plugin.getParameter(0));
}

TEST(PluginShell, AnOperationTellsTheEditorOnceAndSeesEarlierWrites)
{
    ShellInstrument plugin;
    plugin.setParameter(1, 0.6f);
    const int nNotes = plugin.stateNotes.load();
    // There are three reports inside the operation, one of them from a nested operation, and
    // together they raise the note count by exactly one. The value read inside is 0.6, so the
    // earlier write reached the engine before the body ran.
    const float fSeen = plugin.engineOperation(
        [&] {
            plugin.reportStateChange();
            plugin.reportStateChange();
            plugin.engineOperation([&] { plugin.reportStateChange(); });
            return plugin.engineValue(1);
        },
        true);
    EXPECT_EQ(0.6f, fSeen);
    EXPECT_EQ(nNotes + 1, plugin.stateNotes.load());
    // Outside an operation the engine's report reaches the editor at once.
    plugin.reportStateChange();
    EXPECT_EQ(nNotes + 2, plugin.stateNotes.load());
    // An operation that neither asks nor hears a report is silent.
    plugin.engineOperation([] {});
    EXPECT_EQ(nNotes + 2, plugin.stateNotes.load());
}

TEST(PluginShell, TextsReachTheHostCutToItsBuffers)
{
    ShellInstrument plugin;
    char text[80];
    // Filling the buffer with 'x' makes a missing terminator show as extra characters in the
    // string checks.
    std::memset(text, 'x', sizeof(text));
    plugin.getParameterLabel(0, text);
    EXPECT_STREQ("dB", text);
    plugin.getProgramName(text);
    EXPECT_STREQ("Init", text);
    // Only program 0 has a name; index 1 returns false.
    EXPECT_TRUE(plugin.getProgramNameIndexed(0, 0, text));
    EXPECT_FALSE(plugin.getProgramNameIndexed(0, 1, text));
    plugin.engineOperation([&] { plugin.enginePlaysDisplay(2, std::string(200, 'd').c_str()); });
    plugin.getParameterDisplay(2, text);
    // The engine's 200-character display reaches the host as its first 63 characters.
    EXPECT_EQ(std::string(63, 'd'), text);
    // Parameter 9 is outside the four parameters, so its name is written as an empty string.
    plugin.getParameterName(9, text);
    EXPECT_STREQ("", text);
}

TEST(PluginShell, InstancesSharingNamesReadThemAfterTheFirstIsGone)
{
    static const char s_cKey = 0;
    // first and second share one fixed-texts key, while own has none and its own name prefix.
    auto first = std::make_unique<ShellInstrument>("Param", &s_cKey);
    ShellInstrument second("Param", &s_cKey);
    ShellInstrument own("Other");
    // Destroying the first sharer before any read checks that the names the second reads do not
    // depend on the first one still existing.
    first.reset();
    char text[80];
    for (int i = 0; i < ShellInstrument::kParams; i++)
    {
        second.getParameterName(i, text);
        EXPECT_EQ("Param " + std::to_string(i), text);
        second.getParameterLabel(i, text);
        EXPECT_STREQ("dB", text);
        own.getParameterName(i, text);
        EXPECT_EQ("Other " + std::to_string(i), text);
    }
}

TEST(PluginShell, MidiWhileBusyLeavesWhatTheKeysAndControllersHoldNow)
{
    // A stretch the engine cannot run (a long load): 3,000 notes played and
    // released, a controller and pitch-bend stream, one key still held at
    // the end; more than the commands a block routes.
    ShellInstrument plugin;
    // While load holds the engine lock, every block below is silent and MIDI builds up in the
    // queue.
    BusyEngine load(BusyEngine::holding(plugin.mutex()));
    Outputs out(32);
    // Each pass presses and releases one of 100 keys (10 to 109) and moves controller 7 and the
    // bend. A block is tried every 16 passes and cannot run.
    for (int i = 0; i < 1500; i++)
    {
        const int nKey = 10 + i % 100;
        sendEvents(plugin, {midi(0x90, nKey, 100, 0), midi(0xB0, 7, i % 128, 1), midi(0xE0, i % 128, 64, 2),
                            midi(0x80, nKey, 0, 3)});
        if (i % 16 == 0)
            plugin.processReplacing(nullptr, out.ptrs, 32);
    }
    // Key 5 stays held on channel 0. Key 7 on channel 1 is pressed and released within the same
    // list.
    sendEvents(plugin, {midi(0x90, 5, 90, 0), midi(0x91, 7, 80, 0), midi(0x81, 7, 0, 0)});
    plugin.processReplacing(nullptr, out.ptrs, 32);
    EXPECT_EQ(0, plugin.blocks.load());
    load.release();

    // The first block after the release routes everything that was held at offset 0. A note ends
    // as one release per key, and a stream ends as its latest value.
    plugin.processReplacing(nullptr, out.ptrs, 32);
    std::set<int> offs;
    int nOns = 0, nControls = 0, nBends = 0;
    for (const CZorvPluginShell::PendingEvent& e : plugin.routed)
    {
        EXPECT_EQ(0, e.nTime);
        if (e.nCommand == 0x80)
            offs.insert(e.nChannel * 128 + e.nData1);
        else if (e.nCommand == 0x90)
        {
            // Only the key still held sounds, after every release.
            EXPECT_EQ(5, e.nData1);
            EXPECT_EQ(90, e.nData2);
            // The 100 channel-0 releases are all routed before the held key's note-on.
            EXPECT_EQ(100u, offs.size());
            nOns++;
        }
        else if (e.nCommand == 0xB0)
        {
            EXPECT_EQ(7, e.nData1);
            EXPECT_EQ(1499 % 128, e.nData2); // the latest value only
            nControls++;
        }
        else if (e.nCommand == 0xE0)
        {
            EXPECT_EQ(1499 % 128, e.nData1);
            nBends++;
        }
    }
    EXPECT_EQ(1, nOns);
    EXPECT_EQ(1, nControls);
    EXPECT_EQ(1, nBends);
    // Every released key is released, on its own channel.
    EXPECT_EQ(101u, offs.size());
    EXPECT_EQ(1u, offs.count(128 + 7));
    // Afterwards MIDI keeps its offsets again.
    plugin.routed.clear();
    sendEvents(plugin, {midi(0x90, 60, 100, 17)});
    plugin.processReplacing(nullptr, out.ptrs, 32);
    ASSERT_EQ(1u, plugin.routed.size());
    EXPECT_EQ(17, plugin.routed[0].nTime);
}
