#include "YP646/yp646bloscillators.h"

#include "YP646/yp646rates.h"

#include <cmath>
#include <cstring>
#include <new>

namespace yp646 {

namespace {
constexpr int kRingSize = 256;
constexpr double kTwoTo32 = 4294967296.0;
} // namespace

int makeSincTable(float* ptrTable, int* ptrOffsets, sincTableParameters& spec)
{
    const double pi = 4.0 * std::atan(1.0);
    if (ptrTable == nullptr || ptrOffsets == nullptr)
        return 51;
    if (!CZorvImpulseRing::validateSincTableSpec(spec))
        return 50;
    const int n = 1 << spec.oversampling;
    const int nTaps = 2 * spec.zeroCrossings;
    const long N = (long)nTaps * n;
    const long nHalf = N / 2;
    float* ptrTemp = new (std::nothrow) float[N];
    if (ptrTemp == nullptr)
        return 51;
    for (long i = 0; i < N; ++i)
    {
        if (i == nHalf)
        {
            ptrTemp[i] = 1.0f;
            continue;
        }
        const double d = (double)(i - nHalf);
        const double x = pi * d / n;
        const double w = pi * d / N;
        // A Blackman-like window stretched so that it is still about 0.0155
        // at the table's ends.
        ptrTemp[i] = (float)((std::sin(x) / x) * (0.42 + 0.5 * std::cos(1.6 * w) + 0.08 * std::cos(w)));
    }
    // Row p: the sinc at whole frames shifted by p/n of a frame.
    for (int p = 0; p < n; ++p)
    {
        ptrOffsets[p] = p * nTaps;
        for (int t = 0; t < nTaps; ++t)
            ptrTable[(long)p * nTaps + t] = ptrTemp[p + (long)t * n];
    }
    delete[] ptrTemp;
    return 0;
}

//------------------------------------------------------------------------------

CZorvImpulseRing::CZorvImpulseRing()
    : m_Spec{0, 0}, m_nSampleRate(0), m_fNyquist(0.0), m_fPeriod(44100.0), m_fLogLeakiness(1.0), m_fLeak(1.0),
      m_nCountdown(0), m_nFraction(0), m_nPhaseShift(32), m_ptrSincTable(nullptr), m_ptrOffsets(nullptr),
      m_nPhases(0), m_nTaps(0), m_ptrRing(nullptr), m_nRingSize(0), m_nRingPosition(0)
{
}

CZorvImpulseRing::~CZorvImpulseRing() { delete[] m_ptrRing; }

bool CZorvImpulseRing::validateSampleRate(int nSampleRate) { return isSupportedSampleRate(nSampleRate); }

bool CZorvImpulseRing::validateSincTableSpec(const sincTableParameters& spec)
{
    return spec.zeroCrossings >= 1 && spec.zeroCrossings <= 128 && spec.oversampling >= 1 && spec.oversampling <= 16;
}

int CZorvImpulseRing::setUp(const sincTableParameters& spec, int nSampleRate, float* ptrTable, int* ptrOffsets,
                            int nSpecCode, int nPointerCode)
{
    if (!validateSampleRate(nSampleRate))
        return 2;
    if (!validateSincTableSpec(spec))
        return nSpecCode;
    if (!validateSincTablePtr(ptrTable) || !validateOffsetsTablePtr(ptrOffsets))
        return nPointerCode;
    m_ptrSincTable = ptrTable;
    m_ptrOffsets = ptrOffsets;
    m_nSampleRate = nSampleRate;
    m_fNyquist = nSampleRate * 0.5;
    copySincTableSpec(m_Spec, spec);
    m_nPhaseShift = 32 - spec.oversampling;
    m_nPhases = 1 << spec.oversampling;
    m_nTaps = 2 * spec.zeroCrossings;
    m_nRingSize = kRingSize;
    delete[] m_ptrRing;
    m_ptrRing = new (std::nothrow) float[kRingSize];
    if (m_ptrRing == nullptr)
        return nPointerCode;
    clearRing();
    m_nRingPosition = 0;
    return 0;
}

void CZorvImpulseRing::clearRing()
{
    if (m_ptrRing != nullptr)
        std::memset(m_ptrRing, 0, sizeof(float) * kRingSize);
}

void CZorvImpulseRing::split(double fLength, int& nWhole, uint32_t& nFraction)
{
    // Lengths stay far inside int; a frequency near 0 cannot overflow them.
    if (!(fLength > -1.0e9))
        fLength = -1.0e9;
    if (!(fLength < 1.0e9))
        fLength = 1.0e9;
    const double fFloor = std::floor(fLength);
    nWhole = (int)fFloor;
    double fPart = (fLength - fFloor) * kTwoTo32;
    if (fPart >= kTwoTo32)
        fPart = kTwoTo32 - 1.0;
    nFraction = (uint32_t)fPart;
}

//------------------------------------------------------------------------------

CZorvSawOscillator2::CZorvSawOscillator2()
    : CZorvEdgeOscillator({0.0, 0.0}), m_fNormalisedFrequency(0.0), m_fSawScale(0.0), m_nWhole(0), m_nFractional(0),
      m_fY(0.0)
{
}

int CZorvSawOscillator2::setParameters(sawoscParameters& parameters)
{
    copyParameters(m_Parameters, parameters);
    m_fLogLeakiness = std::log(parameters.leakiness);
    m_Parameters.frequency = parameters.frequency + 1.0;  // forces the recomputation
    setFrequency(parameters.frequency);
    return 0;
}

int CZorvSawOscillator2::setFrequency(double f)
{
    if (f == m_Parameters.frequency)
        return 0;
    m_Parameters.frequency = f;
    m_fNormalisedFrequency = f / m_nSampleRate;
    setPeriod(f);
    m_fSawScale = m_fPeriod / (m_fPeriod - 1.0);
    split(m_fPeriod, m_nWhole, m_nFractional);
    return 0;
}

int CZorvSawOscillator2::setLeakiness(double l)
{
    setLeak(l);
    return 0;
}

void CZorvSawOscillator2::trigger()
{
    restart();
    m_fY = 0.0;
    // Before a frequency is set the period (rate / 0) has no int value: the
    // first edge is then due at once.
    if (!(m_fPeriod * 0.5 < 2147483647.0))
        return;
    const int h = (int)(m_fPeriod * 0.5);
    if (h > m_Spec.zeroCrossings)
    {
        // The first edge is centred half a period ahead: the wave starts at 0
        // half-way up its ramp.
        m_nCountdown = h - m_Spec.zeroCrossings;
        return;
    }
    // Too short a period for that: run silently until the wave stands h
    // frames past the centre of its first edge.
    for (int k = 0; k < h + m_Spec.zeroCrossings; ++k)
    {
        insertIfDue(1.0f, m_nWhole, m_nFractional);
        take();
    }
}

//------------------------------------------------------------------------------

CZorvSquareOscillator2::CZorvSquareOscillator2() : CZorvPulseEdges({0.0, 0.5, 0.0}), m_fY(0.0) {}

int CZorvSquareOscillator2::setParameters(squoscParameters& parameters)
{
    if (!validateLeakiness(parameters.leakiness))
        return 61;
    takeParameters(parameters);
    return 0;
}

int CZorvSquareOscillator2::setLeakiness(double l)
{
    if (!validateLeakiness(l))
        return 61;
    setLeak(l);
    return 0;
}

void CZorvSquareOscillator2::trigger()
{
    m_fY = -m_Parameters.pulsewidth;
    // The first (+1) edge goes in at once; the output starts at its centre.
    restartSilently(m_Spec.zeroCrossings);
}

//------------------------------------------------------------------------------

CZorvTriangleOscillator2::CZorvTriangleOscillator2() : CZorvPulseEdges({0.0, 0.5, 0.0}), m_fGain(0.0), m_fS(0.0), m_fY(0.0)
{
}

int CZorvTriangleOscillator2::setParameters(trioscParameters& parameters)
{
    takeParameters(parameters);
    return 0;
}

int CZorvTriangleOscillator2::setLeakiness(double l)
{
    setLeak(l);
    return 0;
}

void CZorvTriangleOscillator2::trigger()
{
    m_fY = 0.0;
    m_fS = m_Parameters.pulsewidth;
    // s already holds the level after the first (+1) edge: the slots passed
    // are cleared unintegrated, so the wave starts at 0 a quarter period into
    // its rise.
    // Before a frequency is set the period (rate / 0) has no int value: the
    // first edge is then due at once.
    const double fQuarter = m_fPeriod * 0.25;
    restartSilently(fQuarter < 2147483647.0 - m_Spec.zeroCrossings ? m_Spec.zeroCrossings + (int)fQuarter : 0);
}

} // namespace yp646
