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
    void setFrequency(double f)
    {
        if (f == m_fFrequency)
            return;
        m_fFrequency = f;
        m_nIncrement = incrementFor(f);
    }
    void setTableSize(int nSize);
    // ptrReversed, when given, holds the same band widened to double, reversed
    // and wrapped: R[q] = T[(N + 1 - q) mod N] for q up to N + 2, N the table
    // size. A step's four points lie side by side there, in the order of its
    // weights, so runs read them with one load.
    void setBaseWaveTable(const float* ptrTable, const double* ptrReversed = nullptr)
    {
        m_ptrTable = ptrTable;
        m_ptrReversed = ptrReversed;
    }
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

    // n steps of generate_osc into ptrOut, the phase in a register (the
    // four points of a step in one load where the reversed table is set).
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
        else if (!canReadReversed())
            run(m_ptrWideWeights, ptrOut, n);
        else
        {
            Lanes s = lanes();
            for (int k = 0; k < n; ++k)
            {
                Terms t;
                terms(s, t);
                ptrOut[k] = ((t[0] + t[1]) + t[2]) + t[3];
            }
            store(s);
        }
    }

    // A pass that reads the oscillator inside its own loop (the filter's, so
    // that the reads overlap the filter's recurrence) keeps it in registers:
    // load, pair (two steps of generate_osc, the same values to the bit),
    // store. Only with the wide weights and the reversed table set, and only
    // when allowed.
    typedef double Pair __attribute__((vector_size(16)));
    struct Lanes
    {
        // Step i's four points from R[N - 1 - i], which is i ^ (N - 1).
        const double* ptrReversed;
        const double* ptrWeights;
        unsigned nPhase, nIncrement, nPhaseMask, nTableMask;
    };
    bool canRunInPairs() const { return s_bInPairs && canReadReversed(); }
    Lanes load() const { return lanes(); }
    void store(const Lanes& s) { m_nPhase = (int)s.nPhase; }
    __attribute__((always_inline)) static Pair pair(Lanes& s)
    {
        Terms a, b;
        terms(s, a);
        terms(s, b);
        return sums(a, b);
    }
    // The same while the pitch glides: each step with its own increment and
    // band (ptrIncrements[0] and ptrBands[0] for the first; a band as
    // getReversedTable gives it).
    __attribute__((always_inline)) static Pair pair(Lanes& s, const unsigned* ptrIncrements,
                                                    const double* const* ptrBands)
    {
        Terms a, b;
        s.nIncrement = ptrIncrements[0];
        s.ptrReversed = ptrBands[0];
        terms(s, a);
        s.nIncrement = ptrIncrements[1];
        s.ptrReversed = ptrBands[1];
        terms(s, b);
        return sums(a, b);
    }

    // Whether runs read the oscillator in pairs inside the filter's pass
    // (else in a pass of its own, step by step): the same values either way.
    // Tests turn it off to compare.
    static void setInPairs(bool bOn) { s_bInPairs = bOn; }
    static bool isInPairs() { return s_bInPairs; }

    double getFrequency() const { return m_fFrequency; }
    int getPhase() const { return m_nPhase; }
    int getIncrement() const { return m_nIncrement; }
    int getTableSize() const { return m_nTableSize; }
    const float* getWaveTable() const { return m_ptrTable; }
    const double* getReversedTable() const { return m_ptrReversed; }

private:
    bool canReadReversed() const
    {
        return m_ptrTable != nullptr && m_ptrReversed != nullptr && m_ptrWideWeights != nullptr && m_nTableSize > 0;
    }
    Lanes lanes() const
    {
        return Lanes{m_ptrReversed, m_ptrWideWeights, (unsigned)m_nPhase, (unsigned)m_nIncrement,
                     (unsigned)m_nPhaseMask, (unsigned)m_nTableMask};
    }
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

    // One step's four products in generate_osc's order: w0 T[i + 2],
    // w1 T[i + 1], w2 T[i], w3 T[i - 1].
    typedef double Terms __attribute__((vector_size(32)));
    __attribute__((always_inline)) static void terms(Lanes& s, Terms& out)
    {
        s.nPhase = (s.nPhase + s.nIncrement) & s.nPhaseMask;
        Terms t;
        __builtin_memcpy(&t, s.ptrReversed + ((s.nPhase >> kFractionBits) ^ s.nTableMask), sizeof(t));
        Terms w;
        __builtin_memcpy(&w, s.ptrWeights + (s.nPhase & kFractionMask) * 4, sizeof(w));
        out = w * t;
    }

    // The sum of each step in generate_osc's order, ((t0 + t1) + t2) + t3,
    // the two steps side by side.
    __attribute__((always_inline)) static Pair sums(const Terms& a, const Terms& b)
    {
        const Terms x = __builtin_shufflevector(a, b, 0, 4, 2, 6);
        const Terms y = __builtin_shufflevector(a, b, 1, 5, 3, 7);
        const Pair s01 = __builtin_shufflevector(x, x, 0, 1) + __builtin_shufflevector(y, y, 0, 1);
        return (s01 + __builtin_shufflevector(x, x, 2, 3)) + __builtin_shufflevector(y, y, 2, 3);
    }

    static bool s_bInPairs;

    int incrementFor(double f) const { return (int)(f * m_fSizePerRate * (1 << kFractionBits)); }

    double m_fFrequency;
    const float* m_ptrTable;
    const double* m_ptrReversed = nullptr;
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
