// The job document: construction, reset, clearing and closing, the views and their
// redraws, and the session's file names.
#include "document/quenvar_doc.h"

#include <cstring>

#include "document/doc_strings.h"
#include "document/entity_kinds.h"
#include "document/entity_ops.h"
#include "document/es_draw.h"
#include "platform/file_ops.h"
#include "resources/ids.h"
#include "resources/strings.h"

using platform::MbButtons;
using platform::MbIcon;

// Takes a job from construction to closing. The constructor sets defaults, then applies one
// profile snapshot through ReadJobSettings and ReadJobState, and ResetSession repeats those two
// reads on the living document. Closing saves the profile first, then closes the views and clears
// the contents. m_StoreReady records whether the entity store exists and guards the work on it.
// Views are redrawn through RefreshViews, which also ends the life of the group backups. The path
// helpers split at the last slash and last dot, and SetSessionName builds the file name and
// caption from the parts.
int CQuenvarDoc::s_ViewCounter = 0;

std::string doc_join_path(std::string_view folder, std::string_view name) {
  std::string out(folder);
  // An empty folder gets no slash, so the result stays relative: "" and "a.QZS" give "a.QZS",
  // while "jobs" gives "jobs/a.QZS".
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

bool doc_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Only A to Z are folded, whatever the locale; bytes outside ASCII must match exactly.
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool doc_has_extension(std::string_view name, std::string_view ext) {
  // The length test must come first: for a name shorter than ext the subtraction would wrap around
  // and substr would throw.
  return name.size() >= ext.size() && doc_iequals(name.substr(name.size() - ext.size()), ext);
}

// --- construction and lifecycle ---------------------------------------------------------------

CQuenvarDoc::CQuenvarDoc(platform::AppHost* host) : m_Host(host), m_Profile(host->profile_path()) {
  // Runs before the version check, so a document that stops there still holds defaults.
  SetDefaults();
  RegisterCommands();
  RegisterJobCommands();
  RegisterSessionCommands();
  m_AutoDelete = false;
  m_ProgramFolder = m_Host->program_folder();

  const platform::IniText ini = ProfileSnapshot();
  // A missing key reads as 0, the same as a stored 0. The return below comes before InitStore, so
  // a stopped document has no store.
  if (ReadInt(ini, "Settings", "Version", 0) == 0) {
    MessageBox(res_format(docstr::kProfileMissing, m_Profile.path()), "", MbIcon::error);
    m_Stopped = true;
    m_Host->end_program(1);
    return;
  }
  // Any other nonzero version is overwritten with 200; ini remains the snapshot taken before that
  // write.
  if (ReadInt(ini, "Settings", "Version", 0) != DOC_PROFILE_VERSION)
    WriteProfile([](platform::IniText& profile) { profile.set_int("Settings", "Version", DOC_PROFILE_VERSION); });

  InitStore();
  LoadColorNames();
  ReadJobSettings(ini);
  centerline_invalidate(&m_Centerline);
  centerline_invalidate(&m_CenterlineBackup);
  ReadJobState(ini);

  for (int i = 0; i < DOC_EDGE_SLOTS; ++i) {
    m_Edges[i].reset();
    m_EdgeBackups[i].reset();
  }
  m_EdgeAttr[EDGE_SLOT_CHAIN] = {m_GroupArrows, es_square_marker, 12, 1};
  m_EdgeAttr[EDGE_SLOT_PRIMARY] = {m_GroupArrows, es_square_marker, m_StockColor, 1};
  m_EdgeAttr[EDGE_SLOT_SECONDARY] = {m_GroupArrows, es_circle_marker, m_StockColor, 1};
  m_EdgeAttr[EDGE_SLOT_SECTION] = {0, es_circle_marker, 9, 1};
  m_EdgeCount = DOC_EDGE_SLOTS;
  m_PickedEdge = -1;

  // The stored parameters are tied to a tool number. When the library no longer has that tool,
  // tool 1 is selected and the parameters count as invalid.
  if (const TOOL_REC* t = FindTool(m_TpData.tool_id)) {
    m_CurrentTool = *t;
  } else {
    SelectTool(1);
    m_TpDataValid = 0;
  }
  // Parameters the profile did not hold take the feeds of the current tool now that the
  // machine and the material are known; Go! still opens the setup dialog first.
  if (!m_TpDataValid && m_CurrentTool.description[0]) {
    UpdateFeedsAndSpeeds();
    m_TpDataValid = 0;
  }
  SetOperationMode(static_cast<unsigned>(m_OperationMode));
  UpdatePointSizes();
  // Comes last, so a resumed job starts unmodified whatever the steps above flagged; ResetSession
  // ends with 1 instead.
  SetModifiedFlag(0);
}

CQuenvarDoc::~CQuenvarDoc() {
  for (int i = 0; i < DOC_EDGE_SLOTS; ++i) {
    m_EdgeBackups[i].reset();
    m_Edges[i].reset();
  }
  // A document stopped at the version check, or one whose es_init failed, has no store to free.
  if (m_StoreReady) es_free(&m_Store);
}

// Works on the fields alone: entities in the store, m_StoreReady and m_Stopped keep their values.
void CQuenvarDoc::SetDefaults() {
  m_ProgramTitle = std::string(res_string(docstr::kProgramTitle));
  m_Caption = m_ProgramTitle;
  m_ProgramFolder.clear();
  m_SessionFolder.clear();
  m_SessionFileName = std::string(res_string(docstr::kUntitled));
  m_SessionHasName = 0;
  LoadColorNames();
  m_MaterialCount = 0;
  std::memset(m_Materials, 0, sizeof m_Materials);
  m_MaterialsModified = 0;
  m_ToolCount = 0;
  std::memset(m_Tools, 0, sizeof m_Tools);
  m_ToolsModified = 0;
  m_CurrentTool = {};
  m_CurrentMaterial = {};
  std::strcpy(m_CurrentMaterial.material_name, "Machinable Wax");
  m_CurrentMaterial.advance_per_tooth = 0.0027;
  m_CurrentMaterial.carbide_speed = 250;
  m_CurrentMaterial.hss_speed = 250;
  m_OperationMode = 1;
  m_OperationName.clear();
  m_Reserved = 12;
  for (int& c : m_OpCounters) c = 0;
  for (RecentStockDim& r : m_RecentStock) r = RecentStockDim();
  m_SelectableKinds = 0xfffd;
  m_AutoChain = 1;
  m_ChainSameLayer = 1;
  m_GroupsNeeded = 0;
  tp_data_init(&m_TpData);
  m_TpDataValid = 0;
  m_NextToolPathTag = 65;
  m_ToolPathCount = 0;
  m_GroupArrows = 0;
  m_RedrawPending = 0;
  m_EdgeCount = 0;
  for (int i = 0; i < DOC_EDGE_SLOTS; ++i) {
    m_Edges[i].reset();
    m_EdgeBackups[i].reset();
    m_EdgeAttr[i] = {};
  }
  m_PickedEdge = 0;
  centerline_invalidate(&m_Centerline);
  centerline_invalidate(&m_CenterlineBackup);
  m_DrillRadius = 0.25;
  m_MetricToolLib = std::string(res_string(docstr::kMetricToolLib));
  m_InchToolLib = std::string(res_string(docstr::kInchToolLib));
  m_ToolLibPath = m_InchToolLib;
  m_MetricMaterialLib = std::string(res_string(docstr::kMetricMaterialLib));
  m_InchMaterialLib = std::string(res_string(docstr::kInchMaterialLib));
  m_MaterialLibPath = m_InchMaterialLib;
  m_Metric = 0;
  m_PostDllName.clear();
  m_PostProcName.clear();
  m_PostFolder.clear();
  m_PostFileCount = 0;
  for (std::string& f : m_PostFiles) f.clear();
  m_CurrentPostFile.clear();
  m_Machine = {};
  m_LastDxfFile.clear();
  m_NcFileName.clear();
  m_NcFolder.clear();
  m_NcWritten = 0;
  for (int32_t& w : m_DxfMergeState) w = 0;
  for (int& w : m_DxfImportTable) w = 0;
  m_LayerCount = 0;
  m_Layers.clear();
  m_CurrentColor = 12;
  m_CurrentLayer = 1;
  m_Stock = {0, 0, 0, 3, 2, 1};
  m_StockColor = 0;
  m_BackgroundColor = 15;
  m_ClosingAll = 0;
  m_LastNcFile.clear();
}

void CQuenvarDoc::InitStore() {
  // Makes a second call harmless. The flag is set only after the entity kinds are registered, and
  // it stays false when es_init fails.
  if (m_StoreReady) return;
  if (!es_init(&m_Store)) return;
  es_register_curves(&m_Store);
  es_register_stock(&m_Store);
  es_register_toolpaths(&m_Store);
  es_register_points(&m_Store);
  m_StoreReady = true;
}

void CQuenvarDoc::ReadJobState(const platform::IniText& ini) {
  ReadTpData(ini, &m_TpData);
  ReadRecentStock(ini);
  FindPostProcessors(ini, nullptr);
  LoadPostHeader();
  ReadColors(ini);
  m_ClosingAll = 0;
  ApplyProfileMaterial(ini);
  // Uses the material ApplyProfileMaterial has just settled, so the two calls cannot change
  // places.
  SetStockAndMaterial(m_Stock, m_CurrentMaterial);
  // Follows the stock, from which it computes the position, and replaces any centerline ReadTpData
  // put in the parameters.
  PlaceDefaultCenterline();
}

void CQuenvarDoc::PlaceDefaultCenterline() {
  // The default stock, 3 by 2 at the origin, gives (0 + 3) / 2 = 1.5 and (0 + 2) / 2 = 1. The
  // parameters get the same record, so both copies agree.
  centerline_set(&m_Centerline, (m_Stock.x + m_Stock.sx) / 2, (m_Stock.y + m_Stock.sy) / 2, 0, 0);
  m_TpData.centerline = m_Centerline;
  m_TpData.surface_side = 0;
}

void CQuenvarDoc::ResetSession() {
  m_ProgramFolder = m_Host->program_folder();
  const platform::IniText ini = ProfileSnapshot();
  ReadJobSettings(ini);
  ReadJobState(ini);
  // A reset starts with tool 1, unlike the constructor, which looks for the tool of the stored
  // parameters first.
  CopyToolOne();
  UpdateFeedsAndSpeeds();
  FillToolCombo();
  // While this is 0, OnCloseDocument leaves the parameters out of the profile.
  m_TpDataValid = 0;
  SetOperationMode(static_cast<unsigned>(m_OperationMode));
  SetModifiedFlag(1);
}

void CQuenvarDoc::DeleteContents() {
  if (!m_StoreReady) return;
  DeleteToolPaths();
  DeleteAllGeometry();
  m_SessionFileName.clear();  // a new job takes no spelling from the one it replaces
  SetSessionName(res_string(docstr::kUntitled));
  m_NcWritten = 0;
  m_SessionHasName = 0;
  m_NcFolder.clear();
}

void CQuenvarDoc::DeleteToolPaths() {
  es_delete_kind(&m_Store, ENT_TOOLPATH);
  // Elements 0 to 8 return to zero, while element 9, the mark for tool paths changed since the NC
  // output, is set even when the store held none.
  for (int m = 0; m < DOC_NC_CHANGED; ++m) m_OpCounters[m] = 0;
  m_OpCounters[DOC_NC_CHANGED] = 1;
  m_ToolPathCount = 0;
}

void CQuenvarDoc::OnCloseDocument() {
  // A stopped document never read its settings, so saving here would put defaults in the profile.
  if (!m_Stopped) {
    // All settings go into one edit, so the file is replaced once at most. Invalid parameters are
    // skipped, which leaves those already stored.
    WriteProfile([this](platform::IniText& ini) {
      ini.set_int("SessionInfo", "CurrentOp", m_OperationMode);
      ini.set_int("SessionInfo", "MetricMode", m_Metric);
      if (m_TpDataValid) WriteTpDataTo(ini, m_TpData);
      SaveSessionInfoTo(ini);
    });
  }
  m_AutoDelete = true;
  // Lets CanCloseFrame agree to the last CAM view as well.
  m_ClosingAll = 1;
  // Iterates over a copy, because closing a frame can change the document's own list of views.
  std::vector<platform::DocView*> views = this->views();
  for (platform::DocView* v : views) v->close_frame();
  m_ClosingAll = 0;
  // Follows the closing of the views, so none of them is asked to draw a job being emptied.
  DeleteContents();
}

void CQuenvarDoc::OnIdle() {
  if (!m_RedrawPending) return;
  RefreshViews(HINT_FINISH);
  // Cleared after the refresh, so a request raised while the views redraw is dropped with it.
  m_RedrawPending = 0;
}

bool CQuenvarDoc::CanCloseFrame(platform::DocView* active_view) {
  if (m_ClosingAll) return true;
  if (!active_view || active_view->view_kind() != platform::VIEW_CAM) return true;
  // With one CAM view left the answer is false, with two it is true. Views of other kinds were let
  // through above.
  return count_views(platform::VIEW_CAM) > 1;
}

void CQuenvarDoc::CloseAllViews() {
  SetModifiedFlag(0);
  m_ClosingAll = 1;
  std::vector<platform::DocView*> views = this->views();
  for (platform::DocView* v : views) {
    // Views of other kinds stay open; OnCloseDocument closes those too.
    if (v->view_kind() != platform::VIEW_CAM) continue;
    v->close_frame();
    s_ViewCounter = 0;
  }
  m_ClosingAll = 0;
}

platform::DocView* CQuenvarDoc::OpenNewWindow(bool visible) { return m_Host->open_new_cam_window(this, visible); }

// --- views and redraws ------------------------------------------------------------------------

void CQuenvarDoc::UpdateViewTitles() {
  std::vector<platform::DocView*> views = this->views();
  for (platform::DocView* v : views)
    if (v->view_kind() == platform::VIEW_CAM) v->update_frame_title();
}

void CQuenvarDoc::RefreshViews(int hint, void* extra) {
  update_all_views(nullptr, hint, extra);
  // Backups last for one refresh: whatever the hint, they are gone once the views have handled it.
  FreeEdgeBackups();
  // After a full redraw as after the partial one, the picture shows every change.
  if (hint == HINT_CHANGED || hint == 0 || (hint & HINT_FULL)) ClearChangedFlags();
}

void CQuenvarDoc::SendToViews(unsigned msg, uintptr_t w, intptr_t l) {
  // A copy again, since a view's handler may open or close views during the loop.
  std::vector<platform::DocView*> views = this->views();
  for (platform::DocView* v : views) v->on_message(msg, w, l);
}

void CQuenvarDoc::ShowStatusText(std::string_view text) { m_Host->set_status_text(text); }

int CQuenvarDoc::CountToolPaths() {
  // Counts afresh and stores the result, so m_ToolPathCount is only as recent as the last call;
  // without a store it is 0.
  m_ToolPathCount = m_StoreReady ? es_count_matching(&m_Store, ES_CLASS_TOOLPATHS, ES_ANY) : 0;
  return m_ToolPathCount;
}

ENTITY* CQuenvarDoc::FindToolPath(const char* name) {
  return m_StoreReady && name ? es_find_toolpath(&m_Store, name) : nullptr;
}

void CQuenvarDoc::ClearChangedFlags() {
  if (m_StoreReady) es_clear_flags(&m_Store, ES_ANY, ENT_REDRAW);
}

int CQuenvarDoc::MessageBox(std::string_view text, std::string_view caption, MbIcon icon, MbButtons buttons) {
  return m_Host->message_box(text, caption, icon, buttons);
}

// --- file names -------------------------------------------------------------------------------

namespace {

size_t name_start(std::string_view path) {
  size_t slash = path.find_last_of('/');
  // The index just past the last slash: 5 for "jobs/a.dxf", 0 without a slash, and the full length
  // for a path ending in one, which makes its name empty.
  return slash == std::string_view::npos ? 0 : slash + 1;
}

// The base name: the file name without its extension.
std::string_view base_name(std::string_view path) {
  // The folder is cut off before the dot is sought, so "v1.2/part" gives "part" and not "v1".
  std::string_view name = path.substr(name_start(path));
  size_t dot = name.find_last_of('.');
  return dot == std::string_view::npos ? name : name.substr(0, dot);
}

}  // namespace

// Only the last extension is replaced: "jobs/part.v2.dxf" with ".NC" gives "jobs/part.v2.NC". A
// name without a dot gets ext appended, and "part.nc" with ".NC" comes back as it is.
std::string CQuenvarDoc::ChangeExtension(std::string_view path, std::string_view ext) {
  std::string_view name = path.substr(name_start(path));
  size_t dot = name.find_last_of('.');
  // An extension that differs only in case is the user's spelling of the same one.
  if (dot != std::string_view::npos && name.size() - dot == ext.size() && doc_has_extension(name, ext))
    return std::string(path);
  std::string out(path.substr(0, name_start(path)));
  out += base_name(path);
  out += ext;
  return out;
}

std::string CQuenvarDoc::GetFolderOf(std::string_view path) { return std::string(path.substr(0, name_start(path))); }

std::string CQuenvarDoc::GetFileNameOf(std::string_view path) { return std::string(path.substr(name_start(path))); }

int CQuenvarDoc::SetNcPath(std::string_view path) {
  std::string_view base = base_name(path);
  // A path ending in a slash, or a name such as ".nc", has no base; the previous NC name is then
  // kept.
  if (base.empty()) return 0;
  // Keeps no folder: "jobs/part.qzs" becomes "part.NC", and m_NcFolder is not touched.
  m_NcFileName = std::string(base) + ".NC";
  return 1;
}

std::string CQuenvarDoc::SessionExtensionFor(std::string_view base) const {
  // The length of the base works as an offset because SetSessionName stores the name without a
  // folder.
  const std::string_view current = std::string_view(m_SessionFileName).substr(base_name(m_SessionFileName).size());
  const std::string preferred = doc_iequals(current, ".qzs") ? std::string(current) : std::string(".QZS");
  // Without a folder there is nowhere to look, so the disk is not consulted.
  if (base.empty() || m_SessionFolder.empty()) return preferred;
  // The session folder's file of that name, in whatever letter case it has, is the one Save
  // then proposes, never a second file beside it.
  static const char* const kSpellings[] = {".qzs", ".QZS", ".Qzs", ".qZs", ".qzS", ".QZs", ".QzS", ".qZS"};
  auto exists = [&](std::string_view ext) {
    return platform::is_regular_file(doc_join_path(m_SessionFolder, std::string(base) + std::string(ext)));
  };
  // Tried before the list, so when files in several spellings exist the current one wins.
  if (exists(preferred)) return preferred;
  for (const char* ext : kSpellings)
    if (exists(ext)) return ext;
  return preferred;
}

void CQuenvarDoc::SetSessionName(std::string_view path) {
  std::string base(base_name(path));
  // A session extension in the user's letter case stays as typed.
  const std::string_view name = path.substr(name_start(path));
  // "job.qzs" keeps its ending. "job.dxf" loses ".dxf" and takes the extension SessionExtensionFor
  // finds for "job".
  const bool own = name.size() > base.size() && doc_iequals(name.substr(base.size()), ".qzs");
  m_SessionFileName = base + (own ? std::string(name.substr(base.size())) : SessionExtensionFor(base));
  // An empty base leaves only an extension as the file name, so the caption keeps its previous
  // text.
  if (base.empty()) return;
  m_Caption = m_ProgramTitle + " - " + m_SessionFileName;
  m_Host->set_main_caption(m_Caption);
}

// Passes a copy, because SetSessionName assigns m_SessionFileName while its argument is a view
// that would point into it.
void CQuenvarDoc::UpdateTitle() { SetSessionName(std::string(m_SessionFileName)); }

void CQuenvarDoc::SetSessionFolder(std::string_view path) {
  // The folder must be set before the name, since SessionExtensionFor searches m_SessionFolder for
  // an existing file.
  m_SessionFolder = GetFolderOf(path);
  SetSessionName(GetFileNameOf(path));
}
