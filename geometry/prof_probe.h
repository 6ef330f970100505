// Probes: loose curves (often rays) intersected with the elements of a profile or region,
// the nearest boundary point along a ray, curves clipped at their crossings with a
// profile, and the extraction of the stretch of a profile between two positions.
//
// A probe is the first curve of its intersection records; its parameter there (t1) is the
// distance parameter along the probe. A hit belongs to an element when its parameter on
// the element lies in the half-open range [start, end) in profile direction (within
// g_geo_tol), so a hit at a junction counts on the element that starts there.
// Sections: records, probes, ray hits, curves against profiles, extraction.
#pragma once

#include "geometry/dml.h"
#include "geometry/isect.h"
#include "geometry/profile.h"

// A hit of a curve on a profile element (heap record of a DML_LIST; probe_hit_free).
struct PROBE_HIT {
  PROF_ELEM* elem1;    // the element when its curve was the first curve, else null
  PROF_ELEM* elem2;    // the element when its curve was the second curve, else null
  CURVE_ISECT* isect;  // owned
};

// --- records -------------------------------------------------------------------------------------
PROBE_HIT* probe_hit_new(PROF_ELEM* elem1, PROF_ELEM* elem2, CURVE_ISECT* isect);
void probe_hit_free(PROBE_HIT* hit);
void probe_hit_free_rec(void* hit);

// --- probes: the number of hits appended to hits -------------------------------------------------
// any_kind: keep every kind of crossing, not only simple ones; allow_behind: accept hits down to
// -g_geo_tol along the probe; by_type: intersect by curve type (the probe acts as an unbounded
// line) rather than with box test and range filter.
int prof_elem_probe(const CURVE2* probe, PROF_ELEM* e, int any_kind, int allow_behind, int by_type,
                    DML_LIST* hits);
int prof_probe_elems(const CURVE2* probe, const DML_LIST* elements, int any_kind, int allow_behind,
                     int by_type, DML_LIST* hits);
int prof_probe(const CURVE2* probe, const PROFILE* p, int any_kind, int allow_behind, int by_type,
               DML_LIST* hits);
int reg_probe(const CURVE2* probe, const REGION* r, int any_kind, int allow_behind, DML_LIST* hits);

// --- ray hits: the nearest boundary point along the ray from pt at angle; 0 when none ------------
int reg_ray_hit(const REGION* r, const PT2* pt, double angle, PT2* hit_pt, PROF_POS* pos);
int prof_ray_hit(const PROFILE* p, const PT2* pt, double angle, PT2* hit_pt, PROF_POS* pos);

// --- curves against profiles ---------------------------------------------------------------------
// Intersections of e's curve (curve 1) with curve whose parameter on e lies in [start - g_geo_tol,
// end + g_geo_tol) (raw); 0 for coincident curves.
int prof_elem_isect_curve(PROF_ELEM* e, const CURVE2* curve, int by_type, DML_LIST* hits);
int prof_isect_curve(const PROFILE* p, const CURVE2* curve, int by_type, DML_LIST* hits);
// Moves the curve's start to its last (end to its first) crossing with p strictly inside
// its range; unchanged without one.
void prof_clip_curve_start(CURVE2* curve, const PROFILE* p);
void prof_clip_curve_end(CURVE2* curve, const PROFILE* p);

// --- extraction ----------------------------------------------------------------------------------
// Copies the stretch of b's profile from (a, ta) to (b, tb) into out (a null: the first element; a
// null ta or tb leaves that end of the element whole); wholly copied elements (and their partners)
// get the mark bits. 1, or 0 when a marked element had to be skipped or memory ran out.
int prof_extract(PROF_ELEM* a, const CURVE_PARM* ta, PROF_ELEM* b, const CURVE_PARM* tb, int mark,
                 DML_LIST* out);
