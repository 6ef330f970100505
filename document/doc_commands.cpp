// The job document's commands on the job as a whole: the file dialogs, DXF import and
// export, NC output, clipboard paste, the whole-job edits, the exit question and the unit
// switch.
#include <algorithm>
#include <iterator>
#include <string_view>
#include <vector>

#include "document/chain.h"
#include "document/clipboard.h"
#include "document/doc_strings.h"
#include "document/dxf_import.h"
#include "document/entity_ops.h"
#include "document/libraries.h"
#include "document/nc_output.h"
#include "document/quenvar_doc.h"
#include "resources/ids.h"
#include "resources/strings.h"

using platform::MbButtons;
using platform::MbIcon;

namespace {
// OnUpdateEditPaste tests for this format name and OnEditPaste reads it, so both must use the same
// constant.
constexpr const char* kClipFormat = "TAVCLIP";
constexpr const char* kPasteError = "Error Pasting Data from Clipboard";

// "Unable to open DXF file <path>", and the reason on a line of its own.
std::string dxf_failure(const std::string& path, const std::string& why) {
  std::string text = std::string(res_string(docstr::kDxfUnreadable)) + " " + path;
  if (!why.empty()) text += "\n" + why;
  return text;
}

// The message of string text_id, then the file and, when known, the reason, each on a line
// of its own.
std::string file_failure(int text_id, const std::string& path, std::string_view why) {
  std::string text = std::string(res_string(text_id)) + "\n" + path;
  if (!why.empty()) text += "\n" + std::string(why);
  return text;
}
}  // namespace

// --- file dialogs -------------------------------------------------------------------------------

int CQuenvarDoc::PromptFileName(std::string* path, int title_id, int filter_id, int flags, int open) {
  // On entry *path seeds the dialog with a folder and a file name; on acceptance it receives the
  // choice. The return value is 1 for a choice and 0 for a cancelled dialog.
  platform::FileDialogRequest r;
  r.open = open != 0;
  r.title = std::string(res_string(title_id));
  const std::string filter(res_string(filter_id));
  // The filter string holds a label and a pattern separated by a newline. Without a newline the
  // whole string becomes the label, the pattern stays empty and no default suffix is set below.
  const size_t nl = filter.find('\n');
  const std::string pattern = nl == std::string::npos ? std::string() : filter.substr(nl + 1);
  r.filters.push_back({filter.substr(0, nl), pattern});
  r.filters.push_back({std::string(res_string(docstr::kAllFiles)), "*.*"});
  r.file_must_exist = (flags & PF_FILE_MUST_EXIST) != 0;
  r.path_must_exist = (flags & PF_PATH_MUST_EXIST) != 0;
  r.overwrite_prompt = true;
  r.initial_folder = GetFolderOf(*path);
  if (r.initial_folder.empty()) r.initial_folder = m_Host->documents_folder();
  r.initial_file = GetFileNameOf(*path).substr(0, DOC_PATH_MAX);
  // A save names the file with the filter's extension before it asks about replacing one.
  if (!r.open && pattern.size() > 2 && pattern.compare(0, 2, "*.") == 0) r.default_suffix = pattern.substr(2);
  // The dialog writes to a local string so that a cancelled one leaves the caller's path as it
  // was.
  std::string chosen;
  if (!m_Host->prompt_file(r, &chosen)) return 0;
  *path = chosen;
  return 1;
}

// --- DXF ------------------------------------------------------------------------------------------

int CQuenvarDoc::ReadDxfFile(ENTITY_STORE* store, const std::string& path, int flags, std::string* why) {
  (void)flags;
  platform::WaitCursor wait(m_Host);
  // The raw list goes into items before the result is tested, so the early returns below leave its
  // release to that owner.
  DML_LIST* raw = nullptr;
  DXF_IMPORT_REPORT report;
  const int read = dxf_import_file(path.c_str(), &raw, m_DxfImportTable, m_Layers.data(), &m_LayerCount, nullptr,
                                   m_BackgroundColor, &report, m_Metric);
  ImportListPtr items(raw);
  if (!read) {
    if (why) *why = report.error;
    return 0;
  }
  const int r = dxf_import_to_store(store, items.get(), m_CurrentLayer, m_BackgroundColor, &report);
  if (!r) return 0;
  // Points are sized by the radius of the tool in use: a diameter of 0.5 gives a size of 0.25.
  es_set_point_size(store, m_CurrentTool.diameter / 2);
  SetModifiedFlag(1);
  // Whatever the drawing held that did not become geometry is said, not dropped silently.
  const std::string summary = dxf_import_summary(&report);
  if (!summary.empty()) MessageBox(summary, m_ProgramTitle, MbIcon::information);
  return r;
}

// A failed read returns before any of the document's names change. After a good one the NC path
// and the session name are both taken from the drawing's path, the same pair that SaveNc sets from
// the NC file.
int CQuenvarDoc::ImportDxf(const std::string& path) {
  std::string why;
  if (!ReadDxfFile(&m_Store, path, 0, &why)) {
    MessageBox(dxf_failure(path, why), res_string(docstr::kFileError), MbIcon::exclamation);
    return 0;
  }
  SetNcPath(path);
  SetSessionName(path);
  m_SessionHasName = 0;
  m_LastDxfFile = path;
  // Extents and layer counts are brought up to date before the zoom and the redraw, because those
  // views show the new geometry. OnEditPaste keeps the same order.
  es_update_extents(&m_Store, ES_ANY);
  UpdateLayerCounts();
  UpdateViewTitles();
  if (platform::DocView* v = m_Host->active_view(); v && v->view_kind() == platform::VIEW_CAM)
    v->on_message(WMU_ZOOM_ALL, 0, 0);
  RefreshViews(HINT_FULL);
  SetModifiedFlag(1);
  return 1;
}

void CQuenvarDoc::OnFileImportDxf() {
  std::string path = GetFolderOf(m_LastDxfFile);
  if (PromptFileName(&path, docstr::kImportTitle, docstr::kCadFilter, PF_FILE_MUST_EXIST, 1)) ImportDxf(path);
}

void CQuenvarDoc::OnFileExportDxf() {
  std::string path = m_LastDxfFile;
  if (!PromptFileName(&path, docstr::kExportTitle, docstr::kCadFilter, PF_PATH_MUST_EXIST, 0)) return;
  platform::WaitCursor wait(m_Host);
  // The extension is forced after the dialog, so the name written can differ from the one chosen:
  // part.txt becomes part.DXF. From here on path holds the name really used, and m_LastDxfFile
  // takes it only when the export succeeds.
  path = ChangeExtension(path, ".DXF");
  std::string error;
  if (dxf_export_entities(path.c_str(), &m_Store, m_Layers.data(), m_LayerCount, &error)) {
    ShowStatusText(res_string(docstr::kDxfWritten));
    m_LastDxfFile = path;
    return;
  }
  MessageBox(dxf_failure(path, error), m_ProgramTitle, MbIcon::exclamation);
}

// Only geometry counts here; a job that holds nothing but tool paths leaves the command disabled.
void CQuenvarDoc::OnUpdateFileExportDxf(platform::CmdUI& ui) {
  ui.Enable(es_count_matching(&m_Store, ES_CLASS_GEOMETRY, ES_ANY) > 0);
}

void CQuenvarDoc::OnFileImportPlt() {
  std::string path;
  if (PromptFileName(&path, docstr::kOpenTitle, docstr::kPlotFilter, PF_FILE_MUST_EXIST, 1))
    MessageBox(res_string(docstr::kNotSupported), m_ProgramTitle, MbIcon::exclamation);
}

// --- NC output ------------------------------------------------------------------------------------

void CQuenvarDoc::OnFileSaveNc() { SaveNc(); }

// Returns 1 only when the NC file was written. A missing post file, a cancelled dialog and a
// failed write all give 0, and in each case the session name and the NC bookkeeping stay as they
// were.
int CQuenvarDoc::SaveNc() {
  // A name of fewer than four characters counts as no post file chosen.
  if (m_CurrentPostFile.size() < 4) {
    MessageBox(res_string(docstr::kNoPost), "", MbIcon::error);
    return 0;
  }
  std::string path = m_NcFileName;
  if (!PromptFileName(&path, docstr::kNcTitle, docstr::kNcFilter, PF_PATH_MUST_EXIST, 0)) return 0;
  path = ChangeExtension(path, ".NC");
  // params keeps bare pointers into these two strings, so both must outlive the nc_write_store
  // call and must not be modified before it.
  const std::string nc_file = path;
  const std::string post_file = CurrentPostPath();
  NC_POST_PARAMS params{};
  params.nc_file = nc_file.c_str();
  params.post_file = post_file.c_str();
  params.tools = m_Tools;
  params.tool_count = m_ToolCount;
  params.material = &m_CurrentMaterial;
  params.stock = &m_Stock;
  params.metric = m_Metric;
  int r;
  {
    // The inner block ends the wait cursor's life before any of the message boxes below can open.
    platform::WaitCursor wait(m_Host);
    r = nc_write_store(&m_Store, ES_ANY, &params);
  }
  if (r != NC_DONE) {
    // The session keeps its name and the previous NC file, if any, is still the one written.
    if (r == NC_POST_UNREADABLE)
      MessageBox(file_failure(docstr::kPostUnreadable, post_file, params.post_error), "", MbIcon::error);
    else if (r == NC_FILE_UNWRITABLE) MessageBox(NcUnwritableText(nc_file, params), "", MbIcon::error);
    else MessageBox(NcFailureText(r, params), "", MbIcon::error);
    return 0;
  }
  SetNcPath(path);
  SetSessionName(path);
  m_SessionHasName = 0;
  m_NcWritten = 1;
  m_NcFolder = GetFolderOf(path);
  m_LastNcFile = nc_file;
  // The written file now matches the job, so the tally of changes since the last output starts
  // again from 0.
  m_OpCounters[DOC_NC_CHANGED] = 0;
  RefreshViews(HINT_NC_WRITTEN);
  return 1;
}

std::string CQuenvarDoc::NcUnwritableText(const std::string& path, const NC_POST_PARAMS& params) {
  return file_failure(docstr::kNcUnwritable, path, params.file_error);
}

// SaveNc handles the unreadable post file and the unwritable NC file itself, because those
// messages name a path; the remaining results are worded here.
std::string CQuenvarDoc::NcFailureText(int result, const NC_POST_PARAMS& params) const {
  std::string why;
  switch (result) {
    case NC_BAD_ENTITY:
      // bad_path counts from 0 while the user counts from 1, so index 0 is reported as tool path
      // 1.
      why = "tool path " + std::to_string(params.bad_path + 1) + " holds a motion (code " +
            std::to_string(params.bad_entity) + ") the post processor cannot write";
      break;
    case NC_UNITS_MISMATCH: why = nc_result_text(result); break;
    case NC_EMPTY_PLACEHOLDER:
      why = std::string("the post processor file asks for @") + params.bad_placeholder + ", which has no value here";
      break;
    default: why = std::string(nc_result_text(result)) + " (" + std::to_string(result) + ")"; break;
  }
  return "Unable to create NC file: " + why + ".";
}

void CQuenvarDoc::OnUpdateFileSaveNc(platform::CmdUI& ui) { ui.Enable(CountToolPaths() > 0); }

// --- the clipboard and the whole-job edits -----------------------------------------------------------

void CQuenvarDoc::OnEditPaste() {
  platform::DocView* view = m_Host->active_view();
  platform::Clipboard* clip = m_Host->clipboard();
  std::vector<uint8_t> bytes;
  // The tests run left to right, so the clipboard is read only when a CAM view is active and a
  // clipboard exists. Any miss ends in the same message with the document untouched.
  if (!view || view->view_kind() != platform::VIEW_CAM || !clip || !clip->read(kClipFormat, &bytes)) {
    MessageBox(kPasteError, m_ProgramTitle, MbIcon::none);
    return;
  }
  CLIP_REPORT report;
  // The paste works directly on the document's layer table: layers that it adds by name go into
  // m_Layers, and m_LayerCount is written back even when a damaged record stops the walk.
  const int ok = clip_paste_geometry(bytes.data(), bytes.size(), &m_Store, m_Layers.data(), &m_LayerCount,
                                     m_BackgroundColor, &report);
  // What was pasted before a damaged record stays, and is shown and counted like any paste.
  if (ok || report.curves + report.points > 0) {
    // A block that reads whole gets here even if it adds nothing: three records that are all
    // duplicates still zoom the view and mark the job modified. A block damaged at its first
    // record has ok 0 and no curves or points, so it skips this part.
    es_update_extents(&m_Store, ES_ANY);
    // clip_read_record counts an entity on its layer before it tests for duplicates or bad
    // geometry, so the counts the paste leaves behind may include records that made nothing.
    UpdateLayerCounts();
    view->on_message(WMU_ZOOM_ALL, 0, 0);
    RefreshViews(HINT_FULL);
    SetModifiedFlag(1);
  }
  if (!ok) MessageBox(report.error.empty() ? kPasteError : std::string(kPasteError) + "\n" + report.error,
                      m_ProgramTitle, MbIcon::none);
}

void CQuenvarDoc::OnUpdateEditPaste(platform::CmdUI& ui) {
  // Only the clipboard format is tested here. The kind of view and the data itself are checked
  // when the command runs.
  platform::Clipboard* clip = m_Host->clipboard();
  ui.Enable(clip && clip->has_format(kClipFormat));
}

// Anything but an explicit Yes counts as a refusal.
bool CQuenvarDoc::ConfirmDestructive(std::string_view question) {
  return MessageBox(question, m_ProgramTitle, MbIcon::question, MbButtons::yes_no) == platform::MB_YES_RESULT;
}

void CQuenvarDoc::OnDeleteAllToolPaths() {
  // There is no undo: what would be lost is asked about first.
  if (CountToolPaths() > 0 && !ConfirmDestructive("Delete all tool paths?  This cannot be undone.")) return;
  // With no tool paths the question is skipped, but the deletion, the modified flag and the redraw
  // still follow.
  DeleteToolPaths();
  SetModifiedFlag(1);
  RefreshViews(HINT_FULL);
}

void CQuenvarDoc::OnDeleteAllGeometry() {
  if (es_count_matching(&m_Store, ES_CLASS_GEOMETRY, ES_ANY) > 0 &&
      !ConfirmDestructive("Delete all geometry?  This cannot be undone."))
    return;
  // As with the tool paths, an empty store is not asked about but still goes through the same
  // steps.
  DeleteAllGeometry();
  SetModifiedFlag(1);
  RefreshViews(HINT_FULL);
}

void CQuenvarDoc::OnSelectAll() {
  es_select_all(&m_Store, ES_CLASS_GEOMETRY);
  RefreshViews(HINT_CHANGED);
}

// The command is the inverse of m_AutoChain: its check mark shows while automatic chaining is off.
void CQuenvarDoc::OnSingleEntitySelect() { m_AutoChain = !m_AutoChain; }

void CQuenvarDoc::OnUpdateSingleEntitySelect(platform::CmdUI& ui) { ui.SetCheck(m_AutoChain ? 0 : 1); }

// Closes the frame of the first view, but keeps the last CAM view open. If the first view is the
// only CAM view nothing happens, even when views of other kinds are open behind it.
void CQuenvarDoc::OnFileClose() {
  if (views().empty()) return;
  platform::DocView* first = views().front();
  if (first->view_kind() != platform::VIEW_CAM || count_views(platform::VIEW_CAM) > 1) first->close_frame();
}

// Returns 0 when the caller may go on and nonzero when it must stop, either because the user
// cancelled or because a library could not be written. SwitchUnits relies on this sense.
int CQuenvarDoc::SaveModifiedLibraries() {
  if (!m_MaterialsModified && !m_ToolsModified) return 0;
  platform::AskOnExitRequest ask;
  // A library without changes is shown disabled and unchecked, so only modified ones can be
  // ticked.
  ask.enabled[platform::ASK_MATERIALS] = ask.checked[platform::ASK_MATERIALS] = m_MaterialsModified != 0;
  ask.enabled[platform::ASK_TOOLS] = ask.checked[platform::ASK_TOOLS] = m_ToolsModified != 0;
  ask.cancel_allowed = true;
  if (!m_Host->ask_on_exit(&ask)) return 1;
  // A modified library that the user unticks is not written, yet this still returns 0 and its
  // modified flag stays set.
  return WriteLibraries(ask.checked[platform::ASK_MATERIALS], ask.checked[platform::ASK_TOOLS]);
}

// Each flag is cleared only after its own library was written. If the materials succeed and the
// tools fail, the result is 1 and a later call writes just the tools.
int CQuenvarDoc::WriteLibraries(bool materials, bool tools) {
  std::string why;
  // why is captured by reference, so the message uses the reason left by the write that has just
  // failed. The constant 1 lets the callers report and return in one statement.
  auto failed = [&](const std::string& path) {
    MessageBox("Unable to write " + path + "." + (why.empty() ? "" : "\n" + why), "", MbIcon::error);
    return 1;
  };
  if (materials && m_MaterialsModified) {
    if (matlib_write(m_Materials, m_MaterialCount, lib_strings_default(), m_MaterialLibPath.c_str(), m_Metric,
                     &why) != LIB_OK)
      return failed(m_MaterialLibPath);
    m_MaterialsModified = 0;
  }
  if (tools && m_ToolsModified) {
    if (WriteToolLibrary(&why) != LIB_OK) return failed(m_ToolLibPath);
    m_ToolsModified = 0;
  }
  return 0;
}

// Multiplies the job's stored lengths in place by k, so it must run exactly once per unit switch;
// a second run would scale them twice. With k = 25.4 a stock size of 2 becomes 50.8.
void CQuenvarDoc::ConvertLengths(double k) {
  StockDim stock = m_Stock;
  for (double* v : {&stock.x, &stock.y, &stock.z, &stock.sx, &stock.sy, &stock.sz}) *v *= k;
  for (RecentStockDim& r : m_RecentStock)
    if (r.valid) r.SetSize(r.x * k, r.y * k, r.z * k);
  for (CENTERLINE_REC* c : {&m_Centerline, &m_CenterlineBackup, &m_TpData.centerline})
    for (double* v : {&c->point.x, &c->point.y, &c->point.z}) *v *= k;
  TP_DATA& t = m_TpData;
  // The two rates take the same factor as the lengths, since a distance per unit of time scales
  // with the distance alone.
  for (double* v : {&t.tool_rad, &t.linear_rate, &t.plunge_rate, &t.rapid_depth, &t.initial_depth, &t.final_depth,
                    &t.xy_stepsize, &t.z_stepsize, &t.xy_finish_amt, &t.z_finish_amt, &t.swept_depth, &t.side_point.x,
                    &t.side_point.y, &t.multi_pass_total, &t.facing_depth})
    *v *= k;
  m_DrillRadius *= k;
  m_Stock = stock;  // the caller replaces the stock entity
}

// Works in two phases. Everything that can refuse or fail comes first: existing tool paths, the
// question about unsaved libraries and the loading of both libraries, which revert can undo. Only
// then are the job's lengths converted, which revert does not cover, so no step that can fail and
// return may be added after ConvertLengths.
void CQuenvarDoc::SwitchUnits(int metric) {
  // Both sides are reduced to true or false, so any nonzero value means metric. Choosing the unit
  // already in use returns here, which keeps the lengths from being scaled again.
  if ((m_Metric != 0) == (metric != 0)) return;
  if (CountToolPaths() >= 1) {
    MessageBox(res_string(docstr::kUnitsLocked), m_ProgramTitle, MbIcon::exclamation);
    return;
  }
  // Unsaved library edits are offered for saving before the other unit's files replace them.
  if (SaveModifiedLibraries()) return;

  // Both tables and their bookkeeping come back when either library cannot be loaded.
  const int old_metric = m_Metric;
  // Whatever the two library loads can change must be saved here and put back in revert; a member
  // added to one place needs adding to the other.
  const std::string old_tool_path = m_ToolLibPath, old_material_path = m_MaterialLibPath;
  const int old_tool_count = m_ToolCount, old_tools_modified = m_ToolsModified;
  const std::vector<short> old_past = m_ToolsPastCapacity;
  const std::string old_past_path = m_ToolsPastCapacityPath;
  const int old_material_count = m_MaterialCount, old_materials_modified = m_MaterialsModified;
  TOOL_REC old_tools[DOC_TOOL_SLOTS];
  MATERIAL_REC old_materials[DOC_MATERIAL_SLOTS];
  std::copy(std::begin(m_Tools), std::end(m_Tools), old_tools);
  std::copy(std::begin(m_Materials), std::end(m_Materials), old_materials);
  auto revert = [&] {
    m_Metric = old_metric;
    m_ToolLibPath = old_tool_path;
    m_MaterialLibPath = old_material_path;
    std::copy(std::begin(old_tools), std::end(old_tools), m_Tools);
    std::copy(std::begin(old_materials), std::end(old_materials), m_Materials);
    m_ToolCount = old_tool_count;
    m_ToolsModified = old_tools_modified;
    m_ToolsPastCapacity = old_past;
    m_ToolsPastCapacityPath = old_past_path;
    m_MaterialCount = old_material_count;
    m_MaterialsModified = old_materials_modified;
  };

  // The loaders take no arguments and work from members, so the unit and each library path must be
  // set before the matching load.
  m_Metric = metric ? 1 : 0;
  const std::string data = m_Host->data_folder();
  m_ToolLibPath = doc_join_path(data, metric ? m_MetricToolLib : m_InchToolLib);
  if (!LoadToolLibrary()) {
    revert();
    return;
  }
  m_MaterialLibPath = doc_join_path(data, metric ? m_MetricMaterialLib : m_InchMaterialLib);
  // The two loaders report differently: LoadToolLibrary gives nonzero for success,
  // ReadMaterialLibrary gives LIB_OK. A failure here also takes back the tool table loaded just
  // before.
  if (ReadMaterialLibrary() != LIB_OK) {
    revert();
    return;
  }
  // Both constants are the same physical distance, as 0.00001 inch times 25.4 is 0.000254 mm. The
  // change waits until both libraries are loaded because revert does not restore the tolerance.
  chain_set_tol(metric ? CHAIN_TOL_MM : CHAIN_TOL_INCH);

  // Every length of the job is converted, so that nothing keeps its old number in the new
  // unit; the drawing keeps its numbers, which are the user's.
  const double k = metric ? 25.4 : 1 / 25.4;
  ConvertLengths(k);
  // The material in the new unit: the library's record of that name, else its own converted.
  MATERIAL_REC& m = m_CurrentMaterial;
  // m is a reference to m_CurrentMaterial, so these lines convert the job's own material in place.
  m.advance_per_tooth *= k;
  // Cutting speeds need their own factor because they go from feet to metres, not from inches to
  // millimetres: 100 feet per minute becomes 30.48 metres per minute.
  const double speed = metric ? 0.3048 : 1 / 0.3048;  // feet per minute and metres per minute
  m.carbide_speed *= speed;
  m.hss_speed *= speed;
  // When the name is found, the library's record overwrites the numbers just converted; otherwise
  // the converted ones stay. slot is kept for the message at the end.
  const int slot = FindMaterial(m.material_name);
  if (slot >= 0) m = m_Materials[slot];
  // The tool in use is one of the new table, so the job cuts with the tool it names (a
  // table without tool 1 leaves the tool in use, converted).
  if (!CopyToolOne()) m_CurrentTool.diameter *= k;
  // Runs once both the material and the tool are settled in the new unit, since either may have
  // been replaced above.
  UpdateFeedsAndSpeeds();
  FillToolCombo();
  // ConvertLengths changed only the numbers in m_Stock; this call is what replaces the stock
  // entity to match.
  SetStockAndMaterial(m_Stock, m_CurrentMaterial);
  UpdatePointSizes();
  m_TpDataValid = 0;
  SetModifiedFlag(1);
  // Save NC refuses a post file of the other unit: one of the new unit takes its place.
  const bool post_chosen = ChoosePostForUnits();
  // File > New and the next start read the settings that carry a unit in the unit chosen
  // (the parameters of the old unit are dropped with them).
  WriteProfile([this, post_chosen](platform::IniText& ini) {
    ini.set_int("SessionInfo", "MetricMode", m_Metric);
    // If no post file was chosen for the new unit, the stored setting is left as it is.
    if (post_chosen) ini.set("NCPostProcessor", "NCCurrentPostFile", m_CurrentPostFile);
    WriteTpDataTo(ini, m_TpData);
    WriteStockDimTo(ini);
    WriteRecentStockTo(ini);
    WriteMaterialTo(ini);
  });
  RefreshViews(HINT_FULL);
  if (slot < 0)
    MessageBox(res_format(docstr::kMaterialNotInLibrary, m.material_name), m_ProgramTitle, MbIcon::exclamation);
}

// The two unit commands behave as a pair: each passes its own unit, and their update handlers
// check exactly one of them according to m_Metric.
void CQuenvarDoc::OnUnitsMetric() { SwitchUnits(1); }

void CQuenvarDoc::OnUnitsEnglish() { SwitchUnits(0); }

void CQuenvarDoc::OnUpdateUnitsEnglish(platform::CmdUI& ui) { ui.SetCheck(m_Metric ? 0 : 1); }

void CQuenvarDoc::OnUpdateUnitsMetric(platform::CmdUI& ui) { ui.SetCheck(m_Metric ? 1 : 0); }

// Binds each command id to its handler, and to an update handler where the enabled or checked
// state depends on the document. The lambdas capture this, so the table must not be used after the
// document is gone.
void CQuenvarDoc::RegisterJobCommands() {
  platform::CommandTable& t = m_Commands;
  t.on(ID_FILE_IMPORT_DXF, [this] { OnFileImportDxf(); });
  t.on(ID_FILE_EXPORT_DXF, [this] { OnFileExportDxf(); });
  t.on_update(ID_FILE_EXPORT_DXF, [this](platform::CmdUI& ui) { OnUpdateFileExportDxf(ui); });
  t.on(ID_FILE_SAVE_NC, [this] { OnFileSaveNc(); });
  t.on_update(ID_FILE_SAVE_NC, [this](platform::CmdUI& ui) { OnUpdateFileSaveNc(ui); });
  t.on(ID_FILE_IMPORT_PLT, [this] { OnFileImportPlt(); });
  t.on(ID_FILE_CLOSE, [this] { OnFileClose(); });
  t.on(ID_EDIT_PASTE, [this] { OnEditPaste(); });
  t.on_update(ID_EDIT_PASTE, [this](platform::CmdUI& ui) { OnUpdateEditPaste(ui); });
  t.on(ID_DELETE_ALL_TOOLPATHS, [this] { OnDeleteAllToolPaths(); });
  t.on(ID_DELETE_ALL_GEOMETRY, [this] { OnDeleteAllGeometry(); });
  t.on(ID_SELECT_ALL, [this] { OnSelectAll(); });
  t.on(ID_SINGLE_ENTITY_SELECT, [this] { OnSingleEntitySelect(); });
  t.on_update(ID_SINGLE_ENTITY_SELECT, [this](platform::CmdUI& ui) { OnUpdateSingleEntitySelect(ui); });
  t.on(ID_UNITS_ENGLISH, [this] { OnUnitsEnglish(); });
  t.on_update(ID_UNITS_ENGLISH, [this](platform::CmdUI& ui) { OnUpdateUnitsEnglish(ui); });
  t.on(ID_UNITS_METRIC, [this] { OnUnitsMetric(); });
  t.on_update(ID_UNITS_METRIC, [this](platform::CmdUI& ui) { OnUpdateUnitsMetric(ui); });
}
