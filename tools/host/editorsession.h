// Opening a plug-in's editor the way a host does (rectangle, open, idle,
// close), headless or inside an X11 window of our own, with a scripted
// session of mouse actions run by the editor's view layer and the window it
// drew handed back as PNG. The view layer writes every picture into the
// session's own folder (a script's png lines are pointed there), so what
// reaches the user's files is only what the caller writes.
#pragma once

#include "tools/host/vsthost.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvhost
{

struct EditorOptions
{
    std::string_view script;    // mouse actions in the view layer's script format; may be empty
                                // (the caller's text, read while runEditor runs)
    // The bytes script views, when the caller hands them over: freed once the
    // session's own copy is written, so the script is not held while it runs.
    std::vector<uint8_t>* scriptStorage = nullptr;
    std::string scriptName;     // named in messages about the script
    bool window = false;        // open inside a real X11 window ($DISPLAY) instead of headless
    int idles = 5;              // idle calls after opening; the first runs the script
};

struct EditorResult
{
    int32_t width = 0;          // the editor's rectangle
    int32_t height = 0;
    std::vector<uint8_t> png;   // the window after the script, at the rectangle's size
    // The pictures of the script's own png lines, in the order of
    // scriptPictures(): the session writes them into a folder of its own.
    std::vector<std::vector<uint8_t>> pictures;
    unsigned childWindows = 0;  // windows the editor put into ours (window mode)
};

// Gets the rectangle, opens the editor (null parent, or our window), idles it,
// closes it. The view layer runs the session at the first idle: it reads the
// script and writes the window from the variables ZORV_EDITOR_SCRIPT and
// ZORV_EDITOR_PNG, which are set for the call and restored after it. The
// picture is written by a last script line, so it exists only when every
// line of the script ran. False with a one-line reason: no editor, no usable
// rectangle, refused open, a script line the layer could not read, no
// picture or one of the wrong size.
bool runEditor(Plugin& plugin, const EditorOptions& options, EditorResult& result, std::string& error);

// A png line of a script: where it asks the window to be written.
struct ScriptPicture
{
    size_t line = 0;            // counted from 1
    std::string path;
};

// The most pictures one script may ask for: each is an output held open
// until the session ends.
constexpr size_t kMaxScriptPictures = 100;

// The png lines of a script, in order. False, with a one-line reason, for a
// png line whose name cannot be a file's (none, or one holding a NUL byte)
// or a script that asks for more than kMaxScriptPictures pictures.
bool scriptPictures(std::string_view script, std::vector<ScriptPicture>& pictures, std::string& error);

// Width and height from a PNG's header; false when the bytes are no PNG.
bool pngSize(const std::vector<uint8_t>& png, uint32_t& width, uint32_t& height);

} // namespace zorvhost
