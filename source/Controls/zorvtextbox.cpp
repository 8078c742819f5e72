#include "Controls/zorvtextbox.h"

#include <cstdio>

#include "PluginFramework/zorvassert.h"

CZorvTextBox::CZorvTextBox(const CRect& r, CBitmap* background, int s) : CParamDisplay(r, background, s) {
  text[0] = ' ';
  text[1] = 0;
}

void CZorvTextBox::setText(const char* strText) {
  ZORV_ASSERT(strText!=NULL);
  if (!strText) return;
  std::snprintf(text, sizeof text, "%s", strText);  // bounded to the field
  setDirty(true);  // always, even for the same text
}

void CZorvTextBox::draw(CDrawContext* context) {
  // Back colour and outline, never the picture; the text face is not applied.
  drawText(context, text, false, false);
}
