// Geometry groups handed to the operation generators.
#include "document/op_groups.h"

#include "geometry/cv3_ops.h"
#include "machining/swept.h"

namespace {

// Ends, plane and side vector without the profile.
int group_frame(const EDGE* group, OP_GROUP* out) {
  PT3 at;
  if (!edge_start_point(group, &out->start) || !edge_end_point(group, &out->end) ||
      !edge_start_side(group, &group->normal, &at, &out->start_side))
    return 0;
  out->plane = group->plane;
  return 1;
}

}  // namespace

int op_group_from_edge(const EDGE* group, OP_GROUP* out) {
  if (!out) return 0;
  *out = OP_GROUP{};
  if (edge_check(group) != EDGE_VALID || !group_frame(group, out)) return 0;
  out->profile = edge_planar_profile(group, &out->side_point);
  if (!out->profile) {
    *out = OP_GROUP{};
    return 0;
  }
  return 1;
}

int gen_swept_place_section(const EDGE* path, EDGE* section) {
  if (edge_check(path) != EDGE_VALID || edge_check(section) != EDGE_VALID) return 0;
  OP_GROUP g{}, k{};
  XFORM3 m;
  if (!group_frame(path, &g) || !group_frame(section, &k) || !gen_swept_section_xform(&g, &k, &m)) return 0;
  for (DML_NODE* n = dml_first(section->entities); n; n = dml_next(n)) {
    auto* e = static_cast<ENTITY*>(dml_record(n));
    if (e->kind != ENT_CURVE || !e->data) continue;
    cv3_transform(static_cast<CURVE3*>(e->data), &m);
    e->flags |= ENT_REDRAW;
  }
  PT3 s;
  if (edge_start_point(section, &s)) section->z = s.z;
  return 1;
}
