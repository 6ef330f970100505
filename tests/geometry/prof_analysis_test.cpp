// Profile analysis: side tests (ray parity, retries, the exact fallback), closest points,
// re-starting and splitting, interior and near points.
#include "geometry/prof_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "geometry/prof_offset.h"
#include "geometry/prof_probe.h"
#include "prof_fixtures.h"
#include "tests/geometry/clipper_peer.h"

using namespace prof_fx;

TEST(ProfAnalysis, InsideTable) {
  PROFILE* sq = rect(0, 0, 1, 1);
  PROFILE* tri = poly_profile({{0, 0, 0}, {4, 0, 0}, {2, 2, 0}});
  PROFILE* cw = rect(0, 0, 1, 1);
  prof_reverse(cw);
  PROFILE* disc = circle_profile(0, 0, 1);
  struct Case {
    const char* name;
    PROFILE* p;
    PT2 pt;
    int inside;  // prof_inside
  } cases[] = {
      {"square centre", sq, {0.5, 0.5}, SIDE_LEFT},
      {"square outside", sq, {1.5, 0.5}, SIDE_RIGHT},
      {"square edge", sq, {1, 0.5}, SIDE_ON},
      {"square bottom edge", sq, {0.5, 0}, SIDE_ON},
      {"square vertex", sq, {1, 1}, SIDE_ON},
      {"level with a square vertex, outside", sq, {-1, 1}, SIDE_RIGHT},
      {"level with the triangle apex", tri, {1, 2}, SIDE_RIGHT},
      {"level with the triangle base", tri, {-1, 0}, SIDE_RIGHT},
      {"triangle inside", tri, {2, 1}, SIDE_LEFT},
      {"clockwise square centre", cw, {0.5, 0.5}, SIDE_RIGHT},
      {"clockwise square outside", cw, {3, 0.5}, SIDE_LEFT},
      {"disc centre", disc, {0, 0}, SIDE_LEFT},
      {"disc top tangent ray", disc, {-3, 1}, SIDE_RIGHT},
      {"disc boundary", disc, {0, -1}, SIDE_ON},
  };
  for (const Case& c : cases) EXPECT_EQ(prof_inside(c.p, &c.pt), c.inside) << c.name;

  REGION* r = reg_from_profile(cw);
  PT2 centre{0.5, 0.5}, out{2, 2}, edge{0, 0.5};
  EXPECT_EQ(reg_inside(r, &centre), 0);
  EXPECT_EQ(reg_point_side(r, &centre), 1);
  EXPECT_EQ(reg_point_side(r, &out), 0);
  EXPECT_EQ(reg_inside(r, &edge), 2);
  reg_free(r);
  prof_free(sq);
  prof_free(tri);
  prof_free(disc);
}

// Points on bulged edges close to a vertex: the +x ray is ambiguous there and the crossing
// routines snap the nearby root onto the vertex; the point is still on the boundary.
TEST(ProfAnalysis, BoundaryPointsNearVertices) {
  PROFILE* p = poly_profile({{0, 0, 0.2}, {4, 0, 0.3}, {4, 3, -0.2}, {0, 3, 0}});
  for (PROF_ELEM* e : elems(p))
    for (double t : {1.2e-5, 1.7e-5, 3e-5, 1e-4, 1 - 1.7e-5, 1 - 3e-5}) {
      CURVE_PARM c{t, 0};
      PT2 q;
      ASSERT_EQ(prof_elem_point(e, &c, &q), 1);
      EXPECT_EQ(prof_inside(p, &q), SIDE_ON) << q.x << " " << q.y;
    }
  prof_free(p);
  // Just left of the bottom of a disc the +x ray meets the arc twice so close together that
  // the roots merge into a touch beyond pt.
  PROFILE* disc = circle_profile(0, 0, 10);
  for (double d : {1e-4, 1e-3, 3e-3}) {
    PT2 q{-10 * std::sin(d), -10 * std::cos(d)};
    EXPECT_EQ(prof_inside(disc, &q), SIDE_ON) << d;
  }
  prof_free(disc);
}

// Arcs of up to nearly a full turn, closed by a short line: points inside, also where the
// +x ray passes close to the top or the bottom of the circle.
TEST(ProfAnalysis, InsideNearlyFullArcs) {
  for (double gap : {1.0, 0.1, 1e-3, 1e-5}) {
    double sweep = 2 * M_PI - gap;
    PROFILE* p = poly_profile({{10, 0, std::tan(sweep / 4)},
                               {10 * std::cos(sweep), 10 * std::sin(sweep), 0}});
    std::vector<PT2> pts = {{-0.05, 9.999}, {0.02, 9.9995}, {0.1, -9.999}, {-3, -9.5}};
    for (int k = 0; k < 16; ++k) pts.push_back({5 * std::cos(k * 0.4), 5 * std::sin(k * 0.4)});
    for (const PT2& q : pts) EXPECT_EQ(prof_inside(p, &q), SIDE_LEFT) << gap << ": " << q.x << " " << q.y;
    prof_free(p);
  }
}

// Loops of trimmed lines and arcs (the stretches offsetting leaves): the side follows the
// stretches, in either direction, also where the arcs are long parts of their curves.
TEST(ProfAnalysis, InsideLoopsOfTrimmedElements) {
  // Each edge a -> b (with bulge) is the stretch [lo, hi] of a curve that runs on past both
  // ends: a line three times as long, or an arc of the same circle taken from lo to hi.
  auto trimmed_loop = [](const std::vector<PV>& vs) {
    PROFILE* p = prof_new(nullptr, nullptr);
    for (size_t i = 0; i < vs.size(); ++i) {
      const PV& a = vs[i];
      const PV& b = vs[(i + 1) % vs.size()];
      CURVE2* c;
      CURVE_PARM lo, hi;
      if (a.bulge == 0) {
        PT2 p0{2 * a.x - b.x, 2 * a.y - b.y}, p1{2 * b.x - a.x, 2 * b.y - a.y};
        c = cv2_new_line(&p0, &p1);
        lo = {1.0 / 3, 1};
        hi = {2.0 / 3, 1};
      } else {
        c = seg(a, b);
        lo = {0, 0};
        hi = {1, 0};
      }
      PROF_ELEM* e = prof_add_curve(p, c, 1, JOIN_NONE, 1);
      prof_elem_set_range(e, &lo, &hi);
    }
    // The arcs: each split at 0.3 of its curve into two trimmed copies.
    std::vector<PROF_ELEM*> es = elems(p);
    for (PROF_ELEM* e : es) {
      if (e->curve->type != CRV_ARC) continue;
      PROF_ELEM* second = prof_elem_copy(e);
      CURVE_PARM cut{0.3, 0};
      prof_elem_set_range(e, nullptr, &cut);
      prof_elem_set_range(second, &cut, nullptr);
      dml_insert_after(p->elements, dml_find(p->elements, e), second);
      second->profile = p;
    }
    prof_update_box(p);
    prof_update_closed(p);
    return p;
  };
  // A square, an L with a bulged corner edge, a square of shallow arcs (their ends alone
  // decide) and a disc of two half circles (the exact area decides).
  std::vector<std::vector<PV>> shapes = {
      {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}},
      {{0, 0, 0}, {6, 0, 0}, {6, 2, 0}, {2, 2, 0.4}, {2, 6, 0}, {0, 6, 0}},
      {{0, 0, 0.1}, {4, 0, 0.1}, {4, 4, 0.1}, {0, 4, 0.1}},
      {{5, 0, 1}, {-5, 0, 1}},
  };
  const PT2 inside[] = {{1, 1}, {1, 5}, {2, 2}, {0, 3}};
  const PT2 outside[] = {{5, 5}, {5, 5}, {5, 5}, {4, 4}};
  for (size_t k = 0; k < shapes.size(); ++k)
    for (bool reversed : {false, true}) {
      PROFILE* p = trimmed_loop(shapes[k]);
      ASSERT_TRUE(p->closed) << k;
      if (reversed) prof_reverse(p);
      int ccw = prof_orientation(p) == ORIENT_CCW;
      EXPECT_EQ(ccw, !reversed) << k;
      EXPECT_EQ(prof_inside(p, &inside[k]), reversed ? SIDE_RIGHT : SIDE_LEFT) << k << reversed;
      EXPECT_EQ(prof_inside(p, &outside[k]), reversed ? SIDE_LEFT : SIDE_RIGHT) << k << reversed;
      prof_free(p);
    }
}

TEST(ProfAnalysis, RegionWithIslandAndOpenProfiles) {
  PROFILE* outer = rect(0, 0, 10, 10);
  PROFILE* island = rect(3, 3, 6, 6);
  prof_reverse(island);
  REGION* r = region_of({outer, island});
  struct Case {
    PT2 pt;
    int inside, side;
  } cases[] = {{{1, 1}, 0, 0}, {{4, 4}, 1, 1}, {{11, 4}, 1, 1}, {{3, 4}, 2, 2}, {{4, 3}, 2, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(reg_inside(r, &c.pt), c.inside) << c.pt.x << "," << c.pt.y;
    EXPECT_EQ(reg_point_side(r, &c.pt), c.side) << c.pt.x << "," << c.pt.y;
  }
  const double nan = std::nan("");
  for (const PT2& q : {PT2{nan, 4}, PT2{4, nan}, PT2{std::numeric_limits<double>::infinity(), 4}})
    EXPECT_EQ(reg_point_side(r, &q), SIDE_UNDECIDED) << q.x << "," << q.y;
  DML_LIST* regions = dml_create();
  dml_append(regions, r);
  PT2 in{1, 1}, hole{4, 4};
  EXPECT_EQ(reg_list_inside(regions, &in), 0);
  EXPECT_EQ(reg_list_inside(regions, &hole), 1);
  EXPECT_EQ(reg_list_inside(nullptr, &hole), 1);
  dml_free_with(regions, reg_free_rec);

  // An open profile: the side at the closest point.
  PROFILE* open = poly_profile({{0, 0, 0}, {10, 0, 0}}, false);
  PT2 above{5, 1}, below{5, -1}, on{5, 0}, beyond{12, 1};
  EXPECT_EQ(prof_point_side(open, &above), SIDE_LEFT);
  EXPECT_EQ(prof_point_side(open, &below), SIDE_RIGHT);
  EXPECT_EQ(prof_point_side(open, &on), SIDE_ON);
  EXPECT_EQ(prof_point_side(open, &beyond), SIDE_LEFT);
  EXPECT_EQ(prof_side_sign(open, &below, 3), 1);
  EXPECT_EQ(prof_side_sign(open, &above, 3), -1);
  EXPECT_EQ(prof_side_sign(open, &on, 3), 0);
  EXPECT_EQ(prof_side_sign(open, &on, 1), 1);
  EXPECT_EQ(prof_side_sign(open, &on, 2), -1);
  EXPECT_EQ(prof_side_sign(open, &on, 7), 0);
  // The foot on a tiny last element: the point is still off the profile.
  PROFILE* tail = poly_profile({{0, 0, 0}, {10, 0, 0}, {10 + 1e-7, 0, 0}}, false);
  PT2 past{12, -1};
  EXPECT_EQ(prof_side_sign(tail, &past, 3), 1);
  prof_free(tail);
  REGION* ro = reg_from_profile(open);
  EXPECT_EQ(reg_point_side(ro, &below), SIDE_RIGHT);
  reg_free(ro);
}

// The side index answers as reg_point_side's walk does: random points over each region's box,
// every element's ends and middle (on the boundary), points just beside the ends, and points
// level with them (whose +x rays are ambiguous).
TEST(ProfAnalysis, SideIndexAgreesWithPointSide) {
  const auto plate = [] {
    DML_LIST* ps = dml_create();
    for (const clip_peer::Loop& l : clip_peer::read_loops(std::string(MC_TEST_DATA) + "/regions/plate.txt"))
      dml_append(ps, clip_peer::loop_profile(l));
    return reg_new(ps);
  };
  const auto cw_square_with_island = [] {
    PROFILE* outer = rect(0, 0, 10, 10);
    prof_reverse(outer);
    return region_of({outer, circle_profile(5, 5, 2)});
  };
  const auto open_line = [] { return region_of({poly_profile({{0, 0, 0}, {10, 0, 0}, {10, 5, 1}}, false)}); };
  const auto slot_with_islands = [] {
    PROFILE* a = circle_profile(3, 2, 1);
    PROFILE* b = rect(8, 1, 12, 3);
    prof_reverse(a);
    prof_reverse(b);
    return region_of({poly_profile({{0, 0, 0}, {20, 0, 1}, {20, 4, 0}, {0, 4, 1}}), a, b});
  };
  // A rectangle less a grid of round islands, offset by the tool radius: the border islands
  // bite into the boundary, so rays level with the ends of the bites run past many arcs.
  const auto bitten_by_islands = [] {
    REGION* r = clip_peer::make_region(clip_peer::islands(16));
    DML_LIST* out = reg_offset(r, -3, nullptr, nullptr);
    reg_free(r);
    REGION* big = static_cast<REGION*>(dml_first_record(out));
    dml_remove_first(out);
    dml_free_with(out, reg_free_rec);
    return big;
  };
  REGION* (*makers[])() = {plate, cw_square_with_island, open_line, slot_with_islands, bitten_by_islands};
  std::mt19937 rng(7);
  for (auto make : makers) {
    REGION* r = make();
    REG_SIDE_INDEX* index = reg_side_index_new(r);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(reg_side_index_region(index), r);
    const BOX2& b = static_cast<PROFILE*>(dml_first_record(r->profiles))->box;
    std::uniform_real_distribution<double> ux(b.xmin - 1, b.xmax + 1), uy(b.ymin - 1, b.ymax + 1);
    std::vector<PT2> pts;
    for (int k = 0; k < 2000; ++k) pts.push_back({ux(rng), uy(rng)});
    for (DML_NODE* n = r->profiles->first; n; n = n->next)
      for (PROF_ELEM* e : elems(static_cast<PROFILE*>(n->record))) {
        PT2 s, m;
        prof_elem_start(e, &s);
        prof_elem_mid_point(e, &m);
        pts.insert(pts.end(), {s, m, {s.x + 1e-3, s.y}, {s.x, s.y - 1e-3}, {s.x - 1e-7, s.y + 1e-7}});
        // Level with an end or with the top of the element, away from the boundary (ambiguous
        // rays), and just beside the element there.
        const BOX2& eb = e->curve->box;
        for (double y : {s.y, eb.ymax})
          pts.insert(pts.end(), {{b.xmin - 0.5, y}, {(b.xmin + s.x) / 2, y}, {s.x - 0.3, y}, {eb.xmin - 2e-5, y}});
      }
    pts.push_back({NAN, 1});
    int sides[4] = {};
    std::vector<int> walked;
    for (const PT2& p : pts) {
      geo_note_edit();  // no index of the region's own outlives an edit: the plain walk
      const int want = reg_point_side(r, &p);
      walked.push_back(want);
      EXPECT_EQ(reg_side_index_side(index, &p), want) << p.x << "," << p.y;
      ++sides[want & 3];
    }
    EXPECT_GT(sides[SIDE_LEFT], 0);
    EXPECT_GT(sides[SIDE_RIGHT], 0);
    // The index reg_point_side keeps with the region once the queries run on unedited.
    for (size_t k = 0; k < pts.size(); ++k)
      EXPECT_EQ(reg_point_side(r, &pts[k]), walked[k]) << pts[k].x << "," << pts[k].y;
    EXPECT_NE(r->side_index, nullptr);
    // Each profile's own bands give its crossing parity.
    for (DML_NODE* n = r->profiles->first; n; n = n->next) {
      const PROFILE* prof = static_cast<PROFILE*>(n->record);
      REG_SIDE_INDEX* own = prof_side_index_new(prof);
      ASSERT_NE(own, nullptr);
      EXPECT_EQ(reg_side_index_region(own), nullptr);
      for (const PT2& p : pts) {
        EXPECT_EQ(reg_side_index_parity(own, &p), prof_crossing_parity(prof, &p)) << p.x << "," << p.y;
        EXPECT_EQ(prof_side_index_inside(own, &p), prof_inside(prof, &p)) << p.x << "," << p.y;
      }
      reg_side_index_free(own);
    }
    reg_side_index_free(index);
    reg_free(r);
  }
}

// reg_point_side's own index never outlives a change of the region: each edit, through the
// kernel or straight on the lists, after queries that built it.
TEST(ProfAnalysis, PointSideFollowsEdits) {
  const auto island_of = [](REGION* r) { return static_cast<PROFILE*>(dml_last_record(r->profiles)); };
  const auto move_island = [](REGION* r, PT2 v) {
    PROFILE* p = static_cast<PROFILE*>(dml_last_record(r->profiles));
    for (PROF_ELEM* e : elems(p)) cv2_translate(e->curve, &v);
    prof_update_box(p);
  };
  struct Case {
    const char* edit;
    void (*apply)(REGION*);
    PT2 pt;
    int before, after;
  };
  static auto island = island_of;
  static auto move = move_island;
  static std::vector<PROFILE*> taken;
  const Case cases[] = {
      {"island moved away", [](REGION* r) { move(r, {10, 0}); }, {4, 4}, SIDE_RIGHT, SIDE_LEFT},
      {"island moved here", [](REGION* r) { move(r, {-2, -2}); }, {2, 2}, SIDE_LEFT, SIDE_RIGHT},
      {"island freed and taken off the list",
       [](REGION* r) {
         prof_free(island(r));
         dml_remove_last(r->profiles);
       },
       {4, 4}, SIDE_RIGHT, SIDE_LEFT},
      // Straight on the lists, with no kernel operation to note an edit.
      {"island taken off the list",
       [](REGION* r) {
         taken.push_back(island(r));
         dml_remove_last(r->profiles);
       },
       {4, 4}, SIDE_RIGHT, SIDE_LEFT},
      {"island put first", [](REGION* r) { dml_swap_records(r->profiles->first, r->profiles->last); },
       {1, 1}, SIDE_LEFT, SIDE_RIGHT},
      {"island's first element dropped from its list",
       [](REGION* r) {
         PROFILE* p = island(r);
         prof_elem_free(prof_first(p));
         dml_remove_first(p->elements);
       },
       {3, 4.5}, SIDE_ON, SIDE_RIGHT},
      {"island's element shortened",
       [](REGION* r) {
         PROF_ELEM* e = prof_first(island(r));
         CURVE_PARM t{0.5, 1};
         prof_elem_set_range(e, nullptr, &t);
       },
       {3, 5}, SIDE_ON, SIDE_RIGHT},
      {"outer reversed", [](REGION* r) { prof_reverse(static_cast<PROFILE*>(dml_first_record(r->profiles))); },
       {1, 1}, SIDE_LEFT, SIDE_RIGHT},
  };
  for (const Case& c : cases) {
    PROFILE* in = rect(3, 3, 6, 6);
    prof_reverse(in);
    REGION* r = region_of({rect(0, 0, 10, 10), in});
    for (int k = 0; k < 20; ++k) EXPECT_EQ(reg_point_side(r, &c.pt), c.before) << c.edit;
    ASSERT_NE(r->side_index, nullptr) << c.edit;
    c.apply(r);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(reg_point_side(r, &c.pt), c.after) << c.edit << k;
    reg_free(r);
  }
  for (PROFILE* p : taken) prof_free(p);
  // A point within the length tolerance of the boundary, then not, as the tolerance moves.
  REGION* r = region_of({rect(0, 0, 10, 10)});
  const PT2 near{5, 1e-6};
  for (int k = 0; k < 20; ++k) EXPECT_EQ(reg_point_side(r, &near), SIDE_ON);
  const double tol = geo_get_tol();
  geo_set_tol(tol / 100);
  EXPECT_EQ(reg_point_side(r, &near), SIDE_LEFT);
  geo_set_tol(tol);
  EXPECT_EQ(reg_point_side(r, &near), SIDE_ON);
  reg_free(r);
}

// A star whose spikes lie on the first rays of the retry sweeps from its centre: the
// retries give up early and the exact test decides.
TEST(ProfAnalysis, PathologicalPointsAreDecidedQuickly) {
  std::vector<double> angles = {0};
  for (double step = M_PI / 2; angles.size() < 40; step *= 0.51)
    for (double a = step; a < 2 * M_PI - 1e-6; a += step) angles.push_back(a);
  std::sort(angles.begin(), angles.end());
  std::vector<PV> vs;
  for (size_t i = 0; i < angles.size(); ++i) {
    double a = angles[i], next = i + 1 < angles.size() ? angles[i + 1] : 2 * M_PI;
    if (i > 0 && a - angles[i - 1] < 1e-9) continue;
    vs.push_back({5 * std::cos(a), 5 * std::sin(a), 0});
    vs.push_back({4.9 * std::cos((a + next) / 2), 4.9 * std::sin((a + next) / 2), 0});
  }
  // Pad to 1000 elements with vertices along the last spike's flank.
  while (vs.size() < 1000) {
    double k = 1 + static_cast<double>(vs.size()) / 1e5;
    PV last = vs.back();
    vs.push_back({last.x * (1 - 1e-6 * k), last.y * (1 - 1e-6 * k), 0});
  }
  PROFILE* star = poly_profile(vs);
  std::vector<PT2> pts = {{0, 0}, {5, 0}, {-5, 0}, {0, 5}, {-7, 0}, {4.95, 0}, {0, 0.001}};
  // The work is bounded by the retry count (the benchmark measures the speed).
  for (const PT2& p : pts) EXPECT_NE(prof_inside(star, &p), SIDE_UNDECIDED);
  PT2 c{0, 0}, v{5, 0}, far{-7, 0};
  EXPECT_EQ(prof_inside(star, &c), SIDE_LEFT);
  EXPECT_EQ(prof_inside(star, &v), SIDE_ON);
  EXPECT_EQ(prof_inside(star, &far), SIDE_RIGHT);
  EXPECT_EQ(prof_winding(star, &c), 1);
  EXPECT_EQ(prof_winding(star, &far), 0);
  prof_free(star);
}

TEST(ProfAnalysis, WindingOfArcs) {
  // Arcs on both sides of their chords, minor and major, reversed elements.
  PROFILE* slot = poly_profile({{0, 0, 0}, {4, 0, 1}, {4, 2, 0}, {0, 2, 1}});
  PROFILE* major = poly_profile({{1, 0, 3}, {-1, 0, 0}});
  PROFILE* rev = circle_profile(0, 0, 2);
  prof_reverse(rev);
  struct Case {
    PROFILE* p;
    PT2 pt;
    int w;
  } cases[] = {{slot, {4.8, 1}, 1},   {slot, {-0.8, 1}, 1},  {slot, {5.2, 1}, 0},
               {slot, {2, 1}, 1},     {major, {0, 0.5}, 1},  {major, {0, 2.9}, 1},
               {major, {0, -0.2}, 0}, {major, {0, -3.5}, 0}, {rev, {1, 1}, -1},
               {rev, {3, 0}, 0}};
  // Points on the chords of the two semicircles of a circle (its centre, and level with the
  // seam vertices), and a point on a chord extended beyond it.
  PROFILE* disc = circle_profile(0, 0, 2);
  PROFILE* seam = circle_profile(3.5, 1, 2);
  struct Case more[] = {{disc, {0, 0}, 1}, {disc, {1.5, 0}, 1}, {disc, {-1.999, 0}, 1},
                        {seam, {3.46, 1}, 1}, {seam, {6, 1}, 0}, {rev, {0, 0}, -1},
                        {major, {0, 0.001}, 1}};
  for (const Case& c : more) {
    EXPECT_EQ(prof_winding(c.p, &c.pt), c.w) << c.pt.x << "," << c.pt.y;
    EXPECT_EQ(prof_crossing_parity(c.p, &c.pt), c.w != 0 ? 1 : 0) << c.pt.x << "," << c.pt.y;
  }
  prof_free(disc);
  prof_free(seam);
  for (const Case& c : cases) EXPECT_EQ(prof_winding(c.p, &c.pt), c.w) << c.pt.x << "," << c.pt.y;
  prof_free(slot);
  prof_free(major);
  prof_free(rev);
}

TEST(ProfAnalysis, ClosestPoint) {
  PROFILE* sq = rect(0, 0, 2, 2);
  PROF_POS pos;
  PT2 foot;
  // Equidistant from the right and the top side near the corner: squarely across wins.
  PT2 q{2.5, 1.9};
  ASSERT_TRUE(prof_closest(sq, &q, 1, &pos, &foot));
  EXPECT_EQ(pos.element, elems(sq)[1]);
  EXPECT_NEAR(foot.x, 2, 1e-12);
  EXPECT_NEAR(foot.y, 1.9, 1e-12);
  // Outside the corner both candidates are the shared end point: the earlier element.
  PT2 corner{3, 3};
  ASSERT_TRUE(prof_closest(sq, &corner, 1, &pos, &foot));
  EXPECT_EQ(pos.element, elems(sq)[1]);
  EXPECT_NEAR(foot.x, 2, 1e-12);
  // Without ends no element projects the corner point.
  EXPECT_EQ(prof_closest(sq, &corner, 0, &pos, &foot), 0);
  PROFILE* empty = prof_new(nullptr, nullptr);
  EXPECT_EQ(prof_closest(empty, &q, 1, &pos, &foot), 0);
  prof_free(empty);

  PROFILE* far = rect(10, 10, 11, 11);
  DML_LIST* l = dml_create();
  dml_append(l, far);
  dml_append(l, sq);
  EXPECT_EQ(dml_record(prof_list_closest(l, &q, 1, &pos, &foot)), sq);
  dml_free_with(l, prof_free_rec);
}

TEST(ProfAnalysis, SetStartAndSplit) {
  PROFILE* sq = rect(0, 0, 4, 4);
  auto e = elems(sq);
  // At the end of the last element: unchanged.
  PROF_POS at_end{e[3], {1 - 5e-7, 1}};
  ASSERT_EQ(prof_set_start(sq, &at_end), 1);
  EXPECT_EQ(elems(sq), e);
  // At the end of element 1: starts at element 2.
  PROF_POS next{e[1], {1, 1}};
  ASSERT_EQ(prof_set_start(sq, &next), 1);
  EXPECT_EQ(prof_first(sq), e[2]);
  // Inside a JOIN_LINK element: split, the first part smooth, the class stays on the second.
  e[2]->join_class = JOIN_LINK;
  PXI_REC* before = static_cast<PXI_REC*>(geo_malloc(sizeof(PXI_REC)));
  PXI_REC* after = static_cast<PXI_REC*>(geo_malloc(sizeof(PXI_REC)));
  *before = PXI_REC{{4, 4}, nullptr, e[2], {0.25, 1}, 0};
  *after = PXI_REC{{1, 4}, nullptr, e[2], {0.75, 1}, 0};
  sq->intersections = dml_create();
  dml_append(sq->intersections, before);
  dml_append(sq->intersections, after);
  PROF_POS mid{e[2], {0.5, 1}};
  ASSERT_EQ(prof_set_start(sq, &mid), 1);
  auto r = elems(sq);
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0], e[2]);
  EXPECT_EQ(r[0]->join_class, JOIN_LINK);
  EXPECT_EQ(r[4]->join_class, JOIN_SMOOTH);
  EXPECT_EQ(r[4]->source, e[2]);
  EXPECT_EQ(before->element, r[4]);
  EXPECT_EQ(after->element, e[2]);
  EXPECT_EQ(dml_first_record(sq->intersections), after);
  PT2 s;
  prof_start_point(sq, &s);
  EXPECT_NEAR(s.x, 2, 1e-12);
  EXPECT_NEAR(s.y, 4, 1e-12);
  EXPECT_NEAR(prof_area(sq), 16, 1e-9);
  EXPECT_EQ(sq->closed, 1);

  PROF_POS split{e[0], {0.5, 1}};
  PROF_ELEM* first_part = prof_split_at(sq, &split);
  ASSERT_NE(first_part, nullptr);
  EXPECT_EQ(dml_count(sq->elements), 6);
  PROF_POS at_start{e[0], e[0]->curve->start};
  EXPECT_EQ(prof_split_at(sq, &at_start), e[0]);

  PROFILE* open = poly_profile({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, false);
  EXPECT_EQ(prof_set_start(open, &mid), 0);
  EXPECT_EQ(prof_split_at(open, &split), nullptr);
  EXPECT_EQ(prof_set_start(sq, nullptr), 1);
  prof_free(open);

  PT2 near{4.2, 1};
  ASSERT_EQ(prof_start_at_point(sq, &near, 1, nullptr), 1);
  prof_start_point(sq, &s);
  EXPECT_NEAR(s.x, 4, 1e-12);
  EXPECT_NEAR(s.y, 1, 1e-12);
  ASSERT_EQ(prof_start_at_mid(sq, nullptr, nullptr), 1);
  prof_free(sq);
}

TEST(ProfAnalysis, SplitAtExtremesAndInteriorPoint) {
  PROFILE* disc = circle_profile(0, 0, 1);
  ASSERT_EQ(prof_split_at_extremes(disc, 0), 1);
  EXPECT_EQ(dml_count(disc->elements), 2);  // the x extremes are the halves' ends
  ASSERT_EQ(prof_split_at_extremes(disc, 1), 1);
  // Each half circle is cut at its extreme along y: four quarters.
  EXPECT_EQ(dml_count(disc->elements), 4);
  EXPECT_NEAR(prof_area(disc), M_PI, 1e-9);
  for (PROF_ELEM* e : elems(disc)) EXPECT_EQ(e->source, nullptr);
  PT2 in;
  ASSERT_EQ(prof_interior_point(disc, &in), 1);
  EXPECT_EQ(prof_inside(disc, &in), SIDE_LEFT);
  prof_free(disc);

  // A U shape: the widest inside stretch along the probe is chosen; a clockwise profile
  // is probed to its right, into it.
  for (bool cw : {false, true}) {
    PROFILE* u = poly_profile(
        {{0, 0, 0}, {9, 0, 0}, {9, 5, 0}, {6, 5, 0}, {6, 1, 0}, {3, 1, 0}, {3, 5, 0}, {0, 5, 0}});
    if (cw) prof_reverse(u);
    ASSERT_EQ(prof_interior_point(u, &in), 1) << cw;
    EXPECT_EQ(prof_crossing_parity(u, &in), 1) << cw;
    prof_free(u);
    // One full circle element: the probe's far hit is at the circle's raw start.
    PROFILE* c = prof_new(nullptr, nullptr);
    PT2 centre{3, 4};
    prof_add_curve(c, cv2_new_circle(&centre, 5), cw ? -1 : 1, JOIN_NONE, 1);
    ASSERT_EQ(prof_interior_point(c, &in), 1) << cw;
    EXPECT_NEAR(pt2_dist(&in, &centre), 0, 1e-9) << cw;
    prof_free(c);
  }
}

TEST(ProfAnalysis, NearPoint) {
  PROFILE* a = rect(0, 0, 2, 2);
  PROFILE* b = rect(2.5, 0, 4, 2);
  PT2 pt, foot;
  PROF_POS pa, pb;
  ASSERT_EQ(prof_find_near_point(a, b, 0.6, 0, &pt, &foot, &pa, &pb), 1);
  EXPECT_NEAR(pt.x, 2, 1e-12);
  EXPECT_NEAR(foot.x, 2.5, 1e-12);
  EXPECT_EQ(pa.element, elems(a)[1]);
  EXPECT_EQ(prof_find_near_point(a, b, 0.4, 1, &pt, &foot, &pa, &pb), 0);
  // The same beside a loop of many elements (searched through the boxes near each sample):
  // its left side in 25 pieces.
  std::vector<PV> pts = {{2.5, 0, 0}, {4, 0, 0}, {4, 2, 0}};
  for (int k = 0; k < 25; ++k) pts.push_back({2.5, 2 - k * 0.08, 0});
  PROFILE* many = poly_profile(pts);
  ASSERT_EQ(prof_find_near_point(a, many, 0.6, 0, &pt, &foot, &pa, &pb), 1);
  EXPECT_NEAR(pt.x, 2, 1e-12);
  EXPECT_NEAR(foot.x, 2.5, 1e-12);
  EXPECT_NEAR(foot.y, pt.y, 1e-12);
  EXPECT_EQ(pa.element, elems(a)[1]);
  EXPECT_EQ(pb.element, elems(many)[3 + static_cast<int>((2 - pt.y) / 0.08)]);
  EXPECT_EQ(prof_find_near_point(a, many, 0.4, 1, &pt, &foot, &pa, &pb), 0);
  prof_free(many);
  prof_free(a);
  prof_free(b);
}
