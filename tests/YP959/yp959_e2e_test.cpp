// End to end: the built YP959.so loaded and played by the command-line
// host's loader and renderer, as a host would, and its editor drawn and
// opened by the zorvhost binary.
#include "tests/common/blocksizes.h"
#include "tests/common/scratchfolder.h"
#include "tests/tools/host/hostrun.h"
#include "tools/host/vsthost.h"

#include "yp959_testutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

using namespace yp959test;

namespace {

const std::string kBundle = std::string(ZORV_PLUGIN_DIR) + "/YP959.so";
const std::string kHost = std::string(ZORV_BINARY_DIR) + "/tools/host/zorvhost";

zorvhost::ScheduledMidi midi(int64_t sample, uint8_t status, uint8_t d1, uint8_t d2)
{
    zorvhost::ScheduledMidi m{};
    m.sample = sample;
    m.data[0] = status;
    m.data[1] = d1;
    m.data[2] = d2;
    m.size = 3;
    return m;
}

std::unique_ptr<zorvhost::Plugin> load(double rate)
{
    std::string error;
    auto p = zorvhost::Plugin::load(kBundle, error);
    EXPECT_TRUE(p) << error;
    if (p)
    {
        // The bundle's resource registry lives as long as its code: keep
        // the code mapped, as hosts do.
        p->keepLoaded();
        p->start(rate, 512);
    }
    return p;
}

std::vector<float> render(zorvhost::Plugin& p, const std::vector<zorvhost::ScheduledMidi>& events, int64_t frames)
{
    std::vector<float> out;
    zorvhost::RenderOptions ro;
    ro.blockSize = 512;
    ro.totalFrames = frames;
    zorvhost::Renderer r(p, nullptr);
    EXPECT_TRUE(r.render(events, ro, [&](float* const* o, int32_t n) {
        out.insert(out.end(), o[0], o[0] + n);
        return true;
    }));
    return out;
}

// A short bass line with slides (overlapping notes) and every parameter
// moved away from its default.
std::vector<zorvhost::ScheduledMidi> bassLine()
{
    return {midi(0, 0x90, 36, 100),    midi(5000, 0x90, 48, 120), midi(6000, 0x80, 36, 0),
            midi(11000, 0x80, 48, 0),  midi(12000, 0x90, 39, 90), midi(15000, 0xB0, 74, 50),
            midi(16000, 0xE0, 0, 90),  midi(20000, 0x80, 39, 0)};
}

} // namespace

TEST(YP959EndToEnd, Note69SoundsAt220Hz)
{
    for (double rate : {44100.0, 48000.0})
    {
        auto p = load(rate);
        ASSERT_TRUE(p);
        p->setParameter(6, 0.0f); // short filter decay: the cutoff rests early
        std::vector<float> x = render(*p, {midi(0, 0x90, 69, 100)}, (int64_t)(rate * 1.1));
        x.erase(x.begin(), x.begin() + (int64_t)(rate * 0.6));
        const double f = measureFrequency(x, rate, 220.0);
        EXPECT_NEAR(1200 * std::log2(f / 220.0), 0.0, 1.0) << rate;
    }
}

TEST(YP959EndToEnd, BankRestoredIntoANewInstanceRendersTheSame)
{
    auto a = load(44100);
    ASSERT_TRUE(a);
    const float values[10] = {1.0f, 0.6f, 0.4f, 0.3f, 0.7f, 0.9f, 0.2f, 0.1f, 0.0f, 0.8f};
    for (int i = 0; i < 10; ++i)
        a->setParameter(i, values[i]);
    // Parameters reach the engine with the first block.
    render(*a, {}, 512);
    const std::vector<uint8_t> bank = a->getChunk(false);
    ASSERT_EQ(bank.size(), 9776u);
    const std::vector<float> expected = render(*a, bassLine(), 30000);

    auto b = load(44100);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->setChunk(bank, false), 0);
    render(*b, {}, 512);
    const std::vector<float> got = render(*b, bassLine(), 30000);
    ASSERT_EQ(got.size(), expected.size());
    float peak = 0;
    for (size_t n = 0; n < got.size(); ++n)
    {
        ASSERT_EQ(got[n], expected[n]) << n;
        peak = std::max(peak, std::fabs(got[n]));
    }
    EXPECT_GT(peak, 0.01f);
}

TEST(YP959EndToEnd, EditorPictureAndRealWindow)
{
    const std::string png = std::string(ZORV_BINARY_DIR) + "/yp959-editor.png";
    ScratchFolder scratch;
    RunResult r = runHost(kHost, {"editor", kBundle, "--png", png}, scratch.path(), [] { unsetenv("DISPLAY"); });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    struct stat st;
    ASSERT_EQ(stat(png.c_str(), &st), 0);
    EXPECT_GT(st.st_size, 1000);

    if (access("/usr/bin/xvfb-run", X_OK) != 0)
        GTEST_SKIP() << "no Xvfb (install xvfb)";
    const std::string windowPng = scratch.path() + "/window.png";
    r = runHost("/usr/bin/xvfb-run",
                {"-a", kHost, "editor", kBundle, "--png", windowPng, "--window"}, scratch.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(stat(windowPng.c_str(), &st), 0);
}

// Whatever the host's block size, every MIDI event of a block plays at its
// own sample: 512 notes at one sample, and a bend every 8 samples (the bass
// line's pitch follows each one where it falls), render the same at blocks
// 32, 512 and 4096.
TEST(YP959EndToEnd, TheSameMidiRendersTheSameAtEveryBlockSize)
{
    const auto open = [] { return zorvtest::openStarted(kBundle, nullptr, true); };
    std::vector<zorvhost::ScheduledMidi> notes;
    for (int i = 0; i < 512; i++)
        notes.push_back(midi(100, 0x90, (uint8_t)(36 + i % 24), 100));
    std::vector<zorvhost::ScheduledMidi> bends{midi(0, 0x90, 45, 100)};
    for (const auto& m : zorvtest::bendSweep(64, 8, 2400))
        bends.push_back(m);
    for (const auto* ptrEvents : {&notes, &bends})
    {
        SCOPED_TRACE(ptrEvents == &notes ? "512 notes at one sample" : "a bend every 8 samples");
        const std::vector<float> x = zorvtest::expectSameAtEveryBlockSize(open, *ptrEvents, 20480);
        float fPeak = 0.0f;
        for (float f : x)
            fPeak = std::max(fPeak, std::fabs(f));
        EXPECT_GT(fPeak, 0.01f);
    }
}
