// Ruled surface.
#include "machining/ruled.h"

void gen_ruled_points_relative(DML_LIST* points, const PT2* point) {
  for (DML_NODE* n = dml_first(points); n; n = dml_next(n)) {
    PT2* p = static_cast<PT2*>(dml_record(n));
    p->x -= point->x;
    p->y -= point->y;
  }
}

DML_LIST* gen_ruled_points_to_plane(DML_LIST* out, const DML_LIST* points, const OP_GROUP* group) {
  DML_LIST* list = out ? out : dml_create();
  if (!list) return nullptr;
  const PT3& o = group->start;
  for (const DML_NODE* n = dml_first(points); n; n = dml_next(n)) {
    const PT2* p = static_cast<const PT2*>(dml_record(n));
    PT3* q = group->plane == OPG_PLANE_XZ   ? pt3_new(o.x + p->x, o.y, o.z + p->y)
             : group->plane == OPG_PLANE_YZ ? pt3_new(o.x, o.y + p->x, o.z + p->y)
                                            : pt3_new(o.x + p->x, o.y + p->y, o.z);
    if (!q || !dml_append(list, q)) {
      geo_free(q);
      if (!out) dml_free_with(list, geo_free);
      return nullptr;
    }
  }
  return list;
}

void gen_ruled_points_offset_z(DML_LIST* points, double dz) {
  for (DML_NODE* n = dml_first(points); n; n = dml_next(n)) static_cast<PT3*>(dml_record(n))->z += dz;
}
