// Lists, block caches, allocation and small numeric utilities of the plain-record modules.
//
// DML_LIST is a doubly linked list of untyped record pointers. A list never owns its
// records; dml_free_with() runs a record destructor over them first.
#pragma once

#include <cstddef>
#include <cstdint>

struct DML_NODE {
  DML_NODE* prev;
  DML_NODE* next;
  void* record;  // not owned
};

struct DML_LIST {
  DML_NODE* first;
  DML_NODE* last;
  int32_t count;
};

using DML_DTOR = void (*)(void*);
using DML_VISIT = void (*)(void*);
using DML_MAP_FN = void* (*)(void*);
using DML_IN_ORDER = int (*)(const void* a, const void* b);
using DML_IN_ORDER_WITH = int (*)(const void* a, const void* b, void* user);
using DML_DIST = double (*)(const void* a, const void* b);

// --- accessors (null-safe): words 0, 1, 2 of a header or a node -------------------------
inline DML_NODE* dml_first(const DML_LIST* l) { return l ? l->first : nullptr; }
inline DML_NODE* dml_first(const DML_NODE* n) { return n ? n->prev : nullptr; }
inline DML_NODE* dml_next(const DML_LIST* l) { return l ? l->last : nullptr; }
inline DML_NODE* dml_next(const DML_NODE* n) { return n ? n->next : nullptr; }
inline void* dml_record(const DML_NODE* n) { return n ? n->record : nullptr; }
inline intptr_t dml_record(const DML_LIST* l) { return l ? l->count : 0; }
inline DML_NODE* dml_last(const DML_LIST* l) { return l ? l->last : nullptr; }
inline DML_NODE* dml_prev(const DML_NODE* n) { return n ? n->prev : nullptr; }
inline int dml_count(const DML_LIST* l) { return l ? l->count : 0; }
inline DML_NODE* dml_second(const DML_LIST* l) { return dml_next(dml_first(l)); }
inline void* dml_first_record(const DML_LIST* l) { return dml_record(dml_first(l)); }
inline void* dml_last_record(const DML_LIST* l) { return dml_record(dml_last(l)); }

// --- creation and release ---------------------------------------------------------------
DML_LIST* dml_create();
void dml_clear(DML_LIST* list);
int dml_free(DML_LIST* list);
int dml_free_with(DML_LIST* list, DML_DTOR dtor);

// --- insertion: the new node, or null (list unchanged) when memory runs out -------------
DML_NODE* dml_append(DML_LIST* list, void* rec);
DML_NODE* dml_insert_after(DML_LIST* list, DML_NODE* node, void* rec);
DML_NODE* dml_insert_before(DML_LIST* list, DML_NODE* node, void* rec);
DML_NODE* dml_add(DML_LIST* list, void* rec, int at_head);
// Appends a node the caller owns (kept inside its record, say) with rec; returns node. Such
// a node leaves the list by dml_unlink only: the removals below and dml_clear free nodes.
DML_NODE* dml_link_last(DML_LIST* list, DML_NODE* node, void* rec);

// --- removal: nodes are freed, records never ----------------------------------------------
void dml_remove_first(DML_LIST* list);
void dml_remove_last(DML_LIST* list);
int dml_remove_node(DML_LIST* list, DML_NODE* node);
int dml_remove_record(DML_LIST* list, const void* rec);
// Takes a node of the list out without freeing it (prev and next cleared); 0 for a null
// list or node or an empty list.
int dml_unlink(DML_LIST* list, DML_NODE* node);

// --- queries and traversal ----------------------------------------------------------------
DML_NODE* dml_find(const DML_LIST* list, const void* rec);
void dml_for_each(const DML_LIST* list, DML_VISIT fn);

// --- copies and moves ---------------------------------------------------------------------
DML_LIST* dml_copy(const DML_LIST* list);  // null for a null list
DML_LIST* dml_copy_into(const DML_LIST* src, DML_LIST* dst);
DML_LIST* dml_map(const DML_LIST* list, DML_MAP_FN fn);
DML_LIST* dml_splice(DML_LIST* a, DML_LIST* b);
DML_LIST* dml_move_range(DML_LIST* list, DML_NODE* start, DML_NODE* stop, DML_LIST* dst);

// --- reordering: nodes relinked or records swapped, no allocation ---------------------------
void dml_move_to_front(DML_LIST* list, DML_NODE* node);
void dml_move_to_end(DML_LIST* list, DML_NODE* node);
DML_LIST* dml_rotate_to(DML_LIST* list, DML_NODE* node);
void dml_reverse(DML_LIST* list);
void dml_swap_records(DML_NODE* a, DML_NODE* b);
void dml_sort(DML_LIST* list, DML_IN_ORDER in_order);
void dml_sort_with(DML_LIST* list, DML_IN_ORDER_WITH in_order, void* user);
void dml_bring_nearest(DML_LIST* list, DML_NODE* start, DML_DIST dist, const void* ref);
DML_NODE* dml_find_nearest(const DML_LIST* list, DML_NODE* node, DML_DIST dist);
void dml_order_nearest(DML_LIST* list, DML_NODE* start, DML_DIST dist, const void* ref);

// --- memory -------------------------------------------------------------------------------
void* geo_malloc(size_t n);  // 0 bytes allocates 32
void* geo_realloc(void* p, size_t n);
void geo_free(void* p);  // heap blocks and geo_record_alloc records alike
// A record of n bytes (a multiple of 8, at most GEO_RECORD_MAX) on a page of records of its
// size: no allocator header, aligned to 8. Released by geo_free. Other sizes are heap blocks.
constexpr size_t GEO_RECORD_MAX = 512;
void* geo_record_alloc(size_t n);
long geo_record_pages();  // pages the records of geo_record_alloc hold
// Heap bytes a block of geo_malloc or geo_record_alloc takes: a record's size, a heap
// block's usable size and its allocator header; 0 for null.
size_t geo_block_bytes(const void* p);
void** geo_alloc_slots(int n);
// A record of n bytes, and its release: a freed block is kept for the next one of that size
// on the same thread. Either call may be mixed with geo_malloc and geo_free.
void* geo_block_alloc(size_t n);
void geo_block_free(void* p, size_t n);

// Block cache in front of the heap for one record kind.
struct GEO_CACHE {
  void** slots;   // slot table, null = empty slot
  int slot_count;
  int out_count;  // blocks currently handed out
  size_t block_size;
};

void* geo_cache_alloc(GEO_CACHE* cache);
int geo_cache_free(void* block, GEO_CACHE* cache, DML_DTOR dtor);
void geo_cache_destroy(GEO_CACHE* cache, DML_DTOR dtor);

// Each cached record kind defines its cache beside its record (curve records, line and
// arc blocks, profile elements), with 0 slots: { nullptr, 0, 0, sizeof(RECORD) }.

// --- numeric utilities --------------------------------------------------------------------
void geo_binomials(int n, double* table);  // row-major n x n, rows 0..n-1 of Pascal's triangle
void geo_copy_doubles(const double* src, int n, double* dst);
void geo_order_pair(double a, double b, double* lo, double* hi);
