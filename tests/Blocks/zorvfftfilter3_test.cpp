/*
 * Checks a block that filters one buffer of n samples from a source into a destination, keeping
 * spectrum bins below a cutoff bin and removing those at or above it. Bad settings must make both
 * isValid and process_FFTfilter return 0 and leave every destination sample as it was. The bins
 * are rate / (4n) wide, since the transform is 4n long. A direct DFT of the one cycle measures
 * which harmonics survive. The last test calls the out-of-place transforms directly.
 */
#include "Blocks/zorvfftfilter3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
const double kPi = 3.14159265358979323846;

// Amplitude of harmonic k of one cycle, by direct DFT.
double harmonic(const std::vector<float>& x, int k)
{
    const int n = (int)x.size();
    double re = 0.0, im = 0.0;
    for (int t = 0; t < n; t++)
    {
        re += x[t] * std::cos(2 * kPi * k * t / n);
        im -= x[t] * std::sin(2 * kPi * k * t / n);
    }
    // The DC term is divided by n, and the others are doubled because a real signal splits each
    // harmonic between bins k and n-k. For a ±1 square, harmonic 1 comes out as 4/π.
    return std::sqrt(re * re + im * im) * (k == 0 ? 1.0 : 2.0) / n;
}
}

TEST(FFTfilter, InvalidSettingsLeaveTheDestinationUntouched)
{
    std::vector<float> src(2048, 0.5f), dst(2048, 7.0f);
    struct Case { const char* strWhat; int n; double fRate, fCutoff; bool bSrc, bDst; };
    const Case cases[] = {
        {"cutoff at half the rate", 2048, 44100.0, 22050.0, true, true},
        {"cutoff above half the rate", 2048, 44100.0, 30000.0, true, true},
        {"not a power of two", 3000, 44100.0, 1000.0, true, true},
        {"zero length", 0, 44100.0, 1000.0, true, true},
        {"negative cutoff", 2048, 44100.0, -1.0, true, true},
        {"NaN cutoff", 2048, 44100.0, std::nan(""), true, true},
        {"rate 0", 2048, 0.0, 1000.0, true, true},
        {"negative rate", 2048, -44100.0, -30000.0, true, true},
        {"no source", 2048, 44100.0, 1000.0, false, true},
        {"no destination", 2048, 44100.0, 1000.0, true, false},
    };
    for (const Case& c : cases)
    {
        CZorvFFTfilter3 filter(c.n, c.bSrc ? src.data() : nullptr, c.bDst ? dst.data() : nullptr,
                               c.fRate, c.fCutoff);
        EXPECT_EQ(filter.isValid(), 0) << c.strWhat;
        EXPECT_EQ(filter.process_FFTfilter(), 0) << c.strWhat;
        for (float v : dst)
            ASSERT_EQ(v, 7.0f) << c.strWhat;
    }
    // The rate is 44100, so the limit is 22050 Hz; 22049 Hz is the last whole-number cutoff below
    // it and must be accepted.
    CZorvFFTfilter3 justBelow(2048, src.data(), dst.data(), 44100.0, 22049.0);
    EXPECT_EQ(justBelow.isValid(), 1);
}

TEST(FFTfilter, SineBelowTheCutoffPassesUnchanged)
{
    const int n = 2048;
    std::vector<float> src(n), dst(n);
    for (int t = 0; t < n; t++)
        src[t] = (float)std::sin(2 * kPi * t / n);
    CZorvFFTfilter3 filter(n, src.data(), dst.data(), 44100.0, 1000.0);
    ASSERT_EQ(filter.isValid(), 1);
    // One bin is 44100 / 8192 ≈ 5.38 Hz wide, so a 1000 Hz cutoff gives floor(185.8) = 185. The
    // sine's one cycle sits on bin 4, far below that.
    EXPECT_EQ(filter.getCutoffBin(), (int)std::floor(1000.0 / (44100.0 / (4 * n))));
    EXPECT_EQ(filter.process_FFTfilter(), 1);
    for (int t = 0; t < n; t++)
        ASSERT_NEAR(dst[t], src[t], 1e-5) << t;
}

TEST(FFTfilter, SquareLosesExactlyTheHarmonicsAtOrAboveTheCutoff)
{
    // N = 64 at 44100: fundamental 689 Hz on bin 4 of 256. A 5000 Hz cutoff
    // is bin 29, so harmonics 1 to 7 (bins 4 to 28) stay and 8 up go.
    const int n = 64;
    std::vector<float> src(n), dst(n);
    for (int t = 0; t < n; t++)
        src[t] = t < n / 2 ? 1.0f : -1.0f;
    CZorvFFTfilter3 filter(n, src.data(), dst.data(), 44100.0, 5000.0);
    // One bin is 44100 / 256 ≈ 172.3 Hz wide, and 5000 / 172.3 ≈ 29.02, which floors to 29.
    // Harmonic k lies on bin 4k, so harmonic 7 (bin 28) stays and harmonic 8 (bin 32) goes.
    ASSERT_EQ(filter.getCutoffBin(), 29);
    ASSERT_EQ(filter.process_FFTfilter(), 1);
    for (int k = 0; k < n / 2; k++)
    {
        if (k <= 7)
            EXPECT_NEAR(harmonic(dst, k), harmonic(src, k), 1e-5) << "harmonic " << k;
        else
            EXPECT_NEAR(harmonic(dst, k), 0.0, 1e-5) << "harmonic " << k;
    }
    // The odd harmonics of a ±1 square have amplitude 4/(kπ), so the 7th is about 0.182.
    EXPECT_NEAR(harmonic(dst, 7), 4.0 / (7 * kPi), 0.01);  // still a square's 7th
}

TEST(FFTfilter, CutoffBelowTheFirstBinGivesSilence)
{
    const int n = 64;
    std::vector<float> src(n), dst(n, 9.0f);
    for (int t = 0; t < n; t++)
        src[t] = 0.25f + (float)std::sin(2 * kPi * t / n);
    // 44100 / 256 = 172 Hz per bin: 100 Hz resolves to bin 0, DC included.
    CZorvFFTfilter3 filter(n, src.data(), dst.data(), 44100.0, 100.0);
    ASSERT_EQ(filter.getCutoffBin(), 0);
    ASSERT_EQ(filter.process_FFTfilter(), 1);
    for (float v : dst)
        ASSERT_NEAR(v, 0.0f, 1e-6);
}

TEST(FFTfilter, OutOfPlaceTransformsRoundTrip)
{
    const int n = 16;
    std::vector<float> src(n, 0.0f), dst(n);
    CZorvFFTfilter3 filter(n, src.data(), dst.data(), 44100.0, 1000.0);
    // A buffer of 16 samples gives a transform of 4 × 16 = 64.
    ASSERT_EQ(filter.getTransformLength(), 64);
    std::vector<float> x(64), spectrum(64), back(64);
    for (int t = 0; t < 64; t++)
        x[t] = (float)std::cos(0.3 * t) + 0.1f * t;
    filter.forwardoutofplace(x.data(), spectrum.data());
    double fSum = 0.0;
    for (float v : x)
        fSum += v;
    // The forward transform is unscaled, so bin 0 holds the plain sum of the 64 inputs.
    EXPECT_NEAR(spectrum[0], fSum, 1e-3);  // unscaled DC
    filter.inverseoutofplace(spectrum.data(), back.data());
    for (int t = 0; t < 64; t++)
        ASSERT_NEAR(back[t], x[t], 1e-5) << t;  // divided by 4N once
}
