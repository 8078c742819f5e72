#include "Blocks/zorvosc.h"

#include <cmath>
#include <climits>

#include "PluginFramework/zorvassert.h"

CZorvOscillator::CZorvOscillator()
    : m_ptrWaveTable(nullptr),
      m_fFrequency(-1.0),
      m_nTableSize(-1),
      m_fSampleRate(-1.0),
      m_fSizeOverRate(-1.0),
      m_nPhaseMask(-1),
      m_nPhase(0),
      m_nIncrement(-1)
{
}

void CZorvOscillator::computeIncrement()
{
    // Truncated towards zero, as the phase arithmetic expects. The value only
    // leaves the int range when the calling order was broken (a rate lowered
    // below twice the frequency); saturate rather than convert out of range.
    const double fIncrement = m_fFrequency * m_fSizeOverRate * M_ACCURACY;
    if (!(fIncrement < (double)INT_MAX))
        m_nIncrement = fIncrement != fIncrement ? 0 : INT_MAX;
    else if (fIncrement < (double)INT_MIN)
        m_nIncrement = INT_MIN;
    else
        m_nIncrement = (int)fIncrement;
}

void CZorvOscillator::setSampleRate(double fSampleRate)
{
    ZORV_ASSERT(fSampleRate>0.0);
    if (fSampleRate == m_fSampleRate)
        return;
    // The very first rate is only stored: size and frequency are set after it
    // and compute what depends on it.
    if (m_fSampleRate > 0.0)
    {
        m_nPhase = 0;
        m_fSizeOverRate = (double)m_nTableSize / fSampleRate;
        computeIncrement();
    }
    m_fSampleRate = fSampleRate;
}

void CZorvOscillator::setTableSize(int nTabSize)
{
    ZORV_ASSERT(nTabSize>0);
    ZORV_ASSERT(nTabSize<=(2147483648/M_ACCURACY));
    ZORV_ASSERT((int)pow(2.0,floor(log(nTabSize)/log(2.0)+0.5))==nTabSize);
    if (nTabSize == m_nTableSize)
        return;
    m_nTableSize = nTabSize;
    // 524288 x 4096 - 1 = 2^31 - 1: the mask of the largest table still fits.
    m_nPhaseMask = (int)((int64_t)nTabSize * M_ACCURACY - 1);
    m_fSizeOverRate = (double)nTabSize / m_fSampleRate;
    m_nPhase &= m_nPhaseMask;
}

void CZorvOscillator::setFrequency(double nFreq)
{
    ZORV_ASSERT(nFreq>0.0 && nFreq<(m_fSampleRate*0.5));
    if (nFreq == m_fFrequency)
        return;
    m_fFrequency = nFreq;
    computeIncrement();
}

void CZorvOscillator::setBaseWaveTable(float* ptrData)
{
    ZORV_ASSERT(ptrData!=NULL);
    m_ptrWaveTable = ptrData;
}
