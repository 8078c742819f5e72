// A biquad row as a trapezoidal state-variable section: the one derivation
// that the section (YP646's filter, and the shared filter's plain form) and
// the frames between a row's direct form and that section (zorvfilterframe.h)
// all read.
//
// The row is y = (b0 + b1/z + b2/z^2) / (1 - c3/z - c4/z^2), five floats
// b0/a0, b1/a0, b2/a0, -a1/a0, -a2/a0. The section's denominator, with g =
// tan(w/2) and damping k, normalised the same way, is 1 - 2(1 - g^2)/D /z +
// ... with D = 1 + gk + g^2, so
//   t = 1 + c3 - c4 = 4/D,  s = 1 - c3 - c4 = 4g^2/D,  1 + c4 = 2gk/D,
// and the mix of input, band and low outputs that gives the numerator
// follows from matching the three powers of 1/z. A row with its poles inside
// the unit circle has t, s and 1 + c4 all positive; at the edge of
// stability they are held just above 0.
#pragma once

#include <cmath>

struct CZorvStateVariableRow
{
    double t, s, g;      // 4/D, 4g^2/D, tan(w/2)
    double m0;           // the input's share of the output
    double u, p;         // b0 - m0, and b1 + m0 c3 (= m2 s / 2)
    double a1, a2, a3;   // 1/D, g/D, g^2/D
    double m1, m2;       // the band and low outputs' shares

    explicit CZorvStateVariableRow(const float* c)
    {
        const double b0 = c[0], b1 = c[1], b2 = c[2], c3 = c[3], c4 = c[4];
        t = hold(1.0 + c3 - c4);
        s = hold(1.0 - c3 - c4);
        g = std::sqrt(s / t);
        const double k = hold(2.0 * (1.0 + c4) / (t * g));
        const double d = 1.0 + g * (g + k);
        a1 = 1.0 / d;
        a2 = g * a1;
        a3 = g * a2;
        m0 = (b0 - b1 + b2) / t;
        u = b0 - m0;
        p = b1 + m0 * c3;
        m2 = d * p / (2.0 * g * g);
        m1 = (d * u - m2 * g * g) / g;
    }

private:
    static double hold(double v)
    {
        constexpr double kTiny = 1e-30;
        return v > kTiny ? v : kTiny;
    }
};
