// The job document's operation modes, group slots, centerline and drill radius.
#include <gtest/gtest.h>

#include "doc_fixture.h"
#include "document/entity_kinds.h"
#include "document/entity_ops.h"
#include "geometry/curve3.h"
#include "resources/ids.h"

namespace {

using platform::MbIcon;
using testhost::RecordingView;

// Puts a job document through mode changes, group edits and centerline edits, and checks the
// resulting fields, the message boxes of the scripted host and the hints a recording view
// receives. make_doc builds the document and attaches the view; line and chain then put curves
// into the document's store and group them in a slot, and start reads back where a group begins.
// The helpers work through the fixture's doc pointer, so a document must exist before chain or
// start is called. GetEdge's second argument picks the current group (1) or its backup (0).
struct DocModes : docfix::DocFixture {
  RecordingView cam;

  CQuenvarDoc& make_doc() {
    CQuenvarDoc& d = make();
    d.add_view(&cam);
    return d;
  }
  void TearDown() override {
    // cam belongs to this struct and is destroyed before the base fixture's doc, so the view must
    // be detached here while both still exist. doc is null after a test that resets it.
    if (doc) doc->remove_view(&cam);
  }
  ENTITY* line(PT3 a, PT3 b) {
    ENTITY* e = ent_new(ENT_CURVE, cv3_new_line(&a, &b));
    int plane = 0;
    curve_plane_flags(static_cast<CURVE3*>(e->data), &plane);
    // Assigned, not OR-ed: the plane bits reported for this curve plus the visible bit replace
    // whatever flags the new entity had.
    e->flags = ENT_VISIBLE | plane;
    es_add(&doc->m_Store, e);
    return e;
  }
  // A group of the lines a-b, b-c, ... in slot i.
  void chain(int i, std::vector<PT3> pts) {
    ListPtr list(dml_create());
    // n points give n - 1 lines, so three points make two. Adding to k rather than subtracting
    // from size() keeps an empty vector from wrapping around.
    for (size_t k = 0; k + 1 < pts.size(); ++k) {
      ENTITY* e = line(pts[k], pts[k + 1]);
      // Each line is built from pts[k] to pts[k + 1], the chain's own direction, so each is marked
      // forward.
      e->flags |= ENT_CHAIN_FWD;
      dml_append(list.get(), e);
    }
    doc->SetEdgeFromChain(i, list.get());
  }
  PT3 start(int i) {
    PT3 p{};
    // The group is passed on unchecked, so the slot must be filled before this is called.
    edge_start_point(doc->GetEdge(i, 1), &p);
    return p;
  }
};

TEST_F(DocModes, EachModeSetsItsTableRow) {
  struct Row {
    int mode, tp_type, selectable, groups, arrows;
    int slots[4];
  };
  const Row rows[] = {
      {MODE_POCKET, OP_POCKET, 1, 0, 0, {0, 0, 0, 0}},   {MODE_FACE, OP_FACE, 0, 0, 0, {0, 0, 0, 0}},
      {MODE_CONTOUR, OP_CONTOUR, 1, 1, 1, {1, 0, 0, 0}}, {MODE_DRILL, OP_DRILL, 8, 0, 0, {0, 0, 0, 0}},
      {MODE_SURFREV, OP_SURFREV, 1, 1, 1, {1, 0, 0, 0}}, {MODE_SWEPT, OP_SWEPT, 1, 2, 1, {1, 1, 1, 1}},
      {MODE_RULED, OP_RULED, 1, 2, 1, {1, 1, 1, 0}},     {MODE_ENGRAVE, OP_ENGRAVE, 1, 0, 0, {0, 0, 0, 0}},
  };
  CQuenvarDoc& d = make_doc();
  // The group is set before the first mode change, so the loop also shows that each mode passes
  // its enabled and arrow values on to a group already in a slot.
  chain(1, {{0, 0, 0}, {1, 0, 0}});
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mode);
    EXPECT_EQ(d.SetOperationMode(static_cast<unsigned>(r.mode)), 1);
    EXPECT_EQ(d.GetOperationMode(), r.mode);
    EXPECT_EQ(d.m_TpData.tp_type, r.tp_type);
    EXPECT_EQ(d.m_SelectableKinds, r.selectable);
    EXPECT_EQ(d.m_GroupsNeeded, r.groups);
    EXPECT_EQ(d.m_GroupArrows, r.arrows);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d.GetEdgeAttr(i).enabled, r.slots[i]) << "slot " << i;
    EXPECT_EQ(d.GetEdgeAttr(0).arrows, r.arrows);
    // Slot 3 gets no arrows even in the modes that turn them on for slot 0.
    EXPECT_EQ(d.GetEdgeAttr(3).arrows, 0);
    EXPECT_EQ(d.GetEdge(1, 1)->enabled, r.slots[1]);
    EXPECT_EQ(d.GetEdge(1, 1)->arrows, r.arrows);
  }
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(DocModes, InvalidModeShowsTheDiagnosticAndChangesNothing) {
  CQuenvarDoc& d = make_doc();
  // Contour differs from the Pocket mode a new document starts in, so a fall back to the start
  // mode would not pass for an unchanged mode.
  d.SetOperationMode(MODE_CONTOUR);
  // Valid modes run from 1 to 8: these are the values just below and just above, and the one that
  // would turn into -1 if compared as signed.
  for (unsigned bad : {0u, 9u, 0xffffffffu}) {
    host.boxes.clear();
    EXPECT_EQ(d.SetOperationMode(bad), 0);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "CQuenvarDoc::SetOperationMode() Invalid mode !");
    EXPECT_EQ(host.boxes[0].caption, "DEVELOPMENT");
    EXPECT_EQ(host.boxes[0].icon, MbIcon::none);
    EXPECT_EQ(d.GetOperationMode(), MODE_CONTOUR);
    EXPECT_EQ(d.m_TpData.tp_type, OP_CONTOUR);
  }
}

TEST_F(DocModes, DisplayNameKeepsThePreviousModeUntilRefreshed) {
  CQuenvarDoc& d = make_doc();
  EXPECT_EQ(d.m_OperationName, "Pocket 1");
  d.SetOperationMode(MODE_CONTOUR);
  // SetOperationMode leaves both copies of the name alone; UpdateOperationName is the step that
  // rebuilds them from the current mode and its counter.
  EXPECT_EQ(d.m_OperationName, "Pocket 1");
  EXPECT_STREQ(d.m_TpData.Name, "Pocket 1");
  d.UpdateOperationName();
  EXPECT_EQ(d.m_OperationName, "Contour 1");
  // Cleared so that the modified flag seen below can come only from CountOperation.
  d.SetModifiedFlag(0);
  d.CountOperation(MODE_CONTOUR);
  EXPECT_TRUE(d.IsModified());
  EXPECT_EQ(d.m_OpCounters[DOC_NC_CHANGED], 1);
  d.UpdateOperationName();
  EXPECT_STREQ(d.m_TpData.Name, "Contour 2");
  // Neither 0 nor 9 is a mode. Entry 0 of the counter array must stay 0, as a mode number is not
  // used as an index before it is checked.
  d.CountOperation(0);
  d.CountOperation(9);
  EXPECT_EQ(d.m_OpCounters[0], 0);
  std::string name = "untouched";
  EXPECT_EQ(d.GetOperationName(9, &name), 0);
  EXPECT_EQ(name, "untouched");
  // The number comes from the asked mode's own counter: Contour has been counted once, Surf. of
  // Rev. not yet, so it is still 1.
  EXPECT_EQ(d.GetOperationName(MODE_SURFREV, &name), 1);
  EXPECT_EQ(name, "Surf. of Rev. 1");
}

TEST_F(DocModes, DrillTakesTheToolRadiusAndLeavingItResizesThePoints) {
  CQuenvarDoc& d = make_doc();
  PT3 p{1, 1, 0};
  ENTITY* pt = ent_new(ENT_POINT, point_marker_new(&p, 0.5));
  es_add(&d.m_Store, pt);
  // The two sizes have different sources: the drill radius is taken from tool_rad, while the point
  // markers get half the current tool's diameter.
  d.m_TpData.tool_rad = 0.3;
  d.SetModifiedFlag(0);
  d.SetOperationMode(MODE_DRILL);
  EXPECT_DOUBLE_EQ(d.GetDrillRadius(), 0.3);
  EXPECT_TRUE(d.IsModified());
  EXPECT_EQ(cam.hints, std::vector<int>({HINT_TOOL}));
  EXPECT_DOUBLE_EQ(static_cast<POINT_MARKER*>(pt->data)->size, d.m_CurrentTool.diameter / 2);
  // An absurd size, so that the check after leaving Drill proves the markers were sized again and
  // not just left from the first change.
  static_cast<POINT_MARKER*>(pt->data)->size = 9;
  d.SetOperationMode(MODE_POCKET);
  EXPECT_EQ(cam.hints, std::vector<int>({HINT_TOOL, HINT_TOOL}));
  EXPECT_DOUBLE_EQ(static_cast<POINT_MARKER*>(pt->data)->size, d.m_CurrentTool.diameter / 2);
}

TEST_F(DocModes, OperationComboListsTheModesInItsOrder) {
  CQuenvarDoc& d = make_doc();
  d.FillCombos();
  EXPECT_EQ(host.operation.texts(), std::vector<std::string>({"Pocket", "Contour", "Face", "Engrave", "Drill",
                                                              "Swept", "Ruled", "Surf. of Rev."}));
  std::vector<intptr_t> modes;
  for (int i = 0; i < host.operation.count(); ++i) modes.push_back(host.operation.item_data(i));
  // The item data carries the mode number because the list position does not match it: the second
  // entry, Contour, is mode 3 and the third, Face, is mode 2.
  EXPECT_EQ(modes, std::vector<intptr_t>({1, 3, 2, 8, 4, 6, 7, 5}));
  EXPECT_EQ(host.tool.count(), d.m_ToolCount);
  host.main_window = false;  // no main frame: nothing to fill
  d.FillCombos();
}

TEST_F(DocModes, GetEdgeRangeAndFlag) {
  CQuenvarDoc& d = make_doc();
  chain(0, {{0, 0, 0}, {1, 0, 0}});
  EXPECT_NE(d.GetEdge(0, 1), nullptr);
  // A slot outside 0 to 3 gives null without a message, while a flag other than 0 or 1 gives null
  // and shows one.
  EXPECT_EQ(d.GetEdge(4, 1), nullptr);
  EXPECT_EQ(d.GetEdge(-1, 1), nullptr);
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(d.GetEdge(0, 2), nullptr);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "CQruenvarDoc::GetEdge(): Invalid flag");
  EXPECT_EQ(host.boxes[0].caption, "DEVELOPMENT");
}

TEST_F(DocModes, SlotChangesKeepOneDeepBackupUntilTheNextRefresh) {
  CQuenvarDoc& d = make_doc();
  chain(1, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  EDGE* g = d.GetEdge(1, 1);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->colour, d.GetEdgeAttr(1).colour);
  EXPECT_EQ(g->direction_bit, ENT_EDGE_FWD);
  // Filling the slot counts as a change too; this refresh drops any backup so that the next one
  // starts from the state just built.
  d.RefreshViews(HINT_GROUPS);
  EXPECT_EQ(d.GetEdge(1, 0), nullptr);

  d.ReverseEdge(1);
  EDGE* b = d.GetEdge(1, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->flags & EDGE_OWNS_COPIES);
  d.ToggleEdgeSide(1);  // the backup is the state before the first change
  // The side goes from 1 to 0 with the reversal and back to 1 with the toggle, so its value alone
  // cannot tell the first backup from a newer one. The unchanged pointer can.
  EXPECT_EQ(d.GetEdge(1, 0), b);
  EXPECT_EQ(b->side, 1);
  EXPECT_EQ(d.GetEdge(1, 1)->side, 1);  // reversed (0), then toggled
  d.RefreshViews(HINT_GROUPS);
  EXPECT_EQ(d.GetEdge(1, 0), nullptr);

  // Moving Primary into the chain slot: the group takes the slot's attributes.
  d.MoveEdge(0, 1);
  EXPECT_EQ(d.GetEdge(1, 1), nullptr);
  ASSERT_NE(d.GetEdge(0, 1), nullptr);
  EXPECT_EQ(d.GetEdge(0, 1)->colour, 12);
  // The slot that was emptied has a backup as well, so a move can be undone on both ends only
  // while no refresh has come between.
  EXPECT_NE(d.GetEdge(1, 0), nullptr);
  // A source of -1 empties the target slot.
  d.MoveEdge(0, -1);
  EXPECT_EQ(d.GetEdge(0, 1), nullptr);
  d.SetEdge(0, nullptr);  // empty slot: nothing to do
  d.ClearEdges();
  EXPECT_EQ(cam.hints.back(), HINT_FULL);
  EXPECT_EQ(d.GetEdge(0, 0), nullptr);  // ClearEdges redraws, which drops the backups
}

TEST_F(DocModes, EnableArrowsAndFindingTheGroupOfAnEntity) {
  CQuenvarDoc& d = make_doc();
  chain(2, {{0, 0, 0}, {2, 0, 0}});
  ENTITY* e = static_cast<ENTITY*>(dml_first_record(d.GetEdge(2, 1)->entities));
  int slot = -1;
  EXPECT_EQ(d.FindEdgeOfEntity(e, &slot), 0);  // Pocket mode: slot 2 disabled
  // The return value tells whether anything changed, so the same call repeated gives 0.
  EXPECT_EQ(d.EnableEdge(2, 1), 1);
  EXPECT_EQ(d.EnableEdge(2, 1), 0);
  EXPECT_EQ(d.FindEdgeOfEntity(e, &slot), 1);
  EXPECT_EQ(slot, 2);
  EXPECT_EQ(d.EnableEdge(2, 0), 1);
  EXPECT_EQ(d.FindEdgeOfEntity(e, &slot), 0);
  EXPECT_EQ(d.GetEdge(2, 1)->arrows, 0);  // Pocket mode: no arrows
  EXPECT_EQ(d.SetEdgeArrows(2, 1), 1);
  EXPECT_EQ(d.SetEdgeArrows(2, 1), 0);
  // Slot 2 already has its arrows, but the other slots do not, so this still reports a change; the
  // second call finds none left to make.
  EXPECT_EQ(d.SetAllEdgeArrows(1), 1);
  EXPECT_EQ(d.SetAllEdgeArrows(1), 0);
  EXPECT_EQ(d.EnableEdge(-1, 1), 0);
}

TEST_F(DocModes, OrientEdgeSidePutsTheSideUp) {
  CQuenvarDoc& d = make_doc();
  chain(0, {{0, 0, 0}, {1, 0, 0}});
  d.GetEdge(0, 1)->side = 1;  // right of an X-running line: -Y
  d.OrientEdgeSide(0);
  EXPECT_EQ(d.GetEdge(0, 1)->side, 0);
  // The second call must leave a side that is already up alone; a plain toggle would turn it down
  // again.
  d.OrientEdgeSide(0);
  EXPECT_EQ(d.GetEdge(0, 1)->side, 0);
}

TEST_F(DocModes, RuledChainIsAlignedWithItsReference) {
  struct Case {
    const char* name;
    std::vector<PT3> primary;  // empty: none
    std::vector<PT3> chain;
    bool reversed;
  };
  // The last case in numbers: the Primary starts at (0,0,0), the chain's first point (0,1,2) is
  // about 2.24 away and its last point (0,0,1) is 1 away, so the chain is reversed to start at the
  // near end.
  const Case cases[] = {
      {"alone, toward -X", {}, {{2, 0, 0}, {0, 0, 0}}, true},
      {"alone, toward +X", {}, {{0, 0, 0}, {2, 0, 0}}, false},
      {"same axis, opposite", {{0, 0, 0}, {2, 0, 0}}, {{2, 1, 0}, {0, 1, 0}}, true},
      {"same axis, same way", {{0, 0, 0}, {2, 0, 0}}, {{0, 1, 0}, {2, 1, 0}}, false},
      {"YZ chain, start nearest", {{0, 0, 0}, {2, 0, 0}}, {{0, 0, 1}, {0, 0, 2}, {0, 1, 2}}, false},
      {"YZ chain, end nearest", {{0, 0, 0}, {2, 0, 0}}, {{0, 1, 2}, {0, 0, 2}, {0, 0, 1}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testhost::ScriptedHost h;
    h.write_profile();
    doc = std::make_unique<CQuenvarDoc>(&h);
    h.boxes.clear();
    doc->SetOperationMode(MODE_RULED);
    if (!c.primary.empty()) chain(1, c.primary);
    chain(0, c.chain);
    doc->AlignRuledEdge();
    const PT3 after = start(0);
    const PT3& first = c.chain.front();
    // These chains are open, so a reversed one starts at its former last point, which differs from
    // the first in at least one coordinate.
    EXPECT_EQ(after.x == first.x && after.y == first.y && after.z == first.z, !c.reversed);
    // The document keeps working with h, which ends with this pass of the loop, so it has to go
    // first.
    doc.reset();
  }
}

TEST_F(DocModes, AlignIsOnlyForOpenChainsInRuledMode) {
  CQuenvarDoc& d = make_doc();
  chain(0, {{2, 0, 0}, {0, 0, 0}});
  d.AlignRuledEdge();  // Pocket mode
  EXPECT_DOUBLE_EQ(start(0).x, 2);
  d.SetOperationMode(MODE_RULED);
  chain(0, {{2, 0, 0}, {0, 0, 0}, {1, 1, 0}, {2, 0, 0}});  // closed
  d.AlignRuledEdge();
  EXPECT_DOUBLE_EQ(start(0).x, 2);
}

TEST_F(DocModes, SweptSectionNeedsBothGroups) {
  CQuenvarDoc& d = make_doc();
  EXPECT_EQ(d.UpdateSweptSection(), 1);  // not Swept: nothing needed
  d.SetOperationMode(MODE_SWEPT);
  chain(1, {{0, 0, 0}, {4, 0, 0}});
  // With only slot 1 filled the section cannot be built: the result is 0 and slot 3 stays empty.
  EXPECT_EQ(d.UpdateSweptSection(), 0);
  EXPECT_EQ(d.GetEdge(3, 1), nullptr);
  chain(2, {{0, 0, 0}, {0.5, 0, 0}, {0.5, 0.5, 0}});
  EXPECT_EQ(d.UpdateSweptSection(), 1);
  EDGE* s = d.GetEdge(3, 1);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->flags & EDGE_OWNS_COPIES);
  EXPECT_TRUE(s->flags & EDGE_MOVED);
  EXPECT_EQ(s->colour, 9);
  EXPECT_EQ(s->arrows, 0);
  EXPECT_EQ(s->enabled, 1);
  // The section is a copy: the Secondary's own curves stay where they were.
  EXPECT_DOUBLE_EQ(start(2).x, 0);
  EXPECT_EQ(d.UpdateSweptSection(), 1);  // rebuilt over the old one
}

TEST_F(DocModes, EndMarkersSwitchWithoutLosingTheEntities) {
  CQuenvarDoc& d = make_doc();
  chain(0, {{0, 0, 0}, {1, 0, 0}});
  d.SetOperationMode(MODE_SWEPT);
  chain(1, {{0, 0, 0}, {3, 0, 0}});
  chain(2, {{0, 0, 0}, {0.5, 0, 0}});
  // Fills slot 3, which the marker checks below need as the one group that owns its copies.
  d.BuildSweptSection();
  ENTITY* first = static_cast<ENTITY*>(dml_first_record(d.GetEdge(0, 1)->entities));
  d.ShowAllEdgeMarkers();
  EXPECT_TRUE(d.GetEdge(0, 1)->flags & EDGE_END_MARKERS);
  EXPECT_EQ(dml_first_record(d.GetEdge(0, 1)->entities), first);
  EXPECT_FALSE(d.GetEdge(3, 1)->flags & EDGE_END_MARKERS);  // slots 0-2 only
  d.ShowEdgeMarkers(3);  // a group owning its copies switches in place
  EXPECT_TRUE(d.GetEdge(3, 1)->flags & EDGE_END_MARKERS);
  d.HideAllEdgeMarkers();
  d.HideEdgeMarkers(3);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(d.GetEdge(i, 1)->flags & EDGE_END_MARKERS);
  d.RefreshViews(HINT_GROUPS);
  // The pointer was read before the markers were switched and the backups dropped; it can still be
  // used here because those steps keep the slot's own entities.
  d.SetEdgeStart(0, first);
}

TEST_F(DocModes, CenterlineKeepsItsFirstBackupUntilCommitted) {
  CQuenvarDoc& d = make_doc();
  CENTERLINE_REC before;
  ASSERT_TRUE(d.GetCenterline(&before));
  d.SetCenterline(1, 2, 3, 1);
  d.SetCenterline(4, 5, 6, 0);
  EXPECT_TRUE(d.m_CenterlineBackup.valid);
  // Two changes were made, yet the backup holds the point from before the first one, not (1, 2,
  // 3).
  EXPECT_DOUBLE_EQ(d.m_CenterlineBackup.point.x, before.point.x);
  CENTERLINE_REC now;
  ASSERT_TRUE(d.GetCenterline(&now));
  EXPECT_DOUBLE_EQ(now.point.z, 6);
  d.CommitCenterline();
  EXPECT_EQ(cam.hints, std::vector<int>({HINT_CENTERLINE}));
  EXPECT_FALSE(d.m_CenterlineBackup.valid);
  CENTERLINE_REC rec = now;
  rec.point.x = 7;
  rec.axis = 1;
  d.SetCenterlineRecord(rec);
  ASSERT_TRUE(d.GetCenterline(&now));
  EXPECT_EQ(now.axis, 1);
  // The commit dropped the old backup, so this change takes a new one, from the committed point
  // with x = 4.
  EXPECT_DOUBLE_EQ(d.m_CenterlineBackup.point.x, 4);
  d.m_Centerline.valid = 0;
  EXPECT_EQ(d.GetCenterline(&now), 0);
}

}  // namespace
