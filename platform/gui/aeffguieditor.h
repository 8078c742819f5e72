// The editor base of every instrument window: owns the frame while open,
// answers the host's rectangle, open, close and idle, and carries the calls
// the controls make towards the plug-in (edit brackets, idle while dragging).
#pragma once

#include <atomic>

#include "gui/vstgui.h"
#include "vst/aeffeditor.h"

class AEffGUIEditor : public AEffEditor {
 public:
  // Registers itself as the plug-in's editor; the plug-in deletes it.
  explicit AEffGUIEditor(AudioEffect* effect);
  ~AEffGUIEditor() override;

  bool getRect(ERect** rect) override;
  // The derived editor's open calls this first, then builds its frame with
  // CFrame(size, ptr, this). ptr is the host's parent window or null (headless).
  bool open(void* ptr) override;
  // The derived editor deletes its frame and sets it null, then calls this.
  void close() override;
  bool isOpen() override { return frame != nullptr; }
  // Host idle: pumps window events and, once an update was requested, draws
  // every dirty view.
  void idle() override;

  // Set from the plug-in, possibly on the audio thread: editors only set
  // control values and call postUpdate there.
  virtual void setParameter(long /*index*/, float /*value*/) {}
  // Asks for a redraw at the next idle. Safe from any thread.
  void postUpdate() { updateRequested.store(true, std::memory_order_release); }
  bool isUpdateRequested() const { return updateRequested.load(std::memory_order_acquire); }
  // Inside modal loops: window events and dirty views, now.
  virtual void doIdleStuff();

  // Edit brackets from the frame: the tag goes to the host as the parameter
  // that the control edits (tagToParameter), so the host hears the parameter
  // that actually changes.
  virtual void beginEdit(long tag);
  virtual void endEdit(long tag);
  virtual long tagToParameter(long tag) { return tag; }

  // Called by the value read-out after it hid its box over the window, so the
  // editor can redraw the controls the box covered (their tags by tag).
  virtual void cleanUpObscuredControl(CDrawContext* /*context*/, int /*tag*/) {}

  // The knob drag mode is process-wide, as hosts set it for all editors.
  bool setKnobMode(VstInt32 mode) override;
  static long getKnobMode() { return knobMode.load(std::memory_order_relaxed); }
  // Wheel from the host: to the control under the mouse.
  bool onWheel(float distance) override;
  // Where the host's pointer is (for the wheel), kept by the frame.
  void setMousePosition(const CPoint& p) { lastMouse = p; }

  // Slots of the editor interface the editors may fill; unused by the layer.
  virtual void draw(ERect* /*rect*/) {}
  virtual long mouse(long /*x*/, long /*y*/) { return 0; }
  virtual long key(long /*keyCode*/) { return 0; }
  virtual void top() {}
  virtual void sleep() {}
  virtual void update() {}

  CFrame* getFrame() const { return frame; }
  AudioEffect* getEffect() const { return effect; }

 protected:
  ERect rect{};
  CFrame* frame = nullptr;
  std::atomic<bool> updateRequested{false};
  CPoint lastMouse{-1, -1};
  CFrame* sessionFrame = nullptr;  // the frame the host's scripted session ran on
  static std::atomic<long> knobMode;
};
