// Crossings of closed loops: inside elements and at their ends, against touches.
#include "geometry/loop_cross.h"

#include <gtest/gtest.h>

#include <vector>

#include "prof_fixtures.h"

using namespace prof_fx;

namespace {

// A square 0..4 beside a second loop: whether they cross, whether the second crosses itself.
TEST(LoopCross, AtElementEndsAsInsideThem) {
  struct Case {
    const char* name;
    // Vertices of the second loop in order, closing back to the first. A third value of 1 makes
    // the edge a half circle, so two vertices are enough for a circle.
    std::vector<PV> other;
    // Expected results: cross is for the pair, self for the second loop alone. Sharing a corner or
    // a stretch of side counts as a touch, not a crossing.
    bool cross, self;
  } cases[] = {
      {"circle with both vertices on the top side", {{3, 4, 1}, {1, 4, 1}}, true, false},
      {"circle inside touching the right side at a vertex", {{4, 2, 1}, {2, 2, 1}}, false, false},
      {"diamond through the right side at two vertices",
       {{4, 1, 0}, {5, 2, 0}, {4, 3, 0}, {3, 2, 0}}, true, false},
      {"diamond inside with a vertex on the right side",
       {{4, 2, 0}, {3, 3, 0}, {2, 2, 0}, {3, 1, 0}}, false, false},
      {"square outside sharing a corner", {{4, 4, 0}, {6, 4, 0}, {6, 6, 0}, {4, 6, 0}}, false, false},
      {"square overlapping the right side", {{4, 1, 0}, {6, 1, 0}, {6, 3, 0}, {4, 3, 0}}, false, false},
      {"square across the right side", {{3, 1, 0}, {6, 1, 0}, {6, 3, 0}, {3, 3, 0}}, true, false},
      {"figure eight crossing itself at a vertex, apart",
       {{10, 0, 0}, {11, 1, 0}, {12, 2, 0}, {12, 0, 0}, {11, 1, 0}, {10, 2, 0}}, false, true},
      {"loop touching itself at a vertex, apart",
       {{10, 0, 0}, {11, 1, 0}, {12, 0, 0}, {12, 2, 0}, {11, 1, 0}, {10, 2, 0}}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PROFILE* square = rect(0, 0, 4, 4);
    PROFILE* other = poly_profile(c.other);
    LOOP_CROSSINGS found;
    ASSERT_EQ(loop_find_crossings({square, other}, &found), 1);
    // A pair is listed once however often its loops cross: the first circle cuts the top side at
    // both (3, 4) and (1, 4), yet one entry is expected.
    EXPECT_EQ(found.pairs.size(), c.cross ? 1u : 0u);
    EXPECT_EQ(found.self[0], 0);
    EXPECT_EQ(found.self[1], c.self ? 1 : 0);
    prof_free(square);
    prof_free(other);
  }
}

// Groups through chains of crossings, named by their smallest loop.
TEST(LoopCross, GroupsFollowChainsOfCrossings) {
  // Centres on one line, radius 2: loops 0, 2 and 3 at x = 0, 3 and 6 cross in a chain. Loop 1 at
  // x = 10 only touches loop 3, at (8, 0), so it stays apart.
  std::vector<PROFILE*> loops = {circle_profile(0, 0, 2), circle_profile(10, 0, 2),
                                 circle_profile(3, 0, 2), circle_profile(6, 0, 2),
                                 circle_profile(20, 0, 2)};
  LOOP_CROSSINGS found;
  ASSERT_EQ(loop_find_crossings({loops.begin(), loops.end()}, &found), 1);
  // Loop 3 gets group 0 through loop 2, without meeting loop 0 itself.
  EXPECT_EQ(loop_crossing_groups(5, found), (std::vector<int>{0, 1, 0, 0, 4}));
  for (PROFILE* p : loops) prof_free(p);
}

}  // namespace
