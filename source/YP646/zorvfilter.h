// YP646's biquad section: direct form, five coefficients read every sample
// from a table over a grid of cutoff steps and Q steps. The section also
// builds such tables (low-pass, high-pass, band-pass, band-reject).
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
    int setCutoff(int nIndex);
    int setResonance(int nIndex);

    double process_filter(double x)
    {
        const float* c = m_ptrTable + ((long)m_nCutoffIndex * m_Specification.qSteps + m_nResonanceIndex) * 5;
        const double y = c[0] * x + c[1] * m_fX1 + c[2] * m_fX2 + c[3] * m_fY1 + c[4] * m_fY2;
        m_fX2 = m_fX1;
        m_fX1 = x;
        m_fY2 = m_fY1;
        m_fY1 = y;
        return y;
    }

    void flush() { m_fY1 = m_fY2 = m_fX1 = m_fX2 = 0.0; }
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

    int m_bInitialised;
    filtertableParameters m_Specification;
    float* m_ptrTable;
    int m_nCutoffIndex;
    int m_nResonanceIndex;
    int m_nSampleRate;
    double m_fY1, m_fY2, m_fX1, m_fX2;
};

} // namespace yp646
