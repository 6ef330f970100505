// A drawing surface that records what is drawn: every line and curve with the colour and
// pen in force, markers, and the input polls (input can be made to wait from a given
// poll on). A Surface is the ES_VIEWPORT the handlers are given and installs its table while
// it lives.
#pragma once

#include <vector>

#include "document/es_draw.h"
#include "geometry/curve3.h"
#include "geometry/cv3_ops.h"

// The view layer's viewport, as this test binary has it.
struct ES_VIEWPORT {};

namespace recsurf {

struct Stroke {
  enum Kind { LINE, CURVE, SQUARE, CIRCLE } kind;
  int colour;
  int dotted;
  PT3 a, b;   // line ends, curve ends; marker pixel in a.x, a.y and radius in b.x
  int type;   // curve type
};

struct Surface : ES_VIEWPORT {
  int colour = 0;
  int dotted = 0;
  int background = 15;
  double wpp = 0.1;       // world per pixel; pixel = world / wpp, y down
  int pending_from = -1;  // polls from this one (0-based) on find input waiting
  int polls = 0;
  std::vector<Stroke> strokes;
  Surface() { es_set_draw_ops(&kOps); }
  ~Surface() { es_set_draw_ops(nullptr); }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  static Surface* of(ES_VIEWPORT* c) { return static_cast<Surface*>(c); }
  static int set_color(ES_VIEWPORT* c, int i) {
    int old = of(c)->colour;
    of(c)->colour = i;
    return old;
  }
  static int set_dotted(ES_VIEWPORT* c, int d) {
    int old = of(c)->dotted;
    of(c)->dotted = d;
    return old;
  }
  static int background_of(ES_VIEWPORT* c) { return of(c)->background; }
  static double world_per_pixel(ES_VIEWPORT* c) { return of(c)->wpp; }
  static void draw_curve(ES_VIEWPORT* c, const CURVE3* cv) {
    Stroke s{Stroke::CURVE, of(c)->colour, of(c)->dotted, {}, {}, cv->type};
    cv3_start_pt(cv, &s.a);
    cv3_end_pt(cv, &s.b);
    of(c)->strokes.push_back(s);
  }
  static void draw_line(ES_VIEWPORT* c, const PT3* a, const PT3* b) {
    of(c)->strokes.push_back(Stroke{Stroke::LINE, of(c)->colour, of(c)->dotted, *a, *b, 0});
  }
  static int world_to_pixel(ES_VIEWPORT* c, const PT3* p, int* px, int* py) {
    *px = static_cast<int>(p->x / of(c)->wpp + 0.5);
    *py = static_cast<int>(-p->y / of(c)->wpp + 0.5);
    return 1;
  }
  static void square(ES_VIEWPORT* c, int x, int y, int r) { marker(c, Stroke::SQUARE, x, y, r); }
  static void circle(ES_VIEWPORT* c, int x, int y, int r) { marker(c, Stroke::CIRCLE, x, y, r); }
  static void marker(ES_VIEWPORT* c, Stroke::Kind k, int x, int y, int r) {
    of(c)->strokes.push_back(Stroke{k, of(c)->colour, of(c)->dotted, {double(x), double(y), 0},
                                    {double(r), 0, 0}, 0});
  }
  static int input_pending(ES_VIEWPORT* c) {
    Surface* s = of(c);
    const int n = s->polls++;
    return s->pending_from >= 0 && n >= s->pending_from;
  }
  static constexpr ES_DRAW_OPS kOps = {set_color, set_dotted, background_of, world_per_pixel,
                                       draw_curve, draw_line,  world_to_pixel, square,
                                       circle,    input_pending};

  int count(Stroke::Kind k) const {
    int n = 0;
    for (const Stroke& s : strokes) n += s.kind == k;
    return n;
  }
};

}  // namespace recsurf
