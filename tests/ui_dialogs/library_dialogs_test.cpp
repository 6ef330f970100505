// Edit Material and Edit Tool Library headless: every edit reaching the table at once, the
// naming of new entries with its refusals, the full-table messages, and Cancel putting back
// the tables, their modified flags and the main frame's tool combo.
#include "ui/dialogs/library_dialogs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "resources/ids.h"
#include "tests/ui_dialogs/job_fixture.h"

namespace {

using platform::Dialog;
using platform::IDCANCEL;
using platform::IDOK;

// Runs the material and tool library dialogs against the job's document, whose tables change while
// a dialog is still open. A typed value is taken when the focus leaves its box, so the scripts
// move the focus to the list, or type into another box, before they look at the table. The Cancel
// tests copy the table, its count and both modified flags beforehand and compare them afterwards,
// the tables byte by byte. Where the number handed back to the caller matters, the script is
// queued on the host and the dialog's static Run is called; elsewhere the run helper does both
// steps.
bool same_materials(const CQuenvarDoc& a, const MATERIAL_REC (&b)[DOC_MATERIAL_SLOTS]) {
  return std::memcmp(a.m_Materials, b, sizeof b) == 0;
}
// The array reference keeps the slot count in the type, so sizeof b spans the whole table, slots
// beyond the current count included. With a plain pointer parameter it would be the size of a
// pointer, and most of the table would go unchecked.
bool same_tools(const CQuenvarDoc& a, const TOOL_REC (&b)[DOC_TOOL_SLOTS]) {
  return std::memcmp(a.m_Tools, b, sizeof b) == 0;
}

struct LibraryDialogs : jobfix::JobFixture {
  const platform::Control* list(Dialog& d, int id) { return d.control(id); }
  // Needs a chosen row: the current index goes to row_text unchecked.
  static std::string chosen_text(Dialog& d, int list_id) {
    const platform::Control* l = d.control(list_id);
    return l->row_text(l->current());
  }
};

// --- Edit Material -------------------------------------------------------------------------------------
TEST_F(LibraryDialogs, MaterialOpensOnTheCurrentMaterialWithTheJobsUnits) {
  struct Case {
    int metric;
    const char *advance, *speed, *system;
  };
  // Only the unit labels differ between the two cases. The speed and the advance are expected as
  // the same text in both, so switching the job to metric converts no table values.
  const Case cases[] = {{0, "inch", "fpm", "Inches"}, {1, "mm", "m/min", "Millimeters"}};
  for (const Case& c : cases) {
    doc->m_Metric = c.metric;
    CMatDlg dlg;
    run(dlg, [&](Dialog& d) {
      // Materials with an empty name get no row, so the expected row count comes from the named
      // slots and not from m_MaterialCount.
      int named = 0;
      for (int i = 0; i < doc->m_MaterialCount; ++i) named += doc->m_Materials[i].material_name[0] != 0;
      EXPECT_EQ(d.control(IDC_MAT_LIST)->count(), named);
      EXPECT_EQ(chosen_text(d, IDC_MAT_LIST), "Aluminum 6061-T6");  // the row beginning with "Aluminum"
      EXPECT_EQ(d.GetDlgItemText(IDC_MAT_NAME), "Aluminum 6061-T6");
      EXPECT_EQ(d.GetDlgItemText(IDC_MAT_HSS), "300.0");
      EXPECT_EQ(d.GetDlgItemText(IDC_MAT_ADVANCE), "0.003");
      EXPECT_EQ(d.GetDlgItemText(IDC_MAT_ADVANCE_UNIT), c.advance);
      EXPECT_EQ(d.GetDlgItemText(IDC_MAT_HSS_UNIT), c.speed);
      EXPECT_EQ(d.GetDlgItemText(IDC_MAT_CARBIDE_UNIT), c.speed);
      EXPECT_EQ(d.GetDlgItemText(IDC_MAT_UNITS), c.system);
      d.focus_to(IDC_MAT_NAME);
      EXPECT_TRUE(d.control(IDC_MAT_NAME)->read_only());  // names change only while naming a new one
      d.user_click(IDCANCEL);
    });
  }
}

TEST_F(LibraryDialogs, MaterialValuesReachTheTableWhenTheFocusLeavesAndOutOfRangeOnesAreRefused) {
  CMatDlg dlg;
  int chosen = -1;
  host.drive_dialog([&](Dialog* d) {
    d->user_select(IDC_MAT_LIST, 1);
    d->user_type(IDC_MAT_HSS, "275");
    // Typing here takes the focus out of the speed box, and that is what stores 275 in the table
    // before the next line reads it.
    d->user_type(IDC_MAT_ADVANCE, "0.004");
    EXPECT_DOUBLE_EQ(doc->m_Materials[1].hss_speed, 275);
    d->user_type(IDC_MAT_CARBIDE, "6000");
    d->focus_to(IDC_MAT_LIST);
    // 6000 exceeds the limit of 5000: the focus goes back to the box and the table keeps its 900.
    // The later 850 is typed with the focus still there, so no list click has stored it when OK
    // comes.
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"Please enter a number between 0 and 5000."}));
    EXPECT_EQ(d->focus(), IDC_MAT_CARBIDE);
    EXPECT_DOUBLE_EQ(doc->m_Materials[1].carbide_speed, 900);
    d->user_type(IDC_MAT_CARBIDE, "850");
    d->enter();  // OK takes what the focused box holds
  });
  ASSERT_TRUE(CMatDlg::Run(&chosen));
  // Run hands back the position in the table, here the row selected by the script.
  EXPECT_EQ(chosen, 1);
  EXPECT_DOUBLE_EQ(doc->m_Materials[1].carbide_speed, 850);
  EXPECT_DOUBLE_EQ(doc->m_Materials[1].advance_per_tooth, 0.004);
  EXPECT_STREQ(doc->m_Materials[1].material_name, "Aluminum 7075-T6");
  EXPECT_EQ(doc->m_MaterialsModified, 1);
}

TEST_F(LibraryDialogs, NewMaterialIsNamedOnceAndDuplicateOrEmptyNamesAreRefused) {
  const int count = doc->m_MaterialCount;
  CMatDlg dlg;
  run(dlg, [&](Dialog& d) {
    // New starts from the values on show, so the 111 typed just before has to turn up in the new
    // material as well.
    d.user_type(IDC_MAT_HSS, "111");
    d.user_click(IDC_MAT_NEW);
    ASSERT_EQ(doc->m_MaterialCount, count + 1);
    // The new entry goes into the slot after the last used one. This is a reference to that slot,
    // not a copy, so the checks further down see each later rename.
    const MATERIAL_REC& made = doc->m_Materials[count];
    EXPECT_STREQ(made.material_name, "(Undefined Material)");
    EXPECT_DOUBLE_EQ(made.hss_speed, 111);
    EXPECT_EQ(chosen_text(d, IDC_MAT_LIST), "(Undefined Material)");
    EXPECT_EQ(d.focus(), IDC_MAT_NAME);
    EXPECT_FALSE(d.control(IDC_MAT_NAME)->read_only());
    EXPECT_TRUE(d.control(IDC_MAT_NAME)->all_selected());
    // New again without renaming chooses the same one.
    d.user_click(IDC_MAT_NEW);
    EXPECT_EQ(doc->m_MaterialCount, count + 1);
    EXPECT_EQ(chosen_text(d, IDC_MAT_LIST), "(Undefined Material)");
    struct Step {
      const char* typed;
      const char* box;  // "" none
      const char* name_after;
    };
    // Names are compared ignoring case, so the first step collides with an existing material: a
    // box appears and the placeholder name returns. An empty name is dropped without a box. The
    // accepted name has to come last, because it ends the naming and makes the box read-only.
    const Step steps[] = {
        {"aluminum 7075-t6",
         "aluminum 7075-t6 already exists. Please use another name or edit the existing material with that name.",
         "(Undefined Material)"},
        {"", "", "(Undefined Material)"},
        {"Inconel 718", "", "Inconel 718"},
    };
    for (const Step& s : steps) {
      SCOPED_TRACE(s.typed);
      host.boxes.clear();
      d.user_type(IDC_MAT_NAME, s.typed);
      d.focus_to(IDC_MAT_LIST);
      EXPECT_EQ(box_texts(), *s.box ? std::vector<std::string>{s.box} : std::vector<std::string>{});
      EXPECT_EQ(d.GetDlgItemText(IDC_MAT_NAME), s.name_after);
      EXPECT_STREQ(made.material_name, s.name_after);
    }
    EXPECT_EQ(chosen_text(d, IDC_MAT_LIST), "Inconel 718");
    d.focus_to(IDC_MAT_NAME);
    EXPECT_TRUE(d.control(IDC_MAT_NAME)->read_only());  // naming ended
    d.user_click(IDOK);
  });
  // A table of 39 usable slots in use takes no new material.
  for (int i = doc->m_MaterialCount; i < DOC_MATERIAL_EDITABLE; ++i)
    ASSERT_GE(doc->AddMaterial(("M" + std::to_string(i)).c_str(), 1, 1, 1), 0);
  host.boxes.clear();
  CMatDlg full;
  run(full, [&](Dialog& d) {
    // With the table full, New must not start naming either, so the focus stays out of the name
    // box.
    d.user_click(IDC_MAT_NEW);
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"Material Library is Full. Delete an entry to make space."}));
    EXPECT_NE(d.focus(), IDC_MAT_NAME);
    d.user_click(IDCANCEL);
  });
}

TEST_F(LibraryDialogs, MaterialCancelRestoresTheTableAndEachFlagWithoutCheckingNames) {
  struct Case {
    int table_modified, modified;
  };
  // The table's flag and the document's flag are set independently, so a Cancel that simply
  // cleared both, or copied one to the other, would fail in one of the cases.
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{0, 1}}) {
    SCOPED_TRACE(testing::Message() << c.table_modified << c.modified);
    MATERIAL_REC kept[DOC_MATERIAL_SLOTS];
    std::memcpy(kept, doc->m_Materials, sizeof kept);
    const int count = doc->m_MaterialCount;
    doc->m_MaterialsModified = c.table_modified;
    doc->SetModifiedFlag(c.modified);
    // Emptied for each case, so the check after the run speaks for this Cancel alone.
    host.boxes.clear();
    CMatDlg dlg;
    run(dlg, [&](Dialog& d) {
      d.user_type(IDC_MAT_HSS, "1");
      d.user_click(IDC_MAT_DELETE);
      d.user_click(IDC_MAT_DELETE);
      d.user_click(IDC_MAT_NEW);
      // Leaving the name box normally checks the name, and Cancel takes the focus away too. The
      // empty box list below shows that Cancel skips that check.
      d.user_type(IDC_MAT_NAME, "Copper 110");  // a duplicate, left in the box
      d.user_click(IDCANCEL);
    });
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_TRUE(same_materials(*doc, kept));
    EXPECT_EQ(doc->m_MaterialCount, count);
    EXPECT_EQ(doc->m_MaterialsModified, c.table_modified);
    EXPECT_EQ(doc->IsModified(), c.modified != 0);
  }
}

// --- Edit Tool Library ---------------------------------------------------------------------------------
TEST_F(LibraryDialogs, ToolOpensOnTheCurrentToolAndKeepsEachToolsMaterialCode) {
  // Makes the dialog open on tool number 3, which sits in row 2, so opening on the first row by
  // default would be noticed.
  doc->SelectTool(3);
  doc->m_Tools[0].tool_material = TOOL_CARBIDE;
  doc->m_Tools[1].tool_material = 0;  // neither: the radios show no code of it
  struct Step {
    int row;
    int click;   // radio clicked, or 0
    short code;  // stored after the diameter changed
  };
  // Changing a diameter stores the tool again, and its material code must survive that. Row 2
  // stays HSS after a carbide tool was on show, and row 1 keeps its 0, which neither radio stands
  // for; reading the code back from the radios would lose it. Only a click changes a code: row 1
  // then becomes carbide, and row 2 goes to carbide and back.
  const Step steps[] = {{0, 0, TOOL_CARBIDE}, {2, 0, TOOL_HSS}, {1, 0, 0}, {1, IDC_TOOL_CARBIDE, TOOL_CARBIDE},
                        {2, IDC_TOOL_CARBIDE, TOOL_CARBIDE}, {2, IDC_TOOL_HSS, TOOL_HSS}};
  CEditToolDlg dlg;
  run(dlg, [&](Dialog& d) {
    EXPECT_EQ(chosen_text(d, IDC_TOOL_LIST), "(3)  1/4 in 2-flute HSS end mill");
    EXPECT_EQ(d.control(IDC_TOOL_LIST)->row_text(0), "(1)  1/8 in 2-flute HSS end mill");
    EXPECT_EQ(d.GetDlgItemText(IDC_TOOL_NUMBER), "3");
    EXPECT_EQ(d.GetDlgItemText(IDC_TOOL_DIAMETER), "0.25");
    EXPECT_EQ(d.GetDlgItemText(IDC_TOOL_UNITS), "Inches");
    EXPECT_EQ(d.IsDlgButtonChecked(IDC_TOOL_HSS), 1);
    for (const Step& s : steps) {
      SCOPED_TRACE(testing::Message() << "row " << s.row << " click " << s.click);
      d.user_select(IDC_TOOL_LIST, s.row);
      if (s.click) d.user_click(s.click);
      d.user_type(IDC_TOOL_DIAMETER, "0.3");
      d.focus_to(IDC_TOOL_LIST);
      EXPECT_EQ(doc->m_Tools[s.row].tool_material, s.code);
      EXPECT_DOUBLE_EQ(doc->m_Tools[s.row].diameter, 0.3);
    }
    d.user_click(IDCANCEL);
  });
}

// Values no tool can have are refused with the field named when the focus leaves their box;
// the table keeps what it had. A diameter of 0 or below would cut on the wrong side of every
// wall; the table keeps whole numbers of 16 bits.
TEST_F(LibraryDialogs, ToolValuesNoToolCanHaveAreRefused) {
  struct Case {
    int id;
    const char* typed;
    const char* message;
  };
  // The limits are tried from both ends. 1e308 is a valid double but far above 1000, and 40000
  // fits an int but not a signed 16-bit field, where it would wrap to 40000 - 65536 = -25536.
  const Case cases[] = {
      {IDC_TOOL_DIAMETER, "0", "The tool's diameter must be greater than 0."},
      {IDC_TOOL_DIAMETER, "-0.25", "The tool's diameter must be greater than 0."},
      {IDC_TOOL_DIAMETER, "1e308", "Diameter must be at most 1000 inches."},
      {IDC_TOOL_NUMBER, "0", "Tool number must be a whole number from 1 to 32767."},
      {IDC_TOOL_NUMBER, "-1", "Tool number must be a whole number from 1 to 32767."},
      {IDC_TOOL_NUMBER, "40000", "Tool number must be a whole number from 1 to 32767."},
      {IDC_TOOL_OFFSET, "0", "Offset must be a whole number from 1 to 32767."},
      {IDC_TOOL_OFFSET, "-1", "Offset must be a whole number from 1 to 32767."},
      {IDC_TOOL_TEETH, "0", "Number of teeth must be a whole number from 1 to 32767."},
      {IDC_TOOL_TEETH, "-1", "Number of teeth must be a whole number from 1 to 32767."},
  };
  const TOOL_REC before = doc->m_Tools[0];
  CEditToolDlg dlg;
  run(dlg, [&](Dialog& d) {
    d.user_select(IDC_TOOL_LIST, 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.typed);
      host.boxes.clear();
      // Kept so that the box can be given its valid text again at the end of the case. Otherwise
      // the next case, typing into another box, would move the focus off the bad value and be
      // refused for the wrong field.
      const std::string shown = d.GetDlgItemText(c.id);
      d.user_type(c.id, c.typed);
      d.focus_to(IDC_TOOL_LIST);
      EXPECT_EQ(box_texts(), (std::vector<std::string>{c.message}));
      EXPECT_EQ(d.focus(), c.id);
      EXPECT_TRUE(d.control(c.id)->all_selected());
      // Compares the whole record, so a refused value that reached some other field of the tool
      // would show too.
      EXPECT_EQ(std::memcmp(&doc->m_Tools[0], &before, sizeof before), 0);
      d.user_type(c.id, shown);
    }
    // After all the refusals an acceptable value must still get through.
    d.user_type(IDC_TOOL_DIAMETER, "0.3");
    d.focus_to(IDC_TOOL_LIST);
    EXPECT_DOUBLE_EQ(doc->m_Tools[0].diameter, 0.3);
    d.user_click(IDCANCEL);
  });
}

TEST_F(LibraryDialogs, NewToolTakesTheFirstFreeNumberAndIsNamedUnlessTheNameIsTaken) {
  const int count = doc->m_ToolCount;
  // Read before the dialog opens: once New has taken the number, it is no longer free.
  const int free_number = doc->GetFreeToolNumber();
  int number = 0;
  host.drive_dialog([&](Dialog* d) {
    d->user_click(IDC_TOOL_NEW);
    ASSERT_EQ(doc->m_ToolCount, count + 1);
    const TOOL_REC& made = doc->m_Tools[count];
    EXPECT_STREQ(made.description, "(Undefined Tool)");
    EXPECT_EQ(made.tool_number, free_number);
    EXPECT_EQ(d->GetDlgItemText(IDC_TOOL_NUMBER), std::to_string(free_number));
    // The main frame's tool combo follows at once, with the new tool as its last row while the
    // dialog is still open.
    EXPECT_EQ(host.tool.texts().back(), "(" + std::to_string(free_number) + ")  (Undefined Tool)");
    EXPECT_EQ(d->focus(), IDC_TOOL_NAME);
    EXPECT_TRUE(d->control(IDC_TOOL_NAME)->all_selected());
    d->user_click(IDC_TOOL_NEW);  // the one there is, chosen again
    EXPECT_EQ(doc->m_ToolCount, count + 1);
    EXPECT_EQ(d->GetDlgItemText(IDC_TOOL_NUMBER), std::to_string(free_number));

    // The same letters as an existing tool in capitals, so this name is a duplicate. The focus
    // returns to the name box, which shows the placeholder again.
    d->user_type(IDC_TOOL_NAME, "1/8 IN 2-FLUTE HSS END MILL");
    d->focus_to(IDC_TOOL_LIST);
    EXPECT_EQ(box_texts(), (std::vector<std::string>{" 1/8 IN 2-FLUTE HSS END MILL already exists. Please use another "
                                                     "name or edit the existing tool with that name."}));
    EXPECT_EQ(d->focus(), IDC_TOOL_NAME);
    EXPECT_EQ(d->GetDlgItemText(IDC_TOOL_NAME), "(Undefined Tool)");
    d->user_type(IDC_TOOL_NAME, "");
    d->focus_to(IDC_TOOL_LIST);
    EXPECT_STREQ(made.description, "(Undefined Tool)");
    d->user_type(IDC_TOOL_NAME, "Touch probe");
    // Moving on to this box is what stores the name; the teeth are stored by OK, with the focus
    // still in their box.
    d->user_type(IDC_TOOL_TEETH, "1");
    d->user_click(IDOK);
  });
  ASSERT_TRUE(CEditToolDlg::Run(&number));
  // This is the tool's number, not its row, unlike the material dialog, which hands back a table
  // position.
  EXPECT_EQ(number, free_number);
  EXPECT_STREQ(doc->m_Tools[count].description, "Touch probe");
  EXPECT_EQ(doc->m_Tools[count].teeth, 1);
  EXPECT_EQ(host.tool.texts().back(), "(" + std::to_string(free_number) + ")  Touch probe");

  // 49 tools fill the editable slots: New is refused.
  for (int i = doc->m_ToolCount; i < DOC_TOOL_EDITABLE; ++i)
    ASSERT_GE(doc->AddTool(("T" + std::to_string(i)).c_str(), 100 + i, 0, 0.1, 2, TOOL_HSS), 0);
  // The refusal of the duplicate name is still in the log and would spoil the exact match below.
  host.boxes.clear();
  CEditToolDlg full;
  run(full, [&](Dialog& d) {
    d.user_click(IDC_TOOL_NEW);
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"Tool Library is Full. Delete an entry to make space."}));
    d.user_click(IDCANCEL);
  });
}

TEST_F(LibraryDialogs, ToolCancelRestoresTheTableEachFlagAndTheToolCombo) {
  // Fills the combo from the table before its texts are kept, so the comparison after Cancel
  // starts from rows that match the tools.
  doc->FillToolCombo();
  const std::vector<std::string> combo = host.tool.texts();
  struct Case {
    int table_modified, modified;
  };
  for (const Case c : {Case{1, 0}, Case{0, 1}, Case{0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.table_modified << c.modified);
    TOOL_REC kept[DOC_TOOL_SLOTS];
    std::memcpy(kept, doc->m_Tools, sizeof kept);
    const int count = doc->m_ToolCount;
    doc->m_ToolsModified = c.table_modified;
    doc->SetModifiedFlag(c.modified);
    host.boxes.clear();
    CEditToolDlg dlg;
    run(dlg, [&](Dialog& d) {
      d.user_click(IDC_TOOL_NEW);
      // The row count is read once, new tool included, so there is one Delete per row. A Delete
      // that removed nothing would fail the checks below instead of looping for ever.
      for (int n = d.control(IDC_TOOL_LIST)->count(); n > 0; --n) d.user_click(IDC_TOOL_DELETE);
      EXPECT_EQ(d.control(IDC_TOOL_LIST)->count(), 0);
      EXPECT_EQ(d.GetDlgItemText(IDC_TOOL_NAME), "");
      EXPECT_EQ(doc->m_ToolCount, 0);
      // New has to work on an empty table too, and it gives Cancel one more entry to take away.
      d.user_click(IDC_TOOL_NEW);
      d.user_type(IDC_TOOL_NAME, "(undefined tool)");  // its own name in other letters: refused, but not now
      d.user_click(IDCANCEL);
    });
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_TRUE(same_tools(*doc, kept));
    EXPECT_EQ(doc->m_ToolCount, count);
    EXPECT_EQ(doc->m_ToolsModified, c.table_modified);
    EXPECT_EQ(doc->IsModified(), c.modified != 0);
    EXPECT_EQ(host.tool.texts(), combo);
    // Stops here if the rows are wrong, since the next line reads row 2.
    ASSERT_EQ(host.tool.count(), count);
    // The combo rows carry pointers to tool records. After Cancel they must point into the
    // document's own table, not into a saved copy or at another slot.
    EXPECT_EQ(reinterpret_cast<TOOL_REC*>(host.tool.item_data(2)), &doc->m_Tools[2]);
  }
}

}  // namespace
