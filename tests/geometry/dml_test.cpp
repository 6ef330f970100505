/*
 * Tests the doubly linked record list, then the block, cache and record allocators, and last a few
 * numeric helpers. The list tests build their input with make() and read it back with values(),
 * which also checks the backward links and the count, so a comparison of contents tests the
 * structure too. g_geo_alloc_fail_countdown is a global shared with the library: 0 makes the next
 * allocation fail and -1 turns failures off. A test that sets it has to restore -1, or later
 * allocations would be affected.
 */
#include "geometry/dml.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "geometry/geo_testing.h"

namespace {

// Records are small integers cast to pointers.
void* R(intptr_t v) { return reinterpret_cast<void*>(v); }
// Reverses R. The value 0 becomes a null pointer on the usual platforms, so a list holding 0 also
// covers null records.
intptr_t V(const void* p) { return reinterpret_cast<intptr_t>(p); }

// Appends in the given order; the caller frees the list with dml_free.
DML_LIST* make(std::initializer_list<intptr_t> vals) {
  DML_LIST* l = dml_create();
  for (intptr_t v : vals) dml_append(l, R(v));
  return l;
}

std::vector<intptr_t> values(const DML_LIST* l) {
  std::vector<intptr_t> out;
  for (DML_NODE* n = dml_first(l); n; n = dml_next(n)) out.push_back(V(dml_record(n)));
  // Walking backwards must agree.
  std::vector<intptr_t> back;
  // Inserting at the front turns the backward walk into forward order, so the two vectors can be
  // compared directly.
  for (DML_NODE* n = dml_last(l); n; n = dml_prev(n)) back.insert(back.begin(), V(dml_record(n)));
  EXPECT_EQ(out, back);
  // On a list, unlike on a node, dml_record gives the count.
  EXPECT_EQ(static_cast<intptr_t>(out.size()), dml_record(l));
  return out;
}

// Nonzero means that a may stay before b. Equal values count as in order, so the sort has no
// reason to swap them.
int le(const void* a, const void* b) { return V(a) <= V(b); }
// Calls every pair out of order, so a sort that ran until nothing was swapped would not end.
int never(const void*, const void*) { return 0; }
double absdiff(const void* a, const void* b) {
  intptr_t d = V(a) - V(b);
  return static_cast<double>(d < 0 ? -d : d);
}

TEST(DmlList, AccessorsOnListsAndNodes) {
  DML_LIST* l = make({1, 2, 3});
  EXPECT_EQ(dml_record(l), 3);
  // The accessors take a list or a node. For a list, dml_next gives the last node, just as
  // dml_record gives the count.
  EXPECT_EQ(dml_next(l), l->last);
  EXPECT_EQ(V(dml_first_record(l)), 1);
  EXPECT_EQ(V(dml_last_record(l)), 3);
  EXPECT_EQ(V(dml_record(dml_second(l))), 2);
  // The casts select the list or the node form, which a bare nullptr could not. Null input gives
  // null, or 0 for the count.
  EXPECT_EQ(dml_first(static_cast<DML_LIST*>(nullptr)), nullptr);
  EXPECT_EQ(dml_next(static_cast<DML_NODE*>(nullptr)), nullptr);
  EXPECT_EQ(dml_record(static_cast<DML_NODE*>(nullptr)), nullptr);
  EXPECT_EQ(dml_record(static_cast<DML_LIST*>(nullptr)), 0);
  dml_free(l);
}

TEST(DmlList, InsertAndRemoveKeepEndsConsistent) {
  DML_LIST* l = dml_create();
  DML_NODE* a = dml_insert_after(l, nullptr, R(1));
  EXPECT_EQ(l->first, a);
  EXPECT_EQ(l->last, a);
  DML_NODE* b = dml_insert_after(l, a, R(2));
  EXPECT_EQ(l->last, b);
  dml_insert_before(l, a, R(0));
  // A null position makes dml_insert_before add at the end, and the final 1 makes dml_add insert
  // at the front. The list grows from 0,1,2 to 0,1,2,3 and then to -1,0,1,2,3.
  dml_insert_before(l, nullptr, R(3));
  dml_add(l, R(-1), 1);
  EXPECT_EQ(values(l), (std::vector<intptr_t>{-1, 0, 1, 2, 3}));
  EXPECT_EQ(dml_remove_record(l, R(1)), 1);
  EXPECT_EQ(dml_remove_record(l, R(42)), 0);
  dml_remove_first(l);
  dml_remove_last(l);
  EXPECT_EQ(values(l), (std::vector<intptr_t>{0, 2}));
  // Removing the only node left must clear both ends, or last would point to a freed node.
  dml_remove_node(l, l->first);
  dml_remove_node(l, l->first);
  EXPECT_EQ(l->first, nullptr);
  EXPECT_EQ(l->last, nullptr);
  EXPECT_EQ(l->count, 0);
  dml_remove_first(l);  // empty: nothing
  EXPECT_EQ(dml_remove_node(nullptr, nullptr), 0);
  EXPECT_EQ(dml_free(nullptr), 0);
  dml_free(l);
}

// Nodes kept in their records: linked and unlinked at either end or in the middle without
// an allocation (none fails under the hook), their ends cleared once out.
TEST(DmlList, CallerOwnedNodesNeedNoAllocation) {
  DML_NODE own[4];
  DML_LIST* l = dml_create();
  g_geo_alloc_fail_countdown = 0;
  for (intptr_t i = 0; i < 4; ++i) EXPECT_EQ(dml_link_last(l, &own[i], R(i)), &own[i]);
  g_geo_alloc_fail_countdown = -1;
  EXPECT_EQ(values(l), (std::vector<intptr_t>{0, 1, 2, 3}));
  // Node 1 leaves from the middle, node 0 from the front and node 3 from the back, which leaves 2.
  for (int i : {1, 0, 3}) EXPECT_EQ(dml_unlink(l, &own[i]), 1);
  EXPECT_EQ(values(l), (std::vector<intptr_t>{2}));
  EXPECT_EQ(own[1].prev, nullptr);
  EXPECT_EQ(own[1].next, nullptr);
  dml_link_last(l, &own[1], R(1));
  EXPECT_EQ(values(l), (std::vector<intptr_t>{2, 1}));
  // The nodes live in this function's stack frame, so they are all out of the list before dml_free
  // gets it.
  for (int i : {1, 2}) EXPECT_EQ(dml_unlink(l, &own[i]), 1);
  EXPECT_EQ(l->first, nullptr);
  EXPECT_EQ(l->last, nullptr);
  EXPECT_EQ(dml_unlink(l, &own[0]), 0);  // empty list
  EXPECT_EQ(dml_link_last(l, nullptr, R(1)), nullptr);
  dml_free(l);
}

TEST(DmlList, CopiesMovesAndSplices) {
  DML_LIST* a = make({1, 2});
  DML_LIST* b = make({3, 4, 5});
  DML_LIST* c = dml_copy(b);
  EXPECT_EQ(values(c), values(b));
  EXPECT_EQ(dml_copy(nullptr), nullptr);
  dml_splice(a, b);
  EXPECT_EQ(values(a), (std::vector<intptr_t>{1, 2, 3, 4, 5}));
  // Splicing moves the nodes across and leaves b empty but still valid, so b is freed with the
  // others below.
  EXPECT_EQ(b->count, 0);
  EXPECT_EQ(b->first, nullptr);
  // The end node is not part of the range: 2, 3 and 4 move while 5 stays. With null as the last
  // argument they come back in a list of their own.
  DML_LIST* moved = dml_move_range(a, a->first->next, a->last, nullptr);
  EXPECT_EQ(values(moved), (std::vector<intptr_t>{2, 3, 4}));
  EXPECT_EQ(values(a), (std::vector<intptr_t>{1, 5}));
  DML_LIST* m = dml_map(c, [](void* r) { return R(V(r) * 10); });
  EXPECT_EQ(values(m), (std::vector<intptr_t>{30, 40, 50}));
  DML_LIST* into = dml_copy_into(c, a);
  EXPECT_EQ(into, a);
  EXPECT_EQ(values(a), (std::vector<intptr_t>{1, 5, 3, 4, 5}));
  // into is the same list as a and is left out here, since freeing it too would free a twice.
  for (DML_LIST* l : {a, b, c, moved, m}) dml_free(l);
}

TEST(DmlList, Reordering) {
  DML_LIST* l = make({1, 2, 3, 4});
  // The given node becomes the first and the cyclic order is kept, so 1 and 2 follow 4.
  dml_rotate_to(l, l->first->next->next);
  EXPECT_EQ(values(l), (std::vector<intptr_t>{3, 4, 1, 2}));
  dml_reverse(l);
  EXPECT_EQ(values(l), (std::vector<intptr_t>{2, 1, 4, 3}));
  // The next two moves cancel out: 3 goes from the back to the front, then from the front to the
  // back.
  dml_move_to_front(l, l->last);
  EXPECT_EQ(values(l), (std::vector<intptr_t>{3, 2, 1, 4}));
  dml_move_to_end(l, l->first);
  EXPECT_EQ(values(l), (std::vector<intptr_t>{2, 1, 4, 3}));
  dml_free(l);
}

TEST(DmlList, BubbleSortIsStableAndEnds) {
  DML_LIST* l = make({3, 1, 2});
  dml_sort(l, le);
  EXPECT_EQ(values(l), (std::vector<intptr_t>{1, 2, 3}));
  dml_sort(l, never);  // ends after count - 1 passes
  EXPECT_EQ(l->count, 3);
  // Counts comparisons, not passes: the callback adds one per call through the user pointer.
  int passes = 0;
  DML_LIST* w = make({5, 4, 3, 2, 1});
  dml_sort_with(
      w,
      [](const void* a, const void* b, void* user) {
        ++*static_cast<int*>(user);
        return static_cast<int>(V(a) <= V(b));
      },
      &passes);
  EXPECT_EQ(values(w), (std::vector<intptr_t>{1, 2, 3, 4, 5}));
  // Each pass compares all four neighbouring pairs, even those already settled at the end, so the
  // total is 16 and not 4 + 3 + 2 + 1 = 10.
  EXPECT_EQ(passes, 4 * 4);  // four passes of four comparisons
  dml_free(l);
  dml_free(w);
}

TEST(DmlList, NearestOrdering) {
  DML_LIST* l = make({10, 1, 7, 3});
  // Seen from -5, the value 1 is nearest at distance 6, then 3 at 8, 7 at 12 and 10 at 15.
  dml_order_nearest(l, l->first, absdiff, R(-5));  // a null ref does nothing
  EXPECT_EQ(values(l), (std::vector<intptr_t>{1, 3, 7, 10}));
  DML_LIST* two = make({5, 1});
  // 5 is 1 away from 4 while 1 is 3 away, so the order stays.
  dml_order_nearest(two, two->first, absdiff, R(4));
  EXPECT_EQ(values(two), (std::vector<intptr_t>{5, 1}));
  dml_free(l);
  dml_free(two);
}

TEST(DmlList, FreeWithCallsDestructorOnEveryRecord) {
  // Static, so that the lambda can reach it without a capture and still be passed as a plain
  // function. It is reset below because it outlives a single run of the test.
  static int calls;
  calls = 0;
  DML_LIST* l = make({1, 0, 2});
  dml_free_with(l, [](void*) { ++calls; });
  // The destructor runs for the null record in the middle too.
  EXPECT_EQ(calls, 3);
}

// Freed nodes, headers and records may be kept for reuse; a reused one still counts as an
// allocation for the failure hook, so out-of-memory paths stay reachable.
TEST(DmlList, ReusedNodesMeetTheAllocationFailureHook) {
  int x = 0;
  DML_LIST* l = dml_create();
  ASSERT_NE(dml_append(l, &x), nullptr);
  // Together with the next line this leaves a freed node and a freed list header that later calls
  // could reuse.
  dml_remove_first(l);
  dml_free(dml_create());
  g_geo_alloc_fail_countdown = 0;
  EXPECT_EQ(dml_append(l, &x), nullptr);
  // A failed append leaves the list as it was, and the append after the hook is turned off shows
  // that it still works.
  EXPECT_EQ(l->count, 0);
  g_geo_alloc_fail_countdown = 0;
  EXPECT_EQ(dml_create(), nullptr);
  geo_block_free(geo_block_alloc(56), 56);
  g_geo_alloc_fail_countdown = 0;
  EXPECT_EQ(geo_block_alloc(56), nullptr);
  g_geo_alloc_fail_countdown = -1;
  ASSERT_NE(dml_append(l, &x), nullptr);
  EXPECT_EQ(dml_first_record(l), &x);
  dml_free(l);
}

TEST(GeoCache, ZeroSlotsAlwaysUseTheHeap) {
  GEO_CACHE c = {nullptr, 0, 0, 24};
  void* a = geo_cache_alloc(&c);
  void* b = geo_cache_alloc(&c);
  // With no slots nothing can be parked, so slots stays null, while out_count still follows the
  // blocks handed out: 2 here, 0 once both are back.
  EXPECT_EQ(c.out_count, 2);
  EXPECT_EQ(geo_cache_free(a, &c, nullptr), 1);
  EXPECT_EQ(geo_cache_free(b, &c, nullptr), 1);
  EXPECT_EQ(c.out_count, 0);
  EXPECT_EQ(c.slots, nullptr);
  EXPECT_EQ(geo_cache_free(nullptr, &c, nullptr), 0);
}

TEST(GeoCache, SlotsAreReused) {
  GEO_CACHE c = {nullptr, 2, 0, 16};
  void* a = geo_cache_alloc(&c);
  void* b = geo_cache_alloc(&c);
  geo_cache_free(a, &c, nullptr);  // parked in a slot
  // b is still out, so the cache outlives the free of a and can hand the same block back.
  void* again = geo_cache_alloc(&c);
  EXPECT_EQ(again, a);
  geo_cache_free(again, &c, nullptr);
  geo_cache_free(b, &c, nullptr);  // last out: the cache is destroyed
  EXPECT_EQ(c.slots, nullptr);
}

// Records take their size and no more (no header: under AddressSanitizer, where they are
// heap blocks, the page count stays put), lie apart, and are freed by geo_free; their pages
// go back once emptied but one kept per size. A record handed to geo_realloc keeps its
// bytes in a heap block. Other sizes and a failed allocation are heap-block behaviour.
TEST(GeoMemory, RecordsTakeTheirSizeAndGiveTheirPagesBack) {
  constexpr size_t kSize = 192;
  const long before = geo_record_pages();
  std::vector<unsigned char*> recs;
  for (int i = 0; i < 2000; ++i) {  // several pages
    auto* p = static_cast<unsigned char*>(geo_record_alloc(kSize));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    // Every byte takes the record's index modulo 256, so overlapping records would spoil the first
    // or last byte checked below.
    std::memset(p, i & 0xff, kSize);
    recs.push_back(p);
  }
  const bool paged = geo_record_pages() > before;
  if (paged) {
    // 2000 records of 192 bytes are 384000 bytes, which makes at least 5 pages of 64 KB after
    // integer division.
    EXPECT_GE(geo_record_pages() - before, static_cast<long>(2000 * kSize / (64 * 1024)));
    EXPECT_EQ(geo_block_bytes(recs[7]), kSize);
  }
  for (size_t i = 0; i < recs.size(); ++i) {
    ASSERT_EQ(recs[i][0], i & 0xff) << i;
    ASSERT_EQ(recs[i][kSize - 1], i & 0xff) << i;
    if (paged) {
      ASSERT_EQ(geo_block_bytes(recs[i]), kSize) << i;  // its page is found
    }
  }
  auto* moved = static_cast<unsigned char*>(geo_realloc(recs[5], 2 * kSize));
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved[kSize - 1], 5);
  EXPECT_GE(geo_block_bytes(moved), 2 * kSize);
  geo_free(moved);
  // geo_realloc has taken over the old record. Clearing the entry keeps the loop from freeing it
  // twice; geo_free gets a null there instead.
  recs[5] = nullptr;
  for (unsigned char* p : recs) geo_free(p);
  EXPECT_LE(geo_record_pages(), before + 1);

  void* odd = geo_record_alloc(20);
  ASSERT_NE(odd, nullptr);
  EXPECT_GE(geo_block_bytes(odd), 20u);
  geo_free(odd);
  g_geo_alloc_fail_countdown = 0;
  EXPECT_EQ(geo_record_alloc(kSize), nullptr);
  g_geo_alloc_fail_countdown = -1;
  EXPECT_EQ(geo_block_bytes(nullptr), 0u);
}

TEST(GeoNumeric, BinomialsAndPairs) {
  double t[25] = {};
  // The argument is the number of rows: 5 gives degrees 0 to 4, stored row by row, so row 4 starts
  // at index 20.
  geo_binomials(5, t);
  const double row4[] = {1, 4, 6, 4, 1};
  for (int j = 0; j < 5; ++j) EXPECT_EQ(t[4 * 5 + j], row4[j]);
  EXPECT_EQ(t[0 * 5 + 1], 0.0);  // above the diagonal: untouched
  double lo, hi;
  geo_order_pair(2, 1, &lo, &hi);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 2);
  void* p = geo_malloc(0);
  ASSERT_NE(p, nullptr);
  // Even a request for 0 bytes gives a writable block, whereas geo_alloc_slots(0) returns null.
  static_cast<char*>(p)[31] = 1;  // 32 bytes usable
  geo_free(p);
  EXPECT_EQ(geo_alloc_slots(0), nullptr);
}

}  // namespace
