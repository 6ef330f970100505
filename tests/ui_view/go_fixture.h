// A job as a user runs it: a shipped sample drawing imported, the CAM view open on it with
// the real dialogs installed, clicks on the view, the operation's dialog driven through the
// scripted host, Go!, and the NC program written through the shipped post.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "document/entity_ops.h"
#include "geometry/cv3_ops.h"
#include "platform/dialog.h"
#include "resources/strings.h"
#include "tests/machining/nc_golden.h"
#include "tests/ui_view/view_fixture.h"
#include "ui/dialogs/view_dialogs.h"

namespace gofix {

using Fields = std::vector<std::pair<int, std::string>>;

struct GoFixture : viewfix::ViewFixture {
  void SetUp() override {
    ViewFixture::SetUp();
    platform::set_app_host(&host);
    install_view_dialogs();
    SetUpPost();
  }
  // A fresh job and no view, as after start.
  void restart() {
    host.active = nullptr;
    view.reset();
    make();
    SetUpPost();
  }
  void SetUpPost() {
    doc->m_PostFolder = host.data_folder() + "Posts/";
    doc->m_CurrentPostFile = "RS274_INCH.PST";
  }
  void TearDown() override {
    host.active = nullptr;
    view_set_dialogs({});
    ViewFixture::TearDown();
    platform::set_app_host(nullptr);
  }
  // Imports the shipped sample and opens the view on it in the mode.
  CQuenvarView& open_sample(const char* file, int mode) {
    EXPECT_EQ(doc->ImportDxf(std::string(MC_SOURCE_DIR) + "/data/Samples/" + file), 1);
    CQuenvarView& v = open(mode);
    host.active = &v;
    v.OnPaint();
    host.boxes.clear();
    return v;
  }
  // The curve entities of a layer, in store order.
  std::vector<ENTITY*> layer_curves(const char* name) const {
    std::vector<ENTITY*> out;
    const int layer = doc->FindLayer(name);
    for (ENTITY* e = es_next(&doc->m_Store, 0, ES_CLASS_GEOMETRY, ES_ANY); e;
         e = es_next(&doc->m_Store, 1, ES_CLASS_GEOMETRY, ES_ANY))
      if (e->layer == layer) out.push_back(e);
    return out;
  }
  // A point in the middle of a curve entity's range.
  static PT3 on(const ENTITY* e) {
    const auto* c = static_cast<const CURVE3*>(e->data);
    PT3 p{0, 0, 0};
    cv3_eval(c, (c->start.t + c->end.t) / 2, &p);
    return p;
  }
  // Setup > Operation Parameters with the tool (by number) and the fields typed, then OK.
  void set_parameters(int tool, const Fields& fields) {
    host.drive_dialog([&](platform::Dialog* d) {
      const TOOL_REC* t = doc->FindTool(tool);
      ASSERT_NE(t, nullptr);
      d->user_select(IDC_SETUP_TOOL, d->control(IDC_SETUP_TOOL)->find_string_exact(-1, CQuenvarDoc::GetToolLabel(*t)));
      for (const auto& f : fields) d->user_type(f.first, f.second);
      d->enter();
    });
    ASSERT_TRUE(view->RouteCommand(ID_SETUP));
    ASSERT_TRUE(doc->m_TpDataValid);
  }
  // Go! answered with Yes or No in the Yes/No dialog, or 0: closed with Escape; its caption
  // and text.
  std::pair<std::string, std::string> go(int answer) {
    std::pair<std::string, std::string> asked;
    host.drive_dialog([&](platform::Dialog* d) {
      asked = {d->caption(), d->GetDlgItemText(IDC_YES_NO_MESSAGE)};
      if (answer)
        d->user_click(answer);
      else
        d->escape();
    });
    EXPECT_TRUE(view->RouteCommand(ID_GO));
    return asked;
  }
  std::vector<ENTITY*> tool_paths() const {
    std::vector<ENTITY*> out;
    for (ENTITY* e = es_next(&doc->m_Store, 0, ES_CLASS_TOOLPATHS, ES_ANY); e;
         e = es_next(&doc->m_Store, 1, ES_CLASS_TOOLPATHS, ES_ANY))
      out.push_back(e);
    return out;
  }
  // File > Save NC into the host's folder; the program's path. The moves the path's
  // entities make go beside it for the interpreter check.
  std::string save_nc(const char* name, const TP_PATH* path) {
    const std::string file = host.root() + "/" + name + ".NC";
    host.answer_file(file);
    EXPECT_TRUE(view->RouteCommand(ID_FILE_SAVE_NC));
    EXPECT_EQ(doc->m_LastNcFile, file);
    DML_LIST* all = dml_create();
    for (DML_NODE* l = dml_first(path->lists); l; l = dml_next(l))
      for (DML_NODE* n = dml_first(static_cast<DML_LIST*>(dml_record(l))); n; n = dml_next(n))
        dml_append(all, dml_record(n));
    std::ofstream(file + ".moves") << nc_golden::moves_of(all, doc->m_Metric);
    dml_free(all);
    return file;
  }
  // The interpreter runs the program and finds the path's moves in it.
  static int rs274(const std::string& file) {
    const std::string cmd = "python3 '" + std::string(MC_SOURCE_DIR) + "/tools/rs274_check.py' '" + file + "'";
    return std::system(cmd.c_str());
  }
  // Go! answered Yes: the question's caption, the one path made, its NC program run by the
  // interpreter; the path, or null.
  const TP_PATH* accept(const char* caption, const char* nc_name) {
    EXPECT_EQ(go(platform::IDYES).first, caption);
    const std::vector<ENTITY*> paths = tool_paths();
    EXPECT_EQ(paths.size(), 1u);
    if (paths.size() != 1) return nullptr;
    const auto* path = static_cast<const TP_PATH*>(paths[0]->data);
    // Drill shows its rapids and plunges; the others hide them with the retracts.
    const bool drill = path->op->tp_type == OP_DRILL;
    for (int code : {TPE_RAPID, TPE_PLUNGE, TPE_RPLUNGE}) EXPECT_EQ(tp_path_is_visible(path, code) != 0, drill) << code;
    EXPECT_FALSE(tp_path_is_visible(path, TPE_RETRACT));
    EXPECT_EQ(rs274(save_nc(nc_name, path)), 0);
    return path;
  }
  std::string last_box_text() const { return host.boxes.empty() ? "" : host.boxes.back().text; }
};

}  // namespace gofix
