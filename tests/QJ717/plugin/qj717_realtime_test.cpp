// The sampler under a hostile host at real-time pace: parameter writes at one
// a millisecond from another thread, and a thread polling every parameter's
// name, label and display 30 times a second, never cost a block of sound.
#include "QJ717/QJ717.h"
#include "QJ717/QJ717synth.h"
#include "PluginFramework/SampleManager/zorvsamplemanager.h"
#include "macos/macservices.h"
#include "tests/common/realtimepace.h"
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

} // namespace

TEST(QJ717RealTime, ParameterWritesAndDisplayPollingNeverSilenceABlock)
{
    CMacScriptedServices services;
    CMacServicesScope scope(services);
    AEffect* e = main_macho(realTimeHost);
    ASSERT_NE(nullptr, e);
    CZorvQJ717* plugin = static_cast<CZorvQJ717*>(static_cast<AudioEffect*>(e->object));
    {
        // A looping sine over the whole keyboard of key map 0, held.
        std::lock_guard<std::recursive_mutex> lock(plugin->getPtrSynth()->getEngineMutex());
        CZorvAudioPluginSampleManager* sm = plugin->getPtrSynth()->getSampleManager();
        std::vector<unsigned char> w = qj717test::makeWav(qj717test::sine(441.0, 44100, 8000), 1, 44100);
        int id = -1;
        ASSERT_EQ(0, sm->load(id, w.data(), w.size(), "sine", kAudioFileFormatWAV));
        sm->setPlayMode(id, kPlayModeLoopCont);
        sm->createKeyMap(0)->createZone(id, 0, 127, 0, 127);
    }
    std::vector<float> buffers[6];
    float* outs[6];
    for (int o = 0; o < 6; o++)
    {
        buffers[o].assign(256, 0.0f);
        outs[o] = buffers[o].data();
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
    plugin->processReplacing(nullptr, outs, 256);
    ASSERT_GT(qj717test::rms(buffers[0]), 0.0);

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
    const int nSilent = silentBlocksAtRealTimePace(
        [&] {
            plugin->processReplacing(nullptr, outs, 256);
            return qj717test::rms(buffers[0]) == 0.0 && qj717test::rms(buffers[1]) == 0.0;
        },
        200, 256, 44100);
    stop = true;
    writer.join();
    poller.join();
    EXPECT_EQ(0, nSilent);
    delete plugin;
}
