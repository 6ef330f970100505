// Contour and Engrave: profile passes level by level in Z. Contour cuts along a geometry
// group offset to the tool side by the tool radius plus the XY allowance, optionally in
// several XY passes closing in on it, with an optional XY finish pass at the tool radius;
// Engrave cuts along chained curves themselves.
//
// Both build a 2D motion list and hand it to the Z stepping of tp_convert.h.
#pragma once

#include "machining/motion.h"
#include "machining/offset_parms.h"
#include "machining/op_group.h"
#include "machining/tp_entity.h"

// Multi-pass XY steps whose magnitude is below this are refused; the sign is not used.
constexpr double CONTOUR_MIN_STEP = 0.0001;

// Why a Contour job is refused: a TpCheck code of tp_check_tool or tp_check_z (on
// tp_checked_finish), TP_CHECK_OK when neither refuses it.
int contour_check(const TP_DATA* tp);

// Appends the lists of the group's passes (tp_step_down) and of the finish pass (one level:
// Z Final with a Z finish, else the roughing bottom). The amount of an unchecked Z or XY
// finish is not used (without the finish pass the roughing cuts to size). 1 when at least one pass was produced; 0 for a group without a profile, a job
// contour_check refuses, a multi-pass step below CONTOUR_MIN_STEP, or when the Z stepping
// or the finish offset fails.
int gen_contour_toolpath(const OP_GROUP* group, const TP_DATA* tp, DML_LIST* lists);

// Takes the profiles (a list of PROFILE, freed with it on every path) and cuts each along
// itself at every Z level. 1, or 0 for a null or empty list, a profile that gives no
// motion, or Z stepping that appends nothing.
int gen_engrave_toolpath(DML_LIST* profiles, const TP_DATA* tp, DML_LIST* lists);

// Appends the cuts of the profile offset once by tool_dist to the side the parameters give,
// with its leads: a rapid (after a retract when the list has a last point), a plunge and
// the profile. A closed profile starts at the point nearest the start, entry or side point,
// else at the middle of its first element when it has a corner at its start. 1, or 0 when
// the offset failed.
int tp_offset_passes(PROFILE* profile, OFFSET_PARMS* q, MOT_LIST* m);
