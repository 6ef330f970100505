// The 2D curve record: one line, arc, polycurve or corner, the parameter range in use and
// the box of that range; plus the line and corner geometry kinds.
//
// Parameters: a line runs over [0, 1]; an arc over [0, 1] and its complement over (1, 2]
// (a circle is [0, 2]); a polycurve of n vertices over [0, n - 1]; a corner over {0, 1}.
// Sections: records, construction and release, parameters and box, evaluation, arc
// queries, transforms, LINE2, CORNER2.
#pragma once

#include <cstdint>

#include "geometry/arc2.h"
#include "geometry/dml.h"
#include "geometry/geo_vec.h"
#include "geometry/pc2.h"

constexpr int CRV_LINE = 0;
constexpr int CRV_ARC = 1;
constexpr int CRV_POLYCURVE = 2;
constexpr int CRV_CORNER = 6;

struct CURVE_PARM {
  double t;
  int32_t piece;
};

struct LINE2 {
  PT2 p0, p1;
};

// Zero-length element between two elements whose tangents differ at a shared point.
struct CORNER2 {
  PT2 point;
  PT2 tangent_in;
  PT2 tangent_out;
};

struct CURVE2 {
  int type;        // CRV_*
  void* geometry;  // owned: LINE2, ARC2, POLYCURVE2 or CORNER2 by type
  BOX2 box;        // box of the range [start.t, end.t]
  CURVE_PARM start;
  CURVE_PARM end;
};

extern GEO_CACHE g_cv2_cache;
extern GEO_CACHE g_ln2_cache;

// --- construction and release: null when memory runs out or the geometry is degenerate -------
CURVE2* cv2_alloc();  // uninitialised
CURVE2* cv2_new();    // CRV_LINE without geometry; box and range not set
CURVE2* cv2_new_line(const PT2* p0, const PT2* p1);
CURVE2* cv2_new_line_dir(const PT2* p, const PT2* v);
CURVE2* cv2_new_line_angle(const PT2* p, double angle);  // length geo_tol_ratio()
CURVE2* cv2_new_arc_bulge(const PT2* p0, const PT2* p1, double bulge);
CURVE2* cv2_new_arc_tan(const PT2* p0, const PT2* tangent, const PT2* p1);
CURVE2* cv2_new_arc_end_tan(const PT2* p0, const PT2* p1, const PT2* end_tangent);
CURVE2* cv2_new_arc_complement(const CURVE2* curve);
CURVE2* cv2_new_circle(const PT2* centre, double r);
CURVE2* cv2_new_corner(const PT2* point, const PT2* tangent_in, const PT2* tangent_out);
// Deep copy into dst; dst's previous geometry is not released. 0 when copying the geometry
// fails (dst then holds no geometry).
int cv2_copy(const CURVE2* src, CURVE2* dst);
CURVE2* cv2_dup(const CURVE2* curve);
CURVE2* cv2_dup_from_t(const CURVE2* curve, double t);
void cv2_free_geom(CURVE2* curve);
void cv2_free(CURVE2* curve);

// --- parameters and box ----------------------------------------------------------------------
void cv2_set_start_parm(CURVE2* curve, const CURVE_PARM* parm);
void cv2_set_end_parm(CURVE2* curve, const CURVE_PARM* parm);
void cv2_set_start_t(CURVE2* curve, double t);
void cv2_set_end_t(CURVE2* curve, double t);
void cv2_parm_piece(const CURVE2* curve, CURVE_PARM* parm);
void cv2_parm_trunc(CURVE_PARM* parm);
void cv2_update_box(CURVE2* curve);

// --- evaluation (only parm->t is read) -------------------------------------------------------
int cv2_eval_derivs(const CURVE2* curve, const CURVE_PARM* parm, int n, PT2* out);
int cv2_eval(const CURVE2* curve, const CURVE_PARM* parm, PT2* pt);
int cv2_eval_tan(const CURVE2* curve, const CURVE_PARM* parm, PT2* pt, PT2* tangent);
int cv2_tangent(const CURVE2* curve, const CURVE_PARM* parm, PT2* tangent);
int cv2_start_pt(const CURVE2* curve, PT2* pt);
int cv2_end_pt(const CURVE2* curve, PT2* pt);
int cv2_offset_pt(const CURVE2* curve, const CURVE_PARM* parm, double d, PT2* pt);
// 1 when the foot lies within the range; parm (optional) gets the foot's parameter.
int cv2_project(const CURVE2* curve, const PT2* q, CURVE_PARM* parm, PT2* foot);

// --- arc curve queries: 0 unless the curve is an arc; outputs written only on success --------
int cv2_arc_centre(const CURVE2* curve, PT2* c);
int cv2_arc_radius(const CURVE2* curve, double* r);
int cv2_arc_dir(const CURVE2* curve, int* dir);
int cv2_arc_start_angle(CURVE2* curve, double* a);  // clamps a start.t above 2 to 2
int cv2_arc_sweep(const CURVE2* curve, double* s);
int cv2_arc_info(CURVE2* curve, PT2* centre, double* radius, double* start_angle, double* sweep,
                 int* dir);
int cv2_vertex_count(const CURVE2* curve);

// --- transforms (lines, arcs, polycurves; corners unchanged) ---------------------------------
void cv2_translate(CURVE2* curve, const PT2* v);
void cv2_rotate(CURVE2* curve, const PT2* centre, double c, double s);
CURVE2* cv2_reverse(CURVE2* curve);  // lines and arcs; [a, b] -> [1 - b, 1 - a]

// --- LINE2 -----------------------------------------------------------------------------------
LINE2* ln2_alloc();
void ln2_free(LINE2* line);
LINE2* ln2_new(const PT2* p0, const PT2* p1);
LINE2* ln2_dup(const LINE2* line);
void ln2_set(const PT2* p0, const PT2* p1, LINE2* out);
void ln2_copy(const LINE2* src, LINE2* dst);
void ln2_reverse(const LINE2* src, LINE2* dst);
void ln2_eval_derivs(const LINE2* line, double t, int n, PT2* out);
void ln2_eval_tan(const LINE2* line, double t, PT2* pt, PT2* tangent);
double ln2_project(const LINE2* line, const PT2* q, PT2* foot);  // t, not clamped
int ln2_offset(const LINE2* src, double d, LINE2* dst);          // 0 for a zero-length line
double ln2_length(const LINE2* line, double a, double b);
void ln2_box(const LINE2* line, double a, double b, BOX2* box);
void ln2_translate(const LINE2* src, const PT2* v, LINE2* dst);
void ln2_rotate(const LINE2* src, const PT2* centre, double c, double s, LINE2* dst);

// --- CORNER2 ---------------------------------------------------------------------------------
CORNER2* cnr2_new(const PT2* point, const PT2* tangent_in, const PT2* tangent_out);
int cnr2_eval_derivs(const CORNER2* corner, double t, int n, PT2* out);
int cnr2_eval_tan(const CORNER2* corner, double t, PT2* pt, PT2* tangent);
int cnr2_offset(const CORNER2* corner, double d, ARC2* arc_out);
