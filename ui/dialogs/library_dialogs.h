// Edit Material (dialog 173) and Edit Tool Library (dialog 222): the document's material and
// tool tables edited in place. Every change goes into the table at once through the
// document's table operations, so the CAM window sees it while the dialog is open; Cancel
// puts back the copy taken at opening, with the tables' modified flags. Numbers show 4
// decimals.
//
// New adds an entry named "(Undefined Material)" or "(Undefined Tool)" (or chooses the one
// there is) and starts naming it: the name box takes the new name when the focus leaves it,
// unless another entry has that name already (letter case ignored). A name is never
// checked while the user goes to Cancel, and an empty name is refused (the old one comes
// back).
#pragma once

#include <algorithm>
#include <array>
#include <iterator>
#include <string>

#include "document/quenvar_doc.h"
#include "ui/dialogs/base_dialog.h"

// --- what both share ---------------------------------------------------------------------------------
class CLibraryDlg : public CBaseDialog {
 protected:
  CLibraryDlg(int dialog_id, int list_id, int name_id);

  CQuenvarDoc* Doc() const { return m_pDoc; }
  // The current document; false (and the dialog ended) when there is none.
  bool Attach();
  // The row whose item data is the record; -1 when none.
  int RowOf(const void* record) const;
  // The record of the list's current row; null when none.
  void* ChosenRecord() const;
  // The name box editable, showing text all selected, with the focus.
  void StartNaming(const std::string& text);
  // The focus is on its way to Cancel: nothing is checked or stored then.
  bool GoingToCancel() const { return focus_target() == platform::IDCANCEL; }
  // What the focused value or name box holds goes into the table before OK, as when the
  // focus leaves it; false when it was refused (the dialog stays open).
  virtual bool CommitFocused() = 0;
  virtual void FillList() = 0;
  // The chosen row's entry into the controls (nothing chosen: the name cleared).
  virtual void LoadChosenRow() = 0;
  virtual void DeleteSlot(int slot) = 0;
  // Delete: the chosen entry goes, row 0 is chosen and loaded.
  void OnDelete();
  void OnOK() override;

  // A copy of a table and its count, taken at opening and put back on Cancel.
  template <class Rec, size_t N>
  struct Backup {
    std::array<Rec, N> rows{};
    int count = 0;
    void take(const Rec (&table)[N], int n) {
      std::copy(std::begin(table), std::end(table), rows.begin());
      count = n;
    }
    void restore(Rec (&table)[N], int* n) const {
      std::copy(rows.begin(), rows.end(), std::begin(table));
      *n = count;
    }
  };

  int m_ListId, m_NameId;
  CQuenvarDoc* m_pDoc = nullptr;
  int m_Chosen = -1;        // slot of the chosen entry
  std::string m_NameBuf;    // at most 59 characters
  int m_Naming = 0;         // 1 while a new entry is being named
  int m_ModifiedAtOpening = 0;
  int m_TableModifiedAtOpening = 0;
};

// --- Edit Material -----------------------------------------------------------------------------------
class CMatDlg : public CLibraryDlg {
 public:
  CMatDlg();
  // Opened on the current document; on OK *chosen is the slot of the material chosen in the
  // dialog (-1 none), which the caller makes current. True for OK.
  static bool Run(int* chosen);

  double m_Hss = 0;      // 146
  double m_Carbide = 0;  // 147
  double m_Advance = 0;  // 149
  std::string m_AdvanceUnit, m_SpeedUnit, m_UnitSystem;  // 341, 339 and 340, 343
  int Chosen() const { return m_Chosen; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(platform::DataExchange* dx) override;
  void OnCancel() override;
  bool CommitFocused() override;
  void FillList() override;
  void LoadChosenRow() override;
  void DeleteSlot(int slot) override { Doc()->DeleteMaterial(slot); }

 private:
  void ChooseSlot(int slot);
  bool StoreValues();
  void OnNew();
  bool OnNameKillFocus();

  Backup<MATERIAL_REC, DOC_MATERIAL_SLOTS> m_Backup;
};

// --- Edit Tool Library -------------------------------------------------------------------------------
class CEditToolDlg : public CLibraryDlg {
 public:
  CEditToolDlg();
  // Opened on the current document; on OK *number is the tool number shown, which the caller
  // makes current. True for OK.
  static bool Run(int* number);

  double m_Diameter = 0;  // 194
  int m_Number = 0;       // 193
  int m_Offset = 0;       // 195
  int m_Teeth = 0;        // 196
  int m_Material = -1;    // radios 348 HSS (0), 349 Carbide (1); -1 none
  std::string m_Units;    // 343
  int Chosen() const { return m_Chosen; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(platform::DataExchange* dx) override;
  void OnOK() override;  // also the main frame's tool combo filled anew
  void OnCancel() override;
  bool CommitFocused() override;
  void FillList() override;
  void LoadChosenRow() override;
  void DeleteSlot(int slot) override { Doc()->DeleteTool(slot); }

 private:
  void ChooseSlot(int slot);
  // The material code to store: the radio's, or the loaded tool's own while the radio shows
  // no code of it.
  int MaterialCode() const;
  // The values shown within their limits (value_limits.h): a diameter of 0 or below would
  // cut on the wrong side of every wall, and the tool table keeps whole numbers of 16 bits.
  // A refused value's message names it and the focus goes back to it.
  bool ValuesUsable();
  bool StoreValues();
  void OnNew();
  bool OnNameKillFocus();

  std::string m_NameBefore;  // the name shown when editing it began
  int m_LoadedCode = 0;      // material code of the tool loaded
  bool m_RadioShowsCode = false;
  Backup<TOOL_REC, DOC_TOOL_SLOTS> m_Backup;
};
