// 3D curve polylining: plain and clipped element steppers, and the batch walks over them.
//
// Call flow: cv3_polyline -> cv3_polyline_step / cv3_polyline_step_clip per batch ->
// ln3_polyline | arc3_curve_polyline | pc3_polyline (or their _clip twins) ->
// arc3_polyline (one arc or segment) -> the whole-arc stepper.
#include "geometry/polyline3.h"

#include <algorithm>
#include <cmath>

#include "geometry/arc2.h"
#include "geometry/arc3.h"
#include "geometry/vec_ops.h"

namespace {

// Bound on the angular steps of one arc: a tolerance of 0 or below asks for infinitely many.
constexpr double kMaxArcSteps = 1 << 20;
// Bound on the halving depth of the clipped method (its pieces shrink by half per level).
constexpr int kMaxClipDepth = 60;

bool batch_full(const CV3_BATCH* b) { return b->count >= b->n; }

// Does not test capacity itself: the caller must have made sure of a free slot, by batch_full or
// by comparing count plus the slots needed with n.
void put(CV3_BATCH* b, const PT3& p, double t, int piece) {
  b->pts[b->count] = p;
  if (b->parms) b->parms[b->count] = CURVE_PARM{t, piece};
  ++b->count;
}

// The last point written is also the first of what follows: it is written again over itself.
void rejoin(CV3_BATCH* b) {
  // Stepping back also frees a slot in a batch that has just become full, so the next stepper can
  // still write the shared point and stop with the cursor on it.
  if (b->count > 0) --b->count;
}

void set_cursor(CURVE_PARM* cursor, double t, int piece) {
  cursor->t = t;
  cursor->piece = piece;
}

void line_point(const LINE3* line, double t, PT3* out) {
  // Within the parameter tolerance of an end, the stored end point is copied rather than
  // interpolated, so the ends of a line come out without rounding.
  if (std::fabs(t) <= g_geo_tol) {
    *out = line->p0;
  } else if (std::fabs(t - 1) <= g_geo_tol) {
    *out = line->p1;
  } else {
    out->x = (1 - t) * line->p0.x + t * line->p1.x;
    out->y = (1 - t) * line->p0.y + t * line->p1.y;
    out->z = (1 - t) * line->p0.z + t * line->p1.z;
  }
}

double l1_dist(const PT3& a, const PT3& b) {
  return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z);
}

// Both points more than margin below the box's minimum, or above its maximum, on one axis.
bool outside_box(const PT3& p, const PT3& q, const PT3& c, double size, double margin) {
  const double pv[3] = {p.x, p.y, p.z}, qv[3] = {q.x, q.y, q.z}, cv[3] = {c.x, c.y, c.z};
  for (int i = 0; i < 3; ++i) {
    double lo = cv[i] - size - margin, hi = cv[i] + size + margin;
    // The test is made axis by axis, so a true result proves a miss but a false one does not prove
    // a hit. For a box at the origin of size 1, the segment (3,0,0) to (0,3,0) misses it, yet no
    // axis has both ends beyond the same side and the answer is false.
    if ((pv[i] < lo && qv[i] < lo) || (pv[i] > hi && qv[i] > hi)) return true;
  }
  return false;
}

// Number of equal angular steps that keep the chord error of an arc within tol.
int arc_steps(double c, double b, double sweep, double tol) {
  if (!(c > g_geo_len_tol) || !std::isfinite(b) || !std::isfinite(sweep)) return 1;  // also NaN
  if (!(tol >= g_geo_len_tol)) tol = g_geo_len_tol;  // finer than points can be told apart
  double r = 1 + b * b, n;
  // This branch has no division by b. A straight segment has b = 0 and sweep = 0, which gives n =
  // 1 here, where the other branch would divide 0 by 0.
  if (c * b <= tol / 2) {
    n = std::floor(std::sqrt(c * sweep * r / (2 * tol))) + 1;
  } else {
    // The radius is R = c * r / (4 * b), so q squared is tol / (2R), and a step of 2a has a chord
    // error of about a quarter of tol. With c = 2, b = 1 and tol = 0.02, R is 1, q is 0.1, a is
    // about 0.1002 and the half turn takes floor(15.68) + 1 = 16 steps. A tolerance above 2R makes
    // q exceed 1, and the step is then held at half a turn.
    double q = std::sqrt(2 * b * tol / (c * r));
    double a = q > 1 ? GEO_HALF_PI : std::asin(q);
    n = std::floor(sweep / (2 * a)) + 1;
  }
  // The cap is applied while n is still a double, because converting a value outside the range of
  // int is undefined. The negated comparison sends a NaN to the cap as well.
  if (!(n < kMaxArcSteps)) n = kMaxArcSteps;
  return n < 1 ? 1 : static_cast<int>(n);
}

// The whole arc over [0, 1]; parameters are the arc's own (offset and mapping by the caller).
int whole_arc_polyline(const ARC3* arc, int forward, double tol, CV3_BATCH* batch,
                       double* cursor_t) {
  // A backward walk is the same computation with the ends swapped: the bulge vector still points
  // to the side the arc bows to, so the formulas below need no second form.
  const PT3& first = forward ? arc->p0 : arc->p1;
  const PT3& last = forward ? arc->p1 : arc->p0;
  const double t_first = forward ? 0 : 1, t_last = forward ? 1 : 0;
  // Nothing fits, so the cursor goes to the start of the walk and the next batch begins with the
  // first point.
  if (batch_full(batch)) {
    *cursor_t = t_first;
    return 0;
  }
  double c = pt3_dist(&arc->p0, &arc->p1);
  double b = arc3_bulge(arc);
  double sweep = 4 * std::atan(b);
  int n = arc_steps(c, b, sweep, tol);

  put(batch, first, t_first, 0);
  // The parameter of a point is worked out only where it is kept: in the batch's parameters
  // or in the cursor where the walk stops.
  auto parm_at = [&](double a) { return arc2_parm_at_angle(forward ? a : sweep - a, b); };
  bool stepped = false;  // an inner point was written; last_a is its angle
  double last_a = 0;
  // Parameter of the last point written. Stopping there rather than at the next point makes the
  // following batch begin by repeating it, which is how two batches come to share their boundary
  // point.
  auto last_t = [&] { return stepped ? parm_at(last_a) : t_first; };
  // With more than one step b cannot be zero, since arc_steps returns 1 for a zero bulge; the
  // divisions by b below rely on that.
  if (n > 1) {
    // Radius vector r of the first point and r turned by 90 degrees towards the walk (h),
    // from the chord d and the bulge vector w, without the centre (far away on flat arcs).
    PT3 d, r, h;
    pt3_sub(&last, &first, &d);
    const PT3& w = arc->bulge_vec;
    // kr * w is the vector from the centre to the chord's midpoint, and subtracting d / 2 leads on
    // to the first point. On a semicircle b is 1, so kr is 0 and r is just -d / 2.
    double kr = c * (1 - b * b) / (4 * b * b);
    r = PT3{kr * w.x - d.x / 2, kr * w.y - d.y / 2, kr * w.z - d.z / 2};
    double kd = (1 - b * b) / (4 * b), kw = 2 * c / (4 * b);
    // For ends (0,0,0) and (2,0,0) with w = (0,1,0), r is (-1,0,0) and h is (0,1,0). At a quarter
    // turn sn and vs are both 1, and the point is (0,0,0) + h - r = (1,1,0), the top of the
    // semicircle.
    h = PT3{kw * w.x + kd * d.x, kw * w.y + kd * d.y, kw * w.z + kd * d.z};
    double step = sweep / n;
    for (int i = 1; i < n; ++i) {
      if (batch_full(batch)) {
        *cursor_t = last_t();
        return 0;
      }
      // The point turned by i steps: first + sin(a) h - (1 - cos(a)) r.
      double a = i * step, sn = std::sin(a), sh = std::sin(a / 2), vs = 2 * sh * sh;
      // vs is 1 - cos(a) formed as 2 sin(a/2) squared, which keeps its digits at small angles,
      // where subtracting a cosine near 1 would lose them.
      PT3 p{first.x + sn * h.x - vs * r.x, first.y + sn * h.y - vs * r.y,
            first.z + sn * h.z - vs * r.z};
      put(batch, p, batch->parms ? parm_at(a) : 0, 0);
      stepped = true;
      last_a = a;
    }
  }
  if (batch_full(batch)) {
    *cursor_t = last_t();
    return 0;
  }
  // The end is copied from the arc instead of being computed by the turning formula, so the next
  // element starts on exactly the same point.
  put(batch, last, t_last, 0);
  *cursor_t = t_last;
  return 1;
}

// A range with a non-finite end, or a non-finite element, has nothing to write: the
// steppers report it done.
bool bad_range(double a, double b) { return !std::isfinite(a) || !std::isfinite(b); }

bool bad_line(const LINE3* line) {
  return !geo_ops::finite(line->p0) || !geo_ops::finite(line->p1);
}

bool bad_arc(const ARC3* arc) {
  return !geo_ops::finite(arc->p0) || !geo_ops::finite(arc->p1) ||
         !geo_ops::finite(arc->bulge_vec);
}

// Ranges this close to [0, 1] count as the whole arc, which spares arc3_polyline the cut and the
// mapping of parameters back.
bool whole_range(double a, double b) {
  return std::fabs(a) <= g_geo_len_tol && std::fabs(b - 1) <= g_geo_len_tol;
}

// --- clipped walks ------------------------------------------------------------------------------
// State of one clipped step: the batch and the parameter of the point last written, so that
// a piece that continues from it writes only its end point.
struct ClipWalk {
  CV3_BATCH* batch;
  CURVE_PARM* cursor;
  const PT3* centre;
  double size;
  double tol;
  // Set once this step has written a point. Each call builds its own ClipWalk, so the first piece
  // kept in a new batch writes both of its ends.
  bool has_last;
  double last_t;
};

void clip_walk_init(ClipWalk* w, CV3_BATCH* batch, CURVE_PARM* cursor, const PT3* centre,
                    double size, double tol) {
  *w = ClipWalk{batch, cursor, centre, size, tol, false, 0};
}

// Halves the range until a piece either lies outside the box and is dropped, or is no longer than
// size and is written. Returns 1 for both and 0 when the batch is full. With size 1 at the origin
// and a line from x = -4 to 4, the outer quarters are dropped at once and four unit pieces from -2
// to 2 are written as eight points, each piece with both ends.
int clip_line_piece(ClipWalk* w, const LINE3* line, double ta, double tb, int depth) {
  PT3 pa, pb;
  line_point(line, ta, &pa);
  line_point(line, tb, &pb);
  if (outside_box(pa, pb, *w->centre, w->size, 0)) return 1;
  if (!(l1_dist(pa, pb) > w->size) || depth >= kMaxClipDepth) {
    // Both ends must fit together. Otherwise the cursor stays at the start of the piece, and the
    // next call takes the whole piece again.
    if (w->batch->count + 2 > w->batch->n) {
      set_cursor(w->cursor, ta, 1);
      return 0;
    }
    put(w->batch, pa, ta, 1);
    put(w->batch, pb, tb, 1);
    set_cursor(w->cursor, tb, 1);
    return 1;
  }
  double tm = (ta + tb) / 2;
  // The first half goes first, so parameters rise through the batch, and a 0 from it keeps the
  // second half from being tried and from moving the cursor.
  return clip_line_piece(w, line, ta, tm, depth + 1) && clip_line_piece(w, line, tm, tb, depth + 1);
}

// Piece [ta, tb] of the arc (its own parameter), o added to the parameters written.
int clip_arc_piece(ClipWalk* w, const ARC3* arc, double ta, double tb, double o, int depth) {
  ARC3 piece;
  // Each level cuts from the full arc and not from the parent's piece, so rounding does not build
  // up with depth and ta and tb stay parameters of that arc.
  arc3_sub(arc, ta, tb, &piece);
  double h = arc3_height(&piece);
  // The test sees just the chord's ends, while the arc bows away from the chord by up to h;
  // without that margin a piece reaching into the box could be dropped.
  if (outside_box(piece.p0, piece.p1, *w->centre, w->size, h)) return 1;
  // A piece is kept when it is flat enough and also not long against the box. The length limit
  // makes even a nearly straight arc split, so that its far parts can be dropped. The negated
  // comparisons accept a NaN instead of splitting it down to the depth limit.
  if ((!(h > w->tol) && !(l1_dist(piece.p0, piece.p1) > 10 * w->size)) ||
      depth >= kMaxClipDepth) {
    // Exact equality works because neighbouring halves are handed the same tm. It also holds
    // across polycurve segments: segment 2 ends at 2 + 1 and segment 3 starts at 3 + 0, so their
    // vertex is written once.
    bool continues = w->has_last && w->batch->count > 0 && w->last_t == o + ta;
    int need = continues ? 1 : 2;
    if (w->batch->count + need > w->batch->n) {
      set_cursor(w->cursor, o + ta, geo_ops::piece_of(o));
      return 0;
    }
    if (!continues) put(w->batch, piece.p0, o + ta, geo_ops::piece_of(o));
    put(w->batch, piece.p1, o + tb, geo_ops::piece_of(o));
    w->has_last = true;
    w->last_t = o + tb;
    set_cursor(w->cursor, o + tb, geo_ops::piece_of(o));
    return 1;
  }
  double tm = (ta + tb) / 2;
  return clip_arc_piece(w, arc, ta, tm, o, depth + 1) &&
         clip_arc_piece(w, arc, tm, tb, o, depth + 1);
}

int clip_arc(ClipWalk* w, const ARC3* arc, double a, double b, double o) {
  if (!clip_arc_piece(w, arc, a, b, o, 0)) return 0;
  // Trailing pieces outside the box leave the cursor where the last kept piece ended, or unmoved.
  // Setting it to the end of the range records that the dropped part has been dealt with.
  set_cursor(w->cursor, o + b, geo_ops::piece_of(o));
  return 1;
}

// Writes the centre of a point circle twice (parameters first and second).
int point_circle_polyline(const ARC3* arc, double first, double second, int piece,
                          CV3_BATCH* batch, CURVE_PARM* cursor) {
  PT3 c;
  arc3_curve_eval(arc, 0, &c, nullptr);
  // The two points are written together or not at all, so a resumed walk starts again from first.
  if (batch->count + 2 > batch->n) {
    set_cursor(cursor, first, piece);
    return 0;
  }
  put(batch, c, first, piece);
  put(batch, c, second, piece);
  set_cursor(cursor, second, piece);
  return 1;
}

// Splits the range at 1 between the arc and its complement. A range of [0.5, 1.5] becomes [0.5, 1]
// on the arc with offset 0 and [0, 0.5] on the complement with offset 1. Both parts share one
// ClipWalk, so when both pieces meeting at parameter 1 are kept, that point is written once.
int clip_arc_curve(ClipWalk* w, const ARC3* arc, double a, double b) {
  if (arc->point_circle)
    return point_circle_polyline(arc, a, b, b > 1 ? 1 : 0, w->batch, w->cursor);
  ARC3 comp;
  if (b <= 1 + g_geo_tol) return clip_arc(w, arc, a, std::min(b, 1.0), 0);
  int has_comp = arc3_complement(arc, &comp);
  if (a >= 1 - g_geo_tol) {
    if (!has_comp) return 1;
    return clip_arc(w, &comp, std::max(a - 1, 0.0), b - 1, 1);
  }
  if (!clip_arc(w, arc, a, 1, 0)) return 0;
  if (!has_comp) return 1;
  return clip_arc(w, &comp, 0, b - 1, 1);
}

// --- polycurve blocks ---------------------------------------------------------------------------
int block_segments(const PC_BLOCK3* b) { return b->count > 1 ? b->count - 1 : 0; }

const PC_BLOCK3* block_at(const DML_NODE* n) {
  return static_cast<const PC_BLOCK3*>(dml_record(n));
}

// Calls fn(block, first global segment) for the non-empty blocks, forward or backward, until
// fn returns 0; returns 0 then, else 1.
template <class Fn>
int walk_blocks(const POLYCURVE3* pc, int forward, Fn fn) {
  const PC_BLOCK3* header = pc3_header_block(pc);
  if (forward) {
    // s is the global number of a block's first segment. A block of k vertices adds k - 1
    // segments, so blocks of 4 and 3 vertices start at 0 and 3: the last vertex of one block and
    // the first of the next share parameter 3.
    int s = 0;
    if (header->count > 0 && !fn(header, s)) return 0;
    s += block_segments(header);
    for (const DML_NODE* n = dml_first(pc->blocks); n; n = dml_next(n)) {
      const PC_BLOCK3* blk = block_at(n);
      if (blk->count > 0 && !fn(blk, s)) return 0;
      s += block_segments(blk);
    }
    return 1;
  }
  // Backward numbering starts from the total and subtracts, so it depends on the vertex count
  // being one more than the sum of the blocks' segments. With 5 segments in blocks of 3 and 2, the
  // second block gets s = 3 and the header s = 0, as in the forward walk.
  int s_end = pc3_vertex_count(pc) - 1;
  for (const DML_NODE* n = dml_last(pc->blocks); n; n = dml_prev(n)) {
    const PC_BLOCK3* blk = block_at(n);
    int s = s_end - block_segments(blk);
    if (blk->count > 0 && !fn(blk, s)) return 0;
    s_end = s;
  }
  return header->count > 0 ? fn(header, s_end - block_segments(header)) : 1;
}

// The parts of a polycurve walk [a, b] that fall on one block: (segment j, u0, u1) in walk
// order, parts not longer than g_geo_tol skipped. fn returns 0 to stop.
template <class Fn>
int block_parts(const PC_BLOCK3* blk, int s, double a, double b, int forward, Fn fn) {
  int k = blk->count;
  // Needs a block of at least two vertices, since the upper limit k - 2 would be negative
  // otherwise; the callers handle a single vertex themselves. For s = 3, k = 4 and the range [3.5,
  // 5.25], j runs from 0 to 2 and the parts are (0, 0.5, 1), (1, 0, 1) and (2, 0, 0.25).
  int j0 = geo_ops::trunc_clamp(std::floor(a - s), 0, k - 2);
  int j1 = geo_ops::trunc_clamp(std::floor(b - s), 0, k - 2);
  for (int i = 0; i <= j1 - j0; ++i) {
    int j = forward ? j0 + i : j1 - i;
    double u0 = std::max(a - s - j, 0.0), u1 = std::min(b - s - j, 1.0);
    // A range ending exactly on a vertex also selects the segment that begins there, with u0 = u1
    // = 0; it is passed over here.
    if (u1 - u0 <= g_geo_tol) continue;
    if (!fn(j, u0, u1)) return 0;
  }
  return 1;
}

bool block_meets(const PC_BLOCK3* blk, int s, double a, double b) {
  // A block that merely touches the range counts as meeting it, so a single vertex lying at a or b
  // is still found.
  return !(s + blk->count - 1 < a - g_geo_tol || s > b + g_geo_tol);
}

}  // namespace

// --- element steppers, plain -----------------------------------------------------------------------

int ln3_polyline(const LINE3* line, double a, double b, int forward, CV3_BATCH* batch,
                 CURVE_PARM* cursor) {
  if (bad_range(a, b) || bad_line(line)) return 1;
  double t0 = forward ? a : b, t1 = forward ? b : a;
  if (batch_full(batch)) {
    set_cursor(cursor, t0, 1);
    return 0;
  }
  PT3 p;
  line_point(line, t0, &p);
  put(batch, p, t0, 1);
  set_cursor(cursor, t1, 1);
  if (batch_full(batch)) return 0;
  line_point(line, t1, &p);
  put(batch, p, t1, 1);
  return 1;
}

int arc3_polyline(const ARC3* arc, double a, double b, double o, int forward, double tol,
                  CV3_BATCH* batch, CURVE_PARM* cursor) {
  if (bad_range(a, b) || !std::isfinite(o) || bad_arc(arc)) return 1;
  const int piece = geo_ops::piece_of(o);
  // The batch may already hold points of earlier elements, whose parameters are final. The mapping
  // below must start at this index or it would shift them a second time.
  const int from = batch->count;
  double t;
  int done;
  if (whole_range(a, b)) {
    done = whole_arc_polyline(arc, forward, tol, batch, &t);
    for (int i = from; batch->parms && i < batch->count; ++i)
      batch->parms[i] = CURVE_PARM{o + batch->parms[i].t, piece};
    set_cursor(cursor, o + t, piece);
    return done;
  }
  ARC3 sub;
  arc3_sub(arc, a, b, &sub);
  double bl = arc3_bulge(arc);
  // The steps are worked out for the sub-arc alone, and its parameters run over its own [0, 1].
  // The loop below and the cursor both map them back to the parent arc, the cursor even when the
  // batch keeps no parameters.
  done = whole_arc_polyline(&sub, forward, tol, batch, &t);
  for (int i = from; batch->parms && i < batch->count; ++i)
    batch->parms[i] = CURVE_PARM{o + arc2_sub_parm_to_parent(bl, batch->parms[i].t, a, b), piece};
  set_cursor(cursor, o + arc2_sub_parm_to_parent(bl, t, a, b), piece);
  return done;
}

int arc3_curve_polyline(const ARC3* arc, double a, double b, int forward, double tol,
                        CV3_BATCH* batch, CURVE_PARM* cursor) {
  if (bad_range(a, b) || bad_arc(arc)) return 1;
  if (arc->point_circle) {
    int piece = b > 1 ? 1 : 0;
    return forward ? point_circle_polyline(arc, a, b, piece, batch, cursor)
                   : point_circle_polyline(arc, b, a, piece, batch, cursor);
  }
  ARC3 comp;
  // The complement is worked out just for ranges that go beyond the arc, so comp is filled in when
  // has_comp is set and must not be read otherwise.
  int has_comp = b > 1 + g_geo_tol && arc3_complement(arc, &comp);
  bool on_arc = b <= 1 + g_geo_tol, on_comp = a >= 1 - g_geo_tol;
  double hi_arc = std::min(b, 1.0), lo_comp = std::max(a - 1, 0.0);
  if (on_arc) return arc3_polyline(arc, a, hi_arc, 0, forward, tol, batch, cursor);
  if (on_comp) {
    if (!has_comp) {
      // There is nothing to draw on this side, but the cursor still moves to the end of the walk.
      set_cursor(cursor, forward ? b : a, 1);
      return 1;
    }
    return arc3_polyline(&comp, lo_comp, b - 1, 1, forward, tol, batch, cursor);
  }
  if (forward) {
    // For [0.25, 1.5] this writes the arc over [0.25, 1], and the complement follows over [0, 0.5]
    // with offset 1. Both parts produce the point at 1, and the rejoin between them lets the
    // complement's entry replace the arc's. If the batch fills on the arc, the cursor is still
    // below 1 or at it, and the next call resumes from there.
    if (!arc3_polyline(arc, a, 1, 0, 1, tol, batch, cursor)) return 0;
    if (!has_comp) return 1;
    rejoin(batch);
    return arc3_polyline(&comp, 0, b - 1, 1, 1, tol, batch, cursor);
  }
  if (has_comp) {
    // Backward, the complement comes first and runs down to its start, which is the arc's end at
    // parameter 1; the arc then overwrites that point and continues down to a.
    if (!arc3_polyline(&comp, 0, b - 1, 1, 0, tol, batch, cursor)) return 0;
    rejoin(batch);
  }
  return arc3_polyline(arc, a, 1, 0, 0, tol, batch, cursor);
}

int pc3_polyline(const POLYCURVE3* pc, double a, double b, int forward, double tol,
                 CV3_BATCH* batch, CURVE_PARM* cursor) {
  if (bad_range(a, b)) return 1;
  bool joined = false;
  bool wrote = false;
  int done = walk_blocks(pc, forward, [&](const PC_BLOCK3* blk, int s) {
    if (!block_meets(blk, s, a, b)) return 1;
    if (blk->count == 1) {
      // The vertex of a one-vertex block sits at the same global parameter as the end of the block
      // walked before it, so it replaces that point instead of adding a second.
      if (joined) rejoin(batch);
      if (batch_full(batch)) {
        set_cursor(cursor, s, s);
        return 0;
      }
      put(batch, blk->vertices[0].pt, s, s);
      set_cursor(cursor, s, s);
      joined = wrote = true;
      return 1;
    }
    return block_parts(blk, s, a, b, forward, [&](int j, double u0, double u1) {
      ARC3 seg;
      pc3_block_segment(blk, j, &seg);
      // This segment starts on the vertex the previous one ended on. Three straight segments of
      // two points each thus leave four points and not six.
      if (joined) rejoin(batch);
      wrote = true;
      if (!arc3_polyline(&seg, u0, u1, s + j, forward, tol, batch, cursor)) return 0;
      joined = true;
      return 1;
    });
  });
  // When every part was skipped as too short, no stepper has touched the cursor, so it is moved to
  // the end of the walk here; its piece is kept.
  if (done && !wrote) set_cursor(cursor, forward ? b : a, cursor->piece);
  return done;
}

// --- element steppers, clipped ---------------------------------------------------------------------

int ln3_polyline_clip(const LINE3* line, double a, double b, const PT3* centre, double size,
                      CV3_BATCH* batch, CURVE_PARM* cursor) {
  if (bad_range(a, b) || bad_line(line)) return 1;
  ClipWalk w;
  // The tolerance is 0 because clip_line_piece splits by length alone and does not read it.
  clip_walk_init(&w, batch, cursor, centre, size, 0);
  if (!clip_line_piece(&w, line, a, b, 0)) return 0;
  set_cursor(cursor, b, 1);
  return 1;
}

int arc3_polyline_clip(const ARC3* arc, double a, double b, double o, double tol,
                       const PT3* centre, double size, CV3_BATCH* batch, CURVE_PARM* cursor) {
  if (bad_range(a, b) || !std::isfinite(o) || bad_arc(arc)) return 1;
  ClipWalk w;
  clip_walk_init(&w, batch, cursor, centre, size, tol);
  return clip_arc(&w, arc, a, b, o);
}

int arc3_curve_polyline_clip(const ARC3* arc, double a, double b, double tol, const PT3* centre,
                             double size, CV3_BATCH* batch, CURVE_PARM* cursor) {
  if (bad_range(a, b) || bad_arc(arc)) return 1;
  ClipWalk w;
  clip_walk_init(&w, batch, cursor, centre, size, tol);
  return clip_arc_curve(&w, arc, a, b);
}

int pc3_polyline_clip(const POLYCURVE3* pc, double a, double b, double tol, const PT3* centre,
                      double size, CV3_BATCH* batch, CURVE_PARM* cursor) {
  if (bad_range(a, b)) return 1;
  ClipWalk w;
  // One ClipWalk serves all the segments. Its last_t is what lets a segment recognise that its
  // start vertex is already in the batch.
  clip_walk_init(&w, batch, cursor, centre, size, tol);
  int done = walk_blocks(pc, 1, [&](const PC_BLOCK3* blk, int s) {
    if (!block_meets(blk, s, a, b)) return 1;
    if (blk->count == 1) {
      const PT3& p = blk->vertices[0].pt;
      // A lone vertex is tested as a segment of no length, and is left out when the preceding
      // segment has already written the point at parameter s.
      if (outside_box(p, p, *centre, size, 0) || (w.has_last && w.last_t == s)) return 1;
      if (batch_full(batch)) {
        set_cursor(cursor, s, s);
        return 0;
      }
      put(batch, p, s, s);
      w.has_last = true;
      w.last_t = s;
      return 1;
    }
    return block_parts(blk, s, a, b, 1, [&](int j, double u0, double u1) {
      ARC3 seg;
      pc3_block_segment(blk, j, &seg);
      return clip_arc(&w, &seg, u0, u1, s + j);
    });
  });
  // Blocks or segments outside the box may have ended the walk, so the cursor is taken to b
  // whatever was written last.
  if (done) set_cursor(cursor, b, cursor->piece);
  return done;
}

// --- curve walks -------------------------------------------------------------------------------------

void cv3_polyline_start(const CURVE3* curve, const CURVE_PARM* parm, CURVE_PARM* cursor,
                        int at_start) {
  if (!cursor) return;
  if (parm)
    *cursor = *parm;
  else if (curve)
    *cursor = at_start ? curve->start : curve->end;
}

namespace {

double clamp_to_range(const CURVE3* curve, double t) {
  // The limits are ordered because std::clamp requires lo <= hi. A NaN is replaced by lo, since
  // std::clamp would hand it back unchanged.
  double lo = std::min(curve->start.t, curve->end.t), hi = std::max(curve->start.t, curve->end.t);
  return std::isnan(t) ? lo : std::clamp(t, lo, hi);
}

}  // namespace

int cv3_polyline_step(const CURVE3* curve, const double* to, CURVE_PARM* cursor, double tol,
                      int forward, PT3* pts, CURVE_PARM* parms, int n, int* count) {
  if (count) *count = 0;
  // A batch needs two slots to make progress: the first is taken by the repeated boundary point,
  // and with one slot the cursor would stay where it is.
  if (!curve || !curve->geometry || !cursor || !pts || !count || n < 2) return 1;
  double target = clamp_to_range(curve, to ? *to : (forward ? curve->end.t : curve->start.t));
  double at = clamp_to_range(curve, cursor->t);
  // A target on the wrong side of the cursor for the given direction counts as finished, so the
  // steppers below receive a < b.
  if (std::fabs(at - target) <= g_geo_tol || (forward ? target < at : target > at)) return 1;
  double a = forward ? at : target, b = forward ? target : at;
  CV3_BATCH batch{pts, parms, n, 0};
  // Stays 1 for a curve type without a stepper, which ends the walk with an empty batch.
  int done = 1;
  switch (curve->type) {
    case CRV_LINE:
      done = ln3_polyline(static_cast<const LINE3*>(curve->geometry), a, b, forward, &batch,
                          cursor);
      break;
    case CRV_ARC:
      done = arc3_curve_polyline(static_cast<const ARC3*>(curve->geometry), a, b, forward, tol,
                                 &batch, cursor);
      break;
    case CRV_POLYCURVE:
      done = pc3_polyline(static_cast<const POLYCURVE3*>(curve->geometry), a, b, forward, tol,
                          &batch, cursor);
      break;
    default:
      break;
  }
  *count = batch.count;
  return done;
}

int cv3_polyline_step_clip(const CURVE3* curve, const double* to, CURVE_PARM* cursor,
                           double tol, const PT3* centre, double size, PT3* pts,
                           CURVE_PARM* parms, int n, int* count) {
  if (count) *count = 0;
  if (!curve || !curve->geometry || !cursor || !centre || !pts || !count || n < 2) return 1;
  double target = clamp_to_range(curve, to ? *to : curve->end.t);
  double a = clamp_to_range(curve, cursor->t);
  // This method walks forward, so a target behind the cursor is finished at once.
  if (std::fabs(a - target) <= g_geo_tol || target < a) return 1;
  CV3_BATCH batch{pts, parms, n, 0};
  int done = 1;
  switch (curve->type) {
    case CRV_LINE:
      done = ln3_polyline_clip(static_cast<const LINE3*>(curve->geometry), a, target, centre,
                               size, &batch, cursor);
      break;
    case CRV_ARC:
      done = arc3_curve_polyline_clip(static_cast<const ARC3*>(curve->geometry), a, target, tol,
                                      centre, size, &batch, cursor);
      break;
    case CRV_POLYCURVE:
      done = pc3_polyline_clip(static_cast<const POLYCURVE3*>(curve->geometry), a, target, tol,
                               centre, size, &batch, cursor);
      break;
    default:
      break;
  }
  *count = batch.count;
  return done;
}

int cv3_polyline(const CURVE3* curve, const CURVE_PARM* from, const double* to, double tol,
                 const PT3* centre, double size, CV3_POLYLINE_FN fn, void* user) {
  if (!curve || !fn) return 0;
  CURVE_PARM cursor;
  cv3_polyline_start(curve, from, &cursor, 1);
  cursor.t = clamp_to_range(curve, cursor.t);
  double target = clamp_to_range(curve, to ? *to : curve->end.t);
  // The direction follows from the clamped ends: from 0.8 to 0.2 walks backward, and equal ends
  // count as forward and end in the first step.
  int forward = target >= cursor.t;
  // Clipping pays when the box is small beside the curve: with an l1 box size of 200 it is used
  // for sizes below 20.
  bool clipped = forward && centre && 0.1 * box3_l1_size(&curve->box) > size;
  // The array is reused for every batch, so fn must copy the points it wants to keep after it
  // returns.
  PT3 pts[CV3_POLYLINE_BATCH];
  int result = 0;
  // The cursor carries the walk from one batch to the next. A single-block polycurve of 119
  // straight segments, walked whole by the plain method, comes out as vertices 0 to 49, 49 to 98
  // and 98 to 119, that is 50, 50 and 22 points with two of them repeated.
  for (;;) {
    int count = 0;
    double before = cursor.t;
    int done = clipped ? cv3_polyline_step_clip(curve, &target, &cursor, tol, centre, size, pts,
                                                nullptr, CV3_POLYLINE_BATCH, &count)
                       : cv3_polyline_step(curve, &target, &cursor, tol, forward, pts, nullptr,
                                           CV3_POLYLINE_BATCH, &count);
    // The value fn returns is kept for the caller but does not stop the walk.
    if (count > 0) result = fn(pts, count, user);
    // A walk that stopped moving ends here (a NaN cursor, from non-finite geometry, too).
    if (done || !(forward ? cursor.t > before : cursor.t < before)) break;
  }
  return result;
}
