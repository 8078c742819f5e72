/*
 * Sets up the one-shot player. Negative rates keep setupFrequency from setting an increment until
 * both rates are given. setSampleSize and start rewind to frame 0 of chunk 0 through
 * setupChunking, and generate_sample then moves through the chunks.
 */
#include "ZF838/zf838sampleplayer4.h"

#include "PluginFramework/zorvassert.h"

namespace zf838 {

CZorvSamplePlayer::CZorvSamplePlayer()
    : m_ptrSampleData(nullptr), m_nSampleSize(0xFFFFFFFFu), m_fNewRate(-1.0), m_fSampleRate(-1.0),
      m_nChunkSize(65536), m_nChunkSpan(65536ull << M_POSITION_BITS), m_nFractionMask(0xFFFFFFFFull),
      m_bPlaying(0), m_bLastChunk(0), m_nAccumulator(0xFFFFFFFFu), m_nIncrement(0xFFFFFFFFu),
      m_nChunkEnd(0xFFFFFFFFu), m_nChunkBase(0xFFFFFFFFu)
{
}

void CZorvSamplePlayer::setSampleData(const short* ptrSampleData)
{
    ZORV_ASSERT(ptrSampleData!=NULL);
    m_ptrSampleData = ptrSampleData;
}

void CZorvSamplePlayer::setSampleSize(uint32_t nSampleSize)
{
    ZORV_ASSERT(nSampleSize>0);
    // With an unchanged size the current playback goes on. A new size rewinds and stops, since the
    // old position may lie past the new end.
    if (nSampleSize == m_nSampleSize)
        return;
    m_nSampleSize = nSampleSize;
    setupChunking();
    m_nAccumulator = 0;
    m_nChunkBase = 0;
    m_bPlaying = 0;
}

void CZorvSamplePlayer::setSampleRate(double fSampleRate)
{
    ZORV_ASSERT(fSampleRate>0.0);
    m_fSampleRate = fSampleRate;
    setupFrequency();
}

void CZorvSamplePlayer::setupChunking()
{
    // For example, 1000 frames gives a chunk end of 1000 << 32 and marks that chunk as the last.
    // 70000 frames ends the first chunk at 65536 frames.
    if (m_nSampleSize > m_nChunkSize)
    {
        m_nChunkEnd = m_nChunkSpan;
        m_bLastChunk = 0;
    }
    else
    {
        m_nChunkEnd = (uint64_t)m_nSampleSize << M_POSITION_BITS;
        m_bLastChunk = 1;
    }
}

void CZorvSamplePlayer::start(int)
{
    setupChunking();
    m_nAccumulator = 0;
    m_nChunkBase = 0;
    m_bPlaying = 1;
}

void CZorvSamplePlayer::stop(int nMode)
{
    if (nMode == 0)
        m_bPlaying = 1;
    else if (nMode == 1)
        m_bPlaying = 0;
}

} // namespace zf838
