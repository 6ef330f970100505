// Ruled surface: straight cuts between matching stations of two geometry groups, each in
// the XY, XZ or YZ plane. The point-list operations place stations sampled in a group's
// plane back into space.
#pragma once

#include "geometry/dml.h"
#include "machining/op_group.h"
#include "machining/tp_entity.h"

// Subtracts point from every PT2 of the list.
void gen_ruled_points_relative(DML_LIST* points, const PT2* point);

// Appends one new PT3 (freed with geo_free) per PT2 (u, v) of points to out, or to a new
// list when out is null: with the group's start O, (O.x + u, O.y + v, O.z) for an XY group,
// (O.x + u, O.y, O.z + v) for XZ and (O.x, O.y + u, O.z + v) for YZ. Null when memory runs
// out (a new list is then freed with its points).
DML_LIST* gen_ruled_points_to_plane(DML_LIST* out, const DML_LIST* points, const OP_GROUP* group);

// Adds dz to the Z of every PT3 of the list.
void gen_ruled_points_offset_z(DML_LIST* points, double dz);

// Stations sampled at the XY step along the longer group and proportionally closer along
// the shorter, placed in space, and cut from Primary to Secondary (every second cut back
// with zigzag). Two groups in XY are sampled on their offsets (by the tool radius plus the
// XY allowance of tp_xy_allowance). When either group stands in
// XZ or YZ both are sampled on themselves: the ball's centre stands the tool radius plus the
// Z finish off the surface along its normal (on the side of a standing group's side point,
// the Primary's when both stand), its tip a radius below, and each cut follows that path
// along the ruling in straight pieces. One entity list; 1, or 0 when tp_check_tool refuses the tool, either
// offset fails or the XY step's magnitude is below RULED_MIN_STEP (its sign is not used).
constexpr double RULED_MIN_STEP = 0.0001;
int gen_ruled_toolpath(const OP_GROUP* primary, const OP_GROUP* secondary, const TP_DATA* tp,
                       DML_LIST* lists);
