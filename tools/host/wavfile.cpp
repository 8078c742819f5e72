#include "tools/host/wavfile.h"

#include <cstddef>

namespace zorvhost
{

namespace
{

const uint16_t kFormatFloat = 3;
const uint16_t kFormatExtensible = 0xFFFE;
// The extensible format's subformat for float samples (the float format
// code in the GUID the format defines for it).
const uint8_t kFloatSubformat[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                     0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The header is built in a fixed buffer and copied out whole: growing the
// vector byte by byte makes GCC 12 warn (wrongly) of writes past its end.
struct HeaderBytes
{
    uint8_t bytes[80];
    std::size_t nSize = 0;

    void put16(uint32_t v)
    {
        bytes[nSize++] = uint8_t(v);
        bytes[nSize++] = uint8_t(v >> 8);
    }
    void put32(uint32_t v)
    {
        put16(v & 0xFFFF);
        put16(v >> 16);
    }
    void tag(const char* t)
    {
        for (int i = 0; i < 4; ++i)
            bytes[nSize++] = uint8_t(t[i]);
    }
    void put(const uint8_t* p, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
            bytes[nSize++] = p[i];
    }
};

} // namespace

uint32_t channelMaskFor(int32_t channels)
{
    if (channels <= 0)
        return 0;
    return channels == 1 ? kSpeakerFrontLeft : kSpeakerFrontLeft | kSpeakerFrontRight;
}

bool floatWavHeader(int32_t channels, uint32_t sampleRate, uint64_t frames, std::vector<uint8_t>& header)
{
    if (channels < 1 || channels > 0xFFFF || sampleRate == 0)
        return false;
    const uint64_t frameBytes = uint64_t(channels) * 4;
    if (frames > kMaxWavDataBytes / frameBytes || uint64_t(sampleRate) * frameBytes > 0xFFFFFFFFull ||
        frameBytes > 0xFFFF)
        return false;
    const uint32_t dataBytes = uint32_t(frames * frameBytes);
    const bool extensible = channels > 2;
    const uint32_t fmtBytes = extensible ? 40 : 18;

    HeaderBytes h;
    h.tag("RIFF");
    h.put32(4 + (8 + fmtBytes) + (8 + 4) + 8 + dataBytes);
    h.tag("WAVE");
    h.tag("fmt ");
    h.put32(fmtBytes);
    h.put16(extensible ? kFormatExtensible : kFormatFloat);
    h.put16(uint32_t(channels));
    h.put32(sampleRate);
    h.put32(uint32_t(sampleRate * frameBytes));
    h.put16(uint32_t(frameBytes));
    h.put16(32);
    if (extensible)
    {
        h.put16(22);                  // extension size
        h.put16(32);                  // valid bits per sample
        h.put32(channelMaskFor(channels));
        h.put(kFloatSubformat, sizeof(kFloatSubformat));
    }
    else
        h.put16(0);                   // no extension
    // Every format but integer PCM carries the frame count in "fact".
    h.tag("fact");
    h.put32(4);
    h.put32(uint32_t(frames));
    h.tag("data");
    h.put32(dataBytes);
    header.assign(h.bytes, h.bytes + h.nSize);
    return true;
}

} // namespace zorvhost
