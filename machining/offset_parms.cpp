// Offset parameters: defaults, release and setters.
#include "machining/offset_parms.h"

#include "geometry/curve2.h"
#include "geometry/profile.h"

// Allocates an offset parameter record, fills it through plain setters and releases it with the
// curves it owns. Fields not set below start at zero, so a new record has the OFSP_SPIRAL pattern
// and no curves.
OFFSET_PARMS* ofsp_new() {
  auto* p = static_cast<OFFSET_PARMS*>(geo_malloc(sizeof(OFFSET_PARMS)));
  if (!p) return nullptr;
  *p = OFFSET_PARMS{};
  p->reserved_i1 = 1;
  p->corner_cleanup = 1;
  p->one_way = 1;
  p->pass_count = 1;
  p->side_mode = 1;
  // Computed once here, so a later change of g_geo_len_tol does not reach existing records.
  p->tolerance = g_geo_gap_factor * g_geo_len_tol;
  return p;
}

void ofsp_free(OFFSET_PARMS* p) {
  if (!p) return;
  // The list owns its curves, so they go with it, before the record holding the pointer.
  if (p->curves) dml_free_with(p->curves, [](void* c) { cv2_free(static_cast<CURVE2*>(c)); });
  geo_free(p);
}

void ofsp_set_pattern(OFFSET_PARMS* p, int pattern) {
  if (p) p->pattern = pattern;
}
void ofsp_set_radius(OFFSET_PARMS* p, double tool_dist) {
  if (p) p->tool_dist = tool_dist;
}
void ofsp_set_step(OFFSET_PARMS* p, double stepover) {
  if (p) p->stepover = stepover;
}
void ofsp_set_angle(OFFSET_PARMS* p, double radians) {
  if (p) p->angle = radians;
}
void ofsp_set_finish(OFFSET_PARMS* p, double finish) {
  if (p) p->finish = finish;
}
void ofsp_set_flag(OFFSET_PARMS* p, int centre_out) {
  if (p) p->centre_out = centre_out;
}
void ofsp_set_tolerance(OFFSET_PARMS* p, double tolerance) {
  if (p) p->tolerance = tolerance;
}
void ofsp_set_single(OFFSET_PARMS* p, int pass_count) {
  if (p) p->pass_count = pass_count;
}
void ofsp_set_point(OFFSET_PARMS* p, const PT2* side_pt) {
  // A null point leaves both side_pt and side_mode as they were.
  if (!p || !side_pt) return;
  p->side_pt = *side_pt;
  p->side_mode = 3;
}
