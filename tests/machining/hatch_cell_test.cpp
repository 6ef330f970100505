// Hatching and cell decomposition: line positions, crossing counts, cleaning at vertices
// and tangents, refusals; cells of a rectangle, a rectangle with an island, a U shape.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "geometry/prof_analysis.h"
#include "machining/cell.h"
#include "machining/hatch.h"
#include "tests/geometry/prof_fixtures.h"

using namespace prof_fx;

namespace {

// Crossings grouped by line (by the along-normal coordinate), in hit order.
std::vector<std::vector<PT2>> by_line(const HATCH_HITS* h, double angle) {
  std::vector<std::vector<PT2>> lines;
  double c = std::cos(angle), s = std::sin(angle), last = 0;
  for (int i = 0; i < h->n; ++i) {
    double w = s * h->pts[i].x - c * h->pts[i].y;
    if (lines.empty() || std::fabs(w - last) > 1e-7) lines.emplace_back();
    lines.back().push_back(h->pts[i]);
    last = w;
  }
  return lines;
}

// A horizontal line crosses a cell at most twice.
int max_crossings(PROFILE* cell) {
  int worst = 0;
  prof_update_box(cell);
  for (double y = cell->box.ymin + 0.013; y < cell->box.ymax; y += 0.137) {
    PT2 ref{0, y};
    HATCH_HITS* h = hatch_region(cell, &ref, 1e3, 0);
    if (h) worst = std::max(worst, h->n);
    hatch_hits_free(h);
  }
  return worst;
}

}  // namespace

TEST(Hatch, UnitSquareAtQuarterSpacing) {
  PROFILE* sq = rect(0, 0, 1, 1);
  HATCH_HITS* h = hatch_region(sq, nullptr, 0.25, 0);
  ASSERT_NE(h, nullptr);
  auto lines = by_line(h, 0);
  ASSERT_EQ(lines.size(), 3u);  // y = 0 and y = 1 run along the edges and are dropped
  for (size_t k = 0; k < 3; ++k) {
    ASSERT_EQ(lines[k].size(), 2u);
    EXPECT_NEAR(lines[k][0].y, 0.25 * (k + 1), 1e-12);
    EXPECT_NEAR(lines[k][0].x, 0, 1e-12);
    EXPECT_NEAR(lines[k][1].x, 1, 1e-12);
  }
  hatch_hits_free(h);
  prof_free(sq);
}

TEST(Hatch, CircleTangentsAndVertexLines) {
  struct Case {
    const char* name;
    PROFILE* p;
    double s, angle;
    std::vector<int> counts;  // crossings per non-empty line
  };
  std::vector<Case> cases = {
      {"circle r1 at 0.5", circle_profile(0, 0, 1), 0.5, 0, {2, 2, 2}},
      // a diamond: the lines through the side vertices keep no single crossing
      {"diamond", poly_profile({{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}}), 0.5, 0, {2, 2, 2}},
      {"square at 45 deg", rect(0, 0, 1, 1), std::sqrt(0.5) / 2, M_PI / 4, {2, 2, 2}},
      {"circle at 30 deg", circle_profile(3, 4, 2), 0.7, M_PI / 6, {2, 2, 2, 2, 2}},
  };
  for (Case& c : cases) {
    HATCH_HITS* h = hatch_region(c.p, nullptr, c.s, c.angle);
    ASSERT_NE(h, nullptr) << c.name;
    std::vector<int> got;
    for (auto& l : by_line(h, c.angle)) got.push_back(static_cast<int>(l.size()));
    EXPECT_EQ(got, c.counts) << c.name;
    // every crossing lies on the profile
    for (int i = 0; i < h->n; ++i) {
      PROF_POS pos;
      PT2 foot;
      ASSERT_TRUE(prof_closest(c.p, &h->pts[i], 1, &pos, &foot));
      EXPECT_LT(pt2_dist(&foot, &h->pts[i]), 1e-9) << c.name;
    }
    hatch_hits_free(h);
    prof_free(c.p);
  }
}

TEST(Hatch, LinesStayOnTheirFamilyWhateverTheBox) {
  PROFILE* a = rect(0, 0, 10, 10);
  PROFILE* b = rect(0, 3.1, 10, 7.7);
  PT2 ref{0, 0.05};
  HATCH_HITS* ha = hatch_region(a, &ref, 0.3, 0);
  HATCH_HITS* hb = hatch_region(b, &ref, 0.3, 0);
  ASSERT_TRUE(ha && hb);
  for (int i = 0; i < hb->n; ++i) {
    double m = (hb->pts[i].y - 0.05) / 0.3;
    EXPECT_NEAR(m, std::round(m), 1e-9);
  }
  for (int i = 0; i < ha->n; ++i) {
    double m = (ha->pts[i].y - 0.05) / 0.3;
    EXPECT_NEAR(m, std::round(m), 1e-9);
  }
  hatch_hits_reverse(hb);
  EXPECT_GT(hb->pts[0].y, hb->pts[hb->n - 1].y);
  hatch_hits_free(ha);
  hatch_hits_free(hb);
  prof_free(a);
  prof_free(b);
}

TEST(Hatch, RefusesSpacingsThatCannotEnd) {
  PROFILE* sq = rect(0, 0, 1, 1);
  for (double s : {0.0, -0.25, std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN(), 1e-300})
    EXPECT_EQ(hatch_region(sq, nullptr, s, 0), nullptr) << s;
  EXPECT_EQ(hatch_region(sq, nullptr, 0.25, std::numeric_limits<double>::quiet_NaN()), nullptr);
  prof_free(sq);
}

TEST(Cells, Decompositions) {
  const double kQuarter = std::tan(M_PI / 8);  // bulge of a quarter circle
  // Round islands of quarter arcs touching at (5, 6), the lower one reaching y = 0.
  auto lower_island = [&] {
    return poly_profile({{8, 3, kQuarter}, {5, 6, kQuarter}, {2, 3, kQuarter}, {5, 0, kQuarter}});
  };
  auto upper_island = [&] {
    return poly_profile({{7, 8, kQuarter}, {5, 10, kQuarter}, {3, 8, kQuarter}, {5, 6, kQuarter}});
  };
  struct Case {
    const char* name;
    REGION* r;
    int cells;
  };
  std::vector<Case> cases = {
      {"rectangle", region_of({rect(0, 0, 10, 6)}), 1},
      {"rectangle with round island", region_of({rect(0, 0, 10, 6), circle_profile(5, 3, 1)}), 4},
      {"U opening upward",
       region_of({poly_profile({{0, 0, 0},
                                {9, 0, 0},
                                {9, 6, 0},
                                {6, 6, 0},
                                {6, 2, 0},
                                {3, 2, 0},
                                {3, 6, 0},
                                {0, 6, 0}})}),
       3},
      // An island touching the boundary at its bottom, split there: the cells pass from one
      // to the other at the touch rather than one of them enclosing the island's lower half.
      {"island touching the boundary at its bottom, split there",
       region_of({rect(0, 0, 10, 8), lower_island()}), 3},
      // Stacked islands, the lower touching the boundary at its bottom: the touches join
      // them to the boundary, and the cells pass from one profile to the next at each.
      {"stacked islands, the lower touching the boundary at its bottom",
       region_of({rect(0, 0, 10, 12), lower_island(), upper_island()}), 4},
      // A chain of touches from the boundary round to it cuts the region in two: refused.
      {"stacked islands touching the boundary at the bottom and the top",
       region_of({rect(0, 0, 10, 10), lower_island(), upper_island()}), 0},
      {"two islands side by side (the tangent cut joins them)",
       region_of({rect(0, 0, 20, 8), circle_profile(6, 4, 2), circle_profile(14, 4, 2)}), 5},
      // No cut reaches an island touching the outer boundary at its bottom and top: refused
      // (0) rather than cells that leave the island out.
      {"island touching the boundary at its extremes, split there",
       region_of({rect(0, 0, 10, 6), lower_island()}), 0},
  };
  for (Case& c : cases) {
    prof_set_orientation(static_cast<PROFILE*>(c.r->profiles->first->record), 1);
    for (DML_NODE* n = c.r->profiles->first->next; n; n = n->next)
      prof_set_orientation(static_cast<PROFILE*>(n->record), 0);
    double area = reg_area(c.r->profiles);
    bool ring = true;
    DML_LIST* cells = cell_split_regions(c.r, 0, 0, nullptr, &ring);
    EXPECT_EQ(ring, c.cells == 0) << c.name;  // every refusal here is for a ring
    if (c.cells == 0) {
      EXPECT_EQ(cells, nullptr) << c.name;
      reg_free(c.r);
      continue;
    }
    ASSERT_NE(cells, nullptr) << c.name;
    EXPECT_EQ(dml_count(cells), c.cells) << c.name;
    double sum = 0;
    for (DML_NODE* n = cells->first; n; n = n->next) {
      PROFILE* cell = static_cast<PROFILE*>(n->record);
      EXPECT_GT(prof_area(cell), 0) << c.name;
      sum += prof_area(cell);
      EXPECT_LE(max_crossings(cell), 2) << c.name;
    }
    EXPECT_NEAR(sum, area, 1e-6) << c.name;
    dml_free_with(cells, prof_free_rec);
    reg_free(c.r);
  }
}
