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

std::string pngPath(const char* product, int id) {
  return std::string(ZORV_BINARY_DIR) + "/resources/" + product + "/pict_" + std::to_string(id) + ".png";
}

}  // namespace

TEST(PictureTool, EveryPictureIsWrittenAtItsSize) {
  size_t count = 0;
  const zorvpictures::PictureSpec* table = zorvpictures::table(&count);
  EXPECT_EQ(count, 62u);
  EXPECT_EQ(sizeof kExpected / sizeof kExpected[0], 62u);
  std::set<std::pair<std::string, int>> seen;
  for (size_t i = 0; i < count; ++i) {
    const auto& p = table[i];
    EXPECT_TRUE(seen.insert({p.product, p.id}).second) << p.product << " " << p.id;
    EXPECT_EQ(p.frames * p.frameHeight, p.height) << p.product << " " << p.id;
  }
  for (const auto& e : kExpected) {
    const std::string path = pngPath(e.product, e.id);
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS) << path;
    EXPECT_EQ(cairo_image_surface_get_width(s), e.width) << path;
    EXPECT_EQ(cairo_image_surface_get_height(s), e.height) << path;
    cairo_surface_destroy(s);
  }
  int w = 0, h = 0;
  struct Window {
    const char* product;
    int w, h;
  } windows[] = {{"qj717", 720, 405}, {"zf838", 750, 550}, {"yp646", 750, 324}, {"yp959", 485, 240}};
  for (const auto& win : windows) {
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
    if (p.frames < 2) continue;
    cairo_surface_t* s = zorvpictures::drawPicture(p);
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    const size_t frameBytes = (size_t)stride * p.frameHeight;
    for (int f = 1; f < p.frames; ++f) {
      EXPECT_NE(std::memcmp(data + frameBytes * (f - 1), data + frameBytes * f, frameBytes), 0)
          << p.product << " " << p.id << " frame " << f;
    }
    cairo_surface_destroy(s);
  }
}

TEST(PictureTool, EmbeddedPicturesAreServedByNumber) {
  // This binary carries the YP959 set, as the YP959 bundle does.
  CBitmap background(110);
  EXPECT_TRUE(background.isLoaded());
  EXPECT_EQ(background.getWidth(), 485);
  EXPECT_EQ(background.getHeight(), 240);
  CBitmap key(101);
  EXPECT_EQ(key.getWidth(), 11);
  EXPECT_EQ(key.getHeight(), 36);
  Handle h = GetResource(zorv::resourceType("PICT"), 103);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetResource(zorv::resourceType("PICT"), 103), h);
  EXPECT_GT(GetHandleSize(h), 8);
  EXPECT_EQ(std::memcmp(*h, "\x89PNG", 4), 0);
  EXPECT_EQ(GetResource(zorv::resourceType("PICT"), 126), nullptr);  // a QJ717 picture
  EXPECT_EQ(ResError(), -192);
  CBitmap missing(126);
  EXPECT_FALSE(missing.isLoaded());
  background.remember();
  key.remember();
  missing.remember();
}

namespace {

struct Listener : CControlListener {
  void valueChanged(CDrawContext*, CControl*) override {}
};

// Lays out one of every control kind a product uses over its own pictures.
void gallery(const char* product) {
  zorvpictures::installArtwork(product);
  int w = 0, h = 0;
  zorvpictures::windowSize(product, &w, &h);
  Listener listener;
  CFrame frame(CRect(0, 0, w, h), nullptr, nullptr);
  size_t count = 0;
  const zorvpictures::PictureSpec* table = zorvpictures::table(&count);
  int x = 20, y = 90, rowH = 0;
  CBitmap* bg = nullptr;
  for (size_t i = 0; i < count; ++i) {
    const auto& p = table[i];
    if (std::strcmp(p.product, product) != 0) continue;
    if (p.kind == zorvpictures::kBackground) {
      bg = new CBitmap(p.id);
      frame.setBackground(bg);
      continue;
    }
    if (p.kind == zorvpictures::kSplash || p.kind == zorvpictures::kSliderHandle) continue;
    CBitmap* pic = new CBitmap(p.id);
    const int cw = p.width, ch = p.frameHeight;
    if (x + cw + 20 > w) {
      x = 20;
      y += rowH + 14;
      rowH = 0;
    }
    CRect r(x, y, x + cw, y + ch);
    CPoint o(0, 0);
    CControl* c = nullptr;
    if (p.kind == zorvpictures::kKnob || p.kind == zorvpictures::kStepKnob) {
      auto* k = new CZorvAnimKnob(r, &listener, 0, p.frames, p.frameHeight, pic, o, nullptr, true, nullptr);
      k->setValue(0.65f);
      c = k;
    } else if (p.kind == zorvpictures::kSliderTrack) {
      CBitmap* handle = new CBitmap(p.id + 1);
      const int range = p.height - handle->getHeight();
      auto* s = new CZorvVerticalSlider(r, &listener, 0, y, y + range, handle, pic, o, kBottom, nullptr, nullptr);
      s->setValue(0.7f);
      handle->forget();
      c = s;
    } else if (p.kind == zorvpictures::kFilterList) {
      r = CRect(x, y, x + 46, y + 159);
      auto* f = new CZorvFilterButton(r, &listener, 0, 10, 9, pic, o);
      f->setValue(0.5f);
      c = f;
    } else {
      auto* m = new CMovieBitmap(r, &listener, 0, p.frames, p.frameHeight, pic, o);
      m->setValue(p.frames > 1 ? 1.f / (p.frames - 1) : 0.f);
      m->setTransparency(p.kind == zorvpictures::kWhiteKey);
      c = m;
    }
    frame.addView(c);
    pic->forget();
    x += r.width() + 16;
    rowH = std::max(rowH, r.height());
  }
  // The read-out as a tool tip over its background.
  CRect tip(w - 80, 20, w - 16, 33);
  CColor colour{182, 255, 5, 0};
  CPoint unused;
  CZorvParameterDisplay readOut(tip, kNormalFontVerySmall, colour, bg, unused, nullptr);
  CRect box(w - 200, 50, w - 100, 64);
  auto* text = new CZorvTextBox(box, nullptr, 0);
  text->setText("Kick 1");
  text->setFontColor(kWhiteCColor);
  text->setBackColor(CColor{20, 20, 24, 0});
  frame.addView(text);
  frame.drawAll();
  readOut.setText(" -6.0 dB ");
  readOut.setDirty(true);
  readOut.draw(frame.getContext());
  const std::string path = std::string(ZORV_BINARY_DIR) + "/gallery_" + product + ".png";
  EXPECT_TRUE(frame.writePNG(path.c_str())) << path;
  if (bg) bg->forget();
  zorvpictures::uninstallPictures();
}

}  // namespace

TEST(PictureTool, GalleryOfEveryControlOverItsPictures) {
  for (const char* product : {"qj717", "zf838", "yp646", "yp959"}) gallery(product);
}
