// Chaining and geometry groups: chains through touching ends (junctions, loops, layers,
// the tolerance), running directions, group building, sides, edits and the planar
// profile; and the plate region imported from its DXF chained into one group per loop.
#include "document/chain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "document/dxf_import.h"
#include "document/entity_kinds.h"
#include "document/entity_ops.h"
#include "geometry/curve3.h"
#include "geometry/cv3_ops.h"
#include "geometry/prof_analysis.h"
#include "machining/gen_profile.h"
#include "tests/document/recording_surface.h"

namespace {

// Owns the entity store of one test and remembers each entity by its position in e, so a case can
// name curves by small integers. The pointers in e are borrowed: es_free in the destructor ends
// the store, and no test frees an entity from e itself. Copying is deleted because a second
// destructor would run es_free on the same store contents.
struct Store {
  ENTITY_STORE store{};
  std::vector<ENTITY*> e;  // in the order added

  // The store is initialised before the curve and point kinds are registered with it, and both
  // steps come before the first add().
  Store() {
    es_init(&store);
    es_register_curves(&store);
    es_register_points(&store);
  }
  ~Store() { es_free(&store); }
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Wraps a curve in an entity and hands it to the store. Flags and layer are filled in before
  // es_add, with the plane bits computed from the curve itself. The push_back keeps e in step with
  // the order of the calls, which the expected index lists rely on.
  ENTITY* add(CURVE3* c, int layer = 0) {
    ENTITY* x = ent_new(ENT_CURVE, c);
    int plane = 0;
    curve_plane_flags(c, &plane);
    x->flags = ENT_VISIBLE | plane;
    x->layer = layer;
    es_add(&store, x);
    e.push_back(x);
    return x;
  }
  ENTITY* line(PT3 a, PT3 b, int layer = 0) { return add(cv3_new_line(&a, &b), layer); }
  ENTITY* arc(PT3 a, PT3 m, PT3 b) { return add(cv3_new_arc_3pt(&a, &m, &b)); }

  // Indexes (into e) of the chain from e[start], and its ENT_CHAIN_FWD flags.
  std::vector<int> chain(int start, int options, std::vector<int>* fwd = nullptr) {
    // This list just refers to entities in the store; freeing it at the end leaves them alive for
    // the next call.
    DML_LIST* out = dml_create();
    const int n = chain_from_store(&store, e[static_cast<size_t>(start)], out, options);
    std::vector<int> idx;
    for (DML_NODE* node = dml_first(out); node; node = dml_next(node)) {
      auto* x = static_cast<ENTITY*>(dml_record(node));
      // Translates the pointer back to its index. An entity that is not in e adds nothing to idx,
      // so the count check after the loop would then fail.
      for (size_t i = 0; i < e.size(); ++i)
        if (e[i] == x) idx.push_back(static_cast<int>(i));
      // The direction is a bit on the entity, not on the list node, so it is read here, before
      // another chaining can rewrite it. fwd stays parallel to the chain's own order, not to e.
      if (fwd) fwd->push_back((x->flags & ENT_CHAIN_FWD) ? 1 : 0);
    }
    EXPECT_EQ(n, static_cast<int>(idx.size()));
    dml_free(out);
    return idx;
  }
};

using Build = void (*)(Store&);

// start is an index into Store::e, and order holds such indexes too. forward is parallel to order:
// 1 where the chain runs a curve the way it was drawn, 0 where it runs it from end to start.
struct ChainCase {
  const char* name;
  Build build;
  int start;
  int options;
  std::vector<int> order;
  std::vector<int> forward;
};

TEST(Chain, ChainsThroughTouchingEnds) {
  const double tol = CHAIN_TOL_INCH;
  const std::vector<ChainCase> cases = {
      {"open chain, mixed directions, picked in the middle",
       [](Store& s) {
         // The picked curve keeps its own direction and the others follow it. Index 1 runs from
         // (2, 0) to (1, 0), so index 2 comes before it, run from (2, 1) to (2, 0), and index 0
         // after it, run from (1, 0) to (0, 0). Both neighbours are therefore run backwards.
         s.line({0, 0, 0}, {1, 0, 0});
         s.line({2, 0, 0}, {1, 0, 0});  // runs backwards
         s.line({2, 0, 0}, {2, 1, 0});
         s.line({5, 5, 0}, {6, 5, 0});  // apart
       },
       1, 0, {2, 1, 0}, {0, 1, 0}},
      {"T-junction stops the chain in that direction",
       [](Store& s) {
         // At (0, 0) two other curves offer an end, so nothing is taken on that side. At (-1, 0)
         // index 3 is the single candidate, and it goes in front of the pick.
         s.line({-1, 0, 0}, {0, 0, 0});
         s.line({0, 0, 0}, {1, 0, 0});
         s.line({0, 0, 0}, {0, 1, 0});
         s.line({-2, 0, 0}, {-1, 0, 0});
       },
       0, 0, {3, 0}, {1, 1}},
      {"closed loop: the start is not taken again",
       [](Store& s) {
         // The pick, index 2, runs from (0, 1) to (1, 1) and ends up last in the list. The chain
         // therefore starts at (1, 1), the pick's end, and goes round through indexes 1, 0 and 3,
         // each against its drawn direction.
         s.line({0, 0, 0}, {1, 0, 0});
         s.line({1, 0, 0}, {1, 1, 0});
         s.line({0, 1, 0}, {1, 1, 0});
         s.line({0, 1, 0}, {0, 0, 0});
       },
       2, 0, {1, 0, 3, 2}, {0, 0, 0, 1}},
      {"single line",
       [](Store& s) { s.line({0, 0, 0}, {1, 0, 0}); }, 0, 0, {0}, {1}},
      {"a curve on another layer is chained without the option",
       [](Store& s) {
         s.line({0, 0, 0}, {1, 0, 0}, 0);
         s.line({1, 0, 0}, {2, 0, 0}, 1);
       },
       0, 0, {0, 1}, {1, 1}},
      {"and left out with it",
       [](Store& s) {
         s.line({0, 0, 0}, {1, 0, 0}, 0);
         s.line({1, 0, 0}, {2, 0, 0}, 1);
       },
       0, CHAIN_SAME_LAYER, {0}, {1}},
      {"ends just inside the tolerance touch",
       [](Store& s) {
         // Gaps of 0.9 and 1.01 times the tolerance, here and in the next case, bracket the limit
         // from both sides.
         s.line({0, 0, 0}, {1, 0, 0});
         s.line({1 + 0.9 * CHAIN_TOL_INCH, 0, 0}, {2, 0, 0});
       },
       0, 0, {0, 1}, {1, 1}},
      {"ends at the tolerance do not",
       [](Store& s) {
         s.line({0, 0, 0}, {1, 0, 0});
         s.line({1 + 1.01 * CHAIN_TOL_INCH, 0, 0}, {2, 0, 0});
       },
       0, 0, {0}, {1}},
      {"both ends of one curve at the joint: ambiguous",
       [](Store& s) {
         // The arc nearly closes on itself, its ends 1e-6 apart, so both of them touch the end of
         // the line. That counts as two candidates, as at a junction, although they belong to one
         // curve.
         s.line({0, 0, 0}, {1, 0, 0});
         s.arc({1, 0, 0}, {1.5, 0.5, 0}, {1 + 1e-6, 0, 0});
       },
       0, 0, {0}, {1}},
      {"arcs and lines",
       [](Store& s) {
         s.arc({0, 0, 0}, {1, 1, 0}, {2, 0, 0});
         s.line({2, 0, 0}, {2, -1, 0});
         s.arc({4, -1, 0}, {3, -2, 0}, {2, -1, 0});
       },
       2, 0, {2, 1, 0}, {1, 0, 0}},
  };
  // The tolerance is global and other tests change it. The near-limit cases are built from
  // CHAIN_TOL_INCH, so they mean something only while that value is in force.
  ASSERT_EQ(chain_get_tol(), tol);
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh store per case keeps curves and direction bits of one case out of the next.
    Store s;
    c.build(s);
    std::vector<int> fwd;
    EXPECT_EQ(s.chain(c.start, c.options, &fwd), c.order);
    EXPECT_EQ(fwd, c.forward);
  }
}

// e[0] touches e[1] at (1, 0) and would be chained from the store. Since it is not in the list,
// the chain has two curves and begins at e[1].
TEST(Chain, FromListTakesItsCurvesOnly) {
  Store s;
  s.line({0, 0, 0}, {1, 0, 0});
  s.line({1, 0, 0}, {2, 0, 0});
  s.line({2, 0, 0}, {3, 0, 0});
  DML_LIST* list = dml_create();
  dml_append(list, s.e[1]);
  dml_append(list, s.e[2]);
  DML_LIST* out = dml_create();
  EXPECT_EQ(chain_from_list(list, nullptr, out, 0), 2);  // the first curve of the list
  EXPECT_EQ(dml_first_record(out), s.e[1]);
  DML_LIST* none = dml_create();
  // An empty list has no first curve to fall back on, so the null start yields a count of 0.
  EXPECT_EQ(chain_from_list(none, nullptr, out, 0), 0);
  dml_free(none);
  dml_free(out);
  dml_free(list);
}

// --- groups ----------------------------------------------------------------------------------------

EDGE* group_of(Store& s, int start) {
  // Picks e[start], chains it without options and builds a new group from the result; the null
  // second argument of edge_from_list asks for a new group instead of a rebuild. The caller frees
  // the group.
  DML_LIST* out = dml_create();
  chain_from_store(&s.store, s.e[static_cast<size_t>(start)], out, 0);
  // BuiltFromAChain sees these values again as side 1, colour 12 and enabled 1.
  const EDGE_ATTR attr{1, nullptr, 12, 1};
  EDGE* g = edge_from_list(out, nullptr, ENT_EDGE_FWD, &attr);
  // The group keeps a list of its own, so the chain list can go at once.
  dml_free(out);
  return g;
}

// Compares axis by axis with an absolute limit that is itself allowed. The default of 1e-12 leaves
// room for rounding and nothing more.
bool near(const PT3& a, const PT3& b, double tol = 1e-12) {
  return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

// Takes a snapshot of the entity pointers in group order. Tests compare snapshots from before and
// after an edit, so equality means the same entities, not just equal geometry.
std::vector<ENTITY*> members(const EDGE* g) {
  std::vector<ENTITY*> v;
  for (DML_NODE* n = dml_first(g->entities); n; n = dml_next(n))
    v.push_back(static_cast<ENTITY*>(dml_record(n)));
  return v;
}

// The side at x = 4 and the one at y = 4 are drawn from (4, 4), so e[1] runs against the other
// three. Picking e[0] gives a counter-clockwise loop, picking e[1] a clockwise one.
void square(Store& s, double z = 0) {
  s.line({0, 0, z}, {4, 0, z});
  s.line({4, 4, z}, {4, 0, z});
  s.line({4, 4, z}, {0, 4, z});
  s.line({0, 4, z}, {0, 0, z});
}

TEST(Edge, BuiltFromAChain) {
  Store s;
  square(s, 2);
  EDGE* g = group_of(s, 0);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(edge_check(g), EDGE_VALID);
  // Compared as a whole, not masked: a group built from store entities must not carry
  // EDGE_OWNS_COPIES.
  EXPECT_EQ(g->flags, EDGE_CLOSED);
  EXPECT_EQ(g->plane, EDGE_PLANE_XY);
  EXPECT_EQ(g->normal.z, 1);
  EXPECT_EQ(g->z, 2);
  EXPECT_EQ(g->side, 1);
  EXPECT_EQ(g->colour, 12);
  EXPECT_EQ(g->enabled, 1);
  // Building a group carries the chain's direction bit over into the bit named in the call, here
  // ENT_EDGE_FWD.
  for (ENTITY* e : members(g))
    EXPECT_EQ((e->flags & ENT_EDGE_FWD) != 0, (e->flags & ENT_CHAIN_FWD) != 0);
  PT3 a, b;
  ASSERT_TRUE(edge_start_point(g, &a));
  ASSERT_TRUE(edge_end_point(g, &b));
  EXPECT_TRUE(pt3_coincide(&a, &b));
  // The loop starts and ends at (4, 0), the end of the picked e[0], and e[1] has an end there.
  EXPECT_TRUE(edge_touches_end(g, s.e[1]));
  edge_free(g);

  // An L in the plane y = 0: a step along x, then one along z. Its plane is XZ and the normal
  // points along -y.
  Store open;
  open.line({0, 0, 0}, {1, 0, 0});
  open.line({1, 0, 0}, {1, 0, 1});
  g = group_of(open, 1);
  EXPECT_EQ(g->flags, 0);
  EXPECT_EQ(g->plane, EDGE_PLANE_XZ);
  EXPECT_EQ(g->normal.y, -1);
  EXPECT_EQ(edge_set_start(g, open.e[1]), 0);  // open: refused, unchanged
  // The pick was e[1], yet e[0] comes first, because chaining also extends backwards from the
  // pick.
  EXPECT_EQ(members(g), (std::vector<ENTITY*>{open.e[0], open.e[1]}));
  edge_free(g);

  // An empty list makes no group at all, rather than a group without elements.
  DML_LIST* empty = dml_create();
  EXPECT_EQ(edge_from_list(empty, nullptr, ENT_EDGE_FWD, nullptr), nullptr);
  dml_free(empty);
  EXPECT_EQ(edge_check(nullptr), EDGE_NONE);
  // A new group has no list, and the check reports that first. Once a list is there, even an empty
  // one, the check gets as far as the colour and refuses 16.
  EDGE* bare = edge_new();
  EXPECT_EQ(edge_check(bare), EDGE_NO_LIST);
  bare->entities = dml_create();
  bare->colour = 16;
  EXPECT_EQ(edge_check(bare), EDGE_BAD_COLOUR);
  edge_free(bare);
}

// A circle is a closed group by itself, while a line alone stays open. The line starts at x = 5,
// clear of the circle of radius 2, so the two picks cannot join. A lone curve is its own pick and
// so runs forward.
TEST(Edge, SingleCurveGroups) {
  Store s;
  const PT3 c{0, 0, 0}, up{0, 0, 1};
  s.add(cv3_new_circle(&c, 2, &up));
  s.line({5, 0, 0}, {6, 0, 0});
  EDGE* circle = group_of(s, 0);
  EDGE* line = group_of(s, 1);
  EXPECT_EQ(circle->flags, EDGE_CLOSED);
  EXPECT_EQ(line->flags, 0);
  EXPECT_TRUE(s.e[0]->flags & ENT_EDGE_FWD);
  EXPECT_TRUE(s.e[1]->flags & ENT_EDGE_FWD);
  edge_free(circle);
  edge_free(line);
}

TEST(Edge, ClosedWhenTheEndsTouch) {
  // A square whose last joint (back at the picked curve's end) is open by a gap.
  struct Case {
    double tol, gap;
    int closed;
  };
  const Case cases[] = {
      {CHAIN_TOL_INCH, 0, EDGE_CLOSED},
      {CHAIN_TOL_INCH, 0.5 * CHAIN_TOL_INCH, EDGE_CLOSED},
      {CHAIN_TOL_MM, 1e-4, EDGE_CLOSED},  // beyond the length tolerance, within chaining
      {CHAIN_TOL_MM, 3e-4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gap);
    // Set before group_of, because chaining and the closed test both depend on this global value.
    chain_set_tol(c.tol);
    EXPECT_EQ(gen_chain_tol(), c.tol);  // the generators offset at a tenth of it
    Store s;
    s.line({0, 0, 0}, {10, 0, 0});
    // Only y is shifted, so the distance from (10, 0) to this start is exactly the gap.
    s.line({10, c.gap, 0}, {10, 10, 0});
    s.line({10, 10, 0}, {0, 10, 0});
    s.line({0, 10, 0}, {0, 0, 0});
    EDGE* g = group_of(s, 0);
    // Even the widest gap keeps all four lines in the chain, since the other three joints still
    // connect them. What is lost is the closed flag.
    EXPECT_EQ(dml_count(g->entities), 4);
    EXPECT_EQ(g->flags & EDGE_CLOSED, c.closed);
    // A closed group gives a closed profile.
    PROFILE* p = edge_planar_profile(g, nullptr);
    ASSERT_NE(p, nullptr);
    if (c.closed) {
      EXPECT_TRUE(p->closed);
    }
    prof_free(p);
    edge_free(g);
  }
  // Put the global tolerance back, as ChainsThroughTouchingEnds asserts the inch value.
  chain_set_tol(CHAIN_TOL_INCH);
}

// Rebuilds a group in place from entities it owns. The source list may be the group's own list, so
// nothing may be freed before it is known which entities stay. Comparing pointers with mine shows
// that the copies are kept and not copied again.
TEST(Edge, RebuiltFromItsOwnCopies) {
  Store s;
  square(s);
  EDGE* g = group_of(s, 0);
  EDGE* copy = edge_copy(g);
  ASSERT_NE(copy, nullptr);
  const std::vector<ENTITY*> mine = members(copy);
  // The whole list again: the copies stay alive and owned.
  ASSERT_EQ(edge_from_list(copy->entities, copy, ENT_EDGE_FWD, nullptr), copy);
  EXPECT_EQ(members(copy), mine);
  EXPECT_EQ(copy->flags, EDGE_OWNS_COPIES | EDGE_CLOSED);
  PT3 a;
  EXPECT_TRUE(edge_start_point(copy, &a));
  // Two of them: the others are freed, these stay owned.
  DML_LIST* part = dml_create();
  // Two neighbouring sides of the square, so the rebuilt group is connected but no longer closed.
  dml_append(part, mine[0]);
  dml_append(part, mine[1]);
  ASSERT_EQ(edge_from_list(part, copy, ENT_EDGE_FWD, nullptr), copy);
  dml_free(part);
  EXPECT_EQ(members(copy), (std::vector<ENTITY*>{mine[0], mine[1]}));
  // The closed flag is worked out anew, while ownership survives the rebuild; without it edge_free
  // would leave the two remaining copies behind.
  EXPECT_EQ(copy->flags, EDGE_OWNS_COPIES);
  edge_free(copy);
  edge_free(g);
}

// Reversal changes the order of the list, the direction bits and the side together. The side
// number has to flip because it is relative to the travel, and the tool side must stay where it is
// in space. Doing it twice must bring back the exact flags, not just the order.
TEST(Edge, ReverseTwiceRestores) {
  Store s;
  square(s);
  EDGE* g = group_of(s, 1);
  const std::vector<ENTITY*> order = members(g);
  std::vector<int> flags;
  for (ENTITY* e : order) flags.push_back(e->flags);
  PT3 side_before, side_after;
  ASSERT_TRUE(edge_side_point(g, 0.5, &side_before));

  edge_reverse(g, ENT_EDGE_FWD);
  EXPECT_EQ(g->side, 0);
  EXPECT_EQ(members(g).front(), order.back());
  // The loop runs clockwise from e[1] ((4, 4) to (4, 0)), so side 1 (right of travel) is
  // inside; reversed, the side is still inside.
  ASSERT_TRUE(edge_side_point(g, 0.5, &side_after));
  // The first element is e[0], run from (4, 0) to (0, 0). Its middle is (2, 0), and right of
  // travel along -x is +y, which gives (2, 0.5).
  EXPECT_TRUE(near(side_before, PT3{2, 0.5, 0}));
  // Now e[1] comes first, run from (4, 0) to (4, 4) with its middle at (4, 2). Side 0 is left of
  // travel, so the point moves 0.5 along -x to (3.5, 2).
  EXPECT_TRUE(near(side_after, PT3{3.5, 2, 0}));

  edge_reverse(g, ENT_EDGE_FWD);
  EXPECT_EQ(g->side, 1);
  EXPECT_EQ(members(g), order);
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i]->flags, flags[i]);
  edge_free(g);
}

// Side 1 is right of travel and side 0 left of it, judged in group direction. The second line is
// drawn against the group, so code using the drawn direction would put its side at +y and upset
// the balance.
TEST(Edge, SidesFollowTheRule) {
  Store s;
  s.line({0, 0, 0}, {2, 0, 0});
  s.line({3, 0, 0}, {2, 0, 0});  // backwards in the group
  EDGE* g = group_of(s, 0);
  ASSERT_EQ(g->side, 1);
  // Side 1: right of the travel along +x, for both elements.
  double neg = 0, pos = 0;
  ASSERT_TRUE(edge_side_balance(g, &neg, &pos));
  // Two elements with a total length of 3 give -1, so the result scales with neither their number
  // nor their length.
  EXPECT_DOUBLE_EQ(neg, -1);
  EXPECT_DOUBLE_EQ(pos, 0);
  PT3 p, v;
  ASSERT_TRUE(edge_start_side(g, &g->normal, &p, &v));
  EXPECT_EQ(p.x, 0);
  EXPECT_DOUBLE_EQ(v.y, -1);
  // The point is taken from the middle of the first element, (1, 0), and moved 0.25 to the right,
  // to (1, -0.25).
  ASSERT_TRUE(edge_side_point(g, 0.25, &p));
  EXPECT_DOUBLE_EQ(p.x, 1);
  EXPECT_DOUBLE_EQ(p.y, -0.25);
  g->side = 0;
  ASSERT_TRUE(edge_side_balance(g, &neg, &pos));
  EXPECT_DOUBLE_EQ(neg, 0);
  EXPECT_DOUBLE_EQ(pos, 1);
  PT3 ent_s, ent_e;
  // The ends come back in group direction: the line drawn from x = 3 to x = 2 is reported as
  // running from 2 to 3.
  ASSERT_TRUE(edge_entity_ends(g, s.e[1], &ent_s, &ent_e));
  EXPECT_EQ(ent_s.x, 2);
  EXPECT_EQ(ent_e.x, 3);
  edge_free(g);
}

TEST(Edge, SetStartTranslateAndCopies) {
  Store s;
  square(s);
  EDGE* g = group_of(s, 0);
  // On a closed group a new start turns the list round to that element and keeps its four members.
  // An entity from outside the group is refused with 0.
  ASSERT_EQ(edge_set_start(g, s.e[2]), 1);
  EXPECT_EQ(members(g).front(), s.e[2]);
  EXPECT_EQ(members(g).size(), 4u);
  Store other;
  other.line({9, 9, 9}, {8, 8, 8});
  EXPECT_EQ(edge_set_start(g, other.e[0]), 0);

  // Cleared first, so that finding the bit set below proves edge_set_z marked the entities for
  // redrawing.
  for (ENTITY* e : s.e) e->flags &= ~ENT_REDRAW;
  edge_set_z(g, -3);
  EXPECT_EQ(g->z, -3);
  for (ENTITY* e : s.e) {
    // The bounding box is stored with the curve, so moving the geometry has to refresh it as well.
    EXPECT_EQ(static_cast<CURVE3*>(e->data)->box.zmin, -3);
    EXPECT_TRUE(e->flags & ENT_REDRAW);
  }
  const PT3 from{0, 0, 0}, to{1, 2, 3};
  // The shift is to - from = (1, 2, 3). The group's z goes from -3 to 0, and the smallest x of
  // e[0] from 0 to 1.
  edge_translate(g, &from, &to);
  EXPECT_EQ(g->z, 0);
  EXPECT_EQ(static_cast<CURVE3*>(s.e[0]->data)->box.xmin, 1);

  EDGE* copy = edge_copy(g);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->flags & EDGE_OWNS_COPIES, EDGE_OWNS_COPIES);
  const std::vector<ENTITY*> mine = members(copy);
  ASSERT_EQ(mine.size(), 4u);
  for (size_t i = 0; i < mine.size(); ++i) {
    // A copy is deep: new entities with curve data of their own, carrying the same flags and so
    // the same directions.
    EXPECT_NE(mine[i], members(g)[i]);
    EXPECT_NE(mine[i]->data, members(g)[i]->data);
    EXPECT_EQ(mine[i]->flags, members(g)[i]->flags);
  }
  // A clone has its own list but shares the entities of copy, without owning them. It is freed
  // first, while copy still keeps them alive.
  EDGE* clone = edge_clone(copy);
  EXPECT_EQ(members(clone), mine);
  EXPECT_EQ(clone->flags & EDGE_OWNS_COPIES, 0);
  edge_free(clone);
  edge_free(copy);  // frees the copies with it
  EXPECT_EQ(edge_free_all(edge_copy(g)), EDGE_VALID);
  edge_free(g);
}

// --- the planar profile ----------------------------------------------------------------------------

TEST(Edge, PlanarProfile) {
  Store s;
  // A clockwise square in the plane y = 5, seen in (x, z).
  s.line({0, 5, 0}, {0, 5, 2});
  s.line({0, 5, 2}, {2, 5, 2});
  s.line({2, 5, 2}, {2, 5, 0});
  s.line({2, 5, 0}, {0, 5, 0});
  EDGE* g = group_of(s, 0);
  ASSERT_EQ(g->plane, EDGE_PLANE_XZ);
  // The profile is built under a temporary geometric tolerance. That value is global, so it must
  // be back afterwards, on the failing path as well.
  const double tol_before = geo_get_tol();
  PT2 side{};
  PROFILE* p = edge_planar_profile(g, &side);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(geo_get_tol(), tol_before);
  EXPECT_NEAR(prof_area(p), -4, 1e-9);
  EXPECT_TRUE(p->closed);
  // The chain starts with the top edge, run along +x: right of the clockwise travel is
  // inside, 0.001 below its middle.
  EXPECT_NEAR(side.x, 1, 1e-12);
  EXPECT_NEAR(side.y, 2 - 0.001, 1e-12);
  prof_free(p);

  // An element without geometry cannot be expressed: null, tolerance restored.
  s.add(cv3_new());
  // Appended straight to the group's list, past edge_from_list, so the group holds a curve with
  // nothing to convert. The entity still belongs to the store through add().
  dml_append(g->entities, s.e.back());
  EXPECT_EQ(edge_planar_profile(g, nullptr), nullptr);
  EXPECT_EQ(geo_get_tol(), tol_before);
  edge_free(g);
}

// --- drawing --------------------------------------------------------------------------------------

using recsurf::Stroke;
using recsurf::Surface;

// The marker callback is a plain function without a context argument, so its calls are counted in
// a global that each case sets to 0.
int g_start_markers = 0;
void count_marker(ES_VIEWPORT* vp, int px, int py, int r) {
  ++g_start_markers;
  es_square_marker(vp, px, py, r + 100);  // told apart from the end squares by its size
}

TEST(EdgeDraw, ArrowsKeepTheirSpacingAcrossShortElements) {
  Store s;
  // Six elements of length 1 along +x (every other one drawn backwards), 25 pixels of 0.1.
  for (int i = 0; i < 6; ++i)
    if (i % 2)
      s.line({i + 1.0, 0, 0}, {double(i), 0, 0});
    else
      s.line({double(i), 0, 0}, {i + 1.0, 0, 0});
  EDGE* g = group_of(s, 0);
  g->arrows = 1;
  Surface v;
  edge_draw(&v, &s.store, g, EDGE_DRAW_HIGHLIGHT);
  std::vector<Stroke> barbs;
  for (const Stroke& st : v.strokes)
    if (st.kind == Stroke::LINE) barbs.push_back(st);
  ASSERT_EQ(barbs.size(), 2u);
  // At 2.5 and 5.0 along the chain; each barb points back and to the right (side 1).
  EXPECT_NEAR(barbs[0].a.x, 2.5, 1e-12);
  EXPECT_NEAR(barbs[1].a.x, 5.0, 1e-12);
  for (const Stroke& b : barbs) {
    // Offsets of -0.6 are 6 pixels at 0.1 per pixel.
    EXPECT_NEAR(b.b.x - b.a.x, -0.6, 1e-12);
    EXPECT_NEAR(b.b.y - b.a.y, -0.6, 1e-12);
    EXPECT_EQ(b.colour, 12);
    EXPECT_EQ(b.dotted, 0);
  }
  // A surface without a pixel size (no view yet) gets no arrows, and the drawing ends.
  Surface none;
  // The spacing is a number of pixels times this size, so it becomes 0 here, and a walk along the
  // chain by that step would never advance. The six curves are still drawn.
  none.wpp = 0;
  edge_draw(&none, &s.store, g, EDGE_DRAW_HIGHLIGHT);
  EXPECT_EQ(none.count(Stroke::LINE), 0);
  EXPECT_EQ(none.count(Stroke::CURVE), 6);
  edge_free(g);
}

TEST(EdgeDraw, ModesAndMarkers) {
  Store s;
  s.line({0, 0, 0}, {1, 0, 0});
  s.line({1, 0, 0}, {1, 1, 0});
  // Entity colour 2, group colour 12, background 15 and the surface's earlier colour 7 all differ,
  // so a recorded colour tells where it came from.
  for (ENTITY* e : s.e) e->color = 2;
  EDGE* g = group_of(s, 0);
  g->arrows = 0;
  g->start_marker = count_marker;
  g->flags |= EDGE_END_MARKERS;

  // The two colours are compared only when curves is not 0; the -1 entries are placeholders.
  struct Case {
    const char* name;
    int mode, enabled, moved;
    int curves, curve_colour, marker_colour;
  };
  const Case cases[] = {
      {"highlight: curves and markers in the group colour", EDGE_DRAW_HIGHLIGHT, 1, 0, 2, 12, 12},
      {"highlight of a disabled group: nothing", EDGE_DRAW_HIGHLIGHT, 0, 0, 0, -1, -1},
      {"erase: all in the background", EDGE_DRAW_ERASE, 0, 0, 2, 15, 15},
      {"normal: markers erased, curves in their colours", EDGE_DRAW_NORMAL, 1, 0, 2, 2, 15},
      {"normal with moved copies: the curves erased", EDGE_DRAW_NORMAL, 1, 1, 2, 15, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g->enabled = c.enabled;
    // Only the moved bit is replaced, so EDGE_END_MARKERS stays set through the cases.
    g->flags = (g->flags & ~EDGE_MOVED) | (c.moved ? EDGE_MOVED : 0);
    g_start_markers = 0;
    Surface v;
    v.colour = 7;
    edge_draw(&v, &s.store, g, c.mode);
    EXPECT_EQ(v.count(Stroke::CURVE), c.curves);
    // Drawing must hand the surface back with the colour it had, even when nothing was drawn.
    EXPECT_EQ(v.colour, 7);
    EXPECT_EQ(v.dotted, 0);
    if (c.curves == 0) {
      EXPECT_TRUE(v.strokes.empty());
      continue;
    }
    int squares = 0;
    for (const Stroke& st : v.strokes) {
      if (st.kind == Stroke::CURVE) {
        EXPECT_EQ(st.colour, c.curve_colour);
      }
      if (st.kind != Stroke::SQUARE) continue;
      EXPECT_EQ(st.colour, c.marker_colour);
      // For a square, a is the pixel position and b.x the size. The 100 added by count_marker puts
      // the start marker above this limit.
      if (st.b.x > 100) {
        EXPECT_EQ(st.b.x, 100 + EDGE_START_MARKER_PIXELS);
        EXPECT_EQ(st.a.x, 0);  // at the start point's pixel
        EXPECT_EQ(st.a.y, 0);
      } else {
        EXPECT_EQ(st.b.x, EDGE_END_MARKER_PIXELS);
        ++squares;
      }
    }
    EXPECT_EQ(g_start_markers, 1);
    // Two elements give two starts, and the open end adds the third square.
    EXPECT_EQ(squares, 3);  // each element's start and the open end
  }
  // An invalid group draws nothing.
  g->colour = 20;
  Surface v;
  edge_draw(&v, &s.store, g, EDGE_DRAW_ERASE);
  EXPECT_TRUE(v.strokes.empty());
  edge_free(g);
}

// --- the plate region -------------------------------------------------------------------------------

std::string read_file(const std::string& path) {
  // Binary mode keeps bytes and length as they are on disk; the importer is given both.
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What the manifest expects of one loop. The sign of area gives the drawn direction, positive for
// counter-clockwise.
struct Loop {
  int elements;
  double area;
};

std::vector<Loop> manifest_loops() {
  const std::string text = read_file(std::string(MC_TEST_DATA) + "/regions/manifest.json");
  // The lazy [^}]*? cannot cross a closing brace, so an element count is paired with the area of
  // the same object. The area is read as a plain decimal.
  const std::regex item(R"("elements":\s*(\d+),[^}]*?"signed_area":\s*(-?[0-9.]+))");
  std::vector<Loop> loops;
  // The search starts at this key, so a similar pair earlier in the text is not taken for a loop.
  const size_t from = text.find("\"loop_detail\"");
  for (auto it = std::sregex_iterator(text.begin() + static_cast<long>(from), text.end(), item);
       it != std::sregex_iterator(); ++it)
    loops.push_back(Loop{std::stoi((*it)[1]), std::stod((*it)[2])});
  return loops;
}

// Winding number of p about the group's curves, each sampled in group direction.
int winding(const EDGE* g, const PT3& p) {
  double turn = 0;
  for (ENTITY* e : members(g)) {
    const CURVE3* c = static_cast<const CURVE3*>(e->data);
    const bool fwd = e->flags & g->direction_bit;
    PT3 prev{};
    for (int i = 0; i <= 16; ++i) {
      // For an element run backwards the parameter goes from end to start: i = 4 then gives 12/16,
      // three quarters of the range.
      const double u = c->start.t + (c->end.t - c->start.t) * (fwd ? i : 16 - i) / 16.0;
      PT3 q;
      cv3_eval(c, u, &q);
      if (i > 0) {
        const double a = std::atan2(prev.y - p.y, prev.x - p.x);
        // The angle jumps by a full turn where atan2 changes sign. A chord seen from p spans less
        // than half a turn, so the wrap below recovers the true step: from 170 to -170 degrees,
        // -340 becomes +20.
        double d = std::atan2(q.y - p.y, q.x - p.x) - a;
        while (d > GEO_PI) d -= 2 * GEO_PI;
        while (d < -GEO_PI) d += 2 * GEO_PI;
        turn += d;
      }
      prev = q;
    }
  }
  // The sum is a whole number of turns up to rounding and the tiny gaps at the joints, which
  // lround removes.
  return static_cast<int>(std::lround(turn / (2 * GEO_PI)));
}

TEST(Chain, PlateRegionChainsIntoOneGroupPerLoop) {
  const std::vector<Loop> expected = manifest_loops();
  ASSERT_EQ(expected.size(), 21u);
  const std::string dxf = read_file(std::string(MC_TEST_DATA) + "/regions/plate.dxf");
  Store s;
  LAYER_REC* layers[LAYER_TABLE_CAPACITY] = {};
  int layer_count = 0;
  DML_LIST* items = nullptr;
  ASSERT_TRUE(dxf_import_memory(dxf.data(), dxf.size(), &items, layers, &layer_count, 15));
  dxf_import_to_store(&s.store, items, 1, 15);
  import_list_free(items);
  chain_set_tol(CHAIN_TOL_MM);
  // The importer filled the store without add(), so e is built from the store's list here.
  // group_of needs it to turn an index into an entity.
  for (DML_NODE* n = dml_first(s.store.list); n; n = dml_next(n))
    s.e.push_back(static_cast<ENTITY*>(dml_record(n)));
  ASSERT_EQ(s.e.size(), 1090u);

  // Loops in store order: each chained from its first element not yet in a loop.
  std::set<ENTITY*> seen;
  size_t loop = 0;
  for (size_t i = 0; i < s.e.size(); ++i) {
    if (seen.count(s.e[i])) continue;
    SCOPED_TRACE("loop " + std::to_string(loop));
    // Catches a surplus loop before it is used as an index into expected; the final comparison
    // after the loop catches missing ones.
    ASSERT_LT(loop, expected.size());
    EDGE* g = group_of(s, static_cast<int>(i));
    const std::vector<ENTITY*> order = members(g);
    ASSERT_EQ(static_cast<int>(order.size()), expected[loop].elements);
    EXPECT_EQ(g->flags, EDGE_CLOSED);
    EXPECT_EQ(g->plane, EDGE_PLANE_XY);
    // insert reports false for an entity seen before, so no curve may belong to two loops.
    for (ENTITY* e : order) EXPECT_TRUE(seen.insert(e).second);

    // Directions: each element's end in group direction meets the next one's start. The
    // drawing's segments all run along their loop, so the group runs the drawing's way
    // (outer counter-clockwise, islands clockwise) when the picked element is forward.
    for (size_t k = 0; k < order.size(); ++k) {
      PT3 end, next;
      edge_entity_ends(g, order[k], nullptr, &end);
      // The modulo takes the last element on to the first, so the closing joint is tested too.
      // chain_touch applies the chaining tolerance rather than exact equality.
      edge_entity_ends(g, order[(k + 1) % order.size()], &next, nullptr);
      EXPECT_TRUE(chain_touch(&end, &next)) << k;
    }
    const int picked_fwd = (s.e[i]->flags & ENT_EDGE_FWD) ? 1 : 0;
    for (ENTITY* e : order) EXPECT_EQ((e->flags & ENT_EDGE_FWD) ? 1 : 0, picked_fwd);
    PT2 side{};
    PROFILE* p = edge_planar_profile(g, &side);
    ASSERT_NE(p, nullptr);
    const double area = prof_area(p);
    EXPECT_NEAR(std::fabs(area), std::fabs(expected[loop].area),
                1e-6 * std::fabs(expected[loop].area));
    // The sign matches the manifest when the pick runs forward and is opposite otherwise.
    EXPECT_EQ(area > 0, (expected[loop].area > 0) == (picked_fwd == 1));
    prof_free(p);
    // Side 1 lies right of the travel: outside a counter-clockwise loop, inside a clockwise
    // one.
    PT3 sp;
    ASSERT_TRUE(edge_side_point(g, 0.01, &sp));
    // At 0.01 from the curve the side point lies outside a counter-clockwise loop, with winding 0,
    // or inside a clockwise one, which goes round it once negatively.
    EXPECT_EQ(winding(g, sp), area > 0 ? 0 : -1);

    // A pick on any element gives the same loop in the same cyclic order and direction.
    const size_t step = order.size() > 50 ? 37 : 1;
    for (size_t k = 0; k < order.size(); k += step) {
      EDGE* h = group_of(s, static_cast<int>(std::find(s.e.begin(), s.e.end(), order[k]) -
                                             s.e.begin()));
      std::vector<ENTITY*> again = members(h);
      ASSERT_EQ(again.size(), order.size());
      // Direction bits live on the shared entities, so building h has just rewritten them. If the
      // picked element's bit now differs from the first run, h goes round the other way and its
      // list is reversed before comparing.
      if ((order[k]->flags & ENT_EDGE_FWD) != (picked_fwd ? ENT_EDGE_FWD : 0))
        std::reverse(again.begin(), again.end());
      auto at = std::find(again.begin(), again.end(), order[0]);
      ASSERT_NE(at, again.end());
      // A different pick starts the same loop elsewhere. Turning the list until order[0] is in
      // front makes the two cyclic orders directly comparable.
      std::rotate(again.begin(), at, again.end());
      EXPECT_EQ(again, order);
      edge_free(h);
    }
    edge_free(g);
    ++loop;
  }
  EXPECT_EQ(loop, expected.size());
  chain_set_tol(CHAIN_TOL_INCH);
  layer_free_all(layers, layer_count);
}

}  // namespace
