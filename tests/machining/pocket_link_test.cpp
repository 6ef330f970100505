// Linking of spiral offset trees: loop-to-loop steps, chain splits and the start leaf, on
// small hand-built chains of rectangles.
#include <gtest/gtest.h>

#include "geometry/curve2.h"
#include "geometry/prof_analysis.h"
#include "machining/pocket_spiral.h"
#include "tests/support/cut_check.h"
#include "tests/support/pocket_fixture.h"

namespace {

PROFILE* rect_loop(double x0, double y0, double x1, double y1) {
  REGION* r = pocket_region_of({cut_loop_rect(x0, y0, x1, y1)});
  PROFILE* p = prof_copy_range(static_cast<PROFILE*>(dml_first_record(r->profiles)), nullptr, nullptr);
  p->closed = 1;
  reg_free(r);
  return p;
}

void start_at(PROFILE* p, PT2 pt) {
  PT2 foot{};
  ASSERT_TRUE(prof_start_at_point(p, &pt, 1, &foot));
}

// A node holding the outer rectangle (8..32) and inside it 10..30 with start (20, 30).
OTREE_NODE* two_loop_chain(double outer_x0, double outer_y0, double outer_x1, double outer_y1) {
  OTREE_NODE* n = otree_node_new();
  otree_add_loop(n, rect_loop(outer_x0, outer_y0, outer_x1, outer_y1));
  PROFILE* l = rect_loop(10, 10, 30, 30);
  start_at(l, {20, 30});
  otree_add_loop(n, l);
  return n;
}

// A step within the stepover keeps the chain; a longer one with f finds the near side and
// splits the inner loop into a child node entered at the link point.
TEST(PocketLink, LoopToPreviousLoop) {
  struct Case {
    double ox0, oy0, ox1, oy1;  // the outer rectangle
    PT2 q;                      // expected link point
    int split;
  } cases[] = {{8, 8, 32, 32, {20, 32}, 0}, {8, 2, 32, 38, {8, 20}, 1}};
  for (const Case& c : cases) {
    OTREE_NODE* n = two_loop_chain(c.ox0, c.oy0, c.ox1, c.oy1);
    PROFILE* l = otree_last_loop(n);
    PROFILE* p = static_cast<PROFILE*>(dml_first_record(n->loops));
    PT2 pt{20, 30};
    const PT2 q = otree_link_loop_to_prev(l, p, 2.5, 1, &pt);
    EXPECT_NEAR(q.x, c.q.x, 1e-6);
    EXPECT_NEAR(q.y, c.q.y, 1e-6);
    PT2 s{};
    ASSERT_TRUE(prof_start_point(p, &s));
    EXPECT_NEAR(pt2_dist(&s, &q), 0, 1e-6);  // the outer loop starts at the link point
    EXPECT_EQ(dml_count(n->loops), c.split ? 1 : 2);
    EXPECT_EQ(dml_count(n->children), c.split);
    if (c.split) {
      auto* a1 = static_cast<OTREE_NODE*>(dml_first_record(n->children));
      EXPECT_EQ(l->owner, a1);
      EXPECT_EQ(a1->parent, n);
      EXPECT_NEAR(pt2_dist(&a1->entry, &q), 0, 1e-6);
    }
    otree_node_free(n);
  }
}

// Splitting at a middle loop: the loop goes into a child (entry q), the loops inside it
// into a node under that one (entry pt) which takes the former children.
TEST(PocketLink, SplitAtLoop) {
  OTREE_NODE* n = otree_node_new();
  PROFILE* loops[3] = {rect_loop(0, 0, 40, 40), rect_loop(2, 2, 38, 38), rect_loop(4, 4, 36, 36)};
  for (PROFILE* p : loops) otree_add_loop(n, p);
  OTREE_NODE* kid = otree_node_new();
  otree_add_loop(kid, rect_loop(6, 6, 34, 34));
  otree_add_child(n, kid);
  const PT2 q{1, 1}, pt{3, 3};
  OTREE_NODE* a1 = otree_split_at_loop(n, loops[1], &q, &pt);
  ASSERT_NE(a1, nullptr);
  EXPECT_EQ(dml_count(n->loops), 1);
  ASSERT_EQ(dml_count(n->children), 1);
  EXPECT_EQ(dml_first_record(n->children), a1);
  EXPECT_EQ(dml_first_record(a1->loops), loops[1]);
  EXPECT_EQ(a1->entry.x, 1);
  ASSERT_EQ(dml_count(a1->children), 1);
  auto* b1 = static_cast<OTREE_NODE*>(dml_first_record(a1->children));
  EXPECT_EQ(b1->parent, a1);
  EXPECT_EQ(loops[2]->owner, b1);
  EXPECT_EQ(b1->entry.x, 3);
  EXPECT_EQ(dml_first_record(b1->children), kid);
  EXPECT_EQ(kid->parent, b1);
  EXPECT_EQ(otree_deepest(n), kid);
  otree_node_free(n);
}

// Centre-out without a start point on a pocket that branches: the start leaf's path is
// moved to the front, so the deepest node is the leaf whose loop the cut begins with, and
// every loop outward from it starts within a stepover of the loop inside it.
TEST(PocketLink, StartLeafAndOutwardSteps) {
  CutLoop dumbbell;
  dumbbell.segs = {{{0, 0}, 0},   {{20, 0}, 0},  {{20, 8}, 0},  {{30, 8}, 0},  {{30, 0}, 0},
                   {{50, 0}, 0},  {{50, 20}, 0}, {{30, 20}, 0}, {{30, 12}, 0}, {{20, 12}, 0},
                   {{20, 20}, 0}, {{0, 20}, 0}};
  REGION* r = pocket_region_of({dumbbell});
  const double a = 2;
  OTREE_NODE* t = pocket_spiral(r, a, 3, nullptr, 1, 0);
  ASSERT_NE(t, nullptr);
  ASSERT_GE(dml_count(t->children), 2);
  PROFILE* l = otree_last_loop(otree_deepest(t));
  ASSERT_NE(l, nullptr);
  for (; l->source; l = l->source) {
    PT2 ps{}, foot{};
    ASSERT_TRUE(prof_start_point(l->source, &ps));
    ASSERT_TRUE(prof_closest(l, &ps, 1, nullptr, &foot));
    EXPECT_LE(pt2_dist(&foot, &ps), a + 1e-5);
  }
  otree_node_free(t);
  reg_free(r);
}

// Concentric loops round one island are linked so that the walk steps from loop to loop
// by feeds alone, but for the one lift from the walls' loops to the island's rings (cut
// from the middle in toward the island): centre-out, and from start points between the
// loops (also between the island's rings), where the start costs at most one lift more,
// back in after the outward start chain.
TEST(PocketLink, ConcentricWalkLiftsOnceToTheRings) {
  struct Case {
    int centre_out, has_start;
    PT2 start;
    int lifts;
  } cases[] = {{0, 0, {}, 1}, {1, 0, {}, 1}, {0, 1, {0, 6}, 2}, {0, 1, {12.5, 0}, 1}, {1, 1, {0, -15}, 2}};
  for (const Case& c : cases) {
    REGION* ring = pocket_region_of({cut_loop_circle({0, 0}, 20), cut_loop_circle({0, 0}, 5)});
    OTREE_NODE* t = pocket_spiral(ring, 2, 3, c.has_start ? &c.start : nullptr, c.centre_out, 1);
    ASSERT_NE(t, nullptr);
    if (!t->start_loop) t->start_loop = otree_last_loop(otree_deepest(t));
    otree_mark(t, 0);
    MOT_LIST* out = mot_list_new();
    PT2 entry = c.start;  // where the driver plunges
    if (!c.has_start) prof_start_point(t->start_loop ? t->start_loop : otree_first_loop(t), &entry);
    mot_add_plunge(out, 0, &entry);
    EXPECT_EQ(pocket_walk_tree(t, 2, 3, out), 1);
    int retracts = 0, profiles = 0;
    for (DML_NODE* n = dml_first(out->motions); n; n = dml_next(n)) {
      const int type = static_cast<MOTION*>(dml_record(n))->type;
      retracts += type == MOT_RETRACT;
      profiles += type == MOT_PROFILE;
    }
    EXPECT_EQ(retracts, c.lifts) << c.centre_out << " " << c.start.x << " " << c.start.y;
    EXPECT_EQ(profiles, otree_loop_count(t));
    mot_list_free(out);
    otree_node_free(t);
    reg_free(ring);
  }
}

// The walk reads loops it has cut: a clean-up is entered from the nearest point of its node's
// loops, and a loop cut inside out after the start chain runs out to the tips of the loop
// outside it, cut in the chain.
TEST(PocketLink, CutLoopsAreReadByTheCleanUpsAndTips) {
  OTREE_NODE* n = otree_node_new();
  otree_add_loop(n, rect_loop(0, 0, 40, 40));
  otree_add_loop(n, rect_loop(2, 2, 38, 38));
  PROFILE* up = prof_new(nullptr, nullptr);
  const PT2 s{36.5, 37}, f{37.5, 37.5};
  prof_add_curve(up, cv2_new_line(&s, &f), 1, JOIN_NONE, 1);
  n->cleanups = dml_create();
  dml_append(n->cleanups, up);
  MOT_LIST* out = mot_list_new();
  EXPECT_EQ(pocket_walk_tree(n, 2, 3, out), 1);
  const MOTION* entry = nullptr;
  for (DML_NODE* k = dml_first(out->motions); k; k = dml_next(k))
    if (static_cast<MOTION*>(dml_record(k))->type == MOT_RAPID_PLUNGE)
      entry = static_cast<MOTION*>(dml_record(k));
  ASSERT_NE(entry, nullptr);
  const PT2 e = static_cast<const MOT_POINT*>(entry->data)->pt;
  EXPECT_NEAR(e.x, 36.5, 1e-9);  // on the inner loop's top side, 1 from the clean-up
  EXPECT_NEAR(e.y, 38, 1e-9);
  mot_list_free(out);
  otree_node_free(n);

  // From a start point beside the island the chain cuts out to the walls; the loops cut
  // after it, inside out, run out six times to tips of the loops outside them, which the
  // chain cut.
  REGION* r = pocket_region_of({cut_loop_rect(0, 0, 50, 36), cut_loop_rect(18, 12, 30, 22)});
  const PT2 start{5, 5};
  OTREE_NODE* t = pocket_spiral(r, 2.4, 3, &start, 1, 1);
  ASSERT_NE(t, nullptr);
  otree_mark(t, 0);
  out = mot_list_new();
  mot_add_plunge(out, 0, &start);
  EXPECT_EQ(pocket_walk_tree(t, 2.4, 3, out), 1);
  int run_outs = 0;
  const MOTION* prev = nullptr;
  for (DML_NODE* k = dml_first(out->motions); k; k = dml_next(k)) {
    const auto* m = static_cast<MOTION*>(dml_record(k));
    if (prev && prev->type == MOT_FEED && m->type == MOT_FEED) {
      const auto* there = static_cast<const MOT_LINE*>(prev->data);
      const auto* back = static_cast<const MOT_LINE*>(m->data);
      run_outs += pt2_dist(&there->to, &back->from) < 1e-9 && pt2_dist(&there->from, &back->to) < 1e-9;
    }
    prev = m;
  }
  EXPECT_EQ(run_outs, 6);
  mot_list_free(out);
  otree_node_free(t);
  reg_free(r);
}

}  // namespace
