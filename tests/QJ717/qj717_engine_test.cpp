// The engine driven directly: notes play their zone's sample at the right
// pitch, MIDI reaches the right timbres, voices are stolen and linked, the
// pedal, bend and modulation act, and the mix lands on the right outputs.
#include "qj717_testutil.h"

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

using namespace qj717test;

class Engine : public EngineFixture
{
protected:
    // A looping sine on key map nKeyMap covering the whole keyboard.
    int sineZone(double fFrequency, int nKeyMap = 0, int nRate = kRate, int nFrames = kRate)
    {
        int nSample = loadSample(sine(fFrequency, nRate, nFrames), 1, nRate);
        addZone(nKeyMap, nSample);
        return nSample;
    }
    double playAndMeasure(int nChannel, int nNote, int nOutput = 0)
    {
        midi(nChannel, kNoteOnCommand, nNote, 0.0, 100);
        render(1024); // past the attack
        clearRecorded();
        render(16384);
        return measureFrequency(recorded[nOutput], kRate);
    }
    int activeCount(int t)
    {
        int n = 0;
        for (CZorvNode* p = timbre(t)->getActiveList().getPtrRoot(); p; p = p->getNext(kListType0))
            n++;
        return n;
    }
};

// ---------------------------------------------------------------------------
// Pitch

TEST_F(Engine, NoteAtTheRootPlaysTheSampleAtItsOwnPitch)
{
    sineZone(441.0);
    EXPECT_NEAR(441.0, playAndMeasure(0, 60), 441.0 * 0.002);
}

TEST_F(Engine, PitchFollowsTheKeyFromTheRootNote)
{
    int nSample = sineZone(441.0);
    sm()->setRootNote(nSample, 57);
    // Three semitones above the root, then an octave above that.
    EXPECT_NEAR(441.0 * std::pow(2.0, 3.0 / 12.0), playAndMeasure(0, 60), 0.5);
    midi(0, kNoteOffCommand, 60, 0.0, 0);
    render(2048);
    EXPECT_NEAR(441.0 * std::pow(2.0, 15.0 / 12.0), playAndMeasure(0, 72), 1.0);
}

TEST_F(Engine, PlayerStepsByTheFileRateOverTheOutputRate)
{
    int nSample = sineZone(441.0, 0, 22050);
    midi(0, kNoteOnCommand, 60, 0.0, 100);
    render(1);
    CZorvQJ717Voice* v = timbre(0)->getVoice(0);
    ASSERT_TRUE(v->isActive());
    EXPECT_NEAR(2048.0, (double)v->getPlayer().getIncrement(), 1.0); // half a frame per sample
    midi(0, kNoteOnCommand, 72, 0.0, 100);
    render(1);
    EXPECT_NEAR(4096.0, (double)timbre(0)->getVoice(1)->getPlayer().getIncrement(), 2.0);
    // Without tracking every note plays as note 60.
    sm()->setPitchTracking(nSample, false);
    midi(0, kNoteOnCommand, 84, 0.0, 100);
    render(1);
    EXPECT_NEAR(2048.0, (double)timbre(0)->getVoice(2)->getPlayer().getIncrement(), 1.0);
}

TEST_F(Engine, ExtremePitchesStayInsideThePitchTable)
{
    int nSample = sineZone(441.0);
    sm()->setRootNote(nSample, 0);
    setSynthParam(0, kSynthOsc1Trn, 1.0f);     // +12 semitones
    setSynthParam(0, kSynthBendRange, 1.0f);   // 12 semitones
    setSynthParam(0, kSynthOsc1PMratio, 1.0f); // ratio 5
    setSynthParam(0, kSynthOsc1PMEG, 1.0f);
    setSynthParam(0, kSynthOsc1PMLFO, 1.0f);
    setSynthParam(0, kSynthLFOWave, 0.5f);
    midi(0, kControllerCommand, kPitchBendController, 1.0, 0);
    midi(0, kNoteOnCommand, 127, 0.0, 127);
    render(4096);
    sm()->setRootNote(nSample, 127);
    setSynthParam(0, kSynthOsc1Trn, 0.0f);
    midi(0, kControllerCommand, kPitchBendController, 0.0, 0);
    midi(0, kNoteOnCommand, 0, 0.0, 127);
    render(4096);
    SUCCEED();
}

// ---------------------------------------------------------------------------
// Routing

TEST_F(Engine, NoteOutsideEveryRangeIsReportedOnceAndStartsNothing)
{
    sineZone(441.0);
    setTimbreParam(0, kTimbreStartKey, 60.0f / 127.0f);
    setTimbreParam(0, kTimbreEndKey, 72.0f / 127.0f);
    host.calls.clear();
    midi(0, kNoteOnCommand, 40, 0.0, 100);
    ASSERT_EQ(1, host.count("midi"));
    EXPECT_EQ(kNoteOnMessage, host.calls[0].b);
    EXPECT_EQ(40, host.calls[0].c);
    EXPECT_EQ(0, Access::midiReceived(*synth, 0));
    render(64);
    EXPECT_EQ(0, timbre(0)->getNumActiveVoices());
    // Velocity outside the velocity range likewise.
    setTimbreParam(0, kTimbreStartVel, 50.0f / 127.0f);
    midi(0, kNoteOnCommand, 64, 0.0, 49);
    render(64);
    EXPECT_EQ(0, timbre(0)->getNumActiveVoices());
    midi(0, kNoteOnCommand, 64, 0.0, 50);
    render(64);
    EXPECT_EQ(1, timbre(0)->getNumActiveVoices());
}

TEST_F(Engine, TimbresSharingAChannelAllHearIt)
{
    sineZone(441.0, 0);
    sineZone(882.0, 1);
    setTimbreParam(1, kTimbreChannel, 0.0f); // timbre 1 joins channel 0
    setTimbreParam(1, kTimbreStartKey, 70.0f / 127.0f);
    host.calls.clear();

    midi(0, kNoteOnCommand, 72, 0.0, 100);
    EXPECT_EQ(1, Access::midiReceived(*synth, 0));
    EXPECT_EQ(1, Access::midiReceived(*synth, 1));
    EXPECT_EQ(1, host.count("midi"));
    render(64);
    EXPECT_EQ(1, timbre(0)->getNumActiveVoices());
    EXPECT_EQ(1, timbre(1)->getNumActiveVoices());

    // A note off reaches timbre 1 too, though 40 is outside its range.
    midi(0, kNoteOnCommand, 40, 0.0, 100);
    host.calls.clear();
    midi(0, kNoteOffCommand, 72, 0.0, 0);
    EXPECT_EQ(1, host.count("midi"));
    EXPECT_EQ(kNoteOffMessage, host.calls[0].b);
    EXPECT_EQ(1, timbre(1)->getQueue().getCount());

    // CC 7: both volumes written (MIDI mode) and two reports.
    host.calls.clear();
    midi(0, kControllerCommand, 7, 0.25, 0);
    EXPECT_EQ(0.25f, param(22)->getFloatParameter());
    EXPECT_EQ(0.25f, param(30)->getFloatParameter());
    EXPECT_TRUE(param(22)->getDirty());
    EXPECT_EQ(2, host.count("midi"));
    EXPECT_EQ(kMixerChangeMessage, host.calls.back().b);
    EXPECT_FALSE(pm()->getMultiPatchEditStatus(0));
}

// A block can route all of its commands to one part, and to every part on
// the channel at once: none is lost, they act in the order they came, and a
// note after what the part's ring holds still starts at its own sample.
TEST_F(Engine, ABlockOfCommandsForOnePartAllPlayInOrder)
{
    sineZone(441.0, 0);
    sineZone(882.0, 1);
    setTimbreParam(1, kTimbreChannel, 0.0f); // timbre 1 shares channel 0
    // The most a block routes: key 40 pressed first, 42 pressed and released
    // among the controllers, 41 pressed last, late in the block.
    const int nMost = kZorvMostBlockCommands;
    midi(0, kNoteOnCommand, 40, 0.0, 100, 5);
    midi(0, kNoteOnCommand, 42, 0.0, 100, 5);
    for (int i = 0; i < nMost - 4; i++)
    {
        if (i == 600)
            midi(0, kNoteOffCommand, 42, 0.0, 0, 6);
        else
            midi(0, kControllerCommand, 74, (double)(i % 128) / 127.0, i % 128, i < 600 ? 5 : 6);
    }
    midi(0, kNoteOnCommand, 41, 0.0, 100, 200);
    render(kBlock);
    for (int t : {0, 1})
    {
        SCOPED_TRACE(t);
        // How far each key still held has played its sample, in frames:
        // from the key's own sample of the block on (42's voice, released,
        // may still be fading).
        std::map<int, double> played;
        for (int k = 0; k < kQJ717NumKeys; k++)
        {
            if (CZorvNode* p = timbre(t)->getKeyList(k).getPtrRoot())
                played[k] = (double)timbre(t)->getVoice(p->getNodeID())->getPlayer().getPosition();
        }
        ASSERT_EQ(2u, played.size());
        ASSERT_EQ((std::vector<int>{40, 41}), (std::vector<int>{played.begin()->first, played.rbegin()->first}));
        EXPECT_NEAR((kBlock - 5) * std::pow(2.0, -20.0 / 12.0), played[40], 2.0);
        EXPECT_NEAR((kBlock - 200) * std::pow(2.0, -19.0 / 12.0), played[41], 2.0);
    }
}

// Commands sent block after block with none rendered (more than the engine
// keeps for one block): the earliest play at once, none is lost, and the
// order holds on every part on the channel.
TEST_F(Engine, CommandsBeyondWhatTheEngineKeepsAllPlayInOrder)
{
    sineZone(441.0, 0);
    sineZone(882.0, 1);
    setTimbreParam(1, kTimbreChannel, 0.0f); // timbre 1 shares channel 0
    const int nCommands = 3 * kZorvMostBlockCommands;
    for (int i = 0; i < nCommands; i++)
    {
        // Key 40 pressed first and released late; 41 pressed last.
        if (i == 0 || i == nCommands - 1)
            midi(0, kNoteOnCommand, i == 0 ? 40 : 41, 0.0, 100, 5);
        else if (i == nCommands - 100)
            midi(0, kNoteOffCommand, 40, 0.0, 0, 5);
        else
            midi(0, kControllerCommand, 74, (double)(i % 128) / 127.0, i % 128, 5);
    }
    render(kBlock);
    for (int t : {0, 1})
    {
        SCOPED_TRACE(t);
        EXPECT_TRUE(timbre(t)->getKeyList(40).isEmpty());
        EXPECT_FALSE(timbre(t)->getKeyList(41).isEmpty());
    }
}

TEST_F(Engine, ControllersBecomeTimbreCommandsOrParameterWrites)
{
    setTimbreParam(5, kTimbreChannel, 4.0f / 15.0f); // nobody listens on channel 5 now
    host.calls.clear();
    midi(5, kControllerCommand, 7, 0.5, 0);
    EXPECT_EQ(0, host.count("midi"));

    CZorvAudioPluginCommand c;
    midi(3, kControllerCommand, 123, 0.8, 0);
    ASSERT_TRUE(timbre(3)->getQueue().pop(c));
    EXPECT_EQ(kControllerCommand, c.m_nType);
    EXPECT_EQ(kAllNotesOffController, c.m_nData1);
    EXPECT_EQ(0.0, c.m_dValue);
    EXPECT_EQ(kAllNotesOffController, host.calls.back().b);

    struct { int cc; int code; } mapped[] = {{64, kSustainController}, {1, kModWheelController},
                                              {kPitchBendController, kPitchBendController},
                                              {kAftertouchController, kAftertouchController}};
    for (auto& m : mapped)
    {
        midi(3, kControllerCommand, m.cc, 0.7, 0, 17);
        ASSERT_TRUE(timbre(3)->getQueue().pop(c));
        EXPECT_EQ(m.code, c.m_nData1);
        EXPECT_EQ(0.7, c.m_dValue);
        EXPECT_EQ(17, c.m_nTime);
        EXPECT_EQ(m.code, host.calls.back().b);
    }

    // Program change: the selector of every timbre on the channel.
    setTimbreParam(9, kTimbreChannel, 3.0f / 15.0f);
    host.calls.clear();
    midi(3, kControllerCommand, kProgramChangeController, 6.0 / 15.0, 0);
    EXPECT_EQ(6.0f / 15.0f, param(3)->getFloatParameter());
    EXPECT_EQ(6.0f / 15.0f, param(9)->getFloatParameter());
    EXPECT_EQ(2, host.count("midi"));
    EXPECT_EQ(kProgramChangeController, host.calls.back().b);
}

TEST_F(Engine, ControllerSeventyFiveSelectsTheKeyMapAfterTheBlock)
{
    sineZone(441.0, 0);
    sineZone(882.0, 1);
    midi(0, kControllerCommand, 75, 9.0 / 127.0, 0);
    render(64);
    // The timbre marked it; the post-block cook takes it in.
    synth->cookParameters(false);
    EXPECT_EQ(1, synthParam(0, kSynthKeyMap)->getIntParameter());
    EXPECT_NEAR(882.0, playAndMeasure(0, 60), 2.0);
}

// ---------------------------------------------------------------------------
// Voices

TEST_F(Engine, AThirtyThirdNoteStealsTheOldestVoice)
{
    sineZone(441.0);
    for (int n = 0; n < 32; n++)
        midi(0, kNoteOnCommand, 40 + n, 0.0, 100);
    render(64);
    ASSERT_EQ(32, timbre(0)->getNumActiveVoices());
    midi(0, kNoteOnCommand, 100, 0.0, 100);
    render(1);
    CZorvQJ717Voice* v0 = timbre(0)->getVoice(0);
    EXPECT_EQ(100, v0->getNote());
    EXPECT_TRUE(timbre(0)->getKeyList(40).isEmpty());
    EXPECT_EQ(1, timbre(0)->getActiveList().getPtrRoot()->getNodeID());
    EXPECT_EQ(0, timbre(0)->getActiveList().getPtrLast()->getNodeID());
    EXPECT_EQ(32, activeCount(0));
    // A stolen voice restarts its attack from the level it had reached.
    EXPECT_EQ(0, v0->getEG1().queryPhase());
    EXPECT_GT(v0->getEG1().queryLevel(), 0.5);
}

// The engine renders a timbre's voices only while the timbre reports some:
// the count has to follow the voice list through every way a voice starts
// and ends, or notes that still sound would fall silent (or an empty timbre
// keep being rendered).
TEST_F(Engine, VoiceCountFollowsEveryWayAVoiceStartsAndEnds)
{
    // Keys below 64 play a one-shot of 300 frames, the others a loop.
    const int nShort = loadSample(constant(8000, 300), 1, kRate, 40, kPlayModeOneShotEnd);
    const int nLoop = loadSample(sine(441.0, kRate, kRate));
    addZone(0, nShort, 0, 63);
    addZone(0, nLoop, 64, 127);
    auto notes = [&](int nFrom, int nCount) {
        for (int n = nFrom; n < nFrom + nCount; n++)
            midi(0, kNoteOnCommand, n, 0.0, 100, n % 40);
    };
    struct Step
    {
        const char* strWhat;
        std::function<void()> act;
        int nFrames;
        int nVoices;
    };
    const Step steps[] = {
        {"three short notes and two held ones", [&] { notes(40, 3), notes(70, 2); }, 64, 5},
        {"the short ones end within a block", [] {}, 700, 2},
        {"thirty-two more held ones steal two", [&] { notes(72, 32); }, 64, 32},
        {"a short one steals, then ends", [&] { notes(50, 1); }, 700, 31},
        {"all sound off, its fade within a block", [&] { midi(0, kControllerCommand, 120, 0.0, 0, 10); }, 256, 0},
        {"held ones again", [&] { notes(80, 3); }, 64, 3},
        {"a limit of one voice: two notes take it in turn",
         [&] {
             setSynthParam(0, kSynthMaxVoices, 0.0f);
             notes(90, 2);
         },
         64, 1},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.strWhat);
        step.act();
        render(step.nFrames);
        EXPECT_EQ(step.nVoices, activeCount(0));
        EXPECT_EQ(step.nVoices, timbre(0)->getNumActiveVoices());
    }
}

TEST_F(Engine, RepeatedKeyTakesTwoVoicesAndOneNoteOffReleasesBoth)
{
    sineZone(441.0);
    setSynthParam(0, kSynthEG1Rels, 1.0f);
    midi(0, kNoteOnCommand, 60, 0.0, 100);
    midi(0, kNoteOnCommand, 60, 0.0, 100);
    render(64);
    EXPECT_EQ(2, timbre(0)->getNumActiveVoices());
    midi(0, kNoteOffCommand, 60, 0.0, 0);
    render(1);
    EXPECT_EQ(3, timbre(0)->getVoice(0)->getEG1().queryPhase());
    EXPECT_EQ(3, timbre(0)->getVoice(1)->getEG1().queryPhase());
    EXPECT_TRUE(timbre(0)->getKeyList(60).isEmpty());
}

TEST_F(Engine, StereoZoneSoundsOnTwoLinkedVoices)
{
    std::vector<int16_t> interleaved;
    for (int i = 0; i < 4000; i++)
    {
        interleaved.push_back(8000);
        interleaved.push_back(-4000);
    }
    int nLeft = loadSample(interleaved, 2);
    PLAYBACKINFO* left = sm()->getSampleInfo(nLeft);
    ASSERT_TRUE(left->bStereoLinked);
    int nRight = left->nStereoLinkedSampleID;
    sm()->setPan(nLeft, 0.0);
    sm()->setPan(nRight, 1.0);
    addZone(0, nLeft);
    midi(0, kNoteOnCommand, 60, 0.0, 100);
    render(512);
    ASSERT_EQ(2, timbre(0)->getNumActiveVoices());
    CZorvQJ717Voice* a = timbre(0)->getVoice(0);
    CZorvQJ717Voice* b = timbre(0)->getVoice(1);
    EXPECT_EQ(nLeft, a->getSample()->nSampleID);
    EXPECT_EQ(nRight, b->getSample()->nSampleID);
    // Each half at half gain: (1 - pan) x 0.5 and pan x 0.5.
    EXPECT_DOUBLE_EQ(0.5, a->getLeftGain());
    EXPECT_DOUBLE_EQ(0.0, a->getRightGain());
    EXPECT_DOUBLE_EQ(0.0, b->getLeftGain());
    EXPECT_DOUBLE_EQ(0.5, b->getRightGain());
    float l = recorded[0].back(), r = recorded[1].back();
    EXPECT_GT(l, 0.0f);
    EXPECT_LT(r, 0.0f);
    EXPECT_NEAR(-2.0, l / r, 1e-3);

    midi(0, kNoteOffCommand, 60, 0.0, 0);
    render(1);
    EXPECT_EQ(3, a->getEG1().queryPhase());
    EXPECT_EQ(3, b->getEG1().queryPhase());

    // With one voice the second half takes the voice the first just got.
    render(4096);
    setSynthParam(0, kSynthMaxVoices, 0.0f);
    midi(0, kNoteOnCommand, 60, 0.0, 100);
    render(16);
    EXPECT_EQ(1, activeCount(0));
    EXPECT_EQ(nRight, timbre(0)->getVoice(0)->getSample()->nSampleID);
}

TEST_F(Engine, HalfWithoutItsPartnerPlaysAlone)
{
    int nSample = sineZone(441.0);
    PLAYBACKINFO* p = sm()->getSampleInfo(nSample);
    p->bStereoLinked = true;
    p->nStereoLinkedSampleID = 9999; // an empty slot
    midi(0, kNoteOnCommand, 60, 0.0, 100);
    p->nStereoLinkedSampleID = 1 << 20; // outside the slots
    midi(0, kNoteOnCommand, 62, 0.0, 100);
    render(64);
    EXPECT_EQ(2, timbre(0)->getNumActiveVoices());
    p->bStereoLinked = false;
    p->nStereoLinkedSampleID = -1;
}

TEST_F(Engine, SustainPedalHoldsNotesUntilItIsReleased)
{
    sineZone(441.0);
    setSynthParam(0, kSynthEG1Rels, 0.5f);
    midi(0, kControllerCommand, 64, 0.5, 0); // exactly 0.5 counts as down
    midi(0, kNoteOnCommand, 60, 0.0, 100);
    midi(0, kNoteOnCommand, 64, 0.0, 100);
    render(64);
    midi(0, kNoteOffCommand, 60, 0.0, 0);
    render(64);
    CZorvQJ717Voice* v = timbre(0)->getVoice(0);
    CZorvQJ717Voice* w = timbre(0)->getVoice(1);
    EXPECT_EQ(2, v->getEG1().queryPhase());
    EXPECT_TRUE(v->isNoteOffPending());
    EXPECT_FALSE(w->isNoteOffPending());
    midi(0, kControllerCommand, 64, 0.49, 0);
    render(1);
    EXPECT_EQ(3, v->getEG1().queryPhase());
    EXPECT_EQ(2, w->getEG1().queryPhase()); // still held by its key
}

TEST_F(Engine, PitchBendMovesThePitchByTheBendRange)
{
    sineZone(441.0);
    struct { double value; int cents; } bends[] = {{0.5, 0}, {0.0, -200}, {0.75, 100}, {1.0, 200}};
    for (auto& b : bends)
    {
        midi(0, kControllerCommand, kPitchBendController, b.value, 0);
        render(1);
        EXPECT_EQ(b.cents, timbre(0)->getPitchBend()) << b.value;
    }
    // Audible on a sounding note.
    midi(0, kControllerCommand, kPitchBendController, 0.5, 0);
    double f0 = playAndMeasure(0, 60);
    midi(0, kControllerCommand, kPitchBendController, 1.0, 0);
    render(256);
    clearRecorded();
    render(16384);
    EXPECT_NEAR(f0 * std::pow(2.0, 2.0 / 12.0), measureFrequency(recorded[0], kRate), 1.0);
}

TEST_F(Engine, ModulationWheelScalesTheAmplitudeEnvelope)
{
    sineZone(441.0);
    setSynthParam(0, kSynthEG1MMS, 0.67f); // modulation wheel
    setSynthParam(0, kSynthEG1MMD, 1.0f);
    midi(0, kControllerCommand, 1, 0.0, 0);
    midi(0, kNoteOnCommand, 60, 0.0, 100);
    render(1024);
    clearRecorded();
    render(1024);
    EXPECT_EQ(0.0, rms(recorded[0]));
    midi(0, kControllerCommand, 1, 1.0, 0);
    render(64);
    clearRecorded();
    render(1024);
    EXPECT_GT(rms(recorded[0]), 0.1);
    EXPECT_EQ(1.0, timbre(0)->getModSourceTable()[kModSourceModWheel]);
}

// ---------------------------------------------------------------------------
// Mixing and outputs

// A host's write of one voice parameter is cooked alone (the write's own
// entry, in the sounding voices): the notes sound as after the whole pass.
// Timbre 0 takes the lone cook, timbre 1 the same values by the whole pass,
// each on its own mono output.
TEST_F(Engine, AWriteCookedAloneSoundsAsTheWholePass)
{
    sineZone(441.0, 0);
    sineZone(441.0, 1);
    setTimbreParam(0, kTimbreOutput, 0.25f); // mono 1: output 2
    setTimbreParam(1, kTimbreOutput, 0.5f);  // mono 2: output 3
    for (int t : {0, 1})
    {
        setSynthParam(t, kSynthVCFType, 0.1f);
        midi(t, kNoteOnCommand, 60, 0.0, 100);
        midi(t, kNoteOnCommand, 67, 0.0, 90);
    }
    render(kBlock);
    for (int k = kSynthOsc1Trn; k <= kSynthEG2MMD; k++)
    {
        SCOPED_TRACE(k);
        const float fValue = 0.2f + 0.6f * (float)((k * 7) % 11) / 10.0f;
        {
            std::lock_guard<CZorvEngineLock> lock(synth->getEngineMutex());
            pm()->setVSTparameter(kFirstSynthParam + k, fValue, 2);
            pm()->setVSTparameter(kFirstSynthParam + kNumSynthParams + k, fValue, 2);
            synth->cookWritten(kFirstSynthParam + k);
            synth->cookParameters(false);
        }
        clearRecorded();
        render(kBlock);
        EXPECT_GT(rms(recorded[2]), 0.0);
        EXPECT_EQ(recorded[2], recorded[3]);
    }
}

TEST_F(Engine, OutputsAndPanLandWhereTheyAreRouted)
{
    sineZone(441.0);
    // Timbre pan hard left on the stereo pair: the right output is silent.
    setTimbreParam(0, kTimbrePan, 0.0f);
    midi(0, kNoteOnCommand, 60, 0.0, 100);
    render(2048);
    clearRecorded();
    render(2048);
    EXPECT_GT(rms(recorded[0]), 0.05);
    EXPECT_EQ(0.0, rms(recorded[1]));
    for (int o = 2; o < 6; o++)
        EXPECT_EQ(0.0, rms(recorded[o]));

    // Mono 2 is output 3; the timbre's pan does not matter there.
    for (int m = 1; m <= 4; m++)
    {
        setTimbreParam(0, kTimbreOutput, m == 4 ? 1.0f : (float)m / 4.0f);
        setTimbreParam(0, kTimbreVolume, 1.0f); // the new routing's factor takes effect
        midi(0, kNoteOnCommand, 60, 0.0, 100);
        render(2048);
        clearRecorded();
        render(2048);
        for (int o = 0; o < 6; o++)
        {
            if (o == m + 1)
                EXPECT_GT(rms(recorded[o]), 0.05) << "mono " << m;
            else
                EXPECT_EQ(0.0, rms(recorded[o])) << "mono " << m << " output " << o;
        }
    }
}

TEST_F(Engine, GainRampTakesTenMilliseconds)
{
    CZorvQJ717Timbre* t = timbre(0);
    render(1024);
    EXPECT_NEAR(0.5, t->getLeftGain(), 1e-9);
    setTimbreParam(0, kTimbreVolume, 0.5f);
    EXPECT_EQ(441, t->getRampLength());
    render(440);
    EXPECT_EQ(440, t->getRampCounter());
    render(1);
    EXPECT_EQ(441, t->getRampCounter());
    EXPECT_NEAR(synth->getPtrAmpModTable()[2048], t->getAmpGain(), 1e-9);
    // A second change during a ramp starts again from the gains reached.
    setTimbreParam(0, kTimbrePan, 0.25f);
    render(200);
    setTimbreParam(0, kTimbrePan, 1.0f);
    double fLeft = t->getLeftGain();
    render(441);
    EXPECT_NEAR(0.0, t->getLeftGain(), 1e-9);
    EXPECT_GT(fLeft, 0.5);
    EXPECT_LT(fLeft, 0.75);
    // Mono outputs scale the index by 0.659729822.
    setTimbreParam(0, kTimbreOutput, 0.25f);
    setTimbreParam(0, kTimbreVolume, 1.0f);
    render(441);
    EXPECT_NEAR(synth->getPtrAmpModTable()[2702], t->getAmpGain(), 1e-9);
}

TEST_F(Engine, SetOutputTakesTheGainsOfTheNewRouting)
{
    CZorvQJ717Timbre* t = timbre(0);
    render(1024);
    const double fStereoAmp = t->getAmpGain();
    // Mono 1: the notes stop and the gains are at once those a volume change
    // would ramp to on that output.
    setTimbreParam(0, kTimbreOutput, 0.25f);
    const double fMonoAmp = t->getAmpGain();
    EXPECT_LT(fMonoAmp, fStereoAmp);
    EXPECT_EQ(t->getRampCounter(), t->getRampLength());
    t->doVolumes();
    render(1024);
    EXPECT_DOUBLE_EQ(fMonoAmp, t->getAmpGain());
    setTimbreParam(0, kTimbreOutput, 0.0f);
    EXPECT_NEAR(fStereoAmp, t->getAmpGain(), 1e-9);
}

// ---------------------------------------------------------------------------
// LFO, tempo and filters

TEST_F(Engine, LFOFollowsTheHostTempo)
{
    setSynthParam(0, kSynthLFOWave, 1.0f);
    setSynthParam(0, kSynthLFOSync, 1.0f);
    EXPECT_STREQ("N/A", synthParam(0, kSynthLFOSync)->getPtrDisplay());
    setSynthParam(0, kSynthLFOFreq, 0.5f);
    EXPECT_NEAR(0.0625 * 19.99 + 0.01, timbre(0)->getLFO().getFrequency(), 1e-9); // free: v^4 x 19.99 + 0.01

    // The sync stored meanwhile engages with the first tempo, and the host
    // is told of the displays it changed.
    host.calls.clear();
    runBlock(*synth, host, 64, outs, true, 120.0);
    EXPECT_STREQ("ON", synthParam(0, kSynthLFOSync)->getPtrDisplay());
    EXPECT_STREQ("1/1", synthParam(0, kSynthLFOFreq)->getPtrDisplay());
    EXPECT_DOUBLE_EQ(2.0, timbre(0)->getLFO().getFrequency());
    EXPECT_EQ(1, host.count("parameterChanged"));
    EXPECT_TRUE(synthParam(0, kSynthLFOFreq)->getDirty());
    setSynthParam(0, kSynthLFOSync, 1.0f);
    EXPECT_STREQ("ON", synthParam(0, kSynthLFOSync)->getPtrDisplay());
    EXPECT_STREQ("1/1", synthParam(0, kSynthLFOFreq)->getPtrDisplay());
    EXPECT_DOUBLE_EQ(2.0, timbre(0)->getLFO().getFrequency());
    setSynthParam(0, kSynthLFOFreq, 1.0f);
    EXPECT_STREQ("1/32", synthParam(0, kSynthLFOFreq)->getPtrDisplay());
    EXPECT_DOUBLE_EQ(64.0, timbre(0)->getLFO().getFrequency());
    runBlock(*synth, host, 64, outs, true, 60.0);
    EXPECT_DOUBLE_EQ(32.0, timbre(0)->getLFO().getFrequency());

    // A tempo of 0, or one no LFO could follow, runs the free rate instead.
    runBlock(*synth, host, 64, outs, true, 0.0);
    EXPECT_DOUBLE_EQ(20.0, timbre(0)->getLFO().getFrequency());
    runBlock(*synth, host, 64, outs, true, 1e12);
    EXPECT_DOUBLE_EQ(20.0, timbre(0)->getLFO().getFrequency());
    runBlock(*synth, host, 64, outs, true, 120.0);
    EXPECT_DOUBLE_EQ(64.0, timbre(0)->getLFO().getFrequency());
}

TEST_F(Engine, SwitchingTheLFOWaveRestartsIt)
{
    setSynthParam(0, kSynthLFOWave, 0.25f);
    setSynthParam(0, kSynthLFOFreq, 1.0f);
    render(100);
    EXPECT_NE(0, timbre(0)->getLFO().getPhase());
    setSynthParam(0, kSynthLFOWave, 0.5f);
    EXPECT_EQ(0, timbre(0)->getLFO().getPhase());
    render(10);
    EXPECT_EQ(1.0, timbre(0)->getModSourceTable()[kModSourceLFO]); // square, first half
    setSynthParam(0, kSynthLFOWave, 0.0f);
    EXPECT_EQ(0.0, timbre(0)->getModSourceTable()[kModSourceLFO]);
}

TEST_F(Engine, KeyTrackingMovesTheCutoffWithTheNote)
{
    sineZone(441.0);
    setSynthParam(0, kSynthVCFKey, 1.0f);
    struct { float type; int note; int steps; } cases[] = {
        {0.1f, 12, 0}, {0.1f, 60, 187}, {0.1f, 127, 448}, {0.3f, 60, 207}, {0.3f, 124, 484}};
    for (auto& c : cases)
    {
        setSynthParam(0, kSynthVCFType, c.type);
        setSynthParam(0, kSynthVCFCut, 0.0f);
        midi(0, kNoteOnCommand, c.note, 0.0, 100);
        render(1);
        CZorvQJ717Voice* v = timbre(0)->getVoice(timbre(0)->getActiveList().getPtrLast()->getNodeID());
        EXPECT_EQ(c.steps, (int)(v->getKeyTrackOffset() * 484.0)) << c.note;
        EXPECT_EQ(std::min(c.steps, 484), v->getFilterB().getCutoff()) << c.note;
        EXPECT_EQ(3, v->getFilterA().getResonance());
        synth->panic();
    }
}

// ---------------------------------------------------------------------------
// Threads and bad values

// A preset holds one part's patch and key map, written for the part its
// length was taken for: the editor choosing another part in between (whose
// key map has another size) writes no byte past that length.
TEST_F(Engine, APresetSaveWritesThePartItsLengthWasTakenFor)
{
    const int nSample = loadSample(sine(441.0, kRate, 4410));
    addZone(1, nSample, 0, 63);
    addZone(1, nSample, 64, 127);
    setSynthParam(1, kSynthKeyMap, 1.0f / 15.0f); // part 2 plays key map 2; part 1 key map 1, empty
    std::vector<unsigned char> state(synth->savedStateSize());
    {
        std::lock_guard<CZorvEngineLock> lock(synth->getEngineMutex());
        synth->captureSaved(state.data());
    }
    const uint64_t nFirst = synth->saveLength(state.data(), false, 0);
    const uint64_t nSecond = synth->saveLength(state.data(), false, 1);
    ASSERT_GT(nFirst, 0u);
    ASSERT_GT(nSecond, nFirst);

    host.nEditTimbre = 1; // chosen after the length was taken for part 1
    std::vector<unsigned char> image(nSecond, 0xA5);
    ASSERT_TRUE(synth->writeSave(state.data(), false, 0, image.data()));
    EXPECT_EQ(nSecond - nFirst, (uint64_t)std::count(image.begin() + (std::ptrdiff_t)nFirst, image.end(), 0xA5));

    // The bytes a save of part 1 gives.
    host.nEditTimbre = 0;
    uint32_t nLength = 0;
    const unsigned char* ptrPatch = synth->savePatch(nLength);
    ASSERT_NE(nullptr, ptrPatch);
    ASSERT_EQ(nFirst, (uint64_t)nLength);
    EXPECT_TRUE(std::equal(ptrPatch, ptrPatch + nLength, image.begin()));
}

TEST_F(Engine, KeyboardNotesPlayFromTheNextBlockOnTheEditTimbresChannel)
{
    sineZone(441.0, 2);
    host.nEditTimbre = 2;
    std::thread ui([&] { synth->noteOn(60, 100); });
    ui.join();
    EXPECT_EQ(0, host.count("midi")); // nothing happens until the audio thread takes it
    render(kBlock);
    ASSERT_EQ(1, host.count("midi"));
    EXPECT_EQ(2, host.calls[0].a);
    EXPECT_EQ(kNoteOnMessage, host.calls[0].b);
    EXPECT_EQ(1, timbre(2)->getNumActiveVoices());
    EXPECT_GT(rms(recorded[0]), 0.0);
    synth->noteOff(60);
    render(1);
    EXPECT_EQ(kNoteOffMessage, host.calls.back().b);
    EXPECT_EQ(3, timbre(2)->getVoice(0)->getEG1().queryPhase());
}

TEST_F(Engine, SamplesThatCannotPlayNeverStopTheProcess)
{
    int nSample = sineZone(441.0);
    // Start and end offset 0: a one-frame sample, played once and ended.
    sm()->setPlayMode(nSample, kPlayModeOneShotEnd);
    sm()->setStartOffset(nSample, 0);
    sm()->setEndOffset(nSample, 0);
    midi(0, kNoteOnCommand, 60, 0.0, 100);
    render(256);
    EXPECT_EQ(0, timbre(0)->getNumActiveVoices());
    EXPECT_TRUE(timbre(0)->getKeyList(60).isEmpty());

    // A sounding voice whose end offset drops below its position ends at its
    // next cook.
    sm()->setEndOffset(nSample, 40000);
    midi(0, kNoteOnCommand, 60, 0.0, 100);
    render(256);
    ASSERT_EQ(1, timbre(0)->getNumActiveVoices());
    sm()->setEndOffset(nSample, 0);
    setSynthParam(0, kSynthVCFCut, 0.5f);
    render(256);
    EXPECT_EQ(0, timbre(0)->getNumActiveVoices());

    // A volume above 1 is held to the top of the amplitude curve.
    sm()->setEndOffset(nSample, 40000);
    sm()->setVolume(nSample, 2.0);
    midi(0, kNoteOnCommand, 60, 0.0, 127);
    render(2048);
    EXPECT_LT(rms(recorded[0]), 2.0);
}

TEST_F(Engine, FailedResetKeepsTheEngineSilent)
{
    EXPECT_EQ(70, synth->reset(22050, kBlock));
    EXPECT_EQ(0, synth->queryState());
    synth->setProgram(1, 0);
    synth->undoMultiChanges(1);
    EXPECT_EQ(0, synth->queryState());
    EXPECT_EQ(70, synth->reset(0, kBlock));
    EXPECT_EQ(0, synth->reset(48000, kBlock));
    EXPECT_EQ(1, synth->queryState());
    EXPECT_EQ(480, timbre(0)->getRampLength());
}

TEST_F(Engine, OutOfRangeMIDIDataIsIgnored)
{
    sineZone(441.0);
    midi(0, kNoteOnCommand, 200, 0.0, 100);
    midi(0, kNoteOnCommand, -1, 0.0, 100);
    midi(0, kNoteOffCommand, 128, 0.0, 0);
    midi(99, kNoteOnCommand, 60, 0.0, 100);
    midi(0, 7, 60, 0.0, 100);
    render(64);
    EXPECT_EQ(0, timbre(0)->getNumActiveVoices());
}

// A bank may carry any sample volume up to 1e6 (a damaged or crafted file):
// past the top of the amplitude curve every volume plays at the curve's top,
// the level of volume 1 at full sustain, however far the product with the
// envelope would pass the integers.
TEST_F(Engine, BankVolumesPastTheCurvePlayAtItsTop)
{
    setSynthParam(0, kSynthEG1Attk, 0.0f);
    setSynthParam(0, kSynthEG1Sust, 1.0f);
    auto playBankWithVolume = [&](double fVolume) {
        int nSample = sineZone(441.0);
        sm()->setVolume(nSample, fVolume);
        uint32_t nLength = 0;
        const unsigned char* ptrImage = synth->saveBank(nLength);
        std::vector<unsigned char> bank(ptrImage, ptrImage + nLength);
        RecordingHost otherHost;
        CZorvQJ717Synth other(&otherHost);
        EXPECT_EQ(0, other.init(kRate, kBlock));
        EXPECT_EQ(0, other.reset(kRate, kBlock));
        EXPECT_EQ(0, other.loadBank(bank.data(), bank.size()));
        other.sendGlobalCommand(0, kNoteOnCommand, 60, 0.0, 127, 0);
        std::vector<float> out;
        for (int b = 0; b < 16; b++)
        {
            runBlock(other, otherHost, kBlock, outs);
            out.insert(out.end(), buffers[0].begin(), buffers[0].end());
        }
        sm()->clearSample(nSample);
        return out;
    };
    // Past the attack, sample for sample.
    const size_t nSteady = 8 * kBlock;
    const std::vector<float> top = playBankWithVolume(1.0);
    ASSERT_GT(rms(top, nSteady), 0.01);
    for (double fVolume : {600000.0, 1e6})
    {
        SCOPED_TRACE(fVolume);
        const std::vector<float> loud = playBankWithVolume(fVolume);
        EXPECT_EQ(std::vector<float>(top.begin() + nSteady, top.end()),
                  std::vector<float>(loud.begin() + nSteady, loud.end()));
    }
}

// CC 123 releases the notes held at its own sample, as a note-off there
// would; CC 120 stops every voice at its sample. What came before in the
// block stays as it was.
TEST_F(Engine, AllNotesOffAndAllSoundOffActAtTheirSample)
{
    auto play = [&](int nCommand, int nData1) {
        TearDown();
        SetUp();
        sineZone(441.0);
        setSynthParam(0, kSynthEG1Rels, 0.2f);
        midi(0, kNoteOnCommand, 60, 0.0, 100, 10);
        if (nCommand != kNoCommand)
            midi(0, nCommand, nData1, 0.0, 0, 100);
        clearRecorded();
        render(kBlock);
        render(8192);
        return recorded[0];
    };
    const std::vector<float> held = play(kNoCommand, 0);
    const std::vector<float> released = play(kNoteOffCommand, 60);
    const std::vector<float> notesOff = play(kControllerCommand, 123);
    const std::vector<float> soundOff = play(kControllerCommand, 120);

    ASSERT_GT(rms(held, 11, 100), 0.0);
    EXPECT_EQ(notesOff, released);
    EXPECT_EQ(std::vector<float>(notesOff.begin(), notesOff.begin() + 100),
              std::vector<float>(held.begin(), held.begin() + 100));
    EXPECT_EQ(std::vector<float>(soundOff.begin(), soundOff.begin() + 100),
              std::vector<float>(held.begin(), held.begin() + 100));
    EXPECT_GT(rms(notesOff, 100, 150), 0.0); // the release has begun, not ended
    EXPECT_EQ(rms(soundOff, 100 + 133), 0.0); // after a fade of a few milliseconds
    EXPECT_NE(notesOff, held);
}
