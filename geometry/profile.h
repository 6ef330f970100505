// Profiles, profile elements and regions: the working form of a chain of 2D curves.
//
// A profile is an ordered list of elements; each element owns one CURVE2 and says in
// which direction the chain runs through it (+1 start to end, -1 end to start). A region is
// an outer boundary profile (counter-clockwise) followed by its islands (clockwise).
// The element accessors below are the only place where an element's direction is read:
// every other module asks them for ends, tangents and ranges "in profile direction".
// Parameters stored in positions and intersection records are raw curve parameters.
//
// Sections: records, construction and release, element accessors, profile accessors and
// traversal, direction and orientation.
#pragma once

#include <cstdint>

#include "geometry/curve2.h"
#include "geometry/dml.h"
#include "geometry/geo_vec.h"

// Join classes: the kind of junction at an element's end (in profile direction).
constexpr int JOIN_NONE = 0;    // not classified
constexpr int JOIN_CONVEX = 1;  // the profile turns left there
constexpr int JOIN_SMOOTH = 2;
constexpr int JOIN_CONCAVE = 3;  // the profile turns right there
constexpr int JOIN_LINK = 4;     // a straight link runs from the end to link_point

// Element flag bits the kernel sets and tests; other bits are callers' marks.
constexpr int PELEM_SIDE_A = 1;
constexpr int PELEM_SIDE_B = 2;
constexpr int PELEM_CAP = 0x400;  // element added at an open end (offset caps, engine edges)

// Profile flag bits owned by the kernel; the others belong to the machining engine.
constexpr int PROF_GAPS_CLOSED = 0x2000;

struct PROFILE;

struct PROF_ELEM {
  PROFILE* profile;    // the profile holding the element; null while loose
  CURVE2* curve;       // owned
  PROF_ELEM* source;   // the element a chain of copies or offsets started from
  PROF_ELEM* partner;  // related element; cleared by copies, set by the pocketing engines
  int direction;       // +1 or -1
  int flags;
  int join_class;  // JOIN_*
  PT2 link_point;  // with JOIN_LINK only
};

struct PROFILE {
  void* owner;              // REGION, an offset-tree node, or null
  DML_LIST* elements;       // of PROF_ELEM, in profile order; owned; may be null
  DML_LIST* intersections;  // of PXI_REC, in profile order; owned; null until the first
  PROFILE* source;          // the profile a chain of copies or offsets started from
  BOX2 box;                 // union of the element curve boxes; unset while empty
  int closed;               // the ends meet (pt2_coincide; chaining: its join tolerance)
  int flags;                // PROF_GAPS_CLOSED; other bits belong to the engine
};

struct REG_SIDE_INDEX;

struct REGION {
  DML_LIST* profiles;  // of PROFILE, owned: the outer boundary first, then the islands
  REGION* source;      // the region this one was copied from
  int spare;           // zero on creation, copied by reg_copy, read by no kernel operation
  // reg_point_side's cache (prof_analysis.cpp): a side index built after a run of queries
  // with no edit between them, used while g_geo_edits and the profile lists stand still,
  // freed with the region; never copied.
  REG_SIDE_INDEX* side_index;
  uint64_t side_edits;  // g_geo_edits at the last query without the index
  int side_queries;     // queries since g_geo_edits last moved
};

// A position on a profile: an element and a raw parameter on its curve.
struct PROF_POS {
  PROF_ELEM* element;
  CURVE_PARM parm;
};

// One of a linked pair of records where two profiles meet. Each record is one geo_malloc
// block in the intersections list of its element's profile; profiles free them with
// geo_free. Flag bits and the passes that make them belong to the intersection module.
struct PXI_REC {
  PT2 point;
  PXI_REC* partner;  // the record of the same point on the other profile, or null
  PROF_ELEM* element;
  CURVE_PARM parm;  // raw parameter on the element's curve
  int flags;
  int elem_index = -1;  // position of element in its profile, kept by the intersection module
};

// Releases a PXI_REC (a DML_DTOR).
void pxi_rec_free(void* r);

extern GEO_CACHE g_prof_elem_cache;
// Gap, join and box tolerances of the profile code are this factor times g_geo_len_tol.
extern const double g_geo_gap_factor;
double geo_gap_factor();

// --- construction, copy and release: null when memory runs out ----------------------------------
PROF_ELEM* prof_elem_new(PROFILE* profile, CURVE2* curve, int direction);
// Deep copy (curve duplicated), same profile, direction, flags and join data; partner
// cleared; source = e's source, or e.
PROF_ELEM* prof_elem_copy(const PROF_ELEM* e);
// Copy limited to [from, to] in profile direction (either may be null: keep that end);
// null when the remaining range is not longer than g_geo_tol.
PROF_ELEM* prof_elem_trim_copy(const PROF_ELEM* e, const CURVE_PARM* from, const CURVE_PARM* to);
void prof_elem_free(PROF_ELEM* e);
// Takes ownership of the list (null or empty allowed).
PROFILE* prof_new(void* owner, DML_LIST* elements);
// Take ownership of an element at the start or the end; 0 when memory runs out.
int prof_add_elem(PROFILE* p, PROF_ELEM* e, int at_start);
PROF_ELEM* prof_add_curve(PROFILE* p, CURVE2* curve, int direction, int join_class, int at_end);
// Moves every element of the list to the end of p; the list is left empty.
int prof_append(PROFILE* p, DML_LIST* elements);
// Joins a's last element to b's first, then moves b's elements to the end of a; b keeps an
// empty element list and is freed by the caller.
int prof_join(PROFILE* a, PROFILE* b);
// Copies of the elements from `from` through `to` (null: the first, the last element).
PROFILE* prof_copy_range(const PROFILE* p, const PROF_ELEM* from, const PROF_ELEM* to);
void prof_free_shell(PROFILE* p);  // keeps the elements alive
void prof_free(PROFILE* p);
// Appends every element's curve to curves, then frees the elements and the profile.
int prof_dissolve(PROFILE* p, DML_LIST* curves);
REGION* reg_new(DML_LIST* profiles);
REGION* reg_from_profile(PROFILE* p);
REGION* reg_copy(const REGION* r);
void reg_free_shell(REGION* r);  // keeps the profiles alive
void reg_free(REGION* r);
// Record destructors for dml_free_with.
void prof_elem_free_rec(void* e);
void prof_free_rec(void* p);
void reg_free_rec(void* r);

// --- element accessors: 1, or 0 (outputs untouched) for a missing element or curve ---------------
// "Start" and "end" are in profile direction; tangents point along the profile (the
// curve's derivative direction, negated for direction -1); parameters are raw.
int prof_elem_point(const PROF_ELEM* e, const CURVE_PARM* parm, PT2* out);
int prof_elem_tangent(const PROF_ELEM* e, const CURVE_PARM* parm, PT2* out);
int prof_elem_point_tangent(const PROF_ELEM* e, const CURVE_PARM* parm, PT2* pt, PT2* tan);
// Positive d always lies on the side a positive cv2_offset_pt takes for a forward curve.
int prof_elem_offset_point(const PROF_ELEM* e, const CURVE_PARM* parm, double d, PT2* out);
int prof_elem_start(const PROF_ELEM* e, PT2* out);
int prof_elem_end(const PROF_ELEM* e, PT2* out);
int prof_elem_start_tangent(const PROF_ELEM* e, PT2* out);
int prof_elem_end_tangent(const PROF_ELEM* e, PT2* out);
int prof_elem_start_point_tangent(const PROF_ELEM* e, PT2* pt, PT2* tan);
int prof_elem_end_point_tangent(const PROF_ELEM* e, PT2* pt, PT2* tan);
int prof_elem_start_offset_point(const PROF_ELEM* e, double d, PT2* out);
// Raw curve parameter at the start and the end in profile direction.
int prof_elem_start_parm(const PROF_ELEM* e, CURVE_PARM* out);
int prof_elem_end_parm(const PROF_ELEM* e, CURVE_PARM* out);
int prof_elem_mid_point(const PROF_ELEM* e, PT2* out);
int prof_elem_mid_point_tangent(const PROF_ELEM* e, PT2* pt, PT2* tan);
int prof_elem_mid_param(const PROF_ELEM* e, CURVE_PARM* out);
int prof_elem_mid_position(const PROF_ELEM* e, PT2* pt, PROF_POS* pos);
int prof_elem_chord(const PROF_ELEM* e, PT2* out);
int prof_elem_is_closed(const PROF_ELEM* e);
// Length of the whole curve (both null) or of [from, to] in profile direction; 0 when
// the element or its curve is missing.
double prof_elem_length(PROF_ELEM* e, const CURVE_PARM* from, const CURVE_PARM* to);
int prof_elem_param_piece(const PROF_ELEM* e, CURVE_PARM* parm);
// Sets the start (from) and the end (to) in profile direction; either may be null.
int prof_elem_set_range(PROF_ELEM* e, const CURVE_PARM* from, const CURVE_PARM* to);

// --- profile accessors and traversal ------------------------------------------------------------
PROF_ELEM* prof_first(const PROFILE* p);
PROF_ELEM* prof_last(const PROFILE* p);
PROF_ELEM* prof_first_unflagged(const PROFILE* p, int mask);
PROF_ELEM* prof_last_unflagged(const PROFILE* p, int mask);
PROF_ELEM* prof_find_flag(const PROFILE* p, int mask);
void prof_set_elem_flags(PROFILE* p, int mask);
// Last element whose line or arc has a positive size.
PROF_ELEM* prof_last_sized(const PROFILE* p);
// Neighbours; wrap around only on a closed profile (the closed flag is refreshed first).
PROF_ELEM* prof_next(const PROF_ELEM* e);
PROF_ELEM* prof_prev(const PROF_ELEM* e);
int prof_start_point(const PROFILE* p, PT2* out);
int prof_end_point(const PROFILE* p, PT2* out);
int prof_start_point_tangent(const PROFILE* p, PT2* pt, PT2* tan);
int prof_end_point_tangent(const PROFILE* p, PT2* pt, PT2* tan);
int prof_start_offset_point(const PROFILE* p, double d, PT2* out);
int prof_update_closed(PROFILE* p);
int prof_is_smooth_closed(PROFILE* p);
int prof_is_smooth_at(const PROF_POS* pos);
// Mid point of the first element that has a curve, with its position.
int prof_mid_point(const PROFILE* p, PT2* pt, PROF_POS* pos);
// Largest x reached and a position there (pos optional; earlier candidates keep ties);
// -HUGE_VAL with pos untouched for an empty profile.
double prof_rightmost(const PROFILE* p, PROF_POS* pos);
void prof_update_box(PROFILE* p);
// Offset side as a sign: side 1 gives +1, 2 gives -1, 3 is computed (+1 when the point lies
// right of the profile, -1 left, 0 on it or without a closest point); others give 0.
int prof_side_sign(const PROFILE* p, const PT2* point, int side);

// --- direction and orientation ------------------------------------------------------------------
// Node order reversed, directions negated, join data moved to the other side of each
// junction (JOIN_CONVEX and JOIN_CONCAVE exchanged).
void prof_elem_list_reverse(DML_LIST* elements);
void prof_reverse(PROFILE* p);
void reg_reverse(REGION* r);
// Closed profiles only (0 for an open one): reversed unless already counter-clockwise
// (ccw 1) or clockwise (ccw 0); a zero-area profile counts as clockwise.
int prof_set_orientation(PROFILE* p, int ccw);
