// Line and arc intersection kernels: line/line, line/arc, arc/arc, the bulge-segment
// routines that treat an arc or a polycurve segment by its rational form over [0, 1], and
// the end points of the common stretch of two coincident lines or arcs.
//
// Every kernel writes up to ISECT_MAX_HITS entries into caller arrays: parameters on the
// first element, parameters on the second, points, kinds (1 crossing, 2 double root or
// tangency, -1 touch, -2 overlap end) and, where there is an argument for it, near-tangent
// flags (optional). It returns the number of entries, or -1 when the elements coincide.
// Bulge-segment routines never read the point_circle flag, so a polycurve segment viewed in
// place as an ARC2 may be passed.
// Sections: crossings, bulge segments, overlaps, helpers.
#pragma once

#include "geometry/arc2.h"
#include "geometry/curve2.h"
#include "geometry/geo_vec.h"

constexpr int ISECT_MAX_HITS = 4;

// --- crossings of whole elements --------------------------------------------------------------
// 1 hit, 0 parallel, -1 collinear; parameters on the infinite lines.
int isect_line_line(const LINE2* l1, const LINE2* l2, double* t1, double* t2, PT2* pts,
                    int* kinds, int* near);
// 0-2 hits; the arc parameter lies in [0, 2] (arc and complement).
int isect_line_arc(const LINE2* line, const ARC2* arc, double* t_line, double* t_arc, PT2* pts,
                   int* kinds, int* near);
// 0-4 hits over [0, 2] on each arc, or -1 for two arcs of one circle.
int isect_arc_arc(const ARC2* a, const ARC2* b, double* ta, double* tb, PT2* pts, int* kinds,
                  int* near);

// --- bulge segments over [0, 1] ------------------------------------------------------------------
// -1 when both lie on one circle or one line.
int isect_bulge_bulge(const ARC2* a, const ARC2* b, double* ta, double* tb, PT2* pts,
                      int* kinds);
// Segment against an infinite line; a straight segment on the line gives the overlap ends.
int isect_bulge_line(const ARC2* a, const LINE2* line, double* ta, double* t_line, PT2* pts,
                     int* kinds);

// --- common stretches -------------------------------------------------------------------------------
// Collinear lines over the ranges [a, b] and [c, d].
int isect_line_overlap(const LINE2* l1, double a, double b, const LINE2* l2, double c, double d,
                       double* t1, double* t2, PT2* pts, int* kinds);
// Two arcs of one circle over ranges within [0, 2].
int isect_arc_arc_overlap(const ARC2* a, double ra, double rb, const ARC2* b, double rc,
                          double rd, double* t1, double* t2, PT2* pts, int* kinds);
// A straight arc lying on a line: the overlap ends over the two ranges, or -1 when the arc
// is not straight or not on the line.
int isect_line_on_straight_arc(const LINE2* line, double a, double b, const ARC2* arc, double c,
                               double d, double* t_line, double* t_arc, PT2* pts, int* kinds);
// Two coincident bulge segments over [0, 1].
int isect_bulge_overlap(const ARC2* a, const ARC2* b, double* ta, double* tb, PT2* pts,
                        int* kinds);

// --- helpers ------------------------------------------------------------------------------------------
// Bubble sort of the parallel arrays by t1 ascending; returns n.
int isect_sort_by_parm(double* t1, double* t2, PT2* pts, int* kinds, int n);
// Whether entry i may be kept: always unless it is a touch (-1) that repeats an earlier
// entry in both parameters (values 2 apart count as equal: arc parameters wrap at 2).
int isect_overlap_is_new(int i, const double* t2, const double* t1, const int* kinds);
