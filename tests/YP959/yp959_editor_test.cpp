// The YP959 window: its control table, scripted mouse gestures, key notes
// through the hand-off, lamps, knob modes and the GUI state in chunks.
#include "yp959_plugintestutil.h"

#include "gui/guitesting.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace yp959;
using namespace yp959test;

namespace {

// Integer centre of a rectangle, rounding down on odd sizes.
CPoint centre(const CRect& r) { return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

// A plugin whose editor is opened in circular knob mode with no parent window; the frame is kept
// for scripted mouse input.
struct OpenEditor : Plugin
{
    OpenEditor()
    {
        editor().setKnobMode(kCircularMode);
        editor().open(nullptr);
        frame = editor().getFrame();
    }
    CControl* control(int tag) { return editor().getControl(tag); }
    // Moves the commands the editor posted into the synth's queue, then pops them all in order;
    // draining comes first so that the pop loop sees them.
    std::vector<CZorvAudioPluginCommand> posted()
    {
        synth().drainPostedCommands();
        std::vector<CZorvAudioPluginCommand> out;
        CZorvAudioPluginCommand c;
        while (synth().getQueue().pop(c))
            out.push_back(c);
        return out;
    }
    CFrame* frame = nullptr;
};

} // namespace

TEST(YP959Editor, ControlTable)
{
    OpenEditor e;
    ERect* r = nullptr;
    e.editor().getRect(&r);
    // The window is 485 by 240 pixels.
    EXPECT_EQ(r->right, 485);
    EXPECT_EQ(r->bottom, 240);
    // Each row holds a tag, its rectangle and the value it shows on a fresh instance.
    struct Row
    {
        int tag;
        CRect rect;
        float value;
    } rows[] = {
        {0, CRect(78, 204, 105, 221), 0.0f},    {1, CRect(40, 43, 84, 85), 0.5f},
        {2, CRect(103, 43, 147, 85), 0.5f},     {3, CRect(176, 53, 228, 101), 0.5f},
        {4, CRect(240, 53, 292, 101), 0.0f},    {5, CRect(307, 53, 359, 101), 0.5f},
        {6, CRect(371, 53, 423, 101), 0.5f},    {7, CRect(410, 151, 462, 199), 0.25f},
        {12, CRect(28, 204, 68, 220), 1.0f},    {13, CRect(113, 205, 154, 219), 0.0f},
        {8, CRect(439, 203, 467, 221), 0.0f},   {11, CRect(17, 117, 155, 165), 0.0f},
        {14, CRect(178, 192, 189, 210), 0.0f},  {15, CRect(191, 147, 204, 160), 0.0f},
        {26, CRect(370, 192, 381, 210), 0.0f},
    };
    for (const Row& row : rows)
    {
        CControl* c = e.control(row.tag);
        ASSERT_NE(c, nullptr) << row.tag;
        EXPECT_EQ(c->getSize(), row.rect) << row.tag;
        EXPECT_EQ(c->getTag(), row.tag);
        EXPECT_FLOAT_EQ(c->getValue(), row.value) << row.tag;
    }
    EXPECT_TRUE(e.control(14)->getTransparency()) << "white keys";
    EXPECT_FALSE(e.control(15)->getTransparency()) << "black keys";
    // Knobs 1 to 5 each overlap the next tag (1 over 2 up to 5 over 6); every other tag reports
    // -1.
    for (int tag = 0; tag < 27; ++tag)
        EXPECT_EQ(CZorvYP959Editor::overlapOf(tag), tag >= 1 && tag <= 5 ? tag + 1 : -1) << tag;
    EXPECT_TRUE(e.editor().getToolTipFlag());
    // Tool tips of 64 x 13 beside the knob picture: right of knob 1, left of
    // the glide knob.
    auto* knob1 = static_cast<yp959::CZorvAnimKnob*>(e.control(1));
    // Knob 1 ends at x 84 and its tip runs from 87 to 151, 64 wide; knob 7 starts at x 410 and its
    // tip spans 343 to 407.
    auto* knob7 = static_cast<yp959::CZorvAnimKnob*>(e.control(7));
    EXPECT_EQ(knob1->getToolTipRect(), CRect(87, 58, 151, 71));
    EXPECT_EQ(knob7->getToolTipRect(), CRect(343, 169, 407, 182));
    EXPECT_TRUE(knob1->getTipMode());
    EXPECT_EQ(knob1->getToolTipSource(), 1);
    // Nothing past the table.
    EXPECT_EQ(e.control(9), nullptr);
    EXPECT_EQ(e.control(27), nullptr);
    EXPECT_EQ(e.control(-1), nullptr);
}

// Clicking the first white key (tag 14) posts a note-on for 36 at velocity 64 and time 0, then its
// note-off, through the queue and not into the synth directly.
TEST(YP959Editor, KeysQueueNotesThroughTheHandOff)
{
    OpenEditor e;
    zorvgui::click(e.frame, centre(CRect(178, 192, 189, 210)));
    const std::vector<CZorvAudioPluginCommand> cmds = e.posted();
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(cmds[0].m_nType, 1);
    EXPECT_EQ(cmds[0].m_nData1, 36);
    EXPECT_EQ(cmds[0].m_dValue, 0.0);
    EXPECT_EQ(cmds[0].m_nData2, 64);
    EXPECT_EQ(cmds[0].m_nTime, 0);
    EXPECT_EQ(cmds[1].m_nType, 2);
    EXPECT_EQ(cmds[1].m_nData1, 36);
    EXPECT_EQ(cmds[1].m_nData2, 0);
    // Played by the audio thread, which lights the key.
    zorvgui::click(e.frame, centre(CRect(370, 192, 381, 210)), kLButton);
    e.block(64);
    EXPECT_EQ(e.synth().getCurrentNote(), -1) << "pressed and released";
}

TEST(YP959Editor, LampsFollowTheWave)
{
    OpenEditor e;
    hostCalls().clear();
    // x 100 lies in the right half of the wave switch (78 to 105), so the wave goes to square, the
    // lamps swap and one automation call reaches the host.
    zorvgui::click(e.frame, CPoint(100, 212)); // right half: square
    EXPECT_EQ(e.plugin->getParameter(kWave), 1.0f);
    EXPECT_EQ(e.control(12)->getValue(), 0.0f);
    EXPECT_EQ(e.control(13)->getValue(), 1.0f);
    EXPECT_EQ(countCalls(audioMasterAutomate), 1);
    // Program 1 is a saw patch: the lamps turn back after the change.
    e.plugin->setProgram(1);
    // The new program's values reach the controls at idle.
    e.editor().idle();
    EXPECT_EQ(e.control(0)->getValue(), 0.0f);
    EXPECT_EQ(e.control(12)->getValue(), 1.0f);
    EXPECT_EQ(e.control(13)->getValue(), 0.0f);
}

TEST(YP959Editor, UnchangedDragSendsNothingAndRedrawsTheCoveredKnobs)
{
    OpenEditor e;
    // Linear mode, with a drag that ends where it began, in three steps.
    e.editor().setKnobMode(kLinearMode);
    hostCalls().clear();
    CDrawLog log;
    e.frame->setDrawLog(&log);
    const CPoint p = centre(CRect(40, 43, 84, 85));
    zorvgui::drag(e.frame, p, p, 3);
    e.frame->setDrawLog(nullptr);
    // An unchanged value sends no automation, yet the gesture is still bracketed by exactly one
    // begin and one end edit.
    EXPECT_EQ(countCalls(audioMasterAutomate), 0);
    EXPECT_EQ(countCalls(audioMasterBeginEdit), 1);
    EXPECT_EQ(countCalls(audioMasterEndEdit), 1);
    // The tip of knob 1 covered knobs 2 and 3: both drawn again.
    bool knob2 = false, knob3 = false;
    // The knobs under knob 1's tip are found among the recorded blits by bitmap id and rectangle.
    for (const CDrawOp& op : log.of(CDrawOp::kBlit))
    {
        knob2 = knob2 || (op.bitmapId == 104 && op.rect == CRect(103, 43, 147, 85));
        knob3 = knob3 || (op.bitmapId == 103 && op.rect == CRect(176, 53, 228, 101));
    }
    EXPECT_TRUE(knob2);
    EXPECT_TRUE(knob3);
}

// Right and up both raise the value, and their sum is scaled: 200 pixels for the whole range, 300
// with Shift. 50 right gives 50 / 200 = 0.25; 20 left and 20 down from 0.5 give 0.5 - 40 / 200 =
// 0.3.
TEST(YP959Editor, KnobDrags)
{
    struct Case
    {
        const char* what;
        long mode;
        long buttons;
        int dx, dy;
        float from, expected;
    } cases[] = {
        {"linear: 100 right + 100 up is the whole range", kLinearMode, kLButton, 100, -100, 0.0f, 1.0f},
        {"linear: 50 right", kLinearMode, kLButton, 50, 0, 0.0f, 0.25f},
        {"linear with Shift: 150 + 150 is the whole range", kLinearMode, kLButton | kShift, 150, -150, 0.0f, 1.0f},
        {"linear with Shift: 100 + 100", kLinearMode, kLButton | kShift, 100, -100, 0.0f, 200.0f / 300.0f},
        {"circular with Alt is linear", kCircularMode, kLButton | kAlt, 50, 0, 0.0f, 0.25f},
        {"down and left lowers", kLinearMode, kLButton, -20, 20, 0.5f, 0.3f},
    };
    for (const Case& c : cases)
    {
        OpenEditor e;
        e.editor().setKnobMode(c.mode);
        // idle brings the new value into the knob before the drag starts from it.
        e.plugin->setParameter(kResonance, c.from);
        e.editor().idle();
        const CPoint p = centre(CRect(240, 53, 292, 101));
        zorvgui::drag(e.frame, p, CPoint(p.h + c.dx, p.v + c.dy), 10, c.buttons);
        EXPECT_NEAR(e.plugin->getParameter(kResonance), c.expected, 1e-4) << c.what;
    }
    {
        // Linear mode with Alt: circular, the value from the angle (a point
        // straight above the centre is the middle of the travel).
        OpenEditor e;
        e.editor().setKnobMode(kLinearMode);
        const CRect r(240, 53, 292, 101);
        const CPoint p = centre(r);
        // Grabbing 20 pixels straight above the centre gives the middle of the travel, about 0.5.
        zorvgui::drag(e.frame, CPoint(p.h, p.v - 20), CPoint(p.h, p.v - 21), 2, kLButton | kAlt);
        EXPECT_NEAR(e.plugin->getParameter(kResonance), 0.5f, 0.05f);
    }
    {
        // Shift pressed mid-drag: no jump, finer from there.
        OpenEditor e;
        e.editor().setKnobMode(kLinearMode);
        e.plugin->setParameter(kResonance, 0.0f);
        e.editor().idle();
        const CPoint p = centre(CRect(240, 53, 292, 101));
        // The first 40 pixels count 1/200 each and the last 60, with Shift, 1/300 each: 0.2 + 0.2
        // = 0.4, with no jump at the switch.
        zorvgui::dragWithModifierChange(e.frame, p, CPoint(p.h + 40, p.v), CPoint(p.h + 100, p.v), 10, kLButton,
                                        kLButton | kShift);
        EXPECT_NEAR(e.plugin->getParameter(kResonance), 40.0f / 200 + 60.0f / 300, 1e-4);
    }
}

TEST(YP959Editor, CommandClickRestoresDefaults)
{
    OpenEditor e;
    e.plugin->setParameter(kResonance, 0.7f);
    e.plugin->setParameter(kGlideTime, 0.9f);
    e.editor().idle();
    // Command-click restores each default: resonance 0 and glide 0.25, as in the control table.
    zorvgui::commandClick(e.frame, centre(CRect(240, 53, 292, 101)));
    zorvgui::commandClick(e.frame, centre(CRect(410, 151, 462, 199)));
    EXPECT_EQ(e.plugin->getParameter(kResonance), 0.0f);
    EXPECT_EQ(e.plugin->getParameter(kGlideTime), 0.25f);
}

TEST(YP959Editor, GuiState)
{
    {
        OpenEditor e;
        e.editor().setKnobMode(kLinearMode);
        // setGuiState(false, false) selects circular mode; tool tips stay on whatever is passed.
        e.editor().setGuiState(false, false);
        EXPECT_EQ(AEffGUIEditor::getKnobMode(), kCircularMode);
        bool linear = true, tips = false;
        e.plugin->getGuiState(linear, tips);
        EXPECT_FALSE(linear);
        EXPECT_TRUE(tips) << "tool tips stay on";
        // A mode other than linear falls back to circular.
        e.editor().setKnobMode(kRelativCircularMode);
        EXPECT_EQ(AEffGUIEditor::getKnobMode(), kCircularMode) << "only linear and circular";
    }
    {
        // A chunk read before the window opens: its mode is applied at open
        // and saved again meanwhile.
        Plugin src;
        // The source chunk is saved in linear mode, so byte 9764 of its bank is 1.
        src.editor().setKnobMode(kLinearMode);
        src.editor().open(nullptr);
        void* data = nullptr;
        const VstInt32 size = src.plugin->getChunk(&data, false);
        std::vector<unsigned char> linearBank((unsigned char*)data, (unsigned char*)data + size);
        src.editor().close();

        Plugin p;
        p.editor().setKnobMode(kCircularMode);
        // Loading while the window is closed stores the mode without applying it; a save before
        // opening still writes 1, and opening then applies linear.
        ASSERT_EQ(p.plugin->setChunk(linearBank.data(), size, false), 0);
        EXPECT_EQ(AEffGUIEditor::getKnobMode(), kCircularMode) << "window closed: nothing yet";
        void* again = nullptr;
        p.plugin->getChunk(&again, false);
        EXPECT_EQ(static_cast<unsigned char*>(again)[9764], 1) << "the stored mode survives a save";
        p.editor().open(nullptr);
        EXPECT_EQ(AEffGUIEditor::getKnobMode(), kLinearMode);
    }
}

TEST(YP959Editor, KeyLampsFollowNotesOnlyWhileOpen)
{
    Plugin p;
    // Notes sent to a closed editor are dropped, so note 40, sent before open, does not light tag
    // 18 afterwards.
    p.editor().noteOff(36); // closed: nothing
    p.editor().noteOn(40);
    p.editor().open(nullptr);
    p.editor().idle();
    EXPECT_EQ(p.editor().getControl(18)->getValue(), 0.0f);
    // After 49 and then 48, among tags 14 to 26 only 26 is lit.
    p.editor().noteOn(49);
    p.editor().noteOn(48);
    p.editor().idle();
    for (int tag = 14; tag <= 25; ++tag)
        EXPECT_EQ(p.editor().getControl(tag)->getValue(), 0.0f) << tag;
    EXPECT_EQ(p.editor().getControl(26)->getValue(), 1.0f);
    // The next message, code 130, clears that lamp at idle.
    p.editor().midiMessageReceived(0, 130, 0, 0, 0.0);
    p.editor().idle();
    EXPECT_EQ(p.editor().getControl(26)->getValue(), 0.0f);
}

TEST(YP959Editor, SplashShowsOverTheWindow)
{
    OpenEditor e;
    // (50, 140) lies in the splash area (tag 11, 17 to 155 by 117 to 165); a click elsewhere hides
    // it again.
    zorvgui::click(e.frame, CPoint(50, 140));
    auto* splash = static_cast<CSplashScreen*>(e.control(11));
    EXPECT_TRUE(splash->isShown());
    zorvgui::click(e.frame, CPoint(300, 20));
    EXPECT_FALSE(splash->isShown());
}
