// Loops from classified stretches: the last step of every Boolean on profiles. The stretches
// between consecutive intersection records that a pair predicate wants are copied out and
// linked end to end into new profiles. On top of it: region subtraction, clipping a loop by
// regions or by a profile, and region utilities of the pocketing engines (rotation, merging
// collinear lines).
//
// Call flow of a subtraction A - B (reg_subtract_pair):
//   copies A', B'' (B'' reversed) -> reg_classify(A', B'') -> loop_build: A' stretches left of
//   B'' or along it the same way, B'' stretches left of A' -> loop_extract -> loop_link per
//   loop -> ofs_chain_loops nests the loops into regions.
// Sections: records, pair predicates, pieces and linking, subtraction, clipping, utilities.
#pragma once

#include "geometry/dml.h"
#include "geometry/prof_isect.h"
#include "geometry/profile.h"

// --- records -------------------------------------------------------------------------------------
// The stretch of one profile from one intersection record to the next (geo_malloc block,
// freed with geo_free).
struct LOOP_PIECE {
  PROF_POS start;
  PROF_POS end;
  PT2 start_pt;
  PT2 end_pt;
};

// Results of loop_join_chains.
constexpr int LOOP_CHAINS_JOINED = 0;  // one pair was joined: call again
constexpr int LOOP_CHAINS_APART = 1;   // no two chains meet

// --- pair predicates: whether the stretch from record a to the next record b is wanted; two
// records at the same place never bound a wanted stretch ------------------------------------------
using LOOP_ACCEPT = int (*)(const PXI_REC* a, const PXI_REC* b);
// Left of the other boundary, or along it running the same way.
int loop_accept_pair(const PXI_REC* a, const PXI_REC* b);
int loop_accept_left(const PXI_REC* a, const PXI_REC* b);
int loop_accept_outside(const PXI_REC* a, const PXI_REC* b);

// --- pieces and linking --------------------------------------------------------------------------
// Removes p's discarded records (partners only unlinked), then appends a piece for every
// wanted pair of consecutive records (no wrap from the last to the first); 0 when memory
// runs out.
int loop_collect_pieces(PROFILE* p, LOOP_ACCEPT accept, DML_LIST* pieces);
int loop_collect_region_pieces(REGION* region, LOOP_ACCEPT accept, DML_LIST* pieces);
// The node of the piece to follow a chain ending at pt: the first starting closer than
// 0.1 * g_geo_len_tol, else the nearest (the first on ties) within geo_gap_factor() *
// g_geo_len_tol; null when none qualifies.
DML_NODE* loop_nearest_piece(const DML_LIST* pieces, const PT2* pt);
// Links pieces, from the first, into one profile (closed when the chain comes back to its
// start within geo_gap_factor() * g_geo_len_tol); the pieces used are freed and leave the
// list. Null when the chain yields no element or memory runs out.
PROFILE* loop_link(DML_LIST* pieces);
// Joins the consecutive elements (the last to the first too) of a linked loop whose ends do
// not coincide (prof_elem_join), as loop_link does once its chain closes.
void loop_join_gaps(DML_LIST* elements);
// loop_link until no piece is left; each profile is appended to out (created when null)
// except closed ones of no area (abs(prof_area) <= g_geo_len_tol), which are freed. A chain
// that yields no element is skipped. Returns out; null when memory runs out.
DML_LIST* loop_extract(DML_LIST* pieces, DML_LIST* out);
// Pieces of region a with loop_accept_pair and of region b with loop_accept_left, linked.
DML_LIST* loop_build(REGION* a, REGION* b, DML_LIST* out);

// --- subtraction: the inputs are not changed; results appended to out (created when null), which
// is returned; null when memory runs out ----------------------------------------------------------
DML_LIST* reg_subtract_pair(const REGION* a, const REGION* b, DML_LIST* out);
// Replaces every region of the list by the regions of it minus b (the old ones are freed);
// 0 when memory runs out (the list then holds what was done so far).
int reg_list_subtract(DML_LIST* regions, const REGION* b);
// The regions of r minus every region of the list, in list order.
DML_LIST* reg_subtract_islands(const REGION* r, const DML_LIST* subtrahends, DML_LIST* out);

// --- clipping: the loop's old intersection records are freed first; the records made stay on
// the loop and on the clipping profiles until the caller frees them (pxi_clear_region) ------------
// The parts of the loop outside every region of the list, re-chained where the loop's
// start cut them.
DML_LIST* loop_clip_regions(PROFILE* loop, DML_LIST* regions, DML_LIST* out);
// The parts of the loop left of p (inside p when p runs counter-clockwise).
DML_LIST* loop_clip_profile(PROFILE* loop, PROFILE* p, DML_LIST* out);
// Joins the first pair of profiles where one's end coincides with the other's start: the
// one starting there is appended to the other (prof_join), freed and removed.
int loop_join_chains(DML_LIST* profiles);

// --- utilities -----------------------------------------------------------------------------------
// Rotation about centre by the rotation with cosine c and sine s; the box is recomputed.
void prof_rotate_cs(PROFILE* p, const PT2* centre, double c, double s);
void prof_rotate(PROFILE* p, const PT2* centre, double angle);
// r, or null for a null region or one without a profile list.
REGION* reg_rotate(REGION* r, const PT2* centre, double angle);
// Moves the end point (profile direction) of a line or arc element; 0 for other elements.
int prof_elem_set_end_point(PROF_ELEM* e, const PT2* pt);
// Merges consecutive lines that continue one another, across the closing junction too,
// until a pass merges nothing; returns how many elements went.
int prof_merge_collinear(PROFILE* p);
void reg_merge_collinear(REGION* r);
// Replaces every run of consecutive lines and arcs that lies within tol of one line or arc
// (of at most half a turn) by that curve, so scallops below tol go; the run's ends stay, the
// closing junction is not crossed. Elements of a run agree in flags and partner and have no
// link between them. Returns how many elements went.
int prof_merge_within(PROFILE* p, double tol);
// A copy of p (closed as p is) merged as prof_merge_within merges it, partners not compared
// (a copy has none); null when that merges nothing, an element has no curve or memory runs
// out.
PROFILE* prof_merged_copy(const PROFILE* p, double tol);
void reg_merge_within(REGION* r, double tol);
