// Profile analysis: side tests, orientation and area, closest points, re-starting and
// splitting closed profiles, interior points and near-point search.
#include "geometry/prof_analysis.h"

#include <cmath>

#include "geometry/elem.h"

namespace {

PROF_ELEM* elem_of(const DML_NODE* n) { return static_cast<PROF_ELEM*>(n->record); }

int ends_meet(const PROFILE* p) {
  PT2 a, b;
  return prof_start_point(p, &a) && prof_end_point(p, &b) && pt2_coincide(&a, &b);
}

// Closest-point candidate selection: nearer by more than the length tolerance, or as near
// within it and more squarely across the curve.
struct Closest {
  int have = 0;
  double d = 0, a = 0;
  PROF_POS pos{};
  PT2 foot{};

  void offer(PROF_ELEM* e, const CURVE_PARM& parm, const PT2& f, const PT2* pt) {
    PT2 diff = {pt->x - f.x, pt->y - f.y}, t, u;
    double d_new = pt2_length(&diff);
    double a_new = 0;
    if (prof_elem_tangent(e, &parm, &t) && pt2_unit(&t, &u)) a_new = pt2_dot(&diff, &u);
    if (have && !(d_new <= d + g_geo_len_tol &&
                  (d_new < d - g_geo_len_tol || std::fabs(a_new) < std::fabs(a))))
      return;
    have = 1;
    d = d_new;
    a = a_new;
    pos = {e, parm};
    foot = f;
  }

  void visit(PROF_ELEM* e, const PT2* pt, int with_ends) {
    if (!e->curve || !e->curve->geometry) return;
    CURVE_PARM parm;
    PT2 f;
    if (prof_elem_project(e, pt, &parm, &f)) offer(e, parm, f, pt);
    if (!with_ends) return;
    CURVE_PARM s, g;
    if (prof_elem_start_parm(e, &s) && prof_elem_point(e, &s, &f)) offer(e, s, f, pt);
    if (prof_elem_end_parm(e, &g) && prof_elem_point(e, &g, &f)) offer(e, g, f, pt);
  }

  int write(PROF_POS* out_pos, PT2* out_foot) const {
    if (!have) return 0;
    if (out_pos) *out_pos = pos;
    if (out_foot) *out_foot = foot;
    return 1;
  }
};

}  // namespace

// --- element terms -----------------------------------------------------------------------------

double prof_elem_area_term(const PROF_ELEM* e, const PT2* ref) {
  if (!e || !e->curve || !e->curve->geometry) return 0;
  double a = cv2_area_term(e->curve, ref);
  return e->direction == -1 ? -a : a;
}

int prof_elem_project(const PROF_ELEM* e, const PT2* pt, CURVE_PARM* parm, PT2* foot) {
  if (!e || !e->curve || !e->curve->geometry) return 0;
  return cv2_project(e->curve, pt, parm, foot);
}

// --- orientation and area ----------------------------------------------------------------------

double prof_area(const PROFILE* p) {
  if (!p || !p->elements || !p->elements->first) return 0;
  PT2 ref;
  box2_centre(&p->box, &ref);
  double area = 0;
  for (DML_NODE* n = p->elements->first; n; n = n->next) area += prof_elem_area_term(elem_of(n), &ref);
  return area;
}

double reg_area(const DML_LIST* profiles) {
  double area = 0;
  if (profiles)
    for (DML_NODE* n = profiles->first; n; n = n->next) area += prof_area(static_cast<PROFILE*>(n->record));
  return area;
}

int prof_orientation(const PROFILE* p) {
  if (!ends_meet(p)) return ORIENT_NONE;
  double a = prof_area(p);
  if (std::fabs(a) <= g_geo_len_tol) return ORIENT_NONE;
  return a > 0 ? ORIENT_CCW : ORIENT_CW;
}

// --- closest points ------------------------------------------------------------------------------

int prof_closest(const PROFILE* p, const PT2* pt, int with_ends, PROF_POS* pos, PT2* foot) {
  if (!p || !p->elements || !pt) return 0;
  Closest best;
  for (DML_NODE* n = p->elements->first; n; n = n->next) best.visit(elem_of(n), pt, with_ends);
  return best.write(pos, foot);
}

int prof_closest_flagged(const PROFILE* p, const PT2* pt, int mask, int with_ends, PROF_POS* pos,
                         PT2* foot) {
  if (!p || !p->elements || !pt) return 0;
  Closest best;
  for (DML_NODE* n = p->elements->first; n; n = n->next)
    if (elem_of(n)->flags & mask) best.visit(elem_of(n), pt, with_ends);
  return best.write(pos, foot);
}
