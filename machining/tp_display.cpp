// Display form of tool-path entities.
#include "machining/tp_display.h"

CURVE3* tpe_to_curve3(const TP_ENTITY* entity, const PT3* prev, PT3* next) {
  if (!entity || !entity->data) return nullptr;
  int code = entity->etype;
  if (code == TPE_ARC) {
    auto* arc = static_cast<const TPE_ARC_DATA*>(entity->data);
    *next = arc->end;
    return arc->curve ? cv3_dup(arc->curve) : nullptr;
  }
  if (code < TPE_CONTOUR_2D || code > TPE_LAST_MOTION) return nullptr;
  PT3 to = code == TPE_NMTYPE ? static_cast<const TPE_NMTYPE_DATA*>(entity->data)->pt
                              : *static_cast<const PT3*>(entity->data);
  PT3 from = *prev;
  *next = to;
  return cv3_new_line(&from, &to);
}
