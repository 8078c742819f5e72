// A QJ717 instance as a host drives it, for the tests of blocks that skip
// the sleeping engine.
#pragma once

#include "QJ717/qj717plugin.h"
#include "QJ717/qj717synth.h"
#include "PluginFramework/SampleManager/zorvsamplemanager.h"
#include "macos/macservices.h"
#include "tests/common/busyengine.h"
#include "../qj717_testutil.h"

#include <gtest/gtest.h>

#include <vector>

extern "C" AEffect* main_macho(audioMasterCallback audioMaster);

namespace qj717sleep
{
using namespace qj717;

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

// A QJ717 instance as a host drives it: a looping 441 Hz sine over the
// whole keyboard of key map 0, part 1's LFO (a slow sine) on its pitch and
// cutoff, and six output buffers.
class Instance
{
public:
    explicit Instance(int nBlock) : m_nBlock(nBlock)
    {
        m_ptrEffect = main_macho(quietHost);
        if (m_ptrEffect == nullptr)
            return;
        plugin = static_cast<CZorvQJ717*>(static_cast<AudioEffect*>(m_ptrEffect->object));
        plugin->setSampleRate(44100.0f);
        plugin->setBlockSize(nBlock);
        {
            std::lock_guard<CZorvEngineLock> lock(plugin->getPtrSynth()->getEngineMutex());
            CZorvAudioPluginSampleManager* sm = plugin->getPtrSynth()->getSampleManager();
            std::vector<unsigned char> w = qj717test::makeWav(qj717test::sine(441.0, 44100, 8000), 1, 44100);
            int id = -1;
            EXPECT_EQ(0, sm->load(id, w.data(), w.size(), "sample", kAudioFileFormatWAV));
            sm->setPlayMode(id, kPlayModeLoopCont);
            sm->createKeyMap(0)->createZone(id, 0, 127, 0, 127);
        }
        const struct
        {
            int nParam;
            float fValue;
        } kLFO[] = {{kSynthLFOWave, 1.0f}, {kSynthLFOFreq, 0.35f}, {kSynthOsc1PMLFO, 0.8f},
                    {kSynthVCFLFO, 0.9f},  {kSynthVCFCut, 0.6f}};
        for (const auto& p : kLFO)
            plugin->setParameter(kFirstSynthParam + p.nParam, p.fValue);
        for (int o = 0; o < 6; o++)
        {
            m_Buffers[o].assign((size_t)nBlock, 0.0f);
            m_ptrOuts[o] = m_Buffers[o].data();
        }
    }
    ~Instance() { delete plugin; }

    void send(std::vector<VstMidiEvent> events)
    {
        std::vector<char> storage(sizeof(VstEvents) + events.size() * sizeof(VstEvent*));
        VstEvents* ptrEvents = reinterpret_cast<VstEvents*>(storage.data());
        ptrEvents->numEvents = (VstInt32)events.size();
        for (size_t i = 0; i < events.size(); i++)
            ptrEvents->events[i] = reinterpret_cast<VstEvent*>(&events[i]);
        plugin->processEvents(ptrEvents);
    }
    // One block through the host's entry, its buffers holding what a host
    // may leave in them; out 0 and 1 appended to left and right when bKeep.
    void block(float fLeftOver = 0.5f, bool bKeep = true)
    {
        for (auto& b : m_Buffers)
            b.assign(b.size(), fLeftOver);
        m_ptrEffect->processReplacing(m_ptrEffect, nullptr, m_ptrOuts, m_nBlock);
        if (!bKeep)
            return;
        left.insert(left.end(), m_Buffers[0].begin(), m_Buffers[0].end());
        right.insert(right.end(), m_Buffers[1].begin(), m_Buffers[1].end());
    }
    bool asleep() { return plugin->getPtrSynth()->getEngineMutex().asleep(); }
    const std::vector<float>& output(int o) const { return m_Buffers[o]; }

    CZorvQJ717* plugin = nullptr;
    std::vector<float> left, right;

private:
    int m_nBlock;
    AEffect* m_ptrEffect = nullptr;
    std::vector<float> m_Buffers[6];
    float* m_ptrOuts[6];
};

} // namespace qj717sleep
