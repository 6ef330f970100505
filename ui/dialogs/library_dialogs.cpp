// Edit Material and Edit Tool Library.
//
// Sections: what both share; Edit Material; Edit Tool Library.
#include "ui/dialogs/library_dialogs.h"

#include "resources/ids.h"
#include "resources/strings.h"
#include "ui/dialogs/ui_strings.h"

using platform::IDCANCEL;
using platform::IDOK;

namespace {

// Counted in bytes, as std::string::size() does. A typed name is cut before it is compared or
// stored, so a 70-byte name is looked up by its first 59 bytes, the same text that is then handed
// to the table.
constexpr size_t kNameMax = 59;

std::string name_text(std::string s) {
  if (s.size() > kNameMax) s.resize(kNameMax);
  return s;
}

void tell(const std::string& text) {
  platform::Dialog::message_box(text, res_string(uistr::kProgramTitle), platform::MbIcon::exclamation,
                                platform::MbButtons::ok);
}

}  // namespace

// --- what both share ---------------------------------------------------------------------------------
CLibraryDlg::CLibraryDlg(int dialog_id, int list_id, int name_id)
    : CBaseDialog(dialog_id), m_ListId(list_id), m_NameId(name_id) {
  SetDefaultPrecision(4);
  on(ID_HELP, platform::BN_CLICKED, [] {
    if (platform::AppHost* host = platform::app_host()) host->show_help();
  });
}

bool CLibraryDlg::Attach() {
  m_pDoc = GetCurrentDoc();
  // Doc() is null after a false result, so each OnInitDialog must return at once.
  if (!m_pDoc) EndDialog(IDCANCEL);
  return m_pDoc != nullptr;
}

// Rows carry the address of their table record, because row and slot numbers can differ: a slot
// without a name has no row. The result is -1 for a record that is not listed, and ChooseSlot
// passes that on as the selection.
int CLibraryDlg::RowOf(const void* record) const {
  const platform::Control* list = control(m_ListId);
  for (int row = 0; row < list->count(); ++row)
    if (list->item_data(row) == reinterpret_cast<intptr_t>(record)) return row;
  return -1;
}

void* CLibraryDlg::ChosenRecord() const {
  const platform::Control* list = control(m_ListId);
  return reinterpret_cast<void*>(list->item_data(list->current()));
}

void CLibraryDlg::StartNaming(const std::string& text) {
  // Set before the focus moves, because the material dialog's focus handler makes the edit
  // read-only unless m_Naming is set.
  m_Naming = 1;
  platform::Control* name = control(m_NameId);
  name->set_read_only(false);
  name->set_text(text);
  GotoDlgCtrl(m_NameId);
  name->set_selection(0, -1);
}

void CLibraryDlg::OnDelete() {
  if (m_Chosen < 0) return;
  DeleteSlot(m_Chosen);
  m_Naming = 0;
  // The rows point into the table, so they are rebuilt once a slot is deleted. LoadChosenRow then
  // takes m_Chosen from the row now selected, replacing the deleted slot's number.
  FillList();
  platform::Control* list = control(m_ListId);
  list->set_current(list->count() > 0 ? 0 : -1);
  LoadChosenRow();
}

void CLibraryDlg::OnOK() {
  // OK can arrive while an edit still has the focus and its kill-focus handler has not run, so the
  // pending value is committed here. A refusal keeps the dialog open.
  if (CommitFocused()) CBaseDialog::OnOK();
}

// --- Edit Material -----------------------------------------------------------------------------------
CMatDlg::CMatDlg() : CLibraryDlg(IDD_EDIT_MATERIAL, IDC_MAT_LIST, IDC_MAT_NAME) {
  for (int id : {IDC_MAT_HSS, IDC_MAT_CARBIDE, IDC_MAT_ADVANCE})
    on(id, platform::EN_KILLFOCUS, [this] {
      // On the way to Cancel nothing is read, so a half-typed value cannot bring up a refusal.
      if (!GoingToCancel()) StoreValues();
    });
  on(IDC_MAT_LIST, platform::LBN_SELCHANGE, [this] { LoadChosenRow(); });
  on(IDC_MAT_LIST, platform::LBN_SETFOCUS, [this] { LoadChosenRow(); });
  // The name can be typed only while m_Naming is set: New sets it, and an accepted new name or a
  // deletion clears it.
  on(IDC_MAT_NAME, platform::EN_SETFOCUS, [this] { control(IDC_MAT_NAME)->set_read_only(!m_Naming); });
  on(IDC_MAT_NAME, platform::EN_KILLFOCUS, [this] { OnNameKillFocus(); });
  on(IDC_MAT_NEW, platform::BN_CLICKED, [this] { OnNew(); });
  on(IDC_MAT_DELETE, platform::BN_CLICKED, [this] { OnDelete(); });
}

// The result is a slot of the material table, not a list row, and is -1 when no material was
// chosen at OK.
bool CMatDlg::Run(int* chosen) {
  CMatDlg dlg;
  if (dlg.DoModal() != IDOK) return false;
  *chosen = dlg.m_Chosen;
  return true;
}

bool CMatDlg::OnInitDialog() {
  if (!Attach()) return false;
  CQuenvarDoc& doc = *Doc();
  // Edits go straight into the document, so the table, its count and both modified flags are saved
  // before the first one; OnCancel has only these to go back to.
  m_Backup.take(doc.m_Materials, doc.m_MaterialCount);
  m_ModifiedAtOpening = doc.IsModified();
  m_TableModifiedAtOpening = doc.m_MaterialsModified;
  FillList();
  const char* current = doc.m_CurrentMaterial.material_name;
  control(IDC_MAT_LIST)->set_current(current[0] ? control(IDC_MAT_LIST)->find_string(-1, current) : -1);
  m_AdvanceUnit = res_string(doc.m_Metric ? uistr::kMm : uistr::kInch);
  m_SpeedUnit = res_string(doc.m_Metric ? uistr::kMPerMin : uistr::kFpm);
  m_UnitSystem = res_string(doc.m_Metric ? uistr::kMillimeters : uistr::kInches);
  LoadChosenRow();
  control(IDC_MAT_NAME)->set_read_only(true);
  return CBaseDialog::OnInitDialog();
}

void CMatDlg::DoDataExchange(platform::DataExchange* dx) {
  DDX_Double(dx, IDC_MAT_HSS, m_Hss);
  platform::DDV_MinMaxDouble(dx, m_Hss, 0, 5000);
  DDX_Double(dx, IDC_MAT_CARBIDE, m_Carbide);
  platform::DDV_MinMaxDouble(dx, m_Carbide, 0, 5000);
  DDX_Double(dx, IDC_MAT_ADVANCE, m_Advance);
  platform::DDV_MinMaxDouble(dx, m_Advance, 0, 5000);
  DDX_TextString(dx, IDC_MAT_ADVANCE_UNIT, m_AdvanceUnit);
  DDX_TextString(dx, IDC_MAT_HSS_UNIT, m_SpeedUnit);
  DDX_TextString(dx, IDC_MAT_CARBIDE_UNIT, m_SpeedUnit);
  DDX_TextString(dx, IDC_MAT_UNITS, m_UnitSystem);
}

void CMatDlg::FillList() {
  platform::Control* list = control(IDC_MAT_LIST);
  list->reset_content();
  // Slots without a name get no row. m must stay a reference: its address becomes the item data,
  // and a copy would leave the row pointing at a dead local.
  for (int i = 0; i < Doc()->m_MaterialCount && i < DOC_MATERIAL_SLOTS; ++i) {
    MATERIAL_REC& m = Doc()->m_Materials[i];
    if (m.material_name[0]) list->set_item_data(list->add_string(m.material_name), reinterpret_cast<intptr_t>(&m));
  }
}

void CMatDlg::ChooseSlot(int slot) { control(IDC_MAT_LIST)->set_current(RowOf(&Doc()->m_Materials[slot])); }

void CMatDlg::LoadChosenRow() {
  const auto* m = static_cast<const MATERIAL_REC*>(ChosenRecord());
  // The pointer difference within the table gives the slot: a record at m_Materials + 4 yields 4.
  m_Chosen = m ? static_cast<int>(m - Doc()->m_Materials) : -1;
  m_NameBuf = m ? m->material_name : "";
  SetDlgItemText(IDC_MAT_NAME, m_NameBuf);
  // With nothing chosen, the value edits keep their last numbers, and New can still use them for
  // the material it adds.
  if (!m) return;
  m_Hss = m->hss_speed;
  m_Carbide = m->carbide_speed;
  m_Advance = m->advance_per_tooth;
  UpdateData(false);
}

bool CMatDlg::StoreValues() {
  if (!UpdateData(true)) return false;
  // The name passed is m_NameBuf, not the text in the edit, so an unfinished name does not reach
  // the table this way.
  if (m_Chosen >= 0) Doc()->SetMaterial(m_Chosen, m_NameBuf.c_str(), m_Hss, m_Carbide, m_Advance);
  return true;
}

void CMatDlg::OnNew() {
  if (!UpdateData(true)) return;
  const std::string undefined(res_string(uistr::kUndefinedMaterial));
  // An undefined material left by an earlier New is taken again, so pressing New twice does not
  // add two.
  int slot = Doc()->FindMaterial(undefined.c_str());
  if (slot < 0) slot = Doc()->AddMaterial(undefined.c_str(), m_Hss, m_Carbide, m_Advance);
  if (slot < 0) return tell(std::string(res_string(uistr::kMaterialsFull)));
  m_Chosen = slot;
  m_NameBuf = Doc()->m_Materials[slot].material_name;
  FillList();
  ChooseSlot(slot);
  StartNaming(undefined);
}

bool CMatDlg::OnNameKillFocus() {
  if (!m_Naming || GoingToCancel() || m_Chosen < 0) return true;
  MATERIAL_REC& m = Doc()->m_Materials[m_Chosen];
  const std::string text = name_text(GetDlgItemText(IDC_MAT_NAME));
  if (text == m.material_name) return true;
  if (text.empty()) {  // a material without a name would vanish from the table
    SetDlgItemText(IDC_MAT_NAME, m.material_name);
    return true;
  }
  // A name already in the table is refused and the old one shown again; the false result makes OK
  // keep the dialog open.
  if (Doc()->FindMaterial(text.c_str()) >= 0) {
    tell(res_format(uistr::kMaterialExists, text));
    SetDlgItemText(IDC_MAT_NAME, m.material_name);
    return false;
  }
  m_NameBuf = text;
  // The speeds are the record's own, not those in the edits, so a rename changes nothing but the
  // name.
  Doc()->SetMaterial(m_Chosen, text.c_str(), m.hss_speed, m.carbide_speed, m.advance_per_tooth);
  FillList();
  ChooseSlot(m_Chosen);
  m_Naming = 0;
  control(IDC_MAT_NAME)->set_read_only(true);
  return true;
}

bool CMatDlg::CommitFocused() {
  switch (focus()) {
    case IDC_MAT_HSS:
    case IDC_MAT_CARBIDE:
    case IDC_MAT_ADVANCE:
      return StoreValues();
    case IDC_MAT_NAME:
      return OnNameKillFocus();
    default:
      return true;
  }
}

void CMatDlg::OnCancel() {
  CQuenvarDoc& doc = *Doc();
  m_Backup.restore(doc.m_Materials, &doc.m_MaterialCount);
  // The flags are written after the table is restored, so they end as they were at opening.
  doc.m_MaterialsModified = m_TableModifiedAtOpening;
  doc.SetModifiedFlag(m_ModifiedAtOpening);
  EndDialog(IDCANCEL);
}

// --- Edit Tool Library -------------------------------------------------------------------------------
CEditToolDlg::CEditToolDlg() : CLibraryDlg(IDD_EDIT_TOOLS, IDC_TOOL_LIST, IDC_TOOL_NAME) {
  for (int id : {IDC_TOOL_NUMBER, IDC_TOOL_DIAMETER, IDC_TOOL_OFFSET, IDC_TOOL_TEETH})
    on(id, platform::EN_KILLFOCUS, [this] {
      if (!GoingToCancel()) StoreValues();
    });
  for (int id : {IDC_TOOL_HSS, IDC_TOOL_CARBIDE})
    on(id, platform::BN_CLICKED, [this] {
      // From a click on, MaterialCode follows the radio buttons instead of the code loaded from
      // the record.
      m_RadioShowsCode = true;
      StoreValues();
    });
  on(IDC_TOOL_LIST, platform::LBN_SELCHANGE, [this] { LoadChosenRow(); });
  on(IDC_TOOL_LIST, platform::LBN_SETFOCUS, [this] { LoadChosenRow(); });
  on(IDC_TOOL_NAME, platform::EN_SETFOCUS, [this] { m_NameBefore = GetDlgItemText(IDC_TOOL_NAME); });
  on(IDC_TOOL_NAME, platform::EN_KILLFOCUS, [this] { OnNameKillFocus(); });
  on(IDC_TOOL_NEW, platform::BN_CLICKED, [this] { OnNew(); });
  on(IDC_TOOL_DELETE, platform::BN_CLICKED, [this] { OnDelete(); });
}

bool CEditToolDlg::Run(int* number) {
  CEditToolDlg dlg;
  if (dlg.DoModal() != IDOK) return false;
  *number = dlg.m_Number;
  return true;
}

bool CEditToolDlg::OnInitDialog() {
  if (!Attach()) return false;
  CQuenvarDoc& doc = *Doc();
  m_Backup.take(doc.m_Tools, doc.m_ToolCount);
  m_ModifiedAtOpening = doc.IsModified();
  m_TableModifiedAtOpening = doc.m_ToolsModified;
  FillList();
  platform::Control* list = control(IDC_TOOL_LIST);
  const int row = list->find_string(-1, CQuenvarDoc::GetToolLabel(doc.m_CurrentTool));
  // When the current tool is not in the list, the first row is chosen; an empty list gets no
  // selection.
  list->set_current(row >= 0 ? row : list->count() > 0 ? 0 : -1);
  m_Units = res_string(doc.m_Metric ? uistr::kMillimeters : uistr::kInches);
  LoadChosenRow();
  control(IDC_TOOL_NAME)->set_read_only(false);
  return CBaseDialog::OnInitDialog();
}

void CEditToolDlg::DoDataExchange(platform::DataExchange* dx) {
  DDX_TextInt(dx, IDC_TOOL_NUMBER, m_Number);
  DDX_Double(dx, IDC_TOOL_DIAMETER, m_Diameter);
  DDX_TextInt(dx, IDC_TOOL_OFFSET, m_Offset);
  DDX_TextInt(dx, IDC_TOOL_TEETH, m_Teeth);
  platform::DDX_Radio(dx, IDC_TOOL_HSS, m_Material);
  DDX_TextString(dx, IDC_TOOL_UNITS, m_Units);
}

void CEditToolDlg::FillList() {
  platform::Control* list = control(IDC_TOOL_LIST);
  list->reset_content();
  for (int i = 0; i < Doc()->m_ToolCount && i < DOC_TOOL_SLOTS; ++i) {
    TOOL_REC& t = Doc()->m_Tools[i];
    if (t.description[0])
      list->set_item_data(list->add_string(CQuenvarDoc::GetToolLabel(t)), reinterpret_cast<intptr_t>(&t));
  }
}

void CEditToolDlg::ChooseSlot(int slot) { control(IDC_TOOL_LIST)->set_current(RowOf(&Doc()->m_Tools[slot])); }

void CEditToolDlg::LoadChosenRow() {
  const auto* t = static_cast<const TOOL_REC*>(ChosenRecord());
  m_Chosen = t ? static_cast<int>(t - Doc()->m_Tools) : -1;
  m_NameBuf = t ? t->description : "";
  SetDlgItemText(IDC_TOOL_NAME, m_NameBuf);
  if (!t) return;
  m_Diameter = t->diameter;
  m_Number = t->tool_number;
  m_Offset = t->offset_number;
  m_Teeth = t->teeth;
  m_LoadedCode = t->tool_material;
  // A code other than these two has no button. m_Material then keeps its earlier value, and the
  // false flag makes MaterialCode return the loaded code, so storing another field does not change
  // the tool's material.
  m_RadioShowsCode = m_LoadedCode == TOOL_HSS || m_LoadedCode == TOOL_CARBIDE;
  if (m_RadioShowsCode) m_Material = m_LoadedCode == TOOL_HSS ? 0 : 1;
  UpdateData(false);
}

int CEditToolDlg::MaterialCode() const {
  if (!m_RadioShowsCode || m_Material < 0) return m_LoadedCode;
  return m_Material == 0 ? TOOL_HSS : TOOL_CARBIDE;
}

bool CEditToolDlg::ValuesUsable() {
  // Written as a negation so that NaN is refused along with 0 and negative values.
  if (!(m_Diameter > 0)) return RefuseText(std::string(res_string(uistr::kToolDiameter)), IDC_TOOL_DIAMETER);
  return CheckCount(IDC_TOOL_NUMBER, "Tool number", m_Number) &&
         CheckLimit(IDC_TOOL_DIAMETER, "Diameter", ValueKind::positive_length, m_Diameter) &&
         CheckCount(IDC_TOOL_OFFSET, "Offset", m_Offset) && CheckCount(IDC_TOOL_TEETH, "Number of teeth", m_Teeth);
}

bool CEditToolDlg::StoreValues() {
  if (!UpdateData(true)) return false;
  if (m_Chosen >= 0 && !ValuesUsable()) return false;
  if (m_Chosen >= 0)
    Doc()->SetTool(m_Chosen, m_NameBuf.c_str(), m_Number, m_Offset, m_Diameter, m_Teeth, MaterialCode());
  return true;
}

void CEditToolDlg::OnNew() {
  if (!UpdateData(true)) return;
  const std::string undefined(res_string(uistr::kUndefinedTool));
  int slot = -1;
  for (int i = 0; i < Doc()->m_ToolCount && slot < 0; ++i)
    if (doc_iequals(Doc()->m_Tools[i].description, undefined)) slot = i;
  if (slot >= 0) {  // the one there is, shown as it is
    ChooseSlot(slot);
    // Loads the values of the tool found, so that the fields do not go on showing those of the
    // tool chosen before.
    LoadChosenRow();
  } else {
    // The new tool takes the offset, diameter, teeth and material from the dialog but gets a free
    // number, which UpdateData(false) below brings into the edit.
    const int number = Doc()->GetFreeToolNumber();
    slot = Doc()->AddTool(undefined.c_str(), number, m_Offset, m_Diameter, m_Teeth, MaterialCode());
    if (slot < 0) return tell(std::string(res_string(uistr::kToolsFull)));
    m_Number = number;
    m_LoadedCode = Doc()->m_Tools[slot].tool_material;
    UpdateData(false);
  }
  m_Chosen = slot;
  m_NameBuf = Doc()->m_Tools[slot].description;
  // ChooseSlot finds a row by its record's address, so the list is rebuilt first to give an added
  // tool its row.
  FillList();
  ChooseSlot(slot);
  StartNaming(undefined);
}

bool CEditToolDlg::OnNameKillFocus() {
  // Unlike the material dialog, m_Naming is not tested: a tool's name can be changed at any time,
  // not only after New.
  if (GoingToCancel() || m_Chosen < 0) return true;
  const TOOL_REC& t = Doc()->m_Tools[m_Chosen];
  const std::string text = name_text(GetDlgItemText(IDC_TOOL_NAME));
  if (text == t.description) return true;
  if (text.empty()) {  // a tool without a description would vanish from the table
    SetDlgItemText(IDC_TOOL_NAME, t.description);
    return true;
  }
  if (Doc()->FindToolIndexByName(text.c_str()) >= 0) {
    tell(res_format(uistr::kToolExists, text));
    SetDlgItemText(IDC_TOOL_NAME, m_NameBefore);
    GotoDlgCtrl(IDC_TOOL_NAME);
    return false;
  }
  // SetTool writes the whole record, so the other fields must be accepted before the new name is;
  // a refusal leaves the record unchanged.
  if (!UpdateData(true) || !ValuesUsable()) return false;
  m_NameBuf = text;
  Doc()->SetTool(m_Chosen, text.c_str(), m_Number, m_Offset, m_Diameter, m_Teeth, MaterialCode());
  FillList();
  ChooseSlot(m_Chosen);
  m_Naming = 0;
  return true;
}

bool CEditToolDlg::CommitFocused() {
  switch (focus()) {
    case IDC_TOOL_NUMBER:
    case IDC_TOOL_DIAMETER:
    case IDC_TOOL_OFFSET:
    case IDC_TOOL_TEETH:
      return StoreValues();
    case IDC_TOOL_NAME:
      return OnNameKillFocus();
    default:
      return true;
  }
}

void CEditToolDlg::OnOK() {
  CLibraryDlg::OnOK();
  // A refused value leaves the dialog open, and the main frame's tool combo is then not refilled;
  // that waits until the dialog has really ended.
  if (ended()) Doc()->FillToolCombo();
}

// The table as it was, each of the two modified flags as it was, and the main frame's tool
// combo filled from it again (New refilled it with the slots it added).
void CEditToolDlg::OnCancel() {
  CQuenvarDoc& doc = *Doc();
  m_Backup.restore(doc.m_Tools, &doc.m_ToolCount);
  doc.m_ToolsModified = m_TableModifiedAtOpening;
  doc.SetModifiedFlag(m_ModifiedAtOpening);
  doc.FillToolCombo();
  EndDialog(IDCANCEL);
}
