// YP646's biquad section over a table of direct-form rows (five coefficients
// per cutoff step and Q step). The section also builds such tables
// (low-pass, high-pass, band-pass, band-reject).
//
// It plays a row through a trapezoidal state-variable structure with the
// same transfer function as the row, not through the direct form: the
// direct form's state (past inputs and outputs) only fits the coefficients
// that made it, so a cutoff that jumps between rows every sample (LFO, EG)
// pumped energy into it until the output overflowed. The state-variable
// section's two states are its integrators' outputs; with zero input one
// step never makes their Euclidean norm grow, whatever g > 0 and k > 0 the
// row gives, so moving coefficients cannot run it away.
#pragma once

namespace yp646 {

struct filtertableParameters
{
    double lowestCutoff;   // Hz
    double highestCutoff;  // Hz
    int cutoffSteps;
    double lowestQ;
    double highestQ;
    double qCurvePower;
    int qSteps;
};

struct filterParameters
{
    float* table;  // not owned
    int cutoffIndex;
    int resonanceIndex;
};

enum eFilterType
{
    kLowPass = 0,
    kHighPass = 1,
    kBandPass = 2,
    kBandReject = 3
};

// The table the YP646 voices play through: 124 semitones of cutoff from the C
// four octaves below middle C in 497 steps, Q 0.707 .. 800 on a cubic curve in
// 129 steps.
filtertableParameters voiceFilterSpecification();

class CZorvFilter
{
public:
    CZorvFilter();

    // 2 unsupported rate, 10 specification rejected, then setParameters' codes.
    int init(filterParameters& parameters, filtertableParameters& specification, int nSampleRate);
    // 7 null table, 8 cutoff index, 9 resonance index out of range; nothing
    // changes on a refusal.
    int setParameters(filterParameters& parameters);
    int setCoefficientsTable(float* ptrTable);
    // Clamped to the table.
    int setCutoff(int nIndex)
    {
        const int nLast = m_Specification.cutoffSteps - 1;
        m_nCutoffIndex = nIndex < 0 ? 0 : (nIndex > nLast ? nLast : nIndex);
        return 0;
    }
    int setResonance(int nIndex)
    {
        const int nLast = m_Specification.qSteps - 1;
        m_nResonanceIndex = nIndex < 0 ? 0 : (nIndex > nLast ? nLast : nIndex);
        return 0;
    }

    double process_filter(double x)
    {
        const float* c = m_ptrTable + ((long)m_nCutoffIndex * m_Specification.qSteps + m_nResonanceIndex) * 5;
        if (c != m_ptrRow)
            loadRow(c);
        const double v3 = x - m_fS2;
        const double v1 = m_fA1 * m_fS1 + m_fA2 * v3;
        const double v2 = m_fS2 + m_fA2 * m_fS1 + m_fA3 * v3;
        m_fS1 = 2.0 * v1 - m_fS1;
        m_fS2 = 2.0 * v2 - m_fS2;
        return m_fM0 * x + m_fM1 * v1 + m_fM2 * v2;
    }

    // n frames of ptrBuffer through the section in place, at the cutoff and
    // resonance set: the same values and state as n process_filter calls.
    void process_run(double* ptrBuffer, int n)
    {
        const float* c = m_ptrTable + ((long)m_nCutoffIndex * m_Specification.qSteps + m_nResonanceIndex) * 5;
        if (c != m_ptrRow)
            loadRow(c);
        const double a1 = m_fA1, a2 = m_fA2, a3 = m_fA3, m0 = m_fM0, m1 = m_fM1, m2 = m_fM2;
        double s1 = m_fS1, s2 = m_fS2;
        for (int j = 0; j < n; ++j)
        {
            const double x = ptrBuffer[j];
            const double v3 = x - s2;
            const double v1 = a1 * s1 + a2 * v3;
            const double v2 = s2 + a2 * s1 + a3 * v3;
            s1 = 2.0 * v1 - s1;
            s2 = 2.0 * v2 - s2;
            ptrBuffer[j] = m0 * x + m1 * v1 + m2 * v2;
        }
        m_fS1 = s1;
        m_fS2 = s2;
    }

    void flush() { m_fS1 = m_fS2 = 0.0; }
    int queryState(filterParameters& parameters) const;

    // Fill a caller-allocated table of cutoff steps x Q steps rows of five
    // floats. 10 rejected specification, 7 null table, 2 unsupported rate.
    int generateLPfilterTable(float* ptrTable, filtertableParameters& specification, int nSampleRate);
    int generateHPfilterTable(float* ptrTable, filtertableParameters& specification, int nSampleRate);
    int generateBPfilterTable(float* ptrTable, filtertableParameters& specification, int nSampleRate);
    int generateBRfilterTable(float* ptrTable, filtertableParameters& specification, int nSampleRate);

    // One row: b0/a0, b1/a0, b2/a0, -a1/a0, -a2/a0 for a section at fFrequency
    // with the Q of step nQIndex of the stored specification.
    void computeCoefficients(float* ptrRow, double fFrequency, int nCutoffIndex, int nQIndex, int nType,
                             int nSampleRate) const;
    // The Q of step nQIndex: lowest + (highest - lowest) * (j / (steps - 1))^power;
    // with a single step, the lowest Q.
    double qOfStep(int nQIndex) const;

    static bool validateSpecification(const filtertableParameters& specification, int nSampleRate);

    int getCutoff() const { return m_nCutoffIndex; }
    int getResonance() const { return m_nResonanceIndex; }
    const float* getTable() const { return m_ptrTable; }
    const filtertableParameters& getSpecification() const { return m_Specification; }

private:
    int generateTable(float* ptrTable, filtertableParameters& specification, int nSampleRate, int nType);
    // The state-variable coefficients of a direct-form row.
    void loadRow(const float* ptrRow);

    int m_bInitialised;
    filtertableParameters m_Specification;
    float* m_ptrTable;
    int m_nCutoffIndex;
    int m_nResonanceIndex;
    int m_nSampleRate;
    // The row the coefficients below were made from (null: none yet).
    const float* m_ptrRow;
    double m_fA1, m_fA2, m_fA3;  // 1/(1 + g(g + k)), g of that, g of that
    double m_fM0, m_fM1, m_fM2;  // output mix of input, band and low
    double m_fS1, m_fS2;          // integrator states
};

} // namespace yp646
