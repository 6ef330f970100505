// Swept surface.
#include "machining/swept.h"

#include <cmath>

#include "machining/gen_profile.h"
#include "machining/tp_convert.h"

// The turn about Z is applied after the turn of the plane, so the two matrices are multiplied in
// that order and the translation is worked out last. The path's heading enters only through
// start_side, which need not be of unit length.
int gen_swept_section_xform(const OP_GROUP* path, const OP_GROUP* section, XFORM3* out) {
  const PT3& ks = section->start;
  const PT3& ke = section->end;
  // The comparison is strict, so a section whose ends share this coordinate, such as a closed one,
  // counts as running backwards.
  const bool along = section->plane == OPG_PLANE_YZ ? ks.y < ke.y : ks.x < ke.x;
  PT2 g = {path->start_side.x, path->start_side.y};
  if (!along) g = PT2{-g.x, -g.y};
  if (!pt2_unit(&g, &g)) return 0;
  // Plane to XZ, row by row: output = a.x, a.y, a.z of the input.
  double a[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  if (section->plane == OPG_PLANE_XY) {
    const double m[3][3] = {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) a[r][c] = m[r][c];
  } else if (section->plane == OPG_PLANE_YZ) {
    const double m[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) a[r][c] = m[r][c];
  }
  // Rotation about Z by g after it.
  const double rot[3][3] = {{g.x, -g.y, 0}, {g.y, g.x, 0}, {0, 0, 1}};
  const double ksv[3] = {ks.x, ks.y, ks.z};
  const double p[3] = {path->start.x, path->start.y, path->start.z};
  // The shift is the path's start less the turned section start, which makes the one land on the
  // other. With an XY section starting at (2, 3, 0), g (0, 1) and a path start of (10, 0, 0), the
  // shifts are 10, -2 and -3, and the section start maps to (10, 0, 0).
  for (int r = 0; r < 3; ++r) {
    double shift = p[r];
    for (int c = 0; c < 3; ++c) {
      double v = 0;
      for (int k = 0; k < 3; ++k) v += rot[r][k] * a[k][c];
      out->m[r][c] = v;
      shift -= v * ksv[c];
    }
    out->m[r][3] = shift;
  }
  return 1;
}

namespace {

// The sideways unit normal of t towards side a, scaled by len; 0 when it has no width.
int side_step(const PT2& t, int a, double len, PT2* out) {
  // Dropping the normal's Y leaves a purely horizontal step: a vertical tangent (0, 1) with a = -1
  // gives (-len, 0). A horizontal tangent has no X left in its normal and is refused.
  PT2 d = a == -1 ? PT2{-t.y, t.x} : PT2{t.y, -t.x};
  d.y = 0;
  if (!pt2_unit(&d, &d)) return 0;
  *out = PT2{d.x * len, d.y * len};
  return 1;
}

// Removes the first or last element of o; 0 when fewer than two are left to choose from.
int drop_end(PROFILE* o, int last) {
  // The only element is never removed, since that would leave an empty profile to sample.
  if (dml_count(o->elements) < 2) return 0;
  DML_NODE* n = last ? dml_last(o->elements) : dml_first(o->elements);
  auto* e = static_cast<PROF_ELEM*>(dml_record(n));
  dml_remove_node(o->elements, n);
  prof_elem_free(e);
  prof_update_closed(o);
  prof_update_box(o);
  return 1;
}

}  // namespace

DML_LIST* gen_swept_stations(const PROFILE* section, double spacing, const OFFSET_PARMS* q) {
  const double w = std::fabs(spacing);
  // Written as a negated comparison so that a NaN spacing is refused too.
  if (!section || !q || !(w >= SWEPT_MIN_STEP)) return nullptr;
  PROFILE* s = prof_copy_range(section, nullptr, nullptr);
  if (!s) return nullptr;
  PT2 ps, ts, pe, te;
  const int a = prof_side_sign(s, &q->side_pt, q->side_mode);
  int ok = prof_start_point_tangent(s, &ps, &ts) && prof_end_point_tangent(s, &pe, &te);
  int ext_start = 0, ext_end = 0;
  PT2 d;
  // At a vertical wall the wall's offset lies one tool distance sideways, so an extension of 1.5
  // distances reaches past it and the two offsets can meet. For a tool distance of 0.25 the
  // extension is 0.375 long.
  if (ok && a != 0 && ts.y > 0 && side_step(ts, a, 1.5 * q->tool_dist, &d)) {
    const PT2 from = {ps.x + d.x, ps.y + d.y};
    CURVE2* c = cv2_new_line(&from, &ps);
    // The profile owns the line once it is added; only a refused line is freed here. The flag
    // records that an element must come off the offset later.
    ext_start = c && prof_add_curve(s, c, 1, JOIN_NONE, 0);
    if (c && !ext_start) cv2_free(c);
  }
  if (ok && a != 0 && te.y < 0 && side_step(te, a, 1.5 * q->tool_dist, &d)) {
    const PT2 to = {pe.x + d.x, pe.y + d.y};
    CURVE2* c = cv2_new_line(&pe, &to);
    ext_end = c && prof_add_curve(s, c, 1, JOIN_NONE, 1);
    if (c && !ext_end) cv2_free(c);
  }
  PROFILE* o = ok ? gen_offset_profile(s, q) : nullptr;
  ok = o != nullptr;
  if (ok && ext_start) ok = drop_end(o, 0);
  if (ok && ext_end) ok = drop_end(o, 1);
  DML_LIST* stations = ok ? dml_create() : nullptr;
  if (stations) {
    // Turns heights of the tool centre into heights of the tip, keeping the finish amount: a tool
    // distance of 0.25 and a finish of 0.01 lower the offset by 0.24.
    gen_translate_profile(o, 0, q->finish - q->tool_dist);
    gen_sample_profile(o, w, 1, stations);
    PT2 s0, s1;
    prof_start_point(s, &s0);
    prof_end_point(s, &s1);
    const double sign = s0.x <= s1.x ? 1 : -1;
    for (DML_NODE* n = dml_first(stations); n; n = dml_next(n)) {
      PT2* p = static_cast<PT2*>(dml_record(n));
      *p = PT2{(p->x - s0.x) * sign, p->y - s0.y};
    }
  }
  prof_free(o);
  prof_free(s);
  return stations;
}

int gen_swept_toolpath(const OP_GROUP* path, const OP_GROUP* section, const TP_DATA* tp,
                       DML_LIST* lists) {
  if (!path || !section || !path->profile || !section->profile || !tp || !lists ||
      tp_check_tool(tp) != TP_CHECK_OK)
    return 0;
  OFFSET_PARMS* q = tp_offset_params(tp);
  if (!q) return 0;
  // One parameter record serves both offsets. The stations must be made first, while tool_dist is
  // still the tool radius and the side point is the section's; the loop below overwrites tool_dist
  // for every pass.
  ofsp_set_point(q, &section->side_point);
  DML_LIST* stations = gen_swept_stations(section->profile, tp->xy_stepsize, q);
  if (!stations) {
    ofsp_free(q);
    return 0;
  }
  ofsp_set_point(q, &path->side_point);
  TP_CONTEXT ctx;
  tp_context_init(tp, &ctx);
  int made = 0;
  for (DML_NODE* n = dml_first(stations); n; n = dml_next(n)) {
    const PT2* st = static_cast<const PT2*>(dml_record(n));
    const double z = st->y + tp->swept_depth;
    q->tool_dist = st->x;
    PROFILE* o = gen_offset_profile(path->profile, q);
    if (!o) break;
    // The parity comes from the passes already appended, so the first runs forwards and the second
    // backwards. Reversal has to precede reading the start point, which is where the tool plunges.
    if (tp->zigzag && made % 2 == 1) prof_reverse(o);
    PT2 s;
    prof_start_point(o, &s);
    DML_LIST* list = tp_list_new();
    if (!list) {
      prof_free(o);
      break;
    }
    // The prologue goes into the first pass's list only, while the context carries the tool
    // position on from list to list.
    if (made == 0) tp_begin_operation(list, &s, &ctx);
    tp_add_retract(list, &ctx);
    tp_add_rapid(&s, list, &ctx);
    tp_add_plunge(z, list, &ctx);
    tp_explode_contour(o, list, &ctx);
    tp_add_retract(list, &ctx);
    prof_free(o);
    // On success the caller's lists own the pass; on failure it is freed here and the loop ends.
    if (!tp_list_append(lists, list)) {
      tp_list_free(list);
      break;
    }
    ++made;
  }
  ofsp_free(q);
  dml_free_with(stations, geo_free);
  return made > 0;
}
