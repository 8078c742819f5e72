// End to end: the built ZF838.so loaded and driven by the command-line host's
// loader and renderer, as a host would, with kits made by the kit builder.
#include "ZF838/zf838kitbuilder.h"
#include "ZF838/zf838parameters.h"
#include "tests/common/blocksizes.h"
#include "tools/host/vsthost.h"

#include "zf838_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace zf838;
using namespace zf838test;

namespace {

using Outputs = std::vector<std::vector<float>>;

// Path of the built plug-in; every load below opens this file.
const std::string kBundle = std::string(ZORV_PLUGIN_DIR) + "/ZF838.so";

// Square wave: the first half of each period sits at +amplitude and the rest at -amplitude, so
// period 50 gives 25 samples high, then 25 low.
std::vector<int> tone(size_t n, int amplitude, int period)
{
    std::vector<int> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = (i % period) < (size_t)period / 2 ? amplitude : -amplitude;
    return v;
}

// A note-on at an absolute sample; pass a status to send other messages.
zorvhost::ScheduledMidi note(int64_t sample, int n, int velocity = 100, int status = 0x90)
{
    return zorvtest::scheduled(sample, status, n, velocity);
}

class EndToEnd : public ::testing::Test
{
protected:
    // Loads the plug-in and starts it at 44100 Hz with blocks up to 512. On failure the error is
    // recorded and a null pointer comes back, and each caller stops on it with ASSERT_TRUE.
    std::unique_ptr<zorvhost::Plugin> load()
    {
        std::string error;
        auto p = zorvhost::Plugin::load(kBundle, error);
        EXPECT_TRUE(p) << error;
        if (p)
            p->start(44100.0, 512);
        return p;
    }

    // Builds a kit chunk from pad files and index/value pairs. A build error fails the test, but a
    // vector still comes back.
    std::vector<uint8_t> kit(const std::vector<KitPad>& pads, const std::vector<KitParameter>& params)
    {
        std::vector<unsigned char> k;
        std::string error;
        EXPECT_TRUE(buildKit(pads, params, k, error)) << error;
        return std::vector<uint8_t>(k.begin(), k.end());
    }

    // Renders the given frames in blocks of 512 and appends each block of all six outputs. The
    // callback returns true so the render goes on.
    Outputs render(zorvhost::Plugin& p, const std::vector<zorvhost::ScheduledMidi>& events, int64_t frames)
    {
        Outputs out(6);
        zorvhost::RenderOptions ro;
        ro.blockSize = 512;
        ro.totalFrames = frames;
        zorvhost::Renderer r(p, nullptr);
        EXPECT_TRUE(r.render(events, ro, [&](float* const* o, int32_t n) {
            for (int k = 0; k < 6; ++k)
                out[k].insert(out[k].end(), o[k], o[k] + n);
            return true;
        }));
        return out;
    }

    TempDir dir;
    // The two pads differ in amplitude and period, so their outputs can't be mistaken for each
    // other; each call writes the file again.
    std::string padA() { return dir.file("a.wav", makeWav(tone(20000, 9000, 50))); }
    std::string padB() { return dir.file("b.wav", makeWav(tone(20000, 7000, 80))); }
};

} // namespace

TEST_F(EndToEnd, LoadsWithItsIdentity)
{
    auto p = load();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->effectName(), "ZF838");
    EXPECT_EQ(p->vendorString(), "Ostravine");
    EXPECT_EQ(p->numOutputs(), 6);
    EXPECT_EQ(p->numParams(), 420);
    // 236 = 9 * 26 + 2, so the name starts with pad number 10, counted from one.
    EXPECT_EQ(p->parameterName(236), "10Note Off Mode"); // 15 characters survive
    EXPECT_EQ(p->getChunk(false).size(), 6192u);
}

TEST_F(EndToEnd, PadsPlayOnTheirNotesAtSampleOffsets)
{
    auto p = load();
    ASSERT_TRUE(p);
    // Pad 1 on mono output 1, pad 3 on mono output 2.
    ASSERT_EQ(p->setChunk(kit({{0, padA()}, {2, padB()}}, {{kOutput, 0.25f}, {2 * 26 + kOutput, 0.5f}}), false), 0);
    // Notes count from 36 by pad, so 36 strikes pad 0 and 38 strikes pad 2. Output 0.25 set above
    // is the first mono output, out[2], and 0.5 the second, out[3].
    auto out = render(*p, {note(100, 36), note(700, 38), note(900, 37)}, 2048);
    // Attacks start at 0.0, so the first audible sample follows the onset.
    EXPECT_EQ(firstNonZero(out[2]), 101);
    EXPECT_EQ(firstNonZero(out[3]), 701);
    EXPECT_TRUE(allZero(out[0])); // note 37: pad 2 is empty
    // out[4], the third mono output, has no pad routed to it.
    EXPECT_TRUE(allZero(out[4]));
}

TEST_F(EndToEnd, OutputsAreRouted)
{
    for (int n = 0; n <= 4; ++n)
    {
        SCOPED_TRACE(n);
        auto p = load();
        ASSERT_TRUE(p);
        ASSERT_EQ(p->setChunk(kit({{5, padA()}}, {{5 * 26 + kOutput, n * 0.25f}}), false), 0);
        auto out = render(*p, {note(0, 41)}, 1024);
        for (int k = 0; k < 6; ++k)
        {
            // Value n * 0.25 picks output n: 0 is the stereo pair on outputs 0 and 1, and n from 1
            // to 4 is output n + 1 alone. Pad 5 plays on note 41.
            const bool expected = n == 0 ? (k < 2) : (k == n + 1);
            EXPECT_EQ(!allZero(out[k]), expected) << "output " << k;
        }
    }
}

TEST_F(EndToEnd, ChokeGroupCutsTheOtherPad)
{
    auto p = load();
    ASSERT_TRUE(p);
    // Both pads are in choke group 1 (0.2), each on its own mono output, so the cut shows on pad
    // 0's channel alone.
    ASSERT_EQ(p->setChunk(kit({{0, padA()}, {1, padB()}},
                              {{kOutput, 0.25f}, {26 + kOutput, 0.5f}, {kChokeGroup, 0.2f}, {26 + kChokeGroup, 0.2f}}),
                          false),
              0);
    auto out = render(*p, {note(0, 36), note(1000, 37)}, 3000);
    EXPECT_FALSE(allZero(std::vector<float>(out[2].begin(), out[2].begin() + 1000)));
    // Sample 1000, where pad 1 strikes, is left out of both checks; from 1001 on, pad 0 must be
    // silent.
    EXPECT_TRUE(allZero(std::vector<float>(out[2].begin() + 1001, out[2].end())));
    EXPECT_FALSE(allZero(out[3]));
}

TEST_F(EndToEnd, MonoRetriggersAndPolyStacks)
{
    Outputs results[2];
    for (int poly = 0; poly < 2; ++poly)
    {
        auto p = load();
        ASSERT_TRUE(p);
        // With a constant pad, a second voice adds exactly the first's value, so poly doubles the
        // output while mono retriggers to one voice.
        ASSERT_EQ(p->setChunk(kit({{0, dir.file("dc.wav", makeWav(constantSamples(20000, 8000)))}},
                                  {{kPolyMode, (float)poly}}),
                              false),
                  0);
        results[poly] = render(*p, {note(0, 36), note(500, 36)}, 2000);
    }
    // Before the second note both are alike; after it the poly pad sums two voices.
    EXPECT_EQ(results[0][0][300], results[1][0][300]);
    EXPECT_NEAR(results[1][0][1500], 2.0f * results[0][0][1500], 1e-5);
}

TEST_F(EndToEnd, ChunkRoundTripRendersSampleForSample)
{
    const std::vector<zorvhost::ScheduledMidi> events = {note(10, 36, 90), note(333, 38, 127), note(1500, 36, 40),
                                                         note(2100, 38, 0)};
    auto a = load();
    ASSERT_TRUE(a);
    ASSERT_EQ(a->setChunk(kit({{0, padA()}, {2, padB()}},
                              {{kVCFCut, 0.4f}, {kVCFQ, 0.5f}, {2 * 26 + kDrive, 0.6f}, {2 * 26 + kCrunch, 0.4f},
                               {kPan, 0.2f}, {kGlobal, 0.0f}}),
                          false),
              0);
    // Saving from A, loading into B and saving B again must give the same bytes, and both
    // instances must then render the same events sample for sample.
    const std::vector<uint8_t> saved = a->getChunk(false);
    auto b = load();
    ASSERT_TRUE(b);
    ASSERT_EQ(b->setChunk(saved, false), 0);
    EXPECT_EQ(b->getChunk(true), saved);
    auto x = render(*a, events, 6000);
    auto y = render(*b, events, 6000);
    EXPECT_EQ(x, y);
    EXPECT_FALSE(allZero(x[0]));
}

TEST_F(EndToEnd, KitFileThroughTheCommandLineHost)
{
    // The kit tool writes a file; zorvhost loads it as the chunk, renders,
    // and saves the chunk back byte for byte.
    const std::string kitPath = dir.path() + "/drums.838";
    const std::string tool = std::string(ZORV_BINARY_DIR) + "/tools/zf838kit/zf838kit";
    const std::string host = std::string(ZORV_BINARY_DIR) + "/tools/host/zorvhost";
    // The kit tool writes the kit file with pad 1's sample and parameter 418 at 0.8; its output is
    // discarded and only its exit status counts.
    std::string cmd = tool + " " + kitPath + " --pad 1=" + padA() + " --param 418=0.8 >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);

    // One note on 36 at tick 0: a type-0 file, 480 ticks per quarter.
    const std::vector<unsigned char> mid = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0,
                                            'M', 'T', 'r', 'k', 0, 0, 0, 12, 0x00, 0x90, 36, 100,
                                            0x83, 0x60, 0x80, 36, 0, 0x00, 0xFF, 0x2F, 0x00};
    std::vector<unsigned char> fixed = mid;
    // Byte 21 is the low byte of the track's length, and the track data begins at byte 22, so this
    // stores 35 - 22 = 13.
    fixed[21] = (unsigned char)(fixed.size() - 22);
    const std::string midPath = dir.file("one.mid", fixed);
    const std::string wav1 = dir.path() + "/1.wav", wav2 = dir.path() + "/2.wav", back = dir.path() + "/back.838";
    cmd = host + " render " + kBundle + " --midi " + midPath + " --out " + wav1 + " --chunk-in " + kitPath +
          " --chunk-out " + back + " --tail 0.2 >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // The chunk saved after the render equals the kit file byte for byte.
    EXPECT_EQ(readFile(back), readFile(kitPath));
    cmd = host + " render " + kBundle + " --midi " + midPath + " --out " + wav2 + " --chunk-in " + back +
          " --tail 0.2 >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // The audio must match sample for sample; the files' PEAK chunks carry a
    // time stamp, so only the data chunks are compared.
    auto audio = [](const std::vector<unsigned char>& w) {
        // Returns everything from the first data tag on. A file without the tag gives an empty
        // vector, which the size check below catches.
        const unsigned char tag[4] = {'d', 'a', 't', 'a'};
        auto it = std::search(w.begin(), w.end(), tag, tag + 4);
        return std::vector<unsigned char>(it, w.end());
    };
    const auto w1 = audio(readFile(wav1)), w2 = audio(readFile(wav2));
    EXPECT_GT(w1.size(), 1000u);
    EXPECT_EQ(w1, w2);
}

TEST_F(EndToEnd, KitBuilderReportsThePadWords)
{
    struct Case { std::vector<unsigned char> bytes; const char* word; };
    // An 8-bit file, a two-channel file and bytes that aren't a WAV each make the build fail with
    // its own word.
    const Case cases[] = {
        {makeWav(std::vector<int>(100, 128), 1, 8), "Not 16bit!"},
        {makeWav(tone(100, 100, 10), 2, 16), "Not Mono!"},
        {std::vector<unsigned char>(64, 'x'), "Bad File!"},
    };
    for (const Case& c : cases)
    {
        std::vector<unsigned char> k;
        std::string error;
        EXPECT_FALSE(buildKit({{0, dir.file("x.wav", c.bytes)}}, {}, k, error));
        EXPECT_NE(error.find(c.word), std::string::npos) << error;
    }
}

// Whatever the host's block size, every MIDI event of a block plays at its
// own sample: 512 and 2,048 strikes of four pads at one sample, and a strike
// every 8 samples, render the same at blocks 32, 512 and 4096.
TEST_F(EndToEnd, TheSameMidiRendersTheSameAtEveryBlockSize)
{
    const std::vector<uint8_t> bytes =
        kit({{0, padA()}, {1, padB()}, {2, padA()}, {3, padB()}}, {{2 * 26 + kOutput, 0.25f}});
    // Opens a freshly started instance loaded with the kit, so each block size starts from the
    // same state.
    const auto open = [&] { return zorvtest::openStarted(kBundle, &bytes); };
    struct Case
    {
        const char* strName;
        int nCount, nEvery;
    };
    const Case cases[] = {
        {"512 strikes at one sample", 512, 0},
        {"2,048 strikes at one sample", 2048, 0},
        {"a strike every 8 samples", 2400, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.strName);
        std::vector<zorvhost::ScheduledMidi> strikes;
        // Notes cycle from 36 to 39 over the four pads, with velocities from 20 to 119. nEvery 0
        // puts every strike at sample 100, and 8 spreads 2400 strikes from 100 to 19292, inside
        // the 20480 frames.
        for (int i = 0; i < c.nCount; i++)
            strikes.push_back(note(100 + c.nEvery * i, 36 + i % 4, 20 + i % 100));
        const std::vector<float> x = zorvtest::expectSameAtEveryBlockSize(open, strikes, 20480);
        // A peak above 0.01 stops silent renders, which would match at any block size, from
        // passing.
        EXPECT_GT(*std::max_element(x.begin(), x.end()), 0.01f);
    }
}
