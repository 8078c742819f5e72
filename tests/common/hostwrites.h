// What a host reads right after it writes, in every state a host leaves an
// instrument in: rendering steady or in bursts, stopped without suspending
// (shortly, a while, long after the last block, or after a pause in its
// rhythm), resumed and never rendered, suspended.
//
// - A written parameter's display is the written value's text at once: the
//   text the engine formats for that value after a block.
// - After a write that changes other parameters, every changed value and
//   text is right for the host and for the editor (what it was told from the
//   host's idle calls) at the host's next read: after the blocks that come
//   while it renders, at once when suspended or long stopped, and once the
//   host has really stopped (a block may still come shortly after the last)
//   without any further block.
#pragma once

#include "PluginFramework/Shell/zorvpluginshell.h"
#include "tests/common/hostrhythm.h"
#include "tests/common/hoststate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace hostwrites {

using hostrhythm::dispatch;
using Clock = std::chrono::steady_clock;

struct Product
{
    std::function<AEffect*(audioMasterCallback)> create;
    std::vector<unsigned char> chunk; // empty: none set
    audioMasterCallback host = hostrhythm::quietHost;
};

// A host that plays at 120 beats a minute.
inline VstIntPtr tempoHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    static VstTimeInfo s_Time = [] {
        VstTimeInfo t{};
        t.sampleRate = hostrhythm::kRate;
        t.tempo = 120.0;
        t.flags = kVstTempoValid | kVstTransportPlaying;
        return t;
    }();
    if (opcode == audioMasterGetTime)
        return (VstIntPtr)&s_Time;
    return opcode == audioMasterVersion ? 2400 : 0;
}

inline AEffect* open(const Product& product)
{
    AEffect* e = product.create(product.host);
    if (e == nullptr)
        return nullptr;
    if (!product.chunk.empty())
        dispatch(e, effSetChunk, 0, (VstIntPtr)product.chunk.size(),
                 const_cast<unsigned char*>(product.chunk.data()));
    dispatch(e, effSetSampleRate, 0, 0, nullptr, (float)hostrhythm::kRate);
    dispatch(e, effSetBlockSize, 0, 512);
    dispatch(e, effMainsChanged, 0, 1);
    return e;
}

inline void close(AEffect* e)
{
    dispatch(e, effMainsChanged, 0, 0);
    dispatch(e, effClose);
}

inline void block(AEffect* e, int nFrames)
{
    std::vector<std::vector<float>> buffers((size_t)e->numOutputs, std::vector<float>((size_t)nFrames));
    std::vector<float*> outs;
    for (auto& b : buffers)
        outs.push_back(b.data());
    e->processReplacing(e, nullptr, outs.data(), nFrames);
}

inline std::string display(AEffect* e, int nIndex)
{
    char text[kVstMaxParamStrLen + 1] = {};
    dispatch(e, effGetParamDisplay, nIndex, 0, text);
    return text;
}

inline std::string name(AEffect* e, int nIndex)
{
    char text[kVstMaxParamStrLen + 1] = {};
    dispatch(e, effGetParamName, nIndex, 0, text);
    return text;
}

inline CZorvPluginShell* shellOf(AEffect* e)
{
    return static_cast<CZorvPluginShell*>(static_cast<AudioEffect*>(e->object));
}

// Every parameter of a rendering instrument: each value written, its display
// read at once (a block just came, so the getter may not take the engine
// lock), then the text the engine formats after the blocks that apply it.
inline void expectWrittenTextsAtOnce(const Product& product, const std::vector<float>& values)
{
    AEffect* e = open(product);
    ASSERT_NE(nullptr, e);
    block(e, 32);
    int nStale = 0, nReads = 0;
    for (int i = 0; i < e->numParams; i++)
        for (float v : values)
        {
            e->setParameter(e, i, v);
            const std::string strAtOnce = display(e, i);
            // Three blocks format what a write that changes many others left.
            for (int k = 0; k < 3; k++)
                block(e, 32);
            const std::string strEngine = display(e, i);
            nReads++;
            if (strAtOnce != strEngine)
            {
                nStale++;
                ADD_FAILURE() << name(e, i) << " (" << i << ") written " << v << ": read \"" << strAtOnce
                              << "\" at once, the engine shows \"" << strEngine << "\"";
            }
        }
    std::printf("stale display reads right after a write: %d of %d\n", nStale, nReads);
    close(e);
}

// The host states (the saves' test's list, a bounce among them).
using hoststate::rendering;
using hoststate::State;
using hoststate::stateName;

inline const State kStates[] = {State::Steady32,   State::Steady128,    State::Steady512,  State::Bursts8x128,
                                State::Stopped1ms, State::Stopped100ms, State::Stopped2s,  State::AfterPause,
                                State::AfterBounce, State::NeverRendered, State::Suspended};

// A host in one state: its audio thread, while it renders, calls for blocks
// at real-time pace in the state's rhythm.
class Host
{
public:
    Host(AEffect* e, State s) : m_e(e)
    {
        if (rendering(s))
        {
            const int nFrames = hoststate::rhythmFrames(s);
            const int nBurst = hoststate::rhythmBurst(s);
            m_Audio = std::thread([this, nFrames, nBurst] { render(nFrames, nBurst, -1); });
            // Until blocks came in the rhythm.
            while (m_nBlocks.load() < 4 * nBurst)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return;
        }
        if (s == State::NeverRendered)
            return;
        if (s == State::AfterBounce)
        {
            // An offline bounce: blocks ten times faster than real time.
            render(512, 1, 200, 10.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return;
        }
        render(128, 1, 40);
        if (s == State::AfterPause)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            render(128, 1, 10);
        }
        if (s == State::Suspended)
            dispatch(m_e, effMainsChanged, 0, 0);
        if (s == State::Stopped1ms)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (s == State::Stopped100ms)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (s == State::Stopped2s)
            std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    ~Host() { stop(); }

    // The audio thread stops calling for blocks (no suspend).
    void stop()
    {
        m_bStop.store(true);
        if (m_Audio.joinable())
            m_Audio.join();
    }
    // Until the audio thread has rendered n more blocks (rendering states).
    void awaitBlocks(int n)
    {
        const int nFrom = m_nBlocks.load();
        while (m_Audio.joinable() && m_nBlocks.load() < nFrom + n)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int blocks() const { return m_nBlocks.load(); }

private:
    void render(int nFrames, int nBurst, int nBlocks, double fSpeed = 1.0)
    {
        std::vector<std::vector<float>> buffers((size_t)m_e->numOutputs, std::vector<float>((size_t)nFrames));
        std::vector<float*> outs;
        for (auto& b : buffers)
            outs.push_back(b.data());
        const auto period =
            std::chrono::microseconds((int64_t)((double)nFrames * nBurst * 1000000 / hostrhythm::kRate / fSpeed));
        auto due = Clock::now();
        for (int n = 0; (nBlocks < 0 || n < nBlocks) && !m_bStop.load(); n += nBurst)
        {
            for (int k = 0; k < nBurst; k++)
            {
                m_e->processReplacing(m_e, nullptr, outs.data(), nFrames);
                m_nBlocks.fetch_add(1);
            }
            due += period;
            std::this_thread::sleep_until(due);
        }
    }

    AEffect* m_e;
    std::thread m_Audio;
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nBlocks{0};
};

// An editor that keeps what it was told.
class EditorView : public CZorvEditorClient
{
public:
    explicit EditorView(AEffect* e) : m_fValues((size_t)e->numParams)
    {
        for (int i = 0; i < e->numParams; i++)
            m_fValues[(size_t)i].store(e->getParameter(e, i));
    }
    void parameterChanged(int nIndex, float fValue) override
    {
        if (nIndex >= 0 && nIndex < (int)m_fValues.size())
            m_fValues[(size_t)nIndex].store(fValue);
    }
    void stateChanged() override {}
    float value(int i) const { return m_fValues[(size_t)i].load(); }

private:
    std::vector<std::atomic<float>> m_fValues;
};

// A write, and what the values and texts of every parameter are after it.
struct Write
{
    const char* strWhat;
    std::function<void(AEffect*)> prepare; // before the state (an instance fresh from open)
    int nIndex;
    float fValue;
};

struct Expected
{
    std::vector<float> values;
    std::vector<std::string> texts;
};

// What the engine shows after the write: a suspended instance, the write
// applied by blocks.
inline Expected expectedAfter(const Product& product, const Write& w)
{
    Expected x;
    AEffect* e = open(product);
    if (w.prepare)
        w.prepare(e);
    block(e, 32);
    e->setParameter(e, w.nIndex, w.fValue);
    for (int k = 0; k < 40; k++)
        block(e, 32);
    for (int i = 0; i < e->numParams; i++)
    {
        x.values.push_back(e->getParameter(e, i));
        x.texts.push_back(display(e, i));
    }
    close(e);
    return x;
}

// The parameters wrong for the host (value or text) and for the editor.
struct Wrong
{
    int nHost = 0, nEditor = 0;
    std::string strFirst;
};

inline Wrong compare(AEffect* e, const EditorView& view, const Expected& x)
{
    Wrong w;
    // The host reads every value, then every text; its idle call, after,
    // tells the editor what changed.
    std::vector<float> values;
    for (int i = 0; i < e->numParams; i++)
        values.push_back(e->getParameter(e, i));
    for (int i = 0; i < e->numParams; i++)
    {
        const float fValue = values[(size_t)i];
        const std::string strText = display(e, i);
        if (fValue != x.values[(size_t)i] || strText != x.texts[(size_t)i])
        {
            if (w.strFirst.empty())
                w.strFirst = name(e, i) + " reads " + std::to_string(fValue) + " \"" + strText + "\" for " +
                             std::to_string(x.values[(size_t)i]) + " \"" + x.texts[(size_t)i] + "\"";
            w.nHost++;
        }
    }
    dispatch(e, effEditIdle);
    for (int i = 0; i < e->numParams; i++)
        if (view.value(i) != x.values[(size_t)i])
            w.nEditor++;
    return w;
}

// How a write that changes others meets the host's state.
enum class Then
{
    ReadInState, // written in the state, read at the host's next read
    Suspend,     // written while rendering, the host suspends before a block
    Stop         // written while rendering, the host stops calling for blocks
};

// The write in the state; true when every changed value and text came right
// for the host and the editor.
inline void expectOthersRight(const Product& product, const Write& w, State s, Then then)
{
    const Expected x = expectedAfter(product, w);
    AEffect* e = open(product);
    ASSERT_NE(nullptr, e);
    if (w.prepare)
        w.prepare(e);
    EditorView view(e);
    shellOf(e)->attachEditor(&view);
    // The write changes others: what the host reads before it differs.
    int nChanged = 0;
    for (int i = 0; i < e->numParams; i++)
        if (i != w.nIndex && (e->getParameter(e, i) != x.values[(size_t)i] || display(e, i) != x.texts[(size_t)i]))
            nChanged++;
    EXPECT_GT(nChanged, 0) << w.strWhat << " changes no other parameter";
    {
        Host host(e, s);
        e->setParameter(e, w.nIndex, w.fValue);
        const auto written = Clock::now();
        if (then == Then::Suspend)
        {
            host.stop();
            dispatch(e, effMainsChanged, 0, 0);
        }
        else if (then == Then::Stop)
            host.stop();
        else if (rendering(s))
            host.awaitBlocks(16);
        Wrong wrong = compare(e, view, x);
        const Wrong first = wrong;
        // A host that stopped shortly after its last block may still render:
        // until its quiet limit passes, what the write changed waits for a
        // block. Then (and no block comes) the host's next read has it.
        const bool bMayWait = then == Then::Stop || s == State::Stopped1ms || s == State::Stopped100ms ||
                              s == State::AfterPause || s == State::AfterBounce || s == State::NeverRendered;
        const auto until = Clock::now() + std::chrono::seconds(3);
        while (bMayWait && (wrong.nHost != 0 || wrong.nEditor != 0) && Clock::now() < until)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            wrong = compare(e, view, x);
        }
        // Once right, the instance renders no further block.
        const int nBlocks = host.blocks();
        EXPECT_EQ(0, wrong.nHost) << w.strWhat << ", " << stateName(s) << ": " << wrong.strFirst;
        EXPECT_EQ(0, wrong.nEditor) << w.strWhat << ", " << stateName(s) << ": the editor";
        std::printf("%s (%d others), %s%s: first read %d wrong for the host, %d for the editor; "
                    "%d and %d after %lld ms, %d blocks\n",
                    w.strWhat, nChanged, stateName(s),
                    then == Then::Suspend ? ", then suspended" : (then == Then::Stop ? ", then stopped" : ""),
                    first.nHost, first.nEditor, wrong.nHost, wrong.nEditor,
                    (long long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - written).count(),
                    nBlocks);
    }
    shellOf(e)->detachEditor();
    close(e);
}

// A parameter written 20 times in the state, between two values whose texts
// differ; each display read at once.
inline void expectDisplaysAtOnce(const Product& product, int nIndex, float fA, float fB, State s)
{
    std::string strA, strB;
    {
        AEffect* r = open(product);
        r->setParameter(r, nIndex, fA);
        for (int k = 0; k < 3; k++)
            block(r, 32);
        strA = display(r, nIndex);
        r->setParameter(r, nIndex, fB);
        for (int k = 0; k < 3; k++)
            block(r, 32);
        strB = display(r, nIndex);
        close(r);
    }
    ASSERT_NE(strA, strB);
    AEffect* e = open(product);
    ASSERT_NE(nullptr, e);
    int nStale = 0;
    {
        Host host(e, s);
        for (int k = 0; k < 20; k++)
        {
            const bool bA = (k % 2) == 0;
            e->setParameter(e, nIndex, bA ? fA : fB);
            if (display(e, nIndex) != (bA ? strA : strB))
                nStale++;
            if (rendering(s))
                host.awaitBlocks(2);
        }
    }
    EXPECT_EQ(0, nStale) << stateName(s) << ": stale display reads of 20 writes";
    std::printf("%s: %d of 20 display reads stale right after the write\n", stateName(s), nStale);
    close(e);
}

} // namespace hostwrites

// The display tests of one instrument: nIndex moved between fA and fB in
// every state, and every parameter written at a few values.
#define HOSTWRITES_DISPLAY_TESTS(Suite, product, nIndex, fA, fB)                                               \
    TEST(Suite, WrittenDisplayAtOnceInEveryState)                                                              \
    {                                                                                                          \
        for (hostwrites::State s : hostwrites::kStates)                                                        \
            hostwrites::expectDisplaysAtOnce(product(), nIndex, fA, fB, s);                                    \
    }                                                                                                          \
    TEST(Suite, EveryParameterShowsItsWrittenTextAtOnce)                                                       \
    {                                                                                                          \
        hostwrites::expectWrittenTextsAtOnce(product(), {0.0f, 0.13f, 0.5f, 0.77f, 1.0f});                     \
    }

// A write that changes others, in every state, and written while rendering
// before the host suspends or stops.
#define HOSTWRITES_OTHERS_TEST(Suite, Name, product, write)                                                    \
    TEST(Suite, Name)                                                                                          \
    {                                                                                                          \
        for (hostwrites::State s : hostwrites::kStates)                                                        \
            hostwrites::expectOthersRight(product(), write(), s, hostwrites::Then::ReadInState);               \
        hostwrites::expectOthersRight(product(), write(), hostwrites::State::Steady128,                        \
                                      hostwrites::Then::Suspend);                                              \
        hostwrites::expectOthersRight(product(), write(), hostwrites::State::Steady128, hostwrites::Then::Stop); \
    }
