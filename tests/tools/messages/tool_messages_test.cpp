// Every tool speaks the same way: --help prints the usage and exits 0; a
// usage error is one line naming the option and pointing at --help (exit 2);
// any other error is one line naming the file or option and the reason
// (exit 1); and after an error nothing is written.
#include "tests/common/scratchfolder.h"
#include "tests/tools/host/hostrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <sys/resource.h>
#include <cstdint>
#include <dirent.h>
#include <cstring>
#include <string>
#include <vector>

namespace
{

const std::string kHost = ZORVHOST_PATH;
const std::string kBank = QJ717BANK_PATH;
const std::string kKit = ZF838KIT_PATH;
const std::string kTables = YP959TABLES_PATH;
const std::string kYP646Midi = YP646MIDI_PATH;
const std::string kQJ717 = std::string(ZORV_PLUGIN_DIR) + "/QJ717.so";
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
        mid = inputs.write("song.mid", std::string("MThd\0\0\0\6\0\0\0\1\1\xE0MTrk\0\0\0\4\0\xFF\x2F\0", 26));
    }

    ScratchFolder inputs;
    ScratchFolder output;   // the tools write only here; it stays empty after an error
    std::string mono16, stereo16, mono24, silent, text, empty, mid;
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
        {kBank, {"--out", out, "--zone", silent + ":0:0:127:60"}, 1,
         {silent, "16-bit 0-channel WAV", "mono or stereo"}},
        {kBank, {"--out", out, "--zone", mono16 + ":0:0:60:60", "--zone", stereo16 + ":0:0:60:60"}, 1,
         {stereo16, "key map 0 already has zones covering notes 0 to 60"}},
        {kBank, {"--out", inputs.file("no/such/folder/out.717"), "--zone", mono16 + ":0:0:127:60"}, 1,
         {"cannot write", "no/such/folder/out.717", "No such file"}},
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
        {kKit, {inputs.file("no/such/folder/kit.838"), "--pad", "1=" + mono16}, 1,
         {"cannot write", "no/such/folder/kit.838", "No such file"}},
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
        {kHost, {"render", kQJ717, "--midi", mid, "--out", out, "--param", "3=2"}, 2, {"--param", "0 to 1"}},
        {kHost, {"render", kQJ717, "--midi", mid, "--out", out, "--param", "705=0.5"}, 1,
         {"parameter 705 does not exist"}},
        {kHost, {"render", kQJ717, "--midi", missing, "--out", out}, 1, {missing}},
        {kHost, {"render", kQJ717, "--midi", mid, "--out", out, "--chunk-in", missing}, 1,
         {"cannot read the chunk file " + missing, "No such file"}},
        {kHost, {"render", kQJ717, "--midi", mid, "--out", out, "--chunk-in", empty}, 1, {empty, "is empty"}},
        // yp959tables, yp646midi
        {kTables, {}, 2, {"SAW.zorv SQUARE.zorv"}},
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
        // size: the kernel refuses the write as a full disk does).
        RunResult r = runHost(c.tool, args, inputs.path(), [] {
            std::signal(SIGXFSZ, SIG_IGN);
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
    // One note, a beat long.
    const std::string note = inputs.write(
        "note.mid", std::string("MThd\0\0\0\6\0\0\0\1\1\xE0"
                                "MTrk\0\0\0\x0D\0\x90\x3C\x64\x83\x60\x80\x3C\0\0\xFF\x2F\0",
                                35));
    const std::string png = output.file("window.png");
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
        {kHost, {"editor", kAmsynth, "--png", png}, {kAmsynth, "--window"}, kAmsynth},
        {kHost, {"editor", kNekobi, "--png", png}, {kNekobi, "--window"}, kNekobi},
        {kHost, {"editor", kQJ717, "--png", png, "--script", script},
         {script, "script line 1", "\\x1B]0;title\\x07\\x01\\xFF\\xFE"}},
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
        EXPECT_EQ(snapshot(), before);
        EXPECT_TRUE(listFolder(output.path()).empty()) << "nothing written";
    }
}

} // namespace
