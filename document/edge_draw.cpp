// Drawing of a geometry group: its curves, start marker, direction arrows and element end
// markers, through the drawing surface.
//
// Call flow: edge_draw -> draw_curves (store or plain) and draw_markers
//   -> start marker, draw_arrows per element (spacing carried across joints), end squares
#include <cmath>

#include "document/chain.h"
#include "document/es_draw.h"
#include "geometry/curve3.h"
#include "geometry/cv3_ops.h"

namespace {

bool forward(const EDGE* g, const ENTITY* e) { return (e->flags & g->direction_bit) != 0; }

const CURVE3* curve_of(const ENTITY* e) {
  return e && e->kind == ENT_CURVE ? static_cast<const CURVE3*>(e->data) : nullptr;
}

void marker_at(ES_VIEWPORT* vp, const PT3& p, int r, EDGE_MARKER_FN fn) {
  int px, py;
  if (fn && es_vp_world_to_pixel(vp, &p, &px, &py)) fn(vp, px, py, r);
}

// Barbs along one element, the first at spacing - *carried from its start in group
// direction; *carried becomes the length after the last barb (plus the element's length
// when it has none).
void draw_arrows(ES_VIEWPORT* vp, const EDGE* g, const ENTITY* e, double spacing, double size,
                 double* carried) {
  const CURVE3* c = curve_of(e);
  if (!c) return;
  const double len = cv3_length(c);
  // No pixel size (no view) or no finite length: no arrows (the walk would not advance).
  if (!(len >= g_geo_len_tol) || !std::isfinite(len)) return;
  if (!(spacing > 0) || !std::isfinite(spacing)) return;
  const bool fwd = forward(g, e);
  const double t0 = c->start.t, span = c->end.t - c->start.t;
  double pos = spacing - *carried;
  double last = -1;
  for (; pos < len; pos += spacing) {
    const double along = pos * span / len;
    const double u = fwd ? t0 + along : c->end.t - along;
    PT3 p, tan, side;
    if (!cv3_eval_tan(c, u, &p, &tan) || !pt3_unit(&tan, &tan)) continue;
    if (!edge_side_vector(g, e, u, &g->normal, &side)) continue;
    const double k = fwd ? -1 : 1;  // back along the travel
    const PT3 q{p.x + size * (side.x + k * tan.x), p.y + size * (side.y + k * tan.y),
                p.z + size * (side.z + k * tan.z)};
    es_vp_draw_line(vp, &p, &q);
    last = pos;
  }
  *carried = last < 0 ? *carried + len : len - last;
}

void square(ES_VIEWPORT* vp, int px, int py, int r) { es_square_marker(vp, px, py, r); }

void draw_markers(ES_VIEWPORT* vp, const EDGE* g, int colour) {
  es_vp_set_color(vp, colour);
  const double wpp = es_vp_world_per_pixel(vp);
  PT3 s;
  if (edge_start_point(g, &s)) marker_at(vp, s, EDGE_START_MARKER_PIXELS, g->start_marker);
  double carried = 0;
  for (DML_NODE* n = dml_first(g->entities); n; n = dml_next(n)) {
    auto* e = static_cast<const ENTITY*>(dml_record(n));
    if (g->arrows)
      draw_arrows(vp, g, e, EDGE_ARROW_SPACING_PIXELS * wpp, EDGE_ARROW_PIXELS * wpp, &carried);
    PT3 a, b;
    if ((g->flags & EDGE_END_MARKERS) && edge_entity_ends(g, e, &a, &b)) {
      marker_at(vp, a, EDGE_END_MARKER_PIXELS, square);
      if (!n->next && !(g->flags & EDGE_CLOSED)) marker_at(vp, b, EDGE_END_MARKER_PIXELS, square);
    }
  }
}

}  // namespace

void edge_draw(ES_VIEWPORT* vp, ENTITY_STORE* store, const EDGE* group, int mode) {
  if (edge_check(group) != EDGE_VALID) return;
  if (mode == EDGE_DRAW_HIGHLIGHT && !group->enabled) return;
  const int background = es_vp_background(vp);
  const int old = es_vp_set_color(vp, background);
  es_vp_set_dotted(vp, 0);
  if (mode == EDGE_DRAW_NORMAL) {
    draw_markers(vp, group, background);
    for (DML_NODE* n = dml_first(group->entities); n; n = dml_next(n)) {
      auto* e = static_cast<const ENTITY*>(dml_record(n));
      if (!(group->flags & EDGE_MOVED)) {
        es_draw_entity(store, e, vp);
        continue;
      }
      const ENTITY_CLASS* cls = es_class_of(store, e->kind);
      if (cls && cls->draw) cls->draw(e, vp, 0);
    }
  } else {
    const int colour = mode == EDGE_DRAW_ERASE ? background : group->colour;
    es_vp_set_color(vp, colour);
    for (DML_NODE* n = dml_first(group->entities); n; n = dml_next(n))
      es_vp_draw_curve(vp, curve_of(static_cast<const ENTITY*>(dml_record(n))));
    draw_markers(vp, group, colour);
  }
  es_vp_set_dotted(vp, 0);
  es_vp_set_color(vp, old);
}
