// Lines, arcs and regions of the cutting check.
//
// Distances between two primitives are exact: the least distance of two curves that do not
// meet lies at an end point of one of them or at a pair of points whose joining segment is
// normal to both (for an arc and a line the arc point whose radius is normal to the line,
// for two arcs the points on the line of centres); all candidates are tried.
// Regions are filled by rows with a half-open rule on y-monotone pieces, so a vertex on a
// row is counted once.
#include "tests/support/cut_geom.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cut {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Angles this close to an arc's ends count as on the arc.
constexpr double kAngleTol = 1e-12;
// Bulges and lengths below this are straight and zero.
constexpr double kTiny = 1e-14;

PT2 sub(PT2 a, PT2 b) {
  return {a.x - b.x, a.y - b.y};
}
PT2 add(PT2 a, PT2 b) {
  return {a.x + b.x, a.y + b.y};
}
PT2 mul(PT2 a, double k) {
  return {a.x * k, a.y * k};
}
double dot(PT2 a, PT2 b) {
  return a.x * b.x + a.y * b.y;
}
double cross(PT2 a, PT2 b) {
  return a.x * b.y - a.y * b.x;
}
double len(PT2 a) {
  return std::sqrt(a.x * a.x + a.y * a.y);
}
double dist(PT2 a, PT2 b) {
  return len(sub(a, b));
}

void box_of_pt(BOX2* b, PT2 p) {
  *b = {p.x, p.y, p.x, p.y};
}
void box_add(BOX2* b, PT2 p) {
  b->xmin = std::min(b->xmin, p.x);
  b->ymin = std::min(b->ymin, p.y);
  b->xmax = std::max(b->xmax, p.x);
  b->ymax = std::max(b->ymax, p.y);
}

// Whether the direction at angle ang lies on the arc.
bool arc_has_angle(const Prim& p, double ang) {
  double rel = p.sweep >= 0 ? ang - p.a0 : p.a0 - ang;
  rel = std::fmod(rel, 2 * GEO_PI);
  if (rel < 0) rel += 2 * GEO_PI;
  const double s = std::fabs(p.sweep);
  return rel <= s + kAngleTol || rel >= 2 * GEO_PI - kAngleTol;
}

}  // namespace

// By cross products with the end directions: within the wedge from a to b for a sweep up
// to a half turn, outside the wedge from b to a for more.
bool prim_arc_has_pt(const Prim& p, PT2 q) {
  const double s = std::fabs(p.sweep);
  if (s >= 2 * GEO_PI - kAngleTol) return true;
  const PT2 v = sub(q, p.c);
  const double tol = kAngleTol * len(v);
  PT2 from = sub(p.a, p.c), to = sub(p.b, p.c);
  if (p.sweep < 0) std::swap(from, to);
  if (s <= GEO_PI) return cross(from, v) >= -tol * len(from) && cross(v, to) >= -tol * len(to);
  return !(cross(to, v) > tol * len(to) && cross(v, from) > tol * len(from));
}

namespace {

void arc_box(Prim* p) {
  box_of_pt(&p->box, p->a);
  box_add(&p->box, p->b);
  for (int k = 0; k < 4; ++k) {
    const double ang = k * GEO_HALF_PI;
    if (arc_has_angle(*p, ang))
      box_add(&p->box, {p->c.x + p->radius * std::cos(ang), p->c.y + p->radius * std::sin(ang)});
  }
}

// Meeting points of two primitives (points excluded); up to two.
int meet(const Prim& m, const Prim& w, PT2 out[2]) {
  if (m.kind == PRIM_LINE && w.kind == PRIM_LINE) {
    const PT2 d1 = sub(m.b, m.a), d2 = sub(w.b, w.a), e = sub(w.a, m.a);
    const double den = cross(d1, d2);
    if (std::fabs(den) < kTiny * len(d1) * len(d2)) return 0;  // parallel: ends decide
    const double t = cross(e, d2) / den, s = cross(e, d1) / den;
    if (t < 0 || t > 1 || s < 0 || s > 1) return 0;
    out[0] = add(m.a, mul(d1, t));
    return 1;
  }
  if (m.kind == PRIM_ARC && w.kind == PRIM_LINE) return meet(w, m, out);
  if (m.kind == PRIM_LINE && w.kind == PRIM_ARC) {
    const PT2 d = sub(m.b, m.a), f = sub(m.a, w.c);
    const double A = dot(d, d), B = 2 * dot(f, d), C = dot(f, f) - w.radius * w.radius;
    const double disc = B * B - 4 * A * C;
    if (A <= 0 || disc < 0) return 0;
    const double sq = std::sqrt(disc);
    int n = 0;
    for (double t : {(-B - sq) / (2 * A), (-B + sq) / (2 * A)}) {
      if (t < 0 || t > 1) continue;
      const PT2 q = add(m.a, mul(d, t));
      if (prim_arc_has_pt(w, q)) out[n++] = q;
    }
    return n;
  }
  if (m.kind == PRIM_ARC && w.kind == PRIM_ARC) {
    const PT2 d = sub(w.c, m.c);
    const double D = len(d);
    if (D < kTiny || D > m.radius + w.radius || D < std::fabs(m.radius - w.radius)) return 0;
    const double x = (D * D + m.radius * m.radius - w.radius * w.radius) / (2 * D);
    const double h = std::sqrt(std::max(0.0, m.radius * m.radius - x * x));
    const PT2 u = mul(d, 1 / D), base = add(m.c, mul(u, x)), nrm{-u.y, u.x};
    int n = 0;
    for (double s : {-h, h}) {
      const PT2 q = add(base, mul(nrm, s));
      if (prim_arc_has_pt(m, q) && prim_arc_has_pt(w, q)) out[n++] = q;
    }
    return n;
  }
  return 0;
}

// Interior pairs of points normal to both curves: (point on m, point on w).
int normal_pairs(const Prim& m, const Prim& w, PT2 pm[4], PT2 pw[4]) {
  int n = 0;
  if (m.kind == PRIM_LINE && w.kind == PRIM_ARC) {
    const PT2 d = sub(m.b, m.a);
    const double L = len(d);
    if (L < kTiny) return 0;
    const PT2 nrm{-d.y / L, d.x / L};
    for (double s : {-1.0, 1.0}) {
      const PT2 q = add(w.c, mul(nrm, s * w.radius));
      if (!prim_arc_has_pt(w, q)) continue;
      const double t = dot(sub(q, m.a), d) / (L * L);
      if (t < 0 || t > 1) continue;
      pm[n] = add(m.a, mul(d, t));
      pw[n++] = q;
    }
  } else if (m.kind == PRIM_ARC && w.kind == PRIM_LINE) {
    n = normal_pairs(w, m, pw, pm);
  } else if (m.kind == PRIM_ARC && w.kind == PRIM_ARC) {
    const PT2 d = sub(w.c, m.c);
    const double D = len(d);
    if (D < kTiny) return 0;  // concentric: the ends decide
    const PT2 u = mul(d, 1 / D);
    for (double s1 : {-1.0, 1.0})
      for (double s2 : {-1.0, 1.0}) {
        const PT2 q1 = add(m.c, mul(u, s1 * m.radius)), q2 = add(w.c, mul(u, s2 * w.radius));
        if (!prim_arc_has_pt(m, q1) || !prim_arc_has_pt(w, q2)) continue;
        pm[n] = q1;
        pw[n++] = q2;
      }
  }
  return n;
}

}  // namespace

// --- primitives --------------------------------------------------------------------------------

Prim prim_point(PT2 p) {
  Prim r{};
  r.kind = PRIM_POINT;
  r.a = r.b = p;
  box_of_pt(&r.box, p);
  return r;
}

Prim prim_line(PT2 a, PT2 b) {
  if (dist(a, b) < kTiny) return prim_point(a);
  Prim r{};
  r.kind = PRIM_LINE;
  r.a = a;
  r.b = b;
  box_of_pt(&r.box, a);
  box_add(&r.box, b);
  return r;
}

Prim prim_bulge(PT2 a, PT2 b, double bulge) {
  const double L = dist(a, b);
  if (std::fabs(bulge) < kTiny || L < kTiny) return prim_line(a, b);
  // The sagitta s = bulge L / 2 lies on the right of the chord direction.
  const PT2 d = mul(sub(b, a), 1 / L), right{d.y, -d.x}, mid = mul(add(a, b), 0.5);
  const double s = bulge * L / 2;
  const double R = (L * L / 4 + s * s) / (2 * s);  // signed
  const PT2 c = add(mid, mul(right, s - R));
  Prim r{};
  r.kind = PRIM_ARC;
  r.a = a;
  r.b = b;
  r.c = c;
  r.radius = std::fabs(R);
  r.a0 = std::atan2(a.y - c.y, a.x - c.x);
  r.sweep = 4 * std::atan(bulge);
  arc_box(&r);
  return r;
}

Prim prim_arc(PT2 c, double radius, double a0, double sweep) {
  Prim r{};
  r.kind = PRIM_ARC;
  r.c = c;
  r.radius = radius;
  r.a0 = a0;
  r.sweep = sweep;
  r.a = {c.x + radius * std::cos(a0), c.y + radius * std::sin(a0)};
  r.b = {c.x + radius * std::cos(a0 + sweep), c.y + radius * std::sin(a0 + sweep)};
  arc_box(&r);
  return r;
}

PT2 prim_eval(const Prim& p, double t) {
  if (p.kind == PRIM_ARC) {
    const double ang = p.a0 + t * p.sweep;
    return {p.c.x + p.radius * std::cos(ang), p.c.y + p.radius * std::sin(ang)};
  }
  return add(p.a, mul(sub(p.b, p.a), t));
}

double prim_length(const Prim& p) {
  if (p.kind == PRIM_ARC) return p.radius * std::fabs(p.sweep);
  return dist(p.a, p.b);
}

double prim_point_dist(const Prim& p, PT2 q, PT2* foot) {
  PT2 f = p.a;
  if (p.kind == PRIM_LINE) {
    const PT2 d = sub(p.b, p.a);
    const double t = std::clamp(dot(sub(q, p.a), d) / dot(d, d), 0.0, 1.0);
    f = add(p.a, mul(d, t));
  } else if (p.kind == PRIM_ARC) {
    const PT2 v = sub(q, p.c);
    const double lv = len(v);
    if (lv > kTiny && prim_arc_has_pt(p, q))
      f = add(p.c, mul(v, p.radius / lv));
    else
      f = dist(q, p.a) <= dist(q, p.b) ? p.a : p.b;
  }
  if (foot) *foot = f;
  return dist(q, f);
}

double prim_dist(const Prim& m, const Prim& w, PT2* at) {
  PT2 best_at = m.a;
  double best = kInf;
  auto take = [&](double d, PT2 q) {
    if (d < best) {
      best = d;
      best_at = q;
    }
  };
  PT2 q[4], qw[4];
  const int nm = meet(m, w, q);
  if (nm > 0) take(0, q[0]);
  for (PT2 e : {m.a, m.b}) take(prim_point_dist(w, e, nullptr), e);
  for (PT2 e : {w.a, w.b}) {
    PT2 f;
    const double d = prim_point_dist(m, e, &f);
    take(d, f);
  }
  const int np = normal_pairs(m, w, q, qw);
  for (int k = 0; k < np; ++k) take(dist(q[k], qw[k]), q[k]);
  if (at) *at = best_at;
  return best;
}

// --- shapes ------------------------------------------------------------------------------------

double MonoEdge::x_at(double y) const {
  if (!arc) return a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
  const double dy = y - c.y;
  return c.x + side * std::sqrt(std::max(0.0, radius * radius - dy * dy));
}

namespace {

void add_mono_line(PT2 a, PT2 b, std::vector<MonoEdge>* out) {
  if (a.y == b.y) return;  // a row never counts a level edge
  MonoEdge e{};
  e.ylo = std::min(a.y, b.y);
  e.yhi = std::max(a.y, b.y);
  e.a = a;
  e.b = b;
  out->push_back(e);
}

// An arc split at the top and bottom of its circle into pieces on one side of the centre.
void add_mono_arc(const Prim& p, std::vector<MonoEdge>* out) {
  std::vector<double> cuts{0.0};
  std::vector<PT2> pts{p.a};
  const double s = p.sweep;
  // The tops and bottoms of the circle within one and a half turns of the start.
  for (int k = -4; k <= 3; ++k) {
    const double t = (GEO_HALF_PI + k * GEO_PI - p.a0) / s;
    if (t > 1e-12 && t < 1 - 1e-12) {
      cuts.push_back(t);
      pts.push_back({p.c.x, p.c.y + (k % 2 == 0 ? p.radius : -p.radius)});
    }
  }
  cuts.push_back(1.0);
  pts.push_back(p.b);
  // Order the cuts along the arc, keeping the exact points with them.
  std::vector<size_t> order(cuts.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return cuts[x] < cuts[y]; });
  for (size_t i = 0; i + 1 < order.size(); ++i) {
    const PT2 a = pts[order[i]], b = pts[order[i + 1]];
    if (a.y == b.y) continue;
    const PT2 mid = prim_eval(p, 0.5 * (cuts[order[i]] + cuts[order[i + 1]]));
    MonoEdge e{};
    e.arc = 1;
    e.ylo = std::min(a.y, b.y);
    e.yhi = std::max(a.y, b.y);
    e.a = a;
    e.b = b;
    e.c = p.c;
    e.radius = p.radius;
    e.side = mid.x >= p.c.x ? 1 : -1;
    out->push_back(e);
  }
}

}  // namespace

void shape_build(const CutLoops& loops, Shape* out) {
  *out = Shape{};
  bool first = true;
  for (const CutLoop& loop : loops) {
    const size_t n = loop.segs.size();
    for (size_t i = 0; i < n; ++i) {
      const CutSeg& s = loop.segs[i];
      const PT2 b = loop.segs[(i + 1) % n].p;
      const Prim p = prim_bulge(s.p, b, s.bulge);
      if (p.kind == PRIM_POINT) continue;
      out->prims.push_back(p);
      if (p.kind == PRIM_LINE)
        add_mono_line(p.a, p.b, &out->edges);
      else
        add_mono_arc(p, &out->edges);
      if (first) out->box = p.box;
      first = false;
      box_add(&out->box, {p.box.xmin, p.box.ymin});
      box_add(&out->box, {p.box.xmax, p.box.ymax});
    }
  }
}

bool shape_inside(const Shape& s, PT2 q) {
  int n = 0;
  for (const MonoEdge& e : s.edges)
    if (e.ylo <= q.y && q.y < e.yhi && e.x_at(q.y) > q.x) ++n;
  return n % 2 == 1;
}

double shape_dist(const Shape& s, PT2 q) {
  double best = kInf;
  for (const Prim& p : s.prims) best = std::min(best, prim_point_dist(p, q, nullptr));
  return best;
}

}  // namespace cut
