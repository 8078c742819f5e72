// The pad filter under fast envelope sweeps: a tone in the pass band of the
// low- and high-pass types (a 110 Hz sine below the low-pass's sweep, a
// 7 kHz one above the high-pass's), resonance up to the top, an envelope
// that opens and closes as fast as it can over half the cutoff
// range, up and down, struck 20 times a second, at 44.1 and 96 kHz. Nothing
// may run away: no sample that is not finite, and no peak above 3 times the
// loudest peak the same note reaches with the cutoff held anywhere in the
// range swept.
#include "ZF838/zf838editor.h"
#include "ZF838/zf838synth.h"
#include "tests/ZF838/zf838kitblock.h"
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
        // Pad 0: 2 s of a 110 Hz sine at 44.1 kHz; pad 1 at 7 kHz.
        std::vector<unsigned char> kit = zf838test::generatedKit(
            synth, [](int) { return 88200; }, [](int) { return 44100; },
            [](int p, uint32_t i) { return 16000.0 * std::sin(2.0 * M_PI * (p == 1 ? 7000.0 : 110.0) * i / 44100.0); });
        EXPECT_EQ(0, synth.loadKitData(kit.data(), kit.size()));
    }
    void set(int k, float v)
    {
        CZorvAudioPluginParameter** params = synth.getParameters();
        params[k]->setFloatParameter(v);
        params[k]->setDirty(true);
        synth.cookParameters(false);
    }
    // Pad p struck every nRetrigger frames for nFrames; the largest
    // magnitude over the outputs, and the count of samples not finite.
    double play(int p, int nFrames, int nRetrigger, int& nBad)
    {
        std::vector<std::vector<float>> out(kZF838Outputs, std::vector<float>((size_t)nRetrigger, 0.0f));
        float* ptrOuts[kZF838Outputs];
        for (int o = 0; o < kZF838Outputs; ++o)
            ptrOuts[o] = out[o].data();
        double fPeak = 0.0;
        nBad = 0;
        for (int nDone = 0; nDone < nFrames; nDone += nRetrigger)
        {
            synth.sendGlobalCommand(kNoteOnCommand, kFirstPadNote + p, 0.0, 127, 0);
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
    // Pad 0 low-pass swept over steps 248..496, pad 1 high-pass over 0..248:
    // up from the bottom of the range (depth +50 %), down from its top
    // (-50 %).
    struct Type { int nPad; float fType, fLow, fHigh; };
    const Type types[] = {{0, 0.0f, 0.5f, 1.0f}, {1, 1.0f, 0.0f, 0.5f}};
    for (int nRate : {44100, 96000})
    {
        auto e = std::make_unique<Engine>(nRate);
        for (const Type& t : types)
        {
            const int b = t.nPad * kParamsPerPad;
            e->set(b + kVCFType, t.fType);
            e->set(b + kVCFAttk, 0.0f);
            e->set(b + kVCFDecy, 0.0f);
            e->set(b + kVCFVel, 0.0f);
            e->set(b + kPolyMode, 0.0f);  // a strike cuts the one before
            for (float fQ : {0.6f, 0.85f, 1.0f})
            {
                e->set(b + kVCFQ, fQ);
                e->set(b + kVCFEG, 0.5f);
                // The loudest peak with the cutoff held, every 4 steps.
                double fHeld = 0.0;
                for (int nStep = (int)(t.fLow * 496.0f); nStep <= (int)(t.fHigh * 496.0f); nStep += 4)
                {
                    e->set(b + kVCFCut, (float)((nStep + 0.5) / 496.0));
                    int nBad = 0;
                    fHeld = std::max(fHeld, e->play(t.nPad, nRate / 8, nRate / 8, nBad));
                    EXPECT_EQ(0, nBad);
                }
                ASSERT_GT(fHeld, 0.0);
                for (float fDepth : {0.75f, 0.25f})
                {
                    SCOPED_TRACE(testing::Message() << nRate << " Hz, " << (t.fType > 0.5f ? "HP" : "LP") << ", Q "
                                                    << fQ << ", depth " << (fDepth > 0.5f ? "+" : "-") << "50%");
                    e->set(b + kVCFCut, fDepth > 0.5f ? t.fLow : t.fHigh);
                    e->set(b + kVCFEG, fDepth);
                    int nBad = 0;
                    const double fPeak = e->play(t.nPad, nRate * 3 / 5, nRate / 20, nBad);
                    EXPECT_EQ(0, nBad);
                    EXPECT_LE(fPeak, 3.0 * fHeld) << "held " << fHeld;
                }
            }
        }
    }
}
