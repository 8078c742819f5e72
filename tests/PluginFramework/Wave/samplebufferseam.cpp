/*
 * Supplies the wave reader's sample-buffer allocation with a one-shot failure countdown. While the
 * count is non-negative, each allocation decrements it. The allocation that finds 0 returns null
 * and leaves -1 behind. Buffers are zero-filled and freed with delete[].
 */
#include "tests/PluginFramework/Wave/samplebufferseam.h"

#include "PluginFramework/Wave/zorvwave2.h"

#include <atomic>
#include <cstring>
#include <new>

namespace {
std::atomic<int> g_nCountdown{-1};
}

void zorvFailSampleBufferForTesting(int nSucceedingAllocations)
{
    g_nCountdown.store(nSucceedingAllocations);
}

int16_t* zorvAllocateSampleBuffer(uint64_t nDataBytes)
{
    int n = g_nCountdown.load();
    if (n >= 0)
    {
        g_nCountdown.store(n - 1);
        if (n == 0)
            return nullptr;
    }
    if (nDataBytes > (uint64_t(1) << 40))
        return nullptr;
    // Adds the slack plus one byte, then halves, rounding up to whole 16-bit words.
    const uint64_t nWords = (nDataBytes + kWaveDataSlack + 1) / 2;
    int16_t* ptrBuffer = new (std::nothrow) int16_t[size_t(nWords)];
    if (ptrBuffer != nullptr)
        std::memset(ptrBuffer, 0, size_t(nWords) * 2);
    return ptrBuffer;
}

void zorvFreeSampleBuffer(int16_t* ptrBuffer)
{
    delete[] ptrBuffer;
}
