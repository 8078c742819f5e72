// The plug-in under a host's threads: an audio thread renders blocks and
// feeds MIDI while another thread sets parameters, changes programs, saves
// and loads chunks, plays the editor's keys and opens and closes the window.
// Run under ThreadSanitizer too (label "threads").
#include "yp959_plugintestutil.h"

#include "gui/guitesting.h"

#include "tests/common/lifecyclerace.h"
#include "macos/macservices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace yp959;
using namespace yp959test;

TEST(YP959Threads, AudioThreadAgainstHostAndEditorThreads)
{
    Plugin p;
    ASSERT_NE(p.plugin, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::atomic<bool> finite{true};

    // Each block of the audio thread takes its MIDI first: a note on at offset 10, a note off at
    // offset 200 for the previous block's note, and a CC on numbers 75 to 84. For example, at n =
    // 5 note 41 starts and note 40 ends.
    std::thread audio([&] {
        std::vector<float> l(256), r(256);
        float* outs[2] = {l.data(), r.data()};
        int n = 0;
        while (!stop.load())
        {
            const unsigned char note = (unsigned char)(36 + (n % 12));
            VstMidiEvent on = Plugin::event(0x90, note, 100, 10);
            VstMidiEvent off = Plugin::event(0x80, (unsigned char)(36 + ((n + 11) % 12)), 0, 200);
            VstMidiEvent cc = Plugin::event(0xB0, (unsigned char)(75 + n % 10), (unsigned char)(n % 128), 30);
            p.midi({on, off, cc});
            p.plugin->processReplacing(nullptr, outs, 256);
            // Only the left channel is checked for NaN or infinity.
            for (float s : l)
                if (!std::isfinite(s))
                    finite.store(false);
            ++n;
            blocks.fetch_add(1);
        }
    });

    // The host thread makes 200 passes; for parameters 0 to 9 it sets (k*37 % 100)/100, so k = 3
    // sets parameter 3 to 0.11.
    std::thread host([&] {
        for (int k = 0; k < 200; ++k)
        {
            p.plugin->setParameter(k % 10, (float)((k * 37) % 100) / 100.0f);
            char text[64];
            p.plugin->getParameterDisplay(k % 10, text);
            p.plugin->getProgramNameIndexed(0, k % 32, text);
            // A program change comes every 20th pass, to program k % 32, so k = 40 selects 8.
            if (k % 20 == 0)
                p.plugin->setProgram(k % 32);
            // A chunk round trip comes every 25th pass: a patch when k % 50 == 0 (0, 50, 100, 150)
            // and a bank otherwise (25, 75, 125, 175).
            if (k % 25 == 0)
            {
                void* data = nullptr;
                const VstInt32 size = p.plugin->getChunk(&data, k % 50 == 0);
                // The bytes are copied out of the plugin's buffer before setChunk, so the load
                // reads from the test's own vector.
                std::vector<unsigned char> copy((unsigned char*)data, (unsigned char*)data + size);
                p.plugin->setChunk(copy.data(), size, k % 50 == 0);
            }
            std::this_thread::yield();
        }
    });

    // The user-interface thread: open, play keys, idle, close.
    for (int k = 0; k < 20; ++k)
    {
        // This main test thread acts as the user-interface thread while the two other threads run.
        p.editor().open(nullptr);
        zorvgui::click(p.editor().getFrame(), CPoint(183, 200));
        p.editor().idle();
        p.editor().close();
    }
    host.join();
    // At least 50 blocks must have rendered before the audio thread stops, so that it has actually
    // overlapped the other two threads.
    while (blocks.load() < 50)
        std::this_thread::yield();
    stop.store(true);
    audio.join();
    EXPECT_TRUE(finite.load());
    EXPECT_EQ(p.synth().queryState(), 1);
}

namespace {

// A note at nFirst Hz, then the rate changed to nSecond and the note again.
std::vector<float> playAtRates(int nFirst, int nSecond)
{
    // Each rate plays note 40 for 20 blocks of 512, giving 20480 samples in all; an init or reset
    // failure returns an empty vector, which the test's ASSERT_FALSE catches.
    CZorvAudioPluginHost host;
    CZorvZub2Synth synth(&host);
    std::vector<float> out;
    if (synth.init(nFirst) != 0 || synth.reset(nFirst) != 0)
        return out;
    std::vector<float> l(512), r(512);
    for (int rate : {nFirst, nSecond})
    {
        // reset is called for the second rate only when it differs from the first; the pair
        // {44100, 44100} never resets again.
        if (rate != nFirst && synth.reset(rate) != 0)
            return {};
        synth.sendGlobalCommand(kNoteOnCommand, 40, 0.0, 100, 3);
        for (int b = 0; b < 20; ++b)
        {
            synth.generate_block(512, l.data(), r.data(), false);
            out.insert(out.end(), l.begin(), l.end());
        }
        synth.sendGlobalCommand(kNoteOffCommand, 40, 0.0, 0, 0);
    }
    return out;
}

} // namespace

TEST(YP959Threads, InstancesCreatedOnManyThreadsShareTheirTablesSafely)
{
    // Each instance starts at one rate and moves to another while the others
    // build, share and let go of the same tables.
    const int rates[][2] = {{44100, 48000}, {48000, 96000}, {96000, 44100}, {44100, 44100}};
    // The references are rendered one after another before any thread starts.
    std::vector<std::vector<float>> reference;
    for (const auto& pair : rates)
        reference.push_back(playAtRates(pair[0], pair[1]));
    for (const auto& r : reference)
        ASSERT_FALSE(r.empty());
    std::vector<std::thread> threads;
    std::atomic<int> nDiffering{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < 3; ++k)
            {
                // Eight threads times three runs, with case (t+k) % 4, run each rate pair six
                // times at once; every result must equal its reference exactly.
                const int c = (t + k) % 4;
                if (playAtRates(rates[c][0], rates[c][1]) != reference[(size_t)c])
                    nDiffering.fetch_add(1);
            }
        });
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(nDiffering.load(), 0);
}

// ---------------------------------------------------------------------------
// A host calling from several threads at once (see tests/common/lifecyclerace.h).

TEST(YP959Lifecycle, SavesBesideLifecycleCallsAndTheEditorStoreWholeStates)
{
    lifecyclerace::expectWholeSavesBesideLifecycleCalls(yp959::createEffectInstance, true,
                                                       lifecyclerace::valuesOffDefaultsAt(yp959::kCutoff));
}

TEST(YP959Lifecycle, CloseWaitsForASaveInProgress)
{
    lifecyclerace::expectCloseWaitsForSave(yp959::createEffectInstance);
}

TEST(YP959Lifecycle, ASuspendCloseRateOrBlockSizeChangeEndsAWaitingSave)
{
    lifecyclerace::expectLifecycleCallEndsAWaitingSave(yp959::createEffectInstance);
}

TEST(YP959Lifecycle, SaveBeforeTheFirstBlockDoesNotWait)
{
    lifecyclerace::expectSaveBeforeFirstBlockAtOnce(yp959::createEffectInstance);
}

TEST(YP959Lifecycle, DisplayFollowsAWriteAtOnceWhenNoBlockComesAndGettersCallNoOne)
{
    lifecyclerace::expectDisplayFollowsWrite(yp959::createEffectInstance, yp959::kCutoff, 0.2f, 0.8f);
}
