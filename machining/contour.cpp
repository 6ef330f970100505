// Contour and Engrave.
//
// gen_contour_toolpath: passes from the first distance down to tool radius + allowance
// (counted, placed by multiplication) -> one motion list -> Z levels -> the finish pass as
// exactly one level. gen_engrave_toolpath: every profile once along itself -> Z levels.
#include "machining/contour.h"

#include <cmath>

#include "geometry/prof_analysis.h"
#include "geometry/prof_offset.h"
#include "machining/gen_profile.h"
#include "machining/lead.h"
#include "machining/tp_convert.h"

namespace {

// Passes beyond this are taken as a mistyped step.
constexpr double kMaxPasses = 100000;

// Joins the cut at s to the end of the list: the first cut by a rapid and a plunge, a
// closed chain's next pass by a feed at depth, an open chain's by retract, rapid, plunge.
void link_pass(MOT_LIST* m, const PT2& s, bool closed) {
  PT2 last;
  if (!mot_list_last_pt(m, &last)) {
    mot_add_rapid(m, 0, nullptr, &s);
    mot_add_plunge(m, 0, &s);
  } else if (closed) {
    mot_add_feed(m, 0, &last, &s);
  } else {
    mot_add_retract(m, 0, &last);
    mot_add_rapid(m, 0, &last, &s);
    mot_add_plunge(m, 0, &s);
  }
}

bool has_motions(const MOT_LIST* m) { return m && m->motions && dml_count(m->motions) > 0; }

// The roughing passes of the group into m; the number made.
int rough_passes(PROFILE* p, bool closed, const TP_DATA* tp, OFFSET_PARMS* q, MOT_LIST* m) {
  // Without a finish pass the job has no allowance (tp_checked_finish): one pass, at last.
  const double last = tp->tool_rad + tp->xy_finish_amt;
  double first = last, step = tp->tool_rad;
  if (tp->multi_pass) {
    first = tp->multi_pass_total;
    step = std::fabs(tp->xy_stepsize);
  }
  int made = 0;
  for (int i = 0;; ++i) {
    double d = first - i * step;
    // A step too small to close in (a tool radius of 0 without multiple passes) ends here.
    const bool final_pass =
        !(d > last + g_geo_len_tol) || !(step >= CONTOUR_MIN_STEP) || i >= kMaxPasses;
    if (final_pass) d = last;
    q->tool_dist = d;
    PROFILE* o = gen_offset_profile(p, q);
    if (o) {
      if (tp->multi_pass && tp->zigzag && !closed && !final_pass && made % 2 == 1) prof_reverse(o);
      PT2 s;
      prof_start_point(o, &s);
      link_pass(m, s, closed);
      mot_add_profile(m, 0, o);
      ++made;
    }
    if (final_pass) break;
  }
  return made;
}

// The finish pass at the tool radius, at Z Final with a Z finish, else at the roughing
// bottom: 1 when its level was appended.
int finish_pass(PROFILE* p, const TP_DATA* tp, OFFSET_PARMS* q, DML_LIST* lists) {
  q->tool_dist = tp->tool_rad;
  q->finish = 0;
  PROFILE* o = gen_offset_profile(p, q);
  if (!o) return 0;
  MOT_LIST* m = mot_list_new();
  if (!m) {
    prof_free(o);
    return 0;
  }
  PT2 s;
  prof_start_point(o, &s);
  mot_add_rapid(m, 0, nullptr, &s);
  mot_add_plunge(m, 0, &s);
  mot_add_profile(m, 0, o);
  mot_close(m);
  const double depth = tp->z_finish ? tp->final_depth : tp->final_depth + tp->z_finish_amt;
  const int r = tp_single_level(m, tp, depth, lists);
  mot_list_free(m);
  return r;
}

}  // namespace

int contour_check(const TP_DATA* job) {
  const TP_DATA t = tp_checked_finish(*job);
  const int tool = tp_check_tool(&t);
  return tool != TP_CHECK_OK ? tool : tp_check_z(&t);
}

int gen_contour_toolpath(const OP_GROUP* group, const TP_DATA* job, DML_LIST* lists) {
  if (!group || !group->profile || !job || !lists || contour_check(job) != TP_CHECK_OK) return 0;
  const TP_DATA t = tp_checked_finish(*job);
  const TP_DATA* tp = &t;
  if (tp->multi_pass) {
    const double step = std::fabs(tp->xy_stepsize);
    if (!(step >= CONTOUR_MIN_STEP) || !std::isfinite(tp->multi_pass_total) ||
        (tp->multi_pass_total - tp->tool_rad) / step > kMaxPasses)
      return 0;
  }
  PROFILE* p = group->profile;
  const bool closed = prof_update_closed(p) != 0;
  OFFSET_PARMS* q = tp_offset_params(tp);
  MOT_LIST* m = mot_list_new();
  if (!q || !m) {
    ofsp_free(q);
    mot_list_free(m);
    return 0;
  }
  ofsp_set_point(q, &group->side_point);
  int passes = rough_passes(p, closed, tp, q, m);
  int ok = 1;
  if (passes > 0 && !tp_step_down(m, tp, lists)) ok = 0;
  mot_list_free(m);
  if (ok && tp->xy_finish) {
    if (finish_pass(p, tp, q, lists))
      ++passes;
    else
      ok = 0;
  }
  ofsp_free(q);
  return ok && passes > 0 ? 1 : 0;
}

int tp_offset_passes(PROFILE* profile, OFFSET_PARMS* q, MOT_LIST* m) {
  if (!profile || !q || !m) return 0;
  const int sign = prof_side_sign(profile, &q->side_pt, q->side_mode);
  const double dist = q->tool_dist, lead = q->lead_size;
  // The leads lie on the offset side whatever the sign of their size: never in the part.
  q->lead_size = sign == -1 ? -std::fabs(lead) : std::fabs(lead);
  if (sign == -1) q->tool_dist = -dist;
  if (prof_update_closed(profile)) {
    PT2 foot, ts, te, s;
    if (q->has_start)
      prof_start_at_point(profile, &q->start, 1, &foot);
    else if (q->has_entry)
      prof_start_at_point(profile, &q->entry_pt, 1, &foot);
    else if (q->side_mode == 3)
      prof_start_at_point(profile, &q->side_pt, 1, &foot);
    else if (prof_start_point_tangent(profile, &s, &ts) &&
             prof_end_point_tangent(profile, &s, &te) && !pt2_parallel(&ts, &te))
      prof_start_at_mid(profile, prof_first(profile), nullptr);
  }
  DML_LIST* levels[2] = {nullptr, nullptr};
  prof_offset_levels(profile, q->tool_dist, q->pass_count + 1, &q->ofs_options, levels);
  dml_free_with(levels[0], prof_free_rec);
  int ok = levels[1] != nullptr;
  for (DML_NODE* n = dml_first(levels[1]); n; n = dml_next(n)) {
    PROFILE* o = static_cast<PROFILE*>(dml_record(n));
    lead_add(o, q->lead_type, q->lead_size, q->lead_ext, nullptr, nullptr, 1, nullptr);
    PT2 s, last;
    if (!prof_start_point(o, &s)) continue;
    if (!mot_list_last_pt(m, &last)) {
      mot_add_rapid(m, 0, nullptr, &s);
    } else {
      mot_add_retract(m, 0, &last);
      mot_add_rapid(m, 0, &last, &s);
    }
    mot_add_plunge(m, 0, &s);
    mot_add_profile(m, 0, prof_copy_range(o, nullptr, nullptr));
  }
  dml_free_with(levels[1], prof_free_rec);
  q->tool_dist = dist;
  q->lead_size = lead;
  return ok;
}

int gen_engrave_toolpath(DML_LIST* profiles, const TP_DATA* tp, DML_LIST* lists) {
  if (!profiles) return 0;
  OFFSET_PARMS* q = tp ? tp_offset_params(tp) : nullptr;
  MOT_LIST* m = q ? mot_list_new() : nullptr;
  int ok = q && m && lists && dml_count(profiles) > 0;
  if (ok) {
    q->tool_dist = 0;
    for (DML_NODE* n = dml_first(profiles); n && ok; n = dml_next(n)) {
      tp_offset_passes(static_cast<PROFILE*>(dml_record(n)), q, m);
      ok = has_motions(m);
    }
  }
  if (ok) {
    mot_close(m);
    ok = tp_step_down(m, tp, lists);
  }
  ofsp_free(q);
  mot_list_free(m);
  dml_free_with(profiles, prof_free_rec);
  return ok ? 1 : 0;
}
