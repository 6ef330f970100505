// The floor and surface checks.
//
// cut_check_floor: shapes of region and part -> grid over the window grown by the tool
// diameter -> initial material -> cut every move (rapids meeting material, plunges, cuts
// below the floor, the exact gouge of the move) -> reachable area (erode the free cells by
// the radius and a cell diagonal, dilate by the radius, both by distance transform) ->
// uncut cells in it and their connected spots.
// cut_check_surface: grid of the stock top -> cut every move -> compare with the surface.
#include "tests/support/cut_check.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <sstream>

#include "geometry/curve2.h"
#include "geometry/pc2.h"
#include "tests/support/cut_geom.h"

using namespace cut;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Larger grids are refused: a test should take well under a few seconds.
constexpr double kMaxCells = 40e6;
// Most samples taken along one move that enters the part, to measure how deep.
constexpr int kMaxSamples = 4000;

bool finite_all(std::initializer_list<double> v) {
  for (double x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

bool boxes_meet(const BOX2& a, const BOX2& b, double margin) {
  return a.xmin - margin <= b.xmax && b.xmin <= a.xmax + margin && a.ymin - margin <= b.ymax &&
         b.ymin <= a.ymax + margin;
}

// Rapids and plunges are counted once per entity, though a rapid makes two moves.
struct EntityCount {
  int count = 0;
  int last = -1;
  void take(int entity) {
    if (entity != last) ++count;
    last = entity;
  }
};

// Material heights with the rapid check of every move.
struct Cutter {
  const Grid& g;
  std::vector<double>& h;
  double r;
  EntityCount rapids;
  double rapid_depth = 0;
  int rapid_entity = -1;

  // Cuts the move; f(cell, height) sees each cell before it is lowered. Returns whether
  // the move took material off.
  template <class F>
  bool cut(const Move& m, F&& f, bool ball = false) {
    bool removed = false;
    double depth = 0;
    double* hp = h.data();
    auto lower = [&](size_t k, double z) {
      if (z < hp[k] - CUT_Z_TOL) {
        removed = true;
        depth = std::max(depth, hp[k] - z);
      }
      f(k, z);
      if (z < hp[k]) hp[k] = z;
    };
    if (ball)
      grid_sweep_ball(g, m, r, lower);
    else
      grid_sweep(g, m, r, lower);
    if (m.rapid && removed) {
      rapids.take(m.entity);
      if (rapid_entity < 0) rapid_entity = m.entity;
      rapid_depth = std::max(rapid_depth, depth);
    }
    return removed;
  }
};

// Radial engagement of one feed move: the cells it takes material from, in strips about a
// cell wide across the path (along: distance along the path from its start, beyond both ends
// for the discs there; across: signed distance from the path). Strips count from a tool
// radius after the start (before it the last move's disc decides what is left, as at the
// corner of a slot) to the end. A strip whose cells lie on both sides of the path took more
// than half the tool's width, as in a slot, and does not count; the widest other one does.
struct Engagement {
  const Grid& g;
  double r;
  const Move* m = nullptr;
  double length = 0;  // along the path
  double strip = 0;   // strip width along the path (at the arc's radius for an arc)
  PT2 a{0, 0}, dir{0, 0};
  std::vector<double> lo, hi;

  // False for a move with no XY path (a plunge) or off the XY plane.
  bool start(const Move& mv) {
    m = nullptr;
    if (mv.rapid) return false;
    if (mv.kind == MOVE_LINE) {
      const double dx = mv.b.x - mv.a.x, dy = mv.b.y - mv.a.y;
      length = std::hypot(dx, dy);
      if (!(length > 1e-9)) return false;
      a = {mv.a.x, mv.a.y};
      dir = {dx / length, dy / length};
      strip = g.cell;
    } else if (mv.plane == 2 && mv.radius > 0) {
      // Strips at least a cell wide at the inner edge of the cut.
      const double R = mv.radius;
      length = R * mv.sweep;
      strip = g.cell * R / std::max({R - r, R / 4, g.cell});
    } else {
      return false;
    }
    const size_t n = static_cast<size_t>((length + 2 * r) / strip) + 2;
    if (n > 20'000'000) return false;
    lo.assign(n, kInf);
    hi.assign(n, -kInf);
    m = &mv;
    return true;
  }

  void take(size_t k) {
    if (!m) return;
    const PT2 p{g.cx(static_cast<int>(k % g.nx)), g.cy(static_cast<int>(k / g.nx))};
    double along, across;
    if (m->kind == MOVE_LINE) {
      const double px = p.x - a.x, py = p.y - a.y;
      along = px * dir.x + py * dir.y;
      across = dir.x * py - dir.y * px;
    } else {
      const double px = p.x - m->c.x, py = p.y - m->c.y;
      const double R = m->radius;
      const double cu = (px * m->u.x + py * m->u.y) / R, cv = (px * m->v.x + py * m->v.y) / R;
      const double mid = m->sweep / 2;
      double t = std::atan2(cv, cu) - mid;
      t = std::remainder(t, 2 * GEO_PI) + mid;
      along = t * R;
      across = std::hypot(px, py) - R;
    }
    const double pos = (along + r) / strip;
    if (!(pos >= 0) || pos >= static_cast<double>(lo.size())) return;
    const size_t b = static_cast<size_t>(pos);
    lo[b] = std::min(lo[b], across);
    hi[b] = std::max(hi[b], across);
  }

  // The widest strip on one side of the path, and where.
  void finish(double* best, PT2* at) const {
    if (!m) return;
    const double side = g.cell / 2;
    for (size_t b = 0; b < lo.size(); ++b) {
      const double along = (static_cast<double>(b) + 0.5) * strip - r;
      if (along < r || along > length) continue;
      if (!(lo[b] <= hi[b]) || (lo[b] < -side && hi[b] > side)) continue;
      const double width = hi[b] - lo[b] + g.cell;
      if (width <= *best) continue;
      *best = width;
      *at = point(along, (lo[b] + hi[b]) / 2);
    }
  }

  PT2 point(double along, double across) const {
    if (m->kind == MOVE_LINE)
      return {a.x + along * dir.x - across * dir.y, a.y + along * dir.y + across * dir.x};
    const double t = along / m->radius, R = m->radius + across;
    const double c = std::cos(t), s = std::sin(t);
    return {m->c.x + (c * m->u.x + s * m->v.x) / m->radius * R,
            m->c.y + (c * m->u.y + s * m->v.y) / m->radius * R};
  }
};

// The part of a floor check, for the gouge of each move.
struct Part {
  const Shape& region;
  const Shape& keep;
  int walls;
  std::vector<const Prim*> prims;

  bool inside(PT2 q) const {
    return (walls && !shape_inside(region, q)) || (!keep.empty() && shape_inside(keep, q));
  }
  double signed_dist(PT2 q) const {
    double d = keep.empty() ? kInf : shape_dist(keep, q);
    if (walls) d = std::min(d, shape_dist(region, q));
    return inside(q) ? -d : d;
  }
};

// Deepest reach of the tool's disc into the part along a trace: r less the least signed
// distance of the tool axis to the part. False when no part is near.
bool trace_gouge(const Part& part, const Prim& tr, double r, double cell, double* depth, PT2* at) {
  double dmin = kInf;
  PT2 where = tr.a;
  for (const Prim* p : part.prims) {
    if (!boxes_meet(tr.box, p->box, 2 * r)) continue;
    PT2 q;
    const double d = prim_dist(tr, *p, &q);
    if (d < dmin) {
      dmin = d;
      where = q;
    }
  }
  if (dmin == kInf) return false;
  if (dmin > 0 && !part.inside(tr.a)) {
    *depth = r - dmin;
    *at = where;
    return true;
  }
  // The axis enters the part: measure how deep by samples.
  const int n = std::clamp(static_cast<int>(prim_length(tr) / (cell / 2)) + 2, 2, kMaxSamples);
  double best = kInf;
  for (int k = 0; k < n; ++k) {
    const PT2 q = prim_eval(tr, static_cast<double>(k) / (n - 1));
    const double sd = part.signed_dist(q);
    if (sd < best) {
      best = sd;
      where = q;
    }
  }
  *depth = r - std::min(best, 0.0);
  *at = where;
  return true;
}

// Connected uncut spots (8-neighbours): their number and the largest by box diagonal.
void find_spots(const Grid& g, std::vector<uint8_t>* uncut, CutFloorResult* res) {
  std::deque<size_t> queue;
  for (size_t start = 0; start < uncut->size(); ++start) {
    if (!(*uncut)[start]) continue;
    (*uncut)[start] = 0;
    queue.push_back(start);
    int i0 = g.nx, i1 = -1, j0 = g.ny, j1 = -1;
    size_t cells = 0;
    while (!queue.empty()) {
      const size_t k = queue.front();
      queue.pop_front();
      ++cells;
      const int i = static_cast<int>(k % g.nx), j = static_cast<int>(k / g.nx);
      i0 = std::min(i0, i);
      i1 = std::max(i1, i);
      j0 = std::min(j0, j);
      j1 = std::max(j1, j);
      for (int dj = -1; dj <= 1; ++dj)
        for (int di = -1; di <= 1; ++di) {
          const int a = i + di, b = j + dj;
          if (a < 0 || b < 0 || a >= g.nx || b >= g.ny) continue;
          const size_t q = g.index(a, b);
          if (!(*uncut)[q]) continue;
          (*uncut)[q] = 0;
          queue.push_back(q);
        }
    }
    ++res->spots;
    const double size = std::hypot((i1 - i0 + 1) * g.cell, (j1 - j0 + 1) * g.cell);
    if (size > res->largest_spot) {
      res->largest_spot = size;
      res->largest_spot_area = cells * g.cell * g.cell;
      res->spot_at = {g.cx(static_cast<int>(start % g.nx)), g.cy(static_cast<int>(start / g.nx))};
    }
  }
}

// Cells the tool can reach: within r of a cell centre at least r plus a cell diagonal from
// every part cell (the diagonal covers the rounding of the part to cell centres).
void reachable_cells(const Grid& g, const std::vector<uint8_t>& part, double r, double allowance,
                     std::vector<uint8_t>* reach) {
  if (std::find(part.begin(), part.end(), 1) == part.end()) {
    reach->assign(part.size(), 1);
    return;
  }
  std::vector<int32_t> dt;
  grid_edt(g, part, &dt);
  const size_t n = dt.size();
  const double erode = (r + allowance + g.cell * std::sqrt(2.0)) / g.cell, dilate = r / g.cell;
  reach->resize(n);
  uint8_t* out = reach->data();
  const int32_t* d = dt.data();
  for (size_t k = 0; k < n; ++k) out[k] = d[k] >= erode * erode;  // the centres
  grid_edt(g, *reach, &dt);
  d = dt.data();
  for (size_t k = 0; k < n; ++k) out[k] = d[k] <= dilate * dilate + 1e-9;
}

bool loops_finite(const CutLoops& loops) {
  for (const CutLoop& l : loops)
    for (const CutSeg& g : l.segs)
      if (!finite_all({g.p.x, g.p.y, g.bulge})) return false;
  return true;
}

std::string floor_error(const CutFloorInput& s) {
  if (!finite_all({s.tool_radius, s.cell, s.floor_z, s.stock_top, s.allowance}) ||
      !(s.tool_radius > 0) || !(s.cell > 0) || s.allowance < 0)
    return "tool radius and cell must be positive, the allowance not negative, numbers finite";
  if (s.floor_z > s.stock_top) return "the floor lies above the stock top";
  if (!loops_finite(s.region) || !loops_finite(s.keep)) return "a loop is not finite";
  if (s.has_window && !finite_all({s.window.xmin, s.window.ymin, s.window.xmax, s.window.ymax}))
    return "the window is not finite";
  return "";
}

}  // namespace

// --- loops -------------------------------------------------------------------------------------

CutLoop cut_loop_rect(double x0, double y0, double x1, double y1) {
  return CutLoop{{{{x0, y0}, 0}, {{x1, y0}, 0}, {{x1, y1}, 0}, {{x0, y1}, 0}}};
}

CutLoop cut_loop_circle(PT2 c, double r) {
  return CutLoop{{{{c.x + r, c.y}, 1}, {{c.x - r, c.y}, 1}}};
}

CutLoop cut_loop_rounded_rect(double x0, double y0, double x1, double y1, double r) {
  constexpr double kQuarter = 0.41421356237309503;  // bulge of a 90-degree arc
  return CutLoop{{{{x0 + r, y0}, 0},
                  {{x1 - r, y0}, kQuarter},
                  {{x1, y0 + r}, 0},
                  {{x1, y1 - r}, kQuarter},
                  {{x1 - r, y1}, 0},
                  {{x0 + r, y1}, kQuarter},
                  {{x0, y1 - r}, 0},
                  {{x0, y0 + r}, kQuarter}}};
}

int cut_loop_from_curves(const CURVE2* const* curves, int n, double tol, CutLoop* out) {
  CutLoop loop;
  PT2 last{0, 0};
  auto link = [&](PT2 p0, PT2 p1, double bulge) {
    if (!loop.segs.empty() && std::hypot(p0.x - last.x, p0.y - last.y) > tol) return false;
    loop.segs.push_back({p0, bulge});
    last = p1;
    return true;
  };
  for (int k = 0; k < n; ++k) {
    const CURVE2* c = curves[k];
    if (!c) return 0;
    PT2 p0, p1;
    if (c->type == CRV_LINE) {
      if (!cv2_start_pt(c, &p0) || !cv2_end_pt(c, &p1) || !link(p0, p1, 0)) return 0;
    } else if (c->type == CRV_ARC) {
      PT2 ctr;
      double sweep = 0;
      int dir = 0;
      if (!cv2_start_pt(c, &p0) || !cv2_end_pt(c, &p1) || !cv2_arc_centre(c, &ctr) ||
          !cv2_arc_sweep(c, &sweep) || !cv2_arc_dir(c, &dir))
        return 0;
      sweep = std::fabs(sweep);
      // Two halves, so that a full circle keeps a finite bulge.
      const double half = dir * sweep / 2;
      const double ca = std::cos(half), sa = std::sin(half);
      const PT2 v{p0.x - ctr.x, p0.y - ctr.y};
      const PT2 mid{ctr.x + ca * v.x - sa * v.y, ctr.y + sa * v.x + ca * v.y};
      const double b = dir * std::tan(sweep / 8);
      if (!link(p0, mid, b) || !link(mid, p1, b)) return 0;
    } else if (c->type == CRV_POLYCURVE) {
      const auto* pc = static_cast<const POLYCURVE2*>(c->geometry);
      const int segs = pc2_vertex_count(pc) - 1;
      if (c->start.t != 0 || c->end.t != segs) return 0;  // only whole polycurves
      for (int i = 0; i < segs; ++i) {
        double b = 0;
        if (!pc2_segment_get(pc, i, &p0, &p1, &b) || !link(p0, p1, b)) return 0;
      }
    } else {
      return 0;
    }
  }
  if (loop.segs.empty()) return 0;
  const PT2 first = loop.segs.front().p;
  if (std::hypot(first.x - last.x, first.y - last.y) > tol) return 0;
  *out = std::move(loop);
  return 1;
}

// --- floor check -------------------------------------------------------------------------------

int cut_check_floor(const CutFloorInput& input, const DML_LIST* lists, CutFloorResult* res) {
  *res = CutFloorResult{};
  res->error = floor_error(input);
  if (!res->error.empty()) return 0;
  Shape region, keep;
  shape_build(input.region, &region);
  shape_build(input.keep, &keep);
  if (region.empty()) {
    res->error = "the region has no loops";
    return 0;
  }
  const double r = input.tool_radius, top = input.stock_top, floor = input.floor_z;
  const BOX2 win = input.has_window ? input.window : region.box;
  // The distance transforms look this far beyond the window; with no part there is none.
  const bool has_part = input.walls || !keep.empty();
  const double pad = has_part ? 2 * r + 3 * input.cell : input.cell;
  Grid g;
  if (!grid_make({win.xmin - pad, win.ymin - pad, win.xmax + pad, win.ymax + pad}, input.cell,
                 kMaxCells, &g)) {
    res->error = "the grid is empty or too large: use a coarser cell or a smaller window";
    return 0;
  }
  const size_t n = static_cast<size_t>(g.nx) * g.ny;
  std::vector<uint8_t> in_region(n, 0), part(n, 0), target(n, 0);
  grid_fill(g, region, &in_region);
  if (!keep.empty()) grid_fill(g, keep, &part);  // the keep loops first
  std::vector<double> h(n);
  for (size_t k = 0; k < n; ++k) {
    target[k] = in_region[k] && !part[k];
    part[k] = part[k] || (input.walls && !in_region[k]);
    h[k] = part[k] || in_region[k] ? top : -kInf;
  }

  Part pt{region, keep, input.walls, {}};
  if (input.walls)
    for (const Prim& p : region.prims) pt.prims.push_back(&p);
  for (const Prim& p : keep.prims) pt.prims.push_back(&p);

  Cutter cutter{g, h, r, {}, 0, -1};
  Engagement engagement{g, r, nullptr, 0, 0, {0, 0}, {0, 0}, {}, {}};
  EntityCount plunges;
  double clearance = kInf;
  WalkStats ws;
  walk_moves(lists, &ws, [&](const Move& m) {
    if (!(move_min_z(m) < top - CUT_Z_TOL)) return;  // above the stock: never cuts
    const bool measured = m.entity >= input.measure_from;
    const bool engaging = measured && engagement.start(m);
    Prim axis;
    const bool has_axis = measured && !m.rapid && move_trace_below(m, kInf, &axis);
    const bool removed = cutter.cut(m, [&](size_t k, double z) {
      if (target[k] && z < floor - CUT_Z_TOL)
        res->below_floor = std::max(res->below_floor, floor - z);
      if (!measured || m.rapid || !target[k] || !(z < h[k] - CUT_Z_TOL)) return;
      if (engaging) engagement.take(k);
      if (!has_axis || !(h[k] - z > res->pass_depth)) return;
      const PT2 q{g.cx(static_cast<int>(k % g.nx)), g.cy(static_cast<int>(k / g.nx))};
      if (prim_point_dist(axis, q, nullptr) > r / 2) return;
      res->pass_depth = h[k] - z;
      res->pass_depth_at = q;
    });
    if (engaging) engagement.finish(&res->engagement, &res->engagement_at);
    const bool plunge = m.kind == MOVE_LINE && m.b.z < m.a.z && m.a.x == m.b.x && m.a.y == m.b.y;
    if (!m.rapid && plunge && removed) plunges.take(m.entity);
    Prim tr;
    double depth;
    PT2 at;
    if (pt.prims.empty() || !move_trace_below(m, top - CUT_Z_TOL, &tr)) return;
    const bool near = trace_gouge(pt, tr, r, g.cell, &depth, &at);
    const bool far_inside = !near && !m.rapid && pt.inside(tr.a);  // far from the part's walls
    if (far_inside) {
      depth = r - pt.signed_dist(tr.a);
      at = tr.a;
    }
    if (!m.rapid && (near || far_inside) && depth + input.allowance > res->feed_outside) {
      res->feed_outside = depth + input.allowance;
      res->feed_outside_at = at;
      res->feed_outside_entity = m.entity;
    }
    if (!near) return;
    clearance = std::min(clearance, -depth);
    if (depth + input.allowance > res->gouge) {
      res->gouge = depth + input.allowance;
      res->gouge_at = at;
      res->gouge_entity = m.entity;
    }
  });
  res->moves = ws.moves;
  res->unsupported = ws.unsupported;
  res->arc_gap = ws.arc_gap;
  res->wall_clearance = clearance;
  res->rapids_in_material = cutter.rapids.count;
  res->rapid_depth = cutter.rapid_depth;
  res->rapid_entity = cutter.rapid_entity;
  res->plunges_in_material = plunges.count;
  res->end_z = ws.end_z;
  res->rapid_z = ws.rapid_z;

  std::vector<uint8_t> reach;
  reachable_cells(g, part, r, input.allowance, &reach);
  const double area = g.cell * g.cell;
  std::vector<uint8_t>& uncut = in_region;  // reused
  std::fill(uncut.begin(), uncut.end(), 0);
  size_t reachable = 0, left = 0;
  for (int j = 0; j < g.ny; ++j) {
    if (g.cy(j) < win.ymin || g.cy(j) > win.ymax) continue;
    const size_t row = g.index(0, j);
    const uint8_t *rp = reach.data() + row, *tp = target.data() + row;
    const double* hp = h.data() + row;
    uint8_t* up = uncut.data() + row;
    for (int i = 0; i < g.nx; ++i) {
      if (g.cx(i) < win.xmin || g.cx(i) > win.xmax || !rp[i] || !tp[i]) continue;
      ++reachable;
      up[i] = hp[i] > floor + CUT_Z_TOL;
      left += up[i];
    }
  }
  res->reachable_area = reachable * area;
  res->uncut_area = left * area;
  find_spots(g, &uncut, res);
  return 1;
}

bool cut_floor_clean(const CutFloorResult& r, double max_spot, double max_gouge) {
  return r.error.empty() && r.moves > 0 && r.unsupported == 0 && r.arc_gap <= CUT_Z_TOL &&
         r.largest_spot <= max_spot && r.gouge <= max_gouge && r.below_floor <= max_gouge &&
         r.feed_outside <= max_gouge && r.rapids_in_material == 0 && cut_ends_retracted(r);
}

bool cut_ends_retracted(const CutFloorResult& r) { return r.end_z >= r.rapid_z - CUT_Z_TOL; }
bool cut_ends_retracted(const CutSurfaceResult& r) { return r.end_z >= r.rapid_z - CUT_Z_TOL; }

std::string cut_floor_text(const CutFloorResult& r) {
  std::ostringstream s;
  if (!r.error.empty()) return "cut check failed: " + r.error;
  s << r.moves << " moves (" << r.unsupported << " unsupported, arc gap " << r.arc_gap << ")\n"
    << "uncut " << r.uncut_area << " of " << r.reachable_area << " reachable, " << r.spots
    << " spots, largest " << r.largest_spot << " (area " << r.largest_spot_area << ") at ("
    << r.spot_at.x << ", " << r.spot_at.y << ")\n"
    << "gouge " << r.gouge << " at (" << r.gouge_at.x << ", " << r.gouge_at.y << ") entity "
    << r.gouge_entity << ", wall clearance " << r.wall_clearance << ", below floor "
    << r.below_floor << "\n"
    << "feed outside the tool-centre area " << r.feed_outside << " at (" << r.feed_outside_at.x
    << ", " << r.feed_outside_at.y << ") entity " << r.feed_outside_entity << "\n"
    << r.rapids_in_material << " rapids through material (first entity " << r.rapid_entity
    << ", depth " << r.rapid_depth << "), " << r.plunges_in_material << " plunges into material\n"
    << "engagement " << r.engagement << " at (" << r.engagement_at.x << ", " << r.engagement_at.y
    << "), pass depth " << r.pass_depth << " at (" << r.pass_depth_at.x << ", "
    << r.pass_depth_at.y << ")\n"
    << "ends at Z " << r.end_z << ", rapid plane Z " << r.rapid_z;
  return s.str();
}

// --- surface check -----------------------------------------------------------------------------

int cut_check_surface(const CutSurfaceInput& input, const DML_LIST* lists, CutSurfaceResult* res) {
  *res = CutSurfaceResult{};
  if (!finite_all({input.tool_radius, input.cell, input.stock_top, input.finish, input.grid.xmin,
                   input.grid.ymin, input.grid.xmax, input.grid.ymax}) ||
      !(input.tool_radius > 0) || !(input.cell > 0) || !input.surface || !loops_finite(input.area)) {
    res->error = "tool radius and cell must be positive, numbers finite, a surface given";
    return 0;
  }
  Grid g;
  if (!grid_make(input.grid, input.cell, kMaxCells, &g)) {
    res->error = "the grid is too large or empty";
    return 0;
  }
  const size_t n = static_cast<size_t>(g.nx) * g.ny;
  std::vector<double> h(n, input.stock_top);
  std::vector<uint8_t> compared(n, 1);
  if (!input.area.empty()) {
    Shape area;
    shape_build(input.area, &area);
    compared.assign(n, 0);
    grid_fill(g, area, &compared);
  }
  Cutter cutter{g, h, input.tool_radius, {}, 0, -1};
  WalkStats ws;
  walk_moves(lists, &ws, [&](const Move& m) {
    if (move_min_z(m) < input.stock_top - CUT_Z_TOL) cutter.cut(m, [](size_t, double) {}, input.ball_end != 0);
  });
  res->moves = ws.moves;
  res->unsupported = ws.unsupported;
  res->arc_gap = ws.arc_gap;
  res->rapids_in_material = cutter.rapids.count;
  res->rapid_depth = cutter.rapid_depth;
  res->rapid_entity = cutter.rapid_entity;
  res->end_z = ws.end_z;
  res->rapid_z = ws.rapid_z;
  for (int j = 0; j < g.ny; ++j)
    for (int i = 0; i < g.nx; ++i) {
      const size_t k = g.index(i, j);
      if (!compared[k]) continue;
      const double d = h[k] - (input.surface(g.cx(i), g.cy(j)) + input.finish);
      if (-d > res->gouge) {
        res->gouge = -d;
        res->gouge_at = {g.cx(i), g.cy(j)};
      }
      if (d > res->scallop) {
        res->scallop = d;
        res->scallop_at = {g.cx(i), g.cy(j)};
      }
    }
  return 1;
}

std::string cut_surface_text(const CutSurfaceResult& r) {
  if (!r.error.empty()) return "surface check failed: " + r.error;
  std::ostringstream s;
  s << r.moves << " moves (" << r.unsupported << " unsupported, arc gap " << r.arc_gap << ")\n"
    << "gouge " << r.gouge << " at (" << r.gouge_at.x << ", " << r.gouge_at.y << "), scallop "
    << r.scallop << " at (" << r.scallop_at.x << ", " << r.scallop_at.y << ")\n"
    << r.rapids_in_material << " rapids through material (first entity " << r.rapid_entity
    << ", depth " << r.rapid_depth << ")\n"
    << "ends at Z " << r.end_z << ", rapid plane Z " << r.rapid_z;
  return s.str();
}
