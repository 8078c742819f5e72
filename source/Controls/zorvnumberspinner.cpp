/*
 * Two whole-number controls, a row of digit pictures and a "%02d:" text, share one drag routine.
 * It turns the vertical distance from the press point into a value, clamps it to the control's
 * range and writes it straight into the control's value. The listener hears of each change. The
 * digit spinner owns one 11-frame picture per digit. The text spinner notes the value on any
 * thread and builds its text only when drawn or read.
 */
#include "Controls/zorvnumberspinner.h"

#include <cmath>
#include <cstdio>

void zorvSpinnerMouse(CControl* c, CAtomicFloat& value, CDrawContext* context, CPoint& where) {
  if (!c->getMouseEnabled()) return;
  long button = context->getMouseButtons();
  if (!(button & kLButton)) return;
  CControlListener* listener = c->getListener();
  // Exactly Control with the left button, no other modifier, restores the default instead of
  // dragging.
  if (button == (kLButton | kControl)) {
    value = c->getDefaultValue();
    if (c->isDirty() && listener) listener->valueChanged(context, c);
    return;
  }
  const float range = c->getMax() - c->getMin();
  // Step per pixel: 200 px cover the whole range, 600 px with Shift.
  auto stepFor = [range](long b) { return (b & kShift) ? range / 600.f : range / 200.f; };
  float start = value;
  float step = stepFor(button);
  const CPoint anchor = where;
  long oldButton = button;
  CFrame* frame = c->getFrame();
  if (frame) frame->beginEdit(c->getTag());
  for (;;) {
    button = context->getMouseButtons();
    // Positive when the mouse is above the press point, so dragging up raises the value.
    const float d = (float)(anchor.v - where.v);
    if (button != oldButton) {
      const float s = stepFor(button);
      // Re-bases start so the value at the current spot stays put when Shift changes: range 1, d =
      // 50, going from 1/200 to 1/600 adds 50 x 2/600 = 1/6 to start, and 1/6 + 50/600 = 0.25, as
      // before.
      start += d * (step - s);
      step = s;
      oldButton = button;
    }
    float v = start + d * step;
    if (v > c->getMax())
      v = c->getMax();
    else if (v < c->getMin())
      v = c->getMin();
    value = v;
    // The listener is told only when the store changed the value.
    if (c->isDirty() && listener) listener->valueChanged(context, c);
    context->getMouseLocation(where);
    c->doIdleStuff();
    // The button state was read at the top of this pass, so the value at the release point is
    // written once before the loop ends.
    if (!(button & kLButton)) break;
  }
  if (frame) frame->endEdit(c->getTag());
}

//-------------------------------------------------------------------------------------------

CZorvNumberSpinner::CZorvNumberSpinner(const CRect& r, CControlListener* l, int t, int count, int mn, int mx, int h,
                                       int w, CBitmap** pictures)
    : CControl(r, l, t, nullptr),
      digits(nullptr),
      digitCount(count > 0 ? count : 0),
      minimum(mn),
      maximum(mx),
      heightOfOneImage(h),
      digitWidth(w) {
  digits = new CMovieBitmap*[(size_t)digitCount];
  for (int j = 0; j < digitCount; ++j) {
    CRect dr(r.left + j * w, r.top, r.left + (j + 1) * w, r.bottom);
    // Each digit is its own 11-frame picture, w pixels wide, placed left to right and given no
    // listener.
    digits[j] = new CMovieBitmap(dr, nullptr, 0, 11, h, pictures ? pictures[j] : nullptr, CPoint(0, 0));
    digits[j]->setValue(1.f);
  }
  value = 1.f;
  updateDigits();
}

CZorvNumberSpinner::~CZorvNumberSpinner() {
  for (int j = 0; j < digitCount; ++j)
    if (digits[j]) digits[j]->forget();
  delete[] digits;
}

void CZorvNumberSpinner::updateDigits() {
  // Digit by digit from the left, without rounding n: d x 0.1 + 0.049 shows
  // frame d, the 0.049 keeping rounding away from the neighbouring digit. A
  // number wider than the row puts a value above 1 into the leftmost digit,
  // which shows the last frame ("above 9").
  const double n = minimum + (double)value * (maximum - minimum);
  double previous = 0;
  // Example, two digits and n = 37: first p = 10, q = 30, d = 3, frame value 0.349; then p = 1, q
  // = 37, d = 7, frame value 0.749.
  for (int i = digitCount; i >= 1; --i) {
    const double p = std::pow(10.0, i - 1);
    const double q = std::floor(n / p) * p;
    const double d = (q - previous) / p;
    digits[digitCount - i]->setValue((float)d * 0.1f + 0.049f);
    previous = q;
  }
}

void CZorvNumberSpinner::setValue(float v) {
  value = v;
  // The digits are recomputed only when the control is dirty after the store.
  if (isDirty()) updateDigits();
}

void CZorvNumberSpinner::updateDisplay() { updateDigits(); }

void CZorvNumberSpinner::draw(CDrawContext* context) {
  // The digits are drawn directly here and are not attached to the frame themselves.
  for (int j = 0; j < digitCount; ++j) digits[j]->draw(context);
  setDirty(false);
}

void CZorvNumberSpinner::mouse(CDrawContext* context, CPoint& where) { zorvSpinnerMouse(this, value, context, where); }

//-------------------------------------------------------------------------------------------

CZorvTextNumberSpinner::CZorvTextNumberSpinner(const CRect& r, CControlListener* l, int t, int mn, int mx,
                                               CBitmap* background, long s)
    : CControl(r, l, t, background),
      horiTxtAlign(kCenterText),
      style(s),
      fontID(kNormalFont),
      txtFace(kNormalFace),
      fontColor(kWhiteCColor),
      backColor(kBlackCColor),
      frameColor(kBlackCColor),
      shadowColor(kBlackCColor),
      offset(0, 0),
      bTextTransparencyEnabled(true),
      minimum(mn),
      maximum(mx) {
  text[0] = 0;
  requestText();
  formatText();
  if (style & kNoDrawStyle) setDirty(false);
}

void CZorvTextNumberSpinner::requestText() {
  // The value is stored before the flag is released, so formatText, which takes the flag with
  // acquire ordering, reads this value or a later one.
  textValue = value.load();
  textStale.store(true, std::memory_order_release);
}

void CZorvTextNumberSpinner::formatText() {
  if (!textStale.exchange(false, std::memory_order_acq_rel)) return;
  // Truncates, e.g. 0..59 with 0.5: 0 + (int)29.5 = 29, giving "29:".
  std::snprintf(text, sizeof text, "%02d:", minimum + (int)(textValue * (float)(maximum - minimum)));
}

const char* CZorvTextNumberSpinner::getText() {
  formatText();
  return text;
}

void CZorvTextNumberSpinner::setValue(float v) {
  value = v;
  if (isDirty()) requestText();
}

void CZorvTextNumberSpinner::updateDisplay() { requestText(); }

void CZorvTextNumberSpinner::setFont(CFont f) {
  // Each setter marks the control for redrawing only when the setting changes.
  if (f != fontID) setDirty();
  fontID = f;
}
void CZorvTextNumberSpinner::setFontColor(CColor c) {
  if (c != fontColor) setDirty();
  fontColor = c;
}
void CZorvTextNumberSpinner::setBackColor(CColor c) {
  if (c != backColor) setDirty();
  backColor = c;
}
void CZorvTextNumberSpinner::setFrameColor(CColor c) {
  if (c != frameColor) setDirty();
  frameColor = c;
}
void CZorvTextNumberSpinner::setShadowColor(CColor c) {
  if (c != shadowColor) setDirty();
  shadowColor = c;
}
void CZorvTextNumberSpinner::setHoriAlign(CHoriTxtAlign a) {
  if (a != horiTxtAlign) setDirty();
  horiTxtAlign = a;
}
// The offset and the text transparency do not mark the control for redrawing.
void CZorvTextNumberSpinner::setBackOffset(const CPoint& p) { offset = p; }
void CZorvTextNumberSpinner::setStyle(long s) {
  if (s == style) return;
  style = s;
  setDirty();
}
void CZorvTextNumberSpinner::setTxtFace(CTxtFace f) {
  if (f != txtFace) setDirty();
  txtFace = f;
}
void CZorvTextNumberSpinner::setTextTransparency(bool t) { bTextTransparencyEnabled = t; }

void CZorvTextNumberSpinner::draw(CDrawContext* context) {
  // The text is brought up to date even when nothing is drawn, so getText stays current.
  formatText();
  if (style & kNoDrawStyle) {
    setDirty(false);
    return;
  }
  const int32_t w = size.width(), h = size.height();
  // Everything is composed in an offscreen of the control's size, then copied into place in one
  // step.
  COffscreenContext os(getFrame(), w, h, kBlackCColor);
  const CRect r(0, 0, w, h);
  if (pBackground) {
    CRect rr = r;
    if (bTransparencyEnabled)
      pBackground->drawTransparent(&os, rr, offset);
    else
      pBackground->draw(&os, rr, offset);
  }
  // The box is filled only when there is neither a background picture nor transparency.
  drawTextBoxFrame(&os, r, style, backColor, frameColor, !pBackground && !bTransparencyEnabled);
  drawTextBoxText(&os, r, text, style, fontID, txtFace, fontColor, backColor, shadowColor, horiTxtAlign,
                  bTextTransparencyEnabled);
  os.copyFrom(context, size, CPoint(0, 0));
  setDirty(false);
}

void CZorvTextNumberSpinner::mouse(CDrawContext* context, CPoint& where) {
  zorvSpinnerMouse(this, value, context, where);
}
