// Surface of revolution.
//
// gen_surfrev_cuts: check -> stations -> prologue -> concave: roughing levels, roughing
// arcs, finishing arcs; convex: upward arcs -> append. Levels and arc radii are counted and
// placed by multiplication (accumulated steps drift and add a sliver level), and a step's
// sign is not used, so every loop ends.
#include "machining/surfrev.h"

#include <cmath>

#include "geometry/curve3.h"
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
// radius radius(r) hanging down (c -1) or standing up (c +1) at height h.
template <class Radius>
void cut_arcs(const DML_LIST* stations, int k, double h, int c, double minimum, Radius radius,
              DML_LIST* list, TP_CONTEXT* ctx, int* arcs) {
  for (const DML_NODE* n = dml_first(stations); n; n = dml_next(n)) {
    const PT3* st = station_of(n);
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
};
AxisSpan axis_span(PROFILE* p, const CENTERLINE_REC& cl) {
  prof_update_box(p);
  const double c0 = cl.axis == 1 ? cl.point.x : cl.point.y;
  return {c0, (cl.axis == 1 ? p->box.xmin : p->box.ymin) - c0,
          (cl.axis == 1 ? p->box.xmax : p->box.ymax) - c0};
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
        stations, k, h, -1, finish, [finish](double r) { return r - finish; }, list, &ctx, &arcs);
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
  const double c0 = span.c0, lo = span.lo, hi = span.hi;
  // Axis 1 starts from the maximum, axis 0 from the minimum; the other wins when larger.
  double e = cl.axis == 1 ? hi : lo;
  const double other = cl.axis == 1 ? lo : hi;
  if (std::fabs(other) > std::fabs(e)) e = other;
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
  DML_LIST* points =
      gen_raster_points(o, tp->centerline.axis == 1 ? 1 : 0, std::fabs(tp->xy_stepsize), 1);
  prof_free(o);
  const int r = points ? gen_surfrev_cuts(points, tp, lists) : 0;
  dml_free_with(points, geo_free);
  return r;
}
