// Curve offset. See offset.h.
//
// Polycurve flow: ofs_pc2_list -> ofs_pc2 (per block) -> ofs_pc2_block (runs) ->
// ofs_pc2_run (segment offsets joined by append, tangent arc or trim; closing joint).
#include "geometry/offset.h"

#include <cmath>

#include "geometry/isect_kernel.h"
#include "geometry/vec_ops.h"

namespace {

using namespace geo_ops;

// Segment geometry out of a vertex array (never touching a point_circle slot).
ARC2 seg_at(const PC_VERTEX2* v, int i) {
  // Reads v[i + 1] as well, so i must stop one short of the last vertex.
  ARC2 a;
  a.p0 = {v[i].x, v[i].y};
  a.bulge = v[i].bulge;
  a.p1 = {v[i + 1].x, v[i + 1].y};
  a.point_circle = 0;
  return a;
}

// Writes five doubles and leaves point_circle alone. s may be a pc2_segment view into a vertex
// array, where assigning the whole ARC2 would also overwrite the bulge of the segment's end
// vertex.
void put_geom(ARC2* s, const ARC2& a) {
  s->p0 = a.p0;
  s->bulge = a.bulge;
  s->p1 = a.p1;
}

// Looks at the header block only, which is where the append functions build, and needs at least
// one vertex there.
PT2 last_pt(const POLYCURVE2* pc) {
  const PC_VERTEX2& v = pc->vertices[pc->count - 1];
  return {v.x, v.y};
}

}  // namespace

// --- curves ------------------------------------------------------------------------------------------

// A distance or a result that is not finite (a huge bulge gives a circle of no finite size)
// is a failure.
int ofs_cv2_into(double d, CURVE2* dst, const CURVE2* src) {
  if (!std::isfinite(d)) return 0;
  switch (src->type) {
    case CRV_LINE: {
      if (dst != src && !cv2_copy(src, dst)) return 0;
      LINE2* l = static_cast<LINE2*>(dst->geometry);
      ln2_offset(l, d, l);
      cv2_update_box(dst);
      return finite(dst->box) ? 1 : 0;
    }
    case CRV_ARC: {
      ARC2 out;
      // The offset goes into a local first, so a collapsing arc returns before dst is touched.
      if (!arc2_offset(static_cast<const ARC2*>(src->geometry), d, &out)) return 0;
      if (dst != src && !cv2_copy(src, dst)) return 0;
      *static_cast<ARC2*>(dst->geometry) = out;
      cv2_update_box(dst);
      return out.point_circle || !finite(dst->box) ? 0 : 1;
    }
    case CRV_CORNER: {
      ARC2 out;
      if (!cnr2_offset(static_cast<const CORNER2*>(src->geometry), d, &out)) return 0;
      if (out.point_circle) return 0;
      // Allocated before the corner is released, so that running out of memory leaves an in-place
      // dst intact.
      ARC2* arc = arc2_alloc();
      if (!arc) return 0;
      *arc = out;
      if (dst == src) cv2_free_geom(dst);
      dst->type = CRV_ARC;
      dst->geometry = arc;
      dst->start = {0, 0};
      dst->end = {1, 0};
      cv2_update_box(dst);
      return finite(dst->box) ? 1 : 0;
    }
    default:
      return 0;
  }
}

CURVE2* ofs_cv2(const CURVE2* curve, double d) {
  if (curve->type == CRV_POLYCURVE) {
    DML_LIST* tmp = dml_create();
    if (!tmp) return nullptr;
    CURVE2* one = nullptr;
    // Exactly one piece is the answer: it leaves with the caller and only the list is freed. With
    // none or several, the pieces are freed together with the list and null is returned.
    if (ofs_pc2_list(d, tmp, curve) == 1) {
      one = static_cast<CURVE2*>(dml_first_record(tmp));
      dml_free(tmp);
    } else {
      dml_free_with(tmp, [](void* c) { cv2_free(static_cast<CURVE2*>(c)); });
    }
    return one;
  }
  CURVE2* c = cv2_new();
  if (!c) return nullptr;
  // Null, so that cv2_free finds no stray geometry if the offset fails before setting any.
  c->geometry = nullptr;
  if (!ofs_cv2_into(d, c, curve)) {
    cv2_free(c);
    return nullptr;
  }
  return c;
}

int ofs_cv2_list(const CURVE2* curve, double d, DML_LIST* list) {
  if (curve->type == CRV_POLYCURVE) return ofs_pc2_list(d, list, curve);
  CURVE2* c = ofs_cv2(curve, d);
  if (!c) return 0;
  // The list owns the curve only once the append has succeeded; until then it must be freed here.
  if (!dml_append(list, c)) {
    cv2_free(c);
    return 0;
  }
  return 1;
}

// --- polycurves ----------------------------------------------------------------------------------------

int ofs_pc2_list(double d, DML_LIST* list, const CURVE2* curve) {
  if (!std::isfinite(d)) return 0;
  // A negligible distance gives a plain copy. This also keeps ofs_pc2_run from dividing by a d * d
  // close to zero.
  if (std::fabs(d) <= g_geo_len_tol) {
    CURVE2* c = cv2_dup(curve);
    if (!c) return 0;
    if (!dml_append(list, c)) {
      cv2_free(c);
      return 0;
    }
    return 1;
  }
  DML_LIST* pcs = ofs_pc2(static_cast<const POLYCURVE2*>(curve->geometry), d);
  if (!pcs) return 0;
  int added = 0;
  DML_NODE* node = dml_first(pcs);
  for (; node; node = dml_next(node)) {
    POLYCURVE2* pc = static_cast<POLYCURVE2*>(dml_record(node));
    // From here the piece belongs to its CURVE2, once geometry is set. If the allocation fails,
    // node still points at the unwrapped piece, and the loop at the end frees it.
    CURVE2* c = cv2_new();
    if (!c) break;
    int n = pc2_vertex_count(pc);
    c->type = CRV_POLYCURVE;
    c->geometry = pc;
    c->start = {0, 0};
    // The end is the last parameter and its segment: 4 vertices give 3 and segment 2. Pieces reach
    // this point with at least 2 vertices.
    c->end = {static_cast<double>(n - 1), n - 2};
    cv2_update_box(c);
    if (!finite(c->box)) {
      // No finite offset (a huge bulge): nothing of this curve is kept.
      cv2_free(c);
      // Removes just the curves this call appended, from the back, so records the caller already
      // had in the list stay.
      for (; added > 0; --added) {
        cv2_free(static_cast<CURVE2*>(dml_last_record(list)));
        dml_remove_last(list);
      }
      // This piece was freed with its curve, so step past it before the cleanup loop frees the
      // rest.
      node = dml_next(node);
      break;
    }
    if (!dml_append(list, c)) {
      cv2_free(c);  // frees pc too
      node = dml_next(node);
      break;
    }
    ++added;
  }
  for (; node; node = dml_next(node)) pc2_free(static_cast<POLYCURVE2*>(dml_record(node)));
  dml_free(pcs);
  return added;
}

DML_LIST* ofs_pc2(const POLYCURVE2* pc, double d) {
  DML_LIST* list = dml_create();
  if (!list) return nullptr;
  // Each block is offset on its own, the header first, so joints are made only between segments of
  // the same block.
  ofs_pc2_block(d, list, pc2_header_block(pc));
  for (DML_NODE* n = dml_first(pc->blocks); n; n = dml_next(n))
    ofs_pc2_block(d, list, static_cast<const PC_BLOCK*>(dml_record(n)));
  return list;
}

// Cuts the block into runs: each ofs_pc2_run goes as far as its joints hold, and the next run
// starts at the first vertex it did not use. With 6 vertices and a run that returns 3, the next
// run gets vertices 3 to 5, that is segments 3 and 4.
int ofs_pc2_block(double d, DML_LIST* list, const PC_BLOCK* block) {
  int added = 0;
  int s = 0;
  while (block->count - s >= 2) {
    int remaining = block->count - s;
    // Half as many vertices again leaves room for rounding arcs (4 become 6); the append functions
    // grow the array if that is not enough. The one vertex counted here is filled in by
    // ofs_pc2_run.
    POLYCURVE2* out = pc2_new(remaining * 3 / 2, 1);
    if (!out) break;
    int used = ofs_pc2_run(out, block->vertices + s, remaining, d);
    // A run whose every segment collapsed has no segment: nothing to keep.
    if (out->count < 2 || !dml_append(list, out))
      pc2_free(out);
    else
      ++added;
    // Moving on by at least one vertex guarantees that the loop ends.
    s += used > 0 ? used : 1;
  }
  return added;
}

// --- runs and joints -----------------------------------------------------------------------------------

int ofs_start_pt(double d, PT2* out, const ARC2* seg) {
  ARC2 a = arc2_segment_geometry(seg);
  PT2 derivs[2], res[1];
  // The offset direction comes from the first derivative, so both point and derivative are needed
  // even though only the point (order 0) is asked for.
  arc2_eval(&a, 0, &derivs[0], &derivs[1]);
  if (!geo_offset_derivs(derivs, d, 0, res)) return 0;
  *out = res[0];
  return 1;
}

int ofs_pc2_trim(ARC2* prev, ARC2* next) {
  // Works on copies because prev and next may be views into a vertex array; they are written only
  // once the trim is certain to succeed.
  ARC2 p = arc2_segment_geometry(prev), q = arc2_segment_geometry(next);
  double tp[ISECT_MAX_HITS], tn[ISECT_MAX_HITS];
  PT2 pts[ISECT_MAX_HITS];
  int kinds[ISECT_MAX_HITS];
  int n = isect_bulge_bulge(&p, &q, tp, tn, pts, kinds);
  if (n <= 0) return OFS_TRIM_NONE;
  int k = 0;
  if (n >= 2) {
    // Of the first two hits, take the one that is later on prev and earlier on next, since it cuts
    // least from both. With tp 0.9, 0.4 and tn 0.1, 0.6 that is hit 0; with tp 0.4, 0.9 and the
    // same tn neither hit wins on both, and the trim is ambiguous.
    if (tp[0] > tp[1] && tn[0] < tn[1])
      k = 0;
    else if (tp[1] > tp[0] && tn[1] < tn[0])
      k = 1;
    else
      return OFS_TRIM_AMBIGUOUS;
  }
  // A hit at the start of prev or the end of next would leave that segment without length. Prev is
  // tested first, so its code is returned when both apply.
  if (tp[k] <= g_geo_tol) return OFS_TRIM_AT_PREV_START;
  if (tn[k] >= 1 - g_geo_tol) return OFS_TRIM_AT_NEXT_END;
  ARC2 ps, qs;
  arc2_sub(&p, 0, tp[k], &ps);
  arc2_sub(&q, tn[k], 1, &qs);
  put_geom(prev, ps);
  put_geom(next, qs);
  return OFS_TRIM_DONE;
}

int ofs_pc2_run(POLYCURVE2* out, const PC_VERTEX2* verts, int n, double d) {
  ARC2 first = seg_at(verts, 0);
  PT2 start;
  // Provisional start, replaced by the first segment that survives. If none does, count stays 1
  // and ofs_pc2_block discards the run.
  if (ofs_start_pt(d, &start, &first)) {
    out->vertices[0] = {start.x, start.y, 0};
  } else {
    out->vertices[0] = {verts[0].x, verts[0].y, 0};
  }
  out->count = 1;
  bool have_seg = false;
  // A and B below run from the source vertex to the two offset ends and are |d| long if the
  // segment before was kept, so cross / d2 is the sine of the turn.
  const double d2 = d * d;
  for (int i = 0; i + 1 < n; ++i) {
    ARC2 src = seg_at(verts, i), o;
    // A collapsed segment is skipped, and the next joint links the segments on either side of it.
    if (!arc2_offset_raw(&src, d, &o)) continue;  // the offset radius would not stay positive
    o.point_circle = 0;
    if (!have_seg) {
      // The first segment that survives starts the output.
      out->count = 1;
      out->vertices[0] = {o.p0.x, o.p0.y, 0};
      if (!pc2_append_arc(out, &o)) return i + 1;
      have_seg = true;
      continue;
    }
    PT2 E = last_pt(out), V = {verts[i].x, verts[i].y}, S = o.p0;
    PT2 A = sub(E, V), B = sub(S, V);
    // Travelling along +x and then +y with d = 1, A is (0, -1) and B is (1, 0), so s = 1: a left
    // turn, whose right side is the outer one and opens a gap. With d = -1, s is still 1, but the
    // offsets cross and must be trimmed.
    double s = cross(A, B) / d2;
    bool ok = true;
    // No turn: the ends meet, and the append continues from the existing last vertex, ignoring
    // o.p0.
    if (std::fabs(s) <= g_geo_tol && dot(A, B) > 0) {
      ok = pc2_append_arc(out, &o) != nullptr;
    } else if (std::fabs(s) <= g_geo_tol) {
      // The path doubles back on itself. The last segment (vertex count - 2) is trimmed in place
      // if possible; otherwise an arc leads round to S.
      ARC2* prev = pc2_segment(out, pc2_vertex_count(out) - 2);
      if (ofs_pc2_trim(prev, &o) != OFS_TRIM_DONE) pc2_append_tangent_arc(out, &S);
      ok = pc2_append_arc(out, &o) != nullptr;
    } else if ((s > 0 && d > 0) || (s <= 0 && d <= 0)) {
      // Outer side of the turn: the gap is bridged by an arc tangent to the last segment before o
      // is appended.
      ok = pc2_append_tangent_arc(out, &S) != nullptr && pc2_append_arc(out, &o) != nullptr;
    } else {
      ARC2* prev = pc2_segment(out, pc2_vertex_count(out) - 2);
      int r = ofs_pc2_trim(prev, &o);
      if (r == OFS_TRIM_DONE) {
        o.p0 = last_pt(out);  // the trimmed ends meet at the same point
        ok = pc2_append_arc(out, &o) != nullptr;
      } else if (r == OFS_TRIM_AMBIGUOUS || r == OFS_TRIM_AT_NEXT_END) {
        // Segment i is given up: the next run starts at its end vertex.
        return i + 1;
      } else {
        // Segment i is still usable, so the next run starts at its first vertex and offsets it
        // again as the head of a new piece.
        return i;
      }
    }
    if (!ok) return i + 1;
  }
  // Closing joint of a closed run.
  PT2 v0 = {verts[0].x, verts[0].y}, vn = {verts[n - 1].x, verts[n - 1].y};
  // Reached only if no joint broke the run; the same test on s then decides between arc and trim
  // for the last end E and the first vertex F.
  if (have_seg && pt2_coincide(&v0, &vn)) {
    PT2 E = last_pt(out), F = {out->vertices[0].x, out->vertices[0].y};
    double s = cross(sub(E, v0), sub(F, v0)) / d2;
    if (std::fabs(s) > g_geo_tol) {
      if ((s > 0 && d > 0) || (s <= 0 && d <= 0)) {
        // The rounding arc turns the way the offset side does: counter-clockwise only for
        // d > 0, so that an outward offset of a clockwise shape gets the short arc.
        ARC2 arc;
        if (arc2_from_centre(&E, &F, &v0, d > 0 ? 1 : 0, &arc)) {
          arc.point_circle = 0;
          pc2_append_arc(out, &arc);
        }
      } else if (pc2_vertex_count(out) >= 3) {
        ARC2* last = pc2_segment(out, pc2_vertex_count(out) - 2);
        ARC2* head = pc2_segment(out, 0);
        ofs_pc2_trim(last, head);
      }
    }
  }
  return n;
}
