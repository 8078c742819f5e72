// Cooking: values into engine units, display texts and engine state.
#include "zf838_testutil.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zf838;
using namespace zf838test;

namespace {

class CookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        inst = std::make_unique<Instance>(services);
        ASSERT_NE(inst->plugin, nullptr);
    }
    CZorvZF838synth& synth() { return inst->synth(); }
    CZorvAudioPluginParameter* param(int i) { return synth().getParameters()[i]; }
    std::string display(int i) { return param(i)->getPtrDisplay(); }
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
    EXPECT_EQ(synth().getPadCrunchOn(0), 1);
    EXPECT_EQ(synth().getBitCrusher(0).getScale(), 1.0);
    EXPECT_EQ(synth().getBitCrusher(0).getInverse(), 1.0);
    set(kCrunch, 1.0f);
    EXPECT_EQ(synth().getPadCrunchOn(0), 0);

    set(kDrive, 0.5f);
    EXPECT_EQ(synth().getPadDriveOn(0), 1);
    set(kDrive, 0.0f);
    EXPECT_EQ(display(kDrive), "Off");
    EXPECT_EQ(synth().getPadDriveOn(0), 0);
    EXPECT_DOUBLE_EQ(synth().getOverdrive(0).getPreamp(), 3.1622776601683795); // kept

    set(kPolyMode, 1.0f);
    set(kChokeGroup, 0.2f);
    EXPECT_EQ(synth().getPadPoly(0), 0);
    set(kChokeGroup, 0.0f);
    EXPECT_EQ(synth().getPadPoly(0), 1);

    set(kMasterVol, 1.0f);
    EXPECT_EQ(synth().getMasterGain(), (double)synth().getPtrAmpModTable()[4096]);
    set(kMasterVol, 0.5f);
    EXPECT_NEAR(synth().getMasterGain(), 0.316, 1e-3);
}

TEST_F(CookTest, GuardedKindKeepsItsTextOnAnEqualWrite)
{
    set(kNoteOffMode, 1.0f);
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
        inst->plugin->setSampleRate((float)rate);
        EXPECT_EQ(param(kVCADecy)->getIntParameter(), (int)(rate * 0.001 * 5000.0));
        EXPECT_EQ(display(kVCADecy), "Sustain");
    }
    EXPECT_EQ(display(kVCAAttk), "1"); // 96 samples at 96 kHz show 1 ms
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
        EXPECT_EQ(param(p * 26 + kCrunch)->getFloatParameter(), 0.5f) << p;
        EXPECT_EQ(display(p * 26 + kCrunch), "17") << p;
        EXPECT_EQ(synth().getPadCrunchOn(p), 1);
    }
    // An edit of the selected pad reaches all pads in one pass; Level is not copied.
    set(2 * 26 + kVCFCut, 0.25f);
    set(2 * 26 + kLevel, 0.3f);
    for (int p = 0; p < 16; ++p)
    {
        EXPECT_EQ(param(p * 26 + kVCFCut)->getIntParameter(), 124) << p;
        if (p != 2)
        {
            EXPECT_EQ(param(p * 26 + kLevel)->getFloatParameter(), 1.0f);
        }
    }
}
