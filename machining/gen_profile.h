// Profile utilities of the operation generators: one offset of a profile to the tool side,
// points spaced along a profile, points where parallel lines cross it, the element nearest
// a point, translation and length; and the pocket boundary path (the wall pass).
//
// Sections: offsets, sampling, queries, pocket boundary path.
#pragma once

#include "geometry/dml.h"
#include "geometry/profile.h"
#include "machining/motion.h"
#include "machining/offset_parms.h"

// The chaining tolerance of the job (inch 1e-5, metric 0.000254); the single offsets and
// the boundary path work at one tenth of it. Inch until set.
void gen_set_chain_tol(double tol);
double gen_chain_tol();

// --- offsets -----------------------------------------------------------------------------------
// The first profile of the offset by tool_dist to the side the parameters give; null when
// there is none.
PROFILE* gen_offset_profile(PROFILE* profile, const OFFSET_PARMS* parms);

// --- sampling: PT2 points appended to list (geo_malloc'ed, freed with geo_free) -------------
void gen_sample_elem(PROF_ELEM* e, double spacing, double* carry, DML_LIST* list);
// The first point of the list (null when it stays empty).
PT2* gen_sample_profile(PROFILE* profile, double spacing, int with_ends, DML_LIST* list);
// axis 0: probe lines at constant x; 1: at constant y. A new list (null on no memory).
DML_LIST* gen_raster_points(const PROFILE* profile, int axis, double spacing, int with_ends);

// --- queries -----------------------------------------------------------------------------------
int gen_nearest_elem(const PROFILE* profile, const PT2* pt, PT2* foot, PROF_POS* pos);
void gen_translate_profile(PROFILE* profile, double dx, double dy);
double gen_profile_length(const PROFILE* profile);

// --- pocket boundary path ----------------------------------------------------------------------
// The regions offset inward by dist, each loop reversed (outer boundaries clockwise, islands
// counter-clockwise) and linked: plunge, the loop, retract, a rapid to the next. Appended to
// motions (a new list when null); null only when memory runs out.
MOT_LIST* pocket_boundary_path(DML_LIST* regions, double dist, MOT_LIST* motions);
// The two halves of pocket_boundary_path, for a caller that cuts one offset twice: the
// regions offset inward by dist (null on failure); a copy of such a list with the same
// sources and closed flags; the path of such a list, which it takes and frees.
DML_LIST* pocket_boundary_offsets(DML_LIST* regions, double dist);
DML_LIST* pocket_boundary_offsets_copy(const DML_LIST* offs);
MOT_LIST* pocket_boundary_path_of(DML_LIST* offs, MOT_LIST* motions);
