// Intersection records of two profiles: order, kinds, the passes and their pre-screen,
// clean-up, and failure when memory runs out.
#include "geometry/prof_isect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/geo_testing.h"
#include "prof_fixtures.h"

using namespace prof_fx;

namespace {

std::vector<PXI_REC*> recs(const PROFILE* p) {
  std::vector<PXI_REC*> v;
  for (DML_NODE* n = p->intersections ? p->intersections->first : nullptr; n; n = n->next)
    v.push_back(static_cast<PXI_REC*>(n->record));
  return v;
}

int count_recs(const PROFILE* p) {
  return p->intersections ? p->intersections->count : 0;
}

// Teeth along the x axis: n zig-zag lines from x0, each 1 wide, closed below.
PROFILE* comb(int n, double x0, double y0) {
  std::vector<PV> vs;
  for (int i = 0; i <= n; ++i) vs.push_back({x0 + i, y0 + (i % 2 ? 1.0 : 0.0), 0});
  vs.push_back({x0 + n, y0 - 3, 0});
  vs.push_back({x0, y0 - 3, 0});
  return poly_profile(vs);
}

}  // namespace

// The side bits of a crossing say where each profile's stretches before and after the
// record lie relative to the other profile's direction of travel: checked against the
// geometry of two crossing squares, with b run both ways.
TEST(PxiRecords, CrossingBitsMatchTheSidesOfTheOtherProfile) {
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "b clockwise" : "b counter-clockwise");
    PROFILE* a = rect(0, 0, 4, 4);
    PROFILE* b = rect(2, 1, 6, 3);
    if (reversed) prof_reverse(b);
    pxi_profiles(a, b, 0, 0, nullptr);
    ASSERT_EQ(count_recs(a), 2);
    for (const PXI_REC* r : recs(a)) {
      for (const PXI_REC* q : {r, static_cast<const PXI_REC*>(r->partner)}) {
        const PXI_REC* other = q->partner;
        PT2 t, u;
        ASSERT_TRUE(prof_elem_tangent(q->element, &q->parm, &t));
        ASSERT_TRUE(prof_elem_tangent(other->element, &other->parm, &u));
        // Left of the other profile: a positive cross product with its direction.
        auto left = [&](double along) {
          const PT2 d{along * t.x, along * t.y};
          return u.x * d.y - u.y * d.x > 0;
        };
        const int want = (left(-1) ? PXI_BEFORE_LEFT : PXI_BEFORE_RIGHT) |
                         (left(1) ? PXI_AFTER_LEFT : PXI_AFTER_RIGHT);
        EXPECT_EQ(q->flags & PXI_SIDE_BITS, want) << q->point.x << ", " << q->point.y;
      }
    }
    prof_free(a);
    prof_free(b);
  }
}

// pxi_add: the two names of a crossing give the same bits; the partner's bits are the
// record's with left and right exchanged for a crossing, begin and end exchanged for an
// opposite overlap, and the same for a touch or a same-way overlap; other values give none.
TEST(PxiRecords, KindsGiveMirroredPartnerBits) {
  auto bits = [](PXI_KIND kind, int* rec, int* partner) {
    PROFILE* a = rect(0, 0, 1, 1);
    PROFILE* b = rect(2, 0, 3, 1);
    CURVE_PARM t{0.5, 1};
    PXI_REC* r = pxi_add(elems(a)[0], &t, elems(b)[1], &t, kind, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->partner->partner, r);
    EXPECT_NEAR(r->point.x, 0.5, 1e-12);  // evaluated on e1
    *rec = r->flags;
    *partner = r->partner->flags;
    prof_free(a);
    prof_free(b);
  };
  auto swap_sides = [](int f) {
    return (f & PXI_BEFORE_LEFT ? PXI_BEFORE_RIGHT : 0) |
           (f & PXI_BEFORE_RIGHT ? PXI_BEFORE_LEFT : 0) |
           (f & PXI_AFTER_LEFT ? PXI_AFTER_RIGHT : 0) | (f & PXI_AFTER_RIGHT ? PXI_AFTER_LEFT : 0);
  };
  int r1, p1, r2, p2;
  const PXI_KIND names[][2] = {{PXI_KIND_LEFT_END, PXI_KIND_RIGHT_BEGIN},
                               {PXI_KIND_RIGHT_END, PXI_KIND_LEFT_BEGIN}};
  for (const auto& n : names) {
    bits(n[0], &r1, &p1);
    bits(n[1], &r2, &p2);
    EXPECT_EQ(r1, r2) << n[0];
    EXPECT_EQ(p1, p2) << n[0];
    EXPECT_EQ(p1, swap_sides(r1)) << n[0];
    EXPECT_EQ(r1 & ~PXI_SIDE_BITS, 0) << n[0];
  }
  // "A left stretch ends here": before the record lies left.
  bits(PXI_KIND_LEFT_END, &r1, &p1);
  EXPECT_EQ(r1, PXI_BEFORE_LEFT | PXI_AFTER_RIGHT);
  bits(PXI_KIND_RIGHT_END, &r2, &p2);
  EXPECT_EQ(r2, swap_sides(r1));
  const struct {
    PXI_KIND kind;
    int partner;
  } same[] = {{PXI_KIND_TOUCH, PXI_TOUCH},          {PXI_KIND_SAME_BEGIN, PXI_SAME_BEGIN},
              {PXI_KIND_SAME_END, PXI_SAME_END},    {PXI_KIND_OPP_BEGIN, PXI_OPP_END},
              {PXI_KIND_OPP_END, PXI_OPP_BEGIN},    {PXI_KIND_NONE, 0},
              {static_cast<PXI_KIND>(3), 0},        {static_cast<PXI_KIND>(512), 0}};
  for (const auto& c : same) {
    bits(c.kind, &r1, &p1);
    // The record gets the bit of its own name; unlisted values give no bits.
    EXPECT_EQ(r1, c.partner ? static_cast<int>(c.kind) : 0) << c.kind;
    EXPECT_EQ(p1, c.partner) << c.kind;
  }
}

TEST(PxiRecords, OrderAlongProfileAndArrivalAtOnePlace) {
  PROFILE* a = rect(0, 0, 4, 4);
  PROFILE* b = rect(10, 0, 11, 1);
  auto ea = elems(a);
  // A reversed element orders by decreasing parameter.
  ea[2]->direction = -1;
  CURVE_PARM t7{0.7, 1}, t2{0.2, 1}, t1{1.0, 1}, t0{0.0, 1}, tb{0.5, 1};
  PXI_REC* r_late = pxi_add(ea[2], &t2, elems(b)[0], &tb, PXI_KIND_TOUCH, nullptr);
  PXI_REC* r_early = pxi_add(ea[2], &t7, elems(b)[0], &tb, PXI_KIND_TOUCH, nullptr);
  PXI_REC* r_first = pxi_add(ea[0], &t1, elems(b)[0], &tb, PXI_KIND_TOUCH, nullptr);
  PXI_REC* r_same = pxi_add(ea[1], &t0, elems(b)[0], &tb, PXI_KIND_LEFT_END, nullptr);
  auto v = recs(a);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0], r_first);
  EXPECT_EQ(v[1], r_same);  // the end of element 0 and the start of element 1: arrival order
  EXPECT_EQ(v[2], r_early);
  EXPECT_EQ(v[3], r_late);
  EXPECT_EQ(pxi_compare(r_first, r_same), 0);
  EXPECT_EQ(pxi_compare(r_first, r_early), 1);
  EXPECT_EQ(pxi_compare(r_late, r_early), -1);
  // The nearest earlier record at another place, skipping those at the same place, with no
  // wrap-around.
  EXPECT_EQ(pxi_prev_distinct(r_late), r_early);
  EXPECT_EQ(pxi_prev_distinct(r_early), r_same);
  EXPECT_EQ(pxi_prev_distinct(r_same), nullptr);  // r_first lies at its place
  EXPECT_EQ(pxi_prev_distinct(r_first), nullptr);
  // Order survives a re-indexing after the elements were rotated.
  dml_rotate_to(a->elements, a->elements->first->next);
  dml_rotate_to(a->intersections, a->intersections->first->next);
  pxi_reindex(a);
  EXPECT_EQ(pxi_compare(r_same, r_early), 1);
  EXPECT_EQ(pxi_compare(r_late, r_first), 1);
  EXPECT_EQ(pxi_next(r_first), r_same);  // closed: wraps
  prof_free(a);
  prof_free(b);
}

TEST(PxiPasses, CornerOverlapOfTwoSquaresCrossesTwice) {
  PROFILE* a = rect(0, 0, 2, 2);
  PROFILE* b = rect(1, 1, 3, 3);
  ASSERT_EQ(pxi_profiles(a, b, 0, 0, nullptr), 2);
  auto ra = recs(a);
  ASSERT_EQ(ra.size(), 2u);
  // a enters b on its right side (x = 2, going up) and leaves it on its top (y = 2).
  EXPECT_NEAR(ra[0]->point.x, 2, 1e-9);
  EXPECT_NEAR(ra[0]->point.y, 1, 1e-9);
  EXPECT_EQ(ra[0]->flags, PXI_BEFORE_RIGHT | PXI_AFTER_LEFT);
  EXPECT_EQ(ra[1]->flags, PXI_BEFORE_LEFT | PXI_AFTER_RIGHT);
  EXPECT_EQ(ra[1]->partner->flags, PXI_BEFORE_RIGHT | PXI_AFTER_LEFT);
  EXPECT_EQ(count_recs(b), 2);
  prof_free(a);
  prof_free(b);
}

TEST(PxiPasses, CoincidentEdgesGiveOverlapPairsByDirection) {
  struct Case {
    const char* name;
    PROFILE* b;
    int first, last;  // flags on a where the common stretch begins and ends
  };
  // a's bottom edge runs from (0,0) to (4,0); b shares [1, 3] of it.
  Case cases[] = {
      {"opposite", rect(1, -2, 3, 0), PXI_OPP_BEGIN, PXI_OPP_END},
      {"same", poly_profile({{1, 0, 0}, {3, 0, 0}, {3, -2, 0}, {1, -2, 0}}), PXI_SAME_BEGIN,
       PXI_SAME_END},
  };
  for (Case& c : cases) {
    PROFILE* a = rect(0, 0, 4, 4);
    ASSERT_GE(pxi_profiles(a, c.b, 0, 0, nullptr), 2) << c.name;
    pxi_profile_clean(a);
    pxi_profile_clean(c.b);
    auto ra = recs(a);
    ASSERT_EQ(ra.size(), 2u) << c.name;
    EXPECT_NEAR(ra[0]->point.x, 1, 1e-9) << c.name;
    EXPECT_EQ(ra[0]->flags, c.first) << c.name;
    EXPECT_EQ(ra[1]->flags, c.last) << c.name;
    EXPECT_EQ(ra[0]->partner->flags, c.first == PXI_OPP_BEGIN ? PXI_OPP_END : PXI_SAME_BEGIN)
        << c.name;
    prof_free(a);
    prof_free(c.b);
  }
}

TEST(PxiPasses, CrossingAtAVertexLeavesOneRecord) {
  // b's edge runs through a's vertex (2, 0) ... (2, 2) corner at (2, 2).
  PROFILE* a = rect(0, 0, 2, 2);
  PROFILE* b = poly_profile({{1, 3, 0}, {3, 1, 0}, {3, 3, 0}});
  ASSERT_GE(pxi_profiles(a, b, 0, 0, nullptr), 2);
  EXPECT_EQ(count_recs(a), 2);  // one from each element meeting at (2, 2)
  pxi_profile_clean(a);
  pxi_profile_clean(b);
  auto ra = recs(a);
  ASSERT_EQ(ra.size(), 1u);
  EXPECT_NEAR(ra[0]->point.x, 2, 1e-9);
  EXPECT_NEAR(ra[0]->point.y, 2, 1e-9);
  EXPECT_EQ(count_recs(b), 1);
  prof_free(a);
  prof_free(b);
}

TEST(PxiPasses, SelfPassSkipsSharedVerticesAndFindsTheCrossing) {
  // A figure eight: the edges (0,0)-(2,2) and (0,2)-(2,0) cross at (1, 1).
  PROFILE* p = poly_profile({{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}});
  DML_LIST* l = dml_create();
  EXPECT_EQ(pxi_profile_list(l, 1, 0), 0);
  dml_append(l, p);
  EXPECT_GE(pxi_profile_list(l, 1, 0), 1);
  auto r = recs(p);
  ASSERT_EQ(r.size(), 2u);  // the pair of the crossing, both on p
  EXPECT_NEAR(r[0]->point.x, 1, 1e-9);
  EXPECT_EQ(r[0]->partner, r[1]);
  dml_free_with(l, prof_free_rec);
}

TEST(PxiPasses, SweepTestsOnlyPairsWhoseBoxesOverlap) {
  PROFILE* a = comb(1000, 0, 0);
  PROFILE* b = comb(1000, 0.5, 0.5);
  double m = geo_gap_factor() * g_geo_len_tol;
  long long brute = 0;
  for (PROF_ELEM* x : elems(a))
    for (PROF_ELEM* y : elems(b))
      brute += box2_overlap_within(m + m, &x->curve->box, &y->curve->box);
  g_pxi_stats = {0, 0};
  int n = pxi_profiles(a, b, 0, 0, nullptr);
  EXPECT_GE(n, 1000);
  EXPECT_EQ(g_pxi_stats.pairs_tested, brute);
  EXPECT_LT(g_pxi_stats.pairs_swept, 20 * 1002);  // far below 1002 * 1002
  prof_free(a);
  prof_free(b);
}

TEST(PxiPasses, FailingAllocationTakesThePassBack) {
  // Every allocation of the pass fails in turn: the pass reports it and leaves no record.
  int failures = 0;
  for (long k = 0; k < 400; ++k) {
    PROFILE* a = comb(6, 0, 0);
    PROFILE* b = comb(6, 0.5, 0.5);
    CURVE_PARM t{0.5, 1};
    ASSERT_NE(pxi_add(elems(a)[0], &t, nullptr, nullptr, PXI_KIND_TOUCH, nullptr), nullptr);
    g_geo_alloc_fail_countdown = k;
    int n = pxi_profiles(a, b, 0, 0, nullptr);
    bool hit = g_geo_alloc_fail_countdown < 0;
    g_geo_alloc_fail_countdown = -1;
    // A failure inside the curve intersector only loses that pair's hits.
    if (hit && n == -1) {
      ++failures;
      EXPECT_EQ(count_recs(a), 1) << k;  // only the record made before the pass
      EXPECT_EQ(count_recs(b), 0) << k;
    }
    prof_free(a);
    prof_free(b);
    if (!hit) break;
  }
  EXPECT_GT(failures, 10);
}

TEST(PxiClassify, CornerOverlapAfterRegionClassification) {
  REGION* a = region_of({rect(0, 0, 2, 2)});
  REGION* b = region_of({rect(1, 1, 3, 3)});
  ASSERT_EQ(reg_classify(a, b), 1);
  PROFILE* pa = static_cast<PROFILE*>(a->profiles->first->record);
  auto ra = recs(pa);
  // Start record, entry at (2, 1), exit at (1, 2), end record.
  ASSERT_EQ(ra.size(), 4u);
  EXPECT_EQ(ra[0]->flags & PXI_SIDE_BITS, PXI_AFTER_RIGHT);
  EXPECT_EQ(ra[1]->flags, PXI_BEFORE_RIGHT | PXI_AFTER_LEFT);
  EXPECT_EQ(ra[2]->flags, PXI_BEFORE_LEFT | PXI_AFTER_RIGHT);
  EXPECT_EQ(ra[2]->partner->flags, PXI_BEFORE_RIGHT | PXI_AFTER_LEFT);
  EXPECT_EQ(ra[3]->flags & PXI_SIDE_BITS, PXI_BEFORE_RIGHT);
  // A profile that meets nothing: its one stretch is classified whole.
  REGION* far = region_of({rect(0.5, 0.5, 0.8, 0.8)});
  ASSERT_EQ(reg_classify(far, b), 1);
  auto rf = recs(static_cast<PROFILE*>(far->profiles->first->record));
  ASSERT_EQ(rf.size(), 2u);
  EXPECT_EQ(rf[0]->flags & PXI_SIDE_BITS, PXI_AFTER_RIGHT);
  EXPECT_EQ(rf[1]->flags & PXI_SIDE_BITS, PXI_BEFORE_RIGHT);
  pxi_clear_region(a);
  pxi_clear_region(b);
  pxi_clear_region(far);
  reg_free(a);
  reg_free(b);
  reg_free(far);
}

TEST(PxiClassify, EndRecordsOfAProfileWithoutCrossings) {
  PROFILE* p = rect(0, 0, 1, 1);
  ASSERT_EQ(pxi_mark_ends(p), 1);
  auto r = recs(p);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0]->flags, PXI_BEFORE_RIGHT | PXI_AFTER_LEFT);
  EXPECT_EQ(r[0]->element, elems(p)[0]);
  EXPECT_EQ(r[1]->flags, PXI_BEFORE_LEFT | PXI_AFTER_RIGHT);
  EXPECT_EQ(r[1]->element, elems(p)[3]);
  // Marking again re-uses both.
  ASSERT_EQ(pxi_mark_ends(p), 1);
  EXPECT_EQ(recs(p).size(), 2u);
  prof_free(p);
}

TEST(PxiClassify, RecordSidesAgainstThePartnerProfile) {
  // b's edge x = 1 crosses a's bottom and top edges; a touch where b's vertex meets a's side.
  PROFILE* a = rect(0, 0, 2, 2);
  PROFILE* b = poly_profile({{1, -1, 0}, {3, 1, 0}, {1, 3, 0}});
  ASSERT_GE(pxi_profiles(a, b, 0, 0, nullptr), 2);
  pxi_profile_clean(a);
  pxi_profile_clean(b);
  for (PXI_REC* r : recs(a)) {
    r->flags &= ~PXI_SIDE_BITS;  // decide every side by walking
    r->flags |= PXI_TOUCH;
  }
  for (PXI_REC* r : recs(a)) pxi_classify_record(r, nullptr);
  int kept = 0;
  for (PXI_REC* r : recs(a)) {
    if (r->flags & PXI_DISCARDED) continue;
    ++kept;
    EXPECT_EQ(r->flags & PXI_TOUCH, 0);
    int before = r->flags & (PXI_BEFORE_LEFT | PXI_BEFORE_RIGHT);
    int after = r->flags & (PXI_AFTER_LEFT | PXI_AFTER_RIGHT);
    EXPECT_TRUE((before == PXI_BEFORE_LEFT && after == PXI_AFTER_RIGHT) ||
                (before == PXI_BEFORE_RIGHT && after == PXI_AFTER_LEFT));
  }
  EXPECT_EQ(kept, 2);
  // The only record of a profile goes with its partner.
  PROFILE* c = rect(10, 0, 11, 1);
  PROFILE* d = rect(20, 0, 21, 1);
  CURVE_PARM t{0.5, 1};
  PXI_REC* lone = pxi_add(elems(c)[0], &t, elems(d)[0], &t, PXI_KIND_RIGHT_BEGIN, nullptr);
  pxi_classify_record(lone, nullptr);
  EXPECT_TRUE(lone->flags & PXI_DISCARDED);
  EXPECT_TRUE(lone->partner->flags & PXI_DISCARDED);
  pxi_remove_discarded(c, 1);
  EXPECT_EQ(count_recs(c), 0);
  EXPECT_EQ(count_recs(d), 0);
  prof_free(a);
  prof_free(b);
  prof_free(c);
  prof_free(d);
}

TEST(PxiClassify, PointsBesideARecord) {
  struct Case {
    const char* name;
    bool closed;
    std::vector<std::pair<int, double>> at;  // element and parameter of each record
    int which;                               // the record asked
    bool has_before, has_after;
    PT2 before, after;
  } cases[] = {
      {"two on one element", true, {{0, 0.25}, {0, 0.75}}, 1, true, true, {2, 0}, {3.5, 0}},
      {"apart on two elements", true, {{0, 0.5}, {1, 0.5}}, 1, true, true, {4, 0}, {4, 3}},
      {"alone inside the first", false, {{0, 0.5}}, 0, true, true, {1, 0}, {3, 0}},
      {"at the open start", false, {{0, 0}}, 0, false, true, {}, {2, 0}},
      {"at the closed start", true, {{0, 0}, {2, 0.5}}, 0, true, true, {0, 2}, {4, 0}},
      {"at the open end", false, {{2, 1}}, 0, true, false, {2, 4}, {}},
      {"at the start of a middle element", true, {{1, 0}}, 0, true, true, {2, 0}, {4, 2}},
  };
  for (const Case& c : cases) {
    PROFILE* p = poly_profile({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, c.closed);
    PROFILE* q = rect(10, 10, 11, 11);
    std::vector<PXI_REC*> made;
    for (auto [i, t] : c.at) {
      CURVE_PARM u{t, 1};
      made.push_back(pxi_add(elems(p)[i], &u, elems(q)[0], &u, PXI_KIND_TOUCH, nullptr));
    }
    PT2 pt{-99, -99};
    EXPECT_EQ(pxi_point_before(made[c.which], &pt), c.has_before ? 1 : 0) << c.name;
    if (c.has_before) {
      EXPECT_NEAR(pt.x, c.before.x, 1e-9) << c.name;
      EXPECT_NEAR(pt.y, c.before.y, 1e-9) << c.name;
    }
    EXPECT_EQ(pxi_point_after(made[c.which], &pt), c.has_after ? 1 : 0) << c.name;
    if (c.has_after) {
      EXPECT_NEAR(pt.x, c.after.x, 1e-9) << c.name;
      EXPECT_NEAR(pt.y, c.after.y, 1e-9) << c.name;
    }
    prof_free(p);
    prof_free(q);
  }
}

TEST(PxiClassify, MiddleOfAStretch) {
  PROFILE* p = rect(0, 0, 4, 2);  // bottom 4, right 2, top 4, left 2
  PROFILE* q = rect(10, 10, 11, 11);
  auto e = elems(p);
  auto add = [&](int i, double t) {
    CURVE_PARM u{t, 1};
    return pxi_add(e[i], &u, elems(q)[0], &u, PXI_KIND_TOUCH, nullptr);
  };
  PXI_REC* a = add(0, 0.25);
  PXI_REC* b = add(0, 0.75);
  PXI_REC* c = add(1, 0.9);
  PXI_REC* d = add(3, 0.5);
  PXI_REC* j1 = add(1, 1.0);
  PXI_REC* j2 = add(2, 0.0);
  PROF_POS pos;
  ASSERT_EQ(pxi_mid_position(a, b, &pos), 1);
  EXPECT_EQ(pos.element, e[0]);
  EXPECT_NEAR(pos.parm.t, 0.5, 1e-12);
  ASSERT_EQ(pxi_mid_position(b, c, &pos), 1);  // b's remaining 1 against c's 1.8
  EXPECT_EQ(pos.element, e[1]);
  EXPECT_NEAR(pos.parm.t, 0.45, 1e-12);
  ASSERT_EQ(pxi_mid_position(c, d, &pos), 1);  // the whole top between them
  EXPECT_EQ(pos.element, e[2]);
  EXPECT_EQ(pxi_mid_position(j1, j2, &pos), 0);  // the two sides of one junction
  EXPECT_EQ(pxi_mid_position(a, a, &pos), 0);
  prof_free(p);
  prof_free(q);
}

TEST(PxiRecords, NewPairTiesAndEnds) {
  PROFILE* a = rect(0, 0, 4, 4);
  PROFILE* b = rect(10, 0, 14, 4);
  auto ea = elems(a), eb = elems(b);
  CURVE_PARM t{0.5, 1};
  PXI_REC* cross = pxi_new_pair(ea[0], &t, PXI_BEFORE_LEFT, nullptr, eb[0], &t, 0, nullptr, 0, 0);
  PXI_REC* touch = pxi_new_pair(ea[0], &t, PXI_TOUCH, nullptr, eb[0], &t, 0, nullptr, 0, 0);
  PXI_REC* right = pxi_new_pair(ea[0], &t, PXI_BEFORE_RIGHT, nullptr, eb[0], &t, 0, nullptr, 1, 0);
  auto r = recs(a);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0], touch);  // a touch goes before a crossing at its place (tie mode 0)
  EXPECT_EQ(r[1], right);  // BEFORE_RIGHT goes before BEFORE_LEFT
  EXPECT_EQ(r[2], cross);
  CURVE_PARM late{0.9, 1};
  PXI_REC* head = pxi_new_pair(ea[3], &late, 0, nullptr, eb[0], &late, 0, nullptr, 0, 1);
  EXPECT_EQ(recs(a).front(), head);
  EXPECT_EQ(recs(b).back(), head->partner);
  prof_free(a);
  prof_free(b);
}
