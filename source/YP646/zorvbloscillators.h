// Band-limited saw, pulse and triangle oscillators. Every waveform edge puts
// one windowed-sinc impulse, read from a shared polyphase table at the edge's
// fractional position, into a ring of future samples; a leaky integrator turns
// the impulse train into the wave (once for saw and pulse, twice for the
// triangle). Every wave comes out delayed by the table's zero crossings.
#pragma once

#include <cstdint>

namespace yp646 {

struct sincTableParameters
{
    int zeroCrossings;  // 1 .. 128
    int oversampling;   // exponent e, 1 .. 16: 2^e phases
};

struct sawoscParameters
{
    double frequency;
    double leakiness;
};

struct squoscParameters
{
    double frequency;
    double pulsewidth;
    double leakiness;
};

struct trioscParameters
{
    double frequency;
    double pulsewidth;
    double leakiness;
};

// Fills a caller-allocated table of 2^e rows of 2 x zero crossings taps and
// its 2^e row offsets. 51 null pointers or no memory, 50 bad specification.
int makeSincTable(float* ptrTable, int* ptrOffsets, sincTableParameters& specification);

// The edge machinery the three oscillators share: the impulse ring, the
// whole-frame countdown to the next edge and the 32-bit fraction of its time.
class CZorvImpulseRing
{
public:
    CZorvImpulseRing();
    ~CZorvImpulseRing();
    CZorvImpulseRing(const CZorvImpulseRing&) = delete;
    CZorvImpulseRing& operator=(const CZorvImpulseRing&) = delete;

    bool isPhaseZero() const { return m_nCountdown == m_Spec.zeroCrossings - 1; }
    static bool validateSampleRate(int nSampleRate);
    static bool validateSincTableSpec(const sincTableParameters& spec);
    static bool validateSincTablePtr(const float* p) { return p != nullptr; }
    static bool validateOffsetsTablePtr(const int* p) { return p != nullptr; }
    static void copySincTableSpec(sincTableParameters& d, const sincTableParameters& s) { d = s; }

    int getCountdown() const { return m_nCountdown; }
    uint32_t getFraction() const { return m_nFraction; }
    double getPeriod() const { return m_fPeriod; }
    double getLeakFactor() const { return m_fLeak; }

protected:
    // Shared part of init: 0, or the class's own codes for a bad rate (2),
    // specification or pointers (failure of the ring allocation included).
    int setUp(const sincTableParameters& spec, int nSampleRate, float* ptrTable, int* ptrOffsets, int nSpecCode,
              int nPointerCode);
    void clearRing();

    // Adds one impulse of the given sign when the edge is due at this frame,
    // then loads the countdown with the coming interval (whole frames) and
    // advances the fraction by its fractional part, carrying a wrap.
    bool insertIfDue(float fSign, int nWhole, uint32_t nFraction)
    {
        if (m_nCountdown > 0)
            return false;
        int nRow = m_nPhases - (int)(m_nFraction >> m_nPhaseShift);
        uint8_t nWrite = (uint8_t)(m_nRingPosition + 1);
        if (nRow == m_nPhases)
        {
            nRow = 0;
            nWrite = m_nRingPosition;
        }
        const float* ptrRow = m_ptrSincTable + m_ptrOffsets[nRow];
        for (int t = 0; t < m_nTaps; ++t)
            m_ptrRing[(uint8_t)(nWrite + t)] += fSign * ptrRow[t];
        m_nCountdown = nWhole;
        m_nFraction += nFraction;
        if (m_nFraction < nFraction)
            m_nCountdown += 1;
        return true;
    }

    // Takes this frame's ring value and moves on.
    float take()
    {
        const float v = m_ptrRing[m_nRingPosition];
        m_ptrRing[m_nRingPosition] = 0.0f;
        --m_nCountdown;
        ++m_nRingPosition;
        return v;
    }

    // Whole frames and 2^-32 fraction of a length in frames.
    static void split(double fLength, int& nWhole, uint32_t& nFraction);

    sincTableParameters m_Spec;
    int m_nSampleRate;
    double m_fNyquist;
    double m_fPeriod;        // P, frames
    double m_fLogLeakiness;
    double m_fLeak;          // L = leakiness^(1/P)
    int m_nCountdown;        // C
    uint32_t m_nFraction;    // A
    int m_nPhaseShift;
    float* m_ptrSincTable;
    int* m_ptrOffsets;
    int m_nPhases;
    int m_nTaps;
    float* m_ptrRing;        // owned, 256 slots
    int m_nRingSize;
    uint8_t m_nRingPosition; // wraps by itself
};

class CZorvSawOscillator2 : public CZorvImpulseRing
{
public:
    CZorvSawOscillator2();
    // 2 rate, 50 specification, 51 null pointers or no ring.
    int init(sawoscParameters& parameters, sincTableParameters& spec, int nSampleRate, float* ptrTable,
             int* ptrOffsets);
    int setParameters(sawoscParameters& parameters);
    int setFrequency(double fFrequency);
    int setLeakiness(double fLeakiness);
    void trigger();

    // An impulse train minus its average, integrated: a ramp rising by
    // 1/(P - 1) a frame with a band-limited drop at each edge.
    double generate_saw()
    {
        insertIfDue(1.0f, m_nWhole, m_nFractional);
        const float v = take();
        m_fY = m_fY * m_fLeak - (v - m_fNormalisedFrequency) * m_fSawScale;
        return m_fY;
    }

    int queryState(sawoscParameters& parameters) const;
    bool validateFreq(double f) const { return f > 0.0 && f <= m_fNyquist; }
    static bool validateLeakiness(double l) { return l >= 0.0 && l <= 1.0; }
    static void copyParameters(sawoscParameters& d, const sawoscParameters& s) { d = s; }
    double getFrequency() const { return m_Parameters.frequency; }
    int getWholePeriod() const { return m_nWhole; }

private:
    int m_bInitialised;
    sawoscParameters m_Parameters;
    double m_fNormalisedFrequency;
    double m_fSawScale;
    int m_nWhole;
    uint32_t m_nFractional;
    double m_fY;
};

// Pulse: impulses of alternating sign; segment 0 (after a -1 edge) lasts
// P x pw frames, segment 1 (after a +1 edge) P x (1 - pw).
class CZorvSquareOscillator2 : public CZorvImpulseRing
{
public:
    CZorvSquareOscillator2();
    // 2 rate, 56 specification, 57 null pointers or no ring, 61 leakiness.
    int init(squoscParameters& parameters, sincTableParameters& spec, int nSampleRate, float* ptrTable,
             int* ptrOffsets);
    int setParameters(squoscParameters& parameters);
    int setFrequency(double fFrequency);
    int setPulseWidth(double fPulseWidth);
    int setLeakiness(double fLeakiness);
    void trigger();

    double generate_square()
    {
        if (insertIfDue(m_fSign[m_nSegment], m_nWhole[1 - m_nSegment], m_nFractional[1 - m_nSegment]))
            m_nSegment = 1 - m_nSegment;
        m_fY = m_fY * m_fLeak + take();
        return m_fY;
    }

    bool isPhaseZero() const { return CZorvImpulseRing::isPhaseZero() && m_nSegment == 0; }
    int queryState(squoscParameters& parameters) const;
    bool validateFreq(double f) const { return f > 0.0 && f <= m_fNyquist; }
    static bool validateLeakiness(double l) { return l >= 0.0 && l <= 1.0; }
    static bool validatePulseWidth(double pw) { return pw >= 0.0 && pw <= 1.0; }
    static void copyParameters(squoscParameters& d, const squoscParameters& s) { d = s; }
    double getFrequency() const { return m_Parameters.frequency; }
    double getPulseWidth() const { return m_Parameters.pulsewidth; }
    int getWhole(int nSegment) const { return m_nWhole[nSegment]; }

private:
    void computeSegments();

    int m_bInitialised;
    squoscParameters m_Parameters;
    int m_nWhole[2];
    uint32_t m_nFractional[2];
    float m_fSign[2];
    int m_nSegment;
    double m_fY;
};

// Triangle: the pulse's impulses summed without leak into a pulse s, whose
// scaled leaky integral is the triangle.
class CZorvTriangleOscillator2 : public CZorvImpulseRing
{
public:
    CZorvTriangleOscillator2();
    // 2 rate, 62 specification, 63 null pointers or no ring.
    int init(trioscParameters& parameters, sincTableParameters& spec, int nSampleRate, float* ptrTable,
             int* ptrOffsets);
    int setParameters(trioscParameters& parameters);
    int setFrequency(double fFrequency);
    int setPulseWidth(double fPulseWidth);
    int setLeakiness(double fLeakiness);
    void trigger();

    double generate_tri()
    {
        if (insertIfDue(m_fSign[m_nSegment], m_nWhole[1 - m_nSegment], m_nFractional[1 - m_nSegment]))
            m_nSegment = 1 - m_nSegment;
        m_fS += take();
        m_fY = m_fY * m_fLeak + m_fS * m_fGain;
        return 2.0 * m_fY;
    }

    bool isPhaseZero() const { return CZorvImpulseRing::isPhaseZero() && m_nSegment == 0; }
    int queryState(trioscParameters& parameters) const;
    bool validateFreq(double f) const { return f > 0.0 && f <= m_fNyquist; }
    static bool validateLeakiness(double l) { return l >= 0.0 && l <= 1.0; }
    static bool validatePulseWidth(double pw) { return pw >= 0.0 && pw <= 1.0; }
    static void copyParameters(trioscParameters& d, const trioscParameters& s) { d = s; }
    double getFrequency() const { return m_Parameters.frequency; }

private:
    void computeSegments();

    int m_bInitialised;
    trioscParameters m_Parameters;
    int m_nWhole[2];
    uint32_t m_nFractional[2];
    float m_fSign[2];
    int m_nSegment;
    double m_fGain;  // g = 1/(P x pw)
    double m_fS;
    double m_fY;
};

} // namespace yp646
