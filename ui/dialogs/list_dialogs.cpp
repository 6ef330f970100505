// Edit Layers and Edit Tool Paths.
//
// Sections: what both share; Edit Layers; Edit Tool Paths.
#include "ui/dialogs/list_dialogs.h"

#include <algorithm>

#include "document/entity_ops.h"
#include "document/quenvar_doc.h"
#include "resources/dialogs.h"
#include "resources/ids.h"
#include "resources/strings.h"
#include "ui/dialogs/ui_strings.h"

using platform::IDCANCEL;
using platform::IDOK;

namespace {

constexpr size_t kRowNameMax = 39;  // characters of a name a rewritten row shows
constexpr int kComboColors = 15;    // "Black" to "Yellow"
constexpr int kGridSpacing = 6;     // pixels between the columns of the heads

// A 45-character name gives its first 39 characters, a shorter or empty one comes back whole. The
// cut touches the row's text; the stored name keeps its full length.
std::string row_name(const std::string& name) { return name.substr(0, kRowNameMax); }

// Gives the swatch number for a row: 0 to 15 pass through, while -1 or 16 become 0. The record's
// own colour is left as it is.
int palette_or_black(int colour) { return colour >= 0 && colour < 16 ? colour : 0; }

// The null check is needed because a std::string cannot be built from a null pointer. An empty
// result stands for an unnamed path, which FillList gives no row.
std::string path_name(const ENTITY* e) {
  const char* name = es_toolpath_name(e);
  return name ? name : "";
}

}  // namespace

// --- what both share ---------------------------------------------------------------------------------
CColorListDlg::CColorListDlg(int dialog_id, int list_id, int name_id)
    : CBaseDialog(dialog_id), m_ListId(list_id), m_NameId(name_id) {
  SetDefaultPrecision(4);
}

// Has to run before anything else in OnInitDialog: it sets the document pointer and binds the list
// and the combo that the fill and load steps use. On false the dialog is already ended, so the
// caller must return at once.
bool CColorListDlg::Attach(int list_style) {
  m_pDoc = GetCurrentDoc();
  if (!m_pDoc) {
    EndDialog(IDCANCEL);
    return false;
  }
  m_List.SubclassDlgItem(m_ListId, this);
  m_List.SetStyle(list_style);
  m_Combo.SubclassDlgItem(IDC_LIST_COLOR, this);
  m_Combo.SetStyle(CColorComboBox::SWATCH_ONLY);
  // At the left edges of the Visible and Color heads, measured from the list's left edge.
  const int avg = text_metrics().average_width;
  // With columns of 20 and 8 characters and an average width of 7, the stops are 0, 20 * 7 + 6 =
  // 146 and 28 * 7 + 12 = 208.
  const int tabs[3] = {0, kColorListColumns[0] * avg + kGridSpacing,
                       (kColorListColumns[0] + kColorListColumns[1]) * avg + 2 * kGridSpacing};
  m_List.SetTabStops(3, tabs);
  for (int c = 0; c < kComboColors; ++c) m_Combo.AddColorItem(m_pDoc->m_ColorNames[c], c, c);
  return true;
}

// The two tabs match the stops set in Attach, so the three parts must keep this order. A colour
// outside 0 to 15 leaves the last column empty, which also keeps the index within the name table.
std::string CColorListDlg::RowText(const std::string& name, bool visible, int colour) const {
  const std::string colour_name = colour >= 0 && colour < 16 ? m_pDoc->m_ColorNames[colour] : "";
  return name + "\t" + (visible ? "X" : " ") + "\t" + colour_name;
}

// Looks the row up by the item's value and stops at the first match. A colour the combo does not
// offer, such as 15 or the -1 passed for an empty choice, leaves row at -1, so no entry is shown
// as chosen; m_ChosenColor still takes the colour given.
void CColorListDlg::ShowColor(int colour) {
  platform::Control* combo = control(IDC_LIST_COLOR);
  int row = -1;
  for (int r = 0; r < combo->count() && row < 0; ++r)
    if (const COLOR_COMBO_ITEM* item = m_Combo.GetColorItem(r); item && item->value == colour) row = r;
  combo->set_current(row);
  m_ChosenColor = colour;
}

// Returns -1 when the current row has no item; both colour handlers take that as no choice and
// change nothing.
int CColorListDlg::ComboColor() const {
  const platform::Control* combo = control(IDC_LIST_COLOR);
  const COLOR_COMBO_ITEM* item = m_Combo.GetColorItem(combo->current());
  return item ? item->value : -1;
}

// Replaces the row by deleting it and inserting a new one at the same index, so the order stays.
// The deletion takes the item data and the selection with it, which is why data is passed in again
// and the row is chosen anew. The data must be what LoadChosenRow reads back from that row.
void CColorListDlg::RewriteRow(int row, const std::string& name, bool visible, int colour, void* data) {
  platform::Control* list = control(m_ListId);
  list->delete_string(row);
  m_List.InsertColorItem(row, RowText(row_name(name), visible, colour), palette_or_black(colour), data);
  list->set_current(row);
  list->redraw();
}

// The refused text stays in the box, and the focus returns there so the user can correct it.
void CColorListDlg::RefuseName(int string_id) {
  message_box(res_string(string_id), res_string(uistr::kProgramTitle), platform::MbIcon::exclamation,
              platform::MbButtons::ok);
  GotoDlgCtrl(m_NameId);
}

// --- Edit Layers ---------------------------------------------------------------------------------------
CEditLayer::CEditLayer() : CColorListDlg(IDD_EDIT_LAYERS, IDC_LAYER_LIST, IDC_LAYER_NAME) {
  on(IDC_LAYER_LIST, platform::LBN_SELCHANGE, [this] { LoadChosenRow(); });
  // A double click selects the whole layer whatever its state, whereas the check box can also
  // deselect.
  on(IDC_LAYER_LIST, platform::LBN_DBLCLK, [this] {
    if (m_Layer < 0) return;
    es_select_layer(&Doc()->m_Store, m_Layer);
    CheckDlgButton(IDC_LAYER_SELECTED, SelectedState());
    Doc()->RefreshViews(HINT_CHANGED);
  });
  on(IDC_LAYER_SELECTED, platform::BN_CLICKED, [this] { OnSelectedClicked(); });
  on(IDC_LIST_VISIBLE, platform::BN_CLICKED, [this] { OnVisibleClicked(); });
  // The result is dropped here; it matters to OnOK, which stays open on false.
  on(IDC_LAYER_NAME, platform::EN_KILLFOCUS, [this] { OnNameKillFocus(); });
  on(IDC_LIST_COLOR, platform::CBN_SELCHANGE, [this] { OnColorChanged(); });
}

void CEditLayer::Run() {
  CEditLayer dlg;
  dlg.DoModal();
}

bool CEditLayer::OnInitDialog() {
  if (!Attach(CColorListBox::SWATCH)) return false;
  FillList();
  m_Layer = -1;
  platform::Control* list = control(IDC_LAYER_LIST);
  list->set_current(list->count() > 0 ? 0 : -1);
  LoadChosenRow();
  return CBaseDialog::OnInitDialog();
}

// Layers with a count of 0 or less get no row, so a row number is not a layer slot. With slots 0,
// 1 and 2 and slot 1 empty, row 1 stands for slot 2; the slot therefore travels as the row's item
// data.
void CEditLayer::FillList() {
  control(IDC_LAYER_LIST)->reset_content();
  for (int i = 0; i < Doc()->m_LayerCount; ++i) {
    const LAYER_REC* layer = Doc()->GetLayer(i);
    if (!layer || Doc()->GetLayerCount(i) <= 0) continue;
    m_List.AddColorItem(RowText(layer_name(layer), layer->visible != 0, layer->colour), palette_or_black(layer->colour),
                        reinterpret_cast<void*>(static_cast<intptr_t>(i)));
  }
}

void CEditLayer::LoadChosenRow() {
  const int row = control(IDC_LAYER_LIST)->current();
  // Slot 0 is stored as a null pointer, so the pointer must not be tested for null; a row below 0
  // is what means that nothing is chosen.
  m_Layer = row >= 0 ? static_cast<int>(reinterpret_cast<intptr_t>(m_List.GetItemEntity(row))) : -1;
  const LAYER_REC* layer = m_Layer >= 0 ? Doc()->GetLayer(m_Layer) : nullptr;
  // The handlers test m_Layer alone before they use the record, so a slot without a record has to
  // become -1 here.
  if (!layer) m_Layer = -1;
  SetDlgItemText(IDC_LAYER_NAME, layer ? layer_name(layer) : "");
  CheckDlgButton(IDC_LIST_VISIBLE, layer && layer->visible ? 1 : 0);
  ShowColor(layer ? layer->colour : -1);
  CheckDlgButton(IDC_LAYER_SELECTED, layer ? SelectedState() : 0);
  for (int id : {IDC_LAYER_NAME, IDC_LIST_VISIBLE, IDC_LIST_COLOR, IDC_LAYER_SELECTED}) EnableControl(id, layer != nullptr);
}

// Gives the check box state: of 5 entities, 5 selected give 1 (checked), 0 give 0 and 3 give 2
// (partly).
int CEditLayer::SelectedState() const {
  const int all = Doc()->CountLayerEntities(m_Layer, 0);
  const int selected = Doc()->CountLayerEntities(m_Layer, ENT_SELECTED);
  if (selected == all) return 1;
  return selected == 0 ? 0 : 2;
}

void CEditLayer::OnSelectedClicked() {
  if (m_Layer < 0) return;
  // The entity count decides, not the state the click gave the box. With 3 of 5 selected the click
  // deselects them, and the recount below then sets the box to 0.
  if (Doc()->CountLayerEntities(m_Layer, ENT_SELECTED) == 0)
    es_select_layer(&Doc()->m_Store, m_Layer);
  else
    es_deselect_layer(&Doc()->m_Store, m_Layer);
  CheckDlgButton(IDC_LAYER_SELECTED, SelectedState());
  Doc()->RefreshViews(HINT_CHANGED);
}

// Stores the three values and brings the row into line. The record is used unchecked, so callers
// must have m_Layer at 0 or above. Each caller changes one value and passes the record's own for
// the other two.
void CEditLayer::Apply(const std::string& name, int visible, int colour) {
  const LAYER_REC* layer = Doc()->GetLayer(m_Layer);
  // Compared before ModifyLayer, because layer points at the record in the document, and after the
  // change there would be no old values left to compare with.
  const bool changed = name != layer_name(layer) || visible != layer->visible || colour != layer->colour;
  const int row = control(IDC_LAYER_LIST)->current();
  Doc()->ModifyLayer(m_Layer, name.c_str(), visible, colour);
  if (changed) Doc()->SetModifiedFlag(1);  // a layer's name, visibility and colour are part of the job
  RewriteRow(row, name, visible != 0, colour, reinterpret_cast<void*>(static_cast<intptr_t>(m_Layer)));
  GotoDlgCtrl(IDC_LAYER_LIST);
}

void CEditLayer::OnVisibleClicked() {
  if (m_Layer < 0) return;
  const LAYER_REC* layer = Doc()->GetLayer(m_Layer);
  Apply(layer_name(layer), IsDlgButtonChecked(IDC_LIST_VISIBLE) ? 1 : 0, layer->colour);
}

// Returns false when the typed name is refused, and true when it was stored or there was nothing
// to store. m_Closing stops a focus loss during closing from starting the check again.
bool CEditLayer::OnNameKillFocus() {
  if (m_Closing || m_Layer < 0 || GoingToCancel()) return true;
  const LAYER_REC* layer = Doc()->GetLayer(m_Layer);
  const std::string text = GetDlgItemText(IDC_LAYER_NAME);
  // An unchanged name leaves before the search for duplicates, which would otherwise find this
  // very layer and refuse its own name.
  if (text == layer_name(layer)) return true;
  if (text.empty()) {  // a layer is never left without a name
    SetDlgItemText(IDC_LAYER_NAME, layer_name(layer));
    return true;
  }
  if (const std::string why = layer_name_refusal(text); !why.empty()) return RefuseText(why, IDC_LAYER_NAME);
  if (Doc()->FindLayer(text.c_str()) >= 0) {
    RefuseName(uistr::kLayerExists);
    return false;
  }
  Apply(text, layer->visible, layer->colour);
  return true;
}

void CEditLayer::OnColorChanged() {
  if (m_Layer < 0) return;
  const LAYER_REC* layer = Doc()->GetLayer(m_Layer);
  const int colour = ComboColor();
  // Choosing the colour the layer already has ends here, so the row is not rewritten and the focus
  // stays where it is.
  if (colour < 0 || colour == layer->colour) return;
  m_ChosenColor = colour;
  Apply(layer_name(layer), layer->visible, colour);
}

// A name typed into the box is taken as when the focus leaves it for OK.
void CEditLayer::OnOK() {
  if (focus() == IDC_LAYER_NAME && !OnNameKillFocus()) return;
  // Set before EndDialog, so that a focus loss caused by the closing finds it set.
  m_Closing = true;
  EndDialog(IDOK);
}

// The changes made through Apply are already in the document and stay there; what is dropped is a
// name still being typed.
void CEditLayer::OnCancel() {
  m_Closing = true;
  EndDialog(IDCANCEL);
}

// --- Edit Tool Paths -------------------------------------------------------------------------------------
CEditToolpathDlg::CEditToolpathDlg() : CColorListDlg(IDD_EDIT_TOOLPATHS, IDC_PATH_LIST, IDC_PATH_NAME) {
  on(IDC_PATH_LIST, platform::LBN_SELCHANGE, [this] { LoadChosenRow(); });
  on(IDC_LIST_VISIBLE, platform::BN_CLICKED, [this] { OnVisibleClicked(); });
  on(IDC_PATH_NAME, platform::EN_KILLFOCUS, [this] { OnNameKillFocus(); });
  on(IDC_LIST_COLOR, platform::CBN_SELCHANGE, [this] { OnColorChanged(); });
  on(IDC_PATH_DELETE, platform::BN_CLICKED, [this] { OnDelete(); });
  on(IDC_PATH_SHOW_ALL, platform::BN_CLICKED, [this] { OnShowAll(); });
}

bool CEditToolpathDlg::Run() {
  CEditToolpathDlg dlg;
  return dlg.DoModal() == IDOK;
}

bool CEditToolpathDlg::OnInitDialog() {
  if (!Attach(CColorListBox::SWATCH | CColorListBox::CTRL_DRAG)) return false;
  ENTITY_STORE* store = &Doc()->m_Store;
  // The second argument is 0 to begin the walk and 1 to go on with it.
  for (ENTITY* e = es_next(store, 0, ES_CLASS_TOOLPATHS, ES_ANY); e; e = es_next(store, 1, ES_CLASS_TOOLPATHS, ES_ANY)) {
    m_Paths.push_back(e);
    // Taken in the store's order, before any fill or drag can reorder m_Paths. OnCancel restores
    // from these entries, and OnOK compares against them.
    m_Snapshot.push_back(Kept{e, e->color, e->flags, path_name(e)});
  }
  FillList();
  platform::Control* list = control(IDC_PATH_LIST);
  list->set_current(list->count() > 0 ? 0 : -1);
  LoadChosenRow();
  return CBaseDialog::OnInitDialog();
}

// The list's rows in their order (a Ctrl+drag may have moved one), then the paths it does not
// show, so that filling it anew keeps the user's order.
void CEditToolpathDlg::FillList() {
  std::vector<ENTITY*> order;
  const platform::Control* list = control(IDC_PATH_LIST);
  // The rows must be read before reset_content empties the list. With m_Paths A, B, C, D, where C
  // is unnamed, and D dragged to the top, the rows give D, A, B and the loop below adds C at the
  // end. On the first fill the list is empty and m_Paths keeps its order.
  for (int row = 0; row < list->count(); ++row) order.push_back(static_cast<ENTITY*>(m_List.GetItemEntity(row)));
  for (ENTITY* e : m_Paths)
    if (std::find(order.begin(), order.end(), e) == order.end()) order.push_back(e);
  m_Paths = std::move(order);
  control(IDC_PATH_LIST)->reset_content();
  for (ENTITY* e : m_Paths) {
    const std::string name = path_name(e);
    if ((e->flags & ENT_HIDDEN) || name.empty()) continue;
    m_List.AddColorItem(RowText(name, (e->flags & ENT_VISIBLE) != 0, e->color), palette_or_black(e->color), e);
  }
}

void CEditToolpathDlg::LoadChosenRow() {
  const int row = control(IDC_PATH_LIST)->current();
  m_Chosen = row >= 0 ? static_cast<ENTITY*>(m_List.GetItemEntity(row)) : nullptr;
  SetDlgItemText(IDC_PATH_NAME, m_Chosen ? path_name(m_Chosen) : "");
  CheckDlgButton(IDC_LIST_VISIBLE, m_Chosen && (m_Chosen->flags & ENT_VISIBLE) ? 1 : 0);
  ShowColor(m_Chosen ? m_Chosen->color : -1);
  for (int id : {IDC_PATH_NAME, IDC_LIST_VISIBLE, IDC_LIST_COLOR}) EnableControl(id, m_Chosen != nullptr);
}

void CEditToolpathDlg::RewriteChosen() {
  const int row = control(IDC_PATH_LIST)->current();
  if (row < 0 || !m_Chosen) return;
  // A hidden path loses its row instead of getting a new one, in keeping with FillList, which
  // shows no hidden paths.
  if (m_Chosen->flags & ENT_HIDDEN) {
    control(IDC_PATH_LIST)->delete_string(row);
    return;
  }
  RewriteRow(row, path_name(m_Chosen), (m_Chosen->flags & ENT_VISIBLE) != 0, m_Chosen->color, m_Chosen);
}

void CEditToolpathDlg::OnVisibleClicked() {
  if (!m_Chosen) return;
  es_update_toolpath(m_Chosen, nullptr, IsDlgButtonChecked(IDC_LIST_VISIBLE), m_Chosen->color);
  RewriteChosen();
  Doc()->RefreshViews(HINT_CHANGED);
}

bool CEditToolpathDlg::OnNameKillFocus() {
  if (!m_Chosen || GoingToCancel()) return true;
  const std::string text = GetDlgItemText(IDC_PATH_NAME);
  const std::string name = path_name(m_Chosen);
  if (text == name) return true;
  if (text.empty()) {  // an unnamed tool path would drop out of the list
    SetDlgItemText(IDC_PATH_NAME, name);
    return true;
  }
  // Paths marked as deleted are passed over, so their names can be used again at once. The
  // comparison is exact, so "Pocket" and "pocket" count as different names.
  for (ENTITY* e : m_Paths)
    if (e != m_Chosen && !(e->flags & ENT_HIDDEN) && path_name(e) == text) {
      RefuseName(uistr::kToolPathExists);
      return false;
    }
  // The job is not marked modified here: OnOK finds the change by comparing with the snapshot, and
  // OnCancel puts the old name back.
  es_update_toolpath(m_Chosen, text.c_str(), (m_Chosen->flags & ENT_VISIBLE) != 0, m_Chosen->color);
  RewriteChosen();
  Doc()->RefreshViews(HINT_CHANGED);
  return true;
}

void CEditToolpathDlg::OnColorChanged() {
  const int colour = ComboColor();
  if (!m_Chosen || colour < 0 || colour == m_Chosen->color) return;
  m_ChosenColor = colour;
  es_update_toolpath(m_Chosen, nullptr, (m_Chosen->flags & ENT_VISIBLE) != 0, colour);
  RewriteChosen();
  Doc()->RefreshViews(HINT_CHANGED);
}

void CEditToolpathDlg::OnDelete() {
  if (!m_Chosen) return;
  // Deleting just marks the path. The entity stays in the store until OnOK, so the pointers in
  // m_Paths and m_Snapshot remain valid and OnCancel can bring it back.
  ent_set_flags(m_Chosen, ENT_HIDDEN);
  FillList();
  platform::Control* list = control(IDC_PATH_LIST);
  list->set_current(list->count() > 0 ? 0 : -1);
  LoadChosenRow();
  Doc()->RefreshViews(HINT_FULL);
}

void CEditToolpathDlg::OnShowAll() {
  const platform::Control* list = control(IDC_PATH_LIST);
  // Walks the rows, so unnamed and deleted paths are not touched. The list is filled again
  // afterwards because the row text carries the visible mark.
  for (int row = 0; row < list->count(); ++row)
    if (auto* e = static_cast<ENTITY*>(m_List.GetItemEntity(row))) e->flags |= ENT_VISIBLE | ENT_REDRAW;
  Doc()->RefreshViews(HINT_CHANGED);
  FillList();
  LoadChosenRow();
}

// Takes all the given paths out of the store first, then adds them back one by one in the wanted
// order. The pointers must still be live, so order may not contain a path that has been deleted
// from the store.
void CEditToolpathDlg::Reorder(const std::vector<ENTITY*>& order) {
  ENTITY_STORE* store = &Doc()->m_Store;
  for (ENTITY* e : order) es_remove(store, e);
  for (ENTITY* e : order) es_add(store, e);
}

// Deleted paths go; the others take the list's order, followed by those the list does not
// show (unnamed ones), so that none is lost. The job then counts its tool paths again, and
// any change marks it modified (and its NC program out of date when paths went, moved or
// were renamed).
void CEditToolpathDlg::OnOK() {
  if (focus() == IDC_PATH_NAME && !OnNameKillFocus()) return;
  FillList();  // m_Paths: the list's order, then the paths it does not show
  std::vector<ENTITY*> order, opening;  // what stays, in the new and in the store's order
  for (ENTITY* e : m_Paths)
    if (!(e->flags & ENT_HIDDEN)) order.push_back(e);
  for (const Kept& k : m_Snapshot)
    if (!(k.entity->flags & ENT_HIDDEN)) opening.push_back(k.entity);
  // Both lists leave out deleted paths, so comparing them shows moves alone. If B is deleted from
  // A, B, C, both read A, C and are equal; the size test, 2 against 3, catches it.
  bool nc_changed = order != opening || order.size() != m_Snapshot.size();
  bool changed = nc_changed;
  // Has to run before es_delete_matching, because the snapshot still points at the deleted paths.
  // A new colour or visibility marks the job modified but leaves the NC program current.
  for (const Kept& k : m_Snapshot) {
    const bool renamed = path_name(k.entity) != k.name;
    nc_changed = nc_changed || renamed;
    changed = changed || renamed || k.entity->color != k.color ||
              ((k.entity->flags ^ k.flags) & (ENT_VISIBLE | ENT_HIDDEN)) != 0;
  }
  es_delete_matching(&Doc()->m_Store, ES_CLASS_TOOLPATHS, ENT_HIDDEN);
  Reorder(order);
  Doc()->CountToolPaths();
  if (nc_changed) Doc()->m_OpCounters[DOC_NC_CHANGED] = 1;
  if (changed) Doc()->SetModifiedFlag(1);
  EndDialog(IDOK);
}

void CEditToolpathDlg::OnCancel() {
  std::vector<ENTITY*> order;
  for (const Kept& k : m_Snapshot) {
    es_update_toolpath(k.entity, k.name.c_str(), (k.flags & ENT_VISIBLE) != 0, k.color);
    // Assigned after es_update_toolpath so that the flags end exactly as they were at opening.
    // This also clears the mark OnDelete set.
    k.entity->flags = k.flags;
    order.push_back(k.entity);
  }
  // The snapshot is in the opening order, so this undoes any reordering. No modified flag needs
  // putting back, since in this dialog OnOK alone sets it.
  Reorder(order);
  Doc()->RefreshViews(HINT_FULL);
  EndDialog(IDCANCEL);
}
