// What the tools read from an audio file's header to say why a file was
// refused: the right words for each shape, and nothing read past the bytes
// given, whatever they are.
#include "tools/common/audiofileinfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

using Bytes = std::vector<unsigned char>;

void le(Bytes& b, uint32_t v, int n)
{
    for (int i = 0; i < n; i++)
        b.push_back(uint8_t(v >> (8 * i)));
}

void be(Bytes& b, uint32_t v, int n)
{
    for (int i = n - 1; i >= 0; i--)
        b.push_back(uint8_t(v >> (8 * i)));
}

void tag(Bytes& b, const char* t)
{
    for (int i = 0; i < 4; i++)
        b.push_back(uint8_t(t[i]));
}

// A WAV header with a chunk before "fmt " (as some writers put one there).
Bytes wav(uint16_t format, uint16_t channels, uint16_t bits, uint16_t subformat = 0)
{
    Bytes b;
    tag(b, "RIFF");
    le(b, 100, 4);
    tag(b, "WAVE");
    tag(b, "LIST");
    le(b, 3, 4);
    b.insert(b.end(), {1, 2, 3, 0});   // odd size, padded
    tag(b, "fmt ");
    le(b, format == 0xFFFE ? 40 : 16, 4);
    le(b, format, 2);
    le(b, channels, 2);
    le(b, 44100, 4);
    le(b, 44100u * channels * bits / 8, 4);
    le(b, channels * bits / 8u, 2);
    le(b, bits, 2);
    if (format == 0xFFFE)
    {
        le(b, 22, 2);
        le(b, bits, 2);
        le(b, 3, 4);
        le(b, subformat, 2);
        b.insert(b.end(), {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71});
    }
    tag(b, "data");
    le(b, 0, 4);
    return b;
}

Bytes aiff(const char* form, uint16_t channels, uint16_t bits, const char* compression = nullptr)
{
    Bytes b;
    tag(b, "FORM");
    be(b, 100, 4);
    tag(b, form);
    tag(b, "COMM");
    be(b, compression ? 22 : 18, 4);
    be(b, channels, 2);
    be(b, 1000, 4);
    be(b, bits, 2);
    b.insert(b.end(), {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0});   // 44100 as an 80-bit float
    if (compression)
        tag(b, compression);
    return b;
}

Bytes cut(const Bytes& whole, size_t n)
{
    return Bytes(whole.begin(), whole.begin() + long(n));
}

TEST(AudioFileInfo, SaysWhatTheHeaderHolds)
{
    const struct
    {
        const char* what;
        Bytes bytes;
        const char* words;
    } cases[] = {
        {"16-bit mono WAV", wav(1, 1, 16), "a 16-bit mono WAV file"},
        {"24-bit stereo WAV", wav(1, 2, 24), "a 24-bit stereo WAV file"},
        {"8-bit WAV", wav(1, 1, 8), "an 8-bit mono WAV file"},
        {"float WAV", wav(3, 2, 32), "a 32-bit float stereo WAV file"},
        {"extensible float, 6 channels", wav(0xFFFE, 6, 32, 3), "a 32-bit float 6-channel WAV file"},
        {"extensible integer", wav(0xFFFE, 1, 24, 1), "a 24-bit mono WAV file"},
        {"compressed WAV", wav(2, 1, 4), "a compressed mono WAV file"},
        {"16-bit stereo AIFF", aiff("AIFF", 2, 16), "a 16-bit stereo AIFF file"},
        {"AIFF of no channels", aiff("AIFF", 0, 16), "a 16-bit 0-channel AIFF file"},
        {"WAV of no channels", wav(1, 0, 16), "a 16-bit 0-channel WAV file"},
        {"AIFF-C float", aiff("AIFC", 1, 32, "fl32"), "a 32-bit float mono AIFF file"},
        {"AIFF-C plain", aiff("AIFC", 1, 16, "NONE"), "a 16-bit mono AIFF file"},
        {"AIFF-C compressed", aiff("AIFC", 1, 16, "ima4"), "a compressed mono AIFF file"},
        {"WAV without fmt", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, "a WAV file"},
        {"AIFF without COMM", Bytes{'F', 'O', 'R', 'M', 0, 0, 0, 4, 'A', 'I', 'F', 'F'}, "an AIFF file"},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}, "not a WAV or AIFF file"},
        {"nothing", Bytes{}, "not a WAV or AIFF file"},
        // Cut short before the format header is whole: truncated, not a
        // file of some other shape.
        {"WAV cut inside fmt", cut(wav(1, 1, 16), 30),
         "a WAV file cut short inside its header (truncated)"},
        {"WAV cut inside the chunk before fmt", cut(wav(1, 1, 16), 22),
         "a WAV file cut short inside its header (truncated)"},
        {"WAV cut after its first tag", Bytes{'R', 'I', 'F', 'F', 4}, "a WAV file cut short inside its header (truncated)"},
        {"AIFF cut inside COMM", cut(aiff("AIFF", 2, 16), 30),
         "an AIFF file cut short inside its header (truncated)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(describeAudioFile(readAudioFileInfo(c.bytes.data(), c.bytes.size())), c.words);
    }
}

TEST(AudioFileInfo, ReadsNothingPastTheBytesGiven)
{
    // Every cut of each header, and chunk sizes that point far past the end
    // (the sanitizers watch the reads; copies make each cut its own block).
    Bytes huge = wav(1, 1, 16);
    huge[16] = huge[17] = huge[18] = huge[19] = 0xFF;   // the first chunk claims 4 GiB
    for (const Bytes& whole : {wav(1, 2, 16), wav(0xFFFE, 6, 32, 3), aiff("AIFC", 1, 32, "fl32"), huge})
        for (size_t n = 0; n <= whole.size(); n++)
        {
            const Bytes cut(whole.begin(), whole.begin() + long(n));
            const AudioFileInfo info = readAudioFileInfo(cut.data(), cut.size());
            EXPECT_LE(info.nChannels, 6);
        }
    EXPECT_EQ(readAudioFileInfo(nullptr, 100).strContainer, "");
}

// A folder of the test's own, removed with what it holds.
struct TempFolder
{
    TempFolder()
    {
        std::string pattern = ::testing::TempDir() + "audiofileinfo-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            path = pattern;
    }
    ~TempFolder()
    {
        if (!path.empty())
            std::system(("rm -rf '" + path + "'").c_str());
    }
    std::string path;
};

void writeBytes(const std::string& path, const Bytes& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
}

// Declared sizes count only as far as the file goes: a header that claims
// more (damaged, or a stream's "unknown length" 0xFFFFFFFF) must not make a
// small file look too big for a bank.
TEST(AudioFileInfo, DeclaredSampleDataIsTheDataChunkOrTheFileSize)
{
    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    // A WAV file whose data chunk follows an odd-sized chunk (and its pad byte).
    Bytes w;
    tag(w, "RIFF");
    le(w, 4 + 12 + 8, 4);
    tag(w, "WAVE");
    tag(w, "LIST");
    le(w, 3, 4);
    w.insert(w.end(), {1, 2, 3, 0});
    tag(w, "data");
    le(w, 1000, 4);
    w.resize(w.size() + 1000);
    writeBytes(dir.path + "/a.wav", w);
    EXPECT_EQ(declaredSampleDataBytes(dir.path + "/a.wav"), 1000u);
    // Claims past the end of the file, large and small: what is there.
    for (uint32_t claim : {0xFFFFFFFFu, 0x80000000u, 1001u})
    {
        SCOPED_TRACE(claim);
        Bytes cut = w;
        cut[cut.size() - 1000 - 4] = uint8_t(claim);
        cut[cut.size() - 1000 - 3] = uint8_t(claim >> 8);
        cut[cut.size() - 1000 - 2] = uint8_t(claim >> 16);
        cut[cut.size() - 1000 - 1] = uint8_t(claim >> 24);
        writeBytes(dir.path + "/claims.wav", cut);
        EXPECT_EQ(declaredSampleDataBytes(dir.path + "/claims.wav"), 1000u);
    }
    // An AIFF file's SSND chunk, less its offset and block size fields.
    Bytes a;
    tag(a, "FORM");
    be(a, 4 + 8, 4);
    tag(a, "AIFF");
    tag(a, "SSND");
    be(a, 108, 4);
    a.resize(a.size() + 108);
    writeBytes(dir.path + "/a.aif", a);
    EXPECT_EQ(declaredSampleDataBytes(dir.path + "/a.aif"), 100u);
    a.resize(a.size() - 58);
    writeBytes(dir.path + "/cut.aif", a);
    EXPECT_EQ(declaredSampleDataBytes(dir.path + "/cut.aif"), 42u);
    // No data chunk in sight: the file's size.
    const Bytes text = {'h', 'e', 'l', 'l', 'o'};
    writeBytes(dir.path + "/a.txt", text);
    EXPECT_EQ(declaredSampleDataBytes(dir.path + "/a.txt"), 5u);
    EXPECT_EQ(declaredSampleDataBytes(dir.path + "/none.wav"), 0u);
}

// A FIFO is its reader's: nothing of it is taken here, and a writer that has
// not closed it is not waited for.
TEST(AudioFileInfo, DeclaredSampleDataLeavesAStreamToItsReader)
{
    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string fifo = dir.path + "/pad.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const int writer = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    Bytes w;
    tag(w, "RIFF");
    le(w, 12, 4);
    tag(w, "WAVE");
    tag(w, "data");
    le(w, 1000, 4);
    ASSERT_EQ(::write(writer, w.data(), w.size()), ssize_t(w.size()));
    EXPECT_EQ(declaredSampleDataBytes(fifo), 0u);
    Bytes back(w.size() + 1);
    EXPECT_EQ(::read(reader, back.data(), back.size()), ssize_t(w.size())) << "every byte left for the reader";
    ::close(writer);
    ::close(reader);
}

} // namespace
