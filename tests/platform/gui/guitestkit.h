// A recording plug-in and editor for headless view tests: every listener
// call, frame edit bracket, host bracket, automation and tool-tip clean-up
// goes into one ordered log.
#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gui/aeffguieditor.h"
#include "gui/guitesting.h"
#include "gui/vstgui.h"
#include "vst/audioeffect.h"

namespace guitest {

// One entry in the log that the effect and the editor share; the three fields are filled in that
// order by every push_back in this file.
struct Event {
  std::string what;  // "begin", "end", "changed", "cleanup", "hostBegin", "hostEnd", "automate"
  long tag;
  float value;
  // Equality looks only at kind and tag, so two events that differ only in value compare equal.
  bool operator==(const Event& o) const { return what == o.what && tag == o.tag; }
};

// Renders each event as kind(tag,value), with the value to four decimals and a trailing space; for
// example {"changed", 3, 0.5f} becomes "changed(3,0.5000) ". snprintf truncates anything past 63
// characters.
inline std::string describe(const std::vector<Event>& log) {
  std::string s;
  for (const auto& e : log) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s(%ld,%.4f) ", e.what.c_str(), e.tag, (double)e.value);
    s += buf;
  }
  return s;
}

// The kinds of events only, in order.
inline std::vector<std::string> kinds(const std::vector<Event>& log) {
  std::vector<std::string> k;
  for (const auto& e : log) k.push_back(e.what);
  return k;
}

class RecordingEffect : public AudioEffect {
 public:
  // No host, one program and 64 parameters; all 64 stored values start at zero.
  explicit RecordingEffect(std::vector<Event>* l) : AudioEffect(nullptr, 1, 64), log(l) {
    for (float& p : params) p = 0.f;
  }
  void setParameter(VstInt32 i, float v) override {
    // Indices outside 0..63 are ignored here and read back as 0 from getParameter.
    if (i >= 0 && i < 64) params[i] = v;
  }
  float getParameter(VstInt32 i) override { return (i >= 0 && i < 64) ? params[i] : 0.f; }
  void setParameterAutomated(VstInt32 i, float v) override {
    setParameter(i, v);
    // The value is stored before it is logged, so the log shows the value that getParameter now
    // returns.
    log->push_back({"automate", i, v});
  }
  void getParameterDisplay(VstInt32 i, char* text) override {
    // A non-empty display string is shown for every parameter. Otherwise the value is shown as a
    // rounded percentage: 0.456 gives 45.6 + 0.5, which truncates to "46".
    if (!display.empty())
      std::snprintf(text, 256, "%s", display.c_str());
    else
      std::snprintf(text, 256, "%d", (int)(getParameter(i) * 100.f + 0.5f));
  }
  void getParameterLabel(VstInt32, char* text) override { std::snprintf(text, 256, "%s", label.c_str()); }
  bool beginEdit(VstInt32 i) override {
    // Host-side edit brackets are logged under the parameter index they receive and always report
    // success.
    log->push_back({"hostBegin", i, 0.f});
    return true;
  }
  bool endEdit(VstInt32 i) override {
    log->push_back({"hostEnd", i, 0.f});
    return true;
  }
  std::vector<Event>* log;
  float params[64];
  std::string display;
  std::string label = "dB";
};

class RecordingEditor : public AEffGUIEditor, public CControlListener {
 public:
  // The editor rect keeps the size as VstInt16, so widths or heights above 32767 would not fit.
  RecordingEditor(AudioEffect* e, std::vector<Event>* l, int w, int h) : AEffGUIEditor(e), log(l), width(w), height(h) {
    rect.top = 0;
    rect.left = 0;
    rect.bottom = (VstInt16)h;
    rect.right = (VstInt16)w;
  }
  bool open(void* ptr) override {
    AEffGUIEditor::open(ptr);
    frame = new CFrame(CRect(0, 0, width, height), ptr, this);
    // Frame edit brackets are logged with the control's tag. The tests expect each of them to come
    // just before the host bracket that the frame sends for the same edit.
    frame->setEditObserver([this](long tag, bool begin) { log->push_back({begin ? "begin" : "end", tag, 0.f}); });
    return true;
  }
  void close() override {
    // The frame is deleted before the base close and then nulled, so a later getFrame sees no
    // dangling frame.
    delete frame;
    frame = nullptr;
    AEffGUIEditor::close();
  }
  void valueChanged(CDrawContext*, CControl* c) override {
    // Logs the value the control holds at the moment of the report, then runs the optional hook,
    // which lets a test look at the control in the middle of a press.
    log->push_back({"changed", c->getTag(), c->getValue()});
    if (onChange) onChange(c);
  }
  void cleanUpObscuredControl(CDrawContext*, int tag) override { log->push_back({"cleanup", tag, 0.f}); }
  // With tagOffset 100, tag 5 reaches the host as parameter 105.
  long tagToParameter(long tag) override { return tag + tagOffset; }

  std::vector<Event>* log;
  int width, height;
  long tagOffset = 0;
  std::function<void(CControl*)> onChange;
};

// A plug-in with an open headless editor of the given size.
struct Rig {
  std::vector<Event> log;
  RecordingEffect* effect;
  RecordingEditor* editor;
  CFrame* frame = nullptr;

  Rig(int w, int h, void* parent = nullptr) {
    // The effect and the editor both write to this rig's log. A null parent opens the editor
    // without a window.
    effect = new RecordingEffect(&log);
    editor = new RecordingEditor(effect, &log, w, h);
    editor->open(parent);
    frame = editor->getFrame();
  }
  ~Rig() {
    // The editor is closed first, so its frame and views are gone before the effect is deleted.
    editor->close();
    delete effect;  // deletes the editor
  }
  // Only the events of the given kinds.
  std::vector<Event> only(std::initializer_list<const char*> which) const {
    // Keeps the log's order. An event is copied once for each matching name, so a name given twice
    // copies its events twice.
    std::vector<Event> r;
    for (const auto& e : log)
      for (const char* w : which)
        if (e.what == w) r.push_back(e);
    return r;
  }
  std::vector<float> changedValues() const {
    // The values of "changed" events only, in log order, for comparing with the values a gesture
    // should report.
    std::vector<float> r;
    for (const auto& e : log)
      if (e.what == "changed") r.push_back(e.value);
    return r;
  }
};

}  // namespace guitest
