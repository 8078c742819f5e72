// MIDI the shell folds (blocks the engine could not run, more than a block
// routes) against the same MIDI played message by message, as an instrument
// hears it: which keys sound and in what order they were pressed (last-note
// priority), what the pedal holds, controller values and the controller MIDI
// learn meets first.
#include "shelltestinstrument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

using namespace shelltest;

namespace {

struct Message
{
    int nStatus, nData1, nData2;
};

// An instrument's view of MIDI: keys held in the order pressed, keys the
// pedal holds, and values. A program change or a controller reset sets the
// channel's controllers back, so a value moved before one and after it must
// come after it.
struct Listener
{
    std::vector<int> pressed; // channel * 128 + key, in the order pressed
    std::set<int> sustained;
    bool pedal[16] = {};
    std::map<int, int> values; // channel * 256 + controller (256: bend, 257: pressure, 258: program)
    int learned = -1;          // the first controller moved

    void play(int nStatus, int nChannel, int d1, int d2)
    {
        const int nKey = nChannel * 128 + d1;
        auto release = [&](int k) {
            auto it = std::find(pressed.begin(), pressed.end(), k);
            if (it == pressed.end())
                return;
            pressed.erase(it);
            if (pedal[nChannel])
                sustained.insert(k);
        };
        auto endChannel = [&] {
            pressed.erase(std::remove_if(pressed.begin(), pressed.end(), [&](int k) { return k / 128 == nChannel; }),
                          pressed.end());
            for (int k = 0; k < 128; k++)
                sustained.erase(nChannel * 128 + k);
        };
        auto resetControllers = [&] {
            for (int c = 0; c < 258; c++)
                values.erase(nChannel * 256 + c);
            pedal[nChannel] = false;
            for (int k = 0; k < 128; k++)
                sustained.erase(nChannel * 128 + k);
        };
        switch (nStatus)
        {
        case 0x90:
            if (d2 > 0)
            {
                release(nKey);
                sustained.erase(nKey);
                pressed.push_back(nKey);
                break;
            }
            [[fallthrough]];
        case 0x80:
            release(nKey);
            break;
        case 0xB0:
            if (learned < 0 && d1 < 120)
                learned = d1;
            if (d1 == 120 || d1 == 123)
                endChannel();
            else if (d1 == 121)
                resetControllers();
            else if (d1 == 64)
            {
                pedal[nChannel] = d2 >= 64;
                if (!pedal[nChannel])
                    for (int k = 0; k < 128; k++)
                        sustained.erase(nChannel * 128 + k);
            }
            else
                values[nChannel * 256 + d1] = d2;
            break;
        case 0xC0:
            resetControllers();
            values[nChannel * 256 + 258] = d1;
            break;
        case 0xD0:
            values[nChannel * 256 + 257] = d1;
            break;
        case 0xE0:
            values[nChannel * 256 + 256] = d1 | (d2 << 7);
            break;
        default:
            break;
        }
    }
    void hear(const std::vector<CZorvPluginShell::PendingEvent>& routed)
    {
        for (const auto& e : routed)
            play(e.nCommand, e.nChannel, e.nData1, e.nData2);
    }
    std::set<int> sounding() const
    {
        std::set<int> s(sustained);
        s.insert(pressed.begin(), pressed.end());
        return s;
    }
};

struct Case
{
    const char* strName;
    std::vector<Message> before; // played while the engine runs
    std::vector<Message> busy;   // while it cannot
    std::vector<int> lastPressed; // what the keys' order must give (channel * 128 + key), in order
};

// The instrument hears `before` in a block that runs, then `busy` over
// several blocks it cannot run, then blocks that run until the fold is out.
Listener playThroughTheFold(const Case& c)
{
    ShellInstrument plugin;
    Outputs out(64);
    Listener heard;
    std::vector<VstMidiEvent> events;
    for (const Message& m : c.before)
        events.push_back(midi(m.nStatus, m.nData1, m.nData2, 0));
    sendEvents(plugin, events);
    plugin.processReplacing(nullptr, out.ptrs, 64);
    heard.hear(plugin.routed);
    heard.learned = -1;
    plugin.routed.clear();

    plugin.ready = false;
    for (size_t i = 0; i < c.busy.size(); i += 3)
    {
        events.clear();
        for (size_t k = i; k < std::min(c.busy.size(), i + 3); k++)
            events.push_back(midi(c.busy[k].nStatus, c.busy[k].nData1, c.busy[k].nData2, (int)k % 64));
        sendEvents(plugin, events);
        plugin.processReplacing(nullptr, out.ptrs, 64);
    }
    EXPECT_TRUE(plugin.routed.empty());
    plugin.ready = true;
    for (int i = 0; i < 4; i++)
        plugin.processReplacing(nullptr, out.ptrs, 64);
    heard.hear(plugin.routed);
    return heard;
}

Listener playInFull(const Case& c)
{
    Listener truth;
    for (const Message& m : c.before)
        truth.play(m.nStatus & 0xF0, m.nStatus & 0x0F, m.nData1, m.nData2);
    truth.learned = -1;
    for (const Message& m : c.busy)
        truth.play(m.nStatus & 0xF0, m.nStatus & 0x0F, m.nData1, m.nData2);
    return truth;
}

} // namespace

TEST(PluginShellFold, MidiHeldWhileTheEngineCannotRunMeansWhatItMeantPlayed)
{
    const Case cases[] = {
        {"last key pressed last", {}, {{0x90, 40, 100}, {0x90, 45, 100}, {0x90, 43, 100}}, {40, 45, 43}},
        {"a released key leaves the others in order",
         {},
         {{0x90, 50, 100}, {0x90, 40, 90}, {0x90, 45, 80}, {0x80, 40, 0}, {0x90, 41, 70}},
         {50, 45, 41}},
        {"a key pressed again moves last", {{0x90, 43, 100}}, {{0x90, 45, 100}, {0x90, 43, 100}}, {45, 43}},
        {"each channel's own order",
         {},
         {{0x90, 40, 100}, {0x91, 30, 100}, {0x90, 38, 100}, {0x91, 20, 100}},
         {40, 128 + 30, 38, 128 + 20}},
        {"a release before the pedal ends the note", {{0x90, 60, 100}}, {{0x80, 60, 0}, {0xB0, 64, 127}}, {}},
        {"a release under the pedal holds it", {{0x90, 60, 100}}, {{0xB0, 64, 127}, {0x80, 60, 0}}, {}},
        {"lifting and pressing the pedal again ends what it held",
         {{0x90, 60, 100}, {0x90, 61, 100}, {0xB0, 64, 127}, {0x80, 60, 0}},
         {{0xB0, 64, 0}, {0xB0, 64, 127}},
         {61}},
        {"releases on both sides of pedal moves",
         {{0x90, 60, 100}, {0x90, 61, 100}, {0x90, 62, 100}, {0x90, 63, 100}},
         {{0xB0, 64, 100},
          {0x80, 60, 0},
          {0xB0, 64, 120},
          {0xB0, 64, 10},
          {0x80, 61, 0},
          {0xB0, 64, 127},
          {0x80, 62, 0},
          {0xB0, 64, 0},
          {0xB0, 64, 90},
          {0x80, 63, 0}},
         {}},
        {"the pedal released at the end", {{0x90, 60, 100}}, {{0xB0, 64, 127}, {0x80, 60, 0}, {0xB0, 64, 0}}, {}},
        {"a reset lifts the pedal before a press after it",
         {{0x90, 60, 100}},
         {{0xB0, 64, 127}, {0xB0, 121, 0}, {0xB0, 64, 127}, {0x80, 60, 0}},
         {}},
        {"all notes off ends what came before it",
         {{0x90, 60, 100}},
         {{0x90, 61, 100}, {0xB0, 123, 0}, {0x90, 62, 100}, {0x90, 63, 100}, {0xB0, 120, 0}, {0x90, 64, 100}},
         {64}},
        {"controllers: the first moved is met first, the latest value stays",
         {},
         {{0xB0, 20, 5}, {0xB0, 7, 9}, {0xB0, 20, 10}, {0xB0, 1, 3}, {0xB0, 7, 100}},
         {}},
        {"a value moved after a program change stays after it",
         {},
         {{0xB0, 20, 1}, {0xB0, 74, 2}, {0xC0, 3, 0}, {0xB0, 20, 2}, {0xB0, 20, 4}, {0xC0, 5, 0}, {0xB0, 20, 6}},
         {}},
        {"a value moved after a reset stays after it",
         {},
         {{0xB0, 20, 1}, {0xE0, 0, 100}, {0xB0, 121, 0}, {0xB0, 20, 2}, {0xD0, 50, 0}},
         {}},
        {"bend, pressure and program keep their latest",
         {},
         {{0xE0, 1, 2}, {0xD0, 5, 0}, {0xE0, 3, 4}, {0xC1, 7, 0}, {0xD0, 6, 0}, {0xC1, 9, 0}},
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.strName);
        const Listener truth = playInFull(c);
        const Listener heard = playThroughTheFold(c);
        EXPECT_EQ(truth.pressed, heard.pressed);
        EXPECT_EQ(truth.sounding(), heard.sounding());
        EXPECT_EQ(truth.values, heard.values);
        EXPECT_EQ(truth.learned, heard.learned);
        EXPECT_EQ(std::vector<bool>(truth.pedal, truth.pedal + 16), std::vector<bool>(heard.pedal, heard.pedal + 16));
        if (!c.lastPressed.empty())
        {
            EXPECT_EQ(c.lastPressed, heard.pressed);
        }
    }
}

// A block that routes more than an engine's command ring holds would push the
// oldest commands out unplayed. What fits keeps its offsets; the rest folds
// and follows it, in the order it was played, whether the engine runs or not.
TEST(PluginShellFold, MoreThanABlockRoutesFoldsBehindWhatFits)
{
    const int kRoom = CZorvPluginShell::kMaxPendingEvents;
    for (bool bBusy : {false, true})
    {
        SCOPED_TRACE(bBusy ? "then a block the engine cannot run" : "the engine runs");
        ShellInstrument plugin;
        Outputs out(64);
        // A kick, then far more strikes of another pad than a block holds at
        // the same sample; key 40 pressed among what fits and released, and
        // 41 pressed, among what does not.
        std::vector<VstMidiEvent> events{midi(0x99, 36, 100, 5)};
        for (int i = 0; i < kRoom + 50; i++)
            events.push_back(midi(0x99, 38, 100, 5));
        events.insert(events.begin() + 100, midi(0x90, 40, 100, 5));
        events.push_back(midi(0x80, 40, 0, 7));
        events.push_back(midi(0x90, 41, 100, 9));
        sendEvents(plugin, events);
        Listener truth;
        for (const VstMidiEvent& e : events)
            truth.play((unsigned char)e.midiData[0] & 0xF0, e.midiData[0] & 0x0F, e.midiData[1], e.midiData[2]);

        if (bBusy)
        {
            plugin.ready = false;
            plugin.processReplacing(nullptr, out.ptrs, 64);
            plugin.ready = true;
        }
        Listener heard;
        plugin.processReplacing(nullptr, out.ptrs, 64);
        const std::vector<CZorvPluginShell::PendingEvent> first = plugin.routed;
        ASSERT_FALSE(first.empty());
        EXPECT_LE((int)first.size(), kRoom);
        EXPECT_EQ(36, first[0].nData1);
        EXPECT_EQ(bBusy ? 0 : 5, first[0].nTime); // the kick where it was played
        for (const auto& e : first)
            EXPECT_EQ(bBusy ? 0 : 5, e.nTime);
        plugin.routed.clear();
        plugin.processReplacing(nullptr, out.ptrs, 64);
        EXPECT_LE((int)plugin.routed.size(), kRoom);
        heard.hear(first);
        heard.hear(plugin.routed);
        EXPECT_EQ(truth.sounding(), heard.sounding());
        EXPECT_EQ((std::set<int>{9 * 128 + 36, 9 * 128 + 38, 41}), heard.sounding());
    }
}

// After blocks the engine could not run, what they held plays first, at the
// start of the next block that runs, and that block's own MIDI keeps its
// offsets after it; when what was held is more than a block routes, the
// block's own MIDI waits behind the rest.
TEST(PluginShellFold, ABlocksOwnMidiKeepsItsOffsetsAfterWhatWasHeld)
{
    const int kRoom = CZorvPluginShell::kMaxPendingEvents;
    // Keys pressed on channels 0 to 14, then key pressures: more than a
    // block routes in the second case, even folded.
    for (int nHeld : {1, kRoom + 800})
    {
        SCOPED_TRACE(nHeld);
        ShellInstrument plugin;
        Outputs out(64);
        plugin.ready = false;
        std::vector<VstMidiEvent> events;
        const int nPresses = std::min(nHeld, 15 * 128);
        for (int i = 0; i < nHeld; i++)
            events.push_back(i < nPresses ? midi(0x90 | (i / 128), i % 128, 100, 3)
                                          : midi(0xA0 | ((i - nPresses) / 128), (i - nPresses) % 128, 50, 3));
        sendEvents(plugin, events);
        plugin.processReplacing(nullptr, out.ptrs, 64);
        plugin.ready = true;
        sendEvents(plugin, {midi(0x9F, 60, 100, 17), midi(0x8F, 60, 0, 20), midi(0x9F, 61, 90, 30)});
        std::vector<std::vector<CZorvPluginShell::PendingEvent>> blocks;
        for (int b = 0; b < 5; b++)
        {
            plugin.processReplacing(nullptr, out.ptrs, 64);
            blocks.push_back(plugin.routed);
            plugin.routed.clear();
        }
        Listener heard;
        for (const auto& routed : blocks)
        {
            EXPECT_LE((int)routed.size(), kRoom);
            heard.hear(routed);
        }
        EXPECT_EQ((size_t)nPresses + 1, heard.pressed.size());
        EXPECT_EQ(15 * 128 + 61, heard.pressed.back());
        if (nHeld == 1)
        {
            ASSERT_EQ(4u, blocks[0].size());
            const int nTimes[] = {0, 17, 20, 30};
            for (int i = 0; i < 4; i++)
                EXPECT_EQ(nTimes[i], blocks[0][i].nTime) << i;
        }
        else
        {
            for (const auto& e : blocks[0])
                EXPECT_EQ(0, e.nTime);
        }
        // Afterwards the offsets are the host's again.
        sendEvents(plugin, {midi(0x90, 5, 100, 11)});
        plugin.processReplacing(nullptr, out.ptrs, 64);
        ASSERT_EQ(1u, plugin.routed.size());
        EXPECT_EQ(11, plugin.routed[0].nTime);
    }
}
