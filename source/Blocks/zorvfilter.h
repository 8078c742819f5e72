// One biquad section whose coefficients come from a precomputed grid (rows of
// b0/a0, b1/a0, b2/a0, -a1/a0, -a2/a0 built by the lookup server). Choosing a
// cutoff or resonance step only moves the row; no coefficient is computed
// while playing. The grid is not owned.
//
// A row is played in direct form, but the state is not simply carried into
// a new row: the direct form's past inputs and outputs fit only the row that
// made them, and a row that changes every few samples (a fast LFO, an
// envelope sweep with resonance) pumped energy into them until the output
// ran away. When the row changes, the state is rewritten so that it stands
// for the same state of a trapezoidal state-variable section (see
// CZorvStateVariableSection, the plain form) carried into the new row, its
// states scaled by the rows' weights where the resonance moves (a cutoff
// move scales nothing); that state never grows in norm without input but
// where a jump of the resonance narrows a band, and there by no more than
// the steps' ratio, so moving rows cannot run it away, and the band output
// goes on where it was when the band jumps. At a fixed row nothing is
// rewritten and the output is the direct form's.
//
// The rewrite is linear, and each side of it depends on one row only (the
// state's scale on both rows' weights): the section's state S
// out of the old row's direct-form state, and the new row's past inputs
// for S and the past outputs. Those two maps are the row's frame (PluginFramework/Lookupserver/zorvfilterframe.h, where they
// are derived), built with the grid beside it, row for row; a move costs
// the old row's way in undone (its 2 x 2 part inverted through the
// determinant's reciprocal the frame holds) and the new row's way in taken,
// about as many products as two 2 x 4 maps.
//
// Calling order: setCoefficients, setTableSize, setResonance and setCutoff,
// flush, then process_filter once per sample (or process_run for a run).
#pragma once

#include <cmath>
#include <cstddef>

#include "PluginFramework/Lookupserver/zorvfilterframe.h"

// The plain form: one trapezoidal state-variable section playing a row of
// the grid (see zorvstatevariable.h). A change of row scales its
// integrators' states as the rows' frames say (zorvfilterframe.h): a band
// widening scales the band state down by the steps' ratio, so that a
// band-pass moving to a wider band takes its state at the old band's
// level, not at many times it; at a low cutoff a jump of the resonance
// scales the low state down with it, and a jump narrowing the band scales
// the band state up, so that the band goes on at its level instead of
// dropping. A move between rows that are not both framed keeps the states.
struct CZorvStateVariableSection
{
    double a1 = 0.0, a2 = 0.0, a3 = 0.0;  // 1/D, g/D, g^2/D
    double m0 = 0.0, m1 = 0.0, m2 = 0.0;  // output mix of input, band and low
    double s1 = 0.0, s2 = 0.0;            // integrator states
    const CZorvFilterFrame* ptrFrame = nullptr;
    const float* ptrRow = nullptr;

    void setRow(const float* c, const CZorvFilterFrame* f)
    {
        if (c == ptrRow)
            return;
        const CZorvStateVariableRow row(c);
        if (ptrFrame != nullptr && ptrFrame->fWeight == ptrFrame->fWeight && f->fWeight == f->fWeight)
        {
            const CZorvFilterFrame::Scales k = CZorvFilterFrame::scales(ptrFrame, f);
            s1 *= k.fBand;
            s2 *= k.fLow;
        }
        ptrFrame = f;
        ptrRow = c;
        a1 = row.a1;
        a2 = row.a2;
        a3 = row.a3;
        m0 = row.m0;
        m1 = row.m1;
        m2 = row.m2;
    }
    double process(double x)
    {
        const double v3 = x - s2;
        const double v1 = a1 * s1 + a2 * v3;  // band
        const double v2 = s2 + a2 * s1 + a3 * v3;  // low
        s1 = 2.0 * v1 - s1;
        s2 = 2.0 * v2 - s2;
        return m0 * x + m1 * v1 + m2 * v2;
    }
};

class CZorvFilter
{
public:
    CZorvFilter();

    // A grid and its rows' frames (the lookup server's, or built with
    // CZorvFilterFrame::buildAll), in the same row order.
    void setCoefficients(float* ptrData, const CZorvFilterFrame* ptrFrames);
    void setTableSize(int nCutSteps, int nQsteps);
    // Inline: a voice moves its rows inside its render loop, where a call
    // would make it set aside every register it holds.
    void setCutoff(int nCutoff) { setCutoffStep(nCutoff); }
    void setResonance(int nResonance) { setResonanceStep(nResonance); }

    // A silent state fits every row.
    void flush()
    {
        m_fState[kY1] = m_fState[kY2] = m_fState[kX1] = m_fState[kX2] = 0.0;
        m_nStateRow = m_nRow;
    }

    inline double process_filter(double x)
    {
        settle();
        Section<double> s = section();
        s.step(x);
        keep(s);
        return x;
    }

    // Filters n samples in place with the current row: the same arithmetic
    // as n calls of process_filter, with the coefficients and the state in
    // registers for the run instead of memory.
    __attribute__((always_inline)) inline void process_run(double* ptrData, int n)
    {
        process_moving<1>(*this, *this, ptrData, 0, n, [n](int) { return n; }, [](int) {});
    }

    // One filter (kSections 1: b) or two in cascade (kSections 2: a, then
    // b) over samples nFrom to nTo - 1 in place, their rows moving inside:
    // next(k) gives the first sample after k at which a move is due (nTo at
    // most) and moves(k) moves both filters' rows there. The same arithmetic
    // as process_filter sample by sample with the moves between, with the
    // states in registers from end to end.
    //
    // The state sits in two-lane registers. Alone, both lanes alike: the
    // delay line then shifts by whole-register copies, which cost nothing,
    // where an AVX build copies lone doubles by instructions that wait in
    // the feedback path. In cascade, a in the first lane and b in the
    // second, two samples behind: while a takes sample k, b takes a's output
    // for sample k - 2, and takes each move two samples after a does. One
    // sample behind, b's input would be the vector just summed, and each
    // sample would wait for the whole sum of the one before (a product and
    // four sums); two behind, that wait is spread over two samples, and each
    // section's own feedback sets the pace.
    template <int kSections, class TNext, class TMoves>
    __attribute__((always_inline)) static inline void process_moving(CZorvFilter& a, CZorvFilter& b,
                                                                     double* ptrData, int nFrom, int nTo,
                                                                     TNext next, TMoves moves)
    {
        a.settle();
        b.settle();
        if (kSections == 1)
        {
            const Section<double> first = b.section();
            Section<v2> s = lanes(first, first);
            auto one = [&](int j) __attribute__((always_inline)) {
                v2 v = {ptrData[j], ptrData[j]};
                s.step(v);
                ptrData[j] = v[0];
            };
            int k = nFrom;
            for (;;)
            {
                k = steps(k, next(k), one);
                if (k >= nTo)
                    break;
                moves(k);
                // Both lanes hold the same state: carry it once.
                takeRow(s, b, 0);
                const Section<double> first = lane(s, 0);
                s = lanes(first, first);
            }
            b.keep(lane(s, 0));
            return;
        }
        // Too short to fill the pipeline below: sample by sample (each
        // section sees its own samples in the same order either way).
        if (nTo - nFrom < 3)
        {
            for (int k = nFrom;;)
            {
                const int nStop = next(k);
                for (; k < nStop; k++)
                    ptrData[k] = b.process_filter(a.process_filter(ptrData[k]));
                if (k >= nTo)
                    break;
                moves(k);
            }
            return;
        }
        // b's rows from moves it has still to reach, oldest first: two at
        // most, as b is two samples behind.
        // (Only the first nPending of each are ever read; the shift below
        // copies the second whatever it holds, so it starts at a number.)
        Row bRow[2];
        int nBAt[2] = {0, 0};
        int nPending = 0;
        auto move = [&](int k) {
            moves(k);
            bRow[nPending] = b.row();
            nBAt[nPending] = k + 2;
            nPending++;
        };
        const Row bFirst = b.row();
        int nMove = next(nFrom);
        // a alone for the first two samples.
        Section<double> sa = a.section();
        double y0 = ptrData[nFrom], y1 = ptrData[nFrom + 1];
        sa.step(y0);
        if (nMove == nFrom + 1)
        {
            move(nMove);
            sa.takeRow(a.row());
            nMove = next(nMove);
        }
        sa.step(y1);
        Section<double> sb = b.section();
        sb.takeRow(bFirst);
        Section<v2> s = lanes(sa, sb);
        // Sample k into a, and into b a's output for sample k - 2: the
        // output a gave two steps back, which its lane of y2 holds.
        auto both = [&](int k) __attribute__((always_inline)) {
            v2 w = {ptrData[k], s.y2[0]};
            s.step(w);
            ptrData[k - 2] = w[1];
        };
        int k = nFrom + 2;
        for (;;)
        {
            // Up to the next move of either lane.
            int nStop = nMove;
            if (nPending != 0 && nBAt[0] < nStop)
                nStop = nBAt[0];
            k = steps(k, nStop, both);
            if (k >= nTo)
                break;
            if (nPending != 0 && nBAt[0] == k)
            {
                takeRow(s, bRow[0], 1);
                bRow[0] = bRow[1];
                nBAt[0] = nBAt[1];
                nPending--;
            }
            if (k == nMove)
            {
                moves(k);
                const Row bNew = b.row();
                takeRow(s, a.row(), 0);
                nMove = next(k);
                // A move alone: its two samples until b takes it follow
                // here, without a stop of their own, and b's row waits in
                // registers rather than in the list.
                if (nPending == 0 && nMove >= k + 2)
                {
                    both(k);
                    both(k + 1);
                    k += 2;
                    takeRow(s, bNew, 1);
                }
                else
                {
                    bRow[nPending] = bNew;
                    nBAt[nPending] = k + 2;
                    nPending++;
                }
            }
        }
        // b alone for the last two samples, in its lane: a's state is kept
        // first, and its lane runs on a's last two outputs, which it drops.
        a.keep(lane(s, 0));
        const double z[2] = {s.y2[0], s.y1[0]};
        for (int j = 0; j < 2; j++)
        {
            for (int m = 0; m < nPending; m++)
                if (nBAt[m] == nTo + j)
                    takeRow(s, bRow[m], 1);
            v2 w = {z[j], z[j]};
            s.step(w);
            ptrData[nTo - 2 + j] = w[1];
        }
        b.keep(lane(s, 1));
    }

    float* getCoefficients() const { return m_ptrCoefficients; }
    const CZorvFilterFrame* getFrames() const { return m_ptrFrames; }
    int getCutoff() const { return m_nCutoff; }
    int getResonance() const { return m_nResonance; }
    int getCutSteps() const { return m_nCutSteps; }
    int getQsteps() const { return m_nQsteps; }
    // The current row's first float in the grid.
    int getRow() const { return (int)m_nRow * 5; }

private:
    typedef double v4 __attribute__((vector_size(32)));
    typedef double v2 __attribute__((vector_size(16)));
    typedef float v4f __attribute__((vector_size(16)));

    // A row of the grid and its frame.
    struct Row
    {
        const float* c;
        const CZorvFilterFrame* f;
    };

    // A section's row and state in locals (T double, or v4 for four lanes).
    template <typename T>
    struct Section
    {
        static constexpr int kLanes = sizeof(T) / sizeof(double);
        T c0, c1, c2, c3, c4;
        T x1, x2, y1, y2;
        // The frame of the row each lane's state fits (the row its
        // coefficients came from).
        const CZorvFilterFrame* fit[kLanes];

        // A lone section (T double) takes row r, its state carried over.
        __attribute__((always_inline)) inline void takeRow(Row r)
        {
            if (r.f != fit[0])
            {
                const Inputs i = carried(fit[0], r.f, x1, x2, y1, y2);
                x1 = i.x1;
                x2 = i.x2;
                fit[0] = r.f;
            }
            const float* c = r.c;
            c0 = c[0];
            c1 = c[1];
            c2 = c[2];
            c3 = c[3];
            c4 = c[4];
        }

        // One sample in place, x in and y out: y = c0 x + c1 x1 + c2 x2 +
        // c3 y1 + c4 y2 (the grid stores the feedback terms already negated,
        // so every term is added); then the delay line moves on. The sum is
        // grouped so that the last output, y1, comes in last: everything
        // else is ready before it, and a sample waits on the one before for
        // one product and one sum instead of a product and two sums. Every
        // form of the filter steps through here, so they all round alike.
        // In place rather than by value: a v4 passed or returned by value
        // would tie the call to the build's vector ABI.
        __attribute__((always_inline)) inline void step(T& v)
        {
            const T x = v;
            T y = (c0 * x + c1 * x1) + (c2 * x2 + c4 * y2);
            y += c3 * y1;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            v = y;
        }
    };

    // Samples k to nStop - 1 through one(j): the odd one and the odd pair
    // first, then four at a time, written out so that the shifts of the
    // state become register renames; answers the sample after them (k when
    // nStop is not past it). The remainders first, so that the run of fours
    // ends the stretch and needs no test after it.
    template <class TOne>
    __attribute__((always_inline)) static inline int steps(int k, int nStop, TOne one)
    {
        const int n = nStop - k;
        if (n <= 0)
            return k;
        if (n & 1)
            one(k++);
        if (n & 2)
        {
            one(k);
            one(k + 1);
            k += 2;
        }
        for (int m = n >> 2; m > 0; m--, k += 4)
        {
            one(k);
            one(k + 1);
            one(k + 2);
            one(k + 3);
        }
        return nStop;
    }

    // Two sections side by side, a in the first lane and b in the second;
    // and one lane of such a pair.
    __attribute__((always_inline)) static inline Section<v2> lanes(const Section<double>& a, const Section<double>& b)
    {
        return {v2{a.c0, b.c0}, v2{a.c1, b.c1}, v2{a.c2, b.c2}, v2{a.c3, b.c3}, v2{a.c4, b.c4},
                v2{a.x1, b.x1}, v2{a.x2, b.x2}, v2{a.y1, b.y1}, v2{a.y2, b.y2}, {a.fit[0], b.fit[0]}};
    }
    __attribute__((always_inline)) static inline Section<double> lane(const Section<v2>& s, int j)
    {
        return {s.c0[j], s.c1[j], s.c2[j], s.c3[j], s.c4[j], s.x1[j], s.x2[j], s.y1[j], s.y2[j], {s.fit[j]}};
    }
    // The current row.
    __attribute__((always_inline)) inline Row row() const
    {
        return {m_ptrCoefficients + m_nRow * 5, m_ptrFrames + m_nRow};
    }
    // The current row, and the state with the row it fits (the same row
    // after settle).
    __attribute__((always_inline)) inline Section<double> section() const
    {
        const float* c = row().c;
        return {c[0], c[1], c[2], c[3], c[4], m_fState[kX1], m_fState[kX2], m_fState[kY1], m_fState[kY2],
                {m_ptrFrames + m_nStateRow}};
    }
    // Each lane's last row is its filter's current row.
    __attribute__((always_inline)) inline void keep(const Section<double>& s)
    {
        m_fState[kX1] = s.x1;
        m_fState[kX2] = s.x2;
        m_fState[kY1] = s.y1;
        m_fState[kY2] = s.y2;
        m_nStateRow = m_nRow;
    }
    // Makes the stored state fit the current row, if the row moved since
    // the state was made.
    __attribute__((always_inline)) inline void settle()
    {
        if (__builtin_expect(m_nStateRow != m_nRow, 0))
            settleMoved();
    }
    void settleMoved()
    {
        if (m_ptrFrames != nullptr)
        {
            const Inputs i = carried(m_ptrFrames + m_nStateRow, row().f, m_fState[kX1], m_fState[kX2],
                                     m_fState[kY1], m_fState[kY2]);
            m_fState[kX1] = i.x1;
            m_fState[kX2] = i.x2;
        }
        m_nStateRow = m_nRow;
    }

public:
    // A direct-form state made under the row of frame fo, rewritten for the
    // row of frame fn: the state-variable state S that the old row's state
    // stands for, then the past inputs that give S under the new row with
    // the past outputs as they are (a cascade reads them). Four products and
    // sums of pairs each way; a row without a frame (a plain gain) leaves
    // the state as it is, its NaN columns making x NaN.
    struct Inputs
    {
        double x1, x2;
    };
    // Out of the old row and into the new one in factored form: the old
    // row's past inputs less what its past outputs put there, through the
    // inverse of its (to0 to1) (the adjugate and the frame's reciprocal of
    // the determinant), gives S; the new row's frame takes S and the past
    // outputs to its past inputs. Nothing is worked out from the frames
    // alone first, so a move costs as many products as two stored 2 x 4
    // maps would.
    // k: the states' scales (1 for a plain move, which the compiler then
    // leaves out).
    template <typename T>
    __attribute__((always_inline)) static inline void carry(const CZorvFilterFrame* fo,
                                                            const CZorvFilterFrame* fn, T& x1, T& x2,
                                                            const T& y1, const T& y2,
                                                            CZorvFilterFrame::Scales k)
    {
        const double* const a0 = fo->to[0];
        const double* const a1 = fo->to[1];
        const double* const a2 = fo->to[2];
        const T d1 = x1 - a2[0] * y1;
        const T d2 = x2 - (a2[1] * y1 + a2[0] * y2);
        const double fInv = fo->fInvDet;
        const T s1 = (a1[1] * d1 - a1[0] * d2) * (fInv * k.fBand);
        const T s2 = (a0[0] * d2 - a0[1] * d1) * (fInv * k.fLow);
        const double* const b0 = fn->to[0];
        const double* const b1 = fn->to[1];
        const double* const b2 = fn->to[2];
        x1 = (b0[0] * s1 + b1[0] * s2) + b2[0] * y1;
        x2 = (b0[1] * s1 + b1[1] * s2) + (b2[1] * y1 + b2[0] * y2);
    }
    // Whether the carry has the numbers it needs: a row without a frame has
    // NaN columns (the way in, and so the way out) or a NaN reciprocal (the
    // way out). Asked of the frames, so that a lone filter's next sample
    // does not wait for a test of the carry's result (as a NaN there would
    // say the same).
    __attribute__((always_inline)) static inline bool framed(const CZorvFilterFrame* fo, const CZorvFilterFrame* fn)
    {
        const double fAll = (fo->fInvDet + fo->to[0][0]) + fn->to[0][0];
        return fAll == fAll;
    }
    // A move that scales nothing between rows with frames (the usual one:
    // the cutoff moved) is told by one comparison of the rows' weights (see
    // zorvfilterframe.h), which fails for a row without a frame; the others
    // take the longer way.
    __attribute__((always_inline)) static inline Inputs carried(const CZorvFilterFrame* fo,
                                                                const CZorvFilterFrame* fn, double x1, double x2,
                                                                double y1, double y2)
    {
        if (__builtin_expect(CZorvFilterFrame::plain(fo, fn), 1))
        {
            carry(fo, fn, x1, x2, y1, y2, {1.0, 1.0});
            return {x1, x2};
        }
        return carriedScaled(fo, fn, x1, x2, y1, y2);
    }
    // The longer way, out of the render loops: rows without frames keep the
    // past inputs, and the state is scaled.
    __attribute__((noinline, cold)) static Inputs carriedScaled(const CZorvFilterFrame* fo,
                                                                const CZorvFilterFrame* fn, double x1, double x2,
                                                                double y1, double y2)
    {
        if (!framed(fo, fn))
            return {x1, x2};
        carry(fo, fn, x1, x2, y1, y2, CZorvFilterFrame::scales(fo, fn));
        return {x1, x2};
    }
private:
    // Four rows of four (one per filter) turned into four columns of four
    // (one per lane): two rounds of pairings, which a build with AVX does in
    // eight shuffles where gathering lone values takes four loads and three
    // inserts a column.
    __attribute__((always_inline)) static inline void transpose(const v4& r0, const v4& r1, const v4& r2, const v4& r3,
                                                                v4& c0, v4& c1, v4& c2, v4& c3)
    {
        const v4 t0 = __builtin_shufflevector(r0, r1, 0, 4, 2, 6);
        const v4 t1 = __builtin_shufflevector(r0, r1, 1, 5, 3, 7);
        const v4 t2 = __builtin_shufflevector(r2, r3, 0, 4, 2, 6);
        const v4 t3 = __builtin_shufflevector(r2, r3, 1, 5, 3, 7);
        c0 = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
        c1 = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
        c2 = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
        c3 = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
    }
    // A filter's state (y1, y2, x1, x2), and the first four coefficients of
    // its row, as one vector each (in place: see step).
    __attribute__((always_inline)) static inline void stateOf(const CZorvFilter* f, v4& v)
    {
        __builtin_memcpy(&v, f->m_fState, sizeof(v));
    }
    __attribute__((always_inline)) static inline v2 pair(const double* ptrPair)
    {
        v2 v;
        __builtin_memcpy(&v, ptrPair, sizeof(v));
        return v;
    }
    __attribute__((always_inline)) static inline void headOf(const float* c, v4& v)
    {
        v4f h;
        __builtin_memcpy(&h, c, sizeof(h));
        v = v4{h[0], h[1], h[2], h[3]};
    }
    // Four filters' states side by side, each lane with its own filter's row.
    __attribute__((always_inline)) static inline Section<v4> ownLanes(CZorvFilter* const* f)
    {
        for (int j = 0; j < 4; j++)
            f[j]->settle();
        const float* c0 = f[0]->row().c;
        const float* c1 = f[1]->row().c;
        const float* c2 = f[2]->row().c;
        const float* c3 = f[3]->row().c;
        Section<v4> s;
        v4 r0, r1, r2, r3;
        headOf(c0, r0);
        headOf(c1, r1);
        headOf(c2, r2);
        headOf(c3, r3);
        transpose(r0, r1, r2, r3, s.c0, s.c1, s.c2, s.c3);
        s.c4 = v4{c0[4], c1[4], c2[4], c3[4]};
        stateOf(f[0], r0);
        stateOf(f[1], r1);
        stateOf(f[2], r2);
        stateOf(f[3], r3);
        transpose(r0, r1, r2, r3, s.y1, s.y2, s.x1, s.x2);
        for (int j = 0; j < 4; j++)
            s.fit[j] = f[j]->row().f;
        return s;
    }
    // Lane j takes row r, or f's current row.
    template <typename T>
    __attribute__((always_inline)) static inline void takeRow(Section<T>& s, Row r, int j)
    {
        if (r.f != s.fit[j])
        {
            const Inputs i = carried(s.fit[j], r.f, s.x1[j], s.x2[j], s.y1[j], s.y2[j]);
            s.x1[j] = i.x1;
            s.x2[j] = i.x2;
            s.fit[j] = r.f;
        }
        const float* c = r.c;
        s.c0[j] = c[0];
        s.c1[j] = c[1];
        s.c2[j] = c[2];
        s.c3[j] = c[3];
        s.c4[j] = c[4];
    }
    template <typename T>
    __attribute__((always_inline)) static inline void takeRow(Section<T>& s, const CZorvFilter& f, int j)
    {
        takeRow(s, f.row(), j);
    }
    // The lanes in nMoved take their filters' rows. All four moving from one
    // row to one other row together (voices whose cutoff follows one LFO)
    // carry their states side by side, each lane with carried()'s arithmetic
    // on the two frames' numbers spread over the lanes, and take the row's
    // coefficients once.
    __attribute__((always_inline)) static inline void takeRows(Section<v4>& s, CZorvFilter* const* f,
                                                               unsigned nMoved)
    {
        if (nMoved == 15u)
        {
            const Row r = f[0]->row();
            const CZorvFilterFrame* const fo = s.fit[0];
            if (f[1]->row().f == r.f && f[2]->row().f == r.f && f[3]->row().f == r.f && s.fit[1] == fo
                && s.fit[2] == fo && s.fit[3] == fo)
            {
                if (r.f != fo)
                {
                    carryLanes(s, fo, r.f);
                    for (int j = 0; j < 4; j++)
                        s.fit[j] = r.f;
                }
                const double c0 = r.c[0], c1 = r.c[1], c2 = r.c[2], c3 = r.c[3], c4 = r.c[4];
                s.c0 = v4{c0, c0, c0, c0};
                s.c1 = v4{c1, c1, c1, c1};
                s.c2 = v4{c2, c2, c2, c2};
                s.c3 = v4{c3, c3, c3, c3};
                s.c4 = v4{c4, c4, c4, c4};
                return;
            }
        }
        for (int j = 0; j < 4; j++)
            if (nMoved & (1u << j))
                takeRow(s, *f[j], j);
    }
    __attribute__((always_inline)) static inline void carryLanes(Section<v4>& s, const CZorvFilterFrame* fo,
                                                                 const CZorvFilterFrame* fn)
    {
        if (__builtin_expect(CZorvFilterFrame::plain(fo, fn), 1))
        {
            carry(fo, fn, s.x1, s.x2, s.y1, s.y2, {1.0, 1.0});
            return;
        }
        carryLanesScaled(s, fo, fn);
    }
    __attribute__((noinline, cold)) static void carryLanesScaled(Section<v4>& s, const CZorvFilterFrame* fo,
                                                                 const CZorvFilterFrame* fn)
    {
        v4 x1 = s.x1, x2 = s.x2;
        carry(fo, fn, x1, x2, s.y1, s.y2, CZorvFilterFrame::scales(fo, fn));
        // As carried(): a lane whose x1 is NaN keeps its inputs.
        const auto bNumber = x1 == x1;
        s.x1 = bNumber ? x1 : s.x1;
        s.x2 = bNumber ? x2 : s.x2;
    }
    __attribute__((always_inline)) static inline void keepLanes(CZorvFilter* const* f, const Section<v4>& s)
    {
        v4 r0, r1, r2, r3;
        transpose(s.y1, s.y2, s.x1, s.x2, r0, r1, r2, r3);
        __builtin_memcpy(f[0]->m_fState, &r0, sizeof(r0));
        __builtin_memcpy(f[1]->m_fState, &r1, sizeof(r1));
        __builtin_memcpy(f[2]->m_fState, &r2, sizeof(r2));
        __builtin_memcpy(f[3]->m_fState, &r3, sizeof(r3));
        for (int j = 0; j < 4; j++)
            f[j]->m_nStateRow = f[j]->m_nRow;
    }

public:
    // Four filters side by side, each lane on its own row and state (the
    // lanes only share the instructions): samples nFrom to nTo - 1 of the
    // four buffers in place, through b[j] (kSections 1, as b[j]->process_run)
    // or through a[j] then b[j] (kSections 2, as process_moving). Rows
    // may move inside: next(k) gives the first sample after k at which one
    // is due (nTo at most), moves(k) moves the filters' rows due at sample k
    // and returns the lanes that moved (bit j for lane j). Inlined into its
    // callers, so the lanes take the instructions of the build that calls
    // them (baseline or AVX2).
    template <int kSections, class TNext, class TMoves>
    __attribute__((always_inline)) static inline void process_lanes(CZorvFilter* const* a, CZorvFilter* const* b,
                                                                    double* const* ptrData, int nFrom, int nTo,
                                                                    TNext next, TMoves moves)
    {
        Section<v4> sa = ownLanes(kSections == 2 ? a : b);
        Section<v4> sb = ownLanes(b);
        double* const d0 = ptrData[0];
        double* const d1 = ptrData[1];
        double* const d2 = ptrData[2];
        double* const d3 = ptrData[3];
        int k = nFrom;
        while (k < nTo)
        {
            k = steps(k, next(k), [&](int j) __attribute__((always_inline)) {
                v4 v = {d0[j], d1[j], d2[j], d3[j]};
                if (kSections == 2)
                    sa.step(v);
                sb.step(v);
                d0[j] = v[0];
                d1[j] = v[1];
                d2[j] = v[2];
                d3[j] = v[3];
            });
            if (k >= nTo)
                break;
            const unsigned nMoved = moves(k);
            if (kSections == 2)
                takeRows(sa, a, nMoved);
            takeRows(sb, b, nMoved);
        }
        if (kSections == 2)
            keepLanes(a, sa);
        keepLanes(b, sb);
    }

    // Four cascades side by side where every a[j] holds the row of a[0] and
    // every b[j] the row of b[0], no row moving.
    __attribute__((always_inline)) static inline void process_run_cascade4(CZorvFilter* const* a,
                                                                           CZorvFilter* const* b,
                                                                           double* const* ptrData, int nFrom,
                                                                           int nTo)
    {
        process_lanes<2>(a, b, ptrData, nFrom, nTo, [nTo](int) { return nTo; }, [](int) { return 0u; });
    }

private:
    // Upper bound first, then the lower: a request above the top becomes the
    // last step, a negative request (or any request before the grid is
    // known) step 0.
    static int clampStep(int nStep, int nSteps)
    {
        if (nStep > nSteps - 1)
            nStep = nSteps - 1;
        if (nStep < 0)
            nStep = 0;
        return nStep;
    }
    // Compared after clamping, so a first request of -1 still selects step 0.
    // The step that moved is 0 or above once clamped; the other axis's
    // share, kept from the last move or computeRow, holds its own clamp.
    void setCutoffStep(int nStep)
    {
        nStep = clampStep(nStep, m_nCutSteps);
        if (nStep == m_nCutoff)
            return;
        m_nCutoff = nStep;
        m_nCutRows = nStep * m_nRowStride;
        m_nRow = m_nCutRows + m_nQRow;
    }
    void setResonanceStep(int nStep)
    {
        nStep = clampStep(nStep, m_nQsteps);
        if (nStep == m_nResonance)
            return;
        m_nResonance = nStep;
        m_nQRow = nStep;
        m_nRow = m_nCutRows + m_nQRow;
    }
    // A step not yet asked for (-1), or a grid whose size is not yet known,
    // counts as 0.
    void computeRow()
    {
        m_nRowStride = m_nQsteps < 0 ? 0 : m_nQsteps;
        m_nCutRows = (m_nCutoff < 0 ? 0 : m_nCutoff) * m_nRowStride;
        m_nQRow = m_nResonance < 0 ? 0 : m_nResonance;
        m_nRow = m_nCutRows + m_nQRow;
    }

    float* m_ptrCoefficients;
    const CZorvFilterFrame* m_ptrFrames;
    int m_nCutoff;
    int m_nResonance;
    int m_nCutSteps;
    int m_nQsteps;
    // Always a row inside the grid once the table size is known: it starts at
    // row 0 rather than before the grid. Counted in rows (its floats start at
    // five times that, its frame is at that index).
    // (Pointer-sized, as it is only ever an index.)
    ptrdiff_t m_nRow;
    // The row's two shares, kept so that a move of one step costs a
    // product and a sum: the rows before the cutoff step's first
    // (cutoff step x resonance steps) and the resonance step.
    ptrdiff_t m_nRowStride;
    ptrdiff_t m_nCutRows;
    ptrdiff_t m_nQRow;
    // The row the state was made with (m_nRow unless the row moved since).
    ptrdiff_t m_nStateRow;
    // The state, in this order so that it loads as one vector: the last two
    // outputs and the last two inputs.
    enum { kY1, kY2, kX1, kX2 };
    double m_fState[4];
};
