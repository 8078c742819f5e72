// Builds a kit block (".838") from WAV or AIFF files with the drum machine's
// own code: a headless instance loads each pad through the same path the
// editor's Load button takes, takes the parameter values, and hands out its
// chunk. Used by the zf838kit tool, the demo and the end-to-end tests.
#pragma once

#include <string>
#include <vector>

namespace zf838 {

struct KitPad
{
    int nPad;            // 0 to 15
    std::string path;    // a mono 16-bit WAV or AIFF file
    // The file the user named, when path is a copy of it (a stream read
    // beforehand): the pad takes that file's name. Empty: path's own.
    std::string shownAs = std::string();
};

struct KitParameter
{
    int nIndex;          // 0 to 419
    float fValue;        // 0 to 1
};

// Returns true and the block in kit; false with a message in error when the
// instance cannot be made, an index is out of range, or a pad refuses its
// file (the message then carries the pad's result word, e.g. "Not Mono!").
bool buildKit(const std::vector<KitPad>& pads, const std::vector<KitParameter>& parameters,
              std::vector<unsigned char>& kit, std::string& error);

} // namespace zf838
