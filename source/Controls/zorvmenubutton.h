// A button with an enabled picture and a window-sized disabled picture; it
// reports a left click while enabled.
#pragma once

#include "gui/vstgui.h"

class CZorvMenuButton : public CControl {
 public:
  CZorvMenuButton(const CRect& size, CControlListener* listener, long tag, CBitmap* enabledPicture,
                  CBitmap* disabledPicture);
  void setEnabled(bool on);
  bool isEnabled() const { return bEnabled; }
  void draw(CDrawContext* context) override;
  void mouse(CDrawContext* context, CPoint& where) override;

 protected:
  CBitmap* pDisabled;  // not owned
  bool bEnabled;
};
