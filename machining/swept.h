// Swept surface: a cross-section (the Secondary group, in any plane) swept along a path (the
// Primary group, in XY). For display the section is shown upright at the start of the path.
#pragma once

#include "geometry/geo_vec.h"
#include "machining/op_group.h"

// The transform that stands the section upright at the start of the path: the section's
// start onto the path's start, its plane turned into XZ (XY: (x, y, z) to (x, -z, y); YZ:
// (x, y, z) to (y, -x, z)), then turned about Z so that +X points along the path's side
// vector at its start, or against it when the section runs towards smaller X (smaller Y for
// a YZ section). 0 (out untouched) when the side vector has no XY part.
int gen_swept_section_xform(const OP_GROUP* path, const OP_GROUP* section, XFORM3* out);
