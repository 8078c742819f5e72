// A live frame: an X11 child of a host's parent window that draws and
// answers a click, on an Xvfb of its own; skipped when Xvfb is not
// installed.
#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/platform/gui/guitestkit.h"

// Last: Xlib's macros (None, Bool, Status) clash with other headers.
#include "tests/common/xserver.h"
#include <X11/Xutil.h>

TEST(X11Frame, OpensAsAChildDrawsAndAnswersAClick) {
  XServer server;
  if (!server.installed()) GTEST_SKIP() << "no Xvfb (install xvfb)";
  ASSERT_NE(server.dpy, nullptr) << "Xvfb did not start";
  setenv("DISPLAY", server.name.c_str(), 1);
  Display* dpy = server.dpy;
  // The host's parent window.
  Window parent = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 200, 100, 0, 0, 0);
  XMapWindow(dpy, parent);
  XSync(dpy, False);

  guitest::Rig rig(120, 60, (void*)(uintptr_t)parent);
  ASSERT_TRUE(rig.frame->isLive());
  // A red button at (10,10)-(40,30) with a green pressed state.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 30, 40);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_rectangle(cr, 0, 0, 30, 20);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0, 1, 0);
  cairo_rectangle(cr, 0, 20, 30, 20);
  cairo_fill(cr);
  cairo_destroy(cr);
  CBitmap* pic = new CBitmap(s, 1);
  cairo_surface_destroy(s);
  auto* button = new CKickButton(CRect(10, 10, 40, 30), rig.editor, 3, 20, pic, CPoint(0, 0));
  rig.frame->addView(button);
  pic->forget();
  rig.editor->idle();  // first idle draws the whole window

  // Our window is a child of the parent.
  Window root, parentOut, *children = nullptr;
  unsigned int n = 0;
  XQueryTree(dpy, parent, &root, &parentOut, &children, &n);
  ASSERT_EQ(n, 1u);
  const Window child = children[0];
  XFree(children);

  // What the window shows: the button's first state.
  rig.editor->idle();
  XSync(dpy, False);
  XImage* img = XGetImage(dpy, child, 20, 20, 1, 1, AllPlanes, ZPixmap);
  ASSERT_NE(img, nullptr);
  const unsigned long px = XGetPixel(img, 0, 0);
  XDestroyImage(img);
  EXPECT_EQ((px >> 16) & 0xFF, 0xFFu);
  EXPECT_EQ((px >> 8) & 0xFF, 0u);

  // A synthetic click: press and release at (20,20).
  XEvent e{};
  e.xbutton.type = ButtonPress;
  e.xbutton.display = dpy;
  e.xbutton.window = child;
  e.xbutton.x = 20;
  e.xbutton.y = 20;
  e.xbutton.button = Button1;
  e.xbutton.state = 0;
  e.xbutton.same_screen = True;
  XSendEvent(dpy, child, True, ButtonPressMask, &e);
  e.xbutton.type = ButtonRelease;
  e.xbutton.state = Button1Mask;
  XSendEvent(dpy, child, True, ButtonReleaseMask, &e);
  XSync(dpy, False);
  for (int i = 0; i < 50 && rig.changedValues().size() < 2; ++i) {
    rig.editor->idle();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(rig.changedValues(), (std::vector<float>{1.f, 0.f}));
  XDestroyWindow(dpy, parent);
  XSync(dpy, False);
}

TEST(X11Frame, AMissingParentFallsBackToHeadless) {
  XServer server;
  if (!server.installed()) GTEST_SKIP() << "no Xvfb (install xvfb)";
  ASSERT_NE(server.dpy, nullptr) << "Xvfb did not start";
  setenv("DISPLAY", server.name.c_str(), 1);
  guitest::Rig rig(50, 50, (void*)(uintptr_t)0x7fffff0);
  EXPECT_FALSE(rig.frame->isLive());
  rig.frame->drawAll();
}
