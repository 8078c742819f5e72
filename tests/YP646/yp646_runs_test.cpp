// The engine renders a block in runs between command times (generate_block);
// calling generate_synth frame by frame is the plain form, the voice as its
// block diagram reads. The two must give the very same output, bit for bit,
// over every wave, envelope and modulation path: notes start, steal, release
// and fade out (all sound off) inside blocks and runs, the LFO runs on pitch,
// pulse width and cutoff with either sign, and parameters move between
// blocks while envelopes are mid-phase.
#include "yp646_engine_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace yp646;
using namespace yp646test;

namespace {

struct Patch
{
    const char* name;
    int rate;
    std::vector<std::pair<int, float>> values;
};

// Parameters a player moves between blocks.
const int kMoved[] = {kVco1Level,  kVco1Wave,   kVco1Transpose, kVco1Detune, kVco1PitchMod, kVco1PulseWidth,
                      kVco1Pwm,    kVco2Wave,   kVco2Detune,    kVco2PitchMod, kVco2Pwm,    kVcfCutoff,
                      kVcfResonance, kVcfEg,    kVcfLfo,        kEg1Attack,  kEg1Decay,     kEg1Sustain,
                      kEg1Release, kEg1Velocity, kEg2Attack,    kEg2Decay,   kEg2Sustain,   kEg2Release,
                      kEg2Velocity, kLfoWave,   kLfoFrequency,  kBendRange,  kMainVolume};

} // namespace

TEST(YP646Runs, BlocksInRunsMatchThePlainFormOverEveryPath)
{
    const Patch patches[] = {
        {"sine and triangle, sine LFO on both pitches",
         44100,
         {{kVco1Wave, 1.0f}, {kVco2Wave, 0.7f}, {kVco1PitchMod, 0.8f}, {kVco2PitchMod, 0.3f}, {kLfoWave, 0.25f},
          {kLfoFrequency, 0.8f}}},
        {"velocity on both envelopes, the filter envelope sweeping",
         44100,
         {{kEg1Velocity, 0.8f}, {kEg2Velocity, 0.6f}, {kVcfEg, 0.9f}, {kVcfCutoff, 0.3f}, {kVcfResonance, 0.6f},
          {kEg1Attack, 0.05f}, {kEg1Decay, 0.1f}, {kEg1Sustain, 0.5f}, {kEg1Release, 0.1f}, {kEg2Attack, 0.08f},
          {kEg2Decay, 0.15f}, {kEg2Sustain, 0.3f}, {kEg2Release, 0.12f}}},
        {"two squares, saw LFO on pulse widths and cutoff, 96 kHz",
         96000,
         {{kVco1Wave, 0.4f}, {kVco2Wave, 0.4f}, {kVco1Pwm, 0.95f}, {kVco2Pwm, 0.2f}, {kVcfLfo, 0.9f},
          {kLfoWave, 0.5f}, {kLfoFrequency, 1.0f}, {kEg1Release, 0.08f}}},
        {"depths below zero, square LFO",
         48000,
         {{kVco2PitchMod, 0.1f}, {kVcfLfo, 0.1f}, {kVcfEg, 0.2f}, {kVco1Wave, 0.7f}, {kLfoWave, 0.75f},
          {kLfoFrequency, 0.5f}, {kEg2Decay, 0.2f}, {kEg2Sustain, 0.6f}}},
    };
    for (const Patch& patch : patches)
    {
        Engine frames(patch.rate), runs(patch.rate);
        for (Engine* e : {&frames, &runs})
            for (const auto& v : patch.values)
                e->set(v.first, v.second);
        std::mt19937 random(646);
        std::uniform_int_distribution<int> note(28, 96), percent(0, 99);
        long nSounding = 0, nFades = 0;
        for (int block = 0; block < 300; ++block)
        {
            // Blocks shorter and longer than a run.
            const int n = 1 + percent(random) * 9;
            if (percent(random) < 25)
            {
                const int index = kMoved[percent(random) % (sizeof(kMoved) / sizeof(kMoved[0]))];
                const float value = percent(random) / 99.0f;
                for (Engine* e : {&frames, &runs})
                    e->set(index, value);
            }
            // Chords now and then, so voices are stolen.
            const int nCommands = block % 40 < 5 ? 0 : (block % 17 == 3 ? 18 : percent(random) % 5);
            for (int c = 0; c < nCommands; ++c)
            {
                const int type = percent(random) % 4;
                const int time = percent(random) * (n + 10) / 100;
                const int data = type == 2 ? kPitchBendController : note(random);
                const int value = type == 2 ? percent(random) * 127 / 99 : 30 + percent(random);
                for (Engine* e : {&frames, &runs})
                    e->synth->sendGlobalCommand(type == 2 ? 0 : (type == 3 ? 1 : type + 1), data, 0.0, value, time);
            }
            if (block % 23 == 11)
            {
                const int nController = block % 2 ? kAllSoundOffController : kAllNotesOffMidiController;
                nFades += nController == kAllSoundOffController;
                for (Engine* e : {&frames, &runs})
                    e->synth->sendGlobalCommand(0, nController, 0.0, 0, n / 3);
            }
            std::vector<float> expected(n), left(n), right(n);
            for (int i = 0; i < n; ++i)
            {
                float r = 0.0f;
                frames.synth->generate_synth(i, expected[i], r);
            }
            frames.synth->flushGlobalQueue();
            runs.synth->generate_block(left.data(), right.data(), n, false);
            runs.synth->flushGlobalQueue();
            ASSERT_EQ(left, expected) << patch.name << ", block " << block;
            ASSERT_EQ(right, expected) << patch.name << ", block " << block;
            for (float v : expected)
                nSounding += v != 0.0f;
        }
        EXPECT_GT(nSounding, 50000) << patch.name;
        EXPECT_GT(nFades, 3) << patch.name;
    }
}
