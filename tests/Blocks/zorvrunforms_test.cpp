// The voices of a sampler render whole runs between two commands, standing
// on the player's and the filter's run forms: each must give what calling the
// per-sample form the same number of times gives, bit for bit, across loop
// wraps, the end of the data and a stop.
#include "Blocks/zorvfilter.h"
#include "Blocks/zorvsampleplayer3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
std::vector<int16_t> sine(double fFrequency, int nRate, int nFrames, double fAmplitude)
{
    std::vector<int16_t> v((size_t)nFrames);
    for (int i = 0; i < nFrames; i++)
        v[(size_t)i] = (int16_t)std::lround(fAmplitude * std::sin(2.0 * M_PI * fFrequency * i / nRate));
    return v;
}
} // namespace

TEST(RunForms, PlayerRunMatchesSampleBySample)
{
    std::vector<int16_t> data = sine(97.0, 44100, 3000, 20000.0);
    struct Case
    {
        const char* strWhat;
        int nPlayMode;
        uint32_t nSize, nLoopStart, nLoopEnd, nOffset;
        double fRate; // the rate the sample plays at, output at 44100
    } cases[] = {
        {"loop, 3.4 frames a sample", kPlayModeLoopCont, 3000, 100, 2900, 0, 13000.0},
        {"loop, 22 frames a sample", kPlayModeLoopCont, 3000, 100, 2900, 0, 2000.0},
        {"loop, 0.5 frames a sample", kPlayModeLoopCont, 3000, 200, 1000, 900, 88200.0},
        {"loop, 0.11 frames a sample", kPlayModeLoopCut, 3000, 0, 3000, 2900, 400000.0},
        {"loop end past the data", kPlayModeLoopCont, 3000, 2000, 5000, 1900, 9000.0},
        {"loop ends on the last frame", kPlayModeLoopCont, 3000, 2000, 2999, 1990, 30000.0},
        {"loop shorter than a step", kPlayModeLoopCont, 3000, 100, 110, 0, 44100.0 / 25.3},
        {"one-frame loop", kPlayModeLoopCut, 3000, 500, 500, 480, 17000.0},
        {"one shot stops", kPlayModeOneShotEnd, 3000, 0, 3000, 2000, 5000.0},
        {"one shot, start past the end", kPlayModeOneShotCut, 3000, 0, 3000, 3100, 44100.0},
        {"standing still", kPlayModeLoopCont, 3000, 0, 3000, 1234, 1e12},
    };
    for (const Case& c : cases)
    {
        CZorvSamplePlayer a;
        a.setSampleRate(44100.0);
        a.setSampleData(data.data());
        a.setSampleSize(c.nSize);
        a.setLoopStart(c.nLoopStart);
        a.setLoopEnd(c.nLoopEnd);
        a.setInitialOffset(c.nOffset);
        a.setNewRate(c.fRate);
        a.start(c.nPlayMode);
        CZorvSamplePlayer b = a;
        for (int nRun : {1, 7, 64, 300, 64, 700})
        {
            std::vector<double> run((size_t)nRun);
            // Scaled as the voices scale 16-bit units.
            const double kScale = 6.103515625e-05;
            int nDone = a.generate_run(run.data(), nRun, kScale);
            int nExpected = nRun;
            for (int k = 0; k < nRun; k++)
            {
                bool bWasPlaying = b.queryIsPlaying() != 0;
                ASSERT_EQ(b.generate_sample() * kScale, run[(size_t)k]) << c.strWhat << ", sample " << k;
                if (nExpected == nRun && !b.queryIsPlaying() && (bWasPlaying || k == 0))
                    nExpected = k + 1;
            }
            EXPECT_EQ(nExpected, nDone) << c.strWhat;
            EXPECT_EQ(b.getPosition(), a.getPosition()) << c.strWhat;
            EXPECT_EQ(b.queryIsPlaying(), a.queryIsPlaying()) << c.strWhat;
        }
    }
}

TEST(RunForms, FilterRunMatchesSampleBySample)
{
    // A made-up row of coefficients: the run must only repeat the arithmetic.
    float fRow[5] = {0.3f, 0.25f, -0.1f, 1.2f, -0.45f};
    CZorvFilter a;
    a.setCoefficients(fRow);
    a.setTableSize(1, 1);
    a.setCutoff(0);
    a.setResonance(0);
    a.flush();
    CZorvFilter b = a;
    std::vector<double> x = {1.0, -0.5, 0.25, 3.0, 0.0, 0.0, -2.0, 0.7, 0.1, 0.9, -0.3};
    std::vector<double> run = x;
    a.process_run(run.data(), 4);
    a.process_run(run.data() + 4, (int)x.size() - 4);
    for (size_t k = 0; k < x.size(); k++)
        EXPECT_EQ(b.process_filter(x[k]), run[k]) << k;
}
