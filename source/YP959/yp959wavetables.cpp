#include "YP959/yp959wavetables.h"

#include "macos/resources/macresources.h"
#include "macos/resources/zorvresources.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace yp959 {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr float kResourceScale = 1.0f / 32768.0f;

// Band k of a waveform without its amplitude factor: the Fourier sum of the
// saw (every harmonic h at 1/h) or of the square (odd harmonics at 1/h).
// sin(2 pi h i / 4096) is read from one cycle at index (h i) mod 4096, which
// is exact and keeps the 20 million terms cheap.
void rawBand(int nWaveform, int nBand, const std::vector<double>& sine, double* ptrOut)
{
    const int nHarmonics = waveTableHarmonics(nBand);
    const int nStep = nWaveform == 0 ? 1 : 2;
    for (int i = 0; i < kWaveTableSamples; ++i)
    {
        double s = 0.0;
        for (int h = 1; h <= nHarmonics; h += nStep)
            s += sine[(size_t)(((int64_t)h * i) & (kWaveTableSamples - 1))] / h;
        ptrOut[i] = s;
    }
}

} // namespace

void generateWaveTable(int nWaveform, float* ptrTable)
{
    nWaveform = nWaveform == 0 ? 0 : 1;
    std::vector<double> sine(kWaveTableSamples);
    for (int i = 0; i < kWaveTableSamples; ++i)
        sine[(size_t)i] = std::sin(kTwoPi * i / kWaveTableSamples);

    std::vector<double> raw((size_t)kWaveTableLength);
    double fPeak = 0.0;
    for (int k = 0; k < kWaveTableBands; ++k)
    {
        rawBand(nWaveform, k, sine, &raw[(size_t)k * kWaveTableSamples]);
        for (int i = 0; i < kWaveTableSamples; ++i)
            fPeak = std::max(fPeak, std::fabs(raw[(size_t)k * kWaveTableSamples + i]));
    }
    // The widest band has the largest Gibbs overshoot (about 1.85 for the saw
    // sum, 1.18 x pi/4 for the square's): it sets the one factor that keeps
    // every band within +-32767.
    const double fScale = fPeak > 0.0 ? 32767.0 / fPeak : 0.0;
    for (int n = 0; n < kWaveTableLength; ++n)
        ptrTable[n] = (float)(raw[(size_t)n] * fScale);
}

void encodeWaveTable(const float* ptrTable, unsigned char* ptrBytes)
{
    for (int n = 0; n < kWaveTableLength; ++n)
    {
        uint32_t u;
        std::memcpy(&u, &ptrTable[n], 4);
        ptrBytes[4 * n + 0] = (unsigned char)(u >> 24);
        ptrBytes[4 * n + 1] = (unsigned char)(u >> 16);
        ptrBytes[4 * n + 2] = (unsigned char)(u >> 8);
        ptrBytes[4 * n + 3] = (unsigned char)u;
    }
}

bool loadWaveTable(int nWaveform, float* ptrTable)
{
    nWaveform = nWaveform == 0 ? 0 : 1;
    Handle h = GetResource(zorv::resourceType("ZORV"), (short)(kWaveTableResourceBase + nWaveform));
    bool bLoaded = false;
    if (h != nullptr)
    {
        HLock(h);
        // The size is checked before a byte is read: a short resource would
        // otherwise be read past its end.
        if (GetHandleSize(h) >= (long)kWaveTableBytes && *h != nullptr)
        {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(*h);
            for (int n = 0; n < kWaveTableLength; ++n)
            {
                const uint32_t u = ((uint32_t)p[4 * n] << 24) | ((uint32_t)p[4 * n + 1] << 16) |
                                   ((uint32_t)p[4 * n + 2] << 8) | (uint32_t)p[4 * n + 3];
                float f;
                std::memcpy(&f, &u, 4);
                ptrTable[n] = f * kResourceScale;
            }
            bLoaded = true;
        }
        HUnlock(h);
        ReleaseResource(h);
    }
    if (!bLoaded)
    {
        // A silent waveform would be a failure that looks like success: the
        // table is built here instead.
        generateWaveTable(nWaveform, ptrTable);
        for (int n = 0; n < kWaveTableLength; ++n)
            ptrTable[n] *= kResourceScale;
    }
    return bLoaded;
}

} // namespace yp959
