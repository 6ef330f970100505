// Pocket operation.
//
// pocket_region_passes: refuse unusable numbers -> offset parameters -> strategy by pattern
// -> regions offset inward by the tool radius -> the strategy on each (failures recorded,
// the others go on) -> the boundary pass at tool radius + finish allowance.
// gen_pocket_toolpath: passes -> tp_step_down -> (xy_finish, after a converted clearing) the wall
// pass alone, one level at the roughing floor (without an XY allowance, from a copy of the
// boundary pass's offsets).
#include "machining/pocket.h"

#include <algorithm>
#include <cmath>

#include "geometry/prof_analysis.h"
#include "geometry/prof_offset.h"
#include "geometry/prof_validate.h"
#include "machining/gen_profile.h"
#include "machining/pocket_drivers.h"
#include "machining/tp_convert.h"

namespace {

using Strategy = int (*)(REGION*, OFFSET_PARMS*, MOT_LIST*);

Strategy strategy_of(int pattern) {
  switch (pattern) {
    case OFSP_SPIRAL:
      return pocket_run_spiral;
    case OFSP_ZIGZAG:
      return pocket_run_zigzag;
    case OFSP_TRANSVERSE:
      return pocket_run_transverse;
    default:
      return nullptr;
  }
}

// The input region that an offset region came from: the first input region containing a
// point of its outer boundary.
int source_index(DML_LIST* regions, const REGION* r) {
  const auto* outer = static_cast<const PROFILE*>(dml_first_record(r->profiles));
  PT2 p{};
  if (!outer || !prof_start_point(outer, &p)) return -1;
  int i = 0;
  for (DML_NODE* n = dml_first(regions); n; n = dml_next(n), ++i) {
    const int in = reg_inside(static_cast<const REGION*>(dml_record(n)), &p);
    if (in == 0 || in == 2) return i;
  }
  return -1;
}

// Input regions that vanished in the tool-radius offset (the tool does not fit) are
// failures too; the list is kept in input order.
void add_vanished(const std::vector<char>& offset_left, POCKET_REPORT* report) {
  for (size_t i = 0; i < offset_left.size(); ++i)
    if (!offset_left[i]) report->failures.push_back({static_cast<int>(i), POCKET_NOTHING_LEFT, {}});
  std::stable_sort(report->failures.begin(), report->failures.end(),
                   [](const POCKET_REGION_FAILURE& a, const POCKET_REGION_FAILURE& b) {
                     return a.region < b.region;
                   });
}

// pocket_region_passes; with wall set and no XY allowance, *wall gets a copy of the boundary
// pass's offsets, which the wall pass at the tool radius then cuts again.
MOT_LIST* region_passes(DML_LIST* regions, const TP_DATA* tp, POCKET_REPORT* report,
                        DML_LIST** wall);

}  // namespace

int pocket_check(const TP_DATA* tp) {
  if (!tp) return POCKET_BAD_NUMBERS;
  if (!std::isfinite(tp->xy_stepsize) || !(std::fabs(tp->xy_stepsize) >= TP_MIN_STEP))
    return POCKET_XY_STEP_TOO_SMALL;
  if (!std::isfinite(tp->z_stepsize) || !(std::fabs(tp->z_stepsize) >= TP_MIN_STEP))
    return POCKET_Z_STEP_TOO_SMALL;
  if (!std::isfinite(tp->tool_rad) || !(tp->tool_rad > 0)) return POCKET_BAD_TOOL;
  if (!std::isfinite(tp->xy_finish_amt) || !std::isfinite(tp->rapid_depth) ||
      !tp_levels_usable(tp))
    return POCKET_BAD_NUMBERS;
  if (tp->tp_flavor != POCKET_SPIRAL && tp->tp_flavor != POCKET_ZIGZAG &&
      tp->tp_flavor != POCKET_TRANSVERSE)
    return POCKET_BAD_METHOD;
  return POCKET_OK;
}

const char* pocket_check_text(int code) {
  switch (code) {
    case POCKET_XY_STEP_TOO_SMALL:
      return "The XY step size is too small.";
    case POCKET_Z_STEP_TOO_SMALL:
      return "The Z step size is too small.";
    case POCKET_BAD_TOOL:
      return "The tool radius must be greater than 0.";
    case POCKET_BAD_NUMBERS:
      return "The pocket depths or allowances are not usable.";
    case POCKET_BAD_METHOD:
      return "The pocket method is not known.";
    default:
      return nullptr;
  }
}

const char* pocket_failure_text(int code) {
  switch (code) {
    case POCKET_SHRINK_FAILED:
      return "the region could not be offset or a pass could not be started";
    case POCKET_ENGINE_FAILED:
      return "the pocketing engine failed";
    case POCKET_NOTHING_LEFT:
      return "nothing is left to clear after the tool offset";
    case POCKET_REGION_INVALID:
      return "the region is not valid";
    default:
      return "unknown failure";
  }
}

std::string pocket_report_text(const POCKET_REPORT& report) {
  std::string s;
  for (const POCKET_REGION_FAILURE& f : report.failures) {
    s += "Region " + std::to_string(f.region + 1) + ": ";
    s += pocket_failure_text(f.code);
    if (!f.why.empty()) s += ": " + f.why;
    s += ".\n";
  }
  return s;
}

MOT_LIST* pocket_region_passes(DML_LIST* regions, const TP_DATA* tp, POCKET_REPORT* report) {
  return region_passes(regions, tp, report, nullptr);
}

namespace {

MOT_LIST* region_passes(DML_LIST* regions, const TP_DATA* tp, POCKET_REPORT* report,
                        DML_LIST** wall) {
  const int check = pocket_check(tp);
  if (report) {
    *report = POCKET_REPORT{};
    report->check = check;
    report->regions = dml_count(regions);
  }
  if (check != POCKET_OK || !regions) return nullptr;
  OFFSET_PARMS* parms = tp_offset_params(tp);
  if (!parms) return nullptr;
  const Strategy run = strategy_of(parms->pattern);
  // Each region offset on its own: one whose offset fails is reported, the others go on.
  DML_LIST* offs = run ? dml_create() : nullptr;
  std::vector<char> offset_failed(static_cast<size_t>(dml_count(regions)), 0);
  int k = 0;
  for (DML_NODE* n = offs ? dml_first(regions) : nullptr; n; n = dml_next(n), ++k) {
    std::string why;
    if (!reg_validate(static_cast<REGION*>(dml_record(n)), &why)) {
      offset_failed[static_cast<size_t>(k)] = 1;
      if (report) report->failures.push_back({k, POCKET_REGION_INVALID, why});
    } else if (!reg_offset(static_cast<REGION*>(dml_record(n)), -tp->tool_rad, nullptr, offs)) {
      offset_failed[static_cast<size_t>(k)] = 1;
      if (report) report->failures.push_back({k, POCKET_SHRINK_FAILED, {}});
    }
  }
  if (!offs || !dml_count(offs)) {
    if (offs && report) add_vanished(offset_failed, report);
    if (offs) dml_free_with(offs, reg_free_rec);
    ofsp_free(parms);
    return nullptr;
  }
  parms->finish = 0;
  MOT_LIST* motions = mot_list_new();
  // Input regions that the tool-radius offset left something of (or failed on).
  std::vector<char> offset_left = offset_failed;
  for (DML_NODE* n = dml_first(offs); motions && n; n = dml_next(n)) {
    auto* r = static_cast<REGION*>(dml_record(n));
    const int src = source_index(regions, r);
    if (src >= 0 && src < static_cast<int>(offset_left.size())) offset_left[src] = 1;
    // An offset result is a valid region; one that is not is refused, not cut.
    std::string why;
    if (!GEO_CHECK(reg_validate(r, &why), "the tool-radius offset gives a valid region")) {
      if (report) report->failures.push_back({src, POCKET_REGION_INVALID, "its tool offset: " + why});
      continue;
    }
    const int res = run(r, parms, motions);
    if (res <= 0 && report) report->failures.push_back({src, res, {}});
  }
  dml_free_with(offs, reg_free_rec);
  if (motions && report) add_vanished(offset_left, report);
  if (motions) {
    const double dist = tp->tool_rad + tp->xy_finish_amt;
    DML_LIST* walls = pocket_boundary_offsets(regions, dist);
    if (wall && dist == tp->tool_rad) *wall = pocket_boundary_offsets_copy(walls);
    pocket_boundary_path_of(walls, motions);
  }
  ofsp_free(parms);
  return motions;
}

}  // namespace

int gen_pocket_toolpath(DML_LIST* regions, const TP_DATA* tp, DML_LIST* out, POCKET_REPORT* report) {
  if (!out) return 0;
  DML_LIST* walls = nullptr;
  MOT_LIST* motions = region_passes(regions, tp, report, tp && tp->xy_finish ? &walls : nullptr);
  if (!motions) {
    if (walls) dml_free_with(walls, reg_free_rec);
    return 0;
  }
  int count = tp_step_down(motions, tp, out) > 0;
  mot_list_free(motions);
  // Without a cleared floor the wall pass would slot the full depth into solid stock.
  if (count && tp->xy_finish) {
    MOT_LIST* wall = walls ? pocket_boundary_path_of(walls, nullptr)
                           : pocket_boundary_path(regions, tp->tool_rad, nullptr);
    walls = nullptr;
    // One level at the roughing floor: the final depth, raised by the Z finish amount when
    // no Z finish level is cut.
    const double floor_z = tp->z_finish ? tp->final_depth : tp->final_depth + tp->z_finish_amt;
    if (wall && dml_count(wall->motions) && tp_single_level(wall, tp, floor_z, out) > 0) ++count;
    mot_list_free(wall);
  }
  if (walls) dml_free_with(walls, reg_free_rec);
  return count > 0;
}
