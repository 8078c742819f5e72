// Cost of the drum machine as a host runs it (the plug-in's processReplacing,
// the shipped path): 64 voices on 16 pads with modulated filters, drive and
// crush at 44100 Hz. Reports the real-time factor (seconds of audio rendered
// per second of CPU) and the cost per voice-sample.
#include "ZF838/ZF838.h"
#include "ZF838/zf838synth.h"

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
        // A kit with a 3-second sample on every pad.
        uint32_t nEmpty = 0;
        unsigned char* ptrEmpty = synth.saveKitData(nEmpty);
        std::vector<unsigned char> kit(ptrEmpty, ptrEmpty + kKitPadsOffset);
        const uint32_t nFrames = 3 * kRate;
        for (int p = 0; p < kNumPads; ++p)
        {
            const uint32_t nCount = 2 * nFrames;
            std::memcpy(&kit[kKitCountsOffset + 4 * p], &nCount, 4);
        }
        for (int p = 0; p < kNumPads; ++p)
        {
            std::vector<unsigned char> rec(kKitRecordFixed + 2 * nFrames, 0);
            rec[0] = 'p';
            const uint16_t nPadRate = 44100;
            std::memcpy(&rec[256], &nPadRate, 2);
            rec[258] = 16;
            rec[259] = 1;
            std::memcpy(&rec[260], &nFrames, 4);
            for (uint32_t i = 0; i < nFrames; ++i)
            {
                const int16_t s = (int16_t)(12000.0 * std::sin(i * (0.01 + 0.003 * p)));
                std::memcpy(&rec[kKitRecordFixed + 2 * i], &s, 2);
            }
            kit.insert(kit.end(), rec.begin(), rec.end());
        }
        kit.insert(kit.end(), kKitTag, kKitTag + kKitTagSize);
        if (plugin->setChunk(kit.data(), (VstInt32)kit.size(), false) != 0)
            std::abort();

        // Each write is applied by the next block, as a host's would be.
        auto set = [&](int i, float v) {
            plugin->setParameter(i, v);
            plugin->processReplacing(nullptr, outs, 0);
        };
        for (int p = 0; p < kNumPads; ++p)
        {
            const int b = p * kParamsPerPad;
            set(b + kPolyMode, 1.0f);
            set(b + kVCFCut, 0.5f);
            set(b + kVCFQ, 0.4f);
            set(b + kVCFEG, 0.8f);
            set(b + kVCFDecy, 0.3f);
            set(b + kVSOEG, 0.6f);
            set(b + kVSODecy, 0.2f);
            set(b + kDrive, 0.5f);
            set(b + kCrunch, 0.4f);
            set(b + kPan, (float)p / 15.0f);
            set(b + kOutput, (float)(p % 5) * 0.25f);
        }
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
        e->synth.panic();
        for (int i = 0; i < 64; ++i)
            e->synth.processGlobalCommand(CZorvAudioPluginCommand(kNoteOnCommand, 36 + (i % 16), 0.0, 100, -1));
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
