// Scan-line walk pieces: cell marks, start set-up (split, restart, outside), pass side, exit
// edge search, the flag-2 start search and the two walks on small cells.
#include "machining/scan_walk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/prof_analysis.h"
#include "machining/cell.h"
#include "machining/scan_pocket.h"
#include "tests/geometry/prof_fixtures.h"

using namespace prof_fx;

namespace {

DML_LIST* cells_of(std::vector<PROFILE*> ps) {
  DML_LIST* l = dml_create();
  for (PROFILE* p : ps) dml_append(l, p);
  return l;
}

PROFILE* cell_at(const DML_LIST* l, int i) {
  DML_NODE* n = l->first;
  while (i-- > 0 && n) n = n->next;
  return n ? static_cast<PROFILE*>(n->record) : nullptr;
}

void free_cells(DML_LIST* l) {
  dml_free_with(l, prof_free_rec);
}

PT2 start_of(const PROFILE* p) {
  PT2 s{0, 0};
  prof_start_point(p, &s);
  return s;
}

}  // namespace

TEST(ScanWalk, FindStartSplitsRestartsOrRefuses) {
  struct Case {
    const char* what;
    bool has_start;
    PT2 start;
    int result;
    int cells;         // after the set-up
    double head_area;  // of the head cell
    PT2 head_start;    // of the head cell (restart only)
  };
  const Case cases[] = {
      {"no start point: split at the interior point", false, {0, 0}, WALK_START_INSIDE, 2, -1, {}},
      {"inside", true, {1, 0.5}, WALK_START_INSIDE, 2, 6, {}},
      {"on a falling wall: split by the ray to the right", true, {0, 1.5}, WALK_START_ON, 2, 2, {}},
      {"on a rising wall: split by the ray to the left", true, {4, 0.5}, WALK_START_ON, 2, 6, {}},
      {"on the bottom: restarted there", true, {2, 0}, WALK_START_ON, 1, 8, {2, 0}},
      {"on a corner: the flatter element", true, {4, 0}, WALK_START_ON, 1, 8, {4, 0}},
      {"outside every cell", true, {9, 9}, WALK_START_NONE, 1, 8, {}},
  };
  for (const Case& c : cases) {
    DML_LIST* cells = cells_of({rect(0, 0, 4, 2)});
    PT2 out{-1, -1};
    EXPECT_EQ(pocket_find_start(cells, c.has_start ? &c.start : nullptr, &out), c.result) << c.what;
    ASSERT_EQ(dml_count(cells), c.cells) << c.what;
    PROFILE* head = cell_at(cells, 0);
    if (c.head_area >= 0) {
      EXPECT_NEAR(prof_area(head), c.head_area, 1e-9) << c.what;
    }
    if (c.result != WALK_START_NONE) {
      EXPECT_TRUE(head->flags & WALK_START) << c.what;
    }
    if (c.cells == 2) {
      // Upper half first, bounded below by start edges that pair with the lower half's.
      PROFILE* tail = cell_at(cells, 1);
      EXPECT_NEAR(prof_area(head) + prof_area(tail), 8, 1e-9) << c.what;
      EXPECT_TRUE(head->flags & WALK_LOWER) << c.what;
      EXPECT_TRUE(tail->flags & WALK_UPPER) << c.what;
      int paired = 0;
      for (PROF_ELEM* e : elems(head))
        if (e->flags & WALK_START) {
          ASSERT_NE(e->partner, nullptr) << c.what;
          EXPECT_EQ(e->partner->profile, tail) << c.what;
          EXPECT_EQ(e->partner->partner, e) << c.what;
          ++paired;
        }
      EXPECT_GE(paired, 1) << c.what;
      if (c.has_start) {
        EXPECT_LT(pt2_dist(&out, &c.start), 1e-9) << c.what;
      }
    }
    if (c.result == WALK_START_ON && c.cells == 1) {
      PT2 s = start_of(head);
      EXPECT_LT(pt2_dist(&s, &c.head_start), 1e-9) << c.what;
      EXPECT_TRUE(prof_first(head)->flags & WALK_ENTRY) << c.what;
      EXPECT_TRUE(prof_last(head)->flags & WALK_EXIT) << c.what;
    }
    free_cells(cells);
  }
  DML_LIST* none = dml_create();
  PT2 p{1, 1};
  EXPECT_EQ(pocket_find_start(none, &p, nullptr), WALK_START_NONE);
  dml_free(none);
  // Set up from a boundary position directly: the bottom at x = 2; no position, no start.
  DML_LIST* cells = cells_of({rect(0, 0, 4, 2)});
  PROF_POS pos;
  PT2 foot, at{2, 0};
  ASSERT_TRUE(prof_closest(cell_at(cells, 0), &at, 1, &pos, &foot));
  EXPECT_EQ(pocket_start_at_pos(cells, cell_at(cells, 0), nullptr, &foot), WALK_START_NONE);
  EXPECT_EQ(pocket_start_at_pos(cells, cell_at(cells, 0), &pos, &foot), WALK_START_ON);
  const PT2 s = start_of(cell_at(cells, 0));
  EXPECT_LT(pt2_dist(&s, &at), 1e-9);
  free_cells(cells);
}

TEST(ScanWalk, StartInTheSecondCellMakesItsUpperHalfFirst) {
  DML_LIST* cells = cells_of({rect(0, 0, 4, 2), rect(4, 0, 8, 2)});
  PT2 s{6, 1.5};
  ASSERT_EQ(pocket_find_start(cells, &s, nullptr), WALK_START_INSIDE);
  ASSERT_EQ(dml_count(cells), 3);
  PROFILE* head = cell_at(cells, 0);
  prof_update_box(head);
  EXPECT_NEAR(head->box.xmin, 4, 1e-9);
  EXPECT_NEAR(head->box.ymin, 1.5, 1e-9);
  EXPECT_NEAR(prof_area(cell_at(cells, 2)), 4 * 1.5, 1e-9);  // the lower half at the tail
  free_cells(cells);
}

TEST(ScanWalk, CellFlagsMarkCutEdgesHorizontalLinesAndPreferredSides) {
  // A cell whose bottom is two lower cut edges, with a horizontal top line.
  PROFILE* c = poly_profile({{0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {4, 2, 0}, {0, 2, 0}});
  std::vector<PROF_ELEM*> es = elems(c);
  es[0]->flags = es[1]->flags = CELL_LOWER_EDGE;
  DML_LIST* cells = cells_of({c});
  pocket_cell_flags(cells);
  EXPECT_EQ(c->flags & WALK_CUT_EDGE, WALK_LOWER | WALK_HORIZ);
  EXPECT_TRUE(es[0]->flags & WALK_PREF_F);  // before a cut edge of its kind
  EXPECT_TRUE(es[1]->flags & WALK_PREF_B);  // after one
  EXPECT_FALSE(es[2]->flags & (WALK_HORIZ | WALK_PREF_B | WALK_PREF_F));  // a wall
  EXPECT_TRUE(es[3]->flags & WALK_HORIZ);
  EXPECT_FALSE(es[0]->flags & WALK_HORIZ);  // a cut edge stays one
  for (PROF_ELEM* e : es) EXPECT_EQ(pocket_is_cut_edge(e), e != es[2] && e != es[4]);
  free_cells(cells);
}

TEST(ScanWalk, PassSide) {
  struct Case {
    int flags, exit_state, dir_state, side;
  };
  const Case cases[] = {
      {WALK_ENTRY, 1, 1, 0},                           // not cut, entry mark only
      {WALK_EXIT, 0, 0, 1},                            // not cut, exit mark only
      {WALK_DONE | WALK_ENTRY | WALK_START, 2, 1, 1},  // cut start edge: the direction state
      {WALK_START, 0, 2, 1},                           // undecided direction: by the exit state
      {0, 1, 2, 0},
      {WALK_PREF_B, 2, 2, 1},
      {WALK_PREF_F, 2, 2, 0},
      {WALK_PREF_B | WALK_PREF_F, 2, 2, 2},
      {0, 2, 2, 2},
  };
  PROFILE* p = rect(0, 0, 1, 1);
  PROF_ELEM* e = prof_first(p);
  for (const Case& c : cases) {
    e->flags = c.flags;
    EXPECT_EQ(pocket_pass_side(e, c.exit_state, c.dir_state), c.side) << c.flags;
  }
  EXPECT_EQ(pocket_pass_side(nullptr, 0, 0), 2);
  prof_free(p);
}

TEST(ScanWalk, FindEdgeByKindAndSide) {
  PROFILE* c = poly_profile({{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {2, 2, 0}, {0, 2, 0}});
  std::vector<PROF_ELEM*> es = elems(c);  // bottom, right, top right, top left, left
  es[0]->flags = CELL_LOWER_EDGE;
  es[2]->flags = CELL_UPPER_EDGE;
  es[3]->flags = CELL_UPPER_EDGE;
  EXPECT_EQ(pocket_find_edge(es[0], CELL_UPPER_EDGE, 0), es[2]);
  EXPECT_EQ(pocket_find_edge(es[0], CELL_UPPER_EDGE, 1), es[3]);
  EXPECT_EQ(pocket_find_edge(es[2], CELL_LOWER_EDGE, 0), es[0]);
  es[0]->flags = 0;  // no lower edge left: any other cut edge
  EXPECT_EQ(pocket_find_edge(es[2], CELL_LOWER_EDGE, 0), es[3]);
  es[2]->flags = es[3]->flags = 0;
  EXPECT_EQ(pocket_find_edge(es[1], CELL_UPPER_EDGE, 2), nullptr);
  prof_free(c);
}

TEST(ScanWalk, ZigzagStartTakesTheFlaggedBoundaryNearestTheStart) {
  REGION* r = region_of({rect(0, 0, 4, 2)});
  DML_LIST* cells = cells_of({rect(0, 0, 4, 2)});
  PT2 target{3.5, 2.5}, entry{-1, -1};
  EXPECT_EQ(pocket_zigzag_start(r, cells, &target, &entry), 0);  // nothing carries flag 2
  std::vector<PROF_ELEM*> es = elems(static_cast<PROFILE*>(r->profiles->first->record));
  es[0]->flags |= 2;  // starts at (0, 0)
  es[2]->flags |= 2;  // starts at (4, 2)
  ASSERT_EQ(pocket_zigzag_start(r, cells, &target, &entry), 1);
  EXPECT_NEAR(entry.x, 4, 1e-9);
  EXPECT_NEAR(entry.y, 2, 1e-9);
  PT2 s = start_of(cell_at(cells, 0));
  EXPECT_LT(pt2_dist(&s, &entry), 1e-9);
  ASSERT_EQ(pocket_zigzag_start(r, cells, nullptr, &entry), 1);  // no target: the lowest
  EXPECT_NEAR(entry.y, 0, 1e-9);
  free_cells(cells);
  reg_free(r);
}

TEST(ScanWalk, WalksBeginAtTheStartOrGiveNone) {
  for (int zigzag = 0; zigzag < 2; ++zigzag) {
    // Outside every cell: no start; zigzag makes no paths, transverse fails.
    DML_LIST* cells = cells_of({rect(0, 0, 10, 6)});
    PT2 out{20, 20};
    DML_LIST* p = zigzag ? pocket_zigzag_walk(1, 0, 0, nullptr, &out, cells)
                         : pocket_transverse_walk(cells, 1, &out);
    if (zigzag) {
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(dml_count(p), 0);
      pocket_paths_free(p);
    } else {
      EXPECT_EQ(p, nullptr);
    }
    free_cells(cells);
    // Inside: the first path begins at the start point; every cell is cleared.
    cells = cells_of({rect(0, 0, 10, 6)});
    PT2 in{5, 2.5};
    int st = 0;
    p = zigzag ? pocket_zigzag_walk(1, 0, 0, nullptr, &in, cells, &st)
               : pocket_transverse_walk(cells, 1, &in, &st);
    ASSERT_NE(p, nullptr) << zigzag;
    EXPECT_EQ(st, SCAN_OK);
    PT2 s = start_of(static_cast<PROFILE*>(p->first->record));
    EXPECT_LT(pt2_dist(&s, &in), 1e-9) << zigzag;
    for (DML_NODE* n = cells->first; n; n = n->next)
      EXPECT_TRUE(static_cast<PROFILE*>(n->record)->flags & WALK_DONE) << zigzag;
    pocket_paths_free(p);
    free_cells(cells);
  }
  // A found entry: straight down to its height, then along to it.
  DML_LIST* cells = cells_of({rect(0, 0, 10, 6)});
  PT2 q{10, 3}, from{12, 8};
  std::vector<PROF_ELEM*> es = elems(cell_at(cells, 0));
  PROF_POS at{es[1], {0.5, 0}};
  ASSERT_TRUE(pocket_start_on_boundary(cells, cell_at(cells, 0), &at));
  DML_LIST* p = pocket_zigzag_walk(1, 0, 1, &q, &from, cells);
  ASSERT_NE(p, nullptr);
  std::vector<PROF_ELEM*> first = elems(static_cast<PROFILE*>(p->first->record));
  ASSERT_GE(first.size(), 2u);
  PT2 a, b, c;
  prof_elem_start(first[0], &a);
  prof_elem_end(first[0], &b);
  prof_elem_end(first[1], &c);
  EXPECT_LT(pt2_dist(&a, &from), 1e-9);
  EXPECT_NEAR(b.x, 12, 1e-9);
  EXPECT_NEAR(b.y, 3, 1e-9);
  EXPECT_LT(pt2_dist(&c, &q), 1e-9);
  pocket_paths_free(p);
  free_cells(cells);
}

// A start on a cut edge restarts both cells there: the edge pieces that start at the point
// are start edges with the entry mark, those that end there with the exit mark, and the
// pieces are partners again.
TEST(ScanWalk, StartOnACutEdgeRestartsBothCells) {
  PROFILE* low = rect(0, 0, 4, 2);
  PROFILE* high = rect(0, 2, 4, 4);
  elems(low)[2]->flags = WALK_UPPER;
  elems(high)[0]->flags = WALK_LOWER;
  DML_LIST* cells = cells_of({high, low});
  pocket_prepare_cells(cells);
  ASSERT_EQ(elems(low)[2]->partner, elems(high)[0]);
  PT2 at{1, 2};
  ASSERT_EQ(pocket_find_start(cells, &at, nullptr), WALK_START_ON);
  ASSERT_EQ(dml_count(cells), 2);
  for (PROFILE* p : {cell_at(cells, 0), cell_at(cells, 1)}) {
    EXPECT_TRUE(p->flags & WALK_START);
    PT2 s = start_of(p);
    EXPECT_LT(pt2_dist(&s, &at), 1e-9);
    PROF_ELEM* f = prof_first(p);
    PROF_ELEM* l = prof_last(p);
    EXPECT_EQ(f->flags & (WALK_START | WALK_ENTRY), WALK_START | WALK_ENTRY);
    EXPECT_EQ(l->flags & (WALK_START | WALK_EXIT), WALK_START | WALK_EXIT);
    ASSERT_NE(f->partner, nullptr);
    EXPECT_NE(f->partner->profile, p);
    EXPECT_EQ(f->partner->partner, f);
  }
  EXPECT_EQ(cell_at(cells, 0), high);  // the cell found first (list order) leads
  EXPECT_NEAR(prof_area(low) + prof_area(high), 16, 1e-9);
  free_cells(cells);
}

// The zigzag start search splits the boundary at its extremes along y: on a circle whose
// lower half carries flag 2 the lowest candidate is the bottom of the circle, not an end of
// the flagged arc; no cell carrying any candidate gives 0.
TEST(ScanWalk, ZigzagStartSplitsAtTheExtremes) {
  REGION* r = region_of({circle_profile(5, 5, 3)});
  for (PROF_ELEM* e : elems(static_cast<PROFILE*>(r->profiles->first->record))) {
    PT2 a, b;
    prof_elem_start(e, &a);
    prof_elem_end(e, &b);
    if (a.x < b.x) e->flags |= 2;  // the lower half of a counter-clockwise circle
  }
  DML_LIST* cells = cells_of({circle_profile(5, 5, 3)});
  PT2 entry{-1, -1};
  ASSERT_EQ(pocket_zigzag_start(r, cells, nullptr, &entry), 1);
  EXPECT_NEAR(entry.x, 5, 1e-9);
  EXPECT_NEAR(entry.y, 2, 1e-9);
  PT2 s = start_of(cell_at(cells, 0));
  EXPECT_LT(pt2_dist(&s, &entry), 1e-9);
  EXPECT_TRUE(cell_at(cells, 0)->flags & WALK_START);
  free_cells(cells);
  cells = cells_of({rect(20, 20, 24, 24)});
  EXPECT_EQ(pocket_zigzag_start(r, cells, nullptr, &entry), 0);
  free_cells(cells);
  reg_free(r);
}
