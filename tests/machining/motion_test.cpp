/*
 * Checks how lists of machining motions are built, linked, closed and queried. Most tests append
 * motions to a fresh list, render it with dump and compare the text, so order, type and
 * coordinates are checked together. The linking tests rely on the list's last point: it decides
 * whether a new cut follows directly, is fed to, or is reached by retract, rapid and plunge. The
 * final test makes allocations fail and expects the list to keep its length.
 */
#include "machining/motion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/geo_testing.h"
#include "../geometry/prof_fixtures.h"

namespace {

using prof_fx::rect;

// The motions of a list as text: type letter and the points it carries.
std::string dump(const MOT_LIST* l) {
  // Every motion becomes one token ending in a space, so expected strings need that trailing space
  // too.
  std::string s;
  char b[96];
  for (DML_NODE* n = dml_first(l->motions); n; n = dml_next(n)) {
    const auto* m = static_cast<const MOTION*>(dml_record(n));
    switch (m->type) {
      case MOT_PLUNGE:
      case MOT_RAPID_PLUNGE:
      case MOT_RETRACT: {
        const auto* d = static_cast<const MOT_POINT*>(m->data);
        const char* k = m->type == MOT_PLUNGE ? "P" : m->type == MOT_RETRACT ? "U" : "RP";
        if (d->valid)
          std::snprintf(b, sizeof b, "%s(%g,%g) ", k, d->pt.x, d->pt.y);
        else
          std::snprintf(b, sizeof b, "%s() ", k);
        break;
      }
      case MOT_FEED:
      case MOT_RAPID: {
        // Line ends are printed in hundredths and truncated to whole numbers, unlike the %g of the
        // points above: (10,5) gives 1000,500 and an x of 2e-5 gives 0. A missing end prints as a
        // dash.
        const auto* d = static_cast<const MOT_LINE*>(m->data);
        std::string f = d->has_from ? std::to_string(int(d->from.x * 100)) + "," +
                                          std::to_string(int(d->from.y * 100))
                                    : "-";
        std::string t = d->has_to ? std::to_string(int(d->to.x * 100)) + "," +
                                        std::to_string(int(d->to.y * 100))
                                  : "-";
        std::snprintf(b, sizeof b, "%s[%s>%s] ", m->type == MOT_FEED ? "F" : "R", f.c_str(),
                      t.c_str());
        break;
      }
      case MOT_PROFILE:
        std::snprintf(b, sizeof b, "C ");
        break;
      default:
        // An unknown type prints its number, so it shows up in a comparison instead of vanishing
        // from the text.
        std::snprintf(b, sizeof b, "?%d ", m->type);
    }
    s += b;
  }
  return s;
}

// Frees the list when the test leaves scope, even after a failed ASSERT. Profiles appended
// successfully are not freed by the tests. Do not copy it: both copies would free the same list.
struct MotList {
  MOT_LIST* l = mot_list_new();
  ~MotList() { mot_list_free(l); }
};

TEST(MotionList, AppendingProfilesLinksWithRetractRapidPlungeUnlessTheStartMeets) {
  MotList m;
  PROFILE* a = rect(0, 0, 10, 10);
  // With no entry point or position given, the cut starts at the profile's own start. The list is
  // empty, so the rapid has no from end.
  ASSERT_EQ(mot_append_profile_linked(a, nullptr, nullptr, m.l), 1);
  EXPECT_EQ(dump(m.l), "R[->0,0] P(0,0) C ");
  EXPECT_TRUE(a->flags & PROF_USED);

  PROFILE* b = rect(0, 0, 5, 5);  // starts where the last cut ended
  ASSERT_EQ(mot_append_profile_linked(b, nullptr, nullptr, m.l), 1);
  EXPECT_EQ(dump(m.l), "R[->0,0] P(0,0) C C ");

  PROFILE* c = rect(2e-5, 0, 5, 5);  // 2e-5 apart in x: beyond the length tolerance
  ASSERT_EQ(mot_append_profile_linked(c, nullptr, nullptr, m.l), 1);
  // The rapid's target reads 0,0 because 2e-5 * 100 truncates to 0; only the plunge text shows the
  // gap that caused the link.
  EXPECT_EQ(dump(m.l), "R[->0,0] P(0,0) C C U(0,0) R[0,0>0,0] P(2e-05,0) C ");
}

TEST(MotionList, StartPositionRestartsTheProfileAndGivesTheEntryPoint) {
  MotList m;
  PROFILE* a = rect(0, 0, 10, 10);
  PROF_POS pos{prof_fx::elems(a)[1], {0.5, 0}};  // middle of the right side
  PT2 at{10, 5};
  ASSERT_EQ(mot_append_profile_linked(a, &at, &pos, m.l), 1);
  EXPECT_EQ(dump(m.l), "R[->1000,500] P(10,5) C ");
  PT2 s{};
  ASSERT_EQ(prof_start_point(a, &s), 1);
  EXPECT_NEAR(s.x, 10, 1e-9);
  EXPECT_NEAR(s.y, 5, 1e-9);

  // an open profile cannot be restarted: nothing is appended and the caller keeps it
  PROFILE* open = prof_fx::poly_profile({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}}, false);
  PROF_POS p2{prof_fx::elems(open)[1], {0.5, 0}};
  EXPECT_EQ(mot_append_profile_linked(open, &at, &p2, m.l), 0);
  // Still the rapid, plunge and cut of the first profile: the refusal comes before any linking
  // motion is added.
  EXPECT_EQ(dml_count(m.l->motions), 3);
  prof_free(open);
}

TEST(MotionList, LastPointSkipsRetractionsAndCloseEndsTheList) {
  MotList m;
  PT2 p{1, 2}, q{3, 4};
  mot_add_feed(m.l, 0, &p, &q);
  mot_add_retract(m.l, 0, &q);
  PT2 last{};
  ASSERT_EQ(mot_list_last_pt(m.l, &last), 1);
  EXPECT_EQ(last.x, 3);
  EXPECT_EQ(last.y, 4);
  // The list already ends in a retract, so closing adds only a rapid from (3,4) with an open
  // target.
  mot_close(m.l);
  EXPECT_EQ(dump(m.l), "F[100,200>300,400] U(3,4) R[300,400>-] ");
  mot_close(m.l);  // after a rapid nothing is added
  EXPECT_EQ(dml_count(m.l->motions), 3);

  MotList f;
  mot_add_feed(f.l, 0, &p, &q);
  // After a feed, closing has to add the retract as well as the rapid.
  mot_close(f.l);
  EXPECT_EQ(dump(f.l), "F[100,200>300,400] U(3,4) R[300,400>-] ");

  MotList e;
  // Closing an empty or null list reports success and adds nothing.
  EXPECT_EQ(mot_close(e.l), 1);
  EXPECT_EQ(mot_close(nullptr), 1);
  EXPECT_EQ(dml_count(e.l->motions), 0);
  EXPECT_EQ(mot_list_first_pt(e.l, &last), 0);
  EXPECT_EQ(mot_list_last_pt(nullptr, &last), 0);
}

TEST(MotionList, PointQueriesByType) {
  PT2 p{1, 2}, q{3, 4}, out{};
  // Expected results of the start and end queries, with only x compared. A rapid with one end
  // missing answers both queries with the end it has, a retract gives no point although it carries
  // one, and a closed profile starts and ends at the same x.
  struct Case {
    MOTION* m;
    int start_ok, end_ok;
    double sx, ex;
  } cases[] = {
      {mot_new_plunge(&p), 1, 1, 1, 1},         {mot_new_rapid_plunge(nullptr), 0, 0, 0, 0},
      {mot_new_retract(&p), 0, 0, 0, 0},        {mot_new_feed(&p, &q), 1, 1, 1, 3},
      {mot_new_rapid(nullptr, &q), 1, 1, 3, 3}, {mot_new_rapid(&p, nullptr), 1, 1, 1, 1},
      {mot_new_rapid(nullptr, nullptr), 0, 0, 0, 0},
      {mot_new_profile(rect(5, 0, 6, 1)), 1, 1, 5, 5},
  };
  for (auto& c : cases) {
    ASSERT_NE(c.m, nullptr);
    // A start query that reports success without writing would leave -1 here, not the previous
    // case's point.
    out = {-1, -1};
    EXPECT_EQ(mot_start_pt(c.m, &out), c.start_ok) << c.m->type;
    if (c.start_ok) {
      EXPECT_EQ(out.x, c.sx) << c.m->type;
    }
    EXPECT_EQ(mot_end_pt(c.m, &out), c.end_ok) << c.m->type;
    if (c.end_ok) {
      EXPECT_EQ(out.x, c.ex) << c.m->type;
    }
    mot_free(c.m);
  }
}

TEST(MotionList, LinkToTable) {
  // The direction is 2 long, yet the long links land 1 away from the target, so its length does
  // not scale the offset. Right of +Y is +X: side 1 comes down at (5 + 1, 0) and feeds back to
  // (5,0), side 0 comes down at (4,0).
  PT2 last{0, 0}, dir{0, 2};
  struct Case {
    const char* name;
    bool start_empty;
    PT2 next;
    const PT2* dir;
    double dist;
    int side, lift;
    const char* expect;
  } cases[] = {
      {"empty list plunges", true, {5, 0}, nullptr, 1, 0, 0, "P(5,0) "},
      {"lift over coinciding points adds nothing", false, {0, 0}, nullptr, 1, 0, 1, ""},
      {"lift", false, {5, 0}, nullptr, 1, 0, 1, "U(0,0) R[0,0>500,0] RP(5,0) "},
      {"short link feeds even with a direction", false, {0.5, 0}, &dir, 1, 0, 0,
       "F[0,0>50,0] "},
      {"no direction feeds", false, {5, 0}, nullptr, 1, 0, 0, "F[0,0>500,0] "},
      {"coinciding without lift adds nothing", false, {0, 0}, &dir, 1, 0, 0, ""},
      {"long link goes down right of the direction", false, {5, 0}, &dir, 1, 1, 0,
       "U(0,0) R[0,0>600,0] RP(6,0) F[600,0>500,0] "},
      {"and left of it", false, {5, 0}, &dir, 1, 0, 0,
       "U(0,0) R[0,0>400,0] RP(4,0) F[400,0>500,0] "},
  };
  for (const auto& c : cases) {
    MotList m;
    // The seed plunge gives the list a last point of (0,0) to link from.
    if (!c.start_empty) mot_add_plunge(m.l, 0, &last);
    mot_link_to(m.l, &c.next, c.dir, c.dist, c.side, c.lift);
    std::string got = dump(m.l);
    // Cuts off the seed plunge's text, so the table lists only what the link added.
    if (!c.start_empty) got = got.substr(std::string("P(0,0) ").size());
    EXPECT_EQ(got, c.expect) << c.name;
  }
}

TEST(MotionList, AddAtHeadAndOutOfMemory) {
  MotList m;
  PT2 p{1, 1}, q{2, 2};
  mot_add_plunge(m.l, 0, &p);
  // The second argument 1 inserts at the head, where 0 appends, so the rapid comes out before the
  // earlier plunge.
  mot_add_rapid(m.l, 1, nullptr, &p);
  EXPECT_EQ(dump(m.l), "R[->100,100] P(1,1) ");
  // At 0 the next allocation fails; -1 turns this off again, which the rect below needs.
  g_geo_alloc_fail_countdown = 0;
  mot_add_feed(m.l, 0, &p, &q);
  g_geo_alloc_fail_countdown = -1;
  EXPECT_EQ(dml_count(m.l->motions), 2);
  // Built before the countdown is set, so the failure hits the motion and not the profile.
  PROFILE* r = rect(0, 0, 1, 1);
  g_geo_alloc_fail_countdown = 0;  // the profile is freed with the motion it could not get
  mot_add_profile(m.l, 0, r);
  g_geo_alloc_fail_countdown = -1;
  EXPECT_EQ(dml_count(m.l->motions), 2);
}

}  // namespace
