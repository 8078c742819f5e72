// An engine set up the way the plug-in sets it up: tables, a reset at the
// rate, and every parameter of a program applied in storage order.
#pragma once

#include "YP646/yp646synth.h"
#include "YP646/yp646enginevalues.h"

#include <gtest/gtest.h>

#include <memory>

namespace yp646test {

// An engine set up like the plug-in's, holding each parameter's 0..1 value so that the whole
// program can be applied again.
struct Engine
{
    std::unique_ptr<yp646::CZorvYP646Synth> synth = std::make_unique<yp646::CZorvYP646Synth>();
    yp646::CZorvYP646EngineValues values;
    float values01[yp646::kNumParameters];
    float rate;

    // init and reset must both return 0. Every parameter then starts at its default and is applied
    // once.
    explicit Engine(int nRate = 44100) : rate((float)nRate)
    {
        EXPECT_EQ(synth->init(nRate), 0);
        EXPECT_EQ(synth->reset(nRate), 0);
        for (int i = 0; i < yp646::kNumParameters; ++i)
            values01[i] = yp646::parameterInfo(i).defaultValue;
        applyAll();
    }
    // Applies every parameter again from a cleared state, visiting storage slots and mapping each
    // to its index with parameterOfSlot.
    void applyAll()
    {
        values.clear();
        for (int s = 0; s < yp646::kNumParameters; ++s)
        {
            const int i = yp646::parameterOfSlot(s);
            values.apply(*synth, i, values01[i], rate);
        }
    }
    // Records the value so a later applyAll keeps it, and applies it at once.
    void set(int nIndex, float v)
    {
        values01[nIndex] = v;
        values.apply(*synth, nIndex, v, rate);
    }
    // Command 1 is note-on and command 2 is note-off. A bend is command 0 on the pitch-bend
    // controller, with the MSB as its value. Time -1 is used throughout.
    void noteOn(int note, int velocity = 100) { synth->sendGlobalCommand(1, note, 0.0, velocity, -1); }
    void noteOff(int note) { synth->sendGlobalCommand(2, note, 0.0, 0, -1); }
    void bend(int msb) { synth->sendGlobalCommand(0, yp646::kPitchBendController, 0.0, msb, -1); }
    // Generates one sample at offset 0 and requires the left and right channels to match.
    float frame()
    {
        float l = 0, r = 0;
        synth->generate_synth(0, l, r);
        EXPECT_EQ(l, r);
        return l;
    }
    std::vector<float> render(int n)
    {
        std::vector<float> out(n);
        for (int i = 0; i < n; ++i)
            out[i] = frame();
        return out;
    }
};

} // namespace yp646test
