// The sample rates the YP646 blocks accept.
#pragma once

namespace yp646 {

inline bool isSupportedSampleRate(int nSampleRate)
{
    return nSampleRate == 11025 || nSampleRate == 22050 || nSampleRate == 44100 || nSampleRate == 48000 ||
           nSampleRate == 96000;
}

// A table size the fixed-point readers can mask: a power of two, 2 .. 65536.
inline bool isTableSize(int nSize)
{
    return nSize >= 2 && nSize <= 65536 && (nSize & (nSize - 1)) == 0;
}

// Phases carry 12 fraction bits.
constexpr int M_ACCURACY = 4096;

} // namespace yp646
