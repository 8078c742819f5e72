// Cost of the bass synthesizer's engine at 44100 Hz: its one voice playing a
// 16th-note line with slides (legato glides) and retriggered notes, the
// filter sweeping and resonant. Reports the real-time factor (seconds of
// audio per second of CPU) and the cost per voice-sample.
#include "YP959/yp959synth.h"
#include "PluginFramework/PatchMemory/zorvparameter.h"

#include <benchmark/benchmark.h>

using namespace yp959;

namespace {

constexpr int kRate = 44100;
constexpr int kBlockFrames = 512;
constexpr int kSixteenth = kRate * 60 / 125 / 4;

void bassLine(benchmark::State& state)
{
    CZorvAudioPluginHost host;
    CZorvZub2Synth synth(&host);
    synth.init(kRate);
    synth.reset(kRate);
    const float values[kNumParameters] = {0.0f, 0.5f, 0.5f, 0.3f, 0.75f, 0.6f, 0.25f, 0.12f, 0.0f, 0.5f};
    for (int i = 0; i < kNumParameters; ++i)
    {
        synth.getPtrPatchData()[i]->setFloatParameter(values[i]);
        synth.getPtrPatchData()[i]->setDirty(true);
    }
    synth.cookParameters(false);
    const int notes[8] = {36, 48, 36, 39, 43, 36, 46, 41};
    int64_t frames = 0;
    int step = 0, untilNext = 0, held = -1;
    float l[kBlockFrames], r[kBlockFrames], sink = 0;
    for (auto _ : state)
    {
        // The block's notes at their offsets, then the block in runs.
        for (int i = 0; i < kBlockFrames; ++i)
        {
            if (untilNext-- <= 0)
            {
                const int note = notes[step++ % 8];
                synth.sendGlobalCommand(1, note, 0.0, 100, i);
                // Every other note slides (the old one is released after the
                // new one started), the rest are played apart.
                if (held >= 0 && held != note)
                    synth.sendGlobalCommand(2, held, 0.0, 0, i);
                held = note;
                untilNext = kSixteenth;
            }
        }
        synth.generate_block(kBlockFrames, l, r, false);
        sink += l[kBlockFrames - 1];
        frames += kBlockFrames;
    }
    benchmark::DoNotOptimize(sink);
    state.counters["realtime_x"] = benchmark::Counter((double)frames / kRate, benchmark::Counter::kIsRate);
    // Seconds of CPU per voice-sample (printed with its SI prefix, n = ns).
    state.counters["per_voice_sample"] =
        benchmark::Counter((double)frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(bassLine)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
