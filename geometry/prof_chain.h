// Chaining loose 2D curves into profiles, ordering elements into one chain, closing the
// gaps between neighbouring elements, and nesting closed profiles into regions.
//
// End points are found through a grid of cells one join tolerance wide, so chaining and
// ordering cost about linear time while taking the nearest-end choice of a full scan
// (same distances, same tie rules, same match codes).
// Sections: match codes, chaining, ordering, gap closing, nesting.
#pragma once

#include "geometry/profile.h"

// --- gap closing ---------------------------------------------------------------------------------
// Makes a's end meet b's start (cv2_join_ends); the gap there before the join.
double prof_elem_join(PROF_ELEM* a, PROF_ELEM* b);
