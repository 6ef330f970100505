// Small builders shared by the intersection, element, join and offset tests.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "geometry/curve2.h"
#include "geometry/dml.h"
#include "geometry/isect.h"
#include "geometry/pc2.h"

namespace isect_fx {

struct CurveDel {
  void operator()(CURVE2* c) const { cv2_free(c); }
};
using Curve = std::unique_ptr<CURVE2, CurveDel>;

inline Curve line(double x0, double y0, double x1, double y1) {
  PT2 a{x0, y0}, b{x1, y1};
  return Curve(cv2_new_line(&a, &b));
}

inline Curve arc(double x0, double y0, double x1, double y1, double bulge) {
  PT2 a{x0, y0}, b{x1, y1};
  return Curve(cv2_new_arc_bulge(&a, &b, bulge));
}

inline Curve circle(double cx, double cy, double r) {
  PT2 c{cx, cy};
  return Curve(cv2_new_circle(&c, r));
}

// Arc about centre (cx, cy) of radius r from angle a0 sweeping by s (signed, radians).
inline Curve arc_polar(double cx, double cy, double r, double a0, double s) {
  return arc(cx + r * std::cos(a0), cy + r * std::sin(a0), cx + r * std::cos(a0 + s),
             cy + r * std::sin(a0 + s), std::tan(s / 4));
}

struct V {
  double x, y, bulge;
};

// A polycurve curve over its whole range; end piece n - 2.
inline Curve poly(const std::vector<V>& vs) {
  int n = static_cast<int>(vs.size());
  POLYCURVE2* pc = pc2_new(n, n);
  for (int i = 0; i < n; ++i) pc->vertices[i] = {vs[i].x, vs[i].y, vs[i].bulge};
  CURVE2* c = cv2_new();
  c->type = CRV_POLYCURVE;
  c->geometry = pc;
  c->start = {0, 0};
  c->end = {static_cast<double>(n - 1), n - 2};
  cv2_update_box(c);
  return Curve(c);
}

// Header block (0,0) (1,0) (2,0); continuation block (2,0) (2,1) (2,2).
inline Curve two_block_poly() {
  Curve c = poly({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  POLYCURVE2* pc = static_cast<POLYCURVE2*>(c->geometry);
  pc->blocks = dml_create();
  PC_BLOCK* b = pc2_block_alloc(nullptr, 3);
  b->count = 3;
  b->vertices[0] = {2, 0, 0};
  b->vertices[1] = {2, 1, 0};
  b->vertices[2] = {2, 2, 0};
  dml_append(pc->blocks, b);
  c->end = {4, 3};
  cv2_update_box(c.get());
  return c;
}

inline void free_curves(DML_LIST* l) {
  dml_free_with(l, [](void* c) { cv2_free(static_cast<CURVE2*>(c)); });
}

// Records of an intersection list, copied out; the list is freed.
inline std::vector<CURVE_ISECT> take(DML_LIST* l) {
  std::vector<CURVE_ISECT> out;
  for (DML_NODE* n = dml_first(l); n; n = dml_next(n))
    out.push_back(*static_cast<CURVE_ISECT*>(dml_record(n)));
  dml_free_with(l, geo_free);
  return out;
}

inline std::vector<CURVE_ISECT> hits(const CURVE2* a, const CURVE2* b) {
  DML_LIST* l = dml_create();
  isect_curves(a, b, l);
  return take(l);
}

inline PT2 at(const CURVE2* c, double t) {
  CURVE_PARM p{t, 0};
  PT2 q{0, 0};
  cv2_eval(c, &p, &q);
  return q;
}

}  // namespace isect_fx
