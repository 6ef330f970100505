// Bulk entity operations and duplicate tests.
//
// Sections: helpers, store operations, tool paths, list operations, plane operations,
// duplicate tests. Each store operation is one es_for_each / es_find with a small callback.
#include "document/entity_ops.h"

#include <cmath>
#include <cstring>

#include "document/entity_kinds.h"
#include "geometry/curve3.h"
#include "geometry/cv3_ops.h"
#include "machining/tp_entity.h"

// --- helpers ------------------------------------------------------------------------------------

ES_STOCK_OUTLINE_FN g_stock_outline = nullptr;

namespace {

constexpr int kClassCurvesStock = ES_CLASS_CURVES | ES_CLASS_STOCK;  // 3

// The layer visitors below match on layer and add to value, because the class and flag filters of
// es_for_each say nothing about layers. Callers return value, not the result of the walk.
struct LayerArg {
  int layer;
  int value;
};

// What data points to depends on kind, so the kind is tested before the cast. Null for another
// kind lets callers use this and the two helpers below as a kind test.
CURVE3* ent_curve(const ENTITY* e) {
  return e && e->kind == ENT_CURVE ? static_cast<CURVE3*>(e->data) : nullptr;
}

POINT_MARKER* ent_marker(const ENTITY* e) {
  return e && e->kind == ENT_POINT ? static_cast<POINT_MARKER*>(e->data) : nullptr;
}

TP_PATH* ent_path(const ENTITY* e) {
  return e && e->kind == ENT_TOOLPATH ? static_cast<TP_PATH*>(e->data) : nullptr;
}

// Null records are passed over. The next node is read after fn returns, so fn may free the entity
// but must not take its node out of the list.
template <typename Fn>
void list_each(const DML_LIST* list, Fn fn) {
  for (DML_NODE* n = dml_first(list); n; n = dml_next(n))
    if (auto* e = static_cast<ENTITY*>(dml_record(n))) fn(e);
}

int visit_delete(ENTITY_STORE* s, ENTITY* e, void*) {
  return es_delete(s, e);
}

int visit_select_layer(ENTITY_STORE*, ENTITY* e, void* u) {
  if (e->layer == static_cast<LayerArg*>(u)->layer) {
    e->flags |= ENT_SELECT;
    ++static_cast<LayerArg*>(u)->value;
  }
  return 0;
}

// Selected curves are drawn dotted, so dropping the selection changes the picture and the entity
// has to be marked for redraw as well.
int visit_deselect_layer(ENTITY_STORE*, ENTITY* e, void* u) {
  if (e->layer == static_cast<LayerArg*>(u)->layer) {
    e->flags = (e->flags & ~ENT_SELECTED) | ENT_REDRAW;
    ++static_cast<LayerArg*>(u)->value;
  }
  return 0;
}

struct ShowArg {
  int layer;
  int show;
  int count;
};

// The count covers each entity on the layer, changed or not, while the redraw bit goes only to
// those whose visibility flips. Showing a layer of 5 entities with 2 invisible gives a count of 5
// and 2 redraws.
int visit_show_layer(ENTITY_STORE*, ENTITY* e, void* u) {
  auto* a = static_cast<ShowArg*>(u);
  if (e->layer != a->layer) return 0;
  ++a->count;
  if (a->show && !(e->flags & ENT_VISIBLE))
    e->flags |= ENT_VISIBLE | ENT_REDRAW;
  else if (!a->show && (e->flags & ENT_VISIBLE))
    e->flags = (e->flags & ~ENT_VISIBLE) | ENT_REDRAW;
  return 0;
}

struct ColourArg {
  int layer;
  int colour;
  int count;
};

int visit_color_layer(ENTITY_STORE*, ENTITY* e, void* u) {
  auto* a = static_cast<ColourArg*>(u);
  if (e->layer != a->layer) return 0;
  ++a->count;
  if (e->color != a->colour) {
    e->color = a->colour;
    e->flags |= ENT_REDRAW;
  }
  return 0;
}

int visit_count_layer(ENTITY_STORE*, ENTITY* e, void* u) {
  if (e->layer == static_cast<LayerArg*>(u)->layer) ++static_cast<LayerArg*>(u)->value;
  return 0;
}

int visit_select(ENTITY_STORE*, ENTITY* e, void*) {
  e->flags |= ENT_SELECT;
  return 0;
}

int visit_deselect(ENTITY_STORE*, ENTITY* e, void*) {
  e->flags = (e->flags & ~ENT_SELECTED) | ENT_REDRAW;
  return 0;
}

int visit_point_size(ENTITY_STORE*, ENTITY* e, void* u) {
  if (POINT_MARKER* m = ent_marker(e)) {
    m->size = *static_cast<double*>(u);
    e->flags |= ENT_REDRAW;
  }
  return 0;
}

// The list receives the store's own entity pointers, not copies, so a change made through the list
// is a change to the stored entity.
int visit_collect(ENTITY_STORE*, ENTITY* e, void* u) {
  dml_append(static_cast<DML_LIST*>(u), e);
  return 0;
}

// The records appended are CURVE3 pointers, not entities, so the list must not go to the list
// operations below that read each record as an ENTITY. A stock gives its outline through
// g_stock_outline. While that hook is null, or when the stock has no outline, nothing is added.
int visit_collect_curve(ENTITY_STORE*, ENTITY* e, void* u) {
  CURVE3* c = nullptr;
  if (e->kind == ENT_CURVE)
    c = ent_curve(e);
  else if (e->kind == ENT_STOCK && g_stock_outline)
    c = g_stock_outline(e);
  if (c) dml_append(static_cast<DML_LIST*>(u), c);
  return 0;
}

struct DrawArg {
  ES_VIEWPORT* vp;
};

// Passes on full circles only: the curve must be an arc and also closed. Open arcs and closed
// curves of other types are left undrawn.
int visit_draw_circle(ENTITY_STORE* s, ENTITY* e, void* u) {
  const CURVE3* c = ent_curve(e);
  if (c && c->type == CRV_ARC && cv3_is_closed(c))
    es_draw_entity(s, e, static_cast<DrawArg*>(u)->vp);
  return 0;
}

// u is an array of two slots: found[0] receives the match, and found[1] carries the wanted name
// disguised as an entity pointer. It must never be used as an entity.
int visit_find_toolpath(ENTITY_STORE*, ENTITY* e, void* u) {
  auto** found = static_cast<ENTITY**>(u);
  const char* want = reinterpret_cast<const char*>(found[1]);
  const char* name = es_toolpath_name(e);
  if (name && std::strcmp(name, want) == 0) {
    found[0] = e;
    return 1;
  }
  return 0;
}

}  // namespace

// --- store operations ---------------------------------------------------------------------------

int es_delete_matching(ENTITY_STORE* store, int class_mask, int flag_filter) {
  return es_for_each(store, visit_delete, nullptr, class_mask, flag_filter);
}

// The kind number becomes a one-bit class mask, so kind 2 gives mask 4. The range check comes
// first because a negative or too large shift count is undefined.
int es_delete_kind(ENTITY_STORE* store, int kind) {
  if (kind < 0 || kind >= ES_MAX_KINDS) return 0;
  return es_for_each(store, visit_delete, nullptr, 1 << kind, ES_ANY);
}

int es_select_layer(ENTITY_STORE* store, int layer) {
  LayerArg a{layer, 0};
  es_for_each(store, visit_select_layer, &a, ES_CLASS_GEOMETRY, ES_ANY);
  return a.value;
}

// The walk is limited to selected entities, so the result is how many on the layer lost their
// selection. es_select_layer, by contrast, also counts those that were selected already.
int es_deselect_layer(ENTITY_STORE* store, int layer) {
  LayerArg a{layer, 0};
  es_for_each(store, visit_deselect_layer, &a, ES_CLASS_GEOMETRY, ENT_SELECTED);
  return a.value;
}

int es_show_layer(ENTITY_STORE* store, int layer, int show) {
  ShowArg a{layer, show, 0};
  es_for_each(store, visit_show_layer, &a, ES_CLASS_GEOMETRY, ES_ANY);
  return a.count;
}

int es_color_layer(ENTITY_STORE* store, int layer, int colour) {
  ColourArg a{layer, colour, 0};
  es_for_each(store, visit_color_layer, &a, ES_CLASS_GEOMETRY, ES_ANY);
  return a.count;
}

int es_count_layer(ENTITY_STORE* store, int layer) {
  return es_count_layer_flags(store, layer, ES_ANY);
}

int es_count_layer_flags(ENTITY_STORE* store, int layer, int flag_filter) {
  LayerArg a{layer, 0};
  es_for_each(store, visit_count_layer, &a, ES_CLASS_GEOMETRY, flag_filter);
  return a.value;
}

int es_select_all(ENTITY_STORE* store, int class_mask) {
  return es_for_each(store, visit_select, nullptr, class_mask, ES_ANY);
}

// The ENT_SELECTED filter keeps unselected entities from being marked for a needless redraw.
int es_deselect_all(ENTITY_STORE* store, int class_mask) {
  return es_for_each(store, visit_deselect, nullptr, class_mask, ENT_SELECTED);
}

int es_set_point_size(ENTITY_STORE* store, double size) {
  return es_for_each(store, visit_point_size, &size, ES_CLASS_POINTS, ES_ANY);
}

int es_collect(ENTITY_STORE* store, DML_LIST* list, int class_mask, int flag_filter) {
  if (!list) return 0;
  return es_for_each(store, visit_collect, list, class_mask, flag_filter);
}

int es_collect_selected(ENTITY_STORE* store, DML_LIST* list, int* count) {
  int n = es_collect(store, list, ES_CLASS_GEOMETRY, ENT_SELECTED);
  if (count) *count = n;
  return n > 0;
}

// With a null list, *count is left untouched here and in es_collect_selected_curves, so callers
// should not read it in that case.
int es_collect_selected_points(ENTITY_STORE* store, DML_LIST* list, int* count) {
  if (!list) return 0;
  int n = es_collect(store, list, ES_CLASS_POINTS, ENT_SELECTED);
  if (count) *count = n;
  return n > 0;
}

int es_collect_selected_curves(ENTITY_STORE* store, DML_LIST* list, int* count) {
  if (!list) return 0;
  // The result is the growth of the list, since the list may already hold records and a selected
  // stock without an outline adds none. With 4 records before and 6 after, the count is 2 even if
  // 3 entities were visited.
  int before = dml_count(list);
  es_for_each(store, visit_collect_curve, list, kClassCurvesStock, ENT_SELECTED);
  int n = dml_count(list) - before;
  if (count) *count = n;
  return n > 0;
}

// Returns 1 when all matching entities fit and 0 when there are more than capacity. On 0 the array
// still holds the first ones: with capacity 3 and 5 matches, three are stored, the fourth triggers
// the early exit, and *count is 3. Exactly 3 matches give 1.
int es_to_array(ENTITY_STORE* store, ENTITY** array, int capacity, int class_mask, int* count) {
  int n = 0;
  // The second argument of es_next is 0 to start the walk and 1 to continue it. The position is
  // kept in the store, so no other es_next walk of this store may begin inside the loop.
  for (ENTITY* e = es_next(store, 0, class_mask, ES_ANY); e;
       e = es_next(store, 1, class_mask, ES_ANY)) {
    if (n >= capacity) {
      // Finish the walk so that the cursor is cleared for the next caller.
      while (es_next(store, 1, class_mask, ES_ANY)) {
      }
      if (count) *count = n;
      return 0;
    }
    array[n++] = e;
  }
  if (count) *count = n;
  return 1;
}

int es_draw_circles(ENTITY_STORE* store, int flag_filter, ES_VIEWPORT* vp) {
  DrawArg a{vp};
  return es_for_each(store, visit_draw_circle, &a, ES_CLASS_CURVES, flag_filter);
}

ENTITY* es_find_toolpath(ENTITY_STORE* store, const char* name) {
  if (!name) return nullptr;
  // The visitor gets a single user pointer, so the name travels in the second slot. Casting const
  // away does no harm because the visitor turns it back into a const char pointer and only reads
  // it.
  ENTITY* found[2] = {nullptr, reinterpret_cast<ENTITY*>(const_cast<char*>(name))};
  es_find(store, visit_find_toolpath, found, ES_CLASS_TOOLPATHS, ES_ANY);
  return found[0];
}

// --- tool paths ------------------------------------------------------------------------------

void es_update_toolpath(ENTITY* e, const char* name, int visible, int colour) {
  TP_PATH* path = ent_path(e);
  if (!path) return;
  int changed = 0;
  int is_visible = (e->flags & ENT_VISIBLE) ? 1 : 0;
  // Both sides are reduced to 0 or 1 first, so that any nonzero visible counts as shown. The XOR
  // then runs only when the states differ, and so sets the wanted one.
  if (is_visible != (visible ? 1 : 0)) {
    e->flags ^= ENT_VISIBLE;
    changed = 1;
  }
  if (e->color != colour) {
    e->color = colour;
    changed = 1;
  }
  // A null name keeps the current one, and a path without an operation has nowhere to store a
  // name.
  if (name && path->op && std::strcmp(path->op->data.Name, name) != 0) {
    std::strncpy(path->op->data.Name, name, TP_NAME_LEN - 1);
    // strncpy writes no terminator when the name fills the space, so the last byte is set by hand.
    // Longer names are cut to TP_NAME_LEN - 1 characters.
    path->op->data.Name[TP_NAME_LEN - 1] = 0;
    changed = 1;
  }
  if (changed) e->flags |= ENT_REDRAW;
}

const char* es_toolpath_name(const ENTITY* e) {
  return tp_path_name(ent_path(e));
}

// --- list operations ---------------------------------------------------------------------------

void list_set_flags(DML_LIST* list, int bits) {
  list_each(list, [bits](ENTITY* e) { e->flags |= bits; });
}

void list_clear_flags(DML_LIST* list, int bits) {
  list_each(list, [bits](ENTITY* e) { e->flags &= ~bits; });
}

void list_select(DML_LIST* list) {
  list_set_flags(list, ENT_SELECT);
}

// Unlike es_deselect_all, this marks every entity of the list for redraw, including those that
// were not selected.
void list_deselect(DML_LIST* list) {
  list_clear_flags(list, ENT_SELECTED);
  list_set_flags(list, ENT_REDRAW);
}

void list_set_layer(DML_LIST* list, int layer) {
  list_each(list, [layer](ENTITY* e) { e->layer = layer; });
}

void list_translate(DML_LIST* list, const PT3* v) {
  XFORM3 m;
  xf3_identity(&m);
  // The fourth column of the matrix holds the shift. Curves move through this matrix and point
  // markers by direct addition; other kinds in the list stay where they are.
  m.m[0][3] = v->x;
  m.m[1][3] = v->y;
  m.m[2][3] = v->z;
  list_each(list, [&](ENTITY* e) {
    if (CURVE3* c = ent_curve(e)) {
      cv3_transform(c, &m);
      e->flags |= ENT_REDRAW;
    } else if (POINT_MARKER* p = ent_marker(e)) {
      p->x += v->x;
      p->y += v->y;
      p->z += v->z;
      e->flags |= ENT_REDRAW;
    }
  });
}

// Makes deep copies of the curves and point markers and silently leaves out other kinds, so the
// result can be shorter than the input. It is all or nothing: if one copy fails, those already
// made are freed and null is returned. The copies are not in any store, and the caller owns them
// and the list.
DML_LIST* list_copy_entities(const DML_LIST* list) {
  DML_LIST* out = dml_create();
  if (!out) return nullptr;
  // list_each cannot be stopped from inside, so after a failure this flag turns the remaining
  // calls into no-ops.
  bool failed = false;
  list_each(list, [&](ENTITY* e) {
    if (failed) return;
    void* data = nullptr;
    if (const CURVE3* c = ent_curve(e))
      data = cv3_dup(c);
    else if (const POINT_MARKER* p = ent_marker(e))
      data = point_marker_copy(p);
    else
      return;
    ENTITY* copy = data ? ent_new(e->kind, data) : nullptr;
    if (!copy || !dml_append(out, copy)) {
      // geo_free releases the entity record alone. Its curve or marker is freed just below, which
      // also covers the case where the data was copied but no entity could be made for it.
      if (copy) geo_free(copy);
      if (e->kind == ENT_CURVE)
        cv3_free(static_cast<CURVE3*>(data));
      else
        point_marker_free(static_cast<POINT_MARKER*>(data));
      failed = true;
      return;
    }
    // The copy takes over all flags, so a copy of a selected entity is itself selected.
    copy->kind_bit = e->kind_bit;
    copy->flags = e->flags;
    copy->color = e->color;
    copy->layer = e->layer;
  });
  if (failed) {
    for (DML_NODE* n = dml_first(out); n; n = dml_next(n)) {
      auto* e = static_cast<ENTITY*>(dml_record(n));
      // Only curves and point markers were ever appended to out, so testing for a curve is enough
      // to choose the right free function.
      if (e->kind == ENT_CURVE)
        cv3_free(static_cast<CURVE3*>(e->data));
      else
        point_marker_free(static_cast<POINT_MARKER*>(e->data));
      geo_free(e);
    }
    dml_free(out);
    return nullptr;
  }
  return out;
}

void list_remove_from_store(ENTITY_STORE* store, DML_LIST* list) {
  list_each(list, [store](ENTITY* e) { es_remove(store, e); });
}

void list_add_to_store(ENTITY_STORE* store, DML_LIST* list) {
  list_each(list, [store](ENTITY* e) { es_add(store, e); });
}

void list_destroy_entities(ENTITY_STORE* store, DML_LIST* list) {
  // The entities go first, because reaching them needs the nodes that dml_free releases. The list
  // pointer is invalid afterwards.
  list_each(list, [store](ENTITY* e) { ent_destroy(store, e); });
  dml_free(list);
}

// Intersects the plane bits of the curves and gives a plane code only when exactly one bit
// survives. A line along X fits both XY and XZ and alone gives -1; adding a line along Y, which
// fits XY and YZ, leaves XY and gives 0. Without any curve all bits stay set, which is also -1.
// Only orientation is compared, so curves at different heights can share a plane code.
int list_common_plane(const DML_LIST* list, int* flags) {
  int common = ENT_PLANE_MASK;
  list_each(list, [&](ENTITY* e) {
    if (const CURVE3* c = ent_curve(e)) {
      int f = 0;
      curve_plane_flags(c, &f);
      common &= f;
    }
  });
  if (flags) *flags = common;
  switch (common) {
    case ENT_PLANE_YZ:
      return 2;
    case ENT_PLANE_XZ:
      return 1;
    case ENT_PLANE_XY:
      return 0;
    default:
      return -1;
  }
}

// --- plane operations ----------------------------------------------------------------------------

void plane_normal(int code, PT3* out) {
  // The codes are those list_common_plane returns. Any other code, -1 included, leaves *out
  // unchanged, so the caller has to check the code or preset the vector.
  switch (code) {
    case 0:
      pt3_set(0, 0, 1, out);
      break;
    case 1:
      // The normal is the first axis of the plane crossed with the second: X cross Z is minus Y,
      // whereas X cross Y is plus Z and Y cross Z is plus X.
      pt3_set(0, -1, 0, out);
      break;
    case 2:
      pt3_set(1, 0, 0, out);
      break;
    default:
      break;
  }
}

// An arc is judged by its normal, so it lies in one principal plane or, when tilted, in none.
// Other types are judged by their end points: a coordinate equal at both ends sets the plane
// perpendicular to that axis. A line from (0,0,0) to (5,0,0) sets XZ and XY and returns 2.
int curve_plane_flags(const CURVE3* curve, int* flags) {
  int f = 0;
  const double tol = g_geo_tol;
  if (curve && curve->type == CRV_ARC) {
    PT3 n;
    if (cv3_arc_normal(curve, &n)) {
      // The inner fabs ignores the sign, since an arc's normal points either way depending on its
      // direction of travel.
      if (std::fabs(std::fabs(n.x) - 1) <= tol) f |= ENT_PLANE_YZ;
      if (std::fabs(std::fabs(n.y) - 1) <= tol) f |= ENT_PLANE_XZ;
      if (std::fabs(std::fabs(n.z) - 1) <= tol) f |= ENT_PLANE_XY;
    }
  } else if (curve) {
    PT3 a, b;
    if (cv3_start_pt(curve, &a) && cv3_end_pt(curve, &b)) {
      if (std::fabs(a.x - b.x) <= tol) f |= ENT_PLANE_YZ;
      if (std::fabs(a.y - b.y) <= tol) f |= ENT_PLANE_XZ;
      if (std::fabs(a.z - b.z) <= tol) f |= ENT_PLANE_XY;
    }
  }
  if (flags) *flags = f;
  return (f & ENT_PLANE_XY ? 1 : 0) + (f & ENT_PLANE_XZ ? 1 : 0) + (f & ENT_PLANE_YZ ? 1 : 0);
}

void ent_set_plane_flags(ENTITY* e, int flags) {
  // flags is merged without masking, so it must hold plane bits only, such as those from
  // curve_plane_flags; any other bit would be set on the entity too.
  e->flags = (e->flags & ~ENT_PLANE_MASK) | flags;
}

// --- duplicate tests -------------------------------------------------------------------------

static int same_bits(const PT3* a, const PT3* b) {
  // An exact comparison of the stored bytes, without tolerance: even 0.0 and -0.0 count as
  // different.
  return std::memcmp(a, b, sizeof(PT3)) == 0;
}

// Polycurves with the same ends may still differ between them: every vertex and every
// bulge vector must agree too.
static int same_polycurve(const CURVE3* a, const CURVE3* b) {
  // The piece range is part of the curve, because two curves can share the same vertices and yet
  // cover different stretches of them.
  if (a->start.piece != b->start.piece || a->end.piece != b->end.piece) return 0;
  const auto* pa = static_cast<const POLYCURVE3*>(a->geometry);
  const auto* pb = static_cast<const POLYCURVE3*>(b->geometry);
  if (!pa || !pb) return 0;
  const int segments = pc3_vertex_count(pa) - 1;
  if (segments != pc3_vertex_count(pb) - 1) return 0;
  for (int i = 0; i < segments; ++i) {
    PT3 a0, a1, aw, b0, b1, bw;
    if (!pc3_segment(pa, i, &a0, &a1, &aw) || !pc3_segment(pb, i, &b0, &b1, &bw)) return 0;
    if (!pt3_coincide(&a0, &b0) || !pt3_coincide(&a1, &b1)) return 0;
    // Segments with the same ends can still bow differently, so the bulge vectors are compared
    // component by component.
    if (std::fabs(aw.x - bw.x) > g_geo_tol || std::fabs(aw.y - bw.y) > g_geo_tol ||
        std::fabs(aw.z - bw.z) > g_geo_tol)
      return 0;
  }
  return 1;
}

// Direction matters, as start is compared with start and end with end: a curve and its reverse are
// not equal. Null on either side gives 0, which lets visit_has_curve pass the result of ent_curve
// unchecked.
int curve_equal(const CURVE3* a, const CURVE3* b) {
  if (!a || !b || a->type != b->type) return 0;
  PT3 a0, a1, b0, b1;
  if (!cv3_start_pt(a, &a0) || !cv3_end_pt(a, &a1) || !cv3_start_pt(b, &b0) || !cv3_end_pt(b, &b1))
    return 0;
  if (!pt3_coincide(&a0, &b0) || !pt3_coincide(&a1, &b1)) return 0;
  if (a->type == CRV_ARC) {
    const auto* x = static_cast<const ARC3*>(a->geometry);
    const auto* y = static_cast<const ARC3*>(b->geometry);
    if (!x || !y) return 0;
    // The tolerance test on the ends is only a first sieve for arcs; their defining points and
    // bulge vector must then match bit for bit.
    return same_bits(&x->p0, &y->p0) && same_bits(&x->bulge_vec, &y->bulge_vec) &&
           same_bits(&x->p1, &y->p1) && x->point_circle == y->point_circle;
  }
  if (a->type == CRV_POLYCURVE) return same_polycurve(a, b);
  // For the remaining types, matching end points are enough.
  return 1;
}

namespace {

struct HasCurveArg {
  const CURVE3* curve;
  int layer;
};

// Hidden entities do not count, so a curve may be added where only a hidden twin lies on the
// layer.
int visit_has_curve(ENTITY_STORE*, ENTITY* e, void* u) {
  auto* a = static_cast<HasCurveArg*>(u);
  return e->layer == a->layer && !(e->flags & ENT_HIDDEN) && curve_equal(ent_curve(e), a->curve);
}

struct HasPointArg {
  const PT3* p;
  int layer;
};

int visit_has_point(ENTITY_STORE*, ENTITY* e, void* u) {
  auto* a = static_cast<HasPointArg*>(u);
  const POINT_MARKER* m = ent_marker(e);
  if (!m || e->layer != a->layer || (e->flags & ENT_HIDDEN)) return 0;
  PT3 q{m->x, m->y, m->z};
  return pt3_coincide(&q, a->p);
}

}  // namespace

int es_has_curve(ENTITY_STORE* store, const CURVE3* curve, int layer) {
  HasCurveArg a{curve, layer};
  return es_find(store, visit_has_curve, &a, ES_CLASS_CURVES, ES_ANY);
}

int es_has_point(ENTITY_STORE* store, const PT3* p, int layer) {
  HasPointArg a{p, layer};
  return es_find(store, visit_has_point, &a, ES_CLASS_POINTS, ES_ANY);
}

// Keeps the first of each group of equal curves and the order of the rest: A B A C B becomes A B
// C. Only nodes after n are removed, so the outer walk stays valid. The records must be curves,
// not entities.
void curve_list_remove_duplicates(DML_LIST* list) {
  for (DML_NODE* n = dml_first(list); n; n = dml_next(n)) {
    const auto* c = static_cast<const CURVE3*>(dml_record(n));
    DML_NODE* m = dml_next(n);
    while (m) {
      // The successor is read before the comparison because m may be removed from the list and
      // could not be followed afterwards.
      DML_NODE* next = dml_next(m);
      if (curve_equal(c, static_cast<const CURVE3*>(dml_record(m)))) dml_remove_node(list, m);
      m = next;
    }
  }
}
