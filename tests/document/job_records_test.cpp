/*
 * Checks the small records a job keeps: the stock block with its outline curve, the centerline,
 * the recent stock sizes and the operation mode names. Each test builds its record, passes it
 * through the set, copy or get calls and compares exact values. Input that is not valid must leave
 * the caller's variables untouched.
 */
#include "document/job_records.h"

#include <gtest/gtest.h>

#include <cstring>

#include "geometry/curve3.h"

namespace {

TEST(JobRecords, StockOutlineRunsRoundTheTopFace) {
  // Origin (1, 2, 0.5) plus size 4 by 3 puts the far corner at 1+4=5, 2+3=5. The outline repeats
  // its first corner to close, hence five vertices for four sides.
  const StockDim dim{1, 2, 0.5, 4, 3, 0.75};
  MATERIAL_REC mat{};
  std::strcpy(mat.material_name, "Aluminum 6061-T6");
  STOCK_DATA* d = stock_data_new(&mat, &dim);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->material.material_name, "Aluminum 6061-T6");
  EXPECT_EQ(d->dim.sz, 0.75);
  ASSERT_EQ(d->outline->type, CRV_POLYCURVE);
  auto* pc = static_cast<POLYCURVE3*>(d->outline->geometry);
  ASSERT_EQ(pc3_vertex_count(pc), 5);
  const PT3 want[5] = {{1, 2, 0.5}, {5, 2, 0.5}, {5, 5, 0.5}, {1, 5, 0.5}, {1, 2, 0.5}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(pc->vertices[i].pt.x, want[i].x) << i;
    EXPECT_EQ(pc->vertices[i].pt.y, want[i].y) << i;
    EXPECT_EQ(pc->vertices[i].pt.z, want[i].z) << i;
  }
  EXPECT_NEAR(d->outline->box.xmax, 5, 1e-12);
  EXPECT_NEAR(d->outline->box.ymin, 2, 1e-12);
  stock_data_free(d);
  stock_data_free(nullptr);
}

TEST(JobRecords, Centerline) {
  CENTERLINE_REC c{};
  centerline_set(&c, 1, 2, 3, 1);
  EXPECT_EQ(c.valid, 1);
  double x, y, z;
  int axis;
  centerline_get(&c, &x, &y, &z, &axis);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 2);
  EXPECT_EQ(z, 3);
  EXPECT_EQ(axis, 1);
  centerline_invalidate(&c);
  EXPECT_EQ(c.valid, 0);
}

TEST(JobRecords, RecentStockSizes) {
  RecentStockDim a;
  double x = -1, y = -1, z = -1;
  a.GetSize(&x, &y, &z);  // not valid: nothing copied out
  EXPECT_EQ(x, -1);
  a.SetSize(3, 2, 1);
  EXPECT_EQ(a.label, "X3.0 Y2.0 Z1.0");
  // Labels round to one decimal: 100.25 is an exact binary tie and gives 100.2, 12.96 gives 13.0.
  // GetSize still returns the unrounded numbers.
  a.SetSize(100.25, 0.04, 12.96);
  EXPECT_EQ(a.label, "X100.2 Y0.0 Z13.0");
  a.GetSize(&x, &y, &z);
  EXPECT_EQ(x, 100.25);
  EXPECT_EQ(z, 12.96);
  RecentStockDim b, invalid;
  b.Copy(invalid);
  EXPECT_EQ(b.valid, 0);
  b.Copy(a);
  EXPECT_EQ(b.label, a.label);
  EXPECT_EQ(b.y, 0.04);
  EXPECT_EQ(b.valid, 1);
  // Copying a record onto itself must not clear the label.
  b.Copy(b);
  EXPECT_EQ(b.label, a.label);
}

TEST(JobRecords, OperationModeNames) {
  const char* want[] = {"Pocket", "Face", "Contour", "Drill", "Surf. of Rev.", "Swept", "Ruled", "Engrave"};
  for (int mode = 1; mode <= 8; ++mode) {
    std::string text;
    EXPECT_EQ(op_mode_name(mode, &text), 1);
    EXPECT_EQ(text, want[mode - 1]);
  }
  for (int mode : {0, 9, -1}) {
    std::string text = "kept";
    EXPECT_EQ(op_mode_name(mode, &text), 0);
    EXPECT_EQ(text, "kept");
  }
}

}  // namespace
