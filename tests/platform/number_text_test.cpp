/*
 * Tests the writing of reals as text in a fixed general form and the reading of a real from the
 * start of a text. Tables cover the two directions separately, then written values are read back
 * within the precision of the format. A last test repeats both under a locale with a decimal
 * comma.
 */
#include "platform/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace {

struct GcvtCase {
  double v;
  const char* want;
};

TEST(NumberText, TenDigitGeneralForm) {
  // The form is chosen after rounding to ten digits: 0.099999999999 becomes 0.1 and stays plain,
  // while 0.05 takes an exponent. Eleven digits before the point need an exponent as well.
  const GcvtCase cases[] = {
      {250, "250."},
      {0, "0."},
      {-0.0, "-0."},
      {0.25, "0.25"},
      {0.5, "0.5"},
      {0.1, "0.1"},
      {-3.5, "-3.5"},
      {0.0027, "2.7e-003"},
      {0.05, "5.e-002"},
      {1234567890, "1234567890."},
      {12345678901.0, "1.23456789e+010"},
      {3.14159265358979, "3.141592654"},
      {9.99999999996, "10."},
      {0.099999999999, "0.1"},
      {1e100, "1.e+100"},
      {-1.5e-300, "-1.5e-300"},
      {std::numeric_limits<double>::infinity(), "0."},
      {std::nan(""), "0."},
  };
  for (const GcvtCase& c : cases) EXPECT_EQ(platform::format_gcvt(c.v), c.want) << c.v;
  EXPECT_EQ(platform::format_gcvt(-314150.0, 7), "-314150.");
  EXPECT_EQ(platform::format_gcvt(-0.123456789012, 12), "-0.123456789012");
  EXPECT_EQ(platform::format_gcvt(-0.0123456789012, 12), "-1.23456789012e-002");
}

TEST(NumberText, WrittenRealsReadBack) {
  for (double v : {250.0, 0.0027, 1e-7, 12345.678, -0.001, 6.35, 1e22}) {
    double r;
    ASSERT_TRUE(platform::parse_real_prefix(platform::format_gcvt(v), &r));
    // Ten digits leave a relative error of at most 5e-10, which is inside this bound.
    EXPECT_NEAR(r, v, std::fabs(v) * 1e-9) << v;
  }
}

struct ParseCase {
  const char* text;
  bool ok;
  double want;
};

TEST(NumberText, TextToRealPrefix) {
  const ParseCase cases[] = {
      {"0.25", true, 0.25},     {"  \t-1.5e2xyz", true, -150}, {"+.5", true, 0.5},
      {"5.", true, 5},          {"2.e-003", true, 0.002},      {"1e", true, 1},
      {"1e+", true, 1},         {"3,5", true, 3},              {"", false, 0},
      {"abc", false, 0},        {".", false, 0},               {"-", false, 0},
      {"e5", false, 0},         {"inf", false, 0},             {"nan", false, 0},
      {"0x10", true, 0},        {"1e999", false, 0},           {"1e-999", false, 0},
  };
  for (const ParseCase& c : cases) {
    // Starts at 99 to show that a refused text still stores 0.
    double r = 99;
    EXPECT_EQ(platform::parse_real_prefix(c.text, &r), c.ok) << c.text;
    EXPECT_EQ(r, c.want) << c.text;
  }
}

TEST(NumberText, IndependentOfTheLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied, since a later setlocale() call may overwrite the string returned.
  std::string saved = old ? old : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale";
  double r;
  EXPECT_EQ(platform::format_gcvt(0.25), "0.25");
  EXPECT_TRUE(platform::parse_real_prefix("0.25", &r));
  EXPECT_EQ(r, 0.25);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
