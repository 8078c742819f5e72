// Brick-wall band-limiter for one cycle of a periodic wave: removes every
// partial at or above a cutoff so that the cycle can be played as a wave
// table without aliasing.
//
// The cycle of N samples is tiled four times (L = 4N), which puts its k-th
// harmonic on bin 4k and resolves the cutoff to a quarter of the fundamental.
// Not for the audio thread (allocates on construction).
#pragma once

class CZorvRealFFT;

class CZorvFFTfilter3
{
public:
    // Valid only when N is a power of two, 0 <= cutoff < rate/2, rate > 0 and
    // both pointers are set; otherwise nothing is allocated. The source is
    // read only here; the destination (N floats) is written by
    // process_FFTfilter.
    CZorvFFTfilter3(int nCycleLength, float* ptrSource, float* ptrDestination,
                    double fSampleRate, double fCutoff);
    ~CZorvFFTfilter3();
    CZorvFFTfilter3(const CZorvFFTfilter3&) = delete;
    CZorvFFTfilter3& operator=(const CZorvFFTfilter3&) = delete;

    // Writes the filtered cycle to the destination and returns 1; returns 0
    // (destination untouched) when the object is not valid.
    int process_FFTfilter();

    // Forward transform of 4N samples, unscaled.
    void forwardoutofplace(float* ptrInput, float* ptrOutput);
    // Inverse transform of a 4N spectrum, divided by 4N.
    void inverseoutofplace(float* ptrSpectrum, float* ptrOutput);

    int isValid() const { return m_bValid; }
    int getCutoffBin() const { return m_nCutoffBin; }
    int getTransformLength() const { return m_nTransformLength; }

private:
    void release();

    CZorvRealFFT* m_ptrFFT;
    int m_bValid;
    float* m_ptrTiled;
    float* m_ptrSpectrum;
    float* m_ptrOutput;
    float* m_ptrDestination;
    int m_nCycleLength;
    int m_nTransformLength;
    int m_nHalfLength;
    int m_nLog2Length;
    int m_nCutoffBin;
};
