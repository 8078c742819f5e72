// Files written by other tools (sox and libsndfile), read by CZorvWave and
// compared sample by sample, root and loop with libsndfile's own decoding.
#include "tests/common/scratchfolder.h"
#include "PluginFramework/Wave/zorvwave2.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// Every call shares one ScratchFolder, created on first use and kept for the rest of the run. An
// empty path is reported as a non-fatal failure but still returned.
std::string tempDir()
{
    static ScratchFolder scratch;
    if (scratch.path().empty())
        ADD_FAILURE() << "cannot create a scratch folder";
    return scratch.path();
}

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty vector, because
// the stream iterator starts at its end.
std::vector<unsigned char> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Holds what libsndfile itself decodes from a file. inst is meaningful only when hasInstrument is
// true.
struct Reference
{
    int rate = 0, channels = 0;
    std::vector<short> samples;   // interleaved, on the 16-bit scale
    bool hasInstrument = false;
    SF_INSTRUMENT inst{};
};

// On an open failure, records a non-fatal failure and returns an empty Reference, so the caller's
// own size assertions stop the comparison. sf_readf_short puts 8-bit and 16-bit files alike on the
// 16-bit scale.
Reference decodeWithSndfile(const std::string& path)
{
    Reference r;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) {
        ADD_FAILURE() << "libsndfile cannot read " << path << ": " << sf_strerror(nullptr);
        return r;
    }
    r.rate = info.samplerate;
    r.channels = info.channels;
    r.samples.resize(size_t(info.frames) * size_t(info.channels));
    sf_readf_short(f, r.samples.data(), info.frames);
    // SFC_GET_INSTRUMENT answers SF_TRUE only when the file carries instrument data (root note and
    // loops).
    r.hasInstrument = sf_command(f, SFC_GET_INSTRUMENT, &r.inst, sizeof r.inst) == SF_TRUE;
    sf_close(f);
    return r;
}

// A short tone with a little noise, so every byte of the data matters.
std::vector<short> testSignal(int frames, int channels)
{
    std::vector<short> v(size_t(frames) * size_t(channels));
    unsigned seed = 12345;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            seed = seed * 1103515245u + 12345u;
            double x = 0.7 * std::sin(2 * M_PI * 440.0 * (c + 1) * i / 44100.0) + 0.2 * ((seed >> 16) / 32768.0 - 1.0);
            v[size_t(i) * size_t(channels) + size_t(c)] = short(std::lrint(x * 32767.0 * 0.9));
        }
    return v;
}

// Writes 1000 frames of testSignal. When asked, it first stores a forward loop over frames 100 to
// 900 with root note 48. An ASSERT failure here returns early, leaving no usable file.
void writeWithSndfile(const std::string& path, int format, int rate, int channels, bool withLoop)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    if (withLoop) {
        SF_INSTRUMENT inst{};
        inst.basenote = 48;
        inst.velocity_lo = 1;
        inst.velocity_hi = 127;
        inst.key_lo = 0;
        inst.key_hi = 127;
        inst.loop_count = 1;
        inst.loops[0].mode = SF_LOOP_FORWARD;
        inst.loops[0].start = 100;
        inst.loops[0].end = 900;
        inst.loops[0].count = 0;
        ASSERT_EQ(sf_command(f, SFC_SET_INSTRUMENT, &inst, sizeof inst), SF_TRUE);
    }
    std::vector<short> s = testSignal(1000, channels);
    sf_writef_short(f, s.data(), 1000);
    sf_close(f);
}

// libsndfile writes no loop chunks into AIFF files. The loop is added to its
// file as an "INST" chunk with a "MARK" chunk, which libsndfile itself then
// decodes for the comparison.
void addAiffLoop(const std::string& path)
{
    std::vector<unsigned char> b = readFile(path);
    auto be16 = [](std::vector<unsigned char>& v, unsigned x) {
        v.push_back(uint8_t(x >> 8));
        v.push_back(uint8_t(x));
    };
    auto be32 = [&](std::vector<unsigned char>& v, uint32_t x) {
        be16(v, x >> 16);
        be16(v, x & 0xFFFF);
    };
    // The MARK chunk holds two markers: id 1 at frame 100 and id 2 at frame 900. The zero after
    // the four-letter name keeps each marker name an even number of bytes.
    std::vector<unsigned char> mark{'M', 'A', 'R', 'K', 0, 0, 0, 0};
    be16(mark, 2);
    be16(mark, 1);
    be32(mark, 100);
    mark.insert(mark.end(), {4, 'b', 'e', 'g', 'n', 0});
    be16(mark, 2);
    be32(mark, 900);
    mark.insert(mark.end(), {3, 'e', 'n', 'd'});
    // The size excludes the 8-byte chunk header: 2 + (2+4+6) + (2+4+4) = 24. Only the two low
    // bytes are written, because the chunk is this small.
    uint32_t markSize = uint32_t(mark.size() - 8);
    mark[4] = 0, mark[5] = 0, mark[6] = uint8_t(markSize >> 8), mark[7] = uint8_t(markSize);
    std::vector<unsigned char> inst{'I', 'N', 'S', 'T', 0, 0, 0, 20, 48, 0, 0, 127, 1, 127, 0, 0};
    be16(inst, 1);   // sustain loop: forward, markers 1 and 2
    be16(inst, 1);
    be16(inst, 2);
    be16(inst, 0);
    be16(inst, 0);
    be16(inst, 0);
    b.insert(b.end(), mark.begin(), mark.end());
    b.insert(b.end(), inst.begin(), inst.end());
    // The FORM header's size field must cover everything after its first 8 bytes, the two appended
    // chunks included, or readers stop before them.
    uint32_t form = uint32_t(b.size() - 8);
    b[4] = uint8_t(form >> 24), b[5] = uint8_t(form >> 16), b[6] = uint8_t(form >> 8), b[7] = uint8_t(form);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Loads the file's bytes into CZorvWave from memory, then checks its header fields, every sample
// and the loop data against libsndfile's decoding.
void compare(const std::string& path, eAudioFileFormat format, int bits)
{
    SCOPED_TRACE(path);
    Reference ref = decodeWithSndfile(path);
    std::vector<unsigned char> bytes = readFile(path);
    CZorvWave w;
    w.init();
    ASSERT_EQ(w.load(bytes.data(), bytes.size(), format), 0);
    SAMPLEINFO i;
    w.queryState(i);
    // Both sides are cut to 16 bits, so 96000 is compared as 30464.
    EXPECT_EQ(i.wSampleRate, uint16_t(ref.rate));
    EXPECT_EQ(i.dwSampleRate, uint32_t(ref.rate));
    EXPECT_EQ(i.byChannels, ref.channels);
    EXPECT_EQ(i.byBitsPerSample, bits);
    // A fatal assert, so that convert2float never writes past the buffer sized from libsndfile's
    // sample count.
    ASSERT_EQ(uint64_t(i.dwNumSamples) * uint64_t(ref.channels), ref.samples.size());
    std::vector<float> ours(ref.samples.size());
    ASSERT_EQ(w.convert2float(ours.data(), i.dwNumSamples), 0);
    // Exact equality: the reader's floats must sit on the same 16-bit scale that libsndfile uses
    // for its shorts.
    for (size_t k = 0; k < ours.size(); ++k)
        ASSERT_EQ(ours[k], float(ref.samples[k])) << "sample " << k;

    if (ref.hasInstrument && ref.inst.loop_count > 0) {
        EXPECT_EQ(i.byRootNote, ref.inst.basenote);
        EXPECT_EQ(i.dwLoopStart, ref.inst.loops[0].start);
        // libsndfile counts a loop end one past the last frame; the file (and
        // this reader) name the last frame of the loop itself.
        EXPECT_EQ(i.dwLoopEnd, format == kAudioFileFormatWAV ? ref.inst.loops[0].end - 1 : ref.inst.loops[0].end);
        EXPECT_EQ(i.dwLoopType, 1u);
    } else {
        // Without a loop, the reader is expected to report root note 60 for WAV and 0 for AIFF, a
        // loop over the whole sample, and loop type 0.
        EXPECT_EQ(i.byRootNote, format == kAudioFileFormatWAV ? 60 : 0);
        EXPECT_EQ(i.dwLoopStart, 0u);
        EXPECT_EQ(i.dwLoopEnd, i.dwNumSamples - 1);
        EXPECT_EQ(i.dwLoopType, 0u);
    }
}

struct Shape
{
    const char* ext;
    eAudioFileFormat format;
    int bits;
    int channels;
    int rate;
};

// Covers mono and stereo, 8-bit and 16-bit, at several rates for both WAV and AIFF. The 8-bit WAV
// files are unsigned and the 8-bit AIFF files signed (see the subtype choice in the test).
const Shape kShapes[] = {
    {"wav", kAudioFileFormatWAV, 16, 1, 44100}, {"wav", kAudioFileFormatWAV, 16, 2, 48000},
    {"wav", kAudioFileFormatWAV, 8, 1, 22050},  {"wav", kAudioFileFormatWAV, 8, 2, 96000},
    {"aif", kAudioFileFormatAIFF, 16, 1, 44100}, {"aif", kAudioFileFormatAIFF, 16, 2, 96000},
    {"aif", kAudioFileFormatAIFF, 8, 1, 8000},  {"aif", kAudioFileFormatAIFF, 8, 2, 32000},
};

}  // namespace

TEST(WaveInterop, FilesFromLibsndfileWithAndWithoutLoops)
{
    for (const Shape& s : kShapes)
        for (bool loop : {false, true}) {
            int major = s.format == kAudioFileFormatWAV ? SF_FORMAT_WAV : SF_FORMAT_AIFF;
            int sub = s.bits == 16 ? SF_FORMAT_PCM_16 : s.format == kAudioFileFormatWAV ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8;
            std::string path = tempDir() + "/sndfile_" + std::to_string(s.bits) + "_" + std::to_string(s.channels) +
                               (loop ? "_loop." : ".") + s.ext;
            // Only WAV gets its loop through libsndfile. AIFF loops are appended afterwards by
            // addAiffLoop.
            writeWithSndfile(path, major | sub, s.rate, s.channels, loop && s.format == kAudioFileFormatWAV);
            if (loop && s.format == kAudioFileFormatAIFF)
                addAiffLoop(path);
            // The file is decoded once here only to prove that the loop really landed. compare
            // decodes it again for the comparison.
            Reference ref = decodeWithSndfile(path);
            if (loop) {
                // The file must really carry the loop chunk(s) this test is about.
                ASSERT_TRUE(ref.hasInstrument) << path;
                ASSERT_EQ(ref.inst.loop_count, 1) << path;
            }
            compare(path, s.format, s.bits);
            std::remove(path.c_str());
        }
}

// Needs sox on the PATH. The path is single-quoted for the shell, and a non-zero exit status fails
// the test. At 44100 Hz, 0.05 s gives about 2205 frames.
TEST(WaveInterop, FilesFromSox)
{
    for (const Shape& s : kShapes) {
        std::string path = tempDir() + "/sox_" + std::to_string(s.bits) + "_" + std::to_string(s.channels) + "." + s.ext;
        std::string cmd = "sox -q -n -r " + std::to_string(s.rate) + " -b " + std::to_string(s.bits) + " -c " +
                          std::to_string(s.channels) + " '" + path + "' synth 0.05 sine 300 sine 500 vol 0.8";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        compare(path, s.format, s.bits);
        std::remove(path.c_str());
    }
}
