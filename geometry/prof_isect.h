// Profile intersection records: where two profiles meet, stored as a pair of partner
// records (one in each profile's record list, in profile order), the intersection passes
// that make them, the clean-up of duplicate and coincident records, and the classification
// of the stretches between consecutive records against the other boundary.
//
// Call flow of a Boolean (see prof_loop.h for the last step):
//   pxi_regions / pxi_profiles  -> element pairs pre-screened by a sweep over x of their
//                                  boxes -> pxi_elements -> pxi_overlap_pair / pxi_from_isect
//                                  -> pxi_add
//   pxi_region_clean            -> pxi_drop_duplicates + pxi_drop_coincident until stable
//   pxi_classify_regions        -> side of each stretch's middle against the other region
//   pxi_mark_open_ends          -> records at the profile ends
//
// Three code sets are kept apart by type: the kinds of CURVE_ISECT records (ISECT_KIND in
// isect.h: what the curve intersector found), the kinds passed to pxi_add (PXI_KIND: which
// flag bits a new record pair receives) and the flag bits of a record (PXI_FLAG).
// Sections: codes, records and order, intersection passes, clean-up, classification.
#pragma once

#include "geometry/dml.h"
#include "geometry/isect.h"
#include "geometry/profile.h"

// --- codes ---------------------------------------------------------------------------------------

// Flag bits of a PXI_REC (neither pxi_add kinds nor CURVE_ISECT kinds). "Left" and "right"
// are sides of the other profile (or region) relative to its direction of travel; the
// offsetter reads the same bits as invalid (left) and valid (right).
enum PXI_FLAG : int {
  PXI_TOUCH = 1,          // the profiles meet without crossing
  PXI_BEFORE_LEFT = 2,    // the stretch before the record lies left
  PXI_BEFORE_RIGHT = 4,   // the stretch before the record lies right
  PXI_AFTER_LEFT = 8,     // the stretch after the record lies left
  PXI_AFTER_RIGHT = 16,   // the stretch after the record lies right
  PXI_SAME_BEGIN = 32,    // a coincident stretch running the same way begins here
  PXI_SAME_END = 64,      // a coincident stretch running the same way ends here
  PXI_OPP_BEGIN = 128,    // a coincident stretch running the opposite way begins here
  PXI_OPP_END = 256,      // a coincident stretch running the opposite way ends here
  PXI_DISCARDED = 0x200,  // to be removed
};
constexpr int PXI_BEFORE_INVALID = PXI_BEFORE_LEFT;
constexpr int PXI_BEFORE_VALID = PXI_BEFORE_RIGHT;
constexpr int PXI_AFTER_INVALID = PXI_AFTER_LEFT;
constexpr int PXI_AFTER_VALID = PXI_AFTER_RIGHT;
constexpr int PXI_SIDE_BITS = PXI_BEFORE_LEFT | PXI_BEFORE_RIGHT | PXI_AFTER_LEFT | PXI_AFTER_RIGHT;

// Kinds of pxi_add, not flag bits although they share values: the bits given to the record
// | to its partner. Each crossing has two names (a left stretch ends = a right one begins);
// any value not listed gives no bits.
enum PXI_KIND : int {
  PXI_KIND_NONE = 0,          // 0 | 0
  PXI_KIND_TOUCH = 1,         // TOUCH | TOUCH
  PXI_KIND_LEFT_END = 2,      // BEFORE_LEFT + AFTER_RIGHT | BEFORE_RIGHT + AFTER_LEFT
  PXI_KIND_RIGHT_BEGIN = 16,  //   the same bits (crossing from left to right)
  PXI_KIND_RIGHT_END = 4,     // BEFORE_RIGHT + AFTER_LEFT | BEFORE_LEFT + AFTER_RIGHT
  PXI_KIND_LEFT_BEGIN = 8,    //   the same bits (crossing from right to left)
  PXI_KIND_SAME_BEGIN = 32,   // SAME_BEGIN | SAME_BEGIN
  PXI_KIND_SAME_END = 64,     // SAME_END | SAME_END
  PXI_KIND_OPP_BEGIN = 128,   // OPP_BEGIN | OPP_END
  PXI_KIND_OPP_END = 256,     // OPP_END | OPP_BEGIN
};

// Junction bits of pxi_profiles: which profile ends may meet at a junction of a chain.
constexpr int PXI_JUNCTION_NEXT = 1;     // the end of a's last element meets b's first
constexpr int PXI_JUNCTION_CLOSING = 2;  // a's first element meets b's last (closing junction)

// Results of one clean-up pass (pxi_drop_duplicates, pxi_drop_coincident).
constexpr int PXI_CLEAN_DROPPED = 0;  // records were dropped: run the pass again
constexpr int PXI_CLEAN_STABLE = 1;   // nothing was dropped

// Counters of the element pairs seen by the intersection passes (reset by the caller).
struct PXI_STATS {
  long long pairs_swept;   // pairs whose boxes overlap along x (met by the sweep)
  long long pairs_tested;  // pairs whose boxes overlap: handed to the curve intersector
};
extern PXI_STATS g_pxi_stats;

// --- records and order ---------------------------------------------------------------------------
// Order of two records of one profile: 1 when a lies before b, -1 after, 0 at the same
// place (same element within g_geo_tol; or the end of one element and the start of the
// next within g_geo_len_tol). Elements are ordered by the records' elem_index, which every
// operation of this module refreshes (pxi_reindex) before it orders records.
int pxi_compare(const PXI_REC* a, const PXI_REC* b);
// Recomputes elem_index of every record of p (after the elements were reordered).
void pxi_reindex(PROFILE* p);
// New record on e1 at p1 and, when e2 is given, its partner on e2 at p2, flags from the
// kind; point = the given point or the point at p1. Each is inserted after the records at
// its place. The record on e1, or null (nothing added) when memory runs out.
PXI_REC* pxi_add(PROF_ELEM* e1, const CURVE_PARM* p1, PROF_ELEM* e2, const CURVE_PARM* p2,
                 PXI_KIND kind, const PT2* point);
// Two partner records with explicit flags and points (null: evaluated). at_ends: the first
// goes to the head of e1's profile list, the second to the tail of e2's; otherwise both in
// order, going before a record at the same place when (tie_mode 0 only) it is a touch and
// that one is not, or when it carries BEFORE_RIGHT and that one BEFORE_LEFT. The first
// record, or null (nothing added) when memory runs out.
PXI_REC* pxi_new_pair(PROF_ELEM* e1, const CURVE_PARM* p1, int f1, const PT2* pt1, PROF_ELEM* e2,
                      const CURVE_PARM* p2, int f2, const PT2* pt2, int tie_mode, int at_ends);
// Next record of r's profile; after the last, the first when the profile is closed.
PXI_REC* pxi_next(const PXI_REC* r);
PXI_REC* pxi_prev(const PXI_REC* r);
// Frees the records and record lists of a profile / of every profile of a region. Partners
// elsewhere keep their (then dangling) links: clear both sides of a pass.
void pxi_clear_profile(PROFILE* p);
void pxi_clear_region(REGION* region);

// --- intersection passes: the number of intersections found, or -1 when memory ran out (the
// records the pass made are removed again) ------------------------------------------------------
// Every element of a against every element of b (each unordered pair once when a = b, an
// element with itself included) whose boxes, widened by geo_gap_factor() * g_geo_len_tol,
// overlap. junctions: PXI_JUNCTION_* bits; by_type: intersect by curve type rather than with
// isect_elem_curves. tmp: a scratch list for the curve records (null: one is made).
int pxi_profiles(PROFILE* a, PROFILE* b, int junctions, int by_type, DML_LIST* tmp);
// One element pair (indices ia, ib in their profiles) of a pass.
int pxi_elements(PROF_ELEM* a, int ia, PROF_ELEM* b, int ib, int junctions, int by_type,
                 DML_LIST* tmp);
// Every pair of profiles of a list (each with itself too when self_too); closed_source marks
// the junction of the last and the first profile.
int pxi_profile_list(DML_LIST* profiles, int self_too, int closed_source);
// pxi_profiles (no junctions) of each pair of profiles given by their positions in the list,
// in the order given, each profile's element boxes gathered once; stops at a pass that
// fails (-1). The list and the profiles' elements do not change meanwhile.
struct PXI_PAIR {
  int a, b;
};
int pxi_profile_pairs(DML_LIST* profiles, const PXI_PAIR* pairs, int n, DML_LIST* tmp);
int pxi_regions(REGION* a, REGION* b);
int pxi_profile_region(PROFILE* p, REGION* region, DML_LIST* tmp);

// --- clean-up ------------------------------------------------------------------------------------
// Consecutive records at one place: the same element within g_geo_len_tol, or the end of
// one element and the start of the next within g_geo_tol.
int pxi_same_place(const PXI_REC* a, const PXI_REC* b);
// One pass each: PXI_CLEAN_STABLE when nothing was dropped, else PXI_CLEAN_DROPPED.
int pxi_drop_duplicates(PROFILE* p);
int pxi_drop_coincident(PROFILE* p);
// pxi_drop_duplicates and pxi_drop_coincident repeated until both are stable, on every
// profile of the region.
void pxi_region_clean(REGION* region);
void pxi_profile_clean(PROFILE* p);
// Frees p's records marked PXI_DISCARDED; with_partners removes their partners from their
// own profiles too, otherwise the partners only lose the link.
void pxi_remove_discarded(PROFILE* p, int with_partners);

// --- classification ------------------------------------------------------------------------------
// The nearest record before r in its profile's list that lies at another place (records at
// r's place, pxi_compare 0, are skipped); no wrap-around: null when there is none.
PXI_REC* pxi_prev_distinct(const PXI_REC* r);
// A point on the stretch before (after) r, up to the nearest record at another place
// (pxi_prev_distinct, or its mirror after r); 0 when an open profile has no such stretch.
int pxi_point_before(const PXI_REC* r, PT2* pt);
int pxi_point_after(const PXI_REC* r, PT2* pt);
// Side (0 left, 1 right, 2 on, 3 undecided) of the stretch before (after) r against the
// profile of r's partner; when undecided, the stretches before (after) the other records in
// turn, around the list; 3 without a partner or when none decides.
int pxi_walk_side_before(const PXI_REC* r);
int pxi_walk_side_after(const PXI_REC* r);
// Stores the sides of the stretches around r (against its partner's profile) and discards
// r when they agree; the only record of a profile is discarded with its partner. The
// region is not read: the partner names the other boundary.
void pxi_classify_record(PXI_REC* r, const REGION* region);
// A position in the middle of the stretch from r to s; 0 when they lie at one place or at
// the two sides of one junction.
int pxi_mid_position(const PXI_REC* r, const PXI_REC* s, PROF_POS* pos);
// Every stretch of a's profiles against region b and of b's against a, by the side of its
// middle. Each profile first gets records (without side bits) at its start and its end
// where none lies, so that its first and last stretch are classified as well.
int pxi_classify_regions(REGION* a, REGION* b);
// Records at both ends of a profile: after-side left at the start, before-side left at the
// end (re-used and unlinked when one lies there). 0 when memory runs out.
int pxi_mark_ends(PROFILE* p);
// End records of every profile of a against b and of b against a, from the side of a point
// on the first and the last stretch; then a's discarded records go with their partners.
int pxi_mark_open_ends(REGION* a, REGION* b);
// pxi_regions, pxi_region_clean of both, pxi_classify_regions, pxi_mark_open_ends; 0 when
// memory runs out.
int reg_classify(REGION* a, REGION* b);
