// A geometry group as the generators read it: its curves as one profile in the group's
// plane, the point on its offset side, the plane, and where it starts and ends in space.
// The document makes it from its group record (document/op_groups.h), so that machining
// needs nothing of the document.
//
// Plane coordinates: XY (x, y), XZ (x, z), YZ (y, z).
#pragma once

#include "geometry/profile.h"

constexpr int OPG_PLANE_XY = 0;
constexpr int OPG_PLANE_XZ = 1;
constexpr int OPG_PLANE_YZ = 2;

struct OP_GROUP {
  PROFILE* profile;  // owned; in plane coordinates
  PT2 side_point;    // plane coordinates, on the offset side
  int plane;         // OPG_PLANE_*
  PT3 start, end;    // first and last points in group direction
  PT3 start_side;    // unit vector at the start towards the offset side, in space
};

// Frees the profile; the record may be reused.
void op_group_release(OP_GROUP* group);
