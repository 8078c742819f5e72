/*
 * Computes the real-input FFT by scattering the samples into a complex work buffer in bit-reversed
 * order, running in-place radix-2 butterflies, and packing half the spectrum. The inverse rebuilds
 * the full conjugate-symmetric spectrum and runs the same butterflies with the twiddle sign
 * flipped. The constructor builds the twiddle and bit-reversal tables once. Both transforms
 * overwrite m_ptrRe and m_ptrIm, so they are const but must not run at the same time on one
 * object.
 */
#include "fft/zorvrealfft.h"

#include <cmath>
#include <new>

bool CZorvRealFFT::isPowerOfTwo(int nLength)
{
    // n & (n - 1) clears the lowest set bit, so the result is zero only when a single bit is set:
    // 8 & 7 = 0, but 12 & 11 = 8.
    return nLength > 0 && (nLength & (nLength - 1)) == 0;
}

CZorvRealFFT::CZorvRealFFT(int nLength)
    : m_nLength(nLength), m_nBits(0), m_bValid(false),
      m_ptrCos(nullptr), m_ptrSin(nullptr), m_ptrReversed(nullptr),
      m_ptrRe(nullptr), m_ptrIm(nullptr)
{
    // A bad length leaves every pointer null and m_bValid false, so forward and inverse return at
    // once and the destructor deletes only nulls.
    if (!isPowerOfTwo(nLength))
        return;
    // m_nBits ends as log2 of the length: 16 gives 4 and 1 gives 0.
    while ((1 << m_nBits) < nLength)
        m_nBits++;
    // For length 1, nHalf is raised to 1 so the twiddle arrays are never zero-sized; transform
    // never reads them then, because its stage loop does not run.
    const int nHalf = nLength / 2 > 0 ? nLength / 2 : 1;
    m_ptrCos = new (std::nothrow) double[nHalf];
    m_ptrSin = new (std::nothrow) double[nHalf];
    m_ptrReversed = new (std::nothrow) int[nLength];
    m_ptrRe = new (std::nothrow) double[nLength];
    m_ptrIm = new (std::nothrow) double[nLength];
    // After a partial allocation failure the arrays that did get memory stay owned and are freed
    // by the destructor; m_bValid stays false.
    if (!m_ptrCos || !m_ptrSin || !m_ptrReversed || !m_ptrRe || !m_ptrIm)
        return;
    const double fTwoPi = 6.283185307179586476925286766559;
    for (int k = 0; k < nHalf; k++)
    {
        // Only k < L/2 is needed, because stage indices j * nStride stay below L/2.
        m_ptrCos[k] = cos(fTwoPi * k / nLength);
        m_ptrSin[k] = sin(fTwoPi * k / nLength);
    }
    for (int i = 0; i < nLength; i++)
    {
        // Reverses the low m_nBits bits of i: with L = 8, 1 (001) maps to 4 (100) and 6 (110) maps
        // to 3 (011).
        int r = 0;
        for (int b = 0; b < m_nBits; b++)
            if (i & (1 << b))
                r |= 1 << (m_nBits - 1 - b);
        m_ptrReversed[i] = r;
    }
    m_bValid = true;
}

CZorvRealFFT::~CZorvRealFFT()
{
    delete[] m_ptrCos;
    delete[] m_ptrSin;
    delete[] m_ptrReversed;
    delete[] m_ptrRe;
    delete[] m_ptrIm;
}

// In-place iterative radix-2 transform of the work buffer, which holds its
// input in bit-reversed order. Forward uses e^(-i...), inverse e^(+i...).
void CZorvRealFFT::transform(bool bInverse) const
{
    const int n = m_nLength;
    const double fSign = bInverse ? 1.0 : -1.0;
    for (int nSpan = 1; nSpan < n; nSpan <<= 1)
    {
        // The stage of span s uses every L/(2s)-th twiddle: for L = 8, span 1 uses index 0, span 2
        // uses 0 and 2, and span 4 uses 0 to 3.
        const int nStride = n / (2 * nSpan);  // twiddle step for this stage
        for (int nStart = 0; nStart < n; nStart += 2 * nSpan)
        {
            for (int j = 0; j < nSpan; j++)
            {
                const double wr = m_ptrCos[j * nStride];
                const double wi = fSign * m_ptrSin[j * nStride];
                const int a = nStart + j;
                const int b = a + nSpan;
                // (tr, ti) is the twiddle times x[b]; then a becomes x[a] + t and b becomes x[a] -
                // t, using the old x[a].
                const double tr = wr * m_ptrRe[b] - wi * m_ptrIm[b];
                const double ti = wr * m_ptrIm[b] + wi * m_ptrRe[b];
                m_ptrRe[b] = m_ptrRe[a] - tr;
                m_ptrIm[b] = m_ptrIm[a] - ti;
                m_ptrRe[a] += tr;
                m_ptrIm[a] += ti;
            }
        }
    }
}

void CZorvRealFFT::forward(const float* ptrInput, float* ptrSpectrum) const
{
    if (!m_bValid)
        return;
    const int n = m_nLength;
    for (int i = 0; i < n; i++)
    {
        // Scattering into bit-reversed slots lets transform work in place without a separate
        // reordering pass.
        m_ptrRe[m_ptrReversed[i]] = ptrInput[i];
        m_ptrIm[m_ptrReversed[i]] = 0.0;
    }
    transform(false);
    const int nHalf = n / 2;
    ptrSpectrum[0] = (float)m_ptrRe[0];
    // For L = 8, entries 0 to 4 take the real parts of bins 0 to 4, and entries 5 to 7 take the
    // imaginary parts of bins 1 to 3; for L = 1 only entry 0 is written.
    for (int k = 1; k <= nHalf; k++)
        ptrSpectrum[k] = (float)m_ptrRe[k];
    // Bins above L/2 are dropped, since for real input they are the conjugates of the lower bins.
    for (int k = 1; k < nHalf; k++)
        ptrSpectrum[nHalf + k] = (float)m_ptrIm[k];
}

void CZorvRealFFT::inverse(const float* ptrSpectrum, float* ptrOutput) const
{
    if (!m_bValid)
        return;
    const int n = m_nLength;
    if (n == 1)
    {
        ptrOutput[0] = ptrSpectrum[0];
        return;
    }
    const int nHalf = n / 2;
    // Rebuild the full Hermitian spectrum: bin L - k is the conjugate of bin k.
    for (int k = 0; k < n; k++)
    {
        double re, im;
        // DC and Nyquist have no stored imaginary entry, so it is taken as zero.
        if (k == 0 || k == nHalf)
        {
            re = ptrSpectrum[k];
            im = 0.0;
        }
        else if (k < nHalf)
        {
            re = ptrSpectrum[k];
            im = ptrSpectrum[nHalf + k];
        }
        else
        {
            // For L = 8, bin 6 takes its real part from entry 2 and the negated entry 6, which
            // holds bin 2's imaginary part.
            re = ptrSpectrum[n - k];
            im = -ptrSpectrum[nHalf + (n - k)];
        }
        m_ptrRe[m_ptrReversed[k]] = re;
        m_ptrIm[m_ptrReversed[k]] = im;
    }
    // Only the real part is kept; for a conjugate-symmetric spectrum the imaginary part is zero up
    // to rounding.
    transform(true);
    for (int i = 0; i < n; i++)
        ptrOutput[i] = (float)m_ptrRe[i];
}
