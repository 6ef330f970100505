// 2D polycurves: vertex blocks, building, evaluation, measures and transforms.
//
// Every walk visits the header block and then the continuation blocks, keeping the global
// number F of each block's first segment. Empty blocks contribute no segments and no
// vertices. Segments are loaded into local ARC2 records (point_circle 0) for computing;
// pc2_segment alone hands out the in-place view.
// Sections: block walk, records, building, evaluation and measures, transforms.
#include "geometry/pc2.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "geometry/curve2.h"
#include "geometry/vec_ops.h"

// pc2_segment casts a vertex pointer to ARC2*, so segment i must be exactly the three doubles of
// vertex i followed by x and y of vertex i + 1. A field added to either type breaks the build here
// instead of the geometry at run time.
static_assert(sizeof(PC_VERTEX2) == 3 * sizeof(double), "vertex is three doubles");
static_assert(offsetof(ARC2, p0) == 0 && offsetof(ARC2, bulge) == 2 * sizeof(double) &&
                  offsetof(ARC2, p1) == 3 * sizeof(double),
              "a segment's five doubles are the geometry part of an ARC2");
// pc2_header_block casts the polycurve itself to a PC_BLOCK, which relies on these equal offsets.
static_assert(offsetof(POLYCURVE2, vertices) == offsetof(PC_BLOCK, vertices) &&
                  offsetof(POLYCURVE2, count) == offsetof(PC_BLOCK, count) &&
                  offsetof(POLYCURVE2, capacity) == offsetof(PC_BLOCK, capacity),
              "the header's first fields form a block");

namespace {

// --- block walk ------------------------------------------------------------------------------

int segs_of(const PC_BLOCK* b) {
  // A block of one vertex has no segment, just like an empty one; 5 vertices give 4.
  return b->count >= 2 ? b->count - 1 : 0;
}

// A copy of the fields that shares the vertex array. Changes to its count or capacity do not reach
// pc; pc2_header_block is the way to do that.
PC_BLOCK header_of(const POLYCURVE2* pc) {
  return {pc->vertices, pc->count, pc->capacity};
}

// Calls fn(block, first_segment) for every block in order; stops when fn returns false.
template <typename Fn>
void walk(const POLYCURVE2* pc, Fn fn) {
  PC_BLOCK head = header_of(pc);
  int first = 0;
  if (!fn(&head, first)) return;
  // Advances by segments, not vertices, because a continuation block repeats the last vertex
  // before it. A header of 4 vertices and a block of 3 start at segments 0 and 3, for 5 segments
  // in all.
  first += segs_of(&head);
  for (DML_NODE* n = dml_first(pc->blocks); n; n = dml_next(n)) {
    auto* b = static_cast<const PC_BLOCK*>(dml_record(n));
    if (!fn(b, first)) return;
    first += segs_of(b);
  }
}

int segment_total(const POLYCURVE2* pc) {
  int total = 0;
  walk(pc, [&](const PC_BLOCK* b, int) {
    total += segs_of(b);
    return true;
  });
  return total;
}

// Block vertex holding the start of global segment i, or null.
PC_VERTEX2* segment_vertex(const POLYCURVE2* pc, int i) {
  if (i < 0) return nullptr;
  PC_VERTEX2* v = nullptr;
  walk(pc, [&](const PC_BLOCK* b, int first) {
    // Earlier blocks were ruled out already, so the upper bound is enough. With blocks of 4 and 3
    // vertices, segment 4 fails 4 < 3, passes 4 < 5 and is vertex 1 of the second block. The
    // vertex after the result is in the same block, so callers may read v[1].
    if (i < first + segs_of(b)) {
      v = b->vertices + (i - first);
      return false;
    }
    return true;
  });
  return v;
}

bool load_segment(const POLYCURVE2* pc, int i, ARC2* out) {
  const PC_VERTEX2* v = segment_vertex(pc, i);
  if (!v) return false;
  out->p0 = {v[0].x, v[0].y};
  out->bulge = v[0].bulge;
  out->p1 = {v[1].x, v[1].y};
  out->point_circle = 0;
  return true;
}

// Calls fn(i, segment) for the global segments lo..hi in order, walking the blocks once.
template <typename Fn>
void for_each_segment(const POLYCURVE2* pc, int lo, int hi, Fn fn) {
  if (lo < 0) lo = 0;
  walk(pc, [&](const PC_BLOCK* b, int first) {
    int k = segs_of(b);
    // Starts at lo inside the block that holds it and at 0 in later blocks; blocks that end before
    // lo run no iteration.
    for (int j = std::max(lo - first, 0); j < k && first + j <= hi; ++j) {
      const PC_VERTEX2* v = b->vertices + j;
      ARC2 seg = {{v[0].x, v[0].y}, v[0].bulge, {v[1].x, v[1].y}, 0};
      fn(first + j, seg);
    }
    // first + k is the first segment of the next block, so the walk stops once that lies past hi.
    return first + k <= hi;
  });
}

// First vertex of the first non-empty block.
bool first_vertex(const POLYCURVE2* pc, PT2* out) {
  bool found = false;
  walk(pc, [&](const PC_BLOCK* b, int) {
    if (b->count < 1) return true;
    *out = {b->vertices[0].x, b->vertices[0].y};
    found = true;
    return false;
  });
  return found;
}

// Segment and local parameter of a global parameter: s = trunc(t - tol), so a parameter just
// past an integer stays in the earlier segment. Out-of-range values are clamped to the ends;
// *inside says whether t lay within [0, n - 1] (up to the tolerance).
bool locate(const POLYCURVE2* pc, double t, int* seg, double* local, bool* inside) {
  // Returns false only when there is no segment at all; a parameter out of range still yields a
  // usable, clamped segment and local value.
  int total = segment_total(pc);
  if (total == 0) return false;
  *inside = true;
  if (!(t >= 0)) {  // also NaN
    *inside = false;
    *seg = 0;
    *local = 0;
    return true;
  }
  // With t = 2 this gives segment 1 at local 1.0, the end of the earlier segment; t = 2.5 gives
  // segment 2 at 0.5. The end of the curve, t = total, thus falls in the last segment without a
  // special case.
  double st = std::trunc(t - g_geo_tol);
  if (st < 0) st = 0;
  // Compared as a double before the conversion to int, so a huge or infinite t is never converted.
  if (st > total - 1) {
    *inside = false;
    *seg = total - 1;
    *local = 1.0;
    return true;
  }
  *seg = static_cast<int>(st);
  *local = t - *seg;
  return true;
}

double sub_length(const ARC2* seg, double a, double c) {
  ARC2 s;
  arc2_sub(seg, a, c, &s);
  return arc2_length(&s);
}

}  // namespace

// --- records ---------------------------------------------------------------------------------

namespace {

// A header owning the block's array, without continuation blocks; frees the array when the
// header cannot be allocated.
POLYCURVE2* header_with(const PC_BLOCK* b) {
  auto* pc = static_cast<POLYCURVE2*>(geo_malloc(sizeof(POLYCURVE2)));
  if (!pc) {
    geo_free(b->vertices);
    return nullptr;
  }
  *pc = {b->vertices, b->count, b->capacity, nullptr};
  return pc;
}

}  // namespace

POLYCURVE2* pc2_new(int capacity, int count) {
  PC_BLOCK b;
  if (!pc2_block_init(&b, capacity, count)) return nullptr;
  // Nothing to free here on failure, since header_with releases the array itself.
  return header_with(&b);
}

// Negative sizes count as 0 and capacity is raised to count: capacity 2 with count 5 allocates 5.
// Capacity 0 succeeds with a null array. The block is written only after the allocation has
// succeeded.
int pc2_block_init(PC_BLOCK* block, int capacity, int count) {
  if (capacity < 0) capacity = 0;
  if (count < 0) count = 0;
  if (capacity < count) capacity = count;
  PC_VERTEX2* v = nullptr;
  if (capacity > 0) {
    v = static_cast<PC_VERTEX2*>(geo_malloc(sizeof(PC_VERTEX2) * static_cast<size_t>(capacity)));
    if (!v) return 0;
  }
  block->vertices = v;
  block->count = count;
  block->capacity = capacity;
  return 1;
}

PC_BLOCK* pc2_block_alloc(PC_BLOCK* block, int capacity) {
  // Remembers who allocated the record, so that a failure frees only one made here and never the
  // caller's.
  bool own = block == nullptr;
  if (own) {
    block = static_cast<PC_BLOCK*>(geo_malloc(sizeof(PC_BLOCK)));
    if (!block) return nullptr;
  }
  if (!pc2_block_init(block, capacity, 0)) {
    if (own) geo_free(block);
    return nullptr;
  }
  return block;
}

namespace {

// Copies count vertices (the last without its bulge slot) into a fresh block of the same
// capacity. An empty block copies nothing.
bool copy_block(const PC_BLOCK* src, PC_BLOCK* dst) {
  // Keeping the capacity lets the copy take as many appends without reallocation as the source.
  // For 4 vertices 11 doubles are copied; the last bulge has no meaning until an append sets it.
  if (!pc2_block_init(dst, src->capacity, src->count)) return false;
  if (src->count > 0 && src->vertices)
    std::memcpy(dst->vertices, src->vertices,
                sizeof(double) * (3 * static_cast<size_t>(src->count) - 1));
  return true;
}

void free_block(void* rec) {
  auto* b = static_cast<PC_BLOCK*>(rec);
  geo_free(b->vertices);
  geo_free(b);
}

}  // namespace

POLYCURVE2* pc2_copy(const POLYCURVE2* pc) {
  if (!pc) return nullptr;
  PC_BLOCK head = header_of(pc), copy;
  if (!copy_block(&head, &copy)) return nullptr;
  // From here pc2_free(out) undoes everything, including the blocks already in the new list.
  POLYCURVE2* out = header_with(&copy);
  if (!out || !pc->blocks) return out;
  out->blocks = dml_create();
  if (!out->blocks) {
    pc2_free(out);
    return nullptr;
  }
  for (DML_NODE* n = dml_first(pc->blocks); n; n = dml_next(n)) {
    auto* b = static_cast<PC_BLOCK*>(geo_malloc(sizeof(PC_BLOCK)));
    // If copy_block fails, the vertices pointer of b was never set, so only the record is freed.
    if (!b || !copy_block(static_cast<const PC_BLOCK*>(dml_record(n)), b)) {
      geo_free(b);
      pc2_free(out);
      return nullptr;
    }
    // Now b owns a vertex array but is not in the list yet, so pc2_free(out) would miss it and it
    // needs free_block.
    if (!dml_append(out->blocks, b)) {
      free_block(b);
      pc2_free(out);
      return nullptr;
    }
  }
  return out;
}

void pc2_free(POLYCURVE2* pc) {
  if (!pc) return;
  geo_free(pc->vertices);
  if (pc->blocks) dml_free_with(pc->blocks, free_block);
  geo_free(pc);
}

// Counts the header block only, as the building functions need; pc2_vertex_count covers all
// blocks.
int pc2_count(const POLYCURVE2* pc) {
  return pc->count;
}
int pc2_count(const PC_BLOCK* block) {
  return block->count;
}
int pc2_capacity(const POLYCURVE2* pc) {
  return pc->capacity;
}
int pc2_capacity(const PC_BLOCK* block) {
  return block->capacity;
}

// The block is the polycurve's own memory, so writes through it change pc directly.
PC_BLOCK* pc2_header_block(POLYCURVE2* pc) {
  return reinterpret_cast<PC_BLOCK*>(pc);
}
const PC_BLOCK* pc2_header_block(const POLYCURVE2* pc) {
  return reinterpret_cast<const PC_BLOCK*>(pc);
}

// Each non-empty block adds its count less one, and the very first vertex is added at the end:
// blocks of 4 and 3 give 3 + 2 + 1 = 6. The last segment therefore has index result - 2.
int pc2_vertex_count(const POLYCURVE2* pc) {
  int n = 0;
  bool any = false;
  walk(pc, [&](const PC_BLOCK* b, int) {
    if (b->count > 0) {
      n += b->count - 1;
      any = true;
    }
    return true;
  });
  return any ? n + 1 : 0;
}

// The view is valid until the array is reallocated by pc2_grow, and so by an append, or freed.
// Only p0, bulge and p1 may be used, because point_circle lies over the bulge of the next vertex.
// Writing p1 also moves the start of the next segment in the same block, but not the copy of that
// vertex in a following block.
ARC2* pc2_segment(POLYCURVE2* pc, int i) {
  return reinterpret_cast<ARC2*>(segment_vertex(pc, i));
}

const ARC2* pc2_segment(const POLYCURVE2* pc, int i) {
  return reinterpret_cast<const ARC2*>(segment_vertex(pc, i));
}

int pc2_segment_get(const POLYCURVE2* pc, int i, PT2* p0, PT2* p1, double* bulge) {
  ARC2 a;
  // Reads through a local copy, so no point_circle is taken from vertex data; on a bad index the
  // outputs stay as they were.
  if (!load_segment(pc, i, &a)) return 0;
  arc2_get(&a, p0, p1, bulge);
  return 1;
}

// --- building --------------------------------------------------------------------------------

POLYCURVE2* pc2_grow(POLYCURVE2* pc, int k) {
  if (k <= 0 || pc->count + k <= pc->capacity) return pc;
  // Ten spare vertices keep single appends from reallocating each time: a full array of 6 grows to
  // 17.
  int cap = pc->count + k + 10;
  void* v = geo_realloc(pc->vertices, sizeof(PC_VERTEX2) * static_cast<size_t>(cap));
  if (!v) return nullptr;
  pc->vertices = static_cast<PC_VERTEX2*>(v);
  pc->capacity = cap;
  return pc;
}

POLYCURVE2* pc2_append_arc(POLYCURVE2* pc, const ARC2* arc) {
  if (!arc) return pc;
  if (pc->count < 1) return nullptr;
  ARC2 a = *arc;  // arc may be a view into this array
  // Room is made before anything is written, so a failure leaves the polycurve unchanged.
  if (!pc2_grow(pc, 1)) return nullptr;
  // The bulge belongs to the vertex the segment leaves, so it goes on the old last vertex. arc->p0
  // is ignored: the new segment starts wherever the chain ends, and the caller has to make the two
  // agree.
  pc->vertices[pc->count - 1].bulge = a.bulge;
  pc->vertices[pc->count] = {a.p1.x, a.p1.y, 0.0};
  pc->count++;
  return pc;
}

POLYCURVE2* pc2_append_tangent_arc(POLYCURVE2* pc, const PT2* p) {
  // The direction comes from the last segment, so a single vertex is not enough.
  if (pc->count < 2) return nullptr;
  const PC_VERTEX2* v = pc->vertices + (pc->count - 2);
  ARC2 last = {{v[0].x, v[0].y}, v[0].bulge, {v[1].x, v[1].y}, 0};
  // The chain is already at p: nothing is appended, and this counts as success, which lets
  // ofs_pc2_run carry on.
  if (pt2_coincide(&last.p1, p)) return pc;
  PT2 tangent;
  arc2_end_tangent(&last, &tangent);
  ARC2 a;
  if (!arc2_from_tan(&last.p1, &tangent, p, &a)) return nullptr;
  return pc2_append_arc(pc, &a);
}

POLYCURVE2* pc2_append_arc_centre(POLYCURVE2* pc, const PT2* centre, const PT2* p) {
  if (pc->count < 1) return nullptr;
  const PC_VERTEX2* v = pc->vertices + (pc->count - 1);
  PT2 last = {v->x, v->y};
  ARC2 a;
  // If no arc can be built the polycurve is returned as it is; null is kept for a missing vertex
  // or memory.
  if (!arc2_from_centre(&last, p, centre, 1, &a)) return pc;
  return pc2_append_arc(pc, &a);
}

// --- evaluation and measures -----------------------------------------------------------------

int pc2_parm_segment(const PC_BLOCK* block, double* t, int* s) {
  // Same rule as locate: with 4 vertices t = 3 gives segment 2 at local 1, while t = 3.5 truncates
  // to 3, past segment 2, and is reported as outside.
  double st = std::trunc(*t - g_geo_tol);
  if (!(st >= 0)) {  // also NaN
    *s = 0;
    *t = 0;
    return !std::isnan(st) && *s <= block->count - 2;
  }
  // Held at 0 or above so that a block without segments still yields segment 0; the final
  // comparison then returns 0 for it.
  const int last = block->count - 2 > 0 ? block->count - 2 : 0;
  if (st > last) {  // beyond the block: its last segment, reported as outside
    *s = last;
    *t = 1;
    return 0;
  }
  *s = static_cast<int>(st);
  *t -= st;
  return *s <= block->count - 2;
}

// out needs room for n + 1 entries, the point and n derivatives. Outside the range it holds the
// values at the nearer end, though the result is 0.
int pc2_eval_derivs(const POLYCURVE2* pc, double t, int n, PT2* out) {
  if (n < 0) return 0;
  int seg;
  double local;
  bool inside;
  if (!locate(pc, t, &seg, &local, &inside)) {
    PT2 p;
    if (!first_vertex(pc, &p)) return 0;
    out[0] = p;  // a single vertex: the point, standing still
    for (int i = 1; i <= n; ++i) out[i] = {0, 0};
    return t >= 0;
  }
  ARC2 a;
  load_segment(pc, seg, &a);
  if (!arc2_eval_derivs(&a, local, n, out)) return 0;
  return inside;
}

int pc2_eval_tan(const POLYCURVE2* pc, double t, PT2* pt, PT2* tangent) {
  PT2 d[2];
  int ok = pc2_eval_derivs(pc, t, 1, d);
  // A parameter out of range still leaves the clamped end point in d, and that is passed on along
  // with the 0. An empty polycurve fills nothing, so the outputs must not be written.
  if (!ok && pc2_vertex_count(pc) == 0) return 0;
  if (pt) *pt = d[0];
  if (tangent) *tangent = d[1];
  return ok;
}

double pc2_curvature(const POLYCURVE2* pc, double t) {
  int seg;
  double local;
  bool inside;
  if (!locate(pc, t, &seg, &local, &inside)) return 0;
  ARC2 a;
  load_segment(pc, seg, &a);
  // Curvature is constant along a line or an arc, so the local parameter is not needed. At a
  // shared vertex locate picks the earlier segment.
  return arc2_curvature(&a);
}

double pc2_length(const POLYCURVE2* pc, double a, double c) {
  if (std::isnan(a) || std::isnan(c)) return 0;
  // Reversed limits give the negative length.
  if (c < a) return -pc2_length(pc, c, a);
  // Clamped to the segments there are: the length beyond them is 0.
  const double total = segment_total(pc);
  a = std::clamp(a, 0.0, total);
  c = std::clamp(c, 0.0, total);
  // For a = 0.5 and c = 2.25 this takes half of segment 0, all of segment 1 and a quarter of
  // segment 2. With c at the very end, i1 is one past the last segment, so that segment is counted
  // whole.
  int i0 = static_cast<int>(std::trunc(a)), i1 = static_cast<int>(std::trunc(c));
  double len = 0;
  for_each_segment(pc, i0, i1, [&](int i, const ARC2& seg) {
    if (i0 == i1)
      len += sub_length(&seg, a - i0, c - i0);
    else if (i == i0)
      len += sub_length(&seg, a - i0, 1);
    else if (i < i1)
      len += arc2_length(&seg);
    else if (c - i1 > g_geo_tol)
      len += sub_length(&seg, 0, c - i1);
  });
  return len;
}

int pc2_box(const POLYCURVE2* pc, double a, double c, BOX2* box) {
  PT2 p;
  if (!pc2_vertex_count(pc) || std::isnan(a) || std::isnan(c)) return 0;
  const double total = segment_total(pc);
  a = std::clamp(a, 0.0, total);
  c = std::clamp(c, 0.0, total);
  // The box starts as the point at a, so an empty range or a lone vertex still gives a valid box.
  pc2_eval_derivs(pc, a, 0, &p);
  box2_from_pt(box, &p);
  int first = a > 0 ? static_cast<int>(std::floor(a)) : 0;
  // A range that ends on a vertex does not touch the next segment: c = 2 gives last = 1, c = 2.5
  // gives 2.
  int last = static_cast<int>(std::ceil(c)) - 1;
  for_each_segment(pc, first, last, [&](int i, const ARC2& seg) {
    double lo = std::fmax(a - i, 0.0), hi = std::fmin(c - i, 1.0);
    if (hi > lo) arc2_box_extend(&seg, lo, hi, box);
  });
  return 1;
}

// Tries each segment and keeps the nearest foot whose global parameter lies in [a, c]. Feet
// outside are dropped, not moved to a or c, so the result can be 0 even on a non-empty curve.
int pc2_project(const POLYCURVE2* pc, double a, double c, const PT2* q, CURVE_PARM* parm,
                PT2* foot) {
  bool found = false;
  double best_d = 0, best_t = 0;
  PT2 best_foot = {0, 0};
  for_each_segment(pc, 0, INT_MAX, [&](int i, const ARC2& seg) {
    double t;
    PT2 f;
    if (!arc2_project(&seg, q, &t, &f)) return;
    double h = i + t;
    if (h < a - g_geo_tol || h > c + g_geo_tol) return;
    double d = pt2_dist(&f, q);
    // Strictly nearer, so on a tie, such as a vertex shared by two segments, the earlier segment
    // wins.
    if (!found || d < best_d) {
      found = true;
      best_d = d;
      best_t = h;
      best_foot = f;
    }
  });
  if (!found) return 0;
  if (parm) parm->t = best_t;
  if (foot) *foot = best_foot;
  return 1;
}

int pc2_axis_extremes(const POLYCURVE2* pc, double a, double c, int axis, DML_LIST* list) {
  int added = 0;
  bool failed = false;
  for_each_segment(pc, 0, INT_MAX, [&](int i, const ARC2& seg) {
    double u[2];
    int n = arc2_axis_parms(&seg, axis, u);
    // The segment walk cannot be stopped from inside, so after a failure this test turns the
    // remaining segments into no work.
    for (int k = 0; k < n && !failed; ++k) {
      double h = i + u[k];
      if (h < a - g_geo_tol || h > c + g_geo_tol) continue;
      auto* last = static_cast<const EXTREME_REC*>(dml_last_record(list));
      // An extreme on a vertex is found twice, as 0 + 1.0 and again as 1 + 0.0; the second is
      // skipped. Only the last record is compared, which works because segments are visited in
      // rising order.
      if (last && std::fabs(h - last->t) <= g_geo_len_tol) continue;
      PT2 p;
      arc2_eval(&seg, u[k], &p, nullptr);
      if (!extreme_rec_append(list, h, i, axis == 0 ? p.x : p.y, 1)) {
        failed = true;
        break;
      }
      ++added;
    }
  });
  // On failure the records appended before it stay in the list.
  return failed ? -1 : added;
}

// --- transforms ------------------------------------------------------------------------------

namespace {

// Visits the repeated first vertex of each continuation block too, so both copies move alike and
// the blocks stay joined. Bulges can stay as they are, since moving or turning an arc changes
// neither its included angle nor its direction.
template <typename Fn>
void each_vertex(POLYCURVE2* pc, Fn fn) {
  for (int i = 0; i < pc->count; ++i) fn(pc->vertices[i]);
  for (DML_NODE* n = dml_first(pc->blocks); n; n = dml_next(n)) {
    auto* b = static_cast<PC_BLOCK*>(dml_record(n));
    for (int i = 0; i < b->count; ++i) fn(b->vertices[i]);
  }
}

}  // namespace

void pc2_translate(POLYCURVE2* pc, const PT2* v) {
  // Copied first, because v may point at a vertex of this same polycurve and would change during
  // the walk.
  PT2 d = *v;
  each_vertex(pc, [&](PC_VERTEX2& x) {
    x.x += d.x;
    x.y += d.y;
  });
}

void pc2_rotate(POLYCURVE2* pc, const PT2* centre, double c, double s) {
  // Copied for the same reason: a centre taken from one of these vertices must hold still while
  // they turn.
  PT2 ctr = *centre;
  each_vertex(pc, [&](PC_VERTEX2& x) {
    PT2 p = {x.x, x.y}, r;
    pt2_rotate_about_cs(&p, &ctr, c, s, &r);
    x.x = r.x;
    x.y = r.y;
  });
}
