// Curve offset: lines, arcs, corners and polycurves, joints and metamorphic checks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/offset.h"
#include "isect_fixtures.h"

using namespace isect_fx;

namespace {

// Collects the pieces ofs_cv2_list appends for distance d. Each record is handed to a Curve before
// dml_free drops the list, and the tests go on using those curves afterwards.
std::vector<Curve> offset(const CURVE2* c, double d) {
  DML_LIST* l = dml_create();
  int n = ofs_cv2_list(c, d, l);
  std::vector<Curve> out;
  for (DML_NODE* node = dml_first(l); node; node = dml_next(node))
    out.emplace_back(static_cast<CURVE2*>(dml_record(node)));
  dml_free(l);
  EXPECT_EQ(n, static_cast<int>(out.size()));
  return out;
}

// Unchecked cast, valid only for a curve whose geometry is a polycurve.
const POLYCURVE2* pc_of(const Curve& c) { return static_cast<const POLYCURVE2*>(c->geometry); }

// Tally of a polycurve's segments; radii and bulges hold one entry per arc, in segment order, and
// nothing for the lines.
struct Segs {
  int lines = 0, arcs = 0;
  std::vector<double> radii, bulges;
};

Segs segments(const Curve& c) {
  Segs s;
  const POLYCURVE2* pc = pc_of(c);
  for (int i = 0; i + 1 < pc2_vertex_count(pc); ++i) {
    const ARC2* a = pc2_segment(pc, i);
    if (std::fabs(a->bulge) <= 1e-9) {
      ++s.lines;
    } else {
      ++s.arcs;
      // The segment is a view into the vertex array, where the bytes after p1 belong to the next
      // vertex, so the arc is rebuilt with a zero last field before its radius is taken.
      ARC2 g{a->p0, a->bulge, a->p1, 0};
      s.radii.push_back(arc2_radius(&g));
      s.bulges.push_back(a->bulge);
    }
  }
  return s;
}

// The first vertex is repeated to close the loop. The direction of travel decides which sign of d
// points outward.
const std::vector<V> kSquareCcw = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}};
const std::vector<V> kSquareCw = {{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}, {0, 0, 0}};
// Obround: tangent-continuous lines and half circles, counter-clockwise.
const std::vector<V> kObround = {{0, 0, 0}, {10, 0, 1}, {10, 4, 0}, {0, 4, 1}, {0, 0, 0}};

}  // namespace

// Positive d lies to the right of travel: a line along +x moves to y = -1 for d = 1 and to y = 1
// for d = -1.
TEST(Offset, LinesArcsAndCorners) {
  Curve l = line(0, 0, 10, 0);
  auto r = offset(l.get(), 1);
  ASSERT_EQ(r.size(), 1u);
  PT2 a = at(r[0].get(), 0), b = at(r[0].get(), 1);
  EXPECT_NEAR(a.y, -1, 1e-12);
  EXPECT_NEAR(b.y, -1, 1e-12);
  EXPECT_NEAR(b.x, 10, 1e-12);
  r = offset(l.get(), -1);
  EXPECT_NEAR(at(r[0].get(), 0.5).y, 1, 1e-12);
  EXPECT_NEAR(r[0]->box.ymin, 1, 1e-12);

  // Counter-clockwise, so positive d adds to the radius: 1 + 1 = 2, while 1 - 1 = 0 leaves no
  // curve.
  Curve q = arc_polar(0, 0, 1, 0, GEO_HALF_PI);
  EXPECT_TRUE(offset(q.get(), -1).empty());  // collapses onto the centre
  EXPECT_EQ(ofs_cv2(q.get(), -1), nullptr);
  r = offset(q.get(), 1);
  ASSERT_EQ(r.size(), 1u);
  double rad = 0;
  ASSERT_EQ(cv2_arc_radius(r[0].get(), &rad), 1);
  EXPECT_NEAR(rad, 2, 1e-12);

  // A circle offset by d is the concentric circle of radius r + d.
  Curve c = circle(3, 4, 2);
  for (double d : {0.5, -1.5, 7.0}) {
    r = offset(c.get(), d);
    ASSERT_EQ(r.size(), 1u);
    ASSERT_EQ(cv2_arc_radius(r[0].get(), &rad), 1);
    EXPECT_NEAR(rad, 2 + d, 1e-12);
    EXPECT_NEAR(cv2_length(r[0].get()), 2 * GEO_PI * (2 + d), 1e-9);
    PT2 ctr;
    cv2_arc_centre(r[0].get(), &ctr);
    EXPECT_NEAR(ctr.x, 3, 1e-12);
    EXPECT_NEAR(ctr.y, 4, 1e-12);
  }

  // A corner becomes the round arc between the offset points of its two tangents.
  PT2 p{5, 5}, tin{1, 0}, tout{0, 1};
  // Travel turns from +x to +y at (5, 5), so the right-hand offsets of the two tangents are (5, 4)
  // and (6, 5). At a distance of 1e-7 the arc is too small to be made.
  Curve k(cv2_new_corner(&p, &tin, &tout));
  r = offset(k.get(), 1);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0]->type, CRV_ARC);
  PT2 s = at(r[0].get(), 0), e = at(r[0].get(), 1);
  EXPECT_NEAR(s.x, 5, 1e-12);
  EXPECT_NEAR(s.y, 4, 1e-12);
  EXPECT_NEAR(e.x, 6, 1e-12);
  EXPECT_NEAR(e.y, 5, 1e-12);
  EXPECT_TRUE(offset(k.get(), 1e-7).empty());
}

// Untrimmed, the bottom edge would run along y = 1 to x = 10 and the right edge along x = 9 from y
// = 0; both are cut back to their crossing at (9, 1).
TEST(Offset, SquareInwardIsTrimmedAtEveryCorner) {
  Curve sq = poly(kSquareCcw);
  auto r = offset(sq.get(), -1);
  ASSERT_EQ(r.size(), 1u);
  const POLYCURVE2* pc = pc_of(r[0]);
  ASSERT_EQ(pc2_vertex_count(pc), 5);
  PT2 want[5] = {{1, 1}, {9, 1}, {9, 9}, {1, 9}, {1, 1}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(pc->vertices[i].x, want[i].x, 1e-9) << i;
    EXPECT_NEAR(pc->vertices[i].y, want[i].y, 1e-9) << i;
  }
  EXPECT_EQ(cv2_is_closed(r[0].get()), 1);
  // The end parameter equals the number of segments, 4, while the piece is the index of the last
  // segment, 3.
  EXPECT_DOUBLE_EQ(r[0]->end.t, 4);
  EXPECT_EQ(r[0]->end.piece, 3);
}

TEST(Offset, SquareOutwardHasCornerArcsOfRadiusD) {
  // Counter-clockwise outward is +d; clockwise outward is -d, where the closing corner must
  // get the short arc too.
  struct Case {
    const char* name;
    std::vector<V> vs;
    double d;
  } cases[] = {
      {"ccw +1", kSquareCcw, 1},   {"ccw +2.5", kSquareCcw, 2.5},
      {"cw -1", kSquareCw, -1},    {"cw -2.5", kSquareCw, -2.5},
  };
  for (const Case& c : cases) {
    Curve sq = poly(c.vs);
    auto r = offset(sq.get(), c.d);
    ASSERT_EQ(r.size(), 1u) << c.name;
    Segs s = segments(r[0]);
    EXPECT_EQ(s.lines, 4) << c.name;
    ASSERT_EQ(s.arcs, 4) << c.name;
    double ad = std::fabs(c.d);
    for (double rad : s.radii) EXPECT_NEAR(rad, ad, 1e-9) << c.name;
    // The radius alone cannot tell the short arc from the long way round. A quarter turn has bulge
    // tan(pi/8), about 0.414, where three quarters would give about 2.414; the sign follows the
    // direction of travel.
    for (double b : s.bulges) EXPECT_NEAR(b, (c.d > 0 ? 1 : -1) * std::tan(GEO_PI / 8), 1e-9);
    // Four quarter arcs add up to one full circle of radius |d|.
    EXPECT_NEAR(cv2_length(r[0].get()), 40 + 2 * GEO_PI * ad, 1e-9) << c.name;
    EXPECT_EQ(cv2_is_closed(r[0].get()), 1) << c.name;
    EXPECT_NEAR(r[0]->box.xmin, -ad, 1e-9) << c.name;
    EXPECT_NEAR(r[0]->box.xmax, 10 + ad, 1e-9) << c.name;
  }
}

// Both shapes have only tangent joints, so no corner arcs are inserted and the vertex count
// survives both trips. In the S the arcs bend opposite ways: for d = 0.4 one radius grows from 1
// to 1.4 as the other shrinks to 0.6.
TEST(Offset, ThereAndBackReturnsTheOriginal) {
  // Without rounded corners, offsetting by d and then by -d gives the curve back.
  std::vector<std::vector<V>> shapes = {
      kObround,
      {{0, 0, std::tan(GEO_PI / 8)}, {1, 1, -std::tan(GEO_PI / 8)}, {2, 2, 0}},  // open S
  };
  for (const auto& vs : shapes) {
    for (double d : {0.4, -0.4}) {
      Curve c = poly(vs);
      auto r1 = offset(c.get(), d);
      ASSERT_EQ(r1.size(), 1u);
      auto r2 = offset(r1[0].get(), -d);
      ASSERT_EQ(r2.size(), 1u);
      const POLYCURVE2* a = pc_of(c);
      const POLYCURVE2* b = pc_of(r2[0]);
      ASSERT_EQ(pc2_vertex_count(b), pc2_vertex_count(a)) << d;
      for (int i = 0; i < a->count; ++i) {
        EXPECT_NEAR(b->vertices[i].x, a->vertices[i].x, 1e-9) << d << " vertex " << i;
        EXPECT_NEAR(b->vertices[i].y, a->vertices[i].y, 1e-9) << d << " vertex " << i;
        // The last vertex starts no segment, so its bulge is not compared.
        if (i + 1 < a->count) {
          EXPECT_NEAR(b->vertices[i].bulge, a->vertices[i].bulge, 1e-9);
        }
      }
    }
  }
  // Lines and arcs alike.
  Curve a = arc_polar(1, 2, 3, 0.5, 2);
  auto r = offset(a.get(), 1.25);
  auto back = offset(r[0].get(), -1.25);
  PT2 p0 = at(a.get(), 0), q0 = at(back[0].get(), 0), p1 = at(a.get(), 1), q1 = at(back[0].get(), 1);
  EXPECT_NEAR(pt2_dist(&p0, &q0), 0, 1e-12);
  EXPECT_NEAR(pt2_dist(&p1, &q1), 0, 1e-12);
}

TEST(Offset, ObroundOutwardKeepsItsShape) {
  Curve c = poly(kObround);
  auto r = offset(c.get(), 1);
  ASSERT_EQ(r.size(), 1u);
  Segs s = segments(r[0]);
  EXPECT_EQ(s.lines, 2);
  ASSERT_EQ(s.arcs, 2);  // tangent joints add no arcs
  // The half circles grow from radius 2 to 3 and the straights keep their length of 10 each.
  EXPECT_NEAR(s.radii[0], 3, 1e-9);
  EXPECT_NEAR(cv2_length(r[0].get()), 20 + 2 * GEO_PI * 3, 1e-9);
}

TEST(Offset, BrokenJointsSplitThePolycurve) {
  // The inner joint of a short return leg cannot be trimmed: two pieces.
  Curve z = poly({{0, 0, 0}, {10, 0, 0}, {10, 0.5, 0}});
  // The long leg moves to y = 1 and the short one to x = 9, spanning y = 0 to 0.5. They would meet
  // at (9, 1), past the end of the short leg, so both stay untrimmed.
  auto r = offset(z.get(), -1);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_NEAR(at(r[0].get(), 0).y, 1, 1e-12);
  EXPECT_NEAR(at(r[0].get(), 1).x, 10, 1e-12);
  EXPECT_NEAR(at(r[1].get(), 0).x, 9, 1e-12);
  EXPECT_EQ(ofs_cv2(z.get(), -1), nullptr);  // not one piece
  // An arc segment that collapses is skipped; the rest still forms the offset.
  Curve k = poly({{0, 0, 0}, {4, 0, std::tan(GEO_PI / 8)}, {5, 1, 0}, {5, 4, 0}});
  // The arc has radius 1, which an inward distance of 2 uses up. The lines beside it, now y = 2
  // and x = 3, cross at (3, 2) and join directly.
  r = offset(k.get(), -2);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(segments(r[0]).arcs, 0);
  // Tiny distances copy.
  r = offset(z.get(), 1e-7);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(pc2_vertex_count(pc_of(r[0])), 3);
}

// A successful trim edits both segments in place, moving the end of the first and the start of the
// second to the crossing. The other codes tell why no usable joint was found or which segment
// would be used up.
TEST(Offset, TrimCodes) {
  auto seg = [](double x0, double y0, double x1, double y1) {
    return ARC2{{x0, y0}, 0, {x1, y1}, 0};
  };
  ARC2 p = seg(0, 0, 10, 0), n = seg(8, -1, 8, 5);
  EXPECT_EQ(ofs_pc2_trim(&p, &n), OFS_TRIM_DONE);
  EXPECT_NEAR(p.p1.x, 8, 1e-12);
  EXPECT_NEAR(n.p0.y, 0, 1e-12);
  p = seg(0, 0, 10, 0), n = seg(8, 1, 8, 5);
  EXPECT_EQ(ofs_pc2_trim(&p, &n), OFS_TRIM_NONE);
  // The crossing is at (0, 0), the first segment's own start, so trimming would leave nothing of
  // it.
  p = seg(0, 0, 10, 0), n = seg(0, -1, 0, 5);
  EXPECT_EQ(ofs_pc2_trim(&p, &n), OFS_TRIM_AT_PREV_START);
  // Here the second segment only reaches the first with its end, at (5, 0).
  p = seg(0, 0, 10, 0), n = seg(5, 5, 5, 0);
  EXPECT_EQ(ofs_pc2_trim(&p, &n), OFS_TRIM_AT_NEXT_END);
  PT2 s;
  ARC2 a = seg(0, 0, 10, 0);
  ASSERT_EQ(ofs_start_pt(2, &s, &a), 1);
  EXPECT_NEAR(s.x, 0, 1e-12);
  EXPECT_NEAR(s.y, -2, 1e-12);
}

// No joint is made between blocks: the first piece ends at x = 2 although the second starts at x =
// 1.5.
TEST(Offset, EachBlockIsOffsetOnItsOwn) {
  Curve c = two_block_poly();
  auto r = offset(c.get(), -0.5);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_NEAR(at(r[0].get(), 0).y, 0.5, 1e-12);
  EXPECT_NEAR(at(r[0].get(), 2).x, 2, 1e-12);
  EXPECT_NEAR(at(r[1].get(), 0).x, 1.5, 1e-12);
  EXPECT_NEAR(at(r[1].get(), 2).y, 2, 1e-12);
}
