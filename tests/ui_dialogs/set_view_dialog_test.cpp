// The Set View dialog headless: scroll actions, presets and zooms reach the active CAM view
// at once as its private messages, the bars follow the angles, OK hands back the final
// angles, and the axis preview's geometry.
#include "ui/dialogs/set_view_dialog.h"

#include <gtest/gtest.h>

#include <vector>

#include "resources/ids.h"
#include "tests/ui_dialogs/draw_log.h"
#include "tests/ui_dialogs/job_fixture.h"

namespace {

using platform::Dialog;
using platform::IDCANCEL;
using platform::IDOK;

// Plain ints with a defaulted comparison, so that expected messages can be written as short lists
// and compared as vectors.
struct Msg {
  unsigned msg;
  int w, l;
  bool operator==(const Msg&) const = default;
};

struct SetViewDialog : jobfix::JobFixture {
  // Returns the messages since the last call and empties the view's list. A call whose result is
  // ignored therefore discards what has gathered so far.
  std::vector<Msg> sent() {
    std::vector<Msg> out;
    for (const auto& m : view.messages)
      out.push_back(Msg{m.msg, static_cast<int>(static_cast<intptr_t>(m.w)), static_cast<int>(m.l)});
    view.messages.clear();
    return out;
  }
};

TEST_F(SetViewDialog, ScrollActionsStepSnapAndClampTheAnglesAndRotateTheView) {
  struct Step {
    int bar, code, thumb;
    int elevation, azimuth;  // after the action
  };
  constexpr int E = IDC_VIEW_ELEVATION, A = IDC_VIEW_AZIMUTH;
  // The steps build on each other. The elevation bar stands at 90 minus the angle and the azimuth
  // bar at minus the angle. A line moves 5; a page moves 30 on the elevation bar and 45 on the
  // azimuth bar. Thumb positions are cut toward zero to a multiple of 5: 12 gives 10, so azimuth
  // -10, and -179 gives -175, so azimuth 175.
  const Step steps[] = {
      {E, platform::SB_LINEDOWN, 0, 40, 45},     // position 45 -> 50
      {E, platform::SB_LINEUP, 0, 45, 45},
      {E, platform::SB_PAGEDOWN, 0, 15, 45},     // 75
      {E, platform::SB_PAGEDOWN, 0, 0, 45},      // kept at 90
      {E, platform::SB_THUMBTRACK, 33, 60, 45},  // down to 30
      {E, platform::SB_PAGEUP, 0, 90, 45},       // kept at 0
      {A, platform::SB_THUMBTRACK, -7, 90, 5},   // toward zero: -5
      {A, platform::SB_THUMBPOSITION, 12, 90, -10},
      {A, platform::SB_LINEDOWN, 0, 90, -15},
      {A, platform::SB_PAGEUP, 0, 90, 30},       // -30
      {A, platform::SB_THUMBTRACK, -179, 90, 175},
      {A, platform::SB_PAGEUP, 0, 90, 180},      // kept at -180
      {A, platform::SB_LINEUP, 0, 90, 180},
  };
  CSetView dlg;
  dlg.m_Elevation = 45;
  dlg.m_Azimuth = 45;
  run(dlg, [&](Dialog& d) {
    EXPECT_EQ(d.control(E)->scroll_min(), 0);
    EXPECT_EQ(d.control(E)->scroll_max(), 90);
    EXPECT_EQ(d.control(A)->scroll_min(), -180);
    EXPECT_EQ(d.control(A)->scroll_max(), 180);
    EXPECT_EQ(d.control(E)->scroll_pos(), 45);
    EXPECT_EQ(d.control(A)->scroll_pos(), -45);
    // Throws away what opening the dialog may have sent, so that the first step is compared with
    // its own message alone.
    sent();
    for (const Step& s : steps) {
      SCOPED_TRACE(testing::Message() << "bar " << s.bar << " code " << s.code << " thumb " << s.thumb);
      d.scroll_action(s.bar, s.code, s.thumb);
      EXPECT_EQ(dlg.m_Elevation, s.elevation);
      EXPECT_EQ(dlg.m_Azimuth, s.azimuth);
      EXPECT_EQ(d.control(E)->scroll_pos(), 90 - s.elevation);
      EXPECT_EQ(d.control(A)->scroll_pos(), -s.azimuth);
      // One rotate message per action, even when the angle is already at its end and does not
      // change, as in the last step.
      EXPECT_EQ(sent(), (std::vector<Msg>{{WMU_ROTATE, s.elevation, s.azimuth}}));
    }
    // The end of scrolling finishes the view's redraw and moves nothing.
    d.scroll_action(E, platform::SB_ENDSCROLL, 0);
    d.scroll_action(A, platform::SB_ENDSCROLL, 0);
    EXPECT_EQ(sent(), (std::vector<Msg>{{WMU_FINISH_REDRAW, 0, 0}, {WMU_FINISH_REDRAW, 0, 0}}));
    EXPECT_EQ(dlg.m_Azimuth, 180);
    d.user_click(IDCANCEL);
  });
}

TEST_F(SetViewDialog, PresetsAndZoomsAreSentAtOnceAndOkHandsBackTheAngles) {
  struct Case {
    int button;
    std::vector<Msg> want;
    int elevation_pos, azimuth_pos;
  };
  // Order matters: a zoom leaves the bars where the preset before it put them, here at 0 and -180
  // from Back. Isometric comes last because its 45 and 45 are what OK must hand back.
  const Case cases[] = {
      {IDC_VIEW_TOP, {{WMU_SET_VIEW, 0, 0}}, 90, 0},
      {IDC_VIEW_FRONT, {{WMU_SET_VIEW, 90, 0}}, 0, 0},
      {IDC_VIEW_RIGHT, {{WMU_SET_VIEW, 90, 90}}, 0, -90},
      {IDC_VIEW_LEFT, {{WMU_SET_VIEW, 90, 270}}, 0, -180},  // sent unchanged; the bar stops at its end
      {IDC_VIEW_BACK, {{WMU_SET_VIEW, 90, 180}}, 0, -180},
      {IDC_VIEW_ZOOM_IN, {{WMU_ZOOM_IN, 0, 0}}, 0, -180},
      {IDC_VIEW_ZOOM_OUT, {{WMU_ZOOM_OUT, 0, 0}}, 0, -180},
      {IDC_VIEW_ZOOM_ALL, {{WMU_ZOOM_ALL, 0, 0}}, 0, -180},
      {IDC_VIEW_ISOMETRIC, {{WMU_SET_VIEW, 45, 45}}, 45, -45},
  };
  // Different from 45 and 45, so that the values after OK can only come from the dialog.
  int elevation = 30, azimuth = 10;
  // The script is handed to the host before Run is called, because Run returns only after the
  // dialog has closed.
  host.drive_dialog([&](Dialog* d) {
    sent();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.button);
      d->user_click(c.button);
      EXPECT_EQ(sent(), c.want);
      EXPECT_EQ(d->control(IDC_VIEW_ELEVATION)->scroll_pos(), c.elevation_pos);
      EXPECT_EQ(d->control(IDC_VIEW_AZIMUTH)->scroll_pos(), c.azimuth_pos);
    }
    d->user_click(IDOK);
  });
  EXPECT_EQ(CSetView::Run(&elevation, &azimuth), IDOK);
  EXPECT_EQ(elevation, 45);
  EXPECT_EQ(azimuth, 45);

  // Cancel leaves the caller's angles; without a CAM view nothing is sent anywhere.
  host.active = nullptr;
  host.drive_dialog([&](Dialog* d) {
    d->user_click(IDC_VIEW_TOP);
    d->user_click(IDCANCEL);
  });
  EXPECT_EQ(CSetView::Run(&elevation, &azimuth), IDCANCEL);
  EXPECT_EQ(elevation, 45);
  EXPECT_EQ(azimuth, 45);
  // Nothing has emptied this list since the last preset, so it also shows that OK in the first run
  // sent no message.
  EXPECT_TRUE(view.messages.empty());
}

TEST(AxisTriad, AxesEndWhereTheAnglesPutThem) {
  const platform::Rect client{0, 0, 100, 80};  // centre (50, 45), radius 35
  struct Case {
    double elevation, azimuth;
    platform::Point x, y, z;
  };
  // Offsets are cut to whole pixels before they are added to the centre. At 45 and 45, 35 * 0.7071
  // = 24.7 gives 24 and 35 * 0.5 = 17.5 gives 17, so X ends at (50 + 24, 45 + 17) = (74, 62), Y at
  // (74, 28) and Z at (50, 21).
  const Case cases[] = {
      {0, 0, {85, 45}, {50, 10}, {50, 45}},     // from above: Z shrinks to the centre
      {90, 0, {85, 45}, {50, 45}, {50, 10}},    // from the front: X and Y on the centre line
      {90, 90, {50, 45}, {85, 45}, {50, 10}},
      {45, 45, {74, 62}, {74, 28}, {50, 21}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.elevation << ", " << c.azimuth);
    const CAxisTriad t(client, c.elevation, c.azimuth);
    EXPECT_EQ(t.cx, 50);
    EXPECT_EQ(t.cy, 45);
    EXPECT_DOUBLE_EQ(t.radius, 35);
    EXPECT_EQ(t.x_end.x, c.x.x);
    EXPECT_EQ(t.x_end.y, c.x.y);
    EXPECT_EQ(t.y_end.x, c.y.x);
    EXPECT_EQ(t.y_end.y, c.y.y);
    EXPECT_EQ(t.z_end.x, c.z.x);
    EXPECT_EQ(t.z_end.y, c.z.y);
  }
  dlgtest::DrawLog log;
  CAxisTriad(client, 45, 45).Draw(log, client);
  const auto fills = log.of(dlgtest::DrawOp::FILL);
  // Stops the test here if the count is wrong, since the next line reads the first element.
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].color, 15);  // cleared to white
  std::vector<std::string> letters;
  for (const auto& t : log.of(dlgtest::DrawOp::TEXT)) {
    letters.push_back(t.text);
    EXPECT_EQ(t.color, 0);
  }
  EXPECT_EQ(letters, (std::vector<std::string>{"X", "Y", "Z"}));
}

}  // namespace
