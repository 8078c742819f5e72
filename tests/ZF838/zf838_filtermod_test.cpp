// The pad filter under fast envelope sweeps: a saw through the low- and
// high-pass types, resonance up to the top, an envelope that opens at once
// and closes within milliseconds over the whole cutoff range, up and down,
// retriggered 20 times a second, at 44.1 and 96 kHz. Nothing may run away:
// no sample that is not finite, and no peak above 3 times the loudest peak
// the same note reaches with the cutoff held anywhere in that range.
#include "ZF838/zf838editor.h"
#include "ZF838/zf838synth.h"
#include "PluginFramework/PatchMemory/zorvparameter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace zf838;

namespace {

struct Engine
{
    explicit Engine(int nRate) : synth(&host), editor(nullptr)
    {
        synth.setPtrEditor(&editor);
        synth.init(nRate);
        synth.reset(nRate);
        synth.setPatch(0);
        synth.cookParameters(true);
        // Every pad: 2 s of a 441 Hz saw at 44.1 kHz.
        const uint32_t nFrames = 88200;
        uint32_t nEmpty = 0;
        unsigned char* ptrEmpty = synth.saveKitData(nEmpty);
        std::vector<unsigned char> kit(ptrEmpty, ptrEmpty + kKitPadsOffset);
        for (int p = 0; p < kNumPads; ++p)
        {
            const uint32_t nCount = 2 * nFrames;
            std::memcpy(&kit[kKitCountsOffset + 4 * p], &nCount, 4);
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
                const int16_t s = (int16_t)(-16000 + 320 * (int)(i % 100));
                std::memcpy(&rec[kKitRecordFixed + 2 * i], &s, 2);
            }
            kit.insert(kit.end(), rec.begin(), rec.end());
        }
        kit.insert(kit.end(), kKitTag, kKitTag + kKitTagSize);
        EXPECT_EQ(0, synth.loadKitData(kit.data(), kit.size()));
    }
    void set(int k, float v)
    {
        CZorvAudioPluginParameter** params = synth.getParameters();
        params[k]->setFloatParameter(v);
        params[k]->setDirty(true);
        synth.cookParameters(false);
    }
    // Pad 0 struck every nRetrigger frames for nFrames; the largest
    // magnitude over the outputs, and the count of samples not finite.
    double play(int nFrames, int nRetrigger, int& nBad)
    {
        std::vector<std::vector<float>> out(kZF838Outputs, std::vector<float>((size_t)nRetrigger, 0.0f));
        float* ptrOuts[kZF838Outputs];
        for (int o = 0; o < kZF838Outputs; ++o)
            ptrOuts[o] = out[o].data();
        double fPeak = 0.0;
        nBad = 0;
        for (int nDone = 0; nDone < nFrames; nDone += nRetrigger)
        {
            synth.sendGlobalCommand(kNoteOnCommand, kFirstPadNote, 0.0, 127, 0);
            for (int k = 0; k < nRetrigger; k += 256)
                synth.generate_block(std::min(256, nRetrigger - k), ptrOuts, false);
            // (Each block overwrites the buffers: looked at block by block.)
            for (const auto& o : out)
                for (float v : o)
                {
                    if (!std::isfinite(v))
                        nBad++;
                    else
                        fPeak = std::max(fPeak, (double)std::fabs(v));
                }
        }
        return fPeak;
    }
    guistate::CZorvAudioPluginHost host;
    CZorvZF838synth synth;
    CZorvZF838editor editor;
};

} // namespace

TEST(ZF838FilterModulation, FastEnvelopeSweepsStayBounded)
{
    for (int nRate : {44100, 96000})
    {
        auto e = std::make_unique<Engine>(nRate);
        e->set(kVCFAttk, 0.0f);
        e->set(kVCFDecy, 0.02f);
        e->set(kVCFVel, 0.0f);
        e->set(kPolyMode, 0.0f);  // a strike cuts the one before
        for (float fType : {0.0f, 1.0f})
            for (float fQ : {0.6f, 0.85f, 1.0f})
            {
                // The loudest peak with the cutoff held, every 6 steps.
                e->set(kVCFType, fType);
                e->set(kVCFQ, fQ);
                e->set(kVCFEG, 0.5f);
                double fHeld = 0.0;
                for (int nStep = 0; nStep <= 496; nStep += 6)
                {
                    e->set(kVCFCut, (float)((nStep + 0.5) / 496.0));
                    int nBad = 0;
                    fHeld = std::max(fHeld, e->play(nRate / 8, nRate / 8, nBad));
                    EXPECT_EQ(0, nBad);
                }
                ASSERT_GT(fHeld, 0.0);
                for (float fDepth : {1.0f, 0.0f})
                {
                    SCOPED_TRACE(testing::Message() << nRate << " Hz, " << (fType > 0.5f ? "HP" : "LP") << ", Q "
                                                    << fQ << ", depth " << (fDepth > 0.5f ? "+" : "-") << "100%");
                    // From the bottom up, or from the top down.
                    e->set(kVCFCut, fDepth > 0.5f ? 0.0f : 1.0f);
                    e->set(kVCFEG, fDepth);
                    int nBad = 0;
                    const double fPeak = e->play(nRate * 3 / 5, nRate / 20, nBad);
                    EXPECT_EQ(0, nBad);
                    EXPECT_LE(fPeak, 3.0 * fHeld) << "held " << fHeld;
                }
            }
    }
}
