// Face jobs written through the NC writer and compared with golden NC files (golden_nc.h).
#include <gtest/gtest.h>

#include "machining/face.h"
#include "tests/machining/golden_nc.h"

namespace {

struct GoldenJob {
  const char* file;  // under tests/data/nc
  int metric;
  int zigzag;
  int finish;
};

// A small stock so that each program stays short enough to read: three rows, two roughing
// levels and, with the finish flag, a finish level below them.
void fill_job(const GoldenJob& g, StockDim* stock, TP_DATA* tp) {
  const double k = g.metric ? 25 : 1;  // the same job scaled to millimetres, roughly
  *stock = {0, 0, 0, 1 * k, 0.5 * k, 0.5 * k};
  *tp = tp_job({.type = OP_FACE, .name = "Face", .tool_rad = 0.25 * k, .xy_step = 0.25 * k,
                .z_step = 0.02 * k, .rapid = 0.2 * k, .feed = g.metric ? 500.0 : 20.0,
                .plunge = g.metric ? 250.0 : 10.0, .speed = 3000});
  tp->facing_depth = -0.04 * k;
  tp->z_finish = g.finish;
  tp->z_finish_amt = g.finish ? 0.01 * k : 0;
  tp->zigzag = g.zigzag;
}

TEST(FaceGolden, ProgramsMatchTheirGoldenFiles) {
  const GoldenJob jobs[] = {
      {"face_oneway_inch.nc", 0, 0, 0},        {"face_zigzag_inch.nc", 0, 1, 0},
      {"face_oneway_finish_inch.nc", 0, 0, 1}, {"face_zigzag_finish_inch.nc", 0, 1, 1},
      {"face_oneway_mm.nc", 1, 0, 0},          {"face_zigzag_mm.nc", 1, 1, 0},
      {"face_oneway_finish_mm.nc", 1, 0, 1},   {"face_zigzag_finish_mm.nc", 1, 1, 1},
  };
  for (const auto& g : jobs) {
    SCOPED_TRACE(g.file);
    NcJob setup(g.metric ? 12.5 : 0.5, g.metric ? "12.5 mm flat end mill" : "1/2 flat end mill");
    TP_DATA tp;
    fill_job(g, &setup.stock, &tp);
    DML_LIST* lists = tp_lists_new();
    EXPECT_EQ(gen_face_toolpath(&setup.stock, &tp, lists), 1);
    std::string moves;
    const std::string nc = golden_write(lists, &tp, g.metric, &setup, ::testing::TempDir() + g.file, &moves);
    golden_compare(g.file, nc, moves);
  }
}

}  // namespace
