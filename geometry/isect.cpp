// Curve/curve intersection. See isect.h.
//
// isect_curves: box test -> isect_curves_by_type (kernels of isect_kernel.h into a
// temporary list, merged by isect_add) -> coincidence resolved into overlap ends -> range
// filter. Polycurves go segment by segment through the bulge kernels.
#include "geometry/isect.h"

#include <algorithm>
#include <cmath>

#include "geometry/isect_kernel.h"
#include "geometry/vec_ops.h"

// Finds where two plane curves, or a polycurve and itself, meet, and appends a block-allocated
// record for each hit to the caller's list, to be released with this function. The stages pass on
// counts, not positions: each takes the last n records as its own, so a count must be lowered with
// every record removed and nothing may be appended in between. A negative count means that a line
// or arc kernel found no separate points, and isect_curves then tries an overlap analysis. The
// queries at the end give middle, closure, segments, length and extremes of a curve.
void isect_rec_free(void* r) { geo_block_free(r, sizeof(CURVE_ISECT)); }

namespace {

// The higher the kind, the looser the match, as the root of that order: with g_geo_tol at 1e-6,
// kind 2 gives 1e-3 and kind 3 gives 1e-2. Kinds of 1 and below, negative ones included, use the
// plain tolerance.
double parm_tol(int kind_a, int kind_b) {
  int e = std::max(kind_a, kind_b);
  if (e <= 1) return g_geo_tol;
  if (e == 2) return std::sqrt(g_geo_tol);
  return std::pow(g_geo_tol, 1.0 / e);
}

CURVE_ISECT* rec(DML_NODE* n) { return static_cast<CURVE_ISECT*>(dml_record(n)); }

// The node of the n-th last record (n >= 1), or the first node when the list is shorter.
DML_NODE* last_n(DML_LIST* list, int n) {
  DML_NODE* node = dml_last(list);
  for (int i = 1; i < n && node && dml_prev(node); ++i) node = dml_prev(node);
  // For n = 0 the loop leaves the last node, which belongs to an earlier caller, so null is
  // returned instead.
  return n > 0 ? node : nullptr;
}

// Moves every record of src to the end of dst and frees src; returns how many moved.
int move_all(DML_LIST* src, DML_LIST* dst) {
  int moved = 0;
  for (DML_NODE* n = dml_first(src); n; n = dml_next(n)) {
    // A record that cannot be appended has no owner any more and is freed here.
    if (dml_append(dst, dml_record(n)))
      ++moved;
    else
      isect_rec_free(dml_record(n));
  }
  // dst now holds the same record pointers, so only the source list goes, without isect_rec_free.
  dml_free(src);
  return moved;
}

int piece_on(const CURVE2* c, double t) {
  return c->type == CRV_LINE ? 1 : geo_ops::piece_of(t);
}

// Calls f with each block, the number of its first segment and the block's index, header block
// first. A block of count vertices has count - 1 segments, so blocks of 4 and 3 vertices start at
// 0 and 3. The numbering relies on each block beginning with the vertex on which the previous one
// ended; max keeps an empty block from moving it back.
template <class F>
void for_each_block(const POLYCURVE2* pc, F f) {
  const PC_BLOCK* head = pc2_header_block(pc);
  int first = 0, index = 0;
  f(head, first, index++);
  first += std::max(head->count - 1, 0);
  for (DML_NODE* n = dml_first(pc->blocks); n; n = dml_next(n)) {
    const PC_BLOCK* b = static_cast<const PC_BLOCK*>(dml_record(n));
    f(b, first, index++);
    first += std::max(b->count - 1, 0);
  }
}

// Reads vertex i and the data after it as one ARC2, which ties the layout of the vertex array to
// that of ARC2. i + 1 must be below the block's count, as the loops here ensure.
const ARC2* block_seg(const PC_BLOCK* b, int i) {
  return reinterpret_cast<const ARC2*>(&b->vertices[i]);
}

// Line/arc pairs: kernel hits to records, with the seam and order rules.
int add_line_arc(const CURVE2* c1, const CURVE2* c2, DML_LIST* tmp) {
  bool arc_first = c1->type == CRV_ARC;
  const CURVE2* lc = arc_first ? c2 : c1;
  const CURVE2* ac = arc_first ? c1 : c2;
  double tl[ISECT_MAX_HITS], ta[ISECT_MAX_HITS];
  PT2 pts[ISECT_MAX_HITS];
  int kinds[ISECT_MAX_HITS], near[ISECT_MAX_HITS];
  const LINE2* line = static_cast<const LINE2*>(lc->geometry);
  const ARC2* arc = static_cast<const ARC2*>(ac->geometry);
  // A straight arc on the line: the ends of the common stretch over both ranges (the
  // kernel would give them over [0, 1], and the range filter would lose a clipped end).
  int n = isect_line_on_straight_arc(line, lc->start.t, lc->end.t, arc, ac->start.t, ac->end.t,
                                     tl, ta, pts, kinds);
  // Zero is also an answer: the arc is straight and on the line, but the ranges share nothing.
  // Only a negative value leads to the general kernel.
  if (n >= 0) {
    for (int i = 0; i < n; ++i) near[i] = 0;
  } else {
    n = isect_line_arc(line, arc, tl, ta, pts, kinds, near);
  }
  if (n < 0) return n;
  // Parameters 0 and 2 are the same point of the full circle. When the range starts after 0 and
  // runs to 2, such as 0.5 to 2, a hit reported at 0 would fall to the range filter, so it is
  // renamed 2. This comes before the sorting, which needs the final values.
  if (ac->start.t > g_geo_tol && ac->end.t >= 2 - g_geo_tol)
    for (int i = 0; i < n; ++i)
      if (std::fabs(ta[i]) <= g_geo_len_tol) ta[i] = 2;
  // Two hits are put in order of the first curve's parameter when that is the arc. All five arrays
  // have to be swapped together, because entry i of each describes the same hit.
  if (arc_first && n == 2 && ta[0] > ta[1]) {
    std::swap(tl[0], tl[1]);
    std::swap(ta[0], ta[1]);
    std::swap(pts[0], pts[1]);
    std::swap(kinds[0], kinds[1]);
    std::swap(near[0], near[1]);
  }
  int added = 0;
  for (int i = 0; i < n; ++i) {
    CURVE_PARM pl{tl[i], 1}, pa{ta[i], geo_ops::piece_of(ta[i])};
    added += arc_first ? isect_add(tmp, &pa, &pl, &pts[i], 0, kinds[i], near[i])
                       : isect_add(tmp, &pl, &pa, &pts[i], 0, kinds[i], near[i]);
  }
  // May be less than n, since isect_add merges duplicates and refuses non-finite hits.
  return added;
}

// Returns the number of records really added. near may be null, as in the overlap case, and then
// counts as 0.
int add_hits(const CURVE2* c1, const CURVE2* c2, int n, const double* t1, const double* t2,
             const PT2* pts, const int* kinds, const int* near, DML_LIST* tmp) {
  int added = 0;
  for (int i = 0; i < n; ++i) {
    CURVE_PARM p1{t1[i], piece_on(c1, t1[i])}, p2{t2[i], piece_on(c2, t2[i])};
    added += isect_add(tmp, &p1, &p2, &pts[i], 0, kinds[i], near ? near[i] : 0);
  }
  return added;
}

// Lowers *n along with the list, so the next call still finds the right tail. On an open curve the
// end is a point of its own and its hits stay.
void drop_closure_of(const CURVE2* c, int which, int* n, DML_LIST* list) {
  if (cv2_is_closed(c)) *n -= isect_drop_closure(which, *n, &c->end, list);
}

}  // namespace

// --- record lists -------------------------------------------------------------------------------

int isect_add(DML_LIST* list, const CURVE_PARM* parm1, const CURVE_PARM* parm2, const PT2* pt,
              double aux, int kind, int near) {
  // A NaN would make the > tests below false and so pass for a duplicate of the first record.
  if (!std::isfinite(parm1->t) || !std::isfinite(parm2->t) || !std::isfinite(pt->x) ||
      !std::isfinite(pt->y))
    return 0;
  for (DML_NODE* n = dml_first(list); n; n = dml_next(n)) {
    CURVE_ISECT* r = rec(n);
    // The tolerance follows the higher kind of the pair, so a new hit may merge with one record
    // and not with another equally near. Both parameters must agree; two passes through one point
    // at different parameters stay separate.
    double tol = parm_tol(kind, r->kind);
    if (std::fabs(parm1->t - r->parm1.t) > tol || std::fabs(parm2->t - r->parm2.t) > tol)
      continue;
    // The stored hit gives way to one of negative kind, or to one with a smaller aux. The record
    // is overwritten in place, so its position in the list stays.
    if ((kind < 0 && r->kind > 0) || aux < r->aux) {
      r->x = pt->x;
      r->y = pt->y;
      r->parm1 = *parm1;
      r->parm2 = *parm2;
      r->kind = kind;
      r->aux = aux;
    }
    // A merged hit counts as 0, so callers' sums match the number of records in the list.
    return 0;
  }
  CURVE_ISECT* r = static_cast<CURVE_ISECT*>(geo_block_alloc(sizeof(CURVE_ISECT)));
  if (!r) return 0;
  r->x = pt->x;
  r->y = pt->y;
  r->aux = aux;
  r->parm1 = *parm1;
  r->parm2 = *parm2;
  r->kind = kind;
  r->near_tangent = near;
  if (!dml_append(list, r)) {
    isect_rec_free(r);
    return 0;
  }
  return 1;
}

// Compares only with the last n records, the caller's own, so hits from earlier curves are never
// merged. Agreement in one parameter is enough, unlike in isect_add. A line through the vertex
// between segments 2 and 3 is found at 2 + 1 and at 3 + 0, both 3, and stored once.
int isect_add_unique(double t1, int piece1, double t2, int piece2, const PT2* pt, int kind,
                     DML_LIST* list, int n) {
  if (!std::isfinite(t1) || !std::isfinite(t2) || !std::isfinite(pt->x) || !std::isfinite(pt->y))
    return 0;
  int i = 0;
  for (DML_NODE* node = last_n(list, n); node && i < n; node = dml_next(node), ++i) {
    CURVE_ISECT* r = rec(node);
    if (std::fabs(t1 - r->parm1.t) <= g_geo_len_tol || std::fabs(t2 - r->parm2.t) <= g_geo_len_tol) {
      // The record keeps its position but takes over a negative kind, so that mark is not lost
      // with the duplicate.
      if (kind < 0) r->kind = kind;
      return 0;
    }
  }
  CURVE_PARM p1{t1, piece1}, p2{t2, piece2};
  CURVE_ISECT* r = static_cast<CURVE_ISECT*>(geo_block_alloc(sizeof(CURVE_ISECT)));
  if (!r) return 0;
  r->x = pt->x;
  r->y = pt->y;
  r->aux = 0;
  r->parm1 = p1;
  r->parm2 = p2;
  r->kind = kind;
  r->near_tangent = 0;
  if (!dml_append(list, r)) {
    isect_rec_free(r);
    return 0;
  }
  return 1;
}

void isect_swap_parms(DML_LIST* list, int n) {
  int i = 0;
  for (DML_NODE* node = last_n(list, n); node && i < n; node = dml_next(node), ++i)
    std::swap(rec(node)->parm1, rec(node)->parm2);
}

// On a closed curve the end is the start point again, so hits there are removed. Records of
// negative kind stay. i counts the records visited, not those kept, so the walk covers exactly the
// n it was given.
int isect_drop_closure(int which, int n, const CURVE_PARM* end, DML_LIST* list) {
  int dropped = 0, i = 0;
  DML_NODE* node = last_n(list, n);
  while (node && i < n) {
    // Fetched before the node can be removed.
    DML_NODE* next = dml_next(node);
    CURVE_ISECT* r = rec(node);
    const CURVE_PARM& p = which == 1 ? r->parm1 : r->parm2;
    // Pieces at a range end differ between sources, so only t is compared.
    if (r->kind > 0 && std::fabs(p.t - end->t) <= g_geo_tol) {
      dml_remove_node(list, node);
      isect_rec_free(r);
      ++dropped;
    }
    node = next;
    ++i;
  }
  return dropped;
}

// --- polycurve loops ------------------------------------------------------------------------------

int isect_pc2_line(const POLYCURVE2* pc, const LINE2* line, DML_LIST* list) {
  int added = 0;
  for_each_block(pc, [&](const PC_BLOCK* b, int first, int) {
    for (int i = 0; i + 1 < b->count; ++i) {
      double ta[ISECT_MAX_HITS], tl[ISECT_MAX_HITS];
      PT2 pts[ISECT_MAX_HITS];
      int kinds[ISECT_MAX_HITS];
      // The kernel's parameters run along one segment. Adding the segment number makes them curve
      // parameters: 0.25 on segment 1 of a block that starts at 3 becomes 4.25.
      int m = isect_bulge_line(block_seg(b, i), line, ta, tl, pts, kinds);
      for (int k = 0; k < m; ++k)
        added += isect_add_unique(first + i + ta[k], i, tl[k], 1, &pts[k], kinds[k], list, added);
    }
  });
  return added;
}

// With with_complement the rest of the circle is tested too, and its parameters are shifted by 1
// so that the full circle runs from 0 to 2: 0.25 on the complement becomes 1.25. isect_curves
// later cuts the hits down to the arc's range. A nearly straight arc has no useful complement and
// is tested alone.
int isect_pc2_arc(const POLYCURVE2* pc, const ARC2* arc, int with_complement, DML_LIST* list) {
  ARC2 comp;
  bool has_comp = with_complement && std::fabs(4 * arc->bulge) > g_geo_tol &&
                  arc2_complement(arc, &comp);
  int added = 0;
  for_each_block(pc, [&](const PC_BLOCK* b, int first, int) {
    for (int i = 0; i + 1 < b->count; ++i) {
      for (int side = 0; side < (has_comp ? 2 : 1); ++side) {
        const ARC2* other = side ? &comp : arc;
        double ta[ISECT_MAX_HITS], tb[ISECT_MAX_HITS];
        PT2 pts[ISECT_MAX_HITS];
        int kinds[ISECT_MAX_HITS];
        int m = isect_bulge_bulge(block_seg(b, i), other, ta, tb, pts, kinds);
        // A segment on the arc's circle: the ends of the common stretch.
        if (m < 0) m = isect_bulge_overlap(block_seg(b, i), other, ta, tb, pts, kinds);
        for (int k = 0; k < m; ++k)
          added += isect_add_unique(first + i + ta[k], i, tb[k] + side, side, &pts[k], kinds[k],
                                    list, added);
      }
    }
  });
  return added;
}

// Passing the same polycurve twice turns on the self test, recognised by pointer and not by equal
// geometry.
int isect_pc2_pc2(const POLYCURVE2* pc1, const POLYCURVE2* pc2, DML_LIST* list) {
  bool self = pc1 == pc2;
  int added = 0;
  for_each_block(pc1, [&](const PC_BLOCK* b1, int f1, int k1) {
    for_each_block(pc2, [&](const PC_BLOCK* b2, int f2, int k2) {
      // For one curve the block pairs (k1, k2) and (k2, k1) hold the same hits, so only the first
      // order is tested.
      if (self && k2 < k1) return;
      bool same_block = self && k1 == k2;
      for (int i = 0; i + 1 < b1->count; ++i) {
        // Within one block only later segments are paired, which also keeps a segment from being
        // compared with itself.
        for (int j = same_block ? i + 1 : 0; j + 1 < b2->count; ++j) {
          double ta[ISECT_MAX_HITS], tb[ISECT_MAX_HITS];
          PT2 pts[ISECT_MAX_HITS];
          int kinds[ISECT_MAX_HITS];
          int m = isect_bulge_bulge(block_seg(b1, i), block_seg(b2, j), ta, tb, pts, kinds);
          // A negative count means the two segments give no separate points, so the ends of their
          // common stretch are taken.
          if (m < 0)
            m = isect_bulge_overlap(block_seg(b1, i), block_seg(b2, j), ta, tb, pts, kinds);
          for (int k = 0; k < m; ++k) {
            double t1 = f1 + i + ta[k], t2 = f2 + j + tb[k];
            // Neighbouring segments always meet at their shared vertex: the end of segment 0 and
            // the start of segment 1 both give 1. That is no self-intersection.
            if (self && std::fabs(t1 - t2) <= g_geo_len_tol) continue;
            added += isect_add_unique(t1, i, t2, j, &pts[k], kinds[k], list, added);
          }
        }
      }
    });
  });
  return added;
}

int isect_pc2_self(const POLYCURVE2* pc, DML_LIST* list) { return isect_pc2_pc2(pc, pc, list); }

// --- intersection ----------------------------------------------------------------------------------

int isect_curves_by_type(const CURVE2* c1, const CURVE2* c2, DML_LIST* list) {
  // Hits are collected apart, so a negative result leaves the caller's list as it was, and merging
  // never touches records that were there before.
  DML_LIST* tmp = dml_create();
  if (!tmp) return 0;
  int n = 0;
  int t1 = c1->type, t2 = c2->type;
  const void* g1 = c1->geometry;
  const void* g2 = c2->geometry;
  double a[ISECT_MAX_HITS], b[ISECT_MAX_HITS];
  PT2 pts[ISECT_MAX_HITS];
  int kinds[ISECT_MAX_HITS], near[ISECT_MAX_HITS];
  if (t1 == CRV_LINE && t2 == CRV_LINE) {
    n = isect_line_line(static_cast<const LINE2*>(g1), static_cast<const LINE2*>(g2), a, b, pts,
                        kinds, near);
    if (n > 0) n = add_hits(c1, c2, n, a, b, pts, kinds, near, tmp);
  } else if ((t1 == CRV_LINE && t2 == CRV_ARC) || (t1 == CRV_ARC && t2 == CRV_LINE)) {
    n = add_line_arc(c1, c2, tmp);
  } else if (t1 == CRV_ARC && t2 == CRV_ARC) {
    n = isect_arc_arc(static_cast<const ARC2*>(g1), static_cast<const ARC2*>(g2), a, b, pts,
                      kinds, near);
    if (n > 0) n = add_hits(c1, c2, n, a, b, pts, kinds, near, tmp);
  } else if (t2 == CRV_POLYCURVE && (t1 == CRV_LINE || t1 == CRV_ARC)) {
    const POLYCURVE2* pc = static_cast<const POLYCURVE2*>(g2);
    n = t1 == CRV_LINE ? isect_pc2_line(pc, static_cast<const LINE2*>(g1), tmp)
                       : isect_pc2_arc(pc, static_cast<const ARC2*>(g1), 1, tmp);
    // The polycurve kernels put the polycurve's parameter first, while here it is the second
    // curve. The swap has to come before the closure test, which looks at the second parameter.
    isect_swap_parms(tmp, n);
    drop_closure_of(c2, 2, &n, tmp);
  } else if (t1 == CRV_POLYCURVE && (t2 == CRV_LINE || t2 == CRV_ARC)) {
    const POLYCURVE2* pc = static_cast<const POLYCURVE2*>(g1);
    n = t2 == CRV_LINE ? isect_pc2_line(pc, static_cast<const LINE2*>(g2), tmp)
                       : isect_pc2_arc(pc, static_cast<const ARC2*>(g2), 1, tmp);
    drop_closure_of(c1, 1, &n, tmp);
  } else if (t1 == CRV_POLYCURVE && t2 == CRV_POLYCURVE) {
    n = isect_pc2_pc2(static_cast<const POLYCURVE2*>(g1), static_cast<const POLYCURVE2*>(g2),
                      tmp);
    drop_closure_of(c1, 1, &n, tmp);
    drop_closure_of(c2, 2, &n, tmp);
  }
  // Only pairs of lines and arcs can get here; the polycurve loops return counts of added records.
  if (n < 0) {
    dml_free_with(tmp, isect_rec_free);
    return n;
  }
  return move_all(tmp, list);
}

// The same object twice means a self-intersection test. Otherwise the boxes are compared first, so
// cv2_update_box must have run after a change of range, or hits may be missed.
int isect_curves(const CURVE2* c1, const CURVE2* c2, DML_LIST* list) {
  if (c1 == c2) return isect_curve_self(c1, list);
  if (!box2_overlap(&c1->box, &c2->box)) return 0;
  int n = isect_curves_by_type(c1, c2, list);
  // Two lines or two arcs with no separate points may still share a stretch. The overlap analysis
  // receives both ranges itself, so its records are returned without the filter below.
  if (n == -1 && c1->type == c2->type && (c1->type == CRV_LINE || c1->type == CRV_ARC)) {
    double a[ISECT_MAX_HITS], b[ISECT_MAX_HITS];
    PT2 pts[ISECT_MAX_HITS];
    int kinds[ISECT_MAX_HITS];
    int m = c1->type == CRV_LINE
                ? isect_line_overlap(static_cast<const LINE2*>(c1->geometry), c1->start.t,
                                     c1->end.t, static_cast<const LINE2*>(c2->geometry),
                                     c2->start.t, c2->end.t, a, b, pts, kinds)
                : isect_arc_arc_overlap(static_cast<const ARC2*>(c1->geometry), c1->start.t,
                                        c1->end.t, static_cast<const ARC2*>(c2->geometry),
                                        c2->start.t, c2->end.t, a, b, pts, kinds);
    DML_LIST* tmp = dml_create();
    if (!tmp) return 0;
    add_hits(c1, c2, m, a, b, pts, kinds, nullptr, tmp);
    return move_all(tmp, list);
  }
  if (n <= 0) return n;
  // Range filter over the n records just appended.
  int kept = n, i = 0;
  DML_NODE* node = last_n(list, n);
  while (node && i < n) {
    DML_NODE* next = dml_next(node);
    CURVE_ISECT* r = rec(node);
    // The kernels work on whole elements, while a curve may use only part of one. A hit at 0.8 on
    // a line trimmed to 0 to 0.5 is removed here; the tolerance keeps hits right at the range
    // ends.
    bool in1 = r->parm1.t >= c1->start.t - g_geo_tol && r->parm1.t <= c1->end.t + g_geo_tol;
    bool in2 = r->parm2.t >= c2->start.t - g_geo_tol && r->parm2.t <= c2->end.t + g_geo_tol;
    if (!in1 || !in2) {
      dml_remove_node(list, node);
      isect_rec_free(r);
      --kept;
    }
    node = next;
    ++i;
  }
  return kept;
}

// A line or arc cannot cross itself, so these, like null, give 0.
int isect_curve_self(const CURVE2* c, DML_LIST* list) {
  if (!c || c->type != CRV_POLYCURVE) return 0;
  int n = isect_pc2_self(static_cast<const POLYCURVE2*>(c->geometry), list);
  // On a closed polycurve the first and last segments meet at the closing vertex, which the test
  // for neighbours misses because the parameters are 0 and the segment count. The later segment is
  // always second, so which is 2.
  drop_closure_of(c, 2, &n, list);
  return n;
}

// --- curve queries ------------------------------------------------------------------------------------

void cv2_mid_parm(const CURVE2* c, CURVE_PARM* out) {
  out->t = (c->start.t + c->end.t) / 2;
  out->piece = (c->start.piece + c->end.piece) / 2;
  cv2_parm_piece(c, out);
}

// dir = -1 gives the tangent for travel against the parameter; other values leave it as it is. It
// is flipped only if the evaluation succeeded and tan is not null.
int cv2_mid_pt_tan(const CURVE2* c, int dir, PT2* pt, PT2* tan) {
  CURVE_PARM m;
  cv2_mid_parm(c, &m);
  int ok = cv2_eval_tan(c, &m, pt, tan);
  if (ok && tan && dir == -1) {
    tan->x = -tan->x;
    tan->y = -tan->y;
  }
  return ok;
}

// A range of no length counts as closed for every type, even a line. Otherwise an arc must cover
// its full circle from 0 to 2, and a polycurve must end where it starts.
int cv2_is_closed(const CURVE2* c) {
  if (std::fabs(c->end.t - c->start.t) <= g_geo_tol) return 1;
  if (c->type == CRV_ARC) return c->start.t <= g_geo_tol && c->end.t >= 2 - g_geo_tol;
  if (c->type == CRV_POLYCURVE) {
    PT2 a, b;
    if (!cv2_start_pt(c, &a) || !cv2_end_pt(c, &b)) return 0;
    return pt2_coincide(&a, &b);
  }
  return 0;
}

// i counts from the segment in which the curve's range starts, not from the start of the
// polycurve. The difference is taken in 64 bits so that extreme piece values cannot overflow. The
// caller owns the returned curve.
CURVE2* cv2_segment(const CURVE2* c, int i) {
  if (!c || c->type != CRV_POLYCURVE || i < 0 ||
      i > static_cast<int64_t>(c->end.piece) - c->start.piece)
    return nullptr;
  int j = c->start.piece + i;
  PT2 p0, p1;
  double bulge;
  if (!pc2_segment_get(static_cast<const POLYCURVE2*>(c->geometry), j, &p0, &p1, &bulge))
    return nullptr;
  bool line = std::fabs(bulge) <= g_geo_tol;
  CURVE2* s = line ? cv2_new_line(&p0, &p1) : cv2_new_arc_bulge(&p0, &p1, bulge);
  if (!s) return nullptr;
  // The first and last segments take over the trimming of the range: a start at 2.3 in piece 2
  // becomes 0.3, an end at 5.6 in piece 5 becomes 0.6. If the range lies in one segment, both
  // apply.
  if (j == c->start.piece) {
    s->start.t = c->start.t - c->start.piece;
    s->start.piece = line ? 1 : 0;
  }
  if (j == c->end.piece) {
    s->end.t = c->end.t - c->end.piece;
    // A line that ends before its end point has piece 1 there, and piece 2 when it reaches it.
    if (line) s->end.piece = s->end.t < 1 - g_geo_tol ? 1 : 2;
    else s->end.piece = 0;
  }
  // The ends were changed after construction, so the box has to be computed again.
  cv2_update_box(s);
  if (!std::isfinite(s->start.t) || !std::isfinite(s->end.t) || !geo_ops::finite(s->box)) {
    cv2_free(s);  // a non-finite range
    return nullptr;
  }
  return s;
}

double cv2_length(const CURVE2* c) {
  switch (c->type) {
    case CRV_LINE:
      return ln2_length(static_cast<const LINE2*>(c->geometry), c->start.t, c->end.t);
    case CRV_ARC:
      return arc2_length_ext(static_cast<const ARC2*>(c->geometry), c->start.t, c->end.t);
    case CRV_POLYCURVE:
      return pc2_length(static_cast<const POLYCURVE2*>(c->geometry), c->start.t, c->end.t);
    default:
      return 0;
  }
}

// Lines add nothing, since a straight piece has its extremes at its ends.
int cv2_axis_extremes(const CURVE2* c, int axis, DML_LIST* list) {
  if (c->type == CRV_ARC)
    return arc2_axis_extremes(static_cast<const ARC2*>(c->geometry), c->start.t, c->end.t, axis,
                              list);
  if (c->type == CRV_POLYCURVE)
    return pc2_axis_extremes(static_cast<const POLYCURVE2*>(c->geometry), c->start.t, c->end.t,
                             axis, list);
  return 0;
}
