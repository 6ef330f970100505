// The dialog control model and the data exchange, driven as the window side drives them.
#include "platform/dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "platform/ddx.h"
#include "tests/support/scripted_host.h"

namespace {

using namespace platform;

constexpr int kEditA = 10, kEditB = 11, kCheck = 20, kTri = 21, kManual = 22;
constexpr int kR1 = 30, kR2 = 31, kR3 = 32, kS1 = 33, kS2 = 34;
constexpr int kCombo = 40, kList = 41, kEditCombo = 42, kApply = 50, kHiddenBtn = 51, kDisabledEdit = 12;

// The order counts: kEditA comes first after the label, which has no id, and gets the opening
// focus. CS_GROUP starts a new set of radio buttons, so kR1 to kR3 form one set and kS1 and kS2
// another.
constexpr ControlTemplate kControls[] = {
    {.kind = ControlKind::label, .text = "A:"},
    {.kind = ControlKind::edit, .id = kEditA, .text = "1.5"},
    {.kind = ControlKind::edit, .id = kEditB, .text = "7"},
    {.kind = ControlKind::edit, .id = kDisabledEdit, .style = CS_DISABLED},
    {.kind = ControlKind::check, .id = kCheck, .text = "Check"},
    {.kind = ControlKind::check, .id = kTri, .text = "Tri", .style = CS_THREE_STATE},
    {.kind = ControlKind::check, .id = kManual, .text = "Manual", .style = CS_MANUAL},
    {.kind = ControlKind::radio, .id = kR1, .text = "R1", .style = CS_GROUP},
    {.kind = ControlKind::radio, .id = kR2, .text = "R2"},
    {.kind = ControlKind::radio, .id = kR3, .text = "R3"},
    {.kind = ControlKind::radio, .id = kS1, .text = "S1", .style = CS_GROUP},
    {.kind = ControlKind::radio, .id = kS2, .text = "S2"},
    {.kind = ControlKind::combo, .id = kCombo},
    {.kind = ControlKind::list, .id = kList},
    {.kind = ControlKind::combo, .id = kEditCombo, .style = CS_EDIT_FIELD},
    {.kind = ControlKind::button, .id = kApply, .text = "Apply"},
    {.kind = ControlKind::button, .id = kHiddenBtn, .text = "Hidden", .style = CS_HIDDEN},
    {.kind = ControlKind::button, .id = IDOK, .text = "OK", .style = CS_BUTTON_ROW | CS_DEFAULT},
    {.kind = ControlKind::button, .id = IDCANCEL, .text = "Cancel", .style = CS_BUTTON_ROW},
};
constexpr DialogTemplate kTemplate{900, "Test", kControls};

// Records every notification; its data exchange is an edit of a real in 0..10 and an int.
struct TestDialog : Dialog {
  // Construction only names the template. The tests call create() before they look at controls or
  // send input.
  TestDialog() : Dialog(&kTemplate) {}
  std::vector<std::pair<int, int>> log;
  // Runs inside the notification, after it is logged and before the base class sees it, so a test
  // can move the focus or question the dialog midway. An empty function is skipped.
  std::function<void(int, int)> on_event;
  // These differ from the template's 1.5 and 7 on purpose of telling them apart: kEditA showing
  // 2.25 after create() means the exchange filled it from the member.
  double value = 2.25;
  int count = 3;
  // One routine serves both directions; the DataExchange passed in decides which way values go.
  // The range check must stand right after the text it belongs to. Placed after kEditB, it would
  // let a bad kEditB text be reported before an 11 in kEditA.
  void DoDataExchange(DataExchange* dx) override {
    DDX_Text(dx, kEditA, value);
    DDV_MinMaxDouble(dx, value, 0, 10);
    DDX_Text(dx, kEditB, count);
  }
  // The entry is logged first, so notifications caused by the handler itself follow it in the log.
  // The base class gets the same pair last, which keeps its own handling in place.
  void OnCommand(int id, int code) override {
    log.emplace_back(id, code);
    if (on_event) on_event(id, code);
    Dialog::OnCommand(id, code);
  }
};

struct DialogModel : ::testing::Test {
  testhost::ScriptedHost host;
  TestDialog dlg;
  // The opening focus notification is wiped from the log after create(), so a test starts with an
  // empty log and the focus on kEditA.
  void SetUp() override {
    set_app_host(&host);
    dlg.create();
    dlg.log.clear();
  }
  // The host is a member of this fixture, so the global pointer to it is cleared before the member
  // is destroyed.
  void TearDown() override { set_app_host(nullptr); }
};

TEST_F(DialogModel, OpeningLoadsTheMembersAndFocusesTheFirstControl) {
  // A dialog of its own, because SetUp() has already cleared the opening notification from the log
  // of dlg.
  TestDialog fresh;
  fresh.create();
  EXPECT_EQ(fresh.GetDlgItemText(kEditA), "2.25");
  EXPECT_EQ(fresh.GetDlgItemText(kEditB), "3");
  EXPECT_EQ(fresh.focus(), kEditA);
  // One entry: no control loses the focus on opening, and filling the edits sends nothing. The
  // size is asserted because the next line reads log[0].
  ASSERT_EQ(fresh.log.size(), 1u);
  EXPECT_EQ(fresh.log[0], std::make_pair(kEditA, int(EN_SETFOCUS)));
  EXPECT_EQ(fresh.caption(), "Test");
  EXPECT_FALSE(fresh.control(kHiddenBtn)->shown());
  EXPECT_FALSE(fresh.control(kDisabledEdit)->enabled());
}

TEST_F(DialogModel, ClicksCheckAsTheirStyleSays) {
  struct Step {
    int id;
    int checks[8];  // kCheck, kTri, kManual, kR1, kR2, kR3, kS1, kS2 after the click
  };
  // The rows build on each other, each starting from the state the last one left. kTri goes 0, 1,
  // 2 and back to 0, while kManual reports its click and stays 0. Clicking kS1 leaves kR2 set
  // because they are in different groups; clicking kR3 then clears kR2 but not kS1.
  const Step steps[] = {
      {kCheck, {1, 0, 0, 0, 0, 0, 0, 0}}, {kCheck, {0, 0, 0, 0, 0, 0, 0, 0}},
      {kTri, {0, 1, 0, 0, 0, 0, 0, 0}},   {kTri, {0, 2, 0, 0, 0, 0, 0, 0}},
      {kTri, {0, 0, 0, 0, 0, 0, 0, 0}},   {kManual, {0, 0, 0, 0, 0, 0, 0, 0}},
      {kR2, {0, 0, 0, 0, 1, 0, 0, 0}},    {kS1, {0, 0, 0, 0, 1, 0, 1, 0}},
      {kR3, {0, 0, 0, 0, 0, 1, 1, 0}},    {kS2, {0, 0, 0, 0, 0, 1, 0, 1}},
  };
  const int ids[8] = {kCheck, kTri, kManual, kR1, kR2, kR3, kS1, kS2};
  for (const Step& s : steps) {
    dlg.log.clear();
    dlg.user_click(s.id);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(dlg.IsDlgButtonChecked(ids[i]), s.checks[i]) << "after " << s.id << ", " << ids[i];
    // Only the last entry is compared, since a click that takes the focus from an edit logs that
    // control's kill-focus first.
    EXPECT_EQ(dlg.log.back(), std::make_pair(s.id, int(BN_CLICKED)));
    EXPECT_EQ(dlg.focus(), s.id);
  }
  EXPECT_EQ(dlg.GetCheckedRadioButton(kR1, kR3), kR3);
  // The clicks left kR3 set. Choosing kR1 from code has to clear it, as a click would.
  dlg.CheckRadioButton(kR1, kR3, kR1);
  EXPECT_EQ(dlg.GetCheckedRadioButton(kR1, kR3), kR1);
}

TEST_F(DialogModel, FocusMovesNotifyKillThenSetAndAHandlerMayTakeItBack) {
  dlg.user_type(kEditB, "8");
  // The focus has been on kEditA since create(), so typing into kEditB moves it first. The typed
  // text adds no entry of its own.
  EXPECT_EQ(dlg.log, (std::vector<std::pair<int, int>>{{kEditA, EN_KILLFOCUS}, {kEditB, EN_SETFOCUS}}));
  // A kill-focus handler that keeps the focus (a refused name): the move is dropped and the
  // control, which never lost the focus, is not told it gained it.
  dlg.on_event = [&](int id, int code) {
    if (id == kEditB && code == EN_KILLFOCUS) dlg.GotoDlgCtrl(kEditB);
  };
  dlg.log.clear();
  dlg.focus_to(kList);
  EXPECT_EQ(dlg.focus(), kEditB);
  EXPECT_EQ(dlg.log, (std::vector<std::pair<int, int>>{{kEditB, EN_KILLFOCUS}}));
  // Disabled and hidden controls take nothing.
  dlg.on_event = nullptr;
  dlg.log.clear();
  dlg.user_type(kDisabledEdit, "x");
  dlg.user_click(kHiddenBtn);
  EXPECT_TRUE(dlg.log.empty());
  // This edit has no text in the template, so an empty string means the "x" was not taken.
  EXPECT_EQ(dlg.GetDlgItemText(kDisabledEdit), "");
}

TEST_F(DialogModel, AKillFocusHandlerKnowsWhereTheFocusGoes) {
  std::vector<std::pair<int, int>> seen;  // (control told, focus target)
  dlg.on_event = [&](int id, int code) {
    // The target is read while the handler runs, because it names the new control only during a
    // move. The last check of this test finds 0 once the moves are over.
    if (code == EN_KILLFOCUS) seen.emplace_back(id, dlg.focus_target());
  };
  dlg.user_click(kApply);  // from kEditA
  dlg.GotoDlgCtrl(kEditB);  // from a button: nobody is told
  dlg.focus_to(kList);
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{kEditA, kApply}, {kEditB, kList}}));
  EXPECT_EQ(dlg.focus_target(), 0);
}

TEST_F(DialogModel, AComboWithAnEditFieldTakesTypingAndTheChosenRowsText) {
  Control* field = dlg.control(kEditCombo);
  Control* plain = dlg.control(kCombo);
  // Both combos get the same two rows, so the differences below come from CS_EDIT_FIELD.
  for (Control* c : {field, plain})
    for (const char* t : {"Holes", "Outline"}) c->add_string(t);
  dlg.user_type(kEditCombo, "Pock");
  EXPECT_EQ(field->text(), "Pock");
  // "Pock" is free text that matches neither row, so no row is current, which -1 stands for.
  EXPECT_EQ(field->current(), -1);
  dlg.user_select(kEditCombo, 1);
  EXPECT_EQ(field->text(), "Outline");
  std::string typed;
  // With true the exchange reads from the control into the variable, so typed receives the text of
  // row 1 and not the earlier "Pock".
  DataExchange dx(&dlg, true);
  DDX_Text(&dx, kEditCombo, typed);
  EXPECT_EQ(typed, "Outline");
  // A combo without the field takes no typing and keeps its text.
  dlg.user_type(kCombo, "x");
  dlg.user_select(kCombo, 0);
  // Row 0 is "Holes", yet text() stays empty: without the edit field a choice shows in current()
  // and not in the text.
  EXPECT_EQ(plain->text(), "");
}

TEST_F(DialogModel, RowsChosenNotifyAsTheirKindDoes) {
  Control* combo = dlg.control(kCombo);
  Control* list = dlg.control(kList);
  for (const char* t : {"Alpha", "beta", "Gamma"}) {
    combo->add_string(t);
    list->add_string(t);
  }
  dlg.user_select(kCombo, 1);
  dlg.user_select(kList, 2);
  dlg.double_click_row(kList, 0);
  // A combo sends CBN_SELENDOK before CBN_SELCHANGE, a list just LBN_SELCHANGE. The double click
  // first chooses row 0, which explains the second LBN_SELCHANGE, and then reports itself. It logs
  // no focus change because the list already has the focus.
  const std::vector<std::pair<int, int>> want = {
      {kEditA, EN_KILLFOCUS}, {kCombo, CBN_SETFOCUS}, {kCombo, CBN_SELENDOK}, {kCombo, CBN_SELCHANGE},
      {kCombo, CBN_KILLFOCUS}, {kList, LBN_SETFOCUS}, {kList, LBN_SELCHANGE}, {kList, LBN_SELCHANGE},
      {kList, LBN_DBLCLK}};
  EXPECT_EQ(dlg.log, want);
  EXPECT_EQ(combo->current(), 1);
  EXPECT_EQ(list->current(), 0);
}

TEST_F(DialogModel, RowEditsKeepTheCurrentRowAndSearchesIgnoreCase) {
  Control* list = dlg.control(kList);
  for (const char* t : {"Alpha", "beta", "Gamma", "BETA 2"}) list->add_string(t);
  // The current row is "Gamma" and the index follows it: a row inserted above moves it from 2 to
  // 3, and deleting "Alpha" at 1 moves it back to 2. Deleting "Gamma" itself leaves no current row
  // instead of passing the mark to a neighbour.
  list->set_current(2);
  EXPECT_EQ(list->insert_string(0, "first"), 0);
  EXPECT_EQ(list->current(), 3);
  EXPECT_TRUE(list->delete_string(1));
  EXPECT_EQ(list->current(), 2);
  EXPECT_TRUE(list->delete_string(2));
  EXPECT_EQ(list->current(), -1);
  // Three rows are left, so index 9 is past the end: nothing is added and -1 comes back.
  EXPECT_EQ(list->insert_string(9, "far"), -1);
  // Rows now: first, beta, BETA 2.
  EXPECT_EQ(list->find_string_exact(-1, "BETA"), 1);
  EXPECT_EQ(list->find_string_exact(1, "beta"), 1);  // wraps round to itself
  // This search matches the start of a row. Going on after row 1 it reaches "BETA 2" at 2, where
  // the exact search above went round to 1.
  EXPECT_EQ(list->find_string(1, "beta"), 2);
  EXPECT_EQ(list->find_string(-1, "zeta"), -1);
  EXPECT_FALSE(list->set_current(7));
  EXPECT_EQ(list->current(), -1);
}

TEST_F(DialogModel, EnterPressesTheFocusedOrDefaultButtonAndEscapeCancels) {
  dlg.GotoDlgCtrl(kApply);
  dlg.log.clear();
  // A focused button comes before the default one: Enter presses kApply, and the dialog stays
  // open.
  dlg.enter();
  EXPECT_EQ(dlg.log.back(), std::make_pair(kApply, int(BN_CLICKED)));
  EXPECT_FALSE(dlg.ended());
  dlg.GotoDlgCtrl(kEditA);
  dlg.enter();  // the default button: OK, with the exchange
  EXPECT_TRUE(dlg.ended());
  EXPECT_EQ(dlg.result(), IDOK);
  // The 2.25 went out as text on opening and came back through the exchange that OK runs,
  // unchanged.
  EXPECT_DOUBLE_EQ(dlg.value, 2.25);
  TestDialog other;
  other.create();
  other.escape();
  EXPECT_EQ(other.result(), IDCANCEL);
  other.user_click(kApply);  // ended: nothing more runs
  EXPECT_NE(other.log.back(), std::make_pair(kApply, int(BN_CLICKED)));
}

TEST_F(DialogModel, CreateStartsEveryRunFromTheTemplate) {
  // These four lines change different kinds of state: a check mark, list rows, visibility and the
  // caption. A second create() on the same object has to undo them all.
  dlg.user_click(kCheck);
  dlg.control(kList)->add_string("row");
  dlg.ShowControl(kApply, false);
  dlg.SetWindowText("Changed");
  dlg.create();
  EXPECT_EQ(dlg.IsDlgButtonChecked(kCheck), 0);
  EXPECT_EQ(dlg.control(kList)->count(), 0);
  EXPECT_TRUE(dlg.control(kApply)->shown());
  EXPECT_EQ(dlg.caption(), "Test");
}

TEST_F(DialogModel, ListMouseChoosesTheRowUnderItAndFollowsTheHeldButton) {
  Control* list = dlg.control(kList);
  for (int i = 0; i < 5; ++i) list->add_string("row " + std::to_string(i));
  dlg.log.clear();
  auto at = [](MouseEvent::Type t, int y, bool held) {
    MouseEvent e;
    e.type = t;
    e.y = y;
    e.left_button = held;
    return e;
  };
  // The row is y / 16 rounded down: 20 gives row 1 and 50 gives row 3. The 5 would give row 0 but
  // is ignored, and 500 gives 31, which is held to the last row, 4. The button-up event chooses a
  // row although the button is no longer held.
  dlg.mouse(kList, at(MouseEvent::down, 20, true));  // rows are 16 high without an owner
  EXPECT_EQ(list->current(), 1);
  dlg.mouse(kList, at(MouseEvent::move, 50, true));
  EXPECT_EQ(list->current(), 3);
  dlg.mouse(kList, at(MouseEvent::move, 5, false));  // not held: no tracking
  EXPECT_EQ(list->current(), 3);
  dlg.mouse(kList, at(MouseEvent::up, 500, false));  // below the rows: the last row
  EXPECT_EQ(list->current(), 4);
  // Three changes, to rows 1, 3 and 4; the ignored move adds none. Counting one pair keeps other
  // entries in the log out of the result.
  EXPECT_EQ(std::count(dlg.log.begin(), dlg.log.end(), std::make_pair(kList, int(LBN_SELCHANGE))), 3);
}

// --- the data exchange -------------------------------------------------------------------------------
TEST(DataExchangeText, NumbersReadAndWrittenWithoutTheLocale) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // The whole text must be a number, apart from blanks around it. So "1e" and "1,5" are refused
  // here, while parse_real_prefix() reads 1 from both forms of unfinished text. A value too large
  // for a double, as in "1e999", is refused too.
  const Case cases[] = {
      {"1.5", true, 1.5},   {"  -2e3 ", true, -2000}, {".5", true, 0.5},    {"+7.", true, 7},
      {"1,5", false, 0},    {"1.5x", false, 0},       {"", false, 0},       {"-", false, 0},
      {"1e", false, 0},     {"inf", false, 0},        {"nan", false, 0},    {"1e999", false, 0},
  };
  for (const Case& c : cases) {
    double v = -1;
    EXPECT_EQ(ddx_parse_double(c.text, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
  struct IntCase {
    const char* text;
    bool ok;
    int value;
  };
  // The limits are those of a 32-bit int: -2147483648 is the lowest value and passes, while
  // 2147483648 is one above the highest and is refused instead of wrapping. "4.0" fails because a
  // decimal point is no part of an integer.
  const IntCase ints[] = {{" 42 ", true, 42}, {"-7", true, -7},         {"4.0", false, 0},
                          {"x1", false, 0},   {"2147483648", false, 0}, {"-2147483648", true, INT32_MIN}};
  for (const IntCase& c : ints) {
    int v = -1;
    EXPECT_EQ(ddx_parse_int(c.text, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  // The text is short and has no padding: 0.1 shows none of its binary rounding error, and -3 gets
  // no decimal point, unlike the "250." of format_gcvt().
  EXPECT_EQ(ddx_format_double(0.1), "0.1");
  EXPECT_EQ(ddx_format_double(1e20), "1e+20");
  EXPECT_EQ(ddx_format_double(-3), "-3");
}

TEST_F(DialogModel, RefusedValuesShowTheFrameworkMessageAndKeepTheFocus) {
  // A value is stored as it is read; a range check refuses it afterwards (the member then
  // holds it) and the exchange stops there.
  struct Case {
    const char* a;
    const char* b;
    const char* message;  // "" when accepted
    int focus;
    double value;
    int count;
  };
  // "abc" cannot be read, so value keeps 2.25. "11" is read and stored, then refused by the range
  // check, and count stays 3 because the exchange never reaches kEditB. With "5" and "4.5" the
  // first field is stored and the second fails. The last row shows that the upper limit 10 itself
  // is allowed; its focus of 0 is not looked at.
  const Case cases[] = {
      {"abc", "4", "Please enter a number.", kEditA, 2.25, 3},
      {"11", "4", "Please enter a number between 0 and 10.", kEditA, 11, 3},
      {"-0.5", "4", "Please enter a number between 0 and 10.", kEditA, -0.5, 3},
      {"5", "4.5", "Please enter an integer.", kEditB, 5, 3},
      {"10", " 12 ", "", 0, 10, 12},
  };
  for (const Case& c : cases) {
    TestDialog d;
    d.create();
    d.GotoDlgCtrl(kApply);
    d.user_type(kEditA, c.a);
    d.user_type(kEditB, c.b);
    // The click moves the focus to OK before the exchange runs, so a refusal has to bring it back
    // to the field at fault.
    d.user_click(IDOK);
    if (*c.message) {
      // An assertion that ends the test, since back() on an empty list is undefined.
      ASSERT_FALSE(host.boxes.empty()) << c.a;
      EXPECT_EQ(host.boxes.back().text, c.message);
      EXPECT_EQ(host.boxes.back().icon, MbIcon::exclamation);
      EXPECT_FALSE(d.ended());
      EXPECT_EQ(d.focus(), c.focus);
      EXPECT_TRUE(d.control(c.focus)->all_selected()) << c.a;
    } else {
      EXPECT_TRUE(d.ended());
      EXPECT_TRUE(host.boxes.empty());
    }
    EXPECT_DOUBLE_EQ(d.value, c.value) << c.a;
    EXPECT_EQ(d.count, c.count) << c.a;
    // The host outlives the dialogs of this loop. Boxes left from a refused row would make the
    // accepted row fail its check for none.
    host.boxes.clear();
  }
}

}  // namespace
