/*
 * Sets up the spline sine oscillator's fixed-point phase. init checks the rate and passes the
 * record to setParameters, which keeps the table and coefficient pointers and derives the masks
 * and per-frame increment. setFrequency, setBaseWaveTable, setCoefficients and setTableSize each
 * change one part afterwards. queryState answers 1 until an init has succeeded, since init clears
 * the flag first.
 */
#include "YP646/zorvsplineosc3.h"

#include "YP646/yp646rates.h"

namespace yp646 {

CZorvSplineOscillator3::CZorvSplineOscillator3()
    : m_bInitialised(0), m_Parameters{0.0, nullptr, 0, nullptr}, m_nSampleRate(0), m_fNyquist(0.0),
      m_fSizeToRate(0.0), m_nSizeMask(0), m_nFractionMask(M_ACCURACY - 1), m_nPhase(0), m_nIncrement(0),
      m_nPhaseMask(0), m_nPreviousPhase(0)
{
}

bool CZorvSplineOscillator3::validateSampleRate(int nSampleRate) { return isSupportedSampleRate(nSampleRate); }

bool CZorvSplineOscillator3::validateTableSize(int nSize) { return isTableSize(nSize); }

int CZorvSplineOscillator3::init(splineosc3parameters& parameters, int nSampleRate)
{
    m_bInitialised = 0;
    if (!validateSampleRate(nSampleRate))
        return 2;
    m_nSampleRate = nSampleRate;
    m_fNyquist = nSampleRate * 0.5;
    const int nCode = setParameters(parameters);
    if (nCode != 0)
        return nCode;
    m_nPhase = 0;
    m_bInitialised = 1;
    return 0;
}

int CZorvSplineOscillator3::setParameters(splineosc3parameters& parameters)
{
    // Checks run in this order and stop at the first refusal: table pointer (4), size (5),
    // coefficients (4), then frequency (3); nothing is stored on a refusal.
    if (!validateData(parameters.wavetable))
        return 4;
    if (!validateTableSize(parameters.tablesize))
        return 5;
    if (!validateCoefficients(parameters.coefficients))
        return 4;
    const double fNyquist = m_nSampleRate * 0.5;
    // Before init the rate is 0, so no frequency passes.
    if (!(parameters.frequency > 0.0 && parameters.frequency <= fNyquist))
        return 3;
    copyParameters(m_Parameters, parameters);
    m_fNyquist = fNyquist;
    m_nFractionMask = M_ACCURACY - 1;
    // The size mask wraps a whole table index and the fraction mask picks the bits below one
    // entry, so both only work for the power-of-two sizes the size check admits.
    m_nSizeMask = parameters.tablesize - 1;
    m_nPhaseMask = parameters.tablesize * M_ACCURACY - 1;
    m_fSizeToRate = (double)parameters.tablesize / m_nSampleRate;
    m_nIncrement = (int)(parameters.frequency * m_fSizeToRate * M_ACCURACY);
    m_nPhase &= m_nPhaseMask;
    return 0;
}

int CZorvSplineOscillator3::setFrequency(double f)
{
    // No range check here, unlike setParameters; an unchanged frequency skips the recomputation.
    if (f != m_Parameters.frequency)
    {
        m_Parameters.frequency = f;
        m_nIncrement = (int)(f * m_fSizeToRate * M_ACCURACY);
    }
    return 0;
}

int CZorvSplineOscillator3::setBaseWaveTable(float* p)
{
    if (!validateData(p))
        return 4;
    m_Parameters.wavetable = p;
    return 0;
}

int CZorvSplineOscillator3::setCoefficients(float* p)
{
    if (!validateCoefficients(p))
        return 4;
    m_Parameters.coefficients = p;
    return 0;
}

int CZorvSplineOscillator3::setTableSize(int n)
{
    // Refused or unchanged sizes, and a call before any size is set, return 0 and change nothing;
    // the last case would otherwise divide by zero.
    if (!validateTableSize(n) || n == m_Parameters.tablesize || m_Parameters.tablesize <= 0)
        return 0;
    // The 64-bit product keeps phase times new size from overflowing int while the phase is scaled
    // to the same point in the cycle.
    m_nPhase = (int)((long long)m_nPhase * n / m_Parameters.tablesize);
    m_Parameters.tablesize = n;
    m_nSizeMask = n - 1;
    m_nPhaseMask = n * M_ACCURACY - 1;
    m_fSizeToRate = (double)n / m_nSampleRate;
    m_nIncrement = (int)(m_Parameters.frequency * m_fSizeToRate * M_ACCURACY);
    m_nPhase &= m_nPhaseMask;
    return 0;
}

int CZorvSplineOscillator3::queryState(splineosc3parameters& parameters) const
{
    if (!m_bInitialised)
        return 1;
    copyParameters(parameters, m_Parameters);
    return 0;
}

} // namespace yp646
