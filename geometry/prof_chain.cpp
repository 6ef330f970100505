// Chaining, ordering, gap closing and nesting of profiles.
//
// Chaining: prof_chain explodes polycurves, indexes every curve end in an EndGrid and calls
// chain_one until no curve is left; chain_one grows a profile at both ends (grow_chain:
// nearest end within tol, attach by match code) and closes its gaps. prof_order does the
// same for loose elements. reg_nest sorts the closed profiles by rightmost x, takes the
// first as an outer and the profiles inside it as islands, and repeats.
#include "geometry/prof_chain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "geometry/elem.h"
#include "geometry/isect.h"
#include "geometry/join.h"

namespace {

PROF_ELEM* elem_of(const DML_NODE* n) { return static_cast<PROF_ELEM*>(n->record); }

double join_tol(double tol) { return std::fmax(tol, g_geo_len_tol); }

// --- end-point index ---------------------------------------------------------------------------------

// Items with two end points in a grid of square cells at least as wide as the search
// radius: every end within the radius of a point lies in the 3 x 3 cells around it.
class EndGrid {
 public:
  struct Item {
    PT2 s, e;
    DML_NODE* node;  // the item's node in its list
    bool alive;
  };

  explicit EndGrid(double cell) : cell_(cell > 0 && std::isfinite(cell) ? cell : 1) {}

  int add(const PT2& s, const PT2& e, DML_NODE* node) {
    int id = static_cast<int>(items_.size());
    items_.push_back({s, e, node, true});
    stamp_.push_back(0);
    cells_[key(s, 0, 0)].push_back(id);
    if (key(e, 0, 0) != key(s, 0, 0)) cells_[key(e, 0, 0)].push_back(id);
    return id;
  }

  Item& item(int id) { return items_[id]; }
  int size() const { return static_cast<int>(items_.size()); }

  void remove(int id) {
    if (items_[id].alive) ++removed_;
    items_[id].alive = false;
  }
  int alive_count() const { return size() - removed_; }

  // The earliest item still alive, or -1.
  int first_alive() {
    while (cursor_ < size() && !items_[cursor_].alive) ++cursor_;
    return cursor_ < size() ? cursor_ : -1;
  }

  // Nearest item end to the chain's end (codes 10, 11) or start (0, 1) within radius: the
  // smallest distance, a later code of one item only when strictly smaller, the earliest
  // item on ties. -1 when no end lies within the radius.
  int nearest(const PT2& chain_end, const PT2& chain_start, double radius, double* dist, int* code) {
    ++visit_;
    int best = -1;
    double best_d = 0;
    int best_code = 0;
    auto consider = [&](int id) {
      if (!items_[id].alive || stamp_[id] == visit_) return;
      stamp_[id] = visit_;
      const Item& it = items_[id];
      double d = pt2_dist(&chain_end, &it.s);
      int c = CHAIN_END_START;
      double d11 = pt2_dist(&chain_end, &it.e), d0 = pt2_dist(&chain_start, &it.s),
             d1 = pt2_dist(&chain_start, &it.e);
      if (d11 < d) d = d11, c = CHAIN_END_END;
      if (d0 < d) d = d0, c = CHAIN_START_START;
      if (d1 < d) d = d1, c = CHAIN_START_END;
      if (!(d <= radius)) return;
      if (best < 0 || d < best_d || (d == best_d && id < best)) {
        best = id;
        best_d = d;
        best_code = c;
      }
    };
    for (const PT2* p : {&chain_end, &chain_start})
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
          auto it = cells_.find(key(*p, dx, dy));
          if (it == cells_.end()) continue;
          for (int id : it->second) consider(id);
        }
    if (best >= 0) {
      *dist = best_d;
      *code = best_code;
    }
    return best;
  }

 private:
  static int64_t index(double v) {
    if (!(v > -9e18)) return v != v ? 0 : INT64_MIN / 2;
    if (!(v < 9e18)) return INT64_MAX / 2;
    return static_cast<int64_t>(std::floor(v));
  }

  uint64_t key(const PT2& p, int dx, int dy) const {
    uint64_t ix = static_cast<uint64_t>(index(p.x / cell_) + dx);
    uint64_t iy = static_cast<uint64_t>(index(p.y / cell_) + dy);
    return ix * 0x9E3779B97F4A7C15ull ^ (iy + 0x632BE59BD9B4E019ull + (ix << 6) + (ix >> 2));
  }

  double cell_;
  std::vector<Item> items_;
  std::vector<unsigned> stamp_;
  unsigned visit_ = 0;
  int removed_ = 0;
  int cursor_ = 0;
  std::unordered_map<uint64_t, std::vector<int>> cells_;
};

const PT2 kNoPoint = {NAN, NAN};

// Curve ends; NaN when the curve cannot be evaluated (it then meets nothing).
void curve_ends(const CURVE2* c, PT2* s, PT2* e) {
  *s = *e = kNoPoint;
  if (!c || !c->geometry) return;
  if (!cv2_start_pt(c, s)) *s = kNoPoint;
  if (!cv2_end_pt(c, e)) *e = kNoPoint;
}

// A list of curves indexed by their ends.
struct CurveIndex {
  DML_LIST* curves;
  EndGrid grid;

  CurveIndex(DML_LIST* list, double tol) : curves(list), grid(join_tol(tol)) {
    for (DML_NODE* n = list ? list->first : nullptr; n; n = n->next) {
      PT2 s, e;
      curve_ends(static_cast<CURVE2*>(n->record), &s, &e);
      grid.add(s, e, n);
    }
  }

  CURVE2* curve(int id) { return static_cast<CURVE2*>(grid.item(id).node->record); }

  // Takes an item out of the list and the index.
  void take(int id) {
    dml_remove_node(curves, grid.item(id).node);
    grid.remove(id);
  }

  int find(const CURVE2* c) {
    if (!c) return -1;
    for (int id = 0; id < grid.size(); ++id)
      if (grid.item(id).alive && grid.item(id).node->record == c) return id;
    return -1;
  }
};

// Grows p from the indexed curves (seed_id: a seed in the list, or -1; seed: a seed
// outside it, or null).
int grow_chain(PROFILE* p, CurveIndex& idx, int seed_id, CURVE2* seed, double tol) {
  PT2 chain_start, chain_end;
  if (!prof_first(p)) {
    int id = seed_id >= 0 ? seed_id : (seed ? -1 : idx.grid.first_alive());
    CURVE2* c = id >= 0 ? idx.curve(id) : seed;
    if (!c) return 0;
    if (!prof_add_curve(p, c, 1, JOIN_NONE, 1)) return 0;
    if (id >= 0) idx.take(id);
  } else if (seed_id >= 0 || seed) {
    CURVE2* c = seed_id >= 0 ? idx.curve(seed_id) : seed;
    PT2 cs, ce;
    curve_ends(c, &cs, &ce);
    if (!prof_start_point(p, &chain_start) || !prof_end_point(p, &chain_end)) return 0;
    if (prof_chain_attach(&cs, &chain_start, &chain_end, p, c, &ce, CHAIN_TRY_ALL, tol) &&
        seed_id >= 0)
      idx.take(seed_id);
  }
  if (!prof_start_point(p, &chain_start) || !prof_end_point(p, &chain_end)) return 0;
  while (!(pt2_dist(&chain_start, &chain_end) <= tol) && idx.grid.alive_count() > 0) {
    double d;
    int code;
    int id = idx.grid.nearest(chain_end, chain_start, tol, &d, &code);
    if (id < 0) break;
    PT2 cs = idx.grid.item(id).s, ce = idx.grid.item(id).e;
    if (!prof_chain_attach(&cs, &chain_start, &chain_end, p, idx.curve(id), &ce, code, tol)) break;
    idx.take(id);
  }
  return 1;
}

PROFILE* chain_one(void* owner, CurveIndex& idx, int seed_id, CURVE2* seed, double tol) {
  PROFILE* p = prof_new(owner, nullptr);
  if (!p) return nullptr;
  grow_chain(p, idx, seed_id, seed, tol);
  if (!prof_first(p)) {
    prof_free(p);
    return nullptr;
  }
  prof_close_gaps(p, tol);
  return p;
}

}  // namespace

// --- chaining -------------------------------------------------------------------------------------------

DML_NODE* prof_chain_nearest(const DML_LIST* curves, const PT2* chain_end, const PT2* chain_start,
                             PT2* cs, PT2* ce, double* dist, int* code) {
  DML_NODE* best = nullptr;
  double best_d = 0;
  int best_code = 0;
  PT2 best_s{}, best_e{};
  for (DML_NODE* n = curves ? curves->first : nullptr; n; n = n->next) {
    PT2 s, e;
    curve_ends(static_cast<CURVE2*>(n->record), &s, &e);
    double d = pt2_dist(chain_end, &s);
    int c = CHAIN_END_START;
    double d11 = pt2_dist(chain_end, &e), d0 = pt2_dist(chain_start, &s), d1 = pt2_dist(chain_start, &e);
    if (d11 < d) d = d11, c = CHAIN_END_END;
    if (d0 < d) d = d0, c = CHAIN_START_START;
    if (d1 < d) d = d1, c = CHAIN_START_END;
    if (best && !(d < best_d)) continue;
    if (!best && d != d) continue;
    best = n;
    best_d = d;
    best_code = c;
    best_s = s;
    best_e = e;
  }
  if (best) {
    if (cs) *cs = best_s;
    if (ce) *ce = best_e;
    if (dist) *dist = best_d;
    if (code) *code = best_code;
  }
  return best;
}

PROF_ELEM* prof_chain_attach(const PT2* cs, PT2* chain_start, PT2* chain_end, PROFILE* p,
                             CURVE2* curve, const PT2* ce, int code, double tol) {
  if (!p || !curve) return nullptr;
  double jt = join_tol(tol);
  if (code == CHAIN_TRY_ALL) {
    if (pt2_dist(chain_end, cs) <= jt)
      code = CHAIN_END_START;
    else if (pt2_dist(chain_end, ce) <= jt)
      code = CHAIN_END_END;
    else if (pt2_dist(chain_start, cs) <= jt)
      code = CHAIN_START_START;
    else if (pt2_dist(chain_start, ce) <= jt)
      code = CHAIN_START_END;
    else
      return nullptr;
  }
  PROF_ELEM* e = nullptr;
  switch (code) {
    case CHAIN_END_START:
      if ((e = prof_add_curve(p, curve, 1, JOIN_NONE, 1))) *chain_end = *ce;
      break;
    case CHAIN_END_END:
      if ((e = prof_add_curve(p, curve, -1, JOIN_NONE, 1))) *chain_end = *cs;
      break;
    case CHAIN_START_START:
      if ((e = prof_add_curve(p, curve, -1, JOIN_NONE, 0))) *chain_start = *ce;
      break;
    case CHAIN_START_END:
      if ((e = prof_add_curve(p, curve, 1, JOIN_NONE, 0))) *chain_start = *cs;
      break;
    default:
      return nullptr;
  }
  if (e) p->closed = pt2_dist(chain_start, chain_end) <= jt;
  return e;
}

int prof_chain_grow(PROFILE* p, DML_LIST* curves, CURVE2* seed, double tol) {
  if (!p) return 0;
  CurveIndex idx(curves, tol);
  int seed_id = idx.find(seed);
  return grow_chain(p, idx, seed_id, seed_id >= 0 ? nullptr : seed, tol);
}

PROFILE* prof_chain_one(void* owner, DML_LIST* curves, CURVE2* seed, double tol) {
  CurveIndex idx(curves, tol);
  int seed_id = idx.find(seed);
  return chain_one(owner, idx, seed_id, seed_id >= 0 ? nullptr : seed, tol);
}

DML_LIST* prof_chain(void* owner, DML_LIST* curves, CURVE2* seed, int dissolve_open, double tol) {
  if (!curves) return nullptr;
  // A polycurve seed is replaced by its first segment when the list is exploded.
  if (seed && seed->type == CRV_POLYCURVE) {
    DML_NODE* n = dml_find(curves, seed);
    DML_NODE* before = n ? n->prev : nullptr;
    bool at_head = n && !before;
    cv2_explode_list(curves);
    if (at_head)
      seed = static_cast<CURVE2*>(dml_first_record(curves));
    else if (before)
      seed = static_cast<CURVE2*>(dml_record(before->next));
    else
      seed = nullptr;
  } else {
    cv2_explode_list(curves);
  }
  DML_LIST* closed = dml_create();
  DML_LIST* open = dml_create();
  if (!closed || !open) {
    dml_free(closed);
    dml_free(open);
    return nullptr;
  }
  CurveIndex idx(curves, tol);
  int seed_id = idx.find(seed);
  CURVE2* outside_seed = seed_id >= 0 ? nullptr : seed;
  bool ok = true;
  while (idx.grid.alive_count() > 0 || outside_seed) {
    PROFILE* p = chain_one(owner, idx, seed_id, outside_seed, tol);
    seed_id = -1;
    outside_seed = nullptr;
    if (!p) {
      ok = false;
      break;
    }
    if (!dml_append(p->closed ? closed : open, p)) {
      prof_dissolve(p, curves);
      ok = false;
      break;
    }
  }
  if (dissolve_open || !ok) {
    for (DML_NODE* n = open->first; n; n = n->next) prof_dissolve(static_cast<PROFILE*>(n->record), curves);
    dml_free(open);
  } else {
    dml_splice(closed, open);
    dml_free(open);
  }
  if (!ok) {
    for (DML_NODE* n = closed->first; n; n = n->next) prof_dissolve(static_cast<PROFILE*>(n->record), curves);
    dml_free(closed);
    return nullptr;
  }
  return closed;
}

DML_LIST* reg_from_curves(DML_LIST* curves, CURVE2* seed, double tol, DML_LIST* regions) {
  DML_LIST* profiles = prof_chain(nullptr, curves, seed, 0, tol);
  if (!profiles) return nullptr;
  for (DML_NODE* n = profiles->first; n; n = n->next) {
    PROFILE* p = static_cast<PROFILE*>(n->record);
    if (p->closed) prof_set_orientation(p, 1);
  }
  DML_LIST* out = reg_nest(profiles, regions, 0);
  dml_free_with(profiles, prof_free_rec);  // the open chains
  return out;
}

// --- ordering -----------------------------------------------------------------------------------------

int prof_order(DML_LIST* elements, double tol, DML_LIST* out) {
  if (!elements || !out) return 0;
  if (!elements->first) return 1;
  double r = join_tol(tol);
  EndGrid grid(r);
  for (DML_NODE* n = elements->first; n; n = n->next) {
    PT2 s = kNoPoint, e = kNoPoint;
    if (!prof_elem_start(elem_of(n), &s)) s = kNoPoint;
    if (!prof_elem_end(elem_of(n), &e)) e = kNoPoint;
    grid.add(s, e, n);
  }
  PROF_ELEM* first = elem_of(elements->first);
  PT2 chain_start = grid.item(0).s, chain_end = grid.item(0).e;
  if (!dml_append(out, first)) return 0;
  dml_remove_node(elements, grid.item(0).node);
  grid.remove(0);
  while (grid.alive_count() > 0) {
    double d;
    int code;
    int id = grid.nearest(chain_end, chain_start, r, &d, &code);
    if (id < 0) return 0;
    EndGrid::Item& it = grid.item(id);
    PROF_ELEM* e = elem_of(it.node);
    bool at_end = code == CHAIN_END_START || code == CHAIN_END_END;
    if (!dml_add(out, e, !at_end)) return 0;
    switch (code) {
      case CHAIN_END_START: chain_end = it.e; break;
      case CHAIN_END_END: e->direction = -e->direction; chain_end = it.s; break;
      case CHAIN_START_START: e->direction = -e->direction; chain_start = it.e; break;
      default: chain_start = it.s; break;
    }
    dml_remove_node(elements, it.node);
    grid.remove(id);
  }
  return 1;
}

// --- gap closing --------------------------------------------------------------------------------------

double prof_elem_join(PROF_ELEM* a, PROF_ELEM* b) {
  PT2 pa, pb;
  if (!prof_elem_end(a, &pa) || !prof_elem_start(b, &pb)) return 0;
  double gap = pt2_dist(&pa, &pb);
  cv2_join_ends(a->curve, a->direction, b->curve, b->direction);
  return gap;
}

int prof_elem_is_short(PROF_ELEM* e, double size) {
  if (!e || !e->curve || !e->curve->geometry) return 0;
  return cv2_is_short(e->curve, size);
}

void prof_drop_short_elems(double size, DML_LIST* elements) {
  if (!elements) return;
  for (DML_NODE* n = elements->first; n && elements->count > 1;) {
    DML_NODE* next = n->next;
    if (prof_elem_is_short(elem_of(n), size)) {
      prof_elem_free(elem_of(n));
      dml_remove_node(elements, n);
    }
    n = next;
  }
}

double prof_elem_list_close_gaps(DML_LIST* elements, double tol) {
  if (!elements || !elements->first) return 0;
  prof_drop_short_elems(g_geo_len_tol, elements);
  double largest = 0;
  for (DML_NODE* n = elements->first; n && n->next; n = n->next)
    largest = std::fmax(largest, prof_elem_join(elem_of(n), elem_of(n->next)));
  if (elements->count > 1) {
    PT2 e, s;
    if (prof_elem_end(elem_of(elements->last), &e) && prof_elem_start(elem_of(elements->first), &s) &&
        pt2_dist(&e, &s) <= tol)
      largest = std::fmax(largest, prof_elem_join(elem_of(elements->last), elem_of(elements->first)));
  }
  return largest;
}

double prof_close_gaps(PROFILE* p, double tol) {
  if (!p || (p->flags & PROF_GAPS_CLOSED)) return 0;
  double gap = prof_elem_list_close_gaps(p->elements, tol);
  p->flags |= PROF_GAPS_CLOSED;
  prof_update_box(p);
  return gap;
}

int prof_trim_to_isect(PROF_ELEM* a, PROF_ELEM* b, const PT2* p1, const PT2* p2, double dist) {
  if (!a || !b || !a->curve || !b->curve || !p1 || !p2) return 0;
  DML_LIST* hits = dml_create();
  if (!hits) return 0;
  int applied = 0;
  if (isect_curves_by_type(a->curve, b->curve, hits) > 0) {
    CURVE_PARM a_end, b_start;
    prof_elem_end_parm(a, &a_end);
    prof_elem_start_parm(b, &b_start);
    const CURVE_ISECT* best = nullptr;
    double best_s = 0;
    for (DML_NODE* n = hits->first; n; n = n->next) {
      const CURVE_ISECT* r = static_cast<CURVE_ISECT*>(n->record);
      double s = std::fabs(b_start.t - r->parm2.t) + std::fabs(a_end.t - r->parm1.t);
      if (!best || s < best_s) {
        best = r;
        best_s = s;
      }
    }
    PT2 x = {best->x, best->y};
    if (pt2_dist(&x, p1) <= dist && pt2_dist(&x, p2) <= dist) {
      CURVE_PARM ta = best->parm1, tb = best->parm2;
      cv2_parm_piece(a->curve, &ta);
      cv2_parm_piece(b->curve, &tb);
      prof_elem_set_range(a, nullptr, &ta);
      prof_elem_set_range(b, &tb, nullptr);
      applied = 1;
    }
  }
  dml_free_with(hits, geo_free);
  return applied;
}

int prof_close_by_trim(PROFILE* p, double dist) {
  if (!p || !p->elements || prof_update_closed(p)) return 1;
  PT2 s, e;
  if (!prof_start_point(p, &s) || !prof_end_point(p, &e) || !(pt2_dist(&s, &e) <= dist)) {
    p->closed = 0;
    return 0;
  }
  PROF_ELEM* last = prof_last(p);
  PROF_ELEM* first = prof_first(p);
  if (!prof_trim_to_isect(last, first, &e, &s, dist) && last != first) prof_elem_join(last, first);
  prof_update_box(p);
  return prof_update_closed(p);
}

// --- nesting ---------------------------------------------------------------------------------------

namespace {

struct NestItem {
  NEST_REC rec;
  PROFILE* p;
  double area;
  PT2 start;  // start point (mid point for loops)
  bool alive;
  std::vector<int> containers;  // profiles whose inside holds the start point
};

bool in_box(const BOX2& b, const PT2& p) {
  return p.x >= b.xmin - g_geo_len_tol && p.x <= b.xmax + g_geo_len_tol &&
         p.y >= b.ymin - g_geo_len_tol && p.y <= b.ymax + g_geo_len_tol;
}

// Records of the closed profiles, sorted: larger rightmost x first; then the larger signed
// area when the absolute areas differ; then counter-clockwise first.
std::vector<NestItem> nest_items(DML_LIST* profiles, bool mid_points) {
  std::vector<NestItem> items;
  for (DML_NODE* n = profiles ? profiles->first : nullptr; n; n = n->next) {
    PROFILE* p = static_cast<PROFILE*>(n->record);
    if (!prof_update_closed(p)) continue;
    NestItem it{};
    it.p = p;
    it.rec.right_x = prof_rightmost(p, &it.rec.right);
    it.area = prof_area(p);
    it.rec.ccw = prof_orientation(p) == ORIENT_CCW;
    it.alive = true;
    if (mid_points)
      prof_mid_point(p, &it.start, nullptr);
    else
      prof_start_point(p, &it.start);
    items.push_back(std::move(it));
  }
  std::stable_sort(items.begin(), items.end(), [](const NestItem& a, const NestItem& b) {
    if (std::fabs(a.rec.right_x - b.rec.right_x) > g_geo_len_tol) return a.rec.right_x > b.rec.right_x;
    if (std::fabs(std::fabs(a.area) - std::fabs(b.area)) > g_geo_len_tol) return a.area > b.area;
    return a.rec.ccw && !b.rec.ccw;
  });
  return items;
}

// Point inside (or on, when on_counts) a profile, boxes first.
bool inside_or_on(const PROFILE* p, const PT2& pt, bool on_counts) {
  if (!in_box(p->box, pt)) return false;
  int s = prof_crossing_parity(p, &pt);
  return s == 1 || (on_counts && s == SIDE_ON);
}

void take_profile(DML_LIST* profiles, PROFILE* p) { dml_remove_record(profiles, p); }

}  // namespace

DML_LIST* reg_nest(DML_LIST* profiles, DML_LIST* regions, int variant) {
  if (!regions && !(regions = dml_create())) return nullptr;
  std::vector<NestItem> items = nest_items(profiles, false);
  int n = static_cast<int>(items.size());
  if (variant == 0)
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        if (i != j && inside_or_on(items[j].p, items[i].start, false)) items[i].containers.push_back(j);
  for (int o = 0; o < n; ++o) {
    if (!items[o].alive) continue;
    NestItem& outer = items[o];
    outer.alive = false;
    take_profile(profiles, outer.p);
    if (variant == 0) {
      prof_set_orientation(outer.p, 1);
    } else if (!outer.rec.ccw) {
      prof_free(outer.p);
      continue;
    }
    DML_LIST* loops = dml_create();
    if (!loops || !dml_append(loops, outer.p)) {
      dml_free(loops);
      prof_free(outer.p);
      continue;
    }
    if (variant == 0)
      for (int i = o + 1; i < n; ++i)
        items[i].rec.island_ok = std::none_of(items[i].containers.begin(), items[i].containers.end(),
                                              [&](int j) { return items[j].alive; });
    for (int i = o + 1; i < n; ++i) {
      NestItem& it = items[i];
      if (!it.alive || it.rec.right_x < outer.p->box.xmin) continue;
      if (variant == 0) {
        if (!it.rec.island_ok || !inside_or_on(outer.p, it.start, true)) continue;
        prof_set_orientation(it.p, 0);
      } else if (it.rec.ccw || !inside_or_on(outer.p, it.start, true)) {
        continue;
      }
      if (!dml_append(loops, it.p)) continue;
      it.alive = false;
      take_profile(profiles, it.p);
    }
    REGION* r = reg_new(loops);
    if (!r || !dml_append(regions, r)) {
      if (r) reg_free(r);
      else dml_free_with(loops, prof_free_rec);
    }
  }
  return regions;
}

DML_LIST* ofs_chain_loops(DML_LIST* loops, DML_LIST* regions) {
  if (!regions && !(regions = dml_create())) return nullptr;
  std::vector<NestItem> items = nest_items(loops, true);
  int n = static_cast<int>(items.size());
  auto drop = [&](int i) {
    items[i].alive = false;
    take_profile(loops, items[i].p);
    prof_free(items[i].p);
  };
  // Clockwise loops ahead of every counter-clockwise one go, with everything inside them.
  for (int i = 0; i < n; ++i) {
    if (!items[i].alive) continue;
    if (items[i].rec.ccw) break;
    for (int j = 0; j < n; ++j) {
      if (j == i || !items[j].alive || !in_box(items[i].p->box, items[j].start)) continue;
      int s = prof_inside(items[i].p, &items[j].start);
      if (s == SIDE_RIGHT || s == SIDE_ON) drop(j);
    }
    drop(i);
  }
  for (;;) {
    int o = n - 1;
    while (o >= 0 && !(items[o].alive && items[o].rec.ccw)) --o;
    if (o < 0) break;
    DML_LIST* group = dml_create();
    if (!group) break;
    dml_append(group, items[o].p);
    items[o].alive = false;
    take_profile(loops, items[o].p);
    double area = items[o].area;
    for (int i = o + 1; i < n; ++i) {
      if (!items[i].alive || !in_box(items[o].p->box, items[i].start)) continue;
      int s = prof_inside(items[o].p, &items[i].start);
      if (s != SIDE_LEFT && s != SIDE_ON) continue;
      if (!dml_append(group, items[i].p)) continue;
      items[i].alive = false;
      take_profile(loops, items[i].p);
      area += items[i].area;
    }
    REGION* r = area > g_geo_len_tol ? reg_new(group) : nullptr;
    if (!r || !dml_append(regions, r)) {
      if (r) reg_free(r);
      else dml_free_with(group, prof_free_rec);
    }
  }
  for (int i = 0; i < n; ++i)
    if (items[i].alive) drop(i);
  return regions;
}
