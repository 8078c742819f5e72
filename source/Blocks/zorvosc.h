// Wavetable oscillator: steps through one cycle held in a power-of-two table
// with a fixed-point phase of M_ACCURACY steps per table entry and no
// interpolation. Serves as the timbre LFO; it neither owns nor allocates its
// table, so it may run on the audio thread.
//
// Calling order: setSampleRate, setTableSize, setFrequency, setBaseWaveTable,
// retrigger. Size over rate is recomputed only when the table size changes
// (or an already set rate changes), the increment only when the frequency
// changes (or an already set rate changes).
#pragma once

#include <cstdint>

class CZorvOscillator
{
public:
    // Fixed-point steps per table entry: 12 fraction bits. A class constant,
    // not a macro: the sample players have a constant of the same name, and
    // the order in which their headers are included must not matter.
    static constexpr int M_ACCURACY = 4096;
    static constexpr int M_FRACTION_BITS = 12;

    CZorvOscillator();

    void setSampleRate(double fSampleRate);
    void setTableSize(int nTabSize);
    void setFrequency(double nFreq);
    void setBaseWaveTable(float* ptrData);

    void retrigger() { m_nPhase = 0; }

    // 1 on the sample right after a wrap or a retrigger.
    int isPhaseZero() const { return m_nPhase < m_nIncrement ? 1 : 0; }

    inline float generate_osc()
    {
        const float fOut = m_ptrWaveTable[m_nPhase >> M_FRACTION_BITS];
        // Unsigned sum: for the largest table phase + increment can pass
        // 2^31, which the mask folds back; signed overflow would be undefined.
        m_nPhase = (int)(((uint32_t)m_nPhase + (uint32_t)m_nIncrement) & (uint32_t)m_nPhaseMask);
        return fOut;
    }

    // The phase nSteps calls of generate_osc would leave, without reading
    // the table: the steps add up modulo the power-of-two phase range, so
    // their product wrapped to 32 bits and masked is the same phase.
    void skip(int nSteps)
    {
        const uint32_t nAdvance = (uint32_t)((uint64_t)(uint32_t)nSteps * (uint32_t)m_nIncrement);
        m_nPhase = (int)(((uint32_t)m_nPhase + nAdvance) & (uint32_t)m_nPhaseMask);
    }

    float* getWaveTable() const { return m_ptrWaveTable; }
    double getFrequency() const { return m_fFrequency; }
    int getTableSize() const { return m_nTableSize; }
    double getSampleRate() const { return m_fSampleRate; }
    double getSizeOverRate() const { return m_fSizeOverRate; }
    int getPhaseMask() const { return m_nPhaseMask; }
    int getPhase() const { return m_nPhase; }
    int getIncrement() const { return m_nIncrement; }

private:
    void computeIncrement();

    float* m_ptrWaveTable;
    double m_fFrequency;
    int m_nTableSize;
    double m_fSampleRate;
    double m_fSizeOverRate;
    int m_nPhaseMask;
    // Starts at 0, a position inside any table, so a generate_osc before the
    // first retrigger reads entry 0 rather than the entry before the table.
    int m_nPhase;
    int m_nIncrement;
};
