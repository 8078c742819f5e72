// Our view layer for the editors: value types, drawing contexts on cairo,
// pictures, the view tree and the platform controls the editors build on.
//
// Conventions every view relies on:
// - Window pixels, origin top-left, y grows downward; CRect is (left, top,
//   right, bottom). fillRect and picture blits cover [left,right) x [top,bottom);
//   drawRect puts its right and bottom lines at right and bottom (inclusive),
//   so the outline (0,0,w-1,h-1) frames a w x h box exactly.
// - Everything is clipped to the destination and to the source picture, so a
//   box that crosses the window edge, or a restore that reaches past the
//   background picture, never reads or writes outside either.
// - Pixels are premultiplied ARGB32. "Transparent" drawing composes over what
//   is there: pixels whose alpha is 0 are skipped. Opaque drawing copies.
// - Modal mouse loops read the frame's input source: live X11 events, or a
//   script in tests that always runs out with the buttons up.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

class CFrame;
class CView;
class CControl;
class CDrawContext;
class CBitmap;
class AEffGUIEditor;

//-------------------------------------------------------------------------------------------
// Value types

struct CPoint {
  int32_t h = 0, v = 0;
  CPoint() = default;
  CPoint(int32_t h_, int32_t v_) : h(h_), v(v_) {}
  CPoint& offset(int32_t dh, int32_t dv) { h += dh; v += dv; return *this; }
  CPoint operator-(const CPoint& o) const { return CPoint(h - o.h, v - o.v); }
  CPoint operator+(const CPoint& o) const { return CPoint(h + o.h, v + o.v); }
  bool operator==(const CPoint& o) const { return h == o.h && v == o.v; }
  bool operator!=(const CPoint& o) const { return !(*this == o); }
};

struct CRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  CRect() = default;
  CRect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}
  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
  CRect& offset(int32_t dx, int32_t dy) { left += dx; right += dx; top += dy; bottom += dy; return *this; }
  CRect& inset(int32_t dx, int32_t dy) { left += dx; right -= dx; top += dy; bottom -= dy; return *this; }
  CRect& moveTo(int32_t x, int32_t y) { return offset(x - left, y - top); }
  CRect& normalize();
  CRect& bound(const CRect& other);  // intersection (empty when disjoint)
  bool isEmpty() const { return right <= left || bottom <= top; }
  // Half-open: the right and bottom edges lie outside.
  bool pointInside(const CPoint& p) const { return p.h >= left && p.h < right && p.v >= top && p.v < bottom; }
  bool rectOverlap(const CRect& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
  CPoint topLeft() const { return CPoint(left, top); }
  bool operator==(const CRect& o) const { return left == o.left && top == o.top && right == o.right && bottom == o.bottom; }
  bool operator!=(const CRect& o) const { return !(*this == o); }
};

struct CColor {
  unsigned char red = 0, green = 0, blue = 0, unused = 0;
  // Colours compare by red, green and blue; the fourth byte is not a colour.
  bool operator==(const CColor& o) const { return red == o.red && green == o.green && blue == o.blue; }
  bool operator!=(const CColor& o) const { return !(*this == o); }
};

extern const CColor kTransparentCColor;
extern const CColor kBlackCColor;
extern const CColor kWhiteCColor;
extern const CColor kGreyCColor;
extern const CColor kRedCColor;
extern const CColor kGreenCColor;
extern const CColor kBlueCColor;
extern const CColor kYellowCColor;
// The background of a frame's notice (CFrame::showNotice).
extern const CColor kNoticeFillCColor;

enum CFont {
  kSystemFont = 0,
  kNormalFontVeryBig,
  kNormalFontBig,
  kNormalFont,
  kNormalFontSmall,
  kNormalFontSmaller,
  kNormalFontVerySmall,
  kSymbolFont,
  kNumStandardFonts
};

enum CTxtFace { kNormalFace = 0, kBoldFace = 1, kItalicFace = 2, kUnderlineFace = 4 };
enum CHoriTxtAlign { kLeftText = 0, kCenterText, kRightText };

// Style bits of text views and sliders.
enum {
  kHorizontal = 1 << 0,
  kVertical = 1 << 1,
  kShadowText = 1 << 2,
  kLeft = 1 << 3,
  kRight = 1 << 4,
  kTop = 1 << 5,
  kBottom = 1 << 6,
  k3DIn = 1 << 7,
  k3DOut = 1 << 8,
  kPopupStyle = 1 << 9,
  kCheckStyle = 1 << 10,
  kNoTextStyle = 1 << 11,
  kNoDrawStyle = 1 << 12,
};

// Mouse-buttons word. kControl is the Command key; a Command-click is the
// word exactly kLButton | kControl (17).
enum {
  kLButton = 1 << 0,
  kMButton = 1 << 1,
  kRButton = 1 << 2,
  kShift = 1 << 3,
  kControl = 1 << 4,
  kAlt = 1 << 5,
  kApple = 1 << 6,
};

// Pixel size of each font number with DejaVu Sans. Chosen so that texts fit
// their boxes: 11-px tool-tip lines (font 6), 12-px display lines (font 4),
// 14-px name boxes and 15-px header boxes (fonts 2 and 3).
int fontPixelSize(CFont font);

//-------------------------------------------------------------------------------------------
// Draw log: what a context drew, for tests that check operations rather than
// pixels ("knob drew picture 108 from y = 32k").

struct CDrawOp {
  enum Kind { kBlit, kFill, kFrame, kLine, kText, kClip, kCopy } kind = kFill;
  bool offscreen = false;  // drawn into an offscreen, in its own coordinates
  long bitmapId = 0;
  CPoint src;
  CRect rect;
  bool transparent = false;
  std::string text;
  CFont font = kSystemFont;
  int face = 0;
  CColor colour;
  CHoriTxtAlign align = kLeftText;
  bool opaque = false;
};

struct CDrawLog {
  std::vector<CDrawOp> ops;
  void clear() { ops.clear(); }
  std::vector<CDrawOp> of(CDrawOp::Kind k) const {
    std::vector<CDrawOp> r;
    for (const auto& o : ops)
      if (o.kind == k) r.push_back(o);
    return r;
  }
};

//-------------------------------------------------------------------------------------------
// Input sources: where modal loops get the buttons word and the pointer.

class CInputSource {
 public:
  virtual ~CInputSource() = default;
  virtual long getMouseButtons() = 0;
  // Advances to the next pointer position (waits for it when live).
  virtual void getMouseLocation(CPoint& where) = 0;
  virtual bool waitDoubleClick() { return false; }
  // Pop-up menu over items ("-" is a separator): returns the chosen entry
  // counted without separators, or -1 for none.
  virtual int popupMenu(CFrame* frame, const CPoint& where, const std::vector<std::string>& items, int current) = 0;
  // Text entry in a box: true and the new text when committed.
  virtual bool editText(CFrame* frame, const CRect& box, std::string& text) = 0;
};

// A script of mouse steps for headless runs and tests. The buttons word is the
// current step's; getMouseLocation advances a step and returns its point.
// When the script runs out, the buttons read 0 and the point stays, so every
// modal loop ends.
class CScriptedInput : public CInputSource {
 public:
  struct Step {
    CPoint where;
    long buttons;
  };
  void setSteps(std::vector<Step> s) { steps = std::move(s); index = 0; }
  void clearSteps() { steps.clear(); index = 0; }
  size_t stepIndex() const { return index; }
  size_t stepCount() const { return steps.size(); }

  void pushDoubleClick(bool b) { doubleClicks.push_back(b); }
  void pushMenuChoice(int itemIndex) { menuChoices.push_back(itemIndex); }
  void pushText(const std::string& typed) {
    // A script's line is far below 4 GiB; longer text is cut there.
    const uint32_t length = (uint32_t)std::min<size_t>(typed.size(), UINT32_MAX);
    textBytes.append(typed, 0, length);
    textLengths.push_back(length);
  }

  long getMouseButtons() override;
  void getMouseLocation(CPoint& where) override;
  bool waitDoubleClick() override;
  int popupMenu(CFrame* frame, const CPoint& where, const std::vector<std::string>& items, int current) override;
  bool editText(CFrame* frame, const CRect& box, std::string& text) override;

  // What the last pop-up showed (for tests).
  std::vector<std::string> lastMenuItems;

 private:
  std::vector<Step> steps;
  size_t index = 0;
  CPoint last;
  std::vector<bool> doubleClicks;
  std::vector<int> menuChoices;
  // The texts one after another and their lengths: a script of many text
  // lines costs its bytes, not a string object for each.
  std::string textBytes;
  std::vector<uint32_t> textLengths;
  size_t nextText = 0;
  size_t nextTextByte = 0;
};

//-------------------------------------------------------------------------------------------
// Reference counting (pictures and views).

class CReferenceCounter {
 public:
  virtual ~CReferenceCounter() = default;
  void remember() { ++nbReference; }
  void forget() {
    if (--nbReference <= 0) delete this;
  }
  long getNbReference() const { return nbReference; }

 private:
  long nbReference = 1;
};

//-------------------------------------------------------------------------------------------
// Drawing

class CDrawContext {
 public:
  // Draws into surface (not owned). frame gives the input source and the draw
  // log; it may be null.
  CDrawContext(CFrame* frame, cairo_surface_t* surface);
  virtual ~CDrawContext();

  void setFont(CFont font, long size = 0, long style = 0);
  CFont getFont() const { return font; }
  long getFontSize() const { return fontSize; }
  long getFontStyle() const { return fontStyle; }
  void setFontColor(const CColor c) { fontColor = c; }
  CColor getFontColor() const { return fontColor; }
  void setFillColor(const CColor c) { fillColor = c; }
  CColor getFillColor() const { return fillColor; }
  void setFrameColor(const CColor c) { frameColor = c; }
  CColor getFrameColor() const { return frameColor; }
  void setLineWidth(long w) { lineWidth = w < 1 ? 1 : w; }

  void moveTo(const CPoint& p) { penLoc = p; }
  void lineTo(const CPoint& p);
  void fillRect(const CRect& r);
  void drawRect(const CRect& r);
  void drawString(const char* text, const CRect& rect, short opaque = false, CHoriTxtAlign align = kCenterText);
  long getStringWidth(const char* text);

  void setClipRect(const CRect& r);
  CRect& getClipRect(CRect& r) const { r = clip; return r; }
  void resetClipRect();

  long getMouseButtons();
  void getMouseLocation(CPoint& where);
  bool waitDoubleClick();

  CFrame* getFrame() const { return frame; }
  cairo_surface_t* getSurface() const { return surface; }
  int getWidth() const { return width; }
  int getHeight() const { return height; }
  CDrawLog* getLog() const { return log; }
  void setLog(CDrawLog* l) { log = l; }

  // Copies the dest-sized area of src that starts at srcPoint to dest,
  // clipped to the destination, the clip rectangle and the source.
  void blit(cairo_surface_t* src, const CRect& dest, const CPoint& srcPoint, bool transparent, long id);

  CColor getPixel(int x, int y) const;  // straight (not premultiplied) RGBA

 protected:
  void logOp(CDrawOp op);
  cairo_t* cr = nullptr;
  cairo_surface_t* surface = nullptr;
  CFrame* frame = nullptr;
  CDrawLog* log = nullptr;
  bool isOffscreen = false;
  int width = 0, height = 0;
  CRect clip;
  CPoint penLoc;
  CFont font = kSystemFont;
  long fontSize = 0, fontStyle = 0;
  CColor fontColor = {255, 255, 255, 0};
  CColor fillColor = {0, 0, 0, 0};
  CColor frameColor = {0, 0, 0, 0};
  long lineWidth = 1;
};

// A drawing context on an image of its own, filled with a colour at creation.
// Needs no view: it works with a null frame and for views not on any frame.
class COffscreenContext : public CDrawContext {
 public:
  COffscreenContext(CFrame* frame, long width, long height, const CColor backgroundColor = kBlackCColor);
  ~COffscreenContext() override;
  // Copies the destRect-sized area starting at srcOffset into dest at destRect.
  void copyFrom(CDrawContext* dest, CRect destRect, CPoint srcOffset = CPoint(0, 0));

 private:
  cairo_surface_t* own = nullptr;
};

//-------------------------------------------------------------------------------------------
// Pictures

// A picture from the bundle's resources ('PICT' by number), decoded to ARGB32.
// A picture that is missing is reported on stderr and replaced by a visible
// placeholder so that an editor still opens.
class CBitmap : public CReferenceCounter {
 public:
  explicit CBitmap(long resourceID);
  CBitmap(long width, long height);           // blank, transparent
  CBitmap(cairo_surface_t* surface, long id);  // takes a reference to surface
  ~CBitmap() override;

  void draw(CDrawContext* context, CRect& rect, const CPoint& offset = CPoint(0, 0));
  void drawTransparent(CDrawContext* context, CRect& rect, const CPoint& offset = CPoint(0, 0));
  long getWidth() const { return width; }
  long getHeight() const { return height; }
  long getResourceID() const { return resourceID; }
  bool isLoaded() const { return loaded; }
  cairo_surface_t* getSurface() const { return surface; }

  // Replaces the bundle's pictures, for tests ("coded" pictures): returns a
  // new ARGB32 surface for an id, or null to fall back to the resources.
  typedef std::function<cairo_surface_t*(long id)> Factory;
  static void setFactory(Factory f);

 private:
  cairo_surface_t* surface = nullptr;
  long width = 0, height = 0;
  long resourceID = 0;
  bool loaded = false;
};

// Decodes a PNG held in memory to an ARGB32 surface (null on failure).
cairo_surface_t* zorvDecodePNG(const unsigned char* data, size_t size);

//-------------------------------------------------------------------------------------------
// Views

class CView : public CReferenceCounter {
 public:
  explicit CView(const CRect& size);
  ~CView() override;

  virtual void draw(CDrawContext* context);
  virtual void mouse(CDrawContext* context, CPoint& where);
  virtual void update(CDrawContext* context);  // draws when dirty
  virtual bool onWheel(CDrawContext* context, const CPoint& where, float distance);
  virtual long onKeyDown(long /*keyCode*/) { return -1; }
  virtual void looseFocus(CDrawContext* /*context*/ = nullptr) {}
  virtual void takeFocus(CDrawContext* /*context*/ = nullptr) {}

  virtual bool isDirty() const { return bDirty; }
  virtual void setDirty(bool val = true) { bDirty = val; }

  void setMouseEnabled(bool b = true) { bMouseEnabled = b; }
  bool getMouseEnabled() const { return bMouseEnabled; }
  void setTransparency(bool b) { bTransparencyEnabled = b; }
  bool getTransparency() const { return bTransparencyEnabled; }

  CRect& getViewSize(CRect& r) const { r = size; return r; }
  const CRect& getSize() const { return size; }
  virtual void setViewSize(const CRect& r) { size = r; setDirty(); }
  // The area that answers the mouse; normally the view's size.
  virtual CRect getMouseArea() const { return size; }

  // Called by the frame when the view is added to and removed from it.
  virtual void attached(CFrame* frame) { pParent = frame; }
  virtual void removed(CFrame* /*frame*/) { pParent = nullptr; }
  CFrame* getParent() const { return pParent; }
  CFrame* getFrame() const { return pParent; }

  void setBackground(CBitmap* bitmap);
  CBitmap* getBackground() const { return pBackground; }

 protected:
  CRect size;
  CFrame* pParent = nullptr;
  CBitmap* pBackground = nullptr;
  bool bMouseEnabled = true;
  bool bTransparencyEnabled = false;
  std::atomic<bool> bDirty{true};
};

// A float that the audio thread may set while the UI thread reads it: every
// access is an atomic load or store (relaxed), so concurrent set-and-draw is
// free of data races. Read-modify-write happens only on the UI thread.
class CAtomicFloat {
 public:
  CAtomicFloat(float v = 0.f) : x(v) {}
  CAtomicFloat(const CAtomicFloat& o) : x(o.load()) {}
  CAtomicFloat& operator=(float v) { x.store(v, std::memory_order_relaxed); return *this; }
  CAtomicFloat& operator=(const CAtomicFloat& o) { return *this = o.load(); }
  operator float() const { return load(); }
  float load() const { return x.load(std::memory_order_relaxed); }
  CAtomicFloat& operator+=(float d) { return *this = load() + d; }
  CAtomicFloat& operator-=(float d) { return *this = load() - d; }
  CAtomicFloat& operator*=(float d) { return *this = load() * d; }

 private:
  std::atomic<float> x;
};

class CControlListener {
 public:
  virtual ~CControlListener() = default;
  virtual void valueChanged(CDrawContext* context, CControl* control) = 0;
};

class CControl : public CView {
 public:
  CControl(const CRect& size, CControlListener* listener = nullptr, long tag = 0, CBitmap* background = nullptr);
  ~CControl() override;

  virtual void setValue(float val) { value = val; }
  virtual float getValue() const { return value; }
  virtual void setMin(float val) { vmin = val; }
  virtual float getMin() const { return vmin; }
  virtual void setMax(float val) { vmax = val; }
  virtual float getMax() const { return vmax; }
  virtual void setOldValue(float val) { oldValue = val; }
  virtual float getOldValue() const { return oldValue; }
  virtual void setDefaultValue(float val) { defaultValue = val; }
  virtual float getDefaultValue() const { return defaultValue; }
  virtual void bounceValue();

  long getTag() const { return tag; }
  void setTag(long t) { tag = t; }
  CControlListener* getListener() const { return listener; }
  void setListener(CControlListener* l) { listener = l; }

  // Dirty when the value differs from the value last drawn, or when marked.
  // setDirty(false) records the value as drawn; setDirty(true) forces a draw.
  bool isDirty() const override;
  void setDirty(bool val = true) override;

  void setBackOffset(const CPoint& p) { backOffset = p; }
  const CPoint& getBackOffset() const { return backOffset; }
  void setWheelInc(float v) { wheelInc = v; }
  float getWheelInc() const { return wheelInc; }

  // Keeps the window alive inside modal loops: redraws what is dirty.
  void doIdleStuff();

  void draw(CDrawContext* context) override;
  bool onWheel(CDrawContext* context, const CPoint& where, float distance) override;

 protected:
  // Tells the frame that an edit starts or ends (reaches the host as a parameter).
  void beginEdit();
  void endEdit();

  // The drag gesture of every value control (the platform's knob and slider,
  // and the editors' versions of them): it runs inside the control's mouse
  // call, bracketed by the edit bracket. Each pass: step(buttons) sets the
  // value from `where`; when the value differs from what was last drawn the
  // listener hears it and dragChanged runs; then the next pointer location,
  // and the frame draws. With bReleaseEndsFirst a released button ends the
  // drag before the pass (sliders), otherwise after it (knobs, whose last
  // pass takes the release point).
  template <class FStep>
  void dragGesture(CDrawContext* context, CPoint& where, bool bReleaseEndsFirst, FStep step);
  // What a derived control adds to the gesture: at the press (inside the
  // bracket), after each reported change, and before the bracket closes.
  virtual void dragStarted(CDrawContext* /*context*/) {}
  virtual void dragChanged(CDrawContext* /*context*/) {}
  virtual void dragEnded(CDrawContext* /*context*/) {}

  CControlListener* listener = nullptr;
  long tag = 0;
  CAtomicFloat value{0.f};
  CAtomicFloat oldValue{1.f};
  float vmin = 0.f;
  float vmax = 1.f;
  float defaultValue = 0.5f;
  float wheelInc = 0.1f;
  CPoint backOffset;
};

//-------------------------------------------------------------------------------------------
// The frame: the window's view tree, headless into its own surface or live in
// an X11 child window of the host's window.

class CX11Window;

class CFrame : public CView {
 public:
  // systemWindow: the host's parent window (an X11 window id), or null for a
  // headless frame that draws into its own surface only.
  CFrame(const CRect& size, void* systemWindow, AEffGUIEditor* editor);
  ~CFrame() override;

  bool setBackground(CBitmap* background);
  CBitmap* getBackground() const { return pBackground; }

  bool addView(CView* view);
  // Removing a view that is not on the frame does nothing. Without
  // withForget the caller keeps the view alive.
  bool removeView(CView* view, bool withForget = true);
  bool removeAll(bool withForget = true);
  bool isChild(CView* view) const;
  long getNbViews() const { return (long)views.size(); }
  CView* getView(long index) const;

  void draw(CDrawContext* context = nullptr) override;
  void drawAll() { draw(nullptr); }
  // Repaints the background and every view that overlaps r, clipped to r.
  void drawRect(CDrawContext* context, const CRect& r);
  void update(CDrawContext* context = nullptr) override;
  void mouse(CDrawContext* context, CPoint& where) override;
  // Dispatches a press at where with the buttons word given (tests and the
  // headless host). Script the steps that follow on scriptedInput().
  void mouse(const CPoint& where, long buttons);
  bool onWheel(CDrawContext* context, const CPoint& where, float distance) override;

  void beginEdit(long tag);
  void endEdit(long tag);
  void doIdleStuff();
  // Host idle: pumps window events and draws dirty views.
  void idle();

  void setModalView(CView* view) { pModalView = view; }
  CView* getModalView() const { return pModalView; }
  void setFocusView(CView* view) { pFocusView = view; }
  CView* getFocusView() const { return pFocusView; }
  CView* getViewAt(const CPoint& where) const;

  AEffGUIEditor* getEditor() const { return pEditor; }
  void* getSystemWindow() const { return systemWindow; }
  bool isLive() const { return window != nullptr; }

  CDrawContext* getContext() { return context; }
  cairo_surface_t* snapshot() const { return surface; }
  bool writePNG(const char* path) const;
  CColor getPixel(int x, int y) const { return context->getPixel(x, y); }

  CInputSource* getInputSource() const { return input; }
  void setInputSource(CInputSource* source) { input = source ? source : &scripted; }
  CScriptedInput& scriptedInput() { return scripted; }

  void setDrawLog(CDrawLog* l);
  CDrawLog* getDrawLog() const { return log; }

  // A message over the editor, lines separated by '\n', the first a heading:
  // drawn above every view until the next press anywhere, which only closes
  // it. The frame shows one by itself when a press asked for a dialog that
  // had no program to show it (macos/macservices.h).
  void showNotice(const std::string& text);
  void hideNotice();
  const std::string& getNotice() const { return notice; }
  CRect getNoticeRect();

  // Records edit brackets as the frame sees them (tag, begin?), for tests.
  typedef std::function<void(long tag, bool begin)> EditObserver;
  void setEditObserver(EditObserver o) { editObserver = std::move(o); }

  // Pushes what was drawn to the window (live frames).
  void flush();

 private:
  void drawNotice(CDrawContext* context);
  std::string notice;
  std::vector<CView*> views;
  AEffGUIEditor* pEditor = nullptr;
  void* systemWindow = nullptr;
  CView* pModalView = nullptr;
  CView* pFocusView = nullptr;
  cairo_surface_t* surface = nullptr;
  CDrawContext* context = nullptr;
  CScriptedInput scripted;
  CInputSource* input = nullptr;
  CDrawLog* log = nullptr;
  EditObserver editObserver;
  CX11Window* window = nullptr;
  bool everDrawn = false;
  friend class CX11Window;
};

//-------------------------------------------------------------------------------------------
// Platform controls

template <class FStep>
void CControl::dragGesture(CDrawContext* context, CPoint& where, bool bReleaseEndsFirst, FStep step) {
  beginEdit();
  dragStarted(context);
  for (;;) {
    const long button = context->getMouseButtons();
    if (bReleaseEndsFirst && !(button & kLButton)) break;
    step(button);
    if (isDirty()) {
      if (listener) listener->valueChanged(context, this);
      dragChanged(context);
    }
    context->getMouseLocation(where);
    doIdleStuff();
    if (!bReleaseEndsFirst && !(button & kLButton)) break;
  }
  dragEnded(context);
  endEdit();
}

class CKnob : public CControl {
 public:
  CKnob(const CRect& size, CControlListener* listener, long tag, CBitmap* background, CBitmap* handle,
        const CPoint& offset);
  ~CKnob() override;
  void draw(CDrawContext* context) override;
  void mouse(CDrawContext* context, CPoint& where) override;
  bool onWheel(CDrawContext* context, const CPoint& where, float distance) override;
  long onKeyDown(long keyCode) override;

  // Angle-to-value mapping: the knob's travel starts at startAngle (radians,
  // counter-clockwise from 3 o'clock) and turns clockwise through rangeAngle.
  virtual float valueFromPoint(CPoint& point) const;
  void setStartAngle(float a) { startAngle = a; }
  float getStartAngle() const { return startAngle; }
  void setRangeAngle(float a) { rangeAngle = a; }
  float getRangeAngle() const { return rangeAngle; }
  void setZoomFactor(float f) { zoomFactor = f; }
  float getZoomFactor() const { return zoomFactor; }

 protected:
  // The knob's drag: linear (vertical pointer travel) or circular (the
  // pointer's angle). Pixels of vertical travel for the whole range.
  virtual bool dragsLinearly(long buttons) const;
  virtual float pixelsForRange(long buttons) const;
  CBitmap* pHandle = nullptr;
  CPoint offset;
  float startAngle;
  float rangeAngle;
  float zoomFactor = 1.5f;
};

class CAnimKnob : public CKnob {
 public:
  CAnimKnob(const CRect& size, CControlListener* listener, long tag, long subPixmaps, long heightOfOneImage,
            CBitmap* background, const CPoint& offset);
  void draw(CDrawContext* context) override;

 protected:
  long subPixmaps;
  long heightOfOneImage;
};

// A film strip showing value as one of subPixmaps frames; no mouse handling.
class CMovieBitmap : public CControl {
 public:
  CMovieBitmap(const CRect& size, CControlListener* listener, long tag, long subPixmaps, long heightOfOneImage,
               CBitmap* background, const CPoint& offset);
  void draw(CDrawContext* context) override;
  void mouse(CDrawContext*, CPoint&) override {}

 protected:
  CPoint offset;
  long subPixmaps;
  long heightOfOneImage;
};

// Value 1 while pressed (and the second image shown), 0 on release; both reported.
class CKickButton : public CControl {
 public:
  CKickButton(const CRect& size, CControlListener* listener, long tag, long heightOfOneImage, CBitmap* background,
              const CPoint& offset);
  void draw(CDrawContext* context) override;
  void mouse(CDrawContext* context, CPoint& where) override;

 protected:
  CPoint offset;
  long heightOfOneImage;
};

// A click toggles 0 and 1; the frame follows the value.
class CMovieButton : public CControl {
 public:
  CMovieButton(const CRect& size, CControlListener* listener, long tag, long heightOfOneImage, CBitmap* background,
               const CPoint& offset);
  void draw(CDrawContext* context) override;
  void mouse(CDrawContext* context, CPoint& where) override;

 protected:
  CPoint offset;
  long heightOfOneImage;
};

// Two states stacked, each as tall as the button; a click toggles.
class COnOffButton : public CControl {
 public:
  COnOffButton(const CRect& size, CControlListener* listener, long tag, CBitmap* background, long style = 0);
  void draw(CDrawContext* context) override;
  void mouse(CDrawContext* context, CPoint& where) override;

 protected:
  long style;
};

// Position switches: the pointer's position chooses one of iMaxPositions
// values k/(iMaxPositions-1). A Command-click restores the default value.
class CVerticalSwitch : public CControl {
 public:
  CVerticalSwitch(const CRect& size, CControlListener* listener, long tag, long subPixmaps, long heightOfOneImage,
                  long iMaxPositions, CBitmap* background, const CPoint& offset);
  void draw(CDrawContext* context) override;
  void mouse(CDrawContext* context, CPoint& where) override;

 protected:
  virtual float valueAt(const CPoint& where) const;
  CPoint offset;
  long subPixmaps;
  long heightOfOneImage;
  long iMaxPositions;
};

class CHorizontalSwitch : public CVerticalSwitch {
 public:
  CHorizontalSwitch(const CRect& size, CControlListener* listener, long tag, long subPixmaps, long heightOfOneImage,
                    long iMaxPositions, CBitmap* background, const CPoint& offset);

 protected:
  float valueAt(const CPoint& where) const override;
};

class CSlider : public CControl {
 public:
  CSlider(const CRect& size, CControlListener* listener, long tag, long iMinPos, long iMaxPos, CBitmap* handle,
          CBitmap* background, const CPoint& offset, long style = kLeft | kHorizontal);
  ~CSlider() override;

  void draw(CDrawContext* context) override;
  void mouse(CDrawContext* context, CPoint& where) override;
  bool onWheel(CDrawContext* context, const CPoint& where, float distance) override;
  void attached(CFrame* frame) override;
  void removed(CFrame* frame) override;

  void setDrawTransparentHandle(bool val) { bDrawTransparentEnabled = val; }
  void setFreeClick(bool val) { bFreeClick = val; }
  bool getFreeClick() const { return bFreeClick; }
  void setOffsetHandle(const CPoint& val) { offsetHandle = val; }
  void setZoomFactor(float val) { zoomFactor = val; }
  float getZoomFactor() const { return zoomFactor; }
  long getStyle() const { return style; }
  long getRangeHandle() const { return rangeHandle; }
  long getHandlePosition() const;  // handle top (left) inside the slider, as drawn

 protected:
  bool isHorizontal() const { return (style & kHorizontal) != 0; }
  float normalisedForDrawing() const;
  // Steps 4 and 5 of a press: the drag origin; false when the press misses
  // the handle with free click off.
  bool pressDelta(const CPoint& where, long& delta) const;
  COffscreenContext* pOScreen = nullptr;
  CBitmap* pHandle = nullptr;
  CPoint offset;
  CPoint offsetHandle;
  long style;
  long widthOfSlider, heightOfSlider;
  long widthControl, heightControl;
  long rangeHandle;
  long minPos;
  float zoomFactor = 10.f;
  bool bFreeClick = true;
  bool bDrawTransparentEnabled = true;
};

class CVerticalSlider : public CSlider {
 public:
  CVerticalSlider(const CRect& size, CControlListener* listener, long tag, long iMinPos, long iMaxPos,
                  CBitmap* handle, CBitmap* background, const CPoint& offset, long style = kBottom);
};

// Shows a value as text over a back colour or a picture.
// The frame of a text box in rectangle r of an offscreen: with bFill the back
// colour and, unless a 3D style is set, an outline in the frame colour; then
// the 3D lines of k3DIn or k3DOut (light and dark edges swapped between the two).
void drawTextBoxFrame(CDrawContext* context, const CRect& r, long style, const CColor& backColor,
                      const CColor& frameColor, bool bFill);

// The text of a text box in rectangle r: unless kNoTextStyle is set, in the
// font colour, over a copy one pixel down and right in the shadow colour with
// kShadowText; opaque text first fills its rectangle with the back colour.
void drawTextBoxText(CDrawContext* context, const CRect& r, const char* text, long style, CFont font, CTxtFace face,
                     const CColor& fontColor, const CColor& backColor, const CColor& shadowColor,
                     CHoriTxtAlign align, bool bTextTransparent);

class CParamDisplay : public CControl {
 public:
  CParamDisplay(const CRect& size, CBitmap* background = nullptr, long style = 0);
  void draw(CDrawContext* context) override;

  virtual void setFont(CFont f) { if (f != fontID) { fontID = f; setDirty(); } }
  CFont getFont() const { return fontID; }
  virtual void setFontColor(CColor c) { if (c != fontColor) { fontColor = c; setDirty(); } }
  CColor getFontColor() const { return fontColor; }
  virtual void setBackColor(CColor c) { if (c != backColor) { backColor = c; setDirty(); } }
  CColor getBackColor() const { return backColor; }
  virtual void setFrameColor(CColor c) { if (c != frameColor) { frameColor = c; setDirty(); } }
  CColor getFrameColor() const { return frameColor; }
  virtual void setShadowColor(CColor c) { if (c != shadowColor) { shadowColor = c; setDirty(); } }
  CColor getShadowColor() const { return shadowColor; }
  virtual void setHoriAlign(CHoriTxtAlign a) { if (a != horiTxtAlign) { horiTxtAlign = a; setDirty(); } }
  CHoriTxtAlign getHoriAlign() const { return horiTxtAlign; }
  virtual void setBackOffset(const CPoint& p) { backOffset = p; }
  virtual void setStyle(long val) { if (val != style) { style = val; setDirty(); } }
  long getStyle() const { return style; }
  virtual void setTxtFace(CTxtFace f) { if (f != txtFace) { txtFace = f; setDirty(); } }
  CTxtFace getTxtFace() const { return txtFace; }
  virtual void setTextTransparency(bool val) { bTextTransparencyEnabled = val; }
  bool getTextTransparency() const { return bTextTransparencyEnabled; }
  // Formats the value for drawing; default "%2.2f".
  void setStringConvert(std::function<void(float, char*)> f) { stringConvert = std::move(f); }

 protected:
  // The shared box drawing: back colour or picture, outline or 3D lines,
  // shadow and text, through an offscreen of the box's size.
  void drawText(CDrawContext* context, const char* text, bool withPicture, bool applyFace);
  CHoriTxtAlign horiTxtAlign = kCenterText;
  long style;
  CFont fontID = kNormalFont;
  CTxtFace txtFace = kNormalFace;
  CColor fontColor = {255, 255, 255, 0};
  CColor backColor = {0, 0, 0, 0};
  CColor frameColor = {0, 0, 0, 0};
  CColor shadowColor = {0, 0, 0, 0};
  bool bTextTransparencyEnabled = true;
  std::function<void(float, char*)> stringConvert;
};

// A click opens text entry in the box; committing (Return) sets the text and
// reports valueChanged. Texts are at most 255 characters.
class CTextEdit : public CParamDisplay {
 public:
  CTextEdit(const CRect& size, CControlListener* listener, long tag, const char* txt = nullptr,
            CBitmap* background = nullptr, long style = 0);
  void setText(const char* txt);
  void getText(char* txt) const;  // txt holds at least 256 bytes
  const char* getText() const { return text; }
  void draw(CDrawContext* context) override;
  void mouse(CDrawContext* context, CPoint& where) override;

 protected:
  char text[256];
};

// A pop-up menu: a press opens it (modal while the button is held) and the
// choice is reported. The current index counts entries without separators.
class COptionMenu : public CParamDisplay {
 public:
  COptionMenu(const CRect& size, CControlListener* listener, long tag, CBitmap* background = nullptr,
              CBitmap* bgWhenClick = nullptr, long style = 0);
  bool addEntry(const char* txt, long index = -1);  // "-" adds a separator
  bool removeEntry(long index);
  bool removeAllEntry();
  long getNbEntries() const { return (long)entries.size(); }  // separators included
  long getCurrent() const { return currentIndex; }
  bool setCurrent(long index);  // index counted without separators
  bool getEntry(long index, char* txt) const;
  void draw(CDrawContext* context) override;
  void mouse(CDrawContext* context, CPoint& where) override;
  void looseFocus(CDrawContext* context = nullptr) override;
  long getLastResult() const { return lastResult; }

 protected:
  std::vector<std::string> entries;
  long currentIndex = -1;
  long lastResult = -1;
  CBitmap* bgWhenClick = nullptr;
};

// A click in the click rectangle shows the picture over the display
// rectangle, modal; the next click anywhere hides it and the covered part of
// the window is redrawn. Both are reported (value 1, then 0).
class CSplashScreen : public CControl {
 public:
  CSplashScreen(const CRect& size, CControlListener* listener, long tag, CBitmap* background, const CRect& toDisplay,
                const CPoint& offset);
  void draw(CDrawContext* context) override;
  void mouse(CDrawContext* context, CPoint& where) override;
  CRect getMouseArea() const override;
  bool isShown() const { return bShown; }

 protected:
  CRect toDisplay;
  CRect keepSize;
  CPoint offset;
  bool bShown = false;
};
