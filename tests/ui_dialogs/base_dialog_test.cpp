// The dialog base: number texts, decimals, the saved position, select-all on focus and the
// accessors of the current document and CAM view.
#include "ui/dialogs/base_dialog.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "document/quenvar_doc.h"
#include "platform/profile.h"
#include "resources/ids.h"
#include "tests/support/scripted_host.h"

namespace {

using platform::Rect;

// Checks the number texts, the parsing of saved positions and the behaviour that CBaseDialog adds
// to a dialog. The formatting and parsing tests call plain functions, while the others use a
// fixture that installs a scripted host and writes a profile for it. Modal runs follow one
// pattern: a callback given to host.drive_dialog plays the user inside DoModal, and the DLGPOS
// section of the profile is read afterwards. Dialog positions therefore pass from one run to the
// next through the profile, not through the window.
TEST(FormatDouble, RoundsToTheDecimalsAndCutsTrailingZeros) {
  struct Case {
    double x;
    int n;
    const char* text;
  };
  // At least one decimal stays, so 2.75 with none becomes "3.0". Rounding comes before the zeros
  // are cut: 99999.99996 becomes 100000.0000 and then "100000.0". The sign survives rounding to
  // zero, and some very large or small values switch to an exponent.
  const Case cases[] = {
      {2.5, 4, "2.5"},          {10, 4, "10.0"},           {-0.125, 4, "-0.125"},
      {3.14159, 4, "3.1416"},   {2.75, 0, "3.0"},          {0, 4, "0.0"},
      {0.0125, 4, "0.0125"},    {0.00004, 4, "0.0"},       {-2.5, 2, "-2.5"},
      {99999.99996, 4, "100000.0"}, {1e8, 2, "100000000.0"}, {123456789.0, 4, "1.235e+08"},
      {-1e-9, 4, "-1e-09"},     {-0.00001, 4, "-0.0"},     {1.5, 6, "1.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(CBaseDialog::FormatDouble(c.x, c.n), c.text) << c.x << " " << c.n;
}

// A dialog on the number-entry template whose edit is exchanged as a real.
struct NumberDialog : CBaseDialog {
  NumberDialog() : CBaseDialog(IDD_EDIT_INFO) {}
  double value = 0;
  // Works in both directions: creating the dialog shows value in the edit, and OK reads the edit
  // back into value.
  void DoDataExchange(platform::DataExchange* dx) override { DDX_Double(dx, IDC_EDIT_INFO_VALUE, value); }
};

struct BaseDialog : ::testing::Test {
  testhost::ScriptedHost host;
  void SetUp() override {
    platform::set_app_host(&host);
    host.write_profile();
  }
  void TearDown() override { platform::set_app_host(nullptr); }
  // The default text tells a missing entry apart from an empty one.
  std::string saved(int id) const {
    return platform::Profile(host.profile_path()).get_string("DLGPOS", std::to_string(id), "<none>");
  }
};

TEST_F(BaseDialog, EditsShowTheirOwnDecimalsOrTheDefault) {
  struct Case {
    int own;      // -1: no own setting
    int default_;
    double value;
    const char* text;
  };
  // An edit's own setting wins over the default, and 0 is a setting of its own: 2.75 shows as
  // "3.0" despite a default of 6. In the last row 2 beats 4, giving "12.35".
  const Case cases[] = {{0, 6, 2.75, "3.0"}, {-1, 4, 3.14159, "3.1416"}, {-1, 6, 1.0 / 3, "0.333333"},
                        {2, 4, 12.345, "12.35"}};
  for (const Case& c : cases) {
    NumberDialog d;
    // Both settings are made before create(), which already fills the edit.
    if (c.own >= 0) d.SetPrecision(IDC_EDIT_INFO_VALUE, c.own);
    d.SetDefaultPrecision(c.default_);
    d.value = c.value;
    d.create();
    EXPECT_EQ(d.GetDlgItemText(IDC_EDIT_INFO_VALUE), c.text) << c.value;
    d.user_type(IDC_EDIT_INFO_VALUE, "7.25");
    d.user_click(platform::IDOK);
    // The decimals affect only what is shown: 7.25 comes back whole even from the edit set to
    // none.
    EXPECT_DOUBLE_EQ(d.value, 7.25);
  }
}

TEST_F(BaseDialog, TabbingIntoAnEditSelectsItsWholeText) {
  NumberDialog d;
  d.value = 12.5;
  d.create();
  d.GotoDlgCtrl(platform::IDCANCEL);
  d.user_type(IDC_EDIT_INFO_VALUE, "12.5");  // typing puts the caret at the end
  EXPECT_FALSE(d.control(IDC_EDIT_INFO_VALUE)->all_selected());
  // Selecting happens on entry, so the focus has to leave the edit before it can come back.
  d.focus_to(platform::IDOK);
  d.focus_to(IDC_EDIT_INFO_VALUE);
  EXPECT_TRUE(d.control(IDC_EDIT_INFO_VALUE)->all_selected());
}

TEST_F(BaseDialog, ClampToDesktopBringsTheWindowBack) {
  NumberDialog d;
  d.set_desktop_rect(Rect{0, 0, 1000, 800});
  struct Case {
    Rect in, out;
  };
  // Each axis is handled by itself, and a window is shifted, not resized. In the case on the
  // right, left 990 is 10 from the edge at 1000, so the 200 wide window moves to 800.
  const Case cases[] = {
      {{100, 100, 300, 200}, {100, 100, 300, 200}},    // on the desktop
      {{100, 900, 300, 1000}, {100, 700, 300, 800}},   // below: bottom edge on the desktop's
      {{100, 781, 300, 881}, {100, 700, 300, 800}},    // top within 20 of the bottom
      {{100, 779, 300, 879}, {100, 779, 300, 879}},    // 21 above it: stays
      {{100, -50, 300, 50}, {100, 0, 300, 100}},       // above
      {{100, -20, 300, 80}, {100, -20, 300, 80}},      // just within the margin
      {{990, 100, 1190, 200}, {800, 100, 1000, 200}},  // right
      {{-190, 100, 10, 200}, {0, 100, 200, 200}},      // right edge within 20 of the left
      {{-179, 100, 21, 200}, {-179, 100, 21, 200}},
      {{-500, 900, -300, 1000}, {0, 700, 200, 800}},   // both
  };
  for (const Case& c : cases) {
    const Rect r = d.ClampToDesktop(c.in);
    EXPECT_EQ(r.left, c.out.left) << c.in.left << "," << c.in.top;
    EXPECT_EQ(r.top, c.out.top) << c.in.left << "," << c.in.top;
    EXPECT_EQ(r.right - r.left, c.in.right - c.in.left);
    EXPECT_EQ(r.bottom - r.top, c.in.bottom - c.in.top);
  }
}

TEST_F(BaseDialog, ThePositionIsSavedWhenTheWindowGoesAndRestoredWhenItShows) {
  // First time: no entry, the window stays where it was put.
  NumberDialog d;
  // The callback is set before DoModal, which returns only after the dialog has been ended.
  host.drive_dialog([](platform::Dialog* dlg) {
    EXPECT_EQ(dlg->GetWindowRect().left, 40);
    dlg->MoveWindow(Rect{300, 200, 500, 300});
    dlg->EndDialog(platform::IDOK);
  });
  d.set_window_rect_from_window(Rect{40, 30, 240, 130});
  d.DoModal();
  // Only the left and top edges are stored, so the size always comes from the window itself.
  EXPECT_EQ(saved(IDD_EDIT_INFO), "300 200");
  // Next time it opens there (with the size the window has), and where it is left is saved.
  d.set_window_rect_from_window(Rect{40, 30, 240, 130});
  host.drive_dialog([](platform::Dialog* dlg) {
    EXPECT_EQ(dlg->GetWindowRect().left, 300);
    EXPECT_EQ(dlg->GetWindowRect().top, 200);
    EXPECT_EQ(dlg->GetWindowRect().right, 500);
    dlg->MoveWindow(Rect{10, 20, 210, 120});
    // Ends with Cancel this time: the position is saved whichever way the dialog closes.
    dlg->EndDialog(platform::IDCANCEL);
  });
  d.DoModal();
  EXPECT_EQ(saved(IDD_EDIT_INFO), "10 20");
  // A saved place off the desktop is brought back onto it; a damaged entry is ignored.
  platform::Profile(host.profile_path()).write_string("DLGPOS", "208", "5000 -300");
  d.set_desktop_rect(Rect{0, 0, 1024, 768});
  host.drive_dialog([](platform::Dialog* dlg) {
    EXPECT_EQ(dlg->GetWindowRect().left, 824);
    EXPECT_EQ(dlg->GetWindowRect().top, 0);
    dlg->EndDialog(platform::IDOK);
  });
  d.DoModal();
  platform::Profile(host.profile_path()).write_string("DLGPOS", "208", "12 x");
  // Puts the window back at 40, so that finding it there shows "12 x" was ignored as a whole,
  // including its valid first number.
  d.set_window_rect_from_window(Rect{40, 30, 240, 130});
  host.drive_dialog([](platform::Dialog* dlg) {
    EXPECT_EQ(dlg->GetWindowRect().left, 40);
    dlg->EndDialog(platform::IDOK);
  });
  d.DoModal();
}

TEST(DialogPosition, TwoIntegersOrNothing) {
  struct Case {
    const char* text;
    bool ok;
    int x, y;
  };
  // Leading blanks, a tab and a plus sign are accepted, and text after the second number is
  // ignored. A number outside the range of int fails, while the smallest int still passes.
  const Case cases[] = {{"12 30", true, 12, 30},        {" -5\t+7 rest", true, -5, 7}, {"12", false, 0, 0},
                        {"", false, 0, 0},              {"a 3", false, 0, 0},         {"3 b", false, 0, 0},
                        {"99999999999 5", false, 0, 0}, {"1 -2147483648", true, 1, INT32_MIN}};
  for (const Case& c : cases) {
    int x = 0, y = 0;
    EXPECT_EQ(ParseDialogPosition(c.text, &x, &y), c.ok) << c.text;
    // After a failure the outputs are left unchecked; callers should go by the result.
    if (c.ok) {
      EXPECT_EQ(x, c.x) << c.text;
      EXPECT_EQ(y, c.y) << c.text;
    }
  }
}

TEST_F(BaseDialog, TheCurrentDocumentAndCamViewFollowTheActiveView) {
  EXPECT_EQ(GetCurrentDoc(), nullptr);
  EXPECT_EQ(GetActiveCamView(), nullptr);
  CQuenvarDoc doc(&host);
  testhost::RecordingView cam(platform::VIEW_CAM), browser(platform::VIEW_NC_BROWSER);
  doc.add_view(&cam);
  doc.add_view(&browser);
  host.active = &cam;
  EXPECT_EQ(GetCurrentDoc(), &doc);
  EXPECT_EQ(GetActiveCamView(), &cam);
  // Any view of the document leads to it, but the CAM view is returned only while it is the active
  // one; being attached is not enough.
  host.active = &browser;
  EXPECT_EQ(GetCurrentDoc(), &doc);
  EXPECT_EQ(GetActiveCamView(), nullptr);
  // The views are destroyed before the document, as they were declared after it, so they are
  // detached first.
  doc.remove_view(&cam);
  doc.remove_view(&browser);
}

}  // namespace
