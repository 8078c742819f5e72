/*
 * Sets up the LFO's fixed-point phase. init checks the rate and hands the record to setParameters,
 * which derives the phase mask, the size-to-rate factor and the increment that generate_osc adds
 * each frame. setFrequency and setTableSize later recompute the increment from the stored factor.
 * A refused init leaves the oscillator marked uninitialised.
 */
#include "YP646/zorvosc.h"

#include "YP646/yp646rates.h"

namespace yp646 {

CZorvOscillator::CZorvOscillator()
    : m_bInitialised(0), m_Parameters{0.0, nullptr, 0}, m_nSampleRate(0), m_fNyquist(0.0), m_fSizeToRate(0.0),
      m_nPhaseMask(0), m_nPhase(0), m_nIncrement(0)
{
}

bool CZorvOscillator::validateSampleRate(int nSampleRate) { return isSupportedSampleRate(nSampleRate); }

bool CZorvOscillator::validateTableSize(int nSize) { return isTableSize(nSize); }

int CZorvOscillator::init(oscParameters& parameters, int nSampleRate)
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

int CZorvOscillator::setParameters(oscParameters& parameters)
{
    // Before init the rate is 0, so this limit is 0 and every frequency is refused; that also
    // keeps the division below from seeing a zero rate.
    const double fNyquist = m_nSampleRate * 0.5;
    if (!validateData(parameters.table) || !validateTableSize(parameters.tablesize) ||
        !(parameters.frequency > 0.0 && parameters.frequency <= fNyquist))
        return 999;
    copyParameters(m_Parameters, parameters);
    m_fNyquist = fNyquist;
    m_nPhaseMask = parameters.tablesize * M_ACCURACY - 1;
    m_fSizeToRate = (double)parameters.tablesize / m_nSampleRate;
    // Table entries per frame in fixed point, truncated: a 1024-entry table at 48000 Hz playing 1
    // Hz steps 1024/48000 ≈ 0.0213 entries a frame, times M_ACCURACY.
    m_nIncrement = (int)(parameters.frequency * m_fSizeToRate * M_ACCURACY);
    m_nPhase &= m_nPhaseMask;
    return 0;
}

int CZorvOscillator::setFrequency(double fFrequency)
{
    if (fFrequency != m_Parameters.frequency)
    {
        m_Parameters.frequency = fFrequency;
        m_nIncrement = (int)(fFrequency * m_fSizeToRate * M_ACCURACY);
    }
    return 0;
}

int CZorvOscillator::setBaseWaveTable(float* ptrTable)
{
    if (!validateData(ptrTable))
        return 999;
    m_Parameters.table = ptrTable;
    return 0;
}

int CZorvOscillator::setTableSize(int nSize)
{
    // A size equal to the current one, a bad size, or no size yet (which would divide by zero
    // below) leaves everything as it is, still returning 0.
    if (!validateTableSize(nSize) || nSize == m_Parameters.tablesize || m_Parameters.tablesize <= 0)
        return 0;
    // Keeps the place in the cycle: halfway through 1024 entries becomes halfway through 2048.
    m_nPhase = (int)((long long)m_nPhase * nSize / m_Parameters.tablesize);
    m_Parameters.tablesize = nSize;
    m_nPhaseMask = nSize * M_ACCURACY - 1;
    m_fSizeToRate = (double)nSize / m_nSampleRate;
    m_nIncrement = (int)(m_Parameters.frequency * m_fSizeToRate * M_ACCURACY);
    m_nPhase &= m_nPhaseMask;
    return 0;
}

int CZorvOscillator::queryState(oscParameters& parameters) const
{
    if (!m_bInitialised)
        return 1;
    copyParameters(parameters, m_Parameters);
    return 0;
}

} // namespace yp646
