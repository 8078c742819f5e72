// The frame of a coefficient grid row: what the biquad filter (CZorvFilter in
// Blocks/zorvfilter.h) needs of a row to carry its state into or out of it
// when the row changes. It depends on that row alone (and on its resonance
// step's weight, which the grid's formula gives), so
// the lookup server works it out once per row beside each grid (same row
// index), and a change of row while playing costs two small products of
// matrices instead of divisions and roots.
//
// A row b0, c1 = b1, c2 = b2, c3 = -a1, c4 = -a2 (all over a0) is played in
// direct form, y = b0 x + c1 x1 + c2 x2 + c3 y1 + c4 y2, with the state
// (x1, x2, y1, y2). The same row as a trapezoidal state-variable section
// (CZorvStateVariableSection) has the state S = (s1, s2), the band and low
// integrators, which the filter carries from row to row (at the row's
// weight, below). A carry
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
// The state is carried at the row's weight. The output is m0 x + m1 v1 +
// m2 v2, v1 the band and v2 the low output; each integrator reaches its
// own output as v1 = s1 / D + ... and v2 = s2 + ... (D = 1 + gk + g^2). So
// the row weighs its state by W = |(m1 / D, m2)|. A band-pass or a notch
// at 0 dB reads its band at m1 = k, the damping, which the resonance moves
// over a range of 35: carried as it is, a narrow band's state read by a
// wide band came out at many times the band's level, and a wide band's
// state read by a narrow one dropped to a fraction of it, and the note
// clicked either way.
//
// But W also moves with the cutoff (D does, over two to three decades in
// a band grid), and a carry that rescaled the state at every cutoff move
// made a band filter swept by an LFO click and ring at twice its held
// level. So a cutoff move carries the state as the section's own
// integrators do, and the resonance step has a weight of its own, the
// same at every cutoff: the lookup server gives a band-pass or notch
// grid's steps their damping with the cutoff at 0, 2 sinh Q (before D and
// the prewarp). A move between equal step weights (a cutoff move) scales
// nothing.
//
// A step of the resonance (a steps' ratio under kJump either way), as a
// sweep or an LFO moves it, scales the band state alone, down by the
// steps' ratio where the band widens, and leaves it where the band
// narrows: a band narrowing step by step has the time to take its level
// from the input, and one scaled at every step damped the band and left
// its low state to ring high up. So does any move high up (a row's g over
// kHighG), where D grows with the damping and W hardly moves with the
// resonance.
//
// A jump of the resonance at a low cutoff scales by W old over W new,
// reckoned with the steps' weights for the rows' dampings at the old
// row's cutoff, at the new row's and each at its own, never by more than
// the steps' ratio: where the band widens, the band state by the least of
// them and the low state by the most, never up; where it narrows, the
// band state up by the least, never down (so that a cutoff moving beside
// the resonance adds nothing), the low state not at all. Without input the
// state then grows only at a jump narrowing the band, by no more than the
// steps' ratio, and a band state scaled up by a narrowing is scaled down
// by the widening back.
//
// A low-pass reads no band state: its steps weigh 1 and nothing is scaled.
// A high-pass reads its low state at 1 whatever its resonance, and scaling
// that state would step its output; it reads its band state at the
// damping 1/Q. Its steps weigh that reading, marked below 0: a move into a
// step that reads the band louder (Q falling) scales the band state alone
// down by the ratio of the readings, and nothing is ever scaled up, so
// the state's own norm never grows.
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

#include <algorithm>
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
    // The resonance step's weight (see above; below 0, it marks a grid
    // whose band state alone is scaled) and the row's g where the step's
    // weight is given (0 where it is the row's own). In floats, to fill the
    // cache line: a scale is a gain, not a cancelling sum.
    float fWeight, fG;

    // Whether a move from row fo to row fn is a plain one: between two
    // rows with frames (see marked), and scaling nothing, the usual move
    // (the cutoff moved), told by one comparison.
    static bool plain(const CZorvFilterFrame* fo, const CZorvFilterFrame* fn)
    {
        return fo->fWeight == fn->fWeight;
    }
    // What a move scales the band and the low state by. Divisions: only
    // moves of the resonance take them, out of the render loops.
    struct Scales
    {
        double fBand, fLow;
    };
    static Scales scales(const CZorvFilterFrame* fo, const CZorvFilterFrame* fn)
    {
        if (plain(fo, fn))
            return {1.0, 1.0};
        const double fSteps = (double)fo->fWeight / (double)fn->fWeight;
        const double fDown = fSteps < 1.0 ? fSteps : 1.0;
        if (fo->fWeight < 0.0f || fn->fWeight < 0.0f)
        {
            // The band state alone, and only down (and nothing between
            // grids of the two kinds).
            return {fo->fWeight < 0.0f && fn->fWeight < 0.0f ? fDown : 1.0, 1.0};
        }
        // A step of a sweep, or any move high up: the band state alone,
        // down where the band widens.
        const bool bJump = fSteps >= kJump || fSteps * kJump <= 1.0;
        if (!bJump || fo->fG > kHighG || fn->fG > kHighG)
            return {fDown, 1.0};
        // W old over W new, the steps' weights standing for the rows'
        // dampings (D = 1 + g k + g^2): at the old row's cutoff, at the new
        // row's, and each at its own.
        const double fOld = fo->fWeight, fNew = fn->fWeight, go = fo->fG, gn = fn->fG;
        const double fDoo = 1.0 + go * fOld + go * go, fDon = 1.0 + go * fNew + go * go;
        const double fDno = 1.0 + gn * fOld + gn * gn, fDnn = 1.0 + gn * fNew + gn * gn;
        const double fAtOld = fSteps * fDon / fDoo, fAtNew = fSteps * fDnn / fDno, fOwn = fSteps * fDnn / fDoo;
        const double fLeast = std::min(std::min(fAtOld, fAtNew), std::min(fOwn, fSteps));
        if (fSteps < 1.0)
        {
            // Widening: the band state by the least, the low state by the
            // most, never up.
            const double fMost = std::max(std::max(fAtOld, fAtNew), fOwn);
            return {fLeast, fMost < 1.0 ? fMost : 1.0};
        }
        // Narrowing: the band state up by the least, so that a cutoff
        // moving beside the resonance adds nothing, never down.
        return {fLeast > 1.0 ? fLeast : 1.0, 1.0};
    }

    // Without branches, and with one division where the entries share a
    // divisor (det T and c2 from the reciprocal of their product), so that
    // a grid's frames fill fast.
    // ptrWeight: the row's weight (see above), or nullptr for the row's
    // own.
    static void build(const float* c, CZorvFilterFrame& f, const double* ptrWeight = nullptr)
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
        const double fBand = (u - 0.5 * p) * fInvG, fLow = 2.0 * q;
        setWeight(f, ptrWeight ? *ptrWeight : std::sqrt(fBand * fBand + fLow * fLow), ptrWeight ? g : 0.0);
        marked(f);
    }

    // A row's own weight is |(m1 / D, m2)|, with m1 / D = (u - p/2) / g
    // (D = 4/t; m2 g^2 = D p/2 in the section's m1 = (D u - m2 g^2) / g) and
    // m2 = 2q; it stands for the step's weight where none is given. A
    // weight that is no number, or none, is given the least, kLeastWeight,
    // so that no move between such rows scales.
    static constexpr double kLeastWeight = 1e-6, kMostWeight = 1e12;
    // A jump: a steps' ratio of kJump or more either way; high up: a row's
    // g above kHighG (see above).
    static constexpr double kJump = 1.5, kHighG = 0.1;

    // The frames of nRows rows of five floats: two rows at a time, each
    // lane the same operations in the same order as build, so that a frame
    // does not depend on the row it was paired with; an odd last row alone.
    // ptrWeight: each row's weight, or nullptr for the rows' own.
    static void buildAll(const float* ptrRows, size_t nRows, CZorvFilterFrame* ptrFrames,
                         const double* ptrWeight = nullptr)
    {
        size_t r = 0;
        for (; r + 1 < nRows; r += 2)
            buildPair(ptrRows + r * 5, ptrFrames + r, ptrWeight ? ptrWeight + r : nullptr);
        if (r < nRows)
            build(ptrRows + r * 5, ptrFrames[r], ptrWeight ? ptrWeight + r : nullptr);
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
    static void buildPair(const float* c, CZorvFilterFrame* f, const double* ptrWeight)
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
        const Pair fBand = (u - 0.5 * p) * fInvG, fLow = 2.0 * q;
        const Pair fWeight = ptrWeight ? Pair{ptrWeight[0], ptrWeight[1]} : sqrtOf(fBand * fBand + fLow * fLow);
        const Pair fG = ptrWeight ? g : kZero;
        for (int i = 0; i < 2; i++)
        {
            set(f[i].to[0], e0[i], x0[i]);
            set(f[i].to[1], e1[i], x1[i]);
            set(f[i].to[2], e2[i], x2[i]);
            f[i].fInvDet = fInvDet[i];
            setWeight(f[i], fWeight[i], fG[i]);
            marked(f[i]);
        }
    }

    static double boundWeight(double fWeight)
    {
        // A band wider than any a grid of sense holds (a Q of hundreds of
        // octaves) weighs as the most a float tells with its reciprocal;
        // the sign is kept.
        const double fSign = fWeight < 0.0 ? -1.0 : 1.0, fSize = fSign * fWeight;
        if (!(fSize > kLeastWeight))
            return fSign * kLeastWeight;
        return fSign * (fSize > kMostWeight ? kMostWeight : fSize);
    }
    static void setWeight(CZorvFilterFrame& f, double fWeight, double g)
    {
        f.fWeight = (float)boundWeight(fWeight);
        f.fG = (float)g;
    }
    // A row without a frame of its own (a NaN reciprocal or column) weighs
    // NaN, so that no comparison of weights holds for it and the carry's
    // one test on the weights also finds it (see framed in
    // Blocks/zorvfilter.h).
    static void marked(CZorvFilterFrame& f)
    {
        const double fAll = f.fInvDet + f.to[0][0];
        if (fAll != fAll)
            f.fWeight = f.fG = std::numeric_limits<float>::quiet_NaN();
    }
    static void set(double* ptrPair, double a, double b)
    {
        ptrPair[0] = a;
        ptrPair[1] = b;
    }
};
