// Move, Copy and Stock Size.
#include "ui/dialogs/geometry_dialogs.h"

#include "document/entity_ops.h"
#include "document/quenvar_doc.h"
#include "resources/ids.h"
#include "resources/strings.h"
#include "ui/dialogs/ui_strings.h"

using platform::IDCANCEL;
using platform::IDOK;

// --- Move and Copy: the common steps ---------------------------------------------------------------
CGeomOffsetDlg::CGeomOffsetDlg(int dialog_id) : CBaseDialog(dialog_id) {
  SetDefaultPrecision(4);
  on(IDC_GEOM_SHOW, platform::BN_CLICKED, [this] { MakePreview(); });
}

// Leaves m_Preview alone, as its fate depends on the derived class: Move destroys the copies, Copy
// frees only the list that names them.
CGeomOffsetDlg::~CGeomOffsetDlg() = default;

bool CGeomOffsetDlg::OnInitDialog() {
  m_pDoc = GetCurrentDoc();
  if (!m_pDoc) {
    EndDialog(IDCANCEL);
    return false;
  }
  // The chain must be selected before es_collect_selected runs, because the collection goes by the
  // selection. The source is deselected afterwards; the preview copies are the ones that get
  // selected.
  if (EDGE* chain = m_pDoc->GetEdge(EDGE_SLOT_CHAIN, 1); chain && chain->entities) list_select(chain->entities);
  m_Source.reset(dml_create());
  es_collect_selected(&m_pDoc->m_Store, m_Source.get(), nullptr);
  list_deselect(m_Source.get());
  m_pDoc->RefreshViews(HINT_CHANGED);
  return CBaseDialog::OnInitDialog();
}

void CGeomOffsetDlg::DoDataExchange(platform::DataExchange* dx) {
  DDX_Double(dx, IDC_GEOM_X, m_X);
  DDX_Double(dx, IDC_GEOM_Y, m_Y);
  DDX_Double(dx, IDC_GEOM_Z, m_Z);
}

bool CGeomOffsetDlg::MakePreview() {
  // A refused offset returns before DropPreview, so the last good preview stays in the views.
  if (!UpdateData(true)) return false;
  DropPreview();
  // The copies are made from the unmoved source each time, so offsets do not add up: Show pressed
  // twice with X = 1 leaves one preview, 1 away from the source.
  m_Preview = list_copy_entities(m_Source.get());
  if (m_Preview) {
    const PT3 v{m_X, m_Y, m_Z};
    list_translate(m_Preview, &v);
    list_select(m_Preview);
    list_add_to_store(&m_pDoc->m_Store, m_Preview);
  }
  m_pDoc->RefreshViews(HINT_FULL);
  return true;
}

bool CGeomOffsetDlg::DropPreview() {
  if (!m_Preview) return false;
  // The entities leave the store before they are destroyed, so that it holds no freed ones. With
  // m_Preview cleared, a second call does nothing, which Move's destructor relies on after OK or
  // Cancel.
  if (m_pDoc) list_remove_from_store(&m_pDoc->m_Store, m_Preview);
  list_destroy_entities(m_pDoc ? &m_pDoc->m_Store : nullptr, m_Preview);
  m_Preview = nullptr;
  return true;
}

// --- Move ----------------------------------------------------------------------------------------------
CMoveGeomDlg::CMoveGeomDlg() : CGeomOffsetDlg(IDD_MOVE_GEOM) {}

CMoveGeomDlg::~CMoveGeomDlg() { DropPreview(); }

bool CMoveGeomDlg::Run() {
  CMoveGeomDlg dlg;
  return dlg.DoModal() == IDOK;
}

// Moves the originals by the offsets just read and discards the preview, so the result is the same
// whether or not Show was pressed.
void CMoveGeomDlg::OnOK() {
  if (!UpdateData(true)) return;
  EndDialog(IDOK);
  const PT3 v{m_X, m_Y, m_Z};
  list_translate(m_Source.get(), &v);
  DropPreview();
  Doc()->SetModifiedFlag(1);  // moved geometry is a change of the job
  Doc()->RefreshViews(HINT_FULL);
}

void CMoveGeomDlg::OnCancel() {
  EndDialog(IDCANCEL);
  DropPreview();
  Doc()->RefreshViews(HINT_FULL);
}

// --- Copy ----------------------------------------------------------------------------------------------
CCopyGeomDlg::CCopyGeomDlg() : CGeomOffsetDlg(IDD_COPY_GEOM) {}

// The copies stay in the store; only the list goes.
CCopyGeomDlg::~CCopyGeomDlg() {
  if (m_Preview) dml_free(m_Preview);
}

bool CCopyGeomDlg::Run() {
  CCopyGeomDlg dlg;
  return dlg.DoModal() == IDOK;
}

bool CCopyGeomDlg::OnInitDialog() {
  if (!CGeomOffsetDlg::OnInitDialog()) return false;
  platform::Control* combo = control(IDC_GEOM_LAYER);
  combo->reset_content();
  // The item data holds the layer index because row numbers can differ from it: an index without a
  // layer record gets no row. OnOK reads the index back from there.
  for (int i = 0; i < Doc()->m_LayerCount; ++i)
    if (const LAYER_REC* layer = Doc()->GetLayer(i)) combo->set_item_data(combo->add_string(layer_name(layer)), i);
  return true;
}

void CCopyGeomDlg::DoDataExchange(platform::DataExchange* dx) {
  CGeomOffsetDlg::DoDataExchange(dx);
  DDX_TextString(dx, IDC_GEOM_LAYER, m_Layer);
}

void CCopyGeomDlg::OnOK() {
  // Rebuilds the preview from the values now in the dialog, so Show need not have been pressed.
  // When a later check refuses, the dialog stays open with this preview in the store, and the next
  // OK or Show replaces it.
  if (!MakePreview()) return;
  if (m_Layer.empty()) {
    message_box(res_string(uistr::kCopyNeedsLayer), res_string(uistr::kProgramTitle), platform::MbIcon::exclamation,
                platform::MbButtons::ok);
    GotoDlgCtrl(IDC_GEOM_LAYER);
    return;
  }
  const platform::Control* combo = control(IDC_GEOM_LAYER);
  const int row = combo->find_string(-1, m_Layer);
  // The refusal counts only for a name without a row in the combo; a layer that is found there is
  // used whatever its name.
  if (const std::string why = layer_name_refusal(m_Layer); row < 0 && !why.empty()) {
    RefuseText(why, IDC_GEOM_LAYER);
    return;
  }
  int layer = row >= 0 ? static_cast<int>(combo->item_data(row)) : Doc()->AddLayer(m_Layer.c_str(), 1, 0);
  if (layer < 0) {
    Doc()->ShowStatusText(res_string(uistr::kLayersFull));
    return;
  }
  const int copies = dml_count(m_Preview);
  list_set_layer(m_Preview, layer);
  // The copies are already in the store, so OK only gives them their layer and raises its count:
  // 12 entities and 3 copies make 15.
  Doc()->SetLayerCount(layer, Doc()->GetLayerCount(layer) + copies);
  Doc()->SetModifiedFlag(1);  // the copies are a change of the job
  Doc()->RefreshViews(HINT_FULL);
  EndDialog(IDOK);
}

void CCopyGeomDlg::OnCancel() {
  EndDialog(IDCANCEL);
  if (DropPreview()) Doc()->RefreshViews(HINT_FULL);
}

// --- Stock Size ------------------------------------------------------------------------------------
CStockDim::CStockDim() : CBaseDialog(IDD_STOCK_SIZE) {
  SetDefaultPrecision(4);
  on(IDC_STOCK_SHOW, platform::BN_CLICKED, [this] { OnShow(); });
}

bool CStockDim::Run(StockDim* stock) {
  CStockDim dlg;
  // The dialog works on its own copy, and *stock is written only after OK, so Cancel leaves the
  // caller's values alone.
  dlg.m_Stock = *stock;
  if (dlg.DoModal() != IDOK) return false;
  *stock = dlg.m_Stock;
  return true;
}

bool CStockDim::OnInitDialog() {
  m_pDoc = GetCurrentDoc();
  if (!m_pDoc) {
    EndDialog(IDCANCEL);
    return false;
  }
  // The stock and the modified state are saved before Show can hand anything to the document;
  // OnCancel puts both back.
  m_Backup = m_Stock;
  m_ModifiedAtOpening = m_pDoc->IsModified();
  m_OriginX = m_Stock.x;
  m_OriginY = m_Stock.y;
  m_OriginZ = m_Stock.z;
  m_SizeX = m_Stock.sx;
  m_SizeY = m_Stock.sy;
  m_SizeZ = m_Stock.sz;
  m_Units = res_string(m_pDoc->m_Metric ? uistr::kMillimeters : uistr::kInches);
  return CBaseDialog::OnInitDialog();
}

void CStockDim::DoDataExchange(platform::DataExchange* dx) {
  DDX_Double(dx, IDC_STOCK_ORIGIN_X, m_OriginX);
  DDX_Double(dx, IDC_STOCK_ORIGIN_Y, m_OriginY);
  DDX_Double(dx, IDC_STOCK_ORIGIN_Z, m_OriginZ);
  DDX_Double(dx, IDC_STOCK_SIZE_X, m_SizeX);
  // Each range check directly follows the exchange of its own value. The range lets a size of 0
  // through; ValuesUsable refuses it afterwards.
  platform::DDV_MinMaxDouble(dx, m_SizeX, 0, 1000);
  DDX_Double(dx, IDC_STOCK_SIZE_Y, m_SizeY);
  platform::DDV_MinMaxDouble(dx, m_SizeY, 0, 1000);
  DDX_Double(dx, IDC_STOCK_SIZE_Z, m_SizeZ);
  platform::DDV_MinMaxDouble(dx, m_SizeZ, 0, 1000);
  DDX_TextString(dx, IDC_STOCK_UNITS, m_Units);
}

bool CStockDim::ValuesUsable() {
  const struct {
    int id;
    const char* name;
    ValueKind kind;
    double value;
  } values[] = {{IDC_STOCK_ORIGIN_X, "Origin X", ValueKind::length, m_OriginX},
                {IDC_STOCK_ORIGIN_Y, "Origin Y", ValueKind::length, m_OriginY},
                {IDC_STOCK_ORIGIN_Z, "Origin Z", ValueKind::length, m_OriginZ},
                {IDC_STOCK_SIZE_X, "Size X", ValueKind::positive_length, m_SizeX},
                {IDC_STOCK_SIZE_Y, "Size Y", ValueKind::positive_length, m_SizeY},
                {IDC_STOCK_SIZE_Z, "Size Z", ValueKind::positive_length, m_SizeZ}};
  // Checked in table order up to the first refusal, so the user gets one message at a time.
  for (const auto& v : values)
    if (!CheckLimit(v.id, v.name, v.kind, v.value)) return false;
  return true;
}

// Called only once UpdateData and ValuesUsable have both accepted the fields, so m_Stock takes no
// refused value.
void CStockDim::TakeValues() {
  m_Stock.x = m_OriginX;
  m_Stock.y = m_OriginY;
  m_Stock.z = m_OriginZ;
  m_Stock.sx = m_SizeX;
  m_Stock.sy = m_SizeY;
  m_Stock.sz = m_SizeZ;
}

void CStockDim::OnShow() {
  if (!UpdateData(true) || !ValuesUsable()) return;
  TakeValues();
  m_pDoc->SetStock(m_Stock);
  m_Applied = true;
  m_pDoc->RefreshViews(HINT_FULL);
}

void CStockDim::OnOK() {
  if (!UpdateData(true) || !ValuesUsable()) return;
  TakeValues();
  m_pDoc->SetStock(m_Stock);
  EndDialog(IDOK);
}

// The stock at opening goes back; when Show never handed one to the document, the document
// is as it was and stays untouched (its modified flag included).
void CStockDim::OnCancel() {
  m_Stock = m_Backup;
  if (m_Applied) {
    m_pDoc->SetStock(m_Stock);
    // Written after SetStock, so that the flag ends with its opening value whatever the calls
    // before did to it.
    m_pDoc->SetModifiedFlag(m_ModifiedAtOpening);
    m_pDoc->RefreshViews(HINT_FULL);
  }
  EndDialog(IDCANCEL);
}
