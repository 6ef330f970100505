// Geometry groups handed to the operation generators.
#include "document/op_groups.h"

#include "geometry/cv3_ops.h"
#include "machining/contour.h"
#include "machining/ruled.h"
#include "machining/surfrev.h"
#include "machining/swept.h"

namespace {

// Ends, plane and side vector without the profile.
int group_frame(const EDGE* group, OP_GROUP* out) {
  // Receives the point edge_start_side hands back with the side vector; it is dropped, as the
  // start comes from edge_start_point.
  PT3 at;
  if (!edge_start_point(group, &out->start) || !edge_end_point(group, &out->end) ||
      !edge_start_side(group, &group->normal, &at, &out->start_side))
    return 0;
  out->plane = group->plane;
  return 1;
}

// Runs gen on the groups made from a and b (b may be null for one group).
template <class Gen>
int with_groups(const EDGE* a, const EDGE* b, Gen gen) {
  // Both begin empty because the releases below run on every path, also when b is null and gb is
  // never filled.
  OP_GROUP ga{}, gb{};
  int r = 0;
  // gen runs only when each group given converts; otherwise r stays 0 and nothing is appended.
  if (op_group_from_edge(a, &ga) && (!b || op_group_from_edge(b, &gb)))
    r = gen(&ga, b ? &gb : nullptr);
  op_group_release(&ga);
  op_group_release(&gb);
  return r;
}

}  // namespace

int op_group_from_edge(const EDGE* group, OP_GROUP* out) {
  if (!out) return 0;
  *out = OP_GROUP{};
  // The check comes first, so that no later step reads the fields of an invalid group.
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
  // The whole transform is known before the loop touches a curve, so a failure here leaves the
  // section where it was.
  if (!group_frame(path, &g) || !group_frame(section, &k) || !gen_swept_section_xform(&g, &k, &m))
    return 0;
  for (DML_NODE* n = dml_first(section->entities); n; n = dml_next(n)) {
    auto* e = static_cast<ENTITY*>(dml_record(n));
    // Only curve entities carry a CURVE3, so the cast below would be wrong for other kinds.
    if (e->kind != ENT_CURVE || !e->data) continue;
    cv3_transform(static_cast<CURVE3*>(e->data), &m);
    e->flags |= ENT_REDRAW;
  }
  PT3 s;
  // Moving the curves can change the height of the start, so z is taken from its new position.
  if (edge_start_point(section, &s)) section->z = s.z;
  return 1;
}

int gen_contour_toolpath(const EDGE* group, const TP_DATA* tp, DML_LIST* lists) {
  return with_groups(group, nullptr, [&](const OP_GROUP* g, const OP_GROUP*) {
    // The OP_GROUP argument selects the generator's own overload, so this is not a recursive call;
    // the other three wrappers rely on the same.
    return gen_contour_toolpath(g, tp, lists);
  });
}

int gen_surfrev_toolpath(const EDGE* chain, const TP_DATA* tp, DML_LIST* lists) {
  return with_groups(chain, nullptr, [&](const OP_GROUP* g, const OP_GROUP*) {
    return gen_surfrev_toolpath(g, tp, lists);
  });
}

int gen_ruled_toolpath(const EDGE* primary, const EDGE* secondary, const TP_DATA* tp,
                       DML_LIST* lists) {
  // with_groups accepts a null second group as a one-group operation, so a missing one has to be
  // refused here.
  if (!secondary) return 0;
  return with_groups(primary, secondary, [&](const OP_GROUP* a, const OP_GROUP* b) {
    return gen_ruled_toolpath(a, b, tp, lists);
  });
}

int gen_swept_toolpath(const EDGE* primary, const EDGE* secondary, const TP_DATA* tp,
                       DML_LIST* lists) {
  // Refused here for the same reason as in the ruled operation: gen would otherwise run with a
  // null b.
  if (!secondary) return 0;
  return with_groups(primary, secondary, [&](const OP_GROUP* a, const OP_GROUP* b) {
    return gen_swept_toolpath(a, b, tp, lists);
  });
}
