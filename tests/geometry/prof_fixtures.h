// Builders of profiles and regions for the profile tests.
#pragma once

#include <cmath>
#include <vector>

#include "geometry/curve2.h"
#include "geometry/profile.h"

namespace prof_fx {

// Vertex with the bulge of the segment to the next vertex.
struct PV {
  double x, y, bulge;
};

inline CURVE2* seg(const PV& a, const PV& b) {
  PT2 p{a.x, a.y}, q{b.x, b.y};
  return a.bulge == 0 ? cv2_new_line(&p, &q) : cv2_new_arc_bulge(&p, &q, a.bulge);
}

// Profile through the vertices, closed back to the first vertex when `close` is set;
// every element runs forward.
inline PROFILE* poly_profile(const std::vector<PV>& vs, bool close = true) {
  PROFILE* p = prof_new(nullptr, nullptr);
  size_t n = vs.size(), m = close ? n : n - 1;
  for (size_t i = 0; i < m; ++i) prof_add_curve(p, seg(vs[i], vs[(i + 1) % n]), 1, JOIN_NONE, 1);
  return p;
}

inline PROFILE* rect(double x0, double y0, double x1, double y1) {
  return poly_profile({{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}});
}

inline PROFILE* circle_profile(double cx, double cy, double r) {
  return poly_profile({{cx + r, cy, 1}, {cx - r, cy, 1}});
}

inline std::vector<PROF_ELEM*> elems(const PROFILE* p) {
  std::vector<PROF_ELEM*> v;
  for (DML_NODE* n = p->elements ? p->elements->first : nullptr; n; n = n->next)
    v.push_back(static_cast<PROF_ELEM*>(n->record));
  return v;
}

// The island (x0, y0)-(x1, y1), clockwise from (x0, y0), with a corner element at its top-left
// vertex (after its first element); null when the corner cannot be added.
inline PROFILE* island_with_corner(double x0, double y0, double x1, double y1) {
  PROFILE* island = poly_profile({{x0, y0, 0}, {x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}});
  PROF_ELEM* first = elems(island)[0];
  PT2 v{x0, y1}, tin{0, 1}, tout{1, 0};
  if (!prof_add_curve(island, cv2_new_corner(&v, &tin, &tout), 1, JOIN_NONE, 1)) {
    prof_free(island);
    return nullptr;
  }
  PROF_ELEM* corner = prof_last(island);
  dml_remove_last(island->elements);
  dml_insert_after(island->elements, dml_find(island->elements, first), corner);
  return island;
}

// Channels of width w for the exact-fit cases, counter-clockwise vertex lists.
// A U: two legs along +y from y = 0 to len, joined below by a half circle about the origin
// (inner radius ri).
inline std::vector<PV> u_channel(double w, double ri = 5, double len = 40) {
  const double ro = ri + w;
  return {{-ro, len, 0}, {-ro, 0, 1}, {ro, 0, 0}, {ro, len, 0},
          {ri, len, 0},  {ri, 0, -1}, {-ri, 0, 0}, {-ri, len, 0}};
}

// A 40 x 30 chamber with an S channel leaving the middle of its right side: along a centre
// line turning 60 degrees left, then 60 degrees right, both on radius r; a square end.
inline std::vector<PV> s_channel(double w, double r = 20) {
  const double h = w / 2, b = std::tan(std::acos(-1.0) / 12);
  const PT2 c1{40, 15 + r}, u{std::sqrt(3.0) / 2, -0.5};  // u: from c1 to the junction
  const PT2 c2{c1.x + 2 * r * u.x, c1.y + 2 * r * u.y};
  auto at = [](const PT2& c, double rad, const PT2& dir) { return PV{c.x + rad * dir.x, c.y + rad * dir.y, 0}; };
  PV lo1 = at(c1, r + h, u), lo2 = at(c2, r - h, {0, 1}), up2 = at(c2, r + h, {0, 1}), up1 = at(c1, r - h, u);
  lo1.bulge = -b;
  up2.bulge = b;
  up1.bulge = -b;
  return {{0, 0, 0}, {40, 0, 0}, {40, 15 - h, b}, lo1, lo2, up2, up1, {40, 15 + h, 0}, {40, 30, 0}, {0, 30, 0}};
}

// Two 30 x 30 chambers joined at mid height by a neck of width w and length len.
inline std::vector<PV> neck(double w, double len = 25) {
  const double y0 = 15 - w / 2, y1 = 15 + w / 2, x1 = 30, x2 = 30 + len, x3 = 60 + len;
  return {{0, 0, 0},  {x1, 0, 0},  {x1, y0, 0}, {x2, y0, 0}, {x2, 0, 0},  {x3, 0, 0},
          {x3, 30, 0}, {x2, 30, 0}, {x2, y1, 0}, {x1, y1, 0}, {x1, 30, 0}, {0, 30, 0}};
}

inline REGION* region_of(std::vector<PROFILE*> ps) {
  DML_LIST* l = dml_create();
  for (PROFILE* p : ps) dml_append(l, p);
  return reg_new(l);
}

}  // namespace prof_fx
