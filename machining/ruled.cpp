// Ruled surface.
#include "machining/ruled.h"

#include <algorithm>
#include <cmath>

#include "geometry/prof_analysis.h"
#include "machining/gen_profile.h"
#include "machining/tp_convert.h"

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
  for (DML_NODE* n = dml_first(points); n; n = dml_next(n))
    static_cast<PT3*>(dml_record(n))->z += dz;
}

namespace {

// Stations along the profile's offset: more than this is taken as a mistyped step.
constexpr double kMaxStations = 1e6;

PROFILE* offset_group(const OP_GROUP* g, const TP_DATA* tp, OFFSET_PARMS* q) {
  ofsp_set_point(q, &g->side_point);
  q->tool_dist = tp->tool_rad + (g->plane == OPG_PLANE_XY ? tp->xy_finish_amt : tp->z_finish_amt);
  return gen_offset_profile(g->profile, q);
}

// The stations of o at the spacing, relative to the group's own start, in space.
DML_LIST* stations_of(PROFILE* o, double spacing, const OP_GROUP* g, double dz) {
  DML_LIST* flat = dml_create();
  if (!flat) return nullptr;
  if (spacing > 0) gen_sample_profile(o, spacing, 1, flat);
  PT2 start;
  prof_start_point(g->profile, &start);
  gen_ruled_points_relative(flat, &start);
  DML_LIST* placed = gen_ruled_points_to_plane(nullptr, flat, g);
  dml_free_with(flat, geo_free);
  if (placed && g->plane != OPG_PLANE_XY) gen_ruled_points_offset_z(placed, dz);
  return placed;
}

}  // namespace

int gen_ruled_toolpath(const OP_GROUP* primary, const OP_GROUP* secondary, const TP_DATA* tp,
                       DML_LIST* lists) {
  if (!primary || !secondary || !primary->profile || !secondary->profile || !tp || !lists ||
      tp_check_tool(tp) != TP_CHECK_OK)
    return 0;
  const double xy = std::fabs(tp->xy_stepsize);
  if (!(xy >= RULED_MIN_STEP)) return 0;
  OFFSET_PARMS* q = tp_offset_params(tp);
  if (!q) return 0;
  PROFILE* oa = offset_group(primary, tp, q);
  PROFILE* ob = oa ? offset_group(secondary, tp, q) : nullptr;
  ofsp_free(q);
  if (!ob) {
    prof_free(oa);
    return 0;
  }
  const double la = gen_profile_length(oa), lb = gen_profile_length(ob);
  if (primary->plane == OPG_PLANE_XY && secondary->plane == OPG_PLANE_XY &&
      prof_update_closed(oa) && prof_update_closed(ob)) {
    PT2 sa, sb, foot;
    PROF_POS pos;
    prof_start_point(oa, &sa);
    prof_start_point(ob, &sb);
    if (gen_nearest_elem(ob, &sa, &foot, &pos))
      prof_set_start(ob, &pos);
    else if (gen_nearest_elem(oa, &sb, &foot, &pos))
      prof_set_start(oa, &pos);
  }
  const double n = std::max(la, lb) / xy;
  DML_LIST* a = nullptr;
  DML_LIST* b = nullptr;
  if (n <= kMaxStations) {
    a = stations_of(oa, n > 0 ? la / n : 0, primary, tp->z_finish_amt - tp->tool_rad);
    b = stations_of(ob, n > 0 ? lb / n : 0, secondary, -tp->tool_rad);
  }
  prof_free(oa);
  prof_free(ob);
  int ok = a && b;
  DML_LIST* list = ok ? tp_list_new() : nullptr;
  ok = list != nullptr;
  if (ok) {
    TP_CONTEXT ctx;
    tp_context_init(tp, &ctx);
    const PT3* first = static_cast<const PT3*>(dml_first_record(a));
    const PT2 start = first ? PT2{first->x, first->y} : PT2{0, 0};
    tp_begin_operation(list, &start, &ctx);
    int i = 0;
    for (DML_NODE *na = dml_first(a), *nb = dml_first(b); na && nb;
         na = dml_next(na), nb = dml_next(nb), ++i) {
      const PT3* pa = static_cast<const PT3*>(dml_record(na));
      const PT3* pb = static_cast<const PT3*>(dml_record(nb));
      const bool back = tp->zigzag && i % 2 == 1;
      const PT3* from = back ? pb : pa;
      const PT3* to = back ? pa : pb;
      const PT2 at = {from->x, from->y};
      tp_add_rapid(&at, list, &ctx);
      tp_add_approach(from->z, list, &ctx);
      tp_add_linear3d(to, list, &ctx);
      tp_add_retract(list, &ctx);
    }
    ok = tp_list_append(lists, list);
    if (!ok) tp_list_free(list);
  }
  dml_free_with(a, geo_free);
  dml_free_with(b, geo_free);
  return ok;
}
