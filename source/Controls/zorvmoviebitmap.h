// A multi-state picture switch: a click steps forward, a right-click or
// Alt-click steps back, wrapping at both ends; Command-click sets the first
// state.
#pragma once

#include "gui/vstgui.h"

class AudioEffect;

class CZorvMovieBitmap : public CMovieBitmap {
 public:
  CZorvMovieBitmap(const CRect& size, CControlListener* listener, int tag, int subPixmaps, int heightOfOneImage,
                   CBitmap* background, const CPoint& offset);
  void draw(CDrawContext* context) override;
  void mouse(CDrawContext* context, CPoint& where) override;
  // One step forward, straight to the plug-in (no listener, no bracket).
  void click(AudioEffect* effect);
  float getStep() const { return step; }

 protected:
  // Puts a stepped value on its nearest frame (k / (frames - 1)), so that a
  // value set from outside between frames, or the rounding that repeated
  // steps collect, never reports a value outside 0..1.
  float snap(float v) const;
  float step;
};
