// Cost of the drum machine as a host runs it (the plug-in's processReplacing,
// the shipped path): 64 voices on 16 pads with modulated filters, drive and
// crush at 44100 Hz. Reports the real-time factor (seconds of audio rendered
// per second of CPU) and the cost per voice-sample.
#include "ZF838/zf838plugin.h"
#include "ZF838/zf838synth.h"
#include "bench/zf838/zf838load.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace zf838;

namespace {

constexpr int kRate = 44100;
constexpr int kBlockFrames = 4096;

VstIntPtr benchHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

struct Engine
{
    Engine()
        : plugin(static_cast<CZorvZF838*>(static_cast<AudioEffect*>(createEffectInstance(benchHost)->object))),
          synth(*plugin->getPtrSynth())
    {
        uint32_t nEmpty = 0;
        std::vector<unsigned char> kit = zf838load::kit(synth.saveKitData(nEmpty), kRate);
        if (plugin->setChunk(kit.data(), (VstInt32)kit.size(), false) != 0)
            std::abort();

        // Each write is applied by the next block, as a host's would be.
        zf838load::setParameters([&](int i, float v) {
            plugin->setParameter(i, v);
            plugin->processReplacing(nullptr, outs, 0);
        });
    }
    CZorvZF838* plugin;
    CZorvZF838synth& synth;
    std::vector<float> buffers[6] = {std::vector<float>(kBlockFrames), std::vector<float>(kBlockFrames),
                                     std::vector<float>(kBlockFrames), std::vector<float>(kBlockFrames),
                                     std::vector<float>(kBlockFrames), std::vector<float>(kBlockFrames)};
    float* outs[6] = {buffers[0].data(), buffers[1].data(), buffers[2].data(),
                      buffers[3].data(), buffers[4].data(), buffers[5].data()};
};

void BM_SixtyFourVoices(benchmark::State& state)
{
    static Engine* e = new Engine();
    int64_t nVoiceSamples = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        zf838load::startNotes(e->synth);
        state.ResumeTiming();
        e->plugin->processReplacing(nullptr, e->outs, kBlockFrames);
        benchmark::DoNotOptimize(e->buffers[0].data());
        nVoiceSamples += 64 * kBlockFrames;
    }
    const double fSeconds = (double)state.iterations() * kBlockFrames / kRate;
    state.counters["x_realtime"] = benchmark::Counter(fSeconds, benchmark::Counter::kIsRate);
    // Voice-samples per second; its inverse is the cost of one voice-sample.
    state.counters["voice_samples"] = benchmark::Counter((double)nVoiceSamples, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SixtyFourVoices)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
