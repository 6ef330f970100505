#include <gtest/gtest.h>

#include <cmath>

#include "machining/tp_data.h"

namespace {

constexpr double kPi = 3.141592653589793;

struct FeedsCase {
  const char* name;
  short tool_material;
  int metric;
  double max_rpm;
  double divisor;
  int want_ret;
  double want_rpm;
};

TEST(Feeds, WorkedExamples) {
  const FeedsCase cases[] = {
      {"hss inch", TOOL_HSS, 0, 10000, 2, 0, 250 * 12 / (kPi * 0.5)},
      {"carbide inch", TOOL_CARBIDE, 0, 10000, 2, 0, 500 * 12 / (kPi * 0.5)},
      {"clamped to max", TOOL_HSS, 0, 1500, 2, 0, 1500},
      {"metric", TOOL_HSS, 1, 1e9, 2, 0, 250 * 1000 / (kPi * 0.5)},
      {"no plunge divisor", TOOL_HSS, 0, 10000, 0, -1, 250 * 12 / (kPi * 0.5)},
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
    EXPECT_NEAR(rpm, c.want_rpm, 1e-9) << c.name;
    EXPECT_NEAR(feed, 2 * 0.0027 * c.want_rpm, 1e-9) << c.name;
    if (c.divisor > 0)
      EXPECT_NEAR(plunge, feed / c.divisor, 1e-12) << c.name;
    else
      EXPECT_EQ(plunge, -7) << c.name;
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
  EXPECT_EQ(rpm, 500);
  EXPECT_NEAR(feed, 4 * 0.001 * 500 * 0.5, 1e-12);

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
