// Pocket drivers.
//
// Entry point: (spiral: mark the wall elements) -> shrink by |tool_dist + finish| -> the
// strategy's region-list driver -> free the shrunk regions.
// Spiral regions: per region, a start point outside it is dropped (centre-out instead) ->
// pocket_spiral -> start loop -> entry plunge -> walk; a region that fails does not stop
// the others. Scan-line regions: the region holding the start point first, then the rest
// without it, each engine path (pocket_zigzag, pocket_transverse) appended linked.
#include "machining/pocket_drivers.h"

#include <cmath>

#include "geometry/prof_analysis.h"
#include "geometry/prof_offset.h"
#include "machining/pocket_spiral.h"
#include "machining/scan_pocket.h"
#include "machining/tp_convert.h"

namespace {

REGION* reg_of(DML_NODE* n) { return static_cast<REGION*>(dml_record(n)); }

using RegionsDriver = int (*)(DML_LIST*, OFFSET_PARMS*, MOT_LIST*);

int run_entry(REGION* region, OFFSET_PARMS* parms, MOT_LIST* out, RegionsDriver driver,
              bool band_centres = false) {
  if (!region || !parms || !out) return POCKET_SHRINK_FAILED;
  if (!pocket_parms_usable(parms)) return POCKET_ENGINE_FAILED;
  const double d = std::fabs(parms->tool_dist + parms->finish);
  DML_LIST* shrunk = reg_offset(region, -d, nullptr, nullptr);
  if (!shrunk) return POCKET_SHRINK_FAILED;
  // Bands the shrink leaves out are cut first, so that the boundary passes beside them each
  // take at most the rest; with a stepover of at least the tool radius over sqrt 2 no pass
  // takes more than the stepover times sqrt 2 anyway.
  if (band_centres && std::sqrt(2.0) * std::fabs(parms->stepover) < parms->tool_dist)
    pocket_band_centres(region, shrunk, d, out);
  const int res = driver(shrunk, parms, out);
  dml_free_with(shrunk, reg_free_rec);
  return res;
}

// The engine's paths appended in cutting order, each reached by a lift when it does not
// begin where the last one ended. An engine that stopped at a cell it could not hatch
// keeps the paths it made, and the region is reported as failed.
int scan_region(REGION* region, OFFSET_PARMS* parms, MOT_LIST* out, int zigzag) {
  if (!region || !parms || !out) return POCKET_ENGINE_FAILED;
  const PT2* start = parms->has_start ? &parms->start : nullptr;
  int status = SCAN_OK;
  DML_LIST* paths =
      zigzag ? pocket_zigzag(region, parms->stepover, parms->tool_dist, parms->angle, start, &status)
             : pocket_transverse(region, parms->stepover, parms->angle, start, &status,
                                 parms->tool_dist);
  if (!paths) return POCKET_ENGINE_FAILED;
  int res = 1;
  while (DML_NODE* n = dml_first(paths)) {
    auto* path = static_cast<PROFILE*>(dml_record(n));
    res = mot_append_profile_linked(path, nullptr, nullptr, out);
    if (res <= 0) break;
    dml_remove_first(paths);
  }
  pocket_paths_free(paths);
  if (res > 0 && status != SCAN_OK) return POCKET_ENGINE_FAILED;
  return res;
}

// A region that fails does not stop the others; the first failure is returned once all
// have been tried. The start point applies to the first region only.
int scan_regions(DML_LIST* regions, OFFSET_PARMS* parms, MOT_LIST* out, int zigzag) {
  if (!regions || !dml_count(regions)) return POCKET_NOTHING_LEFT;
  if (!parms || !out) return POCKET_ENGINE_FAILED;
  if (parms->has_start && dml_count(regions) > 1) {
    for (DML_NODE* n = dml_first(regions); n; n = dml_next(n))
      if (reg_inside(reg_of(n), &parms->start) == 0) {
        dml_move_to_front(regions, n);
        break;
      }
  }
  const int had_start = parms->has_start;
  const int had = dml_count(out->motions);
  bool any_failed = false;
  int failure = POCKET_ENGINE_FAILED;
  for (DML_NODE* n = dml_first(regions); n; n = dml_next(n)) {
    const int res = scan_region(reg_of(n), parms, out, zigzag);
    parms->has_start = 0;
    if (res > 0) continue;
    if (!any_failed) failure = res;
    any_failed = true;
    if (res == POCKET_SHRINK_FAILED) break;  // nothing more can be appended
  }
  parms->has_start = had_start;
  // Also after a failed last region: its paths so far end at cutting depth.
  const int closed = dml_count(out->motions) > had ? mot_close(out) : 1;
  if (any_failed) return failure;
  return closed;
}

}  // namespace

int pocket_parms_usable(const OFFSET_PARMS* parms) {
  return parms && std::isfinite(parms->stepover) && std::fabs(parms->stepover) >= TP_MIN_STEP &&
         std::isfinite(parms->tool_dist) && parms->tool_dist > 0 && std::isfinite(parms->finish);
}

int pocket_run_spiral(REGION* region, OFFSET_PARMS* parms, MOT_LIST* out) {
  if (region && region->profiles)
    if (auto* outer = static_cast<PROFILE*>(dml_first_record(region->profiles)))
      prof_set_elem_flags(outer, PELEM_POCKET_WALL);
  return run_entry(region, parms, out, pocket_spiral_regions, true);
}

int pocket_run_zigzag(REGION* region, OFFSET_PARMS* parms, MOT_LIST* out) {
  return run_entry(region, parms, out, pocket_zigzag_regions);
}

int pocket_run_transverse(REGION* region, OFFSET_PARMS* parms, MOT_LIST* out) {
  return run_entry(region, parms, out, pocket_transverse_regions);
}

int pocket_zigzag_regions(DML_LIST* regions, OFFSET_PARMS* parms, MOT_LIST* out) {
  return scan_regions(regions, parms, out, 1);
}

int pocket_transverse_regions(DML_LIST* regions, OFFSET_PARMS* parms, MOT_LIST* out) {
  return scan_regions(regions, parms, out, 0);
}

int pocket_zigzag_region(REGION* region, OFFSET_PARMS* parms, MOT_LIST* out) {
  return scan_region(region, parms, out, 1);
}

int pocket_transverse_region(REGION* region, OFFSET_PARMS* parms, MOT_LIST* out) {
  return scan_region(region, parms, out, 0);
}

int pocket_spiral_regions(DML_LIST* regions, OFFSET_PARMS* parms, MOT_LIST* out) {
  if (!regions || !dml_count(regions)) return POCKET_NOTHING_LEFT;
  if (!parms || !out) return POCKET_ENGINE_FAILED;
  int s = parms->has_start;
  int c = parms->centre_out;
  int res = POCKET_ENGINE_FAILED;
  int failed = 0;  // a sub-region whose tree could not be built
  for (DML_NODE* n = dml_first(regions); n; n = dml_next(n)) {
    REGION* r = reg_of(n);
    if (s) {
      const int in = reg_inside(r, &parms->start);
      if (in != 0 && in != 2) {
        s = 0;
        c = 1;
      }
    }
    OTREE_NODE* tree = pocket_spiral(r, parms->stepover, parms->tool_dist,
                                     parms->has_start ? &parms->start : nullptr, c,
                                     parms->corner_cleanup);
    if (!tree) {
      res = failed = POCKET_ENGINE_FAILED;
      continue;
    }
    if (!tree->start_loop) tree->start_loop = otree_last_loop(otree_deepest(tree));
    otree_mark(tree, 0);
    PT2 entry{};
    PROFILE* first = tree->start_loop ? tree->start_loop : otree_first_loop(tree);
    if (s) {
      entry = parms->start;
    } else if (!prof_start_point(first, &entry)) {
      otree_node_free(tree);  // no loop to begin with: nothing to go down at
      continue;
    }
    // Also before a start point: a plunge from elsewhere would feed across the part.
    PT2 last{};
    if (mot_list_last_pt(out, &last) &&
        (std::fabs(last.x - entry.x) > g_geo_len_tol || std::fabs(last.y - entry.y) > g_geo_len_tol)) {
      mot_add_retract(out, 0, &last);
      mot_add_rapid(out, 0, &last, &entry);
    }
    mot_add_plunge(out, 0, &entry);
    DML_NODE* before_walk = dml_last(out->motions);
    res = pocket_spiral_walk(tree, parms, out);
    pocket_guard_feeds(out, before_walk, r, parms->stepover);
    otree_node_free(tree);
  }
  if (res > 0) mot_close(out);
  parms->has_start = s;
  parms->centre_out = c;
  // A sub-region that failed is reported even when later ones were pocketed.
  return failed ? failed : res;
}
