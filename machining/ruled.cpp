// Ruled surface.
#include "machining/ruled.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/prof_analysis.h"
#include "geometry/vec_ops.h"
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
  q->tool_dist = tp->tool_rad + (g->plane == OPG_PLANE_XY ? tp_xy_allowance(tp) : tp->z_finish_amt);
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

// --- surface normal placement ----------------------------------------------------------------
// When a group stands in XZ or YZ the surface slopes across the cuts as well as along them:
// the ball's centre is placed at the surface point plus the tool radius (and the finish)
// along the surface normal, its tip a radius below, and each cut between two stations
// follows the centre's path along the ruling in pieces straight within kRulingTol.

constexpr double kRulingTol = 0.0001;
constexpr int kRulingDepth = 6;  // at most 64 pieces per cut

std::vector<PT3> points_of(const DML_LIST* l) {
  std::vector<PT3> out;
  for (const DML_NODE* n = dml_first(l); n; n = dml_next(n))
    out.push_back(*static_cast<const PT3*>(dml_record(n)));
  return out;
}

PT3 unit3(const PT3& v) {
  const double l = geo_ops::len(v);
  return l > 0 ? geo_ops::mul(v, 1 / l) : v;
}

// A direction in the group's plane coordinates, in space.
PT3 in_space(const OP_GROUP* g, const PT2& v) {
  return g->plane == OPG_PLANE_XZ ? PT3{v.x, 0, v.y}
         : g->plane == OPG_PLANE_YZ ? PT3{0, v.x, v.y}
                                    : PT3{v.x, v.y, 0};
}

// Unit directions along the group at its stations: the profile's tangents at its ends, the
// chord through the neighbours between (on an arc sampled evenly, the tangent's direction).
std::vector<PT3> directions(const std::vector<PT3>& s, const OP_GROUP* g) {
  std::vector<PT3> d(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const size_t lo = i > 0 ? i - 1 : i, hi = i + 1 < s.size() ? i + 1 : i;
    d[i] = unit3(geo_ops::sub(s[hi], s[lo]));
  }
  PT2 p, t;
  if (!s.empty() && prof_start_point_tangent(g->profile, &p, &t)) d.front() = unit3(in_space(g, t));
  if (!s.empty() && prof_end_point_tangent(g->profile, &p, &t)) d.back() = unit3(in_space(g, t));
  return d;
}

struct Ruling {
  PT3 a, b, da, db;  // stations and their directions along the groups
  double stand;      // tool radius plus finish
  double sense;      // +1 or -1: the normal's side of the surface
  double r;          // tool radius: the tip below the centre
  // The tip where the centre stands off the surface point at t along the ruling.
  PT3 tip(double t) const {
    using namespace geo_ops;
    const PT3 p = add(mul(a, 1 - t), mul(b, t));
    const PT3 n = cross(add(mul(da, 1 - t), mul(db, t)), sub(b, a));
    const double l = len(n);
    PT3 q = l > 0 ? add(p, mul(n, sense * stand / l)) : p;
    q.z -= r;
    return q;
  }
};

// The tips from t0 (excluded) to t1 (included), halving while the middle strays off the
// chord.
void ruling_tips(const Ruling& k, double t0, const PT3& p0, double t1, const PT3& p1, int depth,
                 std::vector<PT3>* out) {
  const double tm = (t0 + t1) / 2;
  const PT3 pm = k.tip(tm);
  const PT3 mid = geo_ops::mul(geo_ops::add(p0, p1), 0.5);
  if (depth < kRulingDepth && geo_ops::len(geo_ops::sub(pm, mid)) > kRulingTol) {
    ruling_tips(k, t0, p0, tm, pm, depth + 1, out);
    ruling_tips(k, tm, pm, t1, p1, depth + 1, out);
    return;
  }
  out->push_back(p1);
}

// The cuts as tip polylines from Primary to Secondary; false when there is no surface (a
// count mismatch or no stations). side: the first station of a standing group's offset in
// space, and of that group itself (side_of), for the side the tool stands on.
bool normal_cuts(const std::vector<PT3>& a, const std::vector<PT3>& b, const OP_GROUP* ga,
                 const OP_GROUP* gb, const PT3& side, const PT3& side_of, const TP_DATA* tp,
                 std::vector<std::vector<PT3>>* cuts) {
  using namespace geo_ops;
  const size_t n = std::min(a.size(), b.size());
  if (n == 0) return false;
  const std::vector<PT3> da = directions(a, ga), db = directions(b, gb);
  Ruling k{a[0], b[0], da[0], db[0], tp->tool_rad + tp->z_finish_amt, 1, tp->tool_rad};
  const PT3 n0 = cross(k.da, sub(k.b, k.a));
  k.sense = dot(n0, sub(side, side_of)) < 0 ? -1 : 1;
  for (size_t i = 0; i < n; ++i) {
    k.a = a[i];
    k.b = b[i];
    k.da = da[i];
    k.db = db[i];
    std::vector<PT3> cut{k.tip(0)};
    ruling_tips(k, 0, cut[0], 1, k.tip(1), 0, &cut);
    cuts->push_back(std::move(cut));
  }
  return true;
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
  const bool normal = primary->plane != OPG_PLANE_XY || secondary->plane != OPG_PLANE_XY;
  // With a standing group both are sampled on themselves and the tool placed along the
  // surface normal; two XY groups on their offsets.
  PROFILE* pa = normal ? primary->profile : oa;
  PROFILE* pb = normal ? secondary->profile : ob;
  const double ra = normal ? gen_profile_length(pa) : la, rb = normal ? gen_profile_length(pb) : lb;
  const double n = std::max(ra, rb) / xy;
  DML_LIST* a = nullptr;
  DML_LIST* b = nullptr;
  DML_LIST* side_st = nullptr;
  // The side the tool stands on is read from a standing group's offset in its own plane.
  const bool side_a = primary->plane != OPG_PLANE_XY;
  if (n <= kMaxStations) {
    a = stations_of(pa, n > 0 ? ra / n : 0, primary, normal ? 0 : tp->z_finish_amt - tp->tool_rad);
    b = stations_of(pb, n > 0 ? rb / n : 0, secondary, normal ? 0 : -tp->tool_rad);
    if (normal)
      side_st = side_a ? stations_of(oa, la, primary, 0) : stations_of(ob, lb, secondary, 0);
  }
  prof_free(oa);
  prof_free(ob);
  std::vector<std::vector<PT3>> cuts;
  int ok = a && b;
  if (ok && normal) {
    const PT3* side = static_cast<const PT3*>(dml_first_record(side_st));
    const PT3* side_of = static_cast<const PT3*>(dml_first_record(side_a ? a : b));
    ok = side && side_of &&
         normal_cuts(points_of(a), points_of(b), primary, secondary, *side, *side_of, tp, &cuts);
  } else if (ok) {
    const std::vector<PT3> va = points_of(a), vb = points_of(b);
    for (size_t i = 0; i < std::min(va.size(), vb.size()); ++i) cuts.push_back({va[i], vb[i]});
  }
  dml_free_with(a, geo_free);
  dml_free_with(b, geo_free);
  dml_free_with(side_st, geo_free);
  DML_LIST* list = ok ? tp_list_new() : nullptr;
  ok = list != nullptr;
  if (ok) {
    TP_CONTEXT ctx;
    tp_context_init(tp, &ctx);
    const PT2 start = cuts.empty() ? PT2{0, 0} : PT2{cuts[0][0].x, cuts[0][0].y};
    tp_begin_operation(list, &start, &ctx);
    for (size_t i = 0; i < cuts.size(); ++i) {
      std::vector<PT3>& cut = cuts[i];
      if (tp->zigzag && i % 2 == 1) std::reverse(cut.begin(), cut.end());
      const PT2 at = {cut[0].x, cut[0].y};
      tp_add_rapid(&at, list, &ctx);
      tp_add_approach(cut[0].z, list, &ctx);
      for (size_t j = 1; j < cut.size(); ++j) tp_add_linear3d(&cut[j], list, &ctx);
      tp_add_retract(list, &ctx);
    }
    ok = tp_list_append(lists, list);
    if (!ok) tp_list_free(list);
  }
  return ok;
}
