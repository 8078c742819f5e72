// Engine: templates, voice allocation, choke groups, modes, panic, resets.
#include "zf838_testutil.h"

#include "PluginFramework/PatchMemory/zorvpatchmemory.h"

#include <gtest/gtest.h>

#include <random>

using namespace zf838;
using namespace zf838test;

namespace {

// Fixture that loads the same one-second constant sample into all 16 pads, so any pad a test
// strikes has sound; the helpers drive the synth directly with note commands rather than through
// MIDI events.
class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        inst = std::make_unique<Instance>(services);
        ASSERT_NE(inst->plugin, nullptr);
        // 44100 frames at 10000, so a voice that sounds gives non-zero output through every render
        // these tests make.
        std::string path = dir.file("long.wav", makeWav(constantSamples(44100, 10000)));
        for (int p = 0; p < 16; ++p)
            inst->loadPad(p, path, services);
    }
    CZorvZF838synth& synth() { return inst->synth(); }
    void note(int n, int vel = 100) { synth().processGlobalCommand(CZorvAudioPluginCommand(kNoteOnCommand, n, 0.0, vel, -1)); }
    void off(int n) { synth().processGlobalCommand(CZorvAudioPluginCommand(kNoteOffCommand, n, 0.0, 0, -1)); }
    // Each write goes through the plugin and is followed by settle before any test inspects the
    // engine.
    void set(int index, float v)
    {
        inst->plugin->setParameter(index, v);
        inst->settle();
    }
    // Counts the voices a pad holds by walking its list along kListType0 links from the root; an
    // empty list has a null root and gives 0.
    int padCount(int pad)
    {
        int n = 0;
        CZorvNodeList& list = synth().getList(kPadListBase + pad);
        for (const CZorvNode* p = list.getPtrRoot(); p; p = p->getNext(kListType0))
            ++n;
        return n;
    }

    CMacScriptedServices services;
    TempDir dir;
    std::unique_ptr<Instance> inst;
};

} // namespace

// Parameters are 16 pad rows of 26 followed by four globals at 416 to 419, 420 in all: index 234
// is 9 x 26 + 0, so "10Output", and 259 is 9 x 26 + 25, so "10Solo".
TEST(Templates, TableOfNamesLabelsAndDefaults)
{
    struct Case { int index; const char* name; const char* label; float def; bool interp; };
    const Case cases[] = {
        {0, "1Output", "Channel", 0.0f, false}, {1, "1Choke Group", "Group", 0.0f, false},
        {2, "1Note Off Mode", "", 0.0f, false},  {4, "1Crunch", "Bits", 1.0f, true},
        {5, "1VSO Trn", "Semitones", 0.5f, false}, {12, "1VCF Cut", "%", 1.0f, true},
        {25, "1Solo", "", 0.0f, true},           {26, "2Output", "Channel", 0.0f, false},
        {234, "10Output", "Channel", 0.0f, false}, {236, "10Note Off Mode", "", 0.0f, false},
        {259, "10Solo", "", 0.0f, true},         {415, "16Solo", "", 0.0f, true},
        {416, "MaxVoices", "Voices", 1.0f, false}, {417, "Selector", "Pad", 0.0f, false},
        {418, "MasterVol", "%", 0.5f, true},     {419, "Global", "%", 0.0f, false},
    };
    guistate::CZorvAudioPluginHost host;
    CZorvZF838synth synth(&host);
    CZorvAudioPluginPatchMemory* mem = synth.getPatchMemory();
    ASSERT_EQ(mem->getNumPatches(), 1);
    ASSERT_EQ(mem->getNumParameters(), 420);
    char name[300];
    mem->getPtrPatch(0)->getPatchName(name);
    EXPECT_STREQ(name, "ZF838 Kit 1");
    CZorvAudioPluginParameter** p = mem->getPtrParameters(0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(p[c.index]->getID(), c.index);
        EXPECT_STREQ(p[c.index]->getPtrName(), c.name);
        EXPECT_STREQ(p[c.index]->getPtrLabel(), c.label);
        EXPECT_EQ(p[c.index]->getFloatParameter(), c.def);
        EXPECT_EQ(p[c.index]->getInterpolated(), c.interp);
    }
    // Every pad row is alike, every value starts dirty, and the pads'
    // defaults are those of the table.
    const float defaults[26] = {0, 0, 0, 0, 1, 0.5f, 0.5f, 0, 1, 0, 0.5f, 0, 1, 0, 0, 1, 0, 0.5f, 0, 1, 0, 0, 1, 0.5f, 0, 0};
    // i % 26 finds each pad parameter's place in its row: i = 30 gives 4, Crunch, whose default is
    // 1; only dirtiness is checked for the four globals.
    for (int i = 0; i < 420; ++i)
    {
        EXPECT_TRUE(p[i]->getDirty());
        if (i < 416)
        {
            EXPECT_EQ(p[i]->getFloatParameter(), defaults[i % 26]) << i;
        }
    }
    // Fresh engine: not ready, no current patch, null tables and editor.
    EXPECT_EQ(synth.queryState(), 0);
    EXPECT_EQ(synth.getCurrentPatch(), -1);
    EXPECT_EQ(synth.getPtrAmpModTable(), nullptr);
    EXPECT_EQ(synth.getPtrFilterTable(0), nullptr);
    EXPECT_EQ(synth.getPtrEditor(), nullptr);
    EXPECT_EQ(synth.getKitBuffer(), nullptr);
    EXPECT_EQ(synth.getPadWave(0), nullptr);
}

// EXPECT_DEATH reads the message as a regular expression that must match what the failed assertion
// prints.
TEST(EngineDeathTest, NullHostStops)
{
    EXPECT_DEATH({ CZorvZF838synth synth(nullptr); }, "zf838synth.cpp:20: failed assertion `ptrHost!=NULL'");
}

// Two strikes on a poly pad stack two voices; the note-off releases the root of note 36's list,
// its oldest voice, and the voice left under the note is the last one in pad 0's list.
TEST_F(EngineTest, PolyPadStacksVoicesAndReleasesTheOldest)
{
    set(kPolyMode, 1.0f);
    note(36);
    note(36);
    EXPECT_EQ(padCount(0), 2);
    const int oldest = synth().getList(36).getPtrRoot()->getNodeID();
    off(36);
    EXPECT_EQ(synth().getVoiceNote(oldest), -1);
    EXPECT_EQ(synth().getList(36).getPtrRoot()->getNodeID(), synth().getList(kPadListBase).getPtrLast()->getNodeID());
    EXPECT_TRUE(synth().checkListInvariants());
}

TEST_F(EngineTest, MonoPadRetriggersItsOwnVoice)
{
    note(36);
    note(36);
    EXPECT_EQ(padCount(0), 1);
    EXPECT_TRUE(synth().checkListInvariants());
}

// Notes 36 to 50 spread 64 strikes over pads 0 to 14, 4 of them on pad 14, emptying the free list;
// note 51 is pad 15, and it takes the root of pad 14's list, the highest pad holding voices.
TEST_F(EngineTest, FullPoolStealsTheOldestVoiceOfTheHighestPad)
{
    for (int p = 0; p < 16; ++p)
        set(p * 26 + kPolyMode, 1.0f);
    for (int i = 0; i < 64; ++i)
        note(36 + (i % 15)); // pads 0..14
    EXPECT_EQ(synth().getList(kFreeList).getPtrRoot(), nullptr);
    const int victim = synth().getList(kPadListBase + 14).getPtrRoot()->getNodeID();
    note(51); // pad 15 has no voice: takes pad 14's oldest
    EXPECT_EQ(synth().getVoicePad(victim), 15);
    EXPECT_TRUE(synth().checkListInvariants());
}

// 0.2 puts both pads in choke group 0, and a grouped pad reads as mono even with Poly Mode on; the
// group's slot holds its last voice, which pad 1's note takes over from pad 0.
TEST_F(EngineTest, ChokeGroupCutsTheGroupsLastVoice)
{
    set(0 * 26 + kChokeGroup, 0.2f);
    set(1 * 26 + kChokeGroup, 0.2f);
    set(1 * 26 + kPolyMode, 1.0f); // a grouped pad stays mono
    EXPECT_EQ(synth().getPadChokeGroup(0), 0);
    EXPECT_EQ(synth().getPadPoly(1), 0);
    note(36);
    const int v = synth().getChokeSlot(0);
    ASSERT_GE(v, 0);
    note(37);
    EXPECT_EQ(synth().getVoicePad(v), 1);
    EXPECT_EQ(padCount(0), 0);
    EXPECT_EQ(synth().getVoiceNote(v), 37);
    // Leaving the group restores the pad's own Poly Mode.
    set(1 * 26 + kChokeGroup, 0.0f);
    EXPECT_EQ(synth().getPadPoly(1), 1);
    EXPECT_TRUE(synth().checkListInvariants());
}

TEST_F(EngineTest, StaleChokeSlotNeverCutsAnotherPad)
{
    // Three voices. Pad 16 (group 1) plays on voice 0; pads 1 and 2 take the
    // other two; pad 6 (poly) then steals voice 0 by the highest-pad rule.
    set(kMaxVoices, 2.0f / 63.0f + 1e-6f);
    ASSERT_EQ(synth().getVoiceCount(), 3);
    set(15 * 26 + kChokeGroup, 0.2f);
    set(14 * 26 + kChokeGroup, 0.2f);
    set(5 * 26 + kPolyMode, 1.0f);
    note(51);
    // Note 51 is pad 15, in group 0, on voice 0; note 41 is pad 5, which is poly, and it takes
    // voice 0 back, which must clear the group's slot to -1.
    ASSERT_EQ(synth().getChokeSlot(0), 0);
    note(36);
    note(37);
    note(41);
    ASSERT_EQ(synth().getVoicePad(0), 5);
    EXPECT_EQ(synth().getChokeSlot(0), -1);
    // A voice ends and frees up; the next group note takes it and leaves
    // pad 6 alone.
    synth().voiceIsFree(2, 1);
    note(50);
    EXPECT_EQ(synth().getVoicePad(0), 5);
    EXPECT_EQ(synth().getVoicePad(2), 14);
    EXPECT_EQ(synth().getChokeSlot(0), 2);
    EXPECT_TRUE(synth().checkListInvariants());
}

// One voice only: note 40, pad 4, takes voice 0 from pad 0.
TEST_F(EngineTest, SingleVoiceTakesVoiceZero)
{
    set(kMaxVoices, 0.0f);
    ASSERT_EQ(synth().getVoiceCount(), 1);
    note(36);
    note(40);
    EXPECT_EQ(synth().getVoicePad(0), 4);
    EXPECT_EQ(padCount(0), 0);
    EXPECT_TRUE(synth().checkListInvariants());
}

// Changing Max Voices drops held notes: pad 0's voice is gone and all 32 voices are on the free
// list.
TEST_F(EngineTest, MaxVoicesPanicsAndLimitsThePool)
{
    note(36);
    set(kMaxVoices, 0.5f);
    EXPECT_EQ(synth().getVoiceCount(), 32);
    EXPECT_EQ(padCount(0), 0);
    int nFree = 0;
    for (const CZorvNode* n = synth().getList(kFreeList).getPtrRoot(); n; n = n->getNext(kListType0))
        ++nFree;
    EXPECT_EQ(nFree, 32);
    // Raising the count again brings voices set up at the current rate.
    inst->plugin->setSampleRate(48000.0f);
    set(kMaxVoices, 1.0f);
    for (int v = 0; v < 64; ++v)
        EXPECT_EQ(synth().getVoice(v).getSampleRate(), 48000);
}

// A muted pad keeps its voice in its list while its output is zero; unmuting makes the same voice
// audible in the next render.
TEST_F(EngineTest, MutedPadAdvancesSilently)
{
    set(kMute, 1.0f);
    inst->midi({midiEvent(0x90, 36, 127)});
    auto out = inst->render(200);
    EXPECT_TRUE(allZero(out[0]));
    EXPECT_EQ(padCount(0), 1);
    set(kMute, 0.0f);
    out = inst->render(10);
    EXPECT_FALSE(allZero(out[0]));
}

TEST_F(EngineTest, PanicSilencesAndForgetsNotes)
{
    note(36);
    note(40);
    synth().panic();
    // -1 here shows no voice is left under note 36.
    EXPECT_EQ(synth().dynamicDeallocate(36), -1);
    auto out = inst->render(64);
    EXPECT_TRUE(allZero(out[0]));
    EXPECT_TRUE(synth().checkListInvariants());
}

TEST_F(EngineTest, RandomisedSequencesKeepTheListsConsistent)
{
    // The fixed seed makes the 3000 steps repeatable: 40 % note-ons with velocity 1 to 127, 20 %
    // note-offs, 10 % writes to one of a pad's first four parameters, 10 % Max Voices changes and
    // 20 % runs of 50 frames.
    std::mt19937 rng(838);
    for (int step = 0; step < 3000; ++step)
    {
        const int what = rng() % 10;
        const int pad = rng() % 16;
        if (what < 4)
            note(36 + pad, 1 + rng() % 127);
        else if (what < 6)
            off(36 + pad);
        else if (what == 6)
            set(pad * 26 + (int)(rng() % 4), (float)(rng() % 1000) / 999.0f);
        else if (what == 7)
            set(kMaxVoices, (float)(rng() % 64) / 63.0f);
        else
        {
            // Scratch output for generate_synth; what it holds is never checked, only the lists
            // afterwards.
            double frame[6] = {};
            for (int i = 0; i < 50; ++i)
                synth().generate_synth(i, frame);
        }
        ASSERT_TRUE(synth().checkListInvariants()) << "step " << step;
    }
}

TEST_F(EngineTest, EffectsOrderAndMasterGain)
{
    // The master gain at the default master volume of 0.5.
    EXPECT_NEAR(synth().getMasterGain(), 0.3161, 1e-3);
    // Crunch to 1 bit turns every value below full scale into 0: silence.
    set(kCrunch, 0.0f);
    EXPECT_EQ(synth().getPadCrunchOn(0), 1);
    inst->midi({midiEvent(0x90, 36, 127)});
    auto out = inst->render(200);
    EXPECT_TRUE(allZero(out[0]));
    // Crunch off, drive on: louder than clean, bounded by the clipper.
    set(kCrunch, 1.0f);
    auto clean = inst->render(200);
    set(kDrive, 1.0f);
    auto driven = inst->render(200);
    // Sample 150 is well inside the held constant sample, so the driven and clean renders compare
    // steady levels, and the driven one must not exceed the master gain.
    EXPECT_GT(std::fabs(driven[0][150]), std::fabs(clean[0][150]));
    EXPECT_LE(std::fabs(driven[0][150]), synth().getMasterGain() + 1e-6);
}
