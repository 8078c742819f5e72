// A kit block of sixteen generated pads, laid out as the kit reader expects,
// for tests that need pads of known tones without sample files.
#pragma once

#include "ZF838/zf838synth.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace zf838test {

// Pad p holds nFrames(p) mono 16-bit frames at nRate(p) Hz, frame i being
// sample(p, i); the parameters are the empty kit's that synth saves.
template <class FFrames, class FRate, class FSample>
std::vector<unsigned char> generatedKit(zf838::CZorvZF838synth& synth, FFrames nFrames, FRate nRate,
                                        FSample sample)
{
    using namespace zf838;
    uint32_t nEmpty = 0;
    unsigned char* ptrEmpty = synth.saveKitData(nEmpty);
    std::vector<unsigned char> kit(ptrEmpty, ptrEmpty + kKitPadsOffset);
    for (int p = 0; p < kNumPads; ++p)
    {
        const uint32_t nCount = 2 * (uint32_t)nFrames(p);
        std::memcpy(&kit[kKitCountsOffset + 4 * p], &nCount, 4);
    }
    for (int p = 0; p < kNumPads; ++p)
    {
        const uint32_t nPadFrames = (uint32_t)nFrames(p);
        std::vector<unsigned char> rec(kKitRecordFixed + 2 * nPadFrames, 0);
        rec[0] = 'p';
        const uint16_t nPadRate = (uint16_t)nRate(p);
        std::memcpy(&rec[256], &nPadRate, 2);
        rec[258] = 16;
        rec[259] = 1;
        std::memcpy(&rec[260], &nPadFrames, 4);
        for (uint32_t i = 0; i < nPadFrames; ++i)
        {
            const int16_t s = (int16_t)sample(p, i);
            std::memcpy(&rec[kKitRecordFixed + 2 * i], &s, 2);
        }
        kit.insert(kit.end(), rec.begin(), rec.end());
    }
    kit.insert(kit.end(), kKitTag, kKitTag + kKitTagSize);
    return kit;
}

} // namespace zf838test
