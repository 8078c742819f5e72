// Shared helpers of the bass synthesizer's tests: a recording host bridge and
// an engine ready at a rate.
#pragma once

#include "PluginFramework/PatchMemory/zorvparameter.h"
#include "PluginFramework/PatchMemory/zorvpatchmemory.h"
#include "YP959/yp959synth.h"

#include <memory>
#include <vector>

namespace yp959test {

struct Message
{
    int code, data1;
};

class RecordingHost : public yp959::CZorvAudioPluginHost
{
public:
    void patchChanged(int n) override { patches.push_back(n); }
    void parameterChanged() override { ++parameterChanges; }
    void midiMessageReceived(int, int code, int d1, int, double) override { messages.push_back({code, d1}); }
    void getGuiState(bool& linear, bool& tips) override
    {
        linear = bLinear;
        tips = bTips;
    }
    void setGuiState(bool linear, bool tips) override
    {
        bLinear = linear;
        bTips = tips;
        ++guiStateSets;
    }

    std::vector<int> patches;
    int parameterChanges = 0;
    std::vector<Message> messages;
    bool bLinear = true, bTips = true;
    int guiStateSets = 0;
};

struct Engine
{
    explicit Engine(int rate = 44100)
    {
        synth = std::make_unique<yp959::CZorvZub2Synth>(&host);
        ok = synth->init(44100) == 0 && synth->reset(rate) == 0;
    }
    // Renders n samples (left channel), running the queue like a block.
    std::vector<float> render(int n, int block = 512)
    {
        std::vector<float> out;
        out.reserve(n);
        for (int start = 0; start < n; start += block)
        {
            const int len = std::min(block, n - start);
            for (int i = 0; i < len; ++i)
            {
                float l, r;
                synth->generate_synth(i, l, r);
                out.push_back(l);
            }
            synth->flushGlobalQueue();
        }
        return out;
    }
    void send(int type, int d1, double v, int d2, int time = 0) { synth->sendGlobalCommand(type, d1, v, d2, time); }
    void noteOn(int n) { send(1, n, 0.0, 100); }
    void noteOff(int n) { send(2, n, 0.0, 0); }
    void set(int p, float v)
    {
        auto* param = synth->getPtrPatchData()[p];
        param->setFloatParameter(v);
        param->setDirty(true);
        synth->cookParameters(false);
    }
    CZorvAudioPluginParameter* param(int p) { return synth->getPtrPatchData()[p]; }

    RecordingHost host;
    std::unique_ptr<yp959::CZorvZub2Synth> synth;
    bool ok = false;
};

// Frequency of the strongest component near f0 of a signal, by a DFT peak
// search refined with a parabola over a fine grid.
double measureFrequency(const std::vector<float>& x, double rate, double f0);

} // namespace yp959test
