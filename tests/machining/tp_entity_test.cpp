/*
 * Builds toolpath entities from a small facing job and checks what each holds and where it leaves
 * the tool. tp_context_init turns the TP_DATA from job() into a TP_CONTEXT, and the builders then
 * read and move the position in that shared context, so the order of calls decides the expected
 * coordinates. Entities either go straight into a list, which frees them with itself, or are made
 * singly and released with tpe_free. Later tests hand such lists to a TP_PATH, which takes
 * ownership of them, and write one out as text with tp_dump.
 */
#include "machining/tp_entity.h"

#include "decimal_comma.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/arc3.h"
#include "geometry/curve2.h"
#include "geometry/curve3.h"

namespace {

// Sums such as 0.1 + 0.07 need not equal the literal 0.17 to the last bit, so positions are
// compared within this margin.
constexpr double kTol = 1e-12;

// The three heights differ (0.5, 0.1, -0.4), as do the two feeds (20, 10), so a wrong choice of
// level or rate shows up in the value an entity carries.
TP_DATA job() {
  TP_DATA tp;
  tp_data_init(&tp);
  std::snprintf(tp.Name, sizeof tp.Name, "%s", "Face");
  tp.tp_type = OP_FACE;
  tp.tool_id = 3;
  tp.linear_rate = 20;
  tp.plunge_rate = 10;
  tp.speed = 2500;
  tp.acc_port1 = 1;
  tp.acc_port2 = 0;
  tp.rapid_depth = 0.5;
  tp.initial_depth = 0.1;
  tp.final_depth = -0.4;
  return tp;
}

// Walks from the head on each call, counting from 0. An index past the end leaves n null, so
// expect_motions checks the count before it uses this.
TP_ENTITY* at(const DML_LIST* list, int i) {
  DML_NODE* n = dml_first(list);
  while (n && i-- > 0) n = dml_next(n);
  return static_cast<TP_ENTITY*>(dml_record(n));
}

// A motion code with the point that tpe_position should give for it.
struct Expect {
  int code;
  double x, y, z;
};

// Compares a run of motion entities starting at index from; entities after the run are not looked
// at.
void expect_motions(const DML_LIST* list, int from, const std::vector<Expect>& want) {
  // A failed ASSERT leaves only this helper, and the calling test carries on with its next
  // statement.
  ASSERT_GE(dml_count(list), from + static_cast<int>(want.size()));
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("entity " + std::to_string(from + i));
    const TP_ENTITY* e = at(list, from + static_cast<int>(i));
    EXPECT_EQ(e->etype, want[i].code);
    PT3 p;
    ASSERT_EQ(tpe_position(e, &p), 1);
    EXPECT_NEAR(p.x, want[i].x, kTol);
    EXPECT_NEAR(p.y, want[i].y, kTol);
    EXPECT_NEAR(p.z, want[i].z, kTol);
  }
}

TEST(TpEntity, ContextTakesTheOperationParameters) {
  const TP_DATA tp = job();
  TP_CONTEXT ctx;
  tp_context_init(&tp, &ctx);
  EXPECT_EQ(ctx.op_type, OP_FACE);
  EXPECT_EQ(ctx.z_rapid, 0.5);
  EXPECT_EQ(ctx.z_start, 0.1);
  EXPECT_EQ(ctx.depth, -0.4);
  // job() sets no allowance, so this value comes from the initialisers. The approach tests rely on
  // it: 0.1 + 0.07 = 0.17 is where a rapid plunge stops.
  EXPECT_EQ(ctx.allowance, 0.07);
  EXPECT_EQ(ctx.tool, 3);
  EXPECT_EQ(ctx.feed, 20);
  EXPECT_EQ(ctx.plunge_feed, 10);
  EXPECT_EQ(ctx.rpm, 2500);
  // A speed of 2500 alone does not turn the spindle on; the context stays off until a spindle
  // entity is made.
  EXPECT_EQ(ctx.spindle, TP_SPINDLE_OFF);
  EXPECT_EQ(ctx.port[0], 1);
  EXPECT_EQ(ctx.port[1], 0);
  // The tool is taken to start at the rapid height, so a first XY rapid needs no Z of its own.
  EXPECT_EQ(ctx.cur_z, 0.5);
  EXPECT_EQ(ctx.arc_number, 0);
}

TEST(TpEntity, PrologueGivesSevenEntitiesInOrder) {
  const TP_DATA tp = job();
  TP_CONTEXT ctx;
  tp_context_init(&tp, &ctx);
  DML_LIST* list = tp_list_new();
  const PT2 start{1.5, -2};
  ASSERT_EQ(tp_begin_operation(list, &start, &ctx), 1);
  ASSERT_EQ(dml_count(list), 7);

  // The auxiliary code appears twice because each of the two ports gets its own entity, even the
  // one that is switched off.
  const int codes[] = {TPE_SELECT_TOOL, TPE_START,   TPE_SPINDLE, TPE_AUXILLARY,
                       TPE_AUXILLARY,   TPE_RETRACT, TPE_RAPID};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(at(list, i)->etype, codes[i]) << i;

  // The type behind data depends on etype: an int for tool and spindle, a struct for the start and
  // the ports, a double for feeds, speed and dwell. A cast must match the code checked just before
  // it.
  EXPECT_EQ(*static_cast<int*>(at(list, 0)->data), 3);
  const auto* s = static_cast<TPE_START_DATA*>(at(list, 1)->data);
  EXPECT_EQ(s->pos.x, 1.5);
  EXPECT_EQ(s->pos.y, -2);
  // The start point is a PT2, so its height is filled in from z_rapid.
  EXPECT_EQ(s->pos.z, 0.5);
  EXPECT_EQ(s->op_type, OP_FACE);
  EXPECT_EQ(s->tool, 3);
  EXPECT_EQ(s->feed, 20);
  EXPECT_EQ(s->plunge_feed, 10);
  EXPECT_EQ(s->allowance, 0.07);
  EXPECT_EQ(s->rpm, 2500);
  EXPECT_EQ(s->spindle, TP_SPINDLE_OFF);  // the spindle entity follows the start
  EXPECT_EQ(s->port[0], 1);
  EXPECT_EQ(s->port[1], 0);
  EXPECT_EQ(*static_cast<int*>(at(list, 2)->data), TP_SPINDLE_CW);
  const auto* a0 = static_cast<TPE_AUX_DATA*>(at(list, 3)->data);
  const auto* a1 = static_cast<TPE_AUX_DATA*>(at(list, 4)->data);
  EXPECT_EQ(a0->port, 0);
  EXPECT_EQ(a0->state, 1);
  EXPECT_EQ(a1->port, 1);
  EXPECT_EQ(a1->state, 0);
  // The retract and the rapid both end over the start point at 0.5, so whatever follows begins at
  // a known place and height.
  expect_motions(list, 5, {{TPE_RETRACT, 1.5, -2, 0.5}, {TPE_RAPID, 1.5, -2, 0.5}});
  EXPECT_EQ(ctx.spindle, TP_SPINDLE_CW);
  tp_list_free(list);
}

// A short job built move by move: every relative move starts where the last one ended.
TEST(TpEntity, BuildersFollowTheCurrentPosition) {
  const TP_DATA tp = job();
  TP_CONTEXT ctx;
  tp_context_init(&tp, &ctx);
  DML_LIST* list = tp_list_new();
  const PT2 start{0, 0};
  // The prologue fills indexes 0 to 6, which is why the moves below are checked from index 7.
  tp_begin_operation(list, &start, &ctx);

  const PT2 a{1, 1}, b{2, 1};
  const PT3 c{2, 3, -0.2};
  EXPECT_EQ(tp_add_rapid(&a, list, &ctx), 1);
  // An approach makes two entities: a rapid plunge to 0.1 + 0.07 = 0.17, then a feed plunge to the
  // given height, here 0.
  EXPECT_EQ(tp_add_approach(0, list, &ctx), 1);
  EXPECT_EQ(tp_add_plunge(-0.1, list, &ctx), 1);
  EXPECT_EQ(tp_add_linear(&b, list, &ctx), 1);
  EXPECT_EQ(tp_add_linear3d(&c, list, &ctx), 1);
  // Moves in Z alone, so X and Y stay at the 2, 3 left by the 3D line before it.
  EXPECT_EQ(tp_add_rapid_z(0.25, list, &ctx), 1);
  EXPECT_EQ(tp_add_retract(list, &ctx), 1);
  EXPECT_EQ(tp_rapid_plunge(list, &ctx), 1);
  EXPECT_EQ(tp_add_dwell(1.5, list, &ctx), 1);

  expect_motions(list, 7,
                 {
                     {TPE_RAPID, 1, 1, 0.5},
                     {TPE_RPLUNGE, 1, 1, 0.17},  // Z Start + 0.07
                     {TPE_PLUNGE, 1, 1, 0},
                     {TPE_PLUNGE, 1, 1, -0.1},
                     {TPE_LINEAR, 2, 1, -0.1},  // from a PT2: at the plunged Z
                     {TPE_LINEAR, 2, 3, -0.2},
                     {TPE_RAPID, 2, 3, 0.25},
                     {TPE_RETRACT, 2, 3, 0.5},
                     {TPE_RPLUNGE, 2, 3, 0.17},
                     {TPE_PLUNGE, 2, 3, -0.4},  // tp_rapid_plunge goes to the depth
                 });
  // Seven prologue entities, ten motions and one dwell make 18. The eight motion calls give ten
  // entities because the approach and tp_rapid_plunge make two each.
  ASSERT_EQ(dml_count(list), 18);
  EXPECT_EQ(at(list, 17)->etype, TPE_DWELL);
  EXPECT_EQ(*static_cast<double*>(at(list, 17)->data), 1.5);
  EXPECT_EQ(ctx.cur_pos.x, 2);
  EXPECT_EQ(ctx.cur_pos.y, 3);
  // The height is held twice, in cur_z and in cur_pos.z, and the builders must keep both in step.
  // The dwell changes neither.
  EXPECT_EQ(ctx.cur_z, -0.4);
  EXPECT_EQ(ctx.cur_pos.z, -0.4);
  tp_list_free(list);
}

// Constructors from motion data: which points they need and where they go. A ramp or a
// tool plunge from a line that has only its from-point makes nothing.
TEST(TpEntity, MotionDataConstructors) {
  using Make = TP_ENTITY* (*)(const MOT_LINE*, TP_CONTEXT*);
  // One constructor with a choice of valid end points; want_z tells whether the move stays at the
  // height of 0.5 or goes down to the depth.
  struct LineCase {
    const char* name;
    Make make;
    int has_from, has_to;
    int want_code;  // 0: no entity
    double want_z;
  };
  // Feed and retract need both points, while rapid, ramp and tool plunge manage with the to-point.
  // None of them works from a from-point alone.
  const LineCase cases[] = {
      {"feed both", tpe_new_feed_to, 1, 1, TPE_LINEAR, 0.5},
      {"feed to only", tpe_new_feed_to, 0, 1, 0, 0},
      {"feed from only", tpe_new_feed_to, 1, 0, 0, 0},
      {"rapid to only", tpe_new_rapid_to, 0, 1, TPE_RAPID, 0.5},
      {"rapid from only", tpe_new_rapid_to, 1, 0, 0, 0},
      {"ramp both", tpe_new_ramp_to, 1, 1, TPE_RAMP_PLUNGE, -0.4},
      {"ramp to only", tpe_new_ramp_to, 0, 1, TPE_RAMP_PLUNGE, -0.4},
      {"ramp from only", tpe_new_ramp_to, 1, 0, 0, 0},
      {"tplunge to only", tpe_new_tplunge_to, 0, 1, TPE_TPLUNGE, -0.4},
      {"tplunge from only", tpe_new_tplunge_to, 1, 0, 0, 0},
      {"retract both", tpe_new_retract_to, 1, 1, TPE_RETRACT, 0.5},
      {"retract to only", tpe_new_retract_to, 0, 1, 0, 0},
      {"nothing", tpe_new_rapid_to, 0, 0, 0, 0},
  };
  const TP_DATA tp = job();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TP_CONTEXT ctx;
    tp_context_init(&tp, &ctx);
    // 9, 9 matches neither end of the line, so a constructor that returns null but still moves the
    // context is caught.
    ctx.cur_pos = {9, 9, 0.5};
    MOT_LINE line{{-1, -1}, {4, 5}, c.has_from, c.has_to};
    TP_ENTITY* e = c.make(&line, &ctx);
    // A refused line must leave the context where it was, or the next move would start from a
    // place the tool never reached.
    if (!c.want_code) {
      EXPECT_EQ(e, nullptr);
      EXPECT_EQ(ctx.cur_pos.x, 9);
      EXPECT_EQ(ctx.cur_pos.y, 9);
      continue;
    }
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->etype, c.want_code);
    PT3 p;
    ASSERT_EQ(tpe_position(e, &p), 1);
    EXPECT_EQ(p.x, 4);
    EXPECT_EQ(p.y, 5);
    EXPECT_EQ(p.z, c.want_z);
    EXPECT_EQ(ctx.cur_pos.x, 4);
    EXPECT_EQ(ctx.cur_z, c.want_z);
    tpe_free(e);
  }

  TP_CONTEXT ctx;
  tp_context_init(&tp, &ctx);
  // The second member says whether the point is valid; with 0 the coordinates 7, 8 must be
  // ignored.
  const MOT_POINT none{{7, 8}, 0};
  const MOT_POINT pt{{7, 8}, 1};
  EXPECT_EQ(tpe_new_plunge_at(&none, &ctx), nullptr);
  EXPECT_EQ(tpe_new_retract_at(&none, &ctx), nullptr);
  TP_ENTITY* plunge = tpe_new_plunge_at(&pt, &ctx);
  TP_ENTITY* retract = tpe_new_retract_at(&pt, &ctx);
  PT3 p;
  ASSERT_TRUE(plunge && retract);
  tpe_position(plunge, &p);
  // The same point gives two heights: the plunge ends at the depth, -0.4, and the retract at the
  // rapid height, 0.5.
  EXPECT_EQ(p.z, -0.4);
  tpe_position(retract, &p);
  EXPECT_EQ(p.x, 7);
  EXPECT_EQ(p.z, 0.5);
  tpe_free(plunge);
  tpe_free(retract);
}

TEST(TpEntity, CommandsAndTheirContextEffects) {
  const TP_DATA tp = job();
  TP_CONTEXT ctx;
  tp_context_init(&tp, &ctx);

  TP_ENTITY* sp = tpe_new_spindle(TP_SPINDLE_CCW, &ctx);
  EXPECT_EQ(ctx.spindle, TP_SPINDLE_CCW);
  TP_ENTITY* aux = tpe_new_auxillary(1, 1, &ctx);
  EXPECT_EQ(ctx.port[1], 1);
  // There are two ports; a third index must not write past them.
  EXPECT_EQ(tpe_new_auxillary(2, 1, &ctx), nullptr);
  EXPECT_EQ(tpe_new_auxillary(-1, 1, &ctx), nullptr);

  // Commands whose data is a single double.
  struct RealCase {
    TP_ENTITY* e;
    int code;
    double value;
  };
  // The feeds and the speed are read from the context, which is why they take no value; the dwell
  // time is passed in and needs no context.
  const RealCase reals[] = {{tpe_new_linear_feed(&ctx), TPE_LINEAR_FEED, 20},
                            {tpe_new_plunge_feed(&ctx), TPE_PLUNGE_FEED, 10},
                            {tpe_new_spindle_speed(&ctx), TPE_SPINDLE_SPEED, 2500},
                            {tpe_new_dwell(0.75), TPE_DWELL, 0.75}};
  for (const auto& r : reals) {
    ASSERT_NE(r.e, nullptr);
    EXPECT_EQ(r.e->etype, r.code);
    EXPECT_EQ(*static_cast<double*>(r.e->data), r.value);
    PT3 p;
    EXPECT_EQ(tpe_position(r.e, &p), 0);  // commands other than the start have no point
    tpe_free(r.e);
  }
  tpe_free(sp);
  tpe_free(aux);

  const PT3 q{1, 2, 3};
  TP_ENTITY* nm = tpe_new_nmtype(&q, 0.25, &ctx);
  ASSERT_NE(nm, nullptr);
  PT3 p;
  ASSERT_EQ(tpe_position(nm, &p), 1);
  // The entity keeps the point's own height of 3, while the context is left at the rapid height.
  EXPECT_EQ(p.z, 3);
  EXPECT_EQ(ctx.cur_pos.x, 1);
  EXPECT_EQ(ctx.cur_pos.z, 0.5);  // at Z Rapid over the point
  tpe_free(nm);

  // An entity without data is refused, even for an end code.
  EXPECT_EQ(tpe_new(TPE_END, nullptr), nullptr);
  // Null is accepted, so a caller may free the result of a refused constructor unchecked.
  tpe_free(nullptr);
}

// A 2D arc is placed at the current Z; the entity owns its 3D copy and ends at its end.
TEST(TpEntity, ArcsFromTwoAndThreeDimensionalCurves) {
  const TP_DATA tp = job();
  TP_CONTEXT ctx;
  tp_context_init(&tp, &ctx);
  // A 2D curve has no height, so the arc takes it from cur_z; the value differs from the rapid
  // height to show which one is used.
  ctx.cur_z = -0.1;
  const PT2 p0{1, 0}, p1{0, 1};
  // A bulge is the tangent of a quarter of the sweep. atan(1) is 45 degrees, half of it is 22.5,
  // and four times that is the 90 degree arc from (1, 0) to (0, 1) about the origin.
  CURVE2* quarter = cv2_new_arc_bulge(&p0, &p1, std::tan(std::atan(1.0) / 2));
  ASSERT_NE(quarter, nullptr);
  TP_ENTITY* e = tpe_new_arc(quarter, &ctx);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->etype, TPE_ARC);
  const auto* d = static_cast<TPE_ARC_DATA*>(e->data);
  EXPECT_NEAR(d->centre.x, 0, 1e-9);
  EXPECT_NEAR(d->centre.y, 0, 1e-9);
  EXPECT_NEAR(d->centre.z, -0.1, 1e-12);
  EXPECT_NEAR(d->end.x, 0, 1e-12);
  EXPECT_NEAR(d->end.y, 1, 1e-12);
  EXPECT_NEAR(d->end.z, -0.1, 1e-12);
  EXPECT_NEAR(d->radius, 1, 1e-9);
  EXPECT_EQ(d->arc_number, 0);
  ASSERT_NE(d->curve, nullptr);
  EXPECT_EQ(d->curve->type, CRV_ARC);
  // The start of the copied curve is lifted to the current height too, not just the centre and the
  // end.
  EXPECT_NEAR(static_cast<ARC3*>(d->curve->geometry)->p0.z, -0.1, 1e-12);
  EXPECT_NEAR(ctx.cur_pos.y, 1, 1e-12);
  PT3 p;
  ASSERT_EQ(tpe_position(e, &p), 1);  // an arc's position is its centre
  EXPECT_NEAR(p.y, 0, 1e-9);
  tpe_free(e);
  // The entity never took over the 2D curve, so the test still has to free it.
  cv2_free(quarter);

  // A half circle standing in the XZ plane, numbered by the context.
  const PT3 a{1, 2, 0}, m{0, 2, 1}, b{-1, 2, 0};
  // Three points on a circle of radius 1 about (0, 2, 0), with m at the top; the arc ends at b.
  CURVE3* upright = cv3_new_arc_3pt(&a, &m, &b);
  ASSERT_NE(upright, nullptr);
  DML_LIST* list = tp_list_new();
  ctx.arc_number = 5;
  ASSERT_EQ(tp_add_arc(upright, list, &ctx), 1);
  cv3_free(upright);  // the entity holds its own copy
  const auto* d3 = static_cast<TPE_ARC_DATA*>(at(list, 0)->data);
  EXPECT_NEAR(d3->centre.x, 0, 1e-9);
  EXPECT_NEAR(d3->centre.z, 0, 1e-9);
  EXPECT_NEAR(d3->end.x, -1, 1e-12);
  EXPECT_NEAR(d3->radius, 1, 1e-9);
  EXPECT_EQ(d3->arc_number, 5);
  EXPECT_NEAR(ctx.cur_pos.x, -1, 1e-12);
  // A 3D arc brings its own height, so cur_z goes from -0.1 to the arc's end at 0.
  EXPECT_NEAR(ctx.cur_z, 0, 1e-12);

  // Lines make no arc entity and leave the position alone.
  const PT3 q0{0, 0, 0}, q1{1, 1, 1};
  CURVE3* line = cv3_new_line(&q0, &q1);
  // A result of 0 means nothing was appended, so the list still holds just the half circle.
  EXPECT_EQ(tp_add_arc(line, list, &ctx), 0);
  EXPECT_EQ(dml_count(list), 1);
  EXPECT_NEAR(ctx.cur_pos.x, -1, 1e-12);
  CURVE2* line2 = cv2_new_line(&p0, &p1);
  EXPECT_EQ(tpe_new_arc(line2, &ctx), nullptr);
  cv3_free(line);
  cv2_free(line2);
  tp_list_free(list);
}

TEST(TpEntity, ArcsTooFlatForACentreKeepTheirMove) {
  // Bulge 5e-4 (sweep 0.002): an arc in 2D, too flat for a 3D centre; a chord of 2 over a
  // radius of 1000 puts the arc within 0.0005 of its chord.
  const TP_DATA tp = job();
  TP_CONTEXT ctx;
  tp_context_init(&tp, &ctx);
  ctx.cur_z = -0.1;
  const PT2 p0{0, 0}, p1{2, 0};
  CURVE2* flat2 = cv2_new_arc_bulge(&p0, &p1, 5e-4);
  // The chord from a to b is 2 long and w, at right angles to it, is 5e-4 long, which gives the
  // same flatness as the 2D arc.
  const PT3 a{0, 1, 0}, b{0, 3, 0}, w{5e-4, 0, 0};
  CURVE3* flat3 = cv3_new_arc_bulge(&a, &b, &w);
  ASSERT_NE(flat2, nullptr);
  ASSERT_NE(flat3, nullptr);
  struct Case {
    TP_ENTITY* e;
    // Braced initialisers run left to right, so the 3D arc is made last and the context ends at
    // its end point, Y = 3.
    PT3 want;
  } cases[] = {{tpe_new_arc(flat2, &ctx), {2, 0, -0.1}}, {tpe_new_arc3(flat3, &ctx), {0, 3, 0}}};
  for (const Case& c : cases) {
    ASSERT_NE(c.e, nullptr);
    // The move survives as a straight feed to the arc's end. Its data is then a PT3 and not a
    // TPE_ARC_DATA, so readers must go by etype.
    EXPECT_EQ(c.e->etype, TPE_LINEAR);
    const PT3* p = static_cast<const PT3*>(c.e->data);
    EXPECT_NEAR(p->x, c.want.x, 1e-12);
    EXPECT_NEAR(p->y, c.want.y, 1e-12);
    EXPECT_NEAR(p->z, c.want.z, 1e-12);
    tpe_free(c.e);
  }
  EXPECT_NEAR(ctx.cur_pos.y, 3, 1e-12);
  cv2_free(flat2);
  cv3_free(flat3);
}

// Names are filled with blanks to 23 characters, which lines up the columns that tp_dump writes
// after them.
TEST(TpEntity, NamesArePaddedAndOnlyForAssignedCodes) {
  EXPECT_STREQ(tpe_name(TPE_RAPID), "TPE_RAPID              ");
  EXPECT_STREQ(tpe_name(TPE_NMTYPE), "TPE_NMTYPE (UNDEFINED) ");
  EXPECT_STREQ(tpe_name(TPE_NEW_COORD_SYS), "TPE_NEW_COORD_SYS      ");
  for (int code : {0, 1, 14, 101, 126}) EXPECT_EQ(std::strlen(tpe_name(code)), 23u) << code;
  // These sit just outside the two named ranges, 0 to 14 and 101 to 126, and must give null
  // instead of reading beyond a table.
  for (int code : {-1, 15, 100, 127}) EXPECT_EQ(tpe_name(code), nullptr) << code;
}

TEST(TpPath, VisibilityOnlyForMotionCodes) {
  TP_PATH* path = tp_path_new(nullptr, tp_lists_new(), 0);
  ASSERT_NE(path, nullptr);
  // A start is not a motion: it cannot be switched, sets no bit, and yet counts as visible.
  EXPECT_EQ(tp_path_set_visible(path, TPE_START, 1), 0);
  EXPECT_EQ(path->visible_mask, 0);
  EXPECT_EQ(tp_path_is_visible(path, TPE_START), 1);
  EXPECT_EQ(tp_path_set_visible(path, 0, 1), 0);
  // Both neighbours of the motion codes are refused, so no stray bit gets into the mask.
  EXPECT_EQ(tp_path_set_visible(path, 15, 1), 0);
  EXPECT_EQ(path->visible_mask, 0);

  EXPECT_EQ(tp_path_is_visible(path, TPE_RAPID), 0);
  EXPECT_NE(tp_path_set_visible(path, TPE_RAPID, 1), 0);
  EXPECT_NE(tp_path_set_visible(path, TPE_NMTYPE, 1), 0);
  // Each code has its own bit, so two calls give 1024 + 16384 = 17408 and switching one off leaves
  // the other alone.
  EXPECT_EQ(path->visible_mask, (1 << 10) | (1 << 14));
  EXPECT_EQ(tp_path_is_visible(path, TPE_RAPID), 1);
  EXPECT_NE(tp_path_set_visible(path, TPE_RAPID, 0), 0);
  EXPECT_EQ(tp_path_is_visible(path, TPE_RAPID), 0);
  // The name comes from the operation copy, and this path was made without one.
  EXPECT_EQ(tp_path_name(path), nullptr);
  tp_path_free(path);
  tp_path_free(nullptr);
}

// The path owns the copy, the lists and their entities (the sanitizer run checks the frees).
TEST(TpPath, OwnsCopyListsAndEntities) {
  TP_DATA tp = job();
  TP_OP_COPY* copy = tp_data_copy(&tp);
  ASSERT_NE(copy, nullptr);
  // Changing the source after copying proves that the copy does not refer back to it: it still
  // says tool 3.
  tp.tool_id = 99;  // the copy is taken at Go!
  EXPECT_EQ(copy->tp_type, OP_FACE);
  EXPECT_EQ(copy->data.tool_id, 3);

  TP_CONTEXT ctx;
  tp_context_init(&tp, &ctx);
  DML_LIST* lists = tp_lists_new();
  for (int i = 0; i < 2; ++i) {
    DML_LIST* l = tp_list_new();
    const PT2 s{0, 0};
    tp_begin_operation(l, &s, &ctx);
    // lists is a list whose records are themselves lists, one for each pass of this loop.
    ASSERT_EQ(tp_list_append(lists, l), 1);
  }
  EXPECT_EQ(tp_list_append(lists, nullptr), 0);
  // From here the path owns copy and lists, so the test must not free either of them.
  TP_PATH* path = tp_path_new(copy, lists, -1);
  EXPECT_STREQ(tp_path_name(path), "Face");
  tp_path_free(path);
}

// Reads in binary so that line ends are compared as written; a file that cannot be opened gives an
// empty string.
std::string read_all(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TEST(TpDump, OneLinePerEntity) {
  const TP_DATA tp = job();
  TP_CONTEXT ctx;
  tp_context_init(&tp, &ctx);
  DML_LIST* list = tp_list_new();
  const PT2 start{1.25, -0.5};
  tp_begin_operation(list, &start, &ctx);
  // The list frees this block along with its entity, so it comes from geo_malloc and is not
  // released here.
  auto* odd = static_cast<int*>(geo_malloc(sizeof(int)));
  *odd = 0;
  tp_list_append(list, tpe_new(42, odd));

  // Numbers keep a decimal point whatever the user's locale says.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // A later setlocale call may overwrite the returned text, so it is copied before the locale
  // changes.
  const std::string saved = old ? old : "C";
  const char* comma = set_decimal_comma_locale(LC_NUMERIC);
  // Without such a locale the dump is still checked under the saved one; only a CI run treats the
  // lack as a failure.
  if (!comma) {
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (running_under_ci()) ADD_FAILURE() << "no decimal-comma locale installed";
  }
  const std::string name = ::testing::TempDir() + "tp_dump_test.txt";
  ASSERT_EQ(tp_dump(name.c_str(), list), 1);
  std::setlocale(LC_NUMERIC, saved.c_str());

  // Seven prologue lines and the unknown code. Points are written with six decimals for X and
  // three for Y and Z, and the spindle line is just its padded name.
  const std::string want =
      "TPE_SELECT_TOOL        tool: 3\n"
      "TPE_START              tool: 3  rate: 20.0000 pl rate: 10.0000  speed: 2500.0000\n"
      "TPE_SPINDLE            \n"
      "TPE_AUXILLARY          Acc Port(0): ON\n"
      "TPE_AUXILLARY          Acc Port(1): OFF\n"
      "TPE_RETRACT             1.250000 -0.500  0.500\n"
      "TPE_RAPID               1.250000 -0.500  0.500\n"
      "Unrecongnized toolpath entity, etype = 42\n";
  EXPECT_EQ(read_all(name), want);
  std::remove(name.c_str());
  // A file that cannot be created is reported as 0.
  EXPECT_EQ(tp_dump("/nonexistent-dir/x.txt", list), 0);
  tp_list_free(list);
}

}  // namespace
