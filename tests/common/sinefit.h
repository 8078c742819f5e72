// Pitch of a recorded tone as a listener's tuner reads it: the frequency of
// the sinusoid that fits the recording, and its distance from a reference in
// cents.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace zorvtest
{

// Frequency of the one sinusoid in x (sampled at fRate), in Hz; 0 when x
// holds fewer than two periods. A first estimate from the positive-going
// zero crossings is refined by a phase fit: the tone is demodulated at the
// estimate over both halves of the recording (each under a Hann window), and
// the phase it gains from the first half to the second is the remaining
// frequency error times the halves' distance. Two passes bring the fit to
// well below a hundredth of a cent for tones of a few periods and more.
inline double fittedFrequency(const std::vector<float>& x, double fRate)
{
    double fFirst = -1.0, fLast = -1.0;
    int nCrossings = 0;
    for (size_t i = 1; i < x.size(); i++)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = double(i - 1) + double(-x[i - 1]) / double(x[i] - x[i - 1]);
            if (fFirst < 0.0)
                fFirst = t;
            fLast = t;
            nCrossings++;
        }
    }
    if (nCrossings < 3)
        return 0.0;
    double f = (nCrossings - 1) * fRate / (fLast - fFirst);
    const size_t nHalf = x.size() / 2;
    for (int nPass = 0; nPass < 2; nPass++)
    {
        std::complex<double> z[2];
        for (int h = 0; h < 2; h++)
        {
            for (size_t k = 0; k < nHalf; k++)
            {
                const size_t n = h * nHalf + k;
                const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(k) / double(nHalf));
                const double fPhase = -2.0 * M_PI * f * double(n) / fRate;
                z[h] += double(x[n]) * w * std::complex<double>(std::cos(fPhase), std::sin(fPhase));
            }
        }
        const double fAdvance = std::arg(z[1] * std::conj(z[0]));
        f += fAdvance * fRate / (2.0 * M_PI * double(nHalf));
    }
    return f;
}

inline double centsBetween(double fMeasured, double fReference)
{
    return 1200.0 * std::log2(fMeasured / fReference);
}

} // namespace zorvtest
