/*
 * Turns mouse gestures into scripts of steps (a point and a buttons word) that end with the
 * buttons up. runScript loads a script into the frame's scripted input and dispatches its first
 * step as the press; that press's modal loop reads the rest. A null frame or an empty script does
 * nothing.
 */
#include "gui/guitesting.h"

namespace zorvgui {

// Truncating integer steps that end exactly on b: (0,0) to (10,5) in 3 steps gives (3,1), (6,3),
// (10,5).
static CPoint lerp(const CPoint& a, const CPoint& b, int i, int n) {
  return CPoint(a.h + (b.h - a.h) * i / n, a.v + (b.v - a.v) * i / n);
}

void runScript(CFrame* frame, const std::vector<CScriptedInput::Step>& steps) {
  if (!frame || steps.empty()) return;
  frame->scriptedInput().setSteps(steps);
  frame->mouse(steps.front().where, steps.front().buttons);
}

void click(CFrame* frame, const CPoint& p, long buttons) { runScript(frame, {{p, buttons}, {p, 0}}); }

void commandClick(CFrame* frame, const CPoint& p) { click(frame, p, kLButton | kControl); }

void drag(CFrame* frame, const CPoint& from, const CPoint& to, int steps, long buttons) {
  if (steps < 1) steps = 1;
  std::vector<CScriptedInput::Step> s;
  s.push_back({from, buttons});
  for (int i = 1; i <= steps; ++i) s.push_back({lerp(from, to, i, steps), buttons});
  s.push_back({to, 0});
  runScript(frame, s);
}

void dragWithModifierChange(CFrame* frame, const CPoint& from, const CPoint& mid, const CPoint& to, int steps,
                            long buttons1, long buttons2) {
  if (steps < 1) steps = 1;
  std::vector<CScriptedInput::Step> s;
  s.push_back({from, buttons1});
  for (int i = 1; i <= steps; ++i) s.push_back({lerp(from, mid, i, steps), buttons1});
  s.push_back({mid, buttons2});
  for (int i = 1; i <= steps; ++i) s.push_back({lerp(mid, to, i, steps), buttons2});
  s.push_back({to, 0});
  runScript(frame, s);
}

}  // namespace zorvgui
