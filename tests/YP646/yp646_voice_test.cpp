// The YP646 voice inside its engine: levels, waves, velocity, filter
// routing, stealing, pitch and the extremes of every pitch setting.
#include "yp646_engine_fixture.h"
#include "yp646_partials.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace yp646;
using namespace yp646test;

namespace {

// The voice a single note started.
CZorvYP646Voice& onlyVoice(Engine& e)
{
    return e.synth->getVoice(e.synth->getBusyList().getPtrRoot()->getNodeID());
}

double peak(const std::vector<float>& x, size_t from = 0)
{
    double m = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        m = std::max(m, (double)std::fabs(x[i]));
    return m;
}

} // namespace

TEST(YP646Voice, LevelAndSineHalfLevel)
{
    Engine e;
    CZorvYP646Voice& v = e.synth->getVoice(3);
    EXPECT_NEAR(v.getLevel(0), 0.0887, 1e-4);  // VCO1 Lev 1.0: table[1351]
    e.set(kVco2Level, 0.0f);
    EXPECT_EQ(v.getLevel(1), 0.0);

    // With the filter wide open and no envelope shaping, the sine's peak is
    // half of what the same level gives a triangle of the same amplitude...
    // measured directly: the sine oscillator's output times 0.5.
    e.set(kVco1Wave, 1.0f);
    EXPECT_EQ(v.getWave(0), kWaveSine);
    e.noteOn(69);
    const std::vector<float> out = e.render(44100);
    const double expected = 0.5 * 0.0887 * e.synth->getMainVolume();
    EXPECT_NEAR(peak(out, 22050), expected, expected * 0.02);
}

TEST(YP646Voice, VelocityAmounts)
{
    struct Case
    {
        float amount;
        int velocity;
        double scale;
    } cases[] = {{0.0f, 1, 1.0}, {1.0f, 127, 1.0}, {1.0f, 1, 1.0 / 127}, {0.5f, 1, 0.5 / 127 + 0.5}};
    for (Case c : cases)
    {
        Engine e;
        e.set(kEg1Velocity, c.amount);
        e.noteOn(60, c.velocity);
        e.render(200);
        // Sustain 1.0 holds EG1 at 1; the record holds the scaled level.
        EXPECT_NEAR(e.synth->getModSourceTable()[kModEG1], c.scale, 1e-9) << c.amount << " " << c.velocity;
    }
}

TEST(YP646Voice, WaveChangeRestartsOnlyTheNewOscillator)
{
    Engine e;
    e.noteOn(60);
    e.render(500);
    CZorvYP646Voice& v = onlyVoice(e);
    const int countdownSaw1 = v.getSaw(0).getCountdown();
    const int countdownSaw2 = v.getSaw(1).getCountdown();
    e.set(kVco1Wave, 0.34f);  // square
    EXPECT_EQ(v.getWave(0), kWaveSquare);
    // The square restarted: its first edge went in at once and zero
    // crossings frames have run since.
    EXPECT_EQ(v.getSquare(0).getCountdown(), v.getSquare(0).getWhole(1) - 14);
    EXPECT_NEAR(v.getSquare(0).getFrequency(), v.getNoteFrequency(), 1e-9);
    EXPECT_EQ(v.getSaw(0).getCountdown(), countdownSaw1);
    EXPECT_EQ(v.getSaw(1).getCountdown(), countdownSaw2);
    e.render(100);
    // Back to the saw: now the saw restarts, half a period ahead.
    e.set(kVco1Wave, 0.0f);
    EXPECT_EQ(v.getSaw(0).getCountdown(), (int)(v.getSaw(0).getPeriod() * 0.5) - 14);
}

TEST(YP646Voice, PulseWidthReachesTheSquareWhateverTheWave)
{
    Engine e;
    e.set(kVco1PulseWidth, 0.25f);
    EXPECT_EQ(e.synth->getVoice(7).getWave(0), kWaveSaw);
    EXPECT_DOUBLE_EQ(e.synth->getVoice(7).getSquare(0).getPulseWidth(), 0.25);
}

TEST(YP646Voice, FilterSections)
{
    Engine e;
    CZorvYP646Voice& v = e.synth->getVoice(0);
    e.set(kVcfResonance, 1.0f);
    EXPECT_EQ(v.getSection1().getResonance(), 3);
    EXPECT_EQ(v.getSection2().getResonance(), 128);
    // Both amounts at their centre: a cutoff change applies at once.
    e.set(kVcfCutoff, 0.5f);
    EXPECT_EQ(v.getSection1().getCutoff(), (int)(0.5 * 0.9 * 496));
    // With an EG amount the cutoff follows every frame instead.
    e.set(kVcfEg, 1.0f);
    e.set(kVcfCutoff, 0.0f);
    EXPECT_EQ(v.getSection1().getCutoff(), (int)(0.5 * 0.9 * 496));
    e.noteOn(60);
    e.render(200);
    // EG2 at 1 (sustain 1): cutoff 0 + 496, held to the last row.
    EXPECT_EQ(onlyVoice(e).getSection2().getCutoff(), 496);
}

TEST(YP646Voice, StolenVoiceKeepsItsOscillatorsAndEnvelopeLevel)
{
    Engine e;
    e.set(kMaxVoices, 0.0f);  // one voice
    e.set(kEg1Attack, 0.1f);
    e.noteOn(60);
    e.render(300);
    CZorvYP646Voice& v = e.synth->getVoice(0);
    while (v.getSaw(0).getCountdown() < 3)
        e.frame();
    const double level = v.getEG1().getLevel();
    ASSERT_GT(level, 0.0);
    ASSERT_LT(level, 1.0);
    const int countdown = v.getSaw(0).getCountdown();
    e.noteOn(72);
    e.frame();
    EXPECT_EQ(v.getEG1().queryPhase(), kEnvAttack);
    EXPECT_GT(v.getEG1().getLevel(), level);  // continued, not from 0
    EXPECT_NEAR(v.getOscFrequency(0), 2.0 * e.synth->getNoteFreq(60), 0.05);
    // The saw ran on through the new note: one frame later, one frame less.
    EXPECT_EQ(v.getSaw(0).getCountdown(), countdown - 1);
}

TEST(YP646Voice, PitchOfEachWaveThroughTheEngine)
{
    struct Wave
    {
        float value;
        const char* name;
    } waves[] = {{0.0f, "saw"}, {0.34f, "square"}, {0.67f, "triangle"}, {1.0f, "sine"}};
    for (Wave w : waves)
        for (int note : {21, 60, 96})
        {
            Engine e;
            e.set(kVco1Wave, w.value);
            e.set(kVco2Level, 0.0f);
            e.noteOn(note);
            e.render(4410);
            const std::vector<float> out = e.render(1 << 18);
            const double f = 440.0 * std::pow(2.0, (note - 69) / 12.0);
            EXPECT_NEAR(cents(measurePitch(out, 44100, f), f), 0.0, 1.0) << w.name << " note " << note;
        }
}

TEST(YP646Voice, SineReturnsToItsPitchAfterPitchModulation)
{
    // The LFO detunes the sine; with the depth back at 0 a new note must play
    // at its own pitch, not at the last modulated one.
    Engine e;
    e.set(kVco1Wave, 1.0f);
    e.set(kVco2Level, 0.0f);
    e.set(kLfoWave, 0.25f);
    e.set(kLfoFrequency, 0.5f);
    e.set(kVco1PitchMod, 1.0f);
    e.noteOn(60);
    e.render(3000);
    e.noteOff(60);
    e.render(2000);
    e.set(kVco1PitchMod, 0.5f);
    e.set(kLfoWave, 0.0f);
    e.noteOn(60);
    e.render(1000);
    CZorvYP646Voice& v = e.synth->getVoice(e.synth->getBusyList().getPtrLast()->getNodeID());
    const double f = e.synth->getNoteFreq(60);
    EXPECT_NEAR(v.getOscFrequency(0), f, 1e-6);
    EXPECT_EQ(v.getSine(0).getIncrement(), (int)(f * 2048.0 / 44100 * 4096));
}

TEST(YP646Voice, ExtremeSettingsStayFinite)
{
    // Note 127, every pitch control at its top, full LFO pitch depth and the
    // pulse width pushed past both ends by the LFO.
    for (float wave : {0.0f, 0.34f, 0.67f, 1.0f})
        for (float pw : {0.0f, 1.0f})
        {
            Engine e;
            e.set(kVco1Wave, wave);
            e.set(kVco2Wave, 0.34f);
            for (int p : {kVco1Transpose, kVco1Detune, kVco2Transpose, kVco2Detune, kBendRange, kVco1PitchMod,
                          kVco2PitchMod, kVco1Pwm, kVco2Pwm, kVcfResonance, kVcfEg, kVcfLfo, kEg1Velocity})
                e.set(p, 1.0f);
            e.set(kVco1PulseWidth, pw);
            e.set(kVco2PulseWidth, 1.0f - pw);
            e.set(kLfoWave, 0.75f);
            e.set(kLfoFrequency, 1.0f);
            e.set(kMainVolume, 1.0f);
            e.bend(127);
            for (int n = 112; n < 128; ++n)
                e.noteOn(n, 127);
            for (float x : e.render(20000))
                ASSERT_TRUE(std::isfinite(x)) << wave << " " << pw;
            for (int k = 0; k < kNumVoices; ++k)
                for (int o = 0; o < 2; ++o)
                    EXPECT_LT(e.synth->getVoice(k).getOscFrequency(o), 22050.0);
        }
}
