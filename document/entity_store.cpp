// Entity store: list of ENTITY records, per-kind handler tables, iteration by class mask and
// flag filter, drawing, picking, window selection, extents and session entity headers.
//
// Removal during iteration: every es_for_each / es_find in progress registers an ES_WALK
// holding the node it will visit next; es_remove moves those nodes (and the es_next cursor)
// past a node it unlinks, so a callback may delete any entity, not only its own.
#include "document/entity_store.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

// Keeps entities in one linked list whose nodes sit inside the entities themselves, and sends
// kind-specific work such as drawing, picking, extents, file data and destruction to a handler
// table indexed by the entity's kind. es_init must run first, then es_register_class for each
// kind, because an unregistered kind is skipped by drawing, picking and extents. An entity's store
// field holds the id of the store it is linked in, or 0, and es_add and es_remove rely on it.
// Callback walks register themselves on store->walks as a stack; the plain loops do not, so
// handlers called from those must not remove entities.
struct ES_WALK {
  DML_NODE* current;  // node whose entity the callback has
  DML_NODE* next;     // node visited next
  ES_WALK* outer;
};

// --- set-up and release --------------------------------------------------------------------

// A store's id tells which list an entity's link is in.
static int32_t next_store_id() {
  static std::atomic<int32_t> last{0};
  int32_t id;
  // 0 is skipped when the counter wraps, because a store field of 0 means the entity is in no
  // list.
  do id = ++last;
  while (id == 0);
  return id;
}

// Sets every field before allocating, so a failure leaves list null, which the other operations
// test before doing any work. It does not release earlier contents: a store in use must go through
// es_free first.
int es_init(ENTITY_STORE* store) {
  if (!store) return 0;
  store->list = nullptr;
  for (auto& c : store->classes) c = nullptr;
  store->registered = 0;
  store->max_kind = ES_MAX_KINDS;
  store->extents = nullptr;
  store->nothing_to_draw = 1;
  store->cursor = nullptr;
  store->count = 0;
  store->view_ops = nullptr;
  store->walks = nullptr;
  store->id = next_store_id();

  store->list = dml_create();
  if (!store->list) return 0;
  store->extents = static_cast<BOX3*>(geo_malloc(sizeof(BOX3)));
  if (!store->extents) {
    dml_free(store->list);
    store->list = nullptr;
    return 0;
  }
  es_box_set_empty(store->extents);
  store->cursor = store->list->first;
  return 1;
}

// Each kind can be registered once; a second attempt returns 0 and keeps the first table. Only the
// pointer is stored, so the table must outlive its use by the store.
int es_register_class(ENTITY_STORE* store, int kind, const ENTITY_CLASS* cls) {
  if (!store || !store->list || !cls) return 0;
  if (kind < 0 || kind >= store->max_kind || kind >= ES_MAX_KINDS) return 0;
  // Same bit as an entity's kind_bit: kind 3 gives 8. The shift is unsigned so that the top bit
  // can be reached without signed overflow.
  int bit = static_cast<int>(1u << kind);
  if (store->registered & bit) return 0;
  store->classes[kind] = cls;
  store->registered |= bit;
  return 1;
}

const ENTITY_CLASS* es_class_of(const ENTITY_STORE* store, int kind) {
  if (!store || kind < 0 || kind >= ES_MAX_KINDS) return nullptr;
  if (!(store->registered & static_cast<int>(1u << kind))) return nullptr;
  return store->classes[kind];
}

// Keeps the pointer, not a copy. Until it is set, picking and window selection find nothing;
// drawing and extents work without it.
void es_set_view_ops(ENTITY_STORE* store, const ES_VIEW_OPS* ops) {
  if (store) store->view_ops = ops;
}

void es_free(ENTITY_STORE* store) {
  if (!store) return;
  if (store->list) {
    DML_NODE* n = store->list->first;
    while (n) {
      // Read before the entity is destroyed, since the node is part of the entity's memory.
      DML_NODE* next = n->next;
      ent_destroy(store, static_cast<ENTITY*>(n->record));
      n = next;
    }
    // The nodes were the entities' own.
    store->list->first = store->list->last = nullptr;
    store->list->count = 0;
    dml_free(store->list);
    store->list = nullptr;
  }
  // If a callback frees the store, the walks around it find a null next node and end. The
  // ENTITY_STORE itself must still exist then, because the walk's destructor writes to it.
  for (ES_WALK* w = store->walks; w; w = w->outer) w->current = w->next = nullptr;
  geo_free(store->extents);
  store->extents = nullptr;
  for (auto& c : store->classes) c = nullptr;
  store->registered = 0;
  store->max_kind = 0;
  store->nothing_to_draw = 1;
  store->cursor = nullptr;
  store->count = 0;
}

// --- entities ------------------------------------------------------------------------------

ENTITY* ent_new_at(void* block, int kind, void* data) {
  // Accepts a null block so that ent_new can pass its allocation result on unchecked. The new
  // entity is not yet ENT_VISIBLE, so picking, window selection and extents pass over it until the
  // caller sets that flag.
  if (!block || kind < 0 || kind >= ES_MAX_KINDS) return nullptr;
  return new (block) ENTITY{.data = data,
                            .kind_bit = static_cast<int>(1u << kind),
                            .kind = static_cast<int16_t>(kind),
                            .flags = ENT_REDRAW,
                            .color = 0,
                            .layer = 0};
}

// When this returns null, data still belongs to the caller, who has to release it.
ENTITY* ent_new(int kind, void* data) {
  if (kind < 0 || kind >= ES_MAX_KINDS) return nullptr;
  void* block = geo_record_alloc(sizeof(ENTITY));
  ENTITY* e = ent_new_at(block, kind, data);
  if (!e) geo_free(block);
  return e;
}

// Runs the kind's destroy handler while the record is still intact, then frees the record. It does
// not unlink, so an entity in a store must go through es_delete. Without a registered kind or a
// destroy handler, only the record is freed.
int ent_destroy(ENTITY_STORE* store, ENTITY* e) {
  if (!e) return 0;
  const ENTITY_CLASS* cls = es_class_of(store, e->kind);
  if (cls && cls->destroy) cls->destroy(e);
  geo_free(e);
  return 1;
}

// Refuses an entity that is already in a store, this one or another: it has a single link and can
// be in one list at a time.
int es_add(ENTITY_STORE* store, ENTITY* e) {
  if (!store || !store->list || !e || e->store != 0) return 0;
  dml_link_last(store->list, &e->link, e);
  e->store = store->id;
  store->count++;
  store->nothing_to_draw = 0;
  return 1;
}

int es_remove(ENTITY_STORE* store, ENTITY* e) {
  if (!store || !store->list || !e || e->store != store->id) return 0;
  DML_NODE* n = &e->link;
  // Covers all nested walks, not just the innermost. It has to come before the unlink because it
  // reads n->next.
  for (ES_WALK* w = store->walks; w; w = w->outer) {
    if (w->next == n) w->next = n->next;
    if (w->current == n) w->current = nullptr;
  }
  if (store->cursor == n) store->cursor = n->next;
  dml_unlink(store->list, n);
  e->store = 0;
  store->count--;
  return 1;
}

// An entity that is not in this store is neither unlinked nor destroyed, and the result is 0.
int es_delete(ENTITY_STORE* store, ENTITY* e) {
  if (!es_remove(store, e)) return 0;
  return ent_destroy(store, e);
}

void ent_set_flags(ENTITY* e, int bits) {
  if (!e) return;
  int before = e->flags;
  e->flags |= bits;
  // The XOR leaves only bits that really changed, so setting a display bit that was already set
  // asks for no redraw.
  if ((before ^ e->flags) & ENT_DISPLAY_BITS) e->flags |= ENT_REDRAW;
}

void ent_clear_flags(ENTITY* e, int bits) {
  if (!e) return;
  int before = e->flags;
  e->flags &= ~bits;
  // Runs after the clearing, so removing ENT_REDRAW together with a display bit that was set
  // leaves ENT_REDRAW on.
  if ((before ^ e->flags) & ENT_DISPLAY_BITS) e->flags |= ENT_REDRAW;
}

// Setting the present colour again succeeds without a redraw; a colour outside the palette returns
// 0 and changes nothing.
int ent_set_color(ENTITY* e, int color) {
  if (!e || color < 0 || color >= platform::PALETTE_SIZE) return 0;
  if (e->color != color) {
    e->color = color;
    e->flags |= ENT_REDRAW;
  }
  return 1;
}

void es_clear_flags(ENTITY_STORE* store, int class_mask, int bits) {
  if (!store || !store->list) return;
  for (DML_NODE* n = store->list->first; n; n = n->next) {
    auto* e = static_cast<ENTITY*>(n->record);
    if (es_class_matches(e, class_mask)) ent_clear_flags(e, bits);
  }
}

// --- iteration and counting ------------------------------------------------------------------

int es_class_matches(const ENTITY* e, int class_mask) {
  // One shared bit is enough: a mask for kinds 1 and 3 is 2 + 8 = 10, and an entity of kind 3
  // matches through 8.
  return e && (class_mask == ES_ANY || (class_mask & e->kind_bit) != 0);
}

int es_flags_match(const ENTITY* e, int flag_filter) {
  // Unlike the class mask, every bit of the filter must be set in the entity. A filter of 0
  // therefore matches any entity.
  return e && (flag_filter == ES_ANY || (e->flags & flag_filter) == flag_filter);
}

int es_matches(const ENTITY* e, int class_mask, int flag_filter) {
  return es_class_matches(e, class_mask) && es_flags_match(e, flag_filter);
}

namespace {

// Registers a walk for the lifetime of one es_for_each / es_find.
class WalkScope {
 public:
  explicit WalkScope(ENTITY_STORE* store) : store_(store) {
    walk_.current = nullptr;
    walk_.next = store->list ? store->list->first : nullptr;
    walk_.outer = store->walks;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
    store->walks = &walk_;  // unregistered by the destructor
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  }
  // Walks nest strictly, so restoring the outer pointer pops exactly this one.
  ~WalkScope() { store_->walks = walk_.outer; }
  WalkScope(const WalkScope&) = delete;
  WalkScope& operator=(const WalkScope&) = delete;

  // The next node's entity, or null at the end.
  ENTITY* advance() {
    DML_NODE* n = walk_.next;
    walk_.current = n;
    if (!n) return nullptr;
    // Fetched before the callback runs, so that the callback may delete this entity. An entity
    // appended meanwhile is still reached, unless the callback is on the last node, where next is
    // already null.
    walk_.next = n->next;
    return static_cast<ENTITY*>(n->record);
  }

 private:
  ENTITY_STORE* store_;
  ES_WALK walk_;
};

}  // namespace

int es_for_each(ENTITY_STORE* store, ES_VISIT fn, void* user, int class_mask,
                int flag_filter) {
  if (!store || !store->list || !fn) return 0;
  int calls = 0;
  WalkScope walk(store);
  while (ENTITY* e = walk.advance()) {
    if (!es_matches(e, class_mask, flag_filter)) continue;
    calls++;
    // e may be gone after this call and must not be used again. Filters are tested as each node is
    // reached, so changes made by earlier callbacks count.
    fn(store, e, user);
  }
  return calls;
}

// Stops at the first callback that returns nonzero. A result of 0 means that none did, or that
// nothing matched.
int es_find(ENTITY_STORE* store, ES_VISIT fn, void* user, int class_mask, int flag_filter) {
  if (!store || !store->list || !fn) return 0;
  WalkScope walk(store);
  while (ENTITY* e = walk.advance())
    if (es_matches(e, class_mask, flag_filter) && fn(store, e, user)) return 1;
  return 0;
}

// cont 0 starts at the head, nonzero goes on from the cursor. The store has one cursor, so two
// interleaved es_next loops disturb each other; nested passes need es_for_each.
ENTITY* es_next(ENTITY_STORE* store, int cont, int class_mask, int flag_filter) {
  if (!store || !store->list) return nullptr;
  DML_NODE* n = cont ? store->cursor : store->list->first;
  for (; n; n = n->next) {
    auto* e = static_cast<ENTITY*>(n->record);
    if (es_matches(e, class_mask, flag_filter)) {
      // Already points past the returned entity, so the caller may delete that entity and
      // continue.
      store->cursor = n->next;
      return e;
    }
  }
  // Further calls with cont set keep returning null until a call with cont 0 restarts the pass.
  store->cursor = nullptr;
  return nullptr;
}

int es_count(const ENTITY_STORE* store) { return store && store->list ? store->count : 0; }

int es_count_matching(const ENTITY_STORE* store, int class_mask, int flag_filter) {
  if (!store || !store->list) return 0;
  int k = 0;
  for (DML_NODE* n = store->list->first; n; n = n->next)
    if (es_matches(static_cast<const ENTITY*>(n->record), class_mask, flag_filter)) k++;
  return k;
}

// --- drawing ---------------------------------------------------------------------------------

int es_draw_entity(ENTITY_STORE* store, const ENTITY* e, ES_VIEWPORT* vp) {
  if (!e) return 1;
  const ENTITY_CLASS* cls = es_class_of(store, e->kind);
  if (!cls || !cls->draw) return 1;
  // The draw handler is called for invisible entities too, with 0, and decides itself what to do
  // then.
  int visible = (e->flags & ENT_VISIBLE) && !(e->flags & ENT_HIDDEN);
  return cls->draw(e, vp, visible ? 1 : 0);
}

int es_draw_all(ENTITY_STORE* store, ES_VIEWPORT* vp, int class_mask, int flag_filter) {
  if (!store || !store->list || store->nothing_to_draw) return 1;
  for (DML_NODE* n = store->list->first; n; n = n->next) {
    auto* e = static_cast<const ENTITY*>(n->record);
    // Hidden entities are passed on only when the filter includes ENT_HIDDEN, and even then the
    // handler is told they are not visible.
    if ((e->flags & ENT_HIDDEN) && !(flag_filter & ENT_HIDDEN)) continue;
    if (!es_matches(e, class_mask, flag_filter)) continue;
    // A 0 from a handler ends the whole pass; kinds without a draw handler count as success.
    if (!es_draw_entity(store, e, vp)) return 0;
  }
  return 1;
}

// --- picking and window selection --------------------------------------------------------------

namespace {

struct PickRay {
  PT3 origin;
  PT3 dir;
  double tol;
};

// Ray through the pixel along the view direction, and the world tolerance: the larger axis
// difference (nearest pick) or the straight distance (pick all) of the world points of
// pixels (t, t) and (0, 0).
bool make_pick_ray(const ES_VIEW_OPS* ops, const vw_view* view, int px, int py, int t,
                   bool straight, PickRay* ray) {
  if (!ops || !ops->pixel_to_world || !ops->get_frame) return false;
  PT3 w0, wt;
  ops->pixel_to_world(view, 0, 0, &w0);
  ops->pixel_to_world(view, t, t, &wt);
  // Subtracting the point of pixel (0, 0) cancels the view's position. If 5 pixels span (0.5,
  // -0.5, 0) in world units, the nearest pick gets 0.5 and pick all about 0.707. The axis form
  // ignores z.
  ray->tol = straight ? pt3_dist(&wt, &w0)
                      : std::max(std::fabs(wt.x - w0.x), std::fabs(wt.y - w0.y));
  ops->pixel_to_world(view, px, py, &ray->origin);
  PT3 hw, hh, c;
  ops->get_frame(view, nullptr, &hw, &hh);
  pt3_cross(&hw, &hh, &c);
  double len = pt3_length(&c);
  // Written as a negated comparison so that NaN is refused as well as a zero length, before the
  // division.
  if (!(len > 0.0) || !std::isfinite(len)) return false;
  pt3_scale(&c, 1.0 / len, &ray->dir);
  return true;
}

// Here any one bit of flag_filter is enough, unlike es_flags_match, and a filter of 0 accepts
// nothing.
bool pick_candidate(const ENTITY* e, int class_mask, int flag_filter) {
  return es_class_matches(e, class_mask) && (e->flags & ENT_VISIBLE) &&
         (e->flags & flag_filter) != 0;
}

// Distance of a hit, or ES_NO_HIT.
double pick_distance(const ENTITY_STORE* store, const ENTITY* e, const PickRay& ray) {
  const ENTITY_CLASS* cls = es_class_of(store, e->kind);
  if (!cls || !cls->pick) return ES_NO_HIT;
  // Preset so that a handler reporting a hit without writing a distance counts as a miss.
  double d = ES_NO_HIT;
  if (!cls->pick(e, &ray.origin, &ray.dir, ray.tol, &d)) return ES_NO_HIT;
  return d;
}

}  // namespace

int es_pick_nearest(ENTITY_STORE* store, const DML_LIST* list, const vw_view* view, int px,
                    int py, int tol_pixels, int class_mask, int flag_filter, ENTITY** out) {
  if (out) *out = nullptr;
  if (!store || !out) return 0;
  if (!list) list = store->list;
  PickRay ray;
  if (!list || !make_pick_ray(store->view_ops, view, px, py, tol_pixels, false, &ray))
    return 0;
  double best = ES_NO_HIT;
  for (DML_NODE* n = list->first; n; n = n->next) {
    auto* e = static_cast<ENTITY*>(n->record);
    if (!pick_candidate(e, class_mask, flag_filter)) continue;
    double d = pick_distance(store, e, ray);
    // Strictly less, so of two equal distances the earlier entity in the list wins, and ES_NO_HIT
    // never replaces the starting value.
    if (d < best) {
      best = d;
      *out = e;
    }
  }
  return *out ? 1 : 0;
}

int es_pick(ENTITY_STORE* store, const vw_view* view, int px, int py, int tol_pixels,
            int class_mask, ENTITY** out) {
  return es_pick_nearest(store, nullptr, view, px, py, tol_pixels, class_mask, ES_ANY, out);
}

DML_LIST* es_pick_all(ENTITY_STORE* store, const DML_LIST* list, const vw_view* view, int px,
                      int py, int tol_pixels, int class_mask, int flag_filter) {
  if (!store) return nullptr;
  if (!list) list = store->list;
  PickRay ray;
  if (!list || !make_pick_ray(store->view_ops, view, px, py, tol_pixels, true, &ray))
    return nullptr;
  DML_LIST* hits = nullptr;
  for (DML_NODE* n = list->first; n; n = n->next) {
    auto* e = static_cast<ENTITY*>(n->record);
    if (!pick_candidate(e, class_mask, flag_filter)) continue;
    if (!(pick_distance(store, e, ray) < ES_NO_HIT)) continue;
    // The list is created at the first hit, so null stands both for no hits and for failed memory.
    // The caller frees the list; its entities still belong to the store.
    if (!hits && !(hits = dml_create())) return nullptr;
    if (!dml_append(hits, e)) {
      dml_free(hits);
      return nullptr;
    }
  }
  return hits;
}

static double l1_length(const PT3& v) { return std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z); }

int es_window_select(ENTITY_STORE* store, const vw_view* view, int px0, int py0, int px1,
                     int py1, int class_mask, int mode) {
  if (!store || !store->list) return 0;
  const ES_VIEW_OPS* ops = store->view_ops;
  if (!ops || !ops->pixel_to_world || !ops->get_frame || !ops->world_to_window) return 0;

  ES_WINDOW win{};
  win.mode = mode;
  win.px0 = px0;
  win.py0 = py0;
  win.px1 = px1;
  win.py1 = py1;
  win.view = view;
  win.ops = ops;
  PT3 a, b;
  ops->pixel_to_world(view, px0, py0, &a);
  ops->pixel_to_world(view, px1, py1, &b);
  double ax, ay, bx, by;
  ops->world_to_window(view, &a, &ax, &ay);
  ops->world_to_window(view, &b, &bx, &by);
  // Sorts the corners so that a drag in any direction works: ax 8 and bx 3 give x0 3 and x1 8. The
  // pixel corners px0 to py1 stay in the order given.
  win.x0 = std::min(ax, bx);
  win.x1 = std::max(ax, bx);
  win.y0 = std::min(ay, by);
  win.y1 = std::max(ay, by);
  PT3 hw, hh;
  ops->get_frame(view, nullptr, &hw, &hh);
  // Sums of absolute components are never shorter than the true lengths. With hw (3, 4, 0) and hh
  // (0, 0, 5) this gives 2 * (7 + 5) = 24.
  win.clip_extent = 2.0 * (l1_length(hw) + l1_length(hh));

  int any = 0;
  for (DML_NODE* n = store->list->first; n; n = n->next) {
    auto* e = static_cast<ENTITY*>(n->record);
    if (!es_class_matches(e, class_mask) || !(e->flags & ENT_VISIBLE)) continue;
    const ENTITY_CLASS* cls = es_class_of(store, e->kind);
    if (!cls || !cls->window_test) continue;
    // win is shared by all entities, so the previous one's result must be cleared.
    win.result = 0;
    // Only exactly 1 selects; other values do not. Entities already selected stay so, since
    // nothing is deselected here.
    if (cls->window_test(e, &win) == 1) {
      ent_set_flags(e, ENT_SELECT);
      any = 1;
    }
  }
  return any;
}

// --- extents ---------------------------------------------------------------------------------

void es_box_set_empty(BOX3* box) {
  // An inverted box is neutral in es_box_merge: the first real box merged in replaces all six
  // limits.
  box->xmin = box->ymin = box->zmin = ES_EMPTY_EXTENT;
  box->xmax = box->ymax = box->zmax = -ES_EMPTY_EXTENT;
}

void es_box_merge(BOX3* box, const BOX3* other) {
  box->xmin = std::min(box->xmin, other->xmin);
  box->ymin = std::min(box->ymin, other->ymin);
  box->zmin = std::min(box->zmin, other->zmin);
  box->xmax = std::max(box->xmax, other->xmax);
  box->ymax = std::max(box->ymax, other->ymax);
  box->zmax = std::max(box->zmax, other->zmax);
}

// One inverted axis makes the box empty, while a single point, with min equal to max, is not
// empty.
int es_box_is_empty(const BOX3* box) {
  return box->xmin > box->xmax || box->ymin > box->ymax || box->zmin > box->zmax;
}

// Rebuilds the box from nothing on each call. If no visible entity contributes, it stays inverted,
// so test it with es_box_is_empty before use.
void es_update_extents(ENTITY_STORE* store, int class_mask) {
  if (!store || !store->extents) return;
  es_box_set_empty(store->extents);
  if (!store->list) return;
  for (DML_NODE* n = store->list->first; n; n = n->next) {
    auto* e = static_cast<const ENTITY*>(n->record);
    if (!es_class_matches(e, class_mask) || !(e->flags & ENT_VISIBLE)) continue;
    const ENTITY_CLASS* cls = es_class_of(store, e->kind);
    if (!cls || !cls->extents) continue;
    BOX3 scratch;
    // A handler that writes nothing leaves this inverted, and the merge then changes nothing.
    es_box_set_empty(&scratch);
    cls->extents(e, &scratch);
    es_box_merge(store->extents, &scratch);
  }
}

// --- session entity headers ----------------------------------------------------------------------

void es_entity_header(const ENTITY* e, int16_t out[ES_HEADER_WORDS]) {
  out[0] = static_cast<int16_t>(e->kind);
  // Kinds from 16 up lose their bit in 16 bits (65536 becomes 0). Reading is unaffected, as the
  // bit is rebuilt from the kind in out[0].
  out[1] = static_cast<int16_t>(e->kind_bit);
  out[2] = static_cast<int16_t>(e->flags);
  out[3] = static_cast<int16_t>(e->color);
  out[4] = static_cast<int16_t>(e->layer);
}

// Expects the stream at the entity's data, just after its header. An unknown kind returns null
// before anything is read, so the data is still in the stream. The result is not linked; the
// caller has to es_add it.
ENTITY* es_entity_from_header(ENTITY_STORE* store, const int16_t hdr[ES_HEADER_WORDS],
                              BSTREAM* s) {
  if (!store || !store->list || !hdr) return nullptr;
  int kind = hdr[0];
  if (kind < 0 || kind >= store->max_kind) return nullptr;
  const ENTITY_CLASS* cls = es_class_of(store, kind);
  if (!cls || !cls->read) return nullptr;
  void* data = nullptr;
  if (!cls->read(s, &data) || !data) return nullptr;
  ENTITY* e = ent_new(kind, data);
  if (!e) {
    // The destroy handler takes an entity, so a temporary one carries the data to it. ent_destroy
    // would not do here, because it would also free this stack object.
    ENTITY tmp{.data = data, .kind_bit = static_cast<int>(1u << kind), .kind = static_cast<int16_t>(kind), .flags = 0, .color = 0, .layer = 0};
    if (cls->destroy) cls->destroy(&tmp);
    return nullptr;
  }
  // The kind bit is not taken from the file: class masks must tell the data's kind.
  e->flags = static_cast<uint16_t>(hdr[2]);
  // A negative colour becomes 0 and one that is too large becomes the last palette entry, keeping
  // the range that ent_set_color enforces.
  e->color = std::clamp<int>(hdr[3], 0, platform::PALETTE_SIZE - 1);
  // A tool path's field holds its tag letter, not a layer.
  e->layer = kind == ENT_TOOLPATH || (hdr[4] >= 0 && hdr[4] < ES_MAX_LAYERS) ? hdr[4] : 0;
  return e;
}

// Writes only the kind's data; the header words come separately from es_entity_header. Kinds
// without a write handler return 0 with nothing written.
int es_write_entity_data(ENTITY_STORE* store, BSTREAM* s, const ENTITY* e) {
  if (!e) return 0;
  const ENTITY_CLASS* cls = es_class_of(store, e->kind);
  if (!cls || !cls->write) return 0;
  return cls->write(s, e);
}
