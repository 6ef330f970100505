// Line and arc element operations. See elem.h.
#include "geometry/elem.h"

#include <cmath>
#include <complex>
#include <vector>

#include "geometry/isect.h"
#include "geometry/solve.h"
#include "geometry/vec_ops.h"

namespace {

using namespace geo_ops;

// Edits and measures line and arc curves: it breaks polycurves and whole circles into simpler
// elements, moves end points, and answers rightmost-point, ray-crossing, area and size queries.
// The cv2_ queries for rightmost points, crossings and area pick a function by curve type and pass
// it the geometry with the range start.t to end.t. Arc parameters run on to 2: the _ext functions
// split such a range at 1, hand the upper part less 1 to the arc's complement and join both
// results. Moving an end point also refreshes the curve's box, because cv2_rightmost rejects on
// the box before it looks at the element.
PT2 line_pt(const LINE2* l, double t) {
  return {(1 - t) * l->p0.x + t * l->p1.x, (1 - t) * l->p0.y + t * l->p1.y};
}

PT2 arc_pt_ext(const ARC2* a, double t) {
  PT2 p;
  arc2_eval_ext(a, t, &p, nullptr);
  return p;
}

// The sweep of an arc is 4 * atan(bulge), close to 4 * bulge when small, so this compares the
// sweep angle with the tolerance.
bool straight(const ARC2* a) { return std::fabs(4 * a->bulge) <= g_geo_tol; }

LINE2* line_of(CURVE2* c) { return static_cast<LINE2*>(c->geometry); }
ARC2* arc_of(CURVE2* c) { return static_cast<ARC2*>(c->geometry); }
const LINE2* line_of(const CURVE2* c) { return static_cast<const LINE2*>(c->geometry); }
const ARC2* arc_of(const CURVE2* c) { return static_cast<const ARC2*>(c->geometry); }

}  // namespace

// --- lists ---------------------------------------------------------------------------------------

int cv2_explode_node(DML_LIST* list, DML_NODE* node) {
  CURVE2* c = static_cast<CURVE2*>(dml_record(node));
  if (c && c->type == CRV_POLYCURVE) {
    // Marks where the inserted run ends: on failure everything between node and next is taken out
    // again.
    DML_NODE* next = dml_next(node);
    // All segments first, so that running out of memory leaves the polycurve in place.
    std::vector<CURVE2*> segs;
    bool ok = true;
    for (int i = 0;; ++i) {
      CURVE2* s = cv2_segment(c, i);
      if (!s) {
        // A null segment means either the end of the range or a failure. It counts as the end only
        // if the piece index is past end.piece or the polycurve has no such segment.
        ok = c->start.piece + i > c->end.piece ||
             !pc2_segment(static_cast<const POLYCURVE2*>(c->geometry), c->start.piece + i);
        break;
      }
      if (s->end.t - s->start.t <= g_geo_tol)
        cv2_free(s);  // an empty piece at a range end
      else
        segs.push_back(s);
    }
    DML_NODE* at = node;
    for (size_t k = 0; ok && k < segs.size(); ++k) {
      // Inserting after the previous new node, not after the polycurve, keeps the segments in
      // curve order.
      DML_NODE* n = dml_insert_after(list, at, segs[k]);
      if (!n) {
        ok = false;
        // Take back what was inserted; the polycurve stays.
        for (DML_NODE* m = dml_next(node); m != next;) {
          DML_NODE* mn = dml_next(m);
          dml_remove_node(list, m);
          m = mn;
        }
        break;
      }
      at = n;
    }
    if (!ok) {
      // Removing nodes never frees records, so the segments, inserted or not, are still owned here
      // and are released once each.
      for (CURVE2* s : segs) cv2_free(s);
      return 0;
    }
    // The segments now belong to the list's user and the polycurve goes, node and record. If every
    // piece was empty it disappears with nothing in its place, and the result is still 1.
    dml_remove_node(list, node);
    cv2_free(c);
    return 1;
  }
  // A whole circle, range [0, 2], becomes two curves: this one cut back to [0, 1] and a new one
  // for the complement, placed right after it.
  if (c && c->type == CRV_ARC && std::fabs(c->start.t) <= g_geo_len_tol &&
      std::fabs(c->end.t - 2) <= g_geo_len_tol) {
    CURVE2* other = cv2_new_arc_complement(c);
    if (!other) return 0;
    if (!dml_insert_after(list, node, other)) {
      cv2_free(other);
      return 0;
    }
    // Shortened only once the other half is in the list, so a failed allocation leaves the full
    // circle as it was.
    cv2_set_end_t(c, 1);
    return 1;
  }
  return 0;
}

int cv2_explode_list(DML_LIST* list) {
  int changed = 0;
  DML_NODE* node = dml_first(list);
  // Curves are fetched a few nodes ahead: a long list's records lie anywhere in memory.
  DML_NODE* ahead = node;
  for (int k = 0; k < 8 && ahead; ++k) ahead = ahead->next;
  while (node) {
    // Read before the call, which may free node. It also means that newly inserted segments and
    // half circles are not visited in this pass.
    DML_NODE* next = dml_next(node);
    if (ahead) {
      __builtin_prefetch(ahead->record);
      ahead = ahead->next;
    }
    changed |= cv2_explode_node(list, node);
    node = next;
  }
  return changed;
}

// --- end points -----------------------------------------------------------------------------------

void ln2_set_range_pts(LINE2* line, const PT2* p, const PT2* q, double a, double c) {
  double h = c - a;
  // A range this narrow can't determine the line, and h is a divisor below; the line stays as it
  // is.
  if (std::fabs(h) <= g_geo_tol) return;
  // Extends the line through p at a and q at c to the parameters 0 and 1. With a = 0, c = 0.5, p.x
  // = 0 and q.x = 1 this gives p0.x = 0 and p1.x = 2. Both points are computed before either is
  // stored, so p and q may point into the line itself.
  PT2 p0 = {(c * p->x - a * q->x) / h, (c * p->y - a * q->y) / h};
  PT2 p1 = {((1 - a) * q->x - (1 - c) * p->x) / h, ((1 - a) * q->y - (1 - c) * p->y) / h};
  line->p0 = p0;
  line->p1 = p1;
}

void arc2_fit_range_pts(ARC2* arc, const PT2* p, const PT2* q, double a, double c) {
  // Over the full range the end points are the arc's own points, and the bulge needs no change.
  if (std::fabs(a) <= g_geo_tol && std::fabs(c - 1) <= g_geo_tol) {
    arc->p0 = *p;
    arc->p1 = *q;
    return;
  }
  // W C(t) = alpha p0 + beta p1 + gamma J(p1 - p0), J(x, y) = (y, -x): with points as
  // complex numbers J is multiplication by -i, so the four equations are two complex ones.
  using cx = std::complex<double>;
  double b = arc->bulge;
  // These are the sine and cosine of half the sweep: k = sin(2 atan b) and w = cos(2 atan b). A
  // semicircle, b = 1, has k = 1 and w = 0.
  double k = 2 * b / (1 + b * b), w = 1 - k * b;
  auto coeffs = [&](double t, cx* u, cx* v, double* W) {
    // For b = 1 and t = 0.5 all three weights are 0.25 and W is 0.5. With p0 = (0, 0) and p1 = (2,
    // 0) the point is (1, -1), so a positive bulge lies to the right of the chord from p0 to p1.
    double al = (1 - t) * ((1 - t) + w * t), be = t * (t + w * (1 - t)), ga = k * t * (1 - t);
    *u = cx(al, ga);   // on p0
    *v = cx(be, -ga);  // on p1
    *W = al + be;
  };
  cx ua, va, uc, vc;
  double wa, wc;
  coeffs(a, &ua, &va, &wa);
  coeffs(c, &uc, &vc, &wc);
  double al_a = (1 - a) * ((1 - a) + w * a), be_a = a * (a + w * (1 - a));
  double al_c = (1 - c) * ((1 - c) + w * c), be_c = c * (c + w * (1 - c));
  // Both determinant tests return with the arc untouched when the two parameters don't fix the end
  // points well enough, for instance when a equals c.
  if (std::fabs(al_a * be_c - be_a * al_c) <= g_geo_tol) return;
  cx det = ua * vc - va * uc;
  if (std::abs(det) <= g_geo_tol) return;
  cx rp = cx(p->x, p->y) * wa, rq = cx(q->x, q->y) * wc;
  // Cramer's rule on ua * p0 + va * p1 = rp and uc * p0 + vc * p1 = rq. The right-hand sides carry
  // the weights wa and wc because the curve equation is multiplied through by W.
  cx p0 = (rp * vc - va * rq) / det;
  cx p1 = (ua * rq - rp * uc) / det;
  arc->p0 = {p0.real(), p0.imag()};
  arc->p1 = {p1.real(), p1.imag()};
}

// Evaluates the point at the end that stays before touching the geometry, then refits the element
// through the old and the new point over the same parameter range. Both ends of the range keep
// their parameters; only p0 and p1 of the geometry change.
static void set_end_point(CURVE2* curve, const PT2* p, bool at_start) {
  if (curve->type == CRV_LINE) {
    LINE2* l = line_of(curve);
    double a = curve->start.t, c = curve->end.t;
    if (at_start) {
      PT2 q = line_pt(l, c);
      ln2_set_range_pts(l, p, &q, a, c);
    } else {
      PT2 q = line_pt(l, a);
      ln2_set_range_pts(l, &q, p, a, c);
    }
  } else if (curve->type == CRV_ARC) {
    ARC2* arc = arc_of(curve);
    double a = curve->start.t, c = curve->end.t;
    if (at_start) {
      PT2 q = arc_pt_ext(arc, c);
      arc2_fit_range_pts(arc, p, &q, a, c);
    } else {
      PT2 q = arc_pt_ext(arc, a);
      arc2_fit_range_pts(arc, &q, p, a, c);
    }
  } else {
    return;
  }
  cv2_update_box(curve);
}

void cv2_set_start_pt(CURVE2* curve, const PT2* p) { set_end_point(curve, p, true); }
void cv2_set_end_pt(CURVE2* curve, const PT2* p) { set_end_point(curve, p, false); }

// --- rightmost points ---------------------------------------------------------------------------

int ln2_rightmost(const LINE2* line, double a, double c, double* x, double* t) {
  // At a range end of 0 or 1 the stored point is used instead of an interpolated one, so elements
  // sharing that point compare without rounding differences.
  double xa = std::fabs(a) <= g_geo_tol ? line->p0.x : line_pt(line, a).x;
  double xc = std::fabs(c - 1) <= g_geo_tol ? line->p1.x : line_pt(line, c).x;
  if (!std::isfinite(xa) || !std::isfinite(xc)) return 0;  // non-finite line or range
  // A line reaches furthest at one of its ends, so only those are compared. A vertical line
  // reports a, and equalling *x is not enough.
  if (xc > xa && xc > *x) {
    *x = xc;
    *t = c;
    return 1;
  }
  if (xc <= xa && xa > *x) {
    *x = xa;
    *t = a;
    return 1;
  }
  return 0;
}

namespace {

int arc_rightmost(const ARC2* arc, double a, double c, double* x, double* t);
int arc_rightmost_ext(const ARC2* arc, double a, double c, double* x, double* t);

// The arc kernels below, with a non-finite point or parameter (a non-finite or huge arc or
// range) reported as no result.
template <class Fn>
int finite_rightmost(Fn fn, double* x, double* t) {
  // The kernel works on copies, so *x and *t keep their values whenever the result is rejected.
  double xx = *x, tt = 0;
  if (!fn(&xx, &tt) || !std::isfinite(xx) || !std::isfinite(tt)) return 0;
  *x = xx;
  *t = tt;
  return 1;
}

}  // namespace

int arc2_rightmost(const ARC2* arc, double a, double c, double* x, double* t) {
  return finite_rightmost([&](double* xx, double* tt) { return arc_rightmost(arc, a, c, xx, tt); },
                          x, t);
}

int arc2_rightmost_ext(const ARC2* arc, double a, double c, double* x, double* t) {
  return finite_rightmost(
      [&](double* xx, double* tt) { return arc_rightmost_ext(arc, a, c, xx, tt); }, x, t);
}

namespace {

int arc_rightmost(const ARC2* arc, double a, double c, double* x, double* t) {
  if (straight(arc)) {
    LINE2 l{arc->p0, arc->p1};
    return ln2_rightmost(&l, a, c, x, t);
  }
  PT2 centre, foot;
  arc2_centre(arc, &centre);
  // The circle's own rightmost point wins if it projects into [a, c]. Otherwise x has no interior
  // maximum on the range and one of the ends is furthest right.
  PT2 r = {centre.x + arc2_radius(arc), centre.y};
  double tr, cx, ct;
  if (arc2_project(arc, &r, &tr, &foot) && a <= tr && tr <= c) {
    cx = foot.x;
    ct = tr;
  } else {
    PT2 pa, pc;
    arc2_eval(arc, a, &pa, nullptr);
    arc2_eval(arc, c, &pc, nullptr);
    // The far end must win by the length tolerance; near ties report a.
    if (pc.x >= pa.x + g_geo_len_tol) {
      cx = pc.x;
      ct = c;
    } else {
      cx = pa.x;
      ct = a;
    }
  }
  // An arc must gain at least the length tolerance over *x, where a line needs only a strictly
  // larger value.
  if (cx < *x + g_geo_len_tol) return 0;
  *x = cx;
  *t = ct;
  return 1;
}

int arc_rightmost_ext(const ARC2* arc, double a, double c, double* x, double* t) {
  if (arc->point_circle) {
    PT2 centre;
    arc2_centre(arc, &centre);
    *x = centre.x;
    *t = a;
    return 1;
  }
  if (c <= 1 + g_geo_tol) return arc2_rightmost(arc, a, c, x, t);
  ARC2 comp;
  // Without a complement only the part of the range up to 1 can be searched.
  if (!arc2_complement(arc, &comp)) return arc2_rightmost(arc, a, std::fmin(c, 1), x, t);
  // The range lies wholly on the complement, whose parameters start at 0, so 1 is taken off going
  // in and put back on the result.
  if (a >= 1 - g_geo_tol) {
    if (!arc2_rightmost(&comp, a - 1, c - 1, x, t)) return 0;
    *t += 1;
    return 1;
  }
  // Both parts start from the caller's *x and are compared afterwards; a tie stays with the first.
  // For the range [0.5, 1.5] the arc is searched over [0.5, 1] and the complement over [0, 0.5],
  // where a hit at 0.25 is reported as 1.25.
  double xa = *x, ta = 0, xb = *x, tb = 0;
  int ra = arc2_rightmost(arc, a, 1, &xa, &ta);
  int rb = arc2_rightmost(&comp, 0, c - 1, &xb, &tb);
  if (rb && (!ra || xb > xa)) {
    *x = xb;
    *t = tb + 1;
    return 1;
  }
  if (ra) {
    *x = xa;
    *t = ta;
    return 1;
  }
  return 0;
}

}  // namespace

int cv2_rightmost(const CURVE2* curve, double* x, CURVE_PARM* parm) {
  // Nothing in the box lies right of xmax, so the element can't improve on *x.
  if (*x > curve->box.xmax) return 0;
  double t = 0;
  int r = 0;
  if (curve->type == CRV_LINE)
    r = ln2_rightmost(line_of(curve), curve->start.t, curve->end.t, x, &t);
  else if (curve->type == CRV_ARC)
    r = arc2_rightmost_ext(arc_of(curve), curve->start.t, curve->end.t, x, &t);
  if (r && parm) {
    parm->t = t;
    parm->piece = curve->type == CRV_LINE ? 1 : piece_of(t);
  }
  return r;
}

// --- ray crossings --------------------------------------------------------------------------------

int ln2_ray_crossings(const LINE2* line, double a, double c, const PT2* pt, int on_flag) {
  const double e = g_geo_len_tol;
  const int on = on_flag ? RAY_ON_ELEMENT : 0;
  PT2 r = std::fabs(a) <= g_geo_tol ? line->p0 : line_pt(line, a);
  PT2 s = std::fabs(c - 1) <= g_geo_tol ? line->p1 : line_pt(line, c);
  if (pt2_coincide(pt, &r) || pt2_coincide(pt, &s)) return on;
  // Quick rejection: both ends above the ray, both below it, or both left of its origin.
  if ((r.y > pt->y + e && s.y > pt->y + e) || (r.y < pt->y - e && s.y < pt->y - e) ||
      (r.x < pt->x - e && s.x < pt->x - e))
    return 0;
  // The line runs along the ray. With pt.x = 0, a line from x = 1 to 3 is ambiguous, one from -1
  // to 3 contains the point, and one from -3 to -1 is missed.
  if (std::fabs(s.y - r.y) <= e) {
    double X = pt->x - e;
    if (X >= r.x) return X >= s.x ? 0 : on;
    return X < s.x ? RAY_AMBIGUOUS : on;
  }
  // The division is sound here: the ends of the range differ in y by more than the tolerance, so
  // p0.y and p1.y differ too.
  double t = (pt->y - line->p0.y) / (line->p1.y - line->p0.y);
  // A crossing at an end could be counted twice or not at all once the neighbouring element is
  // tested, so the caller has to pick another ray.
  if (std::fabs(t - a) <= g_geo_tol || std::fabs(t - c) <= g_geo_tol) return RAY_AMBIGUOUS;
  if (t < a || t > c) return 0;
  double u = line_pt(line, t).x;
  if (pt->x - e >= u) return 0;
  if (u >= pt->x + e) return 1;
  return on;
}

namespace {

// The solver's double root of the +x ray from pt with the arc over [a, c] stands for two
// crossings of the circle when they lie more than the length tolerance apart (near-tangent
// rays, and arcs of large bulge, whose parameter crowds the far side of the circle): those
// are counted from the circle itself into *count (1), or the ray's result is returned
// (RAY_ON_ELEMENT, RAY_AMBIGUOUS); 0 for a true touch.
int split_touch(const ARC2* arc, double a, double c, const PT2* pt, int on_flag, int* count) {
  const double e = g_geo_len_tol;
  PT2 ctr;
  if (!arc2_centre(arc, &ctr)) return 0;
  // h is the squared half chord the ray's line cuts from the circle: r = 5 and dy = 3 give 16, so
  // the crossings lie 4 to either side of the centre. The negated test below also turns away a
  // NaN.
  double r = arc2_radius(arc), dy = pt->y - ctr.y, h = r * r - dy * dy;
  if (!(h > e * e)) return 0;
  double w = std::sqrt(h);
  int n = 0;
  for (double x : {ctr.x - w, ctr.x + w}) {
    PT2 q = {x, pt->y}, foot;
    double t;
    if (!arc2_project(arc, &q, &t, &foot) || t < a - g_geo_tol || t > c + g_geo_tol) continue;
    double X = x - pt->x;
    if (X > e) {
      if (std::fabs(t - a) <= g_geo_tol || std::fabs(t - c) <= g_geo_tol) return RAY_AMBIGUOUS;
      ++n;
    } else if (X >= -e && on_flag) {
      return RAY_ON_ELEMENT;
    }
  }
  *count += n;
  // Nonzero even when no crossing was added: the double root has been dealt with and the caller
  // must not count it again.
  return 1;
}

}  // namespace

int arc2_ray_crossings(const ARC2* arc, double a, double c, const PT2* pt, int on_flag) {
  const double e = g_geo_len_tol;
  double b = arc->bulge;
  double y0 = arc->p0.y - pt->y, y1 = arc->p1.y - pt->y, f = b * b + 1;
  // Height of the arc above pt, multiplied by its positive denominator and by f, is a quadratic in
  // Bernstein form with coefficients c0, m and c2. For p0 = (0, 0), p1 = (2, 0), bulge 1 and pt.y
  // = -0.5 they are 1, -2 and 1, with roots near 0.211 and 0.789.
  double m = ((1 - b * b) / 2) * (y0 + y1) - b * (arc->p1.x - arc->p0.x);
  double c0 = y0 * f, c2 = y1 * f;
  // A Bernstein polynomial stays between its smallest and largest coefficient, so three of one
  // sign exclude a root.
  if ((c0 >= e && m >= e && c2 >= e) || (c0 <= -e && m <= -e && c2 <= -e)) return 0;
  double roots[2];
  int flags[2];
  int n = poly_solve2_bernstein(c0, m, c2, roots, flags);
  if (n <= 0) return 0;
  int count = 0;
  for (int i = 0; i < 2 && flags[i]; ++i) {
    double t = roots[i];
    bool in_range = a - g_geo_tol <= t && t <= c + g_geo_tol;
    // A double root stands for a touch and a root may be snapped onto a range end: both
    // can lie well away from pt while pt itself is on the arc.
    if (on_flag && (flags[i] == 2 || (in_range && (t == 0 || t == 1 ||
                                                    std::fabs(t - a) <= g_geo_tol ||
                                                    std::fabs(t - c) <= g_geo_tol)))) {
      double tp;
      PT2 foot;
      if (arc2_project(arc, pt, &tp, &foot) && a - g_geo_tol <= tp && tp <= c + g_geo_tol &&
          pt2_coincide(pt, &foot))
        return RAY_ON_ELEMENT;
    }
    if (flags[i] == 2) {
      int k = split_touch(arc, a, c, pt, on_flag, &count);
      if (k < 0) return k;
      if (k > 0) continue;
    }
    if (!in_range) continue;
    PT2 p;
    arc2_eval(arc, t, &p, nullptr);
    double X = p.x - pt->x;
    if (X > e) {
      if (std::fabs(t - a) <= g_geo_tol || std::fabs(t - c) <= g_geo_tol) return RAY_AMBIGUOUS;
      // The flag is the root's multiplicity: a true touch adds 2 and leaves the parity of the
      // count unchanged.
      count += flags[i];
    } else if (X >= -e && on_flag) {
      return RAY_ON_ELEMENT;
    }
  }
  return count;
}

int arc2_ray_crossings_ext(const ARC2* arc, double a, double c, const PT2* pt, int on_flag) {
  if (arc->point_circle) {
    PT2 centre;
    arc2_centre(arc, &centre);
    return (std::fabs(centre.y - pt->y) <= g_geo_len_tol && centre.x >= pt->x - g_geo_len_tol)
               ? RAY_ON_ELEMENT
               : 0;
  }
  int n1 = 0;
  // Each part can end the query early: a negative result is a verdict on the whole ray, not a
  // number to add.
  if (a < 1) n1 = arc2_ray_crossings(arc, a, std::fmin(c, 1), pt, on_flag);
  if (n1 < 0) return n1;
  if (c <= 1) return n1;
  ARC2 comp;
  if (!arc2_complement(arc, &comp)) return n1;
  int n2 = arc2_ray_crossings(&comp, std::fmax(a, 1) - 1, c - 1, pt, on_flag);
  if (n2 < 0) return n2;
  return n1 + n2;
}

int cv2_ray_crossings(const CURVE2* curve, const PT2* pt, double c, double s, int on_flag) {
  if (curve->type == CRV_LINE) {
    LINE2 l;
    // Turning the element about pt by the opposite angle brings the ray onto +x. For direction (0,
    // 1) a point straight above pt ends up to its right. The curve isn't altered, since the
    // rotated element is a local one.
    ln2_rotate(line_of(curve), pt, c, -s, &l);
    return ln2_ray_crossings(&l, curve->start.t, curve->end.t, pt, on_flag);
  }
  if (curve->type == CRV_ARC) {
    ARC2 arc = *arc_of(curve);
    arc2_rotate(arc_of(curve), pt, c, -s, &arc);
    return arc2_ray_crossings_ext(&arc, curve->start.t, curve->end.t, pt, on_flag);
  }
  return 0;
}

// --- area terms -----------------------------------------------------------------------------------

double ln2_area_term(const LINE2* line, double a, double c, const PT2* ref) {
  PT2 o = ref ? *ref : PT2{0, 0};
  // The triangle over a part of the line is proportional to its parameter span: from (1, 0) to (0,
  // 1) seen from the origin the term is 0.5 over [0, 1] and 0.25 over [0, 0.5].
  return ((c - a) / 2) * cross(sub(line->p0, o), sub(line->p1, o));
}

double arc2_area_term(const ARC2* arc, double a, double c, const PT2* ref) {
  PT2 o = ref ? *ref : PT2{0, 0};
  if (std::fabs(arc->bulge) <= g_geo_tol) {
    LINE2 l{arc->p0, arc->p1};
    return ln2_area_term(&l, a, c, ref);
  }
  // Triangle (ref, start, end) plus the signed circular segment between chord and arc.
  ARC2 s;
  arc2_sub(arc, a, c, &s);
  double tri = cross(sub(s.p0, o), sub(s.p1, o)) / 2;
  double g = s.bulge;
  PT2 d = sub(s.p1, s.p0);
  double l2 = d.x * d.x + d.y * d.y;
  // No segment to add for a straight piece or a zero chord, and g is a divisor in r2.
  if (g == 0 || l2 == 0) return tri;
  double th = 4 * std::atan(g);
  // Squared radius from chord and bulge. A semicircle over a chord of 2 has g = 1 and l2 = 4, so
  // r2 = 1, th = pi, and the segment adds pi / 2. The sign of th carries the side of the chord.
  double r2 = l2 * (1 + g * g) * (1 + g * g) / (16 * g * g);
  double ts;  // theta - sin(theta)
  // For small angles th and sin(th) nearly cancel, which would lose most digits; the series gives
  // the difference directly.
  if (std::fabs(th) < 1e-2) {
    double t3 = th * th * th;
    ts = t3 / 6 - t3 * th * th / 120 + t3 * th * th * th * th / 5040;
  } else {
    ts = th - std::sin(th);
  }
  return tri + r2 * ts / 2;
}

double arc2_area_term_ext(const ARC2* arc, double a, double c, const PT2* ref) {
  if (arc->point_circle) return 0;
  double sum = 0;
  if (a < 1) sum += arc2_area_term(arc, a, std::fmin(c, 1), ref);
  ARC2 comp;
  if (c > 1 && arc2_complement(arc, &comp))
    sum += arc2_area_term(&comp, std::fmax(a, 1) - 1, c - 1, ref);
  return sum;
}

double cv2_area_term(const CURVE2* curve, const PT2* ref) {
  if (curve->type == CRV_LINE)
    return ln2_area_term(line_of(curve), curve->start.t, curve->end.t, ref);
  if (curve->type == CRV_ARC)
    return arc2_area_term_ext(arc_of(curve), curve->start.t, curve->end.t, ref);
  return 0;
}

// --- size and form ----------------------------------------------------------------------------------

double cv2_size(const CURVE2* curve) {
  if (curve->type == CRV_LINE)
    return std::fabs(ln2_length(line_of(curve), curve->start.t, curve->end.t));
  if (curve->type != CRV_ARC) return -1;
  const ARC2* arc = arc_of(curve);
  double a = curve->start.t, c = curve->end.t;
  PT2 pa = arc_pt_ext(arc, a), pc = arc_pt_ext(arc, c), pm = arc_pt_ext(arc, (a + c) / 2);
  PT2 m = {(pa.x + pc.x) / 2, (pa.y + pc.y) / 2};
  // The larger of the chord and the distance from its midpoint to the arc's middle point. The
  // second term keeps a closed circle, whose chord is zero, from measuring as nothing.
  return std::fmax(pt2_dist(&pa, &pc), pt2_dist(&m, &pm));
}

int cv2_is_short(CURVE2* curve, double x) {
  if (curve->type == CRV_LINE)
    return std::fabs(ln2_length(line_of(curve), curve->start.t, curve->end.t)) <= x;
  if (curve->type != CRV_ARC) return 0;
  ARC2* arc = arc_of(curve);
  double a = curve->start.t, c = curve->end.t;
  if (c > 1 + g_geo_tol) return arc2_length_ext(arc, a, c) <= x;
  ARC2 s;
  arc2_sub(arc, a, c, &s);
  double d = pt2_dist(&s.p0, &s.p1), g = s.bulge;
  if (d > x) return 0;
  // For a bulge below 1, d * |g| / (1 - g * g) is the height above the chord at which the end
  // tangents meet. Within the tolerance the arc is as good as its chord, which is already known to
  // be no longer than x.
  if (d * std::fabs(g) <= (1 - g * g) * g_geo_len_tol) return 1;
  if (d * std::fabs(g) <= 2 * g_geo_len_tol) {
    arc->bulge = 0;
    cv2_update_box(curve);
  }
  return 0;
}

int cv2_arc_control_points(const CURVE2* curve, int n, PT2* pts) {
  if (curve->type != CRV_ARC || n < 3) return 0;
  const ARC2* arc = arc_of(curve);
  double b = arc->bulge;
  PT2 d = sub(arc->p1, arc->p0);
  PT2 nrm = {d.y, -d.x};
  pts[0] = arc->p0;
  if (n == 3 && std::fabs(b) < 1 - g_geo_tol) {
    // The middle point is where the end tangents meet. With p0 = (0, 0), p1 = (2, 0) and bulge
    // 0.5, k is 2/3 and the point is (1, -4/3). Near a semicircle the tangents become parallel and
    // k grows without bound, hence the four-point form.
    double k = b / (1 - b * b);
    pts[1] = {(arc->p0.x + arc->p1.x) / 2 + k * nrm.x, (arc->p0.y + arc->p1.y) / 2 + k * nrm.y};
    pts[2] = arc->p1;
    return 3;
  }
  // The inner points are where the end tangents meet the tangent at the arc's middle. For the
  // chord (0, 0) to (2, 0) and bulge 1, q is 0 and they are (0, -1) and (2, -1). Beyond a
  // semicircle q is negative and they spread wider than the chord.
  double q = (1 - b * b) / 4;
  pts[1] = {arc->p0.x + q * d.x + b / 2 * nrm.x, arc->p0.y + q * d.y + b / 2 * nrm.y};
  pts[2] = {arc->p1.x - q * d.x + b / 2 * nrm.x, arc->p1.y - q * d.y + b / 2 * nrm.y};
  pts[3] = arc->p1;
  return 4;
}

// Measures the height difference of p0 and p1, not a slope, so a line shorter than the tolerance
// passes in any direction.
int ln2_is_horizontal(const LINE2* line) {
  return std::fabs(line->p0.y - line->p1.y) <= g_geo_len_tol;
}

int cv2_is_horizontal_line(const CURVE2* curve) {
  return curve->type == CRV_LINE && ln2_is_horizontal(line_of(curve));
}
