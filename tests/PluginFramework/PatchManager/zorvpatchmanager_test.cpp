/*
 * Tests of the patch manager in the sampler's shape that zorvMakePatchManager builds, plus two
 * small FX-section shapes built with the constructor directly. The fixture owns a new manager per
 * test, and its helpers pick a timbre's stored synth patch by writing the selector's cooked int
 * and read names back. Most tests change the edit buffer or stored patches, then call a save,
 * recall, rename or copy, and check stored values, edit statuses and name strings. The write mode
 * given to setVSTparameter decides whether a write marks a stored patch as edited. Saves without
 * force store only edited patches, and none while memory protection is on.
 */
#include "tests/PluginFramework/PatchManager/zorvpatchmanagershape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Each test gets its own manager, so no state carries over between tests.
class PatchManagerTest : public ::testing::Test
{
protected:
    std::unique_ptr<CZorvAudioPluginPatchManager> owner = zorvMakePatchManager();
    // owner is declared before pm, and members are initialised in declaration order, so the
    // reference binds to a manager that already exists.
    CZorvAudioPluginPatchManager& pm = *owner;

    // M is the first synth parameter index and S the synth parameters per timbre, the 145 and 35
    // that ShapeSizesAndIndexMapping checks.
    static constexpr int M = 145, S = 35;
    // Timbre t's parameter k sits at M + S·t + k, so timbre 3's parameter 7 is 145 + 105 + 7 =
    // 257.
    static int synthIndex(int t, int k) { return M + S * t + k; }

    // The selector of timbre nTimbre is edit buffer entry nTimbre. Its int is what
    // getSelectedSynthPatch reads, held to 0..15 as SelectorOutsideTheStoredPatchesIsHeldToThem
    // shows.
    void selectPatch(int nTimbre, int nPatch)
    {
        // What the engine's cooking does with the selector's float.
        pm.getPtrCurrentVSTparameter(nTimbre)->setIntParameter(nPatch);
    }
    // Parameter k of a stored patch, as opposed to the edit buffer entries reached through pm.
    CZorvAudioPluginParameter* stored(CZorvAudioPluginPatch* ptrPatch, int k) { return ptrPatch->getPtrParameter(k); }
    // Index 0 is the current multi's name, and index 1 + t is the name of the synth patch timbre t
    // plays.
    std::string nameString(int i) { return pm.getPtrCurrentVSTnameString(i); }
    std::string storedSynthName(int p)
    {
        // A name fills up to 256 bytes, so one more byte leaves room for the terminator.
        char str[257];
        pm.getSynthPatchName(p, str);
        return str;
    }
    // Marking every stored patch as edited lets a test see which patches a save stored, since
    // storing clears the flag.
    void editEveryStoredPatch()
    {
        for (int i = 0; i < 16; ++i) {
            pm.getPtrMultiPatch(i)->setEditStatus(true);
            pm.getPtrSynthPatch(i)->setEditStatus(true);
        }
    }
};

} // namespace

TEST_F(PatchManagerTest, ShapeSizesAndIndexMapping)
{
    // 705 = 145 multi entries + 16 timbres × 35 synth entries. The FX section also starts at 705,
    // so it is empty.
    EXPECT_EQ(pm.getNumVSTparameters(), 705);
    EXPECT_EQ(pm.getFirstSynthParameter(), 145);
    EXPECT_EQ(pm.getFirstFXparameter(), 705);
    // These sizes fit a block of 8-byte tag, 4-byte count, 256-byte name, 4 bytes per value and
    // 8-byte end tag: 8 + 4 + 256 + 145×4 + 8 = 856, 8 + 4 + 256 + 35×4 + 8 = 416, and 276 with no
    // FX values.
    EXPECT_EQ(pm.getSizeMultiPatch(), 856);
    EXPECT_EQ(pm.getSizeSynthPatch(), 416);
    EXPECT_EQ(pm.getSizeFXpatch(), 276);
    // 19764 = 44-byte head + 16 × (256 + 580) for the multis + 16 × (256 + 140) for the synth
    // patches + 8-byte end tag.
    EXPECT_EQ(pm.getSizeBank(), 19764);
    // This shape has no FX patches, so there is no FX patch memory.
    EXPECT_EQ(pm.getPtrFXpatchMemory(), nullptr);

    // Index 257 is timbre 3's parameter 7, named with the timbre counted from 1.
    EXPECT_EQ(synthIndex(3, 7), 257);
    char str[257];
    pm.getVSTparameterName(257, str);
    EXPECT_STREQ(str, "T04VCF Param 7");
    EXPECT_EQ(pm.getPtrCurrentVSTparameter(257)->getID(), 257);
    // The per-timbre array and the flat index reach the same parameter object, not a copy of it.
    EXPECT_EQ(pm.getPtrCurrentSynthParameters(3)[7], pm.getPtrCurrentVSTparameter(257));
    // Index 3 is a multi entry, timbre 3's selector, yet it carries the same T04 prefix.
    pm.getVSTparameterName(3, str);
    EXPECT_STREQ(str, "T04Patch");
    pm.getVSTparameterLabel(257, str);
    EXPECT_STREQ(str, "%");

    for (int i = 0; i < 16; ++i) {
        char strName[257];
        pm.getMultiPatchName(i, strName);
        EXPECT_EQ(std::string(strName), "Multi " + std::to_string(i + 1));
        EXPECT_EQ(storedSynthName(i), "Patch " + std::to_string(i + 1));
        EXPECT_FALSE(pm.getMultiPatchEditStatus(i));
        EXPECT_FALSE(pm.getSynthPatchEditStatus(i));
    }
    // The edit buffer starts as multi 0 with synth patch 0 on every timbre.
    EXPECT_EQ(pm.getCurrentMultiPatch(), 0);
    EXPECT_FALSE(pm.getMemoryProtectionMode());
    EXPECT_EQ(nameString(0), "Multi 1");
    for (int t = 0; t < 16; ++t)
        EXPECT_EQ(nameString(1 + t), "Patch 1");
    // Every entry starts dirty and at its default value.
    for (int i = 0; i < 705; ++i) {
        EXPECT_TRUE(pm.getVSTparameterDirty(i));
        EXPECT_FLOAT_EQ(pm.getVSTparameter(i), pm.getPtrCurrentVSTparameter(i)->getDefaultValue());
    }
}

TEST_F(PatchManagerTest, OnlyEditorWritesMarkTheOwningStoredPatch)
{
    selectPatch(3, 4);
    const int nIndex = synthIndex(3, 7);
    // Host and controller writes change the value and set the dirty flag, but mark no stored patch
    // as edited.
    for (int nMode : {CZorvAudioPluginPatchManager::kWriteHost, CZorvAudioPluginPatchManager::kWriteController}) {
        // Clearing the flag first shows that each write sets it again.
        pm.getPtrCurrentVSTparameter(nIndex)->setDirty(false);
        pm.setVSTparameter(nIndex, 0.3f, nMode);
        EXPECT_FLOAT_EQ(pm.getVSTparameter(nIndex), 0.3f);
        EXPECT_TRUE(pm.getVSTparameterDirty(nIndex));
        for (int i = 0; i < 16; ++i) {
            EXPECT_FALSE(pm.getSynthPatchEditStatus(i));
            EXPECT_FALSE(pm.getMultiPatchEditStatus(i));
        }
    }
    // An editor write on timbre 3 marks synth patch 4, the one selectPatch gave it, and not patch
    // 0, which the other timbres play.
    pm.setVSTparameter(nIndex, 0.6f, CZorvAudioPluginPatchManager::kWriteEdit);
    EXPECT_TRUE(pm.getSynthPatchEditStatus(4));
    EXPECT_FALSE(pm.getSynthPatchEditStatus(0));
    EXPECT_FALSE(pm.getMultiPatchEditStatus(0));

    // A multi entry, a selector included, marks only the current multi.
    pm.setVSTparameter(5, 0.2f, CZorvAudioPluginPatchManager::kWriteEdit);
    EXPECT_TRUE(pm.getMultiPatchEditStatus(0));
    EXPECT_FALSE(pm.getSynthPatchEditStatus(0));
}

TEST_F(PatchManagerTest, ValuesFromOutsideAreNormalised)
{
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    // A negative fOut stands for the entry's default value, which is looked up for each case.
    const struct
    {
        float fIn;
        float fOut; // < 0: the default
    } cases[] = {{1.07f, 1.0f}, {5.0f, 1.0f}, {-0.2f, 0.0f}, {0.25f, 0.25f}, {fNaN, -1.0f},
                 {std::numeric_limits<float>::infinity(), 1.0f}};
    const int nIndex = synthIndex(0, 2);
    // Out-of-range values clamp to 0..1, infinity goes to 1, and NaN is replaced by the default.
    for (const auto& c : cases) {
        pm.setVSTparameter(nIndex, c.fIn, CZorvAudioPluginPatchManager::kWriteHost);
        const float fExpected = c.fOut < 0 ? pm.getPtrCurrentVSTparameter(nIndex)->getDefaultValue() : c.fOut;
        EXPECT_FLOAT_EQ(pm.getVSTparameter(nIndex), fExpected) << c.fIn;
    }
}

TEST_F(PatchManagerTest, ProtectionStopsUnforcedSavesOnly)
{
    pm.setMemoryProtectionMode(true);
    // Host writes leave the edit statuses alone; editEveryStoredPatch then marks every stored
    // patch by hand.
    pm.setVSTparameter(20, 0.9f, CZorvAudioPluginPatchManager::kWriteHost);
    // Every timbre plays synth patch 0; a forced save stores the last of them.
    pm.setVSTparameter(synthIndex(15, 1), 0.8f, CZorvAudioPluginPatchManager::kWriteHost);
    editEveryStoredPatch();
    // Under protection, an unforced save stores neither the multi nor the synth patch and leaves
    // their edit flags set.
    pm.saveMultiPatch(0, false);
    EXPECT_NE(stored(pm.getPtrMultiPatch(0), 20)->getFloatParameter(), 0.9f);
    EXPECT_NE(stored(pm.getPtrSynthPatch(0), 1)->getFloatParameter(), 0.8f);
    EXPECT_TRUE(pm.getMultiPatchEditStatus(0));
    EXPECT_TRUE(pm.getSynthPatchEditStatus(0));

    // A forced save stores both and clears the flags only of the patches it stored.
    pm.saveMultiPatch(0, true);
    EXPECT_FLOAT_EQ(stored(pm.getPtrMultiPatch(0), 20)->getFloatParameter(), 0.9f);
    EXPECT_FLOAT_EQ(stored(pm.getPtrSynthPatch(0), 1)->getFloatParameter(), 0.8f);
    EXPECT_FALSE(pm.getMultiPatchEditStatus(0));
    EXPECT_FALSE(pm.getSynthPatchEditStatus(0));
    EXPECT_TRUE(pm.getSynthPatchEditStatus(1)); // nobody plays patch 1

    // Protection off: an edited patch is saved without force, an unedited one not.
    pm.setMemoryProtectionMode(false);
    // A host write does not mark multi 0, whose flag the forced save cleared, so the next unforced
    // save skips it.
    pm.setVSTparameter(21, 0.1f, CZorvAudioPluginPatchManager::kWriteHost);
    pm.saveMultiPatch(0, false);
    EXPECT_NE(stored(pm.getPtrMultiPatch(0), 21)->getFloatParameter(), 0.1f);
    pm.setVSTparameter(21, 0.1f, CZorvAudioPluginPatchManager::kWriteEdit);
    // saveVSTprogram takes no index and stores into the current multi, here multi 0, without
    // force.
    pm.saveVSTprogram();
    EXPECT_FLOAT_EQ(stored(pm.getPtrMultiPatch(0), 21)->getFloatParameter(), 0.1f);
}

TEST_F(PatchManagerTest, SaveCopiesValuesCookedValuesAndName)
{
    // Entry 40 lies in the multi section, so saveMultiPatch carries it.
    CZorvAudioPluginParameter* ptrEntry = pm.getPtrCurrentVSTparameter(40);
    ptrEntry->setFloatParameter(0.45f);
    ptrEntry->setIntParameter(12);
    ptrEntry->setDoubleParameter(-3.5);
    ptrEntry->setParameterDisplay("edit display");
    pm.setVSTprogramName("Live Set");
    // The save is forced, so the edit status does not matter; the name comes from the edit buffer.
    pm.saveMultiPatch(5, true);
    CZorvAudioPluginParameter* ptrStored = stored(pm.getPtrMultiPatch(5), 40);
    EXPECT_FLOAT_EQ(ptrStored->getFloatParameter(), 0.45f);
    EXPECT_EQ(ptrStored->getIntParameter(), 12);
    EXPECT_EQ(ptrStored->getDoubleParameter(), -3.5);
    EXPECT_STREQ(ptrStored->getPtrDisplay(), ""); // displays stay the stored patch's
    char str[257];
    pm.getMultiPatchName(5, str);
    EXPECT_STREQ(str, "Live Set");
    // Saving elsewhere does not change which multi is current.
    EXPECT_EQ(pm.getCurrentMultiPatch(), 0);
    pm.getMultiPatchName(0, str);
    EXPECT_STREQ(str, "Multi 1");
}

TEST_F(PatchManagerTest, ACopyHoldsTheSameStateAndGoesItsOwnWay)
{
    // A state that differs from a new manager's everywhere a copy could slip.
    pm.getPtrMultiPatch(3)->setPatchName("Stage");
    stored(pm.getPtrSynthPatch(2), 5)->setFloatParameter(0.3f);
    stored(pm.getPtrSynthPatch(2), 5)->setIntParameter(9);
    selectPatch(1, 2);
    pm.recallMultiPatch(3);
    pm.setVSTparameter(synthIndex(1, 7), 0.8f, CZorvAudioPluginPatchManager::kWriteEdit);
    CZorvAudioPluginParameter* ptrEntry = pm.getPtrCurrentVSTparameter(40);
    ptrEntry->setIntParameter(12);
    ptrEntry->setDoubleParameter(-3.5);
    ptrEntry->setParameterDisplay("edit display");
    // Every entry of a new manager starts dirty, so clearing this flag makes the entry differ.
    ptrEntry->setDirty(false);
    pm.setVSTcurrentSynthPatchName(1, "Strings");
    pm.setMemoryProtectionMode(true);

    CZorvAudioPluginPatchManager copy(pm);
    EXPECT_EQ(pm.getCurrentMultiPatch(), copy.getCurrentMultiPatch());
    EXPECT_EQ(pm.getMemoryProtectionMode(), copy.getMemoryProtectionMode());
    EXPECT_EQ(pm.getSizeBank(), copy.getSizeBank());
    for (int i = 0; i < pm.getNumVSTparameters(); ++i) {
        const CZorvAudioPluginParameter* a = pm.getPtrCurrentVSTparameter(i);
        const CZorvAudioPluginParameter* b = copy.getPtrCurrentVSTparameter(i);
        // Each entry of the copy is its own object; equal pointers would mean both managers share
        // one edit buffer.
        ASSERT_NE(a, b);
        EXPECT_EQ(a->getID(), b->getID()) << i;
        EXPECT_STREQ(a->getPtrName(), b->getPtrName()) << i;
        EXPECT_STREQ(a->getPtrLabel(), b->getPtrLabel()) << i;
        EXPECT_STREQ(a->getPtrDisplay(), b->getPtrDisplay()) << i;
        EXPECT_EQ(a->getFloatParameter(), b->getFloatParameter()) << i;
        EXPECT_EQ(a->getDefaultValue(), b->getDefaultValue()) << i;
        EXPECT_EQ(a->getIntParameter(), b->getIntParameter()) << i;
        EXPECT_EQ(a->getDoubleParameter(), b->getDoubleParameter()) << i;
        EXPECT_EQ(a->getDirty(), b->getDirty()) << i;
        EXPECT_EQ(a->getInterpolated(), b->getInterpolated()) << i;
    }
    for (int i = 0; i < 17; ++i)
        EXPECT_STREQ(pm.getPtrCurrentVSTnameString(i), copy.getPtrCurrentVSTnameString(i)) << i;
    for (int p = 0; p < 16; ++p) {
        EXPECT_EQ(pm.getMultiPatchEditStatus(p), copy.getMultiPatchEditStatus(p)) << p;
        EXPECT_EQ(pm.getSynthPatchEditStatus(p), copy.getSynthPatchEditStatus(p)) << p;
    }
    // Every stored patch, name and edit status: the bank blocks match byte
    // for byte.
    std::vector<unsigned char> bankA(pm.getSizeBank()), bankB(copy.getSizeBank());
    // filesaveBank first forces the edit buffer into the current multi, so both managers store the
    // same edits before writing.
    pm.filesaveBank(bankA.data(), zorvBankTag());
    copy.filesaveBank(bankB.data(), zorvBankTag());
    EXPECT_EQ(bankA, bankB);

    // Changes to the copy stay in the copy.
    copy.setVSTparameter(40, 0.1f, CZorvAudioPluginPatchManager::kWriteEdit);
    copy.getPtrCurrentVSTparameter(40)->setParameterDisplay("copy");
    copy.setVSTprogramName("Copy");
    // Saving in the copy must not touch pm's stored multi 3, which bankAgain checks below.
    copy.saveMultiPatch(3, true);
    stored(copy.getPtrSynthPatch(2), 5)->setFloatParameter(0.9f);
    EXPECT_STREQ(pm.getPtrCurrentVSTparameter(40)->getPtrDisplay(), "edit display");
    EXPECT_NE(pm.getVSTparameter(40), 0.1f);
    EXPECT_STRNE(pm.getPtrCurrentVSTnameString(0), "Copy");
    EXPECT_FLOAT_EQ(stored(pm.getPtrSynthPatch(2), 5)->getFloatParameter(), 0.3f);
    std::vector<unsigned char> bankAgain(pm.getSizeBank());
    pm.filesaveBank(bankAgain.data(), zorvBankTag());
    // pm's second bank save writes the same bytes because neither its edit buffer nor its stored
    // patches changed since the first save.
    EXPECT_EQ(bankA, bankAgain);
}

TEST_F(PatchManagerTest, SharedSynthPatchUnforcedStoresLowestTimbreForcedHighest)
{
    selectPatch(0, 4);
    selectPatch(3, 4);
    // Timbres 0 and 3 both play synth patch 4. The host write on timbre 0 marks nothing, while the
    // editor write on timbre 3 marks patch 4.
    pm.setVSTparameter(synthIndex(0, 9), 0.11f, CZorvAudioPluginPatchManager::kWriteHost);
    pm.setVSTparameter(synthIndex(3, 9), 0.33f, CZorvAudioPluginPatchManager::kWriteEdit);
    ASSERT_TRUE(pm.getSynthPatchEditStatus(4));
    // An unforced save stores patch 4 once, from timbre 0, the lowest timbre playing it, and
    // clears its flag.
    pm.saveMultiPatch(0, false);
    EXPECT_FLOAT_EQ(stored(pm.getPtrSynthPatch(4), 9)->getFloatParameter(), 0.11f);
    EXPECT_FALSE(pm.getSynthPatchEditStatus(4));
    // With the flag cleared, only a forced save stores the patch again, and the buffer of timbre
    // 3, the highest, ends up in it.
    pm.saveMultiPatch(0, true);
    EXPECT_FLOAT_EQ(stored(pm.getPtrSynthPatch(4), 9)->getFloatParameter(), 0.33f);
}

TEST_F(PatchManagerTest, RecallSynthPatchFillsTheTimbreAndMarksItsSelector)
{
    CZorvAudioPluginPatch* ptrPatch = pm.getPtrSynthPatch(6);
    stored(ptrPatch, 2)->setFloatParameter(0.77f);
    stored(ptrPatch, 2)->setIntParameter(3);
    stored(ptrPatch, 2)->setDoubleParameter(1.5);
    pm.setSynthPatchName(6, "Strings");
    ptrPatch->setEditStatus(true);
    CZorvAudioPluginParameter* ptrSelector = pm.getPtrCurrentVSTparameter(5);
    // The flags are cleared so the checks show that the recall sets them.
    ptrSelector->setDirty(false);
    const float fSelector = ptrSelector->getFloatParameter();
    pm.getPtrCurrentVSTparameter(synthIndex(5, 2))->setDirty(false);

    // Stored patch 6 goes into timbre 5's edit buffer: all three values of each entry, the name
    // string, and a dirty flag.
    pm.recallSynthPatch(5, 6);
    CZorvAudioPluginParameter* ptrEntry = pm.getPtrCurrentVSTparameter(synthIndex(5, 2));
    EXPECT_FLOAT_EQ(ptrEntry->getFloatParameter(), 0.77f);
    EXPECT_EQ(ptrEntry->getIntParameter(), 3);
    EXPECT_EQ(ptrEntry->getDoubleParameter(), 1.5);
    EXPECT_TRUE(ptrEntry->getDirty());
    EXPECT_EQ(nameString(1 + 5), "Strings");
    // The recall clears the stored patch's edit status that was set above.
    EXPECT_FALSE(pm.getSynthPatchEditStatus(6));
    // The selector is marked dirty while its float stays as it was.
    EXPECT_TRUE(ptrSelector->getDirty());
    EXPECT_EQ(ptrSelector->getFloatParameter(), fSelector);
    // Other timbres are untouched.
    EXPECT_EQ(nameString(1 + 4), "Patch 1");
}

TEST_F(PatchManagerTest, RecallMultiCascadesToEveryTimbresSelectedPatch)
{
    CZorvAudioPluginPatch* ptrMulti = pm.getPtrMultiPatch(9);
    stored(ptrMulti, 2)->setIntParameter(7);   // timbre 2 plays patch 7
    stored(ptrMulti, 15)->setIntParameter(11); // timbre 15 plays patch 11
    stored(ptrMulti, 60)->setFloatParameter(0.12f);
    stored(pm.getPtrSynthPatch(7), 0)->setFloatParameter(0.71f);
    stored(pm.getPtrSynthPatch(11), 0)->setFloatParameter(0.91f);
    // Set here so the test can see the recall clear it.
    ptrMulti->setEditStatus(true);

    // Recalling multi 9 makes it current and loads its entries. It then recalls into each timbre
    // the synth patch named by that timbre's stored selector int.
    pm.recallVSTprogram(9);
    EXPECT_EQ(pm.getCurrentMultiPatch(), 9);
    EXPECT_EQ(nameString(0), "Multi 10");
    EXPECT_FALSE(pm.getMultiPatchEditStatus(9));
    EXPECT_FLOAT_EQ(pm.getVSTparameter(60), 0.12f);
    EXPECT_EQ(pm.getSelectedSynthPatch(2), 7);
    EXPECT_FLOAT_EQ(pm.getVSTparameter(synthIndex(2, 0)), 0.71f);
    EXPECT_FLOAT_EQ(pm.getVSTparameter(synthIndex(15, 0)), 0.91f);
    EXPECT_EQ(nameString(1 + 2), "Patch 8");
    EXPECT_EQ(nameString(1 + 15), "Patch 12");
    // Timbre 0's stored selector was left alone and names patch 0, "Patch 1".
    EXPECT_EQ(nameString(1 + 0), "Patch 1");
}

TEST_F(PatchManagerTest, RenamesInTheEditBufferAndOfStoredPatches)
{
    pm.setVSTprogramName("Edited Name");
    char str[257];
    // For the current multi the indexed name is the edit buffer's; for any other index it is the
    // stored name.
    pm.getVSTprogramNameIndexed(0, str);
    EXPECT_STREQ(str, "Edited Name");
    pm.getMultiPatchName(0, str);
    EXPECT_STREQ(str, "Multi 1");
    pm.getVSTprogramNameIndexed(3, str);
    EXPECT_STREQ(str, "Multi 4");
    // Renaming the edit buffer counts as an edit of the current multi.
    EXPECT_TRUE(pm.getMultiPatchEditStatus(0));

    selectPatch(2, 9);
    // The synth patch name shows through timbre 2's selector display and marks patch 9, the one
    // timbre 2 plays, as edited.
    pm.setVSTcurrentSynthPatchName(2, "Bass");
    pm.getVSTcurrentSynthPatchName(2, str);
    EXPECT_STREQ(str, "Bass");
    EXPECT_STREQ(pm.getPtrCurrentVSTparameter(2)->getPtrDisplay(), "Bass");
    EXPECT_TRUE(pm.getSynthPatchEditStatus(9));
    EXPECT_EQ(storedSynthName(9), "Patch 10");

    // Renaming a stored patch keeps its edit status and the edit buffer's name.
    pm.setSynthPatchName(9, "Stored");
    EXPECT_TRUE(pm.getSynthPatchEditStatus(9));
    pm.getVSTcurrentSynthPatchName(2, str);
    EXPECT_STREQ(str, "Bass");

    const std::string strLong(300, 'z');
    // A 300-character name is cut to 256.
    pm.setVSTprogramName(strLong.c_str());
    EXPECT_EQ(nameString(0), strLong.substr(0, 256));
}

TEST_F(PatchManagerTest, InitialiseResetsTheStoredPatchOnly)
{
    selectPatch(1, 3);
    pm.recallSynthPatch(1, 3);
    pm.setVSTparameter(synthIndex(1, 4), 0.99f, CZorvAudioPluginPatchManager::kWriteEdit);
    // The editor write marked patch 3, so an unforced save of timbre 1 into patch 3 stores it.
    pm.saveSynthPatch(1, 3, false);
    ASSERT_FLOAT_EQ(stored(pm.getPtrSynthPatch(3), 4)->getFloatParameter(), 0.99f);
    pm.setSynthPatchName(3, "Mine");
    pm.getPtrSynthPatch(3)->setEditStatus(true);
    // Initialising resets the stored values to their defaults and clears the edit status, but
    // keeps the name and the edit buffer.
    pm.initialiseSynthPatch(3);
    EXPECT_FLOAT_EQ(stored(pm.getPtrSynthPatch(3), 4)->getFloatParameter(),
                    stored(pm.getPtrSynthPatch(3), 4)->getDefaultValue());
    EXPECT_FALSE(pm.getSynthPatchEditStatus(3));
    EXPECT_EQ(storedSynthName(3), "Mine");
    EXPECT_FLOAT_EQ(pm.getVSTparameter(synthIndex(1, 4)), 0.99f);
}

// A selector's cooked int comes from values a host or a file wrote; one that
// names no stored patch must not stop an edit, a save or a recall.
TEST_F(PatchManagerTest, SelectorOutsideTheStoredPatchesIsHeldToThem)
{
    selectPatch(4, 23);
    selectPatch(5, -2);
    // Selector ints above 15 are held to 15, and those below 0 to 0.
    EXPECT_EQ(pm.getSelectedSynthPatch(4), 15);
    EXPECT_EQ(pm.getSelectedSynthPatch(5), 0);
    // The edit marks patch 15, the held value.
    pm.setVSTparameter(synthIndex(4, 0), 0.5f, CZorvAudioPluginPatchManager::kWriteEdit);
    EXPECT_TRUE(pm.getSynthPatchEditStatus(15));
    pm.saveMultiPatch(0, true);
    // A stored selector of 99 in multi 1 is held to 15 again on recall, and timbre 4 then shows
    // patch 15's name.
    stored(pm.getPtrMultiPatch(1), 4)->setIntParameter(99);
    pm.recallMultiPatch(1);
    EXPECT_EQ(pm.getSelectedSynthPatch(4), 15);
    EXPECT_EQ(nameString(1 + 4), std::string(pm.getPtrSynthPatch(15)->getPtrName()));
}

TEST(PatchManagerLock, TryLockAndRelease)
{
    auto pm = zorvMakePatchManager();
    // tryLock takes the lock only when it is free and does not nest; releaseLock frees it again.
    EXPECT_TRUE(pm->tryLock());
    EXPECT_FALSE(pm->tryLock());
    pm->releaseLock();
    EXPECT_TRUE(pm->tryLock());
}

TEST(PatchManagerDeathTest, PreconditionsStop)
{
    auto pm = zorvMakePatchManager();
    // 705 is one past the last entry. Each message is the assertion text, some with the source
    // file and line in front.
    EXPECT_DEATH(pm->setVSTparameter(705, 0.5f, 2),
                 "zorvpatchmanager.cpp:[0-9]+: failed assertion `nVSTparameterIndex>=0 && nVSTparameterIndex<m_nVSTparameters'");
    EXPECT_DEATH(pm->recallVSTprogram(16), "failed assertion `nNewProgram>=0 && nNewProgram<m_nMultiPatches'");
    // 16 is one past the last synth patch.
    EXPECT_DEATH(pm->recallSynthPatch(16, 0), "failed assertion `nSourceSynthPatch>=0 && nSourceSynthPatch<m_nSynthPatches && nTargetTimbre>=0");
    EXPECT_DEATH(pm->getPtrSynthPatch(16), "zorvpatchmemory.cpp:[0-9]+: failed assertion `nPatch>=0 && nPatch<m_nPatches'");
    // Releasing a lock that is not held fails the assertion.
    EXPECT_DEATH(pm->releaseLock(), "failed assertion `m_bLocked==true'");
}

// The FX section, which the sampler leaves empty: 2 timbres of 3 synth
// parameters, 2 FX units choosing among 4 FX patches of 2 parameters.
TEST(PatchManagerFX, SectionMappingEditsRecallsAndSizes)
{
    ZorvTemplateSet multi(6, "Multi Param", 4); // 2 timbre selectors, 2 unit selectors
    ZorvTemplateSet synth(3, "Synth", 0);
    ZorvTemplateSet fx(2, "Delay", 0);
    // The sizes below fit 3 multis of 6 entries, 2 timbres, 5 synth patches of 3 entries, 4 FX
    // patches of 2 entries and 2 FX units.
    CZorvAudioPluginPatchManager pm(3, 6, 2, 5, 3, 4, 2, 2, "Multi", "Patch", "FX", multi.get(), synth.get(), fx.get());
    EXPECT_EQ(pm.getNumVSTparameters(), 6 + 2 * 3 + 2 * 2);
    // FX entries start after the 6 multi entries and 2 × 3 synth entries.
    EXPECT_EQ(pm.getFirstFXparameter(), 12);
    // 52 is the 44-byte head plus the 8-byte end tag; each patch adds its 256-byte name and 4
    // bytes per value.
    EXPECT_EQ(pm.getSizeBank(), 52 + 3 * (256 + 24) + 5 * (256 + 12) + 4 * (256 + 8));
    char str[257];
    // Index 15 is unit 1's parameter 1, named with the unit counted from 1.
    pm.getVSTparameterName(12 + 2 + 1, str);
    EXPECT_STREQ(str, "F02Delay 1");
    // Name string indices run: the current multi, one per timbre, then one per FX unit, so unit
    // 1's is at 1 + 2 + 1.
    EXPECT_EQ(std::string(pm.getPtrCurrentVSTnameString(1 + 2 + 1)), "FX 1");

    // The unit selectors follow the two timbre selectors in the multi section.
    pm.getPtrCurrentVSTparameter(2 + 1)->setIntParameter(3); // unit 1 plays FX patch 3
    // An editor write on an FX entry marks the FX patch the unit plays, not the multi.
    pm.setVSTparameter(15, 0.5f, CZorvAudioPluginPatchManager::kWriteEdit);
    EXPECT_TRUE(pm.getFXpatchEditStatus(3));
    EXPECT_FALSE(pm.getMultiPatchEditStatus(0));
    pm.setVSTcurrentFXpatchName(1, "Echo");
    // The unforced save stores FX patch 3, values and name, and clears its flag.
    pm.saveMultiPatch(0, false);
    EXPECT_FALSE(pm.getFXpatchEditStatus(3));
    pm.getFXpatchName(3, str);
    EXPECT_STREQ(str, "Echo");
    EXPECT_FLOAT_EQ(pm.getPtrFXpatch(3)->getPtrParameter(1)->getFloatParameter(), 0.5f);

    // An FX recall takes only the float values.
    CZorvAudioPluginParameter* ptrStored = pm.getPtrFXpatch(2)->getPtrParameter(0);
    ptrStored->setFloatParameter(0.25f);
    ptrStored->setIntParameter(8);
    // A cooked int on the edit buffer side shows that the recall leaves it alone.
    pm.getPtrCurrentVSTparameter(12)->setIntParameter(1);
    pm.recallFXpatch(0, 2);
    EXPECT_FLOAT_EQ(pm.getVSTparameter(12), 0.25f);
    EXPECT_EQ(pm.getPtrCurrentVSTparameter(12)->getIntParameter(), 1);

    std::vector<unsigned char> block(pm.getSizeBank());
    pm.filesaveBank(block.data(), zorvBankTag());
    CZorvAudioPluginPatchManager fresh(3, 6, 2, 5, 3, 4, 2, 2, "Multi", "Patch", "FX", multi.get(), synth.get(),
                                       fx.get());
    // 0 means the block was accepted.
    ASSERT_EQ(fresh.filerecallBank(block.data(), zorvBankTag(), (uint32_t)block.size()), 0);
    fresh.getFXpatchName(3, str);
    EXPECT_STREQ(str, "Echo");
}

// FX patches without units: nothing selects them, but they travel in the bank.
TEST(PatchManagerFX, PatchesWithoutUnitsStillTravelInTheBank)
{
    ZorvTemplateSet multi(2, "Multi Param", 1);
    ZorvTemplateSet synth(1, "Synth", 0);
    ZorvTemplateSet fx(2, "Reverb", 0);
    // With 0 FX units there are 2 multi entries plus 1 timbre × 1 synth entry and no FX entries, 3
    // in all.
    CZorvAudioPluginPatchManager pm(2, 2, 1, 2, 1, 3, 2, 0, "Multi", "Patch", "FX", multi.get(), synth.get(), fx.get());
    EXPECT_EQ(pm.getNumVSTparameters(), 3);
    pm.setFXpatchName(2, "Hall");
    std::vector<unsigned char> block(pm.getSizeBank());
    // The bank holds the head and end tag, then 2 multis of 2 values, 2 synth patches of 1 value
    // and 3 FX patches of 2 values.
    ASSERT_EQ(block.size(), 52u + 2 * (256 + 8) + 2 * (256 + 4) + 3 * (256 + 8));
    pm.filesaveBank(block.data(), zorvBankTag());
    CZorvAudioPluginPatchManager fresh(2, 2, 1, 2, 1, 3, 2, 0, "Multi", "Patch", "FX", multi.get(), synth.get(),
                                       fx.get());
    ASSERT_EQ(fresh.filerecallBank(block.data(), zorvBankTag(), (uint32_t)block.size()), 0);
    char str[257];
    fresh.getFXpatchName(2, str);
    EXPECT_STREQ(str, "Hall");
}
