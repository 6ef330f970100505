/*
 * Checks the curve operations on lines, arcs, circles and polycurves, from closure and evaluation
 * to picking, planes and arc queries. The builders at the top make the test curves; blocked()
 * gives the richest one, with straight and curved segments split over a header and a block, so
 * tests that use it also cross that boundary. samples() evaluates points over a curve's used
 * range, and the transform tests sample before and after a call to compare point by point. Many
 * tests trim a curve by writing start and end directly and then query it again, so results have to
 * follow the used range and not the geometry alone.
 */
#include "geometry/cv3_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "curve3_fixture.h"

namespace {

using namespace curve3_fixture;

// Fills output buffers before a call, so that an entry the call leaves unwritten still reads as
// NaN and is caught.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

Curve line(PT3 a, PT3 b) { return Curve(cv3_new_line(&a, &b)); }

Curve arc(PT3 p0, PT3 p1, PT3 w) { return Curve(cv3_new_arc_bulge(&p0, &p1, &w)); }

// Header: (0,0,0) -> (2,0,0) straight -> (3,1,0) quarter arc about (2,1,0); block:
// (3,1,0) -> (2,2,0) quarter arc about (2,1,0) -> (0,2,1) straight, rising. Segments 0-3,
// parameter [0, 4].
Curve blocked(bool curved_header = true) {
  // The second angle is a sweep, not an end angle: starting at -90 degrees and sweeping 90 runs
  // from (2,0,0) to (3,1,0).
  ARC3 a1 = make_arc(P(2, 1, 0), 1, -GEO_PI / 2, GEO_PI / 2, P(0, 0, 1));
  Curve c(cv3_new_polycurve(3, 3));
  auto* pc = static_cast<POLYCURVE3*>(c->geometry);
  // The bulge vector stored with a vertex shapes the segment that leaves it, and a zero vector
  // means straight. Curving segment 1 therefore takes a bulge on vertex 1.
  pc->vertices[0] = {P(0, 0, 0), P(0, 0, 0)};
  pc->vertices[1] = {a1.p0, curved_header ? a1.bulge_vec : P(0, 0, 0)};
  pc->vertices[2] = {a1.p1, P(0, 0, 0)};
  ARC3 a2 = make_arc(P(2, 1, 0), 1, 0, GEO_PI / 2, P(0, 0, 1));
  PC_BLOCK3* b = pc3_block_alloc(nullptr, 3);
  b->count = 3;
  // The block repeats the header's last vertex (3,1,0) as its first. The repeat adds no segment,
  // so three vertices in each part give 2 + 2 = 4 segments. The bulge for segment 2 sits on the
  // block's copy, while the header's copy keeps a zero vector.
  b->vertices[0] = {a2.p0, a2.bulge_vec};
  b->vertices[1] = {a2.p1, P(0, 0, 0)};
  b->vertices[2] = {P(0, 2, 1), P(0, 0, 0)};
  pc->blocks = dml_create();
  dml_append(pc->blocks, b);
  // Parameter 4 is the end of segment 3, so the piece is the index of the last segment and not
  // that of a vertex.
  c->end = {4, 3};
  // Vertices and end were written directly, so the box is renewed last, when both are in place.
  cv3_update_box(c.get());
  return c;
}

// One curve of each kind, built anew on every call because cv3_transform and cv3_rotate change the
// curve they are given.
std::vector<Curve> sample_curves() {
  std::vector<Curve> out;
  out.push_back(line(P(1, 2, 3), P(-2, 0.5, 4)));
  ARC3 a = make_arc(P(1, -1, 2), 2, 0.4, 2.2, P(1, 2, 2));
  out.push_back(arc(a.p0, a.p1, a.bulge_vec));
  PT3 c = P(0, 1, 0), n = P(0, 1, 1);
  out.emplace_back(cv3_new_circle(&c, 1.5, &n));
  out.push_back(blocked());
  return out;
}

// Returns n + 1 points at even parameter steps over the used range, both ends included. For the
// range 0 to 4 and n = 12 the step is 1/3, so the vertices at 1, 2 and 3 are hit too.
std::vector<PT3> samples(const CURVE3* c, int n = 12) {
  std::vector<PT3> pts;
  for (int i = 0; i <= n; ++i) {
    PT3 p;
    cv3_eval(c, c->start.t + (c->end.t - c->start.t) * i / n, &p);
    pts.push_back(p);
  }
  return pts;
}

bool in_box(const PT3& p, const BOX3& b, double tol) {
  return p.x >= b.xmin - tol && p.x <= b.xmax + tol && p.y >= b.ymin - tol &&
         p.y <= b.ymax + tol && p.z >= b.zmin - tol && p.z <= b.zmax + tol;
}

TEST(Cv3Ops, ClosedTest) {
  PT3 c = P(0, 0, 0), n = P(0, 0, 1);
  Curve l = line(P(0, 0, 0), P(1, 0, 0));
  EXPECT_EQ(cv3_is_closed(l.get()), 0);
  // The range shrinks to a single point, both ends fall on (0,0,0), and the line counts as closed.
  l->end.t = 0;
  EXPECT_EQ(cv3_is_closed(l.get()), 1);

  Curve circle(cv3_new_circle(&c, 1, &n));
  // A full turn of a circle runs from parameter 0 to 2, so an end of 1 is half a turn. Closure has
  // a tolerance: an end 5e-7 short of 2 still closes, one 0.01 short does not.
  struct Case {
    double end;
    int closed;
  } cases[] = {{2, 1}, {1.9999995, 1}, {1.99, 0}, {1, 0}};
  for (const auto& k : cases) {
    circle->end.t = k.end;
    EXPECT_EQ(cv3_is_closed(circle.get()), k.closed) << k.end;
  }
  // The fifth point lies 5e-6 above the first, near enough to close the square. Without it the
  // last point is a whole unit away from the first.
  PT3 square[] = {P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(0, 1, 0), P(0, 0, 0.000005)};
  Curve sq(cv3_new_polycurve_pts(square, 5));
  EXPECT_EQ(cv3_is_closed(sq.get()), 1);
  Curve open(cv3_new_polycurve_pts(square, 4));
  EXPECT_EQ(cv3_is_closed(open.get()), 0);
  // A curve with no geometry is a valid argument: it is not closed, has length 0, and its
  // evaluation reports failure.
  Curve empty(cv3_new());
  EXPECT_EQ(cv3_is_closed(empty.get()), 0);
  EXPECT_EQ(cv3_length(empty.get()), 0);
  PT3 out[2];
  EXPECT_EQ(cv3_eval_derivs(empty.get(), 0, 1, out), 0);
}

// A polycurve evaluated outside its vertices reports success and writes the clamped point.
TEST(Cv3Ops, EvaluationAlwaysWritesItsOutput) {
  Curve c = blocked();
  auto* pc = static_cast<const POLYCURVE3*>(c->geometry);
  // pc_ok is the result of the lower-level pc3_derivs, which returns 0 for -1 and 7.5 where
  // cv3_eval_derivs still returns 1. The point wanted at 3.5 is halfway from (2,2,0) to (0,2,1),
  // which is (1,2,0.5).
  struct Case {
    double t;
    PT3 want;
    int pc_ok;
  } cases[] = {
      {-1, P(0, 0, 0), 0},
      {0, P(0, 0, 0), 1},
      {1, P(2, 0, 0), 1},
      {3.5, P(1, 2, 0.5), 1},
      {4, P(0, 2, 1), 1},
      {7.5, P(0, 2, 1), 0},
  };
  for (const auto& k : cases) {
    PT3 out[3] = {{kNaN, kNaN, kNaN}, {kNaN, kNaN, kNaN}, {kNaN, kNaN, kNaN}};
    EXPECT_EQ(cv3_eval_derivs(c.get(), k.t, 2, out), 1) << k.t;
    EXPECT_TRUE(PtNear(out[0], k.want, 1e-12)) << k.t;
    EXPECT_FALSE(std::isnan(out[1].x) || std::isnan(out[2].z)) << k.t;
    PT3 again[3];
    EXPECT_EQ(pc3_derivs(pc, k.t, 2, again), k.pc_ok) << k.t;
  }
  // The block's first segment is global segment 2: the quarter arc about (2, 1, 0).
  PT3 mid, tan;
  ASSERT_EQ(cv3_eval_tan(c.get(), 2.5, &mid, &tan), 1);
  // 2.5 is the middle of a quarter arc from 0 to 90 degrees, so the point lies at 45 degrees on
  // the unit circle about (2,1,0).
  EXPECT_TRUE(PtNear(mid, P(2 + std::sqrt(0.5), 1 + std::sqrt(0.5), 0), 1e-12));
  PT3 radial = P(mid.x - 2, mid.y - 1, mid.z);
  EXPECT_NEAR(pt3_dot(&tan, &radial), 0, 1e-12);  // tangent to the circle

  PT3 p = P(4, 5, 6);
  // A polycurve begun with one point has no segment, yet evaluation succeeds with that point and a
  // zero derivative.
  Curve single(cv3_begin_polycurve(&p));
  PT3 out[2] = {{kNaN, kNaN, kNaN}, {kNaN, kNaN, kNaN}};
  EXPECT_EQ(cv3_eval_derivs(single.get(), 0.5, 1, out), 1);
  EXPECT_TRUE(PtNear(out[0], p, 0));
  EXPECT_TRUE(PtNear(out[1], P(0, 0, 0), 0));

  PT3 s, e, st;
  Curve l = line(P(0, 0, 0), P(2, 4, 0));
  // A quarter of the way to (2,4,0) is (0.5,1,0). The tangent is the derivative by parameter,
  // hence the full chord (2,4,0), neither normalized nor scaled by the trim.
  l->start.t = 0.25;
  ASSERT_EQ(cv3_start_pt_tan(l.get(), &s, &st), 1);
  EXPECT_TRUE(PtNear(s, P(0.5, 1, 0), 1e-15));
  EXPECT_TRUE(PtNear(st, P(2, 4, 0), 1e-15));
  ASSERT_EQ(cv3_end_pt(c.get(), &e), 1);
  EXPECT_TRUE(PtNear(e, P(0, 2, 1), 1e-12));
}

TEST(Cv3Ops, SegmentsOfATrimmedPolycurve) {
  PT3 pts[] = {P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(2, 1, 0)};
  Curve c(cv3_new_polycurve_pts(pts, 4));
  // The global range 0.5 to 2.25 turns into local ranges: segment 0 starts at 0.5, segment 1 is
  // whole, and segment 2 ends at 2.25 - 2 = 0.25. The lengths are 0.5 + 1 + 0.25 = 1.75.
  c->start = {0.5, 0};
  c->end = {2.25, 2};
  Curve s0(cv3_segment(c.get(), 0)), s1(cv3_segment(c.get(), 1)), s2(cv3_segment(c.get(), 2));
  ASSERT_TRUE(s0 && s1 && s2);
  EXPECT_EQ(s0->type, CRV_LINE);
  EXPECT_EQ(s0->start.t, 0.5);
  EXPECT_EQ(s1->start.t, 0);
  EXPECT_EQ(s1->end.t, 1);
  EXPECT_EQ(s2->end.t, 0.25);
  // The extracted line carries a line's own piece, 1, and not its segment index 2 in the
  // polycurve.
  EXPECT_EQ(s2->end.piece, 1);
  EXPECT_EQ(cv3_segment(c.get(), 3), nullptr);
  EXPECT_EQ(cv3_segment(c.get(), -1), nullptr);
  EXPECT_NEAR(cv3_length(s0.get()) + cv3_length(s1.get()) + cv3_length(s2.get()),
              cv3_length(c.get()), 1e-15);

  // Curved segments come out as arcs, also across the block boundary.
  Curve b = blocked();
  // Segment indices count from the first used segment. With the range starting in segment 1, index
  // 0 is the header's arc, 1 the block's arc and 2 the straight segment.
  b->start = {1.5, 1};
  b->end = {3.5, 3};
  double sum = 0;
  for (int i = 0; i < 3; ++i) {
    Curve s(cv3_segment(b.get(), i));
    ASSERT_TRUE(s) << i;
    EXPECT_EQ(s->type, i < 2 ? CRV_ARC : CRV_LINE) << i;
    sum += cv3_length(s.get());
  }
  EXPECT_NEAR(sum, cv3_length(b.get()), 1e-9);
  // A line is not made of segments, so even index 0 gives null.
  EXPECT_EQ(cv3_segment(line(P(0, 0, 0), P(1, 0, 0)).get(), 0), nullptr);
}

// Split pieces measure the whole, within and across blocks; each sub-range is a polycurve
// of its own running from the parent's point at a to its point at b.
TEST(Cv3Ops, SubRangesMeasureTheWhole) {
  Curve c = blocked();
  auto* pc = static_cast<const POLYCURVE3*>(c->geometry);
  double whole = pc3_length(pc, 0, 4);
  // The last segment goes from (2,2,0) to (0,2,1), so its length is sqrt(4 + 1).
  EXPECT_NEAR(whole, 2 + GEO_PI / 2 + GEO_PI / 2 + std::sqrt(5.0), 1e-9);
  EXPECT_NEAR(cv3_length(c.get()), whole, 0);
  // The ranges cover the whole curve, a stretch within the header, one across the block boundary
  // at 2, exactly one segment, a sliver inside a segment, one that ends on the boundary, and the
  // tail.
  struct Range {
    double a, b;
  } ranges[] = {{0, 4}, {0.3, 1.7}, {1.25, 3.5}, {2, 3}, {2.1, 2.2}, {0.5, 2}, {3.9, 4}};
  for (const auto& r : ranges) {
    SCOPED_TRACE(::testing::Message() << r.a << " " << r.b);
    double parts = 0;
    // Steps of 0.37 straddle the vertices: from 0, the third step (0.74 to 1.11) crosses vertex 1
    // and the sixth (1.85 to 2.22) the block boundary. fmin puts the last end exactly on r.b.
    for (double m0 = r.a; m0 < r.b - 1e-9;) {
      double m1 = std::fmin(r.b, m0 + 0.37);
      parts += pc3_length(pc, m0, m1);
      m0 = m1;
    }
    EXPECT_NEAR(parts, pc3_length(pc, r.a, r.b), 1e-9);

    // pc3_sub returns bare geometry, so it is hung on an empty curve for the cv3 functions to
    // measure and sample.
    Curve sub(cv3_new());
    sub->type = CRV_POLYCURVE;
    sub->geometry = pc3_sub(pc, r.a, r.b);
    ASSERT_TRUE(sub->geometry);
    auto* sp = static_cast<const POLYCURVE3*>(sub->geometry);
    int n = pc3_vertex_count(sp);
    sub->start = {0, 0};
    // n vertices make n - 1 segments, the last with index n - 2. The new polycurve counts from 0
    // and not from r.a: 0.3 to 1.7 has vertices at the two cuts and at 1, so its range is 0 to 2.
    sub->end = {static_cast<double>(n - 1), n - 2};
    EXPECT_NEAR(cv3_length(sub.get()), pc3_length(pc, r.a, r.b), 1e-9);
    PT3 s, e, ws, we;
    ASSERT_EQ(pc3_start_pt(sp, &s), 1);
    ASSERT_EQ(pc3_end_pt(sp, &e), 1);
    cv3_eval(c.get(), r.a, &ws);
    cv3_eval(c.get(), r.b, &we);
    EXPECT_TRUE(PtNear(s, ws, 1e-12));
    EXPECT_TRUE(PtNear(e, we, 1e-12));
    BOX3 box;
    ASSERT_EQ(pc3_box(pc, r.a, r.b, &box), 1);
    for (const PT3& p : samples(sub.get(), 40)) EXPECT_TRUE(in_box(p, box, 1e-12));
  }
  // A range inside the block leaves the header empty.
  POLYCURVE3* tail = pc3_sub(pc, 2.5, 3.5);
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->count, 0);
  EXPECT_EQ(dml_count(tail->blocks), 1);
  // This polycurve was never hung on a curve, so the test frees it itself.
  pc3_free(tail);

  PT3 centre = P(0, 0, 0), n = P(0, 0, 1);
  Curve circle(cv3_new_circle(&centre, 2, &n));
  EXPECT_NEAR(cv3_length(circle.get()), 4 * GEO_PI, 1e-12);
  circle->start.t = 0.5;
  circle->end.t = 1.5;
  EXPECT_NEAR(cv3_length(circle.get()), 2 * GEO_PI, 1e-12);
}

// A transformed or rotated curve evaluates to the transformed points; its box is renewed.
TEST(Cv3Ops, MovedCurvesEvaluateToMovedPoints) {
  const double c = std::cos(0.7), s = std::sin(0.7);
  // Both maps scale equally in all directions, by 1 and by 3, so arcs stay circular and must be
  // accepted.
  XFORM3 sims[] = {
      {{{c, -s, 0, 2}, {s, c, 0, -1}, {0, 0, 1, 3}}},
      {{{0, 3, 0, 0}, {3, 0, 0, 1}, {0, 0, -3, 0}}},  // scaled mirror
  };
  // The axis is tilted, misses the origin, and has a direction of length sqrt(6).
  PT3 axis_pt = P(1, 1, 0), axis_dir = P(1, -1, 2);
  for (const XFORM3& xf : sims) {
    for (Curve& curve : sample_curves()) {
      SCOPED_TRACE(curve->type);
      std::vector<PT3> before = samples(curve.get());
      ASSERT_EQ(cv3_transform(curve.get(), &xf), curve.get());
      std::vector<PT3> after = samples(curve.get());
      // Sample i has the same parameter before and after, so the comparison also demands that the
      // move keeps the parametrization.
      for (size_t i = 0; i < before.size(); ++i) {
        PT3 want;
        xf3_apply(&before[i], &xf, &want);
        EXPECT_TRUE(PtNear(after[i], want, 1e-9)) << i;
        EXPECT_TRUE(in_box(after[i], curve->box, 1e-9)) << i;
      }
    }
  }
  for (Curve& curve : sample_curves()) {
    SCOPED_TRACE(curve->type);
    std::vector<PT3> before = samples(curve.get());
    ASSERT_EQ(cv3_rotate(curve.get(), &axis_pt, &axis_dir, std::cos(2.0), std::sin(2.0)),
              curve.get());
    std::vector<PT3> after = samples(curve.get());
    for (size_t i = 0; i < before.size(); ++i) {
      PT3 want;
      pt3_rotate_about_axis(&before[i], &axis_pt, &axis_dir, std::cos(2.0), std::sin(2.0), &want);
      EXPECT_TRUE(PtNear(after[i], want, 1e-9)) << i;
      EXPECT_TRUE(in_box(after[i], curve->box, 1e-9)) << i;
    }
  }
  // Straight geometry takes any affine map.
  XFORM3 shear = {{{2, 1, 0, 0}, {0, 1, 0, 0}, {0, 0.5, 1, 1}}};
  // blocked(false) straightens only the header. The block's first vertex still carries a bulge,
  // which has to be cleared as well, since the shear would not keep that arc circular.
  Curve straight = blocked(false);
  auto* blk = static_cast<PC_BLOCK3*>(
      dml_first_record(static_cast<POLYCURVE3*>(straight->geometry)->blocks));
  pt3_zero(&blk->vertices[0].bulge_vec);
  std::vector<PT3> before = samples(straight.get());
  ASSERT_TRUE(cv3_transform(straight.get(), &shear));
  std::vector<PT3> after = samples(straight.get());
  for (size_t i = 0; i < before.size(); ++i) {
    PT3 want;
    xf3_apply(&before[i], &shear, &want);
    EXPECT_TRUE(PtNear(after[i], want, 1e-12)) << i;
  }
  Curve l = line(P(0, 0, 0), P(1, 1, 1));
  EXPECT_TRUE(cv3_transform(l.get(), &shear));
  EXPECT_EQ(cv3_transform(Curve(cv3_new()).get(), &shear), nullptr);
}

// A transform that cannot keep an arc circular is refused before anything moves, also when
// only a later block is curved.
TEST(Cv3Ops, RefusedTransformLeavesTheCurveUnchanged) {
  // The shift by 1 makes a partial move visible: if a straight header went first, its vertex
  // (0,0,0) would land on (1,0,0).
  XFORM3 stretch = {{{2, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
  std::vector<Curve> refused;
  ARC3 a = make_arc(P(0, 0, 0), 1, 0, 1, P(0, 0, 1));
  refused.push_back(arc(a.p0, a.p1, a.bulge_vec));
  refused.push_back(blocked(true));
  refused.push_back(blocked(false));  // straight header, curved block
  for (Curve& c : refused) {
    SCOPED_TRACE(c->type);
    Curve before(cv3_dup(c.get()));
    std::vector<PT3> pts = samples(c.get());
    EXPECT_EQ(cv3_transform(c.get(), &stretch), nullptr);
    std::vector<PT3> now = samples(c.get());
    // The tolerance is 0, so moving the curve and then moving it back, with its rounding, would
    // not pass.
    for (size_t i = 0; i < pts.size(); ++i) EXPECT_TRUE(PtNear(now[i], pts[i], 0)) << i;
    EXPECT_TRUE(BoxNear(c->box, before->box, 0));
  }
}

TEST(Cv3Ops, PickByLineOfSight) {
  Curve l = line(P(0, 0, 0), P(10, 0, 0));
  // Distance is measured across the sight line: the point is 5 above the curve but only 1 beside
  // it, so d is 1. That is a hit within 1.5 and a miss within 0.5.
  PT3 p = P(5, 1, 5), down = P(0, 0, -1);
  CURVE_PARM parm = {-1, -1};
  double d = -1;
  ASSERT_EQ(cv3_pick(l.get(), &p, &down, 1.5, &parm, &d), 1);
  EXPECT_NEAR(parm.t, 0.5, 1e-15);
  EXPECT_EQ(parm.piece, 1);
  EXPECT_NEAR(d, 1, 1e-15);
  EXPECT_EQ(cv3_pick(l.get(), &p, &down, 0.5, &parm, &d), 0);
  // A zero direction defines no sight line, so nothing is picked.
  PT3 nowhere = P(0, 0, 0);
  EXPECT_EQ(cv3_pick(l.get(), &p, &nowhere, 1.5, &parm, &d), 0);
  PT3 beyond = P(10.5, 0, 3);
  // The point looks down 0.5 past the end at x = 10, more than dist allows. Both outputs may be
  // null, also for the hit that follows.
  EXPECT_EQ(cv3_pick(l.get(), &beyond, &down, 0.1, nullptr, nullptr), 0);
  l->end.t = 2;  // a longer used range reaches it
  EXPECT_EQ(cv3_pick(l.get(), &beyond, &down, 0.1, nullptr, nullptr), 1);

  // Semicircle of radius 2 about the origin in the XY plane, upper half.
  PT3 p0 = P(2, 0, 0), p1 = P(-2, 0, 0), w = P(0, 1, 0);
  Curve semi = arc(p0, p1, w);
  PT3 above = P(0, 2.05, 7);
  ASSERT_EQ(cv3_pick(semi.get(), &above, &down, 0.1, &parm, &d), 1);
  EXPECT_NEAR(parm.t, 0.5, 1e-9);
  // An arc's piece follows its parameter: 0 on the half from 0 to 1, 1 on the complement from 1 to
  // 2. A line reports 1.
  EXPECT_EQ(parm.piece, 0);
  EXPECT_NEAR(d, 0.05, 1e-9);
  PT3 below = P(0, -2, 7);
  EXPECT_EQ(cv3_pick(semi.get(), &below, &down, 0.1, &parm, &d), 0);
  semi->end.t = 2;  // the complement holds the lower half
  ASSERT_EQ(cv3_pick(semi.get(), &below, &down, 0.1, &parm, &d), 1);
  EXPECT_NEAR(parm.t, 1.5, 1e-9);
  EXPECT_EQ(parm.piece, 1);
  // A sight line within the arc's plane crosses it.
  PT3 side = P(0, 5, 0), along = P(0, -1, 0);
  ASSERT_EQ(cv3_pick(semi.get(), &side, &along, 0.01, &parm, &d), 1);
  // The sight line meets the circle at (0,2) and at (0,-2), both at distance 0. The crossing
  // reported is the one met first from (0,5).
  EXPECT_NEAR(parm.t, 0.5, 1e-9);
  EXPECT_EQ(d, 0);
  PT3 lifted = P(0, 5, 0.5);
  EXPECT_EQ(cv3_pick(semi.get(), &lifted, &along, 0.01, &parm, &d), 0);

  // Arcs seen edge-on, or nearly, are picked where they are drawn: within dist across the
  // sight line of their nearest point. The semicircle of radius 2 above the X axis in the XZ
  // plane is a line from (-2, 0) to (2, 0) seen from above; tilted by 0.01 about X it is a
  // thin ellipse whose top (0, 0.02, 2) bulges 0.02 in Y.
  struct EdgeOn {
    // Wanted distances are offsets in the XY view: 0.07 - 0.02 = 0.05 beside the tilted top, and
    // 2.08 - 2 = 0.08 past the end, which is a hit for dist 0.1 and a miss for 0.05. want_d is
    // read for hits only.
    const char* what;
    PT3 bulge, at;
    double dist;
    bool hit;
    double want_d;
  } edge_on[] = {
      {"beside its middle", P(0, 0, 1), P(1, 0.05, 7), 0.1, true, 0.05},
      {"too far beside it", P(0, 0, 1), P(0, 0.2, 7), 0.1, false, 0},
      {"beyond its end", P(0, 0, 1), P(2.08, 0, 7), 0.1, true, 0.08},
      {"beyond its end, too far", P(0, 0, 1), P(2.08, 0, 7), 0.05, false, 0},
      {"tilted, beside its top", P(0, 0.01, 1), P(0, 0.07, 7), 0.1, true, 0.05},
      {"tilted, too far", P(0, 0.01, 1), P(0, 0.2, 7), 0.1, false, 0},
  };
  for (const EdgeOn& c : edge_on) {
    Curve xz = arc(p0, p1, c.bulge);
    // Reset for each case, so that a distance left by an earlier hit cannot pass for this one.
    d = -1;
    ASSERT_EQ(cv3_pick(xz.get(), &c.at, &down, c.dist, &parm, &d), c.hit ? 1 : 0) << c.what;
    if (!c.hit) continue;
    EXPECT_NEAR(d, c.want_d, 1e-6) << c.what;
    PT3 q;
    // Evaluating at the reported parameter must give a point at the reported distance. z is left
    // out because the sight line runs along it.
    ASSERT_TRUE(cv3_eval(xz.get(), parm.t, &q)) << c.what;
    EXPECT_NEAR(std::hypot(q.x - c.at.x, q.y - c.at.y), c.want_d, 1e-6) << c.what;
  }

  // A polycurve reports its nearest hit as a global parameter.
  Curve b = blocked();
  // Segment 3 passes (1,2,0.5) at its middle, 0.02 from the sight line. Cut at 3.2, the curve
  // stops at x = 1.6, which is 0.6 away and out of reach.
  PT3 q = P(1, 2.02, 4);
  ASSERT_EQ(cv3_pick(b.get(), &q, &down, 0.1, &parm, &d), 1);
  EXPECT_NEAR(parm.t, 3.5, 1e-9);
  EXPECT_EQ(parm.piece, 3);
  EXPECT_NEAR(d, 0.02, 1e-9);
  b->end.t = 3.2;
  EXPECT_EQ(cv3_pick(b.get(), &q, &down, 0.1, &parm, &d), 0);
}

TEST(Cv3Ops, PlanesOfCurves) {
  PT3 n = P(9, 9, 9);
  double d = -1;
  int status = -1;
  Curve l = line(P(0, 0, 0), P(1, 1, 1));
  // status gives the reason when there is no plane: 1 for points on one line, which fix no single
  // plane, 2 for points that share none. It is 0 when a plane is found.
  EXPECT_EQ(cv3_plane(l.get(), &n, &d, &status), 0);
  EXPECT_EQ(status, 1);
  ARC3 a = make_arc(P(0, 0, 3), 1, 0, 2, P(0, 0, 1));
  Curve ac = arc(a.p0, a.p1, a.bulge_vec);
  EXPECT_EQ(cv3_plane(ac.get(), &n, &d, &status), 1);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(PtNear(n, P(0, 0, 1), 1e-12));
  // d is the plane's offset along its normal: the arc lies at z = 3 and the normal is +z.
  EXPECT_NEAR(d, 3, 1e-12);

  PT3 flat[] = {P(0, 0, 1), P(1, 0, 1), P(1, 1, 1), P(0, 1, 1)};
  Curve pf(cv3_new_polycurve_pts(flat, 4));
  EXPECT_EQ(cv3_plane(pf.get(), &n, &d, &status), 1);
  EXPECT_EQ(status, 0);
  // Either sign of the normal is accepted for a polycurve.
  EXPECT_NEAR(std::fabs(n.z), 1, 1e-12);
  PT3 collinear[] = {P(0, 0, 0), P(1, 1, 1), P(3, 3, 3)};
  Curve pc(cv3_new_polycurve_pts(collinear, 3));
  EXPECT_EQ(cv3_plane(pc.get(), &n, &d, &status), 0);
  EXPECT_EQ(status, 1);
  Curve b = blocked();  // the block rises in z
  EXPECT_EQ(cv3_plane(b.get(), &n, &d, &status), 0);
  EXPECT_EQ(status, 2);
  // A straight polyline whose arcs leave its plane is not planar: midpoints count.
  PT3 w = P(0, 0, 0.5);
  Curve bent(cv3_new_polycurve_pts(flat, 4));
  // The four vertices stay at z = 1; only the arc from (1,0,1) to (1,1,1) now leaves that plane.
  static_cast<POLYCURVE3*>(bent->geometry)->vertices[1].bulge_vec = w;
  EXPECT_EQ(cv3_plane(bent.get(), &n, &d, &status), 0);
  EXPECT_EQ(status, 2);
}

TEST(Cv3Ops, ArcQueries) {
  PT3 centre = P(1, 1, 1), n = P(0, 0, 1);
  Curve circle(cv3_new_circle(&centre, 2, &n));
  double sweep = 0, r = 0;
  PT3 c, nn;
  ASSERT_EQ(cv3_arc_info(circle.get(), &c, &r, &nn, &sweep), 1);
  EXPECT_TRUE(PtNear(c, centre, 1e-12));
  EXPECT_NEAR(r, 2, 1e-12);
  EXPECT_TRUE(PtNear(nn, n, 1e-12));
  EXPECT_NEAR(sweep, GEO_TWO_PI, 1e-12);
  // Within a half circle the angle does not grow evenly with the parameter. From 1.25 to 2 an even
  // spread would sweep 3/4 of pi, about 2.356, but the sweep is about 2.498. The middles 0.5 and
  // 1.5 do fall on exact quarters, by symmetry.
  struct Range {
    double a, b, sweep;
  } ranges[] = {
      {0, 1, GEO_PI}, {0.5, 1.5, GEO_PI}, {0, 0.5, GEO_PI / 2}, {1.25, 2, GEO_PI / 2 + 2 * std::atan(0.5)},
      {1, 1.5, GEO_PI / 2},
  };
  for (const auto& k : ranges) {
    circle->start.t = k.a;
    circle->end.t = k.b;
    ASSERT_EQ(cv3_arc_sweep(circle.get(), &sweep), 1);
    EXPECT_NEAR(sweep, k.sweep, 1e-12) << k.a << " " << k.b;
  }
  // A point circle has radius 0, which the radius query reports as failure.
  static_cast<ARC3*>(circle->geometry)->point_circle = 1;
  EXPECT_EQ(cv3_arc_radius(circle.get(), &r), 0);
  EXPECT_EQ(r, 0);
  // Asking for the radius alone fails as well, and so does the normal of a point circle.
  EXPECT_EQ(cv3_arc_info(circle.get(), nullptr, &r, nullptr, nullptr), 0);
  EXPECT_EQ(cv3_arc_normal(circle.get(), &nn), 0);
  Curve l = line(P(0, 0, 0), P(1, 0, 0));
  // A line has no sweep, centre or radius, so the arc queries return 0 instead of inventing
  // values.
  EXPECT_EQ(cv3_arc_sweep(l.get(), &sweep), 0);
  EXPECT_EQ(cv3_arc_centre(l.get(), &c), 0);
  EXPECT_EQ(cv3_arc_info(l.get(), nullptr, nullptr, nullptr, nullptr), 0);
}

}  // namespace
