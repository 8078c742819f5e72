// The frame of a coefficient grid row: what the biquad filter (CZorvFilter in
// Blocks/zorvfilter.h) needs of a row to carry its state into or out of it
// when the row changes. It depends on that row alone (and on how loud its
// resonance step reads the band state, which the grid's formula gives), so
// the lookup server works it out once per row beside each grid (same row
// index), and a change of row while playing costs two small products of
// matrices instead of divisions and roots.
//
// A row b0, c1 = b1, c2 = b2, c3 = -a1, c4 = -a2 (all over a0) is played in
// direct form, y = b0 x + c1 x1 + c2 x2 + c3 y1 + c4 y2, with the state
// (x1, x2, y1, y2). The same row as a trapezoidal state-variable section
// (CZorvStateVariableSection) has the state S = (s1, s2), the band and low
// integrators, which the filter carries from row to row (as they are, but
// for the band state's scale below). A carry
// is two maps between them, each four columns of (band, low) or (x1, x2)
// pairs, four products and sums of pairs each way:
//   out of the row:  S = from0 x1 + from1 x2 + from2 y1 + from3 y2
//   into the row:    (x1, x2) = to0 s1 + to1 s2 + to2 y1 + to3 y2
// (the past outputs stay: the filter's state keeps y1, y2 and rewrites only
// the past inputs). The frame holds the way in (to0 to to2; to3 is (0,
// to2's first)) and the reciprocal of det (to0 to1): the way out is the
// way in solved for S,
//   S = (to0 to1)^-1 ((x1, x2) - to2 y1 - to3 y2),
// which the filter works out when it moves, a 2 x 2 inverse without a
// division. One cache line a row.
//
// How they come from the row. The direct form's two sums that carry into the
// next sample, z = (c1 x1 + c2 x2 + c3 y1 + c4 y2, c2 x1 + c4 y1), are
//   z = Cx (x1, x2) + Cy (y1, y2),  Cx = |c1 c2|, Cy = |c3 c4|
//                                        |c2  0|       |c4  0|
// and the section gives them as z = T (s1 / g, s2). The row's state-variable
// form (zorvstatevariable.h) gives t = 1 + c3 - c4 = 4/D, s = 1 - c3 - c4 =
// 4g^2/D (so g^2 = s / t), the input's share of the output m0 = (b0 - c1 +
// c2) / t, u = b0 - m0 and p = c1 + m0 c3 = m2 s/2; with q = m2 / 2 = p / s,
// the next output's sum is u s1 / g + r s2 with r = 2q - u; one step
// on without input, s1 goes to (t/2 - 1) s1 - g t/2 s2 and s2 to g t/2 s1 +
// (1 - s/2) s2, which with t - s = 2 c3 and t + s = 2 - 2 c4 leaves p - u
// and r - t q for the sum after it:
//   T = |u      r    |
//       |p - u  r - tq|.
// So z = V S with V = T diag(1/g, 1), and
//   out:  S = V^-1 (Cx x + Cy y),  V^-1 = diag(g, 1) T^-1;
//   into: x = Cx^-1 (V S - Cy y),  Cx^-1 = |0      1/c2     |
//                                          |1/c2  -c1 / c2^2|
// that is x1 = (z2 - c4 y1) / c2 and x2 = (z1 - c1 x1 - c3 y1 - c4 y2) / c2.
//
// The state is carried as it is, but for one case. The output is m0 x +
// m1 v1 + m2 v2, v1 the band and v2 the low output, and the band state s1
// holds the band output (at a band's centre, about the input over the
// damping k). A row reads it at m1: k for a band-pass at 0 dB, -k for a
// notch or a high-pass, 0 for a low-pass; the resonance sets k, over a
// range of 35 in the band grids. A narrow band's s1 read by a wide band's
// m1 came out at many times the band's level. So a move into a row that
// reads the band louder scales s1 down by the ratio of the two readings,
// and the band output goes on where it was; a move into a row that reads
// it softer leaves s1 as it is. Nothing is ever scaled up, so the state's
// norm still never grows without input, whatever the rows and however
// fast they move; and the low state, which a low-pass, high-pass or notch
// reads at a share the resonance does not change, is never touched.
//
// The reading is the resonance step's, the same at every cutoff: the
// lookup server gives each grid's |m1| as its formula has it with the
// cutoff at 0 (a band grid's k widens towards the top, where the prewarp
// keeps a band's width in octaves, and a cutoff jumping to the top scaled
// the band state down by that widening and clicked). So a cutoff move
// carries the state as the section's own integrators do. (Where no reading
// is given, as for a lone row, the row's own |m1|.) A weight on both states
// that followed the row's D = 1 + gk + g^2 as well, the band state's
// one-sample share of its output, moved with the cutoff over two to three
// decades: every cutoff move rescaled the state, and a band filter swept
// by an LFO clicked and rang at twice its held level.
//
// A row with no state of its own has no frame: T singular (no way out of
// it: the reciprocal is NaN) or c2 0 (no way in or out: the columns are
// NaN). A carry through them comes out NaN, and the filter then leaves the
// past inputs as they are.
//
// In doubles: a carry's products cancel (at low cutoffs the sums are small
// differences of large terms, the state's past inputs differences of large
// multiples of the past outputs), and a float column would lose the section's
// state to a few parts in ten million at every move.
#pragma once

#include "PluginFramework/Lookupserver/zorvstatevariable.h"

#include <cmath>
#include <cstddef>
#include <limits>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

struct alignas(64) CZorvFilterFrame
{
    double to[3][2];  // columns of (x1, x2) for s1, s2 and y1 (y2's is (0, to2's first))
    // The way out of the row is the inverse of to0, to1 (see above): its
    // determinant's reciprocal, worked out from the row rather than from
    // those columns, where it would cancel.
    double fInvDet;
    // How loud the row reads its band state, |m1| (see above), and its
    // reciprocal: a move's scale for s1 is a product of the old row's and
    // the new row's, without a division. In floats, to fill the cache line:
    // the scale is a gain, not a cancelling sum.
    float fBand, fInvBand;

    // Whether a move from row fo to row fn is a plain one: between two
    // rows with frames (see marked), and scaling nothing, the usual move
    // (the cutoff moved), told by one comparison.
    static bool plain(const CZorvFilterFrame* fo, const CZorvFilterFrame* fn)
    {
        return fo->fBand >= fn->fBand;
    }
    static bool readsLouder(const CZorvFilterFrame* fo, const CZorvFilterFrame* fn)
    {
        return fo->fBand < fn->fBand;
    }
    // The scale such a move gives the band state: the old row's reading
    // over the new one's where the new one reads louder, else 1 (a cutoff
    // move's readings are equal). In floats, and never above 1 whatever the
    // rounding.
    static double bandScale(const CZorvFilterFrame* fo, const CZorvFilterFrame* fn)
    {
        if (!readsLouder(fo, fn))
            return 1.0;
        const float r = fo->fBand * fn->fInvBand;
        return (double)(r < 1.0f ? r : 1.0f);
    }

    // Without branches, and with one division where the entries share a
    // divisor (det T and c2 from the reciprocal of their product), so that
    // a grid's frames fill fast.
    // ptrBand: the row's band reading (see above), or nullptr for the
    // row's own |m1|.
    static void build(const float* c, CZorvFilterFrame& f, const double* ptrBand = nullptr)
    {
        const double c1 = c[1], c2 = c[2], c3 = c[3], c4 = c[4];
        const CZorvStateVariableRow row(c);
        const double t = row.t, s = row.s, g = row.g, u = row.u, p = row.p;
        const double fInvG = 1.0 / g, q = p / s, r = 2.0 * q - u;
        const double t00 = u, t01 = r, t10 = p - u, t11 = r - t * q;
        const double fDet = t00 * t11 - t01 * t10;
        // A zero det T or c2 stands in as 1 for the reciprocal, and what
        // needs it comes out NaN.
        const bool bOut = fDet != 0.0, bTo = c2 != 0.0;
        const double fDetOr1 = bOut ? fDet : 1.0, fC2Or1 = bTo ? c2 : 1.0;
        const double fInvAll = 1.0 / (fDetOr1 * fC2Or1);
        const double fInvDetT = fC2Or1 * fInvAll, fScale = fDetOr1 * fInvAll;
        const double fNaN = std::numeric_limits<double>::quiet_NaN();
        // V's columns, then x1 from the second sum and x2 from the first.
        const double fTo = bTo ? 1.0 : fNaN;
        const double v00 = t00 * fInvG * fTo, v01 = t01 * fTo, v10 = t10 * fInvG * fTo, v11 = t11 * fTo;
        const double e0 = v10 * fScale, e1 = v11 * fScale, e2 = -c4 * fScale;
        set(f.to[0], e0, (v00 - c1 * e0) * fScale);
        set(f.to[1], e1, (v01 - c1 * e1) * fScale);
        set(f.to[2], e2, (-c3 - c1 * e2) * fScale);
        // det (to0 to1) = det (Cx^-1 V) = -det T / (g c2^2).
        f.fInvDet = bOut ? -g * c2 * c2 * fInvDetT : fNaN;
        setBand(f, ptrBand ? *ptrBand : std::fabs((u - 0.5 * p) * fInvG * (4.0 / t)));
        marked(f);
    }

    // A row's own |m1| is D (u - p/2) / g (D = 4/t; m2 g^2 = D p/2 in the
    // section's m1 = (D u - m2 g^2) / g). A low-pass reads its band state
    // at 0 (its own |m1| 0 but for the rows' rounding, far below a
    // high-pass's least, 0.01 at a Q of 100 or 0.005 at 200); it and a
    // reading that is no number are given one reading, kNoBand, so that no
    // move between them scales.
    static constexpr double kNoBand = 1e-6, kWidestBand = 1e12;

    // The frames of nRows rows of five floats: two rows at a time, each
    // lane the same operations in the same order as build, so that a frame
    // does not depend on the row it was paired with; an odd last row alone.
    // ptrBand: each row's band reading, or nullptr for the rows' own.
    static void buildAll(const float* ptrRows, size_t nRows, CZorvFilterFrame* ptrFrames,
                         const double* ptrBand = nullptr)
    {
        size_t r = 0;
        for (; r + 1 < nRows; r += 2)
            buildPair(ptrRows + r * 5, ptrFrames + r, ptrBand ? ptrBand + r : nullptr);
        if (r < nRows)
            build(ptrRows + r * 5, ptrFrames[r], ptrBand ? ptrBand + r : nullptr);
    }

private:
    typedef double Pair __attribute__((vector_size(16)));
    typedef decltype(Pair{} > Pair{}) PairMask;  // what a comparison of pairs gives

    // a where the mask is set, b elsewhere, bit by bit.
    static Pair select(PairMask m, Pair a, Pair b)
    {
        return (Pair)(((PairMask)a & m) | ((PairMask)b & ~m));
    }
    // Both roots in one instruction where there is one for it (SSE2's, part
    // of every x86-64): correctly rounded as the library's root is, so the
    // same bits as the plain form's std::sqrt, without its error path.
    static Pair sqrtOf(Pair v)
    {
#if defined(__x86_64__)
        return (Pair)_mm_sqrt_pd((__m128d)v);
#else
        return Pair{std::sqrt(v[0]), std::sqrt(v[1])};
#endif
    }

    // build for the rows at c and c + 5, without a branch but where the
    // frames are stored: the rows' own selects (the section's hold, a row
    // without a frame) are masks.
    static void buildPair(const float* c, CZorvFilterFrame* f, const double* ptrBand)
    {
        const Pair b0 = {c[0], c[5]}, c1 = {c[1], c[6]}, c2 = {c[2], c[7]},
                   c3 = {c[3], c[8]}, c4 = {c[4], c[9]};
        const Pair kOne = {1.0, 1.0}, kTiny = {1e-30, 1e-30};
        const Pair kNaN = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
        // CZorvStateVariableRow's t, s, g, u and p.
        const Pair t0 = 1.0 + c3 - c4, s0 = 1.0 - c3 - c4;
        const Pair t = select(t0 > kTiny, t0, kTiny), s = select(s0 > kTiny, s0, kTiny);
        const Pair g = sqrtOf(s / t);
        const Pair m0 = (b0 - c1 + c2) / t;
        const Pair u = b0 - m0, p = c1 + m0 * c3;
        // From here as build.
        const Pair fInvG = 1.0 / g, q = p / s, r = 2.0 * q - u;
        const Pair t00 = u, t01 = r, t10 = p - u, t11 = r - t * q;
        const Pair fDet = t00 * t11 - t01 * t10;
        const Pair kZero = {0.0, 0.0};
        const PairMask bOut = fDet != kZero, bTo = c2 != kZero;
        const Pair fDetOr1 = select(bOut, fDet, kOne), fC2Or1 = select(bTo, c2, kOne);
        const Pair fInvAll = 1.0 / (fDetOr1 * fC2Or1);
        const Pair fInvDetT = fC2Or1 * fInvAll, fScale = fDetOr1 * fInvAll;
        const Pair fTo = select(bTo, kOne, kNaN);
        const Pair v00 = t00 * fInvG * fTo, v01 = t01 * fTo, v10 = t10 * fInvG * fTo, v11 = t11 * fTo;
        const Pair e0 = v10 * fScale, e1 = v11 * fScale, e2 = -c4 * fScale;
        const Pair x0 = (v00 - c1 * e0) * fScale, x1 = (v01 - c1 * e1) * fScale,
                   x2 = (-c3 - c1 * e2) * fScale;
        const Pair fInvDet = select(bOut, -g * c2 * c2 * fInvDetT, kNaN);
        const Pair m = (u - 0.5 * p) * fInvG * (4.0 / t);
        const Pair fBand = ptrBand ? Pair{ptrBand[0], ptrBand[1]} : select(m < kZero, -m, m);
        for (int i = 0; i < 2; i++)
        {
            set(f[i].to[0], e0[i], x0[i]);
            set(f[i].to[1], e1[i], x1[i]);
            set(f[i].to[2], e2[i], x2[i]);
            f[i].fInvDet = fInvDet[i];
            setBand(f[i], fBand[i]);
            marked(f[i]);
        }
    }

    static void setBand(CZorvFilterFrame& f, double fBand)
    {
        // A band wider than any a grid of sense holds (a Q of hundreds of
        // octaves) reads as the widest a float's reciprocal still tells.
        if (!(fBand > kNoBand))
            fBand = kNoBand;
        else if (fBand > kWidestBand)
            fBand = kWidestBand;
        f.fBand = (float)fBand;
        f.fInvBand = (float)(1.0 / fBand);
    }
    // A row without a frame of its own (a NaN reciprocal or column) reads
    // its band at NaN, so that no comparison of readings holds for it and
    // the carry's one test on the readings also finds it (see framed in
    // Blocks/zorvfilter.h).
    static void marked(CZorvFilterFrame& f)
    {
        const double fAll = f.fInvDet + f.to[0][0];
        if (fAll != fAll)
            f.fBand = f.fInvBand = std::numeric_limits<float>::quiet_NaN();
    }
    static void set(double* ptrPair, double a, double b)
    {
        ptrPair[0] = a;
        ptrPair[1] = b;
    }
};
