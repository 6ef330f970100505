// Joining consecutive line and arc elements, biarcs and the bilinear solver.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "geometry/join.h"
#include "isect_fixtures.h"

using namespace isect_fx;

namespace {

// End point of an element at its joining side and the unit tangent in chain direction.
struct End {
  PT2 p, t;
};

End end_of(const CURVE2* c, bool at_end, int dir) {
  CURVE_PARM parm{at_end ? c->end.t : c->start.t, 0};
  End e;
  cv2_eval_tan(c, &parm, &e.p, &e.t);
  double l = std::hypot(e.t.x, e.t.y);
  e.t = {dir * e.t.x / l, dir * e.t.y / l};
  return e;
}

// The joining end of the first element (+1: its end) and of the second (+1: its start).
End join_end_first(const CURVE2* c, int dir) { return end_of(c, dir == 1, dir); }
End join_end_second(const CURVE2* c, int dir) { return end_of(c, dir != 1, dir); }
End far_end_first(const CURVE2* c, int dir) { return end_of(c, dir != 1, dir); }
End far_end_second(const CURVE2* c, int dir) { return end_of(c, dir == 1, dir); }

double dist(const PT2& a, const PT2& b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

TEST(Join, LineLine) {
  struct Case {
    const char* name;
    Curve a, b;
    PT2 j;
  };
  Case cases[] = {
      {"extend both", line(0, 0, 0.8, 0), line(1, 0.3, 1, 2), {1, 0}},
      {"trim both", line(0, 0, 1.3, 0), line(1, -0.4, 1, 2), {1, 0}},
      // sine 0.005: the point dividing the far ends in the ratio of the lengths
      {"nearly collinear", line(0, 0, 1, 0), line(1, 0, 1 + 2 * std::cos(0.005), 2 * std::sin(0.005)),
       {(1 + 2 * std::cos(0.005)) / 3, 2 * std::sin(0.005) / 3}},
      {"turn back", line(0, 0, 2, 0), line(2.2, 0, 1, 0), {2.1, 0}},
  };
  for (Case& c : cases) {
    End fa = far_end_first(c.a.get(), 1), fb = far_end_second(c.b.get(), 1);
    ASSERT_EQ(cv2_join_ends(c.a.get(), 1, c.b.get(), 1), 1) << c.name;
    End ja = join_end_first(c.a.get(), 1), jb = join_end_second(c.b.get(), 1);
    EXPECT_NEAR(dist(ja.p, c.j), 0, 1e-9) << c.name;
    EXPECT_NEAR(dist(jb.p, c.j), 0, 1e-9) << c.name;
    EXPECT_NEAR(dist(far_end_first(c.a.get(), 1).p, fa.p), 0, 1e-12) << c.name;
    EXPECT_NEAR(dist(far_end_second(c.b.get(), 1).p, fb.p), 0, 1e-12) << c.name;
  }
}

TEST(Join, LineArcAndArcLine) {
  // The line's extension crosses the arc's circle twice: the crossing nearer the ends.
  Curve l = line(-3, 0.5, -1.5, 0.5), a = arc_polar(0, 0, 1, GEO_PI * 0.9, -GEO_PI * 0.7);
  End far = far_end_second(a.get(), 1);
  ASSERT_EQ(cv2_join_ends(l.get(), 1, a.get(), 1), 1);
  End jl = join_end_first(l.get(), 1), ja = join_end_second(a.get(), 1);
  EXPECT_NEAR(dist(jl.p, ja.p), 0, 1e-9);
  EXPECT_NEAR(jl.p.x, -std::sqrt(0.75), 1e-9);
  End far2 = far_end_second(a.get(), 1);
  EXPECT_NEAR(dist(far.p, far2.p), 0, 1e-9);
  EXPECT_NEAR(dist(far.t, far2.t), 0, 1e-9);
  EXPECT_DOUBLE_EQ(a->start.t, 0);
  EXPECT_DOUBLE_EQ(a->end.t, 1);

  // The same join with the chain reversed: arc first and line second, both used backwards.
  Curve l2 = line(-3, 0.5, -1.5, 0.5), a2 = arc_polar(0, 0, 1, GEO_PI * 0.9, -GEO_PI * 0.7);
  ASSERT_EQ(cv2_join_ends(a2.get(), -1, l2.get(), -1), 1);
  End j1 = join_end_first(a2.get(), -1), j2 = join_end_second(l2.get(), -1);
  EXPECT_NEAR(dist(j1.p, j2.p), 0, 1e-9);
  EXPECT_NEAR(dist(j1.p, jl.p), 0, 1e-9);

  // Tangent continuation with a gap: the join stays smooth.
  Curve t = line(-2, 1, -0.1, 1), q = arc_polar(0, 0, 1, GEO_HALF_PI, -GEO_HALF_PI);
  ASSERT_EQ(cv2_join_ends(t.get(), 1, q.get(), 1), 1);
  End e1 = join_end_first(t.get(), 1), e2 = join_end_second(q.get(), 1);
  EXPECT_NEAR(dist(e1.p, e2.p), 0, 1e-9);
  EXPECT_NEAR(dist(e1.t, e2.t), 0, 1e-6);
}

TEST(Join, ArcFirstWithDirectionMinusOneKeepsItsEnd) {
  Curve a = arc_polar(0, 0, 1, 0, 1.5), b = arc_polar(0.3, -1.6, 1.2, 2.5, -1);
  // a runs against its own direction: its start joins and its end is kept.
  End far = far_end_first(a.get(), -1);
  ASSERT_EQ(cv2_join_ends(a.get(), -1, b.get(), 1), 1);
  End far2 = far_end_first(a.get(), -1);
  EXPECT_NEAR(dist(far.p, far2.p), 0, 1e-9);
  EXPECT_NEAR(dist(far.t, far2.t), 0, 1e-9);
  End j1 = join_end_first(a.get(), -1), j2 = join_end_second(b.get(), 1);
  EXPECT_NEAR(dist(j1.p, j2.p), 0, 1e-9);
  EXPECT_DOUBLE_EQ(a->start.t, 0);
  EXPECT_DOUBLE_EQ(a->end.t, 1);
}

TEST(Join, PointCircleCannotBeJoined) {
  Curve l = line(-3, 0, -1, 0);
  PT2 c{0, 0};
  Curve pc(cv2_new_circle(&c, 1e-7));
  cv2_set_end_t(pc.get(), 1);
  ARC2 before = *static_cast<ARC2*>(pc->geometry);
  EXPECT_EQ(cv2_join_ends(l.get(), 1, pc.get(), 1), 0);
  EXPECT_EQ(static_cast<ARC2*>(pc->geometry)->bulge, before.bulge);
}

TEST(Join, BiarcRecoversTrueBiarcsOfEveryShapeAndDirection) {
  // Two arcs that meet tangentially at J0, S-shaped or turning the same way, each element
  // used in either direction; the join ends are pulled back along the arcs so that they
  // no longer meet. The join must find a smooth junction near J0 and keep the far ends.
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0, 1);
  int done = 0, smooth = 0;
  for (int k = 0; k < 400; ++k) {
    double r1 = 0.5 + 2 * u(rng), r2 = 0.5 + 2 * u(rng);
    double sw1 = 0.3 + 1.2 * u(rng), sw2 = 0.3 + 1.2 * u(rng);
    bool s_shape = k % 2 == 0;
    int turn1 = u(rng) < 0.5 ? 1 : -1, turn2 = s_shape ? -turn1 : turn1;
    if (!s_shape && std::fabs(r1 - r2) < 0.2) continue;  // nearly one circle
    int dir1 = (k / 2) % 2 ? 1 : -1, dir2 = (k / 4) % 2 ? 1 : -1;
    // Chain: P --arc1--> J0 --arc2--> Q, heading along +x at J0 = origin.
    PT2 j0{0, 0};
    PT2 c1{0, turn1 * r1}, c2{0, turn2 * r2};
    double a1 = std::atan2(j0.y - c1.y, j0.x - c1.x), a2 = std::atan2(j0.y - c2.y, j0.x - c2.x);
    // Arc 1 stops short of J0 by the angle g; arc 2 starts g past J0 when both turn the
    // same way and g before it for an S, so the two join tangents straddle J0's tangent.
    const double g = 0.02, sg = s_shape ? -1 : 1;
    Curve e1 = arc_polar(c1.x, c1.y, r1, a1 - turn1 * sw1, turn1 * (sw1 - g));
    Curve e2 = arc_polar(c2.x, c2.y, r2, a2 + sg * turn2 * g, turn2 * (sw2 - sg * g));
    if (dir1 == -1) cv2_reverse(e1.get());
    if (dir2 == -1) cv2_reverse(e2.get());
    End f1 = far_end_first(e1.get(), dir1), f2 = far_end_second(e2.get(), dir2);
    ASSERT_EQ(cv2_join_ends(e1.get(), dir1, e2.get(), dir2), 1);
    ++done;
    End j1 = join_end_first(e1.get(), dir1), j2 = join_end_second(e2.get(), dir2);
    EXPECT_NEAR(dist(j1.p, j2.p), 0, 1e-9) << k;
    End g1 = far_end_first(e1.get(), dir1), g2 = far_end_second(e2.get(), dir2);
    EXPECT_NEAR(dist(f1.p, g1.p), 0, 1e-9) << k;
    EXPECT_NEAR(dist(f2.p, g2.p), 0, 1e-9) << k;
    EXPECT_NEAR(dist(f1.t, g1.t), 0, 1e-9) << k;
    EXPECT_NEAR(dist(f2.t, g2.t), 0, 1e-9) << k;
    if (dist(j1.t, j2.t) < 1e-9 && dist(j1.p, j0) < 1e-6) ++smooth;
  }
  EXPECT_GT(done, 300);
  EXPECT_EQ(smooth, done);
}

TEST(Join, ArcsWhoseEndsMeetStayInPlace) {
  // Arcs whose join ends already coincide keep their junction there and their shape, in
  // whichever direction they run: the tangent cases would otherwise go to the biarc, whose
  // junction can land far along the arcs.
  struct Case {
    const char* name;
    double r1, sw1, r2, sw2;
    int turn1, turn2;
    double gap;  // along the second arc's tangent, within the coincidence tolerance
  };
  const Case cases[] = {
      {"same sense, meeting", 2, 1, 0.5, 1.2, 1, 1, 0},
      {"S shape, meeting", 1.5, 0.8, 1, 1, 1, -1, 0},
      {"corner arc after a nearly straight arc", 2e5, 5e-5, 3, 1.5, -1, -1, 0},
      {"same sense, a rounding apart", 2, 1, 0.5, 1.2, -1, -1, 3e-6},
      {"one circle, meeting", 1, 0.7, 1, 0.9, 1, 1, 0},
  };
  for (const Case& c : cases) {
    for (int dirs = 0; dirs < 4; ++dirs) {
      const int dir1 = dirs & 1 ? -1 : 1, dir2 = dirs & 2 ? -1 : 1;
      // Chain P --arc1--> origin --arc2--> Q, heading along +x at the origin.
      PT2 c1{0, c.turn1 * c.r1}, c2{c.gap, c.turn2 * c.r2};
      double a1 = std::atan2(-c1.y, -c1.x), a2 = std::atan2(-c2.y, c.gap - c2.x);
      Curve e1 = arc_polar(c1.x, c1.y, c.r1, a1 - c.turn1 * c.sw1, c.turn1 * c.sw1);
      Curve e2 = arc_polar(c2.x, c2.y, c.r2, a2, c.turn2 * c.sw2);
      if (dir1 == -1) cv2_reverse(e1.get());
      if (dir2 == -1) cv2_reverse(e2.get());
      End f1 = far_end_first(e1.get(), dir1), f2 = far_end_second(e2.get(), dir2);
      PT2 m1, m2;
      CURVE_PARM h1{(e1->start.t + e1->end.t) / 2, 0}, h2{(e2->start.t + e2->end.t) / 2, 0};
      cv2_eval(e1.get(), &h1, &m1);
      cv2_eval(e2.get(), &h2, &m2);
      ASSERT_EQ(cv2_join_ends(e1.get(), dir1, e2.get(), dir2), 1) << c.name << dirs;
      End j1 = join_end_first(e1.get(), dir1), j2 = join_end_second(e2.get(), dir2);
      EXPECT_NEAR(dist(j1.p, j2.p), 0, 1e-9) << c.name << dirs;
      EXPECT_LE(dist(j1.p, {0, 0}), 1e-5) << c.name << dirs;
      EXPECT_NEAR(dist(far_end_first(e1.get(), dir1).p, f1.p), 0, 1e-9) << c.name << dirs;
      EXPECT_NEAR(dist(far_end_second(e2.get(), dir2).p, f2.p), 0, 1e-9) << c.name << dirs;
      // The middles stay on the old arcs within the size of the move.
      PT2 n1, n2;
      CURVE_PARM k{0.5, 0};
      cv2_eval(e1.get(), &k, &n1);
      cv2_eval(e2.get(), &k, &n2);
      EXPECT_LE(dist(n1, m1), 1e-5) << c.name << dirs;
      EXPECT_LE(dist(n2, m2), 1e-5) << c.name << dirs;
    }
  }
}

TEST(Join, BilinearSolver) {
  // x y - 2 = 0 and x - y + 1 = 0: x = 1, y = 2 (the other root is negative).
  double x[2], y[2];
  ASSERT_EQ(geo_solve_bilinear(1, 0, 0, -2, 1, -1, 1, x, y), 1);
  EXPECT_NEAR(x[0], 1, 1e-12);
  EXPECT_NEAR(y[0], 2, 1e-12);
  // x y - 1 = 0 and x + y - 2.5 = 0: (0.5, 2) and (2, 0.5).
  ASSERT_EQ(geo_solve_bilinear(1, 0, 0, -1, 1, 1, -2.5, x, y), 2);
  EXPECT_NEAR(x[0] * y[0], 1, 1e-12);
  EXPECT_NEAR(x[1] * y[1], 1, 1e-12);
  EXPECT_EQ(geo_solve_bilinear(1, 0, 0, -1, 0, 0, 1, x, y), 0);
}
