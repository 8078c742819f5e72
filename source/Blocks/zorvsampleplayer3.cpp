#include "Blocks/zorvsampleplayer3.h"

#include "PluginFramework/zorvassert.h"

#include <cstddef>

namespace
{

// The largest increment: one sample's advance plus the largest fraction must
// still fit the 32-bit accumulator.
constexpr uint32_t kMaxIncrement = 0xFFFFFFFFu - (CZorvSamplePlayer::M_ACCURACY - 1);

} // namespace

CZorvSamplePlayer::CZorvSamplePlayer()
{
    init();
}

void CZorvSamplePlayer::init()
{
    m_ptrSampleData = nullptr;
    m_nSampleSize = 0xFFFFFFFFu;
    m_fNewRate = -1.0;
    m_nLoopStart = 0xFFFFFFFFu;
    m_nLoopEnd = 0xFFFFFFFFu;
    m_nInitialOffset = 0xFFFFFFFFu;
    m_fSampleRate = -1.0;
    m_nFractionMask = M_ACCURACY - 1;
    m_nPlaying = 0;
    m_nAccumulator = 0xFFFFFFFFu;
    m_nIncrement = 0xFFFFFFFFu;
    m_nBaseIndex = 0xFFFFFFFFu;
    m_nLooping = 0;
}

void CZorvSamplePlayer::setSampleData(short* ptrSampleData)
{
    ZORV_ASSERT(ptrSampleData!=NULL);
    m_ptrSampleData = ptrSampleData;
}

void CZorvSamplePlayer::setSampleSize(uint32_t nSampleSize)
{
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
    m_nLoopStart = nLoopStart;
}

void CZorvSamplePlayer::setLoopEnd(uint32_t nLoopEnd)
{
    m_nLoopEnd = nLoopEnd;
}

void CZorvSamplePlayer::setInitialOffset(uint32_t nInitialOffset)
{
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
    // 4096 x sample rate / new rate, truncated. While one of the rates is
    // still unset (-1.0) the quotient is negative and the player stands still;
    // a quotient beyond the accumulator is held at its largest usable value
    // (a converted out-of-range double would be undefined).
    const double fIncrement = double(M_ACCURACY) * m_fSampleRate / m_fNewRate;
    if (!(fIncrement > 0.0))
        m_nIncrement = 0;
    else if (fIncrement >= double(kMaxIncrement))
        m_nIncrement = kMaxIncrement;
    else
        m_nIncrement = uint32_t(fIncrement);
}

void CZorvSamplePlayer::start(int nPlayMode)
{
    m_nLooping = (nPlayMode == kPlayModeLoopCut || nPlayMode == kPlayModeLoopEnd || nPlayMode == kPlayModeLoopCont) ? 1 : 0;
    m_nAccumulator = 0;
    m_nPlaying = 1;
    m_nBaseIndex = m_nInitialOffset;
}

void CZorvSamplePlayer::stop(int nPlayMode)
{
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
    if (m_nPlaying == 1 && (m_nAccumulator & 0x80000000u))
    {
        m_nBaseIndex += m_nAccumulator >> M_FRACTION_BITS;
        m_nAccumulator &= m_nFractionMask;
    }
}
