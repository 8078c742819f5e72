// Notes played to a silent instrument while a host renders in its own rhythm
// (steady, in bursts that fill a device buffer then wait for it, jittered)
// and other threads save, write and read displays, and the user works the
// instrument's editor: every block sounds where the same MIDI sounds
// undisturbed, and every note starts where it starts undisturbed, a new
// instance's first note among them. The audio thread, in the instrument's
// calls, neither allocates, yields, sleeps nor blocks. What the checks judge
// is the instrument: a block the host itself called late (its thread lost
// the processor on a busy machine) is excused, and a run goes on until the
// other threads acted (see kLeastSeconds).
//
// The executable links hostrhythm_counters.cpp, which counts the audio
// thread's allocations, yields and sleeps.
#pragma once

#include "PluginFramework/Shell/zorvpluginshell.h"
#include "macos/macservices.h"
#include "vst/aeffectx.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace hostrhythm {

// Set on the audio thread while it is inside the instrument; the counts of
// what it did there (hostrhythm_counters.cpp stands in for the system's
// calls to count them).
extern thread_local bool t_bInInstrument;
extern std::atomic<int> g_nAllocations;
extern std::atomic<int> g_nYields;
extern std::atomic<int> g_nSleeps;

} // namespace hostrhythm

namespace hostrhythm {

constexpr int kRate = 44100;

inline VstIntPtr dispatch(AEffect* e, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                          float opt = 0.0f)
{
    return e->dispatcher(e, opcode, index, value, ptr, opt);
}

// A three-byte MIDI message at offset nDelta of a block, as a host hands it
// over.
inline VstMidiEvent midiEvent(int nStatus, int nData1, int nData2, int nDelta = 0)
{
    VstMidiEvent m{};
    m.type = kVstMidiType;
    m.byteSize = sizeof(VstMidiEvent);
    m.deltaFrames = nDelta;
    m.midiData[0] = (char)nStatus;
    m.midiData[1] = (char)nData1;
    m.midiData[2] = (char)nData2;
    return m;
}

// The bytes of a host's event list pointing at events (which must outlive
// it): reinterpret_cast<VstEvents*>(list.data()) is what a host dispatches.
inline std::vector<char> eventList(std::vector<VstMidiEvent>& events)
{
    std::vector<char> storage(sizeof(VstEvents) + events.size() * sizeof(VstEvent*));
    VstEvents* ptrEvents = reinterpret_cast<VstEvents*>(storage.data());
    ptrEvents->numEvents = (VstInt32)events.size();
    for (size_t i = 0; i < events.size(); i++)
        vstEventList(*ptrEvents)[i] = reinterpret_cast<VstEvent*>(&events[i]);
    return storage;
}

// One key pressed (nStatus 0x90) or released (0x80) on channel 1 at offset
// nDelta of the next block.
inline void sendKey(AEffect* e, int nStatus, int nKey, int nVelocity, int nDelta)
{
    VstMidiEvent m = midiEvent(nStatus, nKey, nVelocity, nDelta);
    VstEvents events{};
    events.numEvents = 1;
    vstEventList(events)[0] = reinterpret_cast<VstEvent*>(&m);
    dispatch(e, effProcessEvents, 0, 0, &events);
}

inline VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

// How the host calls for blocks: nFrames each, nBurst of them back to back,
// then a wait of the burst's length (steady: bursts of one); bJitter: each
// block comes up to 80% of a period late against the steady clock.
struct Rhythm
{
    const char* strName;
    int nFrames;
    int nBurst;
    bool bJitter;
};

inline const Rhythm kRhythms[] = {
    {"steady 32", 32, 1, false},   {"steady 128", 128, 1, false}, {"steady 512", 512, 1, false},
    {"bursts 8 x 128", 128, 8, false}, {"bursts 4 x 512", 512, 4, false}, {"jittered 128", 128, 1, true},
};

// The other threads beside the audio thread.
enum Others : unsigned
{
    kNone = 0,
    kSaver1ms = 1,
    kSaver20ms = 2,
    kWriterReader = 4, // a write and its display read every 0.2 ms
    kAll = 7,
    kEditor = 8 // the instrument's editor gesture every 2 ms, and the host's idle call
};

inline std::string othersName(unsigned n)
{
    if (n == kNone)
        return "none";
    if ((n & kAll) == kAll)
        return (n & kEditor) != 0 ? "all of them and an editor" : "all of them";
    std::string s;
    const char* strNames[] = {"a saver every 1 ms", "a saver every 20 ms",
                              "a writer with a display reader every 0.2 ms", "an editor"};
    for (int i = 0; i < 4; i++)
        if ((n & (1u << i)) != 0)
            s += (s.empty() ? "" : ", ") + std::string(strNames[i]);
    return s;
}

// What the test needs of an instrument: a new instance that sounds when
// played (its chunk, when it has one, set before it is resumed), the key to
// play, and a parameter the writer moves between two values that change
// neither when a note starts nor whether it sounds. An instrument whose
// editor reaches its engine gives openEditor (the host's thread, before the
// instance is switched on) and editorGesture (the editor's thread: the
// user's nth gesture, changing nothing the notes play through).
struct Instrument
{
    std::function<AEffect*(audioMasterCallback)> create;
    std::vector<unsigned char> chunk; // empty: none set
    int nKey;
    VstInt32 nParameter;
    float fA, fB;
    std::function<void(AEffect*)> openEditor;
    std::function<void(AEffect*, int)> editorGesture;
};

inline AEffect* newInstance(const Instrument& instrument)
{
    AEffect* e = instrument.create(quietHost);
    if (e == nullptr)
        return nullptr;
    if (!instrument.chunk.empty())
        dispatch(e, effSetChunk, 0, (VstIntPtr)instrument.chunk.size(),
                 const_cast<unsigned char*>(instrument.chunk.data()));
    dispatch(e, effSetSampleRate, 0, 0, nullptr, (float)kRate);
    return e;
}

struct Note
{
    int nBlock, nOffset;
    bool bOn;
};

// A note every 100 ms or so, held 30 ms, the first in the instance's second
// block.
inline std::vector<Note> notesFor(const Rhythm& r, int nBlocks)
{
    std::vector<Note> notes;
    const int nTotal = nBlocks * r.nFrames;
    int nAt = r.nFrames + r.nFrames / 3;
    for (int k = 0; nAt < nTotal; k++)
    {
        notes.push_back({nAt / r.nFrames, nAt % r.nFrames, true});
        const int nOff = nAt + kRate * 30 / 1000;
        if (nOff < nTotal)
            notes.push_back({nOff / r.nFrames, nOff % r.nFrames, false});
        nAt += kRate / 10 + 37 * (k + 1);
    }
    return notes;
}

// Whole bursts covering the seconds.
inline int blocksFor(const Rhythm& r, double fSeconds)
{
    const int nBlocks = (int)(fSeconds * kRate) / r.nFrames;
    return (nBlocks + r.nBurst - 1) / r.nBurst * r.nBurst;
}

// A run lasts at least kLeastSeconds, and goes on until every other thread
// did what it is there to do (kSavesWanted saves from each saver, and so
// on) and the host called kLeastSeconds' worth of blocks on time: a loaded
// machine makes the run longer, never the test fail. kMostSeconds bounds it:
// a thread that has not acted once by then is stuck (one that acted, only
// slowly, is the machine's).
constexpr double kLeastSeconds = 0.3;
constexpr double kMostSeconds = 10.0;
constexpr int kSavesWanted = 5;
constexpr int kReadsWanted = 100;
constexpr int kGesturesWanted = 30;

// How late the host may call a block against its own schedule before the
// block says nothing of the instrument: the instrument may take a host that
// is silent for longer than its rhythm (the longest gap it keeps between
// blocks) and a margin for a busy machine for one that stopped, and use the
// engine on another thread. A block the host called later than that (its
// thread lost the processor) is excused from the checks, and so is one whose
// call took that long (lost it inside the instrument), and one called while
// another thread's call that was under way while the host was that late had
// not yet returned (the instrument may be using its engine for that call,
// whose thread may have lost the processor since); a late host's blocks are
// rendered still, and a block called on time, no other call under way since
// a late host, is always judged.
constexpr int64_t kHostLateMarginMicroseconds = 10000;

inline int64_t lateAllowanceMicroseconds(const Rhythm& r)
{
    const double fPeriod = 1e6 * r.nFrames / kRate;
    return (int64_t)(fPeriod * r.nBurst * (r.bJitter ? 1.8 : 1.0)) + kHostLateMarginMicroseconds;
}

struct Run
{
    std::vector<float> sound; // |left| + |right|, every frame rendered
    std::vector<char> excused; // per block: the host called it late
    int nAllocations = 0, nYields = 0, nSleeps = 0, nSwitches = 0, nFaultWaits = 0;
    int nSaves1 = 0, nSaves20 = 0, nReads = 0, nGestures = 0;
    int nOnTime = 0; // blocks the host called on time
    int blocks(const Rhythm& r) const { return (int)(sound.size() / (size_t)r.nFrames); }
};

// From when to when: another thread's call into the instrument, or a host
// late for a block (from its due time and allowance to its call).
using Span = std::pair<std::chrono::steady_clock::time_point, std::chrono::steady_clock::time_point>;

// Makes the call, noting its span.
template <typename F> void timed(std::vector<Span>& spans, F&& f)
{
    const auto began = std::chrono::steady_clock::now();
    f();
    spans.emplace_back(began, std::chrono::steady_clock::now());
}

// This thread's waits (voluntary switches) and the pages it faulted in.
struct ThreadWaits
{
    long nSwitches, nFaults;
};
inline ThreadWaits threadWaits()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return {u.ru_nvcsw, u.ru_minflt + u.ru_majflt};
}

// Renders the notes into a new instance in the rhythm with the other threads
// running: at real-time pace when bPaced, for as long as the other threads
// need (see kLeastSeconds), otherwise nBlocks as fast as it can.
inline Run play(const Instrument& instrument, const Rhythm& r, unsigned nOthers, bool bPaced, int nBlocks)
{
    Run run;
    AEffect* e = newInstance(instrument);
    if (e == nullptr)
    {
        ADD_FAILURE() << "no instance";
        return run;
    }
    const int nLeast = bPaced ? blocksFor(r, kLeastSeconds) : nBlocks;
    const std::vector<Note> notes = notesFor(r, nBlocks);
    run.sound.reserve((size_t)nBlocks * r.nFrames);
    run.excused.reserve((size_t)nBlocks);

    std::atomic<bool> stop{false};
    std::atomic<int> nSaves1{0}, nSaves20{0}, nReads{0}, nGestures{0};
    // Each other thread's calls, room made for a whole run (a call every
    // 0.2 ms at most) so that their threads seldom map memory.
    std::vector<Span> calls[4];
    if (nOthers != kNone)
        for (std::vector<Span>& spans : calls)
            spans.reserve((size_t)(kMostSeconds * 5000) + 1000);
    std::vector<std::thread> others;
    auto saver = [&](std::chrono::microseconds period, std::atomic<int>& nSaves, std::vector<Span>& spans) {
        auto due = std::chrono::steady_clock::now();
        while (!stop.load())
        {
            timed(spans, [&] {
                void* data = nullptr;
                if (dispatch(e, effGetChunk, 0, 0, &data) <= 0)
                {
                    // No chunks: the host stores the values and displays.
                    char text[64];
                    for (VstInt32 p = 0; p < e->numParams; p++)
                    {
                        e->getParameter(e, p);
                        dispatch(e, effGetParamDisplay, p, 0, text);
                    }
                }
            });
            nSaves++;
            due += period;
            std::this_thread::sleep_until(due);
        }
    };
    const bool bEditor = (nOthers & kEditor) != 0 && instrument.editorGesture;
    if ((nOthers & kEditor) != 0 && !bEditor)
        ADD_FAILURE() << "the instrument has no editor gesture";
    if (bEditor)
        instrument.openEditor(e);
    if (nOthers & kSaver1ms)
        others.emplace_back(saver, std::chrono::microseconds(1000), std::ref(nSaves1), std::ref(calls[0]));
    if (nOthers & kSaver20ms)
        others.emplace_back(saver, std::chrono::microseconds(20000), std::ref(nSaves20), std::ref(calls[1]));
    if (nOthers & kWriterReader)
        others.emplace_back([&] {
            auto due = std::chrono::steady_clock::now();
            char text[64];
            for (int i = 0; !stop.load(); i++)
            {
                timed(calls[2], [&] {
                    e->setParameter(e, instrument.nParameter, (i & 1) ? instrument.fA : instrument.fB);
                    dispatch(e, effGetParamDisplay, instrument.nParameter, 0, text);
                });
                nReads++;
                due += std::chrono::microseconds(200);
                std::this_thread::sleep_until(due);
            }
        });
    if (bEditor)
        others.emplace_back([&] {
            auto due = std::chrono::steady_clock::now();
            for (int i = 0; !stop.load(); i++)
            {
                timed(calls[3], [&] {
                    instrument.editorGesture(e, i);
                    dispatch(e, effEditIdle);
                });
                nGestures++;
                due = std::max(due + std::chrono::milliseconds(2), std::chrono::steady_clock::now());
                std::this_thread::sleep_until(due);
            }
        });
    // What every other thread did enough of.
    auto othersActed = [&] {
        return ((nOthers & kSaver1ms) == 0 || nSaves1.load() >= kSavesWanted) &&
               ((nOthers & kSaver20ms) == 0 || nSaves20.load() >= kSavesWanted) &&
               ((nOthers & kWriterReader) == 0 || nReads.load() >= kReadsWanted) &&
               (!bEditor || nGestures.load() >= kGesturesWanted);
    };
    // The host switches the instance on once the other threads run.
    if (bPaced)
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    dispatch(e, effMainsChanged, 0, 1);
    const auto start = std::chrono::steady_clock::now();

    std::vector<float> buffers[16];
    float* outs[16];
    for (int o = 0; o < 16; o++)
    {
        buffers[o].assign((size_t)r.nFrames, 0.0f);
        outs[o] = buffers[o].data();
    }
    const int nAllocations = g_nAllocations.load(), nYields = g_nYields.load(), nSleeps = g_nSleeps.load();
    std::mt19937 jitter(7);
    const auto period = std::chrono::nanoseconds((long long)r.nFrames * 1000000000LL / kRate);
    const auto allowance = std::chrono::microseconds(lateAllowanceMicroseconds(r));
    // When the host meant to call the burst in hand.
    auto dueAt = start;
    std::vector<std::chrono::steady_clock::time_point> called;
    called.reserve((size_t)nBlocks);
    std::vector<Span> hostLate;
    size_t nNext = 0;
    for (int b = 0; b < nBlocks; b++)
    {
        if (bPaced && b >= nLeast && b % r.nBurst == 0 && run.nOnTime >= nLeast && othersActed())
            break;
        std::vector<VstMidiEvent> events;
        for (; nNext < notes.size() && notes[nNext].nBlock == b; nNext++)
            events.push_back(midiEvent(notes[nNext].bOn ? 0x90 : 0x80, instrument.nKey, notes[nNext].bOn ? 100 : 0,
                                       notes[nNext].nOffset));
        std::vector<char> storage = eventList(events);
        VstEvents* ptrEvents = reinterpret_cast<VstEvents*>(storage.data());

        const ThreadWaits waits = threadWaits();
        const auto calledAt = std::chrono::steady_clock::now();
        t_bInInstrument = true;
        if (!events.empty())
            dispatch(e, effProcessEvents, 0, 0, ptrEvents);
        e->processReplacing(e, nullptr, outs, r.nFrames);
        t_bInInstrument = false;
        const auto returnedAt = std::chrono::steady_clock::now();
        called.push_back(calledAt);
        if (bPaced && calledAt - dueAt > allowance)
            hostLate.emplace_back(dueAt + allowance, calledAt);
        // A block that faulted a page in may wait for the address space's
        // lock while another thread maps or unmaps memory (a saver's chunk,
        // the editor's pictures): the kernel's wait, which no instrument
        // avoids short of locking every page. A wait without a fault is a
        // lock the block took.
        const ThreadWaits after = threadWaits();
        if (after.nFaults == waits.nFaults)
            run.nSwitches += (int)(after.nSwitches - waits.nSwitches);
        else
            run.nFaultWaits += (int)(after.nSwitches - waits.nSwitches);
        for (int i = 0; i < r.nFrames; i++)
            run.sound.push_back(std::fabs(buffers[0][i]) + std::fabs(buffers[1][i]));
        const bool bLate = bPaced && (calledAt - dueAt > allowance || returnedAt - calledAt > allowance);
        run.excused.push_back(bLate);
        run.nOnTime += !bLate;

        if (!bPaced || (b + 1) % r.nBurst != 0)
            continue;
        // The next burst is due when the device has played this one.
        auto due = start + period * (b + 1);
        if (r.bJitter)
            due += std::chrono::duration_cast<std::chrono::nanoseconds>(
                period * (0.8 * std::uniform_real_distribution<double>(0.0, 1.0)(jitter)));
        std::this_thread::sleep_until(due);
        dueAt = due;
    }
    run.nAllocations = g_nAllocations.load() - nAllocations;
    run.nYields = g_nYields.load() - nYields;
    run.nSleeps = g_nSleeps.load() - nSleeps;
    stop = true;
    for (std::thread& t : others)
        t.join();
    // Blocks called while another thread's call under way when the host
    // was late had not returned.
    for (const std::vector<Span>& spans : calls)
        for (const Span& call : spans)
        {
            bool bBesideLateHost = false;
            for (const Span& late : hostLate)
                bBesideLateHost = bBesideLateHost || (call.first <= late.second && late.first <= call.second);
            if (!bBesideLateHost)
                continue;
            for (size_t b = 0; b < called.size(); b++)
                if (!run.excused[b] && called[b] >= call.first && called[b] <= call.second)
                {
                    run.excused[b] = 1;
                    run.nOnTime--;
                }
        }
    run.nSaves1 = nSaves1.load();
    run.nSaves20 = nSaves20.load();
    run.nReads = nReads.load();
    run.nGestures = nGestures.load();
    dispatch(e, effMainsChanged, 0, 0);
    if (bEditor)
        dispatch(e, effEditClose);
    dispatch(e, effClose);
    return run;
}

// What a run heard against the undisturbed one: blocks silent where it
// sounds, and notes whose first sound comes after its, among the blocks the
// host called on time (a note counts when every block from its own to its
// first sound undisturbed was).
struct Judgement
{
    int nSilent = 0, nLate = 0, nFirstLate = 0, nExcused = 0;
};

inline Judgement judge(const Run& reference, const Run& run, const Rhythm& r, const std::vector<Note>& notes)
{
    Judgement j;
    const int nBlocks = run.blocks(r);
    auto sounds = [&](const Run& x, int b) {
        for (int i = 0; i < r.nFrames; i++)
            if (x.sound[(size_t)b * r.nFrames + i] != 0.0f)
                return true;
        return false;
    };
    for (int b = 0; b < nBlocks; b++)
    {
        if (run.excused[(size_t)b])
        {
            j.nExcused++;
            continue;
        }
        j.nSilent += sounds(reference, b) && !sounds(run, b);
    }
    const size_t nFrames = run.sound.size();
    bool bFirst = true;
    for (const Note& n : notes)
    {
        if (!n.bOn)
            continue;
        const bool bIsFirst = bFirst;
        bFirst = false;
        const size_t nAt = (size_t)n.nBlock * r.nFrames + n.nOffset;
        size_t nRef = nAt, nRun = nAt;
        while (nRef < nFrames && reference.sound[nRef] == 0.0f)
            nRef++;
        if (nRef >= nFrames)
            continue; // it sounds after the run, or never
        while (nRun < nFrames && run.sound[nRun] == 0.0f)
            nRun++;
        bool bExcused = false;
        for (size_t b = (size_t)n.nBlock; b <= nRef / (size_t)r.nFrames; b++)
            bExcused = bExcused || run.excused[b];
        if (bExcused || nRun <= nRef)
            continue;
        j.nLate++;
        j.nFirstLate += bIsFirst;
    }
    return j;
}

// One rhythm against every set of other threads (with an editor, the sets
// in othersWithEditor).
inline void expectEveryNoteOnTime(const Instrument& instrument, const Rhythm& r,
                                  std::initializer_list<unsigned> others = {kSaver1ms, kSaver20ms, kWriterReader,
                                                                            kAll, kNone})
{
    CMacScriptedServices services;
    CMacServicesScope scope(services);
    const int nMost = blocksFor(r, kMostSeconds);
    const std::vector<Note> notes = notesFor(r, nMost);
    std::vector<Run> runs;
    size_t nLongest = 0;
    for (unsigned nOthers : others)
    {
        runs.push_back(play(instrument, r, nOthers, true, nMost));
        nLongest = std::max(nLongest, (size_t)runs.back().blocks(r));
    }
    // The same MIDI undisturbed, as long as the longest run.
    const Run reference = play(instrument, r, kNone, false, (int)nLongest);
    int nSounding = 0;
    for (float f : reference.sound)
        nSounding += f != 0.0f;
    ASSERT_GT(nSounding, 0) << "the notes do not sound";
    size_t nRun = 0;
    for (unsigned nOthers : others)
    {
        SCOPED_TRACE(std::string(r.strName) + ", " + othersName(nOthers));
        const Run& run = runs[nRun++];
        ASSERT_LE(run.sound.size(), reference.sound.size());
        const Judgement j = judge(reference, run, r, notes);
        SCOPED_TRACE(std::to_string(run.blocks(r)) + " blocks, " + std::to_string(j.nExcused) +
                     " of them called late by the host");
        EXPECT_EQ(0, j.nSilent) << "blocks silent where the undisturbed render sounds";
        EXPECT_EQ(0, j.nLate) << "notes late";
        EXPECT_EQ(0, j.nFirstLate) << "the new instance's first note late";
        EXPECT_EQ(0, run.nAllocations) << "allocations on the audio thread";
        EXPECT_EQ(0, run.nYields) << "yields on the audio thread";
        EXPECT_EQ(0, run.nSleeps) << "sleeps on the audio thread";
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
        // (The thread sanitizer's runtime waits on locks of its own; the
        // address sanitizer's maps and unmaps its shadow and quarantine from
        // every thread, and a page the audio thread touches then waits for
        // the address space's lock. The normal build keeps the check.)
        EXPECT_EQ(0, run.nSwitches) << "the audio thread blocked (a lock wait; " << run.nFaultWaits
                                    << " more waits in blocks that faulted a page in)";
#endif
        // The other threads acted beside the host: the run went on until
        // they had done what they are there for, or kMostSeconds.
        SCOPED_TRACE("saves " + std::to_string(run.nSaves1) + " and " + std::to_string(run.nSaves20) +
                     ", display reads " + std::to_string(run.nReads) + ", editor gestures " +
                     std::to_string(run.nGestures));
        if ((nOthers & kSaver1ms) != 0)
        {
            EXPECT_GT(run.nSaves1, 0) << "the saver every 1 ms never saved";
        }
        if ((nOthers & kSaver20ms) != 0)
        {
            EXPECT_GT(run.nSaves20, 0) << "the saver every 20 ms never saved";
        }
        if ((nOthers & kWriterReader) != 0)
        {
            EXPECT_GT(run.nReads, 0) << "the writer never read a display";
        }
        if ((nOthers & kEditor) != 0)
        {
            EXPECT_GT(run.nGestures, 0) << "the editor never finished a gesture";
        }
    }
}

// The host starting while the user works the editor: a new instance switched
// on and played at once, and an instance that rendered, stopped without
// suspending for 300 ms and plays again. The editor's thread makes its
// gesture and the host's idle call every 2 ms all along. Each first note
// starts at the frame where it starts with no editor beside it.
//
// What is judged is the instrument: the host's start may meet an editor's
// call that holds the engine while no block comes (the host stopped), for
// the tens of microseconds the call needs (so may the idle call that
// formats the texts the call changed); a host that starts at that very
// moment cannot be foreseen, and its first block is silent, its note kept
// for the next. Such a start is not judged (the instrument counts the
// blocks that met a hold it took because the host was quiet, and the note
// must be late by no more blocks than met it, the hold under a millisecond
// unless the machine stretched it: a longer one is still judged, and
// one taken while blocks come silences blocks in the rhythm tests above);
// nor is one the machine stretched: the editor's thread, in a gesture under
// way at the host's first block, waited for a processor meanwhile; or the
// host's own thread took longer than the instrument's quiet limit to call
// its first block after the resume. The runs go on until that many starts
// were judged (at most three times as many tried), each with gestures
// around it.
constexpr int kStartFrames = 128;

// A sanitizer's build looks for races, which a few starts show as well as
// many, at a tenth of the speed.
inline int startCount(int n)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    return std::max(5, n / 8);
#else
    return n;
#endif
}
constexpr int kStartBlocks = 8;

// How long (ms) thread nThread has waited for a processor while ready to
// run, all told (0 where the system does not say).
inline double waitedForProcessorMilliseconds(pid_t nThread)
{
    char strPath[64];
    std::snprintf(strPath, sizeof(strPath), "/proc/self/task/%d/schedstat", (int)nThread);
    FILE* f = std::fopen(strPath, "r");
    if (f == nullptr)
        return 0.0;
    unsigned long long nRun = 0, nWait = 0;
    const int n = std::fscanf(f, "%llu %llu", &nRun, &nWait);
    std::fclose(f);
    return n == 2 ? (double)nWait / 1e6 : 0.0;
}

// A gesture whose thread waited this long for a processor (the hold of an
// engine call is a few microseconds; waking from a sleep on a busy machine
// costs less than this) may have been stretched by the machine.
constexpr double kStretchMilliseconds = 1.0;

// The editor's thread: the instrument's gesture and the host's idle call,
// every 2 ms, each noted with its span and whether its thread waited for a
// processor during it.
class EditorBeside
{
public:
    struct Gesture
    {
        std::chrono::steady_clock::time_point began, ended;
        bool bWaited;
    };
    EditorBeside(const Instrument& instrument, AEffect* e)
    {
        m_Gestures.reserve(20000);
        m_Thread = std::thread([this, &instrument, e] {
            const pid_t nSelf = (pid_t)syscall(SYS_gettid);
            for (int i = 0; !m_bStop.load(); i++)
            {
                const double fWaited = waitedForProcessorMilliseconds(nSelf);
                const auto began = std::chrono::steady_clock::now();
                instrument.editorGesture(e, i);
                dispatch(e, effEditIdle);
                const auto ended = std::chrono::steady_clock::now();
                const bool bWaited = waitedForProcessorMilliseconds(nSelf) - fWaited > kStretchMilliseconds;
                {
                    std::lock_guard<std::mutex> lock(m_Lock);
                    if (m_Gestures.size() < m_Gestures.capacity())
                        m_Gestures.push_back({began, ended, bWaited});
                }
                m_nGestures++;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~EditorBeside() { stop(); }
    void stop()
    {
        m_bStop = true;
        if (m_Thread.joinable())
            m_Thread.join();
    }
    int gestures() const { return m_nGestures.load(); }
    void waitGestures(int n)
    {
        const int nTarget = m_nGestures.load() + n;
        while (m_nGestures.load() < nTarget)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Whether a gesture under way at t had its thread wait for a processor.
    bool stretchedAt(std::chrono::steady_clock::time_point t)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        for (const Gesture& g : m_Gestures)
            if (g.began <= t && t <= g.ended && g.bWaited)
                return true;
        return false;
    }

private:
    std::thread m_Thread;
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nGestures{0};
    std::mutex m_Lock;
    std::vector<Gesture> m_Gestures;
};

// The shell behind e (nullptr for an instrument built without it).
inline CZorvPluginShell* shellOf(AEffect* e)
{
    return dynamic_cast<CZorvPluginShell*>(static_cast<AudioEffect*>(e->object));
}

// Blocks of e that came while another thread held the engine because the
// host had been quiet (its editor's call, a getter's texts).
inline uint32_t blocksThatMetAQuietHold(AEffect* e)
{
    const CZorvPluginShell* ptrShell = shellOf(e);
    return ptrShell != nullptr ? ptrShell->blocksThatMetAQuietHold() : 0u;
}

// A hold the instrument takes while the host is quiet lasts what its work
// needs: tens of microseconds. One that a block met and that lasted a
// millisecond unstretched by the machine is the instrument's doing. A
// sanitizer's build runs the hold ten times slower or more, and far slower
// where it first touches memory, without giving up the processor: there
// only the note's block is judged.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int64_t kShortHoldMicroseconds = std::numeric_limits<int64_t>::max();
#else
constexpr int64_t kShortHoldMicroseconds = 1000;
#endif

// Whether a start of e whose first note sounds at nFrame met a short hold
// the instrument took while the host was quiet (nMet: blocks that met one
// during the start): its note, kept, sounds late by no more blocks than met
// the hold (one, unless the machine stretched it).
inline bool lateByAnUnforeseenStart(AEffect* e, int nFrame, uint32_t nMet)
{
    const CZorvPluginShell* ptrShell = shellOf(e);
    return ptrShell != nullptr && nMet > 0 && ptrShell->longestQuietHoldABlockMet() < kShortHoldMicroseconds &&
           nFrame >= kStartFrames && nFrame < (int)(nMet + 1) * kStartFrames;
}

// The sixteen outputs of a start's blocks, and a block's length in time.
struct StartOutputs
{
    std::vector<float> buffers[16];
    float* outs[16];
    StartOutputs()
    {
        for (int o = 0; o < 16; o++)
        {
            buffers[o].assign(kStartFrames, 0.0f);
            outs[o] = buffers[o].data();
        }
    }
    // Whether the stereo pair sounds at frame i of the last block.
    bool sounds(int i) const { return buffers[0][i] != 0.0f || buffers[1][i] != 0.0f; }
};
constexpr std::chrono::nanoseconds kStartPeriod{(long long)kStartFrames * 1000000000LL / kRate};

// Renders kStartBlocks blocks at real-time pace, the note at offset 10 of
// the first; answers the frame where the sound begins (-1: none), and when
// the first block was called.
inline int firstNoteFrame(AEffect* e, int nKey, std::chrono::steady_clock::time_point& calledAt)
{
    StartOutputs outputs;
    int nFirst = -1;
    auto due = std::chrono::steady_clock::now();
    calledAt = due;
    for (int b = 0; b < kStartBlocks; b++)
    {
        if (b == 0)
        {
            calledAt = std::chrono::steady_clock::now();
            sendKey(e, 0x90, nKey, 100, 10);
        }
        e->processReplacing(e, nullptr, outputs.outs, kStartFrames);
        for (int i = 0; i < kStartFrames && nFirst < 0; i++)
            if (outputs.sounds(i))
                nFirst = b * kStartFrames + i;
        due += kStartPeriod;
        std::this_thread::sleep_until(due);
    }
    return nFirst;
}

// Releases the key and renders at real-time pace until the instrument is
// silent for 20 blocks (at most 3 s): the next start begins from silence.
inline void releaseUntilSilent(AEffect* e, int nKey)
{
    sendKey(e, 0x80, nKey, 0, 0);
    StartOutputs outputs;
    auto due = std::chrono::steady_clock::now();
    const int nMost = 3 * kRate / kStartFrames;
    for (int b = 0, nSilent = 0; b < nMost && nSilent < 20; b++)
    {
        e->processReplacing(e, nullptr, outputs.outs, kStartFrames);
        bool bSilent = true;
        for (int i = 0; i < kStartFrames; i++)
            bSilent = bSilent && !outputs.sounds(i);
        nSilent = bSilent ? nSilent + 1 : 0;
        due += kStartPeriod;
        std::this_thread::sleep_until(due);
    }
}

// A new instance's first note with (bEditor) or without the editor beside
// it: the frame where it sounds, or -2 when the start is not judged.
inline int newInstanceFirstNote(const Instrument& instrument, bool bEditor, int nDelayMicroseconds, int nReference,
                                int& nGestures)
{
    AEffect* e = newInstance(instrument);
    if (e == nullptr)
        return -3;
    std::unique_ptr<EditorBeside> editor;
    if (bEditor)
    {
        instrument.openEditor(e);
        editor.reset(new EditorBeside(instrument, e));
        editor->waitGestures(2);
    }
    const int nBefore = bEditor ? editor->gestures() : 0;
    const uint32_t nMetBefore = blocksThatMetAQuietHold(e);
    const auto resumed = std::chrono::steady_clock::now();
    dispatch(e, effMainsChanged, 0, 1);
    std::this_thread::sleep_for(std::chrono::microseconds(nDelayMicroseconds));
    std::chrono::steady_clock::time_point calledAt;
    int nFrame = firstNoteFrame(e, instrument.nKey, calledAt);
    if (bEditor)
    {
        // The editor acted around the start: a gesture ended after it.
        editor->waitGestures(1);
        nGestures += editor->gestures() - nBefore;
        // (The quiet limit of a host that has not rendered yet is a few
        // tens of ms: 20 ms later than asked is the machine's.)
        if (nFrame != nReference && (calledAt - resumed > std::chrono::microseconds(nDelayMicroseconds + 20000) ||
                                     editor->stretchedAt(calledAt) ||
                                     lateByAnUnforeseenStart(e, nFrame, blocksThatMetAQuietHold(e) - nMetBefore)))
            nFrame = -2;
        editor->stop();
        dispatch(e, effEditClose);
    }
    dispatch(e, effMainsChanged, 0, 0);
    dispatch(e, effClose);
    return nFrame;
}

inline void expectNewInstancesOnTimeBesideEditor(const Instrument& instrument, int nInstances)
{
    CMacScriptedServices services;
    CMacServicesScope scope(services);
    int nGestures = 0;
    const int nReference = newInstanceFirstNote(instrument, false, 0, -1, nGestures);
    ASSERT_GE(nReference, 0) << "the note does not sound";
    int nJudged = 0, nLate = 0;
    for (int k = 0; nJudged < nInstances && k < 3 * nInstances; k++)
    {
        // A host that starts its engine at once, or takes up to 2 ms.
        const int nFrame = newInstanceFirstNote(instrument, true, (k % 5) * 500, nReference, nGestures);
        if (nFrame == -2)
            continue;
        nJudged++;
        nLate += nFrame != nReference;
    }
    std::printf("first notes late beside the editor: %d of %d new instances (%d gestures)\n", nLate, nJudged,
                nGestures);
    EXPECT_EQ(nInstances, nJudged) << "the machine stretched too many starts to judge";
    EXPECT_GT(nGestures, nJudged) << "the editor made no gestures around the starts";
    EXPECT_EQ(0, nLate) << "new instances whose first note was late beside the editor";
}

inline void expectRestartsOnTimeBesideEditor(const Instrument& instrument, int nRestarts)
{
    CMacScriptedServices services;
    CMacServicesScope scope(services);
    // Rendered, stopped 300 ms without a suspend, played again.
    int nUnforeseen = 0;
    auto restarts = [&](bool bEditor, int nReference, int nWanted, int& nJudged, int& nGestures) {
        std::vector<int> frames;
        AEffect* e = newInstance(instrument);
        if (e == nullptr)
            return frames;
        std::unique_ptr<EditorBeside> editor;
        if (bEditor)
        {
            instrument.openEditor(e);
            editor.reset(new EditorBeside(instrument, e));
        }
        dispatch(e, effMainsChanged, 0, 1);
        std::chrono::steady_clock::time_point calledAt;
        firstNoteFrame(e, instrument.nKey, calledAt);
        releaseUntilSilent(e, instrument.nKey);
        for (int k = 0; (int)frames.size() < nWanted && k < 3 * nWanted; k++)
        {
            const int nBefore = bEditor ? editor->gestures() : 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const uint32_t nMetBefore = blocksThatMetAQuietHold(e);
            const int nFrame = firstNoteFrame(e, instrument.nKey, calledAt);
            if (bEditor)
            {
                nGestures += editor->gestures() - nBefore;
                const uint32_t nMet = blocksThatMetAQuietHold(e) - nMetBefore;
                if (nFrame != nReference &&
                    (editor->stretchedAt(calledAt) || lateByAnUnforeseenStart(e, nFrame, nMet)))
                {
                    nUnforeseen += lateByAnUnforeseenStart(e, nFrame, nMet);
                    releaseUntilSilent(e, instrument.nKey);
                    continue;
                }
            }
            frames.push_back(nFrame);
            releaseUntilSilent(e, instrument.nKey);
        }
        nJudged = (int)frames.size();
        if (bEditor)
        {
            editor->stop();
            dispatch(e, effEditClose);
        }
        dispatch(e, effMainsChanged, 0, 0);
        dispatch(e, effClose);
        return frames;
    };
    int nJudged = 0, nGestures = 0;
    const std::vector<int> reference = restarts(false, -1, 1, nJudged, nGestures);
    ASSERT_EQ(1u, reference.size());
    ASSERT_GE(reference[0], 0) << "the note does not sound after a stop";
    const std::vector<int> frames = restarts(true, reference[0], nRestarts, nJudged, nGestures);
    const int nLate = (int)std::count_if(frames.begin(), frames.end(), [&](int n) { return n != reference[0]; });
    std::printf("first notes late beside the editor: %d of %d restarts after a 300 ms stop (%d gestures; %d more "
                "met a hold taken while the host was quiet)\n",
                nLate, nJudged, nGestures, nUnforeseen);
    EXPECT_EQ(nRestarts, nJudged) << "the machine stretched too many starts to judge";
    EXPECT_GT(nGestures, nJudged) << "the editor made no gestures during the stops";
    EXPECT_EQ(0, nLate) << "restarts whose first note was late beside the editor";
}

} // namespace hostrhythm

// One test per host rhythm, in kRhythms' order, for the instrument that
// instrumentFn() answers: each runs in its own process under ctest.
#define HOSTRHYTHM_TESTS(Suite, instrumentFn)                                                                     \
    TEST(Suite, Steady32) { hostrhythm::expectEveryNoteOnTime(instrumentFn(), hostrhythm::kRhythms[0]); }        \
    TEST(Suite, Steady128) { hostrhythm::expectEveryNoteOnTime(instrumentFn(), hostrhythm::kRhythms[1]); }       \
    TEST(Suite, Steady512) { hostrhythm::expectEveryNoteOnTime(instrumentFn(), hostrhythm::kRhythms[2]); }       \
    TEST(Suite, Bursts8x128) { hostrhythm::expectEveryNoteOnTime(instrumentFn(), hostrhythm::kRhythms[3]); }     \
    TEST(Suite, Bursts4x512) { hostrhythm::expectEveryNoteOnTime(instrumentFn(), hostrhythm::kRhythms[4]); }     \
    TEST(Suite, Jittered128) { hostrhythm::expectEveryNoteOnTime(instrumentFn(), hostrhythm::kRhythms[5]); }

// With the instrument's editor beside the host (instrumentFn() gives its
// gesture): alone, and with every other thread.
#define HOSTRHYTHM_EDITOR_TESTS(Suite, instrumentFn)                                                              \
    TEST(Suite, EditorSteady32)                                                                                   \
    {                                                                                                             \
        hostrhythm::expectEveryNoteOnTime(instrumentFn(), hostrhythm::kRhythms[0],                                \
                                          {hostrhythm::kEditor, hostrhythm::kEditor | hostrhythm::kAll});         \
    }                                                                                                             \
    TEST(Suite, EditorSteady128)                                                                                  \
    {                                                                                                             \
        hostrhythm::expectEveryNoteOnTime(instrumentFn(), hostrhythm::kRhythms[1],                                \
                                          {hostrhythm::kEditor, hostrhythm::kEditor | hostrhythm::kAll});         \
    }

// The host starting while the user works the editor: nInstances new
// instances, nRestarts restarts after a stop without a suspend.
#define HOSTRHYTHM_EDITOR_START_TESTS(Suite, instrumentFn, nInstances, nRestarts)                                 \
    TEST(Suite, EditorBesideNewInstances)                                                                         \
    {                                                                                                             \
        hostrhythm::expectNewInstancesOnTimeBesideEditor(instrumentFn(), hostrhythm::startCount(nInstances));     \
    }                                                                                                             \
    TEST(Suite, EditorBesideRestarts)                                                                             \
    {                                                                                                             \
        hostrhythm::expectRestartsOnTimeBesideEditor(instrumentFn(), hostrhythm::startCount(nRestarts));          \
    }
