// The platform controls the editors build on.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gui/aeffguieditor.h"
#include "gui/vstgui.h"

static const float kPi = 3.14159265358979f;

// The listener may be null; the control then changes its value without telling anyone.
static void report(CControlListener* l, CDrawContext* ctx, CControl* c) {
  if (l) l->valueChanged(ctx, c);
}

//-------------------------------------------------------------------------------------------
// CKnob

CKnob::CKnob(const CRect& r, CControlListener* l, long t, CBitmap* background, CBitmap* handle, const CPoint& o)
    : CControl(r, l, t, background), pHandle(handle), offset(o) {
  // The knob holds a reference to the handle bitmap while it keeps it; the forget in the
  // destructor balances it.
  if (pHandle) pHandle->remember();
  // Travel from 7:30 clockwise through 270 degrees to 4:30.
  startAngle = 1.25f * kPi;
  rangeAngle = 1.5f * kPi;
}

CKnob::~CKnob() {
  if (pHandle) pHandle->forget();
}

// p is relative to the control's top-left. For a 40×40 knob and p = (20, 0), the top centre: a =
// atan2(20, 0) = π/2, d = 1.25π − 0.5π = 0.75π, so norm = 0.75π / 1.5π = 0.5, the middle of the
// range.
float CKnob::valueFromPoint(CPoint& p) const {
  const float cx = size.width() / 2.f, cy = size.height() / 2.f;
  // Angle counter-clockwise from 3 o'clock, y pointing up.
  const float a = std::atan2(cy - (float)p.v, (float)p.h - cx);
  float d = startAngle - a;  // clockwise distance from the start
  while (d < 0) d += 2 * kPi;
  while (d >= 2 * kPi) d -= 2 * kPi;
  float norm;
  // d runs from 0 at the start to rangeAngle at the end; anything between rangeAngle and 2π lies
  // in the dead zone at the bottom. For example, d = 1.6π is 0.1π past the end and 0.4π before the
  // start, so it reads as the maximum.
  if (d <= rangeAngle)
    norm = d / rangeAngle;
  else  // in the gap below the knob: the nearer end
    norm = (d - rangeAngle) < (2 * kPi - d) ? 1.f : 0.f;
  return vmin + norm * (vmax - vmin);
}

void CKnob::draw(CDrawContext* context) {
  if (pBackground) {
    CRect r = size;
    if (bTransparencyEnabled)
      pBackground->drawTransparent(context, r, offset);
    else
      pBackground->draw(context, r, offset);
  }
  // A pointer line from the centre at the value's angle.
  const float range = vmax - vmin;
  // A zero range would divide by zero; such a knob draws at its start angle.
  const float norm = range != 0 ? (value - vmin) / range : 0.f;
  // Clamping keeps out-of-range values at the ends. The angle falls as the value rises, so the
  // pointer turns clockwise.
  const float a = startAngle - std::min(1.f, std::max(0.f, norm)) * rangeAngle;
  const float cx = size.left + size.width() / 2.f, cy = size.top + size.height() / 2.f;
  // The pointer stops 2 px inside the smaller half-side, so it stays within the control.
  const float rad = std::min(size.width(), size.height()) / 2.f - 2.f;
  context->setFrameColor(kWhiteCColor);
  context->moveTo(CPoint((int32_t)cx, (int32_t)cy));
  // Screen y grows downwards, so the sine is subtracted to keep angles counter-clockwise.
  context->lineTo(CPoint((int32_t)(cx + rad * std::cos(a)), (int32_t)(cy - rad * std::sin(a))));
  setDirty(false);
}

bool CKnob::dragsLinearly(long buttons) const {
  // Alt forces a linear drag for this gesture even when the process-wide mode is circular.
  return (buttons & kAlt) || AEffGUIEditor::getKnobMode() == kLinearMode;
}

float CKnob::pixelsForRange(long buttons) const {
  // Linear: 200 px cover the range, zoomFactor times more with Shift.
  return (buttons & kShift) ? 200.f * zoomFactor : 200.f;
}

void CKnob::mouse(CDrawContext* context, CPoint& where) {
  if (!bMouseEnabled) return;
  long button = context->getMouseButtons();
  if (!(button & kLButton)) return;
  // The exact comparison means only Control plus the left button, with no other modifier, restores
  // the default.
  if (button == (kLButton | kControl)) {
    value = getDefaultValue();
    if (isDirty()) report(listener, context, this);
    return;
  }
  // The drag mode is fixed at the press; pressing or releasing Alt during the drag does not switch
  // between linear and circular.
  const bool linear = dragsLinearly(button);
  const float range = vmax - vmin;
  float start = value;
  // Value per pixel: with a range of 1 and no Shift, 1 / 200 = 0.005, so 200 px of vertical travel
  // cover the whole range.
  float step = range / pixelsForRange(button);
  const CPoint anchor = where;
  CPoint rel = where - size.topLeft();
  float previous = valueFromPoint(rel);
  // Half the range is the largest jump between two pointer reads that still counts as ordinary
  // turning.
  const float guard = range * 0.5f;
  long oldButton = button;
  dragGesture(context, where, false, [&](long buttons) {
    if (linear) {
      // d is positive when the pointer is above the press point, so dragging upwards raises the
      // value.
      const float d = (float)(anchor.v - where.v);
      if (buttons != oldButton) {
        // Re-anchor so that a change of modifiers does not move the value.
        const float s = range / pixelsForRange(buttons);
        // This keeps start + d·step unchanged while the step changes. With d = 40 and step = 0.005
        // the value is start + 0.2; if s is 0.0005, start grows by 40·0.0045 = 0.18, and start +
        // 40·0.0005 still gives the same value.
        start += d * (step - s);
        step = s;
        oldButton = buttons;
      }
      value = start + d * step;
      bounceValue();
    } else {
      rel = where - size.topLeft();
      const float v = valueFromPoint(rel);
      // A jump of more than half the range is the pointer crossing the gap
      // between the ends: pin to the end until it comes back.
      if (previous - v > guard)
        value = vmax;
      else if (v - previous > guard)
        value = vmin;
      else {
        // previous moves only here. While the value is pinned it keeps the last normal reading,
        // and normal tracking resumes once the pointer comes back within half the range of it.
        value = v;
        previous = v;
      }
    }
  });
}

bool CKnob::onWheel(CDrawContext* context, const CPoint& where, float distance) {
  return CControl::onWheel(context, where, distance);
}

long CKnob::onKeyDown(long) { return -1; }

//-------------------------------------------------------------------------------------------
// CAnimKnob

CAnimKnob::CAnimKnob(const CRect& r, CControlListener* l, long t, long sub, long h, CBitmap* background,
                     const CPoint& o)
    : CKnob(r, l, t, background, nullptr, o), subPixmaps(std::max(1L, sub)), heightOfOneImage(h) {}

void CAnimKnob::draw(CDrawContext* context) {
  CPoint where(offset.h, offset.v);
  // Zero or a negative value shows the first image at the offset itself.
  if (value > 0.f) {
    // The largest whole frame not above value * (frames - 1); a value above
    // 1 shows the last frame instead of reading past the strip.
    const long total = heightOfOneImage * (subPixmaps - 1);
    // For images 50 px high with 31 frames, total is 1500. A value of 0.51 gives 765, which rounds
    // down to 750 (frame 15). A value of 1.2 gives 1800, which is cut to 1500, the last frame.
    long p = (long)(value * (float)total);
    // A zero image height would divide by zero; the raw pixel offset is then used as it is.
    if (heightOfOneImage > 0) p = std::min(total, (p / heightOfOneImage) * heightOfOneImage);
    where.v += (int32_t)std::max(0L, p);
  }
  if (pBackground) {
    CRect r = size;
    if (bTransparencyEnabled)
      pBackground->drawTransparent(context, r, where);
    else
      pBackground->draw(context, r, where);
  }
  setDirty(false);
}

//-------------------------------------------------------------------------------------------
// CMovieBitmap

CMovieBitmap::CMovieBitmap(const CRect& r, CControlListener* l, long t, long sub, long h, CBitmap* background,
                           const CPoint& o)
    : CControl(r, l, t, background), offset(o), subPixmaps(std::max(1L, sub)), heightOfOneImage(h) {}

void CMovieBitmap::draw(CDrawContext* context) {
  // The clamp is written back into the stored value, not only used for drawing.
  if (value > 1.f) value = 1.f;
  // Rounds to the nearest frame: with 10 frames, 0.5 gives 4.5 + 0.5 → frame 5. Values of zero or
  // below show frame 0.
  const long frame = value > 0.f ? (long)(value * (float)(subPixmaps - 1) + 0.5f) : 0;
  CPoint where(offset.h, offset.v + (int32_t)(frame * heightOfOneImage));
  if (pBackground) {
    CRect r = size;
    if (bTransparencyEnabled)
      pBackground->drawTransparent(context, r, where);
    else
      pBackground->draw(context, r, where);
  }
  setDirty(false);
}

//-------------------------------------------------------------------------------------------
// Buttons

static void drawState(CControl* c, CBitmap* bg, CDrawContext* context, const CPoint& where) {
  // Without a bitmap, nothing is drawn.
  if (!bg) return;
  CRect r = c->getSize();
  if (c->getTransparency())
    bg->drawTransparent(context, r, where);
  else
    bg->draw(context, r, where);
}

CKickButton::CKickButton(const CRect& r, CControlListener* l, long t, long h, CBitmap* background, const CPoint& o)
    : CControl(r, l, t, background), offset(o), heightOfOneImage(h) {}

void CKickButton::draw(CDrawContext* context) {
  // A two-image strip: the pressed image lies one image height below the offset and is shown from
  // 0.5 upwards.
  drawState(this, pBackground, context,
            CPoint(offset.h, offset.v + (value >= 0.5f ? (int32_t)heightOfOneImage : 0)));
  setDirty(false);
}

void CKickButton::mouse(CDrawContext* context, CPoint& where) {
  if (!bMouseEnabled) return;
  long button = context->getMouseButtons();
  if (!(button & kLButton)) return;
  // The press acts at once (actions hang on it), reported even when the
  // button already showed pressed from outside.
  value = 1.f;
  report(listener, context, this);
  doIdleStuff();
  // While held: pressed inside, released outside, each change reported.
  for (;;) {
    context->getMouseLocation(where);
    button = context->getMouseButtons();
    if (!(button & kLButton)) break;
    // Leaving the rectangle shows the button released without ending the gesture, and coming back
    // shows it pressed again.
    const float v = size.pointInside(where) ? 1.f : 0.f;
    if (v != value) {
      value = v;
      report(listener, context, this);
    }
    doIdleStuff();
  }
  // A release outside was already reported as 0 inside the loop, so only a release inside reports
  // here.
  if (value != 0.f) {
    value = 0.f;
    report(listener, context, this);
  }
  doIdleStuff();
}

CMovieButton::CMovieButton(const CRect& r, CControlListener* l, long t, long h, CBitmap* background,
                           const CPoint& o)
    : CControl(r, l, t, background), offset(o), heightOfOneImage(h) {}

void CMovieButton::draw(CDrawContext* context) {
  drawState(this, pBackground, context,
            CPoint(offset.h, offset.v + (value >= 0.5f ? (int32_t)heightOfOneImage : 0)));
  setDirty(false);
}

// A toggle: flips at the press, reports, and holds until the release.
static void toggleMouse(CControl* c, CControlListener* listener, CDrawContext* context, CPoint& where,
                        const std::function<void()>& begin, const std::function<void()>& end) {
  long button = context->getMouseButtons();
  if (!(button & kLButton)) return;
  // The edit bracket opens before the value changes, so the host sees the change inside it.
  begin();
  // Flips around 0.5: 0.3 becomes 1 and 0.7 becomes 0.
  c->setValue(c->getValue() >= 0.5f ? 0.f : 1.f);
  report(listener, context, c);
  c->doIdleStuff();
  // The loop only waits for the release; moving the pointer does not change the value again.
  for (;;) {
    context->getMouseLocation(where);
    if (!(context->getMouseButtons() & kLButton)) break;
    c->doIdleStuff();
  }
  end();
}

void CMovieButton::mouse(CDrawContext* context, CPoint& where) {
  if (!bMouseEnabled) return;
  toggleMouse(this, listener, context, where, [this] { beginEdit(); }, [this] { endEdit(); });
}

COnOffButton::COnOffButton(const CRect& r, CControlListener* l, long t, CBitmap* background, long s)
    : CControl(r, l, t, background), style(s) {}

void COnOffButton::draw(CDrawContext* context) {
  // The "on" image sits one control height below the top of the bitmap; this button has no offset.
  drawState(this, pBackground, context, CPoint(0, value >= 0.5f ? size.height() : 0));
  setDirty(false);
}

void COnOffButton::mouse(CDrawContext* context, CPoint& where) {
  if (!bMouseEnabled) return;
  toggleMouse(this, listener, context, where, [this] { beginEdit(); }, [this] { endEdit(); });
}

//-------------------------------------------------------------------------------------------
// Switches

CVerticalSwitch::CVerticalSwitch(const CRect& r, CControlListener* l, long t, long sub, long h, long positions,
                                 CBitmap* background, const CPoint& o)
    : CControl(r, l, t, background),
      offset(o),
      subPixmaps(std::max(1L, sub)),
      heightOfOneImage(h),
      iMaxPositions(std::max(1L, positions)) {}

void CVerticalSwitch::draw(CDrawContext* context) {
  // The value is clamped to 0..1 and rounded to a position. With 3 positions, 0.5 → 1.0 + 0.5 →
  // position 1.
  long frame = (long)(std::min(1.f, std::max(0.f, value.load())) * (float)(iMaxPositions - 1) + 0.5f);
  // A strip with fewer images than positions shows its last image for the higher positions.
  frame = std::min(frame, subPixmaps - 1);
  drawState(this, pBackground, context, CPoint(offset.h, offset.v + (int32_t)(frame * heightOfOneImage)));
  setDirty(false);
}

float CVerticalSwitch::valueAt(const CPoint& where) const {
  // A switch with one position, or with no height, always reads 0.
  if (iMaxPositions < 2 || size.height() <= 0) return 0.f;
  // Splits the height into equal bands. With a height of 90 and 3 positions, a point 45 px down
  // gives 45·3/90 = 1, so the value is 1/2 = 0.5. Points above or below the control clamp to the
  // first or last band.
  long pos = (long)(where.v - size.top) * iMaxPositions / size.height();
  pos = std::min(iMaxPositions - 1, std::max(0L, pos));
  return (float)pos / (float)(iMaxPositions - 1);
}

void CVerticalSwitch::mouse(CDrawContext* context, CPoint& where) {
  if (!bMouseEnabled) return;
  long button = context->getMouseButtons();
  if (!(button & kLButton)) return;
  // Command-click restores the default, as on knobs: no edit bracket.
  if (button == (kLButton | kControl)) {
    value = getDefaultValue();
    if (isDirty()) report(listener, context, this);
    return;
  }
  beginEdit();
  // The body runs at least once, so a plain click sets the position under the press. The pass that
  // finds the button up still applies the position read on the pass before, and then ends.
  do {
    button = context->getMouseButtons();
    value = valueAt(where);
    if (isDirty()) report(listener, context, this);
    context->getMouseLocation(where);
    doIdleStuff();
  } while (button & kLButton);
  endEdit();
}

CHorizontalSwitch::CHorizontalSwitch(const CRect& r, CControlListener* l, long t, long sub, long h, long positions,
                                     CBitmap* background, const CPoint& o)
    : CVerticalSwitch(r, l, t, sub, h, positions, background, o) {}

float CHorizontalSwitch::valueAt(const CPoint& where) const {
  if (iMaxPositions < 2 || size.width() <= 0) return 0.f;
  // The same banding as the vertical switch, along x and the width.
  long pos = (long)(where.h - size.left) * iMaxPositions / size.width();
  pos = std::min(iMaxPositions - 1, std::max(0L, pos));
  return (float)pos / (float)(iMaxPositions - 1);
}

//-------------------------------------------------------------------------------------------
// Sliders

CSlider::CSlider(const CRect& r, CControlListener* l, long t, long iMinPos, long iMaxPos, CBitmap* handle,
                 CBitmap* background, const CPoint& o, long s)
    : CControl(r, l, t, background), pHandle(handle), offset(o), style(s) {
  if (pHandle) pHandle->remember();
  // A size of 1 keeps the handle arithmetic defined when there is no handle bitmap.
  widthOfSlider = pHandle ? pHandle->getWidth() : 1;
  heightOfSlider = pHandle ? pHandle->getHeight() : 1;
  widthControl = size.width();
  heightControl = size.height();
  if (style & kHorizontal) {
    // The travel start is stored relative to the control's own left or top edge.
    minPos = iMinPos - size.left;
  } else {
    minPos = iMinPos - size.top;
  }
  // The travel length in pixels. For example, iMinPos 10 and iMaxPos 110 give 100.
  rangeHandle = iMaxPos - iMinPos;
}

CSlider::~CSlider() {
  delete pOScreen;
  if (pHandle) pHandle->forget();
}

void CSlider::attached(CFrame* frame) {
  CControl::attached(frame);
  delete pOScreen;
  // A new offscreen of the control's size is made each time the slider is attached; any earlier
  // one is deleted first.
  pOScreen = new COffscreenContext(frame, widthControl, heightControl, kBlackCColor);
}

void CSlider::removed(CFrame* frame) {
  // Deleted before the base removal, while the frame it was made for still exists.
  delete pOScreen;
  pOScreen = nullptr;
  CControl::removed(frame);
}

float CSlider::normalisedForDrawing() const {
  // With kLeft or kTop, value 0 sits at the start of the travel. Otherwise the value is inverted:
  // 0.25 draws at 0.75 of the travel, so higher values lie further up or left.
  return (style & (kLeft | kTop)) ? value.load() : 1.f - value.load();
}

long CSlider::getHandlePosition() const {
  const long pos = (isHorizontal() ? offsetHandle.h : offsetHandle.v) + (long)(normalisedForDrawing() * rangeHandle);
  const long start = (isHorizontal() ? offsetHandle.h : offsetHandle.v) + minPos;
  // Never reports a position before the start of the travel.
  return std::max(start, pos);
}

void CSlider::draw(CDrawContext* context) {
  COffscreenContext* os = pOScreen;
  // When the slider has its own offscreen, this temporary is made with no size and is left unused.
  COffscreenContext temp(pParent, pOScreen ? 0 : widthControl, pOScreen ? 0 : heightControl, kBlackCColor);
  if (!os) os = &temp;
  if (pBackground) {
    // Drawing happens in the offscreen's coordinates, so the control's top-left is at 0,0 there.
    CRect r(0, 0, widthControl, heightControl);
    if (bTransparencyEnabled)
      pBackground->drawTransparent(os, r, offset);
    else
      pBackground->draw(os, r, offset);
  }
  if (pHandle) {
    const long norm = (long)(normalisedForDrawing() * rangeHandle);
    CRect h;
    long start, end;
    if (isHorizontal()) {
      h = CRect(offsetHandle.h + norm, offsetHandle.v, offsetHandle.h + norm + widthOfSlider,
                offsetHandle.v + heightOfSlider);
      start = offsetHandle.h + minPos;
      end = start + rangeHandle + widthOfSlider;
      // Cuts the handle rectangle to the travel plus one handle width, so a handle past the travel
      // is drawn shorter, not outside it.
      if (h.left < start) h.left = start;
      if (h.right > end) h.right = end;
    } else {
      h = CRect(offsetHandle.h, offsetHandle.v + norm, offsetHandle.h + widthOfSlider,
                offsetHandle.v + norm + heightOfSlider);
      start = offsetHandle.v + minPos;
      end = start + rangeHandle + heightOfSlider;
      if (h.top < start) h.top = start;
      if (h.bottom > end) h.bottom = end;
    }
    if (bDrawTransparentEnabled)
      pHandle->drawTransparent(os, h, CPoint(0, 0));
    else
      pHandle->draw(os, h, CPoint(0, 0));
  }
  // The finished picture goes onto the window at the control's place in one copy.
  os->copyFrom(context, size, CPoint(0, 0));
  setDirty(false);
}

bool CSlider::pressDelta(const CPoint& where, long& delta) const {
  // delta is the pointer coordinate that maps to the start of the travel.
  delta = isHorizontal() ? size.left + offsetHandle.h : size.top + offsetHandle.v;
  // Without free click, a press must hit the handle, and the grab offset inside it is added, so
  // the handle does not jump to the pointer.
  if (!bFreeClick) {
    const long norm = (long)(normalisedForDrawing() * rangeHandle);
    CRect h;
    if (isHorizontal())
      h = CRect(size.left + offsetHandle.h + norm, size.top + offsetHandle.v,
                size.left + offsetHandle.h + norm + widthOfSlider, size.top + offsetHandle.v + heightOfSlider);
    else
      h = CRect(size.left + offsetHandle.h, size.top + offsetHandle.v + norm,
                size.left + offsetHandle.h + widthOfSlider, size.top + offsetHandle.v + norm + heightOfSlider);
    // Edges count as inside.
    if (where.h < h.left || where.h > h.right || where.v < h.top || where.v > h.bottom) return false;
    // For example, a handle at x 150 pressed at x 156 adds 6. Keeping the press point 6 px into
    // the handle leaves the value as it was.
    delta += isHorizontal() ? where.h - h.left : where.v - h.top;
  } else {
    // With free click, the pointer lands just left of or above the handle's centre.
    delta += (isHorizontal() ? widthOfSlider : heightOfSlider) / 2 - 1;
  }
  return true;
}

void CSlider::mouse(CDrawContext* context, CPoint& where) {
  if (!bMouseEnabled) return;
  long button = context->getMouseButtons();
  // The reset is checked before the left-button test; the exact comparison already requires the
  // left button.
  if (button == (kLButton | kControl)) {
    value = getDefaultValue();
    if (isDirty()) report(listener, context, this);
    return;
  }
  if (!(button & kLButton)) return;
  long delta;
  // A press off the handle, without free click, is ignored entirely: no value change and no drag.
  if (!pressDelta(where, delta)) return;
  float oldVal = value;
  long oldButton = button;
  // A slider with no travel divides by 1 instead of 0.
  const float range = rangeHandle != 0 ? (float)rangeHandle : 1.f;
  dragGesture(context, where, true, [&](long buttons) {
    // Shift zooms: the value moves zoomFactor times slower from where it was
    // when Shift went down.
    if (buttons != oldButton && (buttons & kShift)) {
      oldVal = value;
      oldButton = buttons;
    } else if (!(buttons & kShift)) {
      oldVal = value;
    }
    // Pointer to value: with delta 110 and a travel of 100, x 160 gives 0.5.
    float v = (float)((isHorizontal() ? where.h : where.v) - delta) / range;
    if (style & (kRight | kBottom)) v = 1.f - v;
    // Shift scales the pointer's movement away from oldVal. If zoomFactor is 10, oldVal is 0.5 and
    // the pointer reads 0.6, the value becomes 0.51.
    if (buttons & kShift) v = oldVal + (v - oldVal) / zoomFactor;
    value = v;
    bounceValue();
  });
}

bool CSlider::onWheel(CDrawContext* context, const CPoint& where, float distance) {
  return CControl::onWheel(context, where, distance);
}

CVerticalSlider::CVerticalSlider(const CRect& r, CControlListener* l, long t, long iMinPos, long iMaxPos,
                                 CBitmap* handle, CBitmap* background, const CPoint& o, long s)
    : CSlider(r, l, t, iMinPos, iMaxPos, handle, background, o, (s & ~kHorizontal) | kVertical) {}

//-------------------------------------------------------------------------------------------
// Text views

void drawTextBoxFrame(CDrawContext* context, const CRect& r, long style, const CColor& backColor,
                      const CColor& frameColor, bool bFill) {
  // The fill and a one-pixel border are drawn only when filling; with a 3D style the bevel below
  // takes the border's place.
  if (bFill) {
    context->setFillColor(backColor);
    context->fillRect(r);
    if (!(style & (k3DIn | k3DOut))) {
      context->setFrameColor(frameColor);
      context->drawRect(r);
    }
  }
  if (style & (k3DIn | k3DOut)) {
    // k3DIn draws the top and left edges in the back colour and the bottom and right in the frame
    // colour; k3DOut swaps them.
    context->setFrameColor((style & k3DIn) ? backColor : frameColor);
    context->moveTo(CPoint(r.left, r.bottom));
    context->lineTo(CPoint(r.left, r.top));
    // right + 1 makes the top edge reach the corner pixel that the right edge starts below.
    context->lineTo(CPoint(r.right + 1, r.top));
    context->setFrameColor((style & k3DIn) ? frameColor : backColor);
    context->moveTo(CPoint(r.right, r.top + 1));
    context->lineTo(CPoint(r.right, r.bottom));
    context->lineTo(CPoint(r.left, r.bottom));
  }
}

void drawTextBoxText(CDrawContext* context, const CRect& r, const char* text, long style, CFont font, CTxtFace face,
                     const CColor& fontColor, const CColor& backColor, const CColor& shadowColor,
                     CHoriTxtAlign align, bool bTextTransparent) {
  if (style & kNoTextStyle) return;
  // A size of 0 selects the font's standard pixel size when drawing.
  context->setFont(font, 0, face);
  context->setFillColor(backColor);
  // An opaque string fills its rectangle with the back colour before the glyphs are drawn.
  const short opaque = bTextTransparent ? 0 : 1;
  if (style & kShadowText) {
    CRect s = r;
    // The shadow is drawn 1 px down and right, and first, so the text covers it.
    s.offset(1, 1);
    context->setFontColor(shadowColor);
    context->drawString(text, s, opaque, align);
  }
  context->setFontColor(fontColor);
  context->drawString(text, r, opaque, align);
}

// A display has no listener and tag 0; the subclasses that edit set these themselves.
CParamDisplay::CParamDisplay(const CRect& r, CBitmap* background, long s) : CControl(r, nullptr, 0, background), style(s) {
  backOffset = CPoint(0, 0);
}

void CParamDisplay::drawText(CDrawContext* context, const char* text, bool withPicture, bool applyFace) {
  // The view counts as drawn even though nothing is painted.
  if (style & kNoDrawStyle) {
    setDirty(false);
    return;
  }
  const int32_t w = size.width(), h = size.height();
  // Each draw builds a fresh offscreen of the control's size, then copies it to the window in one
  // step.
  COffscreenContext os(pParent, w, h, kBlackCColor);
  const CRect r(0, 0, w, h);
  if (withPicture && pBackground) {
    CRect rr = r;
    if (bTransparencyEnabled)
      pBackground->drawTransparent(&os, rr, backOffset);
    else
      pBackground->draw(&os, rr, backOffset);
  }
  // Fills only when no picture was drawn. Without a background bitmap, asking for a picture still
  // fills unless transparency is on. Not asking for a picture always fills.
  const bool bFill = !(withPicture && pBackground) && (!withPicture || !bTransparencyEnabled);
  drawTextBoxFrame(&os, r, style, backColor, frameColor, bFill);
  if (text)
    drawTextBoxText(&os, r, text, style, fontID, applyFace ? txtFace : kNormalFace, fontColor, backColor, shadowColor,
                    horiTxtAlign, bTextTransparencyEnabled);
  os.copyFrom(context, size, CPoint(0, 0));
  setDirty(false);
}

void CParamDisplay::draw(CDrawContext* context) {
  char text[256];
  if (stringConvert)
    stringConvert(value, text);
  else
    std::snprintf(text, sizeof text, "%2.2f", (double)value);
  // Terminates the buffer even if stringConvert filled all of it; the default format gives, for
  // example, "0.50" for 0.5.
  text[255] = 0;
  drawText(context, text, true, true);
}

CTextEdit::CTextEdit(const CRect& r, CControlListener* l, long t, const char* txt, CBitmap* background, long s)
    : CParamDisplay(r, background, s) {
  listener = l;
  tag = t;
  text[0] = 0;
  if (txt) setText(txt);
}

void CTextEdit::setText(const char* txt) {
  char bounded[256];
  // snprintf cuts the text at 255 characters plus the terminator; a null pointer becomes an empty
  // string.
  std::snprintf(bounded, sizeof bounded, "%s", txt ? txt : "");
  // Setting the same text leaves the dirty flag alone, so no redraw is asked for.
  if (std::strcmp(text, bounded) == 0) return;
  std::memcpy(text, bounded, sizeof text);
  setDirty(true);
}

void CTextEdit::getText(char* txt) const {
  // The caller's buffer must hold 256 bytes.
  if (txt) std::snprintf(txt, 256, "%s", text);
}

void CTextEdit::draw(CDrawContext* context) { drawText(context, text, true, true); }

void CTextEdit::mouse(CDrawContext* context, CPoint&) {
  if (!bMouseEnabled) return;
  if (!(context->getMouseButtons() & kLButton)) return;
  CInputSource* in = pParent ? pParent->getInputSource() : nullptr;
  if (!in) return;
  std::string s = text;
  // The frame's input source edits a copy; only an accepted edit replaces the text and is
  // reported.
  if (in->editText(pParent, size, s)) {
    setText(s.c_str());
    setDirty(true);
    report(listener, context, this);
  }
  // The box is redrawn even when the edit is cancelled, to repaint what the edit covered.
  setDirty(true);
  draw(context);
}

COptionMenu::COptionMenu(const CRect& r, CControlListener* l, long t, CBitmap* background, CBitmap* click, long s)
    : CParamDisplay(r, background, s), bgWhenClick(click) {
  listener = l;
  tag = t;
  value = 0.f;
}

bool COptionMenu::addEntry(const char* txt, long index) {
  // Entries are cut to 255 characters. "-" is a separator, which the selection index does not
  // count.
  std::string s = txt ? std::string(txt).substr(0, 255) : std::string();
  // An index out of range, including −1, appends; any other index inserts before that entry.
  if (index < 0 || index >= (long)entries.size())
    entries.push_back(s);
  else
    entries.insert(entries.begin() + index, s);
  // The first selectable entry selects index 0 when nothing is selected yet.
  if (currentIndex < 0 && s != "-") currentIndex = 0;
  return true;
}

bool COptionMenu::removeEntry(long index) {
  if (index < 0 || index >= (long)entries.size()) return false;
  // Only the entry is removed; the current index is not changed.
  entries.erase(entries.begin() + index);
  return true;
}

bool COptionMenu::removeAllEntry() {
  entries.clear();
  currentIndex = -1;
  return true;
}

bool COptionMenu::setCurrent(long index) {
  long selectable = 0;
  for (const auto& e : entries)
    if (e != "-") ++selectable;
  // The index counts selectable entries only. For "A", "-", "B" there are 2, and index 1 is "B".
  if (index < 0 || index >= selectable) return false;
  currentIndex = index;
  value = (float)index;
  setDirty();
  return true;
}

bool COptionMenu::getEntry(long index, char* txt) const {
  if (!txt) return false;
  // Unlike the selection, this index counts every entry, separators included.
  if (index < 0 || index >= (long)entries.size()) {
    txt[0] = 0;
    return false;
  }
  std::snprintf(txt, 256, "%s", entries[(size_t)index].c_str());
  return true;
}

void COptionMenu::draw(CDrawContext* context) {
  if (size.isEmpty()) {
    setDirty(false);
    return;
  }
  std::string current;
  long sel = 0;
  for (const auto& e : entries) {
    if (e == "-") continue;
    // Finds the currentIndex-th entry that is not a separator. An index of −1, or one past the
    // end, leaves the text empty.
    if (sel++ == currentIndex) current = e;
  }
  drawText(context, current.c_str(), true, true);
}

void COptionMenu::mouse(CDrawContext* context, CPoint& where) {
  if (!bMouseEnabled) return;
  // The menu is up only while a button is held: a call after the release
  // opens nothing.
  if (!(context->getMouseButtons() & (kLButton | kRButton))) return;
  CInputSource* in = pParent ? pParent->getInputSource() : nullptr;
  if (!in) return;
  // Makes itself the modal view only if it is in the frame and no other view holds the modal slot.
  const bool modal = pParent && pParent->isChild(this) && !pParent->getModalView();
  if (modal) pParent->setModalView(this);
  const int r = in->popupMenu(pParent, where, entries, (int)currentIndex);
  // Clears the modal slot only if it still holds this menu, so a view that took it during the
  // popup keeps it.
  if (modal && pParent->getModalView() == this) pParent->setModalView(nullptr);
  lastResult = r;
  // A negative result is a cancelled menu; the value and the selection stay as they were.
  if (r >= 0) {
    currentIndex = r;
    value = (float)r;
    report(listener, context, this);
  }
}

void COptionMenu::looseFocus(CDrawContext*) {
  if (pParent && pParent->getFocusView() == this) pParent->setFocusView(nullptr);
}

//-------------------------------------------------------------------------------------------
// Splash screen

CSplashScreen::CSplashScreen(const CRect& r, CControlListener* l, long t, CBitmap* background, const CRect& display,
                             const CPoint& o)
    : CControl(r, l, t, background), toDisplay(display), keepSize(r), offset(o) {
  value = 0.f;
}

CRect CSplashScreen::getMouseArea() const { return size; }

void CSplashScreen::draw(CDrawContext* context) {
  if (bShown && pBackground) {
    CRect r = toDisplay;
    pBackground->draw(context, r, offset);
  }
  setDirty(false);
}

void CSplashScreen::mouse(CDrawContext* context, CPoint&) {
  if (!bMouseEnabled) return;
  if (!(context->getMouseButtons() & (kLButton | kRButton))) return;
  if (!bShown) {
    bShown = true;
    value = 1.f;
    // While shown, the control takes the display rectangle as its size, so a click anywhere on the
    // splash closes it.
    size = toDisplay;
    if (pParent) pParent->setModalView(this);
    draw(context);
  } else {
    bShown = false;
    value = 0.f;
    size = keepSize;
    if (pParent) {
      if (pParent->getModalView() == this) pParent->setModalView(nullptr);
      // Asks the frame to redraw what lay under the splash, after the size is back to the
      // original.
      pParent->drawRect(context, toDisplay);
    }
  }
  // Each click reports, once when the splash is shown and once when it is hidden.
  report(listener, context, this);
}
