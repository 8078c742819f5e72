// Scripted mouse gestures for headless runs and tests. Each call scripts the
// steps on the frame's scripted input and dispatches the press; it returns
// when the control's modal loop has ended (the script always runs out with
// the buttons up).
#pragma once

#include "gui/vstgui.h"

namespace zorvgui {

// Press and release at p with the given buttons word.
void click(CFrame* frame, const CPoint& p, long buttons = kLButton);
// The buttons word exactly kLButton | kControl (17).
void commandClick(CFrame* frame, const CPoint& p);
// Press at from, move to to in steps equal moves, release at to.
void drag(CFrame* frame, const CPoint& from, const CPoint& to, int steps, long buttons = kLButton);
// Press at from with buttons1, move to mid, change to buttons2 (a modifier
// pressed or released) and move on to to, release there.
void dragWithModifierChange(CFrame* frame, const CPoint& from, const CPoint& mid, const CPoint& to, int steps,
                            long buttons1, long buttons2);
// Any script of steps; the first step is the press.
void runScript(CFrame* frame, const std::vector<CScriptedInput::Step>& steps);

}  // namespace zorvgui
