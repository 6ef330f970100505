// Surface of revolution cut into a height map: a spherical bowl and dome of radius 1.5
// about the origin, turned about an axis along X or Y, with a ball-end mill of radius 0.2
// whose tip runs the section arcs. The raster points are those of the silhouette circle
// offset by the tool radius (towards the axis for the bowl, away from it for the dome), so
// the ball rolls on the sphere at every station.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "machining/surfrev.h"
#include "tests/machining/golden_nc.h"
#include "tests/support/cut_check.h"

namespace {

constexpr double kRho = 1.5, kTool = 0.2;

struct Bowl {
  int axis;  // 0 along X, 1 along Y
  int convex;
  double step;  // along the axis
  double finish = 0;
  int rough = 0;
  double k = 1;  // scale: 25 for the same job in millimetres

  // Raster points of the offset silhouette, from one end of the axis span to the other.
  std::vector<PT2> points() const {
    const double r = convex ? kRho + kTool : kRho - kTool;
    std::vector<PT2> pts;
    const int n = static_cast<int>(std::floor(2 * r / step));
    for (int i = 0; i <= n + 1; ++i) {
      const double s = std::min(-r + i * step, r);
      const double across = std::sqrt(std::max(0.0, r * r - s * s));
      pts.push_back(axis == 0 ? PT2{k * s, k * across} : PT2{k * across, k * s});
      if (s == r) break;
    }
    return pts;
  }
  TP_DATA job() const {
    TP_DATA tp;
    tp_data_init(&tp);
    tp.tp_type = OP_SURFREV;
    std::snprintf(tp.Name, sizeof tp.Name, "%s", "Surface of Revolution");
    tp.tool_id = 1;
    tp.tool_rad = k * kTool;
    tp.rapid_depth = k * 2;
    tp.initial_depth = convex ? k * 1.7 : 0;
    tp.xy_stepsize = k * step;
    tp.z_stepsize = k * 0.5;
    tp.z_finish_amt = k * finish;
    tp.linear_rate = k == 1 ? 20 : 500;
    tp.plunge_rate = k == 1 ? 10 : 250;
    tp.speed = 4000;
    tp.rough = rough;
    tp.surface_side = convex;
    tp.centerline = {{0, 0, 0}, axis, 1};
    return tp;
  }
  // The cuts of the raster points into lists.
  int cut(DML_LIST* lists) const {
    std::vector<PT2> pts = points();
    DML_LIST* list = dml_create();
    for (PT2& p : pts) dml_append(list, &p);
    const TP_DATA tp = job();
    const int r = gen_surfrev_cuts(list, &tp, lists);
    dml_free(list);
    return r;
  }
  // The whole operation from the chain: the sphere's silhouette half circle beside the
  // axis, offset by the generator itself.
  int cut_chain(DML_LIST* lists) const {
    OP_GROUP chain{};
    chain.profile = prof_new(nullptr, nullptr);
    const double r = k * kRho;
    const PT2 s = axis == 0 ? PT2{-r, 0} : PT2{0, -r}, e = axis == 0 ? PT2{r, 0} : PT2{0, r};
    prof_add_curve(chain.profile, cv2_new_arc_bulge(&s, &e, axis == 0 ? -1 : 1), 1, JOIN_NONE, 1);
    chain.start = {s.x, s.y, 0};
    chain.end = {e.x, e.y, 0};
    const TP_DATA tp = job();
    const int res = gen_surfrev_toolpath(&chain, &tp, lists);
    op_group_release(&chain);
    return res;
  }
  CutSurfaceInput input() const {
    CutSurfaceInput sp;
    sp.grid = {-1.04, -1.04, 1.04, 1.04};
    sp.cell = 0.02;
    sp.stock_top = convex ? 1.7 : 0;
    sp.tool_radius = kTool;
    sp.ball_end = 1;
    sp.finish = finish;
    const int cv = convex;
    sp.surface = [cv](double x, double y) {
      const double d = std::sqrt(std::max(0.0, kRho * kRho - x * x - y * y));
      return cv ? d : -d;
    };
    sp.area = {cut_loop_circle({0, 0}, 1.0)};  // slopes up to 42 degrees
    return sp;
  }
};

TEST(SurfrevCut, BallRollsOnTheSphereAndCuspsStayWithinTheStepover) {
  const Bowl cases[] = {
      {0, 0, 0.1},           // bowl, arcs in YZ
      {1, 1, 0.1},           // dome, arcs in XZ
      {1, 0, 0.1, 0.02, 1},  // a finish amount, roughing first
  };
  const double cos_edge = std::sqrt(1 - 1.0 / (kRho * kRho));
  for (const Bowl& b : cases) {
    SCOPED_TRACE(testing::Message() << "axis " << b.axis << " convex " << b.convex << " step "
                                    << b.step << " finish " << b.finish << " rough " << b.rough);
    DML_LIST* lists = tp_lists_new();
    ASSERT_EQ(b.cut(lists), 1);
    CutSurfaceResult res;
    ASSERT_EQ(cut_check_surface(b.input(), lists, &res), 1) << res.error;
    EXPECT_EQ(res.unsupported, 0);
    EXPECT_LT(res.arc_gap, 1e-9);
    EXPECT_LE(res.gouge, 1e-6) << cut_surface_text(res);
    // Stations lie a step apart in plan, further apart along the slope.
    const double half = b.step / cos_edge / 2;
    const double cusp = kTool - std::sqrt(kTool * kTool - half * half);
    EXPECT_LE(res.scallop, (cusp + b.finish) / cos_edge + 1e-4) << cut_surface_text(res);
    EXPECT_EQ(res.rapids_in_material, 0) << cut_surface_text(res);
    EXPECT_TRUE(cut_ends_retracted(res)) << cut_surface_text(res);
    tp_lists_free(lists);
  }
}

TEST(SurfrevCut, WholeOperationFromTheChain) {
  for (int axis : {0, 1}) {
    {
      const int convex = axis;  // a bowl about X, a dome about Y
      SCOPED_TRACE(testing::Message() << "axis " << axis << " convex " << convex);
      const Bowl b{axis, convex, 0.1};
      DML_LIST* lists = tp_lists_new();
      ASSERT_EQ(b.cut_chain(lists), 1);
      CutSurfaceResult res;
      ASSERT_EQ(cut_check_surface(b.input(), lists, &res), 1) << res.error;
      EXPECT_LE(res.gouge, 1e-6) << cut_surface_text(res);
      EXPECT_LE(res.scallop, 0.02) << cut_surface_text(res);
      EXPECT_LT(res.arc_gap, 1e-9);
      EXPECT_TRUE(cut_ends_retracted(res)) << cut_surface_text(res);
      tp_lists_free(lists);
    }
  }
}

// Bowls whose half profile (above an axis along X) meets the axis, cut from the chain with
// the height-map check: near the axis the profile offset by the ball's radius crosses it,
// and the ball's centre must not go beyond it.
struct AxisBowl {
  const char* name;
  std::vector<CutSeg> chain;  // the open chain: vertices and bulges, the last bulge unused
  double axis_y, ball, step, cell;
  std::function<double(double)> radius;  // the profile's distance from the axis at x
  BOX2 grid;
  // Cusps are measured where the section slopes at most 45 degrees across the axis: from
  // reach_from to end_from, where the profile slopes at most 30 degrees along it (the tip
  // the ball cannot reach into, and the valley where the cone meets the flat, lie before),
  // and beyond end_from, the end meeting the axis steeply.
  double reach_from, end_from;
};

OP_GROUP open_chain(const std::vector<CutSeg>& segs) {
  OP_GROUP chain{};
  chain.profile = prof_new(nullptr, nullptr);
  for (size_t i = 0; i + 1 < segs.size(); ++i)
    prof_add_curve(chain.profile, cv2_new_arc_bulge(&segs[i].p, &segs[i + 1].p, segs[i].bulge), 1,
                   JOIN_NONE, 1);
  chain.start = {segs.front().p.x, segs.front().p.y, 0};
  chain.end = {segs.back().p.x, segs.back().p.y, 0};
  chain.plane = OPG_PLANE_XY;
  return chain;
}

// The part of the bowl from x0 to x1 where the section slopes at most 45 degrees.
CutLoop gentle_part(const AxisBowl& c, double x0, double x1) {
  const int n = 64;
  CutLoop loop;
  for (int i = 0; i <= 2 * n + 1; ++i) {
    const bool upper = i <= n;
    const double x = upper ? x1 - (x1 - x0) * i / n : x0 + (x1 - x0) * (i - n - 1) / n;
    const double w = std::sqrt(0.5) * std::max(0.0, c.radius(x));
    loop.segs.push_back({{x, upper ? c.axis_y + w : c.axis_y - w}, 0});
  }
  return loop;
}

TEST(SurfrevCut, BallStaysOutOfTheTipsWhereTheProfileMeetsTheAxis) {
  const double sample_bulge = -std::tan(std::asin(1.5 / 1.525) / 2);
  const AxisBowl cases[] = {
      // A cone tip at X10, a flat, a quarter circle down to the axis at X70 (millimetres):
      // the ball's centre beyond the axis gouged 4.8 into the cone.
      {"cone tip and quarter circle",
       {{{10, 40}, 0}, {{25, 55}, 0}, {{55, 55}, -std::tan(GEO_HALF_PI / 4)}, {{70, 40}, 0}},
       40, 3, 1, 1,
       [](double x) {
         if (x < 10 || x > 70) return -1.0;
         if (x < 25) return x - 10;
         if (x < 55) return 15.0;
         return std::sqrt(225 - (x - 55) * (x - 55));
       },
       {8, 22, 72, 58}, 28, 58},
      // The shipped surface sample's section: an arc meeting the X axis steeply at both
      // ends, with a quarter-inch ball (gouged 0.053 at both ends).
      {"the surface sample's arc",
       {{{0.5, 0}, sample_bulge}, {{3.5, 0}, 0}},
       0, 0.125, 0.05, 0.05,
       [](double x) { return -0.275 + std::sqrt(std::max(0.0, 1.525 * 1.525 - (x - 2) * (x - 2))); },
       {0.4, -1.3, 3.6, 1.3}, 1.24, 2.76},
  };
  for (const AxisBowl& c : cases) {
    SCOPED_TRACE(c.name);
    TP_DATA tp;
    tp_data_init(&tp);
    tp.tp_type = OP_SURFREV;
    tp.tool_rad = c.ball;
    tp.rapid_depth = 5 * c.ball;
    tp.initial_depth = 0;
    tp.xy_stepsize = c.step;
    tp.z_stepsize = c.ball;
    tp.surface_side = 0;
    tp.centerline = {{0, c.axis_y, 0}, 0, 1};
    OP_GROUP chain = open_chain(c.chain);
    DML_LIST* lists = tp_lists_new();
    ASSERT_EQ(gen_surfrev_toolpath(&chain, &tp, lists), 1);
    op_group_release(&chain);
    CutSurfaceInput sp;
    sp.grid = c.grid;
    sp.cell = c.cell;
    sp.tool_radius = c.ball;
    sp.ball_end = 1;
    const double y0 = c.axis_y;
    const auto radius = c.radius;
    sp.surface = [radius, y0](double x, double y) {
      const double r = radius(x), d = y - y0;
      return r > std::fabs(d) ? -std::sqrt(r * r - d * d) : 0.0;
    };
    CutSurfaceResult res;
    ASSERT_EQ(cut_check_surface(sp, lists, &res), 1) << res.error;
    EXPECT_EQ(res.unsupported, 0);
    EXPECT_LE(res.gouge, 1e-3) << cut_surface_text(res);
    EXPECT_TRUE(cut_ends_retracted(res)) << cut_surface_text(res);
    // The cusps of the step on the slopes measured (stations a step apart in plan lie up to
    // step / cos 30 apart on the profile); the end, steep along the axis as well, within a
    // quarter of the ball's radius: it is cut at the last station, on the axis, and at
    // stations a step apart next to it (it stood 4.6 uncut beside the cone's last arc).
    const double half = c.step / std::sqrt(0.75) / 2;
    const double cusp = c.ball - std::sqrt(c.ball * c.ball - half * half);
    sp.area = {gentle_part(c, c.reach_from, c.end_from)};
    ASSERT_EQ(cut_check_surface(sp, lists, &res), 1) << res.error;
    EXPECT_LE(res.scallop, cusp * std::sqrt(2 + 1.0 / 3)) << cut_surface_text(res);
    sp.area = {gentle_part(c, c.end_from, c.grid.xmax)};
    ASSERT_EQ(cut_check_surface(sp, lists, &res), 1) << res.error;
    EXPECT_LE(res.scallop, c.ball / 4) << cut_surface_text(res);
    tp_lists_free(lists);
  }
}

// One bowl and one dome in each unit; between them arcs in the YZ and XZ planes turning both
// ways, which the interpreter check runs with the moves.
TEST(SurfrevGolden, ProgramsMatchTheirGoldenFiles) {
  struct Job {
    const char* file;
    Bowl bowl;
  } jobs[] = {
      {"surfrev_bowl_inch.nc", {0, 0, 0.5, 0.02, 1}},
      {"surfrev_dome_inch.nc", {1, 1, 0.5}},
      {"surfrev_bowl_mm.nc", {1, 0, 0.5, 0.02, 1, 25}},
      {"surfrev_dome_mm.nc", {0, 1, 0.5, 0, 0, 25}},
  };
  for (const Job& g : jobs) {
    SCOPED_TRACE(g.file);
    const int metric = g.bowl.k != 1;
    NcJob setup(metric ? 10 : 0.4, metric ? "10 mm ball end mill" : "0.4 ball end mill");
    setup.stock = {-2 * g.bowl.k, -2 * g.bowl.k, -2 * g.bowl.k,
                   4 * g.bowl.k,  4 * g.bowl.k,  4 * g.bowl.k};
    const TP_DATA tp = g.bowl.job();
    DML_LIST* lists = tp_lists_new();
    ASSERT_EQ(g.bowl.cut_chain(lists), 1);
    std::string moves;
    const std::string nc =
        golden_write(lists, &tp, metric, &setup, ::testing::TempDir() + g.file, &moves);
    golden_compare(g.file, nc, moves);
  }
}

}  // namespace
