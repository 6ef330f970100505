// Session files of the job document: the top-level writer and reader, the document record
// (its 39 items in file order) and the VIEWS section.
//
// session_write: placement -> document record -> DATABASE -> VIEWS -> complete the file;
// any failure abandons the new file. session_read: header -> placement -> document record
// -> DATABASE (entity layers mapped to present ones) -> VIEWS -> caption, tools, tool
// combo; the first failure stops the reading and marks the session damaged.
#include "document/session.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "document/chain.h"
#include "document/doc_strings.h"
#include "document/handles.h"
#include "document/layers.h"
#include "document/quenvar_doc.h"
#include "document/session_records.h"
#include "document/session_views.h"
#include "resources/strings.h"

namespace {

constexpr char kViews[] = "VIEWS";
constexpr int kMergeStateBytes = 48;
constexpr int kImportTableSize = 64;
constexpr int kErrorReadingSession = 201;  // "Error reading session file.  "

int palette_colour(int32_t c) { return std::clamp<int32_t>(c, 0, platform::PALETTE_SIZE - 1); }

// A stored count within 0..max, else the read fails.
int read_count(BSTREAM* s, int max, const char* what, int* out) {
  const int64_t at = s->total;
  if (!bstream_read_short(s, out)) return 0;
  if (*out < 0 || *out > max)
    return bstream_fail(s, BS_ERR_FORMAT, "a count of " + std::to_string(*out) + " " + what +
                                              " at byte " + std::to_string(at));
  return 1;
}

constexpr size_t kTextMax = BSTREAM_STRING_MAX - 1;  // characters a stored text holds

// The first kTextMax bytes of a text, not ending inside a UTF-8 character.
std::string head_of(const std::string& text) {
  if (text.size() <= kTextMax) return text;
  size_t n = kTextMax;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xc0) == 0x80) --n;
  return text.substr(0, n);
}

// Texts the reader discards: what the format holds of them.
int write_cut(BSTREAM* s, std::initializer_list<const std::string*> texts) {
  for (const std::string* t : texts)
    if (!bstream_write_string(s, head_of(*t).c_str())) return 0;
  return 1;
}

// Paths kept for information: a path longer than the format holds is stored empty, and
// the reader keeps its own value for an empty one (the job is whole without them).
int write_paths(BSTREAM* s, std::initializer_list<const std::string*> texts) {
  for (const std::string* t : texts)
    if (!bstream_write_string(s, t->size() <= kTextMax ? t->c_str() : "")) return 0;
  return 1;
}

// A text the job needs as it is: one longer than the format holds refuses the save with a
// message that names it and says what to do.
struct WholeText {
  const char* name;
  const char* advice;
};
constexpr WholeText kLibraryName = {"library file name",
                                    "give the library a shorter name in the [LibraryNames] section of the profile"};
constexpr WholeText kPostFileName = {"post-processor file name",
                                     "give the file a shorter name and choose it again with Setup > Machine"};

int write_whole(BSTREAM* s, const std::string& text, const WholeText& what) {
  if (text.size() > kTextMax)
    return bstream_fail(s, BS_ERR_UNSTORABLE, "the " + std::string(what.name) + " \"" + head_of(text).substr(0, 40) +
                                                  "...\" is longer than " + std::to_string(kTextMax) +
                                                  " characters: " + what.advice);
  return bstream_write_string(s, text.c_str());
}

int read_strings(BSTREAM* s, std::initializer_list<std::string*> texts) {
  for (std::string* t : texts)
    if (!bstream_read_string(s, t)) return 0;
  return 1;
}

// Paths as write_paths stores them: an empty one keeps the value held.
int read_paths(BSTREAM* s, std::initializer_list<std::string*> texts) {
  for (std::string* t : texts) {
    std::string got;
    if (!bstream_read_string(s, &got)) return 0;
    if (!got.empty()) *t = std::move(got);
  }
  return 1;
}

bool all_finite(const double (&v)[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

bool all_zero(const unsigned char* b, size_t n) {
  return std::all_of(b, b + n, [](unsigned char c) { return c == 0; });
}

}  // namespace

// --- the document record ---------------------------------------------------------------------------

int session_write_doc(BSTREAM* s, CQuenvarDoc* d) {
  // 1-3: names, folders, colour names.
  if (!write_cut(s, {&d->m_ProgramTitle, &d->m_Caption}) ||
      !write_paths(s, {&d->m_ProgramFolder, &d->m_SessionFolder, &d->m_SessionFileName}))
    return 0;
  for (const std::string& name : d->m_ColorNames)
    if (!bstream_write_string(s, name.c_str())) return 0;
  // 4-11: the material and tool tables, the current tool and material.
  const int materials = std::clamp(d->m_MaterialCount, 0, DOC_MATERIAL_SLOTS);
  if (!bstream_write_short(s, materials)) return 0;
  for (int i = 0; i < materials; ++i)
    if (!bstream_write_material(s, &d->m_Materials[i])) return 0;
  const int tools = std::clamp(d->m_ToolCount, 0, DOC_TOOL_SLOTS);
  if (!bstream_write_short(s, d->m_MaterialsModified) || !bstream_write_short(s, tools)) return 0;
  for (int i = 0; i < tools; ++i)
    if (!bstream_write_tool(s, &d->m_Tools[i])) return 0;
  if (!bstream_write_short(s, d->m_ToolsModified) || !bstream_write_tool(s, &d->m_CurrentTool) ||
      !bstream_write_material(s, &d->m_CurrentMaterial))
    return 0;
  // 12-17: mode, its name, the reserved integer, counters, recent stock, picking settings.
  if (!operation_mode_info(d->m_OperationMode))
    return bstream_fail(s, BS_ERR_UNSTORABLE, "the operation mode " + std::to_string(d->m_OperationMode));
  unsigned char mode[2];
  le_put16(mode, d->m_OperationMode);
  if (!bstream_write_blob(s, mode, 2) || !bstream_write_string(s, d->m_OperationName.c_str()) ||
      !bstream_write_long(s, d->m_Reserved) || !bstream_write_shorts(s, d->m_OpCounters, 9))
    return 0;
  for (const RecentStockDim& r : d->m_RecentStock) {
    // An entry that is not in use is stored as zero sizes, which the reader leaves unused.
    const double v[3] = {r.valid ? r.x : 0, r.valid ? r.y : 0, r.valid ? r.z : 0};
    if (!all_finite(v)) return bstream_fail(s, BS_ERR_UNSTORABLE, "a recent stock size that is not finite");
    if (!bstream_write_doubles(s, v, 3)) return 0;
  }
  const int picking[4] = {d->m_SelectableKinds, d->m_AutoChain, d->m_ChainSameLayer, d->m_GroupsNeeded};
  if (!bstream_write_shorts(s, picking, 4)) return 0;
  // 18-23: parameters, tool-path bookkeeping, group slots, centerline.
  const int paths[4] = {d->m_TpDataValid, d->m_NextToolPathTag, d->m_ToolPathCount, d->m_GroupArrows};
  const int slots = std::clamp(d->m_EdgeCount, 0, DOC_EDGE_SLOTS);
  if (!bstream_write_tp_data(s, &d->m_TpData) || !bstream_write_shorts(s, paths, 4) ||
      !bstream_write_short(s, slots))
    return 0;
  for (int i = 0; i < slots; ++i) {
    const EDGE_ATTR& a = d->m_EdgeAttr[i];
    if (!bstream_write_short(s, a.arrows) || !bstream_write_long(s, a.colour) ||
        !bstream_write_short(s, a.enabled))
      return 0;
  }
  if (!bstream_write_short(s, -1) || !bstream_write_centerline(s, &d->m_Centerline)) return 0;
  // 24-29: libraries, units, post processor, machine.
  if (!write_whole(s, d->m_MetricToolLib, kLibraryName) || !write_whole(s, d->m_InchToolLib, kLibraryName) ||
      !write_paths(s, {&d->m_ToolLibPath}) || !write_whole(s, d->m_MetricMaterialLib, kLibraryName) ||
      !write_whole(s, d->m_InchMaterialLib, kLibraryName) || !write_paths(s, {&d->m_MaterialLibPath}) ||
      !bstream_write_short(s, d->m_Metric) || !write_paths(s, {&d->m_PostDllName, &d->m_PostProcName}) ||
      !write_cut(s, {&d->m_PostFolder}))
    return 0;
  const int posts = std::clamp(d->m_PostFileCount, 0, DOC_POST_FILES);
  if (!bstream_write_short(s, posts)) return 0;
  for (int i = 0; i < posts; ++i)
    if (!write_cut(s, {&d->m_PostFiles[static_cast<size_t>(i)]})) return 0;
  if (!write_whole(s, d->m_CurrentPostFile, kPostFileName) || !bstream_write_machine(s, &d->m_Machine)) return 0;
  // 30-32: files, the DXF merge state (opaque: zeros), the DXF import table.
  const unsigned char merge[kMergeStateBytes] = {};
  if (!write_paths(s, {&d->m_LastDxfFile, &d->m_NcFileName}) || !bstream_write(s, merge, kMergeStateBytes) ||
      !bstream_write_shorts(s, d->m_DxfImportTable, kImportTableSize))
    return 0;
  // 33-34: layers; an empty slot is stored as a record of zeros.
  const int layers = std::clamp(d->m_LayerCount, 0, LAYER_TABLE_CAPACITY);
  if (!bstream_write_short(s, layers)) return 0;
  for (int i = 0; i < layers; ++i) {
    unsigned char b[LAYER_REC_STORED_SIZE] = {};
    if (const LAYER_REC* l = d->m_Layers[i]) layer_pack(l, b);
    if (!bstream_write_blob(s, b, LAYER_REC_STORED_SIZE)) return 0;
  }
  // 35-39: colours, the import's split switch, the stock.
  return bstream_write_long(s, d->m_CurrentColor) && bstream_write_short(s, d->m_CurrentLayer) &&
         bstream_write_stock_dim(s, &d->m_Stock) && bstream_write_long(s, d->m_StockColor) &&
         bstream_write_long(s, d->m_BackgroundColor);
}

int session_read_doc(BSTREAM* s, CQuenvarDoc* d) {
  // 1-3.
  std::string discarded[2];
  if (!read_strings(s, {&discarded[0], &discarded[1]}) ||
      !read_paths(s, {&d->m_ProgramFolder, &d->m_SessionFolder, &d->m_SessionFileName}))
    return 0;
  d->m_SessionHasName = 1;
  d->SetSessionName(d->m_SessionFileName);
  for (std::string& name : d->m_ColorNames)
    if (!bstream_read_string(s, &name)) return 0;
  // 4-11.
  int count;
  if (!read_count(s, DOC_MATERIAL_SLOTS, "materials", &count)) return 0;
  // The session's tables replace the libraries' whole: the slots after them are empty.
  d->m_MaterialCount = count;
  for (int i = count; i < DOC_MATERIAL_SLOTS; ++i) d->m_Materials[i].material_name[0] = '\0';
  for (int i = 0; i < count; ++i)
    if (!bstream_read_material(s, &d->m_Materials[i])) return 0;
  if (!bstream_read_short(s, &d->m_MaterialsModified) || !read_count(s, DOC_TOOL_SLOTS, "tools", &count))
    return 0;
  d->m_ToolCount = count;
  for (int i = count; i < DOC_TOOL_SLOTS; ++i) d->m_Tools[i].description[0] = '\0';
  for (int i = 0; i < count; ++i)
    if (!bstream_read_tool(s, &d->m_Tools[i])) return 0;
  if (!bstream_read_short(s, &d->m_ToolsModified) || !bstream_read_tool(s, &d->m_CurrentTool) ||
      !bstream_read_material(s, &d->m_CurrentMaterial))
    return 0;
  const int same = d->FindMaterial(d->m_CurrentMaterial.material_name);
  if (same >= 0) d->m_CurrentMaterial = d->m_Materials[same];
  // 12-17.
  // A mode no operation has is a damaged record, not a program error.
  const int64_t mode_at = s->total;
  unsigned char mode[2];
  if (!bstream_read_blob(s, mode, 2)) return 0;
  if (!operation_mode_info(le_get16(mode)))
    return bstream_fail(s, BS_ERR_FORMAT, "an operation mode of " + std::to_string(le_get16(mode)) + " at byte " +
                                              std::to_string(mode_at));
  d->SetOperationMode(static_cast<unsigned>(le_get16(mode)));
  int32_t reserved;
  if (!bstream_read_string(s, &d->m_OperationName) || !bstream_read_long(s, &reserved) ||
      !bstream_read_shorts(s, d->m_OpCounters, 9))
    return 0;
  d->m_Reserved = reserved;
  for (RecentStockDim& r : d->m_RecentStock) {
    const int64_t at = s->total;
    double v[3];
    if (!bstream_read_doubles(s, v, 3)) return 0;
    if (!all_finite(v))
      return bstream_fail(s, BS_ERR_FORMAT, "a recent stock size that is not finite at byte " + std::to_string(at));
    r = RecentStockDim{};
    if (v[0] != 0 || v[1] != 0 || v[2] != 0) r.SetSize(v[0], v[1], v[2]);
  }
  int picking[4];
  if (!bstream_read_shorts(s, picking, 4)) return 0;
  d->m_SelectableKinds = picking[0];
  d->m_AutoChain = picking[1];
  d->m_ChainSameLayer = picking[2];
  d->m_GroupsNeeded = picking[3];
  // 18-23.
  int paths[4];
  if (!bstream_read_tp_data(s, &d->m_TpData) || !bstream_read_shorts(s, paths, 4)) return 0;
  d->m_TpDataValid = paths[0];
  d->m_NextToolPathTag = paths[1];
  d->m_ToolPathCount = paths[2];
  d->m_GroupArrows = paths[3];
  if (!read_count(s, DOC_EDGE_SLOTS, "group slots", &count)) return 0;
  d->m_EdgeCount = count;
  for (int i = 0; i < count; ++i) {
    EDGE_ATTR& a = d->m_EdgeAttr[i];
    int32_t colour;
    if (!bstream_read_short(s, &a.arrows) || !bstream_read_long(s, &colour) ||
        !bstream_read_short(s, &a.enabled))
      return 0;
    a.colour = palette_colour(colour);
  }
  int picked;
  if (!bstream_read_short(s, &picked) || !bstream_read_centerline(s, &d->m_Centerline)) return 0;
  d->m_PickedEdge = picked >= 0 && picked < DOC_EDGE_SLOTS ? picked : -1;
  // 24-29. A library path not stored is the job's library in this data folder.
  std::string folder, tool_path, material_path;
  if (!read_strings(s, {&d->m_MetricToolLib, &d->m_InchToolLib, &tool_path, &d->m_MetricMaterialLib,
                        &d->m_InchMaterialLib, &material_path}) ||
      !bstream_read_short(s, &d->m_Metric) || !read_paths(s, {&d->m_PostDllName, &d->m_PostProcName}) ||
      !read_strings(s, {&folder}))
    return 0;
  const std::string data = d->Host() ? d->Host()->data_folder() : std::string();
  d->m_ToolLibPath =
      !tool_path.empty() ? tool_path : doc_join_path(data, d->m_Metric ? d->m_MetricToolLib : d->m_InchToolLib);
  d->m_MaterialLibPath = !material_path.empty()
                             ? material_path
                             : doc_join_path(data, d->m_Metric ? d->m_MetricMaterialLib : d->m_InchMaterialLib);
  chain_set_tol(d->m_Metric ? CHAIN_TOL_MM : CHAIN_TOL_INCH);
  if (!read_count(s, DOC_POST_FILES, "post files", &count)) return 0;
  for (int i = 0; i < count; ++i)
    if (!bstream_read_string(s, &folder)) return 0;
  if (!bstream_read_string(s, &d->m_CurrentPostFile) || !bstream_read_machine(s, &d->m_Machine)) return 0;
  // 30-32: the merge state is not taken (no list is ever held).
  unsigned char merge[kMergeStateBytes];
  if (!read_paths(s, {&d->m_LastDxfFile, &d->m_NcFileName}) || !bstream_read(s, merge, kMergeStateBytes) ||
      !bstream_read_shorts(s, d->m_DxfImportTable, kImportTableSize))
    return 0;
  // 33-34.
  if (!read_count(s, LAYER_TABLE_CAPACITY, "layers", &count)) return 0;
  d->m_Layers.clear();
  d->m_LayerCount = count;
  for (int i = 0; i < count; ++i) {
    unsigned char b[LAYER_REC_STORED_SIZE];
    if (!bstream_read_blob(s, b, LAYER_REC_STORED_SIZE)) return 0;
    if (all_zero(b, sizeof b)) continue;  // an empty slot
    LayerPtr layer(layer_unpack(b));
    if (!layer) return bstream_fail(s, BS_ERR_MEMORY, "out of memory");
    d->m_Layers.reset(i, std::move(layer));
  }
  // 35-39.
  int32_t colour;
  StockDim stock;
  if (!bstream_read_long(s, &colour) || !bstream_read_short(s, &d->m_CurrentLayer) ||
      !bstream_read_stock_dim(s, &stock))
    return 0;
  d->m_CurrentColor = palette_colour(colour);
  d->SetStock(stock);
  d->AddRecentStock(stock);
  if (!bstream_read_long(s, &colour)) return 0;
  d->m_StockColor = palette_colour(colour);
  // The stock entity was made before its colour was read.
  for (ENTITY* e = es_next(&d->m_Store, 0, ES_CLASS_STOCK, ES_ANY); e; e = es_next(&d->m_Store, 1, ES_CLASS_STOCK, ES_ANY))
    ent_set_color(e, d->m_StockColor);
  if (!bstream_read_long(s, &colour)) return 0;
  d->m_BackgroundColor = palette_colour(colour);
  return 1;
}

// --- the VIEWS section -------------------------------------------------------------------------------

int session_write_views(BSTREAM* s, CQuenvarDoc* d) {
  std::vector<SESSION_VIEW> records;
  for (platform::DocView* v : d->views()) {
    if (records.size() == static_cast<size_t>(SESSION_VIEWS_MAX)) break;
    auto* cam = dynamic_cast<SessionCamView*>(v);
    if (!cam || v->view_kind() != platform::VIEW_CAM) continue;
    SESSION_VIEW rec;
    if (!cam->save_session_view(&rec)) return 0;
    records.push_back(rec);
  }
  if (!bstream_write_section(s, kViews) || !bstream_write_short(s, static_cast<int>(records.size())))
    return 0;
  for (const SESSION_VIEW& rec : records) {
    unsigned char b[SESSION_VIEW_STORED_SIZE];
    session_view_pack(&rec, b);
    if (!bstream_write_blob(s, b, SESSION_VIEW_STORED_SIZE)) return 0;
  }
  return 1;
}

int session_read_views(BSTREAM* s, CQuenvarDoc* d) {
  int count;
  if (!bstream_read_section(s, kViews) || !read_count(s, SESSION_VIEWS_MAX, "views", &count)) return 0;
  std::vector<SESSION_VIEW> records(static_cast<size_t>(count));
  for (SESSION_VIEW& rec : records) {
    unsigned char b[SESSION_VIEW_STORED_SIZE];
    if (!bstream_read_blob(s, b, SESSION_VIEW_STORED_SIZE)) return 0;
    session_view_unpack(b, &rec);
  }
  if (records.empty()) return 1;  // nothing stored: the views stay as they are
  d->CloseAllViews();
  SessionCamView* last = nullptr;
  for (const SESSION_VIEW& rec : records) {
    auto* cam = dynamic_cast<SessionCamView*>(d->OpenNewWindow(true));
    if (!cam || !cam->restore_session_view(rec)) return 0;
    last = cam;
  }
  last->activate_session_frame();
  d->UpdateViewTitles();
  return 1;
}

// --- writing -----------------------------------------------------------------------------------------

namespace {

int write_failure(const BSTREAM& s) {
  return s.error == BS_ERR_UNSTORABLE ? SESSION_UNSTORABLE : SESSION_WRITE_FAILED;
}

// Everything after the header into an open stream, then the file completed.
int write_session(CQuenvarDoc* doc, BSTREAM* s, SessionReport* report) {
  platform::WindowPlacement placement;
  platform::AppHost* host = doc->Host();
  if (host && host->has_main_window() && !host->get_main_placement(&placement))
    placement = platform::WindowPlacement{};
  placement.length = 44;
  int result = SESSION_OK;
  if (!bstream_write_placement(s, &placement) || !session_write_doc(s, doc) ||
      !session_write_database(s, &doc->m_Store)) {
    result = write_failure(*s);
  } else if (!session_write_views(s, doc)) {
    result = bstream_ok(s) ? SESSION_VIEWS_FAILED : write_failure(*s);
    if (result == SESSION_VIEWS_FAILED) s->message = "the placement of a view's window cannot be read";
  }
  if (result != SESSION_OK) {
    bstream_abandon_write(s);
  } else if (!bstream_close_write(s)) {
    result = SESSION_WRITE_FAILED;
  }
  if (report) report->message = result == SESSION_OK ? "" : s->message;
  return result;
}

}  // namespace

const char* session_result_text(int result) {
  switch (result) {
    case SESSION_OK:
      return nullptr;
    case SESSION_NO_DOCUMENT:
      return "There is no job to save.";
    case SESSION_CANNOT_CREATE:
      return "The session file cannot be created.";
    case SESSION_VIEWS_FAILED:
      return "The placement of a view could not be read.";
    case SESSION_WRITE_FAILED:
      return "The session file could not be written.";
    case SESSION_UNSTORABLE:
      return "The job holds what a session file cannot store.";
    default:
      return "The session could not be saved.";
  }
}

int session_write(CQuenvarDoc* doc, const char* path, SessionReport* report) {
  if (report) *report = SessionReport{};
  if (!doc) return SESSION_NO_DOCUMENT;
  BSTREAM s{};
  if (!bstream_open_write(&s, path)) {
    if (report) report->message = s.message;
    return SESSION_CANNOT_CREATE;
  }
  return write_session(doc, &s, report);
}

int session_write_mem(CQuenvarDoc* doc, std::string* out, SessionReport* report) {
  if (report) *report = SessionReport{};
  if (!doc) return SESSION_NO_DOCUMENT;
  BSTREAM s{};
  if (!bstream_open_write_mem(&s, out)) return SESSION_CANNOT_CREATE;
  return write_session(doc, &s, report);
}

// --- reading -----------------------------------------------------------------------------------------

namespace {

// Curves and points on a layer slot that holds no layer go to the first layer there is.
void map_entity_layers(CQuenvarDoc* d) {
  int present = -1;
  for (int i = 0; i < d->m_LayerCount && present < 0; ++i)
    if (d->m_Layers[i]) present = i;
  for (ENTITY* e = es_next(&d->m_Store, 0, ES_CLASS_GEOMETRY, ES_ANY); e;
       e = es_next(&d->m_Store, 1, ES_CLASS_GEOMETRY, ES_ANY))
    if (e->layer >= d->m_LayerCount || !d->m_Layers[e->layer]) e->layer = present >= 0 ? present : 0;
}

int read_session(CQuenvarDoc* doc, BSTREAM* s, int opened, SessionReport* report) {
  if (report) *report = SessionReport{};
  if (!opened) {
    if (report) report->message = s->message;
    bstream_close_read(s);
    return 0;
  }
  platform::AppHost* host = doc->Host();
  platform::WindowPlacement placement;
  int ok = bstream_read_placement(s, &placement);
  if (ok && host && host->has_main_window()) host->set_main_placement(placement);
  ok = ok && session_read_doc(s, doc);
  if (ok) {
    ok = session_read_database(s, &doc->m_Store);
    map_entity_layers(doc);
  }
  ok = ok && session_read_views(s, doc);
  doc->UpdateTitle();
  doc->RecountTools();
  doc->FillToolCombo();
  if (!ok) {
    // A partial job must not be saved over the file it came from without a question.
    doc->m_SessionHasName = 0;
    if (report) {
      report->damaged = 1;
      report->message = s->message;
    }
    if (host) host->message_box(res_string(kErrorReadingSession), "", platform::MbIcon::error, platform::MbButtons::ok);
  }
  bstream_close_read(s);
  return 1;
}

}  // namespace

int session_read(CQuenvarDoc* doc, const char* path, SessionReport* report) {
  if (!doc) return 0;
  BSTREAM s{};
  const int opened = bstream_open_read(&s, path);
  return read_session(doc, &s, opened, report);
}

int session_read_mem(CQuenvarDoc* doc, const void* data, size_t size, SessionReport* report) {
  if (!doc) return 0;
  BSTREAM s{};
  const int opened = bstream_open_read_mem(&s, data, size);
  return read_session(doc, &s, opened, report);
}
