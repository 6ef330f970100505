#include "document/op_groups.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "document/entity_store.h"
#include "geometry/cv3_ops.h"

namespace {

// A group of lines through the points, every line running forward; entities of its own.
EDGE* group_of(const std::vector<PT3>& pts) {
  DML_LIST* chain = dml_create();
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    ENTITY* e = ent_new(ENT_CURVE, cv3_new_line(&pts[i], &pts[i + 1]));
    e->flags |= ENT_CHAIN_FWD;
    dml_append(chain, e);
  }
  EDGE* g = edge_from_list(chain, nullptr, ENT_EDGE_FWD, nullptr);
  dml_free(chain);
  return g;
}

TEST(OpGroups, GroupBecomesItsPlanarProfileWithItsFrame) {
  EDGE* e = group_of({{1, 7, 0}, {3, 7, 0}, {3, 7, 1}});  // in the XZ plane at Y 7
  ASSERT_NE(e, nullptr);
  OP_GROUP g;
  ASSERT_EQ(op_group_from_edge(e, &g), 1);
  EXPECT_EQ(g.plane, OPG_PLANE_XZ);
  EXPECT_EQ(dml_count(g.profile->elements), 2);
  PT2 s, f;
  prof_start_point(g.profile, &s);
  prof_end_point(g.profile, &f);
  EXPECT_NEAR(s.x, 1, 1e-12);
  EXPECT_NEAR(s.y, 0, 1e-12);
  EXPECT_NEAR(f.x, 3, 1e-12);
  EXPECT_NEAR(f.y, 1, 1e-12);
  EXPECT_NEAR(g.start.y, 7, 1e-12);
  EXPECT_NEAR(g.end.z, 1, 1e-12);
  EXPECT_NEAR(std::hypot(g.start_side.x, std::hypot(g.start_side.y, g.start_side.z)), 1, 1e-9);
  // The side point lies on the side the start vector points to (first element along +X).
  EXPECT_GT(g.side_point.y * g.start_side.z, 0);
  op_group_release(&g);
  EXPECT_EQ(g.profile, nullptr);
  edge_free_all(e);

  EXPECT_EQ(op_group_from_edge(nullptr, &g), 0);
  EXPECT_EQ(g.profile, nullptr);
}

TEST(OpGroups, SweptSectionIsPlacedUprightAtThePathStart) {
  EDGE* path = group_of({{5, 5, 0}, {10, 5, 0}});
  EDGE* section = group_of({{1, 2, 0}, {3, 2, 0}, {3, 4, 0}});
  ASSERT_EQ(gen_swept_place_section(path, section), 1);
  PT3 s, e, side, at;
  ASSERT_TRUE(edge_start_point(section, &s));
  ASSERT_TRUE(edge_end_point(section, &e));
  ASSERT_TRUE(edge_start_side(path, &path->normal, &at, &side));
  EXPECT_NEAR(pt3_dist(&s, &at), 0, 1e-12);
  // The end of the section: 2 along the path's side vector, 2 up.
  EXPECT_NEAR(e.x, 5 + 2 * side.x, 1e-12);
  EXPECT_NEAR(e.y, 5 + 2 * side.y, 1e-12);
  EXPECT_NEAR(e.z, 2, 1e-12);
  EXPECT_NEAR(section->z, 0, 1e-12);
  for (DML_NODE* n = dml_first(section->entities); n; n = dml_next(n))
    EXPECT_TRUE(static_cast<ENTITY*>(dml_record(n))->flags & ENT_REDRAW);
  EXPECT_EQ(gen_swept_place_section(nullptr, section), 0);
  edge_free_all(path);
  edge_free_all(section);
}

// The group operations run on the document's groups: a contour around a closed group, a
// ruled surface between two; a missing Secondary gives nothing.
TEST(OpGroups, GroupOperationsRunOnTheGroups) {
  TP_DATA tp;
  tp_data_init(&tp);
  tp.tp_type = OP_CONTOUR;
  tp.tool_rad = 0.125;
  tp.rapid_depth = 1;
  tp.final_depth = -0.2;
  tp.z_stepsize = 0.1;
  tp.xy_stepsize = 0.5;
  EDGE* square = group_of({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}});
  DML_LIST* lists = tp_lists_new();
  EXPECT_EQ(gen_contour_toolpath(square, &tp, lists), 1);
  EXPECT_EQ(dml_count(lists), 3);  // prologue and two levels
  tp_lists_free(lists);

  tp.tp_type = OP_RULED;
  EDGE* a = group_of({{0, 0, 0}, {2, 0, 0}});
  EDGE* b = group_of({{0, 3, -0.5}, {2, 3, -0.5}});
  lists = tp_lists_new();
  EXPECT_EQ(gen_ruled_toolpath(a, b, &tp, lists), 1);
  EXPECT_EQ(dml_count(lists), 1);
  EXPECT_EQ(gen_ruled_toolpath(a, nullptr, &tp, lists), 0);
  EXPECT_EQ(gen_swept_toolpath(a, nullptr, &tp, lists), 0);
  EXPECT_EQ(gen_contour_toolpath(nullptr, &tp, lists), 0);
  EXPECT_EQ(dml_count(lists), 1);
  tp_lists_free(lists);
  edge_free_all(square);
  edge_free_all(a);
  edge_free_all(b);
}

}  // namespace
