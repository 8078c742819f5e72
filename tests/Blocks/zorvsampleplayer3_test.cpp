/*
 * Checks the sample player end to end: each test configures it, starts a play mode and compares
 * every generate_sample result with a hand-traced expectation. ramp fills each frame with a value
 * that names it. prepare applies a PlayerSetup in a fixed order: rates, size, data, offset, loop
 * points, new rate. run collects the outputs in order. Separate tests cover interpolation, loop
 * wrapping, note-off modes, size changes, very long samples that get blockStart per block,
 * oversized increments, read bounds, increment arithmetic, mode texts and asserted preconditions.
 */
#include "Blocks/zorvsampleplayer3.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Frame i holds 1000 x (i + 1), so an output names the frame it came from
// and 0 means "past the end". Buffers are exactly the sample's size (no slack),
// so AddressSanitizer sees any read past the end.
std::vector<short> ramp(size_t n, int step = 1000)
{
    std::vector<short> v(n);
    // The cast to short keeps step x (i + 1) exact only while it fits 16 bits. The default step
    // reaches at most 8000 (8 frames) here, and step 100 reaches 6400 (64 frames).
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<short>(step * (i + 1));
    return v;
}

// Brace lists fill the fields in declaration order, so {6, 1, 3, 0, 44100, 44100} means size 6,
// loop 1..3, offset 0 and both rates 44100. The step per output is sampleRate / newRate frames;
// for example, 22050 / 44100 gives 0.5.
struct PlayerSetup
{
    uint32_t size;
    uint32_t loopStart;
    // Inclusive: loop 1..3 plays frames 1, 2 and 3 before returning to frame 1, a loop length of
    // loopEnd - loopStart + 1 = 3.
    uint32_t loopEnd;
    uint32_t offset;
    double sampleRate;
    double newRate;
};

// Size is set before the loop points and offset because a size change resets them, as
// SizeChangeResetsLoopAndOffsetAndStops shows; setting them afterwards keeps them.
void prepare(CZorvSamplePlayer& p, std::vector<short>& data, const PlayerSetup& s)
{
    p.setSampleRate(s.sampleRate);
    p.setSampleSize(s.size);
    p.setSampleData(data.data());
    p.setInitialOffset(s.offset);
    p.setLoopStart(s.loopStart);
    p.setLoopEnd(s.loopEnd);
    p.setNewRate(s.newRate);
}

// Each call advances the player by one output sample, so the vector lists outputs in generation
// order.
std::vector<double> run(CZorvSamplePlayer& p, int n)
{
    std::vector<double> out;
    for (int i = 0; i < n; ++i)
        out.push_back(p.generate_sample());
    return out;
}

} // namespace

TEST(SamplePlayer, FrameSequences)
{
    const struct
    {
        const char* what;
        PlayerSetup setup;
        // The play mode handed to start; the one-shot modes ignore the loop points, as the last
        // case shows.
        int mode;
        std::vector<double> expected;
    } cases[] = {
        {"ratio 1 returns frames unchanged", {6, 0, 6, 0, 44100, 44100}, kPlayModeOneShotCut,
         {1000, 2000, 3000, 4000, 5000, 6000}},
        {"increment 2048 interpolates halfway, and past the end towards 0", {4, 0, 4, 0, 22050, 44100},
         kPlayModeOneShotEnd, {1000, 1500, 2000, 2500, 3000, 3500, 4000, 2000, 0, 0}},
        {"one-shot of 4 frames ends with 0", {4, 0, 4, 0, 44100, 44100}, kPlayModeOneShotCut,
         {1000, 2000, 3000, 4000, 0, 0, 0}},
        {"loop 1..3 at ratio 1 plays the loop end", {6, 1, 3, 0, 44100, 44100}, kPlayModeLoopCut,
         {1000, 2000, 3000, 4000, 2000, 3000, 4000, 2000}},
        // Positions 0, 2, then 4 is one past the loop end: frame 1, 3, then
        // 5 wraps to 2, 4 to 1: the loop is never left and keeps its phase.
        {"loop 1..3 at ratio 2 carries the overshoot to the loop start", {6, 1, 3, 0, 88200, 44100},
         kPlayModeLoopEnd, {1000, 3000, 2000, 4000, 3000, 2000, 4000}},
        {"between the loop end and the loop start the interpolation reads the loop start",
         {6, 1, 3, 2, 22050, 44100}, kPlayModeLoopCont, {3000, 3500, 4000, 3000, 2000, 2500, 3000, 3500, 4000, 3000}},
        {"a step longer than the loop wraps modulo its length", {8, 2, 4, 0, 44100 * 5, 44100}, kPlayModeLoopCut,
         {1000, 3000, 5000, 4000, 3000}},
        {"offset starts inside the sample", {6, 0, 6, 4, 44100, 44100}, kPlayModeOneShotCut,
         {5000, 6000, 0, 0}},
        {"one-shot modes ignore the loop", {6, 1, 3, 0, 44100, 44100}, kPlayModeOneShotEnd,
         {1000, 2000, 3000, 4000, 5000, 6000, 0}},
    };
    for (const auto& c : cases)
    {
        // data is declared before p, so the buffer outlives the player in each iteration; a fresh
        // ramp and player per case keep the cases independent.
        std::vector<short> data = ramp(c.setup.size);
        CZorvSamplePlayer p;
        prepare(p, data, c.setup);
        p.start(c.mode);
        // Exactly as many outputs as the case lists, so trailing zeros show what follows the end.
        const std::vector<double> got = run(p, static_cast<int>(c.expected.size()));
        // An exact comparison works because every expected value is an integer or the midpoint of
        // two integers, which doubles hold exactly.
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(SamplePlayer, PositionsCarryThirtyTwoFractionBitsAndWeightsTwelve)
{
    // 44100 played at 48000: increment trunc(2^32 x 44100 / 48000), so
    // sample k reads frame (inc k) >> 32 with weight ((inc k) >> 20 & 4095) / 4096.
    const uint32_t n = 400;
    std::vector<short> data(n);
    for (uint32_t i = 0; i < n; ++i)
        data[i] = static_cast<short>((i * 7919) % 20000 - 10000);
    CZorvSamplePlayer p;
    prepare(p, data, {n, 0, n, 0, 44100, 48000});
    // trunc(2^32 x 0.91875) = 3946001203; shifted right by 20 this gives 3763, the increment
    // reported in 1/4096 frame.
    const uint64_t inc = uint64_t(4294967296.0 * 44100.0 / 48000.0);
    ASSERT_EQ(p.getWideIncrement(), inc);
    ASSERT_EQ(p.getIncrement(), 3763u);   // the same step in 1/4096 frame
    p.start(kPlayModeOneShotCut);
    for (uint64_t k = 0; k < 400; ++k)
    {
        const uint64_t acc = inc * k;
        const uint64_t i = acc >> 32;
        // Only bits 20..31 of the accumulator's fraction form the 12-bit weight; the lower 20 bits
        // move the position but never the interpolation.
        const double x = double((acc >> 20) & 4095) / 4096.0;
        // The last k reads about frame 366 of 400, so the zero past the end is never reached here.
        const double y1 = i + 1 < n ? data[i + 1] : 0.0;
        // ASSERT stops at the first mismatch and names k. Equality is exact, so the expectation
        // repeats (1 - x) a + x b term by term.
        ASSERT_EQ(p.generate_sample(), (1.0 - x) * data[i] + x * y1) << k;
    }
}

// Stored per sample slot in banks: the numbers are part of the format.
static_assert(kPlayModeOneShotCut == 0 && kPlayModeOneShotEnd == 1 && kPlayModeLoopCut == 2 &&
                  kPlayModeLoopEnd == 3 && kPlayModeLoopCont == 4,
              "play mode numbers");
static_assert(kLoopTypeNone == 0 && kLoopTypeForward == 1 && kLoopTypeBackward == 2 && kLoopTypeAlternating == 3,
              "loop type numbers");

TEST(SamplePlayer, OneShotStopsAfterReadingPastTheEnd)
{
    std::vector<short> data = ramp(4);
    CZorvSamplePlayer p;
    prepare(p, data, {4, 0, 4, 0, 44100, 44100});
    p.start(kPlayModeOneShotCut);
    run(p, 4);
    // A 4-frame one-shot still reports playing after its four frames; only the fifth output, which
    // reads past the end and gives 0, stops it.
    EXPECT_EQ(p.queryIsPlaying(), 1);
    EXPECT_EQ(p.generate_sample(), 0.0);
    EXPECT_EQ(p.queryIsPlaying(), 0);
}

TEST(SamplePlayer, NoteOffFollowsThePlayMode)
{
    const struct
    {
        int stopMode;
        std::vector<double> after;   // output after stop, from frame 2 of loop 1..3 in an 6-frame sample
        int playingAtEnd;
    } cases[] = {
        {kPlayModeLoopEnd, {3000, 4000, 5000, 6000, 0, 0}, 0},      // leaves the loop, runs out
        {kPlayModeOneShotEnd, {3000, 4000, 5000, 6000, 0, 0}, 0},
        {kPlayModeLoopCont, {3000, 4000, 2000, 3000, 4000, 2000}, 1}, // keeps looping
        {kPlayModeLoopCut, {0, 0, 0, 0, 0, 0}, 0},                   // silent at once
        {kPlayModeOneShotCut, {0, 0, 0, 0, 0, 0}, 0},
        {17, {0, 0, 0, 0, 0, 0}, 0},
    };
    for (const auto& c : cases)
    {
        std::vector<short> data = ramp(6);
        CZorvSamplePlayer p;
        prepare(p, data, {6, 1, 3, 0, 44100, 44100});
        p.start(kPlayModeLoopCut);
        run(p, 5);   // frames 0 1 2 3 1 | next is frame 2
        // The End stop modes leave the loop and run on through frames 4 and 5 (5000, 6000).
        // Loop/Cont keeps cycling 1..3 and still plays. The cut modes and an unknown value such as
        // 17 give silence at once.
        p.stop(c.stopMode);
        EXPECT_EQ(run(p, 6), c.after) << c.stopMode;
        EXPECT_EQ(p.queryIsPlaying(), c.playingAtEnd) << c.stopMode;
    }
}

TEST(SamplePlayer, SizeChangeResetsLoopAndOffsetAndStops)
{
    std::vector<short> data = ramp(8);
    CZorvSamplePlayer p;
    prepare(p, data, {8, 2, 5, 3, 44100, 44100});
    p.start(kPlayModeLoopCut);
    p.setSampleSize(8);   // same size: nothing changes
    EXPECT_EQ(p.queryIsPlaying(), 1);
    EXPECT_EQ(p.getLoopStart(), 2u);
    EXPECT_EQ(p.getLoopEnd(), 5u);
    EXPECT_EQ(p.getInitialOffset(), 3u);

    // A different size stops playback and resets the loop to 0..size and the offset to 0, although
    // the buffer still holds 8 frames.
    p.setSampleSize(6);
    EXPECT_EQ(p.queryIsPlaying(), 0);
    EXPECT_EQ(p.getLoopStart(), 0u);
    EXPECT_EQ(p.getLoopEnd(), 6u);
    EXPECT_EQ(p.getInitialOffset(), 0u);
    EXPECT_EQ(p.generate_sample(), 0.0);
}

TEST(SamplePlayer, LongSamplePlaysThroughWithBlockStartPerBlock)
{
    // Longer than the 2^20 frames the accumulator alone can address.
    const uint32_t n = (1u << 20) + 5000;
    std::vector<short> data(n);
    for (uint32_t i = 0; i < n; ++i)
        data[i] = static_cast<short>(i & 0x7FFF);
    for (double ratio : {1.0, 3.0})
    {
        CZorvSamplePlayer p;
        prepare(p, data, {n, 0, n, 0, 44100.0 * ratio, 44100.0});
        p.start(kPlayModeOneShotEnd);
        uint64_t nSamples = 0;
        bool bAllRight = true;
        // The 2n bound ends the loop even if the player never stops.
        while (p.queryIsPlaying() && nSamples < 2ull * n)
        {
            // blockStart comes before the first of every 512 outputs; the check shows this cadence
            // keeps every frame right across the whole sample.
            if (nSamples % 512 == 0)
                p.blockStart();
            // Integer ratios land exactly on frames, so no interpolation enters the expectation.
            const uint64_t frame = nSamples * static_cast<uint64_t>(ratio);
            const double want = frame < n ? double(frame & 0x7FFF) : 0.0;
            // Only the first mismatch per ratio is reported.
            if (p.generate_sample() != want && bAllRight)
            {
                ADD_FAILURE() << "ratio " << ratio << " sample " << nSamples;
                bAllRight = false;
            }
            ++nSamples;
        }
        // The count is ceil(n / ratio) outputs inside the sample plus one that reads past the end
        // and stops. Ratio 1 gives n + 1; ratio 3 gives 1053576 / 3 + 1 = 351193.
        EXPECT_EQ(nSamples, (n + static_cast<uint64_t>(ratio) - 1) / static_cast<uint64_t>(ratio) + 1) << ratio;
    }
}

TEST(SamplePlayer, HighRatioNeverWrapsBackIntoTheSample)
{
    // 65536 frames per output sample (2^28 per sample in the accumulator):
    // without folding the accumulator would wrap after 16 samples and replay.
    const uint32_t n = 1u << 21;
    std::vector<short> data(n);
    // Value i >> 16 makes output k, which reads frame 65536 k, equal to k.
    for (uint32_t i = 0; i < n; ++i)
        data[i] = static_cast<short>(i >> 16);
    CZorvSamplePlayer p;
    prepare(p, data, {n, 0, n, 0, 65536.0 * 1000.0, 1000.0});
    // 65536 frames x 4096 = 2^28 in 1/4096 frame.
    EXPECT_EQ(p.getIncrement(), 1u << 28);
    p.start(kPlayModeOneShotCut);
    // 2^21 / 2^16 = 32 outputs lie inside the sample; the 33rd reads past the end.
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(p.generate_sample(), double(i)) << i;
    EXPECT_EQ(p.generate_sample(), 0.0);
    EXPECT_EQ(p.queryIsPlaying(), 0);
}

TEST(SamplePlayer, ReadsStayInsideTheSampleWhateverLoopPointsAndSpeedSay)
{
    const struct
    {
        PlayerSetup setup;
        int mode;
    } cases[] = {
        {{64, 0, 200, 0, 64.0 * 44100, 44100}, kPlayModeLoopCont},   // loop end past the size, ratio 64
        {{64, 60, 63, 0, 64.0 * 44100, 44100}, kPlayModeLoopCut},    // near the end, ratio 64
        {{64, 100, 150, 120, 44100, 44100}, kPlayModeLoopCut},       // loop and offset outside
        {{64, 0, 64, 1000, 44100, 44100}, kPlayModeOneShotCut},      // offset past the end
        {{64, 0, 64, 0, 1e12, 1.0}, kPlayModeOneShotEnd},            // increment held at its maximum
    };
    for (const auto& c : cases)
    {
        // Step 100 over 64 frames gives 100..6400. Interpolation between these or towards 0 stays
        // in 0..6400, so any other output came from outside the buffer.
        std::vector<short> data = ramp(c.setup.size, 100);
        CZorvSamplePlayer p;
        prepare(p, data, c.setup);
        p.start(c.mode);
        // 10000 outputs per case carry the high-ratio cases through many loop wraps and past the
        // end.
        for (int i = 0; i < 10000; ++i)
        {
            const double v = p.generate_sample();
            ASSERT_GE(v, 0.0);
            ASSERT_LE(v, 6400.0);
        }
    }
}

TEST(SamplePlayer, IncrementFromRates)
{
    CZorvSamplePlayer p;
    EXPECT_EQ(p.queryIsPlaying(), 0);
    // A new player is stopped and outputs 0 before any setter is called.
    EXPECT_EQ(p.generate_sample(), 0.0);
    p.setSampleRate(44100.0);
    EXPECT_EQ(p.getIncrement(), 0u);   // new rate still unset: stands still
    p.setNewRate(44100.0);
    EXPECT_EQ(p.getIncrement(), 4096u);
    p.setNewRate(48000.0);
    EXPECT_EQ(p.getIncrement(), 3763u);   // 4096 x 44100 / 48000 = 3763.2, truncated
    p.setSampleRate(1e15);
    // 1e15 / 48000 x 4096 exceeds 32 bits, so the increment is held at 0xFFFFF000, the largest
    // 32-bit value with its low 12 bits clear.
    EXPECT_EQ(p.getIncrement(), 0xFFFFF000u);
}

TEST(SamplePlayer, PlayModeTexts)
{
    EXPECT_STREQ(playModeText(kPlayModeOneShotCut), "Mode: One Shot/Cut");
    EXPECT_STREQ(playModeText(kPlayModeOneShotEnd), "Mode: One Shot/End");
    EXPECT_STREQ(playModeText(kPlayModeLoopCut), "Mode: Loop/Cut");
    EXPECT_STREQ(playModeText(kPlayModeLoopEnd), "Mode: Loop/End");
    EXPECT_STREQ(playModeText(kPlayModeLoopCont), "Mode: Loop/Cont");
    // Numbers on either side of the range, 5 above and -1 below, give an empty string.
    EXPECT_STREQ(playModeText(5), "");
    EXPECT_STREQ(playModeText(-1), "");
}

TEST(SamplePlayerDeathTest, PreconditionsAreAsserted)
{
    CZorvSamplePlayer p;
    // EXPECT_DEATH runs each call in a child process and matches the assertion text it prints.
    EXPECT_DEATH(p.setSampleRate(0.0), "failed assertion `fSampleRate>0.0'");
    EXPECT_DEATH(p.setNewRate(-1.0), "failed assertion `fNewRate>0.0'");
    EXPECT_DEATH(p.setSampleSize(0), "failed assertion `nSampleSize>0'");
    EXPECT_DEATH(p.setSampleData(nullptr), "failed assertion `ptrSampleData!=NULL'");
}
