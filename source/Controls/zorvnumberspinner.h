// Whole-number controls changed by a vertical drag: min + value x (max - min),
// shown as a row of digit pictures (CZorvNumberSpinner) or as the text
// "%02d:" (CZorvTextNumberSpinner). 200 px of drag cover the range, 600 px
// with Shift; Command-click restores the default. The drag writes the value
// directly, so the shown number follows through setValue or updateDisplay.
#pragma once

#include <atomic>

#include "gui/vstgui.h"

class CZorvNumberSpinner : public CControl {
 public:
  CZorvNumberSpinner(const CRect& size, CControlListener* listener, int tag, int digitCount, int minimum, int maximum,
                     int heightOfOneImage, int digitWidth, CBitmap** digitPictures);
  ~CZorvNumberSpinner() override;

  void setValue(float v) override;
  void updateDisplay();
  void draw(CDrawContext* context) override;
  void mouse(CDrawContext* context, CPoint& where) override;

  int getDigitCount() const { return digitCount; }
  CMovieBitmap* getDigit(int j) const { return (j >= 0 && j < digitCount) ? digits[j] : nullptr; }

 protected:
  void updateDigits();
  CMovieBitmap** digits;
  int digitCount;
  int minimum;
  int maximum;
  int heightOfOneImage;
  int digitWidth;
};

class CZorvTextNumberSpinner : public CControl {
 public:
  CZorvTextNumberSpinner(const CRect& size, CControlListener* listener, int tag, int minimum, int maximum,
                         CBitmap* background, long style);

  void setValue(float v) override;
  void updateDisplay();
  void draw(CDrawContext* context) override;
  void mouse(CDrawContext* context, CPoint& where) override;

  virtual void setFont(CFont font);
  virtual void setFontColor(CColor colour);
  virtual void setBackColor(CColor colour);
  virtual void setFrameColor(CColor colour);
  virtual void setShadowColor(CColor colour);
  virtual void setHoriAlign(CHoriTxtAlign align);
  virtual void setBackOffset(const CPoint& offset);
  virtual void setStyle(long style);
  virtual void setTxtFace(CTxtFace face);
  virtual void setTextTransparency(bool transparent);

  // The text shown (brought up to date first; user-interface thread).
  const char* getText();

 protected:
  // setValue and updateDisplay may come from the audio thread: they only
  // note the value to show; the text is formatted on the user-interface
  // thread when it is drawn or read.
  void requestText();
  void formatText();
  CAtomicFloat textValue;
  std::atomic<bool> textStale{false};
  CHoriTxtAlign horiTxtAlign;
  long style;
  CFont fontID;
  CTxtFace txtFace;
  CColor fontColor;
  CColor backColor;
  CColor frameColor;
  CColor shadowColor;
  CPoint offset;
  bool bTextTransparencyEnabled;
  int minimum;
  int maximum;
  char text[256];
};

// The drag both spinners share; value is the control's own value, written
// directly.
void zorvSpinnerMouse(CControl* control, CAtomicFloat& value, CDrawContext* context, CPoint& where);
