// Region offsets against Clipper on the same regions linearised at 1 micrometre: the same
// loops, areas within the linearisation error, and every point of ours on Clipper's boundary.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "clipper_peer.h"
#include "geometry/prof_analysis.h"
#include "geometry/prof_offset.h"
#include "offset_check.h"

namespace {

using clip_peer::Loop;
constexpr double kTol = 2e-3;  // 2 micrometres

struct NamedRegion {
  std::string name;
  std::vector<Loop> loops;
  std::vector<double> dists;
};

// Segments of Clipper's result in a grid of cells for nearest-distance queries.
class SegIndex {
 public:
  explicit SegIndex(const ClipperLib::Paths& paths, double cell = 1.0) : cell_(cell) {
    for (const auto& p : paths)
      for (size_t i = 0; i < p.size(); ++i) {
        const auto& a = p[i];
        const auto& b = p[(i + 1) % p.size()];
        Seg s{a.X / clip_peer::kScale, a.Y / clip_peer::kScale, b.X / clip_peer::kScale,
              b.Y / clip_peer::kScale};
        segs_.push_back(s);
        int id = static_cast<int>(segs_.size()) - 1;
        for (long cx = key(std::min(s.ax, s.bx) - kTol); cx <= key(std::max(s.ax, s.bx) + kTol); ++cx)
          for (long cy = key(std::min(s.ay, s.by) - kTol); cy <= key(std::max(s.ay, s.by) + kTol); ++cy)
            grid_[{cx, cy}].push_back(id);
      }
  }
  // Distance to the nearest segment, or a large value when none lies within the cell.
  double dist(double x, double y) const {
    auto it = grid_.find({key(x), key(y)});
    double best = 1e9;
    if (it == grid_.end()) return best;
    for (int id : it->second) {
      const Seg& s = segs_[id];
      double vx = s.bx - s.ax, vy = s.by - s.ay, wx = x - s.ax, wy = y - s.ay;
      double l2 = vx * vx + vy * vy;
      double t = l2 > 0 ? std::clamp((wx * vx + wy * vy) / l2, 0.0, 1.0) : 0;
      best = std::min(best, std::hypot(wx - t * vx, wy - t * vy));
    }
    return best;
  }

 private:
  struct Seg {
    double ax, ay, bx, by;
  };
  long key(double v) const { return static_cast<long>(std::floor(v / cell_)); }
  double cell_;
  std::vector<Seg> segs_;
  std::map<std::pair<long, long>, std::vector<int>> grid_;
};

double perimeter(const PROFILE* p) {
  double s = 0;
  for (DML_NODE* n = p->elements->first; n; n = n->next)
    s += prof_elem_length(static_cast<PROF_ELEM*>(n->record), nullptr, nullptr);
  return s;
}

// Largest distance from points along our loop to Clipper's boundary.
double max_dev(const PROFILE* p, const SegIndex& idx) {
  double worst = 0;
  for (DML_NODE* n = p->elements->first; n; n = n->next) {
    auto* e = static_cast<PROF_ELEM*>(n->record);
    CURVE_PARM s, t;
    prof_elem_start_parm(e, &s);
    prof_elem_end_parm(e, &t);
    int k = std::max(2, static_cast<int>(prof_elem_length(e, nullptr, nullptr) / 0.05));
    for (int i = 0; i <= k; ++i) {
      CURVE_PARM q{s.t + (t.t - s.t) * i / k, 0};
      cv2_parm_piece(e->curve, &q);
      PT2 pt;
      if (!prof_elem_point(e, &q, &pt)) continue;
      worst = std::max(worst, idx.dist(pt.x, pt.y));
    }
  }
  return worst;
}

std::vector<NamedRegion> regions() {
  using namespace clip_peer;
  std::vector<NamedRegion> v;
  std::string dir = std::string(MC_TEST_DATA) + "/regions/";
  v.push_back({"plate", read_loops(dir + "plate.txt"), {-3, -5.4, -12.6, -30, -61, 1, 3.7}});
  v.push_back({"simple", read_loops(dir + "simple.txt"), {-1, -4, -9.5, -14.5, -40, 2, 9}});
  v.push_back({"rounded slots",
               {slot(0, 0, 40, 12), reversed(slot(8, 0, 8, 4)), reversed(slot(24, 0, 8, 4))},
               {-0.5, -1.9, -2.1, -3.1, -5.9, -7, 1, 3}});
  v.push_back({"star", {star(0, 0, 20, 8, 7)}, {-0.7, -2.5, -5, -7.7, 1, 2.5}});
  // teeth 2 wide: inward by 1.2 and more they vanish, leaving the bar
  v.push_back({"comb", {comb(6, 2, 5, 6)}, {-0.5, -0.9, -1.2, -2, -2.4, -2.55, -2.7, 1.2, 2.6}});
  v.push_back({"circle with islands near the wall",
               {circle(0, 0, 30), circle(0, 25, 3, false), circle(25.5, 0, 3.5, false),
                circle(-8, -8, 5, false)},
               {-0.4, -0.8, -1.5, -3, -6, -10, 2}});
  // gears offset inward nearly to their centre: one small disc, bounded by a ring of
  // scallops far below the tolerance whose stretches pass the point tests both ways round
  // every junction (the ring was linked twice, or lost where a closest point fell on a corner)
  v.push_back({"gear of 120 teeth, radii 100 and 97", {gear(120, 100, 3)}, {-96.99}});
  v.push_back({"gear of 120 teeth, radii 10 and 9.7", {gear(120, 10, 0.3)}, {-9.69}});
  // a square with one rounded corner whose left edge bows slightly: the join between the
  // fillet and that edge turns by a few hundredths of a radian
  for (double b : {-0.01, -0.003, -0.001, -0.0005, -1e-5, 0.01})
    v.push_back({"rounded corner, edge bulge " + std::to_string(b),
                 {{{0, 2, std::tan(M_PI / 8)}, {2, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 20, b}}},
                 {-0.5, -1, -2, 1}});
  return v;
}

TEST(OffsetVsClipper, EveryRegionInwardAndOutward) {
  for (const NamedRegion& nr : regions()) {
    ClipperLib::Paths lin = clip_peer::linearise(nr.loops);
    for (double x : nr.dists) {
      SCOPED_TRACE(nr.name + " by " + std::to_string(x));
      REGION* r = clip_peer::make_region(nr.loops);
      DML_LIST* out = reg_offset(r, x, nullptr, nullptr);
      EXPECT_NE(out, nullptr);
      if (!out) {
        reg_free(r);
        continue;
      }
      EXPECT_EQ(ofs_check::regions_fault(out), "");
      ClipperLib::Paths peer = clip_peer::offset(lin, x);
      std::vector<const PROFILE*> ours;
      for (DML_NODE* n = out->first; n; n = n->next)
        for (DML_NODE* m = static_cast<REGION*>(n->record)->profiles->first; m; m = m->next)
          ours.push_back(static_cast<const PROFILE*>(m->record));
      EXPECT_EQ(ours.size(), peer.size());
      std::vector<double> areas;
      for (const auto& p : peer) areas.push_back(ClipperLib::Area(p) / (clip_peer::kScale * clip_peer::kScale));
      SegIndex idx(peer);
      for (const PROFILE* p : ours) {
        double a = prof_area(p), best = 1e300;
        for (double b : areas) best = std::min(best, std::fabs(a - b));
        EXPECT_LE(best, perimeter(p) * kTol) << "area " << a;
        EXPECT_LE(max_dev(p, idx), kTol) << "area " << a;
      }
      dml_free_with(out, reg_free_rec);
      reg_free(r);
    }
  }
}

// The plate level by level after the tool radius until nothing is left.
TEST(OffsetVsClipper, PlateLevelsToExhaustion) {
  std::vector<Loop> loops = clip_peer::read_loops(std::string(MC_TEST_DATA) + "/regions/plate.txt");
  REGION* r = clip_peer::make_region(loops);
  DML_LIST* level = reg_offset(r, -3, nullptr, nullptr);
  double prev = reg_area(r->profiles);
  int count = 0;
  while (level && level->count) {
    SCOPED_TRACE("level " + std::to_string(count));
    EXPECT_EQ(ofs_check::regions_fault(level), "");
    double area = 0;
    for (DML_NODE* n = level->first; n; n = n->next)
      area += reg_area(static_cast<REGION*>(n->record)->profiles);
    EXPECT_LT(area, prev);
    prev = area;
    ++count;
    DML_LIST* next = reg_list_offset(level, -2.4, nullptr, nullptr);
    dml_free_with(level, reg_free_rec);
    level = next;
    ASSERT_LT(count, 100);
  }
  ASSERT_NE(level, nullptr);
  dml_free(level);
  EXPECT_GE(count, 35);
  EXPECT_LE(count, 45);
  reg_free(r);
}

}  // namespace
