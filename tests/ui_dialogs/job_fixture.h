// A job for the dialogs that edit its geometry, layers and tool paths: the setup fixture's
// document with helpers that put lines, points and named tool paths into its store, and a
// run helper that drives a dialog through the scripted host.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "document/entity_kinds.h"
#include "document/entity_ops.h"
#include "geometry/curve3.h"
#include "machining/tp_entity.h"
#include "tests/ui_dialogs/setup_fixture.h"

namespace jobfix {

// A tool path named `name`: a plunge at (x, 0), a line to (x + 1, 0) and a retract.
inline TP_PATH* make_path(const char* name, double x) {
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
  const PT2 start{x, 0}, end{x + 1, 0};
  EXPECT_EQ(tp_begin_operation(pass, &start, &ctx), 1);
  EXPECT_EQ(tp_add_plunge(-0.1, pass, &ctx), 1);
  EXPECT_EQ(tp_add_linear(&end, pass, &ctx), 1);
  EXPECT_EQ(tp_add_retract(pass, &ctx), 1);
  EXPECT_EQ(tp_list_append(lists, pass), 1);
  return tp_path_new(tp_data_copy(&tp), lists, 0x7ffe);
}

struct JobFixture : setupfix::SetupFixture {
  ENTITY* add(ENTITY* e, int layer, int colour, int flags) {
    EXPECT_NE(e, nullptr);
    e->layer = layer;
    e->color = colour;
    e->flags = flags;
    EXPECT_EQ(es_add(&doc->m_Store, e), 1);
    if (layer >= 0 && doc->GetLayer(layer)) doc->SetLayerCount(layer, doc->GetLayerCount(layer) + 1);
    return e;
  }
  ENTITY* add_line(int layer, double x0, double y0, double x1, double y1, int flags = ENT_VISIBLE) {
    const PT3 a{x0, y0, 0}, b{x1, y1, 0};
    return add(ent_new(ENT_CURVE, cv3_new_line(&a, &b)), layer, 7, flags);
  }
  ENTITY* add_point(int layer, double x, double y, int flags = ENT_VISIBLE) {
    const PT3 p{x, y, 0};
    return add(ent_new(ENT_POINT, point_marker_new(&p, 0.5)), layer, 7, flags);
  }
  ENTITY* add_path(const char* name, double x, int colour = 4, int flags = ENT_VISIBLE) {
    return add(ent_new(ENT_TOOLPATH, make_path(name, x)), -1, colour, flags);
  }

  // The dialog run modally through the host, driven by act; its end code.
  int run(platform::Dialog& dlg, const std::function<void(platform::Dialog&)>& act) {
    host.drive_dialog([&](platform::Dialog* d) { act(*d); });
    return dlg.DoModal();
  }
  // The store's entities of a class, in store order.
  std::vector<ENTITY*> entities(int class_mask) {
    std::vector<ENTITY*> out;
    for (ENTITY* e = es_next(&doc->m_Store, 0, class_mask, ES_ANY); e; e = es_next(&doc->m_Store, 1, class_mask, ES_ANY))
      out.push_back(e);
    return out;
  }
  std::vector<std::string> box_texts() const {
    std::vector<std::string> out;
    for (const auto& b : host.boxes) out.push_back(b.text);
    return out;
  }
};

// Start point of a line entity.
inline PT3 line_start(const ENTITY* e) { return static_cast<const LINE3*>(static_cast<const CURVE3*>(e->data)->geometry)->p0; }

}  // namespace jobfix
