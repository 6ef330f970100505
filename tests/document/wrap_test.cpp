// Wrap and unwrap: each strip folds onto its side face about the face's top edge, curves
// outside the strips stay, and unwrapping gives every curve back.
#include "document/wrap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "document/entity_kinds.h"
#include "document/entity_ops.h"
#include "geometry/curve3.h"
#include "geometry/cv3_ops.h"

namespace {

// Top corner (10, 20, 5), 40 x 30, 8 high: strips 8 wide.
const StockDim kStock{10, 20, 5, 40, 30, 8};

// Holds the store and the list that a test hands to the wrap functions; both refer to the same
// entities. Copying is disabled because a second Curves would free the same list and store again.
struct Curves {
  ENTITY_STORE store{};
  DML_LIST* list = dml_create();

  Curves() {
    es_init(&store);
    es_register_curves(&store);
    es_register_points(&store);
  }
  ~Curves() {
    dml_free(list);
    es_free(&store);
  }
  Curves(const Curves&) = delete;
  Curves& operator=(const Curves&) = delete;

  // The plane flags are worked out from the curve's geometry, since unwrapping later selects
  // curves by them. Visible and selected are set so that a test can see whether wrapping keeps
  // flags it has no business with.
  ENTITY* add(CURVE3* c) {
    ENTITY* e = ent_new(ENT_CURVE, c);
    int plane = 0;
    curve_plane_flags(c, &plane);
    e->flags = ENT_VISIBLE | ENT_SELECTED | plane;
    es_add(&store, e);
    dml_append(list, e);
    return e;
  }
  ENTITY* line(PT3 a, PT3 b) { return add(cv3_new_line(&a, &b)); }
  ENTITY* arc(PT3 a, PT3 m, PT3 b) { return add(cv3_new_arc_3pt(&a, &m, &b)); }
  ENTITY* circle(PT3 c, double r) {
    const PT3 up{0, 0, 1};
    return add(cv3_new_circle(&c, r, &up));
  }
};

const CURVE3* curve(const ENTITY* e) { return static_cast<const CURVE3*>(e->data); }

// Points at eight parameters along the curve.
std::vector<PT3> samples(const ENTITY* e) {
  const CURVE3* c = curve(e);
  std::vector<PT3> pts;
  // Both ends are included, so i / 8 gives nine points. The parameters are spaced evenly, and the
  // point at one index before and after a wrap therefore belongs to the same parameter.
  for (int i = 0; i <= 8; ++i) {
    PT3 p;
    cv3_eval(c, c->start.t + (c->end.t - c->start.t) * i / 8, &p);
    pts.push_back(p);
  }
  return pts;
}

bool near(const PT3& a, const PT3& b, double tol) {
  return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

// A point's distance outside the face's edge becomes its depth below the stock's top, and its
// position along the edge stays. In the left strip, x = 2 is 8 outside x = 10, so it lands at x =
// 10, z = 5 - 8 = -3.
TEST(Wrap, EachStripFoldsOntoItsFace) {
  struct Case {
    const char* name;
    PT3 a, b;          // a line across the strip, from its outer edge to the face's top edge
    PT3 wa, wb;        // where it lands
    int plane;         // plane flags after wrapping
  };
  const Case cases[] = {
      {"left", {2, 20, 5}, {10, 20, 5}, {10, 20, -3}, {10, 20, 5}, ENT_PLANE_XZ | ENT_PLANE_YZ},
      {"right", {58, 30, 5}, {50, 30, 5}, {50, 30, -3}, {50, 30, 5}, ENT_PLANE_XZ | ENT_PLANE_YZ},
      {"front", {15, 12, 5}, {15, 20, 5}, {15, 20, -3}, {15, 20, 5}, ENT_PLANE_XZ | ENT_PLANE_YZ},
      {"back", {45, 58, 5}, {45, 50, 5}, {45, 50, -3}, {45, 50, 5}, ENT_PLANE_XZ | ENT_PLANE_YZ},
      {"left, along the edge", {6, 22, 5}, {6, 48, 5}, {10, 22, 1}, {10, 48, 1},
       ENT_PLANE_YZ | ENT_PLANE_XY},
      {"front, along the edge", {12, 16, 5}, {48, 16, 5}, {12, 20, 1}, {48, 20, 1},
       ENT_PLANE_XZ | ENT_PLANE_XY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Curves k;
    ENTITY* e = k.line(c.a, c.b);
    ASSERT_EQ(wrap_entities(&kStock, k.list, nullptr), 1);
    PT3 s, t;
    cv3_start_pt(curve(e), &s);
    cv3_end_pt(curve(e), &t);
    EXPECT_TRUE(near(s, c.wa, 1e-12)) << s.x << " " << s.y << " " << s.z;
    EXPECT_TRUE(near(t, c.wb, 1e-12)) << t.x << " " << t.y << " " << t.z;
    // The flags must follow the new position. A line across the left strip ends up with constant x
    // and constant y, which gives YZ and XZ; one along the edge has constant x and z, which gives
    // YZ and XY.
    EXPECT_EQ(e->flags & ENT_PLANE_MASK, c.plane);
    EXPECT_EQ(e->flags & (ENT_VISIBLE | ENT_SELECTED | ENT_REDRAW),
              ENT_VISIBLE | ENT_SELECTED | ENT_REDRAW);
  }
}

// A curve is wrapped when the whole of it lies in one strip at the height of the stock's top. The
// corner line is outside x = 10 and also outside y = 20, so it belongs to neither the left nor the
// front strip.
TEST(Wrap, CurvesOutsideTheStripsStay) {
  Curves k;
  ENTITY* into_top = k.line({4, 30, 5}, {12, 30, 5});         // reaches over the top face
  ENTITY* corner = k.line({4, 14, 5}, {8, 18, 5});            // beside both strips
  ENTITY* below = k.line({4, 30, 4}, {8, 30, 4});             // under the strip's plane
  ENTITY* on_top = k.circle({30, 35, 5}, 3);                  // on the top face
  const PT3 at{6, 30, 5};
  ENTITY* marker = ent_new(ENT_POINT, point_marker_new(&at, 0.5));  // not a curve
  es_add(&k.store, marker);
  dml_append(k.list, marker);
  ENTITY* inside = k.line({4, 30, 5}, {10 + 1e-7, 30, 5});    // within the tolerance

  const BOX3 before = curve(into_top)->box;
  DML_LIST* rest = dml_create();
  // The result is 1 although five entities are not wrapped: leaving an entity alone is no failure,
  // it just goes to rest.
  ASSERT_EQ(wrap_entities(&kStock, k.list, rest), 1);
  EXPECT_EQ(curve(into_top)->box.zmin, before.zmin);
  EXPECT_EQ(curve(into_top)->box.xmax, before.xmax);
  std::vector<ENTITY*> got;
  for (DML_NODE* n = dml_first(rest); n; n = dml_next(n))
    got.push_back(static_cast<ENTITY*>(dml_record(n)));
  // The pointers themselves are compared, in list order, so rest must keep the order of the input
  // and must not contain the wrapped line.
  EXPECT_EQ(got, (std::vector<ENTITY*>{into_top, corner, below, on_top, marker}));
  // The line starts at x = 4, which is 6 outside the face, so its lowest point is z = 5 - 6 = -1.
  EXPECT_LT(curve(inside)->box.zmin, 0);
  dml_free(rest);
}

TEST(Wrap, WrapThenUnwrapGivesEveryCurveBack) {
  Curves k;
  // Lines, arcs and circles in all four strips.
  k.line({2, 22, 5}, {9, 47, 5});
  k.arc({3, 30, 5}, {6, 33, 5}, {9, 30, 5});
  k.circle({6, 40, 5}, 1.5);
  k.line({51, 21, 5}, {57, 21, 5});
  k.arc({52, 45, 5}, {55, 48, 5}, {52, 49, 5});
  k.line({11, 13, 5}, {49, 19, 5});
  k.circle({30, 16, 5}, 2);
  k.arc({20, 52, 5}, {25, 56, 5}, {30, 52, 5});
  std::vector<std::vector<PT3>> before;
  std::vector<int> flags_before;
  for (DML_NODE* n = dml_first(k.list); n; n = dml_next(n)) {
    auto* e = static_cast<ENTITY*>(dml_record(n));
    before.push_back(samples(e));
    // Redraw is added to the expected flags because moving a curve sets it. The other flags,
    // planes included, have to return to what they were.
    flags_before.push_back(e->flags | ENT_REDRAW);
  }

  ASSERT_EQ(wrap_entities(&kStock, k.list, nullptr), 1);
  // Every curve now lies on a side face, between the stock's top and bottom.
  for (DML_NODE* n = dml_first(k.list); n; n = dml_next(n)) {
    auto* e = static_cast<ENTITY*>(dml_record(n));
    const BOX3& b = curve(e)->box;
    EXPECT_GE(b.zmin, kStock.z - kStock.sz - 1e-9);
    EXPECT_LE(b.zmax, kStock.z + 1e-9);
    EXPECT_TRUE(e->flags & (ENT_PLANE_XZ | ENT_PLANE_YZ));
    const bool on_face = std::fabs(b.xmin - b.xmax) < 1e-9 || std::fabs(b.ymin - b.ymax) < 1e-9;
    EXPECT_TRUE(on_face);
  }
  // The first line ended at (9, 47, 5), 1 outside the left face, so it now ends 1 below the top.
  const PT3 first_end = samples(static_cast<ENTITY*>(dml_first_record(k.list))).back();
  EXPECT_TRUE(near(first_end, PT3{10, 47, 5 - 1}, 1e-12));

  ASSERT_EQ(unwrap_entities(&kStock, k.list, nullptr), 1);
  size_t i = 0;
  for (DML_NODE* n = dml_first(k.list); n; n = dml_next(n), ++i) {
    SCOPED_TRACE(i);
    auto* e = static_cast<ENTITY*>(dml_record(n));
    const std::vector<PT3> after = samples(e);
    // Points are compared parameter by parameter, so a curve that came back with its direction
    // reversed would fail too.
    for (size_t j = 0; j < after.size(); ++j)
      EXPECT_TRUE(near(after[j], before[i][j], g_geo_len_tol)) << j;
    EXPECT_EQ(e->flags, flags_before[i]);
  }
}

// Lying on the left face is not enough: with its plane flags cleared the line stays where it is,
// and the call still returns 1. Once marked YZ it unfolds, and its start, 5 below the top at z =
// 0, moves to x = 10 - 5 = 5, z = 5.
TEST(Wrap, UnwrapTakesOnlyCurvesMarkedOnASideFace) {
  Curves k;
  ENTITY* e = k.line({10, 25, 0}, {10, 40, 2});  // on the left face
  ASSERT_TRUE(e->flags & ENT_PLANE_YZ);
  ent_set_plane_flags(e, 0);
  ASSERT_EQ(unwrap_entities(&kStock, k.list, nullptr), 1);
  EXPECT_EQ(curve(e)->box.xmin, 10);
  ent_set_plane_flags(e, ENT_PLANE_YZ);
  DML_LIST* rest = dml_create();
  ASSERT_EQ(unwrap_entities(&kStock, k.list, rest), 1);
  EXPECT_EQ(dml_count(rest), 0);
  PT3 s;
  cv3_start_pt(curve(e), &s);
  EXPECT_TRUE(near(s, PT3{5, 25, 5}, 1e-12));
  dml_free(rest);
}

// The axis must be a known one and the sense must be valid; 0 and 3 are refused as axes and 2 as a
// sense. A refused call returns 0 and leaves the curves unmoved, which the box check after the
// three calls shows.
TEST(Wrap, RotateRefusesOtherAxesAndSenses) {
  Curves k;
  ENTITY* e = k.line({0, 0, 0}, {1, 0, 0});
  const PT3 o{0, 0, 0};
  EXPECT_EQ(wrap_rotate_set(k.list, &o, 1, 0), 0);
  EXPECT_EQ(wrap_rotate_set(k.list, &o, 1, 3), 0);
  EXPECT_EQ(wrap_rotate_set(k.list, &o, 2, WRAP_AXIS_X), 0);
  EXPECT_EQ(curve(e)->box.xmax, 1);
  ASSERT_EQ(wrap_rotate_set(k.list, &o, 1, WRAP_AXIS_Y), 1);  // x turns into -z
  PT3 t;
  cv3_end_pt(curve(e), &t);
  EXPECT_TRUE(near(t, PT3{0, 0, -1}, 1e-15));
}

}  // namespace
