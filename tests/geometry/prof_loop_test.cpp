// Loops from classified stretches: region subtraction and loop clipping against a sampled
// winding-number truth over random regions of lines and arcs, a table of degenerate
// contacts, and the utilities.
#include "geometry/prof_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "geometry/geo_testing.h"
#include "geometry/prof_analysis.h"
#include "prof_fixtures.h"

using namespace prof_fx;

namespace {

// --- shapes --------------------------------------------------------------------------------------

PROFILE* slot(double x0, double y0, double x1, double r) {  // horizontal, rounded ends
  return poly_profile({{x0, y0 - r, 0}, {x1, y0 - r, 1}, {x1, y0 + r, 0}, {x0, y0 + r, 1}});
}

PROFILE* diamond(double cx, double cy, double r) {
  return poly_profile({{cx, cy - r, 0}, {cx + r, cy, 0}, {cx, cy + r, 0}, {cx - r, cy, 0}});
}

REGION* region1(PROFILE* p) {
  prof_set_orientation(p, 1);
  return reg_from_profile(p);
}

REGION* region2(PROFILE* outer, PROFILE* island) {
  prof_set_orientation(outer, 1);
  prof_set_orientation(island, 0);
  return region_of({outer, island});
}

// --- measures ------------------------------------------------------------------------------------

// Winding number of a closed profile about pt, independent of the kernel's side tests: each
// element adds the angles its chords subtend at pt (an arc cut into 8 sub-arcs), and a sub-arc
// a full turn, signed by its sense, when pt lies between it and its chord.
int winding(const PROFILE* p, const PT2& pt) {
  const BOX2& bx = p->box;
  if (pt.x < bx.xmin || pt.x > bx.xmax || pt.y < bx.ymin || pt.y > bx.ymax) return 0;
  double sum = 0;
  for (PROF_ELEM* e : elems(p)) {
    bool arc = e->curve->type == CRV_ARC;
    int k = arc ? 8 : 1;
    CURVE_PARM a, b;
    prof_elem_start_parm(e, &a);
    prof_elem_end_parm(e, &b);
    PT2 q[9];
    for (int i = 0; i <= k; ++i) {
      CURVE_PARM t{a.t + (b.t - a.t) * i / k, 0};
      prof_elem_param_piece(e, &t);
      prof_elem_point(e, &t, &q[i]);
    }
    PT2 c{0, 0};
    double r2 = 0;
    if (arc) {  // circle through the ends and the middle
      const PT2 &u = q[0], &v = q[4], &w = q[8];
      double d = 2 * (u.x * (v.y - w.y) + v.x * (w.y - u.y) + w.x * (u.y - v.y));
      double uu = u.x * u.x + u.y * u.y, vv = v.x * v.x + v.y * v.y, ww = w.x * w.x + w.y * w.y;
      c = {(uu * (v.y - w.y) + vv * (w.y - u.y) + ww * (u.y - v.y)) / d,
           (uu * (w.x - v.x) + vv * (u.x - w.x) + ww * (v.x - u.x)) / d};
      r2 = (u.x - c.x) * (u.x - c.x) + (u.y - c.y) * (u.y - c.y);
    }
    for (int i = 0; i < k; ++i) {
      PT2 u{q[i].x - pt.x, q[i].y - pt.y}, v{q[i + 1].x - pt.x, q[i + 1].y - pt.y};
      sum += std::atan2(pt2_cross(&u, &v), pt2_dot(&u, &v));
      if (!arc) continue;
      PT2 ch{q[i + 1].x - q[i].x, q[i + 1].y - q[i].y};
      PT2 qp{pt.x - q[i].x, pt.y - q[i].y}, qc{c.x - q[i].x, c.y - q[i].y};
      double dp = (pt.x - c.x) * (pt.x - c.x) + (pt.y - c.y) * (pt.y - c.y);
      if (dp < r2 && pt2_cross(&ch, &qp) * pt2_cross(&ch, &qc) < 0) {
        PT2 r0{q[i].x - c.x, q[i].y - c.y}, r1{q[i + 1].x - c.x, q[i + 1].y - c.y};
        sum += pt2_cross(&r0, &r1) > 0 ? GEO_TWO_PI : -GEO_TWO_PI;
      }
    }
  }
  return static_cast<int>(std::lround(sum / GEO_TWO_PI));
}

int winding(const REGION* r, const PT2& pt) {
  int w = 0;
  for (DML_NODE* n = r->profiles->first; n; n = n->next)
    w += winding(static_cast<PROFILE*>(n->record), pt);
  return w;
}

bool inside_any(const std::vector<const REGION*>& rs, const PT2& pt) {
  for (const REGION* r : rs)
    if (winding(r, pt) != 0) return true;
  return false;
}

// Within 1e-7 of a region's boundary.
bool on_any(const std::vector<const REGION*>& rs, const PT2& pt) {
  for (const REGION* r : rs) {
    PROF_POS pos;
    PT2 foot;
    if (reg_closest(r, &pt, 1, &pos, &foot) && pt2_dist(&foot, &pt) < 1e-7) return true;
  }
  return false;
}

double length(const PROFILE* p) {
  double s = 0;
  for (PROF_ELEM* e : elems(p)) s += prof_elem_length(e, nullptr, nullptr);
  return s;
}

double regions_area(const DML_LIST* regions) {
  double a = 0;
  for (DML_NODE* n = regions ? regions->first : nullptr; n; n = n->next)
    a += reg_area(static_cast<REGION*>(n->record)->profiles);
  return a;
}

double perimeter(const REGION* r) {
  double s = 0;
  for (DML_NODE* n = r->profiles->first; n; n = n->next)
    s += length(static_cast<PROFILE*>(n->record));
  return s;
}

// Area of `a` outside every region of `minus`, by the winding numbers at the centres of a
// grid of cells of size h (shifted off the half-unit grid the shapes live on).
double sampled_area(const REGION* a, const std::vector<const REGION*>& minus, double h) {
  BOX2 b = static_cast<PROFILE*>(a->profiles->first->record)->box;
  double area = 0;
  for (double x = b.xmin + 0.3713 * h; x < b.xmax; x += h)
    for (double y = b.ymin + 0.6173 * h; y < b.ymax; y += h) {
      PT2 pt{x, y};
      if (winding(a, pt) != 0 && !inside_any(minus, pt)) area += h * h;
    }
  return area;
}

// Length of a loop outside every region of the list (or, with on_only, on the boundary of
// the first), from short pieces of each element.
double sampled_length(PROFILE* loop, const std::vector<const REGION*>& rs, bool on_only) {
  double s = 0;
  for (PROF_ELEM* e : elems(loop)) {
    CURVE_PARM a, b;
    prof_elem_start_parm(e, &a);
    prof_elem_end_parm(e, &b);
    const int k = 400;
    for (int i = 0; i < k; ++i) {
      CURVE_PARM u{a.t + (b.t - a.t) * i / k, 0}, v{a.t + (b.t - a.t) * (i + 1) / k, 0};
      CURVE_PARM m{(u.t + v.t) / 2, 0};
      prof_elem_param_piece(e, &u);
      prof_elem_param_piece(e, &v);
      prof_elem_param_piece(e, &m);
      PT2 pt;
      prof_elem_point(e, &m, &pt);
      bool take = on_only ? on_any(rs, pt) : !inside_any(rs, pt) && !on_any(rs, pt);
      if (take) s += prof_elem_length(e, &u, &v);
    }
  }
  return s;
}

double sampled_length_outside(PROFILE* loop, const std::vector<const REGION*>& rs) {
  return sampled_length(loop, rs, false);
}

double sampled_length_on(PROFILE* loop, const REGION* r) {
  return sampled_length(loop, {r}, true);
}

// Every result loop closed, outer boundaries counter-clockwise, islands clockwise, and no
// two loops crossing.
void expect_sound_regions(const DML_LIST* regions, const std::string& what) {
  std::vector<PROFILE*> loops;
  for (DML_NODE* n = regions ? regions->first : nullptr; n; n = n->next) {
    REGION* r = static_cast<REGION*>(n->record);
    int i = 0;
    for (DML_NODE* m = r->profiles->first; m; m = m->next, ++i) {
      PROFILE* p = static_cast<PROFILE*>(m->record);
      EXPECT_TRUE(prof_update_closed(p)) << what;
      EXPECT_EQ(prof_orientation(p), i == 0 ? ORIENT_CCW : ORIENT_CW) << what << " loop " << i;
      loops.push_back(p);
    }
  }
  for (size_t i = 0; i < loops.size(); ++i)
    for (size_t j = i + 1; j < loops.size(); ++j) {
      pxi_profiles(loops[i], loops[j], 0, 0, nullptr);
      int crossings = 0;
      for (DML_NODE* n = loops[i]->intersections ? loops[i]->intersections->first : nullptr; n;
           n = n->next)
        if (static_cast<PXI_REC*>(n->record)->flags & PXI_SIDE_BITS) ++crossings;
      EXPECT_EQ(crossings, 0) << what << " loops " << i << ", " << j;
      pxi_clear_profile(loops[i]);
      pxi_clear_profile(loops[j]);
    }
}

// Turns b by any angle and c by quarter turns about one random point: b's contacts with the
// grid shapes become general, c keeps its shared edges.
void rotate_pair(std::mt19937& rng, REGION* b, REGION* c) {
  std::uniform_real_distribution<double> at(0, 5);
  PT2 centre{at(rng), at(rng)};
  reg_rotate(b, &centre, std::uniform_real_distribution<double>(0, GEO_TWO_PI)(rng));
  reg_rotate(c, &centre, std::uniform_int_distribution<int>(0, 3)(rng) * GEO_HALF_PI);
}

// Off the grid: a convex polygon with outward arcs, or a star of straight edges.
PROFILE* off_grid_shape(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(0, 1);
  bool convex = u(rng) < 0.5;
  double cx = 1 + 4 * u(rng), cy = 1 + 4 * u(rng), r0 = 0.5 + 2 * u(rng), a0 = GEO_TWO_PI * u(rng);
  int n = 3 + static_cast<int>(6 * u(rng));
  std::vector<PV> vs;
  for (int i = 0; i < n; ++i) {
    double a = a0 + GEO_TWO_PI * (i + 0.8 * u(rng)) / n, r = convex ? r0 : 0.5 + 2 * u(rng);
    vs.push_back({cx + r * std::cos(a), cy + r * std::sin(a), convex ? 0.5 * u(rng) : 0.0});
  }
  return poly_profile(vs);
}

// A random shape, mostly on the half-unit grid so that shared edges, collinear runs and
// tangent arcs come up often.
PROFILE* random_shape(std::mt19937& rng) {
  auto g = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng) * 0.5; };
  switch (std::uniform_int_distribution<int>(0, 5)(rng)) {
    case 4:
    case 5:
      return off_grid_shape(rng);
    case 0: {
      double x = g(0, 6), y = g(0, 6);
      return rect(x, y, x + g(1, 6), y + g(1, 6));
    }
    case 1:
      return circle_profile(g(1, 7), g(1, 7), g(1, 4));
    case 2: {
      double x = g(1, 5), r = g(1, 2);
      return slot(x, g(1, 7), x + g(1, 5), r);
    }
    default:
      return diamond(g(1, 7), g(1, 7), g(1, 4));
  }
}

}  // namespace

TEST(LoopBooleans, SubtractionMatchesSampledWindingOverRandomPairs) {
  std::mt19937 rng(20261218);
  const double h = 0.02;
  for (int round = 0; round < 60; ++round) {
    REGION* a = nullptr;
    if (round % 4 == 3) {
      // A region with an island, some touching the outer boundary at one point.
      int pick = std::uniform_int_distribution<int>(0, 5)(rng);
      PROFILE* island = pick < 4    ? diamond(2.5, 2.5, 0.5 * (pick + 1))
                        : pick == 4 ? diamond(2.5, 1.5, 1.5)
                                    : circle_profile(2.5, 1, 1);
      a = region2(rect(0, 0, 5, 5), island);
    } else {
      a = region1(random_shape(rng));
    }
    REGION* b = region1(random_shape(rng));
    REGION* c = region1(random_shape(rng));
    if (round % 3 == 1) {
      rotate_pair(rng, b, c);
    }
    DML_LIST* subs = dml_create();
    dml_append(subs, b);
    if (round % 2) dml_append(subs, c);
    std::vector<const REGION*> minus = {b};
    if (round % 2) minus.push_back(c);
    double a0 = reg_area(a->profiles);

    DML_LIST* out = reg_subtract_islands(a, subs, nullptr);
    ASSERT_NE(out, nullptr);
    std::string what = "round " + std::to_string(round);
    double truth = sampled_area(a, minus, h);
    double tol = 0.15 * h * (perimeter(a) + perimeter(b) + (round % 2 ? perimeter(c) : 0)) + 1e-9;
    EXPECT_NEAR(regions_area(out), truth, tol) << what;
    expect_sound_regions(out, what);
    EXPECT_NEAR(reg_area(a->profiles), a0, 1e-12) << what;  // inputs unchanged
    EXPECT_EQ(static_cast<PROFILE*>(a->profiles->first->record)->intersections, nullptr);

    dml_free_with(out, reg_free_rec);
    dml_free_with(subs, reg_free_rec);
    if (!(round % 2)) reg_free(c);
    reg_free(a);
  }
}

TEST(LoopBooleans, ClippingKeepsTheSampledLengthOutside) {
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    PROFILE* loop = random_shape(rng);
    prof_set_orientation(loop, round % 2);
    REGION* b = region1(random_shape(rng));
    REGION* c = region1(random_shape(rng));
    if (round % 3 == 1) {
      rotate_pair(rng, b, c);
    }
    DML_LIST* regions = dml_create();
    dml_append(regions, b);
    dml_append(regions, c);
    double truth = sampled_length_outside(loop, {b, c});
    DML_LIST* out = loop_clip_regions(loop, regions, nullptr);
    ASSERT_NE(out, nullptr);
    double got = 0;
    for (DML_NODE* n = out->first; n; n = n->next) got += length(static_cast<PROFILE*>(n->record));
    EXPECT_NEAR(got, truth, 0.01 * length(loop) + 1e-6) << "round " << round;
    pxi_clear_region(b);
    pxi_clear_region(c);
    dml_free_with(out, prof_free_rec);
    // By a profile: what lies left of b's boundary, that is, inside b.
    PROFILE* pb = static_cast<PROFILE*>(b->profiles->first->record);
    double inside = length(loop) - sampled_length_outside(loop, {b}) - sampled_length_on(loop, b);
    out = loop_clip_profile(loop, pb, nullptr);
    ASSERT_NE(out, nullptr);
    got = 0;
    for (DML_NODE* n = out->first; n; n = n->next) got += length(static_cast<PROFILE*>(n->record));
    EXPECT_NEAR(got, inside, 0.01 * length(loop) + 1e-6) << "round " << round << " by a profile";
    pxi_clear_region(b);
    dml_free_with(out, prof_free_rec);
    dml_free_with(regions, reg_free_rec);
    prof_free(loop);
  }
}

TEST(LoopBooleans, ClippedBoundariesCloseIntoTheDifference) {
  // A's boundary clipped to what lies outside B, and B's reversed boundary clipped to what
  // lies inside A, join into closed loops whose areas add up to A - B (shapes in general
  // position: the clips drop stretches along the other boundary).
  std::mt19937 rng(99);
  for (int round = 0; round < 40; ++round) {
    PROFILE* pa = off_grid_shape(rng);
    PROFILE* pb = random_shape(rng);
    prof_set_orientation(pa, 1);
    prof_set_orientation(pb, 1);
    PT2 centre{2.5, 2.5};
    prof_rotate(pb, &centre, 0.1 + round);
    REGION* a = reg_from_profile(pa);
    REGION* b = reg_from_profile(pb);
    DML_LIST* bs = dml_create();
    dml_append(bs, b);
    PROFILE* ca = prof_copy_range(pa, nullptr, nullptr);
    PROFILE* cb = prof_copy_range(pb, nullptr, nullptr);
    prof_reverse(cb);
    DML_LIST* loops = loop_clip_regions(ca, bs, nullptr);
    ASSERT_NE(loops, nullptr);
    pxi_clear_region(b);
    ASSERT_NE(loop_clip_profile(cb, pa, loops), nullptr);
    pxi_clear_region(a);
    while (loop_join_chains(loops) == LOOP_CHAINS_JOINED) {
    }
    double area = 0;
    for (DML_NODE* n = loops->first; n; n = n->next) {
      PROFILE* p = static_cast<PROFILE*>(n->record);
      EXPECT_TRUE(prof_update_closed(p)) << "round " << round;
      area += prof_area(p);
    }
    const double h = 0.02;
    double tol = 0.15 * h * (perimeter(a) + perimeter(b)) + 1e-9;
    EXPECT_NEAR(area, sampled_area(a, {b}, h), tol) << "round " << round;
    dml_free_with(loops, prof_free_rec);
    prof_free(ca);
    prof_free(cb);
    dml_free_with(bs, reg_free_rec);
    reg_free(a);
  }
}

TEST(LoopBooleans, DegenerateContacts) {
  const double pi = GEO_PI;
  // Circle of radius 2 less {x > 1, y > h}: the strip's edge crosses the circle h from its
  // seam, within the gap tolerance.
  const double h = 1e-4;
  auto corner = [](double y) { return y / 2 * std::sqrt(4 - y * y) + 2 * std::asin(y / 2) - y; };
  const double beside_seam = 4 * pi - (corner(std::sqrt(3.0)) - corner(h));
  struct Case {
    const char* name;
    REGION* a;
    REGION* b;
    int regions;
    double area;
  } cases[] = {
      {"identical squares", region1(rect(0, 0, 4, 4)), region1(rect(0, 0, 4, 4)), 0, 0},
      {"identical circles", region1(circle_profile(0, 0, 2)), region1(circle_profile(0, 0, 2)), 0,
       0},
      {"inside, touching an edge at a vertex", region1(rect(0, 0, 4, 4)), region1(diamond(2, 1, 1)),
       1, 16 - 2},
      {"inside, touching at a corner", region1(rect(0, 0, 4, 4)),
       region1(poly_profile({{0, 0, 0}, {1, 0.5, 0}, {0.5, 1, 0}})), 1, 16 - 0.375},
      {"collinear edge outside (same way)", region1(rect(0, 0, 4, 4)), region1(rect(4, 1, 6, 3)), 1,
       16},
      {"collinear edge inside (opposite way)", region1(rect(0, 0, 4, 4)), region1(rect(2, 1, 4, 3)),
       1, 12},
      {"collinear edge overlapping part", region1(rect(0, 0, 4, 4)), region1(rect(3, 1, 5, 3)), 1,
       14},
      {"shared full side", region1(rect(0, 0, 4, 4)), region1(rect(2, 0, 4, 4)), 1, 8},
      {"arcs of one circle overlapping", region1(circle_profile(0, 0, 2)),
       region1(poly_profile({{2, 0, 1}, {-2, 0, 0}})), 1, 2 * pi},
      {"same circle, other seam", region1(circle_profile(0, 0, 2)),
       region1(poly_profile({{0, 2, 1}, {0, -2, 1}})), 0, 0},
      {"circles touching outside", region1(circle_profile(0, 0, 1)),
       region1(circle_profile(2, 0, 1)), 1, pi},
      {"circles touching inside", region1(circle_profile(0, 0, 1)),
       region1(circle_profile(0.5, 0, 0.5)), 1, pi - pi / 4},
      {"crossing just beside the seam of two arcs", region1(circle_profile(0, 0, 2)),
       region1(rect(1, h, 4, 4)), 1, beside_seam},
      {"square covering the region", region1(rect(1, 1, 2, 2)), region1(rect(0, 0, 4, 4)), 0, 0},
      {"square strictly inside", region1(rect(0, 0, 4, 4)), region1(rect(1, 1, 2, 2)), 1, 15},
      {"a frame inside: a hole and a square left in it", region1(rect(0, 0, 4, 4)),
       region2(rect(1, 1, 3, 3), rect(1.5, 1.5, 2.5, 2.5)), 2, 13},
      {"a frame around: what lies in its hole", region1(rect(1, 1, 3, 3)),
       region2(rect(0, 0, 4, 4), rect(1.5, 1.5, 2.5, 2.5)), 1, 1},
  };
  for (Case& c : cases) {
    DML_LIST* out = reg_subtract_pair(c.a, c.b, nullptr);
    ASSERT_NE(out, nullptr) << c.name;
    EXPECT_EQ(dml_count(out), c.regions) << c.name;
    EXPECT_NEAR(regions_area(out), c.area, 1e-6) << c.name;
    expect_sound_regions(out, c.name);
    dml_free_with(out, reg_free_rec);
    reg_free(c.a);
    reg_free(c.b);
  }
}

TEST(LoopBooleans, SubtractionEdgeCases) {
  // A square strictly inside becomes an island; an overlapping one cuts a notch.
  REGION* a = region1(rect(0, 0, 4, 2));
  REGION* inner = region1(rect(1, 0.5, 2, 1.5));
  DML_LIST* out = reg_subtract_pair(a, inner, nullptr);
  ASSERT_EQ(dml_count(out), 1);
  REGION* r = static_cast<REGION*>(out->first->record);
  ASSERT_EQ(dml_count(r->profiles), 2);
  dml_free_with(out, reg_free_rec);
  REGION* notch = region1(rect(3, 1, 5, 3));
  out = reg_subtract_pair(a, notch, nullptr);
  ASSERT_EQ(dml_count(out), 1);
  r = static_cast<REGION*>(out->first->record);
  ASSERT_EQ(dml_count(r->profiles), 1);
  int n = dml_count(static_cast<PROFILE*>(r->profiles->first->record)->elements);
  EXPECT_TRUE(n == 6 || n == 5) << n;
  EXPECT_NEAR(regions_area(out), 7, 1e-9);
  dml_free_with(out, reg_free_rec);
  // A bar across the middle splits the region in two.
  REGION* bar = region1(rect(1.5, -1, 2.5, 3));
  out = reg_subtract_pair(a, bar, nullptr);
  EXPECT_EQ(dml_count(out), 2);
  EXPECT_NEAR(regions_area(out), 6, 1e-9);
  dml_free_with(out, reg_free_rec);
  reg_free(a);
  reg_free(inner);
  reg_free(notch);
  reg_free(bar);
}

TEST(LoopClip, OpenAndClosedLoopsAcrossARegion) {
  DML_LIST* regions = dml_create();
  dml_append(regions, region1(rect(2, -1, 4, 1)));
  // A straight open loop from outside to outside: the parts before and after the region.
  PROFILE* line = poly_profile({{0, 0, 0}, {6, 0, 0}}, false);
  DML_LIST* out = loop_clip_regions(line, regions, nullptr);
  ASSERT_EQ(dml_count(out), 2);
  PT2 s, e;
  prof_start_point(static_cast<PROFILE*>(out->first->record), &s);
  prof_end_point(static_cast<PROFILE*>(out->first->record), &e);
  EXPECT_NEAR(s.x, 0, 1e-9);
  EXPECT_NEAR(e.x, 2, 1e-9);
  prof_start_point(static_cast<PROFILE*>(out->last->record), &s);
  EXPECT_NEAR(s.x, 4, 1e-9);
  dml_free_with(out, prof_free_rec);
  pxi_clear_region(static_cast<REGION*>(regions->first->record));
  // A closed loop starting outside and crossing the region once through: one open loop
  // from the exit round to the entry.
  PROFILE* loop = rect(0, -0.5, 6, 0.5);
  out = loop_clip_regions(loop, regions, nullptr);
  ASSERT_EQ(dml_count(out), 2);  // above and below the region
  double total = 0;
  for (DML_NODE* n = out->first; n; n = n->next) total += length(static_cast<PROFILE*>(n->record));
  EXPECT_NEAR(total, 14 - 4, 1e-9);
  dml_free_with(out, prof_free_rec);
  pxi_clear_region(static_cast<REGION*>(regions->first->record));
  PROFILE* tri = poly_profile({{0, 0, 0}, {3, -0.5, 0}, {3, 0.5, 0}});  // crosses x = 2 twice
  out = loop_clip_regions(tri, regions, nullptr);
  ASSERT_EQ(dml_count(out), 1);
  PROFILE* joined = static_cast<PROFILE*>(out->first->record);
  prof_start_point(joined, &s);
  prof_end_point(joined, &e);
  EXPECT_NEAR(s.x, 2, 1e-9);  // exit on the upper edge ... round through (0, 0) ...
  EXPECT_NEAR(e.x, 2, 1e-9);  // ... to the entry on the lower edge
  EXPECT_GT(s.y, 0);
  EXPECT_LT(e.y, 0);
  dml_free_with(out, prof_free_rec);
  pxi_clear_region(static_cast<REGION*>(regions->first->record));
  // Sides count against all regions: a loop on one region's boundary that crosses another
  // keeps nothing, although it leaves the second region there.
  DML_LIST* two = dml_create();
  dml_append(two, region1(rect(1, -1, 2, 5)));
  dml_append(two, region1(rect(0, 0, 4, 4)));
  PROFILE* edge = rect(0, 0, 4, 4);
  out = loop_clip_regions(edge, two, nullptr);
  EXPECT_EQ(dml_count(out), 0);
  dml_free_with(out, prof_free_rec);
  prof_free(edge);
  for (DML_NODE* n = two->first; n; n = n->next) pxi_clear_region(static_cast<REGION*>(n->record));
  // A closed loop starting where it crosses a region's boundary: the side of its first and
  // last stretch decides, not the start point. A circle through the diamond's lower edges
  // keeps its lower half.
  DML_LIST* dia = dml_create();
  dml_append(dia, region1(diamond(2, 3, 2)));
  PROFILE* ring = circle_profile(2, 2, 1);  // starts at (3, 2), on the diamond
  for (int ccw : {1, 0}) {
    prof_set_orientation(ring, ccw);
    out = loop_clip_regions(ring, dia, nullptr);
    double kept = 0;
    for (DML_NODE* n = out->first; n; n = n->next) kept += length(static_cast<PROFILE*>(n->record));
    EXPECT_NEAR(kept, GEO_PI, 1e-6) << ccw;
    dml_free_with(out, prof_free_rec);
    pxi_clear_region(static_cast<REGION*>(dia->first->record));
  }
  prof_free(ring);
  dml_free_with(dia, reg_free_rec);
  dml_free_with(two, reg_free_rec);
  // Clipping by a profile keeps what lies left of it.
  PROFILE* window = rect(1, -2, 5, 2);
  out = loop_clip_profile(line, window, nullptr);
  ASSERT_EQ(dml_count(out), 1);
  EXPECT_NEAR(length(static_cast<PROFILE*>(out->first->record)), 4, 1e-9);
  dml_free_with(out, prof_free_rec);
  pxi_clear_profile(window);
  prof_free(window);
  prof_free(line);
  prof_free(loop);
  prof_free(tri);
  dml_free_with(regions, reg_free_rec);
}

TEST(LoopPieces, LinkingClosesLoopsAndDropsEmptyOnes) {
  // The four sides of a square as two pieces link into one closed loop, also behind a chain
  // that yields nothing; a closed sliver of no area is dropped.
  PROFILE* sq = rect(0, 0, 2, 2);
  auto e = elems(sq);
  DML_LIST* pieces = dml_create();
  auto piece = [&](PROF_ELEM* a, double ta, PROF_ELEM* b, double tb) {
    LOOP_PIECE* p = static_cast<LOOP_PIECE*>(geo_malloc(sizeof(LOOP_PIECE)));
    *p = LOOP_PIECE{{a, {ta, 1}}, {b, {tb, 1}}, {0, 0}, {0, 0}};
    prof_elem_point(a, &p->start.parm, &p->start_pt);
    prof_elem_point(b, &p->end.parm, &p->end_pt);
    dml_append(pieces, p);
  };
  piece(e[3], 1.0, e[0], 0.0);  // a zero-length stretch first: its chain yields nothing
  piece(e[0], 0.5, e[2], 0.5);  // (1, 0) round to (1, 2)
  piece(e[2], 0.5, e[0], 0.5);  // (1, 2) round to (1, 0), wrapping past the start
  DML_LIST* out = loop_extract(pieces, nullptr);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(dml_count(out), 1);
  PROFILE* loop = static_cast<PROFILE*>(out->first->record);
  EXPECT_TRUE(loop->closed);
  EXPECT_NEAR(prof_area(loop), 4, 1e-12);
  EXPECT_EQ(dml_count(pieces), 0);
  dml_free_with(out, prof_free_rec);
  PROFILE* sliver = poly_profile({{0, 0, 0}, {1, 0, 0}});  // there and back
  auto s2 = elems(sliver);
  piece(s2[0], 0, s2[1], 1);
  out = loop_extract(pieces, nullptr);
  EXPECT_EQ(dml_count(out), 0);
  dml_free_with(out, prof_free_rec);
  dml_free(pieces);
  prof_free(sliver);
  prof_free(sq);
}

// Many pieces are linked through a grid of their starts: the loops are those a walk of the
// list links, also where pieces start at the same place (the first in the list is taken),
// where one starts closer within the gap (it is taken) and where two start equally far.
TEST(LoopPieces, ManyPiecesLinkAsTheListWalkLinksThem) {
  std::vector<PV> ring;
  const double pi = std::acos(-1.0);
  for (int i = 0; i < 40; ++i) ring.push_back({10 * std::cos(pi * i / 20), 10 * std::sin(pi * i / 20), 0});
  PROFILE* poly = poly_profile(ring);
  auto e = elems(poly);
  auto make = [&] {
    DML_LIST* pieces = dml_create();
    auto piece = [&](PROF_ELEM* a, double ta, double tb, PT2 shift) {
      LOOP_PIECE* p = static_cast<LOOP_PIECE*>(geo_malloc(sizeof(LOOP_PIECE)));
      *p = LOOP_PIECE{{a, {ta, 1}}, {a, {tb, 1}}, {0, 0}, {0, 0}};
      prof_elem_point(a, &p->start.parm, &p->start_pt);
      prof_elem_point(a, &p->end.parm, &p->end_pt);
      p->start_pt.x += shift.x;
      p->start_pt.y += shift.y;
      dml_append(pieces, p);
    };
    std::vector<int> order(e.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::shuffle(order.begin(), order.end(), std::mt19937(3));
    for (int i : order) {
      PROF_ELEM* a = e[static_cast<size_t>(i)];
      // Each decoy ends half way along its element, where no chain goes on.
      if (i % 4 == 0) {
        piece(a, 0, 1, {0, 0});
        piece(a, 0, 0.5, {0, 0});
      } else if (i % 4 == 1) {
        piece(a, 0, 0.5, {2e-4, 0});
        piece(a, 0, 1, {1e-4, 0});
      } else if (i % 4 == 2) {
        piece(a, 0, 1, {0, 3e-4});
        piece(a, 0, 0.5, {0, -3e-4});
      } else {
        piece(a, 0, 0.5, {0, 3e-4});
        piece(a, 0, 1, {0, -3e-4});
      }
    }
    return pieces;
  };
  DML_LIST* walked_pieces = make();
  DML_LIST* walked = dml_create();
  while (walked_pieces->first)
    if (PROFILE* p = loop_link(walked_pieces)) dml_append(walked, p);
  DML_LIST* pieces = make();
  DML_LIST* linked = loop_extract(pieces, nullptr);
  ASSERT_NE(linked, nullptr);
  // loop_extract drops closed loops of no area, which a walk keeps.
  for (DML_NODE* n = walked->first; n;) {
    DML_NODE* next = n->next;
    PROFILE* p = static_cast<PROFILE*>(n->record);
    if (p->closed && std::fabs(prof_area(p)) <= g_geo_len_tol) {
      dml_remove_node(walked, n);
      prof_free(p);
    }
    n = next;
  }
  ASSERT_EQ(dml_count(linked), dml_count(walked));
  EXPECT_GT(dml_count(linked), 5);
  for (DML_NODE *a = linked->first, *b = walked->first; a && b; a = a->next, b = b->next) {
    auto ea = elems(static_cast<PROFILE*>(a->record)), eb = elems(static_cast<PROFILE*>(b->record));
    ASSERT_EQ(ea.size(), eb.size());
    for (size_t k = 0; k < ea.size(); ++k) {
      PT2 pa, pb, qa, qb;
      prof_elem_start(ea[k], &pa);
      prof_elem_start(eb[k], &pb);
      prof_elem_end(ea[k], &qa);
      prof_elem_end(eb[k], &qb);
      EXPECT_TRUE(pa.x == pb.x && pa.y == pb.y && qa.x == qb.x && qa.y == qb.y) << k;
    }
  }
  dml_free_with(linked, prof_free_rec);
  dml_free_with(walked, prof_free_rec);
  dml_free(pieces);
  dml_free(walked_pieces);
  prof_free(poly);
}

TEST(LoopPieces, NearestPieceAndJoinedChains) {
  DML_LIST* pieces = dml_create();
  auto piece = [&](double x) {
    LOOP_PIECE* p = static_cast<LOOP_PIECE*>(geo_malloc(sizeof(LOOP_PIECE)));
    *p = LOOP_PIECE{{nullptr, {0, 0}}, {nullptr, {0, 0}}, {x, 0}, {x, 0}};
    dml_append(pieces, p);
  };
  piece(5e-4);  // within the gap
  piece(5e-7);  // close enough to be taken at once
  piece(0);     // exact, but later in the list
  PT2 o{0, 0};
  EXPECT_EQ(loop_nearest_piece(pieces, &o), pieces->first->next);
  PT2 far{1, 0};
  EXPECT_EQ(loop_nearest_piece(pieces, &far), nullptr);
  dml_free_with(pieces, geo_free);

  DML_LIST* chains = dml_create();
  dml_append(chains, poly_profile({{2, 0, 0}, {3, 0, 0}}, false));
  dml_append(chains, poly_profile({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, false));
  EXPECT_EQ(loop_join_chains(chains), LOOP_CHAINS_JOINED);
  ASSERT_EQ(dml_count(chains), 1);
  EXPECT_EQ(dml_count(static_cast<PROFILE*>(chains->first->record)->elements), 3);
  EXPECT_EQ(loop_join_chains(chains), LOOP_CHAINS_APART);
  dml_free_with(chains, prof_free_rec);
}

TEST(LoopUtilities, MergeCollinearLinesAndRotate) {
  // The bottom side in three pieces, one of them with a side mark that conflicts.
  PROFILE* p = poly_profile({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
  EXPECT_EQ(prof_merge_collinear(p), 2);
  EXPECT_EQ(dml_count(p->elements), 4);
  EXPECT_NEAR(prof_area(p), 16, 1e-12);
  prof_free(p);
  // Across the closing junction: the last element merges the first.
  p = poly_profile({{2, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}});
  EXPECT_EQ(prof_merge_collinear(p), 1);
  EXPECT_EQ(dml_count(p->elements), 4);
  EXPECT_TRUE(prof_update_closed(p));
  prof_free(p);
  p = poly_profile({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 2, 0}});
  elems(p)[0]->flags = PELEM_SIDE_A;
  elems(p)[1]->flags = PELEM_SIDE_B;
  EXPECT_EQ(prof_merge_collinear(p), 0);
  prof_free(p);
  p = slot(0, 0, 2, 1);  // lines and arcs never merge
  EXPECT_EQ(prof_merge_collinear(p), 0);
  PT2 c{0, 0};
  REGION* r = reg_from_profile(p);
  ASSERT_EQ(reg_rotate(r, &c, GEO_HALF_PI), r);
  EXPECT_NEAR(p->box.xmin, -1, 1e-9);
  EXPECT_NEAR(p->box.ymax, 3, 1e-9);
  EXPECT_EQ(reg_rotate(nullptr, &c, 1), nullptr);
  reg_free(r);
}

// Scallops: n arcs of radius rho whose centres lie on a circle of radius R - rho, each
// bulging outward between cusps on the circle of radius R; their sagitta shrinks as rho
// grows. Counter-clockwise, closed.
PROFILE* scalloped_circle(double R, double rho, int n) {
  std::vector<prof_fx::PV> vs;
  const double step = 2 * GEO_PI / n;
  for (int k = 0; k < n; ++k) {
    const double t = k * step;
    // The cusp angle seen from an arc's centre, half the arc's sweep.
    const double half_chord = R * std::sin(step / 2);
    const double sweep = 2 * std::asin(std::min(1.0, half_chord / rho));
    vs.push_back({R * std::cos(t), R * std::sin(t), std::tan(sweep / 4)});
  }
  return poly_profile(vs);
}

TEST(LoopUtilities, MergeWithinATolerance) {
  struct Case {
    const char* name;
    PROFILE* (*make)();
    double tol;
    int elements;  // after the merge
  } cases[] = {
      // each scallop lies up to 3.9e-4 off the circle through the cusps: merged into arcs of
      // at most half a turn
      {"fine scallops merge", [] { return scalloped_circle(50, 40, 400); }, 5e-4, 3},
      {"coarse scallops stay", [] { return scalloped_circle(50, 40, 400); }, 1e-6, 400},
      {"collinear lines merge", [] { return poly_profile({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}); },
       1e-6, 4},
      {"square keeps its corners", [] { return rect(0, 0, 10, 10); }, 1e-3, 4},
      {"slot keeps its arcs", [] { return slot(0, 0, 2, 1); }, 1e-3, 4},
      // a bend of 0.01 over 2: beyond the tolerance
      {"shallow bend stays", [] { return poly_profile({{0, 0, 0}, {1, -0.01, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}); },
       1e-3, 5},
  };
  for (const Case& c : cases) {
    PROFILE* p = c.make();
    PROFILE* before = prof_copy_range(p, nullptr, nullptr);
    const int n0 = dml_count(p->elements);
    // The merged copy is the profile merged in place, or null when nothing merges.
    PROFILE* copy = prof_merged_copy(p, c.tol);
    EXPECT_EQ(dml_count(p->elements), n0) << c.name;
    EXPECT_EQ(copy != nullptr, c.elements < n0) << c.name;
    EXPECT_EQ(prof_merge_within(p, c.tol), n0 - c.elements) << c.name;
    EXPECT_EQ(dml_count(p->elements), c.elements) << c.name;
    if (copy) {
      EXPECT_EQ(dml_count(copy->elements), c.elements) << c.name;
      EXPECT_EQ(prof_area(copy), prof_area(p)) << c.name;
      EXPECT_EQ(copy->closed, p->closed) << c.name;
    }
    prof_free(copy);
    EXPECT_TRUE(prof_update_closed(p)) << c.name;
    double length = 0;
    for (PROF_ELEM* e : elems(before)) length += prof_elem_length(e, nullptr, nullptr);
    EXPECT_NEAR(prof_area(p), prof_area(before), c.tol * length) << c.name;
    // Every vertex of the input lies within the tolerance of the result.
    for (PROF_ELEM* e : elems(before)) {
      PT2 v, foot;
      PROF_POS pos;
      prof_elem_start(e, &v);
      ASSERT_TRUE(prof_closest(p, &v, 1, &pos, &foot)) << c.name;
      EXPECT_LE(pt2_dist(&v, &foot), c.tol * (1 + 1e-9)) << c.name;
    }
    prof_free(before);
    prof_free(p);
  }
  // Side marks and links keep their elements apart.
  PROFILE* p = poly_profile({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
  elems(p)[0]->flags = PELEM_SIDE_A;
  EXPECT_EQ(prof_merge_within(p, 1e-3), 0);
  elems(p)[0]->flags = 0;
  elems(p)[0]->join_class = JOIN_LINK;
  EXPECT_EQ(prof_merge_within(p, 1e-3), 0);
  prof_free(p);
}

// A merge that removes nothing leaves nothing for a smaller tolerance either (the spiral's
// step offsets skip their own merge of a level its level merge left unchanged): scallops
// and fine polygons on both sides of each tolerance.
TEST(LoopUtilities, WhatMergesNothingWithinAToleranceMergesNothingWithinLess) {
  std::vector<PROFILE*> family;
  for (int n : {40, 120, 400})
    for (double rho : {10.5, 12.0, 20.0, 40.0, 90.0}) family.push_back(scalloped_circle(10, rho, n));
  for (int n : {60, 300, 1500}) {
    std::vector<prof_fx::PV> vs;
    for (int k = 0; k < n; ++k)
      vs.push_back({10 * std::cos(2 * GEO_PI * k / n), 10 * std::sin(2 * GEO_PI * k / n), 0});
    family.push_back(poly_profile(vs));
  }
  int unchanged = 0, merged = 0;
  for (PROFILE* p : family) {
    for (double tol : {5e-4, 1e-4, 2e-5}) {
      PROFILE* m = prof_copy_range(p, nullptr, nullptr);
      m->closed = p->closed;
      const int removed = prof_merge_within(m, tol);
      prof_free(m);
      (removed ? merged : unchanged) += 1;
      if (removed) continue;
      for (double less : {tol / 2, tol / 10, g_geo_len_tol}) {
        PROFILE* c = prof_merged_copy(p, less);
        EXPECT_EQ(c, nullptr) << dml_count(p->elements) << " elements, " << tol << " then " << less;
        prof_free(c);
      }
    }
    prof_free(p);
  }
  EXPECT_GT(unchanged, 0);
  EXPECT_GT(merged, 0);
}

TEST(LoopBooleans, RunningOutOfMemoryAnywhereFailsCleanly) {
  // Each allocation of a subtraction and of a clip fails in turn: either a result comes back
  // or null, never a crash or a leak (the sanitizer build checks the leaks).
  REGION* a = region1(slot(0, 0, 3, 1));
  REGION* b = region1(rect(1, -2, 2, 2));
  int nulls = 0;
  for (long k = 0;; ++k) {
    g_geo_alloc_fail_countdown = k;
    DML_LIST* out = reg_subtract_pair(a, b, nullptr);
    bool hit = g_geo_alloc_fail_countdown < 0;
    g_geo_alloc_fail_countdown = -1;
    if (!out) ++nulls;
    dml_free_with(out, reg_free_rec);
    if (!hit) break;
  }
  EXPECT_GT(nulls, 0);
  DML_LIST* regions = dml_create();
  dml_append(regions, b);
  PROFILE* loop = static_cast<PROFILE*>(a->profiles->first->record);
  for (long k = 0;; ++k) {
    g_geo_alloc_fail_countdown = k;
    DML_LIST* out = loop_clip_regions(loop, regions, nullptr);
    bool hit = g_geo_alloc_fail_countdown < 0;
    g_geo_alloc_fail_countdown = -1;
    dml_free_with(out, prof_free_rec);
    pxi_clear_region(b);
    pxi_clear_profile(loop);
    if (!hit) break;
  }
  dml_free_with(regions, reg_free_rec);
  reg_free(a);
}
