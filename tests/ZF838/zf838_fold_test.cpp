// A flood of MIDI in one block: more strikes than the engine's command ring
// holds never push out what came first.
#include "zf838_testutil.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zf838;
using namespace zf838test;

namespace {

class FoldTest : public ::testing::Test
{
protected:
    CMacScriptedServices services;
    TempDir dir;
};

} // namespace

// A kick, then at the same sample n strikes of another pad routed to an
// output of its own: the kick plays at its sample as it does under a single
// strike, whatever n, and so does the other pad.
TEST_F(FoldTest, AKickBeforeAFloodOfAnotherPadPlaysAtItsSample)
{
    auto play = [&](int nStrikes) {
        Instance inst(services);
        inst.loadPad(0, dir.file("kick.wav", makeWav(constantSamples(40000, 12000))), services);
        inst.loadPad(2, dir.file("snare.wav", makeWav(constantSamples(40000, 6000))), services);
        inst.plugin->setParameter(2 * kParamsPerPad + kOutput, 0.25f); // output "1"
        inst.settle();
        std::vector<VstMidiEvent> events{midiEvent(0x90, 36, 100, 10)};
        for (int i = 0; i < nStrikes; i++)
            events.push_back(midiEvent(0x90, 38, 100, 10));
        inst.midi(events);
        return inst.render(1024);
    };
    const auto single = play(1);
    ASSERT_EQ(firstNonZero(single[0]), 11);
    ASSERT_EQ(firstNonZero(single[2]), 11);
    for (int nStrikes : {511, 512, 513, 2000})
    {
        const auto flood = play(nStrikes);
        EXPECT_EQ(single[0], flood[0]) << nStrikes; // the kick
        EXPECT_EQ(single[1], flood[1]) << nStrikes;
        EXPECT_EQ(firstNonZero(flood[2]), 11) << nStrikes;
    }
}
