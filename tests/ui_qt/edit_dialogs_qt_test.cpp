// Set View, Move, Copy, Stock Size, the library dialogs, Edit Layers and Edit Tool Paths in
// their Qt windows on the offscreen platform, used with Qt Test's key and mouse events: a
// Ctrl+drag in Edit Tool Paths then OK changes the order of the NC program written, the
// scroll bars and buttons of Set View drive the view, a layer name typed into Copy's combo
// makes the layer, and going to Cancel checks no name. A screenshot of each dialog is saved
// under <build>/test-artifacts/dialogs/.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../qt_test_app.h"
#include "document/nc_output.h"
#include "platform/qt/qt_dialog.h"
#include "tests/platform_qt/dialog_driver.h"
#include "resources/dialogs.h"
#include "resources/ids.h"
#include "tests/ui_dialogs/job_fixture.h"
#include "ui/dialogs/geometry_dialogs.h"
#include "ui/dialogs/library_dialogs.h"
#include "ui/dialogs/list_dialogs.h"
#include "ui/dialogs/set_view_dialog.h"

namespace {

using platform::QtDialogWindow;

using dlgqt::find;

struct QtEditDialogs : jobfix::JobFixture {
  void SetUp() override {
    qt_test_app();
    JobFixture::SetUp();
  }
  std::unique_ptr<QtDialogWindow> open(platform::Dialog& d) { return dlgqt::open_window(d); }
  int close(QtDialogWindow& w) { return dlgqt::close_window(w); }
  static void click(QtDialogWindow& w, int id) {
    QAbstractButton* b = find<QAbstractButton>(w, id);
    ASSERT_TRUE(b && b->isVisible() && b->isEnabled()) << id;
    QTest::mouseClick(b, Qt::LeftButton);
  }
  static void type(QWidget* e, const char* text) {
    QTest::mouseClick(e, Qt::LeftButton);
    QCoreApplication::processEvents();
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(e, text);
  }
  // File > Save NC of the job into the file; the program written.
  std::string save_nc(const std::string& name) {
    const std::string file = host.root() + "/" + name;
    host.answer_file(file);
    doc->OnFileSaveNc();
    EXPECT_EQ(doc->m_LastNcFile, file);
    EXPECT_EQ(doc->m_OpCounters[DOC_NC_CHANGED], 0);
    return host.read_file(file);
  }
  // The NC program of a store's tool paths through the shipped inch post.
  std::string nc_of(ENTITY_STORE* store, const std::string& file) {
    const std::string post = std::string(MC_SOURCE_DIR) + "/data/Posts/RS274_INCH.PST";
    NC_POST_PARAMS params{};
    params.nc_file = file.c_str();
    params.post_file = post.c_str();
    params.tools = doc->m_Tools;
    params.tool_count = doc->m_ToolCount;
    params.material = &doc->m_CurrentMaterial;
    params.stock = &doc->m_Stock;
    EXPECT_EQ(nc_write_store(store, ES_ANY, &params), NC_DONE);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(QtEditDialogs, CtrlDragInEditToolPathsThenOkChangesTheOrderOfTheNcProgram) {
  add_path("First", 0);
  add_path("Second", 2);
  add_path("Third", 4);
  doc->m_PostFolder = std::string(MC_SOURCE_DIR) + "/data/Posts/";
  doc->m_CurrentPostFile = "RS274_INCH.PST";
  const std::string before = save_nc("before.nc");

  CEditToolpathDlg dlg;
  auto w = open(dlg);
  QListWidget* list = find<QListWidget>(*w, IDC_PATH_LIST);
  ASSERT_EQ(list->count(), 3);
  QWidget* rows = list->viewport();
  const QPoint third = list->visualItemRect(list->item(2)).center();
  const QPoint first = list->visualItemRect(list->item(0)).center();
  QTest::mousePress(rows, Qt::LeftButton, Qt::ControlModifier, third);
  EXPECT_EQ(rows->cursor().shape(), Qt::SizeVerCursor);
  QTest::mouseEvent(QTest::MouseMove, rows, Qt::NoButton, Qt::ControlModifier, (third + first) / 2);
  QTest::mouseEvent(QTest::MouseMove, rows, Qt::NoButton, Qt::ControlModifier, first);
  QTest::mouseRelease(rows, Qt::LeftButton, Qt::ControlModifier, first);
  EXPECT_EQ(dlg.m_List.GetColorItem(0)->text, "Third\tX\tRed");
  EXPECT_EQ(find<QLineEdit>(*w, IDC_PATH_NAME)->text(), "Third");  // the moved row is chosen
  click(*w, platform::IDOK);
  ASSERT_EQ(close(*w), platform::IDOK);
  EXPECT_EQ(doc->m_OpCounters[DOC_NC_CHANGED], 1);  // the program written is out of date

  const std::string after = save_nc("after.nc");
  EXPECT_NE(after, before);
  // The same program as from tool paths stored in that order in the first place.
  ENTITY_STORE direct{};
  ASSERT_EQ(es_init(&direct), 1);
  es_register_toolpaths(&direct);
  for (auto [name, x] : {std::pair{"Third", 4.0}, {"First", 0.0}, {"Second", 2.0}})
    es_add(&direct, ent_new(ENT_TOOLPATH, jobfix::make_path(name, x)));
  EXPECT_EQ(after, nc_of(&direct, host.root() + "/direct.nc"));
  es_free(&direct);
}

TEST_F(QtEditDialogs, SetViewBarsAndButtonsDriveTheView) {
  CSetView dlg;
  dlg.m_Elevation = 45;
  dlg.m_Azimuth = 30;
  auto w = open(dlg);
  QScrollBar* elevation = find<QScrollBar>(*w, IDC_VIEW_ELEVATION);
  EXPECT_EQ(elevation->value(), 45);
  EXPECT_EQ(find<QScrollBar>(*w, IDC_VIEW_AZIMUTH)->value(), -30);
  view.messages.clear();
  elevation->setFocus();
  QTest::keyClick(elevation, Qt::Key_Down);
  EXPECT_EQ(elevation->value(), 50);
  ASSERT_EQ(view.messages.size(), 2u);
  EXPECT_EQ(view.messages[0].msg, WMU_ROTATE);
  EXPECT_EQ(view.messages[0].w, 40u);
  EXPECT_EQ(view.messages[0].l, 30);
  EXPECT_EQ(view.messages[1].msg, WMU_FINISH_REDRAW);
  click(*w, IDC_VIEW_ISOMETRIC);
  EXPECT_EQ(view.messages.back().msg, WMU_SET_VIEW);
  EXPECT_EQ(elevation->value(), 45);
  EXPECT_EQ(find<QScrollBar>(*w, IDC_VIEW_AZIMUTH)->value(), -45);
  click(*w, IDC_VIEW_ZOOM_ALL);
  EXPECT_EQ(view.messages.back().msg, WMU_ZOOM_ALL);
  click(*w, platform::IDOK);
  EXPECT_EQ(close(*w), platform::IDOK);
  EXPECT_EQ(dlg.m_Elevation, 45);
  EXPECT_EQ(dlg.m_Azimuth, 45);
}

TEST_F(QtEditDialogs, ALayerNameTypedIntoCopyMakesTheLayer) {
  const int outline = doc->AddLayer("Outline", 1, 7);
  add_line(outline, 0, 0, 1, 0, ENT_VISIBLE | ENT_SELECTED);
  CCopyGeomDlg dlg;
  auto w = open(dlg);
  type(find<QLineEdit>(*w, IDC_GEOM_Y), "2");
  QComboBox* combo = find<QComboBox>(*w, IDC_GEOM_LAYER);
  ASSERT_TRUE(combo->isEditable());
  EXPECT_EQ(combo->itemText(0), "Outline");
  type(combo->lineEdit(), "Copies");
  click(*w, platform::IDOK);
  ASSERT_EQ(close(*w), platform::IDOK);
  const int made = doc->FindLayer("Copies");
  ASSERT_GE(made, 0);
  EXPECT_EQ(doc->GetLayerCount(made), 1);
  EXPECT_EQ(es_count_matching(&doc->m_Store, ES_CLASS_CURVES, ES_ANY), 2);
}

// A layer name of 300 characters (a DXF file may bring one) is cut short where its row is
// drawn: the gap before the Visible column stays empty and the columns keep their places.
TEST_F(QtEditDialogs, ALongLayerNameIsCutShortBeforeTheNextColumn) {
  const int first = doc->AddLayer(std::string(300, 'W').c_str(), 1, 0);
  const int second = doc->AddLayer("Holes", 1, 0);
  add_line(first, 0, 0, 1, 0);
  add_line(second, 0, 0, 1, 1);
  CEditLayer dlg;
  auto w = open(dlg);
  QListWidget* list = find<QListWidget>(*w, IDC_LAYER_LIST);
  ASSERT_EQ(list->count(), 2);
  QCoreApplication::processEvents();
  const QImage image = list->viewport()->grab().toImage();
  dlgqt::screenshot(*w, "edit_layers_long_name");
  // The Visible column's stop, as the dialog sets it from the font.
  const int stop = kColorListColumns[0] * dlg.text_metrics().average_width + 6;
  const QRect long_row = list->visualItemRect(list->item(0)), short_row = list->visualItemRect(list->item(1));
  // The first column from x0 on with a pixel other than the row's background at its left end.
  auto first_ink = [&](const QRect& row, int x0) {
    for (int x = x0; x < row.right(); ++x)
      for (int y = row.top(); y <= row.bottom(); ++y)
        if (image.pixel(x, y) != image.pixel(row.left(), y)) return x;
    return -1;
  };
  // Nothing in the last pixels before the stop; the "X" at the same place in both rows.
  const int x_at = first_ink(short_row, stop - 2);
  EXPECT_GE(x_at, stop);
  EXPECT_EQ(first_ink(long_row, stop - 2), x_at);
  QTest::keyClick(w.get(), Qt::Key_Escape);
  EXPECT_EQ(close(*w), platform::IDCANCEL);
}

TEST_F(QtEditDialogs, GoingToCancelChecksNoNameAndRestoresTheTable) {
  MATERIAL_REC kept[DOC_MATERIAL_SLOTS];
  std::memcpy(kept, doc->m_Materials, sizeof kept);
  CMatDlg dlg;
  auto w = open(dlg);
  type(find<QLineEdit>(*w, IDC_MAT_HSS), "275");
  click(*w, IDC_MAT_NEW);  // the focus leaves the speed: it is stored, then New names a material
  EXPECT_DOUBLE_EQ(doc->m_Materials[0].hss_speed, 275);
  QLineEdit* name = find<QLineEdit>(*w, IDC_MAT_NAME);
  EXPECT_TRUE(name->hasFocus());
  EXPECT_FALSE(name->isReadOnly());
  QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(name, "Copper 110");  // a name in use
  click(*w, platform::IDCANCEL);
  EXPECT_EQ(close(*w), platform::IDCANCEL);
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(std::memcmp(doc->m_Materials, kept, sizeof kept), 0);
}

TEST_F(QtEditDialogs, EachDialogIsLaidOutReadably) {
  const int holes = doc->AddLayer("Holes", 1, 4);
  const int outline = doc->AddLayer("Outline", 0, 14);
  add_line(holes, 0, 0, 1, 0);
  add_line(outline, 0, 0, 1, 1, ENT_VISIBLE | ENT_SELECTED);
  add_path("Pocket 1", 0, 4);
  add_path("Contour 2", 2, 2, 0);
  add_path("Drill 3", 4, 1);
  doc->SelectTool(3);
  CSetView set_view;
  set_view.m_Elevation = 45;
  set_view.m_Azimuth = 45;
  CStockDim stock;
  stock.m_Stock = doc->m_Stock;
  CMatDlg material;
  CEditToolDlg tools;
  CMoveGeomDlg move;
  CCopyGeomDlg copy;
  CEditLayer layers;
  CEditToolpathDlg paths;
  const std::pair<platform::Dialog*, const char*> dialogs[] = {
      {&set_view, "set_view"}, {&stock, "stock_size"}, {&material, "edit_material"}, {&tools, "edit_tools"},
      {&move, "move_geometry"}, {&copy, "copy_geometry"}, {&layers, "edit_layers"}, {&paths, "edit_toolpaths"}};
  for (auto [dlg, file] : dialogs) {
    SCOPED_TRACE(file);
    auto w = open(*dlg);
    for (QLabel* l : w->findChildren<QLabel*>()) {
      if (!l->isVisible() || l->wordWrap()) continue;
      EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text())) << l->text().toStdString();
    }
    QCoreApplication::processEvents();
    dlgqt::screenshot(*w, file);
    QTest::keyClick(w.get(), Qt::Key_Escape);
    EXPECT_EQ(close(*w), platform::IDCANCEL);
  }
}

}  // namespace
