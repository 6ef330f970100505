// Profiles, elements and regions: construction, closed flag, traversal, accessors in
// profile direction, reversal, copies and provenance.
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/prof_analysis.h"
#include "geometry/profile.h"
#include "prof_fixtures.h"

using namespace prof_fx;

// The tolerance is 1e-5 on each axis, limit included. An end at (1e-5, 1e-5) is about 1.41e-5 away
// from the start and still closes the profile, whereas (2e-5, 0) does not.
TEST(Profile, ClosedFlagComparesAxisByAxis) {
  struct Case {
    double dx, dy;
    int closed;
  } cases[] = {{0, 0, 1}, {1e-5, 1e-5, 1}, {0.99e-5, -0.99e-5, 1}, {2e-5, 0, 0}, {0, -2e-5, 0}};
  for (const Case& c : cases) {
    // The last vertex falls on or near the first one, so the three segments alone decide whether
    // the chain is closed.
    PROFILE* p = poly_profile({{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {c.dx, c.dy, 0}}, false);
    EXPECT_EQ(p->closed, c.closed) << c.dx << " " << c.dy;
    // Recomputing the flag must agree with the one kept while the elements were added.
    EXPECT_EQ(prof_update_closed(p), c.closed);
    prof_free(p);
  }
  PROFILE* empty = prof_new(nullptr, nullptr);
  // Without elements there are no ends to compare: the profile counts as open and has no start
  // point.
  EXPECT_EQ(prof_update_closed(empty), 0);
  PT2 s;
  EXPECT_EQ(prof_start_point(empty, &s), 0);
  prof_free(empty);
}

TEST(Profile, BoxAndTraversal) {
  PROFILE* p = rect(0, 0, 4, 2);
  EXPECT_DOUBLE_EQ(p->box.xmin, 0);
  EXPECT_DOUBLE_EQ(p->box.ymax, 2);
  auto e = elems(p);
  ASSERT_EQ(e.size(), 4u);
  // In a closed profile the neighbours wrap around. The open chain below gives null at both ends
  // instead.
  EXPECT_EQ(prof_next(e[3]), e[0]);
  EXPECT_EQ(prof_prev(e[0]), e[3]);
  EXPECT_EQ(prof_next(e[1]), e[2]);
  for (PROF_ELEM* x : e) EXPECT_EQ(x->profile, p);
  prof_free(p);

  PROFILE* open = poly_profile({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, false);
  auto o = elems(open);
  EXPECT_EQ(prof_next(o[1]), nullptr);
  EXPECT_EQ(prof_prev(o[0]), nullptr);
  EXPECT_EQ(prof_next(nullptr), nullptr);
  prof_free(open);
}

TEST(Profile, AccessorsFollowProfileDirection) {
  PT2 a{0, 0}, b{2, 0};
  PROFILE* p = prof_new(nullptr, nullptr);
  // The line runs from x = 0 to x = 2 but is added with direction -1, so the profile travels from
  // 2 to 0.
  PROF_ELEM* e = prof_add_curve(p, cv2_new_line(&a, &b), -1, JOIN_NONE, 1);
  PT2 s, f, t, chord;
  ASSERT_TRUE(prof_elem_start(e, &s) && prof_elem_end(e, &f));
  EXPECT_DOUBLE_EQ(s.x, 2);
  EXPECT_DOUBLE_EQ(f.x, 0);
  ASSERT_TRUE(prof_elem_tangent(e, &e->curve->start, &t));
  EXPECT_LT(t.x, 0);
  EXPECT_NEAR(t.y, 0, 1e-15);
  ASSERT_TRUE(prof_elem_chord(e, &chord));
  EXPECT_DOUBLE_EQ(chord.x, -2);
  // A positive offset lies right of the direction of travel for both directions.
  PT2 off;
  // Travel is towards -x, which puts the right side at +y: an offset of 1 gives y = 1.
  ASSERT_TRUE(prof_elem_start_offset_point(e, 1, &off));
  EXPECT_NEAR(off.y, 1, 1e-12);
  // Range set in profile direction: from = the curve's end parameter.
  CURVE_PARM from{0.75, 1}, to{0.25, 1};
  // The curve keeps its parameters ascending, so 0.75 to 0.25 in profile direction is stored as
  // start 0.25 and end 0.75. That is half of a line of length 2.
  ASSERT_TRUE(prof_elem_set_range(e, &from, &to));
  EXPECT_DOUBLE_EQ(e->curve->start.t, 0.25);
  EXPECT_DOUBLE_EQ(e->curve->end.t, 0.75);
  EXPECT_NEAR(prof_elem_length(e, nullptr, nullptr), 1, 1e-12);
  CURVE_PARM half{0.5, 1};
  // A null parameter means the element's own end. In profile direction the stretch runs from 0.75
  // to 0.5, a quarter of the line's length of 2.
  EXPECT_NEAR(prof_elem_length(e, nullptr, &half), 0.5, 1e-12);
  EXPECT_DOUBLE_EQ(e->curve->start.t, 0.25);  // restored
  EXPECT_EQ(prof_elem_start(nullptr, &s), 0);
  prof_free(p);
}

// Join data describes the corner at an element's end. Once the order is e2, e1, e0, the corner at
// the end of e2 is the one e1 used to hold, so the data moves to another element. Convex and
// concave swap as well: e0's CONVEX arrives on e1 as CONCAVE, and e2's CONCAVE on e0 as CONVEX.
TEST(Profile, ReversalMovesJoinData) {
  PROFILE* p = poly_profile({{0, 0, 0}, {3, 0, 0}, {0, 3, 0}});
  auto e = elems(p);
  e[0]->join_class = JOIN_CONVEX;
  e[1]->join_class = JOIN_SMOOTH;
  e[2]->join_class = JOIN_CONCAVE;
  e[2]->link_point = {7, 7};
  prof_reverse(p);
  auto r = elems(p);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0], e[2]);
  EXPECT_EQ(r[2], e[0]);
  EXPECT_EQ(r[0]->join_class, JOIN_SMOOTH);
  EXPECT_EQ(r[1]->join_class, JOIN_CONCAVE);
  EXPECT_EQ(r[2]->join_class, JOIN_CONVEX);
  // The link point moves together with its join class, from e2 to e0.
  EXPECT_DOUBLE_EQ(r[2]->link_point.x, 7);
  for (PROF_ELEM* x : r) EXPECT_EQ(x->direction, -1);
  PT2 s;
  // The old last side ran from (0, 3) to (0, 0), so the reversed profile still starts at the
  // origin.
  ASSERT_TRUE(prof_start_point(p, &s));
  EXPECT_DOUBLE_EQ(s.x, 0);
  EXPECT_DOUBLE_EQ(s.y, 0);
  EXPECT_LT(prof_area(p), 0);
  prof_reverse(p);
  EXPECT_EQ(elems(p), e);
  EXPECT_EQ(e[0]->join_class, JOIN_CONVEX);
  EXPECT_EQ(e[2]->join_class, JOIN_CONCAVE);

  // A single element keeps its own data with convex and concave exchanged.
  PROFILE* one = circle_profile(0, 0, 1);
  PROFILE* single = prof_new(nullptr, nullptr);
  PT2 c{0, 0};
  PROF_ELEM* x = prof_add_curve(single, cv2_new_circle(&c, 1), 1, JOIN_CONCAVE, 1);
  prof_reverse(single);
  EXPECT_EQ(x->join_class, JOIN_CONVEX);
  prof_free(single);
  prof_free(one);
  prof_free(p);
}

TEST(Profile, OrientationAndArea) {
  PROFILE* sq = rect(0, 0, 2, 3);
  EXPECT_NEAR(prof_area(sq), 6, 1e-12);
  EXPECT_EQ(prof_orientation(sq), ORIENT_CCW);
  // The second argument is 1 for counter-clockwise and 0 for clockwise. The profile is reversed
  // when needed, which turns the area from 6 to -6.
  EXPECT_EQ(prof_set_orientation(sq, 0), 1);
  EXPECT_NEAR(prof_area(sq), -6, 1e-12);
  EXPECT_EQ(prof_orientation(sq), ORIENT_CW);
  prof_free(sq);

  PROFILE* disc = circle_profile(5, 5, 2);
  EXPECT_NEAR(prof_area(disc), 4 * M_PI, 1e-9);
  prof_free(disc);

  // 5e-6 is below the length tolerance: no orientation, and it counts as clockwise.
  PROFILE* tiny = poly_profile({{0, 0, 0}, {1e-2, 0, 0}, {1e-2, 5e-4, 0}, {0, 5e-4, 0}});
  EXPECT_NEAR(prof_area(tiny), 5e-6, 1e-15);
  EXPECT_EQ(prof_orientation(tiny), ORIENT_NONE);
  // Counted as clockwise, the profile is reversed to make it counter-clockwise, and its area of
  // 5e-6 turns negative.
  ASSERT_EQ(prof_set_orientation(tiny, 1), 1);
  EXPECT_LT(prof_area(tiny), 0);
  prof_free(tiny);

  PROFILE* open = poly_profile({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, false);
  PROF_ELEM* first = prof_first(open);
  // An open profile has no orientation to set: the call returns 0 and leaves order and directions
  // alone.
  EXPECT_EQ(prof_set_orientation(open, 1), 0);
  EXPECT_EQ(prof_first(open), first);
  EXPECT_EQ(first->direction, 1);
  EXPECT_EQ(prof_orientation(open), ORIENT_NONE);
  prof_free(open);
}

TEST(Profile, CopiesKeepProvenance) {
  PROFILE* p = rect(0, 0, 1, 1);
  auto e = elems(p);
  e[1]->partner = e[0];
  e[1]->flags = 0x40;
  e[1]->join_class = JOIN_LINK;
  PROF_ELEM* c1 = prof_elem_copy(e[1]);
  // A copy of a copy names the first original as its source, not the copy in between. Flags and
  // join class are carried along, the partner is not.
  PROF_ELEM* c2 = prof_elem_copy(c1);
  EXPECT_EQ(c1->source, e[1]);
  EXPECT_EQ(c2->source, e[1]);
  EXPECT_EQ(c1->partner, nullptr);
  EXPECT_EQ(c2->flags, 0x40);
  EXPECT_EQ(c2->join_class, JOIN_LINK);
  EXPECT_NE(c1->curve, e[1]->curve);
  CURVE_PARM a{0.5, 1}, b{0.5 + 5e-7, 1};
  // The stretch is 5e-7 of a side of length 1, too short to make an element, so the result is
  // null.
  EXPECT_EQ(prof_elem_trim_copy(e[1], &a, &b), nullptr);
  prof_elem_free(c1);
  prof_elem_free(c2);

  PROFILE* part = prof_copy_range(p, e[1], e[2]);
  EXPECT_EQ(part->source, p);
  EXPECT_EQ(dml_count(part->elements), 2);
  EXPECT_EQ(prof_first(part)->source, e[1]);
  EXPECT_EQ(prof_first(part)->profile, part);
  EXPECT_EQ(part->closed, 0);

  // The region takes p over, so p is released through reg_free(r) and must not be freed on its
  // own.
  REGION* r = reg_from_profile(p);
  r->spare = 9;
  REGION* rc = reg_copy(r);
  REGION* rcc = reg_copy(rc);
  EXPECT_EQ(rc->source, r);
  EXPECT_EQ(rcc->source, r);
  EXPECT_EQ(rcc->spare, 9);
  PROFILE* cp = static_cast<PROFILE*>(dml_first_record(rcc->profiles));
  EXPECT_EQ(cp->owner, rcc);
  EXPECT_EQ(cp->source, p);
  EXPECT_EQ(cp->closed, 1);
  EXPECT_EQ(p->owner, r);
  reg_free(rcc);
  reg_free(rc);
  reg_free(r);
  prof_free(part);
}

TEST(Profile, AppendJoinAndDissolve) {
  PROFILE* a = poly_profile({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, false);
  // The first chain ends at (1, 1) and this one starts 1e-6 above it, a gap that the join has to
  // remove.
  PROFILE* b = poly_profile({{1, 1.000001, 0}, {0, 1, 0}, {0, 0, 0}}, false);
  ASSERT_EQ(prof_join(a, b), 1);
  EXPECT_EQ(dml_count(a->elements), 4);
  // The elements move over to a. The emptied b still exists and needs its own prof_free.
  EXPECT_EQ(dml_count(b->elements), 0);
  EXPECT_EQ(a->closed, 1);
  PT2 e1, s2;
  auto e = elems(a);
  prof_elem_end(e[1], &e1);
  prof_elem_start(e[2], &s2);
  EXPECT_NEAR(pt2_dist(&e1, &s2), 0, 1e-12);
  for (PROF_ELEM* x : e) EXPECT_EQ(x->profile, a);
  prof_free(b);

  // The join extends both elements to their intersection, past both boxes.
  PROFILE* c = poly_profile({{0, 2, 0}, {0, 0, 0}, {1, 0, 0}}, false);
  PROFILE* d = poly_profile({{1.5, 0.1, 0}, {3, 0.025, 0}, {2, 3, 0}}, false);
  // The line y = 0 and the line through (1.5, 0.1) and (3, 0.025) meet at x = 3.5, right of
  // everything either chain covered before.
  ASSERT_EQ(prof_join(c, d), 1);
  // Fails if the profile's box is not brought up to date after its curves have been extended.
  for (PROF_ELEM* x : elems(c)) EXPECT_LE(x->curve->box.xmax, c->box.xmax);
  prof_free(c);
  prof_free(d);

  DML_LIST* curves = dml_create();
  // The curves now belong to the list, whose callback frees them, and a is neither used nor freed
  // after this.
  ASSERT_EQ(prof_dissolve(a, curves), 1);
  EXPECT_EQ(dml_count(curves), 4);
  dml_free_with(curves, [](void* c) { cv2_free(static_cast<CURVE2*>(c)); });
}
