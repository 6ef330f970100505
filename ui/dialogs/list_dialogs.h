// Edit Layers (dialog 220) and Edit Tool Paths (dialog 225): list dialogs over the colour
// controls that edit document items in place. Each row shows a name, "X" when the item is
// visible and the name of its colour, in the item's colour; the chosen row's name, Visible
// check box and colour combo edit it.
//
// Layer edits take effect at once and stay on Cancel. Tool-path edits take effect at once
// too, deletions are marks until OK, and Cancel puts back the state at opening (colours,
// flags, names and store order); OK makes the list's order (Ctrl+drag reorders it) the
// store's order, which is the order of the NC program. Names are never emptied, and never
// checked while the user goes to Cancel; a layer name longer than a session keeps
// (value_limits.h) is refused. A name too long for its column is cut short where it is drawn.
#pragma once

#include <string>
#include <vector>

#include "ui/dialogs/base_dialog.h"
#include "ui/dialogs/color_controls.h"

struct ENTITY;

// --- what both share ---------------------------------------------------------------------------------
class CColorListDlg : public CBaseDialog {
 public:
  CColorListBox m_List;
  CColorComboBox m_Combo;
  int m_ChosenColor = -1;

  // The text of a row: name, "X" or " ", colour name, separated by tabs.
  std::string RowText(const std::string& name, bool visible, int colour) const;

 protected:
  CColorListDlg(int dialog_id, int list_id, int name_id);

  CQuenvarDoc* Doc() const { return m_pDoc; }
  // The current document, the controls bound, tab stops under the column heads and the 15
  // colours in the combo; false (and the dialog ended) without a document.
  bool Attach(int list_style);
  // The combo's row of a palette colour chosen (none for a colour it does not list).
  void ShowColor(int colour);
  // The colour of the combo's chosen row; -1 when none.
  int ComboColor() const;
  // Replaces a row by one with the new text and colour at the same place and chooses it.
  void RewriteRow(int row, const std::string& name, bool visible, int colour, void* data);
  // A name refused: the message and the focus back in the name box.
  void RefuseName(int string_id);
  bool GoingToCancel() const { return focus_target() == platform::IDCANCEL; }

  int m_ListId, m_NameId;

 private:
  CQuenvarDoc* m_pDoc = nullptr;
};

// --- Edit Layers ---------------------------------------------------------------------------------------
class CEditLayer : public CColorListDlg {
 public:
  CEditLayer();
  // Opened on the current document; the changes made stay whichever button closes it.
  static void Run();

  int m_Layer = -1;  // the chosen layer's index, -1 none
  bool m_Closing = false;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void FillList();
  void LoadChosenRow();
  // 0 none of the layer's entities selected, 1 all (or the layer empty), 2 some.
  int SelectedState() const;
  void OnSelectedClicked();
  void OnVisibleClicked();
  // false when the name was refused.
  bool OnNameKillFocus();
  void OnColorChanged();
  // The layer as the controls now show it, to the document and the row.
  void Apply(const std::string& name, int visible, int colour);
};

// --- Edit Tool Paths -------------------------------------------------------------------------------------
class CEditToolpathDlg : public CColorListDlg {
 public:
  CEditToolpathDlg();
  // Opened on the current document; true for OK.
  static bool Run();

  struct Kept {
    ENTITY* entity;
    int color;
    int flags;
    std::string name;
  };
  std::vector<ENTITY*> m_Paths;  // the store's tool paths at opening, in store order
  std::vector<Kept> m_Snapshot;
  ENTITY* m_Chosen = nullptr;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void FillList();
  void LoadChosenRow();
  void RewriteChosen();
  void OnVisibleClicked();
  bool OnNameKillFocus();
  void OnColorChanged();
  void OnDelete();
  void OnShowAll();
  // The tool paths out of the store and in again in this order.
  void Reorder(const std::vector<ENTITY*>& order);
};
