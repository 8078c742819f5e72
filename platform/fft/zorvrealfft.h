// Real-input FFT of a power-of-two length L, unscaled both ways.
//
// Spectrum layout (L floats): entries 0 to L/2 hold the real parts of bins 0
// (DC) to L/2 (Nyquist); entry L/2 + k holds the imaginary part of bin k for
// k = 1 to L/2 - 1. DC and Nyquist have no imaginary entry. The forward
// transform uses the kernel e^(-2 pi i k n / L); inverse(forward(x)) = L x.
//
// Construction allocates the twiddles and a work buffer (nothrow; isValid()
// tells whether it succeeded). The transforms allocate nothing, never modify
// their input, and share the work buffer, so one object serves one thread.
#pragma once

class CZorvRealFFT
{
public:
    explicit CZorvRealFFT(int nLength);
    ~CZorvRealFFT();
    CZorvRealFFT(const CZorvRealFFT&) = delete;
    CZorvRealFFT& operator=(const CZorvRealFFT&) = delete;

    // False when the length is not a power of two or memory ran out.
    bool isValid() const { return m_bValid; }
    // The length the object was made for.
    int getLength() const { return m_nLength; }

    // L real samples in, L spectrum floats out (layout above). Input and
    // output must not overlap.
    void forward(const float* ptrInput, float* ptrSpectrum) const;
    // L spectrum floats in, L real samples out, not divided by L.
    void inverse(const float* ptrSpectrum, float* ptrOutput) const;

    static bool isPowerOfTwo(int nLength);

private:
    void transform(bool bInverse) const;

    int m_nLength;
    int m_nBits;
    bool m_bValid;
    double* m_ptrCos;      // L/2 twiddle cosines
    double* m_ptrSin;      // L/2 twiddle sines
    int* m_ptrReversed;    // bit-reversed index of each position
    double* m_ptrRe;       // complex work buffer
    double* m_ptrIm;
};
