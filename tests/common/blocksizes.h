// The same MIDI through a built bundle at several host block sizes, as hosts
// call it: whatever the block size, every event plays at its own sample, so
// the renders agree sample for sample.
#pragma once

#include "tools/host/vsthost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zorvtest
{

inline zorvhost::ScheduledMidi scheduled(int64_t nSample, int nStatus, int nData1, int nData2)
{
    zorvhost::ScheduledMidi m{};
    m.sample = nSample;
    m.data[0] = (uint8_t)nStatus;
    m.data[1] = (uint8_t)nData1;
    m.data[2] = (uint8_t)nData2;
    m.size = 3;
    return m;
}

// A bend every nEvery samples from nFrom on, nCount of them, up and down
// over the whole range and back.
inline std::vector<zorvhost::ScheduledMidi> bendSweep(int64_t nFrom, int nEvery, int nCount, int nChannel = 0)
{
    std::vector<zorvhost::ScheduledMidi> v;
    for (int i = 0; i < nCount; i++)
    {
        const double fPhase = (double)i / nCount;
        const int nBend = (int)std::lround(8192.0 + 8191.0 * std::sin(2.0 * 3.141592653589793 * 3.0 * fPhase));
        v.push_back(scheduled(nFrom + (int64_t)i * nEvery, 0xE0 | nChannel, nBend & 0x7F, nBend >> 7));
    }
    return v;
}

// Every output, one after the other, of nFrames rendered in blocks of nBlock.
inline std::vector<float> renderInBlocks(zorvhost::Plugin& plugin, const std::vector<zorvhost::ScheduledMidi>& events,
                                         int nBlock, int64_t nFrames)
{
    const int nOutputs = plugin.numOutputs();
    std::vector<std::vector<float>> outs((size_t)std::max(nOutputs, 1));
    zorvhost::RenderOptions options;
    options.blockSize = nBlock;
    options.totalFrames = nFrames;
    zorvhost::Renderer renderer(plugin, nullptr);
    EXPECT_TRUE(renderer.render(events, options, [&](float* const* o, int32_t n) {
        for (int k = 0; k < nOutputs; k++)
            outs[(size_t)k].insert(outs[(size_t)k].end(), o[k], o[k] + n);
        return true;
    }));
    std::vector<float> all;
    for (const auto& o : outs)
        all.insert(all.end(), o.begin(), o.end());
    return all;
}

// The host block sizes every render is compared at.
constexpr int kComparedBlocks[] = {32, 512, 4096};

// A fresh instance of the bundle, started at the largest compared block, with
// the chunk loaded when one is given; nullptr (and a failure) when it cannot
// be had. bKeepLoaded: the bundle stays mapped after the instance goes.
inline std::unique_ptr<zorvhost::Plugin> openStarted(const std::string& strBundle,
                                                     const std::vector<uint8_t>* ptrChunk = nullptr,
                                                     bool bKeepLoaded = false)
{
    std::string error;
    auto p = zorvhost::Plugin::load(strBundle, error);
    EXPECT_TRUE(p) << error;
    if (p == nullptr)
        return p;
    if (bKeepLoaded)
        p->keepLoaded();
    p->start(44100.0, kComparedBlocks[2]);
    if (ptrChunk != nullptr)
    {
        EXPECT_EQ(0, p->setChunk(*ptrChunk, false));
    }
    return p;
}

// Renders the events at each of kComparedBlocks in a fresh instance (made by
// open, started at the largest block) and expects the same samples from all;
// answers the render at block 512 (empty on a failure to open).
inline std::vector<float> expectSameAtEveryBlockSize(
    const std::function<std::unique_ptr<zorvhost::Plugin>()>& open,
    const std::vector<zorvhost::ScheduledMidi>& events, int64_t nFrames)
{
    std::vector<std::vector<float>> renders;
    for (int nBlock : kComparedBlocks)
    {
        std::unique_ptr<zorvhost::Plugin> plugin = open();
        if (plugin == nullptr)
            return {};
        renders.push_back(renderInBlocks(*plugin, events, nBlock, nFrames));
    }
    const std::vector<float>& atBlock512 = renders[1];
    for (size_t b = 0; b < renders.size(); b++)
    {
        if (b == 1)
            continue;
        EXPECT_EQ(atBlock512.size(), renders[b].size());
        float fLargest = 0.0f;
        size_t nAt = 0;
        for (size_t i = 0; i < atBlock512.size() && i < renders[b].size(); i++)
            if (std::fabs(renders[b][i] - atBlock512[i]) > fLargest)
            {
                fLargest = std::fabs(renders[b][i] - atBlock512[i]);
                nAt = i;
            }
        EXPECT_EQ(0.0f, fLargest) << "block " << kComparedBlocks[b] << " against block 512, at sample " << nAt;
    }
    return atBlock512;
}

} // namespace zorvtest
