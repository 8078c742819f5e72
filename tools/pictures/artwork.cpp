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

const double kPi = 3.14159265358979323846;

struct Rgb {
  double r, g, b;
};

struct Theme {
  Rgb panelTop, panelBottom;  // panel gradient
  Rgb well;                   // recessed areas (displays, wells)
  Rgb accent;                 // lit things
  Rgb text;                   // printing on the panel
  Rgb knob;                   // knob body
  Rgb cap;                    // button caps
};

Theme themeFor(const char* product) {
  if (!std::strcmp(product, "qj717"))
    return {{0.20, 0.23, 0.29}, {0.11, 0.13, 0.17}, {0.04, 0.05, 0.08}, {13 / 255.0, 118 / 255.0, 238 / 255.0},
            {0.82, 0.88, 0.95}, {0.22, 0.24, 0.28}, {0.30, 0.33, 0.38}};
  if (!std::strcmp(product, "zf838"))
    return {{0.22, 0.22, 0.23}, {0.12, 0.12, 0.13}, {0.05, 0.05, 0.05}, {0.93, 0.16, 0.10},
            {0.92, 0.91, 0.88}, {0.16, 0.16, 0.17}, {0.32, 0.32, 0.33}};
  if (!std::strcmp(product, "yp646"))
    return {{0.12, 0.24, 0.22}, {0.06, 0.13, 0.12}, {0.03, 0.07, 0.06}, {0.99, 0.87, 0.12},
            {0.90, 0.95, 0.88}, {0.15, 0.18, 0.17}, {0.26, 0.32, 0.30}};
  return {{0.78, 0.79, 0.78}, {0.58, 0.59, 0.59}, {0.08, 0.09, 0.08}, {182 / 255.0, 1.0, 5 / 255.0},
          {0.10, 0.11, 0.10}, {0.16, 0.16, 0.16}, {0.36, 0.37, 0.37}};
}

void rgb(cairo_t* cr, const Rgb& c, double a = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

Rgb mix(const Rgb& a, const Rgb& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

bool lightPanel(const Theme& t) { return t.panelTop.r > 0.5; }

void roundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  r = std::min(r, std::min(w, h) / 2);
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

enum Align { kLeft, kCentre, kRight };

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
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, s, &e);
  rgb(cr, c);
  cairo_move_to(cr, x + (w - e.x_advance) / 2, y + (h + e.height) / 2 - (e.height + e.y_bearing));
  cairo_show_text(cr, s);
}

void panel(cairo_t* cr, const Theme& t, double w, double h) {
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
  cairo_pattern_add_color_stop_rgb(g, 0, t.panelTop.r, t.panelTop.g, t.panelTop.b);
  cairo_pattern_add_color_stop_rgb(g, 1, t.panelBottom.r, t.panelBottom.g, t.panelBottom.b);
  cairo_set_source(cr, g);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  // A fine brushed grain: deterministic horizontal streaks.
  unsigned seed = 12345;
  for (int y = 0; y < (int)h; ++y) {
    seed = seed * 1103515245u + 12345u;
    const double a = ((seed >> 16) & 255) / 255.0 * 0.05;
    cairo_set_source_rgba(cr, 1, 1, 1, a * (lightPanel(t) ? 1.2 : 0.5));
    cairo_rectangle(cr, 0, y, w, 1);
    cairo_fill(cr);
  }
}

void screw(cairo_t* cr, double x, double y) {
  cairo_pattern_t* g = cairo_pattern_create_radial(x - 1, y - 1, 0.5, x, y, 4);
  cairo_pattern_add_color_stop_rgb(g, 0, 0.85, 0.85, 0.85);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.35, 0.35, 0.36);
  cairo_set_source(cr, g);
  cairo_arc(cr, x, y, 4, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  cairo_set_source_rgba(cr, 0.15, 0.15, 0.15, 0.9);
  cairo_set_line_width(cr, 1.2);
  cairo_move_to(cr, x - 2.5, y - 2.5);
  cairo_line_to(cr, x + 2.5, y + 2.5);
  cairo_stroke(cr);
}

void well(cairo_t* cr, const Theme& t, double x, double y, double w, double h, double r = 3) {
  roundRect(cr, x, y, w, h, r);
  rgb(cr, t.well);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 1);
  cairo_set_source_rgba(cr, 1, 1, 1, lightPanel(t) ? 0.5 : 0.12);
  cairo_stroke(cr);
}

// A labelled section outline on the panel.
void section(cairo_t* cr, const Theme& t, double x, double y, double w, double h, const char* label) {
  roundRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, 5);
  cairo_set_source_rgba(cr, lightPanel(t) ? 0 : 1, lightPanel(t) ? 0 : 1, lightPanel(t) ? 0 : 1, 0.07);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 1);
  cairo_set_source_rgba(cr, t.text.r, t.text.g, t.text.b, 0.35);
  cairo_stroke(cr);
  if (label && *label) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 8);
    cairo_text_extents_t e;
    cairo_text_extents(cr, label, &e);
    // The label sits in a gap of the top line.
    rgb(cr, mix(t.panelTop, t.panelBottom, y / 600.0));
    cairo_rectangle(cr, x + 8, y - 1, e.x_advance + 8, 3);
    cairo_fill(cr);
    text(cr, label, x + 12, y + 3.5, 8, true, kLeft, t.accent);
  }
}

//-------------------------------------------------------------------------------------------
// Backgrounds and splashes

struct Label {
  double x, y;
  const char* s;
};

struct Box {
  double x, y, w, h;
  const char* label;
};

void drawBackground(cairo_t* cr, const PictureSpec& p, const Theme& t) {
  const double w = p.width, h = p.height;
  panel(cr, t, w, h);
  screw(cr, 7, 7);
  screw(cr, w - 8, 7);
  screw(cr, 7, h - 8);
  screw(cr, w - 8, h - 8);
  const std::string product = p.product;
  if (product == "qj717") {
    // Display (43,20)-(305,266) and the patch section to its right.
    well(cr, t, 40, 17, 268, 252, 4);
    section(cr, t, 320, 10, 392, 110, "MULTI");
    section(cr, t, 320, 128, 392, 270, "PATCH");
    section(cr, t, 12, 280, 300, 118, "TIMBRE");
    text(cr, "QJ717", 690, 395, 13, true, kRight, t.text, 0.85);
    text(cr, "16-PART SAMPLER", 690, 382, 7, false, kRight, t.text, 0.6);
    const Label labels[] = {{338, 134, "VCF"}, {338, 318, "LFO"}, {354, 82, "F1"}, {500, 30, "OSTRAVINE"}};
    for (const auto& l : labels) text(cr, l.s, l.x, l.y, 7, true, kLeft, t.text, 0.7);
  } else if (product == "zf838") {
    section(cr, t, 10, 10, 370, 200, "EDIT");
    section(cr, t, 388, 10, 352, 200, "PAD / GLOBAL");
    section(cr, t, 10, 220, 730, 320, "PADS");
    for (int i = 0; i < 16; ++i) {
      char num[16];
      std::snprintf(num, sizeof num, "%d", i + 1);
      const double cx = 24 + (i % 8) * 90.0, cy = 232 + (i / 8) * 154.0;
      text(cr, num, cx, cy, 8, true, kLeft, t.accent, 0.9);
    }
    text(cr, "ZF838", 730, 24, 14, true, kRight, t.text, 0.9);
    text(cr, "DRUM MACHINE", 730, 36, 7, false, kRight, t.text, 0.6);
  } else if (product == "yp646") {
    section(cr, t, 10, 80, 240, 232, "OSCILLATORS");
    section(cr, t, 258, 80, 190, 232, "FILTER");
    section(cr, t, 456, 80, 284, 232, "ENVELOPES / LFO");
    text(cr, "YP646", 40, 48, 22, true, kLeft, t.accent, 0.95);
    text(cr, "TWO-OSCILLATOR SYNTHESIZER", 42, 62, 7, false, kLeft, t.text, 0.7);
    text(cr, "OSTRAVINE", 730, 30, 9, true, kRight, t.text, 0.7);
  } else {
    section(cr, t, 10, 12, 465, 100, "OSCILLATOR / FILTER / ENVELOPE");
    section(cr, t, 10, 170, 465, 62, "KEYBOARD");
    text(cr, "YP959", 20, 140, 20, true, kLeft, t.text, 0.9);
    text(cr, "BASS SYNTHESIZER", 22, 153, 7, false, kLeft, t.text, 0.7);
    text(cr, "OSTRAVINE", 465, 150, 9, true, kRight, t.text, 0.7);
  }
}

void drawSplash(cairo_t* cr, const PictureSpec& p, const Theme& t) {
  const double w = p.width, h = p.height;
  cairo_pattern_t* g = cairo_pattern_create_radial(w * 0.3, h * 0.3, 10, w * 0.5, h * 0.5, std::max(w, h));
  cairo_pattern_add_color_stop_rgb(g, 0, t.accent.r * 0.35, t.accent.g * 0.35, t.accent.b * 0.35);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.02, 0.02, 0.03);
  cairo_set_source(cr, g);
  cairo_paint(cr);
  cairo_pattern_destroy(g);
  // Fine rays behind the name.
  cairo_set_line_width(cr, 1);
  for (int i = 0; i < 48; ++i) {
    const double a = i * kPi / 24;
    cairo_set_source_rgba(cr, t.accent.r, t.accent.g, t.accent.b, 0.06);
    cairo_move_to(cr, w / 2, h / 2);
    cairo_line_to(cr, w / 2 + std::cos(a) * w, h / 2 + std::sin(a) * w);
    cairo_stroke(cr);
  }
  std::string name = p.caption;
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
  const double a = a0 + norm * 1.5 * kPi;
  if (arc) {
    cairo_set_line_width(cr, std::max(1.5, R * 0.14));
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    cairo_arc(cr, cx, cy, R * 0.9, a0, a0 + 1.5 * kPi);
    cairo_stroke(cr);
    if (norm > 0) {
      rgb(cr, t.accent);
      cairo_arc(cr, cx, cy, R * 0.9, a0, a);
      cairo_stroke(cr);
    }
  }
  // Shadow, body and rim.
  cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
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
  cairo_set_line_width(cr, std::max(1.5, body * 0.16));
  cairo_set_source_rgb(cr, 0.97, 0.97, 0.97);
  cairo_move_to(cr, cx + std::cos(a) * body * 0.25, cy + std::sin(a) * body * 0.25);
  cairo_line_to(cr, cx + std::cos(a) * body * 0.85, cy + std::sin(a) * body * 0.85);
  cairo_stroke(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

void stepKnobFrame(cairo_t* cr, const Theme& t, double w, double h, int frame, int frames, const PictureSpec& p) {
  const double cx = w / 2, cy = h / 2;
  const double R = std::min(w, h) / 2 - 1;
  const double a0 = 0.75 * kPi;
  // Ticks for every position.
  cairo_set_line_width(cr, 1.2);
  for (int i = 0; i < frames; ++i) {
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
  cairo_translate(cr, w * 0.12, h * 0.12);
  cairo_scale(cr, 0.76, 0.76);
  knobFrame(cr, t, w, h, frames > 1 ? (double)frame / (frames - 1) : 0, false);
  cairo_restore(cr);
  char num[16];
  if (!std::strcmp(p.caption, "Selector"))
    std::snprintf(num, sizeof num, "%d", frame + 1);
  else {
    static const char* waves[] = {"SAW", "SQU", "TRI", "SIN", "S&H"};
    std::snprintf(num, sizeof num, "%s", waves[frame % 5]);
  }
  textIn(cr, num, 0, h / 2 - 6, w, 12, std::max(6.0, R * 0.3), true, {0.95, 0.95, 0.95});
}

//-------------------------------------------------------------------------------------------
// Buttons, lamps, switches

void ledSegment(cairo_t* cr, const Theme& t, double x, double y, double w, double h, bool lit) {
  roundRect(cr, x, y, w, h, std::min(w, h) * 0.3);
  if (lit) {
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
  if (cap == "PAD") {
    // A rubber pad with a lit ring when struck.
    roundRect(cr, 4, 4 + dy, w - 8, h - 8, 4);
    rgb(cr, down ? mix(t.accent, {0, 0, 0}, 0.2) : mix(t.cap, {0, 0, 0}, 0.2));
    cairo_fill(cr);
    return;
  }
  double size = std::min(h * 0.6, w * 0.55);
  if (cap.size() > 2) size = std::min(h * 0.75, w / (cap.size() * 0.68));
  size = std::max(5.0, size);
  textIn(cr, cap.c_str(), 0, dy, w, h, size, true, ink);
}

void lampFrame(cairo_t* cr, const Theme& t, double w, double h, bool on, const PictureSpec& p) {
  const std::string cap = p.caption;
  if (cap == "SAW" || cap == "SQR") {
    // A lamp and the wave it stands for.
    const double d = h * 0.62;
    ledSegment(cr, t, 2, (h - d) / 2, d, d, on);
    rgb(cr, on ? t.accent : t.text);
    cairo_set_line_width(cr, 1.3);
    const double x0 = d + 6, x1 = w - 3, yt = h * 0.25, yb = h * 0.75;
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

void barSwitchFrame(cairo_t* cr, const Theme& t, double w, double h, int frame, int frames) {
  well(cr, t, 0, 0, w, h, 2);
  const double cw = (w - 2) / frames;
  for (int i = 0; i < frames; ++i) ledSegment(cr, t, 1 + i * cw + 1, 2, cw - 2, h - 4, i == frame);
}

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

void toggleFrame(cairo_t* cr, const Theme& t, double w, double h, int frame, const PictureSpec& p) {
  const bool horizontal = !std::strcmp(p.caption, "horizontal");
  well(cr, t, 0.5, 0.5, w - 1, h - 1, std::min(w, h) * 0.3);
  // The lever's bat, in the first or the second position.
  double x, y, bw, bh;
  if (horizontal) {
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
  cairo_move_to(cr, 9, h - 1.5);
  cairo_show_text(cr, names[item]);
}

void waveIcon(cairo_t* cr, int wave, double x, double y, double w, double h) {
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
    waveIcon(cr, i, 15, tops[i] + 1.5, 26, 6);
  }
  (void)w;
}

void ledColumnFrame(cairo_t* cr, const Theme& t, double w, double, int frame) {
  // One LED per zone: rows 0..7, 8..16, 17..25, 26..34, 35..43.
  static const double tops[5] = {0, 8, 17, 26, 35};
  for (int i = 0; i < 5; ++i) ledSegment(cr, t, 0.5, tops[i] + 1, w - 1, 6.5, i == frame);
}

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
    const double y = handleH / 2 + (h - handleH) * i / 10.0;
    cairo_set_source_rgba(cr, t.text.r, t.text.g, t.text.b, i % 5 == 0 ? 0.6 : 0.3);
    cairo_move_to(cr, 1, std::floor(y) + 0.5);
    cairo_line_to(cr, i % 5 == 0 ? 5 : 4, std::floor(y) + 0.5);
    cairo_move_to(cr, w - (i % 5 == 0 ? 5 : 4), std::floor(y) + 0.5);
    cairo_line_to(cr, w - 1, std::floor(y) + 0.5);
    cairo_stroke(cr);
  }
  roundRect(cr, w / 2 - 2, 1, 4, h - 2, 2);
  cairo_set_source_rgb(cr, 0.02, 0.02, 0.02);
  cairo_fill(cr);
}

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

void whiteKey(cairo_t* cr, const Theme& t, double w, double h, bool down) {
  roundRect(cr, 0.5, -3, w - 1, h + 2.5, 2);
  cairo_set_source_rgb(cr, down ? 0.82 : 0.97, down ? 0.84 : 0.97, down ? 0.80 : 0.95);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  if (down) {
    rgb(cr, t.accent, 0.8);
    cairo_rectangle(cr, 2, h - 4, w - 4, 2);
    cairo_fill(cr);
  }
}

void blackKey(cairo_t* cr, const Theme& t, double w, double h, bool down) {
  roundRect(cr, 0.5, -3, w - 1, h + 2.5, 2);
  cairo_set_source_rgb(cr, down ? 0.25 : 0.06, down ? 0.25 : 0.06, down ? 0.25 : 0.06);
  cairo_fill(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.25);
  cairo_rectangle(cr, 2, 1, w - 4, h - 5);
  cairo_fill(cr);
  if (down) {
    rgb(cr, t.accent, 0.9);
    cairo_rectangle(cr, 2, h - 4, w - 4, 2);
    cairo_fill(cr);
  }
}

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
    cairo_rectangle(cr, 0, f * p.frameHeight, p.width, p.frameHeight);
    cairo_clip(cr);
    cairo_translate(cr, 0, f * p.frameHeight);
    const double w = p.width, h = p.frameHeight;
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
      case kPushButton: pushButtonFrame(cr, t, w, h, f == 1, p); break;
      case kLamp: lampFrame(cr, t, w, h, f == 1, p); break;
      case kBarSwitch: barSwitchFrame(cr, t, w, h, f, p.frames); break;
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
  cairo_destroy(cr);
  cairo_surface_flush(s);
  return s;
}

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
      if (window) {
        r = (uint32_t)x & 255;
        g = (uint32_t)y & 255;
        b = 0x40u | ((uint32_t)(x >> 8) << 2) | (uint32_t)(y >> 8) | (p.kind == kSplash ? 0x80u : 0u);
      } else {
        r = p.frameHeight > 0 ? (uint32_t)(y / p.frameHeight) : 0;
        g = (uint32_t)p.id & 255;
        b = 0xC0u | (((uint32_t)p.id >> 8) & 0x3F);
      }
      row[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  }
  cairo_surface_mark_dirty(s);
  return s;
}

}  // namespace zorvpictures
