// The YP646 engine: tables, voice allocation and stealing, bend, volume, LFO,
// resets, and the voice lists' invariants under random MIDI.
#include "yp646_engine_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

using namespace yp646;
using namespace yp646test;

namespace {

// Busy and free lists partition the voices in use, and a voice's note word
// and the note lists agree.
void checkInvariants(CZorvYP646Synth& s)
{
    std::set<int> seen;
    int busy = 0;
    for (CZorvNode* p = s.getBusyList().getPtrRoot(); p != nullptr; p = p->getNext(kListType0))
    {
        ASSERT_LE(++busy, kNumVoices);
        ASSERT_TRUE(seen.insert(p->getNodeID()).second) << "voice twice in the lists";
    }
    int free = 0;
    for (CZorvNode* p = s.getFreeList().getPtrRoot(); p != nullptr; p = p->getNext(kListType0))
    {
        ASSERT_LE(++free, kNumVoices);
        ASSERT_TRUE(seen.insert(p->getNodeID()).second) << "voice twice in the lists";
        ASSERT_EQ(p->getListData1(kListType0), -1);
    }
    ASSERT_EQ((int)seen.size(), s.getMaxVoices());
    for (int id : seen)
        ASSERT_LT(id, s.getMaxVoices());
    int held = 0;
    for (int n = 0; n < 128; ++n)
        for (CZorvNode* p = s.getNoteList(n).getPtrRoot(); p != nullptr; p = p->getNext(kListType1))
        {
            ASSERT_LE(++held, kNumVoices);
            ASSERT_EQ(p->getListData1(kListType0), n);
        }
    int words = 0;
    for (CZorvNode* p = s.getBusyList().getPtrRoot(); p != nullptr; p = p->getNext(kListType0))
        words += p->getListData1(kListType0) != -1 ? 1 : 0;
    ASSERT_EQ(words, held);
}

} // namespace

TEST(YP646Engine, TableSpotValues)
{
    Engine e;
    CZorvYP646Synth& s = *e.synth;
    EXPECT_NEAR(s.getNoteFreq(0), 8.1757994, 1e-5);
    EXPECT_NEAR(s.getNoteFreq(69), 440.0, 1e-3);
    EXPECT_NEAR(s.getNoteFreq(127), 12543.85, 0.02);
    EXPECT_GT(s.getNoteFreq(171), s.getNoteFreq(170));
    EXPECT_EQ(s.getTableSize(60), 0);
    EXPECT_EQ(s.getTableOffset(60), 0);

    const float* a = s.getLogTable();
    EXPECT_EQ(a[0], 0.0f);
    EXPECT_FLOAT_EQ(a[4096], 1.0f);
    EXPECT_NEAR(a[2048], 0.35278, 1e-4);
    EXPECT_NEAR(a[1], 1.0132e-5, 1e-8);
    EXPECT_NEAR(a[1351], 0.0887, 1e-4);

    const float* p = s.getPitchModTable();
    EXPECT_FLOAT_EQ(p[9600], 1.0f);
    EXPECT_NEAR(p[10800], 2.0f, 1e-5);
    EXPECT_NEAR(p[8400], 0.5f, 1e-6);
    EXPECT_NEAR(p[0], std::pow(2.0, -8), 1e-7);

    EXPECT_EQ(s.getCoefficientTable()[0], 0.0f);
    EXPECT_EQ(s.getCoefficientTable()[2048], 0.5f);

    struct Spot
    {
        int shape, i;
        float v;
    } spots[] = {{kLfoSaw, 0, 0.0f},       {kLfoSaw, 1023, 1023 / 1023.5f}, {kLfoSaw, 1024, 1024 / 1023.5f - 2},
                 {kLfoSquare, 1023, 1.0f}, {kLfoSquare, 1024, -1.0f},       {kLfoTriangle, 511, 511 / 511.75f},
                 {kLfoTriangle, 512, 1.0f}, {kLfoTriangle, 1535, 1 - 1023 / 511.75f},
                 {kLfoTriangle, 1536, -1.0f}, {kLfoTriangle, 2047, 511 / 511.75f - 1},
                 {kLfoSine, 512, 1.0f},    {kLfoSine, 0, 0.0f}};
    for (Spot t : spots)
        EXPECT_NEAR(s.getLFOwavetable(t.shape)[t.i], t.v, 1e-6) << t.shape << " " << t.i;
    EXPECT_EQ(s.getLFOwavetable(4), nullptr);
    EXPECT_EQ(s.getLFOwavetable(-1), nullptr);
    EXPECT_EQ(s.getWaveFormPtr(), s.getLFOwavetable(kLfoSaw));
    filtertableParameters spec = voiceFilterSpecification();
    EXPECT_EQ(s.getFilterTable(1, spec), nullptr);
    EXPECT_NE(s.getFilterTable(0, spec), nullptr);
}

TEST(YP646Engine, SeventeenthNoteStealsTheOldest)
{
    Engine e;
    for (int n = 0; n < 16; ++n)
        e.noteOn(40 + n);
    e.render(100);
    EXPECT_EQ(e.synth->countBusy(), 16);
    const int oldest = e.synth->getBusyList().getPtrRoot()->getNodeID();
    EXPECT_EQ(e.synth->getVoiceNote(oldest), 40);
    e.noteOn(80);
    e.frame();
    EXPECT_EQ(e.synth->getVoiceNote(oldest), 80);
    EXPECT_EQ(e.synth->getBusyList().getPtrLast()->getNodeID(), oldest);
    EXPECT_TRUE(e.synth->getNoteList(40).isEmpty());
    // The stolen key's note-off finds no voice.
    e.noteOff(40);
    e.frame();
    EXPECT_EQ(e.synth->getVoice(oldest).getEG1().queryPhase(), kEnvAttack);
    checkInvariants(*e.synth);
}

TEST(YP646Engine, SameNoteTwiceAndNoteOffs)
{
    Engine e;
    e.noteOn(60);
    e.frame();
    e.noteOn(60);
    e.render(100);
    ASSERT_EQ(e.synth->countBusy(), 2);
    CZorvNode* first = e.synth->getBusyList().getPtrRoot();
    CZorvNode* second = first->getNext(kListType0);
    e.noteOff(60);
    e.frame();
    EXPECT_EQ(e.synth->getVoice(first->getNodeID()).getEG1().queryPhase(), kEnvRelease);
    EXPECT_EQ(e.synth->getVoice(second->getNodeID()).getEG1().queryPhase(), kEnvSustain);
    // A note-off nobody holds changes nothing.
    e.noteOff(61);
    e.frame();
    EXPECT_EQ(e.synth->getVoice(second->getNodeID()).getEG1().queryPhase(), kEnvSustain);
    // The second note-off releases the second voice.
    e.noteOff(60);
    e.frame();
    EXPECT_EQ(e.synth->getVoice(second->getNodeID()).getEG1().queryPhase(), kEnvRelease);
    checkInvariants(*e.synth);
}

TEST(YP646Engine, VoicesFreeThemselvesAfterTheRelease)
{
    Engine e;
    e.set(kEg1Release, 0.1f);  // (0.01 x 7990 + 10) ms
    e.noteOn(60);
    e.render(100);
    e.noteOff(60);
    e.render(44100 / 10);
    EXPECT_EQ(e.synth->countBusy(), 0);
    EXPECT_FALSE(e.synth->getVoice(0).isActive());
    checkInvariants(*e.synth);
}

TEST(YP646Engine, AllSoundOffFadesEveryVoiceAndAFadingVoiceTakenStartsFromRest)
{
    Engine e, fresh;
    for (int n = 0; n < 16; ++n)
        e.noteOn(40 + n);
    e.render(100);
    e.synth->sendGlobalCommand(0, kAllSoundOffController, 0.0, 0, -1);
    e.render(10);
    // Every voice still fades, none holds a key: a note-off finds nothing,
    // and a new note takes the oldest fading voice.
    EXPECT_EQ(e.synth->countBusy(), 16);
    EXPECT_TRUE(e.synth->getNoteList(40).isEmpty());
    const int oldest = e.synth->getBusyList().getPtrRoot()->getNodeID();
    e.noteOn(70);
    fresh.noteOn(70);
    const std::vector<float> out = e.render(300), alone = fresh.render(300);
    EXPECT_EQ(e.synth->getVoiceNote(oldest), 70);
    EXPECT_EQ(e.synth->getVoice(oldest).getNote(), 70);
    EXPECT_EQ(e.synth->countBusy(), 1);
    // Once the others have faded, it sounds as the note on a fresh engine.
    const int from = (int)(0.003 * 44100);
    EXPECT_EQ(std::vector<float>(out.begin() + from, out.end()), std::vector<float>(alone.begin() + from, alone.end()));
    checkInvariants(*e.synth);
}

TEST(YP646Engine, MaxVoicesDropsEverythingAtOnce)
{
    Engine e;
    for (int n = 0; n < 8; ++n)
        e.noteOn(50 + n);
    e.frame();
    e.set(kMaxVoices, 0.2f);  // int(0.2 x 15 + 1) = 4
    EXPECT_EQ(e.synth->getMaxVoices(), 4);
    EXPECT_EQ(e.synth->countBusy(), 0);
    EXPECT_EQ(e.frame(), 0.0f);
    checkInvariants(*e.synth);
    int expected = 0;
    for (CZorvNode* p = e.synth->getFreeList().getPtrRoot(); p != nullptr; p = p->getNext(kListType0))
        EXPECT_EQ(p->getNodeID(), expected++);
    // Only four notes sound now; the fifth steals.
    for (int n = 0; n < 5; ++n)
        e.noteOn(60 + n);
    e.frame();
    EXPECT_EQ(e.synth->countBusy(), 4);
    // Values outside 1..16 stay inside the 16 voices.
    e.synth->setGlobalParameter(30, 0.0, 99);
    EXPECT_EQ(e.synth->getMaxVoices(), 16);
    e.synth->setGlobalParameter(30, 0.0, -3);
    EXPECT_EQ(e.synth->getMaxVoices(), 1);
}

TEST(YP646Engine, PitchBend)
{
    Engine e;
    struct Case
    {
        int msb, cents;
    } cases[] = {{64, 0}, {127, 200}, {0, -203}, {96, 101}};
    for (Case c : cases)
    {
        e.bend(c.msb);
        e.frame();
        int cents = 0;
        e.synth->getPitchBend(cents);
        EXPECT_EQ(cents, c.cents) << c.msb;
    }
    e.set(kBendRange, 1.0f);
    e.bend(127);
    e.frame();
    int cents = 0;
    e.synth->getPitchBend(cents);
    EXPECT_EQ(cents, 1200);
}

TEST(YP646Engine, MainVolume)
{
    Engine e;
    struct Case
    {
        float v;
        double gain;
    } cases[] = {{0.5f, 0.70556}, {1.0f, 2.0}, {0.0f, 0.0}};
    for (Case c : cases)
    {
        e.set(kMainVolume, c.v);
        EXPECT_NEAR(e.synth->getMainVolume(), c.gain, 1e-4) << c.v;
    }
    e.synth->setGlobalParameter(32, 7.0, 0);
    EXPECT_NEAR(e.synth->getMainVolume(), 2.0, 1e-6);
    e.synth->setGlobalParameter(32, -1.0, 0);
    EXPECT_EQ(e.synth->getMainVolume(), 0.0);
}

TEST(YP646Engine, LfoOffAndOn)
{
    Engine e;
    e.set(kLfoFrequency, 1.0f);
    e.set(kLfoWave, 0.25f);  // 1: sine
    EXPECT_EQ(e.synth->getLfo().getTable(), e.synth->getLFOwavetable(kLfoSine));
    e.render(100);
    EXPECT_NE(e.synth->getModSourceTable()[kModLfo], 0.0);
    e.set(kLfoWave, 0.0f);
    EXPECT_EQ(e.synth->getModSourceTable()[kModLfo], 0.0);
    EXPECT_EQ(e.synth->getLfo().getPhase(), 0);
    e.render(10);
    EXPECT_EQ(e.synth->getModSourceTable()[kModLfo], 0.0);
    // Back on: from phase 0, the first value is entry 0 of the table.
    e.set(kLfoWave, 0.75f);  // 3: square
    e.frame();
    EXPECT_EQ(e.synth->getModSourceTable()[kModLfo], 1.0);
    // The wave numbers and the tables they play, in display order.
    const int shapes[5] = {-1, kLfoSine, kLfoSaw, kLfoSquare, kLfoTriangle};
    for (int w = 1; w <= 4; ++w)
    {
        e.synth->setGlobalParameter(28, 0.0, w);
        EXPECT_EQ(e.synth->getLfo().getTable(), e.synth->getLFOwavetable(shapes[w]));
    }
    // LFO Freq 1.0 is 20 Hz.
    EXPECT_EQ(e.synth->getLfo().getIncrement(), (int)(20.0 * 2048.0 / 44100 * 4096));
}

TEST(YP646Engine, RefusedRateLeavesTheEngineSilent)
{
    Engine e;
    e.noteOn(60);
    e.render(100);
    EXPECT_EQ(e.synth->reset(32000), 2);
    EXPECT_EQ(e.synth->queryState(), 0);
    // A later supported rate brings it back.
    EXPECT_EQ(e.synth->reset(48000), 0);
    EXPECT_EQ(e.synth->queryState(), 1);
    EXPECT_EQ(e.synth->getSampleRate(), 48000);
}

TEST(YP646Engine, FailedResetReadsNoFreedTable)
{
    // At 22050 Hz the low-pass table cannot be built: reset fails with 10 at
    // voice 0 and the engine stays silent; the old table stays alive for the
    // voices that still point at it, and neither a voice-count change nor a
    // note brings a voice back into the lists.
    Engine e;
    const float* before = e.synth->getVoice(5).getSection1().getTable();
    EXPECT_EQ(e.synth->reset(22050), 10);
    EXPECT_EQ(e.synth->queryState(), 0);
    e.synth->setGlobalParameter(30, 0.0, 8);
    EXPECT_EQ(e.synth->getFreeList().getPtrRoot(), nullptr);
    EXPECT_EQ(e.synth->dynamicAllocate(60), -1);
    CZorvAudioPluginCommand on(1, 60, 0.0, 100, -1);
    e.synth->processGlobalCommand(on);
    EXPECT_EQ(e.synth->countBusy(), 0);
    // The table voice 5 holds is the old one, still allocated (the address
    // sanitizer run reads it here).
    EXPECT_EQ(e.synth->getVoice(5).getSection1().getTable(), before);
    EXPECT_TRUE(std::isfinite(before[(496 * 129 + 128) * 5 + 4]));
    EXPECT_EQ(e.synth->reset(11025), 10);
    EXPECT_EQ(e.synth->reset(44100), 0);
    e.applyAll();
    e.noteOn(60);
    bool sound = false;
    for (float v : e.render(2000))
        sound = sound || v != 0.0f;
    EXPECT_TRUE(sound);
}

TEST(YP646Engine, RandomMidiKeepsTheListsConsistent)
{
    Engine e;
    e.set(kEg1Release, 0.02f);
    std::mt19937 rng(646);
    std::uniform_int_distribution<int> kind(0, 9), note(36, 50), vel(0, 127), frames(0, 200);
    for (int step = 0; step < 3000; ++step)
    {
        const int k = kind(rng);
        if (k < 5)
            e.noteOn(note(rng), vel(rng) | 1);
        else if (k < 9)
            e.noteOff(note(rng));
        else if (step % 7 == 0)
            e.set(kMaxVoices, (float)(step % 16) / 15.0f);
        else
            e.synth->allNotesOff();
        const int n = frames(rng);
        for (int i = 0; i < n; ++i)
        {
            e.frame();
            checkInvariants(*e.synth);
            if (HasFatalFailure())
                return;
        }
    }
    // Everything released and rung out: all voices free.
    for (int n = 0; n < 128; ++n)
        e.noteOff(n);
    e.synth->allNotesOff();
    e.render(44100);
    EXPECT_EQ(e.synth->countBusy(), 0);
    checkInvariants(*e.synth);
}

// The block renderer runs the voices in stretches between commands and
// skips them when none sounds; it gives the samples the frame-by-frame form
// gives, bit for bit, under random MIDI, block sizes and LFO changes.
TEST(YP646Engine, BlocksInRunsMatchFrameByFrame)
{
    Engine frames, runs;
    std::mt19937 random(4646);
    std::uniform_int_distribution<int> note(30, 90), percent(0, 99);
    for (Engine* e : {&frames, &runs})
    {
        e->set(kVcfResonance, 0.7f);
        e->set(kVcfLfo, 0.8f);
        e->set(kVco1PitchMod, 0.7f);
        e->set(kVco2Wave, 0.4f);  // square, for pulse-width modulation
        e->set(kVco2Pwm, 0.9f);
        e->set(kEg1Release, 0.05f);
    }
    long nSounding = 0, nSilent = 0;
    for (int block = 0; block < 400; ++block)
    {
        const int n = 1 + percent(random) * 7;
        // Between blocks: the LFO on, off or to another speed.
        if (percent(random) < 10)
        {
            const float wave = percent(random) < 40 ? 0.0f : 0.25f * (1 + percent(random) % 4);
            const float speed = percent(random) / 100.0f;
            for (Engine* e : {&frames, &runs})
            {
                e->set(kLfoWave, wave);
                e->set(kLfoFrequency, speed);
            }
        }
        // Commands at random offsets (some past the block's end); a quiet
        // stretch now and then.
        const int nCommands = block % 50 < 10 ? 0 : percent(random) % 4;
        for (int c = 0; c < nCommands; ++c)
        {
            const int type = percent(random) % 3, data = type == 2 ? kPitchBendController : note(random);
            const int value = type == 2 ? percent(random) : 100, time = percent(random) * (n + 20) / 100;
            for (Engine* e : {&frames, &runs})
                e->synth->sendGlobalCommand(type == 2 ? 0 : type + 1, data, 0.0, value, time);
        }
        if (block % 50 == 10)
            for (Engine* e : {&frames, &runs})
                e->synth->sendGlobalCommand(0, kAllNotesOffMidiController, 0.0, 0, n / 2);
        std::vector<float> expected(n), left(n), right(n);
        for (int i = 0; i < n; ++i)
        {
            float r = 0.0f;
            frames.synth->generate_synth(i, expected[i], r);
        }
        frames.synth->flushGlobalQueue();
        runs.synth->generate_block(left.data(), right.data(), n, false);
        runs.synth->flushGlobalQueue();
        ASSERT_EQ(left, expected) << "block " << block;
        ASSERT_EQ(right, expected) << "block " << block;
        for (float v : expected)
            ++(v != 0.0f ? nSounding : nSilent);
    }
    // Both kinds of stretch were exercised.
    EXPECT_GT(nSounding, 10000);
    EXPECT_GT(nSilent, 1000);
}
