// Line and arc element intersections. See elem_isect.h.
#include "geometry/elem_isect.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "geometry/isect.h"
#include "geometry/vec_ops.h"

namespace {

using namespace geo_ops;

// Intersects two line or arc curves over their parameter ranges and appends the hits to a list.
// isect_elem_curves rejects pairs by box, picks a range function by the two types and passes it
// fixed arrays for parameters, points and kinds. The range functions choose a kernel, send
// coincident elements to the overlap functions and drop hits outside the ranges. The surviving
// hits are then collected in a temporary list and handed to the caller's list, which takes over
// the records. Other curve types go to isect_curves.
PT2 line_pt(const LINE2* l, double t) {
  return {(1 - t) * l->p0.x + t * l->p1.x, (1 - t) * l->p0.y + t * l->p1.y};
}

// Tells whether an arc range stays on the arc itself, without reaching onto its complement beyond
// 1.
bool arc_within_unit(double c, double d) {
  return c >= -g_geo_tol && c <= 1 + g_geo_tol && d >= -g_geo_tol && d <= 1 + g_geo_tol;
}

// Keeps the finite entries inside both ranges (widened by g_geo_tol), in order.
int filter(int n, double a, double b, double c, double d, double* t1, double* t2, PT2* pts,
           int* kinds) {
  int k = 0;
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(t1[i]) || !std::isfinite(t2[i]) || !finite(pts[i])) continue;
    if (t1[i] < a - g_geo_tol || t1[i] > b + g_geo_tol) continue;
    if (t2[i] < c - g_geo_tol || t2[i] > d + g_geo_tol) continue;
    // Compacts in place: k never passes i, so no entry is overwritten before it is read.
    t1[k] = t1[i];
    t2[k] = t2[i];
    pts[k] = pts[i];
    kinds[k] = kinds[i];
    ++k;
  }
  return k;
}

}  // namespace

// Only lines with the same direction match; one with its end points exchanged does not, so
// matching lines share their parameters.
int ln2_same(const LINE2* l1, const LINE2* l2) {
  return pt2_coincide(&l1->p0, &l2->p0) && pt2_coincide(&l1->p1, &l2->p1);
}

int isect_line_line_same(const LINE2* l1, double a, double b, const LINE2* l2, double c,
                         double d, double* t1, double* t2, PT2* pts, int* kinds) {
  (void)l2;
  // Either range may run backwards, so both are ordered first.
  double lo1 = std::min(a, b), hi1 = std::max(a, b), lo2 = std::min(c, d), hi2 = std::max(c, d);
  int n = 0;
  auto put = [&](double s, double t, double at) {
    const PT2 p = line_pt(l1, at);
    if (!std::isfinite(s) || !std::isfinite(t) || !finite(p)) return;
    t1[n] = s;
    t2[n] = t;
    pts[n] = p;
    kinds[n] = -2;
    ++n;
  };
  // Ranges that meet end to end give one hit, each line keeping its own parameter. This comes
  // before the disjoint test so that a gap within the tolerance still counts as contact.
  if (std::fabs(hi1 - lo2) <= g_geo_tol) {
    put(hi1, lo2, lo2);
  } else if (std::fabs(lo1 - hi2) <= g_geo_tol) {
    put(lo1, hi2, lo1);
  } else if (hi1 < lo2 || lo1 > hi2) {
    return 0;
  } else {
    // The overlap is reported by its two ends: [0, 0.6] and [0.4, 1] give hits at 0.4 and 0.6,
    // with equal parameters on both lines.
    double s = std::max(lo1, lo2), e = std::min(hi1, hi2);
    put(s, s, s);
    put(e, e, e);
  }
  return n;
}

int isect_line_line_collinear(const LINE2* l1, double a, double b, const LINE2* l2, double c,
                              double d, double* t1, double* t2, PT2* pts, int* kinds) {
  return isect_line_overlap(l1, a, b, l2, c, d, t1, t2, pts, kinds);
}

int isect_arc_arc_same_circle(const ARC2* a1, double a, double b, const ARC2* a2, double c,
                              double d, double* t1, double* t2, PT2* pts, int* kinds) {
  return isect_arc_arc_overlap(a1, a, b, a2, c, d, t1, t2, pts, kinds);
}

int isect_line_line_range(const LINE2* l1, double a, double b, const LINE2* l2, double c,
                          double d, int no_coincide, double* t1, double* t2, PT2* pts,
                          int* kinds) {
  if (ln2_same(l2, l1)) return isect_line_line_same(l1, a, b, l2, c, d, t1, t2, pts, kinds);
  PT2 d1 = {l1->p1.x - l1->p0.x, l1->p1.y - l1->p0.y};
  PT2 d2 = {l2->p1.x - l2->p0.x, l2->p1.y - l2->p0.y};
  PT2 u = {l2->p0.x - l1->p0.x, l2->p0.y - l1->p0.y};
  double x = cross(d1, d2);
  bool parallel = false, collinear = false;
  // Dividing the cross product by len(d1) gives how far l2 departs from l1's direction over its
  // whole length, so the lines are parallel when that is within the length tolerance. The next
  // line measures the distance of l2's start from l1 likewise. The second branch does the same
  // against l2.
  if (std::fabs(x) <= len(d1) * g_geo_len_tol) {
    parallel = true;
    collinear = std::fabs(cross(u, d1)) <= len(d1) * g_geo_len_tol;
  } else if (std::fabs(x) <= len(d2) * g_geo_len_tol) {
    parallel = true;
    collinear = std::fabs(cross(u, d2)) <= len(d2) * g_geo_len_tol;
  }
  if (collinear && !no_coincide)
    return isect_line_line_collinear(l1, a, b, l2, c, d, t1, t2, pts, kinds);
  // Parallel lines never cross; with no_coincide this includes collinear ones, whose cross
  // product is rounding noise that would put a crossing anywhere.
  if (parallel) return 0;
  // Solves l1.p0 + s * d1 = l2.p0 + t * d2. For (0, 0) to (4, 0) and (1, -1) to (1, 3), x is 16
  // and both s and t are 4 / 16 = 0.25, the point (1, 0).
  double s = cross(u, d2) / x, t = cross(u, d1) / x;
  // Written as a negated condition so that a NaN parameter also ends here.
  if (!(a - g_geo_tol < s && s < b + g_geo_tol && c - g_geo_tol < t && t < d + g_geo_tol))
    return 0;
  const PT2 p = line_pt(l1, s);
  if (!finite(p)) return 0;
  t1[0] = s;
  t2[0] = t;
  pts[0] = p;
  kinds[0] = 1;
  return 1;
}

int isect_line_arc_range(const LINE2* line, double a, double b, const ARC2* arc, double c,
                         double d, double* t_line, double* t_arc, PT2* pts, int* kinds) {
  int n = isect_line_on_straight_arc(line, a, b, arc, c, d, t_line, t_arc, pts, kinds);
  // A negative result means the straight-arc case doesn't apply; zero is already a final answer.
  if (n >= 0) return n;
  if (arc_within_unit(c, d) && !arc->point_circle) {
    // This kernel takes the arc first, so the parameter arrays are exchanged to match.
    n = isect_bulge_line(arc, line, t_arc, t_line, pts, kinds);
  } else {
    int near[ISECT_MAX_HITS];
    n = isect_line_arc(line, arc, t_line, t_arc, pts, kinds, near);
  }
  if (n <= 0) return 0;
  return filter(n, a, b, c, d, t_line, t_arc, pts, kinds);
}

int isect_arc_arc_range(const ARC2* a1, double a, double b, const ARC2* a2, double c, double d,
                        int no_coincide, double* t1, double* t2, PT2* pts, int* kinds) {
  int n;
  // Both ranges decide: a first arc reaching onto its complement needs the circle kernel.
  if (arc_within_unit(a, b) && arc_within_unit(c, d) && !a1->point_circle &&
      !a2->point_circle) {
    n = isect_bulge_bulge(a1, a2, t1, t2, pts, kinds);
  } else {
    int near[ISECT_MAX_HITS];
    n = isect_arc_arc(a1, a2, t1, t2, pts, kinds, near);
  }
  // A negative count stands for arcs on the same circle, which have no isolated crossings; they
  // are reported as an overlap unless the caller ruled that out.
  if (n < 0) {
    if (no_coincide) return 0;
    n = isect_arc_arc_same_circle(a1, a, b, a2, c, d, t1, t2, pts, kinds);
  }
  if (n <= 0) return 0;
  return filter(n, a, b, c, d, t1, t2, pts, kinds);
}

int isect_elem_curves(const CURVE2* c1, const CURVE2* c2, int no_coincide, DML_LIST* list) {
  if (c1 == c2) return isect_curve_self(c1, list);
  if (!box2_overlap(&c1->box, &c2->box)) return 0;
  double t1[ISECT_MAX_HITS], t2[ISECT_MAX_HITS];
  PT2 pts[ISECT_MAX_HITS];
  int kinds[ISECT_MAX_HITS];
  int n = 0;
  double a = c1->start.t, b = c1->end.t, c = c2->start.t, d = c2->end.t;
  if (c1->type == CRV_LINE && c2->type == CRV_LINE) {
    n = isect_line_line_range(static_cast<const LINE2*>(c1->geometry), a, b,
                              static_cast<const LINE2*>(c2->geometry), c, d, no_coincide, t1, t2,
                              pts, kinds);
  } else if (c1->type == CRV_LINE && c2->type == CRV_ARC) {
    n = isect_line_arc_range(static_cast<const LINE2*>(c1->geometry), a, b,
                             static_cast<const ARC2*>(c2->geometry), c, d, t1, t2, pts, kinds);
  } else if (c1->type == CRV_ARC && c2->type == CRV_LINE) {
    // The line must come first, so curves, ranges and parameter arrays are all swapped; t1 still
    // ends up holding c1's parameters.
    n = isect_line_arc_range(static_cast<const LINE2*>(c2->geometry), c, d,
                             static_cast<const ARC2*>(c1->geometry), a, b, t2, t1, pts, kinds);
  } else if (c1->type == CRV_ARC && c2->type == CRV_ARC) {
    n = isect_arc_arc_range(static_cast<const ARC2*>(c1->geometry), a, b,
                            static_cast<const ARC2*>(c2->geometry), c, d, no_coincide, t1, t2,
                            pts, kinds);
  } else {
    return isect_curves(c1, c2, list);
  }
  // Merging happens among this pair's records only: records of other pairs in the caller's
  // list carry parameters of other curves.
  DML_LIST* tmp = dml_create();
  if (!tmp) return 0;
  for (int i = 0; i < n; ++i) {
    CURVE_PARM p1{t1[i], c1->type == CRV_LINE ? 1 : piece_of(t1[i])};
    CURVE_PARM p2{t2[i], c2->type == CRV_LINE ? 1 : piece_of(t2[i])};
    isect_add(tmp, &p1, &p2, &pts[i], 0, kinds[i], 0);
  }
  int added = 0;
  for (DML_NODE* node = dml_first(tmp); node; node = dml_next(node)) {
    // The record changes owner when the append succeeds; otherwise no list would hold it after
    // dml_free, so it is released here.
    if (dml_append(list, dml_record(node)))
      ++added;
    else
      geo_free(dml_record(node));
  }
  // Frees the temporary list but not its records. The result counts the records handed over, which
  // can be fewer than n after merging.
  dml_free(tmp);
  return added;
}
