// Reading WAV, AIFF and wave images built byte by byte: descriptions, sample
// data, loops, the stored-file quirks, and refusals of hostile images.
#include "tests/PluginFramework/Wave/samplebufferseam.h"
#include "tests/common/scratchfolder.h"
#include "PluginFramework/Wave/zorvwave2.h"

#include "macos/macfiles.h"
#include "tests/PluginFramework/Wave/wavebuilders.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace wavetest;

namespace
{

// Copies the wave's description through queryState; its return value is ignored here.
SAMPLEINFO infoOf(const CZorvWave& w)
{
    SAMPLEINFO i;
    w.queryState(i);
    return i;
}

// Both pass the image's exact length with a stated format; 0 is success, and other values are the
// refusal codes the tests compare.
int loadWav(CZorvWave& w, const Bytes& b) { return w.load(b.data(), b.size(), kAudioFileFormatWAV); }
int loadAiff(CZorvWave& w, const Bytes& b) { return w.load(b.data(), b.size(), kAudioFileFormatAIFF); }

// Everything observable about a wave, to show a refused load changed nothing.
struct Snapshot
{
    // Keeps the buffer pointer as well as its bytes and slack, so a refused load that swapped in a
    // new buffer shows as a change even with equal contents.
    SAMPLEINFO info;
    const unsigned char* data;
    Bytes bytes;
    explicit Snapshot(const CZorvWave& w) : info(infoOf(w)), data(w.getPtr2Data())
    {
        if (data)
            bytes.assign(data, data + w.getDataBytes() + kWaveDataSlack);
    }
    bool operator==(const Snapshot& o) const
    {
        return std::memcmp(&info, &o.info, sizeof info) == 0 && data == o.data && bytes == o.bytes;
    }
};

}  // namespace

TEST(WaveReader, MonoWavWithoutSmplGetsRoot60AndWholeSampleLoop)
{
    // The first three samples are the edge values -1, 32767 and -32768, so sign handling at both
    // extremes is checked; the rest is the ramp.
    std::vector<int16_t> s = ramp(500);
    s[0] = -1;
    s[1] = 32767;
    s[2] = -32768;
    CZorvWave w;
    w.init();
    ASSERT_EQ(loadWav(w, monoWav16(s)), 0);
    SAMPLEINFO i = infoOf(w);
    EXPECT_EQ(i.wSampleRate, 44100);
    EXPECT_EQ(i.byBitsPerSample, 16);
    EXPECT_EQ(i.byChannels, 1);
    EXPECT_EQ(i.dwNumSamples, 500u);
    EXPECT_EQ(i.byRootNote, 60);
    EXPECT_EQ(i.dwLoopStart, 0u);
    // With no smpl chunk the loop spans the whole sample: end 499 is the last of 500 frames.
    EXPECT_EQ(i.dwLoopEnd, 499u);
    EXPECT_EQ(i.dwLoopType, 0u);
    const int16_t* d = w.getPtr2Samples();
    for (size_t k = 0; k < s.size(); ++k)
        ASSERT_EQ(d[k], s[k]) << k;
    // 500 mono 16-bit frames fill bytes 0 to 999, so the slack starts at byte 1000 and must read
    // as zero.
    for (size_t k = 0; k < kWaveDataSlack; ++k)
        EXPECT_EQ(w.getPtr2Data()[1000 + k], 0) << "slack byte " << k;
}

TEST(WaveReader, StoredQuirks)
{
    CZorvWave w;
    // The rate field is 16 bits wide: 96000 is stored as its low 16 bits.
    ASSERT_EQ(loadWav(w, monoWav16(ramp(10), 96000)), 0);
    // 96000 - 65536 = 30464 is what the 16-bit field keeps, while dwSampleRate holds the full
    // rate.
    EXPECT_EQ(infoOf(w).wSampleRate, 96000 - 65536);
    EXPECT_EQ(infoOf(w).dwSampleRate, 96000u);
    // Format tag 3 passes the tag test.
    Bytes tag3 = container("RIFF", "WAVE", {fmtChunk(1, 44100, 16, 3), data16(ramp(4))}, false);
    EXPECT_EQ(loadWav(w, tag3), 0);
    // An odd-sized chunk before "data" is stepped over with its pad byte.
    Bytes odd = container("RIFF", "WAVE", {fmtChunk(1, 22050, 16), Chunk{"junk", Bytes(5, 0x77)}, data16({7, -7})},
                          false);
    ASSERT_EQ(loadWav(w, odd), 0);
    // The 5-byte junk chunk and its pad byte are skipped, and both samples after it are read
    // whole.
    EXPECT_EQ(infoOf(w).dwNumSamples, 2u);
    EXPECT_EQ(w.getPtr2Samples()[1], -7);
    // An 18-byte fmt chunk is accepted.
    Bytes fmt18 = container("RIFF", "WAVE", {fmtChunk(1, 44100, 16, 1, -1, 18), data16(ramp(3))}, false);
    EXPECT_EQ(loadWav(w, fmt18), 0);
}

TEST(WaveReader, EightBitAndStereoWavKeepBytesAndInterleaving)
{
    CZorvWave w;
    // 8-bit WAV data is kept byte for byte as the file gives it.
    Chunk d8{"data", {0x00, 0x80, 0xFF, 0x01}};
    ASSERT_EQ(loadWav(w, container("RIFF", "WAVE", {fmtChunk(1, 8000, 8), d8}, false)), 0);
    EXPECT_EQ(infoOf(w).byBitsPerSample, 8);
    EXPECT_EQ(0, std::memcmp(w.getPtr2Data(), d8.data.data(), 4));

    std::vector<int16_t> st{1, -1, 2, -2, 3, -3};
    ASSERT_EQ(loadWav(w, container("RIFF", "WAVE", {fmtChunk(2, 44100, 16), data16(st)}, false)), 0);
    EXPECT_EQ(infoOf(w).byChannels, 2);
    // Six interleaved values over two channels make 3 frames; dwNumSamples counts frames.
    EXPECT_EQ(infoOf(w).dwNumSamples, 3u);
    STEREO16BIT f{};
    // Frame 2 is the third left/right pair, {3, -3}.
    w.getSampleAt(2, f);
    EXPECT_EQ(f.left, 3);
    EXPECT_EQ(f.right, -3);
}

TEST(WaveReader, SmplLoops)
{
    struct Case
    {
        uint32_t loopType;
        uint32_t expectedType;
    } cases[] = {{0, 1}, {1, 3}, {2, 2}, {7, 0}};
    // Each smpl loop type maps to a stored type: 0 to 1, 1 to 3, 2 to 2, and the unknown 7 to 0.
    for (const Case& c : cases) {
        CZorvWave w;
        ASSERT_EQ(loadWav(w, monoWav16(ramp(2000), 44100, {smplChunk(48, {{c.loopType, 100, 999}})})), 0);
        SAMPLEINFO i = infoOf(w);
        EXPECT_EQ(i.byRootNote, 48);
        EXPECT_EQ(i.dwLoopStart, 100u);
        EXPECT_EQ(i.dwLoopEnd, 999u);
        EXPECT_EQ(i.dwLoopType, c.expectedType) << "smpl type " << c.loopType;
    }
    CZorvWave w;
    // 36 + 24 + 24 bytes with one loop (sampler data after the loop) is accepted.
    EXPECT_EQ(loadWav(w, monoWav16(ramp(10), 44100, {smplChunk(50, {{0, 1, 5}}, 24)})), 0);
    // No loops: the root comes from smpl, the loop fields stay 0, 0, none.
    ASSERT_EQ(loadWav(w, monoWav16(ramp(10), 44100, {smplChunk(72, {})})), 0);
    EXPECT_EQ(infoOf(w).byRootNote, 72);
    EXPECT_EQ(infoOf(w).dwLoopEnd, 0u);
    EXPECT_EQ(infoOf(w).dwLoopType, 0u);
    // A loop end beyond the frames is kept as the file gives it (the sample
    // manager clamps it); a loop that cannot play (reversed, or starting past
    // the last frame) reads as no loop over the whole sample.
    ASSERT_EQ(loadWav(w, monoWav16(ramp(10), 44100, {smplChunk(60, {{0, 5, 40}})})), 0);
    EXPECT_EQ(infoOf(w).dwLoopStart, 5u);
    EXPECT_EQ(infoOf(w).dwLoopEnd, 40u);
    EXPECT_EQ(infoOf(w).dwLoopType, 1u);
    // With 10 frames, 50..40 is reversed and past the end, 7..6 is reversed, and 10..20 starts one
    // past the last frame 9. Each becomes loop 0..9 with type 0.
    for (const auto& loop : {std::pair<uint32_t, uint32_t>{50, 40}, {7, 6}, {10, 20}}) {
        ASSERT_EQ(loadWav(w, monoWav16(ramp(10), 44100, {smplChunk(60, {{0, loop.first, loop.second}})})), 0);
        EXPECT_EQ(infoOf(w).dwLoopStart, 0u) << loop.first;
        EXPECT_EQ(infoOf(w).dwLoopEnd, 9u) << loop.first;
        EXPECT_EQ(infoOf(w).dwLoopType, 0u) << loop.first;
    }
    // A one-frame loop is what the file asks for.
    ASSERT_EQ(loadWav(w, monoWav16(ramp(10), 44100, {smplChunk(60, {{0, 4, 4}})})), 0);
    EXPECT_EQ(infoOf(w).dwLoopStart, 4u);
    EXPECT_EQ(infoOf(w).dwLoopEnd, 4u);
}

TEST(WaveReader, AiffSamplesRootAndLoops)
{
    CZorvWave w;
    // 8-bit AIFF bytes are signed: stored with the sign bit flipped.
    Bytes b = aiff({commChunk(1, 4, 8, 22050), ssndChunk({0x00, 0x80, 0x7F, 0xFF})});
    ASSERT_EQ(loadAiff(w, b), 0);
    // Flipping the sign bit turns 0x00, 0x80, 0x7F, 0xFF into 0x80, 0x00, 0xFF, 0x7F, the same
    // unsigned form the 8-bit WAV data above keeps.
    const unsigned char expect8[] = {0x80, 0x00, 0xFF, 0x7F};
    EXPECT_EQ(0, std::memcmp(w.getPtr2Data(), expect8, 4));
    EXPECT_EQ(infoOf(w).byRootNote, 0);   // no INST: root 0, not 60
    // Without INST the loop spans the whole sample: end 3 of 4 frames.
    EXPECT_EQ(infoOf(w).dwLoopEnd, 3u);

    std::vector<int16_t> s = ramp(300, 2);
    // 300 stereo frames with 4 filler bytes before the samples; INST play mode 2 names markers 1
    // and 2, at frames 10 and 200.
    Bytes st = aiff({commChunk(2, 300, 16, 44100), ssndChunk(be16Samples(s), 4),
                     markChunk({{1, 10, "a"}, {2, 200, "loop end"}}), instChunk(64, 2, 1, 2)});
    ASSERT_EQ(loadAiff(w, st), 0);
    SAMPLEINFO i = infoOf(w);
    EXPECT_EQ(i.byChannels, 2);
    EXPECT_EQ(i.dwNumSamples, 300u);
    EXPECT_EQ(i.byRootNote, 64);
    EXPECT_EQ(i.dwLoopStart, 10u);
    EXPECT_EQ(i.dwLoopEnd, 200u);
    EXPECT_EQ(i.dwLoopType, 3u);   // play mode 2 (forward/backward) is alternating
    // The big-endian 16-bit samples come back as int16_t values equal to the ramp, one for one.
    for (size_t k = 0; k < s.size(); ++k)
        ASSERT_EQ(w.getPtr2Samples()[k], s[k]) << k;

    // Play mode 1 is forward; play mode 0 means no loop whatever the markers say.
    ASSERT_EQ(loadAiff(w, aiff({commChunk(1, 300, 16, 44100), ssndChunk(be16Samples(ramp(300))),
                                markChunk({{5, 20, ""}, {6, 30, ""}}), instChunk(61, 1, 5, 6)})), 0);
    EXPECT_EQ(infoOf(w).dwLoopType, 1u);
    EXPECT_EQ(infoOf(w).dwLoopStart, 20u);
    // There is no MARK chunk here, yet the load succeeds with play mode 0; the MARK missing case
    // below, with play mode 1, is refused.
    ASSERT_EQ(loadAiff(w, aiff({commChunk(1, 300, 16, 44100), ssndChunk(be16Samples(ramp(300))),
                                instChunk(61, 0, 5, 6)})), 0);
    EXPECT_EQ(infoOf(w).dwLoopType, 0u);
    EXPECT_EQ(infoOf(w).dwLoopEnd, 299u);

    // A sustain loop that cannot play (markers the file does not hold, an end
    // at or before the start, a start past the frames) reads as no loop over
    // the whole sample, never as a one-frame loop.
    const struct
    {
        const char* what;
        std::vector<Marker> markers;
    } bad[] = {
        {"unknown ids", {{1, 20, ""}, {2, 30, ""}}},
        {"reversed", {{5, 30, ""}, {6, 20, ""}}},
        {"empty", {{5, 30, ""}, {6, 30, ""}}},
        {"past the frames", {{5, 400, ""}, {6, 500, ""}}},
    };
    // Each bad pair goes with INST play mode 1 and marker ids 5 and 6; the first case's markers
    // are 1 and 2, so neither id is found.
    for (const auto& c : bad) {
        ASSERT_EQ(loadAiff(w, aiff({commChunk(1, 300, 16, 44100), ssndChunk(be16Samples(ramp(300))),
                                    markChunk(c.markers), instChunk(61, 1, 5, 6)})), 0) << c.what;
        EXPECT_EQ(infoOf(w).dwLoopStart, 0u) << c.what;
        EXPECT_EQ(infoOf(w).dwLoopEnd, 299u) << c.what;
        EXPECT_EQ(infoOf(w).dwLoopType, 0u) << c.what;
    }
}

TEST(WaveReader, AiffRateDecode)
{
    const struct
    {
        double rate;
        uint16_t stored;
    } cases[] = {{8000, 8000}, {11025, 11025}, {22050, 22050}, {44100, 44100}, {48000, 48000},
                 {96000, 96000 - 65536}, {2, 2}};
    // Each rate goes through the 80-bit encoding. 96000 again keeps only its low 16 bits, 30464,
    // in wSampleRate, and 2 Hz still reads exactly.
    for (const auto& c : cases) {
        CZorvWave w;
        ASSERT_EQ(loadAiff(w, aiff({commChunk(1, 4, 16, c.rate), ssndChunk(be16Samples(ramp(4)))})), 0) << c.rate;
        EXPECT_EQ(infoOf(w).wSampleRate, c.stored) << c.rate;
        EXPECT_EQ(infoOf(w).dwSampleRate, uint32_t(c.rate)) << c.rate;
    }
    // 44100 has the exponent low byte 14.
    EXPECT_EQ(extended(44100)[1], 14);
}

TEST(WaveReader, HostileFilesAreRefusedWithTheirCodeAndChangeNothing)
{
    const std::vector<int16_t> s = ramp(64);
    auto wav = [&](std::vector<Chunk> chunks) { return container("RIFF", "WAVE", chunks, false); };
    // One extra byte after an otherwise valid image makes the image longer than its RIFF size plus
    // 8.
    auto withByte = [](Bytes b) {
        b.push_back(0);
        return b;
    };
    Bytes notRiff = monoWav16(s);
    // Only the four-byte outer id changes; the sizes stay little-endian.
    std::memcpy(notRiff.data(), "RIFX", 4);
    Bytes notWave = monoWav16(s);
    // Bytes 8..11 are the form id that follows RIFF and its size.
    std::memcpy(notWave.data() + 8, "AVI ", 4);
    // The junk chunk declares 0xFFFFFFF8 bytes but holds 8, so stepping by its size would carry
    // the walk far beyond the image.
    Bytes hugeChunk = wav({fmtChunk(1, 44100, 16), Chunk{"junk", Bytes(8, 0), 0xFFFFFFF8}, data16(s)});
    // RIFF size matching after the oversize chunk, so the walk is what is tested.
    Chunk dataTooBig = data16(s);
    // The data chunk declares 100000 bytes but holds 128, while the outer size is still taken from
    // the real bytes.
    dataTooBig.declaredSize = 100000;

    // 44100 Hz with the sign bit set, and with the exponent's high byte
    // cleared (the low byte alone still reads as 44100).
    Chunk signedRate = commChunk(1, 4, 16, 44100);
    // COMM's channels, frames and bits take 8 bytes, so data[8] is the extended rate's first byte:
    // bit 7 is its sign and the rest the exponent's high byte.
    signedRate.data[8] |= 0x80;
    Chunk lowExponent = commChunk(1, 4, 16, 44100);
    lowExponent.data[8] = 0x00;

    // An SSND whose offset field points past the chunk.
    Chunk ssndFar{"SSND", {}};
    // The offset of 1000 lies beyond the 8 header bytes and 128 sample bytes this chunk holds.
    putBE(ssndFar.data, 1000, 4);
    putBE(ssndFar.data, 0, 4);
    append(ssndFar.data, be16Samples(s));

    struct Case
    {
        const char* name;
        Bytes image;
        eAudioFileFormat format;
        int code;
    };
    // Each case pairs an image with the code the reader returns for it. Eleven bytes is shorter
    // than the 12-byte RIFF header. 0x0AAAAAAB loops at 24 bytes each come to 0x100000008, which
    // is 8 in 32 bits. 0xFFFF channels times 0x80000001 frames exceeds 32 bits.
    std::vector<Case> cases = {
        {"one byte appended", withByte(monoWav16(s)), kAudioFileFormatWAV, 7},
        {"RIFF size short", container("RIFF", "WAVE", {fmtChunk(1, 44100, 16), data16(s)}, false, 20),
         kAudioFileFormatWAV, 7},
        {"no RIFF", notRiff, kAudioFileFormatWAV, 7},
        {"not WAVE", notWave, kAudioFileFormatWAV, 5},
        {"eleven bytes", Bytes(notRiff.begin(), notRiff.begin() + 11), kAudioFileFormatWAV, 7},
        {"no fmt", wav({data16(s)}), kAudioFileFormatWAV, 7},
        {"fmt 20 bytes", wav({fmtChunk(1, 44100, 16, 1, -1, 20), data16(s)}), kAudioFileFormatWAV, 7},
        {"format tag 2", wav({fmtChunk(1, 44100, 16, 2), data16(s)}), kAudioFileFormatWAV, 5},
        {"no data", wav({fmtChunk(1, 44100, 16)}), kAudioFileFormatWAV, 7},
        {"24 bit", wav({fmtChunk(1, 44100, 24), Chunk{"data", Bytes(30, 1)}}), kAudioFileFormatWAV, 8},
        {"block align 0", wav({fmtChunk(1, 44100, 16, 1, 0), data16(s)}), kAudioFileFormatWAV, 7},
        {"block align mismatch", wav({fmtChunk(2, 44100, 16, 1, 2), data16(s)}), kAudioFileFormatWAV, 7},
        {"channels 0", wav({fmtChunk(0, 44100, 16, 1, 2), data16(s)}), kAudioFileFormatWAV, 7},
        {"data larger than the file", wav({fmtChunk(1, 44100, 16), dataTooBig}), kAudioFileFormatWAV, 7},
        {"chunk size 0xFFFFFFF8", hugeChunk, kAudioFileFormatWAV, 7},
        {"data smaller than a frame", wav({fmtChunk(2, 44100, 16), Chunk{"data", {1, 2}}}), kAudioFileFormatWAV, 7},
        {"smpl 36+24+4", monoWav16(s, 44100, {smplChunk(60, {{0, 1, 2}}, 4)}), kAudioFileFormatWAV, 8},
        {"smpl short", monoWav16(s, 44100, {Chunk{"smpl", Bytes(20, 0)}}), kAudioFileFormatWAV, 8},
        {"smpl loop count 0x0AAAAAAB", monoWav16(s, 44100, {smplChunk(60, {{0, 1, 2}}, 0, 0x0AAAAAAB)}),
         kAudioFileFormatWAV, 8},
        {"no FORM", wav({}), kAudioFileFormatAIFF, 7},
        {"AIFC", container("FORM", "AIFC", {commChunk(1, 4, 16, 44100)}, true), kAudioFileFormatAIFF, 6},
        {"no COMM", aiff({ssndChunk(be16Samples(s))}), kAudioFileFormatAIFF, 6},
        {"COMM 20 bytes", aiff({Chunk{"COMM", Bytes(20, 0)}, ssndChunk(be16Samples(s))}), kAudioFileFormatAIFF, 6},
        {"rate exponent out of range", aiff({commChunk(1, 4, 16, 1e12), ssndChunk(be16Samples(s))}),
         kAudioFileFormatAIFF, 6},
        {"rate below 1 Hz", aiff({commChunk(1, 4, 16, 0.25), ssndChunk(be16Samples(s))}), kAudioFileFormatAIFF, 6},
        {"rate with the sign bit", aiff({signedRate, ssndChunk(be16Samples(s))}), kAudioFileFormatAIFF, 6},
        {"rate exponent high byte 0", aiff({lowExponent, ssndChunk(be16Samples(s))}), kAudioFileFormatAIFF, 6},
        {"AIFF rate 2^31", aiff({commChunk(1, 4, 16, 2147483648.0), ssndChunk(be16Samples(s))}), kAudioFileFormatAIFF,
         6},
        {"AIFF rate 655351", aiff({commChunk(1, 4, 16, 655351), ssndChunk(be16Samples(s))}), kAudioFileFormatAIFF, 6},
        {"WAV rate 0", wav({fmtChunk(1, 0, 16), data16(s)}), kAudioFileFormatWAV, 7},
        {"WAV rate 0xFFFFFFFF", wav({fmtChunk(1, 0xFFFFFFFFu, 16), data16(s)}), kAudioFileFormatWAV, 7},
        {"WAV rate 2^31", wav({fmtChunk(1, 0x80000000u, 16), data16(s)}), kAudioFileFormatWAV, 7},
        {"WAV rate 655351", wav({fmtChunk(1, 655351, 16), data16(s)}), kAudioFileFormatWAV, 7},
        {"no SSND", aiff({commChunk(1, 4, 16, 44100)}), kAudioFileFormatAIFF, 7},
        {"24-bit AIFF", aiff({commChunk(1, 4, 24, 44100), ssndChunk(Bytes(12, 0))}), kAudioFileFormatAIFF, 8},
        {"frames beyond SSND", aiff({commChunk(1, 65, 16, 44100), ssndChunk(be16Samples(s))}), kAudioFileFormatAIFF,
         7},
        {"frames x channels overflow", aiff({commChunk(0xFFFF, 0x80000001u, 16, 44100), ssndChunk(be16Samples(s))}),
         kAudioFileFormatAIFF, 7},
        {"SSND offset beyond chunk", aiff({commChunk(1, 4, 16, 44100), ssndFar}), kAudioFileFormatAIFF, 7},
        {"0 frames", aiff({commChunk(1, 0, 16, 44100), ssndChunk(be16Samples(s))}), kAudioFileFormatAIFF, 7},
        {"0 channels", aiff({commChunk(0, 4, 16, 44100), ssndChunk(be16Samples(s))}), kAudioFileFormatAIFF, 7},
        {"INST 22 bytes", aiff({commChunk(1, 4, 16, 44100), ssndChunk(be16Samples(s)), Chunk{"INST", Bytes(22, 1)}}),
         kAudioFileFormatAIFF, 8},
        {"MARK missing", aiff({commChunk(1, 4, 16, 44100), ssndChunk(be16Samples(s)), instChunk(60, 1, 1, 2)}),
         kAudioFileFormatAIFF, 8},
        {"one marker", aiff({commChunk(1, 4, 16, 44100), ssndChunk(be16Samples(s)), instChunk(60, 1, 1, 2),
                             markChunk({{1, 0, ""}})}),
         kAudioFileFormatAIFF, 7},
        {"marker count beyond chunk", aiff({commChunk(1, 4, 16, 44100), ssndChunk(be16Samples(s)),
                                            instChunk(60, 1, 1, 9), markChunk({{1, 0, ""}, {2, 3, ""}}, 500)}),
         kAudioFileFormatAIFF, 7},
        {"marker name beyond chunk", aiff({commChunk(1, 4, 16, 44100), ssndChunk(be16Samples(s)),
                                           instChunk(60, 1, 1, 2), Chunk{"MARK", {0, 2, 0, 1, 0, 0, 0, 0, 200, 'x'}}}),
         kAudioFileFormatAIFF, 7},
    };

    // Each case first loads a three-sample WAV, so a refused load has a real buffer and
    // description to keep.
    for (const Case& c : cases) {
        CZorvWave w;
        w.init();
        ASSERT_EQ(loadWav(w, monoWav16({5, 6, 7})), 0);
        Snapshot before(w);
        // A private copy of exactly the image's length, so ASan sees any over-read.
        std::vector<unsigned char> exact(c.image);
        // An empty image still gets a one-byte buffer, while the length passed to load stays 0.
        unsigned char* p = new unsigned char[exact.size() ? exact.size() : 1];
        std::memcpy(p, exact.data(), exact.size());
        EXPECT_EQ(w.load(p, exact.size(), c.format), c.code) << c.name;
        delete[] p;
        EXPECT_TRUE(Snapshot(w) == before) << c.name;
    }
}

TEST(WaveReader, EveryTruncationOfValidFilesIsRefusedWithoutOverRead)
{
    const Bytes files[] = {
        monoWav16(ramp(40), 44100, {smplChunk(48, {{0, 3, 30}})}),
        aiff({commChunk(2, 20, 16, 44100), ssndChunk(be16Samples(ramp(20, 2)), 2),
              markChunk({{1, 2, "start"}, {2, 9, "end"}}), instChunk(50, 1, 1, 2)}),
    };
    CZorvWave whole;
    // The whole AIFF is loaded once, so a truncation that still loads can be compared with its
    // samples.
    ASSERT_EQ(whole.load(files[1].data(), files[1].size(), kAudioFileFormatAIFF), 0);
    for (int f = 0; f < 2; ++f) {
        eAudioFileFormat format = f == 0 ? kAudioFileFormatWAV : kAudioFileFormatAIFF;
        for (size_t n = 0; n < files[f].size(); ++n) {
            // Each truncation is copied into a heap block of exactly n bytes, so any read past n
            // falls outside the allocation.
            unsigned char* p = new unsigned char[n ? n : 1];
            std::memcpy(p, files[f].data(), n);
            CZorvWave w;
            int r = w.load(p, n, format);
            delete[] p;
            // The RIFF size rule refuses every WAV truncation. An AIFF cut
            // inside its trailing MARK/INST chunks loses only them (a chunk
            // whose header is incomplete is not there); its samples stay whole.
            if (f == 0) {
                EXPECT_EQ(r, 7) << n;
            } else if (r == 0) {
                // The AIFF's samples end at byte 136: a 12-byte FORM header, 8 + 18 for COMM, then
                // SSND's 8-byte header, 8 bytes of offset and block size, 2 filler bytes and 20
                // stereo 16-bit frames of 80 bytes.
                EXPECT_GE(n, size_t(136)) << "samples end at byte 136";
                EXPECT_EQ(0, std::memcmp(w.getPtr2Data(), whole.getPtr2Data(), whole.getDataBytes())) << n;
            }
        }
    }
}

TEST(WaveImage, LengthShapeAndLoopType)
{
    std::vector<int16_t> s{1, -2, 3, -32768, 32767};
    CZorvWave w;
    // Rate 48000 fits the 2-byte rate field; root 61, loop 1..3, loop type 1.
    Bytes img = waveImage(s, 48000, 16, 1, -1, 61, 1, 3, 1);
    ASSERT_EQ(w.load(img.data(), img.size()), 0);
    SAMPLEINFO i = infoOf(w);
    EXPECT_EQ(i.wSampleRate, 48000);
    EXPECT_EQ(i.dwNumSamples, 5u);
    EXPECT_EQ(i.byRootNote, 61);
    EXPECT_EQ(i.dwLoopEnd, 3u);
    EXPECT_EQ(i.dwLoopType, 1u);
    for (size_t k = 0; k < s.size(); ++k)
        EXPECT_EQ(w.getPtr2Samples()[k], s[k]);

    // A loop type outside 0..3 reads as none.
    Bytes odd = waveImage(s, 44100, 16, 1, -1, 60, 0, 4, 9);
    ASSERT_EQ(w.load(odd.data(), odd.size()), 0);
    EXPECT_EQ(infoOf(w).dwLoopType, 0u);
    // Stored banks may hold empty samples: 0 frames in 21 bytes loads.
    Bytes empty = waveImage({});
    ASSERT_EQ(w.load(empty.data(), empty.size()), 0);
    EXPECT_EQ(infoOf(w).dwNumSamples, 0u);
    EXPECT_TRUE(w.isWaveLoaded());

    Bytes plusOne = img;
    plusOne.push_back(0);
    // Each refused image is tried on a wave holding the valid image, which must be left as it was.
    // The length must match the header exactly: one byte more or less is refused.
    struct Case
    {
        const char* name;
        Bytes image;
    } refused[] = {
        {"one byte more", plusOne},
        {"one byte less", Bytes(img.begin(), img.end() - 1)},
        {"20 bytes", Bytes(img.begin(), img.begin() + 20)},
        {"8-bit header", waveImage(s, 44100, 8, 1, 10)},
        {"bits 0, 10^6 frames, 21 bytes", waveImage({}, 44100, 0, 1, 1000000)},
        {"channels 0", waveImage(s, 44100, 16, 0)},
        {"stereo header", waveImage(s, 44100, 16, 2, 2)},
        {"frames beyond 2^31", waveImage(s, 44100, 16, 1, 0x80000002)},
    };
    for (const Case& c : refused) {
        CZorvWave r;
        ASSERT_EQ(r.load(img.data(), img.size()), 0);
        Snapshot before(r);
        unsigned char* p = new unsigned char[c.image.size()];
        std::memcpy(p, c.image.data(), c.image.size());
        EXPECT_EQ(r.load(p, c.image.size()), 7) << c.name;
        delete[] p;
        EXPECT_TRUE(Snapshot(r) == before) << c.name;
    }
    // A null image is refused with the same code.
    EXPECT_EQ(w.load(nullptr, 100), 7);

    // The writer gives back the same image.
    ASSERT_EQ(w.load(img.data(), img.size()), 0);
    // getImageSize sizes the output, and writeImage returns the bytes written: 31 here, a 21-byte
    // header plus five 2-byte samples.
    Bytes out(w.getImageSize());
    ASSERT_EQ(w.writeImage(out.data()), img.size());
    EXPECT_EQ(out, img);
}

TEST(WaveReader, SampleAccessAndFloatConversion)
{
    CZorvWave w;
    ASSERT_EQ(loadWav(w, monoWav16({-1, 100, 200})), 0);
    MONO16BIT m{1234};
    w.getSampleAt(3, m);   // the frame count reads the zero slack
    EXPECT_EQ(m.sample, 0);
    m.sample = 1234;
    w.getSampleAt(4, m);   // beyond: untouched
    EXPECT_EQ(m.sample, 1234);
    // A record wider than the data never reads past the slack.
    STEREO16BIT st{9, 9};
    // A stereo record at index 3 of a three-frame mono 16-bit buffer: its left half reads the zero
    // slack.
    w.getSampleAt(3, st);
    EXPECT_EQ(st.left, 0);

    // convert2float copies integer values without scaling, so -1 stays -1.0 and 200 stays 200.0.
    float f[4] = {};
    ASSERT_EQ(w.convert2float(f, 3), 0);
    EXPECT_EQ(f[0], -1.0f);
    EXPECT_EQ(f[2], 200.0f);
    // Asking for more frames than are loaded, passing a null buffer, or converting from a wave
    // never loaded each returns 9.
    EXPECT_EQ(w.convert2float(f, 4), 9);
    EXPECT_EQ(w.convert2float(nullptr, 1), 9);
    CZorvWave none;
    EXPECT_EQ(none.convert2float(f, 0), 9);

    ASSERT_EQ(loadWav(w, container("RIFF", "WAVE", {fmtChunk(1, 8000, 8), Chunk{"data", {0, 128, 255}}}, false)), 0);
    ASSERT_EQ(w.convert2float(f, 3), 0);
    // 8-bit data becomes (byte - 128) * 256: 0 gives -32768, 128 gives 0 and 255 gives 32512.
    EXPECT_EQ(f[0], -128.0f * 256.0f);
    EXPECT_EQ(f[1], 0.0f);
    EXPECT_EQ(f[2], 127.0f * 256.0f);
    MONO8BIT b{7};
    // Index 3 of three 8-bit frames reads the zero slack, as with 16-bit data.
    w.getSampleAt(3, b);
    EXPECT_EQ(b.sample, 0);
    // A record wider than an 8-bit mono buffer holds at that index is refused.
    ASSERT_EQ(loadWav(w, container("RIFF", "WAVE", {fmtChunk(1, 8000, 8), Chunk{"data", Bytes(20, 1)}}, false)), 0);
    STEREO16BIT wide{5, 5};
    w.getSampleAt(20, wide);   // bytes 80..83 of a 20 + 16 byte buffer
    EXPECT_EQ(wide.left, 5);
}

TEST(WaveReader, FailedAllocationReports9AndKeepsTheWave)
{
    CZorvWave w;
    ASSERT_EQ(loadWav(w, monoWav16({1, 2, 3})), 0);
    Snapshot before(w);
    // A countdown of 0 fails the very next sample-buffer allocation and then switches itself off,
    // so it is set again before the second load.
    zorvFailSampleBufferForTesting(0);
    EXPECT_EQ(loadWav(w, monoWav16(ramp(10))), 9);
    zorvFailSampleBufferForTesting(0);
    Bytes img = waveImage(ramp(4));
    EXPECT_EQ(w.load(img.data(), img.size()), 9);
    // -1 restores normal allocation for the tests that follow in this binary.
    zorvFailSampleBufferForTesting(-1);
    EXPECT_TRUE(Snapshot(w) == before);
}

TEST(WaveReader, FileFormReadsWholeFileOrReports1)
{
    CZorvWave w;
    // A file that cannot be opened reports 1.
    EXPECT_EQ(w.load(macFileSpecFromPath("/nonexistent/zorv/x.wav"), kAudioFileFormatWAV), 1);
    ScratchFolder scratch;
    std::string path = scratch.file("wave_file_form_test.wav");
    Bytes b = monoWav16(ramp(16));
    // The image is written to a scratch file and read back through the file-spec form of load.
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
    EXPECT_EQ(w.load(macFileSpecFromPath(path), kAudioFileFormatWAV), 0);
    EXPECT_EQ(infoOf(w).dwNumSamples, 16u);
    std::remove(path.c_str());
}

TEST(WaveReader, InitAndClear)
{
    CZorvWave w;
    SAMPLEINFO i;
    // queryState returns 0 before init and 1 after it, and it still returns 1 after clearWave.
    EXPECT_EQ(w.queryState(i), 0);
    EXPECT_EQ(w.init(), 0);
    EXPECT_EQ(w.queryState(i), 1);
    ASSERT_EQ(loadWav(w, monoWav16({1, 2})), 0);
    w.init();   // a reused wave is emptied
    EXPECT_FALSE(w.isWaveLoaded());
    EXPECT_EQ(infoOf(w).dwNumSamples, 0u);
    ASSERT_EQ(loadWav(w, monoWav16({1, 2})), 0);
    w.clearWave();
    EXPECT_FALSE(w.isWaveLoaded());
    EXPECT_EQ(w.queryState(i), 1);
}
