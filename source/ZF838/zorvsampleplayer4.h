// The drum machine's one-shot sample player. It plays a mono 16-bit sample
// once from frame 0 with linear interpolation. Position and increment carry
// 32 fraction bits (a 12-bit step fraction made low-pitched pads audibly
// flat); the interpolation weight is the top 12 bits of the fraction. The
// position is kept per 65536-frame chunk (chunk base + the accumulator inside
// the chunk), so the accumulator never has to hold more than one chunk plus
// one step (below 2^49) and samples of any length up to 2^32 frames keep an
// exact position without per-block folding.
#pragma once

#include <cstdint>

namespace zf838 {

class CZorvSamplePlayer
{
public:
    // Steps of the interpolation weight per frame; fraction bits of the
    // position and the increment.
    enum { M_ACCURACY = 4096, M_FRACTION_BITS = 12, M_POSITION_BITS = 32 };

    CZorvSamplePlayer();

    void setSampleData(const short* ptrSampleData);
    void setSampleSize(uint32_t nSampleSize);
    void setSampleRate(double fSampleRate);
    void setNewRate(double fNewRate);
    void setupFrequency();
    void setupChunking();
    void start(int nIgnored = 0);
    void stop(int nMode);
    int queryIsPlaying() const { return m_bPlaying; }
    double generate_sample();
    // n calls of generate_sample into ptrOut. With bStopWhenDone it stops
    // after the sample at which the player stops; returns the samples
    // written. Within a chunk the position stays in registers and, away
    // from the end of the data, the reads skip their bounds tests.
    inline int generate_run(double* ptrOut, int n, bool bStopWhenDone);

    // Read-outs for tests and the voice. Increment, chunk end and
    // accumulator in 1/4096 frame (truncated), and the increment in 1/2^32.
    uint32_t getIncrement() const { return (uint32_t)(m_nIncrement >> kWeightShift); }
    uint64_t getWideIncrement() const { return m_nIncrement; }
    uint32_t getChunkEnd() const { return (uint32_t)(m_nChunkEnd >> kWeightShift); }
    uint32_t getChunkBase() const { return m_nChunkBase; }
    uint32_t getAccumulator() const { return (uint32_t)(m_nAccumulator >> kWeightShift); }
    int isLastChunk() const { return m_bLastChunk; }
    uint32_t getSampleSize() const { return m_nSampleSize; }
    double getNewRate() const { return m_fNewRate; }
    double getSampleRate() const { return m_fSampleRate; }

private:
    static constexpr int kWeightShift = M_POSITION_BITS - M_FRACTION_BITS;

    const short* m_ptrSampleData;
    uint32_t m_nSampleSize;
    double m_fNewRate;
    double m_fSampleRate;
    const uint32_t m_nChunkSize;
    const uint64_t m_nChunkSpan;
    const uint64_t m_nFractionMask;
    int m_bPlaying;
    int m_bLastChunk;
    uint64_t m_nAccumulator;
    uint64_t m_nIncrement;
    uint64_t m_nChunkEnd;
    uint32_t m_nChunkBase;
};

// Per output sample: kept inline, it runs once per voice and sample.
inline double CZorvSamplePlayer::generate_sample()
{
    if (m_bPlaying != 1)
        return 0.0;

    // Frames at or past the end read as silence; the index is formed in 64
    // bits so that the test holds even for the last frames of a 2^32-frame
    // sample, and the buffer's zero slack is never relied on.
    const uint64_t nIndex = (uint64_t)m_nChunkBase + (m_nAccumulator >> M_POSITION_BITS);
    const double fFraction = (double)((m_nAccumulator & m_nFractionMask) >> kWeightShift) * (1.0 / 4096.0);
    const double y0 = nIndex < m_nSampleSize ? (double)m_ptrSampleData[nIndex] : 0.0;
    const double y1 = nIndex + 1 < m_nSampleSize ? (double)m_ptrSampleData[nIndex + 1] : 0.0;

    const uint64_t nAdvanced = m_nAccumulator + m_nIncrement;
    m_nAccumulator = nAdvanced;
    const double fOut = (1.0 - fFraction) * y0 + fFraction * y1;

    if (nAdvanced < m_nChunkEnd)
        return fOut;
    if (m_bLastChunk)
    {
        m_bPlaying = 0;
        return fOut;
    }
    m_nChunkBase += m_nChunkSize;
    m_nAccumulator = nAdvanced - m_nChunkSpan;
    const int64_t nRemaining = (int64_t)m_nSampleSize - (int64_t)m_nChunkBase;
    if (nRemaining > (int64_t)m_nChunkSize)
    {
        m_nChunkEnd = m_nChunkSpan;
        m_bLastChunk = 0;
    }
    else
    {
        m_nChunkEnd = (uint64_t)nRemaining << M_POSITION_BITS;
        m_bLastChunk = 1;
    }
    return fOut;
}

inline int CZorvSamplePlayer::generate_run(double* ptrOut, int n, bool bStopWhenDone)
{
    int k = 0;
    while (k < n)
    {
        if (m_bPlaying != 1)
        {
            for (; k < n; k++)
                ptrOut[k] = 0.0;
            return n;
        }
        // The samples whose advance stays below the chunk's end: only the
        // one that reaches it moves to the next chunk (or stops).
        uint64_t nAccumulator = m_nAccumulator;
        const uint64_t nIncrement = m_nIncrement, nEnd = m_nChunkEnd;
        int nInside = 0;
        if (nAccumulator < nEnd && nEnd - nAccumulator > nIncrement)
        {
            const uint64_t nSteps = nIncrement > 0 ? (nEnd - 1 - nAccumulator) / nIncrement : (uint64_t)(n - k);
            nInside = nSteps < (uint64_t)(n - k) ? (int)nSteps : n - k;
        }
        if (nInside > 0)
        {
            const short* const ptrData = m_ptrSampleData;
            const uint64_t nBase = m_nChunkBase, nSize = m_nSampleSize, nMask = m_nFractionMask;
            const uint64_t nLastIndex =
                nBase + ((nAccumulator + (uint64_t)(nInside - 1) * nIncrement) >> M_POSITION_BITS);
            if (nLastIndex + 1 < nSize)
            {
                for (int j = 0; j < nInside; j++)
                {
                    const uint64_t nIndex = nBase + (nAccumulator >> M_POSITION_BITS);
                    const double fFraction = (double)((nAccumulator & nMask) >> kWeightShift) * (1.0 / 4096.0);
                    const double y0 = (double)ptrData[nIndex];
                    const double y1 = (double)ptrData[nIndex + 1];
                    nAccumulator += nIncrement;
                    ptrOut[k + j] = (1.0 - fFraction) * y0 + fFraction * y1;
                }
            }
            else
            {
                for (int j = 0; j < nInside; j++)
                {
                    const uint64_t nIndex = nBase + (nAccumulator >> M_POSITION_BITS);
                    const double fFraction = (double)((nAccumulator & nMask) >> kWeightShift) * (1.0 / 4096.0);
                    const double y0 = nIndex < nSize ? (double)ptrData[nIndex] : 0.0;
                    const double y1 = nIndex + 1 < nSize ? (double)ptrData[nIndex + 1] : 0.0;
                    nAccumulator += nIncrement;
                    ptrOut[k + j] = (1.0 - fFraction) * y0 + fFraction * y1;
                }
            }
            m_nAccumulator = nAccumulator;
            k += nInside;
        }
        if (k < n)
        {
            ptrOut[k++] = generate_sample();
            if (m_bPlaying != 1 && bStopWhenDone)
                return k;
        }
    }
    return n;
}

} // namespace zf838
