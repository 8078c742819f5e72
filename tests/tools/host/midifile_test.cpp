/*
 * Exercises the host's MIDI file reader and scheduler against byte images built with the test
 * MidiTrack writer. Each test builds a small file, parses it through parseOk or parseMidiFile,
 * then checks the merged message list, tick totals and tempo map, or the sample positions that
 * scheduleMidi and MidiTimeline derive from them. Malformed inputs must fail with a one-line error
 * and leave the output object as it was.
 */
#include "tests/tools/host/midiwriter.h"
#include "tools/host/midifile.h"
#include "tools/host/vsthost.h"

#include <gtest/gtest.h>

using namespace zorvhost;
using zorvtest::MidiTrack;
using zorvtest::midiFile;

namespace
{

// A failed parse is recorded as a test failure with the reader's message, but the file is still
// returned as the reader left it, so callers check sizes with ASSERT before indexing.
MidiFile parseOk(const std::vector<uint8_t>& bytes)
{
    MidiFile file;
    std::string error;
    EXPECT_TRUE(parseMidiFile(bytes.data(), bytes.size(), file, error)) << error;
    return file;
}

TEST(MidiFileReader, TypeZeroWithRunningStatusAndSkippedEvents)
{
    MidiTrack t;
    t.event(0, {0x90, 60, 100})
        .event(10, {64, 90})                              // running status: note on 64
        .event(0, {0xF0, 0x03, 0x7E, 0x7F, 0xF7})         // system exclusive, skipped
        .event(5, {0xFF, 0x03, 0x02, 'h', 'i'})           // track name, skipped
        .event(5, {60, 0})                                // running status kept across both
        .event(20, {0xC1, 5})                             // one data byte
        .event(0, {7})                                    // running status with one data byte
        .event(1, {0xE0, 0x00, 0x40})
        .end(100);
    MidiFile f = parseOk(midiFile(0, 96, {t}));
    EXPECT_EQ(f.format, 0);
    EXPECT_EQ(f.ticksPerQuarter, 96.0);
    ASSERT_EQ(f.messages.size(), 6u);
    // Ticks accumulate every delta, skipped events included: 10 + 0 + 5 + 5 gives 20 for the note
    // written as note on 60 velocity 0, and 20 more gives 40 for both program changes; running
    // status outlives the sysex and meta events.
    const struct
    {
        uint64_t tick;
        uint8_t b0, b1, b2, size;
    } expected[] = {{0, 0x90, 60, 100, 3}, {10, 0x90, 64, 90, 3}, {20, 0x90, 60, 0, 3},
                    {40, 0xC1, 5, 0, 2},   {40, 0xC1, 7, 0, 2},   {41, 0xE0, 0x00, 0x40, 3}};
    for (size_t i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(f.messages[i].tick, expected[i].tick);
        EXPECT_EQ(f.messages[i].data[0], expected[i].b0);
        EXPECT_EQ(f.messages[i].data[1], expected[i].b1);
        EXPECT_EQ(f.messages[i].size, expected[i].size);
        // Two-byte messages leave data[2] unchecked.
        if (expected[i].size == 3)
        {
            EXPECT_EQ(f.messages[i].data[2], expected[i].b2);
        }
    }
    // The last message at 41 plus the end-of-track delta of 100.
    EXPECT_EQ(f.lastTick, 141u);
    ASSERT_EQ(f.tempoMap.size(), 1u);
    EXPECT_EQ(f.tempoMap[0].microsPerQuarter, 500000u);   // 120 BPM when the file names none
}

TEST(MidiFileReader, TypeOneMergesTracksByTickThenTrack)
{
    MidiTrack conductor;
    // The conductor holds only a tempo, yet its end at 480 sets lastTick because the note tracks
    // both end at 200.
    conductor.tempo(0, 400000).end(480);
    MidiTrack a, b;
    a.event(100, {0x90, 60, 1}).event(100, {0x80, 60, 0}).end();
    b.event(50, {0x91, 70, 2}).event(50, {0x91, 71, 3}).event(100, {0x81, 70, 0}).end();
    MidiFile f = parseOk(midiFile(1, 480, {conductor, a, b}));
    ASSERT_EQ(f.messages.size(), 5u);
    // Track a gives 100 and 200, track b gives 50, 100 and 200; ties at one tick keep track order.
    const uint64_t ticks[] = {50, 100, 100, 200, 200};
    const uint8_t notes[] = {70, 60, 71, 60, 70};
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(f.messages[i].tick, ticks[i]);
        EXPECT_EQ(f.messages[i].data[1], notes[i]);
    }
    EXPECT_EQ(f.messages[1].track, 1u);   // track 1 before track 2 at tick 100
    EXPECT_EQ(f.messages[2].track, 2u);
    EXPECT_EQ(f.lastTick, 480u);
}

// 480 ticks per quarter: at 120 BPM a tick lasts 1/960 s (50 samples at
// 48000); after a change to 60 BPM at tick 960 it lasts twice as long.
TEST(MidiFileReader, TempoChangesPlaceEventsOnExactSamples)
{
    MidiTrack t;
    t.tempo(0, 500000)
        .event(480, {0x90, 60, 100})      // tick 480: 0.5 s
        .tempo(480, 1000000)              // tick 960: 1.0 s, now 60 BPM
        .event(480, {0x90, 62, 100})      // tick 1440: 1.0 + 1.0 s
        .event(240, {0x90, 64, 100})      // tick 1680: 2.5 s
        .end();
    MidiFile f = parseOk(midiFile(0, 480, {t}));
    // Tempo 0.0 follows the file's map, and the tempo events are not scheduled. Tick 480 at 500000
    // us a quarter is 0.5 s, 24000 samples; tick 1440 is 1.0 s plus 480 ticks at 1 s a quarter,
    // 96000; tick 1680 adds half a second, 120000.
    std::vector<ScheduledMidi> s = scheduleMidi(f, 48000.0, 0.0);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].sample, 24000);
    EXPECT_EQ(s[1].sample, 96000);
    EXPECT_EQ(s[2].sample, 120000);

    MidiTimeline timeline(f, 0.0);
    EXPECT_DOUBLE_EQ(timeline.tempoAtSeconds(0.99), 120.0);
    EXPECT_DOUBLE_EQ(timeline.tempoAtSeconds(1.0), 60.0);
    // Two quarters fill the first second, then half a second at 60 BPM adds half a quarter.
    EXPECT_DOUBLE_EQ(timeline.quartersAtSeconds(1.5), 2.5);

    // A fixed tempo replaces the file's map: 90 BPM, 480 ticks a quarter.
    std::vector<ScheduledMidi> fixed = scheduleMidi(f, 48000.0, 90.0);
    // At 90 BPM a quarter lasts 2/3 s with the change at tick 960 ignored: tick 480 is 0.667 s,
    // 32000 samples; tick 1680 is 3.5 quarters, 2.333 s, 112000.
    EXPECT_EQ(fixed[0].sample, 32000);
    EXPECT_EQ(fixed[2].sample, 112000);
}

TEST(MidiFileReader, SmpteDivisionCountsTicksPerSecond)
{
    MidiTrack t;
    t.event(0, {0x90, 60, 100}).event(1000, {0x80, 60, 0}).end();
    // 25 frames per second, 40 ticks per frame: 1000 ticks a second.
    MidiFile f = parseOk(midiFile(0, uint16_t((uint8_t(-25) << 8) | 40), {t}));
    EXPECT_TRUE(f.smpte);
    std::vector<ScheduledMidi> s = scheduleMidi(f, 44100.0, 0.0);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[1].sample, 44100);
}

TEST(MidiFileReader, MalformedFilesAreRefusedAndLeaveTheOutputAlone)
{
    MidiTrack good;
    good.event(0, {0x90, 60, 100}).end();
    std::vector<uint8_t> valid = midiFile(0, 480, {good});

    auto withTrack = [](std::initializer_list<uint8_t> track, int format = 0, uint16_t division = 480) {
        MidiTrack t;
        t.event(0, track);
        return midiFile(format, division, {t});
    };
    std::vector<uint8_t> truncatedChunk = valid;
    // The track's stated length now reaches two bytes past the end of the data.
    truncatedChunk.resize(valid.size() - 2);
    // Four bytes with the continuation bit set before a fifth make a delta longer than four bytes.
    std::vector<uint8_t> longVarLen = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xE0,
                                       'M', 'T', 'r', 'k', 0, 0, 0, 8, 0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 1, 1};
    std::vector<uint8_t> missingTrack = valid;
    // Byte 11 is the low byte of the track count and byte 9 that of the format, so the header
    // names a type 1 file of two tracks while only one follows.
    missingTrack[11] = 2;   // header names two tracks
    missingTrack[9] = 1;

    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"not MIDI", {'R', 'I', 'F', 'F', 0, 0, 0, 0}},
        {"short header", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}},
        {"track past the end", truncatedChunk},
        {"five-byte delta", longVarLen},
        {"data byte without status", withTrack({0x40, 0x40})},
        {"truncated message", withTrack({0x90, 60})},
        {"status inside message", withTrack({0x90, 60, 0x80})},
        {"type 2", withTrack({0x90, 60, 1}, 2)},
        {"zero division", withTrack({0x90, 60, 1}, 0, 0)},
        {"bad tempo length", withTrack({0xFF, 0x51, 0x02, 0x07, 0xA1})},
        {"zero tempo", withTrack({0xFF, 0x51, 0x03, 0, 0, 0})},
        {"truncated sysex", withTrack({0xF0, 0x7F, 0x01})},
        {"missing track", missingTrack},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        MidiFile f;
        // Sentinel values show that a refused file leaves the output as it was, not reset.
        f.format = 7;
        f.lastTick = 12345;
        std::string error;
        EXPECT_FALSE(parseMidiFile(c.bytes.data(), c.bytes.size(), f, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find('\n'), std::string::npos);
        EXPECT_EQ(f.format, 7);
        EXPECT_EQ(f.lastTick, 12345u);
        EXPECT_TRUE(f.messages.empty());
    }
    parseOk(valid);
}

TEST(MidiFileReader, UnknownChunksAreSkipped)
{
    MidiTrack t;
    t.event(0, {0x90, 60, 100}).end();
    std::vector<uint8_t> bytes = midiFile(0, 480, {t});
    std::vector<uint8_t> extra = {'X', 'T', 'R', 'A', 0, 0, 0, 3, 1, 2, 3};
    // Offset 14 is just past the header chunk (8 bytes of chunk head and 6 of body), so the
    // unknown chunk sits before the track.
    bytes.insert(bytes.begin() + 14, extra.begin(), extra.end());
    MidiFile f = parseOk(bytes);
    EXPECT_EQ(f.messages.size(), 1u);
}

} // namespace
