// The demo as a listener hears it. The QJ717 demo's one-shot drums, each
// played alone from the demo bank: a one-shot plays its sample to the end, so
// the sample must have decayed below hearing before it ends, or the note
// stops with a click. The ZF838 demo's kit: its pads sit across the stereo
// field, not all in the middle.
#include "tests/common/scratchfolder.h"
#include "tests/tools/host/hostrun.h"
#include "tests/tools/host/midiwriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using zorvtest::MidiTrack;
using zorvtest::midiFile;

namespace
{

const std::string kHost = ZORVHOST_PATH;
const std::string kBankTool = QJ717BANK_PATH;
const std::string kQJ717 = std::string(ZORV_PLUGIN_DIR) + "/QJ717.so";

// One channel of a 32-bit float WAV file.
std::vector<float> channel(const std::string& bytes, uint16_t wanted)
{
    std::vector<float> left;
    if (bytes.size() < 12)
        return left;
    auto le32 = [&](size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    uint16_t channels = 0;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const uint32_t size = le32(at + 4);
        if (bytes.compare(at, 4, "fmt ") == 0)
            std::memcpy(&channels, bytes.data() + at + 10, 2);
        else if (bytes.compare(at, 4, "data") == 0 && channels > wanted)
        {
            const size_t frames = std::min<size_t>(size, bytes.size() - at - 8) / (4u * channels);
            left.resize(frames);
            for (size_t f = 0; f < frames; f++)
                std::memcpy(&left[f], bytes.data() + at + 8 + (f * channels + wanted) * 4, 4);
            return left;
        }
        at += 8 + size + (size & 1);
    }
    return left;
}

double dB(double x)
{
    return 20.0 * std::log10(std::max(x, 1e-12));
}

TEST(DemoSound, OneShotDrumsDecayBelowHearingBeforeTheyEnd)
{
    ScratchFolder scratch;
    ASSERT_EQ(runHost(kBankTool, {"--demo", scratch.path()}, scratch.path()).exitCode, 0);
    // Timbre 2 (MIDI channel 3) holds the drums: kick on 36, snare on 38.
    for (int note : {36, 38})
    {
        SCOPED_TRACE(note);
        MidiTrack t;
        t.event(0, {0x92, uint8_t(note), 110}).event(120, {0x82, uint8_t(note), 0}).end();
        const std::vector<uint8_t> mid = midiFile(0, 480, {t});
        scratch.write("hit.mid", std::vector<unsigned char>(mid.begin(), mid.end()));
        const RunResult r = runHost(kHost,
                                    {"render", kQJ717, "--midi", scratch.file("hit.mid"), "--chunk-in",
                                     scratch.file("demo.717"), "--out", scratch.file("hit.wav"), "--tail", "2"},
                                    scratch.path(), [] { setenv("ZORV_HEADLESS", "1", 1); });
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<float> x = channel(slurp(scratch.file("hit.wav")), 0);
        ASSERT_GT(x.size(), 44100u);
        double peak = 0.0;
        size_t last = 0;
        for (size_t i = 0; i < x.size(); i++)
        {
            peak = std::max(peak, double(std::fabs(x[i])));
            if (x[i] != 0.0f)
                last = i;
        }
        ASSERT_GT(peak, 0.01) << "the hit sounds";
        ASSERT_LT(last + 4410, x.size()) << "the hit ends within the render";
        // The last 10 ms before the sound stops: below -60 dB of the peak
        // (an audible end was at -42 dB and clicked).
        double tail = 0.0;
        for (size_t i = last > 441 ? last - 441 : 0; i <= last; i++)
            tail = std::max(tail, double(std::fabs(x[i])));
        EXPECT_LT(dB(tail / peak), -60.0) << "the sample stops while still audible";
    }
}

// Energy of a stretch of a channel, in seconds.
double energy(const std::vector<float>& x, double from, double to)
{
    double e = 0.0;
    for (size_t i = size_t(from * 44100); i < size_t(to * 44100) && i < x.size(); i++)
        e += double(x[i]) * x[i];
    return e;
}

TEST(DemoSound, TheDrumKitIsSpreadAcrossTheStereoField)
{
    if (std::system("command -v sox >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no sox (scripts/setup.sh installs it)";
    ScratchFolder scratch;
    const std::string script = std::string(ZORV_SOURCE_DIR) + "/tools/demo/render-zf838.sh";
    const RunResult r = runHost("/bin/bash", {script, ZORV_BINARY_DIR, scratch.path()}, scratch.path(),
                                [] { setenv("ZORV_HEADLESS", "1", 1); });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string wav = slurp(scratch.file("zf838.wav"));
    const std::vector<float> left = channel(wav, 0), right = channel(wav, 1);
    ASSERT_GT(left.size(), size_t(16 * 44100));
    // 120 BPM, sixteenth notes of 0.125 s. Bar 1 opens with the kick at the
    // centre (and a closed hat to the right, much quieter); the open hat of
    // step 14 (1.75 s) rings on alone after the kick of step 12 has ended
    // (0.45 s long), until bar 2 begins at 2 s.
    const double balanceKick = 10 * std::log10(energy(left, 0.0, 0.05) / energy(right, 0.0, 0.05));
    const double balanceHat = 10 * std::log10(energy(left, 1.96, 1.995) / energy(right, 1.96, 1.995));
    EXPECT_NEAR(balanceKick, 0.0, 1.0) << "the kick in the middle";
    EXPECT_LT(balanceHat, -4.0) << "the open hat to the right";
    // Across the whole part the two sides differ (all pads in the middle
    // would make them equal): their difference carries at least 2% of the
    // energy of their sum, loud kicks at the centre included.
    double sum = 0.0, difference = 0.0;
    for (size_t i = 0; i < left.size(); i++)
    {
        sum += double(left[i] + right[i]) * (left[i] + right[i]);
        difference += double(left[i] - right[i]) * (left[i] - right[i]);
    }
    EXPECT_GT(difference / sum, 0.02);
}

} // namespace
