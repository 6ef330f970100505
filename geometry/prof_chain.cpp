// Chaining, ordering, gap closing and nesting of profiles.
//
// Chaining: prof_chain explodes polycurves, indexes every curve end in an EndGrid and calls
// chain_one until no curve is left; chain_one grows a profile at both ends (grow_chain:
// nearest end within tol, attach by match code) and closes its gaps. prof_order does the
// same for loose elements. reg_nest sorts the closed profiles by rightmost x, takes the
// first as an outer and the profiles inside it as islands, and repeats; loops that cross
// (loop_cross.h) are never inside one another.
#include "geometry/prof_chain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "geometry/elem.h"
#include "geometry/isect.h"
#include "geometry/join.h"
#include "geometry/loop_cross.h"

namespace {

PROF_ELEM* elem_of(const DML_NODE* n) {
  return static_cast<PROF_ELEM*>(n->record);
}

struct ReadyItems;
DML_LIST* nest(DML_LIST* profiles, DML_LIST* regions, int variant, bool make_ccw,
               ReadyItems* ready = nullptr);

double join_tol(double tol) {
  return std::fmax(tol, g_geo_len_tol);
}

// --- end-point index -----------------------------------------------------------------------------

// Items with two end points in a grid of square cells twice as wide as the search radius:
// every end within the radius of a point lies in the 2 x 2 cells nearest to it. Built on the
// first query: a flat hash table maps a cell's key to its number, and the cells' entries
// (both end points and the record of each item ending there) lie in one array, cell after
// cell, the cells placed by their place in a coarse grid over the drawing. A chain walk then
// reads the entries of neighbouring cells from neighbouring memory, and reads no record but
// the one it attaches.
class EndGrid {
 public:
  struct Item {
    PT2 s, e;
    DML_NODE* node;  // the item's node in its list
    void* rec;       // its record
  };

  // Called on the record and node of an item a few attaches ahead, after both were fetched.
  using Touch = void (*)(const void* rec, const DML_NODE* node);

  explicit EndGrid(double radius, Touch touch = nullptr)
      : cell_(radius > 0 ? 2 * radius : 1), touch_(touch) {
    Arrays& kept = Arrays::kept();
    if (!kept.in_use) {
      kept.in_use = true;
      kept.swap(*this);
      kept_ = true;
    }
  }

  ~EndGrid() {
    if (!kept_) return;
    Arrays& kept = Arrays::kept();
    kept.swap(*this);
    if (kept.bytes() > kKeptBytes) kept = Arrays{};
    kept.clear();
    kept.in_use = false;
  }

  EndGrid(const EndGrid&) = delete;
  EndGrid& operator=(const EndGrid&) = delete;

  void reserve(size_t n) {
    items_.reserve(n);
    alive_.reserve(n);
  }

  int add(const PT2& s, const PT2& e, DML_NODE* node) {
    int id = static_cast<int>(items_.size());
    items_.push_back({s, e, node, node->record});
    alive_.push_back(1);
    built_ = false;
    return id;
  }

  const Item& item(int id) const { return items_[id]; }
  bool alive(int id) const { return alive_[id]; }
  int size() const { return static_cast<int>(items_.size()); }

  void remove(int id) {
    if (alive_[id]) ++removed_;
    alive_[id] = 0;
  }
  int alive_count() const { return size() - removed_; }

  // The earliest item still alive, or -1.
  int first_alive() {
    while (cursor_ < size() && !alive_[cursor_]) ++cursor_;
    return cursor_ < size() ? cursor_ : -1;
  }

  // Nearest item end to the chain's end (codes 10, 11) or start (0, 1) within radius: the
  // smallest distance, a later code of one item only when strictly smaller, the earliest
  // item on ties. -1 when no end lies within the radius. The item's end points, record and
  // node are left in *s, *e, *rec and *node.
  //
  // The best candidate near each end is found separately (the overall best is the nearer of
  // the two, the earlier on ties); the one near an end that has not moved is kept while it
  // is alive, since removing items never brings a nearer one.
  int nearest(const PT2& chain_end, const PT2& chain_start, double radius, double* dist,
              int* code, PT2* s = nullptr, PT2* e = nullptr, void** rec = nullptr,
              DML_NODE** node = nullptr) {
    if (!built_) build();
    Near &ne = near_end_, &ns = near_start_;
    refresh(ne, chain_end, radius);
    refresh(ns, chain_start, radius);
    const Near* best;
    if (ne.id < 0 || (ns.id >= 0 && (ns.d < ne.d || (ns.d == ne.d && ns.id < ne.id))))
      best = &ns;
    else
      best = &ne;
    if (best->id < 0) return -1;
    const Entry& it = entries_[best->entry];
    double d = pt2_dist(&chain_end, &it.s);
    int c = CHAIN_END_START;
    double d11 = pt2_dist(&chain_end, &it.e), d0 = pt2_dist(&chain_start, &it.s),
           d1 = pt2_dist(&chain_start, &it.e);
    if (d11 < d) d = d11, c = CHAIN_END_END;
    if (d0 < d) d = d0, c = CHAIN_START_START;
    if (d1 < d) d = d1, c = CHAIN_START_END;
    *dist = d;
    *code = c;
    if (s) *s = it.s;
    if (e) *e = it.e;
    if (rec) *rec = it.rec;
    if (node) *node = it.node;
    // The chain's moved end will be one of this item's ends: their cells are known.
    hint_[0] = {it.s, it.cell_s};
    hint_[1] = {it.e, it.cell_e};
    look_ahead(best->entry, c == CHAIN_END_START || c == CHAIN_START_START ? it.cell_e : it.cell_s);
    return it.id;
  }

 private:
  struct Entry {
    PT2 s, e;
    void* rec;  // the item's record
    DML_NODE* node;
    int id;
    int cell_s, cell_e;  // cell numbers of s and e
  };

  // The items a chain walk will likely attach next: from the last one attached on, through
  // cells where it meets exactly one other item. Their records and nodes are fetched a few
  // attaches ahead and touched (touch_) when nearer, so that attaching them waits on
  // neither.
  static constexpr int kAhead = 8, kTouchAt = 4;
  struct Ahead {
    int entry;
    int cell;  // the cell of its far end
  };

  // Moves the path on past the entry attached (its far end in far_cell), or starts it
  // again there when that entry was not the one expected.
  void look_ahead(int attached, int far_cell) {
    const int id = entries_[attached].id;
    if (ahead_count_ > 0 && entries_[ahead_[ahead_first_].entry].id == id &&
        ahead_[ahead_first_].cell == far_cell) {
      ahead_first_ = (ahead_first_ + 1) % kAhead;
      --ahead_count_;
    } else {
      ahead_first_ = ahead_count_ = 0;
      tail_id_ = id;
      tail_cell_ = far_cell;
      tail_open_ = true;
    }
    const bool restarted = ahead_count_ == 0;
    while (tail_open_ && ahead_count_ < kAhead) {
      int next = -1;
      for (int k = start_[tail_cell_]; k < start_[tail_cell_ + 1]; ++k) {
        const Entry& en = entries_[k];
        if (en.id == tail_id_ || !alive_[en.id]) continue;
        if (next >= 0) {  // a branch
          next = -1;
          break;
        }
        next = k;
      }
      if (next < 0) {
        tail_open_ = false;
        break;
      }
      const Entry& en = entries_[next];
      tail_id_ = en.id;
      tail_cell_ = en.cell_s == tail_cell_ ? en.cell_e : en.cell_s;
      ahead_[(ahead_first_ + ahead_count_++) % kAhead] = {next, tail_cell_};
      if (restarted || ahead_count_ == kAhead) {
        __builtin_prefetch(en.rec);
        __builtin_prefetch(en.node);
      }
    }
    if (touch_ && !restarted && ahead_count_ >= kTouchAt) {
      const Entry& en = entries_[ahead_[(ahead_first_ + kTouchAt - 1) % kAhead].entry];
      if (alive_[en.id]) touch_(en.rec, en.node);
    }
  }

  struct Slot {
    uint64_t key;
    int cell;  // < 0: empty
  };

  // The best candidate near one point.
  struct Near {
    PT2 at = {NAN, NAN};
    double radius = NAN;
    int id = -1;
    int entry = -1;
    double d = 0;
  };

  // An item end and its cell.
  struct Hint {
    PT2 at = {NAN, NAN};
    int cell = -1;
  };

  void offer(Near& n, int k) {
    const Entry& it = entries_[k];
    if (!alive_[it.id]) return;
    double d = std::fmin(pt2_dist(&n.at, &it.s), pt2_dist(&n.at, &it.e));
    if (!(d <= n.radius)) return;
    if (n.id < 0 || d < n.d || (d == n.d && it.id < n.id)) {
      n.id = it.id;
      n.entry = k;
      n.d = d;
    }
  }

  void scan(Near& n, int cell) {
    if (cell < 0) return;
    for (int k = start_[cell]; k < start_[cell + 1]; ++k) offer(n, k);
  }

  // The cell holding p: a hint's when p is its end, else looked up.
  int own_cell(const PT2& p, int64_t cx, int64_t cy) const {
    for (const Hint& h : hint_)
      if (h.at.x == p.x && h.at.y == p.y) return h.cell;
    return lookup(key(cx, cy));
  }

  // Own cell first; a neighbour only when its border is not farther than the best so far
  // (or the radius).
  void refresh(Near& n, const PT2& p, double radius) {
    bool same = n.at.x == p.x && n.at.y == p.y && n.radius == radius;
    if (same && (n.id < 0 || alive_[n.id])) return;
    n = Near{p, radius, -1, -1, 0};
    int64_t cx = cell_of(p.x), cy = cell_of(p.y);
    double fx = p.x / cell_ - std::floor(p.x / cell_), fy = p.y / cell_ - std::floor(p.y / cell_);
    if (!std::isfinite(fx) || !std::isfinite(fy)) fx = fy = 0.5;
    scan(n, own_cell(p, cx, cy));
    const double bx[3] = {fx * cell_, 0, (1 - fx) * cell_},
                 by[3] = {fy * cell_, 0, (1 - fy) * cell_};
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy) {
        if (!dx && !dy) continue;
        double limit = n.id >= 0 ? n.d : radius;
        if (std::fmax(bx[dx + 1], by[dy + 1]) <= limit * (1 + 1e-9) + 1e-9 * cell_)
          scan(n, lookup(key(cx + dx, cy + dy)));
      }
  }

  int64_t cell_of(double v) const {
    double c = std::floor(v / cell_);
    if (!(c > -4e18)) return c != c ? 0 : -4000000000000000000LL;
    if (!(c < 4e18)) return 4000000000000000000LL;
    return static_cast<int64_t>(c);
  }

  static uint64_t key(int64_t ix, int64_t iy) {
    uint64_t h = static_cast<uint64_t>(ix) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<uint64_t>(iy) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
    return h;
  }

  static size_t slot_of(uint64_t key, size_t mask) {
    return (key ^ (key >> 29)) * 0xBF58476D1CE4E5B9ull >> 17 & mask;
  }

  // The cell number of a key, a new one (in the given block) when the key is new.
  int intern(uint64_t k, int block) {
    size_t mask = table_.size() - 1;
    size_t s = slot_of(k, mask);
    for (; table_[s].cell >= 0; s = (s + 1) & mask)
      if (table_[s].key == k) return table_[s].cell;
    int cell = static_cast<int>(cells_.size());
    table_[s] = {k, cell};
    cells_.push_back({k, block});
    if (4 * cells_.size() > 3 * table_.size()) grow_table();
    return cell;
  }

  void grow_table() {
    table_.assign(2 * table_.size(), Slot{0, -1});
    size_t mask = table_.size() - 1;
    for (size_t c = 0; c < cells_.size(); ++c) {
      size_t s = slot_of(cells_[c].key, mask);
      while (table_[s].cell >= 0) s = (s + 1) & mask;
      table_[s] = {cells_[c].key, static_cast<int>(c)};
    }
  }

  // Cells numbered and their entries placed by a counting sort on the coarse grid.
  void build() {
    const size_t n = items_.size();
    // The coarse grid: square blocks over the finite ends, about four cells a block when the
    // ends spread evenly and meet in pairs; other ends go to the nearest border block.
    double lo_x = HUGE_VAL, lo_y = HUGE_VAL, hi_x = -HUGE_VAL, hi_y = -HUGE_VAL;
    for (const Item& it : items_)
      for (const PT2* p : {&it.s, &it.e})
        if (std::isfinite(p->x) && std::isfinite(p->y)) {
          lo_x = std::fmin(lo_x, p->x);
          hi_x = std::fmax(hi_x, p->x);
          lo_y = std::fmin(lo_y, p->y);
          hi_y = std::fmax(hi_y, p->y);
        }
    double block = 1;
    int64_t wide = 1, high = 1;
    if (hi_x >= lo_x && std::isfinite(hi_x - lo_x) && std::isfinite(hi_y - lo_y)) {
      const double w = std::fmax(hi_x - lo_x, cell_), h = std::fmax(hi_y - lo_y, cell_);
      const double target = std::fmax(1, static_cast<double>(n) / 4);
      block = std::sqrt(w * h / target);
      if (!(block > 0) || !std::isfinite(block)) block = std::fmax(w, h);
      while (std::ceil(w / block) * std::ceil(h / block) > 2 * target + 16) block *= 2;
      wide = static_cast<int64_t>(std::ceil(w / block));
      high = static_cast<int64_t>(std::ceil(h / block));
    } else {
      lo_x = lo_y = 0;
    }
    auto block_of = [&](const PT2& p) {
      double bx = std::floor((p.x - lo_x) / block), by = std::floor((p.y - lo_y) / block);
      int64_t ix = bx >= 0 ? std::min(static_cast<int64_t>(std::fmin(bx, 4e18)), wide - 1) : 0;
      int64_t iy = by >= 0 ? std::min(static_cast<int64_t>(std::fmin(by, 4e18)), high - 1) : 0;
      return static_cast<int>(iy * wide + ix);
    };
    // Ends' keys and blocks, then their cells (the table's slot fetched a few ends ahead).
    std::vector<uint64_t>& keys = keys_;
    std::vector<int>& item_cells = item_cells_;
    keys.resize(2 * n);
    item_cells.resize(2 * n);
    for (size_t i = 0; i < 2 * n; ++i) {
      const PT2& p = i % 2 ? items_[i / 2].e : items_[i / 2].s;
      keys[i] = key(cell_of(p.x), cell_of(p.y));
      item_cells[i] = block_of(p);
    }
    // A quarter full when ends meet in pairs; doubled when three quarters full.
    size_t slots = 16;
    while (slots < 2 * n) slots *= 2;
    table_.assign(slots, Slot{0, -1});
    cells_.clear();
    cells_.reserve(n + 1);
    constexpr size_t kFetch = 16;
    for (size_t i = 0; i < 2 * n; ++i) {
      if (i + kFetch < 2 * n) __builtin_prefetch(&table_[slot_of(keys[i + kFetch], slots - 1)]);
      item_cells[i] = intern(keys[i], item_cells[i]);
      slots = table_.size();
    }
    keys.clear();
    const size_t cells = cells_.size();
    // Cells renumbered block by block.
    std::vector<int>& first = first_;
    first.assign(static_cast<size_t>(wide * high) + 1, 0);
    for (size_t c = 0; c < cells; ++c) ++first[cells_[c].block + 1];
    for (size_t b = 1; b < first.size(); ++b) first[b] += first[b - 1];
    renumber_.resize(cells);
    for (size_t c = 0; c < cells; ++c) renumber_[c] = first[cells_[c].block]++;
    // Entries cell by cell, each cell's in item order.
    start_.assign(cells + 1, 0);
    for (size_t i = 0; i < n; ++i) {
      int cs = renumber_[item_cells[2 * i]], ce = renumber_[item_cells[2 * i + 1]];
      item_cells[2 * i] = cs;
      item_cells[2 * i + 1] = ce;
      ++start_[cs + 1];
      if (ce != cs) ++start_[ce + 1];
    }
    for (size_t c = 1; c <= cells; ++c) start_[c] += start_[c - 1];
    entries_.resize(static_cast<size_t>(start_[cells]));
    std::vector<int>& at = at_;
    at.assign(start_.begin(), start_.end() - 1);
    for (size_t i = 0; i < n; ++i) {
      if (i + kFetch / 2 < n) __builtin_prefetch(&entries_[at[item_cells[2 * i + kFetch]]], 1);
      const Item& it = items_[i];
      int cs = item_cells[2 * i], ce = item_cells[2 * i + 1];
      Entry en{it.s, it.e, it.rec, it.node, static_cast<int>(i), cs, ce};
      entries_[at[cs]++] = en;
      if (ce != cs) entries_[at[ce]++] = en;
    }
    cells_.clear();
    hint_[0] = hint_[1] = Hint{};
    ahead_first_ = ahead_count_ = 0;
    tail_open_ = false;
    built_ = true;
  }

  // The cell number of a key, or -1.
  int lookup(uint64_t key) const {
    size_t mask = table_.size() - 1;
    for (size_t s = slot_of(key, mask);; s = (s + 1) & mask) {
      const Slot& slot = table_[s];
      if (slot.cell < 0) return -1;
      if (slot.key == key) return renumber_[slot.cell];
    }
  }

  struct CellAt {
    uint64_t key;
    int block;
  };

  // The grid's arrays, kept by the thread between grids (the first grid alive has them)
  // while they hold at most kKeptBytes: a large drawing's chaining would otherwise fault in
  // fresh pages on every call.
  static constexpr size_t kKeptBytes = size_t{32} << 20;
  struct Arrays {
    std::vector<Item> items;
    std::vector<uint8_t> alive;
    std::vector<Entry> entries;
    std::vector<int> start, renumber, item_cells, first, at;
    std::vector<CellAt> cells;
    std::vector<Slot> table;
    std::vector<uint64_t> keys;
    bool in_use = false;

    static Arrays& kept() {
      static thread_local Arrays arrays;
      return arrays;
    }
    void swap(EndGrid& g) {
      items.swap(g.items_);
      alive.swap(g.alive_);
      entries.swap(g.entries_);
      start.swap(g.start_);
      renumber.swap(g.renumber_);
      item_cells.swap(g.item_cells_);
      first.swap(g.first_);
      at.swap(g.at_);
      cells.swap(g.cells_);
      table.swap(g.table_);
      keys.swap(g.keys_);
    }
    template <class T>
    static size_t bytes_of(const std::vector<T>& v) {
      return v.capacity() * sizeof(T);
    }
    size_t bytes() const {
      return bytes_of(items) + bytes_of(alive) + bytes_of(entries) + bytes_of(start) +
             bytes_of(renumber) + bytes_of(item_cells) + bytes_of(first) + bytes_of(at) +
             bytes_of(cells) + bytes_of(table) + bytes_of(keys);
    }
    void clear() {
      items.clear();
      alive.clear();
      entries.clear();
      start.clear();
      renumber.clear();
      item_cells.clear();
      first.clear();
      at.clear();
      cells.clear();
      table.clear();
      keys.clear();
    }
  };

  double cell_;
  Touch touch_;
  std::vector<Item> items_;
  std::vector<uint8_t> alive_;
  std::vector<Entry> entries_;
  std::vector<int> start_;  // cell c's entries: [start_[c], start_[c + 1])
  // While building: cells, the ends' keys and cells, the blocks' and cells' fill marks.
  std::vector<CellAt> cells_;
  std::vector<uint64_t> keys_;
  std::vector<int> item_cells_, first_, at_;
  Near near_end_, near_start_;
  Hint hint_[2];
  Ahead ahead_[kAhead];
  int ahead_first_ = 0, ahead_count_ = 0;
  int tail_id_ = -1, tail_cell_ = -1;  // the path's last item and the cell it goes on from
  bool tail_open_ = false;
  std::vector<Slot> table_;   // cell numbers in the order first met
  std::vector<int> renumber_;  // from that order to the final one
  bool built_ = false;
  int removed_ = 0;
  int cursor_ = 0;
  bool kept_ = false;  // the arrays are the thread's kept ones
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

  // With explode, each curve is first exploded (cv2_explode_node) in the same pass.
  CurveIndex(DML_LIST* list, double tol, bool explode = false)
      : curves(list), grid(join_tol(tol), touch) {
    grid.reserve(list ? static_cast<size_t>(list->count) : 0);
    // Curves are fetched eight nodes ahead and their geometry four ahead.
    DML_NODE* ahead[2] = {list ? list->first : nullptr, nullptr};
    for (int k = 0; k < 8 && ahead[0]; ++k) {
      ahead[0] = ahead[0]->next;
      if (k == 3) ahead[1] = ahead[0];
    }
    for (DML_NODE* n = list ? list->first : nullptr; n;) {
      DML_NODE* next = n->next;
      if (ahead[0]) {
        __builtin_prefetch(ahead[0]->record);
        ahead[0] = ahead[0]->next;
      }
      if (ahead[1]) {
        if (const CURVE2* c = static_cast<const CURVE2*>(ahead[1]->record))
          __builtin_prefetch(c->geometry);
        ahead[1] = ahead[1]->next;
      }
      DML_NODE* prev = n->prev;
      if (explode) cv2_explode_node(list, n);
      for (DML_NODE* m = prev ? prev->next : list->first; m != next; m = m->next) {
        PT2 s, e;
        curve_ends(static_cast<CURVE2*>(m->record), &s, &e);
        grid.add(s, e, m);
      }
      n = next;
    }
  }

  // Fetches what attaching and taking a curve read after the curve and its node.
  static void touch(const void* rec, const DML_NODE* node) {
    __builtin_prefetch(static_cast<const CURVE2*>(rec)->geometry);
    __builtin_prefetch(node->prev);
    __builtin_prefetch(node->next);
  }

  CURVE2* curve(int id) { return static_cast<CURVE2*>(grid.item(id).rec); }

  // Takes an item (its node in the list given when known) out of the list and the index.
  void take(int id, DML_NODE* node = nullptr) {
    dml_remove_node(curves, node ? node : grid.item(id).node);
    grid.remove(id);
  }

  int find(const CURVE2* c) {
    if (!c) return -1;
    for (int id = 0; id < grid.size(); ++id)
      if (grid.alive(id) && grid.item(id).rec == c) return id;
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
    PT2 cs, ce;
    void* curve;
    DML_NODE* node;
    int id = idx.grid.nearest(chain_end, chain_start, tol, &d, &code, &cs, &ce, &curve, &node);
    if (id < 0) break;
    if (!prof_chain_attach(&cs, &chain_start, &chain_end, p, static_cast<CURVE2*>(curve), &ce,
                           code, tol))
      break;
    idx.take(id, node);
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

// --- chaining ------------------------------------------------------------------------------------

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
    double d11 = pt2_dist(chain_end, &e), d0 = pt2_dist(chain_start, &s),
           d1 = pt2_dist(chain_start, &e);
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

namespace {

// Called with each profile as it is made (its gaps closed).
using ProfileMade = void (*)(PROFILE* p, void* user);

DML_LIST* chain_all(void* owner, DML_LIST* curves, CURVE2* seed, int dissolve_open, double tol,
                    ProfileMade made, void* user) {
  if (!curves) return nullptr;
  // A polycurve seed is replaced by its first segment when the list is exploded; other lists
  // are exploded as they are indexed.
  bool exploded = false;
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
    exploded = true;
  }
  CurveIndex idx(curves, tol, !exploded);
  DML_LIST* closed = dml_create();
  DML_LIST* open = dml_create();
  if (!closed || !open) {
    dml_free(closed);
    dml_free(open);
    return nullptr;
  }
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
    if (made) made(p, user);
  }
  if (dissolve_open || !ok) {
    for (DML_NODE* n = open->first; n; n = n->next)
      prof_dissolve(static_cast<PROFILE*>(n->record), curves);
    dml_free(open);
  } else {
    dml_splice(closed, open);
    dml_free(open);
  }
  if (!ok) {
    for (DML_NODE* n = closed->first; n; n = n->next)
      prof_dissolve(static_cast<PROFILE*>(n->record), curves);
    dml_free(closed);
    return nullptr;
  }
  return closed;
}

}  // namespace

DML_LIST* prof_chain(void* owner, DML_LIST* curves, CURVE2* seed, int dissolve_open, double tol) {
  return chain_all(owner, curves, seed, dissolve_open, tol, nullptr, nullptr);
}

// --- ordering ------------------------------------------------------------------------------------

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
    const EndGrid::Item& it = grid.item(id);
    PROF_ELEM* e = elem_of(it.node);
    bool at_end = code == CHAIN_END_START || code == CHAIN_END_END;
    geo_note_edit();
    if (!dml_add(out, e, !at_end)) return 0;
    switch (code) {
      case CHAIN_END_START:
        chain_end = it.e;
        break;
      case CHAIN_END_END:
        e->direction = -e->direction;
        chain_end = it.s;
        break;
      case CHAIN_START_START:
        e->direction = -e->direction;
        chain_start = it.e;
        break;
      default:
        chain_start = it.s;
        break;
    }
    dml_remove_node(elements, it.node);
    grid.remove(id);
  }
  return 1;
}

// --- gap closing ---------------------------------------------------------------------------------

namespace {

bool line_or_arc(const PROF_ELEM* e) {
  return e->curve->type == CRV_LINE || e->curve->type == CRV_ARC;
}

}  // namespace

double prof_elem_join(PROF_ELEM* a, PROF_ELEM* b) {
  PT2 pa, pb;
  if (!prof_elem_end(a, &pa) || !prof_elem_start(b, &pb)) return 0;
  double gap = pt2_dist(&pa, &pb);
  if (pt2_coincide(&pa, &pb)) {
    // The ends meet already: both go to their midpoint and keep their shape. The join
    // proper would move the junction of two nearly straight lines onto the chord of their
    // far ends, and rebuild two arcs that touch tangentially (a corner arc after a large
    // one) as a biarc.
    if (gap == 0 || !line_or_arc(a) || !line_or_arc(b)) return gap;
    PT2 m = {(pa.x + pb.x) / 2, (pa.y + pb.y) / 2};
    if (a->direction == -1)
      cv2_set_start_pt(a->curve, &m);
    else
      cv2_set_end_pt(a->curve, &m);
    if (b->direction == -1)
      cv2_set_end_pt(b->curve, &m);
    else
      cv2_set_start_pt(b->curve, &m);
    return gap;
  }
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
    if (prof_elem_end(elem_of(elements->last), &e) &&
        prof_elem_start(elem_of(elements->first), &s) && pt2_dist(&e, &s) <= tol)
      largest =
          std::fmax(largest, prof_elem_join(elem_of(elements->last), elem_of(elements->first)));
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

// --- nesting -------------------------------------------------------------------------------------

namespace {

struct NestItem {
  NEST_REC rec;
  PROFILE* p;
  BOX2 box;
  double area;
  PT2 start;  // start point (mid point for loops)
  bool alive;
  int tests;  // inside tests asked of p
  RegSideIndexPtr index;  // of p, after a few tests
};

// Inside tests of one profile after which the nesting asks them through a side index, and
// the element count from which a profile has one from the start.
constexpr int TESTS_BEFORE_INDEX = 4;
constexpr int LONG_PROFILE = 64;

bool in_box(const BOX2& b, const PT2& p) {
  return p.x >= b.xmin - g_geo_len_tol && p.x <= b.xmax + g_geo_len_tol &&
         p.y >= b.ymin - g_geo_len_tol && p.y <= b.ymax + g_geo_len_tol;
}

// The record of a closed profile. With make_ccw the profile is first made counter-clockwise
// (prof_set_orientation); with index_long a long profile gets its side index.
NestItem nest_item(PROFILE* p, bool mid_points, bool make_ccw, bool index_long) {
  NestItem it{};
  it.p = p;
  it.box = p->box;
  it.area = prof_area(p);
  if (make_ccw && !(std::fabs(it.area) > g_geo_len_tol && it.area > 0)) {
    prof_reverse(p);
    it.area = -it.area;
  }
  it.rec.right_x = prof_rightmost(p, &it.rec.right);
  if (index_long && dml_count(p->elements) >= LONG_PROFILE) it.index.reset(prof_side_index_new(p));
  // Non-finite geometry sorts last and never compares as unordered.
  if (!std::isfinite(it.rec.right_x)) it.rec.right_x = -HUGE_VAL;
  if (!std::isfinite(it.area)) it.area = 0;
  it.rec.ccw = it.area > g_geo_len_tol;  // orientation 0
  it.alive = true;
  if (mid_points)
    prof_mid_point(p, &it.start, nullptr);
  else
    prof_start_point(p, &it.start);
  return it;
}

// Records made earlier (while each profile's elements were in cache), in the order made,
// which is the order the profiles are listed in but for closed loops listed with the open
// chains; those are found by profile.
struct ReadyItems {
  std::vector<NestItem> items;
  int bounding_nothing = 0;  // loops made that bound nothing

  // The record of p, or null.
  NestItem* find(const PROFILE* p) {
    if (next_ < items.size() && items[next_].p == p) return &items[next_++];
    if (by_profile_.size() != items.size()) {
      by_profile_.clear();
      for (size_t i = 0; i < items.size(); ++i) by_profile_.push_back({items[i].p, i});
      std::sort(by_profile_.begin(), by_profile_.end());
    }
    auto at = std::lower_bound(by_profile_.begin(), by_profile_.end(),
                               std::pair<const PROFILE*, size_t>{p, 0});
    return at != by_profile_.end() && at->first == p ? &items[at->second] : nullptr;
  }

 private:
  size_t next_ = 0;  // the record expected next
  std::vector<std::pair<const PROFILE*, size_t>> by_profile_;
};

// Records of the closed profiles (nest_item's, or those ready), sorted: larger rightmost x
// first; then the larger signed area when the absolute areas differ; then counter-clockwise
// first.
std::vector<NestItem> nest_items(DML_LIST* profiles, bool mid_points, bool make_ccw = false,
                                 bool index_long = false, ReadyItems* ready = nullptr) {
  std::vector<NestItem> items;
  for (DML_NODE* n = profiles ? profiles->first : nullptr; n; n = n->next) {
    PROFILE* p = static_cast<PROFILE*>(n->record);
    // A ready record's profile was closed when made, and nothing has moved it since.
    if (NestItem* r = ready ? ready->find(p) : nullptr)
      items.push_back(std::move(*r));
    else if (prof_update_closed(p))
      items.push_back(nest_item(p, mid_points, make_ccw, index_long));
  }
  if (items.size() < 2) return items;  // nothing to order, and no sort buffer to allocate
  std::stable_sort(items.begin(), items.end(), [](const NestItem& a, const NestItem& b) {
    if (std::fabs(a.rec.right_x - b.rec.right_x) > g_geo_len_tol)
      return a.rec.right_x > b.rec.right_x;
    if (std::fabs(std::fabs(a.area) - std::fabs(b.area)) > g_geo_len_tol) return a.area > b.area;
    return a.rec.ccw && !b.rec.ccw;
  });
  return items;
}

// The record's profile's side index once it has been asked a few tests; null before.
const REG_SIDE_INDEX* index_after_tests(NestItem& it) {
  if (!it.index && ++it.tests >= TESTS_BEFORE_INDEX) it.index.reset(prof_side_index_new(it.p));
  return it.index.get();
}

// Point inside (or on, when on_counts) a profile, boxes first.
bool inside_or_on(NestItem& it, const PT2& pt, bool on_counts) {
  if (!in_box(it.box, pt)) return false;
  const REG_SIDE_INDEX* ix = index_after_tests(it);
  int s = ix ? reg_side_index_parity(ix, &pt) : prof_crossing_parity(it.p, &pt);
  return s == 1 || (on_counts && s == SIDE_ON);
}

// prof_inside of the record's profile.
int side_of(NestItem& it, const PT2& pt) {
  const REG_SIDE_INDEX* ix = index_after_tests(it);
  return ix ? prof_side_index_inside(ix, &pt) : prof_inside(it.p, &pt);
}

// Profiles by the x range of their boxes, in buckets of equal width: the candidates whose
// box may hold a point.
class XBuckets {
 public:
  explicit XBuckets(const std::vector<NestItem>& items) {
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (const NestItem& it : items) {
      if (!std::isfinite(it.box.xmin) || !std::isfinite(it.box.xmax)) continue;
      lo = std::fmin(lo, it.box.xmin);
      hi = std::fmax(hi, it.box.xmax);
    }
    int n = static_cast<int>(items.size());
    count_ = std::max(1, std::min(n, 4096));
    lo_ = lo;
    width_ = hi > lo ? (hi - lo) / count_ : 1;
    buckets_.resize(count_ + 1);  // the last bucket holds what has no finite box
    for (int i = 0; i < n; ++i) {
      const BOX2& b = items[i].box;
      if (!std::isfinite(b.xmin) || !std::isfinite(b.xmax) || !(hi >= lo)) {
        buckets_[count_].push_back(i);
        continue;
      }
      for (int k = bucket(b.xmin - g_geo_len_tol); k <= bucket(b.xmax + g_geo_len_tol); ++k)
        buckets_[k].push_back(i);
    }
  }

  template <typename F>
  void for_point(const PT2& pt, F f) const {
    if (std::isfinite(pt.x) && std::isfinite(lo_))
      for (int i : buckets_[bucket(pt.x)]) f(i);
    for (int i : buckets_[count_]) f(i);
  }

 private:
  int bucket(double x) const {
    double k = std::floor((x - lo_) / width_);
    if (!(k >= 0)) return 0;
    if (k >= count_) return count_ - 1;
    return static_cast<int>(k);
  }

  int count_;
  double lo_, width_;
  std::vector<std::vector<int>> buckets_;
};

void take_profile(DML_LIST* profiles, PROFILE* p) {
  dml_remove_record(profiles, p);
}

// prof_set_orientation with the area already known.
void orient(NestItem& it, bool ccw) {
  bool is_ccw = std::fabs(it.area) > g_geo_len_tol && it.area > 0;
  if (is_ccw == ccw) return;
  prof_reverse(it.p);
  it.index.reset();
  it.area = -it.area;
}

// Removes the profiles that were taken from the list in one pass.
void drop_taken(DML_LIST* profiles, const std::vector<NestItem>& items) {
  std::vector<const PROFILE*> taken;
  for (const NestItem& it : items)
    if (!it.alive) taken.push_back(it.p);
  std::sort(taken.begin(), taken.end());
  for (DML_NODE* n = profiles ? profiles->first : nullptr; n;) {
    DML_NODE* next = n->next;
    if (std::binary_search(taken.begin(), taken.end(), static_cast<const PROFILE*>(n->record)))
      dml_remove_node(profiles, n);
    n = next;
  }
}

}  // namespace

namespace {

DML_LIST* nest(DML_LIST* profiles, DML_LIST* regions, int variant, bool make_ccw,
               ReadyItems* ready) {
  std::vector<NestItem> items = nest_items(profiles, false, make_ccw, true, ready);
  int n = static_cast<int>(items.size());
  // Loops that cross, directly or through others, have no inside of one another: a start
  // point lying inside a loop it crosses says nothing, and such loops are never nested in
  // one another (variant 0).
  std::vector<int> group;
  if (variant == 0) {
    std::vector<const PROFILE*> loops;
    for (const NestItem& it : items) loops.push_back(it.p);
    LOOP_CROSSINGS crossings;
    if (!loop_find_crossings(loops, &crossings, false)) return nullptr;
    group = loop_crossing_groups(n, crossings);
  }
  auto apart = [&](int i, int j) { return group.empty() || group[i] != group[j]; };
  if (!regions && !(regions = dml_create())) return nullptr;
  XBuckets buckets(items);
  // The largest rightmost x from each item on: no candidate of an outer lies past the point
  // where it falls below the outer's box.
  std::vector<double> right_from(static_cast<size_t>(n) + 1, -HUGE_VAL);
  for (int i = n - 1; i >= 0; --i)
    right_from[i] = std::fmax(items[i].rec.right_x, right_from[i + 1]);
  std::vector<PROFILE*> freed;
  for (int o = 0; o < n; ++o) {
    if (!items[o].alive) continue;
    NestItem& outer = items[o];
    outer.alive = false;
    if (variant == 0) {
      orient(outer, true);
    } else if (!outer.rec.ccw) {
      freed.push_back(outer.p);
      continue;
    }
    DML_LIST* loops = dml_create();
    if (!loops || !dml_append(loops, outer.p)) {
      dml_free(loops);
      freed.push_back(outer.p);
      continue;
    }
    // Island-ok flags of the candidates, all judged before any island is taken: the start
    // point lies inside none of the other remaining profiles (boxes first).
    auto candidate = [&](const NestItem& it) {
      return it.alive && it.rec.right_x >= outer.box.xmin && in_box(outer.box, it.start);
    };
    if (variant == 0)
      for (int i = o + 1; i < n && !(right_from[i] < outer.box.xmin); ++i) {
        NestItem& it = items[i];
        if (!candidate(it)) continue;
        bool contained = false;
        buckets.for_point(it.start, [&](int j) {
          if (!contained && j != i && items[j].alive && apart(i, j) &&
              inside_or_on(items[j], it.start, false))
            contained = true;
        });
        it.rec.island_ok = !contained;
      }
    for (int i = o + 1; i < n && !(right_from[i] < outer.box.xmin); ++i) {
      NestItem& it = items[i];
      if (!candidate(it)) continue;
      if (variant == 0) {
        if (!it.rec.island_ok || !apart(i, o) || !inside_or_on(outer, it.start, true)) continue;
        orient(it, false);
      } else if (it.rec.ccw || !inside_or_on(outer, it.start, true)) {
        continue;
      }
      if (!dml_append(loops, it.p)) continue;
      it.alive = false;
    }
    REGION* r = reg_new(loops);
    if (!r || !dml_append(regions, r)) {
      if (r)
        reg_free(r);
      else
        dml_free_with(loops, prof_free_rec);
    }
  }
  drop_taken(profiles, items);
  for (PROFILE* p : freed) prof_free(p);
  return regions;
}

}  // namespace

DML_LIST* reg_nest(DML_LIST* profiles, DML_LIST* regions, int variant) {
  return nest(profiles, regions, variant, false);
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
      int s = side_of(items[i], items[j].start);
      if (s == SIDE_RIGHT || s == SIDE_ON) drop(j);
    }
    drop(i);
  }
  for (;;) {
    int o = n - 1;
    while (o >= 0 && !(items[o].alive && items[o].rec.ccw)) --o;
    if (o < 0) break;
    DML_LIST* group = dml_create();
    if (!group || !dml_append(group, items[o].p)) {
      dml_free(group);
      break;
    }
    items[o].alive = false;
    take_profile(loops, items[o].p);
    double area = items[o].area;
    for (int i = o + 1; i < n; ++i) {
      if (!items[i].alive || !in_box(items[o].p->box, items[i].start)) continue;
      int s = side_of(items[o], items[i].start);
      if (s != SIDE_LEFT && s != SIDE_ON) continue;
      if (!dml_append(group, items[i].p)) continue;
      items[i].alive = false;
      take_profile(loops, items[i].p);
      area += items[i].area;
    }
    REGION* r = area > g_geo_len_tol ? reg_new(group) : nullptr;
    if (!r || !dml_append(regions, r)) {
      if (r)
        reg_free(r);
      else
        dml_free_with(group, prof_free_rec);
    }
  }
  for (int i = 0; i < n; ++i)
    if (items[i].alive) drop(i);
  return regions;
}

namespace {

// A loop no larger than the length tolerance (a line of length 0, a circle of radius 0)
// bounds nothing. (Closing the gaps left each profile's box up to date.)
bool bounds_nothing(const PROFILE* p) {
  return p->box.xmax - p->box.xmin <= g_geo_len_tol && p->box.ymax - p->box.ymin <= g_geo_len_tol;
}

}  // namespace

DML_LIST* reg_from_curves(DML_LIST* curves, CURVE2* seed, double tol, DML_LIST* regions) {
  // Each closed profile's nesting record is made as the profile is: made later, after the
  // rest of the chaining, its elements would be read back from memory.
  ReadyItems ready;
  auto made = [](PROFILE* p, void* user) {
    auto* ready = static_cast<ReadyItems*>(user);
    if (bounds_nothing(p))
      ++ready->bounding_nothing;
    else if (prof_update_closed(p))
      ready->items.push_back(nest_item(p, false, true, true));
  };
  DML_LIST* profiles = chain_all(nullptr, curves, seed, 0, tol, made, &ready);
  if (!profiles) return nullptr;
  // A loop that bounds nothing is left out with the open chains.
  for (DML_NODE* n = ready.bounding_nothing ? profiles->first : nullptr; n;) {
    DML_NODE* next = n->next;
    PROFILE* p = static_cast<PROFILE*>(n->record);
    if (bounds_nothing(p)) {
      dml_remove_node(profiles, n);
      prof_free(p);
    }
    n = next;
  }
  // Every closed profile made counter-clockwise, then nested (variant 0).
  DML_LIST* out = nest(profiles, regions, 0, true, &ready);
  dml_free_with(profiles, prof_free_rec);  // the open chains
  return out;
}
