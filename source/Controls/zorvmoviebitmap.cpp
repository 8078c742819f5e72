/*
 * Steps a multi-frame picture through evenly spaced values 0, step, 2 x step … 1, one per frame,
 * by mouse or by click(). Each step is snapped to a frame and wraps past either end. The mouse
 * path brackets the change in the frame's beginEdit and endEdit and tells the listener.
 */
#include "Controls/zorvmoviebitmap.h"

#include <cmath>

#include "vst/audioeffect.h"

CZorvMovieBitmap::CZorvMovieBitmap(const CRect& r, CControlListener* l, int t, int sub, int h, CBitmap* background,
                                   const CPoint& o)
    : CMovieBitmap(r, l, t, sub, h, background, o) {
  // One frame apart, e.g. 5 frames give 0.25; a single frame gets a step of 1.
  step = subPixmaps > 1 ? 1.0f / (float)(subPixmaps - 1) : 1.0f;
}

void CZorvMovieBitmap::draw(CDrawContext* context) { CMovieBitmap::draw(context); }

float CZorvMovieBitmap::snap(float v) const {
  // With fewer than two frames the value is rounded to 0 or 1.
  if (subPixmaps < 2) return v < 0.5f ? 0.f : 1.f;
  const float n = (float)(subPixmaps - 1);
  // Nearest frame, e.g. 5 frames (n = 4) and v = 0.6: floor(2.9) / 4 = 0.5.
  float s = std::floor(v * n + 0.5f) / n;
  if (s < 0.f) s = 0.f;
  if (s > 1.f) s = 1.f;
  return s;
}

void CZorvMovieBitmap::mouse(CDrawContext* context, CPoint&) {
  if (!bMouseEnabled) return;
  const long button = context->getMouseButtons();
  CFrame* frame = getFrame();
  // Only Control with the left button and nothing else resets; the listener is told only if that
  // changed the value.
  if (button == (kLButton | kControl)) {
    if (frame) frame->beginEdit(tag);
    setValue(0.f);
    if (isDirty() && listener) listener->valueChanged(context, this);
    if (frame) frame->endEdit(tag);
    return;
  }
  float v;
  if ((button & (kLButton | kAlt)) == kLButton) {
    if (frame) frame->beginEdit(tag);
    v = value + step;
    // The 0.03 margin lets rounding just above 1 still snap to the last frame; a real step past
    // it, e.g. 1 + 0.25, wraps to 0.
    if (v >= 1.03f)
      v = 0.f;
    else
      v = snap(v);
  } else if ((button & kRButton) || ((button & kLButton) && (button & kAlt))) {
    if (frame) frame->beginEdit(tag);
    v = value - step;
    // Mirrors the forward wrap: a step below the first frame goes to the last.
    if (v < -0.03f)
      v = 1.f;
    else
      v = snap(v);
  } else {
    return;
  }
  setValue(v);
  if (frame) frame->endEdit(tag);
  if (listener) listener->valueChanged(context, this);
}

void CZorvMovieBitmap::click(AudioEffect* effect) {
  float v = value + step;
  v = v >= 1.03f ? 0.f : snap(v);
  setValue(v);
  setDirty(true);
  if (effect) effect->setParameterAutomated((VstInt32)tag, value);
}
