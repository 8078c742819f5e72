// The header of the WAV files zorvhost writes: 32-bit float samples,
// interleaved, the frame count known before the first sample is written (so
// the file can stream to a pipe or device). One or two channels use the plain
// float format with its "fact" chunk; more channels use the extensible format
// whose channel mask tells players which channels go to which speaker. Nothing
// in the header depends on when it was written, so identical renders give
// identical files.
#pragma once

#include <cstdint>
#include <vector>

namespace zorvhost
{

// Speaker bits of the extensible format's channel mask.
constexpr uint32_t kSpeakerFrontLeft = 0x1;
constexpr uint32_t kSpeakerFrontRight = 0x2;

// The channel mask of a plug-in's outputs: the first two are the front left
// and right speakers (a stereo pair, or the pair a mono-summing player
// expects); further outputs belong to no speaker.
uint32_t channelMaskFor(int32_t channels);

// The largest data size a WAV file's 32-bit sizes can describe.
constexpr uint64_t kMaxWavDataBytes = 0xFFFFFFFFull - 4096;

// Everything before the sample data. False when the data would not fit in a
// WAV file or the shape is not one (no channels, no rate).
bool floatWavHeader(int32_t channels, uint32_t sampleRate, uint64_t frames, std::vector<uint8_t>& header);

} // namespace zorvhost
