// Joining consecutive line and arc elements. See join.h.
//
// cv2_join_ends picks far and join parameters from the direction flags (a straight arc
// standing in as its chord), dispatches on the type pair, then gives rebuilt arcs the range
// [0, 1] and recomputes both boxes.
#include "geometry/join.h"

#include <cmath>
#include <initializer_list>

#include "geometry/elem.h"
#include "geometry/isect_kernel.h"
#include "geometry/solve.h"
#include "geometry/vec_ops.h"

namespace {

using namespace geo_ops;

PT2 unit(const PT2& v) {
  PT2 u = {0, 0};
  pt2_unit(&v, &u);
  return u;
}

LINE2* line_of(CURVE2* c) { return static_cast<LINE2*>(c->geometry); }
ARC2* arc_of(CURVE2* c) { return static_cast<ARC2*>(c->geometry); }

PT2 line_pt(const LINE2* l, double t) {
  return {(1 - t) * l->p0.x + t * l->p1.x, (1 - t) * l->p0.y + t * l->p1.y};
}

// Point and unit tangent of an arc at an extended parameter, the tangent in chain direction.
void arc_pt_tan(const ARC2* arc, double t, int dir, PT2* p, PT2* tan) {
  PT2 d;
  arc2_eval_ext(arc, t, p, &d);
  *tan = unit(dir == -1 ? mul(d, -1) : d);
}

void rebuild(ARC2* arc, const PT2* j, double t, bool kept_is_end) {
  PT2 k, d;
  arc2_eval_ext(arc, t, &k, &d);
  if (kept_is_end) d = mul(d, -1);
  ARC2 out = *arc;
  if (arc2_from_tan(&k, &d, j, &out)) {
    if (kept_is_end) arc2_reverse(&out, &out);
  } else if (kept_is_end) {
    arc2_set(j, &k, 0, &out);
  } else {
    arc2_set(&k, j, 0, &out);
  }
  out.point_circle = 0;
  *arc = out;
}

// The candidate with the smaller sum of distances to u and v; the second on a tie.
PT2 nearer(const PT2& c1, const PT2& c2, const PT2& u, const PT2& v) {
  return dist(c1, u) + dist(c1, v) < dist(c2, u) + dist(c2, v) ? c1 : c2;
}

}  // namespace

// --- arcs ------------------------------------------------------------------------------------------

void arc2_join_first(ARC2* arc, const PT2* j, double a, int dir) {
  rebuild(arc, j, a, dir == -1);
}

void arc2_join_second(ARC2* arc, const PT2* j, double d, int dir) {
  rebuild(arc, j, d, dir == 1);
}

// --- solver ------------------------------------------------------------------------------------------

int geo_solve_bilinear(double a, double b, double c, double d, double e, double f, double g,
                       double* x, double* y) {
  if (std::fabs(e) <= g_geo_tol && std::fabs(f) <= g_geo_tol) return 0;
  double r[2];
  int flags[2] = {0, 0};
  double xs[2], ys[2];
  int n;
  if (std::fabs(e) < std::fabs(f)) {
    n = poly_solve2(e * a, g * a - f * b + e * c, c * g - f * d, r, flags);
    for (int i = 0; i < n; ++i) {
      xs[i] = r[i];
      ys[i] = -(g + e * r[i]) / f;
    }
  } else {
    n = poly_solve2(f * a, g * a + f * b - e * c, g * b - e * d, r, flags);
    for (int i = 0; i < n; ++i) {
      ys[i] = r[i];
      xs[i] = -(g + f * r[i]) / e;
    }
  }
  int k = 0;
  for (int i = 0; i < n; ++i) {
    if (xs[i] < -g_geo_tol || ys[i] < -g_geo_tol) continue;
    if (xs[i] < g_geo_tol && ys[i] < g_geo_tol) continue;
    x[k] = xs[i];
    y[k] = ys[i];
    ++k;
  }
  return k;
}

// --- elements ------------------------------------------------------------------------------------

int cv2_join_line_line(CURVE2* c1, double a, double b, CURVE2* c2, double c, double d) {
  geo_note_edit();
  LINE2* l1 = line_of(c1);
  LINE2* l2 = line_of(c2);
  PT2 P = line_pt(l1, a), H = line_pt(l1, b), O = line_pt(l2, c), Q = line_pt(l2, d);
  PT2 r = unit(sub(H, P)), s = unit(sub(Q, O));
  double w = std::fabs(cross(r, s));
  PT2 J;
  double t1[ISECT_MAX_HITS], t2[ISECT_MAX_HITS];
  PT2 pts[ISECT_MAX_HITS];
  int kinds[ISECT_MAX_HITS];
  if (w <= g_geo_tol && dot(r, s) < 0) {
    J = mul(add(O, H), 0.5);
  } else if (w <= 0.01 || isect_line_line(l1, l2, t1, t2, pts, kinds, nullptr) != 1) {
    double lp = dist(P, H), lq = dist(O, Q);
    double lam = lp + lq > 0 ? lp / (lq + lp) : 0.5;
    J = add(mul(P, 1 - lam), mul(Q, lam));
  } else {
    J = pts[0];
  }
  ln2_set_range_pts(l1, &P, &J, a, b);
  ln2_set_range_pts(l2, &J, &Q, c, d);
  return 1;
}

int cv2_join_line_arc(CURVE2* cl, double a, double b, int dir1, CURVE2* ca, double c, double d,
                      int dir2) {
  geo_note_edit();
  LINE2* line = line_of(cl);
  ARC2* arc = arc_of(ca);
  if (arc->point_circle) return 0;
  PT2 P = line_pt(line, a), H = line_pt(line, b);
  PT2 r = unit(sub(line->p1, line->p0));
  if (dir1 == -1) r = mul(r, -1);
  PT2 S, ts, W, tw;
  arc_pt_tan(arc, c, dir2, &S, &ts);
  arc_pt_tan(arc, d, dir2, &W, &tw);
  PT2 cand[2];
  double tl[ISECT_MAX_HITS], ta[ISECT_MAX_HITS];
  PT2 pts[ISECT_MAX_HITS];
  int kinds[ISECT_MAX_HITS];
  if (std::fabs(cross(r, ts)) > g_geo_tol &&
      isect_line_arc(line, arc, tl, ta, pts, kinds, nullptr) == 2) {
    cand[0] = pts[0];
    cand[1] = pts[1];
  } else {
    PT2 X = sub(W, P);
    double D = dot(r, X), E = dot(tw, r);
    if (std::fabs(E) >= 1 - g_geo_tol) {
      arc2_join_second(arc, &H, d, dir2);
      return 1;
    }
    double B = dot(tw, X);
    cand[0] = add(P, mul(r, (B + D) / (1 + E)));
    cand[1] = add(P, mul(r, (D - B) / (1 - E)));
  }
  PT2 J = nearer(cand[0], cand[1], S, H);
  ln2_set_range_pts(line, &P, &J, a, b);
  arc2_join_second(arc, &J, d, dir2);
  return 1;
}

int cv2_join_arc_line(CURVE2* arc, double a, double b, int dir1, CURVE2* line, double c,
                      double d, int dir2) {
  return cv2_join_line_arc(line, d, c, -dir2, arc, b, a, -dir1);
}

int cv2_join_biarc(CURVE2* c1, double a, double b, int dir1, CURVE2* c2, double c, double d,
                   int dir2) {
  geo_note_edit();
  ARC2* arc1 = arc_of(c1);
  ARC2* arc2 = arc_of(c2);
  PT2 p, q, r, s, P, tP, Q, tQ;
  arc_pt_tan(arc1, b, dir1, &p, &q);
  arc_pt_tan(arc2, c, dir2, &r, &s);
  arc_pt_tan(arc1, a, dir1, &P, &tP);
  arc_pt_tan(arc2, d, dir2, &Q, &tQ);
  PT2 V = sub(Q, P);
  PT2 m = unit(mul(add(q, s), 0.5));
  // Normals towards each arc's centre in the chain's running direction: the turning sense
  // is the bulge's sign times the direction flag.
  bool left1 = arc1->bulge * dir1 >= 0, left2 = arc2->bulge * dir2 >= 0;
  PT2 nP = left1 ? PT2{-tP.y, tP.x} : PT2{tP.y, -tP.x};
  PT2 nQ = left2 ? PT2{-tQ.y, tQ.x} : PT2{tQ.y, -tQ.x};
  // Opposite turning: the two new circles touch from outside; same turning: from inside.
  bool s_shape = left1 != left2;
  double ca, cb, cc, cd;
  if (s_shape) {
    ca = dot(nP, nQ) + 1;
    cb = dot(V, nP);
    cc = -dot(V, nQ);
    cd = -dot(V, V) / 2;
  } else {
    ca = 1 - dot(nP, nQ);
    cb = -dot(V, nP);
    cc = dot(V, nQ);
    cd = dot(V, V) / 2;
  }
  double xs[2], ys[2];
  int n = geo_solve_bilinear(ca, cb, cc, cd, -dot(m, nP), dot(m, nQ), dot(m, V), xs, ys);
  PT2 js[2];
  int k = 0;
  for (int i = 0; i < n; ++i) {
    double x = xs[i], y = ys[i];
    double den = s_shape ? x + y : y - x;
    if (std::fabs(den) <= g_geo_tol) continue;
    js[k++] = s_shape ? mul(add(add(mul(Q, x), mul(P, y)), mul(add(nP, nQ), x * y)), 1 / den)
                      : mul(add(sub(mul(P, y), mul(Q, x)), mul(sub(nP, nQ), x * y)), 1 / den);
  }
  PT2 midp = mul(add(p, r), 0.5);
  PT2 J;
  if (k == 2) {
    J = dist(js[1], p) + dist(js[1], r) < dist(js[0], p) + dist(js[0], r) ? js[1] : js[0];
  } else if (k == 1) {
    // Weighed against the midpoint of p and r by distance, the midpoint would always win
    // (no point is nearer to both): the one biarc is taken.
    J = js[0];
  } else {
    // The midpoint moved radially onto the circle of the larger arc.
    const ARC2* big = arc2_radius(arc1) > arc2_radius(arc2) ? arc1 : arc2;
    PT2 centre;
    J = midp;
    if (arc2_centre(big, &centre)) {
      PT2 u = unit(sub(midp, centre));
      if (u.x != 0 || u.y != 0) J = add(centre, mul(u, arc2_radius(big)));
    }
  }
  arc2_join_first(arc1, &J, a, dir1);
  arc2_join_second(arc2, &J, d, dir2);
  return 1;
}

int cv2_join_arc_arc(CURVE2* c1, double a, double b, int dir1, CURVE2* c2, double c, double d,
                     int dir2) {
  geo_note_edit();
  ARC2* arc1 = arc_of(c1);
  ARC2* arc2 = arc_of(c2);
  if (arc1->point_circle || arc2->point_circle) return 0;
  PT2 p, q, r, s;
  arc_pt_tan(arc1, b, dir1, &p, &q);
  arc_pt_tan(arc2, c, dir2, &r, &s);
  double t1[ISECT_MAX_HITS], t2[ISECT_MAX_HITS];
  PT2 pts[ISECT_MAX_HITS];
  int kinds[ISECT_MAX_HITS];
  PT2 J;
  if (std::fabs(cross(q, s)) > g_geo_tol &&
      isect_arc_arc(arc1, arc2, t1, t2, pts, kinds, nullptr) == 2) {
    J = nearer(pts[0], pts[1], r, p);
  } else if (pt2_coincide(&p, &r)) {
    // Ends that meet already (tangent arcs): the biarc could put its junction far along
    // the arcs, so the junction stays between the ends.
    J = mul(add(r, p), 0.5);
  } else if (dot(s, q) >= 0) {
    return cv2_join_biarc(c1, a, b, dir1, c2, c, d, dir2);
  } else {
    J = mul(add(r, p), 0.5);
  }
  arc2_join_first(arc1, &J, a, dir1);
  arc2_join_second(arc2, &J, d, dir2);
  return 1;
}

namespace {

// A line or arc curve by value: its record and its geometry.
struct SavedElem {
  CURVE2 head;
  ARC2 arc;
  LINE2 line;
};

SavedElem save_elem(const CURVE2* c) {
  SavedElem s{*c, {}, {}};
  if (c->type == CRV_ARC) s.arc = *static_cast<const ARC2*>(c->geometry);
  if (c->type == CRV_LINE) s.line = *static_cast<const LINE2*>(c->geometry);
  return s;
}

void restore_elem(const SavedElem& s, CURVE2* c) {
  *c = s.head;
  if (c->type == CRV_ARC) *static_cast<ARC2*>(c->geometry) = s.arc;
  if (c->type == CRV_LINE) *static_cast<LINE2*>(c->geometry) = s.line;
}

int join_ends(CURVE2* c1, int dir1, CURVE2* c2, int dir2);

}  // namespace

// A join whose result is not finite (huge or non-finite elements) is not possible.
int cv2_join_ends(CURVE2* c1, int dir1, CURVE2* c2, int dir2) {
  geo_note_edit();
  for (const CURVE2* c : {c1, c2})
    if (c->type != CRV_LINE && c->type != CRV_ARC) return 0;
  const SavedElem s1 = save_elem(c1), s2 = save_elem(c2);
  if (!join_ends(c1, dir1, c2, dir2)) return 0;
  if (geo_ops::finite(c1->box) && geo_ops::finite(c2->box)) return 1;
  restore_elem(s1, c1);
  restore_elem(s2, c2);
  return 0;
}

namespace {

// A straight arc (the kernel's test) joins as its chord: the tangent fallbacks of the arc
// joins would otherwise build a new arc through a junction the chord already reaches.
struct Chord {
  LINE2 line;
  CURVE2 curve;
};

bool as_chord(CURVE2* c, Chord* out) {
  if (c->type != CRV_ARC) return false;
  const ARC2* arc = arc_of(c);
  if (arc->point_circle || !arc2_is_straight(arc)) return false;
  out->line = {arc->p0, arc->p1};
  out->curve = *c;
  out->curve.type = CRV_LINE;
  out->curve.geometry = &out->line;
  return true;
}

// The joined chord back into its arc, straight over [0, 1].
void from_chord(const Chord& k, CURVE2* c) {
  const PT2 s = line_pt(&k.line, k.curve.start.t), e = line_pt(&k.line, k.curve.end.t);
  arc2_set(&s, &e, 0, arc_of(c));
}

int join_ends(CURVE2* c1, int dir1, CURVE2* c2, int dir2) {
  Chord k1, k2;
  const bool chord1 = as_chord(c1, &k1), chord2 = as_chord(c2, &k2);
  CURVE2* j1 = chord1 ? &k1.curve : c1;
  CURVE2* j2 = chord2 ? &k2.curve : c2;
  double far1 = dir1 == 1 ? j1->start.t : j1->end.t, join1 = dir1 == 1 ? j1->end.t : j1->start.t;
  double join2 = dir2 == 1 ? j2->start.t : j2->end.t, far2 = dir2 == 1 ? j2->end.t : j2->start.t;
  int r;
  if (j1->type == CRV_LINE && j2->type == CRV_LINE)
    r = cv2_join_line_line(j1, far1, join1, j2, join2, far2);
  else if (j1->type == CRV_LINE && j2->type == CRV_ARC)
    r = cv2_join_line_arc(j1, far1, join1, dir1, j2, join2, far2, dir2);
  else if (j1->type == CRV_ARC && j2->type == CRV_LINE)
    r = cv2_join_arc_line(j1, far1, join1, dir1, j2, join2, far2, dir2);
  else if (j1->type == CRV_ARC && j2->type == CRV_ARC)
    r = cv2_join_arc_arc(j1, far1, join1, dir1, j2, join2, far2, dir2);
  else
    return 0;
  if (!r) return 0;
  if (chord1) from_chord(k1, c1);
  if (chord2) from_chord(k2, c2);
  for (CURVE2* c : {c1, c2}) {
    if (c->type == CRV_ARC) {
      c->start = {0, 0};
      c->end = {1, 0};
    }
    cv2_update_box(c);
  }
  return 1;
}

}  // namespace
