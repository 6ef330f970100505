// 2D polycurves: chains of line and arc segments stored as vertex arrays, each vertex
// carrying the bulge of the segment that leaves it.
//
// The parameter is global: segment number plus the local parameter of that segment, so a
// polycurve of n distinct vertices runs over [0, n - 1]. Segments are read in place as the
// geometry of an ARC2. A polycurve is its header block followed by optional continuation
// blocks, each repeating the last vertex of the block before it.
// Sections: records, building, evaluation and measures, transforms.
#pragma once

#include "geometry/arc2.h"
#include "geometry/dml.h"
#include "geometry/geo_vec.h"

struct CURVE_PARM;  // geometry/curve2.h

struct PC_VERTEX2 {
  double x, y;
  double bulge;  // of the segment to the next vertex; unused on the last vertex
};

struct PC_BLOCK {
  PC_VERTEX2* vertices;  // owned; null for capacity 0
  int count;             // vertices in use
  int capacity;          // vertices allocated
};

// The first three fields form the header block (same layout as PC_BLOCK).
struct POLYCURVE2 {
  PC_VERTEX2* vertices;
  int count;
  int capacity;
  DML_LIST* blocks;  // continuation PC_BLOCKs, owned; null when there are none
};

// --- records ---------------------------------------------------------------------------------
POLYCURVE2* pc2_new(int capacity, int count);                  // vertices not initialised
int pc2_block_init(PC_BLOCK* block, int capacity, int count);  // 1, or 0 out of memory
PC_BLOCK* pc2_block_alloc(PC_BLOCK* block, int capacity);      // allocates block when null
POLYCURVE2* pc2_copy(const POLYCURVE2* pc);
void pc2_free(POLYCURVE2* pc);
int pc2_count(const POLYCURVE2* pc);
int pc2_count(const PC_BLOCK* block);
int pc2_capacity(const POLYCURVE2* pc);
int pc2_capacity(const PC_BLOCK* block);
PC_BLOCK* pc2_header_block(POLYCURVE2* pc);  // the header's first three fields as a block
const PC_BLOCK* pc2_header_block(const POLYCURVE2* pc);
int pc2_vertex_count(const POLYCURVE2* pc);  // distinct vertices over all blocks
ARC2* pc2_segment(POLYCURVE2* pc, int i);    // in-place view, null when out of range
const ARC2* pc2_segment(const POLYCURVE2* pc, int i);
int pc2_segment_get(const POLYCURVE2* pc, int i, PT2* p0, PT2* p1, double* bulge);

// --- building (header block only); pc, or null when memory runs out or the append cannot
// be made (no last vertex or segment); the polycurve is then unchanged --------------------------
POLYCURVE2* pc2_grow(POLYCURVE2* pc, int k);
POLYCURVE2* pc2_append_arc(POLYCURVE2* pc, const ARC2* arc);
POLYCURVE2* pc2_append_tangent_arc(POLYCURVE2* pc, const PT2* p);
POLYCURVE2* pc2_append_arc_centre(POLYCURVE2* pc, const PT2* centre, const PT2* p);

// --- evaluation and measures -----------------------------------------------------------------
// Within one block: *t is a parameter local to the block on entry and the local parameter of
// segment *s on return; 0 when the block has no segment or *s lies beyond it.
int pc2_parm_segment(const PC_BLOCK* block, double* t, int* s);
int pc2_eval_derivs(const POLYCURVE2* pc, double t, int n, PT2* out);
int pc2_eval_tan(const POLYCURVE2* pc, double t, PT2* pt, PT2* tangent);
double pc2_curvature(const POLYCURVE2* pc, double t);
double pc2_length(const POLYCURVE2* pc, double a, double c);
int pc2_box(const POLYCURVE2* pc, double a, double c, BOX2* box);  // 0 when empty
int pc2_project(const POLYCURVE2* pc, double a, double c, const PT2* q, CURVE_PARM* parm,
                PT2* foot);
int pc2_axis_extremes(const POLYCURVE2* pc, double a, double c, int axis, DML_LIST* list);

// --- transforms ------------------------------------------------------------------------------
void pc2_translate(POLYCURVE2* pc, const PT2* v);
void pc2_rotate(POLYCURVE2* pc, const PT2* centre, double c, double s);
