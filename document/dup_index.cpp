// Duplicate index: grid cells of start points in an open-addressing table.
#include "document/dup_index.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/entity_kinds.h"
#include "document/entity_ops.h"
#include "geometry/curve3.h"
#include "geometry/cv3_ops.h"
#include "geometry/dml.h"

bool curve_start_point(const CURVE3* c, PT3* p) {
  if (c && c->geometry && c->start.t == 0) {
    if (c->type == CRV_LINE) return *p = static_cast<const LINE3*>(c->geometry)->p0, true;
    if (c->type == CRV_ARC) return *p = static_cast<const ARC3*>(c->geometry)->p0, true;
  }
  return cv3_start_pt(c, p) != 0;
}

bool curve_end_point(const CURVE3* c, PT3* p) {
  if (c && c->geometry && c->end.t == 1) {
    if (c->type == CRV_LINE) return *p = static_cast<const LINE3*>(c->geometry)->p1, true;
    if (c->type == CRV_ARC) return *p = static_cast<const ARC3*>(c->geometry)->p1, true;
  }
  return cv3_end_pt(c, p) != 0;
}

DupIndex::DupIndex(ENTITY_STORE* store, int expected) {
  // A cell a few tolerances wide: a test looks at one to eight cells, and copies set a few
  // tolerances apart (an array at a tiny spacing) spread over many cells instead of one.
  cell_ = g_geo_len_tol * 16;
  if (!(cell_ > 0)) cell_ = 1e-6;
  inv_cell_ = 1 / cell_;
  grow(static_cast<size_t>(es_count(store)) + static_cast<size_t>(expected > 0 ? expected : 0));
  for (DML_NODE* n = dml_first(store->list); n; n = dml_next(n))
    add(static_cast<ENTITY*>(dml_record(n)));
}

void DupIndex::add(ENTITY* e) {
  PT3 p;
  if (e && start_of(e, &p)) add(e, p);
}

void DupIndex::add(ENTITY* e, const PT3& p) {
  if (e && !(e->flags & ENT_HIDDEN)) add(e, key_of(e, p));
}

void DupIndex::add(ENTITY* e, uint64_t own) {
  if (!e || (e->flags & ENT_HIDDEN)) return;
  if (4 * (used_ + 1) > 3 * size_) grow(2 * used_ + 2);
  put(own, e);
}

bool DupIndex::has_curve(const CURVE3* c, const PT3& p, int layer) const {
  return has_curve(c, p, layer, curve_key(c, layer, p));
}

bool DupIndex::has_curve(const CURVE3* c, const PT3& p, int layer, uint64_t own) const {
  auto equal = [&](const ENTITY* e) { return curve_equal(static_cast<const CURVE3*>(e->data), c) != 0; };
  if (arc_of(c)) return find_key(own, ENT_CURVE, layer, equal);
  PT3 q;
  int vertices = 0;
  if (!second_point(c, &q, &vertices)) return false;
  int64_t lo[3], hi[3], elo[3], ehi[3];
  cells_near(p, lo, hi);
  cells_near(q, elo, ehi);
  // Points within the tolerance of the centre of their cells: the one key is the curve's own.
  if (lo[0] == hi[0] && lo[1] == hi[1] && lo[2] == hi[2] && elo[0] == ehi[0] && elo[1] == ehi[1] && elo[2] == ehi[2])
    return find_key(own, ENT_CURVE, layer, equal);
  for (int64_t x = lo[0]; x <= hi[0]; ++x)
    for (int64_t y = lo[1]; y <= hi[1]; ++y)
      for (int64_t z = lo[2]; z <= hi[2]; ++z) {
        const uint64_t k = key(ENT_CURVE, layer, x, y, z);
        for (int64_t ex = elo[0]; ex <= ehi[0]; ++ex)
          for (int64_t ey = elo[1]; ey <= ehi[1]; ++ey)
            for (int64_t ez = elo[2]; ez <= ehi[2]; ++ez)
              if (find_key(end_key(k, ex, ey, ez, vertices), ENT_CURVE, layer, equal)) return true;
      }
  return false;
}

bool DupIndex::has_curve(const CURVE3* c, int layer) const {
  PT3 p;
  return curve_start_point(c, &p) && has_curve(c, p, layer);
}

bool DupIndex::has_point(const PT3& p, int layer) const {
  return find(ENT_POINT, layer, p, [&](const ENTITY* e) {
    const auto* m = static_cast<const POINT_MARKER*>(e->data);
    PT3 q{m->x, m->y, m->z};
    return pt3_coincide(&q, &p) != 0;
  });
}

void DupIndex::prefetch(uint64_t key) const {
  const size_t i = home(key);
  __builtin_prefetch(&tags_[i]);
  __builtin_prefetch(&slots_[i]);
}

const ARC3* DupIndex::arc_of(const CURVE3* c) {
  return c && c->type == CRV_ARC ? static_cast<const ARC3*>(c->geometry) : nullptr;
}

// The bits curve_equal compares of two arcs; equal arcs have one key whatever their range.
uint64_t DupIndex::arc_key(int layer, const ARC3* a) {
  uint64_t h[3] = {static_cast<uint64_t>(a->point_circle), 0, 0};
  const PT3* pts[3] = {&a->p0, &a->bulge_vec, &a->p1};
  for (int i = 0; i < 3; ++i) {
    const double v[3] = {pts[i]->x, pts[i]->y, pts[i]->z};
    for (double d : v) {
      uint64_t bits;
      std::memcpy(&bits, &d, sizeof bits);
      h[i] = (h[i] ^ bits) * 0x100000001b3ull + (h[i] >> 31);
    }
  }
  // Another kind than any entity's, so that an arc's key never stands for a start cell's.
  return key(-1, layer, static_cast<int64_t>(h[0]), static_cast<int64_t>(h[1]), static_cast<int64_t>(h[2]));
}

uint64_t DupIndex::end_key(uint64_t start_key, int64_t x, int64_t y, int64_t z, int vertices) {
  const uint64_t k = key(static_cast<int>(start_key), static_cast<int>(start_key >> 32), x, y, z);
  return vertices ? key(vertices, static_cast<int>(k), static_cast<int64_t>(k >> 32), 0, 0) : k;
}

// Equal polycurves have as many vertices, each coinciding: one in their middle tells apart
// those that share their ends (a closed polyline's are one point, and many may start there).
bool DupIndex::second_point(const CURVE3* c, PT3* q, int* vertices) {
  *vertices = 0;
  if (c && c->type == CRV_POLYCURVE && c->geometry) {
    const auto* pc = static_cast<const POLYCURVE3*>(c->geometry);
    const int n = pc3_vertex_count(pc);
    PT3 a, w;
    if (n >= 2 && pc3_segment(pc, n / 2 - 1, &a, q, &w)) {
      *vertices = n;
      return true;
    }
  }
  return curve_end_point(c, q);
}

uint64_t DupIndex::curve_key(const CURVE3* c, int layer, const PT3& start) const {
  if (const ARC3* a = arc_of(c)) return arc_key(layer, a);
  PT3 q;
  int vertices = 0;
  if (!second_point(c, &q, &vertices)) q = start;
  return end_key(key_of(ENT_CURVE, layer, start), cell(q.x), cell(q.y), cell(q.z), vertices);
}

uint64_t DupIndex::key_of(const ENTITY* e, const PT3& start) const {
  if (e->kind == ENT_CURVE) return curve_key(static_cast<const CURVE3*>(e->data), e->layer, start);
  return key_of(e->kind, e->layer, start);
}

bool DupIndex::start_of(const ENTITY* e, PT3* p) {
  if (e->kind == ENT_CURVE && e->data)
    return curve_start_point(static_cast<const CURVE3*>(e->data), p);
  if (e->kind == ENT_POINT && e->data) {
    const auto* m = static_cast<const POINT_MARKER*>(e->data);
    *p = PT3{m->x, m->y, m->z};
    return true;
  }
  return false;
}

// Cells are centred on the multiples of the cell size, so that a coordinate of 0 (flat
// drawings) or on a round value lies mid-cell and its probe stays in one cell. A product by
// the inverse is as monotone as the quotient, which is all the probes need.
int64_t DupIndex::cell(double v) const {
  double c = std::floor(v * inv_cell_ + 0.5);
  if (c > -4e18 && c < 4e18) return static_cast<int64_t>(c);
  // Huge or not finite: a cell per value (its bits), so that far-apart copies do not all
  // share one; within the tolerance such a value has no neighbours.
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return static_cast<int64_t>(bits ^ 0x8000000000000000ull);
}

uint64_t DupIndex::key(int kind, int layer, int64_t x, int64_t y, int64_t z) {
  uint64_t h = 1469598103934665603ull;
  for (uint64_t v :
       {static_cast<uint64_t>(kind), static_cast<uint64_t>(layer), static_cast<uint64_t>(x),
        static_cast<uint64_t>(y), static_cast<uint64_t>(z)}) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    h *= 1099511628211ull;
  }
  return h ^ (h >> 29);
}

uint64_t DupIndex::key_of(int kind, int layer, const PT3& p) const {
  return key(kind, layer, cell(p.x), cell(p.y), cell(p.z));
}

void DupIndex::put(uint64_t k, ENTITY* e) {
  size_t i = home(k);
  while (tags_[i]) i = after(i);
  slots_[i] = e;
  tags_[i] = tag(k);
  ++used_;
}

// Room for n entries at a load of at most 3/4; the entries move over.
void DupIndex::grow(size_t n) {
  const size_t size = std::max<size_t>(16, (4 * n + 6) / 3);
  if (size <= size_) return;
  std::unique_ptr<ENTITY*[]> old_slots(new ENTITY*[size]);  // left unset: the bytes say which are set
  std::vector<uint8_t> old_tags(size, 0);
  old_slots.swap(slots_);  // the old table is in old_* from here
  old_tags.swap(tags_);
  const size_t old_size = size_;
  size_ = size;
  used_ = 0;
  PT3 p;
  for (size_t i = 0; i < old_size; ++i) {
    ENTITY* e = old_slots[i];
    if (old_tags[i] && start_of(e, &p)) put(key_of(e, p), e);
  }
}

void DupIndex::cells_near(const PT3& p, int64_t lo[3], int64_t hi[3]) const {
  const double v[3] = {p.x, p.y, p.z};
  for (int k = 0; k < 3; ++k) {
    lo[k] = cell(v[k] - g_geo_len_tol);
    hi[k] = cell(v[k] + g_geo_len_tol);
    // More than two cells only where the value is too large for the grid.
    if (hi[k] < lo[k] || static_cast<uint64_t>(hi[k]) - static_cast<uint64_t>(lo[k]) > 1) lo[k] = hi[k] = cell(v[k]);
  }
}

// The cells of p and those of its neighbours that lie within the tolerance of p.
template <typename Match>
bool DupIndex::find(int kind, int layer, const PT3& p, Match match) const {
  int64_t lo[3], hi[3];
  cells_near(p, lo, hi);
  for (int64_t x = lo[0]; x <= hi[0]; ++x)
    for (int64_t y = lo[1]; y <= hi[1]; ++y)
      for (int64_t z = lo[2]; z <= hi[2]; ++z)
        if (find_key(key(kind, layer, x, y, z), kind, layer, match)) return true;
  return false;
}

template <typename Match>
bool DupIndex::find_key(uint64_t k, int kind, int layer, Match match) const {
  const uint8_t t = tag(k);
  for (size_t i = home(k); tags_[i]; i = after(i)) {
    if (tags_[i] != t) continue;
    const ENTITY* e = slots_[i];
    PT3 q;
    if (e->layer != layer || e->kind != kind || !start_of(e, &q) || key_of(e, q) != k) continue;
    ++compared_;
    if (match(e)) return true;
  }
  return false;
}
