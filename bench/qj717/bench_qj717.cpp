// Full load of QJ717 as a host runs it (the plug-in's processReplacing, the
// shipped path): all 16 timbres sound 32 voices each, every voice through a
// two-section filter with LFO pitch and cutoff modulation, at 44100 Hz in
// blocks of 512. Counters: "rtf" is seconds of audio rendered
// per second of work on one core; "ns/voice-sample" the cost of one voice
// for one output sample.
#include "QJ717/qj717plugin.h"
#include "QJ717/qj717synth.h"
#include "PluginFramework/PatchManager/zorvpatchmanager.h"
#include "PluginFramework/SampleManager/zorvsamplemanager.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace qj717;

namespace
{
const int kRate = 44100;
const int kBlock = 512;

// Builds an in-memory mono 16-bit PCM WAV at kRate: a 44-byte header and then the samples. The
// RIFF size is 36 plus the data bytes, so the 4-second call below (176400 frames) gives 352800
// data bytes and a RIFF size of 352836.
std::vector<unsigned char> makeWav(int nFrames)
{
    std::vector<unsigned char> w;
    // Writes the value little-endian, lowest byte first, as the WAV header fields require.
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; i++) w.push_back((unsigned char)(v >> (8 * i))); };
    auto put16 = [&](uint16_t v) { w.push_back((unsigned char)v); w.push_back((unsigned char)(v >> 8)); };
    auto tag = [&](const char* s) { for (int i = 0; i < 4; i++) w.push_back((unsigned char)s[i]); };
    tag("RIFF"); put32(36 + 2 * nFrames); tag("WAVE"); tag("fmt "); put32(16);
    // The fmt fields in order are PCM, one channel, the sample rate, a byte rate of two bytes per
    // frame, a block align of 2 and 16 bits per sample.
    put16(1); put16(1); put32(kRate); put32(kRate * 2); put16(2); put16(16);
    tag("data"); put32(2 * nFrames);
    for (int i = 0; i < nFrames; i++)
    {
        // A harmonic-rich tone, so the filters have work to do.
        double x = std::sin(2.0 * M_PI * 220.0 * i / kRate) + 0.5 * std::sin(2.0 * M_PI * 1330.0 * i / kRate);
        // The tone peaks at no more than 1.5 × 12000 = 18000, which fits in int16, so the casts
        // never wrap.
        put16((uint16_t)(int16_t)(x * 12000.0));
    }
    return w;
}

// Host callback that answers only the version query, with 2400, and returns 0 for every other
// opcode.
VstIntPtr benchHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

void BM_QJ717FullLoad(benchmark::State& state)
{
    AEffect* ptrEffect = createEffectInstance(benchHost);
    if (ptrEffect == nullptr)
    {
        state.SkipWithError("plug-in start-up failed");
        return;
    }
    // ptrEffect->object holds the AudioEffect, which is then downcast to the concrete plug-in
    // type.
    CZorvQJ717* plugin = static_cast<CZorvQJ717*>(static_cast<AudioEffect*>(ptrEffect->object));
    plugin->setBlockSize(kBlock);
    CZorvQJ717Synth& synth = *plugin->getPtrSynth();
    CZorvAudioPluginSampleManager* sm = synth.getSampleManager();
    CZorvAudioPluginPatchManager* pm = synth.getPatchManager();
    std::vector<unsigned char> image = makeWav(kRate * 4);
    // nSample goes into load and is then used as the sample index for the play mode and for every
    // zone.
    int nSample = -1;
    sm->load(nSample, image.data(), image.size(), "bench", kAudioFileFormatWAV);
    sm->setPlayMode(nSample, kPlayModeLoopCont);
    for (int k = 0; k < kNumKeyMaps; k++)
    {
        CZorvAudioPluginKeyMap* km = sm->createKeyMap(k);
        // Every key map gets one zone on the loaded sample, spanning 0 to 127 in both ranges.
        km->createZone(nSample, 0, 127, 0, 127);
    }
    {
        // The parameter writes and cookParameters both run while the engine lock is held.
        std::lock_guard<CZorvEngineLock> lock(synth.getEngineMutex());
        for (int t = 0; t < kNumSynths; t++)
        {
            // Base index of timbre t's parameter block: for t = 2 it is kFirstSynthParam + 2 ×
            // kNumSynthParams.
            int b = kFirstSynthParam + kNumSynthParams * t;
            pm->setVSTparameter(b + kSynthVCFType, 0.55f, 2);   // LP24: two sections
            pm->setVSTparameter(b + kSynthVCFCut, 0.6f, 2);
            pm->setVSTparameter(b + kSynthVCFQ, 0.3f, 2);
            pm->setVSTparameter(b + kSynthVCFLFO, 0.7f, 2);     // cutoff follows the LFO
            pm->setVSTparameter(b + kSynthOsc1PMLFO, 0.52f, 2); // a little vibrato
            pm->setVSTparameter(b + kSynthLFOWave, 1.0f, 2);    // sine
            pm->setVSTparameter(b + kSynthLFOFreq, 0.5f, 2);
        }
        // Runs once, after the values of every timbre are set.
        synth.cookParameters(false);
    }
    // Starts 32 notes (40 through 71, velocity 100) on each timbre.
    for (int t = 0; t < kNumSynths; t++)
        for (int v = 0; v < 32; v++)
            synth.sendGlobalCommand(t, kNoteOnCommand, 40 + v, 0.0, 100, 0);

    std::vector<float> buffers[kNumQJ717Outputs];
    float* outs[kNumQJ717Outputs];
    for (int o = 0; o < kNumQJ717Outputs; o++)
    {
        buffers[o].assign(kBlock, 0.0f);
        outs[o] = buffers[o].data();
    }
    // One untimed block, so the note-ons take effect before the voices are counted.
    plugin->processReplacing(nullptr, outs, kBlock);
    int nVoices = 0;
    for (int t = 0; t < kNumSynths; t++)
        nVoices += synth.getTimbre(t)->getNumActiveVoices();
    // If any note did not become an active voice, the per-voice counter would be wrong, so the run
    // is skipped.
    if (nVoices != kNumSynths * 32)
    {
        state.SkipWithError("not every voice sounds");
        return;
    }

    for (auto _ : state)
    {
        plugin->processReplacing(nullptr, outs, kBlock);
        benchmark::DoNotOptimize(buffers[0].data());
    }
    double fSamples = (double)state.iterations() * kBlock;
    // kIsRate divides by the elapsed time. For example, 100 iterations give 51200 samples, about
    // 1.16 s of audio.
    state.counters["rtf"] = benchmark::Counter(fSamples / kRate, benchmark::Counter::kIsRate);
    state.counters["ns/voice-sample"] =
        benchmark::Counter(fSamples * nVoices, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["voices"] = nVoices;
    delete plugin;
}
// Times for at least 2 s and reports in milliseconds.
BENCHMARK(BM_QJ717FullLoad)->Unit(benchmark::kMillisecond)->MinTime(2.0);
} // namespace

BENCHMARK_MAIN();
