// Tables every YP959 instance in the process reads and none writes: the
// cents-to-ratio pitch table, the volume curve, the oscillator's
// interpolation weights and its wave tables (the same at every rate), and the
// 303 filter's coefficient table, one per sample rate and specification. They
// live in shared-table caches (zorvsharedtable.h): the first instance that
// needs a table builds it, later instances share it, the last holder frees
// it, and a rate change takes the new table before it lets go of the old.
#pragma once

#include "PluginFramework/Lookupserver/zorvlookupserver2.h"

#include "PluginFramework/zorvmemoryguard.h"
#include "YP959/yp959wavetables.h"

#include <cstddef>
#include <memory>
#include <new>

namespace yp959 {

// A zeroed array of n, or null when memory runs out (the memory guard is
// re-armed either way).
template <typename T>
T* guardedArray(size_t n)
{
    T* p = new (std::nothrow) T[n]();
    if (g_checkMemoryAllocation() == 0 || p == nullptr)
    {
        delete[] p;
        return nullptr;
    }
    return p;
}

struct CommonTables
{
    const double* ptrPitch;   // kPitchTableSize ratios, cent -9600 first
    const double* ptrVolume;  // kVolumeTableSize gains
    const float* ptrWeights;  // kWeightRows rows of 4 weights
    const double* ptrWideWeights; // the same, widened
};

// The saw's and the square's band-limited tables (kWaveTableLength each),
// and the same widened to double with each band reversed and wrapped:
// kReversedBandLength values a band, R[q] = T[(N + 1 - q) mod N] for a band T
// of N = kWaveTableSamples points. The oscillator's four points T[i + 2],
// T[i + 1], T[i], T[i - 1], in the order of its weights, are R[N - 1 - i]
// and the three after it, wrapped or not.
constexpr int kReversedBandLength = kWaveTableSamples + 4;

struct WaveTables
{
    const float* ptrWaves[2];
    const double* ptrReversed[2];
};

// Null when memory runs out.
std::shared_ptr<const CommonTables> acquireCommonTables();
std::shared_ptr<const WaveTables> acquireWaveTables();

// The coefficient table (cutoff steps x resonance steps x 7 floats) of one
// specification at one rate; null for a rate below 44100, an invalid
// specification or when memory runs out.
std::shared_ptr<const float> acquireFilterTable(int nSampleRate, const filtertableParameters& spec);

} // namespace yp959
