// Wave-table oscillator with a fixed-point phase (12 fraction bits) that
// blends neighbouring entries with weights from a coefficient table; with the
// weights j/4096 the blend is linear. The phase advances before the read.
#pragma once

namespace yp646 {

struct splineosc3parameters
{
    double frequency;     // Hz
    float* wavetable;     // not owned
    int tablesize;        // a power of two, 2 .. 65536
    float* coefficients;  // 4096 weights, not owned
};

class CZorvSplineOscillator3
{
public:
    CZorvSplineOscillator3();

    // 2 rate, then setParameters' codes.
    int init(splineosc3parameters& parameters, int nSampleRate);
    // 4 null table or weights, 5 bad size, 3 frequency outside (0, rate/2];
    // nothing changes on a refusal.
    int setParameters(splineosc3parameters& parameters);
    int setFrequency(double fFrequency);
    int setBaseWaveTable(float* ptrTable);
    // Keeps the position within the cycle; a size that is not a power of two
    // from 2 to 65536 is ignored.
    int setTableSize(int nSize);
    int setCoefficients(float* ptrCoefficients);

    // The next generate_osc3 reads entry 0 with weight 0.
    void retrigger()
    {
        m_nPreviousPhase = 1;
        m_nPhase = (-m_nIncrement) & m_nPhaseMask;
    }
    // True on the first call after the phase wrapped.
    bool isPhaseZero()
    {
        const bool bResult = m_nPhase < m_nPreviousPhase;
        m_nPreviousPhase = m_nPhase;
        return bResult;
    }

    double generate_osc3()
    {
        m_nPhase = (m_nPhase + m_nIncrement) & m_nPhaseMask;
        const int i = m_nPhase >> 12;
        const double c = m_Parameters.coefficients[m_nPhase & m_nFractionMask];
        return (1.0 - c) * m_Parameters.wavetable[i] + c * m_Parameters.wavetable[(i + 1) & m_nSizeMask];
    }

    int queryState(splineosc3parameters& parameters) const;

    static bool validateData(const float* p) { return p != nullptr; }
    static bool validateSampleRate(int nSampleRate);
    bool validateFreq(double f) const { return f > 0.0 && f <= m_fNyquist; }
    static bool validateTableSize(int nSize);
    static bool validateCoefficients(const float* p) { return p != nullptr; }
    static void copyParameters(splineosc3parameters& d, const splineosc3parameters& s) { d = s; }

    double getFrequency() const { return m_Parameters.frequency; }
    int getPhase() const { return m_nPhase; }
    int getIncrement() const { return m_nIncrement; }
    int getTableSize() const { return m_Parameters.tablesize; }

private:
    int m_bInitialised;
    splineosc3parameters m_Parameters;
    int m_nSampleRate;
    double m_fNyquist;
    double m_fSizeToRate;
    int m_nSizeMask;
    int m_nFractionMask;
    int m_nPhase;
    int m_nIncrement;
    int m_nPhaseMask;
    int m_nPreviousPhase;
};

} // namespace yp646
