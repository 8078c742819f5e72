// The engine renders a block voice by voice in runs between command times.
// Calling generate_synth frame by frame is rendering sample by sample; the
// block form must give the very same output, bit for bit, while pitch and
// filter envelopes move inside runs, samples run out and voices end in them,
// pads are muted, crushed and driven, and notes arrive inside blocks.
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

constexpr int kRate = 44100;

struct TimedNote
{
    int nTime, nCommand, nNote, nVelocity;
};

struct Engine
{
    Engine() : synth(&host), editor(nullptr)
    {
        synth.setPtrEditor(&editor);
        synth.init(kRate);
        synth.reset(kRate);
        synth.setPatch(0);
        synth.cookParameters(true);
        // Pad p holds a tone of its own; the odd pads' samples are short
        // enough to run out inside a block.
        std::vector<unsigned char> kit = zf838test::generatedKit(
            synth, [](int p) { return p % 2 ? 300 + 97 * p : 20000; },
            [](int p) { return p == 3 ? 22050 : 44100; },
            [](int p, uint32_t i) {
                return 9000.0 * std::sin(i * (0.02 + 0.01 * p)) + 4000.0 * std::sin(i * (0.31 + 0.007 * p));
            });
        EXPECT_EQ(0, synth.loadKitData(kit.data(), kit.size()));

        CZorvAudioPluginParameter** params = synth.getParameters();
        auto set = [&](int p, int k, float v) {
            params[p * kParamsPerPad + k]->setFloatParameter(v);
            params[p * kParamsPerPad + k]->setDirty(true);
        };
        for (int p = 0; p < kNumPads; ++p)
        {
            set(p, kPolyMode, p % 3 ? 1.0f : 0.0f);
            set(p, kVCFType, p % 4 == 1 ? 1.0f : 0.0f);
            set(p, kVCFCut, 0.3f + 0.04f * p);
            set(p, kVCFQ, 0.05f * p);
            set(p, kVCFEG, p % 5 ? 0.5f + 0.03f * p : 0.5f); // pad 0, 5, 10, 15: no filter envelope
            set(p, kVCFDecy, 0.05f + 0.02f * p);
            set(p, kVCFVel, p % 2 ? 0.6f : 0.0f);
            set(p, kVSOEG, p % 3 ? 0.2f + 0.04f * p : 0.5f);
            set(p, kVSODecy, 0.03f * p);
            set(p, kVSOVel, p % 4 ? 0.5f : 0.0f);
            set(p, kVCADecy, p == 6 ? 1.0f : 0.1f + 0.03f * p); // pad 6 holds until note-off
            set(p, kVCAVel, p % 2 ? 0.0f : 0.7f);
            set(p, kNoteOffMode, p % 5 == 2 ? 1.0f : 0.0f);
            set(p, kDrive, p % 3 == 1 ? 0.6f : 0.0f);
            set(p, kCrunch, p % 4 == 2 ? 0.3f : 1.0f);
            set(p, kPan, (float)p / 15.0f);
            set(p, kOutput, (float)(p % 5) * 0.25f);
            set(p, kChokeGroup, p == 8 || p == 9 ? 0.2f : 0.0f);
            set(p, kMute, p == 11 ? 1.0f : 0.0f);
        }
        synth.cookParameters(false);
    }
    guistate::CZorvAudioPluginHost host;
    CZorvZF838synth synth;
    CZorvZF838editor editor;
};

std::vector<TimedNote> scene()
{
    std::vector<TimedNote> events;
    for (int k = 0; k < 40; ++k)
    {
        const int nPad = (7 * k) % kNumPads;
        const int nOn = 37 * k + (k % 3) * 211;
        events.push_back({nOn, kNoteOnCommand, kFirstPadNote + nPad, 30 + (k * 13) % 97});
        events.push_back({nOn + 500 + 71 * (k % 7), kNoteOffCommand, kFirstPadNote + nPad, 0});
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const TimedNote& a, const TimedNote& b) { return a.nTime < b.nTime; });
    return events;
}

// Six outputs end to end; bFrames renders as the plug-in did, frame by frame.
std::vector<float> play(const std::vector<int>& blockSizes, int nFrames, bool bFrames)
{
    auto e = std::make_unique<Engine>();
    const std::vector<TimedNote> events = scene();
    std::vector<std::vector<float>> out(kZF838Outputs, std::vector<float>(nFrames, 0.0f));
    int nDone = 0;
    for (size_t b = 0; nDone < nFrames; ++b)
    {
        const int n = std::min(blockSizes[b % blockSizes.size()], nFrames - nDone);
        for (const TimedNote& t : events)
            if (t.nTime >= nDone && t.nTime < nDone + n)
                e->synth.sendGlobalCommand(t.nCommand, t.nNote, 0.0, t.nVelocity, t.nTime - nDone);
        if (bFrames)
        {
            for (int i = 0; i < n; ++i)
            {
                double frame[kZF838Outputs] = {};
                e->synth.generate_synth(i, frame);
                for (int o = 0; o < kZF838Outputs; ++o)
                    out[o][nDone + i] = (float)frame[o];
            }
            e->synth.flushGlobalQueue();
        }
        else
        {
            float* ptrOuts[kZF838Outputs];
            for (int o = 0; o < kZF838Outputs; ++o)
                ptrOuts[o] = out[o].data() + nDone;
            e->synth.generate_block(n, ptrOuts, false);
        }
        nDone += n;
    }
    EXPECT_TRUE(e->synth.checkListInvariants());
    std::vector<float> all;
    for (const auto& o : out)
        all.insert(all.end(), o.begin(), o.end());
    return all;
}

} // namespace

TEST(ZF838Runs, BlocksSoundTheSameAsFrameByFrame)
{
    const int nFrames = 6000;
    const std::vector<float> reference = play({512}, nFrames, true);
    // The scene sounds on the stereo pair and on the mono outputs.
    for (int o : {0, 2, 5})
    {
        double fSum = 0.0;
        for (int i = 0; i < nFrames; ++i)
            fSum += std::fabs(reference[(size_t)o * nFrames + i]);
        EXPECT_GT(fSum, 1.0) << "output " << o;
    }
    for (const std::vector<int>& sizes : {std::vector<int>{1}, std::vector<int>{512}, std::vector<int>{97, 256, 13, 64, 200, 2}})
    {
        const std::vector<float> runs = play(sizes, nFrames, false);
        ASSERT_EQ(reference.size(), runs.size());
        size_t nDiffer = 0;
        for (size_t i = 0; i < runs.size(); ++i)
            nDiffer += runs[i] != reference[i];
        EXPECT_EQ(0u, nDiffer) << "blocks of " << sizes[0];
    }
}

TEST(ZF838Runs, BlocksAddOntoWhatTheOutputsHold)
{
    auto e = std::make_unique<Engine>();
    e->synth.sendGlobalCommand(kNoteOnCommand, kFirstPadNote, 0.0, 100, 3);
    std::vector<float> out(300, 0.25f);
    float* ptrOuts[kZF838Outputs] = {out.data(), nullptr, nullptr, nullptr, nullptr, nullptr};
    e->synth.generate_block(300, ptrOuts, true);
    EXPECT_EQ(0.25f, out[0]); // before the note
    int nChanged = 0;
    for (int i = 3; i < 300; ++i)
        nChanged += out[i] != 0.25f;
    EXPECT_GT(nChanged, 200);
}
