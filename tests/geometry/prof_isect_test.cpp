// Intersection records of two profiles: order, kinds, the passes and their pre-screen,
// clean-up, and failure when memory runs out.
#include "geometry/prof_isect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "prof_fixtures.h"

using namespace prof_fx;

namespace {

std::vector<PXI_REC*> recs(const PROFILE* p) {
  std::vector<PXI_REC*> v;
  for (DML_NODE* n = p->intersections ? p->intersections->first : nullptr; n; n = n->next)
    v.push_back(static_cast<PXI_REC*>(n->record));
  return v;
}

int count_recs(const PROFILE* p) { return p->intersections ? p->intersections->count : 0; }

// Teeth along the x axis: n zig-zag lines from x0, each 1 wide, closed below.
PROFILE* comb(int n, double x0, double y0) {
  std::vector<PV> vs;
  for (int i = 0; i <= n; ++i) vs.push_back({x0 + i, y0 + (i % 2 ? 1.0 : 0.0), 0});
  vs.push_back({x0 + n, y0 - 3, 0});
  vs.push_back({x0, y0 - 3, 0});
  return poly_profile(vs);
}

}  // namespace

TEST(PxiRecords, KindTableGivesRecordAndPartnerBits) {
  struct Row {
    PXI_KIND kind;
    int rec, partner;
  } rows[] = {
      {PXI_KIND_TOUCH, PXI_TOUCH, PXI_TOUCH},
      {PXI_KIND_LEFT_END, PXI_BEFORE_LEFT | PXI_AFTER_RIGHT, PXI_BEFORE_RIGHT | PXI_AFTER_LEFT},
      {PXI_KIND_RIGHT_BEGIN, PXI_BEFORE_LEFT | PXI_AFTER_RIGHT, PXI_BEFORE_RIGHT | PXI_AFTER_LEFT},
      {PXI_KIND_RIGHT_END, PXI_BEFORE_RIGHT | PXI_AFTER_LEFT, PXI_BEFORE_LEFT | PXI_AFTER_RIGHT},
      {PXI_KIND_LEFT_BEGIN, PXI_BEFORE_RIGHT | PXI_AFTER_LEFT, PXI_BEFORE_LEFT | PXI_AFTER_RIGHT},
      {PXI_KIND_SAME_BEGIN, PXI_SAME_BEGIN, PXI_SAME_BEGIN},
      {PXI_KIND_SAME_END, PXI_SAME_END, PXI_SAME_END},
      {PXI_KIND_OPP_BEGIN, PXI_OPP_BEGIN, PXI_OPP_END},
      {PXI_KIND_OPP_END, PXI_OPP_END, PXI_OPP_BEGIN},
      {static_cast<PXI_KIND>(3), 0, 0},
  };
  for (const Row& row : rows) {
    PROFILE* a = rect(0, 0, 1, 1);
    PROFILE* b = rect(2, 0, 3, 1);
    CURVE_PARM t{0.5, 1};
    PXI_REC* r = pxi_add(elems(a)[0], &t, elems(b)[1], &t, row.kind, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->flags, row.rec) << row.kind;
    EXPECT_EQ(r->partner->flags, row.partner) << row.kind;
    EXPECT_EQ(r->partner->partner, r);
    EXPECT_NEAR(r->point.x, 0.5, 1e-12);  // evaluated on e1
    prof_free(a);
    prof_free(b);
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
