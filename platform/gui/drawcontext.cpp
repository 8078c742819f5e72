// Drawing contexts, offscreens and pictures on cairo image surfaces.
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "gui/vstgui.h"
#include "macos/resources/zorvresources.h"

// The fourth byte is 0 in every constant, including this one; setColour ignores it, so only a
// bitmap's own alpha, blitted with OVER, blends.
const CColor kTransparentCColor = {255, 255, 255, 0};
const CColor kBlackCColor = {0, 0, 0, 0};
const CColor kWhiteCColor = {255, 255, 255, 0};
const CColor kGreyCColor = {127, 127, 127, 0};
const CColor kRedCColor = {255, 0, 0, 0};
const CColor kGreenCColor = {0, 255, 0, 0};
const CColor kBlueCColor = {0, 0, 255, 0};
const CColor kYellowCColor = {255, 255, 0, 0};

int fontPixelSize(CFont font) {
  // DejaVu Sans at 9 px has an ascent plus descent of about 10.5 px, which
  // fits the 11-px tool-tip line; 10 px fits the 12-px display lines.
  static const int sizes[kNumStandardFonts] = {12, 18, 12, 11, 10, 9, 9, 12};
  int i = (int)font;
  // Fonts outside the table get 10 px.
  return (i >= 0 && i < kNumStandardFonts) ? sizes[i] : 10;
}

CRect& CRect::normalize() {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  return *this;
}

// Intersects in place. A disjoint pair collapses to zero width or height at the new left or top:
// (0,0,10,10) bound to (20,0,30,10) gives left 20 and right 20.
CRect& CRect::bound(const CRect& o) {
  left = std::max(left, o.left);
  top = std::max(top, o.top);
  right = std::min(right, o.right);
  bottom = std::min(bottom, o.bottom);
  if (right < left) right = left;
  if (bottom < top) bottom = top;
  return *this;
}

//-------------------------------------------------------------------------------------------

static void setColour(cairo_t* cr, const CColor& c) {
  // The fourth byte is not alpha: every colour is opaque.
  cairo_set_source_rgb(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
}

CDrawContext::CDrawContext(CFrame* f, cairo_surface_t* s) : surface(s), frame(f) {
  if (surface) {
    // The context takes its own reference and gives it back in the destructor. Without a surface
    // it has no size and no cairo context, but it still logs operations.
    cairo_surface_reference(surface);
    width = cairo_image_surface_get_width(surface);
    height = cairo_image_surface_get_height(surface);
    cr = cairo_create(surface);
    // Antialiasing is off, so rectangles and lines fall on whole pixels.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  }
  clip = CRect(0, 0, width, height);
  if (frame) log = frame->getDrawLog();
}

CDrawContext::~CDrawContext() {
  if (cr) cairo_destroy(cr);
  if (surface) cairo_surface_destroy(surface);
}

void CDrawContext::logOp(CDrawOp op) {
  if (!log) return;
  // Each logged operation records whether it drew into an offscreen or the window.
  op.offscreen = isOffscreen;
  log->ops.push_back(std::move(op));
}

void CDrawContext::setFont(CFont f, long size, long style) {
  font = f;
  fontSize = size;
  fontStyle = style;
}

void CDrawContext::setClipRect(const CRect& r) {
  clip = r;
  clip.normalize();
  // The clip is kept within the surface, but the log receives the rectangle as it was requested.
  clip.bound(CRect(0, 0, width, height));
  CDrawOp op;
  op.kind = CDrawOp::kClip;
  op.rect = r;
  logOp(op);
}

// Not logged, unlike setClipRect.
void CDrawContext::resetClipRect() { clip = CRect(0, 0, width, height); }

static void clipTo(cairo_t* cr, const CRect& clip) {
  cairo_rectangle(cr, clip.left, clip.top, clip.width(), clip.height());
  cairo_clip(cr);
}

void CDrawContext::fillRect(const CRect& r0) {
  CDrawOp op;
  op.kind = CDrawOp::kFill;
  op.rect = r0;
  op.colour = fillColor;
  // Operations are logged before the surface check, so a context without a surface still records
  // what would be drawn.
  logOp(op);
  if (!cr) return;
  CRect r = r0;
  r.normalize();
  r.bound(clip);
  if (r.isEmpty()) return;
  cairo_save(cr);
  // SOURCE replaces the pixels, alpha included, instead of blending.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  setColour(cr, fillColor);
  cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
  cairo_fill(cr);
  cairo_restore(cr);
}

void CDrawContext::drawRect(const CRect& r0) {
  CDrawOp op;
  op.kind = CDrawOp::kFrame;
  op.rect = r0;
  op.colour = frameColor;
  logOp(op);
  if (!cr) return;
  CRect r = r0;
  r.normalize();
  // The right and bottom lines lie at right and bottom themselves.
  const CRect lines[4] = {CRect(r.left, r.top, r.right + 1, r.top + 1),
                          CRect(r.left, r.bottom, r.right + 1, r.bottom + 1),
                          CRect(r.left, r.top, r.left + 1, r.bottom + 1),
                          CRect(r.right, r.top, r.right + 1, r.bottom + 1)};
  cairo_save(cr);
  clipTo(cr, clip);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  setColour(cr, frameColor);
  for (const CRect& l : lines) cairo_rectangle(cr, l.left, l.top, l.width(), l.height());
  cairo_fill(cr);
  cairo_restore(cr);
}

void CDrawContext::lineTo(const CPoint& p) {
  CDrawOp op;
  op.kind = CDrawOp::kLine;
  op.rect = CRect(penLoc.h, penLoc.v, p.h, p.v);
  op.colour = frameColor;
  logOp(op);
  if (cr) {
    // Pixel centres with square caps: both end points are drawn.
    cairo_save(cr);
    clipTo(cr, clip);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    setColour(cr, frameColor);
    cairo_set_line_width(cr, (double)lineWidth);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    // Half-pixel offsets put a one-pixel line on pixel centres instead of across two pixels.
    cairo_move_to(cr, penLoc.h + 0.5, penLoc.v + 0.5);
    cairo_line_to(cr, p.h + 0.5, p.v + 0.5);
    cairo_stroke(cr);
    cairo_restore(cr);
  }
  // The pen moves even when nothing can be drawn.
  penLoc = p;
}

static void selectFont(cairo_t* cr, CFont font, long size, long style) {
  cairo_select_font_face(cr, "DejaVu Sans", (style & kItalicFace) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         (style & kBoldFace) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size > 0 ? (double)size : (double)fontPixelSize(font));
}

long CDrawContext::getStringWidth(const char* text) {
  if (!cr || !text) return 0;
  cairo_save(cr);
  selectFont(cr, font, fontSize, fontStyle);
  cairo_text_extents_t ext;
  cairo_text_extents(cr, text, &ext);
  cairo_restore(cr);
  // The advance is rounded to whole pixels; without a cairo context or text, the width is 0.
  return (long)(ext.x_advance + 0.5);
}

void CDrawContext::drawString(const char* text, const CRect& rect0, short opaque, CHoriTxtAlign align) {
  CDrawOp op;
  op.kind = CDrawOp::kText;
  op.text = text ? text : "";
  op.rect = rect0;
  op.font = font;
  op.face = (int)fontStyle;
  op.colour = fontColor;
  op.align = align;
  op.opaque = opaque != 0;
  logOp(op);
  if (!cr || !text) return;
  CRect rect = rect0;
  rect.normalize();
  // Opaque text: the rectangle in the fill colour first, then the glyphs.
  if (opaque) {
    CDrawLog* l = log;
    // The log is detached so the background fill is not recorded as a separate operation; the text
    // operation already carries the opaque flag.
    log = nullptr;
    fillRect(rect);
    log = l;
  }
  CRect c = rect;
  c.bound(clip);
  // An empty string still gets its opaque background.
  if (c.isEmpty() || !*text) return;
  cairo_save(cr);
  clipTo(cr, c);
  // Only glyphs are antialiased; cairo_restore brings back the sharp mode for later drawing.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
  selectFont(cr, font, fontSize, fontStyle);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  cairo_text_extents_t te;
  cairo_text_extents(cr, text, &te);
  double x = rect.left;
  if (align == kCenterText)
    x = rect.left + (rect.width() - te.x_advance) / 2.0;
  else if (align == kRightText)
    x = rect.right - te.x_advance;
  // Centre the line box (ascent + descent) vertically; whole pixels keep
  // the glyphs crisp.
  double y = rect.top + (rect.height() - (fe.ascent + fe.descent)) / 2.0 + fe.ascent;
  setColour(cr, fontColor);
  cairo_move_to(cr, (double)(long)(x + 0.5), (double)(long)(y + 0.5));
  cairo_show_text(cr, text);
  if (fontStyle & kUnderlineFace) {
    // The underline is one pixel high, one pixel below the rounded baseline, and as long as the
    // advance.
    cairo_rectangle(cr, (long)(x + 0.5), (long)(y + 0.5) + 1, te.x_advance, 1);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

void CDrawContext::blit(cairo_surface_t* src, const CRect& dest0, const CPoint& srcPoint, bool transparent, long id) {
  CDrawOp op;
  // An id of −1 marks an offscreen copy in the log; any other id is a bitmap blit.
  op.kind = id == -1 ? CDrawOp::kCopy : CDrawOp::kBlit;
  op.bitmapId = id;
  op.rect = dest0;
  op.src = srcPoint;
  op.transparent = transparent;
  logOp(op);
  if (!cr || !src) return;
  CRect dest = dest0;
  dest.normalize();
  // What the source holds, placed where it lands in the destination.
  const int sw = cairo_image_surface_get_width(src);
  const int sh = cairo_image_surface_get_height(src);
  // ox, oy are where the source's origin lands in the destination. A dest top of 100 with a source
  // point of 250 gives oy = −150, so the part of a strip from 250 down shows in the rectangle.
  const int32_t ox = dest0.left - srcPoint.h;
  const int32_t oy = dest0.top - srcPoint.v;
  CRect visible = dest;
  // The fill is cut to the part of the destination the source covers, so nothing outside the
  // picture is touched.
  visible.bound(CRect(ox, oy, ox + sw, oy + sh));
  visible.bound(clip);
  if (visible.isEmpty()) return;
  cairo_save(cr);
  // Transparent drawing blends by the source alpha; otherwise the source pixels replace the
  // destination.
  cairo_set_operator(cr, transparent ? CAIRO_OPERATOR_OVER : CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, src, ox, oy);
  // Nearest-neighbour sampling keeps pixel art unsmoothed.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_rectangle(cr, visible.left, visible.top, visible.width(), visible.height());
  cairo_fill(cr);
  cairo_restore(cr);
}

CColor CDrawContext::getPixel(int x, int y) const {
  CColor c;
  if (!surface || x < 0 || y < 0 || x >= width || y >= height) return c;
  // Flushing makes cairo's pending drawing visible in the raw data.
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  uint32_t px;
  std::memcpy(&px, data + (size_t)y * stride + (size_t)x * 4, 4);
  const unsigned a = px >> 24;
  // The surface stores premultiplied colour, so each channel is scaled back by alpha with
  // rounding: alpha 128 and stored red 64 give (16320 + 64) / 128 = 128. Alpha 0 gives black.
  auto un = [a](unsigned v) { return (unsigned char)(a ? std::min(255u, (v * 255 + a / 2) / a) : 0); };
  c.red = un((px >> 16) & 255);
  c.green = un((px >> 8) & 255);
  c.blue = un(px & 255);
  c.unused = (unsigned char)a;
  return c;
}

long CDrawContext::getMouseButtons() {
  CInputSource* in = frame ? frame->getInputSource() : nullptr;
  // Without a frame or an input source, no button is down; the location is left as it is, and a
  // double-click wait answers false.
  return in ? in->getMouseButtons() : 0;
}

void CDrawContext::getMouseLocation(CPoint& where) {
  CInputSource* in = frame ? frame->getInputSource() : nullptr;
  if (in) in->getMouseLocation(where);
}

bool CDrawContext::waitDoubleClick() {
  CInputSource* in = frame ? frame->getInputSource() : nullptr;
  return in ? in->waitDoubleClick() : false;
}

//-------------------------------------------------------------------------------------------

static cairo_surface_t* makeSurface(long w, long h) {
  // Negative sizes become 0.
  return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, (int)std::max(0L, w), (int)std::max(0L, h));
}

COffscreenContext::COffscreenContext(CFrame* f, long w, long h, const CColor bg)
    : CDrawContext(f, nullptr), own(makeSurface(w, h)) {
  // The offscreen holds two references to the surface, through own and through surface; its
  // destructor and the base destructor each give back one.
  surface = cairo_surface_reference(own);
  width = cairo_image_surface_get_width(own);
  height = cairo_image_surface_get_height(own);
  cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  clip = CRect(0, 0, width, height);
  isOffscreen = true;
  // Starts filled with the background colour; later drawing blends with OVER.
  setColour(cr, bg);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

COffscreenContext::~COffscreenContext() { cairo_surface_destroy(own); }

void COffscreenContext::copyFrom(CDrawContext* dest, CRect destRect, CPoint srcOffset) {
  if (!dest) return;
  cairo_surface_flush(own);
  // −1 makes the copy log as a copy rather than a bitmap.
  dest->blit(own, destRect, srcOffset, false, -1);
}

//-------------------------------------------------------------------------------------------

namespace {
std::mutex factoryLock;
CBitmap::Factory& factory() {
  static CBitmap::Factory f;
  return f;
}

struct PngReader {
  const unsigned char* data;
  size_t size;
  size_t pos;
};

// Pictures decoded from the bundle's resources are read-only and the same
// for every editor of every instance: the first CBitmap of a picture decodes
// it, later ones take a reference to the same surface, and the last one to go
// frees it. Editors are made on the threads that create instances, several
// at once: the table is locked.
struct SharedPicture {
  cairo_surface_t* surface;
  long users;
};
// The tables outlive every bitmap, also those that static objects release
// while the process ends: they are never destroyed.
std::mutex& sharedLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::map<const unsigned char*, SharedPicture>& sharedByData() {
  static auto* m = new std::map<const unsigned char*, SharedPicture>;
  return *m;
}
std::map<cairo_surface_t*, const unsigned char*>& sharedBySurface() {
  static auto* m = new std::map<cairo_surface_t*, const unsigned char*>;
  return *m;
}

// A reference to the decoded picture of these resource bytes, or null.
cairo_surface_t* takeSharedPicture(const unsigned char* data, size_t size) {
  std::lock_guard<std::mutex> g(sharedLock());
  auto it = sharedByData().find(data);
  if (it == sharedByData().end()) {
    cairo_surface_t* s = zorvDecodePNG(data, size);
    if (!s) return nullptr;
    it = sharedByData().emplace(data, SharedPicture{s, 0}).first;
    sharedBySurface()[s] = data;
  }
  ++it->second.users;
  // The returned reference belongs to the caller; the table keeps its own until the last user
  // leaves.
  return cairo_surface_reference(it->second.surface);
}

// A bitmap made around a shared picture's surface is one more user of it.
void joinSharedPicture(cairo_surface_t* s) {
  std::lock_guard<std::mutex> g(sharedLock());
  auto bySurface = sharedBySurface().find(s);
  // Surfaces that are not in the table are left alone.
  if (bySurface != sharedBySurface().end()) ++sharedByData().find(bySurface->second)->second.users;
}

// Drops a user of a shared picture (nothing for a surface of its own).
void releaseSharedPicture(cairo_surface_t* s) {
  std::lock_guard<std::mutex> g(sharedLock());
  auto bySurface = sharedBySurface().find(s);
  if (bySurface == sharedBySurface().end()) return;
  auto it = sharedByData().find(bySurface->second);
  // The last user destroys the table's reference; each bitmap gives back its own reference
  // separately.
  if (--it->second.users > 0) return;
  cairo_surface_destroy(it->second.surface);
  sharedByData().erase(it);
  sharedBySurface().erase(bySurface);
}

cairo_status_t readPng(void* closure, unsigned char* out, unsigned int length) {
  PngReader* r = static_cast<PngReader*>(closure);
  // Fails the read when more bytes are asked for than remain; pos never passes size, so the
  // subtraction cannot wrap.
  if (length > r->size - r->pos) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, r->data + r->pos, length);
  r->pos += length;
  return CAIRO_STATUS_SUCCESS;
}
}  // namespace

cairo_surface_t* zorvDecodePNG(const unsigned char* data, size_t size) {
  // Anything shorter than the 8-byte PNG signature is rejected before decoding.
  if (!data || size < 8) return nullptr;
  PngReader r{data, size, 0};
  cairo_surface_t* png = cairo_image_surface_create_from_png_stream(readPng, &r);
  if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(png);
    return nullptr;
  }
  // A decoded ARGB32 picture is returned as it is; other formats are painted into a new ARGB32
  // surface.
  if (cairo_image_surface_get_format(png) == CAIRO_FORMAT_ARGB32) return png;
  // Pictures without alpha become ARGB32 with alpha 255.
  cairo_surface_t* out =
      makeSurface(cairo_image_surface_get_width(png), cairo_image_surface_get_height(png));
  cairo_t* cr = cairo_create(out);
  cairo_set_source_surface(cr, png, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(png);
  return out;
}

void CBitmap::setFactory(Factory f) {
  std::lock_guard<std::mutex> g(factoryLock);
  factory() = std::move(f);
}

CBitmap::CBitmap(long id) : resourceID(id) {
  {
    std::lock_guard<std::mutex> g(factoryLock);
    // An installed factory takes precedence; the bundle's resources are used only when it yields
    // nothing.
    if (factory()) surface = factory()(id);
  }
  if (!surface) {
    const unsigned char* data = nullptr;
    size_t size = 0;
    if (zorv::findResource(zorv::resourceType("PICT"), (int32_t)id, &data, &size))
      surface = takeSharedPicture(data, size);
  }
  if (surface) {
    // loaded is set only for a real picture, not for the placeholder.
    loaded = true;
  } else {
    // Loud, but the editor still opens: a magenta placeholder shows where.
    std::fprintf(stderr, "zorv: picture %ld is missing\n", id);
    // The placeholder is a 16×16 surface painted magenta.
    surface = makeSurface(16, 16);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 0, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  width = cairo_image_surface_get_width(surface);
  height = cairo_image_surface_get_height(surface);
}

// A blank surface of the given size, with resource id 0.
CBitmap::CBitmap(long w, long h) : surface(makeSurface(w, h)), resourceID(0), loaded(true) {
  width = cairo_image_surface_get_width(surface);
  height = cairo_image_surface_get_height(surface);
}

CBitmap::CBitmap(cairo_surface_t* s, long id) : surface(cairo_surface_reference(s)), resourceID(id), loaded(true) {
  // If the surface is a shared picture, this bitmap counts as one more user; otherwise joining
  // does nothing.
  joinSharedPicture(surface);
  width = cairo_image_surface_get_width(surface);
  height = cairo_image_surface_get_height(surface);
}

CBitmap::~CBitmap() {
  if (surface) {
    // The shared count drops first, then this bitmap's own reference.
    releaseSharedPicture(surface);
    cairo_surface_destroy(surface);
  }
}

void CBitmap::draw(CDrawContext* context, CRect& rect, const CPoint& offset) {
  if (context) context->blit(surface, rect, offset, false, resourceID);
}

void CBitmap::drawTransparent(CDrawContext* context, CRect& rect, const CPoint& offset) {
  if (context) context->blit(surface, rect, offset, true, resourceID);
}

//-------------------------------------------------------------------------------------------

long CScriptedInput::getMouseButtons() { return index < steps.size() ? steps[index].buttons : 0; }

// Each read consumes one step and reports the point of the step that is now current. With steps A,
// B, C the first read returns B, and the buttons then come from B. Once the steps run out, the
// buttons read 0, which ends drag loops, and the last point stays.
void CScriptedInput::getMouseLocation(CPoint& where) {
  if (index < steps.size()) {
    last = steps[index].where;
    ++index;
  }
  if (index < steps.size()) last = steps[index].where;
  where = last;
}

bool CScriptedInput::waitDoubleClick() {
  // Double-clicks come from a queue, one answer per wait; an empty queue answers false.
  if (doubleClicks.empty()) return false;
  bool b = doubleClicks.front();
  doubleClicks.erase(doubleClicks.begin());
  return b;
}

int CScriptedInput::popupMenu(CFrame*, const CPoint&, const std::vector<std::string>& items, int) {
  // The offered items are kept for inspection. Choices come from a queue, and −1, read as a
  // cancel, once it is empty.
  lastMenuItems = items;
  if (menuChoices.empty()) return -1;
  int c = menuChoices.front();
  menuChoices.erase(menuChoices.begin());
  return c;
}

bool CScriptedInput::editText(CFrame*, const CRect&, std::string& text) {
  if (nextText == textLengths.size()) return false;
  // The texts are stored back to back in textBytes, with their lengths in textLengths; each call
  // takes the next slice.
  text = textBytes.substr(nextTextByte, textLengths[nextText]);
  nextTextByte += textLengths[nextText++];
  // After the last text, the buffers reset, so the next edit is cancelled until new texts are
  // queued.
  if (nextText == textLengths.size()) {
    textBytes.clear();
    textLengths.clear();
    nextText = nextTextByte = 0;
  }
  return true;
}
