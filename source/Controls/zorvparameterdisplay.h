// The value read-out: a small framed box beside a dragged knob or slider
// showing the parameter's display text and label (the tool tip). It is not a
// view: the dragged control draws it into its own context, and hiding it
// paints the editor's background back and asks the editor to redraw the
// controls the box covered.
#pragma once

#include "gui/aeffguieditor.h"
#include "gui/vstgui.h"

class AudioEffect;

class CZorvParameterDisplay {
 public:
  // offset is not used: the box's area in the background picture is always
  // where the box sits in the window (rect's top-left corner).
  CZorvParameterDisplay(const CRect& rect, CFont font, const CColor& colour, CBitmap* background, const CPoint& offset,
                        AEffGUIEditor* owner);

  void draw(CDrawContext* context);
  void hide(CDrawContext* context, int tag);
  void hide(CDrawContext* context);
  void setRect(const CRect& r);
  void setText(const char* text);
  void setColour(const CColor& c);
  void setFont(const CFont& f);
  void setDirty(bool d) { dirty = d; }

  bool isDirty() const { return dirty; }
  const CRect& getRect() const { return rect; }
  const CPoint& getOffset() const { return offset; }
  const char* getText() const { return text; }
  CColor getColour() const { return colour; }
  CFont getFont() const { return font; }

  static const int kTextSize = 60;  // 59 characters and the terminator

 private:
  void paintBackground(CDrawContext* context);
  CRect rect;
  bool dirty;
  CFont font;
  CColor colour;
  CBitmap* background;
  CPoint offset;
  char text[kTextSize];
  AEffGUIEditor* owner;
};

// The tool-tip text of parameter source: " display label ", each field at
// least one character wide. Buffers hold 256 bytes.
void zorvFormatToolTip(AudioEffect* effect, int source, char* displayText, char* labelText, char* toolTipText);

// The 64 x 13 tool-tip box beside a control whose picture is pictureWidth
// wide, vertically centred on centreY; normalised.
CRect zorvToolTipRect(const CRect& control, long pictureWidth, long centreY, bool onRight);
