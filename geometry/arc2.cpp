// 2D arcs in bulge form.
//
// An arc {p0, b, p1} is the rational quadratic with homogeneous controls (p0, 1),
// (w M + (k/2)(dy, -dx), w) and (p1, 1), where d = p1 - p0, M the chord midpoint,
// k = 2b / (1 + b^2) and w = (1 - b^2) / (1 + b^2). Parameters in (1, 2] run over the
// complement {p1, 1/b, p0}. A straight arc (abs(4b) <= g_geo_tol) has no centre and no
// complement; extended parameters on it are clamped to [0, 1].
// Sections: helpers, records, constructions, measures, evaluation and projection, boxes and
// axis extremes, offsets, derivative machinery.
#include "geometry/arc2.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "geometry/solve.h"
#include "geometry/vec_ops.h"

GEO_CACHE g_arc2_cache = {nullptr, 0, 0, sizeof(ARC2)};

namespace {

// --- helpers ---------------------------------------------------------------------------------

bool is_straight(double b) {
  return std::fabs(4 * b) <= g_geo_tol;
}

// The chord length is computed only where it is used: the evaluation paths need none.
struct ArcFrame {
  double dx, dy, k, w, b;
  PT2 mid;
  double chord() const { return std::hypot(dx, dy); }
};

ArcFrame frame_of(const ARC2* arc) {
  ArcFrame f;
  f.b = arc->bulge;
  f.dx = arc->p1.x - arc->p0.x;
  f.dy = arc->p1.y - arc->p0.y;
  double bb = 1 + f.b * f.b;
  f.k = 2 * f.b / bb;
  f.w = (1 - f.b * f.b) / bb;
  f.mid = {(arc->p0.x + arc->p1.x) / 2, (arc->p0.y + arc->p1.y) / 2};
  return f;
}

// Homogeneous control points (x, y, weight) relative to the arc's nearer end point: t <= 0.5
// from p0, else from p1 (*origin). Working relative to an end point keeps the precision of
// large arcs far from the origin, whose weight sum is small near t = 0.5, and returns the
// end points exactly.
void ctrl_net(const ARC2* arc, double t, PT3 h[3], PT2* origin) {
  ArcFrame f = frame_of(arc);
  double hx = f.dx / 2, hy = f.dy / 2;  // midpoint relative to p0
  if (t <= 0.5) {
    *origin = arc->p0;
    h[0] = {0, 0, 1.0};
    h[1] = {f.w * hx + f.k / 2 * f.dy, f.w * hy - f.k / 2 * f.dx, f.w};
    h[2] = {f.dx, f.dy, 1.0};
  } else {
    *origin = arc->p1;
    h[0] = {-f.dx, -f.dy, 1.0};
    h[1] = {-f.w * hx + f.k / 2 * f.dy, -f.w * hy - f.k / 2 * f.dx, f.w};
    h[2] = {0, 0, 1.0};
  }
}

// The complement's geometry; valid only for a curved arc.
ARC2 complement_of(const ARC2* arc) {
  ARC2 c;
  c.p0 = arc->p1;
  c.p1 = arc->p0;
  c.bulge = 1.0 / arc->bulge;
  c.point_circle = arc->point_circle;
  return c;
}

// The point a point circle stands for: its centre, or the chord midpoint when straight.
PT2 stand_in_point(const ARC2* arc) {
  PT2 c;
  if (arc2_centre(arc, &c)) return c;
  return {(arc->p0.x + arc->p1.x) / 2, (arc->p0.y + arc->p1.y) / 2};
}

// Upper end of an extended range usable on this arc.
double clamp_ext(const ARC2* arc, double t) {
  double hi = is_straight(arc->bulge) ? 1.0 : 2.0;
  if (t < 0) return 0;
  if (t > hi) return hi;
  return t;
}

double sub_length(const ARC2* arc, double a, double c) {
  ARC2 s;
  arc2_sub(arc, a, c, &s);
  return arc2_length(&s);
}

// Per-call work array from the shared allocator.
template <typename T>
struct Work {
  T* p;
  explicit Work(int n) : p(static_cast<T*>(geo_malloc(sizeof(T) * static_cast<size_t>(n)))) {}
  ~Work() { geo_free(p); }
  Work(const Work&) = delete;
  Work& operator=(const Work&) = delete;
};

// Angle turned from p0 at parameter t (signed like the bulge).
double turn_at(double b, double t) {
  return 2 * std::atan(b) + 2 * std::atan(b * (2 * t - 1));
}

// Beyond a semicircle the parameter crowds towards the ends (the arc passes most of its sweep
// within about 1/b of them), so the stationary parameters of a nearly closed arc are not
// resolved by the solver's tolerance. There the four axis points of the circle are tested by
// the angle they lie at instead, and added exactly.
void add_axis_points_by_angle(const ARC2* arc, double a, double c, BOX2* box) {
  PT2 ctr;
  if (!arc2_centre(arc, &ctr)) return;
  double r = arc2_radius(arc), dir = arc->bulge > 0 ? 1.0 : -1.0;
  double from = std::fabs(turn_at(arc->bulge, a)), to = std::fabs(turn_at(arc->bulge, c));
  double start = std::atan2(arc->p0.y - ctr.y, arc->p0.x - ctr.x);
  const PT2 axis_pts[4] = {
      {ctr.x + r, ctr.y}, {ctr.x, ctr.y + r}, {ctr.x - r, ctr.y}, {ctr.x, ctr.y - r}};
  for (int i = 0; i < 4; ++i) {
    double turn = std::remainder(dir * (i * GEO_HALF_PI - start), GEO_TWO_PI);
    if (turn < 0) turn += GEO_TWO_PI;
    if (turn >= from - g_geo_tol && turn <= to + g_geo_tol) box2_extend(box, &axis_pts[i]);
  }
}

void add_stationary(const ARC2* arc, double a, double c, BOX2* box) {
  if (std::fabs(arc->bulge) > 1) {
    add_axis_points_by_angle(arc, a, c, box);
    return;
  }
  for (int axis = 0; axis < 2; ++axis) {
    double u[2];
    int n = arc2_axis_parms(arc, axis, u);
    for (int i = 0; i < n; ++i) {
      if (u[i] < a - g_geo_tol || u[i] > c + g_geo_tol) continue;
      PT2 p;
      arc2_eval(arc, u[i], &p, nullptr);
      box2_extend(box, &p);
    }
  }
}

}  // namespace

// --- records ---------------------------------------------------------------------------------

ARC2* arc2_alloc() {
  return static_cast<ARC2*>(geo_cache_alloc(&g_arc2_cache));
}

void arc2_free(ARC2* arc) {
  if (arc) geo_cache_free(arc, &g_arc2_cache, nullptr);
}

void arc2_set(const PT2* p0, const PT2* p1, double bulge, ARC2* out) {
  PT2 a = *p0, b = *p1;
  out->p0 = a;
  out->p1 = b;
  out->bulge = bulge;
  out->point_circle = 0;
}

void arc2_copy(const ARC2* src, ARC2* dst) {
  if (src != dst) *dst = *src;
}

ARC2 arc2_segment_geometry(const ARC2* seg) {
  ARC2 a;
  a.p0 = seg->p0;
  a.bulge = seg->bulge;
  a.p1 = seg->p1;
  a.point_circle = 0;
  return a;
}

ARC2* arc2_dup(const ARC2* arc) {
  ARC2* a = arc2_alloc();
  if (a) *a = *arc;
  return a;
}

void arc2_get(const ARC2* arc, PT2* p0, PT2* p1, double* bulge) {
  if (p0) *p0 = arc->p0;
  if (p1) *p1 = arc->p1;
  if (bulge) *bulge = arc->bulge;
}

int arc2_is_straight(const ARC2* arc) {
  return is_straight(arc->bulge) ? 1 : 0;
}

int arc2_is_point_circle(const ARC2* arc) {
  return arc->point_circle;
}

ARC2* arc2_set_circle(const PT2* centre, double r, ARC2* out) {
  PT2 c = *centre;
  int point = std::fabs(r) <= g_geo_len_tol;
  if (point) r = 0.1 * geo_tol_ratio();
  out->p0 = {c.x + r, c.y};
  out->p1 = {c.x - r, c.y};
  out->bulge = 1.0;
  out->point_circle = point;
  return out;
}

ARC2* arc2_new_circle(const PT2* centre, double r) {
  ARC2* a = arc2_alloc();
  if (a) arc2_set_circle(centre, r, a);
  return a;
}

ARC2* arc2_new_tan(const PT2* p0, const PT2* tangent, const PT2* p1) {
  ARC2 tmp;
  if (!arc2_from_tan(p0, tangent, p1, &tmp)) return nullptr;
  tmp.point_circle = 0;
  ARC2* a = arc2_alloc();
  if (a) *a = tmp;
  return a;
}

ARC2* arc2_new_end_tan(const PT2* p0, const PT2* p1, const PT2* end_tangent) {
  PT2 back = {-end_tangent->x, -end_tangent->y};
  ARC2* a = arc2_new_tan(p1, &back, p0);
  if (a) arc2_reverse(a, a);
  return a;
}

// --- constructions ---------------------------------------------------------------------------

ARC2* arc2_from_tan(const PT2* p0, const PT2* tangent, const PT2* p1, ARC2* out) {
  double dx = p1->x - p0->x, dy = p1->y - p0->y;
  double tx = tangent->x, ty = tangent->y;
  PT2 a = *p0, b = *p1;
  out->p0 = a;
  out->p1 = b;
  out->bulge = 0;
  if (std::fabs(dx) <= g_geo_len_tol && std::fabs(dy) <= g_geo_len_tol) return nullptr;
  if (std::fabs(tx) <= g_geo_len_tol && std::fabs(ty) <= g_geo_len_tol) return nullptr;
  double lt = std::hypot(dx, dy) * std::hypot(tx, ty);
  double den = lt + (dx * tx + dy * ty);
  // p1 straight behind p0 along the tangent: only a full circle would leave that way.
  if (den <= g_geo_tol * lt) return nullptr;
  out->bulge = -(dx * ty - dy * tx) / den;
  return out;
}

ARC2* arc2_3pt(const PT2* p0, const PT2* pm, const PT2* p1, ARC2* out) {
  if (pt2_coincide(p0, p1)) return nullptr;
  double u, v;
  pt2_chord_coords(p0, p1, pm, &u, &v);
  double b = 0;
  if (std::fabs(v) > g_geo_tol) {
    double c = u * (1 - u) - v * v;
    b = -v / (std::sqrt(v * v + c * c) + c);
  }
  PT2 a = *p0, e = *p1;
  if (!geo_ops::finite(a) || !geo_ops::finite(e) || !std::isfinite(b)) return nullptr;
  out->p0 = a;
  out->p1 = e;
  out->bulge = b;
  return out;
}

ARC2* arc2_from_centre(const PT2* p0, const PT2* p1, const PT2* centre, int dir, ARC2* out) {
  PT2 u0, u1;
  pt2_sub(p0, centre, &u0);
  pt2_sub(p1, centre, &u1);
  double r2 = pt2_dot(&u0, &u0);
  if (std::fabs(r2 - pt2_dot(&u1, &u1)) > g_geo_len_tol) return nullptr;
  double s = r2 + pt2_dot(&u0, &u1);
  PT2 mid;
  if (std::fabs(s) <= r2 * g_geo_tol) {  // p1 opposite p0
    if (dir == 1)
      mid = {centre->x - u0.y, centre->y + u0.x};
    else
      mid = {centre->x + u0.y, centre->y - u0.x};
  } else {
    double e = std::sqrt(r2 / (2 * s));
    if ((dir == 1) != (pt2_cross(&u0, &u1) > 0)) e = -e;
    mid = {centre->x + e * (u0.x + u1.x), centre->y + e * (u0.y + u1.y)};
  }
  return arc2_3pt(p0, &mid, p1, out);
}

ARC2* arc2_round_corner(const PT2* point, double d, const PT2* tangent_in, const PT2* tangent_out,
                        ARC2* out) {
  PT2 u, v;
  if (!pt2_unit(tangent_in, &u) || !pt2_unit(tangent_out, &v)) return nullptr;
  PT2 p = *point;
  out->p0 = {p.x + d * u.y, p.y - d * u.x};
  out->p1 = {p.x + d * v.y, p.y - d * v.x};
  double c = pt2_dot(&u, &v), s = pt2_cross(&u, &v);
  if (c >= 0)
    out->bulge = s / (std::sqrt(2 * (c + 1)) + (c + 1));
  else
    out->bulge = (std::sqrt(2 * (1 - c)) - s) / (1 - c);
  return out;
}

ARC2* arc2_complement(const ARC2* arc, ARC2* out) {
  if (is_straight(arc->bulge)) return nullptr;
  ARC2 c = complement_of(arc);
  out->p0 = c.p0;
  out->p1 = c.p1;
  out->bulge = c.bulge;
  return out;
}

ARC2* arc2_complement_to(const ARC2* src, ARC2* dst) {
  int flag = src->point_circle;
  if (!arc2_complement(src, dst)) return nullptr;
  dst->point_circle = flag;
  return dst;
}

ARC2* arc2_reverse_to(const ARC2* src, ARC2* dst) {
  int flag = src->point_circle;
  arc2_reverse(src, dst);
  dst->point_circle = flag;
  return dst;
}

ARC2* arc2_reverse(const ARC2* src, ARC2* dst) {
  PT2 a = src->p0, b = src->p1;
  double bulge = src->bulge;
  dst->p0 = b;
  dst->p1 = a;
  dst->bulge = -bulge;
  return dst;
}

ARC2* arc2_sub(const ARC2* arc, double a, double c, ARC2* out) {
  PT2 q0, q1;
  arc2_eval(arc, a, &q0, nullptr);
  arc2_eval(arc, c, &q1, nullptr);
  double b = arc2_sub_bulge(arc->bulge, a, c);
  out->p0 = q0;
  out->p1 = q1;
  out->bulge = b;
  return geo_ops::finite(q0) && geo_ops::finite(q1) && std::isfinite(b) ? out : nullptr;
}

// b (s1 - s0) / (sqrt(X Y) + Z) with X = b^2 s1^2 + 1, Y = b^2 s0^2 + 1, Z = b^2 s0 s1 + 1.
// When Z < 0 (a sub-arc beyond a semicircle) the denominator cancels; since
// X Y - Z^2 = b^2 (s1 - s0)^2 the same value is (sqrt(X Y) - Z) / (b (s1 - s0)).
double arc2_sub_bulge(double b, double a, double c) {
  double s0 = 2 * a - 1, s1 = 2 * c - 1, bb = b * b;
  double root = std::sqrt((bb * s1 * s1 + 1) * (bb * s0 * s0 + 1)), z = bb * s0 * s1 + 1;
  if (z >= 0) return b * (s1 - s0) / (root + z);
  return (root - z) / (b * (s1 - s0));
}

double arc2_parm_at_angle(double phi, double b) {
  double sh = std::sin(phi / 2), ch = std::cos(phi / 2);
  return sh * (b * b + 1) / (2 * b * (ch + b * sh));
}

double arc2_sub_parm_to_parent(double b, double s, double a, double c) {
  double g0 = std::sqrt(b * b * (2 * a - 1) * (2 * a - 1) + 1);
  double g1 = std::sqrt(b * b * (2 * c - 1) * (2 * c - 1) + 1);
  double w0 = (1 - s) / g0, w1 = s / g1;
  return (a * w0 + c * w1) / (w0 + w1);
}

void arc2_translate(const ARC2* src, const PT2* v, ARC2* dst) {
  PT2 dv = *v;
  ARC2 a = *src;
  a.p0.x += dv.x;
  a.p0.y += dv.y;
  a.p1.x += dv.x;
  a.p1.y += dv.y;
  *dst = a;
}

void arc2_rotate(const ARC2* src, const PT2* centre, double c, double s, ARC2* dst) {
  ARC2 a = *src;
  PT2 ctr = *centre;
  pt2_rotate_about_cs(&src->p0, &ctr, c, s, &a.p0);
  pt2_rotate_about_cs(&src->p1, &ctr, c, s, &a.p1);
  *dst = a;
}

// --- chord-derived quantities ----------------------------------------------------------------

void arc2_start_tangent(const ARC2* arc, PT2* out) {
  ArcFrame f = frame_of(arc);
  *out = {f.dx * f.w + f.dy * f.k, -f.dx * f.k + f.dy * f.w};
}

void arc2_end_tangent(const ARC2* arc, PT2* out) {
  ArcFrame f = frame_of(arc);
  *out = {f.dx * f.w - f.dy * f.k, f.dx * f.k + f.dy * f.w};
}

void arc2_bulge_vec(const ARC2* arc, PT2* out) {
  ArcFrame f = frame_of(arc);
  double L = f.chord();
  if (L == 0) {
    *out = {0, 0};
    return;
  }
  *out = {f.b * f.dy / L, -f.b * f.dx / L};
}

double geo_bulge_angle(double bulge) {
  return 4 * std::atan(bulge);
}

// --- measures --------------------------------------------------------------------------------

PT2* arc2_centre(const ARC2* arc, PT2* out) {
  double b = arc->bulge;
  if (is_straight(b)) return nullptr;
  ArcFrame f = frame_of(arc);
  double h = (1 - b * b) / (4 * b);
  *out = {f.mid.x - h * f.dy, f.mid.y + h * f.dx};
  return out;
}

double arc2_radius(const ARC2* arc) {
  double b = arc->bulge;
  if (is_straight(b)) return -1;
  ArcFrame f = frame_of(arc);
  return f.chord() * (1 + b * b) / (4 * std::fabs(b));
}

double arc2_radius_pc(const ARC2* arc) {
  return arc->point_circle ? 0.0 : arc2_radius(arc);
}

double arc2_sweep_pc(const ARC2* arc, double a, double c) {
  return arc->point_circle ? 0.0 : arc2_sweep(arc, a, c);
}

int arc2_dir(const ARC2* arc) {
  if (arc->point_circle) return 0;
  return arc->bulge > 0 ? 1 : -1;
}

double arc2_length(const ARC2* arc) {
  ArcFrame f = frame_of(arc);
  double L = f.chord();
  if (is_straight(f.b)) return L;
  return L * std::atan(f.b) * (f.b * f.b + 1) / f.b;
}

double arc2_curvature(const ARC2* arc) {
  ArcFrame f = frame_of(arc);
  double L = f.chord();
  if (L <= g_geo_len_tol) return 0;
  return 4 * f.b / (L * (f.b * f.b + 1));
}

int arc2_curvature_pc(const ARC2* arc, double* out) {
  if (arc->point_circle) return 0;
  *out = arc2_curvature(arc);
  return 1;
}

double arc2_sweep(const ARC2* arc, double a, double c) {
  double b = arc->bulge;
  if (std::fabs(a) <= g_geo_tol && std::fabs(c - 1) <= g_geo_tol)
    return std::fabs(4 * std::atan(b));
  if (is_straight(b)) return std::fabs(4 * std::atan(arc2_sub_bulge(b, a, std::fmin(c, 1.0))));
  if (std::fabs(a) <= g_geo_tol && std::fabs(c - 2) <= g_geo_tol) return GEO_TWO_PI;
  if (c <= 1) return std::fabs(4 * std::atan(arc2_sub_bulge(b, a, c)));
  if (a >= 1) return std::fabs(4 * std::atan(arc2_sub_bulge(1 / b, a - 1, c - 1)));
  return std::fabs(4 * std::atan(arc2_sub_bulge(b, a, 1)) +
                   4 * std::atan(arc2_sub_bulge(1 / b, 0, c - 1)));
}

double arc2_length_ext(const ARC2* arc, double a, double c) {
  if (arc->point_circle) return 0;
  a = clamp_ext(arc, a);
  c = clamp_ext(arc, c);
  bool a0 = std::fabs(a) <= g_geo_len_tol;
  if (a0 && std::fabs(c - 1) <= g_geo_len_tol) return arc2_length(arc);
  ARC2 comp = complement_of(arc);
  if (a0 && std::fabs(c - 2) <= g_geo_len_tol) return arc2_length(arc) + arc2_length(&comp);
  if (c < 1) return sub_length(arc, a, c);
  if (a > 1) return sub_length(&comp, a - 1, c - 1);
  double tail = c > 1 ? sub_length(&comp, 0, c - 1) : 0.0;
  return tail + sub_length(arc, a, 1);
}

// --- evaluation and projection ---------------------------------------------------------------

// The rational form written so that nothing cancels for arcs near a full circle, where the
// weight w tends to -1: with v = 1 + w = 2 / (1 + b^2) and q = perp(d) = (dy, -dx),
//   W(t) = (1 - 2t)^2 + 2 t (1 - t) v
//   C(t) - p0 = (t ((1 - t) v + 2t - 1) d + t (1 - t) k q) / W
//   C(t) - p1 = ((1 - t) (2t - 1 - t v) d + t (1 - t) k q) / W
// The point is taken from the nearer end, so both ends are returned exactly.
void arc2_eval(const ARC2* arc, double t, PT2* pt, PT2* deriv) {
  ArcFrame f = frame_of(arc);
  double v = 2 / (1 + f.b * f.b);
  double s = 1 - t, ts = t * s, u = 1 - 2 * t;
  double wt = u * u + 2 * ts * v;
  double qx = f.dy, qy = -f.dx;
  double cd = t * (s * v - u);  // d coefficient from p0
  PT2 c0 = {(cd * f.dx + ts * f.k * qx) / wt, (cd * f.dy + ts * f.k * qy) / wt};
  if (deriv) {
    double dcd = u * v + 4 * t - 1;  // derivatives of the numerator and the weight
    double dax = dcd * f.dx + u * f.k * qx, day = dcd * f.dy + u * f.k * qy;
    double dw = -2 * u * (2 - v);
    *deriv = {(dax - dw * c0.x) / wt, (day - dw * c0.y) / wt};
  }
  if (!pt) return;
  if (t <= 0.5) {
    *pt = {arc->p0.x + c0.x, arc->p0.y + c0.y};
  } else {
    double ce = s * (-u - t * v);  // d coefficient from p1
    *pt = {arc->p1.x + (ce * f.dx + ts * f.k * qx) / wt,
           arc->p1.y + (ce * f.dy + ts * f.k * qy) / wt};
  }
}

namespace {

int eval_derivs_unchecked(const ARC2* arc, double t, int n, PT2* out) {
  if (n < 0) return 0;
  if (n <= 1) {
    arc2_eval(arc, t, &out[0], n == 1 ? &out[1] : nullptr);
    return 1;
  }
  PT3 h[3];
  PT2 o;  // the point comes from arc2_eval below
  ctrl_net(arc, t, h, &o);
  PT3 coeffs[3] = {
      h[0],
      {2 * (h[1].x - h[0].x), 2 * (h[1].y - h[0].y), 2 * (h[1].z - h[0].z)},
      {h[0].x - 2 * h[1].x + h[2].x, h[0].y - 2 * h[1].y + h[2].y, h[0].z - 2 * h[1].z + h[2].z}};
  Work<PT3> hom(n + 1);
  if (!hom.p) return 0;
  geo_quad_hom_derivs(coeffs, t, n, hom.p);
  // Near a full circle the weight at mid-range is about 1 / b^2 and would fail the rational
  // step's zero test. Scaling the homogeneous form by a constant leaves the curve and its
  // derivatives unchanged, so it is divided by the weight at t, taken in the non-cancelling
  // form (1 - 2t)^2 + 2 t (1 - t) (1 + w), which is positive for every t.
  double v = 2 / (1 + arc->bulge * arc->bulge), u = 1 - 2 * t;
  double wt = u * u + 2 * t * (1 - t) * v;
  hom.p[0].z = wt;
  for (int i = 0; i <= n; ++i) hom.p[i] = {hom.p[i].x / wt, hom.p[i].y / wt, hom.p[i].z / wt};
  if (!geo_rat_derivs(hom.p, n, out)) return 0;
  // Point and first derivative from the evaluation that keeps full precision.
  arc2_eval(arc, t, &out[0], &out[1]);
  return 1;
}

}  // namespace

// A NaN or unbounded parameter, or a bulge with no finite circle, fails.
int arc2_eval_derivs(const ARC2* arc, double t, int n, PT2* out) {
  return eval_derivs_unchecked(arc, t, n, out) && geo_ops::finite(out, n + 1);
}

void arc2_eval_ext(const ARC2* arc, double t, PT2* pt, PT2* deriv) {
  t = clamp_ext(arc, t);
  PT2 p;
  if (t <= 1) {
    arc2_eval(arc, t, &p, deriv);
  } else {
    ARC2 comp = complement_of(arc);
    arc2_eval(&comp, t - 1, &p, deriv);
  }
  if (arc->point_circle) p = stand_in_point(arc);
  if (pt) *pt = p;
}

int arc2_eval_derivs_ext(const ARC2* arc, double t, int n, PT2* out) {
  if (n < 0) return 0;
  if (arc->point_circle) {
    out[0] = stand_in_point(arc);
    for (int i = 1; i <= n; ++i) out[i] = {0, 0};
    return 1;
  }
  t = clamp_ext(arc, t);
  if (t <= 1 && n <= 1) {  // the point and first derivative as arc2_eval_derivs takes them
    arc2_eval(arc, t, &out[0], n == 1 ? &out[1] : nullptr);
    return geo_ops::finite(out, n + 1);
  }
  if (t <= 1) return arc2_eval_derivs(arc, t, n, out);
  ARC2 comp = complement_of(arc);
  return arc2_eval_derivs(&comp, t - 1, n, out);
}

// Fails for a bulge, chord or query point that gives no finite foot.
int arc2_project(const ARC2* arc, const PT2* q, double* t, PT2* foot) {
  ArcFrame f = frame_of(arc);
  double L = f.chord();
  if (L == 0) return 0;  // no chord to measure against
  if (!std::isfinite(L) || !std::isfinite(f.w) || !std::isfinite(f.k) || !geo_ops::finite(*q))
    return 0;
  double u, v;
  pt2_chord_coords(&arc->p0, &arc->p1, q, &u, &v);
  double e = u - 0.5;
  double D = f.w * u - f.k * v;
  double a = D * D - 2 * f.w * e * D + e * e;
  if (a < -g_geo_tol) return 0;
  // a is a squared length in chords: a tolerance on it would send every point within a
  // thousandth of the chord from the centre to one foot.
  double g = (a > 0 ? std::sqrt(a) : 0.0) + D - e;
  double tt;
  if (std::fabs(g) <= g_geo_tol) {
    PT2 c;
    bool at_centre = arc2_centre(arc, &c) && pt2_coincide(q, &c);
    if (std::fabs(D) > g_geo_tol || at_centre) {
      *t = 0.5;
      return 0;
    }
    tt = 1 / (1 - f.w);
  } else {
    tt = D / g;
  }
  *t = tt;
  if (!(tt >= -g_geo_tol && tt <= 1 + g_geo_tol)) return 0;  // also NaN
  PT2 at;
  arc2_eval(arc, tt, &at, nullptr);
  if (!geo_ops::finite(at)) return 0;
  if (foot) *foot = at;
  return 1;
}

int arc2_project_ext(const ARC2* arc, double a, double c, const PT2* q, double* t, PT2* foot) {
  double lo = a - g_geo_tol, hi = c + g_geo_tol;
  if (c <= 1) {
    double t1;
    if (arc2_project(arc, q, &t1, foot)) {
      *t = t1;
      return lo <= t1 && t1 <= hi;
    }
  } else {
    double t1 = 0, t2 = 0;
    PT2 f1, f2;
    bool ok1 = a < 1 && arc2_project(arc, q, &t1, &f1) && lo <= t1 && t1 <= hi;
    bool ok2 = false;
    if (!is_straight(arc->bulge)) {
      ARC2 comp = complement_of(arc);
      // The complement's end is p0 again: left to the arc when the arc reaches it, but the
      // range's end t = 2 when the range starts past 0.
      ok2 = arc2_project(&comp, q, &t2, &f2) && lo <= t2 + 1 && t2 + 1 <= hi &&
            (t2 <= 1 - g_geo_tol || !ok1);
    }
    if (ok1 && ok2 && pt2_dist(&f2, q) < pt2_dist(&f1, q)) ok1 = false;
    if (ok1 || ok2) {
      *t = ok1 ? t1 : t2 + 1;
      if (foot) *foot = ok1 ? f1 : f2;
      return 1;
    }
  }
  PT2 ctr;
  if (arc2_centre(arc, &ctr) && pt2_coincide(q, &ctr)) {
    *t = (a + c) / 2;
    if (foot) arc2_eval_ext(arc, *t, foot, nullptr);
    return 1;
  }
  return 0;
}

// --- boxes and axis extremes -----------------------------------------------------------------

namespace {

// Axis-stationary parameters of an arc beyond a semicircle, from the angles of the circle's
// axis points: there the roots of the derivative crowd towards t = 0.5 and the solver's
// tolerance merges or misplaces them. The parameter at turn phi from p0 inverts
// phi = 2 atan(b) + 2 atan(b (2t - 1)).
int axis_parms_by_angle(const ARC2* arc, int axis, double out[2]) {
  PT2 ctr;
  if (!arc2_centre(arc, &ctr)) return 0;
  double b = arc->bulge, dir = b > 0 ? 1.0 : -1.0;
  double start = std::atan2(arc->p0.y - ctr.y, arc->p0.x - ctr.x);
  int count = 0;
  for (int i = 0; i < 2; ++i) {
    double axis_angle = (axis == 0 ? 0.0 : GEO_HALF_PI) + i * GEO_PI;
    double turn = std::remainder(dir * (axis_angle - start), GEO_TWO_PI);
    if (turn < 0) turn += GEO_TWO_PI;
    // A point just before p0 wraps to a turn near 2pi; try it just below 0 as well.
    for (double phi : {turn, turn - GEO_TWO_PI}) {
      double x = dir * phi / 2 - std::atan(b);
      if (std::fabs(x) >= GEO_HALF_PI) continue;  // on the far side of the circle
      double t = (std::tan(x) / b + 1) / 2;
      if (t >= -g_geo_tol && t <= 1 + g_geo_tol) {
        out[count++] = t;
        break;
      }
    }
  }
  if (count == 2 && out[1] < out[0]) std::swap(out[0], out[1]);
  return count;
}

}  // namespace

int arc2_axis_parms(const ARC2* arc, int axis, double out[2]) {
  if (std::fabs(arc->bulge) > 1) return axis_parms_by_angle(arc, axis, out);
  ArcFrame f = frame_of(arc);
  double r = axis == 0 ? f.dx : f.dy;
  double m = axis == 0 ? -f.dy : f.dx;
  double roots[2];
  int n = poly_solve2_bernstein(f.w * r - f.k * m, r, f.w * r + f.k * m, roots, nullptr);
  int count = 0;
  for (int i = 0; i < n; ++i)
    if (roots[i] >= -g_geo_tol && roots[i] <= 1 + g_geo_tol) out[count++] = roots[i];
  return count;
}

int extreme_rec_append(DML_LIST* list, double t, int piece, double coord, int side) {
  auto* rec = static_cast<EXTREME_REC*>(geo_malloc(sizeof(EXTREME_REC)));
  if (!rec) return 0;
  *rec = {t, piece, coord, side};
  if (dml_append(list, rec)) return 1;
  geo_free(rec);
  return 0;
}

int arc2_axis_extremes(const ARC2* arc, double a, double c, int axis, DML_LIST* list) {
  if (is_straight(arc->bulge)) return 0;
  PT2 ctr;
  arc2_centre(arc, &ctr);
  double r = arc2_radius_pc(arc);
  int added = 0;
  for (int side = 1; side >= -1; side -= 2) {
    PT2 q = ctr;
    if (axis == 0)
      q.x += side * r;
    else
      q.y += side * r;
    double t;
    if (!arc2_project_ext(arc, a, c, &q, &t, nullptr)) continue;
    if (!extreme_rec_append(list, t, t > 1 ? 1 : 0, axis == 0 ? q.x : q.y, side)) return -1;
    ++added;
  }
  return added;
}

void arc2_box(const ARC2* arc, double a, double c, BOX2* box) {
  PT2 p;
  arc2_eval(arc, a, &p, nullptr);
  box2_from_pt(box, &p);
  arc2_eval(arc, c, &p, nullptr);
  box2_extend(box, &p);
  add_stationary(arc, a, c, box);
}

void arc2_box_extend(const ARC2* arc, double a, double c, BOX2* box) {
  PT2 p;
  arc2_eval(arc, a, &p, nullptr);
  box2_extend(box, &p);
  arc2_eval(arc, c, &p, nullptr);
  box2_extend(box, &p);
  add_stationary(arc, a, c, box);
}

void arc2_box_ext(const ARC2* arc, double a, double c, BOX2* box) {
  if (arc->point_circle) {
    PT2 p = stand_in_point(arc);
    box2_from_pt(box, &p);
    return;
  }
  if (is_straight(arc->bulge)) {
    arc2_box(arc, clamp_ext(arc, a), clamp_ext(arc, c), box);
    return;
  }
  if (c > 1 + g_geo_tol) {
    PT2 ctr;
    arc2_centre(arc, &ctr);
    double r = arc2_radius(arc);
    box2_from_centre(box, &ctr, 2 * r, 2 * r);
    return;
  }
  arc2_box(arc, a, c, box);
}

// --- offsets ---------------------------------------------------------------------------------

int arc2_offset_raw(const ARC2* arc, double d, ARC2* out) {
  ArcFrame f = frame_of(arc);
  if (std::fabs(f.dx) <= g_geo_len_tol && std::fabs(f.dy) <= g_geo_len_tol) return 0;
  double s = d / f.chord();
  ARC2 o = *arc;
  o.p0.x += s * (f.w * f.dy - f.k * f.dx);
  o.p0.y += s * (-f.w * f.dx - f.k * f.dy);
  o.p1.x += s * (f.w * f.dy + f.k * f.dx);
  o.p1.y += s * (-f.w * f.dx + f.k * f.dy);
  *out = o;
  return s * f.k > g_geo_tol - 0.5;
}

int arc2_offset(const ARC2* arc, double d, ARC2* out) {
  if (arc->point_circle) {
    double r = arc->bulge > 0 ? d : -d;
    if (r <= 0) return 0;
    arc2_concentric(arc, r, out);
    out->point_circle = 0;
    return 1;
  }
  ARC2 o;
  int ok = arc2_offset_raw(arc, d, &o);
  if (ok && is_straight(o.bulge)) {  // a straight segment just moves sideways
    o.point_circle = 0;
    *out = o;
    return 1;
  }
  if (ok && arc2_radius(&o) > g_geo_len_tol) {
    o.point_circle = 0;
    *out = o;
    return 1;
  }
  ARC2 keep = *arc;
  keep.point_circle = 1;
  *out = keep;
  return 1;
}

ARC2* arc2_concentric(const ARC2* arc, double r, ARC2* out) {
  ARC2 o = *arc;
  PT2 ctr;
  if (arc2_centre(arc, &ctr)) {
    double f = r / arc2_radius(arc);
    o.p0 = {ctr.x + f * (arc->p0.x - ctr.x), ctr.y + f * (arc->p0.y - ctr.y)};
    o.p1 = {ctr.x + f * (arc->p1.x - ctr.x), ctr.y + f * (arc->p1.y - ctr.y)};
  }
  *out = o;
  return out;
}

// --- derivative machinery --------------------------------------------------------------------

int geo_rat_derivs(const PT3* hom, int n, PT2* out) {
  if (n < 0) return 0;
  double w = hom[0].z;
  if (std::fabs(w) <= g_geo_tol) return 0;
  if (n == 0) {
    out[0] = {hom[0].x / w, hom[0].y / w};
    return 1;
  }
  int rows = n + 1;
  Work<double> binom(rows * rows);
  if (!binom.p) return 0;
  geo_binomials(rows, binom.p);
  for (int k = 0; k <= n; ++k) {
    double x = hom[k].x, y = hom[k].y;
    for (int j = 1; j <= k; ++j) {
      double cw = binom.p[k * rows + j] * hom[j].z;
      x -= cw * out[k - j].x;
      y -= cw * out[k - j].y;
    }
    out[k] = {x / w, y / w};
  }
  return 1;
}

void geo_quad_hom_derivs(const PT3* coeffs, double t, int n, PT3* out) {
  if (n < 0) return;
  const PT3 &c0 = coeffs[0], &c1 = coeffs[1], &c2 = coeffs[2];
  out[0] = {c0.x + t * (c1.x + t * c2.x), c0.y + t * (c1.y + t * c2.y),
            c0.z + t * (c1.z + t * c2.z)};
  if (n >= 1) out[1] = {c1.x + 2 * c2.x * t, c1.y + 2 * c2.y * t, c1.z + 2 * c2.z * t};
  if (n >= 2) out[2] = {2 * c2.x, 2 * c2.y, 2 * c2.z};
  for (int i = 3; i <= n; ++i) out[i] = {0, 0, 0};
}

int geo_speed_derivs(const PT2* d1, const double* binom, int n, double* out) {
  if (n < 0) return 0;
  double s = pt2_length(&d1[0]);
  if (s <= g_geo_tol) return 0;
  int rows = n + 1;
  out[0] = s;
  for (int k = 1; k <= n; ++k) {
    double v = 0;
    for (int j = 0; j <= k; ++j) v += binom[k * rows + j] * pt2_dot(&d1[j], &d1[k - j]);
    for (int j = 1; j < k; ++j) v -= binom[k * rows + j] * out[j] * out[k - j];
    out[k] = v / (2 * s);
  }
  return 1;
}

int geo_normal_derivs(const PT2* derivs, int n, PT2* out) {
  if (n < 0) return 0;
  int rows = n + 1;
  Work<double> binom(rows * rows);
  Work<double> speed(rows);
  if (!binom.p || !speed.p) return 0;
  geo_binomials(rows, binom.p);
  if (!geo_speed_derivs(derivs + 1, binom.p, n, speed.p)) return 0;
  double s = speed.p[0];
  for (int k = 0; k <= n; ++k) {
    double x = derivs[k + 1].y, y = -derivs[k + 1].x;
    for (int j = 0; j < k; ++j) {
      double c = binom.p[k * rows + j] * speed.p[k - j];
      x -= c * out[j].x;
      y -= c * out[j].y;
    }
    out[k] = {x / s, y / s};
  }
  return 1;
}

int geo_offset_derivs(const PT2* derivs, double d, int n, PT2* out) {
  if (n < 0) return 0;
  Work<PT2> normal(n + 1);
  if (!normal.p || !geo_normal_derivs(derivs, n, normal.p)) return 0;
  for (int k = 0; k <= n; ++k)
    out[k] = {derivs[k].x + d * normal.p[k].x, derivs[k].y + d * normal.p[k].y};
  return 1;
}
