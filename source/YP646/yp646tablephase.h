// The fixed-point phase that YP646's two table oscillators step through a
// table of a power-of-two size: 12 fraction bits, so the phase runs over
// size x 4096 and wraps by masking; the increment is f x size / rate in those
// units. Params is the oscillator's record (frequency and tablesize among its
// fields); Osc is the oscillator itself, which supplies setParameters.
#pragma once

#include "YP646/yp646rates.h"

namespace yp646 {

// The phase step of a frequency: truncated, so the oscillator plays
// step x rate / (size x M_ACCURACY), at or just below the frequency asked.
inline int phaseIncrement(double fFrequency, double fSizeToRate)
{
    return (int)(fFrequency * fSizeToRate * M_ACCURACY);
}

template <class Params, class Osc>
class CZorvTablePhase
{
public:
    // 2 for an unsupported rate, then setParameters' codes.
    int init(Params& parameters, int nSampleRate)
    {
        m_bInitialised = 0;
        if (!validateSampleRate(nSampleRate))
            return 2;
        m_nSampleRate = nSampleRate;
        m_fNyquist = nSampleRate * 0.5;
        const int nCode = static_cast<Osc*>(this)->setParameters(parameters);
        if (nCode != 0)
            return nCode;
        m_nPhase = 0;
        m_bInitialised = 1;
        return 0;
    }

    int setFrequency(double fFrequency)
    {
        if (fFrequency != m_Parameters.frequency)
        {
            m_Parameters.frequency = fFrequency;
            m_nIncrement = phaseIncrement(fFrequency, m_fSizeToRate);
        }
        return 0;
    }

    // Keeps the position within the cycle; a size that is not a power of two
    // from 2 to 65536 is ignored.
    int setTableSize(int nSize)
    {
        if (!validateTableSize(nSize) || nSize == m_Parameters.tablesize || m_Parameters.tablesize <= 0)
            return 0;
        m_nPhase = (int)((long long)m_nPhase * nSize / m_Parameters.tablesize);
        m_Parameters.tablesize = nSize;
        sizeChanged();
        return 0;
    }

    int queryState(Params& parameters) const
    {
        if (!m_bInitialised)
            return 1;
        copyParameters(parameters, m_Parameters);
        return 0;
    }

    static bool validateSampleRate(int nSampleRate) { return isSupportedSampleRate(nSampleRate); }
    bool validateFreq(double fFrequency) const { return fFrequency > 0.0 && fFrequency <= m_fNyquist; }
    static bool validateTableSize(int nSize) { return isTableSize(nSize); }
    static void copyParameters(Params& destination, const Params& source) { destination = source; }

    double getFrequency() const { return m_Parameters.frequency; }
    int getPhase() const { return m_nPhase; }
    int getIncrement() const { return m_nIncrement; }

protected:
    explicit CZorvTablePhase(const Params& initial)
        : m_bInitialised(0), m_Parameters(initial), m_nSampleRate(0), m_fNyquist(0.0), m_fSizeToRate(0.0),
          m_nSizeMask(0), m_nPhaseMask(0), m_nPhase(0), m_nIncrement(0)
    {
    }

    // A frequency inside (0, rate/2] for the rate already set.
    bool inBand(double fFrequency) const { return fFrequency > 0.0 && fFrequency <= m_nSampleRate * 0.5; }

    // setParameters' common part, once the record is checked.
    void takeParameters(const Params& parameters)
    {
        copyParameters(m_Parameters, parameters);
        m_fNyquist = m_nSampleRate * 0.5;
        sizeChanged();
    }

    int m_bInitialised;
    Params m_Parameters;
    int m_nSampleRate;
    double m_fNyquist;
    double m_fSizeToRate;
    int m_nSizeMask;   // table entries
    int m_nPhaseMask;
    int m_nPhase;
    int m_nIncrement;

private:
    // The masks, the step and the phase for the record's table size.
    void sizeChanged()
    {
        m_nSizeMask = m_Parameters.tablesize - 1;
        m_nPhaseMask = m_Parameters.tablesize * M_ACCURACY - 1;
        m_fSizeToRate = (double)m_Parameters.tablesize / m_nSampleRate;
        m_nIncrement = phaseIncrement(m_Parameters.frequency, m_fSizeToRate);
        m_nPhase &= m_nPhaseMask;
    }
};

} // namespace yp646
