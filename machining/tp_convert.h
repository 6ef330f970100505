// Motion conversion and Z stepping: the bridge from the 2D motion lists of the pocketing
// and profile-pass machinery to tool-path entities, one entity list per Z level; and the
// input preparation of the Pocket and Engrave operations (curves flattened to XY,
// exploded, long arcs split, chained into regions or profiles).
//
// Sections: offset parameters, level counting, conversion, input preparation, warnings.
#pragma once

#include "geometry/dml.h"
#include "geometry/profile.h"
#include "machining/motion.h"
#include "machining/offset_parms.h"
#include "machining/tp_entity.h"

// Steps whose magnitude is below this (or not finite) are refused: a level or pass loop
// would not end.
constexpr double TP_MIN_STEP = 0.0001;
// Chaining tolerances of inch and metric jobs.
constexpr double TP_CHAIN_TOL_INCH = 1e-5;
constexpr double TP_CHAIN_TOL_MM = 0.000254;
// Arcs sweeping more than this are split by tp_split_arcs.
constexpr double TP_MAX_ARC_SWEEP = 3.0;

// --- offset parameters -------------------------------------------------------------------------
// A new record filled from the operation's parameters (the caller frees it with ofsp_free);
// finish is the XY allowance (tp_xy_allowance), the Z finish amount for Ruled and Swept.
OFFSET_PARMS* tp_offset_params(const TP_DATA* tp);

// --- level counting ----------------------------------------------------------------------------
// Levels at start - k dz, k = 1, 2, ...; the first at or below bottom (within g_geo_tol) is cut
// at bottom and is the last. At least 1. Refuse a dz below TP_MIN_STEP before calling.
int tp_level_count(double start, double bottom, double dz);
// Depth of level k (1-based) of count levels.
double tp_level_depth(double start, double bottom, double dz, int k, int count);
// 1 when the operation's Z levels can be counted: a finite Z step of at least TP_MIN_STEP,
// finite depths, and not more levels than an int holds.
int tp_levels_usable(const TP_DATA* tp);
// The heights of an operation stepped by tp_step_down, in this order: Z Rapid below Z Start
// (TP_CHECK_RAPID_BELOW_START), the bottom (Z Final raised by the Z finish amount) above
// Z Start (TP_CHECK_FINAL_ABOVE_START), more than TP_MAX_LEVELS levels of the Z step
// (TP_CHECK_TOO_MANY_LEVELS); TP_CHECK_OK when none applies. Numbers that are not finite
// pass here and fail tp_levels_usable.
int tp_check_z(const TP_DATA* tp);

// --- conversion --------------------------------------------------------------------------------
// Appends the prologue list and one list per Z level (then the Z finish level when z_finish
// is set) to lists, the last ending with a retract to Z Rapid. 0 with nothing appended when
// tp_check_z refuses the heights or the levels are not usable; otherwise the result of the
// last level conversion.
int tp_step_down(const MOT_LIST* motions, const TP_DATA* tp, DML_LIST* lists);
// Prologue and exactly one level at depth, ending with a retract; the result of that
// level's conversion (0 with nothing appended when depth lies above Z Start or is not
// finite).
int tp_single_level(const MOT_LIST* motions, const TP_DATA* tp, double depth, DML_LIST* lists);
// Converts the list once at ctx->depth into a new entity list appended to lists; 1, or 0
// after freeing that list when the conversion failed.
int tp_level_pass(TP_CONTEXT* ctx, const MOT_LIST* motions, DML_LIST* lists);
// 1, or 0 on an unsupported motion (the entities made so far stay in list).
int tp_convert_motions(const MOT_LIST* motions, DML_LIST* list, TP_CONTEXT* ctx);
// One entity per line or arc element at the current Z; 1, or 0 when a polycurve was met.
int tp_explode_contour(const PROFILE* profile, DML_LIST* list, TP_CONTEXT* ctx);
int tp_explode_contour_wrap(const PROFILE* profile, DML_LIST* list, TP_CONTEXT* ctx);

// --- input preparation -------------------------------------------------------------------------
// A new list of CURVE2 in the XY plane (Z dropped); curves that cannot be converted are left
// out. Null when memory runs out.
DML_LIST* tp_flatten_xy(const DML_LIST* curves3);
// Splits in place every arc sweeping more than TP_MAX_ARC_SWEEP at the middle of its
// range, again until no piece does; 0 when memory runs out.
int tp_split_arcs(DML_LIST* curves2);
// A new list of REGION from the selected CURVE3 (open chains take no part), chained with
// chain_tol; may be empty; null when memory runs out.
DML_LIST* tp_pocket_regions(const DML_LIST* curves3, double chain_tol = TP_CHAIN_TOL_INCH);
// A new list of PROFILE, closed ones first, then open ones; null when a copy fails.
DML_LIST* tp_engrave_profiles(const DML_LIST* curves3);

// --- warnings ----------------------------------------------------------------------------------
// The conversion's two warnings go to this handler (text, caption); none by default. The
// document installs one that shows a message box.
using TP_WARN_FN = void (*)(const char* text, const char* caption);
void tp_set_warning_handler(TP_WARN_FN fn);
