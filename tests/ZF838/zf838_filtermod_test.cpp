// The pad filter under fast envelope sweeps, at 44.1 and 96 kHz, resonance
// up to the top, struck 20 times a second (a strike cuts the one before):
// - a tone in the pass band of the low- and high-pass types (a 110 Hz sine
//   below the low-pass's sweep, a 7 kHz one above the high-pass's), swept
//   over half the cutoff range, up and down, as fast as the envelope goes;
// - tones near the top of the range (7 and 16 kHz) under the whole range
//   swept up from the bottom and back, the resonance crossing the tone on
//   the way up and carrying what it rang with down to 16 Hz. A filter whose
//   state does not follow its moving coefficients swells that ringing as
//   the resonance falls.
// Nothing may run away: no sample that is not finite, and no peak above 3
// times the loudest peak the same note reaches with the cutoff held at any
// step of the range swept (every step: at the top resonances the peak is
// narrower than a step).
// - Each tone under both types with the cutoff held near each tone, the
//   resonance jumping from one end of its range to the other every block:
//   no peak above twice the loudest the strike reaches with the resonance
//   held anywhere.
#include "ZF838/zf838editor.h"
#include "ZF838/zf838synth.h"
#include "tests/ZF838/zf838kitblock.h"
#include "PluginFramework/PatchMemory/zorvparameter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

using namespace zf838;

namespace {

// Pad p's tone, 2 s at 44.1 kHz.
constexpr double kTones[] = {110.0, 7000.0, 16000.0};

struct Engine
{
    explicit Engine(int nRate) : synth(&host), editor(nullptr)
    {
        synth.setPtrEditor(&editor);
        synth.init(nRate);
        synth.reset(nRate);
        synth.setPatch(0);
        synth.cookParameters(true);
        std::vector<unsigned char> kit = zf838test::generatedKit(
            synth, [](int) { return 88200; }, [](int) { return 44100; },
            [](int p, uint32_t i) { return p < 3 ? 16000.0 * std::sin(2.0 * M_PI * kTones[p] * i / 44100.0) : 0.0; });
        EXPECT_EQ(0, synth.loadKitData(kit.data(), kit.size()));
    }
    void set(int k, float v)
    {
        CZorvAudioPluginParameter** params = synth.getParameters();
        params[k]->setFloatParameter(v);
        params[k]->setDirty(true);
        synth.cookParameters(false);
    }
    // Pad p alone (what sounded before is dropped: the pads hold their
    // notes) struck every nRetrigger frames for nFrames; the largest
    // magnitude over the outputs, and the count of samples not finite.
    double play(int p, int nFrames, int nRetrigger, int& nBad)
    {
        return play(p, nFrames, nRetrigger, nBad, [](int) {});
    }
    // The same with between(b) called before the strike's block b.
    template <class TBetween>
    double play(int p, int nFrames, int nRetrigger, int& nBad, TBetween between)
    {
        synth.panic();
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
            {
                between(k / 256);
                synth.generate_block(std::min(256, nRetrigger - k), ptrOuts, false);
            }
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

// An engine whose first three pads keep their filter envelope's level
// whatever the velocity, each strike cutting the one before.
std::unique_ptr<Engine> strikingEngine(int nRate)
{
    auto e = std::make_unique<Engine>(nRate);
    for (int p = 0; p < 3; ++p)
    {
        const int b = p * kParamsPerPad;
        e->set(b + kVCFDecy, 0.0f);
        e->set(b + kVCFVel, 0.0f);
        e->set(b + kPolyMode, 0.0f);
    }
    return e;
}

} // namespace

TEST(ZF838FilterModulation, FastEnvelopeSweepsStayBounded)
{
    // Cutoff, depth and attack as the knobs hold them (0..1, depth 0.5 is
    // none): the sweep runs from step fCut x 496 by (fDepth - 0.5) x 2 x 496
    // steps and back; the filter attack is 1 ms at 0, 3 ms at 0.02, the
    // decay always 1 ms.
    struct Sweep { int nPad; float fType, fCut, fDepth, fAttack; };
    const Sweep sweeps[] = {
        {0, 0.0f, 0.5f, 0.75f, 0.0f},   // LP, 110 Hz, steps 248..496 up (+50 %)
        {0, 0.0f, 1.0f, 0.25f, 0.0f},   //             and down (-50 %)
        {1, 1.0f, 0.0f, 0.75f, 0.0f},   // HP, 7 kHz, steps 0..248 up
        {1, 1.0f, 0.5f, 0.25f, 0.0f},   //            and down
        {1, 0.0f, 0.0f, 1.0f, 0.02f},   // LP, 7 kHz, the whole range up (+100 %)
        {2, 0.0f, 0.0f, 1.0f, 0.02f},   // LP, 16 kHz
        {1, 1.0f, 0.0f, 1.0f, 0.02f},   // HP, 7 kHz
        {2, 1.0f, 0.0f, 1.0f, 0.02f},   // HP, 16 kHz
    };
    for (int nRate : {44100, 96000})
    {
        auto e = strikingEngine(nRate);
        const int nStrike = nRate / 20;
        for (float fQ : {0.6f, 0.85f, 1.0f})
        {
            // The peak of one strike with the cutoff held, per pad, type
            // and step, measured once.
            std::map<std::pair<int, int>, std::vector<double>> held;
            for (const Sweep& s : sweeps)
            {
                const int b = s.nPad * kParamsPerPad;
                e->set(b + kVCFType, s.fType);
                e->set(b + kVCFQ, fQ);
                e->set(b + kVCFEG, 0.5f);  // no envelope
                std::vector<double>& peaks = held[{s.nPad, (int)s.fType}];
                peaks.resize(497, -1.0);
                const int nCut = (int)(s.fCut * 496.0f);
                const int nTo = nCut + (int)((s.fDepth - 0.5f) * 2.0f * 496.0f);
                double fHeld = 0.0;
                for (int nStep = std::max(0, std::min(nCut, nTo)); nStep <= std::min(496, std::max(nCut, nTo)); ++nStep)
                {
                    if (peaks[nStep] < 0.0)
                    {
                        e->set(b + kVCFCut, (float)((nStep + 0.5) / 496.0));
                        int nBad = 0;
                        peaks[nStep] = e->play(s.nPad, nStrike, nStrike, nBad);
                        EXPECT_EQ(0, nBad);
                    }
                    fHeld = std::max(fHeld, peaks[nStep]);
                }
                ASSERT_GT(fHeld, 0.0);

                SCOPED_TRACE(testing::Message() << nRate << " Hz, " << (s.fType > 0.5f ? "HP" : "LP") << ", "
                                                << kTones[s.nPad] << " Hz tone, Q " << fQ << ", steps " << nCut
                                                << " to " << nTo);
                e->set(b + kVCFCut, s.fCut);
                e->set(b + kVCFAttk, s.fAttack);
                e->set(b + kVCFEG, s.fDepth);
                int nBad = 0;
                const double fPeak = e->play(s.nPad, nRate * 3 / 5, nStrike, nBad);
                EXPECT_EQ(0, nBad);
                EXPECT_LE(fPeak, 3.0 * fHeld) << "held " << fHeld << ", " << fPeak / fHeld << " times";
            }
        }
    }
}

TEST(ZF838FilterModulation, ResonanceJumpsStayBounded)
{
    for (int nRate : {44100, 96000})
    {
        auto e = strikingEngine(nRate);
        const int nStrike = nRate / 20;
        for (int p = 0; p < 3; ++p)
        {
            const int b = p * kParamsPerPad;
            e->set(b + kVCFEG, 0.5f);  // no envelope
            for (float fType : {0.0f, 1.0f})
                // Cutoff steps 134, 248, 421 and 476: about 110 Hz, 440 Hz,
                // 7 kHz and 16 kHz.
                for (float fCut : {0.27f, 0.5f, 0.85f, 0.96f})
                {
                    e->set(b + kVCFType, fType);
                    e->set(b + kVCFCut, fCut);
                    double fHeld = 0.0;
                    for (int nQ = 0; nQ <= 128; nQ += 4)
                    {
                        e->set(b + kVCFQ, (float)((nQ + 0.5) / 128.0));
                        int nBad = 0;
                        fHeld = std::max(fHeld, e->play(p, nStrike, nStrike, nBad));
                        EXPECT_EQ(0, nBad);
                    }
                    ASSERT_GT(fHeld, 0.0);
                    SCOPED_TRACE(testing::Message() << nRate << " Hz, " << (fType > 0.5f ? "HP" : "LP") << ", "
                                                    << kTones[p] << " Hz tone, cutoff " << fCut);
                    int nBad = 0;
                    const double fPeak = e->play(p, nRate * 3 / 5, nStrike, nBad,
                                                 [&](int k) { e->set(b + kVCFQ, (k & 1) ? 0.0f : 1.0f); });
                    EXPECT_EQ(0, nBad);
                    EXPECT_LE(fPeak, 2.0 * fHeld) << "held " << fHeld << ", " << fPeak / fHeld << " times";
                }
        }
    }
}
