// 3D arcs in bulge-vector form: rational quadratic evaluation, measures, sub-arcs, boxes,
// closest point and motions.
#include "geometry/arc3.h"

#include <cmath>
#include <limits>

#include "geometry/dml.h"
#include "geometry/solve.h"
#include "geometry/vec_ops.h"

namespace {

// Chord, chord length and the weights of the rational form.
struct ArcTerms {
  PT3 d;      // p1 - p0
  double c2;  // chord length squared
  double c;   // chord length
  double b2;  // bulge squared
  double w1;  // weight of the middle control point
  double k;   // 1 + w1
};

// A zero chord leaves w1 and k at 0: such an arc is evaluated as its point.
ArcTerms arc_terms(const ARC3* arc) {
  ArcTerms t;
  pt3_sub(&arc->p1, &arc->p0, &t.d);
  t.c2 = pt3_dot(&t.d, &t.d);
  t.c = std::sqrt(t.c2);
  t.b2 = pt3_dot(&arc->bulge_vec, &arc->bulge_vec);
  if (t.c2 > 0) {
    t.w1 = 2 * t.c2 / (t.c2 + t.c2 * t.b2) - 1;
    t.k = 1 + t.w1;
  } else {
    t.w1 = 0;
    t.k = 0;
  }
  return t;
}

void chord_mid(const ARC3* arc, PT3* out) {
  pt3_set((arc->p0.x + arc->p1.x) / 2, (arc->p0.y + arc->p1.y) / 2, (arc->p0.z + arc->p1.z) / 2,
          out);
}

double coord(const PT3* p, int i) { return i == 0 ? p->x : (i == 1 ? p->y : p->z); }

// Point of the arc, or of its complement for t above 1 (t clamped to [0, 2]).
void ext_point(const ARC3* arc, double t, PT3* out) {
  if (t > 1) {
    ARC3 comp;
    if (arc3_complement(arc, &comp)) {
      arc3_eval(&comp, std::fmin(t, 2.0) - 1, out, nullptr);
      return;
    }
    t = 1;
  }
  arc3_eval(arc, std::fmax(t, 0.0), out, nullptr);
}

// arc3_eval with the arc's terms already taken.
void eval_with(const ARC3* arc, const ArcTerms& a, double t, PT3* pt, PT3* tan) {
  if (!(a.c2 > 0)) {
    if (pt) *pt = arc->p0;
    if (tan) pt3_zero(tan);
    return;
  }
  const PT3& p0 = arc->p0;
  const PT3& p1 = arc->p1;
  const PT3& w = arc->bulge_vec;
  double u = 1 - t, s = t * u;
  double D = t * t + u * u + 2 * a.w1 * s;
  double ck = a.c * a.k;
  if (pt) {
    PT3 r = {(u * u * p0.x + t * t * p1.x + s * (a.w1 * (p0.x + p1.x) + ck * w.x)) / D,
             (u * u * p0.y + t * t * p1.y + s * (a.w1 * (p0.y + p1.y) + ck * w.y)) / D,
             (u * u * p0.z + t * t * p1.z + s * (a.w1 * (p0.z + p1.z) + ck * w.z)) / D};
    *pt = r;
  }
  if (tan) {
    double D2 = D * D;
    const PT3& d = a.d;
    PT3 r = {(u * u * (ck * w.x + a.w1 * d.x) + 2 * s * d.x + t * t * (a.w1 * d.x - ck * w.x)) / D2,
             (u * u * (ck * w.y + a.w1 * d.y) + 2 * s * d.y + t * t * (a.w1 * d.y - ck * w.y)) / D2,
             (u * u * (ck * w.z + a.w1 * d.z) + 2 * s * d.z + t * t * (a.w1 * d.z - ck * w.z)) / D2};
    *tan = r;
  }
}

// Chord and bulge vector across axis i (an arc in a plane of constant coordinate i): the
// quadratic of the extremes is zero or not finite, which has no roots either.
bool across_axis(const ARC3* arc, int i) {
  return coord(&arc->p1, i) - coord(&arc->p0, i) == 0 && coord(&arc->bulge_vec, i) == 0;
}

// arc3_axis_extremes with the arc's terms already taken.
int extremes_with(const ARC3* arc, const ArcTerms& a, int i, double out[2]) {
  double e = a.c2 * (1 + a.b2);
  if (std::fabs(e) <= g_geo_len_tol) return 0;
  double di = coord(&a.d, i);
  double f = a.c * coord(&arc->bulge_vec, i) * a.k;
  double h = di * a.w1;
  double roots[2];
  int flags[2];
  int n = poly_solve2_bernstein(f + h, di, h - f, roots, flags);
  int m = 0;
  for (int j = 0; j < n; ++j)
    if (roots[j] >= -g_geo_tol && roots[j] <= 1 + g_geo_tol) out[m++] = roots[j];
  return m;
}

void box_add_point(BOX3* box, const ARC3* arc, const ArcTerms& terms, double t) {
  PT3 p;
  eval_with(arc, terms, t, &p, nullptr);
  box3_extend(box, &p);
}

// Extremes of a major arc come from its circle: as the sweep nears a full turn the two
// stationary parameters of one axis crowd together about t = 0.5 and the quadratic solver
// merges them. A circle point with cos and sin of its angle from p0 has the parameter
// t = (X / b + 1) / 2, X = tan(angle / 2 - sweep / 4) (outside [0, 1] on the complement).
struct MajorFrame {
  double bulge, r;
  PT3 c, n, u, v;  // centre, unit normal, unit axes from the centre (u towards p0)
};

bool major_frame(const ARC3* arc, MajorFrame* f) {
  f->bulge = pt3_length(&arc->bulge_vec);
  if (!(f->bulge > 1)) return false;
  f->r = arc3_centre_radius(arc, &f->c);
  if (!(f->r > 0) || !arc3_unit_normal(arc, &f->n)) return false;
  pt3_sub(&arc->p0, &f->c, &f->u);
  pt3_scale(&f->u, 1 / f->r, &f->u);
  pt3_cross(&f->n, &f->u, &f->v);
  return true;
}

// Parameter of the circle point at cos cs and sin sn of its angle from p0; infinite in the
// middle of the complement.
double circle_parm(const MajorFrame& f, double cs, double sn) {
  const double den = (1 + cs) + f.bulge * sn;
  if (std::fabs(den) <= 0) return std::numeric_limits<double>::infinity();
  return ((sn - f.bulge * (1 + cs)) / den / f.bulge + 1) / 2;
}

bool box_add_major_extremes(const ARC3* arc, double a, double b, BOX3* box) {
  MajorFrame fr;
  if (!major_frame(arc, &fr)) return false;
  const double r = fr.r;
  const PT3 &c = fr.c, &n = fr.n, &u = fr.u, &v = fr.v;
  for (int i = 0; i < 3; ++i) {
    PT3 e = {i == 0 ? 1.0 : 0.0, i == 1 ? 1.0 : 0.0, i == 2 ? 1.0 : 0.0};
    const double en = coord(&n, i);
    pt3_set(e.x - en * n.x, e.y - en * n.y, e.z - en * n.z, &e);
    if (!pt3_unit(&e, &e)) continue;  // the plane is perpendicular to the axis
    for (int sign = -1; sign <= 1; sign += 2) {
      const double t = circle_parm(fr, sign * pt3_dot(&e, &u), sign * pt3_dot(&e, &v));
      if (!(t >= a - g_geo_tol && t <= b + g_geo_tol)) continue;
      PT3 q = {c.x + sign * r * e.x, c.y + sign * r * e.y, c.z + sign * r * e.z};
      box3_extend(box, &q);
    }
  }
  return true;
}

void box_add_extremes(const ARC3* arc, const ArcTerms& terms, double a, double b, BOX3* box) {
  if (box_add_major_extremes(arc, a, b, box)) return;
  for (int i = 0; i < 3; ++i) {
    double roots[2];
    int n = across_axis(arc, i) ? 0 : extremes_with(arc, terms, i, roots);
    for (int j = 0; j < n; ++j)
      if (roots[j] >= a - g_geo_tol && roots[j] <= b + g_geo_tol) box_add_point(box, arc, terms, roots[j]);
  }
}

// Ends that coincide make a point, unless the arc is major: then it is a nearly full circle.
bool point_like(const ARC3* arc) {
  return pt3_coincide(&arc->p0, &arc->p1) && !(pt3_dot(&arc->bulge_vec, &arc->bulge_vec) > 1);
}

}  // namespace

// --- construction -----------------------------------------------------------------------------------

void arc3_set(const PT3* p0, const PT3* p1, const PT3* w, ARC3* arc) {
  PT3 a = *p0, b = *p1, v = *w;
  arc->p0 = a;
  arc->bulge_vec = v;
  arc->p1 = b;
}

void arc3_3pt(const PT3* p0, const PT3* pm, const PT3* p1, ARC3* arc) {
  PT3 w;
  arc3_bulge_vec(p0, pm, p1, &w);
  arc3_set(p0, p1, &w, arc);
}

int arc3_set_centre(const PT3* p0, const PT3* p1, const PT3* centre, ARC3* arc) {
  PT3 d;
  pt3_sub(p1, p0, &d);
  double c2 = pt3_dot(&d, &d);
  if (!(c2 > 0)) return 0;
  PT3 h;  // from the foot on the chord to the centre
  double a = pt3_perp_from_line(p0, p1, centre, &h);
  if (!(std::fabs(a - 0.5) <= g_geo_len_tol)) return 0;
  double e = pt3_dot(&h, &h);
  if (e <= g_geo_tol) return 0;
  double c = std::sqrt(c2);
  PT3 w;
  pt3_scale(&h, -c / (std::sqrt(e * (4 * e + c2)) + 2 * e), &w);
  arc3_set(p0, p1, &w, arc);
  return 1;
}

int arc3_circle(const PT3* centre, double r, const PT3* normal, ARC3* arc) {
  PT3 n = *normal, u, v;
  if (!pt3_frame(&n, &u, &v)) return 0;
  PT3 p0 = {centre->x + r * u.x, centre->y + r * u.y, centre->z + r * u.z};
  PT3 p1 = {centre->x - r * u.x, centre->y - r * u.y, centre->z - r * u.z};
  if (!geo_ops::finite(p0) || !geo_ops::finite(p1)) return 0;  // non-finite centre or radius
  arc3_set(&p0, &p1, &v, arc);
  return 1;
}

void arc3_set_straight(const PT3* p0, const PT3* p1, ARC3* arc) {
  PT3 z = {0, 0, 0};
  arc3_set(p0, p1, &z, arc);
}

// w = h c / (sqrt(m^2 + H L) - m) with m = H - L a (1 - a); for m > 0 the equal form
// h c (sqrt(m^2 + H L) + m) / (H L) avoids the cancellation of a major arc.
void arc3_bulge_vec(const PT3* p0, const PT3* pm, const PT3* p1, PT3* out) {
  PT3 d;
  pt3_sub(p1, p0, &d);
  double L = pt3_dot(&d, &d);
  if (!(L > 0)) {
    pt3_zero(out);
    return;
  }
  PT3 h;
  double a = pt3_perp_from_line(p0, p1, pm, &h);
  if (std::fabs(h.x) <= g_geo_len_tol && std::fabs(h.y) <= g_geo_len_tol &&
      std::fabs(h.z) <= g_geo_len_tol) {
    pt3_zero(out);
    return;
  }
  double H = pt3_dot(&h, &h);
  double c = std::sqrt(L);
  double m = H - L * a * (1 - a);
  double root = std::sqrt(m * m + H * L);
  double f = m > 0 ? c * (root + m) / (H * L) : c / (root - m);
  pt3_scale(&h, f, out);
}

// --- evaluation --------------------------------------------------------------------------------------

void arc3_eval(const ARC3* arc, double t, PT3* pt, PT3* tan) { eval_with(arc, arc_terms(arc), t, pt, tan); }

void arc3_ctrl_net(const ARC3* arc, double net[3][4]) {
  PT3 q;
  double w1;
  arc3_mid_ctrl(arc, &q, &w1);
  double rows[3][4] = {{arc->p0.x, arc->p0.y, arc->p0.z, 1},
                       {q.x, q.y, q.z, w1},
                       {arc->p1.x, arc->p1.y, arc->p1.z, 1}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) net[i][j] = rows[i][j];
}

// Call flow for n > 1: control net -> power basis per homogeneous coordinate -> value and
// two derivatives at t -> quotient rule with binomial coefficients.
namespace {
int derivs_raw(const ARC3* arc, double t, int n, PT3* out);
int closest_raw(const ARC3* arc, const PT3* p, double* parm, PT3* foot);
}  // namespace

// Non-finite results (NaN or unbounded parameter, non-finite or huge arc) are failures.
int arc3_derivs(const ARC3* arc, double t, int n, PT3* out) {
  if (n < 0) return 1;
  return derivs_raw(arc, t, n, out) && geo_ops::finite(out, n + 1);
}

int arc3_closest(const ARC3* arc, const PT3* p, double* parm, PT3* foot) {
  double t = 0;
  PT3 f{};
  if (!closest_raw(arc, p, &t, &f) || !std::isfinite(t) || !geo_ops::finite(f)) return 0;
  if (parm) *parm = t;
  if (foot) *foot = f;
  return 1;
}

namespace {

int derivs_raw(const ARC3* arc, double t, int n, PT3* out) {
  if (n <= 1) {
    arc3_eval(arc, t, &out[0], n == 1 ? &out[1] : nullptr);
    return 1;
  }
  ArcTerms a = arc_terms(arc);
  if (!(a.c2 > 0)) {
    out[0] = arc->p0;
    for (int i = 1; i <= n; ++i) pt3_zero(&out[i]);
    return 1;
  }
  double net[3][4];
  arc3_ctrl_net(arc, net);
  double h[3][4];  // value, first and second derivative of x, y, z, w at t
  for (int j = 0; j < 4; ++j) {
    double a0 = net[0][j], a1 = 2 * (net[1][j] - net[0][j]),
           a2 = net[0][j] - 2 * net[1][j] + net[2][j];
    h[0][j] = a0 + a1 * t + a2 * t * t;
    h[1][j] = a1 + 2 * a2 * t;
    h[2][j] = 2 * a2;
  }
  double W = h[0][3];
  if (W <= g_geo_tol) {  // no higher derivatives; point and tangent as far as they go
    for (int i = 0; i <= n; ++i) pt3_zero(&out[i]);
    arc3_eval(arc, t, &out[0], &out[1]);
    return 0;
  }
  int rows = n + 1;
  double* binom = static_cast<double*>(geo_malloc(sizeof(double) * rows * rows));
  if (!binom) {
    for (int i = 0; i <= n; ++i) pt3_zero(&out[i]);
    arc3_eval(arc, t, &out[0], &out[1]);
    return 0;
  }
  geo_binomials(rows, binom);
  for (int k = 0; k <= n; ++k) {
    double x = k <= 2 ? h[k][0] : 0, y = k <= 2 ? h[k][1] : 0, z = k <= 2 ? h[k][2] : 0;
    for (int j = 1; j <= k && j <= 2; ++j) {
      double f = binom[k * rows + j] * h[j][3];
      x -= f * out[k - j].x;
      y -= f * out[k - j].y;
      z -= f * out[k - j].z;
    }
    pt3_set(x / W, y / W, z / W, &out[k]);
  }
  geo_free(binom);
  return 1;
}

}  // namespace

void arc3_mid_pt(const ARC3* arc, PT3* out) {
  double c = pt3_dist(&arc->p0, &arc->p1);
  PT3 m;
  chord_mid(arc, &m);
  pt3_set(m.x + c / 2 * arc->bulge_vec.x, m.y + c / 2 * arc->bulge_vec.y,
          m.z + c / 2 * arc->bulge_vec.z, out);
}

void arc3_mid_ctrl(const ARC3* arc, PT3* q, double* w1) {
  ArcTerms a = arc_terms(arc);
  if (q) {
    double f = a.c / 2 * a.k;
    pt3_set(a.w1 * (arc->p0.x + arc->p1.x) / 2 + f * arc->bulge_vec.x,
            a.w1 * (arc->p0.y + arc->p1.y) / 2 + f * arc->bulge_vec.y,
            a.w1 * (arc->p0.z + arc->p1.z) / 2 + f * arc->bulge_vec.z, q);
  }
  if (w1) *w1 = a.w1;
}

void arc3_weights(const ARC3* arc, double* w1, double* k) {
  ArcTerms a = arc_terms(arc);
  if (w1) *w1 = a.w1;
  if (k) *k = a.k;
}

// --- measures ----------------------------------------------------------------------------------------

double arc3_centre_radius(const ARC3* arc, PT3* centre) {
  ArcTerms a = arc_terms(arc);
  if (!(a.c2 * a.b2 > a.c2 * g_geo_tol)) return -1;  // straight, or NaN
  double b = std::sqrt(a.b2);
  double r = (a.c2 * a.b2 + a.c2) / 4 / (a.c * b);
  PT3 m;
  chord_mid(arc, &m);
  double f = a.c / 4 * (1 - 1 / a.b2);
  const PT3 c{m.x + f * arc->bulge_vec.x, m.y + f * arc->bulge_vec.y, m.z + f * arc->bulge_vec.z};
  if (!std::isfinite(r) || !geo_ops::finite(c)) return -1;  // no finite circle
  if (centre) *centre = c;
  return r;
}

double arc3_radius(const ARC3* arc) { return arc3_centre_radius(arc, nullptr); }

PT3* arc3_centre(const ARC3* arc, PT3* out) {
  return arc3_centre_radius(arc, out) < 0 ? nullptr : out;
}

int arc3_unit_normal(const ARC3* arc, PT3* out) {
  PT3 d;
  pt3_sub(&arc->p1, &arc->p0, &d);
  return pt3_unit_cross(&arc->bulge_vec, &d, out);
}

int arc3_plane(const ARC3* arc, PT3* n, double* dist) {
  PT3 u;
  if (!arc3_unit_normal(arc, &u)) return 1;
  if (n) *n = u;
  if (dist) *dist = pt3_dot(&arc->p0, &u);
  return 0;
}

double arc3_bulge(const ARC3* arc) { return pt3_length(&arc->bulge_vec); }

double arc3_height(const ARC3* arc) {
  return pt3_dist(&arc->p0, &arc->p1) / 2 * arc3_bulge(arc);
}

double arc3_length(const ARC3* arc) {
  double c = pt3_dist(&arc->p0, &arc->p1);
  double b = arc3_bulge(arc);
  if (std::fabs(4 * b) <= g_geo_tol) return c;
  return std::atan(b) * c * (1 + b * b) / b;
}

// --- derived arcs --------------------------------------------------------------------------------------

int arc3_complement(const ARC3* arc, ARC3* out) {
  double b2 = pt3_dot(&arc->bulge_vec, &arc->bulge_vec);
  if (std::fabs(4 * std::sqrt(b2)) <= g_geo_tol) return 0;
  PT3 w;
  pt3_scale(&arc->bulge_vec, -1 / b2, &w);
  PT3 p0 = arc->p1, p1 = arc->p0;
  arc3_set(&p0, &p1, &w, out);
  return 1;
}

void arc3_sub(const ARC3* arc, double a, double b, ARC3* out) {
  PT3 pa, pm, pb;
  ext_point(arc, a, &pa);
  ext_point(arc, (a + b) / 2, &pm);
  ext_point(arc, b, &pb);
  arc3_3pt(&pa, &pm, &pb, out);
}

void arc3_halves(const ARC3* arc, ARC3* first, ARC3* second) {
  PT3 q[5];
  for (int i = 0; i < 5; ++i) arc3_eval(arc, 0.25 * i, &q[i], nullptr);
  arc3_3pt(&q[0], &q[1], &q[2], first);
  arc3_3pt(&q[2], &q[3], &q[4], second);
}

// --- boxes and extremes ----------------------------------------------------------------------------------

int arc3_axis_extremes(const ARC3* arc, int i, double out[2]) {
  return across_axis(arc, i) ? 0 : extremes_with(arc, arc_terms(arc), i, out);
}

void arc3_box(const ARC3* arc, double a, double b, BOX3* box) {
  if (point_like(arc)) {
    box3_from_pt(box, &arc->p1);
    return;
  }
  const ArcTerms terms = arc_terms(arc);
  PT3 p;
  eval_with(arc, terms, a, &p, nullptr);
  box3_from_pt(box, &p);
  box_add_point(box, arc, terms, b);
  box_add_extremes(arc, terms, a, b, box);
}

void arc3_box_extend(const ARC3* arc, double a, double b, BOX3* box) {
  if (point_like(arc)) {
    box3_extend(box, &arc->p1);
    return;
  }
  const ArcTerms terms = arc_terms(arc);
  box_add_point(box, arc, terms, a);
  box_add_point(box, arc, terms, b);
  box_add_extremes(arc, terms, a, b, box);
}

// --- closest point ----------------------------------------------------------------------------------------

// The squared distance on the circle is a ratio of two quadratics in t; its minimising
// interior stationary point is the foot. On a major arc the two stationary points (nearest
// and farthest circle points) crowd together about t = 0.5 as the sweep nears a full turn,
// so they are taken from the circle there.
namespace {

int closest_raw(const ARC3* arc, const PT3* p, double* parm, PT3* foot) {
  ArcTerms a = arc_terms(arc);
  if (!(a.c2 > 0)) {
    if (parm) *parm = 0;
    if (foot) *foot = arc->p0;
    return 1;
  }
  MajorFrame fr;
  if (major_frame(arc, &fr)) {
    PT3 q;
    pt3_sub(p, &fr.c, &q);
    const double x = pt3_dot(&q, &fr.u), y = pt3_dot(&q, &fr.v), h = std::hypot(x, y);
    if (h > g_geo_tol * fr.r) {  // else every circle point is as near: the quadratic decides
      bool found = false;
      double best_t = 0, best_d = 0;
      for (int sign = 1; sign >= -1; sign -= 2) {
        const double cs = sign * x / h, sn = sign * y / h;
        const double t = circle_parm(fr, cs, sn);
        if (!(t >= -g_geo_tol && t <= 1 + g_geo_tol)) continue;
        const double d = std::hypot(x - fr.r * cs, y - fr.r * sn);
        if (!found || d < best_d) {
          found = true;
          best_t = t;
          best_d = d;
        }
      }
      if (!found) return 0;
      best_t = std::fmin(std::fmax(best_t, 0.0), 1.0);
      if (parm) *parm = best_t;
      if (foot) arc3_eval(arc, best_t, foot, nullptr);
      return 1;
    }
  }
  PT3 e0, e1;
  pt3_sub(&arc->p0, p, &e0);
  pt3_sub(&arc->p1, p, &e1);
  double C0 = pt3_dot(&e0, &e0);
  double Wd = a.c2 * a.b2;
  double u = a.c * (a.k / 2) * (pt3_dot(&arc->bulge_vec, &e1) + pt3_dot(&arc->bulge_vec, &e0)) +
             a.w1 * pt3_dot(&e1, &e0);
  double t;
  if (!poly_ratio_min(pt3_dot(&e1, &e1) + C0 - 2 * u, 2 * (u - C0), C0, Wd, -Wd, (a.c2 + Wd) / 4,
                      &t))
    return 0;
  if (parm) *parm = t;
  if (foot) arc3_eval(arc, t, foot, nullptr);
  return 1;
}

}  // namespace

// --- motions ------------------------------------------------------------------------------------------------

void arc3_rotate(ARC3* arc, const PT3* axis_pt, const PT3* axis_dir, double c, double s) {
  pt3_rotate_about_axis(&arc->p0, axis_pt, axis_dir, c, s, &arc->p0);
  pt3_rotate_about_axis(&arc->p1, axis_pt, axis_dir, c, s, &arc->p1);
  pt3_rotate_vector(&arc->bulge_vec, axis_dir, c, s, &arc->bulge_vec);
}

void arc3_transform(ARC3* arc, const XFORM3* xf, int with_end) {
  PT3 m, q0, qm, q1, w;
  arc3_mid_pt(arc, &m);
  xf3_apply(&arc->p0, xf, &q0);
  xf3_apply(&m, xf, &qm);
  xf3_apply(&arc->p1, xf, &q1);
  arc3_bulge_vec(&q0, &qm, &q1, &w);
  arc->p0 = q0;
  arc->bulge_vec = w;
  if (with_end) arc->p1 = q1;
}

// --- arcs as curves over [0, 2] -----------------------------------------------------------------------------

int arc3_curve_derivs(const ARC3* arc, double t, int n, PT3* out) {
  if (n < 0) return 1;
  if (arc->point_circle) {
    if (!arc3_centre(arc, &out[0])) out[0] = arc->p0;
    for (int i = 1; i <= n; ++i) pt3_zero(&out[i]);
    return geo_ops::finite(out[0]);
  }
  if (t > 1) {
    ARC3 comp;
    if (arc3_complement(arc, &comp)) return arc3_derivs(&comp, std::fmin(t, 2.0) - 1, n, out);
    t = 1;
  }
  return arc3_derivs(arc, std::fmax(t, 0.0), n, out);
}

void arc3_curve_eval(const ARC3* arc, double t, PT3* pt, PT3* tan) {
  if (arc->point_circle) {
    if (pt && !arc3_centre(arc, pt)) *pt = arc->p0;
    if (tan) pt3_zero(tan);
    return;
  }
  if (t > 1) {
    ARC3 comp;
    if (arc3_complement(arc, &comp)) {
      arc3_eval(&comp, std::fmin(t, 2.0) - 1, pt, tan);
      return;
    }
    t = 1;
  }
  arc3_eval(arc, std::fmax(t, 0.0), pt, tan);
}

double arc3_curve_length(const ARC3* arc, double a, double b) {
  if (arc->point_circle) return 0;
  int a0 = std::fabs(a) <= g_geo_len_tol;
  if (a0 && std::fabs(b - 1) <= g_geo_len_tol) return arc3_length(arc);
  if (a0 && std::fabs(b - 2) <= g_geo_len_tol) {
    ARC3 comp;
    double l = arc3_length(arc);
    return arc3_complement(arc, &comp) ? l + arc3_length(&comp) : l;
  }
  ARC3 sub;
  arc3_sub(arc, a, b, &sub);
  return arc3_length(&sub);
}

void arc3_curve_box(const ARC3* arc, int full, BOX3* box) {
  if (!full) {
    arc3_box(arc, 0, 1, box);
    return;
  }
  PT3 centre, n;
  double r = arc3_centre_radius(arc, &centre);
  if (r < 0 || !arc3_unit_normal(arc, &n)) {
    box3_from_pt(box, &arc->p0);
    box3_extend(box, &arc->p1);
    return;
  }
  box3_circle(box, &centre, r, &n);
}

double arc3_curve_radius(const ARC3* arc) { return arc->point_circle ? 0 : arc3_radius(arc); }

double arc3_curve_bulge(const ARC3* arc) { return arc->point_circle ? 0 : arc3_bulge(arc); }

int arc3_normal(const ARC3* arc, PT3* out) {
  if (arc->point_circle) return 0;
  return arc3_unit_normal(arc, out);
}

PT3* arc3_curve_centre(const ARC3* arc, PT3* out) { return arc3_centre(arc, out); }

int arc3_curve_plane(const ARC3* arc, PT3* n, double* dist) { return arc3_plane(arc, n, dist); }
