// All sound off (CC 120) as a listener hears it: the note sounds up to the
// controller's sample, fades within a few milliseconds with no step larger
// than the note's own, and is silent after; a note played during the fade,
// or after it on the voice it cut, comes in without a click.
#include "macos/macservices.h"
#include "qj717hostdriven.h"
#include "tests/common/soundcut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

extern "C" AEffect* main_macho(audioMasterCallback audioMaster);

using namespace qj717;

using soundcut::largestStep;

namespace {

using qj717host::at;
using qj717host::quietHost;
using qj717host::send;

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
    qj717host::loopSineOverKeyboard(plugin);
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
