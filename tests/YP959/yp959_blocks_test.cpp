// The bass synthesizer's building blocks: wave tables, 303-style filter,
// oscillator, envelope, decimator and DC blocker.
#include "YP959/yp959decimator.h"
#include "YP959/yp959envelope2.h"
#include "YP959/yp959filter303.h"
#include "YP959/yp959onepolefilter.h"
#include "YP959/yp959osc.h"
#include "YP959/yp959sharedtables.h"
#include "YP959/yp959wavetables.h"
#include "macos/resources/zorvresources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <vector>

using namespace yp959;

namespace {

const filtertableParameters kSpec = {8.175798916, 16744.03618, 529, 1.0, 2.0, 1.25, 129};
constexpr double kPi = 3.141592653589793;

std::vector<float> weights()
{
    std::vector<float> w(4096 * 4);
    for (int l = 0; l < 4096; ++l)
    {
        const double x = l / 4096.0, x2 = x * x, x3 = x2 * x;
        w[l * 4 + 0] = (float)(0.5 * x3 - 0.5 * x2);
        w[l * 4 + 1] = (float)(-1.5 * x3 + 2.0 * x2 + 0.5 * x);
        w[l * 4 + 2] = (float)(1.5 * x3 - 2.5 * x2 + 1.0);
        w[l * 4 + 3] = (float)(-0.5 * x3 + x2 - 0.5 * x);
    }
    return w;
}

// Magnitude of harmonic h of one 4096-sample cycle.
double harmonic(const float* cycle, int h)
{
    std::complex<double> s = 0;
    for (int i = 0; i < 4096; ++i)
        s += (double)cycle[i] * std::polar(1.0, -2.0 * kPi * ((int64_t)h * i % 4096) / 4096.0);
    return std::abs(s) / 2048.0;
}

} // namespace

// ---------------------------------------------------------------------------
// Wave tables

TEST(YP959WaveTables, EveryBandStopsAtItsHarmonicLimitWithinFullScale)
{
    for (int wave = 0; wave < 2; ++wave)
    {
        std::vector<float> t(kWaveTableLength);
        generateWaveTable(wave, t.data());
        float peak = 0;
        for (float v : t)
            peak = std::max(peak, std::fabs(v));
        EXPECT_LE(peak, 32767.0f);
        EXPECT_GT(peak, 32000.0f) << "one factor from the widest band fills the scale";
        for (int k = 0; k < kWaveTableBands; ++k)
        {
            const float* cycle = &t[(size_t)k * kWaveTableSamples];
            const int H = waveTableHarmonics(k);
            // The fundamental keeps its level in every band (one factor).
            const double fundamental = harmonic(cycle, 1);
            EXPECT_NEAR(fundamental, harmonic(&t[0], 1), 1e-3 * fundamental) << "wave " << wave << " band " << k;
            // Nothing above the band's limit (checked up to twice it and at a
            // few higher bins).
            for (int h : {H + 1, H + 2, H + 3, std::min(2 * H, 2047), std::min(2 * H + 1, 2047), 2047})
                EXPECT_LT(harmonic(cycle, h), 1e-3) << "wave " << wave << " band " << k << " harmonic " << h;
            // The square has odd harmonics only; the last one in the band is there.
            const int last = wave == 0 ? H : H - 1;
            EXPECT_GT(harmonic(cycle, last), fundamental / last * 0.99);
            if (wave == 1)
            {
                EXPECT_LT(harmonic(cycle, 2), 1e-3);
            }
        }
    }
}

TEST(YP959WaveTables, LoaderDecodesBigEndianResourceAndFallsBackOnMissingOrShort)
{
    const uint32_t type = zorv::resourceType("ZORV");
    // A synthetic table: value n at index n (big-endian floats).
    std::vector<float> src(kWaveTableLength);
    for (int n = 0; n < kWaveTableLength; ++n)
        src[n] = (float)(n % 65536 - 32768);
    std::vector<unsigned char> bytes(kWaveTableBytes);
    encodeWaveTable(src.data(), bytes.data());
    EXPECT_EQ(bytes[4 * 1 + 0], 0xC6); // -32767.0f = 0xC6FFFE00, most significant byte first
    zorv::registerResource(type, 110, bytes.data(), bytes.size());
    std::vector<float> t(kWaveTableLength, 99.0f);
    EXPECT_TRUE(loadWaveTable(0, t.data()));
    for (int n : {0, 1, 32768, 40959})
        EXPECT_EQ(t[n], src[n] * (1.0f / 32768.0f)) << n;

    std::vector<float> generated(kWaveTableLength);
    generateWaveTable(0, generated.data());
    // One byte short: the generator's table, not a read past the end.
    zorv::registerResource(type, 110, bytes.data(), bytes.size() - 1);
    EXPECT_FALSE(loadWaveTable(0, t.data()));
    EXPECT_EQ(t[1000], generated[1000] * (1.0f / 32768.0f));
    zorv::unregisterResource(type, 110);
    std::fill(t.begin(), t.end(), 0.0f);
    EXPECT_FALSE(loadWaveTable(0, t.data()));
    EXPECT_EQ(t[1000], generated[1000] * (1.0f / 32768.0f));
}

// ---------------------------------------------------------------------------
// 303-style filter

TEST(YP959Filter, TableNeedsAtLeast44100)
{
    std::vector<float> table(529 * 129 * 7);
    CZorv303filter f;
    EXPECT_EQ(f.generate303filterTable(table.data(), kSpec, 22050), 1);
    EXPECT_EQ(f.generate303filterTable(nullptr, kSpec, 44100), 1);
    EXPECT_EQ(f.generate303filterTable(table.data(), kSpec, 44100), 0);
}

TEST(YP959Filter, ResonanceShiftsCutoffAndTopCellHasQ40)
{
    std::vector<float> table(529 * 129 * 7);
    CZorv303filter f;
    ASSERT_EQ(f.generate303filterTable(table.data(), kSpec, 44100), 0);
    // One-pole coefficient p = (1 - t)/(1 + t) gives back w = 2 atan(t).
    auto wOf = [&](int i, int j) {
        const float p = table[((size_t)j + (size_t)i * 129) * 7 + 6];
        return 2.0 * std::atan((1.0 - p) / (1.0 + p));
    };
    const double w0 = 8.175798916 * 2 * kPi / 44100;
    EXPECT_NEAR(wOf(0, 128), w0, w0 * 1e-4);
    EXPECT_NEAR(wOf(0, 0), w0 * std::pow(2.0, -19.0 / 12.0), w0 * 1e-4);
    // Biquad: c3 = 2 cos w / (1 + a), c4 = -(1 - a)/(1 + a): a = (1 + c4)/(1 - c4), Q = sin w / 2a.
    const float* top = &table[((size_t)128 + 528 * 129) * 7];
    const double a = (1.0 + top[4]) / (1.0 - top[4]);
    const double cw = top[3] * (1 + a) / 2;
    EXPECT_NEAR(std::sqrt(1 - cw * cw) / (2 * a), 40.0, 0.05);
}

TEST(YP959Filter, StepsClampAndGainRampsLinearlyOver96Samples)
{
    std::vector<float> table(529 * 129 * 7);
    std::vector<double> gains(16384);
    for (int k = 0; k < 16384; ++k)
        gains[k] = std::pow(k / 16384.0, 1.66096);
    CZorv303filter f;
    ASSERT_EQ(f.generate303filterTable(table.data(), kSpec, 44100), 0);
    f.setCoefficients(table.data());
    f.setPtrAmpModTable(gains.data());
    f.setCutoff(600);
    EXPECT_EQ(f.getCutoff(), 528);
    f.setResonance(-3);
    EXPECT_EQ(f.getResonance(), 0);
    f.setCutoff(300);
    const double start = f.getGain();
    const double target = gains[(int)((0.9 * 300 / 528 + 0.1) * 16383)] / 1.0;
    std::vector<double> g;
    for (int n = 0; n < 100; ++n)
    {
        f.process_filter(0.0);
        g.push_back(f.getGain());
    }
    EXPECT_NEAR(g[95], target, 1e-12);
    EXPECT_NEAR(g[47], start + (target - start) * 48 / 96, 1e-12);
    EXPECT_EQ(g[99], g[95]);
    // The same step again restarts nothing.
    f.setCutoff(300);
    EXPECT_EQ(f.getRampPosition(), 96);
}

TEST(YP959Filter, ImpulseResponseFollowsTheCoupledRecurrence)
{
    std::vector<float> table(529 * 129 * 7);
    CZorv303filter f;
    ASSERT_EQ(f.generate303filterTable(table.data(), kSpec, 44100), 0);
    f.setCoefficients(table.data());
    f.setCutoff(300);
    f.setResonance(64);
    const float* c = &table[f.getCell()];
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0, off = 2.51188643150958e-10;
    for (int n = 0; n < 64; ++n)
    {
        const double x = n == 0 ? 1.0 : 0.0;
        const double h = c[5] * x + c[5] * x1 + c[6] * y1;
        const double y = c[0] * h + c[1] * x1 + c[2] * x2 + c[3] * y1 + c[4] * y2 + off;
        off = -off;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        EXPECT_NEAR(f.process_filter(x), y * f.getGain(), 1e-12) << n;
    }
}

TEST(YP959Filter, NoTableNoOutputAndReachableCellsStable)
{
    CZorv303filter none;
    EXPECT_EQ(none.process_filter(1.0), 0.0);
    for (int rate : {44100, 48000, 96000})
    {
        std::vector<float> table(529 * 129 * 7);
        CZorv303filter f;
        ASSERT_EQ(f.generate303filterTable(table.data(), kSpec, rate), 0);
        // Effective recursion y = ... + (c3 + c0 c6) y1 + c4 y2: poles inside
        // the unit circle for every cutoff step the voice reaches (>= 171).
        for (int i = 171; i < 529; i += 7)
            for (int j = 0; j < 129; j += 8)
            {
                const float* c = &table[((size_t)j + (size_t)i * 129) * 7];
                const double a1 = c[3] + (double)c[0] * c[6], a2 = c[4];
                const std::complex<double> disc = std::sqrt(std::complex<double>(a1 * a1 + 4 * a2));
                EXPECT_LT(std::abs((a1 + disc) / 2.0), 1.0) << rate << " " << i << " " << j;
                EXPECT_LT(std::abs((a1 - disc) / 2.0), 1.0) << rate << " " << i << " " << j;
            }
    }
}

// ---------------------------------------------------------------------------
// Oscillator

TEST(YP959Oscillator, StepsPhaseRetriggersAndInterpolatesThroughTheWeights)
{
    const std::vector<float> w = weights();
    std::vector<float> table(4096);
    for (int i = 0; i < 4096; ++i)
        table[i] = (float)std::sin(i * 0.37) + i * 1e-4f;
    CZorvOscillator osc;
    EXPECT_EQ(osc.generate_osc(), 0.0) << "not set up: silent";
    osc.setSampleRate(44100);
    osc.setCoefficients(w.data());
    osc.setBaseWaveTable(table.data());
    osc.setTableSize(4096);
    osc.setFrequency(44100.0 / 4096.0);
    osc.retrigger();
    EXPECT_EQ(osc.getIncrement(), 4096);
    int wraps = 0;
    for (int n = 0; n < 4096 * 3; ++n)
    {
        // Fraction 0: exactly the table sample (weights 0, 0, 1, 0).
        EXPECT_EQ(osc.generate_osc(), (double)table[n % 4096]);
        wraps += osc.isPhaseZero() ? 1 : 0;
    }
    EXPECT_EQ(wraps, 3);

    osc.setFrequency(441.0);
    for (int n = 0; n < 100; ++n)
        osc.generate_osc();
    const int phase = osc.getPhase();
    osc.setTableSize(2048);
    EXPECT_EQ(osc.getPhase(), phase / 2);
    osc.setTableSize(4096);
    osc.setSampleRate(48000);
    osc.generate_osc();
    EXPECT_EQ(osc.getPhase(), 0);
}

TEST(YP959Oscillator, RunsGiveTheStepByStepValuesAtEveryTablePosition)
{
    // The shared tables as the voice reads them: a run of steps, and pairs
    // read inside another pass, through the widened, reversed and wrapped
    // band, against generate_osc on the plain one, bit for bit, while the
    // phase visits every point of the band (the wrap included).
    const std::shared_ptr<const CommonTables> common = acquireCommonTables();
    const std::shared_ptr<const WaveTables> waves = acquireWaveTables();
    ASSERT_TRUE(common != nullptr && waves != nullptr);
    for (int nWave : {0, 1})
        for (int nBand : {0, 4, kWaveTableBands - 1})
        {
            CZorvOscillator osc[3];
            for (CZorvOscillator& o : osc)
            {
                o.setSampleRate(44100);
                o.setCoefficients(common->ptrWeights, common->ptrWideWeights);
                o.setBaseWaveTable(waves->ptrWaves[nWave] + nBand * kWaveTableSamples,
                                   waves->ptrReversed[nWave] + nBand * kReversedBandLength);
                o.setTableSize(kWaveTableSamples);
                // An increment of 1.3 points and an odd fraction: every
                // point and many rows come up.
                o.setFrequency(1.3 * 44100.0 / kWaveTableSamples + 0.0007);
                o.retrigger();
            }
            ASSERT_TRUE(osc[2].canRunInPairs());
            const int nSteps = 2 * 4 * kWaveTableSamples;
            std::vector<double> steps(nSteps), run(nSteps), pairs(nSteps);
            for (double& v : steps)
                v = osc[0].generate_osc();
            // Runs of uneven lengths, as commands split them.
            for (int k = 0, n = 1; k < nSteps; k += n, n = n % 97 + 13)
                osc[1].generateRun(&run[k], std::min(n, nSteps - k));
            CZorvOscillator::Lanes lanes = osc[2].load();
            for (int k = 0; k < nSteps; k += 2)
            {
                const CZorvOscillator::Pair p = CZorvOscillator::pair(lanes);
                pairs[k] = p[0];
                pairs[k + 1] = p[1];
            }
            osc[2].store(lanes);
            EXPECT_EQ(run, steps) << "wave " << nWave << " band " << nBand;
            EXPECT_EQ(pairs, steps) << "wave " << nWave << " band " << nBand;
            EXPECT_EQ(osc[1].getPhase(), osc[0].getPhase());
            EXPECT_EQ(osc[2].getPhase(), osc[0].getPhase());
        }
}

TEST(YP959Oscillator, WeightRowsSumToOne)
{
    const std::vector<float> w = weights();
    for (int l = 0; l < 4096; ++l)
        EXPECT_NEAR(w[l * 4] + w[l * 4 + 1] + w[l * 4 + 2] + w[l * 4 + 3], 1.0f, 1e-6f) << l;
    EXPECT_EQ(w[0], 0.0f);
    EXPECT_EQ(w[1], 0.0f);
    EXPECT_EQ(w[2], 1.0f);
    EXPECT_EQ(w[3], 0.0f);
}

// ---------------------------------------------------------------------------
// Envelope

TEST(YP959Envelope, AttackZeroDecayCurveAndSustainZero)
{
    CZorvEnvelope2 e;
    e.setCurveShape(16);
    e.setAttack(0);
    e.setDecay(100);
    e.setSustain(0.0);
    e.setRelease(10);
    e.start(0.7);
    EXPECT_EQ(e.generate_env2(), 0.7);
    EXPECT_EQ(e.queryPhase(), CZorvEnvelope2::kDecay);
    double v = 0;
    for (int n = 0; n < 50; ++n)
        v = e.generate_env2();
    // x = 0.51 after 49 linear steps: (x + 16 x^3) / 17 of the range.
    const double x = 1.0 - 49.0 / 100.0;
    EXPECT_NEAR(v, 0.7 * (x + 16 * x * x * x) / 17, 1e-9);
    for (int n = 0; n < 1000; ++n)
        v = e.generate_env2();
    EXPECT_EQ(e.queryPhase(), CZorvEnvelope2::kSustain);
    EXPECT_EQ(v, 0.0);
    e.stop();
    EXPECT_EQ(e.queryPhase(), CZorvEnvelope2::kIdle) << "release from level 0 ends at once";
}

// Runs compute a ramp's levels side by side where its sums all round to the
// same ulp; they must be the very levels the sums one by one give, where the
// ramp crosses binades, where its step lies half-way between two multiples
// of the ulp (the rounding then alternates), and where a value goes negative.
TEST(YP959Envelope, RunsMatchSampleBySampleToTheBit)
{
    struct Case
    {
        const char* name;
        int attack, decay, release;
        double sustain, curve, from;
        int run, stopAt;
    } cases[] = {
        // 10 steps of 2^-5 + 2^-54 (ulp 2^-53) from an odd multiple of the
        // ulp: the first sum rounds up to even, the later ones down.
        {"half-ulp step", 10, 500, 300, 0.3, 16, 0.6875 - 5 * std::ldexp(1.0, -53), 8, 200},
        {"decay across binades", 0, 3000, 700, 0.01, 16, 1.0, 37, 2500},
        {"attack from 0, long runs", 301, 1200, 2000, 0.2, 4, 0.0, 256, 1700},
        {"negative sustain", 13, 800, 200, -0.25, 16, 0.0, 64, 1100},
        {"negative curve shape", 5, 900, 150, 0.05, -0.9, 0.5, 19, 600},
        {"release to zero", 0, 0, 333, 0.7, 16, 1.0, 11, 40},
    };
    for (const Case& c : cases)
    {
        CZorvEnvelope2 runs, steps;
        for (CZorvEnvelope2* e : {&runs, &steps})
        {
            e->setCurveShape(c.curve);
            e->setAttack(c.attack);
            e->setDecay(c.decay);
            e->setSustain(c.sustain);
            e->setRelease(c.release);
            e->start(c.from);
        }
        std::vector<double> buffer(c.run);
        int t = 0;
        bool bStopped = false;
        while (t < 4000 && steps.queryPhase() != CZorvEnvelope2::kIdle)
        {
            if (!bStopped && t >= c.stopAt)
            {
                runs.stop();
                steps.stop();
                bStopped = true;
            }
            const int n = std::min(c.run, bStopped ? c.run : c.stopAt - t);
            const int done = runs.generateRun(buffer.data(), n);
            for (int k = 0; k < done; ++k)
            {
                const double expected = steps.generate_env2();
                ASSERT_EQ(buffer[k], expected) << c.name << " sample " << t + k;
            }
            ASSERT_EQ(runs.queryPhase(), steps.queryPhase()) << c.name << " after " << t + done;
            ASSERT_EQ(runs.getLevel(), steps.getLevel()) << c.name << " after " << t + done;
            t += done;
        }
        EXPECT_EQ(steps.queryPhase(), CZorvEnvelope2::kIdle) << c.name;
    }
}

TEST(YP959Envelope, StopReleasesFromTheHeardLevel)
{
    struct Case
    {
        int done;
        double fraction;
    } cases[] = {{500, 0.147}, {900, 0.0068}};
    for (const Case& c : cases)
    {
        CZorvEnvelope2 e;
        e.setCurveShape(16);
        e.setAttack(0);
        e.setDecay(1000);
        e.setRelease(100);
        e.setSustain(0.0);
        e.start(1.0);
        e.generate_env2(); // the attack's one sample
        for (int n = 0; n < c.done; ++n)
            e.generate_env2();
        e.stop();
        EXPECT_NEAR(e.generate_env2(), c.fraction, c.fraction * 0.02) << c.done;
    }
}

TEST(YP959Envelope, ShorterReleaseDuringReleaseEndsAndZeroRangeStaysFinite)
{
    CZorvEnvelope2 e;
    e.setCurveShape(16);
    e.setAttack(0);
    e.setDecay(100);
    e.setRelease(100);
    e.setSustain(0.0);
    e.start(1.0);
    e.generate_env2();
    e.stop();
    for (int n = 0; n < 50; ++n)
        e.generate_env2();
    e.setRelease(20);
    EXPECT_EQ(e.queryPhase(), CZorvEnvelope2::kIdle);

    // A decay that starts at the sustain level: range 0, no NaN.
    CZorvEnvelope2 flat;
    flat.setCurveShape(16);
    flat.setAttack(10);
    flat.setDecay(100);
    flat.setRelease(10);
    flat.setSustain(1.0);
    flat.start(1.0);
    for (int n = 0; n < 200; ++n)
        EXPECT_FALSE(std::isnan(flat.generate_env2())) << n;
}

// ---------------------------------------------------------------------------
// Decimator and DC blocker

namespace {

// Steady-state gain of the decimator for a tone at fraction f of the
// oversampled Nyquist frequency: a sine and a cosine run through two
// decimators, and the magnitude of the pair (averaged) is the gain.
double decimatorGain(double f, bool swapped = false)
{
    CZorvDecimator ds, dc;
    const double w = kPi * f;
    double sum = 0;
    int count = 0;
    for (int n = 0; n < 6000; ++n)
    {
        const double as = std::sin(w * 2 * n), bs = std::sin(w * (2 * n + 1));
        const double ac = std::cos(w * 2 * n), bc = std::cos(w * (2 * n + 1));
        const double ys = swapped ? ds.process_decimate(bs, as) : ds.process_decimate(as, bs);
        const double yc = swapped ? dc.process_decimate(bc, ac) : dc.process_decimate(ac, bc);
        if (n > 3000)
        {
            sum += std::sqrt(ys * ys + yc * yc);
            ++count;
        }
    }
    return sum / count;
}

} // namespace

TEST(YP959Decimator, HalfBandRejection)
{
    EXPECT_NEAR(decimatorGain(0.001), 2.0, 0.01);
    EXPECT_NEAR(20 * std::log10(decimatorGain(0.5) / 2.0), -3.0, 0.5);
    EXPECT_LT(20 * std::log10(decimatorGain(0.55) / 2.0), -30.0);
    for (double f : {0.6, 0.7, 0.8, 0.9, 0.99})
        EXPECT_LT(20 * std::log10(decimatorGain(f) / 2.0), -100.0) << f;
    // The chains in the wrong order reject almost nothing.
    EXPECT_GT(20 * std::log10(decimatorGain(0.8, true) / 2.0), -5.0);
}

TEST(YP959OnePole, HighPassAt8HzKeepsTheStepsSign)
{
    CZorvOnePoleFilter f;
    f.setSampleRate(44100);
    f.setType(CZorvOnePoleFilter::kHighPass);
    f.setCutoff(8.0);
    const double t = std::tan(kPi * 8 / 44100);
    EXPECT_NEAR(f.getA1(), (1 - t) / (1 + t), 1e-15);
    // 0.1 s: the response has decayed to e^-5 of the step, far above the
    // anti-denormal offset.
    for (int n = 0; n < 4410; ++n)
        EXPECT_GT(f.process_filter(1.0), 0.0) << n;
}
