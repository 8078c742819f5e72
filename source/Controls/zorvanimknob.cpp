#include "Controls/zorvanimknob.h"

#include <algorithm>

CZorvAnimKnob::CZorvAnimKnob(const CRect& r, CControlListener* l, int t, int sub, int h, CBitmap* background, const CPoint& o,
                             CZorvParameterDisplay* ro, bool tipOnRight, AudioEffect* e)
    : CAnimKnob(r, l, t, sub, h, background, o),
      bTipMode(false),
      bKnobMode(false),
      toolTipSource(-1),
      readOut(ro),
      effect(e) {
  const long pictureWidth = background ? background->getWidth() : r.width();
  toolTipRect = zorvToolTipRect(r, pictureWidth, r.top + h / 2, tipOnRight);
  toolTipText[0] = displayText[0] = labelText[0] = 0;
}

void CZorvAnimKnob::setToolTipSource(int index) {
  toolTipSource = index;
  if (index == -1) bTipMode = false;
}

void CZorvAnimKnob::draw(CDrawContext* context) {
  CPoint where(0, 0);
  if (value > 0.f) {
    // The largest whole frame not above value * (frames - 1) frame heights;
    // a value above 1 stays on the last frame rather than reading past the
    // strip.
    const long total = heightOfOneImage * (subPixmaps - 1);
    long p = (long)(value * (float)total);
    if (p >= total)
      p = total;
    else if (heightOfOneImage > 0)
      p = (p / heightOfOneImage) * heightOfOneImage;
    where.v = (int32_t)std::max(0L, p);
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

void CZorvAnimKnob::showToolTip(CDrawContext* context, bool force) {
  if (!readOut) return;
  zorvFormatToolTip(effect, toolTipSource, displayText, labelText, toolTipText);
  readOut->setRect(toolTipRect);
  readOut->setText(toolTipText);
  if (force) readOut->setDirty(true);
  readOut->draw(context);
}

void CZorvAnimKnob::mouse(CDrawContext* context, CPoint& where) {
  if (!bMouseEnabled) return;
  long button = context->getMouseButtons();
  if (!(button & kLButton)) return;
  if (button == (kLButton | kControl)) {
    // Command-click: the default, reported only if it changes what is shown.
    value = getDefaultValue();
    if (isDirty() && listener) listener->valueChanged(context, this);
    return;
  }
  const bool linear = ((button & kLButton) && (button & kAlt)) || bKnobMode;
  const float range = vmax - vmin;
  // Linear: 100 px cover the whole range, 400 px with Shift.
  auto stepFor = [range](long b) { return (b & kShift) ? range / 400.f : range / 100.f; };
  float start = value;
  float step = stepFor(button);
  const CPoint anchor = where;
  CPoint rel = where - size.topLeft();
  float previous = linear ? 0.f : valueFromPoint(rel);
  const float guard = range * 0.5f;

  if (CFrame* f = getFrame()) f->beginEdit(tag);
  if (bTipMode) showToolTip(context, true);

  long oldButton = button;
  for (;;) {
    button = context->getMouseButtons();
    if (linear) {
      const float d = (float)(anchor.v - where.v);
      if (button != oldButton) {
        // Re-anchor so that a change of modifiers does not move the value.
        const float s = stepFor(button);
        start += d * (step - s);
        step = s;
        oldButton = button;
      }
      value = start + d * step;
      if (value > vmax)
        value = vmax;
      else if (value < vmin)
        value = vmin;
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
        value = v;
        previous = v;
      }
    }
    if (isDirty()) {
      if (listener) listener->valueChanged(context, this);
      if (bTipMode) showToolTip(context, false);
    }
    context->getMouseLocation(where);
    doIdleStuff();
    if (!(button & kLButton)) break;
  }
  if (bTipMode && readOut) readOut->hide(context, (int)tag);
  if (CFrame* f = getFrame()) f->endEdit(tag);
}
