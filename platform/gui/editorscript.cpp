#include "gui/editorscript.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "gui/aeffguieditor.h"
#include "gui/editorscriptlines.h"
#include "gui/guitesting.h"

namespace {

// A number word read whole ("12", "-3"); false for anything else.
bool wholeNumber(std::string_view word, long& value) {
  if (word.empty() || word.size() > 20) return false;
  const std::string text(word);
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || end != text.c_str() + text.size()) return false;
  value = n;
  return true;
}

// A decimal number word read whole; false for anything else, and for "nan",
// "inf" or one too large for a float: a wheel distance moves a control's
// value by its multiple, and none of those leaves a value to move to.
bool decimalNumber(std::string_view word, float& value) {
  if (word.empty() || word.size() > 64) return false;
  const std::string text(word);
  char* end = nullptr;
  const float f = std::strtof(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(f)) return false;
  value = f;
  return true;
}

// The next word as a whole number; false when there is none or it is no number.
bool nextNumber(std::string_view& rest, long& value) {
  std::string_view word;
  return zorvscript::nextWord(rest, word) && wholeNumber(word, value);
}

// One line of a script. False, with the message in error, for a line that
// does not read as an action or a picture that cannot be written.
bool runLine(AEffGUIEditor* editor, CFrame* frame, std::string_view line, size_t number, std::string* error) {
  auto fail = [&] {
    if (error) *error = zorvscript::unreadableLine(number, line);
    return false;
  };
  std::string_view rest = zorvscript::body(line);
  std::string_view cmd;
  if (!zorvscript::nextWord(rest, cmd)) return true;
  if (cmd == "click" || cmd == "command") {
    long x, y, buttons = cmd == "command" ? (kLButton | kControl) : kLButton;
    if (!nextNumber(rest, x) || !nextNumber(rest, y)) return fail();
    long given;
    if (cmd == "click" && nextNumber(rest, given)) buttons = given;
    zorvgui::click(frame, CPoint((int32_t)x, (int32_t)y), buttons);
  } else if (cmd == "drag") {
    long x1, y1, x2, y2, steps = 10, buttons = kLButton;
    if (!nextNumber(rest, x1) || !nextNumber(rest, y1) || !nextNumber(rest, x2) || !nextNumber(rest, y2))
      return fail();
    long given;
    if (nextNumber(rest, given)) {
      steps = given;
      if (nextNumber(rest, given)) buttons = given;
    }
    if (steps < 1 || steps > 10000) return fail();
    zorvgui::drag(frame, CPoint((int32_t)x1, (int32_t)y1), CPoint((int32_t)x2, (int32_t)y2), (int)steps, buttons);
  } else if (cmd == "menu") {
    long index;
    if (!nextNumber(rest, index) || index < INT32_MIN || index > INT32_MAX) return fail();
    frame->scriptedInput().pushMenuChoice((int)index);
  } else if (cmd == "text") {
    const size_t start = rest.find_first_not_of(' ');
    frame->scriptedInput().pushText(start == std::string_view::npos ? std::string() : std::string(rest.substr(start)));
  } else if (cmd == "double") {
    long b;
    if (!nextNumber(rest, b)) return fail();
    frame->scriptedInput().pushDoubleClick(b != 0);
  } else if (cmd == "wheel") {
    long x, y;
    float d;
    std::string_view word;
    if (!nextNumber(rest, x) || !nextNumber(rest, y) || !zorvscript::nextWord(rest, word) || !decimalNumber(word, d))
      return fail();
    editor->setMousePosition(CPoint((int32_t)x, (int32_t)y));
    editor->onWheel(d);
  } else if (cmd == "idle") {
    editor->idle();
  } else if (cmd == "png") {
    std::string name, why;
    if (zorvscript::readPngLine(line, number, name, why) != zorvscript::PngLine::kName) {
      if (error) *error = why;
      return false;
    }
    frame->update(frame->getContext());
    if (!frame->writePNG(name.c_str())) {
      if (error) *error = "cannot write " + name;
      return false;
    }
  } else {
    return fail();
  }
  // What the action changed is drawn before the next one.
  frame->update(frame->getContext());
  return true;
}

}  // namespace

bool zorvRunEditorScript(AEffGUIEditor* editor, const std::string& script, std::string* error) {
  CFrame* frame = editor ? editor->getFrame() : nullptr;
  if (!frame) {
    if (error) *error = "the editor is not open";
    return false;
  }
  size_t at = 0, number = 0;
  std::string_view line;
  while (zorvscript::nextLine(script, at, line))
    if (!runLine(editor, frame, line, ++number, error)) return false;
  return true;
}

namespace {

// Runs the script file a line at a time: what it holds costs the longest
// line, not the whole file.
bool runScriptFile(AEffGUIEditor* editor, const char* path, std::string* error) {
  CFrame* frame = editor ? editor->getFrame() : nullptr;
  if (!frame) {
    if (error) *error = "the editor is not open";
    return false;
  }
  FILE* file = std::fopen(path, "rb");
  if (!file) {
    if (error) *error = std::string("cannot read the editor script ") + path;
    return false;
  }
  char* buffer = nullptr;
  size_t capacity = 0;
  size_t number = 0;
  bool ok = true;
  for (;;) {
    const ssize_t n = ::getline(&buffer, &capacity, file);
    if (n < 0) break;
    std::string_view line(buffer, (size_t)n);
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!runLine(editor, frame, line, ++number, error)) {
      ok = false;
      break;
    }
  }
  if (ok && std::ferror(file)) {
    if (error) *error = std::string("cannot read the editor script ") + path;
    ok = false;
  }
  std::free(buffer);
  std::fclose(file);
  return ok;
}

}  // namespace

void zorvRunEditorSessionFromEnvironment(AEffGUIEditor* editor) {
  const char* scriptPath = std::getenv("ZORV_EDITOR_SCRIPT");
  const char* pngPath = std::getenv("ZORV_EDITOR_PNG");
  if ((!scriptPath || !*scriptPath) && (!pngPath || !*pngPath)) return;
  CFrame* frame = editor ? editor->getFrame() : nullptr;
  if (!frame) return;
  frame->drawAll();
  if (scriptPath && *scriptPath) {
    std::string error;
    if (!runScriptFile(editor, scriptPath, &error)) std::fprintf(stderr, "zorv: %s\n", error.c_str());
  }
  if (pngPath && *pngPath) {
    frame->update(frame->getContext());
    if (!frame->writePNG(pngPath)) std::fprintf(stderr, "zorv: cannot write %s\n", pngPath);
  }
}
