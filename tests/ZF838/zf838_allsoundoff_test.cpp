// All sound off (CC 120) as a listener hears it: every pad sounding fades
// from the controller's sample within a few milliseconds, with no step larger
// than the note's own, and is silent after; a pad struck during the fade comes
// in without a click.
#include "zf838_testutil.h"
#include "tests/common/soundcut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace zf838;
using namespace zf838test;

using soundcut::largestStep;

namespace {

class AllSoundOffTest : public ::testing::Test
{
protected:
    CMacScriptedServices services;
    TempDir dir;

    // Pads 0 and 2 hold a decaying sine and a constant; out 0 of a render of
    // nFrames in blocks of 256 at fRate.
    std::vector<float> play(float fRate, const std::vector<VstMidiEvent>& events, int nFrames)
    {
        std::vector<int> sine(60000);
        for (size_t i = 0; i < sine.size(); ++i)
            sine[i] = (int)(20000.0 * std::exp(-(double)i / 20000.0) * std::sin(2.0 * M_PI * 220.0 * i / 44100.0));
        Instance inst(services);
        inst.plugin->setSampleRate(fRate);
        inst.loadPad(0, dir.file("sine.wav", makeWav(sine)), services);
        inst.loadPad(2, dir.file("flat.wav", makeWav(constantSamples(60000, 9000))), services);
        inst.settle();
        inst.midi(events);
        std::vector<float> out;
        for (int done = 0; done < nFrames; done += 256)
        {
            const auto b = inst.render(256);
            out.insert(out.end(), b[0].begin(), b[0].end());
        }
        return out;
    }
};

} // namespace

TEST_F(AllSoundOffTest, EveryPadFadesWithinAFewMillisecondsWithoutAStepLargerThanItsOwn)
{
    for (float fRate : {44100.0f, 96000.0f})
    {
        for (int nPad : {0, 2})
        {
            SCOPED_TRACE(::testing::Message() << fRate << " Hz, pad " << nPad);
            const int nFrames = 4096;
            const VstMidiEvent strike = midiEvent(0x90, 36 + nPad, 100, 10);
            const std::vector<float> held = play(fRate, {strike}, nFrames);
            const float fOwnStep = largestStep(held, 0, held.size());
            ASSERT_GT(std::fabs(held[99]), 0.0f);

            const std::vector<float> off = play(fRate, {strike, midiEvent(0xB0, 120, 0, 100)}, nFrames);
            ASSERT_NO_FATAL_FAILURE(soundcut::expectCutAt(held, off, 100, fRate));

            // The same pad struck again during the fade: it comes in with no
            // step larger than such a strike makes without the fade (the
            // sample starts over), and goes on sounding.
            const VstMidiEvent restrike = midiEvent(0x90, 36 + nPad, 100, 140);
            const std::vector<float> again = play(fRate, {strike, midiEvent(0xB0, 120, 0, 100), restrike}, nFrames);
            const std::vector<float> twice = play(fRate, {strike, restrike}, nFrames);
            EXPECT_LE(largestStep(again, 100, again.size()), std::max(fOwnStep, largestStep(twice, 0, twice.size())));
            EXPECT_NE(0.0f, again[nFrames - 1]);
        }
    }
}
