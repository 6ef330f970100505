// Closest-point candidate selection shared by the profile queries and the offsetter's
// indexed source: nearer by more than the length tolerance, or as near within it and more
// squarely across the curve.
#pragma once

#include <cmath>

#include "geometry/prof_analysis.h"
#include "geometry/profile.h"

namespace prof_detail {

struct Closest {
  int have = 0;
  double d = 0, a = 0;
  PROF_POS pos{};
  PT2 foot{};
  int has_tan = 0;  // the tangent at pos (as prof_elem_tangent gives it) is known
  PT2 tan{};

  void offer(PROF_ELEM* e, const CURVE_PARM& parm, const PT2& f, const PT2* pt) {
    if (cannot_win(f, pt)) return;
    PT2 t{};
    int has_t = prof_elem_tangent(e, &parm, &t);
    take(e, parm, f, pt, has_t, t);
  }

  // offer with the element's tangent at parm already known (has_t: it could be evaluated).
  void offer_with(PROF_ELEM* e, const CURVE_PARM& parm, const PT2& f, const PT2* pt, int has_t,
                  const PT2& t) {
    if (!cannot_win(f, pt)) take(e, parm, f, pt, has_t, t);
  }

  // The rule of offer for a foot that passed cannot_win.
  void take(PROF_ELEM* e, const CURVE_PARM& parm, const PT2& f, const PT2* pt, int has_t,
            const PT2& t) {
    PT2 diff = {pt->x - f.x, pt->y - f.y};
    double d_new = pt2_length(&diff);
    double a_new = 0;
    // No tolerance on the tangent's length: a short element's tangent is short.
    if (has_t) {
      double len = std::hypot(t.x, t.y);
      if (len > 0) a_new = pt2_dot(&diff, &t) / len;
    }
    if (have && !(d_new <= d + g_geo_len_tol &&
                  (d_new < d - g_geo_len_tol || std::fabs(a_new) < std::fabs(a))))
      return;
    have = 1;
    d = d_new;
    a = a_new;
    pos = {e, parm};
    foot = f;
    has_tan = has_t;
    tan = t;
  }

  // A foot farther than the best distance plus the tolerance is refused whatever its
  // tangent; the squared distance decides that without a hypot where it is clear by a margin
  // far above rounding (NaN is never refused here).
  bool cannot_win(const PT2& f, const PT2* pt) const {
    if (!have) return false;
    double dx = pt->x - f.x, dy = pt->y - f.y, lim = d + g_geo_len_tol;
    return dx * dx + dy * dy > beyond(lim * lim);
  }

  // A squared length above beyond(r2) has a length above sqrt(r2), however both round.
  static double beyond(double r2) { return r2 * (1 + 1e-9) + 1e-300; }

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

}  // namespace prof_detail
