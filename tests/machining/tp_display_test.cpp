/*
 * Checks how toolpath entities turn into curves for drawing. A small pass is built through the
 * context, then walked entity by entity, each curve starting where the last motion ended, and the
 * result is compared with a table of expected motions. Commands must give no curve and leave the
 * position alone. The remaining checks cover who owns the curves, null input and the motion codes
 * that carry a bare point.
 */
#include "machining/tp_display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "geometry/arc3.h"
#include "geometry/curve2.h"
#include "geometry/cv3_ops.h"

namespace {

TP_DATA job() {
  TP_DATA tp;
  tp_data_init(&tp);
  std::snprintf(tp.Name, sizeof tp.Name, "%s", "Contour");
  tp.tp_type = OP_CONTOUR;
  tp.tool_id = 2;
  tp.linear_rate = 15;
  tp.plunge_rate = 5;
  tp.speed = 3000;
  tp.rapid_depth = 1;
  tp.initial_depth = 0;
  tp.final_depth = -0.25;
  return tp;
}

// code is the entity's kind and type the curve's, so a test can tell a rapid from a feed although
// both are drawn as lines.
struct Motion {
  int code;
  int type;  // CRV_LINE or CRV_ARC
  PT3 from, to;
};

struct Walk {
  std::vector<Motion> motions;
  int commands = 0;
};

// Walks a list the way the view draws it: the position starts at the first TPE_START and
// follows every motion.
Walk walk(const DML_LIST* list) {
  Walk w;
  PT3 pos = {0, 0, 0};
  bool started = false;
  for (DML_NODE* n = dml_first(list); n; n = dml_next(n)) {
    auto* e = static_cast<const TP_ENTITY*>(dml_record(n));
    // The start entity just sets the position. It still goes through the conversion below, gives
    // no curve and is counted as a command.
    if (e->etype == TPE_START && !started) {
      tpe_position(e, &pos);
      started = true;
    }
    PT3 before = pos;
    // The same variable is passed as the previous and the next position, so the conversion must
    // read the start before it writes the end.
    CURVE3* c = tpe_to_curve3(e, &pos, &pos);
    if (!c) {
      EXPECT_EQ(before.x, pos.x);  // a command leaves the position alone
      EXPECT_EQ(before.y, pos.y);
      EXPECT_EQ(before.z, pos.z);
      ++w.commands;
      continue;
    }
    PT3 s, t;
    cv3_start_pt(c, &s);
    cv3_end_pt(c, &t);
    EXPECT_LE(std::fabs(t.x - pos.x) + std::fabs(t.y - pos.y) + std::fabs(t.z - pos.z), 1e-9)
        << "the curve ends where the position moved to";
    w.motions.push_back({e->etype, c->type, s, t});
    // The caller owns each curve it gets and frees it once the ends are read.
    cv3_free(c);
  }
  return w;
}

void expect_pt(const PT3& a, const PT3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
  EXPECT_NEAR(a.z, b.z, 1e-9);
}

// A small contour pass built entity by entity: prologue, approach, a cut, a 2D arc at the
// cutting depth, a 3D arc, a retract and commands between them.
TEST(TpDisplay, PathBecomesItsMotions) {
  // The order of the calls is the order of the path: the context is handed from one to the next,
  // and each motion is expected to start where the one before it stopped.
  TP_DATA tp = job();
  TP_CONTEXT ctx;
  tp_context_init(&tp, &ctx);
  DML_LIST* list = tp_list_new();
  PT2 start = {1, 0};
  ASSERT_EQ(tp_begin_operation(list, &start, &ctx), 1);
  ASSERT_EQ(tp_rapid_plunge(list, &ctx), 1);
  PT2 p1 = {3, 0};
  ASSERT_EQ(tp_add_linear(&p1, list, &ctx), 1);
  PT2 a0 = {3, 0}, a1 = {3, 2};
  // A bulge of 1 is the tangent of a quarter of 180 degrees. From (3, 0) to (3, 2) the centre is
  // (3, 1), and the arc passes through (4, 1).
  CURVE2* arc2 = cv2_new_arc_bulge(&a0, &a1, 1.0);  // counter-clockwise half circle
  ASSERT_TRUE(arc2);
  ASSERT_EQ(tp_list_append(list, tpe_new_arc(arc2, &ctx)), 1);
  // The entity's curve is evaluated further down, after this free, so the entity must not rely on
  // arc2.
  cv2_free(arc2);
  ASSERT_EQ(tp_add_dwell(0.5, list, &ctx), 1);
  PT3 b0 = {3, 2, -0.25}, bm = {2, 2.5, -0.25}, b1 = {1, 2, -0.25};
  CURVE3* arc3 = cv3_new_arc_3pt(&b0, &bm, &b1);
  ASSERT_EQ(tp_add_arc(arc3, list, &ctx), 1);
  cv3_free(arc3);
  ASSERT_EQ(tp_add_retract(list, &ctx), 1);
  PT3 nm = {5, 5, 0};
  ASSERT_EQ(tp_list_append(list, tpe_new_nmtype(&nm, 7.0, &ctx)), 1);

  Walk w = walk(list);
  // The retract height and the cutting depth are the job's rapid and final depths. The rapid
  // plunge stops at 0.07 and the feed plunge goes on from there.
  const double zr = 1, zs = 0.07, z = -0.25;
  // The first two motions have no length, because the start entity already puts the walk at (1, 0,
  // 1). They must still come out as lines and not pass for commands.
  const Motion want[] = {
      {TPE_RETRACT, CRV_LINE, {1, 0, zr}, {1, 0, zr}},
      {TPE_RAPID, CRV_LINE, {1, 0, zr}, {1, 0, zr}},
      {TPE_RPLUNGE, CRV_LINE, {1, 0, zr}, {1, 0, zs}},
      {TPE_PLUNGE, CRV_LINE, {1, 0, zs}, {1, 0, z}},
      {TPE_LINEAR, CRV_LINE, {1, 0, z}, {3, 0, z}},
      {TPE_ARC, CRV_ARC, {3, 0, z}, {3, 2, z}},
      {TPE_ARC, CRV_ARC, {3, 2, z}, {1, 2, z}},
      {TPE_RETRACT, CRV_LINE, {1, 2, z}, {1, 2, zr}},
      {TPE_NMTYPE, CRV_LINE, {1, 2, zr}, {5, 5, 0}},
  };
  ASSERT_EQ(w.motions.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(w.motions[i].code, want[i].code);
    EXPECT_EQ(w.motions[i].type, want[i].type);
    expect_pt(w.motions[i].from, want[i].from);
    expect_pt(w.motions[i].to, want[i].to);
  }
  // Select tool, start, spindle, two ports, dwell.
  EXPECT_EQ(w.commands, 6);

  // The 2D arc is drawn on its cutting plane and bulges to the left of its chord.
  const TP_ENTITY* arc_e = nullptr;
  // The first arc on the list is the 2D one.
  for (DML_NODE* n = dml_first(list); n && !arc_e; n = dml_next(n))
    if (static_cast<TP_ENTITY*>(dml_record(n))->etype == TPE_ARC)
      arc_e = static_cast<TP_ENTITY*>(dml_record(n));
  ASSERT_TRUE(arc_e);
  PT3 prev = {3, 0, z}, next;
  CURVE3* shown = tpe_to_curve3(arc_e, &prev, &next);
  ASSERT_TRUE(shown);
  EXPECT_NE(shown, static_cast<const TPE_ARC_DATA*>(arc_e->data)->curve);  // a copy
  PT3 mid;
  cv3_eval(shown, 0.5, &mid);
  expect_pt(mid, PT3{4, 1, z});
  cv3_free(shown);
  // Evaluated after the drawn curve is freed: the entity's own arc must be intact and already lie
  // at the cutting depth.
  PT3 again;
  cv3_eval(static_cast<const TPE_ARC_DATA*>(arc_e->data)->curve, 0.5, &again);
  expect_pt(again, mid);
  tp_list_free(list);
}

TEST(TpDisplay, CommandsAndBadEntitiesGiveNothing) {
  TP_DATA tp = job();
  TP_CONTEXT ctx;
  tp_context_init(&tp, &ctx);
  // next holds values that no entity here uses, so any write to it by a command or a null entity
  // would show.
  PT3 prev = {1, 2, 3}, next = {7, 8, 9};
  TP_ENTITY* spindle = tpe_new_spindle(TP_SPINDLE_CW, &ctx);
  ASSERT_TRUE(spindle);
  EXPECT_EQ(tpe_to_curve3(spindle, &prev, &next), nullptr);
  expect_pt(next, PT3{7, 8, 9});
  tpe_free(spindle);
  EXPECT_EQ(tpe_to_curve3(nullptr, &prev, &next), nullptr);
  expect_pt(next, PT3{7, 8, 9});

  // Every bare-point motion code draws a line to its point.
  for (int code : {TPE_CONTOUR_2D, TPE_HOME, TPE_RAMP_PLUNGE, TPE_TPLUNGE}) {
    // The point is allocated because the entity takes it over: tpe_free is the only release below.
    auto* p = static_cast<PT3*>(geo_malloc(sizeof(PT3)));
    *p = PT3{4, 5, 6};
    TP_ENTITY* e = tpe_new(code, p);
    ASSERT_TRUE(e);
    CURVE3* c = tpe_to_curve3(e, &prev, &next);
    ASSERT_TRUE(c) << code;
    EXPECT_EQ(c->type, CRV_LINE);
    // From (1, 2, 3) to (4, 5, 6) is 3 along each axis, so the length is the root of 27.
    EXPECT_NEAR(cv3_length(c), std::sqrt(27.0), 1e-12);
    expect_pt(next, PT3{4, 5, 6});
    cv3_free(c);
    tpe_free(e);
  }
}

}  // namespace
