// Our own artwork for the four editors, drawn with cairo at the sizes of the
// picture table. Each product has one theme (panel, accent, text colours) so
// that its pictures read as one instrument panel.
#include "tools/pictures/artwork.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace zorvpictures {

namespace {

// Cairo measures angles in radians, so every arc and rotation below is built from multiples of
// this value.
const double kPi = 3.14159265358979323846;
// The black keys of the YP959 keyboard: the key buttons sit on them opaque.
const double kBlackKeyGrey = 0.09;

// Components run from 0 to 1, as cairo expects; alpha is not stored here and is passed separately
// to rgb().
struct Rgb {
  double r, g, b;
};

// Each product has one of these, built by themeFor; the panel colour is derived from the two
// splash colours and is not written out.
struct Theme {
  Rgb panelTop, panelBottom;  // for splashes
  Rgb panel;                  // the flat panel every control picture sits on
  Rgb well;                   // recessed areas (displays, wells)
  Rgb accent;                 // lit things
  Rgb text;                   // printing on the panel
  Rgb knob;                   // knob body
  Rgb cap;                    // button caps
};

// Sets the cairo source colour, which is opaque unless an alpha is given.
void rgb(cairo_t* cr, const Rgb& c, double a = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

// Mixes two colours in a straight line, channel by channel: t = 0 gives a and t = 1 gives b.
// Example: 0.20 mixed toward 0.11 at t = 0.35 gives 0.20 + (−0.09 × 0.35) = 0.1685. Nothing clamps
// t, so a t outside 0..1 would extrapolate.
Rgb mix(const Rgb& a, const Rgb& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Chooses the theme by comparing the product string, which must not be null. Any name other than
// the first three, including yp959, gets the last, light-grey theme.
Theme themeFor(const char* product) {
  // panelTop, panelBottom, panel (set below), well, accent, text, knob, cap
  Theme t;
  // In each initialiser the third pair of braces leaves panel at zero; it is computed from
  // panelTop and panelBottom after the chain.
  if (!std::strcmp(product, "qj717"))
    t = {{0.20, 0.23, 0.29}, {0.11, 0.13, 0.17}, {}, {0.04, 0.05, 0.08}, {13 / 255.0, 118 / 255.0, 238 / 255.0},
         {0.82, 0.88, 0.95}, {0.22, 0.24, 0.28}, {0.30, 0.33, 0.38}};
  else if (!std::strcmp(product, "zf838"))
    t = {{0.22, 0.22, 0.23}, {0.12, 0.12, 0.13}, {}, {0.05, 0.05, 0.05}, {0.93, 0.16, 0.10},
         {0.92, 0.91, 0.88}, {0.16, 0.16, 0.17}, {0.32, 0.32, 0.33}};
  else if (!std::strcmp(product, "yp646"))
    t = {{0.12, 0.24, 0.22}, {0.06, 0.13, 0.12}, {}, {0.03, 0.07, 0.06}, {0.99, 0.87, 0.12},
         {0.90, 0.95, 0.88}, {0.15, 0.18, 0.17}, {0.26, 0.32, 0.30}};
  else
    t = {{0.78, 0.79, 0.78}, {0.58, 0.59, 0.59}, {}, {0.08, 0.09, 0.08}, {182 / 255.0, 1.0, 5 / 255.0},
         {0.10, 0.11, 0.10}, {0.16, 0.16, 0.16}, {0.36, 0.37, 0.37}};
  // The flat panel is 35% of the way from the splash's top colour to its bottom colour. For
  // qj717's red channel that gives 0.20 + (0.11 − 0.20) × 0.35 = 0.1685.
  t.panel = mix(t.panelTop, t.panelBottom, 0.35);
  return t;
}

// Of the four themes, only the last has a panelTop red above 0.5 (0.78, against 0.20, 0.22 and
// 0.12). So this is true only for the grey fallback theme, and the drawing code darkens its print
// and brightens its rims to match.
bool lightPanel(const Theme& t) { return t.panelTop.r > 0.5; }

// Adds a rounded rectangle to the current path without filling it. The radius is capped at half
// the shorter side so that opposite corner arcs never overlap. A new sub-path keeps the shape from
// being joined to the previous current point. The arcs run clockwise, starting at the top-right
// corner.
void roundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  r = std::min(r, std::min(w, h) / 2);
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// These values say where the anchor x sits on the text: at its left end, its middle or its right
// end.
enum Align { kLeft, kCentre, kRight };

// Here y is the baseline. Alignment uses x_advance, the pen movement, rather than the ink width,
// so centred words with wide side bearings still sit on their anchor. The font is selected on
// every call because the context may still hold another face or size from earlier drawing.
void text(cairo_t* cr, const char* s, double x, double y, double size, bool bold, Align align, const Rgb& c,
          double alpha = 1.0) {
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, s, &e);
  double x0 = x;
  if (align == kCentre) x0 = x - e.x_advance / 2;
  if (align == kRight) x0 = x - e.x_advance;
  rgb(cr, c, alpha);
  cairo_move_to(cr, x0, y);
  cairo_show_text(cr, s);
}

// Text centred in a box (vertically by the cap height).
void textIn(cairo_t* cr, const char* s, double x, double y, double w, double h, double size, bool bold,
            const Rgb& c) {
  // This is the same font setup as text(), but the string is placed inside a w × h box instead of
  // at an anchor point.
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, s, &e);
  rgb(cr, c);
  // Since y_bearing is negative, (h + height) / 2 is where the ink's bottom must sit, and
  // subtracting the ink below the baseline (height + y_bearing) gives the baseline. Example: h =
  // 12, ink 8 high with y_bearing −8 puts the baseline at y + 10, so the ink spans y + 2 to y +
  // 10.
  cairo_move_to(cr, x + (w - e.x_advance) / 2, y + (h + e.height) / 2 - (e.height + e.y_bearing));
  cairo_show_text(cr, s);
}

// Draws a 4-pixel screw head. The gradient's inner circle is offset up and to the left to give a
// highlight, and a single dark stroke across it forms the slot.
void screw(cairo_t* cr, double x, double y) {
  cairo_pattern_t* g = cairo_pattern_create_radial(x - 1, y - 1, 0.5, x, y, 4);
  cairo_pattern_add_color_stop_rgb(g, 0, 0.85, 0.85, 0.85);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.35, 0.35, 0.36);
  cairo_set_source(cr, g);
  cairo_arc(cr, x, y, 4, 0, 2 * kPi);
  cairo_fill(cr);
  // The pattern is released once the fill has used it; cairo keeps its own reference while the
  // pattern is the source.
  cairo_pattern_destroy(g);
  cairo_set_source_rgba(cr, 0.15, 0.15, 0.15, 0.9);
  cairo_set_line_width(cr, 1.2);
  cairo_move_to(cr, x - 2.5, y - 2.5);
  cairo_line_to(cr, x + 2.5, y + 2.5);
  cairo_stroke(cr);
}

// Draws a recessed rounded area in the theme's well colour. fill_preserve keeps the path so that
// the same outline can be stroked as a faint rim, which is stronger on the light panel.
void well(cairo_t* cr, const Theme& t, double x, double y, double w, double h, double r = 3) {
  roundRect(cr, x, y, w, h, r);
  rgb(cr, t.well);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 1);
  cairo_set_source_rgba(cr, 1, 1, 1, lightPanel(t) ? 0.5 : 0.12);
  cairo_stroke(cr);
}

//-------------------------------------------------------------------------------------------
// Backgrounds and splashes

// A label printed under (or above) a control rectangle.
struct Label {
  // These are window pixel coordinates: left, top, right and bottom edges.
  int l, t, r, b;     // the control's rectangle in the window
  const char* s;
  // printLabel treats any value other than 'b' or 'a' as left.
  char where;         // 'b' below, 'a' above, 'l' left
};

// A titled group outline.
struct Group {
  double x, y, w, h;
  const char* title;
};

// A label below has its baseline 8.5 pixels under the control's bottom edge, and one above has its
// baseline 2.5 pixels over the top edge; both are centred. A left label is right-aligned 4 pixels
// before the control, with its baseline 2.5 pixels under the control's vertical middle. All three
// are 7-point bold print at 85% opacity.
void printLabel(cairo_t* cr, const Theme& t, const Label& l) {
  const double cx = (l.l + l.r) / 2.0;
  if (l.where == 'b')
    text(cr, l.s, cx, l.b + 8.5, 7, true, kCentre, t.text, 0.85);
  else if (l.where == 'a')
    text(cr, l.s, cx, l.t - 2.5, 7, true, kCentre, t.text, 0.85);
  else
    text(cr, l.s, l.l - 4, (l.t + l.b) / 2.0 + 2.5, 7, true, kRight, t.text, 0.85);
}

void group(cairo_t* cr, const Theme& t, const Group& g) {
  // Only the outline and a title in a gap of the top line: the panel inside
  // stays flat, so that the controls' own pictures sit on it seamlessly.
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 8);
  cairo_text_extents_t e;
  cairo_text_extents(cr, g.title, &e);
  // The gap runs from 8 to 16 + advance pixels past the group's left edge, leaving 4 pixels either
  // side of the title, which starts at gapL + 4. Example: x = 312 with an advance of 40 gives a
  // gap from 320 to 368 and a title from 324 to 364.
  const double gapL = g.x + 8, gapR = g.x + 16 + e.x_advance;
  cairo_set_line_width(cr, 1);
  cairo_set_source_rgba(cr, t.text.r, t.text.g, t.text.b, 0.28);
  // The half-pixel offsets put the 1-pixel outline on pixel centres so that it stays sharp. The
  // corner radius is 4.
  const double x0 = g.x + 0.5, y0 = g.y + 0.5, x1 = g.x + g.w - 0.5, y1 = g.y + g.h - 0.5, r = 4;
  // The outline starts at the right end of the gap and runs clockwise round all four corners. It
  // ends at the left end of the gap without closing, so the top line stays open where the title
  // sits.
  cairo_move_to(cr, gapR, y0);
  cairo_line_to(cr, x1 - r, y0);
  cairo_arc(cr, x1 - r, y0 + r, r, -kPi / 2, 0);
  cairo_line_to(cr, x1, y1 - r);
  cairo_arc(cr, x1 - r, y1 - r, r, 0, kPi / 2);
  cairo_line_to(cr, x0 + r, y1);
  cairo_arc(cr, x0 + r, y1 - r, r, kPi / 2, kPi);
  cairo_line_to(cr, x0, y0 + r);
  cairo_arc(cr, x0 + r, y0 + r, r, kPi, 3 * kPi / 2);
  cairo_line_to(cr, gapL, y0);
  cairo_stroke(cr);
  // On a light panel the accent is too pale for print: a darker shade.
  text(cr, g.title, gapL + 4, g.y + 3.5, 8, true, kLeft, lightPanel(t) ? mix(t.accent, {0, 0, 0}, 0.6) : t.accent);
}

// A rounded plate with a vertical gradient, which is brighter by 8% at the top and darker by 25%
// at the bottom. On it are the name in the accent colour, a smaller line under it, and a fixed
// small word in the lower-right corner.
void logo(cairo_t* cr, const Theme& t, double x, double y, double w, double h, const char* name, const char* line) {
  roundRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, 5);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, y, 0, y + h);
  // A dark plate on a light panel, so the accent-coloured name stands out.
  const Rgb base = lightPanel(t) ? mix(t.well, {1, 1, 1}, 0.12) : t.panel;
  const Rgb a = mix(base, {1, 1, 1}, 0.08), b = mix(base, {0, 0, 0}, 0.25);
  cairo_pattern_add_color_stop_rgb(g, 0, a.r, a.g, a.b);
  cairo_pattern_add_color_stop_rgb(g, 1, b.r, b.g, b.b);
  cairo_set_source(cr, g);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(g);
  cairo_set_line_width(cr, 1);
  cairo_set_source_rgba(cr, t.text.r, t.text.g, t.text.b, 0.25);
  cairo_stroke(cr);
  // The name's size is capped both by half the plate's height and by its width divided by 4.2. For
  // qj717's 182 × 93 plate that gives min(46.5, 43.3) = 43.3, and the line under it becomes max(6,
  // 43.3 × 0.24) = 10.4.
  const double big = std::min(h * 0.5, w / 4.2);
  text(cr, name, x + w / 2, y + h * 0.55, big, true, kCentre, t.accent);
  const Rgb ink = lightPanel(t) ? Rgb{0.85, 0.87, 0.85} : t.text;
  text(cr, line, x + w / 2, y + h * 0.55 + big * 0.45, std::max(6.0, big * 0.24), false, kCentre, ink, 0.8);
  text(cr, "OSTRAVINE", x + w - 6, y + h - 5, 6.5, true, kRight, ink, 0.6);
}

// Paints the panel, a bevel and four corner screws, then the product's own layout. Within each
// layout the outlines are drawn before the labels. Any product that is not one of the first three
// branches gets the last layout.
void drawBackground(cairo_t* cr, const PictureSpec& p, const Theme& t) {
  const double w = p.width, h = p.height;
  rgb(cr, t.panel);
  cairo_paint(cr);
  // A bevel round the edge of the panel.
  cairo_set_line_width(cr, 2);
  // The top and left edges get a light stroke and the bottom and right edges a dark one, so the
  // panel reads as lit from the upper left.
  cairo_set_source_rgba(cr, 1, 1, 1, lightPanel(t) ? 0.5 : 0.10);
  cairo_move_to(cr, 1, h - 1);
  cairo_line_to(cr, 1, 1);
  cairo_line_to(cr, w - 1, 1);
  cairo_stroke(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
  cairo_move_to(cr, w - 1, 1);
  cairo_line_to(cr, w - 1, h - 1);
  cairo_line_to(cr, 1, h - 1);
  cairo_stroke(cr);
  screw(cr, 8, 8);
  screw(cr, w - 9, 8);
  screw(cr, 8, h - 9);
  screw(cr, w - 9, h - 9);
  // The product is copied into a std::string so that it can be compared with ==, which means
  // p.product must not be null.
  const std::string product = p.product;
  if (product == "qj717") {
    // The display and the mixer share this well.
    well(cr, t, 39, 16, 270, 254, 4);
    logo(cr, t, 499, 15, 182, 93, "QJ717", "16-part multi-timbral sampler");
    const Group groups[] = {{312, 10, 182, 115, "MULTI"},  {40, 300, 264, 102, "OSCILLATOR"},
                            {334, 128, 198, 170, "FILTER"}, {334, 310, 198, 92, "LFO"},
                            {537, 152, 176, 118, "ENVELOPE 1"}, {537, 285, 176, 117, "ENVELOPE 2"}};
    for (const auto& g : groups) group(cr, t, g);
    const Label labels[] = {
        {340, 28, 362, 43, "MULTI", 'l'}, {340, 46, 357, 59, "PART", 'l'}, {341, 67, 348, 74, "MIDI", 'l'},
        {438, 87, 470, 119, "DIAL", 'a'},
        {50, 314, 82, 346, "TUNE", 'b'}, {101, 314, 133, 346, "DETUNE", 'b'}, {148, 314, 180, 346, "PM RATIO", 'b'},
        {50, 357, 82, 389, "PM EG", 'b'}, {101, 357, 133, 389, "PM LFO", 'b'}, {148, 357, 180, 389, "BEND", 'b'},
        {193, 318, 233, 338, "KEYMAP", 'a'}, {257, 318, 297, 338, "VOICES", 'a'}, {261, 357, 293, 389, "MASTER", 'b'},
        {398, 164, 430, 196, "CUTOFF", 'b'}, {446, 164, 478, 196, "RESO", 'b'}, {493, 164, 525, 196, "KEY", 'b'},
        {398, 208, 430, 240, "EG", 'b'}, {446, 208, 478, 240, "Q EG", 'b'}, {398, 251, 430, 283, "LFO", 'b'},
        {446, 251, 478, 283, "Q LFO", 'b'}, {392, 329, 432, 338, "SYNC", 'a'}, {441, 329, 481, 338, "R DEST", 'a'},
        {488, 329, 528, 338, "D DEST", 'a'}, {398, 357, 430, 389, "RATE", 'b'}, {446, 357, 478, 389, "R AMT", 'b'},
        {493, 357, 525, 389, "D AMT", 'b'},
        {543, 169, 560, 252, "A", 'b'}, {565, 169, 582, 252, "D", 'b'}, {587, 169, 604, 252, "S", 'b'},
        {608, 169, 625, 252, "R", 'b'}, {628, 170, 668, 179, "DEST", 'a'}, {633, 210, 665, 242, "AMOUNT", 'b'},
        {543, 302, 560, 385, "A", 'b'}, {565, 302, 582, 385, "D", 'b'}, {587, 302, 604, 385, "S", 'b'},
        {608, 302, 625, 385, "R", 'b'}, {628, 303, 668, 312, "DEST", 'a'}, {633, 343, 665, 375, "AMOUNT", 'b'},
    };
    for (const auto& l : labels) printLabel(cr, t, l);
  } else if (product == "zf838") {
    logo(cr, t, 51, 16, 310, 83, "ZF838", "16-pad drum machine");
    const Group groups[] = {{376, 10, 362, 104, "KIT / PAD"}, {12, 120, 226, 138, "VOICE"},
                            {262, 120, 110, 138, "PITCH"},    {380, 120, 200, 138, "FILTER"},
                            {588, 120, 150, 138, "AMP"}};
    for (const auto& g : groups) group(cr, t, g);
    const Label labels[] = {
        {385, 22, 455, 94, "PAD", 'b'},        {463, 55, 522, 69, "NAME", 'a'},    {601, 57, 633, 87, "VOICES", 'a'},
        {646, 51, 687, 92, "MASTER", 'b'},     {498, 77, 530, 96, "GLOBAL", 'b'}, {531, 56, 575, 70, "KIT", 'a'},
        {86, 128, 103, 158, "POLY", 'l'},      {86, 158, 103, 188, "NOTE OFF", 'l'},
        {402, 161, 418, 191, "TYPE", 'a'},     {140, 144, 248, 157, "CHOKE", 'a'},
        {87, 197, 128, 238, "CRUNCH", 'b'},    {135, 197, 176, 238, "TUNE", 'b'}, {183, 197, 224, 238, "FINE", 'b'},
        {272, 141, 313, 182, "ATTACK", 'b'},   {320, 141, 361, 182, "DECAY", 'b'}, {272, 197, 313, 238, "EG", 'b'},
        {320, 197, 361, 238, "VELO", 'b'},     {434, 141, 475, 182, "CUTOFF", 'b'}, {434, 197, 475, 238, "RESO", 'b'},
        {483, 141, 524, 182, "ATTACK", 'b'},   {531, 141, 572, 182, "DECAY", 'b'}, {483, 197, 524, 238, "EG", 'b'},
        {531, 197, 572, 238, "VELO", 'b'},     {598, 141, 639, 182, "ATTACK", 'b'}, {646, 141, 687, 182, "DECAY", 'b'},
        {646, 197, 687, 238, "VELO", 'b'},     {598, 197, 639, 238, "DRIVE", 'b'},
    };
    for (const auto& l : labels) printLabel(cr, t, l);
    text(cr, "OUT", 136, 167, 7, true, kRight, t.text, 0.85);
    // Sixteen pad strips in two rows.
    static const int ledX[8] = {65, 143, 222, 300, 378, 456, 535, 613};
    // Each pad's column is pad % 8 and its row is pad / 8. Example: pad 9 (printed as "10") is
    // column 1, row 1, which gives x = 139 and y = 399. Each strip is an outline of 77 × 134
    // pixels.
    for (int pad = 0; pad < 16; ++pad) {
      const int c = pad % 8, row = pad / 8;
      const double x = ledX[c] - 4, y = 263 + row * 136;
      roundRect(cr, x + 0.5, y + 0.5, 77, 134, 4);
      cairo_set_source_rgba(cr, 0, 0, 0, 0.0);
      cairo_set_line_width(cr, 1);
      cairo_set_source_rgba(cr, t.text.r, t.text.g, t.text.b, 0.22);
      cairo_stroke(cr);
      char num[16];
      std::snprintf(num, sizeof num, "%d", pad + 1);
      // The pad number is right-aligned about 4 pixels inside the strip's right edge, with its
      // baseline 14 pixels below the strip's top.
      text(cr, num, x + 73, y + 14, 9, true, kRight, t.accent, 0.9);
    }
  } else if (product == "yp646") {
    logo(cr, t, 42, 14, 370, 54, "YP646", "two-oscillator polyphonic synthesizer");
    // The envelopes end just below their sliders so that the filter's title
    // fits above its knobs.
    const Group groups[] = {{50, 80, 142, 236, "VCO 1"},       {198, 80, 142, 236, "VCO 2"},
                            {346, 80, 72, 200, "MAIN"},        {424, 8, 140, 172, "ENVELOPE 1"},
                            {572, 8, 142, 170, "ENVELOPE 2"},  {424, 232, 142, 84, "LFO"},
                            {572, 182, 142, 134, "FILTER"}};
    for (const auto& g : groups) group(cr, t, g);
    const Label labels[] = {
        {62, 96, 113, 144, "LEVEL", 'b'},   {130, 96, 181, 144, "PM", 'b'},    {62, 158, 113, 206, "TUNE", 'b'},
        {130, 158, 181, 206, "DETUNE", 'b'}, {62, 220, 113, 268, "PW", 'b'},   {130, 220, 181, 268, "PWM", 'b'},
        {210, 96, 261, 144, "LEVEL", 'b'},  {278, 96, 329, 144, "PM", 'b'},    {210, 158, 261, 206, "TUNE", 'b'},
        {278, 158, 329, 206, "DETUNE", 'b'}, {210, 220, 261, 268, "PW", 'b'},  {278, 220, 329, 268, "PWM", 'b'},
        {356, 96, 407, 144, "BEND", 'b'},   {356, 158, 407, 206, "VOLUME", 'b'}, {356, 219, 407, 267, "VOICES", 'b'},
        {434, 98, 453, 178, "A", 'a'},      {466, 98, 485, 178, "D", 'a'},     {498, 98, 517, 178, "S", 'a'},
        {530, 98, 549, 178, "R", 'a'},      {502, 21, 553, 69, "VELO", 'b'},   {583, 98, 602, 178, "A", 'a'},
        {615, 98, 634, 178, "D", 'a'},      {647, 98, 666, 178, "S", 'a'},     {679, 98, 698, 178, "R", 'a'},
        {651, 21, 702, 69, "VELO", 'b'},    {585, 186, 636, 234, "CUTOFF", 'b'}, {653, 186, 704, 234, "RESO", 'b'},
        {585, 248, 636, 296, "EG", 'b'},    {653, 248, 704, 296, "LFO", 'b'},  {437, 249, 488, 297, "WAVE", 'b'},
        {504, 248, 555, 296, "RATE", 'b'},
    };
    for (const auto& l : labels) printLabel(cr, t, l);
  } else {
    logo(cr, t, 17, 117, 138, 48, "YP959", "bass synthesizer");
    const Group groups[] = {{24, 28, 136, 76, "OSCILLATOR"}, {166, 28, 268, 92, "FILTER / ENVELOPE"},
                            {166, 132, 226, 100, "KEYBOARD"}};
    for (const auto& g : groups) group(cr, t, g);
    const Label labels[] = {
        {40, 43, 84, 85, "TUNE", 'b'},      {103, 43, 147, 85, "FINE", 'b'},     {176, 53, 228, 101, "CUTOFF", 'b'},
        {240, 53, 292, 101, "RESO", 'b'},   {307, 53, 359, 101, "ENV MOD", 'b'}, {371, 53, 423, 101, "DECAY", 'b'},
        {410, 151, 462, 199, "GLIDE", 'a'}, {439, 203, 467, 221, "RETRIG", 'b'}, {78, 204, 105, 221, "WAVE", 'b'},
    };
    for (const auto& l : labels) printLabel(cr, t, l);
    // The keyboard the key buttons sit on: eight white keys centred on the
    // white-key buttons, five black keys centred on theirs.
    static const int whites[8] = {178, 205, 233, 260, 288, 315, 343, 370};
    static const int blacks[5] = {191, 218, 272, 300, 327};
    const double top = 142, bottom = 216;
    // Each white key spans halfway to the neighbouring button centres, and the two end keys span
    // 13.5 pixels past their centres on the outer side. Example: i = 1 has c = 210.5, l = 197 and
    // r = 224.5, so it gets a rectangle from 197.5, 26 pixels wide. Flooring the edges and
    // insetting by half a pixel lets the 1-pixel outlines of neighbouring keys touch without
    // overlapping.
    for (int i = 0; i < 8; ++i) {
      const double c = whites[i] + 5.5;
      const double l = i == 0 ? c - 13.5 : (whites[i - 1] + 5.5 + c) / 2;
      const double r = i == 7 ? c + 13.5 : (c + whites[i + 1] + 5.5) / 2;
      cairo_rectangle(cr, std::floor(l) + 0.5, top + 0.5, std::floor(r) - std::floor(l) - 1, bottom - top - 1);
      cairo_set_source_rgb(cr, 0.96, 0.96, 0.94);
      cairo_fill_preserve(cr);
      cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
    }
    // The black keys are drawn after the white ones so that they cover them. Each is 17 pixels
    // wide, starting 2 pixels left of its button's x, and 26 pixels tall from the keyboard's top.
    // They use kBlackKeyGrey, the colour drawPicture paints under the black-key pad pictures, so
    // the pads blend into the keys.
    for (int b : blacks) {
      cairo_rectangle(cr, b - 2, top, 17, 26);
      cairo_set_source_rgb(cr, kBlackKeyGrey, kBlackKeyGrey, kBlackKeyGrey);
      cairo_fill(cr);
    }
  }
}

void drawSplash(cairo_t* cr, const PictureSpec& p, const Theme& t) {
  const double w = p.width, h = p.height;
  // The gradient's inner circle sits a third of the way in from the upper left, in a dim accent
  // (35% of each channel), and its outer circle, of radius max(w, h), covers the whole picture.
  cairo_pattern_t* g = cairo_pattern_create_radial(w * 0.3, h * 0.3, 10, w * 0.5, h * 0.5, std::max(w, h));
  cairo_pattern_add_color_stop_rgb(g, 0, t.accent.r * 0.35, t.accent.g * 0.35, t.accent.b * 0.35);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.02, 0.02, 0.03);
  cairo_set_source(cr, g);
  cairo_paint(cr);
  cairo_pattern_destroy(g);
  // Fine rays behind the name.
  cairo_set_line_width(cr, 1);
  // There are 48 rays, one every 7.5 degrees (π / 24). Each is w long, which reaches past the edge
  // for any picture wider than it is tall, and each is only 6% opaque.
  for (int i = 0; i < 48; ++i) {
    const double a = i * kPi / 24;
    cairo_set_source_rgba(cr, t.accent.r, t.accent.g, t.accent.b, 0.06);
    cairo_move_to(cr, w / 2, h / 2);
    cairo_line_to(cr, w / 2 + std::cos(a) * w, h / 2 + std::sin(a) * w);
    cairo_stroke(cr);
  }
  std::string name = p.caption;
  // The caption's size is the smaller of a fifth of the width and a third of the height. For a 400
  // × 300 splash that is 80 points, with its baseline 24 pixels below the centre.
  const double big = std::min(w / 5.0, h / 3.0);
  text(cr, name.c_str(), w / 2, h / 2 + big * 0.3, big, true, kCentre, {1, 1, 1});
  const char* sub = "";
  const std::string product = p.product;
  if (product == "qj717") sub = "16-part multi-timbral sampler";
  if (product == "zf838") sub = "16-pad drum machine";
  if (product == "yp646") sub = "two-oscillator polyphonic synthesizer";
  if (product == "yp959") sub = "monophonic bass synthesizer";
  text(cr, sub, w / 2, h / 2 + big * 0.3 + big * 0.35, std::max(8.0, big * 0.18), false, kCentre, t.accent);
  text(cr, "OSTRAVINE", w / 2, h - std::max(14.0, h * 0.08), std::max(8.0, big * 0.16), true, kCentre,
       {0.8, 0.8, 0.8});
  text(cr, "click to close", w - 10, h - 8, 8, false, kRight, {0.6, 0.6, 0.6});
}

//-------------------------------------------------------------------------------------------
// Knobs

void knobFrame(cairo_t* cr, const Theme& t, double w, double h, double norm, bool arc) {
  const double cx = w / 2, cy = h / 2;
  const double R = std::min(w, h) / 2 - 1;
  const double body = arc ? R * 0.74 : R * 0.9;
  const double a0 = 0.75 * kPi;  // 7:30, cairo angles grow clockwise
  // The travel is 270 degrees, clockwise from down-left. Example: norm 0.5 gives 0.75π + 0.75π =
  // 1.5π, which is straight up, since y grows downward.
  const double a = a0 + norm * 1.5 * kPi;
  if (arc) {
    cairo_set_line_width(cr, std::max(1.5, R * 0.14));
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    cairo_arc(cr, cx, cy, R * 0.9, a0, a0 + 1.5 * kPi);
    cairo_stroke(cr);
    // At zero no accent segment is drawn; only the dark track shows.
    if (norm > 0) {
      rgb(cr, t.accent);
      cairo_arc(cr, cx, cy, R * 0.9, a0, a);
      cairo_stroke(cr);
    }
  }
  // Shadow, body and rim.
  cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
  // The shadow is a disc offset 0.8 pixels right and 1.2 pixels down, drawn before the body so
  // that the body covers all but its lower-right edge.
  cairo_arc(cr, cx + 0.8, cy + 1.2, body, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_pattern_t* g = cairo_pattern_create_radial(cx - body * 0.35, cy - body * 0.4, body * 0.1, cx, cy, body);
  const Rgb hi = mix(t.knob, {1, 1, 1}, 0.35);
  cairo_pattern_add_color_stop_rgb(g, 0, hi.r, hi.g, hi.b);
  cairo_pattern_add_color_stop_rgb(g, 1, t.knob.r * 0.7, t.knob.g * 0.7, t.knob.b * 0.7);
  cairo_set_source(cr, g);
  cairo_arc(cr, cx, cy, body, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  cairo_set_line_width(cr, 1);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.18);
  cairo_arc(cr, cx, cy, body - 0.5, 0, 2 * kPi);
  cairo_stroke(cr);
  // Indicator.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // The indicator runs from 25% to 85% of the body's radius along the angle a.
  cairo_set_line_width(cr, std::max(1.5, body * 0.16));
  cairo_set_source_rgb(cr, 0.97, 0.97, 0.97);
  cairo_move_to(cr, cx + std::cos(a) * body * 0.25, cy + std::sin(a) * body * 0.25);
  cairo_line_to(cr, cx + std::cos(a) * body * 0.85, cy + std::sin(a) * body * 0.85);
  cairo_stroke(cr);
  // The line cap goes back to butt so that later strokes on this context are not rounded.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

// Draws a knob with fixed positions: a tick for each position, with the current one in the accent
// colour, a smaller knob inside and a word or number on it.
void stepKnobFrame(cairo_t* cr, const Theme& t, double w, double h, int frame, int frames, const PictureSpec& p) {
  const double cx = w / 2, cy = h / 2;
  const double R = std::min(w, h) / 2 - 1;
  const double a0 = 0.75 * kPi;
  // Ticks for every position.
  cairo_set_line_width(cr, 1.2);
  for (int i = 0; i < frames; ++i) {
    // With a single frame there is nothing to divide by, so every tick goes to the start angle.
    const double a = a0 + (frames > 1 ? (double)i / (frames - 1) : 0) * 1.5 * kPi;
    if (i == frame)
      rgb(cr, t.accent);
    else
      cairo_set_source_rgba(cr, t.text.r, t.text.g, t.text.b, 0.5);
    cairo_move_to(cr, cx + std::cos(a) * R * 0.8, cy + std::sin(a) * R * 0.8);
    cairo_line_to(cr, cx + std::cos(a) * R, cy + std::sin(a) * R);
    cairo_stroke(cr);
  }
  cairo_save(cr);
  // Translating by 12% and scaling by 0.76 keeps the smaller knob centred, because 0.12w + 0.76 ×
  // 0.5w = 0.5w. Its body, at 0.9R × 0.76 ≈ 0.68R, stays inside the ticks, which begin at 0.8R.
  // save and restore undo the transform.
  cairo_translate(cr, w * 0.12, h * 0.12);
  cairo_scale(cr, 0.76, 0.76);
  knobFrame(cr, t, w, h, frames > 1 ? (double)frame / (frames - 1) : 0, false);
  cairo_restore(cr);
  char num[16];
  // A caption of "Selector" numbers the positions from 1. Any other caption cycles through the
  // five words with frame % 5.
  if (!std::strcmp(p.caption, "Selector"))
    std::snprintf(num, sizeof num, "%d", frame + 1);
  else {
    // The YP646 LFO: off, then the waves in the order of its display words.
    static const char* waves[] = {"OFF", "SIN", "SAW", "SQU", "TRI"};
    std::snprintf(num, sizeof num, "%s", waves[frame % 5]);
  }
  // The text sits in a 12-pixel band across the middle, at a size of max(6, 0.3R). Example: a
  // 40-pixel knob has R = 19 and so a size of 6.
  textIn(cr, num, 0, h / 2 - 6, w, 12, std::max(6.0, R * 0.3), true, {0.95, 0.95, 0.95});
}

//-------------------------------------------------------------------------------------------
// Buttons, lamps, switches

void ledSegment(cairo_t* cr, const Theme& t, double x, double y, double w, double h, bool lit) {
  // The corner radius is 30% of the shorter side.
  roundRect(cr, x, y, w, h, std::min(w, h) * 0.3);
  if (lit) {
    // A lit segment has a radial gradient from a pale centre (55% toward white) out to the pure
    // accent at 0.7 of the longer side. An unlit segment is the well colour tinted 12% toward the
    // accent, so an off lamp still shows.
    cairo_pattern_t* g = cairo_pattern_create_radial(x + w / 2, y + h / 2, 0.5, x + w / 2, y + h / 2,
                                                     std::max(w, h) * 0.7);
    const Rgb hi = mix(t.accent, {1, 1, 1}, 0.55);
    cairo_pattern_add_color_stop_rgb(g, 0, hi.r, hi.g, hi.b);
    cairo_pattern_add_color_stop_rgb(g, 1, t.accent.r, t.accent.g, t.accent.b);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
  } else {
    rgb(cr, mix(t.well, t.accent, 0.12));
    cairo_fill(cr);
  }
}

// The frame is a button cap, drawn up or down. The corner radius is 20% of the shorter side. When
// down, the gradient is reversed and dark, the rim is the accent, and the content drops half a
// pixel.
void pushButtonFrame(cairo_t* cr, const Theme& t, double w, double h, bool down, const PictureSpec& p) {
  const std::string cap = p.caption;
  const double r = std::min(w, h) * 0.2;
  // Bevelled cap: lighter on top when up, darker and accent-rimmed when down.
  roundRect(cr, 0.5, 0.5, w - 1, h - 1, r);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
  const Rgb top = down ? mix(t.cap, {0, 0, 0}, 0.35) : mix(t.cap, {1, 1, 1}, 0.25);
  const Rgb bot = down ? mix(t.cap, {0, 0, 0}, 0.15) : mix(t.cap, {0, 0, 0}, 0.35);
  cairo_pattern_add_color_stop_rgb(g, 0, top.r, top.g, top.b);
  cairo_pattern_add_color_stop_rgb(g, 1, bot.r, bot.g, bot.b);
  cairo_set_source(cr, g);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(g);
  cairo_set_line_width(cr, 1);
  if (down)
    rgb(cr, t.accent, 0.9);
  else
    cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
  cairo_stroke(cr);
  const Rgb ink = down ? t.accent : Rgb{0.92, 0.92, 0.92};
  const double dy = down ? 0.5 : 0;
  // LOAD puts the arrow's tip at the bottom with its wings above it (dir −1), so it points down;
  // SAVE puts the tip at the top, pointing up. Example: h = 20 gives a shaft from y 4.4 to 15.6,
  // with wings 5 pixels from the tip.
  if (cap == "LOAD" || cap == "SAVE") {
    // An arrow: into the instrument (load) or out of it (save).
    const double cx = w / 2, top2 = h * 0.22 + dy, bot2 = h * 0.78 + dy;
    rgb(cr, ink);
    cairo_set_line_width(cr, 1.2);
    cairo_move_to(cr, cx, top2);
    cairo_line_to(cr, cx, bot2);
    cairo_stroke(cr);
    const double tipY = cap == "LOAD" ? bot2 : top2, dir = cap == "LOAD" ? -1 : 1;
    cairo_move_to(cr, cx - w * 0.25, tipY + dir * h * 0.25);
    cairo_line_to(cr, cx, tipY);
    cairo_line_to(cr, cx + w * 0.25, tipY + dir * h * 0.25);
    cairo_stroke(cr);
    return;
  }
  // A PAD caption draws only a pad inset 4 pixels, which is accent-coloured when struck, and
  // prints no text.
  if (cap == "PAD") {
    // A rubber pad with a lit ring when struck.
    roundRect(cr, 4, 4 + dy, w - 8, h - 8, 4);
    rgb(cr, down ? mix(t.accent, {0, 0, 0}, 0.2) : mix(t.cap, {0, 0, 0}, 0.2));
    cairo_fill(cr);
    return;
  }
  // Captions of one or two characters take min(0.6h, 0.55w). Longer ones are also limited by the
  // width divided by 0.68 per character, with 5 as the floor. Example: "MULTI" on a 22 × 15 cap
  // gets min(11.25, 22 / 3.4) = 6.47.
  double size = std::min(h * 0.6, w * 0.55);
  if (cap.size() > 2) size = std::min(h * 0.75, w / (cap.size() * 0.68));
  size = std::max(5.0, size);
  textIn(cr, cap.c_str(), 0, dy, w, h, size, true, ink);
}

// Draws a lamp, on or off. SAW and SQR captions get a lamp at the left and the waveform drawn
// after it. Every other caption gets a round dark bezel with a rounded-square LED inset one pixel
// inside it.
void lampFrame(cairo_t* cr, const Theme& t, double w, double h, bool on, const PictureSpec& p) {
  const std::string cap = p.caption;
  if (cap == "SAW" || cap == "SQR") {
    // A lamp and the wave it stands for.
    const double d = h * 0.62;
    ledSegment(cr, t, 2, (h - d) / 2, d, d, on);
    rgb(cr, on ? t.accent : t.text);
    cairo_set_line_width(cr, 1.3);
    // The wave fills the space from 6 pixels past the lamp to 3 pixels before the right edge,
    // between a quarter and three quarters of the height. It is in the accent colour when on and
    // the text colour when off.
    const double x0 = d + 6, x1 = w - 3, yt = h * 0.25, yb = h * 0.75;
    // The saw is two rising ramps, each followed by a vertical drop. The square rises, runs,
    // falls, runs and rises again.
    if (cap == "SAW") {
      cairo_move_to(cr, x0, yb);
      cairo_line_to(cr, (x0 + x1) / 2, yt);
      cairo_line_to(cr, (x0 + x1) / 2, yb);
      cairo_line_to(cr, x1, yt);
      cairo_line_to(cr, x1, yb);
    } else {
      cairo_move_to(cr, x0, yb);
      cairo_line_to(cr, x0, yt);
      cairo_line_to(cr, (x0 + x1) / 2, yt);
      cairo_line_to(cr, (x0 + x1) / 2, yb);
      cairo_line_to(cr, x1, yb);
      cairo_line_to(cr, x1, yt);
    }
    cairo_stroke(cr);
    return;
  }
  const double d = std::min(w, h) - 1;
  cairo_arc(cr, w / 2, h / 2, d / 2, 0, 2 * kPi);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.7);
  cairo_fill(cr);
  ledSegment(cr, t, (w - d) / 2 + 1, (h - d) / 2 + 1, d - 2, d - 2, on);
}

// The width less 2 is split into one cell per frame, and only the cell matching this frame is lit.
// Example: w = 62 with 3 frames gives cells 20 pixels apart, each 18 pixels wide, starting at x =
// 2, 22 and 42.
void barSwitchFrame(cairo_t* cr, const Theme& t, double w, double h, int frame, int frames) {
  well(cr, t, 0, 0, w, h, 2);
  const double cw = (w - 2) / frames;
  for (int i = 0; i < frames; ++i) ledSegment(cr, t, 1 + i * cw + 1, 2, cw - 2, h - 4, i == frame);
}

// Draws a row of cells with one lit per frame. The WAVE caption uses a 2 × 2 grid of wave names,
// placed by i % 2 for the column and i / 2 for the row. Every other caption uses five numbered
// cells.
void cellRowFrame(cairo_t* cr, const Theme& t, double w, double h, int frame, const PictureSpec& p) {
  const std::string cap = p.caption;
  if (cap == "WAVE") {
    // 2 x 2 cells: saw, square, triangle, sine; cell `frame` lit.
    static const char* names[] = {"SAW", "SQU", "TRI", "SIN"};
    const double cw = w / 2, ch = h / 2;
    for (int i = 0; i < 4; ++i) {
      const double x = (i % 2) * cw, y = (i / 2) * ch;
      const bool lit = i == frame;
      roundRect(cr, x + 1, y + 1, cw - 2, ch - 2, 2);
      rgb(cr, lit ? mix(t.accent, {0, 0, 0}, 0.1) : t.well);
      cairo_fill(cr);
      textIn(cr, names[i], x, y, cw, ch, 8, true, lit ? Rgb{0.05, 0.05, 0.05} : t.text);
    }
    return;
  }
  // Five square cells; the choke row's frame 0 lights none.
  const bool choke = cap == "CHOKE";
  // With CHOKE, frame 0 makes lit −1, so no cell lights, and frame 3 lights the cell printed "3".
  // Otherwise frame n lights the cell printed n + 1. A frame past the last cell lights none.
  const int lit = choke ? frame - 1 : frame;
  const double cw = w / 5;
  for (int i = 0; i < 5; ++i) {
    char num[16];
    std::snprintf(num, sizeof num, "%d", i + 1);
    roundRect(cr, i * cw + 1, 0.5, cw - 2, h - 1, 2);
    rgb(cr, i == lit ? t.accent : t.well);
    cairo_fill(cr);
    textIn(cr, num, i * cw, 0, cw, h, 8, true, i == lit ? Rgb{1, 1, 1} : mix(t.text, t.well, 0.3));
  }
}

// The caption "horizontal" selects a lever that moves sideways; any other caption gives one that
// moves up and down. Frame 0 is the left or top position, and any non-zero frame is the right or
// bottom position.
void toggleFrame(cairo_t* cr, const Theme& t, double w, double h, int frame, const PictureSpec& p) {
  const bool horizontal = !std::strcmp(p.caption, "horizontal");
  well(cr, t, 0.5, 0.5, w - 1, h - 1, std::min(w, h) * 0.3);
  // The lever's bat, in the first or the second position.
  double x, y, bw, bh;
  if (horizontal) {
    // Example: a horizontal 30 × 14 toggle has a bat 14.4 pixels wide, which starts at x = 2 in
    // frame 0 and at x = 13.6 in frame 1.
    bw = w * 0.48;
    bh = h - 4;
    x = frame ? w - bw - 2 : 2;
    y = 2;
  } else {
    bw = w - 4;
    bh = h * 0.46;
    x = 2;
    y = frame ? h - bh - 2 : 2;
  }
  roundRect(cr, x, y, bw, bh, 2);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, y, 0, y + bh);
  const Rgb hi = mix(t.cap, {1, 1, 1}, 0.45);
  cairo_pattern_add_color_stop_rgb(g, 0, hi.r, hi.g, hi.b);
  cairo_pattern_add_color_stop_rgb(g, 1, t.cap.r, t.cap.g, t.cap.b);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  rgb(cr, t.accent);
  // The accent stripe runs across the bat's direction of travel: vertical on a horizontal lever,
  // horizontal on a vertical one.
  if (horizontal)
    cairo_rectangle(cr, x + bw / 2 - 1, y + 2, 2, bh - 4);
  else
    cairo_rectangle(cr, x + 2, y + bh / 2 - 1, bw - 4, 2);
  cairo_fill(cr);
}

//-------------------------------------------------------------------------------------------
// Digits, lists and selectors

void digitFrame(cairo_t* cr, const Theme& t, double w, double h, int frame) {
  cairo_rectangle(cr, 0, 0, w, h);
  rgb(cr, t.well);
  cairo_fill(cr);
  if (frame > 9) return;  // blank: "above 9"
  char s[2] = {(char)('0' + frame), 0};
  // A faint "8" behind, as on a segment display.
  textIn(cr, "8", 0, 0, w, h, h * 0.8, true, mix(t.well, t.accent, 0.12));
  textIn(cr, s, 0, 0, w, h, h * 0.8, true, t.accent);
}

// Frames come in pairs, so frame / 2 picks the name and an odd frame lights it. Example: frame 5
// shows "BP12" lit and frame 4 shows it unlit, so the ten names take twenty frames.
void filterListFrame(cairo_t* cr, const Theme& t, double w, double h, int frame) {
  static const char* names[10] = {"LP12", "HP12", "BP12", "BR12", "LP24", "HP24", "BP24", "BR24", "LP+BR", "Peak"};
  const int item = frame / 2;
  const bool lit = frame % 2 == 1;
  cairo_rectangle(cr, 0, 0, w, h);
  rgb(cr, t.well);
  cairo_fill(cr);
  ledSegment(cr, t, 1, 2, 5, h - 4, lit);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 7.5);
  rgb(cr, lit ? t.accent : mix(t.text, t.well, 0.35));
  // The name is drawn directly, left-aligned at x = 9 just after the LED (which spans x 1 to 6),
  // with its baseline 1.5 pixels above the bottom.
  cairo_move_to(cr, 9, h - 1.5);
  cairo_show_text(cr, names[item]);
}

// Traces one cycle as 25 points, with v in −1..1 and +1 at the top. Case 0 is a sine. Case 1 is a
// triangle that rises to 1 at a quarter and falls to −1 at three quarters. Case 2 is a saw falling
// from 1 to −1. Any other value is a square.
void waveIcon(cairo_t* cr, int wave, double x, double y, double w, double h) {
  // The path starts at the middle of the left edge, so for waves whose first point is not zero
  // (the saw and the square) it begins with a vertical line up to that point.
  cairo_move_to(cr, x, y + h / 2);
  const int n = 24;
  for (int i = 0; i <= n; ++i) {
    const double ph = (double)i / n;
    double v = 0;
    switch (wave) {
      case 0: v = std::sin(ph * 2 * kPi); break;
      case 1: v = ph < 0.25 ? ph * 4 : (ph < 0.75 ? 2 - ph * 4 : ph * 4 - 4); break;
      case 2: v = 1 - 2 * ph; break;
      default: v = ph < 0.5 ? 1 : -1; break;
    }
    cairo_line_to(cr, x + ph * w, y + h / 2 - v * h / 2);
  }
  cairo_stroke(cr);
}

// Frame 0 lights no row, and frame n lights row n − 1. Each row is a 40 × 9 strip at x = 4 with an
// LED and a wave icon.
void waveSelectorFrame(cairo_t* cr, const Theme& t, double w, double, int frame) {
  // Rows at the hit zones y 5..14, 21..30, 37..46, 54..62.
  static const double tops[4] = {5, 21, 37, 54};
  for (int i = 0; i < 4; ++i) {
    const bool lit = frame == i + 1;
    roundRect(cr, 4, tops[i], 40, 9, 2);
    rgb(cr, lit ? mix(t.accent, {0, 0, 0}, 0.55) : t.well);
    cairo_fill(cr);
    ledSegment(cr, t, 6, tops[i] + 2, 5, 5, lit);
    rgb(cr, lit ? t.accent : mix(t.text, t.well, 0.4));
    cairo_set_line_width(cr, 1);
    // QJ717's LFO waves 1 to 4: saw, square, triangle, sine.
    static const int icons[4] = {2, 3, 1, 0};
    waveIcon(cr, icons[i], 15, tops[i] + 1.5, 26, 6);
  }
  (void)w;
}

void ledColumnFrame(cairo_t* cr, const Theme& t, double w, double, int frame) {
  // One LED per zone: rows 0..7, 8..16, 17..25, 26..34, 35..43.
  static const double tops[5] = {0, 8, 17, 26, 35};
  // Frame i lights LED i. Each LED is 6.5 pixels tall, starts one pixel below its zone's top and
  // spans the full width less a pixel.
  for (int i = 0; i < 5; ++i) ledSegment(cr, t, 0.5, tops[i] + 1, w - 1, 6.5, i == frame);
}

// Frame n shows the number n + 1 in a rounded well, inset 2 pixels at the sides and 6 at the top
// and bottom, at 45% of the height.
void voiceCountFrame(cairo_t* cr, const Theme& t, double w, double h, int frame) {
  roundRect(cr, 2, 6, w - 4, h - 12, 4);
  rgb(cr, t.well);
  cairo_fill(cr);
  char s[16];
  std::snprintf(s, sizeof s, "%d", frame + 1);
  textIn(cr, s, 2, 6, w - 4, h - 12, h * 0.45, true, t.accent);
}

//-------------------------------------------------------------------------------------------
// Sliders, keys, marker

void sliderTrack(cairo_t* cr, const Theme& t, double w, double h, double handleH) {
  // Scale ticks, then the slot the handle runs in.
  cairo_set_line_width(cr, 1);
  for (int i = 0; i <= 10; ++i) {
    // There are eleven ticks, spread over the handle centre's travel from handleH / 2 to h −
    // handleH / 2. Ticks 0, 5 and 10 are longer and brighter. Example: h = 80 with handleH = 8
    // puts the ticks 7.2 pixels apart, from 4 to 76.
    const double y = handleH / 2 + (h - handleH) * i / 10.0;
    cairo_set_source_rgba(cr, t.text.r, t.text.g, t.text.b, i % 5 == 0 ? 0.6 : 0.3);
    // Flooring and adding 0.5 keeps each 1-pixel tick on a pixel centre.
    cairo_move_to(cr, 1, std::floor(y) + 0.5);
    cairo_line_to(cr, i % 5 == 0 ? 5 : 4, std::floor(y) + 0.5);
    cairo_move_to(cr, w - (i % 5 == 0 ? 5 : 4), std::floor(y) + 0.5);
    cairo_line_to(cr, w - 1, std::floor(y) + 0.5);
    cairo_stroke(cr);
  }
  // The slot is 4 pixels wide, centred, and runs the full height less a pixel at each end.
  roundRect(cr, w / 2 - 2, 1, 4, h - 2, 2);
  cairo_set_source_rgb(cr, 0.02, 0.02, 0.02);
  cairo_fill(cr);
}

// A rounded cap with a vertical gradient and a dark outline, and a 1.5-pixel accent line across
// its middle as the reading mark.
void sliderHandle(cairo_t* cr, const Theme& t, double w, double h) {
  roundRect(cr, 0.5, 0.5, w - 1, h - 1, 2);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
  const Rgb hi = mix(t.cap, {1, 1, 1}, 0.5);
  cairo_pattern_add_color_stop_rgb(g, 0, hi.r, hi.g, hi.b);
  cairo_pattern_add_color_stop_rgb(g, 1, t.cap.r * 0.8, t.cap.g * 0.8, t.cap.b * 0.8);
  cairo_set_source(cr, g);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(g);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.7);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  rgb(cr, t.accent);
  cairo_rectangle(cr, 2, std::floor(h / 2) - 0.5, w - 4, 1.5);
  cairo_fill(cr);
}

void octave(cairo_t* cr, double w, double h) {
  // The seven white keys divide the width evenly. The black keys, by contrast, use fixed pixel
  // positions that do not scale with w.
  const double ww = w / 7;
  for (int i = 0; i < 7; ++i) {
    cairo_rectangle(cr, i * ww + 0.5, 0.5, ww - 1, h - 1);
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.93);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
  // Black keys at their left edges 7, 18, 36, 48, 59.
  static const double blacks[5] = {7, 18, 36, 48, 59};
  for (double x : blacks) {
    cairo_rectangle(cr, x, 0, 5, h * 0.6);
    cairo_set_source_rgb(cr, 0.08, 0.08, 0.08);
    cairo_fill(cr);
  }
}

// The key's down state comes from drawPicture's f == 1.
void whiteKey(cairo_t* cr, const Theme& t, double w, double h, bool down) {
  // A press pad on the painted white key: drawn transparently, so only the
  // pad shows; lit while the key is down.
  roundRect(cr, 1, 1, w - 2, h - 2, 2);
  // When down, the pad is the accent darkened by 15%. When up, it is a 10% black tint with a 30%
  // outline, so the painted key shows through.
  if (down) {
    rgb(cr, mix(t.accent, {0, 0, 0}, 0.15));
    cairo_fill(cr);
  } else {
    cairo_set_source_rgba(cr, 0, 0, 0, 0.10);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.30);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
}

void blackKey(cairo_t* cr, const Theme& t, double w, double h, bool down) {
  // The pad on a black key, on the key's own colour.
  roundRect(cr, 1.5, 1.5, w - 3, h - 3, 2);
  // When down, the pad is solid accent. When up, it is a 14% white tint over the black-key grey
  // that drawPicture paints underneath.
  if (down) {
    rgb(cr, t.accent);
    cairo_fill(cr);
  } else {
    cairo_set_source_rgba(cr, 1, 1, 1, 0.14);
    cairo_fill(cr);
  }
}

// An accent disc inset half a pixel, with a white 8-point asterisk centred on it.
void marker(cairo_t* cr, const Theme& t, double w, double h) {
  rgb(cr, t.accent);
  cairo_arc(cr, w / 2, h / 2, std::min(w, h) / 2 - 0.5, 0, 2 * kPi);
  cairo_fill(cr);
  textIn(cr, "*", 0, 0, w, h, 8, true, {1, 1, 1});
}

}  // namespace

cairo_surface_t* drawPicture(const PictureSpec& p) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, p.width, p.height);
  cairo_t* cr = cairo_create(s);
  const Theme t = themeFor(p.product);
  for (int f = 0; f < p.frames; ++f) {
    cairo_save(cr);
    // The clip keeps each frame's drawing within its own band. The translate lets every drawer
    // work from the origin in a w × frameHeight box. save and restore undo both before the next
    // frame.
    cairo_rectangle(cr, 0, f * p.frameHeight, p.width, p.frameHeight);
    cairo_clip(cr);
    cairo_translate(cr, 0, f * p.frameHeight);
    const double w = p.width, h = p.frameHeight;
    // Every control picture is opaque on the colour it sits on (the flat
    // panel, the display well for the mixer, the black keys), so it draws
    // seamlessly whether drawn opaque or transparent. The white-key pads are
    // the one picture drawn transparently over the painted keys.
    if (p.kind != kBackground && p.kind != kSplash && p.kind != kWhiteKey) {
      const std::string product = p.product;
      // Black-key pads get the key grey painted under them. qj717 pictures with ids 122 to 125 get
      // the well colour. Every other control gets the flat panel.
      if (p.kind == kBlackKey)
        cairo_set_source_rgb(cr, kBlackKeyGrey, kBlackKeyGrey, kBlackKeyGrey);
      else if (product == "qj717" && p.id >= 122 && p.id <= 125)
        rgb(cr, t.well);
      else
        rgb(cr, t.panel);
      cairo_paint(cr);
    }
    // This is the frame's position from 0 to 1. Example: with 5 frames, f = 2 gives 0.5. A single
    // frame gives 0.
    const double norm = p.frames > 1 ? (double)f / (p.frames - 1) : 0;
    switch (p.kind) {
      case kBackground: drawBackground(cr, p, t); break;
      case kSplash: drawSplash(cr, p, t); break;
      case kKnob:
        // Small knobs (the mixer pan) skip the value arc.
        knobFrame(cr, t, w, h, norm, std::min(w, h) >= 24);
        break;
      case kStepKnob: stepKnobFrame(cr, t, w, h, f, p.frames, p); break;
      case kDigits: digitFrame(cr, t, w, h, f); break;
      // For buttons, lamps and keys, frame 1 is the down or on state and every other frame is up
      // or off.
      case kPushButton: pushButtonFrame(cr, t, w, h, f == 1, p); break;
      case kLamp: lampFrame(cr, t, w, h, f == 1, p); break;
      case kBarSwitch: barSwitchFrame(cr, t, w, h, f, p.frames); break;
      // The id 105 track uses a handle height of 15; every other track uses 8, which sets how far
      // the ticks sit from the ends.
      case kSliderTrack: sliderTrack(cr, t, w, h, p.id == 105 ? 15 : 8); break;
      case kSliderHandle: sliderHandle(cr, t, w, h); break;
      case kFilterList: filterListFrame(cr, t, w, h, f); break;
      case kWaveSelector: waveSelectorFrame(cr, t, w, h, f); break;
      case kLedColumn: ledColumnFrame(cr, t, w, h, f); break;
      case kCellRow: cellRowFrame(cr, t, w, h, f, p); break;
      case kToggle: toggleFrame(cr, t, w, h, f, p); break;
      case kOctave: octave(cr, w, h); break;
      case kWhiteKey: whiteKey(cr, t, w, h, f == 1); break;
      case kBlackKey: blackKey(cr, t, w, h, f == 1); break;
      case kMarker: marker(cr, t, w, h); break;
      case kVoiceCount: voiceCountFrame(cr, t, w, h, f); break;
    }
    cairo_restore(cr);
  }
  // Releasing the context leaves the surface alive through the reference being returned. The flush
  // makes the drawn pixels ready for direct reading.
  cairo_destroy(cr);
  cairo_surface_flush(s);
  return s;
}

// Fills a surface of the same size with pixels that encode position or identity instead of
// artwork. The surface is flushed before its data is written directly and marked dirty afterward,
// as cairo requires for direct access. Rows are found through the stride, not width × 4.
cairo_surface_t* codedPicture(const PictureSpec& p) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, p.width, p.height);
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  const bool window = p.kind == kBackground || p.kind == kSplash;
  for (int y = 0; y < p.height; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(data + (size_t)y * stride);
    for (int x = 0; x < p.width; ++x) {
      uint32_t r, g, b;
      // For backgrounds and splashes, red is x mod 256 and green is y mod 256. Blue is 0x40 plus
      // x's high bits shifted left by 2, plus y's high bits, plus 0x80 for a splash. Example:
      // pixel (300, 20) of a background gives red 44, green 20 and blue 0x44.
      if (window) {
        r = (uint32_t)x & 255;
        g = (uint32_t)y & 255;
        b = 0x40u | ((uint32_t)(x >> 8) << 2) | (uint32_t)(y >> 8) | (p.kind == kSplash ? 0x80u : 0u);
      } else {
        // For controls, red is the frame index (0 when frameHeight is 0), green is the id's low
        // byte, and blue is 0xC0 with id bits 8 to 13.
        r = p.frameHeight > 0 ? (uint32_t)(y / p.frameHeight) : 0;
        g = (uint32_t)p.id & 255;
        b = 0xC0u | (((uint32_t)p.id >> 8) & 0x3F);
      }
      // Each pixel is packed as a native 32-bit ARGB word with alpha 255, so cairo's premultiplied
      // format leaves the colour values unchanged.
      row[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  }
  cairo_surface_mark_dirty(s);
  return s;
}

}  // namespace zorvpictures
