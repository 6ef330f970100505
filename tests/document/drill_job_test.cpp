/*
 * Drills a selection of two point markers with a curve between them and reads the hole positions
 * back from the plunges of the tool path. The curve has no data, so the generator must go by an
 * entity's kind before it looks at the data. The result is one path, itself a list, appended to
 * the caller's list. A selection without markers, or a null one, returns 0 and appends nothing.
 */
#include "document/drill_job.h"

#include <gtest/gtest.h>

#include <vector>

#include "document/entity_kinds.h"

namespace {

// Only point markers are drilled, in the order of the list; their Z is not used.
TEST(DrillJob, DrillsPointMarkersOfTheSelectionInOrder) {
  POINT_MARKER a{1, 2, 9, 0.5}, b{-3, 4, 0, 0.5};
  ENTITY ea{.data = &a, .kind_bit = 1 << ENT_POINT, .kind = ENT_POINT, .flags = 1, .color = 0, .layer = 0};
  ENTITY curve{.data = nullptr, .kind_bit = 1 << ENT_CURVE, .kind = ENT_CURVE, .flags = 1, .color = 0, .layer = 0};
  ENTITY eb{.data = &b, .kind_bit = 1 << ENT_POINT, .kind = ENT_POINT, .flags = 1, .color = 0, .layer = 0};
  DML_LIST* sel = dml_create();
  for (ENTITY* e : {&ea, &curve, &eb}) dml_append(sel, e);
  TP_DATA tp;
  tp_data_init(&tp);
  tp.tp_type = OP_DRILL;
  tp.initial_depth = 0;
  tp.final_depth = -1;
  DML_LIST* lists = dml_create();
  ASSERT_EQ(gen_drill_toolpath(sel, &tp, lists), 1);
  ASSERT_EQ(dml_count(lists), 1);
  std::vector<PT3> bottoms;
  auto* path = static_cast<DML_LIST*>(dml_record(dml_first(lists)));
  for (DML_NODE* n = dml_first(path); n; n = dml_next(n)) {
    auto* e = static_cast<const TP_ENTITY*>(dml_record(n));
    PT3 p;
    // Keeps the plunges that end at final_depth; marker a's own Z of 9 must not show up here.
    if (e->etype == TPE_PLUNGE && tpe_position(e, &p) && p.z == -1) bottoms.push_back(p);
  }
  ASSERT_EQ(bottoms.size(), 2u);
  EXPECT_EQ(bottoms[0].x, 1);
  EXPECT_EQ(bottoms[0].y, 2);
  EXPECT_EQ(bottoms[1].x, -3);
  EXPECT_EQ(bottoms[1].y, 4);
  // The path and the list that carried it are freed separately.
  tp_list_free(path);
  dml_free(lists);

  // A selection without point markers drills nothing.
  DML_LIST* curves_only = dml_create();
  dml_append(curves_only, &curve);
  DML_LIST* none = dml_create();
  EXPECT_EQ(gen_drill_toolpath(curves_only, &tp, none), 0);
  EXPECT_EQ(dml_count(none), 0);
  EXPECT_EQ(gen_drill_toolpath(nullptr, &tp, none), 0);
  dml_free(none);
  dml_free(curves_only);
  dml_free(sel);
}

}  // namespace
