// End to end: the built YP646.so driven as a host drives it. Renders go
// through the zorvhost command line; program storage through the host's
// loader; the editor through `zorvhost editor`, headless and in a window.
#include "YP646/yp646parameters.h"
#include "tests/common/blocksizes.h"
#include "tests/common/scratchfolder.h"
#include "tests/tools/host/hostrun.h"
#include "tools/common/midifilewriter.h"
#include "tools/host/vsthost.h"

#include "yp646_partials.h"

#include <gtest/gtest.h>

#include "tests/common/xserver.h"
#include <cairo.h>
#include <fcntl.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace yp646test;

namespace {

// Both paths come from build-time macros; every render and every load in this file goes through
// them.
const std::string kBundle = std::string(ZORV_PLUGIN_DIR) + "/YP646.so";
const std::string kHost = ZORVHOST_PATH;

// Left and right channels of a float WAV.
struct Stereo
{
    // For a mono file, right is a copy of left (see readWav).
    std::vector<float> left, right;
    // Stays 0 when the file cannot be opened, which EachWavePlaysItsPitch catches by asserting
    // 44100.
    int rate = 0;
};

// Reads the whole file as interleaved floats, then splits it into channels. If sf_open fails, it
// returns an empty Stereo, so a later slice is empty and the callers' ASSERT_FALSE(empty()) fails
// the test instead of reading past the end.
Stereo readWav(const std::string& path)
{
    Stereo s;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr)
        return s;
    // One float per channel per frame, value-initialised to zero.
    std::vector<float> all((size_t)info.frames * info.channels);
    sf_readf_float(f, all.data(), info.frames);
    sf_close(f);
    s.rate = info.samplerate;
    for (sf_count_t i = 0; i < info.frames; ++i)
    {
        s.left.push_back(all[i * info.channels]);
        // Takes channel 1 when there is one and channel 0 otherwise; any channel past the second
        // is dropped.
        s.right.push_back(all[i * info.channels + (info.channels > 1 ? 1 : 0)]);
    }
    return s;
}

// One held note (and optional extra events) to a MIDI file at 120 bpm.
std::string writeNote(const ScratchFolder& dir, const std::string& name, int note, double seconds,
                      std::vector<MidiFileEvent> extra = {})
{
    // Any extra events come first, and the held note is appended to them.
    std::vector<MidiFileEvent> events = std::move(extra);
    // The note starts at tick 0 and lasts seconds × 960 ticks. At 120 bpm that is 960 ticks a
    // second, which matches tick 1920 being 2 s in SeventeenthNoteStealsTheOldest. For example,
    // 3.5 s gives 3360 ticks.
    addMidiNote(events, 0, 0, (uint32_t)(seconds * 960), note, 100);
    const std::string path = dir.file(name);
    // EXPECT rather than ASSERT, so the path is still returned when the write fails.
    EXPECT_TRUE(writeMidiFile(path, events, 120.0));
    return path;
}

// Runs `zorvhost render` on the MIDI file with a 0.2 s tail, passing each "index=value" string as
// its own --param. It returns the WAV the host wrote. A non-zero exit is reported with the host's
// stderr, and the function still reads whatever file exists.
Stereo render(const ScratchFolder& dir, const std::string& midi, const std::vector<std::string>& params,
              const std::string& name = "out.wav")
{
    // Renders that keep the default name overwrite each other's out.wav in the scratch folder.
    std::vector<std::string> args = {"render", kBundle, "--midi", midi, "--out", dir.file(name), "--tail", "0.2"};
    for (const std::string& p : params)
    {
        args.push_back("--param");
        args.push_back(p);
    }
    RunResult r = runHost(kHost, args, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return readWav(dir.file(name));
}

// Returns an empty vector instead of a short one when [from, from + n) runs past the end, so a
// render that came out too short fails the callers' emptiness checks.
std::vector<float> slice(const std::vector<float>& x, size_t from, size_t n)
{
    if (from + n > x.size())
        return {};
    return std::vector<float>(x.begin() + from, x.begin() + from + n);
}

// Equal temperament with note 69 at 440 Hz: note 60 gives 261.63 Hz, and note 111 gives 4978 Hz.
double noteHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

} // namespace

TEST(YP646EndToEnd, EachWavePlaysItsPitch)
{
    ScratchFolder dir;
    struct Wave
    {
        const char* value;
        // The name only labels failure messages; value is what is written to parameter 1.
        const char* name;
    } waves[] = {{"0", "saw"}, {"0.34", "square"}, {"0.67", "triangle"}, {"1", "sine"}};
    for (int note : {21, 60, 96})
    {
        // Every note rewrites the same note.mid, and each wave render reads it before the next
        // note overwrites it.
        const std::string midi = writeNote(dir, "note.mid", note, 3.5);
        for (Wave w : waves)
        {
            const Stereo s = render(dir, midi, {std::string("1=") + w.value, "7=0"});
            ASSERT_EQ(s.rate, 44100);
            // Both channels must carry identical samples.
            EXPECT_EQ(s.left, s.right);
            // Skips the first 8820 samples (0.2 s), then takes 131072 samples (about 2.97 s),
            // which ends before the 3.5 s note is released.
            const std::vector<float> x = slice(s.left, 8820, 1 << 17);
            ASSERT_FALSE(x.empty());
            const double f = measurePitch(x, 44100, noteHz(note));
            // Passes within ±1 cent of the equal-tempered pitch.
            EXPECT_NEAR(cents(f, noteHz(note)), 0.0, 1.0) << w.name << " note " << note << ": " << f << " Hz";
        }
    }
}

TEST(YP646EndToEnd, SawAt5kHzKeepsItsAliasesDown)
{
    // Note 111 is 4978 Hz. The plug-in's saw against a naive saw of the same
    // pitch: energy off the harmonics, each relative to its own fundamental.
    ScratchFolder dir;
    const std::string midi = writeNote(dir, "saw.mid", 111, 2.5);
    const Stereo s = render(dir, midi, {"1=0", "7=0"});
    // Starts at 0.5 s and takes 65536 samples, ending near 1.99 s, inside the 2.5 s note.
    const std::vector<float> x = slice(s.left, 22050, 1 << 16);
    ASSERT_FALSE(x.empty());
    const double f0 = noteHz(111);
    std::vector<float> naive(x.size());
    // The reference ramp runs from -1 to 1 with no band limiting, so its harmonics above 22050 Hz
    // fold back as aliases.
    double phase = 0.0;
    for (size_t i = 0; i < naive.size(); ++i)
    {
        naive[i] = (float)(2.0 * phase - 1.0);
        phase += f0 / 44100.0;
        // Wraps phase back into [0, 1).
        phase -= std::floor(phase);
    }
    const AliasReport a = measureAliasesAt(x, 44100, f0), b = measureAliasesAt(naive, 44100, f0);
    // Each alias energy is divided by its own fundamental's power, so a difference in overall
    // level between the plug-in and the ramp cancels out of the comparison.
    const double fPlugin = a.aliasEnergy / a.fundamentalPower, fNaive = b.aliasEnergy / b.fundamentalPower;
    const double fStrongest = decibels(a.strongestAliasPower / a.fundamentalPower);
    std::printf("YP646 saw at %.1f Hz: alias energy %.1f dB against a naive saw's; strongest alias %.1f dB "
                "below the fundamental (naive saw: %.1f dB)\n",
                f0, decibels(fPlugin / fNaive), -fStrongest,
                -decibels(b.strongestAliasPower / b.fundamentalPower));
    // RecordProperty puts the figures into the test's XML report next to the printed line.
    RecordProperty("alias_energy_vs_naive_db", std::to_string(decibels(fPlugin / fNaive)));
    RecordProperty("strongest_alias_vs_fundamental_db", std::to_string(fStrongest));
    // The plug-in's relative alias energy must sit at least 40 dB below the naive ramp's.
    EXPECT_LT(decibels(fPlugin / fNaive), -40.0);
}

TEST(YP646EndToEnd, SeventeenthNoteStealsTheOldest)
{
    // Sixteen held sines a semitone apart, then a seventeenth note: the
    // first note's tone goes, the second's stays.
    ScratchFolder dir;
    std::vector<MidiFileEvent> events;
    // Notes 48 to 63 start 10 ticks apart, which fixes which of them is oldest, and each is held
    // 3840 ticks (4 s).
    for (int k = 0; k < 16; ++k)
        addMidiNote(events, 0, (uint32_t)k * 10, 3840, 48 + k, 100);
    // Note 84 starts at tick 1920 (2 s) and is held 2 s.
    addMidiNote(events, 0, 1920, 1920, 84, 100);
    const std::string midi = dir.file("seventeen.mid");
    ASSERT_TRUE(writeMidiFile(midi, events, 120.0));
    // Parameter 1 at "1" is the value EachWavePlaysItsPitch labels sine.
    const Stereo s = render(dir, midi, {"1=1", "7=0", "21=0"});
    // Before the 17th note, which comes at 2 s, and after it.
    const std::vector<float> before = slice(s.left, 17640, 1 << 16), after = slice(s.left, 92610, 1 << 16);
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(after.empty());
    const std::vector<double> p0 = powerSpectrum(before, true), p1 = powerSpectrum(after, true);
    auto level = [](const std::vector<double>& p, double f) {
        // Bins are 44100 / 65536 ≈ 0.673 Hz wide; note 48 (130.81 Hz) lands on bin 194. Summing
        // bins c-2 to c+2 catches the energy that spreads into neighbouring bins.
        const int c = (int)std::lround(f / (44100.0 / (1 << 16)));
        double e = 0.0;
        for (int k = c - 2; k <= c + 2; ++k)
            e += p[k];
        return e;
    };
    const double first = noteHz(48), second = noteHz(49);
    // After note 84 arrives, note 48 must fall by 40 dB, note 49 must stay within 1 dB, and note
    // 84 must rise by more than 40 dB.
    EXPECT_LT(decibels(level(p1, first) / level(p0, first)), -40.0) << "the oldest note was not taken";
    EXPECT_NEAR(decibels(level(p1, second) / level(p0, second)), 0.0, 1.0) << "the second note was disturbed";
    EXPECT_GT(decibels(level(p1, noteHz(84)) / level(p0, noteHz(84))), 40.0);
}

TEST(YP646EndToEnd, ExtremeSettingsRenderNoNaN)
{
    ScratchFolder dir;
    std::vector<MidiFileEvent> events;
    // A pitch-bend status with both data bytes at 127 is the full upward bend, set at tick 0.
    events.push_back(MidiFileEvent{0, 0xE0, 127, 127});
    // Together with note 127, which writeNote appends, the top twelve keys are held at velocity
    // 127 for 2 s.
    for (int n = 116; n < 127; ++n)
        addMidiNote(events, 0, 0, 1920, n, 127);
    const std::string midi = writeNote(dir, "top.mid", 127, 2.0, events);
    // Parameter 5 takes each end of its range in turn, and parameter 12 takes the opposite end.
    for (const char* pw : {"0", "1"})
    {
        const Stereo s = render(dir, midi,
                                {"2=1", "3=1", "9=1", "10=1", "31=1", "4=1", "11=1", "6=1", "13=1", "28=0.75",
                                 "29=1", "15=1", "16=1", "17=1", "8=0.34", std::string("5=") + pw,
                                 std::string("12=") + (pw[0] == '0' ? "1" : "0"), "32=1"});
        // Requires more than one second of output, so an empty or truncated render cannot pass the
        // finiteness loop.
        ASSERT_GT(s.left.size(), 44100u);
        for (float v : s.left)
            ASSERT_TRUE(std::isfinite(v)) << "pulse width " << pw;
    }
}

TEST(YP646EndToEnd, StoredProgramsRestoreSampleForSample)
{
    // A host stores program 3 as its 33 values and its name, then restores it
    // into a new instance: both render the same audio.
    std::string error;
    // Loads through the host's own loader; on failure the reason is written to error.
    auto first = zorvhost::Plugin::load(kBundle, error);
    ASSERT_TRUE(first) << error;
    // The instance is started at 44100 Hz with 256-frame blocks before any program call.
    first->start(44100.0, 256);
    first->dispatch(effSetProgram, 0, 3);
    // One value for each parameter, in index order.
    const float values[yp646::kNumParameters] = {0.8f, 0.34f, 0.55f, 0.6f, 0.7f, 0.3f, 0.8f, 0.6f, 0.67f, 0.5f, 0.45f,
                                                 0.6f, 0.5f, 0.5f, 0.6f, 0.5f, 0.8f, 0.7f, 0.1f, 0.3f, 0.6f, 0.2f,
                                                 0.5f, 0.05f, 0.2f, 0.4f, 0.1f, 0.3f, 0.25f, 0.5f, 0.6f, 0.12f, 0.7f};
    for (int i = 0; i < yp646::kNumParameters; ++i)
        first->setParameter(i, values[i]);
    char name[] = "Glass lead";
    // The dispatcher takes a void pointer, so the name is passed as a writable, NUL-terminated
    // array.
    first->dispatch(effSetProgramName, 0, 0, name);

    // What gets stored is what getParameter reports back, not the array that was written.
    std::vector<float> stored(yp646::kNumParameters);
    for (int i = 0; i < yp646::kNumParameters; ++i)
        stored[i] = first->getParameter(i);
    const std::string storedName = first->programName();
    EXPECT_EQ(storedName, "Glass lead");

    auto second = zorvhost::Plugin::load(kBundle, error);
    ASSERT_TRUE(second) << error;
    second->start(44100.0, 256);
    second->dispatch(effSetProgram, 0, 3);
    for (int i = 0; i < yp646::kNumParameters; ++i)
        second->setParameter(i, stored[i]);
    // storedName is copied into a writable buffer with its terminating NUL for the dispatcher.
    std::vector<char> copy(storedName.begin(), storedName.end());
    copy.push_back('\0');
    second->dispatch(effSetProgramName, 0, 0, copy.data());
    EXPECT_EQ(second->programName(), "Glass lead");
    for (int i = 0; i < yp646::kNumParameters; ++i)
        EXPECT_EQ(second->getParameter(i), stored[i]) << i;

    std::vector<zorvhost::ScheduledMidi> events;
    const int notes[] = {48, 55, 60, 64, 67, 72};
    for (int k = 0; k < 6; ++k)
    {
        // Six note-ons 3000 samples apart, each released 40000 samples after it starts.
        events.push_back({(int64_t)k * 3000, {0x90, (uint8_t)notes[k], 100}, 3});
        events.push_back({(int64_t)k * 3000 + 40000, {0x80, (uint8_t)notes[k], 0}, 3});
    }
    // A pitch bend with LSB 0 and MSB 90 at sample 20000, while the chord is held.
    events.push_back({20000, {0xE0, 0, 90}, 3});
    // The renderer takes the events in time order.
    std::stable_sort(events.begin(), events.end(),
                     [](const zorvhost::ScheduledMidi& x, const zorvhost::ScheduledMidi& y) { return x.sample < y.sample; });
    std::vector<float> a, b;
    zorvhost::RenderOptions ro;
    ro.blockSize = 256;
    // 88200 frames is 2 s at 44100 Hz, rendered in 256-frame blocks.
    ro.totalFrames = 88200;
    for (auto* out : {&a, &b})
    {
        zorvhost::Plugin& p = out == &a ? *first : *second;
        zorvhost::Renderer r(p, nullptr);
        ASSERT_TRUE(r.render(events, ro, [out](float* const* o, int32_t n) {
            // Only channel 0 is kept for the comparison.
            out->insert(out->end(), o[0], o[0] + n);
            return true;
        }));
    }
    ASSERT_EQ(a.size(), 88200u);
    // Rules out a pass in which both renders are silent and therefore equal.
    bool sound = false;
    for (float v : a)
        sound = sound || v != 0.0f;
    EXPECT_TRUE(sound);
    EXPECT_EQ(a, b);
}

namespace {

// Loads the PNG with cairo and checks it is 750 × 324, the editor size that ControlTable checks.
// The ASSERT returns only from this helper, so the caller goes on after a failed load.
void expectWindowPicture(const std::string& png)
{
    cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS) << png;
    EXPECT_EQ(cairo_image_surface_get_width(s), 750);
    EXPECT_EQ(cairo_image_surface_get_height(s), 324);
    cairo_surface_destroy(s);
}

} // namespace

// Whatever the host's block size, every MIDI event of a block plays at its
// own sample: 512 notes at one sample (each steals the oldest voice), and a
// bend every 8 samples under a chord, render the same at blocks 32, 512 and
// 4096.
TEST(YP646EndToEnd, TheSameMidiRendersTheSameAtEveryBlockSize)
{
    // Each call gives a freshly started instance, so no block size inherits voice state from
    // another.
    const auto open = [] { return zorvtest::openStarted(kBundle); };
    std::vector<zorvhost::ScheduledMidi> notes;
    // All 512 note-ons are at sample 100. Channels cycle through 0–15, notes through 36–83 and
    // velocities through 20–119.
    for (int i = 0; i < 512; i++)
        notes.push_back(zorvtest::scheduled(100, 0x90 | (i % 16), 36 + i % 48, 20 + i % 100));
    std::vector<zorvhost::ScheduledMidi> bends{zorvtest::scheduled(0, 0x90, 48, 100),
                                               zorvtest::scheduled(0, 0x90, 55, 100)};
    for (const auto& m : zorvtest::bendSweep(64, 8, 2400))
        bends.push_back(m);
    for (const auto* ptrEvents : {&notes, &bends})
    {
        SCOPED_TRACE(ptrEvents == &notes ? "512 notes at one sample" : "a bend every 8 samples");
        // Renders 20480 frames of each event list.
        const std::vector<float> x = zorvtest::expectSameAtEveryBlockSize(open, *ptrEvents, 20480);
        // Identical silence at every block size would otherwise pass.
        EXPECT_GT(*std::max_element(x.begin(), x.end()), 0.01f);
    }
}

TEST(YP646EndToEnd, EditorPictureHeadlessAndInAWindow)
{
    // The headless picture stays in the build folder for people to look at.
    ScratchFolder dir;
    // Written to the build folder rather than the scratch folder, so it remains after the test.
    const std::string png = std::string(ZORV_BINARY_DIR) + "/yp646_editor.png";
    // The lambda sets ZORV_HEADLESS=1 for this host run only.
    RunResult r = runHost(kHost, {"editor", kBundle, "--png", png}, dir.path(), [] { setenv("ZORV_HEADLESS", "1", 1); });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    expectWindowPicture(png);

    XServer server;
    // With no Xvfb installed the window half is skipped, while the headless half above has already
    // run.
    if (!server.installed())
        GTEST_SKIP() << "no Xvfb (install xvfb)";
    ASSERT_FALSE(server.name.empty()) << "Xvfb did not start";
    // A click, then a vertical drag from y 182 up to y 140, in window coordinates.
    const std::string script = dir.write("script.txt", "click 450 270\ndrag 381 182 381 140\n");
    const std::string windowPng = dir.file("window.png");
    const std::string display = server.name;
    r = runHost(kHost, {"editor", kBundle, "--png", windowPng, "--window", "--script", script}, dir.path(),
                [display] {
                    // Clears the headless flag and points DISPLAY at the Xvfb server, so the host
                    // opens a real window.
                    unsetenv("ZORV_HEADLESS");
                    setenv("DISPLAY", display.c_str(), 1);
                    // The font stack behind a live window keeps caches of its
                    // own past exit; the leak checker stays on for the rest.
                    const char* strOptions = getenv("ASAN_OPTIONS");
                    // Keeps any existing sanitizer options and appends detect_leaks=0.
                    const std::string options = std::string(strOptions != nullptr ? strOptions : "") + ":detect_leaks=0";
                    setenv("ASAN_OPTIONS", options.c_str(), 1);
                });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    expectWindowPicture(windowPng);
}
