// The run-time invariant checks: each kind of broken profile or region is named, valid ones
// pass, and a failed GEO_CHECK reaches the handler and reads false.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "geometry/prof_validate.h"
#include "tests/geometry/prof_fixtures.h"

namespace {

using namespace prof_fx;

// make builds a new profile on each call, so the damage done for one case cannot reach another.
struct ProfCase {
  const char* name;
  std::function<PROFILE*()> make;
  const char* fault;  // a part of the expected text; null: valid
};

// The messages count elements from 1 while elems() counts from 0, so damage to elems(p)[2] is
// reported as element 3.
TEST(ProfValidate, NamesTheFirstViolation) {
  const ProfCase cases[] = {
      {"closed rectangle", [] { return rect(0, 0, 4, 2); }, nullptr},
      {"open chain", [] { return poly_profile({{0, 0, 0}, {1, 0, 0.3}, {2, 1, 0}}, false); },
       nullptr},
      {"empty", [] { return prof_new(nullptr, nullptr); }, nullptr},
      {"gap between elements",
       [] {
         PROFILE* p = poly_profile({{0, 0, 0}, {1, 0, 0}}, false);
         // The chain ends at (1, 0) and the added segment starts at (1.01, 0), a gap of 0.01.
         PV a{1.01, 0, 0}, b{1, 1, 0};
         prof_add_curve(p, seg(a, b), 1, JOIN_NONE, 1);
         return p;
       },
       "element 2 does not start where element 1 ends"},
      {"reversed element",
       [] {
         PROFILE* p = rect(0, 0, 4, 2);
         // Only the direction changes. The top side now starts at (0, 2), while the right side
         // still ends at (4, 2).
         elems(p)[2]->direction = -1;
         return p;
       },
       "element 3 does not start"},
      {"no direction",
       [] {
         PROFILE* p = rect(0, 0, 4, 2);
         // Neither 1 nor -1: the message has to name the missing direction and not a gap that
         // follows from it.
         elems(p)[1]->direction = 0;
         return p;
       },
       "element 2 has no direction"},
      {"closed flag with ends apart",
       [] {
         PROFILE* p = poly_profile({{0, 0, 0}, {4, 0, 0}, {4, 2, 0}}, false);
         // Built open from (0, 0) to (4, 2), then flagged by hand, so flag and geometry disagree.
         p->closed = 1;
         return p;
       },
       "marked closed"},
      {"element of another profile",
       [] {
         PROFILE* p = rect(0, 0, 4, 2);
         elems(p)[0]->profile = nullptr;
         return p;
       },
       "element 1 belongs to another profile"},
      {"not finite",
       [] {
         PROFILE* p = poly_profile({{0, 0, 0}, {1, 0, 0}}, false);
         // The cast holds because a bulge of 0 makes this element a line.
         static_cast<LINE2*>(elems(p)[0]->curve->geometry)->p1.x = NAN;
         return p;
       },
       "no finite ends"},
  };
  for (const ProfCase& c : cases) {
    SCOPED_TRACE(c.name);
    PROFILE* p = c.make();
    // A marker text: a valid profile must leave the caller's string untouched.
    std::string why = "unchanged";
    const int ok = prof_validate(p, &why);
    if (!c.fault) {
      EXPECT_EQ(ok, 1) << why;
      EXPECT_EQ(why, "unchanged");
    } else {
      EXPECT_EQ(ok, 0);
      EXPECT_NE(why.find(c.fault), std::string::npos) << why;
    }
    if (p && p->elements)
      for (PROF_ELEM* e : elems(p)) e->profile = p;  // let the profile free its elements
    prof_free(p);
  }
  // A null profile is invalid, and the text pointer may be null even when there is a fault to
  // describe.
  EXPECT_EQ(prof_validate(nullptr, nullptr), 0);
}

TEST(RegValidate, OrientationClosureAndPlacementOfLoops) {
  // Orientation 0 makes the circle clockwise, as an island has to be. The faulty case below passes
  // circle_profile directly and stays counter-clockwise.
  auto island = [](double cx, double cy) {
    PROFILE* p = circle_profile(cx, cy, 1);
    prof_set_orientation(p, 0);
    return p;
  };
  struct Case {
    const char* name;
    std::function<REGION*()> make;
    const char* fault;
  };
  const Case cases[] = {
      {"outer with an island", [&] { return region_of({rect(0, 0, 10, 10), island(5, 5)}); },
       nullptr},
      {"no loops", [] { return reg_new(dml_create()); }, "region without loops"},
      {"outer clockwise",
       [] {
         PROFILE* p = rect(0, 0, 10, 10);
         prof_set_orientation(p, 0);
         return region_of({p});
       },
       "the outer boundary is not counter-clockwise"},
      {"island counter-clockwise",
       [] { return region_of({rect(0, 0, 10, 10), circle_profile(5, 5, 1)}); },
       "island 1 is not clockwise"},
      {"island outside", [&] { return region_of({rect(0, 0, 10, 10), island(20, 5)}); },
       "island 1 lies outside"},
      {"open outer",
       [] { return region_of({poly_profile({{0, 0, 0}, {4, 0, 0}, {4, 2, 0}}, false)}); },
       "the outer boundary is not closed"},
      {"broken island",
       [&] {
         PROFILE* i = island(5, 5);
         // A fault inside a loop is reported with the loop's name in front of the profile's own
         // message. Islands count from 1, so the second profile is island 1.
         elems(i)[0]->direction = 0;
         return region_of({rect(0, 0, 10, 10), i});
       },
       "island 1: element 1 has no direction"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    REGION* r = c.make();
    std::string why;
    const int ok = reg_validate(r, &why);
    EXPECT_EQ(ok, c.fault ? 0 : 1) << why;
    if (c.fault) {
      EXPECT_NE(why.find(c.fault), std::string::npos) << why;
    }
    reg_free(r);
  }
}

// The handler is a plain function with no argument for caller data, so it leaves its report in
// this global. Clear it before each use.
std::string g_reported;
void record(const char* file, int line, const char* what) {
  g_reported = std::string(file) + ":" + std::to_string(line) + " " + what;
}

TEST(GeoCheck, AViolationReachesTheHandlerAndReadsFalse) {
  // Keeps the previous handler so that the last line can put it back. The checks in between are
  // EXPECTs, which do not leave the test early and skip that step.
  GEO_CHECK_HANDLER old = geo_set_check_handler(record);
  g_reported.clear();
  // A check that holds reads true and must not call the handler, hence the empty report on the
  // next line.
  EXPECT_TRUE(GEO_CHECK(1 + 1 == 2, "arithmetic"));
  EXPECT_EQ(g_reported, "");
  EXPECT_FALSE(GEO_CHECK(1 + 1 == 3, "a closed profile's elements connect"));
  // The file name followed by a colon shows that the report carries the place of the check itself.
  EXPECT_NE(g_reported.find("prof_validate_test.cpp:"), std::string::npos) << g_reported;
  EXPECT_NE(g_reported.find("a closed profile's elements connect"), std::string::npos);
  // Setting a handler returns the one it replaces, which proves that record was installed until
  // now.
  EXPECT_EQ(geo_set_check_handler(old), record);
}

}  // namespace
