// Builders of WAV, AIFF and wave images for tests: chunk lists assembled byte
// by byte so each test states exactly what a file holds.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace wavetest
{

using Bytes = std::vector<unsigned char>;

// Appends the low n bytes of v, least significant first: putLE(b, 0x1234, 2) pushes 0x34 then
// 0x12, and any bits above n bytes are dropped.
inline void putLE(Bytes& b, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
// Writes the same bytes as putLE in the opposite order, most significant first: putBE(b, 0x1234,
// 2) pushes 0x12 then 0x34.
inline void putBE(Bytes& b, uint64_t v, int n)
{
    for (int i = n - 1; i >= 0; --i)
        b.push_back(uint8_t(v >> (8 * i)));
}
// Copies exactly four characters and no terminator, so ids such as "fmt " carry their trailing
// space.
inline void putId(Bytes& b, const char* id) { b.insert(b.end(), id, id + 4); }
inline void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// One chunk to place in a container. declaredSize changes only the size field written; the bytes
// and the pad byte still follow the real data length, so a test can make the header disagree with
// the payload.
struct Chunk
{
    std::string id;
    Bytes data;
    int64_t declaredSize = -1;   // -1: the real size
};

// RIFF/WAVE (little-endian sizes) or FORM/AIFF (big-endian) with pad bytes
// after odd chunks. riffSize -1: the correct length - 8.
inline Bytes container(const char* outer, const char* form, const std::vector<Chunk>& chunks, bool bigEndian,
                       int64_t outerSize = -1)
{
    Bytes body;
    putId(body, form);
    for (const Chunk& c : chunks) {
        putId(body, c.id.c_str());
        uint64_t size = c.declaredSize >= 0 ? uint64_t(c.declaredSize) : c.data.size();
        if (bigEndian)
            putBE(body, size, 4);
        else
            putLE(body, size, 4);
        append(body, c.data);
        // The pad byte is written but not counted in the chunk's size field, so a 5-byte chunk
        // takes 8 + 5 + 1 bytes.
        if (c.data.size() & 1)
            body.push_back(0);
    }
    Bytes out;
    putId(out, outer);
    // The default outer size counts everything after the size field: the form id plus every chunk
    // header, payload and pad, which is the image length minus 8.
    uint64_t size = outerSize >= 0 ? uint64_t(outerSize) : body.size();
    if (bigEndian)
        putBE(out, size, 4);
    else
        putLE(out, size, 4);
    append(out, body);
    return out;
}

// Block align defaults to channels * bits / 8 and the byte rate is rate * align, so stereo 16-bit
// at 44100 gives align 4 and 176400. size pads with zeros past the 16 standard bytes, and a size
// below 16 still leaves all 16.
inline Chunk fmtChunk(int channels, int rate, int bits, int tag = 1, int blockAlign = -1, int size = 16)
{
    Chunk c{"fmt ", {}};
    int align = blockAlign >= 0 ? blockAlign : channels * bits / 8;
    putLE(c.data, uint64_t(tag), 2);
    putLE(c.data, uint64_t(channels), 2);
    putLE(c.data, uint64_t(rate), 4);
    putLE(c.data, uint64_t(rate) * uint64_t(align), 4);
    putLE(c.data, uint64_t(align), 2);
    putLE(c.data, uint64_t(bits), 2);
    while (int(c.data.size()) < size)
        c.data.push_back(0);
    return c;
}

// The cast to uint16_t keeps the two's-complement bits, so -7 is written as 0xF9, 0xFF.
inline Chunk data16(const std::vector<int16_t>& samples)
{
    Chunk c{"data", {}};
    for (int16_t s : samples)
        putLE(c.data, uint16_t(s), 2);
    return c;
}

// smpl with the given unity note and loops {type, start, end}; extra bytes
// appended to the chunk.
struct Loop
{
    uint32_t type, start, end;
};
// Writes the 36-byte header, then 24 bytes per loop, with ids counting from 0 and two zero fields,
// then extra zero bytes. loopCount replaces only the count field, so it can disagree with the
// records written.
inline Chunk smplChunk(uint32_t unity, const std::vector<Loop>& loops, int extra = 0, int64_t loopCount = -1)
{
    Chunk c{"smpl", {}};
    putLE(c.data, 0, 4);        // manufacturer
    putLE(c.data, 0, 4);        // product
    putLE(c.data, 22676, 4);    // sample period
    putLE(c.data, unity, 4);
    putLE(c.data, 0, 4);        // pitch fraction
    putLE(c.data, 0, 4);        // SMPTE format
    putLE(c.data, 0, 4);        // SMPTE offset
    putLE(c.data, loopCount >= 0 ? uint64_t(loopCount) : loops.size(), 4);
    putLE(c.data, uint64_t(extra), 4);   // sampler data size
    uint32_t id = 0;
    for (const Loop& l : loops) {
        putLE(c.data, id++, 4);
        putLE(c.data, l.type, 4);
        putLE(c.data, l.start, 4);
        putLE(c.data, l.end, 4);
        putLE(c.data, 0, 4);
        putLE(c.data, 0, 4);
    }
    for (int i = 0; i < extra; ++i)
        c.data.push_back(0);
    return c;
}

// Builds n * channels interleaved values stepping by 37 from -32768: indexes 0, 1, 2 read -32768,
// -32731, -32694, wrapping every 65536 steps.
inline std::vector<int16_t> ramp(size_t n, int channels = 1)
{
    std::vector<int16_t> v(n * size_t(channels));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = int16_t(int(i * 37 % 65536) - 32768);
    return v;
}

inline Bytes monoWav16(const std::vector<int16_t>& samples, int rate = 44100, std::vector<Chunk> extra = {})
{
    std::vector<Chunk> chunks{fmtChunk(1, rate, 16), data16(samples)};
    for (Chunk& c : extra)
        chunks.push_back(c);
    return container("RIFF", "WAVE", chunks, false);
}

// 80-bit extended float of a positive integer rate.
inline Bytes extended(double rate)
{
    Bytes b;
    int e = 0;
    double m = std::frexp(rate, &e);   // rate = m * 2^e, 0.5 <= m < 1
    // frexp gives rate = m * 2^e with m in [0.5, 1), so m * 2^64 is a mantissa with its top bit
    // set, and the biased exponent is 16383 + e - 1. For 44100, e is 16 and the exponent field is
    // 16398, 0x400E.
    uint64_t mant = uint64_t(std::ldexp(m, 64));
    putBE(b, uint64_t(16383 + e - 1), 2);
    putBE(b, mant, 8);
    return b;
}

// Eighteen big-endian bytes: channels, frame count and bits take 8 bytes, so the 10-byte extended
// rate starts at data[8].
inline Chunk commChunk(int channels, uint32_t frames, int bits, double rate)
{
    Chunk c{"COMM", {}};
    putBE(c.data, uint64_t(channels), 2);
    putBE(c.data, frames, 4);
    putBE(c.data, uint64_t(bits), 2);
    append(c.data, extended(rate));
    return c;
}

inline Chunk ssndChunk(const Bytes& sampleBytes, uint32_t offset = 0)
{
    Chunk c{"SSND", {}};
    // The offset field counts the filler bytes placed before the samples, so a reader that honours
    // it skips exactly those; the block size field stays 0.
    putBE(c.data, offset, 4);
    putBE(c.data, 0, 4);
    for (uint32_t i = 0; i < offset; ++i)
        c.data.push_back(0xEE);
    append(c.data, sampleBytes);
    return c;
}

inline Bytes be16Samples(const std::vector<int16_t>& samples)
{
    Bytes b;
    for (int16_t s : samples)
        putBE(b, uint16_t(s), 2);
    return b;
}

inline Chunk instChunk(uint8_t baseNote, uint16_t playMode, uint16_t beginId, uint16_t endId)
{
    Chunk c{"INST", {}};
    // The base note and five fixed bytes come first, then gain, the sustain loop's play mode with
    // its begin and end marker ids, and a zeroed release loop: 20 bytes in all.
    c.data = {baseNote, 0, 0, 127, 1, 127};
    putBE(c.data, 0, 2);            // gain
    putBE(c.data, playMode, 2);     // sustain loop
    putBE(c.data, beginId, 2);
    putBE(c.data, endId, 2);
    putBE(c.data, 0, 2);            // release loop
    putBE(c.data, 0, 2);
    putBE(c.data, 0, 2);
    return c;
}

struct Marker
{
    uint16_t id;
    uint32_t position;
    std::string name;
};
inline Chunk markChunk(const std::vector<Marker>& markers, int64_t count = -1)
{
    Chunk c{"MARK", {}};
    // count replaces only the count field. Each marker is an id, a position and a length-prefixed
    // name, padded so that length byte plus name is even: "a" takes no pad and "" takes one.
    putBE(c.data, count >= 0 ? uint64_t(count) : markers.size(), 2);
    for (const Marker& m : markers) {
        putBE(c.data, m.id, 2);
        putBE(c.data, m.position, 4);
        c.data.push_back(uint8_t(m.name.size()));
        c.data.insert(c.data.end(), m.name.begin(), m.name.end());
        if ((m.name.size() + 1) & 1)
            c.data.push_back(0);
    }
    return c;
}

inline Bytes aiff(const std::vector<Chunk>& chunks) { return container("FORM", "AIFF", chunks, true); }

// Wave image: header then mono 16-bit little-endian samples.
inline Bytes waveImage(const std::vector<int16_t>& samples, int rate = 44100, int bits = 16, int channels = 1,
                       int64_t frames = -1, uint8_t root = 60, uint32_t loopStart = 0, uint32_t loopEnd = 0,
                       uint32_t loopType = 0)
{
    // A 21-byte header comes first: rate in 2 bytes, bits, channels, frames in 4, root, then loop
    // start, loop end and loop type in 4 each. frames defaults to the sample count, and a rate
    // above 65535 keeps only its low 16 bits.
    Bytes b;
    putLE(b, uint64_t(rate), 2);
    b.push_back(uint8_t(bits));
    b.push_back(uint8_t(channels));
    putLE(b, frames >= 0 ? uint64_t(frames) : samples.size(), 4);
    b.push_back(root);
    putLE(b, loopStart, 4);
    putLE(b, loopEnd, 4);
    putLE(b, loopType, 4);
    for (int16_t s : samples)
        putLE(b, uint16_t(s), 2);
    return b;
}

}  // namespace wavetest
