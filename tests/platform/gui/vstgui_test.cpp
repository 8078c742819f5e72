// The view layer: drawing rules, clipping, the dirty model, the frame's view
// tree and dispatch, and the platform controls under scripted mice.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "gui/editorscript.h"
#include "tests/common/scratchfolder.h"
#include "tests/platform/gui/guitestkit.h"
#include "tools/pictures/artwork.h"

using guitest::Rig;

namespace {

// A film strip whose frame k is filled with (k, id & 255, 0xC0), alpha 255;
// rows of frame height fh.
cairo_surface_t* strip(int w, int frames, int fh, int id) {
  // The picture is frames * fh rows tall, with the frames stacked downwards. Two frames of 10 px
  // make a 20-px strip whose frame 1 starts at row 10.
  zorvpictures::PictureSpec p{"test", id, w, frames * fh, frames, fh, zorvpictures::kKnob, ""};
  return zorvpictures::codedPicture(p);
}

CBitmap* stripBitmap(int w, int frames, int fh, int id) {
  // The surface is destroyed once the bitmap is built. Callers release the bitmap with forget()
  // when they are done.
  cairo_surface_t* s = strip(w, frames, fh, id);
  CBitmap* b = new CBitmap(s, id);
  cairo_surface_destroy(s);
  return b;
}

// A window-sized coded background: pixel (x, y) = (x & 255, y & 255, ...).
CBitmap* windowBitmap(int w, int h, int id) {
  // One frame as tall as the picture, of the background kind.
  zorvpictures::PictureSpec p{"test", id, w, h, 1, h, zorvpictures::kBackground, ""};
  cairo_surface_t* s = zorvpictures::codedPicture(p);
  CBitmap* b = new CBitmap(s, id);
  cairo_surface_destroy(s);
  return b;
}

// Only the three colour channels are compared; the fourth byte is ignored.
bool same(const CColor& c, int r, int g, int b) { return c.red == r && c.green == g && c.blue == b; }

}  // namespace

//-------------------------------------------------------------------------------------------
// Drawing rules

TEST(DrawContext, FillIsHalfOpenAndFrameIsInclusive) {
  // fillRect(2,2,5,5) covers columns and rows 2 to 4 only; column 5 and row 5 stay black.
  COffscreenContext os(nullptr, 20, 20, kBlackCColor);
  os.setFillColor(kWhiteCColor);
  os.fillRect(CRect(2, 2, 5, 5));
  EXPECT_TRUE(same(os.getPixel(2, 2), 255, 255, 255));
  EXPECT_TRUE(same(os.getPixel(4, 4), 255, 255, 255));
  EXPECT_TRUE(same(os.getPixel(5, 4), 0, 0, 0));
  EXPECT_TRUE(same(os.getPixel(4, 5), 0, 0, 0));

  // The outline (0,0,w-1,h-1) frames a w x h box exactly.
  COffscreenContext box(nullptr, 10, 6, kBlackCColor);
  // drawRect includes its right and bottom edges. On a 10 x 6 context, (0,0,9,5) lights columns 0
  // to 9 on rows 0 and 5, and leaves the inside, such as (5,3), black.
  box.setFrameColor(kRedCColor);
  box.drawRect(CRect(0, 0, 9, 5));
  for (int x = 0; x < 10; ++x) {
    EXPECT_TRUE(same(box.getPixel(x, 0), 255, 0, 0)) << x;
    EXPECT_TRUE(same(box.getPixel(x, 5), 255, 0, 0)) << x;
  }
  EXPECT_TRUE(same(box.getPixel(9, 3), 255, 0, 0));
  EXPECT_TRUE(same(box.getPixel(5, 3), 0, 0, 0));
}

TEST(DrawContext, ColoursAreOpaqueWhateverTheFourthByte) {
  // The pixel reads back with a fourth byte of 255 although black's fourth byte is 0. CColor
  // equality also ignores that byte, so a and b are equal.
  COffscreenContext os(nullptr, 4, 4, kWhiteCColor);
  os.setFillColor(kBlackCColor);  // fourth byte 0
  os.fillRect(CRect(0, 0, 4, 4));
  EXPECT_EQ(os.getPixel(1, 1).unused, 255);
  EXPECT_TRUE(same(os.getPixel(1, 1), 0, 0, 0));
  CColor a{1, 2, 3, 0}, b{1, 2, 3, 99};
  EXPECT_TRUE(a == b);
}

TEST(DrawContext, BlitIsClippedToSourceAndDestination) {
  // Destination 30 x 10 painted white; a 10 x 10 picture drawn into a rect
  // that reaches 15 px past the picture and past the destination's edge.
  COffscreenContext os(nullptr, 30, 10, kWhiteCColor);
  // A single 10 x 10 frame, coloured (0, 7, 0xC0).
  CBitmap* pic = stripBitmap(10, 1, 10, 7);
  CRect dest(12, 0, 40, 10);
  // The destination rect starts at column 12, but the picture is only 10 wide, so only columns 12
  // to 21 receive it. The rest of the rect, up to the context's last column 29, keeps its white.
  pic->draw(&os, dest, CPoint(0, 0));
  EXPECT_TRUE(same(os.getPixel(12, 5), 0, 7, 0xC0));
  EXPECT_TRUE(same(os.getPixel(21, 5), 0, 7, 0xC0));
  // Past the picture: untouched, not cleared.
  EXPECT_TRUE(same(os.getPixel(22, 5), 255, 255, 255));
  // The fourth byte is still 255, which shows the pixels past the picture were left alone rather
  // than cleared.
  EXPECT_EQ(os.getPixel(29, 5).unused, 255);
  // A source point beyond the picture draws nothing at all.
  CRect d2(0, 0, 5, 5);
  // (50,50) lies outside the 10 x 10 picture, so no source pixels are left to copy.
  pic->draw(&os, d2, CPoint(50, 50));
  EXPECT_TRUE(same(os.getPixel(0, 0), 255, 255, 255));
  // The clip rectangle holds too.
  os.setClipRect(CRect(0, 0, 2, 2));
  CRect d3(0, 0, 10, 10);
  pic->draw(&os, d3, CPoint(0, 0));
  EXPECT_TRUE(same(os.getPixel(1, 1), 0, 7, 0xC0));
  EXPECT_TRUE(same(os.getPixel(3, 3), 255, 255, 255));
  pic->forget();
}

TEST(DrawContext, TransparentDrawingSkipsClearPixels) {
  // A 4 x 1 ARGB surface with pixels 0 and 1 opaque red; a new image surface starts fully
  // transparent.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 1);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgba(cr, 1, 0, 0, 1);
  cairo_rectangle(cr, 0, 0, 2, 1);
  cairo_fill(cr);  // pixels 2, 3 stay alpha 0
  cairo_destroy(cr);
  CBitmap pic(s, 1);
  cairo_surface_destroy(s);
  COffscreenContext os(nullptr, 4, 1, kBlueCColor);
  CRect r(0, 0, 4, 1);
  // Over a blue context, pixel 0 becomes red and pixel 3 keeps its blue.
  pic.drawTransparent(&os, r);
  EXPECT_TRUE(same(os.getPixel(0, 0), 255, 0, 0));
  EXPECT_TRUE(same(os.getPixel(3, 0), 0, 0, 255));
  // Opaque drawing copies the clear pixels too.
  pic.draw(&os, r);
  EXPECT_EQ(os.getPixel(3, 0).unused, 0);
}

TEST(DrawContext, OpaqueTextFillsItsRectangleFirstAndIsLogged) {
  // The offscreen context is given the frame, and the test expects the frame's log to record its
  // text draws, each marked as offscreen.
  CDrawLog log;
  CFrame frame(CRect(0, 0, 40, 20), nullptr, nullptr);
  frame.setDrawLog(&log);
  COffscreenContext os(&frame, 40, 20, kWhiteCColor);
  os.setFillColor(kBlackCColor);
  os.setFontColor(kYellowCColor);
  os.setFont(kNormalFontVerySmall);
  // Even an empty string drawn opaque fills the whole rect with the fill colour, so the far corner
  // (39,19) turns black, and it is still logged as a text op.
  os.drawString("", CRect(0, 0, 40, 20), true, kLeftText);
  EXPECT_TRUE(same(os.getPixel(39, 19), 0, 0, 0));
  // The non-opaque draw is logged with its text and its font, which makes two text ops in all.
  os.drawString("Ag", CRect(0, 0, 40, 20), false, kCenterText);
  auto texts = log.of(CDrawOp::kText);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_TRUE(texts[0].opaque);
  EXPECT_TRUE(texts[0].offscreen);
  EXPECT_EQ(texts[1].text, "Ag");
  EXPECT_EQ(texts[1].font, kNormalFontVerySmall);
  EXPECT_GT(os.getStringWidth("Ag"), 5);
}

TEST(DrawContext, FontSizesFitTheirBoxes) {
  // The tool-tip line is 11 px: font 6 must fit it; the 12-px display lines
  // take font 4.
  COffscreenContext os(nullptr, 10, 10, kBlackCColor);
  // A separate cairo context on the offscreen surface measures text directly, independent of the
  // draw context's own text code.
  cairo_t* cr = cairo_create(os.getSurface());
  struct Case {
    CFont font;
    double box;
  } cases[] = {{kNormalFontVerySmall, 11}, {kNormalFontSmall, 12}, {kNormalFont, 14}, {kNormalFontBig, 15}};
  for (const auto& c : cases) {
    // Measured in DejaVu Sans bold at the pixel size used for the font. "Ag|" spans both ascender
    // and descender, so its height is close to a full line.
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, fontPixelSize(c.font));
    cairo_text_extents_t e;
    cairo_text_extents(cr, "Ag|", &e);
    EXPECT_LE(e.height, c.box) << c.font;
  }
  cairo_destroy(cr);
}

TEST(Bitmap, MissingPictureGivesAPlaceholderNotNull) {
  // An id with no picture still gives a bitmap of positive width, with isLoaded false.
  CBitmap pic(31999);
  EXPECT_FALSE(pic.isLoaded());
  EXPECT_GT(pic.getWidth(), 0);
}

//-------------------------------------------------------------------------------------------
// Views, frame and dirty model

namespace {
// Sets *gone when it is destroyed and counts presses; a null pointer turns off either record.
struct Probe : CView {
  explicit Probe(const CRect& r, bool* gone, int* presses) : CView(r), gone(gone), presses(presses) {}
  ~Probe() override {
    if (gone) *gone = true;
  }
  void mouse(CDrawContext*, CPoint&) override {
    if (presses) ++*presses;
  }
  bool* gone;
  int* presses;
};
}  // namespace

TEST(Frame, RemovingAndDeletingViews) {
  bool goneA = false, goneB = false, goneC = false;
  auto* frame = new CFrame(CRect(0, 0, 100, 100), nullptr, nullptr);
  auto* a = new Probe(CRect(0, 0, 10, 10), &goneA, nullptr);
  auto* b = new Probe(CRect(0, 0, 10, 10), &goneB, nullptr);
  auto* c = new Probe(CRect(0, 0, 10, 10), &goneC, nullptr);
  frame->addView(a);
  frame->addView(b);
  // A view that is not on the frame: nothing happens.
  EXPECT_FALSE(frame->removeView(c, true));
  EXPECT_FALSE(goneC);
  EXPECT_TRUE(frame->isChild(a));
  EXPECT_FALSE(frame->isChild(c));
  // Without forgetting the view stays alive.
  EXPECT_TRUE(frame->removeView(a, false));
  EXPECT_FALSE(goneA);
  EXPECT_FALSE(frame->isChild(a));
  EXPECT_EQ(a->getParent(), nullptr);
  // Deleting the frame destroys only its remaining child b.
  delete frame;  // deletes b
  EXPECT_TRUE(goneB);
  EXPECT_FALSE(goneA);
  // a, detached earlier, and c, never added, end only when forget() is called on them.
  a->forget();
  c->forget();
  EXPECT_TRUE(goneA);
  EXPECT_TRUE(goneC);
}

TEST(Frame, MouseGoesToTheTopmostMouseEnabledView) {
  int pa = 0, pb = 0, pc = 0;
  CFrame frame(CRect(0, 0, 100, 100), nullptr, nullptr);
  // a covers 0..49, b 10..39 and c 20..29, with c added last but disabled for the mouse.
  auto* a = new Probe(CRect(0, 0, 50, 50), nullptr, &pa);
  auto* b = new Probe(CRect(10, 10, 40, 40), nullptr, &pb);
  auto* c = new Probe(CRect(20, 20, 30, 30), nullptr, &pc);
  c->setMouseEnabled(false);
  frame.addView(a);
  frame.addView(b);
  frame.addView(c);
  // Traced: (25,25) lies inside all three, but c is disabled, so b takes it. (5,5) is inside a
  // only. (40,40) lies past b's half-open edge, so a takes it. (90,90) hits nothing. That gives a
  // 2, b 1, c 0.
  zorvgui::click(&frame, CPoint(25, 25));
  zorvgui::click(&frame, CPoint(5, 5));
  zorvgui::click(&frame, CPoint(40, 40));  // right edge of b is outside it
  zorvgui::click(&frame, CPoint(90, 90));
  EXPECT_EQ(pa, 2);
  EXPECT_EQ(pb, 1);
  EXPECT_EQ(pc, 0);
}

TEST(Control, DirtyFollowsTheValueLastDrawn) {
  // A new control starts dirty.
  CControl c(CRect(0, 0, 10, 10));
  EXPECT_TRUE(c.isDirty());
  c.setDirty(false);
  EXPECT_FALSE(c.isDirty());
  c.setValue(0.3f);
  EXPECT_TRUE(c.isDirty());
  c.setDirty(false);  // records 0.3 as drawn
  // setValue with the value last drawn leaves the control clean, because setDirty(false) recorded
  // 0.3.
  c.setValue(0.3f);
  EXPECT_FALSE(c.isDirty());
  c.setDirty(true);
  EXPECT_TRUE(c.isDirty());
  // bounceValue brings 2 back to the top of the range, 1.
  c.setValue(2.f);
  c.bounceValue();
  EXPECT_EQ(c.getValue(), 1.f);
}

TEST(Frame, PostUpdateDrawsDirtyViewsAtIdleOnly) {
  Rig rig(60, 20);
  CDrawLog log;
  rig.frame->setDrawLog(&log);
  CBitmap* pic = stripBitmap(10, 2, 10, 42);
  // Two frames of 10 px each; with no listener, the change is driven from the test.
  auto* m = new CMovieBitmap(CRect(0, 0, 10, 10), nullptr, 1, 2, 10, pic, CPoint(0, 0));
  rig.frame->addView(m);
  rig.frame->drawAll();
  log.clear();
  m->setValue(1.f);  // as the audio thread would, through the editor
  // postUpdate only asks for a redraw; nothing is drawn until idle.
  rig.editor->postUpdate();
  EXPECT_TRUE(log.ops.empty());
  rig.editor->idle();
  auto blits = log.of(CDrawOp::kBlit);
  ASSERT_EQ(blits.size(), 1u);
  EXPECT_EQ(blits[0].bitmapId, 42);
  // A value of 1 with two frames selects frame 1, whose source row is 10.
  EXPECT_EQ(blits[0].src.v, 10);
  // Red 1 is the frame index and green 42 is the picture id, so frame 1 of this strip is now on
  // the window.
  EXPECT_TRUE(same(rig.frame->getPixel(5, 5), 1, 42, 0xC0));
  log.clear();
  rig.editor->idle();  // no request: nothing
  EXPECT_TRUE(log.ops.empty());
  pic->forget();
}

TEST(Frame, EditBracketsReachTheHostAsParameters) {
  Rig rig(100, 100);
  rig.editor->tagOffset = 100;
  // Four entries result. The frame's own begin, under tag 5, comes before the host's begin, under
  // parameter 105, and the end pair ends with the host's end.
  rig.frame->beginEdit(5);
  rig.frame->endEdit(5);
  ASSERT_EQ(rig.log.size(), 4u);
  EXPECT_EQ(rig.log[0].what, "begin");
  EXPECT_EQ(rig.log[0].tag, 5);
  EXPECT_EQ(rig.log[1].what, "hostBegin");
  EXPECT_EQ(rig.log[1].tag, 105);
  EXPECT_EQ(rig.log[3].what, "hostEnd");
  EXPECT_EQ(rig.log[3].tag, 105);
}

TEST(Frame, ScriptRunsOutWithTheButtonsUp) {
  CScriptedInput in;
  // Each getMouseLocation advances to the next step, while the buttons report the current step.
  // Past the last step, the buttons read 0 and the position stays at the last point.
  in.setSteps({{CPoint(1, 1), kLButton}, {CPoint(2, 2), kLButton | kShift}});
  EXPECT_EQ(in.getMouseButtons(), kLButton);
  CPoint p;
  in.getMouseLocation(p);
  EXPECT_EQ(p, CPoint(2, 2));
  EXPECT_EQ(in.getMouseButtons(), kLButton | kShift);
  in.getMouseLocation(p);
  EXPECT_EQ(in.getMouseButtons(), 0);
  EXPECT_EQ(p, CPoint(2, 2));
}

TEST(Frame, SnapshotWritesAPng) {
  CFrame frame(CRect(0, 0, 30, 20), nullptr, nullptr);
  CBitmap* bg = windowBitmap(30, 20, 5);
  frame.setBackground(bg);
  bg->forget();
  frame.drawAll();
  // Written to the build folder and read back with cairo to check its size.
  const std::string path = std::string(ZORV_BINARY_DIR) + "/gui_snapshot_test.png";
  ASSERT_TRUE(frame.writePNG(path.c_str()));
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  EXPECT_EQ(cairo_image_surface_get_width(s), 30);
  EXPECT_EQ(cairo_image_surface_get_height(s), 20);
  cairo_surface_destroy(s);
  // The coded background keeps (x, y, 0x40) at each pixel, here (17, 13, 0x40).
  EXPECT_TRUE(same(frame.getPixel(17, 13), 17, 13, 0x40));
}

//-------------------------------------------------------------------------------------------
// Platform controls

TEST(MovieBitmap, DrawRuleClampsAndRounds) {
  CFrame frame(CRect(0, 0, 20, 20), nullptr, nullptr);
  CBitmap* pic = stripBitmap(10, 5, 10, 9);
  // Five frames of 10 px each.
  auto* m = new CMovieBitmap(CRect(0, 0, 10, 10), nullptr, 0, 5, 10, pic, CPoint(0, 0));
  frame.addView(m);
  struct Case {
    float value;
    int frame;
    float stored;
  } cases[] = {{-0.5f, 0, -0.5f}, {0.f, 0, 0.f}, {0.124f, 0, 0.124f}, {0.125f, 1, 0.125f},
               {0.5f, 2, 0.5f},   {1.f, 4, 1.f}, {3.f, 4, 1.f}};
  for (const auto& c : cases) {
    m->setValue(c.value);
    m->draw(frame.getContext());
    EXPECT_EQ(frame.getPixel(5, 5).red, c.frame) << c.value;
    EXPECT_EQ(m->getValue(), c.stored) << c.value;
    EXPECT_FALSE(m->isDirty());
  }
  pic->forget();
}

TEST(KickButton, PressAndReleaseAreBothReportedAndShown) {
  Rig rig(50, 50);
  CBitmap* pic = stripBitmap(10, 2, 10, 3);
  // Two frames of 10 px; frame 1 is shown while the button is held.
  auto* k = new CKickButton(CRect(10, 10, 20, 20), rig.editor, 7, 10, pic, CPoint(0, 0));
  rig.frame->addView(k);
  std::vector<int> shownDuringPress;
  // Drawing inside the report shows which frame is on screen at the moment each value is sent: 1
  // on press and 0 on release.
  rig.editor->onChange = [&](CControl* c) {
    c->draw(rig.frame->getContext());
    shownDuringPress.push_back(rig.frame->getPixel(15, 15).red);
  };
  zorvgui::click(rig.frame, CPoint(15, 15));
  EXPECT_EQ(rig.changedValues(), (std::vector<float>{1.f, 0.f}));
  EXPECT_EQ(shownDuringPress, (std::vector<int>{1, 0}));
  // Leaving while held releases, coming back presses again.
  rig.log.clear();
  // Press inside, move out while held, come back, then release: this reports 1, 0, 1, 0.
  zorvgui::runScript(rig.frame, {{CPoint(15, 15), kLButton}, {CPoint(30, 30), kLButton}, {CPoint(15, 15), kLButton},
                                 {CPoint(15, 15), 0}});
  EXPECT_EQ(rig.changedValues(), (std::vector<float>{1.f, 0.f, 1.f, 0.f}));
  // Set from outside (a note lighting a pad): the second image shows.
  k->setValue(1.f);
  k->draw(rig.frame->getContext());
  EXPECT_EQ(rig.frame->getPixel(15, 15).red, 1);
  pic->forget();
}

TEST(Toggles, MovieButtonAndOnOffButtonToggleAndReport) {
  Rig rig(100, 100);
  CBitmap* pic = stripBitmap(10, 2, 10, 4);
  // The movie button toggles on each click: 1, then 0. The on/off button's single click gives 1.
  auto* mb = new CMovieButton(CRect(0, 0, 10, 10), rig.editor, 24, 10, pic, CPoint(0, 0));
  auto* oo = new COnOffButton(CRect(20, 0, 30, 10), rig.editor, 102, pic);
  rig.frame->addView(mb);
  rig.frame->addView(oo);
  zorvgui::click(rig.frame, CPoint(5, 5));
  zorvgui::click(rig.frame, CPoint(5, 5));
  zorvgui::click(rig.frame, CPoint(25, 5));
  EXPECT_EQ(rig.changedValues(), (std::vector<float>{1.f, 0.f, 1.f}));
  oo->draw(rig.frame->getContext());
  EXPECT_EQ(rig.frame->getPixel(25, 5).red, 1);  // second state, as tall as the button
  pic->forget();
}

TEST(Switches, PositionsFromThePointerAndCommandClickDefault) {
  Rig rig(100, 100);
  // Three frames of 30 px each, for switches with three positions worth 0, 0.5 and 1.
  CBitmap* pic = stripBitmap(10, 3, 30, 5);
  auto* v = new CVerticalSwitch(CRect(0, 0, 10, 30), rig.editor, 3, 3, 30, 3, pic, CPoint(0, 0));
  auto* h = new CHorizontalSwitch(CRect(20, 0, 50, 10), rig.editor, 419, 3, 10, 3, pic, CPoint(0, 0));
  v->setDefaultValue(0.f);
  v->setValue(1.f);
  rig.frame->addView(v);
  rig.frame->addView(h);
  // y = 15 in the 30-px switch is the middle position, so the value is 0.5. The drag down to y =
  // 29 reaches the last position, 1.
  zorvgui::click(rig.frame, CPoint(5, 15));
  EXPECT_FLOAT_EQ(v->getValue(), 0.5f);
  zorvgui::drag(rig.frame, CPoint(5, 15), CPoint(5, 29), 3);
  EXPECT_FLOAT_EQ(v->getValue(), 1.f);
  // x = 49 is the last column of the horizontal switch, which spans 20..50, so it reaches position
  // 1.
  zorvgui::click(rig.frame, CPoint(49, 5));
  EXPECT_FLOAT_EQ(h->getValue(), 1.f);
  rig.log.clear();
  // A command-click restores the default of 0 and is logged as a single "changed" report, without
  // edit brackets.
  zorvgui::commandClick(rig.frame, CPoint(5, 5));
  EXPECT_FLOAT_EQ(v->getValue(), 0.f);
  EXPECT_EQ(guitest::kinds(rig.log), (std::vector<std::string>{"changed"}));
  pic->forget();
}

TEST(Slider, HandleFollowsTheValueInsideTheTrack) {
  struct Case {
    int minPos, maxPos;
    float value;
    long top;
  } cases[] = {{169, 244, 0.f, 75}, {169, 244, 0.5f, 37}, {169, 244, 1.f, 0},
               {98, 163, 0.f, 65},  {98, 163, 0.5f, 32},  {98, 163, 1.f, 0}};
  for (const auto& c : cases) {
    // The handle's top is (1 - value) * (maxPos - minPos), truncated and measured from the rect's
    // top. A track of 75 gives 75, 37 and 0; a track of 65 gives 65, 32 (from 32.5) and 0. With
    // kBottom, value 0 is at the bottom.
    CVerticalSlider s(CRect(0, c.minPos, 17, c.minPos + 83), nullptr, 0, c.minPos, c.maxPos, nullptr, nullptr,
                      CPoint(0, 0), kBottom);
    s.setValue(c.value);
    EXPECT_EQ(s.getHandlePosition(), c.top) << c.minPos << " " << c.value;
  }
}

TEST(OptionMenu, ChoiceCountsWithoutSeparatorsAndNeedsTheButton) {
  Rig rig(100, 100);
  // A zero-size menu at (10,10); the "-" entry is a separator.
  auto* menu = new COptionMenu(CRect(10, 10, 10, 10), rig.editor, 16, nullptr, nullptr, 0x1000);
  menu->addEntry("Copy");
  menu->addEntry("-");
  menu->addEntry("Paste");
  menu->addEntry("Init");
  rig.frame->addView(menu);
  // Choices are counted without the separator (Copy 0, Paste 1, Init 2), but all four entries are
  // handed to the menu, as lastMenuItems shows.
  rig.frame->scriptedInput().pushMenuChoice(2);  // "Init"
  rig.frame->scriptedInput().setSteps({{CPoint(10, 10), kRButton}});
  CPoint p(10, 10);
  menu->mouse(rig.frame->getContext(), p);
  EXPECT_EQ(menu->getCurrent(), 2);
  EXPECT_EQ(rig.frame->scriptedInput().lastMenuItems.size(), 4u);
  ASSERT_EQ(rig.changedValues().size(), 1u);
  // After the release a second call opens nothing.
  rig.frame->scriptedInput().clearSteps();
  rig.frame->scriptedInput().pushMenuChoice(0);
  menu->mouse(rig.frame->getContext(), p);
  EXPECT_EQ(menu->getCurrent(), 2);
  EXPECT_EQ(rig.changedValues().size(), 1u);
  rig.frame->removeView(menu, true);
}

TEST(TextEdit, TypedTextCommitsAndReports) {
  Rig rig(200, 50);
  // 300 characters typed are kept as 255.
  auto* t = new CTextEdit(CRect(10, 10, 110, 25), rig.editor, 84, "Init");
  rig.frame->addView(t);
  rig.frame->scriptedInput().pushText(std::string(300, 'x'));
  zorvgui::click(rig.frame, CPoint(20, 15));
  EXPECT_EQ(std::string(t->getText()), std::string(255, 'x'));
  EXPECT_EQ(rig.changedValues().size(), 1u);
  // Nothing typed: cancelled, no report.
  zorvgui::click(rig.frame, CPoint(20, 15));
  EXPECT_EQ(rig.changedValues().size(), 1u);
}

TEST(SplashScreen, ShowsModalAndRestoresTheWindowOnTheNextClick) {
  Rig rig(60, 40);
  CBitmap* bg = windowBitmap(60, 40, 102);
  rig.frame->setBackground(bg);
  CBitmap* splash = stripBitmap(60, 1, 40, 120);
  CBitmap* knobPic = stripBitmap(10, 2, 10, 108);
  auto* m = new CMovieBitmap(CRect(40, 20, 50, 30), rig.editor, 9, 2, 10, knobPic, CPoint(0, 0));
  CRect display(0, 0, 60, 40);
  // The splash is clicked in a 20 x 10 area but shows its picture over the whole 60 x 40 window.
  auto* s = new CSplashScreen(CRect(0, 0, 20, 10), rig.editor, 18, splash, display, CPoint(0, 0));
  rig.frame->addView(s);
  rig.frame->addView(m);
  rig.frame->drawAll();
  // The click shows the splash and makes it the modal view; the knob's area now shows splash
  // pixels (0, 120, 0xC0).
  zorvgui::click(rig.frame, CPoint(5, 5));
  EXPECT_TRUE(s->isShown());
  EXPECT_EQ(rig.frame->getModalView(), s);
  EXPECT_TRUE(same(rig.frame->getPixel(45, 25), 0, 120, 0xC0));
  // While shown, updates do not paint through, and clicks go to the splash.
  m->setValue(1.f);
  rig.frame->update();
  EXPECT_TRUE(same(rig.frame->getPixel(45, 25), 0, 120, 0xC0));
  // Any click on the shown splash hides it. The background, (55, 35, 0x40) at (55,35), comes back,
  // and the knob is repainted with the frame 1 it was given while hidden. The splash reports 1 on
  // show and 0 on hide.
  zorvgui::click(rig.frame, CPoint(45, 25));
  EXPECT_FALSE(s->isShown());
  EXPECT_EQ(rig.frame->getModalView(), nullptr);
  EXPECT_TRUE(same(rig.frame->getPixel(55, 35), 55, 35, 0x40));
  EXPECT_TRUE(same(rig.frame->getPixel(45, 25), 1, 108, 0xC0));
  EXPECT_EQ(rig.changedValues(), (std::vector<float>{1.f, 0.f}));
  bg->forget();
  splash->forget();
  knobPic->forget();
}

TEST(Knob, PlatformKnobFollowsTheHostKnobMode) {
  Rig rig(100, 100);
  // A 40 x 40 knob with no picture, starting at the middle of its travel.
  auto* k = new CAnimKnob(CRect(0, 0, 40, 40), rig.editor, 1, 10, 40, nullptr, CPoint(0, 0));
  k->setValue(0.5f);
  rig.frame->addView(k);
  rig.editor->setKnobMode(kLinearMode);
  zorvgui::drag(rig.frame, CPoint(20, 20), CPoint(20, 0), 4);  // 20 px up of 200
  // In linear mode, moving up raises the value: 0.5 + 0.1.
  EXPECT_NEAR(k->getValue(), 0.6f, 1e-5f);
  rig.editor->setKnobMode(kCircularMode);
  // Circular: the point straight above the centre is the middle of the travel.
  zorvgui::click(rig.frame, CPoint(20, 2));
  EXPECT_NEAR(k->getValue(), 0.5f, 1e-3f);
  CPoint left(0, 20);
  // On the knob's left edge, at the height of the centre, the value is one sixth of the travel.
  EXPECT_NEAR(k->valueFromPoint(left), 1.f / 6.f, 1e-3f);
  // The drag and the click are each bracketed by exactly one begin and end.
  EXPECT_EQ(guitest::kinds(rig.only({"begin", "end"})), (std::vector<std::string>{"begin", "end", "begin", "end"}));
}

TEST(Wheel, GoesToTheControlUnderTheMouse) {
  Rig rig(100, 100);
  auto* k = new CAnimKnob(CRect(0, 0, 40, 40), rig.editor, 1, 10, 40, nullptr, CPoint(0, 0));
  k->setValue(0.5f);
  rig.frame->addView(k);
  // After a click far from the knob, the wheel finds no control under the pointer and reports it
  // unhandled.
  zorvgui::click(rig.frame, CPoint(80, 80));  // the pointer is elsewhere
  EXPECT_FALSE(rig.editor->onWheel(1.f));
  rig.editor->setMousePosition(CPoint(20, 20));
  // With the pointer over the knob, one wheel step adds 0.1: 0.5 becomes 0.6.
  EXPECT_TRUE(rig.editor->onWheel(1.f));
  EXPECT_NEAR(k->getValue(), 0.6f, 1e-6f);
}

//-------------------------------------------------------------------------------------------
// Scripted sessions (the command-line host's editor command)

TEST(EditorScript, RunsMouseActionsAndWritesTheWindow) {
  Rig rig(60, 40);
  CBitmap* pic = stripBitmap(10, 2, 10, 4);
  auto* toggle = new CMovieButton(CRect(0, 0, 10, 10), rig.editor, 24, 10, pic, CPoint(0, 0));
  auto* knob = new CAnimKnob(CRect(20, 0, 40, 20), rig.editor, 1, 10, 20, nullptr, CPoint(0, 0));
  knob->setValue(0.5f);
  rig.frame->addView(toggle);
  rig.frame->addView(knob);
  rig.editor->setKnobMode(kLinearMode);
  const std::string png = std::string(ZORV_BINARY_DIR) + "/gui_script_test.png";
  std::string error;
  // The comment line is skipped. The click at (5,5) turns the toggle on. The drag moves 20 px up
  // across the knob in linear mode, which adds 0.1. The png command then writes the window.
  EXPECT_TRUE(zorvRunEditorScript(rig.editor,
                                  "# a comment\nclick 5 5\ndrag 30 10 30 -10 4 1\nidle\npng " + png + "\n", &error))
      << error;
  EXPECT_EQ(toggle->getValue(), 1.f);
  EXPECT_NEAR(knob->getValue(), 0.6f, 1e-5f);
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  EXPECT_EQ(cairo_image_surface_get_width(s), 60);
  cairo_surface_destroy(s);
  // An unknown command fails the whole run, and the error names its line.
  EXPECT_FALSE(zorvRunEditorScript(rig.editor, "click 5 5\nfly away\n", &error));
  EXPECT_NE(error.find("line 2"), std::string::npos);
  rig.editor->setKnobMode(kCircularMode);
  pic->forget();
}

TEST(EditorScript, TheHostsSessionRunsAtTheFirstIdle) {
  // The script is scratch; the picture stays in the build folder to look at.
  ScratchFolder scratch;
  const std::string dir = std::string(ZORV_BINARY_DIR);
  const std::string script = scratch.file("gui_session_test.txt");
  const std::string png = dir + "/gui_session_test.png";
  // Removes any picture from an earlier run, so the load at the end proves this session wrote it.
  std::remove(png.c_str());
  FILE* f = std::fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("click 5 5\n", f);
  std::fclose(f);
  // Both variables must be set before the rig opens its editor; the script then runs at the first
  // idle.
  setenv("ZORV_EDITOR_SCRIPT", script.c_str(), 1);
  setenv("ZORV_EDITOR_PNG", png.c_str(), 1);
  Rig rig(30, 20);
  CBitmap* pic = stripBitmap(10, 2, 10, 4);
  auto* toggle = new CMovieButton(CRect(0, 0, 10, 10), rig.editor, 24, 10, pic, CPoint(0, 0));
  rig.frame->addView(toggle);
  rig.editor->idle();
  // The second idle does not run the script again, so only one "changed" value is reported.
  rig.editor->idle();  // once per window
  // Cleared so that editors opened by later tests do not pick up this session.
  unsetenv("ZORV_EDITOR_SCRIPT");
  unsetenv("ZORV_EDITOR_PNG");
  EXPECT_EQ(rig.changedValues(), std::vector<float>{1.f});
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(s);
  pic->forget();
}
