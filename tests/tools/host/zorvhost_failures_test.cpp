// zorvhost with our instruments when they refuse what they are given, and
// the files it writes: a refusal is an error (exit code, one line, nothing
// written), silence with nothing loaded gets a hint, WAV files of more than
// two channels carry the extensible header, identical renders give identical
// files, and outputs that are links or FIFOs stay what they are.
#include "tests/common/scratchfolder.h"
#include "tests/tools/host/hostrun.h"
#include "tests/tools/host/midiwriter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <vector>

using zorvtest::MidiTrack;
using zorvtest::midiFile;

namespace
{

// The bundle paths come from macros set at compile time; the two of ours are built into one
// plug-in folder.
const std::string kHost = ZORVHOST_PATH;
const std::string kTestSynth = ZORV_TESTSYNTH_PATH;
const std::string kQJ717 = std::string(ZORV_PLUGIN_DIR) + "/QJ717.so";
const std::string kZF838 = std::string(ZORV_PLUGIN_DIR) + "/ZF838.so";
// The cases that name this absolute path are skipped when nothing is installed there (see the
// check in the refusal loop).
const std::string kAmsynth = "/usr/lib/vst/amsynth_vst.so";

// Uses lstat, so a symbolic link counts as existing even when its target is missing, and the link
// itself is what is checked.
bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Returns the folder's entry names without "." and "..", sorted so the result can be compared with
// a fixed vector whatever order readdir gives; a folder that cannot be opened yields an empty
// list.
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

// Reads four bytes at the offset as a little-endian value; each byte goes through uint8_t first so
// a char with its high bit set is not sign-extended. Bytes 0x28 0 0 0 give 40. There is no bounds
// check: callers first assert the file is long enough.
uint32_t le32(const std::string& b, size_t at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

// Two-byte little-endian read: bytes 0xFE 0xFF give 0xFFFE.
uint16_t le16(const std::string& b, size_t at)
{
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

class HostFailure : public ::testing::Test
{
protected:
    // The output folder is where runHost leaves the captured stdout.txt and stderr.txt, and the
    // lambda points HOME at it, so nothing the run writes under HOME goes outside the scratch
    // folders.
    RunResult run(const std::vector<std::string>& args)
    {
        return runHost(kHost, args, output.path(), [&] { setenv("HOME", output.path().c_str(), 1); });
    }

    // One note on channel 1 (QJ717 key map 0, ZF838 pad 1), a second long.
    std::string midi()
    {
        MidiTrack t;
        // Standard MIDI status bytes: 0x90 is note on and 0x80 note off, both on channel 1. The
        // off comes 480 ticks after the on, which with 480 ticks a quarter is one quarter.
        t.event(0, {0x90, 36, 100}).event(480, {0x80, 36, 0}).end();
        const std::vector<uint8_t> bytes = midiFile(0, 480, {t});
        // The bytes are copied to unsigned char for the scratch folder's writer, which returns the
        // written file's path.
        return inputs.write("note.mid", std::vector<unsigned char>(bytes.begin(), bytes.end()));
    }

    // Inputs and outputs live apart, so that "nothing written" is "the output
    // folder holds only the host's captured stdout and stderr".
    ScratchFolder inputs;
    ScratchFolder output;
};

TEST_F(HostFailure, ARefusalIsAnErrorOfOneLineAndWritesNothing)
{
    const std::string mid = midi();
    const std::string garbage = inputs.write("garbage.bin", std::string("neither a bank nor a kit"));
    const std::string empty = inputs.write("empty.bin", std::string());
    const struct
    {
        const char* what;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {"QJ717 refuses the rate", {kQJ717, "--rate", "8000"},
         kQJ717 + " refused the sample rate 8000 Hz (its alert \"Fatal Error!: "},
        {"ZF838 refuses the rate", {kZF838, "--rate", "8000"},
         kZF838 + " refused the sample rate 8000 Hz (its alert \"Fatal Error!: "},
        {"QJ717 refuses the chunk", {kQJ717, "--chunk-in", garbage},
         kQJ717 + " refused the chunk in " + garbage + " ("},
        {"ZF838 refuses the chunk", {kZF838, "--chunk-in", garbage},
         kZF838 + " refused the chunk in " + garbage + " ("},
        {"ZF838 refuses the chunk as a preset", {kZF838, "--chunk-in", garbage, "--preset"},
         kZF838 + " refused the preset chunk in " + garbage + " ("},
        {"empty chunk, ours", {kQJ717, "--chunk-in", empty}, "the chunk file " + empty + " is empty"},
        {"empty chunk, the test synth", {kTestSynth, "--chunk-in", empty}, "the chunk file " + empty + " is empty"},
        {"empty chunk, another vendor's", {kAmsynth, "--chunk-in", empty}, "the chunk file " + empty + " is empty"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.args[0] == kAmsynth && !exists(kAmsynth))
            continue;   // amsynth is installed by scripts/setup.sh
        std::vector<std::string> args = {"render"};
        // Each case gives only the bundle and the option that gets refused; the shared tail below
        // asks for both a WAV and a chunk in the output folder, so the folder check proves that
        // neither was written.
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--midi", mid, "--out", output.file("out.wav"), "--chunk-out",
                                 output.file("chunk.bin")});
        const RunResult r = run(args);
        EXPECT_EQ(r.exitCode, 1);
        // rfind with position 0 can only match at the start, so this is a starts-with test.
        EXPECT_EQ(r.err.rfind("zorvhost: error: " + c.message, 0), 0u) << r.err;
        // The single newline must be the last character. An empty stream would also pass this
        // line, because npos equals size() - 1 when size() is 0; the prefix check above rules that
        // case out.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        // Only the host's own captured streams may remain: no out.wav, no chunk.bin.
        EXPECT_EQ(listFolder(output.path()), (std::vector<std::string>{"stderr.txt", "stdout.txt"}));
    }
}

TEST_F(HostFailure, InfoAndEditorStopAtARefusedRateToo)
{
    // The editor case asks for a PNG inside the output folder, so the folder check also shows that
    // no window image was written.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", kQJ717, "--rate", "8000"},
          std::vector<std::string>{"editor", kZF838, "--rate", "4000", "--png", output.file("w.png")}})
    {
        SCOPED_TRACE(args[0]);
        const RunResult r = run(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("refused the sample rate"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_EQ(listFolder(output.path()), (std::vector<std::string>{"stderr.txt", "stdout.txt"}));
    }
}

TEST_F(HostFailure, SilenceWithNothingLoadedGetsAHint)
{
    const std::string mid = midi();
    const struct
    {
        std::string bundle;
        const char* hint;   // empty: no hint
        const char* tool;
    } cases[] = {
        {kQJ717, "zorvhost: note: QJ717 rendered silence", "qj717bank"},
        {kZF838, "zorvhost: note: ZF838 rendered silence", "zf838kit"},
        {kTestSynth, "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bundle);
        // "--tail 0" ends the render at the last MIDI event. No --chunk-in is given, so the
        // instrument plays from whatever state it starts in.
        const RunResult r = run({"render", c.bundle, "--midi", mid, "--out", output.file("out.wav"), "--tail", "0"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(exists(output.file("out.wav")));
        // A non-empty hint string marks the cases that expect a note; the test synth case expects
        // no "note:" line at all.
        if (*c.hint)
        {
            EXPECT_EQ(r.err.rfind(c.hint, 0), 0u) << r.err;
            EXPECT_NE(r.err.find("--chunk-in"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(c.tool), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        }
        else
        {
            EXPECT_EQ(r.err.find("note:"), std::string::npos) << r.err;
        }
    }
}

TEST_F(HostFailure, WavHeadersSayWhatTheChannelsAreAndCarryNoTime)
{
    const std::string mid = midi();
    const struct
    {
        std::string bundle;
        uint16_t channels;
    } cases[] = {{kQJ717, 6}, {kTestSynth, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bundle);
        // Two renders of the same input a second apart: if any header field held the time, the
        // files would differ.
        ASSERT_EQ(run({"render", c.bundle, "--midi", mid, "--out", output.file("a.wav"), "--tail", "0"}).exitCode, 0);
        sleep(1);   // a time stamp would differ now
        ASSERT_EQ(run({"render", c.bundle, "--midi", mid, "--out", output.file("b.wav"), "--tail", "0"}).exitCode, 0);
        const std::string a = slurp(output.file("a.wav")), b = slurp(output.file("b.wav"));
        EXPECT_EQ(a, b) << "identical renders, identical files";
        // The largest offset read below for the extensible layout is 44 + 16 = 60, so 80 bytes
        // keeps every fixed read in bounds.
        ASSERT_GT(a.size(), 80u);
        EXPECT_EQ(a.substr(0, 4), "RIFF");
        // The RIFF size counts everything after the "RIFF" id and the size field itself, hence
        // size minus 8.
        EXPECT_EQ(le32(a, 4), a.size() - 8);
        EXPECT_EQ(a.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(le16(a, 22), c.channels);
        EXPECT_EQ(le16(a, 34), 32u);   // bits per sample
        // The fmt chunk's size field. The channel count, bits per sample and the extension fields
        // are read at fixed offsets inside that chunk, which begins its body at 20.
        const uint32_t fmtBytes = le32(a, 16);
        if (c.channels > 2)
        {
            EXPECT_EQ(fmtBytes, 40u);
            EXPECT_EQ(le16(a, 20), 0xFFFEu);   // extensible
            EXPECT_EQ(le16(a, 36), 22u);       // extension size
            EXPECT_EQ(le16(a, 38), 32u);       // valid bits
            EXPECT_EQ(le32(a, 40), 0x3u);      // front left and right; the other outputs on no speaker
            const unsigned char floatGuid[16] = {3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
            EXPECT_EQ(a.substr(44, 16), std::string(reinterpret_cast<const char*>(floatGuid), 16));
        }
        else
        {
            EXPECT_EQ(le16(a, 20), 3u);        // float
        }
        // No chunk but format, frame count and data.
        const size_t fact = 20 + fmtBytes;
        EXPECT_EQ(a.substr(fact, 4), "fact");
        // The fact chunk is taken to be 12 bytes: its id, its size and a 4-byte frame count.
        const size_t data = fact + 12;
        EXPECT_EQ(a.substr(data, 4), "data");
        EXPECT_EQ(le32(a, data + 4), a.size() - data - 8);
        // Frames times channels times 4 bytes per 32-bit sample must equal the data size; for
        // example, 6 channels and 1000 frames give 24000 bytes.
        EXPECT_EQ(le32(a, fact + 8) * c.channels * 4u, le32(a, data + 4));
    }
}

TEST_F(HostFailure, OutputsThroughALinkOrIntoAFifoStayWhatTheyAre)
{
    const std::string mid = midi();
    // A link into another folder: the file it names is replaced, the link stays.
    const std::string real = inputs.write("real.wav", std::string("old"));
    // The link lives in the output folder and names a file in the inputs folder.
    ASSERT_EQ(symlink(real.c_str(), output.file("link.wav").c_str()), 0);
    RunResult r = run({"render", kTestSynth, "--midi", mid, "--out", output.file("link.wav"), "--tail", "0"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    struct stat st;
    ASSERT_EQ(lstat(output.file("link.wav").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(slurp(real).substr(0, 4), "RIFF");
    // Nothing new appears beside the link's target, so no temporary file was left there.
    EXPECT_EQ(listFolder(inputs.path()), (std::vector<std::string>{"note.mid", "real.wav"}));

    // A FIFO gets the whole file in one stream and stays a FIFO.
    const std::string fifo = output.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string received = inputs.file("received.wav");
    // The reader is forked before the host runs, because a POSIX open of a FIFO for writing blocks
    // until a reader has it open.
    const pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0)
    {
        // The child copies until end of file, which arrives when the host closes its end. It exits
        // 0 only on that clean end and uses _exit so that none of the parent's test machinery runs
        // in the child.
        const int in = open(fifo.c_str(), O_RDONLY);
        const int out = open(received.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        char buffer[4096];
        ssize_t n;
        while ((n = read(in, buffer, sizeof(buffer))) > 0)
            if (write(out, buffer, size_t(n)) != n)
                _exit(1);
        _exit(n == 0 ? 0 : 1);
    }
    r = run({"render", kTestSynth, "--midi", mid, "--out", fifo, "--tail", "0"});
    int status = 0;
    // The reader is reaped only after the host has finished writing and closed the pipe.
    waitpid(reader, &status, 0);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // real.wav holds the identical render that went through the link, so equal bytes show the FIFO
    // received the whole file.
    EXPECT_EQ(slurp(received), slurp(real)) << "the same render through a FIFO";
}

} // namespace
