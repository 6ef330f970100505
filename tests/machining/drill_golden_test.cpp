// Drill jobs written through the NC writer and compared with golden NC files (golden_nc.h):
// three holes, one plunge each or in pecks.
#include <gtest/gtest.h>

#include <vector>

#include "machining/drill.h"
#include "tests/machining/golden_nc.h"
#include "tests/support/cut_check.h"

namespace {

// Three holes, 0.25 deep (inch) or the same job scaled to millimetres, pecks with a dwell
// at the bottom; the lists of
// gen_drill_points into lists.
void drill_job(int metric, int cycle, TP_DATA* tp, DML_LIST* lists, std::vector<PT3>* pts) {
  const double k = metric ? 25 : 1;
  *tp = tp_job({.type = OP_DRILL, .name = "Drill", .tool_rad = 0.125 * k, .z_step = 0.1 * k,
                .rapid = 0.2 * k, .bottom = -0.25 * k, .feed = metric ? 200.0 : 8.0,
                .plunge = metric ? 100.0 : 4.0, .speed = 2000});
  tp->drill_cycle = cycle;
  tp->dwell = cycle ? 0.5 : 0;  // at the bottom of every peck hole
  *pts = {{0.5 * k, 0.5 * k, 0}, {1.5 * k, 0.5 * k, 0}, {1.5 * k, 0.75 * k, 0}};
  DML_LIST* points = dml_create();
  for (PT3& p : *pts) dml_append(points, &p);
  EXPECT_EQ(gen_drill_points(points, tp, lists), 1);
  dml_free(points);
}

TEST(DrillGolden, ProgramsMatchTheirGoldenFiles) {
  struct Job {
    const char* file;
    int metric;
    int cycle;
  } jobs[] = {
      {"drill_plunge_inch.nc", 0, 0},
      {"drill_peck_inch.nc", 0, 1},
      {"drill_plunge_mm.nc", 1, 0},
      {"drill_peck_mm.nc", 1, 1},
  };
  for (const Job& g : jobs) {
    SCOPED_TRACE(g.file);
    NcJob setup(g.metric ? 6 : 0.25, g.metric ? "6 mm drill" : "1/4 drill");
    const double k = g.metric ? 25 : 1;
    setup.stock = {0, 0, 0, 2 * k, 1 * k, 0.5 * k};
    TP_DATA tp;
    std::vector<PT3> pts;
    DML_LIST* lists = tp_lists_new();
    drill_job(g.metric, g.cycle, &tp, lists, &pts);
    std::string moves;
    const std::string nc =
        golden_write(lists, &tp, g.metric, &setup, ::testing::TempDir() + g.file, &moves);
    golden_compare(g.file, nc, moves);
  }
}

// Every hole is cut once to Z Final by the drill's own disc and nothing else; the rapids
// back into a pecked hole never meet material.
TEST(DrillCut, EveryHoleToDepthAndNoRapidIntoMaterial) {
  for (int cycle : {0, 1}) {
    SCOPED_TRACE(cycle);
    TP_DATA tp;
    std::vector<PT3> pts;
    DML_LIST* lists = tp_lists_new();
    drill_job(0, cycle, &tp, lists, &pts);
    CutFloorInput input;
    for (const PT3& p : pts) input.region.push_back(cut_loop_circle({p.x, p.y}, tp.tool_rad));
    input.floor_z = tp.final_depth;
    input.stock_top = tp.initial_depth;
    input.tool_radius = tp.tool_rad;
    input.cell = 0.005;
    CutFloorResult res;
    ASSERT_TRUE(cut_check_floor(input, lists, &res)) << res.error;
    EXPECT_TRUE(cut_floor_clean(res, 0.02, 1e-6)) << cut_floor_text(res);
    EXPECT_NEAR(res.uncut_area, 0, 1e-3) << cut_floor_text(res);
    tp_lists_free(lists);
  }
}

}  // namespace
