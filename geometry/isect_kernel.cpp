// Line and arc intersection kernels. See isect_kernel.h.
//
// Order: small vector helpers, line/line, line/arc, bulge segments, arc/arc, the overlap
// analyses (one core for arcs of one circle and for coincident bulge segments), helpers.
#include "geometry/isect_kernel.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "geometry/solve.h"
#include "geometry/vec_ops.h"

namespace {

using namespace geo_ops;

bool same_pt(const PT2& a, const PT2& b) { return pt2_coincide(&a, &b) != 0; }

bool straight(const ARC2& a) { return std::fabs(4 * a.bulge) <= g_geo_tol; }

PT2 arc_pt(const ARC2& a, double t) {
  PT2 p;
  arc2_eval(&a, t, &p, nullptr);
  return p;
}

PT2 arc_pt_ext(const ARC2& a, double t) {
  PT2 p;
  arc2_eval_ext(&a, t, &p, nullptr);
  return p;
}

PT2 line_pt(const LINE2* l, double t) {
  return {(1 - t) * l->p0.x + t * l->p1.x, (1 - t) * l->p0.y + t * l->p1.y};
}

// Distance from p to the circle (or, straight, the line) that carries a segment.
double gap_to(const ARC2& a, const PT2& p) {
  PT2 c;
  if (!straight(a) && arc2_centre(&a, &c)) return std::fabs(pt2_dist(&p, &c) - arc2_radius(&a));
  PT2 d = sub(a.p1, a.p0);
  double l = std::sqrt(dot(d, d));
  PT2 q = sub(p, a.p0);
  return l > 0 ? std::fabs(cross(d, q)) / l : std::sqrt(dot(q, q));
}

// Roots of the Bernstein quadratic (c0, c1, c2) with their kinds, checked against the
// geometry: gap(t) is how far the curves are apart at t. The solver calls two roots closer
// than about sqrt(g_geo_tol) in the parameter one double root, which on a long arc can be
// two crossings far apart or a miss well beyond the length tolerance; such a root is split
// into its two crossings or dropped. A miss within g_geo_len_tol is a tangency, as in the
// circle kernels. Returns the number of roots written (at most 2), or -1 when the
// quadratic vanishes identically.
template <class Gap>
int checked_roots(double c0, double c1, double c2, Gap gap, double* ts, int* kinds) {
  double roots[2];
  int flags[2];
  int m = poly_solve2_bernstein(c0, c1, c2, roots, flags);
  if (m < 0) return -1;
  double s = std::fabs(c0) + std::fabs(c1) + std::fabs(c2);
  double qa = (c0 - 2 * c1 + c2) / s, qb = 2 * (c1 - c0) / s, qc = c0 / s;
  double disc = qb * qb - 4 * qa * qc;
  bool quadratic = std::fabs(qa) > g_geo_tol;
  // The solver takes an end for a root when its coefficient is small against the others;
  // on a long segment that end can lie well off the other curve while the true crossings
  // lie just inside. Such a root is not trusted: the quadratic itself is solved instead.
  for (int i = 0; i < m; ++i)
    if (flags[i] == 1 && (roots[i] == 0.0 || roots[i] == 1.0) && gap(roots[i]) > g_geo_len_tol) {
      m = std::max(0, poly_solve2(qa, qb, qc, roots, flags));
      break;
    }
  int n = 0;
  auto put = [&](double t, int k) {
    if (n < 2) {
      ts[n] = t;
      kinds[n] = k;
      ++n;
    }
  };
  for (int i = 0; i < 2 && i < m; ++i) {
    if (flags[i] == 1) {
      put(roots[i], 1);
    } else if (flags[i] == 2) {
      if (gap(roots[i]) <= g_geo_len_tol) {
        put(roots[i], 2);
      } else if (quadratic && disc > 0) {
        double h = std::sqrt(disc);
        double r1 = (-qb - h) / (2 * qa), r2 = (-qb + h) / (2 * qa);
        if (r1 > r2) std::swap(r1, r2);
        put(r1, 1);
        put(r2, 1);
      }
    }
  }
  if (m == 0 && quadratic) {
    double t = -qb / (2 * qa);
    if (t >= -g_geo_tol && t <= 1 + g_geo_tol && gap(t) <= g_geo_len_tol) put(t, 2);
  }
  return n;
}

// Entry writer shared by the kernels.
struct Hits {
  double* t1;
  double* t2;
  PT2* pts;
  int* kinds;
  int* near;
  int n = 0;
  // An entry with a non-finite parameter or point (from non-finite or huge input) is dropped.
  bool put(double a, double b, const PT2& p, int kind, int nr = 0) {
    if (n >= ISECT_MAX_HITS) return false;
    if (!std::isfinite(a) || !std::isfinite(b) || !finite(p)) return true;
    t1[n] = a;
    t2[n] = b;
    pts[n] = p;
    kinds[n] = kind;
    if (near) near[n] = nr;
    ++n;
    return true;
  }
};

bool in_range(double t, double lo, double hi) {
  if (lo > hi) std::swap(lo, hi);
  return t >= lo - g_geo_tol && t <= hi + g_geo_tol;
}

}  // namespace

// --- line/line ------------------------------------------------------------------------------------

int isect_line_line(const LINE2* l1, const LINE2* l2, double* t1, double* t2, PT2* pts,
                    int* kinds, int* near) {
  PT2 d1 = sub(l1->p1, l1->p0), d2 = sub(l2->p1, l2->p0), o = sub(l2->p0, l1->p0);
  double m = cross(d1, d2);
  double l = norm1(d1);
  if (norm1(d2) * l * g_geo_tol >= std::fabs(m))
    return std::fabs(d1.y * o.x - d1.x * o.y) <= l * g_geo_len_tol ? -1 : 0;
  const double s = (d2.y * o.x - d2.x * o.y) / m;
  Hits h{t1, t2, pts, kinds, near};
  h.put(s, (d1.y * o.x - d1.x * o.y) / m, add(l1->p0, mul(d1, s)), 1);
  return h.n;
}

// --- line/arc -------------------------------------------------------------------------------------

int isect_line_arc(const LINE2* line, const ARC2* arc, double* t_line, double* t_arc, PT2* pts,
                   int* kinds, int* near) {
  ARC2 a = *arc;
  if (!a.point_circle && straight(a)) {
    int n = isect_bulge_line(&a, line, t_arc, t_line, pts, kinds);
    if (near)
      for (int i = 0; i < n; ++i) near[i] = 0;
    return n;
  }
  PT2 c;
  if (!arc2_centre(&a, &c)) return 0;
  // A point circle stands for its centre: a circle of radius 0.
  double r = a.point_circle ? 0.0 : arc2_radius(&a);
  PT2 d = sub(line->p1, line->p0);
  double dd = dot(d, d);
  Hits h{t_line, t_arc, pts, kinds, near};
  auto arc_parm = [&](const PT2& p, double* t) {
    if (a.point_circle) {
      *t = 0;
      return true;
    }
    PT2 foot;
    return arc2_project_ext(&a, 0, 2, &p, t, &foot) != 0;
  };
  if (norm1(d) <= g_geo_len_tol) {
    // A line of no length: its point, when it lies on the circle.
    PT2 p = line->p0;
    double ta;
    if (std::fabs(pt2_dist(&p, &c) - r) <= g_geo_len_tol && arc_parm(p, &ta)) h.put(0, ta, p, 2);
    return h.n;
  }
  double tf = dot(sub(c, line->p0), d) / dd;
  PT2 f = add(line->p0, mul(d, tf));
  double af = pt2_dist(&f, &c);
  double delta = r - af;
  if (delta < -g_geo_len_tol) return 0;
  double q = delta > 0 ? std::sqrt((r - af) * (r + af)) / std::sqrt(dd) : 0.0;
  PT2 p1 = add(f, mul(d, q)), p2 = sub(f, mul(d, q));
  double ta;
  if (pt2_dist(&p1, &p2) <= g_geo_len_tol) {
    if (arc_parm(f, &ta)) h.put(tf, ta, f, 2);
    return h.n;
  }
  int nr = delta < g_geo_len_tol ? 1 : 0;
  if (arc_parm(p1, &ta)) h.put(tf + q, ta, p1, 1, nr);
  if (arc_parm(p2, &ta)) h.put(tf - q, ta, p2, 1, nr);
  return h.n;
}

// --- bulge segments -----------------------------------------------------------------------------------

int isect_bulge_line(const ARC2* seg, const LINE2* line, double* ta, double* t_line, PT2* pts,
                     int* kinds) {
  ARC2 a = arc2_segment_geometry(seg);
  PT2 d = sub(line->p1, line->p0), n;
  if (!pt2_scale_l1(&d, &n)) return 0;
  auto g = [&](const PT2& p) { return n.y * (p.x - line->p0.x) - n.x * (p.y - line->p0.y); };
  double b = a.bulge;
  double s = 2 * b / (1 + b * b), w1 = 1 - s * b;
  PT2 da = sub(a.p1, a.p0);
  double g0 = g(a.p0), g2 = g(a.p1);
  double g1 = (dot(n, da) * s + (g0 + g2) * w1) / 2;
  double dl = std::sqrt(dot(d, d));
  auto gap = [&](double t) {
    PT2 p = arc_pt(a, t);
    return std::fabs(cross(d, sub(p, line->p0))) / dl;
  };
  double roots[2];
  int rk[2];
  int m = checked_roots(g0, g1, g2, gap, roots, rk);
  if (m < 0) {
    LINE2 chord{a.p0, a.p1};
    return isect_line_overlap(&chord, 0, 1, line, 0, 1, ta, t_line, pts, kinds);
  }
  Hits h{ta, t_line, pts, kinds, nullptr};
  for (int i = 0; i < m; ++i) {
    double t = roots[i];
    if (t < -g_geo_tol || t > 1 + g_geo_tol) continue;
    PT2 p = arc_pt(a, t);
    h.put(t, ln2_project(line, &p, nullptr), p, rk[i]);
  }
  return h.n;
}

int isect_bulge_bulge(const ARC2* seg_a, const ARC2* seg_b, double* ta, double* tb, PT2* pts,
                      int* kinds) {
  ARC2 x = arc2_segment_geometry(seg_a), y = arc2_segment_geometry(seg_b);
  // The segment with the longer chord (the second on a tie) is solved in its own parameter.
  bool swapped = !(norm1(sub(x.p1, x.p0)) > norm1(sub(y.p1, y.p0)));
  const ARC2& A = swapped ? y : x;
  const ARC2& B = swapped ? x : y;
  double f = std::hypot(norm1(sub(A.p1, A.p0)), norm1(sub(B.p1, B.p0)));
  if (f <= g_geo_len_tol) return 0;
  PT2 e0 = mul(sub(A.p0, B.p0), 1 / f), e1 = mul(sub(A.p1, B.p0), 1 / f);
  PT2 db = mul(sub(B.p1, B.p0), 1 / f);
  double sb = 2 * B.bulge / (1 + B.bulge * B.bulge), cb = 1 - sb * B.bulge;
  double sa = 2 * A.bulge / (1 + A.bulge * A.bulge), ca = 1 - sa * A.bulge;
  auto F = [&](const PT2& p) { return sb * (dot(p, p) - dot(p, db)) + cb * cross(p, db); };
  double c0 = F(e0), c2 = F(e1);
  double c1 = (sb * (2 * (cross(e0, e1) * sa + dot(e0, e1) * ca) -
                     ca * (dot(e0, db) + dot(e1, db)) + sa * (cross(e1, db) - cross(e0, db))) +
               (ca * (cross(e0, db) + cross(e1, db)) + sa * (dot(e1, db) - dot(e0, db))) * cb) /
              2;
  auto gap = [&](double t) { return gap_to(B, arc_pt(A, t)); };
  double roots[2];
  int rk[2];
  int m = checked_roots(c0, c1, c2, gap, roots, rk);
  if (m < 0) {
    PT2 ca_, cb_;
    if (!straight(A) && !straight(B)) {
      arc2_centre(&A, &ca_);
      arc2_centre(&B, &cb_);
      if (!same_pt(ca_, cb_)) return 0;
      return std::fabs(arc2_radius(&A) - arc2_radius(&B)) <= g_geo_len_tol ? -1 : 0;
    }
    PT2 da = mul(sub(A.p1, A.p0), 1 / f);
    double x_ab = std::fabs(cross(da, db));
    double la = std::sqrt(dot(da, da)), lb = std::sqrt(dot(db, db));
    if (x_ab <= la * g_geo_len_tol) return std::fabs(cross(da, e0)) <= la * g_geo_len_tol ? -1 : 0;
    if (x_ab <= lb * g_geo_len_tol) return std::fabs(cross(db, e0)) <= lb * g_geo_len_tol ? -1 : 0;
    return 0;
  }
  Hits h{swapped ? tb : ta, swapped ? ta : tb, pts, kinds, nullptr};
  for (int i = 0; i < m; ++i) {
    double t = roots[i];
    // Roots a rounding error outside [0, 1] are end points of A and are kept.
    if (t < -g_geo_tol || t > 1 + g_geo_tol) continue;
    PT2 p = arc_pt(A, t), foot;
    double u;
    if (!arc2_project(&B, &p, &u, &foot)) continue;
    h.put(t, u, p, rk[i]);
  }
  return h.n;
}

// --- arc/arc -------------------------------------------------------------------------------------------

namespace {

// A point circle stands for its centre: it meets the other arc where that point lies on it.
int point_circle_hits(const ARC2& a, const ARC2& b, double* ta, double* tb, PT2* pts,
                      int* kinds, int* near) {
  Hits h{ta, tb, pts, kinds, near};
  PT2 ca, cb;
  bool pa = a.point_circle != 0;
  const ARC2& pc = pa ? a : b;
  const ARC2& o = pa ? b : a;
  if (!arc2_centre(&pc, &ca)) return 0;
  double to = 0;
  PT2 foot;
  if (o.point_circle) {
    if (!arc2_centre(&o, &cb) || !same_pt(ca, cb)) return 0;
    foot = cb;
  } else {
    int ok = straight(o) ? arc2_project(&o, &ca, &to, &foot)
                         : arc2_project_ext(&o, 0, 2, &ca, &to, &foot);
    if (!ok || !same_pt(foot, ca)) return 0;
  }
  if (pa)
    h.put(0, to, ca, 2);
  else
    h.put(to, 0, ca, 2);
  return h.n;
}

// A straight arc against another arc: the segments themselves, then every complement that
// exists, keeping complement hits strictly inside the complement.
int arc_arc_segments(const ARC2& a, const ARC2& b, double* ta, double* tb, PT2* pts, int* kinds,
                     int* near) {
  int n = isect_bulge_bulge(&a, &b, ta, tb, pts, kinds);
  if (n < 0) return n;
  Hits h{ta, tb, pts, kinds, near};
  h.n = n;
  if (near)
    for (int i = 0; i < n; ++i) near[i] = 0;
  ARC2 ac, bc;
  bool has_a = !straight(a) && arc2_complement(&a, &ac);
  bool has_b = !straight(b) && arc2_complement(&b, &bc);
  auto inside = [](double t) { return t > g_geo_tol && t < 1 - g_geo_tol; };
  for (int k = 0; k < 3; ++k) {
    bool ua = (k == 0 || k == 2), ub = (k == 1 || k == 2);
    if ((ua && !has_a) || (ub && !has_b)) continue;
    double x[ISECT_MAX_HITS], y[ISECT_MAX_HITS];
    PT2 p[ISECT_MAX_HITS];
    int kk[ISECT_MAX_HITS];
    int m = isect_bulge_bulge(ua ? &ac : &a, ub ? &bc : &b, x, y, p, kk);
    for (int i = 0; i < m; ++i) {
      if ((ua && !inside(x[i])) || (ub && !inside(y[i]))) continue;
      h.put(ua ? x[i] + 1 : x[i], ub ? y[i] + 1 : y[i], p[i], kk[i]);
    }
  }
  return h.n;
}

}  // namespace

int isect_arc_arc(const ARC2* arc_a, const ARC2* arc_b, double* ta, double* tb, PT2* pts,
                  int* kinds, int* near) {
  ARC2 a = *arc_a, b = *arc_b;
  if (a.point_circle || b.point_circle) return point_circle_hits(a, b, ta, tb, pts, kinds, near);
  PT2 c1, c2;
  if (straight(a) || straight(b) || !arc2_centre(&a, &c1) || !arc2_centre(&b, &c2))
    return arc_arc_segments(a, b, ta, tb, pts, kinds, near);
  double r1 = arc2_radius(&a), r2 = arc2_radius(&b);
  PT2 e = sub(c2, c1);
  if (std::fabs(e.x) <= g_geo_len_tol && std::fabs(e.y) <= g_geo_len_tol)
    return std::fabs(r1 - r2) <= g_geo_len_tol ? -1 : 0;
  double e2 = dot(e, e);
  double l = (1 + r1 * r1 / e2 - r2 * r2 / e2) / 2;
  double h2 = r1 * r1 / e2 - l * l;
  double hh = h2 > 0 ? std::sqrt(h2) : 0.0;
  PT2 base = add(c1, mul(e, l)), perp = {-e.y * hh, e.x * hh};
  PT2 cand[2] = {add(base, perp), sub(base, perp)};
  Hits h{ta, tb, pts, kinds, near};
  for (const PT2& q : cand) {
    double u, v;
    PT2 fa, fb;
    if (!arc2_project_ext(&a, 0, 2, &q, &u, &fa) || !arc2_project_ext(&b, 0, 2, &q, &v, &fb))
      continue;
    if (!same_pt(fa, fb)) continue;
    h.put(u, v, mid(fa, fb), 1);
  }
  if (h.n == 2 && pt2_dist(&pts[0], &pts[1]) <= g_geo_len_tol) {
    auto merge = [](double s, double t) {
      if (s < 0.5 && t > 1.5) return s;
      if (t < 0.5 && s > 1.5) return t;
      return (s + t) / 2;
    };
    ta[0] = merge(ta[0], ta[1]);
    tb[0] = merge(tb[0], tb[1]);
    pts[0] = mid(pts[0], pts[1]);
    kinds[0] = 2;
    if (near) near[0] = 0;
    return 1;
  }
  if (h.n == 2 && near) {
    double dist = std::sqrt(e2);
    int nr = (std::fabs(dist - r1 - r2) <= g_geo_len_tol ||
              std::fabs(dist - r1 + r2) <= g_geo_len_tol ||
              std::fabs(dist + r1 - r2) <= g_geo_len_tol)
                 ? 1
                 : 0;
    near[0] = near[1] = nr;
  }
  return h.n;
}

// --- overlaps --------------------------------------------------------------------------------------------

int isect_line_overlap(const LINE2* l1, double a, double b, const LINE2* l2, double c, double d,
                       double* t1, double* t2, PT2* pts, int* kinds) {
  Hits h{t1, t2, pts, kinds, nullptr};
  PT2 pa = line_pt(l1, a), pb = line_pt(l1, b), qc = line_pt(l2, c), qd = line_pt(l2, d);
  if (same_pt(pa, pb)) {
    if (same_pt(qc, qd)) {
      if (same_pt(pa, qc)) h.put(a, c, pa, -2);
      return h.n;
    }
    double w = ln2_project(l2, &pa, nullptr);
    if (in_range(w, c, d)) h.put(a, w, pa, -2);
    return h.n;
  }
  if (same_pt(qc, qd)) {
    double g = ln2_project(l1, &qc, nullptr);
    if (in_range(g, a, b)) h.put(g, c, qc, -2);
    return h.n;
  }
  PT2 dp = sub(pb, pa), dq = sub(qd, qc);
  bool same = std::fabs(dp.x) > std::fabs(dp.y) ? (dp.x > 0) == (dq.x > 0)
                                                 : (dp.y > 0) == (dq.y > 0);
  double w = ln2_project(l2, &pa, nullptr);
  if (in_range(w, c, d)) h.put(a, w, pa, -2);
  w = ln2_project(l2, &pb, nullptr);
  if (in_range(w, c, d)) h.put(b, w, pb, -2);
  if (h.n == 2) return isect_sort_by_parm(t1, t2, pts, kinds, 2);
  for (int k = 0; k < 2; ++k) {
    bool is_c = k == 0;
    const PT2& q = is_c ? qc : qd;
    double g = ln2_project(l1, &q, nullptr);
    if (!in_range(g, a, b)) continue;
    bool repeat = false;
    for (int i = 0; i < h.n; ++i)
      if (std::fabs(g - t1[i]) <= g_geo_tol) repeat = true;
    if (repeat) {
      // The same point seen from the other line: a touch when it is the end where the
      // other line starts (or, running the other way, ends).
      double end = (is_c == same) ? b : a;
      if (h.n == 1 && std::fabs(t1[0] - end) <= g_geo_tol) {
        kinds[0] = -1;
        return 1;
      }
      continue;
    }
    h.put(g, is_c ? c : d, q, -2);
  }
  if (h.n == 1 && same) kinds[0] = -1;
  return isect_sort_by_parm(t1, t2, pts, kinds, h.n);
}

int isect_line_on_straight_arc(const LINE2* line, double a, double b, const ARC2* arc, double c,
                               double d, double* t_line, double* t_arc, PT2* pts, int* kinds) {
  ARC2 g = arc2_segment_geometry(arc);
  if (arc->point_circle || !straight(g)) return -1;
  LINE2 chord{g.p0, g.p1};
  double x1[ISECT_MAX_HITS], x2[ISECT_MAX_HITS];
  PT2 p[ISECT_MAX_HITS];
  int k[ISECT_MAX_HITS];
  if (isect_line_line(line, &chord, x1, x2, p, k, nullptr) != -1) return -1;
  return isect_line_overlap(line, a, b, &chord, c, d, t_line, t_arc, pts, kinds);
}

namespace {

bool same_parm(double s, double t) {
  double d = std::fabs(s - t);
  return d <= g_geo_tol || std::fabs(d - 2) <= g_geo_tol;
}

// Ends of the common stretch of two arcs of one circle. seg: both are bulge segments over
// [0, 1] (plain projection, never full); otherwise arcs over ranges within [0, 2].
int overlap_core(const ARC2& A, double a, double b, const ARC2& B, double c, double d, bool seg,
                 double* t1, double* t2, PT2* pts, int* kinds) {
  Hits h{t1, t2, pts, kinds, nullptr};
  bool full_a = !seg && std::fabs(a) <= g_geo_tol && std::fabs(b - 2) <= g_geo_tol;
  bool full_b = !seg && std::fabs(c) <= g_geo_tol && std::fabs(d - 2) <= g_geo_tol;
  auto eval = [&](const ARC2& x, double t) { return seg ? arc_pt(x, t) : arc_pt_ext(x, t); };
  auto project = [&](const ARC2& x, double lo, double hi, const PT2& p, double* t) {
    PT2 foot;
    return seg ? arc2_project(&x, &p, t, &foot) != 0
               : arc2_project_ext(&x, lo, hi, &p, t, &foot) != 0;
  };
  auto kind_of = [&](double t, double lo, double hi) {
    if (full_a || full_b) return -2;
    return (std::fabs(t - lo) <= g_geo_tol || std::fabs(t - hi) <= g_geo_tol) ? -1 : -2;
  };
  // An entry that repeats an earlier one adds nothing: a touch also when its parameters
  // wrap at 2, a stretch end only when they are equal (the ends 0 and 2 of a full circle
  // are both kept).
  auto add_entry = [&](double s, double t, const PT2& p, int kind) {
    for (int i = 0; i < h.n; ++i) {
      bool rep = kind == -1 ? same_parm(s, t1[i]) && same_parm(t, t2[i])
                            : std::fabs(s - t1[i]) <= g_geo_tol && std::fabs(t - t2[i]) <= g_geo_tol;
      if (rep) return;
    }
    h.put(s, t, p, kind);
  };
  // The ends of a full circle are its seam, inside the common stretch, unless the other
  // arc is full too (then they bound the whole circle).
  bool ends_a = !full_a || full_b, ends_b = !full_b || full_a;
  for (double s : {a, b}) {
    if (!ends_a) break;
    PT2 p = eval(A, s);
    double t;
    if (project(B, c, d, p, &t)) add_entry(s, t, p, kind_of(t, c, d));
  }
  if (ends_b && !(full_a && full_b && h.n == 2)) {
    for (double t : {c, d}) {
      PT2 p = eval(B, t);
      double s;
      if (project(A, a, b, p, &s)) add_entry(s, t, p, kind_of(s, a, b));
    }
  }
  if (h.n == 2) {
    // Two entries bound one common stretch when the arcs share the point half-way between
    // them; then both are stretch ends, whichever way the arcs run.
    bool coincide_same_way = kinds[0] == -1 && kinds[1] == -1 &&
                             ((same_parm(t1[0], a) && same_parm(t2[0], c) &&
                               same_parm(t1[1], b) && same_parm(t2[1], d)) ||
                              (same_parm(t1[1], a) && same_parm(t2[1], c) &&
                               same_parm(t1[0], b) && same_parm(t2[0], d)));
    PT2 m = eval(A, (t1[0] + t1[1]) / 2);
    double t;
    PT2 foot;
    bool shared = seg ? arc2_project(&B, &m, &t, &foot) != 0
                      : arc2_project_ext(&B, c, d, &m, &t, &foot) != 0;
    shared = shared && same_pt(foot, m);
    if (coincide_same_way || shared) kinds[0] = kinds[1] = -2;
  }
  return isect_sort_by_parm(t1, t2, pts, kinds, h.n);
}

}  // namespace

int isect_arc_arc_overlap(const ARC2* arc_a, double ra, double rb, const ARC2* arc_b, double rc,
                          double rd, double* t1, double* t2, PT2* pts, int* kinds) {
  return overlap_core(*arc_a, ra, rb, *arc_b, rc, rd, false, t1, t2, pts, kinds);
}

int isect_bulge_overlap(const ARC2* a, const ARC2* b, double* ta, double* tb, PT2* pts,
                        int* kinds) {
  return overlap_core(arc2_segment_geometry(a), 0, 1, arc2_segment_geometry(b), 0, 1, true, ta, tb,
                      pts, kinds);
}

// --- helpers -------------------------------------------------------------------------------------------------

int isect_sort_by_parm(double* t1, double* t2, PT2* pts, int* kinds, int n) {
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int i = 0; i + 1 < n; ++i) {
      if (t1[i] > t1[i + 1]) {
        std::swap(t1[i], t1[i + 1]);
        std::swap(t2[i], t2[i + 1]);
        std::swap(pts[i], pts[i + 1]);
        std::swap(kinds[i], kinds[i + 1]);
        swapped = true;
      }
    }
  }
  return n;
}

int isect_overlap_is_new(int i, const double* t2, const double* t1, const int* kinds) {
  if (kinds[i] != -1) return 1;
  for (int j = 0; j < i; ++j)
    if (same_parm(t1[i], t1[j]) && same_parm(t2[i], t2[j])) return 0;
  return 1;
}
