// Go! end to end, as a user runs a job: a sample drawing imported, geometry picked by clicks
// on the CAM view, the operation's parameters set in its dialog, Go! and the answer to
// "Accept Tool Path ?"; the program written through the shipped post runs in a real
// RS274/NGC interpreter and is cut by the cutting check. Also the failure reasons of Go!
// and the Modify commands' effects on the groups and the modified flag.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/cut_check.h"
#include "tests/ui_view/go_fixture.h"

namespace {

using gofix::GoFixture;

constexpr double kQuarter = 0.41421356237309503;  // bulge of a 90-degree arc

CutLoop rounded_rect(double x0, double y0, double x1, double y1, double r) {
  return {{{{x0 + r, y0}, 0},
           {{x1 - r, y0}, kQuarter},
           {{x1, y0 + r}, 0},
           {{x1, y1 - r}, kQuarter},
           {{x1 - r, y1}, 0},
           {{x0 + r, y1}, kQuarter},
           {{x0, y1 - r}, 0},
           {{x0, y0 + r}, kQuarter}}};
}

const TP_PATH* path_of(const ENTITY* e) { return static_cast<const TP_PATH*>(e->data); }

TEST_F(GoFixture, PocketAroundAnIslandFromClicksToAnNcProgramThatCutsTheFloor) {
  open_sample("plate.dxf", MODE_POCKET);
  // The rounded pocket and its round island, each chained whole by one click.
  const std::vector<ENTITY*> pockets = layer_curves("POCKETS");
  const std::vector<ENTITY*> islands = layer_curves("ISLANDS");
  ASSERT_EQ(pockets.size(), 13u);
  click(PT3{1.75, 0.5, 0});
  click(PT3{1.75, 2.4, 0}, MK_SHIFT);
  EXPECT_EQ(std::count_if(pockets.begin(), pockets.end(), viewfix::selected), 8);
  EXPECT_EQ(std::count_if(islands.begin(), islands.end(), viewfix::selected), 1);

  platform::CmdUI go_ui;
  go_ui.id = ID_GO;
  view->Router().update(go_ui);
  EXPECT_FALSE(go_ui.enabled);  // no parameters yet
  set_parameters(3, {{IDC_SETUP_Z_START, "0"}, {IDC_SETUP_Z_FINAL, "-0.2"}, {IDC_SETUP_Z_STEP, "0.1"},
                     {IDC_SETUP_XY_STEP, "0.15"}});
  view->Router().update(go_ui);
  EXPECT_TRUE(go_ui.enabled);

  const auto asked = go(platform::IDYES);
  EXPECT_EQ(asked.first, "Operation: Pocket 1");
  EXPECT_EQ(asked.second, "Accept Tool Path ?");
  EXPECT_GE(host.max_wait_depth, 1);
  EXPECT_EQ(host.wait_depth, 0);
  const std::vector<ENTITY*> paths = tool_paths();
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0]->layer, 'A');
  EXPECT_EQ(paths[0]->color, 12);
  EXPECT_EQ(doc->m_OpCounters[MODE_POCKET], 1);
  EXPECT_EQ(doc->m_ToolPathCount, 1);
  EXPECT_TRUE(doc->IsModified());
  const TP_PATH* path = path_of(paths[0]);
  EXPECT_STREQ(tp_path_name(path), "Pocket 1");
  for (int code : {TPE_RAPID, TPE_PLUNGE, TPE_RPLUNGE, TPE_RETRACT}) EXPECT_FALSE(tp_path_is_visible(path, code));

  const std::string nc = save_nc("pocket", path);
  EXPECT_EQ(rs274(nc), 0);
  CutFloorInput input;
  input.region = {rounded_rect(0.5, 0.5, 3, 3.5, 0.25), cut_loop_circle({1.75, 2}, 0.4)};
  input.floor_z = -0.2;
  input.tool_radius = 0.125;
  CutFloorResult res;
  ASSERT_TRUE(cut_check_floor(input, path->lists, &res)) << res.error;
  EXPECT_TRUE(cut_floor_clean(res, 0.05, 0.001)) << cut_floor_text(res);
}

TEST_F(GoFixture, GoAnsweredNoLeavesNothingAndTheNextPathTakesTheNextLetter) {
  open_sample("plate.dxf", MODE_POCKET);
  click(PT3{4.5, 3.65, 0});  // the round pocket
  set_parameters(3, {{IDC_SETUP_Z_FINAL, "-0.1"}, {IDC_SETUP_Z_STEP, "0.1"}});
  doc->SetModifiedFlag(0);
  go(platform::IDNO);
  EXPECT_TRUE(tool_paths().empty());
  EXPECT_EQ(doc->m_OpCounters[MODE_POCKET], 0);
  EXPECT_EQ(doc->m_ToolPathCount, 0);
  EXPECT_FALSE(doc->IsModified());
  const auto asked = go(platform::IDYES);
  EXPECT_EQ(asked.first, "Operation: Pocket 1");
  ASSERT_EQ(tool_paths().size(), 1u);
  EXPECT_EQ(tool_paths()[0]->layer, 'B');
  EXPECT_EQ(doc->m_OpCounters[MODE_POCKET], 1);
}

}  // namespace
