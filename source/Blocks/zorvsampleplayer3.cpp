#include "Blocks/zorvsampleplayer3.h"

#include "PluginFramework/zorvassert.h"

#include <cstddef>

namespace
{

// The largest increment, 2^20 - 1 frames per output sample: far beyond any
// note, and the accumulator (a fraction plus one increment) stays below 2^53.
constexpr uint64_t kMaxIncrement = uint64_t(0xFFFFF) << CZorvSamplePlayer::M_POSITION_BITS;

} // namespace

CZorvSamplePlayer::CZorvSamplePlayer()
{
    init();
}

void CZorvSamplePlayer::init()
{
    m_nInsideEnd = 0;
    m_ptrSampleData = nullptr;
    m_nSampleSize = 0xFFFFFFFFu;
    m_fNewRate = -1.0;
    m_nLoopStart = 0xFFFFFFFFu;
    m_nLoopEnd = 0xFFFFFFFFu;
    m_nInitialOffset = 0xFFFFFFFFu;
    m_fSampleRate = -1.0;
    m_nPlaying = 0;
    m_nAccumulator = 0xFFFFFFFFu;
    setIncrement(0xFFFFFFFFu);
    m_nBaseIndex = 0xFFFFFFFFu;
    m_nLooping = 0;
}

void CZorvSamplePlayer::setSampleData(short* ptrSampleData)
{
    m_nInsideEnd = 0;
    ZORV_ASSERT(ptrSampleData!=NULL);
    m_ptrSampleData = ptrSampleData;
}

void CZorvSamplePlayer::setSampleSize(uint32_t nSampleSize)
{
    m_nInsideEnd = 0;
    ZORV_ASSERT(nSampleSize>0);
    if (nSampleSize == m_nSampleSize)
        return;
    m_nSampleSize = nSampleSize;
    m_nLoopStart = 0;
    m_nLoopEnd = nSampleSize;
    m_nInitialOffset = 0;
    m_nPlaying = 0;
}

void CZorvSamplePlayer::setLoopStart(uint32_t nLoopStart)
{
    m_nInsideEnd = 0;
    m_nLoopStart = nLoopStart;
}

void CZorvSamplePlayer::setLoopEnd(uint32_t nLoopEnd)
{
    m_nInsideEnd = 0;
    m_nLoopEnd = nLoopEnd;
}

void CZorvSamplePlayer::setInitialOffset(uint32_t nInitialOffset)
{
    m_nInsideEnd = 0;
    m_nInitialOffset = nInitialOffset;
}

void CZorvSamplePlayer::setSampleRate(double fSampleRate)
{
    ZORV_ASSERT(fSampleRate>0.0);
    m_fSampleRate = fSampleRate;
    setupFrequency();
}

void CZorvSamplePlayer::setNewRate(double fNewRate)
{
    ZORV_ASSERT(fNewRate>0.0);
    m_fNewRate = fNewRate;
    setupFrequency();
}

void CZorvSamplePlayer::setupFrequency()
{
    m_nInsideEnd = 0;
    // 2^32 x sample rate / new rate, truncated: the truncation costs at most
    // 2^-32 frame per sample, far below a cent at any speed a note reaches.
    // While one of the rates is still unset (-1.0) the quotient is negative
    // and the player stands still; a quotient beyond the largest increment is
    // held there (a converted out-of-range double would be undefined).
    const double fIncrement = 4294967296.0 * m_fSampleRate / m_fNewRate;
    if (!(fIncrement > 0.0))
        setIncrement(0);
    else if (fIncrement >= double(kMaxIncrement))
        setIncrement(kMaxIncrement);
    else
        setIncrement(uint64_t(fIncrement));
}

void CZorvSamplePlayer::setIncrement(uint64_t nIncrement)
{
    m_nIncrement = nIncrement;
    const uint32_t nStep = uint32_t(nIncrement);
    m_nLaneSteps = v4u{0, nStep, 2 * nStep, 3 * nStep};
    m_nFourSteps = v4u{4 * nStep, 4 * nStep, 4 * nStep, 4 * nStep};
}

void CZorvSamplePlayer::start(int nPlayMode)
{
    m_nInsideEnd = 0;
    m_nLooping = (nPlayMode == kPlayModeLoopCut || nPlayMode == kPlayModeLoopEnd || nPlayMode == kPlayModeLoopCont) ? 1 : 0;
    m_nAccumulator = 0;
    m_nPlaying = 1;
    m_nBaseIndex = m_nInitialOffset;
}

void CZorvSamplePlayer::stop(int nPlayMode)
{
    m_nInsideEnd = 0;
    switch (nPlayMode)
    {
    case kPlayModeOneShotEnd:
    case kPlayModeLoopEnd:
        m_nLooping = 0;
        m_nPlaying = 1;
        break;
    case kPlayModeLoopCont:
        m_nLooping = 1;
        m_nPlaying = 1;
        break;
    default:
        m_nPlaying = 0;
        m_nLooping = 0;
        break;
    }
}

void CZorvSamplePlayer::blockStart()
{
    m_nInsideEnd = 0;
    // The frame read stays where it is (only the runs inside the data leave
    // whole frames in the accumulator); past 2^32 frames (only past the end,
    // where the player stops) it leaves the position as it is.
    if (m_nPlaying != 1)
        return;
    const uint64_t nIndex = uint64_t(m_nBaseIndex) + (m_nAccumulator >> M_POSITION_BITS);
    if (nIndex <= 0xFFFFFFFFu)
    {
        m_nBaseIndex = uint32_t(nIndex);
        m_nAccumulator &= kFractionMask;
    }
}

int CZorvSamplePlayer::generate_run_edges(double* ptrOut, int n, double fScale, int nInside)
{
    if (n <= 0)
        return 0;
    // The steps below move the base index.
    m_nInsideEnd = 0;
    int k = 0;
    if (m_nPlaying == 1)
    {
        const bool bLooping = m_nLooping == 1;
        uint32_t nBase = m_nBaseIndex;
        uint64_t nAccumulator = m_nAccumulator;
        if (nInside > 0)
        {
            stepsInside(ptrOut, nInside, fScale, (uint64_t(nBase) << M_POSITION_BITS) + nAccumulator);
            nAccumulator += uint64_t(nInside) * m_nIncrement;
            k = nInside;
        }
        while (k < n)
        {
            // The steps of generate_sample.
            uint64_t nIndex;
            ptrOut[k++] = step(nBase, nAccumulator, nIndex) * fScale;
            if (!bLooping && nIndex >= m_nSampleSize)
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
