// Speeds and feeds from tool, material and machine; operation parameter defaults.
#include <gtest/gtest.h>

#include "machining/tp_data.h"

namespace {

struct FeedsCase {
  const char* name;
  short tool_material;
  int metric;
  double max_rpm;
  double divisor;
  int want_ret;
  double want_rpm, want_feed, want_plunge;  // worked by hand, below
};

// A 0.5 tool with 2 teeth, 0.0027 per tooth, surface speeds 250 (HSS) and 500 (carbide):
//   inch HSS:     rpm = 250 * 12 / (0.5 pi) = 6000 / pi = 1909.859317...,
//                 feed = 2 * 0.0027 * rpm = 0.0054 * 1909.859317 = 10.313240..., plunge / 2
//   inch carbide: rpm = 12000 / pi = 3819.718634..., feed = 20.626481...
//   clamped:      rpm 1500, feed = 0.0054 * 1500 = 8.1, plunge 4.05
//   metric HSS:   rpm = 250 * 1000 / (0.5 pi) = 500000 / pi = 159154.943092...,
//                 feed = 859.436693...
TEST(Feeds, WorkedExamples) {
  const FeedsCase cases[] = {
      {"hss inch", TOOL_HSS, 0, 10000, 2, 0, 1909.859317103, 10.313240312, 5.156620156},
      {"carbide inch", TOOL_CARBIDE, 0, 10000, 2, 0, 3819.718634205, 20.626480625, 10.313240312},
      {"clamped to max", TOOL_HSS, 0, 1500, 2, 0, 1500, 8.1, 4.05},
      {"metric", TOOL_HSS, 1, 1e9, 2, 0, 159154.943091895, 859.436692696, 429.718346348},
      {"no plunge divisor", TOOL_HSS, 0, 10000, 0, -1, 1909.859317103, 10.313240312, -7},
  };
  for (const auto& c : cases) {
    TOOL_REC tool{};
    tool.diameter = 0.5;
    tool.teeth = 2;
    tool.tool_material = c.tool_material;
    MATERIAL_REC mat{};
    mat.advance_per_tooth = 0.0027;
    mat.hss_speed = 250;
    mat.carbide_speed = 500;
    MACHINE_REC mach{};
    mach.min_rpm = 0;
    mach.max_rpm = c.max_rpm;
    mach.feed_factor = 1;
    mach.plunge_divisor = c.divisor;
    double rpm = -7, feed = -7, plunge = -7;
    EXPECT_EQ(feeds_compute(&tool, &mat, &mach, c.metric, &rpm, &feed, &plunge), c.want_ret)
        << c.name;
    EXPECT_NEAR(rpm, c.want_rpm, 1e-6) << c.name;
    EXPECT_NEAR(feed, c.want_feed, 1e-8) << c.name;
    EXPECT_NEAR(plunge, c.want_plunge, 1e-8) << c.name;  // -7: left as it was
  }
}

TEST(Feeds, MinimumClampAndTinyTool) {
  TOOL_REC tool{};
  tool.diameter = 10;
  tool.teeth = 4;
  tool.tool_material = TOOL_HSS;
  MATERIAL_REC mat{};
  mat.hss_speed = 1;
  mat.advance_per_tooth = 0.001;
  MACHINE_REC mach{};
  mach.min_rpm = 500;
  mach.max_rpm = 5000;
  mach.feed_factor = 0.5;
  mach.plunge_divisor = 4;
  double rpm, feed, plunge;
  ASSERT_EQ(feeds_compute(&tool, &mat, &mach, 0, &rpm, &feed, &plunge), 0);
  EXPECT_EQ(rpm, 500);       // 1 * 12 / (10 pi) = 0.38, raised to the minimum
  EXPECT_NEAR(feed, 1, 1e-12);  // 4 teeth * 0.001 * 500 rpm * factor 0.5
  EXPECT_NEAR(plunge, 0.25, 1e-12);

  tool.diameter = 0.00001;
  rpm = feed = plunge = 3;
  EXPECT_EQ(feeds_compute(&tool, &mat, &mach, 0, &rpm, &feed, &plunge), -1);
  EXPECT_EQ(rpm, 3);
  EXPECT_EQ(feed, 3);
  EXPECT_EQ(plunge, 3);
}

TEST(TpData, Defaults) {
  TP_DATA tp;
  tp_data_init(&tp);
  EXPECT_EQ(tp.tp_type, OP_POCKET);
  EXPECT_EQ(tp.tp_flavor, POCKET_ZIGZAG);
  EXPECT_EQ(tp.tool_id, 1);
  EXPECT_DOUBLE_EQ(tp.rapid_depth, 0.07);
  EXPECT_EQ(tp.centerline.valid, 1);
  EXPECT_EQ(tp.Name[0], '\0');
  EXPECT_EQ(tp.final_depth, 0);
}

}  // namespace
