// Cost per sample of the building blocks a voice runs on every sample: the
// grid biquad (one section, and two in series as the drum voice runs it) and
// the table oscillator of the LFO. items_per_second counts samples.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Blocks/zorvfilter.h"
#include "Blocks/zorvosc.h"
#include "PluginFramework/Lookupserver/zorvlookupserver2.h"

namespace
{
const int kBlock = 512;

const filtertableParameters kRecords[2] = {
    {16.3515978312874, 21096.1636424237, 497, 0.707106781, 800.0, 3.0, 129},
    {16.3515978312874, 21096.1636424237, 497, 0.707106781, 200.0, 3.0, 129},
};

struct Grids
{
    Grids()
    {
        server.init(44100, 0, 0, 4096, 0, 0, nullptr, 0, true, 19200, 4097, 2, kRecords, hold);
    }
    ~Grids() { server.detach(hold); }
    CZorvLookupServer server;
    CZorvFilterTableHold hold;
};

std::vector<double> noise()
{
    std::vector<double> x(kBlock);
    unsigned s = 12345;
    for (double& v : x)
    {
        s = s * 1664525u + 1013904223u;
        v = (double)(int)s / 2147483648.0;
    }
    return x;
}
}

// One section; the cutoff step moves every block as an envelope would.
static void BM_FilterSection(benchmark::State& state)
{
    Grids grids;
    CZorvFilter filter;
    filter.setCoefficients(grids.hold.getPtrFilterTable(0), grids.hold.getPtrFilterFrames(0));
    filter.setTableSize(497, 129);
    filter.setResonance(40);
    filter.setCutoff(300);
    filter.flush();
    const std::vector<double> x = noise();
    int nStep = 0;
    for (auto _ : state)
    {
        filter.setCutoff(200 + (nStep++ & 127));
        double fSum = 0.0;
        for (int i = 0; i < kBlock; i++)
            fSum += filter.process_filter(x[i]);
        benchmark::DoNotOptimize(fSum);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_FilterSection);

// Two sections in series with the cutoff moved on every sample, the drum
// voice's worst case.
static void BM_FilterTwoSectionsPerSampleCutoff(benchmark::State& state)
{
    Grids grids;
    CZorvFilter a, b;
    for (CZorvFilter* f : {&a, &b})
    {
        f->setCoefficients(grids.hold.getPtrFilterTable(0), grids.hold.getPtrFilterFrames(0));
        f->setTableSize(497, 129);
        f->setResonance(64);
        f->setCutoff(250);
        f->flush();
    }
    const std::vector<double> x = noise();
    for (auto _ : state)
    {
        double fSum = 0.0;
        for (int i = 0; i < kBlock; i++)
        {
            const int nCut = 150 + (i >> 2);
            a.setCutoff(nCut);
            b.setCutoff(nCut);
            fSum += b.process_filter(a.process_filter(x[i]));
        }
        benchmark::DoNotOptimize(fSum);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_FilterTwoSectionsPerSampleCutoff);

static void BM_Oscillator(benchmark::State& state)
{
    std::vector<float> table(2048);
    for (int i = 0; i < 2048; i++)
        table[i] = (float)std::sin(6.28318530717958 * i / 2048);
    CZorvOscillator osc;
    osc.setSampleRate(44100.0);
    osc.setTableSize(2048);
    osc.setFrequency(5.5);
    osc.setBaseWaveTable(table.data());
    osc.retrigger();
    for (auto _ : state)
    {
        float fSum = 0.0f;
        for (int i = 0; i < kBlock; i++)
            fSum += osc.generate_osc();
        benchmark::DoNotOptimize(fSum);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_Oscillator);

// Building the tables of a new rate (a sample-rate change), per build.
static void BM_FilterGridRebuild(benchmark::State& state)
{
    Grids grids;
    int n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(grids.server.resetFilterTable((n++ & 1) ? 44100 : 48000, grids.hold));
}
BENCHMARK(BM_FilterGridRebuild)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
