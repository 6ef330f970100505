#include "geometry/arc2.h"
#include "geometry/curve2.h"

GEO_CACHE g_arc2_cache = {nullptr, 0, 0, sizeof(ARC2)};

ARC2* arc2_alloc() { return nullptr; }
void arc2_free(ARC2* /*arc*/) {}
void arc2_set(const PT2* /*p0*/, const PT2* /*p1*/, double /*bulge*/, ARC2* /*out*/) {}
void arc2_copy(const ARC2* /*src*/, ARC2* /*dst*/) {}
ARC2* arc2_dup(const ARC2* /*arc*/) { return nullptr; }
void arc2_get(const ARC2* /*arc*/, PT2* /*p0*/, PT2* /*p1*/, double* /*bulge*/) {}
int arc2_is_point_circle(const ARC2* /*arc*/) { return 0; }
ARC2* arc2_set_circle(const PT2* /*centre*/, double /*r*/, ARC2* /*out*/) { return nullptr; }
ARC2* arc2_new_circle(const PT2* /*centre*/, double /*r*/) { return nullptr; }
ARC2* arc2_new_tan(const PT2* /*p0*/, const PT2* /*tangent*/, const PT2* /*p1*/) { return nullptr; }
ARC2* arc2_new_end_tan(const PT2* /*p0*/, const PT2* /*p1*/, const PT2* /*end_tangent*/) { return nullptr; }
ARC2* arc2_from_tan(const PT2* /*p0*/, const PT2* /*tangent*/, const PT2* /*p1*/, ARC2* /*out*/) { return nullptr; }
ARC2* arc2_3pt(const PT2* /*p0*/, const PT2* /*pm*/, const PT2* /*p1*/, ARC2* /*out*/) { return nullptr; }
ARC2* arc2_from_centre(const PT2* /*p0*/, const PT2* /*p1*/, const PT2* /*centre*/, int /*dir*/, ARC2* /*out*/) { return nullptr; }
ARC2* arc2_round_corner(const PT2* /*point*/, double /*d*/, const PT2* /*tangent_in*/, const PT2* /*tangent_out*/, ARC2* /*out*/) { return nullptr; }
ARC2* arc2_complement(const ARC2* /*arc*/, ARC2* /*out*/) { return nullptr; }
ARC2* arc2_complement_to(const ARC2* /*src*/, ARC2* /*dst*/) { return nullptr; }
ARC2* arc2_reverse_to(const ARC2* /*src*/, ARC2* /*dst*/) { return nullptr; }
ARC2* arc2_reverse(const ARC2* /*src*/, ARC2* /*dst*/) { return nullptr; }
ARC2* arc2_sub(const ARC2* /*arc*/, double /*a*/, double /*c*/, ARC2* /*out*/) { return nullptr; }
double arc2_sub_bulge(double /*b*/, double /*a*/, double /*c*/) { return 0; }
double arc2_parm_at_angle(double /*phi*/, double /*b*/) { return 0; }
double arc2_sub_parm_to_parent(double /*b*/, double /*s*/, double /*a*/, double /*c*/) { return 0; }
void arc2_translate(const ARC2* /*src*/, const PT2* /*v*/, ARC2* /*dst*/) {}
void arc2_rotate(const ARC2* /*src*/, const PT2* /*centre*/, double /*c*/, double /*s*/, ARC2* /*dst*/) {}
void arc2_start_tangent(const ARC2* /*arc*/, PT2* /*out*/) {}
void arc2_end_tangent(const ARC2* /*arc*/, PT2* /*out*/) {}
void arc2_bulge_vec(const ARC2* /*arc*/, PT2* /*out*/) {}
double geo_bulge_angle(double /*bulge*/) { return 0; }
PT2* arc2_centre(const ARC2* /*arc*/, PT2* /*out*/) { return nullptr; }
double arc2_radius(const ARC2* /*arc*/) { return 0; }
double arc2_radius_pc(const ARC2* /*arc*/) { return 0; }
double arc2_sweep_pc(const ARC2* /*arc*/, double /*a*/, double /*c*/) { return 0; }
int arc2_dir(const ARC2* /*arc*/) { return 0; }
double arc2_length(const ARC2* /*arc*/) { return 0; }
double arc2_curvature(const ARC2* /*arc*/) { return 0; }
int arc2_curvature_pc(const ARC2* /*arc*/, double* /*out*/) { return 0; }
double arc2_sweep(const ARC2* /*arc*/, double /*a*/, double /*c*/) { return 0; }
double arc2_length_ext(const ARC2* /*arc*/, double /*a*/, double /*c*/) { return 0; }
void arc2_eval(const ARC2* /*arc*/, double /*t*/, PT2* /*pt*/, PT2* /*deriv*/) {}
int arc2_eval_derivs(const ARC2* /*arc*/, double /*t*/, int /*n*/, PT2* /*out*/) { return 0; }
void arc2_eval_ext(const ARC2* /*arc*/, double /*t*/, PT2* /*pt*/, PT2* /*deriv*/) {}
int arc2_eval_derivs_ext(const ARC2* /*arc*/, double /*t*/, int /*n*/, PT2* /*out*/) { return 0; }
int arc2_project(const ARC2* /*arc*/, const PT2* /*q*/, double* /*t*/, PT2* /*foot*/) { return 0; }
int arc2_project_ext(const ARC2* /*arc*/, double /*a*/, double /*c*/, const PT2* /*q*/, double* /*t*/, PT2* /*foot*/) { return 0; }
int arc2_axis_parms(const ARC2* /*arc*/, int /*axis*/, double*) { return 0; }
int arc2_axis_extremes(const ARC2* /*arc*/, double /*a*/, double /*c*/, int /*axis*/, DML_LIST* /*list*/) { return 0; }
void arc2_box(const ARC2* /*arc*/, double /*a*/, double /*c*/, BOX2* /*box*/) {}
void arc2_box_extend(const ARC2* /*arc*/, double /*a*/, double /*c*/, BOX2* /*box*/) {}
void arc2_box_ext(const ARC2* /*arc*/, double /*a*/, double /*c*/, BOX2* /*box*/) {}
int arc2_offset_raw(const ARC2* /*arc*/, double /*d*/, ARC2* /*out*/) { return 0; }
int arc2_offset(const ARC2* /*arc*/, double /*d*/, ARC2* /*out*/) { return 0; }
ARC2* arc2_concentric(const ARC2* /*arc*/, double /*r*/, ARC2* /*out*/) { return nullptr; }
int geo_rat_derivs(const PT3* /*hom*/, int /*n*/, PT2* /*out*/) { return 0; }
void geo_quad_hom_derivs(const PT3* /*coeffs*/, double /*t*/, int /*n*/, PT3* /*out*/) {}
int geo_speed_derivs(const PT2* /*d1*/, const double* /*binom*/, int /*n*/, double* /*out*/) { return 0; }
int geo_normal_derivs(const PT2* /*derivs*/, int /*n*/, PT2* /*out*/) { return 0; }
int geo_offset_derivs(const PT2* /*derivs*/, double /*d*/, int /*n*/, PT2* /*out*/) { return 0; }
