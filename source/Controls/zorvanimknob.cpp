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

bool CZorvAnimKnob::dragsLinearly(long buttons) const {
  return ((buttons & kLButton) && (buttons & kAlt)) || bKnobMode;
}

float CZorvAnimKnob::pixelsForRange(long buttons) const {
  // Linear: 100 px cover the whole range, 400 px with Shift.
  return (buttons & kShift) ? 400.f : 100.f;
}

// The tool tip follows the drag: shown (forced) at the press, redrawn with
// each change, hidden at the release.
void CZorvAnimKnob::dragStarted(CDrawContext* context) {
  if (bTipMode) showToolTip(context, true);
}

void CZorvAnimKnob::dragChanged(CDrawContext* context) {
  if (bTipMode) showToolTip(context, false);
}

void CZorvAnimKnob::dragEnded(CDrawContext* context) {
  if (bTipMode && readOut) readOut->hide(context, (int)tag);
}
