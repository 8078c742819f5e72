// Looping sample player: reads one mono 16-bit sample from memory at any
// speed and returns one linearly interpolated value per output sample.
//
// The position is fixed point: base index + accumulator / 2^32 frames, and
// the increment carries the same 32 fraction bits, so that even a note played
// at 1/200 of the file's speed keeps its pitch well inside a cent (a 12-bit
// step fraction made low notes up to 67 cents flat). The interpolation weight
// is the top 12 bits of the fraction (M_ACCURACY steps per frame).
//
// The loop is loop start..loop end, both frames played. A position past the
// loop end wraps by the loop's length with its fraction kept, so a transposed
// loop keeps its pitch and its phase; between the loop end and the next frame
// the interpolation reads the loop start, so the wrap adds no step of its own.
// The player neither owns the sample data nor allocates. Reads are bounded by
// the sample size: frames at or past the end read as 0, whatever the loop
// points, offset or speed say.
#pragma once

#include "PluginFramework/zorvplaymodes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

class CZorvSamplePlayer
{
public:
    // Steps of the interpolation weight per frame.
    static constexpr uint32_t M_ACCURACY = 4096;
    static constexpr int M_FRACTION_BITS = 12;
    // Fraction bits of the position and the increment.
    static constexpr int M_POSITION_BITS = 32;

    CZorvSamplePlayer();
    // Back to the construction state: no data, every index all bits set,
    // rates -1.0, stopped.
    void init();

    void setSampleData(short* ptrSampleData);          // asserts non-null
    // A new size makes the loop the whole sample, the offset 0 and stops the
    // player; the stored size changes nothing. Asserts a size above 0.
    void setSampleSize(uint32_t nSampleSize);
    // Frame indices; not compared with the size (reads are bounded anyway).
    // The loop end is the loop's last frame.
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
    // The increment in 1/4096 frame (truncated), and in 1/2^32 frame.
    uint32_t getIncrement() const { return uint32_t(m_nIncrement >> (M_POSITION_BITS - M_FRACTION_BITS)); }
    uint64_t getWideIncrement() const { return m_nIncrement; }
    // The current frame (base index + whole frames of the accumulator).
    uint32_t getPosition() const { return uint32_t(m_nBaseIndex + (m_nAccumulator >> M_POSITION_BITS)); }

private:
    static constexpr uint64_t kFractionMask = 0xFFFFFFFFull;
    static constexpr int kWeightShift = M_POSITION_BITS - M_FRACTION_BITS;

    // Four lanes of 32-bit fractions, the vector steps take four samples at
    // a time.
    typedef uint32_t v4u __attribute__((vector_size(16)));
    typedef int32_t v4i __attribute__((vector_size(16)));
    typedef double v4d __attribute__((vector_size(32)));
    // Lane by lane, so that the compiler makes one conversion of the four
    // where the processor has one (__builtin_convertvector takes two halves).
    // (Written through a reference: a 32-byte vector returned by value
    // changes the call convention between processor kinds.)
    __attribute__((always_inline)) static void toDoubles(v4d& f, v4i n)
    {
        f = v4d{double(n[0]), double(n[1]), double(n[2]), double(n[3])};
    }
    // The longest run the quick test takes: n increments then stay below
    // 2^62, and the accumulator after them below 2^64.
    static constexpr uint32_t kQuickRunMost = 1024;

    // How many of the next n samples (n > 0, playing) read both their frames
    // inside the data and stay before the loop end (looping) or the sample
    // end, so that no read, wrap or stop needs a test. It keeps where the
    // samples inside end (m_nInsideEnd), so that the next runs (the next
    // blocks, at small blocks) test only that.
    inline int framesInside(int n);
    // Samples 0 to nInside - 1 of a run that framesInside found inside,
    // from the position nStart (32 fraction bits).
    __attribute__((always_inline)) inline void stepsInside(double* ptrOut, int nInside, double fScale,
                                                           uint64_t nStart) const;
    // One sample at the position nPosition (32 fraction bits) inside, not
    // scaled.
    static double stepInside(uint64_t nPosition, const short* ptrData)
    {
        const uint32_t nIndex = uint32_t(nPosition >> M_POSITION_BITS);
        return interpolate(ptrData[nIndex], ptrData[nIndex + 1], weightOf(nPosition));
    }
    // The rest of generate_run: a run of a stopped player, or a run whose
    // first nInside samples (framesInside's count, taken already) are
    // inside and whose next one meets an edge.
    int generate_run_edges(double* ptrOut, int n, double fScale, int nInside);
    // The accumulator values below it put a sample's reads inside, with the
    // base index as it is (0 when the tests above refuse, or when no
    // accumulator does).
    inline uint64_t insideLimit() const;
    // The increment, and what the vector steps take from it.
    void setIncrement(uint64_t nIncrement);
    // The loop's first frame (the loop end when the points are reversed).
    uint32_t loopFirst() const { return m_nLoopStart <= m_nLoopEnd ? m_nLoopStart : m_nLoopEnd; }
    // A frame index past the loop end brought back into the loop: the
    // overshoot past the loop's last frame counts from its first, modulo the
    // loop length (a step longer than the loop).
    inline uint64_t wrapIntoLoop(uint64_t nIndex) const;
    // One sample of generate_sample's path at the position nBase +
    // nAccumulator: answers the interpolated value and the index it read
    // (brought back into the loop past the loop end), and moves the position
    // on by one increment.
    __attribute__((always_inline)) inline double step(uint32_t& nBase, uint64_t& nAccumulator,
                                                      uint64_t& nIndexRead) const;
    // The frame that follows nIndex while the loop is in force.
    uint64_t followingFrame(uint64_t nIndex) const
    {
        return m_nLooping == 1 && nIndex == m_nLoopEnd ? loopFirst() : nIndex + 1;
    }

    // Frame i, or 0 at or past the end of the sample.
    short frameAt(uint64_t nIndex) const
    {
        return nIndex < m_nSampleSize && m_ptrSampleData ? m_ptrSampleData[nIndex] : short(0);
    }
    // The weight of the following frame for a fraction (32 bits): its top 12
    // bits, which convert through int.
    static double weightOf(uint64_t nFraction)
    {
        return double(int32_t((nFraction & kFractionMask) >> kWeightShift)) * (1.0 / double(M_ACCURACY));
    }
    // Linear interpolation from y0 towards y1 by the weight x.
    static double interpolate(double y0, double y1, double x) { return (1.0 - x) * y0 + x * y1; }

    short* m_ptrSampleData;
    uint32_t m_nSampleSize;
    double m_fNewRate;
    uint32_t m_nLoopStart;
    uint32_t m_nLoopEnd;
    uint32_t m_nInitialOffset;
    double m_fSampleRate;
    int m_nPlaying;
    // Position beyond the base index, 32 fraction bits. The single steps
    // leave a fraction plus one increment here; runs inside the data leave
    // the whole frames they pass here too (the position then stays below
    // 2^63 plus one increment).
    uint64_t m_nAccumulator;
    uint64_t m_nIncrement;
    uint32_t m_nBaseIndex;
    int m_nLooping;
    // Where the samples known to be inside end: insideLimit() plus one
    // increment, so that a run of samples from the accumulator on is inside
    // when the accumulator after it (one increment a sample on) stays below
    // this. 0 when unknown: anything but a run inside may move the base
    // index, the increment, the data, the loop or the playing state, and
    // each of them sets it to 0; so it is never above 0 unless the player
    // plays.
    uint64_t m_nInsideEnd;
    // What only the increment changes, kept for the runs: 0, 1, 2 and 3
    // increments, and 4 in each lane, modulo 2^32.
    v4u m_nLaneSteps;
    v4u m_nFourSteps;
};

inline uint64_t CZorvSamplePlayer::wrapIntoLoop(uint64_t nIndex) const
{
    const uint64_t nFirst = loopFirst();
    const uint64_t nLength = uint64_t(m_nLoopEnd) - nFirst + 1;
    uint64_t nOver = nIndex - (uint64_t(m_nLoopEnd) + 1);
    if (nOver >= nLength)
        nOver %= nLength;
    return nFirst + nOver;
}

inline double CZorvSamplePlayer::step(uint32_t& nBase, uint64_t& nAccumulator, uint64_t& nIndexRead) const
{
    uint64_t nIndex = uint64_t(nBase) + (nAccumulator >> M_POSITION_BITS);
    const uint64_t nFraction = nAccumulator & kFractionMask;
    if (m_nLooping == 1 && nIndex > m_nLoopEnd)
        nIndex = wrapIntoLoop(nIndex);
    const double y0 = frameAt(nIndex);
    const double y1 = frameAt(followingFrame(nIndex));

    // Whole frames move into the base index, so that the accumulator holds
    // one sample's advance after it. Past 2^32 - 1 (only ever past the end
    // of the sample) the player stops after the step.
    nBase = uint32_t(nIndex);
    nAccumulator = nFraction + m_nIncrement;
    nIndexRead = nIndex;

    return interpolate(y0, y1, weightOf(nFraction));
}

inline double CZorvSamplePlayer::generate_sample()
{
    m_nInsideEnd = 0;
    if (m_nPlaying != 1)
        return 0.0;
    uint64_t nIndex;
    const double fOutput = step(m_nBaseIndex, m_nAccumulator, nIndex);
    if (m_nLooping != 1 && nIndex >= m_nSampleSize)
        m_nPlaying = 0;
    return fOutput;
}

inline uint64_t CZorvSamplePlayer::insideLimit() const
{
    // The first index that wraps (looping) or stops.
    const uint64_t nEdge = m_nLooping == 1 ? m_nLoopEnd : m_nSampleSize;
    if (m_ptrSampleData == nullptr || m_nBaseIndex > 0x7FFFFFFFu || m_nSampleSize < 2 || nEdge == 0)
        return 0;
    // The last index that needs no test. Positions inside stay below 2^63.
    const uint64_t nLast = std::min<uint64_t>(uint64_t(m_nSampleSize) - 2, nEdge - 1);
    // Every position inside then keeps its base index to 0x7FFFFFFF, as the
    // test above asks of the first.
    if (nLast > 0x7FFFFFFEu)
        return 0;
    const uint64_t nLimit = (nLast + 1) << M_POSITION_BITS;
    const uint64_t nBase = uint64_t(m_nBaseIndex) << M_POSITION_BITS;
    return nLimit > nBase ? nLimit - nBase : 0;
}

__attribute__((always_inline)) inline int CZorvSamplePlayer::framesInside(int n)
{
    const uint64_t nLimit = insideLimit();
    const uint64_t nAccumulator = m_nAccumulator;
    if (nAccumulator >= nLimit)
    {
        m_nInsideEnd = 0;
        return 0;
    }
    m_nInsideEnd = nLimit + m_nIncrement;
    // A run the quick test takes needs no division (the runs after a change
    // of rate, every run under a moving pitch).
    if (uint32_t(n) <= kQuickRunMost && nAccumulator + uint64_t(n) * m_nIncrement < m_nInsideEnd)
        return n;
    if (m_nIncrement == 0)
        return n;
    // Sample j reads at the accumulator + j x increment: the first
    // (span - 1) / increment + 1 of them stay below the limit.
    const uint64_t nSteps = (nLimit - nAccumulator - 1) / m_nIncrement + 1;
    return nSteps < uint64_t(n) ? int(nSteps) : n;
}

__attribute__((always_inline)) inline void CZorvSamplePlayer::stepsInside(double* ptrOut, int nInside, double fScale,
                                                                    uint64_t nStart) const
{
    const short* const ptrData = m_ptrSampleData;
    const uint64_t nIncrement = m_nIncrement;
    // Inside, sample k sits at the start position plus k increments (whole
    // frames above the fraction's 32 bits): each sample's position stands on
    // its own, so the compiler may take several at once, in any order. The
    // weight has 12 bits, so it converts through int.
    int k = 0;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Runs are mostly a multiple of four long (and so at least four); the
    // samples beyond one come first, one by one, so that the four-at-a-time
    // steps run to the end and leave nothing to carry on after them.
    if (nInside & 3)
    {
        for (; k < (nInside & 3); k++)
            ptrOut[k] = stepInside(nStart + uint64_t(k) * nIncrement, ptrData) * fScale;
        if (k == nInside)
            return;
    }
    // Four at a time: one 32-bit read takes both frames of a sample (the
    // first in its low half), and the weights come from the positions' low
    // 32 bits, which step on by four increments modulo 2^32 whatever the
    // carries above them. The same arithmetic, lane by lane, as stepInside.
    // Stored as doubles (not copied as bytes), so that the compiler knows
    // the stores leave the player's members as they are.
    typedef double v4dOut __attribute__((vector_size(32), aligned(alignof(double))));
    uint64_t nPosition = nStart + uint64_t(k) * nIncrement;
    v4u nFraction = uint32_t(nPosition) + m_nLaneSteps;
    do
    {
        // The read addresses in integer registers: taking four positions out
        // of vector lanes costs more time than the few instructions it saves.
        int32_t nPairs[4];
        for (int j = 0; j < 4; j++)
            std::memcpy(&nPairs[j], ptrData + uint32_t((nPosition + uint64_t(j) * nIncrement) >> M_POSITION_BITS),
                        sizeof(int32_t));
        v4i nPair;
        std::memcpy(&nPair, nPairs, sizeof(nPair));
        v4d y0, y1, x;
        toDoubles(y0, (v4i)((v4u)nPair << 16) >> 16);
        toDoubles(y1, nPair >> 16);
        toDoubles(x, (v4i)(nFraction >> kWeightShift));
        x *= 1.0 / double(M_ACCURACY);
        *reinterpret_cast<v4dOut*>(ptrOut + k) = ((1.0 - x) * y0 + x * y1) * fScale;
        nFraction += m_nFourSteps;
        nPosition += 4 * nIncrement;
        k += 4;
    } while (k < nInside);
#else
    for (; k < nInside; k++)
        ptrOut[k] = stepInside(nStart + uint64_t(k) * nIncrement, ptrData) * fScale;
#endif
}

__attribute__((always_inline)) inline int CZorvSamplePlayer::generate_run(double* ptrOut, int n, double fScale)
{
    // Most runs read inside the data and far from the loop end or the
    // sample end: they take the same steps without the tests, here; a run
    // that meets an edge, or a stopped player, goes out of line, so that
    // the common run carries no set-up for it. The whole frames a run
    // passes stay in the accumulator, so that a run inside only adds its
    // increments to it and tests where the samples inside end.
    const uint64_t nAccumulator = m_nAccumulator;
    const uint64_t nStart = (uint64_t(m_nBaseIndex) << M_POSITION_BITS) + nAccumulator;
    // Exact for 0 < n <= kQuickRunMost, and for a run inside (within 2^64).
    const uint64_t nAfter = nAccumulator + uint64_t(uint32_t(n)) * m_nIncrement;
    // (The end is 0 unless the player plays; the test of the playing state
    // tells the compiler that the run leaves it playing.)
    if (uint32_t(n) - 1u < kQuickRunMost && nAfter < m_nInsideEnd && m_nPlaying == 1)
        m_nAccumulator = nAfter;
    else
    {
        const int nInside = n > 0 && m_nPlaying == 1 ? framesInside(n) : 0;
        if (n <= 0 || nInside != n)
            return generate_run_edges(ptrOut, n, fScale, nInside);
        m_nAccumulator = nAfter;
    }
    stepsInside(ptrOut, n, fScale, nStart);
    return n;
}
