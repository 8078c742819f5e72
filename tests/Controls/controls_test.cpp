// The shared editor controls under scripted mice: values reported, listener
// calls, edit brackets and their order, Command-click defaults, Shift fine
// drags, wrap-around, zone hits at edges and gaps, tool tips and the
// background restored when they hide.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "Controls/zorvanimknob.h"
#include "Controls/zorvmenubutton.h"
#include "Controls/zorvmoviebitmap.h"
#include "Controls/zorvnumberspinner.h"
#include "Controls/zorvparameterdisplay.h"
#include "Controls/zorvtextbox.h"
#include "Controls/zorvverticalslider.h"
#include "Controls/zorvzonebuttons.h"
#include "tests/platform/gui/guitestkit.h"
#include "tools/pictures/artwork.h"

using guitest::Rig;
using Kinds = std::vector<std::string>;

namespace {

// Compares red, green and blue only; the fourth CColor byte is ignored, as the setters below also
// ignore it.
bool same(const CColor& c, int r, int g, int b) { return c.red == r && c.green == g && c.blue == b; }

// A QJ717-sized editor with coded pictures, one read-out (text colour
// (13,118,238)) and a plug-in that follows the values reported.
struct ControlRig : Rig {
  // Picture 102 is the frame's background; hide and the menu button blit from it, which the tests
  // check through bitmapId 102.
  CBitmap* background;
  // One read-out serves as the tool-tip box for the knob and slider rigs.
  CZorvParameterDisplay* readOut;
  // Records the frame's drawing operations; tests clear it right before the step they inspect.
  CDrawLog draws;
  ControlRig() : Rig(720, 405) {
    // Pictures are installed before any CBitmap the rig or its tests create, and uninstalled last
    // in the destructor.
    zorvpictures::installCodedPictures("qj717");
    background = new CBitmap(102);
    frame->setBackground(background);
    CRect whole(0, 0, 720, 405);
    CColor blue{13, 118, 238, 0};
    // The display ignores this point: its offset stays (0, 0) until setRect, as the first read-out
    // test checks.
    CPoint unused(5, 5);
    readOut = new CZorvParameterDisplay(whole, kNormalFontVerySmall, blue, background, unused, editor);
    // Only tags 0..63 reach the plug-in. The knob (20), slider (21) and menu button (14) move
    // parameters; the spinner (91), switch (104) and zone selectors (101, 93, 67) do not.
    editor->onChange = [this](CControl* c) {
      if (c->getTag() >= 0 && c->getTag() < 64) effect->setParameter((VstInt32)c->getTag(), c->getValue());
    };
    frame->setDrawLog(&draws);
  }
  ~ControlRig() {
    // The log is detached before teardown so nothing drawn during destruction lands in it; forget
    // drops the rig's reference to the background.
    frame->setDrawLog(nullptr);
    delete readOut;
    background->forget();
    zorvpictures::uninstallPictures();
  }
  // Events of the kinds that show the protocol.
  Kinds protocol() const { return guitest::kinds(only({"begin", "end", "changed", "cleanup"})); }
};

}  // namespace

//-------------------------------------------------------------------------------------------
// Read-out

TEST(ParameterDisplay, SettersMarkDirtyOnlyOnRealChange) {
  ControlRig rig;
  CZorvParameterDisplay& d = *rig.readOut;
  EXPECT_FALSE(d.isDirty());
  EXPECT_EQ(d.getOffset(), CPoint(0, 0));  // the CPoint argument is not used
  CRect r(100, 100, 164, 113);
  d.setRect(r);
  EXPECT_TRUE(d.isDirty());
  EXPECT_EQ(d.getOffset(), CPoint(100, 100));
  d.setDirty(false);
  d.setRect(r);
  // The empty text equals the text after construction, so the display stays clean.
  d.setText("");
  EXPECT_FALSE(d.isDirty());
  d.setText(" 50 dB ");
  EXPECT_TRUE(d.isDirty());
  d.setDirty(false);
  d.setText(" 50 dB ");
  EXPECT_FALSE(d.isDirty());
  CColor fourth{13, 118, 238, 77};
  // A colour that differs only in its fourth byte counts as unchanged, and the stored fourth byte
  // is 0.
  d.setColour(fourth);
  EXPECT_FALSE(d.isDirty());
  EXPECT_EQ(d.getColour().unused, 0);
  CFont f = kNormalFontSmall;
  d.setFont(f);
  EXPECT_TRUE(d.isDirty());
  // Longer texts are cut to 59 characters.
  d.setText(std::string(100, 'a').c_str());
  EXPECT_EQ(std::strlen(d.getText()), 59u);
}

TEST(ParameterDisplay, DrawsAFramedBlackBoxOnlyWhenDirty) {
  ControlRig rig;
  CZorvParameterDisplay& d = *rig.readOut;
  CRect r(100, 100, 164, 113);
  d.setRect(r);
  d.setDirty(false);
  rig.draws.clear();
  d.draw(rig.frame->getContext());  // clean: nothing
  EXPECT_TRUE(rig.draws.ops.empty());
  EXPECT_FALSE(d.isDirty());
  d.setDirty(true);
  d.draw(rig.frame->getContext());  // empty text: a black box framed in the colour
  EXPECT_FALSE(d.isDirty());
  // (100, 100) and (163, 112) are the first and last pixels inside the 64 x 13 rect, so the frame
  // lies inside it; the middle stays black.
  EXPECT_TRUE(same(rig.frame->getPixel(100, 100), 13, 118, 238));
  EXPECT_TRUE(same(rig.frame->getPixel(163, 112), 13, 118, 238));
  EXPECT_TRUE(same(rig.frame->getPixel(130, 106), 0, 0, 0));
  auto copies = rig.draws.of(CDrawOp::kCopy);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].rect, r);
  auto texts = rig.draws.of(CDrawOp::kText);
  ASSERT_EQ(texts.size(), 1u);
  // The text rect uses the box's own coordinates, 64 wide and one pixel in from the top and bottom
  // of its 13-pixel height; the single copy places the box at r.
  EXPECT_EQ(texts[0].rect, CRect(0, 1, 64, 12));
  EXPECT_TRUE(texts[0].opaque);
  EXPECT_EQ(texts[0].align, kLeftText);
}

TEST(ParameterDisplay, HidePaintsTheBackgroundAndCallsTheEditor) {
  ControlRig rig;
  CZorvParameterDisplay& d = *rig.readOut;
  // Crossing the window's right edge (a tool tip of a knob at the edge).
  CRect r(690, 100, 754, 113);
  d.setRect(r);
  d.draw(rig.frame->getContext());
  rig.draws.clear();
  d.hide(rig.frame->getContext(), 113);  // never drawn since: still paints
  auto blits = rig.draws.of(CDrawOp::kBlit);
  ASSERT_EQ(blits.size(), 1u);
  EXPECT_EQ(blits[0].bitmapId, 102);
  // The blit's source equals the rect's top-left, so the background is restored pixel for pixel; x
  // 719 is the last column inside the 720-wide window.
  EXPECT_EQ(blits[0].src, CPoint(690, 100));
  EXPECT_TRUE(same(rig.frame->getPixel(719, 112), 719 & 255, 112, 0x40 | (2 << 2)));
  // Hiding also reports cleanup to the editor.
  EXPECT_EQ(guitest::kinds(rig.only({"cleanup"})), Kinds{"cleanup"});
  rig.log.clear();
  // A second hide without a tag leaves the log empty and the display clean.
  d.hide(rig.frame->getContext());
  EXPECT_TRUE(rig.log.empty());
  EXPECT_FALSE(d.isDirty());
  // Without a background picture nothing is painted, the editor still hears.
  CColor c{1, 2, 3, 0};
  CPoint p;
  CZorvParameterDisplay bare(r, kNormalFontVerySmall, c, nullptr, p, rig.editor);
  rig.draws.clear();
  bare.hide(rig.frame->getContext(), 7);
  EXPECT_TRUE(rig.draws.of(CDrawOp::kBlit).empty());
  // The tag passed to hide is the tag the editor receives.
  EXPECT_EQ(rig.log.back().tag, 7);
}

TEST(ParameterDisplayDeathTest, NullTextIsAPreconditionFailure) {
  CRect r(0, 0, 64, 13);
  CColor c;
  CPoint p;
  CZorvParameterDisplay d(r, kNormalFontVerySmall, c, nullptr, p, nullptr);
  EXPECT_DEATH(d.setText(nullptr), "text!=NULL");
}

//-------------------------------------------------------------------------------------------
// Knob

namespace {

struct KnobRig : ControlRig {
  CZorvAnimKnob* knob;
  CBitmap* pic;
  KnobRig(bool knobMode = true, bool tipOnRight = true) {
    pic = new CBitmap(108);
    CRect r(100, 100, 132, 132);
    CPoint o(0, 0);
    // Tag 20 is inside 0..63, so drags reach effect parameter 20; the picture's frames run 0..48,
    // as FramesFromTheValue shows.
    knob = new CZorvAnimKnob(r, editor, 20, 49, 32, pic, o, readOut, tipOnRight, effect);
    knob->knobMode(knobMode);
    // The tip text follows parameter 20; setting the source to -1 turns tip mode off, as the
    // left-tip test shows.
    knob->setToolTipSource(20);
    knob->tipMode(true);
    knob->setDefaultValue(0.5f);
    knob->setValue(0.5f);
    // Parameter 20 starts at the knob's 0.5, so a plain press shows " 50 dB ".
    effect->setParameter(20, 0.5f);
    frame->addView(knob);
    // Drawn once, then the log is cleared, so each test sees only its own events.
    frame->drawAll();
    log.clear();
  }
  ~KnobRig() { pic->forget(); }
};

// Centre of the 100..132 square.
const CPoint kKnobCentre(116, 116);

}  // namespace

TEST(Knob, CommandClickRestoresTheDefaultWithoutABracket) {
  KnobRig rig;
  zorvgui::commandClick(rig.frame, kKnobCentre);  // at the default, already drawn
  EXPECT_TRUE(rig.log.empty());
  rig.knob->setValue(0.2f);
  rig.knob->draw(rig.frame->getContext());
  zorvgui::commandClick(rig.frame, kKnobCentre);
  // Away from the default, the Command-click logs a lone changed with no begin/end bracket around
  // it.
  EXPECT_EQ(rig.protocol(), Kinds{"changed"});
  EXPECT_FLOAT_EQ(rig.knob->getValue(), 0.5f);
}

TEST(Knob, LinearDrags) {
  struct Case {
    const char* name;
    bool knobMode;
    long buttons;
    int up;  // pixels dragged upward
    float expected;
  } cases[] = {
      {"plain, 100 px per range", true, kLButton, 20, 0.7f},
      {"Shift, 400 px per range", true, kLButton | kShift, 40, 0.6f},
      {"Command+Shift is a fine drag, not a default", true, kLButton | kControl | kShift, 40, 0.6f},
      {"Alt drags linearly with knob mode off", false, kLButton | kAlt, 20, 0.7f},
      {"down", true, kLButton, -30, 0.2f},
      {"far above pins at the top", true, kLButton, 300, 1.f},
      {"far below pins at the bottom", true, kLButton, -300, 0.f},
  };
  // Plain drags cover the range in 100 px, so 20 px up gives 0.5 + 0.2 = 0.7. Shift takes 400 px,
  // so 40 px gives 0.6. 30 px down gives 0.2, and 300 px either way pins at 1 or 0.
  for (const auto& c : cases) {
    KnobRig rig(c.knobMode);
    // Five moves between press and release; every drag opens with begin and closes with end.
    zorvgui::drag(rig.frame, kKnobCentre, CPoint(116, 116 - c.up), 5, c.buttons);
    EXPECT_NEAR(rig.knob->getValue(), c.expected, 1e-5f) << c.name;
    EXPECT_EQ(rig.protocol().front(), "begin") << c.name;
    EXPECT_EQ(rig.protocol().back(), "end") << c.name;
    // onChange forwards tag 20, so the plug-in parameter equals the knob value.
    EXPECT_NEAR(rig.effect->getParameter(20), c.expected, 1e-5f) << c.name;
  }
}

TEST(Knob, ModifierChangesMidDragDoNotJump) {
  KnobRig rig;
  // 20 px plain (+0.2), then Shift held for 40 px (+0.1).
  zorvgui::dragWithModifierChange(rig.frame, kKnobCentre, CPoint(116, 96), CPoint(116, 56), 4, kLButton,
                                  kLButton | kShift);
  EXPECT_NEAR(rig.knob->getValue(), 0.8f, 1e-5f);
  auto values = rig.changedValues();
  // Plain 20 px in four 5 px moves give 0.05 each, and Shift 40 px in four 10 px moves give 0.025
  // each; any larger step means a jump at the modifier change.
  for (size_t i = 1; i < values.size(); ++i) EXPECT_LE(values[i] - values[i - 1], 0.05f + 1e-5f) << i;
  // And releasing Shift again does not jump either.
  KnobRig rig2;
  zorvgui::dragWithModifierChange(rig2.frame, kKnobCentre, CPoint(116, 76), CPoint(116, 66), 4, kLButton | kShift,
                                  kLButton);
  // Shift for 40 px (116 to 76) adds 0.1, then plain for 10 px (76 to 66) adds another 0.1.
  EXPECT_NEAR(rig2.knob->getValue(), 0.6f + 0.1f, 1e-5f);
}

TEST(Knob, PinnedValueResumesOnlyPastTheLimit) {
  KnobRig rig;
  // 50 px up reaches 1; at 150 px and back to 60 px it is still 1; at 40 px 0.9.
  zorvgui::runScript(rig.frame, {{kKnobCentre, kLButton},
                                 {CPoint(116, -34), kLButton},
                                 {CPoint(116, 56), kLButton},
                                 {CPoint(116, 76), kLButton},
                                 {CPoint(116, 76), 0}});
  const auto v = rig.changedValues();
  // Values are reported only on change: 1 when reached, nothing while the pointer stays 50 px or
  // more above the press, then 0.9 at 40 px.
  ASSERT_EQ(v.size(), 2u);
  EXPECT_FLOAT_EQ(v[0], 1.f);
  EXPECT_NEAR(v[1], 0.9f, 1e-5f);
}

TEST(Knob, PressWithoutMovingShowsAndHidesTheTipOnly) {
  KnobRig rig;
  rig.draws.clear();
  zorvgui::click(rig.frame, kKnobCentre);
  // Pressing and releasing without a move shows and hides the tip inside the bracket but reports
  // no changed value.
  EXPECT_EQ(rig.protocol(), (Kinds{"begin", "cleanup", "end"}));
  EXPECT_STREQ(rig.readOut->getText(), " 50 dB ");
  // The box was drawn at the press, 3 px right of the picture, then restored.
  auto copies = rig.draws.of(CDrawOp::kCopy);
  ASSERT_GE(copies.size(), 1u);
  // The box is 64 x 13 and starts 3 px right of the knob's right edge at 132; rows 110..123 place
  // it about the knob's centre row.
  EXPECT_EQ(copies[0].rect, CRect(135, 110, 199, 123));
  auto blits = rig.draws.of(CDrawOp::kBlit);
  ASSERT_GE(blits.size(), 1u);
  EXPECT_EQ(blits.back().bitmapId, 102);
  // After release, a pixel inside the old box shows the background again.
  EXPECT_TRUE(same(rig.frame->getPixel(150, 115), 150, 115, 0x40));
  // Host brackets carry the parameter.
  EXPECT_EQ(rig.only({"hostBegin"}).size(), 1u);
}

TEST(Knob, ProtocolOrderDuringADrag) {
  KnobRig rig;
  zorvgui::drag(rig.frame, kKnobCentre, CPoint(116, 106), 2);
  // A 10 px drag in two moves gives two changed reports; cleanup hides the tip before end closes
  // the bracket, and the text shows the new 0.6.
  EXPECT_EQ(rig.protocol(), (Kinds{"begin", "changed", "changed", "cleanup", "end"}));
  EXPECT_STREQ(rig.readOut->getText(), " 60 dB ");
}

TEST(Knob, FramesFromTheValue) {
  struct Case {
    float value;
    int frame;
  } cases[] = {{-1.f, 0}, {0.f, 0}, {0.01f, 0}, {0.5f, 24}, {0.999f, 47}, {1.f, 48}, {1.5f, 48}};
  KnobRig rig;
  for (const auto& c : cases) {
    rig.knob->setValue(c.value);
    rig.knob->draw(rig.frame->getContext());
    // The frame is trunc(value x 48) pinned to 0..48: 0.999 gives 47.95, so 47, and 1.5 is held at
    // 48. The coded picture's red channel at the centre equals the frame drawn.
    EXPECT_EQ(rig.frame->getPixel(116, 116).red, c.frame) << c.value;
  }
}

TEST(Knob, TipOnTheLeftEndsThreePixelsBeforeTheKnob) {
  KnobRig rig(true, false);
  // On the left, the 64-wide box ends at 97, 3 px before the knob's left edge at 100.
  EXPECT_EQ(rig.knob->getToolTipRect(), CRect(33, 110, 97, 123));
  rig.knob->setToolTipSource(-1);
  EXPECT_FALSE(rig.knob->getTipMode());
}

TEST(Knob, CircularDragPinsAcrossTheGap) {
  KnobRig rig(false);
  // Left of the centre is 1/6 of the travel; straight below is the gap.
  zorvgui::runScript(rig.frame, {{CPoint(100, 116), kLButton},
                                 {CPoint(104, 130), kLButton},
                                 {CPoint(128, 130), kLButton},
                                 {CPoint(128, 130), 0}});
  const auto v = rig.changedValues();
  ASSERT_GE(v.size(), 2u);
  // The press left of the centre starts the value at 1/6 of the travel.
  EXPECT_NEAR(v[0], 1.f / 6.f, 1e-3f);
  EXPECT_FLOAT_EQ(rig.knob->getValue(), 0.f);  // a jump across the gap pins low
}

//-------------------------------------------------------------------------------------------
// Slider

namespace {

struct SliderRig : ControlRig {
  CZorvVerticalSlider* slider;
  CBitmap *track, *handle;
  SliderRig() {
    track = new CBitmap(118);
    handle = new CBitmap(119);
    CRect r(400, 169, 417, 252);
    CPoint o(0, 0);
    // The handle top runs from 169 (value 1) to 244 (value 0), 75 px of travel; the 83-pixel rect
    // is that travel plus the 8-pixel handle.
    slider = new CZorvVerticalSlider(r, editor, 21, 169, 244, handle, track, o, kBottom, readOut, effect);
    // An opaque handle, which HandleStaysInsideTheTrack confirms in the blit.
    slider->setDrawTransparentHandle(false);
    slider->setToolTipSource(21);
    slider->tipMode(true);
    // A default of 0.25 differs from the starting 0.5, so a Command-click visibly changes the
    // value.
    slider->setDefaultValue(0.25f);
    slider->setValue(0.5f);
    frame->addView(slider);
    frame->drawAll();
    log.clear();
  }
  ~SliderRig() {
    track->forget();
    handle->forget();
  }
};

}  // namespace

TEST(Slider, CommandClickRestoresTheDefaultWithoutABracket) {
  SliderRig rig;
  zorvgui::commandClick(rig.frame, CPoint(408, 200));
  // As with the knob, the default arrives as a lone changed without a bracket.
  EXPECT_EQ(rig.protocol(), Kinds{"changed"});
  EXPECT_FLOAT_EQ(rig.slider->getValue(), 0.25f);
}

TEST(Slider, FreeClickPutsTheHandleCentreUnderThePointer) {
  SliderRig rig;
  zorvgui::click(rig.frame, CPoint(408, 200));
  // delta = top + 8/2 - 1 = 172; value = 1 - (200 - 172) / 75.
  EXPECT_NEAR(rig.slider->getValue(), 1.f - 28.f / 75.f, 1e-5f);
  EXPECT_EQ(rig.protocol(), (Kinds{"begin", "changed", "cleanup", "end"}));
  // kBottom: moving up raises the value.
  zorvgui::drag(rig.frame, CPoint(408, 200), CPoint(408, 185), 3);
  // Pointer at 185: 185 - 172 = 13, so the value is 1 - 13 / 75; kBottom puts value 0 at the
  // bottom.
  EXPECT_NEAR(rig.slider->getValue(), 1.f - 13.f / 75.f, 1e-5f);
}

TEST(Slider, WithoutFreeClickOnlyTheHandleGrabs) {
  SliderRig rig;
  rig.slider->setFreeClick(false);
  // Value 0.5: handle top at 169 + 37 = 206, 8 px tall.
  zorvgui::click(rig.frame, CPoint(408, 180));
  // With free click off, a press at 180, above the handle's rows 206..213, is ignored entirely.
  EXPECT_TRUE(rig.log.empty());
  zorvgui::drag(rig.frame, CPoint(408, 208), CPoint(408, 198), 2);
  // Grabbed 2 px below the handle's top: no jump (within the handle's
  // whole-pixel placement), then 10 px up.
  EXPECT_NEAR(rig.changedValues().front(), 0.5f, 1.f / 75.f);
  // Moving 10 px up puts the handle top at 196, so the value is 1 - (196 - 169) / 75 = 1 - 27 /
  // 75.
  EXPECT_NEAR(rig.slider->getValue(), 1.f - 27.f / 75.f, 1e-5f);
}

TEST(Slider, ShiftIsTenTimesFinerAndReleasingItJumpsBack) {
  SliderRig rig;
  rig.slider->setValue(1.f - 28.f / 75.f);  // handle centre at y 200
  zorvgui::drag(rig.frame, CPoint(408, 200), CPoint(408, 170), 3, kLButton | kShift);
  // With Shift held, 30 px of pointer travel move the handle as 3 px would: +3 / 75.
  EXPECT_NEAR(rig.slider->getValue(), 1.f - 28.f / 75.f + 3.f / 75.f, 1e-4f);
  // Releasing Shift mid-drag sets the value from the pointer again.
  zorvgui::dragWithModifierChange(rig.frame, CPoint(408, 200), CPoint(408, 170), CPoint(408, 170), 3,
                                  kLButton | kShift, kLButton);
  // Once Shift is released, the pointer at 170 lies 2 px above the top position 172, so the value
  // is clamped to 1.
  EXPECT_NEAR(rig.slider->getValue(), 1.f, 1e-6f);
}

TEST(Slider, TheReleasePassComputesNoValue) {
  SliderRig rig;
  zorvgui::runScript(rig.frame, {{CPoint(408, 200), kLButton}, {CPoint(408, 190), kLButton}, {CPoint(408, 240), 0}});
  // The last pressed position, 190, sets the value; the release at 240 with no buttons is not
  // turned into a value.
  EXPECT_NEAR(rig.slider->getValue(), 1.f - 18.f / 75.f, 1e-5f);
}

TEST(Slider, ASecondPressAtTheSameValueStillShowsTheTip) {
  SliderRig rig;
  for (int press = 0; press < 2; ++press) {
    rig.draws.clear();
    zorvgui::click(rig.frame, CPoint(408, 200));
    bool tipDrawn = false;
    // The tip box starts 3 px right of the slider's right edge at 417; the second press must show
    // it although the value stays 1 - 28 / 75.
    for (const auto& op : rig.draws.of(CDrawOp::kCopy))
      if (op.rect == CRect(420, 204, 484, 217)) tipDrawn = true;
    EXPECT_TRUE(tipDrawn) << "press " << press;
  }
}

TEST(Slider, HandleStaysInsideTheTrack) {
  SliderRig rig;
  struct Case {
    float value;
    int top;
  } cases[] = {{0.f, 244}, {0.5f, 206}, {1.f, 169}};
  for (const auto& c : cases) {
    rig.slider->setValue(c.value);
    rig.draws.clear();
    rig.slider->draw(rig.frame->getContext());
    bool found = false;
    for (const auto& op : rig.draws.of(CDrawOp::kBlit))
      if (op.bitmapId == 119) {
        // Blit tops are relative to the slider's top at 169.
        EXPECT_EQ(op.rect.top + 169, c.top) << c.value;
        EXPECT_FALSE(op.transparent);
        found = true;
      }
    EXPECT_TRUE(found);
    // The handle (coded picture 119) is on screen there.
    EXPECT_TRUE(same(rig.frame->getPixel(408, c.top + 2), 0, 119, 0xC0)) << c.value;
  }
}

//-------------------------------------------------------------------------------------------
// Spinners

namespace {

// Digit pictures hold frames 0..10 as values frame / 10; values above 1 read as the last frame 10,
// and + 0.5 rounds away float error.
int shownFrame(CMovieBitmap* digit) { return (int)(std::min(1.f, digit->getValue()) * 10.f + 0.5f); }

struct SpinnerRig : ControlRig {
  CBitmap* tens = new CBitmap(109);
  CBitmap* ones = new CBitmap(116);
  ~SpinnerRig() {
    tens->forget();
    ones->forget();
  }
  // Tag 91 is above 63, so onChange never forwards a spinner to the plug-in.
  CZorvNumberSpinner* digits(int mn, int mx) {
    CBitmap* pics[2] = {tens, ones};
    CRect r(200, 20, 240, 40);
    auto* s = new CZorvNumberSpinner(r, editor, 91, 2, mn, mx, 20, 20, pics);
    frame->addView(s);
    return s;
  }
};

}  // namespace

TEST(Spinners, NumbersShown) {
  SpinnerRig rig;
  CZorvNumberSpinner* s = rig.digits(1, 16);
  EXPECT_EQ(shownFrame(s->getDigit(0)), 1);  // maximum after construction
  EXPECT_EQ(shownFrame(s->getDigit(1)), 6);
  CRect r(300, 20, 340, 35);
  CZorvTextNumberSpinner t(r, rig.editor, 0, 1, 16, nullptr, 0);
  struct Case {
    float value;
    int tens, ones;
    const char* text;
  } cases[] = {{0.5f, 0, 8, "08:"}, {1.f, 1, 6, "16:"}, {0.f, 0, 1, "01:"}};
  // On 1..16, a value v shows trunc(1 + 15 v): 0.5 gives 8.5, so 08; 1 gives 16 and 0 gives 01.
  // The text spinner formats the same number with two digits and a colon.
  for (const auto& c : cases) {
    s->setValue(c.value);
    t.setValue(c.value);
    EXPECT_EQ(shownFrame(s->getDigit(0)), c.tens) << c.value;
    EXPECT_EQ(shownFrame(s->getDigit(1)), c.ones) << c.value;
    EXPECT_STREQ(t.getText(), c.text);
  }
  // On screen: the coded digit pictures show the frames.
  s->setValue(0.5f);
  s->draw(rig.frame->getContext());
  // The red channel of the coded digit pictures equals the frame drawn: 0 for the tens digit and 8
  // for the ones digit.
  EXPECT_EQ(rig.frame->getPixel(210, 30).red, 0);
  EXPECT_EQ(rig.frame->getPixel(230, 30).red, 8);
  EXPECT_FALSE(s->isDirty());
}

TEST(Spinners, UnchangedValueIsANoOpAndWideNumbersShowTheLastFrame) {
  SpinnerRig rig;
  CZorvNumberSpinner* s = rig.digits(0, 200);
  s->setValue(0.5f);
  s->draw(rig.frame->getContext());
  s->getDigit(1)->setValue(0.f);  // would change if the digits were recomputed
  s->setValue(0.5f);
  // Setting the value the spinner already holds recomputes nothing, so the hand-set digit stays 0.
  EXPECT_EQ(s->getDigit(1)->getValue(), 0.f);
  s->setValue(123.f / 200.f);
  s->draw(rig.frame->getContext());
  // 123 on 0..200 needs 12 in the tens digit, which shows frame 10, the last one; the ones digit
  // shows 3.
  EXPECT_EQ(rig.frame->getPixel(210, 30).red, 10);
  EXPECT_EQ(s->getDigit(0)->getValue(), 1.f);  // stored clamped by the draw
  EXPECT_EQ(rig.frame->getPixel(230, 30).red, 3);
}

TEST(Spinners, DragsAndDefaults) {
  SpinnerRig rig;
  CZorvNumberSpinner* s = rig.digits(1, 16);
  s->setDefaultValue(0.f);
  s->setValue(0.5f);
  s->draw(rig.frame->getContext());
  rig.log.clear();
  zorvgui::commandClick(rig.frame, CPoint(210, 30));
  // Command-click applies the default 0 as a lone changed.
  EXPECT_EQ(rig.protocol(), Kinds{"changed"});
  EXPECT_EQ(s->getValue(), 0.f);
  // 200 px cover the range; Shift mid-drag does not jump, then 600 px.
  rig.log.clear();
  zorvgui::dragWithModifierChange(rig.frame, CPoint(210, 30), CPoint(210, -10), CPoint(210, -70), 4, kLButton,
                                  kLButton | kShift);
  // 40 px plain at 200 px per range give 0.2, then 60 px with Shift at 600 px per range give 0.1.
  EXPECT_NEAR(s->getValue(), 0.2f + 0.1f, 1e-5f);
  EXPECT_EQ(rig.protocol().front(), "begin");
  EXPECT_EQ(rig.protocol().back(), "end");
  // Default and drag wrote the value directly: the digits still show 08
  // and follow only on request.
  EXPECT_EQ(shownFrame(s->getDigit(1)), 8);
  s->updateDisplay();
  // updateDisplay recomputes the digits: 1 + 15 x 0.3 = 5.5, truncated to 05.
  EXPECT_EQ(shownFrame(s->getDigit(1)), 5);
}

TEST(Spinners, TextSpinnerStyles) {
  SpinnerRig rig;
  CRect r(300, 20, 340, 35);
  auto* hidden = new CZorvTextNumberSpinner(r, rig.editor, 0, 1, 16, nullptr, kNoDrawStyle);
  // kNoDrawStyle leaves the spinner clean from construction.
  EXPECT_FALSE(hidden->isDirty());
  auto* t = new CZorvTextNumberSpinner(r, rig.editor, 2, 1, 16, nullptr, 0);
  t->setDirty(false);
  t->setFontColor(kWhiteCColor);  // unchanged: clean
  EXPECT_FALSE(t->isDirty());
  t->setBackColor(CColor{0, 0, 0, 9});  // fourth byte only
  // Only the fourth byte differs, so the colour counts as unchanged.
  EXPECT_FALSE(t->isDirty());
  t->setFontColor(kRedCColor);
  EXPECT_TRUE(t->isDirty());
  t->setTextTransparency(false);
  t->setBackColor(kBlueCColor);
  rig.frame->addView(t);
  rig.frame->addView(hidden);
  rig.draws.clear();
  t->draw(rig.frame->getContext());
  auto texts = rig.draws.of(CDrawOp::kText);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "01:");
  EXPECT_TRUE(texts[0].opaque);
  // The text is centred in the normal font and, with transparency off, drawn opaque.
  EXPECT_EQ(texts[0].align, kCenterText);
  EXPECT_EQ(texts[0].font, kNormalFont);
  // Shadow and 3D styles draw their extra parts.
  t->setStyle(kShadowText | k3DIn);
  rig.draws.clear();
  t->draw(rig.frame->getContext());
  // Shadow adds a second text draw and the 3D style four lines.
  EXPECT_EQ(rig.draws.of(CDrawOp::kText).size(), 2u);
  EXPECT_EQ(rig.draws.of(CDrawOp::kLine).size(), 4u);
  rig.draws.clear();
  hidden->draw(rig.frame->getContext());
  // The kNoDrawStyle spinner draws nothing even when asked directly.
  EXPECT_TRUE(rig.draws.ops.empty());
}

TEST(Spinners, SinglePrecisionRoundTripsOfWholeNumbers) {
  // Pads and channels are stored as n / 15, voice counts as k / 63; the
  // truncating conversion must give the number back.
  for (int n = 0; n <= 15; ++n) EXPECT_EQ((int)(((float)n / 15) * 15), n) << n;
  CRect r(0, 0, 40, 15);
  for (int k = 0; k <= 63; ++k) {
    // Built with no editor; only the text it computes is checked.
    CZorvTextNumberSpinner t(r, nullptr, 0, 1, 64, nullptr, 0);
    t.setValue((float)k / 63);
    char expected[16];
    std::snprintf(expected, sizeof expected, "%02d:", k + 1);
    // k / 63 on 1..64 must truncate back to k + 1, so float rounding may never fall below the
    // whole number.
    EXPECT_STREQ(t.getText(), expected) << k;
  }
}

//-------------------------------------------------------------------------------------------
// Text box, picture switch, menu button

TEST(TextBox, AlwaysDirtyOnSetTextAndNeverDrawsItsPicture) {
  ControlRig rig;
  CRect r(10, 300, 110, 314);
  auto* box = new CZorvTextBox(r, rig.background, 0);
  box->setBackColor(kBlueCColor);
  box->setFrameColor(kBlueCColor);
  rig.frame->addView(box);
  // A new box holds a single space.
  EXPECT_STREQ(box->getText(), " ");
  box->draw(rig.frame->getContext());
  EXPECT_FALSE(box->isDirty());
  box->setText(" ");
  // setText marks the box dirty even when the text is unchanged.
  EXPECT_TRUE(box->isDirty());
  box->setText(std::string(400, 'n').c_str());
  // Longer texts are cut to 255 characters.
  EXPECT_EQ(std::strlen(box->getText()), 255u);
  box->setText("");
  rig.draws.clear();
  box->draw(rig.frame->getContext());
  // An empty text draws the blue back colour, and the picture passed to the box is never blitted.
  EXPECT_TRUE(same(rig.frame->getPixel(60, 307), 0, 0, 255));
  EXPECT_TRUE(rig.draws.of(CDrawOp::kBlit).empty());
}

TEST(TextBoxDeathTest, NullTextIsAPreconditionFailure) {
  CRect r(0, 0, 10, 10);
  CZorvTextBox box(r, nullptr, 0);
  EXPECT_DEATH(box.setText(nullptr), "strText!=NULL");
}

namespace {
struct SwitchRig : ControlRig {
  CBitmap* pic = new CBitmap(114);
  CZorvMovieBitmap* sw;
  SwitchRig() {
    CRect r(500, 300, 540, 309);
    CPoint o(0, 0);
    // Four states make each step 1/3; tag 104 is above 63, so the plug-in never sees it.
    sw = new CZorvMovieBitmap(r, editor, 104, 4, 9, pic, o);
    frame->addView(sw);
  }
  ~SwitchRig() { pic->forget(); }
};
// A point inside the 40 x 9 switch.
const CPoint kSwitch(510, 304);
}  // namespace

TEST(PictureSwitch, StepsAndWraps) {
  struct Case {
    const char* name;
    float start;
    long buttons;
    float expected;
  } cases[] = {
      {"0 -> 1/3", 0.f, kLButton, 1.f / 3},
      {"1/3 -> 2/3", 1.f / 3, kLButton, 2.f / 3},
      {"2/3 -> 1", 2.f / 3, kLButton, 1.f},
      {"1 wraps to 0", 1.f, kLButton, 0.f},
      {"right-click at 0 wraps to 1", 0.f, kRButton, 1.f},
      {"Shift-click steps forward", 0.f, kLButton | kShift, 1.f / 3},
      {"Alt-click steps back", 2.f / 3, kLButton | kAlt, 1.f / 3},
      {"off-grid value lands on a frame, never past 1", 0.69f, kLButton, 1.f},
      {"off-grid value lands on a frame, never below 0", 0.32f, kRButton, 0.f},
  };
  for (const auto& c : cases) {
    SwitchRig rig;
    rig.sw->setValue(c.start);
    zorvgui::click(rig.frame, kSwitch, c.buttons);
    // Left or Shift steps forward and wraps 1 to 0; right or Alt steps back and wraps 0 to 1.
    // Off-grid 0.69 moves on to frame 1, and 0.32 moves back to 0.
    EXPECT_NEAR(rig.sw->getValue(), c.expected, 1e-6f) << c.name;
    // For a step, changed follows end, outside the bracket.
    EXPECT_EQ(rig.protocol(), (Kinds{"begin", "end", "changed"})) << c.name;
    EXPECT_GE(rig.changedValues()[0], 0.f);
    EXPECT_LE(rig.changedValues()[0], 1.f);
  }
}

TEST(PictureSwitch, CommandClickSetsTheFirstStateInsideTheBracket) {
  SwitchRig rig;
  rig.sw->setValue(2.f / 3);
  zorvgui::commandClick(rig.frame, kSwitch);
  EXPECT_EQ(rig.sw->getValue(), 0.f);
  // Command-click sets state 0 inside the bracket, unlike the knob and slider.
  EXPECT_EQ(rig.protocol(), (Kinds{"begin", "changed", "end"}));
  // click(): straight to the plug-in.
  rig.log.clear();
  rig.sw->click(rig.effect);
  // click(effect) bypasses the editor and automates the next state, 1/3 from 0, in one call.
  EXPECT_EQ(guitest::kinds(rig.log), Kinds{"automate"});
  EXPECT_NEAR(rig.log[0].value, 1.f / 3, 1e-6f);
}

TEST(MenuButton, ReportsLeftClicksOnlyWhileEnabled) {
  ControlRig rig;
  CBitmap* marker = new CBitmap(121);
  auto* b = new CZorvMenuButton(CRect(320, 20, 327, 32), rig.editor, 14, marker, rig.background);
  rig.frame->addView(b);
  zorvgui::click(rig.frame, CPoint(322, 25));
  // A new button is disabled, so a left click reports nothing.
  EXPECT_TRUE(rig.log.empty());
  rig.draws.clear();
  b->draw(rig.frame->getContext());
  auto blits = rig.draws.of(CDrawOp::kBlit);
  ASSERT_EQ(blits.size(), 1u);
  // Drawn disabled, the button shows the background under its own rect.
  EXPECT_EQ(blits[0].bitmapId, 102);  // the window under the button
  EXPECT_EQ(blits[0].src, CPoint(320, 20));
  EXPECT_TRUE(same(rig.frame->getPixel(322, 25), 322 & 255, 25, 0x40 | (1 << 2)));
  b->setEnabled(true);
  // Enabling marks the button dirty.
  EXPECT_TRUE(b->isDirty());
  zorvgui::click(rig.frame, CPoint(322, 25), kRButton);
  // Right clicks are ignored even when enabled.
  EXPECT_TRUE(rig.log.empty());
  zorvgui::click(rig.frame, CPoint(322, 25));
  EXPECT_EQ(guitest::kinds(rig.log), Kinds{"changed"});
  b->draw(rig.frame->getContext());
  // Enabled, the button draws the marker picture 121.
  EXPECT_TRUE(same(rig.frame->getPixel(322, 25), 0, 121, 0xC0));
  marker->forget();
}

//-------------------------------------------------------------------------------------------
// Zone selectors

namespace {
struct ZoneRig : ControlRig {
  CBitmap* lfoPic = new CBitmap(111);
  CBitmap* filterPic = new CBitmap(107);
  CBitmap* outPic = new CBitmap(125);
  CZorvLFOwaveButton* lfo;
  CZorvFilterButton* filter;
  CZorvOutputButton* out;
  ZoneRig() {
    CPoint o(0, 0);
    CRect lr(340, 324, 388, 390);
    // Tags 101, 93 and 67 are all above 63, so onChange keeps these selectors away from the
    // plug-in.
    lfo = new CZorvLFOwaveButton(lr, editor, 101, 5, 66, lfoPic, o);
    filter = new CZorvFilterButton(CRect(341, 137, 387, 296), editor, 93, 10, 9, filterPic, o);
    CRect orr(600, 300, 607, 343);
    out = new CZorvOutputButton(orr, editor, 67, 5, 43, outPic, o);
    frame->addView(lfo);
    frame->addView(filter);
    frame->addView(out);
  }
  ~ZoneRig() {
    lfoPic->forget();
    filterPic->forget();
    outPic->forget();
  }
};
}  // namespace

TEST(LFOwaveSelector, ZonesToggleAndGapsAreIgnored) {
  ZoneRig rig;
  const CPoint zone2(340 + 20, 324 + 40), zone1(340 + 4, 324 + 21), gap(340 + 20, 324 + 17);
  zorvgui::click(rig.frame, zone2);
  // Zone 2 gives 0.75, and for this selector changed follows end.
  EXPECT_FLOAT_EQ(rig.lfo->getValue(), 0.75f);
  EXPECT_EQ(rig.protocol(), (Kinds{"begin", "end", "changed"}));
  // Clicking the lit zone switches the wave off, whatever the buttons; here right plus Shift.
  zorvgui::click(rig.frame, zone2, kRButton | kShift);
  EXPECT_FLOAT_EQ(rig.lfo->getValue(), 0.f);
  zorvgui::click(rig.frame, zone2);
  rig.log.clear();
  // A press between the zones leaves the wave as it is.
  zorvgui::click(rig.frame, gap);
  EXPECT_FLOAT_EQ(rig.lfo->getValue(), 0.75f);
  // The bracket still opens and closes, but no changed value is reported.
  EXPECT_EQ(rig.protocol(), (Kinds{"begin", "end"}));
  // The lit zone follows the value: after the host chose 0.5, a click on
  // zone 1 (its top-left edge) switches it off.
  rig.lfo->setValue(0.5f);
  rig.log.clear();
  zorvgui::click(rig.frame, zone1);
  EXPECT_FLOAT_EQ(rig.lfo->getValue(), 0.f);
  EXPECT_EQ(rig.changedValues(), std::vector<float>{0.f});
}

TEST(FilterSelector, ItemsToggleAndDrawTheirOwnFrames) {
  ZoneRig rig;
  const CPoint item0(341 + 43, 137 + 11);  // bottom-right edge counts
  zorvgui::click(rig.frame, item0);
  EXPECT_FLOAT_EQ(rig.filter->getValue(), 0.1f);
  // Item 0 gives 0.1, and the selected item is index + 1, with 0 for none.
  EXPECT_EQ(rig.filter->getSelectedItem(), 1);
  EXPECT_EQ(rig.protocol(), (Kinds{"begin", "changed", "end"}));
  rig.draws.clear();
  rig.filter->draw(rig.frame->getContext());
  auto blits = rig.draws.of(CDrawOp::kBlit);
  ASSERT_EQ(blits.size(), 10u);
  // Frames are 9 px tall: lit frame 1 starts at y 9 and unlit frame 2 at y 18.
  EXPECT_EQ(blits[0].src, CPoint(0, 9));     // item 0 lit: frame 1
  EXPECT_EQ(blits[1].src, CPoint(0, 18));    // item 1 unlit: frame 2
  EXPECT_EQ(blits[0].rect, CRect(344, 139, 384, 148));
  EXPECT_EQ(rig.frame->getPixel(350, 140).red, 1);
  zorvgui::click(rig.frame, item0);
  EXPECT_FLOAT_EQ(rig.filter->getValue(), 0.f);
  rig.log.clear();
  zorvgui::click(rig.frame, CPoint(341 + 20, 137 + 14));  // between items 0 and 1
  // Between items, the bracket comes with no changed value.
  EXPECT_EQ(rig.protocol(), (Kinds{"begin", "end"}));
  rig.filter->setValue(0.3f);
  // Selected item 3 means item index 2 is lit, so the right click below on it switches it off.
  EXPECT_EQ(rig.filter->getSelectedItem(), 3);
  zorvgui::click(rig.frame, CPoint(341 + 10, 137 + 34), kRButton);  // item 2 lit: off
  EXPECT_FLOAT_EQ(rig.filter->getValue(), 0.f);
}

TEST(OutputSelector, ZonesSelectAndTheLitZoneDoesNothing) {
  ZoneRig rig;
  zorvgui::click(rig.frame, CPoint(603, 340));
  // The bottom zone gives 1, and here changed comes inside the bracket.
  EXPECT_FLOAT_EQ(rig.out->getValue(), 1.f);
  EXPECT_EQ(rig.protocol(), (Kinds{"begin", "changed", "end"}));
  rig.log.clear();
  zorvgui::click(rig.frame, CPoint(603, 340), kAlt | kLButton);
  // Clicking the zone that is already lit reports nothing, even with Alt.
  EXPECT_EQ(rig.protocol(), (Kinds{"begin", "end"}));
  // Shared edge y = 16/17: 16 is zone 1 only; the last zone hit wins.
  zorvgui::click(rig.frame, CPoint(600, 316));
  EXPECT_FLOAT_EQ(rig.out->getValue(), 0.25f);
  rig.out->draw(rig.frame->getContext());
  // Value 0.25 draws frame 1, read back from the red channel.
  EXPECT_EQ(rig.frame->getPixel(603, 310).red, 1);
}
