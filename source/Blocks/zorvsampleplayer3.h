// Looping sample player: reads one mono 16-bit sample from memory at any
// speed and returns one linearly interpolated value per output sample.
//
// The position is fixed point with 12 fraction bits: base index + accumulator
// / 4096 frames. The player neither owns the sample data nor allocates.
// Reads are bounded by the sample size: frames at or past the end read as 0,
// whatever the loop points, offset or speed say.
#pragma once

#include "PluginFramework/zorvplaymodes.h"

#include <algorithm>
#include <cstdint>


class CZorvSamplePlayer
{
public:
    static constexpr uint32_t M_ACCURACY = 4096;   // position steps per frame
    static constexpr int M_FRACTION_BITS = 12;

    CZorvSamplePlayer();
    // Back to the construction state: no data, every index all bits set,
    // rates -1.0, stopped.
    void init();

    void setSampleData(short* ptrSampleData);          // asserts non-null
    // A new size makes the loop the whole sample, the offset 0 and stops the
    // player; the stored size changes nothing. Asserts a size above 0.
    void setSampleSize(uint32_t nSampleSize);
    // Frame indices; not compared with the size (reads are bounded anyway).
    void setLoopStart(uint32_t nLoopStart);
    void setLoopEnd(uint32_t nLoopEnd);
    void setInitialOffset(uint32_t nInitialOffset);
    // The output rate and the rate the sample should play at; the player
    // advances sample rate / new rate frames per output sample. Assert > 0.
    void setSampleRate(double fSampleRate);
    void setNewRate(double fNewRate);
    void setupFrequency();

    void start(int nPlayMode);   // ePlayMode; begins at the initial offset
    void stop(int nPlayMode);    // note-off behaviour of the mode
    int queryIsPlaying() const { return m_nPlaying; }
    int queryIsLooping() const { return m_nLooping; }

    // Once per rendered block: folds whole frames into the base index.
    void blockStart();

    // The next value, in 16-bit sample units (not scaled to 1.0); 0.0 when
    // stopped.
    inline double generate_sample();
    // n values into ptrOut, the same as n calls of generate_sample each
    // multiplied by fScale, with the position in registers for the run.
    // Returns n while the player plays on; once it is stopped after sample k
    // (k = 0 when it was stopped already), k + 1, and the values after
    // sample k are 0.0.
    inline int generate_run(double* ptrOut, int n, double fScale = 1.0);

    short* getSampleData() const { return m_ptrSampleData; }
    uint32_t getSampleSize() const { return m_nSampleSize; }
    uint32_t getLoopStart() const { return m_nLoopStart; }
    uint32_t getLoopEnd() const { return m_nLoopEnd; }
    uint32_t getInitialOffset() const { return m_nInitialOffset; }
    double getSampleRate() const { return m_fSampleRate; }
    double getNewRate() const { return m_fNewRate; }
    uint32_t getIncrement() const { return m_nIncrement; }
    // The current frame (base index + whole frames of the accumulator).
    uint32_t getPosition() const { return m_nBaseIndex + (m_nAccumulator >> M_FRACTION_BITS); }

private:
    // How many of the next n samples read both their frames inside the data
    // and stay before the loop end (looping) or the sample end, so that no
    // read, wrap or stop needs a test.
    inline int framesInside(int n) const;

    // Frame i, or 0 at or past the end of the sample.
    short frameAt(uint64_t nIndex) const
    {
        return nIndex < m_nSampleSize && m_ptrSampleData ? m_ptrSampleData[nIndex] : short(0);
    }

    short* m_ptrSampleData;
    uint32_t m_nSampleSize;
    double m_fNewRate;
    uint32_t m_nLoopStart;
    uint32_t m_nLoopEnd;
    uint32_t m_nInitialOffset;
    double m_fSampleRate;
    uint32_t m_nFractionMask;
    int m_nPlaying;
    uint32_t m_nAccumulator;
    uint32_t m_nIncrement;
    uint32_t m_nBaseIndex;
    int m_nLooping;
};

inline double CZorvSamplePlayer::generate_sample()
{
    if (m_nPlaying != 1)
        return 0.0;

    const uint32_t nIndex = m_nBaseIndex + (m_nAccumulator >> M_FRACTION_BITS);
    const uint32_t nFraction = m_nAccumulator & m_nFractionMask;
    const double y0 = frameAt(nIndex);
    const double y1 = frameAt(uint64_t(nIndex) + 1);

    // Whole frames move into the base index on every sample, so the
    // accumulator never holds more than one sample's advance and cannot wrap
    // at high speeds (the increment is kept below 2^32 - 4096). Position and
    // output are the same as advancing the accumulator alone.
    m_nBaseIndex = nIndex;
    m_nAccumulator = nFraction + m_nIncrement;

    const double x = double(nFraction) * (1.0 / double(M_ACCURACY));
    const double fOutput = (1.0 - x) * y0 + x * y1;

    // Loop and end tests compare as signed 32-bit values.
    if (m_nLooping == 1)
    {
        if (int32_t(nIndex) >= int32_t(m_nLoopEnd))
        {
            // The loop end frame has been played; the overshoot past it is
            // carried to the loop start, the whole frames of this advance are dropped.
            m_nBaseIndex = m_nLoopStart + (nIndex - m_nLoopEnd);
            m_nAccumulator &= m_nFractionMask;
        }
    }
    else if (int32_t(nIndex) >= int32_t(m_nSampleSize))
        m_nPlaying = 0;

    return fOutput;
}

inline int CZorvSamplePlayer::framesInside(int n) const
{
    // The first index that wraps (looping) or stops. Positions are compared
    // as signed 32-bit values while playing: beyond that range take the
    // tested path.
    const int64_t nEdge = m_nLooping == 1 ? m_nLoopEnd : m_nSampleSize;
    if (m_ptrSampleData == nullptr || m_nBaseIndex > 0x7FFFFFFFu || nEdge > 0x7FFFFFFF)
        return 0;
    // The last index that needs no test, and how far the position may still
    // advance before it passes that index.
    const int64_t nLast = std::min<int64_t>(int64_t(m_nSampleSize) - 2, nEdge - 1);
    const int64_t nSpan = (nLast + 1) * M_ACCURACY - (int64_t(m_nBaseIndex) * M_ACCURACY + m_nAccumulator);
    if (nSpan <= 0)
        return 0;
    if (m_nIncrement == 0)
        return n;
    // Sample j reads index (position + j x increment) / 4096: the first
    // (nSpan - 1) / increment + 1 of them stay at or below nLast.
    const int64_t nSteps = (nSpan - 1) / m_nIncrement + 1;
    return nSteps < n ? int(nSteps) : n;
}

inline int CZorvSamplePlayer::generate_run(double* ptrOut, int n, double fScale)
{
    if (n <= 0)
        return 0;
    int k = 0;
    if (m_nPlaying == 1)
    {
        const short* const ptrData = m_ptrSampleData;
        // No data reads as silence, like frames past the end.
        const uint64_t nSize = ptrData ? m_nSampleSize : 0;
        const uint32_t nMask = m_nFractionMask, nIncrement = m_nIncrement;
        const uint32_t nLoopStart = m_nLoopStart, nLoopEnd = m_nLoopEnd;
        const bool bLooping = m_nLooping == 1;
        const int32_t nEnd = int32_t(m_nSampleSize);
        uint32_t nBase = m_nBaseIndex, nAccumulator = m_nAccumulator;
        // Most samples read inside the data and are far from the loop end or
        // the sample end: they take the same steps without the tests.
        const int nInside = framesInside(n);
        for (; k < nInside; k++)
        {
            const uint32_t nIndex = nBase + (nAccumulator >> M_FRACTION_BITS);
            const uint32_t nFraction = nAccumulator & nMask;
            const double y0 = ptrData[nIndex];
            const double y1 = ptrData[nIndex + 1];
            nBase = nIndex;
            nAccumulator = nFraction + nIncrement;
            const double x = double(nFraction) * (1.0 / double(M_ACCURACY));
            ptrOut[k] = ((1.0 - x) * y0 + x * y1) * fScale;
        }
        while (k < n)
        {
            // The steps of generate_sample, in its order.
            const uint32_t nIndex = nBase + (nAccumulator >> M_FRACTION_BITS);
            const uint32_t nFraction = nAccumulator & nMask;
            const double y0 = nIndex < nSize ? ptrData[nIndex] : short(0);
            const double y1 = uint64_t(nIndex) + 1 < nSize ? ptrData[uint64_t(nIndex) + 1] : short(0);
            nBase = nIndex;
            nAccumulator = nFraction + nIncrement;
            const double x = double(nFraction) * (1.0 / double(M_ACCURACY));
            ptrOut[k++] = ((1.0 - x) * y0 + x * y1) * fScale;
            if (bLooping)
            {
                if (int32_t(nIndex) >= int32_t(nLoopEnd))
                {
                    nBase = nLoopStart + (nIndex - nLoopEnd);
                    nAccumulator &= nMask;
                }
            }
            else if (int32_t(nIndex) >= nEnd)
            {
                m_nPlaying = 0;
                break;
            }
        }
        m_nBaseIndex = nBase;
        m_nAccumulator = nAccumulator;
        if (m_nPlaying == 1)
            return n;
    }
    else
        ptrOut[k++] = 0.0 * fScale; // a stopped player's 0.0, scaled like the rest
    const int nPlayed = k;
    while (k < n)
        ptrOut[k++] = 0.0 * fScale;
    return nPlayed;
}
