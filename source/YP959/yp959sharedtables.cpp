/*
 * Builds the read-only tables the YP959 voices share: pitch and volume curves with interpolation
 * weights, the two wave tables with their reversed double copies, and filter tables keyed by
 * sample rate and filter spec. Each build puts its arrays in a store type whose destructor frees
 * them and hands that out as a shared_ptr to const through a CZorvSharedTable, so the arrays last
 * until the final holder drops its pointer. A failed allocation or filter build gives nullptr
 * rather than a partial table.
 */
#include "YP959/yp959sharedtables.h"

#include "YP959/yp959filter303.h"
#include "YP959/yp959synth.h"
#include "YP959/yp959wavetables.h"

#include "PluginFramework/Lookupserver/zorvsharedtable.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace yp959 {

namespace {

// Owns the four common arrays; copying is deleted so no two stores free the same pointers.
struct CommonStore : CommonTables
{
    CommonStore() : CommonTables{nullptr, nullptr, nullptr, nullptr} {}
    ~CommonStore()
    {
        delete[] ptrPitch;
        delete[] ptrVolume;
        delete[] ptrWeights;
        delete[] ptrWideWeights;
    }
    CommonStore(const CommonStore&) = delete;
    CommonStore& operator=(const CommonStore&) = delete;
};

std::shared_ptr<const CommonTables> buildCommonTables()
{
    double* ptrPitch = guardedArray<double>(kPitchTableSize);
    double* ptrVolume = guardedArray<double>(kVolumeTableSize);
    float* ptrWeights = guardedArray<float>((size_t)kWeightRows * 4);
    double* ptrWide = guardedArray<double>((size_t)kWeightRows * 4);
    auto ptrStore = std::shared_ptr<CommonStore>(new (std::nothrow) CommonStore);
    // Any failed allocation frees the rest (delete[] of a null pointer does nothing) and yields
    // nullptr.
    if (ptrStore == nullptr || ptrPitch == nullptr || ptrVolume == nullptr || ptrWeights == nullptr ||
        ptrWide == nullptr)
    {
        delete[] ptrPitch;
        delete[] ptrVolume;
        delete[] ptrWeights;
        delete[] ptrWide;
        return nullptr;
    }

    // Index 9600 is a ratio of 1 and each step is one cent: index 10800 gives 2, index 8400 gives
    // 0.5.
    const double fCent = std::pow(2.0, 1.0 / 1200.0);
    for (int i = 0; i < kPitchTableSize; ++i)
        ptrPitch[i] = std::pow(fCent, i - 9600);

    // Each halving of the value lowers the gain by 10 dB: (k / 16384)^1.66096.
    ptrVolume[0] = 0.0;
    for (int k = 1; k < kVolumeTableSize; ++k)
        ptrVolume[k] = (float)std::pow(10.0, -(std::log10(k * std::pow(2.0, -14)) / (0.1 * std::log10(0.5))) / 20.0);

    // Catmull-Rom weights of the samples two ahead, one ahead, current and
    // one behind, per 12-bit fraction.
    for (int l = 0; l < kWeightRows; ++l)
    {
        // Row l serves the fraction l / 4096: row 0 gives 0, 0, 1, 0 (the current sample alone);
        // row 2048 gives -0.0625, 0.5625, 0.5625, -0.0625, which sum to 1.
        const double x = l / 4096.0;
        const double x2 = x * x, x3 = x2 * x;
        float* w = ptrWeights + l * 4;
        w[0] = (float)(0.5 * x3 - 0.5 * x2);
        w[1] = (float)(-1.5 * x3 + 2.0 * x2 + 0.5 * x);
        w[2] = (float)(1.5 * x3 - 2.5 * x2 + 1.0);
        w[3] = (float)(-0.5 * x3 + x2 - 0.5 * x);
    }
    // Widened from the float weights rather than recomputed, so both sets hold the same values.
    for (int k = 0; k < kWeightRows * 4; ++k)
        ptrWide[k] = ptrWeights[k];
    ptrStore->ptrPitch = ptrPitch;
    ptrStore->ptrVolume = ptrVolume;
    ptrStore->ptrWeights = ptrWeights;
    ptrStore->ptrWideWeights = ptrWide;
    return ptrStore;
}

struct WaveStore : WaveTables
{
    WaveStore() : WaveTables{{nullptr, nullptr}, {nullptr, nullptr}} {}
    ~WaveStore()
    {
        for (int t = 0; t < 2; ++t)
        {
            delete[] ptrWaves[t];
            delete[] ptrReversed[t];
        }
    }
    WaveStore(const WaveStore&) = delete;
    WaveStore& operator=(const WaveStore&) = delete;
};

std::shared_ptr<const WaveTables> buildWaveTables()
{
    auto ptrStore = std::shared_ptr<WaveStore>(new (std::nothrow) WaveStore);
    if (ptrStore == nullptr)
        return nullptr;
    for (int t = 0; t < 2; ++t)
    {
        // The store frees whatever it already holds.
        float* ptrWave = guardedArray<float>(kWaveTableLength);
        ptrStore->ptrWaves[t] = ptrWave;
        double* ptrReversed = guardedArray<double>((size_t)kReversedBandLength * kWaveTableBands);
        ptrStore->ptrReversed[t] = ptrReversed;
        if (ptrWave == nullptr || ptrReversed == nullptr)
            return nullptr;
        // From the bundle's resources, or built by the generator that wrote
        // them: the same values either way.
        loadWaveTable(t, ptrWave);
        for (int k = 0; k < kWaveTableBands; ++k)
        {
            const float* T = ptrWave + k * kWaveTableSamples;
            double* R = ptrReversed + k * kReversedBandLength;
            // The mask works as mod N only for a power-of-two N. At q = N - 1 - i this reads T[i +
            // 2], and the next three read T[i + 1], T[i], T[i - 1], which is the order of each
            // weight row. For example, q = 0 reads T[1] and q = 2 reads T[N - 1].
            for (int q = 0; q < kReversedBandLength; ++q)
                R[q] = T[(kWaveTableSamples + 1 - q) & (kWaveTableSamples - 1)];
        }
    }
    return ptrStore;
}

// Filter tables are told apart by rate and every field of the spec. SameFilter compares the floats
// exactly, so specs differing in any bit get separate tables.
struct FilterKey
{
    int nSampleRate;
    filtertableParameters spec;
};

struct SameFilter
{
    bool operator()(const FilterKey& a, const FilterKey& b) const
    {
        return a.nSampleRate == b.nSampleRate && a.spec.fLowCutoff == b.spec.fLowCutoff &&
               a.spec.fHighCutoff == b.spec.fHighCutoff && a.spec.nCutoffSteps == b.spec.nCutoffSteps &&
               a.spec.fLowQ == b.spec.fLowQ && a.spec.fHighQ == b.spec.fHighQ && a.spec.fQcurve == b.spec.fQcurve &&
               a.spec.nQsteps == b.spec.nQsteps;
    }
};

CZorvSharedTable<const CommonTables> s_Common;
CZorvSharedTable<const WaveTables> s_Waves;
CZorvSharedTable<const float, FilterKey, SameFilter> s_FilterTables;

} // namespace

std::shared_ptr<const CommonTables> acquireCommonTables() { return s_Common.acquire(buildCommonTables); }

std::shared_ptr<const WaveTables> acquireWaveTables() { return s_Waves.acquire(buildWaveTables); }

std::shared_ptr<const float> acquireFilterTable(int nSampleRate, const filtertableParameters& spec)
{
    // Zero or negative step counts are refused before they enter the size product below.
    if (spec.nCutoffSteps <= 0 || spec.nQsteps <= 0)
        return nullptr;
    return s_FilterTables.acquire(FilterKey{nSampleRate, spec}, [&]() -> std::shared_ptr<const float> {
        const size_t nFloats = (size_t)spec.nQsteps * (size_t)spec.nCutoffSteps * CZorv303filter::kCellFloats;
        float* ptrNew = guardedArray<float>(nFloats);
        if (ptrNew == nullptr)
            return nullptr;
        CZorv303filter builder;
        if (builder.generate303filterTable(ptrNew, spec, nSampleRate) != 0)
        {
            delete[] ptrNew;
            return nullptr;
        }
        // Freed with array delete, as the failure path above frees it.
        return std::shared_ptr<const float>(ptrNew, std::default_delete<const float[]>());
    });
}

} // namespace yp959
