// Drawing surface calls.
#include "document/es_draw.h"

static bool has(const ES_VIEWPORT* vp) { return vp && vp->ops; }

int es_vp_set_color(ES_VIEWPORT* vp, int index) {
  return has(vp) && vp->ops->set_color ? vp->ops->set_color(vp->ctx, index) : 0;
}

int es_vp_set_dotted(ES_VIEWPORT* vp, int dotted) {
  return has(vp) && vp->ops->set_dotted ? vp->ops->set_dotted(vp->ctx, dotted) : 0;
}

int es_vp_background(ES_VIEWPORT* vp) {
  return has(vp) && vp->ops->background ? vp->ops->background(vp->ctx) : 0;
}

double es_vp_world_per_pixel(ES_VIEWPORT* vp) {
  return has(vp) && vp->ops->world_per_pixel ? vp->ops->world_per_pixel(vp->ctx) : 0;
}

void es_vp_draw_curve(ES_VIEWPORT* vp, const CURVE3* curve) {
  if (has(vp) && vp->ops->draw_curve && curve) vp->ops->draw_curve(vp->ctx, curve);
}

void es_vp_draw_line(ES_VIEWPORT* vp, const PT3* a, const PT3* b) {
  if (has(vp) && vp->ops->draw_line) vp->ops->draw_line(vp->ctx, a, b);
}

int es_vp_world_to_pixel(ES_VIEWPORT* vp, const PT3* p, int* px, int* py) {
  return has(vp) && vp->ops->world_to_pixel ? vp->ops->world_to_pixel(vp->ctx, p, px, py) : 0;
}

int es_vp_input_pending(ES_VIEWPORT* vp) {
  return has(vp) && vp->ops->input_pending ? vp->ops->input_pending(vp->ctx) : 0;
}

void es_square_marker(ES_VIEWPORT* vp, int px, int py, int r) {
  if (has(vp) && vp->ops->square_marker) vp->ops->square_marker(vp->ctx, px, py, r);
}

void es_circle_marker(ES_VIEWPORT* vp, int px, int py, int r) {
  if (has(vp) && vp->ops->circle_marker) vp->ops->circle_marker(vp->ctx, px, py, r);
}

void es_draw_cross(ES_VIEWPORT* vp, const PT3* p, int pixels) {
  const double arm = pixels * es_vp_world_per_pixel(vp);
  const PT3 x0{p->x - arm, p->y, p->z}, x1{p->x + arm, p->y, p->z};
  const PT3 y0{p->x, p->y - arm, p->z}, y1{p->x, p->y + arm, p->z};
  es_vp_draw_line(vp, &x0, &x1);
  es_vp_draw_line(vp, &y0, &y1);
}
