// 2D circular arcs in bulge form: two end points and bulge = tan(sweep / 4).
//
// An arc is evaluated as a rational quadratic over [0, 1]; the extended parameter (1, 2]
// runs over the complementary arc {p1, 1/b, p0}, so the range [0, 2] is a full circle.
// Sections: records, constructions, measures, evaluation and projection, boxes and axis
// extremes, offsets, derivative machinery of rational curves and offset curves.
#pragma once

#include "geometry/dml.h"
#include "geometry/geo_vec.h"

// p0, bulge, p1 are laid out as five consecutive doubles: a polycurve segment is read in
// place as the geometry part of an ARC2 (point_circle is then never read).
struct ARC2 {
  PT2 p0;
  double bulge;  // positive counter-clockwise; abs(4 bulge) <= g_geo_tol is straight
  PT2 p1;
  int point_circle;  // 1: collapsed; the arc stands for its centre
};

extern GEO_CACHE g_arc2_cache;

// Extreme point along an axis (heap records of a DML_LIST).
struct EXTREME_REC {
  double t;      // extended parameter
  int piece;     // 1 when t > 1, else 0
  double coord;  // the coordinate along the axis
  int side;      // +1 maximum, -1 minimum
};

// --- records ---------------------------------------------------------------------------------
ARC2* arc2_alloc();
void arc2_free(ARC2* arc);
void arc2_set(const PT2* p0, const PT2* p1, double bulge, ARC2* out);  // clears point_circle
void arc2_copy(const ARC2* src, ARC2* dst);
// The geometry (p0, bulge, p1) of an arc that may be a polycurve segment in place, as a
// full ARC2 with point_circle 0: a segment has no point_circle slot, so it is never read.
ARC2 arc2_segment_geometry(const ARC2* seg);
ARC2* arc2_dup(const ARC2* arc);
void arc2_get(const ARC2* arc, PT2* p0, PT2* p1, double* bulge);  // outputs optional
int arc2_is_point_circle(const ARC2* arc);
// 1 when abs(4 bulge) <= g_geo_tol: the kernel takes the arc as its chord.
int arc2_is_straight(const ARC2* arc);
// Counter-clockwise semicircle from (cx + r, cy) to (cx - r, cy); abs(r) <= g_geo_len_tol
// makes a point circle of nominal radius 0.1 * geo_tol_ratio().
ARC2* arc2_set_circle(const PT2* centre, double r, ARC2* out);
ARC2* arc2_new_circle(const PT2* centre, double r);
ARC2* arc2_new_tan(const PT2* p0, const PT2* tangent, const PT2* p1);
ARC2* arc2_new_end_tan(const PT2* p0, const PT2* p1, const PT2* end_tangent);

// --- constructions: write p0, p1 and bulge of out; out, or null on failure -------------------
ARC2* arc2_from_tan(const PT2* p0, const PT2* tangent, const PT2* p1, ARC2* out);
ARC2* arc2_3pt(const PT2* p0, const PT2* pm, const PT2* p1, ARC2* out);
ARC2* arc2_from_centre(const PT2* p0, const PT2* p1, const PT2* centre, int dir, ARC2* out);
ARC2* arc2_round_corner(const PT2* point, double d, const PT2* tangent_in, const PT2* tangent_out,
                        ARC2* out);
ARC2* arc2_complement(const ARC2* arc, ARC2* out);               // null for a straight arc
ARC2* arc2_complement_to(const ARC2* src, ARC2* dst);            // keeps point_circle
ARC2* arc2_reverse_to(const ARC2* src, ARC2* dst);               // keeps point_circle
ARC2* arc2_reverse(const ARC2* src, ARC2* dst);                  // {p1, -b, p0}; dst may be src
ARC2* arc2_sub(const ARC2* arc, double a, double c, ARC2* out);  // sub-arc of [0, 1]
double arc2_sub_bulge(double b, double a, double c);
double arc2_parm_at_angle(double phi, double b);
double arc2_sub_parm_to_parent(double b, double s, double a, double c);
void arc2_translate(const ARC2* src, const PT2* v, ARC2* dst);
void arc2_rotate(const ARC2* src, const PT2* centre, double c, double s, ARC2* dst);

// --- chord-derived quantities ----------------------------------------------------------------
void arc2_start_tangent(const ARC2* arc, PT2* out);  // length = chord length
void arc2_end_tangent(const ARC2* arc, PT2* out);
void arc2_bulge_vec(const ARC2* arc, PT2* out);  // from the chord midpoint towards the arc
double geo_bulge_angle(double bulge);            // signed sweep 4 atan(bulge)

// --- measures --------------------------------------------------------------------------------
PT2* arc2_centre(const ARC2* arc, PT2* out);  // null when straight
double arc2_radius(const ARC2* arc);          // -1 when straight
double arc2_radius_pc(const ARC2* arc);       // 0 for a point circle
double arc2_sweep_pc(const ARC2* arc, double a, double c);
int arc2_dir(const ARC2* arc);  // 0 point circle, +1 counter-clockwise, -1 clockwise
double arc2_length(const ARC2* arc);
double arc2_curvature(const ARC2* arc);  // signed, positive counter-clockwise
int arc2_curvature_pc(const ARC2* arc, double* out);
double arc2_sweep(const ARC2* arc, double a, double c);       // extended range, absolute
double arc2_length_ext(const ARC2* arc, double a, double c);  // extended range

// --- evaluation and projection ---------------------------------------------------------------
void arc2_eval(const ARC2* arc, double t, PT2* pt, PT2* deriv);    // any t, outputs optional
int arc2_eval_derivs(const ARC2* arc, double t, int n, PT2* out);  // out[0..n]
void arc2_eval_ext(const ARC2* arc, double t, PT2* pt, PT2* deriv);
int arc2_eval_derivs_ext(const ARC2* arc, double t, int n, PT2* out);
int arc2_project(const ARC2* arc, const PT2* q, double* t, PT2* foot);
int arc2_project_ext(const ARC2* arc, double a, double c, const PT2* q, double* t, PT2* foot);

// --- boxes and axis extremes -----------------------------------------------------------------
int arc2_axis_parms(const ARC2* arc, int axis, double out[2]);  // count 0-2
int arc2_axis_extremes(const ARC2* arc, double a, double c, int axis, DML_LIST* list);
// Appends one heap EXTREME_REC; 0 when memory runs out.
int extreme_rec_append(DML_LIST* list, double t, int piece, double coord, int side);
void arc2_box(const ARC2* arc, double a, double c, BOX2* box);
void arc2_box_extend(const ARC2* arc, double a, double c, BOX2* box);
void arc2_box_ext(const ARC2* arc, double a, double c, BOX2* box);

// --- offsets (positive d to the right of the direction of travel) ----------------------------
int arc2_offset_raw(const ARC2* arc, double d, ARC2* out);
int arc2_offset(const ARC2* arc, double d, ARC2* out);
ARC2* arc2_concentric(const ARC2* arc, double r, ARC2* out);

// --- derivative machinery --------------------------------------------------------------------
// hom[0..n]: derivatives of the homogeneous form (X, Y, W as x, y, z); out[0..n] Euclidean.
int geo_rat_derivs(const PT3* hom, int n, PT2* out);
// coeffs[0..2]: power-basis coefficients of X, Y, W; out[0..n] value and derivatives at t.
void geo_quad_hom_derivs(const PT3* coeffs, double t, int n, PT3* out);
// d1[0..n]: C'(t) and its derivatives; binom: geo_binomials(n + 1) table; out[0..n].
int geo_speed_derivs(const PT2* d1, const double* binom, int n, double* out);
// derivs[0..n + 1]: C and its derivatives; out[0..n]: unit right-hand normal and derivatives.
int geo_normal_derivs(const PT2* derivs, int n, PT2* out);
// derivs[0..n + 1] as above; out[0..n] = C(k) + d N(k).
int geo_offset_derivs(const PT2* derivs, double d, int n, PT2* out);
