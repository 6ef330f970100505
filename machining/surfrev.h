// Surface of revolution: a bowl (concave) or a dome (convex) turned about a horizontal
// centerline parallel to X (axis 0) or Y (axis 1), cut as half circles across the axis, one
// per station along it.
//
// A station is (axis point X, axis point Y, radius): the point of the centerline level with
// a raster point of the offset profile, and the profile's distance from the axis there. The
// arcs are programmed for the tool tip a tool radius below the axis height, in the YZ plane
// for axis 0 and the XZ plane for axis 1.
//
// gen_surfrev_cuts holds the cutting once the raster points of the offset profile are
// known: roughing levels across each station down to the axis height and roughing arcs of
// growing radius inside the finishing arc (concave with roughing), then the finishing arcs
// (concave; a station on the axis by a plunge) or the upward arcs (convex). Every arc is
// reached at its own start point.
#pragma once

#include "machining/op_group.h"
#include "machining/tp_entity.h"

struct CURVE3;

// Why a Surface of Revolution job is refused (surfrev_check); SURFREV_OK when it can be cut.
enum SurfrevCheck : int {
  SURFREV_OK = 0,
  SURFREV_XY_STEP_TOO_SMALL = 1,
  SURFREV_Z_STEP_TOO_SMALL = 2,  // with roughing only
  SURFREV_BAD_NUMBERS = 3,       // depths, centerline or radius not finite
  SURFREV_BAD_TOOL = 4,          // tool radius not positive or not finite
  SURFREV_AXIS_ABOVE_START = 5,  // the centerline, the bottom of the cut, above Z Start
  SURFREV_NO_CENTERLINE = 6,     // the centerline is marked invalid
  SURFREV_CROSSES_AXIS = 7,      // the profile lies on both sides of the axis (surfrev_check_chain)
  SURFREV_TOO_MANY_LEVELS = 8,   // roughing in more than TP_MAX_LEVELS levels
};

// Steps whose magnitude is below this are refused; the sign of a step is not used.
constexpr double SURFREV_MIN_STEP = 0.0001;

int surfrev_check(const TP_DATA* tp);
const char* surfrev_check_text(int code);  // the message for a refusal; null for SURFREV_OK
// SURFREV_CROSSES_AXIS when the chain's profile reaches beyond the length tolerance to both
// sides of the centerline, else SURFREV_OK (also for a chain without a profile).
int surfrev_check_chain(const OP_GROUP* chain, const TP_DATA* tp);

// Appends one station (a new PT3, freed with geo_free) per point of points (PT2*) to out,
// or to a new list when out is null; largest (may be null) gets the largest radius, 0 when
// there is none. Null when memory runs out (a new list is then freed with its stations).
DML_LIST* gen_surfrev_stations(DML_LIST* out, const DML_LIST* points,
                               const CENTERLINE_REC* centerline, double* largest);

// The half circle of radius b across the axis at the station, through coordinate k (0 X,
// 1 Y) at station[k] - b and station[k] + b at height h, hanging down (c -1) or standing up
// (c +1) by b. Null when |b| does not exceed the length tolerance or memory runs out.
CURVE3* gen_surfrev_section_arc(double h, double b, int c, const PT3* station, int k);

// The cuts of the raster points (PT2*, in order) as one entity list appended to lists,
// after the operation prologue at the first point. 1, or 0 with nothing appended for an
// empty list, a job surfrev_check refuses, or when memory runs out.
int gen_surfrev_cuts(const DML_LIST* points, const TP_DATA* tp, DML_LIST* lists);

// The chain's profile offset by the tool radius away from the axis (convex) or towards it
// (concave), the side point taken across the axis from the chain's farthest point; null
// when the offset fails.
PROFILE* gen_surfrev_profile(const OP_GROUP* chain, const TP_DATA* tp);

// The whole operation: the offset profile, its raster points along the axis at the XY
// step (with its ends), and gen_surfrev_cuts. Raster points beyond the axis (where the
// offset crosses it: the ball cannot go there) are left out for the point where the offset
// meets the axis, and next to a point on the axis the gap is filled with points of the
// offset at most the XY step apart. 1, or 0 with nothing appended when the job is refused
// (surfrev_check, surfrev_check_chain) or the profile, its raster points or its stations
// are empty.
int gen_surfrev_toolpath(const OP_GROUP* chain, const TP_DATA* tp, DML_LIST* lists);
