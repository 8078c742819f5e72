/*
 * Mouse handling and drawing for three zone selectors, each testing the press point, made relative
 * to the control's top-left corner, against fixed rectangles with zorvInsideZone. Every press is
 * bracketed by the frame's beginEdit and endEdit for the control's tag. The LFO and filter buttons
 * toggle: a press on the lit entry writes 0, and a press on any other entry writes its step (0.25
 * or 0.1 a step). The output button writes the step of the zone hit. The LFO and output buttons
 * tell the listener only when the value changes.
 */
#include "Controls/zorvzonebuttons.h"

#include <cmath>

//-------------------------------------------------------------------------------------------

CZorvLFOwaveButton::CZorvLFOwaveButton(const CRect& r, CControlListener* l, int t, int sub, int h, CBitmap* background,
                                       const CPoint& o)
    : CMovieBitmap(r, l, t, sub, h, background, o), rememberedZone(0) {
  // The zones are control-relative and inclusive on every edge, so zone 0 covers x 4 to 44 and y 5
  // to 14.
  zones[0] = CRect(4, 5, 44, 14);
  zones[1] = CRect(4, 21, 44, 30);
  zones[2] = CRect(4, 37, 44, 46);
  zones[3] = CRect(4, 54, 44, 62);
}

void CZorvLFOwaveButton::mouse(CDrawContext* context, CPoint& where) {
  const CPoint p = where - size.topLeft();
  CFrame* frame = getFrame();
  if (frame) frame->beginEdit(tag);
  // The lit zone comes from the value, so a wave set by the host toggles
  // off like one chosen here; a press between the zones changes nothing.
  const float current = getValue();
  // Rounds the value to the lit zone, for example 0.5 gives (int)(2.0 + 0.5) = 2, so zone index 1
  // is lit and a press on it writes 0.
  const int lit = current > 0.f ? (int)(current * 4.f + 0.5f) : 0;
  bool hit = false;
  float newValue = current;
  for (int i = 0; i < 4; ++i) {
    if (!zorvInsideZone(zones[i], p)) continue;
    hit = true;
    if (lit == i + 1) {
      rememberedZone = 0;
      newValue = 0.f;
    } else {
      rememberedZone = i + 1;
      newValue = (float)(i + 1) * 0.25f;
    }
  }
  if (frame) frame->endEdit(tag);
  // A press that misses every zone, or leaves the value as it was, sends nothing to the listener.
  if (hit && newValue != getValue()) {
    setValue(newValue);
    if (listener) listener->valueChanged(context, this);
  }
}

//-------------------------------------------------------------------------------------------

CZorvFilterButton::CZorvFilterButton(const CRect& r, CControlListener* l, long t, long count, long h,
                                     CBitmap* background, const CPoint& o)
    : CControl(r, l, t, background), offset(o), itemCount(count), itemHeight(h), selectedItem(0) {
  static const int tops[10] = {2, 18, 34, 50, 67, 83, 99, 115, 131, 147};
  for (int i = 0; i < 10; ++i) zones[i] = CRect(3, tops[i], 43, tops[i] + 9);
  value = 0.f;
}

void CZorvFilterButton::setValue(float v) {
  value = v;
  // The 0.1 margin keeps a float step from truncating one short: 0.7f is just under 0.7, times 10
  // is about 6.9999999, and plus 0.1 gives 7.
  selectedItem = (int)((double)v * 10.0 + 0.1);
}

void CZorvFilterButton::draw(CDrawContext* context) {
  if (pBackground) {
    for (int i = 0; i < 10; ++i) {
      CRect r = zones[i];
      r.offset(size.left, size.top);
      const CPoint src(offset.h,
                       offset.v + (int32_t)(2 * i * itemHeight + (selectedItem == i + 1 ? itemHeight : 0)));
      if (bTransparencyEnabled)
        pBackground->drawTransparent(context, r, src);
      else
        pBackground->draw(context, r, src);
    }
  }
  setDirty(false);
}

void CZorvFilterButton::mouse(CDrawContext* context, CPoint& where) {
  const CPoint p = where - size.topLeft();
  CFrame* frame = getFrame();
  if (frame) frame->beginEdit(tag);
  for (int i = 0; i < 10; ++i) {
    if (!zorvInsideZone(zones[i], p)) continue;
    if (selectedItem == i + 1)
      setValue(0.f);
    else
      setValue((float)(i + 1) * 0.1f);
    if (listener) listener->valueChanged(context, this);
  }
  if (frame) frame->endEdit(tag);
}

//-------------------------------------------------------------------------------------------

CZorvOutputButton::CZorvOutputButton(const CRect& r, CControlListener* l, int t, int sub, int h, CBitmap* background,
                                     const CPoint& o)
    : CMovieBitmap(r, l, t, sub, h, background, o), rememberedZone(0) {
  zones[0] = CRect(0, 0, 7, 7);
  zones[1] = CRect(0, 8, 7, 16);
  zones[2] = CRect(0, 17, 7, 25);
  zones[3] = CRect(0, 26, 7, 34);
  zones[4] = CRect(0, 35, 7, 43);
}

void CZorvOutputButton::draw(CDrawContext* context) { CMovieBitmap::draw(context); }

void CZorvOutputButton::mouse(CDrawContext* context, CPoint& where) {
  const CPoint p = where - size.topLeft();
  CFrame* frame = getFrame();
  if (frame) frame->beginEdit(tag);
  // A press beside every zone changes nothing (it used to restore the zone
  // last clicked, whatever the value shown).
  int hit = -1;
  for (int i = 0; i < 5; ++i)
    if (zorvInsideZone(zones[i], p)) hit = i;  // the last zone hit wins
  if (hit >= 0) {
    // Recorded even when the value does not change.
    rememberedZone = hit;
    // Zone 0 writes 0 and zone 4 writes 1.0, so any hit selects one of the five.
    const float newValue = (float)hit * 0.25f;
    if (newValue != getValue()) {
      setValue(newValue);
      if (listener) listener->valueChanged(context, this);
    }
  }
  if (frame) frame->endEdit(tag);
}
