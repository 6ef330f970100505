// Motion conversion and Z stepping.
//
// tp_step_down: usable levels? -> prologue at the list's first point -> count the levels
// -> tp_level_pass at every level (the last at the bottom) -> optional Z finish level.
// tp_level_pass: retract and rapid to the list's first point when elsewhere -> rapid plunge
// to just above Z Start when higher -> tp_convert_motions. Both drivers end with the tool
// retracted (tp_end_operation).
#include "machining/tp_convert.h"

#include <climits>
#include <cmath>
#include <vector>

#include "geometry/arc2.h"
#include "geometry/curve2.h"
#include "geometry/curve3.h"
#include "geometry/elem.h"
#include "geometry/prof_chain.h"

namespace {

TP_WARN_FN g_warn = nullptr;

void warn(const char* text, const char* caption) {
  if (g_warn) g_warn(text, caption);
}

constexpr double kMaxLevels = INT_MAX / 2;

int append_entity(DML_LIST* list, TP_ENTITY* e) {
  if (!e) return 0;
  if (!tp_list_append(list, e)) {
    tpe_free(e);
    return 0;
  }
  return 1;
}

// The prologue list at the motion list's first point; 0 when it cannot be appended.
int add_prologue(const MOT_LIST* motions, DML_LIST* lists, TP_CONTEXT* ctx) {
  PT2 first{0, 0};
  mot_list_first_pt(motions, &first);
  DML_LIST* list = tp_list_new();
  if (!list) return 0;
  tp_begin_operation(list, &first, ctx);
  if (!tp_list_append(lists, list)) {
    tp_list_free(list);
    return 0;
  }
  return 1;
}

CURVE2* flatten_one(const CURVE3* c) {
  const PT3 origin{0, 0, 0}, u{1, 0, 0}, v{0, 1, 0};
  return cv3_to_cv2(c, &origin, &u, &v);
}

void free_curve2(void* c) { cv2_free(static_cast<CURVE2*>(c)); }

// A gap above this between the tool and the start of an arc of a contour is closed by a feed.
constexpr double kArcStartGap = 1e-9;

// Farthest a chord written for an arc may lie from it.
constexpr double kFlatArcSag = 0.0005;

// An arc too flat for a centre in space (bulge^2 at most g_geo_tol: written as its chord)
// whose chord would still lie farther than kFlatArcSag from it is fed as chords within
// that distance; 1 when it was, 0 for an arc the caller writes as an arc.
int add_flat_arc_chords(const CURVE2* c, DML_LIST* list, TP_CONTEXT* ctx) {
  const auto* a = static_cast<const ARC2*>(c->geometry);
  if (!a || !(a->bulge * a->bulge <= g_geo_tol)) return 0;
  PT2 p0{}, p1{}, m{};
  const CURVE_PARM mid{(c->start.t + c->end.t) / 2, c->start.piece};
  if (!cv2_start_pt(c, &p0) || !cv2_end_pt(c, &p1) || !cv2_eval(c, &mid, &m)) return 0;
  const PT2 cm{(p0.x + p1.x) / 2, (p0.y + p1.y) / 2};
  const double sag = pt2_dist(&m, &cm);
  if (!(sag > kFlatArcSag)) return 0;
  const int n = static_cast<int>(std::ceil(std::sqrt(2 * sag / kFlatArcSag)));
  std::vector<PT2> pts(static_cast<size_t>(n), p1);
  for (int i = 1; i < n; ++i) {
    const CURVE_PARM at{c->start.t + (c->end.t - c->start.t) * i / n, c->start.piece};
    if (!cv2_eval(c, &at, &pts[static_cast<size_t>(i - 1)])) return 0;
  }
  for (const PT2& q : pts) tp_add_linear(&q, list, ctx);
  return 1;
}

// The end of a line element in its working direction, evaluated as on a reversed copy of the
// curve for a reversed element (end parameter 1 - start on the swapped ends); 0 when the line
// has no geometry or the point is not finite.
int line_elem_end(const PROF_ELEM* e, PT2* end) {
  const CURVE2* c = e->curve;
  const auto* g = static_cast<const LINE2*>(c->geometry);
  if (!g) return 0;
  LINE2 l = *g;
  double t = c->end.t;
  if (e->direction < 0) {
    ln2_reverse(&l, &l);
    t = 1 - c->start.t;
  }
  PT2 q{};
  ln2_eval_derivs(&l, t, 0, &q);
  if (!std::isfinite(q.x) || !std::isfinite(q.y)) return 0;
  *end = q;
  return 1;
}

}  // namespace

void tp_set_warning_handler(TP_WARN_FN fn) { g_warn = fn; }

// --- offset parameters -------------------------------------------------------------------------

OFFSET_PARMS* tp_offset_params(const TP_DATA* tp) {
  OFFSET_PARMS* p = ofsp_new();
  if (!p || !tp) return p;
  p->stepover = tp->xy_stepsize;
  p->tool_dist = tp->tool_rad;
  p->finish = tp_xy_allowance(tp);
  p->centre_out = 1;
  p->tolerance = 0.00001;
  p->angle = tp->pocket_angle / 57.29577951;
  switch (tp->tp_type) {
    case OP_POCKET:
      if (tp->tp_flavor == POCKET_ZIGZAG)
        p->pattern = OFSP_ZIGZAG;
      else if (tp->tp_flavor == POCKET_TRANSVERSE)
        p->pattern = OFSP_TRANSVERSE;
      else
        p->pattern = OFSP_SPIRAL;
      break;
    case OP_CONTOUR:
      p->pattern = OFSP_PROFILE_PASSES;
      p->pass_count = 1;
      ofsp_set_point(p, &tp->side_point);
      break;
    case OP_RULED:
      p->finish = tp->z_finish_amt;
      ofsp_set_point(p, &tp->side_point);
      break;
    case OP_SWEPT:
      p->pattern = OFSP_PROFILE_PASSES;
      p->pass_count = 1;
      ofsp_set_point(p, &tp->side_point);
      p->finish = tp->z_finish_amt;
      break;
    default:
      break;
  }
  return p;
}

// --- level counting ----------------------------------------------------------------------------

int tp_level_count(double start, double bottom, double dz) {
  const double tol = g_geo_tol;
  double real = std::ceil((start - bottom - tol) / dz);
  if (!(real >= 1)) real = 1;
  if (real > kMaxLevels) real = kMaxLevels;
  int k = static_cast<int>(real);
  while (k > 1 && start - (k - 1) * dz <= bottom + tol) --k;
  while (start - k * dz > bottom + tol && k < INT_MAX / 2) ++k;
  return k;
}

double tp_level_depth(double start, double bottom, double dz, int k, int count) {
  return k >= count ? bottom : start - k * dz;
}

int tp_levels_usable(const TP_DATA* tp) {
  if (!tp) return 0;
  const double dz = std::fabs(tp->z_stepsize);
  if (!(dz >= TP_MIN_STEP) || !std::isfinite(dz)) return 0;
  if (!std::isfinite(tp->initial_depth) || !std::isfinite(tp->final_depth) ||
      !std::isfinite(tp->z_finish_amt))
    return 0;
  const double bottom = tp->final_depth + tp->z_finish_amt;
  return (tp->initial_depth - bottom) / dz < kMaxLevels;
}

int tp_check_z(const TP_DATA* tp) {
  if (tp_check_rapid(tp) != TP_CHECK_OK) return TP_CHECK_RAPID_BELOW_START;
  const double bottom = tp->final_depth + tp->z_finish_amt;
  if (bottom > tp->initial_depth + g_geo_tol) return TP_CHECK_FINAL_ABOVE_START;
  return tp_check_level_count(tp->initial_depth, bottom, tp->z_stepsize);
}

// --- conversion --------------------------------------------------------------------------------

int tp_step_down(const MOT_LIST* motions, const TP_DATA* tp, DML_LIST* lists) {
  if (!motions || !tp || !lists || !tp_levels_usable(tp) || tp_check_z(tp) != TP_CHECK_OK) return 0;
  TP_CONTEXT ctx;
  tp_context_init(tp, &ctx);
  const double bottom = tp->final_depth + tp->z_finish_amt;
  const double dz = std::fabs(tp->z_stepsize);
  if (!add_prologue(motions, lists, &ctx)) return 0;
  const int count = tp_level_count(tp->initial_depth, bottom, dz);
  int res = 0;
  for (int k = 1; k <= count; ++k) {
    ctx.depth = tp_level_depth(tp->initial_depth, bottom, dz, k, count);
    res = tp_level_pass(&ctx, motions, lists);
  }
  if (tp->z_finish) {
    ctx.depth = tp->final_depth;
    res = tp_level_pass(&ctx, motions, lists);
  }
  if (!tp_end_operation(lists, &ctx)) res = 0;
  return res;
}

int tp_single_level(const MOT_LIST* motions, const TP_DATA* tp, double depth, DML_LIST* lists) {
  if (!motions || !tp || !lists || !std::isfinite(depth) || tp->initial_depth < depth) return 0;
  TP_CONTEXT ctx;
  tp_context_init(tp, &ctx);
  if (!add_prologue(motions, lists, &ctx)) return 0;
  ctx.depth = depth;
  const int res = tp_level_pass(&ctx, motions, lists);
  return tp_end_operation(lists, &ctx) ? res : 0;
}

int tp_level_pass(TP_CONTEXT* ctx, const MOT_LIST* motions, DML_LIST* lists) {
  DML_LIST* list = tp_list_new();
  if (!list) return 0;
  PT2 p{};
  if (mot_list_first_pt(motions, &p)) {
    const double tol = g_geo_tol;
    if (std::fabs(p.x - ctx->cur_pos.x) > tol || std::fabs(p.y - ctx->cur_pos.y) > tol) {
      tp_add_retract(list, ctx);
      tp_add_rapid(&p, list, ctx);
    }
  }
  const double above = ctx->z_start + ctx->allowance;
  if (above < ctx->cur_z) append_entity(list, tpe_new_rplunge(above, ctx));
  if (!tp_convert_motions(motions, list, ctx) || !tp_list_append(lists, list)) {
    tp_list_free(list);
    return 0;
  }
  return 1;
}

int tp_convert_motions(const MOT_LIST* motions, DML_LIST* list, TP_CONTEXT* ctx) {
  if (!motions || !motions->motions || !list || !ctx) return 0;
  for (DML_NODE* n = dml_first(motions->motions); n; n = dml_next(n)) {
    const auto* m = static_cast<const MOTION*>(dml_record(n));
    const auto* pt = static_cast<const MOT_POINT*>(m->data);
    const auto* line = static_cast<const MOT_LINE*>(m->data);
    switch (m->type) {
      case MOT_PLUNGE:
        append_entity(list, tpe_new_plunge_at(pt, ctx));
        break;
      case MOT_RAPID_PLUNGE:
        tp_rapid_plunge(list, ctx);
        break;
      case MOT_RETRACT:
        append_entity(list, tpe_new_retract_at(pt, ctx));
        break;
      case MOT_RETRACT_TO:
        append_entity(list, tpe_new_retract_to(line, ctx));
        break;
      case MOT_FEED:
        append_entity(list, tpe_new_feed_to(line, ctx));
        break;
      case MOT_PROFILE:
        tp_explode_contour(static_cast<const PROFILE*>(m->data), list, ctx);
        break;
      case MOT_RAPID:
        if (line && line->has_to) append_entity(list, tpe_new_rapid_to(line, ctx));
        break;
      case MOT_RAMP:
        append_entity(list, tpe_new_ramp_to(line, ctx));
        break;
      default:
        warn("Unsupported motion type encountered. Toolpath will not be valid.",
             "Error in TPCONVERT");
        return 0;
    }
  }
  return 1;
}

int tp_explode_contour(const PROFILE* profile, DML_LIST* list, TP_CONTEXT* ctx) {
  if (!profile || !profile->elements) return 1;
  int ok = 1;
  for (DML_NODE* n = dml_first(profile->elements); n; n = dml_next(n)) {
    const auto* e = static_cast<const PROF_ELEM*>(dml_record(n));
    if (!e->curve) continue;
    if (e->curve->type == CRV_POLYCURVE) {
      warn("tp_explode_contour: Yikes ! curve contains polycurves !", "TPCONVRT");
      ok = 0;
      continue;
    }
    if (e->curve->type == CRV_LINE) {
      PT2 end{};
      if (line_elem_end(e, &end)) tp_add_linear(&end, list, ctx);
      continue;
    }
    if (e->curve->type != CRV_ARC) continue;
    // Only an arc run backwards needs a copy of its own.
    CURVE2* reversed = e->direction < 0 ? cv2_dup(e->curve) : nullptr;
    if (e->direction < 0 && !reversed) continue;
    if (reversed) cv2_reverse(reversed);
    const CURVE2* c = reversed ? reversed : e->curve;
    // An arc starts where the tool is: elements joined within the profile tolerance
    // may leave a gap, which a short feed closes (an arc runs from its own start).
    PT2 start{};
    if (ctx && cv2_start_pt(c, &start) &&
        std::hypot(start.x - ctx->cur_pos.x, start.y - ctx->cur_pos.y) > kArcStartGap)
      tp_add_linear(&start, list, ctx);
    if (!add_flat_arc_chords(c, list, ctx)) append_entity(list, tpe_new_arc(c, ctx));
    cv2_free(reversed);
  }
  return ok;
}

int tp_explode_contour_wrap(const PROFILE* profile, DML_LIST* list, TP_CONTEXT* ctx) {
  return tp_explode_contour(profile, list, ctx);
}

// --- input preparation -------------------------------------------------------------------------

DML_LIST* tp_flatten_xy(const DML_LIST* curves3) {
  DML_LIST* out = dml_create();
  if (!out) return nullptr;
  for (DML_NODE* n = dml_first(curves3); n; n = dml_next(n)) {
    CURVE2* c = flatten_one(static_cast<const CURVE3*>(dml_record(n)));
    if (c && !dml_append(out, c)) {
      cv2_free(c);
      dml_free_with(out, free_curve2);
      return nullptr;
    }
  }
  return out;
}

int tp_split_arcs(DML_LIST* curves2) {
  for (DML_NODE* n = dml_first(curves2); n; n = dml_next(n)) {
    auto* c = static_cast<CURVE2*>(dml_record(n));
    double sweep = 0;
    while (c->type == CRV_ARC && cv2_arc_sweep(c, &sweep) && std::fabs(sweep) > TP_MAX_ARC_SWEEP) {
      // The middle of the sweep; the arc's parameter does not run evenly with the angle.
      double mid = 0.5 * (c->start.t + c->end.t);
      PT2 centre{};
      double radius = 0, a0 = 0, sw = 0;
      int dir = 0;
      if (cv2_arc_info(c, &centre, &radius, &a0, &sw, &dir)) {
        const double am = a0 + (dir < 0 ? -0.5 : 0.5) * std::fabs(sw);
        const PT2 m{centre.x + radius * std::cos(am), centre.y + radius * std::sin(am)};
        CURVE_PARM parm{};
        PT2 foot{};
        if (cv2_project(c, &m, &parm, &foot) && parm.t > c->start.t && parm.t < c->end.t)
          mid = parm.t;
      }
      CURVE2* second = cv2_dup(c);
      if (!second) return 0;
      cv2_set_start_t(second, mid);
      cv2_update_box(second);
      cv2_set_end_t(c, mid);
      cv2_update_box(c);
      if (!dml_insert_after(curves2, n, second)) {
        cv2_free(second);
        return 0;
      }
    }
  }
  return 1;
}

DML_LIST* tp_pocket_regions(const DML_LIST* curves3, double chain_tol) {
  DML_LIST* flat = tp_flatten_xy(curves3);
  if (!flat) return nullptr;
  cv2_explode_list(flat);
  DML_LIST* regions = dml_create();
  if (regions && !reg_from_curves(flat, nullptr, chain_tol, regions)) {
    dml_free_with(regions, reg_free_rec);
    regions = nullptr;
  }
  dml_free_with(flat, free_curve2);
  return regions;
}

DML_LIST* tp_engrave_profiles(const DML_LIST* curves3) {
  DML_LIST* flat = tp_flatten_xy(curves3);
  if (!flat) return nullptr;
  cv2_explode_list(flat);
  DML_LIST* copies = tp_split_arcs(flat) ? dml_create() : nullptr;
  for (DML_NODE* n = dml_first(flat); copies && n; n = dml_next(n)) {
    CURVE2* c = cv2_dup(static_cast<const CURVE2*>(dml_record(n)));
    if (!c || !dml_append(copies, c)) {
      cv2_free(c);
      dml_free_with(copies, free_curve2);
      copies = nullptr;
    }
  }
  dml_free_with(flat, free_curve2);
  if (!copies) return nullptr;
  DML_LIST* profiles = prof_chain(nullptr, copies, nullptr, 0, 0.00001);
  dml_free_with(copies, free_curve2);
  return profiles;
}
