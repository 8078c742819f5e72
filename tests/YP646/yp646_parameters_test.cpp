// The YP646 parameter table: engine values and displays at 0, 0.5 and 1, the
// listed single cases, program storage order and the controller map.
#include "YP646/yp646enginevalues.h"
#include "YP646/yp646parameters.h"
#include "YP646/yp646rates.h"
#include "YP646/yp646synth.h"
#include "YP646/yp646tablephase.h"

#include "yp646_engine_fixture.h"
#include "tests/common/displayvalues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace yp646;

namespace {

std::string display(int index, float v, float rate = 44100.0f)
{
    char text[64];
    // Turns a normalized value into the engine value at the given rate and formats that into text,
    // so each display check covers both computeEngineValue and formatDisplay together.
    formatDisplay(index, computeEngineValue(index, v, rate), rate, text, sizeof(text));
    return text;
}

// Expected name, label, default and the displays at 0, 0.5 and 1 for one parameter; labels and
// wave names keep their padding spaces because the checks compare whole strings.
struct Row
{
    int index;
    const char* name;
    const char* label;
    float defaultValue;
    const char* at0;
    const char* atHalf;
    const char* at1;
};

// Has one row per parameter, and each row's index equals its position.
const Row kRows[kNumParameters] = {
    {0, "VCO1 Lev", "%", 1.0f, "0.0", "50.0", "100.0"},
    {1, "VCO1 Wav", "        ", 0.0f, "SAW", "SQU", "SIN"},
    {2, "VCO1 Trn", "Semitones", 0.5f, "-12", "+0", "+12"},
    {3, "VCO1 Det", "Cents", 0.5f, "-100", "+0", "+100"},
    {4, "VCO1 PMD", "%", 0.5f, "-100.0", "+0.0", "+100.0"},
    {5, "VCO1 PW ", "Ratio", 0.5f, "0:100", "50:50", "100:0"},
    {6, "VCO1 PWM", "%", 0.5f, "-100.0", "+0.0", "+100.0"},
    {7, "VCO2 Lev", "%", 1.0f, "0.0", "50.0", "100.0"},
    {8, "VCO2 Wav", "        ", 0.0f, "SAW", "SQU", "SIN"},
    {9, "VCO2 Trn", "Semitones", 0.5f, "-12", "+0", "+12"},
    {10, "VCO2 Det", "Cents", 0.5f, "-100", "+0", "+100"},
    {11, "VCO2 PMD", "%", 0.5f, "-100.0", "+0.0", "+100.0"},
    {12, "VCO2 PW ", "Ratio", 0.5f, "0:100", "50:50", "100:0"},
    {13, "VCO2 PWM", "%", 0.5f, "-100.0", "+0.0", "+100.0"},
    {14, "VCF Cut", "%", 1.0f, "0.0", "50.0", "99.9"},
    {15, "VCF Res", "%", 0.0f, "0.0", "50.0", "100.0"},
    {16, "VCF EG", "%", 0.5f, "-100.0", "+0.0", "+100.0"},
    {17, "VCF LFO", "%", 0.5f, "-100.0", "+0.0", "+100.0"},
    {18, "EG1 Attk", "Ms", 0.0f, "0", "1250", "5000"},
    {19, "EG1 Dcay", "Ms", 0.0f, "0", "2000", "8000"},
    {20, "EG1 Sust", "%", 1.0f, "0.0", "50.0", "100.0"},
    {21, "EG1 Rels", "Ms", 0.0f, "10", "2007", "8000"},
    {22, "EG1 Vel ", "%", 0.0f, "0.0", "50.0", "100.0"},
    {23, "EG2 Attk", "Ms", 0.0f, "0", "1250", "5000"},
    {24, "EG2 Dcay", "Ms", 0.0f, "0", "2000", "8000"},
    {25, "EG2 Sust", "%", 1.0f, "0.0", "50.0", "100.0"},
    {26, "EG2 Rels", "Ms", 0.0f, "10", "2007", "8000"},
    {27, "EG2 Vel ", "%", 0.0f, "0.0", "50.0", "100.0"},
    {28, "LFO Wave", "        ", 0.0f, "OFF     ", "SAW     ", "TRI      "},
    {29, "LFO Freq", "Hz", 0.0f, "0.005", "1.26", "20.00"},
    {30, "MaxVoices", "        ", 1.0f, "1", "8", "16"},
    {31, "Bend Rnge", "Semitones", 0.12f, "+1", "+6", "+12"},
    {32, "Main Vol", "%", 0.5f, "0.0", "50.0", "100.0"},
};

} // namespace

TEST(YP646Parameters, TableAtZeroHalfAndOne)
{
    for (const Row& r : kRows)
    {
        // Compares strings with STREQ and defaults with exact float equality, so a padding space
        // or a rounding difference in the table fails the check.
        const ParameterInfo& info = parameterInfo(r.index);
        EXPECT_STREQ(info.name, r.name);
        EXPECT_STREQ(info.label, r.label);
        EXPECT_EQ(info.defaultValue, r.defaultValue) << r.name;
        EXPECT_EQ(display(r.index, 0.0f), r.at0) << r.name;
        EXPECT_EQ(display(r.index, 0.5f), r.atHalf) << r.name;
        EXPECT_EQ(display(r.index, 1.0f), r.at1) << r.name;
    }
}

TEST(YP646Parameters, ListedCases)
{
    // Pairs a normalized value with the integer engine value it must produce at 44100 Hz and the
    // text shown for it.
    struct Case
    {
        int index;
        float v;
        int intValue;
        const char* text;
    } cases[] = {
        {kBendRange, 0.12f, 200, "+2"},      {kBendRange, 0.0f, 100, "+1"},     {kBendRange, 1.0f, 1200, "+12"},
        {kVco1Transpose, 0.49f, 0, "+0"},    {kVco1Transpose, 0.51f, 0, "+0"},  {kVco1Transpose, 0.0f, -1200, "-12"},
        {kVco1Detune, 0.49f, -1, "-1"},      {kVcfCutoff, 1.0f, 446, "99.9"},   {kVcfResonance, 1.0f, 128, "100.0"},
        {kEg1Attack, 0.0f, 44, "0"},         {kEg1Attack, 0.5f, 55158, "1250"}, {kEg1Attack, 1.0f, 220500, "5000"},
        {kEg1Release, 0.0f, 441, "10"},      {kEg1Release, 1.0f, 352800, "8000"},
        {kMaxVoices, 0.0f, 1, "1"},          {kMaxVoices, 1.0f, 16, "16"},
        {kVco1Wave, 1.0f / 3.0f, 1, "SQU"},  {kVco1Wave, 2.0f / 3.0f, 2, "TRI"},
        {kLfoWave, 0.25f, 1, "SIN     "},    {kLfoWave, 0.75f, 3, "SQU     "},
    };
    // For example, attack at 0 gives 44 samples, and 44 / 44.1 is 0.997 ms, which truncates to
    // "0". Release at 0 gives 441 samples, which is 10 ms.
    for (Case c : cases)
    {
        EXPECT_EQ(computeEngineValue(c.index, c.v, 44100.0f).intValue, c.intValue) << c.index << " " << c.v;
        EXPECT_EQ(display(c.index, c.v), c.text) << c.index << " " << c.v;
    }
    EXPECT_EQ(display(kVco1PulseWidth, 0.3f), "30:69");
    EXPECT_EQ(display(kVco1Level, 1.0f), "100.0");
    EXPECT_EQ(display(kLfoFrequency, 0.0f), "0.005");
    EXPECT_EQ(display(kLfoFrequency, 1.0f), "20.00");
    // Engine values outside the lists display nothing.
    char text[16] = "x";
    EngineValue odd;
    odd.intValue = 5;
    formatDisplay(kLfoWave, odd, 44100.0f, text, sizeof text);
    EXPECT_STREQ(text, "");
    odd.intValue = 4;
    formatDisplay(kVco1Wave, odd, 44100.0f, text, sizeof text);
    EXPECT_STREQ(text, "");
}

TEST(YP646Parameters, EnvelopeTimesFollowTheRate)
{
    // More samples at 48000 Hz, the same milliseconds on display.
    EXPECT_EQ(computeEngineValue(kEg1Attack, 0.5f, 48000.0f).intValue, (int)(0.25 * 4999 * 48.0 + 48.0));
    EXPECT_EQ(display(kEg1Attack, 0.5f, 48000.0f), "1250");
    EXPECT_EQ(display(kEg2Release, 1.0f, 96000.0f), "8000");
}

TEST(YP646Parameters, StorageSwapsVcfEgAndLfo)
{
    for (int i = 0; i < kNumParameters; ++i)
    {
        // storageSlot and parameterOfSlot must be inverses for every index; the only pair that
        // differs is 16 and 17, which trade places.
        EXPECT_EQ(parameterOfSlot(storageSlot(i)), i);
        EXPECT_EQ(storageSlot(i), i == 16 ? 17 : (i == 17 ? 16 : i));
    }
    CZorvYP646Program p;
    EXPECT_STREQ(p.name, "Empty");
    p.setValue(kVcfEg, 0.1f);
    p.setValue(kVcfLfo, 0.9f);
    // setValue stores by slot, so the VCF EG value lands in slot 17 and the VCF LFO value in slot
    // 16.
    EXPECT_EQ(p.values[17].load(), 0.1f);
    EXPECT_EQ(p.values[16].load(), 0.9f);
    for (int i = 0; i < kNumParameters; ++i)
    {
        if (i == kVcfEg || i == kVcfLfo)
            continue;
        // A new program holds every other parameter at its table default.
        EXPECT_EQ(p.getValue(i), parameterInfo(i).defaultValue);
    }
}

TEST(YP646Parameters, ControllerMap)
{
    // Controllers 75 to 98 map in order onto these 24 parameters; controller 7 maps to main
    // volume, and every other controller maps to -1.
    const int expected[24] = {0, 4, 5, 6, 7, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 29, 32};
    for (int c = 0; c < 128; ++c)
    {
        int want = -1;
        if (c >= 75 && c <= 98)
            want = expected[c - 75];
        if (c == 7)
            want = kMainVolume;
        EXPECT_EQ(parameterForController(c), want) << c;
    }
}

TEST(YP646Parameters, OutsideValuesAreClamped)
{
    // Out-of-range values clamp to 0 or 1, and a NaN falls back to the parameter's default, which
    // is 0.12 for bend range.
    EXPECT_EQ(cleanValue(kMaxVoices, 2.0f), 1.0f);
    EXPECT_EQ(cleanValue(kMaxVoices, -1.0f), 0.0f);
    EXPECT_EQ(cleanValue(kBendRange, std::nanf("")), 0.12f);
    EXPECT_EQ(cleanValue(kMainVolume, 0.25f), 0.25f);
}

TEST(YP646Parameters, PairsSendTheSumAndProgramOrderRebuildsIt)
{
    // Transposition +12 with detune +50: the engine hears 1250 cents whichever
    // knob moved last, and a full re-application (16 stored after 17) too.
    yp646test::Engine e;
    e.set(kVco1Transpose, 1.0f);
    int cents = 0;
    e.synth->getDetune1(0, cents);
    // Transposition at 1.0 is +12 semitones, which gives 1200 cents.
    EXPECT_EQ(cents, 1200);
    e.set(kVco1Detune, 0.75f);
    e.synth->getDetune1(0, cents);
    // Detune at 0.75 lies halfway between +0 at 0.5 and +100 at 1.0, so it adds 50 cents, for a
    // total of 1250.
    EXPECT_EQ(cents, 1250);
    e.applyAll();
    e.synth->getDetune1(0, cents);
    EXPECT_EQ(cents, 1250);
    e.set(kVco2Detune, 0.0f);
    e.synth->getDetune2(0, cents);
    // With transposition left at its default of +0, detune at 0 gives -100 cents.
    EXPECT_EQ(cents, -100);
}

TEST(YP646Parameters, LfoFrequencyDisplayMatchesTheMeasuredPeriod)
{
    struct Case
    {
        int rate;
        float v;
    } cases[] = {{44100, 0.0f}, {48000, 0.0f}, {44100, 0.1f}, {44100, 0.3f}, {96000, 0.3f}, {48000, 0.6f},
                 {44100, 1.0f}, {96000, 1.0f}};
    for (Case c : cases)
    {
        yp646test::Engine e(c.rate);
        e.set(kLfoWave, 0.75f);  // square: +1 for the first half of a cycle
        e.set(kLfoFrequency, c.v);
        // Frames until the square rises again: one period.
        const double* lfo = e.synth->getModSourceTable() + kModLfo;
        bool low = false;
        long period = 0;
        float l, r;
        // A period is the first frame at which the output is non-negative after having been
        // negative. The 20 million frame cap is enough for the slowest case: 0.005 Hz at 48000 Hz
        // takes 9.6 million frames.
        for (long n = 0; n < 20L * 1000 * 1000 && period == 0; ++n)
        {
            e.synth->generate_synth(0, l, r);
            if (*lfo < 0.0)
                low = true;
            else if (low)
                period = n;
        }
        ASSERT_GT(period, 0) << c.rate << " " << c.v;
        const double measured = (double)c.rate / period;
        const double shown = std::stod(display(kLfoFrequency, c.v, (float)c.rate));
        // Allows 5% of the measured frequency, because the measured period is a whole number of
        // frames.
        EXPECT_NEAR(shown, measured, 0.05 * measured) << c.rate << " " << c.v << " shows " << shown;
    }
}

// Displays are formatted without printf (a host's automation formats one every
// block); every numeric one must still read exactly as printf prints it, over
// the whole range of each parameter and at several rates.
TEST(YP646Parameters, NumericDisplaysReadAsPrintfPrintsThem)
{
    struct Form
    {
        int index;
        const char* format;  // printf's form of what the parameter shows
        // Rebuilds, from the engine value and the number of samples per millisecond, the number
        // that printf would print.
        double (*shown)(const EngineValue&, double fMs);
    };
    // For example, cutoff at 1.0 gives 446, and 446 / 496 × 111.1111 = 99.9. Resonance at 1.0
    // gives 128 / 128 × 100 = 100.0.
    const Form forms[] = {
        {kVco1Level, "%.1f", [](const EngineValue& e, double) { return e.value * 303; }},
        {kVco2Transpose, "%+d", [](const EngineValue& e, double) { return (double)(e.intValue / 100); }},
        {kBendRange, "%+d", [](const EngineValue& e, double) { return (double)(e.intValue / 100); }},
        {kVco1Detune, "%+d", [](const EngineValue& e, double) { return (double)e.intValue; }},
        {kVcfEg, "%+.1f", [](const EngineValue& e, double) { return e.value * 100; }},
        {kVco2Pwm, "%+.1f", [](const EngineValue& e, double) { return e.value * 100; }},
        {kVcfCutoff, "%.1f", [](const EngineValue& e, double) { return e.intValue / 496.0 * 111.1111; }},
        {kVcfResonance, "%.1f", [](const EngineValue& e, double) { return e.intValue / 128.0 * 100; }},
        {kEg1Attack, "%d", [](const EngineValue& e, double fMs) { return (double)(int)(e.intValue / fMs); }},
        {kEg2Release, "%d", [](const EngineValue& e, double fMs) { return (double)(int)(e.intValue / fMs); }},
        {kEg1Sustain, "%.1f", [](const EngineValue& e, double) { return e.value * 100; }},
        {kMainVolume, "%.1f", [](const EngineValue& e, double) { return e.value * 100; }},
        {kMaxVoices, "%d", [](const EngineValue& e, double) { return (double)e.intValue; }},
    };
    const std::vector<float> values = zorvtest::displayTestValues();
    char expected[64];
    for (float rate : {44100.0f, 48000.0f, 96000.0f})
        for (const Form& f : forms)
            for (float v : values)
            {
                const EngineValue e = computeEngineValue(f.index, v, rate);
                // rate × 0.001 is the number of samples per millisecond, which the envelope forms
                // divide by to get milliseconds.
                const double x = f.shown(e, rate * 0.001);
                // Formats ending in d receive an int, because passing a double to %d would not
                // print the value.
                if (f.format[std::strlen(f.format) - 1] == 'd')
                    std::snprintf(expected, sizeof expected, f.format, (int)x);
                else
                    std::snprintf(expected, sizeof expected, f.format, x);
                ASSERT_EQ(expected, display(f.index, v, rate)) << f.index << " at " << v << ", rate " << rate;
            }
    // The LFO rate above 1 Hz, in hundredths.
    for (float rate : {44100.0f, 96000.0f})
        for (float v : values)
        {
            // Uses the rate truncated to int, so the conversion back to Hz matches the table step
            // the engine uses.
            const double fSizeToRate = (double)kLfoTableSize / (int)rate;
            const double f = phaseIncrement(computeEngineValue(kLfoFrequency, v, rate).value, fSizeToRate) /
                             (fSizeToRate * M_ACCURACY);
            // Frequencies below 1 Hz show three decimals and the rest show two, so 0.005 and 20.00
            // both follow this rule.
            std::snprintf(expected, sizeof expected, f < 1.0 ? "%.3f" : "%.2f", f);
            ASSERT_EQ(expected, display(kLfoFrequency, v, rate)) << v << ", rate " << rate;
        }
}
