// Pocket drivers: the strategy entry points (spiral, zigzag, transverse) that shrink one
// pocket region by the tool distance plus the finish allowance, run their engine on every
// resulting region and append the cuts to a motion list.
//
// Sections: result codes, entry points, region-list and per-region drivers.
#pragma once

#include "geometry/dml.h"
#include "geometry/profile.h"
#include "machining/motion.h"
#include "machining/offset_parms.h"

// Results: a positive value is success.
constexpr int POCKET_SHRINK_FAILED = 0;  // shrinking failed, or a path could not be started
constexpr int POCKET_ENGINE_FAILED = -4;
constexpr int POCKET_NOTHING_LEFT = -5;  // nothing left to pocket after shrinking

// Element flag set on the outer boundary of a region the spiral strategy pockets.
constexpr int PELEM_POCKET_WALL = 8;

// --- entry points: the region stays the caller's (the spiral one sets PELEM_POCKET_WALL) ----
int pocket_run_spiral(REGION* region, OFFSET_PARMS* parms, MOT_LIST* out);
int pocket_run_zigzag(REGION* region, OFFSET_PARMS* parms, MOT_LIST* out);
int pocket_run_transverse(REGION* region, OFFSET_PARMS* parms, MOT_LIST* out);
// The engines' refusal of their numbers: 1 when the stepover is finite and at least
// TP_MIN_STEP and the tool distance finite and positive.
int pocket_parms_usable(const OFFSET_PARMS* parms);

// --- drivers -----------------------------------------------------------------------------------
int pocket_spiral_regions(DML_LIST* regions, OFFSET_PARMS* parms, MOT_LIST* out);
int pocket_zigzag_regions(DML_LIST* regions, OFFSET_PARMS* parms, MOT_LIST* out);
int pocket_transverse_regions(DML_LIST* regions, OFFSET_PARMS* parms, MOT_LIST* out);
int pocket_zigzag_region(REGION* region, OFFSET_PARMS* parms, MOT_LIST* out);
int pocket_transverse_region(REGION* region, OFFSET_PARMS* parms, MOT_LIST* out);
