// Offsets shared within one step of the spiral offset tree.
#include "machining/spiral_offsets.h"

#include "geometry/prof_offset.h"

void spiral_grown_init(SPIRAL_GROWN* g, DML_LIST* next, double b) {
  if (g) *g = SPIRAL_GROWN{next, b, nullptr, 0};
}

DML_LIST* spiral_grown(SPIRAL_GROWN* g) {
  if (!g) return nullptr;
  // Later calls return this same list, so changes to next or b go unnoticed until
  // spiral_grown_free.
  if (g->grown) return g->grown;
  g->grown = dml_create();
  if (!g->grown) return nullptr;
  // An empty next leaves this at 1; one failed region clears it.
  g->ok = 1;
  for (DML_NODE* n = dml_first(g->next); n; n = dml_next(n))
    if (!reg_offset(static_cast<REGION*>(dml_record(n)), g->b, nullptr, g->grown)) g->ok = 0;
  return g->grown;
}

void spiral_grown_free(SPIRAL_GROWN* g) {
  if (!g) return;
  if (g->grown) dml_free_with(g->grown, reg_free_rec);
  // Makes a repeated free harmless and lets spiral_grown build afresh.
  g->grown = nullptr;
}
