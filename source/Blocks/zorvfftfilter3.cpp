#include "Blocks/zorvfftfilter3.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <new>

#include "PluginFramework/zorvmemoryguard.h"
#include "fft/zorvrealfft.h"

// nothrow allocation under the memory guard's protocol; null on failure.
static float* allocateSamples(int nCount)
{
    float* ptr = new (std::nothrow) float[nCount]();
    if (ptr == nullptr || g_checkMemoryAllocation() == 0)
    {
        delete[] ptr;
        return nullptr;
    }
    return ptr;
}

CZorvFFTfilter3::CZorvFFTfilter3(int nCycleLength, float* ptrSource, float* ptrDestination,
                                 double fSampleRate, double fCutoff)
    : m_ptrFFT(nullptr), m_bValid(0),
      m_ptrTiled(nullptr), m_ptrSpectrum(nullptr), m_ptrOutput(nullptr),
      m_ptrDestination(ptrDestination),
      m_nCycleLength(nCycleLength), m_nTransformLength(0), m_nHalfLength(0),
      m_nLog2Length(0), m_nCutoffBin(0)
{
    // Power of two by the framework's rule (rounded base-2 logarithm).
    const bool bPowerOfTwo = nCycleLength > 0
        && (int)pow(2.0, floor(log((double)nCycleLength) / log(2.0) + 0.5)) == nCycleLength;
    // A negative cutoff would give a negative first bin and zero entries
    // before the spectrum; a rate of 0 or less has no bins at all.
    if (!bPowerOfTwo || (int64_t)nCycleLength * 4 > INT_MAX
        || !(fSampleRate > 0.0) || !(fCutoff >= 0.0) || !(fCutoff < fSampleRate * 0.5)
        || ptrSource == nullptr || ptrDestination == nullptr)
        return;

    m_nTransformLength = nCycleLength * 4;
    m_nHalfLength = nCycleLength * 2;
    m_nLog2Length = (int)floor(log((double)nCycleLength) / log(2.0) + 0.5);
    // Cutoff below rate/2 keeps the bin below 2N.
    m_nCutoffBin = (int)floor(fCutoff / (fSampleRate / m_nTransformLength));

    m_ptrFFT = new (std::nothrow) CZorvRealFFT(m_nTransformLength);
    m_ptrTiled = allocateSamples(m_nTransformLength);
    m_ptrSpectrum = allocateSamples(m_nTransformLength);
    m_ptrOutput = allocateSamples(m_nTransformLength);
    if (!m_ptrFFT || !m_ptrFFT->isValid() || !m_ptrTiled || !m_ptrSpectrum || !m_ptrOutput)
    {
        release();
        return;
    }
    for (int nCopy = 0; nCopy < 4; nCopy++)
        for (int i = 0; i < nCycleLength; i++)
            m_ptrTiled[nCopy * nCycleLength + i] = ptrSource[i];
    m_bValid = 1;
}

CZorvFFTfilter3::~CZorvFFTfilter3()
{
    release();
}

void CZorvFFTfilter3::release()
{
    delete m_ptrFFT;
    m_ptrFFT = nullptr;
    delete[] m_ptrTiled;
    m_ptrTiled = nullptr;
    delete[] m_ptrSpectrum;
    m_ptrSpectrum = nullptr;
    delete[] m_ptrOutput;
    m_ptrOutput = nullptr;
    m_bValid = 0;
}

int CZorvFFTfilter3::process_FFTfilter()
{
    if (!m_bValid)
        return 0;
    m_ptrFFT->forward(m_ptrTiled, m_ptrSpectrum);
    // Real part of bin i at i, imaginary part at i + 2N (for bin 0 that entry
    // is the Nyquist bin, cleared below anyway).
    for (int i = m_nCutoffBin; i < m_nHalfLength; i++)
    {
        m_ptrSpectrum[i] = 0.0f;
        m_ptrSpectrum[i + m_nHalfLength] = 0.0f;
    }
    m_ptrSpectrum[m_nHalfLength] = 0.0f;
    m_ptrFFT->inverse(m_ptrSpectrum, m_ptrOutput);
    const float fScale = (float)(1.0 / m_nTransformLength);
    for (int i = 0; i < m_nTransformLength; i++)
        m_ptrOutput[i] *= fScale;
    for (int i = 0; i < m_nCycleLength; i++)
        m_ptrDestination[i] = m_ptrOutput[i];
    return 1;
}

void CZorvFFTfilter3::forwardoutofplace(float* ptrInput, float* ptrOutput)
{
    if (!m_bValid)
        return;
    m_ptrFFT->forward(ptrInput, ptrOutput);
}

void CZorvFFTfilter3::inverseoutofplace(float* ptrSpectrum, float* ptrOutput)
{
    if (!m_bValid)
        return;
    m_ptrFFT->inverse(ptrSpectrum, ptrOutput);
    const float fScale = (float)(1.0 / m_nTransformLength);
    for (int i = 0; i < m_nTransformLength; i++)
        ptrOutput[i] *= fScale;
}
