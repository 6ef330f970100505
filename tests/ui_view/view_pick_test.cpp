// Picking and selection in the CAM view without a window: clicks, chains and groups, the
// questions for a group, start points, the popup menu, window selection, the depth dialog,
// the status coordinates and the cursors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "document/entity_ops.h"
#include "geometry/cv3_ops.h"
#include "resources/strings.h"
#include "tests/ui_view/view_fixture.h"

namespace {

using viewfix::selected;
using viewfix::ViewFixture;

bool group_holds(const EDGE* g, const ENTITY* e) { return g && dml_find(g->entities, e) != nullptr; }

std::vector<int> ids_of(const platform::Menu& m) {
  std::vector<int> ids;
  for (const platform::MenuItem& i : m.items) ids.push_back(i.id);
  return ids;
}

struct PickFixture : ViewFixture {
  std::vector<ENTITY*> a, b;
  // Two squares of side 10, apart from each other.
  CQuenvarView& open_squares(int mode) {
    a = viewfix::add_square(*doc, 0, 0, 10);
    b = viewfix::add_square(*doc, 20, 0, 10);
    CQuenvarView& v = open(mode);
    v.OnPaint();
    return v;
  }
};

TEST_F(PickFixture, ClickSelectsTheWholeChainAndCtrlClickOneElement) {
  open_squares(MODE_POCKET);
  click(mid(a[1]));
  EXPECT_TRUE(std::all_of(a.begin(), a.end(), selected));
  EXPECT_TRUE(std::none_of(b.begin(), b.end(), selected));
  EXPECT_EQ(last_status(), "Selection successful");
  // Without Shift the earlier selection goes; Ctrl turns chaining off for the click.
  click(mid(b[2]), MK_CONTROL);
  EXPECT_TRUE(std::none_of(a.begin(), a.end(), selected));
  EXPECT_TRUE(selected(b[2]));
  EXPECT_EQ(std::count_if(b.begin(), b.end(), selected), 1);
  // Shift keeps it; clicking a selected chain deselects it.
  click(mid(a[0]), MK_SHIFT);
  EXPECT_TRUE(std::all_of(a.begin(), a.end(), selected));
  EXPECT_TRUE(selected(b[2]));
  click(mid(a[3]), MK_SHIFT);
  EXPECT_TRUE(std::none_of(a.begin(), a.end(), selected));
  // With automatic chaining off, Ctrl chains.
  doc->m_AutoChain = 0;
  click(mid(a[3]), MK_CONTROL);
  EXPECT_TRUE(std::all_of(a.begin(), a.end(), selected));
}

TEST_F(PickFixture, InContourModeAClickMakesTheCurrentChainAndShiftOnlyGrowsItByTouchingCurves) {
  open_squares(MODE_CONTOUR);
  click(mid(a[0]));
  EDGE* g = doc->GetEdge(EDGE_SLOT_CHAIN, 1);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(dml_count(g->entities), 4);
  EXPECT_TRUE(g->flags & EDGE_CLOSED);
  // A curve that touches no end of the chain leaves it as it was.
  click(mid(b[0]), MK_SHIFT);
  g = doc->GetEdge(EDGE_SLOT_CHAIN, 1);
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(group_holds(g, a[0]));
  EXPECT_FALSE(group_holds(g, b[0]));
  // Without Shift the click replaces it.
  click(mid(b[0]));
  g = doc->GetEdge(EDGE_SLOT_CHAIN, 1);
  EXPECT_TRUE(group_holds(g, b[0]));
  EXPECT_FALSE(group_holds(g, a[0]));
}

// The surface sample opens in the Top view, where its curves in the XZ and YZ planes are
// drawn edge-on, as lines: a click on or beside each curve, within the pick's 10 pixels,
// picks it.
TEST_F(ViewFixture, EveryCurveOfTheSurfaceSamplePicksWhereTheTopViewDrawsIt) {
  ASSERT_TRUE(viewfix::import_dxf(*doc, std::string(MC_SOURCE_DIR) + "/data/Samples/surface.dxf"));
  CQuenvarView& v = open(MODE_POCKET);
  v.OnPaint();
  int curves = 0;
  for (DML_NODE* n = doc->m_Store.list->first; n; n = n->next) {
    auto* e = static_cast<ENTITY*>(n->record);
    if (e->kind != ENT_CURVE) continue;
    ++curves;
    auto* c = static_cast<const CURVE3*>(e->data);
    PT3 mid;
    ASSERT_TRUE(cv3_eval(c, (c->start.t + c->end.t) / 2, &mid));
    for (int beside : {0, 9}) {
      const platform::Point p{pixel_of(mid).x, pixel_of(mid).y + beside};
      v.OnLButtonDown(MK_LBUTTON | MK_CONTROL, p);  // this curve alone
      v.OnLButtonUp(MK_CONTROL, p);
      EXPECT_TRUE(selected(e)) << "layer " << e->layer << ", " << beside << " pixels beside";
      ent_clear_flags(e, ENT_SELECTED);
    }
  }
  EXPECT_EQ(curves, 8);
}

// Compares the picture a view shows with the one a full redraw then draws.
struct RedrawFixture : ViewFixture {
  void expect_as_redrawn(const std::string& what) {
    const QImage now = surface.picture().copy();
    ASSERT_TRUE(view->RouteCommand(ID_VIEW_REDRAW));
    const int differ = viewfix::differing_pixels(now, surface.picture());
    EXPECT_EQ(differ, 0) << what << ": " << differ << " pixels differ";
  }
};

// What a click draws at once is what a redraw then draws: no pixel of the rubber band is left
// by a click on nothing or by a drag, and erasing the old chain's markers cuts no gap into
// the lines they crossed (here the stock's, at the plate's corner).
TEST_F(RedrawFixture, ClicksLeaveThePictureARedrawDraws) {
  ASSERT_TRUE(viewfix::import_dxf(*doc, std::string(MC_SOURCE_DIR) + "/data/Samples/plate.dxf"));
  CQuenvarView& v = open(MODE_CONTOUR);
  v.OnPaint();
  int k = 0;
  for (DML_NODE* n = doc->m_Store.list->first; n && k < 5; n = n->next) {
    auto* e = static_cast<ENTITY*>(n->record);
    if (e->kind != ENT_CURVE) continue;
    auto* c = static_cast<const CURVE3*>(e->data);
    PT3 mid;
    ASSERT_TRUE(cv3_eval(c, (c->start.t + c->end.t) / 2, &mid));
    click(mid);
    ASSERT_EQ(last_status(), "Selection successful");
    expect_as_redrawn("click on curve " + std::to_string(k++));
  }
  const platform::Point empty = pixel_of(PT3{5.5, 2, 0});
  v.OnLButtonDown(MK_LBUTTON, empty);
  v.OnLButtonUp(0, empty);
  ASSERT_EQ(last_status(), "Selection Failed.");
  expect_as_redrawn("click on nothing");
  v.OnLButtonDown(MK_LBUTTON, empty);
  v.OnMouseMove(MK_LBUTTON, platform::Point{empty.x + 30, empty.y + 20});
  v.OnMouseMove(MK_LBUTTON, platform::Point{empty.x + 40, empty.y + 25});
  v.OnLButtonUp(0, platform::Point{empty.x + 40, empty.y + 25});
  expect_as_redrawn("drag");
}

// A fresh job whose curves lie on the stock's outline, one layer on top of another along its
// bottom edge, with a point on that edge: what a partial redraw takes away (a drill circle,
// the old centreline, a hidden tool path) goes without cutting gaps into them, what it
// leaves alone (the stock, layers a full redraw has shown) is not drawn over them, and a
// curve selected or deselected (dotted, its gaps in the background colour) neither cuts into
// the curves, markers and tool paths along or across it nor covers what is drawn after it.
TEST_F(RedrawFixture, PartialRedrawsLeaveThePictureAFullRedrawDraws) {
  struct Step {
    const char* what;
    std::function<void()> act;
  };
  struct Case {
    const char* what;
    int mode;
    std::vector<Step> steps;
  };
  ENTITY *point = nullptr, *path = nullptr, *across = nullptr;
  int outline = -1, top_layer = -1;
  const PT3 on_edge{1.5, 0, 0}, inside{1.5, 1, 0};
  auto left_edge = [&] {
    const StockDim& s = doc->m_Stock;
    return PT3{s.x, s.y + s.sy / 2, s.z};
  };
  auto drag = [&](PT3 from, PT3 to) {
    const platform::Point a = pixel_of(from), b = pixel_of(to);
    view->OnLButtonDown(MK_LBUTTON, a);
    view->OnMouseMove(MK_LBUTTON, b);
    view->OnLButtonUp(0, b);
  };
  auto other_tool = [&]() -> int {
    for (int i = 0; i < doc->m_ToolCount; ++i) {
      const TOOL_REC& t = doc->m_Tools[i];
      if (t.description[0] && t.tool_number != doc->m_CurrentTool.tool_number &&
          t.diameter > 2 * doc->m_CurrentTool.diameter)
        return t.tool_number;
    }
    return -1;
  };
  const Case cases[] = {
      {"fresh job", MODE_POCKET, {{"a click on nothing", [&] { click(inside); }}}},
      {"layers",
       MODE_POCKET,
       {{"the outline recoloured", [&] { doc->ModifyLayer(outline, "OUTLINE", 1, 5); }},
        {"a click on nothing", [&] { click(inside); }},
        {"the top layer hidden", [&] { doc->ModifyLayer(top_layer, "TOP", 0, 2); }},
        {"a click on nothing", [&] { click(inside); }}}},
      {"hidden tool path",
       MODE_POCKET,
       {{"a tool path", [&] {
          path = viewfix::add_toolpath(*doc, 40, 0.5, 0.5, 2, 1);
          doc->RefreshViews(HINT_FULL);
        }},
        {"hidden", [&] {
          es_update_toolpath(path, nullptr, 0, path->color);
          doc->RefreshViews(HINT_CHANGED);
        }}}},
      {"tool paths not shown",
       MODE_POCKET,
       {{"a tool path made and hidden", [&] {
          ASSERT_TRUE(view->RouteCommand(ID_VIEW_SHOW_TOOLPATH));
          view->OnPaint();
          path = viewfix::add_toolpath(*doc, 40, 0.5, 0.5, 2, 1);
          path->flags |= ENT_REDRAW;  // as a new path comes: drawn although paths are not shown
          doc->RefreshViews(HINT_CHANGED);
          es_update_toolpath(path, nullptr, 0, path->color);
          doc->RefreshViews(HINT_CHANGED);
        }}}},
      {"drill point",
       MODE_DRILL,
       {{"the point clicked", [&] {
          click(on_edge);
          ASSERT_TRUE(selected(point));
        }},
        {"clicked off", [&] {
          click(on_edge, MK_SHIFT);
          ASSERT_FALSE(selected(point));
        }},
        {"clicked again", [&] { click(on_edge); }},
        {"a click on nothing", [&] { click(inside); }}}},
      {"tool change",
       MODE_DRILL,
       {{"the point clicked", [&] { click(on_edge); }},
        {"another tool", [&] { ASSERT_TRUE(doc->SelectTool(other_tool())); }}}},
      {"outline chain",
       MODE_POCKET,
       {{"clicked", [&] {
          click(left_edge());
          ASSERT_EQ(last_status(), "Selection successful");
        }},
        {"clicked off", [&] { click(left_edge(), MK_SHIFT); }}}},
      {"box about a corner",
       MODE_POCKET,
       {{"dragged right to left", [&] {
          const StockDim& s = doc->m_Stock;
          drag(PT3{s.x + s.sx * 0.25, s.y + s.sy * 0.2, s.z}, PT3{s.x - s.sx * 0.01, s.y - s.sy * 0.015, s.z});
          ASSERT_EQ(last_status(), "Selection Successful.");
        }},
        {"cleared", [&] { ASSERT_TRUE(view->RouteCommand(ID_SEL_CLEAR_ALL)); }}}},
      {"curve across a tool path",
       MODE_POCKET,
       {{"drawn", [&] {
          viewfix::add_toolpath(*doc, 40, 0.5, 0.5, 2, 1);
          across = viewfix::add_line(*doc, PT3{1.4, 0.25, 0}, PT3{1.6, 1.75, 0}, outline, 3);
          doc->RefreshViews(HINT_FULL);
        }},
        {"the curve clicked", [&] {
          click(PT3{1.5, 1, 0}, MK_CONTROL);
          ASSERT_TRUE(selected(across));
        }},
        {"clicked off", [&] { click(PT3{1.5, 1, 0}, MK_CONTROL | MK_SHIFT); }},
        {"a second tool path, then the curve clicked again", [&] {
          path = viewfix::add_toolpath(*doc, 10, 1.3, 0.3, 0.4, 1.4);
          path->flags |= ENT_REDRAW;  // as a new path comes: drawn on top of the picture
          doc->RefreshViews(HINT_CHANGED);
          click(PT3{1.5, 1, 0}, MK_CONTROL);
        }},
        {"Select All", [&] { ASSERT_TRUE(view->RouteCommand(ID_SELECT_ALL)); }},
        {"cleared", [&] { ASSERT_TRUE(view->RouteCommand(ID_SEL_CLEAR_ALL)); }}}},
      {"centreline",
       MODE_SURFREV,
       {{"turned", [&] { ASSERT_TRUE(view->RouteCommand(ID_SEL_AXIS_X)); }},
        {"moved", [&] {
           doc->SetCenterline(1.5, 1.5, 0, 0);
           doc->CommitCenterline();
         }}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view.reset();
    make();
    const StockDim s = doc->m_Stock;
    outline = doc->AddLayer("OUTLINE", 1, 1);
    top_layer = doc->AddLayer("TOP", 1, 2);
    ASSERT_GE(top_layer, 0);
    const PT3 corner[4] = {{s.x, s.y, s.z}, {s.x + s.sx, s.y, s.z}, {s.x + s.sx, s.y + s.sy, s.z}, {s.x, s.y + s.sy, s.z}};
    for (int i = 0; i < 4; ++i) viewfix::add_line(*doc, corner[i], corner[(i + 1) % 4], outline, 1);
    viewfix::add_line(*doc, corner[0], corner[1], top_layer, 2);
    point = viewfix::add_point(*doc, PT3{s.x + s.sx / 2, s.y, s.z}, doc->m_CurrentTool.diameter / 2);
    point->layer = top_layer;
    doc->SetCenterline(s.x + s.sx / 2, s.y + s.sy / 2, s.z, 1);
    doc->CommitCenterline();
    open(c.mode).OnPaint();
    for (const Step& step : c.steps) {
      step.act();
      expect_as_redrawn(step.what);
    }
  }
}

TEST_F(ViewFixture, InDrillModeAClickTogglesOnePoint) {
  ENTITY* p = viewfix::add_point(*doc, PT3{1, 1, 0});
  ENTITY* q = viewfix::add_point(*doc, PT3{1.05, 1, 0});
  viewfix::add_square(*doc, 0, 0, 3);
  CQuenvarView& v = open(MODE_DRILL);
  v.OnPaint();
  click(PT3{0.98, 1, 0});
  EXPECT_TRUE(selected(p));
  EXPECT_FALSE(selected(q));
  click(PT3{0.98, 1, 0}, MK_SHIFT);
  EXPECT_FALSE(selected(p));
}

// Ruled mode with a Primary group and a current chain: two groups to choose from.
struct TwoGroups : PickFixture {
  CQuenvarView& open_two() {
    CQuenvarView& v = open_squares(MODE_RULED);
    click(mid(a[0]));
    EXPECT_TRUE(v.RouteCommand(ID_SEL_PRIMARY));
    click(mid(b[0]));
    EXPECT_TRUE(group_holds(doc->GetEdge(EDGE_SLOT_PRIMARY, 1), a[0]));
    EXPECT_TRUE(group_holds(doc->GetEdge(EDGE_SLOT_CHAIN, 1), b[0]));
    return v;
  }
};

TEST_F(TwoGroups, AnsweringTheGroupQuestionWithTheCurrentChainKeepsIt) {
  CQuenvarView& v = open_two();
  const int side = doc->GetEdge(EDGE_SLOT_CHAIN, 1)->side;
  ASSERT_TRUE(v.RouteCommand(ID_SEL_OFFSET_SIDE));
  EXPECT_EQ(last_status(), res_string(79));
  EXPECT_EQ(v.m_WaitingGroupPick, 1);
  EXPECT_EQ(surface.cursor.resource_id, IDC_CURSOR_GROUP_PICK);
  click(mid(b[1]));
  EDGE* g = doc->GetEdge(EDGE_SLOT_CHAIN, 1);
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(group_holds(g, b[1]));
  EXPECT_NE(g->side, side);
  EXPECT_EQ(last_status(), res_string(81));
  EXPECT_EQ(v.m_WaitingGroupPick, 0);
  EXPECT_EQ(surface.cursor.resource_id, IDC_CURSOR_NORMAL);
  // A click on nothing answers that no group was chosen.
  ASSERT_TRUE(v.RouteCommand(ID_SEL_OFFSET_SIDE));
  click(PT3{15, 20, 0});
  EXPECT_EQ(last_status(), res_string(78));
  EXPECT_EQ(v.m_PendingMessage, 0u);
}

TEST_F(TwoGroups, ReverseDirectionReversesTheCurrentChainWithoutAsking) {
  CQuenvarView& v = open_two();
  const int fwd = doc->GetEdge(EDGE_SLOT_CHAIN, 1)->side;
  ASSERT_TRUE(v.RouteCommand(ID_SEL_REVERSE));
  EXPECT_EQ(v.m_WaitingGroupPick, 0);
  EXPECT_NE(doc->GetEdge(EDGE_SLOT_CHAIN, 1)->side, fwd);
  // Primary and Secondary need a current chain; the commands are off without one.
  platform::CmdUI ui;
  ui.id = ID_SEL_SECONDARY;
  v.Router().update(ui);
  EXPECT_TRUE(ui.enabled);
  ASSERT_TRUE(v.RouteCommand(ID_SEL_SECONDARY));
  ui = platform::CmdUI{};
  ui.id = ID_SEL_SECONDARY;
  v.Router().update(ui);
  EXPECT_FALSE(ui.enabled);
  EXPECT_TRUE(group_holds(doc->GetEdge(EDGE_SLOT_SECONDARY, 1), b[0]));
}

TEST_F(PickFixture, StartPointPickMovesTheStartOrSaysWhyNot) {
  CQuenvarView& v = open_squares(MODE_CONTOUR);
  click(mid(a[0]));
  ASSERT_TRUE(v.RouteCommand(ID_SEL_START_POINT));
  EXPECT_EQ(surface.cursor.resource_id, IDC_CURSOR_START_PICK);
  EXPECT_TRUE(doc->GetEdge(EDGE_SLOT_CHAIN, 1)->flags & EDGE_END_MARKERS);
  click(PT3{15, 25, 0});
  EXPECT_EQ(last_status(), res_string(89));
  EXPECT_FALSE(doc->GetEdge(EDGE_SLOT_CHAIN, 1)->flags & EDGE_END_MARKERS);
  EXPECT_EQ(surface.cursor.resource_id, IDC_CURSOR_NORMAL);
  // A click at an element's start makes it the first element.
  ASSERT_TRUE(v.RouteCommand(ID_SEL_START_POINT));
  EDGE* g = doc->GetEdge(EDGE_SLOT_CHAIN, 1);
  ENTITY* second = static_cast<ENTITY*>(dml_record(dml_second(g->entities)));
  PT3 s, e;
  ASSERT_TRUE(edge_entity_ends(g, second, &s, &e));
  click(s);
  EXPECT_EQ(dml_first_record(doc->GetEdge(EDGE_SLOT_CHAIN, 1)->entities), second);
}

TEST_F(PickFixture, PopupOffersWhatTheHitAllows) {
  CQuenvarView& v = open_squares(MODE_CONTOUR);
  click(mid(a[0]));
  const platform::Point at = pixel_of(mid(a[2]));
  v.OnRButtonDown(MK_RBUTTON, at);
  ASSERT_EQ(frame.menus.size(), 1u);
  EXPECT_EQ(ids_of(frame.menus[0]), (std::vector<int>{ID_SEL_OFFSET_SIDE, ID_SEL_REVERSE, ID_SEL_START_POINT}));
  EXPECT_EQ(frame.menus[0].items[0].text, "Side");
  EXPECT_EQ(frame.menus[0].items[1].text, "Direction");
  EXPECT_EQ(doc->m_PickedEdge, EDGE_SLOT_CHAIN);
  // The chosen command reaches the view and finds the picked slot.
  const int side = doc->GetEdge(EDGE_SLOT_CHAIN, 1)->side;
  frame.popup_answer = ID_SEL_OFFSET_SIDE;
  v.OnRButtonDown(MK_RBUTTON, at);
  EXPECT_NE(doc->GetEdge(EDGE_SLOT_CHAIN, 1)->side, side);
  EXPECT_EQ(doc->m_PickedEdge, -1);
  // Nothing under the cursor: no menu.
  frame.popup_answer = 0;
  v.OnRButtonDown(MK_RBUTTON, pixel_of(PT3{15, 25, 0}));
  EXPECT_EQ(frame.menus.size(), 2u);
}

TEST_F(ViewFixture, PopupListsOneLayerRowPerLayerAndAnEmptyNameForAMissingLayer) {
  const int layer = doc->AddLayer("PLATE", 1, 3);
  ASSERT_GE(layer, 0);
  ASSERT_EQ(doc->GetLayer(40), nullptr);
  viewfix::add_line(*doc, PT3{0, 0, 0}, PT3{10, 0, 0}, layer);
  viewfix::add_line(*doc, PT3{0, 0, 0}, PT3{10, 0.001, 0}, layer);
  viewfix::add_line(*doc, PT3{0, 0.002, 0}, PT3{10, 0, 0}, 40);
  CQuenvarView& v = open(MODE_POCKET);
  v.OnPaint();
  v.OnRButtonDown(MK_RBUTTON, pixel_of(PT3{5, 0, 0}));
  ASSERT_EQ(frame.menus.size(), 1u);
  const platform::Menu& m = frame.menus[0];
  ASSERT_EQ(m.size(), 2);
  EXPECT_EQ(m.items[0].text, "Layer: PLATE");
  EXPECT_EQ(m.items[1].text, "Layer: ");
  EXPECT_FALSE(m.items[0].enabled);
  EXPECT_FALSE(m.items[1].enabled);
}

TEST_F(PickFixture, WindowSelectionInsideOrCrossingByDragDirection) {
  CQuenvarView& v = open_squares(MODE_POCKET);
  // A box around square a and the left side of square b, cutting through its top and bottom.
  const platform::Point p0 = pixel_of(PT3{-1, -1, 0}), p1 = pixel_of(PT3{25, 11, 0});
  struct Case {
    platform::Point from, to;
    int a_selected, b_selected;
  } cases[] = {{p0, p1, 4, 1}, {p1, p0, 4, 3}};
  for (const Case& c : cases) {
    doc->ClearEdges();
    v.OnLButtonDown(MK_LBUTTON, c.from);
    EXPECT_TRUE(surface.captured);
    v.OnMouseMove(MK_LBUTTON, c.to);
    v.OnLButtonUp(0, c.to);
    EXPECT_FALSE(surface.captured);
    EXPECT_EQ(std::count_if(a.begin(), a.end(), selected), c.a_selected);
    EXPECT_EQ(std::count_if(b.begin(), b.end(), selected), c.b_selected);
    EXPECT_EQ(last_status(), "Selection Successful.");
  }
  // Esc clears it all.
  ASSERT_TRUE(v.RouteCommand(ID_SEL_CLEAR_ALL));
  EXPECT_TRUE(std::none_of(a.begin(), a.end(), selected));
  EXPECT_TRUE(std::none_of(b.begin(), b.end(), selected));
  // A click on nothing is a window of one pixel.
  const platform::Point empty = pixel_of(PT3{15, 25, 0});
  v.OnLButtonDown(MK_LBUTTON, empty);
  v.OnLButtonUp(0, empty);
  EXPECT_EQ(last_status(), "Selection Failed.");
}

TEST_F(TwoGroups, GroupDepthGoesThroughTheNumberDialog) {
  CQuenvarView& v = open_two();
  std::vector<EditInfoRequest> asked;
  double answer = -2;
  int code = 1;
  view_set_edit_info_runner([&](platform::AppHost*, EditInfoRequest* r) {
    asked.push_back(*r);
    r->value = answer;
    return code;
  });
  for (int c : {2, 1}) {
    code = c;
    doc->m_PickedEdge = EDGE_SLOT_PRIMARY;
    ASSERT_TRUE(v.RouteCommand(ID_SEL_DEPTH));
    PT3 s;
    ASSERT_TRUE(edge_start_point(doc->GetEdge(EDGE_SLOT_PRIMARY, 1), &s));
    EXPECT_EQ(s.z, c == 1 ? -2 : 0);
    EXPECT_EQ(last_status(), res_string(81));
  }
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].title_id, 189);
  EXPECT_EQ(asked[0].label_id, 142);
  EXPECT_EQ(asked[0].value, 0);
  EXPECT_TRUE(doc->GetEdge(EDGE_SLOT_PRIMARY, 1)->flags & EDGE_MOVED);
}

TEST_F(PickFixture, RightButtonShowsTheWorldPointInTopAndSideViews) {
  CQuenvarView& v = open_squares(MODE_POCKET);
  const platform::Point p = pixel_of(PT3{5, 5, 0});
  PT3 w;
  vw_pixel_to_world(&p, v.Viewport().View(), &w);
  char want[64];
  std::snprintf(want, sizeof want, "X:%2.2lf Y:%2.2lf", w.x, w.y);
  v.OnMouseMove(MK_RBUTTON, p);
  EXPECT_EQ(last_status(), want);
  v.on_message(WMU_SET_VIEW, 90, 0);
  vw_pixel_to_world(&p, v.Viewport().View(), &w);
  std::snprintf(want, sizeof want, "Z:%2.2lf", w.z);
  v.OnMouseMove(MK_RBUTTON, p);
  EXPECT_EQ(last_status(), want);
  // Only in the active view, and only with the button held.
  host.status_texts.clear();
  v.OnMouseMove(0, p);
  frame.active = false;
  v.OnMouseMove(MK_RBUTTON, p);
  EXPECT_TRUE(host.status_texts.empty());
  v.OnRButtonUp(0, p);
  EXPECT_EQ(last_status(), " ");
}

}  // namespace

namespace {

TEST_F(ViewFixture, CenterlineIsDrawnPickedAndMovedInSurfaceOfRevolutionMode) {
  viewfix::add_square(*doc, 0, 0, 3);
  doc->SetCenterline(1.5, 1, 0, 0);
  doc->CommitCenterline();
  CQuenvarView& v = open(MODE_SURFREV);
  v.OnPaint();
  const QRgb light_red = platform::qt_palette_color(12).rgb();
  auto red_near = [&](PT3 at) {
    const QImage& img = surface.picture();
    const platform::Point p = pixel_of(at);
    int n = 0;
    for (int dx = -3; dx <= 3; ++dx)
      for (int dy = -3; dy <= 3; ++dy) n += img.pixel(p.x + dx, p.y + dy) == light_red;
    return n > 0;
  };
  // Along X through the point, dotted in light red.
  EXPECT_TRUE(red_near(PT3{0.5, 1, 0}));
  EXPECT_TRUE(red_near(PT3{0.2, 1, 0}));
  v.OnRButtonDown(MK_RBUTTON, pixel_of(PT3{0.5, 1, 0}));
  ASSERT_EQ(frame.menus.size(), 1u);
  EXPECT_EQ(last_status(), "Picked Centerline");
  const platform::Menu& m = frame.menus[0];
  ASSERT_EQ(m.size(), 3);
  EXPECT_EQ(m.items[0].id, ID_SEL_AXIS_Y);
  EXPECT_EQ(m.items[0].text, "Change Axis");
  EXPECT_EQ(m.items[1].text, "Y: 1.000");
  EXPECT_EQ(m.items[2].text, "Z: 0.000");
  // Change Axis: the centerline runs along Y, the old one is erased.
  ASSERT_TRUE(v.RouteCommand(ID_SEL_AXIS_Y));
  CENTERLINE_REC c;
  ASSERT_TRUE(doc->GetCenterline(&c));
  EXPECT_EQ(c.axis, 1);
  EXPECT_FALSE(red_near(PT3{0.5, 1, 0}));
  EXPECT_FALSE(red_near(PT3{0.2, 1, 0}));
  EXPECT_TRUE(red_near(PT3{1.5, 0.5, 0}));
  // The X value through the number dialog; outside mode 5 the commands are off.
  view_set_edit_info_runner([](platform::AppHost*, EditInfoRequest* r) {
    EXPECT_EQ(r->title_id, 185);
    r->value = 2.25;
    return 1;
  });
  ASSERT_TRUE(v.RouteCommand(ID_SEL_CENTERLINE_X));
  ASSERT_TRUE(doc->GetCenterline(&c));
  EXPECT_EQ(c.point.x, 2.25);
  doc->SetOperationMode(MODE_POCKET);
  platform::CmdUI ui;
  ui.id = ID_SEL_CENTERLINE_X;
  v.Router().update(ui);
  EXPECT_FALSE(ui.enabled);
}

}  // namespace
