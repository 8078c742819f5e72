// End to end through the command-line host: the editor of the built
// QJ717.so loads a WAV on the LIST page (the dialog answered from the command
// line), draws a zone on the MAP page and saves the bank; the saved bank then
// plays the sample at its pitch on the zone's keys and nothing outside it.
// The editor also opens in a real X11 window under Xvfb.
#include "tests/QJ717/qj717_testutil.h"
#include "tests/common/scratchfolder.h"
#include "tests/tools/host/hostrun.h"
#include "tests/tools/host/midiwriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) clash with other headers.
#include "tests/common/xserver.h"

namespace
{
const std::string kHost = std::string(ZORV_BINARY_DIR) + "/tools/host/zorvhost";
const std::string kBundle = std::string(ZORV_PLUGIN_DIR) + "/QJ717.so";

std::vector<unsigned char> readBytes(const std::string& strPath)
{
    std::ifstream f(strPath, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Width and height from a PNG's header (0 when it is none).
std::pair<uint32_t, uint32_t> pngSize(const std::string& strPath)
{
    std::vector<unsigned char> b = readBytes(strPath);
    if (b.size() < 24 || std::memcmp(b.data() + 1, "PNG", 3) != 0)
        return {0, 0};
    auto be = [&](size_t p) { return (uint32_t)b[p] << 24 | (uint32_t)b[p + 1] << 16 | b[p + 2] << 8 | b[p + 3]; };
    return {be(16), be(20)};
}

// The first channel of a 32-bit float WAV.
std::vector<float> readLeft(const std::string& strPath)
{
    std::vector<unsigned char> b = readBytes(strPath);
    std::vector<float> out;
    int nChannels = 0;
    size_t p = 12;
    while (b.size() >= 12 && p + 8 <= b.size())
    {
        uint32_t n = b[p + 4] | (b[p + 5] << 8) | (b[p + 6] << 16) | ((uint32_t)b[p + 7] << 24);
        if (std::memcmp(&b[p], "fmt ", 4) == 0)
            nChannels = b[p + 10] | (b[p + 11] << 8);
        else if (std::memcmp(&b[p], "data", 4) == 0 && nChannels > 0)
        {
            size_t nFrames = std::min<size_t>(n, b.size() - p - 8) / (4 * (size_t)nChannels);
            out.resize(nFrames);
            for (size_t f = 0; f < nFrames; f++)
                std::memcpy(&out[f], &b[p + 8 + f * nChannels * 4], 4);
            return out;
        }
        p += 8 + n + (n & 1);
    }
    return out;
}

// Notes on channel 1 at 120 BPM (480 ticks a beat), each a beat long.
std::vector<uint8_t> notes(std::initializer_list<int> keys)
{
    zorvtest::MidiTrack t;
    t.tempo(0, 500000);
    for (int k : keys)
    {
        t.event(0, {0x90, (uint8_t)k, 100});
        t.event(480, {0x80, (uint8_t)k, 0});
    }
    t.end(0);
    return zorvtest::midiFile(0, 480, {t});
}

std::vector<float> slice(const std::vector<float>& x, double fFrom, double fTo)
{
    size_t a = std::min(x.size(), (size_t)(fFrom * 44100.0)), b = std::min(x.size(), (size_t)(fTo * 44100.0));
    return std::vector<float>(x.begin() + (long)a, x.begin() + (long)b);
}

// The host draws the editor's texts: fontconfig keeps its process-wide
// caches to the end, which the leak checker of sanitizer builds would count.
// Only those are let through.
std::function<void()> fontCachesAllowed(const ScratchFolder& scratch, std::function<void()> more = {})
{
    std::string supp = scratch.write("lsan.supp", std::string("leak:libfontconfig\n"));
    return [supp, more] {
        setenv("LSAN_OPTIONS", ("suppressions=" + supp).c_str(), 1);
        if (more)
            more();
    };
}

} // namespace

TEST(QJ717EditorEndToEnd, ASampleLoadedAndMappedInTheEditorPlaysFromTheSavedBank)
{
    ScratchFolder scratch;
    const std::string wav = scratch.write("tone.wav", qj717test::makeWav(qj717test::sine(441.0, 44100, 17640), 1, 44100));
    const std::string bank = scratch.file("mapped.717");
    const std::string bin = ZORV_BINARY_DIR;
    // MAIN -> LIST, load, MAP, a zone from note 55 at velocity 127 down to
    // note 65 at velocity 0 (window pixels of the strip's default scroll),
    // then the save-bank button.
    const std::string script = "click 360 100\n"
                               "click 360 100\n"
                               "idle\n"
                               "png " + bin + "/qj717-editor-e2e-list.png\n"
                               "click 382 110\n"
                               "drag 126 92 184 219 10\n"
                               "idle\n"
                               "png " + bin + "/qj717-editor-e2e-map.png\n"
                               "click 478 36\n";
    const std::string scriptPath = scratch.write("session.txt", script);
    const std::string png = scratch.file("window.png");
    RunResult r = runHost(kHost, {"editor", kBundle, "--script", scriptPath, "--answer", wav, "--answer", bank, "--png", png},
                          scratch.path(), fontCachesAllowed(scratch));
    ASSERT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ(720u, pngSize(png).first);
    EXPECT_EQ(405u, pngSize(png).second);
    EXPECT_EQ(720u, pngSize(bin + "/qj717-editor-e2e-map.png").first);
    ASSERT_FALSE(readBytes(bank).empty()) << r.err;

    // Notes 60 (the sample's root), 62 (two semitones up) and 70 (outside
    // the zone). The 0.4 s sample plays to its end whatever the note-off.
    const std::string mid = scratch.write("notes.mid", notes({60, 62, 70}));
    const std::string out = scratch.file("out.wav");
    r = runHost(kHost, {"render", kBundle, "--midi", mid, "--out", out, "--chunk-in", bank}, scratch.path());
    ASSERT_EQ(0, r.exitCode) << r.err;
    std::vector<float> left = readLeft(out);
    ASSERT_GT(left.size(), (size_t)(1.5 * 44100));
    EXPECT_NEAR(441.0, qj717test::measureFrequency(slice(left, 0.05, 0.35), 44100), 441.0 * 0.005);
    EXPECT_NEAR(441.0 * std::pow(2.0, 2.0 / 12.0), qj717test::measureFrequency(slice(left, 0.55, 0.8), 44100),
                441.0 * 0.005);
    EXPECT_GT(qj717test::rms(slice(left, 0.05, 0.35)), 0.01);
    EXPECT_LT(qj717test::rms(slice(left, 1.1, 1.45)), 1e-6);
}

TEST(QJ717EditorEndToEnd, OpensInARealWindowUnderXvfb)
{
    XServer server;
    if (!server.installed())
        GTEST_SKIP() << "no Xvfb (install xvfb)";
    ASSERT_FALSE(server.name.empty()) << "Xvfb did not start";
    ScratchFolder scratch;
    const std::string script = scratch.write("session.txt", "click 382 93\nidle\n");
    const std::string png = scratch.file("window.png");
    std::string display = server.name;
    RunResult r = runHost(kHost, {"editor", kBundle, "--window", "--script", script, "--png", png}, scratch.path(),
                          fontCachesAllowed(scratch, [display] { setenv("DISPLAY", display.c_str(), 1); }));
    ASSERT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ(720u, pngSize(png).first);
    EXPECT_EQ(405u, pngSize(png).second);
}
