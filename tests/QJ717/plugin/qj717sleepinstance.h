// A QJ717 instance as a host drives it, for the tests of blocks that skip
// the sleeping engine.
#pragma once

#include "macos/macservices.h"
#include "qj717hostdriven.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

extern "C" AEffect* main_macho(audioMasterCallback audioMaster);

namespace qj717sleep
{
using namespace qj717;

using qj717host::at;

// A QJ717 instance as a host drives it: a looping 441 Hz sine over the
// whole keyboard of key map 0, part 1's LFO (a slow sine) on its pitch and
// cutoff, and six output buffers.
class Instance
{
public:
    explicit Instance(int nBlock) : m_nBlock(nBlock)
    {
        m_ptrEffect = main_macho(qj717host::quietHost);
        if (m_ptrEffect == nullptr)
            return;
        plugin = static_cast<CZorvQJ717*>(static_cast<AudioEffect*>(m_ptrEffect->object));
        plugin->setSampleRate(44100.0f);
        plugin->setBlockSize(nBlock);
        qj717host::loopSineOverKeyboard(plugin);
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

    void send(std::vector<VstMidiEvent> events) { qj717host::send(plugin, std::move(events)); }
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
