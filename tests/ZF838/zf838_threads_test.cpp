// Instances side by side and threads: a rate change of one instance never
// disturbs another, and user-interface work never races the renderer.
#include "zf838_testutil.h"
#include "editorcreateseam.h"

#include "tests/common/lifecyclerace.h"
#include "macos/macservices.h"
#include "tools/pictures/artwork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace zf838;
using namespace zf838test;

// A subclass with no overrides shows the bridge's defaults; the last two calls carry no
// expectation, so they only have to return.
TEST(HostBridge, GuiStateDefaults)
{
    struct Derived : guistate::CZorvAudioPluginHost {};
    Derived bridge;
    EXPECT_EQ(bridge.m_ptrPatchMemory, nullptr);
    EXPECT_EQ(bridge.m_bParametersChanged, 0);
    EXPECT_EQ(bridge.getCurrentEditTimbre(), -1);
    bool a = true, b = false;
    bridge.getGuiState(a, b);
    EXPECT_TRUE(a);
    EXPECT_FALSE(b);
    bridge.setGuiState(false, true);
    bridge.midiMessageReceived(0, 128, 36, 100, 0.0);
}

// Three instances get the same pad, filter settings and note; b alone moves to 48000 Hz. Then a
// must render the same samples as reference and use the same filter table pointer, while b's
// pointer differs.
TEST(Instances, ResetOfOneLeavesTheOtherUntouched)
{
    CMacScriptedServices services;
    TempDir dir;
    const std::string path = dir.file("x.wav", makeWav(std::vector<int>(30000, 9000)));
    Instance a(services), reference(services), b(services);
    for (Instance* i : {&a, &reference, &b})
    {
        i->loadPad(0, path, services);
        i->plugin->setParameter(kVCFCut, 0.3f);
        i->plugin->setParameter(kVCFQ, 0.6f);
        i->midi({midiEvent(0x90, 36, 100)});
    }
    // These first blocks apply the recorded parameter writes and start each note before b's rate
    // changes.
    a.render(256);
    reference.render(256);
    b.plugin->setSampleRate(48000.0f); // its own filter grids; a keeps its own
    b.render(256);
    EXPECT_EQ(a.render(1024), reference.render(1024));
    EXPECT_EQ(a.plugin->getPtrSynth()->getPtrFilterTable(0), reference.plugin->getPtrSynth()->getPtrFilterTable(0));
    EXPECT_NE(a.plugin->getPtrSynth()->getPtrFilterTable(0), b.plugin->getPtrSynth()->getPtrFilterTable(0));
}

TEST(Threads, PadPreviewReachesTheVoicesThroughTheAudioThread)
{
    CMacScriptedServices services;
    TempDir dir;
    Instance inst(services);
    inst.loadPad(2, dir.file("p.wav", makeWav(std::vector<int>(5000, 9000))), services);
    inst.editor().pressPad(2);
    // The render must then both sound on output 0 and leave a voice on pad 2's list.
    EXPECT_TRUE(inst.synth().getList(kPadListBase + 2).isEmpty()); // nothing before the audio thread runs
    auto out = inst.render(64);
    EXPECT_FALSE(allZero(out[0]));
    EXPECT_FALSE(inst.synth().getList(kPadListBase + 2).isEmpty());
}

// One thread sends notes and controller changes and renders 64-frame blocks. Meanwhile this thread
// runs 40 rounds of kit restores, parameter writes, pad clears, saves, program changes and pad
// presses. Afterwards the voice lists must still pass checkListInvariants.
TEST(Threads, LoadsAndParameterWritesWhileRendering)
{
    CMacScriptedServices services;
    TempDir dir;
    Instance inst(services);
    const std::string path = dir.file("t.wav", makeWav(std::vector<int>(20000, 7000)));
    for (int p = 0; p < 16; ++p)
        inst.loadPad(p, path, services);
    void* data = nullptr;
    // The kit is saved once as a chunk; each round hands setChunk a fresh copy of it.
    const VstInt32 n = inst.plugin->getChunk(&data, false);
    const std::vector<unsigned char> kit((unsigned char*)data, (unsigned char*)data + n);

    std::atomic<bool> stop{false};
    std::thread audio([&] {
        int i = 0;
        while (!stop.load())
        {
            // i % 16 cycles notes 36 to 51 and channels 0 to 15; the controllers run from 75 to
            // 100 and the values from 0 to 127.
            inst.midi({midiEvent(0x90, 36 + (i % 16), 100), midiEvent(0xB0 | (i % 16), 75 + (i % 26), i % 128)});
            inst.render(64);
            ++i;
        }
    });
    for (int round = 0; round < 40; ++round)
    {
        std::vector<unsigned char> copy = kit;
        EXPECT_EQ(inst.plugin->setChunk(copy.data(), (VstInt32)copy.size(), false), 0);
        // round % 64 / 63 spans 0 to 1, so round 63 writes 1.0.
        inst.plugin->setParameter(kMaxVoices, (float)(round % 64) / 63.0f);
        // Since round stays below 40, this writes 0.5 to parameters 0 to 39.
        inst.plugin->setParameter(round % 416, 0.5f);
        inst.editor().clearPad(round % 16);
        inst.plugin->getChunk(&data, false);
        inst.plugin->setProgram(0);
        inst.editor().pressPad(round % 16);
    }
    stop.store(true);
    audio.join();
    EXPECT_TRUE(inst.synth().checkListInvariants());
}

// After one creation is made to fail, four threads creating three instances each must all succeed,
// giving 12, and oome must stay 0.
TEST(Threads, HostsCreateInstancesOnSeveralThreadsAtOnce)
{
    CMacScriptedServices services;
    CMacServicesScope scope(services);
    // One creation fails its editor; it alone is refused.
    failNextEditorCreation();
    EXPECT_EQ(createEffectInstance(testHost), nullptr);
    std::vector<std::thread> threads;
    std::atomic<int> nMade{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 3; ++i)
            {
                AEffect* e = createEffectInstance(testHost);
                if (e == nullptr)
                    continue;
                nMade++;
                // The instance is destroyed through its AudioEffect object, the same object that
                // Instance casts to the plug-in.
                delete static_cast<AudioEffect*>(e->object);
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(nMade.load(), 12);
    EXPECT_EQ(oome.load(), 0);
}

// ---------------------------------------------------------------------------
// A host calling from several threads at once (see tests/common/lifecyclerace.h).

TEST(ZF838Lifecycle, SavesBesideLifecycleCallsAndTheEditorStoreWholeStates)
{
    // The editor draws coded pictures.
    zorvpictures::installCodedPictures("zf838");
    lifecyclerace::expectWholeSavesBesideLifecycleCalls(zf838::createEffectInstance, true,
                                                       lifecyclerace::valuesOffDefaultsAt(zf838::kVCFCut));
    // Removed after the run, so later tests in the same process start without the coded pictures.
    zorvpictures::uninstallPictures();
}

TEST(ZF838Lifecycle, CloseWaitsForASaveInProgress)
{
    lifecyclerace::expectCloseWaitsForSave(zf838::createEffectInstance);
}

TEST(ZF838Lifecycle, ASuspendCloseRateOrBlockSizeChangeEndsAWaitingSave)
{
    lifecyclerace::expectLifecycleCallEndsAWaitingSave(zf838::createEffectInstance);
}

TEST(ZF838Lifecycle, SaveBeforeTheFirstBlockDoesNotWait)
{
    lifecyclerace::expectSaveBeforeFirstBlockAtOnce(zf838::createEffectInstance);
}

TEST(ZF838Lifecycle, DisplayFollowsAWriteAtOnceWhenNoBlockComesAndGettersCallNoOne)
{
    lifecyclerace::expectDisplayFollowsWrite(zf838::createEffectInstance, zf838::kVCFCut, 0.2f, 0.8f);
}
