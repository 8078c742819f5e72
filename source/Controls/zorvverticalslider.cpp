#include "Controls/zorvverticalslider.h"

CZorvVerticalSlider::CZorvVerticalSlider(const CRect& r, CControlListener* l, int t, int minPos, int maxPos,
                                         CBitmap* handle, CBitmap* background, const CPoint& o, int s,
                                         CZorvParameterDisplay* ro, AudioEffect* e)
    : CVerticalSlider(r, l, t, minPos, maxPos, handle, background, o, s),
      bTipMode(false),
      toolTipSource(-1),
      readOut(ro),
      effect(e) {
  const long w = background ? background->getWidth() : r.width();
  const long h = background ? background->getHeight() : r.height();
  // Always to the right of the track picture.
  toolTipRect = zorvToolTipRect(r, w, r.top + h / 2, true);
  toolTipText[0] = displayText[0] = labelText[0] = 0;
}

void CZorvVerticalSlider::setToolTipSource(int index) {
  toolTipSource = index;
  if (index == -1) bTipMode = false;
}

void CZorvVerticalSlider::draw(CDrawContext* context) { CVerticalSlider::draw(context); }

void CZorvVerticalSlider::showToolTip(CDrawContext* context, bool force) {
  if (!readOut) return;
  zorvFormatToolTip(effect, toolTipSource, displayText, labelText, toolTipText);
  readOut->setRect(toolTipRect);
  readOut->setText(toolTipText);
  if (force) readOut->setDirty(true);
  readOut->draw(context);
}

void CZorvVerticalSlider::mouse(CDrawContext* context, CPoint& where) {
  if (!bMouseEnabled) return;
  long button = context->getMouseButtons();
  if (button == (kLButton | kControl)) {
    value = getDefaultValue();
    if (isDirty() && listener) listener->valueChanged(context, this);
    return;
  }
  if (!(button & kLButton)) return;
  long delta;
  if (!pressDelta(where, delta)) return;
  float oldVal = value;
  long oldButton = button;
  const float range = rangeHandle != 0 ? (float)rangeHandle : 1.f;
  if (CFrame* f = getFrame()) f->beginEdit(tag);
  // The box is forced at the press, as the knob does: otherwise a second
  // press at the same value would show no tool tip until the value moved.
  if (bTipMode) showToolTip(context, true);
  for (;;) {
    button = context->getMouseButtons();
    if (!(button & kLButton)) break;
    if (button != oldButton && (button & kShift)) {
      oldVal = value;
      oldButton = button;
    } else if (!(button & kShift)) {
      oldVal = value;
    }
    float v = (float)((isHorizontal() ? where.h : where.v) - delta) / range;
    if (style & (kRight | kBottom)) v = 1.f - v;
    if (button & kShift) v = oldVal + (v - oldVal) / zoomFactor;
    value = v;
    bounceValue();
    if (isDirty()) {
      if (listener) listener->valueChanged(context, this);
      if (bTipMode) showToolTip(context, false);
    }
    context->getMouseLocation(where);
    doIdleStuff();
  }
  if (bTipMode && readOut) readOut->hide(context, (int)tag);
  if (CFrame* f = getFrame()) f->endEdit(tag);
}
