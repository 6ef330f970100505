// Spiral pocketing, the pocket drivers, the motion conversion and the Pocket operation,
// proved by cutting the tool paths (tests/support/cut_check.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "geometry/curve2.h"
#include "geometry/prof_analysis.h"
#include "geometry/prof_chain.h"
#include "geometry/prof_offset.h"
#include "machining/gen_profile.h"
#include "machining/pocket.h"
#include "machining/pocket_drivers.h"
#include "machining/pocket_spiral.h"
#include "machining/tp_convert.h"
#include "tests/geometry/prof_fixtures.h"
#include "tests/machining/nc_golden.h"
#include "tests/support/cut_check.h"
#include "tests/support/nc_job.h"
#include "tests/support/pocket_fixture.h"

namespace {

TP_DATA pocket_job(double tool_rad, double step, double z_final, double z_step) {
  TP_DATA tp = tp_job({.type = OP_POCKET, .tool_rad = tool_rad, .xy_step = step, .z_step = z_step,
                       .rapid = 5, .bottom = z_final, .feed = 500, .plunge = 200, .speed = 3000,
                       .flavor = POCKET_SPIRAL});
  tp.xy_finish = 0;
  tp.z_finish = 0;
  tp.xy_finish_amt = 0;
  tp.z_finish_amt = 0;
  return tp;
}

// Depths of the cutting moves of each level list (the lists after the prologue).
std::vector<double> level_depths(const DML_LIST* lists) {
  std::vector<double> z;
  for (DML_NODE* n = dml_second(lists); n; n = dml_next(n)) {
    const auto* list = static_cast<const DML_LIST*>(dml_record(n));
    for (DML_NODE* k = dml_first(list); k; k = dml_next(k)) {
      const auto* e = static_cast<const TP_ENTITY*>(dml_record(k));
      PT3 p;
      if (e->etype == TPE_PLUNGE && tpe_position(e, &p)) {
        z.push_back(p.z);
        break;
      }
    }
  }
  return z;
}

void free_regions(DML_LIST* l) { dml_free_with(l, reg_free_rec); }

// A pocket cut down to floor_z from the stock top at 0.
CutFloorInput floor_input(const CutLoops& region, double floor_z, double tool_radius, double cell) {
  CutFloorInput input;
  input.region = region;
  input.floor_z = floor_z;
  input.tool_radius = tool_radius;
  input.cell = cell;
  return input;
}

TEST(PocketLevels, CountedWithATolerance) {
  struct Case {
    double start, bottom, dz;
    int levels;
  } cases[] = {
      {0, -0.25, 0.1, 3}, {0, -0.23, 0.1, 3}, {0, -0.9, 0.1, 9}, {0, -0.3, 0.1, 3},
      {0, 0, 0.1, 1},     {0, -3, 4, 1},      {0, -1, 0.3, 4},   {10, -3, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bottom);
    EXPECT_EQ(tp_level_count(c.start, c.bottom, c.dz), c.levels);
  }
}

// The level loop of the conversion: -0.1, -0.2, -0.25; with a Z finish level and an amount
// of 0.02: -0.1, -0.2, -0.23 and the finish at -0.25; Z Start at the bottom: one level.
TEST(PocketLevels, StepDownConvertsEveryLevel) {
  struct Case {
    double start, final_z, amt;
    int finish;
    std::vector<double> depths;
  } cases[] = {
      {0, -0.25, 0, 0, {-0.1, -0.2, -0.25}},
      {0, -0.25, 0.02, 1, {-0.1, -0.2, -0.23, -0.25}},
      {-0.25, -0.25, 0, 0, {-0.25}},
      {0, -0.9, 0, 0, {-0.1, -0.2, -0.3, -0.4, -0.5, -0.6, -0.7, -0.8, -0.9}},
  };
  MOT_LIST* m = mot_list_new();
  const PT2 a{0, 0}, b{1, 0};
  mot_add_plunge(m, 0, &a);
  mot_add_feed(m, 0, &a, &b);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.final_z);
    TP_DATA tp = pocket_job(0.1, 0.1, c.final_z, 0.1);
    tp.initial_depth = c.start;
    tp.z_finish = c.finish;
    tp.z_finish_amt = c.amt;
    DML_LIST* lists = tp_lists_new();
    EXPECT_EQ(tp_step_down(m, &tp, lists), 1);
    const std::vector<double> got = level_depths(lists);
    ASSERT_EQ(got.size(), c.depths.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.depths[i], 1e-9);
    tp_lists_free(lists);
  }
  // Refused: Z Start below the bottom, a Z step of 0, a step that is not a number.
  for (double dz : {0.1, 0.0, double(NAN)}) {
    TP_DATA tp = pocket_job(0.1, 0.1, -1, dz);
    if (dz == 0.1) tp.initial_depth = -2;
    DML_LIST* lists = tp_lists_new();
    EXPECT_EQ(tp_step_down(m, &tp, lists), 0);
    EXPECT_EQ(dml_count(lists), 0);
    tp_lists_free(lists);
  }
  mot_list_free(m);
}

// A second level that starts where the first ended gets no retract and no rapid, only
// the rapid plunge to just above Z Start.
TEST(PocketLevels, ClosedListNeedsNoRapidBetweenLevels) {
  MOT_LIST* m = mot_list_new();
  const PT2 a{0, 0}, b{1, 0}, c{0, 1};
  mot_add_plunge(m, 0, &a);
  mot_add_feed(m, 0, &a, &b);
  mot_add_feed(m, 0, &b, &c);
  mot_add_feed(m, 0, &c, &a);
  mot_add_retract(m, 0, &a);
  TP_DATA tp = pocket_job(0.1, 0.1, -0.2, 0.1);
  DML_LIST* lists = tp_lists_new();
  ASSERT_EQ(tp_step_down(m, &tp, lists), 1);
  const auto* second = static_cast<const DML_LIST*>(dml_record(dml_next(dml_second(lists))));
  const auto* e = static_cast<const TP_ENTITY*>(dml_first_record(second));
  EXPECT_EQ(e->etype, TPE_RPLUNGE);
  tp_lists_free(lists);
  mot_list_free(m);
}

TEST(PocketInput, LongArcsAreSplit) {
  struct Case {
    double sweep;
    int pieces;
  } cases[] = {{5, 2}, {3, 1}, {6.2, 4}, {-5, 2}, {2 * M_PI - 0.01, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sweep);
    const PT2 p0{1, 0}, p1{std::cos(c.sweep), std::sin(c.sweep)};
    DML_LIST* l = dml_create();
    dml_append(l, cv2_new_arc_bulge(&p0, &p1, std::tan(c.sweep / 4)));
    ASSERT_EQ(tp_split_arcs(l), 1);
    EXPECT_EQ(dml_count(l), c.pieces);
    double total = 0;
    for (DML_NODE* n = dml_first(l); n; n = dml_next(n)) {
      double s = 0;
      ASSERT_TRUE(cv2_arc_sweep(static_cast<CURVE2*>(dml_record(n)), &s));
      EXPECT_LE(std::fabs(s), TP_MAX_ARC_SWEEP);
      EXPECT_NEAR(std::fabs(s), std::fabs(c.sweep) / c.pieces, 1e-9);
      total += std::fabs(s);
    }
    EXPECT_NEAR(total, std::fabs(c.sweep), 1e-9);
    dml_free_with(l, [](void* x) { cv2_free(static_cast<CURVE2*>(x)); });
  }
}

TEST(PocketInput, SamplingSpacesPointsAlongTheProfile) {
  PROFILE* line = prof_new(nullptr, nullptr);
  const PT2 a{0, 0}, b{10, 0};
  prof_add_curve(line, cv2_new_line(&a, &b), 1, JOIN_NONE, 1);
  DML_LIST* pts = dml_create();
  gen_sample_profile(line, 3, 1, pts);
  std::vector<double> xs;
  for (DML_NODE* n = dml_first(pts); n; n = dml_next(n)) xs.push_back(static_cast<PT2*>(dml_record(n))->x);
  ASSERT_EQ(xs.size(), 5u);
  const double want[] = {0, 3, 6, 9, 10};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(xs[i], want[i], 1e-9);
  dml_free_with(pts, geo_free);

  PROFILE* pair = prof_new(nullptr, nullptr);
  const PT2 m{4, 0}, e{8, 0};
  prof_add_curve(pair, cv2_new_line(&a, &m), 1, JOIN_NONE, 1);
  prof_add_curve(pair, cv2_new_line(&m, &e), 1, JOIN_NONE, 1);
  pts = dml_create();
  gen_sample_profile(pair, 3, 0, pts);
  ASSERT_EQ(dml_count(pts), 2);
  EXPECT_NEAR(static_cast<PT2*>(dml_first_record(pts))->x, 3, 1e-9);
  EXPECT_NEAR(static_cast<PT2*>(dml_last_record(pts))->x, 6, 1e-9);
  dml_free_with(pts, geo_free);

  DML_LIST* raster = gen_raster_points(line, 0, 3, 0);
  EXPECT_EQ(dml_count(raster), 3);  // x = 3, 6, 9
  dml_free_with(raster, geo_free);
  EXPECT_NEAR(gen_profile_length(pair), 8, 1e-9);
  prof_free(line);
  prof_free(pair);
}

TEST(PocketSpiral, CornerTest) {
  struct Case {
    PT2 t_in, t_out;
    double a, b;
    int needs;
  } cases[] = {
      {{1, 0}, {0, 1}, 5.5, 3, 1},   // left 90 degrees, a / (1 + cos 45) > b
      {{1, 0}, {0, 1}, 4, 3, 0},     // within reach
      {{1, 0}, {0, -1}, 5.5, 3, 0},  // right turn
      {{2, 0}, {1, 0}, 5.5, 3, 0},   // straight on (not normalised on the way in)
      {{1, 0}, {-1, 0}, 3.5, 3, 1},  // reversal
  };
  for (const Case& c : cases) {
    PT2 ti = c.t_in, to = c.t_out;
    EXPECT_EQ(otree_corner_needs_cleanup(c.a, c.b, &ti, &to), c.needs);
    EXPECT_NEAR(std::hypot(ti.x, ti.y), 1, 1e-12);
  }
}

// A region whose offsets never end without the guards: refused with a clear failure.
TEST(PocketSpiral, UnusableNumbersAreRefused) {
  REGION* r = pocket_region_of({cut_loop_rect(0, 0, 10, 10)});
  for (double a : {0.0, 0.00005, double(NAN), double(INFINITY)}) EXPECT_EQ(pocket_spiral(r, a, 1, nullptr, 1, 1), nullptr);
  for (double b : {0.0, -1.0, double(NAN)}) EXPECT_EQ(pocket_spiral(r, 1, b, nullptr, 1, 1), nullptr);
  struct Case {
    double step, z_step, rad;
    int code;
    double z_final = -1, rapid = 5;
    int z_finish = 0;
    double z_finish_amt = 0;
  } cases[] = {{0, 1, 1, POCKET_XY_STEP_TOO_SMALL},
               {NAN, 1, 1, POCKET_XY_STEP_TOO_SMALL},
               {1, 0.00001, 1, POCKET_Z_STEP_TOO_SMALL},
               {1, 1, 0, POCKET_BAD_TOOL},
               {1, 1, -2, POCKET_BAD_TOOL},
               // Rapids through the stock and a floor cut too deep.
               {1, 1, 1, POCKET_RAPID_BELOW_START, -1, -2},
               {1, 1, 1, POCKET_FINAL_ABOVE_START, 1},
               {1, 1, 1, POCKET_FINAL_ABOVE_START, -0.5, 5, 1, 0.8},
               // 100000 levels: Go! would not come back.
               {1, 0.0001, 1, POCKET_TOO_MANY_LEVELS, -10}};
  DML_LIST* regions = dml_create();
  dml_append(regions, r);
  for (const Case& c : cases) {
    SCOPED_TRACE(pocket_check_text(c.code));
    TP_DATA tp = pocket_job(c.rad, c.step, c.z_final, c.z_step);
    tp.rapid_depth = c.rapid;
    tp.z_finish = c.z_finish;
    tp.z_finish_amt = c.z_finish_amt;
    EXPECT_EQ(pocket_check(&tp), c.code);
    EXPECT_NE(pocket_check_text(c.code), nullptr);
    POCKET_REPORT rep;
    DML_LIST* lists = tp_lists_new();
    EXPECT_EQ(gen_pocket_toolpath(regions, &tp, lists, &rep), 0);
    EXPECT_EQ(rep.check, c.code);
    EXPECT_EQ(dml_count(lists), 0);
    tp_lists_free(lists);
  }
  free_regions(regions);
}

// A long thin pocket with a small stepover: hundreds of loops in one chain, built without
// one stack frame per loop.
TEST(PocketSpiral, LongChainIsBuilt) {
  REGION* r = pocket_region_of({cut_loop_rect(0, 0, 400, 200)});
  OTREE_NODE* t = pocket_spiral(r, 0.2, 0.5, nullptr, 1, 1);
  ASSERT_NE(t, nullptr);
  EXPECT_GE(otree_loop_count(t), 450);
  EXPECT_EQ(otree_node_count(t), 1);
  // Its innermost loop is cut first, as a slot: no centre pass down it.
  EXPECT_EQ(dml_count(t->centres), 0);
  otree_node_free(t);
  reg_free(r);
}

// With a stepover above the tool distance the inner loops' corners get link points.
TEST(PocketSpiral, CornerLinksOnASquare) {
  REGION* r = pocket_region_of({cut_loop_rect(0, 0, 40, 40)});
  OTREE_NODE* t = pocket_spiral(r, 5.5, 3, nullptr, 1, 1);
  ASSERT_NE(t, nullptr);
  int links = 0;
  for (DML_NODE* n = dml_second(t->loops); n; n = dml_next(n))
    for (DML_NODE* k = dml_first(static_cast<PROFILE*>(dml_record(n))->elements); k; k = dml_next(k))
      links += static_cast<PROF_ELEM*>(dml_record(k))->join_class == JOIN_LINK;
  EXPECT_GE(links, 4);
  otree_node_free(t);
  reg_free(r);
}

// The shape of the tree: the walls' chain round one island has the island's rings beside
// it, ending with the island boundary (run as the walls run); a pocket that pinches into two
// lobes branches into two subtrees.
TEST(PocketSpiral, TreeShapes) {
  REGION* ring = pocket_region_of({cut_loop_circle({0, 0}, 20), cut_loop_circle({0, 0}, 5)});
  OTREE_NODE* t = pocket_spiral(ring, 2, 3, nullptr, 1, 1);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(dml_count(t->children), 0);
  ASSERT_EQ(dml_count(t->rings), 1);
  const PROFILE* island = otree_last_loop(static_cast<OTREE_NODE*>(dml_first_record(t->rings)));
  EXPECT_NEAR(island->box.xmax, 5, 1e-9);
  EXPECT_EQ(prof_area(island) > 0, prof_area(otree_first_loop(t)) > 0);
  otree_node_free(t);
  reg_free(ring);

  // Two 20 x 20 lobes joined by a neck 4 wide.
  CutLoop dumbbell;
  dumbbell.segs = {{{0, 0}, 0},   {{20, 0}, 0},  {{20, 8}, 0},  {{30, 8}, 0},  {{30, 0}, 0},
                   {{50, 0}, 0},  {{50, 20}, 0}, {{30, 20}, 0}, {{30, 12}, 0}, {{20, 12}, 0},
                   {{20, 20}, 0}, {{0, 20}, 0}};
  REGION* lobes = pocket_region_of({dumbbell});
  t = pocket_spiral(lobes, 2, 3, nullptr, 1, 1);
  ASSERT_NE(t, nullptr);
  EXPECT_GE(dml_count(t->children), 2);
  otree_node_free(t);
  reg_free(lobes);
}

// When a full step no longer fits but a step of the tool distance does, the chain ends
// with a loop at that distance: a 30 x 30 square, steps 5.5, tool distance 3, loops at 0,
// 5.5, 11 and 14.
TEST(PocketSpiral, LastLoopAtTheToolDistance) {
  REGION* r = pocket_region_of({cut_loop_rect(0, 0, 30, 30)});
  OTREE_NODE* t = pocket_spiral(r, 5.5, 3, nullptr, 1, 1);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(otree_loop_count(t), 4);
  const PROFILE* last = otree_last_loop(t);
  EXPECT_NEAR(last->box.xmax - last->box.xmin, 2, 1e-6);
  otree_node_free(t);
  reg_free(r);
}

// A start point outside every region: each region starts at its innermost loop, and the
// record is left without the start point and centre-out.
TEST(PocketSpiral, StartPointOutsideIsDropped) {
  DML_LIST* regions = pocket_regions_of({{cut_loop_rect(0, 0, 20, 20)}, {cut_loop_rect(30, 0, 50, 20)}});
  OFFSET_PARMS* p = ofsp_new();
  ofsp_set_step(p, 2);
  ofsp_set_radius(p, 3);
  p->has_start = 1;
  p->start = {100, 100};
  p->centre_out = 0;
  MOT_LIST* m = mot_list_new();
  EXPECT_GT(pocket_spiral_regions(regions, p, m), 0);
  EXPECT_EQ(p->has_start, 0);
  EXPECT_EQ(p->centre_out, 1);
  // The first plunge lies at the middle of the first square (on its innermost loop, which
  // may start at its edge 2 from the middle).
  const auto* first = static_cast<const MOTION*>(dml_first_record(m->motions));
  ASSERT_EQ(first->type, MOT_PLUNGE);
  const PT2 at = static_cast<const MOT_POINT*>(first->data)->pt;
  EXPECT_NEAR(at.x, 10, 2 + 1e-9);
  EXPECT_NEAR(at.y, 10, 2 + 1e-9);

  // A start point inside the next region the list is handed: that region begins there,
  // reached over the top from the end of the motions before it.
  p->has_start = 1;
  p->start = {40, 10};
  DML_LIST* second = dml_create();
  dml_append(second, dml_last_record(regions));
  EXPECT_GT(pocket_spiral_regions(second, p, m), 0);
  dml_free(second);
  EXPECT_EQ(p->has_start, 1);
  const MOTION* prev2 = nullptr;
  const MOTION* prev1 = nullptr;
  int found = 0;
  for (DML_NODE* n = dml_first(m->motions); n; n = dml_next(n)) {
    const auto* mo = static_cast<const MOTION*>(dml_record(n));
    if (mo->type == MOT_PLUNGE) {
      const PT2 q = static_cast<const MOT_POINT*>(mo->data)->pt;
      if (q.x == 40 && q.y == 10) {
        found = 1;
        ASSERT_NE(prev2, nullptr);
        EXPECT_EQ(prev2->type, MOT_RETRACT);
        ASSERT_EQ(prev1->type, MOT_RAPID);
        const auto* rapid = static_cast<const MOT_LINE*>(prev1->data);
        EXPECT_TRUE(rapid->has_to && rapid->to.x == 40 && rapid->to.y == 10);
      }
    }
    prev2 = prev1;
    prev1 = mo;
  }
  EXPECT_TRUE(found);
  mot_list_free(m);
  ofsp_free(p);
  free_regions(regions);
}

// A stepover above the tool radius leaves the corners between loops uncut unless the
// corner clean-up runs out to them: the same square cut with and without it.
TEST(PocketSpiral, CornerCleanupClearsWhatTheLoopsLeave) {
  const CutLoops square = {cut_loop_rect(0, 0, 40, 30)};
  for (int cleanup : {0, 1}) {
    SCOPED_TRACE(cleanup);
    REGION* r = pocket_region_of(square);
    DML_LIST* inner = reg_offset(r, -3, nullptr, nullptr);  // the tool centre's region
    ASSERT_EQ(dml_count(inner), 1);
    OFFSET_PARMS* p = ofsp_new();
    ofsp_set_step(p, 5.5);
    ofsp_set_radius(p, 3);
    ofsp_set_flag(p, 1);
    p->corner_cleanup = cleanup;
    p->finish = 0;
    MOT_LIST* m = mot_list_new();
    // The strategy shrinks once more by the tool radius; the wall pass cuts the ring.
    EXPECT_GT(pocket_run_spiral(static_cast<REGION*>(dml_first_record(inner)), p, m), 0);
    DML_LIST* walls = dml_create();
    dml_append(walls, r);
    pocket_boundary_path(walls, 3, m);
    TP_DATA tp = pocket_job(3, 5.5, -2, 2);
    DML_LIST* lists = tp_lists_new();
    ASSERT_EQ(tp_step_down(m, &tp, lists), 1);
    CutFloorInput input;
    input.region = square;
    input.floor_z = -2;
    input.tool_radius = 3;
    CutFloorResult res;
    ASSERT_TRUE(cut_check_floor(input, lists, &res)) << res.error;
    if (cleanup)
      EXPECT_TRUE(cut_floor_clean(res, 0.1, 0.001)) << cut_floor_text(res);
    else
      EXPECT_GT(res.largest_spot, 0.5) << cut_floor_text(res);
    tp_lists_free(lists);
    mot_list_free(m);
    ofsp_free(p);
    free_regions(walls);
    free_regions(inner);
  }
}

// --- the operation, cut ----------------------------------------------------------------------

struct CutCase {
  const char* name;
  CutLoops region;
  double tool, step;
  int xy_finish;
  int has_window = 0;
  BOX2 window{0, 0, 0, 0};
  double cell = 0.02;
  double angle = 30;  // scan-line pass direction, degrees
  int narrow_parts = 0;  // 1: parts too narrow for passes inside the boundary pass get it alone
  double allowance = 0;  // XY finish allowance: without xy_finish it has no effect
  double z_final = -2, z_step = 1;
  // > 0: the boundary pass (this many loops, the job one level deep) takes at most
  // engagement radially beside the clearing (measured on the clearing alone when it leaves
  // an allowance).
  int boundary_loops = 0;
  double engagement = 0;
  int flavor = POCKET_SPIRAL;
  // > 0: no feed move, clearing or boundary pass, takes more than this radially.
  double every_pass = 0;
  // Not empty: the tool just fits the region's channels in this box, where the grid sees no
  // reachable area; what is left there is measured again with open edges (the walls stay
  // for the gouge).
  BOX2 channels = {0, 0, 0, 0};
};

// The entity (counted over all lists from 0) that starts the last loops-th plunge: where the
// boundary pass of a one-level job with that many loops begins.
int boundary_pass_start(const DML_LIST* lists, int loops) {
  std::vector<int> plunges;
  int k = 0;
  for (DML_NODE* n = dml_first(lists); n; n = dml_next(n))
    for (DML_NODE* e = dml_first(static_cast<const DML_LIST*>(dml_record(n))); e; e = dml_next(e), ++k)
      if (static_cast<const TP_ENTITY*>(dml_record(e))->etype == TPE_PLUNGE) plunges.push_back(k);
  return static_cast<int>(plunges.size()) >= loops ? plunges[plunges.size() - loops] : 0;
}

// The clearing and the boundary pass alone (pocket_region_passes, all levels), as the wall
// pass finds them: clean, with the allowance of tp left on the walls. With boundary_loops,
// the boundary pass takes at most engagement radially.
void expect_clearing_leaves_allowance(DML_LIST* regions, const TP_DATA& tp, CutFloorInput input,
                                      int boundary_loops = 0, double engagement = 0) {
  SCOPED_TRACE("the clearing alone");
  MOT_LIST* m = pocket_region_passes(regions, &tp);
  ASSERT_NE(m, nullptr);
  DML_LIST* lists = tp_lists_new();
  // A pocket whose clearing cuts nothing leaves nothing to check.
  if (dml_count(m->motions) && tp_step_down(m, &tp, lists) > 0) {
    input.allowance = tp.xy_finish_amt;
    if (boundary_loops) input.measure_from = boundary_pass_start(lists, boundary_loops);
    CutFloorResult res;
    ASSERT_TRUE(cut_check_floor(input, lists, &res)) << res.error;
    EXPECT_TRUE(cut_floor_clean(res, 0.1, 0.001)) << cut_floor_text(res);
    if (boundary_loops) {
      EXPECT_LE(res.engagement, engagement) << cut_floor_text(res);
    }
  }
  mot_list_free(m);
  tp_lists_free(lists);
}

void cut_and_check(const CutCase& c, int flavor = POCKET_SPIRAL) {
  SCOPED_TRACE(c.name);
  SCOPED_TRACE(flavor);
  DML_LIST* regions = pocket_regions_of({c.region});
  TP_DATA tp = pocket_job(c.tool, c.step, c.z_final, c.z_step);
  tp.tp_flavor = flavor;
  tp.pocket_angle = c.angle;
  tp.xy_finish = c.xy_finish;
  tp.xy_finish_amt = c.allowance;
  DML_LIST* lists = tp_lists_new();
  POCKET_REPORT rep;
  ASSERT_EQ(gen_pocket_toolpath(regions, &tp, lists, &rep), 1);
  if (c.narrow_parts)
    for (const POCKET_REGION_FAILURE& f : rep.failures) EXPECT_EQ(f.code, POCKET_NOTHING_LEFT);
  else
    EXPECT_TRUE(rep.failures.empty()) << pocket_report_text(rep);
  CutFloorInput input;
  input.region = c.region;
  input.floor_z = c.z_final;
  input.stock_top = 0;
  input.tool_radius = c.tool;
  input.cell = c.cell;
  input.has_window = c.has_window;
  input.window = c.window;
  // The walls are cut to size: by the wall pass, or by the boundary pass when the finish is
  // unchecked, whatever amount its box holds.
  const bool allowance_left = c.xy_finish && c.allowance > 0;
  if (allowance_left) {
    expect_clearing_leaves_allowance(regions, tp, input, c.boundary_loops, c.engagement);
  } else if (c.boundary_loops) {
    input.measure_from = boundary_pass_start(lists, c.boundary_loops);
  }
  CutFloorResult res;
  ASSERT_TRUE(cut_check_floor(input, lists, &res)) << res.error;
  EXPECT_TRUE(cut_floor_clean(res, 0.1, 0.001)) << cut_floor_text(res);
  EXPECT_LE(res.pass_depth, c.z_step + 1e-9) << cut_floor_text(res);
  if (c.channels.xmax > c.channels.xmin) {
    CutFloorInput open = input;
    open.walls = 0;
    open.has_window = 1;
    open.window = c.channels;
    CutFloorResult left;
    ASSERT_TRUE(cut_check_floor(open, lists, &left)) << left.error;
    EXPECT_TRUE(cut_floor_clean(left, 0.1, 0.001)) << cut_floor_text(left);
  } else {
    EXPECT_GT(res.reachable_area, 0);
  }
  if (c.boundary_loops && !allowance_left) {
    EXPECT_LE(res.engagement, c.engagement) << cut_floor_text(res);
  }
  if (c.every_pass > 0) {
    // Measured from the first entity already unless the boundary pass was measured alone.
    if (input.measure_from != 0) {
      input.measure_from = 0;
      ASSERT_TRUE(cut_check_floor(input, lists, &res)) << res.error;
    }
    EXPECT_LE(res.engagement, c.every_pass) << cut_floor_text(res);
  }
  tp_lists_free(lists);
  free_regions(regions);
}

std::string data(const char* f) { return std::string(MC_TEST_DATA) + "/regions/" + f; }

CutLoop loop_of(const std::vector<prof_fx::PV>& vs) {
  CutLoop l;
  for (const prof_fx::PV& v : vs) l.segs.push_back({{v.x, v.y}, v.bulge});
  return l;
}

// An L of 60 x 40 and a U of 50 x 40 whose legs are w wide.
CutLoop l_shape(double w) {
  return {{{{0, 0}, 0}, {{60, 0}, 0}, {{60, w}, 0}, {{w, w}, 0}, {{w, 40}, 0}, {{0, 40}, 0}}};
}
CutLoop u_shape(double w) {
  return {{{{0, 0}, 0}, {{50, 0}, 0}, {{50, 40}, 0}, {{50 - w, 40}, 0}, {{50 - w, w}, 0},
           {{w, w}, 0}, {{w, 40}, 0}, {{0, 40}, 0}}};
}

TEST(PocketCut, EveryPocketIsClearedWithoutGouges) {
  const std::vector<CutCase> cases = {
      {"rectangle", {cut_loop_rect(0, 0, 40, 25)}, 3, 2.4, 0},
      {"rectangle with wall pass", {cut_loop_rect(0, 0, 40, 25)}, 3, 2.4, 1},
      {"rectangle with one island",
       {cut_loop_rect(0, 0, 50, 36), cut_loop_rect(18, 12, 30, 22)}, 3, 2.4, 1},
      {"round island", {cut_loop_rect(0, 0, 60, 40), cut_loop_circle({30, 20}, 5)}, 3, 2.4, 0},
      {"C-shape channel just wider than the tool", {pocket_c_shape(40, 6.1, 25)}, 3, 2.4, 0},
      {"stepover larger than the tool radius", {cut_loop_rect(0, 0, 40, 30)}, 3, 5.5, 0},
      {"stepover larger than the tool radius, island",
       {cut_loop_rect(0, 0, 50, 40), cut_loop_circle({25, 20}, 6)}, 3, 5.5, 1},
      // The clearing reaches a stepover inside the boundary pass, at the walls and at the
      // islands (a little more at sharp corners), whatever the allowance.
      {"stepover 0.5: the boundary pass takes 0.5",
       {cut_loop_rect(0, 0, 40, 25)}, 3, 0.5, 0, 0, {0, 0, 0, 0}, 0.02, 30, 0, 0, -2, 2, 1, 0.65},
      {"stepover 0.5 with allowance 0.2 and wall pass: the boundary pass takes 0.5",
       {cut_loop_rect(0, 0, 40, 25)}, 3, 0.5, 1, 0, {0, 0, 0, 0}, 0.02, 30, 0, 0.2, -2, 2, 1, 0.65},
      {"stepover 0.5, round island: so does the island's boundary pass",
       {cut_loop_rect(0, 0, 40, 30), cut_loop_circle({20, 15}, 4)}, 3, 0.5, 0, 0, {0, 0, 0, 0},
       0.02, 30, 0, 0, -2, 2, 2, 0.65},
      // One level: the wall pass takes an allowance this wide at the full depth.
      {"allowance above the tool radius: the clearing stays out of it",
       {cut_loop_rect(0, 0, 50, 36), cut_loop_circle({25, 18}, 4)}, 3, 2.4, 1, 0, {0, 0, 0, 0},
       0.04, 30, 0, 4, -2, 2},
      // An unchecked finish has no amount: the amount left in its box is not left on the walls.
      {"allowance 0.2 without the wall pass: cut to size",
       {cut_loop_rect(0, 0, 40, 25), cut_loop_circle({20, 12}, 4)}, 3, 2.4, 0, 0, {0, 0, 0, 0},
       0.02, 30, 0, 0.2},
      {"negative stepover, taken by its size", {cut_loop_rect(0, 0, 40, 25)}, 3, -2.4, 1},
      // L and U pockets at the stepovers a tool's selection starts from: the clearing region
      // keeps a cusped corner where the legs fit exactly, which the next step left as a
      // failed offset ("the pocketing engine failed") instead of nothing.
      {"L of 12 mm legs at stepover 3", {l_shape(12)}, 3, 3, 0, 0, {0, 0, 0, 0}, 0.04},
      {"L of 12 mm legs at stepover 6, wall pass", {l_shape(12)}, 3, 6, 1, 0, {0, 0, 0, 0}, 0.04},
      {"L of 20 mm legs at stepover 4", {l_shape(20)}, 3, 4, 0, 0, {0, 0, 0, 0}, 0.04},
      {"U of 12 mm legs at stepover 4.5, wall pass", {u_shape(12)}, 3, 4.5, 1, 0, {0, 0, 0, 0}, 0.04},
      // Where the clearing cuts nothing beside the wall, the wall pass steps down as it does.
      {"clearing cuts nothing: 60 x 6.3, allowance 0.2, wall pass, 3 levels",
       {cut_loop_rect(0, 0, 60, 6.3)}, 3, 2.4, 1, 0, {0, 0, 0, 0}, 0.02, 30, 0, 0.2, -3, 1},
      {"corridor between 2r and 2(r + allowance) wide, wall pass, 3 levels",
       {CutLoop{{{{0, 0}, 0}, {{20, 0}, 0}, {{20, 6.85}, 0}, {{35, 6.85}, 0}, {{35, 0}, 0},
                 {{55, 0}, 0}, {{55, 20}, 0}, {{35, 20}, 0}, {{35, 13.15}, 0}, {{20, 13.15}, 0},
                 {{20, 20}, 0}, {{0, 20}, 0}}}},
       3, 2.4, 1, 0, {0, 0, 0, 0}, 0.02, 30, 0, 0.2, -3, 1},
      // Every pass of the scan-line methods stays within the stepover of the cut material,
      // up to stepover times sqrt 2 where a row turns at a square corner (0.71 at 0.5).
      {"zigzag at stepover 0.5: every pass within it", {cut_loop_rect(0, 0, 40, 25)}, 3, 0.5, 0,
       0, {0, 0, 0, 0}, 0.02, 30, 0, 0, -2, 2, 0, 0, POCKET_ZIGZAG, 0.71},
      {"transverse at stepover 0.5: every pass within it", {cut_loop_rect(0, 0, 40, 25)}, 3, 0.5,
       0, 0, {0, 0, 0, 0}, 0.02, 30, 0, 0, -2, 2, 0, 0, POCKET_TRANSVERSE, 0.71},
      {"zigzag at stepover 0.5, rectangular island: every pass within it",
       {cut_loop_rect(0, 0, 50, 36), cut_loop_rect(18, 12, 30, 22)}, 3, 0.5, 0, 0, {0, 0, 0, 0},
       0.02, 30, 0, 0, -2, 2, 0, 0, POCKET_ZIGZAG, 0.71},
      {"transverse at stepover 0.5, rectangular island: every pass within it",
       {cut_loop_rect(0, 0, 50, 36), cut_loop_rect(18, 12, 30, 22)}, 3, 0.5, 0, 0, {0, 0, 0, 0},
       0.02, 30, 0, 0, -2, 2, 0, 0, POCKET_TRANSVERSE, 0.71},
      // Rows meet the long walls at 30 degrees: each stretch of wall between two row ends is
      // cut before a row takes what lies beyond the last one's end.
      {"zigzag at stepover 1, walls at 30 degrees to the rows", {cut_loop_rect(0, 0, 40, 25)}, 3,
       1, 0, 0, {0, 0, 0, 0}, 0.02, 30, 0, 0, -2, 2, 0, 0, POCKET_ZIGZAG, 1.42},
      // Channels with arc walls that the tool just fits: cut along their centre lines (the
      // channels' boxes leave out the square ends).
      {"U channel 6.3 wide, tool radius 3.15", {loop_of(prof_fx::u_channel(6.3))}, 3.15, 2.4, 0, 0,
       {0, 0, 0, 0}, 0.05, 30, 0, 0, -2, 1, 0, 0, POCKET_SPIRAL, 0, {-11.3, -11.3, 11.3, 36.8}},
      {"U channel 6.02 wide, tool radius 3.01", {loop_of(prof_fx::u_channel(6.02))}, 3.01, 2.4, 0, 0,
       {0, 0, 0, 0}, 0.05, 30, 0, 0, -2, 1, 0, 0, POCKET_SPIRAL, 0, {-11.02, -11.02, 11.02, 36.8}},
      {"S channel 6.3 wide from a chamber, tool radius 3.15", {loop_of(prof_fx::s_channel(6.3))}, 3.15,
       2.4, 0, 0, {0, 0, 0, 0}, 0.05, 30, 0, 0, -2, 1, 0, 0, POCKET_SPIRAL, 0, {40, 10, 71.4, 38.2}},
      {"neck 6.01 wide between two chambers, tool radius 3.005", {loop_of(prof_fx::neck(6.01))}, 3.005,
       2.4, 0, 0, {0, 0, 0, 0}, 0.05, 30, 0, 0, -2, 1, 0, 0, POCKET_SPIRAL, 0, {30, 11, 55, 19}},
  };
  for (const CutCase& c : cases) cut_and_check(c, c.flavor);
}

// What each pass takes beside islands, and islands touching the wall or each other: tests of
// their own, so that the cut checks at a fine cell run side by side.
TEST(PocketCut, SpiralBesideIslandsKeepsWithinTheStepoverTimesSqrt2) {
  // Spiral beside islands: every pass within the stepover times sqrt 2, as the scan lines
  // beside the same islands. The islands' rings are cut from where the fronts meet toward the
  // island, and each loop runs out to the tip of the loop outside it before that is cut, also
  // at a corner of 90 to 114 degrees whose tip lies 1.7 steps ahead (1.44 stepovers beside
  // the rectangular island without). Where the fronts meet along a side, the middle of the
  // band between the last loops is cut with the loop beside it. An innermost loop whose sides
  // lie farther apart than the stepover times sqrt 2 (a crescent's ends beside the round
  // island, 1.48; the corner between two islands and the wall, 1.81) has a loop 0.65 steps
  // inside it cut first.
  const CutLoops spiral_islands[] = {
      {cut_loop_rect(0, 0, 40, 30), cut_loop_circle({20, 15}, 4)},
      {cut_loop_rect(0, 0, 50, 36), cut_loop_rect(18, 12, 30, 22)},
      {cut_loop_rect(0, 0, 60, 40), cut_loop_circle({18, 20}, 5), cut_loop_circle({42, 14}, 4)}};
  for (const CutLoops& region : spiral_islands)
    for (double step : {0.5, 1.0}) {
      CutCase c{"spiral beside islands, every pass within the stepover times sqrt 2", region, 3, step, 0};
      c.z_step = 2;
      c.every_pass = std::sqrt(2.0) * step;
      SCOPED_TRACE(step);
      cut_and_check(c);
    }
}

// Where two fronts meet along a side without an island between them (the legs of an L or a
// U, the arms a square island leaves once it has joined the wall's loop), the last loop's two
// sides lay up to twice the stepover apart; a pass down the band's middle is cut with that
// loop, entered from its point nearest the loop. Where an island stands about two stepovers
// from the wall, the clearing leaves the gap to the boundary passes, 1.95 stepovers apart: a
// pass down its middle is cut first. Each row a test of its own.
struct FrontsRow {
  const char* name;
  CutLoops region;
  double step;
};

const std::vector<FrontsRow>& fronts_rows() {
  static const std::vector<FrontsRow> rows = [] {
    std::vector<FrontsRow> r;
    const CutLoops square = {cut_loop_rect(0, 0, 60, 40), cut_loop_rect(23, 13, 37, 27)};
    for (double step : {0.5, 1.0}) {
      r.push_back({"L of 12 mm legs", {l_shape(12)}, step});
      r.push_back({"U of 12 mm legs", {u_shape(12)}, step});
      r.push_back({"square island 14 x 14 in 60 x 40", square, step});
      const double y = 5.95 + 2 * step;  // the tool centre's gap under the island 1.95 steps
      r.push_back({"square island 14 x 14 two steps above the wall",
                   {cut_loop_rect(0, 0, 60, 40), cut_loop_rect(23, y, 37, y + 14)}, step});
    }
    return r;
  }();
  return rows;
}

class SpiralFrontsMeetingAlongASide : public testing::TestWithParam<int> {};

TEST_P(SpiralFrontsMeetingAlongASide, KeepEveryPassWithinTheStepoverTimesSqrt2) {
  const FrontsRow& row = fronts_rows()[static_cast<size_t>(GetParam())];
  CutCase c{row.name, row.region, 3, row.step, 0, 0, {0, 0, 0, 0}, 0.05 * row.step + 0.02};
  c.z_step = 2;
  c.every_pass = std::sqrt(2.0) * row.step;
  SCOPED_TRACE(row.step);
  cut_and_check(c);
}

INSTANTIATE_TEST_SUITE_P(PocketCut, SpiralFrontsMeetingAlongASide,
                         testing::Range(0, static_cast<int>(fronts_rows().size())));

void scan_lines_beside_islands(int flavor) {
  // Zigzag and transverse beside islands: every pass within the stepover times sqrt 2, as at
  // a corner. A cell's end against a cell not yet cut is left to that cell's passes of the
  // same spacing, and a cell entered far from its first pass is reached with a lift, not by a
  // slot along its side. The cell under the second island is cut from its top down, beside
  // the cells cut first, its move along the wall last (rows at 0 degrees).
  const CutLoops islands[] = {{cut_loop_rect(0, 0, 40, 30), cut_loop_circle({20, 15}, 4)},
                              {cut_loop_rect(0, 0, 50, 36), cut_loop_rect(18, 12, 30, 22)},
                              {cut_loop_rect(0, 0, 60, 40), cut_loop_circle({18, 20}, 5),
                               cut_loop_circle({42, 14}, 4)}};
  for (const CutLoops& region : islands)
    for (double step : {0.5, 1.0}) {
      CutCase c{"beside an island, every pass within the stepover times sqrt 2", region, 3, step,
                0};
      c.z_step = 2;
      c.flavor = flavor;
      if (&region == &islands[2]) c.angle = 0;
      c.every_pass = std::sqrt(2.0) * step;
      SCOPED_TRACE(step);
      cut_and_check(c, flavor);
    }
}

TEST(PocketCut, ZigzagBesideIslandsKeepsWithinTheStepoverTimesSqrt2) {
  scan_lines_beside_islands(POCKET_ZIGZAG);
}

TEST(PocketCut, TransverseBesideIslandsKeepsWithinTheStepoverTimesSqrt2) {
  scan_lines_beside_islands(POCKET_TRANSVERSE);
}

// Grown islands touching the shrunk wall or each other: the tool-centre region pinches to
// a point there, and no cell encloses the island beyond it (rows through the point among
// them). The first at y = 3.5 under the island, also cut by the spiral. Every pass within
// the stepover times sqrt 2, also the wall's move from the touch under the first pass.
// Each row is a test of its own, so the slow rows run side by side.
struct PinchedRow {
  CutLoops region;
  double angle;
  int flavor;
  double step = 0.5;
};

std::vector<PinchedRow> make_pinched_rows() {
  std::vector<PinchedRow> rows = {
      {{cut_loop_rect(0, 0, 40, 30), cut_loop_circle({14, 11}, 4)}, 0, POCKET_ZIGZAG},
      {{cut_loop_rect(0, 0, 40, 30), cut_loop_circle({14, 11}, 4)}, 0, POCKET_TRANSVERSE},
      {{cut_loop_rect(0, 0, 40, 30), cut_loop_circle({14, 11}, 4)}, 0, POCKET_SPIRAL},
      {{cut_loop_rect(0, 0, 40, 30), cut_loop_circle({14, 12}, 5)}, 0, POCKET_ZIGZAG},
      {{cut_loop_rect(0, 0, 40, 30), cut_loop_circle({24, 19}, 4)}, 0, POCKET_TRANSVERSE},
      {{cut_loop_rect(0, 0, 40, 30), cut_loop_circle({11, 15}, 4)}, 90, POCKET_ZIGZAG},
      {{cut_loop_rect(0, 0, 40, 30), cut_loop_circle({12, 15}, 4), cut_loop_circle({27, 15}, 4)},
       90, POCKET_TRANSVERSE},
      {{cut_loop_rect(0, 0, 40, 30), cut_loop_circle({20, 9.5}, 2), cut_loop_circle({20, 20.5}, 2)},
       0, POCKET_ZIGZAG},
      // Stacked islands touching, the lower touching the wall (the upper the top wall in the
      // last): the touches join them to the wall, and the cells pass along all of them.
      {{cut_loop_rect(0, 0, 40, 30), cut_loop_circle({20, 9}, 2), cut_loop_circle({20, 20}, 2)},
       0, POCKET_ZIGZAG},
      {{cut_loop_rect(0, 0, 40, 30), cut_loop_circle({20, 9}, 1), cut_loop_circle({20, 19}, 1)},
       0, POCKET_TRANSVERSE, 1},
      {{cut_loop_rect(0, 0, 40, 30), cut_loop_circle({20, 7.3}, 0.3),
        cut_loop_circle({20, 14.9}, 0.3), cut_loop_circle({20, 22.5}, 0.3)},
       0, POCKET_TRANSVERSE},
      {{cut_loop_rect(0, 0, 40, 30), cut_loop_circle({9, 9}, 2), cut_loop_circle({9, 20}, 2)}, 0,
       POCKET_ZIGZAG},
      {{cut_loop_rect(0, 0, 40, 30), cut_loop_circle({20, 21}, 2), cut_loop_circle({20, 10}, 2)},
       0, POCKET_TRANSVERSE},
  };
  // Regions cut by both scan-line methods.
  const struct {
    CutLoops region;
    double angle, step;
  } both[] = {
      // Side by side, both touching the wall and each other: the cell between them reaches
      // back under both ends of its bottom pass.
      {{cut_loop_rect(0, 0, 40, 30), cut_loop_circle({14.5, 9}, 2), cut_loop_circle({25.5, 9}, 2)},
       0, 0.5},
      // Touches across the passes that part the region: an island touching the wall on two
      // sides, a chain of two islands from wall to wall. Each part is cut on its own.
      {{cut_loop_rect(0, 0, 40, 30), cut_loop_circle({20, 15}, 8)}, 0, 0.5},
      {{cut_loop_rect(0, 0, 30, 40), cut_loop_circle({15, 20}, 8)}, 90, 0.5},
      {{cut_loop_rect(0, 0, 50, 36), cut_loop_circle({25, 18}, 7.2)}, 0, 2.4},
      {{cut_loop_rect(0, 0, 40, 30), cut_loop_circle({20, 9.25}, 2.25),
        cut_loop_circle({20, 20.75}, 2.25)},
       0, 0.5},
      {{cut_loop_rect(0, 0, 40, 30), cut_loop_circle({11.75, 15}, 4.75),
        cut_loop_circle({28.25, 15}, 4.75)},
       90, 0.5},
      // The chain along the passes: the cells pass through the touches, and where that fails
      // the parts are cut instead.
      {{cut_loop_rect(0, 0, 40, 30), cut_loop_circle({20, 9.25}, 2.25),
        cut_loop_circle({20, 20.75}, 2.25)},
       270, 0.5},
  };
  for (const auto& r : both)
    for (int flavor : {POCKET_ZIGZAG, POCKET_TRANSVERSE})
      rows.push_back({r.region, r.angle, flavor, r.step});
  return rows;
}

const std::vector<PinchedRow>& pinched_rows() {
  static const std::vector<PinchedRow> rows = make_pinched_rows();
  return rows;
}

class IslandsTouchingTheWallOrEachOther : public testing::TestWithParam<int> {};

TEST_P(IslandsTouchingTheWallOrEachOther, AreCutWithinTheStepoverTimesSqrt2) {
  const PinchedRow& p = pinched_rows()[static_cast<size_t>(GetParam())];
  CutCase c{"tool-centre region pinched where profiles touch", p.region, 3, p.step, 0};
  c.angle = p.angle;
  c.every_pass = std::sqrt(2.0) * p.step;
  SCOPED_TRACE(testing::Message() << "angle " << p.angle);
  cut_and_check(c, p.flavor);
}

INSTANTIATE_TEST_SUITE_P(PocketCut, IslandsTouchingTheWallOrEachOther,
                         testing::Range(0, static_cast<int>(pinched_rows().size())));

// Stepovers above the tool radius beside a round island: no link between loops and no
// clean-up piece feeds across the island, with and without an XY allowance.
TEST(PocketCut, WideStepoverBesideAnIsland) {
  struct Case {
    CutLoops region;
    double tool, step, allowance, max_spot;
  } cases[] = {
      {{cut_loop_rect(0, 0, 30.3769, 25.5116), cut_loop_circle({16.9788, 14.3937}, 2.9836)},
       1.453, 2.22, 0, 0.1},
      {{cut_loop_rect(0, 0, 30.3769, 25.5116), cut_loop_circle({16.9788, 14.3937}, 2.9836)},
       1.453, 2.22, 0.314, 0.1},
      {{cut_loop_rect(0, 0, 18.65, 22.14), cut_loop_circle({7.59, 12.46}, 2.98)}, 1.15, 2.06, 0,
       0.1},
      {{cut_loop_rect(0, 0, 32.8681, 23.9486), cut_loop_circle({15.46435, 10.6209}, 2.69085)},
       0.787, 1.184, 0, 0.1},
      // The step leaves nothing of the corner beside the island while the rest goes on.
      {{cut_loop_rect(0, 0, 30.3769, 25.5116), cut_loop_circle({16.9788, 14.3937}, 2.8)},
       1.453, 1.9, 0, 0.1},
      {{cut_loop_rect(0, 0, 30.3769, 25.5116), cut_loop_circle({16.9788, 14.3937}, 3.0)},
       1.453, 1.9, 0, 0.1},
      {{cut_loop_rect(0, 0, 30.3769, 25.5116), cut_loop_circle({16.9788, 14.3937}, 3.2)},
       1.453, 1.95, 0, 0.1},
      {{cut_loop_rect(0, 0, 30.3769, 25.5116), cut_loop_circle({16.9788, 14.3937}, 3.4)},
       1.453, 1.86, 0, 0.1},
      // The step pinches the strip under the island: the next loop's corner between the
      // wall and the island arc passes the corner test, yet leaves a spot beside it.
      {{cut_loop_rect(0, 0, 30.3769, 25.5116), cut_loop_circle({16.9788, 14.3937}, 2.8)},
       1.453, 1.95, 0, 0.1},
      {{cut_loop_rect(0, 0, 30.3769, 25.5116), cut_loop_circle({16.9788, 14.3937}, 3.4)},
       1.453, 1.95, 0, 0.1},
      // The island low and right: a pinch beside it, and a part of the region the step
      // leaves nothing of although, shrunk by the tool distance, it still joins the next one.
      {{cut_loop_rect(0, 0, 30.3769, 25.5116), cut_loop_circle({20.31, 8.72}, 2)}, 1.453, 2.1795,
       0, 0.1},
      {{cut_loop_rect(0, 0, 30.3769, 25.5116), cut_loop_circle({20.31, 8.72}, 3.5)}, 1.453,
       2.8334, 0, 0.1},
      {{cut_loop_rect(0, 0, 30.3769, 25.5116), cut_loop_circle({20.31, 8.72}, 3)}, 1.453, 2.906, 0,
       0.1},
      // The strip beside the island is cut from the region where the island's seam is
      // crossed a tenth of a micrometre away.
      {{cut_loop_rect(0, 0, 30.3769, 25.5116), cut_loop_circle({20.31, 8.72}, 2)}, 1.453, 2.4701,
       0, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    SCOPED_TRACE(c.step);
    SCOPED_TRACE(c.allowance);
    DML_LIST* regions = pocket_regions_of({c.region});
    TP_DATA tp = pocket_job(c.tool, c.step, -2, 2);
    // An allowance is left for the wall pass, which then cuts the walls to size.
    tp.xy_finish = c.allowance > 0;
    tp.xy_finish_amt = c.allowance;
    DML_LIST* lists = tp_lists_new();
    POCKET_REPORT rep;
    ASSERT_EQ(gen_pocket_toolpath(regions, &tp, lists, &rep), 1);
    EXPECT_TRUE(rep.failures.empty()) << pocket_report_text(rep);
    CutFloorInput input;
    input.region = c.region;
    input.floor_z = -2;
    input.tool_radius = c.tool;
    if (tp.xy_finish) expect_clearing_leaves_allowance(regions, tp, input);
    CutFloorResult res;
    ASSERT_TRUE(cut_check_floor(input, lists, &res)) << res.error;
    EXPECT_TRUE(cut_floor_clean(res, c.max_spot, 0.001)) << cut_floor_text(res);
    tp_lists_free(lists);
    free_regions(regions);
  }
}

// Other shapes: L, U and C outlines, slots, thin necks, rounded and arc-sided walls with
// islands, each row a job that once cut wrongly. Without the wall pass the allowance stays
// on the walls; with it the walls are cut to size.
TEST(PocketCut, OtherShapes) {
  struct Case {
    const char* name;
    CutLoops region;
    double tool, step, allowance;
    int wall;
  };
  const std::vector<Case> cases = {
      // A loop that starts more than a step from where the last one ended is approached from
      // beside its start: there the approach went down through the wall.
      {"L with a round and a square island, side approach beside the wall",
       {{{{{0, 0}, 0}, {{14.97456383, 0}, 0}, {{14.97456383, 7.106852293}, 0},
          {{7.589526296, 7.106852293}, 0}, {{7.589526296, 11.5664775}, 0}, {{0, 11.5664775}, 0}}},
        {{{{2.825532775, 4.396572531}, 1}, {{1.245144812, 4.396572531}, 1}}},
        cut_loop_rect(10.46108533, 2.459549839, 11.57472221, 3.239095652)},
       1.07417, 1.85061, 0.123845, 1},
      // One step of the chain gave no region although plenty was left: the spiral ended
      // there and left the middle standing.
      {"octagon, small stepover",
       {{{{{14.07265524, 7.040177829}, 0}, {{14.06328471, 12.86172797}, 0}, {{7.399953926, 15.78125738}, 0},
          {{3.218932122, 11.55739784}, 0}, {{1.130147753, 7.849045842}, 0}, {{3.630429328, 4.530407912}, 0},
          {{8.769925163, 2.783199052}, 0}, {{13.60899951, 4.897162463}, 0}}}},
       0.58007, 0.132124, 0, 1},
      // The wall pass along a wall that bows in by 7 micrometres: an arc too flat to be
      // written as one was cut as its chord, through the wall.
      {"arc-sided walls, slot island",
       {{{{{0, 0}, -0.001234888288}, {{11.06936546, 0}, -0.1210262578}, {{11.06936546, 6.310485677}, 0},
          {{0, 6.310485677}, -0.2185118451}}},
        {{{{8.578612381, 2.689638918}, 0}, {{8.469156184, 4.33969998}, 1}, {{7.701236512, 4.288760309}, 0},
          {{7.810692709, 2.638699247}, 1}}}},
       1.12689, 0.925674, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DML_LIST* regions = pocket_regions_of({c.region});
    TP_DATA tp = pocket_job(c.tool, c.step, -2, 2);
    tp.xy_finish = c.wall;
    tp.xy_finish_amt = c.allowance;
    DML_LIST* lists = tp_lists_new();
    POCKET_REPORT rep;
    ASSERT_EQ(gen_pocket_toolpath(regions, &tp, lists, &rep), 1);
    // A region too narrow for a spiral inside its boundary pass gets that pass alone.
    for (const POCKET_REGION_FAILURE& f : rep.failures) EXPECT_EQ(f.code, POCKET_NOTHING_LEFT);
    CutFloorInput input;
    input.region = c.region;
    input.floor_z = -2;
    input.tool_radius = c.tool;
    input.allowance = c.wall ? 0 : c.allowance;
    CutFloorResult res;
    ASSERT_TRUE(cut_check_floor(input, lists, &res)) << res.error;
    EXPECT_TRUE(cut_floor_clean(res, 0.1, 0.001)) << cut_floor_text(res);
    tp_lists_free(lists);
    free_regions(regions);
  }
}

// The farthest any line, plunge or rapid target of the path lies outside the area the tool
// centre may visit (the region shrunk by the tool radius); arcs count by their ends, which
// the next entity starts at.
double farthest_outside_centre_area(const DML_LIST* lists, const CutLoops& loops, double tool) {
  REGION* r = pocket_region_of(loops);
  DML_LIST* area = reg_offset(r, -tool, nullptr, nullptr);
  double far = 0;
  for (DML_NODE* n = dml_second(lists); n; n = dml_next(n))
    for (DML_NODE* k = dml_first(static_cast<const DML_LIST*>(dml_record(n))); k; k = dml_next(k)) {
      const auto* e = static_cast<const TP_ENTITY*>(dml_record(k));
      PT3 p;
      if (e->etype == TPE_ARC || !tpe_position(e, &p)) continue;
      const PT2 q{p.x, p.y};
      double best = HUGE_VAL;
      for (DML_NODE* a = dml_first(area); a; a = dml_next(a)) {
        const auto* reg = static_cast<const REGION*>(dml_record(a));
        PT2 foot{};
        if (reg_inside(reg, &q) != 1) best = 0;
        else if (reg_closest(reg, &q, 1, nullptr, &foot)) best = std::min(best, pt2_dist(&q, &foot));
      }
      far = std::max(far, best);
    }
  free_regions(area);
  reg_free(r);
  return far;
}

// Rings of islands: linking found no entry for one of the islands a ring merged (the point of
// its chain nearest the loop outside lay beyond a vertex) and the walk went down at X0 Y0,
// 108 mm outside the part. Every target lies where the tool centre may go, and the cut is clean.
TEST(PocketCut, RingsOfIslandsGoDownOnlyOnTheirPasses) {
  auto ring = [](double half, int k, double radius, double bore) {
    CutLoops l = {cut_loop_rect(100 - half, 100 - half, 100 + half, 100 + half)};
    for (int i = 0; i < k; ++i) {
      const double t = 0.2588 + 2 * M_PI * i / k;
      l.push_back(cut_loop_circle({100 + radius * std::cos(t), 100 + radius * std::sin(t)}, 4));
    }
    if (bore > 0) l.push_back(cut_loop_circle({100, 100}, bore));
    return l;
  };
  const struct {
    CutLoops region;
    double tool, step;
  } rows[] = {
      {{cut_loop_rect(75.531, 75.531, 124.469, 124.469), cut_loop_circle({109.146, 102.451}, 4),
        cut_loop_circle({93.305, 106.695}, 4), cut_loop_circle({97.549, 90.854}, 4)},
       1.5, 1.2},
      {ring(24.47, 3, 9.47, 0), 1, 0.8},
      {ring(33.94, 10, 18.94, 10.94), 1, 0.8},
      {ring(37.73, 16, 22.73, 14.73), 1, 0.8},
  };
  CutCase c{"ring of islands", rows[0].region, rows[0].tool, rows[0].step, 1, 0, {0, 0, 0, 0}, 0.04};
  c.z_final = -1;
  cut_and_check(c);
  for (const auto& row : rows) {
    SCOPED_TRACE(&row - rows);
    DML_LIST* regions = pocket_regions_of({row.region});
    TP_DATA tp = pocket_job(row.tool, row.step, -1, 1);
    tp.xy_finish = 1;
    DML_LIST* lists = tp_lists_new();
    ASSERT_EQ(gen_pocket_toolpath(regions, &tp, lists), 1);
    EXPECT_LT(farthest_outside_centre_area(lists, row.region, row.tool), 1e-6);
    tp_lists_free(lists);
    free_regions(regions);
  }
}

// Feeds that would cross an island of the tool centre's region become lifts, approaching
// the target from beside where that stays inside; feeds inside, or along the boundary, stay.
TEST(PocketSpiral, FeedsLeavingTheToolCentreRegionAreLifted) {
  // Also with the boundary's sides in 20 pieces each, which the guard asks through a side
  // index of the area.
  for (int pieces : {1, 20}) {
    CutLoop square;
    for (int side = 0; side < 4; ++side)
      for (int k = 0; k < pieces; ++k) {
        const double t = 20.0 * k / pieces;
        const PT2 at[4] = {{t, 0}, {20, t}, {20 - t, 20}, {0, 20 - t}};
        square.segs.push_back({at[side], 0});
      }
    REGION* area = pocket_region_of({square, cut_loop_circle({10, 10}, 3)});
    const PT2 a{5, 2}, b{15, 2}, c{5, 10}, d{15, 10}, e{5, 13}, f{15, 13}, o{0, 0}, g{20, 0};
    EXPECT_TRUE(pocket_segment_inside(area, &a, &b));
    EXPECT_FALSE(pocket_segment_inside(area, &c, &d));
    EXPECT_TRUE(pocket_segment_inside(area, &e, &f));  // touching the island
    EXPECT_TRUE(pocket_segment_inside(area, &o, &g));  // along the boundary
    for (int with_profile : {0, 1}) {
      SCOPED_TRACE(testing::Message() << pieces << " pieces a side, profile " << with_profile);
      MOT_LIST* m = mot_list_new();
      mot_add_plunge(m, 0, &a);
      mot_add_feed(m, 0, &a, &c);
      mot_add_feed(m, 0, &c, &d);
      if (with_profile) mot_add_profile(m, 0, pocket_profile_of(cut_loop_rect(15, 10, 18, 16)));
      pocket_guard_feeds(m, nullptr, area, 2);
      std::vector<int> types;
      std::vector<PT2> ends;
      for (DML_NODE* n = dml_first(m->motions); n; n = dml_next(n)) {
        const auto* mo = static_cast<const MOTION*>(dml_record(n));
        PT2 p{};
        mot_end_pt(mo, &p);
        types.push_back(mo->type);
        ends.push_back(p);
      }
      if (with_profile) {
        // The profile starts along +x: the approach comes from (15, 8).
        const std::vector<int> want = {MOT_PLUNGE, MOT_FEED, MOT_RETRACT, MOT_RAPID,
                                       MOT_RAPID_PLUNGE, MOT_FEED, MOT_PROFILE};
        ASSERT_EQ(types, want);
        EXPECT_NEAR(ends[3].x, 15, 1e-9);
        EXPECT_NEAR(ends[3].y, 8, 1e-9);
        EXPECT_NEAR(ends[5].y, 10, 1e-9);
      } else {
        const std::vector<int> want = {MOT_PLUNGE, MOT_FEED, MOT_RETRACT, MOT_RAPID,
                                       MOT_RAPID_PLUNGE};
        ASSERT_EQ(types, want);
        EXPECT_NEAR(ends[4].x, 15, 1e-9);
        EXPECT_NEAR(ends[4].y, 10, 1e-9);
      }
      mot_list_free(m);
    }
    reg_free(area);
  }
}

// The scan-line methods through the same operation, with their wall pass.
TEST(PocketCut, ScanLineMethodsClearWithTheWallPass) {
  const std::vector<CutCase> cases = {
      {"rectangle with one island",
       {cut_loop_rect(0, 0, 50, 36), cut_loop_rect(18, 12, 30, 22)}, 3, 2.4, 1},
      {"round island", {cut_loop_rect(0, 0, 60, 40), cut_loop_circle({30, 20}, 5)}, 3, 2.4, 1},
      {"C-shape channel just wider than the tool", {pocket_c_shape(40, 6.1, 25)}, 3, 2.4, 1},
  };
  for (int flavor : {POCKET_ZIGZAG, POCKET_TRANSVERSE})
    for (const CutCase& c : cases) cut_and_check(c, flavor);
}

// Cells whose entry at a pass end is lost are cleared with the others instead of failing the
// region: a cell a fraction of a micrometre high beside an extreme, whose one pass vanishes
// when the cell is split there (the first three), and a pass end on a long side within the
// parameter tolerance of a vertex, where the side is not split.
TEST(PocketCut, ScanLineCellsLosingTheirEntryAreCleared) {
  const CutLoop u = {{{{0, 0}, 0},
                      {{12.847751264744764, 0}, 0},
                      {{12.847751264744764, 16.653399085381906}, 0},
                      {{9.9746505632605231, 16.653399085381906}, 0},
                      {{9.9746505632605231, 7.4414322592252971}, 0},
                      {{2.2380226788676647, 7.4414322592252971}, 0},
                      {{2.2380226788676647, 16.653399085381906}, 0},
                      {{0, 16.653399085381906}, 0}}};
  const CutLoop wide_u = {{{{0, 0}, 0},
                           {{26.360636665713763, 0}, 0},
                           {{26.360636665713763, 22.377539422611552}, 0},
                           {{19.061997770694926, 22.377539422611552}, 0},
                           {{19.061997770694926, 9.6508788299333528}, 0},
                           {{8.1297317823999471, 9.6508788299333528}, 0},
                           {{8.1297317823999471, 22.377539422611552}, 0},
                           {{0, 22.377539422611552}, 0}}};
  const CutLoop slot = {{{{7.155032733010545, 18.57321101727829}, 0},
                         {{2.5895308593997495, 20.968692813707271}, 1},
                         {{1.3301001623522479, 18.568368496642989}, 0},
                         {{5.8956020359630426, 16.172886700214008}, 1}}};
  const CutLoop obround = {{{{13.57240951668706, 11.985821628562347}, 0},
                            {{-9.8923921149511429, 14.163056871978378}, 1},
                            {{-12.28140530001302, -11.584147364386917}, 0},
                            {{11.183396331625183, -13.761382607802949}, 1}}};
  const CutLoop inner_slot = {{{{2.344711290342842, -3.3018363644959612}, 0},
                               {{7.696074327990206, 0.68297435805898821}, 1},
                               {{5.7493645938623255, 3.2972893761537057}, 0},
                               {{0.39800155621496136, -0.68752134640124374}, 1}}};
  const CutLoop round = {{{{18.597936639441347, 8.5906619368487469}, 1},
                         {{13.691749557607681, 8.5906619368487469}, 1}}};
  const CutLoop u_turned = {{{{2.5368604923263991, 3.3252589868885547}, 0},
                             {{11.088812602635343, 68.322509928049016}, 0},
                             {{-36.446386891338541, 74.576909056320645}, 0},
                             {{-39.657259301728523, 50.173372050238541}, 0},
                             {{-0.40358488210434018, 45.008606788178803}, 0},
                             {{-3.5088885840364039, 21.407421776900545}, 0},
                             {{-42.762563003660588, 26.572187038960287}, 0},
                             {{-44.998339001647487, 9.5796581151601892}, 0}}};
  const CutLoop low_rect = {{{{-32.666589996154308, 14.376812599420495}, 0},
                             {{-30.18834232762935, 17.201690730255912}, 0},
                             {{-31.883269206130599, 18.688639331370887}, 0},
                             {{-34.361516874655557, 15.863761200535473}, 0}}};
  const CutLoop high_rect = {{{{-32.666589996154308, 56.095533139410172}, 0},
                              {{-30.188342327629346, 58.920411270245587}, 0},
                              {{-31.883269206130596, 60.407359871360562}, 0},
                              {{-34.361516874655557, 57.582481740525147}, 0}}};
  const CutLoop corner_slot = {{{{7.2518945642174399, 57.98516077182132}, 0},
                                {{5.4414342484474174, 63.853542872681551}, 1},
                                {{2.6972296246154714, 63.006925613544304}, 0},
                                {{4.507689940385494, 57.138543512684073}, 1}}};
  const struct {
    CutCase job;
    int flavor;
  } cases[] = {
      {{"U shape, passes at 180 degrees", {u}, 1.4089673124587418, 1.9513080793254591, 1, 0,
        {0, 0, 0, 0}, 0.02, 180},
       POCKET_ZIGZAG},
      {{"U shape with a slot island", {wide_u, slot}, 2.1324355985000158, 1.7456972369598427, 1,
        0, {0, 0, 0, 0}, 0.04, 45},
       POCKET_TRANSVERSE},
      {{"slot with a slot island and a round island near the wall",
        {obround, inner_slot, round},
        2.8947087419483601, 2.0151934608710498, 0, 0, {0, 0, 0, 0}, 0.04, 22.159848439341054},
       POCKET_ZIGZAG},
      {{"turned U shape with three islands", {u_turned, low_rect, high_rect, corner_slot},
        3.1125673941749494, 1.4628274547750286, 1, 0, {0, 0, 0, 0}, 0.04, 90},
       POCKET_TRANSVERSE},
  };
  for (const auto& c : cases) cut_and_check(c.job, c.flavor);
}

// Zigzag runs one side of a cell between two passes; where that side's other stretch has a
// sharp corner beyond the tool's reach from both passes, the region's boundary is run too.
TEST(PocketCut, ZigzagSharpCornersBetweenPasses) {
  const CutLoop triangle = {{{{-36.094991622172543, -1.1091546914182366}, -0.016079078104767663},
                             {{-19.333323697955645, -30.982494989891055}, 0},
                             {{17.857457760840518, 28.314513406818456}, 0}}};
  const CutLoop turned_rect = {{{{-3.9417777895660726, 3.5226446782752969}, 0},
                                {{2.1310176802442364, 19.525193066355364}, 0},
                                {{-11.721854632586945, 24.782209523052042}, 0},
                                {{-17.794650102397252, 8.7796611349719775}, 0}}};
  const CutLoop slot = {{{{-10.739810491489765, 11.291611705535491}, 0},
                         {{-3.5812237246513079, 14.243747258145511}, 1},
                         {{-4.5185374112508763, 16.516624378349555}, 0},
                         {{-11.677124178089334, 13.564488825739534}, 1}}};
  const CutCase cases[] = {
      {"triangle", {triangle}, 4.1339841628582414, 3.6276315108876585, 1, 0, {0, 0, 0, 0}, 0.04,
       48.020595905016755},
      {"turned rectangle with a slot island", {turned_rect, slot}, 1.2178215823425633,
       1.0593255862036737, 0, 0, {0, 0, 0, 0}, 0.02, 0},
  };
  for (const CutCase& c : cases) cut_and_check(c, POCKET_ZIGZAG);
}

// Stepovers between 1.5 and 1.9 tool radii on curved walls: the clearing passes end two
// radii from the wall, the wall pass reaches only that far, and what zigzag's unlinked pass
// ends leave between them must still be cut.
TEST(PocketCut, WideStepoverOnCurvedWalls) {
  const CutLoop obround = {{{{10, 0}, 0}, {{40, 0}, 1}, {{40, 24}, 0}, {{10, 24}, 1}}};
  const struct {
    const char* name;
    CutLoops region;
  } shapes[] = {
      {"circle", {cut_loop_circle({20, 20}, 20)}},
      {"rectangle with round ends", {obround}},
      {"round island", {cut_loop_rect(0, 0, 50, 36), cut_loop_circle({25, 19}, 4)}},
  };
  for (const auto& shape : shapes)
    for (double factor : {1.5, 1.7, 1.9})
      for (double angle : {0.0, 30.0})
        for (int flavor : {POCKET_ZIGZAG, POCKET_TRANSVERSE}) {
          SCOPED_TRACE(factor);
          cut_and_check({shape.name, shape.region, 3, 3 * factor, 1, 0, {0, 0, 0, 0}, 0.04, angle},
                        flavor);
        }
}

// Outlines of long, nearly straight arcs: the boundary pass along them stays off the wall,
// with both scan-line methods.
TEST(PocketCut, NearlyStraightArcWalls) {
  const CutLoop bowed = {{{{10.279351081366778, 38.444243492124244}, 0},
                          {{4.3698898625163736, 39.643164660788095}, 0},
                          {{-33.12724923572614, 14.944723137093003}, 0},
                          {{-29.178860230766794, -13.854277809592599}, 0.18649692199232604},
                          {{-7.5164472008095142, -29.224934508133824}, 0},
                          {{35.062918806313277, 0.086057488109211988}, -0.0014300577770269274}}};
  const CutLoop bowed_slot = {{{{26.124378036920863, -0.79338237824604219}, 0},
                               {{24.852718407742675, 8.2793751340547832}, 1},
                               {{21.194269236968221, 7.7665980528237784}, 0},
                               {{22.46592886614641, -1.3061594594770471}, 1}}};
  const CutLoop flat = {{{{30.518555973758911, -6.4207658207464302}, 0},
                         {{-5.9849576255399626, 35.903446190428895}, -0.0012140001591742222},
                         {{-38.25700748519251, 6.4691142517554461}, 0},
                         {{-38.651437848562665, 2.6280675043241111}, 0.0065698585415686628}}};
  const CutCase zigzag = {"bowed outline, slot island", {bowed, bowed_slot}, 4.495222546944257,
                          1.2798734706877257, 0, 0, {0, 0, 0, 0}, 0.04, 0.39393042167732134};
  const CutCase transverse = {"flat arcs, two round islands",
                              {flat,
                               {{{{10.716340691174704, 11.10433708684303}, 1},
                                 {{-3.0388007259011225, 11.10433708684303}, 1}}},
                               {{{{-7.3373205162531878, 6.3584797720894048}, 1},
                                 {{-11.109350663923847, 6.3584797720894048}, 1}}}},
                              4.1304430094576521, 1.4902652773704601, 0, 0, {0, 0, 0, 0}, 0.04, 0, 1};
  cut_and_check(zigzag, POCKET_ZIGZAG);
  cut_and_check(transverse, POCKET_TRANSVERSE);
}

// A slot a few micrometres wider than four tool radii: the tool centre's region shrunk by the
// tool radius once more is a sliver round the slot's axis, cleared by every method.
TEST(PocketCut, SlotJustWiderThanFourToolRadii) {
  const CutLoop slot = {{{{-27.719757524505038, -7.0618347127330354}, 0},
                         {{27.719757524505038, -7.0618347127330354}, 1},
                         {{27.719757524505038, 7.0618347127330354}, 0},
                         {{-27.719757524505038, 7.0618347127330354}, 1}}};
  const CutCase job = {"slot", {slot}, 3.5300860782945822, 2.8442416867461073, 1, 0,
                       {0, 0, 0, 0}, 0.04, 104.08247338050739};
  for (int flavor : {POCKET_SPIRAL, POCKET_ZIGZAG, POCKET_TRANSVERSE}) cut_and_check(job, flavor);
}

// Two tool-centre regions, one the scan-line engines cannot cut (an island with a corner
// element, which no cell with it can hatch) and a plain one: the plain one is still cleared,
// whichever comes first in the list, the failure is returned and the start setting kept.
TEST(PocketDrivers, ScanLinePartThatFailsDoesNotStopTheOthers) {
  for (int failing_last : {0, 1})
    for (int zigzag : {1, 0}) {
      SCOPED_TRACE(testing::Message() << "failing last " << failing_last << " zigzag " << zigzag);
      PROFILE* island = prof_fx::island_with_corner(4, 2, 6, 4);
      ASSERT_NE(island, nullptr);
      REGION* failing = prof_fx::region_of({prof_fx::rect(0, 0, 10, 8), island});
      REGION* plain = prof_fx::region_of({prof_fx::rect(20, 0, 30, 8)});
      DML_LIST* regions = dml_create();
      dml_append(regions, failing_last ? plain : failing);
      dml_append(regions, failing_last ? failing : plain);
      OFFSET_PARMS* p = ofsp_new();
      ofsp_set_step(p, 0.5);
      ofsp_set_radius(p, 0.5);
      p->has_start = 1;
      p->start = {5, 0.5};  // in the failing region, which then comes first
      MOT_LIST* out = mot_list_new();
      const int res = zigzag ? pocket_zigzag_regions(regions, p, out)
                             : pocket_transverse_regions(regions, p, out);
      EXPECT_EQ(res, POCKET_ENGINE_FAILED);
      EXPECT_EQ(p->has_start, 1);
      int feeds_plain = 0;
      for (DML_NODE* n = dml_first(out->motions); n; n = dml_next(n)) {
        const auto* mo = static_cast<const MOTION*>(dml_record(n));
        if (mo->type != MOT_PROFILE) continue;
        PT2 a{};
        prof_start_point(static_cast<PROFILE*>(mo->data), &a);
        feeds_plain += a.x > 19;
      }
      EXPECT_GT(feeds_plain, 0);
      mot_list_free(out);
      ofsp_free(p);
      dml_free_with(regions, reg_free_rec);
    }
}

// Every driver refuses a missing region, list, parameter set or motion list.
TEST(PocketDrivers, MissingArgumentsAreRefused) {
  REGION* region = prof_fx::region_of({prof_fx::rect(0, 0, 10, 8)});
  DML_LIST* regions = dml_create();
  OFFSET_PARMS* p = ofsp_new();
  ofsp_set_step(p, 0.5);
  ofsp_set_radius(p, 0.5);
  MOT_LIST* out = mot_list_new();
  using One = int (*)(REGION*, OFFSET_PARMS*, MOT_LIST*);
  using Many = int (*)(DML_LIST*, OFFSET_PARMS*, MOT_LIST*);
  for (One f : {One{pocket_run_spiral}, One{pocket_run_zigzag}, One{pocket_run_transverse},
                One{pocket_zigzag_region}, One{pocket_transverse_region}}) {
    EXPECT_LE(f(nullptr, p, out), 0);
    EXPECT_LE(f(region, nullptr, out), 0);
    EXPECT_LE(f(region, p, nullptr), 0);
  }
  dml_append(regions, region);
  for (Many f : {Many{pocket_spiral_regions}, Many{pocket_zigzag_regions},
                 Many{pocket_transverse_regions}}) {
    EXPECT_LE(f(nullptr, p, out), 0);
    EXPECT_LE(f(regions, nullptr, out), 0);
    EXPECT_LE(f(regions, p, nullptr), 0);
  }
  EXPECT_EQ(dml_count(out->motions), 0);
  mot_list_free(out);
  ofsp_free(p);
  dml_free_with(regions, reg_free_rec);
}

// Several levels, a Z finish level, an XY allowance and the wall pass, for every method:
// each level cuts at its own depth, once, and the whole job clears the pocket to the final
// depth without a gouge.
TEST(PocketCut, LevelsZFinishAndWallPassOfEveryMethod) {
  const CutLoops region = {cut_loop_rect(0, 0, 50, 36), cut_loop_circle({25, 18}, 5)};
  DML_LIST* regions = pocket_regions_of({region});
  for (int flavor : {POCKET_SPIRAL, POCKET_ZIGZAG, POCKET_TRANSVERSE}) {
    SCOPED_TRACE(flavor);
    TP_DATA tp = pocket_job(3, 2.4, -2, 0.7);
    tp.tp_flavor = flavor;
    tp.pocket_angle = 30;
    tp.initial_depth = 0.5;
    tp.z_finish = 1;
    tp.z_finish_amt = 0.1;
    tp.xy_finish = 1;
    tp.xy_finish_amt = 0.2;
    DML_LIST* lists = tp_lists_new();
    POCKET_REPORT rep;
    ASSERT_EQ(gen_pocket_toolpath(regions, &tp, lists, &rep), 1);
    EXPECT_TRUE(rep.failures.empty()) << pocket_report_text(rep);
    const std::vector<double> want = {-0.2, -0.9, -1.6, -1.9, -2, -2};
    const std::vector<double> got = level_depths(lists);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9);
    CutFloorInput input;
    input.region = region;
    input.floor_z = -2;
    input.stock_top = 0.5;
    input.tool_radius = 3;
    input.cell = 0.04;
    CutFloorResult res;
    ASSERT_TRUE(cut_check_floor(input, lists, &res)) << res.error;
    EXPECT_TRUE(cut_floor_clean(res, 0.1, 0.001)) << cut_floor_text(res);
    tp_lists_free(lists);
  }
  free_regions(regions);
}

TEST(PocketCut, SimpleAndPlateRegions) {
  const CutLoops simple = pocket_read_loops(data("simple.txt"));
  ASSERT_EQ(simple.size(), 3u);
  cut_and_check({"simple", simple, 3, 2.4, 1, 0, {0, 0, 0, 0}, 0.04});
  const CutLoops plate = pocket_read_loops(data("plate.txt"));
  ASSERT_EQ(plate.size(), 21u);
  // Two corners of the plate, with their teeth and islands.
  cut_and_check({"plate, lower left", plate, 3, 2.4, 1, 1, {0, 0, 70, 60}, 0.04});
  cut_and_check({"plate, upper right", plate, 3, 2.4, 1, 1, {230, 140, 300, 200}, 0.04});
}

// A pocket narrower than the tool gives nothing; one wider than the tool but narrower than
// two tool diameters gets its wall pass only; a circle just larger than the tool a plunge.
TEST(PocketOperation, NarrowPockets) {
  DML_LIST* regions = pocket_regions_of({{cut_loop_rect(0, 0, 5, 40)}});
  TP_DATA tp = pocket_job(3, 2.4, -2, 1);
  DML_LIST* lists = tp_lists_new();
  POCKET_REPORT rep;
  EXPECT_EQ(gen_pocket_toolpath(regions, &tp, lists, &rep), 0);
  EXPECT_EQ(dml_count(lists), 0);
  ASSERT_EQ(rep.failures.size(), 1u);
  EXPECT_EQ(rep.failures[0].code, POCKET_NOTHING_LEFT);
  tp_lists_free(lists);
  free_regions(regions);

  // The boundary pass clears it: nothing is reported as left.
  regions = pocket_regions_of({{cut_loop_rect(0, 0, 9, 40)}});
  lists = tp_lists_new();
  EXPECT_EQ(gen_pocket_toolpath(regions, &tp, lists, &rep), 1);
  EXPECT_TRUE(rep.failures.empty()) << pocket_report_text(rep);
  CutFloorInput input;
  input.region = {cut_loop_rect(0, 0, 9, 40)};
  input.floor_z = -2;
  input.tool_radius = 3;
  CutFloorResult res;
  ASSERT_TRUE(cut_check_floor(input, lists, &res)) << res.error;
  EXPECT_TRUE(cut_floor_clean(res, 0.1, 0.001)) << cut_floor_text(res);
  tp_lists_free(lists);
  free_regions(regions);

  // A circle the tool just fits, which the tool-radius offset leaves nothing of: a plunge at
  // its centre at each level clears all but a ring 0.0015 wide. One a little smaller than the
  // tool is not cut, whatever the allowance. With an allowance and the wall pass, a circle
  // the boundary pass at the allowance leaves nothing of is cut the same way, and the wall
  // pass cuts it to size.
  struct Circle {
    double radius, allowance;
    int wall;
  } circles[] = {{3.0015, 0, 0}, {2.999, 0, 0}, {3.0015, 0.2, 1}, {3.1, 0.2, 1}, {3.2, 0.2, 1},
                 {2.999, 0.2, 1}, {2.9, -0.1, 1}};
  for (const Circle& c : circles) {
    SCOPED_TRACE(testing::Message() << "radius " << c.radius << " allowance " << c.allowance);
    const CutLoop circle = cut_loop_circle({10, 10}, c.radius);
    regions = pocket_regions_of({{circle}});
    tp.xy_finish = c.wall;
    tp.xy_finish_amt = c.allowance;
    lists = tp_lists_new();
    const int cut = gen_pocket_toolpath(regions, &tp, lists, &rep);
    free_regions(regions);
    if (c.radius < 3) {
      EXPECT_EQ(cut, 0);
      ASSERT_EQ(rep.failures.size(), 1u);
      EXPECT_EQ(rep.failures[0].code, POCKET_NOTHING_LEFT);
      tp_lists_free(lists);
      continue;
    }
    ASSERT_EQ(cut, 1);
    EXPECT_TRUE(rep.failures.empty()) << pocket_report_text(rep);
    input.region = {circle};
    input.cell = 0.05;  // the tool reaches no cell's centre beside the wall; the gouge is exact
    ASSERT_TRUE(cut_check_floor(input, lists, &res)) << res.error;
    EXPECT_TRUE(cut_floor_clean(res, 0.1, 0.001)) << cut_floor_text(res);
    EXPECT_LE(res.pass_depth, 1 + 1e-9) << cut_floor_text(res);
    if (!c.wall) {
      EXPECT_EQ(res.plunges_in_material, 2);
    }
    // Open walls: all of the circle but that ring, as far as the cells tell, is cut.
    input.cell = 0.02;
    input.region = {cut_loop_circle({10, 10}, c.radius - 2 * input.cell)};
    input.walls = 0;
    ASSERT_TRUE(cut_check_floor(input, lists, &res)) << res.error;
    EXPECT_GT(res.reachable_area, 27);
    EXPECT_EQ(res.uncut_area, 0) << cut_floor_text(res);
    input.walls = 1;
    tp_lists_free(lists);
  }
}

// Loops that cross are not cut as something the user did not mean. A figure eight is refused
// with a text that names the loop (a region apart is still cut, and nothing else). An island
// that sticks out past the wall but was nested as a pocket of its own is taken out of the
// larger region, whichever came first; a region with islands crossing another is refused. Two
// islands that overlap are united, and an island that crosses its boundary is taken out of
// the region, also where the loops cross at element ends; the text says which loops crossed.
TEST(PocketOperation, CrossingLoopsAreResolvedOrRefusedAndNamed) {
  const CutLoop eight{{{{0, 0}, 0}, {{30, 20}, 0}, {{30, 0}, 0}, {{0, 20}, 0}}};
  const CutLoop eight_at_vertex{
      {{{0, 0}, 0}, {{15, 10}, 0}, {{30, 20}, 0}, {{30, 0}, 0}, {{15, 10}, 0}, {{0, 20}, 0}}};
  const CutLoops apart = {cut_loop_rect(100, 0, 130, 20)};
  const CutLoop less_half_circle{
      {{{0, 0}, 0}, {{60, 0}, 0}, {{60, 40}, 0}, {{38, 40}, -1}, {{22, 40}, 0}, {{0, 40}, 0}}};
  const CutLoop islands_united{{{{15, 10}, 0}, {{30, 10}, 0}, {{30, 15}, 0}, {{40, 15}, 0},
                                {{40, 25}, 0}, {{30, 25}, 0}, {{30, 30}, 0}, {{15, 30}, 0}}};
  const CutLoop less_island{{{{0, 0}, 0}, {{50, 0}, 0}, {{50, 10}, 0}, {{40, 10}, 0},
                             {{40, 30}, 0}, {{50, 30}, 0}, {{50, 40}, 0}, {{0, 40}, 0}}};
  struct Case {
    const char* name;
    std::vector<CutLoops> regions;
    const char* text;
    CutLoops cut;  // what must be cut, all else standing
  } cases[] = {
      {"figure eight", {{eight}, apart},
       "Region 1: the boundary crosses itself; the region is not cut.\n", apart},
      {"figure eight crossing at a vertex", {{eight_at_vertex}, apart},
       "Region 1: the boundary crosses itself; the region is not cut.\n", apart},
      {"island past the wall, nested as a pocket",
       {{cut_loop_rect(0, 0, 50, 40)}, {cut_loop_rect(40, 10, 60, 30)}, apart},
       "Region 1: the boundary crosses the boundary of region 2; cut as the boundary less the "
       "islands united.\n"
       "Region 2: the boundary crosses the boundary of region 1; cut as an island of region 1.\n",
       {less_island, apart[0]}},
      {"the same, the island nested first",
       {{cut_loop_rect(40, 10, 60, 30)}, {cut_loop_rect(0, 0, 50, 40)}},
       "Region 1: the boundary crosses the boundary of region 2; cut as an island of region 2.\n"
       "Region 2: the boundary crosses the boundary of region 1; cut as the boundary less the "
       "islands united.\n",
       {less_island}},
      {"a pocket with an island crossing another pocket",
       {{cut_loop_rect(0, 0, 50, 40)}, {cut_loop_rect(40, 10, 80, 30), cut_loop_rect(60, 15, 70, 25)},
        apart},
       "Region 1: the boundary crosses the boundary of region 2; the region is not cut.\n"
       "Region 2: the boundary crosses the boundary of region 1; the region is not cut.\n",
       apart},
      {"overlapping islands",
       {{cut_loop_rect(0, 0, 60, 40), cut_loop_rect(15, 10, 30, 30), cut_loop_rect(25, 15, 40, 25)}},
       "Region 1: island 1 crosses island 2; cut as the boundary less the islands united.\n",
       {cut_loop_rect(0, 0, 60, 40), islands_united}},
      {"island crossing the boundary",
       {{cut_loop_rect(0, 0, 50, 40), cut_loop_rect(40, 10, 60, 30)}},
       "Region 1: the boundary crosses island 1; cut as the boundary less the islands united.\n",
       {less_island}},
      {"island crossing the boundary at its vertices",
       {{cut_loop_rect(0, 0, 60, 40), cut_loop_circle({30, 40}, 8)}},
       "Region 1: the boundary crosses island 1; cut as the boundary less the islands united.\n",
       {less_half_circle}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DML_LIST* regions = pocket_regions_of(c.regions);
    TP_DATA tp = pocket_job(3, 2.4, -2, 2);
    DML_LIST* lists = tp_lists_new();
    POCKET_REPORT rep;
    EXPECT_EQ(gen_pocket_toolpath(regions, &tp, lists, &rep), 1);
    EXPECT_EQ(rep.regions, static_cast<int>(c.regions.size()));
    EXPECT_EQ(pocket_report_text(rep), c.text);
    const CutFloorInput input = floor_input(c.cut, -2, 3, 0.05);
    CutFloorResult res;
    ASSERT_TRUE(cut_check_floor(input, lists, &res)) << res.error;
    EXPECT_TRUE(cut_floor_clean(res, 0.1, 0.001)) << cut_floor_text(res);
    tp_lists_free(lists);
    free_regions(regions);
  }
}

// --- loops as a drawing holds them ------------------------------------------------------------

// A counter-clockwise arc segment of the circle about c from p to q.
CutSeg ccw_arc(PT2 c, PT2 p, PT2 q) {
  const double a = std::atan2(p.y - c.y, p.x - c.x), b = std::atan2(q.y - c.y, q.x - c.x);
  return {p, std::tan(std::remainder(b - a - GEO_PI, 2 * GEO_PI) / 4 + GEO_PI / 4)};
}

// A clockwise one.
CutSeg cw_arc(PT2 c, PT2 p, PT2 q) {
  const CutSeg back = ccw_arc(c, q, p);
  return {p, -back.bulge};
}

// The outline of circles of radius r about (x, y) for the xs given in increasing order, each
// crossing the next: the first one's arc round the left, the bottoms, the last one's arc
// round the right, the tops.
CutLoop chain_outline(const std::vector<double>& xs, double y, double r) {
  std::vector<PT2> low, high;  // where each circle meets the next
  for (size_t k = 0; k + 1 < xs.size(); ++k) {
    const double h = (xs[k + 1] - xs[k]) / 2, d = std::sqrt(r * r - h * h);
    low.push_back({xs[k] + h, y - d});
    high.push_back({xs[k] + h, y + d});
  }
  const size_t n = xs.size();
  CutLoop l;
  l.segs.push_back(ccw_arc({xs[0], y}, high[0], low[0]));
  for (size_t k = 1; k + 1 < n; ++k) l.segs.push_back(ccw_arc({xs[k], y}, low[k - 1], low[k]));
  l.segs.push_back(ccw_arc({xs[n - 1], y}, low[n - 2], high[n - 2]));
  for (size_t k = n - 2; k >= 1; --k) l.segs.push_back(ccw_arc({xs[k], y}, high[k], high[k - 1]));
  return l;
}

// A circle as an import lists it: two half-circle arcs (bulge -1), the first starting at
// angle `start` (degrees).
void add_circle_curves(DML_LIST* curves, PT2 c, double r, double start) {
  const double a = start * GEO_PI / 180;
  const PT2 p{c.x + r * std::cos(a), c.y + r * std::sin(a)}, q{2 * c.x - p.x, 2 * c.y - p.y};
  dml_append(curves, cv2_new_arc_bulge(&p, &q, -1));
  dml_append(curves, cv2_new_arc_bulge(&q, &p, -1));
}

// Islands that cross each other are united whatever the start points of their loops and
// their order in the drawing: the loops drawn are nested as a drawing is (reg_from_curves),
// each circle starting inside or outside the one it crosses. Two circles (8 deep into their
// 539 mm2 when each started inside the other), a chain of three, and an island crossing the
// wall with an island crossing it (cut into both, or refused, by the start points).
TEST(PocketOperation, CrossingIslandsAreUnitedWhateverTheirStartPoints) {
  const char* united = "Region 1: island 1 crosses island 2; cut as the boundary less the islands united.\n";
  // The wall notched by circles about (0, 30) of radius 8 and about (10, 30) of radius 5.
  const double mx = 6.95, my = std::sqrt(64 - mx * mx);
  const CutLoop notched{{{{0, 0}, 0}, {{100, 0}, 0}, {{100, 60}, 0}, {{0, 60}, 0},
                         cw_arc({0, 30}, {0, 38}, {mx, 30 + my}),
                         cw_arc({10, 30}, {mx, 30 + my}, {mx, 30 - my}),
                         cw_arc({0, 30}, {mx, 30 - my}, {0, 22}), {{0, 22}, 0}}};
  struct Circle {
    PT2 c;
    double r;
  };
  struct Case {
    std::vector<Circle> circles;
    std::vector<std::vector<double>> starts;  // of each circle, degrees
    const char* text;
    CutLoops cut;
    bool both_orders = true;
  } cases[] = {
      {{{{40, 30}, 10}, {{52, 30}, 10}},
       {{0, 0}, {0, 180}, {180, 0}, {180, 180}},
       united,
       {cut_loop_rect(0, 0, 100, 60), chain_outline({40, 52}, 30, 10)}},
      {{{{30, 30}, 10}, {{45, 30}, 10}, {{60, 30}, 10}},
       {{0, 0, 0}, {180, 180, 180}},
       united,
       {cut_loop_rect(0, 0, 100, 60), chain_outline({30, 45, 60}, 30, 10)}},
      {{{{0, 30}, 8}, {{10, 30}, 5}},
       {{0, 0}, {0, 180}, {180, 180}},
       "Region 1: the boundary crosses the boundary of region 3; cut as the boundary less the "
       "islands united.\n"
       "Region 2: the boundary crosses the boundary of region 3; cut as an island of region 1.\n"
       "Region 3: the boundary crosses the boundary of region 1; cut as an island of region 1.\n",
       {notched}, false},
  };
  const PT2 corners[] = {{0, 0}, {100, 0}, {100, 60}, {0, 60}};
  for (const Case& c : cases)
    for (const std::vector<double>& starts : c.starts)
      for (bool reversed : {false, true}) {
        if (reversed && !c.both_orders) continue;
        SCOPED_TRACE(testing::Message() << c.circles.size() << " circles from (" << c.circles[0].c.x
                                        << ", 30), starts " << starts[0] << " " << starts[1]
                                        << (reversed ? ", reversed" : ""));
        DML_LIST* curves = dml_create();
        for (int k = 0; k < 4; ++k) dml_append(curves, cv2_new_line(&corners[k], &corners[(k + 1) % 4]));
        for (size_t k = 0; k < c.circles.size(); ++k) {
          const size_t i = reversed ? c.circles.size() - 1 - k : k;
          add_circle_curves(curves, c.circles[i].c, c.circles[i].r, starts[i]);
        }
        DML_LIST* regions = reg_from_curves(curves, nullptr, 1e-5, nullptr);
        dml_free_with(curves, [](void* v) { cv2_free(static_cast<CURVE2*>(v)); });
        ASSERT_NE(regions, nullptr);
        TP_DATA tp = pocket_job(3, 2.4, -1, 1);
        DML_LIST* lists = tp_lists_new();
        POCKET_REPORT rep;
        ASSERT_EQ(gen_pocket_toolpath(regions, &tp, lists, &rep), 1);
        EXPECT_EQ(pocket_report_text(rep), c.text);
        // The gouge is exact; the cells, coarse here, only find what is left uncut.
        CutFloorInput input = floor_input(c.cut, -1, 3, 0.5);
        input.has_window = 1;
        input.window = {c.circles.front().c.x - 15, 15, c.circles.back().c.x + 15, 45};
        CutFloorResult res;
        ASSERT_TRUE(cut_check_floor(input, lists, &res)) << res.error;
        EXPECT_TRUE(cut_floor_clean(res, 0.8, 0.001)) << cut_floor_text(res);
        tp_lists_free(lists);
        free_regions(regions);
      }
}

// A stepover that would take more passes across a region than the limit is refused before
// any work, with its text; the same stepover on a small region is cut (14,142 passes across).
TEST(PocketOperation, TooManyPassesAreRefused) {
  for (int flavor : {POCKET_SPIRAL, POCKET_ZIGZAG, POCKET_TRANSVERSE}) {
    SCOPED_TRACE(flavor);
    TP_DATA tp = pocket_job(3, 0.0001, -1, 1);
    tp.tp_flavor = flavor;
    DML_LIST* regions = pocket_regions_of({{cut_loop_rect(0, 0, 100, 100)}});
    DML_LIST* lists = tp_lists_new();
    POCKET_REPORT rep;
    EXPECT_EQ(gen_pocket_toolpath(regions, &tp, lists, &rep), 0);
    EXPECT_EQ(rep.check, POCKET_TOO_MANY_PASSES);
    EXPECT_NE(pocket_check_text(rep.check), nullptr);
    EXPECT_EQ(dml_count(lists), 0);
    tp_lists_free(lists);
    free_regions(regions);
    regions = pocket_regions_of({{cut_loop_rect(0, 0, 1, 1)}});
    tp.tool_rad = 0.25;
    lists = tp_lists_new();
    EXPECT_EQ(gen_pocket_toolpath(regions, &tp, lists, &rep), 1);
    EXPECT_EQ(rep.check, POCKET_OK);
    tp_lists_free(lists);
    free_regions(regions);
  }
}

// A region that fails does not stop the others, and the operation says which one it was:
// one the tool does not fit at all. One that only the boundary pass clears (9 wide), and one
// of two such pieces (a dumbbell of two 9 x 30 bars joined by a 5 wide neck), are no
// failures: nothing is left of them.
TEST(PocketOperation, FailingRegionIsReported) {
  const CutLoop dumbbell{{{{90, 0}, 0}, {{99, 0}, 0}, {{99, 30}, 0}, {{90, 30}, 0}, {{90, 17.5}, 0},
                          {{85, 17.5}, 0}, {{85, 30}, 0}, {{76, 30}, 0}, {{76, 0}, 0}, {{85, 0}, 0},
                          {{85, 12.5}, 0}, {{90, 12.5}, 0}}};
  DML_LIST* regions = pocket_regions_of({{cut_loop_rect(0, 0, 30, 30)},
                                         {cut_loop_rect(50, 0, 59, 30)},
                                         {cut_loop_rect(70, 0, 75, 30)},
                                         {dumbbell}});
  TP_DATA tp = pocket_job(3, 2.4, -2, 1);
  for (int flavor : {POCKET_SPIRAL, POCKET_ZIGZAG, POCKET_TRANSVERSE}) {
    SCOPED_TRACE(flavor);
    tp.tp_flavor = flavor;
    DML_LIST* lists = tp_lists_new();
    POCKET_REPORT rep;
    EXPECT_EQ(gen_pocket_toolpath(regions, &tp, lists, &rep), 1);
    ASSERT_EQ(rep.failures.size(), 1u) << pocket_report_text(rep);
    EXPECT_EQ(rep.failures[0].region, 2);
    EXPECT_EQ(rep.failures[0].code, POCKET_NOTHING_LEFT);
    EXPECT_EQ(pocket_report_text(rep),
              "Region 3: nothing is left to clear after the tool offset.\n");
    tp_lists_free(lists);
  }
  free_regions(regions);
}

// The wall pass is one level at the roughing floor, however far above it Z Start lies: at
// the final depth, below a Z finish level or without one (an unchecked Z finish has no
// amount).
TEST(PocketOperation, WallPassIsOneLevelAtTheFloor) {
  for (int z_finish : {0, 1}) {
    SCOPED_TRACE(z_finish);
    DML_LIST* regions = pocket_regions_of({{cut_loop_rect(0, 0, 30, 20)}});
    TP_DATA tp = pocket_job(3, 2.4, -3, 1);
    tp.initial_depth = 10;
    tp.rapid_depth = 15;
    tp.xy_finish = 1;
    tp.z_finish = z_finish;
    tp.z_finish_amt = 0.5;
    DML_LIST* lists = tp_lists_new();
    ASSERT_EQ(gen_pocket_toolpath(regions, &tp, lists), 1);
    // Prologue, 13 levels down to -2.5 (-3 without the finish level, or the finish level),
    // prologue and the wall level.
    const auto* last = static_cast<const DML_LIST*>(dml_last_record(lists));
    double wall_z = NAN;
    for (DML_NODE* k = dml_first(last); k; k = dml_next(k)) {
      const auto* e = static_cast<const TP_ENTITY*>(dml_record(k));
      PT3 p;
      if (e->etype == TPE_PLUNGE && tpe_position(e, &p)) wall_z = p.z;
    }
    EXPECT_NEAR(wall_z, -3, 1e-9);
    int prologues = 0;
    for (DML_NODE* n = dml_first(lists); n; n = dml_next(n)) {
      const auto* e = static_cast<const TP_ENTITY*>(dml_first_record(static_cast<DML_LIST*>(dml_record(n))));
      prologues += e && e->etype == TPE_SELECT_TOOL;
    }
    EXPECT_EQ(prologues, 2);
    EXPECT_EQ(dml_count(lists), 2 + 13 + z_finish + 1);
    tp_lists_free(lists);
    free_regions(regions);
  }
}

// A Z finish amount deeper than the cut leaves no roughing level (Z Start lies below the
// roughing floor): the wall pass is not cut alone into solid stock, and nothing is reported
// as done. Without its Z finish level the amount is not used and the pocket is cut.
TEST(PocketOperation, NoWallPassWithoutClearing) {
  DML_LIST* regions = pocket_regions_of({{cut_loop_rect(0, 0, 30, 20)}});
  for (int z_finish : {0, 1}) {
    SCOPED_TRACE(z_finish);
    TP_DATA tp = pocket_job(3, 2.4, -0.5, 1);
    tp.xy_finish = 1;
    tp.z_finish = z_finish;
    tp.z_finish_amt = 0.8;
    DML_LIST* lists = tp_lists_new();
    POCKET_REPORT rep;
    EXPECT_EQ(gen_pocket_toolpath(regions, &tp, lists, &rep), !z_finish);
    EXPECT_EQ(rep.check, z_finish ? POCKET_FINAL_ABOVE_START : POCKET_OK);
    EXPECT_EQ(dml_count(lists) > 0, !z_finish);
    tp_lists_free(lists);
  }
  free_regions(regions);
}

// A Z finish amount left in its box while its "Finish ?" is unchecked stopped a transverse
// pocket 0.01 above Z Final: the floor is cut at Z Final.
// The amounts left in the boxes of unchecked Z and XY finishes: the floor is cut at Z Final
// and the walls to size, by every method.
TEST(PocketOperation, AnUncheckedFinishHasNoAmount) {
  const CutLoops region = {cut_loop_rect(0, 0, 30, 20)};
  for (int flavor : {POCKET_TRANSVERSE, POCKET_ZIGZAG, POCKET_SPIRAL}) {
    SCOPED_TRACE(flavor);
    DML_LIST* regions = pocket_regions_of({region});
    TP_DATA tp = pocket_job(3, 2.4, -0.15, 0.1);
    tp.tp_flavor = flavor;
    tp.z_finish_amt = 0.01;
    tp.xy_finish_amt = 0.2;
    DML_LIST* lists = tp_lists_new();
    ASSERT_EQ(gen_pocket_toolpath(regions, &tp, lists), 1);
    const CutFloorInput input = floor_input(region, -0.15, 3, 0.05);
    CutFloorResult res;
    ASSERT_TRUE(cut_check_floor(input, lists, &res)) << res.error;
    EXPECT_TRUE(cut_floor_clean(res, 0.1, 0.001)) << cut_floor_text(res);
    EXPECT_EQ(res.uncut_area, 0) << cut_floor_text(res);
    tp_lists_free(lists);
    free_regions(regions);
  }
}

// Without an XY allowance the wall pass cuts the boundary pass's offsets again: its moves
// are those of a wall pass made afresh from the drawing.
TEST(PocketOperation, WallPassWithoutAllowanceMatchesAFreshOne) {
  DML_LIST* regions =
      pocket_regions_of({{cut_loop_rect(0, 0, 50, 36), cut_loop_circle({25, 18}, 5)}});
  TP_DATA tp = pocket_job(3, 2.4, -2, 2);
  tp.xy_finish = 1;
  DML_LIST* lists = tp_lists_new();
  ASSERT_EQ(gen_pocket_toolpath(regions, &tp, lists), 1);
  MOT_LIST* fresh = pocket_boundary_path(regions, tp.tool_rad, nullptr);
  DML_LIST* want = tp_lists_new();
  ASSERT_GT(tp_single_level(fresh, &tp, tp.final_depth, want), 0);
  const auto* got_wall = static_cast<const DML_LIST*>(dml_last_record(lists));
  const auto* want_wall = static_cast<const DML_LIST*>(dml_last_record(want));
  EXPECT_EQ(dml_count(got_wall), dml_count(want_wall));
  EXPECT_EQ(nc_golden::moves_of(got_wall, 1), nc_golden::moves_of(want_wall, 1));
  mot_list_free(fresh);
  tp_lists_free(want);
  tp_lists_free(lists);
  free_regions(regions);
}

// The boundary path of a square with one island: the square clockwise, then a rapid to
// the island, which runs counter-clockwise.
TEST(PocketOperation, BoundaryPathOfASquareWithAnIsland) {
  DML_LIST* regions = pocket_regions_of({{cut_loop_rect(0, 0, 40, 40), cut_loop_rect(15, 15, 25, 25)}});
  MOT_LIST* m = pocket_boundary_path(regions, 3, nullptr);
  std::vector<int> types;
  std::vector<double> areas;
  for (DML_NODE* n = dml_first(m->motions); n; n = dml_next(n)) {
    const auto* mo = static_cast<const MOTION*>(dml_record(n));
    types.push_back(mo->type);
    if (mo->type == MOT_PROFILE) areas.push_back(prof_area(static_cast<const PROFILE*>(mo->data)));
  }
  const std::vector<int> want = {MOT_PLUNGE, MOT_PROFILE, MOT_RETRACT, MOT_RAPID,
                                 MOT_PLUNGE, MOT_PROFILE, MOT_RETRACT};
  EXPECT_EQ(types, want);
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_NEAR(areas[0], -34.0 * 34.0, 1e-6);
  EXPECT_GT(areas[1], 0);
  mot_list_free(m);
  free_regions(regions);
}

}  // namespace

// A region that breaks a region's invariants (a clockwise outer boundary, which the inward
// offset would take outward; an island outside its boundary) is refused with the reason in
// the report, and the other regions are still cut.
TEST(PocketOperation, InvalidRegionsRefusedWithTheReason) {
  struct Case {
    const char* name;
    void (*spoil)(REGION* r);
    const char* why;
  } cases[] = {
      {"clockwise outer boundary",
       [](REGION* r) { prof_set_orientation(static_cast<PROFILE*>(dml_first_record(r->profiles)), 0); },
       "the outer boundary is not counter-clockwise"},
      {"island outside",
       [](REGION* r) {
         PROFILE* island = pocket_profile_of(cut_loop_rect(60, 0, 70, 10));
         prof_set_orientation(island, 0);
         dml_append(r->profiles, island);
       },
       "island 1 lies outside the outer boundary"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DML_LIST* regions = pocket_regions_of({{cut_loop_rect(0, 0, 40, 40)}, {cut_loop_rect(100, 0, 140, 40)}});
    c.spoil(static_cast<REGION*>(dml_first_record(regions)));
    TP_DATA tp = pocket_job(3, 2.4, -2, 1);
    DML_LIST* lists = tp_lists_new();
    POCKET_REPORT rep;
    EXPECT_EQ(gen_pocket_toolpath(regions, &tp, lists, &rep), 1);
    ASSERT_EQ(rep.failures.size(), 1u) << pocket_report_text(rep);
    EXPECT_EQ(rep.failures[0].region, 0);
    EXPECT_EQ(rep.failures[0].code, POCKET_REGION_INVALID);
    EXPECT_EQ(pocket_report_text(rep), std::string("Region 1: the region is not valid: ") + c.why + ".\n");
    tp_lists_free(lists);
    free_regions(regions);
  }
}
