// The setup dialogs in their Qt windows on the offscreen platform, used with Qt Test's key
// and mouse events: the Pocket and Contour dialogs filled in and confirmed give the tool path
// that the same parameters set directly give; a screenshot of each of the eight dialogs is
// saved under <build>/test-artifacts/dialogs/.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <memory>
#include <string>

#include "../qt_test_app.h"
#include "machining/contour.h"
#include "machining/pocket.h"
#include "platform/qt/qt_dialog.h"
#include "resources/ids.h"
#include "tests/machining/golden_nc.h"
#include "tests/support/cut_check.h"
#include "tests/platform_qt/dialog_driver.h"
#include "tests/support/pocket_fixture.h"
#include "tests/ui_dialogs/setup_fixture.h"

namespace {

using namespace setupfix;
using platform::QtDialogWindow;

using dlgqt::find;

struct QtSetupDialogs : SetupFixture {
  void SetUp() override {
    qt_test_app();
    SetupFixture::SetUp();
    tp_data_init(&doc->m_TpData);  // a fresh job's parameters: tool 1
  }
  std::unique_ptr<QtDialogWindow> open(platform::Dialog& d) { return dlgqt::open_window(d); }
  int close(QtDialogWindow& w) { return dlgqt::close_window(w); }
  // Clicks into the edit, selects its text and types over it.
  static void type(QtDialogWindow& w, int id, const char* text) {
    QLineEdit* e = find<QLineEdit>(w, id);
    ASSERT_TRUE(e && e->isVisible() && e->isEnabled()) << id;
    QTest::mouseClick(e, Qt::LeftButton);
    QCoreApplication::processEvents();  // the selection the focus gave
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(e, text);
  }
  // Clicks a check box or radio on its box.
  static void click(QtDialogWindow& w, int id) {
    QAbstractButton* b = find<QAbstractButton>(w, id);
    ASSERT_TRUE(b && b->isVisible() && b->isEnabled()) << id;
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
  }
  // Steps the tool list down with the arrow key until the row is chosen.
  static void choose_row(QtDialogWindow& w, int row) {
    QComboBox* combo = find<QComboBox>(w, IDC_SETUP_TOOL);
    ASSERT_TRUE(combo->hasFocus());
    while (combo->currentIndex() < row) QTest::keyClick(combo, Qt::Key_Down);
    ASSERT_EQ(combo->currentIndex(), row);
  }
  static void press_ok(QtDialogWindow& w) { QTest::mouseClick(find<QPushButton>(w, platform::IDOK), Qt::LeftButton); }
};

// The NC program of a job's lists (taken over) through the shipped inch post.
std::string nc_of(DML_LIST* lists, const TP_DATA& tp, const std::string& file) {
  NcJob setup(2 * tp.tool_rad, "end mill");
  setup.tool.tool_number = static_cast<short>(tp.tool_id);
  std::string moves;
  return golden_write(lists, &tp, 0, &setup, file, &moves);
}

// The parameters both filled-in dialogs share, set directly: tool, feeds, XY step 0.1 with
// an XY finish of 0.01, Z step 0.1 from Z Start 0 to Z Final -0.2, Z Rapid 0.5.
TP_DATA direct_job(const char* name, int type, int tool, double feed, double rpm, double plunge) {
  TP_DATA t;
  tp_data_init(&t);
  std::snprintf(t.Name, sizeof t.Name, "%s", name);
  t.tp_type = type;
  t.tool_id = tool;
  t.tool_rad = 0.125;
  t.linear_rate = feed;
  t.speed = rpm;
  t.plunge_rate = plunge;
  t.xy_stepsize = 0.1;
  t.xy_finish = 1;
  t.xy_finish_amt = 0.01;
  t.z_stepsize = 0.1;
  t.rapid_depth = 0.5;
  t.initial_depth = 0;
  t.final_depth = -0.2;
  return t;
}

TEST_F(QtSetupDialogs, PocketFilledInGivesTheToolPathOfTheSameParameters) {
  CPockDlg dlg(&doc->m_TpData);
  auto w = open(dlg);
  choose_row(*w, 3);  // (4) 1/4 in carbide
  type(*w, IDC_SETUP_FEED, "20");
  type(*w, IDC_SETUP_RPM, "5000");
  type(*w, IDC_SETUP_PLUNGE, "8");
  type(*w, IDC_SETUP_XY_STEP, "0.1");
  // A finish amount takes typing only with its "Finish ?" checked.
  EXPECT_FALSE(find<QLineEdit>(*w, IDC_SETUP_XY_FINISH_AMT)->isEnabled());
  EXPECT_FALSE(find<QLineEdit>(*w, IDC_SETUP_Z_FINISH_AMT)->isEnabled());
  click(*w, IDC_SETUP_XY_FINISH);
  type(*w, IDC_SETUP_XY_FINISH_AMT, "0.01");
  type(*w, IDC_SETUP_Z_STEP, "0.1");
  type(*w, IDC_SETUP_Z_RAPID, "0.5");
  type(*w, IDC_SETUP_Z_START, "0");
  type(*w, IDC_SETUP_Z_FINAL, "-0.2");
  click(*w, IDC_POCKET_TRANSVERSE);
  EXPECT_FALSE(find<QLineEdit>(*w, IDC_POCKET_ZIGZAG_ANGLE)->isVisible());
  type(*w, IDC_POCKET_TRANSVERSE_ANGLE, "45");
  click(*w, IDC_SETUP_ACC1);
  press_ok(*w);
  ASSERT_EQ(close(*w), platform::IDOK);
  EXPECT_TRUE(host.boxes.empty());

  TP_DATA direct = direct_job("Pocket", OP_POCKET, 4, 20, 5000, 8);
  direct.tp_flavor = POCKET_TRANSVERSE;
  direct.pocket_angle = 45;
  direct.acc_port1 = 1;

  const CutLoops part = {cut_loop_rect(0, 0, 2, 1.5), cut_loop_circle({1, 0.75}, 0.3)};
  auto generate = [&](const TP_DATA& tp) {
    DML_LIST* regions = pocket_regions_of({part});
    DML_LIST* lists = tp_lists_new();
    POCKET_REPORT report;
    EXPECT_EQ(gen_pocket_toolpath(regions, &tp, lists, &report), 1);
    EXPECT_TRUE(report.failures.empty()) << pocket_report_text(report);
    dml_free_with(regions, reg_free_rec);
    return lists;
  };
  DML_LIST* from_dialog = generate(doc->m_TpData);
  // The pocket is cleared to its floor around the island, walls and island untouched.
  CutFloorInput input;
  input.region = part;
  input.floor_z = -0.2;
  input.tool_radius = 0.125;
  input.cell = 0.005;
  CutFloorResult cut;
  ASSERT_TRUE(cut_check_floor(input, from_dialog, &cut)) << cut.error;
  EXPECT_TRUE(cut_floor_clean(cut, 0.02, 0.0005)) << cut_floor_text(cut);
  const std::string nc = nc_of(from_dialog, doc->m_TpData, host.root() + "/dialog.nc");
  EXPECT_EQ(nc, nc_of(generate(direct), direct, host.root() + "/direct.nc"));
  EXPECT_NE(nc.find("F20"), std::string::npos) << nc.substr(0, 400);
}

TEST_F(QtSetupDialogs, ContourFilledInGivesTheToolPathOfTheSameParameters) {
  CContDlg dlg(&doc->m_TpData);
  auto w = open(dlg);
  choose_row(*w, 2);  // (3) 1/4 in HSS
  type(*w, IDC_SETUP_FEED, "15");
  type(*w, IDC_SETUP_RPM, "4000");
  type(*w, IDC_SETUP_PLUNGE, "6");
  EXPECT_FALSE(find<QLineEdit>(*w, IDC_SETUP_XY_STEP)->isEnabled());
  click(*w, IDC_CONTOUR_MULTI_PASS);
  type(*w, IDC_CONTOUR_TOTAL, "0.3");
  type(*w, IDC_SETUP_XY_STEP, "0.1");
  click(*w, IDC_SETUP_ZIGZAG);
  click(*w, IDC_SETUP_XY_FINISH);
  type(*w, IDC_SETUP_XY_FINISH_AMT, "0.01");
  type(*w, IDC_SETUP_Z_STEP, "0.1");
  type(*w, IDC_SETUP_Z_RAPID, "0.5");
  type(*w, IDC_SETUP_Z_START, "0");
  type(*w, IDC_SETUP_Z_FINAL, "-0.2");
  press_ok(*w);
  ASSERT_EQ(close(*w), platform::IDOK);
  EXPECT_TRUE(host.boxes.empty());

  TP_DATA direct = direct_job("Contour", OP_CONTOUR, 3, 15, 4000, 6);
  direct.multi_pass = 1;
  direct.multi_pass_total = 0.3;
  direct.zigzag = 1;

  // Around a plate, on its outside.
  const CutLoop plate = cut_loop_rect(0, 0, 3, 2);
  auto generate = [&](const TP_DATA& tp) {
    OP_GROUP g{};
    g.profile = pocket_profile_of(plate);
    g.side_point = PT2{5, 1.5};
    g.plane = OPG_PLANE_XY;
    DML_LIST* lists = tp_lists_new();
    EXPECT_EQ(gen_contour_toolpath(&g, &tp, lists), 1);
    op_group_release(&g);
    return lists;
  };
  DML_LIST* from_dialog = generate(doc->m_TpData);
  CutFloorInput input;
  input.region = {cut_loop_rect(-1, -1, 4, 3), plate};
  input.walls = 0;
  input.keep = {plate};
  input.floor_z = -0.2;
  input.tool_radius = 0.125;
  input.cell = 0.01;
  CutFloorResult cut;
  ASSERT_TRUE(cut_check_floor(input, from_dialog, &cut)) << cut.error;
  EXPECT_LE(cut.gouge, 1e-6) << cut_floor_text(cut);
  EXPECT_NEAR(cut.wall_clearance, 0, 1e-6) << cut_floor_text(cut);  // the finish pass on the wall
  EXPECT_EQ(cut.rapids_in_material, 0) << cut_floor_text(cut);
  EXPECT_LE(cut.below_floor, 1e-9);
  const std::string nc = nc_of(from_dialog, doc->m_TpData, host.root() + "/dialog.nc");
  EXPECT_EQ(nc, nc_of(generate(direct), direct, host.root() + "/direct.nc"));
}

TEST_F(QtSetupDialogs, EachDialogIsLaidOutReadably) {
  const Kind* kinds[] = {&kPocket, &kContour, &kFace, &kDrill, &kSurfRev, &kRuled, &kSwept, &kEngrave};
  const char* files[] = {"setup_pocket", "setup_contour", "setup_face",  "setup_drill",
                         "setup_surfrev", "setup_ruled",  "setup_swept", "setup_engrave"};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(kinds[i]->name);
    doc->m_TpData = sentinel();
    std::unique_ptr<CSetupDlg> dlg = kinds[i]->make(&doc->m_TpData);
    auto w = open(*dlg);
    // Every label of a control shows its text in full.
    for (QLabel* l : w->findChildren<QLabel*>()) {
      if (!l->isVisible()) continue;
      EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text())) << l->text().toStdString();
    }
    dlgqt::screenshot(*w, files[i]);
    QTest::keyClick(w.get(), Qt::Key_Escape);
    EXPECT_EQ(close(*w), platform::IDCANCEL);
  }
}

}  // namespace
