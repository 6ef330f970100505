/*
 * Checks the tolerance, angle, vector, box, plane and transform helpers against values worked out
 * by hand. Two global tolerances stand behind many of the results: a general one, 1e-6 by default,
 * and a length tolerance kept at ten times that. Inputs such as 0.9e-5 and 1.1e-5 sit on either
 * side of the length tolerance, so these tests hold only while the defaults are in force. Results
 * come back through pointer arguments, and several helpers return 1 or 0 to say whether they could
 * produce one.
 */
#include "geometry/geo_vec.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(GeoTol, SetKeepsRatioAndRestores) {
  EXPECT_DOUBLE_EQ(geo_get_tol(), 1e-6);
  {
    // Setting the general tolerance moves the length tolerance with it, here to 1e-6, so the ratio
    // stays 10. Both return to their old values when the scope object is destroyed at the closing
    // brace.
    GeoTolScope scope(1e-7);
    EXPECT_DOUBLE_EQ(g_geo_len_tol, 1e-6);
    EXPECT_DOUBLE_EQ(geo_tol_ratio(), 10.0);
  }
  EXPECT_DOUBLE_EQ(g_geo_tol, 1e-6);
  EXPECT_DOUBLE_EQ(g_geo_len_tol, 1e-5);
}

TEST(GeoAngle, SnapsToAxesByLengthTolerance) {
  struct Case {
    double y, x, want;
  } cases[] = {
      {0.5e-5, -3, GEO_PI},
      {-1, 0, GEO_THREE_HALF_PI},
      {1, 0, GEO_HALF_PI},
      {0, 0, 0},
      {0, 2, 0},
      {1, 1, GEO_PI / 4},
      {-1, -1, 5 * GEO_PI / 4},
  };
  for (const auto& c : cases) EXPECT_NEAR(geo_angle(c.y, c.x), c.want, 1e-12) << c.y << "," << c.x;
  // Just below the positive x axis: a tiny negative angle, not one near 2pi.
  double a = geo_angle(-2e-5, 100);
  EXPECT_LT(a, 0);
  EXPECT_NEAR(a, -2e-7, 1e-12);
}

TEST(Pt2, UnitCoincideParallel) {
  PT2 out = {7, 7};
  PT2 tiny = {1e-7, 1e-7};
  EXPECT_EQ(pt2_unit(&tiny, &out), 0);
  EXPECT_EQ(out.x, 7);
  // Squaring these components would overflow a double, so the length has to be found without
  // forming 9e400.
  PT2 big = {3e200, 4e200};
  ASSERT_EQ(pt2_unit(&big, &out), 1);
  EXPECT_NEAR(out.x, 0.6, 1e-15);
  EXPECT_NEAR(out.y, 0.8, 1e-15);

  PT2 o = {0, 0}, near = {0.9e-5, 0.9e-5}, far = {1.1e-5, 0};
  EXPECT_EQ(pt2_coincide(&o, &near), 1);  // per axis, not Euclidean
  EXPECT_EQ(pt2_coincide(&o, &far), 0);

  PT2 a = {1, 2}, b = {-2, -4}, c = {1, 2.001}, z = {0, 0};
  EXPECT_EQ(pt2_parallel(&a, &b), 1);
  EXPECT_EQ(pt2_parallel(&a, &c), 0);
  // A zero vector counts as parallel to anything, so a result of 1 does not prove that both
  // vectors have a direction.
  EXPECT_EQ(pt2_parallel(&a, &z), 1);
}

TEST(Pt2, ProjectionAndChordCoordinates) {
  PT2 p0 = {0, 0}, p1 = {2, 0}, q = {1, 1}, foot;
  EXPECT_DOUBLE_EQ(pt2_project_param(&p0, &p1, &q, &foot), 0.5);
  EXPECT_DOUBLE_EQ(foot.x, 1);
  EXPECT_DOUBLE_EQ(foot.y, 0);
  double along, across;
  pt2_chord_coords(&p0, &p1, &q, &along, &across);
  EXPECT_DOUBLE_EQ(along, 0.5);
  EXPECT_DOUBLE_EQ(across, 0.5);  // left of the chord is positive
  PT2 r, c = {1, 1};
  PT2 p = {2, 1};
  pt2_rotate_about(&p, &c, GEO_HALF_PI, &r);
  EXPECT_NEAR(r.x, 1, 1e-15);
  EXPECT_NEAR(r.y, 2, 1e-15);
}

TEST(Box2, ExtendAndOverlapMargins) {
  BOX2 b;
  PT2 o = {0, 0}, p = {2, -1};
  box2_from_pt(&b, &o);
  box2_extend(&b, &p);
  EXPECT_EQ(b.xmin, 0);
  EXPECT_EQ(b.ymin, -1);
  EXPECT_EQ(b.xmax, 2);
  EXPECT_EQ(b.ymax, 0);

  BOX2 u = {0, 0, 1, 1}, touching = {1.000009, 0, 2, 1}, apart = {1.00002, 0, 2, 1};
  EXPECT_EQ(box2_overlap(&u, &touching), 1);
  EXPECT_EQ(box2_overlap(&u, &apart), 0);
  EXPECT_EQ(box2_overlap_by(&u, &apart, 1e-4), 1);
  BOX2 c;
  // A null centre stands for the origin, and the sign of a size is dropped: width -2 still gives
  // xmin = -1. The sizes are full extents, halved on each side.
  box2_from_centre(&c, nullptr, -2, 4);
  EXPECT_EQ(c.xmin, -1);
  EXPECT_EQ(c.ymax, 2);
}

TEST(Pt3, PlaneAndFrame) {
  PT3 a = {0, 0, -5}, b = {1, 0, -5}, c = {0, 1, -5}, n;
  double d;
  ASSERT_EQ(pt3_plane_3pt(&a, &b, &c, &n, &d), 1);
  // The order a, b, c would give the normal +z with d = -5; the normal is flipped so that d is not
  // negative.
  EXPECT_NEAR(n.z, -1, 1e-15);
  EXPECT_NEAR(d, 5, 1e-15);
  PT3 col = {2, 0, -5};
  EXPECT_EQ(pt3_plane_3pt(&a, &b, &col, &n, &d), 0);

  struct Case {
    PT3 n, u, v;
  } frames[] = {
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
  };
  for (auto f : frames) {
    PT3 u, v;
    ASSERT_EQ(pt3_frame(&f.n, &u, &v), 1);
    EXPECT_NEAR(pt3_dist(&u, &f.u), 0, 1e-15);
    EXPECT_NEAR(pt3_dist(&v, &f.v), 0, 1e-15);
  }
  // A tilted normal still gives a right-handed orthonormal frame.
  PT3 t = {1, 2, 3}, u, v, w;
  // The call also scales t to unit length in place: w, the product of two unit vectors, could not
  // equal (1, 2, 3) otherwise.
  ASSERT_EQ(pt3_frame(&t, &u, &v), 1);
  EXPECT_NEAR(pt3_length(&u), 1, 1e-12);
  EXPECT_NEAR(pt3_dot(&u, &t), 0, 1e-12);
  pt3_cross(&u, &v, &w);
  EXPECT_NEAR(pt3_dist(&w, &t), 0, 1e-12);
}

TEST(Pt3, RotationAboutAxis) {
  PT3 p = {2, 0, 5}, ap = {1, 0, 0}, dir = {0, 0, 10}, out;
  pt3_rotate_about_axis(&p, &ap, &dir, 0, 1, &out);  // +90 degrees looking down +z
  EXPECT_NEAR(out.x, 1, 1e-15);
  EXPECT_NEAR(out.y, 1, 1e-15);
  EXPECT_NEAR(out.z, 5, 1e-15);
}

TEST(Pt3, Planarity) {
  // Feeds points one at a time. The state climbs from 0 to 1 for a single point, 2 for a line, 3
  // for a plane and 4 once a point leaves that plane; store, n, d and state carry the progress
  // between steps and must outlive the loop.
  auto run = [](std::initializer_list<PT3> pts, PT3* n, double* d) {
    PT3 store[2];
    int state = 0;
    for (PT3 p : pts) pt3_planarity_step(&p, store, n, d, &state);
    return state;
  };
  PT3 n;
  double d;
  EXPECT_EQ(run({{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {0, 1, 5}}, &n, &d), 3);
  EXPECT_NEAR(n.z, 1, 1e-15);
  EXPECT_NEAR(d, 5, 1e-15);
  EXPECT_EQ(run({{0, 0, -5}, {1, 0, -5}, {1, 1, -5}, {0, 1, -5}}, &n, &d), 3);
  EXPECT_NEAR(n.z, -1, 1e-15);
  EXPECT_NEAR(d, 5, 1e-15);
  EXPECT_EQ(run({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, &n, &d), 2);
  EXPECT_EQ(run({{0, 0, 0}, {0, 0, 0}}, &n, &d), 1);
  EXPECT_EQ(run({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, &n, &d), 4);
}

XFORM3 rot_z(double a, double tx) {
  XFORM3 m;
  xf3_identity(&m);
  m.m[0][0] = std::cos(a);
  m.m[0][1] = -std::sin(a);
  m.m[1][0] = std::sin(a);
  m.m[1][1] = std::cos(a);
  m.m[0][3] = tx;
  return m;
}

TEST(Xform3, ComposeOrderAndAliasing) {
  XFORM3 a = rot_z(GEO_HALF_PI, 0), b = rot_z(0, 3), ab, alias = a;
  xf3_compose(&a, &b, &ab);  // rotate, then translate
  PT3 p = {1, 0, 0}, r;
  xf3_apply(&p, &ab, &r);
  EXPECT_NEAR(r.x, 3, 1e-15);
  EXPECT_NEAR(r.y, 1, 1e-15);
  xf3_compose(&alias, &b, &alias);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(alias.m[i][j], ab.m[i][j]);
  XFORM3 first = b;
  // Both in-place forms take the later transform first, the reverse of xf3_compose, and differ
  // only in which argument receives the result. Each target therefore starts as a copy that is
  // overwritten.
  xf3_compose_to_first(&first, &a);  // a then b
  XFORM3 second = a;
  xf3_compose_to_second(&b, &second);  // a then b
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) {
      EXPECT_NEAR(first.m[i][j], ab.m[i][j], 1e-15);
      EXPECT_NEAR(second.m[i][j], ab.m[i][j], 1e-15);
    }
  EXPECT_EQ(xf3_is_similarity(&ab), 1);
  XFORM3 shear = ab;
  shear.m[0][1] += 0.5;
  EXPECT_EQ(xf3_is_similarity(&shear), 0);
}

}  // namespace
