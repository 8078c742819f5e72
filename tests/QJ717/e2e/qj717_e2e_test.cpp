// End to end: the built QJ717.so in the command-line host. A bank made by
// qj717bank is loaded as a chunk, a MIDI file is played, and the notes must
// sound at their pitch on the timbres' outputs; the state saved as a bank or
// preset chunk and restored into a fresh instance must render the same piece
// sample for sample.
#include "tests/common/blocksizes.h"
#include "tests/common/scratchfolder.h"
#include "../qj717_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <unistd.h>

namespace
{
const std::string kBin = ZORV_BINARY_DIR;
const std::string kHost = kBin + "/tools/host/zorvhost";
const std::string kBankTool = kBin + "/tools/qj717bank/qj717bank";
const std::string kBundle = std::string(ZORV_PLUGIN_DIR) + "/QJ717.so";

int run(const std::string& strCommand)
{
    // The tools' messages go to the test's own output.
    std::string c = "ZORV_HEADLESS=1 " + strCommand;
    return std::system(c.c_str());
}

void writeBytes(const std::string& strPath, const std::vector<unsigned char>& data)
{
    std::ofstream f(strPath, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), (std::streamsize)data.size());
}

std::vector<unsigned char> readBytes(const std::string& strPath)
{
    std::ifstream f(strPath, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Channels of a 32-bit float WAV file, de-interleaved.
std::vector<std::vector<float>> readWav(const std::string& strPath)
{
    std::vector<unsigned char> b = readBytes(strPath);
    std::vector<std::vector<float>> out;
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0)
        return out;
    int nChannels = 0;
    size_t p = 12;
    while (p + 8 <= b.size())
    {
        uint32_t n = b[p + 4] | (b[p + 5] << 8) | (b[p + 6] << 16) | ((uint32_t)b[p + 7] << 24);
        if (std::memcmp(&b[p], "fmt ", 4) == 0)
            nChannels = b[p + 10] | (b[p + 11] << 8);
        else if (std::memcmp(&b[p], "data", 4) == 0 && nChannels > 0)
        {
            size_t nFrames = std::min<size_t>(n, b.size() - p - 8) / (4 * (size_t)nChannels);
            out.assign((size_t)nChannels, std::vector<float>(nFrames));
            const unsigned char* d = &b[p + 8];
            for (size_t f = 0; f < nFrames; f++)
                for (int c = 0; c < nChannels; c++)
                    std::memcpy(&out[(size_t)c][f], d + (f * nChannels + c) * 4, 4);
            return out;
        }
        p += 8 + n + (n & 1);
    }
    return out;
}

// A format-0 MIDI file at 120 BPM, 480 ticks a beat.
struct Note
{
    int channel, note, velocity;
    uint32_t on, off;
};
std::vector<unsigned char> midiFile(const std::vector<Note>& notes)
{
    struct Ev { uint32_t t; unsigned char s, a, b; };
    std::vector<Ev> ev;
    for (const Note& n : notes)
    {
        ev.push_back({n.on, (unsigned char)(0x90 | n.channel), (unsigned char)n.note, (unsigned char)n.velocity});
        ev.push_back({n.off, (unsigned char)(0x80 | n.channel), (unsigned char)n.note, 0});
    }
    std::stable_sort(ev.begin(), ev.end(), [](const Ev& x, const Ev& y) { return x.t < y.t; });
    std::vector<unsigned char> trk;
    auto varlen = [&](uint32_t v) {
        unsigned char buf[5];
        int k = 0;
        buf[k++] = v & 0x7F;
        while ((v >>= 7) != 0)
            buf[k++] = (unsigned char)(0x80 | (v & 0x7F));
        while (k > 0)
            trk.push_back(buf[--k]);
    };
    varlen(0);
    trk.insert(trk.end(), {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
    uint32_t last = 0;
    for (const Ev& e : ev)
    {
        varlen(e.t - last);
        last = e.t;
        trk.insert(trk.end(), {e.s, e.a, e.b});
    }
    varlen(0);
    trk.insert(trk.end(), {0xFF, 0x2F, 0x00});
    std::vector<unsigned char> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    uint32_t n = (uint32_t)trk.size();
    f.insert(f.end(), {(unsigned char)(n >> 24), (unsigned char)(n >> 16), (unsigned char)(n >> 8), (unsigned char)n});
    f.insert(f.end(), trk.begin(), trk.end());
    return f;
}

std::vector<float> slice(const std::vector<float>& x, double fFrom, double fTo)
{
    size_t a = (size_t)(fFrom * 44100), b = std::min(x.size(), (size_t)(fTo * 44100));
    return a < b ? std::vector<float>(x.begin() + (long)a, x.begin() + (long)b) : std::vector<float>();
}

class EndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Timbre 0 (channel 1) plays a 441 Hz sine rooted at C4; timbre 1
        // (channel 2) an 882 Hz sine rooted at C4 on key map 1, routed to
        // the second mono output (output 3).
        writeBytes(dir + "/a.wav", qj717test::makeWav(qj717test::sine(441.0, 44100, 44100), 1, 44100));
        writeBytes(dir + "/b.wav", qj717test::makeWav(qj717test::sine(882.0, 44100, 44100), 1, 44100));
        std::string cmd = kBankTool + " --out " + dir + "/in.717 --zone " + dir + "/a.wav:0:0:127:60 --zone " + dir +
                          "/b.wav:1:0:127:60 --param 29=0.7";
        ASSERT_EQ(0, run(cmd));
        // 0.5 s to 2.5 s: C4 on channel 1; 1.0 s to 2.0 s: C5 on channel 2.
        writeBytes(dir + "/song.mid", midiFile({{0, 60, 100, 480, 2400}, {1, 72, 100, 960, 1920}}));
    }
    std::string render(const std::string& strChunkIn, bool bPresetIn, const std::string& strChunkOut,
                       bool bPresetOut, const std::string& strName)
    {
        std::string out = dir + "/" + strName + ".wav";
        std::string cmd = kHost + " render " + kBundle + " --midi " + dir + "/song.mid --out " + out;
        if (!strChunkIn.empty())
            cmd += " --chunk-in " + strChunkIn + (bPresetIn ? " --preset" : "");
        if (!strChunkOut.empty())
            cmd += " --chunk-out " + strChunkOut + (bPresetOut ? " --preset" : "");
        EXPECT_EQ(0, run(cmd)) << cmd;
        return out;
    }
    ScratchFolder scratch;
    std::string dir = scratch.path();
};
} // namespace

TEST_F(EndToEnd, BankPlaysNotesOnTheirTimbresAndOutputs)
{
    auto wav = readWav(render(dir + "/in.717", false, "", false, "first"));
    ASSERT_EQ(6u, wav.size());
    EXPECT_NEAR(441.0, qj717test::measureFrequency(slice(wav[0], 0.6, 0.95), 44100), 1.0);
    EXPECT_NEAR(441.0, qj717test::measureFrequency(slice(wav[1], 0.6, 0.95), 44100), 1.0);
    // Timbre 1's C5 is on output 3 only, an octave above its 882 Hz root.
    EXPECT_NEAR(1764.0, qj717test::measureFrequency(slice(wav[3], 1.1, 1.9), 44100), 3.0);
    EXPECT_EQ(0.0, qj717test::rms(slice(wav[3], 0.6, 0.95)));
    EXPECT_EQ(0.0, qj717test::rms(wav[2]));
    EXPECT_EQ(0.0, qj717test::rms(wav[4]));
    EXPECT_EQ(0.0, qj717test::rms(wav[5]));
    // Silence before the first note and after the release.
    EXPECT_EQ(0.0, qj717test::rms(slice(wav[0], 0.0, 0.45)));
    EXPECT_LT(qj717test::rms(slice(wav[0], 2.7, 3.0)), 1e-6);
}

TEST_F(EndToEnd, SavedBankRestoresTheSameRender)
{
    std::string first = render(dir + "/in.717", false, dir + "/saved.bank", false, "first");
    std::string second = render(dir + "/saved.bank", false, dir + "/again.bank", false, "second");
    EXPECT_EQ(readWav(first), readWav(second));
    EXPECT_EQ(readBytes(dir + "/saved.bank"), readBytes(dir + "/again.bank"));
    EXPECT_EQ(0, std::memcmp(readBytes(dir + "/saved.bank").data(), "Zv10100B", 8));
}

TEST_F(EndToEnd, SavedPatchRestoresTheSameRenderOnItsTimbre)
{
    // The preset chunk holds the edit timbre's patch (timbre 0) and its key map.
    std::string first = render(dir + "/in.717", false, dir + "/saved.patch", true, "first");
    std::string second = render(dir + "/saved.patch", true, "", false, "second");
    auto a = readWav(first), b = readWav(second);
    ASSERT_EQ(6u, b.size());
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(a[1], b[1]);
    EXPECT_EQ(0, std::memcmp(readBytes(dir + "/saved.patch").data(), "Zv10100M", 8));
}

TEST_F(EndToEnd, RefusedChunkStopsTheRenderAndWritesNothing)
{
    std::vector<unsigned char> bank = readBytes(dir + "/in.717");
    bank.resize(bank.size() / 2);
    writeBytes(dir + "/cut.717", bank);
    const std::string out = dir + "/cut.wav";
    EXPECT_NE(0, run(kHost + " render " + kBundle + " --midi " + dir + "/song.mid --out " + out + " --chunk-in " +
                     dir + "/cut.717 2>/dev/null"));
    EXPECT_TRUE(readBytes(out).empty());
}

// Whatever the host's block size, every MIDI event of a block plays at its
// own sample: the bench's load (512 notes on 16 parts at one sample), and a
// bend every 8 samples under held notes, render the same at blocks 32, 512
// and 4096.
TEST_F(EndToEnd, TheSameMidiRendersTheSameAtEveryBlockSize)
{
    ASSERT_EQ(0, run(kBankTool + " --load " + dir + " >/dev/null"));
    const std::vector<unsigned char> bank = readBytes(dir + "/load.717");
    ASSERT_FALSE(bank.empty());
    const std::vector<uint8_t> chunk(bank.begin(), bank.end());
    const auto open = [&] { return zorvtest::openStarted(kBundle, &chunk); };
    std::vector<zorvhost::ScheduledMidi> load;
    for (int i = 0; i < 16 * 32; i++)
        load.push_back(zorvtest::scheduled(100, 0x90 | (i / 32), 40 + i % 32, 100));
    std::vector<zorvhost::ScheduledMidi> bends{zorvtest::scheduled(0, 0x90, 60, 100),
                                               zorvtest::scheduled(0, 0x91, 67, 100)};
    for (const auto& m : zorvtest::bendSweep(64, 8, 1000))
        bends.push_back(m);
    for (const auto& m : zorvtest::bendSweep(68, 8, 1000, 1))
        bends.push_back(m);
    std::stable_sort(bends.begin(), bends.end(),
                     [](const zorvhost::ScheduledMidi& a, const zorvhost::ScheduledMidi& b) { return a.sample < b.sample; });
    for (const auto* ptrEvents : {&load, &bends})
    {
        SCOPED_TRACE(ptrEvents == &load ? "512 notes at one sample" : "a bend every 8 samples");
        const std::vector<float> x = zorvtest::expectSameAtEveryBlockSize(open, *ptrEvents, 8192);
        EXPECT_GT(qj717test::rms(x), 1e-3);
    }
}
