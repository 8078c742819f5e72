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

// The tool tip follows the drag of CSlider's gesture. It is forced at the
// press: otherwise a second press at the same value would show no tool tip
// until the value moved.
void CZorvVerticalSlider::dragStarted(CDrawContext* context) {
  if (bTipMode) showToolTip(context, true);
}

void CZorvVerticalSlider::dragChanged(CDrawContext* context) {
  if (bTipMode) showToolTip(context, false);
}

void CZorvVerticalSlider::dragEnded(CDrawContext* context) {
  if (bTipMode && readOut) readOut->hide(context, (int)tag);
}
