// Drilling: prologue at the first hole -> simple or peck cycle at every point -> one list.
#include "machining/drill.h"

#include <cmath>

namespace {

// Compares X and Y within the length tolerance and leaves Z out, so a tool standing at any height
// over the hole counts as being there and peck_cycle adds no second rapid.
bool coincident(const PT3& a, const PT2& b) {
  return std::fabs(a.x - b.x) <= g_geo_len_tol && std::fabs(a.y - b.y) <= g_geo_len_tol;
}

// Rapid over the hole, approach Z Start, plunge to Z Final, dwell, rapid out.
int simple_cycle(const PT2& p, double final_z, double dwell, DML_LIST* list, TP_CONTEXT* ctx) {
  // Joined with &=, not &&, so the later moves are still attempted after a failure and one failed
  // move makes the whole cycle return 0.
  int ok = tp_add_rapid(&p, list, ctx);
  ok &= tp_add_approach(ctx->z_start, list, ctx);
  ok &= tp_add_plunge(final_z, list, ctx);
  if (dwell > 0) ok &= tp_add_dwell(dwell, list, ctx);
  ok &= tp_add_rapid_z(ctx->z_rapid, list, ctx);
  return ok;
}

// Each peck rapids down to just above the depth already drilled, feeds one peck deeper and
// rapids back above the top of the hole to clear the chips.
int peck_cycle(const PT2& p, double final_z, double peck, double dwell, DML_LIST* list,
               TP_CONTEXT* ctx) {
  // Kept because the loop overwrites ctx->z_start with the drilled depth; the retract height is
  // measured from this value, and it is put back at the end for the next hole.
  const double top = ctx->z_start;
  int ok = 1;
  if (ctx->z_rapid > ctx->cur_z) ok &= tp_add_retract(list, ctx);
  if (!coincident(ctx->cur_pos, p)) ok &= tp_add_rapid(&p, list, ctx);
  double z = top - peck;
  // With top 0, peck 3 and final_z -8 the depths are -3, -6 and then -9, which is cut back to -8
  // and ends the loop. With final_z -6 the second peck is already the last: the tolerance absorbs
  // the rounding of repeated subtraction, which could otherwise add a sliver peck.
  for (bool last = false; !last && ok; z -= peck) {
    if (std::fabs(z - final_z) <= g_geo_tol || z < final_z) {
      z = final_z;
      last = true;
    }
    ok &= tp_add_approach(z, list, ctx);
    if (last && dwell > 0) ok &= tp_add_dwell(dwell, list, ctx);
    ok &= tp_add_rapid_z(top + TP_RAPID_ALLOWANCE, list, ctx);
    // The next approach starts feeding from this depth instead of from the top of the hole.
    ctx->z_start = z;
  }
  ok &= tp_add_rapid_z(ctx->z_rapid, list, ctx);
  ctx->z_start = top;
  return ok;
}

}  // namespace

bool drill_is_peck(const TP_DATA* tp) { return tp->drill_cycle == 1 || tp->drill_cycle == 2; }

int drill_check(const TP_DATA* tp) {
  if (!std::isfinite(tp->initial_depth) || !std::isfinite(tp->final_depth) ||
      !std::isfinite(tp->rapid_depth) || !std::isfinite(tp->dwell))
    return DRILL_BAD_NUMBERS;
  if (tp->final_depth > tp->initial_depth) return DRILL_FINAL_ABOVE_START;
  if (tp_check_rapid(tp) != TP_CHECK_OK) return DRILL_RAPID_BELOW_START;
  if (!drill_is_peck(tp)) return DRILL_OK;
  const double peck = std::fabs(tp->z_stepsize);
  // Negated so that a NaN peck is refused too. One-plunge jobs have returned above, so their step
  // size is not looked at.
  if (!(peck >= DRILL_MIN_PECK)) return DRILL_PECK_TOO_SMALL;
  if ((tp->initial_depth - tp->final_depth) / peck > DRILL_MAX_PECKS) return DRILL_BAD_NUMBERS;
  return DRILL_OK;
}

const char* drill_check_text(int code) {
  switch (code) {
    case DRILL_PECK_TOO_SMALL:
      return "Peck depth is too small.";
    case DRILL_BAD_NUMBERS:
      return "The drilling depths are not valid numbers.";
    case DRILL_FINAL_ABOVE_START:
      return tp_check_text(TP_CHECK_FINAL_ABOVE_START);
    case DRILL_RAPID_BELOW_START:
      return tp_check_text(TP_CHECK_RAPID_BELOW_START);
    default:
      return nullptr;
  }
}

int gen_drill_points(const DML_LIST* points, const TP_DATA* tp, DML_LIST* lists) {
  if (!points || !tp || !lists || !dml_first(points) || drill_check(tp) != DRILL_OK) return 0;
  // All points are checked before anything is built, so the loops below can read the records
  // without testing them again.
  for (const DML_NODE* n = dml_first(points); n; n = n->next) {
    const PT3* p = static_cast<const PT3*>(n->record);
    if (!p || !std::isfinite(p->x) || !std::isfinite(p->y)) return 0;
  }

  TP_CONTEXT ctx;
  tp_context_init(tp, &ctx);
  DML_LIST* list = tp_list_new();
  if (!list) return 0;
  const PT3* first = static_cast<const PT3*>(dml_first(points)->record);
  const PT2 start{first->x, first->y};
  int ok = tp_begin_operation(list, &start, &ctx);

  const double final_z = tp->final_depth;
  const double peck = std::fabs(tp->z_stepsize);
  const bool pecking = drill_is_peck(tp);
  int holes = 0;
  for (const DML_NODE* n = dml_first(points); n && ok; n = n->next) {
    const PT3* p3 = static_cast<const PT3*>(n->record);
    const PT2 p{p3->x, p3->y};
    ok = pecking ? peck_cycle(p, final_z, peck, tp->dwell, list, &ctx)
                 : simple_cycle(p, final_z, tp->dwell, list, &ctx);
    ++holes;
  }
  // The list stays private until it is complete. When a hole or the append fails it still belongs
  // to this function and is freed, leaving lists without a partial operation.
  if (!ok || holes == 0 || !tp_list_append(lists, list)) {
    tp_list_free(list);
    return 0;
  }
  return 1;
}
