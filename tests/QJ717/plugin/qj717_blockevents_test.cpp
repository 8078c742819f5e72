// However many MIDI events a block brings one part, each plays at its own
// sample: the same MIDI renders the same whatever the host's block size,
// from one sample to 4,096, steady or changing from block to block.
#include "macos/macservices.h"
#include "qj717hostdriven.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

extern "C" AEffect* main_macho(audioMasterCallback audioMaster);

using namespace qj717;

namespace {

using qj717host::at;
using qj717host::quietHost;
using qj717host::send;

struct Timed
{
    int nSample;
    int nStatus, nData1, nData2;
};

constexpr int kFrames = 12288;
constexpr int kMostBlock = 4096;

// The stereo pair of a render of the events (sorted by sample) in blocks
// whose sizes come from nBlocks in turn, by an instance playing a looping
// 441 Hz sine over the whole keyboard with a 12-semitone bend range.
std::vector<float> render(const std::vector<Timed>& events, const std::vector<int>& nBlocks)
{
    CMacScriptedServices services;
    CMacServicesScope scope(services);
    AEffect* e = main_macho(quietHost);
    if (e == nullptr)
        return {};
    CZorvQJ717* plugin = static_cast<CZorvQJ717*>(static_cast<AudioEffect*>(e->object));
    plugin->setSampleRate(44100.0f);
    plugin->setBlockSize(kMostBlock);
    qj717host::loopSineOverKeyboard(plugin);
    e->setParameter(e, kFirstSynthParam + kSynthBendRange, 1.0f);
    std::vector<float> buffers[6];
    float* outs[6];
    for (int o = 0; o < 6; o++)
    {
        buffers[o].assign(kMostBlock, 0.0f);
        outs[o] = buffers[o].data();
    }
    std::vector<float> out;
    size_t next = 0;
    for (int done = 0, b = 0; done < kFrames; b++)
    {
        const int n = std::min(nBlocks[(size_t)b % nBlocks.size()], kFrames - done);
        std::vector<VstMidiEvent> block;
        for (; next < events.size() && events[next].nSample < done + n; next++)
            block.push_back(at(events[next].nStatus, events[next].nData1, events[next].nData2,
                               events[next].nSample - done));
        if (!block.empty())
            send(plugin, block);
        plugin->processReplacing(nullptr, outs, n);
        for (int i = 0; i < n; i++)
        {
            out.push_back(buffers[0][(size_t)i]);
            out.push_back(buffers[1][(size_t)i]);
        }
        done += n;
    }
    delete plugin;
    return out;
}

// One part (channel 1): a held note bent every 4 samples over the whole
// range and back, and a 32nd-note hat (at 120 beats a minute) on top.
std::vector<Timed> bendsAndHat()
{
    std::vector<Timed> v{{0, 0x90, 48, 100}};
    for (int s = 0, i = 0; s < kFrames; s += 4, i++)
    {
        const int nBend = (int)std::lround(8192.0 + 8191.0 * std::sin(2.0 * 3.141592653589793 * i / 700.0));
        v.push_back({s, 0xE0, nBend & 0x7F, nBend >> 7});
    }
    for (int s = 37; s < kFrames; s += 2756)
    {
        v.push_back({s, 0x90, 84, 127});
        v.push_back({s + 600, 0x80, 84, 0});
    }
    std::stable_sort(v.begin(), v.end(), [](const Timed& a, const Timed& b) { return a.nSample < b.nSample; });
    return v;
}

// nCount note-ons for one part at one sample (past the first block of every
// size compared but 4,096, and off their starts), over five octaves.
std::vector<Timed> noteOnsAtOneSample(int nCount)
{
    std::vector<Timed> v;
    for (int i = 0; i < nCount; i++)
        v.push_back({1000, 0x90, 36 + (i * 7) % 60, 1 + i % 127});
    return v;
}

} // namespace

TEST(QJ717BlockEvents, EveryEventOfABlockPlaysAtItsOwnSampleAtEveryBlockSize)
{
    struct Case
    {
        const char* strName;
        std::vector<Timed> events;
    };
    const Case cases[] = {
        {"a bend every 4 samples and a hat", bendsAndHat()},
        {"513 note-ons at one sample", noteOnsAtOneSample(513)},
        {"2,048 note-ons at one sample", noteOnsAtOneSample(2048)},
    };
    struct Blocks
    {
        const char* strName;
        std::vector<int> nSizes;
    };
    const Blocks blocks[] = {
        {"64", {64}}, {"512", {512}}, {"4096", {4096}}, {"varying", {1, 700, 4096, 33, 2048, 5, 1500, 4096, 257}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.strName);
        // Sample by sample, the reference: every event falls on a block's
        // first sample.
        const std::vector<float> reference = render(c.events, {1});
        ASSERT_EQ((size_t)kFrames * 2, reference.size());
        ASSERT_GT(qj717test::rms(reference), 1e-2);
        for (const Blocks& b : blocks)
        {
            SCOPED_TRACE(b.strName);
            const std::vector<float> x = render(c.events, b.nSizes);
            ASSERT_EQ(reference.size(), x.size());
            float fLargest = 0.0f;
            size_t nAt = 0;
            for (size_t i = 0; i < x.size(); i++)
                if (std::fabs(x[i] - reference[i]) > fLargest)
                {
                    fLargest = std::fabs(x[i] - reference[i]);
                    nAt = i;
                }
            // The same arithmetic on the same samples: equal to the bit.
            EXPECT_EQ(0.0f, fLargest) << "at frame " << nAt / 2;
        }
    }
}
