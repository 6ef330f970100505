// Face jobs written through the NC writer and compared with golden NC files.
//
// Each tests/data/nc/face_*.nc has a sidecar face_*.nc.moves with the end points of the job's
// motions, taken from the tool path's entities (the same form as the NC writer's golden
// files, for the interpreter check). To regenerate both after a reviewed change, run
//   MC_UPDATE_GOLDEN=1 ./test_machining --gtest_filter='FaceGolden.*'
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "machining/face.h"
#include "machining/nc_writer.h"
#include "tests/machining/nc_golden.h"

using nc_golden::moves_of;
using nc_golden::read_file;

namespace {

struct GoldenJob {
  const char* file;  // under tests/data/nc
  int metric;
  int zigzag;
  int finish;
};

// A small stock so that each program stays short enough to read: three rows, two roughing
// levels and, with the finish flag, a finish level below them.
void fill_job(const GoldenJob& g, StockDim* stock, TP_DATA* tp, TOOL_REC* tool, MATERIAL_REC* mat) {
  const double k = g.metric ? 25 : 1;  // the same job scaled to millimetres, roughly
  *stock = {0, 0, 0, 1 * k, 0.5 * k, 0.5 * k};
  tp_data_init(tp);
  std::snprintf(tp->Name, sizeof tp->Name, "%s", "Face");
  tp->tp_type = OP_FACE;
  tp->tool_id = 1;
  tp->tool_rad = 0.25 * k;
  tp->xy_stepsize = 0.25 * k;
  tp->z_stepsize = 0.02 * k;
  tp->rapid_depth = 0.2 * k;
  tp->initial_depth = 0;
  tp->facing_depth = -0.04 * k;
  tp->z_finish = g.finish;
  tp->z_finish_amt = g.finish ? 0.01 * k : 0;
  tp->zigzag = g.zigzag;
  tp->linear_rate = g.metric ? 500 : 20;
  tp->plunge_rate = g.metric ? 250 : 10;
  tp->speed = 3000;

  *tool = {};
  tool->tool_number = 1;
  tool->offset_number = 1;
  tool->diameter = 0.5 * k;
  tool->teeth = 2;
  tool->tool_material = TOOL_CARBIDE;
  std::snprintf(tool->description, sizeof tool->description, "%s",
                g.metric ? "12.5 mm flat end mill" : "1/2 flat end mill");
  *mat = {};
  std::snprintf(mat->material_name, sizeof mat->material_name, "%s", "Aluminium");
}

struct Written {
  std::string nc;
  std::string moves;
};

Written write_job(const GoldenJob& g, const std::string& nc_file) {
  StockDim stock;
  TP_DATA tp;
  TOOL_REC tool;
  MATERIAL_REC mat;
  fill_job(g, &stock, &tp, &tool, &mat);

  DML_LIST* lists = tp_lists_new();
  EXPECT_EQ(gen_face_toolpath(&stock, &tp, lists), 1);
  TP_PATH* path = tp_path_new(tp_data_copy(&tp), lists, -1);
  DML_LIST* paths = dml_create();
  dml_append(paths, path);
  Written w;
  w.moves = moves_of(static_cast<const DML_LIST*>(dml_first_record(lists)), g.metric);

  const std::string post =
      std::string(MC_SOURCE_DIR) + "/data/Posts/" + (g.metric ? "RS274_MM.PST" : "RS274_INCH.PST");
  NC_POST_PARAMS params{};
  params.nc_file = nc_file.c_str();
  params.post_file = post.c_str();
  params.tools = &tool;
  params.tool_count = 1;
  params.material = &mat;
  params.stock = &stock;
  params.metric = g.metric;
  EXPECT_EQ(post_write_nc(paths, &params), NC_DONE);
  EXPECT_EQ(params.result, 0);

  dml_free_with(paths, tp_path_free_v);
  w.nc = read_file(nc_file);
  return w;
}

TEST(FaceGolden, ProgramsMatchTheirGoldenFiles) {
  const GoldenJob jobs[] = {
      {"face_oneway_inch.nc", 0, 0, 0},        {"face_zigzag_inch.nc", 0, 1, 0},
      {"face_oneway_finish_inch.nc", 0, 0, 1}, {"face_zigzag_finish_inch.nc", 0, 1, 1},
      {"face_oneway_mm.nc", 1, 0, 0},          {"face_zigzag_mm.nc", 1, 1, 0},
      {"face_oneway_finish_mm.nc", 1, 0, 1},   {"face_zigzag_finish_mm.nc", 1, 1, 1},
  };
  const bool update = std::getenv("MC_UPDATE_GOLDEN") != nullptr;
  for (const auto& g : jobs) {
    SCOPED_TRACE(g.file);
    const std::string out = ::testing::TempDir() + g.file;
    const Written got = write_job(g, out);
    std::remove(out.c_str());
    ASSERT_FALSE(got.nc.empty());
    const std::string nc = std::string(MC_TEST_DATA) + "/nc/" + g.file;
    const std::string moves = nc + ".moves";
    if (update) {
      std::ofstream(nc, std::ios::binary) << got.nc;
      std::ofstream(moves, std::ios::binary) << got.moves;
    }
    EXPECT_EQ(got.nc, read_file(nc)) << "regenerate with MC_UPDATE_GOLDEN=1 after review";
    EXPECT_EQ(got.moves, read_file(moves));
  }
}

}  // namespace
