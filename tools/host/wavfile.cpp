#include "tools/host/wavfile.h"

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

void put16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& b, uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

void tag(std::vector<uint8_t>& b, const char* t)
{
    b.insert(b.end(), t, t + 4);
}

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

    header.clear();
    tag(header, "RIFF");
    put32(header, 4 + (8 + fmtBytes) + (8 + 4) + 8 + dataBytes);
    tag(header, "WAVE");
    tag(header, "fmt ");
    put32(header, fmtBytes);
    put16(header, extensible ? kFormatExtensible : kFormatFloat);
    put16(header, uint32_t(channels));
    put32(header, sampleRate);
    put32(header, uint32_t(sampleRate * frameBytes));
    put16(header, uint32_t(frameBytes));
    put16(header, 32);
    if (extensible)
    {
        put16(header, 22);                  // extension size
        put16(header, 32);                  // valid bits per sample
        put32(header, channelMaskFor(channels));
        header.insert(header.end(), kFloatSubformat, kFloatSubformat + 16);
    }
    else
        put16(header, 0);                   // no extension
    // Every format but integer PCM carries the frame count in "fact".
    tag(header, "fact");
    put32(header, 4);
    put32(header, uint32_t(frames));
    tag(header, "data");
    put32(header, dataBytes);
    return true;
}

} // namespace zorvhost
