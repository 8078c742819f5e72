#include "gui/editorscript.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "gui/aeffguieditor.h"
#include "gui/guitesting.h"

bool zorvRunEditorScript(AEffGUIEditor* editor, const std::string& script, std::string* error) {
  CFrame* frame = editor ? editor->getFrame() : nullptr;
  auto fail = [error](int line, const std::string& text) {
    if (error) *error = "script line " + std::to_string(line) + ": cannot read \"" + text + "\"";
    return false;
  };
  if (!frame) {
    if (error) *error = "the editor is not open";
    return false;
  }
  std::istringstream in(script);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const size_t hash = line.find('#');
    const std::string body = hash == std::string::npos ? line : line.substr(0, hash);
    std::istringstream words(body);
    std::string cmd;
    if (!(words >> cmd)) continue;
    if (cmd == "click" || cmd == "command") {
      long x, y, buttons = cmd == "command" ? (kLButton | kControl) : kLButton;
      if (!(words >> x >> y)) return fail(number, line);
      if (cmd == "click") words >> buttons;
      zorvgui::click(frame, CPoint((int32_t)x, (int32_t)y), buttons);
    } else if (cmd == "drag") {
      long x1, y1, x2, y2, steps = 10, buttons = kLButton;
      if (!(words >> x1 >> y1 >> x2 >> y2)) return fail(number, line);
      if (words >> steps) words >> buttons;
      if (steps < 1 || steps > 10000) return fail(number, line);
      zorvgui::drag(frame, CPoint((int32_t)x1, (int32_t)y1), CPoint((int32_t)x2, (int32_t)y2), (int)steps, buttons);
    } else if (cmd == "menu") {
      int index;
      if (!(words >> index)) return fail(number, line);
      frame->scriptedInput().pushMenuChoice(index);
    } else if (cmd == "text") {
      std::string rest;
      std::getline(words, rest);
      const size_t start = rest.find_first_not_of(' ');
      frame->scriptedInput().pushText(start == std::string::npos ? std::string() : rest.substr(start));
    } else if (cmd == "double") {
      int b;
      if (!(words >> b)) return fail(number, line);
      frame->scriptedInput().pushDoubleClick(b != 0);
    } else if (cmd == "wheel") {
      long x, y;
      float d;
      if (!(words >> x >> y >> d)) return fail(number, line);
      editor->setMousePosition(CPoint((int32_t)x, (int32_t)y));
      editor->onWheel(d);
    } else if (cmd == "idle") {
      editor->idle();
    } else if (cmd == "png") {
      std::string path;
      if (!(words >> path)) return fail(number, line);
      frame->update(frame->getContext());
      if (!frame->writePNG(path.c_str())) {
        if (error) *error = "cannot write " + path;
        return false;
      }
    } else {
      return fail(number, line);
    }
    // What the action changed is drawn before the next one.
    frame->update(frame->getContext());
  }
  return true;
}

void zorvRunEditorSessionFromEnvironment(AEffGUIEditor* editor) {
  const char* scriptPath = std::getenv("ZORV_EDITOR_SCRIPT");
  const char* pngPath = std::getenv("ZORV_EDITOR_PNG");
  if ((!scriptPath || !*scriptPath) && (!pngPath || !*pngPath)) return;
  CFrame* frame = editor ? editor->getFrame() : nullptr;
  if (!frame) return;
  frame->drawAll();
  if (scriptPath && *scriptPath) {
    std::ifstream file(scriptPath);
    if (!file) {
      std::fprintf(stderr, "zorv: cannot read the editor script %s\n", scriptPath);
    } else {
      std::stringstream text;
      text << file.rdbuf();
      std::string error;
      if (!zorvRunEditorScript(editor, text.str(), &error)) std::fprintf(stderr, "zorv: %s\n", error.c_str());
    }
  }
  if (pngPath && *pngPath) {
    frame->update(frame->getContext());
    if (!frame->writePNG(pngPath)) std::fprintf(stderr, "zorv: cannot write %s\n", pngPath);
  }
}
