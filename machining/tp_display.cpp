// Display form of tool-path entities.
#include "machining/tp_display.h"

#include "geometry/vec_ops.h"

namespace {

// The end point of a straight motion (codes 2-14); false for anything else.
bool straight_end(const TP_ENTITY* entity, PT3* to) {
  const int code = entity->etype;
  // Only codes 2 to 14 may reach the casts below, which read a point; a command such as
  // TPE_SPINDLE carries just an int.
  if (code == TPE_ARC || code < TPE_CONTOUR_2D || code > TPE_LAST_MOTION) return false;
  *to = code == TPE_NMTYPE ? static_cast<const TPE_NMTYPE_DATA*>(entity->data)->pt
                           : *static_cast<const PT3*>(entity->data);
  return true;
}

}  // namespace

CURVE3* tpe_to_curve3(const TP_ENTITY* entity, const PT3* prev, PT3* next) {
  if (!entity || !entity->data) return nullptr;
  if (entity->etype == TPE_ARC) {
    auto* arc = static_cast<const TPE_ARC_DATA*>(entity->data);
    *next = arc->end;
    return arc->curve ? cv3_dup(arc->curve) : nullptr;
  }
  PT3 to;
  if (!straight_end(entity, &to)) return nullptr;
  // Copied before *next is written: when both pointers name one position, the line would otherwise
  // run from the target to itself.
  PT3 from = *prev;
  *next = to;
  return cv3_new_line(&from, &to);
}

int tpe_straight_end(const TP_ENTITY* entity, PT3* to) {
  return entity && entity->data && straight_end(entity, to) ? 1 : 0;
}

int tpe_line_curve(const TP_ENTITY* entity, const PT3* prev, PT3* next, LINE3* line, CURVE3* curve) {
  PT3 to;
  if (!entity || !entity->data || !straight_end(entity, &to)) return 0;
  // Both ends are stored before *next moves, for the same reason.
  line->p0 = *prev;
  line->p1 = to;
  *next = to;
  *curve = CURVE3{};
  if (!geo_ops::finite(line->p0) || !geo_ops::finite(line->p1)) {
    curve->type = CRV3_EMPTY;
    return 1;
  }
  curve->type = CRV_LINE;
  // The curve only points at the caller's line record, so it can be used no longer than that
  // record stays in place and unchanged.
  curve->geometry = line;
  curve->start = CURVE_PARM{0, 1};
  curve->end = CURVE_PARM{1, 2};
  cv3_update_box(curve);
  return 1;
}
