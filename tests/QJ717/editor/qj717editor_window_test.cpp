// The QJ717 window: every control against its table (class, tag, rectangle,
// picture, default), view counts with the display and with the mixer,
// reopening on the same page, pictures released after close, a missing
// picture refusing the window, and the refreshes from the host and the
// engine: parameter map, patch guard, MIDI lamps, tool-tip clean-up, nothing
// drawn before idle.
#include "qj717editor_testutil.h"

#include "Controls/zorvanimknob.h"
#include "Controls/zorvmenubutton.h"
#include "Controls/zorvmoviebitmap.h"
#include "Controls/zorvnumberspinner.h"
#include "Controls/zorvverticalslider.h"
#include "Controls/zorvzonebuttons.h"
#include "macos/resources/zorvresources.h"

#include <typeinfo>

using namespace qjed;

namespace
{
// There is one value per expected control class. isClass checks the exact dynamic type with
// typeid, except kTextSpinner, which also accepts subclasses through dynamic_cast.
enum Class
{
    kTextSpinner,
    kTextEditBox,
    kKick,
    kKnob,
    kMenu,
    kLamp,
    kSplash,
    kSlider,
    kOutput,
    kDigits,
    kFilter,
    kWave,
    kOnOff,
    kFourWay,
    kDisplayClass
};

bool isClass(CControl* c, Class k)
{
    switch (k)
    {
    case kTextSpinner: return dynamic_cast<CZorvTextNumberSpinner*>(c) != nullptr;
    // typeid(*c) dereferences c, so callers must pass a non-null control; the table test asserts
    // this before calling.
    case kTextEditBox: return typeid(*c) == typeid(CTextEdit);
    case kKick: return typeid(*c) == typeid(CKickButton);
    case kKnob: return typeid(*c) == typeid(CZorvAnimKnob);
    case kMenu: return typeid(*c) == typeid(CZorvMenuButton);
    case kLamp: return typeid(*c) == typeid(CMovieBitmap);
    case kSplash: return typeid(*c) == typeid(CSplashScreen);
    case kSlider: return typeid(*c) == typeid(CZorvVerticalSlider);
    case kOutput: return typeid(*c) == typeid(CZorvOutputButton);
    case kDigits: return typeid(*c) == typeid(CZorvNumberSpinner);
    case kFilter: return typeid(*c) == typeid(CZorvFilterButton);
    case kWave: return typeid(*c) == typeid(CZorvLFOwaveButton);
    case kOnOff: return typeid(*c) == typeid(COnOffButton);
    case kFourWay: return typeid(*c) == typeid(CZorvMovieBitmap);
    case kDisplayClass: return typeid(*c) == typeid(CZorvInteractiveDisplay);
    }
    return false;
}

struct Row
{
    int nTag;
    Class k;
    CRect rect;
    int nPicture;   // 0: none
    float fDefault; // NAN: not checked
};

// NAN never compares equal to anything, so the test tests for it with std::isnan instead of ==.
const float kAny = NAN;

// The list gives 55 rows. To these the code adds 16 channel lamps and 16 mixer strips of 4
// controls each, 135 rows in all.
std::vector<Row> table()
{
    std::vector<Row> rows = {
        {0, kTextSpinner, {340, 28, 362, 43}, 0, kAny},
        {1, kTextEditBox, {363, 28, 449, 43}, 0, kAny},
        {2, kTextSpinner, {340, 46, 357, 59}, 0, kAny},
        {3, kDisplayClass, {43, 20, 305, 266}, 102, kAny},
        {4, kKick, {354, 86, 368, 118}, 103, kAny},
        {5, kKick, {369, 86, 397, 101}, 104, kAny},
        {6, kKick, {369, 102, 397, 118}, 105, kAny},
        {7, kKick, {398, 86, 412, 118}, 106, kAny},
        {8, kKick, {413, 86, 432, 118}, 115, kAny},
        {9, kKnob, {438, 87, 470, 119}, 101, 0.0f},
        {10, kKick, {459, 30, 472, 42}, 113, kAny},
        {11, kKick, {473, 30, 486, 42}, 117, kAny},
        {12, kKick, {459, 46, 472, 58}, 113, kAny},
        {13, kKick, {473, 46, 486, 58}, 117, kAny},
        {14, kMenu, {451, 30, 458, 42}, 121, kAny},
        {15, kMenu, {451, 46, 458, 58}, 121, kAny},
        {18, kSplash, {499, 15, 681, 108}, 120, kAny},
        {83, kTextSpinner, {358, 46, 376, 59}, 0, kAny},
        {84, kTextEditBox, {377, 45, 449, 60}, 0, kAny},
        {85, kKnob, {50, 314, 82, 346}, 108, 0.5f},
        {86, kKnob, {101, 314, 133, 346}, 108, 0.5f},
        {87, kKnob, {148, 314, 180, 346}, 108, 0.5f},
        {89, kKnob, {50, 357, 82, 389}, 108, 0.5f},
        {88, kKnob, {101, 357, 133, 389}, 108, 0.5f},
        {90, kKnob, {148, 357, 180, 389}, 108, 0.12f},
        {91, kDigits, {193, 318, 233, 338}, 0, 0.0f},
        {93, kFilter, {341, 137, 387, 296}, 107, kAny},
        {94, kKnob, {398, 164, 430, 196}, 108, 1.0f},
        {95, kKnob, {446, 164, 478, 196}, 108, 0.0f},
        {96, kKnob, {493, 164, 525, 196}, 108, 0.5f},
        {97, kKnob, {398, 208, 430, 240}, 108, 0.5f},
        {99, kKnob, {446, 208, 478, 240}, 108, 0.5f},
        {98, kKnob, {398, 251, 430, 283}, 108, 0.5f},
        {100, kKnob, {446, 251, 478, 283}, 108, 0.5f},
        {101, kWave, {340, 324, 388, 390}, 111, 0.0f},
        {102, kOnOff, {392, 329, 432, 338}, 112, kAny},
        {103, kKnob, {398, 357, 430, 389}, 108, 0.0f},
        {104, kFourWay, {441, 329, 481, 338}, 114, 0.0f},
        {105, kKnob, {446, 357, 478, 389}, 108, 0.0f},
        {106, kFourWay, {488, 329, 528, 338}, 114, 0.0f},
        {107, kKnob, {493, 357, 525, 389}, 108, 0.0f},
        {108, kSlider, {543, 169, 560, 252}, 118, 0.0f},
        {109, kSlider, {565, 169, 582, 252}, 118, 0.0f},
        {110, kSlider, {587, 169, 604, 252}, 118, 1.0f},
        {111, kSlider, {608, 169, 625, 252}, 118, 0.0f},
        {112, kFourWay, {628, 170, 668, 179}, 114, 0.0f},
        {113, kKnob, {633, 210, 665, 242}, 108, 0.0f},
        {114, kSlider, {543, 302, 560, 385}, 118, 0.0f},
        {115, kSlider, {565, 302, 582, 385}, 118, 0.0f},
        {116, kSlider, {587, 302, 604, 385}, 118, 1.0f},
        {117, kSlider, {608, 302, 625, 385}, 118, 0.0f},
        {118, kFourWay, {628, 303, 668, 312}, 114, 0.0f},
        {119, kKnob, {633, 343, 665, 375}, 108, 0.0f},
        {92, kDigits, {257, 318, 297, 338}, 0, 1.0f},
        {120, kKnob, {261, 357, 293, 389}, 108, 1.0f},
    };
    // Lamp c has tag 121+c and is 7 pixels wide, set 9 pixels from the previous one; lamp 15 spans
    // x 476 to 483.
    for (int c = 0; c < 16; c++)
        rows.push_back({121 + c, kLamp, {341 + 9 * c, 67, 348 + 9 * c, 74}, 110, kAny});
    for (int i = 0; i < 16; i++)
    {
        // There are 8 strips per row, 33 pixels apart. The second row sits 122 pixels lower and 2
        // pixels further left. For i=9, dx=33-2=31 and dy=122, so its spinner is at
        // (77,142)-(94,159). Spinners are tags 19-34, sliders 35-50, knobs 51-66 and output
        // buttons 67-82.
        int dx = 33 * (i % 8) - 2 * (i / 8), dy = 122 * (i / 8);
        rows.push_back({19 + i, kTextSpinner, CRect(46, 20, 63, 37).offset(dx, dy), 0, kAny});
        rows.push_back({35 + i, kSlider, CRect(46, 38, 63, 121).offset(dx, dy), 122, 1.0f});
        rows.push_back({51 + i, kKnob, CRect(46, 123, 63, 139).offset(dx, dy), 124, 0.5f});
        rows.push_back({67 + i, kOutput, CRect(66, 97, 73, 140).offset(dx, dy), 125, 0.0f});
    }
    return rows;
}
} // namespace

TEST(QJ717EditorWindow, EveryControlMatchesItsTable)
{
    Rig rig;
    // Picture 102, the background, sets the window size that getRect reports.
    EXPECT_EQ(CRect(0, 0, 720, 405), CRect(0, 0, (int)rig.ed->getPicture(102)->getWidth(),
                                           (int)rig.ed->getPicture(102)->getHeight()));
    ERect* r = nullptr;
    rig.ed->getRect(&r);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(720, r->right);
    EXPECT_EQ(405, r->bottom);
    std::vector<Row> rows = table();
    EXPECT_EQ(135u, rows.size());
    int nKnobs = 0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE("tag " + std::to_string(row.nTag));
        // getControl returns a control whether or not it is attached, so the mixer strips, which
        // are off the frame on MAIN, are checked here too.
        CControl* c = rig.control(row.nTag);
        ASSERT_NE(nullptr, c);
        EXPECT_EQ(row.nTag, c->getTag());
        EXPECT_TRUE(isClass(c, row.k)) << typeid(*c).name();
        EXPECT_EQ(row.rect, c->getSize());
        if (row.nPicture != 0)
        {
            ASSERT_NE(nullptr, c->getBackground());
            EXPECT_EQ(row.nPicture, c->getBackground()->getResourceID());
        }
        if (!std::isnan(row.fDefault))
        {
            EXPECT_FLOAT_EQ(row.fDefault, c->getDefaultValue());
        }
        if (auto* k = dynamic_cast<CZorvAnimKnob*>(c))
        {
            nKnobs++;
            // Knobs and sliders below tag 85 (knob 9, the mixer's knobs and sliders) show no tool
            // tip. From 85 up every one does.
            EXPECT_TRUE(k->getKnobMode());
            // Tool tips only on the patch section and the master volume.
            EXPECT_EQ(row.nTag >= 85, k->getTipMode());
        }
        if (auto* s = dynamic_cast<CZorvVerticalSlider*>(c))
        {
            EXPECT_EQ(row.nTag >= 85, s->getTipMode());
        }
    }
    // This gives 20 knobs from the listed rows plus 16 mixer pan knobs.
    EXPECT_EQ(36, nKnobs);
    rig.frame()->writePNG(pngPath("main").c_str());
    // The menu buttons are invisible until something is modified.
    EXPECT_FALSE(static_cast<CZorvMenuButton*>(rig.control(14))->isEnabled());
    EXPECT_FALSE(static_cast<CZorvMenuButton*>(rig.control(15))->isEnabled());
}

TEST(QJ717EditorWindow, DisplayAndMixerShareTheirPlaceAndReopenAsLeft)
{
    // The display and the 64 mixer controls take turns on the frame. The mixer puts back 71 - 1 +
    // 64 = 134 views.
    Rig rig;
    // Header 15, display, 16 lamps, splash, patch section 38.
    EXPECT_EQ(71, rig.frame()->getNbViews());
    EXPECT_TRUE(rig.frame()->isChild(rig.display()));
    EXPECT_FALSE(rig.frame()->isChild(rig.control(19)));
    rig.click(kF4); // MAIN's F4: the mixer
    // Page 4 is the mixer; MAIN is 0 and LIST is 1.
    EXPECT_EQ(4, rig.ed->m_nDisplayPage);
    EXPECT_EQ(134, rig.frame()->getNbViews());
    EXPECT_FALSE(rig.frame()->isChild(rig.display()));
    rig.ed->idle();
    rig.frame()->writePNG(pngPath("mixer").c_str());

    rig.ed->close();
    rig.open();
    EXPECT_EQ(134, rig.frame()->getNbViews());
    EXPECT_FALSE(rig.frame()->isChild(rig.display()));
    EXPECT_EQ(4, rig.display()->getCurrentPage());
    rig.click(kOK); // OK closes the mixer and returns to MAIN
    EXPECT_EQ(71, rig.frame()->getNbViews());
    EXPECT_EQ(0, rig.ed->m_nDisplayPage);

    // Closed on LIST: reopens on LIST with the dial on the sample selection.
    rig.loadDirect(qj717test::constant(1000, 100), "a");
    rig.loadDirect(qj717test::constant(1000, 100), "b");
    rig.click(kF1);
    EXPECT_EQ(1, rig.ed->m_nDisplayPage);
    rig.ed->close();
    rig.open();
    EXPECT_EQ(1, rig.display()->getCurrentPage());
    EXPECT_EQ(0, rig.display()->m_nAlphaDialTarget);
    EXPECT_EQ(-1, rig.display()->m_nSubMode);
    // With two samples and the first selected, knob 9 sits at 0, sample index 0 over the last
    // index 1.
    EXPECT_FLOAT_EQ(0.0f, rig.control(9)->getValue()); // sample 0 of 0..1
}

TEST(QJ717EditorWindow, RepeatedOpenAndCloseReleasesEveryPictureHold)
{
    // The reference counts of pictures 101 to 126 are taken before any open. Round 1 closes with
    // the mixer shown, so the mixer's holds must be released as well as the display's.
    Rig rig(false);
    std::vector<long> before;
    for (int id = 101; id <= 126; id++)
        before.push_back(rig.ed->getPicture(id)->getNbReference());
    for (int i = 0; i < 3; i++)
    {
        rig.open();
        if (i == 1)
            rig.click(kF4); // close with the mixer shown
        rig.ed->close();
        EXPECT_EQ(nullptr, rig.frame());
    }
    for (int id = 101; id <= 126; id++)
        EXPECT_EQ(before[(size_t)(id - 101)], rig.ed->getPicture(id)->getNbReference()) << id;
    // The edit timbre and the page outlive the window.
    EXPECT_EQ(4, rig.ed->m_nDisplayPage);
}

TEST(QJ717EditorWindow, AMissingPictureKeepsTheWindowShut)
{
    Rig rig(false);
    // Take picture 110 away before the editor fetches its pictures again, and
    // put it back afterwards: the registry outlives the test.
    const uint32_t nPict = zorv::resourceType("PICT");
    const unsigned char* ptrPicture = nullptr;
    size_t nSize = 0;
    ASSERT_TRUE(zorv::findResource(nPict, 110, &ptrPicture, &nSize));
    // The destructor re-registers the picture even when a later ASSERT returns early. The ASSERT
    // above runs before it exists, so a failed lookup leaves nothing to restore.
    struct Restore
    {
        uint32_t nType;
        const unsigned char* ptrData;
        size_t nSize;
        ~Restore() { zorv::registerResource(nType, 110, ptrData, nSize); }
    } restore{nPict, ptrPicture, nSize};
    zorv::unregisterResource(nPict, 110);
    // This is a second editor on the same plugin; its open must fail for want of picture 110.
    CZorvQJ717editor* ed = new CZorvQJ717editor(rig.plugin);
    EXPECT_FALSE(ed->open(nullptr));
    EXPECT_EQ(nullptr, ed->getFrame());
    EXPECT_FALSE(ed->isOpen());
    // Refreshes of a shut window do nothing.
    ed->stateChanged();
    ed->parameterChanged(22, 0.5f);
    ed->idle();
    // A count of 0 shows that neither stateChanged nor idle refreshed anything while the window
    // was shut.
    EXPECT_EQ(0, ed->getMultiRedraws());
    // The plugin is handed back to the Rig's editor before the second editor is deleted.
    rig.plugin->setEditor(rig.ed);
    delete ed;
}

// ---------------------------------------------------------------------------
// Refresh

TEST(QJ717EditorRefresh, ParametersReachTheirControlsOnlyAtIdle)
{
    // Parameters come 8 per timbre from index 16: +0 channel, +5 output, +6 volume, +7 pan. 144 is
    // the master volume, and each timbre has a block of 35 from 145. For example 22+8*2=38 is
    // timbre 2's volume, slider 35+2=37.
    Rig rig;
    rig.ed->idle();
    CDrawLog log;
    rig.frame()->setDrawLog(&log);
    struct Case
    {
        int nIndex;
        int nTag; // -1: no control moves
    };
    // b is the first parameter of timbre 0's block, the edit timbre on a fresh Rig.
    int b = 145 + 35 * 0;
    const Case cases[] = {
        {16 + 8 * 5, 19 + 5},     // channel of timbre 5 (mixer hidden)
        {21 + 8 * 5, 67 + 5},     // output of timbre 5
        {22 + 8 * 2, 35 + 2},     // volume
        {23 + 8 * 2, 51 + 2},     // pan
        {144, 120},               // master volume
        {b + 7, 94},              // VCF Cut of the edit timbre
        {b + 5, 88},              // Osc1 PM LFO
        {b + 14, 108},            // EG1 Attk
        {145 + 35 * 3 + 7, -1},   // another timbre's patch
        {17 + 8 * 4, -1},         // Start Key: no control
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.nIndex);
        // The value is read before the change so the check before idle can show the control has
        // not moved yet.
        float fBefore = c.nTag >= 0 ? rig.control(c.nTag)->getValue() : 0.0f;
        log.clear();
        rig.ed->parameterChanged(c.nIndex, 0.25f);
        // An empty draw log proves parameterChanged only records the value and leaves drawing to
        // idle.
        EXPECT_TRUE(log.ops.empty()); // nothing drawn before idle
        if (c.nTag >= 0)
        {
            EXPECT_EQ(fBefore, rig.control(c.nTag)->getValue());
        }
        rig.ed->idle();
        if (c.nTag >= 0)
        {
            EXPECT_FLOAT_EQ(0.25f, rig.control(c.nTag)->getValue());
        }
    }
    // Another timbre's patch selector moves nothing either.
    float fPatch = rig.control(83)->getValue();
    rig.ed->parameterChanged(3, 1.0f);
    rig.ed->idle();
    EXPECT_EQ(fPatch, rig.control(83)->getValue());
    rig.frame()->setDrawLog(nullptr);
}

TEST(QJ717EditorRefresh, PatchUpdatesOnlyForTheEditTimbresPatch)
{
    // updatePatch redraws only when its patch is the one the edit timbre plays. Patch 7 leaves
    // both the redraw count and the update request unchanged; patch 0 adds one redraw and asks for
    // an update.
    Rig rig;
    int nBefore = rig.ed->getPatchRedraws();
    rig.ed->idle();
    EXPECT_FALSE(rig.ed->isUpdateRequested());
    rig.ed->updatePatch(7); // timbre 0 plays patch 0
    EXPECT_EQ(nBefore, rig.ed->getPatchRedraws());
    EXPECT_FALSE(rig.ed->isUpdateRequested());
    rig.ed->updatePatch(0);
    EXPECT_EQ(nBefore + 1, rig.ed->getPatchRedraws());
    EXPECT_TRUE(rig.ed->isUpdateRequested());
}

TEST(QJ717EditorRefresh, LampsFollowChannelsAndAreDrawnAtIdle)
{
    Rig rig;
    CMovieBitmap* lamp3 = static_cast<CMovieBitmap*>(rig.control(121 + 3));
    // midiMessage only records the channel. The lamp changes at the next idle.
    rig.ed->midiMessage(3, kNoteOnMessage, 60, 100, 0.0);
    EXPECT_EQ(0.0f, lamp3->getValue());
    rig.ed->idle();
    EXPECT_EQ(1.0f, lamp3->getValue());
    rig.ed->midiMessage(5, kNoteOnMessage, 60, 100, 0.0);
    rig.ed->midiMessage(3, kNoteOffMessage, 60, 0, 0.0);
    rig.ed->idle();
    EXPECT_EQ(0.0f, lamp3->getValue());
    EXPECT_EQ(1.0f, rig.control(121 + 5)->getValue());
    // 16 is past channels 0 to 15 and lights nothing. The all-notes-off controller then clears
    // every lamp, and all 16 are checked.
    rig.ed->midiMessage(16, kNoteOnMessage, 60, 100, 0.0); // not a channel
    rig.ed->midiMessage(0, kAllNotesOffController, 0, 0, 0.0);
    rig.ed->idle();
    for (int c = 0; c < 16; c++)
        EXPECT_EQ(0.0f, rig.control(121 + c)->getValue()) << c;
    // A note played from MIDI lights the lamp of its channel.
    rig.plugin->getPtrEditor()->m_nCurrentEditTimbre = 0;
    // The note is played on the edit timbre's channel and rendered in a block. The lamp then
    // lights from the host's effEditIdle call, not from a direct midiMessage.
    rig.ed->keyboardNoteOn(64, 90);
    rig.renderBlock();
    // What a block heard reaches the editor from the host's idle call.
    rig.plugin->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(1.0f, rig.control(121)->getValue());
}

TEST(QJ717EditorRefresh, AHidingToolTipRedrawsTheControlsItCovered)
{
    // For each tag, cleanUpObscuredControl must redraw exactly the listed controls under that
    // tag's tool tip. Tags 90 and 9 expect nothing.
    Rig rig;
    CDrawLog log;
    rig.frame()->setDrawLog(&log);
    struct Case
    {
        int nTag;
        std::vector<int> drawn;
    };
    const std::vector<Case> cases = {
        {96, {108, 109, 110}}, {99, {108, 109, 110}}, {85, {86, 87}},  {120, {101}},
        {107, {114, 115, 116, 117}}, {117, {119}},    {90, {}},        {9, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.nTag);
        log.clear();
        rig.ed->cleanUpObscuredControl(rig.frame()->getContext(), c.nTag);
        // Each control draws one picture blit at its own place.
        std::vector<int> drawn;
        // A blit or copy counts as a control's redraw when its top-left corner matches that
        // control among tags 85 to 120. A repeat of the tag just recorded is dropped, so two
        // operations at one control count once.
        for (const CDrawOp& op : log.ops)
            if (op.kind == CDrawOp::kBlit || op.kind == CDrawOp::kCopy)
                for (int nTag = 85; nTag <= 120; nTag++)
                    if (rig.control(nTag)->getSize().left == op.rect.left &&
                        rig.control(nTag)->getSize().top == op.rect.top &&
                        (drawn.empty() || drawn.back() != nTag))
                        drawn.push_back(nTag);
        EXPECT_EQ(c.drawn, drawn);
    }
    rig.frame()->setDrawLog(nullptr);
}

TEST(QJ717EditorRefresh, MultiRefreshShowsCookedChannelsOnTheMixer)
{
    Rig rig;
    // The mixer is brought up first so the channel spinners are on the frame.
    rig.click(kF4);
    // 0.97 cooks to channel index 14: the spinner shows that, not the raw value.
    rig.plugin->setParameter(16 + 8 * 2, 0.97f);
    // The order matters. setParameter reaches the engine only with a block, stateChanged then asks
    // for the mixer refresh, and idle carries it out. The spinner shows 14 of 0..15 as 14/15.
    rig.renderBlock(); // the host's write reaches the engine with the next block
    rig.ed->stateChanged();
    rig.ed->idle();
    EXPECT_EQ(14, rig.cooked(16 + 8 * 2));
    EXPECT_FLOAT_EQ(14.0f / 15.0f, rig.control(19 + 2)->getValue());
    rig.frame()->writePNG(pngPath("mixer-refreshed").c_str());
}

TEST(QJ717EditorWindow, APluginDeletedWithItsWindowOpenTakesTheWindowAlong)
{
    // The plugin is deleted with its window open and the mixer up, so the display is off the
    // frame. The test passes if that deletion completes.
    CZorvQJ717* plugin = new CZorvQJ717(host, 1, kQJ717NumParams);
    ASSERT_TRUE(plugin->getPtrEditor()->open(nullptr));
    plugin->getPtrEditor()->idle();
    zorvgui::click(plugin->getPtrEditor()->getFrame(), kF4);
    delete plugin; // the mixer is up, the display off the frame
}
