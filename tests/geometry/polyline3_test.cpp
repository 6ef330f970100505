/*
 * Checks the walk that turns a 3D curve into a polyline within a tolerance and delivers it in
 * batches to a callback. The helper walk runs cv3_polyline with collect, which stores each batch
 * in a Walk, and Walk::points joins them into one polyline. Curve points are then sampled densely
 * and measured against that polyline, over a shared set of lines, arcs, circles and a polycurve.
 * Other tests cover clipping to a box, batch boundaries, partial and backward walks, the
 * lower-level stepping calls, exact point counts and degenerate input.
 */
#include "geometry/polyline3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "curve3_fixture.h"
#include "geometry/arc3.h"
#include "geometry/cv3_ops.h"

namespace {

using namespace curve3_fixture;

// What one cv3_polyline walk delivered: every batch as given.
struct Walk {
  std::vector<std::vector<PT3>> batches;

  // The batches joined into one polyline (a batch repeats the last point of the one before).
  std::vector<PT3> points() const {
    std::vector<PT3> out;
    // A batch's first point is dropped only when it equals the last point kept exactly; after a
    // gap it stays, as do all later points of the batch.
    for (const auto& b : batches)
      for (size_t i = 0; i < b.size(); ++i)
        if (i > 0 || out.empty() || pt3_dist(&out.back(), &b[0]) > 0) out.push_back(b[i]);
    return out;
  }
};

// Copies the points, so a Walk stays valid after the call. The 7 is an arbitrary mark by which
// walk checks that cv3_polyline hands back the callback's result.
int collect(const PT3* pts, int count, void* user) {
  static_cast<Walk*>(user)->batches.emplace_back(pts, pts + count);
  return 7;
}

// Runs one walk and checks its result: 0 when no batch came, otherwise the callback's value. With
// the defaults there is no clipping and the curve's own range is walked. Note that from and to
// come last here but first in cv3_polyline.
Walk walk(const CURVE3* c, double tol, const PT3* centre = nullptr, double size = 0,
          const CURVE_PARM* from = nullptr, const double* to = nullptr) {
  Walk w;
  int result = cv3_polyline(c, from, to, tol, centre, size, collect, &w);
  EXPECT_EQ(result, w.batches.empty() ? 0 : 7);
  return w;
}

double dist_to_segment(const PT3& p, const PT3& a, const PT3& b) {
  PT3 d, ap;
  pt3_sub(&b, &a, &d);
  pt3_sub(&p, &a, &ap);
  double dd = pt3_dot(&d, &d);
  // Clamping keeps the foot on the segment, and a segment of zero length is treated as its start
  // point.
  double t = dd > 0 ? std::clamp(pt3_dot(&ap, &d) / dd, 0.0, 1.0) : 0;
  PT3 q{a.x + t * d.x, a.y + t * d.y, a.z + t * d.z};
  return pt3_dist(&p, &q);
}

double dist_to_polyline(const PT3& p, const std::vector<PT3>& pts) {
  if (pts.size() == 1) return pt3_dist(&p, &pts[0]);
  // An empty polyline returns this huge value, so a walk that delivered nothing fails every
  // tolerance check.
  double best = 1e300;
  for (size_t i = 0; i + 1 < pts.size(); ++i)
    best = std::min(best, dist_to_segment(p, pts[i], pts[i + 1]));
  return best;
}

// Largest distance from points sampled along the used range to the polyline.
double chord_error(const CURVE3* c, const std::vector<PT3>& pts) {
  // Measures in one direction only, from curve to polyline, so extra points on the polyline do not
  // count against it.
  double worst = 0;
  const int n = 3000;
  for (int i = 0; i <= n; ++i) {
    double t = c->start.t + (c->end.t - c->start.t) * i / n;
    PT3 p;
    cv3_eval(c, t, &p);
    worst = std::max(worst, dist_to_polyline(p, pts));
  }
  return worst;
}

Curve arc_curve(const ARC3& a) { return Curve(cv3_new_arc_bulge(&a.p0, &a.p1, &a.bulge_vec)); }

// A closed polycurve of mixed segments over two blocks: straight, bulged both ways, tiny.
Curve mixed_polycurve() {
  const PT3 pts[] = {P(0, 0, 0), P(4, 0, 0), P(4, 3, 1), P(1, 4, 1), P(1, 4.001, 1), P(0, 0, 0)};
  Curve c(cv3_new_polycurve_pts(pts, 3));
  // The curve was created with three points, so these appends carry it into a second block.
  for (int i = 3; i < 6; ++i) cv3_append_pt(c.get(), &pts[i]);
  auto* pc = static_cast<POLYCURVE3*>(c->geometry);
  pc->vertices[0].bulge_vec = P(0, -0.8, 0);  // bulge 0.8 on (0,0)-(4,0)
  pc->vertices[1].bulge_vec = P(0.3, 0, 0);
  // The bulges were written straight into the vertices, so the box has to be recomputed to take in
  // the arcs.
  cv3_update_box(c.get());
  return c;
}

struct PolyCase {
  std::string name;
  Curve curve;
};

std::vector<PolyCase> poly_cases() {
  std::vector<PolyCase> cases;
  const PT3 a = P(1, 2, 3), b = P(-4, 7, 0.5);
  cases.push_back({"line", Curve(cv3_new_line(&a, &b))});
  for (const ArcCase& ac : arc_cases())
    cases.push_back({ac.name, arc_curve(make_arc(ac.centre, ac.r, ac.start, ac.sweep, ac.n))});
  cases.push_back({"tiny_arc", arc_curve(make_arc(P(0, 0, 0), 1e-3, 0, 2.5, P(0, 0, 1)))});
  cases.push_back({"huge_arc", arc_curve(make_arc(P(5, 5, 5), 1e4, 0.2, 0.01, P(1, 0, 1)))});
  const PT3 c0 = P(2, -1, 0.5), n0 = P(0.3, 0.4, 1);
  cases.push_back({"full_circle", Curve(cv3_new_circle(&c0, 2.0, &n0))});
  Curve part = arc_curve(make_arc(P(0, 0, 0), 1.5, 0.5, 2.0, P(0, 0, 1)));
  // On an arc, 0 to 1 is the arc itself and 1 to 2 the rest of its circle. This range crosses p1
  // at t = 1, where the walk has to change from one to the other.
  part->start.t = 0.3;
  part->end.t = 1.6;  // into the complement
  cases.push_back({"arc_into_complement", std::move(part)});
  cases.push_back({"polycurve", mixed_polycurve()});
  return cases;
}

TEST(Polyline3, EveryCurvePointLiesWithinTheToleranceOfItsPolyline) {
  for (double tol : {0.1, 1e-3, 1e-5}) {
    for (const PolyCase& pc : poly_cases()) {
      ASSERT_NE(pc.curve, nullptr) << pc.name;
      std::vector<PT3> pts = walk(pc.curve.get(), tol).points();
      ASSERT_GE(pts.size(), 2u) << pc.name;
      // The slack, relative and absolute, allows for rounding only; at tol 1e-5 it adds about
      // 1e-9.
      EXPECT_LE(chord_error(pc.curve.get(), pts), tol * (1 + 1e-6) + 1e-9)
          << pc.name << " tol " << tol << " points " << pts.size();
      PT3 s, e;
      cv3_eval(pc.curve.get(), pc.curve->start.t, &s);
      cv3_eval(pc.curve.get(), pc.curve->end.t, &e);
      EXPECT_TRUE(PtNear(pts.front(), s, 1e-9)) << pc.name;
      EXPECT_TRUE(PtNear(pts.back(), e, 1e-9)) << pc.name;
    }
  }
}

TEST(Polyline3, ClippedWalkKeepsTheToleranceInsideTheBox) {
  for (double tol : {0.05, 1e-4}) {
    for (const PolyCase& pc : poly_cases()) {
      // A box around the curve's middle, small enough that the clipped method is used.
      PT3 mid;
      cv3_eval(pc.curve.get(), (pc.curve->start.t + pc.curve->end.t) / 2, &mid);
      // The clipped method is used while size is below a tenth of the box's L1 size, so 0.02 of it
      // qualifies.
      double size = 0.02 * box3_l1_size(&pc.curve->box);
      std::vector<PT3> pts = walk(pc.curve.get(), tol, &mid, size).points();
      double worst = 0;
      for (int i = 0; i <= 3000; ++i) {
        double t = pc.curve->start.t + (pc.curve->end.t - pc.curve->start.t) * i / 3000;
        PT3 p;
        cv3_eval(pc.curve.get(), t, &p);
        // Only samples inside the clip box are held to the tolerance; outside it the polyline may
        // leave the curve.
        if (std::fabs(p.x - mid.x) > size || std::fabs(p.y - mid.y) > size ||
            std::fabs(p.z - mid.z) > size)
          continue;
        worst = std::max(worst, dist_to_polyline(p, pts));
      }
      EXPECT_LE(worst, tol * (1 + 1e-6) + 1e-9) << pc.name << " tol " << tol;
    }
  }
}

TEST(Polyline3, ClippedWalkKeepsTheToleranceAcrossBatches) {
  // A large circle through a box that holds a good part of it: many kept pieces, several
  // batches, every batch starting where the last one ended.
  const PT3 c = P(0, 0, 0), n = P(0, 0, 1), box = P(100, 0, 0);
  Curve circle(cv3_new_circle(&c, 100, &n));
  const double tol = 1e-4, size = 30;
  // The clip size is a half width: the box spans x from 70 to 130 and y from -30 to 30, around the
  // circle's point at t = 0.
  Walk w = walk(circle.get(), tol, &box, size);
  ASSERT_GT(w.batches.size(), 2u);
  for (size_t i = 1; i < w.batches.size(); ++i)
    EXPECT_TRUE(PtNear(w.batches[i][0], w.batches[i - 1].back(), 1e-9)) << i;
  std::vector<PT3> pts = w.points();
  double worst = 0;
  for (int i = 0; i <= 20000; ++i) {
    PT3 p;
    // A full circle runs over t from 0 to 2, so both the arc and its complement are sampled.
    cv3_eval(circle.get(), 2.0 * i / 20000, &p);
    if (std::fabs(p.x - box.x) > size || std::fabs(p.y - box.y) > size) continue;
    worst = std::max(worst, dist_to_polyline(p, pts));
  }
  EXPECT_LE(worst, tol * (1 + 1e-6));
  // Clipping must really leave out the far side: no point may have x of 40 or less, while the
  // circle itself reaches -100.
  for (const PT3& p : pts) EXPECT_GT(p.x, 100 - size - 30) << "far outside the box";
}

TEST(Polyline3, WrittenParametersAreThoseOfThePoints) {
  for (const PolyCase& pc : poly_cases()) {
    CURVE_PARM cursor;
    // Drives the stepping calls directly. The cursor carries the position from one step to the
    // next, and room for just 7 points forces many steps on the longer cases.
    cv3_polyline_start(pc.curve.get(), nullptr, &cursor, 1);
    PT3 pts[7];
    CURVE_PARM parms[7];
    int count = 0, done = 0, batches = 0;
    // The cap turns a walk that never finishes into a failed check instead of a hang.
    while (!done && batches < 10000) {
      done = cv3_polyline_step(pc.curve.get(), nullptr, &cursor, 1e-3, 1, pts, parms, 7, &count);
      ++batches;
      for (int i = 0; i < count; ++i) {
        PT3 p;
        cv3_eval(pc.curve.get(), parms[i].t, &p);
        // Each parameter is evaluated on the curve again and must give the point written beside
        // it.
        EXPECT_TRUE(PtNear(p, pts[i], 1e-7)) << pc.name << " t " << parms[i].t;
      }
    }
    EXPECT_TRUE(done) << pc.name;
  }
}

TEST(Polyline3, BackwardWalkGivesTheForwardPointsReversed) {
  for (const PolyCase& pc : poly_cases()) {
    std::vector<PT3> fwd = walk(pc.curve.get(), 1e-3).points();
    // Starting at the curve's end with the target at its start makes the walk run backwards.
    CURVE_PARM from = pc.curve->end;
    double to = pc.curve->start.t;
    std::vector<PT3> back = walk(pc.curve.get(), 1e-3, nullptr, 0, &from, &to).points();
    ASSERT_FALSE(back.empty()) << pc.name;
    EXPECT_TRUE(PtNear(back.front(), fwd.back(), 1e-9)) << pc.name;
    EXPECT_TRUE(PtNear(back.back(), fwd.front(), 1e-9)) << pc.name;
    // The points in between need not match the forward ones; the ends must swap and the tolerance
    // must hold.
    EXPECT_LE(chord_error(pc.curve.get(), back), 1e-3 * (1 + 1e-6)) << pc.name;
  }
}

TEST(Polyline3, PointCounts) {
  const PT3 a = P(0, 0, 0), b = P(20, 0, 0);
  Curve line(cv3_new_line(&a, &b));
  // A line gives exactly two points; wholly outside the clip box it gives none.
  EXPECT_EQ(walk(line.get(), 1e-3).points().size(), 2u);
  const PT3 far_away = P(10, 50, 0);
  // A clip box wholly away from the line means the callback is never called.
  EXPECT_TRUE(walk(line.get(), 1e-3, &far_away, 1).batches.empty());
  // Box L1 size 20: a clip size of 1 uses the clipped method (0.1 * 20 = 2 > 1), 2 does not.
  const PT3 mid = P(10, 0, 0);
  EXPECT_GT(walk(line.get(), 1e-3, &mid, 1).points().size(), 2u);
  EXPECT_EQ(walk(line.get(), 1e-3, &mid, 2).points().size(), 2u);

  // Semicircle of radius 1 with tol 0.01: 23 steps, 24 points.
  const PT3 p0 = P(1, 0, 0), p1 = P(-1, 0, 0), w = P(0, 1, 0);
  Curve semi(cv3_new_arc_bulge(&p0, &p1, &w));
  // Each of the 23 steps strays from the arc by 1 - cos(pi/46), about 0.0023, well inside 0.01.
  EXPECT_EQ(walk(semi.get(), 0.01).points().size(), 24u);

  // A full circle: the arc, then the complement; the halves meet once at p1.
  const PT3 c = P(0, 0, 0), n = P(0, 0, 1);
  Curve circle(cv3_new_circle(&c, 1, &n));
  std::vector<PT3> pts = walk(circle.get(), 0.01).points();
  // Two halves of 23 steps with the shared p1 counted once: 2 * 23 + 1 = 47, which puts p1 at
  // index 23 and the closing p0 at the end.
  ASSERT_EQ(pts.size(), 47u);
  const ARC3* arc = static_cast<const ARC3*>(circle->geometry);
  EXPECT_TRUE(PtNear(pts[23], arc->p1, 1e-12));
  EXPECT_TRUE(PtNear(pts.back(), arc->p0, 1e-12));
}

TEST(Polyline3, BatchesShareTheirBoundaryPoint) {
  std::vector<PT3> in;
  for (int i = 0; i < 60; ++i) in.push_back(P(i, (i % 2) * 0.5, 0));
  Curve pc(cv3_new_polycurve_pts(in.data(), 60));
  Walk w = walk(pc.get(), 1e-3);
  // A batch holds at most 50 points. The second repeats point 49 and adds the remaining 10, so it
  // has 11, and 50 + 11 - 1 = 60.
  ASSERT_EQ(w.batches.size(), 2u);
  EXPECT_EQ(w.batches[0].size(), 50u);
  EXPECT_EQ(w.batches[1].size(), 11u);
  EXPECT_TRUE(PtNear(w.batches[1][0], w.batches[0].back(), 0));
  std::vector<PT3> pts = w.points();
  ASSERT_EQ(pts.size(), 60u);
  for (int i = 0; i < 60; ++i) EXPECT_TRUE(PtNear(pts[i], in[i], 0)) << i;

  // A long arc in batches keeps the tolerance across the batch boundaries.
  Curve big = arc_curve(make_arc(P(0, 0, 0), 100, 0, 3, P(0, 0, 1)));
  Walk wb = walk(big.get(), 1e-4);
  ASSERT_GT(wb.batches.size(), 3u);
  for (size_t i = 1; i < wb.batches.size(); ++i)
    EXPECT_TRUE(PtNear(wb.batches[i][0], wb.batches[i - 1].back(), 1e-9)) << i;
  EXPECT_LE(chord_error(big.get(), wb.points()), 1e-4 * (1 + 1e-6));
}

TEST(Polyline3, PartialWalksStartAndEndWhereAsked) {
  Curve c = mixed_polycurve();
  // The piece must match the whole part of t. The walk starts a quarter into segment 1, crosses
  // into the second block and stops halfway along segment 3, the one only 0.001 long.
  CURVE_PARM from{1.25, 1};
  double to = 3.5;
  std::vector<PT3> pts = walk(c.get(), 1e-4, nullptr, 0, &from, &to).points();
  PT3 s, e;
  cv3_eval(c.get(), 1.25, &s);
  cv3_eval(c.get(), 3.5, &e);
  EXPECT_TRUE(PtNear(pts.front(), s, 1e-9));
  EXPECT_TRUE(PtNear(pts.back(), e, 1e-9));
  // Nothing to do: from and to (almost) equal; no callback, no curve.
  double same = 1.25 + 1e-8;
  EXPECT_TRUE(walk(c.get(), 1e-4, nullptr, 0, &from, &same).batches.empty());
  EXPECT_EQ(cv3_polyline(c.get(), nullptr, nullptr, 1e-4, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(cv3_polyline(nullptr, nullptr, nullptr, 1e-4, nullptr, 0, collect, nullptr), 0);
}

TEST(Polyline3, DegenerateTolerancesStillEnd) {
  Curve c = arc_curve(make_arc(P(0, 0, 0), 1, 0, 1, P(0, 0, 1)));
  // None of these can be met as a tolerance, so the test asks only that the walk ends and delivers
  // something.
  for (double tol : {0.0, -1.0, std::nan("")}) {
    Walk w = walk(c.get(), tol);
    EXPECT_FALSE(w.batches.empty()) << tol;
  }
  const PT3 mid = P(0.8, 0.5, 0);
  // A clip size that is not a number must not suppress the output either.
  EXPECT_FALSE(walk(c.get(), 1e-3, &mid, std::nan("")).batches.empty());
}

}  // namespace
