// Pocket operation: clears the area inside the selected boundaries, leaving islands
// standing, level by level down to the pocket depth, then optionally finishes the walls.
//
// Sections: refusals and the region report, the operation.
#pragma once

#include <string>
#include <vector>

#include "geometry/dml.h"
#include "machining/motion.h"
#include "machining/tp_entity.h"

// Why a Pocket job is refused (pocket_check); POCKET_OK when it can be cut.
enum PocketCheck : int {
  POCKET_OK = 0,
  POCKET_XY_STEP_TOO_SMALL = 1,  // below TP_MIN_STEP or not finite
  POCKET_Z_STEP_TOO_SMALL = 2,
  POCKET_BAD_TOOL = 3,           // tool radius 0 or below, or not finite
  POCKET_BAD_NUMBERS = 4,        // depths or allowances not finite, or too many levels
  POCKET_BAD_METHOD = 5,         // a pocket method other than spiral, zigzag or transverse
  POCKET_TOO_MANY_PASSES = 6,    // a region would take more than POCKET_MAX_PASSES passes
  POCKET_RAPID_BELOW_START = 7,  // the rapids would run below Z Start (tp_check_z)
  POCKET_FINAL_ABOVE_START = 8,  // Z Final, with its Z finish amount, above Z Start
  POCKET_TOO_MANY_LEVELS = 9,    // more than TP_MAX_LEVELS levels of the Z step
};

// Most passes of the stepover across a region's box diagonal that a pocket may take: a
// smaller stepover is refused, so that no pocket runs unbounded.
constexpr double POCKET_MAX_PASSES = 20000;

// Both entry points below ignore the amount of an unchecked Z or XY finish
// (tp_checked_finish), and so does the check: without the XY finish pass the walls are cut
// to size.
int pocket_check(const TP_DATA* tp);
const char* pocket_check_text(int code);  // null for POCKET_OK

// A region refused before any strategy ran: it, or its tool-radius offset, breaks the
// invariants of a region (reg_validate; the failure's why says which).
constexpr int POCKET_REGION_INVALID = -6;
// Failure codes of regions refused because their loops cross (besides the strategy's).
constexpr int POCKET_LOOP_CROSSES_ITSELF = -7;  // loop crosses itself (a figure eight)
constexpr int POCKET_LOOPS_CROSS = -8;          // loop crosses other_loop of other_region
// Not a failure: islands of the region cross each other or its boundary (loop and
// other_loop, the first pair found); it is cut as the boundary less the islands united.
constexpr int POCKET_LOOPS_RESOLVED = -9;
// Not a failure: the region's boundary crosses the boundary of other_region, and it is cut
// as an island of the largest region (host) whose boundary crosses its own, directly or
// through others.
constexpr int POCKET_TAKEN_AS_ISLAND = -10;

// One input region that a strategy did not pocket completely, or that was refused.
struct POCKET_REGION_FAILURE {
  int region;       // index in the input list, from 0
  int code;         // the strategy's result: 0, -4 or -5 (pocket_drivers.h), or -6 to -10
  std::string why;  // with POCKET_REGION_INVALID: the first violation
  // Crossings: the loops (0 the outer boundary, k the k-th island) and the other region.
  int loop = -1;
  int other_loop = -1;
  int other_region = -1;
  int host = -1;  // POCKET_TAKEN_AS_ISLAND: the region it is cut in
};

struct POCKET_REPORT {
  int check = POCKET_OK;  // the refusal, when the job was refused
  int regions = 0;        // input regions
  std::vector<POCKET_REGION_FAILURE> failures;
};

// The text for a strategy result of a failing region.
const char* pocket_failure_text(int code);
// One line per failure ("" when there is none), for the caller's warning.
std::string pocket_report_text(const POCKET_REPORT& report);

// --- the operation -----------------------------------------------------------------------------
// The clearing passes of every region followed by the boundary pass at the finish
// allowance; null when the job is refused or no region is left after the tool-radius
// offset. A region with a loop that crosses itself is refused and reported with the loop;
// regions whose boundaries cross (directly or through others) are cut as the largest with
// the others, which have no islands, as its islands, other crossings between regions are
// refused; a region whose islands cross each other or its boundary is cut as its boundary
// less the islands united; all reported with the loops. Regions whose strategy failed,
// regions whose tool-radius offset failed (POCKET_SHRINK_FAILED), and regions the tool does
// not fit (nothing left after the tool-radius offset, POCKET_NOTHING_LEFT) are listed in
// report (optional), by region; a circle the tool just fits (radius from the tool radius up
// to the tool radius plus the finish allowance and ten gap tolerances) is cut by a plunge at
// its centre, and with an allowance the wall pass then cuts it to size.
MOT_LIST* pocket_region_passes(DML_LIST* regions, const TP_DATA* tp, POCKET_REPORT* report = nullptr);
// Appends the prologue and level lists of the clearing, then (xy_finish) those of the wall
// pass at exactly the tool radius in one level, only when the clearing was converted. 1 when
// at least one motion list was converted, else 0.
int gen_pocket_toolpath(DML_LIST* regions, const TP_DATA* tp, DML_LIST* out,
                        POCKET_REPORT* report = nullptr);
