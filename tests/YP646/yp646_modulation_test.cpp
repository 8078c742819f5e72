// The filter under a moving cutoff: whatever the LFO does to the cutoff, the
// output stays finite and no louder than the same filter gets at the
// loudest fixed cutoff.
#include "yp646_engine_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

using namespace yp646;
using namespace yp646test;

namespace {

struct Verdict
{
    float peak = 0.0f;
    long nonFinite = 0;
};

Verdict judge(const std::vector<float>& x)
{
    Verdict v;
    for (float s : x)
    {
        if (!std::isfinite(s))
            ++v.nonFinite;
        else
            v.peak = std::max(v.peak, std::fabs(s));
    }
    return v;
}

// A saw on both oscillators at full level and volume, no filter envelope,
// the cutoff in the middle of the grid so that a full LFO depth sweeps
// every row.
void loudPatch(Engine& e, float fResonance)
{
    e.set(kMainVolume, 1.0f);
    e.set(kVcfEg, 0.5f);
    e.set(kVcfCutoff, 0.5f);
    e.set(kVcfResonance, fResonance);
}

// The loudest the patch gets with the LFO off and the cutoff held at each
// row in turn (every fourth row, and the last).
void fixedCutoffBound(float& bound, int nRate, float fResonance, int nNote, int nVco1Wave = 0)
{
    Engine e(nRate);
    for (int row = 0; row <= 496; row += row >= 492 ? 1 : 4)
    {
        // A reset returns every voice to rest, filters and envelopes cleared.
        ASSERT_EQ(e.synth->reset(nRate), 0);
        e.applyAll();
        loudPatch(e, fResonance);
        e.set(kVco1Wave, nVco1Wave / 3.0f);
        e.synth->setVoiceParameter(kVcfCutoff, 0.0, row);
        e.noteOn(nNote);
        bound = std::max(bound, judge(e.render(nRate / 5)).peak);
    }
}

} // namespace

TEST(YP646FilterMotion, LfoOnTheCutoffStaysWithinTheFixedCutoffBound)
{
    for (int rate : {44100, 96000})
        for (float res : {0.0f, 0.5f, 1.0f})
        {
            float bound = 0.0f;
            fixedCutoffBound(bound, rate, res, 48);
            ASSERT_GT(bound, 0.0f);
            for (float wave : {0.25f, 0.5f, 0.75f, 1.0f})  // SIN, SAW, SQU, TRI
                for (float speed : {0.6f, 1.0f})           // 2.6 Hz, 20 Hz
                {
                    Engine e(rate);
                    loudPatch(e, res);
                    e.set(kVcfLfo, 1.0f);
                    e.set(kLfoWave, wave);
                    e.set(kLfoFrequency, speed);
                    e.noteOn(48);
                    const Verdict v = judge(e.render(rate));
                    const std::string where = std::to_string(rate) + " Hz res " + std::to_string(res) + " wave " +
                                              std::to_string(wave) + " speed " + std::to_string(speed);
                    EXPECT_EQ(v.nonFinite, 0) << where;
                    EXPECT_LE(v.peak, bound) << where << " fixed-cutoff bound " << bound;
                    RecordProperty("peak_" + std::to_string(rate) + "_" + std::to_string((int)(res * 2)) + "_" +
                                       std::to_string((int)(wave * 4)) + "_" + std::to_string((int)(speed * 10)),
                                   std::to_string(v.peak) + " of " + std::to_string(bound));
                }
        }
}

TEST(YP646FilterMotion, RandomPatchesStayFiniteAndWithinTheBound)
{
    // The loudest fixed cutoff at the top resonance with everything at full
    // level, over the oscillator waves: no patch holding one note may exceed it.
    float bound = 0.0f;
    for (int wave = 0; wave < 4; ++wave)
        fixedCutoffBound(bound, 44100, 1.0f, 48, wave);
    std::mt19937 random(646);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    float worst = 0.0f;
    for (int patch = 0; patch < 120; ++patch)
    {
        Engine e(patch % 3 == 0 ? 96000 : 44100);
        for (int i = 0; i < kNumParameters; ++i)
            if (i != kMaxVoices)
                e.values01[i] = unit(random);
        // Attacks short enough that the note is heard within the render.
        for (int i : {kEg1Attack, kEg2Attack})
            e.values01[i] *= 0.2f;
        e.applyAll();
        e.noteOn(24 + (int)(unit(random) * 72));
        const Verdict v = judge(e.render((int)e.rate / 2));
        EXPECT_EQ(v.nonFinite, 0) << "patch " << patch;
        EXPECT_LE(v.peak, bound) << "patch " << patch;
        worst = std::max(worst, v.peak);
    }
    RecordProperty("worst_peak", std::to_string(worst) + " of " + std::to_string(bound));
}
