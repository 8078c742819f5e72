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
  void mouse(CDrawContext* context, CPoint& where) override;

  bool getTipMode() const { return bTipMode; }
  bool getKnobMode() const { return bKnobMode; }
  int getToolTipSource() const { return toolTipSource; }
  const CRect& getToolTipRect() const { return toolTipRect; }
  const char* getToolTipText() const { return toolTipText; }

 protected:
  void showToolTip(CDrawContext* context, bool force);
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
