/*
 * Checks circular arcs in space, each held as two end points and a bulge vector, against shapes
 * with known answers and against the arc table of the fixture. A test builds an arc, from its ends
 * and a third value or through make_arc, then compares evaluation, measures, boxes, closest
 * points, sub-arcs and transforms with values worked out separately. Results come back through
 * pointers, so a return code is often asserted before the output is used. Parameters 0 to 1 run
 * along the arc and 1 to 2 along the complement, the rest of its circle. Tolerances for the table
 * arcs mostly grow with the radius.
 */
#include "geometry/arc3.h"

#include <gtest/gtest.h>

#include <cmath>

#include "curve3_fixture.h"

namespace {

using namespace curve3_fixture;

// The bulge is the tangent of a quarter of the sweep, so a bulge vector of length 1 gives 4 *
// atan(1) = pi, a half turn. The vector points to the side the arc passes on, here through (0, 1,
// 0).
ARC3 semicircle() {
  ARC3 a = {};
  PT3 p0 = P(1, 0, 0), p1 = P(-1, 0, 0), w = P(0, 1, 0);
  arc3_set(&p0, &p1, &w, &a);
  return a;
}

TEST(Arc3, SemicircleAndQuarterMeasures) {
  ARC3 s = semicircle();
  double w1, k;
  arc3_weights(&s, &w1, &k);
  EXPECT_NEAR(w1, 0, 1e-15);
  PT3 pt, n, c;
  arc3_eval(&s, 0.5, &pt, nullptr);
  EXPECT_TRUE(PtNear(pt, P(0, 1, 0), 1e-14));
  ASSERT_EQ(arc3_unit_normal(&s, &n), 1);
  EXPECT_TRUE(PtNear(n, P(0, 0, 1), 1e-14));
  EXPECT_NEAR(arc3_centre_radius(&s, &c), 1, 1e-14);
  EXPECT_TRUE(PtNear(c, P(0, 0, 0), 1e-14));
  EXPECT_NEAR(arc3_length(&s), GEO_PI, 1e-14);
  // Starts at a value the plane z = 0 cannot have, so the check below fails if arc3_plane leaves
  // dist unwritten. That function returns 0 for a proper arc and 1 for a straight one.
  double dist = -1;
  EXPECT_EQ(arc3_plane(&s, &n, &dist), 0);
  EXPECT_NEAR(dist, 0, 1e-15);

  ARC3 comp;
  ASSERT_EQ(arc3_complement(&s, &comp), 1);
  // The complement starts where the arc ends and passes on the other side of the chord. Its bulge
  // is the reciprocal of the arc's: 1 stays 1 here, and the quarter arc below goes from 0.41421356
  // to 2.41421356.
  EXPECT_TRUE(PtNear(comp.p0, P(-1, 0, 0), 0));
  EXPECT_TRUE(PtNear(comp.bulge_vec, P(0, -1, 0), 1e-15));

  ARC3 q = {};
  PT3 q0 = P(1, 0, 0), q1 = P(0, 1, 0), origin = P(0, 0, 0);
  ASSERT_EQ(arc3_set_centre(&q0, &q1, &origin, &q), 1);
  EXPECT_NEAR(arc3_bulge(&q), std::tan(GEO_PI / 8), 1e-12);
  ASSERT_EQ(arc3_complement(&q, &comp), 1);
  EXPECT_NEAR(arc3_bulge(&comp), 2.41421356, 1e-8);
  // The height is half the chord times the bulge: 0.7071 * 0.4142 = 0.2929, which is also 1 -
  // cos(45 degrees) on the unit circle.
  EXPECT_NEAR(arc3_height(&q), std::sqrt(2.0) / 2 * std::tan(GEO_PI / 8), 1e-12);
}

// Collinear points give a zero bulge vector, and a straight arc has no centre, radius or normal.
// Each query signals that in its own way (-1, nullptr, 0, or 1 from arc3_plane), so callers cannot
// test them all alike. The length still works and is the chord, 2.
TEST(Arc3, StraightArcsReportFailure) {
  ARC3 a = {};
  PT3 p0 = P(0, 0, 0), p1 = P(2, 0, 0), pm = P(1, 0, 0);
  arc3_3pt(&p0, &pm, &p1, &a);
  EXPECT_TRUE(PtNear(a.bulge_vec, P(0, 0, 0), 0));
  // The odd value (7, 7, 7) shows whether a failed arc3_centre_radius writes to its output.
  PT3 c = P(7, 7, 7), n;
  EXPECT_EQ(arc3_centre_radius(&a, &c), -1);
  EXPECT_TRUE(PtNear(c, P(7, 7, 7), 0));  // untouched
  EXPECT_EQ(arc3_centre(&a, &c), nullptr);
  EXPECT_EQ(arc3_unit_normal(&a, &n), 0);
  EXPECT_EQ(arc3_plane(&a, &n, nullptr), 1);
  EXPECT_DOUBLE_EQ(arc3_length(&a), 2);
  ARC3 comp;
  EXPECT_EQ(arc3_complement(&a, &comp), 0);
}

// Two ends and a centre fix an arc only if the centre is equally far from both ends and not on the
// chord, where no plane or side could be chosen. Of the two arcs that remain, the minor one is
// built.
TEST(Arc3, SetCentreRefusesBadCentres) {
  ARC3 a = {};
  PT3 p0 = P(1, 0, 0), p1 = P(-1, 0, 0);
  struct Case {
    PT3 centre;
    // Expected return of arc3_set_centre. For the centre (0, -1, 0) the radius is sqrt(2) and the
    // sweep 90 degrees, so the bulge is 0.414, below the 1 of a half turn.
    int ok;
  } cases[] = {
      {P(0, 0, 0), 0},       // on the chord: a semicircle cannot be built this way
      {P(0.01, -1, 0), 0},   // off the bisector
      {P(0, -1, 0), 1},      // minor arc on the far side of the centre: bulges to +y
      {P(0, 0, 2), 1},       // any direction perpendicular to the chord
  };
  for (const auto& c : cases) {
    EXPECT_EQ(arc3_set_centre(&p0, &p1, &c.centre, &a), c.ok);
    // A refused centre gives no new arc to measure, and a may still hold what it had before the
    // call.
    if (!c.ok) continue;
    PT3 centre;
    double r = arc3_centre_radius(&a, &centre);
    EXPECT_TRUE(PtNear(centre, c.centre, 1e-12));
    EXPECT_NEAR(r, pt3_dist(&p0, &c.centre), 1e-12);
    EXPECT_LT(arc3_bulge(&a), 1);  // minor
  }
}

// Every arc of the table: points on the circle, in its plane, at the angle the rational
// parametrisation puts them, with tangents and higher derivatives matching differences.
TEST(Arc3, RationalFormFollowsTheCircle) {
  for (const auto& c : arc_cases()) {
    SCOPED_TRACE(c.name);
    ARC3 a = make_arc(c.centre, c.r, c.start, c.sweep, c.n);
    PT3 centre, n;
    ASSERT_NEAR(arc3_centre_radius(&a, &centre), c.r, 1e-9 * c.r);
    EXPECT_TRUE(PtNear(centre, c.centre, 1e-9 * c.r));
    ASSERT_EQ(arc3_unit_normal(&a, &n), 1);
    PT3 un;
    pt3_unit(&c.n, &un);
    // The normal is the one about which the arc turns counterclockwise, so a negative sweep about
    // c.n must give the opposite of c.n.
    EXPECT_NEAR(pt3_dot(&n, &un), c.sweep > 0 ? 1 : -1, 1e-12);
    EXPECT_NEAR(arc3_length(&a), c.r * std::fabs(c.sweep), 1e-9 * c.r);
    double b = arc3_bulge(&a);
    for (double t = 0; t <= 1.0001; t += 0.125) {
      PT3 pt, d[4];
      arc3_eval(&a, t, &pt, nullptr);
      EXPECT_NEAR(pt3_dist(&pt, &centre), c.r, 1e-9 * c.r) << t;
      // Angle travelled from p0 at parameter t: 0 at t = 0, half the sweep at t = 0.5 and 4 *
      // atan(b), the whole sweep, at t = 1. Between these it is not proportional to t: a quarter
      // arc has turned about 21.6 degrees at t = 0.25, not 22.5.
      double along = std::fabs(2 * std::atan(b) + 2 * std::atan(b * (2 * t - 1)));
      PT3 e0, e1;
      pt3_sub(&a.p0, &centre, &e0);
      pt3_sub(&pt, &centre, &e1);
      double cosang = pt3_dot(&e0, &e1) / (c.r * c.r);
      EXPECT_NEAR(cosang, std::cos(along), 1e-9) << t;

      ASSERT_EQ(arc3_derivs(&a, t, 3, d), 1);
      EXPECT_TRUE(PtNear(d[0], pt, 1e-12 * c.r));
      const double h = 1e-5;
      PT3 fp[3], fm[3];
      // At t = 0 and t = 1 one of the two samples lies just outside the arc, so arc3_derivs must
      // carry on past the ends; clamping there would halve the difference.
      arc3_derivs(&a, t + h, 2, fp);
      arc3_derivs(&a, t - h, 2, fm);
      PT3 fd1 = P((fp[0].x - fm[0].x) / (2 * h), (fp[0].y - fm[0].y) / (2 * h),
                  (fp[0].z - fm[0].z) / (2 * h));
      // Differences the first derivatives instead of differencing positions twice, which would
      // divide rounding errors by h squared, 1e-10.
      PT3 fd2 = P((fp[1].x - fm[1].x) / (2 * h), (fp[1].y - fm[1].y) / (2 * h),
                  (fp[1].z - fm[1].z) / (2 * h));
      double scale = 1 + pt3_length(&d[1]) + pt3_length(&d[2]);
      EXPECT_TRUE(PtNear(d[1], fd1, 1e-5 * scale)) << t;
      EXPECT_TRUE(PtNear(d[2], fd2, 1e-5 * scale)) << t;
      PT3 tan;
      // The tangent is the first derivative with its length kept, not a unit vector. Either output
      // pointer of arc3_eval may be null.
      arc3_eval(&a, t, nullptr, &tan);
      EXPECT_TRUE(PtNear(tan, d[1], 1e-9 * scale)) << t;
    }
    PT3 mid, half;
    arc3_mid_pt(&a, &mid);
    arc3_eval(&a, 0.5, &half, nullptr);
    EXPECT_TRUE(PtNear(mid, half, 1e-12 * c.r));
  }
}

// Any point of the arc, not only its midpoint, gives back the same bulge vector.
TEST(Arc3, BulgeVectorFromAnyThirdPoint) {
  for (const auto& c : arc_cases()) {
    SCOPED_TRACE(c.name);
    ARC3 a = make_arc(c.centre, c.r, c.start, c.sweep, c.n);
    for (double t : {0.1, 0.5, 0.93}) {
      PT3 pm, w;
      arc3_eval(&a, t, &pm, nullptr);
      arc3_bulge_vec(&a.p0, &pm, &a.p1, &w);
      // The bulge grows without bound as the sweep nears a full turn, so the tolerance grows with
      // it.
      EXPECT_TRUE(PtNear(w, a.bulge_vec, 1e-8 * (1 + arc3_bulge(&a)))) << t;
    }
  }
  PT3 w, p0 = P(1, 0, 0), pm = P(0, 1, 0), p1 = P(-1, 0, 0), q = P(3, 0, 0);
  arc3_bulge_vec(&p0, &pm, &p1, &w);
  EXPECT_TRUE(PtNear(w, P(0, 1, 0), 1e-15));
  // q lies on the line of the chord but beyond p0, and still gives the zero vector of a straight
  // arc.
  arc3_bulge_vec(&p0, &q, &p1, &w);  // collinear
  EXPECT_TRUE(PtNear(w, P(0, 0, 0), 0));
}

TEST(Arc3, BoxesHoldTheArcAndReachItsExtremes) {
  ARC3 s = semicircle();
  BOX3 box;
  arc3_box(&s, 0, 1, &box);
  EXPECT_TRUE(BoxNear(box, BOX3{-1, 0, 0, 1, 1, 0}, 1e-12));
  double roots[2];
  // Counts the parameters where the coordinate of the given axis is stationary. In y only the top,
  // t = 0.5, lies on the arc; in x both ends are stationary points, so they count and the answer
  // is 2.
  ASSERT_EQ(arc3_axis_extremes(&s, 1, roots), 1);
  EXPECT_NEAR(roots[0], 0.5, 1e-12);
  EXPECT_EQ(arc3_axis_extremes(&s, 0, roots), 2);

  for (const auto& c : arc_cases()) {
    SCOPED_TRACE(c.name);
    ARC3 a = make_arc(c.centre, c.r, c.start, c.sweep, c.n);
    for (auto [lo, hi] : {std::pair{0.0, 1.0}, std::pair{0.2, 0.7}, std::pair{0.6, 0.61}}) {
      arc3_box(&a, lo, hi, &box);
      // Samples evenly spaced in angle: t = (tan((phi - 2 atan b) / 2) / b + 1) / 2.
      double b = arc3_bulge(&a), base = 2 * std::atan(b);
      // Equal steps in t would spread the samples badly, since with a large bulge most of the turn
      // happens close to t = 0.5. This gives the angle at t, and the loop inverts it to find the t
      // of each evenly spaced angle. The inverse divides by b, so the arcs must be curved.
      auto angle = [&](double t) { return base + 2 * std::atan(b * (2 * t - 1)); };
      double phi0 = angle(lo), phi1 = angle(hi);
      BOX3 seen;
      const int n = 4000;
      for (int i = 0; i <= n; ++i) {
        double phi = phi0 + (phi1 - phi0) * i / n;
        double t = (std::tan((phi - base) / 2) / b + 1) / 2;
        PT3 p;
        arc3_eval(&a, t, &p, nullptr);
        if (i == 0) box3_from_pt(&seen, &p);
        else box3_extend(&seen, &p);
      }
      // The box holds every sample and exceeds them by no more than the sampling gap.
      double gap = 2e-6 * c.r;
      EXPECT_LE(box.xmin, seen.xmin + 1e-12);
      EXPECT_GE(box.xmax, seen.xmax - 1e-12);
      EXPECT_LE(box.ymin, seen.ymin + 1e-12);
      EXPECT_GE(box.ymax, seen.ymax - 1e-12);
      EXPECT_LE(box.zmin, seen.zmin + 1e-12);
      EXPECT_GE(box.zmax, seen.zmax - 1e-12);
      // Even over a full turn a step is 0.00157 radians, so an extreme is at most half a step from
      // a sample, which misses it by about 3.1e-7 of the radius. The allowance is 1.2e-5 of the
      // radius.
      EXPECT_TRUE(BoxNear(box, seen, 6 * gap)) << lo << " " << hi;
    }
  }

  // Arcs within a hair of a full turn, the last with ends that coincide: the box is the
  // circle's (the stationary parameters of one axis crowd together about t = 0.5).
  const PT3 centre = P(2, -1, 0.5), n = P(0.3, -0.2, 1);
  PT3 nu;
  pt3_unit(&n, &nu);
  // A circle with unit normal nu reaches r * sqrt(1 - nu.x * nu.x) either side of its centre along
  // x, and likewise for y and z.
  const double r = 3, hx = r * std::sqrt(1 - nu.x * nu.x), hy = r * std::sqrt(1 - nu.y * nu.y),
               hz = r * std::sqrt(1 - nu.z * nu.z);
  const BOX3 circle = {2 - hx, -1 - hy, 0.5 - hz, 2 + hx, -1 + hy, 0.5 + hz};
  // At 359.99999 degrees the bulge is about 2.3e7 and the chord only about 5e-7 long.
  for (double deg : {359.8, 359.99, 359.99999}) {
    SCOPED_TRACE(deg);
    for (double sense : {1.0, -1.0}) {
      ARC3 a = make_arc(centre, r, 0.7, sense * deg * GEO_PI / 180, n);
      arc3_box(&a, 0, 1, &box);
      EXPECT_TRUE(BoxNear(box, circle, 1e-4 * r));
      BOX3 grown;
      // The centre lies inside the circle's box, so starting from it must not change the extended
      // result.
      box3_from_pt(&grown, &centre);
      arc3_box_extend(&a, 0, 1, &grown);
      EXPECT_TRUE(BoxNear(grown, circle, 1e-4 * r));
    }
  }
}

// Within the arc the closest point is the brute-force nearest sample.
TEST(Arc3, ClosestPointMatchesDenseSampling) {
  for (const auto& c : arc_cases()) {
    SCOPED_TRACE(c.name);
    ARC3 a = make_arc(c.centre, c.r, c.start, c.sweep, c.n);
    for (double t : {0.05, 0.5, 0.8}) {
      for (double lift : {0.5, 1.6}) {  // inside and outside the circle, off its plane
        PT3 on, n, q;
        arc3_eval(&a, t, &on, nullptr);
        arc3_unit_normal(&a, &n);
        // Scaling the radius through on by a positive factor and then moving along the normal
        // leaves on as the nearest point of the circle, so the answer is known to be t.
        q = P(c.centre.x + lift * (on.x - c.centre.x) + 0.3 * c.r * n.x,
              c.centre.y + lift * (on.y - c.centre.y) + 0.3 * c.r * n.y,
              c.centre.z + lift * (on.z - c.centre.z) + 0.3 * c.r * n.z);
        double parm;
        PT3 foot;
        ASSERT_EQ(arc3_closest(&a, &q, &parm, &foot), 1);
        EXPECT_NEAR(parm, t, 1e-7);
        EXPECT_TRUE(PtNear(foot, on, 1e-7 * c.r));
      }
    }
  }
  // Arcs within a hair of a full turn: the foot is the circle point below q.
  const PT3 centre = P(1, 2, -1), n = P(-0.2, 0.4, 1);
  PT3 u, v;
  PT3 nn = n;
  // The expected points are laid out from u towards v, so they match only if make_arc measures its
  // angles from the same axes.
  pt3_frame(&nn, &u, &v);
  for (double deg : {359.9, 359.99, -359.99}) {
    SCOPED_TRACE(deg);
    ARC3 a = make_arc(centre, 2, 0, deg * GEO_PI / 180, n);
    // Runs from 5 to 355 degrees, keeping clear of the small gap between the arc's ends, where an
    // end point could be nearest.
    for (double ang = 5; ang < 359; ang += 10) {
      const double s = (deg > 0 ? 1 : -1) * ang * GEO_PI / 180;
      PT3 on = P(centre.x + 2 * (std::cos(s) * u.x + std::sin(s) * v.x),
                 centre.y + 2 * (std::cos(s) * u.y + std::sin(s) * v.y),
                 centre.z + 2 * (std::cos(s) * u.z + std::sin(s) * v.z));
      PT3 q = P(centre.x + 1.4 * (on.x - centre.x) + 0.5 * nn.x,
                centre.y + 1.4 * (on.y - centre.y) + 0.5 * nn.y,
                centre.z + 1.4 * (on.z - centre.z) + 0.5 * nn.z);
      double parm;
      PT3 foot;
      ASSERT_EQ(arc3_closest(&a, &q, &parm, &foot), 1) << ang;
      EXPECT_TRUE(PtNear(foot, on, 1e-6)) << ang;
    }
  }
}

// Sub-arcs: end points on the parent, pieces that add up to the parent, the complement
// reached through parameters above 1.
TEST(Arc3, SubArcsAndHalvesMeasureTheWhole) {
  for (const auto& c : arc_cases()) {
    SCOPED_TRACE(c.name);
    ARC3 a = make_arc(c.centre, c.r, c.start, c.sweep, c.n);
    ARC3 s1, s2, s3, h1, h2;
    arc3_sub(&a, 0, 0.3, &s1);
    arc3_sub(&a, 0.3, 0.8, &s2);
    arc3_sub(&a, 0.8, 1, &s3);
    EXPECT_NEAR(arc3_length(&s1) + arc3_length(&s2) + arc3_length(&s3), arc3_length(&a),
                1e-9 * c.r);
    PT3 p;
    arc3_eval(&a, 0.3, &p, nullptr);
    EXPECT_TRUE(PtNear(s1.p1, p, 1e-12 * c.r));
    EXPECT_TRUE(PtNear(s2.p0, p, 1e-12 * c.r));
    arc3_halves(&a, &h1, &h2);
    EXPECT_NEAR(arc3_length(&h1), arc3_length(&a) / 2, 1e-9 * c.r);
    EXPECT_NEAR(arc3_length(&h2), arc3_length(&a) / 2, 1e-9 * c.r);
    // The arc plus the complement is the circle.
    EXPECT_NEAR(arc3_curve_length(&a, 0, 2), GEO_TWO_PI * c.r, 1e-9 * c.r);
    ARC3 across;
    // Crosses the end of the arc: its second half followed by the first half of the complement,
    // which ch measures separately.
    arc3_sub(&a, 0.5, 1.5, &across);
    ARC3 comp;
    ASSERT_EQ(arc3_complement(&a, &comp), 1);
    ARC3 ch;
    arc3_sub(&comp, 0, 0.5, &ch);
    EXPECT_NEAR(arc3_length(&across), arc3_length(&a) / 2 + arc3_length(&ch), 1e-8 * c.r);
  }
  ARC3 s = semicircle();
  EXPECT_NEAR(arc3_curve_length(&s, 0.5, 1.5), GEO_PI, 1e-12);
}

// A similarity keeps the rational parametrisation: the moved arc evaluates to the moved
// points at every parameter. Rotation about an axis likewise.
TEST(Arc3, TransformAndRotateMoveEveryPoint) {
  const double c30 = std::cos(0.5), s30 = std::sin(0.5);
  // Rows of a 3 by 4 matrix with the translation in the last column. Uniform scaling and mirroring
  // keep angles, so the size of the bulge must not change even when lengths double.
  XFORM3 sims[] = {
      {{{2 * c30, -2 * s30, 0, 1}, {2 * s30, 2 * c30, 0, -3}, {0, 0, 2, 0.5}}},  // rotate, scale
      {{{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 4}}},                           // mirror
      {{{0, 0, 1, 0}, {1, 0, 0, 2}, {0, 1, 0, 0}}},                            // axis swap
  };
  PT3 axis_pt = P(1, 2, 3), axis_dir = P(0.3, -0.4, 1);
  for (const auto& c : arc_cases()) {
    SCOPED_TRACE(c.name);
    ARC3 a = make_arc(c.centre, c.r, c.start, c.sweep, c.n);
    for (const XFORM3& xf : sims) {
      ARC3 m = a;
      arc3_transform(&m, &xf, 1);
      for (double t = 0; t <= 1.0001; t += 0.25) {
        PT3 p, q, want;
        arc3_eval(&a, t, &p, nullptr);
        xf3_apply(&p, &xf, &want);
        arc3_eval(&m, t, &q, nullptr);
        EXPECT_TRUE(PtNear(q, want, 1e-8 * c.r)) << t;
      }
      ARC3 kept = a;
      arc3_transform(&kept, &xf, 0);
      EXPECT_TRUE(PtNear(kept.p1, a.p1, 0));  // the end stays for the next segment
    }
    ARC3 r = a;
    // The angle is passed as its cosine and sine. axis_dir is not a unit vector, so this must
    // treat its length just as pt3_rotate_about_axis does.
    arc3_rotate(&r, &axis_pt, &axis_dir, std::cos(1.1), std::sin(1.1));
    for (double t = 0; t <= 1.0001; t += 0.25) {
      PT3 p, q, want;
      arc3_eval(&a, t, &p, nullptr);
      pt3_rotate_about_axis(&p, &axis_pt, &axis_dir, std::cos(1.1), std::sin(1.1), &want);
      arc3_eval(&r, t, &q, nullptr);
      EXPECT_TRUE(PtNear(q, want, 1e-9 * c.r)) << t;
    }
  }
}

// A zero chord would be 0/0 in the weights: the arc is its point, everywhere.
TEST(Arc3, ZeroChordArcIsItsPoint) {
  // The bulge vector is deliberately not zero, so a check for a straight arc alone would not catch
  // this case.
  ARC3 a = {};
  PT3 p = P(2, -1, 4), w = P(0, 0.5, 0);
  arc3_set(&p, &p, &w, &a);
  PT3 d[4], pt, tan;
  for (double t : {0.0, 0.5, 1.0}) {
    ASSERT_EQ(arc3_derivs(&a, t, 3, d), 1);
    EXPECT_TRUE(PtNear(d[0], p, 0));
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(PtNear(d[i], P(0, 0, 0), 0));
    arc3_eval(&a, t, &pt, &tan);
    EXPECT_TRUE(PtNear(pt, p, 0));
    EXPECT_TRUE(PtNear(tan, P(0, 0, 0), 0));
  }
  BOX3 box;
  arc3_box(&a, 0, 1, &box);
  EXPECT_TRUE(BoxNear(box, BOX3{2, -1, 4, 2, -1, 4}, 0));
  double parm = -1, roots[2];
  PT3 q = P(5, 5, 5), foot;
  EXPECT_EQ(arc3_closest(&a, &q, &parm, &foot), 1);
  // Every parameter gives the same point, so 0 is the agreed answer, and the call still reports
  // success.
  EXPECT_EQ(parm, 0);
  EXPECT_TRUE(PtNear(foot, p, 0));
  EXPECT_EQ(arc3_axis_extremes(&a, 0, roots), 0);
  EXPECT_EQ(arc3_radius(&a), -1);
  XFORM3 xf;
  xf3_identity(&xf);
  xf.m[0][3] = 1;
  arc3_transform(&a, &xf, 1);
  EXPECT_TRUE(PtNear(a.p0, P(3, -1, 4), 0));
  EXPECT_TRUE(std::isfinite(a.bulge_vec.x) && std::isfinite(a.bulge_vec.y));
}

// A circle is stored as one half turn with bulge 1, and the curve functions reach the other half
// through parameters 1 to 2. Parameters outside 0 to 2 are clamped to the nearer end: -0.5 gives
// the start, and 2.5 gives the same point as 2.
TEST(Arc3, CurveFormOverTwoParameters) {
  ARC3 circle = {};
  PT3 centre = P(0, 0, 0), n = P(0, 0, 1);
  ASSERT_EQ(arc3_circle(&centre, 2, &n, &circle), 1);
  EXPECT_TRUE(PtNear(circle.p0, P(2, 0, 0), 1e-15));
  EXPECT_TRUE(PtNear(circle.p1, P(-2, 0, 0), 1e-15));
  EXPECT_NEAR(arc3_bulge(&circle), 1, 1e-15);
  struct Case {
    double t;
    PT3 want;
  } cases[] = {
      {-0.5, P(2, 0, 0)}, {0.5, P(0, 2, 0)}, {1.5, P(0, -2, 0)}, {2, P(2, 0, 0)}, {2.5, P(2, 0, 0)},
  };
  for (const auto& c : cases) {
    PT3 d[2], pt;
    ASSERT_EQ(arc3_curve_derivs(&circle, c.t, 1, d), 1);
    EXPECT_TRUE(PtNear(d[0], c.want, 1e-12)) << c.t;
    arc3_curve_eval(&circle, c.t, &pt, nullptr);
    EXPECT_TRUE(PtNear(pt, c.want, 1e-12)) << c.t;
  }
  BOX3 box;
  arc3_curve_box(&circle, 1, &box);
  EXPECT_TRUE(BoxNear(box, BOX3{-2, -2, 0, 2, 2, 0}, 1e-12));
  EXPECT_EQ(arc3_circle(&centre, 1, &centre, &circle), 0);  // zero normal

  // A point circle stands for its centre.
  ARC3 pc = {};
  PT3 c0 = P(3, 4, 5);
  arc3_circle(&c0, 1, &n, &pc);
  // Raised after the build, so the stored ends still describe a circle of radius 1. The curve
  // functions must heed this flag before that geometry, giving the centre as the point and zero
  // for derivatives, radius, bulge and length.
  pc.point_circle = 1;
  PT3 d[3];
  ASSERT_EQ(arc3_curve_derivs(&pc, 0.3, 2, d), 1);
  EXPECT_TRUE(PtNear(d[0], c0, 1e-12));
  EXPECT_TRUE(PtNear(d[1], P(0, 0, 0), 0));
  EXPECT_EQ(arc3_curve_radius(&pc), 0);
  EXPECT_EQ(arc3_curve_bulge(&pc), 0);
  EXPECT_EQ(arc3_curve_length(&pc, 0, 2), 0);
  EXPECT_EQ(arc3_normal(&pc, d), 0);
}

}  // namespace
