// The YP646 window headless: its controls, how values travel between the
// controls and the plug-in, read-out clean-up, the splash, and scripted
// mouse actions on the knobs, sliders and selectors.
#include "yp646_plugin_util.h"

#include "Controls/zorvverticalslider.h"
#include "YP646/yp646controls.h"
#include "gui/guitesting.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <typeinfo>

using namespace yp646;
using namespace yp646test;

namespace {

// One call the plug-in made to the host, as recorded by recordingHost.
struct HostEvent
{
    std::string what;  // "begin", "automate", "end"
    int index;
    float value;
};
// A global because the host callback is a free function. It is cleared in SetUp and after open(),
// so each check sees only the events from its own actions.
std::vector<HostEvent> g_host;

// Answers the version query with 2400 and records automate (with its value), begin-edit and
// end-edit; every other opcode returns 0 and is not recorded.
VstIntPtr recordingHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt)
{
    switch (opcode)
    {
    case audioMasterVersion:
        return 2400;
    case audioMasterAutomate:
        g_host.push_back({"automate", index, opt});
        return 1;
    case audioMasterBeginEdit:
        g_host.push_back({"begin", index, 0.0f});
        return 1;
    case audioMasterEndEdit:
        g_host.push_back({"end", index, 0.0f});
        return 1;
    default:
        return 0;
    }
}

// The names of the recorded host events in order, for comparing whole sequences such as begin,
// automate, end.
std::vector<std::string> kinds()
{
    std::vector<std::string> k;
    for (const HostEvent& e : g_host)
        k.push_back(e.what);
    return k;
}

// Each test gets a new plug-in wired to recordingHost, resumed, with its editor fetched but not
// opened. TearDown closes the editor only if a frame is open.
struct Window : ::testing::Test
{
    std::unique_ptr<CZorvYP646> plugin;
    CZorvYP646Editor* editor = nullptr;
    void SetUp() override
    {
        g_host.clear();
        plugin = std::make_unique<CZorvYP646>(recordingHost);
        plugin->resume();
        editor = plugin->getPtrEditor();
        ASSERT_NE(editor, nullptr);
    }
    void TearDown() override
    {
        if (editor->getFrame() != nullptr)
            editor->close();
    }
    CFrame* open()
    {
        // Opens with no parent window, runs one idle pass, then drops any host events the opening
        // caused.
        EXPECT_TRUE(editor->open(nullptr));
        editor->idle();
        g_host.clear();
        return editor->getFrame();
    }
    // A point offset (dx, dy) from the control's top-left corner, in frame coordinates.
    CPoint inside(int tag, int dx, int dy) const
    {
        const CRect& r = editor->getControl(tag)->getSize();
        return CPoint(r.left + dx, r.top + dy);
    }
};

// Only labels failure messages; any kind not listed is reported as "voices".
const char* kindName(eControlKind k)
{
    switch (k)
    {
    case kKnobControl: return "knob";
    case kSliderControl: return "slider";
    case kOscWaveControl: return "osc wave";
    case kLfoWaveControl: return "lfo wave";
    default: return "voices";
    }
}

} // namespace

TEST_F(Window, ControlTable)
{
    ERect* r = nullptr;
    ASSERT_TRUE(editor->getRect(&r));
    EXPECT_EQ(r->right - r->left, 750);
    EXPECT_EQ(r->bottom - r->top, 324);
    // These two values are set before the window exists, so the check below shows that the
    // controls take the plug-in's values when they are created.
    plugin->setParameter(kVcfCutoff, 0.3f);
    plugin->setParameter(kVco2Wave, 2.0f / 3.0f);
    CFrame* frame = open();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getBackground()->getResourceID(), 107);
    // Created in the window's order, each with its rectangle, picture,
    // default and the plug-in's value.
    const int order[33] = {1, 0, 4, 2, 3, 5, 6, 8, 7, 11, 9, 10, 12, 13, 31, 32, 30,
                           18, 19, 20, 21, 22, 28, 29, 23, 24, 25, 26, 27, 14, 15, 16, 17};
    // 33 controls plus the splash, which is view 33.
    ASSERT_EQ(frame->getNbViews(), 34);
    for (int k = 0; k < 33; ++k)
    {
        // The layout lists controls in window order, which differs from tag order; `order` gives
        // the expected tags.
        const ControlLayout& c = controlLayout()[k];
        EXPECT_EQ(c.tag, order[k]);
        CControl* control = editor->getControl(c.tag);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(frame->getView(k), control);
        EXPECT_EQ(control->getTag(), c.tag);
        const CRect& size = control->getSize();
        EXPECT_TRUE(size.left == c.rect.left && size.top == c.rect.top && size.right == c.rect.right &&
                    size.bottom == c.rect.bottom)
            << c.tag;
        EXPECT_EQ(control->getDefaultValue(), parameterInfo(c.tag).defaultValue) << c.tag;
        EXPECT_EQ(control->getValue(), plugin->getParameter(c.tag)) << c.tag;
        long picture = 0;
        switch (c.kind)
        {
        case kKnobControl:
        {
            auto* knob = dynamic_cast<CZorvAnimKnob*>(control);
            ASSERT_NE(knob, nullptr) << c.tag;
            EXPECT_TRUE(knob->getTipMode());
            EXPECT_TRUE(knob->getKnobMode());
            EXPECT_EQ(knob->getToolTipSource(), c.tag);
            picture = 102;
            break;
        }
        case kSliderControl:
        {
            auto* slider = dynamic_cast<CZorvVerticalSlider*>(control);
            ASSERT_NE(slider, nullptr) << c.tag;
            EXPECT_TRUE(slider->getTipMode());
            EXPECT_TRUE(slider->getStyle() & 64);  // kBottom: value 0 at the bottom
            picture = 105;
            break;
        }
        case kOscWaveControl:
            EXPECT_NE(dynamic_cast<CZorvOscWaveButton*>(control), nullptr) << c.tag;
            picture = 104;
            break;
        case kLfoWaveControl:
            EXPECT_NE(dynamic_cast<CZorvLFOwaveButton*>(control), nullptr) << c.tag;
            picture = 103;
            break;
        case kVoiceCountControl:
            EXPECT_NE(dynamic_cast<yp646::CZorvMovieBitmap*>(control), nullptr) << c.tag;
            picture = 101;
            break;
        }
        // Checks that the editor holds, for each control kind, the bitmap with that resource ID.
        EXPECT_EQ(editor->getPicture(picture)->getResourceID(), picture) << kindName(c.kind);
    }
    EXPECT_EQ(frame->getView(33), editor->getSplash());
    EXPECT_EQ(editor->getSplash()->getTag(), 35);
}

TEST_F(Window, ObscuredTable)
{
    // Entry t is the result of getObscuredControl(t), and -1 where there is none; a tag outside
    // 0–32 also gives -1.
    const int covered[33] = {4,  -1, 3,  9,  7,  6,  12, 11, -1, 10, 32, 31, 13, 30, 15, -1, 17,
                             -1, 19, 20, 21, 23, -1, 24, 25, 26, -1, -1, -1, 16, -1, 18, 18};
    for (int t = 0; t < 33; ++t)
        EXPECT_EQ(editor->getObscuredControl(t), covered[t]) << t;
    EXPECT_EQ(editor->getObscuredControl(-1), -1);
    EXPECT_EQ(editor->getObscuredControl(35), -1);
}

TEST_F(Window, ClosedWindowFollowsOnReopen)
{
    // The editor is still closed here, so there is no control to update.
    plugin->setParameter(kVcfResonance, 0.7f);  // closed: nothing to update
    CFrame* frame = open();
    EXPECT_EQ(editor->getControl(kVcfResonance)->getValue(), 0.7f);
    (void)frame;
    editor->close();
    // Closing drops the controls, so getControl returns null until the next open.
    EXPECT_EQ(editor->getControl(kVcfResonance), nullptr);
    plugin->setParameter(kVcfResonance, 0.2f);
    open();
    EXPECT_EQ(editor->getControl(kVcfResonance)->getValue(), 0.2f);
}

TEST_F(Window, ControlsShowWhatThePluginStored)
{
    open();
    plugin->setParameter(kVco1PulseWidth, 0.3f);
    // The editor's own write of 0.9 is overridden: after idle the control shows the 0.3 the
    // plug-in holds.
    editor->setParameter(kVco1PulseWidth, 0.9f);
    editor->idle();
    EXPECT_EQ(editor->getControl(kVco1PulseWidth)->getValue(), 0.3f);
    // A MIDI controller reaches the control through the same path, from
    // the host's next idle call.
    sendMidi(*plugin, {{0, 0xB0, 84, 127}});
    plugin->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(editor->getControl(kVcfResonance)->getValue(), 1.0f);
}

TEST_F(Window, UnchangedValuesAreNotAutomated)
{
    open();
    CControl* knob = editor->getControl(kVcfCutoff);
    // The knob's value equals the plug-in's, so nothing is sent. After the change, one automate
    // event is sent with no begin/end bracket, and the plug-in takes the value.
    editor->valueChanged(nullptr, knob);
    EXPECT_TRUE(g_host.empty());
    knob->setValue(0.4f);
    editor->valueChanged(nullptr, knob);
    ASSERT_EQ(g_host.size(), 1u);
    EXPECT_EQ(g_host[0].what, "automate");
    EXPECT_EQ(g_host[0].index, kVcfCutoff);
    EXPECT_EQ(plugin->getParameter(kVcfCutoff), 0.4f);
}

TEST_F(Window, KnobAndSliderDragsAutomateInsideTheirBrackets)
{
    CFrame* frame = open();
    // Drags 20 px up in 4 steps. The host must see begin first and end last, with automates in
    // between.
    zorvgui::drag(frame, inside(kMainVolume, 25, 24), inside(kMainVolume, 25, 4), 4);
    EXPECT_GT(plugin->getParameter(kMainVolume), 0.5f);
    ASSERT_GE(g_host.size(), 3u);
    EXPECT_EQ(g_host.front().what, "begin");
    EXPECT_EQ(g_host.back().what, "end");
    EXPECT_EQ(g_host.front().index, kMainVolume);
    g_host.clear();
    // Slider: the handle follows the pointer (value 0 at the bottom).
    zorvgui::drag(frame, inside(kEg1Release, 9, 72), inside(kEg1Release, 9, 30), 4);
    EXPECT_GT(plugin->getParameter(kEg1Release), 0.3f);
    EXPECT_EQ(g_host.front().what, "begin");
    EXPECT_EQ(g_host.back().what, "end");
    // Command-click restores the default.
    zorvgui::commandClick(frame, inside(kEg1Release, 9, 40));
    EXPECT_EQ(plugin->getParameter(kEg1Release), 0.0f);
}

TEST_F(Window, OscillatorWaveSelector)
{
    CFrame* frame = open();
    struct Press
    {
        // Where inside the selector to press, with which buttons, and the parameter value expected
        // afterwards.
        int x, y;
        long buttons;
        float value;
    } presses[] = {
        {0, 13, kLButton, 1.0f / 3.0f},   // cell 1
        {52, 12, kLButton, 0.0f},         // cell 0, its far corner
        {68, 23, kRButton, 1.0f},         // cell 3 with the right button
        {100, 5, kLButton | kShift, 2.0f / 3.0f},  // cell 2, any modifiers
    };
    for (Press p : presses)
    {
        zorvgui::click(frame, inside(kVco1Wave, p.x, p.y), p.buttons);
        EXPECT_EQ(plugin->getParameter(kVco1Wave), p.value) << p.x << "," << p.y;
    }
    // Renders 8 frames so the engine applies the value before it is read.
    renderLeft(*plugin, 8);
    EXPECT_EQ(plugin->getEngineValue(kVco1Wave).intValue, 2);  // 2/3 as float32 is the triangle
    // The cells' edges are inclusive: (68, 24) is cell 3 although the window
    // only delivers presses above the control's bottom row.
    CZorvOscWaveButton* selector = dynamic_cast<CZorvOscWaveButton*>(editor->getControl(kVco1Wave));
    // y 24 is the cell's bottom edge, which the frame's click path does not deliver, so mouse() is
    // called directly.
    CPoint corner = inside(kVco1Wave, 68, 24);
    selector->mouse(frame->getContext(), corner);
    EXPECT_EQ(selector->getSelectedCell(), 3);
    EXPECT_EQ(plugin->getParameter(kVco1Wave), 1.0f);
    // Reselects cell 2, then drops its events so that only the next two clicks are checked.
    zorvgui::click(frame, inside(kVco1Wave, 100, 5));
    g_host.clear();
    // The selected cell again, and the gap between the columns: nothing.
    zorvgui::click(frame, inside(kVco1Wave, 100, 5));
    zorvgui::click(frame, inside(kVco1Wave, 60, 5));
    EXPECT_TRUE(g_host.empty());
    // After the host chose the sine, a gap press still leaves it alone.
    plugin->setParameter(kVco1Wave, 1.0f);
    editor->idle();
    zorvgui::click(frame, inside(kVco1Wave, 60, 20));
    EXPECT_EQ(plugin->getParameter(kVco1Wave), 1.0f);
    EXPECT_TRUE(g_host.empty());
}

TEST_F(Window, LfoWaveSelector)
{
    CFrame* frame = open();
    // Zone z gives (z + 1) / 4: zone 2 gives 0.75, zone 0 gives 0.25 and zone 3 gives 1.0.
    // Pressing the selected zone again sets 0.
    zorvgui::click(frame, inside(kLfoWave, 10, 30));  // zone 2
    EXPECT_EQ(plugin->getParameter(kLfoWave), 0.75f);
    EXPECT_EQ(kinds(), std::vector<std::string>{"automate"});  // no bracket
    zorvgui::click(frame, inside(kLfoWave, 10, 30));
    EXPECT_EQ(plugin->getParameter(kLfoWave), 0.0f);
    zorvgui::click(frame, inside(kLfoWave, 0, 0));  // zone 0's corner
    EXPECT_EQ(plugin->getParameter(kLfoWave), 0.25f);
    zorvgui::click(frame, inside(kLfoWave, 50, 47));  // zone 3
    EXPECT_EQ(plugin->getParameter(kLfoWave), 1.0f);
}

TEST_F(Window, VoiceCountSwitch)
{
    CFrame* frame = open();
    plugin->setParameter(kMaxVoices, 0.0f);
    editor->idle();
    // Each left click steps the value by 1/15, so 15 clicks from 0 reach 1.0, which is 16 voices.
    // Each click must send exactly begin, automate, end.
    for (int k = 1; k <= 15; ++k)
    {
        g_host.clear();
        zorvgui::click(frame, inside(kMaxVoices, 20, 20));
        // The plug-in has the value before the host sees the bracket close.
        ASSERT_EQ(kinds(), (std::vector<std::string>{"begin", "automate", "end"})) << k;
    }
    EXPECT_EQ(plugin->getParameter(kMaxVoices), 1.0f);
    renderLeft(*plugin, 8);
    EXPECT_EQ(plugin->getSynth().getMaxVoices(), 16);
    // A further left click wraps from 1.0 to 0, and a right click from 0 wraps back to 1.0.
    zorvgui::click(frame, inside(kMaxVoices, 20, 20));
    EXPECT_EQ(plugin->getParameter(kMaxVoices), 0.0f);
    zorvgui::click(frame, inside(kMaxVoices, 20, 20), kRButton);
    EXPECT_EQ(plugin->getParameter(kMaxVoices), 1.0f);
    // The window draws the switch before the next click (its value as drawn
    // decides whether a Command-click reports).
    editor->doIdleStuff();
    zorvgui::commandClick(frame, inside(kMaxVoices, 20, 20));
    EXPECT_EQ(plugin->getParameter(kMaxVoices), 0.0f);
}

TEST_F(Window, ReadOutCleanUpRedrawsTheCoveredControls)
{
    CFrame* frame = open();
    // Draw operations on the frame's context are captured in the log only while it is attached.
    CDrawLog log;
    CDrawContext* context = frame->getContext();
    struct Case
    {
        int tag;
        std::set<int> redrawn;
    } cases[] = {{18, {19, 20}}, {21, {23, 24}}, {26, {}}, {31, {18, 19}}, {32, {18, 19}}, {0, {4}},
                 {1, {}},        {-4, {}},       {35, {}}};
    for (const Case& c : cases)
    {
        log.clear();
        context->setLog(&log);
        editor->cleanUpObscuredControl(context, c.tag);
        context->setLog(nullptr);
        std::set<int> drawn;
        for (const CDrawOp& op : log.ops)
        {
            // Off-screen operations are skipped; an on-screen draw counts for control t when its
            // rectangle lies wholly inside t's.
            if (op.offscreen)
                continue;
            for (int t = 0; t < 33; ++t)
            {
                const CRect& r = editor->getControl(t)->getSize();
                if (op.rect.left >= r.left && op.rect.top >= r.top && op.rect.right <= r.right &&
                    op.rect.bottom <= r.bottom)
                    drawn.insert(t);
            }
        }
        EXPECT_EQ(drawn, c.redrawn) << "read-out of " << c.tag;
    }
}

TEST_F(Window, SplashNeverReachesThePlugin)
{
    CFrame* frame = open();
    float before[kNumParameters];
    for (int i = 0; i < kNumParameters; ++i)
        before[i] = plugin->getParameter(i);
    // The first click shows the splash and the second hides it, with no host event and no
    // parameter change.
    zorvgui::click(frame, CPoint(100, 30));
    EXPECT_TRUE(editor->getSplash()->isShown());
    zorvgui::click(frame, CPoint(600, 300));
    EXPECT_FALSE(editor->getSplash()->isShown());
    EXPECT_TRUE(g_host.empty());
    for (int i = 0; i < kNumParameters; ++i)
        EXPECT_EQ(plugin->getParameter(i), before[i]);
}

TEST_F(Window, OpenAndCloseManyTimes)
{
    // Each of the 100 cycles checks that open creates the read-out and that close drops both it
    // and the frame.
    for (int k = 0; k < 100; ++k)
    {
        ASSERT_TRUE(editor->open(nullptr));
        ASSERT_NE(editor->getReadOut(), nullptr);
        editor->idle();
        editor->close();
        ASSERT_EQ(editor->getReadOut(), nullptr);
        ASSERT_EQ(editor->getFrame(), nullptr);
    }
    // Writes while closed do nothing.
    editor->setParameter(3, 0.5f);
    editor->idle();
}
