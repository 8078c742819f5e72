// Selectors that choose by a click on fixed hit rectangles (zones) relative
// to the control's top-left corner; a point on a zone's edge is inside it,
// and any button with any modifiers counts as a click.
#pragma once

#include "gui/vstgui.h"

// LFO wave: four zones (0.25 .. 1.0); a click on the lit zone switches the
// wave off (0).
class CZorvLFOwaveButton : public CMovieBitmap {
 public:
  CZorvLFOwaveButton(const CRect& size, CControlListener* listener, int tag, int subPixmaps, int heightOfOneImage,
                     CBitmap* background, const CPoint& offset);
  void mouse(CDrawContext* context, CPoint& where) override;
  int getRememberedZone() const { return rememberedZone; }

 protected:
  CRect zones[4];
  int rememberedZone;  // 0 none, i + 1 for zone i
};

// Filter setting: ten items with two pictures each (unlit, lit); a click on
// the lit item switches it off.
class CZorvFilterButton : public CControl {
 public:
  CZorvFilterButton(const CRect& size, CControlListener* listener, long tag, long itemCount, long itemHeight,
                    CBitmap* background, const CPoint& offset);
  void setValue(float v) override;
  void draw(CDrawContext* context) override;
  void mouse(CDrawContext* context, CPoint& where) override;
  int getSelectedItem() const { return selectedItem; }

 protected:
  CPoint offset;
  long itemCount;
  long itemHeight;
  CRect zones[10];
  int selectedItem;  // 0 none, i + 1 for item i
};

// Audio output: five zones (0, 0.25 .. 1.0), always one lit.
class CZorvOutputButton : public CMovieBitmap {
 public:
  CZorvOutputButton(const CRect& size, CControlListener* listener, int tag, int subPixmaps, int heightOfOneImage,
                    CBitmap* background, const CPoint& offset);
  void draw(CDrawContext* context) override;
  void mouse(CDrawContext* context, CPoint& where) override;
  int getRememberedZone() const { return rememberedZone; }

 protected:
  CRect zones[5];
  int rememberedZone;  // 0 .. 4
};

// Inclusive hit test of a point relative to the control.
inline bool zorvInsideZone(const CRect& z, const CPoint& p) {
  return p.h >= z.left && p.h <= z.right && p.v >= z.top && p.v <= z.bottom;
}
