// One biquad section whose coefficients come from a precomputed grid (rows of
// b0/a0, b1/a0, b2/a0, -a1/a0, -a2/a0 built by the lookup server). Choosing a
// cutoff or resonance step only moves the row; no coefficient is computed
// while playing. The grid is not owned.
//
// Calling order: setCoefficients, setTableSize, setResonance and setCutoff,
// flush, then process_filter once per sample.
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
