// End to end through the built ZF838.so and the command-line host, as a user
// works: the editor loads two pads through their Load buttons (the host
// answers the file dialogs), puts them into one choke group, sends one to
// its own output and exports the kit; a render with that kit then plays the
// pads on notes 36 and 37, choked and routed as set. The editor's picture
// with the loaded pads is left in the build folder. Under Xvfb the same
// editor opens in a real X11 window and answers a scripted click.
#include "tests/tools/host/hostrun.h"
#include "tests/tools/host/midiwriter.h"
#include "tools/host/editorsession.h"

#include "zf838_testutil.h"

#include <gtest/gtest.h>

#include "tests/common/xserver.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sndfile.h>
#include <sys/stat.h>

using namespace zf838test;

namespace {

const std::string kHost = ZORVHOST_PATH;
const std::string kBundle = std::string(ZORV_PLUGIN_DIR) + "/ZF838.so";

// Window points of the controls the scripts use.
const char* const kScript = R"(# pad 1: Load, then choke group 1
click 74 382
click 150 150
# pad 2: Load, choke group 1, output 3
click 152 382
click 150 150
click 190 163
# kit Save
click 564 63
idle
)";

std::vector<int> tone(size_t n, int amplitude, int period)
{
    std::vector<int> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = (i % period) < (size_t)period / 2 ? amplitude : -amplitude;
    return v;
}

std::vector<std::vector<float>> readWav(const std::string& path, int& channels)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<std::vector<float>> out;
    channels = 0;
    if (f == nullptr)
        return out;
    channels = info.channels;
    std::vector<float> all((size_t)info.frames * info.channels);
    sf_readf_float(f, all.data(), info.frames);
    sf_close(f);
    out.assign(info.channels, std::vector<float>((size_t)info.frames));
    for (sf_count_t i = 0; i < info.frames; ++i)
        for (int c = 0; c < info.channels; ++c)
            out[c][i] = all[(size_t)i * info.channels + c];
    return out;
}

float peak(const std::vector<float>& v, size_t from, size_t to)
{
    float m = 0.0f;
    for (size_t i = from; i < to && i < v.size(); ++i)
        m = std::max(m, std::fabs(v[i]));
    return m;
}

class EditorEndToEnd : public ::testing::Test
{
protected:
    RunResult run(const std::vector<std::string>& args, const std::string& display = "")
    {
        // The host draws the editor's texts: fontconfig keeps its process-wide
        // caches to the end, which the leak checker of sanitizer builds would
        // count. Only those are let through.
        const std::string supp = dir.path() + "/lsan.supp";
        std::ofstream(supp) << "leak:libfontconfig\n";
        return runHost(kHost, args, dir.path(), [display, supp]() {
            setenv("LSAN_OPTIONS", ("suppressions=" + supp).c_str(), 1);
            setenv("ZORV_HEADLESS", "1", 1);
            if (display.empty())
                unsetenv("DISPLAY");
            else
                setenv("DISPLAY", display.c_str(), 1);
        });
    }
    TempDir dir;
};

} // namespace

TEST_F(EditorEndToEnd, PadsLoadedChokedAndRoutedByMousePlayFromTheExportedKit)
{
    const std::string kick = dir.file("kick.wav", makeWav(tone(30000, 12000, 100)));
    const std::string snare = dir.file("snare.wav", makeWav(tone(30000, 8000, 40)));
    const std::string kit = dir.path() + "/drums.838";
    const std::string script = dir.file("script.txt", std::vector<unsigned char>(kScript, kScript + strlen(kScript)));
    const std::string png = std::string(ZORV_BINARY_DIR) + "/zf838_editor.png";

    RunResult r = run({"editor", kBundle, "--script", script, "--png", png, "--answer", kick, "--answer", snare,
                       "--answer", kit});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<unsigned char> bytes = readFile(png);
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(zorvhost::pngSize(std::vector<uint8_t>(bytes.begin(), bytes.end()), w, h));
    EXPECT_EQ(w, 750u);
    EXPECT_EQ(h, 550u);
    ASSERT_FALSE(readFile(kit).empty()) << r.err;

    // Note 36 at 0 s, note 37 at 0.1 s (4410 frames at 120 bpm, 480 ticks).
    zorvtest::MidiTrack track;
    track.event(0, {0x90, 36, 100}).event(96, {0x90, 37, 100}).event(960, {0x80, 36, 0}).event(0, {0x80, 37, 0});
    track.end();
    const std::vector<uint8_t> midi = zorvtest::midiFile(0, 480, {track});
    const std::string mid = dir.file("notes.mid", std::vector<unsigned char>(midi.begin(), midi.end()));
    const std::string wav = dir.path() + "/out.wav";
    r = run({"render", kBundle, "--midi", mid, "--out", wav, "--chunk-in", kit, "--tail", "0.5"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    int channels = 0;
    auto out = readWav(wav, channels);
    ASSERT_EQ(channels, 6);
    // Pad 1 on the stereo pair until pad 2 of its choke group cuts it.
    EXPECT_GT(peak(out[0], 100, 4000), 0.01f);
    EXPECT_GT(peak(out[1], 100, 4000), 0.01f);
    EXPECT_LT(peak(out[0], 4410 + 600, 20000), 1e-6f);
    // Pad 2 on its own mono output only (output 3 is the second mono pin).
    EXPECT_LT(peak(out[3], 0, 4400), 1e-6f);
    EXPECT_GT(peak(out[3], 4500, 20000), 0.01f);
    for (int c : {2, 4, 5})
        EXPECT_LT(peak(out[c], 0, out[c].size()), 1e-6f) << c;
}

TEST_F(EditorEndToEnd, OpensInARealWindowUnderXvfbAndAnswersAClick)
{
    XServer server;
    if (!server.installed())
        GTEST_SKIP() << "no Xvfb (install xvfb)";
    ASSERT_FALSE(server.name.empty()) << "Xvfb did not start";
    const std::string kit = dir.path() + "/window.838";
    const std::string line = "click 564 63\n"; // kit Save
    const std::string script = dir.file("click.txt", std::vector<unsigned char>(line.begin(), line.end()));
    const std::string png = dir.path() + "/window.png";
    RunResult r = run({"editor", kBundle, "--window", "--script", script, "--png", png, "--answer", kit},
                      server.name);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(readFile(kit).empty()) << r.err;
    std::vector<unsigned char> bytes = readFile(png);
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(zorvhost::pngSize(std::vector<uint8_t>(bytes.begin(), bytes.end()), w, h));
    EXPECT_EQ(w, 750u);
    EXPECT_EQ(h, 550u);
}
