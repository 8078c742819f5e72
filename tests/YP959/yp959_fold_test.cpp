// MIDI played while a long load holds the engine, as the bass line hears it
// once the load is done: last-note priority picks the last key pressed, and
// MIDI learn binds the first controller moved. Run under ThreadSanitizer too
// (label "threads").
#include "yp959_plugintestutil.h"

#include "tests/common/busyengine.h"

#include <gtest/gtest.h>

#include <vector>

using namespace yp959;
using namespace yp959test;

TEST(YP959Fold, KeysPressedWhileBusyPlayTheLastPressed)
{
    const std::vector<VstMidiEvent> keys{Plugin::event(0x90, 40, 100), Plugin::event(0x90, 45, 100),
                                         Plugin::event(0x90, 43, 100)};
    // The same keys in a block that runs.
    Plugin played;
    ASSERT_NE(played.plugin, nullptr);
    played.block(256);
    played.midi(keys);
    const std::vector<float> expected = played.render(8192, 256);
    ASSERT_EQ(43, played.synth().getCurrentNote());

    Plugin p;
    ASSERT_NE(p.plugin, nullptr);
    p.block(256);
    {
        BusyEngine load(BusyEngine::holding(p.synth().getMutex()));
        p.midi(keys);
        p.block(256);
    }
    EXPECT_EQ(expected, p.render(8192, 256));
    EXPECT_EQ(43, p.synth().getCurrentNote());
    EXPECT_EQ(45, p.synth().getHeldNote());
}

TEST(YP959Fold, MidiLearnWhileBusyBindsTheFirstControllerMoved)
{
    Plugin p;
    ASSERT_NE(p.plugin, nullptr);
    p.block(256);
    p.synth().setFocusParameter(kDecay);
    p.synth().bindParameterToNextCC();
    {
        BusyEngine load(BusyEngine::holding(p.synth().getMutex()));
        p.midi({Plugin::event(0xB0, 30, 10), Plugin::event(0xB0, 20, 50), Plugin::event(0xB0, 30, 12)});
        p.block(256);
    }
    p.block(256);
    EXPECT_EQ(kDecay, p.synth().getControllerBinding(30));
    EXPECT_NE(kDecay, p.synth().getControllerBinding(20));
}
