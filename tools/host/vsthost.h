// Loading a VST 2 plug-in bundle and talking to it as a host: the host
// callback, the transport the plug-in reads, and block rendering with MIDI
// placed on exact samples. Used by zorvhost and by end-to-end tests.
#pragma once

#include "tools/host/midifile.h"
#include "vst/aeffectx.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zorvhost
{

// What the host answers and what it has been told. One per loaded plug-in.
struct HostState
{
    // Answers.
    VstIntPtr version = 2400;               // audioMasterVersion; 0 makes plug-ins refuse to load
    std::string productString = "zorvhost";
    std::string vendorString = "Ostravine";
    VstIntPtr vendorVersion = 1;
    double sampleRate = 44100.0;
    int32_t blockSize = 512;
    bool timeInfoAvailable = true;          // false: audioMasterGetTime answers null
    bool tempoValid = true;                 // false: kVstTempoValid is not set
    double tempo = 120.0;                   // reported before the first block (and without a timeline)
    VstTimeInfo timeInfo{};                 // the transport of the current block
    std::string directory;                  // audioMasterGetDirectory
    int32_t processLevel = kVstProcessLevelUser;

    // Record.
    struct Automation
    {
        int32_t index;
        float value;
    };
    std::vector<Automation> automations;    // audioMasterAutomate, in order
    int updateDisplayCount = 0;
    int wantMidiCount = 0;
    std::vector<int32_t> beginEdits;
    std::vector<int32_t> endEdits;
    // Begin edit, automate and end edit in the order they came, so that the
    // brackets around an editor's changes can be checked.
    struct Edit
    {
        enum Kind
        {
            kBegin,
            kAutomate,
            kEnd
        } kind;
        int32_t index;
        float value;                        // kAutomate only
    };
    std::vector<Edit> edits;
    std::vector<VstInt32> timeRequests;     // the filters of audioMasterGetTime
    int eventsFromPlugin = 0;               // audioMasterProcessEvents calls
};

class Plugin
{
public:
    // dlopens the bundle, finds its entry (VSTPluginMain, then main_macho,
    // then main), calls it and checks the record. Null with a one-line reason.
    // `state` supplies the answers the plug-in sees while it is created.
    static std::unique_ptr<Plugin> load(const std::string& path, std::string& error,
                                        const HostState& state = HostState());
    // effClose, then dlclose.
    ~Plugin();

    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    AEffect* effect() { return m_effect; }
    HostState& host() { return m_host; }
    const std::string& path() const { return m_path; }
    const char* entryName() const { return m_entryName; }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);
    void setParameter(int32_t index, float value);
    float getParameter(int32_t index);

    int32_t numInputs() const { return m_effect->numInputs; }
    int32_t numOutputs() const { return m_effect->numOutputs; }
    int32_t numPrograms() const { return m_effect->numPrograms; }
    int32_t numParams() const { return m_effect->numParams; }
    bool canReplace() const { return (m_effect->flags & effFlagsCanReplacing) != 0; }

    // Texts through the dispatcher, each into a generous zeroed buffer and cut
    // at its first NUL.
    std::string effectName();
    std::string vendorString();
    std::string productString();
    std::string programName();
    std::string programNameIndexed(int32_t index, bool* ok = nullptr);
    std::string parameterName(int32_t index);
    std::string parameterLabel(int32_t index);
    std::string parameterDisplay(int32_t index);
    std::string outputLabel(int32_t index, int32_t* flags = nullptr, bool* ok = nullptr);

    // Start-up the way hosts do it: rate, block size, then resume.
    void start(double sampleRate, int32_t blockSize);
    void stop();

    // start() for a host that must know whether the plug-in took the rate
    // and block size. VST 2 gives these calls no answer; a plug-in on our
    // platform layer refuses them with a stop alert, which it also writes to
    // stderr as one line "[alert] TITLE: TEXT" (see AlertWatch). False, with
    // a one-line reason naming the alert, when one came: the plug-in is then
    // left stopped. Other vendors' plug-ins show no such line and start as
    // with start(). A plug-in that ran out of memory while it was created or
    // set up (its memory guard's alert) is said to have done so, whatever
    // call it then failed at.
    bool startChecked(double sampleRate, int32_t blockSize, std::string& error);

    // The plug-in's chunk (copied); empty when it has none.
    std::vector<uint8_t> getChunk(bool isPreset);
    VstIntPtr setChunk(const std::vector<uint8_t>& chunk, bool isPreset);
    // setChunk for a host that must know whether the chunk was taken: false
    // with a one-line reason when the plug-in showed an alert while loading
    // it, or when one of our own instruments answered non-zero (they answer
    // 0 for a chunk they took and an error code for one they refused). The
    // answer of other vendors' plug-ins carries no agreed meaning (many
    // answer 1 for success) and is not judged. `source` (the file the chunk
    // came from) is named in the reason; a chunk refused for want of memory
    // is said to be that.
    bool setChunkChecked(const std::vector<uint8_t>& chunk, bool isPreset, std::string& error,
                         const std::string& source = std::string());

    // Whether the plug-in is one of ours (by its vendor string).
    bool isOurs();

    // Leaves the bundle mapped after the plug-in is closed. For bundles that
    // showed an editor: the GUI libraries it pulled in (X11, cairo, fonts)
    // keep caches, thread and exit handlers that must not outlive their code.
    void keepLoaded() { m_keepLoaded = true; }

    // The callback plug-ins are created with.
    static VstIntPtr hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt);

private:
    Plugin() = default;
    VstIntPtr answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    // The floating-point control check (fpControlCheckEnabled): the
    // plug-in's own entries, called through ours, which compare the
    // control register before and after each call.
    void checkFpControl();
    void fpControlChanged(const char* call, uint64_t before, uint64_t after);
    template <typename Run, typename Name>
    static auto checkedCall(AEffect* e, Run run, Name name);
    static VstIntPtr checkedDispatcher(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                       float opt);
    static void checkedProcess(AEffect* e, float** in, float** out, VstInt32 frames);
    static void checkedProcessReplacing(AEffect* e, float** in, float** out, VstInt32 frames);
    static void checkedProcessDoubleReplacing(AEffect* e, double** in, double** out, VstInt32 frames);
    static void checkedSetParameter(AEffect* e, VstInt32 index, float value);
    static float checkedGetParameter(AEffect* e, VstInt32 index);
    AEffect m_entries{};        // the plug-in's own entries while ours stand in
    bool m_closing = false;

    void* m_library = nullptr;
    AEffect* m_effect = nullptr;
    HostState m_host;
    std::string m_path;
    const char* m_entryName = "";
    bool m_started = false;
    bool m_keepLoaded = false;
    // The alerts the plug-in showed while it was created, held back when one
    // says it ran out of memory: startChecked then tells that in its one line
    // instead of blaming the rate or block size the set-up failed at.
    std::vector<std::string> m_createAlerts;
    std::string m_createText;   // all it wrote on stderr meanwhile
};

// A check of the host's floating-point control state, on when the
// environment sets ZORVHOST_CHECK_FP_CONTROL=1 (the aarch64 stage does):
// the control register (FPCR on aarch64, MXCSR's control bits on x86-64)
// must read the same after every call into the plug-in (its entry,
// dispatcher, process, processReplacing, processDoubleReplacing,
// setParameter, getParameter) as before it. A plug-in that changes it
// fails the command with a line naming the call and both values; the
// host's value is put back first. On aarch64 the check runs with the
// default-NaN bit set, so a plug-in that writes a constant instead of
// what it found is caught as well.
bool fpControlCheckEnabled();
// The first change found while the command could not be stopped (the
// plug-in's close), or empty; taken once.
std::string takeUnreportedFpControlChange();

// The vendor string our instruments report.
extern const char* const kOurVendor;

// Text for a terminal line: control characters, DEL and bytes that are not
// UTF-8 (a binary file's content echoed in a message) as \xNN; printable
// UTF-8 stays as it is.
std::string printableText(const std::string& text);

// Whether a plug-in's alerts (as AlertWatch hands them back) include our
// instruments' memory guard's, which says the plug-in ran out of memory.
bool alertsSayOutOfMemory(const std::vector<std::string>& alerts);

// Watches what is written to this process's stderr (file descriptor 2)
// while it lives, so a host learns about the stop alerts a plug-in on our
// platform layer shows: each is also written as one line starting with
// "[alert]". finish() restores stderr, passes every other line on to it and
// hands back the alert lines without their prefix. Plug-in calls that may
// alert run on this thread; nothing else may swap stderr meanwhile.
class AlertWatch
{
public:
    AlertWatch();
    ~AlertWatch();
    AlertWatch(const AlertWatch&) = delete;
    AlertWatch& operator=(const AlertWatch&) = delete;

    std::vector<std::string> finish();
    // The same, but nothing is passed on: everything written meanwhile,
    // alert lines included, is added to held as it came.
    std::vector<std::string> finish(std::string& held);

private:
    std::vector<std::string> finish(std::string* held);

    int m_capture = -1;
    int m_saved = -1;
};

// The transport at a sample position: playing, 4/4, the given tempo and
// position in quarter notes (kVstTempoValid unless state.tempoValid is false).
void fillTimeInfo(HostState& state, int64_t samplePos, double tempo, double quarters);

// One MIDI message placed on an absolute sample.
struct ScheduledMidi
{
    int64_t sample;
    uint8_t data[3];
    uint8_t size;
};

// The file's channel messages on samples at `sampleRate` (at fixedBpm when
// > 0, else through the file's tempo map).
std::vector<ScheduledMidi> scheduleMidi(const MidiFile& file, double sampleRate, double fixedBpm);

struct RenderOptions
{
    int32_t blockSize = 512;
    int64_t totalFrames = 0;        // frames to render in all
};

// Renders `totalFrames` in blocks: each block gets the events of its sample
// range with deltaFrames relative to its start, the transport for its first
// sample, then one processReplacing (or process into zeroed buffers). The
// sink sees every block's outputs. `cpuSeconds` (if given) receives the
// thread CPU time spent in the plug-in's event and render calls alone: the
// loop's time less the host's own work, timed in a second pass without them
// (a sink or progress given with it is counted as the plug-in's).
class Renderer
{
public:
    Renderer(Plugin& plugin, const MidiTimeline* timeline);

    using Sink = std::function<bool(float* const* outputs, int32_t frames)>;
    using Progress = std::function<void(int64_t done, int64_t total)>;
    bool render(const std::vector<ScheduledMidi>& events, const RenderOptions& options, const Sink& sink,
                const Progress& progress = nullptr, double* cpuSeconds = nullptr);

private:
    void fillTimeInfo(int64_t samplePos);
    double hostSeconds(const std::vector<ScheduledMidi>& events, const RenderOptions& options);

    Plugin& m_plugin;
    const MidiTimeline* m_timeline;
};

} // namespace zorvhost
