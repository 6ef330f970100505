// NC output from the entity store: which tool paths reach the writer, in which order, and
// a whole run through a shipped post-processor file with an arc.
#include "document/nc_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "document/entity_kinds.h"
#include "geometry/curve3.h"
#include "machining/tp_entity.h"
#include "tests/document/path_fixture.h"
#include "tests/support/nc_job.h"

namespace {

// Gives each test a fresh store with curves, tool paths and points registered before the first
// entity is added.
class NcOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(es_init(&store_), 1);
    ASSERT_EQ(es_register_curves(&store_), 1);
    ASSERT_EQ(es_register_toolpaths(&store_), 1);
    ASSERT_EQ(es_register_points(&store_), 1);
  }
  void TearDown() override { es_free(&store_); }

  // Wraps a line-and-arc path in an entity with the given flags and returns the path, so tests can
  // compare pointers. It returns a value, so it has to use EXPECT: the ASSERT macros only compile
  // in functions returning void.
  TP_PATH* add_path(const char* name, double x, int flags) {
    TP_PATH* p = pathfix::line_arc_path(name, x);
    EXPECT_NE(p, nullptr);
    ENTITY* e = ent_new(ENT_TOOLPATH, p);
    e->flags = flags;
    EXPECT_EQ(es_add(&store_, e), 1);
    return p;
  }
  // Adds a visible entity that is not a tool path, which the collector has to pass over.
  void add_point() {
    PT3 p{0, 0, 0};
    ENTITY* e = ent_new(ENT_POINT, point_marker_new(&p, 0.5));
    e->flags = ENT_VISIBLE;
    ASSERT_EQ(es_add(&store_, e), 1);
  }

  ENTITY_STORE store_;
};

// A is visible, B visible and selected, C has no flags. Filter 0 acts like ES_ANY and takes all
// three, while a flag takes only the paths that carry it. The points match ENT_VISIBLE too, yet
// must not appear.
TEST_F(NcOutputTest, CollectsToolPathsInStoreOrderByFilter) {
  add_point();
  TP_PATH* a = add_path("A", 0, ENT_VISIBLE);
  add_point();
  TP_PATH* b = add_path("B", 5, ENT_VISIBLE | ENT_SELECTED);
  TP_PATH* c = add_path("C", 9, 0);

  struct Case {
    int filter;
    std::vector<TP_PATH*> want;
  } cases[] = {
      {ES_ANY, {a, b, c}},
      {0, {a, b, c}},
      {ENT_VISIBLE, {a, b}},
      {ENT_SELECTED, {b}},
      {ENT_CHAINED, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.filter);
    DML_LIST* list = dml_create();
    EXPECT_EQ(nc_collect_toolpaths(&store_, k.filter, list), static_cast<int>(k.want.size()));
    std::vector<TP_PATH*> got;
    for (DML_NODE* n = list->first; n; n = n->next) got.push_back(static_cast<TP_PATH*>(n->record));
    EXPECT_EQ(got, k.want);
    dml_free(list);
  }
  // A missing list gives -1, which stays distinct from 0, the result when nothing matches.
  EXPECT_EQ(nc_collect_toolpaths(&store_, ES_ANY, nullptr), -1);
}

TEST_F(NcOutputTest, WritesEveryToolPathWithArcsThroughThePostFile) {
  add_path("First", 0, ENT_VISIBLE);
  add_point();
  add_path("Second", 10, ENT_VISIBLE);

  std::string out = ::testing::TempDir() + "nc_output_test.nc";
  NcJob setup(0.25, "1/4 end mill", {0, 0, 0, 20, 5, 1});
  NC_POST_PARAMS params = setup.params(0, out);

  ASSERT_EQ(nc_write_store(&store_, ES_ANY, &params), NC_DONE);
  EXPECT_EQ(params.result, 0);
  EXPECT_EQ(params.arc_geometry, nc_arc_geometry);

  std::ifstream in(out);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string nc = ss.str();
  // Each operation's name appears in brackets in the output, so these positions mark where its
  // block begins and show that store order is kept.
  size_t first = nc.find("(First)"), second = nc.find("(Second)");
  ASSERT_NE(first, std::string::npos) << nc;
  ASSERT_NE(second, std::string::npos) << nc;
  EXPECT_LT(first, second);
  // One counter-clockwise arc per operation, centre incremental from its start.
  size_t arc1 = nc.find("G3 X", first);
  ASSERT_NE(arc1, std::string::npos) << nc;
  // Without this check, an arc missing from the first operation could be hidden by the one in the
  // second.
  EXPECT_LT(arc1, second);
  EXPECT_NE(nc.find("G3 X", second), std::string::npos) << nc;
  EXPECT_NE(nc.find(" I0 J1", arc1), std::string::npos) << nc;
  // A reversed normal or sweep would turn the arcs clockwise and show up as G2.
  EXPECT_EQ(nc.find("G2 "), std::string::npos) << nc;
  std::remove(out.c_str());
}

// A full circle about +Z must report a sweep of two pi and keep that normal. A line or a null
// curve has no arc and gives 0.
TEST_F(NcOutputTest, ArcGeometryOfCurves) {
  PT3 c{0, 0, 0}, nz{0, 0, 1};
  CURVE3* circle = cv3_new_circle(&c, 1.0, &nz);
  ASSERT_NE(circle, nullptr);
  NC_ARC_GEOM g{};
  ASSERT_EQ(nc_arc_geometry(circle, &g), 1);
  EXPECT_NEAR(g.sweep, GEO_TWO_PI, 1e-9);
  EXPECT_NEAR(g.normal.z, 1.0, 1e-12);
  cv3_free(circle);

  PT3 p0{0, 0, 0}, p1{1, 0, 0};
  CURVE3* line = cv3_new_line(&p0, &p1);
  EXPECT_EQ(nc_arc_geometry(line, &g), 0);
  cv3_free(line);
  EXPECT_EQ(nc_arc_geometry(nullptr, &g), 0);
}

}  // namespace
