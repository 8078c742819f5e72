#include "ZF838/zf838sampleplayer4.h"

#include <gtest/gtest.h>

#include <vector>

using zf838::CZorvSamplePlayer;

namespace {

std::vector<short> ramp(uint32_t n)
{
    std::vector<short> v(n + 8);
    for (uint32_t i = 0; i < n; ++i)
        v[i] = (short)(i % 30000 + 1);
    return v;
}

// Ratio 1: output rate equals playback rate, increment 4096.
void setUnity(CZorvSamplePlayer& p)
{
    p.setSampleRate(44100.0);
    p.setNewRate(44100.0);
}

} // namespace

TEST(ChunkedPlayer, FourFramesPlayOnceAndStopOnTheLast)
{
    std::vector<short> data = {100, 200, 300, 400, 0, 0, 0, 0};
    CZorvSamplePlayer p;
    p.setSampleData(data.data());
    p.setSampleSize(4);
    setUnity(p);
    EXPECT_EQ(p.getIncrement(), 4096u);
    p.start(0);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(p.queryIsPlaying(), 1);
        EXPECT_DOUBLE_EQ(p.generate_sample(), data[i]);
    }
    EXPECT_EQ(p.queryIsPlaying(), 0);
    EXPECT_DOUBLE_EQ(p.generate_sample(), 0.0);
}

// Every frame exactly once, across chunk switches, for lengths around and far
// beyond what the 32-bit accumulator could address alone (2^20 frames).
TEST(ChunkedPlayer, EveryFrameOnceAcrossChunks)
{
    struct Case { uint32_t frames; uint32_t lastChunkFrames; };
    const Case cases[] = {{65536, 65536}, {65537, 1}, {200000, 3392}, {1100000, 1100000 % 65536}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frames);
        std::vector<short> data = ramp(c.frames);
        CZorvSamplePlayer p;
        p.setSampleData(data.data());
        p.setSampleSize(c.frames);
        setUnity(p);
        p.start(0);
        EXPECT_EQ(p.isLastChunk(), c.frames <= 65536 ? 1 : 0);
        uint32_t n = 0;
        bool bAllMatch = true;
        std::vector<uint32_t> bases;
        while (p.queryIsPlaying() && n < c.frames + 10)
        {
            if (bases.empty() || bases.back() != p.getChunkBase())
                bases.push_back(p.getChunkBase());
            if (p.generate_sample() != (double)data[n])
                bAllMatch = false;
            ++n;
        }
        EXPECT_TRUE(bAllMatch);
        EXPECT_EQ(n, c.frames);
        EXPECT_EQ(bases.size(), (size_t)((c.frames + 65535) / 65536));
        if (c.frames == 200000)
        {
            EXPECT_EQ(bases, (std::vector<uint32_t>{0, 65536, 131072, 196608}));
        }
    }
}

TEST(ChunkedPlayer, ShortLastChunkOvershootReadsSilenceAndStops)
{
    std::vector<short> data = ramp(65536 + 3);
    CZorvSamplePlayer p;
    p.setSampleData(data.data());
    p.setSampleSize(65536 + 3);
    p.setSampleRate(44100.0);
    p.setNewRate(44100.0 / 25.0); // 25 frames per step
    p.start(0);
    int n = 0;
    double last = -1.0;
    while (p.queryIsPlaying() && n < 100000)
    {
        last = p.generate_sample();
        ++n;
    }
    EXPECT_EQ(p.queryIsPlaying(), 0);
    EXPECT_EQ(last, 0.0); // the final read lies past the end
}

TEST(ChunkedPlayer, StartStopAndRates)
{
    std::vector<short> data = {10, 20, 30, 0, 0, 0, 0, 0};
    CZorvSamplePlayer p;
    p.setSampleData(data.data());
    p.setSampleSize(3);
    p.setSampleRate(44100.0);
    p.setNewRate(22050.0);
    EXPECT_EQ(p.getIncrement(), 8192u);
    p.start(0);
    EXPECT_DOUBLE_EQ(p.generate_sample(), 10.0);
    EXPECT_DOUBLE_EQ(p.generate_sample(), 30.0);
    EXPECT_EQ(p.queryIsPlaying(), 0);

    // stop(0) on a finished sample: one value read past the end, then stopped.
    p.stop(0);
    EXPECT_EQ(p.queryIsPlaying(), 1);
    EXPECT_DOUBLE_EQ(p.generate_sample(), 0.0);
    EXPECT_EQ(p.queryIsPlaying(), 0);

    p.stop(2); // any other mode changes nothing
    EXPECT_EQ(p.queryIsPlaying(), 0);

    // start after the end plays again from frame 0; the rates survive.
    p.start(0);
    EXPECT_EQ(p.getIncrement(), 8192u);
    EXPECT_DOUBLE_EQ(p.generate_sample(), 10.0);
    p.stop(1);
    EXPECT_EQ(p.queryIsPlaying(), 0);
    p.setSampleSize(2);
    EXPECT_EQ(p.getNewRate(), 22050.0);
}

TEST(ChunkedPlayer, InterpolatesAndKeepsAnIncrementOfAtLeastOne)
{
    std::vector<short> data = {0, 4096, 0, 0, 0, 0, 0, 0};
    CZorvSamplePlayer p;
    p.setSampleData(data.data());
    p.setSampleSize(2);
    p.setSampleRate(44100.0);
    p.setNewRate(88200.0); // half a frame per step
    p.start(0);
    EXPECT_DOUBLE_EQ(p.generate_sample(), 0.0);
    EXPECT_DOUBLE_EQ(p.generate_sample(), 2048.0);

    p.setNewRate(1e20); // a rate this high would truncate to 0 steps
    EXPECT_EQ(p.getWideIncrement(), 1u);
}

TEST(ChunkedPlayerDeathTest, PreconditionsStop)
{
    EXPECT_DEATH({ CZorvSamplePlayer p; p.setSampleSize(0); }, "failed assertion `nSampleSize>0'");
    EXPECT_DEATH({ CZorvSamplePlayer p; p.setSampleData(nullptr); }, "failed assertion `ptrSampleData!=NULL'");
    EXPECT_DEATH({ CZorvSamplePlayer p; p.setSampleRate(0.0); }, "failed assertion `fSampleRate>0.0'");
    EXPECT_DEATH({ CZorvSamplePlayer p; p.setNewRate(-1.0); }, "failed assertion `fNewRate>0.0'");
}

TEST(ChunkedPlayer, PositionsCarryThirtyTwoFractionBitsAcrossChunks)
{
    // 44100 played at 48000: sample k reads frame (inc k) >> 32 with weight
    // ((inc k) >> 20 & 4095) / 4096, the chunk switches included.
    const uint32_t n = 70000;
    std::vector<short> data(n + 8);
    for (uint32_t i = 0; i < n; ++i)
        data[i] = (short)((i * 7919) % 20000 - 10000);
    CZorvSamplePlayer p;
    p.setSampleData(data.data());
    p.setSampleSize(n);
    p.setSampleRate(44100.0);
    p.setNewRate(48000.0);
    const uint64_t inc = (uint64_t)(4294967296.0 * 44100.0 / 48000.0);
    ASSERT_EQ(p.getWideIncrement(), inc);
    p.start(0);
    for (uint64_t k = 0; p.queryIsPlaying(); ++k)
    {
        const uint64_t acc = inc * k;
        const uint64_t i = acc >> 32;
        ASSERT_LT(i, n) << k;
        const double x = (double)((acc >> 20) & 4095) / 4096.0;
        const double y1 = i + 1 < n ? data[i + 1] : 0.0;
        ASSERT_EQ(p.generate_sample(), (1.0 - x) * data[i] + x * y1) << k;
    }
}

// The run form gives what the same number of single samples gives, across
// chunk boundaries, the end of the data and a stop, at rates that step less
// and more than a frame per sample.
TEST(ChunkedPlayer, RunsMatchSingleSamples)
{
    const uint32_t nSize = 150000; // three chunks
    std::vector<short> data = ramp(nSize);
    for (double fRate : {44100.0, 13000.0, 97000.0, 80000.0})
    {
        for (bool bStop : {true, false})
        {
            for (int nRun : {1, 7, 64, 333})
            {
                CZorvSamplePlayer a;
                a.setSampleData(data.data());
                a.setSampleSize(nSize);
                a.setSampleRate(44100.0);
                a.setNewRate(fRate);
                a.start(0);
                CZorvSamplePlayer b = a;
                std::vector<double> run((size_t)nRun);
                for (int t = 0; t < 800000 && (t < 20 || a.queryIsPlaying() || !bStop);)
                {
                    const int nDone = a.generate_run(run.data(), nRun, bStop);
                    int nExpected = nRun;
                    for (int k = 0; k < nExpected; k++)
                    {
                        ASSERT_EQ(b.generate_sample(), run[(size_t)k]) << fRate << " run " << nRun << " at " << t + k;
                        if (bStop && !b.queryIsPlaying())
                            nExpected = k + 1;
                    }
                    ASSERT_EQ(nExpected, nDone) << fRate << " run " << nRun << " at " << t;
                    ASSERT_EQ(b.getAccumulator(), a.getAccumulator());
                    ASSERT_EQ(b.getChunkBase(), a.getChunkBase());
                    t += nDone;
                    if (!a.queryIsPlaying() && t > 20)
                        break;
                }
                EXPECT_EQ(0, a.queryIsPlaying());
            }
        }
    }
}

// A run whose rate moves plays in stretches, each at the increment its rate
// gives, in one pass: the samples and position of single samples with each
// rate set at its stretch's start. The pass is taken exactly where no sample
// of the run would move to the next chunk, stop the player or read past the
// data; elsewhere single samples play on.
TEST(ChunkedPlayer, StretchesAtTheirRatesMatchSingleSamples)
{
    const uint32_t nSize = 150000; // three chunks
    std::vector<short> data = ramp(nSize);
    CZorvSamplePlayer a;
    a.setSampleData(data.data());
    a.setSampleSize(nSize);
    setUnity(a);
    a.start(0);
    CZorvSamplePlayer b = a;
    const double fRates[] = {44100.0, 61000.0, 30000.0, 97000.0, 12000.0};
    int nInside = 0, nOutside = 0;
    for (int r = 0; a.queryIsPlaying() && r < 40000; ++r)
    {
        const int nStretches = 1 + r % 4;
        int nAt[5];
        uint64_t nIncrements[4];
        double fRate[4];
        uint64_t nAdvance = 0;
        int k = 0;
        for (int s = 0; s < nStretches; ++s)
        {
            const int nLength = 1 + (r * 7 + s * 13) % 20;
            nAt[s] = k;
            fRate[s] = fRates[(r + s) % 5];
            nIncrements[s] = a.incrementFor(fRate[s]);
            nAdvance += nIncrements[s] * (uint64_t)nLength;
            k += nLength;
        }
        nAt[nStretches] = k;

        // What single samples meet on the way.
        CZorvSamplePlayer c = b;
        bool bEvent = false;
        for (int s = 0; s < nStretches; ++s)
        {
            c.setNewRate(fRate[s]);
            ASSERT_EQ(nIncrements[s], c.getWideIncrement()) << fRate[s];
            for (int j = nAt[s]; j < nAt[s + 1]; ++j)
            {
                const uint32_t nBase = c.getChunkBase();
                bEvent |= (uint64_t)nBase + (c.getAccumulator() >> 12) + 1 >= nSize;
                c.generate_sample();
                bEvent |= c.getChunkBase() != nBase || !c.queryIsPlaying();
            }
        }
        ASSERT_EQ(!bEvent, a.runStaysInside(nAdvance, nIncrements[nStretches - 1])) << "run " << r;

        std::vector<double> run((size_t)k);
        if (!bEvent)
        {
            ++nInside;
            a.generate_stretches(run.data(), nAt, nIncrements, nStretches);
            a.setNewRate(fRate[nStretches - 1]);
        }
        else
        {
            ++nOutside;
            for (int s = 0; s < nStretches; ++s)
            {
                a.setNewRate(fRate[s]);
                for (int j = nAt[s]; j < nAt[s + 1]; ++j)
                    run[(size_t)j] = a.generate_sample();
            }
        }
        for (int s = 0; s < nStretches; ++s)
        {
            b.setNewRate(fRate[s]);
            for (int j = nAt[s]; j < nAt[s + 1]; ++j)
                ASSERT_EQ(b.generate_sample(), run[(size_t)j]) << "run " << r << " sample " << j;
        }
        ASSERT_EQ(b.getAccumulator(), a.getAccumulator());
        ASSERT_EQ(b.getChunkBase(), a.getChunkBase());
    }
    EXPECT_EQ(0, a.queryIsPlaying());
    EXPECT_GT(nInside, 1000);
    EXPECT_GE(nOutside, 3); // two chunk switches and the end

    // Slower than a frame per sample, the last frame is read before the end
    // is reached; its successor lies past the data.
    std::vector<short> shortData = ramp(10);
    CZorvSamplePlayer p;
    p.setSampleData(shortData.data());
    p.setSampleSize(10);
    p.setSampleRate(44100.0);
    p.setNewRate(88200.0);
    const uint64_t nHalf = p.getWideIncrement();
    ASSERT_EQ(1ull << 31, nHalf);
    p.start(0);
    for (int k = 0; k < 17; ++k)
        p.generate_sample();
    EXPECT_TRUE(p.runStaysInside(nHalf, nHalf)); // at frame 8.5: frames 8 and 9
    p.generate_sample();
    EXPECT_FALSE(p.runStaysInside(nHalf, nHalf)); // at frame 9: frame 9 and the one past it
}
