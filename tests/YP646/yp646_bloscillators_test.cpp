// The band-limited saw, pulse and triangle oscillators and their sinc table.
#include "YP646/yp646bloscillators.h"

#include "yp646_partials.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace yp646;
using namespace yp646test;

namespace {

// One 14/11 sinc table of 28 x 2048 floats and 2048 row offsets, built once. The static in sinc()
// shares it across every test.
struct Sinc
{
    sincTableParameters spec{14, 11};
    std::vector<float> table = std::vector<float>(28 * 2048);
    std::vector<int> offsets = std::vector<int>(2048);
    Sinc() { EXPECT_EQ(makeSincTable(table.data(), offsets.data(), spec), 0); }
};

const Sinc& sinc()
{
    static Sinc s;
    return s;
}

// const_cast because the oscillators take non-const pointers; the shared table is only read here.
float* sincTable() { return const_cast<float*>(sinc().table.data()); }
int* sincOffsets() { return const_cast<int*>(sinc().offsets.data()); }

template <typename Osc, typename Record>
void initOsc(Osc& osc, Record r, int rate = 44100)
{
    sincTableParameters spec{14, 11};
    // The spec must match the one the shared table was built with, or the oscillator indexes rows
    // of the wrong size.
    ASSERT_EQ(osc.init(r, spec, rate, sincTable(), sincOffsets()), 0);
}

} // namespace

TEST(YP646Sinc, TableLayoutAndWindow)
{
    const Sinc& s = sinc();
    // Row p starts at p x 28.
    for (int p = 0; p < 2048; ++p)
        ASSERT_EQ(s.offsets[p], p * 28);
    // Row 0 is the sinc on whole frames: 1 at the centre tap, 0 (to float
    // rounding) on the others.
    EXPECT_EQ(s.table[14], 1.0f);
    for (int t = 0; t < 28; ++t)
    {
        if (t != 14)
        {
            EXPECT_NEAR(s.table[t], 0.0f, 1e-7) << t;
        }
    }
    // Row p and row n - p mirror each other about the centre.
    for (int p = 1; p < 2048; p += 97)
        for (int t = 0; t < 28; ++t)
            EXPECT_NEAR(s.table[p * 28 + t], s.table[(2048 - p) * 28 + (27 - t)], 1e-6) << p << "," << t;
    // The window is about 0.0155 at the table's ends, not 0.
    const double d = -28.0 * 2048 / 2 + 1;
    // d is the distance of row 1's first tap from the table centre, in 1/2048 frames. The window's
    // w is then about -π/2 at that end.
    const double x = M_PI * d / 2048, w = M_PI * d / (28.0 * 2048);
    const double window = 0.42 + 0.5 * std::cos(1.6 * w) + 0.08 * std::cos(w);
    // At the ends, 0.42 + 0.5 x cos(0.8π) is about 0.42 - 0.4045 = 0.0155, and the 0.08 x cos(π/2)
    // term vanishes.
    EXPECT_NEAR(0.42 + 0.5 * std::cos(1.6 * M_PI / 2), 0.0155, 1e-4);
    EXPECT_NEAR(s.table[1 * 28 + 0], (float)(std::sin(x) / x * window), 1e-7);
}

TEST(YP646Sinc, Codes)
{
    std::vector<float> t(16);
    std::vector<int> o(16);
    // In turn: tap half 0 or 129, and the second field 0 or 17. All give 50; a null table or null
    // offsets give 51.
    sincTableParameters bad[] = {{0, 4}, {129, 4}, {2, 0}, {2, 17}};
    for (auto& spec : bad)
        EXPECT_EQ(makeSincTable(t.data(), o.data(), spec), 50);
    sincTableParameters ok{2, 2};
    EXPECT_EQ(makeSincTable(nullptr, o.data(), ok), 51);
    EXPECT_EQ(makeSincTable(t.data(), nullptr, ok), 51);
}

TEST(YP646BLOscillators, InitCodes)
{
    // Each oscillator has its own code range: a bad spec gives 50, 56 or 62, a null table 51, 57
    // or 63, while rate 32000 gives 2 for all three. After a refusal queryState returns 1.
    struct Case
    {
        int rate;
        sincTableParameters spec;
        bool table;
        int saw, square, triangle;
    } cases[] = {
        {32000, {14, 11}, true, 2, 2, 2},
        {44100, {0, 11}, true, 50, 56, 62},
        {44100, {14, 17}, true, 50, 56, 62},
        {44100, {14, 11}, false, 51, 57, 63},
    };
    for (Case& c : cases)
    {
        CZorvSawOscillator2 saw;
        CZorvSquareOscillator2 square;
        CZorvTriangleOscillator2 triangle;
        sawoscParameters sp{100, 0.5};
        squoscParameters qp{100, 0.5, 0.6};
        trioscParameters tp{100, 0.5, 0.2};
        float* t = c.table ? sincTable() : nullptr;
        EXPECT_EQ(saw.init(sp, c.spec, c.rate, t, sincOffsets()), c.saw);
        EXPECT_EQ(square.init(qp, c.spec, c.rate, t, sincOffsets()), c.square);
        EXPECT_EQ(triangle.init(tp, c.spec, c.rate, t, sincOffsets()), c.triangle);
        EXPECT_EQ(saw.queryState(sp), 1);
    }
    CZorvSquareOscillator2 square;
    squoscParameters leaky{100, 0.5, 1.5};
    sincTableParameters spec{14, 11};
    // Square refuses leakiness 1.5 with 61, while saw accepts it.
    EXPECT_EQ(square.init(leaky, spec, 44100, sincTable(), sincOffsets()), 61);
}

TEST(YP646BLOscillators, LeakinessOutsideRange)
{
    CZorvSquareOscillator2 square;
    initOsc(square, squoscParameters{100, 0.5, 0.6});
    const double before = square.getLeakFactor();
    EXPECT_EQ(square.setLeakiness(1.5), 61);
    EXPECT_EQ(square.getLeakFactor(), before);
    CZorvSawOscillator2 saw;
    initOsc(saw, sawoscParameters{100, 0.5});
    EXPECT_EQ(saw.setLeakiness(1.5), 0);
    // The leak factor is leakiness raised to frequency/rate: 1.5^(100/44100).
    EXPECT_NEAR(saw.getLeakFactor(), std::pow(1.5, 100.0 / 44100), 1e-12);
}

TEST(YP646BLOscillators, FractionalPeriodAlternatesWholeIntervals)
{
    // P = 100.5 frames: the edges come 100 and 101 frames apart in turn.
    CZorvSawOscillator2 saw;
    // 44100/100.5 Hz makes the period 100.5 frames.
    initOsc(saw, sawoscParameters{44100.0 / 100.5, 0.5});
    saw.trigger();
    std::vector<int> edges;
    for (int i = 0; i < 1200; ++i)
    {
        // A countdown at or below 0 before generating marks the frame of an edge.
        if (saw.getCountdown() <= 0)
            edges.push_back(i);
        saw.generate_saw();
    }
    ASSERT_GE(edges.size(), 8u);
    for (size_t k = 2; k < edges.size(); ++k)
    {
        const int a = edges[k - 1] - edges[k - 2], b = edges[k] - edges[k - 1];
        EXPECT_TRUE((a == 100 && b == 101) || (a == 101 && b == 100)) << a << " " << b;
    }
}

TEST(YP646BLOscillators, EdgeOnAWholeFrameUsesRowZero)
{
    // Period 100 frames exactly: every fraction is 0, so each impulse is row 0,
    // a single 1.0 tap zero-crossings frames after its edge: the saw drops by
    // exactly P/(P - 1) in one frame.
    CZorvSawOscillator2 saw;
    // 441 Hz is a period of 100 frames, so the ramp rises 1/99 per frame.
    initOsc(saw, sawoscParameters{441.0, 1.0});
    saw.trigger();
    std::vector<double> y;
    for (int i = 0; i < 400; ++i)
        y.push_back(saw.generate_saw());
    EXPECT_EQ(saw.getFraction(), 0u);
    int drops = 0;
    for (size_t i = 1; i < y.size(); ++i)
    {
        const double d = y[i] - y[i - 1];
        if (d < 0)
        {
            ++drops;
            EXPECT_NEAR(d, -1.0, 1e-6);  // 1/(P - 1) - P/(P - 1)
        }
        else
            EXPECT_NEAR(d, 1.0 / 99.0, 1e-6);
    }
    // 400 frames at 100 frames a period hold 4 edges.
    EXPECT_EQ(drops, 4);
}

TEST(YP646BLOscillators, SawStartsHalfwayUpItsRampAndDoesNotDrift)
{
    CZorvSawOscillator2 saw;
    initOsc(saw, sawoscParameters{441.0, 0.5});
    saw.trigger();
    // The countdown is half of 100 frames minus the 14-frame tap half, which puts the start
    // halfway up the ramp.
    EXPECT_EQ(saw.getCountdown(), 50 - 14);
    EXPECT_NEAR(saw.generate_saw(), 1.0 / 99.0, 1e-9);
    // A million frames later the wave still swings around 0.
    double sum = 0.0;
    // One million frames at 100 frames a period; the mean is then taken over exactly one period.
    for (int i = 0; i < 1000000; ++i)
        saw.generate_saw();
    for (int i = 0; i < 100; ++i)
        sum += saw.generate_saw();
    EXPECT_NEAR(sum / 100, 0.0, 0.02);
}

TEST(YP646BLOscillators, ShortPeriodSawUsesThePreRun)
{
    // P = 20 <= 2 x 14 + 1: no delayed first edge, a silent pre-run instead.
    CZorvSawOscillator2 saw;
    // 2205 Hz is a period of 20 frames, no more than 29.
    initOsc(saw, sawoscParameters{2205.0, 0.5});
    saw.trigger();
    EXPECT_LE(saw.getCountdown(), 20);
    double lo = 1e9, hi = -1e9;
    for (int i = 0; i < 2000; ++i)
    {
        const double v = saw.generate_saw();
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // Over 2000 frames the output must stay strictly inside -1 to 1.
    EXPECT_LT(hi, 1.0);
    EXPECT_GT(lo, -1.0);
}

TEST(YP646BLOscillators, SquareLevels)
{
    struct Case
    {
        double pw, high, low;
    } cases[] = {{0.5, 0.5, -0.5}, {0.25, 0.75, -0.25}};
    for (Case c : cases)
    {
        CZorvSquareOscillator2 sq;
        // No leak, so the levels are exact; P = 400 frames.
        initOsc(sq, squoscParameters{110.25, c.pw, 1.0});
        sq.trigger();
        std::vector<double> y;
        for (int i = 0; i < 4000; ++i)
            y.push_back(sq.generate_square());
        int high = 0;
        for (double v : y)
        {
            if (std::fabs(v - c.high) < 0.01)
                ++high;
        }
        // Three quarters (pw 0.25) or half (pw 0.5) of the time at the top.
        EXPECT_NEAR((double)high / y.size(), 1.0 - c.pw, 0.03) << c.pw;
        // The first frame already reads the high level.
        EXPECT_NEAR(y[0], c.high, 0.02) << "starts at the centre of its first edge";
    }
}

TEST(YP646BLOscillators, TriangleStartsAtZeroAQuarterPeriodIn)
{
    CZorvTriangleOscillator2 tri;
    // pw 0.5 and no leak at 400 frames a period.
    initOsc(tri, trioscParameters{110.25, 0.5, 1.0});
    tri.trigger();
    std::vector<double> y;
    for (int i = 0; i < 800; ++i)
        y.push_back(tri.generate_tri());
    EXPECT_NEAR(y[0], 0.0, 0.01);
    EXPECT_GT(y[1], y[0]);
    double lo = 1e9, hi = -1e9;
    for (size_t i = 400; i < y.size(); ++i)
    {
        lo = std::min(lo, y[i]);
        hi = std::max(hi, y[i]);
    }
    // A symmetric triangle between -(1 - pw) and 1 - pw.
    EXPECT_NEAR(hi, 0.5, 0.02);
    // Only frames from 400 on, after the first full period, are used for the range.
    EXPECT_NEAR(lo, -0.5, 0.02);
}

TEST(YP646BLOscillators, SameFrequencyRecomputesNothing)
{
    CZorvSawOscillator2 saw;
    initOsc(saw, sawoscParameters{441.0, 0.5});
    saw.setFrequency(441.0);
    // The period is unchanged at 100 whole frames.
    EXPECT_EQ(saw.getWholePeriod(), 100);
    CZorvSquareOscillator2 sq;
    initOsc(sq, squoscParameters{441.0, 0.25, 0.6});
    // The segments split the period by pulse width: 0.25 x 100 = 25 frames, and 75 for the rest.
    EXPECT_EQ(sq.getWhole(0), 25);
    EXPECT_EQ(sq.getWhole(1), 75);
    sq.setPulseWidth(0.25);
    sq.setFrequency(441.0);
    EXPECT_EQ(sq.getWhole(0), 25);
    // Pulse widths outside 0..1 make a negative segment: the next edge comes
    // on the next frame, and nothing turns to inf or NaN.
    sq.setPulseWidth(1.4);
    // (1 - 1.4) x 100 is a negative segment.
    EXPECT_LT(sq.getWhole(1), 0);
    sq.trigger();
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(std::isfinite(sq.generate_square()));
}

TEST(YP646BLOscillators, PitchOfEachWave)
{
    for (double f : {27.5, 261.6255653, 1975.533205})
    {
        CZorvSawOscillator2 saw;
        CZorvSquareOscillator2 sq;
        CZorvTriangleOscillator2 tri;
        initOsc(saw, sawoscParameters{f, 0.5});
        initOsc(sq, squoscParameters{f, 0.5, 0.6});
        initOsc(tri, trioscParameters{f, 0.5, 0.2});
        saw.trigger();
        sq.trigger();
        tri.trigger();
        // 2^18 frames, about 5.9 s, give each wave enough cycles to measure; all three must be
        // within 1 cent.
        std::vector<float> a(1 << 18), b(1 << 18), c(1 << 18);
        for (size_t i = 0; i < a.size(); ++i)
        {
            a[i] = (float)saw.generate_saw();
            b[i] = (float)sq.generate_square();
            c[i] = (float)tri.generate_tri();
        }
        EXPECT_NEAR(cents(measurePitch(a, 44100, f), f), 0.0, 1.0) << "saw " << f;
        EXPECT_NEAR(cents(measurePitch(b, 44100, f), f), 0.0, 1.0) << "square " << f;
        EXPECT_NEAR(cents(measurePitch(c, 44100, f), f), 0.0, 1.0) << "triangle " << f;
    }
}

TEST(YP646BLOscillators, SawAt5kHzKeepsAliasesFarBelowANaiveSaw)
{
    // 7430 cycles in 65536 frames: 4999.7 Hz, every harmonic on a whole bin.
    const int n = 1 << 16, m = 7430;
    // m cycles in exactly n frames puts the fundamental on bin m and each harmonic on a multiple
    // of it, so aliases fall on other whole bins.
    const double f = 44100.0 * m / n;
    CZorvSawOscillator2 saw;
    initOsc(saw, sawoscParameters{f, 0.5});
    saw.trigger();
    // One second is run before measuring, so the band-limited saw is compared past its start.
    for (int i = 0; i < 44100; ++i)
        saw.generate_saw();
    std::vector<float> band(n), naive(n);
    double phase = 0.0;
    for (int i = 0; i < n; ++i)
    {
        band[i] = (float)saw.generate_saw();
        // A naive saw jumps from 1 to -1 within a single frame, with no band limiting.
        naive[i] = (float)(2.0 * phase - 1.0);
        phase += f / 44100.0;
        phase -= std::floor(phase);
    }
    const AliasReport b = measureAliases(band, m), a = measureAliases(naive, m);
    // Total alias energy relative to the naive saw's, in dB. The test requires it to be more than
    // 40 dB lower.
    const double fRatio = decibels(b.aliasEnergy / a.aliasEnergy);
    const double fStrongest = decibels(b.strongestAliasPower / b.fundamentalPower);
    // Each figure is recorded in the test report and printed.
    RecordProperty("alias_energy_vs_naive_db", std::to_string(fRatio));
    RecordProperty("strongest_alias_vs_fundamental_db", std::to_string(fStrongest));
    RecordProperty("naive_strongest_alias_vs_fundamental_db",
                   std::to_string(decibels(a.strongestAliasPower / a.fundamentalPower)));
    std::printf("saw 5 kHz: alias energy %.1f dB against a naive saw; strongest alias %.1f dB below the "
                "fundamental (naive: %.1f dB)\n",
                fRatio, -fStrongest, -decibels(a.strongestAliasPower / a.fundamentalPower));
    EXPECT_LT(fRatio, -40.0);
}
