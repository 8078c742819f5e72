// The platform vertical slider with the value read-out as a tool tip while
// dragging.
#pragma once

#include "Controls/zorvparameterdisplay.h"
#include "gui/vstgui.h"

class AudioEffect;

class CZorvVerticalSlider : public CVerticalSlider {
 public:
  CZorvVerticalSlider(const CRect& size, CControlListener* listener, int tag, int minPos, int maxPos, CBitmap* handle,
                      CBitmap* background, const CPoint& offset, int style, CZorvParameterDisplay* readOut,
                      AudioEffect* effect);

  // Only sets the flag; setToolTipSource(-1) is the other way it is switched off.
  void tipMode(bool on) { bTipMode = on; }
  void setToolTipSource(int index);
  void draw(CDrawContext* context) override;

  bool getTipMode() const { return bTipMode; }
  int getToolTipSource() const { return toolTipSource; }
  const CRect& getToolTipRect() const { return toolTipRect; }

 protected:
  void showToolTip(CDrawContext* context, bool force);
  void dragStarted(CDrawContext* context) override;
  void dragChanged(CDrawContext* context) override;
  void dragEnded(CDrawContext* context) override;
  // Every drag hook checks this, and while it is false a drag neither shows nor hides the
  // read-out.
  bool bTipMode;
  // It is -1 from construction and is handed to zorvFormatToolTip as the index to format.
  int toolTipSource;
  CRect toolTipRect;
  // May be null, and then showToolTip and dragEnded leave the read-out alone.
  CZorvParameterDisplay* readOut;
  AudioEffect* effect;
  // These three buffers are reused by each tool tip shown during a drag.
  char toolTipText[256];
  char displayText[256];
  char labelText[256];
};
