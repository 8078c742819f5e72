// The voices of a sampler render whole runs between two commands, standing
// on the player's, the filter's and the envelopes' run forms: each must give what calling the
// per-sample form the same number of times gives, bit for bit, across loop
// wraps, the end of the data and a stop.
#include "Blocks/zorvenvelope.h"
#include "Blocks/zorvenvelope2.h"
#include "Blocks/zorvfilter.h"
#include "Blocks/zorvsampleplayer3.h"
#include "tests/Blocks/filterframes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
// Two sections in cascade over a run in which no row moves.
void cascadeRun(CZorvFilter& a, CZorvFilter& b, double* ptrData, int n)
{
    CZorvFilter::process_moving<2>(a, b, ptrData, 0, n, [n](int) { return n; }, [](int) {});
}

std::vector<int16_t> sine(double fFrequency, int nRate, int nFrames, double fAmplitude)
{
    std::vector<int16_t> v((size_t)nFrames);
    for (int i = 0; i < nFrames; i++)
        v[(size_t)i] = (int16_t)std::lround(fAmplitude * std::sin(2.0 * M_PI * fFrequency * i / nRate));
    return v;
}
// Runs nRun samples of a as one run and of b sample by sample (scaled as
// the voices scale 16-bit units): the same values, the same count, the same
// position and state after.
void expectRunAsSamples(CZorvSamplePlayer& a, CZorvSamplePlayer& b, int nRun, const char* strWhat)
{
    const double kScale = 6.103515625e-05;
    std::vector<double> run((size_t)nRun);
    const int nDone = a.generate_run(run.data(), nRun, kScale);
    int nExpected = nRun;
    for (int k = 0; k < nRun; k++)
    {
        const bool bWasPlaying = b.queryIsPlaying() != 0;
        ASSERT_EQ(b.generate_sample() * kScale, run[(size_t)k]) << strWhat << ", sample " << k;
        if (nExpected == nRun && !b.queryIsPlaying() && (bWasPlaying || k == 0))
            nExpected = k + 1;
    }
    EXPECT_EQ(nExpected, nDone) << strWhat;
    EXPECT_EQ(b.getPosition(), a.getPosition()) << strWhat;
    EXPECT_EQ(b.queryIsPlaying(), a.queryIsPlaying()) << strWhat;
}
} // namespace

TEST(RunForms, PlayerRunMatchesSampleBySample)
{
    // Most cases play the first 3000 frames.
    std::vector<int16_t> data = sine(97.0, 44100, 1 << 21, 20000.0);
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
        {"the largest step", kPlayModeLoopCont, 3000, 100, 2900, 0, 1e-3},
        {"slow, long runs inside", kPlayModeOneShotEnd, 3000, 0, 3000, 10, 400000.0},
        // 2^14 steps of 2^18 frames make 2^64 of the position's units.
        {"steps of 2^18 frames", kPlayModeOneShotEnd, 1u << 21, 0, 1u << 21, 0, 44100.0 / 262144.0},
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
        // Runs of each length modulo four, as the inside steps take four
        // at a time, then the rest; an empty run; runs longer than the
        // quick test takes (after one inside).
        for (int nRun : {1, (1 << 14) + 1, 7, 64, 300, 2, 6, 0, 5, 64, 700, 2000})
        {
            expectRunAsSamples(a, b, nRun, c.strWhat);
            if (HasFatalFailure())
                return;
        }
    }
}

// A run remembers how far the position may go and stay clear of the loop
// end and the data's end, for the next run to take without working it out
// again: every change between two runs (rate, loop points, a note-off that
// ends the loop, a restart, a single sample, a block start) must leave the
// next run exactly where the per-sample form goes, a wrap at the new loop
// end included.
TEST(RunForms, PlayerRunsFollowChangesBetweenThem)
{
    std::vector<int16_t> data = sine(97.0, 44100, 3000, 20000.0);
    struct Change
    {
        const char* strWhat;
        void (*apply)(CZorvSamplePlayer&);
    } changes[] = {
        {"nothing", [](CZorvSamplePlayer&) {}},
        {"a higher rate", [](CZorvSamplePlayer& p) { p.setNewRate(90000.0); }},
        {"a lower rate", [](CZorvSamplePlayer& p) { p.setNewRate(5000.0); }},
        {"the loop end moved near", [](CZorvSamplePlayer& p) { p.setLoopEnd(p.getPosition() + 20); }},
        {"the loop start moved", [](CZorvSamplePlayer& p) { p.setLoopStart(p.getPosition() / 2); }},
        {"a note-off ends the loop", [](CZorvSamplePlayer& p) { p.stop(kPlayModeLoopEnd); }},
        {"a restart", [](CZorvSamplePlayer& p) {
             p.setInitialOffset(2950);
             p.start(kPlayModeOneShotCut);
         }},
        {"a shorter sample", [](CZorvSamplePlayer& p) {
             p.setSampleSize(p.getPosition() + 30);
             p.start(kPlayModeOneShotEnd);
         }},
        {"one sample on its own", [](CZorvSamplePlayer& p) { p.generate_sample(); }},
        {"a block start", [](CZorvSamplePlayer& p) { p.blockStart(); }},
    };
    for (const Change& c : changes)
    {
        CZorvSamplePlayer a;
        a.setSampleRate(44100.0);
        a.setSampleData(data.data());
        a.setSampleSize(3000);
        a.setLoopStart(100);
        a.setLoopEnd(2900);
        a.setInitialOffset(50);
        a.setNewRate(30000.0);
        a.start(kPlayModeLoopCont);
        CZorvSamplePlayer b = a;
        // Two runs well inside the loop, the change to both players, then
        // runs long enough to meet whatever edge the change brought, and
        // short ones up to the loop end and past it (a run that stays
        // inside tests only where the samples inside end, which the change
        // may have moved).
        for (int nRun : {32, 32, -1, 32, 64, 200, 32, 1000, 500, 32, 32, 32, 32})
        {
            if (nRun < 0)
            {
                c.apply(a);
                c.apply(b);
                continue;
            }
            expectRunAsSamples(a, b, nRun, c.strWhat);
            if (HasFatalFailure())
                return;
        }
    }
}

TEST(RunForms, FilterRunMatchesSampleBySample)
{
    // A made-up row of coefficients: the run must only repeat the arithmetic.
    float fRow[5] = {0.3f, 0.25f, -0.1f, 1.2f, -0.45f};
    const std::vector<CZorvFilterFrame> frames = framesOf(fRow, 1);
    CZorvFilter a;
    a.setCoefficients(fRow, frames.data());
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

// Two sections in cascade, alone and as one of four lanes side by side (each
// lane with its own input and state), against the sections sample by sample.
TEST(RunForms, FilterCascadesMatchSampleBySample)
{
    float fRowA[5] = {0.3f, 0.25f, -0.1f, 1.2f, -0.45f};
    float fRowB[5] = {0.21f, 0.4f, 0.17f, 0.9f, -0.33f};
    const std::vector<CZorvFilterFrame> framesA = framesOf(fRowA, 1), framesB = framesOf(fRowB, 1);
    auto make = [&](float* ptrRow) {
        CZorvFilter f;
        f.setCoefficients(ptrRow, (ptrRow == fRowA ? framesA : framesB).data());
        f.setTableSize(1, 1);
        f.setCutoff(0);
        f.setResonance(0);
        f.flush();
        return f;
    };
    const std::vector<double> x = {1.0, -0.5, 0.25, 3.0, 0.0, 0.0, -2.0, 0.7, 0.1, 0.9, -0.3, 0.05, 1.5};
    const int n = (int)x.size();
    CZorvFilter refA[4], refB[4], runA[4], runB[4];
    std::vector<double> in[4], expected[4], lanes[4];
    for (int j = 0; j < 4; j++)
    {
        refA[j] = runA[j] = make(fRowA);
        refB[j] = runB[j] = make(fRowB);
        // Different histories give each lane a state of its own.
        for (int w = 0; w <= j; w++)
        {
            double s = 0.3 * w - 0.2 * j;
            refB[j].process_filter(refA[j].process_filter(s));
            runB[j].process_filter(runA[j].process_filter(s));
        }
        for (int k = 0; k < n; k++)
            in[j].push_back(x[(size_t)((k + 3 * j) % n)] * (1.0 + 0.1 * j));
        for (int k = 0; k < n; k++)
            expected[j].push_back(refB[j].process_filter(refA[j].process_filter(in[j][(size_t)k])));
        lanes[j] = in[j];
    }
    // Alone, over runs of every length from one sample to the whole input,
    // each state carried on to the next run.
    for (int nRun = 1; nRun <= n; nRun++)
    {
        CZorvFilter soloA = make(fRowA), soloB = make(fRowB), checkA = make(fRowA), checkB = make(fRowB);
        std::vector<double> solo = in[0];
        for (int k = 0; k < n; k += nRun)
            cascadeRun(soloA, soloB, solo.data() + k, std::min(nRun, n - k));
        for (int k = 0; k < n; k++)
            EXPECT_EQ(checkB.process_filter(checkA.process_filter(in[0][(size_t)k])), solo[(size_t)k])
                << "runs of " << nRun << ", sample " << k;
    }

    CZorvFilter* a[4] = {&runA[0], &runA[1], &runA[2], &runA[3]};
    CZorvFilter* b[4] = {&runB[0], &runB[1], &runB[2], &runB[3]};
    double* d[4] = {lanes[0].data(), lanes[1].data(), lanes[2].data(), lanes[3].data()};
    CZorvFilter::process_run_cascade4(a, b, d, 0, 6);
    CZorvFilter::process_run_cascade4(a, b, d, 6, n);
    for (int j = 0; j < 4; j++)
        for (int k = 0; k < n; k++)
            EXPECT_EQ(expected[j][(size_t)k], lanes[j][(size_t)k]) << "lane " << j << " sample " << k;
}

// Four lanes each on a row of its own that moves at its own samples (one
// section, and two in cascade), each with a history of its own, over runs of
// each length modulo four and the usual 32, against the sections sample by
// sample; the states the lanes leave carry on alike. The same with all four
// lanes moving at one sample, from rows of their own and from one row to
// one row (as voices whose cutoff follows one LFO). Then a cascade over runs
// of one and two samples.
TEST(RunForms, FilterLanesWithOwnMovingRowsMatchSampleBySample)
{
    // Grids of four cutoff steps by one resonance step, no two rows alike.
    float fGridA[20] = {0.3f, 0.25f, -0.1f, 1.2f, -0.45f, 0.5f, 0.1f, 0.05f, 0.8f, -0.2f,
                        0.2f, 0.3f, 0.1f, 1.5f, -0.6f, 0.45f, -0.15f, 0.2f, 0.6f, -0.3f};
    float fGridB[20] = {0.21f, 0.4f, 0.17f, 0.9f, -0.33f, 0.6f, -0.2f, 0.1f, 0.7f, -0.1f,
                        0.15f, 0.2f, 0.15f, 1.3f, -0.5f, 0.35f, 0.05f, -0.12f, 1.1f, -0.4f};
    const std::vector<CZorvFilterFrame> framesA = framesOf(fGridA, 4), framesB = framesOf(fGridB, 4);
    auto make = [&](float* ptrGrid, int nCutoff) {
        CZorvFilter f;
        f.setCoefficients(ptrGrid, (ptrGrid == fGridA ? framesA : framesB).data());
        f.setTableSize(4, 1);
        f.setCutoff(nCutoff);
        f.setResonance(0);
        f.flush();
        return f;
    };
    // Lane j starts on step nStart[j] and takes the step after it (the
    // first after the last) from sample nAt[j], when the run reaches it.
    struct Case
    {
        int nStart[4], nAt[4];
    };
    const Case cases[] = {
        {{0, 1, 2, 3}, {3, 7, 3, 11}},
        {{0, 1, 2, 3}, {5, 5, 5, 5}},
        {{2, 2, 2, 2}, {5, 5, 5, 5}},
    };
    for (const Case& c : cases)
        for (int nSections : {1, 2})
            for (int n : {1, 2, 3, 4, 5, 6, 7, 12, 13, 32})
            {
                SCOPED_TRACE(testing::Message() << nSections << " sections, " << n << " samples, lanes from "
                                                << c.nStart[0] << c.nStart[1] << c.nStart[2] << c.nStart[3]);
                const int* const nAt = c.nAt;
                CZorvFilter runA[4], runB[4], refA[4], refB[4];
                std::vector<double> expected[4], out[4];
                for (int j = 0; j < 4; j++)
                {
                    runA[j] = refA[j] = make(fGridA, c.nStart[j]);
                    runB[j] = refB[j] = make(fGridB, c.nStart[j]);
                    for (int w = 0; w <= j + 1; w++)
                    {
                        const double x = 0.3 * w - 0.2 * j + 0.1;
                        refB[j].process_filter(refA[j].process_filter(x));
                        runB[j].process_filter(runA[j].process_filter(x));
                    }
                    for (int k = 0; k < n; k++)
                    {
                        out[j].push_back(std::sin(0.7 * k + j) * (1.0 + 0.2 * j));
                        if (k == nAt[j])
                        {
                            refA[j].setCutoff((c.nStart[j] + 1) % 4);
                            refB[j].setCutoff((c.nStart[j] + 1) % 4);
                        }
                        const double x = nSections == 2 ? refA[j].process_filter(out[j].back()) : out[j].back();
                        expected[j].push_back(refB[j].process_filter(x));
                    }
                }
                CZorvFilter* a[4] = {&runA[0], &runA[1], &runA[2], &runA[3]};
                CZorvFilter* b[4] = {&runB[0], &runB[1], &runB[2], &runB[3]};
                double* d[4] = {out[0].data(), out[1].data(), out[2].data(), out[3].data()};
                auto next = [&](int k) {
                    int nTo = n;
                    for (int j = 0; j < 4; j++)
                        if (nAt[j] > k && nAt[j] < nTo)
                            nTo = nAt[j];
                    return nTo;
                };
                auto moves = [&](int k) {
                    unsigned nMoved = 0;
                    for (int j = 0; j < 4; j++)
                        if (nAt[j] == k)
                        {
                            runA[j].setCutoff((c.nStart[j] + 1) % 4);
                            runB[j].setCutoff((c.nStart[j] + 1) % 4);
                            nMoved |= 1u << j;
                        }
                    return nMoved;
                };
                if (nSections == 1)
                    CZorvFilter::process_lanes<1>(a, b, d, 0, n, next, moves);
                else
                    CZorvFilter::process_lanes<2>(a, b, d, 0, n, next, moves);
                for (int j = 0; j < 4; j++)
                {
                    for (int k = 0; k < n; k++)
                        EXPECT_EQ(expected[j][(size_t)k], out[j][(size_t)k]) << "lane " << j << " sample " << k;
                    for (int k = 0; k < 3; k++)
                    {
                        const double x = 0.5 - 0.4 * k;
                        const double fRef = refB[j].process_filter(nSections == 2 ? refA[j].process_filter(x) : x);
                        const double fRun = runB[j].process_filter(nSections == 2 ? runA[j].process_filter(x) : x);
                        EXPECT_EQ(fRef, fRun) << "lane " << j << ", after the run, sample " << k;
                    }
                }
            }

    CZorvFilter refA = make(fGridA, 1), refB = make(fGridB, 0), runA = make(fGridA, 1), runB = make(fGridB, 0);
    const std::vector<double> x = {0.9, -0.4, 0.3, 1.1, -0.7};
    size_t i = 0;
    for (int nRun : {1, 2, 1, 1})
    {
        std::vector<double> run(x.begin() + (long)i, x.begin() + (long)i + nRun);
        cascadeRun(runA, runB, run.data(), nRun);
        for (int k = 0; k < nRun; k++, i++)
            EXPECT_EQ(refB.process_filter(refA.process_filter(x[i])), run[(size_t)k]) << i;
    }
}

// Runs of every length through each stage, its end and the moves between
// stages (zero-length stages included), against single steps. A run that
// stops when the envelope goes idle ends right after that sample.
namespace
{

// An envelope's four stages and the level it starts from.
struct Stages
{
    int attack, decay;
    double sustain;
    int release;
    double start;
};

void setReleaseOf(CZorvEnvelope& e, int n) { e.setRelease(n); }
void setReleaseOf(CZorvEnvelope2& e, int n) { e.setRelease(n, false); }

template <class TEnvelope>
TEnvelope make(const Stages& stages)
{
    TEnvelope e;
    e.setAttack(stages.attack);
    e.setDecay(stages.decay);
    e.setSustain(stages.sustain);
    setReleaseOf(e, stages.release);
    e.start(stages.start);
    return e;
}

} // namespace

template <class TEnvelope, class TStep>
void checkEnvelopeRuns(const Stages& stages, TStep step)
{
    for (bool bStopWhenIdle : {false, true})
    {
        for (int nRun : {1, 3, 64, 17, 1000})
        {
            TEnvelope a = make<TEnvelope>(stages), b = make<TEnvelope>(stages);
            int nNoteOff = 150;
            for (int t = 0; t < 700;)
            {
                if (t >= nNoteOff)
                {
                    a.stop();
                    b.stop();
                    nNoteOff = 1 << 30;
                }
                const int n = std::min(nRun, (t < 150 ? 150 : 700) - t);
                std::vector<double> run((size_t)n, -1.0);
                const int nDone = a.generate_run(run.data(), n, bStopWhenIdle);
                int nExpected = n;
                for (int k = 0; k < n; k++)
                {
                    const double fExpected = step(b);
                    ASSERT_EQ(fExpected, run[(size_t)k]) << "run " << nRun << " at " << t + k;
                    if (bStopWhenIdle && b.queryPhase() == TEnvelope::kPhaseIdle && nExpected == n)
                        nExpected = k + 1;
                    if (k + 1 == nExpected)
                        break;
                }
                ASSERT_EQ(nExpected, nDone) << "run " << nRun << " at " << t;
                ASSERT_EQ(b.queryPhase(), a.queryPhase());
                ASSERT_EQ(b.queryLevel(), a.queryLevel());
                t += nDone;
            }
        }
    }
}

TEST(RunForms, EnvelopeRunsMatchSingleSteps)
{
    checkEnvelopeRuns<CZorvEnvelope>({37, 51, 0.4, 133, 0.1}, [](CZorvEnvelope& e) { return e.generate_env(); });
    // Zero-length attack and decay: each still takes one step.
    checkEnvelopeRuns<CZorvEnvelope>({0, 0, 0.7, 5, 0.0}, [](CZorvEnvelope& e) { return e.generate_env(); });
    // The curved release.
    checkEnvelopeRuns<CZorvEnvelope2>({12, 90, 0.5, 300, 0.0}, [](CZorvEnvelope2& e) { return e.generate_env2(); });
}
