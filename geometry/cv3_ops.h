// Operations on whole 3D curves: evaluation with derivatives, end points, closed test,
// length, segment extraction, rotation and affine transforms, picking by a line of sight,
// planes and arc queries; plus the line, polycurve and arc-segment code they dispatch to.
//
// A polycurve's parameter is global over all its blocks. CRV3_EMPTY and unknown types make
// every operation fail (0, null or length 0) and change nothing.
// Sections: curve operations, arc queries, LINE3, POLYCURVE3, arc segment pick.
#pragma once

#include "geometry/curve3.h"

// --- curve operations -------------------------------------------------------------------------
// out[0..n]: point and derivatives 1..n at t. Always written for lines, arcs and polycurves
// (a polycurve clamps t into its vertices' range), which return 1; 0 for other types.
int cv3_eval_derivs(const CURVE3* curve, double t, int n, PT3* out);
int cv3_eval(const CURVE3* curve, double t, PT3* pt);
int cv3_eval_tan(const CURVE3* curve, double t, PT3* pt, PT3* tan);  // outputs optional
int cv3_start_pt(const CURVE3* curve, PT3* pt);
int cv3_end_pt(const CURVE3* curve, PT3* pt);
int cv3_start_pt_tan(const CURVE3* curve, PT3* pt, PT3* tan);
int cv3_end_pt_tan(const CURVE3* curve, PT3* pt, PT3* tan);
int cv3_is_closed(const CURVE3* curve);
double cv3_length(const CURVE3* curve);
// Segment i (counted from start.piece) of a polycurve as a new line or arc curve.
CURVE3* cv3_segment(const CURVE3* curve, int i);
// About the axis line; counter-clockwise looking down axis_dir. Null for other types.
CURVE3* cv3_rotate(CURVE3* curve, const PT3* axis_pt, const PT3* axis_dir, double c, double s);
// Null, curve unchanged, for other types and when an arc or a curved polycurve segment
// meets a transform that is not a similarity.
CURVE3* cv3_transform(CURVE3* curve, const XFORM3* xf);
// Whether the curve passes within dist of the line through p along dir (a unit vector);
// parm and found_dist optional.
int cv3_pick(const CURVE3* curve, const PT3* p, const PT3* dir, double dist, CURVE_PARM* parm,
             double* found_dist);
// status: 0 planar, 1 degenerate (lines always), 2 not planar; returns 1 when planar.
int cv3_plane(const CURVE3* curve, PT3* normal, double* d, int* status);

// --- arc queries (0 unless the curve is an arc) --------------------------------------------------
int cv3_arc_radius(const CURVE3* curve, double* r);  // 1 when r > 0; 0 for a point circle
int cv3_arc_centre(const CURVE3* curve, PT3* c);
int cv3_arc_normal(const CURVE3* curve, PT3* n);
int cv3_arc_sweep(const CURVE3* curve, double* a);  // absolute sweep over the range
int cv3_arc_info(const CURVE3* curve, PT3* centre, double* radius, PT3* normal, double* sweep);

// --- LINE3 ---------------------------------------------------------------------------------------
void ln3_derivs(const LINE3* line, double t, int n, PT3* out);
void ln3_box(const LINE3* line, double a, double b, BOX3* box);
double ln3_length(const LINE3* line, double a, double b);
int ln3_pick(const LINE3* line, double a, double b, const PT3* p, const PT3* dir, double dist,
             double* parm, double* found);

// --- POLYCURVE3 ------------------------------------------------------------------------------------
// t < 0 is clamped to 0 and reported as 0, as is t beyond the last vertex; the point and
// derivatives are always written.
int pc3_derivs(const POLYCURVE3* pc, double t, int n, PT3* out);
// End points and bulge vector of global segment i; 0 beyond the last segment.
int pc3_segment(const POLYCURVE3* pc, int i, PT3* p0, PT3* p1, PT3* w);
POLYCURVE3* pc3_sub(const POLYCURVE3* pc, double a, double b);
int pc3_box(const POLYCURVE3* pc, double a, double b, BOX3* box);  // 0 when no part overlaps
double pc3_length(const POLYCURVE3* pc, double a, double b);
int pc3_start_pt(const POLYCURVE3* pc, PT3* pt);  // 0 when every block is empty
int pc3_end_pt(const POLYCURVE3* pc, PT3* pt);
int pc3_is_closed(const POLYCURVE3* pc);
int pc3_plane(const POLYCURVE3* pc, PT3* normal, double* d);  // 0 planar, 1 degenerate, 2 not
void pc3_rotate(POLYCURVE3* pc, const PT3* axis_pt, const PT3* axis_dir, double c, double s);
// 0, nothing changed, when xf is not a similarity and some segment is curved.
int pc3_transform(POLYCURVE3* pc, const XFORM3* xf);
// Best hit within [a, b] of the global parameter; found optional.
int pc3_pick(const POLYCURVE3* pc, double a, double b, const PT3* p, const PT3* dir, double dist,
             double* parm, double* found);

// --- arc segment pick over [a, b] of [0, 1] -------------------------------------------------------------
int arc3_pick(const ARC3* arc, double a, double b, const PT3* p, const PT3* dir, double dist,
              double* parm, double* found);
