// Tool paths of the session tests: one per operation, made by the operation's own
// generator from a small shape, and one holding every motion code a session stores.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "geometry/curve2.h"
#include "geometry/curve3.h"
#include "geometry/profile.h"
#include "machining/contour.h"
#include "machining/drill.h"
#include "machining/face.h"
#include "machining/op_group.h"
#include "machining/pocket.h"
#include "machining/ruled.h"
#include "machining/surfrev.h"
#include "machining/swept.h"
#include "machining/tp_entity.h"
#include "tests/support/pocket_fixture.h"

namespace jobpaths {

// Each neighbouring pair of points becomes one line, so three points give two curves, and none or
// one give an empty profile. Writing the test as i + 1 < size keeps the unsigned size from
// wrapping on an empty vector. The chain closes only if the last point repeats the first.
inline PROFILE* polyline(const std::vector<PT2>& pts) {
  PROFILE* p = prof_new(nullptr, nullptr);
  for (size_t i = 0; i + 1 < pts.size(); ++i)
    prof_add_curve(p, cv2_new_line(&pts[i], &pts[i + 1]), 1, JOIN_NONE, 1);
  return p;
}

// A half circle from (-r, 0) to (r, 0) bulging towards negative y (plane coordinates).
inline PROFILE* half_circle(double r) {
  PROFILE* p = prof_new(nullptr, nullptr);
  // A bulge is the tangent of a quarter of the swept angle, so 1 is 180 degrees. Being positive it
  // turns counterclockwise from a to b, which takes the arc through (0, -r).
  const PT2 a{-r, 0}, b{r, 0};
  prof_add_curve(p, cv2_new_arc_bulge(&a, &b, 1), 1, JOIN_NONE, 1);
  return p;
}

// A group of the profile (taken over) in a plane, starting at start.
struct Group {
  OP_GROUP g{};
  Group(PROFILE* p, PT2 side, int plane, PT3 start) {
    g.profile = p;
    g.side_point = side;
    g.plane = plane;
    g.start = start;
    // An open chain whose end matters has to overwrite this afterwards, as the OP_SURFREV case
    // does.
    g.end = start;
  }
  ~Group() { op_group_release(&g); }
  // The destructor releases the group, so a copy would release the same profile a second time.
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;
};

// Values shared by the operations; callers override fields afterwards, so a change here reaches
// every case that does not. From 0 down to -0.2 is two z steps of 0.1.
inline TP_DATA job(int op, const char* name) {
  TP_DATA tp;
  tp_data_init(&tp);
  std::snprintf(tp.Name, sizeof tp.Name, "%s", name);
  tp.tp_type = op;
  tp.tool_id = 1;
  tp.tool_rad = 0.125;
  tp.linear_rate = 20;
  tp.plunge_rate = 10;
  tp.speed = 3000;
  tp.rapid_depth = 0.5;
  tp.initial_depth = 0;
  tp.final_depth = -0.2;
  tp.xy_stepsize = 0.1;
  tp.z_stepsize = 0.1;
  return tp;
}

// The tool path of operation op (1-8) made by its generator; null when it fails.
inline TP_PATH* operation_path(int op) {
  // Each case fills in tp, builds its input and lets the generator write passes into lists. An op
  // outside the cases leaves ok at 0 and so takes the failure path.
  TP_DATA tp = job(op, "op");
  DML_LIST* lists = tp_lists_new();
  int ok = 0;
  switch (op) {
    case OP_POCKET: {
      std::snprintf(tp.Name, sizeof tp.Name, "Pocket");
      tp.xy_finish = 1;
      tp.xy_finish_amt = 0.01;
      DML_LIST* regions = pocket_regions_of({{cut_loop_rect(0, 0, 1.2, 0.8), cut_loop_circle({0.6, 0.4}, 0.12)}});
      ok = gen_pocket_toolpath(regions, &tp, lists);
      dml_free_with(regions, [](void* r) { reg_free(static_cast<REGION*>(r)); });
      break;
    }
    case OP_CONTOUR: {
      std::snprintf(tp.Name, sizeof tp.Name, "Contour");
      // The side point (-1, -1) lies outside the 2 by 1 rectangle, and the start is one of its
      // corners.
      Group g(pocket_profile_of(cut_loop_rect(0, 0, 2, 1)), {-1, -1}, OPG_PLANE_XY, {0, 0, 0});
      ok = gen_contour_toolpath(&g.g, &tp, lists);
      break;
    }
    case OP_DRILL: {
      std::snprintf(tp.Name, sizeof tp.Name, "Drill");
      tp.drill_cycle = 1;
      tp.dwell = 0.5;
      std::vector<PT3> pts = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
      DML_LIST* points = dml_create();
      // The list receives bare addresses, so p must be a reference: a copy would leave pointers to
      // a finished loop variable. The points stay owned by pts, which is why only the list is
      // freed below.
      for (PT3& p : pts) dml_append(points, &p);
      ok = gen_drill_points(points, &tp, lists);
      dml_free(points);
      break;
    }
    case OP_FACE: {
      std::snprintf(tp.Name, sizeof tp.Name, "Face");
      tp.facing_depth = -0.05;
      // The 0.05 of facing depth is two and a half of these steps, so the depth is not a whole
      // multiple of the step.
      tp.z_stepsize = 0.02;
      const StockDim stock{0, 0, 0, 2, 1, 0.5};
      ok = gen_face_toolpath(&stock, &tp, lists);
      break;
    }
    case OP_SURFREV: {
      std::snprintf(tp.Name, sizeof tp.Name, "Surf. of Rev.");
      tp.surface_side = 1;
      // The profile rises to 1, above the initial depth 0 and rapid depth 0.5 that job sets, so
      // both are raised past it.
      tp.initial_depth = 1.2;
      tp.rapid_depth = 2;
      tp.z_stepsize = 0.5;
      tp.centerline = {{0, 0, 0}, 0, 1};
      PROFILE* chain = prof_new(nullptr, nullptr);
      const PT2 s{-1, 0}, e{1, 0};
      // The negative bulge turns clockwise, so this arc passes through (0, 1), towards the side
      // point (0, 2), the reverse of half_circle.
      prof_add_curve(chain, cv2_new_arc_bulge(&s, &e, -1), 1, JOIN_NONE, 1);
      Group g(chain, {0, 2}, OPG_PLANE_XY, {-1, 0, 0});
      g.g.end = {1, 0, 0};
      ok = gen_surfrev_toolpath(&g.g, &tp, lists);
      break;
    }
    case OP_RULED: {
      std::snprintf(tp.Name, sizeof tp.Name, "Ruled");
      tp.xy_stepsize = 0.5;
      // The two lines run parallel, 1 apart in y, at heights -0.1 and -0.3, so the surface between
      // them slopes. Their side points face away from each other.
      Group a(polyline({{0, 0}, {2, 0}}), {1, -1}, OPG_PLANE_XY, {0, 0, -0.1});
      Group b(polyline({{0, 1}, {2, 1}}), {1, 2}, OPG_PLANE_XY, {0, 1, -0.3});
      ok = gen_ruled_toolpath(&a.g, &b.g, &tp, lists);
      break;
    }
    case OP_SWEPT: {
      std::snprintf(tp.Name, sizeof tp.Name, "Swept");
      tp.xy_stepsize = 0.5;
      Group path(polyline({{0, 0}, {2, 0}}), {1, -1}, OPG_PLANE_XY, {0, 0, 0});
      // In the XZ plane the half circle's negative y is negative z, so the section is a trough 1
      // deep, and the start matches its first point.
      Group section(half_circle(1), {0, -0.5}, OPG_PLANE_XZ, {-1, 0, 0});
      ok = gen_swept_toolpath(&path.g, &section.g, &tp, lists);
      break;
    }
    case OP_ENGRAVE: {
      std::snprintf(tp.Name, sizeof tp.Name, "Engrave");
      tp.tool_rad = 0;
      DML_LIST* profiles = dml_create();
      dml_append(profiles, pocket_profile_of(cut_loop_rect(3, 0, 1, 1)));
      ok = gen_engrave_toolpath(profiles, &tp, lists);  // takes the profiles
      break;
    }
    default:
      break;
  }
  // EXPECT records the failure and carries on, so the lists are still freed and the caller gets
  // null, which it must check for.
  EXPECT_EQ(ok, 1) << "operation " << op;
  if (!ok) {
    tp_lists_free(lists);
    return nullptr;
  }
  // tp is a local, so the path is given its own copy; the lists pass to the path and are not freed
  // here.
  return tp_path_new(tp_data_copy(&tp), lists, -1);
}

// A path as a large pocket makes one: the prologue and a plunge, one pass of n feeds along
// rows of 200, a retract.
inline TP_PATH* long_path(int n) {
  TP_DATA tp = job(OP_POCKET, "Pocket");
  // One context runs through all three lists, so the calls must stay in machining order: begin,
  // plunge, feeds, retract.
  TP_CONTEXT ctx;
  tp_context_init(&tp, &ctx);
  DML_LIST* lists = tp_lists_new();
  DML_LIST* head = tp_list_new();
  const PT2 start{0, 0};
  tp_begin_operation(head, &start, &ctx);
  tp_add_plunge(-0.1, head, &ctx);
  tp_list_append(lists, head);
  DML_LIST* big = tp_list_new();
  for (int i = 0; i < n; ++i) {
    // Integer division picks the row: i = 199 gives (1.99, 0) and i = 200 gives (0, 0.01), so a
    // row change is one long feed back. The first feed goes to the start point itself.
    const PT2 p{(i % 200) * 0.01, (i / 200) * 0.01};
    tp_add_linear(&p, big, &ctx);
  }
  tp_list_append(lists, big);
  DML_LIST* tail = tp_list_new();
  tp_add_retract(tail, &ctx);
  tp_list_append(lists, tail);
  return tp_path_new(tp_data_copy(&tp), lists, -1);
}

// An entity of a code with a payload of its memory type, filled from seed; the spindle
// state and the tool are ones the NC writer takes.
inline TP_ENTITY* sample_entity(int code, double seed) {
  const PT3 p{seed, seed + 1, seed - 2};
  switch (code) {
    case TPE_ARC: {
      // Both a and b lie 1 from the centre c whatever the seed, which agrees with the radius 1.0
      // stored below. Seed 5 gives a (5, 0), b (6, 1) and c (6, 0).
      const PT3 a{seed, 0, -0.1}, b{seed + 1, 1, -0.1}, c{seed + 1, 0, -0.1};
      auto* d = static_cast<TPE_ARC_DATA*>(geo_malloc(sizeof(TPE_ARC_DATA)));
      *d = TPE_ARC_DATA{c, b, 1.0, 3, cv3_new_arc_centre(&a, &b, &c)};
      return tpe_new(code, d);
    }
    case TPE_START: {
      auto* d = static_cast<TPE_START_DATA*>(geo_malloc(sizeof(TPE_START_DATA)));
      *d = TPE_START_DATA{p, OP_CONTOUR, 1, 12.5, 5, 0.07, 3000, 1, {1, 0}};
      return tpe_new(code, d);
    }
    case TPE_AUXILLARY: {
      auto* d = static_cast<TPE_AUX_DATA*>(geo_malloc(sizeof(TPE_AUX_DATA)));
      *d = TPE_AUX_DATA{1, 1};
      return tpe_new(code, d);
    }
    default:
      break;
  }
  // The remaining codes are told apart by stored size alone: 24 is a point, 8 a double, and
  // anything else is filled as an int. A code with another payload struct needs its own case
  // above.
  const int size = tpe_stored_size(code);
  if (size == 24) {
    auto* d = static_cast<PT3*>(geo_malloc(sizeof(PT3)));
    *d = p;
    return tpe_new(code, d);
  }
  if (size == 8) {
    auto* d = static_cast<double*>(geo_malloc(sizeof(double)));
    *d = seed * 100;
    return tpe_new(code, d);
  }
  // Other codes get a large negative number, such as -69997 for seed 3, which does not fit in 16
  // bits and would change if narrowed.
  auto* d = static_cast<int*>(geo_malloc(sizeof(int)));
  *d = code == TPE_SPINDLE || code == TPE_SELECT_TOOL ? 1 : static_cast<int>(seed) - 70000;
  return tpe_new(code, d);
}

// Every code a session stores, in code order.
inline const std::vector<int>& storable_codes() {
  // Built once, so the returned reference stays valid between calls. A code added here also enters
  // every_code_path, where sample_entity must be able to fill it.
  static const std::vector<int> codes = {1,   4,   6,   7,   8,   10,  11,  12,  13,  101, 103, 104, 105,
                                         106, 107, 108, 110, 111, 112, 113, 114, 115, 116, 119, 120, 121};
  return codes;
}

// One pass holding every storable code (the start first), then an empty pass.
inline TP_PATH* every_code_path(const TP_DATA& tp) {
  DML_LIST* lists = tp_lists_new();
  DML_LIST* list = tp_list_new();
  tp_list_append(list, sample_entity(TPE_START, 0));
  // The seed advances only when an entity is appended, so payloads that depend on it differ from
  // one code to the next.
  double seed = 1;
  for (int code : storable_codes())
    if (code != TPE_START) tp_list_append(list, sample_entity(code, seed++));
  tp_list_append(lists, list);
  tp_list_append(lists, tp_list_new());
  return tp_path_new(tp_data_copy(&tp), lists, 0x2aaa);
}

}  // namespace jobpaths
