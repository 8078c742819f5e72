#include "Blocks/zorvfilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "PluginFramework/Lookupserver/zorvlookupserver2.h"
#include "tests/Blocks/filterframes.h"

namespace
{
// A synthetic grid whose first coefficient names its row.
std::vector<float> markedGrid(int nCut, int nQ)
{
    std::vector<float> grid((size_t)nCut * nQ * 5, 0.0f);
    for (size_t r = 0; r < (size_t)nCut * nQ; r++)
        grid[r * 5] = (float)r;
    return grid;
}

double gainAt(CZorvFilter& filter, double fFrequency, double fRate)
{
    filter.flush();
    double fPeak = 0.0;
    const int nSamples = (int)fRate / 2;
    for (int n = 0; n < nSamples; n++)
    {
        const double y = filter.process_filter(std::sin(2.0 * M_PI * fFrequency * n / fRate));
        if (n > nSamples / 2)
            fPeak = std::max(fPeak, std::fabs(y));
    }
    return fPeak;
}
}

TEST(Filter, StepsAreClampedAndSelectTheirRow)
{
    std::vector<float> grid = markedGrid(497, 129);
    const std::vector<CZorvFilterFrame> frames = framesOf(grid);
    CZorvFilter filter;
    filter.setCoefficients(grid.data(), frames.data());
    filter.setTableSize(497, 129);
    struct Case { int nCutoff, nResonance, nCutStep, nQStep; };
    const Case cases[] = {
        {600, 3, 496, 3}, {-5, 3, 0, 3}, {10, 3, 10, 3}, {10, 500, 10, 128},
        {10, -1, 10, 0}, {496, 128, 496, 128}, {-1, -1, 0, 0},
    };
    for (const Case& c : cases)
    {
        filter.setCutoff(c.nCutoff);
        filter.setResonance(c.nResonance);
        EXPECT_EQ(filter.getCutoff(), c.nCutStep) << c.nCutoff;
        EXPECT_EQ(filter.getResonance(), c.nQStep) << c.nResonance;
        EXPECT_EQ(filter.getRow(), (c.nCutStep * 129 + c.nQStep) * 5);
        filter.flush();
        EXPECT_EQ(filter.process_filter(1.0), (double)(c.nCutStep * 129 + c.nQStep));
    }
    filter.setCutoff(10);
    filter.setResonance(3);
    EXPECT_EQ(filter.getRow(), 6465);
}

TEST(Filter, FirstRequestOfMinusOneStillSelectsARow)
{
    std::vector<float> grid = markedGrid(4, 3);
    const std::vector<CZorvFilterFrame> frames = framesOf(grid);
    CZorvFilter filter;
    filter.setCoefficients(grid.data(), frames.data());
    filter.setTableSize(4, 3);
    filter.setCutoff(-1);
    filter.setResonance(-1);
    EXPECT_EQ(filter.getCutoff(), 0);
    EXPECT_EQ(filter.getResonance(), 0);
    EXPECT_EQ(filter.getRow(), 0);
}

TEST(Filter, SmallerGridReclampsTheRow)
{
    std::vector<float> big = markedGrid(497, 129);
    std::vector<float> small = markedGrid(8, 4);
    const std::vector<CZorvFilterFrame> bigFrames = framesOf(big), smallFrames = framesOf(small);
    CZorvFilter filter;
    filter.setCoefficients(big.data(), bigFrames.data());
    filter.setTableSize(497, 129);
    filter.setCutoff(300);
    filter.setResonance(100);
    filter.setCoefficients(small.data(), smallFrames.data());
    filter.setTableSize(8, 4);
    EXPECT_EQ(filter.getCutoff(), 7);
    EXPECT_EQ(filter.getResonance(), 3);
    EXPECT_EQ(filter.getRow(), (7 * 4 + 3) * 5);
}

TEST(Filter, ImpulseResponseFollowsTheDifferenceEquation)
{
    std::vector<float> grid = {0.5f, 0.25f, 0.125f, 0.75f, -0.5f};
    const std::vector<CZorvFilterFrame> frames = framesOf(grid);
    CZorvFilter filter;
    filter.setCoefficients(grid.data(), frames.data());
    filter.setTableSize(1, 1);
    filter.setCutoff(0);
    filter.setResonance(0);
    filter.process_filter(3.0);  // leaves state behind
    filter.flush();
    const double c0 = 0.5, c1 = 0.25, c2 = 0.125, c3 = 0.75, c4 = -0.5;
    const double y0 = c0;
    const double y1 = c1 + c3 * y0;
    const double y2 = c2 + c3 * y1 + c4 * y0;
    const double y3 = c3 * y2 + c4 * y1;
    EXPECT_DOUBLE_EQ(filter.process_filter(1.0), y0);
    EXPECT_DOUBLE_EQ(filter.process_filter(0.0), y1);
    EXPECT_DOUBLE_EQ(filter.process_filter(0.0), y2);
    EXPECT_DOUBLE_EQ(filter.process_filter(0.0), y3);
}

// A row with no state of its own (a plain gain: no way out of it, and c2 0,
// no past inputs to write for it) between two filter rows: a move into it,
// out of it, or between two such rows leaves the direct form's state as it
// is, so each output is the difference equation on the samples before.
TEST(Filter, MovesThroughARowWithoutAFrameKeepTheState)
{
    std::vector<float> grid = {0.3f, 0.25f, -0.1f, 1.2f, -0.45f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f,
                               0.7f, 0.0f, 0.0f, 0.0f, 0.0f, 0.2f, 0.3f, 0.1f, 1.5f, -0.6f};
    const std::vector<CZorvFilterFrame> frames = framesOf(grid);
    struct Case { int nFrom, nTo; };
    const Case cases[] = {{0, 1}, {1, 3}, {1, 2}, {3, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << c.nFrom << " to " << c.nTo);
        CZorvFilter filter;
        filter.setCoefficients(grid.data(), frames.data());
        filter.setTableSize(4, 1);
        filter.setCutoff(c.nFrom);
        filter.flush();
        const double x[4] = {0.9, -0.4, 0.6, 0.2};
        double y[4];
        for (int k = 0; k < 3; k++)
            y[k] = filter.process_filter(x[k]);
        filter.setCutoff(c.nTo);
        const float* r = grid.data() + c.nTo * 5;
        const double fExpected = r[0] * x[3] + r[1] * x[2] + r[2] * x[1] + r[3] * y[2] + r[4] * y[1];
        EXPECT_DOUBLE_EQ(filter.process_filter(x[3]), fExpected);
    }
}

// With the real low-pass grid: a 1 kHz cutoff passes 100 Hz and stops 8 kHz.
TEST(Filter, LowPassGridFromTheLookupServer)
{
    const filtertableParameters records[1] = {
        {16.3515978312874, 21096.1636424237, 497, 0.707106781, 800.0, 3.0, 129}};
    CZorvLookupServer server;
    CZorvFilterTableHold hold;
    ASSERT_EQ(server.init(44100, 0, 0, 4096, 0, 0, nullptr, 0, true, 19200, 4097, 1, records, hold), 0);
    // Cutoff step of 1 kHz on the geometric ladder.
    const int nStep = (int)std::lround(497 * std::log(1000.0 / 16.3515978312874)
                                       / std::log(21096.1636424237 / 16.3515978312874));
    CZorvFilter filter;
    filter.setCoefficients(hold.getPtrFilterTable(0), hold.getPtrFilterFrames(0));
    filter.setTableSize(497, 129);
    filter.setResonance(0);
    filter.setCutoff(nStep);
    EXPECT_NEAR(gainAt(filter, 100.0, 44100.0), 1.0, 0.01);
    EXPECT_NEAR(gainAt(filter, 1000.0, 44100.0), std::sqrt(0.5), 0.03);  // -3 dB at the cutoff
    EXPECT_LT(gainAt(filter, 8000.0, 44100.0), 0.02);                     // 12 dB per octave
    server.detach(hold);
}

TEST(FilterDeathTest, Preconditions)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    CZorvFilter filter;
    float fRow[5] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    const std::vector<CZorvFilterFrame> frames = framesOf(fRow, 1);
    EXPECT_DEATH(filter.setCoefficients(nullptr, frames.data()), "failed assertion `ptrData!=NULL'");
    EXPECT_DEATH(filter.setCoefficients(fRow, nullptr), "failed assertion `ptrFrames!=NULL'");
    EXPECT_DEATH(filter.setTableSize(0, 129), "failed assertion `nCutSteps>0 && nQsteps>0'");
    EXPECT_DEATH(filter.setTableSize(497, 0), "failed assertion `nCutSteps>0 && nQsteps>0'");
}

// One section, and two in cascade, over a stretch whose rows move inside it,
// against the sections sample by sample. The moves sit where the cascade's
// second section, two samples behind, has to take them late: at the
// stretch's second sample, on neighbouring samples, at its last two, on
// every sample; alone, with its two samples before b takes it running up to
// the stretch's end or to the next move; over stretches from one sample up,
// starting inside a buffer.
TEST(Filter, RowsMovingInsideAStretchMatchSampleBySample)
{
    // Three cutoff steps by one resonance step, each row its own filter.
    float fGridA[15] = {0.3f, 0.25f, -0.1f, 1.2f, -0.45f, 0.5f, 0.1f, 0.05f, 0.8f, -0.2f,
                        0.2f, 0.3f, 0.1f, 1.5f, -0.6f};
    float fGridB[15] = {0.21f, 0.4f, 0.17f, 0.9f, -0.33f, 0.6f, -0.2f, 0.1f, 0.7f, -0.1f,
                        0.15f, 0.2f, 0.15f, 1.3f, -0.5f};
    const std::vector<CZorvFilterFrame> framesA = framesOf(fGridA, 3), framesB = framesOf(fGridB, 3);
    auto make = [&](float* ptrGrid) {
        CZorvFilter f;
        f.setCoefficients(ptrGrid, (ptrGrid == fGridA ? framesA : framesB).data());
        f.setTableSize(3, 1);
        f.setCutoff(0);
        f.setResonance(0);
        f.flush();
        // A state of its own to carry in.
        for (int k = 0; k < 3; k++)
            f.process_filter(0.4 * k - 0.3);
        return f;
    };
    // Every length up to 12, and the usual run of 32 with its neighbours.
    for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 31, 32, 33})
    {
        std::vector<std::vector<int>> patterns = {{}, {1}, {1, 2}, {2, 3}, {n - 1}, {n - 2, n - 1}, {1, 3, 5, 7}, {n - 2}, {2, 4, 9}, {}};
        for (int k = 1; k < n; k++)
            patterns.back().push_back(k);
        for (const std::vector<int>& at : patterns)
        {
            std::vector<int> moves;
            for (int k : at)
                if (k >= 1 && k < n && (moves.empty() || k > moves.back()))
                    moves.push_back(k);
            for (int nSections : {1, 2})
            {
                SCOPED_TRACE(testing::Message() << n << " samples, " << nSections << " sections, "
                                                << moves.size() << " moves from " << (moves.empty() ? -1 : moves[0]));
                const int nFrom = 2;
                std::vector<double> x(nFrom + n + 2, 9.0), expected = x;
                for (int k = 0; k < n; k++)
                    x[(size_t)(nFrom + k)] = expected[(size_t)(nFrom + k)] = std::sin(0.9 * k + n) * 1.5;
                CZorvFilter refA = make(fGridA), refB = make(fGridB), runA = make(fGridA), runB = make(fGridB);
                size_t m = 0;
                for (int k = 0; k < n; k++)
                {
                    if (m < moves.size() && moves[m] == k)
                    {
                        refA.setCutoff((int)(m + 1) % 3);
                        refB.setCutoff((int)(m + 1) % 3);
                        m++;
                    }
                    double& v = expected[(size_t)(nFrom + k)];
                    if (nSections == 2)
                        v = refA.process_filter(v);
                    v = refB.process_filter(v);
                }
                size_t nDone = 0;
                auto next = [&](int) {
                    return nDone < moves.size() ? nFrom + moves[nDone] : nFrom + n;
                };
                auto move = [&](int k) {
                    EXPECT_EQ(nFrom + moves[nDone], k);
                    runA.setCutoff((int)(nDone + 1) % 3);
                    runB.setCutoff((int)(nDone + 1) % 3);
                    nDone++;
                };
                if (nSections == 1)
                    CZorvFilter::process_moving<1>(runA, runB, x.data(), nFrom, nFrom + n, next, move);
                else
                    CZorvFilter::process_moving<2>(runA, runB, x.data(), nFrom, nFrom + n, next, move);
                EXPECT_EQ(moves.size(), nDone);
                for (size_t k = 0; k < x.size(); k++)
                    EXPECT_EQ(expected[k], x[k]) << "sample " << k;
                // The states carry on alike.
                const double fNextA = refB.process_filter(refA.process_filter(0.7));
                EXPECT_EQ(fNextA, runB.process_filter(runA.process_filter(0.7)));
            }
        }
    }
}

namespace
{
// The lookup server's grids at a rate, of QJ717's and ZF838's kinds.
struct Grids
{
    explicit Grids(int nRate)
    {
        const filtertableParameters records[4] = {
            {16.3515978312874, 21096.1636424237, 485, 0.707106781, 100.0, 3.0, 129},
            {16.3515978312874, 21096.1636424237, 485, 0.707106781, 800.0, 3.0, 129},
            {16.3515978312874, 10548.08182121185, 485, 0.707106781, 4.0, 1.9, 129},
            {16.3515978312874, 10548.08182121185, 485, 0.707106781, 4.0, 1.9, 129},
        };
        EXPECT_EQ(server.init(nRate, 0, 0, 4096, 0, 0, nullptr, 0, true, 19200, 4097, 4, records, hold), 0);
    }
    ~Grids() { server.detach(hold); }
    CZorvLookupServer server;
    CZorvFilterTableHold hold;
};
}

// The direct form with its state carried from row to row gives what the
// plain state-variable section gives, sample by sample, for every kind of
// row (low-pass at Q 100 and 800, band-pass, notch), whether the row stays,
// moves now and then, or jumps every sample across the grid, in cutoff or in
// resonance, driven and then left to ring.
TEST(Filter, MovingRowsPlayAsTheStateVariableSection)
{
    Grids grids(44100);
    // The resonance moves (bQ) over the top nSpan of its steps, or the
    // cutoff over the top nSpan of its own.
    struct Case { int nType, nQ, nEvery, nSpan; bool bQ; };
    const Case cases[] = {
        {0, 0, 0, 0, false}, {0, 128, 0, 0, false}, {1, 128, 0, 0, false}, {2, 64, 0, 0, false},
        {3, 128, 0, 0, false}, {0, 100, 7, 40, false}, {0, 128, 1, 484, false}, {1, 128, 1, 484, false},
        {1, 128, 3, 60, false}, {2, 128, 1, 484, false}, {3, 128, 1, 484, false}, {2, 0, 2, 200, false},
        {3, 0, 5, 484, false}, {0, 0, 1, 128, true}, {2, 0, 1, 128, true}, {2, 0, 9, 128, true},
        {3, 0, 3, 128, true}, {1, 0, 5, 64, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.nType << " Q step " << c.nQ << " moving "
                                        << (c.bQ ? "Q" : "cutoff") << " every " << c.nEvery << " over "
                                        << c.nSpan);
        float* ptrGrid = grids.hold.getPtrFilterTable(c.nType);
        CZorvFilter fast;
        fast.setCoefficients(ptrGrid, grids.hold.getPtrFilterFrames(c.nType));
        fast.setTableSize(485, 129);
        fast.setResonance(c.nQ);
        fast.setCutoff(200);
        fast.flush();
        CZorvStateVariableSection plain;
        double fPeak = 0.0, fWorst = 0.0;
        const int nSamples = 20000;
        for (int k = 0; k < nSamples; k++)
        {
            if (c.nEvery > 0 && k % c.nEvery == 0)
            {
                // Jumps between the top of the span and a step that drifts
                // through it, so that every row in between is reached.
                const int m = k / c.nEvery;
                const int nTop = c.bQ ? 128 : 484;
                const int nStep = nTop - c.nSpan + (m % 2 ? c.nSpan : (m / 2) % (c.nSpan + 1));
                if (c.bQ)
                    fast.setResonance(nStep);
                else
                    fast.setCutoff(nStep);
            }
            plain.setRow(ptrGrid + fast.getRow(), grids.hold.getPtrFilterFrames(c.nType) + fast.getRow() / 5);
            const double x = k < nSamples / 2 ? std::sin(0.05 * k) + 0.5 * std::sin(0.31 * k) : 0.0;
            const double y = fast.process_filter(x), p = plain.process(x);
            ASSERT_TRUE(std::isfinite(y)) << k;
            fWorst = std::max(fWorst, std::fabs(y - p));
            fPeak = std::max(fPeak, std::fabs(p));
        }
        EXPECT_LE(fWorst, 1e-9 * std::max(1.0, fPeak)) << "peak " << fPeak;
    }
}

// Whatever the rows and however often they move, the state never grows
// once the input stops, but where a jump of the resonance narrows a band,
// and there by no more than the steps' ratio; nor does it pile up over
// many such jumps: it stays below its level at the end of the drive times
// the widest ratio of the ladder. Rows of every grid jump anywhere at
// random, every sample or every few, after a loud drive.
TEST(Filter, MovingRowsNeverGrowTheStateWithoutInput)
{
    Grids grids(44100);
    std::mt19937 random(7);
    for (int t = 0; t < 4; t++)
        for (int nEvery : {1, 3, 16})
        {
            SCOPED_TRACE(testing::Message() << "type " << t << ", a move every " << nEvery);
            const float* ptrGrid = grids.hold.getPtrFilterTable(t);
            const CZorvFilterFrame* ptrFrames = grids.hold.getPtrFilterFrames(t);
            std::uniform_int_distribution<int> anyRow(0, 485 * 129 - 1);
            // The ladder's widest ratio of step weights, over cutoff step 0.
            double fLeastWeight = 1e300, fMostWeight = 0.0;
            for (int q = 0; q < 129; q++)
            {
                const double w = std::fabs(ptrFrames[q].fWeight);
                fLeastWeight = std::min(fLeastWeight, w);
                fMostWeight = std::max(fMostWeight, w);
            }
            const double fLadder = fMostWeight / fLeastWeight;
            CZorvStateVariableSection plain;
            int nRow = anyRow(random);
            plain.setRow(ptrGrid + nRow * 5, ptrFrames + nRow);
            std::uniform_real_distribution<double> noise(-1.0, 1.0);
            double fLast = 0.0, fDriven = 0.0;
            int nGrown = 0;
            for (int k = 0; k < 20000; k++)
            {
                double fMayGrow = 1.0;
                if (k % nEvery == 0)
                {
                    const int nOld = nRow;
                    nRow = anyRow(random);
                    // A band grid's jump narrowing the band (both weights
                    // above 0, the old one at least 1.5 times the new).
                    const double wo = ptrFrames[nOld].fWeight, wn = ptrFrames[nRow].fWeight;
                    if (wo > 0.0 && wn > 0.0 && wo >= 1.5 * wn)
                        fMayGrow = wo / wn;
                    plain.setRow(ptrGrid + nRow * 5, ptrFrames + nRow);
                }
                const bool bDriven = k < 2000;
                plain.process(bDriven ? noise(random) : 0.0);
                const double fNorm = plain.s1 * plain.s1 + plain.s2 * plain.s2;
                ASSERT_TRUE(std::isfinite(fNorm)) << k;
                // (Rounding aside, down to the smallest numbers.)
                if (!bDriven)
                {
                    ASSERT_LE(fNorm, fLast * fMayGrow * fMayGrow * (1.0 + 1e-12) + 1e-300)
                        << "sample " << k << ", row " << nRow;
                    ASSERT_LE(fNorm, fDriven * fLadder * fLadder) << "sample " << k << ", row " << nRow;
                    nGrown += fNorm > fLast * (1.0 + 1e-12) + 1e-300;
                }
                else
                {
                    fDriven = fNorm;
                }
                fLast = fNorm;
            }
            // The band grids' jumps do scale the state up.
            if (t >= 2 && nEvery == 1)
            {
                EXPECT_GT(nGrown, 0);
            }
        }
}

// A resonance step weighs the same at every cutoff, so a cutoff move alone
// carries the state as it is. A step of the resonance, or any move high
// up, scales the band state alone, down where the band widens, as a
// high-pass's (Q falling); a low-pass never scales. A jump of a band
// grid's resonance at a low cutoff scales more: widening, the band state
// by the steps' ratio and the low state by no more than 1; narrowing, the
// band state up by about the steps' ratio (D about 1 there).
TEST(Filter, ResonanceMovesScaleTheStateByTheirWeights)
{
    Grids grids(44100);
    for (int t = 0; t < 4; t++)
    {
        const CZorvFilterFrame* f = grids.hold.getPtrFilterFrames(t);
        for (int r = 0; r < 485 * 129; r += 7)
        {
            const CZorvFilterFrame::Scales k = CZorvFilterFrame::scales(f + r % 129, f + r);
            ASSERT_EQ(k.fBand, 1.0) << "type " << t << ", row " << r;
            ASSERT_EQ(k.fLow, 1.0) << "type " << t << ", row " << r;
        }
    }
    // The grids' Q ladders: 0.707 to 4 (band), to 800 (high-pass).
    const double fBandSteps = std::sinh(0.707106781) / std::sinh(4.0), fHighSteps = 0.707106781 / 800.0;
    // From Q step nFrom to nTo at cutoff step nCut: each scale within
    // [least, most].
    struct Case
    {
        int nType, nCut, nFrom, nTo;
        double fBandLeast, fBandMost, fLowLeast, fLowMost;
    };
    const Case cases[] = {
        {0, 40, 0, 128, 1.0, 1.0, 1.0, 1.0},
        {0, 470, 128, 0, 1.0, 1.0, 1.0, 1.0},
        {1, 40, 0, 128, 1.0, 1.0, 1.0, 1.0},
        {1, 40, 128, 0, fHighSteps, fHighSteps, 1.0, 1.0},
        {1, 470, 128, 0, fHighSteps, fHighSteps, 1.0, 1.0},
        {2, 40, 0, 128, fBandSteps, fBandSteps, fBandSteps, 1.0},
        {3, 470, 0, 128, fBandSteps, fBandSteps, 1.0, 1.0},
        {2, 40, 128, 0, 0.85 / fBandSteps, 1.0 / fBandSteps, 1.0, 1.0},
        {3, 40, 128, 0, 0.85 / fBandSteps, 1.0 / fBandSteps, 1.0, 1.0},
        {2, 470, 128, 0, 1.0, 1.0, 1.0, 1.0},
        {2, 40, 64, 65, 1.0 / 1.5, 0.999, 1.0, 1.0},
        {3, 40, 65, 64, 1.0, 1.0, 1.0, 1.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.nType << ", cutoff step " << c.nCut << ", Q step " << c.nFrom
                                        << " to " << c.nTo);
        const CZorvFilterFrame* f = grids.hold.getPtrFilterFrames(c.nType) + c.nCut * 129;
        const CZorvFilterFrame::Scales k = CZorvFilterFrame::scales(f + c.nFrom, f + c.nTo);
        EXPECT_GE(k.fBand, c.fBandLeast * (1.0 - 1e-6));
        EXPECT_LE(k.fBand, c.fBandMost * (1.0 + 1e-6));
        EXPECT_GE(k.fLow, c.fLowLeast * (1.0 - 1e-6));
        EXPECT_LE(k.fLow, c.fLowMost * (1.0 + 1e-6));
    }

    // A band ladder out to the widest Q a grid may have (a weight far past
    // a float's, then rows too wide to have a frame, which weigh NaN):
    // weights that never fall as the band widens, and every scale between
    // framed rows a number above 0.
    const filtertableParameters wide[3] = {
        {16.3515978312874, 21096.1636424237, 3, 0.707106781, 1.0, 1.0, 2},
        {16.3515978312874, 21096.1636424237, 3, 0.707106781, 1.0, 1.0, 2},
        {16.3515978312874, 10548.08182121185, 3, 0.1, 1024.0, 1.0, 9},
    };
    CZorvLookupServer server;
    CZorvFilterTableHold hold;
    ASSERT_EQ(server.init(44100, 0, 0, 4096, 0, 0, nullptr, 0, true, 19200, 4097, 3, wide, hold), 0);
    const CZorvFilterFrame* f = hold.getPtrFilterFrames(2);
    int nFramed = 0;
    for (int q = 1; q < 9; q++)
    {
        SCOPED_TRACE(testing::Message() << "Q step " << q);
        if (std::isnan(f[q].fWeight) || std::isnan(f[q - 1].fWeight))
            continue;
        nFramed++;
        EXPECT_GE(f[q].fWeight, f[q - 1].fWeight);
        for (const CZorvFilterFrame::Scales k :
             {CZorvFilterFrame::scales(f + q - 1, f + q), CZorvFilterFrame::scales(f + q, f + q - 1)})
            for (const double fScale : {k.fBand, k.fLow})
            {
                EXPECT_GT(fScale, 0.0);
                EXPECT_TRUE(std::isfinite(fScale));
            }
    }
    EXPECT_GE(nFramed, 3);
    server.detach(hold);
}

namespace
{
// Frames agree when each entry is NaN in both or equal to a few rounding
// steps (a compiler may fuse a product and a sum in one path only).
void expectSameFrame(const CZorvFilterFrame& a, const CZorvFilterFrame& b)
{
    const double* x = &a.to[0][0];
    const double* y = &b.to[0][0];
    for (int i = 0; i < 9; i++)
    {
        const double u = i < 6 ? x[i] : i == 6 ? a.fInvDet : i == 7 ? a.fWeight : a.fG;
        const double v = i < 6 ? y[i] : i == 6 ? b.fInvDet : i == 7 ? b.fWeight : b.fG;
        SCOPED_TRACE(testing::Message() << "entry " << i);
        ASSERT_EQ(std::isnan(u), std::isnan(v));
        if (!std::isnan(u))
        {
            EXPECT_LE(std::fabs(u - v), 1e-9 * std::fabs(v));
        }
    }
}
}

// The grid's frames are built two rows at a time, in the pass that fills
// the rows; each must be the frame of its own row: rows without a frame
// (c2 0, det T 0), a NaN row and rows past the edge of stability next to
// ordinary ones, at either place in a pair and as an odd last row.
TEST(Filter, FramesBuiltInPairsAreEachRowsOwn)
{
    const float fNaN = std::nanf("");
    const float rows[][5] = {
        {0.3f, 0.25f, -0.1f, 1.2f, -0.45f},          // ordinary
        {0.5f, 0.0f, 0.0f, 0.0f, 0.0f},              // a gain: no state
        {0.2f, 0.3f, 0.1f, 1.5f, -0.6f},             // ordinary
        {0.7f, 0.1f, 0.0f, 0.9f, -0.2f},             // c2 0
        {fNaN, 0.1f, 0.2f, 1.0f, -0.3f},             // NaN
        {0.1f, 0.2f, 0.1f, 2.5f, -1.2f},             // s below 0: held
        {1e-7f, 2e-7f, 1e-7f, 1.9999f, -0.99995f},   // a very low cutoff
        {0.0f, 0.0f, 0.0f, 0.0f, 0.0f},              // silence
    };
    const size_t nRows = sizeof(rows) / sizeof(rows[0]);
    // Every row after every offset, so each meets each lane and the tail.
    for (size_t nShift = 0; nShift < nRows; nShift++)
    {
        std::vector<float> grid;
        for (size_t r = 0; r < nRows; r++)
            grid.insert(grid.end(), rows[(r + nShift) % nRows], rows[(r + nShift) % nRows] + 5);
        for (size_t nCount : {nRows, nRows - 1})
        {
            const std::vector<CZorvFilterFrame> frames = framesOf(grid.data(), nCount);
            for (size_t r = 0; r < nCount; r++)
            {
                SCOPED_TRACE(testing::Message() << "row " << (r + nShift) % nRows << " of " << nCount);
                CZorvFilterFrame one;
                CZorvFilterFrame::build(grid.data() + r * 5, one);
                expectSameFrame(frames[r], one);
            }
        }
    }

    // And the lookup server's own grids of all four types, built while the
    // coefficients are, row by row as the plain build gives them.
    const filtertableParameters records[4] = {
        {16.3515978312874, 21096.1636424237, 31, 0.707106781, 800.0, 3.0, 7},
        {16.3515978312874, 21096.1636424237, 31, 0.707106781, 800.0, 3.0, 7},
        {16.3515978312874, 21096.1636424237, 31, 0.1, 6.0, 2.0, 7},
        {16.3515978312874, 21096.1636424237, 31, 0.1, 6.0, 2.0, 7}};
    CZorvLookupServer server;
    CZorvFilterTableHold hold;
    ASSERT_EQ(server.init(44100, 0, 0, 4096, 0, 0, nullptr, 0, true, 19200, 4097, 4, records, hold), 0);
    for (int t = 0; t < 4; t++)
    {
        const float* ptrGrid = hold.getPtrFilterTable(t);
        const CZorvFilterFrame* ptrFrames = hold.getPtrFilterFrames(t);
        for (int r = 0; r < 31 * 7; r++)
        {
            SCOPED_TRACE(testing::Message() << "type " << t << " row " << r);
            // The Q step's weight: 1 for the low-pass, the band reading 1/Q
            // marked below 0 for the high-pass, 2 sinh Q for the band grids.
            const filtertableParameters& p = records[t];
            const double fQ = p.fLowQ + (p.fHighQ - p.fLowQ) * std::pow((r % 7) / 6.0, p.fQcurve);
            const double fWeight = t == 0 ? 1.0 : t == 1 ? -1.0 / fQ : 2.0 * std::sinh(fQ);
            CZorvFilterFrame one;
            CZorvFilterFrame::build(ptrGrid + r * 5, one, &fWeight);
            expectSameFrame(ptrFrames[r], one);
        }
    }
    server.detach(hold);
}
