/*
 * Holds one static table of every editor picture and three lookups over it: the whole array with
 * its length, one picture by product and number, and a product's window size taken from its
 * background row. Ids restart at 101 for each product, so each lookup matches the product string
 * as well. In every row, frames times frameHeight equals height; for example, 49 frames of 32 rows
 * make the first knob's 1568. The array is static, so returned pointers stay valid for the whole
 * program and are never freed by callers.
 */
#include "tools/pictures/picturetable.h"

#include <cstring>

namespace zorvpictures {

namespace {

// Window sizes: QJ717 720 x 405, ZF838 750 x 550, YP646 750 x 324, YP959 485 x 240.
const PictureSpec kTable[] = {
    // QJ717
    {"qj717", 101, 32, 1568, 49, 32, kKnob, "Alpha Dial"},
    {"qj717", 102, 720, 405, 1, 405, kBackground, "QJ717"},
    {"qj717", 103, 14, 64, 2, 32, kPushButton, "F1"},
    {"qj717", 104, 28, 32, 2, 16, kPushButton, "F2"},
    {"qj717", 105, 28, 32, 2, 16, kPushButton, "F3"},
    {"qj717", 106, 14, 64, 2, 32, kPushButton, "F4"},
    {"qj717", 107, 40, 180, 20, 9, kFilterList, "VCF Type"},
    {"qj717", 108, 32, 1568, 49, 32, kKnob, "patch knob"},
    {"qj717", 109, 20, 220, 11, 20, kDigits, "tens"},
    {"qj717", 110, 7, 14, 2, 7, kLamp, "MIDI"},
    {"qj717", 111, 48, 330, 5, 66, kWaveSelector, "LFO Wave"},
    {"qj717", 112, 40, 18, 2, 9, kPushButton, "SYNC"},
    {"qj717", 113, 13, 24, 2, 12, kPushButton, "LOAD"},
    {"qj717", 114, 40, 36, 4, 9, kBarSwitch, "4-way"},
    {"qj717", 115, 19, 64, 2, 32, kPushButton, "OK"},
    {"qj717", 116, 20, 220, 11, 20, kDigits, "ones"},
    {"qj717", 117, 13, 24, 2, 12, kPushButton, "SAVE"},
    {"qj717", 118, 17, 83, 1, 83, kSliderTrack, "envelope"},
    {"qj717", 119, 17, 8, 1, 8, kSliderHandle, "envelope"},
    {"qj717", 120, 720, 405, 1, 405, kSplash, "QJ717"},
    {"qj717", 121, 7, 12, 1, 12, kMarker, "modified"},
    {"qj717", 122, 17, 83, 1, 83, kSliderTrack, "mixer"},
    {"qj717", 123, 17, 8, 1, 8, kSliderHandle, "mixer"},
    {"qj717", 124, 17, 464, 29, 16, kKnob, "pan"},
    {"qj717", 125, 7, 215, 5, 43, kLedColumn, "output"},
    {"qj717", 126, 70, 36, 1, 36, kOctave, "octave"},
    // ZF838
    {"zf838", 101, 70, 1152, 16, 72, kStepKnob, "Selector"},
    {"zf838", 102, 750, 550, 1, 550, kBackground, "ZF838"},
    {"zf838", 103, 108, 78, 6, 13, kCellRow, "CHOKE"},
    {"zf838", 104, 16, 44, 2, 22, kPushButton, "C"},
    {"zf838", 105, 41, 2173, 53, 41, kKnob, "edit knob"},
    {"zf838", 106, 30, 1470, 49, 30, kKnob, "pad knob"},
    {"zf838", 107, 11, 24, 2, 12, kLamp, "LED"},
    {"zf838", 108, 16, 44, 2, 22, kPushButton, "L"},
    {"zf838", 109, 16, 44, 2, 22, kPushButton, "M"},
    {"zf838", 110, 108, 65, 5, 13, kCellRow, "OUT"},
    {"zf838", 111, 69, 64, 2, 32, kPushButton, "PAD"},
    {"zf838", 112, 16, 44, 2, 22, kPushButton, "S"},
    {"zf838", 113, 17, 60, 2, 30, kToggle, "vertical"},
    {"zf838", 114, 32, 38, 2, 19, kToggle, "horizontal"},
    {"zf838", 115, 750, 550, 1, 550, kSplash, "ZF838"},
    {"zf838", 116, 22, 28, 2, 14, kPushButton, "KIT"},
    {"zf838", 117, 16, 330, 11, 30, kDigits, "tens"},
    {"zf838", 118, 16, 330, 11, 30, kDigits, "ones"},
    // YP646
    {"yp646", 101, 51, 768, 16, 48, kVoiceCount, "Voices"},
    {"yp646", 102, 51, 2448, 51, 48, kKnob, "knob"},
    {"yp646", 103, 51, 240, 5, 48, kStepKnob, "LFO Wave"},
    {"yp646", 104, 119, 96, 4, 24, kCellRow, "WAVE"},
    {"yp646", 105, 19, 80, 1, 80, kSliderTrack, "slider"},
    {"yp646", 106, 19, 15, 1, 15, kSliderHandle, "slider"},
    {"yp646", 107, 750, 324, 1, 324, kBackground, "YP646"},
    {"yp646", 108, 750, 324, 1, 324, kSplash, "YP646"},
    // YP959
    {"yp959", 101, 11, 36, 2, 18, kWhiteKey, "white key"},
    {"yp959", 102, 13, 26, 2, 13, kBlackKey, "black key"},
    {"yp959", 103, 52, 2304, 48, 48, kKnob, "large knob"},
    {"yp959", 104, 44, 2016, 48, 42, kKnob, "small knob"},
    {"yp959", 105, 28, 36, 2, 18, kToggle, "horizontal"},
    {"yp959", 106, 40, 32, 2, 16, kLamp, "SAW"},
    {"yp959", 107, 485, 240, 1, 240, kSplash, "YP959"},
    {"yp959", 108, 41, 28, 2, 14, kLamp, "SQR"},
    {"yp959", 109, 27, 34, 2, 17, kToggle, "horizontal"},
    {"yp959", 110, 485, 240, 1, 240, kBackground, "YP959"},
};

}  // namespace

// The count comes from the array's own size, 62 rows here; a null count pointer still gets the
// array.
const PictureSpec* table(size_t* count) {
  if (count) *count = sizeof kTable / sizeof kTable[0];
  return kTable;
}

// Linear scan returning the first row whose id and product both match; id 101 exists in all four
// products. For example, find("yp959", 110) gives the 485 x 240 background, while find("yp959",
// 111) or an unknown product gives null.
const PictureSpec* find(const char* product, int id) {
  for (const auto& p : kTable)
    if (p.id == id && std::strcmp(p.product, product) == 0) return &p;
  return nullptr;
}

// The first kBackground row of the product supplies the size; each product here has one, and its
// splash row has the same size. For example, "zf838" gives 750 x 550.
bool windowSize(const char* product, int* width, int* height) {
  for (const auto& p : kTable)
    if (p.kind == kBackground && std::strcmp(p.product, product) == 0) {
      // Either output pointer may be null to ask for one dimension only.
      if (width) *width = p.width;
      if (height) *height = p.height;
      return true;
    }
  // For an unknown product the result is false and neither output is written.
  return false;
}

}  // namespace zorvpictures
