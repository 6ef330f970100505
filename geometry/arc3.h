// 3D arcs in bulge-vector form, treated as rational quadratic Bezier curves.
//
// An ARC3 {p0, bulge_vec, p1} is evaluated, bounded, measured, split and transformed in
// closed form, without angles or the centre. The same functions serve arc curves and the
// segments of 3D polycurves; the functions of the first three groups never read the
// point_circle flag, the "curve" group at the end does and takes t over [0, 2]
// (values above 1 lie on the complementary arc).
//
// Sections: construction, evaluation, measures, derived arcs, boxes and extremes,
// closest point, motions, arcs as curves over [0, 2].
#pragma once

#include "geometry/curve3.h"
#include "geometry/geo_vec.h"

// --- construction (all write into a caller's ARC3; the point_circle flag is left alone) ------
void arc3_set(const PT3* p0, const PT3* p1, const PT3* w, ARC3* arc);
void arc3_3pt(const PT3* p0, const PT3* pm, const PT3* p1, ARC3* arc);
// Minor arc about a centre; 0 when the centre is off the chord's bisector or on the chord.
int arc3_set_centre(const PT3* p0, const PT3* p1, const PT3* centre, ARC3* arc);
// Full circle as its first semicircle (b = 1), used over [0, 2]; 0 for a zero normal.
int arc3_circle(const PT3* centre, double r, const PT3* normal, ARC3* arc);
void arc3_set_straight(const PT3* p0, const PT3* p1, ARC3* arc);
// Bulge vector of the arc from p0 through pm to p1; zero when pm lies on the chord line.
void arc3_bulge_vec(const PT3* p0, const PT3* pm, const PT3* p1, PT3* out);

// --- evaluation on [0, 1] --------------------------------------------------------------------------
// A zero-chord arc is its point: derivatives zero.
void arc3_eval(const ARC3* arc, double t, PT3* pt, PT3* tan);
// out[0..n]: point and derivatives 1..n; 0 (out zeroed) where the weight vanishes.
int arc3_derivs(const ARC3* arc, double t, int n, PT3* out);
void arc3_mid_pt(const ARC3* arc, PT3* out);
void arc3_mid_ctrl(const ARC3* arc, PT3* q, double* w1);
void arc3_weights(const ARC3* arc, double* w1, double* k);
// Homogeneous control net {p0, 1}, {Q, w1}, {p1, 1} as (x, y, z, w) rows.
void arc3_ctrl_net(const ARC3* arc, double net[3][4]);

// --- measures ------------------------------------------------------------------------------------
// Radius, and the centre when asked; -1 (centre untouched) for a straight arc.
double arc3_centre_radius(const ARC3* arc, PT3* centre);
double arc3_radius(const ARC3* arc);
PT3* arc3_centre(const ARC3* arc, PT3* out);  // null for a straight arc
int arc3_unit_normal(const ARC3* arc, PT3* out);
// Returns 1 when the plane is degenerate (straight arc), 0 when n and dist were written.
int arc3_plane(const ARC3* arc, PT3* n, double* dist);
double arc3_bulge(const ARC3* arc);
double arc3_height(const ARC3* arc);
double arc3_length(const ARC3* arc);

// --- derived arcs -----------------------------------------------------------------------------------
// The rest of the circle, from p1 back to p0; 0 for a straight arc.
int arc3_complement(const ARC3* arc, ARC3* out);
// The part between a and b of [0, 2]; out may be arc.
void arc3_sub(const ARC3* arc, double a, double b, ARC3* out);
void arc3_halves(const ARC3* arc, ARC3* first, ARC3* second);

// --- boxes and extremes ----------------------------------------------------------------------------
// Parameters in [-tol, 1 + tol] where coordinate i (0 x, 1 y, 2 z) is stationary.
int arc3_axis_extremes(const ARC3* arc, int i, double out[2]);
void arc3_box(const ARC3* arc, double a, double b, BOX3* box);
void arc3_box_extend(const ARC3* arc, double a, double b, BOX3* box);

// --- closest point ---------------------------------------------------------------------------------
// Interior stationary point of the distance to p with the smallest distance; foot optional.
int arc3_closest(const ARC3* arc, const PT3* p, double* parm, PT3* foot);

// --- motions (in place) -------------------------------------------------------------------------
void arc3_rotate(ARC3* arc, const PT3* axis_pt, const PT3* axis_dir, double c, double s);
// p0 and the bulge vector are always stored, p1 only when with_end is set (a polycurve
// segment leaves its end vertex to the next segment). Callers pass similarities only.
void arc3_transform(ARC3* arc, const XFORM3* xf, int with_end);

// --- arcs as curves over [0, 2] (these read point_circle) ------------------------------------------
int arc3_curve_derivs(const ARC3* arc, double t, int n, PT3* out);
void arc3_curve_eval(const ARC3* arc, double t, PT3* pt, PT3* tan);
double arc3_curve_length(const ARC3* arc, double a, double b);
// full = 0: the arc over [0, 1]; full = 1: the whole circle (the chord when straight).
void arc3_curve_box(const ARC3* arc, int full, BOX3* box);
double arc3_curve_radius(const ARC3* arc);
double arc3_curve_bulge(const ARC3* arc);
int arc3_normal(const ARC3* arc, PT3* out);
PT3* arc3_curve_centre(const ARC3* arc, PT3* out);
int arc3_curve_plane(const ARC3* arc, PT3* n, double* dist);
