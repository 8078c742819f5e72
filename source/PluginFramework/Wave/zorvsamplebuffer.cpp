// Sample buffers of the wave reader, in a file of their own so that a test
// binary can link its own allocator in their place (an exhausted allocator
// part-way through a load); the bundles carry no switch for it.
#include "PluginFramework/Wave/zorvwave2.h"

#include "PluginFramework/zorvmemoryguard.h"

#include <cstring>
#include <new>

int16_t* zorvAllocateSampleBuffer(uint64_t nDataBytes)
{
    // Sizes come from images of at most a few GiB; refuse anything that could
    // not be a buffer on this machine.
    if (nDataBytes > (uint64_t(1) << 40))
        return nullptr;
    uint64_t nBytes = nDataBytes + kWaveDataSlack;
    uint64_t nWords = (nBytes + 1) / 2;
    int16_t* ptrBuffer = new (std::nothrow) int16_t[size_t(nWords)];
    if (ptrBuffer == nullptr || g_checkMemoryAllocation() == 0) {
        delete[] ptrBuffer;
        return nullptr;
    }
    std::memset(ptrBuffer, 0, size_t(nWords) * 2);
    return ptrBuffer;
}

void zorvFreeSampleBuffer(int16_t* ptrBuffer)
{
    delete[] ptrBuffer;
}
