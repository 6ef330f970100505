// Loose curves to regions over the plate and simple regions, and properties of profiles
// and regions over random inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "geometry/prof_analysis.h"
#include "geometry/prof_chain.h"
#include "loose_curves.h"
#include "prof_fixtures.h"

using namespace loose_fx;
using namespace prof_fx;

namespace {

std::string region_file(const std::string& name) {
  return std::string(MC_TEST_DATA) + "/regions/" + name;
}

// Each call reads the file again and builds fresh curves, because the tests below shuffle the list
// in place and could not reuse it for another seed.
DML_LIST* region_curves(const std::string& name, double dx = 0, double dy = 0) {
  DML_LIST* curves = dml_create();
  append_loop_curves(read_loops(region_file(name + ".txt")), dx, dy, curves);
  return curves;
}

// The region of a name, built as it is stored (outer counter-clockwise, islands clockwise).
REGION* stored_region(const std::string& name) {
  DML_LIST* profiles = dml_create();
  for (const auto& v : read_loops(region_file(name + ".txt"))) {
    std::vector<PV> vs;
    // A loop is a flat run of x, y, bulge triples. The bound i + 2 < size drops an incomplete
    // triple at the end: 7 numbers give two vertices.
    for (size_t i = 0; i + 2 < v.size(); i += 3) vs.push_back({v[i], v[i + 1], v[i + 2]});
    dml_append(profiles, poly_profile(vs));
  }
  return reg_new(profiles);
}

}  // namespace

TEST(ProfRegions, LooseCurvesGiveBackTheRegions) {
  for (const char* name : {"plate", "simple"}) {
    SCOPED_TRACE(name);
    std::vector<double> areas = read_areas(region_file("areas.txt"), name);
    // Stops here when fewer than three areas were read, since the comparison would then say little
    // about islands.
    ASSERT_GT(areas.size(), 2u);
    for (unsigned seed : {1u, 2u, 3u}) {
      DML_LIST* curves = region_curves(name);
      ASSERT_GT(dml_count(curves), 5);
      shuffle_and_reverse(curves, seed);
      // The braces hold the expected outcome: one region, its loop areas and the tolerance on
      // them.
      check_regions(curves, 1e-5, {1, areas, 1e-9});
      dml_free(curves);
    }
  }
  // Two plates side by side: two regions of 21 loops each.
  std::vector<double> one = read_areas(region_file("areas.txt"), "plate"), two = one;
  // Shifting a plate leaves its areas unchanged, so the expected list is the single plate's list
  // twice.
  two.insert(two.end(), one.begin(), one.end());
  DML_LIST* curves = region_curves("plate");
  append_loop_curves(read_loops(region_file("plate.txt")), 310, 0, curves);
  shuffle_and_reverse(curves, 7);
  check_regions(curves, 1e-5, {2, two, 1e-9});
  dml_free(curves);
}

TEST(ProfRegions, AreaOfRegionIsOuterPlusIslands) {
  REGION* r = stored_region("plate");
  std::vector<double> areas = read_areas(region_file("areas.txt"), "plate");
  // The file's areas are summed with their signs. The first profile is the outer loop, which the
  // split into outer and islands relies on.
  double sum = 0, outer = 0, islands = 0;
  for (double a : areas) sum += a;
  int i = 0;
  for (DML_NODE* n = r->profiles->first; n; n = n->next, ++i) {
    double a = prof_area(static_cast<PROFILE*>(n->record));
    (i == 0 ? outer : islands) += a;
  }
  EXPECT_NEAR(reg_area(r->profiles), sum, 1e-9 * sum);
  EXPECT_NEAR(reg_area(r->profiles), outer + islands, 1e-9 * sum);
  // Islands run clockwise and have negative areas, so adding the signed areas already subtracts
  // the holes.
  EXPECT_LT(islands, 0);
  reg_free(r);
}

namespace {

// A random closed profile: a star-shaped polygon about (cx, cy) whose edges may bulge.
PROFILE* random_loop(std::mt19937& rng, double cx, double cy, double r) {
  std::uniform_real_distribution<double> u(0, 1);
  // Gives 3 to 14 vertices, as u stays below 1.
  int n = 3 + static_cast<int>(u(rng) * 12);
  std::vector<PV> vs;
  for (int i = 0; i < n; ++i) {
    // Each vertex stays in the middle 60% of its own sector, so the angles rise strictly and
    // neighbours are at least 0.4 of a sector apart. The radius lies between r / 2 and r.
    double a = 2 * M_PI * (i + 0.2 + 0.6 * u(rng)) / n, rr = r * (0.5 + 0.5 * u(rng));
    // About 40% of the edges become arcs, with a bulge between -0.15 and 0.15.
    double bulge = u(rng) < 0.4 ? (u(rng) - 0.5) * 0.3 : 0;
    vs.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a), bulge});
  }
  return poly_profile(vs);
}

// Winding number by sampling the boundary densely.
int sampled_winding(const PROFILE* p, const PT2& q) {
  double sum = 0;
  PT2 prev{}, first{};
  bool have = false;
  for (DML_NODE* n = p->elements->first; n; n = n->next) {
    const PROF_ELEM* e = static_cast<PROF_ELEM*>(n->record);
    CURVE_PARM s, f;
    prof_elem_start_parm(e, &s);
    prof_elem_end_parm(e, &f);
    for (int k = 0; k <= 200; ++k) {
      // The parameters run in profile direction, so a reversed element is walked backwards.
      // Otherwise the samples would jump between elements and the sign of the winding would be
      // lost.
      CURVE_PARM t{s.t + (f.t - s.t) * k / 200, 0};
      cv2_parm_piece(e->curve, &t);
      PT2 pt;
      prof_elem_point(e, &t, &pt);
      if (!have) {
        first = pt;
        have = true;
      } else {
        PT2 a{prev.x - q.x, prev.y - q.y}, b{pt.x - q.x, pt.y - q.y};
        sum += std::atan2(pt2_cross(&a, &b), pt2_dot(&a, &b));
      }
      prev = pt;
    }
  }
  // Closes the polygon of samples from the last point back to the first.
  PT2 a{prev.x - q.x, prev.y - q.y}, b{first.x - q.x, first.y - q.y};
  sum += std::atan2(pt2_cross(&a, &b), pt2_dot(&a, &b));
  return static_cast<int>(std::lround(sum / (2 * M_PI)));
}

// Distance from q to the profile: sampled, then refined about each element's best sample.
double sampled_distance(const PROFILE* p, const PT2& q) {
  double best = HUGE_VAL;
  for (DML_NODE* n = p->elements->first; n; n = n->next) {
    const PROF_ELEM* e = static_cast<PROF_ELEM*>(n->record);
    // The curve's own ends are enough here, as distance does not depend on the direction of
    // travel.
    double t0 = e->curve->start.t, t1 = e->curve->end.t;
    auto dist_at = [&](double t) {
      CURVE_PARM c{t, 0};
      cv2_parm_piece(e->curve, &c);
      PT2 pt;
      prof_elem_point(e, &c, &pt);
      return pt2_dist(&pt, &q);
    };
    const int m = 200;
    int k_best = 0;
    for (int k = 0; k <= m; ++k)
      if (dist_at(t0 + (t1 - t0) * k / m) < dist_at(t0 + (t1 - t0) * k_best / m)) k_best = k;
    // Brackets the minimum between the neighbours of the best sample, clamped to the curve: for
    // k_best = 0 the bracket is the first step alone.
    double lo = t0 + (t1 - t0) * std::max(0, k_best - 1) / m,
           hi = t0 + (t1 - t0) * std::min(m, k_best + 1) / m;
    // Each round keeps two thirds of the bracket, so 100 rounds shrink it to rounding level. This
    // relies on the distance having a single minimum inside the bracket.
    for (int it = 0; it < 100; ++it) {
      double a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
      if (dist_at(a) < dist_at(b))
        hi = b;
      else
        lo = a;
    }
    best = std::fmin(best, dist_at((lo + hi) / 2));
  }
  return best;
}

}  // namespace

TEST(ProfRegions, RandomProfileProperties) {
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int round = 0; round < 25; ++round) {
    PROFILE* outer = random_loop(rng, 0, 0, 10);
    PROFILE* island = random_loop(rng, 0, 0, 2);
    // The winding sums below need these directions: the outer loop counts +1 and the island -1.
    prof_set_orientation(outer, 1);
    prof_set_orientation(island, 0);
    // Reversing twice is the identity: same elements, directions, join data and area.
    std::vector<PROF_ELEM*> before = elems(outer);
    std::vector<int> dirs, joins;
    for (PROF_ELEM* e : before) {
      // Random join classes make a misplaced join visible after the two reversals.
      e->join_class = static_cast<int>(rng() % 5);
      dirs.push_back(e->direction);
      joins.push_back(e->join_class);
    }
    double area = prof_area(outer);
    prof_reverse(outer);
    EXPECT_NEAR(prof_area(outer), -area, 1e-9 * std::fabs(area));
    prof_reverse(outer);
    EXPECT_EQ(elems(outer), before);
    for (size_t i = 0; i < before.size(); ++i) {
      EXPECT_EQ(before[i]->direction, dirs[i]);
      EXPECT_EQ(before[i]->join_class, joins[i]);
    }
    // The loops are still read through their own pointers below, so reg_free has to wait until the
    // end of the round.
    REGION* r = region_of({outer, island});
    EXPECT_NEAR(reg_area(r->profiles), prof_area(outer) + prof_area(island), 1e-9);
    for (int k = 0; k < 30; ++k) {
      // The square reaches to 12 while the vertices stay within 10 of the centre, so points fall
      // on both sides.
      PT2 q{12 * u(rng), 12 * u(rng)};
      double dist = sampled_distance(outer, q);
      PT2 foot;
      PROF_POS pos;
      ASSERT_EQ(prof_closest(outer, &q, 1, &pos, &foot), 1);
      double found = pt2_dist(&q, &foot);
      EXPECT_NEAR(found, dist, 1e-5);
      // On or near a boundary the side is ambiguous and the sampled winding unreliable. The
      // distance check above has already run for such points.
      if (std::fmin(dist, sampled_distance(island, q)) < 1e-3) continue;
      // Between the loops the sum is 1 + 0, inside the island 1 - 1 = 0. Any sum other than 0
      // counts as the left side.
      int w = sampled_winding(outer, q) + sampled_winding(island, q);
      EXPECT_EQ(reg_point_side(r, &q), w != 0 ? SIDE_LEFT : SIDE_RIGHT) << q.x << "," << q.y;
      EXPECT_EQ(prof_inside(outer, &q), sampled_winding(outer, q) ? SIDE_LEFT : SIDE_RIGHT);
    }
    reg_free(r);
  }
}
