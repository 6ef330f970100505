// Chaining loose 2D curves into profiles, ordering elements into one chain, closing the
// gaps between neighbouring elements, and nesting closed profiles into regions.
//
// Distances between end points are Euclidean. Candidate ends are found through a grid of
// cells one search radius wide, so chaining and ordering take about linear time while
// making the choice of a full scan: the nearest end (the earliest curve on ties) with the
// same match codes. Nesting compares boxes before inside tests.
// Sections: match codes and records, chaining, ordering, gap closing, nesting.
#pragma once

#include "geometry/prof_analysis.h"
#include "geometry/profile.h"

// --- match codes and records ---------------------------------------------------------------------
// How a curve meets a chain.
constexpr int CHAIN_END_START = 10;   // chain end - curve start: appended with direction +1
constexpr int CHAIN_END_END = 11;     // chain end - curve end: appended reversed
constexpr int CHAIN_START_START = 0;  // chain start - curve start: put in front reversed
constexpr int CHAIN_START_END = 1;    // chain start - curve end: put in front with +1
constexpr int CHAIN_TRY_ALL = -1;     // try the four matches within the join tolerance

// One closed profile while nesting.
struct NEST_REC {
  double right_x;  // rightmost x reached
  PROF_POS right;  // where it is reached
  int ccw;         // orientation 0 when recorded
  int island_ok;   // the start point lies inside none of the other remaining profiles
                   // (but those it crosses, variant 0)
};

// --- chaining ------------------------------------------------------------------------------------
// Chains the curves, makes the closed profiles counter-clockwise and nests them into regions
// appended to regions (created when null), which is returned (reg_nest variant 0); open chains
// are freed; null when chaining fails or memory runs out.
DML_LIST* reg_from_curves(DML_LIST* curves, CURVE2* seed, double tol, DML_LIST* regions);
// New list of profiles: the closed ones first, then (unless dissolve_open) the open ones;
// with dissolve_open their curves go back to curves. Null only when memory runs out.
DML_LIST* prof_chain(void* owner, DML_LIST* curves, CURVE2* seed, int dissolve_open, double tol);
// One profile grown from the seed (or the first curve), its gaps closed; null when it
// received no element.
PROFILE* prof_chain_one(void* owner, DML_LIST* curves, CURVE2* seed, double tol);
// Grows p at both ends from the curves; 0 when p's ends cannot be read or nothing could be
// attached to an empty profile.
int prof_chain_grow(PROFILE* p, DML_LIST* curves, CURVE2* seed, double tol);
// The node of the curve with an end nearest to either end of the chain (full scan), with
// that curve's start and end points, the distance and the match code; null for no curve.
DML_NODE* prof_chain_nearest(const DML_LIST* curves, const PT2* chain_end, const PT2* chain_start,
                             PT2* cs, PT2* ce, double* dist, int* code);
// Attaches curve (start cs, end ce) by a match code, moving the chain's start or end; the
// new element, or null when the code does not match within the join tolerance.
PROF_ELEM* prof_chain_attach(const PT2* cs, PT2* chain_start, PT2* chain_end, PROFILE* p,
                             CURVE2* curve, const PT2* ce, int code, double tol);

// --- ordering ------------------------------------------------------------------------------------
// Moves the elements into out as one chain; 1 when all were placed, 0 when the nearest
// remaining gap exceeds max(tol, g_geo_len_tol) (the rest stays in elements).
int prof_order(DML_LIST* elements, double tol, DML_LIST* out);

// --- gap closing ---------------------------------------------------------------------------------
// Makes a's end meet b's start (cv2_join_ends); the gap there before the join. Ends that
// coincide already both move to their midpoint, the curves keeping their shape.
double prof_elem_join(PROF_ELEM* a, PROF_ELEM* b);
// Once per profile (PROF_GAPS_CLOSED): the largest gap closed, 0 when done before.
double prof_close_gaps(PROFILE* p, double tol);
double prof_elem_list_close_gaps(DML_LIST* elements, double tol);
// Closes an open profile whose ends lie within dist by trimming its last and first
// elements to their intersection, or else by joining them; 1 when the profile is closed
// afterwards or there was nothing to do, 0 (closed flag 0) otherwise.
int prof_close_by_trim(PROFILE* p, double dist);
// Trims a's end and b's start to the intersection of their curves nearest those ends when
// it lies within dist of p1 and p2; 1 when the trim was applied, 0 otherwise.
int prof_trim_to_isect(PROF_ELEM* a, PROF_ELEM* b, const PT2* p1, const PT2* p2, double dist);
// The element's line or arc is not larger than size (cv2_is_short).
int prof_elem_is_short(PROF_ELEM* e, double size);
// Removes and frees short elements while more than one element remains.
void prof_drop_short_elems(double size, DML_LIST* elements);

// --- nesting -------------------------------------------------------------------------------------
// Nests the closed profiles of the list into regions appended to regions (created when
// null), which is returned; variant 0 orients outers counter-clockwise and islands
// clockwise, variant 1 keeps orientations and takes only counter-clockwise outers and
// clockwise islands. Variant 0 takes no loop as inside one it crosses, directly or through
// a chain of crossing loops (loop_cross.h), whatever their start points: such loops are
// islands of the same outer, or outers of their own. Profiles used leave the list; open
// ones stay. Null when memory runs out.
DML_LIST* reg_nest(DML_LIST* profiles, DML_LIST* regions, int variant);
// Nests oriented loops without changing their orientation; loops that find no region, and
// regions of no area, are freed.
DML_LIST* ofs_chain_loops(DML_LIST* loops, DML_LIST* regions);
