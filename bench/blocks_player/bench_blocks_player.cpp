// Cost per output sample of one voice's sample player and envelopes, rendered
// in blocks of 512 as a voice does (blockStart once per block). Items are
// samples, so "items_per_second" gives samples per second per voice.
#include "Blocks/zorvenvelope.h"
#include "Blocks/zorvenvelope2.h"
#include "Blocks/zorvsampleplayer3.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{

constexpr int kBlock = 512;

const std::vector<short>& noise()
{
    static std::vector<short> data = [] {
        std::vector<short> v((1u << 20) + 8);
        uint32_t x = 22222;
        for (short& s : v)
        {
            x = x * 1664525u + 1013904223u;
            s = static_cast<short>(x >> 16);
        }
        return v;
    }();
    return data;
}

// Arg 0: new rate in Hz at an output rate of 44100 (44100 = ratio 1, no
// fraction; 48000 and 22050 = interpolated; 88200 = an octave up).
// Arg 1: play mode (loop keeps the player busy; one-shot restarts at its end).
void BM_SamplePlayer(benchmark::State& state)
{
    std::vector<short> data = noise();
    const uint32_t n = static_cast<uint32_t>(data.size() - 8);
    CZorvSamplePlayer player;
    player.setSampleRate(44100.0);
    player.setSampleSize(n);
    player.setSampleData(data.data());
    player.setLoopStart(1000);
    player.setLoopEnd(n - 1000);
    player.setNewRate(44100.0 * 44100.0 / static_cast<double>(state.range(0)));
    const int mode = static_cast<int>(state.range(1));
    player.start(mode);
    double sum = 0.0;
    for (auto _ : state)
    {
        if (!player.queryIsPlaying())
            player.start(mode);
        for (int i = 0; i < kBlock; ++i)
            sum += player.generate_sample();
        player.blockStart();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_SamplePlayer)
    ->ArgNames({"rateHz", "mode"})
    ->Args({44100, kPlayModeLoopCont})
    ->Args({48000, kPlayModeLoopCont})
    ->Args({22050, kPlayModeLoopCont})
    ->Args({88200, kPlayModeLoopCont})
    ->Args({48000, kPlayModeOneShotEnd});

// A full note: attack, decay, sustain, release, idle; the stage lengths of a
// short pluck at 44100 (10 ms, 100 ms, 200 ms sustain, 300 ms).
template <class Env, double (Env::*Generate)()>
void runEnvelope(benchmark::State& state, Env& env, void (*release)(Env&))
{
    env.setAttack(441);
    env.setDecay(4410);
    env.setSustain(0.6);
    release(env);
    int nSample = 0;
    double sum = 0.0;
    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i, ++nSample)
        {
            if (nSample == 0)
                env.start(0.0);
            else if (nSample == 13671)
                env.stop();
            else if (nSample == 26901)
                nSample = -1;
            sum += (env.*Generate)();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_Envelope(benchmark::State& state)
{
    CZorvEnvelope env;
    runEnvelope<CZorvEnvelope, &CZorvEnvelope::generate_env>(state, env, [](CZorvEnvelope& e) { e.setRelease(13230); });
}
BENCHMARK(BM_Envelope);

void BM_Envelope2(benchmark::State& state)
{
    CZorvEnvelope2 env;
    runEnvelope<CZorvEnvelope2, &CZorvEnvelope2::generate_env2>(state, env,
                                                              [](CZorvEnvelope2& e) { e.setRelease(13230, false); });
}
BENCHMARK(BM_Envelope2);

// The curved release alone (the envelope's most expensive phase).
void BM_Envelope2Release(benchmark::State& state)
{
    CZorvEnvelope2 env;
    env.setAttack(1);
    env.setDecay(1);
    env.setSustain(1.0);
    env.setRelease(1 << 30, false);
    env.start(1.0);
    env.stop();
    double sum = 0.0;
    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i)
            sum += env.generate_env2();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_Envelope2Release);

} // namespace

BENCHMARK_MAIN();
