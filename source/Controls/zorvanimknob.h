// The film-strip knob of the editors: Command-click restores the default,
// vertical drags with a fine mode (or circular drags with a guard at the
// ends), and the value read-out as a tool tip while dragging.
#pragma once

#include "Controls/zorvparameterdisplay.h"
#include "gui/vstgui.h"

class AudioEffect;

class CZorvAnimKnob : public CAnimKnob {
 public:
  CZorvAnimKnob(const CRect& size, CControlListener* listener, int tag, int subPixmaps, int heightOfOneImage,
                CBitmap* background, const CPoint& offset, CZorvParameterDisplay* readOut, bool tipOnRight,
                AudioEffect* effect);

  void tipMode(bool on) { bTipMode = on; }
  void knobMode(bool on) { bKnobMode = on; }
  void setToolTipSource(int index);
  void draw(CDrawContext* context) override;

  bool getTipMode() const { return bTipMode; }
  bool getKnobMode() const { return bKnobMode; }
  int getToolTipSource() const { return toolTipSource; }
  const CRect& getToolTipRect() const { return toolTipRect; }
  const char* getToolTipText() const { return toolTipText; }

 protected:
  void showToolTip(CDrawContext* context, bool force);
  // The knob's drag (CKnob's gesture) with this knob's steps and tool tip.
  bool dragsLinearly(long buttons) const override;
  float pixelsForRange(long buttons) const override;
  void dragStarted(CDrawContext* context) override;
  void dragChanged(CDrawContext* context) override;
  void dragEnded(CDrawContext* context) override;
  bool bTipMode;
  bool bKnobMode;
  int toolTipSource;
  CRect toolTipRect;
  CZorvParameterDisplay* readOut;
  AudioEffect* effect;
  char toolTipText[256];
  char displayText[256];
  char labelText[256];
};
