// Line and arc kernels, curve/curve intersection records, and metamorphic checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "geometry/elem_isect.h"
#include "geometry/isect.h"
#include "geometry/isect_kernel.h"
#include "isect_fixtures.h"

using namespace isect_fx;

namespace {

constexpr double kEps = 1e-7;

// Result buffers for one kernel call. n takes the kernel's return value, which is -1 for
// coincident curves, so loops over i < n then do nothing. near keeps its zeros with kernels that
// have no such output.
struct Out {
  int n = 0;
  double t1[ISECT_MAX_HITS] = {}, t2[ISECT_MAX_HITS] = {};
  PT2 pts[ISECT_MAX_HITS] = {};
  int kinds[ISECT_MAX_HITS] = {}, near[ISECT_MAX_HITS] = {};
};

LINE2 L(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y1}}; }
// The braces follow the field order of ARC2: first point, bulge, second point, then point_circle
// as 0. The bulge sits between the two points, so it cannot simply be listed last.
ARC2 A(double x0, double y0, double x1, double y1, double b) {
  return {{x0, y0}, b, {x1, y1}, 0};
}
// The bulge is the tangent of a quarter of the sweep: pi gives 1, and a negative sweep gives a
// negative bulge, meaning clockwise. A sweep of 2 pi has no usable bulge, so the kernel tests take
// a full circle as a half arc over the range [0, 2].
ARC2 AP(double cx, double cy, double r, double a0, double s) {
  return A(cx + r * std::cos(a0), cy + r * std::sin(a0), cx + r * std::cos(a0 + s),
           cy + r * std::sin(a0 + s), std::tan(s / 4));
}

// Also works beyond t = 1, where the parameter runs on over the rest of the circle and is back at
// p0 for t = 2. The checks of hits on the complement depend on this.
PT2 arc_at(const ARC2& a, double t) {
  PT2 p;
  arc2_eval_ext(&a, t, &p, nullptr);
  return p;
}

}  // namespace

// --- crossing kernels -----------------------------------------------------------------------------

TEST(IsectKernel, LineLine) {
  // The kernel treats both lines as endless: the second row is hit at t1 = 3, and cutting to a
  // range is not done here. A line of zero length has no direction and returns -1 like a collinear
  // pair, so -1 alone does not prove a common stretch.
  struct Case {
    const char* name;
    LINE2 a, b;
    int n;
    double t1, t2;
  } cases[] = {
      {"cross", L(0, 0, 1, 0), L(0.5, -1, 0.5, 1), 1, 0.5, 0.5},
      {"beyond ends", L(0, 0, 1, 0), L(3, -1, 3, 1), 1, 3, 0.5},
      {"collinear", L(0, 0, 1, 0), L(2, 0, 3, 0), -1, 0, 0},
      {"parallel", L(0, 0, 1, 0), L(0, 1, 1, 1), 0, 0, 0},
      {"point line", L(1, 1, 1, 1), L(0, 0, 2, 2), -1, 0, 0},
  };
  for (const Case& c : cases) {
    Out o;
    o.n = isect_line_line(&c.a, &c.b, o.t1, o.t2, o.pts, o.kinds, o.near);
    EXPECT_EQ(o.n, c.n) << c.name;
    if (c.n == 1) {
      EXPECT_NEAR(o.t1[0], c.t1, kEps) << c.name;
      EXPECT_NEAR(o.t2[0], c.t2, kEps) << c.name;
      EXPECT_EQ(o.kinds[0], ISECT_CROSS) << c.name;
    }
  }
}

TEST(IsectKernel, LineArcCasesIncludingTangencyAndComplement) {
  const ARC2 upper = A(1, 0, -1, 0, 1);  // upper unit semicircle
  // The rows close in on the tangency at y = 1. At 1 - 1e-9 the half chord is sqrt(2e-9), about
  // 4.5e-5, so two crossings remain and carry the near flag. At 1 + 5e-6 the line misses the
  // circle, but the gap is within the length tolerance of 1e-5, which gives one double hit placed
  // on the line.
  struct Case {
    const char* name;
    LINE2 line;
    ARC2 arc;
    int n;
    int kind;
    int near;
    std::vector<PT2> pts;
  } cases[] = {
      {"tangent at top", L(-2, 1, 2, 1), upper, 1, ISECT_DOUBLE, 0, {{0, 1}}},
      {"secant", L(-2, 0.6, 2, 0.6), upper, 2, ISECT_CROSS, 0, {{0.8, 0.6}, {-0.8, 0.6}}},
      {"near tangent", L(-2, 1 - 1e-9, 2, 1 - 1e-9), upper, 2, ISECT_CROSS, 1, {}},
      {"tangent, gap within tolerance", L(-2, 1 + 5e-6, 2, 1 + 5e-6), upper, 1, ISECT_DOUBLE, 0,
       {{0, 1 + 5e-6}}},
      {"miss", L(-2, 1.01, 2, 1.01), upper, 0, 0, 0, {}},
      {"complement only", L(-2, -0.6, 2, -0.6), upper, 2, ISECT_CROSS, 0,
       {{0.8, -0.6}, {-0.8, -0.6}}},
      {"through end points", L(-2, 0, 2, 0), upper, 2, ISECT_CROSS, 0, {{1, 0}, {-1, 0}}},
  };
  for (const Case& c : cases) {
    Out o;
    o.n = isect_line_arc(&c.line, &c.arc, o.t1, o.t2, o.pts, o.kinds, o.near);
    ASSERT_EQ(o.n, c.n) << c.name;
    for (int i = 0; i < o.n; ++i) {
      EXPECT_EQ(o.kinds[i], c.kind) << c.name;
      EXPECT_EQ(o.near[i], c.near) << c.name;
      // Every hit lies on both: on the line at its parameter, on the circle at its own.
      PT2 on_arc = arc_at(c.arc, o.t2[i]);
      EXPECT_NEAR(pt2_dist(&on_arc, &o.pts[i]), 0, 1e-5) << c.name;
      EXPECT_NEAR(o.pts[i].y, c.line.p0.y + o.t1[i] * (c.line.p1.y - c.line.p0.y), 1e-9);
    }
    for (const PT2& want : c.pts) {
      bool found = false;
      for (int i = 0; i < o.n; ++i) found |= pt2_dist(&want, &o.pts[i]) < 1e-7;
      EXPECT_TRUE(found) << c.name << " misses (" << want.x << ", " << want.y << ")";
    }
    if (std::string(c.name) == "complement only") {
      for (int i = 0; i < o.n; ++i) EXPECT_GT(o.t2[i], 1.0);
    }
  }
}

TEST(IsectKernel, ArcArcCircles) {
  // Whole circles are intersected, not just the arcs. With centres 2 - 1e-9 apart the crossings
  // lie about 3.2e-5 on either side of the axis and are flagged near. Radii 1 and 1.000001 count
  // as one circle and return -1. In the last row the circles cross at 60 degrees above and below
  // the axis, outside the first arc's 90 to 147 degrees, and both hits are still returned.
  struct Case {
    const char* name;
    ARC2 a, b;
    int n;
    int kind;
    int near;
  } cases[] = {
      {"touch outside", AP(0, 0, 1, 0, GEO_PI), AP(2, 0, 1, GEO_HALF_PI, GEO_PI), 1,
       ISECT_DOUBLE, 0},
      {"two crossings", AP(0, 0, 1, -GEO_HALF_PI, GEO_PI), AP(1, 0, 1, GEO_HALF_PI, GEO_PI), 2,
       ISECT_CROSS, 0},
      {"nearly touching", AP(0, 0, 1, -GEO_HALF_PI, GEO_PI),
       AP(2 - 1e-9, 0, 1, GEO_HALF_PI, GEO_PI), 2, ISECT_CROSS, 1},
      {"touch inside", AP(0, 0, 2, -1, 2), AP(1, 0, 1, -1, 2), 1, ISECT_DOUBLE, 0},
      {"touch, gap within tolerance", AP(0, 0, 1, -1, 2), AP(2 + 3e-6, 0, 1, 2, 2.5), 1,
       ISECT_DOUBLE, 0},
      {"concentric equal", AP(0, 0, 1, 0, 1), AP(0, 0, 1.000001, 2, 1), -1, 0, 0},
      {"concentric apart", AP(0, 0, 1, 0, 1), AP(0, 0, 2, 2, 1), 0, 0, 0},
      {"hits on both complements", AP(0, 0, 1, GEO_HALF_PI, 1), AP(1, 0, 1, GEO_HALF_PI, 1), 2,
       ISECT_CROSS, 0},
  };
  for (const Case& c : cases) {
    Out o;
    o.n = isect_arc_arc(&c.a, &c.b, o.t1, o.t2, o.pts, o.kinds, o.near);
    ASSERT_EQ(o.n, c.n) << c.name;
    for (int i = 0; i < std::max(o.n, 0); ++i) {
      EXPECT_EQ(o.kinds[i], c.kind) << c.name;
      EXPECT_EQ(o.near[i], c.near) << c.name;
      PT2 pa = arc_at(c.a, o.t1[i]), pb = arc_at(c.b, o.t2[i]);
      EXPECT_NEAR(pt2_dist(&pa, &o.pts[i]), 0, 1e-5) << c.name;
      EXPECT_NEAR(pt2_dist(&pb, &o.pts[i]), 0, 1e-5) << c.name;
    }
  }
  Out o;
  ARC2 a = AP(0, 0, 1, 0, GEO_PI), b = AP(2, 0, 1, GEO_HALF_PI, GEO_PI);
  isect_arc_arc(&a, &b, o.t1, o.t2, o.pts, o.kinds, o.near);
  EXPECT_NEAR(o.pts[0].x, 1, 1e-6);
  EXPECT_NEAR(o.pts[0].y, 0, 1e-6);
}

TEST(IsectKernel, ArcArcWithStraightArcAndPointCircle) {
  // A bulge of 0 makes this arc the straight line y = 0.5. It meets the unit circle at 30 and 150
  // degrees; the quarter covers only the first, so the second gets a t2 above 1.
  ARC2 flat = A(-2, 0.5, 2, 0.5, 0);
  ARC2 quarter = AP(0, 0, 1, 0, GEO_HALF_PI);
  Out o;
  o.n = isect_arc_arc(&flat, &quarter, o.t1, o.t2, o.pts, o.kinds, o.near);
  ASSERT_EQ(o.n, 2);  // one on the quarter, one on its complement
  int on_comp = 0;
  for (int i = 0; i < 2; ++i) {
    on_comp += o.t2[i] > 1;
    PT2 p = arc_at(quarter, o.t2[i]);
    EXPECT_NEAR(pt2_dist(&p, &o.pts[i]), 0, 1e-6);
  }
  EXPECT_EQ(on_comp, 1);

  // A point circle stands for its centre, not for the circle it was made from.
  ARC2 pc;
  PT2 centre{1, 0};
  // A radius of 1e-7 is small enough to set point_circle. The centre (1, 0) lies on the unit
  // circle, which gives one hit, but is 3 away from the nearest point of the circle about (5, 0).
  arc2_set_circle(&centre, 1e-7, &pc);
  ASSERT_EQ(pc.point_circle, 1);
  ARC2 unit = AP(0, 0, 1, -1, 2);
  o.n = isect_arc_arc(&pc, &unit, o.t1, o.t2, o.pts, o.kinds, o.near);
  ASSERT_EQ(o.n, 1);
  EXPECT_NEAR(o.pts[0].x, 1, 1e-9);
  ARC2 far = AP(5, 0, 1, 0, 2);
  EXPECT_EQ(isect_arc_arc(&pc, &far, o.t1, o.t2, o.pts, o.kinds, o.near), 0);
}

TEST(IsectKernel, BulgeSegmentsAgreeWithCircleKernel) {
  // Random segment pairs: every bulge hit is a circle-kernel hit inside [0, 1] on both, and
  // every such circle hit is found by the bulge kernel.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1, 1);
  int checked = 0;
  for (int k = 0; k < 300; ++k) {
    // Bulges up to 1.5 allow sweeps of 4 atan(1.5), about 225 degrees in either sense, so arcs
    // longer than a semicircle are tried too.
    ARC2 a = A(u(rng), u(rng), u(rng), u(rng), 1.5 * u(rng));
    ARC2 b = A(u(rng), u(rng), u(rng), u(rng), 1.5 * u(rng));
    Out s, c;
    s.n = isect_bulge_bulge(&a, &b, s.t1, s.t2, s.pts, s.kinds);
    c.n = isect_arc_arc(&a, &b, c.t1, c.t2, c.pts, c.kinds, c.near);
    ASSERT_GE(s.n, 0);
    int inside = 0;
    for (int i = 0; i < c.n; ++i) {
      // Hits near a segment end, double hits and near-tangent ones are left out, since rounding
      // alone can put them in one kernel's result and not in the other's.
      if (c.t1[i] < 1e-6 || c.t1[i] > 1 - 1e-6 || c.t2[i] < 1e-6 || c.t2[i] > 1 - 1e-6) continue;
      if (c.kinds[i] != ISECT_CROSS || c.near[i]) continue;
      ++inside;
      bool found = false;
      for (int j = 0; j < s.n; ++j) found |= pt2_dist(&c.pts[i], &s.pts[j]) < 1e-6;
      EXPECT_TRUE(found) << "pair " << k;
    }
    for (int j = 0; j < s.n; ++j) {
      EXPECT_GE(s.t1[j], -1e-6);
      EXPECT_LE(s.t1[j], 1 + 1e-6);
      PT2 pa = arc_at(a, s.t1[j]), pb = arc_at(b, s.t2[j]);
      EXPECT_NEAR(pt2_dist(&pa, &s.pts[j]), 0, 1e-6) << "pair " << k;
      EXPECT_NEAR(pt2_dist(&pb, &s.pts[j]), 0, 1e-5) << "pair " << k;
    }
    checked += inside;
  }
  // Without this count, filters that skip every hit would let the test pass with nothing compared.
  EXPECT_GT(checked, 30);
}

TEST(IsectKernel, BulgeNearTangencyOnLongArcs) {
  // Unit arcs tangent at their middles (the other arc and the line at x = 1 + gap): on a
  // long arc the parameter runs fast at the middle, so crossings 0.02 apart lie closer
  // than sqrt(g_geo_tol) in the parameter and a 1e-4 miss looks like a double root.
  struct Case {
    // At gap -1e-4 the arcs cross sqrt(1e-4) = 0.01 above and below the axis, the spacing of 0.02
    // named above. A gap of 3e-7 still counts as a touch, while 1e-4 is already a miss.
    double gap;
    int n, kind;
  } cases[] = {{1e-3, 0, 0}, {1e-4, 0, 0}, {3e-7, 1, ISECT_DOUBLE}, {0, 1, ISECT_DOUBLE},
               {-1e-4, 2, ISECT_CROSS}, {-1e-3, 2, ISECT_CROSS}};
  for (double sweep : {0.5, 3.0, 4.0, 5.0, 5.8}) {
    for (const Case& c : cases) {
      ARC2 a = AP(0, 0, 1, -sweep / 2, sweep);
      // The second arc's middle lies at angle pi as seen from its centre, so it faces the first
      // arc at x = 1 + gap. The two arcs therefore meet halfway between their middles, at 1 + gap
      // / 2, whereas the line is met at 1 + gap; the expected x below depends on which result is
      // checked.
      ARC2 b = AP(2 + c.gap, 0, 1, M_PI - sweep / 2, sweep);
      LINE2 l = L(1 + c.gap, -1, 1 + c.gap, 1);
      Out bb, bl;
      bb.n = isect_bulge_bulge(&a, &b, bb.t1, bb.t2, bb.pts, bb.kinds);
      bl.n = isect_bulge_line(&a, &l, bl.t1, bl.t2, bl.pts, bl.kinds);
      std::string at = "sweep " + std::to_string(sweep) + " gap " + std::to_string(c.gap);
      for (const Out* o : {&bb, &bl}) {
        double x = o == &bb ? 1 + c.gap / 2 : 1 + c.gap;
        ASSERT_EQ(o->n, c.n) << at;
        for (int i = 0; i < o->n; ++i) {
          EXPECT_EQ(o->kinds[i], c.kind) << at;
          PT2 pa = arc_at(a, o->t1[i]);
          EXPECT_NEAR(pt2_dist(&pa, &o->pts[i]), 0, 1e-6) << at;
          EXPECT_NEAR(o->pts[i].x, x, 1e-5) << at;
        }
      }
      // The checks so far would also accept the same crossing reported twice; this one requires
      // two separate points.
      if (c.n == 2) {
        EXPECT_GT(std::fabs(bb.pts[0].y - bb.pts[1].y), 1e-3) << at;
      }
    }
  }
}

TEST(IsectKernel, BulgeHitsAtSegmentEnds) {
  // Segments that meet exactly at end points: the root sits at 0 or 1 up to rounding.
  ARC2 a = AP(0.3, 0.1, 1.7, 0.2, 1.1), b = AP(-0.4, 0.9, 2.3, 1.3, -0.8);
  PT2 p1 = a.p1;
  b.p0 = p1;
  b.bulge = 0.4;
  Out o;
  o.n = isect_bulge_bulge(&a, &b, o.t1, o.t2, o.pts, o.kinds);
  bool at_end = false;
  for (int i = 0; i < o.n; ++i)
    at_end |= std::fabs(o.t1[i] - 1) < 1e-6 && std::fabs(o.t2[i]) < 1e-6;
  EXPECT_TRUE(at_end);

  ARC2 seg = A(0, 0, 2, 0, 0.3);
  LINE2 vert = L(2, -1, 2, 1);
  o.n = isect_bulge_line(&seg, &vert, o.t1, o.t2, o.pts, o.kinds);
  ASSERT_GE(o.n, 1);
  EXPECT_NEAR(o.t1[o.n - 1], 1, 1e-9);
  EXPECT_NEAR(o.t2[o.n - 1], 0.5, 1e-9);
}

TEST(IsectKernel, BulgeEndJustOffTheOtherCircle) {
  // An 18 mm arc whose end lies 1.3e-4 outside a 1.5 mm circle it crosses 5e-3 from that
  // end: the end's coefficient is small against the others, yet the end is no root.
  const double e0 = 0.49990000999900985, y0 = 1.9900009999000101, y1 = 20.00999900009999;
  const PT2 want{0.500007175515893, 1.9953603344742161};
  ARC2 small = A(2, 0.5, 0.5, 2, -std::tan(M_PI / 8));
  for (bool reversed : {false, true}) {
    // Swapping the ends and negating the bulge describes the same arc walked backwards, so the
    // expected point does not move, but the troublesome end changes from t = 0 to t = 1.
    ARC2 big = reversed ? A(e0, y1, e0, y0, -0.01) : A(e0, y0, e0, y1, 0.01);
    for (bool swapped : {false, true}) {
      SCOPED_TRACE(std::string(reversed ? "reversed" : "forward") + (swapped ? " swapped" : ""));
      Out o;
      // When the inputs are swapped the output arrays are swapped with them, so t1 still belongs
      // to the big arc and one set of checks serves all four runs.
      o.n = swapped ? isect_bulge_bulge(&small, &big, o.t2, o.t1, o.pts, o.kinds)
                    : isect_bulge_bulge(&big, &small, o.t1, o.t2, o.pts, o.kinds);
      ASSERT_EQ(o.n, 1);
      EXPECT_EQ(o.kinds[0], ISECT_CROSS);
      EXPECT_LT(pt2_dist(&o.pts[0], &want), 1e-7);
      PT2 pa = arc_at(big, o.t1[0]), pb = arc_at(small, o.t2[0]);
      EXPECT_LT(pt2_dist(&pa, &want), 1e-7);
      EXPECT_LT(pt2_dist(&pb, &want), 1e-7);
    }
  }
}

TEST(IsectKernel, BulgeCoincidence) {
  Out o;
  ARC2 a = AP(0, 0, 1, 0, 1), b = AP(0, 0, 1, 0.5, 1);
  // Between two bulge segments a coincidence is only signalled, by -1; the ends of the stretch
  // come from isect_bulge_overlap. The line form further down fills them in itself: a segment from
  // x = 0 to 2 and a line from 1 to 3 share 1 to 2, which is 0.5 to 1 on the segment.
  EXPECT_EQ(isect_bulge_bulge(&a, &b, o.t1, o.t2, o.pts, o.kinds), -1);
  ARC2 s1 = A(0, 0, 2, 0, 0), s2 = A(1, 0, 3, 0, 0), s3 = A(1, 1, 3, 1, 0);
  EXPECT_EQ(isect_bulge_bulge(&s1, &s2, o.t1, o.t2, o.pts, o.kinds), -1);
  EXPECT_EQ(isect_bulge_bulge(&s1, &s3, o.t1, o.t2, o.pts, o.kinds), 0);
  // A straight segment on a line: the ends of the common stretch.
  LINE2 l = L(1, 0, 3, 0);
  o.n = isect_bulge_line(&s1, &l, o.t1, o.t2, o.pts, o.kinds);
  ASSERT_EQ(o.n, 2);
  EXPECT_NEAR(o.t1[0], 0.5, kEps);
  EXPECT_NEAR(o.t1[1], 1, kEps);
  EXPECT_EQ(o.kinds[0], ISECT_OVERLAP_END);
}

// --- common stretches: one analysis, both sets of cases -----------------------------------------

TEST(IsectOverlap, CollinearLines) {
  // The first line covers x = 0 to 1, and c and d are the range taken on b. Hits are expected in
  // order of t1, so for the reversed equal lines t2 runs from 1 to 0. In "partial" b spans 0.5 to
  // 2, and the end at x = 1 is 0.5 / 1.5 = 1/3 along it. Lines that share just an end point give
  // one touch; -2 marks an end of a common stretch, even where the range of b is a single point.
  struct Case {
    const char* name;
    LINE2 b;
    double c, d;
    std::vector<double> t1, t2;
    std::vector<int> kinds;
  } cases[] = {
      {"end to end", L(1, 0, 2, 0), 0, 1, {1}, {0}, {ISECT_TOUCH}},
      {"end to end, reversed", L(2, 0, 1, 0), 0, 1, {1}, {1}, {ISECT_TOUCH}},
      {"start to start, reversed", L(0, 0, -1, 0), 0, 1, {0}, {0}, {ISECT_TOUCH}},
      {"start to end", L(-1, 0, 0, 0), 0, 1, {0}, {1}, {ISECT_TOUCH}},
      {"partial", L(0.5, 0, 2, 0), 0, 1, {0.5, 1}, {0, 1.0 / 3}, {-2, -2}},
      {"inside", L(0.2, 0, 0.8, 0), 0, 1, {0.2, 0.8}, {0, 1}, {-2, -2}},
      {"equal", L(0, 0, 1, 0), 0, 1, {0, 1}, {0, 1}, {-2, -2}},
      {"equal, reversed", L(1, 0, 0, 0), 0, 1, {0, 1}, {1, 0}, {-2, -2}},
      {"shared start", L(0, 0, 0.5, 0), 0, 1, {0, 0.5}, {0, 1}, {-2, -2}},
      {"apart", L(2, 0, 3, 0), 0, 1, {}, {}, {}},
      {"point range on line", L(0, 0, 4, 0), 0.25, 0.25, {1}, {0.25}, {-2}},
  };
  LINE2 a = L(0, 0, 1, 0);
  for (const Case& c : cases) {
    Out o;
    o.n = isect_line_overlap(&a, 0, 1, &c.b, c.c, c.d, o.t1, o.t2, o.pts, o.kinds);
    ASSERT_EQ(o.n, static_cast<int>(c.t1.size())) << c.name;
    for (int i = 0; i < o.n; ++i) {
      EXPECT_NEAR(o.t1[i], c.t1[i], kEps) << c.name;
      EXPECT_NEAR(o.t2[i], c.t2[i], kEps) << c.name;
      EXPECT_EQ(o.kinds[i], c.kinds[i]) << c.name;
    }
    // The element-code name is the same analysis.
    Out e;
    e.n = isect_line_line_collinear(&a, 0, 1, &c.b, c.c, c.d, e.t1, e.t2, e.pts, e.kinds);
    EXPECT_EQ(e.n, o.n) << c.name;
  }
}

TEST(IsectOverlap, ArcsOfOneCircle) {
  const double q = GEO_HALF_PI;
  // The first arc covers 0 to 90 degrees, and d = 2 extends a half arc to its full circle. In
  // "both ends touch" b starts at 90 degrees and sweeps 270 round to 0, so it meets the first arc
  // at each end but shares no stretch with it, which makes two touches.
  struct Case {
    const char* name;
    ARC2 b;
    double c, d;
    std::vector<int> kinds;  // in t1 order
  } cases[] = {
      {"end to end", AP(0, 0, 1, q, q), 0, 1, {ISECT_TOUCH}},
      {"same arc", AP(0, 0, 1, 0, q), 0, 1, {-2, -2}},
      // Reversed coincidence is a common stretch, not two touches.
      {"same arc reversed", AP(0, 0, 1, q, -q), 0, 1, {-2, -2}},
      {"partial", AP(0, 0, 1, q / 2, q), 0, 1, {-2, -2}},
      {"shared start", AP(0, 0, 1, 0, q / 2), 0, 1, {-2, -2}},
      {"both ends touch", AP(0, 0, 1, q, 3 * q), 0, 1, {ISECT_TOUCH, ISECT_TOUCH}},
      {"apart", AP(0, 0, 1, 2 * q, q / 2), 0, 1, {}},
      {"full circle", AP(0, 0, 1, 2, GEO_PI), 0, 2, {-2, -2}},
      // The seam of a full circle lies inside the common stretch and is not an end of it.
      {"full circle, seam inside", AP(0, 0, 1, q / 2, GEO_PI), 0, 2, {-2, -2}},
  };
  ARC2 a = AP(0, 0, 1, 0, q);
  for (const Case& c : cases) {
    Out o;
    o.n = isect_arc_arc_overlap(&a, 0, 1, &c.b, c.c, c.d, o.t1, o.t2, o.pts, o.kinds);
    ASSERT_EQ(o.n, static_cast<int>(c.kinds.size())) << c.name;
    for (int i = 0; i < o.n; ++i) {
      EXPECT_EQ(o.kinds[i], c.kinds[i]) << c.name << " entry " << i;
      if (i) {
        EXPECT_LE(o.t1[i - 1], o.t1[i]) << c.name;
      }
      PT2 pa = arc_at(a, o.t1[i]), pb = arc_at(c.b, o.t2[i]);
      EXPECT_NEAR(pt2_dist(&pa, &pb), 0, 1e-6) << c.name;
    }
    Out e;
    e.n = isect_arc_arc_same_circle(&a, 0, 1, &c.b, c.c, c.d, e.t1, e.t2, e.pts, e.kinds);
    EXPECT_EQ(e.n, o.n) << c.name;
    // The bulge-segment form of the same analysis gives the same kinds over [0, 1].
    if (c.d <= 1) {
      Out s;
      s.n = isect_bulge_overlap(&a, &c.b, s.t1, s.t2, s.pts, s.kinds);
      ASSERT_EQ(s.n, o.n) << c.name;
      for (int i = 0; i < s.n; ++i) EXPECT_EQ(s.kinds[i], o.kinds[i]) << c.name;
    }
  }
}

TEST(IsectOverlap, CoincidentFullCircles) {
  // Two full circles coincide from 0 to 2: both ends of the stretch are reported.
  ARC2 a = AP(0, 0, 1, 0, GEO_PI), b = AP(0, 0, 1, 0, GEO_PI);
  Out o;
  // Both entries are the same point, at angle 0. Only the parameter tells the start of the stretch
  // from its end, so merging hits by position would lose one of them.
  o.n = isect_arc_arc_overlap(&a, 0, 2, &b, 0, 2, o.t1, o.t2, o.pts, o.kinds);
  ASSERT_EQ(o.n, 2);
  EXPECT_NEAR(o.t1[0], 0, kEps);
  EXPECT_NEAR(o.t1[1], 2, kEps);
  EXPECT_EQ(o.kinds[0], ISECT_OVERLAP_END);
  EXPECT_EQ(o.kinds[1], ISECT_OVERLAP_END);
}

TEST(IsectOverlap, FullCircleFirstReportsOnlyTheOtherArcsEnds) {
  // A full circle whose seam (angle 0) lies inside the quarter arc from -pi/4 to pi/4.
  ARC2 full = AP(0, 0, 1, 0, GEO_PI), part = AP(0, 0, 1, -GEO_PI / 4, GEO_HALF_PI);
  Out o;
  o.n = isect_arc_arc_overlap(&full, 0, 2, &part, 0, 1, o.t1, o.t2, o.pts, o.kinds);
  ASSERT_EQ(o.n, 2);
  // Entries follow the full circle from angle 0. The quarter's end at 45 degrees is met first and
  // its start at -45 degrees only late in the second half, so t2 is 1 and then 0.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(o.kinds[i], ISECT_OVERLAP_END);
    EXPECT_NEAR(o.t2[i], i == 0 ? 1 : 0, kEps);  // the quarter's end, then its start
    EXPECT_NEAR(std::fabs(o.pts[i].y), std::sqrt(0.5), kEps);
  }
}

TEST(IsectOverlap, TouchFilter) {
  // The filter compares the entry at the given index with the earlier ones. Circle parameters
  // repeat with a period of 2, so 2.0000001 is the same place as 0 and the touch is a duplicate.
  // The same entry marked -2 is kept: the two ends of a full common circle also differ by 2, and
  // both are needed.
  double t1[] = {0, 1, 2.0000001}, t2[] = {0.5, 0.5, 0.5};
  int kinds[] = {-1, -1, -1};
  EXPECT_EQ(isect_overlap_is_new(1, t2, t1, kinds), 1);
  EXPECT_EQ(isect_overlap_is_new(2, t2, t1, kinds), 0);  // 2 apart from entry 0
  kinds[2] = -2;
  EXPECT_EQ(isect_overlap_is_new(2, t2, t1, kinds), 1);
}

// --- curve/curve records ----------------------------------------------------------------------------

TEST(IsectCurves, RecordCases) {
  {
    Curve a = line(0, 0, 1, 0), b = line(3, -1, 3, 1);
    EXPECT_TRUE(hits(a.get(), b.get()).empty());  // boxes apart
  }
  {
    // The boxes overlap thanks to their margin, but t1 would be 1.000002, past the widened end of
    // the range. The next block accepts 1.0000005, so the widening lies between those two values.
    Curve a = line(0, 0, 1, 0), b = line(1 + 2e-6, -1, 1 + 2e-6, 1);
    EXPECT_TRUE(hits(a.get(), b.get()).empty());  // box overlap, outside the range
  }
  {
    Curve a = line(0, 0, 1, 0), b = line(1 + 5e-7, -1, 1 + 5e-7, 1);
    EXPECT_EQ(hits(a.get(), b.get()).size(), 1u);  // within the widened range
  }
  {
    Curve a = line(-2, 1, 2, 1), b = arc(1, 0, -1, 0, 1);
    auto h = hits(a.get(), b.get());
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].kind, ISECT_DOUBLE);
    EXPECT_NEAR(h[0].x, 0, 1e-6);
  }
  {
    Curve a = line(0, 0, 1, 0), b = line(0, 0, 1, 0);
    auto h = hits(a.get(), b.get());
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].kind, ISECT_OVERLAP_END);
    EXPECT_EQ(h[1].kind, ISECT_OVERLAP_END);
  }
  {
    Curve c = circle(0, 0, 1), l = line(-2, 0, 2, 0);
    auto h = hits(c.get(), l.get());
    ASSERT_EQ(h.size(), 2u);
    for (auto& r : h) {
      EXPECT_GE(r.parm1.t, 0);
      EXPECT_LE(r.parm1.t, 2);
      EXPECT_EQ(r.parm1.piece, static_cast<int>(r.parm1.t));
      EXPECT_EQ(r.parm2.piece, 1);
    }
    EXPECT_LT(h[0].parm1.t, h[1].parm1.t);  // arc first: ordered by its parameter
  }
  {
    // An arc over [0.5, 2] hit at p0 of its circle reports t = 2 there.
    Curve c = circle(0, 0, 1);
    cv2_set_start_t(c.get(), 0.5);
    Curve l = line(1, -1, 1, 1);
    auto h = hits(c.get(), l.get());
    ASSERT_EQ(h.size(), 1u);
    EXPECT_NEAR(h[0].parm1.t, 2, 1e-9);
  }
  {
    // A line through the closing corner of a closed square: one record.
    Curve sq = poly({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}});
    // The corner (0, 0) is t = 0 on the first edge and t = 4 on the last, so both edges hit it and
    // the records must merge. The line stops at (5, 5), short of the opposite corner.
    Curve l = line(-1, -1, 5, 5);
    auto h = hits(sq.get(), l.get());
    ASSERT_EQ(h.size(), 1u);
    EXPECT_NEAR(h[0].x, 0, 1e-9);
  }
}

TEST(IsectCurves, LineOnStraightArcOverPartialRanges) {
  // The line's range ends inside the straight arc: that end bounds the common stretch.
  Curve l = line(0, 0, 4, 0), a = arc(1, 0, 5, 0, 0);
  // Half the line's range leaves x = 0 to 2 and the arc covers 1 to 5, so they share 1 to 2. On
  // the line these ends are t = 0.25 and 0.5, which appear as parm2 when the arc is passed first.
  cv2_set_end_t(l.get(), 0.5);
  auto h = hits(l.get(), a.get());
  ASSERT_EQ(h.size(), 2u);
  EXPECT_NEAR(h[0].x, 1, 1e-12);
  EXPECT_NEAR(h[1].x, 2, 1e-12);
  EXPECT_EQ(h[1].kind, ISECT_OVERLAP_END);
  DML_LIST* list = dml_create();
  EXPECT_EQ(isect_elem_curves(a.get(), l.get(), 0, list), 2);
  auto e = take(list);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_NEAR(e[0].parm2.t, 0.25, 1e-12);
  EXPECT_NEAR(e[1].parm2.t, 0.5, 1e-12);
}

TEST(IsectCurves, MergeRule) {
  DML_LIST* l = dml_create();
  PT2 p{0, 0};
  // a2 and b2 are 0.0009 away from a and b, less than sqrt(1e-6) = 0.001, so a crossing there
  // merges into the tangency; a3 is 0.002 away and gets its own record. The fourth call returns 0
  // because the list does not grow, yet it changes the stored kind to a touch, so 0 does not mean
  // that the list is unchanged.
  CURVE_PARM a{0.5, 0}, b{0.25, 1}, a2{0.5009, 0}, b2{0.2509, 1}, a3{0.502, 0};
  EXPECT_EQ(isect_add(l, &a, &b, &p, 0, ISECT_DOUBLE, 0), 1);
  EXPECT_EQ(isect_add(l, &a2, &b2, &p, 0, ISECT_CROSS, 0), 0);  // within sqrt(tol) of a tangency
  EXPECT_EQ(isect_add(l, &a3, &b, &p, 0, ISECT_CROSS, 0), 1);
  EXPECT_EQ(isect_add(l, &a3, &b, &p, 0, ISECT_TOUCH, 0), 0);  // supersedes the crossing
  auto r = take(l);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].kind, ISECT_DOUBLE);
  EXPECT_EQ(r[1].kind, ISECT_TOUCH);
}

TEST(IsectCurves, PolycurvesAndSelfIntersection) {
  // A figure-eight-like polyline crosses itself once; the closing vertex is not a crossing.
  Curve bow = poly({{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 0}});
  DML_LIST* l = dml_create();
  EXPECT_EQ(isect_curve_self(bow.get(), l), 1);
  auto r = take(l);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_NEAR(r[0].x, 1, 1e-9);
  EXPECT_NEAR(r[0].y, 1, 1e-9);

  // A polycurve with an arc segment against an arc curve, in either order.
  Curve pc = poly({{-2, 0, 0}, {0, 0, 1}, {2, 0, 0}});  // segment 1 is the lower semicircle
  Curve c = circle(1, -1, 0.5);
  auto h = hits(pc.get(), c.get());
  ASSERT_EQ(h.size(), 2u);
  for (auto& x : h) {
    PT2 p1 = at(pc.get(), x.parm1.t), p2 = at(c.get(), x.parm2.t);
    EXPECT_NEAR(pt2_dist(&p1, &p2), 0, 1e-6);
  }
  auto g = hits(c.get(), pc.get());
  ASSERT_EQ(g.size(), 2u);
  for (auto& x : g) {
    PT2 p1 = at(c.get(), x.parm1.t), p2 = at(pc.get(), x.parm2.t);
    EXPECT_NEAR(pt2_dist(&p1, &p2), 0, 1e-6);
  }
}

TEST(IsectCurves, ElementPairs) {
  struct Case {
    const char* name;
    Curve a, b;
    // With 1, curves on the same line or circle give no stretch ends at all, as the collinear and
    // same-circle rows show; with 0, the overlapping lines give both ends.
    int no_coincide;
    std::vector<int> kinds;
  };
  std::vector<Case> cases;
  cases.push_back({"right angle", line(0, 0, 2, 0), line(1, -1, 1, 1), 0, {ISECT_CROSS}});
  cases.push_back({"end to end", line(0, 0, 1, 0), line(1, 0, 2, 0), 0, {ISECT_TOUCH}});
  cases.push_back({"end to end reversed", line(0, 0, 1, 0), line(2, 0, 1, 0), 0, {ISECT_TOUCH}});
  cases.push_back({"overlap", line(0, 0, 2, 0), line(1, 0, 3, 0), 0, {-2, -2}});
  cases.push_back({"parallel", line(0, 0, 2, 0), line(0, 1e-3, 2, 1e-3), 0, {}});
  cases.push_back({"exactly parallel, no_coincide", line(0, 0, 2, 0), line(0, 1, 2, 1), 1, {}});
  cases.push_back({"collinear, no_coincide", line(0, 0, 2, 0), line(1, 0, 3, 0), 1, {}});
  cases.push_back({"line/arc", line(-2, 0.5, 2, 0.5), arc(1, 0, -1, 0, 1), 0, {1, 1}});
  cases.push_back({"arc/line", arc(1, 0, -1, 0, 1), line(-2, 0.5, 2, 0.5), 0, {1, 1}});
  cases.push_back({"arcs end to end", arc_polar(0, 0, 1, 0, 1), arc_polar(0, 0, 1, 1, 1), 0,
                   {ISECT_TOUCH}});
  cases.push_back({"arcs same circle, no_coincide", arc_polar(0, 0, 1, 0, 1),
                   arc_polar(0, 0, 1, 0.5, 1), 1, {}});
  // Tangency exactly at range ends, where the roots sit on 0 or 1 up to rounding.
  cases.push_back({"line tangent at arc end", line(-1, 1, 1, 1), arc_polar(0, 0, 1, 0, GEO_HALF_PI),
                   0, {ISECT_DOUBLE}});
  cases.push_back({"arcs touching at both ends", arc_polar(0, 0, 1, -GEO_HALF_PI, GEO_HALF_PI),
                   arc_polar(2, 0, 1, GEO_PI, -GEO_HALF_PI), 0, {ISECT_DOUBLE}});
  {
    // The chord line meets the arc exactly at both of its ends.
    double sx = std::cos(0.3), sy = std::sin(0.3), ex = std::cos(2.3), ey = std::sin(2.3);
    cases.push_back({"chord line through both arc ends", arc_polar(0, 0, 1, 0.3, 2),
                     line(1.5 * sx - 0.5 * ex, 1.5 * sy - 0.5 * ey, 1.5 * ex - 0.5 * sx,
                          1.5 * ey - 0.5 * sy),
                     0, {ISECT_CROSS, ISECT_CROSS}});
  }
  for (Case& c : cases) {
    DML_LIST* l = dml_create();
    int n = isect_elem_curves(c.a.get(), c.b.get(), c.no_coincide, l);
    auto r = take(l);
    EXPECT_EQ(n, static_cast<int>(r.size())) << c.name;
    ASSERT_EQ(r.size(), c.kinds.size()) << c.name;
    for (size_t i = 0; i < r.size(); ++i) EXPECT_EQ(r[i].kind, c.kinds[i]) << c.name;
  }
  // Collinear lines with rounding noise in their cross product: no crossing with no_coincide.
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-5, 5);
  for (int k = 0; k < 200; ++k) {
    double px = u(rng), py = u(rng), dx = u(rng), dy = u(rng);
    Curve p = line(px, py, px + dx, py + dy);
    Curve q = line(px + 0.3 * dx, py + 0.3 * dy, px + 1.7 * dx, py + 1.7 * dy);
    DML_LIST* l = dml_create();
    EXPECT_EQ(isect_elem_curves(p.get(), q.get(), 1, l), 0) << k;
    dml_free_with(l, geo_free);
  }
  // Two elements sharing one line's end points: their parameters compare directly.
  Curve a = line(0, 0, 1, 0), b = line(0, 0, 1, 0);
  // The geometry is equal and the ranges [0, 0.5] and [0.5, 1] meet in one point. It lies inside
  // the line and is no end point of it, and it is recorded as the end of a stretch, unlike the
  // "end to end" rows above, which give a touch.
  cv2_set_end_t(a.get(), 0.5);
  cv2_set_start_t(b.get(), 0.5);
  DML_LIST* l = dml_create();
  isect_elem_curves(a.get(), b.get(), 0, l);
  auto r = take(l);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_NEAR(r[0].parm1.t, 0.5, kEps);
  EXPECT_EQ(r[0].kind, ISECT_OVERLAP_END);
}

TEST(IsectCurves, FirstArcOnItsComplementIsSearched) {
  // The first arc's range reaches onto its complement; the hit there is not lost.
  ARC2 a1 = AP(0, 0, 1, 0, GEO_HALF_PI), a2 = AP(0, -2, 1.5, 0, GEO_PI);
  double t1[4], t2[4];
  PT2 pts[4];
  int kinds[4];
  // Subtracting the two circle equations gives 4y + 4 = 1.25, so the circles cross at y = -0.6875.
  // Both points lie outside the first quarter and can be reached only with t1 between 1 and 2.
  int n = isect_arc_arc_range(&a1, 0, 2, &a2, 0, 1, 0, t1, t2, pts, kinds);
  ASSERT_GE(n, 1);
  for (int i = 0; i < n; ++i) EXPECT_GT(t1[i], 1);
}

// --- metamorphic checks ------------------------------------------------------------------------------

namespace {

// Each call builds new curves, so a test may change its rows freely. The table mixes plain
// crossings, tangencies and common stretches over lines, arcs and polycurves, because the checks
// below must hold for every kind of record.
std::vector<std::pair<Curve, Curve>> pair_table() {
  std::vector<std::pair<Curve, Curve>> t;
  t.emplace_back(line(0, 0, 3, 1), line(0, 2, 2, -1));
  t.emplace_back(line(-2, 0.3, 2, 0.3), circle(0, 0, 1));
  t.emplace_back(line(-2, 1, 2, 1), arc(1, 0, -1, 0, 1));
  t.emplace_back(arc_polar(0, 0, 1, -1, 2.5), arc_polar(1.2, 0.3, 0.8, 1, 3));
  t.emplace_back(circle(0, 0, 1), circle(2, 0, 1));
  t.emplace_back(line(0, 0, 2, 0), line(1, 0, 3, 0));
  t.emplace_back(arc_polar(0, 0, 1, 0, 2), arc_polar(0, 0, 1, 1, 2));
  t.emplace_back(poly({{0, 0, 0}, {2, 0, 0.4}, {2, 2, 0}, {0, 2, -0.3}}), line(-1, 1, 3, 1.2));
  t.emplace_back(poly({{0, 0, 0}, {2, 0, 0.4}, {2, 2, 0}}), arc_polar(1, 1, 1.1, 0, 5));
  t.emplace_back(poly({{0, 0, 0.2}, {3, 1, 0}, {1, 3, 0}}), poly({{0, 2, 0}, {3, 0, -0.5}, {4, 3, 0}}));
  return t;
}

// Hits come in the order of the first curve's parameter, so swapping the curves can change their
// order. Sorting by position lets the two lists be compared entry by entry.
void sort_by_point(std::vector<CURVE_ISECT>* v) {
  std::sort(v->begin(), v->end(), [](const CURVE_ISECT& a, const CURVE_ISECT& b) {
    return a.x != b.x ? a.x < b.x : a.y < b.y;
  });
}

}  // namespace

TEST(IsectMetamorphic, SwapGivesSamePointsWithParametersSwapped) {
  int total = 0;
  for (auto& [a, b] : pair_table()) {
    auto h1 = hits(a.get(), b.get()), h2 = hits(b.get(), a.get());
    sort_by_point(&h1);
    sort_by_point(&h2);
    ASSERT_EQ(h1.size(), h2.size());
    for (size_t i = 0; i < h1.size(); ++i) {
      EXPECT_NEAR(h1[i].x, h2[i].x, 1e-6);
      EXPECT_NEAR(h1[i].y, h2[i].y, 1e-6);
      EXPECT_NEAR(h1[i].parm1.t, h2[i].parm2.t, 1e-6);
      EXPECT_NEAR(h1[i].parm2.t, h2[i].parm1.t, 1e-6);
      EXPECT_EQ(h1[i].kind, h2[i].kind);
      PT2 pa = at(a.get(), h1[i].parm1.t), pb = at(b.get(), h1[i].parm2.t);
      EXPECT_NEAR(pt2_dist(&pa, &pb), 0, 1e-5);
    }
    total += static_cast<int>(h1.size());
  }
  // Two empty lists would pass every comparison above, so a minimum number of hits is required as
  // well.
  EXPECT_GE(total, 15);
}

TEST(IsectMetamorphic, MovingBothCurvesMovesThePoints) {
  const double ang = 0.7, c = std::cos(ang), s = std::sin(ang);
  PT2 v{12.5, -7.25}, centre{3, 4};
  for (auto& [a, b] : pair_table()) {
    auto h0 = hits(a.get(), b.get());
    Curve ma(cv2_dup(a.get())), mb(cv2_dup(b.get()));
    // Rotate first, then translate: the expected points below are moved in the same order. The
    // rotation is about (3, 4), so exchanging the steps would put the curves somewhere else.
    cv2_rotate(ma.get(), &centre, c, s);
    cv2_rotate(mb.get(), &centre, c, s);
    cv2_translate(ma.get(), &v);
    cv2_translate(mb.get(), &v);
    auto h1 = hits(ma.get(), mb.get());
    ASSERT_EQ(h0.size(), h1.size());
    for (size_t i = 0; i < h0.size(); ++i) {
      PT2 p{h0[i].x, h0[i].y}, q;
      pt2_rotate_about_cs(&p, &centre, c, s, &q);
      q.x += v.x;
      q.y += v.y;
      bool found = false;
      // The partner is searched for rather than taken by index. It must agree in place, kind and
      // first parameter, because a rigid motion leaves t on the curve unchanged.
      for (auto& r : h1) {
        PT2 rp{r.x, r.y};
        if (pt2_dist(&rp, &q) < 1e-6 && r.kind == h0[i].kind &&
            std::fabs(r.parm1.t - h0[i].parm1.t) < 1e-6)
          found = true;
      }
      EXPECT_TRUE(found);
    }
  }
}

// --- against sampling -----------------------------------------------------------------------------

namespace {

// Signed distance of p from the whole geometry of a line or arc curve.
double side_of(const CURVE2* c, const PT2& p) {
  // For a line the value is positive to the left of p0 to p1, for an arc it is positive outside
  // the circle. Ranges are ignored, so a change of sign shows a crossing with the whole line or
  // circle, which may lie off the curve's own range.
  if (c->type == CRV_LINE) {
    const LINE2* l = static_cast<const LINE2*>(c->geometry);
    PT2 d{l->p1.x - l->p0.x, l->p1.y - l->p0.y}, e{p.x - l->p0.x, p.y - l->p0.y};
    return (d.x * e.y - d.y * e.x) / std::hypot(d.x, d.y);
  }
  PT2 ctr;
  double r;
  cv2_arc_centre(c, &ctr);
  cv2_arc_radius(c, &r);
  return pt2_dist(&p, &ctr) - r;
}

Curve random_elem(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(0, 1);
  if (u(rng) < 0.35) {
    Curve l = line(4 * u(rng) - 2, 4 * u(rng) - 2, 4 * u(rng) - 2, 4 * u(rng) - 2);
    cv2_set_start_t(l.get(), 0.3 * u(rng));
    cv2_set_end_t(l.get(), 0.7 + 0.3 * u(rng));
    return l;
  }
  Curve a = arc_polar(2 * u(rng) - 1, 2 * u(rng) - 1, 0.3 + 1.5 * u(rng), 6.3 * u(rng),
                      (u(rng) < 0.5 ? -1 : 1) * (0.2 + 3 * u(rng)));
  // Ranges within the arc, reaching onto the complement, or the whole circle.
  double pick = u(rng);
  // About 60 percent of the arcs keep both range ends within [0, 1], about 25 percent start below
  // 0.5 and end between 1.2 and 2, on the complement, and the rest cover the full circle from 0 to
  // 2.
  double s = pick < 0.6 ? 0.4 * u(rng) : (pick < 0.85 ? 0.5 * u(rng) : 0);
  double e = pick < 0.6 ? 0.6 + 0.4 * u(rng) : (pick < 0.85 ? 1.2 + 0.8 * u(rng) : 2);
  cv2_set_end_t(a.get(), e);
  cv2_set_start_t(a.get(), s);
  return a;
}

}  // namespace

TEST(IsectProperty, RandomPairsMatchSampling) {
  std::mt19937 rng(2026);
  int crossings = 0;
  for (int k = 0; k < 400; ++k) {
    Curve a = random_elem(rng), b = random_elem(rng);
    auto h = hits(a.get(), b.get());
    // Every record lies on both curves inside their ranges.
    for (auto& r : h) {
      PT2 p{r.x, r.y};
      PT2 pa = at(a.get(), r.parm1.t), pb = at(b.get(), r.parm2.t);
      EXPECT_LT(pt2_dist(&pa, &p), 1e-5) << k;
      EXPECT_LT(pt2_dist(&pb, &p), 1e-5) << k;
      EXPECT_GE(r.parm1.t, a->start.t - 1e-6) << k;
      EXPECT_LE(r.parm1.t, a->end.t + 1e-6) << k;
      EXPECT_GE(r.parm2.t, b->start.t - 1e-6) << k;
      EXPECT_LE(r.parm2.t, b->end.t + 1e-6) << k;
    }
    // Every clear crossing that sampling finds is reported.
    const int n = 2000;
    double t0 = a->start.t, t1 = a->end.t;
    // The first curve is walked in 2000 steps, and a change of side relative to the second marks a
    // crossing. Two crossings inside one step cancel out and go unseen, so sampling can miss hits;
    // the test demands only those it finds.
    for (int i = 0; i < n; ++i) {
      double u0 = t0 + (t1 - t0) * i / n, u1 = t0 + (t1 - t0) * (i + 1) / n;
      double f0 = side_of(b.get(), at(a.get(), u0)), f1 = side_of(b.get(), at(a.get(), u1));
      if ((f0 > 0) == (f1 > 0)) continue;
      // Bisection keeps u0 on its original side and u1 on the other. Sixty halvings shrink the
      // bracket to rounding size, so u0 can stand for the crossing itself.
      for (int it = 0; it < 60; ++it) {
        double um = (u0 + u1) / 2, fm = side_of(b.get(), at(a.get(), um));
        if ((fm > 0) == (f0 > 0)) u0 = um, f0 = fm; else u1 = um;
      }
      PT2 x = at(a.get(), u0), foot;
      CURVE_PARM pb;
      // side_of takes no account of ranges, so the point is projected onto the second curve. A
      // foot that is not at the point itself means the crossing lies off that curve's range.
      if (!cv2_project(b.get(), &x, &pb, &foot) || pt2_dist(&foot, &x) > 1e-7) continue;
      // Clear of range ends and of tangency.
      if (std::fabs(u0 - t0) < 1e-3 || std::fabs(u0 - t1) < 1e-3) continue;
      if (std::fabs(pb.t - b->start.t) < 1e-3 || std::fabs(pb.t - b->end.t) < 1e-3) continue;
      CURVE_PARM pa{u0, 0};
      PT2 ta, tb;
      cv2_tangent(a.get(), &pa, &ta);
      cv2_tangent(b.get(), &pb, &tb);
      // The sine of the angle between the tangents, independent of their lengths. Below 0.05,
      // about 2.9 degrees, a hit may be classed as a tangency instead of a crossing, so it is not
      // demanded.
      double sn = std::fabs(ta.x * tb.y - ta.y * tb.x) / (std::hypot(ta.x, ta.y) * std::hypot(tb.x, tb.y));
      if (sn < 0.05) continue;
      ++crossings;
      bool found = false;
      for (auto& r : h) {
        PT2 p{r.x, r.y};
        found |= pt2_dist(&p, &x) < 1e-6 && r.kind == ISECT_CROSS;
      }
      EXPECT_TRUE(found) << "pair " << k << " misses (" << x.x << ", " << x.y << ")";
    }
  }
  EXPECT_GT(crossings, 60);
}

// --- polycurves with continuation blocks, stretches and queries ----------------------------------


TEST(IsectCurves, ContinuationBlocksUseGlobalParameters) {
  Curve pc = two_block_poly();
  Curve l = line(1, 1.5, 3, 1.5);  // crosses the continuation block's second segment
  auto h = hits(pc.get(), l.get());
  ASSERT_EQ(h.size(), 1u);
  EXPECT_NEAR(h[0].parm1.t, 3.5, 1e-9);  // global: 2 segments before the block, + 1.5
  EXPECT_EQ(h[0].parm1.piece, 1);         // the segment's index within its block
  EXPECT_NEAR(h[0].parm2.t, 0.5, 1e-9);
  PT2 p = at(pc.get(), h[0].parm1.t);
  EXPECT_NEAR(p.x, 2, 1e-9);
  EXPECT_NEAR(p.y, 1.5, 1e-9);
  // The shared vertex of the two blocks is no self-intersection.
  DML_LIST* self = dml_create();
  EXPECT_EQ(isect_curve_self(pc.get(), self), 0);
  dml_free_with(self, geo_free);
}

TEST(IsectCurves, NearTangentFlagAndPolycurveStretches) {
  Curve l = line(-2, 1 - 1e-9, 2, 1 - 1e-9), c = circle(0, 0, 1);
  // The two hits are only about 9e-5 apart, but they stay separate records, and the kernel's near
  // flag reaches both of them.
  auto h = hits(l.get(), c.get());
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[0].near_tangent, 1);
  EXPECT_EQ(h[1].near_tangent, 1);

  // Two polylines sharing a stretch of one edge: the ends of the common stretch.
  Curve a = poly({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}});
  Curve b = poly({{1, -1, 0}, {1, 0, 0}, {3, 0, 0}, {3, -1, 0}});
  // The vertical edges of b also meet the first edge of a, at x = 1 and 3, which are the ends of
  // the stretch too. Two records with negative kinds show that these extra hits merge and that the
  // stretch end prevails.
  auto s = hits(a.get(), b.get());
  ASSERT_EQ(s.size(), 2u);
  for (auto& r : s) {
    EXPECT_LT(r.kind, 0);
    EXPECT_NEAR(r.y, 0, 1e-12);
  }
}

TEST(IsectQueries, MidParameterClosedSegmentsExtremes) {
  Curve l = line(0, 0, 4, 2);
  CURVE_PARM m;
  cv2_mid_parm(l.get(), &m);
  EXPECT_DOUBLE_EQ(m.t, 0.5);
  EXPECT_EQ(m.piece, 1);
  PT2 p, t;
  // The argument -1 reverses the tangent. It is the line's full vector, (4, 2) turned round, and
  // is not scaled to unit length.
  ASSERT_EQ(cv2_mid_pt_tan(l.get(), -1, &p, &t), 1);
  EXPECT_DOUBLE_EQ(p.x, 2);
  EXPECT_DOUBLE_EQ(t.x, -4);

  Curve c = circle(0, 0, 1), q = arc_polar(0, 0, 1, 0, 1);
  EXPECT_EQ(cv2_is_closed(c.get()), 1);
  EXPECT_EQ(cv2_is_closed(q.get()), 0);
  EXPECT_EQ(cv2_is_closed(l.get()), 0);
  Curve sq = poly({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}});
  EXPECT_EQ(cv2_is_closed(sq.get()), 1);
  EXPECT_NEAR(cv2_length(sq.get()), 2 + std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(cv2_length(c.get()), 2 * GEO_PI, 1e-12);

  // Segments beyond the range end are not there.
  Curve pc = poly({{0, 0, 0}, {1, 0, 0.5}, {2, 0, 0}});
  // Each segment is a new curve that the caller must free, hence the Curve wrappers. The bulge of
  // a vertex shapes the segment starting there: 0 gives a line, 0.5 an arc.
  Curve s0(cv2_segment(pc.get(), 0)), s1(cv2_segment(pc.get(), 1));
  ASSERT_TRUE(s0 && s1);
  EXPECT_EQ(s0->type, CRV_LINE);
  EXPECT_EQ(s1->type, CRV_ARC);
  EXPECT_EQ(cv2_segment(pc.get(), 2), nullptr);

  DML_LIST* ex = dml_create();
  EXPECT_EQ(cv2_axis_extremes(c.get(), 1, ex), 2);  // top and bottom of the circle
  dml_free_with(ex, geo_free);
}
