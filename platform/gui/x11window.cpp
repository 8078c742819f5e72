// Live frames in an X11 child window.
#include "gui/x11window.h"

#include "gui/aeffguieditor.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

// Per-window X state behind the header's forward declaration, so Xlib and cairo types stay out of
// the header. One instance is owned by each CX11Window and deleted in its destructor.
struct CX11State {
  Display* dpy = nullptr;
  Window win = 0;
  Window parent = 0;
  cairo_surface_t* xsurf = nullptr;
  int width = 0, height = 0;
  // A word of kLButton, kMButton, kRButton, kShift, kControl and kAlt bits, rebuilt from every
  // pointer and key event; getMouseButtons reports it.
  long buttons = 0;
  CPoint pos;
  // Set while a press is handed to frame->mouse, so presses and wheel events read during that call
  // are not dispatched again.
  bool inModal = false;
  // Set once the window is destroyed or a draw raises an X error; from then on present, nextEvent,
  // the menu and the text field do nothing.
  bool dead = false;
  // Counts non-wheel presses; waitDoubleClick and editText compare it with a saved copy to notice
  // a new press.
  unsigned pressCount = 0;
  std::string typed;      // text of key presses since last asked
  // Keysyms of non-modifier key presses, read and cleared by editText.
  std::vector<KeySym> keys;
};

namespace {

// Global because an Xlib error handler receives no user data; shared by ErrorTrap and create.
bool badWindow = false;
// Replaces Xlib's default handler, which would end the process; it only records that an error
// came.
int catchErrors(Display*, XErrorEvent*) {
  badWindow = true;
  return 0;
}

// Traps X errors on our own connection for the span of a few calls (the
// host may destroy its window, and ours with it, before closing us). The
// previous handler comes back when the span ends.
class ErrorTrap {
 public:
  // The first sync delivers errors from earlier requests before the flag is reset and the handler
  // swapped, so they are not counted here.
  explicit ErrorTrap(Display* d) : dpy(d) {
    XSync(dpy, False);
    badWindow = false;
    old = XSetErrorHandler(catchErrors);
  }
  // Syncing before restoring the handler makes errors from requests made inside the span still
  // reach catchErrors.
  ~ErrorTrap() {
    XSync(dpy, False);
    XSetErrorHandler(old);
  }
  // Syncs so every error from requests so far has arrived before the flag is read.
  bool failed() {
    XSync(dpy, False);
    return badWindow;
  }

 private:
  Display* dpy;
  int (*old)(Display*, XErrorEvent*) = nullptr;
};

// X reports Mod1 as Alt here. Example: Button1Mask|ShiftMask gives kLButton|kShift.
long wordFromState(unsigned int state) {
  long w = 0;
  if (state & Button1Mask) w |= kLButton;
  if (state & Button2Mask) w |= kMButton;
  if (state & Button3Mask) w |= kRButton;
  if (state & ShiftMask) w |= kShift;
  if (state & ControlMask) w |= kControl;
  if (state & Mod1Mask) w |= kAlt;
  return w;
}

// Wheel buttons 4 and 5 give 0, so they never set a button bit.
long buttonBit(unsigned int button) {
  switch (button) {
    case Button1: return kLButton;
    case Button2: return kMButton;
    case Button3: return kRButton;
    default: return 0;
  }
}

long modifierBit(KeySym k) {
  switch (k) {
    case XK_Shift_L: case XK_Shift_R: return kShift;
    case XK_Control_L: case XK_Control_R: return kControl;
    case XK_Alt_L: case XK_Alt_R: case XK_Meta_L: case XK_Meta_R: return kAlt;
    default: return 0;
  }
}

}  // namespace

// Private; only create builds one, after the display and parent have been checked.
CX11Window::CX11Window(CFrame* f) : frame(f), x(new CX11State) {}

// Opens a display connection of its own; on any failure the connection is closed and null
// returned, so a window always has a live display.
CX11Window* CX11Window::create(CFrame* frame, unsigned long parent) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "zorv: no X display; the editor runs without a window\n");
    return nullptr;
  }
  // ErrorTrap done by hand: a nonexistent parent id raises BadWindow, which would otherwise reach
  // the default handler.
  XSync(dpy, False);
  badWindow = false;
  int (*old)(Display*, XErrorEvent*) = XSetErrorHandler(catchErrors);
  XWindowAttributes pa;
  Status ok = XGetWindowAttributes(dpy, (Window)parent, &pa);
  XSync(dpy, False);
  XSetErrorHandler(old);
  if (!ok || badWindow) {
    std::fprintf(stderr, "zorv: parent window 0x%lx does not exist; the editor runs without a window\n", parent);
    XCloseDisplay(dpy);
    return nullptr;
  }
  CX11Window* w = new CX11Window(frame);
  CX11State* s = w->x;
  s->dpy = dpy;
  s->parent = (Window)parent;
  // Clamped to 1 because X rejects a zero width or height with BadValue.
  s->width = std::max(1, frame->getSize().width());
  s->height = std::max(1, frame->getSize().height());
  s->win = XCreateSimpleWindow(dpy, s->parent, 0, 0, (unsigned)s->width, (unsigned)s->height, 0, 0, 0);
  // StructureNotifyMask brings DestroyNotify, which is how the window learns it is gone.
  XSelectInput(dpy, s->win,
               ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                   KeyReleaseMask | StructureNotifyMask);
  XMapWindow(dpy, s->win);
  XWindowAttributes wa;
  XGetWindowAttributes(dpy, s->win, &wa);
  // The cairo surface is sized to the frame at creation.
  s->xsurf = cairo_xlib_surface_create(dpy, s->win, wa.visual, s->width, s->height);
  XFlush(dpy);
  return w;
}

// The inner scope ends the trap, whose destructor syncs on the display, before XCloseDisplay.
// XDestroyWindow is skipped once DestroyNotify has been seen.
CX11Window::~CX11Window() {
  if (x->dpy) {
    {
      ErrorTrap trap(x->dpy);
      if (x->xsurf) cairo_surface_destroy(x->xsurf);
      if (x->win && !x->dead) XDestroyWindow(x->dpy, x->win);
    }
    XCloseDisplay(x->dpy);
  }
  delete x;
}

unsigned long CX11Window::windowId() const { return (unsigned long)x->win; }

// Copies the whole frame image to the window; any X error during the copy marks the window dead.
void CX11Window::present() {
  if (!x->xsurf || x->dead) return;
  ErrorTrap trap(x->dpy);
  cairo_surface_t* src = frame->snapshot();
  // Pending drawing on the image must be flushed before it is read as a source.
  cairo_surface_flush(src);
  cairo_t* cr = cairo_create(x->xsurf);
  // SOURCE replaces the window's pixels instead of blending the image over them.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, src, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(x->xsurf);
  if (trap.failed()) x->dead = true;
}

// Returns true whenever an event was read, even one for another window. With timeoutMs <= 0 it
// never waits.
bool CX11Window::nextEvent(int timeoutMs, bool dispatchPresses) {
  if (x->dead) return false;
  if (!XPending(x->dpy)) {
    if (timeoutMs <= 0) return false;
    pollfd p{ConnectionNumber(x->dpy), POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    // Readable data on the socket need not be an event (it may be a reply or an error), so the
    // queue is checked again.
    if (!XPending(x->dpy)) return false;
  }
  XEvent e;
  XNextEvent(x->dpy, &e);
  if (e.xany.window != x->win) return true;
  switch (e.type) {
    case Expose:
      // A count of 0 marks the last exposure of a series, so the window is repainted once per
      // series.
      if (e.xexpose.count == 0) present();
      break;
    case DestroyNotify:
      x->dead = true;
      // Clearing buttons ends loops that wait for a release.
      x->buttons = 0;
      break;
    case MotionNotify: {
      // Only the latest position matters.
      XEvent next;
      while (XCheckTypedWindowEvent(x->dpy, x->win, MotionNotify, &next)) e = next;
      x->pos = CPoint(e.xmotion.x, e.xmotion.y);
      x->buttons = wordFromState(e.xmotion.state);
      // The host's wheel messages go to the control under the pointer.
      if (frame->getEditor()) frame->getEditor()->setMousePosition(x->pos);
      break;
    }
    case ButtonPress: {
      x->pos = CPoint(e.xbutton.x, e.xbutton.y);
      // Wheel clicks count neither as presses nor as held buttons. Button4 scrolls +1 and Button5
      // scrolls -1.
      if (e.xbutton.button == Button4 || e.xbutton.button == Button5) {
        if (!x->inModal) frame->onWheel(frame->getContext(), x->pos, e.xbutton.button == Button4 ? 1.f : -1.f);
        break;
      }
      // The event's state holds the buttons as they were before the press, so the pressed button's
      // bit is added. The release case removes it the same way.
      x->buttons = wordFromState(e.xbutton.state) | buttonBit(e.xbutton.button);
      ++x->pressCount;
      // Only pump dispatches. The frame's handler may run its own loop through getMouseLocation,
      // which reads events without dispatching.
      if (dispatchPresses && !x->inModal) {
        x->inModal = true;
        CPoint where = x->pos;
        frame->mouse(frame->getContext(), where);
        x->inModal = false;
      }
      break;
    }
    case ButtonRelease:
      x->pos = CPoint(e.xbutton.x, e.xbutton.y);
      x->buttons = wordFromState(e.xbutton.state) & ~buttonBit(e.xbutton.button);
      break;
    case KeyPress:
    case KeyRelease: {
      // Index 0 ignores Shift, which is enough to recognise modifier keys. XLookupString below
      // gives the shifted text.
      KeySym k = XLookupKeysym(&e.xkey, 0);
      long bit = modifierBit(k);
      long word = wordFromState(e.xkey.state);
      // Like buttons, the state predates the event, so the key's own modifier is set or cleared
      // here.
      if (bit) word = e.type == KeyPress ? (word | bit) : (word & ~bit);
      x->buttons = word;
      if (e.type == KeyPress && !bit) {
        char buf[16];
        KeySym sym;
        int n = XLookupString(&e.xkey, buf, sizeof buf, &sym, nullptr);
        x->keys.push_back(sym);
        x->typed.append(buf, (size_t)std::max(0, n));
      }
      break;
    }
    default:
      break;
  }
  return true;
}

// Drains only already-queued events, with no wait, and dispatches presses.
void CX11Window::pump() {
  while (!x->dead && XPending(x->dpy)) nextEvent(0, true);
}

long CX11Window::getMouseButtons() { return x->dead ? 0 : x->buttons; }

void CX11Window::getMouseLocation(CPoint& where) {
  // One event per pass (or a short wait), so the loop follows the pointer
  // without spinning.
  nextEvent(15, false);
  where = x->pos;
}

// True if any non-wheel press lands within 300 ms, wherever it falls in the window.
bool CX11Window::waitDoubleClick() {
  const unsigned before = x->pressCount;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < end && !x->dead) {
    nextEvent(10, false);
    if (x->pressCount != before) return true;
  }
  return false;
}

// Draws the menu into the frame's context under a pointer grab. Returns the chosen entry counted
// without separators, or -1. Example: items {"A","-","B"} with "B" chosen give 1.
int CX11Window::popupMenu(CFrame* f, const CPoint& where, const std::vector<std::string>& items, int current) {
  if (items.empty() || x->dead) return -1;
  CDrawContext* ctx = f->getContext();
  const int lineH = 16;
  ctx->setFont(kNormalFontSmall);
  long w = 40;
  // 14 pixels go to the check column before the text; the minimum width is 40.
  for (const auto& s : items) w = std::max(w, ctx->getStringWidth(s.c_str()) + 24);
  // Two pixels of padding above and below the rows. Example: 3 items give 52.
  const long h = (long)items.size() * lineH + 4;
  CRect box(where.h, where.v, where.h + (int32_t)w, where.v + (int32_t)h);
  // Keep the menu inside the window.
  const CRect fr(0, 0, f->getSize().width(), f->getSize().height());
  if (box.right > fr.right) box.offset(fr.right - box.right, 0);
  if (box.bottom > fr.bottom) box.offset(0, fr.bottom - box.bottom);
  // Left and top are clamped last, so a menu larger than the window keeps its top-left corner
  // visible.
  if (box.left < 0) box.offset(-box.left, 0);
  if (box.top < 0) box.offset(0, -box.top);
  auto itemAt = [&](const CPoint& p) -> int {
    if (!box.pointInside(p)) return -1;
    // Example: box.top 100 and p.v 120 give (120-102)/16 = 1.
    int i = (p.v - box.top - 2) / lineH;
    if (i < 0 || i >= (int)items.size() || items[(size_t)i] == "-") return -1;
    return i;
  };
  auto paint = [&](int hot) {
    ctx->setFillColor(CColor{235, 235, 235, 0});
    ctx->fillRect(box);
    ctx->setFrameColor(CColor{60, 60, 60, 0});
    ctx->drawRect(CRect(box.left, box.top, box.right - 1, box.bottom - 1));
    int sel = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      CRect line(box.left + 1, box.top + 2 + (int32_t)i * lineH, box.right - 1, box.top + 2 + (int32_t)(i + 1) * lineH);
      if (items[i] == "-") {
        ctx->moveTo(CPoint(line.left + 4, line.top + lineH / 2));
        ctx->lineTo(CPoint(line.right - 5, line.top + lineH / 2));
        continue;
      }
      const bool isHot = (int)i == hot;
      if (isHot) {
        ctx->setFillColor(CColor{40, 90, 170, 0});
        ctx->fillRect(line);
      }
      ctx->setFontColor(isHot ? kWhiteCColor : kBlackCColor);
      CRect t = line;
      t.left += 14;
      ctx->drawString(items[i].c_str(), t, false, kLeftText);
      // current is compared with sel, which skips separators, so it uses the same numbering as the
      // return value.
      if (sel == current) ctx->drawString("\xE2\x9C\x93", CRect(line.left + 2, line.top, line.left + 13, line.bottom), false, kLeftText);
      ++sel;
    }
    present();
  };
  XGrabPointer(x->dpy, x->win, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
               GrabModeAsync, None, None, CurrentTime);
  const auto opened = std::chrono::steady_clock::now();
  int hot = -1;
  paint(hot);
  bool sticky = false;  // released quickly: the menu waits for a click
  int chosen = -1;
  while (!x->dead) {
    nextEvent(15, false);
    int h2 = itemAt(x->pos);
    if (h2 != hot) {
      hot = h2;
      paint(hot);
    }
    const bool down = (x->buttons & (kLButton | kRButton)) != 0;
    if (!down && !sticky) {
      // A release within 400 ms over no entry reads as a click that opened the menu, so the menu
      // stays open. A later release picks the hot entry, or -1 if none.
      if (hot < 0 && std::chrono::steady_clock::now() - opened < std::chrono::milliseconds(400)) {
        sticky = true;
        continue;
      }
      chosen = hot;
      break;
    }
    if (sticky && down) {
      // Wait for that click's release, then choose what is under it.
      while (!x->dead && (x->buttons & (kLButton | kRButton))) nextEvent(15, false);
      chosen = itemAt(x->pos);
      break;
    }
  }
  XUngrabPointer(x->dpy, CurrentTime);
  // Redraws the frame's area under the menu to erase it.
  f->drawRect(ctx, box);
  present();
  if (chosen < 0) return -1;
  int index = 0;
  for (int i = 0; i < chosen; ++i)
    if (items[(size_t)i] != "-") ++index;
  return index;
}

// Returns false if the window dies or Escape is pressed. text changes only on commit.
bool CX11Window::editText(CFrame* f, const CRect& box, std::string& text) {
  if (x->dead) return false;
  CDrawContext* ctx = f->getContext();
  std::string s = text;
  // Takes keyboard focus so key presses reach this window.
  XSetInputFocus(x->dpy, x->win, RevertToParent, CurrentTime);
  x->keys.clear();
  x->typed.clear();
  const unsigned presses = x->pressCount;
  auto paint = [&]() {
    ctx->setFillColor(kWhiteCColor);
    ctx->fillRect(box);
    ctx->setFontColor(kBlackCColor);
    ctx->setFont(kNormalFont);
    std::string shown = s + "|";
    CRect t = box;
    t.left += 2;
    ctx->drawString(shown.c_str(), t, false, kLeftText);
    present();
  };
  paint();
  bool commit = true;
  for (;;) {
    if (x->dead) return false;
    nextEvent(50, false);
    if (x->pressCount != presses && !box.pointInside(x->pos)) break;  // a click elsewhere commits
    if (x->keys.empty()) continue;
    bool done = false;
    // All keysyms of a batch are handled before its text. The control characters that Return,
    // BackSpace and Escape produce fall below 32 and are dropped by the text filter.
    for (size_t i = 0; i < x->keys.size(); ++i) {
      KeySym k = x->keys[i];
      if (k == XK_Return || k == XK_KP_Enter) { done = true; break; }
      if (k == XK_Escape) { done = true; commit = false; break; }
      if (k == XK_BackSpace) {
        if (!s.empty()) s.pop_back();
      }
    }
    for (char c : x->typed)
      if ((unsigned char)c >= 32 && c != 127 && s.size() < 255) s.push_back(c);
    x->keys.clear();
    x->typed.clear();
    if (done) break;
    paint();
  }
  // Repaints the frame under the field to remove it.
  f->drawRect(ctx, box);
  present();
  if (commit) text = s;
  return commit;
}
