// The drum machine's editor as a host and a user meet it: the window's 174
// controls, the tag space, pad selection, the Mute and Solo interlock (and
// what it does to the sound), the pad buttons, kit files through the dialogs,
// MIDI lamps, refreshes and the tool-tip clean-up.
#include "zf838_editor_testutil.h"

#include <cmath>
#include <cstring>
#include <map>

using namespace zf838;
using namespace zf838test;

namespace {

// ---------------------------------------------------------------------------
// Window and controls

struct Row
{
    // Class name as controlClass gives it for the view, such as knob, text, spinner, kick, movie
    // or led.
    const char* cls;
    // Parameter index or editor tag; -1 skips the tag and getControl checks.
    int tag;
    // Expected view size, which is also the blit target checked at value 1.
    CRect rect;
    int picture;   // 0: none
    int lastFrameY; // source y of the strip's last image (value 1); -1 unchecked
    float fDefault; // NAN: no default given (the control keeps the base default 0.5)
};

// Rows follow the frame's view order: 12 global and edit controls, 17 edit knobs, nine controls
// for each of the 16 pads, then the splash, 174 in all. The test compares view i with row i, so
// reordering either side breaks it.
std::vector<Row> expectedControls()
{
    const float none = NAN;
    std::vector<Row> rows = {
        {"knob", 417, CRect(385, 22, 455, 94), 101, 15 * 72, 0.0f},
        {"text", -1, CRect(463, 55, 522, 69), 0, -1, none},
        {"spinner", 416, CRect(601, 57, 633, 87), 0, -1, 1.0f},
        {"knob", 418, CRect(646, 51, 687, 92), 105, 52 * 41, 0.5f},
        {"hswitch", 419, CRect(498, 77, 530, 96), 114, 19, 0.0f},
        {"kick", 421, CRect(531, 56, 553, 70), 116, 14, none},
        {"kick", 422, CRect(553, 56, 575, 70), 116, 14, none},
        {"vswitch", 3, CRect(86, 128, 103, 158), 113, 30, 0.0f},
        {"vswitch", 2, CRect(86, 158, 103, 188), 113, 30, 0.0f},
        {"vswitch", 11, CRect(402, 161, 418, 191), 113, 30, 0.0f},
        {"choke", 1, CRect(140, 144, 248, 157), 103, 5 * 13, 0.0f},
        {"output", 0, CRect(140, 157, 248, 170), 110, 4 * 13, 0.0f},
    };
    // Edit-section knobs: kind, place and default. Their tags are pad 0's parameter indices.
    // Picture 105 has 41-pixel images, so its last image starts at 52 * 41.
    const struct
    {
        int k;
        CRect r;
        float d;
    } knobs[] = {{4, CRect(87, 197, 128, 238), 1},      {5, CRect(135, 197, 176, 238), 0.5f},
                 {6, CRect(183, 197, 224, 238), 0.5f},  {7, CRect(272, 141, 313, 182), 0},
                 {8, CRect(320, 141, 361, 182), 1},     {10, CRect(272, 197, 313, 238), 0.5f},
                 {9, CRect(320, 197, 361, 238), 0},     {12, CRect(434, 141, 475, 182), 1},
                 {13, CRect(434, 197, 475, 238), 0},    {14, CRect(483, 141, 524, 182), 0},
                 {15, CRect(531, 141, 572, 182), 1},    {17, CRect(483, 197, 524, 238), 0.5f},
                 {16, CRect(531, 197, 572, 238), 0},    {18, CRect(598, 141, 639, 182), 0},
                 {19, CRect(646, 141, 687, 182), 1},    {20, CRect(646, 197, 687, 238), 0},
                 {21, CRect(598, 197, 639, 238), 0}};
    for (const auto& k : knobs)
        rows.push_back({"knob", k.k, k.r, 105, 52 * 41, k.d});

    const int led[] = {65, 143, 222, 300, 378, 456, 535, 613};
    const int name[] = {70, 148, 227, 305, 383, 461, 539, 619};
    const int level[] = {69, 147, 226, 304, 381, 459, 538, 617};
    const int pan[] = {100, 178, 257, 335, 412, 490, 570, 648};
    const int trig[] = {65, 143, 222, 300, 378, 456, 535, 612};
    const int load[] = {66, 144, 222, 301, 378, 457, 535, 613};
    const int clear[] = {83, 161, 240, 318, 395, 474, 552, 630};
    const int mute[] = {100, 178, 257, 335, 413, 491, 569, 648};
    const int solo[] = {117, 196, 274, 352, 430, 508, 587, 665};
    for (int p = 0; p < 16; ++p)
    {
        // c is the column of eight, pads 8 to 15 sit 136 pixels lower, and b is the pad's first
        // parameter index. For pad 9 that is column 1, 136 down, b = 234.
        const int c = p % 8, dy = (p / 8) * 136, b = 26 * p;
        // The arguments are left, top, width and bottom, not height: for pad 0, r(65, 268, 11,
        // 280) is CRect(65, 268, 76, 280).
        auto r = [dy](int l, int t, int w, int bt) { return CRect(l, t + dy, l + w, bt + dy); };
        rows.push_back({"text", -1, r(name[c], 319, 59, 333), 0, -1, none});
        // Editor-only tags count up by pad from 424 (LEDs), 440 (triggers), 472 (Load) and 488
        // (Clear). Level, Pan, Mute and Solo use the pad's own indices b + 22 to b + 25.
        rows.push_back({"led", 424 + p, r(led[c], 268, 11, 280), 107, 12, none});
        rows.push_back({"knob", b + 22, r(level[c], 282, 30, 312), 106, 48 * 30, 1.0f});
        rows.push_back({"knob", b + 23, r(pan[c], 282, 30, 312), 106, 48 * 30, 0.5f});
        rows.push_back({"kick", 440 + p, r(trig[c], 338, 69, 370), 111, 32, none});
        rows.push_back({"kick", 472 + p, r(load[c], 371, 16, 393), 108, 22, none});
        rows.push_back({"kick", 488 + p, r(clear[c], 371, 16, 393), 104, 22, none});
        rows.push_back({"movie", b + 24, r(mute[c], 371, 16, 393), 109, 22, none});
        rows.push_back({"movie", b + 25, r(solo[c], 371, 16, 393), 112, 22, none});
    }
    // Added last, the splash is view 173.
    rows.push_back({"splash", 423, CRect(51, 16, 361, 99), 115, -1, none});
    return rows;
}

TEST_F(EditorTest, OpenBuildsTheTableOfControlsInOrder)
{
    // Distinct values, so that every control shows its own parameter.
    editor().close();
    // (i * 7) % 11 / 10 spreads tenths over the parameters; e.g. index 3 gets 1.0 and index 4 gets
    // 0.6. Selector, Mute and Solo are left alone, so pad 0 stays shown and no interlock runs. The
    // window was closed first, so open builds every control from these values.
    for (int i = 0; i < 420; ++i)
        if (i != kSelector && i % 26 != kMute && i % 26 != kSolo)
            plugin->setParameter(i, (float)((i * 7) % 11) / 10.0f);
    ASSERT_TRUE(editor().open(nullptr));
    editor().idle();

    ERect* ptrRect = nullptr;
    ASSERT_TRUE(editor().getRect(&ptrRect));
    // The window is exactly the size of the background picture, 750 by 550.
    EXPECT_EQ(ptrRect->right - ptrRect->left, editor().getPicture(102)->getWidth());
    EXPECT_EQ(ptrRect->bottom - ptrRect->top, editor().getPicture(102)->getHeight());
    EXPECT_EQ(ptrRect->right, 750);
    EXPECT_EQ(ptrRect->bottom, 550);
    EXPECT_EQ(frame()->getBackground()->getResourceID(), 102);

    const std::vector<Row> rows = expectedControls();
    ASSERT_EQ(rows.size(), 174u);
    ASSERT_EQ(frame()->getNbViews(), 174);
    std::map<std::string, int> counts;
    CDrawLog log;
    frame()->setDrawLog(&log);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const Row& row = rows[i];
        // View i must be row i's control; a view that isn't a control fails here.
        CControl* c = dynamic_cast<CControl*>(frame()->getView((long)i));
        ASSERT_NE(c, nullptr) << i;
        SCOPED_TRACE("row " + std::to_string(i) + " tag " + std::to_string(row.tag));
        const std::string cls = controlClass(c);
        EXPECT_EQ(cls, row.cls);
        ++counts[cls];
        if (row.tag >= 0)
        {
            // getControl must find the same object by its tag.
            EXPECT_EQ(c->getTag(), row.tag);
            EXPECT_EQ(editor().getControl(row.tag), c);
        }
        EXPECT_EQ(c->getSize(), row.rect);
        EXPECT_EQ(c->getListener(), static_cast<CControlListener*>(&editor()));
        if (row.picture != 0)
        {
            ASSERT_NE(c->getBackground(), nullptr);
            EXPECT_EQ(c->getBackground()->getResourceID(), row.picture);
        }
        else if (cls == "text")
        {
            EXPECT_EQ(c->getBackground(), nullptr);
        }
        if (!std::isnan(row.fDefault))
        {
            EXPECT_EQ(c->getDefaultValue(), row.fDefault);
        }

        // Initial value: the parameter (pad 1 shows in the edit section), the
        // LED of the current pad, nothing pressed.
        if (cls == "knob" || cls == "vswitch" || cls == "hswitch" || cls == "choke" || cls == "output" ||
            cls == "spinner" || cls == "movie")
        {
            // Edit-section tags equal pad 0's indices, so with pad 0 shown each control holds the
            // parameter of its own tag.
            EXPECT_EQ(c->getValue(), plugin->getParameter(row.tag));
        }
        else if (cls == "led")
        {
            // Only the LED of pad 0, tag 424, is lit.
            EXPECT_EQ(c->getValue(), row.tag == 424 ? 1.0f : 0.0f);
        }
        else if (cls == "kick")
        {
            EXPECT_EQ(c->getValue(), 0.0f);
        }

        // Frames: at value 1 the control shows its strip's last image.
        if (row.lastFrameY >= 0)
        {
            // Draws at value 1 and checks that the first blit takes the row's picture from the
            // last image's y into the control's rect. The old value is then put back and the view
            // marked dirty, so later draws show the parameter again.
            const float before = c->getValue();
            c->setValue(1.0f);
            log.clear();
            c->draw(frame()->getContext());
            auto blits = log.of(CDrawOp::kBlit);
            ASSERT_FALSE(blits.empty());
            EXPECT_EQ(blits[0].bitmapId, row.picture);
            EXPECT_EQ(blits[0].src.v, row.lastFrameY);
            EXPECT_EQ(blits[0].rect, row.rect);
            c->setValue(before);
            c->setDirty(true);
        }
        if (cls == "knob")
        {
            auto* k = static_cast<CZorvAnimKnob*>(c);
            EXPECT_TRUE(k->getKnobMode());
            // The Selector knob has no tip; every other knob's tip shows its own parameter.
            if (row.tag == kSelector)
            {
                EXPECT_FALSE(k->getTipMode());
                EXPECT_EQ(k->getToolTipSource(), -1);
            }
            else
            {
                EXPECT_TRUE(k->getTipMode());
                EXPECT_EQ(k->getToolTipSource(), row.tag); // pad 1 is shown
                // The tip lies to the right of the knob's picture.
                EXPECT_GE(k->getToolTipRect().left, row.rect.right);
            }
        }
        if (cls == "text")
        {
            auto* t = static_cast<CZorvTextBox*>(c);
            EXPECT_EQ(t->getFont(), kNormalFontVerySmall);
            EXPECT_EQ(t->getFontColor(), (CColor{255, 0, 0, 0}));
            EXPECT_EQ(t->getBackColor(), (CColor{0, 0, 0, 0}));
            EXPECT_EQ(t->getFrameColor(), (CColor{0, 0, 0, 0}));
            // Only view 1, the first text box, is left-aligned; the pad names are centred.
            EXPECT_EQ(t->getHoriAlign(), i == 1 ? kLeftText : kCenterText);
        }
    }
    frame()->setDrawLog(nullptr);
    EXPECT_EQ(counts["knob"], 51);
    EXPECT_EQ(counts["spinner"], 1);
    EXPECT_EQ(counts["vswitch"] + counts["hswitch"], 4);
    EXPECT_EQ(counts["choke"] + counts["output"], 2);
    EXPECT_EQ(counts["kick"], 50);
    EXPECT_EQ(counts["movie"], 32);
    EXPECT_EQ(counts["led"], 16);
    EXPECT_EQ(counts["text"], 17);
    EXPECT_EQ(counts["splash"], 1);

    // The max-voices spinner draws two digits, each with its own picture.
    auto* spinner = static_cast<CZorvNumberSpinner*>(control(kMaxVoices));
    ASSERT_EQ(spinner->getDigitCount(), 2);
    EXPECT_EQ(spinner->getDigit(0)->getBackground()->getResourceID(), 117);
    EXPECT_EQ(spinner->getDigit(1)->getBackground()->getResourceID(), 118);

    // The read-out is the editor's, not a view of the frame.
    ASSERT_NE(editor().getReadOut(), nullptr);
    EXPECT_EQ(editor().getReadOut()->getColour(), (CColor{255, 0, 0, 0}));
    EXPECT_EQ(editor().getReadOut()->getFont(), kNormalFontVerySmall);
}

TEST_F(EditorTest, SplashCoversTheWindow)
{
    // (100, 50) lies inside the splash's rect (51, 16, 361, 99). The click shows the splash as the
    // frame's modal view, and a click at (700, 500) hides it.
    zorvgui::click(frame(), CPoint(100, 50));
    auto* splash = static_cast<CSplashScreen*>(control(kTagSplash));
    EXPECT_TRUE(splash->isShown());
    EXPECT_EQ(frame()->getModalView(), splash);
    // Coded splash: blue carries 0x80 everywhere over (0, 0, 750, 550).
    EXPECT_TRUE(frame()->getPixel(5, 5).blue & 0x80);
    EXPECT_TRUE(frame()->getPixel(745, 545).blue & 0x80);
    zorvgui::click(frame(), CPoint(700, 500));
    EXPECT_FALSE(splash->isShown());
}

TEST_F(EditorTest, OpenShowsThePadTheSelectorMeans)
{
    const struct
    {
        float v;
        int pad;
    } cases[] = {{1.0f, 15}, {0.99f, 14}, {0.0f, 0}, {std::nextafter(1.0f / 15.0f, 0.0f), 0}, {4.0f / 15.0f, 4}};
    for (const auto& c : cases)
    {
        // Close, write and reopen, so each case checks what open reads from the Selector.
        editor().close();
        plugin->setParameter(kSelector, c.v);
        ASSERT_TRUE(editor().open(nullptr));
        EXPECT_EQ(editor().getCurrentEditTimbre(), c.pad) << c.v;
        EXPECT_EQ(control(kTagLed + c.pad)->getValue(), 1.0f);
        // The edit knobs' tips follow the shown pad, so Crunch's source is 26 * pad + kCrunch.
        EXPECT_EQ(static_cast<CZorvAnimKnob*>(control(kCrunch))->getToolTipSource(), 26 * c.pad + kCrunch);
    }
    // Every pad a selection can make comes back as itself.
    for (int p = 0; p < 16; ++p)
    {
        // With the window open, the shown pad follows the Selector at once, without an idle call;
        // p / 15 maps back to p for all 16 pads.
        plugin->setParameter(kSelector, (float)p / 15.0f);
        EXPECT_EQ(editor().getCurrentEditTimbre(), p);
    }
}

TEST_F(EditorTest, MissingPictureRefusesTheWindow)
{
    // A fresh instance: pictures are decoded at the first open.
    delete plugin;
    plugin = nullptr;
    // The factory returns no surface for picture 110, the output selector's, so building the
    // window fails.
    CBitmap::setFactory([](long id) -> cairo_surface_t* {
        if (id == 110)
            return nullptr;
        const zorvpictures::PictureSpec* s = zorvpictures::find("zf838", (int)id);
        return s ? zorvpictures::codedPicture(*s) : nullptr;
    });
    plugin = static_cast<zf838::CZorvZF838*>(static_cast<AudioEffect*>(createEffectInstance(recordingHost)->object));
    EXPECT_FALSE(editor().open(nullptr));
    EXPECT_FALSE(editor().isOpen());
    EXPECT_EQ(editor().getFrame(), nullptr);
    // Notifications to a refused window change nothing and do not crash.
    plugin->setParameter(3, 1.0f);
    editor().updatePads();
    editor().idle();
    // With every picture back, the same instance opens, so a refused open leaves nothing that
    // blocks the next.
    zorvpictures::installCodedPictures("zf838");
    EXPECT_TRUE(editor().open(nullptr));
}

TEST_F(EditorTest, NamesSurviveCloseAndReopenAndAreBounded)
{
    loadPad(3, "snare.wav");
    // A 300-character name is cut to 255, so the name and its terminator fit in 256.
    editor().setFilename(5, std::string(300, 'x').c_str());
    EXPECT_EQ(std::strlen(editor().getFilename(5)), 255u);
    // Per cent signs are stored and shown as text.
    editor().setFilename(6, "100% %s %n");
    editor().close();
    editor().open(nullptr);
    editor().idle();
    EXPECT_STREQ(editor().getNameBox(3)->getText(), "snare.wav");
    EXPECT_EQ(std::string(editor().getNameBox(5)->getText()), std::string(255, 'x'));
    EXPECT_STREQ(editor().getNameBox(6)->getText(), "100% %s %n");
    // A pad with no file shows a single space.
    EXPECT_STREQ(editor().getNameBox(0)->getText(), " ");
    // The sample loader keeps 63 characters of a long file name.
    loadPad(7, std::string(80, 'k') + ".wav");
    EXPECT_EQ(std::strlen(editor().getFilename(7)), 63u);
    // getFilenames gives all 16 names, each under 256 characters.
    char** names = editor().getFilenames();
    for (int p = 0; p < 16; ++p)
        EXPECT_LT(std::strlen(names[p]), 256u);
}

// ---------------------------------------------------------------------------
// Tags, selection, refresh

TEST_F(EditorTest, EditKnobDragAutomatesTheShownPadsParameterInOneBracket)
{
    // Shows pad 4; the idle call moves the edit section onto it.
    plugin->setParameter(kSelector, 4.0f / 15.0f);
    editor().idle();
    g_hostEvents.clear();
    const CPoint c = centre(kVCFCut);
    // The host write starts the knob at 0.2 and adds no begin or end edit of its own, since
    // exactly one of each is expected after the drag.
    plugin->setParameter(26 * 4 + kVCFCut, 0.2f);
    editor().idle();
    // Dragging 60 pixels up in six steps raises the value. Each step's automation carries index 4
    // * 26 + 12, pad 4's cutoff, inside one begin and end pair.
    zorvgui::drag(frame(), c, CPoint(c.h, c.v - 60), 6);
    auto begins = automations(audioMasterBeginEdit), ends = automations(audioMasterEndEdit);
    ASSERT_EQ(begins.size(), 1u);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(begins[0].index, 4 * 26 + 12);
    EXPECT_EQ(ends[0].index, 4 * 26 + 12);
    auto autos = automations();
    ASSERT_FALSE(autos.empty());
    for (const HostEvent& e : autos)
        EXPECT_EQ(e.index, 4 * 26 + 12);
    EXPECT_EQ(g_hostEvents.front().op, audioMasterBeginEdit);
    EXPECT_EQ(g_hostEvents.back().op, audioMasterEndEdit);
    EXPECT_GT(plugin->getParameter(4 * 26 + 12), 0.2f);
    EXPECT_EQ(plugin->getParameter(12), 1.0f); // pad 1 untouched
}

TEST_F(EditorTest, EqualValueSendsNoAutomation)
{
    CControl* level = control(26 * 2 + kLevel);
    // Each control is set to exactly its parameter's value before valueChanged, once for a pad
    // strip knob and once for an edit knob.
    level->setValue(plugin->getParameter(26 * 2 + kLevel));
    editor().valueChanged(frame()->getContext(), level);
    CControl* edit = control(kCrunch);
    edit->setValue(plugin->getParameter(kCrunch));
    editor().valueChanged(frame()->getContext(), edit);
    EXPECT_TRUE(g_hostEvents.empty());
}

TEST_F(EditorTest, LevelAndPanDoNotSelect)
{
    const CPoint c = centre(26 * 7 + kLevel);
    // Pad 7's Level moves down and its Pan up. Both are automated, but the selection stays on pad
    // 0.
    zorvgui::drag(frame(), c, CPoint(c.h, c.v + 40), 4);
    const CPoint d = centre(26 * 7 + kPan);
    zorvgui::drag(frame(), d, CPoint(d.h, d.v - 40), 4);
    EXPECT_EQ(editor().getCurrentEditTimbre(), 0);
    EXPECT_EQ(plugin->getParameter(kSelector), 0.0f);
    EXPECT_FALSE(automations().empty());
}

TEST_F(EditorTest, HostChangesReachTheControlsAtIdle)
{
    plugin->setParameter(kSelector, 3.0f / 15.0f);
    editor().idle();
    const float crunchBefore = control(kCrunch)->getValue();
    // A pad that is not shown: no control moves.
    plugin->setParameter(26 * 5 + kCrunch, 0.125f);
    editor().idle();
    EXPECT_EQ(control(kCrunch)->getValue(), crunchBefore);
    // The shown pad: the edit section's control moves, at idle only.
    plugin->setParameter(26 * 3 + kCrunch, 0.375f);
    // Right after the write only an update is requested; the control moves at the next idle.
    EXPECT_EQ(control(kCrunch)->getValue(), crunchBefore);
    EXPECT_TRUE(editor().isUpdateRequested());
    editor().idle();
    EXPECT_EQ(control(kCrunch)->getValue(), 0.375f);
    // Pad strips and globals, whatever the pad shown.
    plugin->setParameter(26 * 9 + kPan, 0.25f);
    plugin->setParameter(kMasterVol, 0.75f);
    plugin->setParameter(kMaxVoices, 1.0f);
    // Globals and other pads' strips move at the same idle, whatever pad is shown.
    plugin->setParameter(kGlobal, 1.0f);
    editor().idle();
    EXPECT_EQ(control(26 * 9 + kPan)->getValue(), 0.25f);
    EXPECT_EQ(control(kMasterVol)->getValue(), 0.75f);
    EXPECT_EQ(control(kMaxVoices)->getValue(), 1.0f);
    EXPECT_EQ(control(kGlobal)->getValue(), 1.0f);
    // The Selector moves the edit section and the LEDs.
    plugin->setParameter(kSelector, 1.0f);
    editor().idle();
    EXPECT_EQ(editor().getCurrentEditTimbre(), 15);
    EXPECT_EQ(control(kTagLed + 15)->getValue(), 1.0f);
    EXPECT_EQ(control(kTagLed + 3)->getValue(), 0.0f);
    EXPECT_EQ(control(kCrunch)->getValue(), plugin->getParameter(26 * 15 + kCrunch));
    // Edit tags now map to pad 15's indices.
    EXPECT_EQ(editor().tagToParameter(kCrunch), 26 * 15 + kCrunch);
    // None of these host writes is echoed back to the host as automation.
    EXPECT_TRUE(g_hostEvents.empty());
}

TEST_F(EditorTest, ClosedEditorKeepsItsPadUntilOpenOrAKitSetsIt)
{
    plugin->setParameter(kSelector, 2.0f / 15.0f);
    EXPECT_EQ(editor().getCurrentEditTimbre(), 2);
    editor().close();
    // While the window is closed, a Selector write doesn't move the shown pad, in the editor or in
    // the plug-in.
    plugin->setParameter(kSelector, 9.0f / 15.0f);
    EXPECT_EQ(editor().getCurrentEditTimbre(), 2);
    EXPECT_EQ(plugin->getCurrentEditTimbre(), 2);
    // A kit read while closed sets it directly.
    void* data = nullptr;
    // The chunk is taken with the Selector at 9/15, so the kit stores pad 9.
    const VstInt32 size = plugin->getChunk(&data);
    ASSERT_GT(size, 0);
    std::vector<unsigned char> kit((unsigned char*)data, (unsigned char*)data + size);
    plugin->setParameter(kSelector, 0.0f);
    EXPECT_EQ(editor().getCurrentEditTimbre(), 2);
    // Loading the kit sets the shown pad from it, even with the window closed.
    ASSERT_EQ(plugin->setChunk(kit.data(), (VstInt32)kit.size()), 0);
    EXPECT_EQ(editor().getCurrentEditTimbre(), 9);
    plugin->setParameter(kSelector, 12.0f / 15.0f);
    // Open reads the Selector, which is 12/15 by then.
    ASSERT_TRUE(editor().open(nullptr));
    EXPECT_EQ(editor().getCurrentEditTimbre(), 12);
}

TEST_F(EditorTest, AKitStoredOrLoadedRedrawsTheWindowOnce)
{
    editor().idle();
    ASSERT_FALSE(editor().isUpdateRequested());
    void* data = nullptr;
    const VstInt32 size = plugin->getChunk(&data);
    ASSERT_GT(size, 0);
    std::vector<unsigned char> kit((unsigned char*)data, (unsigned char*)data + size);
    // Told from the host's next idle call, not from inside the save.
    EXPECT_FALSE(editor().isUpdateRequested());
    // The host's idle dispatch turns the saved kit into an update request, and the editor's own
    // idle then clears it.
    plugin->dispatcher(effIdle, 0, 0, nullptr, 0.0f);
    EXPECT_TRUE(editor().isUpdateRequested());
    editor().idle();
    EXPECT_FALSE(editor().isUpdateRequested());

    // A kit with other values: every control shows them after one idle.
    plugin->setParameter(26 * 4 + kPan, 0.125f);
    plugin->setParameter(kMasterVol, 0.25f);
    plugin->setParameter(kCrunch, 0.75f);
    editor().idle();
    // The kit was taken before the three writes, so loading it puts back the older values, and one
    // idle shows them.
    ASSERT_EQ(plugin->setChunk(kit.data(), (VstInt32)kit.size()), 0);
    editor().idle();
    EXPECT_FALSE(editor().isUpdateRequested());
    for (int tag : {26 * 4 + kPan, (int)kMasterVol, (int)kCrunch})
        EXPECT_EQ(control(tag)->getValue(), plugin->getParameter(tag)) << tag;
    // Master volume differs from the 0.25 written after the save, so the control really moved.
    EXPECT_NE(control(kMasterVol)->getValue(), 0.25f);
}

// ---------------------------------------------------------------------------
// Mute and Solo

enum Action
{
    // Clicks go through the window and host actions use setParameter. MIDI actions send controller
    // 100 on the pad's channel. The Closed kinds close the window first.
    kClickMute,
    kClickSolo,
    kHostSolo,
    kHostMute,
    kMidiSolo,
    kHostSoloClosed,
    kMidiSoloClosed
};

struct SoloCase
{
    const char* name;
    uint32_t solos, mutes; // starting state
    Action action;
    int pad;
    float value; // host and MIDI actions
    uint32_t solosAfter, mutesAfter;
};

// All sixteen pads, with bit p for pad p.
constexpr uint32_t kAll = 0xFFFF;
constexpr uint32_t bit(int p) { return 1u << p; }

TEST_F(EditorTest, MuteSoloMatrix)
{
    // Each case starts from given solos and mutes, does one action on one pad and expects both
    // masks afterwards.
    const SoloCase cases[] = {
        {"solo on", 0, 0, kClickSolo, 3, 0, bit(3), kAll & ~bit(3)},
        {"second solo", bit(3), kAll & ~bit(3), kClickSolo, 5, 0, bit(3) | bit(5), kAll & ~(bit(3) | bit(5))},
        {"solo off, others stay soloed: the pad is muted", bit(3) | bit(5), kAll & ~(bit(3) | bit(5)), kClickSolo, 5,
         0, bit(3), kAll & ~bit(3)},
        {"last solo off: every pad sounds", bit(3), kAll & ~bit(3), kClickSolo, 3, 0, 0, 0},
        {"mute the only soloed pad: every pad sounds, it too", bit(3), kAll & ~bit(3), kClickMute, 3, 0, 0, 0},
        {"mute one of two soloed pads", bit(3) | bit(5), kAll & ~(bit(3) | bit(5)), kClickMute, 5, 0, bit(3),
         kAll & ~bit(3)},
        {"mute a pad", 0, 0, kClickMute, 7, 0, 0, bit(7)},
        {"unmute a pad beside a solo", bit(3), kAll & ~bit(3), kClickMute, 7, 0, bit(3), kAll & ~(bit(3) | bit(7))},
        {"solo a muted pad", 0, bit(4), kClickSolo, 4, 0, bit(4), kAll & ~bit(4)},
        {"host solo", 0, 0, kHostSolo, 6, 1.0f, bit(6), kAll & ~bit(6)},
        {"host solo off, others stay", bit(6) | bit(1), kAll & ~(bit(6) | bit(1)), kHostSolo, 6, 0.0f, bit(1),
         kAll & ~bit(1)},
        {"host last solo off", bit(6), kAll & ~bit(6), kHostSolo, 6, 0.0f, 0, 0},
        {"MIDI controller solo", 0, 0, kMidiSolo, 2, 1.0f, bit(2), kAll & ~bit(2)},
        {"MIDI controller solo off", bit(2), kAll & ~bit(2), kMidiSolo, 2, 0.0f, 0, 0},
        {"host solo with the window closed", 0, 0, kHostSoloClosed, 9, 1.0f, bit(9), kAll & ~bit(9)},
        {"host mutes a soloed pad", bit(6) | bit(1), kAll & ~(bit(6) | bit(1)), kHostMute, 6, 1.0f, bit(1),
         kAll & ~bit(1)},
        {"MIDI solo off with the window closed", bit(2) | bit(8), kAll & ~(bit(2) | bit(8)), kMidiSoloClosed, 8, 0.0f,
         bit(2), kAll & ~bit(2)},
    };
    // Every pad gets a sample, so soundingPads can be compared with the unmuted mask.
    for (int p = 0; p < 16; ++p)
        loadPad(p, "pad" + std::to_string(p) + ".wav");

    for (const SoloCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A closed-window case leaves the editor closed, so the next case reopens it.
        if (!editor().isOpen())
        {
            ASSERT_TRUE(editor().open(nullptr));
        }
        // Starting state: Solo first (it runs the interlock), then the Mutes
        // as the case gives them.
        for (int p = 0; p < 16; ++p)
            plugin->setParameter(26 * p + kSolo, (c.solos >> p) & 1 ? 1.0f : 0.0f);
        for (int p = 0; p < 16; ++p)
            plugin->setParameter(26 * p + kMute, (c.mutes >> p) & 1 ? 1.0f : 0.0f);
        // Stops if the setup writes didn't produce the case's starting masks.
        ASSERT_EQ(flagsOf(*plugin, kSolo), c.solos);
        ASSERT_EQ(flagsOf(*plugin, kMute), c.mutes);
        // The starting state reaches the engine before the action does (two
        // writes of one parameter in one block leave only the second).
        render(64);
        hostIdle();

        switch (c.action)
        {
        case kClickMute:
            click(26 * c.pad + kMute);
            break;
        case kClickSolo:
            click(26 * c.pad + kSolo);
            break;
        case kHostSolo:
            plugin->setParameter(26 * c.pad + kSolo, c.value);
            break;
        case kHostMute:
            plugin->setParameter(26 * c.pad + kMute, c.value);
            break;
        case kMidiSolo:
            // Controller 100 on the pad's channel carries Solo: 127 turns it on and 0 turns it
            // off.
            midi({midiEvent(0xB0 | c.pad, 100, c.value == 1.0f ? 127 : 0)});
            break;
        case kHostSoloClosed:
            editor().close();
            plugin->setParameter(26 * c.pad + kSolo, c.value);
            break;
        case kMidiSoloClosed:
            editor().close();
            midi({midiEvent(0xB0 | c.pad, 100, c.value == 1.0f ? 127 : 0)});
            break;
        }
        // The engine carries the change out in the block that applies it.
        render(64);
        hostIdle();
        EXPECT_EQ(flagsOf(*plugin, kSolo), c.solosAfter);
        EXPECT_EQ(flagsOf(*plugin, kMute), c.mutesAfter);
        // The pads that sound are exactly the unmuted ones.
        EXPECT_EQ(soundingPads(), kAll & ~c.mutesAfter);
        if (editor().isOpen())
        {
            for (int p = 0; p < 16; ++p)
            {
                EXPECT_EQ(control(26 * p + kMute)->getValue(), (c.mutesAfter >> p) & 1 ? 1.0f : 0.0f) << p;
                EXPECT_EQ(control(26 * p + kSolo)->getValue(), (c.solosAfter >> p) & 1 ? 1.0f : 0.0f) << p;
            }
            // Clicks select their pad; host and MIDI changes do not.
            if (c.action == kClickMute || c.action == kClickSolo)
            {
                EXPECT_EQ(editor().getCurrentEditTimbre(), c.pad);
            }
        }
        // Returns to pad 0, so the next case's click shows its own selection.
        plugin->setParameter(kSelector, 0.0f);
    }
}

TEST_F(EditorTest, MuteClickAlwaysSelectsSoloOnlyWhenItChanged)
{
    // A Solo control whose value already equals its parameter: nothing.
    CControl* solo = control(26 * 6 + kSolo);
    // The Solo control still holds its parameter's value, so there is no edit and no selection.
    editor().valueChanged(frame()->getContext(), solo);
    EXPECT_EQ(editor().getCurrentEditTimbre(), 0);
    // The same for Mute selects the pad.
    CControl* mute = control(26 * 6 + kMute);
    // Mute at an equal value still selects pad 6.
    editor().valueChanged(frame()->getContext(), mute);
    EXPECT_EQ(editor().getCurrentEditTimbre(), 6);
    // Selection is never automated; the Mute edit is, in one bracket.
    EXPECT_TRUE(automations().empty());
    g_hostEvents.clear();
    // A real click on pad 8's Mute gives one automation, inside one begin edit on that index.
    click(26 * 8 + kMute);
    auto autos = automations();
    ASSERT_EQ(autos.size(), 1u);
    EXPECT_EQ(autos[0].index, 26 * 8 + kMute);
    EXPECT_EQ(countOps(audioMasterBeginEdit), 1);
    EXPECT_EQ(automations(audioMasterBeginEdit)[0].index, 26 * 8 + kMute);
}

// ---------------------------------------------------------------------------
// Selectors

struct ZoneCase
{
    const char* name;
    // Value before the click.
    float start;
    int x; // relative to the control
    // Value expected after the click.
    float end;
    // How many valueChanged calls the click makes; 0 when nothing changes.
    int reports;
};

TEST(ZF838Selectors, ChokeAndOutputZones)
{
    zorvpictures::installCodedPictures("zf838");
    // Counts valueChanged calls, which are the button's only reports.
    struct Listener : CControlListener
    {
        void valueChanged(CDrawContext*, CControl*) override { ++n; }
        int n = 0;
    } listener;
    CBitmap choke(103), output(110);
    // The rect is 108 pixels wide, five squares of about 21.6 each, so columns 21, 43, 64 and 86
    // sit where two squares meet.
    const CRect rect(140, 144, 248, 157);
    CFrame frame(CRect(0, 0, 750, 550), nullptr, nullptr);
    std::vector<std::pair<long, bool>> brackets;
    frame.setEditObserver([&](long tag, bool begin) { brackets.push_back({tag, begin}); });

    // Group g is value 0.2 * g, and clicking the lit group clears it to 0. On a shared column the
    // right square wins, and when that square is already lit it stays lit instead of clearing.
    const ZoneCase chokeCases[] = {
        {"square 3 from none", 0.0f, 50, 0.6f, 1},
        {"square 3 again clears", 0.6f, 50, 0.0f, 1},
        {"host 0.4, square 2 clears", 0.4f, 30, 0.0f, 1},
        {"left edge", 0.0f, 0, 0.2f, 1},
        {"right edge", 0.0f, 107, 1.0f, 1},
        {"shared column 21 picks the right group", 0.0f, 21, 0.4f, 1},
        {"shared column 43 never clears a lit right group", 0.6f, 43, 0.6f, 0},
        {"shared column 64 moves a lit left group right", 0.6f, 64, 0.8f, 1},
        {"shared column 86, right group lit", 1.0f, 86, 1.0f, 0},
        {"shared column 86, left group lit", 0.8f, 86, 1.0f, 1},
        {"group 5 again clears", 1.0f, 100, 0.0f, 1},
    };
    for (const ZoneCase& c : chokeCases)
    {
        SCOPED_TRACE(c.name);
        // A fresh button per case, so no remembered square carries over from one case to the next.
        CZorvChokeGroupButton* b = new CZorvChokeGroupButton(rect, &listener, 1, 6, 13, &choke, CPoint(0, 0));
        frame.addView(b);
        b->setValue(c.start);
        listener.n = 0;
        // Six pixels down, inside the 13-pixel row.
        CPoint where(rect.left + c.x, rect.top + 6);
        b->mouse(frame.getContext(), where);
        EXPECT_FLOAT_EQ(b->getValue(), c.end);
        EXPECT_EQ(listener.n, c.reports);
        frame.removeView(b);
    }
    // Outputs 1 to 5 are values 0, 0.25, 0.5, 0.75 and 1. Shared columns pick the right square, as
    // for the choke groups, and clicking the lit output changes nothing.
    const ZoneCase outputCases[] = {
        {"output 1 lit, square 1: nothing", 0.0f, 10, 0.0f, 0},
        {"square 3", 0.0f, 50, 0.5f, 1},
        {"shared column 21 picks output 2", 0.0f, 21, 0.25f, 1},
        {"shared column 43 picks output 3", 0.25f, 43, 0.5f, 1},
        {"shared column 64 picks output 4", 0.0f, 64, 0.75f, 1},
        {"shared column 86 picks output 5", 0.0f, 86, 1.0f, 1},
        {"lit output again: nothing", 1.0f, 100, 1.0f, 0},
    };
    for (const ZoneCase& c : outputCases)
    {
        SCOPED_TRACE(c.name);
        auto* b = new zf838::CZorvOutputButton(CRect(140, 157, 248, 170), &listener, 0, 5, 13, &output, CPoint(0, 0));
        frame.addView(b);
        b->setValue(c.start);
        listener.n = 0;
        // A click on the lit output sees the remembered square first.
        if (c.reports == 0)
        {
            CPoint first(140 + c.x, 160);
            b->mouse(frame.getContext(), first);
            listener.n = 0;
        }
        CPoint where(140 + c.x, 160);
        b->mouse(frame.getContext(), where);
        EXPECT_FLOAT_EQ(b->getValue(), c.end);
        EXPECT_EQ(listener.n, c.reports);
        frame.removeView(b);
    }
    // Neither button opens begin/end edit brackets.
    EXPECT_TRUE(brackets.empty());
    zorvpictures::uninstallPictures();
}

TEST_F(EditorTest, ChokeAndOutputClicksSetTheShownPadWithoutBrackets)
{
    plugin->setParameter(kSelector, 5.0f / 15.0f);
    editor().idle();
    g_hostEvents.clear();
    // x 50 is the third square: choke group 3 at 0.6, which the engine counts as 2. x 90 is the
    // fifth square: output 5 at 1.0.
    clickAt(kChokeGroup, 50);
    clickAt(kOutput, 90);
    EXPECT_FLOAT_EQ(plugin->getParameter(26 * 5 + kChokeGroup), 0.6f);
    EXPECT_FLOAT_EQ(plugin->getParameter(26 * 5 + kOutput), 1.0f);
    render(16); // the audio thread applies and cooks the edits
    EXPECT_EQ(plugin->getPtrSynth()->getPadChokeGroup(5), 2); // groups count from 0
    EXPECT_EQ(plugin->getPtrSynth()->getPadOutput(5), 5);
    // Two plain automations, choke then output, with no begin or end edit around them.
    EXPECT_EQ(countOps(audioMasterBeginEdit), 0);
    EXPECT_EQ(countOps(audioMasterEndEdit), 0);
    auto autos = automations();
    ASSERT_EQ(autos.size(), 2u);
    EXPECT_EQ(autos[0].index, 26 * 5 + kChokeGroup);
    EXPECT_EQ(autos[1].index, 26 * 5 + kOutput);
    // Clicking the lit group clears it.
    clickAt(kChokeGroup, 50);
    // The same square again clears the group to 0.
    EXPECT_EQ(plugin->getParameter(26 * 5 + kChokeGroup), 0.0f);
}

// ---------------------------------------------------------------------------
// Pad buttons and kits

TEST_F(EditorTest, TriggerPreviewsThePadAndSelectsItUnautomated)
{
    loadPad(3, "tom.wav", 20000);
    ASSERT_STREQ(editor().getFilename(3), "tom.wav");
    g_hostEvents.clear();
    // Press and hold for a few steps, then release.
    const CPoint c = centre(kTagTrigger + 3);
    // Press, hold for one more step, then release.
    zorvgui::runScript(frame(), {{c, kLButton}, {c, kLButton}, {c, 0}});
    EXPECT_FLOAT_EQ(plugin->getParameter(kSelector), 3.0f / 15.0f);
    EXPECT_EQ(editor().getCurrentEditTimbre(), 3);
    // Previewing and selecting send nothing to the host.
    EXPECT_TRUE(g_hostEvents.empty());
    // The preview reaches the voices on the audio thread.
    auto out = render(256);
    EXPECT_FALSE(allZero(out[0]));
    // Exactly one voice plays on pad 3.
    EXPECT_EQ(voicesOnPad(3), 1);
    editor().idle();
    // Coded pictures: the LED of pad 4 shows its lit frame, pad 1's is dark.
    const CRect& led = control(kTagLed + 3)->getSize();
    EXPECT_EQ(frame()->getPixel(led.left + 5, led.top + 5).red, 1);
    const CRect& led0 = control(kTagLed + 0)->getSize();
    EXPECT_EQ(frame()->getPixel(led0.left + 5, led0.top + 5).red, 0);
    // The edit section's name box shows the previewed pad's file.
    EXPECT_EQ(static_cast<CZorvTextBox*>(editor().getEditNameBox())->getText(), std::string("tom.wav"));

    // The pad ignored the release above and sounds on. Answering note-offs
    // (with a short release), letting go of the button silences it.
    plugin->setParameter(26 * 3 + kNoteOffMode, 1.0f);
    // Note-offs are now answered, and the decay is at its shortest.
    plugin->setParameter(26 * 3 + kVCADecy, 0.0f);
    // 30000 frames run past the end of the 20000-sample tom before the second press.
    render(30000);
    zorvgui::runScript(frame(), {{c, kLButton}, {c, kLButton}, {c, 0}});
    // 2048 frames pass for the release, then a whole block must be silent with no voice left.
    render(2048);
    out = render(256);
    EXPECT_TRUE(allZero(out[0]));
    EXPECT_EQ(voicesOnPad(3), 0);
}

TEST_F(EditorTest, LoadAndClearButtons)
{
    // The next open dialog answers with this file.
    services.pushPath(dir.file("kick.wav", makeWav(constantSamples(500, 9000))));
    click(kTagLoad + 2);
    EXPECT_STREQ(editor().getFilename(2), "kick.wav");
    EXPECT_STREQ(editor().getNameBox(2)->getText(), "kick.wav");
    EXPECT_EQ(editor().getCurrentEditTimbre(), 2);
    EXPECT_NE(plugin->getPtrSynth()->getWave(2), nullptr);
    // A cancelled dialog keeps the name and still selects the pad.
    plugin->setParameter(kSelector, 0.0f);
    // The next dialog is cancelled.
    services.pushCancel();
    click(kTagLoad + 2);
    EXPECT_STREQ(editor().getNameBox(2)->getText(), "kick.wav");
    EXPECT_EQ(editor().getCurrentEditTimbre(), 2);
    // A refused file shows the loader's word.
    services.pushPath(dir.file("stereo.wav", makeWav(constantSamples(200, 1), 2)));
    click(kTagLoad + 4);
    EXPECT_STREQ(editor().getNameBox(4)->getText(), "Not Mono!");
    // Clear sets the name back to a single space and removes the wave.
    click(kTagClear + 2);
    EXPECT_STREQ(editor().getFilename(2), " ");
    EXPECT_STREQ(editor().getNameBox(2)->getText(), " ");
    EXPECT_EQ(plugin->getPtrSynth()->getWave(2), nullptr);
    // Load and Clear send no automation.
    EXPECT_TRUE(g_hostEvents.empty());
}

TEST_F(EditorTest, SecondLoadWhileBusyIsIgnoredClearStillWorks)
{
    loadPad(1, "one.wav");
    services.clearCalls();
    services.pushPath(dir.file("two.wav", makeWav(constantSamples(300, 5000))));
    // Runs while the first dialog is open: the other Load and kit buttons are ignored, while Clear
    // still clears pad 1.
    services.during = [this]() {
        EXPECT_TRUE(editor().isFileOperation());
        click(kTagLoad + 5);  // ignored: no second dialog
        click(kTagKitLoad);   // ignored
        click(kTagKitSave);   // ignored
        click(kTagClear + 1); // carried out
    };
    // Pad 0's Load opens the only dialog, and pad 0 gets two.wav.
    click(kTagLoad + 0);
    EXPECT_FALSE(editor().isFileOperation());
    int dialogs = 0;
    for (const MacServiceCall& call : services.calls())
        if (call.kind == MacServiceCall::kOpenDialog || call.kind == MacServiceCall::kSaveDialog)
            ++dialogs;
    // Only one dialog was shown.
    EXPECT_EQ(dialogs, 1);
    EXPECT_STREQ(editor().getFilename(0), "two.wav");
    EXPECT_STREQ(editor().getFilename(1), " ");
    EXPECT_EQ(plugin->getPtrSynth()->getWave(1), nullptr);
}

TEST_F(EditorTest, KitExportAndImportThroughTheButtons)
{
    loadPad(0, "kick.wav");
    loadPad(9, "clap.wav");
    // Pad 9 is at level 0.25 and shown when the kit is saved.
    plugin->setParameter(26 * 9 + kLevel, 0.25f);
    plugin->setParameter(kSelector, 9.0f / 15.0f);
    const std::string kit = dir.path() + "/my.838";
    services.pushPath(kit);
    click(kTagKitSave);
    ASSERT_FALSE(readFile(kit).empty());

    // Clearing both pads and resetting level and selection gives the load something to restore.
    click(kTagClear + 0);
    click(kTagClear + 9);
    plugin->setParameter(26 * 9 + kLevel, 1.0f);
    plugin->setParameter(kSelector, 0.0f);
    editor().idle();
    EXPECT_STREQ(editor().getNameBox(9)->getText(), " ");

    services.pushPath(kit);
    click(kTagKitLoad);
    editor().idle();
    EXPECT_STREQ(editor().getNameBox(0)->getText(), "kick.wav");
    EXPECT_STREQ(editor().getNameBox(9)->getText(), "clap.wav");
    // Loading the kit shows its stored pad 9, with its name, level, Selector and LED.
    EXPECT_EQ(editor().getCurrentEditTimbre(), 9);
    EXPECT_STREQ(editor().getEditNameBox()->getText(), "clap.wav");
    EXPECT_EQ(control(26 * 9 + kLevel)->getValue(), 0.25f);
    EXPECT_EQ(control(kSelector)->getValue(), plugin->getParameter(kSelector));
    EXPECT_EQ(control(kTagLed + 9)->getValue(), 1.0f);
    // A cancelled kit dialog changes nothing.
    services.pushCancel();
    // The kit dialog is cancelled this time.
    click(kTagKitLoad);
    EXPECT_STREQ(editor().getNameBox(9)->getText(), "clap.wav");
}

// ---------------------------------------------------------------------------
// MIDI lamps

TEST_F(EditorTest, MidiNotesLightTheTriggers)
{
    editor().idle();
    ASSERT_FALSE(editor().isUpdateRequested());
    // Pads play on notes 36 to 51, so note 60 lights nothing.
    midi({midiEvent(0x90, 60, 100)});
    hostIdle();
    EXPECT_FALSE(editor().isUpdateRequested());
    // processEvents tells the editor nothing; the host's next idle call does.
    midi({midiEvent(0x90, 38, 100), midiEvent(0x90, 51, 100)});
    EXPECT_FALSE(editor().isUpdateRequested()) << "told from inside processEvents";
    editor().idle();
    // The editor's own idle alone doesn't show the notes; the host's idle does.
    EXPECT_EQ(control(kTagTrigger + 2)->getValue(), 0.0f);
    hostIdle();
    EXPECT_EQ(control(kTagTrigger + 2)->getValue(), 1.0f);
    // Note 51 lights the last trigger, pad 15.
    EXPECT_EQ(control(kTagTrigger + 15)->getValue(), 1.0f);
    const CRect& r = control(kTagTrigger + 2)->getSize();
    // The lit trigger's picture has red 1 at this point, and the dark one has 0.
    EXPECT_EQ(frame()->getPixel(r.left + 10, r.top + 10).red, 1);
    midi({midiEvent(0x80, 38, 0)});
    hostIdle();
    EXPECT_EQ(control(kTagTrigger + 2)->getValue(), 0.0f);
    EXPECT_EQ(frame()->getPixel(r.left + 10, r.top + 10).red, 0);
    // Controller 123 on channel 0 turns every lamp off.
    midi({midiEvent(0xB0, 123, 0)});
    hostIdle();
    for (int p = 0; p < 16; ++p)
        EXPECT_EQ(control(kTagTrigger + p)->getValue(), 0.0f) << p;
    EXPECT_EQ(editor().getCurrentEditTimbre(), 0); // notes do not select
}

// ---------------------------------------------------------------------------
// Tool-tip clean-up

TEST_F(EditorTest, CleanUpRedrawsWhatTheTipCovered)
{
    // Each case gives a tag whose tip is cleaned up and the controls redrawn under it, in draw
    // order. An edit knob redraws the knobs its tip covers. A pad's Level redraws its Pan and the
    // next pad's Level, and a pad's Pan redraws the next pad's Level and Pan. At a row's last pad
    // (pads 7 and 15) Level redraws only its Pan, and Pan redraws nothing. Any other tag redraws
    // nothing.
    const struct
    {
        int tag;
        std::vector<int> redrawn;
    } cases[] = {
        {4, {5, 6}}, {5, {6}}, {6, {10}}, {7, {8}}, {8, {11}}, {10, {9}}, {12, {14, 15}}, {13, {17, 16}},
        {14, {15}}, {15, {18}}, {16, {21}}, {17, {16}}, {18, {19}}, {21, {20}}, {9, {}}, {19, {}}, {20, {}},
        {22, {23, 48}}, {23, {48, 49}}, {205, {}}, {26 * 7 + 22, {26 * 7 + 23}}, {26 * 15 + 23, {}},
        {26 * 8 + 23, {26 * 9 + 22, 26 * 9 + 23}}, {417, {}}, {418, {}}, {440, {}}, {-1, {}}, {504, {}}, {100000, {}},
    };
    CDrawLog log;
    frame()->setDrawLog(&log);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tag);
        log.clear();
        // Each call's blits are collected and must be exactly the expected rects, in order.
        editor().cleanUpObscuredControl(frame()->getContext(), c.tag);
        auto blits = log.of(CDrawOp::kBlit);
        std::vector<CRect> expected;
        for (int t : c.redrawn)
            expected.push_back(control(t)->getSize());
        std::vector<CRect> drawn;
        for (const CDrawOp& op : blits)
            drawn.push_back(op.rect);
        EXPECT_EQ(drawn, expected);
    }
    frame()->setDrawLog(nullptr);
    // The obscured control is the first one a tip covers, or -1 when the tip covers none.
    EXPECT_EQ(editor().getObscuredControl(22), 23);
    EXPECT_EQ(editor().getObscuredControl(23 + 26 * 7), -1);
    EXPECT_EQ(editor().getObscuredControl(23 + 26 * 15), -1);
    EXPECT_EQ(editor().getObscuredControl(440), -1);
}

} // namespace
