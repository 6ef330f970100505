// Operations on whole 3D curves and the line, polycurve and arc-segment code behind them.
//
// Sections: block walking, LINE3, POLYCURVE3, arc segment pick, curve operations, arc
// queries.
#include "geometry/cv3_ops.h"

#include <cmath>
#include <limits>

#include "geometry/arc2.h"
#include "geometry/arc3.h"
#include "geometry/solve.h"
#include "geometry/vec_ops.h"

namespace {

// --- block walking -----------------------------------------------------------------------------

// Segments of a block; an empty block has none.
int block_segments(const PC_BLOCK3* b) { return b->count > 1 ? b->count - 1 : 0; }

// Calls fn(block, first global segment number) for the header and every continuation block
// in order until fn returns true; returns whether it did.
template <class Fn>
bool for_each_block(const POLYCURVE3* pc, Fn fn) {
  // A header of 4 vertices, an empty block and a block of 3 hold 3, 0 and 2 segments, so fn sees
  // first = 0, 3 and 3. An empty block thus carries the same number as the block after it.
  int first = 0;
  const PC_BLOCK3* h = pc3_header_block(pc);
  if (fn(h, first)) return true;
  first += block_segments(h);
  for (DML_NODE* n = dml_first(pc->blocks); n; n = dml_next(n)) {
    auto* b = static_cast<const PC_BLOCK3*>(dml_record(n));
    if (fn(b, first)) return true;
    first += block_segments(b);
  }
  return false;
}

// Unlike for_each_block this has no early stop and passes no segment numbers, because its users
// change or inspect the whole polycurve whatever its used range is.
template <class Fn>
void for_each_block_mut(POLYCURVE3* pc, Fn fn) {
  fn(pc3_header_block(pc));
  for (DML_NODE* n = dml_first(pc->blocks); n; n = dml_next(n))
    fn(static_cast<PC_BLOCK3*>(dml_record(n)));
}

int total_segments(const POLYCURVE3* pc) { return pc3_vertex_count(pc) - 1; }

// The sum is never below the Euclidean length and at most sqrt(3) times it, so it serves as a
// cheap size test. A NaN component makes the sum NaN, which is why callers write !(l1(dir) > 0)
// instead of l1(dir) <= 0.
double l1(const PT3* v) { return std::fabs(v->x) + std::fabs(v->y) + std::fabs(v->z); }

// Each component is tested on its own. A NaN fails its comparison, so such a bulge vector counts
// as curved.
int straight_within(const PT3* w, double tol) {
  return std::fabs(w->x) <= tol && std::fabs(w->y) <= tol && std::fabs(w->z) <= tol;
}

// The last vertex is left out because its bulge vector belongs to no segment and may hold any
// value. A block of 0 or 1 vertices counts as straight.
int block_is_straight(const PC_BLOCK3* b) {
  for (int i = 0; i + 1 < b->count; ++i)
    if (!straight_within(&b->vertices[i].bulge_vec, g_geo_len_tol)) return 0;
  return 1;
}

// These casts check nothing; the caller must have tested the type and a non-null geometry first.
const LINE3* as_line(const CURVE3* c) { return static_cast<const LINE3*>(c->geometry); }
const ARC3* as_arc(const CURVE3* c) { return static_cast<const ARC3*>(c->geometry); }
const POLYCURVE3* as_pc(const CURVE3* c) { return static_cast<const POLYCURVE3*>(c->geometry); }

int has_geometry(const CURVE3* c, int type) { return c && c->type == type && c->geometry; }

// Part of local segment j of [a, b] in that segment's parameters; false when none.
bool segment_part(double a, double b, int j, double* lo, double* hi) {
  *lo = std::fmax(a - j, 0.0);
  *hi = std::fmin(b - j, 1.0);
  // Touching ranges count. For [2, 3], segment 2 gives 0 to 1, while segment 1 gives lo = hi = 1
  // and segment 3 gives lo = hi = 0. pc3_box keeps such single points, which lie on the curve;
  // pc3_length drops them.
  return *lo <= *hi;
}

}  // namespace

// --- LINE3 -----------------------------------------------------------------------------------------

void ln3_derivs(const LINE3* line, double t, int n, PT3* out) {
  if (n < 0) return;
  // The weighted form returns p0 exactly at t = 0 and p1 exactly at t = 1, which p0 + t * (p1 -
  // p0) does not guarantee after rounding.
  pt3_set((1 - t) * line->p0.x + t * line->p1.x, (1 - t) * line->p0.y + t * line->p1.y,
          (1 - t) * line->p0.z + t * line->p1.z, &out[0]);
  if (n >= 1) pt3_sub(&line->p1, &line->p0, &out[1]);
  for (int i = 2; i <= n; ++i) pt3_zero(&out[i]);
}

// A line has its extremes at the ends of the range, so two points are enough, and a and b may come
// in either order.
void ln3_box(const LINE3* line, double a, double b, BOX3* box) {
  PT3 p;
  ln3_derivs(line, a, 0, &p);
  box3_from_pt(box, &p);
  ln3_derivs(line, b, 0, &p);
  box3_extend(box, &p);
}

// The parameter runs at constant speed: a line from (0, 0, 0) to (3, 4, 0) over [0.5, 1] gives 5 *
// 0.5 = 2.5. The result is negative when b < a.
double ln3_length(const LINE3* line, double a, double b) {
  return pt3_dist(&line->p0, &line->p1) * (b - a);
}

// Crossing with dir removes the part along the sight line, so the s that makes (e - s * d) x dir
// shortest is the closest approach. For the line (0, 0, 0) to (10, 0, 0), p = (4, 1, 5) and dir =
// (0, 0, -1), X = (0, 10, 0) and Y = (-1, 4, 0), giving s = 40 / 100 = 0.4 and a remainder of
// length 1. The cross products scale with dir, so found is a plain distance only for a dir of unit
// length.
int ln3_pick(const LINE3* line, double a, double b, const PT3* p, const PT3* dir, double dist,
             double* parm, double* found) {
  if (!(l1(dir) > 0)) return 0;  // no line of sight
  PT3 d, e, X, Y;
  pt3_sub(&line->p1, &line->p0, &d);
  pt3_sub(p, &line->p0, &e);
  pt3_cross(&d, dir, &X);
  pt3_cross(&e, dir, &Y);
  double u = dist * l1(dir);
  double s;
  // The line is seen end-on or has almost no length, so X is too small to divide by. The middle of
  // the range stands for the whole line, and Y still measures the offset of p0.
  if (l1(&X) <= u) {
    s = (a + b) / 2;
  } else {
    s = pt3_dot(&X, &Y) / pt3_dot(&X, &X);
    pt3_set(Y.x - s * X.x, Y.y - s * X.y, Y.z - s * X.z, &Y);
  }
  if (l1(&Y) > u) return 0;
  double dl1 = l1(&d);
  // m is dist expressed in the line's parameter, so a hit may lie slightly outside [a, b], and s
  // is then returned unclamped. A line of zero length gets an infinite margin, since its parameter
  // carries no position.
  double m = dl1 > 0 ? dist / dl1 : std::numeric_limits<double>::infinity();
  if (!(s >= a - m && s <= b + m)) return 0;  // also NaN
  const double f = pt3_length(&Y);
  if (!std::isfinite(s) || !std::isfinite(f)) return 0;
  if (parm) *parm = s;
  if (found) *found = f;
  return 1;
}

// --- POLYCURVE3 ------------------------------------------------------------------------------------

// t is clamped into [0, n - 1] so that the output is always written.
int pc3_derivs(const POLYCURVE3* pc, double t, int n, PT3* out) {
  if (n < 0) return 1;
  // ok becomes 0 for a t that is negative, NaN or beyond the last vertex, but the walk goes on
  // with the clamped t so that out still gets values.
  int ok = t >= 0;
  int total = total_segments(pc);
  if (!(t >= 0)) t = 0;  // also NaN
  if (t > total + g_geo_tol) {
    t = total;
    ok = 0;
  }
  if (total <= 0) {  // a single vertex: its point, zero derivatives
    for (int i = 0; i <= n; ++i) pt3_zero(&out[i]);
    PT3 p;
    if (!pc3_start_pt(pc, &p)) return 0;
    out[0] = p;
    return ok;
  }
  // A parameter on an inner vertex belongs to the segment that ends there: t = 2 gives s = 1 and
  // local = 1. This decides which derivative is reported at a corner. The two clamps keep t = 0 in
  // the first segment and the end in the last one.
  int s = static_cast<int>(t - g_geo_tol);
  if (s < 0) s = 0;
  if (s > total - 1) s = total - 1;
  double local = t - s;
  int res = ok;
  for_each_block(pc, [&](const PC_BLOCK3* b, int first) {
    int k = block_segments(b);
    // An empty block has k = 0 and can never match, so sharing its first number with the next
    // block does no harm.
    if (s < first || s >= first + k) return false;
    ARC3 seg;
    pc3_block_segment(b, s - first, &seg);
    if (!arc3_derivs(&seg, local, n, out)) res = 0;
    return true;
  });
  return res;
}

// Any of the three outputs may be null. When i is past the last segment no block matches, the walk
// ends and the result is 0 with the outputs untouched.
int pc3_segment(const POLYCURVE3* pc, int i, PT3* p0, PT3* p1, PT3* w) {
  if (i < 0) return 0;
  return for_each_block(pc, [&](const PC_BLOCK3* b, int first) {
    int k = block_segments(b);
    if (i < first || i >= first + k) return false;
    ARC3 seg;
    pc3_block_segment(b, i - first, &seg);
    if (p0) *p0 = seg.p0;
    if (p1) *p1 = seg.p1;
    if (w) *w = seg.bulge_vec;
    return true;
  });
}

namespace {

// The part of one block within [a, b] (global parameters; the block's first segment is s)
// into dst, which has room for the block's count vertices. Returns the vertex count of the
// part, 0 when there is none.
int block_sub(const PC_BLOCK3* src, int s, double a, double b, PC_VERTEX3* dst) {
  // For a block of 5 vertices with s = 3 and the range [3.5, 6.25], e = 0.5 and f = 3.25, so i0 =
  // 0 and i1 = 3. The part is the second half of segment 0, vertices 1 and 2 copied whole, and the
  // first quarter of segment 3: 5 vertices. It never needs more than count, the room the caller
  // provides.
  int k = src->count;
  if (k <= 1) return 0;
  double e = std::fmax(a - s, 0.0), f = std::fmin(b - s, static_cast<double>(k - 1));
  // A range that only touches an end of this block yields nothing here, which avoids a part of
  // zero length at the join with the neighbouring block.
  if (e >= k - 1 || f <= 0) return 0;
  // The tolerance is added at the start and subtracted at the end, so a range that begins just
  // before a vertex or ends just after one gets no sliver segment there. With f = 2 the last
  // segment is 1, used up to its local parameter 1.
  int i0 = static_cast<int>(std::floor(e + g_geo_tol));
  int i1 = static_cast<int>(std::floor(f - g_geo_tol));
  if (i0 > k - 2) i0 = k - 2;
  if (i1 > k - 2) i1 = k - 2;
  // A range shrunk to a vertex, such as e = f = 2, gives i0 = 2 but i1 = 1. Raising i1 sends it
  // through the single-segment case below.
  if (i1 < i0) i1 = i0;
  ARC3 seg, sub;
  pc3_block_segment(src, i0, &seg);
  if (i0 == i1) {
    arc3_sub(&seg, std::fmax(e - i0, 0.0), std::fmin(f - i1, 1.0), &sub);
    dst[0].pt = sub.p0;
    dst[0].bulge_vec = sub.bulge_vec;
    dst[1].pt = sub.p1;
    pt3_zero(&dst[1].bulge_vec);
    return 2;
  }
  arc3_sub(&seg, std::fmax(e - i0, 0.0), 1, &sub);
  dst[0].pt = sub.p0;
  dst[0].bulge_vec = sub.bulge_vec;
  int m = 1;
  for (int j = i0 + 1; j < i1; ++j) dst[m++] = src->vertices[j];
  pc3_block_segment(src, i1, &seg);
  arc3_sub(&seg, 0, std::fmin(f - i1, 1.0), &sub);
  // This part starts on a source vertex, so the point is copied as stored instead of taken from
  // the recomputed sub.p0.
  dst[m].pt = src->vertices[i1].pt;
  dst[m].bulge_vec = sub.bulge_vec;
  ++m;
  dst[m].pt = sub.p1;
  pt3_zero(&dst[m].bulge_vec);
  return m + 1;
}

}  // namespace

// The result keeps the division into blocks but is numbered from 0 again: [2.5, 4] of the source
// becomes [0, 2]. Its header may be empty, while continuation blocks without a part are left out.
// The caller owns the result and frees it with pc3_free.
POLYCURVE3* pc3_sub(const POLYCURVE3* pc, double a, double b) {
  const PC_BLOCK3* h = pc3_header_block(pc);
  POLYCURVE3* out = pc3_new(h->count, 0);
  if (!out) return nullptr;
  bool failed = false;
  for_each_block(pc, [&](const PC_BLOCK3* blk, int first) {
    if (blk == h) {
      out->count = block_sub(blk, first, a, b, out->vertices);
      return false;
    }
    PC_BLOCK3 part;
    if (!pc3_block_init(&part, blk->count, 0)) {
      failed = true;
      return true;
    }
    part.count = block_sub(blk, first, a, b, part.vertices);
    if (part.count == 0) {
      geo_free(part.vertices);
      return false;
    }
    PC_BLOCK3* rec = pc3_block_alloc(nullptr, 0);
    // The record takes over the array of part, so from here on that array must be released through
    // one of the two only.
    if (rec) *rec = part;
    if (!out->blocks) out->blocks = dml_create();
    if (!rec || !out->blocks || !dml_append(out->blocks, rec)) {
      // Until dml_append succeeds the list does not hold the record, so both it and its array are
      // freed here. Returning true ends the walk, and pc3_free then releases the parts already
      // appended.
      geo_free(part.vertices);
      geo_free(rec);
      failed = true;
      return true;
    }
    return false;
  });
  if (failed) {
    pc3_free(out);
    return nullptr;
  }
  return out;
}

int pc3_box(const POLYCURVE3* pc, double a, double b, BOX3* box) {
  bool started = false;
  for_each_block(pc, [&](const PC_BLOCK3* blk, int first) {
    for (int i = 0; i < block_segments(blk); ++i) {
      double lo, hi;
      if (!segment_part(a, b, first + i, &lo, &hi)) continue;
      ARC3 seg;
      pc3_block_segment(blk, i, &seg);
      // The first part initialises the box, which holds nothing usable before; later parts may
      // only widen it.
      if (!started) arc3_box(&seg, lo, hi, box);
      else arc3_box_extend(&seg, lo, hi, box);
      started = true;
    }
    return false;
  });
  if (started) return geo_ops::finite(*box);
  PT3 p;  // a single vertex, or a range beside every segment
  if (!pc3_start_pt(pc, &p)) return 0;
  box3_from_pt(box, &p);
  // A range beside every segment still gets the start point as its box but reports 0. Only a true
  // single-vertex polycurve with finite coordinates succeeds here.
  return total_segments(pc) == 0 && geo_ops::finite(p);
}

double pc3_length(const POLYCURVE3* pc, double a, double b) {
  double len = 0;
  for_each_block(pc, [&](const PC_BLOCK3* blk, int first) {
    for (int i = 0; i < block_segments(blk); ++i) {
      double lo, hi;
      if (!segment_part(a, b, first + i, &lo, &hi) || hi - lo < g_geo_tol) continue;
      ARC3 seg;
      pc3_block_segment(blk, i, &seg);
      // A segment used in full is measured as it stands; only the trimmed ones at the ends of the
      // range need a sub-arc.
      if (lo <= 0 && hi >= 1) {
        len += arc3_length(&seg);
      } else {
        ARC3 sub;
        arc3_sub(&seg, lo, hi, &sub);
        len += arc3_length(&sub);
      }
    }
    return false;
  });
  return len;
}

int pc3_start_pt(const POLYCURVE3* pc, PT3* pt) {
  return for_each_block(pc, [&](const PC_BLOCK3* b, int) {
    if (b->count <= 0) return false;
    *pt = b->vertices[0].pt;
    return true;
  });
}

// The walk cannot stop early: the last non-empty block is known only at the end, so each later one
// overwrites pt.
int pc3_end_pt(const POLYCURVE3* pc, PT3* pt) {
  bool found = false;
  for_each_block(pc, [&](const PC_BLOCK3* b, int) {
    if (b->count > 0) {
      *pt = b->vertices[b->count - 1].pt;
      found = true;
    }
    return false;
  });
  return found;
}

int pc3_is_closed(const POLYCURVE3* pc) {
  PT3 a, b;
  if (!pc3_start_pt(pc, &a) || !pc3_end_pt(pc, &b)) return 0;
  return pt3_coincide(&a, &b);
}

// The vertices and the middle points of the segments go one by one into a running test. Arc
// middles are needed because an arc may leave the plane of its end points. Returns 0 with a plane,
// 1 when the points fix none (too few or on one line), 2 when they share none. normal and d are
// written only for 0.
int pc3_plane(const POLYCURVE3* pc, PT3* normal, double* d) {
  PT3 pts[2], n = {0, 0, 0};
  double dist = 0;
  int state = 0;
  for_each_block(pc, [&](const PC_BLOCK3* b, int) {
    for (int i = 0; i < b->count && state <= 3; ++i)
      pt3_planarity_step(&b->vertices[i].pt, pts, &n, &dist, &state);
    for (int i = 0; i < block_segments(b) && state <= 3; ++i) {
      ARC3 seg;
      pc3_block_segment(b, i, &seg);
      PT3 m;
      arc3_mid_pt(&seg, &m);
      pt3_planarity_step(&m, pts, &n, &dist, &state);
    }
    // Once state passes 3 no later point can restore planarity, so the remaining blocks are
    // skipped.
    return state > 3;
  });
  if (state == 3) {
    if (normal) *normal = n;
    if (d) *d = dist;
    return 0;
  }
  return state < 3 ? 1 : 2;
}

void pc3_rotate(POLYCURVE3* pc, const PT3* axis_pt, const PT3* axis_dir, double c, double s) {
  for_each_block_mut(pc, [&](PC_BLOCK3* b) {
    for (int i = 0; i < b->count; ++i) {
      pt3_rotate_about_axis(&b->vertices[i].pt, axis_pt, axis_dir, c, s, &b->vertices[i].pt);
      // A bulge vector is a direction with a length, not a place, so it is turned without the axis
      // point. Moving it like a point would add an offset and bend the segment differently.
      pt3_rotate_vector(&b->vertices[i].bulge_vec, axis_dir, c, s, &b->vertices[i].bulge_vec);
    }
  });
}

// Every block is checked before any is changed, so a failing transform leaves the
// polycurve as it was.
int pc3_transform(POLYCURVE3* pc, const XFORM3* xf) {
  // An arc stays circular only under a similarity; a general transform would turn it into an
  // ellipse, which a bulge vector cannot express. Straight segments accept any transform, so only
  // curved ones cause a refusal.
  if (!xf3_is_similarity(xf)) {
    bool curved = false;
    for_each_block_mut(pc, [&](PC_BLOCK3* b) {
      if (!block_is_straight(b)) curved = true;
    });
    if (curved) return 0;
  }
  for_each_block_mut(pc, [&](PC_BLOCK3* b) {
    // A lone vertex has no segment, so the loop below would leave it where it was.
    if (b->count == 1) xf3_apply(&b->vertices[0].pt, xf, &b->vertices[0].pt);
    for (int i = 0; i + 1 < b->count; ++i) {
      // Neighbouring segments share a vertex, so each pass stores only its start, and the last one
      // its end too. With 3 vertices, pass 0 writes vertex 0 and pass 1 writes 1 and 2. Storing
      // every end would transform the inner vertices twice.
      int last = i + 2 == b->count;
      ARC3 seg;
      pc3_block_segment(b, i, &seg);
      arc3_transform(&seg, xf, last);
      b->vertices[i].pt = seg.p0;
      b->vertices[i].bulge_vec = seg.bulge_vec;
      if (last) b->vertices[i + 1].pt = seg.p1;
    }
  });
  return 1;
}

int pc3_pick(const POLYCURVE3* pc, double a, double b, const PT3* p, const PT3* dir, double dist,
             double* parm, double* found) {
  return for_each_block(pc, [&](const PC_BLOCK3* blk, int first) {
    bool hit = false;
    double best_t = 0, best_d = 0;
    for (int i = 0; i < block_segments(blk); ++i) {
      ARC3 seg;
      pc3_block_segment(blk, i, &seg);
      double t, fd;
      // Each segment is tested over its full [0, 1], and the hit is then checked against [a, b] in
      // global parameters.
      if (!arc3_pick(&seg, 0, 1, p, dir, dist, &t, &fd)) continue;
      double g = first + i + t;
      if (g < a - g_geo_tol || g > b + g_geo_tol) continue;
      // Without found the first hit in the block is enough. With it, the nearest hit of the block
      // is kept. In both cases the walk ends at the first block that has a hit.
      if (!found) {
        best_t = g;
        hit = true;
        break;
      }
      if (!hit || fd < best_d) {
        best_t = g;
        best_d = fd;
        hit = true;
      }
    }
    if (!hit) return false;
    if (parm) *parm = best_t;
    if (found) *found = best_d;
    return true;
  });
}

// --- arc segment pick ------------------------------------------------------------------------------

namespace {

// The arc's closest approach to the sight line, measured across the line (as the view shows
// it): the arc over [a, b] is walked by angle about its centre, sampled, and refined about the
// best sample. Serves the arcs seen edge-on or nearly so, whose plane the sight line meets far
// away or not at all.
int arc3_pick_across(const ARC3* arc, double a, double b, const PT3& centre, double r, const PT3& n,
                     const PT3* p, const PT3* dir, double dist, double* parm, double* found) {
  PT3 u;
  if (!pt3_unit(dir, &u)) return 0;
  auto across = [&u](PT3 v) {
    const double k = pt3_dot(&v, &u);
    return PT3{v.x - k * u.x, v.y - k * u.y, v.z - k * u.z};
  };
  PT3 cp;
  pt3_sub(&centre, p, &cp);
  const PT3 w = across(cp);
  // Seen along the sight line, no point of the circle is farther than r from the projected centre,
  // so the gap cannot be less than this difference.
  if (pt3_length(&w) - r > dist) return 0;  // the whole circle is farther
  PT3 qa, qb, qm, e1, e2;
  arc3_eval(arc, a, &qa, nullptr);
  arc3_eval(arc, b, &qb, nullptr);
  arc3_eval(arc, (a + b) / 2, &qm, nullptr);
  // e1 points at the arc's start and e2 lies a quarter turn on about n, so angle 0 is parameter a
  // and other points are measured from there in [0, 2 pi).
  pt3_sub(&qa, &centre, &e1);
  if (!pt3_unit(&e1, &e1)) return 0;
  pt3_cross(&n, &e1, &e2);
  auto angle = [&](const PT3& q) {
    PT3 d;
    pt3_sub(&q, &centre, &d);
    const double t = std::atan2(pt3_dot(&d, &e2), pt3_dot(&d, &e1));
    return t < 0 ? t + 2 * GEO_PI : t;
  };
  double sweep = angle(qb);
  // The middle must come before the end. A quarter arc turning against n has its end at 3 pi / 2
  // and its middle at 7 pi / 4; flipping e2 makes its sweep 2 pi - 3 pi / 2 = pi / 2.
  if (angle(qm) > sweep) {  // the arc turns the other way about n
    pt3_scale(&e2, -1, &e2);
    sweep = 2 * GEO_PI - sweep;
  }
  if (!std::isfinite(sweep)) return 0;
  const PT3 B = across(e1), C = across(e2);
  // The centre and both axes are already projected, so each sample costs one sine, one cosine and
  // a dot product. The square is enough for comparing.
  auto gap2 = [&](double phi) {
    const double cr = r * std::cos(phi), sr = r * std::sin(phi);
    const PT3 v{w.x + cr * B.x + sr * C.x, w.y + cr * B.y + sr * C.y, w.z + cr * B.z + sr * C.z};
    return pt3_dot(&v, &v);
  };
  // The circle appears as an ellipse, and the gap to it can have more than one local minimum. The
  // samples choose the right valley before the search narrows it.
  constexpr int kSamples = 32;
  const double step = sweep / kSamples;
  int best = 0;
  double best_d2 = gap2(0);
  for (int i = 1; i <= kSamples; ++i) {
    const double d2 = gap2(i * step);
    if (d2 < best_d2) {
      best_d2 = d2;
      best = i;
    }
  }
  // Golden-section search between the neighbours of the best sample.
  double lo = std::max(0.0, (best - 1) * step), hi = std::min(sweep, (best + 1) * step);
  // With this ratio one of the two inner points is reused in every round, so each round evaluates
  // gap2 once. The widest start, 4 pi / 32 or about 0.39, falls below 1e-12 in 56 rounds, within
  // the limit of 60.
  const double g = (std::sqrt(5.0) - 1) / 2;
  double x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
  double f1 = gap2(x1), f2 = gap2(x2);
  for (int i = 0; i < 60 && hi - lo > 1e-12; ++i) {
    if (f1 < f2) {
      hi = x2;
      x2 = x1;
      f2 = f1;
      x1 = hi - g * (hi - lo);
      f1 = gap2(x1);
    } else {
      lo = x1;
      x1 = x2;
      f1 = f2;
      x2 = lo + g * (hi - lo);
      f2 = gap2(x2);
    }
  }
  // The search only looks between lo and hi and never at them, so the best sample stays unless it
  // is beaten. This lets an end of the arc win with its exact parameter.
  double phi = best * step, d2 = best_d2;
  if (std::min(f1, f2) < d2) {
    phi = f1 < f2 ? x1 : x2;
    d2 = std::min(f1, f2);
  }
  const double d = std::sqrt(d2);
  if (!(d <= dist)) return 0;
  // The proportional value is only an estimate between the ends. arc3_closest supplies the
  // parameter of the actual point, and the estimate stands when that fails or falls outside [a,
  // b].
  double t = phi <= 0 ? a : phi >= sweep ? b : a + (b - a) * phi / sweep;
  if (phi > 0 && phi < sweep) {
    const PT3 q{centre.x + r * (std::cos(phi) * e1.x + std::sin(phi) * e2.x),
                centre.y + r * (std::cos(phi) * e1.y + std::sin(phi) * e2.y),
                centre.z + r * (std::cos(phi) * e1.z + std::sin(phi) * e2.z)};
    double tc;
    if (arc3_closest(arc, &q, &tc, nullptr) && tc >= a - g_geo_tol && tc <= b + g_geo_tol) t = tc;
  }
  if (parm) *parm = t;
  if (found) *found = d;
  return 1;
}

}  // namespace

// Call flow: straight -> line pick; sight line across the arc's plane -> meeting point,
// radius test, closest arc point; sight line in the plane -> crossings of line and arc;
// an arc missed so while not seen face-on -> its closest approach across the sight line.
int arc3_pick(const ARC3* arc, double a, double b, const PT3* p, const PT3* dir, double dist,
              double* parm, double* found) {
  if (!(l1(dir) > 0)) return 0;
  PT3 n, centre;
  double r = arc3_centre_radius(arc, &centre);
  // An arc without a radius or normal is treated as its chord, which shares the parameters 0 and 1
  // at the ends.
  if (r <= 0 || !arc3_unit_normal(arc, &n)) {
    LINE3 line = {arc->p0, arc->p1};
    return ln3_pick(&line, a, b, p, dir, dist, parm, found);
  }
  // Seen face-on the plane tests measure across the sight line already.
  const double facing = std::fabs(pt3_dot(dir, &n)) / pt3_length(dir);
  const auto across = [&] {
    return facing < 1 - 1e-9 && arc3_pick_across(arc, a, b, centre, r, n, p, dir, dist, parm, found);
  };
  // dist / r is the angle that dist spans on the circle, used as slack on the parameter: dist 0.1
  // on radius 10 allows 0.01 beyond each end.
  double margin = dist / r;
  PT3 cp;
  pt3_sub(&centre, p, &cp);
  double G = pt3_dot(dir, &n);
  if (std::fabs(G) >= l1(dir) * g_geo_tol) {
    // k is measured in units of dir, which need not be a unit vector. With the centre at the
    // origin, n = (0, 0, 1), p = (5, 0, 10) and dir = (0, 0, -2), k = -10 / -2 = 5 and X = (5, 0,
    // 0).
    double k = pt3_dot(&cp, &n) / G;
    PT3 X = {p->x + k * dir->x, p->y + k * dir->y, p->z + k * dir->z};
    double t;
    PT3 foot;
    if (std::fabs(pt3_dist(&X, &centre) - r) > dist || !arc3_closest(arc, &X, &t, &foot) ||
        t < a - margin || t > b + margin || !(pt3_dist(&X, &foot) <= dist))
      return across();
    if (parm) *parm = t;
    if (found) *found = pt3_dist(&X, &foot);
    return 1;
  }
  // The sight line runs parallel to the arc's plane. Unless p lies in that plane the two cannot
  // meet, and only the distance across the sight line can give a hit.
  if (!(std::fabs(pt3_dot(&cp, &n)) < g_geo_tol * l1(&cp))) return across();
  PT3 H, e0, e1;
  // H lies in the arc's plane at right angles to the sight line, so a dot product with it is a
  // signed offset from that line. The arc crosses the line where the quadratic with coefficients
  // g0, mid and g1 is zero.
  pt3_cross(dir, &n, &H);
  pt3_sub(&arc->p0, p, &e0);
  pt3_sub(&arc->p1, p, &e1);
  double g0 = pt3_dot(&e0, &H), g1 = pt3_dot(&e1, &H);
  double w1, kk;
  arc3_weights(arc, &w1, &kk);
  double c = pt3_dist(&arc->p0, &arc->p1);
  double mid = (c * kk * pt3_dot(&arc->bulge_vec, &H) + (g0 + g1) * w1) / 2;
  double roots[2];
  int flags[2];
  int nr = poly_solve2_bernstein(g0, mid, g1, roots, flags);
  for (int i = 0; i < nr; ++i) {
    if (roots[i] < a - margin || roots[i] > b + margin) continue;
    if (parm) *parm = roots[i];
    // A root is a true crossing, so the distance is 0. The first root within the range is taken,
    // not the one nearest to p.
    if (found) *found = 0;
    return 1;
  }
  return across();
}

// --- curve operations ---------------------------------------------------------------------------------

namespace {

bool all_finite(const PT3* p, int n) {
  for (int i = 0; i < n; ++i)
    if (!geo_ops::finite(p[i])) return false;
  return true;
}

}  // namespace

// A result that is not finite (a NaN or unbounded parameter on a line or an arc) is a
// failure; a polycurve clamps the parameter into its range.
int cv3_eval_derivs(const CURVE3* curve, double t, int n, PT3* out) {
  if (!curve || !curve->geometry) return 0;
  switch (curve->type) {
    case CRV_LINE:
      ln3_derivs(as_line(curve), t, n, out);
      break;
    case CRV_ARC:
      arc3_curve_derivs(as_arc(curve), t, n, out);
      break;
    case CRV_POLYCURVE:
      pc3_derivs(as_pc(curve), t, n, out);  // written even where it reports failure
      break;
    default:
      return 0;
  }
  return all_finite(out, n + 1) ? 1 : 0;
}

int cv3_eval(const CURVE3* curve, double t, PT3* pt) { return cv3_eval_derivs(curve, t, 0, pt); }

// For lines and polycurves tan is the first derivative, not normalised: p1 - p0 for a line. pt and
// tan may be null, and both stay untouched on failure.
int cv3_eval_tan(const CURVE3* curve, double t, PT3* pt, PT3* tan) {
  PT3 d[2];
  if (has_geometry(curve, CRV_ARC)) {
    PT3 p, v;
    arc3_curve_eval(as_arc(curve), t, &p, &v);
    if (!geo_ops::finite(p) || !geo_ops::finite(v)) return 0;
    if (pt) *pt = p;
    if (tan) *tan = v;
    return 1;
  }
  if (!cv3_eval_derivs(curve, t, 1, d)) return 0;
  if (pt) *pt = d[0];
  if (tan) *tan = d[1];
  return 1;
}

int cv3_start_pt(const CURVE3* curve, PT3* pt) {
  return curve ? cv3_eval(curve, curve->start.t, pt) : 0;
}

int cv3_end_pt(const CURVE3* curve, PT3* pt) {
  return curve ? cv3_eval(curve, curve->end.t, pt) : 0;
}

int cv3_start_pt_tan(const CURVE3* curve, PT3* pt, PT3* tan) {
  return curve ? cv3_eval_tan(curve, curve->start.t, pt, tan) : 0;
}

int cv3_end_pt_tan(const CURVE3* curve, PT3* pt, PT3* tan) {
  return curve ? cv3_eval_tan(curve, curve->end.t, pt, tan) : 0;
}

int cv3_is_closed(const CURVE3* curve) {
  if (!curve || !curve->geometry) return 0;
  if (curve->type != CRV_LINE && curve->type != CRV_ARC && curve->type != CRV_POLYCURVE)
    return 0;
  // A range of no length starts and ends at one point, so it counts as closed for all three types,
  // even a line.
  if (std::fabs(curve->end.t - curve->start.t) <= g_geo_tol) return 1;
  switch (curve->type) {
    case CRV_ARC:
      // An arc closes only when the range covers both the arc and its complement, [0, 2]; an arc
      // used over [0, 1] is open.
      return curve->start.t <= g_geo_tol && curve->end.t >= 2 - g_geo_tol;
    case CRV_POLYCURVE:
      return pc3_is_closed(as_pc(curve));
    default:
      return 0;
  }
}

double cv3_length(const CURVE3* curve) {
  if (!curve || !curve->geometry) return 0;
  switch (curve->type) {
    case CRV_LINE:
      return ln3_length(as_line(curve), curve->start.t, curve->end.t);
    case CRV_ARC:
      return arc3_curve_length(as_arc(curve), curve->start.t, curve->end.t);
    case CRV_POLYCURVE:
      return pc3_length(as_pc(curve), curve->start.t, curve->end.t);
    default:
      return 0;
  }
}

// i counts from the first used segment: with pieces 2 to 4 in use, i = 0, 1 and 2 return segments
// 2, 3 and 4. The 64-bit subtraction keeps extreme piece numbers from overflowing. The caller owns
// the new curve.
CURVE3* cv3_segment(const CURVE3* curve, int i) {
  if (!has_geometry(curve, CRV_POLYCURVE) || i < 0 ||
      i > static_cast<int64_t>(curve->end.piece) - curve->start.piece)
    return nullptr;
  int j = curve->start.piece + i;
  PT3 p0, p1, w;
  if (!pc3_segment(as_pc(curve), j, &p0, &p1, &w)) return nullptr;
  bool line = straight_within(&w, g_geo_tol);
  CURVE3* seg = line ? cv3_new_line(&p0, &p1) : cv3_new_arc_bulge(&p0, &p1, &w);
  if (!seg) return nullptr;
  // Only the outer segments are trimmed: a start at 2.25 in piece 2 becomes 0.25, and an end at
  // 4.5 in piece 4 becomes 0.5. The box remains that of the whole segment, which is allowed to be
  // larger than the used part.
  if (j == curve->start.piece) seg->start.t = curve->start.t - curve->start.piece;
  if (j == curve->end.piece) {
    seg->end.t = curve->end.t - curve->end.piece;
    // A new line ends in piece 2, the piece of its end point; an end moved inside the line belongs
    // to piece 1.
    if (line && seg->end.t < 1 - g_geo_tol) seg->end.piece = 1;
  }
  return seg;
}

CURVE3* cv3_rotate(CURVE3* curve, const PT3* axis_pt, const PT3* axis_dir, double c, double s) {
  if (!curve || !curve->geometry) return nullptr;
  switch (curve->type) {
    case CRV_LINE: {
      auto* l = static_cast<LINE3*>(curve->geometry);
      pt3_rotate_about_axis(&l->p0, axis_pt, axis_dir, c, s, &l->p0);
      pt3_rotate_about_axis(&l->p1, axis_pt, axis_dir, c, s, &l->p1);
      break;
    }
    case CRV_ARC:
      arc3_rotate(static_cast<ARC3*>(curve->geometry), axis_pt, axis_dir, c, s);
      break;
    case CRV_POLYCURVE:
      pc3_rotate(static_cast<POLYCURVE3*>(curve->geometry), axis_pt, axis_dir, c, s);
      break;
    default:
      return nullptr;
  }
  // A box has its sides along the axes, so it cannot be turned with the curve and is rebuilt from
  // the new geometry.
  cv3_update_box(curve);
  return curve;
}

// Works in place and returns the same curve. The similarity tests come before any change, so on
// null the geometry and box are as they were. A line needs no such test because only its end
// points are mapped.
CURVE3* cv3_transform(CURVE3* curve, const XFORM3* xf) {
  if (!curve || !curve->geometry) return nullptr;
  switch (curve->type) {
    case CRV_LINE: {
      auto* l = static_cast<LINE3*>(curve->geometry);
      xf3_apply(&l->p0, xf, &l->p0);
      xf3_apply(&l->p1, xf, &l->p1);
      break;
    }
    case CRV_ARC:
      if (!xf3_is_similarity(xf)) return nullptr;
      arc3_transform(static_cast<ARC3*>(curve->geometry), xf, 1);
      break;
    case CRV_POLYCURVE:
      if (!pc3_transform(static_cast<POLYCURVE3*>(curve->geometry), xf)) return nullptr;
      break;
    default:
      return nullptr;
  }
  cv3_update_box(curve);
  return curve;
}

namespace {

// An arc curve over [a, b] of [0, 2]: the arc, its complement, or both across t = 1.
int arc_curve_pick(const ARC3* arc, double a, double b, const PT3* p, const PT3* dir, double dist,
                   double* parm, double* found) {
  if (arc->point_circle) {
    PT3 c;
    if (!arc3_centre(arc, &c)) c = arc->p0;
    PT3 d;
    pt3_sub(&c, p, &d);
    if (l1(&d) > dist) return 0;
    *parm = 0.5;
    *found = pt3_length(&d);
    return 1;
  }
  if (b <= 1 + g_geo_tol) return arc3_pick(arc, a, b, p, dir, dist, parm, found);
  ARC3 comp;
  int has_comp = arc3_complement(arc, &comp);
  // The whole range lies on the complementary arc, whose own parameter is t - 1: [1.25, 1.75] is
  // searched as [0.25, 0.75], and 1 is added back to the hit.
  if (a >= 1 - g_geo_tol) {
    if (!has_comp || !arc3_pick(&comp, a - 1, b - 1, p, dir, dist, parm, found)) return 0;
    *parm += 1;
    return 1;
  }
  // The range crosses t = 1, so the arc is tried over [a, 1] first and the complement only after a
  // miss. The two distances are not compared.
  if (arc3_pick(arc, a, 1, p, dir, dist, parm, found)) return 1;
  if (!has_comp || !arc3_pick(&comp, 0, b - 1, p, dir, dist, parm, found)) return 0;
  *parm += 1;
  return 1;
}

}  // namespace

int cv3_pick(const CURVE3* curve, const PT3* p, const PT3* dir, double dist, CURVE_PARM* parm,
             double* found_dist) {
  if (!curve || !curve->geometry || !(l1(dir) > 0)) return 0;
  CURVE_PARM local = {0, 0};
  CURVE_PARM* out = parm ? parm : &local;
  double t = 0, fd = 0;
  int hit = 0;
  switch (curve->type) {
    case CRV_LINE:
      hit = ln3_pick(as_line(curve), curve->start.t, curve->end.t, p, dir, dist, &t, &fd);
      break;
    case CRV_ARC:
      hit = arc_curve_pick(as_arc(curve), curve->start.t, curve->end.t, p, dir, dist, &t, &fd);
      break;
    case CRV_POLYCURVE:
      // A null found_dist is passed on so that pc3_pick can stop at the first hit instead of
      // looking for the nearest one.
      hit = pc3_pick(as_pc(curve), curve->start.t, curve->end.t, p, dir, dist, &t,
                     found_dist ? &fd : nullptr);
      break;
    default:
      return 0;
  }
  if (!hit) return 0;
  // parm and found_dist are written only after a hit, so a miss leaves the caller's values alone.
  out->t = t;
  out->piece = curve->type == CRV_LINE ? 1 : geo_ops::piece_of(t);
  if (found_dist) *found_dist = fd;
  return 1;
}

// status becomes 0 for a plane, 1 when the curve fixes none, as a line does, and 2 for a polycurve
// that leaves its plane. It is not written for a null curve, missing geometry or another type.
int cv3_plane(const CURVE3* curve, PT3* normal, double* d, int* status) {
  if (!curve || !curve->geometry) return 0;
  int st;
  switch (curve->type) {
    case CRV_LINE:
      st = 1;
      break;
    case CRV_ARC:
      st = arc3_curve_plane(as_arc(curve), normal, d) ? 1 : 0;
      break;
    case CRV_POLYCURVE:
      st = pc3_plane(as_pc(curve), normal, d);
      break;
    default:
      return 0;
  }
  if (status) *status = st;
  return st == 0;
}

// --- arc queries -----------------------------------------------------------------------------------------

int cv3_arc_radius(const CURVE3* curve, double* r) {
  if (!has_geometry(curve, CRV_ARC)) return 0;
  double v = arc3_curve_radius(as_arc(curve));
  // r is stored even when the result is 0, unlike the centre and normal queries, which leave their
  // output untouched on failure.
  if (r) *r = v;
  return v > 0;
}

int cv3_arc_centre(const CURVE3* curve, PT3* c) {
  if (!has_geometry(curve, CRV_ARC)) return 0;
  PT3 tmp;
  if (!arc3_curve_centre(as_arc(curve), &tmp)) return 0;
  if (c) *c = tmp;
  return 1;
}

int cv3_arc_normal(const CURVE3* curve, PT3* n) {
  if (!has_geometry(curve, CRV_ARC)) return 0;
  PT3 tmp;
  if (!arc3_normal(as_arc(curve), &tmp)) return 0;
  if (n) *n = tmp;
  return 1;
}

int cv3_arc_sweep(const CURVE3* curve, double* a) {
  if (!has_geometry(curve, CRV_ARC)) return 0;
  double b = arc3_curve_bulge(as_arc(curve));
  double s = curve->start.t, e = curve->end.t;
  double sweep;
  // The bulge is tan(sweep / 4), so the complement's is its reciprocal. A quarter circle has
  // 0.4142, and 1 / 0.4142 = 2.4142 = tan(67.5 degrees), a sweep of 270 degrees. A zero bulge has
  // no reciprocal and contributes 0.
  auto comp_angle = [b](double lo, double hi) {
    return b > 0 ? geo_bulge_angle(arc2_sub_bulge(1 / b, lo, hi)) : 0.0;
  };
  // The full arc and the full circle are recognised first, so they get their angle directly
  // instead of through sub-arcs. A range across t = 1 adds the rest of the arc to the start of its
  // complement.
  int s0 = std::fabs(s) <= g_geo_len_tol;
  if (as_arc(curve)->point_circle) sweep = 0;
  else if (s0 && std::fabs(e - 1) <= g_geo_len_tol) sweep = geo_bulge_angle(b);
  else if (s0 && std::fabs(e - 2) <= g_geo_len_tol) sweep = GEO_TWO_PI;
  else if (e <= 1) sweep = geo_bulge_angle(arc2_sub_bulge(b, s, e));
  else if (s >= 1) sweep = comp_angle(s - 1, e - 1);
  else sweep = geo_bulge_angle(arc2_sub_bulge(b, s, 1)) + comp_angle(0, e - 1);
  if (a) *a = std::fabs(sweep);
  return 1;
}

// Each output is optional and a null one is not computed. The queries run in turn, so after a
// failure the earlier outputs may already be written.
int cv3_arc_info(const CURVE3* curve, PT3* centre, double* radius, PT3* normal, double* sweep) {
  if (!has_geometry(curve, CRV_ARC)) return 0;
  if (centre && !cv3_arc_centre(curve, centre)) return 0;
  if (radius && !cv3_arc_radius(curve, radius)) return 0;
  if (normal && !cv3_arc_normal(curve, normal)) return 0;
  if (sweep && !cv3_arc_sweep(curve, sweep)) return 0;
  return 1;
}
