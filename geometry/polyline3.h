// 3D curve polylining: turning a CURVE3 into points for drawing, in batches of at most 50
// points handed to a callback, with a cursor (a CURVE_PARM) that says where the next batch
// starts. Consecutive batches share their boundary point, so drawing each batch as one
// connected polyline gives one continuous line. Nothing is allocated per curve.
//
// Two methods: the plain one divides arcs into equal angular steps so that the chord error
// stays within a tolerance; the clipped one refines only the pieces that lie near a box
// (centre +/- size on every axis) and drops the pieces wholly outside it.
//
// Element steppers write into a CV3_BATCH from its count on, advance the count, set the
// cursor where they stop, and return 1 when their range is complete, 0 when the batch
// filled up first. Arc ranges are [a, b] of [0, 1] with a parameter offset o added to every
// parameter written (0 on the arc, 1 on the complement, the segment number on a
// polycurve); arc curve and polycurve ranges are in the curve's own parameter.
//
// Sections: records, curve walks, element steppers (plain), element steppers (clipped).
#pragma once

#include "geometry/curve3.h"

// --- records -------------------------------------------------------------------------------------
constexpr int CV3_POLYLINE_BATCH = 50;  // points per batch of cv3_polyline

// A caller's point array of capacity n, and optionally the parameter of every point.
struct CV3_BATCH {
  PT3* pts;
  CURVE_PARM* parms;  // may be null
  int n;
  int count;          // points written so far
};

// Batch callback: fn(points, count, user); cv3_polyline returns its last result.
using CV3_POLYLINE_FN = int (*)(const PT3* pts, int count, void* user);

// --- curve walks ---------------------------------------------------------------------------------
// Walks the curve from `from` (null: its start) to `to` (null: its end.t), both kept within
// the curve's used range, calling fn for every non-empty batch of up to 50 points. The
// clipped method (box centre +/- size) serves forward walks when 0.1 * box3_l1_size(curve
// box) > size, the plain one with chord tolerance tol serves the rest. Returns the last
// value fn returned; 0 when fn or the curve is null or nothing was written.
int cv3_polyline(const CURVE3* curve, const CURVE_PARM* from, const double* to, double tol,
                 const PT3* centre, double size, CV3_POLYLINE_FN fn, void* user);
// cursor = *parm when given, else the curve's start (at_start set) or end, with its piece.
void cv3_polyline_start(const CURVE3* curve, const CURVE_PARM* parm, CURVE_PARM* cursor,
                        int at_start);
// Next batch of the plain method into pts (capacity n) and parms (optional): *count = points
// written. 1 when the walk is done (the element finished its range, or the cursor is within
// g_geo_tol of the target), 0 when the batch filled up first. forward walks towards `to`
// (null: end.t), backward towards `to` (null: start.t).
int cv3_polyline_step(const CURVE3* curve, const double* to, CURVE_PARM* cursor, double tol,
                      int forward, PT3* pts, CURVE_PARM* parms, int n, int* count);
// Next batch of the clipped method (always forward); results as cv3_polyline_step.
int cv3_polyline_step_clip(const CURVE3* curve, const double* to, CURVE_PARM* cursor,
                           double tol, const PT3* centre, double size, PT3* pts,
                           CURVE_PARM* parms, int n, int* count);

// --- element steppers, plain (ranges a <= b; forward walks a -> b, backward b -> a) ------------
// The points at a and b, parameters {t, 1}.
int ln3_polyline(const LINE3* line, double a, double b, int forward, CV3_BATCH* batch,
                 CURVE_PARM* cursor);
// One arc over [a, b] of [0, 1], parameters offset by o (piece o).
int arc3_polyline(const ARC3* arc, double a, double b, double o, int forward, double tol,
                  CV3_BATCH* batch, CURVE_PARM* cursor);
// An arc curve over [a, b] of [0, 2]: the arc, then its complement with offset 1.
int arc3_curve_polyline(const ARC3* arc, double a, double b, int forward, double tol,
                        CV3_BATCH* batch, CURVE_PARM* cursor);
// A polycurve over [a, b] of its global parameter; a shared vertex is written once.
int pc3_polyline(const POLYCURVE3* pc, double a, double b, int forward, double tol,
                 CV3_BATCH* batch, CURVE_PARM* cursor);

// --- element steppers, clipped (forward only; box centre +/- size) -------------------------------
int ln3_polyline_clip(const LINE3* line, double a, double b, const PT3* centre, double size,
                      CV3_BATCH* batch, CURVE_PARM* cursor);
int arc3_polyline_clip(const ARC3* arc, double a, double b, double o, double tol,
                       const PT3* centre, double size, CV3_BATCH* batch, CURVE_PARM* cursor);
int arc3_curve_polyline_clip(const ARC3* arc, double a, double b, double tol, const PT3* centre,
                             double size, CV3_BATCH* batch, CURVE_PARM* cursor);
int pc3_polyline_clip(const POLYCURVE3* pc, double a, double b, double tol, const PT3* centre,
                      double size, CV3_BATCH* batch, CURVE_PARM* cursor);
