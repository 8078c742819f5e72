#include "Blocks/zorvfilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "PluginFramework/Lookupserver/zorvlookupserver2.h"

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
    CZorvFilter filter;
    filter.setCoefficients(grid.data());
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
    CZorvFilter filter;
    filter.setCoefficients(grid.data());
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
    CZorvFilter filter;
    filter.setCoefficients(big.data());
    filter.setTableSize(497, 129);
    filter.setCutoff(300);
    filter.setResonance(100);
    filter.setCoefficients(small.data());
    filter.setTableSize(8, 4);
    EXPECT_EQ(filter.getCutoff(), 7);
    EXPECT_EQ(filter.getResonance(), 3);
    EXPECT_EQ(filter.getRow(), (7 * 4 + 3) * 5);
}

TEST(Filter, ImpulseResponseFollowsTheDifferenceEquation)
{
    std::vector<float> grid = {0.5f, 0.25f, 0.125f, 0.75f, -0.5f};
    CZorvFilter filter;
    filter.setCoefficients(grid.data());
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
    filter.setCoefficients(hold.getPtrFilterTable(0));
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
    EXPECT_DEATH(filter.setCoefficients(nullptr), "failed assertion `ptrData!=NULL'");
    EXPECT_DEATH(filter.setTableSize(0, 129), "failed assertion `nCutSteps>0 && nQsteps>0'");
    EXPECT_DEATH(filter.setTableSize(497, 0), "failed assertion `nCutSteps>0 && nQsteps>0'");
}
