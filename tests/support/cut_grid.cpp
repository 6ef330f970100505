// Grid, moves and swept cells of the cutting check.
//
// walk_moves turns entities into moves as the NC writer writes them; grid_sweep visits,
// for one move, the cells under the tool's disc with the lowest height of the flat end
// over each: a line solves for the stretch of the move within reach of the cell centre
// (the height is linear along it), an XY arc keeps its height, an XZ or YZ arc takes the
// least height of its points within reach (its ends, the points at the edges of reach and
// the bottom of its circle). grid_edt is the exact squared distance transform of
// Felzenszwalb and Huttenlocher, by columns then rows.
#include <algorithm>
#include <cmath>
#include <limits>

#include "geometry/cv3_ops.h"
#include "machining/tp_entity.h"
#include "tests/support/cut_geom.h"

namespace cut {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// A cell centre this far outside the tool's disc still counts as under it.
constexpr double kReachTol = 1e-9;
// A normal this close to an axis makes the arc's plane the principal plane.
constexpr double kPlaneTol = 1e-9;
constexpr double kAngleTol = 1e-12;

PT3 sub3(PT3 a, PT3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
PT3 cross3(PT3 a, PT3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double len3(PT3 a) {
  return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}
double comp(PT3 p, int k) {
  return k == 0 ? p.x : k == 1 ? p.y : p.z;
}

PT3 arc_eval(const Move& m, double t) {
  const double c = std::cos(t), s = std::sin(t);
  return {m.c.x + c * m.u.x + s * m.v.x, m.c.y + c * m.u.y + s * m.v.y,
          m.c.z + c * m.u.z + s * m.v.z};
}

// t folded into [0, sweep]; false when it lies off the arc.
bool on_arc(const Move& m, double t, double* out) {
  double tt = std::fmod(t, 2 * GEO_PI);
  if (tt < 0) tt += 2 * GEO_PI;
  if (tt > m.sweep + kAngleTol) {
    if (tt < 2 * GEO_PI - kAngleTol) return false;
    tt = 0;
  }
  *out = std::min(tt, m.sweep);
  return true;
}

// Range of coordinate k over the arc.
void arc_range(const Move& m, int k, double* lo, double* hi) {
  *lo = std::min(comp(m.a, k), comp(m.b, k));
  *hi = std::max(comp(m.a, k), comp(m.b, k));
  const double phi = std::atan2(comp(m.v, k), comp(m.u, k));
  for (double t : {phi, phi + GEO_PI}) {
    double tt;
    if (!on_arc(m, t, &tt)) continue;
    const double x = comp(arc_eval(m, tt), k);
    *lo = std::min(*lo, x);
    *hi = std::max(*hi, x);
  }
}

// Rows and columns of cells whose centres lie in [lo, hi] along one axis.
// Clamped before the conversion, so that far-away moves cannot overflow an int.
void cell_span(double origin, double cell, int n, double lo, double hi, int* first, int* last) {
  const double a = std::ceil((lo - origin) / cell - 0.5),
               b = std::floor((hi - origin) / cell - 0.5);
  if (!(a <= b)) {  // empty, or not a number
    *first = 1;
    *last = 0;
    return;
  }
  *first = static_cast<int>(std::clamp(a, 0.0, static_cast<double>(n)));
  *last = static_cast<int>(std::clamp(b, -1.0, static_cast<double>(n - 1)));
}

// The x range of the capsule about a-b at row y; false when the row misses it.
bool capsule_row(PT2 a, PT2 b, double r, double y, double* lo, double* hi) {
  *lo = kInf;
  *hi = -kInf;
  auto take = [&](double x) {
    *lo = std::min(*lo, x);
    *hi = std::max(*hi, x);
  };
  for (PT2 p : {a, b}) {
    const double dy = y - p.y;
    if (std::fabs(dy) > r) continue;
    const double w = std::sqrt(r * r - dy * dy);
    take(p.x - w);
    take(p.x + w);
  }
  const double dx = b.x - a.x, dy = b.y - a.y, L = std::hypot(dx, dy);
  const PT2 n{-dy / L * r, dx / L * r};
  const PT2 q[4] = {{a.x + n.x, a.y + n.y},
                    {b.x + n.x, b.y + n.y},
                    {b.x - n.x, b.y - n.y},
                    {a.x - n.x, a.y - n.y}};
  for (int k = 0; k < 4; ++k) {
    const PT2 p0 = q[k], p1 = q[(k + 1) % 4];
    if (y < std::min(p0.y, p1.y) || y > std::max(p0.y, p1.y)) continue;
    if (p0.y == p1.y) {
      take(p0.x);
      take(p1.x);
    } else {
      take(p0.x + (y - p0.y) * (p1.x - p0.x) / (p1.y - p0.y));
    }
  }
  return *lo <= *hi;
}

using Visit = std::function<void(size_t, double)>;

void sweep_disc(const Grid& g, PT2 p, double r, double z, const Visit& f) {
  const double rr = r + kReachTol;
  int j0, j1;
  cell_span(g.y0, g.cell, g.ny, p.y - rr, p.y + rr, &j0, &j1);
  for (int j = j0; j <= j1; ++j) {
    const double dy = g.cy(j) - p.y;
    if (std::fabs(dy) > rr) continue;
    const double w = std::sqrt(rr * rr - dy * dy);
    int i0, i1;
    cell_span(g.x0, g.cell, g.nx, p.x - w, p.x + w, &i0, &i1);
    for (int i = i0; i <= i1; ++i) f(g.index(i, j), z);
  }
}

void sweep_line(const Grid& g, PT3 a, PT3 b, double r, const Visit& f) {
  const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  const double A = dx * dx + dy * dy;
  if (A < 1e-24) {
    sweep_disc(g, {a.x, a.y}, r, std::min(a.z, b.z), f);
    return;
  }
  const double rr = r + kReachTol, r2 = rr * rr;
  int j0, j1;
  cell_span(g.y0, g.cell, g.ny, std::min(a.y, b.y) - rr, std::max(a.y, b.y) + rr, &j0, &j1);
  for (int j = j0; j <= j1; ++j) {
    const double y = g.cy(j);
    double lo, hi;
    if (!capsule_row({a.x, a.y}, {b.x, b.y}, rr, y, &lo, &hi)) continue;
    int i0, i1;
    cell_span(g.x0, g.cell, g.nx, lo - kReachTol, hi + kReachTol, &i0, &i1);
    if (dz == 0) {  // the row's span of the capsule is exact: every cell in it is reached
      for (int i = i0; i <= i1; ++i) f(g.index(i, j), a.z);
      continue;
    }
    for (int i = i0; i <= i1; ++i) {
      const double fx = a.x - g.cx(i), fy = a.y - y;
      const double B = 2 * (fx * dx + fy * dy), C = fx * fx + fy * fy - r2;
      const double disc = B * B - 4 * A * C;
      if (disc < 0) continue;
      const double sq = std::sqrt(disc);
      const double t1 = std::max(0.0, (-B - sq) / (2 * A));
      const double t2 = std::min(1.0, (-B + sq) / (2 * A));
      if (t1 > t2) continue;
      f(g.index(i, j), std::min(a.z + t1 * dz, a.z + t2 * dz));
    }
  }
}

void sweep_arc_xy(const Grid& g, const Move& m, double r, const Visit& f) {
  Prim p;
  if (!move_trace_below(m, kInf, &p)) return;
  const double rr = r + kReachTol, R = p.radius, z = m.a.z, ri = R - rr;
  int j0, j1;
  cell_span(g.y0, g.cell, g.ny, p.box.ymin - rr, p.box.ymax + rr, &j0, &j1);
  const double xmin = p.box.xmin - rr, xmax = p.box.xmax + rr;
  auto visit_span = [&](int j, double lo, double hi) {
    int i0, i1;
    cell_span(g.x0, g.cell, g.nx, std::max(lo, xmin), std::min(hi, xmax), &i0, &i1);
    const double y = g.cy(j), dy = y - p.c.y, ay = y - p.a.y, by = y - p.b.y;
    const double in2 = ri > 0 ? ri * ri : 0, out2 = (R + rr) * (R + rr), rr2 = rr * rr;
    for (int i = i0; i <= i1; ++i) {
      // Within reach of the arc's circle where its direction lies on the arc, else of an end.
      const double x = g.cx(i), dx = x - p.c.x, d2 = dx * dx + dy * dy;
      const double ax = x - p.a.x, bx = x - p.b.x;
      const bool near_end = ax * ax + ay * ay <= rr2 || bx * bx + by * by <= rr2;
      if (near_end || (d2 >= in2 && d2 <= out2 && prim_arc_has_pt(p, {x, y}))) f(g.index(i, j), z);
    }
  };
  for (int j = j0; j <= j1; ++j) {
    const double dy = g.cy(j) - p.c.y;
    if (std::fabs(dy) > R + rr) continue;
    const double wo = std::sqrt((R + rr) * (R + rr) - dy * dy);
    if (ri > 0 && std::fabs(dy) < ri) {
      const double wi = std::sqrt(ri * ri - dy * dy);
      visit_span(j, p.c.x - wo - kReachTol, p.c.x - wi + kReachTol);
      visit_span(j, p.c.x + wi - kReachTol, p.c.x + wo + kReachTol);
    } else {
      visit_span(j, p.c.x - wo - kReachTol, p.c.x + wo + kReachTol);
    }
  }
}

// Lowest height of an XZ or YZ arc over the points whose coordinate k lies in [lo, hi].
bool arc_low_between(const Move& m, int k, double lo, double hi, double* z) {
  double best = kInf;
  auto take = [&](double t) {
    double tt;
    if (!on_arc(m, t, &tt)) return;
    const PT3 p = arc_eval(m, tt);
    const double x = comp(p, k);
    if (x < lo - kReachTol || x > hi + kReachTol) return;
    best = std::min(best, p.z);
  };
  take(0);
  take(m.sweep);
  const double uk = comp(m.u, k), vk = comp(m.v, k), ck = comp(m.c, k);
  const double rho = std::hypot(uk, vk), phi = std::atan2(vk, uk);
  if (rho > 0)
    for (double x : {lo, hi}) {
      const double cv = (x - ck) / rho;
      if (std::fabs(cv) > 1) continue;
      const double al = std::acos(cv);
      take(phi + al);
      take(phi - al);
    }
  take(std::atan2(m.v.z, m.u.z) + GEO_PI);
  *z = best;
  return best < kInf;
}

void sweep_arc_vertical(const Grid& g, const Move& m, double r, const Visit& f) {
  const int along = m.plane == 1 ? 0 : 1, across = 1 - along;
  double lo, hi;
  arc_range(m, along, &lo, &hi);
  const double rr = r + kReachTol, ca = comp(m.c, across);
  const double xlo = along == 0 ? lo - rr : ca - rr, xhi = along == 0 ? hi + rr : ca + rr;
  const double ylo = along == 1 ? lo - rr : ca - rr, yhi = along == 1 ? hi + rr : ca + rr;
  int i0, i1, j0, j1;
  cell_span(g.x0, g.cell, g.nx, xlo, xhi, &i0, &i1);
  cell_span(g.y0, g.cell, g.ny, ylo, yhi, &j0, &j1);
  for (int j = j0; j <= j1; ++j)
    for (int i = i0; i <= i1; ++i) {
      const double pa = along == 0 ? g.cx(i) : g.cy(j), pc = along == 0 ? g.cy(j) : g.cx(i);
      const double d = pc - ca;
      if (std::fabs(d) > rr) continue;
      const double w = std::sqrt(rr * rr - d * d);
      double z;
      if (arc_low_between(m, along, pa - w, pa + w, &z)) f(g.index(i, j), z);
    }
}

void emit_line(PT3 a, PT3 b, int rapid, int entity, const std::function<void(const Move&)>& f) {
  if (a.x == b.x && a.y == b.y && a.z == b.z) return;
  Move m{};
  m.kind = MOVE_LINE;
  m.rapid = rapid;
  m.entity = entity;
  m.a = a;
  m.b = b;
  f(m);
}

// Arc moves: 1 when made, 0 when the curve gives no arc (the writer then feeds to the end),
// -1 when its plane is not a principal one.
int make_arc(const TPE_ARC_DATA* d, Move* m) {
  PT3 c, n, s, e;
  double radius = 0, sweep = 0;
  if (!d->curve || !cv3_arc_info(d->curve, &c, &radius, &n, &sweep) ||
      !cv3_start_pt(d->curve, &s) || !cv3_end_pt(d->curve, &e))
    return 0;
  const double ln = len3(n);
  if (!(ln > 0) || !(radius > 0) || !(sweep > 0)) return 0;
  n = {n.x / ln, n.y / ln, n.z / ln};
  int plane = -1;
  for (int k = 0; k < 3; ++k)
    if (std::fabs(comp(n, k)) >= 1 - kPlaneTol) plane = k;
  if (plane < 0) return -1;
  m->kind = MOVE_ARC;
  m->a = s;
  m->b = e;
  m->c = c;
  m->u = sub3(s, c);
  m->v = cross3(n, m->u);
  m->radius = radius;
  m->sweep = sweep;
  m->plane = plane;
  return 1;
}

// Lower envelope of the parabolas rooted at the finite samples of f; v and z hold n and
// n + 1 entries.
void edt_1d(const double* f, int n, double* d, int* v, double* z) {
  int k = -1;
  for (int q = 0; q < n; ++q) {
    if (!(f[q] < kInf)) continue;
    double s = -kInf;
    while (k >= 0) {
      const int p = v[k];
      s = ((f[q] + 1.0 * q * q) - (f[p] + 1.0 * p * p)) / (2.0 * q - 2.0 * p);
      if (s > z[k]) break;
      --k;
    }
    ++k;
    v[k] = q;
    z[k] = k == 0 ? -kInf : s;
  }
  if (k < 0) {
    for (int q = 0; q < n; ++q) d[q] = kInf;
    return;
  }
  int j = 0;
  for (int q = 0; q < n; ++q) {
    while (j < k && z[j + 1] < q) ++j;
    const int p = v[j];
    d[q] = 1.0 * (q - p) * (q - p) + f[p];
  }
}

}  // namespace

int grid_make(const BOX2& box, double cell, double max_cells, Grid* grid) {
  const double w = box.xmax - box.xmin, h = box.ymax - box.ymin;
  if (!(cell > 0) || !(w >= 0) || !(h >= 0)) return 0;
  const double nx = std::ceil(w / cell), ny = std::ceil(h / cell);
  if (!(nx * ny <= max_cells)) return 0;
  grid->x0 = box.xmin;
  grid->y0 = box.ymin;
  grid->cell = cell;
  grid->nx = std::max(1, static_cast<int>(nx));
  grid->ny = std::max(1, static_cast<int>(ny));
  return 1;
}

void grid_fill(const Grid& g, const Shape& s, std::vector<uint8_t>* mask) {
  std::vector<std::vector<double>> rows(g.ny);
  for (const MonoEdge& e : s.edges) {
    int j0, j1;
    cell_span(g.y0, g.cell, g.ny, e.ylo, e.yhi, &j0, &j1);
    for (int j = std::max(0, j0 - 1); j <= std::min(g.ny - 1, j1 + 1); ++j) {
      const double y = g.cy(j);
      if (e.ylo <= y && y < e.yhi) rows[j].push_back(e.x_at(y));
    }
  }
  for (int j = 0; j < g.ny; ++j) {
    std::vector<double>& xs = rows[j];
    std::sort(xs.begin(), xs.end());
    for (size_t k = 0; k + 1 < xs.size(); k += 2) {
      // Centres in [xs[k], xs[k + 1]).
      const double first = std::ceil((xs[k] - g.x0) / g.cell - 0.5);
      int i0 = static_cast<int>(std::clamp(first, 0.0, static_cast<double>(g.nx)));
      while (i0 > 0 && g.cx(i0 - 1) >= xs[k]) --i0;
      while (i0 < g.nx && g.cx(i0) < xs[k]) ++i0;
      for (int i = i0; i < g.nx && g.cx(i) < xs[k + 1]; ++i) (*mask)[g.index(i, j)] ^= 1;
    }
  }
}

void walk_moves(const DML_LIST* lists, WalkStats* st, const std::function<void(const Move&)>& f) {
  PT3 pos{0, 0, 0};
  bool has_pos = false, has_start = false;
  double start_z = 0, top_z = -std::numeric_limits<double>::infinity();
  int index = 0;
  // Runs after every entity that set the position.
  auto seen = [&] {
    top_z = std::max(top_z, pos.z);
    st->end_z = pos.z;
  };
  for (DML_NODE* ln = dml_first(lists); ln; ln = ln->next) {
    const auto* list = static_cast<const DML_LIST*>(ln->record);
    for (DML_NODE* en = dml_first(list); en; en = en->next, ++index) {
      const auto* e = static_cast<const TP_ENTITY*>(en->record);
      if (!e || !e->data) continue;
      const int code = e->etype;
      if (code == TPE_START) {  // the machine does not move: only a first position
        const PT3& at = static_cast<const TPE_START_DATA*>(e->data)->pos;
        if (!has_pos) pos = at;
        has_pos = has_start = true;
        start_z = at.z;
        seen();
        continue;
      }
      if (code < TPE_FIRST_MOTION || code > TPE_LAST_MOTION) continue;
      PT3 to;
      if (code == TPE_ARC) {
        to = static_cast<const TPE_ARC_DATA*>(e->data)->end;
      } else if (!tpe_position(e, &to)) {
        continue;
      }
      if (!has_pos) {
        pos = to;
        has_pos = true;
        seen();
        continue;
      }
      ++st->moves;
      const PT3 down{pos.x, pos.y, to.z};
      switch (code) {
        case TPE_ARC: {
          Move m{};
          const int kind = make_arc(static_cast<const TPE_ARC_DATA*>(e->data), &m);
          if (kind == 1) {
            st->arc_gap = std::max(st->arc_gap, len3(sub3(m.a, pos)));
            m.entity = index;
            f(m);
          } else {
            if (kind < 0) ++st->unsupported;
            emit_line(pos, to, 0, index, f);
          }
          pos = to;
          break;
        }
        case TPE_RAPID:  // Z first, then X and Y
          emit_line(pos, down, 1, index, f);
          emit_line(down, to, 1, index, f);
          pos = to;
          break;
        case TPE_RPLUNGE:
        case TPE_RETRACT:
          emit_line(pos, down, 1, index, f);
          pos = down;
          break;
        case TPE_PLUNGE:
          emit_line(pos, down, 0, index, f);
          pos = down;
          break;
        case TPE_LINEAR:
          emit_line(pos, to, 0, index, f);
          pos = to;
          break;
        default: {
          ++st->unsupported;
          const bool rapid = code == TPE_HOME || code == TPE_HOME_RETURN ||
                             code == TPE_MACHINE_CS || code == TPE_NMTYPE;
          emit_line(pos, to, rapid, index, f);
          pos = to;
        }
      }
      seen();
    }
  }
  st->rapid_z = has_start ? start_z : has_pos ? top_z : 0;
}

double move_min_z(const Move& m) {
  if (m.kind == MOVE_LINE || m.plane == 2) return std::min(m.a.z, m.b.z);
  double lo, hi;
  arc_range(m, 2, &lo, &hi);
  return lo;
}

int move_trace_below(const Move& m, double z, Prim* out) {
  if (!(move_min_z(m) < z)) return 0;
  if (m.kind == MOVE_LINE) {
    double t0 = 0, t1 = 1;
    if (m.a.z >= z) t0 = (z - m.a.z) / (m.b.z - m.a.z);
    if (m.b.z >= z) t1 = (z - m.a.z) / (m.b.z - m.a.z);
    const PT2 p0{m.a.x + t0 * (m.b.x - m.a.x), m.a.y + t0 * (m.b.y - m.a.y)};
    const PT2 p1{m.a.x + t1 * (m.b.x - m.a.x), m.a.y + t1 * (m.b.y - m.a.y)};
    *out = prim_line(p0, p1);
    return 1;
  }
  if (m.plane == 2) {
    const double ccw = m.u.x * m.v.y - m.u.y * m.v.x;
    *out =
        prim_arc({m.c.x, m.c.y}, m.radius, std::atan2(m.u.y, m.u.x), ccw >= 0 ? m.sweep : -m.sweep);
    return 1;
  }
  const int along = m.plane == 1 ? 0 : 1;
  double lo, hi;
  arc_range(m, along, &lo, &hi);
  if (along == 0)
    *out = prim_line({lo, m.c.y}, {hi, m.c.y});
  else
    *out = prim_line({m.c.x, lo}, {m.c.x, hi});
  return 1;
}

void grid_sweep(const Grid& g, const Move& m, double r, const Visit& f) {
  if (m.kind == MOVE_LINE)
    sweep_line(g, m.a, m.b, r, f);
  else if (m.plane == 2)
    sweep_arc_xy(g, m, r, f);
  else
    sweep_arc_vertical(g, m, r, f);
}

void grid_sweep_ball(const Grid& g, const Move& m, double r, const Visit& f) {
  const double length = m.kind == MOVE_LINE ? std::sqrt((m.b.x - m.a.x) * (m.b.x - m.a.x) +
                                                        (m.b.y - m.a.y) * (m.b.y - m.a.y) +
                                                        (m.b.z - m.a.z) * (m.b.z - m.a.z))
                                            : std::fabs(m.sweep) * m.radius;
  const double ds = std::min(g.cell, r) / 16;
  const int n = std::max(1, static_cast<int>(std::ceil(length / ds)));
  for (int s = 0; s <= n; ++s) {
    const double t = static_cast<double>(s) / n;
    PT3 p;
    if (m.kind == MOVE_LINE) {
      p = {m.a.x + t * (m.b.x - m.a.x), m.a.y + t * (m.b.y - m.a.y), m.a.z + t * (m.b.z - m.a.z)};
    } else {
      const double c = std::cos(t * m.sweep), sn = std::sin(t * m.sweep);
      p = {m.c.x + c * m.u.x + sn * m.v.x, m.c.y + c * m.u.y + sn * m.v.y, m.c.z + c * m.u.z + sn * m.v.z};
    }
    const int i0 = std::max(0, static_cast<int>(std::floor((p.x - r - g.x0) / g.cell)));
    const int i1 = std::min(g.nx - 1, static_cast<int>(std::floor((p.x + r - g.x0) / g.cell)));
    const int j0 = std::max(0, static_cast<int>(std::floor((p.y - r - g.y0) / g.cell)));
    const int j1 = std::min(g.ny - 1, static_cast<int>(std::floor((p.y + r - g.y0) / g.cell)));
    for (int j = j0; j <= j1; ++j) {
      const double dy = g.cy(j) - p.y;
      for (int i = i0; i <= i1; ++i) {
        const double dx = g.cx(i) - p.x;
        const double d2 = dx * dx + dy * dy;
        if (d2 <= r * r) f(g.index(i, j), p.z + r - std::sqrt(r * r - d2));
      }
    }
  }
}

void grid_edt(const Grid& g, const std::vector<uint8_t>& feature, std::vector<int32_t>* out) {
  const int nx = g.nx, ny = g.ny, n = std::max(nx, ny);
  const size_t cells = static_cast<size_t>(nx) * ny;
  // Along the columns by two scans over whole rows (in cell counts), then along the rows.
  // Raw pointers: the passes touch every cell and must stay quick in checked builds too.
  out->resize(cells);
  int32_t* col = out->data();
  const uint8_t* feat = feature.data();
  const int32_t far = ny + 1;  // no feature in the column
  for (int i = 0; i < nx; ++i) col[i] = feat[i] ? 0 : far;
  for (size_t k = nx; k < cells; ++k) col[k] = feat[k] ? 0 : std::min(far, col[k - nx] + 1);
  for (size_t k = cells - nx; k-- > 0;) col[k] = std::min(col[k], col[k + nx] + 1);
  std::vector<double> f(n), d(n), z(n + 1);
  std::vector<int> v(n);
  for (int j = 0; j < ny; ++j) {
    int32_t* row = col + g.index(0, j);
    double* fp = f.data();
    const double* dp = d.data();
    for (int i = 0; i < nx; ++i) fp[i] = row[i] >= far ? kInf : 1.0 * row[i] * row[i];
    edt_1d(fp, nx, d.data(), v.data(), z.data());
    for (int i = 0; i < nx; ++i)
      row[i] = dp[i] < CUT_EDT_NONE ? static_cast<int32_t>(dp[i]) : CUT_EDT_NONE;
  }
}

}  // namespace cut
