// Display form of tool-path entities: each motion as a 3D curve from the drawing position.
//
// The view walks a path's entity lists, carrying the drawing position from one motion to
// the next, and draws the curve of every visible motion.
#pragma once

#include "geometry/curve3.h"
#include "geometry/geo_vec.h"
#include "machining/tp_entity.h"

// The curve that shows a motion, and the position after it in *next:
// - TPE_ARC: a copy of the arc's own curve; *next = the arc's end point;
// - codes 2-14: the straight line from *prev to the entity's point (for TPE_NMTYPE its
//   point after the two leading reals); *next = that point;
// - any other code (commands): null, *next unchanged.
// prev and next may be the same point. A motion whose curve cannot be made (out of memory)
// gives null but still moves *next. The caller frees the curve with cv3_free.
CURVE3* tpe_to_curve3(const TP_ENTITY* entity, const PT3* prev, PT3* next);
// For a straight motion (codes 2-14) the same line on the caller's records, without an
// allocation: *curve over *line (empty, without geometry, when a point is not finite) and
// *next moved; 1. For anything else 0 and nothing changed.
int tpe_line_curve(const TP_ENTITY* entity, const PT3* prev, PT3* next, LINE3* line, CURVE3* curve);
// The end point of a straight motion (codes 2-14) in *to: 1; for anything else 0.
int tpe_straight_end(const TP_ENTITY* entity, PT3* to);
