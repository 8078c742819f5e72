/*
 * Tests a shared, reference-counted lookup server. The first successful init builds the shared
 * tables: interpolation, LFO, pitch, note and amplitude tables. Each init also attaches a
 * CZorvFilterTableHold to a set of filter coefficient grids for one sample rate. Holds at the same
 * rate share a grid set, resetFilterTable moves one hold to another rate's set, and a set lives as
 * long as any hold refers to it. Every successful init must be matched by a detach of its hold,
 * and the last detach frees the shared tables. The tests also check table contents, coefficient
 * formulas, validation, allocation failure through the allocation seam, and assertion deaths.
 */
#include "PluginFramework/Lookupserver/zorvlookupserver2.h"
#include "tests/PluginFramework/zorvallocationseam.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// kHalfCut is exactly half of kHighCut, giving the band-pass and notch grids a top cutoff that
// fits below half of a 22050 Hz rate.
const double kLowCut = 16.3515978312874;
const double kHighCut = 21096.1636424237;
const double kHalfCut = 10548.08182121185;
// 1/sqrt(2) to nine places, the lowest Q of every record and the Q at which the first low-pass row
// is checked as Butterworth.
const double kLowQ = 0.707106781;

// One record per filter type; the array index is the type the tests read as low-pass, high-pass,
// band-pass and notch. The fields are lowest and highest cutoff, cutoff steps, lowest and highest
// Q, Q curve and Q steps. Each grid therefore holds 485 x 129 rows of 5 coefficients.
const filtertableParameters kQJ717Records[4] = {
    {kLowCut, kHighCut, 485, kLowQ, 100.0, 3.0, 129},
    {kLowCut, kHighCut, 485, kLowQ, 100.0, 3.0, 129},
    {kLowCut, kHalfCut, 485, kLowQ, 4.0, 1.9, 129},
    {kLowCut, kHalfCut, 485, kLowQ, 4.0, 1.9, 129},
};
// Two types only (low-pass and high-pass) with 497 cutoff steps; they differ only in the highest
// Q.
const filtertableParameters kZF838Records[2] = {
    {kLowCut, kHighCut, 497, kLowQ, 800.0, 3.0, 129},
    {kLowCut, kHighCut, 497, kLowQ, 200.0, 3.0, 129},
};
// Shape codes for the four LFO waves; the LFOwaves test reads wave 0 as saw, 1 as square, 2 as
// triangle and 3 as sine.
const int kLFOshapes[4] = {0, 1, 2, 3};

int initQJ717(CZorvLookupServer& server, int nRate, CZorvFilterTableHold& hold,
              const filtertableParameters* ptrRecords = kQJ717Records, int nRecords = 4)
{
    // Positional arguments, as the tests vary them: rate, two zeros, interpolation table size 4096
    // and interpolation type 0, LFO wave count, shapes, LFO wave size, the pitch-form flag, 19200
    // (the pitch table's unity index), 4097 (the amplitude table's denominator), then records and
    // hold. The result is 0 on success.
    return server.init(nRate, 0, 0, 4096, 0, 4, kLFOshapes, 2048, true, 19200, 4097,
                       nRecords, ptrRecords, hold);
}

int initZF838(CZorvLookupServer& server, int nRate, CZorvFilterTableHold& hold)
{
    // The same arguments as initQJ717 but with no LFO waves (count 0, no shapes, size 0) and the
    // two records of kZF838Records.
    return server.init(nRate, 0, 0, 4096, 0, 0, nullptr, 0, true, 19200, 4097, 2,
                       kZF838Records, hold);
}

// Expected row, computed independently of the grid's ladders.
std::vector<float> row(int nRate, double fCutoff, double fQ, int nType)
{
    std::vector<float> r(5);
    // Static, so the expected row comes from the formula alone and not from any server state or
    // grid.
    CZorvLookupServer::computeCoefficients(nRate, r.data(), fCutoff, fQ, nType);
    return r;
}

void expectRow(const float* ptrRow, const std::vector<float>& expected, const char* strWhat)
{
    // The relative tolerance scales with each coefficient, since low-cutoff rows hold values near
    // 1e-6 beside values near 2. The 1e-12 floor keeps a zero expected value from demanding exact
    // equality.
    for (int i = 0; i < 5; i++)
        EXPECT_NEAR(ptrRow[i], expected[i], 1e-6 * std::fabs(expected[i]) + 1e-12)
            << strWhat << " coefficient " << i;
}
}

// --- Reference counting and rates -----------------------------------------

TEST(LookupServer, FirstInitBuildsLaterInitsOnlyCount)
{
    CZorvLookupServer server;
    // Before any init the server reports 44100 as its rate.
    EXPECT_EQ(server.getCurrentSampleRate(), 44100);
    CZorvFilterTableHold a, b;
    ASSERT_EQ(initQJ717(server, 44100, a), 0);
    EXPECT_TRUE(server.isInitialised());
    EXPECT_EQ(server.getReferenceCount(), 1);
    ASSERT_NE(server.getPtrInterpolationTable(), nullptr);
    ASSERT_NE(server.getPtrPitchModTable(), nullptr);
    float* ptrPitch = server.getPtrPitchModTable();

    // Nothing is rebuilt for a second instance, whatever rate it asks for.
    EXPECT_EQ(initQJ717(server, 96000, b), 0);
    EXPECT_EQ(server.getReferenceCount(), 2);
    EXPECT_EQ(server.getCurrentSampleRate(), 44100);
    EXPECT_EQ(b.getSampleRate(), 44100);
    EXPECT_EQ(b.getPtrFilterTable(0), a.getPtrFilterTable(0));
    EXPECT_EQ(server.getPtrPitchModTable(), ptrPitch);
    EXPECT_EQ(server.getFilterTableSetCount(), 1);

    // Freed at the second detach, not the first.
    server.detach(a);
    EXPECT_TRUE(server.isInitialised());
    EXPECT_EQ(server.getReferenceCount(), 1);
    EXPECT_EQ(server.getPtrPitchModTable(), ptrPitch);
    // After a is detached, reading b's notch grid proves the shared grid set is still allocated.
    EXPECT_FLOAT_EQ(b.getPtrFilterTable(3)[0], b.getPtrFilterTable(3)[2]);
    server.detach(b);
    EXPECT_FALSE(server.isInitialised());
    EXPECT_EQ(server.getReferenceCount(), 0);
    // The last detach frees every shared table and every grid set and releases the hold.
    EXPECT_EQ(server.getPtrPitchModTable(), nullptr);
    EXPECT_EQ(server.getPtrInterpolationTable(), nullptr);
    EXPECT_EQ(server.getPtrLFOWaveTable(), nullptr);
    EXPECT_EQ(server.getFilterTableSetCount(), 0);
    EXPECT_FALSE(b.isHeld());

    // A later init builds again, at the rate it is given.
    CZorvFilterTableHold c;
    // With the count back at zero, init builds from scratch and takes the new rate.
    ASSERT_EQ(initQJ717(server, 48000, c), 0);
    EXPECT_EQ(server.getCurrentSampleRate(), 48000);
    EXPECT_EQ(c.getSampleRate(), 48000);
    server.detach(c);
}

TEST(LookupServer, RateBelow44100IsRefused)
{
    CZorvLookupServer server;
    CZorvFilterTableHold hold;
    // Code 3 is the rate refusal; nothing is built, counted or held, and the default rate stays.
    EXPECT_EQ(initQJ717(server, 44099, hold), 3);
    EXPECT_EQ(server.getCurrentSampleRate(), 44100);
    EXPECT_EQ(server.getReferenceCount(), 0);
    EXPECT_FALSE(server.isInitialised());
    EXPECT_FALSE(hold.isHeld());
    EXPECT_FALSE(CZorvLookupServer::validateSampleRate(44099));
    EXPECT_TRUE(CZorvLookupServer::validateSampleRate(44100));
}

TEST(LookupServer, DetachOfAFailedInitTakesNoOtherReference)
{
    CZorvLookupServer server;
    CZorvFilterTableHold good, failed;
    ASSERT_EQ(initQJ717(server, 44100, good), 0);
    // An engine whose init never succeeded holds nothing and must not drop
    // the working engine's reference.
    server.detach(failed);
    EXPECT_EQ(server.getReferenceCount(), 1);
    EXPECT_TRUE(server.isInitialised());
    // An unheld hold cannot be moved to a new rate; the result is 1 and no grid set is added.
    EXPECT_EQ(server.resetFilterTable(48000, failed), 1);
    EXPECT_EQ(server.getFilterTableSetCount(), 1);
    server.detach(good);
    EXPECT_FALSE(server.isInitialised());
}

// Two instances at different rates each read their own grids; resetting or
// destroying one never frees or rewrites the other's (run under ASan).
TEST(LookupServer, InstancesAtTwoRatesKeepTheirOwnGrids)
{
    for (bool bDestroy48000First : {true, false})
    {
        SCOPED_TRACE(bDestroy48000First ? "48000 instance goes first" : "44100 instance goes first");
        CZorvLookupServer server;
        CZorvFilterTableHold a, b;
        ASSERT_EQ(initQJ717(server, 44100, a), 0);
        // b joins a's 44100 set; resetting a to 44100 is a no-op, while moving b to 48000 builds
        // the second set.
        ASSERT_EQ(initQJ717(server, server.getCurrentSampleRate(), b), 0);
        ASSERT_EQ(server.resetFilterTable(44100, a), 0);
        ASSERT_EQ(server.resetFilterTable(48000, b), 0);

        EXPECT_EQ(a.getSampleRate(), 44100);
        EXPECT_EQ(b.getSampleRate(), 48000);
        EXPECT_EQ(server.getFilterTableSetCount(), 2);
        // 485 cutoff steps x 129 Q steps x 5 coefficients = 312825 floats per grid.
        const size_t nFloats = 485 * 129 * 5;
        std::vector<float> snapshotA(a.getPtrFilterTable(0), a.getPtrFilterTable(0) + nFloats);
        std::vector<float> snapshotB(b.getPtrFilterTable(0), b.getPtrFilterTable(0) + nFloats);
        // Same cutoff step, different rate: a different row.
        expectRow(a.getPtrFilterTable(0), row(44100, kLowCut, kLowQ, 0), "44100 row 0");
        expectRow(b.getPtrFilterTable(0), row(48000, kLowCut, kLowQ, 0), "48000 row 0");
        EXPECT_NE(snapshotA[0], snapshotB[0]);

        // The loop runs once with each instance leaving first, so a set is freed while the other
        // set survives in both orders.
        CZorvFilterTableHold& gone = bDestroy48000First ? b : a;
        CZorvFilterTableHold& kept = bDestroy48000First ? a : b;
        const std::vector<float>& keptSnapshot = bDestroy48000First ? snapshotA : snapshotB;
        float* ptrKept = kept.getPtrFilterTable(0);
        server.detach(gone);
        EXPECT_EQ(server.getFilterTableSetCount(), 1);
        EXPECT_EQ(kept.getPtrFilterTable(0), ptrKept);
        // Every float of the survivor's grid is still there and unchanged.
        EXPECT_EQ(std::vector<float>(ptrKept, ptrKept + nFloats), keptSnapshot);
        // One reference remains, so the shared tables are still allocated.
        EXPECT_NE(server.getPtrAmpModTable(), nullptr);
        server.detach(kept);
        EXPECT_EQ(server.getFilterTableSetCount(), 0);
    }
}

// One instance renders from its grids on another thread while a second
// instance changes rate back and forth and a third comes and goes: the
// renderer's grids are never freed or rewritten (ASan reports any read of
// freed memory).
TEST(LookupServer, RenderingInstanceSurvivesOtherInstancesResets)
{
    CZorvLookupServer server;
    CZorvFilterTableHold rendering, resetting;
    ASSERT_EQ(initZF838(server, 44100, rendering), 0);
    ASSERT_EQ(initZF838(server, 44100, resetting), 0);
    // The renderer keeps this raw pointer for the whole test, as a rendering engine would between
    // resets.
    const float* ptrGrid = rendering.getPtrFilterTable(0);
    // 497 x 129 x 5 = 320565 floats.
    const size_t nFloats = 497 * 129 * 5;
    double fExpected = 0.0;
    for (size_t i = 0; i < nFloats; i++)
        fExpected += ptrGrid[i];

    std::atomic<bool> bStop(false);
    std::atomic<int> nMismatches(0);
    std::thread audio([&] {
        while (!bStop.load())
        {
            // Summing the same unchanged floats in the same order gives the same double each time,
            // so an exact comparison catches any rewrite of the grid.
            double fSum = 0.0;
            for (size_t i = 0; i < nFloats; i++)
                fSum += ptrGrid[i];
            if (fSum != fExpected)
                nMismatches++;
        }
    });
    // Over 12 rounds, resetting alternates between 48000 and 96000, building and dropping sets. A
    // passing instance joins the 44100 set, moves to 88200 on odd rounds (a no-op reset to 44100
    // on even rounds) and then leaves, all while the renderer reads.
    for (int n = 0; n < 12; n++)
    {
        EXPECT_EQ(server.resetFilterTable(n % 2 ? 96000 : 48000, resetting), 0);
        CZorvFilterTableHold passing;
        EXPECT_EQ(initZF838(server, 44100, passing), 0);
        EXPECT_EQ(server.resetFilterTable(n % 2 ? 88200 : 44100, passing), 0);
        server.detach(passing);
    }
    server.detach(resetting);
    // The stop flag is set only after the last detach, so every free happens while the audio
    // thread may still be reading.
    bStop = true;
    audio.join();
    EXPECT_EQ(nMismatches.load(), 0);
    EXPECT_EQ(rendering.getPtrFilterTable(0), ptrGrid);
    EXPECT_EQ(server.getReferenceCount(), 1);
    server.detach(rendering);
}

TEST(LookupServer, InstancesAtTheSameRateShareOneGridSet)
{
    CZorvLookupServer server;
    CZorvFilterTableHold a, b;
    ASSERT_EQ(initZF838(server, 48000, a), 0);
    ASSERT_EQ(initZF838(server, 48000, b), 0);
    // The first reset builds a 44100 set and the second joins it; the 48000 set is freed once no
    // hold refers to it, leaving one set.
    ASSERT_EQ(server.resetFilterTable(44100, a), 0);
    ASSERT_EQ(server.resetFilterTable(44100, b), 0);
    EXPECT_EQ(a.getPtrFilterTable(1), b.getPtrFilterTable(1));
    EXPECT_EQ(server.getFilterTableSetCount(), 1);
    EXPECT_EQ(server.getCurrentSampleRate(), 44100);
    server.detach(a);
    server.detach(b);
}

TEST(LookupServer, ResetAtTheHeldRateIsANoOp)
{
    CZorvLookupServer server;
    CZorvFilterTableHold a;
    ASSERT_EQ(initZF838(server, 44100, a), 0);
    float* ptrGrid = a.getPtrFilterTable(0);
    // Resetting to the rate already held keeps the same grid pointer, so no rebuild happens.
    EXPECT_EQ(server.resetFilterTable(44100, a), 0);
    EXPECT_EQ(a.getPtrFilterTable(0), ptrGrid);
    server.detach(a);
}

TEST(LookupServer, FailedRebuildKeepsTheOldGrids)
{
    CZorvLookupServer server;
    CZorvFilterTableHold hold;
    ASSERT_EQ(initQJ717(server, 44100, hold), 0);
    float* ptrGrid = hold.getPtrFilterTable(0);
    const float fFirst = ptrGrid[0];

    // 21096 Hz does not fit below half of 22050 Hz.
    EXPECT_EQ(server.resetFilterTable(22050, hold), 1);
    EXPECT_EQ(hold.getSampleRate(), 44100);
    EXPECT_EQ(hold.getPtrFilterTable(0), ptrGrid);
    EXPECT_EQ(ptrGrid[0], fFirst);
    EXPECT_EQ(server.getCurrentSampleRate(), 44100);

    // Out of memory at any allocation of the new grids: the same.
    for (int nCountdown : {0, 1, 2, 3, 4})
    {
        // The seam is set up with countdowns 0 to 4, so the rebuild meets a failed allocation at
        // each of its early allocations. The seam is reset before the checks, and each time the
        // old set, rate and grid remain.
        zorvFailAllocationsAfter(nCountdown, 1, 1);
        EXPECT_EQ(server.resetFilterTable(48000, hold), 1) << nCountdown;
        zorvFailAllocations(0, 0);
        EXPECT_EQ(hold.getPtrFilterTable(0), ptrGrid);
        EXPECT_EQ(server.getFilterTableSetCount(), 1);
        EXPECT_EQ(server.getCurrentSampleRate(), 44100);
    }

    // And a rebuild for 48000 succeeds and changes every row.
    ASSERT_EQ(server.resetFilterTable(48000, hold), 0);
    EXPECT_EQ(server.getCurrentSampleRate(), 48000);
    EXPECT_EQ(server.getFilterTableSetCount(), 1);
    // A separate server at 44100 supplies the old grid values, because the hold's own old grid is
    // no longer reachable after the move.
    CZorvLookupServer reference;
    CZorvFilterTableHold referenceHold;
    ASSERT_EQ(initQJ717(reference, 44100, referenceHold), 0);
    for (int t = 0; t < 4; t++)
    {
        const float* ptrNew = hold.getPtrFilterTable(t);
        const float* ptrOld = referenceHold.getPtrFilterTable(t);
        int nUnchangedRows = 0;
        // Every row of every type must differ, since each coefficient depends on the rate through
        // the cutoff.
        for (int r = 0; r < 485 * 129; r++)
        {
            bool bSame = true;
            for (int i = 0; i < 5; i++)
                bSame = bSame && ptrNew[r * 5 + i] == ptrOld[r * 5 + i];
            nUnchangedRows += bSame;
        }
        EXPECT_EQ(nUnchangedRows, 0) << "type " << t;
    }
    reference.detach(referenceHold);
    server.detach(hold);
}

// A failure at any allocation of the first build releases everything built
// so far and leaves the reference count as it was.
TEST(LookupServer, AllocationFailureDuringInitReleasesEverything)
{
    CZorvLookupServer server;
    int nCountdown = 0;
    // Each pass lets one more allocation succeed before the failure, until init finally succeeds;
    // the successful pass is detached and ends the loop.
    for (;; nCountdown++)
    {
        CZorvFilterTableHold hold;
        zorvFailAllocationsAfter(nCountdown, 1, 1);
        const int nResult = initQJ717(server, 44100, hold);
        zorvFailAllocations(0, 0);
        if (nResult == 0)
        {
            server.detach(hold);
            break;
        }
        // A failed allocation returns 1 and undoes all partial work: no reference, no hold and no
        // table is left.
        EXPECT_EQ(nResult, 1) << nCountdown;
        EXPECT_EQ(server.getReferenceCount(), 0);
        EXPECT_FALSE(server.isInitialised());
        EXPECT_FALSE(hold.isHeld());
        EXPECT_EQ(server.getPtrInterpolationTable(), nullptr);
        EXPECT_EQ(server.getPtrLFOWaveTable(), nullptr);
        EXPECT_EQ(server.getPtrPitchModTable(), nullptr);
        EXPECT_EQ(server.getPtrNoteInfoTable(), nullptr);
        EXPECT_EQ(server.getPtrAmpModTable(), nullptr);
        EXPECT_EQ(server.getFilterTableSetCount(), 0);
        // This bound stops the loop if init never succeeds.
        ASSERT_LT(nCountdown, 100);
    }
    // Interpolation; LFO array and 4 waves; records; the grid set, its arrays
    // of grids and frames, the store that holds them all and the Q ladder;
    // pitch; notes; amplitude.
    EXPECT_EQ(nCountdown, 15);
}

TEST(LookupServer, RemoveAllTablesKeepsHeldGridsAlive)
{
    CZorvLookupServer server;
    CZorvFilterTableHold hold;
    ASSERT_EQ(initZF838(server, 44100, hold), 0);
    float* ptrGrid = hold.getPtrFilterTable(1);
    const float fLast = ptrGrid[497 * 129 * 5 - 1];
    // removeAllTables frees the shared tables but keeps the reference count and the held grid set;
    // the last float of the grid is still readable.
    server.removeAllTables();
    EXPECT_FALSE(server.isInitialised());
    EXPECT_EQ(server.getPtrPitchModTable(), nullptr);
    EXPECT_EQ(server.getReferenceCount(), 1);
    EXPECT_EQ(ptrGrid[497 * 129 * 5 - 1], fLast);
    // Only this detach drops the grid set.
    server.detach(hold);
    EXPECT_EQ(server.getFilterTableSetCount(), 0);
}

// --- Table contents ---------------------------------------------------------

class LookupTables : public ::testing::Test
{
protected:
    // Each table test starts from one 44100 init with four filter types and four LFO waves, and
    // TearDown detaches it.
    void SetUp() override { ASSERT_EQ(initQJ717(server, 44100, hold), 0); }
    void TearDown() override { server.detach(hold); }
    CZorvLookupServer server;
    CZorvFilterTableHold hold;
};

TEST_F(LookupTables, InterpolationLinear)
{
    const float* t = server.getPtrInterpolationTable();
    EXPECT_EQ(t[0], 0.0f);
    // Entry i is i / 4096, so entry 1 is 1/4096 = 0.000244140625.
    EXPECT_EQ(t[1], 0.000244140625f);
    EXPECT_EQ(t[2048], 0.5f);
    EXPECT_EQ(t[4095], 4095.0f / 4096.0f);
}

TEST(LookupServerInterpolation, TypesAndSizes)
{
    struct Case { int nSize, nType, nCode; bool bTable; };
    // For size 4096, types 0 and 1 build a table, type 2 succeeds without one, and type -1 fails
    // with code 18. Size 0 succeeds with no table whatever the type.
    const Case cases[] = {
        {4096, 0, 0, true}, {4096, 1, 0, true}, {4096, 2, 0, false},
        {4096, -1, 18, false}, {0, -1, 0, false}, {0, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        CZorvLookupServer server;
        CZorvFilterTableHold hold;
        const int nCode = server.init(44100, 0, 0, c.nSize, c.nType, 0, nullptr, 0, true, 19200,
                                      4097, 2, kZF838Records, hold);
        EXPECT_EQ(nCode, c.nCode) << c.nSize << "/" << c.nType;
        EXPECT_EQ(server.getPtrInterpolationTable() != nullptr, c.bTable) << c.nSize << "/" << c.nType;
        if (nCode == 0)
            server.detach(hold);
        else
            EXPECT_EQ(server.getReferenceCount(), 0);
    }
}

TEST(LookupServerInterpolation, CubicWeightsSumToOne)
{
    CZorvLookupServer server;
    CZorvFilterTableHold hold;
    ASSERT_EQ(server.init(44100, 0, 0, 4096, 1, 0, nullptr, 0, true, 19200, 4097, 2,
                          kZF838Records, hold), 0);
    // The cubic table holds four weights per position, 4096 x 4 floats.
    const float* w = server.getPtrInterpolationTable();
    // At the frame itself all weight is on it.
    EXPECT_EQ(w[0], 0.0f);
    EXPECT_EQ(w[1], 0.0f);
    EXPECT_EQ(w[2], 1.0f);
    EXPECT_EQ(w[3], 0.0f);
    for (int i = 0; i < 4096; i++)
        EXPECT_NEAR(w[4 * i] + w[4 * i + 1] + w[4 * i + 2] + w[4 * i + 3], 1.0, 1e-6) << i;
    // Half way: the Catmull-Rom weights -1/16, 9/16, 9/16, -1/16.
    EXPECT_FLOAT_EQ(w[4 * 2048 + 0], -0.0625f);
    EXPECT_FLOAT_EQ(w[4 * 2048 + 1], 0.5625f);
    EXPECT_FLOAT_EQ(w[4 * 2048 + 2], 0.5625f);
    EXPECT_FLOAT_EQ(w[4 * 2048 + 3], -0.0625f);
    server.detach(hold);
}

TEST_F(LookupTables, LFOwaves)
{
    ASSERT_EQ(server.getLFOwaveforms(), 4);
    const float* saw = server.getPtrLFOWaveTable(0);
    const float* square = server.getPtrLFOWaveTable(1);
    const float* triangle = server.getPtrLFOWaveTable(2);
    const float* sine = server.getPtrLFOWaveTable(3);
    EXPECT_EQ(saw[0], 0.0f);
    // The saw rises through the first half and jumps to near -1 at the midpoint.
    EXPECT_NEAR(saw[1023], 0.99951, 1e-5);
    EXPECT_NEAR(saw[1024], -0.99951, 1e-5);
    EXPECT_EQ(saw[2047], 0.0f);
    // The square is +1 for the first half and -1 for the second.
    EXPECT_EQ(square[0], 1.0f);
    EXPECT_EQ(square[1023], 1.0f);
    EXPECT_EQ(square[1024], -1.0f);
    EXPECT_EQ(square[2047], -1.0f);
    EXPECT_EQ(triangle[0], 0.0f);
    EXPECT_EQ(triangle[512], 1.0f);
    EXPECT_NEAR(triangle[1024], -0.00048852, 1e-7);  // 512 / 511.75 - 1, negated
    EXPECT_EQ(triangle[1536], -1.0f);
    EXPECT_NEAR(triangle[2047], -0.00146556, 1e-7);  // 511 / 511.75 - 1
    EXPECT_EQ(sine[0], 0.0f);
    EXPECT_FLOAT_EQ(sine[512], 1.0f);
    EXPECT_FLOAT_EQ(sine[1536], -1.0f);
}

TEST(LookupServerLFO, SizeAndUnknownShape)
{
    // Code 9 has no formula; the size 3000 is refused, which makes the whole init return 1.
    const int shapes[2] = {1, 9};
    CZorvLookupServer server;
    CZorvFilterTableHold hold;
    EXPECT_EQ(server.init(44100, 0, 0, 4096, 0, 2, shapes, 3000, true, 19200, 4097, 2,
                          kZF838Records, hold), 1);
    EXPECT_FALSE(server.isInitialised());
    EXPECT_EQ(server.getReferenceCount(), 0);
    EXPECT_FALSE(CZorvLookupServer::validateLFOwavesize(1048576));
    EXPECT_TRUE(CZorvLookupServer::validateLFOwavesize(524288));
    EXPECT_FALSE(CZorvLookupServer::validateLFOwavesize(0));

    // A shape code without a formula gives a silent wave, not stale memory.
    ASSERT_EQ(server.init(44100, 0, 0, 4096, 0, 2, shapes, 256, true, 19200, 4097, 2,
                          kZF838Records, hold), 0);
    const float* unknown = server.getPtrLFOWaveTable(1);
    for (int j = 0; j < 256; j++)
        ASSERT_EQ(unknown[j], 0.0f) << j;
    server.detach(hold);
}

TEST_F(LookupTables, PitchNoteAndAmplitude)
{
    const float* pitch = server.getPtrPitchModTable();
    // Entry i is 2^((19200 - i) / 1200), a cent per step falling from 16 octaves up: 19200 / 1200
    // = 16, so entry 0 is 65536.
    EXPECT_EQ(pitch[0], 65536.0f);
    EXPECT_EQ(pitch[19200], 1.0f);
    EXPECT_FLOAT_EQ(pitch[19200 - 1200], 2.0f);
    EXPECT_FLOAT_EQ(pitch[19200 + 1200], 0.5f);
    EXPECT_FLOAT_EQ(pitch[38399], (float)std::pow(2.0, -19199.0 / 1200.0));

    const noteInfo* notes = server.getPtrNoteInfoTable();
    // fValue for note n is 32 x 2^(-n / 12): note 60 gives 32 x 2^-5 = 1, and note 72 gives 0.5.
    EXPECT_EQ(notes[0].fValue, 32.0f);
    EXPECT_NEAR(notes[60].fValue, 1.0f, 1e-6);
    EXPECT_NEAR(notes[72].fValue, 0.5f, 1e-6);
    EXPECT_NEAR(notes[191].fValue, 32.0 * std::pow(2.0, -191.0 / 12.0), 1e-9);
    // With no oscillator waves, notes carry no table size or offset.
    EXPECT_EQ(notes[100].nTableSize, 0);
    EXPECT_EQ(notes[100].nTableOffset, 0);

    const float* amp = server.getPtrAmpModTable();
    // Entry i is (i / 4097)^(log2(10) / 2), which scales the value by 10^-0.5 per halving of i.
    // Entry 2048 gives about 0.3161, entry 1024 about 0.09996, and entry 4096 stays just below 1.
    EXPECT_EQ(amp[0], 0.0f);
    EXPECT_NEAR(amp[2048], 0.3161, 1e-4);
    EXPECT_NEAR(amp[1024], 0.09996, 1e-5);
    EXPECT_LT(amp[4096], 1.0f);
    EXPECT_NEAR(amp[4096], std::pow(4096.0 / 4097.0, std::log2(10.0) / 2.0), 1e-6);
}

TEST(LookupServerPitch, RisingFormWithoutInverse)
{
    CZorvLookupServer server;
    CZorvFilterTableHold hold;
    // Passing false with 1200 gives a rising pitch table with unity at 1200 and builds no note
    // table.
    ASSERT_EQ(server.init(44100, 0, 0, 4096, 0, 0, nullptr, 0, false, 1200, 4097, 2,
                          kZF838Records, hold), 0);
    const float* pitch = server.getPtrPitchModTable();
    // Entry 0 is 2^(-1200 / 1200) = 0.5.
    EXPECT_EQ(pitch[0], 0.5f);
    EXPECT_EQ(pitch[1200], 1.0f);
    EXPECT_EQ(server.getPtrNoteInfoTable(), nullptr);
    server.detach(hold);
}

// --- Coefficient grids ------------------------------------------------------

TEST_F(LookupTables, LowPassFirstRowIsButterworth)
{
    // Each row is b0, b1, b2, a1, a2 with the feedback terms stored so that the denominator is 1 -
    // a1 z^-1 - a2 z^-2.
    const float* lp = hold.getPtrFilterTable(0);
    EXPECT_NEAR(lp[0], 1.35465e-06, 1e-10);
    EXPECT_NEAR(lp[1], 2.70931e-06, 1e-10);
    EXPECT_NEAR(lp[2], 1.35465e-06, 1e-10);
    EXPECT_NEAR(lp[3], 1.99670529, 1e-7);
    EXPECT_NEAR(lp[4], -0.99671072, 1e-7);
    // Unity gain at DC.
    EXPECT_NEAR((lp[0] + lp[1] + lp[2]) / (1.0 - lp[3] - lp[4]), 1.0, 1e-3);
}

TEST_F(LookupTables, LaddersOfEveryGrid)
{
    for (int t = 0; t < 4; t++)
    {
        SCOPED_TRACE(t);
        const filtertableParameters& r = kQJ717Records[t];
        // Row (k, l) starts at (k x Q steps + l) x 5, so rows are grouped by cutoff step.
        const float* grid = hold.getPtrFilterTable(t);
        // Last Q step is the highest Q exactly.
        expectRow(grid + 128 * 5, row(44100, kLowCut, r.fHighQ, t), "Q step 128");
        // Middle Q step: low + (high - low) x 0.5^curve.
        expectRow(grid + 64 * 5,
                  row(44100, kLowCut, kLowQ + (r.fHighQ - kLowQ) * std::pow(0.5, r.fQcurve), t),
                  "Q step 64");
        // The last cutoff step lies one ratio below the top of the ladder.
        const double fRatio = std::pow(r.fHighCutoff / r.fLowCutoff, 1.0 / 485);
        expectRow(grid + (484 * 129 + 0) * 5, row(44100, r.fHighCutoff / fRatio, kLowQ, t),
                  "cutoff step 484");
        expectRow(grid + (242 * 129 + 7) * 5,
                  row(44100, r.fLowCutoff * std::pow(fRatio, 242),
                      kLowQ + (r.fHighQ - kLowQ) * std::pow(7.0 / 128.0, r.fQcurve), t),
                  "cutoff step 242, Q step 7");
    }
    // 99.292893219 is 100 - kLowQ and 0.125 is 0.5^3 for curve 3, so the middle Q step of type 0
    // is about 0.7071 + 12.4116 = 13.1187.
    EXPECT_NEAR(kLowQ + 99.292893219 * 0.125, kLowQ + (100.0 - kLowQ) * 0.125, 1e-12);
}

// A grid builds a cutoff's rows two at a time; each row must be the one
// computeCoefficients gives for its own cutoff and Q, to the bit: every
// type, at either place in a pair and as an odd last row.
TEST(LookupServerFilter, RowsBuiltInPairsAreEachStepsOwn)
{
    for (int nQsteps : {6, 7})
    {
        filtertableParameters records[4];
        for (int t = 0; t < 4; t++)
            records[t] = {kLowCut, t < 2 ? kHighCut : kHalfCut, 9, kLowQ, t < 2 ? 100.0 : 4.0, 1.9, nQsteps};
        CZorvLookupServer server;
        CZorvFilterTableHold hold;
        ASSERT_EQ(initQJ717(server, 48000, hold, records, 4), 0);
        for (int t = 0; t < 4; t++)
        {
            const filtertableParameters& r = records[t];
            const double fRatio = std::pow(r.fHighCutoff / r.fLowCutoff, 1.0 / r.nCutoffSteps);
            double fCutoff = r.fLowCutoff;
            for (int k = 0; k < r.nCutoffSteps; k++, fCutoff *= fRatio)
                for (int l = 0; l < nQsteps; l++)
                {
                    // The Q ladder: the lowest Q plus the span times (l / (steps - 1))^curve, so
                    // step 0 is the lowest Q and the last step is the highest.
                    const double fQ = r.fLowQ + (r.fHighQ - r.fLowQ) * std::pow(l / (nQsteps - 1.0), r.fQcurve);
                    const std::vector<float> expected = row(48000, fCutoff, fQ, t);
                    const float* ptrRow = hold.getPtrFilterTable(t) + (k * nQsteps + l) * 5;
                    for (int i = 0; i < 5; i++)
                        ASSERT_EQ(std::memcmp(&ptrRow[i], &expected[i], sizeof(float)), 0)
                            << nQsteps << " Q steps, type " << t << ", cutoff step " << k << ", Q step " << l
                            << ", coefficient " << i;
                }
        }
        server.detach(hold);
    }
}

TEST_F(LookupTables, NotchRowsAreSymmetric)
{
    const float* notch = hold.getPtrFilterTable(3);
    for (int r = 0; r < 485 * 129; r++)
    {
        // A notch row has b0 equal to b2 and b1 equal to -a1, checked in every one of the 62565
        // rows.
        ASSERT_EQ(notch[r * 5 + 0], notch[r * 5 + 2]) << r;
        ASSERT_EQ(notch[r * 5 + 1], -notch[r * 5 + 3]) << r;
    }
}

TEST(LookupServerFilter, BandPassQWidensTheBand)
{
    // The Q value stands in the bandwidth term: a larger one lowers the
    // feedback pole radius (a wider band) and the peak stays at 0 dB.
    float narrow[5], wide[5];
    CZorvLookupServer::computeCoefficients(44100, narrow, 1000.0, kLowQ, 2);
    CZorvLookupServer::computeCoefficients(44100, wide, 1000.0, 4.0, 2);
    // -a2 is the squared pole radius.
    EXPECT_GT(-narrow[4], -wide[4]);
    for (const float* c : {narrow, wide})
    {
        // The centre frequency in radians per sample: 2 pi x 1000 / 44100.
        const double w = 1000.0 * 6.28318530717958 / 44100;
        // |H(e^jw)| at the centre frequency.
        const double nr = c[0] + c[1] * std::cos(w) + c[2] * std::cos(2 * w);
        const double ni = -c[1] * std::sin(w) - c[2] * std::sin(2 * w);
        const double dr = 1 - c[3] * std::cos(w) - c[4] * std::cos(2 * w);
        const double di = c[3] * std::sin(w) + c[4] * std::sin(2 * w);
        EXPECT_NEAR(std::sqrt((nr * nr + ni * ni) / (dr * dr + di * di)), 1.0, 1e-3);
    }
}

TEST(LookupServerFilter, InvalidRecordsAreRefused)
{
    struct Case { const char* strWhat; filtertableParameters r; };
    const Case cases[] = {
        {"lowest cutoff 0", {0.0, kHighCut, 485, kLowQ, 100.0, 3.0, 129}},
        {"highest below lowest cutoff", {1000.0, 500.0, 485, kLowQ, 100.0, 3.0, 129}},
        {"cutoff above half the rate", {kLowCut, 22051.0, 485, kLowQ, 100.0, 3.0, 129}},
        {"one cutoff step", {kLowCut, kHighCut, 1, kLowQ, 100.0, 3.0, 129}},
        {"lowest Q below 0.1", {kLowCut, kHighCut, 485, 0.05, 100.0, 3.0, 129}},
        {"highest Q below lowest Q", {kLowCut, kHighCut, 485, 2.0, 1.0, 3.0, 129}},
        {"highest Q above 1024", {kLowCut, kHighCut, 485, kLowQ, 1025.0, 3.0, 129}},
        {"Q curve 5", {kLowCut, kHighCut, 485, kLowQ, 100.0, 5.0, 129}},
        {"Q curve 0.5", {kLowCut, kHighCut, 485, kLowQ, 100.0, 0.5, 129}},
        {"no Q steps", {kLowCut, kHighCut, 485, kLowQ, 100.0, 3.0, 0}},
        {"NaN cutoff", {std::nan(""), kHighCut, 485, kLowQ, 100.0, 3.0, 129}},
    };
    for (const Case& c : cases)
    {
        CZorvLookupServer server;
        CZorvFilterTableHold hold;
        // A valid first record sits beside each bad one, so the refusal comes from the second
        // record alone. Both the validator and init must refuse, and init must leave no reference
        // or set.
        filtertableParameters records[2] = {kZF838Records[0], c.r};
        EXPECT_FALSE(CZorvLookupServer::validateFilterTableParameters(44100, 2, records)) << c.strWhat;
        EXPECT_EQ(initQJ717(server, 44100, hold, records, 2), 1) << c.strWhat;
        EXPECT_EQ(server.getReferenceCount(), 0) << c.strWhat;
        EXPECT_EQ(server.getFilterTableSetCount(), 0) << c.strWhat;
    }
    CZorvLookupServer server;
    CZorvFilterTableHold hold;
    // Missing records.
    EXPECT_EQ(initQJ717(server, 44100, hold, nullptr, 2), 1);
    // A fifth grid has no formula.
    const filtertableParameters five[5] = {kQJ717Records[0], kQJ717Records[1], kQJ717Records[2],
                                           kQJ717Records[3], kQJ717Records[0]};
    // The validator accepts five records, but init refuses them because only four types have a
    // formula.
    EXPECT_EQ(initQJ717(server, 44100, hold, five, 5), 1);
    EXPECT_TRUE(CZorvLookupServer::validateFilterTableParameters(44100, 4, five));
    // The full ladder fits at 44100 and 48000 but not at 22050.
    EXPECT_TRUE(CZorvLookupServer::validateFilterTableParameters(48000, 4, kQJ717Records));
    EXPECT_FALSE(CZorvLookupServer::validateFilterTableParameters(22050, 4, kQJ717Records));
}

TEST(LookupServerFilter, SingleQStepIsTheLowestQ)
{
    // With one Q step the ladder's division by steps - 1 is not used; the only row per cutoff is
    // the lowest Q, and all 10 rows stay finite.
    const filtertableParameters one = {kLowCut, kHighCut, 10, 2.0, 50.0, 3.0, 1};
    CZorvLookupServer server;
    CZorvFilterTableHold hold;
    ASSERT_EQ(initQJ717(server, 44100, hold, &one, 1), 0);
    expectRow(hold.getPtrFilterTable(0), row(44100, kLowCut, 2.0, 0), "single Q step");
    for (int i = 0; i < 10 * 5; i++)
        ASSERT_TRUE(std::isfinite(hold.getPtrFilterTable(0)[i])) << i;
    server.detach(hold);
}

TEST(LookupServerZF838, GridsAndTables)
{
    CZorvLookupServer server;
    CZorvFilterTableHold hold;
    ASSERT_EQ(initZF838(server, 44100, hold), 0);
    // Only two grids, and no LFO or oscillator tables.
    EXPECT_EQ(hold.getFilterTypes(), 2);
    EXPECT_EQ(server.getPtrLFOWaveTable(), nullptr);
    EXPECT_EQ(server.getPtrOscWaveTable(), nullptr);
    expectRow(hold.getPtrFilterTable(0) + 128 * 5, row(44100, kLowCut, 800.0, 0), "LP top Q");
    expectRow(hold.getPtrFilterTable(1) + 128 * 5, row(44100, kLowCut, 200.0, 1), "HP top Q");
    const double fRatio = std::pow(kHighCut / kLowCut, 1.0 / 497);
    // Index 496 x 129 + 128 is the last row: the top cutoff step at the highest Q.
    expectRow(hold.getPtrFilterTable(1) + (496 * 129 + 128) * 5,
              row(44100, kHighCut / fRatio, 200.0, 1), "HP last row");
    EXPECT_EQ(server.getPtrPitchModTable()[19200], 1.0f);
    server.detach(hold);
}

TEST(LookupServer, OscTableResetOnlyRecordsTheRate)
{
    CZorvLookupServer server;
    CZorvFilterTableHold hold;
    ASSERT_EQ(initQJ717(server, 44100, hold), 0);
    // Resetting the oscillator table only changes the server's current rate; it builds no table
    // and leaves the hold's grid rate alone.
    EXPECT_EQ(server.resetOscTable(48000), 0);
    EXPECT_EQ(server.getCurrentSampleRate(), 48000);
    EXPECT_EQ(server.getPtrOscWaveTable(), nullptr);
    EXPECT_EQ(hold.getSampleRate(), 44100);
    server.detach(hold);
}

TEST(LookupServer, CleanupNormalisesAndLeavesSilenceAlone)
{
    float values[4] = {1.0f, 3.0f, 1.0f, 3.0f};
    // Values are mapped so the minimum becomes -1 and the maximum +1: 1 gives -1 and 3 gives 1.
    CZorvLookupServer::cleanup(4, values);
    EXPECT_FLOAT_EQ(values[0], -1.0f);
    EXPECT_FLOAT_EQ(values[1], 1.0f);
    float silent[3] = {0.5f, 0.5f, 0.5f};
    // With no spread between minimum and maximum the values become zeros.
    CZorvLookupServer::cleanup(3, silent);
    for (float v : silent)
        EXPECT_EQ(v, 0.0f);
}

// --- Broken preconditions ----------------------------------------------------

TEST(LookupServerDeathTest, Preconditions)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    CZorvLookupServer server;
    CZorvFilterTableHold hold;
    ASSERT_EQ(initZF838(server, 44100, hold), 0);
    // Each death check runs the statement in a child process and matches the assertion text.
    EXPECT_DEATH(server.resetFilterTable(0, hold), "failed assertion `nNewSampleRate>0'");
    EXPECT_DEATH(server.resetOscTable(-1), "failed assertion `nNewSampleRate>0'");
    // The hold has two filter types, so type 2 is out of range.
    EXPECT_DEATH(hold.getPtrFilterTable(2), "failed assertion `nFilterType>=0 && nFilterType<m_nFilterTypes'");
    // This server was built with no LFO waves, so every LFO index is out of range.
    EXPECT_DEATH(server.getPtrLFOWaveTable(0), "failed assertion `nLFOWaveform>=0 && nLFOWaveform<m_nLFOwaveforms'");
    EXPECT_DEATH(server.getPtrOscWaveTable(0), "failed assertion `nWaveform>=0 && nWaveform<m_nOscWaveforms'");
    server.detach(hold);
    // A fresh server is used so the shared tables are unbuilt when init meets a nonzero LFO count
    // with no shapes.
    CZorvLookupServer fresh;
    CZorvFilterTableHold freshHold;
    EXPECT_DEATH(fresh.init(44100, 0, 0, 4096, 0, 2, nullptr, 2048, true, 19200, 4097, 2,
                            kZF838Records, freshHold),
                 "failed assertion `ptrLFOwaveshapes!=NULL'");
}
