// Notes played to a silent instrument while a host renders in its own rhythm
// (steady, in bursts that fill a device buffer then wait for it, jittered)
// and other threads save, write and read displays: every block sounds where
// the same MIDI sounds undisturbed, and every note starts where it starts
// undisturbed, a new instance's first note among them. The audio thread, in
// the instrument's calls, neither allocates, yields, sleeps nor blocks.
//
// The executable links hostrhythm_counters.cpp, which counts the audio
// thread's allocations, yields and sleeps.
#pragma once

#include "macos/macservices.h"
#include "vst/aeffectx.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <thread>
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
    kAll = 7
};

inline const char* othersName(unsigned n)
{
    switch (n)
    {
    case kNone:
        return "none";
    case kSaver1ms:
        return "a saver every 1 ms";
    case kSaver20ms:
        return "a saver every 20 ms";
    case kWriterReader:
        return "a writer with a display reader every 0.2 ms";
    default:
        return "all of them";
    }
}

// What the test needs of an instrument: a new instance that sounds when
// played (its chunk, when it has one, set before it is resumed), the key to
// play, and a parameter the writer moves between two values that change
// neither when a note starts nor whether it sounds.
struct Instrument
{
    std::function<AEffect*(audioMasterCallback)> create;
    std::vector<unsigned char> chunk; // empty: none set
    int nKey;
    VstInt32 nParameter;
    float fA, fB;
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

// About 0.3 s of audio: a note every 100 ms, held 30 ms, the first in the
// instance's second block.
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

inline int blocksFor(const Rhythm& r)
{
    const int nBlocks = (int)(0.3 * kRate) / r.nFrames;
    return (nBlocks + r.nBurst - 1) / r.nBurst * r.nBurst;
}

struct Run
{
    std::vector<float> sound; // |left| + |right|, every frame
    int nAllocations = 0, nYields = 0, nSleeps = 0, nSwitches = 0;
    int nSaves = 0, nReads = 0;
};

inline long voluntarySwitches()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_nvcsw;
}

// Renders the notes into a new instance in the rhythm (at real-time pace when
// bPaced) with the other threads running.
inline Run play(const Instrument& instrument, const Rhythm& r, unsigned nOthers, bool bPaced)
{
    Run run;
    AEffect* e = newInstance(instrument);
    if (e == nullptr)
    {
        ADD_FAILURE() << "no instance";
        return run;
    }
    const int nBlocks = blocksFor(r);
    const std::vector<Note> notes = notesFor(r, nBlocks);
    run.sound.assign((size_t)nBlocks * r.nFrames, 0.0f);

    std::atomic<bool> stop{false};
    std::atomic<int> nSaves{0}, nReads{0};
    std::vector<std::thread> others;
    auto saver = [&](std::chrono::microseconds period) {
        auto due = std::chrono::steady_clock::now();
        while (!stop.load())
        {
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
            nSaves++;
            due += period;
            std::this_thread::sleep_until(due);
        }
    };
    if (nOthers & kSaver1ms)
        others.emplace_back(saver, std::chrono::microseconds(1000));
    if (nOthers & kSaver20ms)
        others.emplace_back(saver, std::chrono::microseconds(20000));
    if (nOthers & kWriterReader)
        others.emplace_back([&] {
            auto due = std::chrono::steady_clock::now();
            char text[64];
            for (int i = 0; !stop.load(); i++)
            {
                e->setParameter(e, instrument.nParameter, (i & 1) ? instrument.fA : instrument.fB);
                dispatch(e, effGetParamDisplay, instrument.nParameter, 0, text);
                nReads++;
                due += std::chrono::microseconds(200);
                std::this_thread::sleep_until(due);
            }
        });
    // The host switches the instance on once the other threads run.
    if (bPaced)
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    dispatch(e, effMainsChanged, 0, 1);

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
    const auto start = std::chrono::steady_clock::now();
    size_t nNext = 0;
    for (int b = 0; b < nBlocks; b++)
    {
        std::vector<VstMidiEvent> events;
        for (; nNext < notes.size() && notes[nNext].nBlock == b; nNext++)
        {
            VstMidiEvent m{};
            m.type = kVstMidiType;
            m.byteSize = sizeof(VstMidiEvent);
            m.deltaFrames = notes[nNext].nOffset;
            m.midiData[0] = (char)(notes[nNext].bOn ? 0x90 : 0x80);
            m.midiData[1] = (char)instrument.nKey;
            m.midiData[2] = (char)(notes[nNext].bOn ? 100 : 0);
            events.push_back(m);
        }
        std::vector<char> storage(sizeof(VstEvents) + events.size() * sizeof(VstEvent*));
        VstEvents* ptrEvents = reinterpret_cast<VstEvents*>(storage.data());
        ptrEvents->numEvents = (VstInt32)events.size();
        for (size_t i = 0; i < events.size(); i++)
            vstEventList(*ptrEvents)[i] = reinterpret_cast<VstEvent*>(&events[i]);

        const long nSwitches = voluntarySwitches();
        t_bInInstrument = true;
        if (!events.empty())
            dispatch(e, effProcessEvents, 0, 0, ptrEvents);
        e->processReplacing(e, nullptr, outs, r.nFrames);
        t_bInInstrument = false;
        run.nSwitches += (int)(voluntarySwitches() - nSwitches);
        for (int i = 0; i < r.nFrames; i++)
            run.sound[(size_t)b * r.nFrames + i] = std::fabs(buffers[0][i]) + std::fabs(buffers[1][i]);

        if (!bPaced || (b + 1) % r.nBurst != 0)
            continue;
        // The next burst is due when the device has played this one.
        auto due = start + period * (b + 1);
        if (r.bJitter)
            due += std::chrono::duration_cast<std::chrono::nanoseconds>(
                period * (0.8 * std::uniform_real_distribution<double>(0.0, 1.0)(jitter)));
        std::this_thread::sleep_until(due);
    }
    run.nAllocations = g_nAllocations.load() - nAllocations;
    run.nYields = g_nYields.load() - nYields;
    run.nSleeps = g_nSleeps.load() - nSleeps;
    stop = true;
    for (std::thread& t : others)
        t.join();
    run.nSaves = nSaves.load();
    run.nReads = nReads.load();
    dispatch(e, effMainsChanged, 0, 0);
    dispatch(e, effClose);
    return run;
}

// One rhythm against every set of other threads.
inline void expectEveryNoteOnTime(const Instrument& instrument, const Rhythm& r)
{
    CMacScriptedServices services;
    CMacServicesScope scope(services);
    const Run reference = play(instrument, r, kNone, false);
    const int nBlocks = blocksFor(r);
    const std::vector<Note> notes = notesFor(r, nBlocks);
    int nSounding = 0;
    for (float f : reference.sound)
        nSounding += f != 0.0f;
    ASSERT_GT(nSounding, 0) << "the notes do not sound";
    for (unsigned nOthers : {kSaver1ms, kSaver20ms, kWriterReader, kAll, kNone})
    {
        SCOPED_TRACE(std::string(r.strName) + ", " + othersName(nOthers));
        const Run run = play(instrument, r, nOthers, true);
        ASSERT_EQ(reference.sound.size(), run.sound.size());
        int nSilent = 0;
        for (int b = 0; b < nBlocks; b++)
        {
            bool bRef = false, bRun = false;
            for (int i = 0; i < r.nFrames; i++)
            {
                bRef = bRef || reference.sound[(size_t)b * r.nFrames + i] != 0.0f;
                bRun = bRun || run.sound[(size_t)b * r.nFrames + i] != 0.0f;
            }
            nSilent += bRef && !bRun;
        }
        // A note is late when its first sound comes after the undisturbed one's.
        int nLate = 0, nFirstLate = 0;
        bool bFirst = true;
        for (const Note& n : notes)
        {
            if (!n.bOn)
                continue;
            const size_t nAt = (size_t)n.nBlock * r.nFrames + n.nOffset;
            size_t nRef = nAt, nRun = nAt;
            while (nRef < reference.sound.size() && reference.sound[nRef] == 0.0f)
                nRef++;
            while (nRun < run.sound.size() && run.sound[nRun] == 0.0f)
                nRun++;
            if (nRun > nRef)
            {
                nLate++;
                nFirstLate += bFirst;
            }
            bFirst = false;
        }
        EXPECT_EQ(0, nSilent) << "blocks silent where the undisturbed render sounds";
        EXPECT_EQ(0, nLate) << "notes late";
        EXPECT_EQ(0, nFirstLate) << "the new instance's first note late";
        EXPECT_EQ(0, run.nAllocations) << "allocations on the audio thread";
        EXPECT_EQ(0, run.nYields) << "yields on the audio thread";
        EXPECT_EQ(0, run.nSleeps) << "sleeps on the audio thread";
#if !defined(__SANITIZE_THREAD__)
        // (The thread sanitizer's runtime waits on locks of its own.)
        EXPECT_EQ(0, run.nSwitches) << "the audio thread blocked (a lock wait)";
#endif
        if ((nOthers & (kSaver1ms | kSaver20ms)) != 0)
        {
            EXPECT_GT(run.nSaves, 0);
        }
        if ((nOthers & kWriterReader) != 0)
        {
            EXPECT_GT(run.nReads, 100);
        }
    }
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
