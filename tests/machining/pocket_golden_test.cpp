// Pocket jobs written through the shipped posts and compared with golden NC files.
//
// Each tests/data/nc/pocket_*.nc has a sidecar pocket_*.nc.moves with the end points of the
// job's motions (arcs with their centres and turn), which tools/rs274_check.py checks the
// interpreter's moves against. To regenerate both after a reviewed change, run
//   MC_UPDATE_GOLDEN=1 ./test_machining --gtest_filter='PocketGolden.*'
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "machining/nc_writer.h"
#include "machining/pocket.h"
#include "tests/support/cut_check.h"
#include "tests/machining/nc_golden.h"
#include "tests/support/nc_job.h"
#include "tests/support/pocket_fixture.h"

namespace {

// The entities of every list of a tool path in one list (not owning them), as the writer
// runs them.
std::string moves_of_lists(const DML_LIST* lists, int metric) {
  DML_LIST* all = dml_create();
  for (DML_NODE* n = dml_first(lists); n; n = dml_next(n))
    for (DML_NODE* k = dml_first(static_cast<const DML_LIST*>(dml_record(n))); k; k = dml_next(k))
      dml_append(all, dml_record(k));
  std::string moves = nc_golden::moves_of(all, metric);
  dml_free(all);
  return moves;
}

// With MC_UPDATE_GOLDEN set the file is rewritten first.
bool matches_golden(const std::string& path, const std::string& text) {
  if (std::getenv("MC_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << text;
  return nc_golden::read_file(path) == text;
}

struct GoldenPocket {
  const char* file;  // under tests/data/nc
  int metric;
  int levels;     // 1 or several
  int wall;       // XY finish pass
  int z_finish;   // Z finish level
  int island;
  int flavor = POCKET_SPIRAL;
  double angle = 0;  // degrees, scan-line methods
  double island_r = 0.12;
  // > 0: a slot of this width with round ends (metric), cut by a tool of tool_rad.
  double slot = 0, tool_rad = 0;
};

// A small pocket, so that each program stays short enough to read.
TP_DATA pocket_job(const GoldenPocket& g) {
  const double k = g.metric ? 25 : 1;
  TP_DATA tp = tp_job({.type = OP_POCKET, .name = "Pocket", .tool_rad = g.tool_rad > 0 ? g.tool_rad : 0.125 * k,
                       .xy_step = 0.1 * k, .z_step = (g.levels > 1 ? 0.04 : 0.2) * k,
                       .rapid = 0.2 * k, .bottom = -0.1 * k, .feed = g.metric ? 500.0 : 20.0,
                       .plunge = g.metric ? 250.0 : 10.0, .speed = 3000, .flavor = g.flavor});
  tp.pocket_angle = g.angle;
  tp.xy_finish = g.wall;
  tp.xy_finish_amt = g.wall ? 0.01 * k : 0;
  tp.z_finish = g.z_finish;
  tp.z_finish_amt = g.z_finish ? 0.01 * k : 0;
  return tp;
}

TEST(PocketGolden, ProgramsMatchTheirGoldenFiles) {
  const GoldenPocket jobs[] = {
      {"pocket_one_level_inch.nc", 0, 1, 0, 0, 0},
      {"pocket_levels_wall_inch.nc", 0, 3, 1, 0, 0},
      {"pocket_levels_zfinish_wall_inch.nc", 0, 3, 1, 1, 1},
      {"pocket_one_level_wall_mm.nc", 1, 1, 1, 0, 0},
      {"pocket_levels_mm.nc", 1, 3, 0, 0, 1},
      {"pocket_levels_zfinish_wall_mm.nc", 1, 3, 1, 1, 1},
      {"pocket_zigzag_levels_zfinish_wall_mm.nc", 1, 3, 1, 1, 1, POCKET_ZIGZAG, 30, 0.05},
      {"pocket_transverse_levels_zfinish_wall_inch.nc", 0, 3, 1, 1, 1, POCKET_TRANSVERSE, 90, 0.05},
      // The tool fits the slot within 0.001: the boundary pass's round ends are arcs too
      // small for the interpreter, written as lines.
      {"pocket_round_slot_mm.nc", 1, 1, 0, 0, 0, POCKET_SPIRAL, 0, 0.12, 6.3, 3.149},
  };
  for (const auto& g : jobs) {
    SCOPED_TRACE(g.file);
    const double k = g.metric ? 25 : 1;
    CutLoops loops = {cut_loop_rect(0, 0, 1.2 * k, 0.8 * k)};
    if (g.slot > 0) loops = {CutLoop{{{{10, 0}, 0}, {{25, 0}, 1}, {{25, g.slot}, 0}, {{10, g.slot}, 1}}}};
    if (g.island) loops.push_back(cut_loop_circle({0.6 * k, 0.4 * k}, g.island_r * k));
    DML_LIST* regions = pocket_regions_of({loops});
    TP_DATA tp = pocket_job(g);
    DML_LIST* lists = tp_lists_new();
    ASSERT_EQ(gen_pocket_toolpath(regions, &tp, lists), 1);
    const std::string moves = moves_of_lists(lists, g.metric);

    CutFloorInput input;
    input.region = loops;
    input.floor_z = tp.final_depth;
    input.tool_radius = tp.tool_rad;
    input.allowance = 0;
    input.cell = 0.005 * k;
    CutFloorResult res;
    ASSERT_TRUE(cut_check_floor(input, lists, &res)) << res.error;
    EXPECT_TRUE(cut_floor_clean(res, 0.004 * k, 1e-6 * k)) << cut_floor_text(res);

    TP_PATH* path = tp_path_new(tp_data_copy(&tp), lists, -1);
    DML_LIST* paths = dml_create();
    dml_append(paths, path);
    const std::string out = ::testing::TempDir() + g.file;
    NcJob job(0.25 * k, g.metric ? "6 mm flat end mill" : "1/4 flat end mill",
              {0, 0, 0, 1.2 * k, 0.8 * k, 0.5 * k});
    NC_POST_PARAMS params = job.params(g.metric, out);
    params.arc_geometry = nc_golden::arc_geometry;
    EXPECT_EQ(post_write_nc(paths, &params), NC_DONE);
    const std::string nc = nc_golden::read_file(out);
    std::remove(out.c_str());
    ASSERT_FALSE(nc.empty());
    const std::string golden = std::string(MC_TEST_DATA) + "/nc/" + g.file;
    EXPECT_TRUE(matches_golden(golden, nc)) << "regenerate with MC_UPDATE_GOLDEN=1 after review";
    EXPECT_TRUE(matches_golden(golden + ".moves", moves));
    dml_free_with(paths, tp_path_free_v);
    dml_free_with(regions, reg_free_rec);
  }
}

}  // namespace
