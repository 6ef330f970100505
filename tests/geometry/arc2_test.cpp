/*
 * Checks arcs given by two end points and a bulge, the tangent of a quarter of the signed sweep,
 * which is positive for counter-clockwise travel. Parameters from 0 to 1 run along the arc itself,
 * and the functions ending in _ext go on from 1 to 2 over the rest of the circle, back to the
 * start. The first tests use small arcs whose answers can be worked out by hand, including
 * straight arcs and circles shrunk to a point, and cover measures, projection, boxes,
 * constructions and offsets. The Corpus tests then take each arc of the shared fixture and compare
 * independent routes to the same result, with tolerances scaled to the arc.
 */
#include "geometry/arc2.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry/dml.h"
#include "tests/geometry/curve2_fixture.h"

namespace {

using curve2_fixture::ArcCorpus;
using curve2_fixture::BoxHolds;
using curve2_fixture::BoxNear;
using curve2_fixture::MakeArc;
using curve2_fixture::OnCircle;
using curve2_fixture::PtNear;
using curve2_fixture::Tol;

constexpr double kMeasureTol = 1e-9;  // lengths, radii, sweeps
constexpr double kParmTol = 1e-4;     // parameters quoted to four digits

// Builds an arc from start, end and bulge. Since the bulge is tan(sweep / 4), a quarter circle
// needs tan(pi / 8), a semicircle 1 and three quarters tan(3 pi / 8); a negative value runs
// clockwise.
ARC2 Arc(PT2 p0, PT2 p1, double b) {
  ARC2 a;
  arc2_set(&p0, &p1, b, &a);
  return a;
}

// --- measures and evaluation of known arcs ---------------------------------------------------

TEST(Arc2Measures, QuarterArc) {
  ARC2 a = Arc({1, 0}, {0, 1}, std::tan(GEO_PI / 8));
  PT2 c;
  ASSERT_NE(arc2_centre(&a, &c), nullptr);
  EXPECT_TRUE(PtNear(c, {0, 0}));
  EXPECT_NEAR(arc2_radius(&a), 1, kMeasureTol);
  EXPECT_NEAR(arc2_length(&a), GEO_PI / 2, kMeasureTol);
  EXPECT_NEAR(arc2_sweep(&a, 0, 1), GEO_PI / 2, kMeasureTol);
  EXPECT_NEAR(arc2_curvature(&a), 1, kMeasureTol);
  EXPECT_EQ(arc2_dir(&a), 1);
  PT2 m;
  arc2_eval(&a, 0.5, &m, nullptr);
  EXPECT_TRUE(PtNear(m, {std::sqrt(0.5), std::sqrt(0.5)}));
}

TEST(Arc2Measures, StraightArcHasNoCentre) {
  // The arc rises only bulge times half the chord above its chord, 1e-7 * 2.5 = 2.5e-7, and so
  // counts as straight: no centre, a radius of -1 as the mark for none, and the 3-4-5 chord as its
  // length. The box check allows 1e-6 so that this small rise does not matter.
  ARC2 a = Arc({0, 0}, {3, 4}, 1e-7);
  PT2 c;
  EXPECT_EQ(arc2_centre(&a, &c), nullptr);
  EXPECT_EQ(arc2_radius(&a), -1);
  EXPECT_NEAR(arc2_length(&a), 5, kMeasureTol);
  ARC2 comp;
  EXPECT_EQ(arc2_complement(&a, &comp), nullptr);
  // No complement: an extended range is held to the arc itself.
  EXPECT_NEAR(arc2_length_ext(&a, 0, 2), 5, kMeasureTol);
  BOX2 box;
  arc2_box_ext(&a, 0, 2, &box);
  EXPECT_TRUE(BoxNear(box, {0, 0, 3, 4}, 1e-6));
}

TEST(Arc2Eval, SemicircleAndProjection) {
  ARC2 a = Arc({1, 0}, {-1, 0}, 1);
  PT2 p;
  // The parameter does not run evenly with the angle. At 0.25 the angle from the start is 2
  // atan(1) + 2 atan(-0.5), about 36.87 degrees, which gives (0.8, 0.6); a quarter of the sweep
  // would be 45 degrees.
  arc2_eval(&a, 0.25, &p, nullptr);
  EXPECT_TRUE(PtNear(p, {0.8, 0.6}));
  double t = -1;
  PT2 foot;
  PT2 q = {0, 2};
  ASSERT_EQ(arc2_project(&a, &q, &t, &foot), 1);
  EXPECT_NEAR(t, 0.5, 1e-12);
  EXPECT_TRUE(PtNear(foot, {0, 1}));
}

// Points a small fraction of the chord from the centre still project along their own
// direction from it.
TEST(Arc2Eval, ProjectionNearTheCentre) {
  ARC2 a = Arc({0, -4}, {0, 4}, -1);  // the left half of the circle of radius 4 round 0
  for (double d : {1e-2, 4e-3, 1e-4, 1e-5}) {
    // All three directions, 180, 144 and 234 degrees, point into the left half, so each has its
    // foot on the arc itself and a result of 1 is required.
    for (double ang : {GEO_PI, 0.8 * GEO_PI, 1.3 * GEO_PI}) {
      SCOPED_TRACE(::testing::Message() << d << " at " << ang);
      const PT2 q = OnCircle({0, 0}, d, ang);
      double t = -1;
      PT2 foot;
      ASSERT_EQ(arc2_project(&a, &q, &t, &foot), 1);
      EXPECT_TRUE(PtNear(foot, OnCircle({0, 0}, 4, ang), 1e-6));
    }
  }
}

TEST(Arc2Eval, ThreeQuarterProjection) {
  ARC2 a = Arc({1, 0}, {0, -1}, std::tan(3 * GEO_PI / 8));
  PT2 q = OnCircle({0, 0}, 2.5, 4.0), foot;
  double t;
  ASSERT_EQ(arc2_project(&a, &q, &t, &foot), 1);
  // The angle 4.0 lies inside the sweep of about 4.712. Solving 2 atan(b) + 2 atan(b (2t - 1)) =
  // 4.0 with b about 2.4142 gives 2t - 1 of about 0.4457, hence t of about 0.7228.
  EXPECT_NEAR(t, 0.7228, kParmTol);
  EXPECT_TRUE(PtNear(foot, OnCircle({0, 0}, 1, 4.0)));
}

TEST(Arc2Eval, ProjectionFailures) {
  ARC2 a = Arc({1, 0}, {0, 1}, std::tan(GEO_PI / 8));
  double t = -1;
  PT2 centre = {0, 0}, behind = {-1, -1};
  // The centre is equally far from every point of the arc, so there is no single foot and the
  // projection is refused. These calls also show that the foot may be left out with a null
  // pointer.
  EXPECT_EQ(arc2_project(&a, &centre, &t, nullptr), 0);
  EXPECT_EQ(arc2_project(&a, &behind, &t, nullptr), 0);  // foot on the missing part
  // Over the extended range the centre projects to the middle of the range.
  PT2 foot;
  ASSERT_EQ(arc2_project_ext(&a, 0, 2, &centre, &t, &foot), 1);
  EXPECT_NEAR(t, 1, 1e-12);
  EXPECT_TRUE(PtNear(foot, {0, 1}));
  // ... and a point behind the arc finds its foot on the complement.
  ASSERT_EQ(arc2_project_ext(&a, 0, 2, &behind, &t, &foot), 1);
  EXPECT_GT(t, 1);
  EXPECT_TRUE(PtNear(foot, {-std::sqrt(0.5), -std::sqrt(0.5)}));
  // The foot of this point is half way round the complement, beyond the end of the range at 1.2,
  // so it is refused and not moved to the nearest end.
  EXPECT_EQ(arc2_project_ext(&a, 0, 1.2, &behind, &t, &foot), 0);
}

// The ends of a range on the complement project onto themselves, t = 2 (back at p0) too,
// whether or not the range also holds the arc's own t = 0.
TEST(Arc2Eval, ProjectionOntoComplementRangeEnds) {
  ARC2 a = Arc({1, 0}, {0, 1}, std::tan(GEO_PI / 8));
  const double ranges[][2] = {{1, 2}, {0.9, 2}, {1.3, 2}, {0, 2}, {1, 1.5}, {0.2, 1.7}};
  for (const auto& r : ranges) {
    for (double end : {r[0], r[1]}) {
      SCOPED_TRACE(::testing::Message() << "[" << r[0] << ", " << r[1] << "] at " << end);
      PT2 p, foot;
      // Each range end is turned into a point, projected back within the same range and evaluated
      // again, so that both the foot and the parameter are checked.
      arc2_eval_ext(&a, end, &p, nullptr);
      double t = -1;
      ASSERT_EQ(arc2_project_ext(&a, r[0], r[1], &p, &t, &foot), 1);
      EXPECT_TRUE(PtNear(foot, p));
      PT2 back;
      arc2_eval_ext(&a, t, &back, nullptr);
      EXPECT_TRUE(PtNear(back, p));
      // With the range [0, 2] the point p0 belongs to both 0 and 2. Asked for the end 2 the
      // projection may answer 0, a difference of 2, which the wider limit lets through; ranges
      // that start later have one answer only.
      if (r[0] <= 0) {
        EXPECT_LT(std::fabs(t - end), 1e-9 + (end == 2 ? 2 : 0));  // t = 0 stands for p0
      } else {
        EXPECT_NEAR(t, end, 1e-9);
      }
    }
  }
}

TEST(Arc2Sweep, ExtendedRanges) {
  // Both arcs have radius 1, so in each case below the length equals the sweep. The inner part
  // runs from 0.25 to 0.75 and turns 4 atan(b / 2), about 0.817, a little more than half of the
  // quarter's 1.571, as the parameter moves faster in the middle.
  ARC2 semi = Arc({1, 0}, {-1, 0}, 1);
  ARC2 quarter = Arc({1, 0}, {0, 1}, std::tan(GEO_PI / 8));
  struct Case {
    const char* name;
    const ARC2* arc;
    double a, c, sweep, length;
  } cases[] = {
      {"circle", &semi, 0, 2, 2 * GEO_PI, 2 * GEO_PI},
      {"half of each half", &semi, 0.5, 1.5, GEO_PI, GEO_PI},
      {"quarter arc", &quarter, 0, 1, GEO_PI / 2, GEO_PI / 2},
      {"quarter on its circle", &quarter, 0, 2, 2 * GEO_PI, 2 * GEO_PI},
      {"complement only", &quarter, 1, 2, 1.5 * GEO_PI, 1.5 * GEO_PI},
      {"inner part of the arc", &quarter, 0.25, 0.75, 4 * std::atan(std::tan(GEO_PI / 8) / 2),
       4 * std::atan(std::tan(GEO_PI / 8) / 2)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_NEAR(arc2_sweep(k.arc, k.a, k.c), k.sweep, kMeasureTol);
    EXPECT_NEAR(arc2_length_ext(k.arc, k.a, k.c), k.length, kMeasureTol);
  }
}

TEST(Arc2Circle, PointCircle) {
  PT2 c = {3, -2};
  ARC2 a;
  // A radius this small already counts as zero: the circle is marked as a point circle and its
  // radius, sweep and length come out as exactly 0.
  arc2_set_circle(&c, 0.000001, &a);
  ASSERT_EQ(arc2_is_point_circle(&a), 1);
  EXPECT_EQ(arc2_radius_pc(&a), 0);
  EXPECT_EQ(arc2_sweep_pc(&a, 0, 2), 0);
  EXPECT_EQ(arc2_length_ext(&a, 0, 2), 0);
  EXPECT_EQ(arc2_dir(&a), 0);
  for (double t : {0.0, 0.3, 1.0, 1.7, 2.0}) {
    // Order 2 fills three entries, the point and two derivatives. A point circle stays at its
    // centre for any parameter, so both derivatives are zero.
    PT2 d[3];
    ASSERT_EQ(arc2_eval_derivs_ext(&a, t, 2, d), 1);
    EXPECT_TRUE(PtNear(d[0], c));
    EXPECT_TRUE(PtNear(d[1], {0, 0}));
    EXPECT_TRUE(PtNear(d[2], {0, 0}));
  }
  BOX2 box;
  arc2_box_ext(&a, 0, 2, &box);
  EXPECT_TRUE(BoxNear(box, {3, -2, 3, -2}));
}

TEST(Arc2Circle, FullCircleBoxAndExtremes) {
  PT2 c = {1, 2};
  ARC2 a;
  arc2_set_circle(&c, 2, &a);
  BOX2 box;
  arc2_box_ext(&a, 0, 2, &box);
  EXPECT_TRUE(BoxNear(box, {-1, 0, 3, 4}));
  DML_LIST* list = dml_create();
  // The fourth argument picks the axis, 1 being y. Records are appended in the order of their
  // parameter: the top at 0.5 on the first half, piece 0, then the bottom at 1.5 on the
  // complement, piece 1. side is 1 for a maximum and -1 for a minimum.
  ASSERT_EQ(arc2_axis_extremes(&a, 0, 2, 1, list), 2);
  // top and bottom point at records held by the list and are gone once it is freed with geo_free.
  auto* top = static_cast<EXTREME_REC*>(dml_first_record(list));
  auto* bottom = static_cast<EXTREME_REC*>(dml_last_record(list));
  EXPECT_EQ(top->side, 1);
  EXPECT_NEAR(top->coord, 4, 1e-12);
  EXPECT_NEAR(top->t, 0.5, 1e-9);
  EXPECT_EQ(top->piece, 0);
  EXPECT_EQ(bottom->side, -1);
  EXPECT_NEAR(bottom->coord, 0, 1e-12);
  EXPECT_NEAR(bottom->t, 1.5, 1e-9);
  EXPECT_EQ(bottom->piece, 1);
  // The upper semicircle alone has no y-minimum inside its range.
  dml_free_with(list, geo_free);
  list = dml_create();
  EXPECT_EQ(arc2_axis_extremes(&a, 0, 1, 1, list), 1);
  dml_free_with(list, geo_free);
}

TEST(Arc2Boxes, AxisParmsOfUpperSemicircle) {
  ARC2 a = Arc({1, 0}, {-1, 0}, 1);
  double u[2];
  ASSERT_EQ(arc2_axis_parms(&a, 1, u), 1);
  EXPECT_NEAR(u[0], 0.5, 1e-12);
  // Axis 0 asks where x is stationary, which on this arc happens exactly at its two ends.
  // Stationary points at 0 and 1 therefore count as belonging to the arc.
  ASSERT_EQ(arc2_axis_parms(&a, 0, u), 2);
  EXPECT_NEAR(u[0], 0, 1e-12);
  EXPECT_NEAR(u[1], 1, 1e-12);
}

// Beyond a semicircle the stationary parameters crowd towards t = 0.5; nearly closed arcs must
// still give every axis point of the circle that the sweep covers, each at its own place.
TEST(Arc2Boxes, AxisParmsOfArcsBeyondASemicircle) {
  const PT2 c = {3, -2};
  const double r = 2;
  // The last sweep leaves a gap of only 1e-4 radians, which makes the bulge tan(sweep / 4) about
  // 40000.
  for (double sweep : {1.5 * GEO_PI, 2 * GEO_PI - 0.1, 2 * GEO_PI - 3e-3, 2 * GEO_PI - 1e-4}) {
    for (double start : {0.3, 1.0, 2.0, 4.0}) {
      for (double sense : {1.0, -1.0}) {
        SCOPED_TRACE(::testing::Message() << "sweep " << sweep << " start " << start << " sense "
                                          << sense);
        PT2 p0 = OnCircle(c, r, start), p1 = OnCircle(c, r, start + sense * sweep);
        ARC2 a = Arc(p0, p1, sense * std::tan(sweep / 4));
        for (int axis = 0; axis < 2; ++axis) {
          int expected = 0;
          for (int k = 0; k < 2; ++k) {
            double at = (axis == 0 ? 0.0 : GEO_HALF_PI) + k * GEO_PI;
            // How far one travels from the start, in the arc's own direction, to reach the axis
            // point; the added full turns keep the argument of fmod positive. With start 0.3,
            // sense 1 and a sweep of 1.5 pi, the point at angle 0 needs 5.98 and is missed, while
            // the one at pi needs 2.84 and is covered, so one is expected.
            double turn = std::fmod(sense * (at - start) + 4 * GEO_TWO_PI, GEO_TWO_PI);
            if (turn < sweep) ++expected;
          }
          double u[2];
          int n = arc2_axis_parms(&a, axis, u);
          ASSERT_EQ(n, expected) << "axis " << axis;
          for (int i = 0; i < n; ++i) {
            PT2 p, d;
            arc2_eval(&a, u[i], &p, &d);
            // Where x is stationary, y equals that of the centre, and the other way round for axis
            // 1, so the distance from that line through the centre must vanish.
            double off = axis == 0 ? p.y - c.y : p.x - c.x;
            EXPECT_NEAR(off, 0, 1e-9) << "axis " << axis << " u " << u[i];
          }
          // Two results have to be distinct and in rising order, which fails if both collapse onto
          // the middle of the range.
          if (n == 2) {
            EXPECT_LT(u[0], u[1]);
          }
        }
      }
    }
  }
}

// --- constructions ---------------------------------------------------------------------------

TEST(Arc2Construct, FromTangent) {
  PT2 p0 = {1, 0}, p1 = {-1, 0}, up = {0, 3}, down = {0, -1};
  ARC2 a;
  // Leaving (1, 0) upwards for (-1, 0) makes the upper semicircle, and leaving downwards the lower
  // one. The tangent has length 3 here to show that only its direction counts.
  ASSERT_NE(arc2_from_tan(&p0, &up, &p1, &a), nullptr);
  EXPECT_NEAR(a.bulge, 1, 1e-12);
  ASSERT_NE(arc2_from_tan(&p0, &down, &p1, &a), nullptr);
  EXPECT_NEAR(a.bulge, -1, 1e-12);
  // The start tangent of the result is parallel to the given one.
  PT2 t = {2, 1}, q = {4, 5}, st;
  ASSERT_NE(arc2_from_tan(&p0, &t, &q, &a), nullptr);
  arc2_start_tangent(&a, &st);
  EXPECT_NEAR(pt2_cross(&st, &t), 0, 1e-9);
  // A zero cross product also holds for the opposite direction; the positive dot product rules
  // that out.
  EXPECT_GT(pt2_dot(&st, &t), 0);
}

TEST(Arc2Construct, FromTangentFailures) {
  PT2 p0 = {1, 0}, p1 = {-1, 0}, zero = {0, 0.000001}, ahead = {-1, 0}, behind = {1, 0};
  // The arc starts with a bulge of 5, so the check for 0 further down shows that a failed
  // construction resets it and does not leave the old value.
  ARC2 a = Arc({9, 9}, {9, 9}, 5);
  // A tangent of length 1e-6 counts as having no direction and is refused.
  EXPECT_EQ(arc2_from_tan(&p0, &zero, &p1, &a), nullptr);
  EXPECT_EQ(arc2_from_tan(&p0, &ahead, &p0, &a), nullptr);
  EXPECT_EQ(a.bulge, 0);
  // p1 straight behind p0 along the tangent: only a full circle would do.
  EXPECT_EQ(arc2_from_tan(&p0, &behind, &p1, &a), nullptr);
  EXPECT_TRUE(std::isfinite(a.bulge));
  // p1 straight ahead: a straight arc.
  ASSERT_NE(arc2_from_tan(&p0, &ahead, &p1, &a), nullptr);
  EXPECT_EQ(a.bulge, 0);
  EXPECT_EQ(arc2_new_tan(&p0, &behind, &p1), nullptr);
}

TEST(Arc2Construct, EndTangentArrivesAlongIt) {
  PT2 p0 = {0, 0}, p1 = {2, 2}, et = {1, 0};
  // Returns a new arc, or null on failure, which the caller releases with arc2_free.
  ARC2* a = arc2_new_end_tan(&p0, &p1, &et);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(PtNear(a->p0, p0));
  EXPECT_TRUE(PtNear(a->p1, p1));
  PT2 e;
  arc2_end_tangent(a, &e);
  EXPECT_NEAR(pt2_cross(&e, &et), 0, 1e-9);
  EXPECT_GT(pt2_dot(&e, &et), 0);
  arc2_free(a);
}

TEST(Arc2Construct, ThreePointsRecoverCorpus) {
  for (const auto& na : ArcCorpus()) {
    SCOPED_TRACE(na.name);
    ARC2 a = MakeArc(na), b;
    // The middle point lies at 30 percent of the sweep and not at its centre, so the result cannot
    // depend on a symmetric choice.
    PT2 mid = OnCircle(na.centre, na.r, na.start_angle + na.sweep * 0.3);
    ASSERT_NE(arc2_3pt(&a.p0, &mid, &a.p1, &b), nullptr);
    // The allowance grows with the bulge, because nearly closed arcs have very large ones and an
    // absolute limit would be out of reach.
    EXPECT_NEAR(b.bulge, a.bulge, 1e-7 * (1 + std::fabs(a.bulge)));
  }
  PT2 p = {1, 1}, q = {2, 2};
  ARC2 b;
  // Equal ends leave the circle undetermined and are refused, whereas three different points on
  // one line give a straight arc of bulge 0.
  EXPECT_EQ(arc2_3pt(&p, &q, &p, &b), nullptr);
  PT2 r = {3, 3};
  ASSERT_NE(arc2_3pt(&p, &q, &r, &b), nullptr);
  EXPECT_EQ(b.bulge, 0);
}

TEST(Arc2Construct, FromCentre) {
  PT2 c = {0, 0}, p0 = {1, 0}, p1 = {0, -1}, opp = {-1, 0}, off = {0, -1.001};
  ARC2 a;
  // From (1, 0) to (0, -1) counter-clockwise is the long way, 270 degrees. With a sense of 0 the
  // shorter way is taken, 90 degrees clockwise, hence the negative bulge. For opposite points both
  // ways are equally long, and the sign of the sense decides.
  ASSERT_NE(arc2_from_centre(&p0, &p1, &c, 1, &a), nullptr);
  EXPECT_NEAR(arc2_sweep(&a, 0, 1), 1.5 * GEO_PI, 1e-9);
  EXPECT_GT(a.bulge, 0);
  ASSERT_NE(arc2_from_centre(&p0, &p1, &c, 0, &a), nullptr);
  EXPECT_NEAR(arc2_sweep(&a, 0, 1), 0.5 * GEO_PI, 1e-9);
  EXPECT_LT(a.bulge, 0);
  ASSERT_NE(arc2_from_centre(&p0, &opp, &c, 1, &a), nullptr);
  EXPECT_NEAR(a.bulge, 1, 1e-9);
  ASSERT_NE(arc2_from_centre(&p0, &opp, &c, -1, &a), nullptr);
  EXPECT_NEAR(a.bulge, -1, 1e-9);
  // The end is 1.001 from the centre and the start 1, so no circle round that centre passes
  // through both.
  EXPECT_EQ(arc2_from_centre(&p0, &off, &c, 1, &a), nullptr);
}

TEST(Arc2Construct, RoundCorner) {
  PT2 o = {0, 0}, u = {1, 0}, v = {0, 1}, w = {-std::sqrt(0.5), -std::sqrt(0.5)};
  ARC2 a;
  // Each end is the centre plus the radius times the right-hand normal of a direction: (1, 0)
  // gives (0, -1) and (0, 1) gives (1, 0). The arc turns by the angle from the first direction to
  // the second.
  ASSERT_NE(arc2_round_corner(&o, 1, &u, &v, &a), nullptr);
  EXPECT_TRUE(PtNear(a.p0, {0, -1}));
  EXPECT_TRUE(PtNear(a.p1, {1, 0}));
  EXPECT_NEAR(a.bulge, std::tan(GEO_PI / 8), 1e-12);
  ASSERT_NE(arc2_round_corner(&o, 1, &u, &w, &a), nullptr);
  // From u to w the direction turns by 225 degrees, so the bulge is tan(56.25 degrees), about
  // 1.4966.
  EXPECT_NEAR(a.bulge, 1.4966, 1e-4);
  PT2 zero = {0, 0};
  EXPECT_EQ(arc2_round_corner(&o, 1, &zero, &v, &a), nullptr);
}

// --- offsets ---------------------------------------------------------------------------------

TEST(Arc2Offset, QuarterArcGrowsAndCollapses) {
  ARC2 a = Arc({1, 0}, {0, 1}, std::tan(GEO_PI / 8)), o;
  // Positive distances go to the right of travel, which is outwards on a counter-clockwise arc. A
  // distance of -1 uses up the whole radius: the offset succeeds, but gives a point circle that
  // evaluates to the centre at any parameter.
  ASSERT_EQ(arc2_offset(&a, -1, &o), 1);
  EXPECT_EQ(o.point_circle, 1);
  PT2 p;
  arc2_eval_ext(&o, 0.4, &p, nullptr);
  EXPECT_TRUE(PtNear(p, {0, 0}));
  ASSERT_EQ(arc2_offset(&a, 1, &o), 1);
  EXPECT_EQ(o.point_circle, 0);
  EXPECT_NEAR(arc2_radius(&o), 2, 1e-12);
  // A tolerance of 0 demands the same bulge exactly, as an offset changes the radius and not the
  // sweep.
  EXPECT_NEAR(o.bulge, a.bulge, 0);
  EXPECT_EQ(arc2_offset_raw(&a, -1.5, &o), 0);  // radius would turn negative
}

TEST(Arc2Offset, PointCircleGrowsBack) {
  PT2 c = {5, 5};
  ARC2 a, o;
  arc2_set_circle(&c, 0, &a);
  // A point circle still has a centre and can grow to radius 2, but there is no radius left to
  // take away, so a negative distance fails.
  ASSERT_EQ(arc2_offset(&a, 2, &o), 1);
  EXPECT_EQ(o.point_circle, 0);
  EXPECT_NEAR(arc2_radius(&o), 2, 1e-12);
  PT2 oc;
  arc2_centre(&o, &oc);
  EXPECT_TRUE(PtNear(oc, c));
  EXPECT_EQ(arc2_offset(&a, -2, &o), 0);
}

TEST(Arc2Offset, StraightSegmentMovesSideways) {
  ARC2 a = Arc({0, 0}, {4, 0}, 0), o;
  ASSERT_EQ(arc2_offset(&a, 1, &o), 1);
  EXPECT_EQ(o.point_circle, 0);
  // Travel is along +x, so right of it is -y and both ends move down by 1.
  EXPECT_TRUE(PtNear(o.p0, {0, -1}));
  EXPECT_TRUE(PtNear(o.p1, {4, -1}));
}

// --- invariants over the corpus --------------------------------------------------------------

TEST(Arc2Corpus, PointsLieOnTheCircleAtTheirAngles) {
  for (const auto& na : ArcCorpus()) {
    SCOPED_TRACE(na.name);
    ARC2 a = MakeArc(na);
    PT2 c;
    ASSERT_NE(arc2_centre(&a, &c), nullptr);
    EXPECT_TRUE(PtNear(c, na.centre, Tol(na)));
    EXPECT_NEAR(arc2_radius(&a), na.r, Tol(na));
    EXPECT_NEAR(arc2_length(&a), na.r * std::fabs(na.sweep), Tol(na));
    EXPECT_NEAR(arc2_length_ext(&a, 0, 2), 2 * GEO_PI * na.r, Tol(na));
    EXPECT_NEAR(geo_bulge_angle(a.bulge), na.sweep, 1e-12);
    // The point at t lies at angle 2 atan(b) + 2 atan(b (2t - 1)) from p0.
    for (double t : {0.0, 0.1, 0.5, 0.77, 1.0}) {
      PT2 p, e;
      arc2_eval(&a, t, &p, nullptr);
      // At t = 0 the two terms cancel, at 0.5 only the first is left, half of the sweep, and at 1
      // they add up to the whole. arc2_parm_at_angle is checked as the inverse of this formula.
      double phi = 2 * std::atan(a.bulge) + 2 * std::atan(a.bulge * (2 * t - 1));
      e = OnCircle(na.centre, na.r, na.start_angle + phi);
      EXPECT_TRUE(PtNear(p, e, Tol(na))) << "t " << t;
      EXPECT_NEAR(arc2_parm_at_angle(phi, a.bulge), t, 1e-9);
    }
    // The complement closes the circle.
    for (double t : {1.2, 1.5, 1.9, 2.0}) {
      PT2 p;
      arc2_eval_ext(&a, t, &p, nullptr);
      EXPECT_NEAR(pt2_dist(&p, &c), na.r, Tol(na)) << "t " << t;
    }
    // Against the arc's own circle, whatever the rounding of its input: points are exact to
    // the coordinates' precision, also where the weights nearly cancel, and the ends exact.
    double r = arc2_radius(&a);
    for (int i = 0; i <= 40; ++i) {
      PT2 p;
      arc2_eval_ext(&a, i / 20.0, &p, nullptr);
      EXPECT_NEAR(pt2_dist(&p, &c), r, 1e-12 * (1 + pt2_length(&c))) << i;
    }
    PT2 e0, e1;
    arc2_eval(&a, 0, &e0, nullptr);
    arc2_eval(&a, 1, &e1, nullptr);
    // Compared for equality without a tolerance: evaluating at 0 and 1 must return the stored end
    // points bit for bit.
    EXPECT_EQ(e0.x, a.p0.x);
    EXPECT_EQ(e0.y, a.p0.y);
    EXPECT_EQ(e1.x, a.p1.x);
    EXPECT_EQ(e1.y, a.p1.y);
  }
}

TEST(Arc2Corpus, DerivativesMatchDifferences) {
  for (const auto& na : ArcCorpus()) {
    SCOPED_TRACE(na.name);
    ARC2 a = MakeArc(na);
    PT2 st, et, d0[2], d1[2];
    arc2_start_tangent(&a, &st);
    arc2_end_tangent(&a, &et);
    // Either output may be null. Here only the derivative is wanted, to compare with the end
    // tangents, so these must have the same length as the derivative as well as its direction.
    arc2_eval(&a, 0, nullptr, &d0[1]);
    arc2_eval(&a, 1, nullptr, &d1[1]);
    double scale = 1e-9 * (1 + pt2_length(&st));
    EXPECT_TRUE(PtNear(st, d0[1], scale));
    EXPECT_TRUE(PtNear(et, d1[1], scale));
    for (double t : {0.2, 0.5, 0.9}) {
      PT2 d[4];
      // Near a full circle the weight at mid-range is about 1 / b^2; the derivatives must
      // still come out.
      ASSERT_TRUE(arc2_eval_derivs(&a, t, 3, d)) << "t " << t;
      PT2 pt, first;
      arc2_eval(&a, t, &pt, &first);
      EXPECT_TRUE(PtNear(d[0], pt, 1e-12 * (1 + pt2_length(&pt))));
      EXPECT_TRUE(PtNear(d[1], first, 1e-9 * (1 + pt2_length(&first))));
      // Central differences of the k-th derivative against the (k+1)-th, with a step well
      // inside the parameter scale of a nearly closed arc (about 1 / b at mid-range).
      double bs = a.bulge * (2 * t - 1);
      // With b = 100 the step at t = 0.5 shrinks to about 1e-7, since bs is 0 there, but at t =
      // 0.9, where bs is 80, it stays close to 1e-5.
      const double h = 1e-5 / (1 + std::fabs(a.bulge) / (1 + bs * bs));
      PT2 lo[4], hi[4];
      arc2_eval_derivs(&a, t - h, 3, lo);
      arc2_eval_derivs(&a, t + h, 3, hi);
      for (int k = 0; k < 3; ++k) {
        PT2 fd = {(hi[k].x - lo[k].x) / (2 * h), (hi[k].y - lo[k].y) / (2 * h)};
        EXPECT_TRUE(PtNear(fd, d[k + 1], 1e-4 * (1 + pt2_length(&d[k + 1])))) << "k " << k;
      }
    }
  }
}

TEST(Arc2Corpus, OffsetDerivsKeepDistanceFromCentre) {
  for (const auto& na : ArcCorpus()) {
    SCOPED_TRACE(na.name);
    ARC2 a = MakeArc(na);
    double d = 0.25 * na.r;
    for (double t : {0.0, 0.4, 1.0}) {
      PT2 c[4], off[3];
      ASSERT_EQ(arc2_eval_derivs(&a, t, 3, c), 1);
      // An offset point depends on the source's first derivative through its normal, so each order
      // of the offset needs one order more of the source: three derivatives in, two out.
      ASSERT_EQ(geo_offset_derivs(c, d, 2, off), 1);
      // Right of travel is outside for a counter-clockwise arc.
      double want = na.sweep > 0 ? na.r + d : na.r - d;
      EXPECT_NEAR(pt2_dist(&off[0], &na.centre), want, Tol(na));
      // The offset curve runs parallel: its tangent is parallel to the source tangent.
      EXPECT_NEAR(pt2_cross(&off[1], &c[1]), 0, 1e-7 * pt2_dot(&c[1], &c[1]));
      // Its derivatives match central differences of the offset points.
      const double h = 1e-5;
      PT2 lo[4], hi[4], olo[3], ohi[3];
      // For t = 0 and t = 1 one of the two neighbours lies 1e-5 outside the range, so the
      // evaluator has to carry the curve on smoothly past its ends.
      arc2_eval_derivs(&a, t - h, 3, lo);
      arc2_eval_derivs(&a, t + h, 3, hi);
      ASSERT_EQ(geo_offset_derivs(lo, d, 2, olo), 1);
      ASSERT_EQ(geo_offset_derivs(hi, d, 2, ohi), 1);
      for (int k = 0; k < 2; ++k) {
        PT2 fd = {(ohi[k].x - olo[k].x) / (2 * h), (ohi[k].y - olo[k].y) / (2 * h)};
        EXPECT_TRUE(PtNear(fd, off[k + 1], 1e-4 * (1 + pt2_length(&off[k + 1])))) << "k " << k;
      }
    }
    ARC2 o;
    ASSERT_EQ(arc2_offset(&a, d, &o), 1);
    // For a radius of 4 the distance is 1, giving 5 on a counter-clockwise arc and 3 on a
    // clockwise one. A quarter of the radius never reaches the centre, so no point circle arises
    // here.
    EXPECT_NEAR(arc2_radius(&o), na.sweep > 0 ? na.r + d : na.r - d, Tol(na));
    ARC2 con;
    arc2_concentric(&a, 2 * na.r, &con);
    EXPECT_NEAR(arc2_radius(&con), 2 * na.r, Tol(na));
    EXPECT_NEAR(con.bulge, a.bulge, 0);
  }
}

TEST(Arc2Corpus, TransformCommutesWithEvaluation) {
  const double ang = 0.7;
  const double c = std::cos(ang), s = std::sin(ang);
  PT2 pivot = {3, -8}, move = {-12.5, 40};
  for (const auto& na : ArcCorpus()) {
    SCOPED_TRACE(na.name);
    ARC2 a = MakeArc(na), rot, tr;
    // Transforming the arc and then evaluating it must give the same point as evaluating first and
    // transforming that point, at the same parameter and on the complement too. The rotation takes
    // the cosine and sine ready made.
    arc2_rotate(&a, &pivot, c, s, &rot);
    arc2_translate(&a, &move, &tr);
    for (double t : {0.0, 0.3, 0.5, 1.0, 1.4, 2.0}) {
      PT2 p, pr, pt, want;
      arc2_eval_ext(&a, t, &p, nullptr);
      arc2_eval_ext(&rot, t, &pr, nullptr);
      arc2_eval_ext(&tr, t, &pt, nullptr);
      pt2_rotate_about_cs(&p, &pivot, c, s, &want);
      EXPECT_TRUE(PtNear(pr, want, (Tol(na) + 1e-9))) << "t " << t;
      EXPECT_TRUE(PtNear(pt, {p.x + move.x, p.y + move.y}, (Tol(na) + 1e-9))) << "t " << t;
    }
  }
}

TEST(Arc2Corpus, SplitPiecesMeasureTheWhole) {
  for (const auto& na : ArcCorpus()) {
    SCOPED_TRACE(na.name);
    ARC2 a = MakeArc(na);
    for (double s : {0.1, 0.5, 0.83}) {
      ARC2 left, right;
      arc2_sub(&a, 0, s, &left);
      arc2_sub(&a, s, 1, &right);
      // Both pieces have to meet at the cut, and below their lengths and sweeps must add up to
      // those of the whole arc.
      EXPECT_TRUE(PtNear(left.p1, right.p0));
      EXPECT_NEAR(arc2_length(&left) + arc2_length(&right), arc2_length(&a), Tol(na));
      EXPECT_NEAR(arc2_sweep(&a, 0, s) + arc2_sweep(&a, s, 1), std::fabs(na.sweep), 1e-9);
      EXPECT_NEAR(arc2_length_ext(&a, 0, s) + arc2_length_ext(&a, s, 2), 2 * GEO_PI * na.r,
                  Tol(na));
      // A point of a sub-arc is the parent's point at the mapped parameter.
      for (double u : {0.25, 0.6}) {
        PT2 ps, pp;
        arc2_eval(&right, u, &ps, nullptr);
        // The mapping needs the parent's bulge because it is not linear. For a semicircle cut at
        // 0.5, u = 0.25 on the right piece lies about 111.6 degrees from the start, which is the
        // parent's 0.595 and not 0.625.
        arc2_eval(&a, arc2_sub_parm_to_parent(a.bulge, u, s, 1), &pp, nullptr);
        EXPECT_TRUE(PtNear(ps, pp, Tol(na)));
      }
    }
  }
}

TEST(Arc2Corpus, BoxHoldsSamplesAndReversalKeepsIt) {
  for (const auto& na : ArcCorpus()) {
    SCOPED_TRACE(na.name);
    ARC2 a = MakeArc(na), rev, comp;
    BOX2 box, rbox;
    arc2_box(&a, 0, 1, &box);
    arc2_reverse_to(&a, &rev);
    arc2_box(&rev, 0, 1, &rbox);
    EXPECT_TRUE(BoxNear(box, rbox, Tol(na)));
    // Samples stay inside, and every side of the box is reached by some sample (sampled
    // by angle: the parameter crowds points near the ends of large arcs).
    BOX2 seen;
    PT2 p = a.p0;
    box2_from_pt(&seen, &p);
    for (int i = 1; i <= 4000; ++i) {
      // This sample tests only that the box holds the arc; p is then replaced by a point at an
      // even angle, which alone feeds the box of seen points.
      arc2_eval(&a, i / 4000.0, &p, nullptr);
      EXPECT_TRUE(BoxHolds(box, p)) << i;
      p = OnCircle(na.centre, na.r, na.start_angle + na.sweep * i / 4000.0);
      box2_extend(&seen, &p);
    }
    // Samples can miss an extreme by half a step, at most 2 pi / 8000 radians, which leaves a gap
    // of about 3e-7 times the radius. The wider tolerance makes room for that.
    EXPECT_TRUE(BoxNear(box, seen, 1e4 * Tol(na)));
    // Reversal maps t to 1 - t; the complement of the complement is the arc.
    PT2 q;
    arc2_eval(&a, 0.3, &p, nullptr);
    arc2_eval(&rev, 0.7, &q, nullptr);
    EXPECT_TRUE(PtNear(p, q, Tol(na)));
    ASSERT_NE(arc2_complement_to(&a, &comp), nullptr);
    // Source and target are the same arc, so the function has to read its input before overwriting
    // it.
    ASSERT_NE(arc2_complement_to(&comp, &comp), nullptr);
    EXPECT_TRUE(PtNear(comp.p0, a.p0));
    EXPECT_NEAR(comp.bulge, a.bulge, 1e-12 * (1 + std::fabs(a.bulge)));
  }
}

TEST(Arc2Corpus, ProjectedPointEvaluatesBack) {
  for (const auto& na : ArcCorpus()) {
    SCOPED_TRACE(na.name);
    ARC2 a = MakeArc(na);
    for (double f : {0.05, 0.5, 0.95, 1.3, 1.8}) {
      // A point on the ray at the angle of extended parameter f, inside and outside.
      double phi = f <= 1 ? f * na.sweep
                          : na.sweep + (f - 1) * (na.sweep > 0 ? 1 : -1) *
                                           (2 * GEO_PI - std::fabs(na.sweep));
      for (double rr : {0.3, 1.7}) {
        PT2 q = OnCircle(na.centre, rr * na.r, na.start_angle + phi), foot, back;
        double t;
        ASSERT_EQ(arc2_project_ext(&a, 0, 2, &q, &t, &foot), 1) << f;
        EXPECT_TRUE(PtNear(foot, OnCircle(na.centre, na.r, na.start_angle + phi), 10 * Tol(na)));
        arc2_eval_ext(&a, t, &back, nullptr);
        EXPECT_TRUE(PtNear(back, foot, Tol(na)));
        // t and f agree only in which side of 1 they lie on, because the parameter does not grow
        // evenly with the angle.
        EXPECT_EQ(t > 1, f > 1);
        // Held to the arc alone, the same point is refused as soon as its foot lies on the
        // complement.
        EXPECT_EQ(arc2_project_ext(&a, 0, 1, &q, &t, nullptr), f <= 1 ? 1 : 0);
      }
    }
  }
}

}  // namespace
