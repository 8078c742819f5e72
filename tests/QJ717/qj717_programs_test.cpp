// Programs (the 16 stored multis), synth-patch switching and undo.
#include "qj717_testutil.h"

using namespace qj717test;

// Fixture helpers: edits go through mode 0, and the readers look at stored multi and synth-patch
// memory rather than the current parameters, so tests can tell the two apart.
class Programs : public EngineFixture
{
protected:
    // An edit as the editor makes it (mode 0: marks the owning stored patch).
    void edit(int nIndex, float fValue) { setParam(nIndex, fValue, 0); }
    float stored(int nMulti, int nIndex)
    {
        return pm()->getPtrMultiPatchMemory()->getPtrPatch(nMulti)->getPtrParameter(nIndex)->getFloatParameter();
    }
    float storedSynth(int nPatch, int k)
    {
        return pm()->getPtrSynthPatchMemory()->getPtrPatch(nPatch)->getPtrParameter(k)->getFloatParameter();
    }
};

TEST_F(Programs, ProgramChangeRecallsTheMultiAndReports)
{
    {
        // Stored multi memory is written directly, so the engine lock is held as the audio thread
        // would hold it.
        std::lock_guard<CZorvEngineLock> lock(synth->getEngineMutex());
        CZorvAudioPluginPatch* multi = pm()->getPtrMultiPatchMemory()->getPtrPatch(3);
        // The value 9/15 selects channel index 9, which is reported as 9 by the engine and shown
        // as "10" below.
        multi->getPtrParameter(16 + 8 * 2)->setFloatParameter(9.0f / 15.0f); // timbre 2 on channel 10
        multi->getPtrParameter(22 + 8 * 2)->setFloatParameter(0.5f);
    }
    // Loading multi 3 copies its stored values into the current parameters, reports to the host
    // once and sets queryState to 1.
    synth->setProgram(3, 0);
    EXPECT_EQ(3, synth->getProgram());
    EXPECT_EQ(9, Access::midiChannel(*synth, 2));
    EXPECT_EQ("10", display(16 + 8 * 2));
    EXPECT_EQ("50.0", display(22 + 8 * 2));
    ASSERT_EQ(1, host.count("program"));
    EXPECT_EQ(3, host.calls.back().a);
    EXPECT_EQ(1, synth->queryState());
    // Multi 0 was not touched above, so timbre 2 returns to its stored channel index 2.
    synth->setProgram(0, 0);
    EXPECT_EQ(2, Access::midiChannel(*synth, 2));
}

TEST_F(Programs, ProgramChangeSilencesEveryTimbre)
{
    // A looping 441 Hz sine in key map 0 gives timbre 0 one sounding voice once 256 frames have
    // rendered.
    int nSample = loadSample(sine(441.0, kRate, 8000));
    addZone(0, nSample);
    midi(0, kNoteOnCommand, 60, 0.0, 100);
    render(256);
    ASSERT_EQ(1, timbre(0)->getNumActiveVoices());
    // The program change must empty every timbre's active list at once, so the next block is pure
    // silence.
    synth->setProgram(1, 0);
    EXPECT_TRUE(timbre(0)->getActiveList().isEmpty());
    clearRecorded();
    render(256);
    EXPECT_EQ(0.0, rms(recorded[0]));
}

TEST_F(Programs, MemoryProtectionKeepsStoredMultisAsTheyWere)
{
    // Protection is on by default, so an edited multi is not written back when another program is
    // chosen.
    ASSERT_TRUE(pm()->getMemoryProtectionMode());
    edit(22, 0.3f);
    EXPECT_TRUE(pm()->getMultiPatchEditStatus(0));
    synth->setProgram(1, 0);
    // The edit to multi 0 is lost: stored memory still holds 1.0, and returning to multi 0 reloads
    // that value.
    EXPECT_EQ(1.0f, stored(0, 22));
    synth->setProgram(0, 0);
    EXPECT_EQ(1.0f, param(22)->getFloatParameter());

    // With protection off the edited multi is written back when left.
    pm()->setMemoryProtectionMode(false);
    edit(22, 0.3f);
    synth->setProgram(1, 0);
    EXPECT_EQ(0.3f, stored(0, 22));
    synth->setProgram(0, 0);
    EXPECT_EQ(0.3f, param(22)->getFloatParameter());
}

TEST_F(Programs, SelectingTheCurrentMultiDropsUnsavedEdits)
{
    pm()->setMemoryProtectionMode(false);
    edit(22, 0.3f);
    // Selecting the multi already in use reloads it from storage even without protection, so the
    // 0.3 is dropped and memory keeps 1.0.
    synth->setProgram(0, 0);
    EXPECT_EQ(1.0f, param(22)->getFloatParameter());
    EXPECT_EQ(1.0f, stored(0, 22));
}

TEST_F(Programs, UndoMultiChangesRestoresTheStoredMulti)
{
    edit(23, 0.1f);
    // 1.0 moves timbre 4 to channel index 15; its stored value is 4.
    edit(16 + 8 * 4, 1.0f);
    ASSERT_EQ(15, Access::midiChannel(*synth, 4));
    // Old calls are cleared so that the last recorded call comes from the undo.
    host.calls.clear();
    synth->undoMultiChanges(0);
    EXPECT_EQ(0.5f, param(23)->getFloatParameter());
    EXPECT_EQ(4, Access::midiChannel(*synth, 4));
    EXPECT_EQ(0, synth->getProgram());
    EXPECT_EQ(1, synth->queryState());
    ASSERT_FALSE(host.calls.empty());
    EXPECT_EQ("program", host.calls.back().strWhat);
    EXPECT_EQ(0, host.calls.back().a);
}

TEST_F(Programs, UndoSynthChangesRestoresTheStoredPatch)
{
    // Timbre 6's cutoff sits in the seventh block of kNumSynthParams synth parameters.
    int nCut = kFirstSynthParam + kNumSynthParams * 6 + kSynthVCFCut;
    edit(nCut, 0.25f);
    EXPECT_TRUE(pm()->getSynthPatchEditStatus(6));
    host.calls.clear();
    synth->undoSynthChanges(6, 6);
    EXPECT_EQ(1.0f, param(nCut)->getFloatParameter());
    // Undo also cooks: the restored 1.0 gives the integer value 484.
    EXPECT_EQ(484, param(nCut)->getIntParameter());
    EXPECT_EQ(6, synth->getCurrentSynthPatch(6));
    EXPECT_EQ("patch", host.calls.back().strWhat);
    EXPECT_EQ(6, host.calls.back().a);
}

// Timbre 2 goes from patch 3 to patch 5 while timbre 9 also plays patch 3.
TEST_F(Programs, SynthPatchSwitchRecallsSharersAndReportsEveryTimbre)
{
    // 3/15 selects synth patch 3 for timbre 2 and then for timbre 9, so both timbres share that
    // patch.
    setParam(2, 3.0f / 15.0f);
    setParam(9, 3.0f / 15.0f);
    ASSERT_EQ(3, synth->getCurrentSynthPatch(2));
    ASSERT_EQ(3, synth->getCurrentSynthPatch(9));
    // Unsaved (mode 2) changes in both blocks; protection keeps patch 3 as stored.
    int nCut2 = kFirstSynthParam + kNumSynthParams * 2 + kSynthVCFCut;
    int nCut9 = kFirstSynthParam + kNumSynthParams * 9 + kSynthVCFCut;
    // Mode 2 changes are unsaved host edits, one in each timbre's block.
    setParam(nCut2, 0.1f);
    setParam(nCut9, 0.2f);
    {
        std::lock_guard<CZorvEngineLock> lock(synth->getEngineMutex());
        // Stored patch 5 gets a cutoff that differs from every other value here, so its recall
        // into timbre 2 can be seen.
        CZorvAudioPluginPatch* p5 = pm()->getPtrSynthPatchMemory()->getPtrPatch(5);
        p5->getPtrParameter(kSynthVCFCut)->setFloatParameter(0.75f);
    }
    host.calls.clear();
    setParam(2, 5.0f / 15.0f);

    // Only "patch" reports are gathered, in the order they were sent.
    std::vector<int> patches;
    for (const RecordedCall& c : host.calls)
        if (c.strWhat == "patch")
            patches.push_back(c.a);
    std::vector<int> expected;
    // The switch reports timbres 0 to 15 once each, and then reports timbre 2 again.
    for (int u = 0; u < 16; u++)
        expected.push_back(u);
    expected.push_back(2);
    EXPECT_EQ(expected, patches);
    EXPECT_EQ(5, synth->getCurrentSynthPatch(2));
    EXPECT_EQ(5, param(2)->getIntParameter());
    // The display counts patches from one, so patch index 5 is shown as "Patch 6".
    EXPECT_EQ("Patch 6", display(2));
    EXPECT_EQ(0.75f, param(nCut2)->getFloatParameter()); // patch 5 recalled into timbre 2
    // Timbre 9 shares the old patch, so it is recalled from stored patch 3 and loses its 0.2 edit.
    EXPECT_EQ(1.0f, param(nCut9)->getFloatParameter());  // patch 3 recalled into timbre 9
    EXPECT_EQ(1.0f, storedSynth(3, kSynthVCFCut));
    EXPECT_EQ(363, param(nCut2)->getIntParameter());     // and cooked
}

TEST_F(Programs, SynthPatchSwitchSavesAnEditedPatchWhenUnprotected)
{
    pm()->setMemoryProtectionMode(false);
    int nCut0 = kFirstSynthParam + kSynthVCFCut;
    edit(nCut0, 0.5f); // marks stored patch 0 edited
    // With protection off, moving timbre 0 to patch 1 writes patch 0's edit back; switching back
    // to patch 0 recalls the 0.5.
    setParam(0, 1.0f / 15.0f);
    EXPECT_EQ(0.5f, storedSynth(0, kSynthVCFCut));
    setParam(0, 0.0f);
    EXPECT_EQ(0.5f, param(nCut0)->getFloatParameter());
}

TEST_F(Programs, ProgramNumbersFromTheHostAreChecked)
{
    // Multi numbers 16, -1 and 99, and synth numbers of 16, are ignored: the program stays 0 and
    // nothing is reported.
    synth->setProgram(16, 0);
    synth->setProgram(-1, 0);
    synth->undoMultiChanges(99);
    synth->undoSynthChanges(16, 0);
    synth->undoSynthChanges(0, 16);
    EXPECT_EQ(0, synth->getProgram());
    EXPECT_EQ(0, host.count("program"));
}

TEST(QJ717ProgramsDeathTest, SynthPatchOfATimbreOutsideTheSixteenStops)
{
    RecordingHost host;
    CZorvQJ717Synth synth(&host);
    ASSERT_EQ(0, synth.init(44100, 256));
    // Timbre numbers run from 0 to kNumSynths-1; 16 fails the assertion.
    EXPECT_DEATH(synth.getCurrentSynthPatch(16), "nTimbre>=0 && nTimbre<kNumSynths");
}

TEST(QJ717Instances, SecondInstanceSharesTheTables)
{
    RecordingHost a, b;
    CZorvQJ717Synth* s1 = new CZorvQJ717Synth(&a);
    ASSERT_EQ(0, s1->init(44100, 256));
    ASSERT_EQ(0, s1->reset(44100, 256));
    CZorvQJ717Synth* s2 = new CZorvQJ717Synth(&b);
    // The second instance starts at the rate the shared lookup server already holds, so both
    // instances point to one pitch table.
    ASSERT_EQ(0, s2->init(g_lookupserver.getCurrentSampleRate(), 256));
    EXPECT_EQ(s1->getPtrPitchModTable(), s2->getPtrPitchModTable());
    EXPECT_EQ(2, g_lookupserver.getReferenceCount());
    // A reset at another rate gives that instance its own grids; the first
    // keeps the grids of its rate.
    ASSERT_EQ(0, s2->reset(48000, 256));
    // After a reset at 48000 the second instance gets its own filter grid, while the first keeps
    // the 44100 one.
    EXPECT_NE(s1->getPtrFilterTable(0), s2->getPtrFilterTable(0));
    delete s2;
    // Each deleted instance drops one reference, and the last one shuts the server down.
    EXPECT_EQ(1, g_lookupserver.getReferenceCount());
    delete s1;
    EXPECT_EQ(0, g_lookupserver.getReferenceCount());
    EXPECT_FALSE(g_lookupserver.isInitialised());
}

TEST(QJ717EngineDeathTest, InternalPreconditionsStop)
{
    EXPECT_DEATH(CZorvQJ717Synth(nullptr), "ptrHost!=NULL");
    RecordingHost host;
    CZorvQJ717Synth synth(&host);
    ASSERT_EQ(0, synth.init(44100, 256));
    CZorvQJ717Timbre timbre;
    EXPECT_DEATH(timbre.init(44100, &synth, 16), "nID>=0 && nID<kNumSynths");
    EXPECT_DEATH(timbre.init(0, &synth, 0), "nSampleRate>0");
    EXPECT_DEATH(timbre.init(44100, nullptr, 0), "ptrMaster!=NULL");
    EXPECT_DEATH(synth.setVSTparameter(15, 0, 0.5f, 2), "nVSTparameterIndex>=kNumSynths");
    EXPECT_DEATH(synth.getVSTparameter(145, 0), "nVSTparameterIndex<kNumMultiParams");
    // Timbre 3's multi parameter 22 is patch-manager index 22 + 8 * 3 = 46.
    EXPECT_EQ(synth.getVSTparameter(22, 3), synth.getPatchManager()->getVSTparameter(46));
}

TEST(QJ717Voice, WithoutATimbreInitFails)
{
    CZorvQJ717Voice voice;
    // A voice with no timbre refuses to init and returns 71.
    EXPECT_EQ(71, voice.init(44100, nullptr, 0));
}

// An engine whose init failed stays silent and refuses everything else.
TEST(QJ717Instances, FailedInitLeavesEveryEntryPointHarmless)
{
    RecordingHost host;
    CZorvQJ717Synth synth(&host);
    // Init at 22050 fails with 70, and reset fails the same way, so every call after it must do
    // nothing.
    EXPECT_EQ(70, synth.init(22050, 256));
    EXPECT_EQ(70, synth.reset(44100, 256));
    synth.setProgram(1, 0);
    synth.cookParameters(true);
    synth.undoMultiChanges(0);
    synth.undoSynthChanges(0, 0);
    synth.sendGlobalCommand(0, kNoteOnCommand, 60, 0.0, 100, 0);
    synth.noteOn(60, 100);
    synth.panic();
    uint32_t n = 1;
    EXPECT_EQ(nullptr, synth.saveBank(n));
    // saveBank gives no image and sets the size to 0.
    EXPECT_EQ(0u, n);
    unsigned char junk[16] = {0};
    EXPECT_EQ(1, synth.loadBank(junk, sizeof(junk)));
    EXPECT_EQ(1, synth.loadPatch(junk, sizeof(junk), false));
    // Not ready: the plug-in's blocks leave it alone.
    EXPECT_EQ(0, synth.queryState());
    EXPECT_EQ(0, host.count("program"));
}
