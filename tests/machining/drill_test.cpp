#include "machining/drill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// The drilling moves of a path as text, one token per motion or dwell: "R x,y" for an XY
// rapid, "rz" a Z rapid, "rp z" a rapid plunge, "p z" a feed plunge, "d s" a dwell.
std::vector<std::string> moves_of(const DML_LIST* list) {
  std::vector<std::string> out;
  auto num = [](double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.4g", std::fabs(v) < 1e-12 ? 0.0 : v);
    return std::string(b);
  };
  bool in_prologue = true;  // it ends with its rapid over the first hole
  for (DML_NODE* n = dml_first(list); n; n = dml_next(n)) {
    const auto* e = static_cast<const TP_ENTITY*>(dml_record(n));
    PT3 p{};
    tpe_position(e, &p);
    if (in_prologue) {
      in_prologue = e->etype != TPE_RAPID;
      continue;
    }
    switch (e->etype) {
      case TPE_RAPID:
        out.push_back("R " + num(p.x) + "," + num(p.y) + "@" + num(p.z));
        break;
      case TPE_RPLUNGE:
        out.push_back("rp " + num(p.z));
        break;
      case TPE_PLUNGE:
        out.push_back("p " + num(p.z));
        break;
      case TPE_RETRACT:
        out.push_back("ret");
        break;
      case TPE_DWELL:
        out.push_back("d " + num(*static_cast<const double*>(e->data)));
        break;
      default:
        out.push_back("? " + std::to_string(e->etype));
        break;
    }
  }
  return out;
}

struct DrillJob {
  TP_DATA tp;
  std::vector<PT3> pts;
  DML_LIST* points = dml_create();
  DML_LIST* lists = dml_create();
  DrillJob() {
    tp_data_init(&tp);
    tp.tp_type = OP_DRILL;
    tp.rapid_depth = 1.0;
    tp.initial_depth = 0.0;
    tp.final_depth = -0.3;
    tp.z_stepsize = 0.1;
    tp.dwell = 0.0;
    tp.drill_cycle = 0;
  }
  ~DrillJob() {
    for (DML_NODE* n = dml_first(lists); n; n = dml_next(n))
      tp_list_free(static_cast<DML_LIST*>(dml_record(n)));
    dml_free(lists);
    dml_free(points);
  }
  int run() {
    for (PT3& p : pts) dml_append(points, &p);
    return gen_drill_points(points, &tp, lists);
  }
  const DML_LIST* path() const { return static_cast<const DML_LIST*>(dml_record(dml_first(lists))); }
};

TEST(Drill, SimpleCycleVisitsEveryPointInOrder) {
  DrillJob j;
  j.tp.dwell = 1.5;
  j.pts = {{1, 2, 7}, {3, 4, 0}};
  ASSERT_EQ(j.run(), 1);
  ASSERT_EQ(dml_count(j.lists), 1);
  const std::vector<std::string> want = {
      "R 1,2@1", "rp 0.07", "p 0", "p -0.3", "d 1.5", "R 1,2@1",  // rz keeps X,Y
      "R 3,4@1", "rp 0.07", "p 0", "p -0.3", "d 1.5", "R 3,4@1"};
  EXPECT_EQ(moves_of(j.path()), want);
}

TEST(Drill, PeckCycleStopsRapidPlungesAboveDrilledDepth) {
  for (int cycle : {1, 2}) {  // canned drills exactly as peck
    DrillJob j;
    j.tp.drill_cycle = cycle;
    j.pts = {{0, 0, 0}};
    ASSERT_EQ(j.run(), 1);
    const std::vector<std::string> want = {
        "rp 0.07",  "p -0.1", "R 0,0@0.07",   // first peck, chips cleared above the top
        "rp -0.03", "p -0.2", "R 0,0@0.07",   // second peck rapids down to 0.07 above -0.1
        "rp -0.13", "p -0.3", "R 0,0@0.07",   // third snaps onto Z Final
        "R 0,0@1"};
    EXPECT_EQ(moves_of(j.path()), want) << "cycle " << cycle;
  }
}

TEST(Drill, PeckLargerThanHoleAndDwellOnLastPeck) {
  DrillJob j;
  j.tp.drill_cycle = 1;
  j.tp.z_stepsize = -5.0;  // sign ignored
  j.tp.dwell = 2;
  j.pts = {{5, 5, 0}, {5, 5, 0}, {6, 5, 0}};
  ASSERT_EQ(j.run(), 1);
  const std::vector<std::string> want = {
      "rp 0.07", "p -0.3", "d 2", "R 5,5@0.07", "R 5,5@1",
      "rp 0.07", "p -0.3", "d 2", "R 5,5@0.07", "R 5,5@1",  // same point: no XY rapid
      "R 6,5@1", "rp 0.07", "p -0.3", "d 2", "R 6,5@0.07", "R 6,5@1"};
  EXPECT_EQ(moves_of(j.path()), want);
}

TEST(Drill, RefusedJobsAppendNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    int cycle;
    double peck, final_depth, dwell;
    int check;
  } cases[] = {
      {"peck 0", 1, 0.0, -0.3, 0, DRILL_PECK_TOO_SMALL},
      {"canned peck below minimum", 2, 0.00005, -0.3, 0, DRILL_PECK_TOO_SMALL},
      {"peck NaN", 1, nan, -0.3, 0, DRILL_PECK_TOO_SMALL},
      {"absurd peck count", 1, 0.0001, -1e6, 0, DRILL_BAD_NUMBERS},
      {"final NaN", 0, 0.1, nan, 0, DRILL_BAD_NUMBERS},
      {"dwell NaN", 0, 0.1, -0.3, nan, DRILL_BAD_NUMBERS},
      {"Z Final above Z Start", 0, 0.1, 0.3, 0, DRILL_FINAL_ABOVE_START},  // would drill upward
      {"peck Z Final above Z Start", 1, 0.1, 0.3, 0, DRILL_FINAL_ABOVE_START},
  };
  for (const Case& c : cases) {
    DrillJob j;
    j.tp.drill_cycle = c.cycle;
    j.tp.z_stepsize = c.peck;
    j.tp.final_depth = c.final_depth;
    j.tp.dwell = c.dwell;
    j.pts = {{0, 0, 0}};
    EXPECT_EQ(drill_check(&j.tp), c.check) << c.name;
    EXPECT_NE(drill_check_text(c.check), nullptr) << c.name;
    EXPECT_EQ(j.run(), 0) << c.name;
    EXPECT_EQ(dml_count(j.lists), 0) << c.name;
  }
  DrillJob simple;  // a plunge cycle needs no peck depth
  simple.tp.z_stepsize = 0;
  EXPECT_EQ(drill_check(&simple.tp), DRILL_OK);
  EXPECT_EQ(simple.run(), 0);  // but no points: nothing to drill
  EXPECT_EQ(gen_drill_points(nullptr, &simple.tp, simple.lists), 0);
  EXPECT_STREQ(drill_check_text(DRILL_PECK_TOO_SMALL), "Peck depth is too small.");
  EXPECT_EQ(drill_check_text(DRILL_OK), nullptr);
}

}  // namespace
