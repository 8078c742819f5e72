// The drum machine's 64-voice load, shared by the benchmark (through the
// plug-in) and the instruction-count workload (on the engine): a kit with a
// 3-second tone on every pad, every pad polyphonic with modulated filter and
// pitch, drive, crush, its own pan and one of the outputs, and four notes on
// each pad.
#pragma once

#include "ZF838/zf838synth.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zf838load {

// The load's kit block, built on the head of the engine's empty kit block
// (values and counts) at the engine's rate.
inline std::vector<unsigned char> kit(const unsigned char* ptrEmptyKit, int nRate)
{
    using namespace zf838;
    std::vector<unsigned char> block(ptrEmptyKit, ptrEmptyKit + kKitPadsOffset);
    const uint32_t nFrames = 3 * (uint32_t)nRate;
    for (int p = 0; p < kNumPads; ++p)
    {
        const uint32_t nCount = 2 * nFrames;
        std::memcpy(&block[kKitCountsOffset + 4 * p], &nCount, 4);
    }
    for (int p = 0; p < kNumPads; ++p)
    {
        std::vector<unsigned char> rec(kKitRecordFixed + 2 * nFrames, 0);
        rec[0] = 'p';
        const uint16_t nPadRate = 44100;
        std::memcpy(&rec[256], &nPadRate, 2);
        rec[258] = 16;
        rec[259] = 1;
        std::memcpy(&rec[260], &nFrames, 4);
        for (uint32_t i = 0; i < nFrames; ++i)
        {
            const int16_t s = (int16_t)(12000.0 * std::sin(i * (0.01 + 0.003 * p)));
            std::memcpy(&rec[kKitRecordFixed + 2 * i], &s, 2);
        }
        block.insert(block.end(), rec.begin(), rec.end());
    }
    block.insert(block.end(), kKitTag, kKitTag + kKitTagSize);
    return block;
}

// The load's parameter values, in order, as set(index, normalised value).
template <class TSet>
void setParameters(TSet set)
{
    using namespace zf838;
    for (int p = 0; p < kNumPads; ++p)
    {
        const int b = p * kParamsPerPad;
        set(b + kPolyMode, 1.0f);
        set(b + kVCFCut, 0.5f);
        set(b + kVCFQ, 0.4f);
        set(b + kVCFEG, 0.8f);
        set(b + kVCFDecy, 0.3f);
        set(b + kVSOEG, 0.6f);
        set(b + kVSODecy, 0.2f);
        set(b + kDrive, 0.5f);
        set(b + kCrunch, 0.4f);
        set(b + kPan, (float)p / 15.0f);
        set(b + kOutput, (float)(p % 5) * 0.25f);
    }
}

// Frees every voice and starts the load's 64 notes, four on each pad.
inline void startNotes(zf838::CZorvZF838synth& synth)
{
    synth.panic();
    for (int i = 0; i < zf838::kNumVoices; ++i)
        synth.processGlobalCommand(
            CZorvAudioPluginCommand(kNoteOnCommand, zf838::kFirstPadNote + (i % zf838::kNumPads), 0.0, 100, -1));
}

} // namespace zf838load
