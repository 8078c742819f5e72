// A frame's live window: an X11 child of the host's window, with its own
// display connection. The frame draws into its image; present() copies the
// image to the window. As an input source it follows the pointer and the
// modifier keys from the window's events.
#pragma once

#include "gui/vstgui.h"

struct CX11State;

class CX11Window : public CInputSource {
 public:
  // Null when there is no display or the parent does not exist.
  static CX11Window* create(CFrame* frame, unsigned long parent);
  ~CX11Window() override;

  // Handles pending events: exposures, presses (dispatched to the frame),
  // wheel. Does not block.
  void pump();
  void present();
  unsigned long windowId() const;

  long getMouseButtons() override;
  void getMouseLocation(CPoint& where) override;
  bool waitDoubleClick() override;
  int popupMenu(CFrame* frame, const CPoint& where, const std::vector<std::string>& items, int current) override;
  bool editText(CFrame* frame, const CRect& box, std::string& text) override;

 private:
  explicit CX11Window(CFrame* frame);
  // Waits up to timeoutMs for one event and applies it; false when none came.
  bool nextEvent(int timeoutMs, bool dispatchPresses);
  CFrame* frame;
  CX11State* x = nullptr;
};
