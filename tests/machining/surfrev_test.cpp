/*
 * Checks the surface-of-revolution generator on three levels: its helpers for stations and section
 * arcs, the cuts made from raster points, and the whole operation run on a chain. The tests of
 * cuts fill in a job record, run it and replay the first resulting list while tracking the tool,
 * so a move that does not reach the next arc shows up as a distance. Refusals are tested through
 * the checking functions and the generator together: the two must agree, and a refused job must
 * leave the output empty.
 */
#include "machining/surfrev.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "geometry/curve3.h"
#include "geometry/cv3_ops.h"

namespace {

struct Arc {
  PT3 start, end;
  double radius;
  double gap;  // from the tool's position before the arc to the arc's start
  int number;
};

// What a path cuts: the heights of its straight feeds, its arcs and its plunges, in order.
struct Trace {
  std::vector<double> line_z;
  std::vector<Arc> arcs;
  std::vector<PT3> plunges;
};

// Replays the list from the origin. An arc's start is read from its curve and its end from the
// record, so gap tells whether the moves before it really brought the tool to where the curve
// begins.
Trace trace_of(const DML_LIST* list) {
  Trace t;
  PT3 pos{};
  for (DML_NODE* n = dml_first(list); n; n = dml_next(n)) {
    const auto* e = static_cast<const TP_ENTITY*>(dml_record(n));
    if (e->etype == TPE_ARC) {
      const auto* a = static_cast<const TPE_ARC_DATA*>(e->data);
      Arc arc{};
      cv3_start_pt(a->curve, &arc.start);
      arc.end = a->end;
      arc.radius = a->radius;
      arc.gap = pt3_dist(&pos, &arc.start);
      arc.number = a->arc_number;
      t.arcs.push_back(arc);
      pos = a->end;
      continue;
    }
    PT3 p;
    // An entity without a position leaves pos alone, so a command between a plunge and an arc does
    // not count as a gap.
    if (!tpe_position(e, &p)) continue;
    if (e->etype == TPE_LINEAR) t.line_z.push_back(p.z);
    if (e->etype == TPE_PLUNGE) t.plunges.push_back(p);
    pos = p;
  }
  return t;
}

// One generator run: a test changes tp and pts, calls run, then reads trace. The job owns its
// output lists and frees them when it goes, so each case builds a fresh one.
struct Job {
  TP_DATA tp;
  std::vector<PT2> pts;
  DML_LIST* lists = tp_lists_new();
  Job() {
    tp_data_init(&tp);
    tp.tp_type = OP_SURFREV;
    tp.tool_rad = 0.125;
    tp.rapid_depth = 1;
    tp.initial_depth = 0;
    tp.xy_stepsize = 5;  // no roughing arcs unless a test asks
    tp.z_stepsize = 0.4;
    tp.centerline = {{0, 0, -1}, 0, 1};
  }
  ~Job() { tp_lists_free(lists); }
  int run() {
    DML_LIST* points = dml_create();
    for (PT2& p : pts) dml_append(points, &p);
    const int r = gen_surfrev_cuts(points, &tp, lists);
    dml_free(points);
    return r;
  }
  // Reads just the first output list, so call it after a run that returned 1.
  Trace trace() const { return trace_of(static_cast<const DML_LIST*>(dml_first_record(lists))); }
};

void expect_pt(const PT3& p, double x, double y, double z) {
  EXPECT_NEAR(p.x, x, 1e-9);
  EXPECT_NEAR(p.y, y, 1e-9);
  EXPECT_NEAR(p.z, z, 1e-9);
}

// A single raster point at radius 1 gives one straight feed per roughing level, so line_z is the
// list of levels. The steps of 0.1 down to -0.3 matter because 0.3 / 0.1 comes out just under 3 in
// doubles: rounding must neither drop the last level nor give it twice. A start at the axis height
// still gets one level.
TEST(Surfrev, RoughingLevelsEndAtTheAxisHeightOnce) {
  struct Case {
    double start, cz, dz;
    std::vector<double> levels;
  } cases[] = {
      {0, -1, 0.4, {0, -0.4, -0.8, -1}},  // the level after -0.8 is clamped to the axis
      {0, -0.8, 0.4, {0, -0.4, -0.8}},    // a multiple of the step: no second level at -0.8
      {0, -0.3, 0.1, {0, -0.1, -0.2, -0.3}},
      {0, -1, -0.4, {0, -0.4, -0.8, -1}},  // the sign of the step is not used
      {-1, -1, 0.4, {-1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " " << c.cz << " " << c.dz);
    Job j;
    j.tp.rough = 1;
    j.tp.initial_depth = c.start;
    j.tp.z_stepsize = c.dz;
    j.tp.centerline.point.z = c.cz;
    j.pts = {{2, 1}};
    ASSERT_EQ(j.run(), 1);
    const Trace t = j.trace();
    ASSERT_EQ(t.line_z.size(), c.levels.size());
    for (size_t i = 0; i < c.levels.size(); ++i) EXPECT_NEAR(t.line_z[i], c.levels[i], 1e-12);
    ASSERT_EQ(t.arcs.size(), 1u);  // the finishing arc
  }
}

TEST(Surfrev, EveryArcStartsWhereTheToolIs) {
  // Axis 0 at (0, 0, -1): arcs across Y in the YZ plane, at the tool tip height -1.125.
  struct Case {
    const char* name;
    int side, rough;
    double xy, finish;
    std::vector<double> radii;  // of the arcs, in order
  } cases[] = {
      {"finishing only", 0, 0, 5, 0, {1, 0.05, 0.5}},
      {"finish amount", 0, 0, 5, 0.1, {0.9, 0.4}},  // no arc for the 0.05 station
      {"roughing arcs", 0, 1, 0.3, 0.1, {0.3, 0.3, 0.6, 0.9, 0.4}},
      {"negative XY step", 0, 1, -0.3, 0.1, {0.3, 0.3, 0.6, 0.9, 0.4}},
      {"convex", 1, 1, 0.3, 0.1, {1, 0.05, 0.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Job j;
    j.tp.surface_side = c.side;
    j.tp.rough = c.rough;
    j.tp.xy_stepsize = c.xy;
    j.tp.z_finish_amt = c.finish;
    j.pts = {{0, 1}, {1, -0.05}, {2, 0.5}};
    ASSERT_EQ(j.run(), 1);
    const Trace t = j.trace();
    ASSERT_EQ(t.arcs.size(), c.radii.size());
    for (size_t i = 0; i < t.arcs.size(); ++i) {
      const Arc& a = t.arcs[i];
      EXPECT_NEAR(a.radius, c.radii[i], 1e-9) << i;
      EXPECT_NEAR(a.gap, 0, 1e-9) << i;
      // Numbering starts at 0 and runs on from the roughing arcs into the finishing arcs.
      EXPECT_EQ(a.number, static_cast<int>(i));
      // Each arc crosses from the -Y side to the +Y side, so the tool has to be brought back
      // between arcs; the zero gap shows that it was.
      EXPECT_NEAR(a.start.y, -a.radius, 1e-9);
      EXPECT_NEAR(a.end.y, a.radius, 1e-9);
      // The ends lie at the axis height less the tool radius: -1 - 0.125.
      EXPECT_NEAR(a.start.z, -1.125, 1e-9);
      EXPECT_NEAR(a.end.z, -1.125, 1e-9);
    }
  }
}

// A bowl's station on the axis (where the profile offset by the ball meets it) has an arc of
// radius 0: the ball is plunged there to the arcs' height, its centre on the axis. As is a
// station whose radius is the finish amount; a dome's end is left.
TEST(Surfrev, AStationOnTheAxisIsCutByAPlunge) {
  // The radius less the finish amount decides: 0 - 0 and 0.1 - 0.1 leave 0 and give a plunge,
  // while 0.05 - 0.1 is negative and the station is skipped.
  struct Case {
    int side;
    double finish, radius;
    size_t plunges;  // at the axis point
  } cases[] = {{0, 0, 0, 1}, {0, 0.1, 0.1, 1}, {0, 0.1, 0.05, 0}, {1, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "side " << c.side << " finish " << c.finish);
    Job j;
    j.tp.surface_side = c.side;
    j.tp.z_finish_amt = c.finish;
    j.pts = {{0, c.radius}, {1, 1}};
    ASSERT_EQ(j.run(), 1);
    const Trace t = j.trace();
    size_t at_axis = 0;
    // The second station's arc starts at y -1 or -0.9, so a plunge to that start is not counted
    // here.
    for (const PT3& p : t.plunges) at_axis += std::fabs(p.y) < 1e-12 && std::fabs(p.z + 1.125) < 1e-12;
    EXPECT_EQ(at_axis, c.plunges);
    // The one arc is the second station's; the first must not add an arc of no size.
    EXPECT_EQ(t.arcs.size(), 1u);
  }
}

// k names the coordinate the arc spans: 0 runs it from x 0.5 to 1.5, 1 from y 1.5 to 2.5. The sign
// c puts the middle at -1.5 or -0.5, with both ends staying at -1. The caller frees the arc.
TEST(Surfrev, SectionArcsHangDownOrStandUpAcrossTheAxis) {
  const PT3 st = {1, 2, 0.5};
  for (int k : {0, 1}) {
    for (int c : {-1, 1}) {
      CURVE3* arc = gen_surfrev_section_arc(-1, 0.5, c, &st, k);
      ASSERT_NE(arc, nullptr);
      PT3 s, m, e;
      cv3_start_pt(arc, &s);
      cv3_eval(arc, 0.5, &m);
      cv3_end_pt(arc, &e);
      expect_pt(s, k == 0 ? 0.5 : 1, k == 1 ? 1.5 : 2, -1);
      expect_pt(m, 1, 2, -1 + 0.5 * c);
      expect_pt(e, k == 0 ? 1.5 : 1, k == 1 ? 2.5 : 2, -1);
      cv3_free(arc);
    }
  }
  // A radius of 1e-6 is turned down just like 0, so callers must be ready for null.
  EXPECT_EQ(gen_surfrev_section_arc(0, 1e-6, 1, &st, 0), nullptr);
  EXPECT_EQ(gen_surfrev_section_arc(0, 0, -1, &st, 1), nullptr);
}

// A station's z holds a radius, not a height: the centerline's own z of -1 does not enter. For the
// axis along X at y 0.5, the point (4, -2.5) becomes (4, 0.5, 3), since |-2.5 - 0.5| = 3. The
// largest radius comes back through the last argument.
TEST(Surfrev, StationsLieOnTheAxisWithTheDistanceAsRadius) {
  std::vector<PT2> pts = {{3, 1}, {4, -2.5}};
  DML_LIST* points = dml_create();
  for (PT2& p : pts) dml_append(points, &p);
  for (int axis : {0, 1}) {
    const CENTERLINE_REC cl = {{1, 0.5, -1}, axis, 1};
    double largest = -1;
    DML_LIST* st = gen_surfrev_stations(nullptr, points, &cl, &largest);
    ASSERT_EQ(dml_count(st), 2);
    const PT3* a = static_cast<const PT3*>(dml_first_record(st));
    const PT3* b = static_cast<const PT3*>(dml_last_record(st));
    if (axis == 0) {
      expect_pt(*a, 3, 0.5, 0.5);
      expect_pt(*b, 4, 0.5, 3);
      EXPECT_EQ(largest, 3);
    } else {
      expect_pt(*a, 1, 1, 2);
      expect_pt(*b, 1, -2.5, 3);
      EXPECT_EQ(largest, 3);
    }
    // The caller owns the stations as well as the list, so the records are freed along with it.
    dml_free_with(st, geo_free);
  }
  dml_free(points);
}

// The Z step counts only for a bowl with roughing, so a step of 0 passes in the other cases. NaN
// compares false with everything, so a plain "less than the minimum" test would let it through;
// here it must be reported as too small. The absurd case asks for 1e9 / 0.0001, about 1e13 levels.
TEST(Surfrev, RefusedJobsAppendNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double xy, z;
    int rough, side;
    double cz;
    int check;
    double tool = 0.125;
    int valid = 1;
  } cases[] = {
      {"XY step 0", 0, 0.4, 0, 0, -1, SURFREV_XY_STEP_TOO_SMALL},
      {"XY step below minimum", -0.00005, 0.4, 0, 0, -1, SURFREV_XY_STEP_TOO_SMALL},
      {"XY step NaN", nan, 0.4, 0, 0, -1, SURFREV_XY_STEP_TOO_SMALL},
      {"Z step 0 with roughing", 0.1, 0, 1, 0, -1, SURFREV_Z_STEP_TOO_SMALL},
      {"axis not finite", 0.1, 0.4, 0, 0, nan, SURFREV_BAD_NUMBERS},
      {"absurd level count", 0.1, 0.0001, 1, 0, -1e9, SURFREV_TOO_MANY_LEVELS},
      {"Z step 0 without roughing", 0.1, 0, 0, 0, -1, SURFREV_OK},
      {"Z step 0 convex", 0.1, 0, 1, 1, -1, SURFREV_OK},
      {"tool radius 0", 0.1, 0.4, 0, 0, -1, SURFREV_BAD_TOOL, 0},
      {"tool radius negative", 0.1, 0.4, 0, 1, -1, SURFREV_BAD_TOOL, -0.125},
      {"tool radius infinite", 0.1, 0.4, 0, 0, -1, SURFREV_BAD_NUMBERS, std::numeric_limits<double>::infinity()},
      {"axis above Z Start", 0.1, 0.4, 1, 0, 0.5, SURFREV_AXIS_ABOVE_START},
      {"axis above Z Start, convex", 0.1, 0.4, 0, 1, 0.5, SURFREV_AXIS_ABOVE_START},
      {"centerline marked invalid", 0.1, 0.4, 0, 0, -1, SURFREV_NO_CENTERLINE, 0.125, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Job j;
    j.tp.xy_stepsize = c.xy;
    j.tp.z_stepsize = c.z;
    j.tp.rough = c.rough;
    j.tp.surface_side = c.side;
    j.tp.centerline.point.z = c.cz;
    j.tp.centerline.valid = c.valid;
    j.tp.tool_rad = c.tool;
    j.pts = {{0, 1}};
    EXPECT_EQ(surfrev_check(&j.tp), c.check);
    // Just the refusals have a text; null stands for a job that may run.
    EXPECT_EQ(surfrev_check_text(c.check) == nullptr, c.check == SURFREV_OK);
    EXPECT_EQ(j.run(), c.check == SURFREV_OK ? 1 : 0);
    EXPECT_EQ(dml_count(j.lists), c.check == SURFREV_OK ? 1 : 0);
  }
  // With no raster points the run fails even though the job's numbers are good.
  Job empty;
  EXPECT_EQ(empty.run(), 0);
  EXPECT_EQ(dml_count(empty.lists), 0);
}

// A profile reaching across the axis has no one radius per station: refused. One that
// only touches the axis (a sphere's half circle) is cut.
TEST(Surfrev, ProfileCrossingTheAxisIsRefused) {
  // Both centerlines pass through the origin, so a profile crosses when its ends have opposite
  // signs in the coordinate across the axis: y from -1 to 2, or x from -1 to 2.
  struct Case {
    const char* name;
    PT2 a, b;
    int axis;
    int check;
  } cases[] = {
      {"across axis 0", {0, -1}, {4, 2}, 0, SURFREV_CROSSES_AXIS},
      {"across axis 1", {-1, 0}, {2, 4}, 1, SURFREV_CROSSES_AXIS},
      {"beside axis 0", {0, 0.5}, {4, 2}, 0, SURFREV_OK},
      {"touching axis 1", {0, 0}, {2, 4}, 1, SURFREV_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Job j;
    j.tp.xy_stepsize = 0.5;
    j.tp.centerline = {{0, 0, -1}, c.axis, 1};
    OP_GROUP chain{};
    chain.profile = prof_new(nullptr, nullptr);
    prof_add_curve(chain.profile, cv2_new_line(&c.a, &c.b), 1, JOIN_NONE, 1);
    chain.start = {c.a.x, c.a.y, 0};
    chain.end = {c.b.x, c.b.y, 0};
    // The check and the generator must give the same verdict on a chain.
    EXPECT_EQ(surfrev_check_chain(&chain, &j.tp), c.check);
    EXPECT_EQ(gen_surfrev_toolpath(&chain, &j.tp, j.lists), c.check == SURFREV_OK ? 1 : 0);
    EXPECT_EQ(dml_count(j.lists) > 0, c.check == SURFREV_OK);
    op_group_release(&chain);
  }
  EXPECT_STREQ(surfrev_check_text(SURFREV_CROSSES_AXIS),
               "The chained geometry crosses the centerline.");
}

}  // namespace
