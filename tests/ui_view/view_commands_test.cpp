// The CAM view's Mill, dialog-bar, Setup, Edit and Modify commands through its command
// table, with the real dialogs driven through the scripted host.
#include <gtest/gtest.h>

#include "platform/profile.h"
#include "tests/ui_view/go_fixture.h"

namespace {

using gofix::GoFixture;

struct Commands : GoFixture {
  void SetUp() override {
    GoFixture::SetUp();
    open_sample("plate.dxf", MODE_POCKET);
    doc->FillCombos();
  }
  platform::CmdUI update(int id) {
    platform::CmdUI ui;
    ui.id = id;
    view->Router().update(ui);
    return ui;
  }
};

TEST_F(Commands, EachMillCommandSetsItsModeAndIsCheckedWhileCurrent) {
  const struct {
    int id, mode;
  } modes[] = {{ID_MILL_POCKET, MODE_POCKET},   {ID_MILL_FACE, MODE_FACE},   {ID_MILL_CONTOUR, MODE_CONTOUR},
               {ID_MILL_DRILL, MODE_DRILL},     {ID_MILL_SURFREV, MODE_SURFREV}, {ID_MILL_SWEPT, MODE_SWEPT},
               {ID_MILL_RULED, MODE_RULED},     {ID_MILL_ENGRAVE, MODE_ENGRAVE}};
  testhost::RecordingView other_view;
  doc->add_view(&other_view);
  for (const auto& m : modes) {
    SCOPED_TRACE(m.mode);
    other_view.hints.clear();
    ASSERT_TRUE(view->RouteCommand(m.id));
    EXPECT_EQ(doc->GetOperationMode(), m.mode);
    ASSERT_FALSE(other_view.hints.empty());
    EXPECT_EQ(other_view.hints.back(), HINT_FULL);  // after the point sizes of Drill (hint 32)
    for (const auto& other : modes) EXPECT_EQ(update(other.id).check, other.id == m.id ? 1 : 0);
  }
  doc->remove_view(&other_view);
}

TEST_F(Commands, OperationComboChoosesTheModeAndFollowsItUnlessOpen) {
  testhost::ScriptedCombo& combo = host.operation;
  ASSERT_EQ(combo.count(), 8);
  combo.set_current(1);  // Contour, second in the combo
  ASSERT_TRUE(view->RouteCommand(IDC_OPERATION_COMBO));
  EXPECT_EQ(doc->GetOperationMode(), MODE_CONTOUR);
  // No row chosen: a program error, and the first row.
  combo.set_current(-1);
  ASSERT_TRUE(view->RouteCommand(IDC_OPERATION_COMBO));
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "CQuenvarView::OnSelectOperation() Program error");
  EXPECT_EQ(host.boxes[0].caption, "DEVELOPMENT");
  EXPECT_EQ(doc->GetOperationMode(), MODE_POCKET);
  // The idle update shows the mode set elsewhere, but not while the list is open.
  ASSERT_TRUE(view->RouteCommand(ID_MILL_DRILL));
  combo.dropped = true;
  update(IDC_OPERATION_COMBO);
  EXPECT_EQ(combo.current(), -1);
  combo.dropped = false;
  update(IDC_OPERATION_COMBO);
  ASSERT_GE(combo.current(), 0);
  EXPECT_EQ(combo.text(combo.current()), "Drill");
}

TEST_F(Commands, ToolComboMakesItsToolCurrentAndFollowsTheCurrentTool) {
  testhost::ScriptedCombo& combo = host.tool;
  const TOOL_REC* five = doc->FindTool(5);
  ASSERT_NE(five, nullptr);
  combo.set_current(combo.find_exact(CQuenvarDoc::GetToolLabel(*five)));
  ASSERT_TRUE(view->RouteCommand(IDC_TOOL_COMBO));
  EXPECT_EQ(doc->m_CurrentTool.tool_number, 5);
  EXPECT_EQ(doc->m_TpData.tool_id, 5);
  EXPECT_DOUBLE_EQ(doc->m_TpData.tool_rad, 0.1875);
  // Another current tool: the row with its label is chosen; none while the list is open.
  doc->m_CurrentTool = *doc->FindTool(2);
  combo.dropped = true;
  update(IDC_TOOL_COMBO);
  EXPECT_EQ(combo.text(combo.current()), CQuenvarDoc::GetToolLabel(*five));
  combo.dropped = false;
  update(IDC_TOOL_COMBO);
  EXPECT_EQ(combo.text(combo.current()), CQuenvarDoc::GetToolLabel(*doc->FindTool(2)));
  doc->m_CurrentTool.tool_number = -1;
  combo.set_current(0);
  update(IDC_TOOL_COMBO);
  EXPECT_EQ(combo.current(), 0);
}

TEST_F(Commands, OperationParametersMakeTheirToolCurrentAndGoEnabled) {
  EXPECT_FALSE(update(ID_GO).enabled);
  set_parameters(6, {{IDC_SETUP_Z_FINAL, "-0.1"}});  // a fresh job's Z Final is its Z Start
  EXPECT_EQ(doc->m_CurrentTool.tool_number, 6);
  EXPECT_TRUE(update(ID_GO).enabled);
  EXPECT_EQ(platform::IniText(host.read_file(host.profile_path())).get_string("TP_DATA", "tool_id", ""), "6");
  // Cancel leaves the parameters as they were.
  host.drive_dialog([](platform::Dialog* d) { d->user_click(platform::IDCANCEL); });
  ASSERT_TRUE(view->RouteCommand(ID_SETUP));
  EXPECT_EQ(doc->m_TpData.tool_id, 6);
}

TEST_F(Commands, StockSizeOkTakesTheStockAndRefitsTheViews) {
  host.drive_dialog([](platform::Dialog* d) {
    d->user_type(IDC_STOCK_SIZE_X, "7");
    d->user_type(IDC_STOCK_SIZE_Y, "5");
    d->enter();
  });
  ASSERT_TRUE(view->RouteCommand(ID_SETUP_STOCK_EDIT));
  StockDim stock;
  doc->GetStock(&stock);
  EXPECT_DOUBLE_EQ(stock.sx, 7);
  EXPECT_DOUBLE_EQ(stock.sy, 5);
  EXPECT_DOUBLE_EQ(doc->m_RecentStock[0].x, 7);
  EXPECT_EQ(platform::IniText(host.read_file(host.profile_path())).get_string("SessionInfo", "StockDim", "").substr(0, 11),
            "7.000 5.000");
  // Cancel: nothing changes.
  host.drive_dialog([](platform::Dialog* d) {
    d->user_type(IDC_STOCK_SIZE_X, "9");
    d->user_click(platform::IDCANCEL);
  });
  ASSERT_TRUE(view->RouteCommand(ID_SETUP_STOCK_EDIT));
  doc->GetStock(&stock);
  EXPECT_DOUBLE_EQ(stock.sx, 7);
}

TEST_F(Commands, MachineOkNamesThePostInTheStatusAndTheProfile) {
  host.drive_dialog([](platform::Dialog* d) {
    d->user_type(IDC_POST_FILE, "HBX7700.PST");
    d->enter();
  });
  ASSERT_TRUE(view->RouteCommand(ID_SETUP_MACHINE));
  EXPECT_EQ(doc->m_CurrentPostFile, "HBX7700.PST");
  EXPECT_EQ(host.status_texts.back(), "Post Processor = HBX7700.PST");
  EXPECT_EQ(platform::IniText(host.read_file(host.profile_path())).get_string("NCPostProcessor", "NCCurrentPostFile", ""),
            "HBX7700.PST");
}

TEST_F(Commands, EditAndModifyCommandsOpenTheirDialogsOnlyWhenThereIsSomethingToEdit) {
  EXPECT_TRUE(update(ID_EDIT_LAYERS).enabled);
  EXPECT_FALSE(update(ID_EDIT_TOOLPATHS).enabled);
  // Nothing selected and no chain: Move and Copy open nothing (the host fails an unasked dialog).
  ASSERT_TRUE(view->RouteCommand(ID_MODIFY_MOVE));
  ASSERT_TRUE(view->RouteCommand(ID_MODIFY_COPY));
  click(PT3{4.5, 3.65, 0});
  host.drive_dialog([](platform::Dialog* d) {
    d->user_type(IDC_GEOM_X, "1");
    d->enter();
  });
  ASSERT_TRUE(view->RouteCommand(ID_MODIFY_MOVE));
  EXPECT_TRUE(doc->IsModified());
  EXPECT_NEAR(doc->m_Store.extents->xmax, 6.4, 1e-9);  // the moved circle reaches past the plate
}

}  // namespace
