// Builders of profiles and regions for the profile tests.
#pragma once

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

inline REGION* region_of(std::vector<PROFILE*> ps) {
  DML_LIST* l = dml_create();
  for (PROFILE* p : ps) dml_append(l, p);
  return reg_new(l);
}

}  // namespace prof_fx
