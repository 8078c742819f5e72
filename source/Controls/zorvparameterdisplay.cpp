#include "Controls/zorvparameterdisplay.h"

#include <cstdio>
#include <cstring>

#include "PluginFramework/zorvassert.h"
#include "vst/audioeffect.h"

CZorvParameterDisplay::CZorvParameterDisplay(const CRect& r, CFont f, const CColor& c, CBitmap* bg, const CPoint&, AEffGUIEditor* o)
    : rect(r), dirty(false), font(f), colour(c), background(bg), offset(r.left, r.top), owner(o) {
  text[0] = 0;
}

// Draws through an offscreen of the box's size, so the box reaches the
// window in one copy without flicker.
void CZorvParameterDisplay::draw(CDrawContext* context) {
  if (dirty && context) {
    const int32_t w = rect.width(), h = rect.height();
    COffscreenContext os(owner ? owner->getFrame() : nullptr, w, h, kBlackCColor);
    os.setFont(font, 0, 0);
    os.setFillColor(kBlackCColor);
    os.fillRect(CRect(0, 0, w, h));
    os.setFontColor(colour);
    os.drawString(text, CRect(0, 1, w, h - 1), true, kLeftText);
    os.setFrameColor(colour);
    os.drawRect(CRect(0, 0, w - 1, h - 1));
    os.copyFrom(context, rect, CPoint(0, 0));
  }
  dirty = false;
}

void CZorvParameterDisplay::paintBackground(CDrawContext* context) {
  // Without a background picture there is nothing to restore from.
  if (!background || !context) return;
  CRect r = rect;
  background->draw(context, r, offset);
}

void CZorvParameterDisplay::hide(CDrawContext* context, int tag) {
  paintBackground(context);
  if (owner) owner->cleanUpObscuredControl(context, tag);
  dirty = false;
}

void CZorvParameterDisplay::hide(CDrawContext* context) {
  paintBackground(context);
  dirty = false;
}

void CZorvParameterDisplay::setRect(const CRect& r) {
  if (r == rect) return;
  rect = r;
  offset = CPoint(r.left, r.top);
  dirty = true;
}

void CZorvParameterDisplay::setText(const char* text) {
  ZORV_ASSERT(text!=NULL);
  if (!text) return;
  // Longer texts are cut to the field.
  char bounded[kTextSize];
  std::snprintf(bounded, sizeof bounded, "%s", text);
  if (std::strcmp(bounded, this->text) == 0) return;
  std::memcpy(this->text, bounded, sizeof this->text);
  dirty = true;
}

void CZorvParameterDisplay::setColour(const CColor& c) {
  if (c == colour) return;  // red, green and blue only
  colour = c;
  dirty = true;
}

void CZorvParameterDisplay::setFont(const CFont& f) {
  if (f == font) return;
  font = f;
  dirty = true;
}

namespace {
void copyBounded(char* to, const char* from, size_t size) {
  const size_t n = strnlen(from, size - 1);
  std::memcpy(to, from, n);
  to[n] = 0;
}
}  // namespace

void zorvFormatToolTip(AudioEffect* effect, int source, char* displayText, char* labelText, char* toolTipText) {
  displayText[0] = 0;
  labelText[0] = 0;
  if (effect && source >= 0) {
    // The plug-in writes into a scratch of its own size first: its texts
    // may be longer than the 256-byte fields, which keep what fits.
    char scratch[kVstScratchLen];
    std::memset(scratch, 0, sizeof scratch);
    effect->getParameterDisplay(source, scratch);
    copyBounded(displayText, scratch, 256);
    std::memset(scratch, 0, sizeof scratch);
    effect->getParameterLabel(source, scratch);
    copyBounded(labelText, scratch, 256);
  }
  std::snprintf(toolTipText, 256, " %-1s %-1s ", displayText, labelText);
}

CRect zorvToolTipRect(const CRect& control, long pictureWidth, long centreY, bool onRight) {
  CRect r;
  if (onRight)
    r = CRect(control.left + (int32_t)pictureWidth + 3, (int32_t)centreY - 6, control.left + (int32_t)pictureWidth + 67,
              (int32_t)centreY + 7);
  else
    r = CRect(control.left - 67, (int32_t)centreY - 6, control.left - 3, (int32_t)centreY + 7);
  return r.normalize();
}
