/*
 * Bridges the host's editor calls to the frame. Idle pumps the frame's events, runs the
 * command-line host's scripted session once for each new frame, and redraws only after postUpdate.
 * Edit brackets map control tags to parameters, and the wheel goes to the last mouse position the
 * frame recorded.
 */
#include "gui/aeffguieditor.h"

#include "gui/editorscript.h"
#include "vst/audioeffect.h"

std::atomic<long> AEffGUIEditor::knobMode{kCircularMode};

AEffGUIEditor::AEffGUIEditor(AudioEffect* e) : AEffEditor(e) {
  if (effect) effect->setEditor(this);
}

AEffGUIEditor::~AEffGUIEditor() = default;

bool AEffGUIEditor::getRect(ERect** r) {
  if (r) *r = &rect;
  return true;
}

bool AEffGUIEditor::open(void* ptr) { return AEffEditor::open(ptr); }

void AEffGUIEditor::close() {
  // Clearing this makes the next frame run the scripted session again, even if it is allocated at
  // the same address as the old one.
  sessionFrame = nullptr;
  AEffEditor::close();
}

void AEffGUIEditor::idle() {
  if (!frame) return;
  frame->idle();
  // A scripted session of the command-line host, once per open window.
  if (sessionFrame != frame) {
    sessionFrame = frame;
    zorvRunEditorSessionFromEnvironment(this);
  }
  // exchange reads and clears the flag in one step, so a postUpdate that arrives during this
  // redraw stays set for the next idle.
  if (updateRequested.exchange(false, std::memory_order_acq_rel)) frame->update(frame->getContext());
}

void AEffGUIEditor::doIdleStuff() {
  if (!frame) return;
  frame->update(frame->getContext());
}

void AEffGUIEditor::beginEdit(long tag) {
  if (effect) effect->beginEdit((VstInt32)tagToParameter(tag));
}

void AEffGUIEditor::endEdit(long tag) {
  if (effect) effect->endEdit((VstInt32)tagToParameter(tag));
}

bool AEffGUIEditor::setKnobMode(VstInt32 mode) {
  knobMode.store(mode, std::memory_order_relaxed);
  return true;
}

bool AEffGUIEditor::onWheel(float distance) {
  if (!frame) return false;
  return frame->onWheel(frame->getContext(), lastMouse, distance);
}
