// Operations on line and arc elements (CURVE2 of type line or arc over [start.t, end.t],
// arcs including their extended range): exploding polycurves and circles into elements,
// moving end points, rightmost points, ray crossings, area terms, size and shortness.
// Sections: lists, end points, rightmost points, ray crossings, area terms, size and form.
#pragma once

#include "geometry/arc2.h"
#include "geometry/curve2.h"
#include "geometry/dml.h"

// Ray-crossing results: n >= 0 crossings (a tangent touch counts 2), or one of these.
constexpr int RAY_ON_ELEMENT = -1;  // the point lies on the element (only with on_flag)
constexpr int RAY_AMBIGUOUS = -2;   // through an end point or along the element: try another ray

// --- lists --------------------------------------------------------------------------------------------
// Replaces polycurves by their segments and [0, 2] circles by two halves; 1 when anything
// changed.
int cv2_explode_list(DML_LIST* list);
// The same for one node of the list: what replaces it lies between its old neighbours (a
// polycurve's node is removed); 1 when anything changed.
int cv2_explode_node(DML_LIST* list, DML_NODE* node);

// --- end points ---------------------------------------------------------------------------------------
// Move the point at one end parameter to p, keeping the other end's point (an arc keeps
// its bulge); other types are left unchanged.
void cv2_set_start_pt(CURVE2* curve, const PT2* p);
void cv2_set_end_pt(CURVE2* curve, const PT2* p);
void ln2_set_range_pts(LINE2* line, const PT2* p, const PT2* q, double a, double c);
void arc2_fit_range_pts(ARC2* arc, const PT2* p, const PT2* q, double a, double c);

// --- rightmost points: 1 when the element reaches further right than *x (then *x and the
// parameter are replaced) ---------------------------------------------------------------------------
int cv2_rightmost(const CURVE2* curve, double* x, CURVE_PARM* parm);
int ln2_rightmost(const LINE2* line, double a, double c, double* x, double* t);
int arc2_rightmost(const ARC2* arc, double a, double c, double* x, double* t);
int arc2_rightmost_ext(const ARC2* arc, double a, double c, double* x, double* t);

// --- ray crossings ------------------------------------------------------------------------------------
// Ray from pt in the unit direction (c, s).
int cv2_ray_crossings(const CURVE2* curve, const PT2* pt, double c, double s, int on_flag);
// The +x ray from pt.
int ln2_ray_crossings(const LINE2* line, double a, double c, const PT2* pt, int on_flag);
int arc2_ray_crossings(const ARC2* arc, double a, double c, const PT2* pt, int on_flag);
int arc2_ray_crossings_ext(const ARC2* arc, double a, double c, const PT2* pt, int on_flag);

// --- area terms: signed area swept by the segment from ref (null: the origin) to the moving
// point; summed over a closed profile they give its signed area -----------------------------------
double cv2_area_term(const CURVE2* curve, const PT2* ref);
double ln2_area_term(const LINE2* line, double a, double c, const PT2* ref);
double arc2_area_term(const ARC2* arc, double a, double c, const PT2* ref);  // within [0, 1]
double arc2_area_term_ext(const ARC2* arc, double a, double c, const PT2* ref);

// --- size and form ----------------------------------------------------------------------------------
double cv2_size(const CURVE2* curve);        // -1 for types other than line and arc
int cv2_is_short(CURVE2* curve, double x);   // may straighten a nearly flat arc
// Control polygon of an arc curve's whole ARC2: 3 points, or 4 from a semicircle on.
int cv2_arc_control_points(const CURVE2* curve, int n, PT2* pts);
int cv2_is_horizontal_line(const CURVE2* curve);
int ln2_is_horizontal(const LINE2* line);
