// zorvhost: a command-line VST 2 host. Prints what a plug-in reports, renders
// a MIDI file through it to a WAV file, measures how fast it renders, or
// opens its editor, plays a script of mouse actions on it and writes the
// window as PNG.
#include "tools/host/editorsession.h"
#include "tools/host/midifile.h"
#include "tools/host/vsthost.h"
#include "tools/host/wavfile.h"
#include "tools/common/boundedfile.h"
#include "tools/common/numbertext.h"
#include "tools/common/safefilewriter.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace zorvhost;

namespace
{

// Printed by --help and -h. The ranges shown for --rate, --block and --tail repeat the checks in
// parseOptions, so a change to one belongs in the other too.
const char* const kUsage =
    "usage:\n"
    "  zorvhost info BUNDLE [--rate R] [--block N]\n"
    "  zorvhost render BUNDLE --midi FILE.mid --out FILE.wav [--rate R] [--block N] [--tempo BPM]\n"
    "           [--param I=V ...] [--program N] [--chunk-in FILE [--preset]]\n"
    "           [--chunk-out FILE [--preset]] [--answer PATH ...] [--tail SECONDS] [-f]\n"
    "  zorvhost bench BUNDLE [BUNDLE ...] --midi FILE.mid [--rate R] [--block N] [--tempo BPM]\n"
    "           [--param I=V ...] [--program N] [--chunk-in FILE [--preset]] [--tail SECONDS]\n"
    "  zorvhost editor BUNDLE --png FILE.png [--script FILE] [--window] [--answer PATH ...] [-f]\n"
    "\n"
    "Commands:\n"
    "  info     print the plug-in's name, vendor, unique ID, inputs, outputs, programs\n"
    "           and every parameter with its name, label and display\n"
    "  render   play a MIDI file (type 0 or 1) through the plug-in, each event on its\n"
    "           sample, and write every output as one channel of a 32-bit float WAV file\n"
    "  bench    render without writing; print per bundle the CPU seconds spent in the\n"
    "           plug-in, the real-time factor, peak memory and nanoseconds per frame\n"
    "  editor   open the plug-in's editor, play a script of mouse actions on it and\n"
    "           write the window as a PNG picture\n"
    "BUNDLE is a VST 2 plug-in (.so); a name without a folder is the file here.\n"
    "\n"
    "Options:\n"
    "  --midi FILE.mid       the MIDI file to play\n"
    "  --out FILE.wav        where render writes its WAV file\n"
    "  --rate R              sample rate in whole hertz, 1000 to 768000 (44100)\n"
    "  --block N             frames per processing block, 1 to 65536 (512)\n"
    "  --tempo BPM           play at this tempo instead of the file's tempo map\n"
    "  --param I=V           set parameter I to the normalised value V (0 to 1) before\n"
    "                        playing; may be repeated\n"
    "  --program N           select program N before playing\n"
    "  --chunk-in FILE       restore the plug-in's bank chunk from FILE (a .717 bank or\n"
    "                        .838 kit for our instruments); --preset after it: a program chunk\n"
    "  --chunk-out FILE      save the plug-in's bank chunk after rendering; --preset after\n"
    "                        it: the current program's chunk (for QJ717 one part's patch)\n"
    "  --answer PATH         answer the plug-in's file dialogs in order: a path, cancel,\n"
    "                        no-item, or button:N for an alert; may be repeated\n"
    "  --tail SECONDS        seconds rendered after the last event, 0 to 3600 (1)\n"
    "  --png FILE.png        where editor writes the window\n"
    "  --script FILE         the editor's mouse actions (click X Y, drag X1 Y1 X2 Y2, ...);\n"
    "                        a png FILE line writes the window; a name with blanks or '#'\n"
    "                        goes in double quotes (png \"my file.png\", \\\" and \\\\ inside)\n"
    "  --window              open the editor in an X11 window on $DISPLAY\n"
    "  -f, --force           replace output files that are write-protected\n"
    "  -h, --help            print this text\n"
    "\n"
    "Errors are one line on stderr and a non-zero exit; nothing is written then.\n";

// Environment variable through which the plug-in's scripted dialog provider
// receives the answers of --answer: one answer per line, in order.
const char* const kAnswersVariable = "ZORV_DIALOG_ANSWERS";

// Filled once by parseOptions and afterwards only read by the command functions. The defaults set
// here are the ones the usage text prints.
struct Options
{
    std::string command;
    std::vector<std::string> bundles;
    std::string midiPath;
    std::string outPath;
    // Kept as a double for the plug-in, but parseOptions only stores whole numbers here, so the
    // WAV header's rounding in commandRender changes nothing.
    double rate = 44100.0;
    int32_t block = 512;
    double tempo = 0.0;             // 0: the file's tempo map
    struct Param
    {
        // Checked against 0 to INT32_MAX while parsing; it is checked against the plug-in's own
        // parameter count only in prepare.
        int32_t index;
        // Already limited to 0 to 1 by parseOptions before the narrowing to float.
        float value;
    };
    std::vector<Param> params;
    // -1 means no --program was given; prepare acts only on values of 0 and up.
    int32_t program = -1;
    std::string chunkIn;
    // True only when --preset came right after the --chunk-in path. It is handed to
    // setChunkChecked to choose between a program chunk and a bank chunk.
    bool chunkInPreset = false;
    std::string chunkOut;
    bool chunkOutPreset = false;
    // Joined one per line by passAnswers. That is why parseOptions refuses an empty answer or one
    // that holds a newline.
    std::vector<std::string> answers;
    double tail = 1.0;
    std::string pngPath;
    std::string scriptPath;
    bool window = false;
};

// A failure once the work has begun. It unwinds to main, so the plug-in is
// closed and every unfinished output file is dropped on the way out.
struct Failure
{
    // Printed by main through printableText as the single error line.
    std::string message;
    // The exit status main returns; fail gives 1 unless told otherwise.
    int code;
};

// Only meaningful inside main's try block. parseOptions runs before that block, so it reports
// through usageError instead.
[[noreturn]] void fail(const std::string& message, int code = 1)
{
    throw Failure{message, code};
}

// A usage error: one line, and where the usage is.
[[noreturn]] void usageError(const std::string& message)
{
    // Exit status 2 keeps usage errors apart from failures during the work, which exit with 1 or a
    // Failure's code. std::exit skips destructors, but nothing has been opened when parseOptions
    // runs.
    std::fprintf(stderr, "zorvhost: error: %s; see zorvhost --help\n", message.c_str());
    std::exit(2);
}

// The rules for what counts as a number belong to parseDecimalNumber; this only renames it.
bool parseDouble(const std::string& text, double& value)
{
    return parseDecimalNumber(text, value);
}

// Likewise for whole numbers through parseWholeNumber.
bool parseInt(const std::string& text, int64_t& value)
{
    return parseWholeNumber(text, value);
}

// Help is looked for in every argument before anything else is checked, so "zorvhost render --bad
// --help" still prints the usage. argv[1] is the command. Every later argument is an option, an
// option's value, or a bundle path. The cross-checks run only after all arguments are read, so
// option order never matters.
Options parseOptions(int argc, char** argv)
{
    Options o;
    // Scans all arguments, including values, so a file literally named -h would also trigger the
    // help text.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
        {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
    if (argc < 2)
        usageError("no command given");
    o.command = argv[1];
    if (o.command != "info" && o.command != "render" && o.command != "bench" && o.command != "editor")
        usageError("unknown command '" + o.command + "'");

    // Options that say one thing once; a second one would silently win.
    static const char* const kOnceOnly[] = {"--midi",  "--out",      "--rate",      "--block", "--tempo",
                                            "--program", "--chunk-in", "--chunk-out", "--tail",  "--png",
                                            "--script",  "--window"};
    // The once-only options met so far. A linear search is enough for twelve names.
    std::vector<std::string> seen;
    // Consumes the next argument as the current option's value, advancing i past it. "zorvhost
    // info x.so --rate" ends with a usage error because nothing follows --rate.
    auto value = [&](int& i) -> std::string {
        if (i + 1 >= argc)
            usageError(std::string("option ") + argv[i] + " needs a value");
        return argv[++i];
    };
    // Looks only at the very next argument. In "--chunk-in a.bin --preset", i moves past --preset
    // and true is returned. A --preset anywhere else reaches the usage error further down.
    auto presetFollows = [&](int& i) {
        if (i + 1 < argc && std::strcmp(argv[i + 1], "--preset") == 0)
        {
            ++i;
            return true;
        }
        return false;
    };
    for (int i = 2; i < argc; ++i)
    {
        std::string a = argv[i];
        double d;
        int64_t n;
        // The duplicate check runs before the option's value is read, so "--rate 1 --rate" reports
        // the repetition rather than the missing value.
        for (const char* once : kOnceOnly)
            if (a == once)
            {
                if (std::find(seen.begin(), seen.end(), a) != seen.end())
                    usageError(a + " is given twice (it takes one value)");
                seen.push_back(a);
            }
        if (a == "--midi")
            o.midiPath = value(i);
        else if (a == "--out")
            o.outPath = value(i);
        else if (a == "--rate")
        {
            // A WAV header holds the rate in whole hertz: a fraction would be
            // rounded away from what the plug-in was told.
            if (!parseInt(value(i), n) || n < 1000 || n > 768000)
                usageError("--rate wants a sample rate in whole hertz from 1000 to 768000");
            // Whole hertz stored as a double, the type the plug-in's start call takes.
            o.rate = double(n);
        }
        else if (a == "--block")
        {
            // 0 or a negative block would leave the renderer no frames to process per call.
            if (!parseInt(value(i), n) || n < 1 || n > 65536)
                usageError("--block wants a block size from 1 to 65536");
            o.block = static_cast<int32_t>(n);
        }
        else if (a == "--tempo")
        {
            // Any positive value up to 1000 replaces the file's tempo map for scheduling, for the
            // timeline and for the tempo given at load.
            if (!parseDouble(value(i), d) || d <= 0.0 || d > 1000.0)
                usageError("--tempo wants beats per minute above 0 and up to 1000");
            o.tempo = d;
        }
        else if (a == "--param")
        {
            // Split at the first '='. "3=0.5" gives index 3 and value 0.5; "3" alone has no '='
            // and is refused.
            std::string p = value(i);
            std::string::size_type eq = p.find('=');
            double v;
            if (eq == std::string::npos || !parseInt(p.substr(0, eq), n) || n < 0 || n > INT32_MAX ||
                !parseDouble(p.substr(eq + 1), v) || v < 0.0 || v > 1.0)
                usageError("--param wants INDEX=VALUE with a value from 0 to 1, not '" + p + "'");
            // Stored as a float because the plug-in's parameter setter takes floats.
            o.params.push_back({static_cast<int32_t>(n), static_cast<float>(v)});
        }
        else if (a == "--program")
        {
            // Upper bound only here; prepare checks it against the plug-in's program count.
            if (!parseInt(value(i), n) || n < 0 || n > INT32_MAX)
                usageError("--program wants a program number from 0");
            o.program = static_cast<int32_t>(n);
        }
        else if (a == "--chunk-in")
        {
            o.chunkIn = value(i);
            o.chunkInPreset = presetFollows(i);
        }
        else if (a == "--chunk-out")
        {
            o.chunkOut = value(i);
            o.chunkOutPreset = presetFollows(i);
        }
        else if (a == "--answer")
        {
            std::string answer = value(i);
            // The newline is the separator in the environment variable, so an answer holding one
            // would split into two.
            if (answer.empty() || answer.find('\n') != std::string::npos)
                usageError("--answer wants a path, cancel, no-item or button:N on one line");
            o.answers.push_back(answer);
        }
        else if (a == "--tail")
        {
            if (!parseDouble(value(i), d) || d < 0.0 || d > 3600.0)
                usageError("--tail wants seconds from 0 to 3600");
            o.tail = d;
        }
        else if (a == "--png")
            o.pngPath = value(i);
        else if (a == "--script")
            o.scriptPath = value(i);
        else if (a == "--window")
            o.window = true;
        else if (a == "--preset")
            usageError("--preset belongs right after --chunk-in FILE or --chunk-out FILE");
        else if (!a.empty() && a[0] == '-')
            usageError("unknown option '" + a + "'");
        else
            o.bundles.push_back(a);
    }

    // All command-specific requirements are checked here, after the whole argument list has been
    // read.
    if (o.bundles.empty())
        usageError("no bundle given");
    if (o.command != "bench" && o.bundles.size() > 1)
        usageError("one bundle only for " + o.command);
    if (o.command == "render" && (o.midiPath.empty() || o.outPath.empty()))
        usageError("render needs --midi FILE and --out FILE");
    if (o.command == "bench" && o.midiPath.empty())
        usageError("bench needs --midi FILE");
    // Only render writes audio or a chunk. Another command given these options would silently
    // ignore them.
    if (o.command != "render" && (!o.outPath.empty() || !o.chunkOut.empty()))
        usageError("--out and --chunk-out belong to render");
    if (o.command != "render" && o.command != "editor" && !o.answers.empty())
        usageError("--answer belongs to render and editor");
    if (o.command == "editor")
    {
        if (o.pngPath.empty())
            usageError("editor needs --png FILE");
        // --rate and --block are still accepted for editor; commandEditor passes them to
        // startChecked.
        if (!o.midiPath.empty() || !o.params.empty() || o.program >= 0 || !o.chunkIn.empty())
            usageError("editor takes --png, --script, --window and --answer only");
    }
    else if (!o.pngPath.empty() || !o.scriptPath.empty() || o.window)
        usageError("--png, --script and --window belong to editor");
    return o;
}

// The whole file, at most limit bytes; false with the reason in `reason`.
bool readFile(const std::string& path, uint64_t limit, const char* kind, std::vector<uint8_t>& bytes,
              std::string& reason)
{
    return readBoundedFile(path, limit, kind, bytes, reason);
}

// Reads the ID's four bytes, most significant first. 0x41424344 prints as 'ABCD' (0x41424344). If
// any byte falls outside 0x20 to 0x7E, only the hex form is printed.
std::string fourCC(int32_t id)
{
    std::string s;
    bool printable = true;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        char c = static_cast<char>((static_cast<uint32_t>(id) >> shift) & 0xFF);
        printable = printable && c >= 0x20 && c < 0x7F;
        s += c;
    }
    // Room for "0x", eight hex digits and the terminating NUL.
    char hex[16];
    std::snprintf(hex, sizeof(hex), "0x%08X", static_cast<uint32_t>(id));
    return printable ? "'" + s + "' (" + hex + ")" : std::string(hex);
}

// 120 is the host tempo for info and editor, which have no MIDI file. render and bench pass the
// tempo at time zero instead.
std::unique_ptr<Plugin> loadOrFail(const std::string& path, double tempo = 120.0)
{
    std::string error;
    // Handed to Plugin::load, so the tempo is already set when the plug-in first asks the host for
    // it.
    HostState state;
    state.tempo = tempo;
    std::unique_ptr<Plugin> plugin = Plugin::load(path, error, state);
    if (!plugin)
        fail(error);
    return plugin;
}

// An output that is one of the command's inputs would be destroyed by the
// write: refused before anything is read or written.
void refuseOutputOverInput(const std::string& output, const std::vector<std::pair<std::string, std::string>>& inputs)
{
    // The descriptions and paths travel as pairs. The paths are copied into a flat vector for
    // sameFileAs, and the returned pointer's offset maps back to the pair. A match at paths[1]
    // names inputs[1], for example "the chunk file".
    std::vector<std::string> paths;
    for (const auto& input : inputs)
        paths.push_back(input.second);
    if (const std::string* same = sameFileAs(output, paths))
    {
        const auto& input = inputs[static_cast<size_t>(same - paths.data())];
        fail("cannot write " + output + ": it is " + input.first + " " + input.second +
             " (give the output another name)");
    }
}

// Loads the bundle, starts it at the requested rate and block size, then prints its fields, pins,
// programs and parameters. Any failure throws; otherwise the result is 0.
int commandInfo(const Options& o)
{
    std::unique_ptr<Plugin> plugin = loadOrFail(o.bundles[0]);
    std::string error;
    // The plug-in is started with --rate and --block before anything is queried.
    if (!plugin->startChecked(o.rate, o.block, error))
        fail(error);
    AEffect* e = plugin->effect();

    std::printf("file:        %s\n", plugin->path().c_str());
    std::printf("entry:       %s\n", plugin->entryName());
    std::printf("effect:      %s\n", plugin->effectName().c_str());
    std::printf("vendor:      %s\n", plugin->vendorString().c_str());
    std::printf("product:     %s\n", plugin->productString().c_str());
    // Two version numbers are printed: one from the dispatcher, one from the effect record itself.
    std::printf("version:     %ld (vendor), %d (record)\n", static_cast<long>(plugin->dispatch(effGetVendorVersion)),
                e->version);
    std::printf("unique id:   %s\n", fourCC(e->uniqueID).c_str());
    std::printf("vst version: %ld\n", static_cast<long>(plugin->dispatch(effGetVstVersion)));
    // Each flag adds a leading space. When none is set, " none" keeps the column aligned.
    std::string flags;
    if (e->flags & effFlagsIsSynth)
        flags += " synth";
    if (e->flags & effFlagsCanReplacing)
        flags += " replacing";
    if (e->flags & effFlagsProgramChunks)
        flags += " chunks";
    if (e->flags & effFlagsHasEditor)
        flags += " editor";
    std::printf("flags:      %s\n", flags.empty() ? " none" : flags.c_str());
    std::printf("inputs:      %d\n", e->numInputs);
    std::printf("outputs:     %d\n", e->numOutputs);
    // ok is false when the plug-in describes no such pin; that pin prints "(no description)".
    for (int32_t i = 0; i < e->numOutputs; ++i)
    {
        int32_t pinFlags = 0;
        bool ok = false;
        std::string label = plugin->outputLabel(i, &pinFlags, &ok);
        if (ok)
            std::printf("  %3d  %-24s%s%s\n", i, label.c_str(), (pinFlags & kVstPinIsActive) ? " active" : "",
                        (pinFlags & kVstPinIsStereo) ? " stereo" : "");
        else
            std::printf("  %3d  (no description)\n", i);
    }
    // The current program is asked through the dispatcher; the count comes from the record.
    std::printf("programs:    %d (current %ld)\n", e->numPrograms, static_cast<long>(plugin->dispatch(effGetProgram)));
    for (int32_t i = 0; i < e->numPrograms; ++i)
    {
        bool ok = false;
        std::string name = plugin->programNameIndexed(i, &ok);
        // When the indexed name cannot be read, only the current program's name can be recovered
        // through programName. Other programs print an empty name.
        if (!ok && i == plugin->dispatch(effGetProgram))
            name = plugin->programName();
        std::printf("  %3d  %s\n", i, name.c_str());
    }
    std::printf("parameters:  %d\n", e->numParams);
    // Each row shows name, unit label, display text and the raw normalised value printed with
    // %.6g.
    for (int32_t i = 0; i < e->numParams; ++i)
        std::printf("  %3d  %-24s %-14s %-16s (%.6g)\n", i, plugin->parameterName(i).c_str(),
                    plugin->parameterLabel(i).c_str(), plugin->parameterDisplay(i).c_str(), plugin->getParameter(i));
    return 0;
}

// The MIDI and the optional chunk, read before any plug-in is loaded so that
// a bad file stops everything early.
struct Inputs
{
    // Parsed by readMidiFile. bench reads it once in the parent, and each forked child inherits
    // the parsed copy.
    MidiFile midi;
    // Empty exactly when no --chunk-in was given, because readInputs refuses an empty chunk file.
    std::vector<uint8_t> chunk;
};

Inputs readInputs(const Options& o)
{
    Inputs in;
    std::string error;
    if (!readMidiFile(o.midiPath, in.midi, error))
        fail(error);
    if (!o.chunkIn.empty())
    {
        std::string reason;
        // Bounded by kMaxChunkFileBytes, so a huge file is refused instead of read into memory.
        if (!readFile(o.chunkIn, kMaxChunkFileBytes, "a chunk file", in.chunk, reason))
            fail("cannot read the chunk file " + o.chunkIn + ": " + reason);
        // No plug-in is handed an empty chunk: some crash on one, and it
        // never is a saved state.
        if (in.chunk.empty())
            fail("the chunk file " + o.chunkIn + " is empty");
    }
    return in;
}

// Sample rate, block, chunk, program and parameters, in the order a host
// restoring a session uses.
void prepare(Plugin& plugin, const Options& o, const Inputs& in)
{
    // Refused first because render writes one WAV channel per output and needs at least one.
    if (plugin.numOutputs() < 1)
        fail(plugin.path() + " has no audio outputs");
    std::string error;
    // The chunk, program and parameters are applied after start. Each later step overrides the one
    // before, so --program and --param win over the restored chunk.
    if (!plugin.startChecked(o.rate, o.block, error))
        fail(error);
    if (!o.chunkIn.empty())
    {
        // Only plug-ins whose flags include effFlagsProgramChunks accept a chunk at all.
        if ((plugin.effect()->flags & effFlagsProgramChunks) == 0)
            fail(plugin.path() + " keeps no chunks; --chunk-in cannot be used");
        if (!plugin.setChunkChecked(in.chunk, o.chunkInPreset, error, o.chunkIn))
            fail(error);
    }
    if (o.program >= 0)
    {
        // Programs are numbered from 0, so a plug-in with 8 programs accepts 0 to 7.
        if (o.program >= plugin.numPrograms())
            fail("program " + std::to_string(o.program) + " does not exist (the plug-in has " +
                 std::to_string(plugin.numPrograms()) + ")");
        // The program number travels in the dispatcher's value argument, with 0 as its index.
        plugin.dispatch(effSetProgram, 0, o.program);
    }
    for (const Options::Param& p : o.params)
    {
        // Negative indexes were already refused in parseOptions, so only the upper bound is
        // checked here.
        if (p.index >= plugin.numParams())
            fail("parameter " + std::to_string(p.index) + " does not exist (the plug-in has " +
                 std::to_string(plugin.numParams()) + ")");
        plugin.setParameter(p.index, p.value);
    }
}

// The file's length plus the tail, and never less than one frame past the
// last event, so that every event is delivered.
int64_t totalFrames(const Options& o, const MidiFile& midi, const std::vector<ScheduledMidi>& events)
{
    // With --tempo the map is replaced by that fixed tempo; with 0 the file's tempo map is used.
    MidiTimeline timeline(midi, o.tempo);
    // For example, a last tick at 10 s with the default 1 s tail at 44100 Hz gives ceil(11 ×
    // 44100) = 485100 frames.
    double seconds = timeline.secondsAtTick(midi.lastTick) + o.tail;
    // A far-off last event at a crawling --tempo lasts longer than int64_t
    // counts frames: held at a length that no WAV file holds either.
    const double kMaxFrames = 9.0e18;
    const double exact = std::ceil(seconds * o.rate);
    // The clamp runs on the double before the conversion, because converting a value beyond
    // int64_t's range is undefined.
    int64_t frames = static_cast<int64_t>(exact < kMaxFrames ? exact : kMaxFrames);
    if (!events.empty())
        frames = std::max(frames, events.back().sample + 1);
    return frames;
}

// Draws a 40-character bar on stderr, and only when stderr is a terminal, so redirected output
// stays clean. It redraws only when the whole percentage changes.
class ProgressBar
{
public:
    ProgressBar() : m_enabled(isatty(STDERR_FILENO) != 0) {}
    ~ProgressBar()
    {
        // A newline is written only if something was drawn, so the next message starts on its own
        // line.
        if (m_enabled && m_last >= 0)
            std::fputc('\n', stderr);
    }
    void update(int64_t done, int64_t total)
    {
        if (!m_enabled || total <= 0)
            return;
        // For example, 256 of 1024 frames gives 25%, which fills 10 of the 40 positions.
        int percent = static_cast<int>(done * 100 / total);
        if (percent == m_last)
            return;
        m_last = percent;
        const int width = 40;
        int filled = percent * width / 100;
        // "\r" returns to the start of the line. %.*s takes the first filled characters of the 40
        // '#' marks, and %*s pads the rest with blanks.
        std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "########################################",
                     width - filled, "", percent);
        std::fflush(stderr);
    }

private:
    bool m_enabled;
    // -1 means nothing has been drawn yet, so the first update always draws and the destructor
    // knows whether a line is open.
    int m_last = -1;
};

// The plug-in's dialogs answer from the command line, in order.
void passAnswers(const Options& o)
{
    // Both callers run this before loading the plug-in. "--answer a.wav --answer cancel" sets the
    // variable to "a.wav\ncancel\n", replacing any earlier value.
    if (o.answers.empty())
        return;
    std::string joined;
    for (const std::string& a : o.answers)
        joined += a + "\n";
    setenv(kAnswersVariable, joined.c_str(), 1);
}

int commandRender(const Options& o)
{
    // The order of the steps matters. Clashes between outputs and inputs are refused first, then
    // the inputs are read, the plug-in is loaded and prepared, the size is checked, both outputs
    // are opened, the piece is rendered, the chunk is saved, the plug-in is closed and finally the
    // files are committed.
    const std::vector<std::pair<std::string, std::string>> sources = {
        {"the MIDI file", o.midiPath}, {"the chunk file", o.chunkIn}, {"the bundle", o.bundles[0]}};
    refuseOutputOverInput(o.outPath, sources);
    refuseOutputOverInput(o.chunkOut, sources);
    // The second write would replace the first: refused before either.
    if (!o.chunkOut.empty() && sameOutputFile(o.outPath, o.chunkOut))
        fail("cannot write " + o.chunkOut + ": --chunk-out names the same file as --out " + o.outPath +
             " (give each its own name)");
    Inputs in = readInputs(o);
    passAnswers(o);
    // The host tempo at load is the tempo in force at second 0, whether fixed or from the file's
    // map.
    std::unique_ptr<Plugin> plugin = loadOrFail(o.bundles[0], MidiTimeline(in.midi, o.tempo).tempoAtSeconds(0.0));
    prepare(*plugin, o, in);

    const int32_t channels = plugin->numOutputs();
    // The same timeline drives the renderer's transport; scheduleMidi below uses the same file and
    // tempo.
    MidiTimeline timeline(in.midi, o.tempo);
    std::vector<ScheduledMidi> events = scheduleMidi(in.midi, o.rate, o.tempo);
    RenderOptions ro;
    ro.blockSize = o.block;
    ro.totalFrames = totalFrames(o, in.midi, events);
    // A WAV file's sizes are 32-bit: its data cannot pass 4 GiB.
    if (double(ro.totalFrames) * channels * sizeof(float) > double(UINT32_MAX) - 4096.0)
        fail("the render would last " + std::to_string(ro.totalFrames / o.rate) +
             " seconds, more than a WAV file can hold");
    std::vector<uint8_t> header;
    // The rate is already a whole number, so lround only changes its type. The header can still be
    // refused for the given channel count.
    if (!floatWavHeader(channels, static_cast<uint32_t>(std::lround(o.rate)), static_cast<uint64_t>(ro.totalFrames),
                        header))
        fail("cannot write " + o.outPath + ": " + std::to_string(channels) + " channels at " +
             std::to_string(o.rate) + " Hz make no WAV file");
    // Both outputs are opened before the render, so one that cannot be
    // written stops the command before it has cost any time.
    SafeFileWriter wav;
    // The header goes out first and the sample data follows block by block. Its sizes come from
    // totalFrames, so the render must deliver exactly that many frames.
    if (!wav.open(o.outPath) || !wav.write(header.data(), header.size()))
        fail(wav.error());
    SafeFileWriter chunkFile;
    if (!o.chunkOut.empty() && !chunkFile.open(o.chunkOut))
        fail(chunkFile.error());

    // One block of interleaved frames. The callback assumes it never receives more than --block
    // frames at a time.
    std::vector<float> interleaved(static_cast<size_t>(channels) * o.block);
    ProgressBar bar;
    Renderer renderer(*plugin, &timeline);
    bool heard = false;
    bool ok = renderer.render(
        events, ro,
        [&](float* const* outputs, int32_t frames) {
            // Turns the plug-in's planar outputs into frame-major order: sample f of channel c
            // lands at f × channels + c, so two channels give L0 R0 L1 R1.
            for (int32_t f = 0; f < frames; ++f)
                for (int32_t c = 0; c < channels; ++c)
                {
                    const float x = outputs[c][f];
                    // Becomes true once any sample is non-zero; it feeds the silence note at the
                    // end.
                    heard = heard || x != 0.0f;
                    interleaved[static_cast<size_t>(f) * channels + c] = x;
                }
            // WAV samples are little-endian, as this machine holds them.
            static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "WAV data is written as held in memory");
            // Returning false on a failed write stops the render, and the failure is reported from
            // wav.error().
            return wav.write(interleaved.data(), static_cast<size_t>(frames) * channels * sizeof(float));
        },
        [&](int64_t done, int64_t total) { bar.update(done, total); });
    if (!ok)
        fail(wav.error());
    // Processing stops before the chunk is read, so the saved state is the one after the last
    // rendered block.
    plugin->stop();

    if (!o.chunkOut.empty())
    {
        // A save that runs out of memory (the plug-in's, or our copy of a
        // chunk near 2 GiB) makes our instruments' memory guard raise its
        // stop alert: it belongs in the one line that says so.
        std::vector<uint8_t> chunk;
        bool outOfMemory = false;
        // Collects the alerts the plug-in raises while its chunk is being read; finish hands them
        // back.
        AlertWatch watch;
        try
        {
            chunk = plugin->getChunk(o.chunkOutPreset);
        }
        catch (const std::bad_alloc&)
        {
            outOfMemory = true;
        }
        const std::vector<std::string> alerts = watch.finish();
        // Only the first alert is quoted in the message.
        const std::string said = alerts.empty() ? std::string() : " (its alert \"" + alerts.front() + "\")";
        // Out of memory is either a std::bad_alloc during the copy, or an empty chunk alongside an
        // alert that says so.
        if (outOfMemory || (chunk.empty() && alertsSayOutOfMemory(alerts)))
            fail("not enough memory to save the plug-in's chunk for --chunk-out " + o.chunkOut);
        if (chunk.empty())
            fail("the plug-in gave no chunk for --chunk-out " + o.chunkOut + said);
        if (!chunkFile.write(chunk.data(), chunk.size()))
            fail(chunkFile.error());
    }
    // The product string is read while the plug-in is still loaded, because it is needed after the
    // reset below.
    const bool hint = !heard && o.chunkIn.empty() && plugin->isOurs();
    const std::string product = hint ? plugin->productString() : std::string();
    // The plug-in is closed before any output is put in place.
    plugin.reset();
    if (!o.chunkOut.empty())
    {
        // The WAV and the chunk belong together: both replace their old
        // files or neither does.
        std::string error;
        if (!SafeFileWriter::commitTogether({&wav, &chunkFile}, error))
            fail(error);
    }
    else if (!wav.commit())
        fail(wav.error());
    // QJ717 and ZF838 start with no sounds: a render without a bank or kit is
    // silence, which is easy to mistake for a fault.
    if (hint && product == "QJ717")
        std::fprintf(stderr, "zorvhost: note: QJ717 rendered silence: it has no samples until a bank is loaded; "
                             "give one with --chunk-in FILE.717 (qj717bank builds one from WAV or AIFF files)\n");
    else if (hint && product == "ZF838")
        std::fprintf(stderr, "zorvhost: note: ZF838 rendered silence: its pads have no sounds until a kit is "
                             "loaded; give one with --chunk-in FILE.838 (zf838kit builds one from WAV or AIFF "
                             "files)\n");
    return 0;
}

// Copied byte for byte through a pipe from the child to the parent, so it holds only plain values
// and a fixed name buffer.
struct BenchResult
{
    double audioSeconds;
    double cpuSeconds;
    int64_t frames;
    // Taken from ru_maxrss; printed divided by 1024 as MiB.
    long peakKiB;
    // Filled with vst_strncpy, which cuts longer effect names to fit the 64 bytes.
    char name[64];
};

// Reads the inputs once, prints the header, then forks one child per bundle. Each child loads,
// prepares and renders without output, timing the plug-in, and sends a BenchResult back. The
// parent reads the result, reaps the child and prints a row or a failure note. The result is 1 if
// any bundle failed.
int commandBench(const Options& o)
{
    Inputs in = readInputs(o);
    // The columns that scripts read keep their places; the cost per frame
    // comes last.
    std::printf("%-40s %-12s %10s %12s %12s %10s %12s\n", "bundle", "effect", "audio s", "cpu s", "realtime x",
                "peak MiB", "ns/sample");
    // The flush comes before any fork, so no child inherits and repeats a buffered copy of the
    // header.
    std::fflush(stdout);
    int status = 0;
    for (const std::string& bundle : o.bundles)
    {
        // Each instrument runs in its own process: its peak memory is its own
        // and a crash costs only its line.
        int fds[2];
        // A new pipe for each bundle; both ends are closed again before the next iteration.
        if (pipe(fds) != 0)
            fail("cannot create a pipe");
        pid_t pid = fork();
        if (pid < 0)
            fail("cannot fork");
        if (pid == 0)
        {
            // The child keeps only the write end and the parent only the read end. That way the
            // parent's read sees end-of-file once the child exits without writing.
            close(fds[0]);
            std::string error;
            HostState state;
            state.tempo = MidiTimeline(in.midi, o.tempo).tempoAtSeconds(0.0);
            std::unique_ptr<Plugin> plugin = Plugin::load(bundle, error, state);
            if (!plugin)
            {
                std::fprintf(stderr, "zorvhost: error: %s\n", error.c_str());
                // _exit skips the stdio flush and the destructors of the state the child copied
                // from the parent.
                _exit(1);
            }
            // A Failure here unwinds the child to main, which prints its line and returns. Nothing
            // reaches the pipe, so the parent prints "failed".
            prepare(*plugin, o, in);
            MidiTimeline timeline(in.midi, o.tempo);
            std::vector<ScheduledMidi> events = scheduleMidi(in.midi, o.rate, o.tempo);
            RenderOptions ro;
            ro.blockSize = o.block;
            ro.totalFrames = totalFrames(o, in.midi, events);
            BenchResult r;
            std::memset(&r, 0, sizeof(r));
            vst_strncpy(r.name, plugin->effectName().c_str(), sizeof(r.name));
            Renderer renderer(*plugin, &timeline);
            // No output or progress callback is given; the plug-in's CPU time is written into
            // r.cpuSeconds.
            renderer.render(events, ro, nullptr, nullptr, &r.cpuSeconds);
            r.audioSeconds = double(ro.totalFrames) / o.rate;
            r.frames = ro.totalFrames;
            plugin.reset();
            rusage usage;
            getrusage(RUSAGE_SELF, &usage);
            // The peak belongs to this child alone, which is why each bundle gets its own process.
            r.peakKiB = usage.ru_maxrss;
            ssize_t n = write(fds[1], &r, sizeof(r));
            // Status 0 only when the whole struct went into the pipe.
            _exit(n == static_cast<ssize_t>(sizeof(r)) ? 0 : 1);
        }
        close(fds[1]);
        BenchResult r;
        ssize_t got = 0;
        // Accumulates partial reads and retries on EINTR. It stops at end-of-file or an error,
        // leaving got short.
        while (got < static_cast<ssize_t>(sizeof(r)))
        {
            ssize_t n = read(fds[0], reinterpret_cast<char*>(&r) + got, sizeof(r) - got);
            if (n <= 0)
            {
                if (n < 0 && errno == EINTR)
                    continue;
                break;
            }
            got += n;
        }
        close(fds[0]);
        int childStatus = 0;
        // Reaps the child, and supplies the status that tells a crash from a failure.
        waitpid(pid, &childStatus, 0);
        if (got != static_cast<ssize_t>(sizeof(r)))
        {
            std::printf("%-40s %s\n", bundle.c_str(),
                        WIFSIGNALED(childStatus) ? "crashed" : "failed (see the error above)");
            status = 1;
            continue;
        }
        // Six decimals keep three significant digits for a peer that renders
        // the piece in a few milliseconds; the cost of one output frame
        // compares pieces of different lengths.
        double factor = r.cpuSeconds > 0.0 ? r.audioSeconds / r.cpuSeconds : INFINITY;
        // 0.5 CPU seconds over 441000 frames comes to about 1133.79 ns per frame.
        double nanoseconds = r.frames > 0 ? r.cpuSeconds * 1e9 / double(r.frames) : 0.0;
        std::printf("%-40s %-12s %10.3f %12.6f %12.1f %10.1f %12.2f\n", bundle.c_str(), r.name, r.audioSeconds,
                    r.cpuSeconds, factor, r.peakKiB / 1024.0, nanoseconds);
        std::fflush(stdout);
    }
    return status;
}

// A script's pictures and --png are open together until the end.
static_assert(kMaxScriptPictures + 1 <= SafeFileWriter::kMaxOpen, "the writer has no room for every picture");

// Everything that can be refused before the plug-in runs is checked first;
// the PNG is written only when the whole session succeeded. The script's
// own png lines are outputs like --png: the same refusals, the same writer,
// and all of them put in place together at the end.
int commandEditor(const Options& o)
{
    // The script path may be empty when no --script was given.
    const std::vector<std::pair<std::string, std::string>> inputs = {{"the editor script", o.scriptPath},
                                                                     {"the bundle", o.bundles[0]}};
    refuseOutputOverInput(o.pngPath, inputs);
    std::vector<uint8_t> scriptBytes;
    std::vector<ScriptPicture> asked;
    EditorOptions eo;
    eo.window = o.window;
    if (!o.scriptPath.empty())
    {
        struct stat st;
        std::string reason;
        // A directory or device path is refused by name. If stat itself fails, readFile reports
        // why.
        if (stat(o.scriptPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            reason = "not a file";
        if (!reason.empty() || !readFile(o.scriptPath, kMaxScriptFileBytes, "an editor script", scriptBytes, reason))
            fail("cannot read the editor script " + o.scriptPath + ": " + reason);
        // The view points into scriptBytes, which lives until this function returns and so
        // outlives runEditor.
        eo.script = std::string_view(reinterpret_cast<const char*>(scriptBytes.data()), scriptBytes.size());
        eo.scriptName = o.scriptPath;
        eo.scriptStorage = &scriptBytes;
        std::string error;
        // The script's png lines are listed before the plug-in runs, so their outputs can be
        // checked and opened first.
        if (!scriptPictures(eo.script, asked, error))
            fail(o.scriptPath + ": " + error);
    }
    for (size_t k = 0; k < asked.size(); ++k)
    {
        const ScriptPicture& p = asked[k];
        const std::string where = o.scriptPath + ", line " + std::to_string(p.line) + ": ";
        try
        {
            // A clash is re-raised with the script's file and line put in front of the message.
            refuseOutputOverInput(p.path, inputs);
        }
        catch (const Failure& f)
        {
            fail(where + f.message);
        }
        if (sameOutputFile(p.path, o.pngPath))
            fail(where + "cannot write " + p.path + ": it names the same file as --png " + o.pngPath +
                 " (give each picture its own name)");
        // Each picture is compared only with the ones before it, so every pair is checked once.
        for (size_t j = 0; j < k; ++j)
            if (sameOutputFile(p.path, asked[j].path))
                fail(where + "cannot write " + p.path + ": it names the same file as line " +
                     std::to_string(asked[j].line) + " (give each picture its own name)");
    }
    // All writers are opened before loading, so an output that cannot be written costs no editor
    // session.
    SafeFileWriter png;
    if (!png.open(o.pngPath))
        fail(png.error());
    // Held through unique_ptr so each writer keeps its address while the vector grows; the
    // pointers gathered in all rely on that.
    std::vector<std::unique_ptr<SafeFileWriter>> pictures;
    for (const ScriptPicture& p : asked)
    {
        pictures.push_back(std::make_unique<SafeFileWriter>());
        if (!pictures.back()->open(p.path))
            fail(o.scriptPath + ", line " + std::to_string(p.line) + ": " + pictures.back()->error());
    }
    passAnswers(o);
    std::unique_ptr<Plugin> plugin = loadOrFail(o.bundles[0]);
    // An editor bundle may set up its GUI libraries before its editor opens
    // (or fails to): they keep state that must not outlive their code, also
    // when the command stops early.
    plugin->keepLoaded();
    std::string error;
    // Started at --rate and --block (44100 and 512 by default) before the editor opens.
    if (!plugin->startChecked(o.rate, o.block, error))
        fail(error);
    EditorResult result;
    // Fills result.png and result.pictures; the pictures match the script's png lines by position.
    if (!runEditor(*plugin, eo, result, error))
        fail(error);
    plugin.reset();
    if (result.pictures.size() != pictures.size())
        fail("the editor wrote " + std::to_string(result.pictures.size()) + " of the script's " +
             std::to_string(pictures.size()) + " pictures");
    std::vector<SafeFileWriter*> all;
    for (size_t k = 0; k < pictures.size(); ++k)
    {
        if (result.pictures[k].empty())
            fail(o.scriptPath + ", line " + std::to_string(asked[k].line) + ": the editor wrote no picture for " +
                 asked[k].path);
        if (!pictures[k]->write(result.pictures[k].data(), result.pictures[k].size()))
            fail(pictures[k]->error());
        all.push_back(pictures[k].get());
    }
    if (!png.write(result.png.data(), result.png.size()))
        fail(png.error());
    // With no script pictures, the --png file is committed alone.
    if (all.empty())
    {
        if (!png.commit())
            fail(png.error());
        return 0;
    }
    // --png joins the pictures, so every picture and the window are put in place together or not
    // at all.
    all.push_back(&png);
    if (!SafeFileWriter::commitTogether(all, error))
        fail(error);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // -f and --force are taken out first; parseOptions would otherwise call them unknown.
    argc = takeForceOption(argc, argv);
    // Runs outside the try block: its errors leave through std::exit with status 2.
    Options o = parseOptions(argc, argv);
    try
    {
        int status = 0;
        if (o.command == "info")
            status = commandInfo(o);
        else if (o.command == "render")
            status = commandRender(o);
        else if (o.command == "editor")
            status = commandEditor(o);
        else
            status = commandBench(o);
        // A change of the floating-point control state found while the
        // plug-in closed (ZORVHOST_CHECK_FP_CONTROL).
        const std::string change = takeUnreportedFpControlChange();
        // Checked only after the command returns normally; a change it reports turns the exit
        // status into 1.
        if (!change.empty())
        {
            std::fprintf(stderr, "zorvhost: error: %s\n", printableText(change).c_str());
            return 1;
        }
        return status;
    }
    catch (const Failure& f)
    {
        // printableText keeps the message on one printable line.
        std::fprintf(stderr, "zorvhost: error: %s\n", printableText(f.message).c_str());
        return f.code;
    }
    catch (const std::bad_alloc&)
    {
        // A std::bad_alloc from any command ends here, named after the command that ran.
        std::fprintf(stderr, "zorvhost: error: not enough memory for this %s (the plug-in or its input asked for "
                             "more than the system gives)\n", o.command.c_str());
        return 1;
    }
    catch (const std::exception& e)
    {
        // Whatever a library throws still ends as one line.
        std::fprintf(stderr, "zorvhost: error: %s\n", printableText(e.what()).c_str());
        return 1;
    }
}
