#include "fft/zorvrealfft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
const double kPi = 3.14159265358979323846;

// Direct DFT with the kernel e^(-2 pi i k n / L), packed into the layout of
// the real FFT.
std::vector<double> directDFT(const std::vector<float>& x)
{
    const int n = (int)x.size();
    std::vector<double> spectrum(n, 0.0);
    for (int k = 0; k <= n / 2; k++)
    {
        double re = 0.0, im = 0.0;
        for (int t = 0; t < n; t++)
        {
            re += x[t] * std::cos(2.0 * kPi * k * t / n);
            im -= x[t] * std::sin(2.0 * kPi * k * t / n);
        }
        spectrum[k] = re;
        if (k > 0 && k < n / 2)
            spectrum[n / 2 + k] = im;
    }
    return spectrum;
}

std::vector<float> signal(int n, double (*f)(int, int))
{
    std::vector<float> x(n);
    for (int t = 0; t < n; t++)
        x[t] = (float)f(t, n);
    return x;
}
}

TEST(RealFFT, LayoutOfKnownSignals)
{
    struct Case
    {
        const char* strWhat;
        double (*f)(int, int);
        int nIndex;    // the one non-zero spectrum entry
        float fValue;
    };
    const Case cases[] = {
        {"DC", [](int, int) { return 1.0; }, 0, 16.0f},
        {"cosine at bin 3", [](int t, int n) { return std::cos(2 * kPi * 3 * t / n); }, 3, 8.0f},
        {"alternating (Nyquist)", [](int t, int) { return t % 2 ? -1.0 : 1.0; }, 8, 16.0f},
        // Imaginary part of bin 3 sits at L/2 + 3; negative with this kernel.
        {"sine at bin 3", [](int t, int n) { return std::sin(2 * kPi * 3 * t / n); }, 11, -8.0f},
    };
    CZorvRealFFT fft(16);
    ASSERT_TRUE(fft.isValid());
    EXPECT_EQ(fft.getLength(), 16);
    for (const Case& c : cases)
    {
        const std::vector<float> x = signal(16, c.f);
        std::vector<float> spectrum(16);
        fft.forward(x.data(), spectrum.data());
        for (int i = 0; i < 16; i++)
            EXPECT_NEAR(spectrum[i], i == c.nIndex ? c.fValue : 0.0f, 1e-5) << c.strWhat << " entry " << i;
    }
}

// Against a direct DFT, and inverse(forward(x)) = L x, for many lengths.
TEST(RealFFT, MatchesDirectDFTAndRoundTripsUnscaled)
{
    std::mt19937 random(717);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (int n : {1, 2, 4, 8, 16, 32, 256, 1024, 8192})
    {
        SCOPED_TRACE(n);
        std::vector<float> x(n);
        for (float& v : x)
            v = uniform(random);
        const std::vector<float> input = x;
        CZorvRealFFT fft(n);
        ASSERT_TRUE(fft.isValid());
        std::vector<float> spectrum(n), back(n);
        fft.forward(x.data(), spectrum.data());
        EXPECT_EQ(x, input) << "forward must not modify its input";

        const std::vector<double> expected = directDFT(x);
        // Float rounding of the output grows like sqrt(L) x |x|.
        const double fTolerance = 1e-5 * std::sqrt((double)n) + 1e-6;
        for (int i = 0; i < n; i++)
            ASSERT_NEAR(spectrum[i], expected[i], fTolerance) << "entry " << i;

        fft.inverse(spectrum.data(), back.data());
        for (int i = 0; i < n; i++)
            ASSERT_NEAR(back[i], n * x[i], n * 1e-5) << "sample " << i;
    }
}

TEST(RealFFT, InverseOfASingleBin)
{
    // Re = 1 at bin 2 and Im = 1 at bin 5 of L = 16 give 2 cos - 2 sin.
    CZorvRealFFT fft(16);
    std::vector<float> spectrum(16, 0.0f), out(16);
    spectrum[2] = 1.0f;
    spectrum[8 + 5] = 1.0f;
    fft.inverse(spectrum.data(), out.data());
    for (int t = 0; t < 16; t++)
        EXPECT_NEAR(out[t], 2 * std::cos(2 * kPi * 2 * t / 16) - 2 * std::sin(2 * kPi * 5 * t / 16), 1e-5) << t;
}

TEST(RealFFT, LengthsThatAreNotPowersOfTwoAreInvalid)
{
    for (int n : {0, -4, 3, 12, 3000})
    {
        CZorvRealFFT fft(n);
        EXPECT_FALSE(fft.isValid()) << n;
    }
}
