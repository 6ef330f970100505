/*
 * Checks polycurves, whose vertices each hold a point and the bulge of the segment leaving it,
 * kept in a header array and optional continuation blocks. A parameter t picks a segment by its
 * whole part and a place on it by the rest. The builders below fill the vertex arrays directly,
 * and Pc frees the result when a test ends. The tests first compare evaluation, length, box and
 * projection with values worked out by hand, then cover blocks and appending. The last group
 * checks properties that hold for a mixed curve, such as lengths adding up over a split.
 */
#include "geometry/pc2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "geometry/curve2.h"
#include "tests/geometry/curve2_fixture.h"

namespace {

using curve2_fixture::BoxHolds;
using curve2_fixture::BoxNear;
using curve2_fixture::PtNear;

constexpr double kLenTol = 1e-9;

// Owns a polycurve for the length of a test.
struct Pc {
  POLYCURVE2* pc;
  explicit Pc(POLYCURVE2* p) : pc(p) {}
  ~Pc() { pc2_free(pc); }
  // A second owner would free the same polycurve twice.
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;
};

// Count and capacity are both set to the number of vertices, so there is no spare room and a later
// append has to grow the array.
POLYCURVE2* FromVertices(std::initializer_list<PC_VERTEX2> vs) {
  int n = static_cast<int>(vs.size());
  POLYCURVE2* pc = pc2_new(n, n);
  int i = 0;
  for (const auto& v : vs) pc->vertices[i++] = v;
  return pc;
}

// Appends a continuation block holding the given vertices.
void AddBlock(POLYCURVE2* pc, std::initializer_list<PC_VERTEX2> vs) {
  // The block list is null until the first continuation block is added.
  if (!pc->blocks) pc->blocks = dml_create();
  PC_BLOCK* b = pc2_block_alloc(nullptr, static_cast<int>(vs.size()));
  for (const auto& v : vs) b->vertices[b->count++] = v;
  dml_append(pc->blocks, b);
}

// A bulge is the tangent of a quarter of the sweep: pi/8 for a quarter turn, giving about 0.414,
// and 1 for a half circle. Positive runs counter-clockwise, negative clockwise.
const double kQuarter = std::tan(GEO_PI / 8);

// (0, 0) -> (1, 0) straight, then a counter-clockwise quarter arc to (2, 1).
POLYCURVE2* LineThenArc() {
  return FromVertices({{0, 0, 0}, {1, 0, kQuarter}, {2, 1, 0}});
}

// A closed slot: two straights and two semicircles, then a clockwise quarter out of it.
POLYCURVE2* Mixed() {
  // Seven vertices give six segments, so t runs from 0 to 6. The slot closes at t = 4, and the
  // final leg, from 5 to 6, is a shallow arc.
  return FromVertices({{0, 0, 0},
                       {4, 0, 1},
                       {4, 2, 0},
                       {0, 2, 1},
                       {0, 0, -kQuarter},
                       {-1, -1, 0.2},
                       {-3, -0.5, 0}});
}

TEST(Pc2Eval, LineThenArc) {
  Pc p(LineThenArc());
  EXPECT_EQ(pc2_vertex_count(p.pc), 3);
  PT2 d[2];
  ASSERT_EQ(pc2_eval_derivs(p.pc, 1.5, 1, d), 1);
  // The arc has centre (1, 1) and radius 1, and its middle lies at -45 degrees from there.
  EXPECT_TRUE(PtNear(d[0], {1 + std::sqrt(0.5), 1 - std::sqrt(0.5)}));
  EXPECT_NEAR(pc2_length(p.pc, 0, 2), 1 + GEO_PI / 2, kLenTol);
  EXPECT_NEAR(pc2_length(p.pc, 0.5, 1.5), 0.5 + GEO_PI / 4, kLenTol);
  EXPECT_NEAR(pc2_length(p.pc, 2, 2), 0, 0);
  EXPECT_NEAR(pc2_curvature(p.pc, 0.5), 0, 0);
  EXPECT_NEAR(pc2_curvature(p.pc, 1.5), 1, 1e-12);
  BOX2 box;
  ASSERT_EQ(pc2_box(p.pc, 0, 2, &box), 1);
  EXPECT_TRUE(BoxNear(box, {0, 0, 2, 1}));
  // An empty range still has a box, that of the single point at its parameter.
  ASSERT_EQ(pc2_box(p.pc, 2, 2, &box), 1);
  EXPECT_TRUE(BoxNear(box, {2, 1, 2, 1}));
}

// A joint belongs to the segment before it, and so does a parameter just past it: 1.0000005 is
// evaluated on segment 0 with local value 1.0000005, while 1.1 is 0.1 along segment 1. The
// derivative shows which segment was used, as the points nearly agree.
TEST(Pc2Eval, SegmentLocatedWithTolerance) {
  Pc p(LineThenArc());
  ARC2 seg0 = *pc2_segment(p.pc, 0), seg1 = *pc2_segment(p.pc, 1);
  // The copies were read straight from the vertex array, where this field overlies the next
  // vertex's data, so it is cleared.
  seg0.point_circle = seg1.point_circle = 0;
  struct Case {
    double t;
    const ARC2* seg;
    double local;
  } cases[] = {
      {1.0000005, &seg0, 1.0000005},
      {1.1, &seg1, 0.1},
      {1.0, &seg0, 1.0},
      {0.0, &seg0, 0.0},
      {2.0, &seg1, 1.0},
      {0.5e-6, &seg0, 0.5e-6},
  };
  for (const auto& k : cases) {
    PT2 got[2], want[2];
    ASSERT_EQ(pc2_eval_derivs(p.pc, k.t, 1, got), 1) << k.t;
    arc2_eval(k.seg, k.local, &want[0], &want[1]);
    EXPECT_TRUE(PtNear(got[0], want[0], 1e-15)) << k.t;
    EXPECT_TRUE(PtNear(got[1], want[1], 1e-15)) << k.t;
  }
  PT2 pt = {9, 9};
  // A parameter before the start is reported as a failure, yet the point is still written, clamped
  // to the first vertex.
  EXPECT_EQ(pc2_eval_derivs(p.pc, -0.5, 0, &pt), 0);
  EXPECT_TRUE(PtNear(pt, {0, 0}));
  PT2 tan;
  EXPECT_EQ(pc2_eval_tan(p.pc, -0.5, &pt, &tan), 0);
  EXPECT_TRUE(PtNear(pt, {0, 0}));
}

TEST(Pc2Eval, SingleAndNoVertex) {
  // A lone vertex evaluates to itself with zero derivatives though it has no segment; with no
  // vertex at all, evaluation and box fail and the length is 0.
  Pc one(FromVertices({{3, 4, 0}}));
  PT2 d[3];
  ASSERT_EQ(pc2_eval_derivs(one.pc, 0, 2, d), 1);
  EXPECT_TRUE(PtNear(d[0], {3, 4}));
  EXPECT_TRUE(PtNear(d[2], {0, 0}));
  EXPECT_EQ(pc2_vertex_count(one.pc), 1);
  EXPECT_EQ(pc2_segment(one.pc, 0), nullptr);
  Pc none(pc2_new(0, 0));
  EXPECT_EQ(pc2_eval_derivs(none.pc, 0, 0, d), 0);
  EXPECT_EQ(pc2_vertex_count(none.pc), 0);
  BOX2 box;
  EXPECT_EQ(pc2_box(none.pc, 0, 0, &box), 0);
  EXPECT_EQ(pc2_length(none.pc, 0, 0), 0);
}

TEST(Pc2Blocks, ContinuationBlockContinuesNumbering) {
  Pc p(FromVertices({{0, 0, 0}, {1, 0, 0}, {2, 0, 1}}));
  AddBlock(p.pc, {{2, 0, 1}, {2, 2, 0}, {3, 2, 0}});  // first repeats the header's last
  // The repeated vertex counts once: 3 + 3 - 1 = 5 vertices, hence segments 0 to 3.
  EXPECT_EQ(pc2_vertex_count(p.pc), 5);
  ASSERT_NE(pc2_segment(p.pc, 3), nullptr);
  EXPECT_EQ(pc2_segment(p.pc, 4), nullptr);
  EXPECT_EQ(pc2_segment(p.pc, -1), nullptr);
  auto* b = static_cast<PC_BLOCK*>(dml_first_record(p.pc->blocks));
  // A segment needs its two vertices side by side in memory, so segment 2 must start at the
  // block's copy of the shared vertex, not at the header's last one.
  EXPECT_EQ(reinterpret_cast<const double*>(pc2_segment(p.pc, 2)),
            reinterpret_cast<const double*>(&b->vertices[0]));
  // Segment 2 is the semicircle (2, 0) -> (2, 2) about (2, 1), counter-clockwise.
  PT2 pt;
  ASSERT_EQ(pc2_eval_derivs(p.pc, 2.5, 0, &pt), 1);
  EXPECT_TRUE(PtNear(pt, {3, 1}));
  PT2 p0, p1;
  double bulge;
  ASSERT_EQ(pc2_segment_get(p.pc, 3, &p0, &p1, &bulge), 1);
  EXPECT_TRUE(PtNear(p0, {2, 2}));
  EXPECT_TRUE(PtNear(p1, {3, 2}));
  EXPECT_EQ(pc2_segment_get(p.pc, 4, &p0, &p1, &bulge), 0);
  EXPECT_NEAR(pc2_length(p.pc, 0, 4), 2 + GEO_PI + 1, kLenTol);
  EXPECT_NEAR(pc2_length(p.pc, 1.5, 3.5), 0.5 + GEO_PI + 0.5, kLenTol);
  BOX2 box;
  ASSERT_EQ(pc2_box(p.pc, 0, 4, &box), 1);
  EXPECT_TRUE(BoxNear(box, {0, 0, 3, 2}));
  CURVE_PARM parm;
  // This point is level with the semicircle's centre (2, 1), so the nearest point is (3, 1),
  // halfway along segment 2.
  PT2 q = {4, 1}, foot;
  ASSERT_EQ(pc2_project(p.pc, 0, 4, &q, &parm, &foot), 1);
  EXPECT_NEAR(parm.t, 2.5, 1e-9);
  // A copy owns its blocks.
  POLYCURVE2* c = pc2_copy(p.pc);
  ASSERT_NE(c, nullptr);
  // Vertex 3 of the original is moved; the copy must still give (2, 2) there.
  b->vertices[1].x = 99;
  ASSERT_EQ(pc2_eval_derivs(c, 3.0, 0, &pt), 1);
  EXPECT_TRUE(PtNear(pt, {2, 2}));
  // Here q serves as the shift: the last vertex (3, 2) moves by (4, 1) to (7, 3), which lies in
  // the block, not the header.
  pc2_translate(c, &q);
  ASSERT_EQ(pc2_eval_derivs(c, 4.0, 0, &pt), 1);
  EXPECT_TRUE(PtNear(pt, {7, 3}));
  pc2_free(c);
}

TEST(Pc2Blocks, EmptyHeaderBlock) {
  Pc p(pc2_new(0, 0));
  AddBlock(p.pc, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  // With an empty header the block's first vertex repeats nothing, so all three count.
  EXPECT_EQ(pc2_vertex_count(p.pc), 3);
  BOX2 box;
  ASSERT_EQ(pc2_box(p.pc, 0, 2, &box), 1);
  EXPECT_TRUE(BoxNear(box, {0, 0, 1, 1}));
  PT2 pt;
  ASSERT_EQ(pc2_eval_derivs(p.pc, 1.5, 0, &pt), 1);
  EXPECT_TRUE(PtNear(pt, {1, 0.5}));
  // Copying an empty block copies nothing (and reads nothing).
  POLYCURVE2* c = pc2_copy(p.pc);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(pc2_count(c), 0);
  EXPECT_EQ(pc2_vertex_count(c), 3);
  pc2_free(c);
  Pc bare(pc2_new(0, 0));
  c = pc2_copy(bare.pc);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(pc2_count(c), 0);
  EXPECT_EQ(pc2_capacity(c), 0);
  pc2_free(c);
}

TEST(Pc2Build, GrowthAndAppends) {
  Pc p(pc2_new(5, 5));
  for (int i = 0; i < 5; ++i) p.pc->vertices[i] = {static_cast<double>(i), 0, 0};
  ARC2 a;
  PT2 from = {4, 0}, to = {4, 2};
  arc2_set(&from, &to, 1, &a);
  ASSERT_EQ(pc2_append_arc(p.pc, &a), p.pc);
  // The array was full at 5, so the append had to grow it. The arc starts at the existing last
  // vertex, so only its end is added and its bulge goes to vertex 4.
  EXPECT_EQ(pc2_capacity(p.pc), 16);
  EXPECT_EQ(pc2_count(p.pc), 6);
  EXPECT_EQ(p.pc->vertices[4].bulge, 1);
  EXPECT_EQ(pc2_append_arc(p.pc, nullptr), p.pc);
  EXPECT_EQ(pc2_count(p.pc), 6);
  // Tangent arc: leaves (4, 2) heading -x (end of the semicircle).
  PT2 q = {2, 4};
  ASSERT_EQ(pc2_append_tangent_arc(p.pc, &q), p.pc);
  ASSERT_EQ(pc2_count(p.pc), 7);
  PT2 t_in, t_out;
  pc2_eval_tan(p.pc, 5.0, nullptr, &t_in);
  // At 5.0 the tangent is still that of the semicircle; the small step is needed to pass the joint
  // tolerance and reach the new arc.
  pc2_eval_tan(p.pc, 5.0 + 2e-6, nullptr, &t_out);
  EXPECT_NEAR(pt2_cross(&t_in, &t_out), 0, 1e-4 * pt2_length(&t_in) * pt2_length(&t_out));
  // A zero cross product would also accept a reversal of direction, which this rules out.
  EXPECT_GT(pt2_dot(&t_in, &t_out), 0);
  // A target this close to the last vertex succeeds without adding anything.
  PT2 same = {2, 4 + 1e-6};
  ASSERT_EQ(pc2_append_tangent_arc(p.pc, &same), p.pc);
  EXPECT_EQ(pc2_count(p.pc), 7);
  Pc single(FromVertices({{0, 0, 0}}));
  // One vertex has no segment to take a tangent from.
  EXPECT_EQ(pc2_append_tangent_arc(single.pc, &q), nullptr);
}

TEST(Pc2Build, ArcAboutCentreRunsCounterClockwise) {
  Pc p(FromVertices({{2, 0, 0}, {1, 0, 0}}));
  // From (1, 0) to (0, -1) is a quarter turn clockwise but three quarters counter-clockwise, which
  // gives the length 1.5 pi.
  PT2 c = {0, 0}, to = {0, -1};
  ASSERT_EQ(pc2_append_arc_centre(p.pc, &c, &to), p.pc);
  ASSERT_EQ(pc2_count(p.pc), 3);
  PT2 mid;
  ASSERT_EQ(pc2_eval_derivs(p.pc, 1.5, 0, &mid), 1);
  EXPECT_TRUE(PtNear(mid, {-std::sqrt(0.5), std::sqrt(0.5)}));  // through (0, 1)
  EXPECT_NEAR(pc2_length(p.pc, 1, 2), 1.5 * GEO_PI, kLenTol);
  // This target is on the same ray from the centre as the last vertex, at radius 1.1 instead of 1;
  // the call succeeds but adds no vertex.
  PT2 off = {0, -1.1};
  ASSERT_EQ(pc2_append_arc_centre(p.pc, &c, &off), p.pc);
  EXPECT_EQ(pc2_count(p.pc), 3);
}

TEST(Pc2Extremes, SharedVertexRecordedOnce) {
  // Two arcs meeting at (0, 1), the top of both.
  Pc p(FromVertices({{1, 0, kQuarter}, {0, 1, kQuarter}, {-1, 0, 0}}));
  DML_LIST* list = dml_create();
  ASSERT_EQ(pc2_axis_extremes(p.pc, 0, 2, 1, list), 1);
  auto* r = static_cast<EXTREME_REC*>(dml_first_record(list));
  EXPECT_NEAR(r->t, 1, 1e-9);
  EXPECT_NEAR(r->coord, 1, 1e-12);
  EXPECT_EQ(r->side, 1);
  // The shared top is credited to the earlier of the two segments.
  EXPECT_EQ(r->piece, 0);
  dml_free_with(list, geo_free);
}

TEST(Pc2Invariants, SplitLengthsAddUp) {
  Pc p(Mixed());
  double total = pc2_length(p.pc, 0, 6);
  EXPECT_NEAR(pc2_length(p.pc, 0, 4), 8 + 2 * GEO_PI, kLenTol);
  // The splits include both ends, joints and a value just short of one, where a segment chosen
  // wrongly would lose or double a length.
  for (double s : {0.0, 0.3, 1.0, 1.5, 3.999, 4.0, 5.2, 6.0}) {
    EXPECT_NEAR(pc2_length(p.pc, 0, s) + pc2_length(p.pc, s, 6), total, kLenTol) << s;
  }
  // A range given backwards has negative length.
  EXPECT_NEAR(pc2_length(p.pc, 4, 1), -pc2_length(p.pc, 1, 4), kLenTol);
}

TEST(Pc2Invariants, BoxHoldsSamples) {
  Pc p(Mixed());
  for (auto r : {std::pair{0.0, 6.0}, std::pair{0.5, 1.5}, std::pair{1.2, 4.7}}) {
    BOX2 box;
    ASSERT_EQ(pc2_box(p.pc, r.first, r.second, &box), 1);
    BOX2 seen;
    for (int i = 0; i <= 3000; ++i) {
      PT2 pt;
      pc2_eval_derivs(p.pc, r.first + (r.second - r.first) * i / 3000.0, 0, &pt);
      EXPECT_TRUE(BoxHolds(box, pt));
      if (i == 0)
        box2_from_pt(&seen, &pt);
      else
        box2_extend(&seen, &pt);
    }
    // The samples must also fill the box to within 1e-4, so a box that is merely large enough
    // fails.
    EXPECT_TRUE(BoxNear(box, seen, 1e-4)) << r.first << " " << r.second;
  }
}

TEST(Pc2Invariants, ProjectedPointEvaluatesBack) {
  Pc p(Mixed());
  int found = 0;
  for (int i = 0; i < 60; ++i) {
    double t = 0.05 + i * 0.099;
    PT2 d[2];
    pc2_eval_derivs(p.pc, t, 1, d);
    // Move off the curve along its normal by a small distance.
    PT2 n;
    pt2_unit(&d[1], &n);
    // The query point sits 0.05 to the right of travel. The foot found may be on another, nearer
    // segment, so its distance is only bounded by 0.05.
    PT2 q = {d[0].x + 0.05 * n.y, d[0].y - 0.05 * n.x}, foot, back;
    CURVE_PARM parm;
    if (!pc2_project(p.pc, 0, 6, &q, &parm, &foot)) continue;
    ++found;
    pc2_eval_derivs(p.pc, parm.t, 0, &back);
    EXPECT_TRUE(PtNear(back, foot, 1e-9)) << t;
    EXPECT_LE(pt2_dist(&foot, &q), 0.05 + 1e-9) << t;
  }
  EXPECT_GT(found, 50);
  // Restricting the range drops candidates outside it.
  PT2 q = {2, -1};
  CURVE_PARM parm;
  // The nearest point is (2, 0), halfway along the first straight; starting the range at 1
  // excludes it and another foot must be returned.
  ASSERT_EQ(pc2_project(p.pc, 0, 6, &q, &parm, nullptr), 1);
  EXPECT_NEAR(parm.t, 0.5, 1e-9);
  ASSERT_EQ(pc2_project(p.pc, 1, 6, &q, &parm, nullptr), 1);
  EXPECT_GT(parm.t, 1);
}

TEST(Pc2Invariants, TransformCommutesWithEvaluation) {
  Pc p(Mixed());
  POLYCURVE2* r = pc2_copy(p.pc);
  const double c = std::cos(2.1), s = std::sin(2.1);
  PT2 pivot = {-2, 7};
  // Bulges do not change under rotation, so evaluating the turned copy must equal turning the
  // evaluated point.
  pc2_rotate(r, &pivot, c, s);
  for (double t : {0.0, 0.7, 1.5, 3.2, 5.9, 6.0}) {
    PT2 a, b, want;
    pc2_eval_derivs(p.pc, t, 0, &a);
    pc2_eval_derivs(r, t, 0, &b);
    pt2_rotate_about_cs(&a, &pivot, c, s, &want);
    EXPECT_TRUE(PtNear(b, want, 1e-9)) << t;
  }
  EXPECT_NEAR(pc2_length(r, 0, 6), pc2_length(p.pc, 0, 6), 1e-9);
  pc2_free(r);
}

}  // namespace
