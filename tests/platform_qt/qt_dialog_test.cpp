// The Qt dialog builder: dialogs built from their templates, shown on the offscreen platform
// and used with real key and mouse events; a screenshot of each is saved under
// <build>/test-artifacts/dialogs/.
#include "platform/qt/qt_dialog.h"
#include "tests/platform_qt/dialog_driver.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <filesystem>
#include <memory>

#include "../qt_test_app.h"
#include "document/quenvar_doc.h"
#include "platform/profile.h"
#include "platform/qt/qt_canvas.h"
#include "resources/ids.h"
#include "tests/support/scripted_host.h"
#include "ui/dialogs/color_controls.h"
#include "ui/dialogs/small_dialogs.h"

namespace {

using namespace platform;

// Returns null, without a test failure, when no child has that name or its type isn't W. Only
// screenshot is taken over from dlgqt, so an unqualified find in these tests is this one.
template <class W>
W* find(QtDialogWindow& w, int id) {
  return w.findChild<W*>(QStringLiteral("ctl_%1").arg(id));
}

// Clicks a check box or radio on its box (a layout may make the widget wider than its text).
void click_box(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2)); }

using dlgqt::screenshot;

// Gives each test its own scripted host with a fresh profile. Tests declare the dialog before its
// window: the window is built on a pointer to the dialog, and this order destroys the window
// first.
struct QtDialogs : ::testing::Test {
  testhost::ScriptedHost host;
  void SetUp() override {
    // The application object has to exist before the first widget is made, and the host has to be
    // set before a dialog opens.
    qt_test_app();
    set_app_host(&host);
    host.write_profile();
  }
  // Runs before the host member is destroyed, so the global pointer never outlives the host.
  void TearDown() override { set_app_host(nullptr); }
  std::unique_ptr<QtDialogWindow> open(Dialog& d) { return dlgqt::open_window(d); }
  // Closes nothing itself: the test must already have ended the dialog by a key or a click. It
  // waits up to 2 seconds for the window to hide and then returns the end code.
  int close(QtDialogWindow& w) { return dlgqt::close_window(w); }
};

// --- the builder on a dialog of every kind of control ---------------------------------------------
constexpr int kName = 10, kCount = 11, kCheck = 20, kTri = 21, kManual = 22, kR1 = 30, kR2 = 31;
// The group's id is used like any other: its children name it as their parent, and its widget is
// called "ctl_-100".
constexpr int kCombo = 40, kList = 41, kBar = 42, kGroup = -100, kApply = 50;
// A child's row and column count inside its group, so "Check" at row 0 sits in the group that is
// itself at row 2. OK and Cancel give no cell because CS_BUTTON_ROW puts them in the button box.
constexpr ControlTemplate kControls[] = {
    {.kind = ControlKind::label, .text = "&Name:", .row = 0, .col = 0},
    {.kind = ControlKind::edit, .id = kName, .text = "first", .row = 0, .col = 1, .width = 20},
    {.kind = ControlKind::label, .text = "Count:", .row = 1, .col = 0},
    {.kind = ControlKind::edit, .id = kCount, .text = "3", .row = 1, .col = 1},
    {.kind = ControlKind::group, .id = kGroup, .text = "Options", .row = 2, .col = 0, .col_span = 2},
    {.kind = ControlKind::check, .id = kCheck, .text = "Check", .parent = kGroup, .row = 0},
    {.kind = ControlKind::check, .id = kTri, .text = "Some", .parent = kGroup, .row = 1, .style = CS_THREE_STATE},
    {.kind = ControlKind::check, .id = kManual, .text = "Manual", .parent = kGroup, .row = 2, .style = CS_MANUAL},
    {.kind = ControlKind::radio, .id = kR1, .text = "One", .parent = kGroup, .row = 0, .col = 1, .style = CS_GROUP},
    {.kind = ControlKind::radio, .id = kR2, .text = "Two", .parent = kGroup, .row = 1, .col = 1},
    {.kind = ControlKind::combo, .id = kCombo, .row = 3, .col = 0, .col_span = 2},
    {.kind = ControlKind::list, .id = kList, .row = 4, .col = 0, .col_span = 2, .height = 4},
    {.kind = ControlKind::hscroll, .id = kBar, .row = 5, .col = 0, .col_span = 2},
    {.kind = ControlKind::button, .id = kApply, .text = "Apply", .row = 6, .col = 1},
    {.kind = ControlKind::button, .id = IDOK, .text = "OK", .style = CS_BUTTON_ROW | CS_DEFAULT},
    {.kind = ControlKind::button, .id = IDCANCEL, .text = "Cancel", .style = CS_BUTTON_ROW},
};
constexpr DialogTemplate kTemplate{902, "Every Control", kControls};

// Records the commands and scroll notifications it receives, so that a test can check which ones a
// key or click caused. The handlers are set in the constructor, before there is a window.
struct EveryControl : Dialog {
  EveryControl() : Dialog(&kTemplate) {
    on_scroll(kBar, [this](int code, int pos) {
      scrolls.emplace_back(code, pos);
      // The handler has to place the thumb itself. A line step adds 5 to the current position, and
      // a drag is rounded down to tens: 37 / 10 * 10 = 30.
      if (code == SB_LINEDOWN) control(kBar)->set_scroll_pos(control(kBar)->scroll_pos() + 5);
      if (code == SB_THUMBTRACK) control(kBar)->set_scroll_pos(pos / 10 * 10);
    });
  }
  std::vector<std::pair<int, int>> log, scrolls;
  bool OnInitDialog() override {
    // The rows are added without selecting one, so the combo starts with no current row and the
    // first Down key picks row 0.
    for (const char* t : {"Red", "Green", "Blue"}) {
      control(kCombo)->add_string(t);
      control(kList)->add_string(t);
    }
    control(kBar)->set_scroll_range(0, 100);
    return Dialog::OnInitDialog();
  }
  void OnCommand(int id, int code) override {
    // Logged before the base class handles it, so a command that ends the dialog is recorded as
    // well.
    log.emplace_back(id, code);
    Dialog::OnCommand(id, code);
  }
  // Looks through the whole log since the dialog was made, which is never cleared. It proves that
  // a notification came, not when or how often.
  bool logged(int id, int code) const { return std::count(log.begin(), log.end(), std::make_pair(id, code)) > 0; }
};

TEST_F(QtDialogs, TheBuilderLaysOutEveryControlAndBindsItBothWays) {
  EveryControl d;
  auto w = open(d);
  EXPECT_EQ(w->windowTitle(), "Every Control");
  // Laid out by grids and a button box, not placed.
  auto* name = find<QLineEdit>(*w, kName);
  ASSERT_TRUE(name);
  // The first item of the window's layout is the grid holding the controls, and a control's parent
  // widget is the window content or, for a grouped one, the group box.
  EXPECT_TRUE(qobject_cast<QGridLayout*>(name->parentWidget()->layout()->itemAt(0)->layout()));
  EXPECT_TRUE(find<QPushButton>(*w, IDOK)->parentWidget()->inherits("QDialogButtonBox"));
  EXPECT_EQ(find<QCheckBox>(*w, kCheck)->parentWidget()->objectName(), QStringLiteral("ctl_%1").arg(kGroup));
  EXPECT_TRUE(find<QPushButton>(*w, IDOK)->isDefault());
  // The focus starts in the first control; Tab moves it on with the notifications.
  EXPECT_TRUE(name->hasFocus());
  // The label in front of the field takes no focus, so the first control that can is the Name
  // edit.
  EXPECT_EQ(d.focus(), kName);
  QTest::keyClick(name, Qt::Key_Tab);
  EXPECT_EQ(d.focus(), kCount);
  EXPECT_TRUE(d.logged(kName, EN_KILLFOCUS) && d.logged(kCount, EN_SETFOCUS));
  // Typing reaches the model; the model's changes reach the widgets.
  auto* count = find<QLineEdit>(*w, kCount);
  // Without the selection the typed digits would join the "3" already there and not replace it.
  count->selectAll();
  QTest::keyClicks(count, "42");
  EXPECT_EQ(d.GetDlgItemText(kCount), "42");
  d.SetDlgItemText(kName, "set by the dialog");
  d.EnableControl(kApply, false);
  d.ShowControl(kTri, false);
  EXPECT_EQ(name->text(), "set by the dialog");
  EXPECT_FALSE(find<QPushButton>(*w, kApply)->isEnabled());
  EXPECT_TRUE(find<QCheckBox>(*w, kTri)->isHidden());
  d.ShowControl(kTri, true);
  // Check boxes and radios show what the model holds after each click.
  auto* tri = find<QCheckBox>(*w, kTri);
  // The three-state box goes from unchecked to checked to partly checked, and the model holds that
  // third state as 2.
  click_box(tri);
  EXPECT_EQ(tri->checkState(), Qt::Checked);
  click_box(tri);
  EXPECT_EQ(tri->checkState(), Qt::PartiallyChecked);
  EXPECT_EQ(d.IsDlgButtonChecked(kTri), 2);
  auto* manual = find<QCheckBox>(*w, kManual);
  // A CS_MANUAL box reports the click but doesn't change its own mark. This dialog has no handler
  // that sets it, so it stays unchecked.
  click_box(manual);
  EXPECT_EQ(manual->checkState(), Qt::Unchecked);
  EXPECT_TRUE(d.logged(kManual, BN_CLICKED));
  // R2 is clicked first so that the click on R1 has a mark to take away, which shows that the two
  // exclude each other.
  click_box(find<QRadioButton>(*w, kR2));
  click_box(find<QRadioButton>(*w, kR1));
  EXPECT_TRUE(find<QRadioButton>(*w, kR1)->isChecked());
  EXPECT_FALSE(find<QRadioButton>(*w, kR2)->isChecked());
  EXPECT_EQ(d.GetCheckedRadioButton(kR1, kR2), kR1);
  // A combo row chosen with the keyboard; a list row clicked and double-clicked.
  auto* combo = find<QComboBox>(*w, kCombo);
  // Key events sent to the combo should meet a focused widget, as they would for a user moving
  // there with Tab.
  combo->setFocus(Qt::TabFocusReason);
  QTest::keyClick(combo, Qt::Key_Down);
  EXPECT_EQ(d.control(kCombo)->current(), 0);
  EXPECT_TRUE(d.logged(kCombo, CBN_SELENDOK) && d.logged(kCombo, CBN_SELCHANGE));
  auto* list = find<QListWidget>(*w, kList);
  // Item rectangles are in viewport coordinates, and an item view takes its mouse events through
  // the viewport, so the clicks below go there and not to the list itself.
  const QRect second = list->visualItemRect(list->item(1));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_EQ(d.control(kList)->current(), 1);
  EXPECT_EQ(d.focus(), kList);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_TRUE(d.logged(kList, LBN_SELCHANGE) && d.logged(kList, LBN_DBLCLK));
  // The other direction: a row set in the model has to move the widget's current row.
  d.control(kList)->set_current(2);
  EXPECT_EQ(list->currentRow(), 2);
  // Scroll actions go to the handler, which places the thumb.
  auto* bar = find<QScrollBar>(*w, kBar);
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(d.control(kBar)->scroll_pos(), 5);
  EXPECT_EQ(bar->value(), 5);
  // One step gives two notifications, the line step and then the end of scrolling. The
  // set_scroll_pos call made inside the handler must not come back as a third.
  ASSERT_EQ(d.scrolls.size(), 2u);
  EXPECT_EQ(d.scrolls[0].first, SB_LINEDOWN);
  EXPECT_EQ(d.scrolls[1].first, SB_ENDSCROLL);
  bar->setSliderPosition(37);  // as a drag of the thumb does
  EXPECT_EQ(d.control(kBar)->scroll_pos(), 30);
  // The widget was put at 37, but the handler's 30 wins, so the bar follows the model even while
  // it is dragged.
  EXPECT_EQ(bar->value(), 30);
  screenshot(*w, "every_control");
  // Escape asks the dialog, which ends with Cancel.
  QTest::keyClick(w.get(), Qt::Key_Escape);
  EXPECT_EQ(close(*w), IDCANCEL);
}

TEST_F(QtDialogs, TheWindowClosesOnlyWhenTheDialogEnds) {
  CAskOnExit ask;  // without Cancel allowed, Escape and the close button do nothing
  // Only the session is offered for saving, and allow_cancel keeps its default.
  ask.save_session = 1;
  auto w = open(ask);
  QTest::keyClick(w.get(), Qt::Key_Escape);
  w->close();
  // Runs the event loop for a moment, so that a close which was merely queued would show up before
  // the checks.
  QTest::qWait(20);
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(ask.ended());
  QTest::mouseClick(find<QPushButton>(*w, IDOK), Qt::LeftButton);
  EXPECT_EQ(close(*w), IDOK);
  EXPECT_EQ(ask.save_session, 1);
}

// --- the small dialogs ---------------------------------------------------------------------------
TEST_F(QtDialogs, AboutShowsTheVersionAndClosesWithOkOrEscape) {
  // The two ways out give different end codes, so each needs a dialog and window of its own.
  for (bool by_escape : {false, true}) {
    CAboutDlg about;
    auto w = open(about);
    EXPECT_EQ(w->windowTitle(), "About");
    EXPECT_EQ(find<QLabel>(*w, IDC_ABOUT_VERSION)->text(), "Version 1.0.0.0");
    // One round is enough for the picture: both would write the same file name.
    if (!by_escape) screenshot(*w, "about");
    if (by_escape)
      QTest::keyClick(w.get(), Qt::Key_Escape);
    else
      QTest::mouseClick(find<QPushButton>(*w, IDOK), Qt::LeftButton);
    EXPECT_EQ(close(*w), by_escape ? IDCANCEL : IDOK);
  }
}

TEST_F(QtDialogs, CloseCurrentSessionTakesTheBoxesTheUserLeavesChecked) {
  CAskOnExit ask;
  // The materials flag is left unset, which is why its box is disabled below while the tools box
  // is enabled and checked.
  ask.save_session = ask.save_tools = ask.save_nc = 1;
  ask.allow_cancel = 1;
  auto w = open(ask);
  EXPECT_FALSE(find<QCheckBox>(*w, IDC_ASK_SAVE_MATERIALS)->isEnabled());
  EXPECT_TRUE(find<QCheckBox>(*w, IDC_ASK_SAVE_TOOLS)->isChecked());
  EXPECT_FALSE(find<QPushButton>(*w, IDC_ASK_CANCEL)->isHidden());
  screenshot(*w, "close_current_session");
  click_box(find<QCheckBox>(*w, IDC_ASK_SAVE_TOOLS));
  QTest::mouseClick(find<QPushButton>(*w, IDOK), Qt::LeftButton);
  EXPECT_EQ(close(*w), IDOK);
  // The boxes are read back into the fields on OK: the one unticked goes from 1 to 0, the others
  // keep their 1.
  EXPECT_EQ(ask.save_session, 1);
  EXPECT_EQ(ask.save_tools, 0);
  EXPECT_EQ(ask.save_nc, 1);
  // Escape abandons the close when Cancel is offered.
  auto again = open(ask);
  QTest::keyClick(again.get(), Qt::Key_Escape);
  EXPECT_EQ(close(*again), IDCANCEL);
  // Set when the dialog is abandoned, so a caller can tell this from an OK with boxes cleared.
  EXPECT_EQ(ask.cancelled, 1);
}

TEST_F(QtDialogs, NumberEntrySelectsItsTextAndTakesWhatIsTyped) {
  for (bool by_escape : {false, true}) {
    double depth = 1.5;
    CEditInfo edit;
    // The dialog writes through this pointer, so depth must live at least as long as the dialog is
    // open.
    edit.target = &depth;
    edit.title = "Edit Depth";
    edit.label = "Z Depth:";
    auto w = open(edit);
    auto* value = find<QLineEdit>(*w, IDC_EDIT_INFO_VALUE);
    // The number is shown with six decimals, so 1.5 becomes "1.500000".
    EXPECT_EQ(value->text(), "1.500000");
    EXPECT_EQ(find<QLabel>(*w, IDC_EDIT_INFO_LABEL)->text(), "Z Depth:");
    // The selection may come only after the window is shown, so the test waits up to 500 ms for
    // it. Typing earlier could insert into the old text.
    EXPECT_TRUE(QTest::qWaitFor([&] { return value->hasSelectedText(); }, 500));
    EXPECT_EQ(value->selectedText(), "1.500000");  // the whole text, so typing replaces it
    QTest::keyClicks(value, "-0.25");
    if (!by_escape) screenshot(*w, "number_entry");
    // Return goes to the edit field, as when a user finishes typing, and Escape to the window. The
    // cast is needed because the two pointers have different types and the conditional must give
    // one.
    QTest::keyClick(by_escape ? static_cast<QWidget*>(w.get()) : value, by_escape ? Qt::Key_Escape : Qt::Key_Return);
    EXPECT_EQ(close(*w), by_escape ? IDCANCEL : IDOK);
    // In the Escape round the new text was typed too, but the target keeps 1.5: it is written on
    // OK alone.
    EXPECT_DOUBLE_EQ(depth, by_escape ? 1.5 : -0.25);
  }
}

// Yes and No end with themselves, Escape with No; the window is as wide as its caption needs.
TEST_F(QtDialogs, YesNoEndsWithTheButtonClickedAndEscapeMeansNo) {
  const struct {
    int press;  // 0: Escape
    int end;
  } cases[] = {{IDYES, IDYES}, {IDNO, IDNO}, {0, IDNO}};
  for (const auto& c : cases) {
    CYesNoDlg ask;
    // Longer than the message, so a window sized by its contents alone could cut the caption off.
    ask.title = "Operation: Surface of Revolution 12";
    ask.message = "Accept Tool Path ?";
    auto w = open(ask);
    EXPECT_EQ(w->windowTitle().toStdString(), ask.title);
    // The minimum is measured from the caption text, so the test holds for different fonts.
    EXPECT_GE(w->width(), caption_width(*w, w->windowTitle()));
    EXPECT_EQ(find<QLabel>(*w, IDC_YES_NO_MESSAGE)->text(), "Accept Tool Path ?");
    if (c.press == IDYES) screenshot(*w, "yes_no");
    if (!c.press)
      QTest::keyClick(w.get(), Qt::Key_Escape);
    else
      QTest::mouseClick(find<QPushButton>(*w, c.press), Qt::LeftButton);
    // Unlike the other dialogs here, Escape doesn't end with IDCANCEL: a caller sees IDYES or IDNO
    // in all three cases.
    EXPECT_EQ(close(*w), c.end);
  }
}

TEST_F(QtDialogs, PostProcessorFileChosenFromTheList) {
  namespace fs = std::filesystem;
  // Fills the host's data folder with the post files from the source tree before the dialog lists
  // them. copy_file throws if its target exists, so the folder must not hold them yet.
  fs::create_directories(host.data_folder() + "Posts");
  for (const auto& e : fs::directory_iterator(fs::path(MC_SOURCE_DIR) / "data" / "Posts"))
    fs::copy_file(e.path(), host.data_folder() + "Posts/" + e.path().filename().string());
  // CPostDlg is given no document, yet the choice lands in this one. The view that belongs to it
  // is therefore added and made active before the dialog opens.
  CQuenvarDoc doc(&host);
  testhost::RecordingView view;
  doc.add_view(&view);
  host.active = &view;
  for (bool by_escape : {false, true}) {
    CPostDlg post;
    auto w = open(post);
    auto* list = find<QListWidget>(*w, IDC_POST_LIST);
    // Tied to the number of files in data/Posts: adding one there means changing this count.
    // ASSERT leaves the test at once, since the row looked up below depends on the list.
    ASSERT_EQ(list->count(), 3);
    // The current file's machine (the second round opens on the file the first chose).
    EXPECT_EQ(find<QLineEdit>(*w, IDC_POST_DESCRIPTION)->text(),
              by_escape ? "RS274/NGC mill, inch" : "HBX7700 RS274/NGC mill, inch");
    EXPECT_TRUE(find<QPushButton>(*w, IDC_POST_BROWSE)->isHidden());
    // Looked up by name and not by row number, so the order of the list doesn't matter.
    const auto rows = list->findItems("RS274_INCH.PST", Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(rows[0]).center());
    // Choosing a row updates both the file name and the machine description before OK is pressed.
    EXPECT_EQ(find<QLineEdit>(*w, IDC_POST_FILE)->text(), "RS274_INCH.PST");
    EXPECT_EQ(find<QLineEdit>(*w, IDC_POST_DESCRIPTION)->text(), "RS274/NGC mill, inch");
    if (!by_escape) screenshot(*w, "post_processor_file");
    if (by_escape)
      QTest::keyClick(w.get(), Qt::Key_Escape);
    else
      QTest::mouseClick(find<QPushButton>(*w, IDOK), Qt::LeftButton);
    EXPECT_EQ(close(*w), by_escape ? IDCANCEL : IDOK);
    EXPECT_EQ(doc.m_CurrentPostFile, "RS274_INCH.PST");  // the Escape round keeps it
  }
  // The view is declared after the document and so is destroyed first; the document must not be
  // left with a pointer to it.
  doc.remove_view(&view);
}

TEST_F(QtDialogs, ADialogOpensWhereItWasLastClosed) {
  // Positions are kept in the DLGPOS section, keyed by the dialog's id, as "x y". The entry must
  // be there before the window opens.
  Profile(host.profile_path()).write_string("DLGPOS", std::to_string(IDD_ABOUT), "120 90");
  CAboutDlg about;
  auto w = open(about);
  EXPECT_EQ(w->frameGeometry().topLeft(), QPoint(120, 90));
  // move() sets the corner of the frame, the same point that frameGeometry() reports, so what is
  // stored on closing can be compared without allowing for the caption.
  w->move(150, 60);
  QTest::mouseClick(find<QPushButton>(*w, IDOK), Qt::LeftButton);
  close(*w);
  // Read through a new Profile, so the value comes from what the dialog stored on closing.
  EXPECT_EQ(Profile(host.profile_path()).get_string("DLGPOS", "100", ""), "150 60");
}

// A place a little off the screen's work area (within the stored position's clamp) opens the
// dialog with its frame on it.
TEST_F(QtDialogs, ADialogOpensWhollyOnTheScreen) {
  // The work area need not start at (0,0), so the stored places are worked out from its edges.
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const struct {
    int x, y;
  } stored[] = {{120, area.top() - 15}, {area.left() - 15, 90}};
  for (const auto& at : stored) {
    // Written anew in each round, because closing the previous window stored its corrected place
    // under the same key.
    Profile(host.profile_path())
        .write_string("DLGPOS", std::to_string(IDD_ABOUT), std::to_string(at.x) + " " + std::to_string(at.y));
    CAboutDlg about;
    auto w = open(about);
    EXPECT_TRUE(area.contains(w->frameGeometry())) << at.x << " " << at.y;
    QTest::mouseClick(find<QPushButton>(*w, IDOK), Qt::LeftButton);
    close(*w);
  }
}

// --- owner-drawn colour rows ---------------------------------------------------------------------
constexpr int kColorList = 354, kColorCombo = 266;
constexpr ControlTemplate kColorControls[] = {
    {.kind = ControlKind::list, .id = kColorList, .row = 0, .style = CS_OWNER_DRAW, .width = 30, .height = 6},
    {.kind = ControlKind::combo, .id = kColorCombo, .row = 1, .style = CS_OWNER_DRAW},
    {.kind = ControlKind::button, .id = IDOK, .text = "OK", .style = CS_BUTTON_ROW | CS_DEFAULT},
};
constexpr DialogTemplate kColorTemplate{903, "Colours", kColorControls};

// A dialog whose list and combo are drawn by the colour controls. Both are members, so they live
// as long as the dialog whose items they are attached to.
struct Colours : Dialog {
  Colours() : Dialog(&kColorTemplate) {}
  CColorListBox list;
  CColorComboBox combo;
  int changes = 0;
  bool OnInitDialog() override {
    // Each control is attached to its dialog item before it gets a style and rows, and all of this
    // is done before the base class runs.
    list.SubclassDlgItem(kColorList, this);
    list.SetStyle(CColorListBox::SWATCH | CColorListBox::CTRL_DRAG);
    combo.SubclassDlgItem(kColorCombo, this);
    combo.SetStyle(CColorComboBox::SWATCH_ONLY);
    const char* names[] = {"Red", "Green", "Blue", "Yellow"};
    // Palette indices, matched by position with the names above.
    const int colours[] = {12, 10, 9, 14};
    for (int i = 0; i < 4; ++i) {
      list.AddColorItem(std::string(names[i]) + "\tX", colours[i], nullptr);
      combo.AddColorItem(names[i], colours[i], colours[i]);
    }
    // Row 2 is Blue with colour 9, the swatch the test expects in the closed combo.
    control(kColorCombo)->set_current(2);
    on(kColorList, LBN_SELCHANGE, [this] { ++changes; });
    return Dialog::OnInitDialog();
  }
};

TEST_F(QtDialogs, ColourRowsAreDrawnByTheirControlAndReorderedByCtrlDrag) {
  Colours d;
  auto w = open(d);
  auto* list = find<QListWidget>(*w, kColorList);
  const QImage shot = screenshot(*w, "colour_list");
  // The swatch at the right end of each row has the row's colour.
  const QPoint list_origin = list->viewport()->mapTo(w.get(), QPoint(0, 0));
  for (int row = 0; row < 4; ++row) {
    const QRect r = list->visualItemRect(list->item(row));
    // Half a row height in from the right edge: with a row 20 pixels high the sample is taken 10
    // pixels from the end, the middle of a square swatch.
    const QPoint p = list_origin + QPoint(r.right() - r.height() / 2, r.center().y());
    EXPECT_EQ(QColor(shot.pixel(p)), qt_palette_color(d.list.GetColorItem(row)->color)) << row;
  }
  // The combo's closed field shows the chosen row's swatch.
  auto* combo = find<QComboBox>(*w, kColorCombo);
  // The drop arrow takes up the right end, so the sample moves left by half the height. In a field
  // 100 wide and 20 high that is x = 40, the middle of what a 20-pixel arrow leaves free.
  const QPoint mid = combo->mapTo(w.get(), combo->rect().center() - QPoint(combo->height() / 2, 0));
  EXPECT_EQ(QColor(shot.pixel(mid)), qt_palette_color(9));
  // Ctrl+drag the first row onto the third.
  QWidget* vp = list->viewport();
  const QPoint from = list->visualItemRect(list->item(0)).center();
  const QPoint to = list->visualItemRect(list->item(2)).center();
  // The drag starts on the press with Ctrl held; the cursor shape shows the user that a row is
  // being moved.
  QTest::mousePress(vp, Qt::LeftButton, Qt::ControlModifier, from);
  EXPECT_TRUE(d.list.dragging());
  EXPECT_EQ(vp->cursor().shape(), Qt::SizeVerCursor);
  // Built by hand because QTest::mouseMove takes neither buttons nor modifiers, and a drag needs
  // the left button and Ctrl held. sendEvent delivers it at once, so the move is handled before
  // the release.
  QMouseEvent move(QEvent::MouseMove, to, vp->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
  QCoreApplication::sendEvent(vp, &move);
  QTest::mouseRelease(vp, Qt::LeftButton, Qt::ControlModifier, to);
  EXPECT_FALSE(d.list.dragging());
  EXPECT_EQ(vp->cursor().shape(), Qt::ArrowCursor);
  std::vector<std::string> order;
  for (int i = 0; i < 4; ++i) order.push_back(d.list.GetColorItem(i)->text);
  // The dragged row lands in front of the row it is dropped on: Red leaves the top, Green moves
  // up, and Red goes in before Blue, at index 1.
  EXPECT_EQ(order, (std::vector<std::string>{"Green\tX", "Red\tX", "Blue\tX", "Yellow\tX"}));
  // The selection follows the moved row to its new place, and the dialog hears of it as a
  // selection change.
  EXPECT_EQ(list->currentRow(), 1);
  EXPECT_GE(d.changes, 1);
  QTest::qWait(20);
  screenshot(*w, "colour_list_reordered");
  QTest::mouseClick(find<QPushButton>(*w, IDOK), Qt::LeftButton);
  EXPECT_EQ(close(*w), IDOK);
}

}  // namespace
