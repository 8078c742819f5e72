// Every tool speaks the same way: --help prints the usage and exits 0; a
// usage error is one line naming the option and pointing at --help (exit 2);
// any other error is one line naming the file or option and the reason
// (exit 1); and after an error nothing is written.
#include "tests/common/scratchfolder.h"
#include "tests/tools/host/hostrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/sysmacros.h>
#include <thread>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <sys/resource.h>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{

// A sanitizer reserves terabytes of address space: a limit on it would stop
// the tool before it starts.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
const bool kSanitized = true;
#else
const bool kSanitized = false;
#endif
#else
const bool kSanitized = false;
#endif

const std::string kHost = ZORVHOST_PATH;
const std::string kBank = QJ717BANK_PATH;
const std::string kKit = ZF838KIT_PATH;
const std::string kTables = YP959TABLES_PATH;
const std::string kYP646Midi = YP646MIDI_PATH;
const std::string kQJ717 = std::string(ZORV_PLUGIN_DIR) + "/QJ717.so";
const std::string kYP959 = std::string(ZORV_PLUGIN_DIR) + "/YP959.so";
// fsync() and rename() that fail for one named file (tests/tools/common).
const std::string kFailCalls = FAILCALLS_PATH;
// Other vendors' instruments (scripts/setup.sh installs them).
const std::string kAmsynth = "/usr/lib/vst/amsynth_vst.so";
const std::string kNekobi = "/usr/lib/vst/Nekobi-vst.so";

std::vector<std::string> listFolder(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str()))
    {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A 16-bit (or other width) WAV file of a few frames.
std::string wav(int channels, int bits)
{
    std::string w;
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; i++) w += char(v >> (8 * i)); };
    auto put16 = [&](uint32_t v) { w += char(v); w += char(v >> 8); };
    const uint32_t frames = 64, block = uint32_t(channels * bits / 8), data = frames * block;
    w += "RIFF";
    put32(36 + data);
    w += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(uint32_t(channels));
    put32(44100);
    put32(44100 * block);
    put16(block);
    put16(uint32_t(bits));
    w += "data";
    put32(data);
    for (uint32_t i = 0; i < data; i++)
        w += char((i * 37) & 0x7F);
    return w;
}

// A mono 16-bit WAV of 64 frames whose header claims nData bytes of samples
// (and a RIFF size to match).
std::string wavClaiming(uint32_t nData)
{
    std::string w = wav(1, 16);
    for (int i = 0; i < 4; ++i)
    {
        w[4 + i] = char((36 + nData) >> (8 * i));
        w[40 + i] = char(nData >> (8 * i));
    }
    return w;
}

class ToolMessages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mono16 = inputs.write("mono16.wav", wav(1, 16));
        stereo16 = inputs.write("stereo16.wav", wav(2, 16));
        mono24 = inputs.write("mono24.wav", wav(1, 24));
        silent = inputs.write("silent.wav", wav(0, 16));
        text = inputs.write("text.wav", std::string("this is no audio file\n"));
        empty = inputs.write("empty.bin", std::string());
        // Cut inside the format header: in "fmt " of a WAV, in "COMM" of an AIFF.
        cutWav = inputs.write("cut.wav", wav(1, 16).substr(0, 30));
        cutAiff = inputs.write("cut.aif", std::string("FORM\0\0\0\x40" "AIFFCOMM\0\0\0\x12\0\1", 22));
        mid = inputs.write("song.mid", std::string("MThd\0\0\0\6\0\0\0\1\1\xE0MTrk\0\0\0\4\0\xFF\x2F\0", 26));
        // Headers that claim more samples than the files hold: a stream's
        // "unknown length", and a claim just past a bank's limit.
        claimsAll = inputs.write("claims-all.wav", wavClaiming(0xFFFFFFFFu));
        claimsHalf = inputs.write("claims-half.wav", wavClaiming(0x80000000u));
    }

    ScratchFolder inputs;
    ScratchFolder output;   // the tools write only here; it stays empty after an error
    std::string mono16, stereo16, mono24, silent, text, empty, mid, cutWav, cutAiff, claimsAll, claimsHalf;
};

TEST_F(ToolMessages, BadInvocationsSayWhatIsWrongInOneLine)
{
    const std::string out = output.file("out");
    const std::string missing = inputs.file("missing.wav");
    const struct
    {
        std::string tool;
        std::vector<std::string> args;
        int exitCode;
        std::vector<std::string> words;   // each must be in the line
    } cases[] = {
        // qj717bank
        {kBank, {}, 2, {"nothing to build", "--out"}},
        {kBank, {"--bogus"}, 2, {"unknown option", "--bogus"}},
        {kBank, {"--out"}, 2, {"--out", "wants a value"}},
        {kBank, {"--out", out, "--out", out}, 2, {"--out", "given twice"}},
        {kBank, {"--out", out, "--demo", out}, 2, {"only one of", "--out", "--demo"}},
        {kBank, {"--out", out, "--param", "705=0.5"}, 2, {"--param 705=0.5", "no parameter 705", "0 to 704"}},
        {kBank, {"--out", out, "--param", "3=1.5"}, 2, {"--param 3=1.5", "value", "0 to 1"}},
        {kBank, {"--out", out, "--param", "3"}, 2, {"--param", "INDEX=VALUE"}},
        {kBank, {"--out", out, "--param", "3=0.5", "--param", "3=0.6"}, 2, {"--param 3", "given twice"}},
        {kBank, {"--out", out, "--zone", mono16}, 2, {"--zone", "FILE:KEYMAP:LOW:HIGH:ROOT"}},
        {kBank, {"--out", out, "--zone", mono16 + ":16:0:127:60"}, 2, {"--zone", "key map 16", "0 to 15"}},
        {kBank, {"--out", out, "--zone", mono16 + ":0:0:128:60"}, 2, {"high note 128", "0 to 127"}},
        {kBank, {"--out", out, "--zone", mono16 + ":0:0:127:60:5"}, 2, {"play mode 5", "0 to 4"}},
        {kBank, {"--out", out, "--zone", mono16 + ":0:90:20:60"}, 2, {"low note 90", "above the high note 20"}},
        {kBank, {"--out", out, "--zone", missing + ":0:0:127:60"}, 1, {"cannot read " + missing, "No such file"}},
        {kBank, {"--out", out, "--zone", mono24 + ":0:0:127:60"}, 1, {mono24, "24-bit mono WAV", "16-bit"}},
        {kBank, {"--out", out, "--zone", text + ":0:0:127:60"}, 1, {text, "not a WAV or AIFF file"}},
        {kBank, {"--out", out, "--zone", cutWav + ":0:0:127:60"}, 1,
         {cutWav + ": a WAV file cut short inside its header (truncated)"}},
        {kBank, {"--out", out, "--zone", silent + ":0:0:127:60"}, 1,
         {silent, "16-bit 0-channel WAV", "mono or stereo"}},
        {kBank, {"--out", out, "--zone", mono16 + ":0:0:60:60", "--zone", stereo16 + ":0:0:60:60"}, 1,
         {stereo16, "key map 0 already has zones covering notes 0 to 60"}},
        {kBank, {"--out", inputs.file("no/such/folder/out.717"), "--zone", mono16 + ":0:0:127:60"}, 1,
         {"cannot write", "no/such/folder/out.717", "No such file"}},
        // Damaged, not too big: what a header claims counts only as far as
        // the file goes.
        {kBank, {"--out", out, "--zone", claimsAll + ":0:0:127:60"}, 1,
         {claimsAll + ": a 16-bit mono WAV file that cannot be read (damaged, or no samples)"}},
        {kBank, {"--out", out, "--zone", claimsHalf + ":0:0:63:60", "--zone", claimsHalf + ":1:0:63:60"}, 1,
         {claimsHalf + ": a 16-bit mono WAV file that cannot be read (damaged, or no samples)"}},
        // zf838kit
        {kKit, {}, 2, {"no kit file given"}},
        {kKit, {out, "--bogus"}, 2, {"unknown option", "--bogus"}},
        {kKit, {out, "--pad"}, 2, {"--pad", "wants a value"}},
        {kKit, {out, "second.838"}, 2, {"unexpected argument", "second.838"}},
        {kKit, {out, "--pad", "17=" + mono16}, 2, {"no pad 17", "1 to 16"}},
        {kKit, {out, "--pad", "x" + mono16}, 2, {"--pad", "N=FILE"}},
        {kKit, {out, "--pad", "1=" + mono16, "--pad", "1=" + mono16}, 2, {"--pad 1", "given twice"}},
        {kKit, {out, "--param", "0=2"}, 2, {"--param 0=2", "value", "0 to 1"}},
        {kKit, {out, "--param", "420=0.5"}, 2, {"no parameter 420", "0 to 419"}},
        {kKit, {out, "--demo-midi", out}, 2, {"--demo-midi", "no kit file"}},
        {kKit, {out, "--pad", "1=" + missing}, 1, {"cannot read " + missing, "No such file"}},
        {kKit, {out, "--pad", "2=" + mono24}, 1, {mono24, "24-bit mono WAV", "16-bit mono"}},
        {kKit, {out, "--pad", "3=" + stereo16}, 1, {stereo16, "stereo", "mono"}},
        {kKit, {out, "--pad", "4=" + text}, 1, {text, "not a WAV or AIFF file"}},
        {kKit, {out, "--pad", "4=" + cutWav}, 1, {cutWav + ": a WAV file cut short inside its header (truncated)"}},
        {kKit, {out, "--pad", "4=" + cutAiff}, 1, {cutAiff + ": an AIFF file cut short inside its header (truncated)"}},
        {kKit, {out, "--pad", "5=" + claimsAll}, 1,
         {claimsAll + ": a 16-bit mono file that cannot be read (damaged, or no samples)"}},
        {kKit, {out, "--pad", "5=" + claimsHalf, "--pad", "6=" + claimsAll}, 1,
         {claimsHalf + ": a 16-bit mono file that cannot be read (damaged, or no samples)"}},
        {kKit, {inputs.file("no/such/folder/kit.838"), "--pad", "1=" + mono16}, 1,
         {"cannot write", "no/such/folder/kit.838", "No such file"}},
        {kKit, {"help"}, 2, {"'help'", "kit file name"}},
        {kKit, {"bogus"}, 2, {"nothing to put in the kit 'bogus'", "--pad"}},
        {kKit, {"demo"}, 2, {"nothing to put in the kit 'demo'", "--pad"}},
        {kKit, {out, "--param", "0=0x0.8"}, 2, {"--param 0=0x0.8", "0 to 1"}},
        // zorvhost
        {kHost, {}, 2, {"no command given"}},
        {kHost, {"play", kQJ717}, 2, {"unknown command", "play"}},
        {kHost, {"render", kQJ717, "--midi", mid}, 2, {"render needs", "--out"}},
        {kHost, {"render", kQJ717, "--midi", mid, "--out", out, "--bogus"}, 2, {"unknown option", "--bogus"}},
        {kHost, {"render", kQJ717, "--midi", mid, "--out", out, "--rate", "48000", "--rate", "44100"}, 2,
         {"--rate", "given twice"}},
        {kHost, {"render", kQJ717, "--midi", mid, "--midi", mid, "--out", out}, 2, {"--midi", "given twice"}},
        {kHost, {"render", kQJ717, "--midi", mid, "--out", out, "--out", out}, 2, {"--out", "given twice"}},
        {kHost, {"render", kQJ717, "--midi", mid, "--out", out, "--chunk-in", empty, "--chunk-in", empty}, 2,
         {"--chunk-in", "given twice"}},
        {kHost, {"render", kQJ717, "--midi", mid, "--out", out, "--rate", "fast"}, 2, {"--rate", "sample rate"}},
        // A WAV header holds whole hertz; strtod would read hex, blanks, inf.
        {kHost, {"render", kQJ717, "--midi", mid, "--out", out, "--rate", "44100.5"}, 2, {"--rate", "whole hertz"}},
        {kHost, {"render", kQJ717, "--midi", mid, "--out", out, "--tail", "0x10"}, 2, {"--tail", "seconds"}},
        {kHost, {"render", kQJ717, "--midi", mid, "--out", out, "--tail", " 1"}, 2, {"--tail", "seconds"}},
        {kHost, {"render", kQJ717, "--midi", mid, "--out", out, "--tempo", "inf"}, 2, {"--tempo"}},
        {kHost, {"render", kQJ717, "--midi", mid, "--out", out, "--block", "+64"}, 2, {"--block"}},
        {kHost, {"render", kQJ717, "--midi", mid, "--out", out, "--param", "3=2"}, 2, {"--param", "0 to 1"}},
        {kHost, {"render", kQJ717, "--midi", mid, "--out", out, "--param", "705=0.5"}, 1,
         {"parameter 705 does not exist"}},
        {kHost, {"render", kQJ717, "--midi", missing, "--out", out}, 1, {missing}},
        {kHost, {"render", kQJ717, "--midi", mid, "--out", out, "--chunk-in", missing}, 1,
         {"cannot read the chunk file " + missing, "No such file"}},
        {kHost, {"render", kQJ717, "--midi", mid, "--out", out, "--chunk-in", empty}, 1, {empty, "is empty"}},
        // yp959tables, yp646midi
        {kTables, {}, 2, {"SAW.zorv SQUARE.zorv"}},
        {kTables, {"--bogus"}, 2, {"unknown option", "--bogus"}},
        {kTables, {out, "--bogus", out}, 2, {"unknown option", "--bogus"}},
        {kTables, {output.path(), out}, 1, {"cannot write " + output.path(), "it is a folder"}},
        {kTables, {out, out}, 1, {"cannot write " + out, "the same file"}},
        {kTables, {inputs.file("no/such/folder/saw.zorv"), out}, 1,
         {"cannot write", "no/such/folder/saw.zorv", "No such file"}},
        {kYP646Midi, {}, 2, {"bench, demo or idle"}},
        {kYP646Midi, {"song", out}, 2, {"bench, demo or idle"}},
        {kYP646Midi, {"demo"}, 2, {"one output file"}},
        {kYP646Midi, {"demo", inputs.file("no/such/folder/demo.mid")}, 1,
         {"cannot write", "no/such/folder/demo.mid", "No such file"}},
    };
    for (const auto& c : cases)
    {
        std::string line = c.tool.substr(c.tool.find_last_of('/') + 1);
        for (const std::string& a : c.args)
            line += " " + a;
        SCOPED_TRACE(line);
        const RunResult r = runHost(c.tool, c.args, inputs.path());
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        const std::string prefix = c.tool.substr(c.tool.find_last_of('/') + 1) + ": error: ";
        EXPECT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        for (const std::string& w : c.words)
            EXPECT_NE(r.err.find(w), std::string::npos) << "'" << w << "' in: " << r.err;
        const std::string pointer = "see " + c.tool.substr(c.tool.find_last_of('/') + 1) + " --help";
        EXPECT_EQ(r.err.find(pointer) != std::string::npos, c.exitCode == 2) << r.err;
        EXPECT_TRUE(listFolder(output.path()).empty()) << "nothing written";
    }
}

TEST_F(ToolMessages, HelpPrintsTheUsageAndSucceeds)
{
    for (const std::string& tool : {kHost, kBank, kKit, kTables, kYP646Midi})
        for (const char* option : {"--help", "-h"})
        {
            SCOPED_TRACE(tool + " " + option);
            const RunResult r = runHost(tool, {option}, inputs.path());
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(r.out.rfind("usage:\n", 0), 0u) << r.out;
            EXPECT_TRUE(r.err.empty()) << r.err;
        }
    // zorvhost's usage explains each command and option on a line of its own.
    const std::string usage = runHost(kHost, {"--help"}, inputs.path()).out;
    for (const char* entry : {"  info ", "  render ", "  bench ", "  editor ", "  --midi ", "  --out ", "  --rate ",
                              "  --block ", "  --tempo ", "  --param ", "  --program ", "  --chunk-in ",
                              "  --chunk-out ", "  --answer ", "  --tail ", "  --png ", "  --script ", "  --window ",
                              "  -f, --force ", "  -h, --help "})
        EXPECT_NE(usage.find(std::string("\n") + entry), std::string::npos) << "'" << entry << "' in:\n" << usage;
    // Also after other arguments, even wrong ones.
    const RunResult r = runHost(kKit, {"kit.838", "--pad", "99=x", "--help"}, inputs.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.rfind("usage:\n", 0), 0u);
    EXPECT_TRUE(listFolder(output.path()).empty());
}

// --demo and --load write into a folder of their own naming, made (with its
// parents) when missing, as scripts/demo.sh would make it.
TEST_F(ToolMessages, DemoAndLoadMakeTheirFolder)
{
    for (const char* option : {"--demo", "--load"})
    {
        SCOPED_TRACE(option);
        const std::string folder = output.file(std::string(option + 2) + "/pieces");
        const RunResult r = runHost(kBank, {option, folder}, inputs.path());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const std::string stem = folder + "/" + (option + 2);
        EXPECT_GT(slurp(stem + ".717").size(), 1000u);
        EXPECT_EQ(slurp(stem + ".mid").substr(0, 4), "MThd");
    }
}

// The tools write through the shared safe writer: a full disk part way
// through leaves the old file as it was and no temporary file; a file that a
// fixed temporary name would have hit stays untouched.
TEST_F(ToolMessages, AFullDiskKeepsTheOldFileAndNeighboursAreNeverTouched)
{
    const struct
    {
        std::string tool;
        std::vector<std::string> args;   // OUT stands for the output file
    } cases[] = {
        {kBank, {"--out", "OUT", "--zone", "MONO:0:0:127:60"}},
        {kKit, {"OUT", "--pad", "1=MONO"}},
        {kHost, {"render", kQJ717, "--midi", "MID", "--out", "OUT", "--tail", "1"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tool);
        ScratchFolder folder;
        const std::string out = folder.write("out.file", std::string("the user's old file"));
        folder.write("out.file.tmp", std::string("the user's other file"));
        std::vector<std::string> args;
        for (std::string a : c.args)
        {
            if (a == "OUT")
                a = out;
            else if (a == "MID")
                a = mid;
            else if (a.find("MONO") != std::string::npos)
                a.replace(a.find("MONO"), 4, mono16);
            args.push_back(a);
        }
        // The disk fills after 2000 bytes of any file (a limit on the file
        // size: the kernel refuses the write as a full disk does). The tool
        // starts with SIGXFSZ's default action, which would kill it: it
        // ignores the signal itself, so the write fails and is reported.
        RunResult r = runHost(c.tool, args, inputs.path(), [] {
            std::signal(SIGXFSZ, SIG_DFL);
            rlimit limit{2000, 2000};
            setrlimit(RLIMIT_FSIZE, &limit);
        });
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("cannot write " + out + ": "), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_EQ(slurp(out), "the user's old file");
        EXPECT_EQ(slurp(folder.file("out.file.tmp")), "the user's other file");
        EXPECT_EQ(listFolder(folder.path()), (std::vector<std::string>{"out.file", "out.file.tmp"}));

        // With room, the output replaces the old file and nothing else changes.
        r = runHost(c.tool, args, inputs.path());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(slurp(out), "the user's old file");
        EXPECT_EQ(slurp(folder.file("out.file.tmp")), "the user's other file");
        EXPECT_EQ(listFolder(folder.path()), (std::vector<std::string>{"out.file", "out.file.tmp"}));
    }
}

// What a user types by mistake never costs an input: a folder given as the
// MIDI file, an output that is one of the inputs (by its own name, through a
// symbolic link or a hard link), another vendor's editor asked for without a
// window, a binary file given as the editor script. Each is one line, exit 1,
// every input as it was and nothing written.
TEST_F(ToolMessages, CarelessInvocationsStopInOneLineAndLeaveTheInputsAlone)
{
    const std::string folder = inputs.file("songs");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string midLink = inputs.file("song-link.mid"), monoLink = inputs.file("mono-link.wav");
    const std::string monoHard = inputs.file("mono-hard.wav");
    ASSERT_EQ(symlink(mid.c_str(), midLink.c_str()), 0);
    ASSERT_EQ(symlink(mono16.c_str(), monoLink.c_str()), 0);
    ASSERT_EQ(link(mono16.c_str(), monoHard.c_str()), 0);
    const std::string bank = inputs.write("bank.717", std::string("not read: the refusal comes first"));
    const std::string script = inputs.write("binary.txt", std::string("\x1b]0;title\x07\x01\xff\xfe\n"));
    // A line of a mebibyte of NUL bytes, a bank given as the script (binary,
    // no newline in it), a bad line after good ones: each named by its
    // number and quoted in a few dozen bytes.
    const std::string nulLine = inputs.write("nul.txt", std::string(1 << 20, '\0') + "\n");
    std::string bankBytes(74617, '\0');
    for (size_t i = 0; i < bankBytes.size(); ++i)
        bankBytes[i] = char(i % 251 == '\n' ? 0 : i % 251);
    const std::string bankScript = inputs.write("bank-as-script.717", bankBytes);
    const std::string thirdBad = inputs.write("third.txt", std::string("idle\n# fine so far\nclick x 2\n"));
    // png lines that cannot say which file: never written under a shorter name.
    auto pngLine = [&](const std::string& name, const std::string& line) {
        return inputs.write(name, "idle\npng " + line + "\n");
    };
    const std::string blankName = pngLine("blank.txt", output.file("my") + " file.png");
    const std::string hashName = pngLine("hash.txt", output.file("take#2.png"));
    const std::string openQuote = pngLine("open.txt", "\"" + output.file("open.png"));
    const std::string afterQuote = pngLine("after.txt", "\"" + output.file("a.png") + "\" " + output.file("b.png"));
    // One note, a beat long.
    const std::string note = inputs.write(
        "note.mid", std::string("MThd\0\0\0\6\0\0\0\1\1\xE0"
                                "MTrk\0\0\0\x0D\0\x90\x3C\x64\x83\x60\x80\x3C\0\0\xFF\x2F\0",
                                35));
    const std::string png = output.file("window.png");
    // Two outputs that are one file, however it is spelled.
    const std::string wavOut = output.file("out.wav");
    const std::string wavOutAgain = output.path() + "/../" + output.path().substr(output.path().rfind('/') + 1) +
                                    "/./out.wav";
    const std::string outLink = inputs.file("out-link.wav");
    ASSERT_EQ(symlink(wavOut.c_str(), outLink.c_str()), 0);
    ScratchFolder capture;   // the tools' stdout and stderr, and a home folder
    // amsynth says on stderr when it cannot make its folder in there.
    std::filesystem::create_directories(capture.file(".local/share"));
    const struct
    {
        std::string tool;
        std::vector<std::string> args;
        std::vector<std::string> words;   // each must be in the line
        std::string needs = "";           // a file that must exist, else the case is skipped
    } cases[] = {
        {kHost, {"render", kQJ717, "--midi", folder, "--out", output.file("out.wav")}, {folder, "it is a folder"}},
        {kHost, {"bench", kQJ717, "--midi", folder}, {folder, "it is a folder"}},
        {kHost, {"render", kQJ717, "--midi", mid, "--out", mid}, {"cannot write " + mid, "the MIDI file " + mid}},
        {kHost, {"render", kQJ717, "--midi", mid, "--out", midLink}, {"cannot write " + midLink, "the MIDI file"}},
        {kHost, {"render", kQJ717, "--midi", midLink, "--out", mid}, {"cannot write " + mid, "the MIDI file"}},
        {kHost, {"render", kQJ717, "--midi", mid, "--out", output.file("out.wav"), "--chunk-in", bank, "--chunk-out",
                 bank},
         {"cannot write " + bank, "the chunk file " + bank}},
        {kHost, {"render", kQJ717, "--midi", mid, "--out", mono16, "--chunk-in", monoHard},
         {"cannot write " + mono16, "the chunk file " + monoHard}},
        {kBank, {"--out", mono16, "--zone", mono16 + ":0:0:127:60"}, {"cannot write " + mono16, "the sample file"}},
        {kBank, {"--out", monoLink, "--zone", stereo16 + ":0:0:59:60", "--zone", mono16 + ":0:60:127:60"},
         {"cannot write " + monoLink, "the sample file " + mono16}},
        {kKit, {mono16, "--pad", "1=" + mono16}, {"cannot write " + mono16, "the sample file"}},
        {kKit, {monoHard, "--pad", "2=" + monoLink}, {"cannot write " + monoHard, "the sample file " + monoLink}},
        {kHost, {"render", kQJ717, "--midi", note, "--out", output.file("out.wav"), "--tempo", "1e-300"},
         {"more than a WAV file can hold"}},
        {kHost, {"render", kQJ717, "--midi", mid, "--out", wavOut, "--chunk-out", wavOut},
         {"cannot write " + wavOut, "same file as --out"}},
        {kHost, {"render", kQJ717, "--midi", mid, "--out", wavOut, "--chunk-out", wavOutAgain},
         {"cannot write " + wavOutAgain, "same file as --out"}},
        {kHost, {"render", kQJ717, "--midi", mid, "--out", outLink, "--chunk-out", wavOut},
         {"cannot write " + wavOut, "same file as --out " + outLink}},
        {kTables, {wavOut, outLink}, {"cannot write " + outLink, "the same file as " + wavOut}},
        {kHost, {"editor", kAmsynth, "--png", png}, {kAmsynth, "--window"}, kAmsynth},
        {kHost, {"editor", kNekobi, "--png", png}, {kNekobi, "--window"}, kNekobi},
        {kHost, {"editor", kQJ717, "--png", png, "--script", script},
         {script, "script line 1", "\\x1B]0;title\\x07\\x01\\xFF\\xFE"}},
        {kHost, {"editor", kQJ717, "--png", png, "--script", nulLine},
         {nulLine + ": script line 1: cannot read \"" + "\\x00\\x00\\x00",
          "\"... (a line of 1048576 bytes)"}},
        {kHost, {"editor", kQJ717, "--png", png, "--script", bankScript},
         {bankScript + ": script line 1: cannot read \"", "\"... (a line of 74617 bytes)"}},
        {kHost, {"editor", kQJ717, "--png", png, "--script", thirdBad}, {thirdBad + ": script line 3", "\"click x 2\""}},
        {kHost, {"editor", kQJ717, "--png", png, "--script", blankName},
         {blankName + ": script line 2: words after the png name", "png \"my file.png\""}},
        {kHost, {"editor", kQJ717, "--png", png, "--script", hashName}, {hashName + ": script line 2: a '#' in the png name"}},
        {kHost, {"editor", kQJ717, "--png", png, "--script", openQuote},
         {openQuote + ": script line 2: the png name's quote is not closed"}},
        {kHost, {"editor", kQJ717, "--png", png, "--script", afterQuote},
         {afterQuote + ": script line 2: more than a comment follows the png name's closing quote"}},
    };
    // Every input, byte for byte, and the links as links.
    auto snapshot = [&] {
        std::map<std::string, std::string> files;
        for (const std::string& name : listFolder(inputs.path()))
        {
            const std::string path = inputs.file(name);
            struct stat st;
            lstat(path.c_str(), &st);
            files[name] = S_ISLNK(st.st_mode) ? "link" : S_ISDIR(st.st_mode) ? "folder" : slurp(path);
        }
        return files;
    };
    const std::map<std::string, std::string> before = snapshot();
    for (const auto& c : cases)
    {
        std::string line = c.tool.substr(c.tool.find_last_of('/') + 1);
        for (const std::string& a : c.args)
            line += " " + a;
        SCOPED_TRACE(line);
        struct stat st;
        if (!c.needs.empty() && stat(c.needs.c_str(), &st) != 0)
            continue;
        // Other vendors' libraries are not built with our sanitizers, and
        // may keep files in a home folder of their own.
        const RunResult r = runHost(c.tool, c.args, capture.path(), [&] {
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            setenv("HOME", capture.path().c_str(), 1);
        });
        EXPECT_EQ(r.exitCode, 1) << r.err;
        const std::string prefix = c.tool.substr(c.tool.find_last_of('/') + 1) + ": error: ";
        EXPECT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        for (const std::string& w : c.words)
            EXPECT_NE(r.err.find(w), std::string::npos) << "'" << w << "' in: " << r.err;
        for (char ch : r.err.substr(0, r.err.size() - 1))
            EXPECT_FALSE((unsigned char)ch < 0x20 || ch == 0x7F) << "a control byte in: " << r.err;
        // A line to read, whatever the input was.
        EXPECT_LT(r.err.size(), 1024u) << r.err.substr(0, 1024);
        EXPECT_EQ(snapshot(), before);
        EXPECT_TRUE(listFolder(output.path()).empty()) << "nothing written";
    }
}

// Reads a FIFO until dropped, so a tool writing to it never waits; opened
// without waiting, so a tool that never opens it costs nothing.
class FifoDrain
{
public:
    explicit FifoDrain(const std::string& path) : m_fd(open(path.c_str(), O_RDONLY | O_NONBLOCK))
    {
        m_thread = std::thread([this] {
            char buffer[65536];
            for (bool last = false; !last;)
            {
                last = m_stop.load();
                ssize_t n;
                while ((n = read(m_fd, buffer, sizeof(buffer))) > 0)
                    m_bytes += size_t(n);
                if (!last)
                    usleep(1000);
            }
        });
    }
    ~FifoDrain()
    {
        m_stop = true;
        m_thread.join();
        close(m_fd);
    }
    size_t bytes() const { return m_bytes.load(); }

private:
    int m_fd;
    std::atomic<bool> m_stop{false};
    std::atomic<size_t> m_bytes{0};
    std::thread m_thread;
};

// Every tool's output may be a FIFO, a device node or a symbolic link: the
// bytes go through it or to the file it names, and it stays what it was.
// The device is a null device of the test's own, made where the test may
// make one (as root, on a folder that allows devices).
TEST_F(ToolMessages, DevicesFifosAndLinksGivenAsOutputsStayWhatTheyAre)
{
    const struct
    {
        std::string tool;
        std::vector<std::string> args;   // OUT: the node or link; OTHER: a plain file beside it
    } cases[] = {
        {kBank, {"--out", "OUT", "--zone", mono16 + ":0:0:127:60"}},
        {kKit, {"OUT", "--pad", "1=" + mono16}},
        {kHost, {"render", kQJ717, "--midi", mid, "--out", "OUT", "--tail", "0.1"}},
        {kHost, {"render", kQJ717, "--midi", mid, "--out", "OTHER", "--chunk-out", "OUT", "--tail", "0.1"}},
        {kTables, {"OUT", "OTHER"}},
        {kTables, {"OTHER", "OUT"}},
        {kYP646Midi, {"demo", "OUT"}},
    };
    for (const std::string kind : {"fifo", "device", "link"})
        for (const auto& c : cases)
        {
            std::string line = kind + ": " + c.tool.substr(c.tool.find_last_of('/') + 1);
            for (const std::string& a : c.args)
                line += " " + a;
            SCOPED_TRACE(line);
            ScratchFolder folder;
            const std::string out = folder.file("out.node"), other = folder.file("other.file");
            std::vector<std::string> expected = {"out.node"};
            if (kind == "fifo")
                ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
            else if (kind == "device")
            {
                if (mknod(out.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                    continue;
                const int fd = open(out.c_str(), O_WRONLY);
                if (fd < 0)
                    continue;
                close(fd);
            }
            else
            {
                folder.write("real.file", std::string("the user's old file"));
                ASSERT_EQ(symlink("real.file", out.c_str()), 0);
                expected.push_back("real.file");
            }
            std::vector<std::string> args;
            for (const std::string& a : c.args)
            {
                args.push_back(a == "OUT" ? out : a == "OTHER" ? other : a);
                if (a == "OTHER")
                    expected.push_back("other.file");
            }
            std::sort(expected.begin(), expected.end());
            std::unique_ptr<FifoDrain> drain;
            if (kind == "fifo")
                drain.reset(new FifoDrain(out));
            const RunResult r = runHost(c.tool, args, inputs.path());
            EXPECT_EQ(r.exitCode, 0) << r.err;
            struct stat st;
            ASSERT_EQ(lstat(out.c_str(), &st), 0);
            if (kind == "fifo")
            {
                drain.reset();
                EXPECT_TRUE(S_ISFIFO(st.st_mode));
            }
            else if (kind == "device")
            {
                EXPECT_TRUE(S_ISCHR(st.st_mode));
                EXPECT_EQ(st.st_rdev, makedev(1, 3));
            }
            else
            {
                EXPECT_TRUE(S_ISLNK(st.st_mode));
                const std::string written = slurp(folder.file("real.file"));
                EXPECT_FALSE(written.empty());
                EXPECT_NE(written, "the user's old file");
            }
            EXPECT_EQ(listFolder(folder.path()), expected) << "no temporary left";
        }
    // The system's own null device is still one (it is never a victim here:
    // no test writes to it).
    struct stat null;
    ASSERT_EQ(stat("/dev/null", &null), 0);
    EXPECT_TRUE(S_ISCHR(null.st_mode));
}

// Inputs larger than their kind may hold, or endless: a sparse 3 GiB file is
// refused from its size, unread; /dev/zero is read up to the limit, or (under
// a memory limit) until memory runs out. Each is one line naming the file
// and the limit, exit 1, nothing written.
TEST_F(ToolMessages, InputsBeyondTheirLimitStopInOneLine)
{
    ScratchFolder big;
    // A WAV header, then 3 GiB of holes that take no room on the disk.
    const std::string sparse = big.write("huge.wav", wav(1, 16));
    const off_t kHuge = off_t(3) << 30;
    ASSERT_EQ(truncate(sparse.c_str(), kHuge), 0);
    const std::string zero = "/dev/zero";
    const std::string overByOne = big.write("over.wav", wav(1, 16));
    ASSERT_EQ(truncate(overByOne.c_str(), (off_t(1) << 30) + 1), 0);
    const std::string out = output.file("out");
    const struct
    {
        std::string tool;
        std::vector<std::string> args;
        std::vector<std::string> words;
        bool endless;   // runs under a memory limit
    } cases[] = {
        {kBank, {"--out", out, "--zone", sparse + ":0:0:127:60"}, {"cannot read " + sparse, "3 GiB", "1 GiB"}, false},
        {kKit, {out, "--pad", "1=" + sparse}, {"cannot read " + sparse, "3 GiB", "1 GiB"}, false},
        // One byte over: the sizes in bytes, where "1 GiB" would round both.
        {kKit, {out, "--pad", "1=" + overByOne},
         {"cannot read " + overByOne, "it holds 1073741825 bytes, more than the 1 GiB (1073741824 bytes) a sample "
                                      "file may hold"}, false},
        {kHost, {"render", kQJ717, "--midi", mid, "--out", out, "--chunk-in", sparse},
         {"cannot read the chunk file " + sparse, "3 GiB", "2 GiB"}, false},
        {kHost, {"render", kQJ717, "--midi", sparse, "--out", out},
         {"cannot read MIDI file " + sparse, "3 GiB", "64 MiB"}, false},
        {kHost, {"render", kQJ717, "--midi", zero, "--out", out}, {"cannot read MIDI file " + zero, "64 MiB"}, false},
        {kBank, {"--out", out, "--zone", zero + ":0:0:127:60"}, {"cannot read " + zero, "1 GiB"}, true},
        {kKit, {out, "--pad", "1=" + zero}, {"cannot read " + zero, "1 GiB"}, true},
        {kHost, {"render", kQJ717, "--midi", mid, "--out", out, "--chunk-in", zero},
         {"cannot read the chunk file " + zero, "2 GiB"}, true},
    };
    for (const auto& c : cases)
    {
        std::string line = c.tool.substr(c.tool.find_last_of('/') + 1);
        for (const std::string& a : c.args)
            line += " " + a;
        SCOPED_TRACE(line);
        if (c.endless && kSanitized)
            continue;
        const RunResult r = runHost(c.tool, c.args, inputs.path(), [&] {
            if (c.endless)
            {
                rlimit limit{rlim_t(512) << 20, rlim_t(512) << 20};
                setrlimit(RLIMIT_AS, &limit);
            }
        });
        EXPECT_EQ(r.exitCode, 1) << r.err;
        const std::string prefix = c.tool.substr(c.tool.find_last_of('/') + 1) + ": error: ";
        EXPECT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        for (const std::string& w : c.words)
            EXPECT_NE(r.err.find(w), std::string::npos) << "'" << w << "' in: " << r.err;
        EXPECT_TRUE(listFolder(output.path()).empty()) << "nothing written";
        struct stat st;
        ASSERT_EQ(stat(sparse.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, kHuge);
        EXPECT_EQ(slurp(mid).substr(0, 4), "MThd");
    }
}

// A bank or kit travels as one chunk of at most 2 GiB less one byte: samples
// that together would pass it are refused before their data is read, from
// what their headers declare, in one line naming the limit. The files here
// hold 960 MiB of samples each, in holes that take no room on the disk; a
// tool that read them would take minutes. Files that only claim so much
// (their headers say 1120 MiB, the files hold 128 bytes) are damaged, not
// too big.
TEST_F(ToolMessages, SamplesThatTogetherPassTheChunkLimitAreRefusedUpFront)
{
    ScratchFolder big;
    const uint32_t kData = 960u << 20;
    auto holding = [&](const std::string& name) {
        const std::string path = big.write(name, wavClaiming(kData).substr(0, 44));
        EXPECT_EQ(truncate(path.c_str(), off_t(44) + kData), 0);
        return path;
    };
    const std::string a = holding("a.wav"), b = holding("b.wav"), c = holding("c.wav");
    const std::string out = output.file("out");
    const struct
    {
        std::string tool;
        std::vector<std::string> args;
        std::string words;
    } cases[] = {
        {kBank, {"--out", out, "--zone", a + ":0:0:63:60", "--zone", b + ":0:64:127:60", "--zone", c + ":1:0:127:60"},
         "the bank's 3 zones hold 2880 MiB of sample data together, more than the 2 GiB less one byte a bank holds "
         "whole (it travels as one chunk)"},
        // Each zone keeps its own copy of its file.
        {kBank, {"--out", out, "--zone", a + ":0:0:127:60", "--zone", a + ":1:0:127:60", "--zone", a + ":2:0:127:60"},
         "3 zones hold 2880 MiB"},
        {kKit, {out, "--pad", "1=" + a, "--pad", "2=" + b, "--pad", "3=" + c, "--pad", "4=" + mono16},
         "the kit's 4 pads hold 2.8 GiB of sample data together, more than the 2 GiB less one byte a kit holds "
         "whole (it travels as one chunk)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.words);
        const RunResult r = runHost(c.tool, c.args, inputs.path());
        EXPECT_EQ(r.exitCode, 1) << r.err;
        const std::string tool = c.tool.substr(c.tool.find_last_of('/') + 1);
        EXPECT_EQ(r.err.rfind(tool + ": error: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_TRUE(listFolder(output.path()).empty()) << "nothing written";
    }
    // Small files that claim as much get as far as being read, and are then
    // refused for what they are.
    const std::string claimA = inputs.write("claim-a.wav", wavClaiming(0x46000000u));
    const std::string claimB = inputs.write("claim-b.wav", wavClaiming(0x46000000u));
    for (const auto& [tool, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {kBank, {"--out", out, "--zone", claimA + ":0:0:63:60", "--zone", claimB + ":0:64:127:60"}},
             {kKit, {out, "--pad", "1=" + claimA, "--pad", "2=" + claimB}}})
    {
        SCOPED_TRACE(tool);
        const RunResult r = runHost(tool, args, inputs.path());
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(claimA + ": a 16-bit mono"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("damaged"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("chunk"), std::string::npos) << r.err;
        EXPECT_TRUE(listFolder(output.path()).empty()) << "nothing written";
    }
}

// A stopped render (Ctrl-C, kill, a closed terminal) takes its temporary
// file with it and leaves the old output as it was.
TEST_F(ToolMessages, AnInterruptedRenderLeavesTheOldFileAndNoTemporary)
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
    {
        SCOPED_TRACE(strsignal(signal));
        ScratchFolder folder;
        const std::string out = folder.write("song.wav", std::string("the user's old render"));
        // An hour of sound a frame at a time: far from done after a second.
        const RunResult r = runHost(
            kHost, {"render", kQJ717, "--midi", mid, "--out", out, "--tail", "3600", "--block", "1"}, inputs.path(),
            [signal] {
                // A test runner may hand its children these signals ignored.
                std::signal(signal, SIG_DFL);
                const pid_t tool = getpid();
                if (fork() == 0)
                {
                    sleep(1);
                    kill(tool, signal);
                    _exit(0);
                }
            });
        EXPECT_EQ(r.exitCode, 128 + signal) << r.err;
        EXPECT_EQ(slurp(out), "the user's old render");
        EXPECT_EQ(listFolder(folder.path()), std::vector<std::string>{"song.wav"});
    }
}

// --demo writes the bank and its MIDI file together or not at all: a
// folder, or a link to the bank, named like the MIDI file costs nothing.
TEST_F(ToolMessages, ABankDemoWritesBothFilesOrNeither)
{
    ScratchFolder folder;
    const std::string bank = folder.write("demo.717", std::string("the user's bank"));
    const std::string midi = folder.file("demo.mid");
    ASSERT_EQ(mkdir(midi.c_str(), 0755), 0);
    RunResult r = runHost(kBank, {"--demo", folder.path()}, inputs.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "qj717bank: error: cannot write " + midi + ": it is a folder\n");
    EXPECT_EQ(slurp(bank), "the user's bank");
    EXPECT_EQ(listFolder(folder.path()), (std::vector<std::string>{"demo.717", "demo.mid"}));

    ASSERT_EQ(rmdir(midi.c_str()), 0);
    ASSERT_EQ(symlink("demo.717", midi.c_str()), 0);
    r = runHost(kBank, {"--demo", folder.path()}, inputs.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("cannot write " + midi + ": it is the same file as " + bank), std::string::npos) << r.err;
    EXPECT_EQ(slurp(bank), "the user's bank");

    // Folders it made for files it did not write go again; one that was
    // there stays.
    ScratchFolder parent;
    r = runHost(kBank, {"--demo", parent.file("new/sub")}, inputs.path(), [&] {
        setenv("ZORV_FAIL_CALL", "rename:demo.mid", 1);
        setenv("LD_PRELOAD", kFailCalls.c_str(), 1);
        const char* asan = getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
    });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "qj717bank: error: cannot write " + parent.file("new/sub/demo.mid") + ": " + std::strerror(EIO) +
                         "\n");
    EXPECT_TRUE(listFolder(parent.path()).empty());
}

// scripts/fuzz.sh takes its time per target in whole seconds: anything else
// is refused in one line before anything is built or run.
TEST_F(ToolMessages, TheFuzzScriptTakesWholeSecondsOnly)
{
    const std::string script = std::string(ZORV_SOURCE_DIR) + "/scripts/fuzz.sh";
    for (const std::string arg : {"abc", "-5", "1m", "0", "2.5", ""})
    {
        SCOPED_TRACE("fuzz.sh '" + arg + "'");
        const RunResult r = runHost("/bin/bash", {script, arg}, inputs.path());
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err.rfind("fuzz.sh: error: ", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_NE(r.err.find("'" + arg + "'"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << "nothing run: " << r.out;
    }
}

// Every script a user runs (scripts/, bench/, tools/demo/): --help prints
// the usage and runs nothing (it was taken for a build folder, or ignored
// and the whole test run started, adding a package architecture on the
// way); an option it does not know, or an argument too many, is one line
// and exit 2. Either way nothing is installed, built or made: the commands
// that would do it are stand-ins here that say when they are called, and no
// folder named after an argument appears.
TEST_F(ToolMessages, TheScriptsPrintTheirUsageAndRefuseWhatTheyDoNotTake)
{
    const struct
    {
        const char* script;
        int maxArgs;
    } scripts[] = {
        {"scripts/test.sh", 0},           {"scripts/setup.sh", 0},           {"scripts/demo.sh", 0},
        {"scripts/fuzz.sh", 1},           {"scripts/aarch64.sh", 1},         {"scripts/ubsan-clang.sh", 1},
        {"bench/host_bench.sh", 1},       {"bench/callgrind.sh", 1},         {"bench/peers.sh", 1},
        {"bench/yp646/run.sh", 2},        {"bench/yp646/callgrind.sh", 2},   {"bench/yp959/yp959_bench.sh", 1},
        {"tools/demo/render-qj717.sh", 2}, {"tools/demo/render-zf838.sh", 2}, {"tools/demo/render-yp646.sh", 2},
        {"tools/demo/render-yp959.sh", 2},
    };
    ScratchFolder bin;
    const std::string calls = bin.file("calls.log");
    for (const char* command : {"apt-get", "sudo", "dpkg", "cmake", "ctest", "ninja", "clang", "clang++", "valgrind",
                                "mktemp", "mkdir", "sox"})
    {
        bin.write(command, "#!/bin/sh\necho \"" + std::string(command) + " $*\" >> '" + calls + "'\nexit 1\n");
        chmod(bin.file(command).c_str(), 0755);
    }
    const std::string path = bin.path() + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
    auto run = [&](const std::vector<std::string>& args) {
        return runHost("/bin/bash", args, inputs.path(), [&] { setenv("PATH", path.c_str(), 1); });
    };
    const std::string source = ZORV_SOURCE_DIR;
    for (const auto& s : scripts)
    {
        SCOPED_TRACE(s.script);
        const std::string script = source + "/" + s.script;
        for (const char* help : {"--help", "-h"})
        {
            const RunResult r = run({script, help});
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.out.rfind("usage: " + std::string(s.script), 0), 0u) << r.out;
            EXPECT_EQ(r.err, "");
        }
        std::vector<std::string> tooMany{script};
        for (int i = 0; i <= s.maxArgs; ++i)
            tooMany.push_back(output.path());
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{script, "--bogus"}, std::vector<std::string>{script, output.path(), "-x"},
              tooMany})
        {
            const RunResult r = run(args);
            EXPECT_EQ(r.exitCode, 2) << args.back();
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
            EXPECT_NE(r.err.find(" error: "), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
            EXPECT_TRUE(r.out.empty()) << "nothing run: " << r.out;
        }
        EXPECT_EQ(slurp(calls), "") << "nothing installed, built or made";
        std::remove(calls.c_str());
        for (const char* name : {"--help", "-h", "--bogus", "-x"})
            for (const std::string& folder : {source, inputs.path(), output.path()})
                EXPECT_NE(access((folder + "/" + name).c_str(), F_OK), 0) << folder << "/" << name;
    }
    EXPECT_TRUE(listFolder(output.path()).empty());
}

// A bundle named without a folder is the file in the current folder, as
// every other file argument is (dlopen alone would search the library path).
TEST_F(ToolMessages, ABundleNamedWithoutAFolderIsTheOneHere)
{
    const std::string pluginDir = ZORV_PLUGIN_DIR;
    RunResult r = runHost(kHost, {"info", "YP959.so"}, inputs.path(), [&] {
        if (chdir(pluginDir.c_str()) != 0)
            _exit(125);
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("effect:      YP959"), std::string::npos) << r.out;
    // From another folder the same name is no file.
    r = runHost(kHost, {"info", "YP959.so"}, inputs.path(), [&] {
        if (chdir("/") != 0)
            _exit(125);
    });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "zorvhost: error: cannot load YP959.so: no such file\n");
}

// Two outputs of one command are put in place together: when the second
// fails at its very last step (its flush, or the rename over its old file),
// the first has not replaced its old file either, the one line names the
// file that failed, and no temporary or kept-aside file is left.
TEST_F(ToolMessages, TwoOutputsReplaceTheirOldFilesTogetherOrNotAtAll)
{
    const struct
    {
        std::string tool;
        std::vector<std::string> args;   // FIRST, SECOND and DIR stand for the outputs and their folder
        const char* first;
        const char* second;
    } tools[] = {
        {kHost, {"render", kYP959, "--midi", "MID", "--out", "FIRST", "--chunk-out", "SECOND", "--tail", "0.1"},
         "song.wav", "song.chunk"},
        {kBank, {"--demo", "DIR"}, "demo.717", "demo.mid"},
        {kTables, {"FIRST", "SECOND"}, "saw.zorv", "square.zorv"},
    };
    for (const auto& t : tools)
        for (const std::string call : {"fsync", "rename"})
        {
            SCOPED_TRACE(t.tool + ", " + call + " of " + t.second + " fails");
            ScratchFolder folder;
            const std::string first = folder.write(t.first, std::string("the user's old first file"));
            const std::string second = folder.write(t.second, std::string("the user's old second file"));
            std::vector<std::string> args;
            for (const std::string& a : t.args)
                args.push_back(a == "FIRST" ? first : a == "SECOND" ? second : a == "DIR" ? folder.path()
                                                                     : a == "MID" ? mid : a);
            const std::string failure = call + ":" + t.second;
            const RunResult r = runHost(t.tool, args, inputs.path(), [&] {
                setenv("ZORV_FAIL_CALL", failure.c_str(), 1);
                setenv("LD_PRELOAD", kFailCalls.c_str(), 1);
                // A sanitizer's runtime wants to be loaded first; the
                // preloaded calls do not touch memory it watches.
                const char* asan = getenv("ASAN_OPTIONS");
                setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
            });
            EXPECT_EQ(r.exitCode, 1) << r.err;
            EXPECT_EQ(r.err.substr(r.err.find("error: ")),
                      "error: cannot write " + second + ": " + std::strerror(EIO) + "\n");
            EXPECT_EQ(slurp(first), "the user's old first file");
            EXPECT_EQ(slurp(second), "the user's old second file");
            std::vector<std::string> names{t.first, t.second};
            std::sort(names.begin(), names.end());
            EXPECT_EQ(listFolder(folder.path()), names);
        }
}

// Each two-file command killed (SIGKILL) at each step of putting its files
// in place on a file system without hard links (FAT, exFAT): both names
// keep a whole file, the old one or the new, and only a kill between the
// two replacements leaves one new and one old. The next run of the command
// names every leftover in one line each and puts the old first file back
// after a halfway kill, so even when that run fails too, the pair is a
// pair again and nothing else is left; a run after that is quiet.
TEST_F(ToolMessages, TwoOutputsKilledAtAnyStepKeepTheirNamesAndTheNextRunTidiesUp)
{
    const struct
    {
        std::string tool;
        std::vector<std::string> args;   // FIRST, SECOND and DIR stand for the outputs and their folder
        std::string first;
        std::string second;
    } tools[] = {
        {kHost, {"render", kYP959, "--midi", "MID", "--out", "FIRST", "--chunk-out", "SECOND", "--tail", "0.1"},
         "song.wav", "song.chunk"},
        {kBank, {"--demo", "DIR"}, "demo.717", "demo.mid"},
        {kTables, {"FIRST", "SECOND"}, "saw.zorv", "square.zorv"},
    };
    const struct
    {
        std::string kill;   // before this call; NAME and OLD stand for the second file's and the first's kept copy
        bool firstNew, secondNew;
    } steps[] = {
        {"fsync:.NAME.tmp-", false, false},
        {"rename:OLD", false, false},
        {"rename:FIRST", false, false},
        {"rename:SECOND", true, false},
        {"unlink:OLD", true, true},
    };
    for (const auto& t : tools)
    {
        auto argsFor = [&](const ScratchFolder& folder) {
            std::vector<std::string> args;
            for (const std::string& a : t.args)
                args.push_back(a == "FIRST" ? folder.file(t.first) : a == "SECOND" ? folder.file(t.second)
                                : a == "DIR" ? folder.path() : a == "MID" ? mid : a);
            return args;
        };
        // What the command writes (the same wherever it writes it).
        ScratchFolder reference;
        RunResult r = runHost(t.tool, argsFor(reference), inputs.path());
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string newFirst = reference.read(t.first), newSecond = reference.read(t.second);
        for (const auto& step : steps)
        {
            std::string kill = step.kill;
            for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
                     {"NAME", t.second}, {"OLD", "." + t.first + ".old-"}, {"FIRST", t.first}, {"SECOND", t.second}})
                if (kill.find(from) != std::string::npos)
                    kill.replace(kill.find(from), from.size(), to);
            SCOPED_TRACE(t.tool + ", killed before " + kill);
            ScratchFolder folder;
            const std::string first = folder.write(t.first, std::string("the user's old first file"));
            const std::string second = folder.write(t.second, std::string("the user's old second file"));
            const std::vector<std::string> args = argsFor(folder);
            auto run = [&](const std::vector<std::pair<std::string, std::string>>& environment) {
                return runHost(t.tool, args, inputs.path(), [&] {
                    setenv("ZORV_NO_HARD_LINKS", "1", 1);
                    for (const auto& variable : environment)
                        setenv(variable.first.c_str(), variable.second.c_str(), 1);
                    setenv("LD_PRELOAD", kFailCalls.c_str(), 1);
                    const char* asan = getenv("ASAN_OPTIONS");
                    setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
                });
            };
            r = run({{"ZORV_KILL_CALL", kill}});
            ASSERT_EQ(r.exitCode, 128 + SIGKILL) << r.err;
            EXPECT_EQ(slurp(first), step.firstNew ? newFirst : "the user's old first file");
            EXPECT_EQ(slurp(second), step.secondNew ? newSecond : "the user's old second file");
            std::vector<std::string> leftovers = listFolder(folder.path());
            leftovers.erase(std::remove_if(leftovers.begin(), leftovers.end(),
                                           [&](const std::string& n) { return n == t.first || n == t.second; }),
                            leftovers.end());
            EXPECT_FALSE(leftovers.empty());

            // The next run fails at its last step: what stays is the pair the
            // tidying made.
            r = run({{"ZORV_FAIL_CALL", "rename:" + t.second}});
            EXPECT_EQ(r.exitCode, 1) << r.err;
            const std::string tool = t.tool.substr(t.tool.find_last_of('/') + 1);
            size_t notes = 0;
            for (size_t at = 0; (at = r.err.find(tool + ": note: ", at)) != std::string::npos; ++at)
                ++notes;
            EXPECT_EQ(notes, leftovers.size()) << r.err;
            for (const std::string& name : leftovers)
                EXPECT_NE(r.err.find(folder.file(name) + ", "), std::string::npos) << name << " not named: " << r.err;
            const bool putBack = step.firstNew && !step.secondNew;
            EXPECT_EQ(r.err.find("the old " + first + " is back under its name") != std::string::npos, putBack)
                << r.err;
            EXPECT_NE(r.err.find(tool + ": error: cannot write " + second + ": " + std::strerror(EIO) + "\n"),
                      std::string::npos)
                << r.err;
            const bool bothNew = step.firstNew && step.secondNew;
            EXPECT_EQ(slurp(first), bothNew ? newFirst : "the user's old first file");
            EXPECT_EQ(slurp(second), bothNew ? newSecond : "the user's old second file");
            std::vector<std::string> names{t.first, t.second};
            std::sort(names.begin(), names.end());
            EXPECT_EQ(listFolder(folder.path()), names);

            r = run({});
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.err.find(": note: "), std::string::npos) << r.err;
            EXPECT_EQ(slurp(first), newFirst);
            EXPECT_EQ(slurp(second), newSecond);
            EXPECT_EQ(listFolder(folder.path()), names);
        }
    }
}

// A write-protected output is refused in one line, as cp refuses it, and
// replaced only with -f or --force (its permissions kept). Root is stopped
// too: the file's mode says nobody may write it.
TEST_F(ToolMessages, AWriteProtectedOutputIsReplacedOnlyWhenForced)
{
    const struct
    {
        std::string tool;
        std::vector<std::string> args;   // OUT stands for the output
    } cases[] = {
        {kHost, {"render", kYP959, "--midi", mid, "--out", "OUT", "--tail", "0.1"}},
        {kBank, {"--out", "OUT", "--zone", mono16 + ":0:0:127:60"}},
        {kKit, {"OUT", "--pad", "1=" + mono16}},
        {kTables, {"OUT", "SQUARE"}},
        {kYP646Midi, {"demo", "OUT"}},
    };
    bool shortForm = true;   // -f and --force, by turns
    for (const auto& c : cases)
        for (const char* force : {"", (shortForm = !shortForm) ? "-f" : "--force"})
        {
            SCOPED_TRACE(c.tool + " " + force);
            ScratchFolder folder;
            const std::string out = folder.write("out.file", std::string("the user's kept file"));
            ASSERT_EQ(chmod(out.c_str(), 0444), 0);
            std::vector<std::string> args;
            for (const std::string& a : c.args)
                args.push_back(a == "OUT" ? out : a == "SQUARE" ? folder.file("square.zorv") : a);
            if (*force)
                args.insert(args.begin() + 1, force);
            const RunResult r = runHost(c.tool, args, inputs.path());
            struct stat st;
            ASSERT_EQ(stat(out.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0444u);
            if (*force)
            {
                EXPECT_EQ(r.exitCode, 0) << r.err;
                EXPECT_NE(slurp(out), "the user's kept file");
                continue;
            }
            const std::string tool = c.tool.substr(c.tool.find_last_of('/') + 1);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.err, tool + ": error: cannot write " + out +
                                 ": the file is write-protected (--force replaces it)\n");
            EXPECT_EQ(slurp(out), "the user's kept file");
            EXPECT_EQ(listFolder(folder.path()), std::vector<std::string>{"out.file"});
        }
}

// scripts/setup.sh, run against a package manager of stand-ins (the PATH
// holds only them and the few commands the script uses): it installs the
// dialog program the README promises, unless a dialog program is there or
// it is told to leave it out; a package manager that has none is told on
// stderr and the set-up still succeeds; an unknown option is one line.
TEST_F(ToolMessages, SetupInstallsTheDialogProgram)
{
    const std::string script = std::string(ZORV_SOURCE_DIR) + "/scripts/setup.sh";
    const struct
    {
        const char* name;
        std::vector<std::string> args;
        const char* onPath;        // a dialog program already there, or ""
        bool aptHasNoZenity;
        int exitCode;
        const char* installed;     // what apt-get install was asked for, one line per call
        const char* errWord;
    } cases[] = {
        {"the dialog program installed", {}, "", false, 0, "install -y -qq --no-install-recommends zenity\n", ""},
        {"none to be had", {}, "", true, 0, "install -y -qq --no-install-recommends zenity\n",
         "setup: the dialog program (zenity) could not be installed"},
        {"kdialog already there", {}, "kdialog", false, 0, "", ""},
        {"left out", {"--no-dialogs"}, "", false, 0, "", ""},
        {"unknown option", {"--bogus"}, "", false, 2, "", "setup.sh: error: unknown option '--bogus'"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScratchFolder bin;
        auto program = [&](const std::string& name, const std::string& body) {
            bin.write(name, "#!/bin/sh\n" + body + "\n");
            chmod(bin.file(name).c_str(), 0755);
        };
        // Everything the script checks is installed; the dialog program is not.
        program("dpkg-query", "case \"$3\" in zenity) exit 1 ;; esac; printf 'install ok installed'");
        program("dpkg", "exit 0");
        program("sudo", "exec \"$@\"");
        program("apt-get", "for a; do case \"$a\" in DPkg::*|-o) ;; *) printf '%s ' \"$a\" ;; esac; done | "
                           "sed 's/ $//' >> '" + bin.file("apt.log") + "'; echo >> '" + bin.file("apt.log") +
                           "'\n" + (c.aptHasNoZenity ? "case \"$*\" in *zenity*) echo 'E: Unable to locate "
                                                       "package zenity' >&2; exit 100 ;; esac\n" : "") + "exit 0");
        if (*c.onPath)
            program(c.onPath, "exit 0");
        for (const char* tool : {"grep", "id", "date", "mktemp", "cat", "rm", "sleep", "sed"})
            for (const char* dir : {"/usr/bin/", "/bin/"})
                if (access((std::string(dir) + tool).c_str(), X_OK) == 0)
                {
                    symlink((std::string(dir) + tool).c_str(), bin.file(tool).c_str());
                    break;
                }
        std::vector<std::string> args{script};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const std::string path = bin.path();
        const RunResult r = runHost("/bin/bash", args, inputs.path(), [&] { setenv("PATH", path.c_str(), 1); });
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        std::string installs;
        const std::string log = slurp(bin.file("apt.log"));
        for (size_t start = 0, end; (end = log.find('\n', start)) != std::string::npos; start = end + 1)
            if (log.compare(start, 8, "install ") == 0)
                installs += log.substr(start, end - start + 1);
        EXPECT_EQ(installs, c.installed) << log;
        if (*c.errWord)
            EXPECT_NE(r.err.find(c.errWord), std::string::npos) << r.err;
        else
            EXPECT_EQ(r.err.find("setup:"), std::string::npos) << r.err;
    }
}

// Memory that runs out while the instrument's code loads a sample (its
// file read, the instrument then short of room for its copy): one line that
// says so, never "damaged", never the instrument's own alert as a second
// line.
TEST_F(ToolMessages, MemoryRunningOutWhileLoadingIsSaidOnce)
{
    if (kSanitized)
        GTEST_SKIP() << "a sanitizer's address space cannot be limited";
    ScratchFolder big;
    const std::string sample = big.write("big.wav", wav(1, 16));
    const uint32_t kData = 24u << 20;
    std::string header = wav(1, 16).substr(0, 44);
    for (int i = 0; i < 4; ++i)
    {
        header[4 + i] = char((36 + kData) >> (8 * i));
        header[40 + i] = char(kData >> (8 * i));
    }
    big.write("big.wav", header);
    ASSERT_EQ(truncate(sample.c_str(), off_t(44) + kData), 0);
    const std::string out = output.file("out");
    const struct
    {
        std::string tool;
        std::vector<std::string> args;
    } cases[] = {
        {kKit, {out, "--pad", "1=" + sample}},
        {kBank, {"--out", out, "--zone", sample + ":0:0:127:60"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tool);
        // Room to read the 24 MiB file, not for the copies after it.
        const RunResult r = runHost(c.tool, c.args, inputs.path(), [] {
            rlimit limit{rlim_t(80) << 20, rlim_t(80) << 20};
            setrlimit(RLIMIT_AS, &limit);
        });
        const std::string tool = c.tool.substr(c.tool.find_last_of('/') + 1);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(r.err.rfind(tool + ": error: not enough memory to ", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_EQ(r.err.find("damaged"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("not enough memory to read"), std::string::npos) << "the file was read: " << r.err;
        EXPECT_TRUE(listFolder(output.path()).empty()) << "nothing written";
    }
}

// A png line may name a file with blanks or '#' in double quotes: the
// picture is written under exactly that name, and nothing else is.
TEST_F(ToolMessages, AQuotedPngNameIsWrittenAsGiven)
{
    const std::string window = output.file("window.png");
    const std::vector<std::string> names = {"my file.png", "take#2.png", "say \"hi\" \\ bye.png"};
    const std::string script = inputs.write(
        "quoted.txt", "png \"" + output.file("my file.png") + "\"\n" + "idle\npng \"" + output.file("take#2.png") +
                          "\"  # the second take\n" + "png \"" + output.file("say \\\"hi\\\" \\\\ bye.png") + "\"\n");
    // The font library keeps its caches to the end of the process.
    const std::string suppressions = inputs.write("lsan.supp", std::string("leak:libfontconfig\n"));
    const RunResult r = runHost(kHost, {"editor", kQJ717, "--png", window, "--script", script}, inputs.path(), [&] {
        setenv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str(), 1);
    });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> expected = names;
    expected.push_back("window.png");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listFolder(output.path()), expected);
    for (const std::string& name : names)
        EXPECT_EQ(slurp(output.file(name)).substr(0, 4), "\x89PNG") << name;
}

// zf838kit takes a pad from a pipe or a FIFO as qj717bank takes a zone:
// read once, and the same kit or bank as from a file of that name.
TEST_F(ToolMessages, PadsAndZonesComeFromPipesAndFifosAsFromFiles)
{
    const std::string sample = wav(1, 16);
    const struct
    {
        std::string tool;
        std::vector<std::string> args;   // IN stands for the input, OUT for the output
    } tools[] = {
        {kKit, {"OUT", "--pad", "3=IN"}},
        {kBank, {"--out", "OUT", "--zone", "IN:0:0:127:60"}},
    };
    for (const auto& t : tools)
        for (const std::string kind : {"pipe", "fifo"})
        {
            SCOPED_TRACE(t.tool + " from a " + kind);
            ScratchFolder folder;
            // A pipe is the tool's standard input; the reference reads the
            // same bytes from a file there.
            const std::string in = kind == "pipe" ? "/dev/stdin" : folder.file("pad.wav");
            const std::string file = folder.write("file.wav", sample);
            auto argsFor = [&](const std::string& out) {
                std::vector<std::string> args;
                for (std::string a : t.args)
                {
                    if (a == "OUT")
                        a = out;
                    else if (a.find("IN") != std::string::npos)
                        a.replace(a.find("IN"), 2, in);
                    args.push_back(a);
                }
                return args;
            };
            // The reference: a regular file under the same name.
            if (kind == "fifo")
                folder.write("pad.wav", sample);
            const std::string reference = folder.file("reference.out");
            RunResult r = runHost(t.tool, argsFor(reference), inputs.path(), [&] {
                if (!std::freopen(file.c_str(), "rb", stdin))
                    _exit(125);
            });
            ASSERT_EQ(r.exitCode, 0) << r.err;
            const std::string expected = slurp(reference);
            ASSERT_FALSE(expected.empty());

            const std::string out = folder.file("stream.out");
            if (kind == "fifo")
            {
                ASSERT_EQ(unlink(in.c_str()), 0);
                ASSERT_EQ(mkfifo(in.c_str(), 0600), 0);
            }
            r = runHost(t.tool, argsFor(out), inputs.path(), [&] {
                int fds[2];
                if (kind == "pipe" && pipe(fds) != 0)
                    _exit(125);
                // The writer: a process of its own, so the tool's read ends
                // when it is done.
                if (fork() == 0)
                {
                    alarm(60);   // never left waiting on a tool that stopped early
                    const int fd = kind == "pipe" ? fds[1] : open(in.c_str(), O_WRONLY);
                    if (kind == "pipe")
                        close(fds[0]);
                    const bool written = fd >= 0 && write(fd, sample.data(), sample.size()) == ssize_t(sample.size());
                    _exit(written ? 0 : 1);
                }
                if (kind == "pipe")
                {
                    dup2(fds[0], STDIN_FILENO);
                    close(fds[0]);
                    close(fds[1]);
                }
            });
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(slurp(out), expected);
        }
}

// Out of memory while an instrument starts (with a bank to load after): one
// line that says so, without the instrument's alerts (they name a Finder and
// a support address), without what its editor's pictures said of the
// memory they lacked, and without blaming the block size the set-up failed
// at. Limits from below what loading the bundle needs to what QJ717 needs:
// each run that loads the bundle either renders or says so in that one
// line, and writes nothing then.
TEST_F(ToolMessages, MemoryRunningOutWhileAnInstrumentStartsIsSaidOnce)
{
    if (kSanitized)
        GTEST_SKIP() << "a sanitizer's address space cannot be limited";
    const std::string bank = inputs.file("bank.717");
    ASSERT_EQ(runHost(kBank, {"--out", bank, "--zone", mono16 + ":0:0:127:60"}, inputs.path()).exitCode, 0);
    int refused = 0;
    for (rlim_t mib = 12; mib <= 72; mib += 4)
    {
        SCOPED_TRACE(std::to_string(mib) + " MiB");
        ScratchFolder folder;
        const std::string out = folder.file("out.wav");
        const RunResult r =
            runHost(kHost, {"render", kQJ717, "--midi", mid, "--out", out, "--chunk-in", bank, "--tail", "0.1"},
                    inputs.path(), [mib] {
                        rlimit limit{mib << 20, mib << 20};
                        setrlimit(RLIMIT_AS, &limit);
                    });
        if (r.exitCode == 0)
        {
            EXPECT_EQ(slurp(out).substr(0, 4), "RIFF");
            continue;
        }
        // Below the range: the loader could not map the bundle's libraries
        // (its own words, which this test does not judge).
        if (r.err.find("zorvhost: error: cannot load " + kQJ717 + ": ") == 0)
            continue;
        ++refused;
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(r.err.rfind("zorvhost: error: not enough memory", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        for (const char* word : {"Finder", "support", "block size", "[alert]"})
            EXPECT_EQ(r.err.find(word), std::string::npos) << word << " in: " << r.err;
        EXPECT_TRUE(listFolder(folder.path()).empty()) << "nothing written";
    }
    EXPECT_GT(refused, 0) << "no limit was low enough to fail";
}

} // namespace
