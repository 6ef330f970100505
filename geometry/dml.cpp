// Lists, block caches and memory utilities.
//
// Sections: memory, creation and release, insertion, removal, queries, copies and moves,
// reordering, block caches, numeric utilities.
#include "geometry/dml.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "geometry/geo_testing.h"

// --- memory ---------------------------------------------------------------------------------

long g_geo_alloc_fail_countdown = -1;

namespace {
// Test hook: with a countdown of k >= 0 the allocation after k more succeed fails once.
bool alloc_fails() {
  if (g_geo_alloc_fail_countdown < 0) return false;
  return g_geo_alloc_fail_countdown-- == 0;
}
}  // namespace

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define MC_POOL_BLOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MC_POOL_BLOCKS 0
#endif
#endif
#ifndef MC_POOL_BLOCKS
#define MC_POOL_BLOCKS 1
#endif

// Records of geo_record_alloc: pages of one record size in an address range reserved once,
// so that geo_free tells them from heap blocks by their address. A record has no header
// and no rounding beyond 8 bytes. A page whose records are all freed goes back to the
// system, but for one kept per size. Under AddressSanitizer records are heap blocks.
constexpr size_t kRecordPage = 64 * 1024;
constexpr size_t kRecordReserve = size_t{1} << 36;  // address space only
constexpr size_t kRecordMinReserve = size_t{1} << 28;

struct RecordFree {
  RecordFree* next;
};

struct RecordClass;

struct RecordPage {
  RecordClass* cls;
  RecordPage* prev;  // in the class's open list while it has room
  RecordPage* next;
  RecordFree* free;  // freed records
  size_t fresh;      // offset of the records never handed out
  int live;          // records handed out
  bool open;
};

struct RecordClass {
  RecordPage* open;  // pages with room
  int empty;         // open pages without records
  size_t size;
};

constexpr size_t kRecordFirst = (sizeof(RecordPage) + 15) / 16 * 16;

struct RecordArena {
  std::mutex lock;
  std::atomic<unsigned char*> base{nullptr};  // reserved range, or null before the first record
  size_t reserved = 0;            // its length
  bool unreserved = false;        // no range could be had: records are heap blocks
  size_t used = 0;                // pages carved from it
  RecordPage* spare = nullptr;    // pages given back, reused first (linked by next)
  long pages = 0;                 // pages in use
  RecordClass classes[GEO_RECORD_MAX / 8 + 1];
};
RecordArena g_records;

bool is_record(const void* p) {
  const auto b = reinterpret_cast<uintptr_t>(g_records.base.load(std::memory_order_acquire));
  const auto q = reinterpret_cast<uintptr_t>(p);
  return b && q >= b && q - b < g_records.reserved;
}

void open_page(RecordClass* c, RecordPage* pg) {
  pg->open = true;
  pg->prev = nullptr;
  pg->next = c->open;
  if (c->open) c->open->prev = pg;
  c->open = pg;
}

void close_page(RecordClass* c, RecordPage* pg) {
  if (pg->prev)
    pg->prev->next = pg->next;
  else
    c->open = pg->next;
  if (pg->next) pg->next->prev = pg->prev;
  pg->open = false;
}

RecordPage* new_page(RecordClass* c) {
  RecordArena& a = g_records;
  RecordPage* pg = a.spare;
  if (pg) {
    a.spare = pg->next;
  } else {
    unsigned char* base = a.base.load(std::memory_order_relaxed);
    if (!base) {
      if (a.unreserved) return nullptr;
      // A page more than the range, so that its pages can be aligned to their size (a
      // record's page is its address rounded down); smaller ranges where the address
      // space is limited, and none (heap blocks) where even those are not to be had.
      for (size_t r = kRecordReserve; !base && r >= kRecordMinReserve; r /= 4) {
        void* m = mmap(nullptr, r + kRecordPage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (m == MAP_FAILED) continue;
        const uintptr_t at = (reinterpret_cast<uintptr_t>(m) + kRecordPage - 1) & ~(kRecordPage - 1);
        base = static_cast<unsigned char*>(m) + (at - reinterpret_cast<uintptr_t>(m));
        a.reserved = r;
      }
      a.unreserved = !base;
      if (!base) return nullptr;
      a.base.store(base, std::memory_order_release);
    }
    if (a.used + kRecordPage > a.reserved) return nullptr;
    unsigned char* at = base + a.used;
    if (mprotect(at, kRecordPage, PROT_READ | PROT_WRITE) != 0) return nullptr;
    a.used += kRecordPage;
    pg = reinterpret_cast<RecordPage*>(at);
  }
  *pg = RecordPage{c, nullptr, nullptr, nullptr, kRecordFirst, 0, false};
  ++a.pages;
  open_page(c, pg);
  ++c->empty;
  return pg;
}

void* record_take(size_t n) {
  RecordArena& a = g_records;
  std::lock_guard<std::mutex> hold(a.lock);
  RecordClass* c = &a.classes[n / 8];
  c->size = n;
  RecordPage* pg = c->open ? c->open : new_page(c);
  if (!pg) return nullptr;
  void* p;
  if (pg->free) {
    p = pg->free;
    pg->free = pg->free->next;
  } else {
    p = reinterpret_cast<unsigned char*>(pg) + pg->fresh;
    pg->fresh += n;
  }
  if (pg->live++ == 0) --c->empty;
  if (!pg->free && pg->fresh + n > kRecordPage) close_page(c, pg);
  return p;
}

void record_give(void* p) {
  RecordArena& a = g_records;
  std::lock_guard<std::mutex> hold(a.lock);
  auto* pg = reinterpret_cast<RecordPage*>(reinterpret_cast<uintptr_t>(p) & ~(kRecordPage - 1));
  RecordClass* c = pg->cls;
  auto* f = static_cast<RecordFree*>(p);
  f->next = pg->free;
  pg->free = f;
  if (!pg->open) open_page(c, pg);
  if (--pg->live > 0) return;
  if (++c->empty == 1) return;  // kept for the next record of the size
  --c->empty;
  close_page(c, pg);
  madvise(pg, kRecordPage, MADV_DONTNEED);  // zero-filled when used again
  pg->next = a.spare;
  a.spare = pg;
  --a.pages;
}

size_t record_size(const void* p) {
  auto* pg = reinterpret_cast<const RecordPage*>(reinterpret_cast<uintptr_t>(p) & ~(kRecordPage - 1));
  return pg->cls->size;
}

}  // namespace

void* geo_malloc(size_t n) { return alloc_fails() ? nullptr : std::malloc(n == 0 ? 32 : n); }

void* geo_realloc(void* p, size_t n) {
  if (alloc_fails()) return nullptr;
  if (!is_record(p)) return std::realloc(p, n);
  void* q = std::malloc(n == 0 ? 32 : n);
  if (!q) return nullptr;
  std::memcpy(q, p, std::min(n, record_size(p)));
  record_give(p);
  return q;
}

void geo_free(void* p) {
  if (is_record(p))
    record_give(p);
  else if (p)
    std::free(p);
}

void* geo_record_alloc(size_t n) {
  if (!MC_POOL_BLOCKS || n == 0 || n > GEO_RECORD_MAX || n % 8 != 0) return geo_malloc(n);
  if (alloc_fails()) return nullptr;
  void* p = record_take(n);
  return p ? p : std::malloc(n);  // no page to be had: a heap block
}

size_t geo_block_bytes(const void* p) {
  if (!p) return 0;
  if (is_record(p)) return record_size(p);
  return malloc_usable_size(const_cast<void*>(p)) + sizeof(size_t);
}

long geo_record_pages() {
  std::lock_guard<std::mutex> hold(g_records.lock);
  return g_records.pages;
}

namespace {

// Freed small blocks (list headers, nodes, cached records) kept per size for reuse by the
// same thread: the geometry makes and drops them by the thousand. Every block is a heap
// block of exactly its size, so one freed with geo_free instead is no fault. Under
// AddressSanitizer blocks go straight back to the heap, so stale uses are still caught.
constexpr size_t kPoolMaxSize = 128;
constexpr int kPoolMaxKept = 65536;  // per size: a large pocket frees tens of thousands at once

struct FreeBlock {
  FreeBlock* next;
};

// Trivially destructible, so it stays usable while the thread's destructors run.
struct BlockPool {
  FreeBlock* head[kPoolMaxSize / 8 + 1];
  int kept[kPoolMaxSize / 8 + 1];
  bool armed;   // the reaper is registered
  bool closed;  // the reaper has run: blocks go to the heap
};
thread_local BlockPool t_pool{};

void pool_release_all(BlockPool* pool) {
  for (size_t c = 0; c <= kPoolMaxSize / 8; ++c) {
    while (FreeBlock* b = pool->head[c]) {
      pool->head[c] = b->next;
      std::free(b);
    }
    pool->kept[c] = 0;
  }
}

// Returns the kept blocks to the heap when the thread ends.
struct PoolReaper {
  ~PoolReaper() {
    t_pool.closed = true;
    pool_release_all(&t_pool);
  }
};
thread_local PoolReaper t_reaper;

bool pooled_size(size_t n) { return MC_POOL_BLOCKS && n > 0 && n <= kPoolMaxSize && n % 8 == 0; }

// geo_malloc of a block that pool_free may keep.
void* pool_alloc(size_t n) {
  if (alloc_fails()) return nullptr;
  if (pooled_size(n)) {
    FreeBlock*& h = t_pool.head[n / 8];
    if (FreeBlock* b = h) {
      h = b->next;
      --t_pool.kept[n / 8];
      return b;
    }
  }
  return std::malloc(n == 0 ? 32 : n);
}

// geo_free of a block of n bytes.
void pool_free(void* p, size_t n) {
  if (!p) return;
  if (pooled_size(n) && !t_pool.closed && t_pool.kept[n / 8] < kPoolMaxKept) {
    if (!t_pool.armed) {
      t_pool.armed = true;
      static_cast<void>(&t_reaper);  // first use registers its destructor
    }
    auto* b = static_cast<FreeBlock*>(p);
    b->next = t_pool.head[n / 8];
    t_pool.head[n / 8] = b;
    ++t_pool.kept[n / 8];
    return;
  }
  std::free(p);
}

}  // namespace

void* geo_block_alloc(size_t n) { return pool_alloc(n); }
void geo_block_free(void* p, size_t n) { pool_free(p, n); }

void** geo_alloc_slots(int n) {
  if (n <= 0) return nullptr;
  return static_cast<void**>(std::calloc(static_cast<size_t>(n), sizeof(void*)));
}

// --- creation and release -------------------------------------------------------------------

DML_LIST* dml_create() {
  auto* l = static_cast<DML_LIST*>(pool_alloc(sizeof(DML_LIST)));
  if (!l) return nullptr;
  l->first = l->last = nullptr;
  l->count = 0;
  return l;
}

void dml_clear(DML_LIST* list) {
  if (!list) return;
  DML_NODE* n = list->first;
  while (n) {
    DML_NODE* next = n->next;
    pool_free(n, sizeof(DML_NODE));
    n = next;
  }
  list->first = list->last = nullptr;
  list->count = 0;
}

int dml_free(DML_LIST* list) {
  if (!list) return 0;
  dml_clear(list);
  pool_free(list, sizeof(DML_LIST));
  return 1;
}

int dml_free_with(DML_LIST* list, DML_DTOR dtor) {
  if (!list) return 0;
  if (dtor)
    for (DML_NODE* n = list->first; n; n = n->next) dtor(n->record);
  return dml_free(list);
}

// --- insertion --------------------------------------------------------------------------------

static DML_NODE* new_node(void* rec) {
  auto* n = static_cast<DML_NODE*>(pool_alloc(sizeof(DML_NODE)));
  if (!n) return nullptr;
  n->prev = n->next = nullptr;
  n->record = rec;
  return n;
}

// Links n after node (null: at the head).
static void link_after(DML_LIST* list, DML_NODE* node, DML_NODE* n) {
  if (!node) {
    n->prev = nullptr;
    n->next = list->first;
    if (list->first) list->first->prev = n;
    list->first = n;
    if (!list->last) list->last = n;
  } else {
    n->prev = node;
    n->next = node->next;
    if (node->next) node->next->prev = n;
    node->next = n;
    if (list->last == node) list->last = n;
  }
  list->count++;
}

DML_NODE* dml_insert_after(DML_LIST* list, DML_NODE* node, void* rec) {
  if (!list) return nullptr;
  DML_NODE* n = new_node(rec);
  if (!n) return nullptr;
  link_after(list, node, n);
  return n;
}

DML_NODE* dml_insert_before(DML_LIST* list, DML_NODE* node, void* rec) {
  if (!list) return nullptr;
  if (!node) return dml_insert_after(list, list->last, rec);
  DML_NODE* n = new_node(rec);
  if (!n) return nullptr;
  n->next = node;
  n->prev = node->prev;
  if (node->prev) node->prev->next = n;
  node->prev = n;
  if (list->first == node) list->first = n;
  list->count++;
  return n;
}

DML_NODE* dml_append(DML_LIST* list, void* rec) {
  return list ? dml_insert_after(list, list->last, rec) : nullptr;
}

DML_NODE* dml_add(DML_LIST* list, void* rec, int at_head) {
  return at_head ? dml_insert_after(list, nullptr, rec) : dml_append(list, rec);
}

DML_NODE* dml_link_last(DML_LIST* list, DML_NODE* node, void* rec) {
  if (!list || !node) return nullptr;
  node->record = rec;
  link_after(list, list->last, node);
  return node;
}

// --- removal ----------------------------------------------------------------------------------

int dml_unlink(DML_LIST* list, DML_NODE* node) {
  if (!list || !node || list->count == 0) return 0;
  if (node->prev)
    node->prev->next = node->next;
  else
    list->first = node->next;
  if (node->next)
    node->next->prev = node->prev;
  else
    list->last = node->prev;
  node->prev = node->next = nullptr;
  list->count--;
  return 1;
}

void dml_remove_first(DML_LIST* list) {
  if (!list || list->count == 0 || !list->first) return;
  DML_NODE* n = list->first;
  dml_unlink(list, n);
  pool_free(n, sizeof(DML_NODE));
}

void dml_remove_last(DML_LIST* list) {
  if (!list || list->count == 0 || !list->last) return;
  DML_NODE* n = list->last;
  dml_unlink(list, n);
  pool_free(n, sizeof(DML_NODE));
}

int dml_remove_node(DML_LIST* list, DML_NODE* node) {
  if (!list || !node) return 0;
  if (node == list->first) {
    dml_remove_first(list);
  } else if (node == list->last) {
    dml_remove_last(list);
  } else {
    dml_unlink(list, node);
    pool_free(node, sizeof(DML_NODE));
  }
  return 1;
}

int dml_remove_record(DML_LIST* list, const void* rec) {
  DML_NODE* n = dml_find(list, rec);
  if (!n) return 0;
  dml_remove_node(list, n);
  return 1;
}

// --- queries ------------------------------------------------------------------------------------

DML_NODE* dml_find(const DML_LIST* list, const void* rec) {
  for (DML_NODE* n = dml_first(list); n; n = n->next)
    if (n->record == rec) return n;
  return nullptr;
}

void dml_for_each(const DML_LIST* list, DML_VISIT fn) {
  for (DML_NODE* n = dml_first(list); n; n = n->next) fn(n->record);
}

// --- copies and moves ---------------------------------------------------------------------------

DML_LIST* dml_copy_into(const DML_LIST* src, DML_LIST* dst) {
  if (!src) return nullptr;
  bool fresh = !dst;
  if (fresh && !(dst = dml_create())) return nullptr;
  for (DML_NODE* n = src->first; n; n = n->next) {
    if (!dml_append(dst, n->record)) {
      if (fresh) dml_free(dst);
      return nullptr;
    }
  }
  return dst;
}

DML_LIST* dml_copy(const DML_LIST* list) { return list ? dml_copy_into(list, nullptr) : nullptr; }

DML_LIST* dml_map(const DML_LIST* list, DML_MAP_FN fn) {
  if (!list) return nullptr;
  DML_LIST* out = dml_create();
  if (!out) return nullptr;
  for (DML_NODE* n = list->first; n; n = n->next) {
    if (!dml_append(out, fn(n->record))) {
      dml_free(out);
      return nullptr;
    }
  }
  return out;
}

DML_LIST* dml_splice(DML_LIST* a, DML_LIST* b) {
  if (!a || !b || b->count == 0 || a == b) return a;
  if (a->last) {
    a->last->next = b->first;
    b->first->prev = a->last;
  } else {
    a->first = b->first;
  }
  a->last = b->last;
  a->count += b->count;
  b->first = b->last = nullptr;
  b->count = 0;
  return a;
}

DML_LIST* dml_move_range(DML_LIST* list, DML_NODE* start, DML_NODE* stop, DML_LIST* dst) {
  if (!list) return dst;
  if (!start) start = list->first;
  if (!start) return dst;
  if (!dst && !(dst = dml_create())) return nullptr;
  DML_NODE* n = start;
  while (n && n != stop) {
    DML_NODE* next = n->next;
    if (!dml_append(dst, n->record)) break;
    dml_remove_node(list, n);
    n = next;
  }
  return dst;
}

// --- reordering -----------------------------------------------------------------------------------

static void unlink(DML_LIST* list, DML_NODE* node) {
  if (node->prev) node->prev->next = node->next;
  else list->first = node->next;
  if (node->next) node->next->prev = node->prev;
  else list->last = node->prev;
  node->prev = node->next = nullptr;
}

void dml_move_to_front(DML_LIST* list, DML_NODE* node) {
  if (!list || !node || node == list->first) return;
  unlink(list, node);
  node->next = list->first;
  if (list->first) list->first->prev = node;
  list->first = node;
  if (!list->last) list->last = node;
}

void dml_move_to_end(DML_LIST* list, DML_NODE* node) {
  if (!list || !node || node == list->last) return;
  unlink(list, node);
  node->prev = list->last;
  if (list->last) list->last->next = node;
  list->last = node;
  if (!list->first) list->first = node;
}

DML_LIST* dml_rotate_to(DML_LIST* list, DML_NODE* node) {
  if (!list || !node) return nullptr;
  if (node == list->first) return list;
  DML_NODE* new_last = node->prev;
  list->last->next = list->first;
  list->first->prev = list->last;
  new_last->next = nullptr;
  node->prev = nullptr;
  list->first = node;
  list->last = new_last;
  return list;
}

void dml_reverse(DML_LIST* list) {
  if (!list || list->count < 2) return;
  for (DML_NODE* n = list->first; n;) {
    DML_NODE* next = n->next;
    n->next = n->prev;
    n->prev = next;
    n = next;
  }
  DML_NODE* t = list->first;
  list->first = list->last;
  list->last = t;
}

void dml_swap_records(DML_NODE* a, DML_NODE* b) {
  if (!a || !b) return;
  void* t = a->record;
  a->record = b->record;
  b->record = t;
}

template <typename Pred>
static void bubble_sort(DML_LIST* list, Pred in_order) {
  if (!list || list->count < 2) return;
  bool swapped = true;
  for (int pass = 1; pass < list->count && swapped; ++pass) {
    swapped = false;
    for (DML_NODE* n = list->first; n && n->next; n = n->next) {
      if (!in_order(n->record, n->next->record)) {
        dml_swap_records(n, n->next);
        swapped = true;
      }
    }
  }
}

void dml_sort(DML_LIST* list, DML_IN_ORDER in_order) {
  bubble_sort(list, [&](const void* a, const void* b) { return in_order(a, b); });
}

void dml_sort_with(DML_LIST* list, DML_IN_ORDER_WITH in_order, void* user) {
  bubble_sort(list, [&](const void* a, const void* b) { return in_order(a, b, user); });
}

void dml_bring_nearest(DML_LIST* list, DML_NODE* start, DML_DIST dist, const void* ref) {
  if (!list || !ref) return;
  if (!start) start = list->first;
  if (!start) return;
  DML_NODE* best = start;
  double best_d = dist(ref, start->record);
  for (DML_NODE* n = start->next; n; n = n->next) {
    double d = dist(ref, n->record);
    if (d < best_d) {
      best_d = d;
      best = n;
    }
  }
  dml_swap_records(start, best);
}

DML_NODE* dml_find_nearest(const DML_LIST* list, DML_NODE* node, DML_DIST dist) {
  if (!list) return nullptr;
  if (!node) node = list->first;
  if (!node) return nullptr;
  DML_NODE* best = nullptr;
  double best_d = 0;
  for (DML_NODE* n = node->next; n; n = n->next) {
    double d = dist(node->record, n->record);
    if (!best || d < best_d) {
      best_d = d;
      best = n;
    }
  }
  return best;
}

void dml_order_nearest(DML_LIST* list, DML_NODE* start, DML_DIST dist, const void* ref) {
  dml_bring_nearest(list, start, dist, ref);
  if (!list || list->count <= 2 || !start) return;
  for (DML_NODE* n = start; n && n->next; n = n->next) {
    DML_NODE* nearest = dml_find_nearest(list, n, dist);
    if (nearest) dml_swap_records(n->next, nearest);
  }
}

// --- block caches -----------------------------------------------------------------------------------

void* geo_cache_alloc(GEO_CACHE* cache) {
  if (cache->out_count == 0 && !cache->slots) cache->slots = geo_alloc_slots(cache->slot_count);
  cache->out_count++;
  if (cache->slots) {
    for (int i = 0; i < cache->slot_count; ++i) {
      if (cache->slots[i]) {
        void* b = cache->slots[i];
        cache->slots[i] = nullptr;
        return b;
      }
    }
  }
  return pool_alloc(cache->block_size);
}

void geo_cache_destroy(GEO_CACHE* cache, DML_DTOR dtor) {
  if (cache->slots) {
    for (int i = 0; i < cache->slot_count; ++i) {
      if (cache->slots[i]) {
        if (dtor) dtor(cache->slots[i]);
        geo_free(cache->slots[i]);
      }
    }
    geo_free(cache->slots);
  }
  cache->slots = nullptr;
}

int geo_cache_free(void* block, GEO_CACHE* cache, DML_DTOR dtor) {
  if (!block) return 0;
  if (dtor) dtor(block);
  int was = cache->out_count--;
  if (was <= 1) {
    cache->out_count = 0;
    geo_cache_destroy(cache, dtor);
    pool_free(block, cache->block_size);
    return 1;
  }
  for (int i = 0; cache->slots && i < cache->slot_count; ++i) {
    if (!cache->slots[i]) {
      cache->slots[i] = block;
      return 1;
    }
  }
  pool_free(block, cache->block_size);
  return 1;
}

// --- numeric utilities --------------------------------------------------------------------------------

void geo_binomials(int n, double* table) {
  for (int i = 0; i < n; ++i) {
    double* row = table + static_cast<size_t>(i) * n;
    row[0] = 1.0;
    for (int j = 1; j < i; ++j) row[j] = table[(i - 1) * n + j - 1] + table[(i - 1) * n + j];
    if (i > 0) row[i] = 1.0;
  }
}

void geo_copy_doubles(const double* src, int n, double* dst) {
  if (n > 0) std::memmove(dst, src, static_cast<size_t>(n) * sizeof(double));
}

void geo_order_pair(double a, double b, double* lo, double* hi) {
  if (a < b) {
    *lo = a;
    *hi = b;
  } else {
    *lo = b;
    *hi = a;
  }
}
