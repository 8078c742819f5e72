/*
 * Draws the enabled picture from its own top-left corner, or, while disabled, the matching area of
 * a window-sized picture; an accepted left click is passed straight to the listener.
 */
#include "Controls/zorvmenubutton.h"

CZorvMenuButton::CZorvMenuButton(const CRect& r, CControlListener* l, long t, CBitmap* enabledPicture,
                                 CBitmap* disabledPicture)
    : CControl(r, l, t, enabledPicture), pDisabled(disabledPicture), bEnabled(false) {}

void CZorvMenuButton::setEnabled(bool on) {
  bEnabled = on;
  setDirty(true);
}

void CZorvMenuButton::draw(CDrawContext* context) {
  CRect r = size;
  if (bEnabled) {
    if (pBackground) {
      if (bTransparencyEnabled)
        pBackground->drawTransparent(context, r, CPoint(0, 0));
      else
        pBackground->draw(context, r, CPoint(0, 0));
    }
  } else if (pDisabled) {
    // Laid out like the window: the part under the button.
    pDisabled->draw(context, r, CPoint(size.left, size.top));
  }
  setDirty(false);
}

void CZorvMenuButton::mouse(CDrawContext* context, CPoint&) {
  if (!bMouseEnabled || !bEnabled) return;
  // Any press that includes the left button counts; the value is never changed, so the listener
  // hears of every accepted click rather than of a change.
  if (!(context->getMouseButtons() & kLButton)) return;
  if (listener) listener->valueChanged(context, this);
}
