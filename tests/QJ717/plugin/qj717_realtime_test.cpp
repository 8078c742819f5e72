// The sampler under a hostile host at real-time pace: parameter writes at one
// a millisecond from another thread, a thread polling every parameter's
// name, label and display 30 times a second, and a host saving the whole
// bank over and over never cost a block of sound.
#include "QJ717/QJ717.h"
#include "QJ717/QJ717synth.h"
#include "PluginFramework/SampleManager/zorvsamplemanager.h"
#include "macos/macservices.h"
#include "tests/common/realtimepace.h"
#include "tests/common/savewhileplaying.h"
#include "../qj717_testutil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

extern "C" AEffect* main_macho(audioMasterCallback audioMaster);

using namespace qj717;

namespace {

VstIntPtr realTimeHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

// An instance playing a held note on a looping sine over the whole keyboard
// of key map 0, rendered in blocks of 256 frames.
struct Sounding
{
    Sounding() : scope(services)
    {
        AEffect* e = main_macho(realTimeHost);
        plugin = e != nullptr ? static_cast<CZorvQJ717*>(static_cast<AudioEffect*>(e->object)) : nullptr;
        for (int o = 0; o < 6; o++)
        {
            buffers[o].assign(256, 0.0f);
            outs[o] = buffers[o].data();
        }
    }
    ~Sounding() { delete plugin; }

    int addSample(const std::vector<int16_t>& frames)
    {
        std::lock_guard<std::recursive_mutex> lock(plugin->getPtrSynth()->getEngineMutex());
        std::vector<unsigned char> w = qj717test::makeWav(frames, 1, 44100);
        int id = -1;
        EXPECT_EQ(0, plugin->getPtrSynth()->getSampleManager()->load(id, w.data(), w.size(), "sample",
                                                                      kAudioFileFormatWAV));
        return id;
    }
    void playLoop()
    {
        const int id = addSample(qj717test::sine(441.0, 44100, 8000));
        {
            std::lock_guard<std::recursive_mutex> lock(plugin->getPtrSynth()->getEngineMutex());
            CZorvAudioPluginSampleManager* sm = plugin->getPtrSynth()->getSampleManager();
            sm->setPlayMode(id, kPlayModeLoopCont);
            sm->createKeyMap(0)->createZone(id, 0, 127, 0, 127);
        }
        VstMidiEvent note{};
        note.type = kVstMidiType;
        note.byteSize = sizeof(VstMidiEvent) - 8;
        note.midiData[0] = (char)0x90;
        note.midiData[1] = 60;
        note.midiData[2] = 100;
        VstEvents events{};
        events.numEvents = 1;
        events.events[0] = reinterpret_cast<VstEvent*>(&note);
        plugin->processEvents(&events);
    }
    // Renders a block; true when the stereo pair came out all zeros.
    bool renderSilent()
    {
        plugin->processReplacing(nullptr, outs, 256);
        return qj717test::rms(buffers[0]) == 0.0 && qj717test::rms(buffers[1]) == 0.0;
    }

    CMacScriptedServices services;
    CMacServicesScope scope;
    CZorvQJ717* plugin;
    std::vector<float> buffers[6];
    float* outs[6];
};

std::vector<unsigned char> bankChunk(CZorvQJ717* plugin)
{
    void* data = nullptr;
    const VstInt32 n = plugin->getChunk(&data, false);
    return n > 0 ? std::vector<unsigned char>((unsigned char*)data, (unsigned char*)data + n)
                 : std::vector<unsigned char>();
}

} // namespace

TEST(QJ717RealTime, ParameterWritesAndDisplayPollingNeverSilenceABlock)
{
    Sounding s;
    ASSERT_NE(nullptr, s.plugin);
    CZorvQJ717* plugin = s.plugin;
    s.playLoop();
    ASSERT_FALSE(s.renderSilent());

    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop.load(); i++)
        {
            // Timbre 0's pan and the cutoff of its synth patch.
            plugin->setParameter(kFirstSynthParam + kSynthVCFCut, 0.5f + 0.5f * (float)(i % 50) / 50.0f);
            plugin->setParameterAutomated(kTimbreParamBase + kTimbrePan, (float)(i % 100) / 100.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::thread poller([&] {
        char text[64];
        while (!stop.load())
        {
            for (int p = 0; p < kQJ717NumParams; p++)
            {
                plugin->getParameterName(p, text);
                plugin->getParameterLabel(p, text);
                plugin->getParameterDisplay(p, text);
            }
            plugin->getProgramName(text);
            std::this_thread::sleep_for(std::chrono::milliseconds(33));
        }
    });
    const int nSilent = silentBlocksAtRealTimePace([&] { return s.renderSilent(); }, 200, 256, 44100);
    stop = true;
    writer.join();
    poller.join();
    EXPECT_EQ(0, nSilent);
}

TEST(QJ717RealTime, SavingABankWithLongSamplesNeverSilencesABlock)
{
    Sounding s;
    ASSERT_NE(nullptr, s.plugin);
    // Long samples beside the one that plays: writing them takes several
    // blocks' time.
    for (int i = 0; i < 6; i++)
        s.addSample(qj717test::sine(100.0 * (i + 1), 44100, 1 << 20));
    s.playLoop();
    ASSERT_FALSE(s.renderSilent());
    const std::vector<unsigned char> reference = bankChunk(s.plugin);
    ASSERT_FALSE(reference.empty());

    const SaveWhilePlaying run =
        saveWhilePlaying([&] { return bankChunk(s.plugin) == reference; }, [&] { return s.renderSilent(); }, 300,
                         256, 44100);
    EXPECT_EQ(0, run.nSilent);
    EXPECT_GT(run.nDuringSaves, 30) << "the saves hardly overlapped the blocks";
    EXPECT_GT(run.nSaves, 0);
    EXPECT_EQ(0, run.nDiffering) << "a save while playing wrote other bytes";
    // The note still sounds on its voice.
    EXPECT_EQ(1, s.plugin->getPtrSynth()->getTimbre(0)->getNumActiveVoices());
    EXPECT_FALSE(s.renderSilent());
}
