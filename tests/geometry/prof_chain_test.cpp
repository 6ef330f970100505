// Chaining, ordering, gap closing and nesting.
#include "geometry/prof_chain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include "geometry/elem.h"
#include "geometry/prof_analysis.h"
#include "geometry/prof_offset.h"
#include "prof_fixtures.h"

using namespace prof_fx;

namespace {

CURVE2* ln(double x0, double y0, double x1, double y1) {
  PT2 a{x0, y0}, b{x1, y1};
  return cv2_new_line(&a, &b);
}

DML_LIST* list_of(std::vector<CURVE2*> cs) {
  DML_LIST* l = dml_create();
  for (CURVE2* c : cs) dml_append(l, c);
  return l;
}

void free_curves(DML_LIST* l) {
  dml_free_with(l, [](void* c) { cv2_free(static_cast<CURVE2*>(c)); });
}

void free_regions(DML_LIST* l) {
  dml_free_with(l, reg_free_rec);
}

PROFILE* region_profile(const DML_LIST* regions, int r, int p) {
  const REGION* reg = static_cast<REGION*>(dml_record([&] {
    DML_NODE* n = regions->first;
    for (int i = 0; i < r; ++i) n = n->next;
    return n;
  }()));
  DML_NODE* n = reg->profiles->first;
  for (int i = 0; i < p; ++i) n = n->next;
  return static_cast<PROFILE*>(n->record);
}

std::vector<CURVE2*> square_curves(double x0, double y0, double s) {
  return {ln(x0, y0, x0 + s, y0), ln(x0 + s, y0, x0 + s, y0 + s), ln(x0 + s, y0 + s, x0, y0 + s),
          ln(x0, y0 + s, x0, y0)};
}

}  // namespace

TEST(ProfChain, SquareInAnyOrderAndDirection) {
  // Top, left, bottom, right with mixed stored directions.
  DML_LIST* curves = list_of({ln(0, 2, 2, 2), ln(0, 0, 0, 2), ln(2, 0, 0, 0), ln(2, 0, 2, 2)});
  DML_LIST* regions = reg_from_curves(curves, nullptr, 1e-5, nullptr);
  ASSERT_NE(regions, nullptr);
  ASSERT_EQ(dml_count(regions), 1);
  EXPECT_EQ(dml_count(curves), 0);
  PROFILE* p = region_profile(regions, 0, 0);
  EXPECT_EQ(p->closed, 1);
  EXPECT_EQ(dml_count(p->elements), 4);
  EXPECT_NEAR(prof_area(p), 4, 1e-12);
  EXPECT_TRUE(p->flags & PROF_GAPS_CLOSED);
  free_regions(regions);
  free_curves(curves);
}

TEST(ProfChain, JoinToleranceTable) {
  struct Case {
    double gap, tol;
    int profiles, closed;
  } cases[] = {
      {5e-6, 1e-5, 1, 0},  // two segments chain
      {2e-5, 1e-5, 2, 0},  // too far apart
      {1e-4, 2.54e-4, 1, 0},
  };
  for (const Case& c : cases) {
    DML_LIST* curves = list_of({ln(0, 0, 1, 0), ln(1 + c.gap, 0, 2, 1)});
    DML_LIST* ps = prof_chain(nullptr, curves, nullptr, 0, c.tol);
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(dml_count(ps), c.profiles) << c.gap;
    dml_free_with(ps, prof_free_rec);
    free_curves(curves);
  }
  // Ends within tol but not within the length tolerance: closed, and the closing pair is
  // joined so that the ends meet.
  DML_LIST* curves = list_of({ln(0, 0, 4, 0), ln(4, 0, 4, 3), ln(4, 3, 5e-5, 5e-5)});
  DML_LIST* ps = prof_chain(nullptr, curves, nullptr, 1, 1e-4);
  ASSERT_EQ(dml_count(ps), 1);
  PROFILE* p = static_cast<PROFILE*>(dml_first_record(ps));
  EXPECT_EQ(p->closed, 1);
  EXPECT_EQ(prof_update_closed(p), 1);
  EXPECT_NEAR(prof_area(p), 6, 1e-3);
  dml_free_with(ps, prof_free_rec);
  free_curves(curves);

  // dissolve_open gives the open chains back as curves.
  curves = list_of({ln(0, 0, 1, 0), ln(5, 5, 6, 6)});
  ps = prof_chain(nullptr, curves, nullptr, 1, 1e-5);
  EXPECT_EQ(dml_count(ps), 0);
  EXPECT_EQ(dml_count(curves), 2);
  dml_free_with(ps, prof_free_rec);
  free_curves(curves);
}

TEST(ProfChain, LooseSegmentsAroundASquare) {
  // Mostly unmatched ends (the end index holds nearly a cell per end): each segment stays a
  // chain of its own, and the square, listed among them, still closes.
  std::vector<CURVE2*> cs;
  for (int i = 0; i < 28; ++i) cs.push_back(ln(3 * i, 10, 3 * i + 1, 11 + i % 3));
  std::vector<CURVE2*> sq = square_curves(20, 0, 2);
  for (int k = 0; k < 4; ++k) cs.insert(cs.begin() + 7 * k + 3, sq[k]);
  DML_LIST* curves = list_of(cs);
  DML_LIST* ps = prof_chain(nullptr, curves, nullptr, 0, 1e-5);
  ASSERT_NE(ps, nullptr);
  EXPECT_EQ(dml_count(ps), 29);
  const PROFILE* first = static_cast<PROFILE*>(dml_first_record(ps));
  EXPECT_EQ(first->closed, 1);
  EXPECT_EQ(dml_count(first->elements), 4);
  for (DML_NODE* n = ps->first->next; n; n = n->next)
    EXPECT_EQ(dml_count(static_cast<PROFILE*>(n->record)->elements), 1);
  EXPECT_EQ(dml_count(curves), 0);
  dml_free_with(ps, prof_free_rec);
  free_curves(curves);
}

TEST(ProfChain, SeedAndNearest) {
  DML_LIST* curves = list_of({ln(10, 0, 11, 0), ln(1, 0, 2, 0), ln(0, 0, 1, 0)});
  CURVE2* seed = static_cast<CURVE2*>(dml_record(curves->first->next));
  PROFILE* p = prof_chain_one(nullptr, curves, seed, 1e-5);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(dml_count(p->elements), 2);
  EXPECT_EQ(prof_last(p)->curve, seed);
  EXPECT_EQ(dml_count(curves), 1);
  prof_free(p);

  PT2 end{10, 0}, start{-5, -5}, cs, ce;
  double d;
  int code;
  DML_NODE* n = prof_chain_nearest(curves, &end, &start, &cs, &ce, &d, &code);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(code, CHAIN_END_START);
  EXPECT_EQ(d, 0);
  PT2 end2{11, 0};
  prof_chain_nearest(curves, &end2, &start, &cs, &ce, &d, &code);
  EXPECT_EQ(code, CHAIN_END_END);
  free_curves(curves);
}

TEST(ProfChain, NestingTable) {
  // Three nested squares: outer with the middle as island; the innermost on its own.
  std::vector<CURVE2*> cs;
  for (double s : {10.0, 6.0, 2.0})
    for (CURVE2* c : square_curves(-s / 2, -s / 2, s)) cs.push_back(c);
  DML_LIST* curves = list_of(cs);
  DML_LIST* regions = reg_from_curves(curves, nullptr, 1e-5, nullptr);
  ASSERT_EQ(dml_count(regions), 2);
  REGION* r0 = static_cast<REGION*>(dml_first_record(regions));
  ASSERT_EQ(dml_count(r0->profiles), 2);
  EXPECT_NEAR(prof_area(region_profile(regions, 0, 0)), 100, 1e-9);
  EXPECT_NEAR(prof_area(region_profile(regions, 0, 1)), -36, 1e-9);
  EXPECT_NEAR(reg_area(r0->profiles), 64, 1e-9);
  EXPECT_NEAR(prof_area(region_profile(regions, 1, 0)), 4, 1e-9);
  EXPECT_EQ(region_profile(regions, 0, 1)->owner, r0);
  free_regions(regions);
  free_curves(curves);

  // Equal rightmost x and equal absolute areas: the counter-clockwise profile nests first
  // and takes the other, whose start point lies on it, as an island; the other way round
  // the two would give two regions.
  for (int variant : {0, 1}) {
    PROFILE* ccw = rect(0, 0, 2, 2);
    PROFILE* cw = rect(0, 1, 2, 3);
    prof_reverse(cw);
    DML_LIST* ps = dml_create();
    dml_append(ps, cw);
    dml_append(ps, ccw);
    DML_LIST* out = reg_nest(ps, nullptr, variant);
    ASSERT_EQ(dml_count(out), 1) << variant;
    EXPECT_EQ(region_profile(out, 0, 0), ccw);
    EXPECT_EQ(dml_count(static_cast<REGION*>(dml_first_record(out))->profiles), 2);
    EXPECT_LT(prof_area(cw), 0);
    EXPECT_EQ(dml_count(ps), 0);
    free_regions(out);
    dml_free(ps);
  }

  // A loop whose ends meet by each coordinate but lie farther apart than the tolerance is
  // chained as open, listed after the closed loops made later, and still nests.
  curves = list_of({ln(0, 0, 10, 0), ln(10, 0, 10, 10), ln(10, 10, 0, 10), ln(0, 10, 9e-6, 9e-6),
                    ln(20, 0, 22, 0), ln(22, 0, 22, 2), ln(22, 2, 20, 2), ln(20, 2, 20, 0)});
  regions = reg_from_curves(curves, nullptr, 1e-5, nullptr);
  ASSERT_EQ(dml_count(regions), 2);
  EXPECT_NEAR(prof_area(region_profile(regions, 0, 0)), 4, 1e-9);
  EXPECT_NEAR(prof_area(region_profile(regions, 1, 0)), 100, 1e-3);
  free_regions(regions);
  free_curves(curves);

  // Open profiles stay in the list.
  DML_LIST* ps = dml_create();
  PROFILE* open = poly_profile({{0, 0, 0}, {1, 0, 0}}, false);
  dml_append(ps, open);
  DML_LIST* out = reg_nest(ps, nullptr, 0);
  EXPECT_EQ(dml_count(out), 0);
  EXPECT_EQ(dml_first_record(ps), open);
  dml_free(out);
  dml_free_with(ps, prof_free_rec);
}

// Loops that cross are nested alike whatever their start points and their order: crossing
// islands are all islands of the loop around them, also when each starts inside the other
// (a chain of three, each starting inside the next); a loop crossing the outer boundary is
// an outer of its own, as is the loop crossing it.
TEST(ProfChain, CrossingLoopsNestWhateverTheirStartPoints) {
  struct Circle {
    double x, y, r;
  };
  struct Case {
    std::vector<Circle> circles;  // in a rectangle 100 x 60
    std::vector<std::vector<double>> starts;  // of each circle, degrees
    std::multiset<int> loops;  // of each region
  } cases[] = {
      {{{40, 30, 10}, {52, 30, 10}}, {{0, 0}, {0, 180}, {180, 0}, {180, 180}}, {3}},
      {{{30, 30, 10}, {45, 30, 10}, {60, 30, 10}}, {{0, 0, 0}, {180, 180, 180}}, {4}},
      {{{0, 30, 8}, {10, 30, 5}}, {{0, 0}, {0, 180}, {180, 0}, {180, 180}}, {1, 1, 1}},
  };
  for (const Case& c : cases)
    for (const std::vector<double>& starts : c.starts)
      for (bool reversed : {false, true}) {
        SCOPED_TRACE(testing::Message() << c.circles.size() << " circles from x " << c.circles[0].x
                                        << ", starts " << starts[0] << " " << starts[1]
                                        << (reversed ? ", reversed" : ""));
        std::vector<CURVE2*> cs = {ln(0, 0, 100, 0), ln(100, 0, 100, 60), ln(100, 60, 0, 60),
                                   ln(0, 60, 0, 0)};
        for (size_t k = 0; k < c.circles.size(); ++k) {
          const size_t i = reversed ? c.circles.size() - 1 - k : k;
          const Circle& o = c.circles[i];
          const double a = starts[i] * GEO_PI / 180;
          const PT2 p{o.x + o.r * std::cos(a), o.y + o.r * std::sin(a)}, q{2 * o.x - p.x, 2 * o.y - p.y};
          cs.push_back(cv2_new_arc_bulge(&p, &q, -1));
          cs.push_back(cv2_new_arc_bulge(&q, &p, -1));
        }
        DML_LIST* curves = list_of(cs);
        DML_LIST* regions = reg_from_curves(curves, nullptr, 1e-5, nullptr);
        ASSERT_NE(regions, nullptr);
        std::multiset<int> loops;
        for (DML_NODE* n = dml_first(regions); n; n = dml_next(n))
          loops.insert(dml_count(static_cast<REGION*>(dml_record(n))->profiles));
        EXPECT_EQ(loops, c.loops);
        free_regions(regions);
        free_curves(curves);
      }
}

TEST(ProfChain, OrderCollinearSegments) {
  PROFILE* holder = prof_new(nullptr, nullptr);
  PROF_ELEM* mid = prof_add_curve(holder, ln(2, 0, 1, 0), 1, JOIN_NONE, 1);
  PROF_ELEM* left = prof_add_curve(holder, ln(0, 0, 1, 0), 1, JOIN_NONE, 1);
  PROF_ELEM* right = prof_add_curve(holder, ln(3, 0, 2, 0), 1, JOIN_NONE, 1);
  DML_LIST* out = dml_create();
  ASSERT_EQ(prof_order(holder->elements, 1e-5, out), 1);
  std::vector<PROF_ELEM*> order;
  for (DML_NODE* n = out->first; n; n = n->next)
    order.push_back(static_cast<PROF_ELEM*>(n->record));
  ASSERT_EQ(order.size(), 3u);
  // The first element keeps its direction: the chain runs right to left.
  EXPECT_EQ(order[0], right);
  EXPECT_EQ(order[1], mid);
  EXPECT_EQ(order[2], left);
  EXPECT_EQ(right->direction, 1);
  EXPECT_EQ(mid->direction, 1);
  EXPECT_EQ(left->direction, -1);
  for (size_t i = 0; i + 1 < order.size(); ++i) {
    PT2 e, s;
    prof_elem_end(order[i], &e);
    prof_elem_start(order[i + 1], &s);
    EXPECT_NEAR(pt2_dist(&e, &s), 0, 1e-12);
  }
  // A gap too large leaves the rest in the input.
  PROF_ELEM* far = prof_elem_new(nullptr, ln(9, 9, 10, 10), 1);
  PROF_ELEM* near = prof_elem_new(nullptr, ln(0, 0, 1, 0), 1);
  DML_LIST* in = dml_create();
  dml_append(in, near);
  dml_append(in, far);
  DML_LIST* out2 = dml_create();
  EXPECT_EQ(prof_order(in, 1e-5, out2), 0);
  EXPECT_EQ(dml_first_record(in), far);
  dml_free_with(in, prof_elem_free_rec);
  dml_free_with(out2, prof_elem_free_rec);
  dml_free_with(out, prof_elem_free_rec);
  holder->elements->first = holder->elements->last = nullptr;
  holder->elements->count = 0;
  prof_free(holder);
}

TEST(ProfChain, GapClosingAndTrim) {
  // A gap between two elements: joined so that they meet; the largest gap returned.
  PROFILE* p = prof_new(nullptr, nullptr);
  prof_add_curve(p, ln(0, 0, 4, 0), 1, JOIN_NONE, 1);
  prof_add_curve(p, ln(4, 0.001, 4, 3), 1, JOIN_NONE, 1);
  prof_add_curve(p, ln(4, 3, 4, 3 + 5e-6), 1, JOIN_NONE, 1);  // dropped as short
  prof_add_curve(p, ln(4, 3, 0, 3), 1, JOIN_NONE, 1);
  EXPECT_NEAR(prof_close_gaps(p, 1e-5), 0.001, 1e-9);
  EXPECT_EQ(dml_count(p->elements), 3);
  EXPECT_EQ(prof_close_gaps(p, 1e-5), 0);  // once only
  auto e = elems(p);
  PT2 a, b;
  prof_elem_end(e[0], &a);
  prof_elem_start(e[1], &b);
  EXPECT_NEAR(pt2_dist(&a, &b), 0, 1e-9);
  prof_free(p);

  // Junctions that meet already keep their place, also where two lines bend only slightly
  // (the join proper puts such a junction on the chord of the far ends).
  for (double dy : {0.0, 2e-6}) {
    PROFILE* q = prof_new(nullptr, nullptr);
    PROF_ELEM* e1 = prof_add_curve(q, ln(0, 0, 10, 0), 1, JOIN_NONE, 1);
    PROF_ELEM* e2 = prof_add_curve(q, ln(20, 0.05, 10, dy), -1, JOIN_NONE, 1);  // 0.29 degrees
    EXPECT_NEAR(prof_elem_join(e1, e2), dy, 1e-12);
    prof_elem_end(e1, &a);
    prof_elem_start(e2, &b);
    EXPECT_NEAR(pt2_dist(&a, &b), 0, 1e-12) << dy;
    EXPECT_NEAR(a.x, 10, 1e-9) << dy;
    EXPECT_NEAR(a.y, dy / 2, 1e-9) << dy;
    prof_free(q);
  }
  // An arc reaching onto its complement meets a line at its end.
  PROFILE* q = prof_new(nullptr, nullptr);
  PT2 a0{1, 0}, a1{0, 1};
  CURVE2* arc = cv2_new_arc_bulge(&a0, &a1, std::tan(M_PI / 8));
  cv2_set_end_t(arc, 1.5);
  PROF_ELEM* e1 = prof_add_curve(q, arc, 1, JOIN_NONE, 1);
  prof_elem_end(e1, &a);
  PROF_ELEM* e2 = prof_add_curve(q, ln(a.x, a.y, 3, 3), 1, JOIN_NONE, 1);
  prof_elem_join(e1, e2);
  prof_elem_end(e1, &b);
  EXPECT_NEAR(pt2_dist(&a, &b), 0, 1e-9);
  prof_elem_start(e1, &b);
  EXPECT_NEAR(pt2_dist(&a0, &b), 0, 1e-9);
  prof_free(q);

  // Close by trim: the last element overshoots the start and is cut back to it.
  struct Case {
    const char* name;
    std::vector<CURVE2*> cs;
    double dist;
    int result;
  } cases[] = {
      {"overshoot", {ln(0, 0, 4, 0), ln(4, 0, 4, 3), ln(4, 3, -0.004, -0.003)}, 0.01, 1},
      {"short of the start", {ln(0, 0, 4, 0), ln(4, 0, 4, 3), ln(4, 3, 0.004, 0.003)}, 0.01, 1},
      {"too far apart", {ln(0, 0, 4, 0), ln(4, 0, 4, 3), ln(4, 3, 0.4, 0.3)}, 0.01, 0},
      {"intersection beyond dist", {ln(0, 0, 4, 0), ln(4, 0, 4, 3), ln(4, 3, 0, 0.005)}, 0.01, 1},
  };
  for (Case& c : cases) {
    PROFILE* q = prof_new(nullptr, nullptr);
    for (CURVE2* x : c.cs) prof_add_curve(q, x, 1, JOIN_NONE, 1);
    int r = prof_close_by_trim(q, c.dist);
    EXPECT_EQ(r, c.result) << c.name;
    PT2 s, f;
    prof_start_point(q, &s);
    prof_end_point(q, &f);
    // Marked closed exactly when its ends meet.
    EXPECT_EQ(q->closed, pt2_coincide(&s, &f)) << c.name;
    EXPECT_EQ(q->closed, r) << c.name;
    prof_free(q);
  }

  // The trim reports whether it was applied.
  PROFILE* t = prof_new(nullptr, nullptr);
  PROF_ELEM* l1 = prof_add_curve(t, ln(0, 0, 4, 0), 1, JOIN_NONE, 1);
  PROF_ELEM* l2 = prof_add_curve(t, ln(5, 1, 5, 3), 1, JOIN_NONE, 1);
  PT2 p1{4, 0}, p2{5, 1};
  EXPECT_EQ(prof_trim_to_isect(l1, l2, &p1, &p2, 0.5), 0);  // (5, 0) is 1 from both
  EXPECT_EQ(prof_trim_to_isect(l1, l2, &p1, &p2, 1.5), 1);
  PT2 x;
  prof_elem_end(l1, &x);
  EXPECT_NEAR(x.x, 5, 1e-12);
  prof_elem_start(l2, &x);
  EXPECT_NEAR(x.y, 0, 1e-12);
  prof_free(t);
}

TEST(ProfChain, OffsetLoopNesting) {
  // A clockwise loop right of everything is dropped with what lies inside it; a
  // counter-clockwise loop keeps the clockwise loop inside it as an island.
  PROFILE* stray = rect(20, 0, 30, 10);
  prof_reverse(stray);
  PROFILE* inside_stray = rect(22, 2, 24, 4);
  PROFILE* outer = rect(0, 0, 10, 10);
  PROFILE* hole = rect(2, 2, 4, 4);
  prof_reverse(hole);
  PROFILE* tiny = rect(12, 0, 12.000001, 1);
  DML_LIST* loops = dml_create();
  for (PROFILE* p : {hole, stray, outer, inside_stray, tiny}) dml_append(loops, p);
  DML_LIST* regions = ofs_chain_loops(loops, nullptr);
  ASSERT_EQ(dml_count(regions), 1);
  REGION* r = static_cast<REGION*>(dml_first_record(regions));
  ASSERT_EQ(dml_count(r->profiles), 2);
  EXPECT_EQ(dml_first_record(r->profiles), outer);
  EXPECT_EQ(dml_last_record(r->profiles), hole);
  EXPECT_EQ(dml_count(loops), 0);
  free_regions(regions);
  dml_free(loops);
}

// A square whose top edge is drawn as an arc of the given bulge (counter-clockwise run, so
// a positive bulge bows the edge outward). Chained as drawn: the arc is kept, or taken as
// its chord when it is within the straightness tolerance; never re-shaped by the join.
// Its outward and inward offsets exist as for the plain square.
TEST(ProfChain, NearlyStraightArcEdgeChainsAsDrawn) {
  struct Case {
    const char* name;
    double bulge, tol;
  } cases[] = {
      {"bulge 1e-7 (radius 2.5e7)", 1e-7, 1e-5},
      {"bulge -1e-7", -1e-7, 1e-5},
      {"bulge 1e-8", 1e-8, 1e-5},
      {"bulge 1e-15", 1e-15, 1e-5},
      {"bulge 5e-6", 5e-6, 1e-5},
      {"bulge 1e-5", 1e-5, 1e-5},
      {"bulge 5e-6, metric tolerance", 5e-6, 2.54e-4},
      {"bulge 1e-5, metric tolerance", 1e-5, 2.54e-4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PT2 a{10, 10}, b{0, 10};
    DML_LIST* curves =
        list_of({ln(0, 0, 10, 0), ln(10, 0, 10, 10), cv2_new_arc_bulge(&a, &b, c.bulge), ln(0, 10, 0, 0)});
    DML_LIST* regions = reg_from_curves(curves, nullptr, c.tol, nullptr);
    ASSERT_NE(regions, nullptr);
    ASSERT_EQ(dml_count(regions), 1);
    // The segment between chord and arc: about (2/3) chord * sagitta.
    const double segment = 2.0 / 3.0 * 10 * (5 * c.bulge);
    PROFILE* p = region_profile(regions, 0, 0);
    EXPECT_NEAR(std::fabs(prof_area(p)), 100 + segment, 1e-5);  // the arc, or its chord
    REGION* region = static_cast<REGION*>(dml_first_record(regions));
    for (double d : {3.0, -3.0}) {
      SCOPED_TRACE(d);
      DML_LIST* out = reg_offset(region, d, nullptr, nullptr);
      if (!out || dml_count(out) != 1) {
        ADD_FAILURE() << "no offset";
        free_regions(out);
        continue;
      }
      const REGION* o = static_cast<REGION*>(dml_first_record(out));
      const double area = std::fabs(reg_area(o->profiles));
      EXPECT_TRUE(std::fabs(area - 16) < 0.01 || std::fabs(area - (100 + 120 + 9 * M_PI)) < 0.01)
          << area;
      free_regions(out);
    }
    free_regions(regions);
    free_curves(curves);
  }
}

// A loop no larger than the length tolerance bounds nothing: no region of area 0 for a line
// of length 0 or a circle of radius 0, beside a square or on their own.
TEST(ProfChain, PointSizedLoopsMakeNoRegion) {
  const PT2 c{5, 5}, a{1, 1};
  struct Case {
    const char* name;
    std::function<CURVE2*()> make;
  } cases[] = {
      {"line of length 0", [&] { return cv2_new_line(&a, &a); }},
      {"circle of radius 0", [&] { return cv2_new_circle(&c, 0); }},
      {"circle of radius 1e-7", [&] { return cv2_new_circle(&c, 1e-7); }},
  };
  for (const Case& k : cases) {
    for (bool square : {false, true}) {
      SCOPED_TRACE(testing::Message() << k.name << (square ? " in a square" : ""));
      std::vector<CURVE2*> cs = square ? square_curves(0, 0, 10) : std::vector<CURVE2*>{};
      CURVE2* dot = k.make();
      if (!dot) continue;  // refused when made: nothing to chain
      cs.push_back(dot);
      DML_LIST* curves = list_of(cs);
      DML_LIST* regions = reg_from_curves(curves, nullptr, 1e-5, nullptr);
      ASSERT_NE(regions, nullptr);
      ASSERT_EQ(dml_count(regions), square ? 1 : 0);
      if (square) {
        const REGION* r = static_cast<REGION*>(dml_first_record(regions));
        EXPECT_EQ(dml_count(r->profiles), 1);
        EXPECT_NEAR(reg_area(r->profiles), 100, 1e-9);
      }
      free_regions(regions);
      free_curves(curves);
    }
  }
}
