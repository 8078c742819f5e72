// What the QJ717 window's controls do: the edit-timbre change with its
// save-or-discard rule, the context menus, the file buttons under the busy
// flag, the patch number and name, the mixer's snapping, default writes with
// host automation, and edit brackets that name parameters.
#include "qj717editor_testutil.h"

#include "Controls/zorvmenubutton.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

using namespace qjed;
using D = CZorvInteractiveDisplay;

namespace
{
const CPoint kMultiMenuButton(454, 36), kPatchMenuButton(454, 52);
const int kCut = 7; // VCF Cut, synth-patch parameter 7

int synthParam(int t, int k)
{
    return 145 + 35 * t + k;
}

float storedPatchValue(Rig& rig, int nPatch, int k)
{
    std::lock_guard<CZorvEngineLock> lock(rig.synth()->getEngineMutex());
    return rig.pm()->getPtrSynthPatch(nPatch)->getPtrParameter(k)->getFloatParameter();
}

void selectEditTimbre(Rig& rig, int n, float fValue = -1.0f)
{
    CControl* c = rig.control(CZorvQJ717editor::kTagEditTimbre);
    c->setValue(fValue >= 0.0f ? fValue : (float)n / 15.0f);
    rig.ed->valueChanged(rig.frame()->getContext(), c);
}
} // namespace

TEST(QJ717EditorActions, EditTimbreSpinnerTruncates)
{
    Rig rig;
    selectEditTimbre(rig, 15, 1.0f);
    EXPECT_EQ(15, rig.ed->getCurrentEditTimbre());
    selectEditTimbre(rig, 14, 0.99f);
    EXPECT_EQ(14, rig.ed->getCurrentEditTimbre());
    EXPECT_EQ(synthParam(14, kCut), rig.ed->getLinkedParameter(94));
    EXPECT_EQ(synthParam(14, 0), rig.ed->getLinkedParameter(91));
    EXPECT_EQ(14, rig.ed->getLinkedParameter(83));
    EXPECT_EQ(16 + 8 * 3, rig.ed->getLinkedParameter(19 + 3)); // the mixer is per timbre, not per edit timbre
    EXPECT_EQ(144, rig.ed->getLinkedParameter(120));
    EXPECT_EQ(-1, rig.ed->getLinkedParameter(84));
}

TEST(QJ717EditorActions, LeavingAModifiedPatchSavesOrDiscardsByProtection)
{
    struct Case
    {
        bool bModified, bProtected;
        bool bSaved;
    };
    const Case cases[] = {{true, false, true}, {true, true, false}, {false, false, false}, {false, true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.bModified ? "modified" : "clean") + (c.bProtected ? " protected" : " open"));
        Rig rig;
        // Timbres 0 and 1 share synth patch 0.
        rig.plugin->setParameter(0, 0.0f);
        rig.plugin->setParameter(1, 0.0f);
        rig.renderBlock(); // host writes reach the engine with the next block
        ASSERT_EQ(0, rig.synth()->getCurrentSynthPatch(1));
        rig.pm()->setMemoryProtectionMode(c.bProtected);
        float fStored = storedPatchValue(rig, 0, kCut);
        float fEdit = fStored > 0.5f ? 0.25f : 0.75f;
        if (c.bModified)
        {
            CControl* knob = rig.control(94);
            knob->setValue(fEdit);
            rig.ed->valueChanged(rig.frame()->getContext(), knob);
            // The button shows the edit at once; the switch below applies
            // it to the engine before it decides.
            ASSERT_TRUE(static_cast<CZorvMenuButton*>(rig.control(15))->isEnabled());
        }
        int nPatchUpdates = rig.ed->getPatchRedraws();
        selectEditTimbre(rig, 2);
        EXPECT_EQ(2, rig.ed->getCurrentEditTimbre());
        if (c.bSaved)
        {
            EXPECT_FLOAT_EQ(fEdit, storedPatchValue(rig, 0, kCut));
            EXPECT_FLOAT_EQ(fEdit, rig.param(synthParam(0, kCut)));
            EXPECT_FLOAT_EQ(fEdit, rig.param(synthParam(1, kCut))); // reloaded into the sharer
            EXPECT_EQ(nPatchUpdates, rig.ed->getPatchRedraws());
        }
        else
        {
            EXPECT_FLOAT_EQ(fStored, storedPatchValue(rig, 0, kCut));
            EXPECT_FLOAT_EQ(fStored, rig.param(synthParam(0, kCut))); // edits gone
            EXPECT_GT(rig.ed->getPatchRedraws(), nPatchUpdates); // the host heard patchChanged
        }
        EXPECT_FALSE(rig.pm()->getSynthPatchEditStatus(0));
        EXPECT_FALSE(static_cast<CZorvMenuButton*>(rig.control(15))->isEnabled());
    }
}

// Leaving a part recalls or stores only that part's patch: a note that
// sounds in another part plays on sample for sample as if the user had done
// nothing (its filter and envelope untouched), whether the part left was
// clean, edited and protected (its edits undone) or edited and open (stored
// into its own patch).
TEST(QJ717EditorActions, LeavingAPartLeavesTheNotesOfOthersAlone)
{
    struct Case
    {
        const char* strName;
        bool bEdited, bProtected;
    };
    const Case cases[] = {{"clean", false, true}, {"edited, protected", true, true}, {"edited, open", true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.strName);
        // The same render with the part left (bLeave) and without.
        auto render = [&](bool bLeave) {
            Rig rig;
            const int nSample = rig.loadDirect(qj717test::sine(441.0, 44100, 8000), "sine");
            {
                std::lock_guard<CZorvEngineLock> lock(rig.synth()->getEngineMutex());
                rig.sm()->setPlayMode(nSample, kPlayModeLoopCont);
                rig.sm()->createKeyMap(0)->createZone(nSample, 0, 127, 0, 127);
            }
            // The second part plays patch 1, the first patch 0: none shared.
            rig.plugin->setParameter(1, 1.0f / 15.0f);
            rig.renderBlock();
            if (rig.pm()->getMemoryProtectionMode() != c.bProtected)
                rig.plugin->runEngineAction(CZorvQJ717::makeAction(CZorvQJ717::kToggleMemoryProtection));
            selectEditTimbre(rig, 1);
            // The first part's filter on, half closed and resonant, so that a
            // reset shows.
            rig.plugin->setParameter(synthParam(0, kSynthVCFType), 0.15f);
            rig.plugin->setParameter(synthParam(0, kSynthVCFCut), 0.3f);
            rig.plugin->setParameter(synthParam(0, kSynthVCFQ), 0.7f);
            if (c.bEdited)
            {
                CControl* knob = rig.control(94);
                knob->setValue(0.6f);
                rig.ed->valueChanged(rig.frame()->getContext(), knob);
            }
            VstMidiEvent note{};
            note.type = kVstMidiType;
            note.byteSize = sizeof(VstMidiEvent);
            note.midiData[0] = (char)0x90;
            note.midiData[1] = 60;
            note.midiData[2] = 100;
            VstEvents events{};
            events.numEvents = 1;
            vstEventList(events)[0] = reinterpret_cast<VstEvent*>(&note);
            rig.plugin->processEvents(&events);
            std::vector<float> sound;
            for (int b = 0; b < 40; b++)
            {
                if (b == 20 && bLeave)
                    selectEditTimbre(rig, 2);
                rig.renderBlock(128);
                sound.insert(sound.end(), rig.buffers[0].begin(), rig.buffers[0].begin() + 128);
            }
            return sound;
        };
        const std::vector<float> still = render(false);
        const std::vector<float> left = render(true);
        ASSERT_EQ(still.size(), left.size());
        double fLoudest = 0.0, fWorst = 0.0;
        for (size_t i = 0; i < still.size(); i++)
        {
            fLoudest = std::max(fLoudest, (double)std::fabs(still[i]));
            fWorst = std::max(fWorst, (double)std::fabs(still[i] - left[i]));
        }
        ASSERT_GT(fLoudest, 0.01) << "the note does not sound";
        EXPECT_EQ(0.0, fWorst) << "the first part's note changed when the second part was left";
    }
}

TEST(QJ717EditorActions, ContextMenusSaveUndoAndToggleProtection)
{
    Rig rig;
    rig.plugin->setParameter(0, 0.0f);
    rig.plugin->setParameter(1, 0.0f);
    rig.renderBlock();
    // Protection off, through the plug-in (which publishes it to the editor).
    if (rig.pm()->getMemoryProtectionMode())
        rig.plugin->runEngineAction(CZorvQJ717::makeAction(CZorvQJ717::kToggleMemoryProtection));
    ASSERT_FALSE(rig.pm()->getMemoryProtectionMode());
    // Change the patch: its menu button appears.
    CControl* knob = rig.control(94);
    knob->setValue(0.2f);
    rig.ed->valueChanged(rig.frame()->getContext(), knob);
    auto* patchButton = static_cast<CZorvMenuButton*>(rig.control(15));
    auto* multiButton = static_cast<CZorvMenuButton*>(rig.control(14));
    EXPECT_TRUE(patchButton->isEnabled());

    // Index 2 (the separator is not counted) toggles protection; the entry
    // offers to switch it on while it is off.
    rig.frame()->scriptedInput().pushMenuChoice(2);
    rig.click(kPatchMenuButton);
    std::vector<std::string> items = rig.frame()->scriptedInput().lastMenuItems;
    EXPECT_EQ((std::vector<std::string>{"Save Patch", "Undo Changes", "-", "Memory Protect On"}), items);
    EXPECT_TRUE(rig.pm()->getMemoryProtectionMode());
    EXPECT_EQ(nullptr, rig.ed->getOptionMenu());
    rig.frame()->scriptedInput().pushMenuChoice(-1);
    rig.click(kPatchMenuButton);
    EXPECT_EQ("Memory Protect Off", rig.frame()->scriptedInput().lastMenuItems.back());

    // Undo Changes brings the stored value back.
    float fStored = storedPatchValue(rig, 0, kCut);
    rig.frame()->scriptedInput().pushMenuChoice(1);
    rig.click(kPatchMenuButton);
    EXPECT_FLOAT_EQ(fStored, rig.param(synthParam(0, kCut)));
    EXPECT_FALSE(patchButton->isEnabled());

    // Save Patch stores it and reloads every timbre that shares it.
    knob->setValue(0.3f);
    rig.ed->valueChanged(rig.frame()->getContext(), knob);
    rig.frame()->scriptedInput().pushMenuChoice(0);
    rig.click(kPatchMenuButton);
    EXPECT_FLOAT_EQ(0.3f, storedPatchValue(rig, 0, kCut));
    EXPECT_FLOAT_EQ(0.3f, rig.param(synthParam(1, kCut)));
    EXPECT_FALSE(patchButton->isEnabled());

    // The multi menu: a mixer change modifies the multi; Save Multi commits it.
    rig.click(kF4);
    CControl* volume = rig.control(35 + 4);
    volume->setValue(0.4f);
    rig.ed->valueChanged(rig.frame()->getContext(), volume);
    EXPECT_TRUE(multiButton->isEnabled());
    rig.frame()->scriptedInput().pushMenuChoice(0);
    rig.click(kMultiMenuButton);
    EXPECT_EQ("Save Multi", rig.frame()->scriptedInput().lastMenuItems.front());
    EXPECT_FALSE(rig.pm()->getMultiPatchEditStatus(0));
    EXPECT_FALSE(multiButton->isEnabled());
    // Undo Changes on the multi brings back the stored multi.
    volume->setValue(0.9f);
    rig.ed->valueChanged(rig.frame()->getContext(), volume);
    rig.frame()->scriptedInput().pushMenuChoice(1);
    rig.click(kMultiMenuButton);
    EXPECT_FLOAT_EQ(0.4f, rig.param(22 + 8 * 4));
    // A disabled button opens nothing.
    rig.frame()->scriptedInput().lastMenuItems.clear();
    rig.click(kMultiMenuButton);
    EXPECT_TRUE(rig.frame()->scriptedInput().lastMenuItems.empty());
    // The splash leaves the menu buttons alone.
    multiButton->setEnabled(true);
    CControl* splash = rig.control(18);
    rig.ed->valueChanged(rig.frame()->getContext(), splash);
    EXPECT_TRUE(multiButton->isEnabled());
}

TEST(QJ717EditorActions, FileButtonsRunOneDialogAtATime)
{
    Rig rig;
    std::string path = rig.scratch.file("bank.717");
    rig.services.pushPath(path);
    CControl* save = rig.control(CZorvQJ717editor::kTagSaveBank);
    // A release does nothing but re-evaluate the menu buttons.
    save->setValue(0.0f);
    rig.ed->valueChanged(rig.frame()->getContext(), save);
    EXPECT_EQ(1u, rig.services.pendingAnswers());
    // A press while another dialog runs starts none, but still refreshes.
    rig.ed->m_bFileOperation = 1;
    save->setValue(1.0f);
    rig.ed->valueChanged(rig.frame()->getContext(), save);
    EXPECT_EQ(1u, rig.services.pendingAnswers());
    rig.ed->m_bFileOperation = 0;
    // A click saves the bank through the dialog.
    rig.click(CPoint(478, 36));
    EXPECT_EQ(0u, rig.services.pendingAnswers());
    EXPECT_EQ(0, rig.ed->m_bFileOperation);
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good());
}

TEST(QJ717EditorActions, PatchNumberNameAndMixerChannel)
{
    Rig rig;
    // The number the edit timbre already uses writes nothing.
    rig.plugin->setParameter(0, 0.0f);
    rig.renderBlock();
    hostLog().clear();
    CControl* number = rig.control(83);
    number->setValue(0.01f);
    rig.ed->valueChanged(rig.frame()->getContext(), number);
    EXPECT_TRUE(hostLog().empty());
    number->setValue(3.0f / 15.0f);
    rig.ed->valueChanged(rig.frame()->getContext(), number);
    EXPECT_EQ(3, rig.synth()->getCurrentSynthPatch(0));
    ASSERT_FALSE(hostLog().empty());
    EXPECT_EQ(0, hostLog().back().nIndex);

    // A long patch name is cut to the box's 255 characters.
    auto* name = static_cast<CTextEdit*>(rig.control(84));
    name->setText(std::string(400, 'x').c_str());
    rig.ed->valueChanged(rig.frame()->getContext(), name);
    char strName[300];
    rig.pm()->getVSTcurrentSynthPatchName(0, strName);
    EXPECT_EQ(255u, std::strlen(strName));
    EXPECT_TRUE(rig.pm()->getSynthPatchEditStatus(3));
    // The multi name goes to the program.
    auto* multiName = static_cast<CTextEdit*>(rig.control(1));
    multiName->setText("Strings");
    rig.ed->valueChanged(rig.frame()->getContext(), multiName);
    char strProgram[64];
    rig.plugin->getProgramName(strProgram);
    EXPECT_STREQ("Strings", strProgram);

    // A channel spinner between two channels snaps to the cooked one.
    rig.click(kF4);
    CControl* channel = rig.control(19 + 6);
    channel->setValue(0.5f);
    rig.ed->valueChanged(rig.frame()->getContext(), channel);
    rig.renderBlock();
    EXPECT_FLOAT_EQ((float)rig.cooked(16 + 8 * 6) / 15.0f, channel->getValue());
    EXPECT_NE(0.5f, channel->getValue());
    // While the mixer shows, a KeyMap change leaves the display undrawn.
    CDrawLog log;
    rig.frame()->setDrawLog(&log);
    CControl* keyMap = rig.control(91);
    keyMap->setValue(2.0f / 15.0f);
    rig.ed->valueChanged(rig.frame()->getContext(), keyMap);
    EXPECT_EQ(2, rig.display()->m_nCurrentKeyMap);
    for (const CDrawOp& op : log.ops)
        EXPECT_FALSE(op.kind == CDrawOp::kCopy && op.rect == rig.display()->getSize());
    rig.frame()->setDrawLog(nullptr);
}

TEST(QJ717EditorActions, DragsAutomateTheLinkedParameterInsideEditBrackets)
{
    Rig rig;
    selectEditTimbre(rig, 2);
    hostLog().clear();
    // The cutoff knob of timbre 2: parameter 145 + 70 + 7.
    zorvgui::drag(rig.frame(), CPoint(414, 170), CPoint(414, 200), 5); // the cutoff starts open: down closes it
    ASSERT_GE(hostLog().size(), 3u);
    EXPECT_EQ(audioMasterBeginEdit, hostLog().front().nOpcode);
    EXPECT_EQ(synthParam(2, kCut), hostLog().front().nIndex);
    EXPECT_EQ(audioMasterEndEdit, hostLog().back().nOpcode);
    EXPECT_EQ(synthParam(2, kCut), hostLog().back().nIndex);
    for (size_t i = 1; i + 1 < hostLog().size(); i++)
    {
        EXPECT_EQ(audioMasterAutomate, hostLog()[i].nOpcode);
        EXPECT_EQ(synthParam(2, kCut), hostLog()[i].nIndex);
    }
    EXPECT_FLOAT_EQ(rig.control(94)->getValue(), rig.param(synthParam(2, kCut)));
    // A Command-click writes the default.
    zorvgui::commandClick(rig.frame(), CPoint(414, 180));
    EXPECT_FLOAT_EQ(1.0f, rig.param(synthParam(2, kCut)));
    // The Alpha Dial edits no parameter: its drag tells the host nothing.
    hostLog().clear();
    zorvgui::drag(rig.frame(), CPoint(454, 110), CPoint(454, 90), 4);
    EXPECT_TRUE(hostLog().empty());
}
