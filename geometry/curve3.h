// 3D curve records: lines, arcs in bulge-vector form and polycurves behind one CURVE3,
// their constructors, copies and release, the BOX3 operations of the curve code, and the
// conversion of curves between 3D and the 2D coordinates of a plane.
//
// Parameters: a line runs over [0, 1] (pieces 1 and 2 as built); an arc over [0, 1] and
// its complementary arc over (1, 2] (a circle is its first semicircle used over [0, 2]);
// a polycurve of n vertices over [0, n - 1], the integer part naming the segment. The used
// range [start.t, end.t] may be narrower than the geometry.
//
// Sections: records, curve constructors, record operations, boxes, plane conversion.
#pragma once

#include "geometry/curve2.h"
#include "geometry/dml.h"
#include "geometry/geo_vec.h"

// Freshly allocated curve without geometry (the other codes are those of CURVE2).
constexpr int CRV3_EMPTY = 3;

// --- records ---------------------------------------------------------------------------------
struct LINE3 {
  PT3 p0, p1;
};

// bulge_vec runs from the chord midpoint towards the arc, perpendicular to the chord, with
// length tan(sweep / 4); the arc turns counter-clockwise about unit(bulge_vec x (p1 - p0)).
// p0, bulge_vec, p1 are nine consecutive doubles, as are point i, its bulge vector and
// point i + 1 of a polycurve vertex array.
struct ARC3 {
  PT3 p0;
  PT3 bulge_vec;
  PT3 p1;
  int point_circle;  // 1: collapsed to a point (from a 2D point circle); the arc is its centre
};

struct PC_VERTEX3 {
  PT3 pt;
  PT3 bulge_vec;  // of the segment to the next vertex; zero when straight; unused on the last
};

// Continuation block of a 3D polycurve (the 3D twin of PC_BLOCK).
struct PC_BLOCK3 {
  PC_VERTEX3* vertices;  // owned; null for capacity 0
  int count;             // vertices in use
  int capacity;          // vertices allocated
};

// The first three fields form the header block (same layout as PC_BLOCK3). Each block of
// k >= 1 vertices adds k - 1 segments; a block may be empty.
struct POLYCURVE3 {
  PC_VERTEX3* vertices;
  int count;
  int capacity;
  DML_LIST* blocks;  // continuation PC_BLOCK3s in parameter order, owned; or null
};

// Bits of CURVE3::in_block.
constexpr int32_t CV3_RECORD_ROOM = 1;  // the curve's block holds room for a line or arc record
constexpr int32_t CV3_HOSTED = 2;       // the curve lies in its owner's block (cv3_host)

struct CURVE3 {
  int type;          // CRV_LINE, CRV_ARC, CRV_POLYCURVE or CRV3_EMPTY
  int32_t in_block;  // CV3_RECORD_ROOM, CV3_HOSTED bits
  void* geometry;    // owned: LINE3, ARC3 or POLYCURVE3 by type; null for CRV3_EMPTY. The
                     // line or arc of cv3_new_line and the arc constructors lies in the
                     // curve's own block (cv3_free knows it; cv3_copy gives dst its own)
  BOX3 box;        // never smaller than the used part of the curve
  CURVE_PARM start;
  CURVE_PARM end;
};

// --- curve constructors: a new curve with its box set, or null (nothing left allocated) -------
CURVE3* cv3_new();  // CRV3_EMPTY; box and range zeroed
CURVE3* cv3_new_line(const PT3* p0, const PT3* p1);
CURVE3* cv3_new_arc_bulge(const PT3* p0, const PT3* p1, const PT3* bulge_vec);
CURVE3* cv3_new_arc_3pt(const PT3* p0, const PT3* pm, const PT3* p1);
// Minor arc about a centre; null when the centre is off the chord's bisector or on the chord.
CURVE3* cv3_new_arc_centre(const PT3* p0, const PT3* p1, const PT3* centre);
CURVE3* cv3_new_circle(const PT3* centre, double radius, const PT3* normal);
// count vertices in use, not yet set (zeroed); null when count is outside [0, capacity].
CURVE3* cv3_new_polycurve(int capacity, int count);
CURVE3* cv3_new_polycurve_pts(const PT3* pts, int n);  // n >= 1 straight-segment vertices
CURVE3* cv3_begin_polycurve_cap(const PT3* p, int capacity);
CURVE3* cv3_begin_polycurve(const PT3* p);  // capacity 10
// Appends a straight segment to p; 0 (curve unchanged) for another type or out of memory.
int cv3_append_pt(CURVE3* curve, const PT3* p);

// Arc constructors: a CRV_ARC curve holding a new ARC3 (range and box unset), then, once
// the arc is filled, cv3_init_arc sets the range [0, 1] and the box.
CURVE3* cv3_new_arc_record();
void cv3_init_arc(CURVE3* curve);

// --- record operations ----------------------------------------------------------------------------
// Releases the geometry and the record; a hosted curve's record is left to its owner.
void cv3_free(CURVE3* curve);
// Moves the curve (with the line or arc record of its own block) into a new block, after
// head bytes kept zeroed for the record that will own it, and frees the old record. The
// block (a geo_record_alloc record) is the owner's, freed with geo_free after cv3_free of the curve (at
// cv3_hosted(block, head)). Null, the curve untouched, when memory runs out, the curve is
// hosted already or head is not a multiple of alignof(CURVE3).
void* cv3_host(CURVE3* curve, size_t head);
inline CURVE3* cv3_hosted(void* block, size_t head) {
  return reinterpret_cast<CURVE3*>(static_cast<unsigned char*>(block) + head);
}
// Type, range and box into dst with a new copy of the geometry; returns dst. dst's old
// geometry is not released; a null geometry afterwards (but not in src) means out of memory.
CURVE3* cv3_copy(const CURVE3* src, CURVE3* dst);
CURVE3* cv3_dup(const CURVE3* curve);  // null when copying fails
// Recomputes the box from the geometry and the range.
void cv3_update_box(CURVE3* curve);

LINE3* ln3_new(const PT3* p0, const PT3* p1);
LINE3* ln3_dup(const LINE3* line);
ARC3* arc3_dup(const ARC3* arc);

POLYCURVE3* pc3_new(int capacity, int count);  // vertices zeroed; null when count > capacity
POLYCURVE3* pc3_new_pts(const PT3* pts, int n);
POLYCURVE3* pc3_dup(const POLYCURVE3* pc);
void pc3_free(POLYCURVE3* pc);
PC_BLOCK3* pc3_header_block(POLYCURVE3* pc);
const PC_BLOCK3* pc3_header_block(const POLYCURVE3* pc);
// (Re)initialises a block with a fresh array; the old array is not released. 1, or 0 when
// memory runs out (the block is then empty with capacity 0).
int pc3_block_init(PC_BLOCK3* block, int capacity, int count);
// Allocates the block record when null; count 0. Null when memory runs out.
PC_BLOCK3* pc3_block_alloc(PC_BLOCK3* block, int capacity);
// Appends p as a straight segment, growing the array by 10 spare vertices when full.
int pc3_block_append_pt(PC_BLOCK3* block, const PT3* p);
int pc3_vertex_count(const POLYCURVE3* pc);
// Local segment i (0 <= i <= count - 2) of a block read out as an arc (point_circle 0).
void pc3_block_segment(const PC_BLOCK3* block, int i, ARC3* out);  // 1 + sum of (count - 1) over non-empty blocks
// First vertex of the header, or of the first continuation block when the header is empty.
void pc3_set_first_pt(POLYCURVE3* pc, const PT3* p);

// --- boxes -------------------------------------------------------------------------------------------
BOX3* box3_new(const PT3* min, const PT3* max);  // a null corner is left unset
void box3_from_pt(BOX3* box, const PT3* p);
void box3_extend(BOX3* box, const PT3* p);
void box3_union(BOX3* box, const BOX3* other);
void box3_copy(const BOX3* src, BOX3* dst);
double box3_l1_size(const BOX3* box);  // 0 for null
// Box of the square circumscribed about the circle in its plane; 0 (box of the centre) for a
// zero normal.
int box3_circle(BOX3* box, const PT3* centre, double radius, const PT3* normal);

// --- plane conversion ------------------------------------------------------------------------------
// The axes are not normalised.
void pt3_plane_coords(const PT3* p, const PT3* origin, const PT3* u, const PT3* v, PT2* out);
void pt3_from_plane_coords(const PT2* q, const PT3* origin, const PT3* u, const PT3* v, PT3* out);
void pt3_vec_from_plane(const PT2* q, const PT3* u, const PT3* v, PT3* out);
// Same type and range, box set. Null for another type, out of memory, or an arc segment when
// u and v are not of equal length and perpendicular.
CURVE2* cv3_to_cv2(const CURVE3* curve, const PT3* origin, const PT3* u, const PT3* v);
CURVE3* cv2_to_cv3(const CURVE2* curve, const PT3* origin, const PT3* u, const PT3* v);
