// All sound off (CC 120) as a listener hears it: the note sounds up to the
// controller's sample, fades within a few milliseconds with no step larger
// than the note's own, and is silent after; a note played during the fade,
// or after it on the voice it cut, comes in without a click.
#include "QJ717/qj717plugin.h"
#include "QJ717/qj717synth.h"
#include "PluginFramework/SampleManager/zorvsamplemanager.h"
#include "macos/macservices.h"
#include "tests/common/busyengine.h"
#include "tests/common/soundcut.h"
#include "../qj717_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

extern "C" AEffect* main_macho(audioMasterCallback audioMaster);

using namespace qj717;

using soundcut::largestStep;

namespace {

VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

void send(AudioEffectX* plugin, std::vector<VstMidiEvent> events)
{
    std::vector<char> storage(sizeof(VstEvents) + events.size() * sizeof(VstEvent*));
    VstEvents* ptrEvents = reinterpret_cast<VstEvents*>(storage.data());
    ptrEvents->numEvents = (VstInt32)events.size();
    for (size_t i = 0; i < events.size(); i++)
        ptrEvents->events[i] = reinterpret_cast<VstEvent*>(&events[i]);
    plugin->processEvents(ptrEvents);
}

// An instance at fRate with a looping 441 Hz sine over the whole keyboard
// of key map 0; out 0 of a render of nFrames in blocks of 256, with events
// in the first block and later ones in block nLaterBlock.
std::vector<float> play(float fRate, const std::vector<VstMidiEvent>& events, int nFrames,
                        const std::vector<VstMidiEvent>& later = {}, int nLaterBlock = 0)
{
    CMacScriptedServices services;
    CMacServicesScope scope(services);
    AEffect* e = main_macho(quietHost);
    if (e == nullptr)
        return {};
    CZorvQJ717* plugin = static_cast<CZorvQJ717*>(static_cast<AudioEffect*>(e->object));
    plugin->setSampleRate(fRate);
    {
        std::lock_guard<CZorvEngineLock> lock(plugin->getPtrSynth()->getEngineMutex());
        CZorvAudioPluginSampleManager* sm = plugin->getPtrSynth()->getSampleManager();
        std::vector<unsigned char> w = qj717test::makeWav(qj717test::sine(441.0, 44100, 8000), 1, 44100);
        int id = -1;
        EXPECT_EQ(0, sm->load(id, w.data(), w.size(), "sample", kAudioFileFormatWAV));
        sm->setPlayMode(id, kPlayModeLoopCont);
        sm->createKeyMap(0)->createZone(id, 0, 127, 0, 127);
    }
    send(plugin, events);
    std::vector<float> out;
    std::vector<float> buffers[6];
    float* outs[6];
    for (int o = 0; o < 6; o++)
    {
        buffers[o].assign(256, 0.0f);
        outs[o] = buffers[o].data();
    }
    for (int done = 0, b = 0; done < nFrames; done += 256, b++)
    {
        if (b == nLaterBlock && !later.empty())
            send(plugin, later);
        plugin->processReplacing(nullptr, outs, 256);
        out.insert(out.end(), buffers[0].begin(), buffers[0].end());
    }
    delete plugin;
    return out;
}

VstMidiEvent at(int nStatus, int nData1, int nData2, int nDelta)
{
    VstMidiEvent m = midiMessage(nStatus, nData1, nData2);
    m.deltaFrames = nDelta;
    return m;
}

} // namespace

TEST(QJ717AllSoundOff, EveryVoiceFadesWithinAFewMillisecondsWithoutAStepLargerThanItsOwn)
{
    for (float fRate : {44100.0f, 96000.0f})
    {
        SCOPED_TRACE(fRate);
        const int nFrames = 8192;
        const std::vector<VstMidiEvent> chord{at(0x90, 60, 100, 10), at(0x90, 67, 90, 10)};
        const std::vector<float> held = play(fRate, chord, nFrames);
        ASSERT_EQ(held.size(), (size_t)nFrames);
        const float fOwnStep = largestStep(held, 0, held.size());
        ASSERT_GT(qj717test::rms(held, 50, 100), 0.0);

        std::vector<VstMidiEvent> events = chord;
        events.push_back(at(0xB0, 120, 0, 100));
        const std::vector<float> off = play(fRate, events, nFrames);
        ASSERT_NO_FATAL_FAILURE(soundcut::expectCutAt(held, off, 100, fRate));

        // A key played during the fade, and one long after on a voice the
        // fade cut: each comes in without a click and goes on sounding.
        for (int nLater : {140, 3000})
        {
            SCOPED_TRACE(nLater);
            const std::vector<float> again =
                play(fRate, events, nFrames, {at(0x90, 64, 100, nLater % 256)}, nLater / 256);
            const std::vector<float> alone =
                play(fRate, {}, nFrames, {at(0x90, 64, 100, nLater % 256)}, nLater / 256);
            EXPECT_LE(largestStep(again, 100, again.size()), std::max(fOwnStep, largestStep(alone, 0, alone.size())));
            EXPECT_GT(qj717test::rms(again, nFrames - 512, nFrames), 0.0);
        }
    }
}
