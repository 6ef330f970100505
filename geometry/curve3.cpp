// 3D curve records: constructors, copies, release, boxes and plane conversion.
#include "geometry/curve3.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "geometry/arc2.h"
#include "geometry/arc3.h"
#include "geometry/cv3_ops.h"
#include "geometry/pc2.h"
#include "geometry/vec_ops.h"

namespace {

constexpr int PC3_DEFAULT_CAPACITY = 10;
// Growing by a spare margin keeps a run of appends from reallocating at every vertex.
constexpr int PC3_SPARE = 10;  // vertices added beyond the need when an array grows

// Zeroed array for capacity vertices; null with *ok = 1 for capacity 0.
PC_VERTEX3* alloc_vertices(int capacity, int* ok) {
  *ok = 1;
  if (capacity <= 0) return nullptr;
  size_t bytes = sizeof(PC_VERTEX3) * static_cast<size_t>(capacity);
  auto* v = static_cast<PC_VERTEX3*>(geo_malloc(bytes));
  if (!v) {
    *ok = 0;
    return nullptr;
  }
  // Zeroed vertices carry a zero bulge vector, so segments start out straight and callers that
  // fill in points alone get a polyline.
  std::memset(v, 0, bytes);
  return v;
}

// Takes over geometry only on success. When this returns null the caller still owns the record and
// has to release it, as the polycurve constructors do.
CURVE3* curve_alloc(int type, void* geometry) {
  auto* c = static_cast<CURVE3*>(geo_malloc(sizeof(CURVE3)));
  if (!c) return nullptr;
  std::memset(c, 0, sizeof(CURVE3));
  c->type = type;
  c->geometry = geometry;
  return c;
}

// Where a curve's block keeps its line or arc record.
static_assert(sizeof(CURVE3) % alignof(std::max_align_t) == 0);
// The record starts right behind the CURVE3 header. The assertion above makes the header size a
// multiple of the strictest alignment, so the record is aligned whenever the block is.
void* block_geometry(CURVE3* c) {
  return reinterpret_cast<unsigned char*>(c) + sizeof(CURVE3);
}

// A curve of the type with its zeroed record of bytes in the same block: one allocation
// instead of two, and no allocator header and rounding between them.
CURVE3* curve_alloc_with(int type, size_t bytes) {
  auto* c = static_cast<CURVE3*>(geo_malloc(sizeof(CURVE3) + bytes));
  if (!c) return nullptr;
  std::memset(c, 0, sizeof(CURVE3) + bytes);
  c->type = type;
  c->in_block = CV3_RECORD_ROOM;
  c->geometry = block_geometry(c);
  return c;
}

// The line or arc record lies in the curve's own block.
bool geometry_in_block(CURVE3* c) {
  // The flag says that the block has room for a record, and the address says that the room is in
  // use. Both are needed: cv3_copy can point a curve with such room at a separately allocated
  // record, which cv3_free must then release on its own.
  return (c->in_block & CV3_RECORD_ROOM) && c->geometry && c->geometry == block_geometry(c);
}

PC_BLOCK3* block_of(const DML_NODE* node) { return static_cast<PC_BLOCK3*>(dml_record(node)); }

// Release callback for the block list, also called directly for a block that did not get into a
// list. It accepts null, so the error paths can pass the result of a failed allocation.
void free_block(void* rec) {
  auto* b = static_cast<PC_BLOCK3*>(rec);
  if (!b) return;
  geo_free(b->vertices);
  geo_free(b);
}

// Copies a block's vertices into dst, which has room for them.
void copy_vertices(const PC_BLOCK3* src, PC_VERTEX3* dst) {
  // A block without vertices may have a null array, so the copy is skipped for a count of 0.
  if (src->count > 0) std::memcpy(dst, src->vertices, sizeof(PC_VERTEX3) * src->count);
}

// Keeps the spare capacity of the source as well as its vertices, so a copy can take as many
// appends before it has to grow.
PC_BLOCK3* dup_block(const PC_BLOCK3* src) {
  PC_BLOCK3* b = pc3_block_alloc(nullptr, src->capacity);
  if (!b) return nullptr;
  b->count = src->count;
  copy_vertices(src, b->vertices);
  return b;
}

// The block an append goes to: the last non-empty block, else the header.
PC_BLOCK3* append_block(POLYCURVE3* pc) {
  PC_BLOCK3* target = pc3_header_block(pc);
  // The whole list is walked because empty blocks may follow the last one that holds vertices.
  // With counts 4, 3, 0 the append goes to the block of 3.
  for (DML_NODE* n = dml_first(pc->blocks); n; n = dml_next(n))
    if (block_of(n)->count > 0) target = block_of(n);
  return target;
}

void set_range(CURVE3* c, double t0, int piece0, double t1, int piece1) {
  c->start.t = t0;
  c->start.piece = piece0;
  c->end.t = t1;
  c->end.piece = piece1;
}

// --- plane conversion helpers -----------------------------------------------------------------------

// Signed 2D bulge of a 3D arc on the plane with normal uxv; 0 when the arc has no normal.
int arc_to_plane_bulge(const ARC3* arc, const PT3* uxv, double* bulge) {
  // The length of the bulge vector is the size of the 2D bulge, and the side of the plane that the
  // arc normal points to gives the sign. Below the length tolerance the segment counts as
  // straight, so no normal is needed and the unsigned value is good enough.
  double b = pt3_length(&arc->bulge_vec);
  if (b <= g_geo_len_tol) {
    *bulge = b;
    return 1;
  }
  PT3 n;
  if (!arc3_unit_normal(arc, &n)) return 0;
  *bulge = pt3_dot(&n, uxv) < 0 ? -b : b;
  return 1;
}

// 3D bulge vector of a 2D segment on the plane: b times the unit right-hand normal of the
// chord, carried by the axes and divided by their length so that the bulge keeps its value.
void plane_bulge_vec(const PT2* p0, const PT2* p1, double bulge, const PT3* u, const PT3* v,
                     PT3* out) {
  // For the chord (0, 0) to (2, 0) with bulge 0.5, L is 2 and w2 is (0, -0.5), which points to the
  // right of the chord. With axes of length 10 the carried vector has length 5, and the final
  // division by 10 brings it back to 0.5.
  double dx = p1->x - p0->x, dy = p1->y - p0->y;
  double L = std::sqrt(dx * dx + dy * dy);
  double s = pt3_length(u);
  // A zero-length chord has no direction to take a normal from, so its bulge is dropped. The
  // negated tests also send a NaN length down this branch.
  if (!(L > 0) || !(s > 0)) {
    pt3_zero(out);
    return;
  }
  PT2 w2 = {bulge * dy / L, -bulge * dx / L};
  pt3_vec_from_plane(&w2, u, v, out);
  pt3_scale(out, 1 / s, out);
}

// One 3D block into a 2D vertex array of the same count.
int block_to_plane(const PC_BLOCK3* src, const PT3* origin, const PT3* u, const PT3* v,
                   const PT3* uxv, PC_VERTEX2* dst) {
  // Vertex i carries the bulge of the segment from i to i + 1. The last vertex of a block starts
  // no segment and keeps bulge 0. A failure leaves dst partly filled, so the callers discard the
  // whole polycurve.
  for (int i = 0; i < src->count; ++i) {
    PT2 q;
    pt3_plane_coords(&src->vertices[i].pt, origin, u, v, &q);
    dst[i].x = q.x;
    dst[i].y = q.y;
    dst[i].bulge = 0;
    if (i + 1 < src->count) {
      ARC3 seg;
      pc3_block_segment(src, i, &seg);
      if (!arc_to_plane_bulge(&seg, uxv, &dst[i].bulge)) return 0;
    }
  }
  return 1;
}

// Counterpart of block_to_plane. It cannot fail, because plane_bulge_vec turns degenerate chords
// into a zero vector instead of reporting them.
void block_from_plane(const PC_BLOCK* src, const PT3* origin, const PT3* u, const PT3* v,
                      PC_VERTEX3* dst) {
  for (int i = 0; i < src->count; ++i) {
    const PC_VERTEX2& a = src->vertices[i];
    PT2 q = {a.x, a.y};
    pt3_from_plane_coords(&q, origin, u, v, &dst[i].pt);
    pt3_zero(&dst[i].bulge_vec);
    if (i + 1 < src->count) {
      const PC_VERTEX2& b = src->vertices[i + 1];
      PT2 q1 = {b.x, b.y};
      plane_bulge_vec(&q, &q1, a.bulge, u, v, &dst[i].bulge_vec);
    }
  }
}

}  // namespace

// --- curve constructors ------------------------------------------------------------------------------

CURVE3* cv3_new() { return curve_alloc(CRV3_EMPTY, nullptr); }

// The points are tested before anything is allocated and the box is tested afterwards, since
// finite inputs can still give a box that is out of bounds. The record and the range have to be
// set before the box, which is computed from both.
CURVE3* cv3_new_line(const PT3* p0, const PT3* p1) {
  if (!geo_ops::finite(*p0) || !geo_ops::finite(*p1)) return nullptr;
  CURVE3* c = curve_alloc_with(CRV_LINE, sizeof(LINE3));
  if (!c) return nullptr;
  *static_cast<LINE3*>(c->geometry) = LINE3{*p0, *p1};
  set_range(c, 0, 1, 1, 2);
  cv3_update_box(c);
  if (!geo_ops::finite(c->box)) {  // non-finite or unbounded geometry
    cv3_free(c);
    return nullptr;
  }
  return c;
}

// Returns an arc curve whose record, range and box are still zero. The caller fills the ARC3
// through geometry and then sets the range and box, through cv3_init_arc in the plain case.
CURVE3* cv3_new_arc_record() {
  return curve_alloc_with(CRV_ARC, sizeof(ARC3));
}

// Must run after the ARC3 is filled in, because the box is computed from it. The range [0, 1] is
// the arc itself without its complement.
void cv3_init_arc(CURVE3* curve) {
  set_range(curve, 0, 0, 1, 0);
  arc3_box(static_cast<const ARC3*>(curve->geometry), 0, 1, &curve->box);
}

CURVE3* cv3_new_arc_bulge(const PT3* p0, const PT3* p1, const PT3* bulge_vec) {
  if (!geo_ops::finite(*p0) || !geo_ops::finite(*p1) || !geo_ops::finite(*bulge_vec))
    return nullptr;
  CURVE3* c = cv3_new_arc_record();
  if (!c) return nullptr;
  auto* arc = static_cast<ARC3*>(c->geometry);
  arc3_set(p0, p1, bulge_vec, arc);
  arc->point_circle = 0;
  cv3_init_arc(c);
  if (!geo_ops::finite(c->box)) {
    cv3_free(c);
    return nullptr;
  }
  return c;
}

CURVE3* cv3_new_arc_3pt(const PT3* p0, const PT3* pm, const PT3* p1) {
  CURVE3* c = cv3_new_arc_record();
  if (!c) return nullptr;
  arc3_3pt(p0, pm, p1, static_cast<ARC3*>(c->geometry));
  cv3_init_arc(c);
  return c;
}

// The arc is worked out on the stack first, so a rejected centre returns null with nothing to
// release.
CURVE3* cv3_new_arc_centre(const PT3* p0, const PT3* p1, const PT3* centre) {
  ARC3 arc = {};
  if (!arc3_set_centre(p0, p1, centre, &arc)) return nullptr;
  CURVE3* c = cv3_new_arc_record();
  if (!c) return nullptr;
  *static_cast<ARC3*>(c->geometry) = arc;
  cv3_init_arc(c);
  return c;
}

CURVE3* cv3_new_circle(const PT3* centre, double radius, const PT3* normal) {
  ARC3 arc = {};
  if (!arc3_circle(centre, radius, normal, &arc)) return nullptr;
  CURVE3* c = cv3_new_arc_record();
  if (!c) return nullptr;
  *static_cast<ARC3*>(c->geometry) = arc;
  // A full circle uses the arc over [0, 1] and its complement over (1, 2], hence two pieces and an
  // end at 2.
  set_range(c, 0, 0, 2, 1);
  box3_circle(&c->box, centre, radius, normal);
  return c;
}

// The range ends at the last vertex and its piece is the last segment: 4 vertices give t from 0 to
// 3 and end piece 2. The box stays zeroed here, because the vertices have no positions yet; the
// caller sets it once they do.
CURVE3* cv3_new_polycurve(int capacity, int count) {
  POLYCURVE3* pc = pc3_new(capacity, count);
  if (!pc) return nullptr;
  CURVE3* c = curve_alloc(CRV_POLYCURVE, pc);
  if (!c) {
    // The curve record did not come into being, so the polycurve has no owner yet and is released
    // here.
    pc3_free(pc);
    return nullptr;
  }
  set_range(c, 0, 0, count - 1, count - 2);
  return c;
}

CURVE3* cv3_new_polycurve_pts(const PT3* pts, int n) {
  if (n < 1) return nullptr;
  POLYCURVE3* pc = pc3_new_pts(pts, n);
  if (!pc) return nullptr;
  CURVE3* c = curve_alloc(CRV_POLYCURVE, pc);
  if (!c) {
    pc3_free(pc);
    return nullptr;
  }
  set_range(c, 0, 0, n - 1, n - 2);
  cv3_update_box(c);
  return c;
}

// The capacity is raised to at least 1 because the first vertex is written straight away. With a
// single vertex the range is empty: end.t is 0 and end.piece is -1.
CURVE3* cv3_begin_polycurve_cap(const PT3* p, int capacity) {
  CURVE3* c = cv3_new_polycurve(capacity < 1 ? 1 : capacity, 1);
  if (!c) return nullptr;
  static_cast<POLYCURVE3*>(c->geometry)->vertices[0].pt = *p;
  box3_from_pt(&c->box, p);
  return c;
}

CURVE3* cv3_begin_polycurve(const PT3* p) { return cv3_begin_polycurve_cap(p, PC3_DEFAULT_CAPACITY); }

int cv3_append_pt(CURVE3* curve, const PT3* p) {
  if (!curve || curve->type != CRV_POLYCURVE || !curve->geometry) return 0;
  PC_BLOCK3* block = append_block(static_cast<POLYCURVE3*>(curve->geometry));
  // A polycurve without vertices also reports a vertex count of 1, so the block count is what
  // tells it apart from one that already holds its first point.
  int first = pc3_vertex_count(static_cast<POLYCURVE3*>(curve->geometry)) == 1 &&
              block->count == 0;
  // The range and box are touched only after the append has succeeded, so running out of memory
  // leaves the curve as it was.
  if (!pc3_block_append_pt(block, p)) return 0;
  // One vertex more moves the end by one segment. Starting from one vertex, t goes 0, 1, 2 while
  // the piece goes -1, 0, 1. This assumes that the range ended at the last vertex before the
  // append.
  curve->end.t += 1;
  curve->end.piece += 1;
  if (first) box3_from_pt(&curve->box, p);  // the box of no vertices was unset
  else box3_extend(&curve->box, p);
  return 1;
}

// --- record operations ---------------------------------------------------------------------------------

void cv3_free(CURVE3* curve) {
  if (!curve) return;
  switch (curve->type) {
    case CRV_LINE:
    case CRV_ARC:
      // A record inside the curve's block goes away with that block. Freeing it separately would
      // pass the allocator an address it did not hand out.
      if (!geometry_in_block(curve)) geo_free(curve->geometry);
      break;
    case CRV_POLYCURVE:
      pc3_free(static_cast<POLYCURVE3*>(curve->geometry));
      break;
    default:
      break;
  }
  // A hosted curve is part of a larger block that belongs to its host, so just its geometry is
  // released here and the block is left to the owner.
  if (!(curve->in_block & CV3_HOSTED)) geo_free(curve);
}

// Moves the curve into a new block behind head zeroed bytes and returns the start of that block.
// On success the old curve pointer is dead; on null the curve is unchanged and still belongs to
// the caller. A head that is not a multiple of the alignment of CURVE3 is refused because the
// curve behind it would be misaligned.
void* cv3_host(CURVE3* curve, size_t head) {
  if (!curve || (curve->in_block & CV3_HOSTED) || head % alignof(CURVE3) != 0) return nullptr;
  const bool inline_record = geometry_in_block(curve) && (curve->type == CRV_LINE || curve->type == CRV_ARC);
  // Room is added only for a line or arc record that already lies in the curve's block. Separately
  // allocated geometry stays where it is and changes owner through the copied pointer.
  const size_t room = !inline_record ? 0 : curve->type == CRV_LINE ? sizeof(LINE3) : sizeof(ARC3);
  auto* block = static_cast<unsigned char*>(geo_record_alloc(head + sizeof(CURVE3) + room));
  if (!block) return nullptr;
  std::memset(block, 0, head);
  CURVE3* c = cv3_hosted(block, head);
  std::memcpy(static_cast<void*>(c), curve, sizeof(CURVE3) + room);
  c->in_block = CV3_HOSTED | (inline_record ? CV3_RECORD_ROOM : 0);
  // The copied pointer still refers to the record in the old block, which is about to be freed, so
  // it has to be redirected to the copy.
  if (inline_record) c->geometry = block_geometry(c);
  // This frees the old block alone. cv3_free would also release separate geometry that the hosted
  // curve now owns.
  geo_free(curve);
  return block;
}

// Deep copy that does not release geometry dst already had, and leaves dst->in_block alone because
// that describes the block of dst and not its contents. A failed geometry copy shows as a null
// dst->geometry while the source has one.
CURVE3* cv3_copy(const CURVE3* src, CURVE3* dst) {
  dst->type = src->type;
  dst->box = src->box;
  dst->start = src->start;
  dst->end = src->end;
  dst->geometry = nullptr;
  if (!src->geometry) return dst;
  switch (src->type) {
    case CRV_LINE:
      dst->geometry = ln3_dup(static_cast<const LINE3*>(src->geometry));
      break;
    case CRV_ARC:
      dst->geometry = arc3_dup(static_cast<const ARC3*>(src->geometry));
      break;
    case CRV_POLYCURVE:
      dst->geometry = pc3_dup(static_cast<const POLYCURVE3*>(src->geometry));
      break;
    default:
      break;
  }
  return dst;
}

CURVE3* cv3_dup(const CURVE3* curve) {
  if (!curve) return nullptr;
  // The copy starts as a bare curve, so a line or arc record ends up in an allocation of its own,
  // and cv3_free releases the two separately.
  CURVE3* c = cv3_new();
  if (!c) return nullptr;
  cv3_copy(curve, c);
  // A null geometry is an error only if the source had some; an empty curve is duplicated as it
  // is.
  if (curve->geometry && !c->geometry) {
    cv3_free(c);
    return nullptr;
  }
  return c;
}

// Needs the geometry and range to be set first, and has to be called again after either changes.
// Without geometry the old box is kept.
void cv3_update_box(CURVE3* curve) {
  if (!curve || !curve->geometry) return;
  switch (curve->type) {
    case CRV_LINE:
      ln3_box(static_cast<const LINE3*>(curve->geometry), curve->start.t, curve->end.t,
              &curve->box);
      break;
    case CRV_ARC:
      // For an arc the range is reduced to one question, whether its end lies beyond 1 and so
      // reaches into the complement. The tolerance keeps an end of 1 with rounding error from
      // counting as that.
      arc3_curve_box(static_cast<const ARC3*>(curve->geometry),
                     curve->end.t >= 1 + g_geo_tol, &curve->box);
      break;
    case CRV_POLYCURVE:
      pc3_box(static_cast<const POLYCURVE3*>(curve->geometry), curve->start.t, curve->end.t,
              &curve->box);
      break;
    default:
      break;
  }
}

LINE3* ln3_new(const PT3* p0, const PT3* p1) {
  auto* l = static_cast<LINE3*>(geo_malloc(sizeof(LINE3)));
  if (!l) return nullptr;
  l->p0 = *p0;
  l->p1 = *p1;
  return l;
}

LINE3* ln3_dup(const LINE3* line) { return ln3_new(&line->p0, &line->p1); }

ARC3* arc3_dup(const ARC3* arc) {
  auto* a = static_cast<ARC3*>(geo_malloc(sizeof(ARC3)));
  if (!a) return nullptr;
  *a = *arc;
  return a;
}

// A capacity of 0 is valid and gives a polycurve with a null vertex array. The first count
// vertices are zeroed points that the caller is expected to fill in.
POLYCURVE3* pc3_new(int capacity, int count) {
  if (capacity < 0 || count < 0 || count > capacity) return nullptr;
  auto* pc = static_cast<POLYCURVE3*>(geo_malloc(sizeof(POLYCURVE3)));
  if (!pc) return nullptr;
  int ok;
  pc->vertices = alloc_vertices(capacity, &ok);
  if (!ok) {
    geo_free(pc);
    return nullptr;
  }
  pc->count = count;
  pc->capacity = capacity;
  pc->blocks = nullptr;
  return pc;
}

// Points are checked before allocation. The bulge vectors stay zero from pc3_new, so the result
// consists of straight segments.
POLYCURVE3* pc3_new_pts(const PT3* pts, int n) {
  if (n < 0 || !geo_ops::finite(pts, n)) return nullptr;
  POLYCURVE3* pc = pc3_new(n, n);
  if (!pc) return nullptr;
  for (int i = 0; i < n; ++i) pc->vertices[i].pt = pts[i];
  return pc;
}

POLYCURVE3* pc3_dup(const POLYCURVE3* pc) {
  if (!pc) return nullptr;
  POLYCURVE3* d = pc3_new(pc->capacity, pc->count);
  if (!d) return nullptr;
  copy_vertices(pc3_header_block(pc), d->vertices);
  if (!pc->blocks) return d;
  d->blocks = dml_create();
  if (!d->blocks) {
    pc3_free(d);
    return nullptr;
  }
  for (DML_NODE* n = dml_first(pc->blocks); n; n = dml_next(n)) {
    PC_BLOCK3* b = dup_block(block_of(n));
    // A block belongs to the list only once dml_append has succeeded. Until then pc3_free does not
    // reach it, so it is released separately.
    if (!b || !dml_append(d->blocks, b)) {
      free_block(b);
      pc3_free(d);
      return nullptr;
    }
  }
  return d;
}

void pc3_free(POLYCURVE3* pc) {
  if (!pc) return;
  if (pc->blocks) dml_free_with(pc->blocks, free_block);
  geo_free(pc->vertices);
  geo_free(pc);
}

// Lets the code treat the polycurve's own vertices as one more block. This relies on POLYCURVE3
// beginning with the same fields in the same layout as PC_BLOCK3, so a change to either struct
// must keep them matched.
PC_BLOCK3* pc3_header_block(POLYCURVE3* pc) { return reinterpret_cast<PC_BLOCK3*>(pc); }

const PC_BLOCK3* pc3_header_block(const POLYCURVE3* pc) {
  return reinterpret_cast<const PC_BLOCK3*>(pc);
}

// Overwrites block->vertices without freeing it, so the block must not own an array yet.
// Out-of-range sizes are clamped instead of refused as in pc3_new: capacity 10 with count 12 gives
// count 10.
int pc3_block_init(PC_BLOCK3* block, int capacity, int count) {
  int ok;
  block->vertices = alloc_vertices(capacity, &ok);
  if (!ok) {
    block->count = 0;
    block->capacity = 0;
    return 0;
  }
  block->capacity = capacity < 0 ? 0 : capacity;
  block->count = count < 0 ? 0 : (count > block->capacity ? block->capacity : count);
  return 1;
}

// Initialises the given block, or allocates one when block is null. On failure only a block
// allocated here is freed; one passed in remains with the caller, emptied.
PC_BLOCK3* pc3_block_alloc(PC_BLOCK3* block, int capacity) {
  PC_BLOCK3* b = block;
  if (!b) {
    b = static_cast<PC_BLOCK3*>(geo_malloc(sizeof(PC_BLOCK3)));
    if (!b) return nullptr;
  }
  if (!pc3_block_init(b, capacity, 0)) {
    if (!block) geo_free(b);
    return nullptr;
  }
  return b;
}

int pc3_block_append_pt(PC_BLOCK3* block, const PT3* p) {
  if (block->capacity < block->count + 1) {
    // A full block of 10 vertices grows to 10 + 1 + 10 = 21.
    int cap = block->count + 1 + PC3_SPARE;
    size_t bytes = sizeof(PC_VERTEX3) * static_cast<size_t>(cap);
    auto* v = static_cast<PC_VERTEX3*>(block->vertices ? geo_realloc(block->vertices, bytes)
                                                       : geo_malloc(bytes));
    // A failed realloc leaves the old array valid, and block->vertices has not been overwritten
    // yet, so the block stays usable.
    if (!v) return 0;
    std::memset(v + block->count, 0, sizeof(PC_VERTEX3) * (cap - block->count));
    block->vertices = v;
    block->capacity = cap;
  }
  // The previous last vertex now starts a segment. Its bulge vector had no effect until now, and
  // clearing it makes the new segment straight.
  if (block->count > 0) pt3_zero(&block->vertices[block->count - 1].bulge_vec);
  block->vertices[block->count].pt = *p;
  pt3_zero(&block->vertices[block->count].bulge_vec);
  block->count += 1;
  return 1;
}

// Neighbouring blocks share their joint vertex, so a block adds one less than its count. A header
// of 4 and a block of 3 give 1 + 3 + 2 = 6 distinct vertices. An existing polycurve without
// vertices yields 1, not 0; a null one yields 0.
int pc3_vertex_count(const POLYCURVE3* pc) {
  if (!pc) return 0;
  int n = 1;
  if (pc->count > 0) n += pc->count - 1;
  for (DML_NODE* node = dml_first(pc->blocks); node; node = dml_next(node))
    if (block_of(node)->count > 0) n += block_of(node)->count - 1;
  return n;
}

// Needs i + 1 < block->count, because the end point is read from the next vertex.
void pc3_block_segment(const PC_BLOCK3* block, int i, ARC3* out) {
  out->p0 = block->vertices[i].pt;
  out->bulge_vec = block->vertices[i].bulge_vec;
  out->p1 = block->vertices[i + 1].pt;
  out->point_circle = 0;
}

void pc3_set_first_pt(POLYCURVE3* pc, const PT3* p) {
  PC_BLOCK3* b = pc3_header_block(pc);
  // An empty header means that the curve begins in the list. Just the first list block is looked
  // at; if that is empty too, the call changes nothing.
  if (b->count == 0 && dml_first(pc->blocks)) b = block_of(dml_first(pc->blocks));
  if (b->count > 0) b->vertices[0].pt = *p;
}

// --- boxes -----------------------------------------------------------------------------------------------

BOX3* box3_new(const PT3* min, const PT3* max) {
  auto* b = static_cast<BOX3*>(geo_malloc(sizeof(BOX3)));
  if (!b) return nullptr;
  std::memset(b, 0, sizeof(BOX3));
  if (min) {
    b->xmin = min->x;
    b->ymin = min->y;
    b->zmin = min->z;
  }
  if (max) {
    b->xmax = max->x;
    b->ymax = max->y;
    b->zmax = max->z;
  }
  return b;
}

void box3_from_pt(BOX3* box, const PT3* p) {
  box->xmin = box->xmax = p->x;
  box->ymin = box->ymax = p->y;
  box->zmin = box->zmax = p->z;
}

// Expects min <= max on entry, because a coordinate below the minimum skips the test against the
// maximum. An inverted box would have only its minimum set by the first point, so a box is started
// with box3_from_pt.
void box3_extend(BOX3* box, const PT3* p) {
  if (p->x < box->xmin) box->xmin = p->x;
  else if (p->x > box->xmax) box->xmax = p->x;
  if (p->y < box->ymin) box->ymin = p->y;
  else if (p->y > box->ymax) box->ymax = p->y;
  if (p->z < box->zmin) box->zmin = p->z;
  else if (p->z > box->zmax) box->zmax = p->z;
}

void box3_union(BOX3* box, const BOX3* other) {
  PT3 lo = {other->xmin, other->ymin, other->zmin}, hi = {other->xmax, other->ymax, other->zmax};
  box3_extend(box, &lo);
  box3_extend(box, &hi);
}

void box3_copy(const BOX3* src, BOX3* dst) { *dst = *src; }

// The sum of the three extents, so a box of 2 by 3 by 4 gives 9. It serves as a cheap measure of
// size without a square root.
double box3_l1_size(const BOX3* box) {
  if (!box) return 0;
  return std::fabs(box->xmax - box->xmin) + std::fabs(box->ymax - box->ymin) +
         std::fabs(box->zmax - box->zmin);
}

// Bounds the circle by the corners of a square of side 2 * radius in its plane. The box contains
// the circle but can be larger than the tightest one, depending on how the axes lie. If no frame
// can be built from the normal, the box is left as the centre point.
int box3_circle(BOX3* box, const PT3* centre, double radius, const PT3* normal) {
  PT3 n = *normal, u, v;
  box3_from_pt(box, centre);
  if (!pt3_frame(&n, &u, &v)) return 0;
  // Bit 0 of i picks the sign along u and bit 1 the sign along v, which runs through the four
  // corners.
  for (int i = 0; i < 4; ++i) {
    double su = (i & 1) ? radius : -radius, sv = (i & 2) ? radius : -radius;
    PT3 q = {centre->x + su * u.x + sv * v.x, centre->y + su * u.y + sv * v.y,
             centre->z + su * u.z + sv * v.z};
    box3_extend(box, &q);
  }
  return 1;
}

// --- plane conversion ---------------------------------------------------------------------------------------

void pt3_plane_coords(const PT3* p, const PT3* origin, const PT3* u, const PT3* v, PT2* out) {
  PT3 d;
  pt3_sub(p, origin, &d);
  pt2_set(pt3_dot(&d, u), pt3_dot(&d, v), out);
}

void pt3_from_plane_coords(const PT2* q, const PT3* origin, const PT3* u, const PT3* v, PT3* out) {
  pt3_set(origin->x + q->x * u->x + q->y * v->x, origin->y + q->x * u->y + q->y * v->y,
          origin->z + q->x * u->z + q->y * v->z, out);
}

// Like pt3_from_plane_coords but without the origin, for directions and bulge vectors, which must
// not shift with the plane.
void pt3_vec_from_plane(const PT2* q, const PT3* u, const PT3* v, PT3* out) {
  pt3_set(q->x * u->x + q->y * v->x, q->x * u->y + q->y * v->y, q->x * u->z + q->y * v->z, out);
}

// Call flow: geometry by type (line, arc, polycurve block by block) -> curve record with
// the same range -> 2D box of that range.
CURVE2* cv3_to_cv2(const CURVE3* curve, const PT3* origin, const PT3* u, const PT3* v) {
  if (!curve || !curve->geometry) return nullptr;
  PT3 uxv;
  pt3_cross(u, v, &uxv);
  // Arcs and bulged segments depend on this test, since a skewed or unevenly scaled map would not
  // keep a circle round. Lines stay straight under a linear map and are converted with whatever
  // axes are given.
  int plane_ok = pt3_equal_perp(u, v);
  void* geom = nullptr;
  switch (curve->type) {
    case CRV_LINE: {
      auto* l = static_cast<const LINE3*>(curve->geometry);
      PT2 a, b;
      pt3_plane_coords(&l->p0, origin, u, v, &a);
      pt3_plane_coords(&l->p1, origin, u, v, &b);
      geom = ln2_new(&a, &b);
      break;
    }
    case CRV_ARC: {
      auto* arc = static_cast<const ARC3*>(curve->geometry);
      double bulge;
      if (!plane_ok || !arc_to_plane_bulge(arc, &uxv, &bulge)) return nullptr;
      PT2 a, b;
      pt3_plane_coords(&arc->p0, origin, u, v, &a);
      pt3_plane_coords(&arc->p1, origin, u, v, &b);
      ARC2* a2 = arc2_alloc();
      if (!a2) return nullptr;
      arc2_set(&a, &b, bulge, a2);
      a2->point_circle = arc->point_circle;
      geom = a2;
      break;
    }
    case CRV_POLYCURVE: {
      auto* pc = static_cast<const POLYCURVE3*>(curve->geometry);
      // A single vertex has no segment, so it passes even with unsuitable axes.
      if (!plane_ok && pc3_vertex_count(pc) > 1) return nullptr;  // segments convert as arcs
      POLYCURVE2* p2 = pc2_new(pc->count, pc->count);
      if (!p2) return nullptr;
      if (!block_to_plane(pc3_header_block(pc), origin, u, v, &uxv, p2->vertices)) {
        pc2_free(p2);
        return nullptr;
      }
      if (pc->blocks) {
        p2->blocks = dml_create();
        if (!p2->blocks) {
          pc2_free(p2);
          return nullptr;
        }
        for (DML_NODE* n = dml_first(pc->blocks); n; n = dml_next(n)) {
          const PC_BLOCK3* b3 = block_of(n);
          PC_BLOCK* b2 = pc2_block_alloc(nullptr, b3->count);
          // The block joins the list before its vertices are converted. From then on pc2_free on
          // the polycurve is the whole cleanup, and just a block that failed to join is freed by
          // hand.
          if (!b2 || !dml_append(p2->blocks, b2)) {
            if (b2) {
              geo_free(b2->vertices);
              geo_free(b2);
            }
            pc2_free(p2);
            return nullptr;
          }
          b2->count = b3->count;
          if (!block_to_plane(b3, origin, u, v, &uxv, b2->vertices)) {
            pc2_free(p2);
            return nullptr;
          }
        }
      }
      geom = p2;
      break;
    }
    default:
      return nullptr;
  }
  if (!geom) return nullptr;
  CURVE2* c2 = cv2_new();
  if (!c2) {
    // No curve owns the geometry yet, so it is released by the function that matches its type.
    if (curve->type == CRV_LINE) ln2_free(static_cast<LINE2*>(geom));
    else if (curve->type == CRV_ARC) arc2_free(static_cast<ARC2*>(geom));
    else pc2_free(static_cast<POLYCURVE2*>(geom));
    return nullptr;
  }
  c2->type = curve->type;
  c2->geometry = geom;
  // Parameters mean the same in 2D and 3D, so the range carries over unchanged. The box does not,
  // and is computed afresh once type, geometry and range are in place.
  c2->start = curve->start;
  c2->end = curve->end;
  cv2_update_box(c2);
  return c2;
}

// Inverse direction of cv3_to_cv2, with the same rule for the axes. Corner curves have no 3D form
// here and give null.
CURVE3* cv2_to_cv3(const CURVE2* curve, const PT3* origin, const PT3* u, const PT3* v) {
  if (!curve || !curve->geometry) return nullptr;
  int plane_ok = pt3_equal_perp(u, v);
  CURVE3* c = nullptr;
  switch (curve->type) {
    case CRV_LINE: {
      auto* l = static_cast<const LINE2*>(curve->geometry);
      PT3 a, b;
      pt3_from_plane_coords(&l->p0, origin, u, v, &a);
      pt3_from_plane_coords(&l->p1, origin, u, v, &b);
      c = cv3_new_line(&a, &b);
      break;
    }
    case CRV_ARC: {
      if (!plane_ok) return nullptr;
      auto* a2 = static_cast<const ARC2*>(curve->geometry);
      c = cv3_new_arc_record();
      if (!c) return nullptr;
      auto* arc = static_cast<ARC3*>(c->geometry);
      pt3_from_plane_coords(&a2->p0, origin, u, v, &arc->p0);
      pt3_from_plane_coords(&a2->p1, origin, u, v, &arc->p1);
      plane_bulge_vec(&a2->p0, &a2->p1, a2->bulge, u, v, &arc->bulge_vec);
      arc->point_circle = a2->point_circle;
      break;
    }
    case CRV_POLYCURVE: {
      auto* p2 = static_cast<const POLYCURVE2*>(curve->geometry);
      if (!plane_ok && pc2_vertex_count(p2) > 1) return nullptr;
      const PC_BLOCK* h = pc2_header_block(p2);
      POLYCURVE3* pc = pc3_new(h->count, h->count);
      if (!pc) return nullptr;
      block_from_plane(h, origin, u, v, pc->vertices);
      // From here on the curve owns the polycurve, so later failures release everything through
      // cv3_free.
      c = curve_alloc(CRV_POLYCURVE, pc);
      if (!c) {
        pc3_free(pc);
        return nullptr;
      }
      if (p2->blocks) {
        pc->blocks = dml_create();
        if (!pc->blocks) {
          cv3_free(c);
          return nullptr;
        }
        for (DML_NODE* n = dml_first(p2->blocks); n; n = dml_next(n)) {
          auto* b2 = static_cast<const PC_BLOCK*>(dml_record(n));
          PC_BLOCK3* b3 = pc3_block_alloc(nullptr, b2->count);
          if (!b3 || !dml_append(pc->blocks, b3)) {
            // Null if the allocation failed, otherwise a block that is in no list yet; free_block
            // handles both.
            free_block(b3);
            cv3_free(c);
            return nullptr;
          }
          b3->count = b2->count;
          block_from_plane(b2, origin, u, v, b3->vertices);
        }
      }
      break;
    }
    default:
      return nullptr;
  }
  if (!c) return nullptr;
  // Replaces the default range set by cv3_new_line, so a trimmed source stays trimmed. The box is
  // then recomputed for the range actually in use.
  c->start = curve->start;
  c->end = curve->end;
  cv3_update_box(c);
  return c;
}
