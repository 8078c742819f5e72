// Every picture the four editors load, with its number and size: the one
// table the picture tool draws from and the tests check against.
#pragma once

#include <cstddef>

namespace zorvpictures {

enum Kind {
  kBackground,    // window-sized panel with section art
  kSplash,        // window-sized splash picture
  kKnob,          // film strip of a rotating knob
  kStepKnob,      // film strip of a knob with one position per frame
  kDigits,        // 0..9 and a blank frame 10
  kPushButton,    // up and down states, with a caption
  kLamp,          // off and on
  kBarSwitch,     // n frames, segment k lit
  kSliderTrack,
  kSliderHandle,
  kFilterList,    // 10 items, unlit and lit frame each
  kWaveSelector,  // frame 0 none lit, frame k wave k lit
  kLedColumn,     // n frames, LED k lit in a column
  kCellRow,       // n frames of labelled cells in a row, cell k (or none) lit
  kToggle,        // 2-position lever
  kOctave,        // one-octave keyboard
  kWhiteKey,
  kBlackKey,
  kMarker,
  kVoiceCount,    // numbers 1..16
};

struct PictureSpec {
  const char* product;  // "qj717", "zf838", "yp646", "yp959"
  int id;               // 'PICT' number
  int width;
  int height;
  int frames;           // film-strip frames (1 for a still)
  int frameHeight;      // height of one frame
  Kind kind;
  const char* caption;  // what the picture depicts (and its label, if any)
};

// All 62 pictures.
const PictureSpec* table(size_t* count);
// The picture of a product by number; null when there is none.
const PictureSpec* find(const char* product, int id);
// The window size of a product (its background picture's size).
bool windowSize(const char* product, int* width, int* height);

}  // namespace zorvpictures
