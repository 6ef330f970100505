// Signed offset of one 2D curve: lines become parallel lines, arcs concentric arcs (or
// nothing when they collapse), corners round-corner arcs, and polycurves one or more offset
// polycurves whose consecutive segments are joined by appending, by a rounding arc or by
// trimming both at their intersection. A positive distance offsets to the right of the
// direction of travel.
// Sections: curves, polycurves, runs and joints.
#pragma once

#include "geometry/arc2.h"
#include "geometry/curve2.h"
#include "geometry/dml.h"
#include "geometry/pc2.h"

// ofs_pc2_trim results.
constexpr int OFS_TRIM_DONE = 1;
constexpr int OFS_TRIM_AMBIGUOUS = 0;
constexpr int OFS_TRIM_AT_PREV_START = -1;
constexpr int OFS_TRIM_AT_NEXT_END = -2;
constexpr int OFS_TRIM_NONE = -3;

// --- curves ------------------------------------------------------------------------------------------
// Appends the offset curves (new CURVE2) to list; the number appended, 0 when nothing could
// be made (collapse, unsupported type, out of memory).
int ofs_cv2_list(const CURVE2* curve, double d, DML_LIST* list);
// The offset as one new curve; null on failure or when a polycurve breaks into pieces.
CURVE2* ofs_cv2(const CURVE2* curve, double d);
// Offsets a line, arc or corner into the caller's record dst (treated as empty); 1 or 0.
int ofs_cv2_into(double d, CURVE2* dst, const CURVE2* src);

// --- polycurves ----------------------------------------------------------------------------------------
int ofs_pc2_list(double d, DML_LIST* list, const CURVE2* curve);
// New list of new POLYCURVE2: the pieces of the header block, then of each continuation block.
DML_LIST* ofs_pc2(const POLYCURVE2* pc, double d);
int ofs_pc2_block(double d, DML_LIST* list, const PC_BLOCK* block);

// --- runs and joints -----------------------------------------------------------------------------------
// Offsets consecutive segments of verts[0..n-1] into out (whose first vertex it sets) until
// a joint fails; returns how many input vertices were used.
int ofs_pc2_run(POLYCURVE2* out, const PC_VERTEX2* verts, int n, double d);
// Trims two consecutive offset segments (bulge geometry, in place) at their intersection.
int ofs_pc2_trim(ARC2* prev, ARC2* next);
// The start point of a segment's offset; 0 when the segment has no tangent there.
int ofs_start_pt(double d, PT2* out, const ARC2* seg);
