// Surface of revolution.
//
// gen_surfrev_cuts: check -> stations -> prologue -> concave: roughing levels, roughing
// arcs, finishing arcs; convex: upward arcs -> append. Levels and arc radii are counted and
// placed by multiplication (accumulated steps drift and add a sliver level), and a step's
// sign is not used, so every loop ends.
// gen_surfrev_toolpath: offset profile -> raster points -> those on the chain's side of the
// axis, with the axis crossings and the gaps next to them filled -> gen_surfrev_cuts.
#include "machining/surfrev.h"

#include <cmath>
#include <vector>

#include "geometry/curve2.h"
#include "geometry/curve3.h"
#include "geometry/prof_probe.h"
#include "machining/gen_profile.h"
#include "machining/tp_convert.h"

namespace {

// Arc radii beyond this are taken as a mistyped step.
constexpr double kMaxCount = 100000;

int across_index(const CENTERLINE_REC* cl) { return cl->axis == 1 ? 0 : 1; }

// The station's axis point moved by d along the across coordinate.
PT2 across(const PT3* st, int k, double d) {
  PT2 p = {st->x, st->y};
  (k == 0 ? p.x : p.y) += d;
  return p;
}

const PT3* station_of(const DML_NODE* n) { return static_cast<const PT3*>(dml_record(n)); }

// Rapid over the arc's start, down to it, the arc, and out.
void cut_arc(const CURVE3* arc, const PT3* st, int k, double b, double h, DML_LIST* list,
             TP_CONTEXT* ctx, int* arcs) {
  const PT2 s = across(st, k, -b);
  tp_add_rapid(&s, list, ctx);
  tp_add_approach(h, list, ctx);
  ctx->arc_number = *arcs;
  tp_add_arc(arc, list, ctx);
  tp_add_retract(list, ctx);
  ++*arcs;
}

// Every station whose radius exceeds minimum (within the length tolerance), by the arc of
// radius radius(r) hanging down (c -1) or standing up (c +1) at height h. With points, a
// station whose radius is minimum (an arc of radius 0: the ball's centre on the axis) is cut
// by a plunge to h there.
template <class Radius>
void cut_arcs(const DML_LIST* stations, int k, double h, int c, double minimum, Radius radius,
              DML_LIST* list, TP_CONTEXT* ctx, int* arcs, bool points = false) {
  for (const DML_NODE* n = dml_first(stations); n; n = dml_next(n)) {
    const PT3* st = station_of(n);
    if (points && std::fabs(st->z - minimum) <= g_geo_len_tol) {
      const PT2 at{st->x, st->y};
      tp_add_rapid(&at, list, ctx);
      tp_add_approach(h, list, ctx);
      tp_add_retract(list, ctx);
      continue;
    }
    if (!(st->z > minimum + g_geo_len_tol)) continue;
    const double b = radius(st->z);
    CURVE3* arc = gen_surfrev_section_arc(h, b, c, st, k);
    if (!arc) continue;
    cut_arc(arc, st, k, b, h, list, ctx, arcs);
    cv3_free(arc);
  }
}

// Roughing across every station at each level from Z Start down to the axis height.
void rough_levels(const DML_LIST* stations, int k, double start, double cz, double dz,
                  DML_LIST* list, TP_CONTEXT* ctx) {
  for (int i = 0;; ++i) {
    const double z = start - i * dz;
    if (!(z > cz - dz + g_geo_tol)) break;  // the next level would repeat the axis height
    const double level = z < cz ? cz : z;
    for (const DML_NODE* n = dml_first(stations); n; n = dml_next(n)) {
      const PT3* st = station_of(n);
      const PT2 a = across(st, k, -st->z);
      const PT2 b = across(st, k, st->z);
      tp_add_rapid(&a, list, ctx);
      tp_add_approach(level, list, ctx);
      tp_add_linear(&b, list, ctx);
      tp_add_retract(list, ctx);
    }
  }
}

void free_stations(DML_LIST* stations) { dml_free_with(stations, geo_free); }

// The across coordinate of the axis and the profile's extent across it, relative to it.
struct AxisSpan {
  double c0, lo, hi;
  // The extent farthest from the axis (signed): axis 1 starts from the maximum, axis 0 from
  // the minimum; the other wins when larger.
  double farthest(int axis) const {
    const double e = axis == 1 ? hi : lo, other = axis == 1 ? lo : hi;
    return std::fabs(other) > std::fabs(e) ? other : e;
  }
};
AxisSpan axis_span(PROFILE* p, const CENTERLINE_REC& cl) {
  prof_update_box(p);
  const double c0 = cl.axis == 1 ? cl.point.x : cl.point.y;
  return {c0, (cl.axis == 1 ? p->box.xmin : p->box.ymin) - c0,
          (cl.axis == 1 ? p->box.xmax : p->box.ymax) - c0};
}

// The across coordinate of a point (X for axis 1, Y for axis 0) and along the axis.
double across_of(const PT2& p, int axis) { return axis == 1 ? p.x : p.y; }
double along_of(const PT2& p, int axis) { return axis == 1 ? p.y : p.x; }

// Where the offset profile meets the axis between raster points a (kept) and b (beyond the
// axis): the crossing nearest a along the axis, else where the chord a-b meets it.
PT2 axis_crossing(const PROFILE* o, const PT2& a, const PT2& b, int axis, double c0) {
  const double ua = across_of(a, axis) - c0, ub = across_of(b, axis) - c0;
  const double t = ua / (ua - ub);
  const double s0 = along_of(a, axis), s1 = along_of(b, axis);
  double best = s0 + t * (s1 - s0);
  const PT2 p0 = axis == 1 ? PT2{c0, s0} : PT2{s0, c0};
  const PT2 p1 = axis == 1 ? PT2{c0, s1} : PT2{s1, c0};
  CURVE2* probe = std::fabs(s1 - s0) > g_geo_len_tol ? cv2_new_line(&p0, &p1) : nullptr;
  DML_LIST* hits = probe ? dml_create() : nullptr;
  if (hits && prof_probe(probe, o, 1, 1, 0, hits) > 0) {
    double nearest = HUGE_VAL;
    for (const DML_NODE* n = dml_first(hits); n; n = dml_next(n)) {
      const auto* h = static_cast<const PROBE_HIT*>(dml_record(n));
      if (!h->isect) continue;
      const double s = along_of(PT2{h->isect->x, h->isect->y}, axis);
      if (std::fabs(s - s0) < nearest) {
        nearest = std::fabs(s - s0);
        best = s;
      }
    }
  }
  if (hits) dml_free_with(hits, probe_hit_free_rec);
  cv2_free(probe);
  return axis == 1 ? PT2{c0, best} : PT2{best, c0};
}

// The first point of o on the probe across the axis at along coordinate s (as the raster
// points are found); 0 when there is none.
int profile_across(const PROFILE* o, int axis, double s, PT2* out) {
  const double lo = (axis == 1 ? o->box.xmin : o->box.ymin) - 1;
  const double hi = (axis == 1 ? o->box.xmax : o->box.ymax) + 1;
  const PT2 p0 = axis == 1 ? PT2{lo, s} : PT2{s, lo};
  const PT2 p1 = axis == 1 ? PT2{hi, s} : PT2{s, hi};
  CURVE2* probe = cv2_new_line(&p0, &p1);
  DML_LIST* hits = probe ? dml_create() : nullptr;
  int found = 0;
  if (hits && prof_probe(probe, o, 1, 1, 0, hits) > 0) {
    const auto* h = static_cast<const PROBE_HIT*>(dml_first_record(hits));
    if (h->isect) {
      *out = {h->isect->x, h->isect->y};
      found = 1;
    }
  }
  if (hits) dml_free_with(hits, probe_hit_free_rec);
  cv2_free(probe);
  return found;
}

// Points of o between a and b (excluded) in order along the axis, halving the gap until
// neighbours lie at most step apart: where o is steep, raster points a step apart along the
// axis lie far apart on it.
void fill_gap(const PROFILE* o, int axis, double step, const PT2& a, const PT2& b, int depth,
              std::vector<PT2>* out) {
  if (depth >= 12 || pt2_dist(&a, &b) <= step * (1 + 1e-9)) return;
  PT2 m{};
  if (!profile_across(o, axis, (along_of(a, axis) + along_of(b, axis)) / 2, &m)) return;
  fill_gap(o, axis, step, a, m, depth + 1, out);
  out->push_back(m);
  fill_gap(o, axis, step, m, b, depth + 1, out);
}

int add_point(DML_LIST* list, const PT2& p) {
  PT2* q = static_cast<PT2*>(geo_malloc(sizeof(PT2)));
  if (!q) return 0;
  *q = p;
  if (dml_append(list, q)) return 1;
  geo_free(q);
  return 0;
}

// The raster points of the offset profile o on the chain's side of the axis (side +1 or -1
// across it), step apart along the axis. A run beyond the axis is left out, the points where
// o crosses the axis taken in its place: the ball's centre cannot go beyond the axis (there
// it would stand on the surface turned about it). Next to a point on the axis, where o
// meets it steeply, points of o fill the gap until neighbours lie at most the step apart.
// Null when memory runs out.
DML_LIST* stations_on_side(const DML_LIST* points, const PROFILE* o, int axis, double c0,
                           double side, double step) {
  std::vector<PT2> pts;
  auto on_axis = [&](const PT2& p) { return std::fabs(across_of(p, axis) - c0) <= g_geo_len_tol; };
  auto take = [&](const PT2& p) {
    if (!pts.empty() && (on_axis(pts.back()) || on_axis(p)))
      fill_gap(o, axis, step, pts.back(), p, 0, &pts);
    pts.push_back(p);
  };
  const PT2* last = nullptr;
  bool last_kept = false;
  for (const DML_NODE* n = dml_first(points); n; n = dml_next(n)) {
    const PT2* p = static_cast<const PT2*>(dml_record(n));
    const bool kept = side * (across_of(*p, axis) - c0) >= -g_geo_len_tol;
    if (last && kept != last_kept)
      take(kept ? axis_crossing(o, *p, *last, axis, c0) : axis_crossing(o, *last, *p, axis, c0));
    if (kept) take(*p);
    last = p;
    last_kept = kept;
  }
  DML_LIST* out = dml_create();
  for (const PT2& p : pts)
    if (out && !add_point(out, p)) {
      dml_free_with(out, geo_free);
      out = nullptr;
    }
  return out;
}

}  // namespace

int surfrev_check(const TP_DATA* tp) {
  // Written so that NaN fails too.
  if (!(std::fabs(tp->xy_stepsize) >= SURFREV_MIN_STEP)) return SURFREV_XY_STEP_TOO_SMALL;
  const int roughing = tp->surface_side == 0 && tp->rough;
  if (roughing && !(std::fabs(tp->z_stepsize) >= SURFREV_MIN_STEP)) return SURFREV_Z_STEP_TOO_SMALL;
  const CENTERLINE_REC& cl = tp->centerline;
  const double values[] = {tp->tool_rad, tp->initial_depth, tp->z_finish_amt,
                           cl.point.x,   cl.point.y,        cl.point.z};
  for (double v : values)
    if (!std::isfinite(v)) return SURFREV_BAD_NUMBERS;
  if (!cl.valid) return SURFREV_NO_CENTERLINE;
  if (tp_check_tool(tp) != TP_CHECK_OK) return SURFREV_BAD_TOOL;
  if (cl.point.z > tp->initial_depth) return SURFREV_AXIS_ABOVE_START;
  if (roughing &&
      tp_check_level_count(tp->initial_depth, cl.point.z, tp->z_stepsize) != TP_CHECK_OK)
    return SURFREV_TOO_MANY_LEVELS;
  return SURFREV_OK;
}

const char* surfrev_check_text(int code) {
  switch (code) {
    case SURFREV_XY_STEP_TOO_SMALL:
      return "The XY step size too small.";
    case SURFREV_Z_STEP_TOO_SMALL:
      return "The Z step size is too small.";
    case SURFREV_BAD_NUMBERS:
      return "The depths or the centerline are not usable.";
    case SURFREV_BAD_TOOL:
      return tp_check_text(TP_CHECK_BAD_TOOL);
    case SURFREV_AXIS_ABOVE_START:
      return "The centerline lies above Z Start.";
    case SURFREV_NO_CENTERLINE:
      return "The centerline is not valid.";
    case SURFREV_CROSSES_AXIS:
      return "The chained geometry crosses the centerline.";
    case SURFREV_TOO_MANY_LEVELS:
      return tp_check_text(TP_CHECK_TOO_MANY_LEVELS);
    default:
      return nullptr;
  }
}

int surfrev_check_chain(const OP_GROUP* chain, const TP_DATA* tp) {
  if (!chain || !chain->profile || !tp) return SURFREV_OK;
  const AxisSpan a = axis_span(chain->profile, tp->centerline);
  return a.lo < -g_geo_len_tol && a.hi > g_geo_len_tol ? SURFREV_CROSSES_AXIS : SURFREV_OK;
}

DML_LIST* gen_surfrev_stations(DML_LIST* out, const DML_LIST* points, const CENTERLINE_REC* cl,
                               double* largest) {
  DML_LIST* list = out ? out : dml_create();
  if (largest) *largest = 0;
  if (!list) return nullptr;
  double most = 0;
  for (const DML_NODE* n = dml_first(points); n; n = dml_next(n)) {
    const PT2* p = static_cast<const PT2*>(dml_record(n));
    PT3* st = cl->axis == 1 ? pt3_new(cl->point.x, p->y, std::fabs(cl->point.x - p->x))
                            : pt3_new(p->x, cl->point.y, std::fabs(cl->point.y - p->y));
    if (!st || !dml_append(list, st)) {
      geo_free(st);
      if (!out) free_stations(list);
      return nullptr;
    }
    if (st->z > most) most = st->z;
  }
  if (largest) *largest = most;
  return list;
}

CURVE3* gen_surfrev_section_arc(double h, double b, int c, const PT3* station, int k) {
  if (!(std::fabs(b) > g_geo_len_tol) || !station) return nullptr;
  PT3 p1 = {station->x, station->y, h};
  PT3 p3 = p1;
  (k == 0 ? p1.x : p1.y) -= b;
  (k == 0 ? p3.x : p3.y) += b;
  const PT3 p2 = {station->x, station->y, h + b * c};
  return cv3_new_arc_3pt(&p1, &p2, &p3);
}

int gen_surfrev_cuts(const DML_LIST* points, const TP_DATA* tp, DML_LIST* lists) {
  if (!points || !tp || !lists || dml_count(points) == 0 || surfrev_check(tp) != SURFREV_OK)
    return 0;
  const CENTERLINE_REC* cl = &tp->centerline;
  double largest = 0;
  DML_LIST* stations = gen_surfrev_stations(nullptr, points, cl, &largest);
  if (!stations) return 0;
  const double xy = std::fabs(tp->xy_stepsize);
  if (largest / xy > kMaxCount) {
    free_stations(stations);
    return 0;
  }
  TP_CONTEXT ctx;
  tp_context_init(tp, &ctx);
  DML_LIST* list = tp_list_new();
  if (!list) {
    free_stations(stations);
    return 0;
  }
  const PT2* first = static_cast<const PT2*>(dml_first_record(points));
  tp_begin_operation(list, first, &ctx);

  const int k = across_index(cl);
  const double cz = cl->point.z;
  const double h = cz - tp->tool_rad;
  int arcs = 0;
  if (tp->surface_side == 0) {
    if (tp->rough) {
      rough_levels(stations, k, tp->initial_depth, cz, std::fabs(tp->z_stepsize), list, &ctx);
      // Roughing arcs stay inside the finishing arc, leaving the finish amount.
      const double finish = tp->z_finish_amt;
      for (int j = 1; j * xy <= largest + g_geo_len_tol; ++j) {
        const double f = j * xy;
        cut_arcs(
            stations, k, h, -1, f + finish, [f](double) { return f; }, list, &ctx, &arcs);
      }
    }
    const double finish = tp->z_finish_amt;
    cut_arcs(
        stations, k, h, -1, finish, [finish](double r) { return r - finish; }, list, &ctx, &arcs,
        true);
  } else {
    cut_arcs(
        stations, k, h, 1, 0, [](double r) { return r; }, list, &ctx, &arcs);
  }
  free_stations(stations);
  if (!tp_list_append(lists, list)) {
    tp_list_free(list);
    return 0;
  }
  return 1;
}

PROFILE* gen_surfrev_profile(const OP_GROUP* chain, const TP_DATA* tp) {
  if (!chain || !chain->profile || !tp) return nullptr;
  OFFSET_PARMS* q = tp_offset_params(tp);
  if (!q) return nullptr;
  PROFILE* p = chain->profile;
  const CENTERLINE_REC& cl = tp->centerline;
  const AxisSpan span = axis_span(p, cl);
  const double c0 = span.c0, e = span.farthest(cl.axis);
  const double across = tp->surface_side == 1 ? c0 + 2 * e : c0 - 2 * e;
  const double mid =
      cl.axis == 1 ? (chain->start.y + chain->end.y) / 2 : (chain->start.x + chain->end.x) / 2;
  const PT2 side = cl.axis == 1 ? PT2{across, mid} : PT2{mid, across};
  ofsp_set_point(q, &side);
  PROFILE* o = gen_offset_profile(p, q);
  ofsp_free(q);
  return o;
}

int gen_surfrev_toolpath(const OP_GROUP* chain, const TP_DATA* tp, DML_LIST* lists) {
  if (!chain || !tp || !lists || surfrev_check(tp) != SURFREV_OK ||
      surfrev_check_chain(chain, tp) != SURFREV_OK)
    return 0;
  PROFILE* o = gen_surfrev_profile(chain, tp);
  if (!o) return 0;
  const CENTERLINE_REC& cl = tp->centerline;
  const int axis = cl.axis == 1 ? 1 : 0;
  DML_LIST* raster = gen_raster_points(o, axis, std::fabs(tp->xy_stepsize), 1);
  const AxisSpan span = axis_span(chain->profile, cl);
  DML_LIST* points =
      raster ? stations_on_side(raster, o, axis, span.c0, span.farthest(cl.axis) < 0 ? -1 : 1,
                                std::fabs(tp->xy_stepsize))
             : nullptr;
  dml_free_with(raster, geo_free);
  prof_free(o);
  const int r = points ? gen_surfrev_cuts(points, tp, lists) : 0;
  dml_free_with(points, geo_free);
  return r;
}
