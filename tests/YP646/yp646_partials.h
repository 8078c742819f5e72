// Spectral measurements the YP646 tests share: the pitch of a tone and the
// energy of a periodic signal that falls off its harmonics.
#pragma once

#include "fft/zorvrealfft.h"

#include <cmath>
#include <vector>

namespace yp646test {

// Power of each bin 0..L/2 of x (length a power of two), optionally with a
// Hann window.
inline std::vector<double> powerSpectrum(const std::vector<float>& x, bool bHann)
{
    const int n = (int)x.size();
    CZorvRealFFT fft(n);
    std::vector<float> in(x), spectrum(n);
    if (bHann)
        for (int i = 0; i < n; ++i)
            in[i] = (float)(x[i] * (0.5 - 0.5 * std::cos(2.0 * M_PI * i / n)));
    fft.forward(in.data(), spectrum.data());
    std::vector<double> p(n / 2 + 1);
    p[0] = (double)spectrum[0] * spectrum[0];
    p[n / 2] = (double)spectrum[n / 2] * spectrum[n / 2];
    for (int k = 1; k < n / 2; ++k)
        p[k] = (double)spectrum[k] * spectrum[k] + (double)spectrum[n / 2 + k] * spectrum[n / 2 + k];
    return p;
}

// The frequency of the strongest peak within +-fSearchCents of fExpected:
// Hann window and a Gaussian fit through the peak bin and its neighbours.
inline double measurePitch(const std::vector<float>& x, double fRate, double fExpected, double fSearchCents = 60.0)
{
    const int n = (int)x.size();
    const std::vector<double> p = powerSpectrum(x, true);
    const double fBin = fRate / n;
    int lo = (int)std::floor(fExpected * std::pow(2.0, -fSearchCents / 1200.0) / fBin);
    int hi = (int)std::ceil(fExpected * std::pow(2.0, fSearchCents / 1200.0) / fBin);
    if (lo < 1)
        lo = 1;
    if (hi > n / 2 - 1)
        hi = n / 2 - 1;
    int best = lo;
    for (int k = lo; k <= hi; ++k)
        if (p[k] > p[best])
            best = k;
    const double a = std::log(p[best - 1] + 1e-30), b = std::log(p[best] + 1e-30), c = std::log(p[best + 1] + 1e-30);
    const double d = 0.5 * (a - c) / (a - 2.0 * b + c);
    return (best + d) * fBin;
}

inline double cents(double f, double fReference) { return 1200.0 * std::log2(f / fReference); }

// Harmonic and off-harmonic energy of a signal whose fundamental lies exactly
// on bin m of a length-L rectangular transform (an integer number of cycles
// in the window). Bins within +-guard of a multiple of m count as harmonic.
struct AliasReport
{
    double harmonicEnergy = 0.0;
    double aliasEnergy = 0.0;
    double fundamentalPower = 0.0;
    double strongestAliasPower = 0.0;

    // One bin's power, counted as harmonic or as alias.
    void add(double fPower, bool bHarmonic)
    {
        if (bHarmonic)
            harmonicEnergy += fPower;
        else
        {
            aliasEnergy += fPower;
            if (fPower > strongestAliasPower)
                strongestAliasPower = fPower;
        }
    }
};

inline AliasReport measureAliases(const std::vector<float>& x, int m, int guard = 1)
{
    const std::vector<double> p = powerSpectrum(x, false);
    AliasReport r;
    r.fundamentalPower = p[m];
    for (int k = 1; k < (int)p.size(); ++k)
    {
        const int nearest = (int)std::lround((double)k / m) * m;
        r.add(p[k], nearest > 0 && std::abs(k - nearest) <= guard);
    }
    return r;
}

// As above for any fundamental f0 (Hann window): bins within +-guard of a
// harmonic below half the rate count as harmonic, everything else above
// 20 Hz as alias.
inline AliasReport measureAliasesAt(const std::vector<float>& x, double fRate, double f0, int guard = 4)
{
    const int n = (int)x.size();
    const std::vector<double> p = powerSpectrum(x, true);
    const double fBin = fRate / n;
    std::vector<bool> harmonic(p.size(), false);
    for (int h = 1; h * f0 < fRate / 2; ++h)
    {
        const int c = (int)std::lround(h * f0 / fBin);
        for (int k = c - guard; k <= c + guard; ++k)
            if (k > 0 && k < (int)p.size())
                harmonic[k] = true;
    }
    AliasReport r;
    const int c0 = (int)std::lround(f0 / fBin);
    for (int k = c0 - guard; k <= c0 + guard; ++k)
        r.fundamentalPower += p[k];
    for (int k = (int)(20.0 / fBin) + 1; k < (int)p.size(); ++k)
        r.add(p[k], harmonic[k]);
    return r;
}

inline double decibels(double fPowerRatio) { return 10.0 * std::log10(fPowerRatio); }

} // namespace yp646test
