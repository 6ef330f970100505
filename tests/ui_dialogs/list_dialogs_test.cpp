// Edit Layers and Edit Tool Paths headless: the rows they list, renaming with its refusals,
// visibility, colour and selection reaching the document at once, and what OK and Cancel
// leave in the store (order, deletions, names, flags, counts).
#include "ui/dialogs/list_dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/ids.h"
#include "tests/ui_dialogs/job_fixture.h"

namespace {

using platform::Dialog;
using platform::IDCANCEL;
using platform::IDOK;
using platform::MouseEvent;

// Longer than the 39 characters a rewritten row shows but within the 79 a layer name may have, so
// the name itself is accepted whole while a rewritten row cuts it.
const std::string kLong(60, 'L');  // a layer name of 60 characters

// A row's text joins the name, an X or a blank for visibility and the colour's name with tabs, so
// one string comparison covers all three columns.
std::vector<std::string> rows(Dialog& d, int id) {
  std::vector<std::string> out;
  for (const auto& r : d.control(id)->rows()) out.push_back(r.text);
  return out;
}

// Builds an event 8 pixels below the top edge of the given row, counted from the top of the list,
// so it points at that row while the list is not scrolled. The left button counts as held for down
// and move and as released for up.
MouseEvent mouse(MouseEvent::Type t, int row, bool ctrl) {
  MouseEvent e;
  e.type = t;
  e.x = 10;
  e.y = row * platform::kFixedTextMetrics.height + 8;
  e.ctrl = ctrl;
  e.left_button = t != MouseEvent::up;
  return e;
}

// Ctrl+drag of a row onto another.
void drag(Dialog& d, int id, int from, int to) {
  // The three events have to come in this order and all carry Ctrl. Both rows are positions before
  // the drop: from 2 to 0 turns A, B, C into C, A, B.
  d.mouse(id, mouse(MouseEvent::down, from, true));
  d.mouse(id, mouse(MouseEvent::move, to, true));
  d.mouse(id, mouse(MouseEvent::up, to, true));
}

// --- Edit Layers -----------------------------------------------------------------------------------------
struct EditLayers : jobfix::JobFixture {
  // The numbers AddLayer hands back. They go to GetLayer and GetLayerCount, and are not row
  // numbers: Outline is the fourth layer added but stands in row 2, because Empty gets no row.
  int holes = -1, empty = -1, long_one = -1, outline = -1;
  std::vector<ENTITY*> hole_lines;
  void SetUp() override {
    JobFixture::SetUp();
    // The rows name colour 4 Red, 1 Blue and 14 Yellow. Empty is given no entity below, so it must
    // be missing from the list.
    holes = doc->AddLayer("Holes", 1, 4);
    empty = doc->AddLayer("Empty", 1, 5);
    long_one = doc->AddLayer(kLong.c_str(), 1, 1);
    outline = doc->AddLayer("Outline", 1, 14);
    hole_lines = {add_line(holes, 0, 0, 1, 0), add_line(holes, 1, 0, 1, 1)};
    // The lines start in their layer's colour, 4, so that a later change of the layer to 2 can be
    // seen on them.
    for (ENTITY* e : hole_lines) e->color = 4;
    add_point(long_one, 3, 3);
    add_line(outline, 5, 5, 6, 6);
    // Comes last, after the building of the job, so that IsModified in a test tells only what the
    // dialog did.
    doc->SetModifiedFlag(0);
  }
};

// The first row is chosen on opening and its layer fills the controls. Choosing another row loads
// that layer's values.
TEST_F(EditLayers, OpeningListsTheLayersThatHoldEntities) {
  CEditLayer dlg;
  run(dlg, [&](Dialog& d) {
    EXPECT_EQ(rows(d, IDC_LAYER_LIST), (std::vector<std::string>{"Holes\tX\tRed", kLong + "\tX\tBlue", "Outline\tX\tYellow"}));
    EXPECT_EQ(dlg.m_List.GetColorItem(2)->color, 14);
    EXPECT_EQ(d.control(IDC_LAYER_LIST)->current(), 0);
    EXPECT_EQ(dlg.m_Layer, holes);
    EXPECT_EQ(d.GetDlgItemText(IDC_LAYER_NAME), "Holes");
    EXPECT_EQ(d.IsDlgButtonChecked(IDC_LIST_VISIBLE), 1);
    EXPECT_EQ(d.control(IDC_LIST_COLOR)->count(), 15);
    // The combo's current position is not compared with the colour directly; the value is looked
    // up through the item at that position.
    EXPECT_EQ(dlg.m_Combo.GetColorItem(d.control(IDC_LIST_COLOR)->current())->value, 4);
    EXPECT_EQ(d.IsDlgButtonChecked(IDC_LAYER_SELECTED), 0);
    d.user_select(IDC_LAYER_LIST, 1);
    EXPECT_EQ(d.GetDlgItemText(IDC_LAYER_NAME), kLong);  // in full
    d.user_click(IDOK);
  });
}

// A typed name is checked when the focus leaves the edit. The steps run in one dialog, so each
// starts from the name the step before it left: Holes survives four refusals, then gives way to
// the 79 letters and last to Drills.
TEST_F(EditLayers, RenamingRefusesTakenEmptyAndOverlongNamesAndKeepsTheChangeOnCancel) {
  const std::string taken = "A layer by this name already exists.";
  const std::string too_long = "A layer name can have at most 79 characters.";
  const std::string n79(79, 'N'), n300(300, 'N');
  struct Step {
    std::string typed;
    std::string refusal;  // the message, or empty
    std::string name_after;
  };
  // A taken or overlong name brings a message. An empty one is turned down silently, which is why
  // its refusal is empty although the name stays Holes. 79 letters is the longest name that
  // passes.
  const Step steps[] = {
      {"outline", taken, "Holes"},  // another layer's name in other letters
      {"HOLES", taken, "Holes"},    // its own, in other letters: found all the same
      {"", "", "Holes"},            // never empty
      {n300, too_long, "Holes"},    // more than a session keeps
      {n79, "", n79},
      {"Drills", "", "Drills"},
  };
  CEditLayer dlg;
  run(dlg, [&](Dialog& d) {
    for (const Step& s : steps) {
      SCOPED_TRACE(s.typed);
      // Cleared for each step so that box_texts holds just the message this step caused.
      host.boxes.clear();
      d.user_type(IDC_LAYER_NAME, s.typed);
      // Moving to another control is what sets off the check. After a message the focus is back in
      // the name edit, ready for the next step's text.
      d.focus_to(IDC_LIST_VISIBLE);
      EXPECT_EQ(box_texts(), s.refusal.empty() ? std::vector<std::string>{} : std::vector<std::string>{s.refusal});
      if (!s.refusal.empty()) {
        EXPECT_EQ(d.focus(), IDC_LAYER_NAME);
      }
      EXPECT_EQ(layer_name(doc->GetLayer(holes)), s.name_after);
    }
    EXPECT_EQ(rows(d, IDC_LAYER_LIST)[0], "Drills\tX\tRed");
    EXPECT_EQ(d.focus(), IDC_LAYER_LIST);  // the rewritten row has it
    // A rewritten row shows 39 characters of a long name.
    d.user_select(IDC_LAYER_LIST, 1);
    // Hiding the layer makes the dialog write row 1 again. Until then the row held all 60 letters,
    // as it was filled on opening.
    d.user_click(IDC_LIST_VISIBLE);
    EXPECT_EQ(rows(d, IDC_LAYER_LIST)[1], kLong.substr(0, 39) + "\t \tBlue");
    // A name typed and left for Cancel is not checked, nor taken.
    d.user_select(IDC_LAYER_LIST, 0);
    d.user_type(IDC_LAYER_NAME, "outline");
    host.boxes.clear();
    d.user_click(IDCANCEL);
  });
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_STREQ(layer_name(doc->GetLayer(holes)), "Drills");
  // Cancel takes nothing back in this dialog: the rename and the hiding went into the document as
  // they were made, so both remain and the job counts as modified.
  EXPECT_EQ(doc->GetLayer(long_one)->visible, 0);
  EXPECT_TRUE(doc->IsModified());
}

// Both edits act on the layer's record and on its entities together, and the chosen row is
// rewritten after each one.
TEST_F(EditLayers, VisibleAndColourReachTheLayersEntities) {
  CEditLayer dlg;
  run(dlg, [&](Dialog& d) {
    view.hints.clear();
    d.user_click(IDC_LIST_VISIBLE);
    for (ENTITY* e : hole_lines) EXPECT_FALSE(e->flags & ENT_VISIBLE);
    EXPECT_EQ(rows(d, IDC_LAYER_LIST)[0], "Holes\t \tRed");
    d.user_select(IDC_LIST_COLOR, 2);  // Green
    for (ENTITY* e : hole_lines) EXPECT_EQ(e->color, 2);
    EXPECT_EQ(doc->GetLayer(holes)->colour, 2);
    EXPECT_EQ(rows(d, IDC_LAYER_LIST)[0], "Holes\t \tGreen");
    EXPECT_EQ(dlg.m_List.GetColorItem(0)->color, 2);
    // Two edits, two full redraws: the hiding and the recolouring each send one hint for the whole
    // layer, not one per entity.
    EXPECT_EQ(view.hints, (std::vector<int>{HINT_FULL, HINT_FULL}));
    d.user_click(IDOK);
  });
  EXPECT_EQ(doc->GetLayerCount(holes), 2);  // the layer keeps its entities and its place
  EXPECT_TRUE(doc->IsModified());
}

// The check box has three states: 0 when no entity of the layer is selected, 1 when all are, 2
// when some are. A click selects all from state 0 and clears the selection from state 2.
TEST_F(EditLayers, SelectedShowsNoneAllOrSomeAndTogglesTheLayersSelection) {
  CEditLayer dlg;
  run(dlg, [&](Dialog& d) {
    d.user_click(IDC_LAYER_SELECTED);  // none -> all
    for (ENTITY* e : hole_lines) EXPECT_TRUE(e->flags & ENT_SELECTED);
    EXPECT_EQ(d.IsDlgButtonChecked(IDC_LAYER_SELECTED), 1);
    // Deselects one of the two lines without the dialog knowing. Choosing the row again makes it
    // count afresh and arrive at 2.
    ent_clear_flags(hole_lines[1], ENT_SELECTED);
    d.user_select(IDC_LAYER_LIST, 0);
    EXPECT_EQ(d.IsDlgButtonChecked(IDC_LAYER_SELECTED), 2);
    d.user_click(IDC_LAYER_SELECTED);  // some -> none
    for (ENTITY* e : hole_lines) EXPECT_FALSE(e->flags & ENT_SELECTED);
    EXPECT_EQ(d.IsDlgButtonChecked(IDC_LAYER_SELECTED), 0);
    view.hints.clear();
    d.double_click_row(IDC_LAYER_LIST, 0);  // every entity of the layer selected
    for (ENTITY* e : hole_lines) EXPECT_TRUE(e->flags & ENT_SELECTED);
    EXPECT_EQ(d.IsDlgButtonChecked(IDC_LAYER_SELECTED), 1);
    EXPECT_EQ(view.hints, (std::vector<int>{HINT_CHANGED}));
    d.user_click(IDOK);
  });
  EXPECT_FALSE(doc->IsModified());  // selecting is no change of the job
}

// A layer without entities and an entity whose slot holds no layer both give no row. The list is
// therefore empty and m_Layer stays -1.
TEST_F(EditLayers, NoLayerWithEntitiesLeavesTheControlsDisabledAndNothingChosen) {
  doc->DeleteAllGeometry();
  doc->AddLayer("Empty", 1, 5);
  add_line(7, 0, 0, 1, 1);  // on a slot that holds no layer
  CEditLayer dlg;
  run(dlg, [&](Dialog& d) {
    EXPECT_EQ(d.control(IDC_LAYER_LIST)->count(), 0);
    EXPECT_EQ(dlg.m_Layer, -1);
    EXPECT_EQ(d.GetDlgItemText(IDC_LAYER_NAME), "");
    for (int id : {IDC_LAYER_NAME, IDC_LIST_VISIBLE, IDC_LIST_COLOR, IDC_LAYER_SELECTED})
      EXPECT_FALSE(d.control(id)->enabled()) << id;
    // A double click where there is no row has to pass without effect, and OK must not mark the
    // job modified.
    d.double_click_row(IDC_LAYER_LIST, 0);
    d.user_click(IDOK);
  });
  EXPECT_FALSE(doc->IsModified());
}

// --- Edit Tool Paths ---------------------------------------------------------------------------------------
struct EditToolPaths : jobfix::JobFixture {
  ENTITY *pocket = nullptr, *contour = nullptr, *unnamed = nullptr, *drill = nullptr;
  void SetUp() override {
    JobFixture::SetUp();
    // A plain curve among the tool paths. OK removes and reorders tool paths, and the count of
    // curves later proves that this one survived.
    add_line(-1, 0, 0, 1, 1);
    // The third argument is the colour, shown as Red for 4, Green for 2 and Blue for 1. The
    // unnamed path stands between Contour 2 and Drill 3 so that its handling on reordering can be
    // seen.
    pocket = add_path("Pocket 1", 0, 4);
    contour = add_path("Contour 2", 2, 2, 0);  // hidden
    unnamed = add_path("", 4, 3);             // from an old session: never listed
    drill = add_path("Drill 3", 6, 1);
    doc->CountToolPaths();
    doc->m_OpCounters[DOC_NC_CHANGED] = 0;
    doc->SetModifiedFlag(0);
  }
  // The tool paths in store order, including the unnamed one that the dialog does not list.
  std::vector<ENTITY*> paths() { return entities(ES_CLASS_TOOLPATHS); }
  static std::string name(const ENTITY* e) { return es_toolpath_name(e); }
};

TEST_F(EditToolPaths, OpeningListsTheNamedToolPathsInStoreOrder) {
  CEditToolpathDlg dlg;
  run(dlg, [&](Dialog& d) {
    EXPECT_EQ(rows(d, IDC_PATH_LIST),
              (std::vector<std::string>{"Pocket 1\tX\tRed", "Contour 2\t \tGreen", "Drill 3\tX\tBlue"}));
    EXPECT_EQ(dlg.m_Chosen, pocket);
    EXPECT_EQ(d.GetDlgItemText(IDC_PATH_NAME), "Pocket 1");
    EXPECT_EQ(dlg.m_List.GetStyle(), CColorListBox::SWATCH | CColorListBox::CTRL_DRAG);
    d.user_select(IDC_PATH_LIST, 1);
    EXPECT_EQ(d.IsDlgButtonChecked(IDC_LIST_VISIBLE), 0);
    EXPECT_EQ(dlg.m_Combo.GetColorItem(d.control(IDC_LIST_COLOR)->current())->value, 2);
    d.user_click(IDCANCEL);
  });
}

TEST_F(EditToolPaths, RenamingRefusesANameInUseAndAnEmptyOne) {
  CEditToolpathDlg dlg;
  run(dlg, [&](Dialog& d) {
    d.user_type(IDC_PATH_NAME, "Drill 3");
    d.focus_to(IDC_PATH_LIST);
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"A tool path by this name already exists."}));
    EXPECT_EQ(d.focus(), IDC_PATH_NAME);
    // An empty name brings no message; the edit gets the old name back. The count of one box at
    // the end confirms this.
    d.user_type(IDC_PATH_NAME, "");
    d.focus_to(IDC_PATH_LIST);
    EXPECT_EQ(name(pocket), "Pocket 1");
    EXPECT_EQ(d.GetDlgItemText(IDC_PATH_NAME), "Pocket 1");
    // A deleted path's name is free.
    d.user_select(IDC_PATH_LIST, 2);
    // Deleting Drill 3 makes row 0 the chosen one again, so the name typed next goes to Pocket 1.
    d.user_click(IDC_PATH_DELETE);
    d.user_type(IDC_PATH_NAME, "Drill 3");
    d.focus_to(IDC_PATH_LIST);
    EXPECT_EQ(name(pocket), "Drill 3");
    EXPECT_EQ(rows(d, IDC_PATH_LIST)[0], "Drill 3\tX\tRed");
    EXPECT_EQ(host.boxes.size(), 1u);
    d.user_click(IDOK);
  });
}

// Traced: the rows Pocket, Contour, Drill become Drill, Pocket, Contour by the drag, then Contour
// in row 2 is deleted. OK leaves Drill and Pocket in list order with the unnamed path after them.
TEST_F(EditToolPaths, OkDeletesTheMarkedPathsTakesTheListsOrderAndKeepsTheUnlistedOnes) {
  CEditToolpathDlg dlg;
  run(dlg, [&](Dialog& d) {
    drag(d, IDC_PATH_LIST, 2, 0);  // Drill 3 to the top
    EXPECT_EQ(rows(d, IDC_PATH_LIST)[0], "Drill 3\tX\tBlue");
    EXPECT_EQ(dlg.m_Chosen, drill);  // the list tells the dialog after a drop
    d.user_select(IDC_PATH_LIST, 2);
    EXPECT_EQ(dlg.m_Chosen, contour);
    d.user_click(IDC_PATH_DELETE);
    // Delete only marks the path while the dialog is open, so the entity can still be read here.
    // The test does not touch contour again once OK has removed it.
    EXPECT_TRUE(contour->flags & ENT_HIDDEN);
    EXPECT_EQ(d.GetDlgItemText(IDC_PATH_NAME), "Drill 3");  // row 0 chosen again
    d.user_click(IDOK);
  });
  EXPECT_EQ(paths(), (std::vector<ENTITY*>{drill, pocket, unnamed}));
  EXPECT_EQ(doc->m_ToolPathCount, 3);
  // The reordering and the deletion together count as one change of the NC program, made at OK.
  EXPECT_EQ(doc->m_OpCounters[DOC_NC_CHANGED], 1);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(es_count_matching(&doc->m_Store, ES_CLASS_CURVES, ES_ANY), 1);

  // Nothing changed: nothing to save, the NC program still current.
  doc->m_OpCounters[DOC_NC_CHANGED] = 0;
  doc->SetModifiedFlag(0);
  CEditToolpathDlg again;
  run(again, [&](Dialog& d) {
    d.user_select(IDC_PATH_LIST, 1);
    d.user_click(IDOK);
  });
  EXPECT_EQ(paths(), (std::vector<ENTITY*>{drill, pocket, unnamed}));
  EXPECT_EQ(doc->m_OpCounters[DOC_NC_CHANGED], 0);
  EXPECT_FALSE(doc->IsModified());
}

// Unlike Edit Layers, this dialog takes back on Cancel what it had already put into the document.
TEST_F(EditToolPaths, CancelAfterAnyEditsRestoresNamesColoursFlagsAndOrder) {
  struct Kept {
    ENTITY* e;
    int color, flags;
    std::string name;
  };
  std::vector<Kept> kept;
  // Copies of the values, taken before the dialog opens. The vector's order also records the store
  // order, with the unnamed path in its place.
  for (ENTITY* e : paths()) kept.push_back({e, e->color, e->flags, name(e)});
  CEditToolpathDlg dlg;
  run(dlg, [&](Dialog& d) {
    d.user_click(IDC_LIST_VISIBLE);            // hide Pocket 1
    d.user_select(IDC_LIST_COLOR, 13);         // and recolour it
    d.user_type(IDC_PATH_NAME, "Roughing");
    d.focus_to(IDC_PATH_LIST);
    EXPECT_EQ(name(pocket), "Roughing");
    EXPECT_EQ(pocket->color, 13);
    EXPECT_FALSE(pocket->flags & ENT_VISIBLE);
    drag(d, IDC_PATH_LIST, 0, 2);
    d.user_click(IDC_PATH_SHOW_ALL);
    EXPECT_TRUE(contour->flags & ENT_VISIBLE);
    EXPECT_EQ(dlg.m_Chosen, nullptr);  // the list filled anew, nothing chosen
    d.user_select(IDC_PATH_LIST, 0);
    // One selection is enough for three deletions, because the dialog chooses row 0 again after
    // each while rows are left. The count falls 3, 2, 1 and ends with nothing chosen and the
    // controls disabled.
    for (int n = 3; n > 0; --n) {
      ASSERT_EQ(d.control(IDC_PATH_LIST)->count(), n);
      d.user_click(IDC_PATH_DELETE);
    }
    EXPECT_EQ(d.GetDlgItemText(IDC_PATH_NAME), "");
    EXPECT_EQ(dlg.m_Chosen, nullptr);
    for (int id : {IDC_PATH_NAME, IDC_LIST_VISIBLE, IDC_LIST_COLOR}) EXPECT_FALSE(d.control(id)->enabled()) << id;
    // Dropped here so that the check below sees just the redraw of Cancel itself: one full hint
    // for the whole restoration.
    view.hints.clear();
    d.user_click(IDCANCEL);
  });
  std::vector<ENTITY*> order;
  for (const Kept& k : kept) {
    SCOPED_TRACE(k.name);
    order.push_back(k.e);
    EXPECT_EQ(k.e->color, k.color);
    EXPECT_EQ(k.e->flags, k.flags);
    EXPECT_EQ(name(k.e), k.name);
  }
  EXPECT_EQ(paths(), order);
  EXPECT_EQ(view.hints, (std::vector<int>{HINT_FULL}));
  EXPECT_FALSE(doc->IsModified());
}

}  // namespace
