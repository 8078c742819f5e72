// One biquad section whose coefficients come from a precomputed grid (rows of
// b0/a0, b1/a0, b2/a0, -a1/a0, -a2/a0 built by the lookup server). Choosing a
// cutoff or resonance step only moves the row; no coefficient is computed
// while playing. The grid is not owned.
//
// Calling order: setCoefficients, setTableSize, setResonance and setCutoff,
// flush, then process_filter once per sample (or process_run for a run).
#pragma once

class CZorvFilter
{
public:
    CZorvFilter();

    void setCoefficients(float* ptrData);
    void setTableSize(int nCutSteps, int nQsteps);
    void setCutoff(int nCutoff);
    void setResonance(int nResonance);

    void flush() { m_fX1 = m_fX2 = m_fY1 = m_fY2 = 0.0; }

    inline double process_filter(double x)
    {
        const float* c = m_ptrCoefficients + m_nRow;
        // The grid stores the feedback terms already negated, so every term
        // is added.
        double y = c[0] * x;
        y += c[1] * m_fX1;
        y += c[2] * m_fX2;
        y += c[3] * m_fY1;
        y += c[4] * m_fY2;
        m_fX2 = m_fX1;
        m_fX1 = x;
        m_fY2 = m_fY1;
        m_fY1 = y;
        return y;
    }

    // Filters n samples in place with the current row: the same arithmetic
    // as n calls of process_filter, with the coefficients and the state in
    // registers for the run instead of memory. A caller whose cutoff or
    // resonance moves within a run splits it there.
    inline void process_run(double* ptrData, int n)
    {
        const float* c = m_ptrCoefficients + m_nRow;
        const double c0 = c[0], c1 = c[1], c2 = c[2], c3 = c[3], c4 = c[4];
        double x1 = m_fX1, x2 = m_fX2, y1 = m_fY1, y2 = m_fY2;
        // Unrolled, the shifts of the state become register renames.
#pragma GCC unroll 4
        for (int k = 0; k < n; k++)
        {
            const double x = ptrData[k];
            double y = c0 * x;
            y += c1 * x1;
            y += c2 * x2;
            y += c3 * y1;
            y += c4 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            ptrData[k] = y;
        }
        m_fX1 = x1;
        m_fX2 = x2;
        m_fY1 = y1;
        m_fY2 = y2;
    }

    // Two sections in cascade over n samples in place: first through a,
    // then through b, the same arithmetic as a.process_run then b.process_run
    // over the same samples, in one pass with both states in registers.
    static inline void process_run_cascade(CZorvFilter& a, CZorvFilter& b, double* ptrData, int n)
    {
        const float* ca = a.m_ptrCoefficients + a.m_nRow;
        const float* cb = b.m_ptrCoefficients + b.m_nRow;
        const double a0 = ca[0], a1 = ca[1], a2 = ca[2], a3 = ca[3], a4 = ca[4];
        const double b0 = cb[0], b1 = cb[1], b2 = cb[2], b3 = cb[3], b4 = cb[4];
        double ax1 = a.m_fX1, ax2 = a.m_fX2, ay1 = a.m_fY1, ay2 = a.m_fY2;
        double bx1 = b.m_fX1, bx2 = b.m_fX2, by1 = b.m_fY1, by2 = b.m_fY2;
#pragma GCC unroll 4
        for (int k = 0; k < n; k++)
        {
            const double x = ptrData[k];
            double ya = a0 * x;
            ya += a1 * ax1;
            ya += a2 * ax2;
            ya += a3 * ay1;
            ya += a4 * ay2;
            ax2 = ax1;
            ax1 = x;
            ay2 = ay1;
            ay1 = ya;
            double yb = b0 * ya;
            yb += b1 * bx1;
            yb += b2 * bx2;
            yb += b3 * by1;
            yb += b4 * by2;
            bx2 = bx1;
            bx1 = ya;
            by2 = by1;
            by1 = yb;
            ptrData[k] = yb;
        }
        a.m_fX1 = ax1;
        a.m_fX2 = ax2;
        a.m_fY1 = ay1;
        a.m_fY2 = ay2;
        b.m_fX1 = bx1;
        b.m_fX2 = bx2;
        b.m_fY1 = by1;
        b.m_fY2 = by2;
    }

    // Four voices' cascades side by side over samples nFrom to nTo - 1 of
    // their buffers, in place: every a[j] holds the row of a[0] and every
    // b[j] the row of b[0]. Each lane gets exactly the operations of
    // process_run_cascade on its own state; the lanes only share the
    // instructions.
    // Inlined into its callers, so the lanes take the instructions of the
    // build that calls them (baseline or AVX2).
    __attribute__((always_inline)) static inline void process_run_cascade4(CZorvFilter* const* a,
                                                                           CZorvFilter* const* b,
                                                                           double* const* ptrData, int nFrom,
                                                                           int nTo)
    {
        typedef double v4 __attribute__((vector_size(32)));
        const float* ca = a[0]->m_ptrCoefficients + a[0]->m_nRow;
        const float* cb = b[0]->m_ptrCoefficients + b[0]->m_nRow;
        const v4 a0 = {ca[0], ca[0], ca[0], ca[0]}, a1 = {ca[1], ca[1], ca[1], ca[1]};
        const v4 a2 = {ca[2], ca[2], ca[2], ca[2]}, a3 = {ca[3], ca[3], ca[3], ca[3]};
        const v4 a4 = {ca[4], ca[4], ca[4], ca[4]};
        const v4 b0 = {cb[0], cb[0], cb[0], cb[0]}, b1 = {cb[1], cb[1], cb[1], cb[1]};
        const v4 b2 = {cb[2], cb[2], cb[2], cb[2]}, b3 = {cb[3], cb[3], cb[3], cb[3]};
        const v4 b4 = {cb[4], cb[4], cb[4], cb[4]};
        v4 ax1 = {a[0]->m_fX1, a[1]->m_fX1, a[2]->m_fX1, a[3]->m_fX1};
        v4 ax2 = {a[0]->m_fX2, a[1]->m_fX2, a[2]->m_fX2, a[3]->m_fX2};
        v4 ay1 = {a[0]->m_fY1, a[1]->m_fY1, a[2]->m_fY1, a[3]->m_fY1};
        v4 ay2 = {a[0]->m_fY2, a[1]->m_fY2, a[2]->m_fY2, a[3]->m_fY2};
        v4 bx1 = {b[0]->m_fX1, b[1]->m_fX1, b[2]->m_fX1, b[3]->m_fX1};
        v4 bx2 = {b[0]->m_fX2, b[1]->m_fX2, b[2]->m_fX2, b[3]->m_fX2};
        v4 by1 = {b[0]->m_fY1, b[1]->m_fY1, b[2]->m_fY1, b[3]->m_fY1};
        v4 by2 = {b[0]->m_fY2, b[1]->m_fY2, b[2]->m_fY2, b[3]->m_fY2};
        double* const d0 = ptrData[0];
        double* const d1 = ptrData[1];
        double* const d2 = ptrData[2];
        double* const d3 = ptrData[3];
        for (int k = nFrom; k < nTo; k++)
        {
            const v4 x = {d0[k], d1[k], d2[k], d3[k]};
            v4 ya = a0 * x;
            ya += a1 * ax1;
            ya += a2 * ax2;
            ya += a3 * ay1;
            ya += a4 * ay2;
            ax2 = ax1;
            ax1 = x;
            ay2 = ay1;
            ay1 = ya;
            v4 yb = b0 * ya;
            yb += b1 * bx1;
            yb += b2 * bx2;
            yb += b3 * by1;
            yb += b4 * by2;
            bx2 = bx1;
            bx1 = ya;
            by2 = by1;
            by1 = yb;
            d0[k] = yb[0];
            d1[k] = yb[1];
            d2[k] = yb[2];
            d3[k] = yb[3];
        }
        for (int j = 0; j < 4; j++)
        {
            a[j]->m_fX1 = ax1[j];
            a[j]->m_fX2 = ax2[j];
            a[j]->m_fY1 = ay1[j];
            a[j]->m_fY2 = ay2[j];
            b[j]->m_fX1 = bx1[j];
            b[j]->m_fX2 = bx2[j];
            b[j]->m_fY1 = by1[j];
            b[j]->m_fY2 = by2[j];
        }
    }

    float* getCoefficients() const { return m_ptrCoefficients; }
    int getCutoff() const { return m_nCutoff; }
    int getResonance() const { return m_nResonance; }
    int getCutSteps() const { return m_nCutSteps; }
    int getQsteps() const { return m_nQsteps; }
    int getRow() const { return m_nRow; }

private:
    static int clampStep(int nStep, int nSteps);
    void computeRow();

    float* m_ptrCoefficients;
    int m_nCutoff;
    int m_nResonance;
    int m_nCutSteps;
    int m_nQsteps;
    // Always a row inside the grid once the table size is known: it starts at
    // row 0 rather than before the grid.
    int m_nRow;
    double m_fY1, m_fY2;
    double m_fX1, m_fX2;
};
