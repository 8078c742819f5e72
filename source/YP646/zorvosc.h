// YP646's table oscillator, the engine's LFO: a fixed-point phase with 12
// fraction bits steps through a table without interpolation; the value is read
// before the step.
#pragma once

namespace yp646 {

struct oscParameters
{
    double frequency;   // Hz
    float* table;       // not owned
    int tablesize;      // a power of two, 2 .. 65536
};

class CZorvOscillator
{
public:
    CZorvOscillator();

    // 2 for an unsupported rate, 999 for a rejected record; 0 otherwise.
    int init(oscParameters& parameters, int nSampleRate);
    // 999 for a null table, a bad size or a frequency outside (0, rate/2];
    // nothing changes then.
    int setParameters(oscParameters& parameters);
    int setFrequency(double fFrequency);
    int setBaseWaveTable(float* ptrTable);
    // Keeps the position within the cycle; a size that is not a power of two
    // from 2 to 65536 is ignored.
    int setTableSize(int nSize);

    void retrigger() { m_nPhase = 0; }
    // The first frame of each cycle.
    bool isPhaseZero() const { return m_nPhase < m_nIncrement; }

    float generate_osc()
    {
        const float v = m_Parameters.table[m_nPhase >> 12];
        m_nPhase = (m_nPhase + m_nIncrement) & m_nPhaseMask;
        return v;
    }

    int queryState(oscParameters& parameters) const;

    static bool validateData(const float* ptrTable) { return ptrTable != nullptr; }
    static bool validateSampleRate(int nSampleRate);
    bool validateFreq(double fFrequency) const { return fFrequency > 0.0 && fFrequency <= m_fNyquist; }
    static bool validateTableSize(int nSize);
    static void copyParameters(oscParameters& destination, const oscParameters& source) { destination = source; }

    double getFrequency() const { return m_Parameters.frequency; }
    int getPhase() const { return m_nPhase; }
    int getIncrement() const { return m_nIncrement; }
    const float* getTable() const { return m_Parameters.table; }

private:
    int m_bInitialised;
    oscParameters m_Parameters;
    int m_nSampleRate;
    double m_fNyquist;
    double m_fSizeToRate;
    int m_nPhaseMask;
    int m_nPhase;
    int m_nIncrement;
};

} // namespace yp646
