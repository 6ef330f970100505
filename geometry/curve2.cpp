#include "geometry/curve2.h"
#include "geometry/curve2.h"

GEO_CACHE g_cv2_cache = {nullptr, 0, 0, sizeof(CURVE2)};
GEO_CACHE g_ln2_cache = {nullptr, 0, 0, sizeof(LINE2)};

CURVE2* cv2_alloc() { return nullptr; }
CURVE2* cv2_new() { return nullptr; }
CURVE2* cv2_new_line(const PT2* /*p0*/, const PT2* /*p1*/) { return nullptr; }
CURVE2* cv2_new_line_dir(const PT2* /*p*/, const PT2* /*v*/) { return nullptr; }
CURVE2* cv2_new_line_angle(const PT2* /*p*/, double /*angle*/) { return nullptr; }
CURVE2* cv2_new_arc_bulge(const PT2* /*p0*/, const PT2* /*p1*/, double /*bulge*/) { return nullptr; }
CURVE2* cv2_new_arc_tan(const PT2* /*p0*/, const PT2* /*tangent*/, const PT2* /*p1*/) { return nullptr; }
CURVE2* cv2_new_arc_end_tan(const PT2* /*p0*/, const PT2* /*p1*/, const PT2* /*end_tangent*/) { return nullptr; }
CURVE2* cv2_new_arc_complement(const CURVE2* /*curve*/) { return nullptr; }
CURVE2* cv2_new_circle(const PT2* /*centre*/, double /*r*/) { return nullptr; }
CURVE2* cv2_new_corner(const PT2* /*point*/, const PT2* /*tangent_in*/, const PT2* /*tangent_out*/) { return nullptr; }
int cv2_copy(const CURVE2* /*src*/, CURVE2* /*dst*/) { return 0; }
CURVE2* cv2_dup(const CURVE2* /*curve*/) { return nullptr; }
CURVE2* cv2_dup_from_t(const CURVE2* /*curve*/, double /*t*/) { return nullptr; }
void cv2_free_geom(CURVE2* /*curve*/) {}
void cv2_free(CURVE2* /*curve*/) {}
void cv2_set_start_parm(CURVE2* /*curve*/, const CURVE_PARM* /*parm*/) {}
void cv2_set_end_parm(CURVE2* /*curve*/, const CURVE_PARM* /*parm*/) {}
void cv2_set_start_t(CURVE2* /*curve*/, double /*t*/) {}
void cv2_set_end_t(CURVE2* /*curve*/, double /*t*/) {}
void cv2_parm_piece(const CURVE2* /*curve*/, CURVE_PARM* /*parm*/) {}
void cv2_parm_trunc(CURVE_PARM* /*parm*/) {}
void cv2_update_box(CURVE2* /*curve*/) {}
int cv2_eval_derivs(const CURVE2* /*curve*/, const CURVE_PARM* /*parm*/, int /*n*/, PT2* /*out*/) { return 0; }
int cv2_eval(const CURVE2* /*curve*/, const CURVE_PARM* /*parm*/, PT2* /*pt*/) { return 0; }
int cv2_eval_tan(const CURVE2* /*curve*/, const CURVE_PARM* /*parm*/, PT2* /*pt*/, PT2* /*tangent*/) { return 0; }
int cv2_tangent(const CURVE2* /*curve*/, const CURVE_PARM* /*parm*/, PT2* /*tangent*/) { return 0; }
int cv2_start_pt(const CURVE2* /*curve*/, PT2* /*pt*/) { return 0; }
int cv2_end_pt(const CURVE2* /*curve*/, PT2* /*pt*/) { return 0; }
int cv2_offset_pt(const CURVE2* /*curve*/, const CURVE_PARM* /*parm*/, double /*d*/, PT2* /*pt*/) { return 0; }
int cv2_project(const CURVE2* /*curve*/, const PT2* /*q*/, CURVE_PARM* /*parm*/, PT2* /*foot*/) { return 0; }
int cv2_arc_centre(const CURVE2* /*curve*/, PT2* /*c*/) { return 0; }
int cv2_arc_radius(const CURVE2* /*curve*/, double* /*r*/) { return 0; }
int cv2_arc_dir(const CURVE2* /*curve*/, int* /*dir*/) { return 0; }
int cv2_arc_start_angle(CURVE2* /*curve*/, double* /*a*/) { return 0; }
int cv2_arc_sweep(const CURVE2* /*curve*/, double* /*s*/) { return 0; }
int cv2_arc_info(CURVE2* /*curve*/, PT2* /*centre*/, double* /*radius*/, double* /*start_angle*/, double* /*sweep*/, int* /*dir*/) { return 0; }
int cv2_vertex_count(const CURVE2* /*curve*/) { return 0; }
void cv2_translate(CURVE2* /*curve*/, const PT2* /*v*/) {}
void cv2_rotate(CURVE2* /*curve*/, const PT2* /*centre*/, double /*c*/, double /*s*/) {}
CURVE2* cv2_reverse(CURVE2* /*curve*/) { return nullptr; }
LINE2* ln2_alloc() { return nullptr; }
void ln2_free(LINE2* /*line*/) {}
LINE2* ln2_new(const PT2* /*p0*/, const PT2* /*p1*/) { return nullptr; }
LINE2* ln2_dup(const LINE2* /*line*/) { return nullptr; }
void ln2_set(const PT2* /*p0*/, const PT2* /*p1*/, LINE2* /*out*/) {}
void ln2_copy(const LINE2* /*src*/, LINE2* /*dst*/) {}
void ln2_reverse(const LINE2* /*src*/, LINE2* /*dst*/) {}
void ln2_eval_derivs(const LINE2* /*line*/, double /*t*/, int /*n*/, PT2* /*out*/) {}
void ln2_eval_tan(const LINE2* /*line*/, double /*t*/, PT2* /*pt*/, PT2* /*tangent*/) {}
double ln2_project(const LINE2* /*line*/, const PT2* /*q*/, PT2* /*foot*/) { return 0; }
int ln2_offset(const LINE2* /*src*/, double /*d*/, LINE2* /*dst*/) { return 0; }
double ln2_length(const LINE2* /*line*/, double /*a*/, double /*b*/) { return 0; }
void ln2_box(const LINE2* /*line*/, double /*a*/, double /*b*/, BOX2* /*box*/) {}
void ln2_translate(const LINE2* /*src*/, const PT2* /*v*/, LINE2* /*dst*/) {}
void ln2_rotate(const LINE2* /*src*/, const PT2* /*centre*/, double /*c*/, double /*s*/, LINE2* /*dst*/) {}
CORNER2* cnr2_new(const PT2* /*point*/, const PT2* /*tangent_in*/, const PT2* /*tangent_out*/) { return nullptr; }
int cnr2_eval_derivs(const CORNER2* /*corner*/, double /*t*/, int /*n*/, PT2* /*out*/) { return 0; }
int cnr2_eval_tan(const CORNER2* /*corner*/, double /*t*/, PT2* /*pt*/, PT2* /*tangent*/) { return 0; }
int cnr2_offset(const CORNER2* /*corner*/, double /*d*/, ARC2* /*arc_out*/) { return 0; }
