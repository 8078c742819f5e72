// A short text that one thread rewrites while others read it, and that a
// reader always sees whole: either the old text or the new one, never a blank
// or half-written mix.
//
// The text lives in atomic words guarded by a sequence number (odd while a
// write is under way). A reader copies the words and checks that the number
// did not move; if it did, it copies again. The writer never waits, so the
// audio thread may publish; writers are serialised by the caller (the engine
// lock). Readers spin only while a write of a few words is in flight.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>

// nBytes: bytes kept, terminator included, a multiple of 8 (CZorvPublishedText
// keeps the host's parameter-text buffer; an editor may show longer names).
template <int nBytes>
class CZorvPublishedTextOf
{
public:
    static constexpr int kSize = nBytes;
    static_assert(kSize % 8 == 0, "whole words");

    // Readers on other threads reach a text only through its owner, which
    // the host hands on with its own ordering.
    CZorvPublishedTextOf()
    {
        for (auto& w : m_nWords)
            w.store(0, std::memory_order_relaxed);
    }

    // Writer (one at a time). Texts longer than kSize - 1 are cut.
    void publish(const char* strText)
    {
        uint64_t words[kWords] = {};
        char* ptrBytes = reinterpret_cast<char*>(words);
        if (strText != nullptr)
        {
            size_t n = std::strlen(strText);
            if (n > (size_t)kSize - 1)
                n = kSize - 1;
            std::memcpy(ptrBytes, strText, n);
        }
        bool bSame = true;
        for (int i = 0; i < kWords && bSame; i++)
            bSame = m_nWords[i].load() == words[i];
        if (bSame)
            return;
        const uint32_t nSeq = m_nSequence.load();
        m_nSequence.store(nSeq + 1);
        for (int i = 0; i < kWords; i++)
            m_nWords[i].store(words[i]);
        m_nSequence.store(nSeq + 2);
    }

    // Any thread: copies the whole text (at most nSize bytes with the
    // terminator) into strOut.
    void read(char* strOut, size_t nSize) const
    {
        if (strOut == nullptr || nSize == 0)
            return;
        uint64_t words[kWords];
        for (;;)
        {
            const uint32_t nBefore = m_nSequence.load();
            if ((nBefore & 1u) != 0)
            {
                std::this_thread::yield();
                continue;
            }
            for (int i = 0; i < kWords; i++)
                words[i] = m_nWords[i].load();
            if (m_nSequence.load() == nBefore)
                break;
        }
        const char* ptrBytes = reinterpret_cast<const char*>(words);
        size_t n = strnlen(ptrBytes, kSize - 1);
        if (n > nSize - 1)
            n = nSize - 1;
        std::memcpy(strOut, ptrBytes, n);
        strOut[n] = '\0';
    }

private:
    static constexpr int kWords = kSize / 8;
    std::atomic<uint32_t> m_nSequence{0};
    std::atomic<uint64_t> m_nWords[kWords];
};

using CZorvPublishedText = CZorvPublishedTextOf<64>;
