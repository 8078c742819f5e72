// ZF838's pads as a listener's tuner hears them: a sine pad of any file rate
// (96 kHz included) at the ends of its transposition, at every host rate.
#include "zf838_testutil.h"

#include "../common/sinefit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zf838;
using namespace zf838test;
using zorvtest::centsBetween;
using zorvtest::fittedFrequency;

TEST(PadPitch, EveryFileRateAtEveryHostRateAndTransposition)
{
    // A 330 Hz sine, three seconds long (enough for two octaves up at 96 kHz
    // on a 44.1 kHz host), held by the amplitude envelope's top decay.
    CMacScriptedServices services;
    TempDir dir;
    const struct
    {
        float fValue;   // VSO Trn
        int nCents;
    } transpositions[] = {{0.0f, -2400}, {0.5f, 0}, {1.0f, 2400}};
    for (int nFile : {22050, 44100, 48000, 96000})
    {
        std::vector<int> samples((size_t)nFile * 3);
        for (size_t i = 0; i < samples.size(); i++)
            samples[i] = (int)std::lround(20000.0 * std::sin(2.0 * M_PI * 330.0 * (double)i / nFile));
        const std::string path = dir.file("sine" + std::to_string(nFile) + ".wav", makeWav(samples, 1, 16, nFile));
        for (int nHost : {44100, 48000, 96000})
            for (const auto& t : transpositions)
            {
                SCOPED_TRACE("file " + std::to_string(nFile) + " Hz, host " + std::to_string(nHost) +
                             " Hz, transposed " + std::to_string(t.nCents) + " cents");
                Instance inst(services);
                inst.plugin->setSampleRate((float)nHost);
                inst.loadPad(0, path, services);
                ASSERT_NE(inst.synth().getWave(0), nullptr);
                inst.plugin->setParameter(kVCADecy, 1.0f);
                inst.plugin->setParameter(kVSOTrn, t.fValue);
                inst.midi({midiEvent(0x90, 36, 100)});
                const int nSkip = 2048, nMeasure = nHost / 2;
                std::vector<float> y = inst.render(nSkip + nMeasure)[0];
                y.erase(y.begin(), y.begin() + nSkip);
                const double fWant = 330.0 * std::pow(2.0, t.nCents / 1200.0);
                EXPECT_NEAR(centsBetween(fittedFrequency(y, nHost), fWant), 0.0, 1.0);
            }
    }
}
