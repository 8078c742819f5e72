// Every tool speaks the same way: --help prints the usage and exits 0; a
// usage error is one line naming the option and pointing at --help (exit 2);
// any other error is one line naming the file or option and the reason
// (exit 1); and after an error nothing is written.
#include "tests/common/scratchfolder.h"
#include "tests/tools/host/hostrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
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
const std::string kQJ717 = std::string(ZORV_PLUGIN_DIR) + "/QJ717.so";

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
        text = inputs.write("text.wav", std::string("this is no audio file\n"));
        empty = inputs.write("empty.bin", std::string());
        mid = inputs.write("song.mid", std::string("MThd\0\0\0\6\0\0\0\1\1\xE0MTrk\0\0\0\4\0\xFF\x2F\0", 26));
    }

    ScratchFolder inputs;
    ScratchFolder output;   // the tools write only here; it stays empty after an error
    std::string mono16, stereo16, mono24, text, empty, mid;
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
    for (const std::string& tool : {kHost, kBank, kKit})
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

} // namespace
