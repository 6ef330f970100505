#include "machining/contour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "geometry/prof_analysis.h"
#include "machining/lead.h"
#include "machining/tp_convert.h"
#include "tests/machining/golden_nc.h"
#include "tests/support/cut_check.h"
#include "tests/support/pocket_fixture.h"

namespace {

PROFILE* polyline(const std::vector<PT2>& pts) {
  PROFILE* p = prof_new(nullptr, nullptr);
  for (size_t i = 0; i + 1 < pts.size(); ++i)
    prof_add_curve(p, cv2_new_line(&pts[i], &pts[i + 1]), 1, JOIN_NONE, 1);
  return p;
}

// An XY group of the profile (taken over) with its side point.
struct Group {
  OP_GROUP g{};
  Group(PROFILE* p, PT2 side) {
    g.profile = p;
    g.side_point = side;
    g.plane = OPG_PLANE_XY;
    PT2 s, e;
    prof_start_point(p, &s);
    prof_end_point(p, &e);
    g.start = {s.x, s.y, 0};
    g.end = {e.x, e.y, 0};
  }
  ~Group() { op_group_release(&g); }
};

void contour_job(TP_DATA* tp) {
  tp_data_init(tp);
  tp->tp_type = OP_CONTOUR;
  tp->tool_rad = 0.125;
  tp->rapid_depth = 1;
  tp->initial_depth = 0;
  tp->final_depth = -0.2;
  tp->z_stepsize = 0.1;
  tp->xy_stepsize = 0.2;
}

// One cut along the path: the Y of a straight feed at depth and the X it runs to.
struct Cut {
  double y, to_x;
};

// The feeds of the first level (the list after the prologue) and the retracts in it.
std::vector<Cut> first_level_cuts(const DML_LIST* lists, int* retracts = nullptr) {
  std::vector<Cut> out;
  if (retracts) *retracts = 0;
  const DML_LIST* level = static_cast<const DML_LIST*>(dml_record(dml_second(lists)));
  for (DML_NODE* n = dml_first(level); n; n = dml_next(n)) {
    const auto* e = static_cast<const TP_ENTITY*>(dml_record(n));
    PT3 p{};
    tpe_position(e, &p);
    if (e->etype == TPE_LINEAR) out.push_back({p.y, p.x});
    if (e->etype == TPE_RETRACT && retracts) ++*retracts;
  }
  return out;
}

// The roughing passes (the first level) close in on the tool radius plus the allowance, which
// only a checked finish has.
TEST(Contour, PassesOfAnOpenChainCloseInOnTheAllowance) {
  struct Case {
    const char* name;
    int multi, zigzag;
    double step, allowance;
    std::vector<Cut> cuts;  // the pass along y = -d runs to x = 4, a reversed one to x = 0
    int finish = 1;
  } cases[] = {
      {"one pass at the tool radius", 0, 0, 0.2, 0, {{-0.125, 4}}, 0},
      {"the allowance left for the finish pass", 0, 0, 0.2, 0.01, {{-0.135, 4}}},
      {"several passes", 1, 0, 0.2, 0.01, {{-0.5, 4}, {-0.3, 4}, {-0.135, 4}}},
      {"the sign of the step is not used", 1, 0, -0.2, 0.01, {{-0.5, 4}, {-0.3, 4}, {-0.135, 4}}},
      {"zigzag: the second pass back, never the final one",
       1,
       1,
       0.2,
       0.01,
       {{-0.5, 4}, {-0.3, 0}, {-0.135, 4}}},
      {"a step landing on the last distance",
       1,
       0,
       0.1825,
       0.01,
       {{-0.5, 4}, {-0.3175, 4}, {-0.135, 4}}},
      {"a negative allowance", 0, 0, 0.2, -0.01, {{-0.115, 4}}},
      // An unchecked finish has no amount: cut to size.
      {"no finish: one pass at the tool radius", 0, 0, 0.2, 0.01, {{-0.125, 4}}, 0},
      {"no finish: several passes down to the tool radius",
       1,
       0,
       0.2,
       0.01,
       {{-0.5, 4}, {-0.3, 4}, {-0.125, 4}},
       0},
      {"no finish, a negative amount: one pass at the tool radius", 0, 0, 0.2, -0.01, {{-0.125, 4}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TP_DATA tp;
    contour_job(&tp);
    tp.multi_pass = c.multi;
    tp.multi_pass_total = 0.5;
    tp.zigzag = c.zigzag;
    tp.xy_stepsize = c.step;
    tp.xy_finish = c.finish;
    tp.xy_finish_amt = c.allowance;
    Group g(polyline({{0, 0}, {4, 0}}), {2, -1});
    DML_LIST* lists = tp_lists_new();
    ASSERT_EQ(gen_contour_toolpath(&g.g, &tp, lists), 1);
    // Prologue and two levels, then the finish pass's prologue and level.
    EXPECT_EQ(dml_count(lists), c.finish ? 5 : 3);
    const std::vector<Cut> got = first_level_cuts(lists);
    ASSERT_EQ(got.size(), c.cuts.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].y, c.cuts[i].y, 1e-9) << i;
      EXPECT_NEAR(got[i].to_x, c.cuts[i].to_x, 1e-9) << i;
    }
    tp_lists_free(lists);
  }
}

TEST(Contour, ClosedChainPassesAreJoinedAtDepth) {
  TP_DATA tp;
  contour_job(&tp);
  tp.multi_pass = 1;
  tp.multi_pass_total = 0.5;
  Group g(pocket_profile_of(cut_loop_rect(0, 0, 2, 2)), {3, 1});  // outside
  DML_LIST* lists = tp_lists_new();
  ASSERT_EQ(gen_contour_toolpath(&g.g, &tp, lists), 1);
  int retracts = -1;
  const std::vector<Cut> cuts = first_level_cuts(lists, &retracts);
  EXPECT_EQ(retracts, 0);
  EXPECT_GT(cuts.size(), 6u);
  tp_lists_free(lists);
}

// At Z Final with or without a Z finish level: an unchecked Z finish has no amount.
TEST(Contour, FinishPassIsOneLevelAtTheBottom) {
  struct Case {
    double start;
    int z_finish;
    double depth;  // of the finish pass
  } cases[] = {{0, 0, -0.5}, {0, 1, -0.5}, {2, 0, -0.5}, {2, 1, -0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "Z Start " << c.start << " Z finish " << c.z_finish);
    TP_DATA tp;
    contour_job(&tp);
    tp.initial_depth = c.start;
    tp.rapid_depth = c.start + 1;
    tp.final_depth = -0.5;
    tp.z_stepsize = 0.25;
    tp.z_finish = c.z_finish;
    tp.z_finish_amt = 0.01;
    tp.xy_finish = 1;
    tp.xy_finish_amt = 0.02;
    Group g(polyline({{0, 0}, {4, 0}}), {2, -1});
    DML_LIST* lists = tp_lists_new();
    ASSERT_EQ(gen_contour_toolpath(&g.g, &tp, lists), 1);
    // The finish pass: its prologue and one level, the last two lists.
    const DML_LIST* last = static_cast<const DML_LIST*>(dml_last_record(lists));
    int plunges = 0;
    for (DML_NODE* n = dml_first(last); n; n = dml_next(n)) {
      const auto* e = static_cast<const TP_ENTITY*>(dml_record(n));
      PT3 p{};
      tpe_position(e, &p);
      if (e->etype == TPE_PLUNGE) {
        ++plunges;
        EXPECT_NEAR(p.z, c.depth, 1e-12);
      }
      if (e->etype == TPE_LINEAR) {
        EXPECT_NEAR(p.y, -0.125, 1e-9);
      }
    }
    EXPECT_EQ(plunges, 1);
    tp_lists_free(lists);
  }
}

TEST(Contour, RefusedJobsAppendNothing) {
  struct Case {
    const char* name;
    double step;
    bool profile;
    double tool = 0.125;
    double rapid = 1, z_step = 0.1, z_final = -0.2;
    int check = TP_CHECK_OK;  // contour_check's answer
  } cases[] = {{"multi-pass step 0", 0, true},
               {"step below the minimum", -0.00005, true},
               {"no profile", 0.2, false},
               {"tool radius 0", 0.2, true, 0, 1, 0.1, -0.2, TP_CHECK_BAD_TOOL},
               {"tool radius negative", 0.2, true, -3, 1, 0.1, -0.2, TP_CHECK_BAD_TOOL},
               {"tool radius NaN", 0.2, true, std::nan(""), 1, 0.1, -0.2, TP_CHECK_BAD_TOOL},
               {"Z Rapid below Z Start", 0.2, true, 0.125, -1, 0.1, -0.2, TP_CHECK_RAPID_BELOW_START},
               {"Z Final above Z Start", 0.2, true, 0.125, 1, 0.1, 0.5, TP_CHECK_FINAL_ABOVE_START},
               {"100000 levels", 0.2, true, 0.125, 1, 0.0001, -10, TP_CHECK_TOO_MANY_LEVELS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TP_DATA tp;
    contour_job(&tp);
    tp.tool_rad = c.tool;
    tp.rapid_depth = c.rapid;
    tp.z_stepsize = c.z_step;
    tp.final_depth = c.z_final;
    EXPECT_EQ(contour_check(&tp), c.check);
    EXPECT_EQ(tp_check_text(c.check) == nullptr, c.check == TP_CHECK_OK);
    tp.multi_pass = 1;
    tp.multi_pass_total = 0.5;
    tp.xy_stepsize = c.step;
    Group g(polyline({{0, 0}, {4, 0}}), {2, -1});
    if (!c.profile) op_group_release(&g.g);
    DML_LIST* lists = tp_lists_new();
    EXPECT_EQ(gen_contour_toolpath(&g.g, &tp, lists), 0);
    EXPECT_EQ(dml_count(lists), 0);
    tp_lists_free(lists);
  }
}

}  // namespace

namespace {

// A contour around and inside a closed chain, cut and checked on the side the side rules
// choose, without a gouge: the roughing leaves the allowance when a finish pass follows,
// which cuts the wall to size; an unchecked finish has no amount, and the roughing cuts it
// to size.
TEST(ContourCut, WallIsCutToSizeOnTheChosenSide) {
  struct Case {
    const char* name;
    PT2 side;  // outside or inside the chain
    int multi, finish;
  } cases[] = {
      {"outside", {5, 1.5}, 0, 0},
      {"outside, several passes", {5, 1.5}, 1, 0},
      {"outside with a finish pass", {5, 1.5}, 1, 1},
      {"outside, one pass and a finish pass", {5, 1.5}, 0, 1},
      {"inside", {1.5, 1}, 0, 0},
      {"inside with a finish pass", {1.5, 1}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TP_DATA tp;
    contour_job(&tp);
    tp.multi_pass = c.multi;
    tp.multi_pass_total = 0.4;
    tp.xy_stepsize = 0.15;
    tp.xy_finish = c.finish;
    tp.xy_finish_amt = 0.02;
    // A plate with a rounded corner, so that the offsets carry arcs.
    CutLoop plate = cut_loop_rect(0, 0, 3, 2);
    plate.segs = {{{0, 0}, 0},
                  {{3, 0}, 0},
                  {{3, 1.5}, std::tan(GEO_HALF_PI / 4)},
                  {{2.5, 2}, 0},
                  {{0, 2}, 0}};
    Group g(pocket_profile_of(plate), c.side);
    DML_LIST* lists = tp_lists_new();
    ASSERT_EQ(gen_contour_toolpath(&g.g, &tp, lists), 1);
    CutFloorInput input;
    const bool outside = c.side.x > 3;
    if (outside) {
      input.region = {cut_loop_rect(-1, -1, 4, 3), plate};
      input.walls = 0;
      input.keep = {plate};
    } else {
      input.region = {plate};
    }
    input.floor_z = tp.final_depth;
    input.tool_radius = tp.tool_rad;
    input.cell = 0.01;
    // The wall's clearance after the lists (all of them, or the roughing's alone: the finish
    // pass's prologue and level are the last two), and the deepest cut one pass took.
    auto check = [&](const DML_LIST* cut, double wall, double depth) {
      input.allowance = wall;
      CutFloorResult res;
      ASSERT_TRUE(cut_check_floor(input, cut, &res)) << res.error;
      EXPECT_EQ(res.unsupported, 0);
      EXPECT_LT(res.arc_gap, 1e-9);
      EXPECT_LE(res.gouge, 1e-6) << cut_floor_text(res);
      EXPECT_NEAR(res.wall_clearance, wall, 1e-6) << cut_floor_text(res);
      EXPECT_EQ(res.rapids_in_material, 0) << cut_floor_text(res);
      EXPECT_LE(res.below_floor, 1e-9);
      EXPECT_LE(res.pass_depth, depth + 1e-9) << cut_floor_text(res);
      if (cut == lists) {
        EXPECT_TRUE(cut_ends_retracted(res)) << cut_floor_text(res);
      }
    };
    // Each roughing level takes at most the Z step; the finish pass runs at the full depth
    // beside the levels the roughing cleared.
    check(lists, 0, c.finish ? tp.initial_depth - tp.final_depth : tp.z_stepsize);
    if (c.finish) {
      SCOPED_TRACE("the roughing alone");
      DML_LIST* rough = dml_create();
      int k = dml_count(lists) - 2;
      for (DML_NODE* n = dml_first(lists); n && k-- > 0; n = dml_next(n)) dml_append(rough, dml_record(n));
      check(rough, tp.xy_finish_amt, tp.z_stepsize);
      dml_free(rough);
    }
    tp_lists_free(lists);
  }
}

// A profile pass with every kind of lead, of either sign of size, around a plate and
// inside a frame: the leads lie on the tool's side of the wall and never enter the part.
TEST(ContourCut, LeadsStayOnTheToolSide) {
  struct Case {
    int kind;
    double size;
    bool inside;
  };
  std::vector<Case> cases;
  for (int kind : {LEAD_ARC, LEAD_SQUARE, LEAD_TANGENT, LEAD_EXT_ARC, LEAD_EXT_SQUARE})
    for (double size : {2.0, -2.0})
      for (bool inside : {false, true}) cases.push_back({kind, size, inside});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " size " << c.size
                                    << (c.inside ? " inside" : " outside"));
    TP_DATA tp;
    contour_job(&tp);
    tp.tool_rad = 1;
    tp.final_depth = -1;
    tp.z_stepsize = 1;
    const CutLoop plate = cut_loop_rect(0, 0, 20, 12);
    PROFILE* p = pocket_profile_of(plate);
    OFFSET_PARMS* q = tp_offset_params(&tp);
    const PT2 side = c.inside ? PT2{10, 6} : PT2{25, 6};
    ofsp_set_point(q, &side);
    q->tool_dist = tp.tool_rad;
    q->lead_type = c.kind;
    q->lead_size = c.size;
    q->lead_ext = 1;
    q->has_start = 1;
    q->start = {20, 6};  // the middle of a side, so that no lead runs into a corner
    MOT_LIST* m = mot_list_new();
    ASSERT_EQ(tp_offset_passes(p, q, m), 1);
    mot_close(m);
    DML_LIST* lists = tp_lists_new();
    ASSERT_EQ(tp_step_down(m, &tp, lists), 1);
    CutFloorInput input;
    if (c.inside) {
      input.region = {plate};
    } else {
      input.region = {cut_loop_rect(-6, -6, 26, 18), plate};
      input.walls = 0;
      input.keep = {plate};
    }
    input.floor_z = tp.final_depth;
    input.tool_radius = tp.tool_rad;
    input.cell = 0.05;
    CutFloorResult res;
    ASSERT_TRUE(cut_check_floor(input, lists, &res)) << res.error;
    EXPECT_LE(res.gouge, 1e-6) << cut_floor_text(res);
    EXPECT_NEAR(res.wall_clearance, 0, 1e-6) << cut_floor_text(res);
    EXPECT_TRUE(cut_ends_retracted(res)) << cut_floor_text(res);
    tp_lists_free(lists);
    mot_list_free(m);
    ofsp_free(q);
    prof_free(p);
  }
}

}  // namespace

namespace {

// Engrave runs along the curves themselves: a square drawn from a corner starts in the
// middle of its first side, an open chain from its start; every feed at depth lies on the
// curves and each level cuts their whole length once.
TEST(Engrave, CutsAlongTheCurvesOnceALevel) {
  TP_DATA tp;
  contour_job(&tp);
  tp.tp_type = OP_ENGRAVE;
  tp.tool_rad = 0;  // as Go! hands it over
  DML_LIST* profiles = dml_create();
  dml_append(profiles, pocket_profile_of(cut_loop_rect(0, 0, 2, 1)));
  dml_append(profiles, polyline({{3, 0}, {4, 0}, {4, 1}}));
  DML_LIST* lists = tp_lists_new();
  ASSERT_EQ(gen_engrave_toolpath(profiles, &tp, lists), 1);
  ASSERT_EQ(dml_count(lists), 3);
  auto on_curves = [](const PT3& p) {
    const bool square =
        (std::fabs(p.y) < 1e-9 || std::fabs(p.y - 1) < 1e-9)
            ? p.x > -1e-9 && p.x < 2 + 1e-9
            : (std::fabs(p.x) < 1e-9 || std::fabs(p.x - 2) < 1e-9) && p.y > -1e-9 && p.y < 1 + 1e-9;
    const bool open = (std::fabs(p.y) < 1e-9 && p.x > 3 - 1e-9 && p.x < 4 + 1e-9) ||
                      (std::fabs(p.x - 4) < 1e-9 && p.y > -1e-9 && p.y < 1 + 1e-9);
    return square || open;
  };
  for (DML_NODE* l = dml_second(lists); l; l = dml_next(l)) {
    double length = 0;
    PT3 pos{}, first_plunge{};
    bool plunged = false;
    for (DML_NODE* n = dml_first(static_cast<DML_LIST*>(dml_record(l))); n; n = dml_next(n)) {
      const auto* e = static_cast<const TP_ENTITY*>(dml_record(n));
      PT3 p{};
      if (!tpe_position(e, &p)) continue;
      if (e->etype == TPE_PLUNGE && !plunged) {
        first_plunge = p;
        plunged = true;
      }
      if (e->etype == TPE_LINEAR) {
        EXPECT_TRUE(on_curves(p)) << p.x << " " << p.y;
        length += std::hypot(p.x - pos.x, p.y - pos.y);
      }
      pos = p;
    }
    EXPECT_NEAR(first_plunge.x, 1, 1e-9);
    EXPECT_NEAR(first_plunge.y, 0, 1e-9);
    EXPECT_NEAR(length, 6 + 2, 1e-9);
  }
  tp_lists_free(lists);
}

TEST(Engrave, NothingToCutFreesTheProfiles) {
  TP_DATA tp;
  contour_job(&tp);
  tp.tp_type = OP_ENGRAVE;
  DML_LIST* lists = tp_lists_new();
  EXPECT_EQ(gen_engrave_toolpath(nullptr, &tp, lists), 0);
  DML_LIST* empty = dml_create();
  EXPECT_EQ(gen_engrave_toolpath(empty, &tp, lists), 0);
  // Z Start below the bottom: the profiles are freed and nothing is reported as made.
  tp.initial_depth = -1;
  DML_LIST* one = dml_create();
  dml_append(one, polyline({{0, 0}, {1, 0}}));
  EXPECT_EQ(gen_engrave_toolpath(one, &tp, lists), 0);
  EXPECT_EQ(dml_count(lists), 0);
  tp_lists_free(lists);
}

}  // namespace

namespace {

// A plate outside which Contour cuts two passes and a finish pass, and the same plate and
// an open chain engraved, each in two levels.
TEST(ContourGolden, ProgramsMatchTheirGoldenFiles) {
  struct Job {
    const char* file;
    int engrave;
    double k;
  } jobs[] = {
      {"contour_plate_inch.nc", 0, 1},
      {"contour_plate_mm.nc", 0, 25},
      {"engrave_plate_inch.nc", 1, 1},
      {"engrave_plate_mm.nc", 1, 25},
  };
  for (const Job& g : jobs) {
    SCOPED_TRACE(g.file);
    const int metric = g.k != 1;
    const double k = g.k;
    TP_DATA tp;
    contour_job(&tp);
    std::snprintf(tp.Name, sizeof tp.Name, "%s", g.engrave ? "Engrave" : "Contour");
    tp.tp_type = g.engrave ? OP_ENGRAVE : OP_CONTOUR;
    tp.tool_id = 1;
    tp.tool_rad = g.engrave ? 0 : 0.125 * k;
    tp.rapid_depth = 0.2 * k;
    tp.final_depth = -0.1 * k;
    tp.z_stepsize = 0.05 * k;
    tp.xy_stepsize = 0.15 * k;
    tp.multi_pass = !g.engrave;
    tp.multi_pass_total = 0.3 * k;
    tp.xy_finish = !g.engrave;
    tp.xy_finish_amt = g.engrave ? 0 : 0.01 * k;
    tp.linear_rate = metric ? 500 : 20;
    tp.plunge_rate = metric ? 250 : 10;
    tp.speed = 3000;
    NcJob setup(metric ? 6.25 : 0.25, metric ? "6.25 mm flat end mill" : "1/4 flat end mill");
    setup.stock = {-k, -k, -k, 5 * k, 4 * k, k};
    CutLoop plate;
    plate.segs = {{{0, 0}, 0},
                  {{2 * k, 0}, 0},
                  {{2 * k, 1.5 * k}, std::tan(GEO_HALF_PI / 4)},
                  {{1.5 * k, 2 * k}, 0},
                  {{0, 2 * k}, 0}};
    DML_LIST* lists = tp_lists_new();
    if (g.engrave) {
      DML_LIST* profiles = dml_create();
      dml_append(profiles, pocket_profile_of(plate));
      dml_append(profiles, polyline({{3 * k, 0}, {4 * k, 0}, {4 * k, k}}));
      ASSERT_EQ(gen_engrave_toolpath(profiles, &tp, lists), 1);
    } else {
      Group grp(pocket_profile_of(plate), {3 * k, k});
      ASSERT_EQ(gen_contour_toolpath(&grp.g, &tp, lists), 1);
    }
    std::string moves;
    const std::string nc =
        golden_write(lists, &tp, metric, &setup, ::testing::TempDir() + g.file, &moves);
    golden_compare(g.file, nc, moves);
  }
}

}  // namespace
