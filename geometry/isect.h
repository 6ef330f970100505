// Curve/curve intersection of 2D curves: records that carry the point, the parameter on
// each curve and a kind (crossing, tangency, touch, overlap end), merged and filtered to
// the curves' parameter ranges; polycurves segment by segment; and a few curve queries the
// profile code uses (mid parameter, closed test, segment extraction, length, extremes).
// Sections: records, intersection, record lists, polycurve loops, curve queries.
#pragma once

#include <cstdint>

#include "geometry/curve2.h"
#include "geometry/dml.h"

// Kinds of CURVE_ISECT records.
enum ISECT_KIND : int32_t {
  ISECT_CROSS = 1,         // simple crossing
  ISECT_DOUBLE = 2,        // two roots merged: a tangency
  ISECT_TOUCH = -1,        // coincident pieces that meet at an end point
  ISECT_OVERLAP_END = -2,  // an end of the common stretch of coincident pieces
};

// One intersection (heap record of a DML_LIST; the list's owner frees the records with
// dml_free_with(list, isect_rec_free), or geo_free).
struct CURVE_ISECT {
  double x, y;
  double aux;  // 0 in every record made here
  CURVE_PARM parm1;
  CURVE_PARM parm2;
  int32_t kind;          // ISECT_KIND
  int32_t near_tangent;  // 1 when a crossing comes from a nearly tangent configuration
};
void isect_rec_free(void* r);

// --- intersection --------------------------------------------------------------------------------
// Appends the hits of c1 and c2 inside both ranges; returns how many were appended.
// Coincident lines or arcs give the end records of their common stretch.
int isect_curves(const CURVE2* c1, const CURVE2* c2, DML_LIST* list);
// Dispatch without box test or range filter: the number appended, or -1 (list unchanged)
// for two coincident lines or two arcs of one circle.
int isect_curves_by_type(const CURVE2* c1, const CURVE2* c2, DML_LIST* list);
// Self-intersections (polycurves only); a closed polycurve loses its closing duplicate.
int isect_curve_self(const CURVE2* c, DML_LIST* list);

// --- record lists ------------------------------------------------------------------------------------
// Appends unless the hit merges with a record already in the list: 1 appended, 0 merged or
// out of memory.
int isect_add(DML_LIST* list, const CURVE_PARM* parm1, const CURVE_PARM* parm2, const PT2* pt,
              double aux, int kind, int near);
// Polycurve variant: compares only with the last n records (the current pass).
int isect_add_unique(double t1, int piece1, double t2, int piece2, const PT2* pt, int kind,
                     DML_LIST* list, int n);
void isect_swap_parms(DML_LIST* list, int n);
// Among the last n records removes those with kind > 0 at end on curve `which` (1 or 2).
int isect_drop_closure(int which, int n, const CURVE_PARM* end, DML_LIST* list);

// --- polycurve loops: the polycurve is the first curve of their records ------------------------
int isect_pc2_line(const POLYCURVE2* pc, const LINE2* line, DML_LIST* list);
int isect_pc2_arc(const POLYCURVE2* pc, const ARC2* arc, int with_complement, DML_LIST* list);
int isect_pc2_pc2(const POLYCURVE2* pc1, const POLYCURVE2* pc2, DML_LIST* list);
int isect_pc2_self(const POLYCURVE2* pc, DML_LIST* list);

// --- curve queries ---------------------------------------------------------------------------------------
void cv2_mid_parm(const CURVE2* c, CURVE_PARM* out);
int cv2_mid_pt_tan(const CURVE2* c, int dir, PT2* pt, PT2* tan);
int cv2_is_closed(const CURVE2* c);
// Segment start.piece + i of a polycurve as a new line or arc curve over the part of the
// segment in the range; null beyond end.piece, for other types or out of memory.
CURVE2* cv2_segment(const CURVE2* c, int i);
double cv2_length(const CURVE2* c);
int cv2_axis_extremes(const CURVE2* c, int axis, DML_LIST* list);
