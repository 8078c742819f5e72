// The YP646's envelope, LFO oscillator, spline oscillator and filter section.
#include "YP646/yp646envelope.h"
#include "YP646/yp646filter.h"
#include "YP646/yp646osc.h"
#include "YP646/yp646splineosc3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace yp646;

namespace {

// Each generate_env call advances the envelope one frame, so the vector holds the next n outputs
// from whatever phase and level the envelope is in now.
std::vector<double> run(CZorvEnvelope& env, int n)
{
    std::vector<double> out;
    for (int i = 0; i < n; ++i)
        out.push_back(env.generate_env());
    return out;
}

void expectSequence(const std::vector<double>& got, const std::vector<double>& want)
{
    // ASSERT on the size stops the comparison before indexing past the shorter vector; each
    // mismatch is then tagged with its frame index.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-12) << "frame " << i;
}

// Attack, decay and release are counted in frames and sustain is a level; the envelope is returned
// by value, so each test works on its own copy after a successful init.
CZorvEnvelope makeEnvelope(int a, int d, double s, int r)
{
    CZorvEnvelope env;
    envParameters p{a, d, s, r};
    EXPECT_EQ(env.init(p), 0);
    return env;
}

} // namespace

TEST(YP646Envelope, AttackDecaySustainReleaseSequence)
{
    CZorvEnvelope env = makeEnvelope(4, 4, 0.5, 4);
    EXPECT_EQ(env.queryPhase(), kEnvIdle);
    EXPECT_EQ(env.generate_env(), 0.0);
    env.start(0.0);
    // Attack 4 rises in steps of 1/4 from 0 to 1.0 on frame 4; decay 4 falls (1 - 0.5)/4 = 0.125
    // per frame to the sustain 0.5 on frame 8, then holds.
    expectSequence(run(env, 12), {0, 0.25, 0.5, 0.75, 1.0, 0.875, 0.75, 0.625, 0.5, 0.5, 0.5, 0.5});
    EXPECT_EQ(env.queryPhase(), kEnvSustain);
    env.stop();
    // Release 4 falls 0.5/4 = 0.125 per frame; the first frame after stop still outputs 0.5, and
    // the envelope is idle once it reaches 0.
    expectSequence(run(env, 6), {0.5, 0.375, 0.25, 0.125, 0, 0});
    EXPECT_EQ(env.queryPhase(), kEnvIdle);
}

TEST(YP646Envelope, StartFromAnyLevel)
{
    // A restart during the release climbs from the given level in attack frames.
    CZorvEnvelope env = makeEnvelope(4, 4, 0.5, 4);
    // Ten frames lands in sustain; two release frames output 0.5 and 0.375.
    env.start(0.0);
    run(env, 10);
    env.stop();
    run(env, 2);
    env.start(0.3);
    // The given level, not the current release level, is the first output: the step is (1 - 0.3)/4
    // = 0.175, giving 0.3, 0.475, 0.65, 0.825, 1.0.
    expectSequence(run(env, 5), {0.3, 0.475, 0.65, 0.825, 1.0});

    // Above 1 is accepted: the level falls to 1 over the attack.
    env.start(1.5);
    // The step goes negative: (1 - 1.5)/4 = -0.125.
    expectSequence(run(env, 5), {1.5, 1.375, 1.25, 1.125, 1.0});
}

TEST(YP646Envelope, StopCases)
{
    CZorvEnvelope env = makeEnvelope(4, 4, 0.5, 4);
    env.stop();  // idle: nothing
    EXPECT_EQ(env.queryPhase(), kEnvIdle);

    env.start(0.0);
    env.stop();  // level 0 before the first frame: straight to idle
    EXPECT_EQ(env.queryPhase(), kEnvIdle);

    env.start(0.0);
    // After 10 frames and one release frame (0.5), the level is at 0.375.
    run(env, 10);
    env.stop();
    run(env, 1);
    env.stop();  // releasing: nothing changes
    expectSequence(run(env, 4), {0.375, 0.25, 0.125, 0});
}

TEST(YP646Envelope, ShorterReleaseThanElapsedEndsAtOnce)
{
    // Release 10 means 0.05 per frame. Nine frames are 4 attack, 4 decay and one sustain frame.
    CZorvEnvelope env = makeEnvelope(4, 4, 0.5, 10);
    env.start(0.0);
    run(env, 9);
    env.stop();
    run(env, 5);
    // Five release frames have already passed, so a release of 3 is already over: the envelope
    // goes straight to idle and outputs 0.
    env.setRelease(3);
    EXPECT_EQ(env.queryPhase(), kEnvIdle);
    EXPECT_EQ(env.generate_env(), 0.0);
}

TEST(YP646Envelope, SettersBendTheRunningPhase)
{
    // Attack 8 shortened to 4 after 2 frames: the remaining 2 frames reach 1.
    CZorvEnvelope env = makeEnvelope(8, 4, 0.5, 4);
    // Attack 8 steps 0.125: two frames output 0 and 0.125, so 0.25 is next.
    env.start(0.0);
    run(env, 2);
    // With 2 of the new 4 attack frames left, the remaining distance 1 - 0.25 = 0.75 is spread
    // over them at 0.375 per frame.
    env.setAttack(4);
    expectSequence(run(env, 3), {0.25, 0.625, 1.0});

    // While holding, the output follows a new sustain at once.
    run(env, 8);
    ASSERT_EQ(env.queryPhase(), kEnvSustain);
    env.setSustain(0.8);
    EXPECT_EQ(env.generate_env(), 0.8);
}

TEST(YP646Envelope, RejectedRecordsChangeNothing)
{
    CZorvEnvelope env = makeEnvelope(4, 4, 0.5, 4);
    // In turn: attack 0, negative decay, sustain above 1, sustain below 0, release 0. Each returns
    // 999 and leaves all four stored values untouched.
    const envParameters bad[] = {{0, 4, 0.5, 4}, {4, -1, 0.5, 4}, {4, 4, 1.5, 4}, {4, 4, -0.1, 4}, {4, 4, 0.5, 0}};
    for (envParameters p : bad)
    {
        EXPECT_EQ(env.setParameters(p), 999);
        envParameters now{};
        ASSERT_EQ(env.queryState(now), 0);
        EXPECT_EQ(now.attack, 4);
        EXPECT_EQ(now.decay, 4);
        EXPECT_EQ(now.sustain, 0.5);
        EXPECT_EQ(now.release, 4);
    }
    CZorvEnvelope fresh;
    envParameters query{};
    // queryState returns 1 until an init succeeds, and a rejected init (attack 0) does not count
    // as one.
    EXPECT_EQ(fresh.queryState(query), 1);
    envParameters p{0, 1, 1.0, 1};
    EXPECT_EQ(fresh.init(p), 999);
    EXPECT_EQ(fresh.queryState(query), 1);
}

TEST(YP646Oscillator, StepsOneEntryPerFrameAtRateOver2048)
{
    std::vector<float> table(2048);
    // Each entry equals its index, so every output shows which entry was read.
    for (int i = 0; i < 2048; ++i)
        table[i] = (float)i;
    CZorvOscillator osc;
    // One table pass per 2048 frames at 44100 Hz is one entry per frame. The increment is
    // frequency x size / rate x 4096: 44100/2048 x 2048/44100 x 4096 = 4096.
    oscParameters p{44100.0 / 2048.0, table.data(), 2048};
    ASSERT_EQ(osc.init(p, 44100), 0);
    EXPECT_EQ(osc.getIncrement(), 4096);
    // 4100 frames cover two full wraps. isPhaseZero is checked before each frame's output, so it
    // is true only at frames 0, 2048 and 4096.
    for (int i = 0; i < 4100; ++i)
    {
        EXPECT_EQ(osc.isPhaseZero(), i % 2048 == 0) << i;
        EXPECT_EQ(osc.generate_osc(), (float)(i % 2048));
    }
}

TEST(YP646Oscillator, Codes)
{
    std::vector<float> table(2048, 0.0f);
    CZorvOscillator osc;
    oscParameters p{100.0, table.data(), 2048};
    // 32000 Hz is refused with code 2 and leaves the oscillator uninitialised (queryState 1);
    // 48000 is accepted.
    EXPECT_EQ(osc.init(p, 32000), 2);
    EXPECT_EQ(osc.queryState(p), 1);
    ASSERT_EQ(osc.init(p, 48000), 0);
    // In turn: null table, size 3000, zero frequency, 24000.5 Hz (above half of 48000), size 1.
    // Each returns 999, and the frequency stays 100.
    const oscParameters bad[] = {{100.0, nullptr, 2048}, {100.0, table.data(), 3000}, {0.0, table.data(), 2048},
                                 {24000.5, table.data(), 2048}, {100.0, table.data(), 1}};
    for (oscParameters b : bad)
        EXPECT_EQ(osc.setParameters(b), 999);
    EXPECT_EQ(osc.getFrequency(), 100.0);
    EXPECT_EQ(osc.setBaseWaveTable(nullptr), 999);
    // 0.01 Hz truncates to an increment of 1.
    osc.setFrequency(0.01);
    EXPECT_EQ(osc.getIncrement(), (int)(0.01 * 2048.0 / 48000.0 * 4096.0));
}

TEST(YP646SplineOscillator, LinearBlendAndRetrigger)
{
    std::vector<float> sine(2048), weights(4096);
    for (int i = 0; i < 2048; ++i)
        sine[i] = (float)std::sin(i * 6.28318530717958 / 2048);
    // The weights rise linearly from 0 over 4096 entries, so the spline blend between neighbours
    // becomes a straight linear interpolation.
    for (int j = 0; j < 4096; ++j)
        weights[j] = (float)j / 4096.0f;
    CZorvSplineOscillator3 osc;
    splineosc3parameters p{44100.0 / 2048.0, sine.data(), 2048, weights.data()};
    ASSERT_EQ(osc.init(p, 44100), 0);
    // The increment is 4096 as in the plain oscillator, so each frame lands exactly on an entry
    // and the output equals the table, wrapping at 2048.
    EXPECT_EQ(osc.getIncrement(), 4096);
    osc.retrigger();
    for (int i = 0; i < 3000; ++i)
        EXPECT_DOUBLE_EQ(osc.generate_osc3(), (double)sine[i % 2048]) << i;

    // Half an entry per frame blends two neighbours equally.
    osc.setFrequency(44100.0 / 4096.0);
    osc.retrigger();
    EXPECT_DOUBLE_EQ(osc.generate_osc3(), sine[0]);
    EXPECT_NEAR(osc.generate_osc3(), 0.5 * sine[0] + 0.5 * sine[1], 1e-9);
}

TEST(YP646SplineOscillator, PhaseZeroOncePerCycle)
{
    std::vector<float> t(2048, 0.0f), w(4096, 0.0f);
    CZorvSplineOscillator3 osc;
    // 441 Hz at 44100 Hz is 100 frames per cycle, so 10000 frames should wrap 100 times. A
    // tolerance of 1 allows for where the last wrap falls.
    splineosc3parameters p{441.0, t.data(), 2048, w.data()};
    ASSERT_EQ(osc.init(p, 44100), 0);
    osc.retrigger();
    int wraps = 0;
    for (int i = 0; i < 100 * 100; ++i)
    {
        osc.generate_osc3();
        wraps += osc.isPhaseZero() ? 1 : 0;
    }
    EXPECT_NEAR(wraps, 100, 1);
}

TEST(YP646SplineOscillator, TableSizeAndCodes)
{
    std::vector<float> t(2048, 0.0f), w(4096, 0.0f);
    CZorvSplineOscillator3 osc;
    splineosc3parameters p{441.0, t.data(), 2048, w.data()};
    // 44099 Hz is refused with code 2; 44100 is accepted.
    EXPECT_EQ(osc.init(p, 44099), 2);
    ASSERT_EQ(osc.init(p, 44100), 0);
    for (int i = 0; i < 77; ++i)
        osc.generate_osc3();
    const int phase = osc.getPhase();
    // Halving the table size halves the phase, which keeps the same position within the cycle.
    osc.setTableSize(1024);
    EXPECT_EQ(osc.getPhase(), phase / 2);

    // Codes: a null table or null coefficients give 4, size 3000 gives 5, and a zero frequency or
    // one above 22050 Hz gives 3. None of these changes the frequency or the table size.
    struct Case
    {
        splineosc3parameters p;
        int code;
    } cases[] = {{{441.0, nullptr, 2048, w.data()}, 4}, {{441.0, t.data(), 3000, w.data()}, 5},
                 {{441.0, t.data(), 2048, nullptr}, 4}, {{0.0, t.data(), 2048, w.data()}, 3},
                 {{22050.1, t.data(), 2048, w.data()}, 3}};
    for (Case& c : cases)
        EXPECT_EQ(osc.setParameters(c.p), c.code);
    EXPECT_EQ(osc.getFrequency(), 441.0);
    EXPECT_EQ(osc.getTableSize(), 1024);
    EXPECT_EQ(osc.setBaseWaveTable(nullptr), 4);
    EXPECT_EQ(osc.setCoefficients(nullptr), 4);
}

//------------------------------------------------------------------------------

namespace {

// Holds one lowpass table built from the voice specification. It has cutoffSteps x qSteps rows of
// 5 floats, ordered by cutoff first.
struct FilterTable
{
    std::vector<float> rows;
    CZorvFilter filter;
    filtertableParameters spec = voiceFilterSpecification();
    int build(int nRate)
    {
        rows.assign((size_t)spec.cutoffSteps * spec.qSteps * 5, 0.0f);
        return filter.generateLPfilterTable(rows.data(), spec, nRate);
    }
    // Row (i, j) starts at (i x qSteps + j) x 5; for example, (1, 0) starts at 129 x 5 = 645 with
    // the default 129 Q steps.
    const float* row(int i, int j) const { return rows.data() + ((size_t)i * spec.qSteps + j) * 5; }
};

} // namespace

TEST(YP646Filter, FirstRowIsTheLowestSection)
{
    FilterTable t;
    ASSERT_EQ(t.build(44100), 0);
    // Row (0, 0) is the lowest cutoff, 16.35 Hz, at Q 0.7071, so alpha = sin(w)/Q.
    const double w = 16.3515978312874 * 6.28318530717958 / 44100, s = std::sin(w), c = std::cos(w);
    const double alpha = s / 0.707106781, a0 = 1 + alpha;
    const float* r = t.row(0, 0);
    // The feedforward coefficients are divided by a0. The last two are the feedback terms with
    // their signs folded in: 2c/a0 and -(1 - alpha)/a0.
    EXPECT_FLOAT_EQ(r[0], (float)((1 - c) / 2 / a0));
    EXPECT_FLOAT_EQ(r[1], (float)((1 - c) / a0));
    EXPECT_FLOAT_EQ(r[2], (float)((1 - c) / 2 / a0));
    EXPECT_FLOAT_EQ(r[3], (float)(2 * c / a0));
    EXPECT_FLOAT_EQ(r[4], (float)(-(1 - alpha) / a0));
}

TEST(YP646Filter, CutoffGridAndQCurve)
{
    FilterTable t;
    ASSERT_EQ(t.build(44100), 0);
    // Q rises as the cube of step/128 from 0.7071 to 800; step 3 adds only about 0.0103.
    EXPECT_NEAR(t.filter.qOfStep(3), 0.707106781 + 799.292893219 * std::pow(3.0 / 128, 3), 1e-12);
    EXPECT_NEAR(t.filter.qOfStep(3), 0.7174, 1e-4);
    EXPECT_DOUBLE_EQ(t.filter.qOfStep(128), 800.0);
    // The grid's ratio divides by the steps: the last row is one step short
    // of the top, and row 446 (VCF Cut at 1.0) sits at 10115.86 Hz.
    const double ratio = std::pow(21096.1636424237 / 16.3515978312874, 1.0 / 497);
    EXPECT_NEAR(16.3515978312874 * std::pow(ratio, 496), 20794.32, 0.01);
    EXPECT_NEAR(16.3515978312874 * std::pow(ratio, 446), 10115.86, 0.01);
    // The cutoff of row 496 from its coefficients: with b1 = (1 - c)/a0 and
    // -a1/a0 = 2c/a0, c = (2c/a0) / (2c/a0 + 2 b1).
    const float* r = t.row(496, 0);
    // Solving the two stored coefficients for cos(w) and converting back to Hz recovers the row's
    // cutoff to within 1 Hz.
    const double c = r[3] / (r[3] + 2.0 * r[1]);
    EXPECT_NEAR(std::acos(c) * 44100 / 6.28318530717958, 20794.32, 1.0);
}

TEST(YP646Filter, EveryRowIsStableAtTheSupportedRates)
{
    for (int rate : {44100, 48000, 96000})
    {
        FilterTable t;
        ASSERT_EQ(t.build(rate), 0) << rate;
        double worst = 0.0;
        for (int i = 0; i < t.spec.cutoffSteps; ++i)
            for (int j = 0; j < t.spec.qSteps; ++j)
            {
                // Poles of z^2 - c3 z - c4.
                const float* r = t.row(i, j);
                // Poles come from the quadratic formula with a complex square root, which also
                // covers complex-conjugate pairs. A pole radius below 1 on every row means every
                // section is stable.
                const std::complex<double> disc = std::sqrt(std::complex<double>((double)r[3] * r[3] + 4.0 * r[4]));
                const double p1 = std::abs(((double)r[3] + disc) / 2.0), p2 = std::abs(((double)r[3] - disc) / 2.0);
                worst = std::max(worst, std::max(p1, p2));
                ASSERT_LT(std::max(p1, p2), 1.0) << rate << " row " << i << "," << j;
            }
        // The largest pole radius seen for each rate is recorded in the test report.
        RecordProperty("worst_pole_radius_" + std::to_string(rate), std::to_string(worst));
    }
}

TEST(YP646Filter, IndicesClampAndRefusals)
{
    FilterTable t;
    ASSERT_EQ(t.build(44100), 0);
    CZorvFilter f;
    filterParameters p{t.rows.data(), 10, 0};
    ASSERT_EQ(f.init(p, t.spec, 44100), 0);
    // setCutoff clamps to the top row, 496 (cutoffSteps - 1), and setResonance clamps -5 to 0.
    // setParameters, by contrast, refuses out-of-range indices.
    f.setCutoff(600);
    EXPECT_EQ(f.getCutoff(), 496);
    f.setResonance(-5);
    EXPECT_EQ(f.getResonance(), 0);

    // Codes: null table 7, cutoff 497 or -1 gives 8, resonance 129 gives 9. After each refusal,
    // the indices stay at 496 and 0.
    const filterParameters bad[] = {{nullptr, 1, 1}, {t.rows.data(), 497, 1}, {t.rows.data(), -1, 1},
                                    {t.rows.data(), 1, 129}};
    const int codes[] = {7, 8, 8, 9};
    for (int k = 0; k < 4; ++k)
    {
        filterParameters b = bad[k];
        EXPECT_EQ(f.setParameters(b), codes[k]);
        filterParameters now{};
        ASSERT_EQ(f.queryState(now), 0);
        EXPECT_EQ(now.cutoffIndex, 496);
        EXPECT_EQ(now.resonanceIndex, 0);
    }
    EXPECT_EQ(f.setCoefficientsTable(nullptr), 7);
}

TEST(YP646Filter, SpecificationChecks)
{
    std::vector<float> rows(497 * 129 * 5);
    CZorvFilter f;
    filtertableParameters spec = voiceFilterSpecification();
    filtertableParameters power = spec;
    // A Q curve power of 4.5 is refused with 10.
    power.qCurvePower = 4.5;
    EXPECT_EQ(f.generateLPfilterTable(rows.data(), power, 44100), 10);
    // The voices' top cutoff lies above half of 22050 and 11025 Hz.
    EXPECT_EQ(f.generateLPfilterTable(rows.data(), spec, 22050), 10);
    EXPECT_EQ(f.generateLPfilterTable(rows.data(), spec, 11025), 10);
    EXPECT_EQ(f.generateLPfilterTable(nullptr, spec, 44100), 7);
    filtertableParameters low = spec;
    low.highestCutoff = 4000.0;
    // 32000 Hz gets 2 even with a top cutoff of 4000 Hz, below half that rate. The rates 22050 and
    // 11025 get 10 instead.
    EXPECT_EQ(f.generateLPfilterTable(rows.data(), low, 32000), 2);
    filterParameters p{rows.data(), 0, 0};
    EXPECT_EQ(f.init(p, spec, 22050), 10);
    EXPECT_EQ(f.init(p, spec, 32000), 2);
    filterParameters q{};
    EXPECT_EQ(f.queryState(q), 1);
}

TEST(YP646Filter, SingleQStepUsesTheLowestQ)
{
    filtertableParameters spec = voiceFilterSpecification();
    // With one Q step, step 0 must give the lowest Q. Every coefficient in the table must still be
    // finite.
    spec.qSteps = 1;
    std::vector<float> rows((size_t)spec.cutoffSteps * 5);
    CZorvFilter f;
    ASSERT_EQ(f.generateLPfilterTable(rows.data(), spec, 48000), 0);
    EXPECT_EQ(f.qOfStep(0), spec.lowestQ);
    for (float v : rows)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(YP646Filter, OtherTypesFollowTheirFormulas)
{
    filtertableParameters spec = voiceFilterSpecification();
    CZorvFilter f;
    std::vector<float> rows((size_t)spec.cutoffSteps * spec.qSteps * 5);
    ASSERT_EQ(f.generateHPfilterTable(rows.data(), spec, 48000), 0);
    float row[5];
    const double fHz = 1000.0;
    const double w = fHz * 6.28318530717958 / 48000, s = std::sin(w), c = std::cos(w), q = f.qOfStep(64);
    // Coefficients for 1000 Hz at Q step 64 and 48000 Hz. The highpass b0 is (1 + c)/2 divided by
    // 1 + sin(w)/Q.
    f.computeCoefficients(row, fHz, 0, 64, kHighPass, 48000);
    EXPECT_FLOAT_EQ(row[0], (float)((1 + c) / 2 / (1 + s / q)));
    f.computeCoefficients(row, fHz, 0, 64, kBandPass, 48000);
    // Bandpass and band reject take alpha as s x sinh(q x w / s) rather than s/q. The bandpass b1
    // is 0.
    const double alpha = s * std::sinh(q * w / s);
    EXPECT_FLOAT_EQ(row[0], (float)(alpha / (1 + alpha)));
    EXPECT_FLOAT_EQ(row[1], 0.0f);
    f.computeCoefficients(row, fHz, 0, 64, kBandReject, 48000);
    EXPECT_FLOAT_EQ(row[0], (float)(1.0 / (1 + alpha)));
}
