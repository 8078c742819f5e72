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
//   yp959_peers wall OURS PEER MIDI PASSES
//                                     plays the MIDI file PASSES times through
//                                     both bundles in one process, the two
//                                     taking turns every 64 blocks, and prints
//                                     each one's thread time and ours over the
//                                     peer's: "wall OURS_S PEER_S RATIO"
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
            vstEventList(*list)[i] = reinterpret_cast<VstEvent*>(&events[i]);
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

// The line's events cut into blocks once, so that a pass only renders.
std::vector<std::vector<VstMidiEvent>> blockEvents(const std::string& midiPath)
{
    zorvhost::MidiFile file;
    std::string error;
    if (!zorvhost::readMidiFile(midiPath, file, error))
        fail(error);
    const std::vector<zorvhost::ScheduledMidi> events = zorvhost::scheduleMidi(file, kRate, 0.0);
    if (events.empty())
        fail("no events in " + midiPath);
    std::vector<std::vector<VstMidiEvent>> blocks;
    size_t next = 0;
    for (int64_t pos = 0; pos < events.back().sample + kRate / 2; pos += kBlock)
    {
        std::vector<VstMidiEvent>& list = blocks.emplace_back();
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
    }
    return blocks;
}

void line(const std::string& bundle, const std::string& midiPath)
{
    std::vector<std::vector<VstMidiEvent>> lists = blockEvents(midiPath);
    std::unique_ptr<zorvhost::Plugin> p = open(bundle);
    Blocks blocks(*p);
    for (auto& list : lists)
        blocks.block(list);
    if (blocks.peak == 0.0f)
        fail("the line does not sound");
    std::printf("samples %lld\n", (long long)lists.size() * kBlock);
}

// A render of the bass line takes a few milliseconds: one render per process
// swings with whatever else the machine does at that moment. The two bundles
// in turn, a short stretch each, in one warm process see the same machine.
void wall(const std::string& ours, const std::string& peer, const std::string& midiPath, int passes)
{
    const std::vector<std::vector<VstMidiEvent>> blocks = blockEvents(midiPath);
    struct Side
    {
        std::unique_ptr<zorvhost::Plugin> p;
        std::vector<std::vector<float>> buffers;
        std::vector<float*> outs;
        std::vector<std::vector<VstIntPtr>> lists;
        double seconds = 0.0;
        float peak = 0.0f;
    } sides[2];
    for (int s = 0; s < 2; ++s)
    {
        Side& side = sides[s];
        side.p = open(s == 0 ? ours : peer);
        side.buffers.assign(std::max(side.p->numOutputs(), 1), std::vector<float>(kBlock));
        for (auto& b : side.buffers)
            side.outs.push_back(b.data());
        // Each side its own copy of the events: a plug-in may write to them.
        for (const auto& events : blocks)
        {
            std::vector<VstIntPtr>& storage = side.lists.emplace_back(2 + std::max<size_t>(events.size(), 2));
            VstEvents* list = reinterpret_cast<VstEvents*>(storage.data());
            list->numEvents = (VstInt32)events.size();
            list->reserved = 0;
            for (size_t i = 0; i < events.size(); ++i)
                vstEventList(*list)[i] = reinterpret_cast<VstEvent*>(const_cast<VstMidiEvent*>(&events[i]));
        }
    }
    // Blocks from..to of the line; the first pass (not timed) warms up and
    // checks that the line sounds.
    auto play = [&](Side& side, size_t from, size_t to, bool bCheck) {
        AEffect* e = side.p->effect();
        for (size_t b = from; b < to; ++b)
        {
            VstEvents* list = reinterpret_cast<VstEvents*>(side.lists[b].data());
            if (list->numEvents > 0)
                e->dispatcher(e, effProcessEvents, 0, 0, list, 0.0f);
            e->processReplacing(e, nullptr, side.outs.data(), kBlock);
            if (bCheck)
                for (const auto& buffer : side.buffers)
                    for (float f : buffer)
                        side.peak = std::max(side.peak, std::abs(f));
        }
    };
    for (Side& side : sides)
    {
        play(side, 0, blocks.size(), true);
        if (side.peak == 0.0f)
            fail("a bundle does not sound in the line");
    }
    // The two take turns every kSlice blocks (under a second of audio, long
    // beside the clock's own cost), each going first in every other turn.
    constexpr size_t kSlice = 64;
    size_t turn = 0;
    for (int pass = 0; pass < passes; ++pass)
        for (size_t from = 0; from < blocks.size(); from += kSlice, ++turn)
            for (size_t s = 0; s < 2; ++s)
            {
                Side& side = sides[(s + turn) % 2];
                const double t0 = threadSeconds();
                play(side, from, std::min(from + kSlice, blocks.size()), false);
                side.seconds += threadSeconds() - t0;
            }
    for (Side& side : sides)
        side.p->keepLoaded();
    std::printf("wall %.6f %.6f %.4f\n", sides[0].seconds, sides[1].seconds, sides[0].seconds / sides[1].seconds);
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
    else if (mode == "wall" && argc == 6 && std::atoi(argv[5]) > 0)
        wall(argv[2], argv[3], argv[4], std::atoi(argv[5]));
    else
        fail("usage: yp959_peers line BUNDLE MIDI | idle BUNDLE | instances BUNDLE N | wall OURS PEER MIDI PASSES");
    return 0;
}
