/*
 * Exercises 2D curves from construction through range and box upkeep, evaluation, projection,
 * offsets, reversal, transforms and copies. Lines, arcs and corners first get tests with
 * hand-worked numbers; a later group runs common checks over a list of a line, the fixture's arcs,
 * a circle and a polycurve. Curves sit in an owning pointer that ends in cv2_free, and the t
 * values to evaluate go through one helper that leaves the piece at 0. Where a test writes start.t
 * or end.t directly it calls cv2_update_box before reading the box, while the cv2_set functions
 * are expected to refresh the box themselves.
 */
#include "geometry/curve2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "tests/geometry/curve2_fixture.h"

namespace {

using curve2_fixture::ArcCorpus;
using curve2_fixture::BoxHolds;
using curve2_fixture::BoxNear;
using curve2_fixture::OnCircle;
using curve2_fixture::PtNear;
using curve2_fixture::Tol;

// Lets unique_ptr release a curve through cv2_free. A null pointer skips the deleter, so a
// constructor that refuses its input can be wrapped and tested as false.
struct CurveFree {
  void operator()(CURVE2* c) const { cv2_free(c); }
};
using Curve = std::unique_ptr<CURVE2, CurveFree>;

// The piece stays 0 even when t lies in a later one, such as 1.3 on a circle, so evaluation has to
// find the place from t alone.
CURVE_PARM P(double t) {
  return {t, 0};
}

// The point starts as NaN: if cv2_eval fails without writing, comparisons with the result are
// false and the caller's PtNear fails as well, since EXPECT_EQ does not stop the test.
PT2 Eval(const CURVE2* c, double t) {
  PT2 p = {NAN, NAN};
  CURVE_PARM parm = P(t);
  EXPECT_EQ(cv2_eval(c, &parm, &p), 1) << t;
  return p;
}

// The bulge is the tangent of a quarter of the signed sweep: a quarter turn gives tan(pi/8) =
// 0.414, a semicircle 1, and a clockwise sweep a negative value.
Curve ArcCurve(const curve2_fixture::NamedArc& na) {
  PT2 p0 = OnCircle(na.centre, na.r, na.start_angle);
  PT2 p1 = OnCircle(na.centre, na.r, na.start_angle + na.sweep);
  return Curve(cv2_new_arc_bulge(&p0, &p1, std::tan(na.sweep / 4)));
}

Curve PolyCurve() {
  return Curve(curve2_fixture::NewPolycurve({{0, 0, 0}, {3, 0, 0.5}, {3, 2, -1}, {5, 2, 0}}));
}

// --- lines -----------------------------------------------------------------------------------

TEST(Cv2Line, RangeAndBox) {
  PT2 a = {0, 0}, b = {3, 4};
  Curve c(cv2_new_line(&a, &b));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->type, CRV_LINE);
  // A line counts its pieces from 1, so t 0 has piece 1 and t 1 has piece 2; arcs and polycurves
  // count from 0.
  EXPECT_EQ(c->start.t, 0);
  EXPECT_EQ(c->start.piece, 1);
  EXPECT_EQ(c->end.t, 1);
  EXPECT_EQ(c->end.piece, 2);
  EXPECT_TRUE(BoxNear(c->box, {0, 0, 3, 4}));
  // Moving the end has to refresh both the piece and the box: half of (3, 4) is (1.5, 2), and the
  // box shrinks to that corner.
  cv2_set_end_t(c.get(), 0.5);
  EXPECT_EQ(c->end.t, 0.5);
  EXPECT_EQ(c->end.piece, 1);
  EXPECT_TRUE(BoxNear(c->box, {0, 0, 1.5, 2}));
  PT2 e;
  ASSERT_EQ(cv2_end_pt(c.get(), &e), 1);
  EXPECT_TRUE(PtNear(e, {1.5, 2}));
}

TEST(Cv2Line, Projection) {
  PT2 a = {0, 0}, b = {4, 0}, q = {5, 1}, foot;
  Curve c(cv2_new_line(&a, &b));
  CURVE_PARM parm;
  // The foot of (5, 1) lies at t = 5/4, past the end of the range. The result is 0, yet the
  // parameter and the foot are still written.
  EXPECT_EQ(cv2_project(c.get(), &q, &parm, &foot), 0);
  EXPECT_NEAR(parm.t, 1.25, 1e-12);
  EXPECT_EQ(parm.piece, 1);
  EXPECT_TRUE(PtNear(foot, {5, 0}));
  // With the end moved to exactly 1.25 the same projection succeeds, so the range includes its
  // ends. The foot is optional here and passed as null.
  cv2_set_end_t(c.get(), 1.25);
  EXPECT_EQ(cv2_project(c.get(), &q, &parm, nullptr), 1);
  // A line of zero length projects everything to its start.
  LINE2 dot = {{2, 2}, {2, 2 + 1e-6}};
  // A length of 1e-6 already counts as zero. Were it used as a direction, the foot of (5, 1) would
  // be (2, 1) on the extended line.
  EXPECT_EQ(ln2_project(&dot, &q, &foot), 0);
  EXPECT_TRUE(PtNear(foot, {2, 2}));
}

TEST(Cv2Line, ReverseMapsRange) {
  PT2 a = {1, 2}, b = {5, 2};
  Curve c(cv2_new_line(&a, &b));
  cv2_set_start_t(c.get(), 0.25);
  BOX2 box = c->box;
  PT2 s0, e0;
  cv2_start_pt(c.get(), &s0);
  cv2_end_pt(c.get(), &e0);
  // Reversal swaps the end points and maps a range [a, b] to [1 - b, 1 - a]: [0.25, 1] becomes [0,
  // 0.75]. The same stretch stays covered, so the box must not change.
  cv2_reverse(c.get());
  EXPECT_NEAR(c->start.t, 0, 1e-15);
  EXPECT_NEAR(c->end.t, 0.75, 1e-15);
  auto* l = static_cast<LINE2*>(c->geometry);
  EXPECT_TRUE(PtNear(l->p0, b));
  EXPECT_TRUE(PtNear(l->p1, a));
  EXPECT_TRUE(BoxNear(c->box, box));
  PT2 s1, e1;
  cv2_start_pt(c.get(), &s1);
  cv2_end_pt(c.get(), &e1);
  EXPECT_TRUE(PtNear(s1, e0));
  EXPECT_TRUE(PtNear(e1, s0));
}

TEST(Cv2Line, ProbeAndOffset) {
  PT2 p = {1, 1};
  Curve c(cv2_new_line_angle(&p, GEO_PI / 2));
  PT2 e;
  cv2_end_pt(c.get(), &e);
  EXPECT_TRUE(PtNear(e, {1, 11}, 1e-12));
  {
    GeoTolScope scope(1e-8);  // the probe scales with the tolerances
    Curve d(cv2_new_line_angle(&p, 0));
    cv2_end_pt(d.get(), &e);
    EXPECT_TRUE(PtNear(e, {11, 1}, 1e-12));
  }
  LINE2 l = {{0, 0}, {0, 5}}, o;
  ASSERT_EQ(ln2_offset(&l, 2, &o), 1);  // heading +y, right is +x
  EXPECT_TRUE(PtNear(o.p0, {2, 0}));
  EXPECT_TRUE(PtNear(o.p1, {2, 5}));
  LINE2 dot = {{1, 1}, {1, 1}};
  // A line without length has no normal to move along, so the offset is refused.
  EXPECT_EQ(ln2_offset(&dot, 2, &o), 0);
  // The length between two parameters is signed: (0.6 - 0.2) * 5 = 2, and -2 with the parameters
  // swapped.
  EXPECT_NEAR(ln2_length(&l, 0.2, 0.6), 2, 1e-12);
  EXPECT_NEAR(ln2_length(&l, 0.6, 0.2), -2, 1e-12);
  PT2 d[4];
  // Order 3 fills four entries, the point and three derivatives. The first derivative is p1 - p0
  // and the higher ones are zero.
  ln2_eval_derivs(&l, 0.5, 3, d);
  EXPECT_TRUE(PtNear(d[1], {0, 5}));
  EXPECT_TRUE(PtNear(d[3], {0, 0}));
}

// --- arcs and circles ------------------------------------------------------------------------

TEST(Cv2Arc, CircleRecord) {
  PT2 c = {2, 3};
  Curve k(cv2_new_circle(&c, 2));
  ASSERT_TRUE(k);
  EXPECT_EQ(k->type, CRV_ARC);
  // A full circle runs from t 0 to 2: the recorded arc covers [0, 1] and its complement [1, 2].
  // The end carries piece 1, the last real piece, although t is 2.
  EXPECT_EQ(k->start.t, 0);
  EXPECT_EQ(k->start.piece, 0);
  EXPECT_EQ(k->end.t, 2);
  EXPECT_EQ(k->end.piece, 1);
  EXPECT_TRUE(BoxNear(k->box, {0, 1, 4, 5}));
  PT2 ctr;
  double r, a, s;
  int dir;
  ASSERT_EQ(cv2_arc_info(k.get(), &ctr, &r, &a, &s, &dir), 1);
  EXPECT_TRUE(PtNear(ctr, c));
  EXPECT_NEAR(r, 2, 1e-12);
  EXPECT_NEAR(a, 0, 1e-12);
  EXPECT_NEAR(s, 2 * GEO_PI, 1e-12);
  EXPECT_EQ(dir, 1);
  // A start past 2 is clamped in the record.
  k->start.t = 2.5;
  // Asking for the start angle also changes the curve: 2.5 is cut to 2 in the record. There the
  // circle has come round, and the angle is reported as 0, not 2 pi.
  ASSERT_EQ(cv2_arc_start_angle(k.get(), &a), 1);
  EXPECT_EQ(k->start.t, 2);
  EXPECT_NEAR(a, 0, 1e-9);
}

TEST(Cv2Arc, PointCircleAndStraightArc) {
  PT2 c = {2, 3};
  // A radius of 1e-6 is small enough to make a point circle, which reports radius 0 and direction
  // 0 and has a box of no extent. The odd starting values prove that both outputs were written.
  Curve k(cv2_new_circle(&c, 1e-6));
  double r = -5;
  int dir = 5;
  ASSERT_EQ(cv2_arc_radius(k.get(), &r), 1);
  EXPECT_EQ(r, 0);
  ASSERT_EQ(cv2_arc_dir(k.get(), &dir), 1);
  EXPECT_EQ(dir, 0);
  EXPECT_TRUE(BoxNear(k->box, {2, 3, 2, 3}));
  EXPECT_TRUE(PtNear(Eval(k.get(), 1.3), c));

  PT2 a = {0, 0}, b = {4, 0};
  // Bulge 0 makes an arc that is really a chord. Its radius query succeeds with -1 as the mark for
  // straight, while the centre query fails and leaves its output alone.
  Curve s(cv2_new_arc_bulge(&a, &b, 0));
  ASSERT_TRUE(s);
  ASSERT_EQ(cv2_arc_radius(s.get(), &r), 1);
  EXPECT_EQ(r, -1);
  PT2 ctr = {7, 7};
  EXPECT_EQ(cv2_arc_centre(s.get(), &ctr), 0);
  EXPECT_TRUE(PtNear(ctr, {7, 7}));
  double sweep = -1;
  EXPECT_EQ(cv2_arc_info(s.get(), &ctr, nullptr, nullptr, &sweep, nullptr), 0);
  EXPECT_EQ(sweep, -1);  // nothing written when one item fails
}

TEST(Cv2Arc, TangentConstructorsAndComplement) {
  PT2 p0 = {1, 0}, p1 = {-1, 0}, up = {0, 1}, down = {0, -1};
  // Leaving (1, 0) upwards for (-1, 0) gives the upper semicircle, with (0, 1) halfway. Arriving
  // at (-1, 0) downwards describes the same arc, so both constructors must agree.
  Curve a(cv2_new_arc_tan(&p0, &up, &p1));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->end.t, 1);
  EXPECT_EQ(a->end.piece, 0);
  EXPECT_TRUE(PtNear(Eval(a.get(), 0.5), {0, 1}));
  Curve e(cv2_new_arc_end_tan(&p0, &p1, &down));
  ASSERT_TRUE(e);
  EXPECT_TRUE(PtNear(Eval(e.get(), 0.5), {0, 1}));
  // Coinciding end points or a zero tangent do not determine an arc, and the constructor returns
  // null.
  EXPECT_FALSE(Curve(cv2_new_arc_tan(&p0, &up, &p0)));
  PT2 zero = {0, 0};
  EXPECT_FALSE(Curve(cv2_new_arc_tan(&p0, &zero, &p1)));
  // The complement keeps the end points and takes the rest of the circle, so its middle is (0, -1)
  // instead of (0, 1).
  Curve comp(cv2_new_arc_complement(a.get()));
  ASSERT_TRUE(comp);
  EXPECT_TRUE(PtNear(Eval(comp.get(), 0.5), {0, -1}));
  PT2 l0 = {0, 0};
  Curve line(cv2_new_line(&l0, &p0));
  EXPECT_FALSE(Curve(cv2_new_arc_complement(line.get())));
  double r = 7;
  EXPECT_EQ(cv2_arc_radius(line.get(), &r), 0);
  EXPECT_EQ(r, 7);
}

TEST(Cv2Arc, ProjectionAtRangeEnds) {
  for (const auto& na : ArcCorpus()) {
    SCOPED_TRACE(na.name);
    Curve c = ArcCurve(na);
    const auto* arc = static_cast<const ARC2*>(c->geometry);
    CURVE_PARM parm;
    PT2 foot;
    // Both ends belong to the range, so each must project with result 1. On nearly closed arcs the
    // ends almost touch, and the parameter checks catch a projection that mistakes one end for the
    // other.
    EXPECT_EQ(cv2_project(c.get(), &arc->p0, &parm, &foot), 1);
    EXPECT_NEAR(parm.t, 0, 1e-6);
    EXPECT_EQ(cv2_project(c.get(), &arc->p1, &parm, &foot), 1);
    EXPECT_NEAR(parm.t, 1, 1e-6);
    EXPECT_TRUE(PtNear(foot, arc->p1, Tol(na)));
  }
}

TEST(Cv2Arc, OffsetPointAlongRightNormal) {
  PT2 c = {1, 1};
  Curve k(cv2_new_circle(&c, 2));
  for (double t : {0.0, 0.4, 1.0, 1.6}) {
    CURVE_PARM parm = P(t);
    PT2 o;
    ASSERT_EQ(cv2_offset_pt(k.get(), &parm, 0.5, &o), 1);
    EXPECT_NEAR(pt2_dist(&o, &c), 2.5, 1e-12) << t;  // counter-clockwise: right is out
  }
  PT2 a = {0, 0}, b = {0, 0};
  // A line between equal points has no tangent and therefore no right side to offset towards.
  Curve dot(cv2_new_line(&a, &b));
  CURVE_PARM parm = P(0.5);
  PT2 o;
  EXPECT_EQ(cv2_offset_pt(dot.get(), &parm, 1, &o), 0);
}

TEST(Cv2Arc, ReverseKeepsPointSetAndBox) {
  struct Range {
    // The ranges cover the whole arc, a part of it, the full circle, a stretch of the complement
    // only, and one that crosses t = 1.
    double a, b;
  } ranges[] = {{0, 1}, {0.2, 0.7}, {0, 2}, {1.2, 1.8}, {0.5, 1.5}};
  for (const auto& na : ArcCorpus()) {
    for (const auto& r : ranges) {
      SCOPED_TRACE(na.name);
      SCOPED_TRACE(r.a);
      Curve c = ArcCurve(na);
      c->start.t = r.a;
      c->end.t = r.b;
      cv2_update_box(c.get());
      Curve rev(cv2_dup(c.get()));
      cv2_reverse(rev.get());
      EXPECT_TRUE(BoxNear(rev->box, c->box, Tol(na)));
      BOX2 recomputed;
      ARC2* ra = static_cast<ARC2*>(rev->geometry);
      arc2_box_ext(ra, rev->start.t, rev->end.t, &recomputed);
      // Only ranges within the recorded arc, t up to 1, are compared with a freshly computed box;
      // beyond that the test asks only that the reversed curve's own box match the source.
      if (r.b <= 1) {
        EXPECT_TRUE(BoxNear(recomputed, c->box, Tol(na)));
      }
      EXPECT_LE(rev->start.t, rev->end.t);
      double sw0, sw1;
      cv2_arc_sweep(c.get(), &sw0);
      cv2_arc_sweep(rev.get(), &sw1);
      // The sweeps agree although the directions below are opposite, so cv2_arc_sweep reports a
      // size without the turning sense.
      EXPECT_NEAR(sw0, sw1, 1e-9);
      PT2 s0, e0, s1, e1;
      cv2_start_pt(c.get(), &s0);
      cv2_end_pt(c.get(), &e0);
      cv2_start_pt(rev.get(), &s1);
      cv2_end_pt(rev.get(), &e1);
      EXPECT_TRUE(PtNear(s1, e0, (Tol(na) + 1e-9)));
      EXPECT_TRUE(PtNear(e1, s0, (Tol(na) + 1e-9)));
      // The reversed curve turns the other way.
      int d0, d1;
      cv2_arc_dir(c.get(), &d0);
      cv2_arc_dir(rev.get(), &d1);
      EXPECT_EQ(d0, -d1);
    }
  }
}

// --- corners ---------------------------------------------------------------------------------

TEST(Cv2Corner, EvaluationAndCopies) {
  PT2 p = {1, 2}, tin = {1, 0}, tout = {0, 1};
  Curve c(cv2_new_corner(&p, &tin, &tout));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->start.piece, 0);
  EXPECT_EQ(c->end.piece, 0);
  EXPECT_TRUE(BoxNear(c->box, {1, 2, 1, 2}));
  auto* k = static_cast<CORNER2*>(c->geometry);
  PT2 pt, tan = {9, 9};
  // Halfway through a corner there is no single tangent, so the call fails and leaves tan alone. A
  // parameter within a small tolerance of an end, here 5e-7, takes the tangent of that end.
  EXPECT_EQ(cnr2_eval_tan(k, 0.5, &pt, &tan), 0);
  EXPECT_TRUE(PtNear(tan, {9, 9}));
  ASSERT_EQ(cnr2_eval_tan(k, 0.0000005, &pt, &tan), 1);
  EXPECT_TRUE(PtNear(tan, tin));
  ASSERT_EQ(cnr2_eval_tan(k, 1, &pt, &tan), 1);
  EXPECT_TRUE(PtNear(tan, tout));
  EXPECT_TRUE(PtNear(pt, p));
  CURVE_PARM mid = P(0.5);
  PT2 d[2];
  EXPECT_EQ(cv2_eval_derivs(c.get(), &mid, 1, d), 0);  // no tangent inside a corner
  EXPECT_EQ(cv2_eval_derivs(c.get(), &mid, 0, d), 1);
  EXPECT_EQ(cv2_eval_tan(c.get(), &mid, &pt, &tan), 0);
  // Copies own their corner.
  CURVE2* copy = cv2_alloc();
  ASSERT_EQ(cv2_copy(c.get(), copy), 1);
  EXPECT_NE(copy->geometry, c->geometry);
  // The source is freed before the copy is read, so a copy that shared its corner would be caught
  // here.
  c.reset();
  auto* kc = static_cast<CORNER2*>(copy->geometry);
  EXPECT_TRUE(PtNear(kc->point, p));
  cv2_free(copy);
  // Transforms leave corners alone.
  Curve c2(cv2_new_corner(&p, &tin, &tout));
  PT2 v = {5, 5};
  cv2_translate(c2.get(), &v);
  EXPECT_TRUE(PtNear(static_cast<CORNER2*>(c2->geometry)->point, p));
}

TEST(Cv2Corner, OffsetRoundsTheCorner) {
  PT2 p = {0, 0}, tin = {2, 0}, tout = {0, 3};
  CORNER2* k = cnr2_new(&p, &tin, &tout);
  ARC2 a;
  // An offset as small as 1e-6 yields no arc.
  EXPECT_EQ(cnr2_offset(k, 0.000001, &a), 0);
  // A negative offset goes left. Left of heading +x is (0, 1) and left of heading +y is (-1, 0).
  // The tangents have lengths 2 and 3, yet both points lie at distance 1, so the tangents are
  // normalised first.
  ASSERT_EQ(cnr2_offset(k, -1, &a), 1);
  EXPECT_TRUE(PtNear(a.p0, {0, 1}));
  EXPECT_TRUE(PtNear(a.p1, {-1, 0}));
  EXPECT_EQ(a.point_circle, 0);
  PT2 c;
  ASSERT_NE(arc2_centre(&a, &c), nullptr);
  EXPECT_TRUE(PtNear(c, p));
  geo_free(k);
}

// --- every kind ------------------------------------------------------------------------------

std::vector<Curve> AllKinds() {
  // Corners are left out because the loops below need curves that move with a transform and have a
  // tangent inside their range.
  std::vector<Curve> v;
  PT2 a = {-1, 2}, b = {3, -1};
  v.emplace_back(cv2_new_line(&a, &b));
  for (const auto& na : ArcCorpus()) v.push_back(ArcCurve(na));
  PT2 c = {4, 4};
  v.emplace_back(cv2_new_circle(&c, 1.5));
  v.push_back(PolyCurve());
  return v;
}

TEST(Cv2AllKinds, TransformCommutesWithEvaluation) {
  const double cs = std::cos(-1.1), sn = std::sin(-1.1);
  PT2 pivot = {0.5, -3}, move = {7, -2.5};
  for (auto& c : AllKinds()) {
    SCOPED_TRACE(c->type);
    Curve rot(cv2_dup(c.get())), tr(cv2_dup(c.get()));
    cv2_rotate(rot.get(), &pivot, cs, sn);
    cv2_translate(tr.get(), &move);
    // A translated box must equal the old one shifted by the move. After a rotation the extents
    // change, so the rotated box is only required to hold the sampled points.
    BOX2 moved = c->box;
    moved.xmin += move.x;
    moved.xmax += move.x;
    moved.ymin += move.y;
    moved.ymax += move.y;
    EXPECT_TRUE(BoxNear(tr->box, moved, 1e-9));
    for (int i = 0; i <= 10; ++i) {
      double t = c->start.t + (c->end.t - c->start.t) * i / 10.0;
      PT2 p = Eval(c.get(), t), want;
      pt2_rotate_about_cs(&p, &pivot, cs, sn, &want);
      // The tolerance grows with the distance from the origin: the small arc near (1000, -2000)
      // gets about 2.2e-6.
      EXPECT_TRUE(PtNear(Eval(rot.get(), t), want, 1e-9 * (1 + pt2_length(&p)))) << t;
      EXPECT_TRUE(PtNear(Eval(tr.get(), t), {p.x + move.x, p.y + move.y}, 1e-9)) << t;
      EXPECT_TRUE(BoxHolds(rot->box, want, 1e-9)) << t;
    }
  }
}

TEST(Cv2AllKinds, ProjectedPointEvaluatesBack) {
  for (auto& c : AllKinds()) {
    SCOPED_TRACE(c->type);
    // The ends are skipped so that the foot of a point beside the curve stays inside the range.
    for (int i = 1; i < 20; ++i) {
      double t = c->start.t + (c->end.t - c->start.t) * i / 20.0;
      CURVE_PARM at = P(t);
      PT2 p, d;
      ASSERT_EQ(cv2_eval_tan(c.get(), &at, &p, &d), 1);
      PT2 n;
      ASSERT_EQ(pt2_unit(&d, &n), 1);
      // The point lies 0.01 to the left of p along the unit normal, so projecting it must lead
      // back to p.
      PT2 q = {p.x - 0.01 * n.y, p.y + 0.01 * n.x}, foot;
      CURVE_PARM parm;
      ASSERT_EQ(cv2_project(c.get(), &q, &parm, &foot), 1) << t;
      EXPECT_TRUE(PtNear(Eval(c.get(), parm.t), foot, 1e-9)) << t;
      EXPECT_TRUE(PtNear(foot, p, 1e-6)) << t;
      // The expected piece comes from the returned parameter, not from t, because rounding may put
      // the foot just below a whole number. A line reports piece 1.
      EXPECT_EQ(parm.piece, c->type == CRV_LINE ? 1 : static_cast<int>(std::trunc(parm.t)));
    }
  }
}

TEST(Cv2AllKinds, CopiesAreDeepAndTailsStartLater) {
  for (auto& c : AllKinds()) {
    SCOPED_TRACE(c->type);
    double mid = (c->start.t + c->end.t) / 2;
    Curve tail(cv2_dup_from_t(c.get(), mid));
    ASSERT_TRUE(tail);
    EXPECT_NE(tail->geometry, c->geometry);
    EXPECT_EQ(tail->start.t, mid);
    PT2 s;
    cv2_start_pt(tail.get(), &s);
    EXPECT_TRUE(PtNear(s, Eval(c.get(), mid)));
    // Checking two opposite corners is enough to show that the tail's box lies within the source's
    // box.
    EXPECT_TRUE(BoxHolds(c->box, {tail->box.xmin, tail->box.ymin}, 1e-9));
    EXPECT_TRUE(BoxHolds(c->box, {tail->box.xmax, tail->box.ymax}, 1e-9));
    PT2 v = {1, 1};
    cv2_translate(tail.get(), &v);
    EXPECT_TRUE(PtNear(Eval(c.get(), mid), s));  // the source did not move
  }
}

TEST(Cv2AllKinds, WrongTypeQueriesWriteNothing) {
  Curve pc = PolyCurve();
  EXPECT_EQ(cv2_vertex_count(pc.get()), 4);
  PT2 c = {9, 9};
  double x = 9;
  int d = 9;
  EXPECT_EQ(cv2_arc_centre(pc.get(), &c), 0);
  EXPECT_EQ(cv2_arc_sweep(pc.get(), &x), 0);
  EXPECT_EQ(cv2_arc_dir(pc.get(), &d), 0);
  EXPECT_EQ(cv2_arc_start_angle(pc.get(), &x), 0);
  EXPECT_TRUE(PtNear(c, {9, 9}));
  EXPECT_EQ(x, 9);
  EXPECT_EQ(d, 9);
  // An empty curve makes evaluation and projection return 0 and has no vertices.
  Curve empty(cv2_new());
  CURVE_PARM parm = P(0);
  EXPECT_EQ(cv2_eval(empty.get(), &parm, &c), 0);
  EXPECT_EQ(cv2_project(empty.get(), &c, &parm, nullptr), 0);
  EXPECT_EQ(cv2_vertex_count(empty.get()), 0);
  // Reversing a polycurve leaves it as it is.
  PT2 before = Eval(pc.get(), 0.5);
  cv2_reverse(pc.get());
  EXPECT_TRUE(PtNear(Eval(pc.get(), 0.5), before));
  cv2_free(nullptr);
  cv2_free_geom(nullptr);
}

TEST(Cv2Parms, PiecesByType) {
  Curve pc = PolyCurve();
  cv2_set_end_t(pc.get(), 2.5);
  EXPECT_EQ(pc->end.piece, 2);
  PT2 c = {0, 0};
  Curve k(cv2_new_circle(&c, 1));
  cv2_set_start_t(k.get(), 1.5);
  EXPECT_EQ(k->start.piece, 1);
  CURVE_PARM parm = {2.0, 1};
  // The piece is the plain truncation of t, so t = 2 gives 2 here, unlike the 1 that a new circle
  // stores at its end.
  cv2_parm_piece(k.get(), &parm);
  EXPECT_EQ(parm.piece, 2);
  CURVE_PARM neg = {-0.5, 7};
  // Truncation goes towards zero: -0.5 gives piece 0, where rounding down would give -1.
  cv2_parm_trunc(&neg);
  EXPECT_EQ(neg.piece, 0);
  CURVE_PARM set = {0.25, 5};
  cv2_set_start_parm(pc.get(), &set);
  EXPECT_EQ(pc->start.piece, 5);  // copied as given
  BOX2 box;
  // Setting the start by parameter must refresh the box too, so the stored box is compared with
  // one computed over [0.25, 2.5].
  pc2_box(static_cast<POLYCURVE2*>(pc->geometry), 0.25, 2.5, &box);
  EXPECT_TRUE(BoxNear(pc->box, box));
}

}  // namespace
