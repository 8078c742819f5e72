// The bass synthesizer's wave-table oscillator: a fixed-point phase with 12
// fraction bits, read through the engine's table of four-point (Catmull-Rom)
// weights, one row per fraction.
#pragma once

namespace yp959 {

class CZorvOscillator
{
public:
    static constexpr int kFractionBits = 12;
    static constexpr int kFractionMask = (1 << kFractionBits) - 1;

    CZorvOscillator();

    void setSampleRate(double fRate);
    void setFrequency(double fFrequency);
    void setTableSize(int nSize);
    void setBaseWaveTable(const float* ptrTable) { m_ptrTable = ptrTable; }
    // ptrWide, when given, holds the same weights widened to double, which
    // saves the runs the conversions (the values are the same to the bit).
    void setCoefficients(const float* ptrWeights, const double* ptrWide = nullptr)
    {
        m_ptrWeights = ptrWeights;
        m_ptrWideWeights = ptrWide;
    }
    // The next step lands on phase 0.
    void retrigger();
    // True once per cycle: the phase wrapped since the last call.
    bool isPhaseZero();

    double generate_osc()
    {
        // Not set up yet (table, weights or size missing): silence rather
        // than reads through a null or unsized table.
        if (m_ptrTable == nullptr || m_ptrWeights == nullptr || m_nTableSize <= 0)
            return 0.0;
        m_nPhase = (int)(((unsigned)m_nPhase + (unsigned)m_nIncrement) & (unsigned)m_nPhaseMask);
        const int i = m_nPhase >> kFractionBits;
        const float* w = m_ptrWeights + (m_nPhase & kFractionMask) * 4;
        const float* T = m_ptrTable;
        return (double)w[0] * T[(i + 2) & m_nTableMask] + (double)w[1] * T[(i + 1) & m_nTableMask] +
               (double)w[2] * T[i] + (double)w[3] * T[(i - 1) & m_nTableMask];
    }

    // n steps of generate_osc into ptrOut, the phase in a register.
    void generateRun(double* ptrOut, int n)
    {
        if (m_ptrTable == nullptr || m_ptrWeights == nullptr || m_nTableSize <= 0)
        {
            for (int k = 0; k < n; ++k)
                ptrOut[k] = 0.0;
            return;
        }
        if (m_ptrWideWeights == nullptr)
            run(m_ptrWeights, ptrOut, n);
        else if (s_bGather)
            runGathered(ptrOut, n);
        else
            run(m_ptrWideWeights, ptrOut, n);
    }

    // Whether runs read four steps at a time with the processor's gathers
    // (when it has them): the same values either way. Tests turn it off to
    // compare.
    static bool gatherAvailable();
    static void setGather(bool bOn) { s_bGather = bOn && gatherAvailable(); }
    static bool isGathering() { return s_bGather; }

    double getFrequency() const { return m_fFrequency; }
    int getPhase() const { return m_nPhase; }
    int getIncrement() const { return m_nIncrement; }
    int getTableSize() const { return m_nTableSize; }
    const float* getWaveTable() const { return m_ptrTable; }

private:
    template <typename TWeight>
    void run(const TWeight* W, double* ptrOut, int n)
    {
        const float* T = m_ptrTable;
        const unsigned nIncrement = (unsigned)m_nIncrement, nPhaseMask = (unsigned)m_nPhaseMask;
        const int nTableMask = m_nTableMask;
        int nPhase = m_nPhase;
        for (int k = 0; k < n; ++k)
        {
            nPhase = (int)(((unsigned)nPhase + nIncrement) & nPhaseMask);
            const int i = nPhase >> kFractionBits;
            const TWeight* w = W + (nPhase & kFractionMask) * 4;
            ptrOut[k] = (double)w[0] * T[(i + 2) & nTableMask] + (double)w[1] * T[(i + 1) & nTableMask] +
                        (double)w[2] * T[i] + (double)w[3] * T[(i - 1) & nTableMask];
        }
        m_nPhase = nPhase;
    }

    // run() on the wide weights, four steps side by side.
    void runGathered(double* ptrOut, int n);

    static bool s_bGather;

    int incrementFor(double f) const { return (int)(f * m_fSizePerRate * (1 << kFractionBits)); }

    double m_fFrequency;
    const float* m_ptrTable;
    int m_nTableSize;
    const float* m_ptrWeights;
    const double* m_ptrWideWeights = nullptr;
    double m_fSampleRate;
    double m_fSizePerRate;
    int m_nTableMask;
    int m_nPhase;
    int m_nIncrement;
    int m_nPhaseMask;
    int m_nLastPhase;
};

} // namespace yp959
