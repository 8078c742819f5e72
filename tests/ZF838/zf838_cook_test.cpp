// Cooking: values into engine units, display texts and engine state.
#include "zf838_testutil.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zf838;
using namespace zf838test;

namespace {

// Each test gets a fresh Instance from SetUp. Writes go through the plug-in as a host's would.
// Reads go straight to the synth's parameter objects, so they see what cooking made of a value.
class CookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        inst = std::make_unique<Instance>(services);
        // An ASSERT in SetUp ends the test here, so no test body runs against a null plug-in.
        ASSERT_NE(inst->plugin, nullptr);
    }
    CZorvZF838synth& synth() { return inst->synth(); }
    CZorvAudioPluginParameter* param(int i) { return synth().getParameters()[i]; }
    std::string display(int i) { return param(i)->getPtrDisplay(); }
    // Writes one raw value and settles at once, so the cooked integer, double and display text
    // read next belong to this write.
    void set(int i, float v)
    {
        inst->plugin->setParameter(i, v);
        inst->settle();
    }

    CMacScriptedServices services;
    std::unique_ptr<Instance> inst;
};

} // namespace

TEST_F(CookTest, ValueTable)
{
    // cookedDouble is compared too, so a kind that cooks only to an integer must leave its double
    // at 0.0. Likewise cookedInt 0 is checked for the kinds that cook to a double.
    struct Case { int index; float value; int cookedInt; double cookedDouble; const char* text; };
    const Case cases[] = {
        {kOutput, 0.25f, 2, 0.0, "1"},
        {kOutput, 1.0f, 5, 0.0, "4"},
        {kOutput, 0.0f, 0, 0.0, "Stereo"},
        {kChokeGroup, 0.2f, 0, 0.0, "1"},
        {kChokeGroup, 1.0f, 4, 0.0, "5"},
        {kCrunch, 0.0f, 1, 0.0, "1"},
        {kCrunch, 1.0f, 33, 0.0, "Off"},
        {kVCADecy, 1.0f, 220500, 0.0, "Sustain"},
        {kVCAAttk, 0.0f, 44, 0.0, "0"},
        {kVSOTrn, 0.5f, 0, 0.0, "+0"},
        {kVSOTrn, 0.0f, -2400, 0.0, "-24"},
        {kVSODet, 1.0f, 100, 0.0, "+100"},
        {kPan, 0.5f, 0, 0.5, "+0.0"},
        {kLevel, 1.0f, 0, 1.0, "100.0"},
        {kVSOEG, 1.0f, 0, 1.0, "+100.0"},
        {kVCFCut, 1.0f, 496, 0.0, "100.0"},
        {kVCFQ, 0.5f, 64, 0.0, "50.0"},
        {kVCFType, 1.0f, 1, 0.0, "HP"},
        {kDrive, 0.5f, 0, 3.1622776601683795, "50.0"},
        {kMute, 1.0f, 1, 0.0, "on"},
        {kMaxVoices, 0.0f, 1, 0.0, "1"},
        {kSelector, 1.0f, 15, 0.0, "15"},
        {kSelector, 0.99f, 14, 0.0, "14"},
    };
    // All cases share one instance in table order, but each case sets its own value first, so none
    // depends on the one before.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.index << " = " << c.value);
        set(c.index, c.value);
        EXPECT_EQ(param(c.index)->getIntParameter(), c.cookedInt);
        EXPECT_NEAR(param(c.index)->getDoubleParameter(), c.cookedDouble, 1e-12);
        EXPECT_EQ(display(c.index), c.text);
    }
}

TEST_F(CookTest, EngineStateFollowsTheKinds)
{
    set(kCrunch, 0.0f);
    // Crunch at 0 cooks to 1 and leaves the bit crusher at unit scale and inverse.
    EXPECT_EQ(synth().getPadCrunchOn(0), 1);
    EXPECT_EQ(synth().getBitCrusher(0).getScale(), 1.0);
    EXPECT_EQ(synth().getBitCrusher(0).getInverse(), 1.0);
    set(kCrunch, 1.0f);
    EXPECT_EQ(synth().getPadCrunchOn(0), 0);

    set(kDrive, 0.5f);
    EXPECT_EQ(synth().getPadDriveOn(0), 1);
    set(kDrive, 0.0f);
    // Drive at 0 reads Off and switches the stage off, while the preamp still holds the value the
    // 0.5 row of the table gives.
    EXPECT_EQ(display(kDrive), "Off");
    EXPECT_EQ(synth().getPadDriveOn(0), 0);
    EXPECT_DOUBLE_EQ(synth().getOverdrive(0).getPreamp(), 3.1622776601683795); // kept

    set(kPolyMode, 1.0f);
    set(kChokeGroup, 0.2f);
    // With poly mode on, a choke group (0.2 is group 1) makes the pad mono, and clearing the group
    // at 0.0 gives its poly mode back.
    EXPECT_EQ(synth().getPadPoly(0), 0);
    set(kChokeGroup, 0.0f);
    EXPECT_EQ(synth().getPadPoly(0), 1);

    set(kMasterVol, 1.0f);
    // Full master volume takes entry 4096 of the amp modulation table as its gain; half volume
    // lands near 0.316.
    EXPECT_EQ(synth().getMasterGain(), (double)synth().getPtrAmpModTable()[4096]);
    set(kMasterVol, 0.5f);
    EXPECT_NEAR(synth().getMasterGain(), 0.316, 1e-3);
}

TEST_F(CookTest, GuardedKindKeepsItsTextOnAnEqualWrite)
{
    set(kNoteOffMode, 1.0f);
    // The marker shows whether the second write of the same value rewrites the text.
    param(kNoteOffMode)->setParameterDisplay("marker");
    set(kNoteOffMode, 1.0f); // same whole number: untouched
    EXPECT_EQ(display(kNoteOffMode), "marker");
}

TEST_F(CookTest, DecayTopAtSeveralRates)
{
    // The cooked top of the decay range always reaches the voice's hold test.
    for (int rate : {44100, 48000, 88200, 96000})
    {
        SCOPED_TRACE(rate);
        // Changing the rate recooks the decay top, e.g. 44100 * 0.001 * 5000 = 220500 samples, the
        // table's value, and 96000 gives 480000; it still reads Sustain.
        inst->plugin->setSampleRate((float)rate);
        EXPECT_EQ(param(kVCADecy)->getIntParameter(), (int)(rate * 0.001 * 5000.0));
        EXPECT_EQ(display(kVCADecy), "Sustain");
    }
    EXPECT_EQ(display(kVCAAttk), "1"); // 96 samples at 96 kHz show 1 ms
    // The loop ends at 96 kHz, so 10 ms is 960 samples and 960 samples convert back to 10 ms.
    EXPECT_EQ(synth().ms2samples(10.0), 960);
    EXPECT_EQ(synth().samples2ms(960), 10);
}

TEST_F(CookTest, GlobalModeCopiesTheSelectedPad)
{
    set(kSelector, 2.0f / 15.0f + 1e-4f);
    ASSERT_EQ(synth().getSelectedPad(), 2);
    // Pad 5 has its own crunch before Global goes on.
    set(5 * 26 + kCrunch, 0.0f);
    set(2 * 26 + kCrunch, 0.5f);
    set(kGlobal, 1.0f);
    // Switching on copies kinds 2..21 and cooks the copies in the same pass.
    for (int p = 0; p < 16; ++p)
    {
        // Pad 5's own 0.0 is overwritten: every pad reads pad 2's 0.5, shows 17 and has crunch on.
        EXPECT_EQ(param(p * 26 + kCrunch)->getFloatParameter(), 0.5f) << p;
        EXPECT_EQ(display(p * 26 + kCrunch), "17") << p;
        EXPECT_EQ(synth().getPadCrunchOn(p), 1);
    }
    // An edit of the selected pad reaches all pads in one pass; Level is not copied.
    set(2 * 26 + kVCFCut, 0.25f);
    set(2 * 26 + kLevel, 0.3f);
    for (int p = 0; p < 16; ++p)
    {
        // Cutoff 0.25 cooks to 124 on every pad, a quarter of the 496 that 1.0 gives in the table.
        EXPECT_EQ(param(p * 26 + kVCFCut)->getIntParameter(), 124) << p;
        if (p != 2)
        {
            // The other pads keep Level at 1.0 while pad 2 holds 0.3.
            EXPECT_EQ(param(p * 26 + kLevel)->getFloatParameter(), 1.0f);
        }
    }
}

// Solo sounds through the Mute parameters whoever writes it: the engine
// alone (no plug-in call), the host and a MIDI controller give the same
// pads, with the window never opened.
TEST_F(CookTest, SoloRulesLiveInTheEngine)
{
    enum Source { kEngine, kHost, kMidi };
    // There are three ways to write one Mute or Solo index: straight into the engine's parameter
    // followed by a cook pass, through setParameter, or as a MIDI controller.
    auto write = [&](Source source, int index, float value) {
        if (source == kEngine)
        {
            param(index)->setFloatParameter(value);
            param(index)->setDirty(true);
            synth().cookParameters(false);
        }
        else
        {
            // For MIDI the channel is the pad (index / 26) and the controller is 75 plus the kind;
            // 1.0 sends 127 and any other value sends 0.
            if (source == kHost)
                inst->plugin->setParameter(index, value);
            else
                inst->midi({midiEvent(0xB0 | (index / 26), 75 + index % 26, value == 1.0f ? 127 : 0)});
            // A short render lets the instance apply the host or MIDI write before the flags are
            // read.
            inst->render(16);
        }
    };
    auto mutes = [&]() {
        // Packs each pad's flag into bit p of a 16-bit mask, so one comparison checks all pads.
        uint32_t m = 0;
        for (int p = 0; p < 16; ++p)
            m |= (uint32_t)synth().getPadMute(p) << p;
        return m;
    };
    auto solos = [&]() {
        uint32_t m = 0;
        for (int p = 0; p < 16; ++p)
            m |= (uint32_t)synth().getPadSolo(p) << p;
        return m;
    };
    struct Step { int pad, kind; float value; uint32_t solosAfter, mutesAfter; };
    // Steps run in order on one instance. A solo mutes every other pad. Taking a solo off mutes
    // that pad while another stays soloed. Muting the only soloed pad clears all. The last solo
    // off unmutes every pad, including pad 7's earlier mute.
    const Step steps[] = {
        {3, kSolo, 1.0f, 1u << 3, 0xFFFFu & ~(1u << 3)},
        {5, kSolo, 1.0f, (1u << 3) | (1u << 5), 0xFFFFu & ~((1u << 3) | (1u << 5))},
        {5, kSolo, 0.0f, 1u << 3, 0xFFFFu & ~(1u << 3)},
        {3, kMute, 1.0f, 0, 0},
        {7, kMute, 1.0f, 0, 1u << 7},
        {7, kSolo, 1.0f, 1u << 7, 0xFFFFu & ~(1u << 7)},
        {7, kSolo, 0.0f, 0, 0},
    };
    for (Source source : {kEngine, kHost, kMidi})
    {
        // A fresh instance per source starts every run with no pad muted or soloed.
        inst = std::make_unique<Instance>(services);
        ASSERT_FALSE(inst->editor().isOpen());
        for (const Step& s : steps)
        {
            SCOPED_TRACE(::testing::Message() << "source " << source << ", pad " << s.pad << " kind " << s.kind);
            write(source, s.pad * 26 + s.kind, s.value);
            EXPECT_EQ(solos(), s.solosAfter);
            EXPECT_EQ(mutes(), s.mutesAfter);
            if (source == kEngine)
                continue;
            // The host reads what the engine made of it.
            for (int p = 0; p < 16; ++p)
            {
                // Each pad reads back as 0.0 or 1.0, matching bit p of the expected masks.
                EXPECT_EQ(inst->plugin->getParameter(p * 26 + kMute), (float)((s.mutesAfter >> p) & 1u)) << p;
                EXPECT_EQ(inst->plugin->getParameter(p * 26 + kSolo), (float)((s.solosAfter >> p) & 1u)) << p;
            }
        }
    }
}

TEST_F(CookTest, KitsKeepTheirMuteAndSoloAsStored)
{
    // A kit whose soloed pad is also muted round-trips: loading runs no rules.
    set(4 * 26 + kSolo, 1.0f);
    // Mute is written on the parameter without a cook, so the rules never see it and the chunk
    // stores pad 4 as both soloed and muted.
    param(4 * 26 + kMute)->setFloatParameter(1.0f);
    void* data = nullptr;
    const VstInt32 size = inst->plugin->getChunk(&data);
    ASSERT_GT(size, 0);
    std::vector<unsigned char> kit((unsigned char*)data, (unsigned char*)data + size);
    set(4 * 26 + kSolo, 0.0f);
    ASSERT_EQ(inst->plugin->setChunk(kit.data(), size), 0);
    EXPECT_EQ(synth().getPadSolo(4), 1);
    EXPECT_EQ(synth().getPadMute(4), 1);
    // Pad 3 was muted by the solo on pad 4 when the kit was taken.
    EXPECT_EQ(synth().getPadMute(3), 1);
}
