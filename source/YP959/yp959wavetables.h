// The two wave tables of the bass synthesizer (0 saw, 1 square): ten
// band-limited single cycles of 4096 samples each, lowest band first. Band k
// holds the harmonics 1 to 1024 / 2^k, so that a note played from its band
// (the engine's band assignment) keeps every harmonic at or below the
// oversampled stream's Nyquist frequency.
//
// The tables travel in the bundle as resources 'ZORV' 110 (saw) and 111
// (square): 40960 big-endian 32-bit floats each, full scale +-32768. The
// generator below is the one source of their contents: the build tool writes
// the resources with it, and the engine falls back on it when a resource is
// missing or short.
#pragma once

#include <cstddef>
#include <cstdint>

namespace yp959 {

constexpr int kWaveTableSamples = 4096;
constexpr int kWaveTableBands = 10;
constexpr int kWaveTableLength = kWaveTableSamples * kWaveTableBands; // 40960 floats
constexpr size_t kWaveTableBytes = (size_t)kWaveTableLength * 4;      // 163840 bytes
constexpr int kWaveTableResourceBase = 110;                          // 'ZORV' 110 + waveform

// Highest harmonic held by band k: 1024, 512, ..., 2.
constexpr int waveTableHarmonics(int nBand) { return 1024 >> nBand; }

// Fills table (kWaveTableLength floats) with waveform 0 (saw) or 1 (square)
// at resource scale: every value within +-32767. One amplitude factor per
// waveform for all ten bands, so loudness does not jump when a glide or a
// bend crosses from one band to the next.
void generateWaveTable(int nWaveform, float* ptrTable);

// The resource image of a table: kWaveTableBytes big-endian floats.
void encodeWaveTable(const float* ptrTable, unsigned char* ptrBytes);

// Fills table (kWaveTableLength floats, scaled to +-1.0) from the resource
// 'ZORV' 110 + waveform. A missing or short resource is replaced by the
// generator's table; answers true when the resource was used.
bool loadWaveTable(int nWaveform, float* ptrTable);

} // namespace yp959
