// Profile offsetting: a profile, a region or a list of regions moved by a signed distance,
// arcs kept as arcs, self-overlaps and collapsed parts removed, nested again into regions.
//
// A positive distance moves a profile to the right of its direction of travel (outward for
// a counter-clockwise boundary, into a clockwise island). The engine always offsets to the
// right by the absolute distance, reversing the source first for a negative one, in five
// stages on a copy of the source:
//   ofs_copy_source (+ ofs_add_end_caps)   element copies, half-circle caps at open ends
//   ofs_build_pieces (ofs_classify_join)   chains cut at concave joins, corners at convex ones
//   ofs_offset_pieces (ofs_offset_elem)    every element offset; collapsed arcs split a piece
//   ofs_trim_invalid (ofs_point_valid)     pieces intersected, stretches nearer than the
//                                          distance to the source removed
//   ofs_merge_pieces                       the valid stretches linked into loops
// An offset that cannot link its stretches into closed, non-crossing loops running the
// right way fails (null) rather than return a broken loop. Where the source (or, for a region,
// the room between its loops) is exactly twice the distance wide, the two sides' offsets
// coincide in a band of no width: such an offset is made by a distance ten length tolerances
// smaller instead, so that a channel the tool just fits gives a sliver along its centre line.
//
// Sections: distance table, profiles, regions, stages.
#pragma once

#include "geometry/dml.h"
#include "geometry/geo_vec.h"
#include "geometry/profile.h"

// Corner modes of OFS_OPTIONS.
constexpr int OFS_CORNER_ARC = 0;      // convex corners become circular arcs
constexpr int OFS_CORNER_POLY3 = 1;    // the lines of the arc's 3-point control polygon
constexpr int OFS_CORNER_POLY4 = 2;    // the lines of its 4-point control polygon

// A distance of one element or profile (key), or of a point (null key).
struct OFFSET_DIST {
  const void* key;  // PROF_ELEM or PROFILE; null when keyed by point
  PT2 point;        // stored only for a null key
  double dist;      // signed
};

// Flags of OFS_OPTIONS.
// Every source was merged by prof_merge_within within at least g_geo_len_tol, which removed
// nothing (its elements have no partners): a merge within the length tolerance would remove
// nothing either, so the sources are not merged again.
constexpr int OFS_SOURCES_MERGED = 1;

// Options of every offset operation; null options and an empty or null table mean one
// distance and circular corners.
struct OFS_OPTIONS {
  DML_LIST* dists;  // of OFFSET_DIST; may be null
  int corner_mode;  // OFS_CORNER_*
  int flags = 0;    // OFS_SOURCES_MERGED or 0
};

// --- distance table ------------------------------------------------------------------------------
// The first record with that key gives the distance: as stored when abs(x) <= g_geo_len_tol,
// else with the sign of x; no record (or no table) gives x.
double ofs_dist_lookup(const DML_LIST* table, const void* key, double x);
// ofs_dist_lookup of the options' table; x without options.
double ofs_dist_of(const OFS_OPTIONS* opts, const void* key, double x);
// The value of largest magnitude among x and the stored distances (the first on ties),
// with the sign of x unless x is within g_geo_len_tol of 0.
double ofs_dist_max(double x, const DML_LIST* table);
// Appends a record; 1, or 0 without a table or memory.
int ofs_dist_add(const void* key, const PT2* point, double d, DML_LIST* table);
void ofs_dist_free_table(DML_LIST* table);

// --- profiles: the result list (out, created when null), or null on failure ----------------------
// Loops appended to out run in p's direction. On failure nothing stays appended to out. p's
// gaps are closed once; its direction is restored on every path.
DML_LIST* prof_offset(PROFILE* p, double x, const OFS_OPTIONS* opts, DML_LIST* out);
DML_LIST* prof_list_offset(DML_LIST* profiles, double x, const OFS_OPTIONS* opts, DML_LIST* out);
// levels[0] (created when null) gets a copy of p; levels[i] = prof_list_offset(levels[i-1]),
// stopping at the first empty or failed level. The number of non-empty levels.
int prof_offset_levels(PROFILE* p, double x, int count, const OFS_OPTIONS* opts, DML_LIST** levels);

// --- regions: the region list (out, created when null), or null on failure ----------------------
// Every profile by its own distance, then ofs_recombine.
DML_LIST* reg_offset(REGION* region, double x, const OFS_OPTIONS* opts, DML_LIST* out);
// Only the first profile; the islands are copied unchanged.
DML_LIST* reg_offset_outer(REGION* region, double x, const OFS_OPTIONS* opts, DML_LIST* out);
// A null regions list returns out.
DML_LIST* reg_list_offset(DML_LIST* regions, double x, const OFS_OPTIONS* opts, DML_LIST* out);
// Removes the stretches of each loop that lie outside another loop, then nests the loops
// into regions appended to out; for an open source each open loop is a region of its own,
// for a closed one open loops are dropped. The loops list is emptied and freed.
DML_LIST* ofs_recombine(DML_LIST* loops, int closed_source, DML_LIST* out);

// --- stages and tests ----------------------------------------------------------------------------
// Sets and returns a's join class against b (JOIN_CONVEX, JOIN_SMOOTH or JOIN_CONCAVE); the
// unit end tangent of a and start tangent of b when ta, tb are given.
int ofs_classify_join(PROF_ELEM* a, const PROF_ELEM* b, PT2* ta, PT2* tb);
// 1 when pt lies at the offset distance (d, or the table's distance of the nearest
// element) from the source, on the side the sign gives; 1 also without a closest point.
int ofs_point_valid(const PROFILE* source, double d, const OFS_OPTIONS* opts, const PT2* pt);
