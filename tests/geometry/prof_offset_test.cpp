#include "geometry/prof_offset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "clipper_peer.h"
#include "geometry/geo_testing.h"
#include "geometry/prof_analysis.h"
#include "offset_check.h"
#include "prof_fixtures.h"

namespace {

using prof_fx::circle_profile;
using prof_fx::poly_profile;
using prof_fx::rect;

struct Loops {
  DML_LIST* l = nullptr;
  ~Loops() { dml_free_with(l, prof_free_rec); }
};
struct Regions {
  DML_LIST* l = nullptr;
  ~Regions() { dml_free_with(l, reg_free_rec); }
};
struct Prof {
  PROFILE* p;
  ~Prof() { prof_free(p); }
};

int count_type(const PROFILE* p, int type) {
  int n = 0;
  for (PROF_ELEM* e : prof_fx::elems(p)) n += e->curve->type == type;
  return n;
}

TEST(ProfOffset, ClosedProfilesTable) {
  const double pi = std::acos(-1.0);
  struct Case {
    const char* name;
    PROFILE* (*make)();
    double x;
    int mode;
    int loops;
    double area;  // of the first loop, signed
    int lines, arcs;
  } cases[] = {
      {"square inward: sharp corners", [] { return rect(0, 0, 10, 10); }, -1, 0, 1, 64, 4, 0},
      {"square outward: quarter circles", [] { return rect(0, 0, 10, 10); }, 1, 0, 1,
       144 - 4 + pi, 4, 4},
      {"square outward, 3-point corners", [] { return rect(0, 0, 10, 10); }, 1, 1, 1,
       144, 12, 0},
      {"square outward, 4-point corners", [] { return rect(0, 0, 10, 10); }, 1, 2, 1,
       144 - 4 * (3 - 2 * std::sqrt(2.0)), 16, 0},
      {"square vanishes", [] { return rect(0, 0, 10, 10); }, -6, 0, 0, 0, 0, 0},
      {"square just vanishes", [] { return rect(0, 0, 10, 10); }, -5, 0, 0, 0, 0, 0},
      // within a hundredth of half its width a bar keeps its sliver
      {"bar inward to a sliver", [] { return rect(0, 0, 10, 1); }, -0.496, 0, 1, 9.008 * 0.008, 4, 0},
      {"bar vanishes", [] { return rect(0, 0, 10, 1); }, -0.51, 0, 0, 0, 0, 0},
      {"clockwise square grows inward", [] { return poly_profile({{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}}); },
       1, 0, 1, -64, 4, 0},
      {"circle inward", [] { return circle_profile(0, 0, 5); }, -2, 0, 1, 9 * pi, 0, 2},
      {"circle outward", [] { return circle_profile(0, 0, 5); }, 2, 0, 1, 49 * pi, 0, 2},
      {"circle collapses", [] { return circle_profile(0, 0, 5); }, -5.5, 0, 0, 0, 0, 0},
      // a slot 10 long, 4 wide: inward by 1 stays a slot, by 2.5 is gone
      {"slot inward", [] { return poly_profile({{0, 0, 0}, {10, 0, 1}, {10, 4, 0}, {0, 4, 1}}); },
       -1, 0, 1, 20 + 1 * 1 * pi, 2, 2},
      {"slot vanishes", [] { return poly_profile({{0, 0, 0}, {10, 0, 1}, {10, 4, 0}, {0, 4, 1}}); },
       -2.5, 0, 0, 0, 0, 0},
      // inward to a sliver 0.006 wide: the mid points of its end arcs lie within a thousandth
      // of the chord from the centres of the slot's
      {"slot inward to a sliver", [] { return poly_profile({{0, 0, 0}, {10, 0, 1}, {10, 4, 0}, {0, 4, 1}}); },
       -1.997, 0, 1, 10 * 0.006 + 0.003 * 0.003 * pi, 2, 2},
      // what an L of 12 mm legs keeps 6 in (the legs' exact fits gone): a corner between two
      // lines and a concave quarter circle tangent to both, two cusps; past its inscribed
      // circle (radius 1.03) nothing is left, which the cusps' ends once passed as valid
      {"cusped triangle inward", [] { return poly_profile({{6, 6, 0}, {12, 6, -0.41421356237309503}, {6, 12, 0}}); },
       -0.5, 0, 1, 1.7618178901879062, 2, 1},
      {"cusped triangle vanishes", [] { return poly_profile({{6, 6, 0}, {12, 6, -0.41421356237309503}, {6, 12, 0}}); },
       -1.2, 0, 0, 0, 0, 0},
      // a C shape: outward it closes its mouth and leaves a clockwise hole
      {"L shape inward", [] { return poly_profile({{0, 0, 0}, {10, 0, 0}, {10, 4, 0}, {4, 4, 0}, {4, 10, 0}, {0, 10, 0}}); },
       -1, 0, 1, 16 + 12 + 1 - pi / 4, 6, 1},
      // Distances of a millionth of the size: a foot within the parameter tolerance past the
      // end of a side 1e6 long is 1 beyond it, and once made every corner point invalid.
      {"square 1e6 outward by 1", [] { return rect(0, 0, 1e6, 1e6); }, 1, 0, 1,
       1e12 + 4e6 + pi, 4, 4},
      {"square 1e6 outward by 0.5", [] { return rect(0, 0, 1e6, 1e6); }, 0.5, 0, 1,
       1e12 + 2e6 + pi / 4, 4, 4},
      {"square 1e6 inward by 1", [] { return rect(0, 0, 1e6, 1e6); }, -1, 0, 1,
       (1e6 - 2) * (1e6 - 2), 4, 0},
      // the inward corner arc at (-0.47, -20) is tangent to the offset of the nearly straight
      // arc after it: their ends coincide, and joining them again moved the junction to the
      // far side of the next arc, a loop crossing itself (from a fuzzer)
      {"corner arc tangent to a nearly straight arc", [] {
         return poly_profile({{14.820136108469738, -0.89371216606578952, 0},
                              {10.447495874712418, 5.0408163969606141, -0.070588235294117577},
                              {0.65000886243897893, 14.691509937964087, -0.070588235294117577},
                              {-4.4519157088602395, 10.864422277999793, 0},
                              {-6.8718855286907292, 4.9927170841784196, 0},
                              {-11.891181315886277, -5.2825966790928502, 0.4},
                              {-4.8384379119933554, -19.405914525519929, 0.4},
                              {-0.47359017830788225, -19.994392022339923, -0.0015686274509803867},
                              {18.27090915285202, -8.1347328615160031, 0.4}}); },
       -1.4823529411764707, 0, 1, 511.903084222867, 3, 10},
  };
  for (const Case& c : cases) {
    Prof p{c.make()};
    OFS_OPTIONS opts{nullptr, c.mode};
    Loops out;
    out.l = prof_offset(p.p, c.x, &opts, nullptr);
    ASSERT_NE(out.l, nullptr) << c.name;
    ASSERT_EQ(dml_count(out.l), c.loops) << c.name;
    if (!c.loops) continue;
    PROFILE* q = static_cast<PROFILE*>(dml_first_record(out.l));
    EXPECT_NEAR(prof_area(q), c.area, std::max(1e-6, 1e-15 * c.area)) << c.name;
    EXPECT_EQ(count_type(q, CRV_LINE), c.lines) << c.name;
    EXPECT_EQ(count_type(q, CRV_ARC), c.arcs) << c.name;
    EXPECT_EQ(ofs_check::loop_fault(q, -1), "") << c.name;
    EXPECT_EQ(prof_orientation(q), prof_orientation(p.p)) << c.name;
    PT2 s;
    prof_start_point(q, &s);
    EXPECT_EQ(ofs_point_valid(p.p, c.x, &opts, &s), 1) << c.name;
  }
}

TEST(ProfOffset, ScallopsBelowTheToleranceKeepTheLoopNearTheCentre) {
  // A circle of radius 2.6 as n arcs on it and, between them, 2n arcs bowing inward by a
  // given depth: what a spiral level of a fine gear keeps of its root corners. Offset near
  // the centre the bowed arcs' offsets cross one another at shallow angles all round, and the
  // loop was lost (nothing, or a failure). Areas against Clipper's offset of the outline
  // linearised within 1e-6; bows below the length tolerance may be merged away (within 2e-5).
  const double R = 2.6, pi = std::acos(-1.0);
  struct Case {
    int n;
    double depth, x;
  } cases[] = {
      {1200, 1.3e-8, -1.0}, {1200, 1.3e-8, -2.3}, {1200, 1.3e-8, -2.4}, {1200, 1.3e-8, -2.5},
      // bows of a few 1e-6: the regular arcs' offsets lie that much inside the bows' and
      // passed the point tests as valid, left over as open stretches
      {300, 5e-6, -2.2}, {300, 9e-6, -2.2},
      // nearer the centre every stretch lies within the tolerance of the distance
      {300, 2e-6, -2.5}, {300, 5e-6, -2.35}, {300, 9e-6, -2.5},
  };
  for (const Case& c : cases) {
    const double pitch = 2 * pi / c.n, bow = -2 * c.depth / (2 * R * std::sin(pitch / 8));
    std::vector<prof_fx::PV> vs;
    clip_peer::Loop loop;
    for (int i = 0; i < c.n; ++i) {
      const double t = i * pitch;
      for (double f : {0.0, 0.5, 0.75}) {
        const double b = f == 0 ? std::tan(pitch / 8) : bow;
        vs.push_back({R * std::cos(t + f * pitch), R * std::sin(t + f * pitch), b});
        loop.push_back({vs.back().x, vs.back().y, b});
      }
    }
    SCOPED_TRACE(testing::Message() << 3 * c.n << " arcs, bows " << c.depth << ", by " << c.x);
    Prof p{poly_profile(vs)};
    Loops out;
    out.l = prof_offset(p.p, c.x, nullptr, nullptr);
    EXPECT_EQ(out.l ? dml_count(out.l) : -1, 1);  // -1: a failure
    if (dml_count(out.l) != 1) continue;
    PROFILE* q = static_cast<PROFILE*>(dml_first_record(out.l));
    const ClipperLib::Paths peer =
        clip_peer::offset(clip_peer::linearise({loop}, 1e-6), c.x, 1e-6);
    ASSERT_EQ(peer.size(), 1u);
    const double r = R + c.x;
    const double area = ClipperLib::Area(peer[0]) / (clip_peer::kScale * clip_peer::kScale);
    EXPECT_NEAR(prof_area(q), area, 2 * pi * r * 2e-5);
    EXPECT_EQ(ofs_check::loop_fault(q, -1), "");
  }
}

TEST(ProfOffset, PointsOffTheDistanceWithinTheToleranceAreValidAtCornersToo) {
  // The 10 x 10 square offset outward by 1: a point beside a side or beyond a corner, its
  // distance off by e. Within the length tolerance both are valid; a corner was held to a
  // tenth of it.
  Prof p{rect(0, 0, 10, 10)};
  const double s = std::sqrt(0.5);
  struct Case {
    const char* name;
    double e;
    int valid;
  } cases[] = {{"exact", 0, 1}, {"off by 5e-6", 5e-6, 1}, {"off by 3e-5", 3e-5, 0}};
  for (const Case& c : cases) {
    const PT2 side{5, -1 - c.e}, corner{10 + (1 + c.e) * s, 10 + (1 + c.e) * s};
    EXPECT_EQ(ofs_point_valid(p.p, 1, nullptr, &side), c.valid) << c.name;
    EXPECT_EQ(ofs_point_valid(p.p, 1, nullptr, &corner), c.valid) << c.name;
  }
}

TEST(ProfOffset, OpenProfiles) {
  {  // a line by 1 gives the line moved right; the caps only cut
    Prof p{poly_profile({{0, 0, 0}, {10, 0, 0}}, false)};
    Loops out;
    out.l = prof_offset(p.p, 1, nullptr, nullptr);
    ASSERT_NE(out.l, nullptr);
    ASSERT_EQ(dml_count(out.l), 1);
    PROFILE* q = static_cast<PROFILE*>(dml_first_record(out.l));
    PT2 s, e;
    prof_start_point(q, &s);
    prof_end_point(q, &e);
    EXPECT_NEAR(s.x, 0, 1e-9);
    EXPECT_NEAR(s.y, -1, 1e-9);
    EXPECT_NEAR(e.x, 10, 1e-9);
    EXPECT_NEAR(e.y, -1, 1e-9);
    EXPECT_EQ(dml_count(q->elements), 1);
    EXPECT_FALSE(q->closed);
  }
  {  // shorter than the distance: no caps, still offset
    Prof p{poly_profile({{0, 0, 0}, {0.5, 0, 0}}, false)};
    Loops out;
    out.l = prof_offset(p.p, -1, nullptr, nullptr);
    ASSERT_EQ(dml_count(out.l), 1);
    PT2 s;
    prof_start_point(static_cast<PROFILE*>(dml_first_record(out.l)), &s);
    EXPECT_NEAR(s.y, 1, 1e-9);
  }
  {  // a zigzag whose inner corner is cut back: the caps keep the ends at the distance
    Prof p{poly_profile({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, false)};
    Loops out;
    out.l = prof_offset(p.p, -2, nullptr, nullptr);
    ASSERT_EQ(dml_count(out.l), 1);
    PROFILE* q = static_cast<PROFILE*>(dml_first_record(out.l));
    EXPECT_EQ(dml_count(q->elements), 2);
    PT2 s, e;
    prof_start_point(q, &s);
    prof_end_point(q, &e);
    EXPECT_NEAR(s.x, 0, 1e-9);
    EXPECT_NEAR(s.y, 2, 1e-9);
    EXPECT_NEAR(e.x, 8, 1e-9);
    EXPECT_NEAR(e.y, 10, 1e-9);
  }
}

TEST(ProfOffset, TinyDistanceCopiesAndDirectionIsRestored) {
  Prof p{rect(0, 0, 10, 10)};
  Loops out;
  out.l = prof_offset(p.p, 1e-6, nullptr, nullptr);
  ASSERT_EQ(dml_count(out.l), 1);
  EXPECT_NEAR(prof_area(static_cast<PROFILE*>(dml_first_record(out.l))), 100, 1e-9);
  Loops in;
  in.l = prof_offset(p.p, -1, nullptr, nullptr);
  EXPECT_NEAR(prof_area(p.p), 100, 1e-9);  // the source runs its own way again
  PT2 s;
  prof_start_point(p.p, &s);
  EXPECT_EQ(s.x, 0);
  EXPECT_EQ(s.y, 0);
}

TEST(ProfOffset, JoinClasses) {
  struct Case {
    const char* name;
    prof_fx::PV a0, a1, b1;
    int dir_b;
    int expect;
  } cases[] = {
      {"left turn", {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, 1, JOIN_CONVEX},
      {"right turn", {0, 0, 0}, {1, 0, 0}, {1, -1, 0}, 1, JOIN_CONCAVE},
      {"straight on", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, 1, JOIN_SMOOTH},
      {"turn-back of two lines", {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, 1, JOIN_CONCAVE},
      // a line turning back into a clockwise arc that bends up to its left: a sharp left
      // turn (curvature signs 0 and -1); into a counter-clockwise arc bending down: right
      {"turn-back into a clockwise arc", {0, 0, 0}, {1, 0, -1}, {1, 2, 0}, 1, JOIN_CONVEX},
      {"turn-back into a counter-clockwise arc", {0, 0, 0}, {1, 0, 1}, {1, -2, 0}, 1, JOIN_CONCAVE},
  };
  for (const Case& c : cases) {
    PROFILE* p = prof_new(nullptr, nullptr);
    prof_add_curve(p, prof_fx::seg({c.a0.x, c.a0.y, 0}, c.a1), 1, JOIN_NONE, 1);
    // the second element starts where the first ends; its bulge sits on a1
    prof_add_curve(p, prof_fx::seg(c.a1, c.b1), c.dir_b, JOIN_NONE, 1);
    auto es = prof_fx::elems(p);
    PT2 ta, tb;
    EXPECT_EQ(ofs_classify_join(es[0], es[1], &ta, &tb), c.expect) << c.name;
    EXPECT_EQ(es[0]->join_class, c.expect) << c.name;
    prof_free(p);
  }
}

TEST(ProfOffset, DistanceTable) {
  DML_LIST* t = dml_create();
  int k1 = 0, k2 = 0;
  ASSERT_EQ(ofs_dist_add(&k1, nullptr, -3, t), 1);
  ASSERT_EQ(ofs_dist_add(&k1, nullptr, 7, t), 1);  // a second record of a key is never read
  ASSERT_EQ(ofs_dist_add(nullptr, nullptr, 5, t), 1);
  EXPECT_EQ(ofs_dist_lookup(t, &k1, 2), 3);
  EXPECT_EQ(ofs_dist_lookup(t, &k1, -2), -3);
  EXPECT_EQ(ofs_dist_lookup(t, &k1, 0), -3);
  EXPECT_EQ(ofs_dist_lookup(t, &k2, 2), 2);
  EXPECT_EQ(ofs_dist_lookup(nullptr, &k1, 2), 2);
  EXPECT_EQ(ofs_dist_max(1, t), 7);
  EXPECT_EQ(ofs_dist_max(-1, t), -7);
  EXPECT_EQ(ofs_dist_max(0, t), 7);
  EXPECT_EQ(ofs_dist_max(-9, nullptr), -9);
  OFS_OPTIONS o{t, 0}, empty{nullptr, 0};
  EXPECT_EQ(ofs_dist_of(&o, &k1, 1), 3);
  EXPECT_EQ(ofs_dist_of(nullptr, &k1, 1), 1);
  EXPECT_EQ(ofs_dist_of(&empty, &k1, 1), 1);
  EXPECT_EQ(ofs_dist_add(&k1, nullptr, 1, nullptr), 0);
  ofs_dist_free_table(t);
}

TEST(ProfOffset, NullAndEmptyOptionsAgree) {
  DML_LIST* t = dml_create();
  OFS_OPTIONS empty{t, 0};
  for (double x : {-1.5, 2.0}) {
    Prof a{prof_fx::poly_profile({{0, 0, 0}, {10, 0, 0.3}, {10, 8, 0}, {3, 5, 0}})};
    Loops n, e;
    n.l = prof_offset(a.p, x, nullptr, nullptr);
    e.l = prof_offset(a.p, x, &empty, nullptr);
    ASSERT_EQ(dml_count(n.l), dml_count(e.l));
    ASSERT_EQ(dml_count(n.l), 1);
    EXPECT_NEAR(prof_area(static_cast<PROFILE*>(dml_first_record(n.l))),
                prof_area(static_cast<PROFILE*>(dml_first_record(e.l))), 1e-12);
  }
  dml_free(t);
}

TEST(ProfOffset, PerProfileDistancesJoinPiecesOfDifferentDistance) {
  // the bottom side of a square offset outward by 2, the others by 1: the pieces of
  // different distances are joined by a line and an arc, and no division by a zero cross
  // product happens at the tangent-continuous joins
  Prof p{rect(0, 0, 10, 10)};
  DML_LIST* t = dml_create();
  ofs_dist_add(prof_fx::elems(p.p)[0], nullptr, 2, t);
  for (int i = 1; i < 4; ++i) ofs_dist_add(prof_fx::elems(p.p)[i], nullptr, 1, t);
  OFS_OPTIONS o{t, 0};
  Loops out;
  out.l = prof_offset(p.p, 1, &o, nullptr);
  ASSERT_NE(out.l, nullptr);
  ASSERT_EQ(dml_count(out.l), 1);
  PROFILE* q = static_cast<PROFILE*>(dml_first_record(out.l));
  EXPECT_EQ(ofs_check::loop_fault(q, ORIENT_CCW), "");
  BOX2 b = q->box;
  EXPECT_NEAR(b.ymin, -2, 1e-9);
  EXPECT_NEAR(b.ymax, 11, 1e-9);
  EXPECT_NEAR(b.xmin, -1, 1e-9);
  ofs_dist_free_table(t);
}

TEST(ProfOffset, DistanceChangeAtATangentJoinFailsRatherThanLeaveAGap) {
  // a slot whose straight sides keep 2 and whose ends keep 1: the pieces of different
  // distances meet where the tangents agree (t1 x t2 = 0), so they cannot be joined; the
  // offset reports the failure instead of an open loop, and the source is left as it was
  Prof p{poly_profile({{0, 0, 0}, {10, 0, 1}, {10, 4, 0}, {0, 4, 1}})};
  DML_LIST* t = dml_create();
  auto es = prof_fx::elems(p.p);
  for (int i = 0; i < 4; ++i) ofs_dist_add(es[i], nullptr, i % 2 ? 1 : 2, t);
  OFS_OPTIONS o{t, 0};
  DML_LIST* keep = dml_create();
  EXPECT_EQ(prof_offset(p.p, 1, &o, keep), nullptr);
  EXPECT_EQ(dml_count(keep), 0);
  EXPECT_NEAR(prof_area(p.p), 40 + 4 * std::acos(-1.0), 1e-9);
  dml_free(keep);
  ofs_dist_free_table(t);
}

TEST(ProfOffset, LevelsToExhaustion) {
  Prof p{rect(0, 0, 20, 20)};
  std::vector<DML_LIST*> levels(15, nullptr);
  int n = prof_offset_levels(p.p, -1, 15, nullptr, levels.data());
  EXPECT_EQ(n, 10);  // the copy and nine squares; the tenth is a point
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(dml_count(levels[i]), 1) << i;
    double side = 20 - 2 * i;
    EXPECT_NEAR(prof_area(static_cast<PROFILE*>(dml_first_record(levels[i]))), side * side, 1e-6);
  }
  for (DML_LIST* l : levels) dml_free_with(l, prof_free_rec);
}

TEST(ProfOffset, RunningOutOfMemoryAnywhereFailsOrGivesTheWholeResult) {
  // Each allocation of the offset fails in turn: it returns null or the loop it gives without
  // the failure, never a loop with a piece missing.
  const double pi = std::acos(-1.0);
  Prof p{poly_profile({{0, 0, 0}, {10, 0, 1}, {10, 4, 0}, {0, 4, 1}})};
  int nulls = 0;
  for (long k = 0;; ++k) {
    g_geo_alloc_fail_countdown = k;
    Loops out;
    out.l = prof_offset(p.p, -1, nullptr, nullptr);
    const bool hit = g_geo_alloc_fail_countdown < 0;
    g_geo_alloc_fail_countdown = -1;
    if (!out.l) {
      ++nulls;
    } else {
      ASSERT_EQ(dml_count(out.l), 1) << "allocation " << k;
      EXPECT_NEAR(prof_area(static_cast<PROFILE*>(dml_first_record(out.l))), 20 + pi, 1e-6)
          << "allocation " << k;
    }
    if (!hit) break;
  }
  EXPECT_GT(nulls, 0);
}

TEST(RegOffset, IslandsMergeWithTheWallAndRegionsSplit) {
  const double pi = std::acos(-1.0);
  struct Case {
    const char* name;
    double x;
    int regions;
    int loops;
    double area;
  } cases[] = {
      // outer 0..30 x 0..10, island circle r 1 at (15, 3): offset -1.5 leaves the island
      // apart, offset -2 makes its grown offset (r 3) cross the wall's (y = 2): one boundary
      {"island stays an island", -0.5, 1, 2, 29 * 9 - pi * 1.5 * 1.5},
      {"island merges into the wall", -2, 1, 1, 0},
      {"narrow neck splits the region", -4.5, 2, 2, 0},
  };
  for (const Case& c : cases) {
    DML_LIST* ps = dml_create();
    dml_append(ps, rect(0, 0, 30, 10));
    PROFILE* isl = circle_profile(15, 3, 1);
    prof_reverse(isl);
    dml_append(ps, isl);
    REGION* r = reg_new(ps);
    Regions out;
    out.l = reg_offset(r, c.x, nullptr, nullptr);
    ASSERT_NE(out.l, nullptr) << c.name;
    EXPECT_EQ(dml_count(out.l), c.regions) << c.name;
    int loops = 0;
    double area = 0;
    for (DML_NODE* n = out.l->first; n; n = n->next) {
      const REGION* g = static_cast<const REGION*>(n->record);
      loops += dml_count(g->profiles);
      area += reg_area(g->profiles);
    }
    EXPECT_EQ(loops, c.loops) << c.name;
    if (c.area) {
      EXPECT_NEAR(area, c.area, 1e-6) << c.name;
    }
    EXPECT_EQ(ofs_check::regions_fault(out.l), "") << c.name;
    reg_free(r);
  }
}

// Offsets where the tool just fits a channel (width 6.3, distance 3.15). At an exact fit the
// two sides' offsets coincide; the channel gives a sliver along its centre line (within a
// ten-thousandth of it), so the tool still runs through it, and the rest stays.
TEST(RegOffset, ExactFitKeepsTheChannelAlongItsCentreLine) {
  const double w = 6.3;
  const std::vector<prof_fx::PV> l_channel = {{0, 0, 0},      {40, 0, 0}, {40, 40, 0},
                                              {40 - w, 40, 0}, {40 - w, w, 0}, {0, w, 0}};
  struct Case {
    const char* name;
    std::vector<prof_fx::PV> outline;
    double x;
    int regions;
    double area;
    std::vector<prof_fx::PV> island = {};  // clockwise
    BOX2 box = {0, 0, 0, 0};               // of the result, when given: the channel's reach
  } cases[] = {
      // an L of two bars 6.3 wide: exact, the legs give slivers on to the square where they meet
      {"L channel, just fits", l_channel, -3.1499, 1, 2.139519},
      {"L channel, exact", l_channel, -3.15, 1, 2.139519, {}, {3.15, 3.15, 36.85, 36.85}},
      {"L channel, too wide a tool", l_channel, -3.1501, 1, 2.128271},
      // two squares joined by a channel: at an exact fit the channel still joins them
      {"dumbbell, exact",
       {{0, 0, 0}, {30, 0, 0}, {30, 12, 0}, {50, 12, 0}, {50, 0, 0}, {80, 0, 0}, {80, 30, 0}, {50, 30, 0},
        {50, 12 + w, 0}, {30, 12 + w, 0}, {30, 30, 0}, {0, 30, 0}},
       -3.15, 1, 1131.921226},
      {"neck 6.01 wide, exact", prof_fx::neck(6.01), -3.005, 1, 1158.816518, {},
       {3.005, 3.005, 81.995, 26.995}},
      // a bar 60 x 6.3 whose tool just fits: a sliver, not a failure
      {"bar, just fits", {{0, 0, 0}, {60, 0, 0}, {60, w, 0}, {0, w, 0}}, -3.1499, 1, 0.00537},
      // channels with arc walls: the U was refused, the S channel lost
      {"U channel, exact", prof_fx::u_channel(w), -3.15, 1, 0.016176, {}, {-8.15, -8.15, 8.15, 36.85}},
      {"U channel 6.02 wide, exact", prof_fx::u_channel(6.02), -3.01, 1, 0.016130, {},
       {-8.01, -8.01, 8.01, 36.99}},
      {"S channel, exact", prof_fx::s_channel(w), -3.15, 1, 802.968358, {}, {3.15, 3.15, 71.491, 34.75}},
      // a channel 6.3 wide between an island and the wall: at an exact fit a ring of slivers
      // joins the corners' pieces; a round channel gives a round sliver
      {"square ring, exact", {{0, 0, 0}, {40, 0, 0}, {40, 30, 0}, {0, 30, 0}}, -3.15, 1, 8.539966,
       {{w, w, 0}, {w, 30 - w, 0}, {40 - w, 30 - w, 0}, {40 - w, w, 0}}},
      {"round ring, exact", {{20, 0, 1}, {-20, 0, 1}}, -3.15, 1, 0.021174, {{20 - w, 0, -1}, {w - 20, 0, -1}},
       {-16.85, -16.85, 16.85, 16.85}},
      {"round ring, just fits", {{20, 0, 1}, {-20, 0, 1}}, -3.1499, 1, 0.021174,
       {{20 - w, 0, -1}, {w - 20, 0, -1}}},
  };
  for (const Case& c : cases) {
    DML_LIST* ps = dml_create();
    dml_append(ps, poly_profile(c.outline));
    if (!c.island.empty()) dml_append(ps, poly_profile(c.island));
    REGION* r = reg_new(ps);
    Regions out;
    out.l = reg_offset(r, c.x, nullptr, nullptr);
    ASSERT_NE(out.l, nullptr) << c.name;
    EXPECT_EQ(dml_count(out.l), c.regions) << c.name;
    double area = 0;
    BOX2 box{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (DML_NODE* n = out.l->first; n; n = n->next) {
      const REGION* g = static_cast<const REGION*>(n->record);
      area += reg_area(g->profiles);
      for (DML_NODE* m = g->profiles->first; m; m = m->next) box2_union(&box, &static_cast<PROFILE*>(m->record)->box);
    }
    EXPECT_NEAR(area, c.area, 1e-3) << c.name;
    if (c.box.xmax > c.box.xmin) {
      EXPECT_NEAR(box.xmin, c.box.xmin, 1e-3) << c.name;
      EXPECT_NEAR(box.ymin, c.box.ymin, 1e-3) << c.name;
      EXPECT_NEAR(box.xmax, c.box.xmax, 1e-3) << c.name;
      EXPECT_NEAR(box.ymax, c.box.ymax, 1e-3) << c.name;
    }
    EXPECT_EQ(ofs_check::regions_fault(out.l), "") << c.name;
    reg_free(r);
  }
}

}  // namespace
