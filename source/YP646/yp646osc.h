// YP646's table oscillator, the engine's LFO: a fixed-point phase with 12
// fraction bits steps through a table without interpolation; the value is read
// before the step.
#pragma once

#include "YP646/yp646tablephase.h"

namespace yp646 {

struct oscParameters
{
    double frequency;   // Hz
    float* table;       // not owned
    int tablesize;      // a power of two, 2 .. 65536
};

class CZorvOscillator : public CZorvTablePhase<oscParameters, CZorvOscillator>
{
public:
    CZorvOscillator();

    // 999 for a null table, a bad size or a frequency outside (0, rate/2];
    // nothing changes then. init answers 2 for an unsupported rate first.
    int setParameters(oscParameters& parameters);
    int setBaseWaveTable(float* ptrTable);

    void retrigger() { m_nPhase = 0; }
    // The first frame of each cycle.
    bool isPhaseZero() const { return m_nPhase < m_nIncrement; }

    float generate_osc()
    {
        const float v = m_Parameters.table[m_nPhase >> 12];
        m_nPhase = (m_nPhase + m_nIncrement) & m_nPhaseMask;
        return v;
    }

    // nFrames (> 0) frames at once: the value generate_osc would give last.
    float advance(int nFrames)
    {
        const long long nLast = m_nPhase + (long long)(nFrames - 1) * m_nIncrement;
        const float v = m_Parameters.table[(int)(nLast & m_nPhaseMask) >> 12];
        m_nPhase = (int)((nLast + m_nIncrement) & m_nPhaseMask);
        return v;
    }

    static bool validateData(const float* ptrTable) { return ptrTable != nullptr; }

    const float* getTable() const { return m_Parameters.table; }
};

} // namespace yp646
