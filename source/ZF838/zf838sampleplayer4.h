// The drum machine's one-shot sample player. It plays a mono 16-bit sample
// once from frame 0 with linear interpolation. Position and increment carry
// 32 fraction bits (a 12-bit step fraction made low-pitched pads audibly
// flat); the interpolation weight is the top 12 bits of the fraction. The
// position is kept per 65536-frame chunk (chunk base + the accumulator inside
// the chunk), so the accumulator never has to hold more than one chunk plus
// one step (below 2^49) and samples of any length up to 2^32 frames keep an
// exact position without per-block folding.
#pragma once

#include "PluginFramework/zorvassert.h"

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
    // Inline: a pitch envelope moves the rate many times a second.
    inline void setNewRate(double fNewRate);
    inline void setupFrequency();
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

    // For a run whose rate moves: the increment setNewRate(fNewRate) sets,
    // without setting it.
    inline uint64_t incrementFor(double fNewRate) const;
    // Whether a run that advances the position by nAdvance in all, nLast of
    // it at its last sample, stays inside the chunk and the data: no sample
    // of it moves to the next chunk, stops the player or reads past the end.
    inline bool runStaysInside(uint64_t nAdvance, uint64_t nLast) const;
    // Such a run in stretches: stretch s covers samples ptrAt[s] up to
    // ptrAt[s + 1] and advances by ptrIncrements[s] per sample. The same
    // samples and position as generate_run with the increment set at the
    // start of each stretch, with the position in a register throughout.
    inline void generate_stretches(double* ptrOut, const int* ptrAt, const uint64_t* ptrIncrements, int nStretches);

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

    // The sample at a position inside the chunk whose frames start at
    // ptrChunk, both frames inside the data. The fraction is the position's
    // low 32 bits (m_nFractionMask), taken by the narrowing.
    static double interpolate(const short* ptrChunk, uint64_t nAccumulator)
    {
        static_assert(M_POSITION_BITS == 32, "the fraction is the low word");
        const uint64_t nFrame = nAccumulator >> M_POSITION_BITS;
        const double fFraction = (double)((uint32_t)nAccumulator >> kWeightShift) * (1.0 / 4096.0);
        const double y0 = (double)ptrChunk[nFrame];
        const double y1 = (double)ptrChunk[nFrame + 1];
        return (1.0 - fFraction) * y0 + fFraction * y1;
    }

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

inline void CZorvSamplePlayer::setNewRate(double fNewRate)
{
    ZORV_ASSERT(fNewRate>0.0);
    m_fNewRate = fNewRate;
    setupFrequency();
}

inline void CZorvSamplePlayer::setupFrequency()
{
    if (!(m_fSampleRate > 0.0) || !(m_fNewRate > 0.0))
        return;
    // 2^32 x output rate / playback rate steps of 1/2^32 frame per output
    // sample, truncated (at most 2^-32 frame per sample: far below a cent).
    // At least one step, so that a very low playback rate still reaches the
    // end of the sample; at most one chunk per step, so that the chunk switch
    // never has to skip a chunk (and the cast stays defined).
    m_nIncrement = incrementFor(m_fNewRate);
}

inline uint64_t CZorvSamplePlayer::incrementFor(double fNewRate) const
{
    const double fIncrement = 4294967296.0 * m_fSampleRate / fNewRate;
    if (!(fIncrement >= 1.0))
        return 1;
    if (fIncrement >= (double)m_nChunkSpan)
        return m_nChunkSpan;
    return (uint64_t)fIncrement;
}

inline bool CZorvSamplePlayer::runStaysInside(uint64_t nAdvance, uint64_t nLast) const
{
    // The position stays below 2^49 and a run of at most 64 samples adds
    // less than 2^55, so the sums cannot wrap.
    const uint64_t nEnd = m_nAccumulator + nAdvance;
    return m_bPlaying == 1 && nEnd < m_nChunkEnd &&
           (uint64_t)m_nChunkBase + ((nEnd - nLast) >> M_POSITION_BITS) + 1 < m_nSampleSize;
}

inline void CZorvSamplePlayer::generate_stretches(double* ptrOut, const int* ptrAt, const uint64_t* ptrIncrements,
                                                  int nStretches)
{
    const short* const ptrChunk = m_ptrSampleData + m_nChunkBase;
    uint64_t nAccumulator = m_nAccumulator;
    for (int s = 0; s < nStretches; s++)
    {
        const uint64_t nIncrement = ptrIncrements[s];
        for (int k = ptrAt[s]; k < ptrAt[s + 1]; k++)
        {
            ptrOut[k] = interpolate(ptrChunk, nAccumulator);
            nAccumulator += nIncrement;
        }
    }
    m_nAccumulator = nAccumulator;
}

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
                const short* const ptrChunk = ptrData + nBase;
                double* const ptrRun = ptrOut + k;
                for (int j = 0; j < nInside; j++)
                {
                    ptrRun[j] = interpolate(ptrChunk, nAccumulator);
                    nAccumulator += nIncrement;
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
