// Wave-table oscillator with a fixed-point phase (12 fraction bits) that
// blends neighbouring entries with weights from a coefficient table; with the
// weights j/4096 the blend is linear. The phase advances before the read.
#pragma once

#include "YP646/yp646tablephase.h"

namespace yp646 {

struct splineosc3parameters
{
    double frequency;     // Hz
    float* wavetable;     // not owned
    int tablesize;        // a power of two, 2 .. 65536
    float* coefficients;  // 4096 weights, not owned
};

class CZorvSplineOscillator3 : public CZorvTablePhase<splineosc3parameters, CZorvSplineOscillator3>
{
public:
    CZorvSplineOscillator3();

    // 4 null table or weights, 5 bad size, 3 frequency outside (0, rate/2];
    // nothing changes on a refusal. init answers 2 for an unsupported rate
    // first.
    int setParameters(splineosc3parameters& parameters);
    int setBaseWaveTable(float* ptrTable);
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

    static bool validateData(const float* p) { return p != nullptr; }
    static bool validateCoefficients(const float* p) { return p != nullptr; }

    int getTableSize() const { return m_Parameters.tablesize; }

private:
    int m_nFractionMask;
    int m_nPreviousPhase;
};

} // namespace yp646
