// A save, a program change and a chunk load in every state a host leaves an
// instance in: rendering (steady, in bursts), stopped without suspending
// (soon, a while, long after the last block; after a pause in the blocks;
// after an offline bounce), resumed and never rendered, and suspended. Each
// answers in its own time in every state: no slower, by more than a margin,
// than the same call made on the same instance while suspended (measured in
// the same run, medians of several); and no save sleeps for anything (each
// save's time off the processor while not waiting for one, the longest of
// the run). The saved chunk holds the host's write
// made just before the save, and what the engine changed in a block (a MIDI
// controller the engine turns into a parameter).
//
// The same with the instrument's editor working beside the host all along
// (the user choosing parts): each call answers within 5 ms of its time
// while suspended, the editor working there too.
//
// And a new instance's first note, played beside a saver that saves all the
// time, starts where it starts undisturbed.
#pragma once

#include "macos/macservices.h"
#include "tests/common/hostrhythm.h"
#include "vst/aeffectx.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hoststate {

using hostrhythm::dispatch;
using hostrhythm::kRate;
using hostrhythm::quietHost;

// What the test needs of an instrument.
struct Instrument
{
    // A new instance that sounds when played, not yet resumed.
    std::function<AEffect*(audioMasterCallback)> create;
    // False for an instrument that keeps no chunks: the host stores its
    // values, which are read instead.
    bool bChunks;
    int nKey;
    // A parameter the host writes, between two values.
    VstInt32 nParameter;
    float fA, fB;
    // A MIDI controller (on channel 1) the engine turns into a parameter.
    int nController;
    VstInt32 nControllerParameter;
    // An instrument whose editor reaches its engine: the window opened (the
    // host's thread, before the instance is switched on), and the user's
    // nth gesture (the editor's thread).
    std::function<void(AEffect*)> openEditor;
    std::function<void(AEffect*, int)> editorGesture;
};

using Clock = std::chrono::steady_clock;

inline double millisecondsSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

inline pid_t threadId()
{
    return (pid_t)syscall(SYS_gettid);
}

using hostrhythm::waitedForProcessorMilliseconds;

// The calling thread's processor time so far (ms).
inline double threadCpuMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

// Whether the system says how long a thread waited for a processor.
inline bool schedulerCountsWaits()
{
    static const bool s_bCounts = [] {
        FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
        if (f != nullptr)
            std::fclose(f);
        return f != nullptr;
    }();
    return s_bCounts;
}

// How long (ms) a call on this thread slept: on a lock, a condition or a
// timer. A busy machine holds a call off the processor (a wait for one,
// counted apart) and slows what it runs (processor time), but cannot put it to
// sleep: a call that waits for a block shows the wait whole, and one that
// waits for nothing shows nothing however loaded the machine is.
// What is left of the call's time once its processor time and its waits for
// a processor are taken away is a sleep only if the thread gave up its
// processor (a voluntary switch). Without one it is the hypervisor's: a
// virtual machine's kernel leaves the time its processor was taken by the
// host (steal time) out of the thread's processor time and out of its waits,
// and a loop with no call in it shows up to 1.4 ms of it on a loaded 2-core
// machine.
inline double blockedMilliseconds(const std::function<void()>& call)
{
    const pid_t nSelf = threadId();
    const double fWaited = waitedForProcessorMilliseconds(nSelf);
    const double fCpu = threadCpuMilliseconds();
    const long nSwitches = hostrhythm::threadWaits().nSwitches;
    const auto t = Clock::now();
    call();
    const double fWall = millisecondsSince(t);
    const bool bSwitched = hostrhythm::threadWaits().nSwitches != nSwitches;
    const double fCpuSince = threadCpuMilliseconds() - fCpu;
    const double fWaitedSince = waitedForProcessorMilliseconds(nSelf) - fWaited;
    if (!bSwitched)
        return 0.0;
    return std::max(0.0, fWall - fCpuSince - fWaitedSince);
}

// A call's own time (ms): from its start to its return, less what the host's
// threads it may run beside (the caller, and a saver it may wait for) spent
// waiting for a processor meanwhile. A busy machine makes a host thread
// late, not the call slow; a call that waits for a block waits all the same.
inline double ownMilliseconds(const std::function<void()>& call, pid_t nBeside = 0)
{
    const pid_t nCaller = threadId();
    const double fWaited = waitedForProcessorMilliseconds(nCaller) +
                           (nBeside != 0 ? waitedForProcessorMilliseconds(nBeside) : 0.0);
    const auto t = Clock::now();
    call();
    const double f = millisecondsSince(t);
    const double fWaitedSince = waitedForProcessorMilliseconds(nCaller) +
                                (nBeside != 0 ? waitedForProcessorMilliseconds(nBeside) : 0.0) - fWaited;
    return std::max(0.0, f - fWaitedSince);
}

// The host's audio thread: blocks of nFrames, nBurst back to back then a wait
// of their length, at fSpeed times real time; MIDI handed to it goes out with
// the next block.
class AudioThread
{
public:
    explicit AudioThread(AEffect* e) : m_e(e) {}
    ~AudioThread() { stop(); }

    void start(int nFrames, int nBurst, double fSpeed, int nMaxBlocks = -1)
    {
        stop();
        m_bRun = true;
        m_Thread = std::thread([=] { loop(nFrames, nBurst, fSpeed, nMaxBlocks); });
    }
    // Blocks rendered so far.
    int blocks() const { return m_nBlocks.load(); }
    // Waits until the thread rendered n more blocks than now.
    void waitBlocks(int n)
    {
        const int nTarget = m_nBlocks.load() + n;
        while (m_nBlocks.load() < nTarget && m_bRun.load())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    void join()
    {
        if (m_Thread.joinable())
            m_Thread.join();
    }
    void stop()
    {
        m_bRun = false;
        join();
    }
    void midi(unsigned char nStatus, unsigned char nData1, unsigned char nData2)
    {
        std::lock_guard<std::mutex> lock(m_MidiLock);
        m_Midi.push_back(hostrhythm::midiEvent(nStatus, nData1, nData2));
    }
    bool midiSent()
    {
        std::lock_guard<std::mutex> lock(m_MidiLock);
        return m_Midi.empty();
    }

private:
    void loop(int nFrames, int nBurst, double fSpeed, int nMaxBlocks)
    {
        std::vector<float> buffers[16];
        float* outs[16];
        for (int o = 0; o < 16; o++)
        {
            buffers[o].assign((size_t)nFrames, 0.0f);
            outs[o] = buffers[o].data();
        }
        const auto period = std::chrono::nanoseconds((long long)(nFrames * 1e9 / kRate / fSpeed));
        const auto start = Clock::now();
        for (int b = 0; m_bRun.load() && (nMaxBlocks < 0 || b < nMaxBlocks); b++)
        {
            std::vector<VstMidiEvent> events;
            {
                std::lock_guard<std::mutex> lock(m_MidiLock);
                events.swap(m_Midi);
            }
            if (!events.empty())
            {
                std::vector<char> storage = hostrhythm::eventList(events);
                dispatch(m_e, effProcessEvents, 0, 0, storage.data());
            }
            m_e->processReplacing(m_e, nullptr, outs, nFrames);
            m_nBlocks++;
            if ((b + 1) % nBurst == 0)
                std::this_thread::sleep_until(start + period * (b + 1));
        }
    }

    AEffect* m_e;
    std::thread m_Thread;
    std::atomic<bool> m_bRun{false};
    std::atomic<int> m_nBlocks{0};
    std::mutex m_MidiLock;
    std::vector<VstMidiEvent> m_Midi;
};

// The states a host leaves an instance in.
enum class State
{
    Suspended,
    NeverRendered,
    Steady32,
    Steady128,
    Steady512,
    Bursts8x128,
    Stopped1ms,
    Stopped100ms,
    Stopped2s,
    AfterPause,
    AfterBounce
};

inline const char* stateName(State s)
{
    switch (s)
    {
    case State::Suspended:
        return "suspended";
    case State::NeverRendered:
        return "resumed, never rendered";
    case State::Steady32:
        return "rendering steady 32";
    case State::Steady128:
        return "rendering steady 128";
    case State::Steady512:
        return "rendering steady 512";
    case State::Bursts8x128:
        return "rendering in bursts of 8 x 128";
    case State::Stopped1ms:
        return "stopped 1 ms after the last block";
    case State::Stopped100ms:
        return "stopped 100 ms after the last block";
    case State::Stopped2s:
        return "stopped 2 s after the last block";
    case State::AfterPause:
        return "stopped after a 250 ms pause in the blocks";
    default:
        return "stopped after an offline bounce at 10x";
    }
}

// The states where the host renders, and the rhythm it renders in: blocks
// of that many frames, in bursts of that many.
inline bool rendering(State s)
{
    return s == State::Steady32 || s == State::Steady128 || s == State::Steady512 || s == State::Bursts8x128;
}

inline int rhythmFrames(State s)
{
    return s == State::Steady32 ? 32 : s == State::Steady512 ? 512 : 128;
}

inline int rhythmBurst(State s)
{
    return s == State::Bursts8x128 ? 8 : 1;
}

// The times one state gave (medians, ms), and whether the chunks held what
// they must.
struct Times
{
    double fSave = 0.0, fProgram = 0.0, fChunk = 0.0;
    // The longest of each.
    double fSaveMost = 0.0, fProgramMost = 0.0, fChunkMost = 0.0;
    // The longest a save slept (blockedMilliseconds).
    double fSaveBlocked = 0.0;
};

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// A chunk's bytes as the host keeps them; the save's own time and the time
// it slept.
inline std::vector<unsigned char> save(AEffect* e, double& fMilliseconds, double& fBlocked)
{
    void* data = nullptr;
    VstIntPtr n = 0;
    fBlocked = blockedMilliseconds(
        [&] { fMilliseconds = ownMilliseconds([&] { n = dispatch(e, effGetChunk, 0, 0, &data); }); });
    if (n <= 0 || data == nullptr)
        return {};
    return std::vector<unsigned char>(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + n);
}

// What a new instance shows of parameter p once the chunk is loaded into it.
inline float loadedValue(const Instrument& instrument, const std::vector<unsigned char>& chunk, VstInt32 p)
{
    AEffect* v = instrument.create(quietHost);
    if (v == nullptr)
        return -1.0f;
    dispatch(v, effSetChunk, 0, (VstIntPtr)chunk.size(), const_cast<unsigned char*>(chunk.data()));
    const float f = v->getParameter(v, p);
    dispatch(v, effClose);
    return f;
}

// Another thread of the host's, alive for a whole measurement: a thread made
// for each save could take the id of the audio thread that ended before it,
// and pass for it.
class HostThread
{
public:
    HostThread()
        : m_Thread([this] {
              m_nId = threadId();
              std::unique_lock<std::mutex> lock(m_Lock);
              while (true)
              {
                  m_Wake.wait(lock, [this] { return m_bQuit || m_Job != nullptr; });
                  if (m_Job == nullptr)
                      return;
                  std::function<void()> job = std::move(m_Job);
                  m_Job = nullptr;
                  lock.unlock();
                  job();
                  lock.lock();
                  m_bDone = true;
                  m_Wake.notify_all();
              }
          })
    {
    }
    ~HostThread()
    {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_bQuit = true;
        }
        m_Wake.notify_all();
        m_Thread.join();
    }
    void start(std::function<void()> job)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bDone = false;
        m_Job = std::move(job);
        m_Wake.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        m_Wake.wait(lock, [this] { return m_bDone; });
    }
    // The thread's id, once it runs a job.
    pid_t id() const { return m_nId.load(); }

private:
    std::atomic<pid_t> m_nId{0};
    std::mutex m_Lock;
    std::condition_variable m_Wake;
    std::function<void()> m_Job;
    bool m_bDone = true, m_bQuit = false;
    std::thread m_Thread;
};

// A call made while the host's other thread saves, 5 ms into the save (or
// after it, when it took less): the call's own time.
inline double duringSave(AEffect* e, HostThread& saver, const std::function<void()>& call)
{
    std::atomic<bool> bStarted{false};
    saver.start([&] {
        bStarted = true;
        void* data = nullptr;
        dispatch(e, effGetChunk, 0, 0, &data);
    });
    while (!bStarted.load())
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double f = ownMilliseconds(call, saver.id());
    saver.wait();
    return f;
}

constexpr int kRepeats = 7;

// A test-only fault that shows the test catches a save that waits for a block
// (ZORV_HOSTSTATE_WAITING_SAVE=1 in the environment): the instance is wrapped
// so that, while resumed, the first save after blocks came waits for the next
// block, up to one 128-frame period (the rhythm the stopped states stopped
// in), as a saver that guesses the host may still render would. Later saves
// without a block between them do not wait: only the first save after a stop
// does.
class WaitingSave
{
public:
    static bool wanted()
    {
        const char* str = std::getenv("ZORV_HOSTSTATE_WAITING_SAVE");
        return str != nullptr && std::strcmp(str, "1") == 0;
    }
    static void wrap(AEffect* e)
    {
        WaitingSave* w = new WaitingSave;
        w->m_Dispatcher = e->dispatcher;
        w->m_ProcessReplacing = e->processReplacing;
        e->user = w;
        e->dispatcher = dispatcher;
        e->processReplacing = processReplacing;
    }

private:
    static void processReplacing(AEffect* e, float** inputs, float** outputs, VstInt32 nFrames)
    {
        WaitingSave* w = static_cast<WaitingSave*>(e->user);
        w->m_ProcessReplacing(e, inputs, outputs, nFrames);
        std::lock_guard<std::mutex> lock(w->m_Lock);
        w->m_nBlocks++;
        w->m_Block.notify_all();
    }
    static VstIntPtr dispatcher(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
    {
        WaitingSave* w = static_cast<WaitingSave*>(e->user);
        const AEffectDispatcherProc original = w->m_Dispatcher;
        if (opcode == effMainsChanged)
            w->m_bResumed = value != 0;
        if (opcode == effGetChunk && w->m_bResumed)
        {
            std::unique_lock<std::mutex> lock(w->m_Lock);
            const int nBlocks = w->m_nBlocks;
            if (nBlocks != w->m_nBlocksWaited)
            {
                w->m_nBlocksWaited = nBlocks;
                w->m_Block.wait_for(lock, std::chrono::nanoseconds((long long)(128 * 1e9 / kRate)),
                                    [&] { return w->m_nBlocks != nBlocks; });
            }
        }
        if (opcode == effClose)
            delete w;
        return original(e, opcode, index, value, ptr, opt);
    }

    AEffectDispatcherProc m_Dispatcher = nullptr;
    AEffectProcessProc m_ProcessReplacing = nullptr;
    std::mutex m_Lock;
    std::condition_variable m_Block;
    int m_nBlocks = 0;
    int m_nBlocksWaited = 0;
    bool m_bResumed = false;
};

// Brings a new instance into state s (the audio thread left running for the
// rendering states), moving the controller in a block before the host stops.
// Answers the controller parameter's value the engine published.
inline float enterState(const Instrument& instrument, AEffect* e, AudioThread& audio, State s)
{
    const unsigned char nValue = 90;
    auto controllerMoved = [&] {
        audio.midi(0xB0, (unsigned char)instrument.nController, nValue);
        while (!audio.midiSent())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        audio.waitBlocks(3);
    };
    dispatch(e, effMainsChanged, 0, 1);
    switch (s)
    {
    case State::Suspended:
        audio.start(128, 1, 1.0);
        controllerMoved();
        audio.stop();
        dispatch(e, effMainsChanged, 0, 0);
        break;
    case State::NeverRendered:
        // Nothing rendered: the controller is the engine's default.
        break;
    case State::Steady32:
    case State::Steady128:
    case State::Steady512:
    case State::Bursts8x128:
    {
        audio.start(rhythmFrames(s), rhythmBurst(s), 1.0);
        // 300 ms of the rhythm, so that the instance knows it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        controllerMoved();
        break;
    }
    case State::Stopped1ms:
    case State::Stopped100ms:
    case State::Stopped2s:
        audio.start(128, 1, 1.0, 40);
        controllerMoved();
        audio.join();
        std::this_thread::sleep_for(std::chrono::microseconds(s == State::Stopped1ms    ? 1000
                                                              : s == State::Stopped100ms ? 100000
                                                                                        : 2000000));
        break;
    case State::AfterPause:
        audio.start(128, 1, 1.0, 40);
        controllerMoved();
        audio.join();
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        audio.start(128, 1, 1.0, 10);
        audio.join();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        break;
    case State::AfterBounce:
        audio.start(512, 1, 10.0, 200);
        controllerMoved();
        audio.join();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        break;
    }
    return instrument.nControllerParameter >= 0 ? e->getParameter(e, instrument.nControllerParameter) : 0.0f;
}

// The medians of kRepeats saves, program changes and chunk loads in state s;
// each save checked for the write made just before it (and, the first, for
// the controller the engine moved).
inline Times measure(const Instrument& instrument, State s, bool bEditor = false)
{
    SCOPED_TRACE(stateName(s));
    Times times;
    AEffect* e = instrument.create(quietHost);
    if (e == nullptr)
    {
        ADD_FAILURE() << "no instance";
        return times;
    }
    if (WaitingSave::wanted())
        WaitingSave::wrap(e);
    dispatch(e, effSetSampleRate, 0, 0, nullptr, (float)kRate);
    {
        HostThread saver;
        AudioThread audio(e);
        // The user choosing parts all along, from before the host's first
        // call on.
        std::atomic<bool> bStopEditor{false};
        std::atomic<int> nGestures{0};
        std::thread editor;
        if (bEditor)
        {
            instrument.openEditor(e);
            editor = std::thread([&] {
                for (int i = 0; !bStopEditor.load(); i++)
                {
                    instrument.editorGesture(e, i);
                    dispatch(e, effEditIdle);
                    nGestures++;
                    std::this_thread::sleep_for(std::chrono::microseconds(500));
                }
            });
            while (nGestures.load() == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const float fController = enterState(instrument, e, audio, s);
        std::vector<double> saves, programs, chunks;
        for (int k = 0; k < kRepeats; k++)
        {
            const float fWritten = (k & 1) ? instrument.fA : instrument.fB;
            e->setParameter(e, instrument.nParameter, fWritten);
            double fSave = 0.0, fBlocked = 0.0;
            const std::vector<unsigned char> chunk = save(e, fSave, fBlocked);
            saves.push_back(fSave);
            times.fSaveBlocked = std::max(times.fSaveBlocked, fBlocked);
            if (instrument.bChunks)
            {
                EXPECT_FALSE(chunk.empty());
                if (chunk.empty())
                    continue;
                EXPECT_NEAR(fWritten, loadedValue(instrument, chunk, instrument.nParameter), 1e-4)
                    << "the write made just before the save is not in the chunk";
                if (k == 0 && s != State::NeverRendered)
                {
                    EXPECT_NEAR(fController, loadedValue(instrument, chunk, instrument.nControllerParameter), 1e-4)
                        << "the controller the engine moved is not in the chunk";
                }
            }
            else
            {
                EXPECT_FLOAT_EQ(fWritten, e->getParameter(e, instrument.nParameter));
            }
            programs.push_back(duringSave(e, saver, [&] { dispatch(e, effSetProgram, 0, 0); }));
            if (!chunk.empty())
                chunks.push_back(duringSave(e, saver, [&] {
                    dispatch(e, effSetChunk, 0, (VstIntPtr)chunk.size(), const_cast<unsigned char*>(chunk.data()));
                }));
        }
        audio.stop();
        if (bEditor)
        {
            const int nAtEnd = nGestures.load();
            bStopEditor = true;
            editor.join();
            EXPECT_GT(nAtEnd, 0) << "the editor never finished a gesture";
            dispatch(e, effEditClose);
        }
        times.fSave = median(saves);
        times.fProgram = median(programs);
        times.fChunk = median(chunks);
        auto most = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
        times.fSaveMost = most(saves);
        times.fProgramMost = most(programs);
        times.fChunkMost = most(chunks);
    }
    dispatch(e, effMainsChanged, 0, 0);
    dispatch(e, effClose);
    return times;
}

// How much slower than the suspended instance a call may answer: twice its
// time (a sanitizer's build makes a save's own work long and uneven) and
// 10 ms, far below a wait for a block that does not come (tens to hundreds of
// ms beside a save's sub-millisecond work), far above what a loaded machine
// adds to a median (the host threads' own waits for a processor are not
// counted, see ownMilliseconds).
constexpr double kMarginMilliseconds = 10.0;
inline double allowed(double fSuspended)
{
    return 2.0 * fSuspended + kMarginMilliseconds;
}

// How long any one save may sleep: a sixth of the 128-frame period the
// stopped states stopped in (a wait for a block that does not come lasts a
// period or more), far above what a save that waits for nothing shows (the
// clocks' reading: microseconds; see blockedMilliseconds).
constexpr double kSaveBlockedMilliseconds = 0.5;

inline void expectAnswersInItsOwnTime(const Instrument& instrument, State s)
{
    CMacScriptedServices services;
    CMacServicesScope scope(services);
    const Times suspended = measure(instrument, State::Suspended);
    const Times state = measure(instrument, s);
    std::printf("%-45s save %7.3f ms (suspended %7.3f), slept at most %7.3f ms (%7.3f), effSetProgram %7.3f ms "
                "(%7.3f), effSetChunk %7.3f ms (%7.3f)\n",
                stateName(s), state.fSave, suspended.fSave, state.fSaveBlocked, suspended.fSaveBlocked,
                state.fProgram, suspended.fProgram, state.fChunk, suspended.fChunk);
    SCOPED_TRACE(stateName(s));
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    // (A sanitizer's build times its own bookkeeping, and a load beside a
    // rendering audio thread shares the processors with it: there the calls
    // are run for what they hold and touch, not for their time.)
    EXPECT_LE(state.fSave, allowed(suspended.fSave)) << "a save waited";
    if (schedulerCountsWaits())
    {
        EXPECT_LE(suspended.fSaveBlocked, kSaveBlockedMilliseconds) << "a save slept while suspended";
        EXPECT_LE(state.fSaveBlocked, kSaveBlockedMilliseconds) << "a save slept";
    }
    EXPECT_LE(state.fProgram, allowed(suspended.fProgram)) << "effSetProgram waited behind a save";
    EXPECT_LE(state.fChunk, allowed(suspended.fChunk)) << "effSetChunk waited behind a save";
#endif
}

// Beside the editor: within kBesideEditorMilliseconds of the suspended
// instance's time, medians and the longest of each call alike (the time a
// host thread waited for a processor is not counted, see ownMilliseconds).
// A call that waited
// for an editor's gesture to meet a block would take a block's period or
// more, tens to hundreds of ms while the host has stopped.
constexpr double kBesideEditorMilliseconds = 5.0;
inline void expectAnswersBesideEditor(const Instrument& instrument, State s)
{
    CMacScriptedServices services;
    CMacServicesScope scope(services);
    const Times suspended = measure(instrument, State::Suspended, true);
    const Times state = measure(instrument, s, true);
    std::printf("%-45s beside the editor: save %7.3f ms, most %7.3f (suspended %7.3f, %7.3f), effSetProgram "
                "%7.3f, %7.3f (%7.3f, %7.3f), effSetChunk %7.3f, %7.3f (%7.3f, %7.3f)\n",
                stateName(s), state.fSave, state.fSaveMost, suspended.fSave, suspended.fSaveMost, state.fProgram,
                state.fProgramMost, suspended.fProgram, suspended.fProgramMost, state.fChunk, state.fChunkMost,
                suspended.fChunk, suspended.fChunkMost);
    SCOPED_TRACE(stateName(s));
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    const struct
    {
        const char* strCall;
        double fMedian, fSuspendedMedian, fMost, fSuspendedMost;
    } calls[] = {
        {"a save", state.fSave, suspended.fSave, state.fSaveMost, suspended.fSaveMost},
        {"effSetProgram", state.fProgram, suspended.fProgram, state.fProgramMost, suspended.fProgramMost},
        {"effSetChunk", state.fChunk, suspended.fChunk, state.fChunkMost, suspended.fChunkMost},
    };
    for (const auto& c : calls)
    {
        EXPECT_LE(c.fMedian, c.fSuspendedMedian + kBesideEditorMilliseconds) << c.strCall << " waited for the editor";
        EXPECT_LE(c.fMost, c.fSuspendedMost + kBesideEditorMilliseconds) << c.strCall << " waited for the editor once";
    }
#endif
}

// The frame where a new instance's first note first sounds, the note in its
// first block at offset nOffset; a saver saving all the time beside it when
// bSaver. The host resumes, takes nDelayMicroseconds before the first block
// (a host starting its engine), then renders blocks of 64.
inline int firstSound(const Instrument& instrument, bool bSaver, int nDelayMicroseconds)
{
    AEffect* e = instrument.create(quietHost);
    if (e == nullptr)
        return -2;
    dispatch(e, effSetSampleRate, 0, 0, nullptr, (float)kRate);
    std::atomic<bool> bStop{false};
    std::atomic<int> nSaves{0};
    std::thread saver;
    if (bSaver)
        saver = std::thread([&] {
            while (!bStop.load())
            {
                void* data = nullptr;
                dispatch(e, effGetChunk, 0, 0, &data);
                nSaves++;
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
    while (bSaver && nSaves.load() == 0)
        std::this_thread::yield();
    dispatch(e, effMainsChanged, 0, 1);
    std::this_thread::sleep_for(std::chrono::microseconds(nDelayMicroseconds));
    constexpr int kFrames = 64;
    std::vector<float> buffers[16];
    float* outs[16];
    for (int o = 0; o < 16; o++)
    {
        buffers[o].assign(kFrames, 0.0f);
        outs[o] = buffers[o].data();
    }
    int nFirst = -1;
    for (int b = 0; b < 8 && nFirst < 0; b++)
    {
        if (b == 0)
            hostrhythm::sendKey(e, 0x90, instrument.nKey, 100, 10);
        e->processReplacing(e, nullptr, outs, kFrames);
        for (int i = 0; i < kFrames && nFirst < 0; i++)
            if (buffers[0][i] != 0.0f || buffers[1][i] != 0.0f)
                nFirst = b * kFrames + i;
    }
    bStop = true;
    if (saver.joinable())
        saver.join();
    dispatch(e, effMainsChanged, 0, 0);
    dispatch(e, effClose);
    return nFirst;
}

inline void expectFirstNoteOnTimeBesideSaver(const Instrument& instrument, int nInstances)
{
    CMacScriptedServices services;
    CMacServicesScope scope(services);
    const int nReference = firstSound(instrument, false, 0);
    ASSERT_GE(nReference, 0) << "the note does not sound";
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // A sanitizer's build looks for races and bad accesses, which a few
    // instances show as well as many, at a tenth of the speed.
    nInstances = std::max(10, nInstances / 10);
#endif
    int nLate = 0;
    for (int k = 0; k < nInstances; k++)
    {
        // Around the time a saver gives a first block before it stops
        // waiting for one.
        const int nDelay = 1500 + (k % 16) * 100;
        nLate += firstSound(instrument, true, nDelay) != nReference;
    }
    std::printf("first notes late beside a saver: %d of %d new instances\n", nLate, nInstances);
    EXPECT_EQ(0, nLate) << "new instances whose first note was late beside a saver";
}

} // namespace hoststate

// One test per state, each in its own process under ctest, for the
// instrument instrumentFn() answers; and the first note beside a saver.
#define HOSTSTATE_TESTS(Suite, instrumentFn, nInstances)                                                           \
    class Suite : public ::testing::TestWithParam<hoststate::State>                                                \
    {                                                                                                              \
    };                                                                                                             \
    TEST_P(Suite, AnswersInItsOwnTime) { hoststate::expectAnswersInItsOwnTime(instrumentFn(), GetParam()); }      \
    INSTANTIATE_TEST_SUITE_P(                                                                                      \
        States, Suite,                                                                                             \
        ::testing::Values(hoststate::State::NeverRendered, hoststate::State::Steady32, hoststate::State::Steady128, \
                          hoststate::State::Steady512, hoststate::State::Bursts8x128, hoststate::State::Stopped1ms, \
                          hoststate::State::Stopped100ms, hoststate::State::Stopped2s, hoststate::State::AfterPause, \
                          hoststate::State::AfterBounce));                                                         \
    TEST(Suite##FirstNote, NotLateBesideASaver) { hoststate::expectFirstNoteOnTimeBesideSaver(instrumentFn(), nInstances); }

// The calls in every state with the editor working beside them (an
// instrument that gives its gesture).
#define HOSTSTATE_EDITOR_TESTS(Suite, instrumentFn)                                                                \
    class Suite : public ::testing::TestWithParam<hoststate::State>                                                \
    {                                                                                                              \
    };                                                                                                             \
    TEST_P(Suite, AnswersBesideTheEditor) { hoststate::expectAnswersBesideEditor(instrumentFn(), GetParam()); }   \
    INSTANTIATE_TEST_SUITE_P(                                                                                      \
        States, Suite,                                                                                             \
        ::testing::Values(hoststate::State::NeverRendered, hoststate::State::Steady128, hoststate::State::Steady512, \
                          hoststate::State::Bursts8x128, hoststate::State::Stopped1ms, hoststate::State::Stopped100ms, \
                          hoststate::State::Stopped2s, hoststate::State::AfterPause, hoststate::State::AfterBounce));
