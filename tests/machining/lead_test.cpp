#include "machining/lead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/prof_analysis.h"

namespace {

// An open or closed polyline profile of line elements.
PROFILE* polyline(const std::vector<PT2>& pts) {
  PROFILE* p = prof_new(nullptr, nullptr);
  for (size_t i = 0; i + 1 < pts.size(); ++i)
    prof_add_curve(p, cv2_new_line(&pts[i], &pts[i + 1]), 1, JOIN_NONE, 1);
  return p;
}

PROF_ELEM* elem_at(const PROFILE* p, int i) {
  DML_NODE* n = dml_first(p->elements);
  while (i-- > 0) n = dml_next(n);
  return static_cast<PROF_ELEM*>(dml_record(n));
}

void expect_pt(const PT2& got, double x, double y) {
  EXPECT_NEAR(got.x, x, 1e-9);
  EXPECT_NEAR(got.y, y, 1e-9);
}

// The profile stays connected: every element starts where the one before it ends.
void expect_connected(const PROFILE* p) {
  for (DML_NODE* n = dml_first(p->elements); n && dml_next(n); n = dml_next(n)) {
    PT2 e, s;
    prof_elem_end(static_cast<PROF_ELEM*>(dml_record(n)), &e);
    prof_elem_start(static_cast<PROF_ELEM*>(dml_record(dml_next(n))), &s);
    EXPECT_NEAR(e.x, s.x, 1e-9);
    EXPECT_NEAR(e.y, s.y, 1e-9);
  }
}

struct OpenCase {
  int kind;
  double a, b;
  int side;
  int elements;
  PT2 start, end;
};

TEST(Lead, OpenFormOnAStraightPass) {
  // A pass along +X from (0,0) to (10,0): right of it is -Y.
  const OpenCase cases[] = {
      {LEAD_ARC, 1, 0, 1, 3, {-1, -1}, {11, -1}},
      {LEAD_SQUARE, 1, 0, 1, 3, {0, -1}, {10, -1}},
      {LEAD_TANGENT, 1, 0, 1, 3, {-1, 0}, {11, 0}},
      {LEAD_EXT_ARC, 1, 0.5, 1, 5, {-1.5, -1}, {11.5, -1}},
      {LEAD_EXT_SQUARE, 1, 0.5, 1, 5, {-0.5, -1}, {10.5, -1}},
      {LEAD_EXT_SQUARE, 1, 0, 1, 3, {0, -1}, {10, -1}},  // no extension of length 0
      {LEAD_ARC, 1, 0, -1, 3, {-1, 1}, {11, 1}},         // side -1: left
      {LEAD_ARC, -1, 0, 1, 3, {-1, 1}, {11, 1}},         // a < 0: left
      {LEAD_ARC, -1, 0, -1, 3, {-1, -1}, {11, -1}},      // both: right again
      {LEAD_SQUARE, 2, 0, 0, 3, {0, -2}, {10, -2}},      // any side but -1 is right
      {LEAD_NONE, 1, 1, 1, 1, {0, 0}, {10, 0}},
      {LEAD_ARC, 0, 1, 1, 1, {0, 0}, {10, 0}},
      {9, 1, 1, 1, 1, {0, 0}, {10, 0}},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "kind " << c.kind << " a " << c.a << " b " << c.b << " side " << c.side);
    PROFILE* p = polyline({{0, 0}, {10, 0}});
    ASSERT_EQ(lead_add(p, c.kind, c.a, c.b, nullptr, nullptr, c.side, nullptr), 1);
    EXPECT_EQ(dml_count(p->elements), c.elements);
    PT2 s, e;
    prof_start_point(p, &s);
    prof_end_point(p, &e);
    expect_pt(s, c.start.x, c.start.y);
    expect_pt(e, c.end.x, c.end.y);
    expect_connected(p);
    prof_free(p);
  }
}

TEST(Lead, ArcLeadsMeetThePassTangentially) {
  PROFILE* p = polyline({{0, 0}, {0, 5}});  // along +Y: right is +X
  ASSERT_EQ(lead_add(p, LEAD_EXT_ARC, 0.5, 0.25, nullptr, nullptr, 1, nullptr), 1);
  ASSERT_EQ(dml_count(p->elements), 5);
  PT2 t;
  for (int i : {0, 1, 3, 4}) {  // arc end, extension, extension, arc start
    PROF_ELEM* e = elem_at(p, i);
    ASSERT_TRUE(i == 0 ? prof_elem_end_tangent(e, &t) : prof_elem_start_tangent(e, &t));
    pt2_unit(&t, &t);
    expect_pt(t, 0, 1);
  }
  EXPECT_EQ(elem_at(p, 0)->curve->type, CRV_ARC);
  EXPECT_EQ(elem_at(p, 4)->curve->type, CRV_ARC);
  PT2 s;
  prof_start_point(p, &s);
  expect_pt(s, 0.5, -0.75);  // quarter circle about (0.5, -0.25)
  prof_free(p);
}

TEST(Lead, LeadCrossingTheProfileIsCutBackToTheCrossing) {
  // The pass comes back across its own lead-in line: the lead starts at the crossing.
  PROFILE* p = polyline({{0, 0}, {5, 0}, {5, -3}, {-1, -3}, {-1, 1}});
  ASSERT_EQ(lead_add(p, LEAD_TANGENT, 2, 0, nullptr, nullptr, 1, nullptr), 1);
  PT2 s, e;
  prof_start_point(p, &s);
  prof_end_point(p, &e);
  expect_pt(s, -1, 0);
  expect_pt(e, -1, 3);
  prof_free(p);
}

TEST(Lead, ClosedFormEntersAtTheNearPointAndOverlapsToTheExitElement) {
  struct Case {
    bool near;
    int out;  // index of the exit element in the original loop, -1 none
    int elements;
    PT2 start, end;
  };
  const Case cases[] = {
      {true, -1, 7, {11, 4}, {11, 6}},     // enter and leave at (10, 5)
      {true, 1, 8, {11, 4}, {11, 11}},     // overlap through the rest of the entry side
      {true, 2, 9, {11, 4}, {-1, 11}},     // and through the next side
      {false, -1, 6, {11, -1}, {11, -1}},  // at the start of the entry element
      {false, 0, 6, {11, -1}, {11, -1}},   // the element ending the loop: no overlap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "near " << c.near << " out " << c.out);
    PROFILE* p = polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    ASSERT_TRUE(p->closed);
    PT2 near = {12, 5};
    PROF_ELEM* in = elem_at(p, 1);
    PROF_ELEM* out = c.out < 0 ? nullptr : elem_at(p, c.out);
    ASSERT_EQ(lead_add(p, LEAD_ARC, 1, 0, in, out, 1, c.near ? &near : nullptr), 1);
    EXPECT_EQ(dml_count(p->elements), c.elements);
    // Open unless both leads happen to end at one point (lens of two arcs at a corner).
    EXPECT_EQ(prof_update_closed(p) != 0, c.start.x == c.end.x && c.start.y == c.end.y);
    PT2 s, e;
    prof_start_point(p, &s);
    prof_end_point(p, &e);
    expect_pt(s, c.start.x, c.start.y);
    expect_pt(e, c.end.x, c.end.y);
    expect_connected(p);
    prof_free(p);
  }
}

TEST(Lead, ClosedProfileWithoutEntryElementTakesTheOpenForm) {
  PROFILE* p = polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
  PROFILE* other = polyline({{0, 0}, {1, 0}});
  ASSERT_EQ(lead_add(p, LEAD_SQUARE, 1, 0, nullptr, nullptr, 1, nullptr), 1);
  PT2 s;
  prof_start_point(p, &s);
  expect_pt(s, 0, -1);
  // An entry element of another profile leaves the loop as it is.
  PROFILE* q = polyline({{0, 0}, {10, 0}, {10, 10}, {0, 0}});
  ASSERT_EQ(lead_add(q, LEAD_SQUARE, 1, 0, prof_first(other), nullptr, 1, nullptr), 1);
  EXPECT_EQ(dml_count(q->elements), 3);
  prof_free(p);
  prof_free(q);
  prof_free(other);
}

}  // namespace
