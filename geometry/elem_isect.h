// Intersection of two line or arc elements with range filtering, coincident lines and arcs
// of one circle, as the profile-against-profile intersection asks for it.
//
// The range kernels fill parallel arrays of up to ISECT_MAX_HITS entries (parameters on the
// first element, on the second, points, kinds) and return the number of entries.
// Sections: element pairs, range kernels, overlap analyses.
#pragma once

#include "geometry/curve2.h"
#include "geometry/dml.h"
#include "geometry/isect_kernel.h"

// --- element pairs -------------------------------------------------------------------------------
// Appends the intersections of c1 and c2 to list as CURVE_ISECT records; returns how many.
// no_coincide skips the analysis of coincident lines and arcs of one circle.
int isect_elem_curves(const CURVE2* c1, const CURVE2* c2, int no_coincide, DML_LIST* list);

// --- range kernels ---------------------------------------------------------------------------------
int isect_line_line_range(const LINE2* l1, double a, double b, const LINE2* l2, double c,
                          double d, int no_coincide, double* t1, double* t2, PT2* pts,
                          int* kinds);
int isect_line_arc_range(const LINE2* line, double a, double b, const ARC2* arc, double c,
                         double d, double* t_line, double* t_arc, PT2* pts, int* kinds);
int isect_arc_arc_range(const ARC2* a1, double a, double b, const ARC2* a2, double c, double d,
                        int no_coincide, double* t1, double* t2, PT2* pts, int* kinds);

// --- overlap analyses --------------------------------------------------------------------------------
// Two elements on the same end points: their parameters are comparable.
int isect_line_line_same(const LINE2* l1, double a, double b, const LINE2* l2, double c,
                         double d, double* t1, double* t2, PT2* pts, int* kinds);
// Collinear lines and arcs of one circle: the same analyses as isect_line_overlap and
// isect_arc_arc_overlap, under the names the element code uses.
int isect_line_line_collinear(const LINE2* l1, double a, double b, const LINE2* l2, double c,
                              double d, double* t1, double* t2, PT2* pts, int* kinds);
int isect_arc_arc_same_circle(const ARC2* a1, double a, double b, const ARC2* a2, double c,
                              double d, double* t1, double* t2, PT2* pts, int* kinds);
// Same end points in the same order within g_geo_len_tol.
int ln2_same(const LINE2* l1, const LINE2* l2);
