#include "geometry/pc2.h"
#include "geometry/curve2.h"



POLYCURVE2* pc2_new(int /*capacity*/, int /*count*/) { return nullptr; }
int pc2_block_init(PC_BLOCK* /*block*/, int /*capacity*/, int /*count*/) { return 0; }
PC_BLOCK* pc2_block_alloc(PC_BLOCK* /*block*/, int /*capacity*/) { return nullptr; }
POLYCURVE2* pc2_copy(const POLYCURVE2* /*pc*/) { return nullptr; }
void pc2_free(POLYCURVE2* /*pc*/) {}
int pc2_count(const POLYCURVE2* /*pc*/) { return 0; }
int pc2_count(const PC_BLOCK* /*block*/) { return 0; }
int pc2_capacity(const POLYCURVE2* /*pc*/) { return 0; }
int pc2_capacity(const PC_BLOCK* /*block*/) { return 0; }
PC_BLOCK* pc2_header_block(POLYCURVE2* /*pc*/) { return nullptr; }
const PC_BLOCK* pc2_header_block(const POLYCURVE2* /*pc*/) { return nullptr; }
int pc2_vertex_count(const POLYCURVE2* /*pc*/) { return 0; }
ARC2* pc2_segment(POLYCURVE2* /*pc*/, int /*i*/) { return nullptr; }
const ARC2* pc2_segment(const POLYCURVE2* /*pc*/, int /*i*/) { return nullptr; }
int pc2_segment_get(const POLYCURVE2* /*pc*/, int /*i*/, PT2* /*p0*/, PT2* /*p1*/, double* /*bulge*/) { return 0; }
POLYCURVE2* pc2_grow(POLYCURVE2* /*pc*/, int /*k*/) { return nullptr; }
POLYCURVE2* pc2_append_arc(POLYCURVE2* /*pc*/, const ARC2* /*arc*/) { return nullptr; }
POLYCURVE2* pc2_append_tangent_arc(POLYCURVE2* /*pc*/, const PT2* /*p*/) { return nullptr; }
POLYCURVE2* pc2_append_arc_centre(POLYCURVE2* /*pc*/, const PT2* /*centre*/, const PT2* /*p*/) { return nullptr; }
int pc2_parm_segment(const PC_BLOCK* /*block*/, double* /*t*/, int* /*s*/) { return 0; }
int pc2_eval_derivs(const POLYCURVE2* /*pc*/, double /*t*/, int /*n*/, PT2* /*out*/) { return 0; }
int pc2_eval_tan(const POLYCURVE2* /*pc*/, double /*t*/, PT2* /*pt*/, PT2* /*tangent*/) { return 0; }
double pc2_curvature(const POLYCURVE2* /*pc*/, double /*t*/) { return 0; }
double pc2_length(const POLYCURVE2* /*pc*/, double /*a*/, double /*c*/) { return 0; }
int pc2_box(const POLYCURVE2* /*pc*/, double /*a*/, double /*c*/, BOX2* /*box*/) { return 0; }
int pc2_project(const POLYCURVE2* /*pc*/, double /*a*/, double /*c*/, const PT2* /*q*/, CURVE_PARM* /*parm*/, PT2* /*foot*/) { return 0; }
int pc2_axis_extremes(const POLYCURVE2* /*pc*/, double /*a*/, double /*c*/, int /*axis*/, DML_LIST* /*list*/) { return 0; }
void pc2_translate(POLYCURVE2* /*pc*/, const PT2* /*v*/) {}
void pc2_rotate(POLYCURVE2* /*pc*/, const PT2* /*centre*/, double /*c*/, double /*s*/) {}
