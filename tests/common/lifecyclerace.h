// A host that calls from several threads at once, as real hosts do: one
// thread autosaves (bank and program chunks) and copies the bytes it gets
// slowly; one suspends and resumes the instance, changes its rate, block
// size and program and loads chunks; one opens and closes the editor; the
// audio thread plays at real-time pace. Every call goes through the
// dispatcher, as a host's would. The checks run with scripted dialog
// services, so no test waits on a desktop.
#pragma once

#include "PluginFramework/Shell/zorvpluginshell.h"
#include "macos/macservices.h"
#include "tests/common/realtimepace.h"
#include "vst/aeffectx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace lifecyclerace {

using Bytes = std::vector<unsigned char>;

inline VstIntPtr dispatch(AEffect* e, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                          void* ptr = nullptr, float opt = 0.0f)
{
    return e->dispatcher(e, opcode, index, value, ptr, opt);
}

// A chunk as a host stores it: the bytes copied in pieces with pauses
// between, as a host writing them to a slow disk does. Empty when the
// instrument gave none.
inline Bytes saveSlowly(AEffect* e, bool bProgram, std::chrono::microseconds pause)
{
    void* data = nullptr;
    const VstIntPtr n = dispatch(e, effGetChunk, bProgram ? 1 : 0, 0, &data);
    if (n <= 0 || data == nullptr)
        return {};
    Bytes copy((size_t)n);
    const size_t nPiece = ((size_t)n + 7) / 8;
    for (size_t at = 0; at < (size_t)n; at += nPiece)
    {
        std::memcpy(copy.data() + at, static_cast<const unsigned char*>(data) + at, std::min(nPiece, (size_t)n - at));
        std::this_thread::sleep_for(pause);
    }
    return copy;
}

// The lifecycle calls, in the order the toggling thread makes them; every
// one leaves a state whose chunks a save may store.
struct Step
{
    VstInt32 opcode;
    VstIntPtr value;
    float opt;
    int nState; // effSetChunk: which of the states
};

inline std::vector<Step> lifecycleSteps()
{
    return {{effMainsChanged, 0, 0.0f, 0}, {effSetSampleRate, 0, 48000.0f, 0}, {effSetBlockSize, 256, 0.0f, 0},
            {effMainsChanged, 1, 0.0f, 0}, {effSetProgram, 1, 0.0f, 0},        {effSetChunk, 0, 0.0f, 1},
            {effMainsChanged, 0, 0.0f, 0}, {effSetSampleRate, 0, 44100.0f, 0}, {effSetBlockSize, 512, 0.0f, 0},
            {effMainsChanged, 1, 0.0f, 0}, {effSetProgram, 0, 0.0f, 0},        {effSetChunk, 0, 0.0f, 0}};
}

inline void runStep(AEffect* e, const Step& s, std::vector<Bytes>& states)
{
    if (s.opcode == effSetChunk)
    {
        if (!states.empty())
            dispatch(e, effSetChunk, 0, (VstIntPtr)states[s.nState].size(), states[s.nState].data());
    }
    else
        dispatch(e, s.opcode, 0, s.value, nullptr, s.opt);
}

constexpr int kMinimumSaves = 12;
constexpr int kMinimumCycles = 3;
constexpr int kMinimumOpens = 3;

struct Result
{
    int nSaves = 0;
    int nEmpty = 0;      // saves that gave no bytes
    int nUnknown = 0;    // saves whose bytes were none of the states set
    int nCycles = 0;     // rounds of lifecycle calls
    int nEditorOpens = 0;
    int nBlocks = 0;
};

// e: a resumed instance that has chunks when bChunks. userState(e) makes the
// second state (values off the first's). Runs for about nBlocks blocks of
// 256 frames at 44.1 kHz.
inline Result race(AEffect* e, bool bChunks, const std::function<void(AEffect*)>& userState, int nBlocks)
{
    Result r;
    std::vector<Bytes> states;
    std::set<Bytes> known[2]; // [0] banks, [1] programs
    const std::vector<Step> steps = lifecycleSteps();
    if (bChunks)
    {
        states.push_back(saveSlowly(e, false, std::chrono::microseconds(0)));
        userState(e);
        states.push_back(saveSlowly(e, false, std::chrono::microseconds(0)));
        dispatch(e, effSetChunk, 0, (VstIntPtr)states[0].size(), states[0].data());
        // What a save may store: the chunks after each call, with the editor
        // shut and open (an editor's own settings may travel in the chunk),
        // twice round, so the first round's leftovers are covered.
        for (int nRound = 0; nRound < 2; nRound++)
            for (const Step& s : steps)
            {
                runStep(e, s, states);
                for (int nEditor = 0; nEditor < 2; nEditor++)
                {
                    if (nEditor == 1)
                        dispatch(e, effEditOpen);
                    for (int k = 0; k < 2; k++)
                        known[k].insert(saveSlowly(e, k == 1, std::chrono::microseconds(0)));
                    if (nEditor == 1)
                        dispatch(e, effEditClose);
                }
            }
    }

    std::atomic<bool> stop{false};
    std::atomic<int> nSaves{0}, nEmpty{0}, nUnknown{0}, nCycles{0}, nOpens{0};
    std::thread saver([&] {
        for (int i = 0; !stop.load(); i++)
        {
            const bool bProgram = (i & 1) != 0;
            if (bChunks)
            {
                const Bytes b = saveSlowly(e, bProgram, std::chrono::microseconds(300));
                nSaves++;
                if (b.empty())
                    nEmpty++;
                else if (known[bProgram ? 1 : 0].count(b) == 0)
                    nUnknown++;
            }
            else
            {
                // No chunks: the host stores the parameters and program name.
                char text[64];
                for (VstInt32 p = 0; p < e->numParams; p++)
                {
                    e->getParameter(e, p);
                    dispatch(e, effGetParamDisplay, p, 0, text);
                }
                dispatch(e, effGetProgramName, 0, 0, text);
                nSaves++;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::thread toggler([&] {
        while (!stop.load())
        {
            for (const Step& s : steps)
            {
                runStep(e, s, states);
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
            nCycles++;
        }
    });
    std::thread editor([&] {
        while (!stop.load())
        {
            if (dispatch(e, effEditOpen) != 0)
                nOpens++;
            for (int i = 0; i < 5 && !stop.load(); i++)
            {
                dispatch(e, effEditIdle);
                std::this_thread::sleep_for(std::chrono::milliseconds(4));
            }
            dispatch(e, effEditClose);
            dispatch(e, effIdle);
        }
    });

    std::vector<float> buffers[16];
    float* outs[16];
    for (int o = 0; o < 16; o++)
    {
        buffers[o].assign(256, 0.0f);
        outs[o] = buffers[o].data();
    }
    int nNote = 0;
    // At least nBlocks, and on until the saver and the toggling thread have
    // done enough rounds (a sanitizer build is slow), at most a minute.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    auto enough = [&] {
        return (nSaves.load() >= kMinimumSaves && nCycles.load() >= kMinimumCycles && nOpens.load() >= kMinimumOpens) ||
               std::chrono::steady_clock::now() > giveUp;
    };
    for (int nRun = 0; nRun == 0 || !enough(); nRun++)
        silentBlocksAtRealTimePace(
        [&] {
            // A note pressed and released now and then, so voices sound.
            VstMidiEvent m{};
            m.type = kVstMidiType;
            m.byteSize = sizeof(VstMidiEvent);
            const bool bOn = (r.nBlocks % 16) == 0;
            m.midiData[0] = (char)(bOn ? 0x90 : 0x80);
            m.midiData[1] = (char)(48 + nNote % 24);
            m.midiData[2] = 100;
            if (!bOn)
                nNote++;
            if ((r.nBlocks % 8) == 0)
            {
                VstEvents events{};
                events.numEvents = 1;
                vstEventList(events)[0] = reinterpret_cast<VstEvent*>(&m);
                dispatch(e, effProcessEvents, 0, 0, &events);
            }
            e->processReplacing(e, nullptr, outs, 256);
            r.nBlocks++;
            return false;
        },
        nRun == 0 ? nBlocks : 32, 256, 44100);
    stop = true;
    saver.join();
    toggler.join();
    editor.join();
    r.nSaves = nSaves.load();
    r.nEmpty = nEmpty.load();
    r.nUnknown = nUnknown.load();
    r.nCycles = nCycles.load();
    r.nEditorOpens = nOpens.load();
    return r;
}

// effClose from another thread nDelay milliseconds into a save (after a
// margin that lets the save begin: a close before the save is a host's
// misuse, not a race).
inline void closeDuringSave(AEffect* e, int nDelayMilliseconds)
{
    std::atomic<bool> saving{false};
    std::thread closer([&] {
        while (!saving.load())
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(2 + nDelayMilliseconds));
        dispatch(e, effClose);
    });
    saving = true;
    void* data = nullptr;
    dispatch(e, effGetChunk, 0, 0, &data);
    closer.join();
}

// A host that counts its callbacks, and those made while the test is inside
// a getter (which must make none).
struct CountingHost
{
    static std::atomic<int>& calls()
    {
        static std::atomic<int> n{0};
        return n;
    }
    static std::atomic<int>& fromGetters()
    {
        static std::atomic<int> n{0};
        return n;
    }
    static bool& inGetter()
    {
        thread_local bool b = false;
        return b;
    }
    static VstIntPtr callback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
    {
        calls()++;
        if (inGetter())
            fromGetters()++;
        return opcode == audioMasterVersion ? 2400 : 0;
    }
};

// The display of parameter nIndex as the host reads it, counting callbacks.
inline std::string display(AEffect* e, VstInt32 nIndex)
{
    char text[64] = {};
    CountingHost::inGetter() = true;
    dispatch(e, effGetParamDisplay, nIndex, 0, text);
    CountingHost::inGetter() = false;
    return text;
}

// How long a bank save takes, in microseconds.
inline long long saveMicroseconds(AEffect* e)
{
    const auto start = std::chrono::steady_clock::now();
    void* data = nullptr;
    dispatch(e, effGetChunk, 0, 0, &data);
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
}

// One block of nFrames frames into scratch outputs.
inline void renderBlock(AEffect* e, int nFrames)
{
    std::vector<float> buffers[16];
    float* outs[16];
    for (int o = 0; o < 16; o++)
    {
        buffers[o].assign((size_t)nFrames, 0.0f);
        outs[o] = buffers[o].data();
    }
    e->processReplacing(e, nullptr, outs, nFrames);
}

// ---- The checks every instrument passes (gtest assertions) ----

using Create = std::function<AEffect*(audioMasterCallback)>;

// Dialog services scripted for as long as it lives.
struct ScriptedServices
{
    CMacScriptedServices services;
    CMacServicesScope scope{services};
};

// A second state for instruments whose parameters nFirst and nFirst + 1
// both show in the chunk: values off the defaults, applied by a block.
inline std::function<void(AEffect*)> valuesOffDefaultsAt(VstInt32 nFirst)
{
    return [nFirst](AEffect* e) {
        e->setParameter(e, nFirst, 0.3f);
        e->setParameter(e, nFirst + 1, 0.7f);
        renderBlock(e, 64);
    };
}

// Saves beside every lifecycle call, the editor and real-time audio: every
// chunk whole, one of the states set, none empty (the sanitizer builds check
// the rest).
inline void expectWholeSavesBesideLifecycleCalls(const Create& create, bool bChunks,
                                                 const std::function<void(AEffect*)>& userState)
{
    ScriptedServices scripted;
    AEffect* e = create(CountingHost::callback);
    ASSERT_NE(e, nullptr);
    dispatch(e, effMainsChanged, 0, 1);
    const Result r = race(e, bChunks, userState, 400);
    dispatch(e, effClose);
    EXPECT_GE(r.nSaves, kMinimumSaves);
    EXPECT_GE(r.nCycles, kMinimumCycles);
    EXPECT_GE(r.nEditorOpens, kMinimumOpens);
    EXPECT_EQ(0, r.nEmpty);
    EXPECT_EQ(0, r.nUnknown);
}

// effClose from another thread from the save's start to after its end:
// while a save waits for a block that never comes (the host rendered once,
// with long blocks, then stopped) and while one runs at once.
inline void expectCloseWaitsForSave(const Create& create)
{
    ScriptedServices scripted;
    for (int nDelay = 0; nDelay <= 60; nDelay += 5)
        for (bool bRendered : {true, false})
        {
            SCOPED_TRACE(nDelay);
            AEffect* e = create(CountingHost::callback);
            ASSERT_NE(e, nullptr);
            dispatch(e, effMainsChanged, 0, 1);
            if (bRendered)
                renderBlock(e, 4096);
            closeDuringSave(e, nDelay);
        }
}

// A suspend, a close, a rate or a block-size change that comes while a save
// waits for a block (the host rendered long blocks, then stopped) ends the
// wait: within 5 ms more than a save takes when no block can come, the save
// has returned and the call goes on (the quickest of three, free of a busy
// machine's pauses).
inline void expectLifecycleCallEndsAWaitingSave(const Create& create)
{
    ScriptedServices scripted;
    struct Call
    {
        VstInt32 opcode;
        VstIntPtr value;
        float opt;
    };
    AEffect* e = create(CountingHost::callback);
    ASSERT_NE(e, nullptr);
    // What a save takes that waits for nothing (the first may make its buffers).
    dispatch(e, effMainsChanged, 0, 0);
    saveMicroseconds(e);
    long long nAlone = saveMicroseconds(e);
    for (int k = 0; k < 2; k++)
        nAlone = std::min(nAlone, saveMicroseconds(e));
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // A sanitizer's build runs the save's own steps several times slower,
    // and its threads wake late on a loaded machine.
    constexpr long long kWithin = 20000;
#else
    constexpr long long kWithin = 5000;
#endif
    int nRate = 0;
    for (const Call& c : {Call{effMainsChanged, 0, 0.0f}, Call{effSetSampleRate, 0, 0.0f},
                          Call{effSetBlockSize, 512, 0.0f}, Call{effClose, 0, 0.0f}})
    {
        SCOPED_TRACE(c.opcode);
        // A save that waited on past the call would be slow every time; on
        // a busy machine the saver may wake late, so the rounds go on (up
        // to 30) until one is quick.
        long long nQuickest = -1;
        for (int k = 0; k < 3 || (k < 30 && nQuickest >= kWithin + nAlone); k++)
        {
            // A close ends the instance: every round closes a spare.
            AEffect* ptrTarget = c.opcode == effClose ? create(CountingHost::callback) : e;
            ASSERT_NE(ptrTarget, nullptr);
            dispatch(ptrTarget, effMainsChanged, 0, 1);
            for (int b = 0; b < 4; b++)
                renderBlock(ptrTarget, 4096);
            std::atomic<bool> saving{false};
            std::chrono::steady_clock::time_point saved;
            std::thread saver([&] {
                saving = true;
                void* data = nullptr;
                dispatch(ptrTarget, effGetChunk, 0, 0, &data);
                saved = std::chrono::steady_clock::now();
            });
            while (!saving.load())
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            const auto start = std::chrono::steady_clock::now();
            dispatch(ptrTarget, c.opcode, 0, c.value, nullptr,
                     c.opcode == effSetSampleRate ? ((nRate++ & 1) ? 44100.0f : 48000.0f) : c.opt);
            saver.join();
            // The save has returned, and the call goes on with its own work
            // (a close or a rate change may take longer itself).
            const long long n = std::chrono::duration_cast<std::chrono::microseconds>(saved - start).count();
            nQuickest = nQuickest < 0 ? n : std::min(nQuickest, n);
        }
        EXPECT_LT(nQuickest, kWithin + nAlone) << "a save alone: " << nAlone << " us";
    }
    dispatch(e, effClose);
}

// A save waits for no block that cannot come: an instance that has not
// rendered yet, suspended or resumed, saves at once.
inline void expectSaveBeforeFirstBlockAtOnce(const Create& create)
{
    ScriptedServices scripted;
    for (bool bResumed : {false, true})
    {
        AEffect* e = create(CountingHost::callback);
        ASSERT_NE(e, nullptr);
        dispatch(e, effMainsChanged, 0, bResumed ? 1 : 0);
        saveMicroseconds(e); // the first save may make its buffers
        // A save that waited for a block would take the whole wait, every
        // time; on a busy machine a save may lose its processor, so it saves
        // until one is quick (a few, on a quiet machine).
        long long nQuickest = saveMicroseconds(e);
        for (int i = 0; i < 100 && nQuickest >= 5000; i++)
            nQuickest = std::min(nQuickest, saveMicroseconds(e));
        EXPECT_LT(nQuickest, 5000) << (bResumed ? "resumed" : "suspended");
        dispatch(e, effClose);
    }
}

// A display read right after setParameter shows the new value with no block
// between when no block can come (just made, switched on but not rendering,
// stopped after rendering, suspended), and after the next block while the
// host renders (the lock is the audio thread's then, even with nothing
// sounding); no getter calls the host. fA and fB give different displays of
// parameter nIndex.
inline void expectDisplayFollowsWrite(const Create& create, VstInt32 nIndex, float fA, float fB)
{
    ScriptedServices scripted;
    // The texts to expect, from an instance that applied each value in a block.
    std::string strA, strB;
    {
        AEffect* e = create(CountingHost::callback);
        ASSERT_NE(e, nullptr);
        dispatch(e, effMainsChanged, 0, 1);
        e->setParameter(e, nIndex, fA);
        renderBlock(e, 64);
        strA = display(e, nIndex);
        e->setParameter(e, nIndex, fB);
        renderBlock(e, 64);
        strB = display(e, nIndex);
        dispatch(e, effClose);
    }
    ASSERT_NE(strA, strB);
    // 0: just made; 1: switched on, and no block for longer than a host's
    // rhythm allows; 2: blocks rendered, nothing sounding, the next one due
    // (read after it); 3: rendered, then the host stopped for longer than
    // its rhythm allows (its 16 blocks back to back are a burst, which may
    // be followed by a pause as long); 4: the same, then suspended.
    for (int nCase = 0; nCase < 5; nCase++)
    {
        SCOPED_TRACE(nCase);
        AEffect* e = create(CountingHost::callback);
        ASSERT_NE(e, nullptr);
        if (nCase >= 1)
            dispatch(e, effMainsChanged, 0, 1);
        // About 20 ms of audio: a new instance's parts settle (their gain
        // ramps end) and its engine sleeps.
        if (nCase >= 2)
            for (int b = 0; b < 16; b++)
                renderBlock(e, 64);
        if (nCase == 1 || nCase >= 3)
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        if (nCase == 4)
            dispatch(e, effMainsChanged, 0, 0);
        CountingHost::fromGetters() = 0;
        for (int i = 0; i < 3; i++)
        {
            e->setParameter(e, nIndex, fA);
            if (nCase == 2)
                renderBlock(e, 64);
            EXPECT_EQ(strA, display(e, nIndex));
            e->setParameter(e, nIndex, fB);
            if (nCase == 2)
                renderBlock(e, 64);
            EXPECT_EQ(strB, display(e, nIndex));
        }
        EXPECT_EQ(0, CountingHost::fromGetters().load());
        dispatch(e, effClose);
    }
}

} // namespace lifecyclerace
