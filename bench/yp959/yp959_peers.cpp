// YP959.so beside a peer bass synthesizer through the calls a host makes,
// for counting with callgrind: only what runs inside bench_measured() counts
// (the plug-in's processEvents and processReplacing, or its creation).
//
//   yp959_peers line BUNDLE MIDI      plays the MIDI file at 44100 Hz in
//                                     blocks of 512; prints "samples N"
//   yp959_peers idle BUNDLE           one second with no note; "samples N"
//   yp959_peers instances BUNDLE N    creates N instances in one process and
//                                     prints each one's thread time and heap
//                                     growth
#include "tools/host/midifile.h"
#include "tools/host/vsthost.h"

#include "bench/common/benchmeasure.h"

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 512;

[[noreturn]] void fail(const std::string& text)
{
    std::fprintf(stderr, "yp959_peers: %s\n", text.c_str());
    std::exit(1);
}

std::unique_ptr<zorvhost::Plugin> open(const std::string& path)
{
    std::string error;
    std::unique_ptr<zorvhost::Plugin> p = zorvhost::Plugin::load(path, error);
    if (!p)
        fail(error);
    p->start(kRate, kBlock);
    return p;
}

struct Blocks
{
    explicit Blocks(zorvhost::Plugin& plugin) : p(plugin), buffers(std::max(plugin.numOutputs(), 1), std::vector<float>(kBlock))
    {
        for (auto& b : buffers)
            outs.push_back(b.data());
    }
    // One block with its events; only the plug-in's calls are measured.
    void block(std::vector<VstMidiEvent>& events)
    {
        std::vector<VstIntPtr> storage(2 + std::max<size_t>(events.size(), 2));
        VstEvents* list = reinterpret_cast<VstEvents*>(storage.data());
        list->numEvents = (VstInt32)events.size();
        list->reserved = 0;
        for (size_t i = 0; i < events.size(); ++i)
            list->events[i] = reinterpret_cast<VstEvent*>(&events[i]);
        AEffect* e = p.effect();
        bench_measured([&] {
            if (!events.empty())
                e->dispatcher(e, effProcessEvents, 0, 0, list, 0.0f);
            e->processReplacing(e, nullptr, outs.data(), kBlock);
        });
        for (const auto& b : buffers)
            for (float f : b)
                peak = std::max(peak, std::abs(f));
    }

    zorvhost::Plugin& p;
    std::vector<std::vector<float>> buffers;
    std::vector<float*> outs;
    float peak = 0.0f;
};

void line(const std::string& bundle, const std::string& midiPath)
{
    zorvhost::MidiFile file;
    std::string error;
    if (!zorvhost::readMidiFile(midiPath, file, error))
        fail(error);
    const std::vector<zorvhost::ScheduledMidi> events = zorvhost::scheduleMidi(file, kRate, 0.0);
    if (events.empty())
        fail("no events in " + midiPath);
    std::unique_ptr<zorvhost::Plugin> p = open(bundle);
    Blocks blocks(*p);
    const int64_t total = events.back().sample + kRate / 2;
    size_t next = 0;
    int64_t pos = 0;
    for (; pos < total; pos += kBlock)
    {
        std::vector<VstMidiEvent> list;
        while (next < events.size() && events[next].sample < pos + kBlock)
        {
            VstMidiEvent m{};
            m.type = kVstMidiType;
            m.byteSize = sizeof(VstMidiEvent);
            m.deltaFrames = (VstInt32)std::max<int64_t>(0, events[next].sample - pos);
            std::memcpy(m.midiData, events[next].data, std::min<int>(events[next].size, 3));
            list.push_back(m);
            ++next;
        }
        blocks.block(list);
    }
    if (blocks.peak == 0.0f)
        fail("the line does not sound");
    std::printf("samples %lld\n", (long long)pos);
}

void idle(const std::string& bundle)
{
    std::unique_ptr<zorvhost::Plugin> p = open(bundle);
    Blocks blocks(*p);
    std::vector<VstMidiEvent> none;
    int n = 0;
    for (; n < kRate; n += kBlock)
        blocks.block(none);
    std::printf("samples %d\n", n);
}

void instances(const std::string& bundle, int count)
{
    std::vector<std::unique_ptr<zorvhost::Plugin>> all;
    std::printf("%8s %10s %10s\n", "instance", "ms", "MiB");
    for (int i = 0; i < count; ++i)
    {
        const double m0 = heapMiB();
        const double t0 = threadSeconds();
        bench_measured([&] { all.push_back(open(bundle)); });
        const double t1 = threadSeconds();
        std::printf("%8d %10.3f %10.3f\n", i + 1, (t1 - t0) * 1e3, heapMiB() - m0);
    }
    // Bundles stay mapped: a peer may leave exit handlers behind.
    for (auto& p : all)
        p->keepLoaded();
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "line" && argc == 4)
        line(argv[2], argv[3]);
    else if (mode == "idle" && argc == 3)
        idle(argv[2]);
    else if (mode == "instances" && argc == 4)
        instances(argv[2], std::atoi(argv[3]));
    else
        fail("usage: yp959_peers line BUNDLE MIDI | idle BUNDLE | instances BUNDLE N");
    return 0;
}
