// Cell decomposition: a pocket region, turned so that its passes are horizontal, cut into
// closed cells that every horizontal line crosses at most twice. Cuts run horizontally from
// the points where the boundary turns back vertically (the bottom or top of an island, a
// notch of the outer boundary) to the nearest boundary; each cut becomes an element of both
// neighbouring cells and is marked, so that a walk knows where one cell meets the next.
// Sections: records and flags, decomposition.
#pragma once

#include "geometry/profile.h"

// A split point and the horizontal cut drawn from it.
struct CELL_SPLIT {
  PT2 pt;           // the split point
  PT2 hit;          // where the cut meets the boundary
  PROF_ELEM* elem;  // element of the split point
  PXI_REC* pxi;     // the record pair of the cut
  CURVE_PARM parm;  // of the split point on its element
};

// Element flags of the cells.
constexpr int CELL_UPPER_EDGE = 8;        // a cut edge above its cell (start tangent not +x)
constexpr int CELL_LOWER_EDGE = 0x10;     // a cut edge below its cell (start tangent +x)
constexpr int CELL_CUT_BUILDING = 0x200;  // a cut edge while the cells are being built

// --- decomposition ---------------------------------------------------------------------------
// Cells of the region (appended to out, or to a new list when out is null): a first pass
// cutting toward +x, a second on the cells turned by 180 degrees. mask1 and mask2 restrict
// the split points of each pass to elements with any of those bits (0: all). The region's
// element flags and intersection lists are used while it runs and left clear. Null when a
// pass fails; ring (optional) then says whether touches closing a ring were the cause.
DML_LIST* cell_split_regions(REGION* region, int mask1, int mask2, DML_LIST* out,
                             bool* ring = nullptr);
// One pass cutting toward +x; cells appended to out. A split point where another profile
// touches gets a cut of no length there. 1, or 0 when memory runs out, a cell cannot be
// traced round to its start, an island is joined by such touches neither to the outer
// boundary nor to a cut of some length (it would be in no cell), or the touches close a ring
// (an island touching the outer boundary at its extremes: the region in two parts; *ring
// (optional) is then set). vertex_all 1 takes every junction where the boundary turns back
// vertically.
int cell_split_pass(REGION* region, int mask, int vertex_all, DML_LIST* out, bool* ring = nullptr);
