#include <gtest/gtest.h>

#include <vector>

#include "machining/ruled.h"
#include "machining/swept.h"

namespace {

void expect_pt(const PT3& p, double x, double y, double z) {
  EXPECT_NEAR(p.x, x, 1e-12);
  EXPECT_NEAR(p.y, y, 1e-12);
  EXPECT_NEAR(p.z, z, 1e-12);
}

TEST(Ruled, StationsArePlacedInTheGroupsPlaneFromItsStart) {
  struct Case {
    int plane;
    PT3 want;  // of the station (2, 3) relative to the start (1, 1)
  } cases[] = {
      {OPG_PLANE_XY, {11, 22, 30}},
      {OPG_PLANE_XZ, {11, 20, 32}},
      {OPG_PLANE_YZ, {10, 21, 32}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plane);
    std::vector<PT2> pts = {{1, 1}, {2, 3}};
    DML_LIST* list = dml_create();
    for (PT2& p : pts) dml_append(list, &p);
    const PT2 origin = {1, 1};
    gen_ruled_points_relative(list, &origin);
    OP_GROUP g{};
    g.plane = c.plane;
    g.start = {10, 20, 30};
    DML_LIST* placed = gen_ruled_points_to_plane(nullptr, list, &g);
    ASSERT_EQ(dml_count(placed), 2);
    gen_ruled_points_offset_z(placed, 0.5);
    expect_pt(*static_cast<PT3*>(dml_first_record(placed)), 10, 20, 30.5);
    const PT3 want = {c.want.x, c.want.y, c.want.z + 0.5};
    expect_pt(*static_cast<PT3*>(dml_last_record(placed)), want.x, want.y, want.z);
    // Appending to a given list keeps what it held.
    EXPECT_EQ(gen_ruled_points_to_plane(placed, list, &g), placed);
    EXPECT_EQ(dml_count(placed), 4);
    dml_free_with(placed, geo_free);
    dml_free(list);
  }
}

TEST(Swept, SectionStandsUprightAtThePathStartAlongItsSideVector) {
  // Path starting at (5, 5, 0) with its offset side towards -Y. Each section runs 2 along
  // and rises 2 from its start to the point p: placed, p lies 2 along the side vector and
  // 2 up from the path's start, whichever way the section runs.
  struct Case {
    const char* name;
    int plane;
    PT3 ks, ke, p;
  } cases[] = {
      {"XY", OPG_PLANE_XY, {1, 2, 0}, {3, 2, 0}, {3, 4, 0}},
      {"XY running to -X", OPG_PLANE_XY, {1, 2, 0}, {-1, 2, 0}, {-1, 4, 0}},
      {"XZ", OPG_PLANE_XZ, {1, 0, 0}, {3, 0, 0}, {3, 0, 2}},
      {"YZ", OPG_PLANE_YZ, {0, 1, 1}, {0, 3, 1}, {0, 3, 3}},
      {"YZ running to -Y", OPG_PLANE_YZ, {0, 1, 1}, {0, -1, 1}, {0, -1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OP_GROUP path{}, section{};
    path.start = {5, 5, 0};
    path.start_side = {0, -1, 0};
    section.plane = c.plane;
    section.start = c.ks;
    section.end = c.ke;
    XFORM3 m;
    ASSERT_EQ(gen_swept_section_xform(&path, &section, &m), 1);
    PT3 s, p;
    xf3_apply(&c.ks, &m, &s);
    xf3_apply(&c.p, &m, &p);
    expect_pt(s, 5, 5, 0);
    expect_pt(p, 5, 3, 2);
  }
  OP_GROUP path{}, section{};
  path.start_side = {0, 0, 1};  // no XY part: no direction to stand the section in
  EXPECT_EQ(gen_swept_section_xform(&path, &section, nullptr), 0);
}

}  // namespace
