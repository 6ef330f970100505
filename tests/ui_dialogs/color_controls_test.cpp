// The colour combo and colour list: rows, drawing per style, tab stops and Ctrl+drag.
#include "ui/dialogs/color_controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draw_log.h"

namespace {

using dlgtest::DrawLog;
using dlgtest::DrawOp;
using platform::ControlKind;
using platform::DrawItemInfo;
using platform::MouseEvent;
using platform::Rect;

// Exercises the owner-drawn colour list and combo on a dialog built from a template in memory.
// Rows are added through the controls, and draw_item paints them into a DrawLog, whose recorded
// texts, fills and frames are compared with expected colours and coordinates. Dragging is driven
// by mouse events sent through the dialog, and the notifications that come back are collected by
// the dialog itself. The fixture has to create the dialog before it attaches the controls by their
// ids.
constexpr int kList = 354, kCombo = 266;
constexpr platform::ControlTemplate kControls[] = {
    {.kind = ControlKind::list, .id = kList, .style = platform::CS_OWNER_DRAW},
    {.kind = ControlKind::combo, .id = kCombo, .style = platform::CS_OWNER_DRAW},
    {.kind = ControlKind::list, .id = 7},
};
constexpr platform::DialogTemplate kTemplate{901, "Colours", kControls};

struct Recorder : platform::Dialog {
  Recorder() : platform::Dialog(&kTemplate) {}
  std::vector<std::pair<int, int>> log;
  // Keeps each notification as control id and code, in order of arrival, so a test can look at the
  // last one.
  void OnCommand(int id, int code) override { log.emplace_back(id, code); }
};

struct ColorControls : ::testing::Test {
  Recorder dlg;
  CColorListBox list;
  CColorComboBox combo;
  void SetUp() override {
    dlg.create();
    // Fails for an id the dialog lacks, as 99 does below; the assertion stops the test before
    // control() is used.
    ASSERT_TRUE(list.SubclassDlgItem(kList, &dlg));
    ASSERT_TRUE(combo.SubclassDlgItem(kCombo, &dlg));
  }
  // Reads the texts row by row, so it shows the order of the list after a drag.
  std::vector<std::string> order() const {
    std::vector<std::string> out;
    for (int i = 0; i < list.control()->count(); ++i) out.push_back(list.GetColorItem(i)->text);
    return out;
  }
};

TEST_F(ColorControls, RowsTakeTheFontHeightAndKeepCopiesOfTheirTexts) {
  EXPECT_FALSE(list.SubclassDlgItem(99, &dlg));
  EXPECT_EQ(list.measure_item(0), platform::kFixedTextMetrics.height);
  // Combo rows are only as high as the font's ascent, while list rows take its full height.
  EXPECT_EQ(combo.measure_item(0), platform::kFixedTextMetrics.ascent);
  {
    // Lives in a block of its own, so that the row's text is read after this string is gone.
    std::string name = "Light Red";
    EXPECT_EQ(combo.AddColorItem(name, 12, 12), 0);
    name.assign("overwritten");  // the caller's text changes and goes
  }
  // Inserting at 0 moves "Light Red" to row 1, which the checks below rely on.
  EXPECT_EQ(combo.InsertColorItem(0, "Blue", 1, 1), 0);
  // With two rows there is no place 5: the call gives -1 and adds nothing.
  EXPECT_EQ(combo.InsertColorItem(5, "Far", 2, 2), -1);
  ASSERT_EQ(combo.control()->count(), 2);
  EXPECT_EQ(combo.GetColorItem(1)->text, "Light Red");
  EXPECT_EQ(combo.GetColorItem(1)->value, 12);
  EXPECT_LT(combo.CompareItem(0, 1), 0);
  // Only the address counts: the list hands the pointer back as it was given, and null for a row
  // that does not exist.
  int entity = 0;
  EXPECT_EQ(list.AddColorItem("one\tX\tRed", 4, &entity), 0);
  EXPECT_EQ(list.GetItemEntity(0), &entity);
  EXPECT_EQ(list.GetItemEntity(3), nullptr);
}

TEST_F(ColorControls, ComboRowsDrawAsTheirStyleSays) {
  combo.AddColorItem("Green", 2, 2);
  const Rect row{0, 0, 100, 13};
  struct Case {
    int style;
    bool selected;
    int texts, text_color, fills;
    Rect fill;
  };
  // The swatch beside a text is a square of the row's height at the right end, inset by 1: 100 -
  // 13 + 1 = 88 to 99. Without a text it fills the whole row with the same inset, 1 to 99.
  const Case cases[] = {
      {CColorComboBox::TEXT_IN_COLOR, false, 1, 2, 0, {}},
      {CColorComboBox::TEXT_AND_SWATCH, false, 1, 0, 1, {88, 1, 99, 12}},
      {CColorComboBox::SWATCH_ONLY, true, 0, 0, 1, {1, 1, 99, 12}},
  };
  for (const Case& c : cases) {
    combo.SetStyle(c.style);
    DrawLog canvas;
    DrawItemInfo info;
    info.row = 0;
    info.rect = row;
    info.selected = c.selected;
    combo.draw_item(canvas, info);
    const auto texts = canvas.of(DrawOp::TEXT);
    ASSERT_EQ(static_cast<int>(texts.size()), c.texts) << c.style;
    if (c.texts) {
      EXPECT_EQ(texts[0].text, "Green");
      EXPECT_EQ(texts[0].color, c.text_color);
    }
    const auto fills = canvas.of(DrawOp::FILL);
    ASSERT_EQ(static_cast<int>(fills.size()), c.fills) << c.style;
    if (c.fills) {
      EXPECT_EQ(fills[0].color, 2);
      EXPECT_EQ(fills[0].rect.left, c.fill.left);
      EXPECT_EQ(fills[0].rect.right, c.fill.right);
      EXPECT_EQ(fills[0].rect.bottom, c.fill.bottom);
    }
    EXPECT_EQ(canvas.of(DrawOp::FRAME).size(), c.selected ? 1u : 0u);
    // A colour left in the canvas would carry over into whatever is drawn next.
    EXPECT_EQ(canvas.pen.color, 0) << "the text colour is given back";
  }
  // Only the selection changed: a deselected row's frame is painted over.
  DrawLog canvas;
  DrawItemInfo info;
  info.row = 0;
  info.rect = row;
  info.draw_entire = false;
  info.select_change = true;
  combo.draw_item(canvas, info);
  // One operation in all: with draw_entire off, neither text nor swatch is painted again.
  ASSERT_EQ(canvas.ops.size(), 1u);
  EXPECT_EQ(canvas.ops[0].color, platform::SYS_COLOR_WINDOW);
}

TEST_F(ColorControls, ListRowsDrawTheirColumnsAtTheTabStops) {
  const int tabs[] = {0, 60, 90};
  ASSERT_EQ(list.SetTabStops(3, tabs), 1);
  const int many[21] = {};
  // A refused call must leave the earlier stops alone, or the columns checked below would move.
  EXPECT_EQ(list.SetTabStops(21, many), 0);  // refused; the three stay
  list.AddColorItem("Layer 1\tX\tRed", 4, nullptr);
  struct Case {
    int style;
    bool selected;
    int text_color, background;
    bool swatch;
  };
  // Selection changes the background in both styles, but coloured text keeps its own colour 4 and
  // does not take the highlight's text colour.
  const Case cases[] = {
      {CColorListBox::SWATCH, false, platform::SYS_COLOR_MENU_TEXT, platform::SYS_COLOR_WINDOW, true},
      {CColorListBox::SWATCH, true, platform::SYS_COLOR_HIGHLIGHT_TEXT, platform::SYS_COLOR_HIGHLIGHT, true},
      {CColorListBox::COLORED_TEXT, true, 4, platform::SYS_COLOR_HIGHLIGHT, false},
  };
  for (const Case& c : cases) {
    list.SetStyle(c.style);
    DrawLog canvas;
    DrawItemInfo info;
    info.row = 0;
    // The row starts at 10 and not at 0, so the stops 60 and 90 must show up as 70 and 100.
    info.rect = Rect{10, 32, 130, 48};
    info.selected = c.selected;
    list.draw_item(canvas, info);
    const auto texts = canvas.of(DrawOp::TEXT);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, "Layer 1");
    EXPECT_EQ(texts[0].rect.top, 32);
    EXPECT_EQ(texts[1].text, "X");
    EXPECT_EQ(texts[1].rect.left, 70);  // the second stop, from the row's left
    EXPECT_EQ(texts[2].rect.left, 100);
    for (const DrawOp& t : texts) EXPECT_EQ(t.color, c.text_color);
    const auto fills = canvas.of(DrawOp::FILL);
    // The background is filled before the swatch, which would otherwise be painted over.
    ASSERT_EQ(fills.size(), c.swatch ? 2u : 1u);
    EXPECT_EQ(fills[0].color, c.background);
    if (c.swatch) {
      EXPECT_EQ(fills[1].color, 4);
      // The row is 16 high and ends at 130, so the square starts at 114 and its inset puts the
      // edges at 115 and 129.
      EXPECT_EQ(fills[1].rect.left, 115);  // the row's height wide at its right end, inset 1
      EXPECT_EQ(fills[1].rect.right, 129);
    }
    EXPECT_EQ(canvas.of(DrawOp::FRAME).size(), c.selected ? 1u : 0u);
  }
  // A first column too long for its room is cut short with "...", 2 pixels before the next
  // stop, and the columns after it stay at their stops.
  list.SetStyle(CColorListBox::SWATCH);
  list.AddColorItem(std::string(40, 'L') + "\tX\tRed", 4, nullptr);
  {
    DrawLog canvas;
    DrawItemInfo info;
    info.row = 1;
    info.rect = Rect{10, 48, 130, 64};
    list.draw_item(canvas, info);
    const auto texts = canvas.of(DrawOp::TEXT);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, "LLLL...");  // 7 characters of 8 pixels in the 56 before the stop at 60
    EXPECT_EQ(texts[1].rect.left, 70);
    EXPECT_EQ(texts[2].rect.left, 100);
  }
  // Without stops, tabs expand to every 8 average characters.
  CColorListBox plain;
  // A second object on the same control finds the rows already there but has no stops set.
  ASSERT_TRUE(plain.SubclassDlgItem(kList, &dlg));
  DrawLog canvas;
  DrawItemInfo info;
  info.row = 0;
  info.rect = Rect{0, 0, 200, 16};
  plain.draw_item(canvas, info);
  ASSERT_EQ(canvas.of(DrawOp::TEXT).size(), 3u);
  // "Layer 1" takes 7 characters of 8 pixels, 56 in all, so the next column starts at the
  // following multiple of 64.
  EXPECT_EQ(canvas.of(DrawOp::TEXT)[1].rect.left, 64);
}

// Points 8 pixels into the given row unless told otherwise. A larger y_in_row reaches below the
// row, which is how a drop under the last one is made.
MouseEvent mouse(MouseEvent::Type t, int row, bool ctrl, int y_in_row = 8) {
  MouseEvent e;
  e.type = t;
  e.y = row * platform::kFixedTextMetrics.height + y_in_row;
  e.ctrl = ctrl;
  // The button counts as held during moves, which is what makes them part of a drag.
  e.left_button = t != MouseEvent::up;
  return e;
}

TEST_F(ColorControls, CtrlDragMovesTheDraggedRowWhereTheButtonGoesUp) {
  struct Case {
    const char* what;
    int from;
    int over;        // row under the mouse when the button goes up
    int below;       // pixels below that row's bottom (0: on it)
    bool keep_ctrl;  // Ctrl held through the move
    std::vector<std::string> order;
    int selected;
    bool notified_after_drop;
  };
  // A row goes in before the one it is dropped on, counted after it was taken out: A dropped on D
  // lands at index 2, not 3. Below the last row it goes to the end. With Ctrl let go the order
  // stays, and the selection ends on the row under the mouse.
  const Case cases[] = {
      {"down onto row 3", 0, 3, 0, true, {"B", "C", "A", "D"}, 2, true},
      {"up onto row 0", 3, 0, 0, true, {"D", "A", "B", "C"}, 0, true},
      {"below the last row", 1, 3, 40, true, {"A", "C", "D", "B"}, 3, true},
      {"its own row", 2, 2, 0, true, {"A", "B", "C", "D"}, 2, true},
      {"Ctrl let go", 0, 3, 0, false, {"A", "B", "C", "D"}, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Creating the dialog again empties the list, so each case starts with the four rows A to D.
    dlg.create();
    CColorListBox box;
    ASSERT_TRUE(box.SubclassDlgItem(kList, &dlg));
    box.SetStyle(CColorListBox::SWATCH | CColorListBox::CTRL_DRAG);
    // Never read: the four addresses only serve to recognise a row after it has moved.
    int data[4];
    for (int i = 0; i < 4; ++i) box.AddColorItem(std::string(1, char('A' + i)), i, &data[i]);
    platform::Control& ctl = *box.control();
    dlg.mouse(kList, mouse(MouseEvent::down, c.from, true));
    EXPECT_TRUE(box.dragging());
    // The capture keeps mouse events coming to the list when the button goes up below its last
    // row.
    EXPECT_TRUE(ctl.captured());
    EXPECT_EQ(ctl.cursor().shape, platform::CursorShape::size_ns);
    EXPECT_EQ(box.GetColorItem(c.from)->drag_flags, CColorListBox::DRAGGED);
    dlg.mouse(kList, mouse(MouseEvent::move, c.over, c.keep_ctrl));
    // Drops what the press and the move have logged, so a selection change found later was sent by
    // the drop.
    dlg.log.clear();
    dlg.mouse(kList, mouse(MouseEvent::up, c.over, c.keep_ctrl, 8 + c.below));
    std::vector<std::string> got;
    for (int i = 0; i < ctl.count(); ++i) got.push_back(box.GetColorItem(i)->text);
    EXPECT_EQ(got, c.order);
    EXPECT_EQ(ctl.current(), c.selected);
    EXPECT_FALSE(box.dragging());
    EXPECT_FALSE(ctl.captured());
    EXPECT_EQ(ctl.cursor().shape, platform::CursorShape::arrow);
    const bool notified = !dlg.log.empty() && dlg.log.back() == std::make_pair(kList, int(platform::LBN_SELCHANGE));
    EXPECT_EQ(notified, c.notified_after_drop);
    // The moved row keeps its data and is drawn once as just dropped.
    if (c.notified_after_drop) {
      const int at = ctl.current();
      EXPECT_EQ(box.GetItemEntity(at), &data[c.from]);
      EXPECT_EQ(box.GetColorItem(at)->drag_flags, CColorListBox::DROPPED);
      DrawLog canvas;
      DrawItemInfo info;
      info.row = at;
      info.rect = ctl.row_rect(at);
      // Although only a partial draw is asked for, the row just dropped is painted with its text,
      // and drawing clears the flag so that this happens once.
      info.draw_entire = false;
      box.draw_item(canvas, info);
      EXPECT_EQ(box.GetColorItem(at)->drag_flags, 0);
      EXPECT_FALSE(canvas.of(DrawOp::TEXT).empty());
    }
  }
}

TEST_F(ColorControls, WithoutTheDragStyleCtrlClicksOnlyChoose) {
  list.SetStyle(CColorListBox::SWATCH);
  for (const char* t : {"A", "B", "C"}) list.AddColorItem(t, 1, nullptr);
  dlg.mouse(kList, mouse(MouseEvent::down, 0, true));
  // With the button held, the selection follows the mouse to row 2 while the rows stay where they
  // are.
  dlg.mouse(kList, mouse(MouseEvent::move, 2, true));
  dlg.mouse(kList, mouse(MouseEvent::up, 2, true));
  EXPECT_FALSE(list.dragging());
  EXPECT_EQ(order(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(list.control()->current(), 2);
}

}  // namespace
