// Drilling: a hole at each given point, in one plunge to Z Final or in a peck cycle that
// retracts above the top of the hole after each peck.
//
// The generator works on plain points so that it does not depend on the entity store; the
// document's gen_drill_toolpath collects the selected point markers and calls it.
#pragma once

#include "machining/tp_entity.h"

// Why a Drill job is refused (drill_check); DRILL_OK when it can be cut.
enum DrillCheck : int {
  DRILL_OK = 0,
  DRILL_PECK_TOO_SMALL = 1,  // peck or canned cycle with a peck depth below DRILL_MIN_PECK
  DRILL_BAD_NUMBERS = 2,     // depths, dwell or a point not finite, or too many pecks
  DRILL_FINAL_ABOVE_START = 3,  // the hole would be drilled upward
  DRILL_RAPID_BELOW_START = 4,  // the rapids between holes would run below Z Start
};

// Peck depths whose magnitude is below this are refused: the peck loop would not end.
constexpr double DRILL_MIN_PECK = 0.0001;
// More pecks than this for one hole is taken as a mistyped peck depth.
constexpr int DRILL_MAX_PECKS = 100000;

int drill_check(const TP_DATA* tp);
const char* drill_check_text(int code);  // the message for a refusal; null for DRILL_OK

// True for drill_cycle 1 (peck) and 2 (canned, drilled as peck); every other value drills
// in one plunge.
bool drill_is_peck(const TP_DATA* tp);

// Drills at every point of points (a list of PT3*; Z is not used) in list order. Appends
// one entity list holding all holes to lists and returns 1 when at least one hole was
// drilled; returns 0 with nothing appended for a null or empty list, a job drill_check
// refuses, or when memory runs out.
int gen_drill_points(const DML_LIST* points, const TP_DATA* tp, DML_LIST* lists);
