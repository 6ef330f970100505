/*
 * Copies the marker coordinates into a local array, then lends gen_drill_points a temporary list
 * of pointers into it.
 */
#include "document/drill_job.h"

#include <vector>

#include "document/entity_kinds.h"

int gen_drill_toolpath(const DML_LIST* entities, const TP_DATA* tp, DML_LIST* lists) {
  if (!entities) return 0;
  std::vector<PT3> pts;
  for (const DML_NODE* n = dml_first(entities); n; n = n->next) {
    const ENTITY* e = static_cast<const ENTITY*>(n->record);
    if (!e || e->kind != ENT_POINT || !e->data) continue;
    const POINT_MARKER* m = static_cast<const POINT_MARKER*>(e->data);
    pts.push_back(PT3{m->x, m->y, m->z});
  }
  DML_LIST* points = dml_create();
  if (!points) return 0;
  // Linked only once pts is complete: a further push_back could reallocate it and leave the list's
  // pointers dangling.
  for (PT3& p : pts) {
    if (!dml_append(points, &p)) {
      dml_free(points);
      return 0;
    }
  }
  const int ok = gen_drill_points(points, tp, lists);
  dml_free(points);
  return ok;
}
