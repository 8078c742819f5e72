// All sound off (CC 120) as a listener hears it: the note sounds up to the
// controller's sample, fades within a few milliseconds with no step larger
// than the note's own, and is silent after; a note played during the fade
// comes in without a click.
#include "yp959_plugintestutil.h"
#include "tests/common/soundcut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace yp959;
using namespace yp959test;

using soundcut::largestStep;

namespace {

std::vector<float> play(float fRate, const std::vector<VstMidiEvent>& events, int nFrames)
{
    Plugin p;
    if (p.plugin == nullptr)
        return {};
    p.plugin->setSampleRate(fRate);
    p.block(64);
    p.midi(events);
    return p.render(nFrames, 256);
}

} // namespace

TEST(YP959AllSoundOff, FadesWithinAFewMillisecondsWithoutAStepLargerThanTheNote)
{
    for (float fRate : {44100.0f, 96000.0f})
    {
        SCOPED_TRACE(fRate);
        const int nFrames = 4096;
        const std::vector<float> held = play(fRate, {Plugin::event(0x90, 40, 100, 10)}, nFrames);
        ASSERT_EQ(held.size(), (size_t)nFrames);
        const float fOwnStep = largestStep(held, 0, held.size());
        ASSERT_GT(std::fabs(held[99]) + std::fabs(held[98]), 0.0f);

        const std::vector<float> off =
            play(fRate, {Plugin::event(0x90, 40, 100, 10), Plugin::event(0xB0, 120, 0, 100)}, nFrames);
        ASSERT_NO_FATAL_FAILURE(soundcut::expectCutAt(held, off, 100, fRate));

        // Another key during the fade: the voice takes it and comes back
        // without a click, and the new note goes on sounding.
        const std::vector<float> again = play(
            fRate,
            {Plugin::event(0x90, 40, 100, 10), Plugin::event(0xB0, 120, 0, 100), Plugin::event(0x90, 47, 100, 140)},
            nFrames);
        const std::vector<float> fresh = play(fRate, {Plugin::event(0x90, 47, 100, 140)}, nFrames);
        EXPECT_LE(largestStep(again, 100, again.size()), std::max(fOwnStep, largestStep(fresh, 0, fresh.size())));
        EXPECT_GT(largestStep(again, nFrames - 512, nFrames), 0.0f);
    }
}
