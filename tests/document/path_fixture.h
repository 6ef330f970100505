// Tool paths written out in tests: a TPE_START at a position, then motions to points.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "geometry/curve3.h"
#include "machining/tp_entity.h"

namespace pathfix {

using Motion = std::pair<int, PT3>;  // code and target

inline TP_PATH* path(int op_type, const PT3& start, const std::vector<Motion>& motions,
                     int visible_mask = ~0) {
  TP_DATA d{};
  d.tp_type = op_type;
  DML_LIST* lists = tp_lists_new();
  DML_LIST* list = tp_list_new();
  auto* s = static_cast<TPE_START_DATA*>(geo_malloc(sizeof(TPE_START_DATA)));
  *s = TPE_START_DATA{};
  s->pos = start;
  tp_list_append(list, tpe_new(TPE_START, s));
  for (const Motion& m : motions) {
    auto* p = static_cast<PT3*>(geo_malloc(sizeof(PT3)));
    *p = m.second;
    tp_list_append(list, tpe_new(m.first, p));
  }
  tp_list_append(lists, list);
  return tp_path_new(tp_data_copy(&d), lists, visible_mask);
}


// A tool path named `name`: prologue at (x, 0), plunge, a line and a quarter circle in XY.
inline TP_PATH* line_arc_path(const char* name, double x) {
  TP_DATA tp{};
  tp_data_init(&tp);
  std::snprintf(tp.Name, sizeof tp.Name, "%s", name);
  tp.tp_type = OP_CONTOUR;
  tp.tool_id = 1;
  tp.linear_rate = 12.5;
  tp.plunge_rate = 5;
  tp.speed = 3000;
  tp.rapid_depth = 0.5;
  tp.final_depth = -0.1;
  TP_CONTEXT ctx;
  tp_context_init(&tp, &ctx);
  DML_LIST* lists = tp_lists_new();
  DML_LIST* pass = tp_list_new();
  PT2 start{x, 0};
  EXPECT_EQ(tp_begin_operation(pass, &start, &ctx), 1);
  EXPECT_EQ(tp_add_plunge(-0.1, pass, &ctx), 1);
  PT2 p1{x + 1, 0};
  EXPECT_EQ(tp_add_linear(&p1, pass, &ctx), 1);
  // A quarter circle counter-clockwise from (x + 1, 0) to (x + 2, 1) about (x + 1, 1).
  PT3 a0{x + 1, 0, -0.1}, a1{x + 2, 1, -0.1}, c{x + 1, 1, -0.1};
  CURVE3* arc = cv3_new_arc_centre(&a0, &a1, &c);
  EXPECT_NE(arc, nullptr);
  EXPECT_EQ(tp_add_arc(arc, pass, &ctx), 1);
  cv3_free(arc);
  EXPECT_EQ(tp_add_retract(pass, &ctx), 1);
  EXPECT_EQ(tp_list_append(lists, pass), 1);
  return tp_path_new(tp_data_copy(&tp), lists, 0x7ffe);
}

}  // namespace pathfix
