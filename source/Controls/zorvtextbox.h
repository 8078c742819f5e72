// A static text box: a CParamDisplay that shows a text of its own over its
// back colour (a picture given to it is never drawn); it ignores clicks.
#pragma once

#include "gui/vstgui.h"

class CZorvTextBox : public CParamDisplay {
 public:
  CZorvTextBox(const CRect& size, CBitmap* background, int style);
  virtual void setText(const char* strText);
  void draw(CDrawContext* context) override;
  void mouse(CDrawContext*, CPoint&) override {}
  const char* getText() const { return text; }

 protected:
  char text[256];
};
