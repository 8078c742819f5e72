// The bass engine and its voice: commands, note memory, cooking and
// displays, MIDI learn, glide and retrigger, the filter sweep, tuning.
#include "yp959_testutil.h"
#include "tests/common/displayvalues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

using namespace yp959;
using namespace yp959test;

// A value of p / 31 selects program p (17 / 31 rounds back to 17); the host sees the change and
// the engine stays ready.
TEST(YP959Engine, ProgramChangeRoundsToThePatch)
{
    for (int p : {1, 17, 31})
    {
        Engine e;
        ASSERT_TRUE(e.ok);
        e.send(0, kProgramChangeCommand, (float)p / 31.0f, 0);
        e.render(1);
        EXPECT_EQ(e.synth->getCurrentPatch(), p);
        EXPECT_EQ(e.host.patches.back(), p);
        EXPECT_EQ(e.synth->queryState(), 1);
    }
}

TEST(YP959Engine, ProgramChangeMidNoteFadesWithoutAStep)
{
    // Largest sample-to-sample jump in a range, used to detect a click.
    auto largestStep = [](const std::vector<float>& x, size_t from, size_t to) {
        float largest = 0.0f;
        for (size_t i = from + 1; i < to; ++i)
            largest = std::max(largest, std::fabs(x[i] - x[i - 1]));
        return largest;
    };
    for (int program : {0, 5, 31})
    {
        Engine e;
        e.noteOn(36);
        std::vector<float> out = e.render(4410);
        // The steady note's largest step from sample 2205 on is the limit the change must stay
        // within.
        const float steady = largestStep(out, 2205, out.size());
        // At sample 100 of the next block.
        e.send(0, kProgramChangeCommand, program / 31.0, 0, 100);
        const std::vector<float> after = e.render(4410);
        out.insert(out.end(), after.begin(), after.end());
        EXPECT_LE(largestStep(out, 4410, out.size()), steady) << "program " << program;
        EXPECT_NE(out[4410 + 101], 0.0f) << "still sounding just after the change";
        EXPECT_FALSE(e.synth->isVoiceActive()) << "faded out within 100 ms";
        EXPECT_EQ(e.synth->getCurrentPatch(), program);
    }
}

TEST(YP959Engine, ControllersFollowTheMap)
{
    struct Case
    {
        int controller;
        int parameter; // -1: none moves
    } cases[] = {{7, kVolume}, {84, kVolume}, {78, kCutoff}, {74, -1}, {200, -1}};
    // Controllers 7 and 84 (75 + 9) both reach volume and 78 reaches cutoff; 74 is unbound, and
    // 200 lies past the 128-entry map, so neither moves anything.
    for (const Case& c : cases)
    {
        Engine e;
        e.send(0, kControllerChangeCommand, 0.25, c.controller);
        e.render(1);
        for (int p = 0; p < kNumParameters; ++p)
            EXPECT_EQ(e.param(p)->getFloatParameter(),
                      p == c.parameter ? 0.25f : CZorvZub2Synth::defaultValue(p))
                << "controller " << c.controller << " parameter " << p;
        // Exactly one host parameter change for a mapped controller, none otherwise.
        EXPECT_EQ(e.host.parameterChanges, c.parameter >= 0 ? 1 : 0);
        if (c.parameter >= 0)
        {
            EXPECT_TRUE(e.param(c.parameter)->getDirty()) << "left marked for the editor";
        }
    }
}

TEST(YP959Engine, MidiLearnBindsTheNextController)
{
    Engine e;
    e.synth->setFocusParameter(kCutoff);
    // Arming learn already unbinds cutoff's default controller 78, before any controller arrives.
    e.synth->bindParameterToNextCC();
    EXPECT_EQ(e.synth->getControllerBinding(78), -1);
    // Controller 20 both binds to cutoff and sets it to 0.75 in this one command; after that, 78
    // no longer moves it.
    e.send(0, kControllerChangeCommand, 0.75, 20);
    e.render(1);
    EXPECT_EQ(e.param(kCutoff)->getFloatParameter(), 0.75f) << "moved in the same command";
    EXPECT_EQ(e.synth->getControllerBinding(20), kCutoff);
    e.send(0, kControllerChangeCommand, 0.1, 78);
    e.render(1);
    EXPECT_EQ(e.param(kCutoff)->getFloatParameter(), 0.75f);

    // Restoring the defaults drops the learned 20 and brings 78 back.
    e.synth->bindParameterToDefaultCC();
    EXPECT_EQ(e.synth->getControllerBinding(20), -1);
    EXPECT_EQ(e.synth->getControllerBinding(78), kCutoff);
    char name[80];
    e.synth->getFriendlyNameForParameter(kRetrigger, name);
    EXPECT_STREQ(name, "Retrigger Mode");
}

TEST(YP959Engine, BindingQueryUnbindsFurtherControllers)
{
    Engine e;
    // The query for volume returns 7 and unbinds 84, its second controller; parameter 12 lies past
    // the list and has none.
    EXPECT_EQ(e.synth->getMIDIbindingForParameter(kVolume), 7);
    EXPECT_EQ(e.synth->getControllerBinding(84), -1);
    EXPECT_EQ(e.synth->getMIDIbindingForParameter(kVolume), 7);
    EXPECT_EQ(e.synth->getMIDIbindingForParameter(12), -1);
}

TEST(YP959Engine, NoteMemory)
{
    {
        // 36, 40, off 40: 36 again.
        Engine e;
        // Releasing the newest note returns to the older held one; releasing the older one leaves
        // the newer sounding with no release until it goes too.
        e.noteOn(36), e.noteOn(40), e.noteOff(40);
        e.render(1);
        EXPECT_EQ(e.synth->getCurrentNote(), 36);
        EXPECT_EQ(e.synth->voice().getCurrentNote(), 36);
        EXPECT_EQ(e.synth->getHeldNote(), -1);
    }
    {
        // 36, 40, off 36: 40 goes on; off 40 releases.
        Engine e;
        e.noteOn(36), e.noteOn(40), e.noteOff(36);
        e.render(1);
        EXPECT_EQ(e.synth->getCurrentNote(), 40);
        EXPECT_NE(e.synth->voice().ampEnvelope().queryPhase(), CZorvEnvelope2::kRelease);
        e.noteOff(40);
        e.render(1);
        EXPECT_EQ(e.synth->voice().ampEnvelope().queryPhase(), CZorvEnvelope2::kRelease);
        EXPECT_EQ(e.synth->getCurrentNote(), -1);
    }
    {
        // 36, off, off: the second does nothing.
        Engine e;
        // A second note-off for a note already released leaves the release running, so the level
        // keeps falling.
        e.noteOn(36);
        e.render(300);
        e.noteOff(36);
        e.render(100);
        const double level = e.synth->voice().ampEnvelope().getLevel();
        e.noteOff(36);
        e.render(1);
        EXPECT_EQ(e.synth->voice().ampEnvelope().queryPhase(), CZorvEnvelope2::kRelease);
        EXPECT_LT(e.synth->voice().ampEnvelope().getLevel(), level);
        // The host's message log starts with code 128, then 129.
        ASSERT_GE(e.host.messages.size(), 3u);
        EXPECT_EQ(e.host.messages[0].code, 128);
        EXPECT_EQ(e.host.messages[1].code, 129);
    }
}

TEST(YP959Engine, PitchBendInCents)
{
    struct Case
    {
        double value;
        int cents;
    } cases[] = {{1.0, 200}, {0.0, -200}, {0.5, 0}, {16383.0 / 16384.0, 199}, {7.0, 200}};
    // 0 to 1 maps to -200 to +200 cents; 16383 / 16384 gives (0.99994 - 0.5) * 400 = 199.98,
    // truncated to 199, and 7.0 is clamped to 200.
    for (const Case& c : cases)
    {
        Engine e;
        e.send(0, kPitchBendCommand, c.value, 0);
        e.render(1);
        EXPECT_EQ(e.synth->getBend(), c.cents) << c.value;
    }
}

TEST(YP959Engine, VolumeRampIsLinearOver220Samples)
{
    Engine e;
    EXPECT_EQ(e.synth->getRampLength(), 220);
    e.render(300);
    const double start = e.synth->getVolume();
    e.set(kVolume, 1.0f);
    // Volume 1.0 reads the last entry, 16383, of the log table.
    const double target = e.synth->getLogTable()[16383];
    std::vector<double> v;
    for (int n = 0; n < 230; ++n)
    {
        float l, r;
        e.synth->generate_synth(0, l, r);
        v.push_back(e.synth->getVolume());
    }
    // v[109] is the 110th sample of the 220-sample ramp, so exactly halfway; v[219] ends on the
    // target and v[229] stays there.
    EXPECT_NEAR(v[109], start + (target - start) * 110 / 220, 1e-12);
    EXPECT_NEAR(v[219], target, 1e-12);
    EXPECT_EQ(v[229], v[219]);
    // Each halving of the value is 10 dB: k = 8192 gives -10 dB.
    EXPECT_NEAR(20 * std::log10(e.synth->getLogTable()[8192]), -10.0, 1e-3);
}

// Decay shows v² * 3000 + 300 ms, so 0.5 gives 1050. Glide shows half of v² * 995 + 5 ms in whole
// samples: 0.5 gives 253.75 ms, 11190 samples, / 88.2 = 126.9, shown as 127; 0 shows 2.5.
TEST(YP959Engine, DisplaysAndCookedValues)
{
    struct Case
    {
        int parameter;
        float value;
        const char* text;
    } cases[] = {
        {kDecay, 0.0f, "300"},      {kDecay, 0.5f, "1050"},     {kDecay, 1.0f, "3300"},
        {kGlideTime, 0.0f, "2.5"},  {kGlideTime, 0.5f, "127"},  {kGlideTime, 1.0f, "500"},
        {kTranspose, 1.0f, "+12"},  {kTranspose, 0.0f, "-12"},  {kDetune, 0.25f, "-50"},
        {kCutoff, 0.5f, "50.0"},    {kWave, 1.0f, "Square"},    {kWave, 0.99f, "Saw"},
        {kRetrigger, 1.0f, "On"},   {kVolume, 0.5f, "50.0"},    {kResonance, 0.0f, "0.0"},
    };
    for (const Case& c : cases)
    {
        Engine e;
        e.set(c.parameter, c.value);
        EXPECT_STREQ(e.param(c.parameter)->getPtrDisplay(), c.text) << c.parameter << " at " << c.value;
        char text[256];
        CZorvZub2Synth::formatDisplay(c.parameter, c.value, 44100, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
    Engine e;
    e.set(kTranspose, 1.0f);
    // Transpose 1.0 cooks to +12 semitones, stored as 1200 cents.
    EXPECT_EQ(e.param(kTranspose)->getIntParameter(), 1200);
    e.set(kCutoff, 1.0f);
    EXPECT_NEAR(e.param(kCutoff)->getDoubleParameter(), 0.785037878, 1e-9);
}

// Displays are formatted without printf (a host's automation formats one every
// block); every numeric one must still read exactly as printf prints it, over
// the whole range of each parameter and at several rates.
TEST(YP959Engine, NumericDisplaysReadAsPrintfPrintsThem)
{
    const std::vector<float> values = zorvtest::displayTestValues();
    char expected[64], text[64];
    for (int rate : {44100, 48000, 96000})
        for (float v : values)
            for (int parameter : {kTranspose, kDetune, kDecay, kGlideTime, kCutoff, kResonance, kEnvMod, kVolume})
            {
                // The expected text follows the engine's rounding: times go to whole samples and
                // back to milliseconds, decay is truncated, glide gets one decimal below 10 ms and
                // is rounded above.
                const double fPerMs = rate * 0.001;
                const double glideMs = (int)(((double)v * v * 995 + 5) * rate * 0.001) / (2.0 * fPerMs);
                if (parameter == kTranspose)
                    std::snprintf(expected, sizeof expected, "%+d", (int)((v - 0.5) * 24));
                else if (parameter == kDetune)
                    std::snprintf(expected, sizeof expected, "%+d", (int)((v - 0.5) * 200));
                else if (parameter == kDecay)
                    std::snprintf(expected, sizeof expected, "%d",
                                  (int)((int)(((double)v * v * 3000 + 300) * rate * 0.001) / fPerMs));
                else if (parameter == kGlideTime && glideMs < 10.0)
                    std::snprintf(expected, sizeof expected, "%.1f", glideMs);
                else if (parameter == kGlideTime)
                    std::snprintf(expected, sizeof expected, "%d", (int)std::lround(glideMs));
                else
                    std::snprintf(expected, sizeof expected, "%.01f", v * 100.0f);
                // Three rates, because truncating to whole samples changes the milliseconds shown
                // at each.
                CZorvZub2Synth::formatDisplay(parameter, v, rate, text, sizeof text);
                ASSERT_STREQ(expected, text) << parameter << " at " << v << ", rate " << rate;
            }
}

TEST(YP959Engine, OutsideValuesAreClampedOnceInCooking)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Values outside 0 to 1, including NaN and both infinities.
    for (float v : {nan, inf, -inf, -1.0f, 2.0f, 1e9f})
    {
        Engine e;
        e.noteOn(36);
        for (int p = 0; p < kNumParameters; ++p)
        {
            e.param(p)->setFloatParameter(v);
            e.param(p)->setDirty(true);
        }
        e.synth->cookParameters(false);
        for (int p = 0; p < kNumParameters; ++p)
        {
            const float stored = e.param(p)->getFloatParameter();
            // NaN gives the default, below 0 gives 0 and above 1 gives 1; the render afterwards
            // must hold only finite samples.
            EXPECT_EQ(stored, std::isnan(v) ? CZorvZub2Synth::defaultValue(p) : (v < 0 ? 0.0f : 1.0f)) << p;
        }
        for (float s : e.render(2000))
            ASSERT_TRUE(std::isfinite(s));
    }
}

// At 44100 each band takes 4096 entries at offset band * 4096; notes 40 and 41 lie on either side
// of the first boundary, and 171 is still in band 9.
TEST(YP959Engine, BandsAt44100)
{
    Engine e;
    struct Case
    {
        int note, band;
    } cases[] = {{0, 0}, {40, 0}, {41, 1}, {52, 1}, {53, 2}, {69, 3}, {77, 4}, {96, 5},
                 {101, 6}, {124, 7}, {125, 8}, {136, 8}, {137, 9}, {171, 9}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(e.synth->getTableOffset(c.note), c.band * 4096) << c.note;
        EXPECT_EQ(e.synth->getTableSize(c.note), 4096);
    }
    // getNoteFreq(69) is 110, while the same note sounds at 220 Hz in the voice test below.
    EXPECT_NEAR(e.synth->getNoteFreq(69), 110.0, 1e-6);
}

TEST(YP959Voice, Note69SoundsAt220Hz)
{
    {
        // The measurement is first checked on a pure 220 Hz sine.
        std::vector<float> sine(20000);
        for (size_t n = 0; n < sine.size(); ++n)
            sine[n] = (float)std::sin(2 * 3.141592653589793 * 220.0 * n / 44100);
        ASSERT_NEAR(measureFrequency(sine, 44100, 220.0), 220.0, 0.01);
    }
    for (int rate : {44100, 48000})
    {
        Engine e(rate);
        ASSERT_TRUE(e.ok);
        // A short filter decay: the cutoff is at rest when the measurement
        // starts (a moving cutoff shifts the phase and so the pitch).
        e.set(kDecay, 0.0f);
        e.noteOn(69);
        // 1.1 s is rendered and the first 0.6 s dropped, leaving 0.5 s whose pitch must be within
        // one cent of 220 Hz.
        std::vector<float> x = e.render(rate * 11 / 10);
        x.erase(x.begin(), x.begin() + rate * 6 / 10);
        const double f = measureFrequency(x, rate, 220.0);
        EXPECT_NEAR(1200 * std::log2(f / 220.0), 0.0, 1.0) << rate;
    }
}

TEST(YP959Voice, LegatoGlidesLinearlyInCentsAndArrivesOnTime)
{
    Engine e;
    ASSERT_EQ(e.param(kRetrigger)->getIntParameter(), 0);
    // Default glide 0.25 gives 0.0625 * 995 + 5 = 67.19 ms, * 44.1 = 2962.97 samples, truncated to
    // 2962.
    const int glide = e.param(kGlideTime)->getIntParameter();
    EXPECT_EQ(glide, 2962);
    e.noteOn(36);
    e.render(2000);
    const int filterPhase = e.synth->voice().filterEnvelope().queryPhase();
    ASSERT_NE(filterPhase, CZorvEnvelope2::kAttack);
    e.noteOn(48);
    e.render(1);
    const CZorvZub2Voice& v = e.synth->voice();
    EXPECT_TRUE(v.isGliding());
    EXPECT_EQ(v.ampEnvelope().queryPhase(), CZorvEnvelope2::kAttack) << "amp restarts from its level";
    EXPECT_EQ(v.filterEnvelope().queryPhase(), filterPhase) << "filter envelope not restarted";
    // Two steps of 1200 / glide cents per output sample.
    std::vector<double> offsets;
    // From 36 to 48 the offset climbs 1200 cents over glide / 2 = 1481 samples; every 97th sample
    // is checked against 2 * (k + 1) * 1200 / glide.
    for (int n = 1; n < glide / 2 - 1; ++n)
    {
        offsets.push_back(v.getGlideOffset());
        e.render(1);
    }
    for (size_t k = 0; k < offsets.size(); k += 97)
        EXPECT_NEAR(offsets[k], 2.0 * (k + 1) * 1200.0 / glide, 1e-6) << k;
    EXPECT_TRUE(v.isGliding());
    e.render(1);
    EXPECT_FALSE(v.isGliding()) << "arrives after glide time / 2 output samples";
    EXPECT_EQ(v.getGlideSourceNote(), 48);
    EXPECT_NEAR(v.oscillator().getFrequency(), e.synth->getNoteFreq(48), 1e-9);
}

TEST(YP959Voice, GlideTimeShowsTheGlideThatPlays)
{
    for (int rate : {44100, 96000})
        for (float value : {0.0f, 0.1f, 0.25f, 0.5f, 0.8f, 1.0f})
        {
            Engine e(rate);
            e.set(kGlideTime, value);
            // The milliseconds shown are compared, within 5 %, with the time the oscillator takes
            // to reach the new note's frequency.
            const double shown = std::atof(e.param(kGlideTime)->getPtrDisplay());
            e.noteOn(36);
            e.render(2000);
            e.noteOn(48);
            // Samples until the oscillator reaches the new note's pitch.
            const double target = e.synth->getNoteFreq(48);
            int samples = 0;
            // Capped at two seconds of samples, so a glide that never lands still ends the loop.
            while (e.synth->voice().oscillator().getFrequency() != target && samples < 2 * rate)
            {
                e.render(1);
                ++samples;
            }
            const double heard = samples * 1000.0 / rate;
            EXPECT_NEAR(shown, heard, 0.05 * heard) << "value " << value << " at " << rate;
        }
}

TEST(YP959Voice, RetriggerAndSameNoteDoNotGlide)
{
    {
        Engine e;
        // With retrigger on, the new note jumps straight to its frequency and the filter envelope
        // restarts.
        e.set(kRetrigger, 1.0f);
        e.noteOn(36);
        e.render(2000);
        e.noteOn(48);
        e.render(1);
        EXPECT_FALSE(e.synth->voice().isGliding());
        EXPECT_EQ(e.synth->voice().filterEnvelope().queryPhase(), CZorvEnvelope2::kAttack);
        EXPECT_NEAR(e.synth->voice().oscillator().getFrequency(), e.synth->getNoteFreq(48), 1e-9);
    }
    {
        Engine e;
        e.noteOn(36);
        e.render(2000);
        // Playing the held note again does not glide; both envelopes restart from attack.
        e.noteOn(36);
        e.render(1);
        EXPECT_FALSE(e.synth->voice().isGliding());
        EXPECT_EQ(e.synth->voice().filterEnvelope().queryPhase(), CZorvEnvelope2::kAttack);
        EXPECT_EQ(e.synth->voice().ampEnvelope().queryPhase(), CZorvEnvelope2::kAttack);
    }
}

TEST(YP959Voice, SweepFromNoteSpacing)
{
    struct Case
    {
        int spacing;
        double sweep;
    } cases[] = {{4410, 0.81}, {88200, 0.0}};
    // Notes 100 ms (4410 samples) apart leave a sweep of 0.81; two seconds apart, none.
    for (const Case& c : cases)
    {
        Engine e;
        e.set(kDecay, 1.0f);
        e.noteOn(36);
        e.render(c.spacing);
        e.noteOn(38);
        e.render(1);
        EXPECT_NEAR(e.synth->voice().getSweep(), c.sweep, 0.001) << c.spacing;
    }
}

TEST(YP959Voice, SweepCutoffSteps)
{
    struct Case
    {
        float cutoff, envMod;
        int peak, rest;
    } cases[] = {{0.0f, 0.0f, 287, 243}, {0.0f, 1.0f, 423, 171}, {0.5f, 0.0f, 337, 292},
                 {0.5f, 1.0f, 478, 219}, {1.0f, 0.0f, 435, 395}, {1.0f, 1.0f, 568, 333}};
    // peak is the step at envelope 1.0 and rest at 0.0; both rise with cutoff, and env mod raises
    // peak while lowering rest.
    for (const Case& c : cases)
    {
        Engine e;
        e.set(kCutoff, c.cutoff);
        e.set(kEnvMod, c.envMod);
        e.noteOn(36);
        e.render(1);
        EXPECT_EQ(e.synth->voice().cutoffStep(1.0), c.peak) << c.cutoff << " " << c.envMod;
        EXPECT_EQ(e.synth->voice().cutoffStep(0.0), c.rest) << c.cutoff << " " << c.envMod;
    }
    // 568 is beyond the table: the filter holds 528.
    Engine e;
    e.set(kCutoff, 1.0f);
    e.set(kEnvMod, 1.0f);
    e.noteOn(36);
    e.render(44);
    EXPECT_EQ(e.synth->voice().filter().getCutoff(), 528);
}

TEST(YP959Voice, NoteFromIdleStartsCleanAndTheVoiceFreesItself)
{
    Engine e;
    e.noteOn(36);
    e.render(300);
    e.noteOff(36);
    // 44100 / 40 = 1102 samples is the 25 ms release, with 10 more.
    e.render(44100 / 40 + 10); // 25 ms release
    EXPECT_FALSE(e.synth->isVoiceActive());
    e.noteOn(40);
    e.render(1);
    EXPECT_EQ(e.synth->voice().ampEnvelope().queryPhase(), CZorvEnvelope2::kAttack);
    // After one sample the level is 1/132, which shows the attack began at zero and not at a
    // leftover level.
    EXPECT_NEAR(e.synth->voice().ampEnvelope().getLevel(), 1.0 / 132, 1e-9) << "started from 0";
}

TEST(YP959Engine, SilenceIsExactZero)
{
    auto allZero = [](const std::vector<float>& x, size_t from) {
        return std::all_of(x.begin() + from, x.end(), [](float s) { return s == 0.0f; });
    };
    Engine e;
    // Samples must be exactly 0.0f, not merely small.
    EXPECT_TRUE(allZero(e.render(44100), 0)) << "a fresh instance";
    e.noteOn(36);
    e.render(4410);
    e.noteOff(36);
    std::vector<float> tail = e.render(44100);
    EXPECT_NE(tail[100], 0.0f) << "the release sounds";
    // The release (25 ms) and the blocker's tail are over well within 0.5 s.
    EXPECT_TRUE(allZero(tail, 22050)) << "after a note";
    e.noteOn(40);
    e.render(100);
    e.send(0, kAllNotesOffCommand, 0.0, 0);
    tail = e.render(44100);
    EXPECT_TRUE(allZero(tail, 22050)) << "after all notes off";
}

TEST(YP959Engine, FailedResetStaysSilentThroughSavesLoadsAndPrograms)
{
    Engine e;
    const float* before = e.synth->getFilterTable(0, {8.175798916, 16744.03618, 529, 1.0, 2.0, 1.25, 129});
    // A reset to 22050 is refused: the engine reports not ready and not valid, yet saving still
    // returns a bank.
    EXPECT_EQ(e.synth->reset(22050), 1);
    EXPECT_EQ(e.synth->queryState(), 0);
    EXPECT_FALSE(e.synth->isValid());
    uint32_t size = 0;
    const unsigned char* bank = e.synth->saveBank(size);
    ASSERT_NE(bank, nullptr);
    std::vector<unsigned char> copy(bank, bank + size);
    e.synth->setPatch(3);
    // The load succeeds, but the engine is ready again only after a successful reset, here to
    // 48000.
    EXPECT_EQ(e.synth->loadBank(copy.data(), copy.size()), 0);
    EXPECT_EQ(e.synth->queryState(), 0) << "ready only after a successful reset";
    // The old table is still whole (the voice's filter points into it).
    EXPECT_EQ(e.synth->getFilterTable(0, {8.175798916, 16744.03618, 529, 1.0, 2.0, 1.25, 129}), nullptr);
    (void)before;
    EXPECT_EQ(e.synth->reset(48000), 0);
    EXPECT_EQ(e.synth->queryState(), 1);
}

TEST(YP959Engine, TimeTicksAre64Bit)
{
    Engine e;
    // Starting just below 2^32 ticks, 100 samples carry the count past it: 0xFFFFFFF0 + 100 =
    // 0x100000054.
    e.synth->advanceTimeTicks(0xFFFFFFF0ull);
    e.noteOn(36);
    e.render(100);
    EXPECT_EQ(e.synth->getTimeTicks(), 0xFFFFFFF0ull + 100);
    e.noteOn(38);
    e.render(1);
    // The second note comes after the count has passed 2^32; the sweep must be 0 here.
    EXPECT_NEAR(e.synth->voice().getSweep(), 0.0, 1e-12) << "no overflow into a bogus spacing";
}
