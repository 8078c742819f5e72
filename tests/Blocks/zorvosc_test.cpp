/*
 * Tests a wavetable oscillator that keeps its phase in fixed point, with 4096 units per table
 * entry. Each sample outputs the entry at phase shifted right by 12, then advances the phase by
 * the increment and wraps it with the mask. The local helper sets rate, size, frequency and table,
 * then retriggers. Tests cover the increment and wrap timing at 1 kHz, the first read, a rate
 * change, the largest table, and the assertions in each setter.
 */
#include "Blocks/zorvosc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// A ramp table makes the read position visible in the output.
std::vector<float> ramp(int n)
{
    std::vector<float> t(n);
    for (int i = 0; i < n; i++)
        t[i] = (float)i;
    return t;
}

void setUp(CZorvOscillator& osc, double fRate, int nSize, double fFreq, float* ptrTable)
{
    osc.setSampleRate(fRate);
    osc.setTableSize(nSize);
    osc.setFrequency(fFreq);
    osc.setBaseWaveTable(ptrTable);
    osc.retrigger();
}
}

TEST(Oscillator, ThousandHertzFromA2048Table)
{
    std::vector<float> table = ramp(2048);
    CZorvOscillator osc;
    setUp(osc, 44100.0, 2048, 1000.0, table.data());
    // 1000 × 2048 / 44100 is 46.4399 entries per sample, and times 4096 that is 190217.8, stored
    // as 190217.
    EXPECT_EQ(osc.getIncrement(), 190217);  // 1000 x 2048 / 44100 x 4096, truncated
    EXPECT_EQ(osc.getPhaseMask(), 2048 * 4096 - 1);
    EXPECT_EQ(osc.isPhaseZero(), 1);

    // 44 increments stay below 2048 x 4096; the 45th wraps.
    for (int n = 1; n <= 45; n++)
    {
        const float fOut = osc.generate_osc();
        // Sample n reads the phase before its own step, so sample 1 reads entry 0 and sample 2
        // reads 190217 >> 12 = 46 on the ramp.
        EXPECT_EQ(fOut, (float)(((int64_t)(n - 1) * 190217) >> 12)) << "sample " << n;
        EXPECT_EQ(osc.isPhaseZero(), n == 45 ? 1 : 0) << "after sample " << n;
    }
    // 45 × 190217 = 8559765, minus 8388608 leaves 171157, so the wrap keeps the overshoot.
    EXPECT_EQ(osc.getPhase(), 45 * 190217 - 2048 * 4096);

    // Over one second the oscillator completes 1000 cycles (within the
    // truncation of the increment).
    osc.retrigger();
    int nWraps = 0;
    for (int n = 0; n < 44100; n++)
    {
        osc.generate_osc();
        nWraps += osc.isPhaseZero();
    }
    // 190217 × 44100 / 8388608 is about 999.995, so one second holds 999 wraps, within 0.005 of
    // 1000.
    EXPECT_EQ(nWraps, 999);
    EXPECT_NEAR(190217.0 * 44100 / (2048.0 * 4096), 1000.0, 0.005);
}

TEST(Oscillator, ReadsEntryZeroBeforeTheFirstRetrigger)
{
    std::vector<float> table = ramp(64);
    table[0] = 5.0f;
    CZorvOscillator osc;
    osc.setSampleRate(44100.0);
    osc.setTableSize(64);
    osc.setFrequency(441.0);
    osc.setBaseWaveTable(table.data());
    // No retrigger is called, yet entry 0 is read, so a new oscillator's phase already starts at
    // zero.
    EXPECT_EQ(osc.generate_osc(), 5.0f);
}

TEST(Oscillator, RateChangeRecomputesOnceARateIsSet)
{
    std::vector<float> table = ramp(2048);
    CZorvOscillator osc;
    setUp(osc, 44100.0, 2048, 1000.0, table.data());
    for (int n = 0; n < 10; n++)
        osc.generate_osc();
    osc.setSampleRate(48000.0);
    // A new rate zeroes the phase and rebuilds the increment from size over rate: 2048 / 48000 ×
    // 1000 × 4096 truncates to 174762.
    EXPECT_EQ(osc.getPhase(), 0);
    EXPECT_EQ(osc.getIncrement(), (int)(1000.0 * (2048.0 / 48000.0) * 4096));
    EXPECT_DOUBLE_EQ(osc.getSizeOverRate(), 2048.0 / 48000.0);

    // A smaller table folds the phase into itself and keeps the increment.
    for (int n = 0; n < 100; n++)
        osc.generate_osc();
    const int nIncrement = osc.getIncrement();
    osc.setTableSize(256);
    EXPECT_LT(osc.getPhase(), 256 * 4096);
    EXPECT_EQ(osc.getIncrement(), nIncrement);
}

TEST(Oscillator, LargestTableWrapsWithoutOverflow)
{
    std::vector<float> table(524288, 0.0f);
    CZorvOscillator osc;
    setUp(osc, 44100.0, 524288, 22049.9, table.data());
    // 524288 × 4096 is 2^31, so the mask is INT_MAX, the largest size the assertion allows.
    EXPECT_EQ(osc.getPhaseMask(), 2147483647);
    // The increment is close to 2^30, so phase + increment passes 2^31 every
    // other sample; the phase must stay inside the table (UBSan checks the
    // arithmetic).
    for (int n = 0; n < 1000; n++)
    {
        osc.generate_osc();
        ASSERT_GE(osc.getPhase(), 0);
    }
}

TEST(OscillatorDeathTest, Preconditions)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    CZorvOscillator osc;
    EXPECT_DEATH(osc.setSampleRate(0.0), "failed assertion `fSampleRate>0.0'");
    osc.setSampleRate(44100.0);
    EXPECT_DEATH(osc.setTableSize(0), "failed assertion `nTabSize>0'");
    // The size must be a power of two, and 3 rounds to 4.
    EXPECT_DEATH(osc.setTableSize(3), "failed assertion `\\(int\\)pow\\(2.0,floor\\(log\\(nTabSize\\)/log\\(2.0\\)\\+0.5\\)\\)==nTabSize'");
    // 1048576 × 4096 is 2^32, past the 2^31 limit.
    EXPECT_DEATH(osc.setTableSize(1048576), "failed assertion `nTabSize<=\\(2147483648/M_ACCURACY\\)'");
    osc.setTableSize(2048);
    EXPECT_DEATH(osc.setFrequency(22050.0), "failed assertion `nFreq>0.0 && nFreq<\\(m_fSampleRate\\*0.5\\)'");
    EXPECT_DEATH(osc.setFrequency(0.0), "failed assertion `nFreq>0.0");
    osc.setFrequency(22049.9);
    EXPECT_EQ(osc.getFrequency(), 22049.9);
    EXPECT_DEATH(osc.setBaseWaveTable(nullptr), "failed assertion `ptrData!=NULL'");
}
