// The copy a save stores of what blocks change (values, selections,
// controller maps), as the engine publishes it: one copy, kept in place and
// refreshed by whoever holds the engine lock with only what changed, read
// whole by a saver on its own thread.
//
// A block that changes one value writes that value's bytes here and nothing
// else, so publishing costs what changed, never what the bank, kit or
// program set holds; reading the whole copy and serialising it is the
// saver's work. Beside the bytes, each parameter's stamp: the host's latest
// write to it that the copy holds (0: none), so that a saver applies
// exactly the writes the copy lacks. The words are atomics and the copy carries a sequence count
// (a sequence lock): the writer makes the count odd, writes, and makes it
// even again; a reader copies every word and keeps its copy only when the
// count was even and unchanged across it. A reader never makes the writer
// wait, and retries only while a publish is under way (a few microseconds
// of a running block, never a block that may not come).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

// What a product writes through (engine lock held): bytes at an offset of
// its saved layout (savedStateSize), any alignment.
class CZorvSavedStateWriter
{
public:
    virtual ~CZorvSavedStateWriter() = default;
    virtual void write(size_t nOffset, const void* ptrSource, size_t nBytes) = 0;
    void write32(size_t nOffset, uint32_t nValue)
    {
        // The layouts are little-endian: the bytes in that order whatever
        // the processor.
        const unsigned char b[4] = {(unsigned char)nValue, (unsigned char)(nValue >> 8),
                                    (unsigned char)(nValue >> 16), (unsigned char)(nValue >> 24)};
        write(nOffset, b, 4);
    }
    void writeFloat(size_t nOffset, float fValue)
    {
        uint32_t nBits;
        std::memcpy(&nBits, &fValue, 4);
        write32(nOffset, nBits);
    }
};

class CZorvSavedState final : public CZorvSavedStateWriter
{
public:
    // Made once, before any thread reads it (initialiseShell).
    void init(size_t nBytes, int nParams)
    {
        m_nBytes = nBytes;
        m_nWords = (nBytes + 3) / 4;
        m_Words.reset(new std::atomic<uint32_t>[m_nWords > 0 ? m_nWords : 1]);
        for (size_t i = 0; i < m_nWords; i++)
            m_Words[i].store(0, std::memory_order_relaxed);
        m_nParams = nParams > 0 ? nParams : 0;
        m_Stamps.reset(new std::atomic<uint32_t>[m_nParams > 0 ? m_nParams : 1]);
        for (int i = 0; i < m_nParams; i++)
            m_Stamps[i].store(0, std::memory_order_relaxed);
    }
    size_t size() const { return m_nBytes; }

    // Writer (engine lock held: one writer at a time, ordered by the lock).
    void beginPublish()
    {
        // The odd count is seen by a reader that sees any word written
        // after it: the words are stored with release, read with acquire
        // (no standalone fence, which the thread sanitizer cannot follow).
        const uint32_t n = m_nSequence.load(std::memory_order_relaxed);
        m_nSequence.store(n + 1, std::memory_order_relaxed);
    }
    void endPublish()
    {
        const uint32_t n = m_nSequence.load(std::memory_order_relaxed);
        m_nSequence.store(n + 1, std::memory_order_release);
    }
    // The stamp of the host's latest write to nParam that the copy holds.
    void writeStamp(int nParam, uint32_t nStamp)
    {
        if (nParam >= 0 && nParam < m_nParams)
            m_Stamps[nParam].store(nStamp, std::memory_order_release);
    }
    void write(size_t nOffset, const void* ptrSource, size_t nBytes) override
    {
        if (nOffset >= m_nBytes)
            return;
        if (nBytes > m_nBytes - nOffset)
            nBytes = m_nBytes - nOffset;
        const unsigned char* p = static_cast<const unsigned char*>(ptrSource);
        while (nBytes > 0)
        {
            const size_t nWord = nOffset / 4;
            const size_t nAt = nOffset % 4;
            const size_t nTake = nBytes < 4 - nAt ? nBytes : 4 - nAt;
            unsigned char b[4];
            if (nTake == 4)
                std::memcpy(b, p, 4);
            else
            {
                // A part of a word: the writer is alone, so the rest of it
                // is the writer's own last store.
                const uint32_t nOld = m_Words[nWord].load(std::memory_order_relaxed);
                std::memcpy(b, &nOld, 4);
                std::memcpy(b + nAt, p, nTake);
            }
            uint32_t nNew;
            std::memcpy(&nNew, b, 4);
            m_Words[nWord].store(nNew, std::memory_order_release);
            p += nTake;
            nOffset += nTake;
            nBytes -= nTake;
        }
    }
    // The whole copy from a capture into plain bytes (size() of them).
    void writeAll(const unsigned char* ptrSource) { write(0, ptrSource, m_nBytes); }

    // Reader (any thread): one attempt at the whole copy into ptrOut (size()
    // bytes) and the parameters' stamps into nStamps (as many as init was
    // given); false when a publish ran across it (try again).
    bool read(unsigned char* ptrOut, uint32_t* nStamps) const
    {
        const uint32_t nBefore = m_nSequence.load(std::memory_order_acquire);
        if ((nBefore & 1u) != 0)
            return false;
        size_t nAt = 0;
        for (size_t i = 0; i < m_nWords; i++, nAt += 4)
        {
            const uint32_t nWord = m_Words[i].load(std::memory_order_acquire);
            std::memcpy(ptrOut + nAt, &nWord, m_nBytes - nAt < 4 ? m_nBytes - nAt : 4);
        }
        for (int i = 0; i < m_nParams; i++)
            nStamps[i] = m_Stamps[i].load(std::memory_order_acquire);
        // After the acquiring reads: a word stored after the count went odd
        // shows the odd count (or a later one) here.
        return m_nSequence.load(std::memory_order_relaxed) == nBefore;
    }

private:
    size_t m_nBytes = 0;
    size_t m_nWords = 0;
    std::unique_ptr<std::atomic<uint32_t>[]> m_Words;
    int m_nParams = 0;
    std::unique_ptr<std::atomic<uint32_t>[]> m_Stamps;
    std::atomic<uint32_t> m_nSequence{0};
};
