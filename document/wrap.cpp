// Wrap and unwrap.
//
// Call flow (wrap; unwrap mirrors it):
//   wrap_entities -> wrap_sort (wrap_zone per side, wrap_in_zone per curve)
//                 -> wrap_rotate_set per side, about the top edge of its face
//                 -> the zone lists freed, the entities stay in the store
#include "document/wrap.h"

#include <algorithm>
#include <iterator>

#include "document/entity_ops.h"
#include "geometry/curve3.h"
#include "geometry/cv3_ops.h"

// --- zones -----------------------------------------------------------------------------------

void wrap_zone(const StockDim* s, int side, int unwrap, BOX3* out) {
  const double x0 = s->x, y0 = s->y, z0 = s->z, x1 = s->x + s->sx, y1 = s->y + s->sy;
  PT3 a{}, b{};
  // Wrapping looks at strips of zero thickness lying at the stock's top height. With the stock at
  // 0,0,0 and sizes 100, 60, 20, the left strip is x -20 to 0, y 0 to 60, z 0.
  if (!unwrap) {
    switch (side) {
      case WRAP_LEFT: a = {x0 - s->sz, y0, z0}, b = {x0, y1, z0}; break;
      case WRAP_RIGHT: a = {x1, y0, z0}, b = {x1 + s->sz, y1, z0}; break;
      case WRAP_FRONT: a = {x0, y0 - s->sz, z0}, b = {x1, y0, z0}; break;
      default: a = {x0, y1, z0}, b = {x1, y1 + s->sz, z0}; break;
    }
  } else {
    // The stock reaches down from z, so each face runs from z - sz up to z. For the same stock the
    // left face is x 0, y 0 to 60, z -20 to 0.
    const double zb = z0 - s->sz;
    switch (side) {
      case WRAP_LEFT: a = {x0, y0, zb}, b = {x0, y1, z0}; break;
      case WRAP_RIGHT: a = {x1, y0, zb}, b = {x1, y1, z0}; break;
      case WRAP_FRONT: a = {x0, y0, zb}, b = {x1, y0, z0}; break;
      default: a = {x0, y1, zb}, b = {x1, y1, z0}; break;
    }
  }
  // Normalised: a negative size still gives an ordered box.
  *out = BOX3{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z),
              std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}

int wrap_in_zone(const BOX3* c, const BOX3* z) {
  // Every zone is flat along one axis, so without the tolerance a rounding error there would
  // reject a curve lying in it. A curve reaching across the edge, say x -5 to 3 at the left strip,
  // fits no zone and is not split.
  const double t = g_geo_tol;
  return c->xmin >= z->xmin - t && c->ymin >= z->ymin - t && c->zmin >= z->zmin - t &&
         c->xmax <= z->xmax + t && c->ymax <= z->ymax + t && c->zmax <= z->zmax + t;
}

// --- sorting ---------------------------------------------------------------------------------

// False when an append ran out of memory.
static bool sort_by_zones(const StockDim* stock, int unwrap, const DML_LIST* list,
                          DML_LIST* zone_lists[WRAP_ZONES], DML_LIST* rest) {
  BOX3 zones[WRAP_ZONES];
  for (int i = 0; i < WRAP_ZONES; ++i) wrap_zone(stock, i, unwrap, &zones[i]);
  for (DML_NODE* n = dml_first(list); n; n = dml_next(n)) {
    auto* e = static_cast<ENTITY*>(dml_record(n));
    DML_LIST* to = rest;
    if (e && e->kind == ENT_CURVE && e->data) {
      const BOX3& box = static_cast<const CURVE3*>(e->data)->box;
      // The first match wins, which puts each curve in one list at most. A vertical line on the
      // corner shared by the left and front faces goes to the left.
      for (int i = 0; i < WRAP_ZONES; ++i)
        if (wrap_in_zone(&box, &zones[i])) {
          to = zone_lists[i];
          break;
        }
    }
    // With no rest list, an unmatched record is simply passed over.
    if (to && !dml_append(to, e)) return false;
  }
  return true;
}

void wrap_sort(const StockDim* stock, const DML_LIST* list, DML_LIST* left, DML_LIST* right,
               DML_LIST* back, DML_LIST* front, DML_LIST* rest) {
  // The array is indexed by zone code, front before back, while the parameters name back before
  // front.
  DML_LIST* zones[WRAP_ZONES] = {left, right, front, back};
  sort_by_zones(stock, 0, list, zones, rest);
}

void unwrap_sort(const StockDim* stock, const DML_LIST* list, DML_LIST* left, DML_LIST* right,
                 DML_LIST* back, DML_LIST* front, DML_LIST* rest) {
  DML_LIST* zones[WRAP_ZONES] = {left, right, front, back};
  sort_by_zones(stock, 1, list, zones, rest);
}

// --- rotating --------------------------------------------------------------------------------

int wrap_rotate_set(DML_LIST* list, const PT3* point, int sense, int axis) {
  if (axis != WRAP_AXIS_X && axis != WRAP_AXIS_Y) return 0;
  if (sense != 1 && sense != -1) return 0;
  const PT3 dir = axis == WRAP_AXIS_X ? PT3{1, 0, 0} : PT3{0, 1, 0};
  for (DML_NODE* n = dml_first(list); n; n = dml_next(n)) {
    auto* e = static_cast<ENTITY*>(dml_record(n));
    if (!e || e->kind != ENT_CURVE || !e->data) continue;
    auto* c = static_cast<CURVE3*>(e->data);
    // 0 and +1 or -1 are the cosine and sine of the quarter turn, given exactly instead of
    // computed from an angle.
    if (!cv3_rotate(c, point, &dir, 0.0, static_cast<double>(sense))) continue;
    int flags = 0;
    curve_plane_flags(c, &flags);
    // unwrap_entities picks its curves by these bits, so a wrapped curve with stale ones would not
    // be found again.
    ent_set_plane_flags(e, flags);
    e->flags |= ENT_REDRAW;
  }
  return 1;
}

// --- wrap and unwrap ---------------------------------------------------------------------------

namespace {

// The four zone lists of one fold.
struct Zones {
  DML_LIST* list[WRAP_ZONES] = {};
  bool ok() const {
    return std::all_of(std::begin(list), std::end(list), [](const DML_LIST* l) { return l != nullptr; });
  }
  // A creation may fail and leave a null entry, so callers test ok() before using the lists.
  Zones() {
    for (auto& l : list) l = dml_create();
  }
  ~Zones() {
    for (auto* l : list)
      if (l) dml_free(l);
  }
  // In the order the sorting tests them (the zone codes).
  DML_LIST** sorted() { return list; }
  // A copy would free the same lists twice.
  Zones(const Zones&) = delete;
  Zones& operator=(const Zones&) = delete;
};

// Folds each zone's curves about the top edge of its face; sense is that of wrapping and is
// negated for unwrapping.
void fold(const StockDim* s, Zones& z, int unwrap) {
  // Two points serve four edges: this one lies on the left and front top edges, the far corner on
  // the right and back ones.
  const PT3 near_corner{s->x, s->y, s->z};
  const PT3 far_corner{s->x + s->sx, s->y + s->sy, s->z};
  const int k = unwrap ? -1 : 1;
  // Wrapping with the edge at x 0, z 0 takes a point at x -5, z 0 to x 0, z -5; the opposite sense
  // brings it back. Opposite sides need opposite senses for both to turn downwards.
  wrap_rotate_set(z.list[WRAP_LEFT], &near_corner, -k, WRAP_AXIS_Y);
  wrap_rotate_set(z.list[WRAP_RIGHT], &far_corner, k, WRAP_AXIS_Y);
  wrap_rotate_set(z.list[WRAP_BACK], &far_corner, -k, WRAP_AXIS_X);
  wrap_rotate_set(z.list[WRAP_FRONT], &near_corner, k, WRAP_AXIS_X);
}

}  // namespace

int wrap_entities(const StockDim* stock, const DML_LIST* list, DML_LIST* rest) {
  if (!stock || !list) return 0;
  Zones z;
  if (!z.ok()) return 0;
  // Sorting finishes before the first curve turns, so running out of memory here leaves all
  // geometry unmoved, though rest may already have received entries.
  if (!sort_by_zones(stock, 0, list, z.sorted(), rest)) return 0;
  fold(stock, z, 0);
  return 1;
}

int unwrap_entities(const StockDim* stock, const DML_LIST* list, DML_LIST* rest) {
  if (!stock || !list) return 0;
  DML_LIST* on_faces = dml_create();
  Zones z;
  if (!on_faces || !z.ok()) {
    if (on_faces) dml_free(on_faces);
    return 0;
  }
  for (DML_NODE* n = dml_first(list); n; n = dml_next(n)) {
    auto* e = static_cast<ENTITY*>(dml_record(n));
    // An entity with neither bit is dropped here and does not reach rest either.
    if (e && (e->flags & (ENT_PLANE_XZ | ENT_PLANE_YZ)) && !dml_append(on_faces, e)) {
      dml_free(on_faces);
      return 0;
    }
  }
  // The result is held so that the temporary list is freed on success and failure alike; the zone
  // lists have their own entries by then.
  const bool sorted = sort_by_zones(stock, 1, on_faces, z.sorted(), rest);
  dml_free(on_faces);
  if (!sorted) return 0;
  fold(stock, z, 1);
  return 1;
}
