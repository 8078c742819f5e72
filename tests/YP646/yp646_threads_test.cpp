// Parameter, program, name and rate changes on one thread while another
// renders MIDI; the editor opening and closing while MIDI controllers move
// its controls. Run under ThreadSanitizer by the threads stage.
#include "yp646_plugin_util.h"
#include "tests/common/busyengine.h"

#include "tests/common/lifecyclerace.h"
#include "macos/macservices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

using namespace yp646;
using namespace yp646test;

namespace {

// The audio thread: notes, controllers and bends, then a block.
void audioLoop(CZorvYP646& p, std::atomic<bool>& stop, std::atomic<bool>& bad, int seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> kind(0, 9), note(30, 90), value(0, 127), delta(0, 255);
    std::vector<float> left(256), right(256);
    float* outs[2] = {left.data(), right.data()};
    while (!stop.load())
    {
        std::vector<Midi> events;
        for (int k = 0; k < 4; ++k)
        {
            const int kd = kind(rng);
            if (kd < 4)
                events.push_back({delta(rng), 0x90, (unsigned char)note(rng), (unsigned char)(value(rng) | 1)});
            else if (kd < 7)
                events.push_back({delta(rng), 0x80, (unsigned char)note(rng), 0});
            else if (kd == 7)
                events.push_back({delta(rng), 0xE0, 0, (unsigned char)value(rng)});
            else if (kd == 8)
                events.push_back({delta(rng), 0xB0, (unsigned char)(75 + value(rng) % 24), (unsigned char)value(rng)});
            else
                events.push_back({delta(rng), 0xB0, (unsigned char)(value(rng) < 10 ? 123 : 7), (unsigned char)value(rng)});
        }
        sendMidi(p, events);
        p.processReplacing(nullptr, outs, 256);
        for (float v : left)
            if (!std::isfinite(v))
                bad.store(true);
    }
}

} // namespace

TEST(YP646Threads, SettingsChangeWhileMidiRenders)
{
    auto p = makePlugin();
    std::atomic<bool> stop{false}, bad{false};
    std::thread audio(audioLoop, std::ref(*p), std::ref(stop), std::ref(bad), 1);
    std::mt19937 rng(2);
    std::uniform_int_distribution<int> index(0, kNumParameters - 1), program(0, kNumPrograms - 1), kind(0, 99);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    char text[256];
    for (int step = 0; step < 3000; ++step)
    {
        const int k = kind(rng);
        if (k < 70)
            p->setParameter(index(rng), value(rng));
        else if (k < 80)
            p->setProgram(program(rng));
        else if (k < 85)
        {
            char name[] = "Threaded";
            p->setProgramName(name);
            p->getProgramName(text);
            p->copyProgram(program(rng));
            p->getProgramNameIndexed(0, program(rng), text);
        }
        else if (k < 95)
        {
            p->getParameterDisplay(index(rng), text);
            p->getParameter(index(rng));
        }
        else if (k < 98)
            p->setSampleRate(k % 2 ? 48000.0f : 44100.0f);
        else
            p->resume();
    }
    stop.store(true);
    audio.join();
    EXPECT_FALSE(bad.load());
    // Let everything ring out: the voice lists come back whole. (Notes the
    // audio thread queued in a block it found busy start with the next one.)
    renderLeft(*p, 512);
    sendMidi(*p, {{0, 0xB0, 123, 0}});
    p->setParameter(kEg1Release, 0.0f);
    renderLeft(*p, 44100 * 9);
    EXPECT_EQ(p->getSynth().countBusy(), 0);
}

TEST(YP646Threads, EditorOpensAndClosesWhileControllersArrive)
{
    auto p = makePlugin();
    CZorvYP646Editor* editor = p->getPtrEditor();
    ASSERT_NE(editor, nullptr);
    std::atomic<bool> stop{false}, bad{false};
    std::thread audio(audioLoop, std::ref(*p), std::ref(stop), std::ref(bad), 3);
    for (int k = 0; k < 60; ++k)
    {
        editor->open(nullptr);
        for (int i = 0; i < 5; ++i)
            editor->idle();
        editor->close();
    }
    stop.store(true);
    audio.join();
    EXPECT_FALSE(bad.load());
}

// Instances made on several threads at once share one table set per rate,
// built once; each plays exactly as an instance made alone; the tables live
// while any instance holds them.
TEST(YP646Threads, InstancesOnSeveralThreadsShareTheirTables)
{
    auto alone = makePlugin();
    sendMidi(*alone, {{0, 0x90, 60, 100}});
    const std::vector<float> expected = renderLeft(*alone, 2048);
    const float* table = alone->getSynth().getVoice(0).getSection1().getTable();
    const float* pitch = alone->getSynth().getPitchModTable();

    constexpr int kThreads = 6;
    std::vector<std::unique_ptr<CZorvYP646>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&made, t] {
            made[t] = makePlugin();
            if (t % 2 == 1)
                made[t]->setSampleRate(48000.0f);
        });
    for (std::thread& t : threads)
        t.join();
    alone.reset();
    const float* table48 = made[1]->getSynth().getVoice(0).getSection1().getTable();
    EXPECT_NE(table48, table);
    for (int t = 0; t < kThreads; ++t)
    {
        CZorvYP646Synth& s = made[t]->getSynth();
        for (int v = 0; v < kNumVoices; ++v)
            ASSERT_EQ(s.getVoice(v).getSection2().getTable(), t % 2 == 1 ? table48 : table) << t;
        EXPECT_EQ(s.getPitchModTable(), pitch);
        if (t % 2 == 0)
        {
            sendMidi(*made[t], {{0, 0x90, 60, 100}});
            EXPECT_EQ(renderLeft(*made[t], 2048), expected) << t;
        }
    }
}

TEST(YP646Threads, NotesPlayedWhileTheEngineIsBusyLeaveNoneSounding)
{
    // A long operation holds the engine while 3,000 notes are played and
    // released: afterwards none of them sounds.
    auto p = makePlugin();
    renderLeft(*p, 512);
    BusyEngine load([&](const std::function<void()>& wait) { p->engineOperation(wait); });
    EXPECT_EQ(0, playAndReleaseWhileBusy(
                     3000, 30, 60,
                     [&](const std::vector<VstMidiEvent>& events) {
                         std::vector<Midi> list;
                         for (const VstMidiEvent& e : events)
                             list.push_back({0, (unsigned char)e.midiData[0], (unsigned char)e.midiData[1],
                                             (unsigned char)e.midiData[2]});
                         sendMidi(*p, list);
                     },
                     [&] { return silent(renderLeft(*p, 256)); }));
    load.release();
    // Released notes fade within seconds; a stuck one sounds on.
    renderLeft(*p, 44100 * 4);
    EXPECT_TRUE(silent(renderLeft(*p, 4096)));
}

TEST(YP646Threads, AHostOpeningTheEditorTwiceGetsOneWindowAndNoLeak)
{
    // A second open without a close: the first window is closed, not left
    // behind (the sanitizer build's leak check sees a lost frame).
    auto p = makePlugin();
    ASSERT_NE(p->getPtrEditor(), nullptr);
    EXPECT_EQ(1, p->dispatcher(effEditOpen, 0, 0, nullptr, 0.0f));
    EXPECT_EQ(1, p->dispatcher(effEditOpen, 0, 0, nullptr, 0.0f));
    EXPECT_TRUE(p->getPtrEditor()->isOpen());
    p->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    p->dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
    EXPECT_FALSE(p->getPtrEditor()->isOpen());
}

// ---------------------------------------------------------------------------
// A host calling from several threads at once (see tests/common/lifecyclerace.h).

TEST(YP646Lifecycle, SavesBesideLifecycleCallsAndTheEditorStoreWholeStates)
{
    lifecyclerace::expectWholeSavesBesideLifecycleCalls(yp646::createEffectInstance, false,
                                                       lifecyclerace::valuesOffDefaultsAt(yp646::kVcfCutoff));
}

TEST(YP646Lifecycle, CloseWaitsForASaveInProgress)
{
    lifecyclerace::expectCloseWaitsForSave(yp646::createEffectInstance);
}

TEST(YP646Lifecycle, ASuspendCloseRateOrBlockSizeChangeEndsAWaitingSave)
{
    lifecyclerace::expectLifecycleCallEndsAWaitingSave(yp646::createEffectInstance);
}

TEST(YP646Lifecycle, SaveBeforeTheFirstBlockDoesNotWait)
{
    lifecyclerace::expectSaveBeforeFirstBlockAtOnce(yp646::createEffectInstance);
}

TEST(YP646Lifecycle, DisplayFollowsAWriteAtOnceWhenNoBlockComesAndGettersCallNoOne)
{
    lifecyclerace::expectDisplayFollowsWrite(yp646::createEffectInstance, yp646::kVcfCutoff, 0.2f, 0.8f);
}
