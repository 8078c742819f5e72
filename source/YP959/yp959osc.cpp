#include "YP959/yp959osc.h"

namespace yp959 {

CZorvOscillator::CZorvOscillator()
    : m_fFrequency(-1.0), m_ptrTable(nullptr), m_nTableSize(-1), m_ptrWeights(nullptr), m_fSampleRate(-1.0),
      m_fSizePerRate(0.0), m_nTableMask(0), m_nPhase(0), m_nIncrement(0), m_nPhaseMask(0), m_nLastPhase(0)
{
}

void CZorvOscillator::setSampleRate(double fRate)
{
    if (fRate == m_fSampleRate)
        return;
    // Whatever rate came before (a refused 1 Hz included), a sized table
    // takes the new rate's increment.
    if (m_nTableSize > 0 && fRate > 0.0)
    {
        m_fSizePerRate = m_nTableSize / fRate;
        m_nIncrement = incrementFor(m_fFrequency);
        m_fSampleRate = fRate;
        retrigger();
        return;
    }
    m_fSampleRate = fRate;
}

void CZorvOscillator::setTableSize(int n)
{
    if (n == m_nTableSize || n <= 0 || m_fSampleRate <= 0.0)
        return;
    m_nTableMask = n - 1;
    m_nPhaseMask = n * (1 << kFractionBits) - 1;
    m_fSizePerRate = n / m_fSampleRate;
    // The same place in the cycle at the new size.
    if (m_nTableSize > 0)
        m_nPhase = (int)((long long)m_nPhase * n / m_nTableSize);
    else
        m_nPhase = 0;
    m_nIncrement = incrementFor(m_fFrequency);
    m_nTableSize = n;
}

void CZorvOscillator::retrigger()
{
    m_nPhase = m_nPhaseMask & (int)(0u - (unsigned)m_nIncrement);
    m_nLastPhase = 1;
}

bool CZorvOscillator::isPhaseZero()
{
    const bool bWrapped = m_nPhase < m_nLastPhase;
    m_nLastPhase = m_nPhase;
    return bWrapped;
}

} // namespace yp959

namespace yp959 {

bool CZorvOscillator::s_bInPairs = true;

} // namespace yp959
