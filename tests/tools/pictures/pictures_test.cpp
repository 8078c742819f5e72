// The picture tool's output: every picture the editors load exists at the
// size the editors need, the embedded set is served by number, and a gallery
// of every control over our artwork is written for people to look at.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "Controls/zorvanimknob.h"
#include "Controls/zorvmoviebitmap.h"
#include "Controls/zorvnumberspinner.h"
#include "Controls/zorvparameterdisplay.h"
#include "Controls/zorvtextbox.h"
#include "Controls/zorvverticalslider.h"
#include "Controls/zorvzonebuttons.h"
#include "gui/vstgui.h"
#include "macos/resources/macresources.h"
#include "tools/pictures/artwork.h"
#include "tools/pictures/picturetable.h"

namespace {

// One row per picture: the product key, the resource number, and the pixel size of the whole PNG.
// For film strips the height covers every frame, e.g. qj717 101 is 32 wide and 1568 tall, which
// the knobs in EditorPreviews use as 49 frames of 32.
struct Expected {
  const char* product;
  int id, width, height;
};

// The sizes the editors' control rectangles and frame counts call for.
const Expected kExpected[] = {
    {"qj717", 101, 32, 1568}, {"qj717", 102, 720, 405}, {"qj717", 103, 14, 64},  {"qj717", 104, 28, 32},
    {"qj717", 105, 28, 32},   {"qj717", 106, 14, 64},   {"qj717", 107, 40, 180}, {"qj717", 108, 32, 1568},
    {"qj717", 109, 20, 220},  {"qj717", 110, 7, 14},    {"qj717", 111, 48, 330}, {"qj717", 112, 40, 18},
    {"qj717", 113, 13, 24},   {"qj717", 114, 40, 36},   {"qj717", 115, 19, 64},  {"qj717", 116, 20, 220},
    {"qj717", 117, 13, 24},   {"qj717", 118, 17, 83},   {"qj717", 119, 17, 8},   {"qj717", 120, 720, 405},
    {"qj717", 121, 7, 12},    {"qj717", 122, 17, 83},   {"qj717", 123, 17, 8},   {"qj717", 124, 17, 464},
    {"qj717", 125, 7, 215},   {"qj717", 126, 70, 36},
    {"zf838", 101, 70, 1152}, {"zf838", 102, 750, 550}, {"zf838", 103, 108, 78}, {"zf838", 104, 16, 44},
    {"zf838", 105, 41, 2173}, {"zf838", 106, 30, 1470}, {"zf838", 107, 11, 24},  {"zf838", 108, 16, 44},
    {"zf838", 109, 16, 44},   {"zf838", 110, 108, 65},  {"zf838", 111, 69, 64},  {"zf838", 112, 16, 44},
    {"zf838", 113, 17, 60},   {"zf838", 114, 32, 38},   {"zf838", 115, 750, 550}, {"zf838", 116, 22, 28},
    {"zf838", 117, 16, 330},  {"zf838", 118, 16, 330},
    {"yp646", 101, 51, 768},  {"yp646", 102, 51, 2448}, {"yp646", 103, 51, 240}, {"yp646", 104, 119, 96},
    {"yp646", 105, 19, 80},   {"yp646", 106, 19, 15},   {"yp646", 107, 750, 324}, {"yp646", 108, 750, 324},
    {"yp959", 101, 11, 36},   {"yp959", 102, 13, 26},   {"yp959", 103, 52, 2304}, {"yp959", 104, 44, 2016},
    {"yp959", 105, 28, 36},   {"yp959", 106, 40, 32},   {"yp959", 107, 485, 240}, {"yp959", 108, 41, 28},
    {"yp959", 109, 27, 34},   {"yp959", 110, 485, 240},
};

// Builds the path under the build directory, e.g. ("qj717", 101) gives
// <ZORV_BINARY_DIR>/resources/qj717/pict_101.png.
std::string pngPath(const char* product, int id) {
  return std::string(ZORV_BINARY_DIR) + "/resources/" + product + "/pict_" + std::to_string(id) + ".png";
}

}  // namespace

// Checks the tool's output three ways: the picture table has 62 entries with unique (product, id)
// pairs and consistent strip heights, each PNG on disk decodes to the size in kExpected, and each
// product's window size matches its background picture.
TEST(PictureTool, EveryPictureIsWrittenAtItsSize) {
  size_t count = 0;
  const zorvpictures::PictureSpec* table = zorvpictures::table(&count);
  // 26 qj717 pictures, 18 zf838, 8 yp646 and 10 yp959 make 62. The table and kExpected must both
  // hold that many, so a picture added to one but not the other fails here.
  EXPECT_EQ(count, 62u);
  EXPECT_EQ(sizeof kExpected / sizeof kExpected[0], 62u);
  std::set<std::pair<std::string, int>> seen;
  for (size_t i = 0; i < count; ++i) {
    const auto& p = table[i];
    // insert reports false for a pair already in the set, so a duplicate product and id is
    // reported with its name.
    EXPECT_TRUE(seen.insert({p.product, p.id}).second) << p.product << " " << p.id;
    // A strip's height must be exactly frames times frameHeight. Otherwise a control would step
    // into a partial or missing frame.
    EXPECT_EQ(p.frames * p.frameHeight, p.height) << p.product << " " << p.id;
  }
  for (const auto& e : kExpected) {
    const std::string path = pngPath(e.product, e.id);
    // cairo gives back an error surface instead of null when the file is missing or bad. That
    // makes the status check the only sign of failure, and ASSERT stops before the size is read
    // from a broken surface.
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS) << path;
    EXPECT_EQ(cairo_image_surface_get_width(s), e.width) << path;
    EXPECT_EQ(cairo_image_surface_get_height(s), e.height) << path;
    cairo_surface_destroy(s);
  }
  // w and h are reused for every product. Each expected window equals that product's background
  // picture in kExpected, e.g. yp959 485 by 240 like its pictures 107 and 110.
  int w = 0, h = 0;
  struct Window {
    const char* product;
    int w, h;
  } windows[] = {{"qj717", 720, 405}, {"zf838", 750, 550}, {"yp646", 750, 324}, {"yp959", 485, 240}};
  for (const auto& win : windows) {
    // windowSize returns false for a product it does not know, and the test stops there rather
    // than comparing stale w and h.
    ASSERT_TRUE(zorvpictures::windowSize(win.product, &w, &h));
    EXPECT_EQ(w, win.w);
    EXPECT_EQ(h, win.h);
  }
}

TEST(PictureTool, FilmStripFramesDiffer) {
  // Each frame of a strip must show something different, or a control would
  // look stuck. Frames are compared whole.
  size_t count = 0;
  const zorvpictures::PictureSpec* table = zorvpictures::table(&count);
  for (size_t i = 0; i < count; ++i) {
    const auto& p = table[i];
    // A single-frame picture has nothing to compare.
    if (p.frames < 2) continue;
    // The picture is drawn in memory from its spec rather than read back from the PNG, so this
    // checks the drawing code itself.
    cairo_surface_t* s = zorvpictures::drawPicture(p);
    // cairo requires a flush before its pixel data is read directly.
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // Frame sizes are counted in whole stride rows, since rows may be padded beyond width times
    // pixel size. With a stride of 128 and frameHeight 32, frame f starts at byte 4096 * f.
    const size_t frameBytes = (size_t)stride * p.frameHeight;
    // Each frame is compared only with the one before it. Frames that repeat further apart would
    // still pass.
    for (int f = 1; f < p.frames; ++f) {
      EXPECT_NE(std::memcmp(data + frameBytes * (f - 1), data + frameBytes * f, frameBytes), 0)
          << p.product << " " << p.id << " frame " << f;
    }
    cairo_surface_destroy(s);
  }
}

// CBitmap and GetResource look pictures up by number in the set carried by this test binary.
TEST(PictureTool, EmbeddedPicturesAreServedByNumber) {
  // This binary carries the YP959 set, as the YP959 bundle does.
  CBitmap background(110);
  EXPECT_TRUE(background.isLoaded());
  EXPECT_EQ(background.getWidth(), 485);
  EXPECT_EQ(background.getHeight(), 240);
  // 101 is a single picture of 11 by 36 in the yp959 set.
  CBitmap key(101);
  EXPECT_EQ(key.getWidth(), 11);
  EXPECT_EQ(key.getHeight(), 36);
  Handle h = GetResource(zorv::resourceType("PICT"), 103);
  ASSERT_NE(h, nullptr);
  // A second lookup of the same number yields the very same handle, not a fresh copy.
  EXPECT_EQ(GetResource(zorv::resourceType("PICT"), 103), h);
  EXPECT_GT(GetHandleSize(h), 8);
  // The resource bytes are the PNG file itself, starting with the standard PNG signature.
  EXPECT_EQ(std::memcmp(*h, "\x89PNG", 4), 0);
  // Number 126 exists only in qj717's set, so the lookup fails and ResError reports the code
  // checked on the next line.
  EXPECT_EQ(GetResource(zorv::resourceType("PICT"), 126), nullptr);  // a QJ717 picture
  EXPECT_EQ(ResError(), -192);
  CBitmap missing(126);
  // A CBitmap for an absent number still constructs but reports itself not loaded.
  EXPECT_FALSE(missing.isLoaded());
  background.remember();
  key.remember();
  missing.remember();
}

namespace {

// Does nothing with value changes. The controls only need some listener, and the tests set values
// directly.
struct Listener : CControlListener {
  void valueChanged(CDrawContext*, CControl*) override {}
};

// Lays out one of every control kind a product uses over its own pictures.
void gallery(const char* product) {
  // Makes CBitmap numbers resolve to this product's pictures until uninstallPictures at the end.
  // Every product uses numbers from 101, so only one set may be installed at a time.
  zorvpictures::installArtwork(product);
  int w = 0, h = 0;
  // The frame takes the window size. The result is not checked here because the first test already
  // covers it.
  zorvpictures::windowSize(product, &w, &h);
  Listener listener;
  CFrame frame(CRect(0, 0, w, h), nullptr, nullptr);
  size_t count = 0;
  const zorvpictures::PictureSpec* table = zorvpictures::table(&count);
  // Controls are laid out left to right from (20, 90) and wrap into rows. rowH holds the tallest
  // control of the current row.
  int x = 20, y = 90, rowH = 0;
  CBitmap* bg = nullptr;
  for (size_t i = 0; i < count; ++i) {
    const auto& p = table[i];
    if (std::strcmp(p.product, product) != 0) continue;
    // The background is kept in bg rather than released at once, because the read-out below also
    // draws over it.
    if (p.kind == zorvpictures::kBackground) {
      bg = new CBitmap(p.id);
      frame.setBackground(bg);
      continue;
    }
    // Splash pictures are not controls. Slider handles are drawn by their track's slider, which
    // finds them as the next number.
    if (p.kind == zorvpictures::kSplash || p.kind == zorvpictures::kSliderHandle) continue;
    CBitmap* pic = new CBitmap(p.id);
    const int cw = p.width, ch = p.frameHeight;
    // Wraps when the control plus a 20 pixel margin passes the right edge. In a 485 wide window, a
    // 52 wide control at x 420 needs 492, so it moves to x 20, one row height plus 14 lower.
    if (x + cw + 20 > w) {
      x = 20;
      y += rowH + 14;
      rowH = 0;
    }
    CRect r(x, y, x + cw, y + ch);
    CPoint o(0, 0);
    CControl* c = nullptr;
    if (p.kind == zorvpictures::kKnob || p.kind == zorvpictures::kStepKnob) {
      // Plain and step knobs are both shown as animated knobs over every frame of the strip.
      auto* k = new CZorvAnimKnob(r, &listener, 0, p.frames, p.frameHeight, pic, o, nullptr, true, nullptr);
      k->setValue(0.65f);
      c = k;
    } else if (p.kind == zorvpictures::kSliderTrack) {
      // The handle is the picture numbered just after the track. The slider's travel is the track
      // height less the handle height, e.g. a 83 tall track with an 8 tall handle moves 75 pixels
      // down from y.
      CBitmap* handle = new CBitmap(p.id + 1);
      const int range = p.height - handle->getHeight();
      auto* s = new CZorvVerticalSlider(r, &listener, 0, y, y + range, handle, pic, o, kBottom, nullptr, nullptr);
      s->setValue(0.7f);
      // Releases the reference this code took with new, as pic->forget() does below for the other
      // pictures.
      handle->forget();
      c = s;
    } else if (p.kind == zorvpictures::kFilterList) {
      // The filter list gets a fixed 46 by 159 rectangle instead of one frame of its picture.
      r = CRect(x, y, x + 46, y + 159);
      auto* f = new CZorvFilterButton(r, &listener, 0, 10, 9, pic, o);
      f->setValue(0.5f);
      c = f;
    } else {
      auto* m = new CMovieBitmap(r, &listener, 0, p.frames, p.frameHeight, pic, o);
      // A value of 1/(frames-1) shows the second frame, e.g. 1/3 of a four-frame strip. A
      // single-frame picture stays at 0 to avoid dividing by zero.
      m->setValue(p.frames > 1 ? 1.f / (p.frames - 1) : 0.f);
      // Only white keys are drawn transparent.
      m->setTransparency(p.kind == zorvpictures::kWhiteKey);
      c = m;
    }
    frame.addView(c);
    pic->forget();
    // Advances past the control, which for the filter list is its fixed rectangle, with a 16 pixel
    // gap.
    x += r.width() + 16;
    rowH = std::max(rowH, r.height());
  }
  // The read-out as a tool tip over its background.
  CRect tip(w - 80, 20, w - 16, 33);
  CColor colour{182, 255, 5, 0};
  CPoint unused;
  // The read-out lives on the stack and is never added to the frame. bg is null here if the
  // product has no background entry.
  CZorvParameterDisplay readOut(tip, kNormalFontVerySmall, colour, bg, unused, nullptr);
  CRect box(w - 200, 50, w - 100, 64);
  // The text box has no listener and is owned by the frame once added.
  auto* text = new CZorvTextBox(box, nullptr, 0);
  text->setText("Kick 1");
  text->setFontColor(kWhiteCColor);
  text->setBackColor(CColor{20, 20, 24, 0});
  frame.addView(text);
  frame.drawAll();
  readOut.setText(" -6.0 dB ");
  readOut.setDirty(true);
  // Drawn by hand after drawAll so the read-out lands on top of everything else before the frame
  // is written out.
  readOut.draw(frame.getContext());
  const std::string path = std::string(ZORV_BINARY_DIR) + "/gallery_" + product + ".png";
  // Writes gallery_<product>.png in the build directory for people to look at.
  EXPECT_TRUE(frame.writePNG(path.c_str())) << path;
  // bg was kept through drawing for the read-out and is released only now.
  if (bg) bg->forget();
  // Uninstalls so the next product's numbers do not resolve to this set.
  zorvpictures::uninstallPictures();
}

}  // namespace

TEST(PictureTool, GalleryOfEveryControlOverItsPictures) {
  // Each call installs and uninstalls its own product, so the order of products does not matter.
  for (const char* product : {"qj717", "zf838", "yp646", "yp959"}) gallery(product);
}

//-------------------------------------------------------------------------------------------
// Editor previews: the controls at their places in each editor, over our
// artwork, so the panels' labels and the control pictures can be checked
// together (preview_<product>.png).

namespace {

// One control at its place in an editor, in window coordinates, given as left, top, right and
// bottom edges.
struct Place {
  int l, t, r, b;
  int picture;  // 0: none
  int frames, frameHeight;
  char kind;  // K knob, M film strip, S slider, T text spinner, D digit spinner, F filter list, X text box
  float value;
};

void addPlace(CFrame& frame, CControlListener* listener, const Place& p, const char* product) {
  CRect r(p.l, p.t, p.r, p.b);
  CPoint o(0, 0);
  // Picture 0 means no bitmap. The T, D and X kinds rely on that, while S, K, M and F expect a
  // picture.
  CBitmap* pic = p.picture ? new CBitmap(p.picture) : nullptr;
  CControl* c = nullptr;
  switch (p.kind) {
    case 'K':
      c = new CZorvAnimKnob(r, listener, 0, p.frames, p.frameHeight, pic, o, nullptr, true, nullptr);
      break;
    case 'S': {
      CBitmap* handle = new CBitmap(p.picture + 1);
      // The handle is the next picture number, and the travel is track height less handle height.
      // For qj717's track 118 (83 tall) with handle 119 (8 tall), that is 75 pixels from the top
      // edge.
      const int range = pic->getHeight() - handle->getHeight();
      c = new CZorvVerticalSlider(r, listener, 0, p.t, p.t + range, handle, pic, o, kBottom, nullptr, nullptr);
      handle->forget();
      break;
    }
    case 'T': {
      auto* t = new CZorvTextNumberSpinner(r, listener, 0, 1, 16, nullptr, 0);
      t->setBackColor(CColor{7, 8, 16, 0});
      t->setFrameColor(CColor{7, 8, 16, 0});
      t->setFontColor(CColor{13, 118, 238, 0});
      t->setTextTransparency(false);
      t->setTransparency(false);
      c = t;
      break;
    }
    case 'D': {
      // Spinner digit strips depend on the product: zf838 uses 117 and 118, the others 109 and
      // 116.
      const bool zf = !std::strcmp(product, "zf838");
      CBitmap* digits[2] = {new CBitmap(zf ? 117 : 109), new CBitmap(zf ? 118 : 116)};
      // Each of the two digits gets half the control's width, e.g. 20 of a 40 wide rectangle.
      c = new CZorvNumberSpinner(r, listener, 0, 2, 1, zf ? 64 : 16, p.frameHeight, (p.r - p.l) / 2, digits);
      digits[0]->forget();
      digits[1]->forget();
      break;
    }
    case 'F':
      c = new CZorvFilterButton(r, listener, 0, 10, 9, pic, o);
      break;
    case 'X': {
      auto* x = new CZorvTextBox(r, nullptr, 0);
      x->setText("Kick");
      x->setFontColor(kRedCColor);
      x->setHoriAlign(kLeftText);
      x->setFont(kNormalFontVerySmall);
      c = x;
      break;
    }
    default:
      c = new CMovieBitmap(r, listener, 0, p.frames, p.frameHeight, pic, o);
      // Only yp959's picture 101, its white key, is drawn transparent.
      c->setTransparency(p.picture == 101 && !std::strcmp(product, "yp959"));
      break;
  }
  // Every kind, spinners and text box included, gets its place's value after construction.
  c->setValue(p.value);
  frame.addView(c);
  // The frame now holds the control, and this function's own reference to the picture is dropped.
  if (pic) pic->forget();
}

void preview(const char* product, const std::vector<Place>& places) {
  zorvpictures::installArtwork(product);
  int w = 0, h = 0;
  zorvpictures::windowSize(product, &w, &h);
  Listener listener;
  CFrame frame(CRect(0, 0, w, h), nullptr, nullptr);
  size_t count = 0;
  const zorvpictures::PictureSpec* table = zorvpictures::table(&count);
  // Every background entry of the product is handed to the frame and released at once. Unlike
  // gallery, nothing else here needs it.
  for (size_t i = 0; i < count; ++i)
    if (!std::strcmp(table[i].product, product) && table[i].kind == zorvpictures::kBackground) {
      CBitmap* bg = new CBitmap(table[i].id);
      frame.setBackground(bg);
      bg->forget();
    }
  // Places are added in list order, so later entries in the vectors come after earlier ones in the
  // frame.
  for (const auto& p : places) addPlace(frame, &listener, p, product);
  frame.drawAll();
  const std::string path = std::string(ZORV_BINARY_DIR) + "/preview_" + product + ".png";
  // Writes preview_<product>.png next to the gallery images.
  EXPECT_TRUE(frame.writePNG(path.c_str()));
  zorvpictures::uninstallPictures();
}

}  // namespace

TEST(PictureTool, EditorPreviews) {
  std::vector<Place> qj = {
      {340, 28, 362, 43, 0, 0, 0, 'T', 0.f},       {340, 46, 357, 59, 0, 0, 0, 'T', 0.f},
      {358, 46, 376, 59, 0, 0, 0, 'T', 0.f},       {354, 86, 368, 118, 103, 2, 32, 'M', 0.f},
      {369, 86, 397, 101, 104, 2, 16, 'M', 0.f},   {369, 102, 397, 118, 105, 2, 16, 'M', 1.f},
      {398, 86, 412, 118, 106, 2, 32, 'M', 0.f},   {413, 86, 432, 118, 115, 2, 32, 'M', 0.f},
      {438, 87, 470, 119, 101, 49, 32, 'K', 0.3f}, {459, 30, 472, 42, 113, 2, 12, 'M', 0.f},
      {473, 30, 486, 42, 117, 2, 12, 'M', 0.f},    {459, 46, 472, 58, 113, 2, 12, 'M', 0.f},
      {473, 46, 486, 58, 117, 2, 12, 'M', 0.f},    {451, 30, 458, 42, 121, 1, 12, 'M', 0.f},
      {50, 314, 82, 346, 108, 49, 32, 'K', 0.5f},  {101, 314, 133, 346, 108, 49, 32, 'K', 0.5f},
      {148, 314, 180, 346, 108, 49, 32, 'K', 0.5f}, {50, 357, 82, 389, 108, 49, 32, 'K', 0.5f},
      {101, 357, 133, 389, 108, 49, 32, 'K', 0.5f}, {148, 357, 180, 389, 108, 49, 32, 'K', 0.12f},
      {193, 318, 233, 338, 0, 0, 20, 'D', 0.f},    {257, 318, 297, 338, 0, 0, 20, 'D', 1.f},
      {341, 137, 387, 296, 107, 0, 0, 'F', 0.5f},  {398, 164, 430, 196, 108, 49, 32, 'K', 1.f},
      {446, 164, 478, 196, 108, 49, 32, 'K', 0.f}, {493, 164, 525, 196, 108, 49, 32, 'K', 0.5f},
      {398, 208, 430, 240, 108, 49, 32, 'K', 0.5f}, {446, 208, 478, 240, 108, 49, 32, 'K', 0.5f},
      {398, 251, 430, 283, 108, 49, 32, 'K', 0.5f}, {446, 251, 478, 283, 108, 49, 32, 'K', 0.5f},
      {340, 324, 388, 390, 111, 5, 66, 'M', 0.25f}, {392, 329, 432, 338, 112, 2, 9, 'M', 1.f},
      {398, 357, 430, 389, 108, 49, 32, 'K', 0.f}, {441, 329, 481, 338, 114, 4, 9, 'M', 0.f},
      {446, 357, 478, 389, 108, 49, 32, 'K', 0.f}, {488, 329, 528, 338, 114, 4, 9, 'M', 1.f / 3},
      {493, 357, 525, 389, 108, 49, 32, 'K', 0.f}, {261, 357, 293, 389, 108, 49, 32, 'K', 1.f},
  };
  for (int s = 0; s < 4; ++s) {
    // Four slider columns 22 apart, the last shifted one pixel left, so s = 3 spans 608 to 625.
    // The upper row takes values 0, 0.3, 0.6 and 0.9, and the lower row sits at 0.2.
    qj.push_back({543 + s * 22 - (s == 3 ? 1 : 0), 169, 560 + s * 22 - (s == 3 ? 1 : 0), 252, 118, 0, 0, 'S', 0.3f * s});
    qj.push_back({543 + s * 22 - (s == 3 ? 1 : 0), 302, 560 + s * 22 - (s == 3 ? 1 : 0), 385, 118, 0, 0, 'S', 0.2f});
  }
  qj.push_back({628, 170, 668, 179, 114, 4, 9, 'M', 0.f});
  qj.push_back({633, 210, 665, 242, 108, 49, 32, 'K', 0.f});
  qj.push_back({628, 303, 668, 312, 114, 4, 9, 'M', 0.f});
  qj.push_back({633, 343, 665, 375, 108, 49, 32, 'K', 0.f});
  // Sixteen small lights 9 pixels apart from x 341. Every fifth one, c = 0, 5, 10 and 15, is lit.
  for (int c = 0; c < 16; ++c) qj.push_back({341 + 9 * c, 67, 348 + 9 * c, 74, 110, 2, 7, 'M', c % 5 == 0 ? 1.f : 0.f});
  preview("qj717", qj);

  std::vector<Place> zf = {
      {385, 22, 455, 94, 101, 16, 72, 'K', 0.f},   {463, 55, 522, 69, 0, 0, 0, 'X', 0.f},
      {601, 57, 633, 87, 0, 0, 30, 'D', 0.25f},    {646, 51, 687, 92, 105, 53, 41, 'K', 0.5f},
      {498, 77, 530, 96, 114, 2, 19, 'M', 0.f},    {531, 56, 553, 70, 116, 2, 14, 'M', 0.f},
      {553, 56, 575, 70, 116, 2, 14, 'M', 0.f},    {86, 128, 103, 158, 113, 2, 30, 'M', 0.f},
      {86, 158, 103, 188, 113, 2, 30, 'M', 1.f},   {402, 161, 418, 191, 113, 2, 30, 'M', 0.f},
      {140, 144, 248, 157, 103, 6, 13, 'M', 0.f},  {140, 157, 248, 170, 110, 5, 13, 'M', 0.f},
  };
  const int knobs[][2] = {{87, 197},  {135, 197}, {183, 197}, {272, 141}, {320, 141}, {272, 197},
                          {320, 197}, {434, 141}, {434, 197}, {483, 141}, {531, 141}, {483, 197},
                          {531, 197}, {598, 141}, {646, 141}, {646, 197}, {598, 197}};
  // Each knob is a 41 square using the 53 frames of picture 105, all set to the middle.
  for (const auto& k : knobs) zf.push_back({k[0], k[1], k[0] + 41, k[1] + 41, 105, 53, 41, 'K', 0.5f});
  // Left edges per channel column for the eight channels of each pad row.
  const int led[8] = {65, 143, 222, 300, 378, 456, 535, 613}, name[8] = {70, 148, 227, 305, 383, 461, 539, 619},
            level[8] = {69, 147, 226, 304, 381, 459, 538, 617}, pan[8] = {100, 178, 257, 335, 412, 490, 570, 648},
            trig[8] = {65, 143, 222, 300, 378, 456, 535, 612}, load[8] = {66, 144, 222, 301, 378, 457, 535, 613},
            clear[8] = {83, 161, 240, 318, 395, 474, 552, 630}, mute[8] = {100, 178, 257, 335, 413, 491, 569, 648},
            solo[8] = {117, 196, 274, 352, 430, 508, 587, 665};
  for (int p = 0; p < 16; ++p) {
    // Pads 0 to 7 form the top row and 8 to 15 the row 136 pixels lower. Pad 11, for example, is
    // column 3 with its light at (300, 404).
    const int c = p % 8, dy = (p / 8) * 136;
    // Only pad 3's light and trigger are shown lit, and only pad 5 is shown muted.
    zf.push_back({led[c], 268 + dy, led[c] + 11, 280 + dy, 107, 2, 12, 'M', p == 3 ? 1.f : 0.f});
    zf.push_back({name[c], 319 + dy, name[c] + 59, 333 + dy, 0, 0, 0, 'X', 0.f});
    zf.push_back({level[c], 282 + dy, level[c] + 30, 312 + dy, 106, 49, 30, 'K', 1.f});
    zf.push_back({pan[c], 282 + dy, pan[c] + 30, 312 + dy, 106, 49, 30, 'K', 0.5f});
    zf.push_back({trig[c], 338 + dy, trig[c] + 69, 370 + dy, 111, 2, 32, 'M', p == 3 ? 1.f : 0.f});
    zf.push_back({load[c], 371 + dy, load[c] + 16, 393 + dy, 108, 2, 22, 'M', 0.f});
    zf.push_back({clear[c], 371 + dy, clear[c] + 16, 393 + dy, 104, 2, 22, 'M', 0.f});
    zf.push_back({mute[c], 371 + dy, mute[c] + 16, 393 + dy, 109, 2, 22, 'M', p == 5 ? 1.f : 0.f});
    zf.push_back({solo[c], 371 + dy, solo[c] + 16, 393 + dy, 112, 2, 22, 'M', 0.f});
  }
  preview("zf838", zf);

  std::vector<Place> yp = {
      {62, 281, 181, 305, 104, 4, 24, 'M', 0.f},   {209, 281, 328, 305, 104, 4, 24, 'M', 1.f / 3},
      {434, 98, 453, 178, 105, 0, 0, 'S', 0.f},    {466, 98, 485, 178, 105, 0, 0, 'S', 0.3f},
      {498, 98, 517, 178, 105, 0, 0, 'S', 1.f},    {530, 98, 549, 178, 105, 0, 0, 'S', 0.2f},
      {583, 98, 602, 178, 105, 0, 0, 'S', 0.f},    {615, 98, 634, 178, 105, 0, 0, 'S', 0.5f},
      {647, 98, 666, 178, 105, 0, 0, 'S', 1.f},    {679, 98, 698, 178, 105, 0, 0, 'S', 0.f},
      {437, 249, 488, 297, 103, 5, 48, 'M', 0.25f}, {356, 219, 407, 267, 101, 16, 48, 'M', 1.f},
  };
  const int ypKnobs[][2] = {{62, 96},   {130, 96},  {62, 158},  {130, 158}, {62, 220},  {130, 220},
                            {210, 96},  {278, 96},  {210, 158}, {278, 158}, {210, 220}, {278, 220},
                            {585, 186}, {653, 186}, {585, 248}, {653, 248}, {502, 21},  {651, 21},
                            {504, 248}, {356, 96},  {356, 158}};
  // Knobs are 51 by 48 and use picture 102 as 51 frames of 48, matching its 2448 height.
  for (const auto& k : ypKnobs) yp.push_back({k[0], k[1], k[0] + 51, k[1] + 48, 102, 51, 48, 'K', 0.5f});
  preview("yp646", yp);

  std::vector<Place> bass = {
      {78, 204, 105, 221, 109, 2, 17, 'M', 0.f},   {40, 43, 84, 85, 104, 48, 42, 'K', 0.5f},
      {103, 43, 147, 85, 104, 48, 42, 'K', 0.5f},  {176, 53, 228, 101, 103, 48, 48, 'K', 0.5f},
      {240, 53, 292, 101, 103, 48, 48, 'K', 0.f},  {307, 53, 359, 101, 103, 48, 48, 'K', 0.5f},
      {371, 53, 423, 101, 103, 48, 48, 'K', 0.5f}, {410, 151, 462, 199, 103, 48, 48, 'K', 0.25f},
      {28, 204, 68, 220, 106, 2, 16, 'M', 1.f},    {113, 205, 154, 219, 108, 2, 14, 'M', 0.f},
      {439, 203, 467, 221, 105, 2, 18, 'M', 1.f},
  };
  // Left edges of eight white and five black keys. The white key at 233 and the black key at 272
  // are shown pressed.
  const int whites[8] = {178, 205, 233, 260, 288, 315, 343, 370}, blacks[5] = {191, 218, 272, 300, 327};
  for (int x : whites) bass.push_back({x, 192, x + 11, 210, 101, 2, 18, 'M', x == 233 ? 1.f : 0.f});
  for (int x : blacks) bass.push_back({x, 147, x + 13, 160, 102, 2, 13, 'M', x == 272 ? 1.f : 0.f});
  preview("yp959", bass);
}
