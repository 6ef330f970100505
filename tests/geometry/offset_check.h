// Validity of offset results: every loop closed, free of self-crossings, oriented as its
// role in its region asks (outer counter-clockwise, islands clockwise), loops of one region
// not crossing each other and islands inside their outer loop. Shared by the offset tests,
// the Clipper comparison and the offset fuzz target.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>

#include "geometry/prof_analysis.h"
#include "geometry/prof_isect.h"
#include "geometry/profile.h"

namespace ofs_check {

inline const PROFILE* prof_at(const DML_NODE* n) { return static_cast<const PROFILE*>(n->record); }

// An overlap record between neighbouring elements of one loop within ten length tolerances
// of their shared vertex: a corner arc too small to turn on the circle of its neighbour,
// whose tangents decide nothing at that size; not a self-overlap.
inline bool continuation(const PXI_REC* r, const PROFILE* p) {
  constexpr int kOverlap = PXI_SAME_BEGIN | PXI_SAME_END | PXI_OPP_BEGIN | PXI_OPP_END;
  if (!(r->flags & kOverlap) || !r->partner ||
      r->partner->element->profile != p)
    return false;
  int n = dml_count(p->elements), d = std::abs(r->elem_index - r->partner->elem_index);
  if (d != 1 && !(p->closed && d == n - 1)) return false;
  PT2 s, e;
  prof_elem_start(r->element, &s);
  prof_elem_end(r->element, &e);
  return std::min(pt2_dist(&r->point, &s), pt2_dist(&r->point, &e)) <= 10 * g_geo_len_tol;
}

// Records of intersections other than touches between a and b (a = b: with itself).
inline int crossings(PROFILE* a, PROFILE* b) {
  int n = 0;
  pxi_profiles(a, b, 0, 0, nullptr);
  for (DML_NODE* r = a->intersections ? a->intersections->first : nullptr; r; r = r->next) {
    const PXI_REC* rec = static_cast<const PXI_REC*>(r->record);
    if ((rec->flags & ~(PXI_TOUCH | PXI_DISCARDED)) && !(a == b && continuation(rec, a))) ++n;
  }
  pxi_clear_profile(a);
  if (b != a) pxi_clear_profile(b);
  return n;
}

// Empty when the loop is a closed, non-crossing loop of the given orientation.
inline std::string loop_fault(PROFILE* p, int orient) {
  if (!p || !prof_first(p)) return "empty loop";
  if (!prof_update_closed(p)) return "open loop";
  if (crossings(p, p)) return "self-crossing loop";
  if (orient >= 0 && prof_orientation(p) != orient) return "wrongly oriented loop";
  return "";
}

// Empty when every region of the list is valid.
inline std::string regions_fault(const DML_LIST* regions) {
  for (DML_NODE* n = regions ? regions->first : nullptr; n; n = n->next) {
    const REGION* r = static_cast<const REGION*>(n->record);
    if (!r->profiles || !r->profiles->first) return "region without loops";
    PROFILE* outer = static_cast<PROFILE*>(r->profiles->first->record);
    for (DML_NODE* m = r->profiles->first; m; m = m->next) {
      PROFILE* p = static_cast<PROFILE*>(m->record);
      std::string f = loop_fault(p, m == r->profiles->first ? ORIENT_CCW : ORIENT_CW);
      if (!f.empty()) return f;
      if (m == r->profiles->first) continue;
      PT2 s;
      prof_start_point(p, &s);
      if (prof_inside(outer, &s) == SIDE_RIGHT) return "island outside its outer loop";
      for (DML_NODE* k = r->profiles->first; k != m; k = k->next)
        if (crossings(static_cast<PROFILE*>(k->record), p)) return "loops of a region cross";
    }
  }
  return "";
}

}  // namespace ofs_check
