// A QJ717 instance driven as a host drives it, for the plug-in tests: a host
// that answers only its version, MIDI events at their offsets, and a looping
// 441 Hz sine over the whole keyboard of key map 0.
#pragma once

#include "QJ717/qj717plugin.h"
#include "QJ717/qj717synth.h"
#include "PluginFramework/SampleManager/zorvsamplemanager.h"
#include "tests/common/busyengine.h"
#include "../qj717_testutil.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace qj717host
{

inline VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

inline VstMidiEvent at(int nStatus, int nData1, int nData2, int nDelta)
{
    VstMidiEvent m = midiMessage(nStatus, nData1, nData2);
    m.deltaFrames = nDelta;
    return m;
}

inline void send(AudioEffectX* plugin, std::vector<VstMidiEvent> events)
{
    std::vector<char> storage(sizeof(VstEvents) + events.size() * sizeof(VstEvent*));
    VstEvents* ptrEvents = reinterpret_cast<VstEvents*>(storage.data());
    ptrEvents->numEvents = (VstInt32)events.size();
    for (size_t i = 0; i < events.size(); i++)
        vstEventList(*ptrEvents)[i] = reinterpret_cast<VstEvent*>(&events[i]);
    plugin->processEvents(ptrEvents);
}

inline void loopSineOverKeyboard(qj717::CZorvQJ717* plugin)
{
    std::lock_guard<CZorvEngineLock> lock(plugin->getPtrSynth()->getEngineMutex());
    CZorvAudioPluginSampleManager* sm = plugin->getPtrSynth()->getSampleManager();
    std::vector<unsigned char> w = qj717test::makeWav(qj717test::sine(441.0, 44100, 8000), 1, 44100);
    int id = -1;
    EXPECT_EQ(0, sm->load(id, w.data(), w.size(), "sample", kAudioFileFormatWAV));
    sm->setPlayMode(id, kPlayModeLoopCont);
    sm->createKeyMap(0)->createZone(id, 0, 127, 0, 127);
}

// A new instance playing the looping sine, its notes released at once (the
// host's own instance for the thread tests).
inline AEffect* newLoopingSampler(audioMasterCallback host)
{
    AEffect* e = qj717::createEffectInstance(host);
    if (e == nullptr)
        return nullptr;
    loopSineOverKeyboard(static_cast<qj717::CZorvQJ717*>(static_cast<AudioEffect*>(e->object)));
    e->setParameter(e, qj717::kFirstSynthParam + qj717::kSynthEG1Rels, 0.0f);
    return e;
}

} // namespace qj717host
