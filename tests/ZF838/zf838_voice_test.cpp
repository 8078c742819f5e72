// The drum voice: envelopes, velocity, pan, pitch and filter rules, the end
// of a note.
#include "zf838_testutil.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zf838;
using namespace zf838test;

namespace {

// Each test gets its own instance. load writes a mono 16-bit WAV of one constant value and puts it
// on pad 0 through the scripted dialog. start sends note 36 straight to the engine, and run calls
// generate_synth once per frame.
class VoiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        inst = std::make_unique<Instance>(services);
        ASSERT_NE(inst->plugin, nullptr);
    }
    CZorvZF838synth& synth() { return inst->synth(); }
    void load(size_t frames, uint32_t rate = 44100, int value = 16000)
    {
        inst->loadPad(0, dir.file("v.wav", makeWav(constantSamples(frames, value), 1, 16, rate)), services);
    }
    // Starts a note on pad 1 and returns its voice.
    CZorvZF838voice& start(int velocity = 127)
    {
        synth().processGlobalCommand(CZorvAudioPluginCommand(kNoteOnCommand, 36, 0.0, velocity, -1));
        // The new voice is taken to be the last node of pad 0's list, which must not be empty
        // after the note on.
        nVoice = synth().getList(kPadListBase).getPtrLast()->getNodeID();
        return synth().getVoice(nVoice);
    }
    void off() { synth().processGlobalCommand(CZorvAudioPluginCommand(kNoteOffCommand, 36, 0.0, 0, -1)); }
    // Renders n frames of the engine directly; returns the left channel.
    std::vector<double> run(int n)
    {
        std::vector<double> left;
        for (int i = 0; i < n; ++i)
        {
            double frame[6] = {};
            synth().generate_synth(i, frame);
            left.push_back(frame[0]);
        }
        return left;
    }
    void set(int k, float v)
    {
        inst->plugin->setParameter(k, v);
        // Without settle, the write would wait for the next block and the checks that follow would
        // see the old value.
        inst->settle();
    }
    // A voice still holds pad 0 while it plays; once it is handed back its pad changes, so this
    // turns false.
    bool sounding() { return synth().getVoicePad(nVoice) == 0; }

    CMacScriptedServices services;
    TempDir dir;
    std::unique_ptr<Instance> inst;
    int nVoice = -1;
};

} // namespace

TEST_F(VoiceTest, DefaultsHoldAfterAOneMillisecondAttackAndEndWithTheSample)
{
    load(1000);
    CZorvZF838voice& v = start();
    EXPECT_EQ(v.getFilterEngaged(), 0);
    EXPECT_EQ(v.getHold(), 1);
    // At 44.1 kHz 1 ms is 44.1 frames, so 44 frames and then one more reach the attack's end.
    run(44);
    run(1);
    EXPECT_NEAR(v.getAmpValue(), 1.0, 1e-12); // the attack's end
    run(1);
    EXPECT_EQ(v.getAmpValue(), 1.0);           // the held sustain
    off(); // "Ignore" with a held decay: nothing changes
    run(100);
    EXPECT_DOUBLE_EQ(v.getAmpValue(), 1.0);
    // 44 + 1 + 1 + 100 = 146 frames have run, so 853 more leave the voice one frame short of the
    // 1000-frame sample.
    run(1000 - 146 - 1);
    EXPECT_TRUE(sounding());
    run(1);
    EXPECT_FALSE(sounding()); // handed back on the sample the data ends
    EXPECT_TRUE(synth().checkListInvariants());
}

TEST_F(VoiceTest, NoteOffModeFadesInFiveMilliseconds)
{
    load(40000);
    set(kNoteOffMode, 1.0f);
    start();
    run(100);
    off();
    // 5 ms at 44.1 kHz is 220.5 frames, so after 220 frames the voice is either freed or still in
    // state 4, and one more frame frees it.
    run(220);
    EXPECT_TRUE(sounding() == false || synth().getVoice(nVoice).queryState() == 4);
    run(1);
    EXPECT_FALSE(sounding());
}

TEST_F(VoiceTest, DecayBelowTheTopReleasesOverTheDecayTime)
{
    load(44100);
    set(kVCADecy, 0.1f); // (0.01 x 4999 + 1) ms
    const int decay = synth().getParameters()[kVCADecy]->getIntParameter();
    CZorvZF838voice& v = start();
    EXPECT_EQ(v.getHold(), 0);
    // Half the decay value past the attack, the level must sit near the middle of its fall.
    run(44 + decay / 2);
    const double half = v.getAmpValue();
    EXPECT_NEAR(half, 0.5, 0.01);
    off(); // "Ignore" without hold: release of the decay's length from here
    run(decay - 2);
    EXPECT_TRUE(sounding());
    run(3);
    EXPECT_FALSE(sounding());
}

TEST_F(VoiceTest, VelocityAmount)
{
    load(10000);
    set(kVCAVel, 1.0f);
    CZorvZF838voice& v = start(64);
    run(60);
    // 0.007874015748031 is 1/127, so velocity 64 at full amount gives a level of 64/127, about
    // 0.504.
    EXPECT_NEAR(v.getAmpValue(), 64 * 0.007874015748031, 1e-12);
    set(kVCAVel, 0.0f);
    CZorvZF838voice& w = start(64);
    run(60);
    // At amount 0 the same velocity leaves the level at 1.0.
    EXPECT_DOUBLE_EQ(w.getAmpValue(), 1.0);
}

TEST_F(VoiceTest, LevelZeroIsSilentButRunsToTheEnd)
{
    load(500);
    set(kLevel, 0.0f);
    start();
    // Every one of the 499 frames is silent, yet the voice keeps its pad; frame 500 ends it like
    // any other.
    auto left = run(499);
    for (double x : left)
        EXPECT_EQ(x, 0.0);
    EXPECT_TRUE(sounding());
    run(1);
    EXPECT_FALSE(sounding());
}

TEST_F(VoiceTest, PanGainsAndMonoOutput)
{
    load(1000);
    CZorvZF838voice& v = start();
    // At centre pan each side gets 0.5, scaled by 2^-15 for 16-bit samples.
    EXPECT_EQ(v.getLeftGain(), 0.5 / 32768.0);
    EXPECT_EQ(v.getRightGain(), 0.5 / 32768.0);
    set(kPan, 0.0f);
    // Pan 0 sends everything left.
    EXPECT_EQ(v.getLeftGain(), 1.0 / 32768.0);
    EXPECT_EQ(v.getRightGain(), 0.0);
    // A mono output ignores pan: value x 2^-15.
    set(kOutput, 0.25f);
    start();
    run(60);
    double frame[6] = {};
    synth().generate_synth(0, frame);
    const double amp = synth().getPtrAmpModTable()[4096];
    // With kOutput at 0.25 the voice sounds on output 2 alone, while output 0 stays silent.
    EXPECT_NEAR(frame[2], 16000.0 * amp / 32768.0 * synth().getMasterGain(), 1e-9);
    EXPECT_EQ(frame[0], 0.0);
}

TEST_F(VoiceTest, PitchFromPadRateTransposeAndEnvelope)
{
    load(40000, 22050);
    CZorvZF838voice& v = start();
    // A 22050 Hz pad played at 44100 Hz steps half a frame per sample, which is 4096 / 2 = 2048.
    EXPECT_EQ(v.getPlayer().getIncrement(), 2048u);
    set(kVSOTrn, 0.5f + 12.0f / 48.0f + 1e-4f);
    EXPECT_EQ(synth().getParameters()[kVSOTrn]->getIntParameter(), 1200);
    EXPECT_NEAR((double)v.getPlayer().getIncrement(), 4096.0, 1.0);
    set(kVSOTrn, 0.5f);

    // Pitch envelope at full depth, held at 1.0: two octaves up.
    set(kVSOEG, 1.0f);
    start();
    run(100);
    // Full depth with the envelope at 1.0 gives 2048 x 4.
    EXPECT_NEAR((double)v.getPlayer().getIncrement(), 2048.0 * 4.0, 2.0);
    set(kVSOEG, 0.0f); // depth -1
    start();
    run(100);
    EXPECT_NEAR((double)v.getPlayer().getIncrement(), 2048.0 / 4.0, 1.0);
}

TEST_F(VoiceTest, FilterEngagesWhenItsEnvelopeDepthMoves)
{
    load(40000);
    CZorvZF838voice& v = start();
    EXPECT_EQ(v.getFilterEngaged(), 0);
    set(kVCFEG, 0.25f); // depth -0.5 during the note
    EXPECT_EQ(v.getFilterEngaged(), 1);
    set(kVCFEG, 0.5f);
    // With the depth back at the centre the filter disengages, and moving the cutoff to 0.5
    // engages it again.
    EXPECT_EQ(v.getFilterEngaged(), 0);
    set(kVCFCut, 0.5f);
    EXPECT_EQ(v.getFilterEngaged(), 1);
}

TEST_F(VoiceTest, RetriggerKeepsAnUnreleasedLevel)
{
    load(40000);
    CZorvZF838voice& v = start();
    run(100);
    start(); // mono pad: the same voice restarts from its held level
    EXPECT_EQ(&synth().getVoice(nVoice), &v);
    run(1);
    // The restarted voice stays at 1.0 instead of attacking from 0.
    EXPECT_DOUBLE_EQ(v.getAmpValue(), 1.0);

    set(kNoteOffMode, 1.0f);
    start();
    run(10);
    off();
    run(50); // releasing
    start();
    run(1);
    EXPECT_EQ(v.getAmpValue(), 0.0); // a released voice starts again from 0
}

TEST(Voice, InitWithoutEngineFails)
{
    CZorvZF838voice v;
    // The call fails with 71 but still records the rate, and the pad stays at -1.
    EXPECT_EQ(v.init(44100, nullptr, 0), 71);
    EXPECT_EQ(v.getSampleRate(), 44100);
    EXPECT_EQ(v.getPad(), -1);
}
