// Go! end to end, as a user runs a job: a sample drawing imported, geometry picked by clicks
// on the CAM view, the operation's parameters set in its dialog, Go! and the answer to
// "Accept Tool Path ?"; the program written through the shipped post runs in a real
// RS274/NGC interpreter and is cut by the cutting check. Also the failure reasons of Go!
// and the Modify commands' effects on the groups and the modified flag.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/support/cut_check.h"
#include "tests/ui_view/go_fixture.h"

namespace {

using gofix::GoFixture;

constexpr double kQuarter = 0.41421356237309503;  // bulge of a 90-degree arc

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
  input.region = {cut_loop_rounded_rect(0.5, 0.5, 3, 3.5, 0.25), cut_loop_circle({1.75, 2}, 0.4)};
  input.floor_z = -0.2;
  input.tool_radius = 0.125;
  CutFloorResult res;
  ASSERT_TRUE(cut_check_floor(input, path->lists, &res)) << res.error;
  EXPECT_TRUE(cut_floor_clean(res, 0.05, 0.001)) << cut_floor_text(res);
}

// No, and Escape (or the close button), each leave nothing; a letter taken by a refused
// path is not used again.
TEST_F(GoFixture, GoAnsweredNoOrEscapeLeavesNothingAndTheNextPathTakesTheNextLetter) {
  open_sample("plate.dxf", MODE_POCKET);
  click(PT3{4.5, 3.65, 0});  // the round pocket
  set_parameters(3, {{IDC_SETUP_Z_FINAL, "-0.1"}, {IDC_SETUP_Z_STEP, "0.1"}});
  doc->SetModifiedFlag(0);
  const int answers[] = {platform::IDNO, 0};  // 0: Escape
  for (int answer : answers) {
    SCOPED_TRACE(answer);
    EXPECT_EQ(go(answer).first, "Operation: Pocket 1");
    EXPECT_TRUE(tool_paths().empty());
    EXPECT_EQ(doc->m_OpCounters[MODE_POCKET], 0);
    EXPECT_EQ(doc->m_ToolPathCount, 0);
    EXPECT_FALSE(doc->IsModified());
  }
  const auto asked = go(platform::IDYES);
  EXPECT_EQ(asked.first, "Operation: Pocket 1");
  ASSERT_EQ(tool_paths().size(), 1u);
  EXPECT_EQ(tool_paths()[0]->layer, 'C');
  EXPECT_EQ(doc->m_OpCounters[MODE_POCKET], 1);
}

TEST_F(GoFixture, ContourAroundThePartClickedAsOneChain) {
  open_sample("contour.dxf", MODE_CONTOUR);
  const std::vector<ENTITY*> part = layer_curves("PART");
  click(on(part[0]));
  const EDGE* chain = doc->GetEdge(EDGE_SLOT_CHAIN, 1);
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(dml_count(chain->entities), 7);
  set_parameters(3, {{IDC_SETUP_Z_START, "0"}, {IDC_SETUP_Z_FINAL, "-0.25"}, {IDC_SETUP_Z_STEP, "0.125"}});
  const TP_PATH* path = accept("Operation: Contour 1", "contour");
  ASSERT_NE(path, nullptr);
  // The view has made room for the path, which runs outside the part.
  BOX3 box;
  es_box_set_empty(&box);
  ASSERT_TRUE(es_class_of(&doc->m_Store, ENT_TOOLPATH)->extents(tool_paths()[0], &box));
  const viewfix::Margins room = viewfix::margins_of(box, view->Viewport().View());
  EXPECT_GE(std::min(room.across, room.down), 8) << room.across << " " << room.down;
  // The tool runs round the outside of the part and down to the depth, no deeper.
  CutFloorInput input;
  input.walls = 0;
  input.region = {cut_loop_rect(-0.5, -0.5, 4.5, 3.5)};
  input.keep = {{{{{0, 0}, 0}, {{4, 0}, 0}, {{4, 1}, 0}, {{1.5, 1}, -kQuarter}, {{1, 1.5}, 0}, {{1, 3}, 1}, {{0, 3}, 0}}}};
  input.floor_z = -0.25;
  input.tool_radius = 0.125;
  CutFloorResult res;
  ASSERT_TRUE(cut_check_floor(input, path->lists, &res)) << res.error;
  EXPECT_EQ(res.unsupported, 0);
  EXPECT_LE(res.gouge, 0.001) << cut_floor_text(res);
  EXPECT_LE(res.below_floor, 0.001) << cut_floor_text(res);
  EXPECT_EQ(res.rapids_in_material, 0) << cut_floor_text(res);
  EXPECT_NEAR(res.wall_clearance, 0, 0.002) << cut_floor_text(res);
  EXPECT_TRUE(cut_ends_retracted(res)) << cut_floor_text(res);
}

TEST_F(GoFixture, DrillTheClickedPoints) {
  open_sample("drill.dxf", MODE_DRILL);
  const std::vector<ENTITY*> row = layer_curves("ROW");
  ASSERT_EQ(row.size(), 4u);
  for (size_t i = 0; i < row.size(); ++i) {
    const auto* m = static_cast<const POINT_MARKER*>(row[i]->data);
    click(PT3{m->x, m->y, m->z}, i ? MK_SHIFT : 0);
  }
  EXPECT_TRUE(std::all_of(row.begin(), row.end(), viewfix::selected));
  set_parameters(3, {{IDC_SETUP_Z_START, "0"}, {IDC_SETUP_Z_FINAL, "-0.3"}});
  const TP_PATH* path = accept("Operation: Drill 1", "drill");
  ASSERT_NE(path, nullptr);
  CutFloorInput input;
  for (double x : {0.5, 1.5, 2.5, 3.5}) input.region.push_back(cut_loop_circle({x, 4}, 0.125));
  input.floor_z = -0.3;
  input.tool_radius = 0.125;
  input.cell = 0.01;
  CutFloorResult res;
  ASSERT_TRUE(cut_check_floor(input, path->lists, &res)) << res.error;
  EXPECT_TRUE(cut_floor_clean(res, 0.03, 0.001)) << cut_floor_text(res);
}

TEST_F(GoFixture, FaceTheStockWithoutPicking) {
  open_sample("plate.dxf", MODE_FACE);
  StockDim stock;
  doc->GetStock(&stock);
  set_parameters(5, {{IDC_SETUP_Z_START, "0"}, {IDC_SETUP_Z_FINAL, "-0.05"}, {IDC_SETUP_Z_STEP, "0.05"},
                     {IDC_SETUP_XY_STEP, "0.25"}});
  const TP_PATH* path = accept("Operation: Face 1", "face");
  ASSERT_NE(path, nullptr);
  CutFloorInput input;
  input.walls = 0;
  input.region = {cut_loop_rect(stock.x, stock.y, stock.x + stock.sx, stock.y + stock.sy)};
  input.floor_z = -0.05;
  input.tool_radius = 0.1875;
  CutFloorResult res;
  ASSERT_TRUE(cut_check_floor(input, path->lists, &res)) << res.error;
  EXPECT_TRUE(cut_floor_clean(res, 0.05, 0.001)) << cut_floor_text(res);
}

TEST_F(GoFixture, EngraveAlongTheClickedCircleWithTheToolOnTheLine) {
  open_sample("contour.dxf", MODE_ENGRAVE);
  click(PT3{3.5, 0.5, 0});  // the hole
  ASSERT_TRUE(viewfix::selected(layer_curves("HOLES")[0]));
  set_parameters(1, {{IDC_SETUP_Z_START, "0"}, {IDC_SETUP_Z_FINAL, "-0.02"}, {IDC_SETUP_Z_STEP, "0.02"}});
  const TP_PATH* path = accept("Operation: Engrave 1", "engrave");
  ASSERT_NE(path, nullptr);
  // The path keeps the document's parameters; the generator ran with the tool on the line.
  EXPECT_DOUBLE_EQ(path->op->data.tool_rad, 0.0625);
  // The groove: the circle widened by the tool on both sides.
  CutFloorInput input;
  input.region = {cut_loop_circle({3.25, 0.5}, 0.25 + 0.0625), cut_loop_circle({3.25, 0.5}, 0.25 - 0.0625)};
  input.floor_z = -0.02;
  input.tool_radius = 0.0625;
  input.cell = 0.005;
  CutFloorResult res;
  ASSERT_TRUE(cut_check_floor(input, path->lists, &res)) << res.error;
  EXPECT_TRUE(cut_floor_clean(res, 0.02, 0.001)) << cut_floor_text(res);
}

// --- failures -------------------------------------------------------------------------------------
TEST_F(GoFixture, EachFailureSaysWhyInOneBoxAndLeavesTheJobAsItWas) {
  struct Case {
    const char* file;
    int mode;
    std::function<void(GoFixture&)> pick;
    const char* reason;
  };
  auto none = [](GoFixture&) {};
  auto isometric = [](GoFixture& f) {
    ASSERT_TRUE(f.view->RouteCommand(ID_VIEW_ISOMETRIC));
    f.view->OnPaint();
  };
  const Case cases[] = {
      {"plate.dxf", MODE_POCKET, none, "Nothing selected, nothing to pocket."},
      {"plate.dxf", MODE_POCKET, [](GoFixture& f) { f.click(PT3{1.75, 0.5, 0}, MK_CONTROL); },
       "Unable to create valid region for pocketing, boundry must be closed."},
      {"plate.dxf", MODE_ENGRAVE, none, "Nothing selected, nothing to engrave."},
      {"contour.dxf", MODE_CONTOUR, none, "Chained geometry not selected. Select geometry and retry."},
      {"surface.dxf", MODE_CONTOUR,
       [&](GoFixture& f) {
         isometric(f);
         f.click(on(f.layer_curves("RULED_A")[0]));
       },
       "The selected geometry is in the wrong plane.  This operation accepts geometry in the XY plane only."},
      {"drill.dxf", MODE_DRILL, none,
       "No points are selected. Points must be selected before operation can be performed."},
      {"surface.dxf", MODE_SURFREV, none, "The Surface of Revolution operation requires a Chained geometry."},
      {"surface.dxf", MODE_RULED, [](GoFixture& f) { f.click(on(f.layer_curves("SWEEP_PATH")[0])); },
       "The Ruled Surface operation requires a Primary and a Secondary geometry."},
      {"surface.dxf", MODE_SWEPT, none, "The Swept Surface operation requires a Primary and a Secondary geometry."},
      {"surface.dxf", MODE_SWEPT,
       [&](GoFixture& f) {
         isometric(f);
         f.click(on(f.layer_curves("RULED_A")[0]));
         ASSERT_TRUE(f.view->RouteCommand(ID_SEL_PRIMARY));
         f.click(on(f.layer_curves("SWEEP_SECTION")[0]));
         ASSERT_TRUE(f.view->RouteCommand(ID_SEL_SECONDARY));
       },
       "The Primary geometry is in the wrong plane.  This operation accepts Primary geometry in the XY plane only."},
      {"plate.dxf", MODE_POCKET,
       [](GoFixture& f) {
         f.click(PT3{4.5, 0.45, 0});  // the slot, 0.6 wide
         f.set_parameters(8, {{IDC_SETUP_XY_STEP, "0.3"}});
       },
       "Region 1: nothing is left to clear after the tool offset."},
      // Steps a dialog refuses can still come from a stored job.
      {"plate.dxf", MODE_POCKET,
       [](GoFixture& f) {
         f.click(PT3{1.75, 0.5, 0});
         f.doc->m_TpData.z_stepsize = 0.00005;
       },
       "The Z step size is too small."},
      {"contour.dxf", MODE_CONTOUR,
       [](GoFixture& f) {
         f.click(on(f.layer_curves("PART")[0]));
         f.doc->m_TpData.multi_pass = 1;
         f.doc->m_TpData.xy_stepsize = 0;
       },
       "The XY step size too small."},
      {"drill.dxf", MODE_DRILL,
       [](GoFixture& f) {
         f.view->RouteCommand(ID_SELECT_ALL);
         f.doc->m_TpData.drill_cycle = 1;
         f.doc->m_TpData.z_stepsize = 0;
       },
       "Peck depth is too small."},
      // Heights that would cut wrong, as a stored job can hold them.
      {"plate.dxf", MODE_POCKET,
       [](GoFixture& f) {
         f.click(PT3{1.75, 0.5, 0});
         f.doc->m_TpData.rapid_depth = -2;
       },
       "Z Rapid lies below Z Start."},
      {"plate.dxf", MODE_POCKET,
       [](GoFixture& f) {
         f.click(PT3{1.75, 0.5, 0});
         f.doc->m_TpData.final_depth = 0.5;
       },
       "Z Final lies above Z Start."},
      {"plate.dxf", MODE_POCKET,
       [](GoFixture& f) {
         f.click(PT3{1.75, 0.5, 0});
         f.doc->m_TpData.z_stepsize = 0.0001;
         f.doc->m_TpData.final_depth = -10;
       },
       "The Z step size is too small: the job would take more than 10000 levels."},
      {"contour.dxf", MODE_CONTOUR,
       [](GoFixture& f) {
         f.click(on(f.layer_curves("PART")[0]));
         f.doc->m_TpData.rapid_depth = -1;
       },
       "Z Rapid lies below Z Start."},
      {"drill.dxf", MODE_DRILL,
       [](GoFixture& f) {
         f.view->RouteCommand(ID_SELECT_ALL);
         f.doc->m_TpData.rapid_depth = -1;
       },
       "Z Rapid lies below Z Start."},
      {"plate.dxf", MODE_ENGRAVE,
       [](GoFixture& f) {
         f.click(PT3{1.75, 0.5, 0});
         f.doc->m_TpData.rapid_depth = -1;
       },
       "Z Rapid lies below Z Start."},
      {"plate.dxf", MODE_FACE,
       [](GoFixture& f) {
         StockDim stock;
         f.doc->GetStock(&stock);
         stock.z -= stock.sz;  // the origin taken for the stock's bottom corner
         f.doc->SetStock(stock);
       },
       "Z Start lies above the top of the stock."},
      {"plate.dxf", MODE_FACE, [](GoFixture& f) { f.doc->m_TpData.facing_depth = f.doc->m_TpData.initial_depth; },
       "Z Final equals Z Start: there is nothing to face."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    restart();
    open_sample(c.file, c.mode);
    set_parameters(3, {{IDC_SETUP_Z_FINAL, "-0.1"}});  // a fresh job's Z Final is its Z Start
    c.pick(*this);
    doc->SetModifiedFlag(0);
    const int entities = es_count(&doc->m_Store), tag = doc->m_NextToolPathTag;
    host.boxes.clear();
    ASSERT_TRUE(view->RouteCommand(ID_GO));
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, std::string(c.reason) + "  Unable to create tool path.");
    EXPECT_EQ(host.boxes[0].caption, "Generate Tool Path");
    EXPECT_EQ(es_count(&doc->m_Store), entities);
    EXPECT_EQ(doc->m_NextToolPathTag, tag);
    EXPECT_EQ(doc->m_OpCounters[c.mode], 0);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(host.wait_depth, 0);
  }
}

TEST_F(GoFixture, AnUnknownOperationTypeEndsTheWaitCursorAndKeepsNothing) {
  open_sample("plate.dxf", MODE_POCKET);
  set_parameters(3, {{IDC_SETUP_Z_FINAL, "-0.1"}});
  doc->m_TpData.tp_type = 9;  // damaged parameters
  host.wait_begins = 0;
  ASSERT_TRUE(view->RouteCommand(ID_GO));
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "Quenvavw: MIllVRMK() unrecognized mode");
  EXPECT_EQ(host.boxes[0].caption, "DEVELOPMENT");
  EXPECT_EQ(host.wait_begins, 1);
  EXPECT_EQ(host.wait_depth, 0);
  EXPECT_TRUE(tool_paths().empty());
}

TEST_F(GoFixture, APocketRegionTheToolDoesNotFitIsNamedWithThePathOfTheOthers) {
  open_sample("plate.dxf", MODE_POCKET);
  click(PT3{4.5, 3.65, 0});               // the round pocket, 1.8 across
  click(PT3{4.5, 0.45, 0}, MK_SHIFT);     // the slot, 0.6 wide
  set_parameters(8, {{IDC_SETUP_Z_FINAL, "-0.1"}, {IDC_SETUP_Z_STEP, "0.1"}, {IDC_SETUP_XY_STEP, "0.3"}});
  host.boxes.clear();
  go(platform::IDYES);
  ASSERT_EQ(tool_paths().size(), 1u);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].caption, "Generate Tool Path");
  EXPECT_EQ(host.boxes[0].text, "Region 1: nothing is left to clear after the tool offset.");
  EXPECT_EQ(host.boxes[0].icon, platform::MbIcon::exclamation);
}

TEST_F(GoFixture, SweptDepthChangedInTheDialogMovesThePrimaryAndAnUnchangedOneLeavesIt) {
  open_sample("surface.dxf", MODE_SWEPT);
  ASSERT_TRUE(view->RouteCommand(ID_VIEW_ISOMETRIC));
  view->OnPaint();
  click(on(layer_curves("SWEEP_PATH")[0]));
  ASSERT_TRUE(view->RouteCommand(ID_SEL_PRIMARY));
  const EDGE* before = doc->GetEdge(EDGE_SLOT_PRIMARY, 1);
  set_parameters(3, {});
  EXPECT_EQ(doc->GetEdge(EDGE_SLOT_PRIMARY, 1), before);
  EXPECT_DOUBLE_EQ(doc->m_TpData.swept_depth, 0);
  set_parameters(3, {{IDC_SETUP_Z_START, "-0.4"}});
  const EDGE* moved = doc->GetEdge(EDGE_SLOT_PRIMARY, 1);
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(moved, before);
  EXPECT_DOUBLE_EQ(moved->z, -0.4);
  EXPECT_TRUE(moved->flags & EDGE_MOVED);
  // The drawing itself stays where it was.
  EXPECT_DOUBLE_EQ(on(layer_curves("SWEEP_PATH")[0]).z, 0);
}

// --- Modify -------------------------------------------------------------------------------------------
TEST_F(GoFixture, DeleteReleasesEveryGroupThatListedADeletedCurveAndMarksTheJobModified) {
  const std::vector<ENTITY*> a = viewfix::add_square(*doc, 0, 0, 10), b = viewfix::add_square(*doc, 20, 0, 10);
  viewfix::add_square(*doc, 0, 20, 10);
  open(MODE_RULED);
  host.active = view.get();
  view->OnPaint();
  click(mid(a[0]));
  ASSERT_TRUE(view->RouteCommand(ID_SEL_PRIMARY));
  click(mid(b[0]));
  ASSERT_TRUE(view->RouteCommand(ID_SEL_SECONDARY));
  ASSERT_TRUE(doc->GetEdge(EDGE_SLOT_PRIMARY, 1) && doc->GetEdge(EDGE_SLOT_SECONDARY, 1));
  click(PT3{5, 20, 0});  // the current chain
  doc->SetModifiedFlag(0);
  ASSERT_TRUE(view->RouteCommand(ID_SELECT_ALL));
  ASSERT_TRUE(view->RouteCommand(ID_EDIT_DELETE));
  for (int slot = 0; slot < DOC_EDGE_SLOTS; ++slot) EXPECT_EQ(doc->GetEdge(slot, 1), nullptr) << slot;
  EXPECT_EQ(es_count_matching(&doc->m_Store, ES_CLASS_CURVES, ES_ANY), 0);
  EXPECT_TRUE(doc->IsModified());
  view->OnPaint();  // draws the groups that are left: none
  // A group of curves that stay is kept.
  const std::vector<ENTITY*> c = viewfix::add_square(*doc, 0, 0, 10);
  const std::vector<ENTITY*> d = viewfix::add_square(*doc, 20, 0, 10);
  click(mid(c[0]));
  ASSERT_TRUE(view->RouteCommand(ID_SEL_PRIMARY));
  click(mid(d[0]), MK_CONTROL);
  ASSERT_TRUE(view->RouteCommand(ID_SEL_SECONDARY));
  click(mid(d[1]));
  ASSERT_TRUE(view->RouteCommand(ID_EDIT_DELETE));
  EXPECT_NE(doc->GetEdge(EDGE_SLOT_PRIMARY, 1), nullptr);
  EXPECT_EQ(doc->GetEdge(EDGE_SLOT_SECONDARY, 1), nullptr);
}

TEST_F(GoFixture, WrapAndUnwrapFoldTheCurrentChainAndMarkTheJobModified) {
  // An open chain in the strip in front of the stock (0, 0, 0)-(3, 2, 1).
  ENTITY* along = viewfix::add_line(*doc, PT3{0.5, -0.5, 0}, PT3{1.5, -0.5, 0});
  ENTITY* across = viewfix::add_line(*doc, PT3{1.5, -0.5, 0}, PT3{1.5, -0.8, 0});
  open(MODE_CONTOUR);
  host.active = view.get();
  view->OnPaint();
  click(mid(along));
  ASSERT_NE(doc->GetEdge(EDGE_SLOT_CHAIN, 1), nullptr);
  struct Step {
    int command;
    int plane;
    double z;  // of the end of the second line
  };
  // Wrap All asks first: No leaves every curve where it is.
  host.boxes.clear();
  host.answer_box(platform::MB_NO_RESULT);
  doc->SetModifiedFlag(0);
  ASSERT_TRUE(view->RouteCommand(ID_MODIFY_WRAP_ALL));
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "Wrap every visible curve onto the sides of the stock?");
  EXPECT_EQ(host.boxes[0].buttons, platform::MbButtons::yes_no);
  EXPECT_FALSE(doc->IsModified());
  PT3 end;
  cv3_end_pt(static_cast<const CURVE3*>(across->data), &end);
  EXPECT_EQ(end.z, 0);
  for (const Step& s : {Step{ID_MODIFY_WRAP, EDGE_PLANE_XZ, -0.8}, Step{ID_MODIFY_UNWRAP, EDGE_PLANE_XY, 0},
                        Step{ID_MODIFY_WRAP_ALL, EDGE_PLANE_XY, -0.8}}) {
    SCOPED_TRACE(s.command);
    doc->SetModifiedFlag(0);
    if (s.command == ID_MODIFY_WRAP_ALL) host.answer_box(platform::MB_YES_RESULT);
    ASSERT_TRUE(view->RouteCommand(s.command));
    EXPECT_TRUE(doc->IsModified());
    cv3_end_pt(static_cast<const CURVE3*>(across->data), &end);
    EXPECT_NEAR(end.z, s.z, 1e-9);
    // Wrap All leaves the group's plane alone.
    ASSERT_NE(doc->GetEdge(EDGE_SLOT_CHAIN, 1), nullptr);
    EXPECT_EQ(doc->GetEdge(EDGE_SLOT_CHAIN, 1)->plane, s.plane);
  }
  // Nothing left in a strip: nothing moves and the job is not changed.
  doc->SetModifiedFlag(0);
  host.answer_box(platform::MB_YES_RESULT);
  ASSERT_TRUE(view->RouteCommand(ID_MODIFY_WRAP_ALL));
  EXPECT_FALSE(doc->IsModified());
}

TEST_F(GoFixture, DeleteRecountsTheLayersSoAnEmptiedLayerIsNoLongerListed) {
  open_sample("plate.dxf", MODE_POCKET);
  const int islands = doc->FindLayer("ISLANDS"), pockets = doc->FindLayer("POCKETS");
  ASSERT_GE(islands, 0);
  const int left = doc->GetLayerCount(pockets);
  for (ENTITY* e : layer_curves("ISLANDS")) e->flags |= ENT_SELECTED;
  ASSERT_TRUE(view->RouteCommand(ID_EDIT_DELETE));
  EXPECT_EQ(doc->GetLayerCount(islands), 0);
  EXPECT_EQ(doc->FindLayer("ISLANDS"), -1);  // not listed, and its name is free
  EXPECT_EQ(doc->GetLayerCount(pockets), left);
}

// The surface jobs are cut by a ball-end tool of the tool's radius; none may cut below the
// surface it makes or rapid through material.
void expect_surface_cut(const TP_PATH* path, CutSurfaceInput input) {
  input.ball_end = 1;
  CutSurfaceResult res;
  ASSERT_TRUE(cut_check_surface(input, path->lists, &res)) << res.error;
  EXPECT_GT(res.moves, 0);
  EXPECT_EQ(res.unsupported, 0);
  EXPECT_LE(res.gouge, 0.001) << cut_surface_text(res);
  EXPECT_EQ(res.rapids_in_material, 0) << cut_surface_text(res);
  EXPECT_TRUE(cut_ends_retracted(res)) << cut_surface_text(res);
}

// The sample's section turned about the X axis, as a dome and as a bowl: the bowl's
// section meets the axis steeply at both ends, where the ball once went beyond the axis.
TEST_F(GoFixture, SurfaceOfRevolutionOfTheClickedSectionAboutTheMovedCenterline) {
  for (int convex : {1, 0}) {
    SCOPED_TRACE(convex ? "dome" : "bowl");
    restart();
    open_sample("surface.dxf", MODE_SURFREV);
    const std::vector<ENTITY*> section = layer_curves("REVOLVE");
    ASSERT_EQ(section.size(), 1u);
    click(on(section[0]));
    ASSERT_NE(doc->GetEdge(EDGE_SLOT_CHAIN, 1), nullptr);
    // The centerline starts in the middle of the stock; the user puts it on the X axis.
    view_set_edit_info_runner([](platform::AppHost*, EditInfoRequest* r) {
      r->value = 0;
      return 1;
    });
    ASSERT_TRUE(view->RouteCommand(ID_SEL_CENTERLINE_Y));
    CENTERLINE_REC axis;
    ASSERT_TRUE(doc->GetCenterline(&axis));
    EXPECT_EQ(axis.point.y, 0);
    host.drive_dialog([&](platform::Dialog* d) {
      d->user_select(IDC_SETUP_TOOL, d->control(IDC_SETUP_TOOL)->find_string_exact(-1, CQuenvarDoc::GetToolLabel(*doc->FindTool(3))));
      d->user_click(convex ? IDC_SURF_CONVEX : IDC_SURF_CONCAVE);
      for (const auto& f : gofix::Fields{{IDC_SETUP_Z_RAPID, "2"}, {IDC_SETUP_Z_START, convex ? "1.5" : "0"}, {IDC_SETUP_XY_STEP, "0.1"}})
        d->user_type(f.first, f.second);
      d->enter();
    });
    ASSERT_TRUE(view->RouteCommand(ID_SETUP));
    const TP_PATH* path = accept("Operation: Surf. of Rev. 1", "surfrev");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->op->data.centerline.point.y, 0);
    // The section's radius r(x) about the X axis; the bowl compared over all of it.
    CutSurfaceInput input;
    input.grid = convex ? BOX2{0.8, -0.6, 3.2, 0.6} : BOX2{0.4, -1.3, 3.6, 1.3};
    input.cell = convex ? 0.05 : 0.02;
    input.stock_top = convex ? 1.5 : 0;
    input.tool_radius = 0.125;
    input.surface = [convex](double x, double y) {
      const double r = -0.275 + std::sqrt(std::max(0.0, 1.525 * 1.525 - (x - 2) * (x - 2)));
      const double d = std::sqrt(std::max(0.0, r * r - y * y));
      return convex ? d : -d;
    };
    expect_surface_cut(path, input);
  }
}

// Swept and Ruled: the first group clicked becomes the Primary, the second the Secondary.
// Curves upright in XZ are seen edge-on from the top: the user turns the view first.
struct TwoGroupJob : GoFixture {
  void pick_groups(const char* primary, const char* secondary) {
    ASSERT_TRUE(view->RouteCommand(ID_VIEW_ISOMETRIC));
    view->OnPaint();
    click(on(layer_curves(primary)[0]));
    ASSERT_TRUE(view->RouteCommand(ID_SEL_PRIMARY));
    click(on(layer_curves(secondary)[0]));
    ASSERT_TRUE(view->RouteCommand(ID_SEL_SECONDARY));
    ASSERT_NE(doc->GetEdge(EDGE_SLOT_PRIMARY, 1), nullptr);
    ASSERT_NE(doc->GetEdge(EDGE_SLOT_SECONDARY, 1), nullptr);
  }
};

TEST_F(TwoGroupJob, SweptSectionAlongThePath) {
  open_sample("surface.dxf", MODE_SWEPT);
  pick_groups("SWEEP_PATH", "SWEEP_SECTION");
  EXPECT_EQ(dml_count(doc->GetEdge(EDGE_SLOT_PRIMARY, 1)->entities), 3);
  set_parameters(3, {{IDC_SETUP_Z_RAPID, "1"}, {IDC_SETUP_SWEPT_Z_START, "0.5"}, {IDC_SETUP_XY_STEP, "0.05"}});
  const TP_PATH* path = accept("Operation: Swept 1", "swept");
  ASSERT_NE(path, nullptr);
  // The section dips 0.25 below the path: nothing goes deeper.
  CutSurfaceInput input;
  input.grid = BOX2{-1, 1.5, 5, 7};
  input.stock_top = 0.5;
  input.tool_radius = 0.125;
  input.surface = [](double, double) { return -0.25; };
  expect_surface_cut(path, input);
}

TEST_F(TwoGroupJob, RuledBetweenTheTwoRails) {
  open_sample("surface.dxf", MODE_RULED);
  pick_groups("RULED_A", "RULED_B");
  set_parameters(3, {{IDC_SETUP_Z_RAPID, "1"}, {IDC_SETUP_Z_START, "0.5"}, {IDC_SETUP_XY_STEP, "0.1"}});
  const TP_PATH* path = accept("Operation: Ruled 1", "ruled");
  ASSERT_NE(path, nullptr);
  // Straight cuts from rail to rail: no deeper than the lower rail's lowest point.
  CutSurfaceInput input;
  input.grid = BOX2{-0.5, 6, 4.5, 8.5};
  input.stock_top = 0.5;
  input.tool_radius = 0.125;
  input.surface = [](double, double) { return -0.3; };
  expect_surface_cut(path, input);
}

}  // namespace
