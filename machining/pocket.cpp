// Pocket operation.
//
// Both entry points first take the regions apart whose loops cross (uncrossed_regions):
// a region with a loop crossing itself or another region's is refused, one whose islands
// cross each other or its boundary is cut as its boundary less the islands united.
// pocket_region_passes: refuse unusable numbers and too many passes -> offset parameters ->
// strategy by pattern -> regions offset inward by the tool radius -> the strategy on each,
// clearing up to a stepover inside the boundary pass (failures recorded, the others go on;
// a piece the boundary pass clears alone is no failure) -> a plunge at the centre of each
// circle the tool just fits, which the offset (with an allowance, the boundary pass) left
// nothing of -> the boundary pass at tool radius + finish allowance.
// gen_pocket_toolpath: passes -> tp_step_down -> (xy_finish, after a converted clearing) the wall
// pass (without an XY allowance, from a copy of the boundary pass's offsets): one level at the
// roughing floor beside what the boundary pass cleared, level by level where it did not reach.
#include "machining/pocket.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "geometry/loop_cross.h"
#include "geometry/prof_analysis.h"
#include "geometry/prof_loop.h"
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
// pass's offsets, which the wall pass at the tool radius then cuts again. wall_pass: a wall
// pass follows, which cuts what lies within the allowance.
MOT_LIST* region_passes(DML_LIST* regions, const TP_DATA* tp, POCKET_REPORT* report,
                        DML_LIST** wall, bool wall_pass);

// gen_pocket_toolpath on regions whose loops do not cross.
int pocket_toolpath(DML_LIST* regions, const TP_DATA* tp, DML_LIST* out, POCKET_REPORT* report);

// Whether a region of the list has a box whose diagonal takes more than POCKET_MAX_PASSES
// passes of the stepover.
bool too_many_passes(DML_LIST* regions, double stepover) {
  for (DML_NODE* n = dml_first(regions); n; n = dml_next(n)) {
    const auto* r = static_cast<const REGION*>(dml_record(n));
    const auto* outer = r ? static_cast<const PROFILE*>(dml_first_record(r->profiles)) : nullptr;
    if (!outer || !dml_count(outer->elements)) continue;
    const BOX2& b = outer->box;
    const double diagonal = std::hypot(b.xmax - b.xmin, b.ymax - b.ymin);
    if (!(diagonal / stepover <= POCKET_MAX_PASSES)) return true;
  }
  return false;
}

// Whether the boundary pass reaches a piece of the tool-radius offset that the strategy
// found nothing left of: it runs around the piece shrunk by the allowance (the piece itself
// without one), and a wall pass cuts the piece whatever the allowance.
bool boundary_pass_clears(REGION* piece, double allowance, bool wall_pass) {
  if (wall_pass || !(allowance > 0)) return true;
  DML_LIST* left = reg_offset(piece, -allowance, nullptr, nullptr);
  const bool some = left && dml_count(left) > 0;
  if (left) dml_free_with(left, reg_free_rec);
  return some;
}

// The centre of a region that is a circle of radius tool (less the length tolerance) to dist
// (the tool radius plus the allowance) plus ten gap tolerances: an offset by dist leaves
// nothing of it (or a loop too small to keep), and a plunge at the centre clears all but a
// ring thinner than the allowance and those tolerances.
bool circle_the_tool_fits(const REGION* r, double tool, double dist, PT2* centre) {
  if (!r || dml_count(r->profiles) != 1) return false;
  const auto* p = static_cast<const PROFILE*>(dml_first_record(r->profiles));
  const double tol = 10 * g_geo_len_tol;
  PT2 c0{};
  double r0 = -1, sweep = 0;
  for (const DML_NODE* n = dml_first(p ? p->elements : nullptr); n; n = dml_next(n)) {
    const auto* e = static_cast<const PROF_ELEM*>(dml_record(n));
    PT2 c{}, s{};
    double sw = 0;
    if (!e->curve || e->curve->type != CRV_ARC || !cv2_arc_centre(e->curve, &c) ||
        !cv2_arc_sweep(e->curve, &sw) || !prof_elem_start(e, &s))
      return false;
    const double rad = pt2_dist(&c, &s);
    if (r0 < 0) {
      c0 = c;
      r0 = rad;
    } else if (pt2_dist(&c, &c0) > tol || std::fabs(rad - r0) > tol) {
      return false;
    }
    sweep += std::fabs(sw);
  }
  if (!(std::fabs(sweep - 2 * GEO_PI) <= 1e-6) || !(r0 >= tool - g_geo_len_tol) ||
      !(r0 <= dist + 10 * geo_gap_factor() * g_geo_len_tol))
    return false;
  *centre = c0;
  return true;
}

// A plunge at c and a retract, from the list's last point over the top.
void plunge_at(MOT_LIST* m, const PT2& c) {
  PT2 last{};
  if (mot_list_last_pt(m, &last)) {
    const auto* tail = static_cast<const MOTION*>(dml_last_record(m->motions));
    if (tail && tail->type != MOT_RETRACT && tail->type != MOT_RAPID) mot_add_retract(m, 0, &last);
    mot_add_rapid(m, 0, &last, &c);
  }
  mot_add_plunge(m, 0, &c);
  mot_add_retract(m, 0, &c);
}

// Whether pocket_boundary_offsets at the tool radius would make the clearing's tool-radius
// offsets again: every region was offset, and the boundary's tolerance is the one in force
// (up to the rounding of its tenth of the chain tolerance).
bool same_offsets_as_boundary(const std::vector<char>& offset_failed) {
  for (char f : offset_failed)
    if (f) return false;
  const double t = gen_chain_tol() / 10;
  return std::fabs(t - geo_get_tol()) <= 1e-12 * geo_get_tol();
}

// --- crossing loops --------------------------------------------------------------------------

// A closed copy of a loop running counter-clockwise, as the outer boundary of a region.
REGION* region_of_loop(const PROFILE* loop) {
  PROFILE* c = prof_copy_range(loop, nullptr, nullptr);
  if (!c) return nullptr;
  c->closed = 1;
  DML_LIST* ps = dml_create();
  if (!ps || !prof_set_orientation(c, 1) || !dml_append(ps, c)) {
    prof_free(c);
    if (ps) dml_free(ps);
    return nullptr;
  }
  return reg_new(ps);
}

// The region's outer boundary less its islands united: the region as a user means it when
// its islands cross each other or the boundary. Appended to made; false when it fails.
bool resolve_islands(const std::vector<const PROFILE*>& loops, DML_LIST* made) {
  REGION* outer = region_of_loop(loops[0]);
  DML_LIST* islands = dml_create();
  bool ok = outer && islands;
  for (size_t i = 1; ok && i < loops.size(); ++i) {
    REGION* r = region_of_loop(loops[i]);
    ok = r && dml_append(islands, r);
    if (!ok && r) reg_free(r);
  }
  DML_LIST* out = ok ? reg_subtract_islands(outer, islands, nullptr) : nullptr;
  if (islands) dml_free_with(islands, reg_free_rec);
  if (outer) reg_free(outer);
  if (!out) return false;
  while (DML_NODE* n = dml_first(out)) {
    dml_append(made, dml_record(n));
    dml_remove_first(out);
  }
  dml_free(out);
  return true;
}

// The regions to cut, in a new list (not owning them) with their input indices. A region
// with a loop that crosses itself is refused (reported once, with the first crossing found).
// Regions whose boundaries cross, directly or through a chain of others, are islands the
// nesting took for pockets: they are taken into the largest of them as islands and reported
// (POCKET_TAKEN_AS_ISLAND) when none but the largest has islands; otherwise they are all
// refused, as are other crossings between regions (an island of one). A
// region whose islands cross each other or its boundary is cut as its boundary less the
// islands united, from regions appended to made (owned), and reported with the crossing.
DML_LIST* uncrossed_regions(DML_LIST* regions, DML_LIST* made,
                            std::vector<POCKET_REGION_FAILURE>* crossings, std::vector<int>* index) {
  std::vector<std::vector<const PROFILE*>> loops;
  for (DML_NODE* n = dml_first(regions); n; n = dml_next(n)) {
    loops.emplace_back();
    const auto* r = static_cast<const REGION*>(dml_record(n));
    for (DML_NODE* k = dml_first(r ? r->profiles : nullptr); k; k = dml_next(k))
      loops.back().push_back(static_cast<const PROFILE*>(dml_record(k)));
  }
  const int nr = static_cast<int>(loops.size());
  std::vector<char> bad(static_cast<size_t>(nr), 0), inner(static_cast<size_t>(nr), 0);
  std::vector<POCKET_REGION_FAILURE> first_inner(static_cast<size_t>(nr));
  std::vector<int> host(static_cast<size_t>(nr), -1);  // the region a region is an island of
  std::vector<std::vector<int>> touching(static_cast<size_t>(nr));  // boundaries crossing its own
  auto size_of = [&](int r) { return loops[r].empty() ? 0.0 : std::fabs(prof_area(loops[r][0])); };
  auto refuse = [&](int r, int code, int loop, int other_loop, int other_region) {
    if (bad[r]) return;
    bad[r] = 1;
    crossings->push_back({r, code, {}, loop, other_loop, other_region});
  };
  auto refuse_pair = [&](int r, int i, int s, int j) {
    refuse(r, POCKET_LOOPS_CROSS, i, j, s);
    refuse(s, POCKET_LOOPS_CROSS, j, i, r);
  };
  // Every loop (by region, then loop) with itself, then with the later loops it crosses.
  std::vector<const PROFILE*> all;
  std::vector<std::pair<int, int>> at;  // (region, loop) of each loop in that order
  for (int r = 0; r < nr; ++r)
    for (int i = 0; i < static_cast<int>(loops[r].size()); ++i) {
      all.push_back(loops[r][i]);
      at.emplace_back(r, i);
    }
  LOOP_CROSSINGS found;
  if (!loop_find_crossings(all, &found)) return nullptr;
  size_t next_pair = 0;
  for (int k = 0; k < static_cast<int>(at.size()); ++k) {
    const int r = at[static_cast<size_t>(k)].first, i = at[static_cast<size_t>(k)].second;
    if (found.self[static_cast<size_t>(k)]) refuse(r, POCKET_LOOP_CROSSES_ITSELF, i, -1, -1);
    for (; next_pair < found.pairs.size() && found.pairs[next_pair].first == k; ++next_pair) {
      const int q = found.pairs[next_pair].second;
      const int s = at[static_cast<size_t>(q)].first, j = at[static_cast<size_t>(q)].second;
      if (s == r) {
        if (!inner[r]) first_inner[r] = {r, POCKET_LOOPS_CROSS, {}, i, j, r};
        inner[r] = 1;
        continue;
      }
      if (i != 0 || j != 0) {
        refuse_pair(r, i, s, j);
        continue;
      }
      touching[r].push_back(s);
      touching[s].push_back(r);
    }
  }
  // Regions whose boundaries cross, directly or through others: the largest is cut with the
  // others as islands when none of them has islands of its own; all of them stand or fall
  // together. Each is named with the first region whose boundary its own crosses.
  std::vector<int> group(static_cast<size_t>(nr));
  for (int r = 0; r < nr; ++r) group[r] = r;
  auto root = [&](int r) {
    while (group[r] != r) r = group[r] = group[group[r]];
    return r;
  };
  for (int r = 0; r < nr; ++r) {
    std::sort(touching[r].begin(), touching[r].end());
    for (int s : touching[r]) group[std::max(root(r), root(s))] = std::min(root(r), root(s));
  }
  std::vector<int> largest(static_cast<size_t>(nr), -1);
  std::vector<char> usable(static_cast<size_t>(nr), 1);
  for (int r = 0; r < nr; ++r) {
    if (touching[r].empty()) continue;
    const int g = root(r);
    if (largest[g] < 0 || size_of(r) > size_of(largest[g])) largest[g] = r;
    if (bad[r]) usable[g] = 0;
  }
  for (int r = 0; r < nr; ++r)
    if (!touching[r].empty() && r != largest[root(r)] && loops[r].size() != 1) usable[root(r)] = 0;
  for (int r = 0; r < nr; ++r) {
    if (touching[r].empty()) continue;
    if (!usable[root(r)])
      refuse(r, POCKET_LOOPS_CROSS, 0, 0, touching[r][0]);
    else if (r != largest[root(r)])
      host[r] = largest[root(r)];
  }
  DML_LIST* out = dml_create();
  int k = 0;
  for (DML_NODE* n = dml_first(regions); out && n; n = dml_next(n), ++k) {
    if (bad[k] || host[k] >= 0) continue;
    std::vector<const PROFILE*> mine = loops[k];
    std::vector<POCKET_REGION_FAILURE> said;
    if (inner[k]) said.push_back(first_inner[k]);
    for (int s : touching[k]) said.push_back({k, POCKET_LOOPS_CROSS, {}, 0, 0, s});
    for (int s = 0; s < nr; ++s)
      if (host[s] == k) mine.push_back(loops[s][0]);
    if (said.empty()) {
      dml_append(out, dml_record(n));
      index->push_back(k);
      continue;
    }
    const int had = dml_count(made);
    if (!resolve_islands(mine, made)) {
      refuse(k, POCKET_LOOPS_CROSS, said[0].loop, said[0].other_loop, said[0].other_region);
      for (int s = 0; s < nr; ++s)
        if (host[s] == k) refuse(s, POCKET_LOOPS_CROSS, 0, 0, touching[s][0]);
      continue;
    }
    for (POCKET_REGION_FAILURE& f : said) {
      f.code = POCKET_LOOPS_RESOLVED;
      crossings->push_back(f);
    }
    for (int s = 0; s < nr; ++s)
      if (host[s] == k) crossings->push_back({s, POCKET_TAKEN_AS_ISLAND, {}, 0, 0, touching[s][0], k});
    int i = 0;
    for (DML_NODE* m = dml_first(made); m; m = dml_next(m), ++i)
      if (i >= had) {
        dml_append(out, dml_record(m));
        index->push_back(k);
      }
  }
  return out;
}

// The report of the uncrossed regions in terms of the input list, with the refused ones.
void merge_refused(const std::vector<POCKET_REGION_FAILURE>& refused, const std::vector<int>& index,
                   int regions, POCKET_REPORT* report) {
  if (!report) return;
  for (POCKET_REGION_FAILURE& f : report->failures)
    if (f.region >= 0 && f.region < static_cast<int>(index.size())) f.region = index[f.region];
  report->regions = regions;
  report->failures.insert(report->failures.end(), refused.begin(), refused.end());
  std::stable_sort(report->failures.begin(), report->failures.end(),
                   [](const POCKET_REGION_FAILURE& a, const POCKET_REGION_FAILURE& b) {
                     return a.region < b.region;
                   });
}

std::string loop_name(int loop) {
  return loop <= 0 ? "the boundary" : "island " + std::to_string(loop);
}

void add_failure(POCKET_REPORT* report, int region, int code) {
  for (const POCKET_REGION_FAILURE& f : report->failures)
    if (f.region == region && f.code == code) return;
  report->failures.push_back({region, code, {}});
}

// Moves from offs (the wall pass's regions) to stepped the regions beside which the boundary
// pass at tool radius + allowance did not clear all along: grown back by the allowance with
// sharp corners, as the wall pass's own offsets have them, its regions inside such a region
// cover less than its area. A stretch narrower than two tool radii plus two allowances, or a
// region the clearing cut nothing of, is such a place. All of offs when that cannot be told.
void take_uncleared(DML_LIST* regions, const TP_DATA* tp, DML_LIST* offs, DML_LIST* stepped) {
  const double a = tp->xy_finish_amt;
  DML_LIST* grown = nullptr;
  if (DML_LIST* reached = pocket_boundary_offsets(regions, tp->tool_rad + a)) {
    if (a > 0) {
      const OFS_OPTIONS sharp{nullptr, OFS_CORNER_POLY3};
      grown = reg_list_offset(reached, a, &sharp, nullptr);
      dml_free_with(reached, reg_free_rec);
    } else {
      grown = reached;
    }
  }
  for (DML_NODE* n = dml_first(offs); n;) {
    DML_NODE* next = dml_next(n);
    auto* w = static_cast<REGION*>(dml_record(n));
    const double area = reg_area(w->profiles);
    double covered = 0;
    for (DML_NODE* g = dml_first(grown); g; g = dml_next(g)) {
      const auto* piece = static_cast<const REGION*>(dml_record(g));
      const auto* outer = static_cast<const PROFILE*>(dml_first_record(piece->profiles));
      PT2 p{};
      if (!outer || !prof_start_point(outer, &p)) continue;
      const int in = reg_inside(w, &p);
      if (in == 0 || in == 2) covered += reg_area(piece->profiles);
    }
    if (!grown || covered < area - 1e-6 * std::max(1.0, std::fabs(area))) {
      dml_remove_node(offs, n);
      dml_append(stepped, w);
    }
    n = next;
  }
  if (grown) dml_free_with(grown, reg_free_rec);
}

}  // namespace

int pocket_check(const TP_DATA* job) {
  if (!job) return POCKET_BAD_NUMBERS;
  const TP_DATA t = tp_checked_finish(*job);
  const TP_DATA* tp = &t;
  if (!std::isfinite(tp->xy_stepsize) || !(std::fabs(tp->xy_stepsize) >= TP_MIN_STEP))
    return POCKET_XY_STEP_TOO_SMALL;
  if (!std::isfinite(tp->z_stepsize) || !(std::fabs(tp->z_stepsize) >= TP_MIN_STEP))
    return POCKET_Z_STEP_TOO_SMALL;
  if (!std::isfinite(tp->tool_rad) || !(tp->tool_rad > 0)) return POCKET_BAD_TOOL;
  switch (tp_check_z(tp)) {
    case TP_CHECK_RAPID_BELOW_START:
      return POCKET_RAPID_BELOW_START;
    case TP_CHECK_FINAL_ABOVE_START:
      return POCKET_FINAL_ABOVE_START;
    case TP_CHECK_TOO_MANY_LEVELS:
      return POCKET_TOO_MANY_LEVELS;
    default:
      break;
  }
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
    case POCKET_TOO_MANY_PASSES:
      return "The XY step size is too small for the size of the pocket.";
    case POCKET_RAPID_BELOW_START:
      return tp_check_text(TP_CHECK_RAPID_BELOW_START);
    case POCKET_FINAL_ABOVE_START:
      return tp_check_text(TP_CHECK_FINAL_ABOVE_START);
    case POCKET_TOO_MANY_LEVELS:
      return tp_check_text(TP_CHECK_TOO_MANY_LEVELS);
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
    if (f.code == POCKET_LOOP_CROSSES_ITSELF || f.code == POCKET_LOOPS_CROSS ||
        f.code == POCKET_LOOPS_RESOLVED || f.code == POCKET_TAKEN_AS_ISLAND) {
      s += loop_name(f.loop);
      if (f.code == POCKET_LOOP_CROSSES_ITSELF) {
        s += " crosses itself";
      } else {
        s += " crosses " + loop_name(f.other_loop);
        if (f.other_region != f.region) s += " of region " + std::to_string(f.other_region + 1);
      }
      if (f.code == POCKET_LOOPS_RESOLVED)
        s += "; cut as the boundary less the islands united.\n";
      else if (f.code == POCKET_TAKEN_AS_ISLAND)
        s += "; cut as an island of region " + std::to_string(f.host + 1) + ".\n";
      else
        s += "; the region is not cut.\n";
      continue;
    }
    s += pocket_failure_text(f.code);
    if (!f.why.empty()) s += ": " + f.why;
    s += ".\n";
  }
  return s;
}

MOT_LIST* pocket_region_passes(DML_LIST* regions, const TP_DATA* job, POCKET_REPORT* report) {
  const TP_DATA t = job ? tp_checked_finish(*job) : TP_DATA{};
  const TP_DATA* tp = job ? &t : nullptr;
  std::vector<POCKET_REGION_FAILURE> crossings;
  std::vector<int> index;
  DML_LIST* made = dml_create();
  DML_LIST* usable = regions && made ? uncrossed_regions(regions, made, &crossings, &index) : nullptr;
  MOT_LIST* m = region_passes(usable, tp, report, nullptr, false);
  if (usable) merge_refused(crossings, index, dml_count(regions), report);
  dml_free(usable);
  if (made) dml_free_with(made, reg_free_rec);
  return m;
}

namespace {

MOT_LIST* region_passes(DML_LIST* regions, const TP_DATA* tp, POCKET_REPORT* report,
                        DML_LIST** wall, bool wall_pass) {
  int check = pocket_check(tp);
  if (check == POCKET_OK && too_many_passes(regions, std::fabs(tp->xy_stepsize)))
    check = POCKET_TOO_MANY_PASSES;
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
  if (!offs) {
    ofsp_free(parms);
    return nullptr;
  }
  // The input region of each offset region, and the input regions that the tool-radius
  // offset left something of (or failed on); of the others, and with an allowance of those
  // that the boundary pass leaves nothing of, a circle the tool just fits is cut by a plunge
  // at its centre (the strategy finds nothing left of it).
  const double dist = tp->tool_rad + tp->xy_finish_amt;
  std::vector<int> source;
  std::vector<char> offset_left = offset_failed;
  for (DML_NODE* n = dml_first(offs); n; n = dml_next(n)) {
    const int src = source_index(regions, static_cast<const REGION*>(dml_record(n)));
    source.push_back(src);
    if (src >= 0 && src < static_cast<int>(offset_left.size())) offset_left[src] = 1;
  }
  std::vector<PT2> plunges;
  std::vector<char> plunged(offset_left.size(), 0);
  k = 0;
  for (DML_NODE* n = dml_first(regions); n; n = dml_next(n), ++k) {
    PT2 c{};
    const auto* r = static_cast<const REGION*>(dml_record(n));
    const size_t i = static_cast<size_t>(k);
    if (offset_failed[i] || (offset_left[i] && !(dist > tp->tool_rad)) ||
        !circle_the_tool_fits(r, tp->tool_rad, dist, &c))
      continue;
    plunges.push_back(c);
    plunged[i] = offset_left[i] = 1;
  }
  if (!dml_count(offs) && plunges.empty()) {
    if (report) add_vanished(offset_left, report);
    dml_free_with(offs, reg_free_rec);
    ofsp_free(parms);
    return nullptr;
  }
  // The strategies shrink by |tool_dist + finish| once more: the clearing reaches to a
  // stepover (at most a tool radius) inside the boundary pass, and never into the allowance.
  // A stepover the check passed by its size is taken by its size.
  parms->stepover = std::fabs(parms->stepover);
  parms->finish = tp->xy_finish_amt + std::min(parms->stepover, tp->tool_rad) - tp->tool_rad;
  // Without an allowance the boundary pass runs around these same offsets; they are kept
  // before the strategies mark them.
  DML_LIST* walls = dist == tp->tool_rad && same_offsets_as_boundary(offset_failed)
                        ? pocket_boundary_offsets_copy(offs)
                        : nullptr;
  MOT_LIST* motions = mot_list_new();
  size_t at = 0;
  for (DML_NODE* n = dml_first(offs); motions && n; n = dml_next(n), ++at) {
    auto* r = static_cast<REGION*>(dml_record(n));
    const int src = source[at];
    // An offset result is a valid region; one that is not is refused, not cut.
    std::string why;
    if (!GEO_CHECK(reg_validate(r, &why), "the tool-radius offset gives a valid region")) {
      if (report) report->failures.push_back({src, POCKET_REGION_INVALID, "its tool offset: " + why});
      continue;
    }
    const int res = run(r, parms, motions);
    const bool plunge = src >= 0 && src < static_cast<int>(plunged.size()) && plunged[src];
    if (res <= 0 && report && !plunge &&
        !(res == POCKET_NOTHING_LEFT && boundary_pass_clears(r, tp->xy_finish_amt, wall_pass)))
      add_failure(report, src, res);
  }
  dml_free_with(offs, reg_free_rec);
  if (motions && report) add_vanished(offset_left, report);
  if (motions) {
    for (const PT2& c : plunges) plunge_at(motions, c);
    if (!walls) walls = pocket_boundary_offsets(regions, dist);
    if (wall && dist == tp->tool_rad) *wall = pocket_boundary_offsets_copy(walls);
    pocket_boundary_path_of(walls, motions);
  } else if (walls) {
    dml_free_with(walls, reg_free_rec);
  }
  ofsp_free(parms);
  return motions;
}

}  // namespace

int gen_pocket_toolpath(DML_LIST* regions, const TP_DATA* job, DML_LIST* out, POCKET_REPORT* report) {
  if (!out) return 0;
  const TP_DATA t = job ? tp_checked_finish(*job) : TP_DATA{};
  const TP_DATA* tp = job ? &t : nullptr;
  std::vector<POCKET_REGION_FAILURE> crossings;
  std::vector<int> index;
  DML_LIST* made = dml_create();
  DML_LIST* usable = regions && made ? uncrossed_regions(regions, made, &crossings, &index) : nullptr;
  const int res = pocket_toolpath(usable, tp, out, report);
  if (usable) merge_refused(crossings, index, dml_count(regions), report);
  dml_free(usable);
  if (made) dml_free_with(made, reg_free_rec);
  return res;
}

namespace {

int pocket_toolpath(DML_LIST* regions, const TP_DATA* tp, DML_LIST* out, POCKET_REPORT* report) {
  DML_LIST* walls = nullptr;
  const bool wall_pass = tp && tp->xy_finish;
  MOT_LIST* motions = region_passes(regions, tp, report, wall_pass ? &walls : nullptr, wall_pass);
  if (!motions) {
    if (walls) dml_free_with(walls, reg_free_rec);
    return 0;
  }
  int count = tp_step_down(motions, tp, out) > 0;
  mot_list_free(motions);
  // Without a cleared floor the wall pass would slot the full depth into solid stock: where
  // the boundary pass did not clear beside it, it steps down as the clearing does.
  if (count && tp->xy_finish) {
    DML_LIST* offs = walls ? walls : pocket_boundary_offsets(regions, tp->tool_rad);
    walls = nullptr;
    DML_LIST* stepped = offs ? dml_create() : nullptr;
    if (stepped && tp->xy_finish_amt > 0) take_uncleared(regions, tp, offs, stepped);
    MOT_LIST* wall = pocket_boundary_path_of(offs, nullptr);
    MOT_LIST* deep = stepped && dml_count(stepped) ? pocket_boundary_path_of(stepped, nullptr) : nullptr;
    if (stepped && !deep) dml_free_with(stepped, reg_free_rec);
    // One level at the roughing floor: the final depth, raised by the Z finish amount when
    // no Z finish level is cut.
    const double floor_z = tp->z_finish ? tp->final_depth : tp->final_depth + tp->z_finish_amt;
    if (wall && dml_count(wall->motions) && tp_single_level(wall, tp, floor_z, out) > 0) ++count;
    if (deep && dml_count(deep->motions) && tp_step_down(deep, tp, out) > 0) ++count;
    mot_list_free(wall);
    mot_list_free(deep);
  }
  if (walls) dml_free_with(walls, reg_free_rec);
  return count > 0;
}

}  // namespace
