// The view tree: views, controls and the frame.
#include <cairo.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/aeffguieditor.h"
#include "gui/vstgui.h"
#include "gui/x11window.h"
#include "macos/macservices.h"

const CColor kNoticeFillCColor = {255, 244, 196, 0};

CView::CView(const CRect& r) : size(r) {}

CView::~CView() {
  if (pBackground) pBackground->forget();
}

// Remembering before forgetting means that setting the picture a view already holds cannot drop
// its count to zero and delete it.
void CView::setBackground(CBitmap* bitmap) {
  if (bitmap) bitmap->remember();
  if (pBackground) pBackground->forget();
  pBackground = bitmap;
  setDirty(true);
}

void CView::draw(CDrawContext* context) {
  if (pBackground) {
    CRect r = size;
    if (bTransparencyEnabled)
      pBackground->drawTransparent(context, r);
    else
      pBackground->draw(context, r);
  }
  setDirty(false);
}

void CView::mouse(CDrawContext*, CPoint&) {}

void CView::update(CDrawContext* context) {
  // Clean views draw nothing; for a control, dirty also means its value moved since the last draw.
  if (!isDirty()) return;
  // A transparent view shows what lies under it: repaint the area from the
  // background up, in z-order, so that old frames do not pile up.
  if (bTransparencyEnabled && pParent && pParent != this)
    pParent->drawRect(context, size);
  else
    draw(context);
}

bool CView::onWheel(CDrawContext*, const CPoint&, float) { return false; }

//-------------------------------------------------------------------------------------------

CControl::CControl(const CRect& r, CControlListener* l, long t, CBitmap* background)
    : CView(r), listener(l), tag(t) {
  if (background) setBackground(background);
  setDirty(true);
}

CControl::~CControl() = default;

void CControl::bounceValue() {
  if (value > vmax)
    value = vmax;
  else if (value < vmin)
    value = vmin;
}

// A value set from another thread needs no setDirty call: it simply differs from the value last
// drawn.
bool CControl::isDirty() const { return value.load() != oldValue.load() || CView::isDirty(); }

void CControl::setDirty(bool val) {
  // Records the current value as drawn, so isDirty stays false until the value moves again.
  if (!val) oldValue = value.load();
  CView::setDirty(val);
}

// Keeps the window drawn during modal drags: the frame hands this to the editor or updates itself.
void CControl::doIdleStuff() {
  if (pParent) pParent->doIdleStuff();
}

// The bracket reaches the frame with this control's tag; a control not on a frame sends nothing.
void CControl::beginEdit() {
  if (pParent) pParent->beginEdit(tag);
}

void CControl::endEdit() {
  if (pParent) pParent->endEdit(tag);
}

void CControl::draw(CDrawContext* context) {
  if (pBackground) {
    CRect r = size;
    if (bTransparencyEnabled)
      pBackground->drawTransparent(context, r, backOffset);
    else
      pBackground->draw(context, r, backOffset);
  }
  setDirty(false);
}

// False when disabled, so the frame skips its update. With wheelInc 0.1, distance 2 and value
// 0.95, the value becomes 1.15 and is clamped to 1; the listener hears it only if that differs
// from the value last drawn.
bool CControl::onWheel(CDrawContext* context, const CPoint&, float distance) {
  if (!bMouseEnabled) return false;
  value += distance * wheelInc;
  bounceValue();
  if (isDirty() && listener) listener->valueChanged(context, this);
  return true;
}

//-------------------------------------------------------------------------------------------

CFrame::CFrame(const CRect& r, void* window_, AEffGUIEditor* editor)
    : CView(r), pEditor(editor), systemWindow(window_) {
  // The frame is its own parent; CView::update checks for this so a transparent frame does not
  // repaint through itself.
  pParent = this;
  size.normalize();
  surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, size.width()), std::max(1, size.height()));
  context = new CDrawContext(this, surface);
  // Headless frames read the script; if the X11 window cannot be made, the frame stays headless
  // and isLive is false.
  input = &scripted;
  if (systemWindow) {
    window = CX11Window::create(this, (unsigned long)(uintptr_t)systemWindow);
    if (window) input = window;
  }
}

CFrame::~CFrame() {
  removeAll(true);
  delete window;
  window = nullptr;
  delete context;
  cairo_surface_destroy(surface);
}

bool CFrame::setBackground(CBitmap* background) {
  CView::setBackground(background);
  return true;
}

// Null and duplicates are refused. The caller's reference passes to the frame; removal with
// withForget releases it.
bool CFrame::addView(CView* view) {
  if (!view || isChild(view)) return false;
  views.push_back(view);
  view->attached(this);
  return true;
}

bool CFrame::removeView(CView* view, bool withForget) {
  auto it = std::find(views.begin(), views.end(), view);
  if (it == views.end()) return false;
  views.erase(it);
  if (pModalView == view) pModalView = nullptr;
  if (pFocusView == view) pFocusView = nullptr;
  view->removed(this);
  if (withForget) view->forget();
  return true;
}

bool CFrame::removeAll(bool withForget) {
  pModalView = nullptr;
  pFocusView = nullptr;
  // Last first, so views that share pictures release them in reverse order.
  while (!views.empty()) {
    CView* v = views.back();
    views.pop_back();
    v->removed(this);
    if (withForget) v->forget();
  }
  return true;
}

bool CFrame::isChild(CView* view) const { return std::find(views.begin(), views.end(), view) != views.end(); }

CView* CFrame::getView(long index) const {
  return (index >= 0 && index < (long)views.size()) ? views[(size_t)index] : nullptr;
}

void CFrame::setDrawLog(CDrawLog* l) {
  log = l;
  context->setLog(l);
}

void CFrame::draw(CDrawContext* ctx) {
  if (!ctx) ctx = context;
  drawRect(ctx, CRect(0, 0, size.width(), size.height()));
  everDrawn = true;
  flush();
}

void CFrame::drawRect(CDrawContext* ctx, const CRect& r) {
  if (!ctx) ctx = context;
  CRect old;
  // The new clip is r within the current clip, so nested calls only narrow it; the old clip
  // returns at the end.
  ctx->getClipRect(old);
  CRect c = r;
  c.normalize();
  c.bound(old);
  ctx->setClipRect(c);
  if (pBackground) {
    CRect b = c;
    // Offsetting by the clip corner keeps picture and window pixels aligned: a clip at (10,20)
    // copies the picture from (10,20).
    pBackground->draw(ctx, b, CPoint(c.left, c.top));
  }
  // Views are drawn in insertion order, with the modal view skipped here and drawn last, then the
  // notice above all.
  for (CView* v : views)
    if (v != pModalView && v->getSize().rectOverlap(c)) v->draw(ctx);
  if (pModalView && pModalView->getSize().rectOverlap(c)) pModalView->draw(ctx);
  if (!notice.empty() && getNoticeRect().rectOverlap(c)) drawNotice(ctx);
  ctx->setClipRect(old);
}

void CFrame::update(CDrawContext* ctx) {
  if (!ctx) ctx = context;
  // While a modal view covers the window (splash, pop-up), the views below
  // stay dirty; the area is repainted whole when it goes away.
  if (pModalView) {
    pModalView->update(ctx);
  } else {
    for (size_t i = 0; i < views.size(); ++i) views[i]->update(ctx);
  }
  // Views redrawn below the notice would cover it.
  if (!notice.empty()) drawNotice(ctx);
  flush();
}

CView* CFrame::getViewAt(const CPoint& where) const {
  // Searched backward, so the last added and topmost view wins; views with the mouse disabled let
  // the press through.
  for (auto it = views.rbegin(); it != views.rend(); ++it)
    if ((*it)->getMouseEnabled() && (*it)->getMouseArea().pointInside(where)) return *it;
  return nullptr;
}

void CFrame::mouse(CDrawContext* ctx, CPoint& where) {
  if (!ctx) ctx = context;
  if (pEditor) pEditor->setMousePosition(where);
  // While a notice shows, a press only closes it and reaches no view.
  if (!notice.empty()) {
    hideNotice();
    return;
  }
  // Counting before and after the dispatch tells whether this press asked for a dialog that
  // nothing showed.
  const uint32_t unshown = macUnshownDialogCount();
  if (pModalView) {
    pModalView->mouse(ctx, where);
  } else if (CView* v = getViewAt(where)) {
    v->mouse(ctx, where);
  }
  // The press asked for a dialog that nothing could show: without a word
  // here the button would seem dead.
  if (macUnshownDialogCount() != unshown) showNotice(macUnshownDialogText());
  flush();
}

// Empty lines are kept: "a\n" gives "a" and "", and an empty text gives one empty line.
static std::vector<std::string> noticeLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

static const int kNoticeLineHeight = 18;
static const int kNoticePadding = 14;

CRect CFrame::getNoticeRect() {
  if (notice.empty()) return CRect();
  const std::vector<std::string> lines = noticeLines(notice);
  // Measured on the frame's own context, whose font is restored afterwards; the first line is
  // measured bold, as drawNotice draws it.
  const CFont savedFont = context->getFont();
  const long savedSize = context->getFontSize(), savedStyle = context->getFontStyle();
  long widest = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    context->setFont(kSystemFont, 0, i == 0 ? kBoldFace : kNormalFace);
    widest = std::max(widest, context->getStringWidth(lines[i].c_str()));
  }
  context->setFont(savedFont, savedSize, savedStyle);
  const int32_t w = std::min<int32_t>((int32_t)widest + 2 * kNoticePadding, size.width() - 8);
  const int32_t h = std::min<int32_t>((int32_t)lines.size() * kNoticeLineHeight + 2 * kNoticePadding, size.height() - 8);
  const int32_t left = (size.width() - w) / 2, top = (size.height() - h) / 2;
  return CRect(left, top, left + w, top + h);
}

void CFrame::drawNotice(CDrawContext* ctx) {
  const CRect box = getNoticeRect();
  const CFont savedFont = ctx->getFont();
  const long savedSize = ctx->getFontSize(), savedStyle = ctx->getFontStyle();
  const CColor savedFill = ctx->getFillColor(), savedFrame = ctx->getFrameColor(), savedText = ctx->getFontColor();
  ctx->setFillColor(kNoticeFillCColor);
  ctx->fillRect(box);
  ctx->setFrameColor(kBlackCColor);
  // drawRect's right and bottom lines are inclusive, so one less frames exactly the filled box.
  ctx->drawRect(CRect(box.left, box.top, box.right - 1, box.bottom - 1));
  ctx->setFontColor(kBlackCColor);
  const std::vector<std::string> lines = noticeLines(notice);
  for (size_t i = 0; i < lines.size(); ++i) {
    ctx->setFont(kSystemFont, 0, i == 0 ? kBoldFace : kNormalFace);
    const int32_t top = box.top + kNoticePadding + (int32_t)i * kNoticeLineHeight;
    ctx->drawString(lines[i].c_str(), CRect(box.left + 4, top, box.right - 4, top + kNoticeLineHeight), false,
                    kCenterText);
  }
  ctx->setFont(savedFont, savedSize, savedStyle);
  ctx->setFillColor(savedFill);
  ctx->setFrameColor(savedFrame);
  ctx->setFontColor(savedText);
}

void CFrame::showNotice(const std::string& text) {
  // Hiding first repaints the old area; an empty text only hides.
  if (!notice.empty()) hideNotice();
  notice = text;
  if (notice.empty()) return;
  drawNotice(context);
  flush();
}

void CFrame::hideNotice() {
  if (notice.empty()) return;
  // Taken before clearing, since the rectangle is empty once the notice is.
  const CRect area = getNoticeRect();
  notice.clear();
  // Without a background nothing else would paint the area over.
  if (!pBackground) {
    const CColor fill = context->getFillColor();
    context->setFillColor(kBlackCColor);
    context->fillRect(area);
    context->setFillColor(fill);
  }
  drawRect(context, area);
  flush();
}

void CFrame::mouse(const CPoint& where, long buttons) {
  // The press runs on the script; the previous source returns afterwards, so a live frame goes
  // back to X11 events.
  CInputSource* saved = input;
  input = &scripted;
  // Without a pending script the press alone is the script: its buttons are read, then the buttons
  // read 0 and the loop ends.
  if (scripted.stepIndex() >= scripted.stepCount()) scripted.setSteps({{where, buttons}});
  CPoint w = where;
  mouse(context, w);
  // Leftover steps would otherwise feed the next press.
  scripted.clearSteps();
  input = saved;
}

bool CFrame::onWheel(CDrawContext* ctx, const CPoint& where, float distance) {
  if (!ctx) ctx = context;
  // Refused while a modal view is up; a wheel that was used is drawn at once.
  if (pModalView) return false;
  CView* v = getViewAt(where);
  bool used = v ? v->onWheel(ctx, where, distance) : false;
  if (used) update(ctx);
  return used;
}

void CFrame::beginEdit(long t) {
  if (editObserver) editObserver(t, true);
  if (pEditor) pEditor->beginEdit(t);
}

void CFrame::endEdit(long t) {
  if (editObserver) editObserver(t, false);
  if (pEditor) pEditor->endEdit(t);
}

void CFrame::doIdleStuff() {
  // Without an editor the frame draws its own dirty views.
  if (pEditor) {
    pEditor->doIdleStuff();
  } else {
    update(context);
  }
}

void CFrame::idle() {
  if (window) window->pump();
  // Until the frame has been drawn once, idle draws it whole.
  if (!everDrawn) draw(context);
}

void CFrame::flush() {
  if (window) window->present();
}

bool CFrame::writePNG(const char* path) const {
  // Finishes pending cairo drawing so the file holds everything drawn so far.
  cairo_surface_flush(surface);
  return cairo_surface_write_to_png(surface, path) == CAIRO_STATUS_SUCCESS;
}
