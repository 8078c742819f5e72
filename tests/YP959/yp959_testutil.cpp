#include "yp959_testutil.h"

#include <cmath>
#include <complex>

namespace yp959test {

namespace {

double power(const std::vector<float>& x, double rate, double f)
{
    std::complex<double> s = 0;
    const double w = 2 * 3.141592653589793 * f / rate;
    for (size_t n = 0; n < x.size(); ++n)
    {
        // Hann window against leakage from other harmonics.
        const double win = 0.5 - 0.5 * std::cos(2 * 3.141592653589793 * n / (x.size() - 1));
        s += x[n] * win * std::polar(1.0, -w * n);
    }
    return std::norm(s);
}

} // namespace

double measureFrequency(const std::vector<float>& x, double rate, double f0)
{
    // Golden-section search on the windowed DFT power within +-2 %.
    double a = f0 * 0.98, b = f0 * 1.02;
    const double g = 0.6180339887498949;
    double c = b - g * (b - a), d = a + g * (b - a);
    double pc = power(x, rate, c), pd = power(x, rate, d);
    for (int i = 0; i < 60; ++i)
    {
        if (pc > pd)
        {
            b = d, d = c, pd = pc;
            c = b - g * (b - a);
            pc = power(x, rate, c);
        }
        else
        {
            a = c, c = d, pc = pd;
            d = a + g * (b - a);
            pd = power(x, rate, d);
        }
    }
    return (a + b) / 2;
}

} // namespace yp959test

namespace yp959 {

// The engine's clock moved on for tests: built into the test programs only.
void CZorvZub2Synth::advanceTimeTicks(uint64_t n)
{
    m_nTimeTicks += n;
}

} // namespace yp959
