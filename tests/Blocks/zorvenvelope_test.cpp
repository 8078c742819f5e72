#include "Blocks/zorvenvelope.h"
#include "Blocks/zorvenvelope2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

// Both envelopes behave alike outside the release curve; the adapters let one
// set of sequences run against each.
struct LinearEnvelope
{
    CZorvEnvelope e;
    double generate() { return e.generate_env(); }
    void setRelease(int n) { e.setRelease(n); }
};

struct CurvedEnvelope
{
    CZorvEnvelope2 e;
    double generate() { return e.generate_env2(); }
    void setRelease(int n) { e.setRelease(n, false); }
};

template <class Env>
std::vector<double> run(Env& env, int n)
{
    std::vector<double> out;
    for (int i = 0; i < n; ++i)
        out.push_back(env.generate());
    return out;
}

void expectSequence(const std::vector<double>& got, const std::vector<double>& want, double tolerance = 1e-12)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], tolerance) << "sample " << i;
}

// Sets the four stages and starts from the given level.
template <class Env>
void startADSR(Env& env, int a, int d, double s, int r, double fStart = 0.0)
{
    env.e.setAttack(a);
    env.e.setDecay(d);
    env.e.setSustain(s);
    env.setRelease(r);
    env.e.start(fStart);
}

// Attack and decay of 4 samples each to a sustain of 0.5, run into the
// sustain from 0 and released there.
template <class Env>
void releaseFromSustain(Env& env, int nRelease = 4)
{
    startADSR(env, 4, 4, 0.5, nRelease);
    run(env, 10);
    env.e.stop();
}

} // namespace

template <class Env>
class EnvelopeBoth : public ::testing::Test
{
};
using EnvelopeTypes = ::testing::Types<LinearEnvelope, CurvedEnvelope>;
TYPED_TEST_SUITE(EnvelopeBoth, EnvelopeTypes);

TYPED_TEST(EnvelopeBoth, NewEnvelopeIsIdleAndSilent)
{
    TypeParam env;
    EXPECT_EQ(env.e.queryPhase(), 4);
    expectSequence(run(env, 3), {0.0, 0.0, 0.0});
}

TYPED_TEST(EnvelopeBoth, StartLevelIsClamped)
{
    const struct
    {
        double start;
        double first;
    } cases[] = {{1.5, 1.0}, {-0.2, 0.0}, {std::numeric_limits<double>::quiet_NaN(), 0.0}, {0.25, 0.25}};
    for (const auto& c : cases)
    {
        TypeParam env;
        startADSR(env, 4, 4, 0.5, 4, c.start);
        EXPECT_EQ(env.e.queryPhase(), 0);
        EXPECT_EQ(env.generate(), c.first) << c.start;
    }
}

TYPED_TEST(EnvelopeBoth, AttackDecaySustainCountExactSamples)
{
    TypeParam env;
    startADSR(env, 4, 4, 0.5, 4);
    expectSequence(run(env, 8), {0.0, 0.25, 0.5, 0.75, 1.0, 0.875, 0.75, 0.625});
    EXPECT_EQ(env.e.queryPhase(), 2);
    expectSequence(run(env, 3), {0.5, 0.5, 0.5});
}

TYPED_TEST(EnvelopeBoth, ZeroLengthAttackAndDecayTakeOneSampleEachAndLandOnTarget)
{
    // A fresh envelope carries the constructor's step of -1.0; a zero-length
    // stage must not add it to the level.
    TypeParam env;
    startADSR(env, 0, 0, 0.5, 4);
    expectSequence(run(env, 4), {0.0, 1.0, 0.5, 0.5});
    EXPECT_EQ(env.e.queryPhase(), 2);
}

TYPED_TEST(EnvelopeBoth, SustainChangeDuringDecayEndsOnTimeAtTheNewLevel)
{
    TypeParam env;
    startADSR(env, 4, 4, 0.5, 4);
    run(env, 6);   // 0 .25 .5 .75 1 .875; two decay samples spent
    env.e.setSustain(0.25);
    expectSequence(run(env, 4), {0.75, 0.5, 0.25, 0.25});
    EXPECT_EQ(env.e.queryPhase(), 2);
}

TYPED_TEST(EnvelopeBoth, AttackShortenedBelowElapsedEndsAtNextSampleKeepingItsStep)
{
    TypeParam env;
    startADSR(env, 8, 4, 0.5, 4);
    expectSequence(run(env, 4), {0.0, 0.125, 0.25, 0.375});
    // Turning the attack down mid-stage ends it at the next sample with the
    // step it was running with: no jump to full level, and the decay starts
    // from the level reached (0.625) towards the sustain level.
    env.e.setAttack(2);
    EXPECT_EQ(env.generate(), 0.5);
    EXPECT_EQ(env.e.queryPhase(), 1);
    expectSequence(run(env, 4), {0.625, 0.59375, 0.5625, 0.53125});
    EXPECT_EQ(env.e.queryPhase(), 2);
}

TYPED_TEST(EnvelopeBoth, StopAndStartAcrossPhases)
{
    TypeParam env;
    startADSR(env, 4, 4, 0.5, 0);
    run(env, 2);
    env.e.stop();   // release 0: silent from the next sample
    EXPECT_EQ(env.e.queryPhase(), 4);
    EXPECT_EQ(env.generate(), 0.0);
    env.e.stop();   // idle: nothing happens
    EXPECT_EQ(env.e.queryPhase(), 4);

    env.setRelease(8);
    env.e.start(1.0);
    run(env, 1);
    env.e.stop();
    run(env, 2);
    // start during the release restarts the attack from the level given.
    env.e.start(0.2);
    expectSequence(run(env, 5), {0.2, 0.4, 0.6, 0.8, 1.0});
}

// ---------------------------------------------------------------------------

TEST(Envelope, ReleaseFromSustainIsLinear)
{
    LinearEnvelope env;
    releaseFromSustain(env);
    EXPECT_EQ(env.e.queryPhase(), 3);
    expectSequence(run(env, 6), {0.5, 0.375, 0.25, 0.125, 0.0, 0.0});
    EXPECT_EQ(env.e.queryPhase(), 4);
}

TEST(Envelope, StopDuringAttackReleasesFromLevelReachedOverFullLength)
{
    LinearEnvelope env;
    startADSR(env, 4, 4, 0.5, 4);
    run(env, 2);   // 0, .25: level now .5
    env.e.stop();
    expectSequence(run(env, 5), {0.5, 0.375, 0.25, 0.125, 0.0});
    env.e.stop();   // releasing or idle: nothing
    EXPECT_EQ(env.e.queryPhase(), 4);
}

TEST(Envelope, StopInReleaseChangesNothing)
{
    LinearEnvelope env;
    releaseFromSustain(env);
    run(env, 2);
    env.e.stop();
    expectSequence(run(env, 3), {0.25, 0.125, 0.0});
}

TEST(Envelope, SustainChangeInSustainIsImmediateButReleaseStartsFromDecayEnd)
{
    LinearEnvelope env;
    startADSR(env, 4, 4, 0.5, 4);
    run(env, 10);
    env.e.setSustain(0.8);
    EXPECT_EQ(env.generate(), 0.8);
    env.e.stop();
    EXPECT_EQ(env.generate(), 0.5);
}

TEST(Envelope, ReleaseShortenedToSpentSamplesGoesIdleAtOnce)
{
    for (int n : {2, 3})
    {
        LinearEnvelope env;
        releaseFromSustain(env, 8);
        run(env, 3);
        env.e.setRelease(n);
        EXPECT_EQ(env.e.queryPhase(), 4) << n;
        EXPECT_EQ(env.generate(), 0.0);
    }
}

TEST(Envelope, ReleaseLengthenedRunsTheRestFromTheCurrentLevel)
{
    LinearEnvelope env;
    releaseFromSustain(env);
    run(env, 2);   // .5 .375: level .25, 2 spent
    env.e.setRelease(6);   // 4 left
    expectSequence(run(env, 5), {0.25, 0.1875, 0.125, 0.0625, 0.0});
    EXPECT_EQ(env.e.queryPhase(), 4);
}

TEST(Envelope2, ReleaseFollowsTheCubicCurve)
{
    CurvedEnvelope env;
    releaseFromSustain(env);
    expectSequence(run(env, 6), {0.5, 0.21256188, 0.06435644, 0.00897277, 0.0, 0.0}, 5e-9);
    EXPECT_EQ(env.e.queryPhase(), 4);
}

TEST(Envelope2, SetReleaseWithAndWithoutRestart)
{
    struct
    {
        int release;
        bool restart;
        int samplesLeft;
    } cases[] = {
        {6, true, 6},    // the whole new length from the current level
        {6, false, 4},   // the new length minus the 2 samples spent
        {4, true, 2},    // equal value: nothing happens, not even the restart
        {2, false, 0},   // nothing left: idle at once
    };
    for (const auto& c : cases)
    {
        CurvedEnvelope env;
        releaseFromSustain(env);
        run(env, 2);   // linear level now .25
        env.e.setRelease(c.release, c.restart);
        int n = 0;
        double first = -1.0;
        while (env.e.queryPhase() == 3 && n < 100)
        {
            const double v = env.generate();
            if (n == 0)
                first = v;
            ++n;
        }
        EXPECT_EQ(n, c.samplesLeft) << c.release << " " << c.restart;
        if (c.samplesLeft > 0 && c.release != 4)
        {
            EXPECT_NEAR(first, 0.25, 1e-12);   // a new curve from the current level
        }
    }
}

TEST(EnvelopeDeathTest, PreconditionsAreAsserted)
{
    CZorvEnvelope e;
    EXPECT_DEATH(e.setAttack(-1), "failed assertion `nAttack>=0'");
    EXPECT_DEATH(e.setDecay(-1), "failed assertion `nDecay>=0'");
    EXPECT_DEATH(e.setRelease(-1), "failed assertion `nRelease>=0'");
    EXPECT_DEATH(e.setSustain(1.5),
                 "failed assertion `fSustainLevel>=\\(double\\)0 && fSustainLevel <=\\(double\\)1'");
    CZorvEnvelope2 e2;
    EXPECT_DEATH(e2.setRelease(-1, true), "failed assertion `nRelease>=0'");
    EXPECT_DEATH(e2.setSustain(-0.1), "fSustainLevel>=");
}
