// zorvhost end to end: the executable is run as a user runs it, on our test
// bundle (whose output marks the exact frame of every note) and on a Linux
// VST 2 instrument of another vendor.
#include "tests/common/scratchfolder.h"
#include "tests/tools/host/hostrun.h"
#include "tests/tools/host/midiwriter.h"
#include "tools/host/vsthost.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace zorvhost;
using zorvtest::MidiTrack;
using zorvtest::midiFile;

namespace
{

const std::string kHost = ZORVHOST_PATH;
const std::string kTestSynth = ZORV_TESTSYNTH_PATH;
const std::string kNullEntry = ZORV_NULLENTRY_PATH;
const std::string kNoEntry = ZORV_NOENTRY_PATH;
const std::string kAmsynth = "/usr/lib/vst/amsynth_vst.so";

bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

class HostRun : public ::testing::Test
{
protected:
    std::string path(const std::string& name) const { return dir + "/" + name; }

    std::string writeFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(path(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path(name);
    }

    RunResult run(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
    {
        return runHost(kHost, args, dir, [&] {
            // amsynth keeps its settings under HOME; give it a scratch one.
            setenv("HOME", dir.c_str(), 1);
            for (const std::string& e : env)
                putenv(const_cast<char*>(e.c_str()));
        });
    }

    struct Wav
    {
        int channels = 0;
        int rate = 0;
        int format = 0;
        std::vector<std::vector<float>> data;   // [channel][frame]
    };
    static Wav readWav(const std::string& file)
    {
        Wav w;
        SF_INFO info{};
        SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
        if (f == nullptr)
            return w;
        w.channels = info.channels;
        w.rate = info.samplerate;
        w.format = info.format;
        std::vector<float> interleaved(size_t(info.frames) * info.channels);
        sf_readf_float(f, interleaved.data(), info.frames);
        sf_close(f);
        w.data.assign(info.channels, std::vector<float>(size_t(info.frames)));
        for (sf_count_t i = 0; i < info.frames; ++i)
            for (int c = 0; c < info.channels; ++c)
                w.data[c][size_t(i)] = interleaved[size_t(i) * info.channels + c];
        return w;
    }

    ScratchFolder scratch;
    std::string dir = scratch.path();
};

// 480 ticks a quarter at 120 BPM and 48000 Hz: one tick is exactly 50 samples.
constexpr int kSamplesPerTick = 50;

// Notes whose starts straddle the block boundaries of 64- and 100-frame
// blocks (frame 63 / 64, 99 / 100 ...), on two tracks.
const int kOnTicks[] = {0, 1, 2, 3, 4, 21, 40};   // frames 0, 50, 100, 150, 200, 1050, 2000
std::vector<uint8_t> timingMidi()
{
    // Track a plays the notes at even indices, track b those at odd ones;
    // each note ends at once (its off shares the tick of its on).
    MidiTrack a, b;
    int last = 0;
    int tickA = 0;
    for (size_t i = 0; i < 7; i += 2)
    {
        a.event(uint32_t(kOnTicks[i] - tickA), {0x90, uint8_t(60 + i), uint8_t(10 + i)});
        a.event(0, {0x80, uint8_t(60 + i), 0});
        tickA = kOnTicks[i];
    }
    a.end();
    for (size_t i = 1; i < 7; i += 2)
    {
        b.event(uint32_t(kOnTicks[i] - last), {0x90, uint8_t(60 + i), uint8_t(10 + i)});
        b.event(0, {0x80, uint8_t(60 + i), 0});
        last = kOnTicks[i];
    }
    b.end();
    return midiFile(1, 480, {a, b});
}

TEST_F(HostRun, NotesLandOnExactFramesWhateverTheBlockSize)
{
    std::string mid = writeFile("timing.mid", timingMidi());
    for (const char* block : {"64", "100", "1", "4096"})
    {
        SCOPED_TRACE(block);
        std::string wav = path(std::string("timing_") + block + ".wav");
        RunResult r = run({"render", kTestSynth, "--midi", mid, "--out", wav, "--rate", "48000", "--block", block,
                           "--tail", "0.01"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        Wav w = readWav(wav);
        ASSERT_EQ(w.channels, 2);
        EXPECT_EQ(w.rate, 48000);
        EXPECT_EQ(w.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        // Last event at tick 40 (2000 frames) plus 0.01 s of tail.
        EXPECT_EQ(w.data[0].size(), 2000u + 480u);
        std::vector<std::pair<size_t, float>> impulses;
        for (size_t f = 0; f < w.data[0].size(); ++f)
            if (w.data[0][f] != 0.0f)
                impulses.push_back({f, w.data[0][f]});
        ASSERT_EQ(impulses.size(), 7u);
        for (size_t i = 0; i < 7; ++i)
        {
            EXPECT_EQ(impulses[i].first, size_t(kOnTicks[i] * kSamplesPerTick)) << "note " << i;
            EXPECT_FLOAT_EQ(impulses[i].second, float(10 + i) / 127.0f);
        }
    }
}

TEST_F(HostRun, TempoOptionRescalesTheFile)
{
    MidiTrack t;
    t.tempo(0, 250000).event(480, {0x90, 60, 127}).event(480, {0x80, 60, 0}).end();
    std::string mid = writeFile("tempo.mid", midiFile(0, 480, {t}));
    struct
    {
        std::vector<std::string> extra;
        size_t onFrame;
    } cases[] = {{{}, 12000},                      // the file's 240 BPM: a quarter is 0.25 s
                 {{"--tempo", "60"}, 48000}};     // fixed 60 BPM: one second
    for (const auto& c : cases)
    {
        std::string wav = path("tempo.wav");
        std::vector<std::string> args = {"render", kTestSynth, "--midi", mid, "--out", wav, "--rate", "48000"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        RunResult r = run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        Wav w = readWav(wav);
        ASSERT_EQ(w.channels, 2);
        size_t first = 0;
        while (first < w.data[0].size() && w.data[0][first] == 0.0f)
            ++first;
        EXPECT_EQ(first, c.onFrame);
        // Gain 0.5 from the note's start to its end, a quarter later.
        EXPECT_EQ(w.data[1][c.onFrame - 1], 0.0f);
        EXPECT_EQ(w.data[1][c.onFrame], 0.5f);
        EXPECT_EQ(w.data[1][2 * c.onFrame - 1], 0.5f);
        EXPECT_EQ(w.data[1][2 * c.onFrame], 0.0f);
    }
}

TEST_F(HostRun, ChunkSavedAfterARenderRestoresTheSameState)
{
    MidiTrack t;
    t.event(0, {0x90, 60, 100}).event(480, {0x80, 60, 0}).end();
    std::string mid = writeFile("note.mid", midiFile(0, 480, {t}));
    std::string bank = path("bank.bin"), bank2 = path("bank2.bin"), preset = path("preset.bin");
    RunResult r = run({"render", kTestSynth, "--midi", mid, "--out", path("a.wav"), "--program", "2", "--param",
                       "0=0.875", "--chunk-out", bank});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readWav(path("a.wav")).data[1][10], 0.875f);

    // Restored into a fresh instance: program 2 with its edited gain again,
    // and the chunk it gives back is byte for byte the same.
    r = run({"render", kTestSynth, "--midi", mid, "--out", path("b.wav"), "--chunk-in", bank, "--chunk-out", bank2});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readWav(path("b.wav")).data[1][10], 0.875f);
    EXPECT_EQ(slurp(bank), slurp(bank2));
    EXPECT_EQ(slurp(bank).size(), 4u + 4u * 36u + 4u);

    // A preset chunk carries one program; loaded as a preset into program 0.
    r = run({"render", kTestSynth, "--midi", mid, "--out", path("c.wav"), "--chunk-in", bank, "--chunk-out", preset,
             "--preset"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(slurp(preset).size(), 4u + 36u);
    r = run({"render", kTestSynth, "--midi", mid, "--out", path("d.wav"), "--chunk-in", preset, "--preset"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readWav(path("d.wav")).data[1][10], 0.875f);

    // A bank offered as a preset is refused (our plug-ins answer non-zero):
    // the render stops with one line and writes nothing.
    r = run({"render", kTestSynth, "--midi", mid, "--out", path("e.wav"), "--chunk-in", bank, "--preset"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "zorvhost: error: " + kTestSynth + " refused the preset chunk in " + bank + " (error code 1)\n");
    EXPECT_FALSE(exists(path("e.wav")));
}

// --answer reaches the dialog provider inside the bundle: two program
// changes 127 open two dialogs, answered in order.
TEST_F(HostRun, AnswersScriptThePluginsDialogsInOrder)
{
    MidiTrack t;
    t.event(1, {0xC0, 127}).event(1, {0xC0, 127}).end();
    std::string mid = writeFile("dialogs.mid", midiFile(0, 480, {t}));
    std::string chosen = writeFile("chosen.wav", {0});
    const struct
    {
        std::vector<std::string> answers;
        float first, second;
    } cases[] = {{{"--answer", chosen, "--answer", "cancel"}, 0.5f, 0.25f},
                 {{"--answer", "cancel", "--answer", chosen}, 0.25f, 0.5f},
                 {{}, 0.25f, 0.25f}};   // nobody to ask: dialogs cancel
    for (const auto& c : cases)
    {
        std::string wav = path("dialogs.wav");
        std::vector<std::string> args = {"render", kTestSynth, "--midi", mid, "--out", wav, "--rate", "48000"};
        args.insert(args.end(), c.answers.begin(), c.answers.end());
        RunResult r = run(args, {"ZORV_HEADLESS=1"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        Wav w = readWav(wav);
        ASSERT_EQ(w.channels, 2);
        EXPECT_EQ(w.data[0][50], c.first);
        EXPECT_EQ(w.data[0][100], c.second);
        if (!c.answers.empty())
        {
            EXPECT_NE(r.err.find("[dialog] open \"Test dialog\""), std::string::npos) << r.err;
        }
    }
}

TEST_F(HostRun, FailuresAreOneLineAndWriteNothing)
{
    std::string mid = writeFile("ok.mid", timingMidi());
    std::string bad = writeFile("bad.mid", {'M', 'T', 'h', 'd', 0, 0});
    MidiTrack endless;
    endless.event(0, {0x90, 60, 100}).event(0x0FFFFFFF, {0x80, 60, 0}).end();
    std::string tooLong = writeFile("long.mid", midiFile(0, 24, {endless}));
    const struct
    {
        const char* what;
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {"missing bundle", {"render", path("none.so"), "--midi", mid}, "no such file"},
        {"no entry", {"render", kNoEntry, "--midi", mid}, "no entry symbol"},
        {"null entry", {"render", kNullEntry, "--midi", mid}, "returned no plug-in"},
        {"bad MIDI", {"render", kTestSynth, "--midi", bad}, "bad MIDI header length"},
        {"missing MIDI", {"render", kTestSynth, "--midi", path("none.mid")}, "cannot read MIDI file"},
        {"longer than a WAV holds", {"render", kTestSynth, "--midi", tooLong}, "more than a WAV file can hold"},
        {"missing chunk", {"render", kTestSynth, "--midi", mid, "--chunk-in", path("none.bin")}, "chunk file"},
        {"no such program", {"render", kTestSynth, "--midi", mid, "--program", "4"}, "program 4"},
        {"no such parameter", {"render", kTestSynth, "--midi", mid, "--param", "3=0.5"}, "parameter 3"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        std::string out = path("out.wav");
        args.insert(args.end(), {"--out", out, "--chunk-out", path("chunk.bin")});
        RunResult r = run(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err.rfind("zorvhost: error: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_FALSE(exists(out));
        EXPECT_FALSE(exists(path("chunk.bin")));
    }
    // Nor is a temporary file left behind.
    EXPECT_EQ(run({"render", kNullEntry, "--midi", mid, "--out", path("x.wav")}).exitCode, 1);
    EXPECT_EQ(std::system(("test -z \"$(ls '" + dir + "' | grep tmp)\"").c_str()), 0);

    RunResult usage = run({"render", kTestSynth, "--midi", mid});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_EQ(usage.err, "zorvhost: error: render needs --midi FILE and --out FILE; see zorvhost --help\n");
}

// The floating-point control check (ZORVHOST_CHECK_FP_CONTROL=1, which the
// aarch64 stage sets): a plug-in call that leaves the host's control
// register changed stops the command in one line naming the call, and
// nothing is written; without the fault, or without the check, the command
// runs as ever. The test bundle leaves flush-to-zero set where asked (x86-64).
TEST_F(HostRun, TheFloatingPointControlCheckNamesTheCallThatChangedIt)
{
#if !defined(__x86_64__)
    GTEST_SKIP() << "the test bundle's fault is x86-64's";
#endif
    const std::string mid = writeFile("timing.mid", timingMidi());
    const std::string out = path("out.wav");
    const std::vector<std::string> render = {"render", kTestSynth, "--midi", mid, "--out", out, "--param", "1=0.5"};
    const struct
    {
        const char* fault;      // the call that leaves flush-to-zero set, or ""
        std::vector<std::string> args;
        const char* check;      // ZORVHOST_CHECK_FP_CONTROL
        const char* named;      // in the error line; null: the command succeeds
    } cases[] = {
        {"processReplacing", render, "1", "in processReplacing: 0x00001F80 before, 0x00009F80 after"},
        {"setParameter", render, "1", "in setParameter:"},
        {"getParameter", {"info", kTestSynth}, "1", "in getParameter:"},
        {"", render, "1", nullptr},
        {"processReplacing", render, "0", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.fault) + " check " + c.check);
        ::unlink(out.c_str());
        const RunResult r = run(c.args, {std::string("ZORV_TESTSYNTH_LEAVES_FTZ=") + c.fault,
                                         std::string("ZORVHOST_CHECK_FP_CONTROL=") + c.check});
        if (c.named == nullptr)
        {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            continue;
        }
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err.rfind("zorvhost: error: " + kTestSynth +
                                  " changed the host's floating-point control register (MXCSR) ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_FALSE(std::ifstream(out).good()) << "nothing written";
    }
}

TEST_F(HostRun, InfoReportsIdentityShapeAndBoundedTexts)
{
    RunResult r = run({"info", kTestSynth});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The effect name is cut to 31 characters, program names to 23, and
    // parameter names to 63.
    EXPECT_NE(r.out.find("effect:      ZorvTestSynth, an effect name l\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("vendor:      Ostravine\n"), std::string::npos);
    EXPECT_NE(r.out.find("unique id:   'ZvT1' (0x5A765431)"), std::string::npos);
    EXPECT_NE(r.out.find("flags:       synth replacing chunks editor"), std::string::npos);
    EXPECT_NE(r.out.find("outputs:     2"), std::string::npos);
    EXPECT_NE(r.out.find("Test L                   active stereo"), std::string::npos);
    EXPECT_NE(r.out.find("    3  A program name longer t\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Tempo as the host reports it, a name far longer than any buffer BPM"),
              std::string::npos);
    EXPECT_NE(r.out.find("Gain                     %              50.0"), std::string::npos) << r.out;
}

TEST_F(HostRun, BenchComparesInstrumentsInOneRun)
{
    std::string mid = writeFile("timing.mid", timingMidi());
    RunResult r = run({"bench", kTestSynth, kTestSynth, "--midi", mid, "--tail", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    size_t lines = 0;
    for (size_t p = 0; (p = r.out.find(kTestSynth, p)) != std::string::npos; ++p)
        ++lines;
    EXPECT_EQ(lines, 2u) << r.out;
    EXPECT_NE(r.out.find("realtime x"), std::string::npos);

    RunResult failed = run({"bench", kNullEntry, "--midi", mid});
    EXPECT_EQ(failed.exitCode, 1);
}

// Another vendor's Linux VST 2 instrument renders audibly through our host.
TEST_F(HostRun, RendersThroughAmsynth)
{
    if (!exists(kAmsynth))
        GTEST_SKIP() << kAmsynth << " is not installed (package amsynth)";
    MidiTrack t;
    t.event(0, {0x90, 57, 100}).event(0, {0x90, 64, 100}).event(960, {0x80, 57, 0}).event(0, {0x80, 64, 0}).end();
    std::string mid = writeFile("chord.mid", midiFile(0, 480, {t}));
    std::string wav = path("amsynth.wav");
    // The library is not built with our sanitizers; leaks inside it are not ours.
    RunResult r = run({"render", kAmsynth, "--midi", mid, "--out", wav, "--tail", "0.5"},
                      {"ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Wav w = readWav(wav);
    ASSERT_EQ(w.channels, 2);
    EXPECT_EQ(w.data[0].size(), size_t(1.5 * 44100));
    double sum = 0.0;
    float peak = 0.0f;
    for (float v : w.data[0])
    {
        sum += double(v) * v;
        peak = std::max(peak, std::fabs(v));
    }
    double rms = std::sqrt(sum / double(w.data[0].size()));
    EXPECT_GT(peak, 0.05f);
    EXPECT_GT(rms, 0.01);
    EXPECT_LT(peak, 4.0f);
}

// The loader as end-to-end tests use it directly: what the plug-in tells the
// host while it plays.
TEST(HostLibrary, AnswersDecideWhetherAndHowAPluginStarts)
{
    std::string error;
    HostState noVersion;
    noVersion.version = 0;
    EXPECT_EQ(Plugin::load(kTestSynth, error, noVersion), nullptr);
    EXPECT_NE(error.find("returned no plug-in"), std::string::npos) << error;

    HostState noTime;
    noTime.timeInfoAvailable = false;
    std::unique_ptr<Plugin> plugin = Plugin::load(kTestSynth, error, noTime);
    ASSERT_NE(plugin, nullptr) << error;
    EXPECT_EQ(plugin->parameterDisplay(2), "none");
    EXPECT_STREQ(plugin->entryName(), "VSTPluginMain");

    // The product string the host gives, cut to its 64-byte buffer.
    HostState longName;
    longName.productString = std::string(100, 'h');
    plugin = Plugin::load(kTestSynth, error, longName);
    ASSERT_NE(plugin, nullptr) << error;
    char product[kVstMaxProductStrLen + 8];
    std::memset(product, 0x7E, sizeof(product));
    EXPECT_EQ(Plugin::hostCallback(plugin->effect(), audioMasterGetProductString, 0, 0, product, 0.0f), 1);
    EXPECT_EQ(std::string(product), std::string(63, 'h'));
    EXPECT_EQ(product[kVstMaxProductStrLen], 0x7E);
}

TEST(HostLibrary, TransportAutomationAndEventsReachThePlugin)
{
    std::string error;
    HostState state;
    state.tempo = 97.0;
    std::unique_ptr<Plugin> plugin = Plugin::load(kTestSynth, error, state);
    ASSERT_NE(plugin, nullptr) << error;
    EXPECT_EQ(plugin->parameterDisplay(2), "97.00");   // asked while it was created
    plugin->start(48000.0, 64);
    EXPECT_EQ(plugin->host().wantMidiCount, 1);   // asked for MIDI in resume

    MidiTrack t;
    t.tempo(0, 600000).event(0, {0x90, 60, 100}).event(100, {0xB0, 7, 127}).event(100, {0xB0, 7, 0}).end();
    std::vector<uint8_t> bytes = midiFile(0, 480, {t});
    MidiFile file;
    ASSERT_TRUE(parseMidiFile(bytes.data(), bytes.size(), file, error)) << error;
    MidiTimeline timeline(file, 0.0);
    Renderer renderer(*plugin, &timeline);
    RenderOptions options;
    options.blockSize = 64;
    options.totalFrames = 48000;
    int blocks = 0;
    ASSERT_TRUE(renderer.render(scheduleMidi(file, 48000.0, 0.0), options,
                                [&](float* const*, int32_t) { return ++blocks > 0; }));
    EXPECT_EQ(blocks, 750);
    EXPECT_EQ(plugin->parameterDisplay(2), "100.00");   // 600000 us a quarter
    ASSERT_GE(plugin->host().timeRequests.size(), 750u);
    EXPECT_EQ(plugin->host().timeRequests[0], kVstTempoValid);
    ASSERT_EQ(plugin->host().automations.size(), 2u);
    EXPECT_EQ(plugin->host().automations[0].index, 0);
    EXPECT_EQ(plugin->host().automations[0].value, 1.0f);
    EXPECT_EQ(plugin->host().automations[1].value, 0.0f);
    EXPECT_EQ(plugin->getParameter(0), 0.0f);

    // Without tempo the plug-in keeps what it had; without time info too.
    plugin->host().tempoValid = false;
    renderer.render({}, options, nullptr);
    EXPECT_EQ(plugin->parameterDisplay(2), "100.00");
}

} // namespace
