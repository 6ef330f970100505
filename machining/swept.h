// Swept surface: a cross-section (the Secondary group, in any plane) swept along a path (the
// Primary group, in XY). For display the section is shown upright at the start of the path.
#pragma once

#include "geometry/geo_vec.h"
#include "machining/offset_parms.h"
#include "machining/op_group.h"
#include "machining/tp_entity.h"

// The transform that stands the section upright at the start of the path: the section's
// start onto the path's start, its plane turned into XZ (XY: (x, y, z) to (x, -z, y); YZ:
// (x, y, z) to (y, -x, z)), then turned about Z so that +X points along the path's side
// vector at its start, or against it when the section runs towards smaller X (smaller Y for
// a YZ section). 0 (out untouched) when the side vector has no XY part.
int gen_swept_section_xform(const OP_GROUP* path, const OP_GROUP* section, XFORM3* out);

// Sampling spacings whose magnitude is below this are refused; the sign is not used.
constexpr double SWEPT_MIN_STEP = 0.0001;

// The stations (u, v) of the cross-section (in its plane, v the height) offset to the tool
// side by q's tool_dist and lowered by it less q's finish, sampled at the spacing with its
// ends, measured from the section's start along its run and up. A start rising into the
// section or an end falling out of it is first extended 1.5 tool distances sideways, the
// extension's offset removed again afterwards. A new list of PT2 (geo_free), or null when
// the offset fails, an extension leaves nothing, or the spacing is refused. The profile is
// not changed.
DML_LIST* gen_swept_stations(const PROFILE* section, double spacing, const OFFSET_PARMS* q);

// One entity list per station: the path offset sideways by the station's u, cut at its v
// above swept_depth (every second pass reversed with zigzag). 1 when at least one pass was
// made (0 when tp_check_tool refuses the tool); the passes made before an offset that fails
// remain.
int gen_swept_toolpath(const OP_GROUP* path, const OP_GROUP* section, const TP_DATA* tp,
                       DML_LIST* lists);
