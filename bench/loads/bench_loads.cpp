// Fixed workloads for counting instructions under callgrind, and the cost of
// creating further instances in one process.
//
//   bench_loads qj717-load         512 sustained voices (16 timbres x 32, LP24,
//                                  LFO on pitch and cutoff), 0.5 s of audio
//   bench_loads qj717-idle         the same bank, no notes, 1 s of audio
//   bench_loads zf838-load         64 voices on 16 pads (filters, drive,
//                                  crush), 8 x 4096 frames
//   bench_loads zf838-idle         the same kit, no notes, 1 s of audio
//   (zf838-load-frames and zf838-idle-frames render frame by frame through
//   generate_synth, as the plug-in does, instead of in runs)
//   bench_loads plugin-idle BUNDLE CHUNK [block=B] [tempo=T]
//                                  one instance of a bundle with the bank
//                                  chunk loaded (- for none), no notes, 1 s
//                                  of audio in blocks of B (default 512),
//                                  the host reporting tempo T if given
//   bench_loads zf838-plain S      the zf838-load kit and notes at the pads'
//                                  own settings, the notes again every 3 s,
//                                  S seconds (bench/peers.sh)
//   bench_loads plugin-load BUNDLE CHUNK
//                                  the same instance playing 32 notes on each
//                                  of the 16 MIDI channels (with the chunk of
//                                  qj717bank --load: the qj717-load voices),
//                                  0.5 s of audio through processReplacing
//   bench_loads plugin-automate BUNDLE CHUNK index=I [block=B] [notes=N] [key=K] [still=1] [display=D] [cc=C]
//                                  the instance (chunk as above) holding N
//                                  notes (default 8, on channels 1 to N, keys
//                                  K upwards, default 48), 1 s
//                                  of audio in blocks of B (default 64), with
//                                  parameter I written by the host before
//                                  every block (a slow ramp), or none when I
//                                  is -1; with still=1 it is written once,
//                                  at the ramp's start, before the measured
//                                  second (the same sound, unwritten), and
//                                  not during it; with display=D the host reads
//                                  parameter D's display after each block, as
//                                  a host showing the automation does;
//                                  with cc=C controller C on MIDI channel 1
//                                  moves instead of the parameter (index -1);
//                                  prints the blocks as well
//   bench_loads plugin-ccstream BUNDLE CHUNK [block=B] [per=P] [seconds=S]
//                                  the instance holding 8 notes, every block
//                                  of B (default 64) carrying P (default 4)
//                                  controller moves on each of the 16
//                                  channels, spread over the block (mod wheel,
//                                  volume, pan, expression, cutoff and
//                                  resonance in turn); S seconds (default 2).
//                                  Prints the audio thread's time per block
//                                  (events and rendering), the best of 5 runs
//   bench_loads qj717-case voices=V parts=P filter=lp24|lp12 key=0|1
//                          block=B idle=0|1 seconds=S lfo=HZ
//                                  the peer comparison's cases (bench/peers.sh):
//                                  V voices spread evenly over the first P
//                                  timbres (notes 40 up in each), the load's
//                                  patch with one or two filter sections and
//                                  the cutoff shared by a part or following
//                                  the key (VCF Key +75); S seconds of audio
//                                  in blocks of B (default 0.5 s, 512); idle
//                                  plays no note; the LFO (a sine moving the
//                                  cutoff +-194 steps, about 4 octaves) at
//                                  HZ instead of 1.26 Hz. Prints the
//                                  render's thread time as well
//   bench_loads zf838-kit FILE     writes the zf838-load kit (a tone on
//                                  every pad) as a kit file, the chunk that
//                                  plugin-automate plays ZF838 with
//   bench_loads instances BUNDLE N creates N instances of a bundle (open,
//                                  rate, block, resume) and prints each one's
//                                  time, memory, heap allocations and page
//                                  faults; with "premapped", on heap pages
//                                  written beforehand (premapHeap)
//
// Everything that is counted runs inside bench_measured(); bench/callgrind.sh
// collects only there. Each load prints the voice-samples it rendered.
#include "QJ717/qj717synth.h"
#include "bench/zf838/zf838load.h"
#include "PluginFramework/PatchManager/zorvpatchmanager.h"
#include "PluginFramework/SampleManager/zorvsamplemanager.h"
#include "ZF838/zf838editor.h"
#include "ZF838/zf838synth.h"
#include "PluginFramework/PatchMemory/zorvparameter.h"
#include "platform/vst/aeffectx.h"

#include "bench/common/benchmeasure.h"

#include <dlfcn.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

// Heap allocations made through operator new anywhere in the process (the
// bundles' allocations included: they resolve operator new to this one).
static std::atomic<long> g_nAllocations{0};

// Out of line, as the deletes below, so the compiler does not pair an
// inlined malloc or free with the other side and warn of a mismatch.
__attribute__((noinline)) void* operator new(size_t n)
{
    g_nAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
__attribute__((noinline)) void* operator new(size_t n, const std::nothrow_t&) noexcept
{
    g_nAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace
{
const int kRate = 44100;
const int kBlock = 512;

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "bench_loads: %s\n", message.c_str());
    std::exit(1);
}

// ---------------------------------------------------------------------------
// QJ717

namespace qjload
{
using namespace qj717;

std::vector<unsigned char> makeWav(int nFrames)
{
    std::vector<unsigned char> w;
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; i++) w.push_back((unsigned char)(v >> (8 * i))); };
    auto put16 = [&](uint16_t v) { w.push_back((unsigned char)v); w.push_back((unsigned char)(v >> 8)); };
    auto tag = [&](const char* s) { for (int i = 0; i < 4; i++) w.push_back((unsigned char)s[i]); };
    tag("RIFF"); put32(36 + 2 * nFrames); tag("WAVE"); tag("fmt "); put32(16);
    put16(1); put16(1); put32(kRate); put32(kRate * 2); put16(2); put16(16);
    tag("data"); put32(2 * nFrames);
    for (int i = 0; i < nFrames; i++)
    {
        // The load's tone (qj717bank --load, bench_fluidsynth): harmonic-rich,
        // so the filters have work to do.
        double x = std::sin(2.0 * M_PI * 220.0 * i / kRate) + 0.5 * std::sin(2.0 * M_PI * 1330.0 * i / kRate);
        put16((uint16_t)(int16_t)(x * 12000.0));
    }
    return w;
}

struct QJ717Case
{
    int nVoices = 512;
    int nParts = 16;
    bool bLP12 = false;
    bool bKeyTrack = false;
    int nBlock = kBlock;
    bool bIdle = false;
    double fSeconds = 0.5;
    // The LFO's rate as its parameter holds it (0.5: 1.26 Hz).
    float fLFORate = 0.5f;
};

struct QJ717Load
{
    CZorvAudioPluginHost host;
    CZorvQJ717Synth synth{&host};
    std::vector<float> buffers[kNumQJ717Outputs];
    float* outs[kNumQJ717Outputs];
    int nBlock;

    explicit QJ717Load(const QJ717Case& c = QJ717Case()) : nBlock(c.nBlock)
    {
        if (synth.init(kRate, nBlock) != 0 || synth.reset(kRate, nBlock) != 0)
            fail("QJ717 engine init failed");
        CZorvAudioPluginSampleManager* sm = synth.getSampleManager();
        CZorvAudioPluginPatchManager* pm = synth.getPatchManager();
        std::vector<unsigned char> image = makeWav(kRate * 4);
        int nSample = -1;
        sm->load(nSample, image.data(), image.size(), "bench", kAudioFileFormatWAV);
        sm->setPlayMode(nSample, kPlayModeLoopCont);
        for (int k = 0; k < kNumKeyMaps; k++)
            sm->createKeyMap(k)->createZone(nSample, 0, 127, 0, 127);
        {
            std::lock_guard<CZorvEngineLock> lock(synth.getEngineMutex());
            for (int t = 0; t < kNumSynths; t++)
            {
                int b = kFirstSynthParam + kNumSynthParams * t;
                pm->setVSTparameter(b + kSynthVCFType, c.bLP12 ? 0.15f : 0.55f, 2);   // LP12 one section, LP24 two
                if (c.bKeyTrack)
                    pm->setVSTparameter(b + kSynthVCFKey, 0.875f, 2);   // +75: a cutoff per note
                pm->setVSTparameter(b + kSynthVCFCut, 0.6f, 2);
                pm->setVSTparameter(b + kSynthVCFQ, 0.3f, 2);
                pm->setVSTparameter(b + kSynthVCFLFO, 0.7f, 2);     // cutoff follows the LFO
                pm->setVSTparameter(b + kSynthOsc1PMLFO, 0.52f, 2); // a little vibrato
                pm->setVSTparameter(b + kSynthLFOWave, 1.0f, 2);    // sine
                pm->setVSTparameter(b + kSynthLFOFreq, c.fLFORate, 2);
            }
            synth.cookParameters(false);
        }
        for (int o = 0; o < kNumQJ717Outputs; o++)
        {
            buffers[o].assign(nBlock, 0.0f);
            outs[o] = buffers[o].data();
        }
        // Past the first blocks' one-time work (parameter ramps, first cook):
        // the same time whatever the block size.
        render(4 * kBlock);
    }
    int voices() const
    {
        int n = 0;
        for (int t = 0; t < kNumSynths; t++)
            n += synth.getTimbre(t)->getNumActiveVoices();
        return n;
    }
    // As a host's loop runs: the blocks at one length, then the remainder.
    // Nothing is worked out per block but the call, so the counts are the
    // engine's (a length taken again and clamped each block cost the idle
    // short blocks a good part of what they count).
    void render(int nFrames)
    {
        const int n = nBlock;
        for (int nBlocks = nFrames / n; nBlocks > 0; nBlocks--)
            block(n);
        if (nFrames % n != 0)
            block(nFrames % n);
    }
    // One block as the plug-in runs the engine: the lock taken without
    // waiting, the block, the parameter changes it reported.
    void block(int n)
    {
        CZorvEngineLock& lock = synth.getEngineMutex();
        if (!lock.try_lock())
            return;
        synth.generate_synth(true, n, outs);
        host.processParameterChanges();
        lock.unlock();
    }
};

void qj717Load()
{
    QJ717Load q;
    for (int t = 0; t < kNumSynths; t++)
        for (int v = 0; v < 32; v++)
            q.synth.sendGlobalCommand(t, kNoteOnCommand, 40 + v, 0.0, 100, 0);
    q.render(kBlock);
    const int nVoices = q.voices();
    if (nVoices != kNumSynths * 32)
        fail("not every voice sounds");
    const int nFrames = kRate / 2;
    bench_measured([&] { q.render(nFrames); });
    if (q.voices() != nVoices)
        fail("voices ended during the measurement");
    std::printf("voice-samples %lld samples %d\n", (long long)nVoices * nFrames, nFrames);
}

void qj717Idle()
{
    QJ717Load q;
    bench_measured([&] { q.render(kRate); });
    std::printf("voice-samples 0 samples %d\n", kRate);
}

void qj717Case(const QJ717Case& c)
{
    QJ717Load q(c);
    if (!c.bIdle)
        for (int v = 0; v < c.nVoices; v++)
            q.synth.sendGlobalCommand(v % c.nParts, kNoteOnCommand, 40 + v / c.nParts, 0.0, 100, 0);
    q.render(c.nBlock);
    const int nVoices = q.voices();
    if (nVoices != (c.bIdle ? 0 : c.nVoices))
        fail("the case sounds " + std::to_string(nVoices) + " voices");
    const int nFrames = (int)(c.fSeconds * kRate);
    const double t0 = threadSeconds();
    bench_measured([&] { q.render(nFrames); });
    const double t1 = threadSeconds();
    if (q.voices() != nVoices)
        fail("voices ended during the measurement");
    std::printf("voice-samples %lld samples %d seconds %.6f\n", (long long)nVoices * nFrames, nFrames, t1 - t0);
}

} // namespace qjload

// ---------------------------------------------------------------------------
// ZF838

namespace zfload
{
using namespace zf838;

struct ZF838Load
{
    guistate::CZorvAudioPluginHost host;
    CZorvZF838synth synth{&host};
    CZorvZF838editor editor{nullptr};
    double frame[6];
    std::vector<float> outs[6];

    explicit ZF838Load(bool bPlain = false)
    {
        synth.setPtrEditor(&editor);
        synth.init(kRate);
        synth.reset(kRate);
        synth.setPatch(0);
        synth.cookParameters(true);
        uint32_t nEmpty = 0;
        const std::vector<unsigned char> kit = zf838load::kit(synth.saveKitData(nEmpty), kRate);
        if (synth.loadKitData(kit.data(), kit.size()) != 0)
            fail("ZF838 kit refused");
        CZorvAudioPluginParameter** params = synth.getParameters();
        auto set = [&](int i, float v) {
            params[i]->setFloatParameter(v);
            params[i]->setDirty(true);
            synth.cookParameters(false);
        };
        if (bPlain)
            for (int p = 0; p < kNumPads; ++p)
                set(p * kParamsPerPad + kPolyMode, 1.0f);
        else
            zf838load::setParameters(set);
        for (auto& o : outs)
            o.assign(kBlock, 0.0f);
    }
    // As the plug-in renders a block: frame by frame into the six outputs,
    // then the commands stamped past the block's end.
    void renderBlock(int nFrames)
    {
        for (int i = 0; i < nFrames; ++i)
        {
            std::memset(frame, 0, sizeof(frame));
            synth.generate_synth(i, frame);
            for (int k = 0; k < 6; ++k)
                outs[k][i] = (float)frame[k];
        }
        synth.flushGlobalQueue();
    }
    void render(int nFrames)
    {
        for (int done = 0; done < nFrames; done += kBlock)
        {
            const int n = std::min(kBlock, nFrames - done);
            if (bFrames)
                renderBlock(n);
            else
            {
                float* ptrOuts[6];
                for (int k = 0; k < 6; ++k)
                    ptrOuts[k] = outs[k].data();
                synth.generate_block(n, ptrOuts, false);
            }
        }
    }
    bool bFrames = false;
};

void zf838Load(bool bFrames)
{
    ZF838Load z;
    z.bFrames = bFrames;
    const int nRounds = 8, nFrames = 4096;
    long long nVoiceSamples = 0;
    for (int r = 0; r < nRounds; ++r)
    {
        zf838load::startNotes(z.synth);
        bench_measured([&] { z.render(nFrames); });
        nVoiceSamples += 64LL * nFrames;
    }
    std::printf("voice-samples %lld samples %d\n", nVoiceSamples, nRounds * nFrames);
}

void zf838Idle(bool bFrames)
{
    ZF838Load z;
    z.bFrames = bFrames;
    z.render(kBlock);
    bench_measured([&] { z.render(kRate); });
    std::printf("voice-samples 0 samples %d\n", kRate);
}

// The drum peer comparison: the load's kit at the pads' own settings (no
// filter sweep, drive or crush; polyphonic pads), its 64 notes started
// together every 3 s (as the tones end), S seconds of audio.
void zf838Plain(double fSeconds)
{
    ZF838Load z(true);
    const int nFrames = (int)(fSeconds * kRate), nBar = 3 * kRate;
    double fTime = 0.0;
    for (int done = 0; done < nFrames; done += nBar)
    {
        zf838load::startNotes(z.synth);
        const int n = std::min(nBar, nFrames - done);
        const double t0 = threadSeconds();
        bench_measured([&] { z.render(n); });
        fTime += threadSeconds() - t0;
    }
    std::printf("voice-samples %lld samples %d seconds %.6f\n", 64LL * nFrames, nFrames, fTime);
}

// The load's kit, as the kit file ZF838 loads as its chunk.
void zf838KitFile(const char* strPath)
{
    ZF838Load z(true);
    uint32_t nSize = 0;
    const unsigned char* ptrKit = z.synth.saveKitData(nSize);
    std::ofstream out(strPath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(ptrKit), (std::streamsize)nSize);
    if (ptrKit == nullptr || !out.flush())
        fail(std::string("cannot write ") + strPath);
}

} // namespace zfload

// ---------------------------------------------------------------------------
// Bundles

// The tempo the host reports (plugin-idle tempo=T), none while 0.
double g_fHostTempo = 0.0;
VstTimeInfo g_HostTime = {};

VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    if (opcode == audioMasterGetTime && g_fHostTempo > 0.0)
    {
        g_HostTime.sampleRate = kRate;
        g_HostTime.tempo = g_fHostTempo;
        g_HostTime.flags = kVstTempoValid;
        return (VstIntPtr)&g_HostTime;
    }
    return opcode == audioMasterVersion ? 2400 : 0;
}

AEffect* openInstance(void* ptrLibrary)
{
    using Entry = AEffect* (*)(audioMasterCallback);
    Entry entry = reinterpret_cast<Entry>(dlsym(ptrLibrary, "VSTPluginMain"));
    // Older bundles give only the first entry point's name.
    if (entry == nullptr)
        entry = reinterpret_cast<Entry>(dlsym(ptrLibrary, "main"));
    if (entry == nullptr)
        fail("the bundle has no VSTPluginMain");
    AEffect* e = entry(hostCallback);
    if (e == nullptr)
        fail("the bundle gave no instance");
    e->dispatcher(e, effOpen, 0, 0, nullptr, 0.0f);
    e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, (float)kRate);
    e->dispatcher(e, effSetBlockSize, 0, kBlock, nullptr, 0.0f);
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
    return e;
}

void* openBundle(const char* strPath)
{
    void* lib = dlopen(strPath, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr)
        fail(std::string("cannot load ") + strPath + ": " + dlerror());
    return lib;
}

// One instance of a bundle with a bank chunk, rendering through the calls a
// host makes.
struct PluginLoad
{
    void* lib;
    AEffect* e;
    std::vector<std::vector<float>> buffers;
    std::vector<float*> outs;

    PluginLoad(const char* strBundle, const char* strChunk) : lib(openBundle(strBundle)), e(openInstance(lib))
    {
        // "-": the bundle's own sound, no chunk.
        if (std::strcmp(strChunk, "-") != 0)
        {
            std::ifstream in(strChunk, std::ios::binary);
            std::vector<char> chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (chunk.empty())
                fail(std::string("cannot read ") + strChunk);
            if (e->dispatcher(e, effSetChunk, 0, (VstIntPtr)chunk.size(), chunk.data(), 0.0f) != 0)
                fail("the bundle refused the chunk");
        }
        buffers.assign(std::max(e->numOutputs, 1), std::vector<float>(kBlock));
        for (auto& b : buffers)
            outs.push_back(b.data());
    }
    ~PluginLoad() { e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f); }
    void render(int nFrames, int nBlock = kBlock)
    {
        for (int done = 0; done < nFrames; done += nBlock)
            e->processReplacing(e, nullptr, outs.data(), std::min(nBlock, nFrames - done));
    }
    // The loudest sample of the last block, over every output.
    float peak() const
    {
        float fPeak = 0.0f;
        for (const auto& b : buffers)
            for (float f : b)
                fPeak = std::max(fPeak, std::fabs(f));
        return fPeak;
    }
};

// nBlock: the host's block length (at most kBlock).
void pluginIdle(const char* strBundle, const char* strChunk, int nBlock)
{
    PluginLoad p(strBundle, strChunk);
    p.render(4 * kBlock, nBlock);
    bench_measured([&] { p.render(kRate, nBlock); });
    std::printf("voice-samples 0 samples %d\n", kRate);
}

// Note-ons at the block's first sample, sent to the instance at once:
// note i on channel channelOf(i), key keyOf(i), velocity 100.
template <class FChannel, class FKey>
void sendNotes(PluginLoad& p, int nNotes, FChannel channelOf, FKey keyOf)
{
    std::vector<VstMidiEvent> notes((size_t)nNotes);
    std::vector<char> list(sizeof(VstEvents) + notes.size() * sizeof(VstEvent*));
    VstEvents* ptrEvents = reinterpret_cast<VstEvents*>(list.data());
    ptrEvents->numEvents = (VstInt32)notes.size();
    ptrEvents->reserved = 0;
    for (size_t i = 0; i < notes.size(); i++)
    {
        VstMidiEvent& m = notes[i];
        std::memset(&m, 0, sizeof(m));
        m.type = kVstMidiType;
        m.byteSize = (VstInt32)sizeof(m);
        m.midiData[0] = (char)(0x90 | channelOf(i));
        m.midiData[1] = (char)keyOf(i);
        m.midiData[2] = 100;
        vstEventList(*ptrEvents)[i] = reinterpret_cast<VstEvent*>(&m);
    }
    p.e->dispatcher(p.e, effProcessEvents, 0, 0, ptrEvents, 0.0f);
}

void pluginLoad(const char* strBundle, const char* strChunk)
{
    PluginLoad p(strBundle, strChunk);
    const int nChannels = 16, nNotesEach = 32;
    const int nNotes = nChannels * nNotesEach;
    sendNotes(p, nNotes, [&](size_t i) { return (int)(i / nNotesEach); }, [&](size_t i) { return 40 + (int)(i % nNotesEach); });
    // Past the first blocks' one-time work (parameter ramps, first cook).
    p.render(4 * kBlock);
    if (p.peak() == 0.0f)
        fail("the notes do not sound");
    const int nFrames = kRate / 2;
    bench_measured([&] { p.render(nFrames); });
    if (p.peak() == 0.0f)
        fail("the notes ended during the measurement");
    std::printf("voice-samples %lld samples %d\n", (long long)nNotes * nFrames, nFrames);
}

// nIndex -1: no parameter written.
void pluginAutomate(const char* strBundle, const char* strChunk, int nIndex, int nBlock, int nNotes, int nKey,
                    bool bStill, int nDisplay, int nController)
{
    PluginLoad p(strBundle, strChunk);
    if (nIndex >= p.e->numParams || nDisplay >= p.e->numParams)
        fail("no such parameter");
    sendNotes(p, nNotes, [](size_t i) { return (int)(i % 16); }, [&](size_t i) { return nKey + (int)i; });
    // The writes of the measured second, worked out beforehand.
    const int nBlocks = kRate / nBlock;
    std::vector<float> values((size_t)nBlocks);
    for (int b = 0; b < nBlocks; b++)
        values[(size_t)b] = 0.3f + 0.4f * (float)b / (float)nBlocks;
    if (nIndex >= 0)
        p.e->setParameter(p.e, nIndex, 0.3f);
    p.render(4 * kBlock, nBlock);
    bench_measured([&] {
        for (int b = 0; b < nBlocks; b++)
        {
            if (nIndex >= 0 && !bStill)
                p.e->setParameter(p.e, nIndex, values[(size_t)b]);
            if (nController >= 0 && !bStill)
            {
                VstMidiEvent m = {};
                m.type = kVstMidiType;
                m.byteSize = sizeof(VstMidiEvent) - 8;
                m.midiData[0] = (char)0xB0;
                m.midiData[1] = (char)nController;
                m.midiData[2] = (char)(38 + 51 * b / nBlocks);
                VstEvents events = {};
                events.numEvents = 1;
                vstEventList(events)[0] = reinterpret_cast<VstEvent*>(&m);
                p.e->dispatcher(p.e, effProcessEvents, 0, 0, &events, 0.0f);
            }
            p.e->processReplacing(p.e, nullptr, p.outs.data(), nBlock);
            if (nDisplay >= 0)
            {
                char strText[kVstMaxParamStrLen + 1] = {0};
                p.e->dispatcher(p.e, effGetParamDisplay, nDisplay, 0, strText, 0.0f);
            }
        }
    });
    std::printf("voice-samples 0 samples %d blocks %d\n", nBlocks * nBlock, nBlocks);
}

// Controller moves handed to the instance at once, with the blocks' offsets
// given: (channel, controller, value, offset) each.
struct ControllerMoves
{
    std::vector<VstMidiEvent> moves;
    std::vector<char> list;

    explicit ControllerMoves(size_t nCount) : moves(nCount), list(sizeof(VstEvents) + nCount * sizeof(VstEvent*)) {}
    void set(size_t i, int nChannel, int nController, int nValue, int nOffset)
    {
        VstMidiEvent& m = moves[i];
        std::memset(&m, 0, sizeof(m));
        m.type = kVstMidiType;
        m.byteSize = (VstInt32)sizeof(m);
        m.deltaFrames = nOffset;
        m.midiData[0] = (char)(0xB0 | nChannel);
        m.midiData[1] = (char)nController;
        m.midiData[2] = (char)nValue;
    }
    void send(AEffect* e)
    {
        VstEvents* ptrEvents = reinterpret_cast<VstEvents*>(list.data());
        ptrEvents->numEvents = (VstInt32)moves.size();
        ptrEvents->reserved = 0;
        for (size_t i = 0; i < moves.size(); i++)
            vstEventList(*ptrEvents)[i] = reinterpret_cast<VstEvent*>(&moves[i]);
        e->dispatcher(e, effProcessEvents, 0, 0, ptrEvents, 0.0f);
    }
};

void pluginCCStream(const char* strBundle, const char* strChunk, int nBlock, int nPer, double fSeconds)
{
    static const int kControllers[] = {1, 7, 10, 11, 74, 71};
    const int nBlocks = std::max(1, (int)(fSeconds * kRate / nBlock));
    // The blocks' moves, built beforehand: P per channel and block, at
    // offsets spread over it, each controller ramping on its own.
    std::vector<ControllerMoves> blocks;
    blocks.reserve((size_t)nBlocks);
    int nStep = 0;
    for (int b = 0; b < nBlocks; b++)
    {
        blocks.emplace_back((size_t)(16 * nPer));
        for (int k = 0; k < nPer; k++)
            for (int c = 0; c < 16; c++, nStep++)
            {
                const int nController = kControllers[(size_t)(nStep % 6)];
                const int nValue = 20 + (nStep / 6 + c * 5) % 88;
                blocks.back().set((size_t)(k * 16 + c), c, nController, nValue, k * nBlock / nPer);
            }
    }
    double fBest = 0.0;
    for (int nRun = 0; nRun < 5; nRun++)
    {
        PluginLoad p(strBundle, strChunk);
        sendNotes(p, 8, [](size_t i) { return (int)(i % 16); }, [](size_t i) { return 48 + (int)i; });
        p.render(4 * kBlock, nBlock);
        const double t0 = threadSeconds();
        for (int b = 0; b < nBlocks; b++)
        {
            blocks[(size_t)b].send(p.e);
            p.e->processReplacing(p.e, nullptr, p.outs.data(), nBlock);
        }
        const double f = threadSeconds() - t0;
        fBest = nRun == 0 ? f : std::min(fBest, f);
    }
    const double fAudio = (double)nBlocks * nBlock / kRate;
    std::printf("blocks %d moves-per-block %d audio-thread-us-per-block %.3f real-time-load %.4f\n", nBlocks,
                16 * nPer, fBest * 1e6 / nBlocks, fBest / fAudio);
}

// Minor page faults of this thread so far: the first write to each new page
// of memory.
long pageFaults()
{
    struct rusage usage;
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

void instances(const char* strBundle, int nCount, bool bPremapped)
{
    if (bPremapped)
        premapHeap(256);
    void* lib = openBundle(strBundle);
    std::vector<AEffect*> effects;
    std::printf("%8s %10s %10s %12s %8s\n", "instance", "ms", "MiB", "allocations", "faults");
    for (int i = 0; i < nCount; ++i)
    {
        const double m0 = heapMiB();
        const long a0 = g_nAllocations.load();
        const long f0 = pageFaults();
        const double t0 = threadSeconds();
        effects.push_back(openInstance(lib));
        const double t1 = threadSeconds();
        std::printf("%8d %10.2f %10.2f %12ld %8ld\n", i + 1, (t1 - t0) * 1e3, heapMiB() - m0,
                    g_nAllocations.load() - a0, pageFaults() - f0);
    }
    for (AEffect* e : effects)
        e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);

    // What one such fault costs on this machine, to read the times by:
    // 256 fresh pages, written once each.
    const size_t nPage = 4096, nPages = 256;
    void* ptr = mmap(nullptr, nPage * nPages, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (ptr != MAP_FAILED)
    {
        volatile char* ptrBytes = static_cast<char*>(ptr);
        const double t0 = threadSeconds();
        for (size_t k = 0; k < nPages; k++)
            ptrBytes[k * nPage] = 1;
        const double t1 = threadSeconds();
        std::printf("first write to a page: %.2f us\n", (t1 - t0) * 1e6 / (double)nPages);
        munmap(ptr, nPage * nPages);
    }
}
} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "qj717-load")
        qjload::qj717Load();
    else if (mode == "qj717-case")
    {
        qjload::QJ717Case c;
        for (int i = 2; i < argc; i++)
        {
            const std::string a = argv[i];
            const size_t eq = a.find('=');
            const std::string key = a.substr(0, eq), value = eq == std::string::npos ? "" : a.substr(eq + 1);
            if (key == "voices") c.nVoices = std::atoi(value.c_str());
            else if (key == "parts") c.nParts = std::atoi(value.c_str());
            else if (key == "filter") c.bLP12 = value == "lp12";
            else if (key == "key") c.bKeyTrack = value == "1";
            else if (key == "block") c.nBlock = std::atoi(value.c_str());
            else if (key == "idle") c.bIdle = value == "1";
            else if (key == "seconds") c.fSeconds = std::atof(value.c_str());
            // The rate law is v^4 x 19.99 + 0.01 Hz.
            else if (key == "lfo")
                c.fLFORate = (float)std::pow((std::atof(value.c_str()) - 0.01) / 19.99, 0.25);
            else fail("unknown setting " + a);
        }
        if (c.nParts < 1 || c.nParts > qj717::kNumSynths || c.nVoices < 1 || c.nVoices > 32 * c.nParts ||
            c.nBlock < 1 || c.fSeconds <= 0.0)
            fail("voices 1..32 per part, parts 1..16, block and seconds above 0");
        qjload::qj717Case(c);
    }
    else if (mode == "zf838-plain" && argc == 3)
        zfload::zf838Plain(std::atof(argv[2]));
    else if (mode == "qj717-idle")
        qjload::qj717Idle();
    else if (mode == "zf838-load" || mode == "zf838-load-frames")
        zfload::zf838Load(mode == "zf838-load-frames");
    else if (mode == "zf838-idle" || mode == "zf838-idle-frames")
        zfload::zf838Idle(mode == "zf838-idle-frames");
    else if (mode == "plugin-idle" && argc >= 4)
    {
        int nBlock = kBlock;
        for (int i = 4; i < argc; i++)
        {
            const std::string a = argv[i];
            if (a.rfind("block=", 0) == 0)
                nBlock = std::atoi(a.c_str() + 6);
            else if (a.rfind("tempo=", 0) == 0)
                g_fHostTempo = std::atof(a.c_str() + 6);
            else
                fail("unknown setting " + a);
        }
        if (nBlock < 1 || nBlock > kBlock)
            fail("block 1..512");
        pluginIdle(argv[2], argv[3], nBlock);
    }
    else if (mode == "plugin-automate" && argc >= 5)
    {
        int nIndex = -2, nBlock = 64, nNotes = 8, nKey = 48;
        int nDisplay = -1, nController = -1;
        bool bStill = false;
        for (int i = 4; i < argc; i++)
        {
            const std::string a = argv[i];
            if (a.rfind("index=", 0) == 0)
                nIndex = std::atoi(a.c_str() + 6);
            else if (a.rfind("block=", 0) == 0)
                nBlock = std::atoi(a.c_str() + 6);
            else if (a.rfind("notes=", 0) == 0)
                nNotes = std::atoi(a.c_str() + 6);
            else if (a.rfind("key=", 0) == 0)
                nKey = std::atoi(a.c_str() + 4);
            else if (a == "still=1")
                bStill = true;
            else if (a.rfind("display=", 0) == 0)
                nDisplay = std::atoi(a.c_str() + 8);
            else if (a.rfind("cc=", 0) == 0)
                nController = std::atoi(a.c_str() + 3);
            else
                fail("unknown setting " + a);
        }
        if (nController < -1 || nController > 127)
            fail("cc 0..127");
        if (nIndex < -1 || nDisplay < -1 || nBlock < 1 || nBlock > kBlock || nNotes < 0 || nNotes > 64 || nKey < 0 ||
            nKey + nNotes > 128)
            fail("index -1 or a parameter, block 1..512, notes 0..64, keys 0..127");
        pluginAutomate(argv[2], argv[3], nIndex, nBlock, nNotes, nKey, bStill, nDisplay, nController);
    }
    else if (mode == "plugin-ccstream" && argc >= 4)
    {
        int nBlock = 64, nPer = 4;
        double fSeconds = 2.0;
        for (int i = 4; i < argc; i++)
        {
            const std::string a = argv[i];
            if (a.rfind("block=", 0) == 0)
                nBlock = std::atoi(a.c_str() + 6);
            else if (a.rfind("per=", 0) == 0)
                nPer = std::atoi(a.c_str() + 4);
            else if (a.rfind("seconds=", 0) == 0)
                fSeconds = std::atof(a.c_str() + 8);
            else
                fail("unknown setting " + a);
        }
        if (nBlock < 1 || nBlock > kBlock || nPer < 1 || nPer > 64 || !(fSeconds > 0.0 && fSeconds <= 60.0))
            fail("block 1..512, per 1..64, seconds above 0 up to 60");
        pluginCCStream(argv[2], argv[3], nBlock, nPer, fSeconds);
    }
    else if (mode == "zf838-kit" && argc == 3)
        zfload::zf838KitFile(argv[2]);
    else if (mode == "plugin-load" && argc == 4)
        pluginLoad(argv[2], argv[3]);
    else if (mode == "instances" && (argc == 4 || (argc == 5 && std::string(argv[4]) == "premapped")))
        instances(argv[2], std::atoi(argv[3]), argc == 5);
    else
        fail("usage: bench_loads qj717-load | qj717-idle | zf838-load[-frames] | zf838-idle[-frames] | "
             "plugin-idle BUNDLE CHUNK [block=B] [tempo=T] | "
             "plugin-automate BUNDLE CHUNK index=I [block=B] [notes=N] [key=K] [still=1] [display=D] [cc=C] | "
             "plugin-ccstream BUNDLE CHUNK [block=B] [per=P] [seconds=S] | zf838-kit FILE | "
             "plugin-load BUNDLE CHUNK | instances BUNDLE N [premapped]");
    return 0;
}
