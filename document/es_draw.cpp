// Drawing surface calls.
#include "document/es_draw.h"

#include "geometry/curve3.h"

// Forwards the drawing requests of the entity handlers to one process-wide table of operations,
// whose pointer is the only state kept here. The wrappers test both the table and the slot they
// need, so a missing operation gives a neutral result instead of a call through null. Segments and
// motion arcs fall back to general curve drawing, and the cross is built from the scale query and
// two line calls. A table has to be installed before anything appears.
static const ES_DRAW_OPS* g_draw_ops = nullptr;

// Keeps the pointer without copying the table, so the table must live as long as it is installed.
// The returned pointer lets a caller put the previous table back.
const ES_DRAW_OPS* es_set_draw_ops(const ES_DRAW_OPS* ops) {
  const ES_DRAW_OPS* old = g_draw_ops;
  g_draw_ops = ops;
  return old;
}

const ES_DRAW_OPS* es_draw_ops() { return g_draw_ops; }

int es_vp_set_color(ES_VIEWPORT* vp, int index) {
  return g_draw_ops && g_draw_ops->set_color ? g_draw_ops->set_color(vp, index) : 0;
}

int es_vp_set_dotted(ES_VIEWPORT* vp, int dotted) {
  return g_draw_ops && g_draw_ops->set_dotted ? g_draw_ops->set_dotted(vp, dotted) : 0;
}

int es_vp_background(ES_VIEWPORT* vp) {
  return g_draw_ops && g_draw_ops->background ? g_draw_ops->background(vp) : 0;
}

double es_vp_world_per_pixel(ES_VIEWPORT* vp) {
  return g_draw_ops && g_draw_ops->world_per_pixel ? g_draw_ops->world_per_pixel(vp) : 0;
}

void es_vp_draw_curve(ES_VIEWPORT* vp, const CURVE3* curve) {
  if (g_draw_ops && g_draw_ops->draw_curve && curve) g_draw_ops->draw_curve(vp, curve);
}

void es_line_curve(const PT3* a, const PT3* b, LINE3* line, CURVE3* curve) {
  line->p0 = *a;
  line->p1 = *b;
  *curve = CURVE3{};
  curve->type = CRV_LINE;
  // The curve only points at the caller's line, so the line must outlive every use of the curve.
  curve->geometry = line;
  curve->start = CURVE_PARM{0, 1};
  curve->end = CURVE_PARM{1, 2};
  cv3_update_box(curve);
}

void es_vp_draw_segment(ES_VIEWPORT* vp, const PT3* a, const PT3* b, ES_PIXEL_MEMO* memo) {
  if (!g_draw_ops) return;
  if (g_draw_ops->draw_segment) {
    g_draw_ops->draw_segment(vp, a, b, memo);
    return;
  }
  LINE3 line;
  CURVE3 curve;
  es_line_curve(a, b, &line, &curve);
  es_vp_draw_curve(vp, &curve);
}

void es_vp_draw_motion_arc(ES_VIEWPORT* vp, const CURVE3* curve) {
  if (g_draw_ops && g_draw_ops->draw_motion_arc && curve)
    g_draw_ops->draw_motion_arc(vp, curve);
  else
    es_vp_draw_curve(vp, curve);
}

int es_vp_draw_kept_path(ES_VIEWPORT* vp, const void* path, uint64_t serial) {
  // The default is -1 because 0 would tell the caller that waiting input had stopped the redraw.
  return g_draw_ops && g_draw_ops->draw_kept_path ? g_draw_ops->draw_kept_path(vp, path, serial) : -1;
}

void es_vp_begin_path(ES_VIEWPORT* vp, const void* path, uint64_t serial) {
  if (g_draw_ops && g_draw_ops->begin_path) g_draw_ops->begin_path(vp, path, serial);
}

void es_vp_end_path(ES_VIEWPORT* vp, int completed) {
  if (g_draw_ops && g_draw_ops->end_path) g_draw_ops->end_path(vp, completed);
}

void es_vp_draw_line(ES_VIEWPORT* vp, const PT3* a, const PT3* b) {
  if (g_draw_ops && g_draw_ops->draw_line) g_draw_ops->draw_line(vp, a, b);
}

int es_vp_world_to_pixel(ES_VIEWPORT* vp, const PT3* p, int* px, int* py) {
  return g_draw_ops && g_draw_ops->world_to_pixel ? g_draw_ops->world_to_pixel(vp, p, px, py) : 0;
}

int es_vp_input_pending(ES_VIEWPORT* vp) {
  return g_draw_ops && g_draw_ops->input_pending ? g_draw_ops->input_pending(vp) : 0;
}

void es_square_marker(ES_VIEWPORT* vp, int px, int py, int r) {
  if (g_draw_ops && g_draw_ops->square_marker) g_draw_ops->square_marker(vp, px, py, r);
}

void es_circle_marker(ES_VIEWPORT* vp, int px, int py, int r) {
  if (g_draw_ops && g_draw_ops->circle_marker) g_draw_ops->circle_marker(vp, px, py, r);
}

void es_draw_cross(ES_VIEWPORT* vp, const PT3* p, int pixels) {
  // Turns screen pixels into world length: 5 pixels at 0.2 units per pixel give an arm of 1.0.
  // Without a scale the arm is 0 and both lines shrink to the point.
  const double arm = pixels * es_vp_world_per_pixel(vp);
  const PT3 x0{p->x - arm, p->y, p->z}, x1{p->x + arm, p->y, p->z};
  const PT3 y0{p->x, p->y - arm, p->z}, y1{p->x, p->y + arm, p->z};
  es_vp_draw_line(vp, &x0, &x1);
  es_vp_draw_line(vp, &y0, &y1);
}
