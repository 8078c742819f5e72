// Band-limited saw, pulse and triangle oscillators. Every waveform edge puts
// one windowed-sinc impulse, read from a shared polyphase table at the edge's
// fractional position, into a ring of future samples; a leaky integrator turns
// the impulse train into the wave (once for saw and pulse, twice for the
// triangle). Every wave comes out delayed by the table's zero crossings.
#pragma once

#include <cmath>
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
// whole-frame countdown to the next edge and the 32-bit fraction of its time,
// and the period with the integrator's leak.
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

    // P = rate / f frames, and the leak L = leakiness^(1/P) that goes with it.
    void setPeriod(double f)
    {
        m_fPeriod = m_nSampleRate / f;
        m_fLeak = std::exp(m_fLogLeakiness / m_fPeriod);
    }
    void setLeak(double fLeakiness)
    {
        m_fLogLeakiness = std::log(fLeakiness);
        m_fLeak = std::exp(m_fLogLeakiness / m_fPeriod);
    }
    // Empties the ring; the first edge is due at once.
    void restart()
    {
        clearRing();
        m_nRingPosition = 0;
        m_nFraction = 0;
        m_nCountdown = 0;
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

// What the three oscillators do alike with their own parameter record: init
// (the ring's set-up, then the record), the state query and the checks.
// Wave is the oscillator itself; it supplies setParameters and the codes
// kSpecCode and kPointerCode that init answers for a bad specification and
// for null pointers or no ring.
template <class Params, class Wave>
class CZorvEdgeOscillator : public CZorvImpulseRing
{
public:
    // 2 rate, then the wave's codes, then setParameters'.
    int init(Params& parameters, sincTableParameters& spec, int nSampleRate, float* ptrTable, int* ptrOffsets)
    {
        m_bInitialised = 0;
        int nCode = setUp(spec, nSampleRate, ptrTable, ptrOffsets, Wave::kSpecCode, Wave::kPointerCode);
        if (nCode == 0)
            nCode = static_cast<Wave*>(this)->setParameters(parameters);
        m_bInitialised = nCode == 0 ? 1 : 0;
        return nCode;
    }

    int queryState(Params& parameters) const
    {
        if (!m_bInitialised)
            return 1;
        copyParameters(parameters, m_Parameters);
        return 0;
    }
    bool validateFreq(double f) const { return f > 0.0 && f <= m_fNyquist; }
    static bool validateLeakiness(double l) { return l >= 0.0 && l <= 1.0; }
    static void copyParameters(Params& d, const Params& s) { d = s; }
    double getFrequency() const { return m_Parameters.frequency; }

protected:
    explicit CZorvEdgeOscillator(const Params& initial) : m_bInitialised(0), m_Parameters(initial) {}

    int m_bInitialised;
    Params m_Parameters;
};

class CZorvSawOscillator2 : public CZorvEdgeOscillator<sawoscParameters, CZorvSawOscillator2>
{
public:
    // init: 2 rate, 50 specification, 51 null pointers or no ring.
    static constexpr int kSpecCode = 50;
    static constexpr int kPointerCode = 51;

    CZorvSawOscillator2();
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

    int getWholePeriod() const { return m_nWhole; }

private:
    double m_fNormalisedFrequency;
    double m_fSawScale;
    int m_nWhole;
    uint32_t m_nFractional;
    double m_fY;
};

// Pulse and triangle: impulses of alternating sign; segment 0 (after a -1
// edge) lasts P x pw frames, segment 1 (after a +1 edge) P x (1 - pw).
// Wave answers segmentsChanged(P x pw) whenever the segments are split anew.
template <class Params, class Wave>
class CZorvPulseEdges : public CZorvEdgeOscillator<Params, Wave>
{
    using Base = CZorvEdgeOscillator<Params, Wave>;

public:
    int setFrequency(double f)
    {
        if (f == m_Parameters.frequency)
            return 0;
        m_Parameters.frequency = f;
        this->setPeriod(f);
        computeSegments();
        return 0;
    }
    int setPulseWidth(double pw)
    {
        if (pw == m_Parameters.pulsewidth)
            return 0;
        m_Parameters.pulsewidth = pw;
        computeSegments();
        return 0;
    }

    bool isPhaseZero() const { return CZorvImpulseRing::isPhaseZero() && m_nSegment == 0; }
    static bool validatePulseWidth(double pw) { return pw >= 0.0 && pw <= 1.0; }
    double getPulseWidth() const { return m_Parameters.pulsewidth; }
    int getWhole(int nSegment) const { return m_nWhole[nSegment]; }

protected:
    CZorvPulseEdges(const Params& initial)
        : Base(initial), m_nWhole{0, 0}, m_nFractional{0, 0}, m_fSign{1.0f, -1.0f}, m_nSegment(0)
    {
    }

    // setParameters' common part, once the record is checked.
    void takeParameters(const Params& parameters)
    {
        Base::copyParameters(m_Parameters, parameters);
        this->m_fLogLeakiness = std::log(parameters.leakiness);
        this->setPeriod(parameters.frequency);
        computeSegments();
    }

    void computeSegments()
    {
        const double a = this->m_fPeriod * m_Parameters.pulsewidth;
        CZorvImpulseRing::split(a, m_nWhole[0], m_nFractional[0]);
        CZorvImpulseRing::split(this->m_fPeriod - a, m_nWhole[1], m_nFractional[1]);
        static_cast<Wave*>(this)->segmentsChanged(a);
    }

    // The edge of the current segment's sign when it is due; the next
    // segment's length goes into the countdown.
    void insertEdgeIfDue()
    {
        if (this->insertIfDue(m_fSign[m_nSegment], m_nWhole[1 - m_nSegment], m_nFractional[1 - m_nSegment]))
            m_nSegment = 1 - m_nSegment;
    }

    // Restarts at the first (+1) edge and runs n frames without output.
    void restartSilently(int nFrames)
    {
        this->restart();
        m_nSegment = 0;
        for (int k = 0; k < nFrames; ++k)
        {
            insertEdgeIfDue();
            this->take();
        }
    }

    using Base::m_Parameters;
    int m_nWhole[2];
    uint32_t m_nFractional[2];
    float m_fSign[2];
    int m_nSegment;
};

class CZorvSquareOscillator2 : public CZorvPulseEdges<squoscParameters, CZorvSquareOscillator2>
{
public:
    // init: 2 rate, 56 specification, 57 null pointers or no ring; 61 for a
    // leakiness outside 0..1.
    static constexpr int kSpecCode = 56;
    static constexpr int kPointerCode = 57;

    CZorvSquareOscillator2();
    int setParameters(squoscParameters& parameters);
    int setLeakiness(double fLeakiness);
    void trigger();

    double generate_square()
    {
        insertEdgeIfDue();
        m_fY = m_fY * m_fLeak + take();
        return m_fY;
    }

private:
    friend class CZorvPulseEdges<squoscParameters, CZorvSquareOscillator2>;
    void segmentsChanged(double) {}

    double m_fY;
};

// Triangle: the pulse's impulses summed without leak into a pulse s, whose
// scaled leaky integral is the triangle.
class CZorvTriangleOscillator2 : public CZorvPulseEdges<trioscParameters, CZorvTriangleOscillator2>
{
public:
    // init: 2 rate, 62 specification, 63 null pointers or no ring.
    static constexpr int kSpecCode = 62;
    static constexpr int kPointerCode = 63;

    CZorvTriangleOscillator2();
    int setParameters(trioscParameters& parameters);
    int setLeakiness(double fLeakiness);
    void trigger();

    double generate_tri()
    {
        insertEdgeIfDue();
        m_fS += take();
        m_fY = m_fY * m_fLeak + m_fS * m_fGain;
        return 2.0 * m_fY;
    }

private:
    friend class CZorvPulseEdges<trioscParameters, CZorvTriangleOscillator2>;
    // g = 1/(P x pw), none for a zero width.
    void segmentsChanged(double fFirst) { m_fGain = fFirst != 0.0 ? 1.0 / fFirst : 0.0; }

    double m_fGain;  // g
    double m_fS;
    double m_fY;
};

} // namespace yp646
