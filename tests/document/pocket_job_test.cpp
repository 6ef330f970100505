// A drawing becomes a spiral pocket and its NC program: DXF import into the store, the
// closed curves selected, regions, the Pocket operation, the tool path stored as an
// entity and the program written through the shipped post.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "document/dxf_import.h"
#include "document/entity_kinds.h"
#include "document/entity_store.h"
#include "document/layers.h"
#include "document/nc_output.h"
#include "geometry/curve3.h"
#include "geometry/cv3_ops.h"
#include "machining/pocket.h"
#include "machining/tp_convert.h"
#include "tests/support/cut_check.h"
#include "tests/machining/nc_golden.h"
#include "tests/support/nc_job.h"
#include "tests/support/pocket_fixture.h"

namespace {

int select_closed(ENTITY_STORE*, ENTITY* e, void*) {
  if (cv3_is_closed(static_cast<CURVE3*>(e->data))) ent_set_flags(e, ENT_SELECT);
  return 1;
}

int collect_curve(ENTITY_STORE*, ENTITY* e, void* user) {
  dml_append(static_cast<DML_LIST*>(user), e->data);
  return 1;
}

int count_of(const std::string& text, const std::string& word) {
  int n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

TEST(PocketJob, DrawingToNcProgram) {
  const std::string dir = std::string(MC_TEST_DATA) + "/regions/";
  ENTITY_STORE store{};
  ASSERT_EQ(es_init(&store), 1);
  es_register_curves(&store);
  es_register_points(&store);
  es_register_toolpaths(&store);
  LAYER_REC* layers[LAYER_TABLE_CAPACITY] = {};
  int layer_count = 0;
  DML_LIST* items = nullptr;
  ASSERT_TRUE(dxf_import_file((dir + "simple.dxf").c_str(), &items, nullptr, layers, &layer_count,
                              nullptr, 15, nullptr, 1));
  dxf_import_to_store(&store, items, 0, 15);
  import_list_free(items);

  // The closed curves are the selection.
  es_for_each(&store, select_closed, nullptr, ES_CLASS_CURVES, ES_ANY);
  DML_LIST* selected = dml_create();
  es_for_each(&store, collect_curve, selected, ES_CLASS_CURVES, ENT_SELECTED);
  ASSERT_EQ(dml_count(selected), 3);
  DML_LIST* regions = tp_pocket_regions(selected, TP_CHAIN_TOL_MM);
  dml_free(selected);
  ASSERT_NE(regions, nullptr);
  ASSERT_EQ(dml_count(regions), 1);
  EXPECT_EQ(dml_count(static_cast<REGION*>(dml_first_record(regions))->profiles), 3);

  TP_DATA tp = tp_job({.type = OP_POCKET, .name = "Pocket", .tool_rad = 3, .xy_step = 2.4,
                       .z_step = 2, .rapid = 5, .bottom = -4, .feed = 500, .plunge = 200,
                       .speed = 6000, .flavor = POCKET_SPIRAL});
  tp.xy_finish = 1;
  tp.xy_finish_amt = 0.2;
  DML_LIST* lists = tp_lists_new();
  POCKET_REPORT report;
  ASSERT_EQ(gen_pocket_toolpath(regions, &tp, lists, &report), 1);
  EXPECT_TRUE(report.failures.empty()) << pocket_report_text(report);
  dml_free_with(regions, reg_free_rec);

  // The tool path clears the pocket to the floor around both islands.
  CutFloorInput input;
  input.region = pocket_read_loops(dir + "simple.txt");
  input.floor_z = -4;
  input.tool_radius = 3;
  input.cell = 0.05;
  CutFloorResult cut;
  ASSERT_TRUE(cut_check_floor(input, lists, &cut)) << cut.error;
  EXPECT_TRUE(cut_floor_clean(cut, 0.1, 0.001)) << cut_floor_text(cut);

  TP_PATH* path = tp_path_new(tp_data_copy(&tp), lists, -1);
  ENTITY* e = ent_new(ENT_TOOLPATH, path);
  ASSERT_NE(e, nullptr);
  e->flags = ENT_VISIBLE;
  ASSERT_EQ(es_add(&store, e), 1);

  const std::string nc_file = ::testing::TempDir() + "pocket_job.nc";
  NcJob setup(6, "", {0, 0, 0, 100, 60, 10});
  NC_POST_PARAMS params = setup.params(1, nc_file);
  ASSERT_EQ(nc_write_store(&store, ES_ANY, &params), NC_DONE);
  const std::string nc = nc_golden::read_file(nc_file);
  std::remove(nc_file.c_str());
  // Arcs stay arcs: the islands' loops and the rounded corners of the spiral are G2/G3.
  EXPECT_GT(count_of(nc, "G2 ") + count_of(nc, "G3 "), 20);
  EXPECT_NE(nc.find("G21"), std::string::npos);
  EXPECT_NE(nc.find("M30"), std::string::npos);

  es_free(&store);
  layer_free_all(layers, layer_count);
}

}  // namespace
