// Pocket operation.
//
// Both entry points first take the regions apart whose loops cross (uncrossed_regions):
// a region with a loop crossing itself or another region's is refused, one whose islands
// cross each other or its boundary is cut as its boundary less the islands united.
// pocket_region_passes: refuse unusable numbers and too many passes -> offset parameters ->
// strategy by pattern -> regions offset inward by the tool radius -> the strategy on each,
// clearing up to a stepover inside the boundary pass (failures recorded, the others go on;
// a piece the boundary pass clears alone is no failure) -> the boundary pass at tool radius
// + finish allowance.
// gen_pocket_toolpath: passes -> tp_step_down -> (xy_finish, after a converted clearing) the wall
// pass (without an XY allowance, from a copy of the boundary pass's offsets): one level at the
// roughing floor beside what the boundary pass cleared, level by level where it did not reach.
#include "machining/pocket.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "geometry/box_tree.h"
#include "geometry/isect.h"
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

bool boxes_overlap(const BOX2& a, const BOX2& b) {
  const double t = 10 * g_geo_len_tol;
  return a.xmin <= b.xmax + t && b.xmin <= a.xmax + t && a.ymin <= b.ymax + t && b.ymin <= a.ymax + t;
}

bool near_end(const PROF_ELEM* e, const PT2& p) {
  PT2 a{}, b{};
  const double t = 10 * g_geo_len_tol;
  return (prof_elem_start(e, &a) && pt2_dist(&a, &p) <= t) || (prof_elem_end(e, &b) && pt2_dist(&b, &p) <= t);
}

// Whether the elements cross at a point inside both (a meeting at an end is no crossing).
bool elems_cross(const PROF_ELEM* a, const PROF_ELEM* b, DML_LIST* hits) {
  if (!a->curve || !b->curve || !boxes_overlap(a->curve->box, b->curve->box)) return false;
  isect_curves(a->curve, b->curve, hits);
  bool cross = false;
  for (DML_NODE* n = dml_first(hits); n && !cross; n = dml_next(n)) {
    const auto* h = static_cast<const CURVE_ISECT*>(dml_record(n));
    const PT2 p{h->x, h->y};
    cross = h->kind == ISECT_CROSS && !near_end(a, p) && !near_end(b, p);
  }
  while (dml_first(hits)) {
    geo_free(dml_first_record(hits));
    dml_remove_first(hits);
  }
  return cross;
}

// A loop's elements with curves, in loop order (their positions kept), and a tree of their
// boxes for finding the pairs that can cross; a few elements are scanned whole.
struct LoopIndex {
  static constexpr size_t kScanned = 8;
  std::vector<const PROF_ELEM*> elems;
  std::vector<int> at;  // position of elems[k] in the loop
  BoxTree tree;
  BOX2 all{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};  // of a few elements' boxes
  // fn(k) for every element whose box meets q grown by m, as BoxTree::each_meeting.
  template <class F>
  void each_meeting(const BOX2& q, double m, F&& fn) const {
    if (elems.size() > kScanned) return tree.each_meeting(q, m, fn);
    auto meets = [&](const BOX2& b) {
      return q.xmin - m <= b.xmax && q.xmax + m >= b.xmin && q.ymin - m <= b.ymax && q.ymax + m >= b.ymin;
    };
    if (!meets(all)) return;
    for (size_t k = 0; k < elems.size(); ++k)
      if (meets(elems[k]->curve->box)) fn(static_cast<int>(k));
  }
};

LoopIndex index_loop(const PROFILE* p) {
  LoopIndex ix;
  int k = 0;
  for (const DML_NODE* n = dml_first(p ? p->elements : nullptr); n; n = dml_next(n), ++k) {
    const auto* e = static_cast<const PROF_ELEM*>(dml_record(n));
    if (!e->curve) continue;
    ix.elems.push_back(e);
    ix.at.push_back(k);
  }
  if (ix.elems.size() <= LoopIndex::kScanned) {
    for (const PROF_ELEM* e : ix.elems) box2_union(&ix.all, &e->curve->box);
    return ix;
  }
  std::vector<BOX2> boxes;
  boxes.reserve(ix.elems.size());
  for (const PROF_ELEM* e : ix.elems) boxes.push_back(e->curve->box);
  ix.tree.build(boxes);
  return ix;
}

// Whether loops p and q cross (p == q: whether p crosses itself, neighbours not compared).
// Only pairs whose boxes meet are intersected (elems_cross is false for the others).
bool loops_cross(const PROFILE* p, const LoopIndex& ip, const PROFILE* q, const LoopIndex& iq,
                 DML_LIST* hits) {
  if (!p || !q || !dml_count(p->elements) || !dml_count(q->elements) ||
      !boxes_overlap(p->box, q->box))
    return false;
  const int last = dml_count(p->elements) - 1;
  bool cross = false;
  for (size_t k = 0; k < ip.elems.size() && !cross; ++k) {
    const PROF_ELEM* a = ip.elems[k];
    const int i = ip.at[k];
    iq.each_meeting(a->curve->box, 10 * g_geo_len_tol, [&](int m) {
      if (cross) return;
      const int j = iq.at[static_cast<size_t>(m)];
      if (p == q && (j <= i + 1 || (i == 0 && j == last))) return;
      cross = elems_cross(a, iq.elems[static_cast<size_t>(m)], hits);
    });
  }
  return cross;
}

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
// When the boundaries of two regions cross, the smaller is an island the nesting took for a
// pocket: it is taken into the larger as an island and reported (POCKET_TAKEN_AS_ISLAND);
// other crossings between regions (an island of one, a region taken twice) are refused. A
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
  std::vector<std::vector<LoopIndex>> index_of(loops.size());
  for (size_t r = 0; r < loops.size(); ++r)
    for (const PROFILE* l : loops[r]) index_of[r].push_back(index_loop(l));
  std::vector<char> bad(static_cast<size_t>(nr), 0), inner(static_cast<size_t>(nr), 0);
  std::vector<POCKET_REGION_FAILURE> first_inner(static_cast<size_t>(nr));
  std::vector<int> host(static_cast<size_t>(nr), -1);  // the region a region is an island of
  auto size_of = [&](int r) { return loops[r].empty() ? 0.0 : std::fabs(prof_area(loops[r][0])); };
  DML_LIST* hits = dml_create();
  auto refuse = [&](int r, int code, int loop, int other_loop, int other_region) {
    if (bad[r]) return;
    bad[r] = 1;
    crossings->push_back({r, code, {}, loop, other_loop, other_region});
  };
  auto refuse_pair = [&](int r, int i, int s, int j) {
    refuse(r, POCKET_LOOPS_CROSS, i, j, s);
    refuse(s, POCKET_LOOPS_CROSS, j, i, r);
  };
  // Every loop against the loops after it (by region, then loop) whose boxes overlap its
  // own, the others found through a tree of the finite loop boxes: loops_cross is false
  // for any other pair.
  std::vector<std::pair<int, int>> at;  // (region, loop) of each loop in that order
  std::vector<BOX2> boxes;
  std::vector<int> tree_loop, unboxed;
  for (int r = 0; r < nr; ++r)
    for (int i = 0; i < static_cast<int>(loops[r].size()); ++i) {
      const PROFILE* p = loops[r][i];
      const BOX2& b = p->box;
      const int k = static_cast<int>(at.size());
      at.emplace_back(r, i);
      if (!dml_count(p->elements)) continue;  // crosses nothing
      if (std::isfinite(b.xmin) && std::isfinite(b.xmax) && std::isfinite(b.ymin) && std::isfinite(b.ymax)) {
        boxes.push_back(b);
        tree_loop.push_back(k);
      } else {
        unboxed.push_back(k);
      }
    }
  BoxTree tree;  // no loop comes after a single one
  if (at.size() > 1) tree.build(boxes);
  std::vector<int> later;
  for (int k = 0; hits && k < static_cast<int>(at.size()); ++k) {
    const int r = at[static_cast<size_t>(k)].first, i = at[static_cast<size_t>(k)].second;
    if (loops_cross(loops[r][i], index_of[r][i], loops[r][i], index_of[r][i], hits)) refuse(r, POCKET_LOOP_CROSSES_ITSELF, i, -1, -1);
    if (!dml_count(loops[r][i]->elements)) continue;
    later.clear();
    for (int q : unboxed)
      if (q > k) later.push_back(q);
    if (std::find(unboxed.begin(), unboxed.end(), k) != unboxed.end()) {
      for (int q : tree_loop)
        if (q > k) later.push_back(q);
    } else {
      tree.each_meeting(loops[r][i]->box, 10 * g_geo_len_tol, [&](int t) {
        if (tree_loop[static_cast<size_t>(t)] > k) later.push_back(tree_loop[static_cast<size_t>(t)]);
      });
    }
    std::sort(later.begin(), later.end());
    for (int q : later) {
      const int s = at[static_cast<size_t>(q)].first, j = at[static_cast<size_t>(q)].second;
      if (!loops_cross(loops[r][i], index_of[r][i], loops[s][j], index_of[s][j], hits)) continue;
      if (s == r) {
        if (!inner[r]) first_inner[r] = {r, POCKET_LOOPS_CROSS, {}, i, j, r};
        inner[r] = 1;
        continue;
      }
      const int small = size_of(s) < size_of(r) ? s : r;
      const int big = small == s ? r : s;
      if (i != 0 || j != 0 || loops[small].size() != 1 || (host[small] >= 0 && host[small] != big))
        refuse_pair(r, i, s, j);
      else
        host[small] = big;
    }
  }
  if (hits) dml_free(hits);
  // An island and its host stand or fall together; an island that hosts another is refused.
  for (bool changed = true; changed;) {
    changed = false;
    for (int k = 0; k < nr; ++k) {
      const int h = host[k];
      if (h < 0 || (!bad[k] && !bad[h] && host[h] < 0)) continue;
      refuse_pair(k, 0, h, 0);
      host[k] = -1;
      changed = true;
    }
  }
  DML_LIST* out = dml_create();
  int k = 0;
  for (DML_NODE* n = dml_first(regions); out && n; n = dml_next(n), ++k) {
    if (bad[k] || host[k] >= 0) continue;
    std::vector<const PROFILE*> mine = loops[k];
    std::vector<POCKET_REGION_FAILURE> said;
    if (inner[k]) said.push_back(first_inner[k]);
    for (int s = 0; s < nr; ++s)
      if (host[s] == k) {
        mine.push_back(loops[s][0]);
        said.push_back({k, POCKET_LOOPS_CROSS, {}, 0, 0, s});
      }
    if (said.empty()) {
      dml_append(out, dml_record(n));
      index->push_back(k);
      continue;
    }
    const int had = dml_count(made);
    if (!resolve_islands(mine, made)) {
      refuse(k, POCKET_LOOPS_CROSS, said[0].loop, said[0].other_loop, said[0].other_region);
      for (int s = 0; s < nr; ++s)
        if (host[s] == k) refuse(s, POCKET_LOOPS_CROSS, 0, 0, k);
      continue;
    }
    for (POCKET_REGION_FAILURE& f : said) {
      f.code = POCKET_LOOPS_RESOLVED;
      crossings->push_back(f);
    }
    for (int s = 0; s < nr; ++s)
      if (host[s] == k) crossings->push_back({s, POCKET_TAKEN_AS_ISLAND, {}, 0, 0, k});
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
  const TP_DATA t = tp_checked_z_finish(*job);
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
        s += "; cut as an island of region " + std::to_string(f.other_region + 1) + ".\n";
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
  const TP_DATA t = job ? tp_checked_z_finish(*job) : TP_DATA{};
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
  if (!offs || !dml_count(offs)) {
    if (offs && report) add_vanished(offset_failed, report);
    if (offs) dml_free_with(offs, reg_free_rec);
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
  const double dist = tp->tool_rad + tp->xy_finish_amt;
  DML_LIST* walls = dist == tp->tool_rad && same_offsets_as_boundary(offset_failed)
                        ? pocket_boundary_offsets_copy(offs)
                        : nullptr;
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
    if (res <= 0 && report &&
        !(res == POCKET_NOTHING_LEFT && boundary_pass_clears(r, tp->xy_finish_amt, wall_pass)))
      add_failure(report, src, res);
  }
  dml_free_with(offs, reg_free_rec);
  if (motions && report) add_vanished(offset_left, report);
  if (motions) {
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
  const TP_DATA t = job ? tp_checked_z_finish(*job) : TP_DATA{};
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
