// The operation setup dialogs run headless through the scripted host: what they show on
// opening, what choosing a tool and the dialogs' own controls change, exactly which fields
// OK writes (Cancel none), and the refusals and questions of OK.
#include "ui/dialogs/setup_dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "resources/ids.h"
#include "tests/ui_dialogs/setup_fixture.h"

namespace {

using namespace setupfix;
using platform::Dialog;
using platform::IDCANCEL;
using platform::IDOK;

// Must match the shipped tool library letter for letter, because rows are compared with and
// searched by their whole text.
constexpr char kTool1[] = "1/8 in 2-flute HSS end mill";
constexpr char kTool3[] = "1/4 in 2-flute HSS end mill";
constexpr char kTool4[] = "1/4 in 4-flute carbide end mill";

struct SetupDialogs : SetupFixture {
  // Opens the dialog on the document's parameters, acts on it and returns its end code.
  int run(const Kind& kind, const std::function<void(Dialog&)>& act) {
    // The dialog works on the document's own record, so what OK writes can be read from
    // doc->m_TpData afterwards. The script goes to the host before DoModal, which returns only
    // once the script has closed the dialog.
    std::unique_ptr<CSetupDlg> dlg = kind.make(&doc->m_TpData);
    host.drive_dialog([&](Dialog* d) { act(*d); });
    return dlg->DoModal();
  }
  // The row of the tool list showing the tool.
  static int row_of(Dialog& d, int number, const char* description) {
    // Looks for the whole row text from the top of the list, so that tests name a tool by number
    // and description instead of by its position.
    return d.control(IDC_SETUP_TOOL)->find_string_exact(-1, tool_row(number, description));
  }
  std::string last_box() const { return host.boxes.empty() ? std::string() : host.boxes.back().text; }
};

// --- opening ---------------------------------------------------------------------------------------
TEST_F(SetupDialogs, OpeningShowsTheParametersWithTheirDecimals) {
  using Texts = std::vector<std::pair<int, const char*>>;
  using Checks = std::vector<std::pair<int, int>>;
  struct Case {
    const Kind& kind;
    const char* caption;
    Texts texts;    // edits and labels
    Checks checks;  // check boxes and radios
    std::vector<int> hidden, disabled;
  };
  // Feeds and speeds show at most two decimals and steps at most four, rounded, with trailing
  // zeros cut. A whole value keeps one zero, as in 1.0 for the centerline's Y.
  const Texts feeds = {{IDC_SETUP_FEED, "12.35"}, {IDC_SETUP_RPM, "1234.57"}, {IDC_SETUP_PLUNGE, "6.17"}};
  // The first list is taken by value, so the shared lists stay as they are and can be used again
  // for the next dialog.
  auto with = [](Texts a, const Texts& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Texts heights = {{IDC_SETUP_Z_RAPID, "0.5"}, {IDC_SETUP_Z_START, "0.01"}, {IDC_SETUP_Z_FINAL, "-0.25"}};
  // The two finish amounts differ slightly, 0.011 and 0.012, so that swapped edits would be
  // noticed. The Z amount is filled in although its box is disabled while the Z finish is off.
  const Texts finish_rows = {{IDC_SETUP_XY_STEP, "0.1235"},      {IDC_SETUP_XY_FINISH_AMT, "0.011"},
                             {IDC_SETUP_Z_STEP, "0.05"},         {IDC_SETUP_Z_FINISH_AMT, "0.012"}};
  // Some dialogs show other fields under the same control. Facing takes Z Final from facing_depth
  // (-0.03), not final_depth (-0.25). In Swept IDC_SETUP_Z_START holds the depth (-0.4), and the
  // start height has its own edit. The pocket angle is one field shown in two edits, of which the
  // one for the method not chosen is hidden.
  const Case cases[] = {
      {kPocket, "Setup: Pocket",
       with(with(with(feeds, heights), finish_rows), {{IDC_POCKET_ZIGZAG_ANGLE, "30"}, {IDC_POCKET_TRANSVERSE_ANGLE, "30"}}),
       {{IDC_SETUP_XY_FINISH, 1}, {IDC_SETUP_Z_FINISH, 0}, {IDC_POCKET_SPIRAL, 0}, {IDC_SETUP_ZIGZAG, 1},
        {IDC_POCKET_TRANSVERSE, 0}},
       {IDC_POCKET_TRANSVERSE_ANGLE, IDC_POCKET_TRANSVERSE_ANGLE_LABEL},
       {IDC_SETUP_Z_FINISH_AMT}},
      {kContour, "Setup: Contour", with(with(with(feeds, heights), finish_rows), {{IDC_CONTOUR_TOTAL, "0.3"}}),
       {{IDC_SETUP_XY_FINISH, 1}, {IDC_SETUP_Z_FINISH, 0}, {IDC_CONTOUR_MULTI_PASS, 1}, {IDC_SETUP_ZIGZAG, 1}},
       {},
       {IDC_SETUP_Z_FINISH_AMT}},
      {kFace, "Setup: Facing",
       with(feeds, {{IDC_SETUP_XY_STEP, "0.1235"}, {IDC_SETUP_Z_STEP, "0.05"}, {IDC_SETUP_Z_FINISH_AMT, "0.012"},
                    {IDC_SETUP_Z_RAPID, "0.5"}, {IDC_SETUP_Z_START, "0.01"}, {IDC_SETUP_Z_FINAL, "-0.03"},
                    {IDC_FACE_STOCK_NOTE, "The stock's origin is its top corner, at Z 0.5."}}),
       {{IDC_SETUP_Z_FINISH, 0}, {IDC_SETUP_ZIGZAG, 1}},
       {},
       {IDC_SETUP_Z_FINISH_AMT}},
      {kDrill, "Setup: Drill",
       with(with({{IDC_SETUP_RPM, "1234.57"}, {IDC_SETUP_PLUNGE, "6.17"}}, heights),
            {{IDC_DRILL_PECK_DEPTH, "0.05"}, {IDC_DRILL_DWELL, "1.5"}}),
       {{IDC_DRILL_PLUNGE_CYCLE, 0}, {IDC_DRILL_PECK_CYCLE, 1}, {IDC_DRILL_CANNED_CYCLE, 0}},
       {IDC_DRILL_CANNED_CYCLE},
       {}},
      {kSurfRev, "Setup: Surface of Revolution",
       with(feeds, {{IDC_SETUP_XY_STEP, "0.1235"}, {IDC_SETUP_Z_STEP, "0.05"}, {IDC_SETUP_FINISH_AMT, "0.012"},
                    {IDC_SETUP_Z_RAPID, "0.5"}, {IDC_SETUP_Z_START, "0.01"},
                    // the document's centerline (the middle of the stock), not the record's
                    {IDC_SURF_X, "1.5"}, {IDC_SURF_Y, "1.0"}, {IDC_SURF_Z, "0.0"}}),
       {{IDC_SURF_ROUGH, 1}, {IDC_SURF_X_AXIS, 1}, {IDC_SURF_Y_AXIS, 0}, {IDC_SURF_CONCAVE, 0}, {IDC_SURF_CONVEX, 1}},
       {},
       {IDC_SURF_X}},
      {kRuled, "Setup: Ruled Surface",
       with(feeds, {{IDC_SETUP_XY_STEP, "0.1235"}, {IDC_SETUP_FINISH_AMT, "0.012"}, {IDC_SETUP_Z_RAPID, "0.5"},
                    {IDC_SETUP_Z_START, "0.01"}}),
       {{IDC_SETUP_ZIGZAG, 1}},
       {},
       {}},
      {kSwept, "Setup: Swept Surface",
       with(feeds, {{IDC_SETUP_XY_STEP, "0.1235"}, {IDC_SETUP_FINISH_AMT, "0.012"}, {IDC_SETUP_Z_RAPID, "0.5"},
                    {IDC_SETUP_SWEPT_Z_START, "0.01"}, {IDC_SETUP_Z_START, "-0.4"}}),
       {{IDC_SETUP_ZIGZAG, 1}},
       {},
       {}},
      {kEngrave, "Setup: Engrave", with(with(feeds, heights), {{IDC_SETUP_Z_STEP, "0.05"}}), {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind.name);
    // Every dialog starts from the same known record, independent of the one before.
    doc->m_TpData = sentinel();
    EXPECT_EQ(run(c.kind,
                  [&](Dialog& d) {
                    EXPECT_EQ(d.caption(), c.caption);
                    EXPECT_EQ(d.GetDlgItemText(IDC_SETUP_UNITS), "Inches");
                    const platform::Control* tools = d.control(IDC_SETUP_TOOL);
                    EXPECT_EQ(tools->count(), doc->m_ToolCount);
                    EXPECT_EQ(tools->row_text(0), tool_row(1, kTool1));
                    // The sentinel names tool 3, so its row must be the chosen one, wherever it
                    // stands in the list.
                    EXPECT_EQ(tools->row_text(tools->current()), tool_row(3, kTool3));
                    EXPECT_EQ(d.focus(), IDC_SETUP_TOOL);
                    for (auto [id, text] : c.texts) EXPECT_EQ(d.GetDlgItemText(id), text) << id;
                    for (auto [id, state] : c.checks) EXPECT_EQ(d.IsDlgButtonChecked(id), state) << id;
                    EXPECT_EQ(d.IsDlgButtonChecked(IDC_SETUP_ACC1), 1);
                    EXPECT_EQ(d.IsDlgButtonChecked(IDC_SETUP_ACC2), 0);
                    for (int id : c.hidden) EXPECT_FALSE(d.control(id)->shown()) << id;
                    for (int id : c.disabled) EXPECT_FALSE(d.control(id)->enabled()) << id;
                    d.user_click(IDCANCEL);
                  }),
              IDCANCEL);
  }
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(SetupDialogs, OpeningLoadsTheToolLibraryIntoAnEmptyTableAndNamesTheUnits) {
  // With a count of 0 the tool table is empty, and opening a setup dialog has to fill it before
  // the list can show rows.
  doc->m_ToolCount = 0;
  run(kEngrave, [&](Dialog& d) {
    EXPECT_EQ(d.control(IDC_SETUP_TOOL)->row_text(2), tool_row(3, kTool3));
    d.user_click(IDCANCEL);
  });
  EXPECT_GT(doc->m_ToolCount, 3);
  // Set between two runs: the units label follows the document's flag at the moment the dialog
  // opens.
  doc->m_Metric = 1;
  run(kEngrave, [&](Dialog& d) {
    EXPECT_EQ(d.GetDlgItemText(IDC_SETUP_UNITS), "Millimeters");
    d.user_click(IDCANCEL);
  });
  EXPECT_TRUE(host.boxes.empty());
}

// --- the tool list and Defaults ------------------------------------------------------------------------
TEST_F(SetupDialogs, ChoosingAToolRecomputesTheFeedsAndSetsTheXYStepToItsRadius) {
  // Tool 1: 1/8 in HSS, 2 teeth: 300 * 12 / (pi * 0.125) rpm, feed 2 * 0.003 * rpm, plunge half.
  // Tool 4: 1/4 in carbide, 4 teeth: 15278.87 rpm, held at the machine's 10000.
  struct Case {
    const Kind& kind;
    // Drill and Engrave have no XY step. For them the field must still hold the sentinel's value
    // after OK, which is checked at the end of the loop.
    bool xy_step;
  } cases[] = {{kPocket, true},  {kContour, true}, {kFace, true},  {kDrill, false},
               {kSurfRev, true}, {kRuled, true},   {kSwept, true}, {kEngrave, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind.name);
    doc->m_TpData = sentinel();
    std::unique_ptr<CSetupDlg> dlg = c.kind.make(&doc->m_TpData);
    // A plain pointer for looking at the members while DoModal runs; dlg keeps the object alive
    // through the whole round.
    CSetupDlg* s = dlg.get();
    host.drive_dialog([&](Dialog* d) {
      d->user_select(IDC_SETUP_TOOL, row_of(*d, 1, kTool1));
      EXPECT_EQ(s->m_ToolChanged, 1);
      EXPECT_EQ(s->m_ToolNumber, 1);
      EXPECT_EQ(d->GetDlgItemText(IDC_SETUP_RPM), "9167.32");
      EXPECT_EQ(d->GetDlgItemText(IDC_SETUP_PLUNGE), "27.5");
      // The member keeps the full value, 2 * 0.003 * 9167.32 = 55.004, while the edits show
      // rounded text. Half of it is the plunge of 27.5 seen above.
      EXPECT_NEAR(s->m_Feed, 2 * 0.003 * 300 * 12 / (3.141592653589793 * 0.125), 1e-9);
      if (c.xy_step) {
        EXPECT_EQ(d->GetDlgItemText(IDC_SETUP_XY_STEP), "0.0625");
      }
      // Defaults computes again from the chosen tool, over what was typed.
      d->user_type(IDC_SETUP_RPM, "5");
      // Wrong values are typed on purpose, so that Defaults has something to replace; without them
      // the check could pass with no computing done.
      d->user_type(IDC_SETUP_PLUNGE, "1");
      if (c.xy_step) d->user_type(IDC_SETUP_XY_STEP, "0.01");
      d->user_click(IDC_SETUP_DEFAULTS);
      EXPECT_EQ(d->GetDlgItemText(IDC_SETUP_RPM), "9167.32");
      EXPECT_EQ(d->GetDlgItemText(IDC_SETUP_PLUNGE), "27.5");
      if (c.xy_step) {
        EXPECT_EQ(d->GetDlgItemText(IDC_SETUP_XY_STEP), "0.0625");
      }
      d->user_select(IDC_SETUP_TOOL, row_of(*d, 4, kTool4));
      // The speed is capped first and the feeds follow from the capped value: 4 * 0.003 * 10000 =
      // 120, and half of that is the plunge of 60.
      EXPECT_EQ(d->GetDlgItemText(IDC_SETUP_RPM), "10000.0");
      EXPECT_EQ(d->GetDlgItemText(IDC_SETUP_PLUNGE), "60.0");
      if (c.xy_step) {
        EXPECT_EQ(d->GetDlgItemText(IDC_SETUP_XY_STEP), "0.125");
      }
      d->user_click(IDOK);
    });
    ASSERT_EQ(dlg->DoModal(), IDOK);
    EXPECT_EQ(doc->m_TpData.tool_id, 4);
    // The stored radius is half the diameter of tool 4, 0.25 / 2, and equals the XY step that
    // choosing the tool has set.
    EXPECT_DOUBLE_EQ(doc->m_TpData.tool_rad, 0.125);
    EXPECT_DOUBLE_EQ(doc->m_TpData.speed, 10000);
    EXPECT_DOUBLE_EQ(doc->m_TpData.linear_rate, 120);
    EXPECT_DOUBLE_EQ(doc->m_TpData.plunge_rate, 60);
    if (!c.xy_step) {
      EXPECT_DOUBLE_EQ(doc->m_TpData.xy_stepsize, sentinel().xy_stepsize);
    }
  }
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(SetupDialogs, HelpOpensTheHelpAndLeavesTheDialogOpen) {
  run(kRuled, [&](Dialog& d) {
    // Help must not end the dialog, so the script still has to press Cancel for run to return.
    d.user_click(ID_HELP);
    EXPECT_FALSE(d.ended());
    d.user_click(IDCANCEL);
  });
  EXPECT_EQ(host.help_requests, 1);
}

// --- OK and Cancel ------------------------------------------------------------------------------------
TEST_F(SetupDialogs, OkWritesExactlyTheDialogsFieldsAndCancelNone) {
  // One user action: typing a text into an edit, or (no text) clicking a control; and what
  // it must leave in the parameters after OK.
  struct Act {
    int id;
    const char* text;
    std::function<void(TP_DATA&)> expect;
  };
  struct Case {
    const Kind& kind;
    const char* name;
    int tp_type;
    // True for the dialogs whose OK also sets spare_real1 to 0. Drill, Surface of Revolution and
    // Engrave leave that field as it was.
    bool spare_zeroed;
    std::vector<Act> acts;
  };
  const std::vector<Act> feeds = {
      {IDC_SETUP_FEED, "20", [](TP_DATA& t) { t.linear_rate = 20; }},
      {IDC_SETUP_RPM, "5000", [](TP_DATA& t) { t.speed = 5000; }},
      {IDC_SETUP_PLUNGE, "8", [](TP_DATA& t) { t.plunge_rate = 8; }},
  };
  // Clicks toggle: the sentinel has port 1 on and port 2 off, so after one click on each the
  // record holds 0 and 1.
  const std::vector<Act> ports = {
      {IDC_SETUP_ACC1, nullptr, [](TP_DATA& t) { t.acc_port1 = 0; }},
      {IDC_SETUP_ACC2, nullptr, [](TP_DATA& t) { t.acc_port2 = 1; }},
  };
  // Puts the feeds first, then the dialog's own actions, then the ports. Drill has no feed edit,
  // so with_feed false skips the first entry of feeds; the feed action must therefore stay first
  // in that list.
  auto acts = [&](std::vector<Act> own, bool with_feed = true) {
    std::vector<Act> all = with_feed ? feeds : std::vector<Act>(feeds.begin() + 1, feeds.end());
    all.insert(all.end(), own.begin(), own.end());
    all.insert(all.end(), ports.begin(), ports.end());
    return all;
  };
  const Act rapid{IDC_SETUP_Z_RAPID, "1", [](TP_DATA& t) { t.rapid_depth = 1; }};
  const Act start{IDC_SETUP_Z_START, "0.02", [](TP_DATA& t) { t.initial_depth = 0.02; }};
  const Act final_z{IDC_SETUP_Z_FINAL, "-0.5", [](TP_DATA& t) { t.final_depth = -0.5; }};
  const Act zigzag{IDC_SETUP_ZIGZAG, nullptr, [](TP_DATA& t) { t.zigzag = 0; }};
  // An XY finish turned off leaves no allowance on the walls.
  const Act xy_finish_off{IDC_SETUP_XY_FINISH, nullptr, [](TP_DATA& t) {
    t.xy_finish = 0;
    t.xy_finish_amt = 0;
  }};
  // The order of actions respects which controls are enabled: Z finish is clicked before its
  // amount is typed, Contour's multiple passes are switched off last, and in Surface of Revolution
  // Y is typed before the Y axis radio disables it and X after the radio has enabled it. Pocket
  // drops the sign of its steps (-0.2 is stored as 0.2), while Contour keeps a negative XY step.
  const Case cases[] = {
      {kPocket, "Pocket", OP_POCKET, true,
       acts({{IDC_SETUP_XY_STEP, "-0.2", [](TP_DATA& t) { t.xy_stepsize = 0.2; }},
             {IDC_SETUP_XY_FINISH_AMT, "0.02", [](TP_DATA& t) { t.xy_finish_amt = 0.02; }},
             xy_finish_off,
             {IDC_SETUP_Z_STEP, "-0.1", [](TP_DATA& t) { t.z_stepsize = 0.1; }},
             {IDC_SETUP_Z_FINISH, nullptr, [](TP_DATA& t) { t.z_finish = 1; }},
             {IDC_SETUP_Z_FINISH_AMT, "0.03", [](TP_DATA& t) { t.z_finish_amt = 0.03; }},
             rapid, start, final_z,
             {IDC_POCKET_TRANSVERSE, nullptr, [](TP_DATA& t) { t.tp_flavor = POCKET_TRANSVERSE; }},
             {IDC_POCKET_TRANSVERSE_ANGLE, "60", [](TP_DATA& t) { t.pocket_angle = 60; }}})},
      {kContour, "Contour", OP_CONTOUR, true,
       acts({{IDC_SETUP_XY_STEP, "-0.1", [](TP_DATA& t) { t.xy_stepsize = -0.1; }},
             {IDC_SETUP_XY_FINISH_AMT, "0.02", [](TP_DATA& t) { t.xy_finish_amt = 0.02; }},
             xy_finish_off,
             {IDC_SETUP_Z_STEP, "0.1", [](TP_DATA& t) { t.z_stepsize = 0.1; }},
             {IDC_SETUP_Z_FINISH, nullptr, [](TP_DATA& t) { t.z_finish = 1; }},
             {IDC_SETUP_Z_FINISH_AMT, "0.03", [](TP_DATA& t) { t.z_finish_amt = 0.03; }},
             rapid, start, final_z,
             {IDC_CONTOUR_TOTAL, "0.4", [](TP_DATA& t) { t.multi_pass_total = 0.4; }}, zigzag,
             {IDC_CONTOUR_MULTI_PASS, nullptr, [](TP_DATA& t) { t.multi_pass = 0; }}})},
      {kFace, "Face", OP_FACE, true,
       acts({{IDC_SETUP_XY_STEP, "0.2", [](TP_DATA& t) { t.xy_stepsize = 0.2; }},
             {IDC_SETUP_Z_STEP, "0.1", [](TP_DATA& t) { t.z_stepsize = 0.1; }},
             {IDC_SETUP_Z_FINISH, nullptr, [](TP_DATA& t) { t.z_finish = 1; }},
             {IDC_SETUP_Z_FINISH_AMT, "0.03", [](TP_DATA& t) { t.z_finish_amt = 0.03; }}, rapid, start,
             {IDC_SETUP_Z_FINAL, "-0.5", [](TP_DATA& t) { t.facing_depth = -0.5; }}, zigzag})},
      {kDrill, "Drill", OP_DRILL, false,
       acts({rapid, start, final_z,
             {IDC_DRILL_PLUNGE_CYCLE, nullptr, [](TP_DATA& t) { t.drill_cycle = 0; }},
             {IDC_DRILL_PECK_DEPTH, "0.07", [](TP_DATA& t) { t.z_stepsize = 0.07; }},
             {IDC_DRILL_DWELL, "2", [](TP_DATA& t) { t.dwell = 2; }}},
            false)},
      {kSurfRev, "Surf. of Rev.", OP_SURFREV, false,
       acts({{IDC_SETUP_XY_STEP, "0.2", [](TP_DATA& t) { t.xy_stepsize = 0.2; }},
             {IDC_SETUP_Z_STEP, "0.1", [](TP_DATA& t) { t.z_stepsize = 0.1; }},
             {IDC_SETUP_FINISH_AMT, "0.03", [](TP_DATA& t) { t.z_finish_amt = 0.03; }},
             {IDC_SURF_ROUGH, nullptr, [](TP_DATA& t) { t.rough = 0; }}, rapid, start,
             {IDC_SURF_Y, "1.25", [](TP_DATA& t) { t.centerline.point.y = 1.25; }},
             {IDC_SURF_Y_AXIS, nullptr, [](TP_DATA& t) { t.centerline.axis = 1; }},
             {IDC_SURF_X, "2.5", [](TP_DATA& t) { t.centerline.point.x = 2.5; }},
             {IDC_SURF_Z, "-0.5", [](TP_DATA& t) { t.centerline.point.z = -0.5; }},
             {IDC_SURF_CONCAVE, nullptr, [](TP_DATA& t) { t.surface_side = 0; }}})},
      {kRuled, "Ruled", OP_RULED, true,
       acts({{IDC_SETUP_XY_STEP, "0.2", [](TP_DATA& t) { t.xy_stepsize = 0.2; }},
             {IDC_SETUP_FINISH_AMT, "0.03", [](TP_DATA& t) { t.z_finish_amt = 0.03; }}, rapid, start, zigzag})},
      {kSwept, "Swept", OP_SWEPT, true,
       acts({{IDC_SETUP_XY_STEP, "0.2", [](TP_DATA& t) { t.xy_stepsize = 0.2; }},
             {IDC_SETUP_FINISH_AMT, "0.03", [](TP_DATA& t) { t.z_finish_amt = 0.03; }}, rapid,
             {IDC_SETUP_SWEPT_Z_START, "0.02", [](TP_DATA& t) { t.initial_depth = 0.02; }},
             {IDC_SETUP_Z_START, "-0.6", [](TP_DATA& t) { t.swept_depth = -0.6; }}, zigzag})},
      {kEngrave, "Engrave", OP_ENGRAVE, false,
       acts({{IDC_SETUP_Z_STEP, "0.1", [](TP_DATA& t) { t.z_stepsize = 0.1; }}, rapid, start, final_z})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind.name);
    auto act_all = [&](Dialog& d) {
      for (const Act& a : c.acts) {
        // A null text marks an action that is a click.
        if (a.text)
          d.user_type(a.id, a.text);
        else
          d.user_click(a.id);
      }
    };
    // Cancel after the same actions, and Escape, leave every field as it was.
    for (bool escape : {false, true}) {
      // Reset for each way of leaving, so that Escape is not judged on a record that the Cancel
      // round might have changed.
      doc->m_TpData = sentinel();
      run(c.kind, [&](Dialog& d) {
        act_all(d);
        escape ? d.escape() : d.user_click(IDCANCEL);
      });
      EXPECT_EQ(describe(doc->m_TpData), describe(sentinel())) << (escape ? "Escape" : "Cancel");
    }
    doc->m_TpData = sentinel();
    EXPECT_EQ(run(c.kind,
                  [&](Dialog& d) {
                    act_all(d);
                    d.user_click(IDOK);
                  }),
              IDOK);
    // The expected record starts as the sentinel and receives just the listed changes. A field
    // that OK writes beyond these then shows up as a difference.
    TP_DATA want = sentinel();
    // OK also stores the operation's name and type, although no action here touches them.
    std::snprintf(want.Name, sizeof want.Name, "%s", c.name);
    want.tp_type = c.tp_type;
    want.tool_rad = 0.125;  // half of tool 3's diameter
    if (c.spare_zeroed) want.spare_real1 = 0;
    for (const Act& a : c.acts) a.expect(want);
    // Compares addresses, which works because Case holds a reference to the kind and not a copy.
    // OK in this dialog marks the stored centerline as valid.
    if (&c.kind == &kSurfRev) want.centerline.valid = 1;
    EXPECT_EQ(describe(doc->m_TpData), describe(want));
  }
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(SetupDialogs, RunOpensOnTheCurrentDocumentAndTellsWhetherOkWasPressed) {
  // Each Run is a static function without arguments that finds the record through the active
  // document, unlike the other tests, which build the dialog on a record themselves.
  const struct {
    bool (*run)();
    const char* name;  // the name OK stores
  } runs[] = {{CPockDlg::Run, "Pocket"}, {CContDlg::Run, "Contour"}, {CFaceDlg::Run, "Face"},
              {CDrillDlg::Run, "Drill"},  {CSurfDlg::Run, "Surf. of Rev."}, {CRuleDlg::Run, "Ruled"},
              {CSweptDlg::Run, "Swept"}, {CEngrDlg::Run, "Engrave"}};
  for (const auto& r : runs) {
    SCOPED_TRACE(r.name);
    doc->m_TpData = sentinel();
    host.drive_dialog([](Dialog* d) { d->user_click(IDCANCEL); });
    EXPECT_FALSE(r.run());
    // Old is the sentinel's name, so Cancel has stored nothing.
    EXPECT_STREQ(doc->m_TpData.Name, "Old");
    // Enter stands for pressing OK, so the opening values are accepted without a change.
    host.drive_dialog([](Dialog* d) { d->enter(); });
    EXPECT_TRUE(r.run());
    EXPECT_STREQ(doc->m_TpData.Name, r.name);
  }
  // Without a current document nothing opens.
  host.active = nullptr;
  EXPECT_FALSE(CPockDlg::Run());
  // Every script queued in the loop was used up, and none was queued for this last call, since no
  // dialog opens to run it.
  EXPECT_EQ(host.pending_answers(), 0u);
}

// A fresh job (the shipped profile, which stores no parameters) in either unit, at the start
// or after File > New: every setup dialog takes OK on the values it opens with. The metric
// job's stock has its top above 0.
TEST(FreshJob, EverySetupDialogAcceptsTheValuesItOpensWith) {
  // Copies are fine here, because the kinds are used for making dialogs and for their names, not
  // compared by address.
  const Kind kinds[] = {kPocket, kContour, kFace, kDrill, kSurfRev, kRuled, kSwept, kEngrave};
  for (bool metric : {false, true}) {
    for (bool renewed : {false, true}) {
      SCOPED_TRACE(std::string(metric ? "millimetres" : "inches") + (renewed ? ", after File > New" : ""));
      testhost::ScriptedHost host;
      platform::set_app_host(&host);
      // The data files have to be in place before the document is built, since the document starts
      // from the shipped profile.
      docfix::install_shipped_data(host);
      if (metric) {
        platform::Profile profile(host.profile_path());
        // Written before the document is constructed, because the unit and the stock are taken
        // from the profile. The assertion on m_Metric below confirms that the setting arrived.
        profile.write_int("SessionInfo", "MetricMode", 1);
        profile.write_string("SessionInfo", "StockDim", "150 100 25 0 0 10");
      }
      CQuenvarDoc doc(&host);
      testhost::RecordingView view;
      doc.add_view(&view);
      host.active = &view;
      if (renewed) doc.on_command(ID_FILE_NEW);
      ASSERT_EQ(doc.m_Metric, metric ? 1 : 0);
      // No stored parameters were found, so the values tested below are the program's own
      // defaults.
      EXPECT_EQ(doc.m_TpDataValid, 0);
      for (const Kind& k : kinds) {
        // A fresh copy for each dialog, so that what one OK stores does not become the opening
        // values of the next.
        TP_DATA tp = doc.m_TpData;
        std::unique_ptr<CSetupDlg> dlg = k.make(&tp);
        host.drive_dialog([](Dialog* d) { d->enter(); });
        EXPECT_EQ(dlg->DoModal(), IDOK) << k.name << ": " << (host.boxes.empty() ? "" : host.boxes.back().text);
      }
      EXPECT_TRUE(host.boxes.empty()) << host.boxes.front().text;
      // The active view and the document's view are detached and the global host pointer is
      // cleared while the objects still exist. They are locals of this round, and a pointer left
      // behind would refer to a destroyed host in the next one.
      host.active = nullptr;
      doc.remove_view(&view);
      platform::set_app_host(nullptr);
    }
  }
}

// --- refusals and questions -------------------------------------------------------------------------------
TEST_F(SetupDialogs, OkRefusesValuesNoMachinistCouldMeanAndStoresNothing) {
  struct Case {
    const char* what;
    const Kind& kind;
    // Changes the document after it has been reset and before the dialog opens.
    std::function<void(CQuenvarDoc&)> prepare;
    std::vector<std::pair<int, const char*>> typed;  // text typed, or a click without text
    const char* message;                              // "" when OK is accepted
    // The control that must have the focus after the refusal; 0 where OK is accepted and the focus
    // is not checked.
    int focus;
  };
  // The inner function keeps its own copy of the number, because the outer call has returned by
  // the time prepare runs.
  auto tool_id = [](int id) { return [id](CQuenvarDoc& d) { d.m_TpData.tool_id = id; }; };
  auto nothing = [](CQuenvarDoc&) {};
  auto metric = [](CQuenvarDoc& d) { d.m_Metric = 1; };
  // Has to live as long as cases, which keeps only a pointer to its characters. 300 nines still
  // fit in a double, so they are refused by the feed limit, whereas 1e999 does not fit and counts
  // as no number.
  const std::string kDigits300(300, '9');
  // Limits are inclusive, and the accepted cases sit on them: a Pocket step of 0.25 for a 0.25
  // tool, Z Rapid equal to Z Start, a Face Z Start at the stock's top of 0.5. Metric limits are
  // the inch limits times 25.4: 10000 becomes 254000 and 1000 becomes 25400. The Face case with Z
  // Start 0.6 raises Z Rapid to 1 first, or the Z Rapid rule would be broken as well.
  const Case cases[] = {
      {"no tool of that number", kPocket, tool_id(77), {}, "Please select a tool.", IDC_SETUP_TOOL},
      {"a tool without a diameter", kEngrave,
       [](CQuenvarDoc& d) { d.m_Tools[d.FindToolIndex(3)].diameter = 0; }, {}, "The tool's diameter must be greater than 0.",
       IDC_SETUP_TOOL},
      {"a text that is no number", kContour, nothing, {{IDC_SETUP_Z_START, "abc"}}, "Please enter a number.",
       IDC_SETUP_Z_START},
      {"a number too large for a double", kFace, nothing, {{IDC_SETUP_Z_RAPID, "1e999"}}, "Please enter a number.",
       IDC_SETUP_Z_RAPID},
      {"a Pocket angle over 360", kPocket, nothing, {{IDC_POCKET_ZIGZAG_ANGLE, "400"}},
       "Please enter an integer between 0 and 360.", IDC_POCKET_ZIGZAG_ANGLE},
      {"a feed of 0", kEngrave, nothing, {{IDC_SETUP_FEED, "0"}}, "Feed must be greater than 0.", IDC_SETUP_FEED},
      {"a negative plunge", kDrill, nothing, {{IDC_SETUP_PLUNGE, "-1"}}, "Plunge must be greater than 0.",
       IDC_SETUP_PLUNGE},
      {"a Z step of 0", kPocket, nothing, {{IDC_SETUP_Z_STEP, "0"}}, "Z step must be at least 0.0001.",
       IDC_SETUP_Z_STEP},
      {"a Z step of 0 for Engrave", kEngrave, nothing, {{IDC_SETUP_Z_STEP, "0.00001"}},
       "Z step must be at least 0.0001.", IDC_SETUP_Z_STEP},
      {"a Pocket stepover wider than the tool", kPocket, nothing, {{IDC_SETUP_XY_STEP, "0.26"}},
       "XY step must not be larger than the tool diameter.", IDC_SETUP_XY_STEP},
      {"a Pocket stepover of the tool's diameter", kPocket, nothing, {{IDC_SETUP_XY_STEP, "-0.25"}}, "", 0},
      {"a Face stepover wider than the tool", kFace, nothing, {{IDC_SETUP_XY_STEP, "0.3"}},
       "XY step must not be larger than the tool diameter.", IDC_SETUP_XY_STEP},
      {"a Face XY step of 0", kFace, nothing, {{IDC_SETUP_XY_STEP, "0"}}, "XY step must be at least 0.0001.",
       IDC_SETUP_XY_STEP},
      {"Contour passes wider than the tool", kContour, nothing, {{IDC_SETUP_XY_STEP, "0.3"}},
       "XY step must not be larger than the tool diameter.", IDC_SETUP_XY_STEP},
      {"Contour without multiple passes keeps any XY step", kContour, nothing,
       {{IDC_SETUP_XY_STEP, "0"}, {IDC_CONTOUR_MULTI_PASS, nullptr}}, "", 0},
      {"a peck depth of 0 for the peck cycle", kDrill, nothing, {{IDC_DRILL_PECK_DEPTH, "0"}},
       "Peck depth must be at least 0.0001.", IDC_DRILL_PECK_DEPTH},
      {"no peck depth needed to plunge", kDrill, nothing,
       {{IDC_DRILL_PECK_DEPTH, "0"}, {IDC_DRILL_PLUNGE_CYCLE, nullptr}}, "", 0},
      {"a Swept XY step of 0", kSwept, nothing, {{IDC_SETUP_XY_STEP, "0"}}, "XY step must be at least 0.0001.",
       IDC_SETUP_XY_STEP},
      {"a roughing Z step of 0", kSurfRev, nothing, {{IDC_SETUP_Z_STEP, "0"}}, "Z step must be at least 0.0001.",
       IDC_SETUP_Z_STEP},
      {"no Z step needed without roughing", kSurfRev, nothing, {{IDC_SETUP_Z_STEP, "0"}, {IDC_SURF_ROUGH, nullptr}},
       "", 0},
      // Values no machine can take, refused with the field named.
      {"a feed of 1e308", kPocket, nothing, {{IDC_SETUP_FEED, "1e308"}},
       "Feed must be at most 10000 inches per minute.", IDC_SETUP_FEED},
      {"a feed typed as 300 digits", kPocket, nothing, {{IDC_SETUP_FEED, kDigits300.c_str()}},
       "Feed must be at most 10000 inches per minute.", IDC_SETUP_FEED},
      {"a metric plunge too fast", kEngrave, metric, {{IDC_SETUP_PLUNGE, "300000"}},
       "Plunge must be at most 254000 millimeters per minute.", IDC_SETUP_PLUNGE},
      {"a Z Start of 1e308", kPocket, nothing, {{IDC_SETUP_Z_START, "1e308"}},
       "Z Start must be between -1000 and 1000 inches.", IDC_SETUP_Z_START},
      {"a Z Final of -1e308", kEngrave, nothing, {{IDC_SETUP_Z_FINAL, "-1e308"}},
       "Z Final must be between -1000 and 1000 inches.", IDC_SETUP_Z_FINAL},
      {"a Z Rapid of 1e308", kContour, nothing, {{IDC_SETUP_Z_RAPID, "1e308"}},
       "Z Rapid must be between -1000 and 1000 inches.", IDC_SETUP_Z_RAPID},
      {"a metric Z Rapid beyond the limit", kDrill, metric, {{IDC_SETUP_Z_RAPID, "25401"}},
       "Z Rapid must be between -25400 and 25400 millimeters.", IDC_SETUP_Z_RAPID},
      {"an RPM no spindle turns", kSwept, nothing, {{IDC_SETUP_RPM, "2000000"}}, "RPM must be at most 1000000.",
       IDC_SETUP_RPM},
      {"a negative RPM", kSurfRev, nothing, {{IDC_SETUP_RPM, "-50"}}, "RPM must be greater than 0.", IDC_SETUP_RPM},
      {"a Swept depth of 1e308", kSwept, nothing, {{IDC_SETUP_Z_START, "1e308"}},
       "Depth must be between -1000 and 1000 inches.", IDC_SETUP_Z_START},
      {"a centerline Z of -1e300", kSurfRev, nothing, {{IDC_SURF_Z, "-1e300"}},
       "Centerline Z must be between -1000 and 1000 inches.", IDC_SURF_Z},
      {"a Total Amt of 1e308", kContour, nothing, {{IDC_CONTOUR_TOTAL, "1e308"}},
       "Total Amt must be between -1000 and 1000 inches.", IDC_CONTOUR_TOTAL},
      {"a negative dwell", kDrill, nothing, {{IDC_DRILL_DWELL, "-1"}},
       "Dwell Time must be between 0 and 3600 seconds.", IDC_DRILL_DWELL},
      {"a disabled box is not used", kContour, nothing,
       {{IDC_CONTOUR_TOTAL, "1e308"}, {IDC_CONTOUR_MULTI_PASS, nullptr}}, "", 0},
      // Heights that make a wrong cut.
      {"Z Start at Z Final", kPocket, nothing, {{IDC_SETUP_Z_START, "-0.25"}}, "Z Final must be below Z Start.",
       IDC_SETUP_Z_FINAL},
      {"Z Final above Z Start", kDrill, nothing, {{IDC_SETUP_Z_FINAL, "0.2"}}, "Z Final must be below Z Start.",
       IDC_SETUP_Z_FINAL},
      {"a facing depth at Z Start", kFace, nothing, {{IDC_SETUP_Z_START, "-0.03"}}, "Z Final must be below Z Start.",
       IDC_SETUP_Z_FINAL},
      {"a Pocket Z Rapid below Z Start", kPocket, nothing,
       {{IDC_SETUP_Z_RAPID, "-2"}, {IDC_SETUP_Z_START, "0"}, {IDC_SETUP_Z_FINAL, "-1"}},
       "Z Rapid must not be below Z Start.", IDC_SETUP_Z_RAPID},
      {"a Face Z Rapid below Z Start", kFace, nothing, {{IDC_SETUP_Z_RAPID, "0"}}, "Z Rapid must not be below Z Start.",
       IDC_SETUP_Z_RAPID},
      {"a Contour Z Rapid below Z Start", kContour, nothing, {{IDC_SETUP_Z_RAPID, "0"}},
       "Z Rapid must not be below Z Start.", IDC_SETUP_Z_RAPID},
      {"a Drill Z Rapid below Z Start", kDrill, nothing, {{IDC_SETUP_Z_RAPID, "-0.1"}},
       "Z Rapid must not be below Z Start.", IDC_SETUP_Z_RAPID},
      {"a Swept Z Rapid below its Z Start", kSwept, nothing, {{IDC_SETUP_SWEPT_Z_START, "0.6"}},
       "Z Rapid must not be below Z Start.", IDC_SETUP_Z_RAPID},
      {"a Z Rapid at Z Start", kEngrave, nothing, {{IDC_SETUP_Z_RAPID, "0.01"}}, "", 0},
      {"a Face Z Start above the stock's top", kFace, nothing, {{IDC_SETUP_Z_RAPID, "1"}, {IDC_SETUP_Z_START, "0.6"}},
       "Z Start must not be above the top of the stock (Z 0.5).", IDC_SETUP_Z_START},
      {"a Face Z Start at the stock's top", kFace, nothing, {{IDC_SETUP_Z_START, "0.5"}}, "", 0},
  };
  // One case sets a tool's diameter to 0, so the table is saved here and put back before every
  // case.
  TOOL_REC tools[DOC_TOOL_SLOTS];
  std::copy(std::begin(doc->m_Tools), std::end(doc->m_Tools), tools);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    doc->m_TpData = sentinel();
    doc->m_Metric = 0;
    std::copy(std::begin(tools), std::end(tools), doc->m_Tools);
    c.prepare(*doc);
    // Taken after prepare, which may itself change the record, as with tool number 77. The
    // comparison then shows only what the dialog wrote.
    const std::string before = describe(doc->m_TpData);
    host.boxes.clear();
    const int result = run(c.kind, [&](Dialog& d) {
      for (auto [id, text] : c.typed) text ? d.user_type(id, text) : d.user_click(id);
      d.user_click(IDOK);
      // An accepted OK has already closed the dialog, so there is nothing left to check or to
      // cancel.
      if (!*c.message) return;
      EXPECT_FALSE(d.ended());
      EXPECT_EQ(d.focus(), c.focus);
      // The tool list can have the focus too and has no text to select. In an edit the whole text
      // is selected, so that typing replaces the refused value.
      if (d.control(c.focus)->kind() == platform::ControlKind::edit) {
        EXPECT_TRUE(d.control(c.focus)->all_selected());
      }
      // After a refusal the dialog is still open, and the script must close it for DoModal to
      // return.
      d.user_click(IDCANCEL);
    });
    if (*c.message) {
      EXPECT_EQ(result, IDCANCEL);
      // Exactly one message: OK stops at the first value it refuses and does not go on to the
      // others.
      ASSERT_EQ(host.boxes.size(), 1u);
      EXPECT_EQ(host.boxes[0].text, c.message);
      EXPECT_EQ(host.boxes[0].icon, platform::MbIcon::exclamation);
      EXPECT_EQ(describe(doc->m_TpData), before);
    } else {
      EXPECT_EQ(result, IDOK);
      EXPECT_TRUE(host.boxes.empty());
    }
  }
}

TEST_F(SetupDialogs, SpindleSpeedOutsideTheMachinesRangeIsRefused) {
  // Fractions on purpose: the message shows the limits cut to whole numbers, 99 and 10000, not
  // rounded to 100 and 10001.
  doc->m_Machine.min_rpm = 99.9;
  doc->m_Machine.max_rpm = 10000.7;
  const struct {
    const Kind& kind;
    // Swept and Surface of Revolution do not compare the speed with the machine's range, so both
    // 12000 and 50 pass there.
    bool checked;
  } cases[] = {{kPocket, true},  {kContour, true}, {kFace, true},   {kDrill, true},
               {kRuled, true},   {kEngrave, true}, {kSwept, false}, {kSurfRev, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind.name);
    // One speed above the range and one below it, so that both limits are tried.
    for (const char* rpm : {"12000", "50"}) {
      doc->m_TpData = sentinel();
      host.boxes.clear();
      const int result = run(c.kind, [&](Dialog& d) {
        d.user_type(IDC_SETUP_RPM, rpm);
        d.user_click(IDOK);
        if (!c.checked) return;
        EXPECT_FALSE(d.ended());
        EXPECT_EQ(d.focus(), IDC_SETUP_RPM);
        EXPECT_TRUE(d.control(IDC_SETUP_RPM)->all_selected());
        d.user_click(IDCANCEL);
      });
      if (c.checked) {
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0].text, "Spindle speed must be between 99 and 10000.");
        EXPECT_EQ(host.boxes[0].caption, "quenvarCAM Milling");
        EXPECT_EQ(describe(doc->m_TpData), describe(sentinel()));
      } else {
        EXPECT_EQ(result, IDOK);
        EXPECT_TRUE(host.boxes.empty());
      }
    }
  }
}

TEST_F(SetupDialogs, ZFinishDeeperThanTheCutAsksFirst) {
  // Z Start 0, Z Final -0.05, Z finish amount 0.1: asked; No returns to the amount.
  for (const Kind* kind : {&kPocket, &kContour, &kFace}) {
    SCOPED_TRACE(kind->name);
    for (int answer : {platform::MB_NO_RESULT, platform::MB_YES_RESULT}) {
      doc->m_TpData = sentinel();
      // The sentinel has the Z finish off, and an unchecked finish is not asked about.
      doc->m_TpData.z_finish = 1;
      host.boxes.clear();
      // The answer is queued before the dialog runs, because the question appears inside the click
      // on OK.
      host.answer_box(answer);
      const int result = run(*kind, [&](Dialog& d) {
        d.user_type(IDC_SETUP_Z_START, "0");
        d.user_type(IDC_SETUP_Z_FINAL, "-0.05");
        // The sign does not count in the comparison: 0.1 is more than the depth of 0 - (-0.05) =
        // 0.05. After Yes the value is still stored as typed, -0.1.
        d.user_type(IDC_SETUP_Z_FINISH_AMT, "-0.1");
        d.user_click(IDOK);
        // Yes has closed the dialog with OK, so the script ends here.
        if (answer == platform::MB_YES_RESULT) return;
        EXPECT_FALSE(d.ended());
        EXPECT_EQ(d.focus(), IDC_SETUP_Z_FINISH_AMT);
        EXPECT_TRUE(d.control(IDC_SETUP_Z_FINISH_AMT)->all_selected());
        d.user_click(IDCANCEL);
      });
      ASSERT_EQ(host.boxes.size(), 1u);
      EXPECT_EQ(host.boxes[0].text,
                "The Z finish amount is greater than the depth of the cut.  Do you want to proceed anyway ?");
      EXPECT_EQ(host.boxes[0].buttons, platform::MbButtons::yes_no);
      EXPECT_EQ(result, answer == platform::MB_YES_RESULT ? IDOK : IDCANCEL);
      // After No the script cancels, and the record keeps the sentinel's 0.012.
      EXPECT_DOUBLE_EQ(doc->m_TpData.z_finish_amt, answer == platform::MB_YES_RESULT ? -0.1 : 0.012);
    }
  }
  // The order of the two checks: Pocket asks about the spindle first, Contour last.
  for (const Kind* kind : {&kPocket, &kContour}) {
    doc->m_TpData = sentinel();
    doc->m_TpData.z_finish = 1;
    host.boxes.clear();
    // Contour must get past the finish question to reach the spindle check, so it needs a Yes.
    // Pocket is refused for its speed before any question comes up.
    if (kind == &kContour) host.answer_box(platform::MB_YES_RESULT);
    run(*kind, [&](Dialog& d) {
      d.user_type(IDC_SETUP_RPM, "12000");
      // More than the sentinel's cut, which runs from 0.01 down to -0.25 and is 0.26 deep.
      d.user_type(IDC_SETUP_Z_FINISH_AMT, "1");
      d.user_click(IDOK);
      d.user_click(IDCANCEL);
    });
    // Two boxes for Contour, the question and then the refusal; one for Pocket, the refusal alone.
    // The last box is the same for both.
    ASSERT_EQ(host.boxes.size(), kind == &kContour ? 2u : 1u) << kind->name;
    EXPECT_EQ(host.boxes.back().text, "Spindle speed must be between 100 and 10000.");
  }
}

TEST_F(SetupDialogs, AnUncheckedFinishHasNoAmount) {
  // The Z amount is kept (the surface operations share it) but neither asked about nor
  // checked; an XY amount is stored as 0, so that no allowance stays on the walls.
  for (const Kind* kind : {&kPocket, &kContour, &kFace}) {
    SCOPED_TRACE(kind->name);
    // Facing has no XY finish row, so its OK must leave xy_finish_amt as it was.
    const bool xy_row = kind != &kFace;
    doc->m_TpData = sentinel();
    doc->m_TpData.initial_depth = 0;
    // Both depths are set because Facing cuts to facing_depth and the other two to final_depth.
    // The amount of 0.1 exceeds the 0.05 deep cut, so a checked finish would bring up the
    // question.
    doc->m_TpData.final_depth = doc->m_TpData.facing_depth = -0.05;
    doc->m_TpData.z_finish_amt = 0.1;
    host.boxes.clear();
    EXPECT_EQ(run(*kind,
                  [&](Dialog& d) {
                    EXPECT_FALSE(d.control(IDC_SETUP_Z_FINISH_AMT)->enabled());
                    // Switched on and off again: the amount's box must follow the check box both
                    // ways, and the finish ends unchecked as it began.
                    d.user_click(IDC_SETUP_Z_FINISH);
                    EXPECT_TRUE(d.control(IDC_SETUP_Z_FINISH_AMT)->enabled());
                    d.user_click(IDC_SETUP_Z_FINISH);
                    EXPECT_FALSE(d.control(IDC_SETUP_Z_FINISH_AMT)->enabled());
                    if (xy_row) {
                      EXPECT_TRUE(d.control(IDC_SETUP_XY_FINISH_AMT)->enabled());
                      d.user_click(IDC_SETUP_XY_FINISH);
                      EXPECT_FALSE(d.control(IDC_SETUP_XY_FINISH_AMT)->enabled());
                    }
                    d.user_click(IDOK);
                  }),
              IDOK);
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(doc->m_TpData.z_finish, 0);
    EXPECT_DOUBLE_EQ(doc->m_TpData.z_finish_amt, 0.1);
    EXPECT_DOUBLE_EQ(doc->m_TpData.xy_finish_amt, xy_row ? 0 : sentinel().xy_finish_amt);
  }
}

TEST_F(SetupDialogs, ContourSaysWhenItsMultiplePassesMakeOne) {
  // Tool 3: radius 0.125; the sentinel's XY finish amount 0.011. Passes run from Total Amt
  // in to the radius plus the amount of a checked finish.
  struct Case {
    const char* what;
    const char* total;
    bool uncheck_finish, uncheck_multi;
    // The limit is 0.125 + 0.011 = 0.136 with the finish and 0.125 without it. So 0.13 is asked
    // about with the finish and accepted without it, and 0.125 without it is still asked about,
    // because Total Amt has to be larger than the limit.
    bool asked;
  } cases[] = {
      {"Total Amt inside radius and finish", "0.13", false, false, true},
      {"Total Amt at the radius without a finish", "0.125", true, false, true},
      {"Total Amt beyond the radius without a finish", "0.13", true, false, false},
      {"Total Amt beyond radius and finish", "0.3", false, false, false},
      {"no multiple passes", "0.1", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int answer : {platform::MB_NO_RESULT, platform::MB_YES_RESULT}) {
      doc->m_TpData = sentinel();
      host.boxes.clear();
      // Queued only where a question is expected; otherwise the unused answer would wait for a
      // later box.
      if (c.asked) host.answer_box(answer);
      const int result = run(kContour, [&](Dialog& d) {
        d.user_type(IDC_CONTOUR_TOTAL, c.total);
        if (c.uncheck_finish) d.user_click(IDC_SETUP_XY_FINISH);
        if (c.uncheck_multi) d.user_click(IDC_CONTOUR_MULTI_PASS);
        d.user_click(IDOK);
        // The dialog has ended if no question came or the answer was Yes. What follows applies to
        // No, which returns to the Total Amt edit.
        if (d.ended()) return;
        EXPECT_EQ(d.focus(), IDC_CONTOUR_TOTAL);
        EXPECT_TRUE(d.control(IDC_CONTOUR_TOTAL)->all_selected());
        d.user_click(IDCANCEL);
      });
      if (!c.asked) {
        EXPECT_EQ(result, IDOK);
        EXPECT_TRUE(host.boxes.empty());
        // Without a question the answer makes no difference, so a second round would repeat the
        // first.
        break;
      }
      ASSERT_EQ(host.boxes.size(), 1u);
      EXPECT_EQ(host.boxes[0].text,
                "Total Amt is not larger than the tool radius plus the XY finish amount: the contour is cut in one "
                "pass.  Do you want to proceed anyway ?");
      EXPECT_EQ(host.boxes[0].buttons, platform::MbButtons::yes_no);
      EXPECT_EQ(result, answer == platform::MB_YES_RESULT ? IDOK : IDCANCEL);
    }
  }
}

// --- the dialogs' own controls ---------------------------------------------------------------------------
TEST_F(SetupDialogs, PocketShowsTheAngleOfTheChosenMethodOnly) {
  // Spiral uses no angle, so its case expects the sentinel's 30 to stay although both angles are
  // typed.
  struct Case {
    int radio;
    bool zigzag_angle, transverse_angle;
    int flavor;
    double angle;  // stored on OK after typing 45 and 60 where they show
  } cases[] = {{IDC_POCKET_SPIRAL, false, false, POCKET_SPIRAL, 30},
               {IDC_SETUP_ZIGZAG, true, false, POCKET_ZIGZAG, 45},
               {IDC_POCKET_TRANSVERSE, false, true, POCKET_TRANSVERSE, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radio);
    doc->m_TpData = sentinel();
    // Starts from another method than the one clicked, so that the click really has to change
    // something.
    doc->m_TpData.tp_flavor = c.radio == IDC_SETUP_ZIGZAG ? POCKET_SPIRAL : POCKET_ZIGZAG;
    run(kPocket, [&](Dialog& d) {
      d.user_click(c.radio);
      EXPECT_EQ(d.GetCheckedRadioButton(IDC_POCKET_SPIRAL, IDC_SETUP_ZIGZAG), c.radio);
      EXPECT_EQ(d.control(IDC_POCKET_ZIGZAG_ANGLE)->shown(), c.zigzag_angle);
      EXPECT_EQ(d.control(IDC_POCKET_ZIGZAG_ANGLE_LABEL)->shown(), c.zigzag_angle);
      EXPECT_EQ(d.control(IDC_POCKET_TRANSVERSE_ANGLE)->shown(), c.transverse_angle);
      EXPECT_EQ(d.control(IDC_POCKET_TRANSVERSE_ANGLE_LABEL)->shown(), c.transverse_angle);
      // Both edits are filled in every case, shown or hidden. OK must take the one belonging to
      // the chosen method and ignore the other.
      d.user_type(IDC_POCKET_ZIGZAG_ANGLE, "45");
      d.user_type(IDC_POCKET_TRANSVERSE_ANGLE, "60");
      d.user_click(IDOK);
    });
    EXPECT_EQ(doc->m_TpData.tp_flavor, c.flavor);
    EXPECT_DOUBLE_EQ(doc->m_TpData.pocket_angle, c.angle);
  }
  // A method outside 1-3 opens as Zigzag and is set to it; the caption follows the record's type.
  doc->m_TpData = sentinel();
  doc->m_TpData.tp_flavor = 7;
  doc->m_TpData.tp_type = OP_FACE;
  // Just under 30, to show that the angle is rounded for the whole-number edit and not cut to 29.
  doc->m_TpData.pocket_angle = 29.9999999;
  run(kPocket, [&](Dialog& d) {
    EXPECT_EQ(d.caption(), "Setup: Face");
    EXPECT_EQ(d.GetCheckedRadioButton(IDC_POCKET_SPIRAL, IDC_SETUP_ZIGZAG), IDC_SETUP_ZIGZAG);
    EXPECT_EQ(d.GetDlgItemText(IDC_POCKET_ZIGZAG_ANGLE), "30");
    d.user_click(IDCANCEL);
  });
  // The method is corrected in the record when the dialog opens, so it stays at Zigzag even though
  // the dialog was cancelled.
  EXPECT_EQ(doc->m_TpData.tp_flavor, POCKET_ZIGZAG);
}

TEST_F(SetupDialogs, ContourEnablesItsRoughingControlsWithMultiplePasses) {
  const int roughing[] = {IDC_CONTOUR_TOTAL, IDC_SETUP_ZIGZAG, IDC_SETUP_XY_STEP};
  // Opens once with multiple passes off and once with them on. A single click must then turn the
  // three controls to the opposite state.
  for (int multi : {0, 1}) {
    doc->m_TpData = sentinel();
    doc->m_TpData.multi_pass = multi;
    run(kContour, [&](Dialog& d) {
      for (int id : roughing) EXPECT_EQ(d.control(id)->enabled(), multi == 1) << id;
      // The check box reads the controls before it enables.
      d.user_type(IDC_CONTOUR_TOTAL, "0.7");
      d.user_click(IDC_CONTOUR_MULTI_PASS);
      for (int id : roughing) EXPECT_EQ(d.control(id)->enabled(), multi == 0) << id;
      d.user_click(IDCANCEL);
    });
  }
}

TEST_F(SetupDialogs, DrillChecksTheRadioOfItsCycleAndKeepsAnUnknownOne) {
  const int radios[] = {IDC_DRILL_PLUNGE_CYCLE, IDC_DRILL_PECK_CYCLE, IDC_DRILL_CANNED_CYCLE};
  // 0, 1 and 2 each check one radio, the last of them hidden. 5 and -1 check none, and OK must
  // then write the old number back instead of choosing a cycle.
  for (int cycle : {0, 1, 2, 5, -1}) {
    SCOPED_TRACE(cycle);
    doc->m_TpData = sentinel();
    doc->m_TpData.drill_cycle = cycle;
    run(kDrill, [&](Dialog& d) {
      for (int i = 0; i < 3; ++i) EXPECT_EQ(d.IsDlgButtonChecked(radios[i]), i == cycle ? 1 : 0);
      EXPECT_FALSE(d.control(IDC_DRILL_CANNED_CYCLE)->shown());
      // The Drill dialog has no feed edit at all, so the lookup gives null.
      EXPECT_FALSE(d.control(IDC_SETUP_FEED));
      d.user_click(IDOK);
    });
    EXPECT_EQ(doc->m_TpData.drill_cycle, cycle);
    // The feed has no control: it keeps its value and is written all the same.
    EXPECT_DOUBLE_EQ(doc->m_TpData.linear_rate, sentinel().linear_rate);
  }
}

TEST_F(SetupDialogs, SurfaceOfRevolutionMovesTheCenterlineLiveAndGivesItBackOnCancel) {
  // Reads the centerline from the document, not from the dialog or the record, to show what has
  // been applied while the dialog is still open. The inner check fails if the document has none.
  auto centerline = [&] {
    CENTERLINE_REC c{};
    EXPECT_EQ(doc->GetCenterline(&c), 1);
    return c;
  };
  // Counts the centerline hints since view.hints was last cleared, so the expected number grows by
  // one with each change applied.
  auto hints16 = [&] { return std::count(view.hints.begin(), view.hints.end(), HINT_CENTERLINE); };
  doc->SetCenterline(1, 2, 0.5, 0);
  // The committed position, (1, 2, 0.5) along axis 0, is the one Cancel has to bring back. The
  // hints of this preparation are cleared before the dialog opens.
  doc->CommitCenterline();
  view.hints.clear();
  run(kSurfRev, [&](Dialog& d) {
    // Applied on opening.
    EXPECT_EQ(hints16(), 1);
    EXPECT_EQ(d.GetDlgItemText(IDC_SURF_Y), "2.0");
    // An axis radio applies the members, not the edits, and enables the edit across the axis.
    d.user_type(IDC_SURF_Y, "3");
    // The 3 typed just before stays in the edit without being applied: the document changes its
    // axis to 1 but keeps Y at 2.
    d.user_click(IDC_SURF_Y_AXIS);
    EXPECT_TRUE(d.control(IDC_SURF_X)->enabled());
    EXPECT_FALSE(d.control(IDC_SURF_Y)->enabled());
    EXPECT_EQ(hints16(), 2);
    EXPECT_DOUBLE_EQ(centerline().point.y, 2);
    EXPECT_EQ(centerline().axis, 1);
    // Show reads the edits.
    d.user_type(IDC_SURF_X, "4");
    // Show takes over all the edits, so the 3 typed earlier for Y arrives now together with the 4
    // for X, even though the Y edit is disabled.
    d.user_click(IDC_SURF_SHOW);
    EXPECT_DOUBLE_EQ(centerline().point.x, 4);
    EXPECT_DOUBLE_EQ(centerline().point.y, 3);
    d.user_click(IDC_SURF_CONCAVE);
    EXPECT_EQ(d.GetCheckedRadioButton(IDC_SURF_CONCAVE, IDC_SURF_CONVEX), IDC_SURF_CONCAVE);
    d.user_click(IDCANCEL);
  });
  CENTERLINE_REC back = centerline();
  EXPECT_DOUBLE_EQ(back.point.x, 1);
  EXPECT_DOUBLE_EQ(back.point.y, 2);
  EXPECT_DOUBLE_EQ(back.point.z, 0.5);
  EXPECT_EQ(back.axis, 0);
  // The moves went to the document's centerline only; the operation's record was not touched
  // before Cancel.
  EXPECT_EQ(describe(doc->m_TpData), describe(sentinel()));

  // Without a centerline in the document the record's is shown; OK stores and applies it.
  doc->m_Centerline.valid = 0;
  // The record's centerline is itself marked not valid, yet its position and axis are still what
  // the dialog shows when the document has none.
  doc->m_TpData.centerline = CENTERLINE_REC{PT3{7, 8, 9}, 1, 0};
  run(kSurfRev, [&](Dialog& d) {
    EXPECT_EQ(d.GetDlgItemText(IDC_SURF_X), "7.0");
    EXPECT_EQ(d.IsDlgButtonChecked(IDC_SURF_Y_AXIS), 1);
    d.user_type(IDC_SURF_Z, "-1");
    d.user_click(IDOK);
  });
  const CENTERLINE_REC want{PT3{7, 8, -1}, 1, 1};
  // OK has to leave the same line in both places, the operation's record and the document, with
  // valid now 1.
  for (const CENTERLINE_REC& c : {doc->m_TpData.centerline, centerline()}) {
    EXPECT_DOUBLE_EQ(c.point.x, want.point.x);
    EXPECT_DOUBLE_EQ(c.point.y, want.point.y);
    EXPECT_DOUBLE_EQ(c.point.z, want.point.z);
    EXPECT_EQ(c.axis, want.axis);
    EXPECT_EQ(c.valid, 1);
  }
}

}  // namespace
