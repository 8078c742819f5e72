// Scripted editor sessions, for the command-line host and tests: a script of
// mouse actions run on an open editor's frame, and the window written as PNG.
//
// Script lines (coordinates in window pixels; '#' starts a comment):
//   click X Y [BUTTONS]                  press and release; BUTTONS is the
//                                        mouse word (default 1, left button)
//   command X Y                          Command-click (word 17)
//   drag X1 Y1 X2 Y2 [STEPS] [BUTTONS]   press, move in STEPS (default 10), release
//   menu INDEX                           the next pop-up menu chooses INDEX
//                                        (counted without separators; -1 cancels)
//   text STRING                          the next text entry commits STRING
//   double 0|1                           the next double-click wait answers
//   wheel X Y DISTANCE                   the wheel over X Y
//   idle                                 the host's idle (draws what is dirty)
//   png FILE                             writes the window now
//   png "FILE"                           the same, for a name with blanks or
//                                        '#': inside the quotes \" is a '"'
//                                        and \\ a '\'; a '\' before anything
//                                        else is itself
//
// A png line names one file: an unquoted name followed by more words, or
// with a '#' right after it, is refused, and so is a quote that is not
// closed, never written under a shorter name. A comment after a name is set
// off by a blank.
//
// zorvhost's editor command writes the picture of a png line as it writes
// --png's, under the same rules: a name that is the script or the bundle is
// refused, and so is a write-protected file without -f; the file is written
// through a temporary and renamed into place only when the whole session
// succeeded; two outputs that name one file are refused. A script names at
// most 100 pictures. A line that cannot be read is named by its number and
// quoted in the message, its first few dozen bytes only (with its length
// when it is longer), its control bytes escaped (\x00). A script file is run
// a line at a time: it costs the memory of its longest line, not of its
// length, and time in proportion to its length.
#pragma once

#include <string>

class AEffGUIEditor;

// Runs script on the open editor. False, with a message naming the line,
// for a line it cannot read (the lines before it have run).
bool zorvRunEditorScript(AEffGUIEditor* editor, const std::string& script, std::string* error);

// The host's side: when the environment names ZORV_EDITOR_SCRIPT (a script
// file) or ZORV_EDITOR_PNG (a PNG to write), the first idle of an open editor
// runs the script and then writes the window. AEffGUIEditor::idle calls this;
// it does nothing without those variables.
void zorvRunEditorSessionFromEnvironment(AEffGUIEditor* editor);
