// The job document's tables: layers, materials, tools, the stock and the recent stock sizes,
// the post-processor files and the machine, and the three dynamic menus of the Setup menu.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "document/doc_strings.h"
#include "document/entity_ops.h"
#include "document/libraries.h"
#include "document/quenvar_doc.h"
#include "machining/post.h"
#include "platform/commands.h"
#include "platform/file_ops.h"
#include "resources/ids.h"
#include "resources/strings.h"

using platform::MbButtons;
using platform::MbIcon;

namespace {

// Keeps the document's fixed tables and the choices made from them. Layers are addressed by slot
// index; materials and tools sit in arrays where an empty name marks a free slot, so a deletion
// leaves a gap and an addition fills the first one. Selecting a material or tool copies its record
// and recomputes the feeds in m_TpData, so later table edits do not reach the current copy.
// Libraries load into the same arrays. The menu update handlers list these tables, and the command
// handlers turn a chosen id or its text back into an entry.
void copy_text(char* dst, size_t size, const char* src) {
  size_t n = src ? std::min(std::strlen(src), size - 1) : 0;
  if (n) std::memmove(dst, src, n);
  dst[n] = 0;
}

MATERIAL_REC make_material(const char* name, double hss, double carbide, double advance) {
  MATERIAL_REC m = {};
  copy_text(m.material_name, MATERIAL_NAME_LEN, name);
  m.hss_speed = hss;
  m.carbide_speed = carbide;
  m.advance_per_tooth = advance;
  return m;
}

TOOL_REC make_tool(const char* description, int number, int offset, double diameter, int teeth, int tool_material) {
  TOOL_REC t = {};
  copy_text(t.description, TOOL_DESC_LEN, description);
  t.tool_number = static_cast<short>(number);
  t.offset_number = static_cast<short>(offset);
  t.diameter = diameter;
  t.teeth = static_cast<short>(teeth);
  t.tool_material = static_cast<short>(tool_material);
  return t;
}

std::string cut(std::string s, size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

}  // namespace

// --- layers -------------------------------------------------------------------------------------

int CQuenvarDoc::AddLayer(const char* name, int visible, int colour) {
  // Takes the first empty slot, which may be a gap below m_LayerCount; the count grows when the
  // slot lies at its end. With slots 0, 1 and 3 in use and a count of 4, the new layer gets index
  // 2 and the count stays 4. A full table or a failed allocation gives -1.
  for (int i = 0; i < LayerSlots::size(); ++i) {
    if (m_Layers[i]) continue;
    LayerPtr layer(layer_new(i, colour, name ? name : ""));
    if (!layer) return -1;
    layer->visible = static_cast<short>(visible);
    // FindLayer passes over layers with a count of 0, so a new layer cannot be found by name until
    // SetLayerCount or UpdateLayerCounts gives it entities.
    layer->count = 0;
    m_Layers.reset(i, std::move(layer));
    m_LayerCount = std::max(m_LayerCount, i + 1);
    return i;
  }
  return -1;
}

void CQuenvarDoc::ModifyLayer(int index, const char* name, int visible, int colour) {
  if (index < 0 || index >= m_LayerCount) return;
  LAYER_REC* layer = m_Layers[index];
  if (!layer) return;
  const bool shown_changed = layer->visible != visible;
  const bool colour_changed = layer->colour != colour;
  // The entity count stays: a layer whose count went to 0 would vanish from the lists and
  // the next import would make a second layer of the same name.
  layer_set_name(layer, name ? name : "");
  layer->visible = static_cast<short>(visible);
  layer->colour = static_cast<short>(colour);
  // The entities in the store are changed along with the record, so that what is drawn agrees with
  // the layer table. Without a ready store the record alone takes the new values.
  if (shown_changed && m_StoreReady) es_show_layer(&m_Store, index, visible);
  if (colour_changed && m_StoreReady) es_color_layer(&m_Store, index, colour);
  if (shown_changed || colour_changed) RefreshViews(HINT_FULL);
}

void CQuenvarDoc::SetLayerCount(int index, int n) {
  // The count is a short, so it is clamped instead of wrapping: 40000 entities are kept as 32767,
  // where a plain cast would give -25536 and FindLayer would treat the layer as empty.
  if (LAYER_REC* layer = m_Layers[index]) layer->count = static_cast<short>(std::clamp(n, 0, 32767));
}

int CQuenvarDoc::GetLayerCount(int index) const {
  const LAYER_REC* layer = m_Layers[index];
  return layer ? layer->count : 0;
}

int CQuenvarDoc::FindLayer(const char* name) const {
  for (int i = 0; i < m_LayerCount; ++i) {
    const LAYER_REC* layer = m_Layers[i];
    if (layer && layer->count > 0 && doc_iequals(layer_name(layer), name ? name : "")) return i;
  }
  return -1;
}

int CQuenvarDoc::CountLayerEntities(int layer, int flag_filter) {
  return m_StoreReady ? es_count_layer_flags(&m_Store, layer, flag_filter) : 0;
}

void CQuenvarDoc::UpdateLayerCounts() {
  // The array starts at zero and stays so without a ready store, in which case the layers in the
  // table all end with a count of 0.
  int counts[LAYER_TABLE_CAPACITY] = {};
  const int n = std::clamp(m_LayerCount, 0, LAYER_TABLE_CAPACITY);
  if (m_StoreReady) layer_count_geometry(&m_Store, counts, n);
  for (int i = 0; i < n; ++i)
    if (m_Layers[i]) SetLayerCount(i, counts[i]);
}

void CQuenvarDoc::DeleteAllGeometry() {
  FreeAllEdges();
  if (m_StoreReady) es_delete_matching(&m_Store, ES_CLASS_GEOMETRY, ES_ANY);
  m_Layers.clear();
  m_LayerCount = 0;
}

// --- materials ----------------------------------------------------------------------------------

int CQuenvarDoc::FindMaterial(const char* name) const {
  if (!name) return -1;
  for (int i = 0; i < m_MaterialCount; ++i)
    if (m_Materials[i].material_name[0] && doc_iequals(m_Materials[i].material_name, name)) return i;
  return -1;
}

// Uses the first blanked slot again before the table grows. Slots from DOC_MATERIAL_EDITABLE
// upwards are not filled from here, although a library read may use the whole of
// DOC_MATERIAL_SLOTS; the result is then -1 and nothing changes.
int CQuenvarDoc::AddMaterial(const char* name, double hss, double carbide, double advance) {
  int slot = m_MaterialCount;
  for (int i = 0; i < m_MaterialCount; ++i)
    if (!m_Materials[i].material_name[0]) {
      slot = i;
      break;
    }
  if (slot >= DOC_MATERIAL_EDITABLE) return -1;
  m_Materials[slot] = make_material(name, hss, carbide, advance);
  m_MaterialsModified = 1;
  SetModifiedFlag(1);
  if (slot >= m_MaterialCount) m_MaterialCount = slot + 1;
  return slot;
}

int CQuenvarDoc::SetMaterial(int slot, const char* name, double hss, double carbide, double advance) {
  if (slot < 0 || slot >= DOC_MATERIAL_EDITABLE) return 0;
  m_Materials[slot] = make_material(name, hss, carbide, advance);
  m_MaterialsModified = 1;
  return 1;
}

int CQuenvarDoc::DeleteMaterial(int slot) {
  if (slot < 0 || slot >= DOC_MATERIAL_EDITABLE) return 0;
  // Blanking the name is enough to free the slot. The count and the records behind it stay in
  // place, so slot numbers held elsewhere still point to the same materials.
  m_Materials[slot].material_name[0] = 0;
  SetModifiedFlag(1);
  m_MaterialsModified = 1;
  return 1;
}

// Here n is a position among the named materials, not a slot, because the menu numbers its ids
// that way. With slots 0 and 2 named and 1 blank, n = 1 selects slot 2. If n is past the end, the
// current material stays and the feeds are still recomputed.
int CQuenvarDoc::SelectMaterial(int n) {
  int seen = 0;
  for (int i = 0; i < m_MaterialCount; ++i) {
    const MATERIAL_REC& m = m_Materials[i];
    if (!m.material_name[0]) continue;
    if (seen++ != n) continue;
    // Existing tool paths were made with the present material, so a change to another name needs a
    // yes. Any other answer leaves before the feeds are touched; choosing the same material again
    // asks nothing.
    if (m_ToolPathCount > 0 && !doc_iequals(m.material_name, m_CurrentMaterial.material_name) &&
        MessageBox(res_string(docstr::kChangeMaterialQuestion), m_ProgramTitle, MbIcon::question,
                   MbButtons::yes_no) != platform::MB_YES_RESULT)
      return 1;
    m_CurrentMaterial = m;
    break;
  }
  UpdateFeedsAndSpeeds();
  return 1;
}

void CQuenvarDoc::ShowLibraryError(const std::string& text) {
  MessageBox(text, "", MbIcon::error);
  ShowStatusText(text);
}

void CQuenvarDoc::ShowUnitsMismatch() {
  MessageBox(res_string(m_Metric ? docstr::kLibIsInch : docstr::kLibIsMetric), "", MbIcon::error);
}

// The result is 1 even after a failed read, which ReadMaterialLibrary has by then reported to the
// user. A caller that needs the status calls ReadMaterialLibrary itself.
int CQuenvarDoc::LoadMaterialLibrary() {
  ReadMaterialLibrary();
  return 1;
}

int CQuenvarDoc::ReadMaterialLibrary() {
  int count = 0;
  int r = matlib_read(m_Materials, DOC_MATERIAL_SLOTS, lib_strings_default(), m_MaterialLibPath.c_str(), m_Metric,
                      &count);
  if (r == LIB_OK) {
    // The count and the modified flag change on a good read alone; after a units mismatch or an
    // error both stay as they were.
    m_MaterialCount = count;
    m_MaterialsModified = 0;
  } else if (r == LIB_UNITS) {
    ShowUnitsMismatch();
  } else {
    ShowLibraryError(res_format(docstr::kMaterialLibMissing, m_MaterialLibPath));
  }
  return r;
}

// --- tools ----------------------------------------------------------------------------------------

int CQuenvarDoc::FindToolIndex(int number) const {
  for (int i = 0; i < m_ToolCount; ++i)
    if (m_Tools[i].tool_number == number) return i;
  return -1;
}

int CQuenvarDoc::FindToolIndexByName(const char* description) const {
  if (!description) return -1;
  for (int i = 0; i < m_ToolCount; ++i) {
    const TOOL_REC& t = m_Tools[i];
    if (t.tool_number != -1 && t.description[0] && doc_iequals(t.description, description)) return i;
  }
  return -1;
}

// A tool whose own number is -1 gives the same result as no match, so a caller can take -1 as
// nothing to select. FindToolIndexByName differs: it skips such a tool and goes on looking.
int CQuenvarDoc::FindToolNumberByName(const char* description) const {
  if (!description) return -1;
  for (int i = 0; i < m_ToolCount; ++i) {
    const TOOL_REC& t = m_Tools[i];
    if (t.description[0] && doc_iequals(t.description, description)) return t.tool_number;
  }
  return -1;
}

// The pointer leads into m_Tools itself, not to a copy, so it shows whatever a later edit or
// library load puts in that slot.
TOOL_REC* CQuenvarDoc::FindTool(int number) {
  int i = FindToolIndex(number);
  return i >= 0 ? &m_Tools[i] : nullptr;
}

// Returns the lowest number from 1 upwards that is not taken. With described tools 1, 2 and 5 in
// the table and 3 in m_ToolsPastCapacity, the result is 4. The number of a deleted tool is free
// again, because its description is blank.
int CQuenvarDoc::GetFreeToolNumber() const {
  for (int n = 1;; ++n) {
    // A number of a tool the table had no slot for is taken: a new tool would replace it.
    bool used = std::find(m_ToolsPastCapacity.begin(), m_ToolsPastCapacity.end(), n) != m_ToolsPastCapacity.end();
    for (int i = 0; i < m_ToolCount && !used; ++i) used = m_Tools[i].description[0] && m_Tools[i].tool_number == n;
    if (!used) return n;
  }
}

int CQuenvarDoc::AddTool(const char* description, int number, int offset, double diameter, int teeth,
                         int tool_material) {
  int slot = m_ToolCount;
  for (int i = 0; i < m_ToolCount; ++i)
    if (!m_Tools[i].description[0]) {
      slot = i;
      break;
    }
  if (slot >= DOC_TOOL_EDITABLE) return -1;
  m_Tools[slot] = make_tool(description, number, offset, diameter, teeth, tool_material);
  m_ToolsModified = 1;
  SetModifiedFlag(1);
  // The new tool may have filled a gap, so the count is worked out from the table and not simply
  // raised by one.
  RecountTools();
  FillToolCombo();
  return slot;
}

int CQuenvarDoc::SetTool(int slot, const char* description, int number, int offset, double diameter, int teeth,
                         int tool_material) {
  if (slot < 0 || slot >= DOC_TOOL_EDITABLE) return 0;
  // The candidate is built first so that the comparison sees values as they would be stored, with
  // the text cut to length and the numbers narrowed to short. Input that comes to the same record
  // returns 1 without marking the library or the session modified.
  const TOOL_REC next = make_tool(description, number, offset, diameter, teeth, tool_material);
  const TOOL_REC& t = m_Tools[slot];
  if (std::strcmp(t.description, next.description) == 0 && t.tool_number == next.tool_number &&
      t.offset_number == next.offset_number && t.diameter == next.diameter && t.teeth == next.teeth &&
      t.tool_material == next.tool_material)
    return 1;
  m_Tools[slot] = next;
  m_ToolsModified = 1;
  SetModifiedFlag(1);
  return 1;
}

int CQuenvarDoc::DeleteTool(int slot) {
  if (slot < 0 || slot >= DOC_TOOL_EDITABLE) return 0;
  m_Tools[slot].description[0] = 0;
  m_ToolsModified = 1;
  RecountTools();
  SetModifiedFlag(1);
  return 1;
}

// The count is one past the last described slot, not the number of tools. With slots 0, 1 and 4 in
// use it is 5, and deleting slot 4 brings it down to 2. Loops up to m_ToolCount therefore have to
// expect blank slots.
void CQuenvarDoc::RecountTools() {
  m_ToolCount = 0;
  for (int i = DOC_TOOL_SLOTS - 1; i >= 0; --i)
    if (m_Tools[i].description[0]) {
      m_ToolCount = i + 1;
      break;
    }
}

int CQuenvarDoc::SelectTool(int number) {
  int slot = -1;
  for (int i = 0; i < m_ToolCount && slot < 0; ++i) {
    const TOOL_REC& t = m_Tools[i];
    if (t.tool_number != -1 && t.description[0] && t.tool_number == number) slot = i;
  }
  if (slot < 0) return 0;
  // A copy, so editing or deleting the slot later leaves the current tool as it was until
  // SelectTool runs again.
  m_CurrentTool = m_Tools[slot];
  if (platform::ComboBox* combo = m_Host->tool_combo()) {
    // The row is looked up by its label because blank slots get no row, so row and slot numbers
    // can differ. The match works as long as FillToolCombo builds its rows with the same
    // GetToolLabel.
    int row = combo->find_exact(GetToolLabel(m_CurrentTool));
    if (row >= 0) combo->set_current(row);
  }
  UpdateFeedsAndSpeeds();
  UpdatePointSizes();
  return 1;
}

std::string CQuenvarDoc::GetToolLabel(const TOOL_REC& tool) {
  return "(" + std::to_string(tool.tool_number) + ")  " + tool.description;
}

void CQuenvarDoc::FillToolCombo() {
  platform::ComboBox* combo = m_Host->tool_combo();
  if (!combo) return;
  combo->reset();
  // Each row carries the address of its slot in m_Tools, and so stays tied to the slot whatever
  // tool is stored there later. Of the three table edits, AddTool is the one that refills the box;
  // after SetTool or DeleteTool that is left to the caller.
  for (int i = 0; i < m_ToolCount; ++i)
    if (m_Tools[i].description[0]) combo->add_string(GetToolLabel(m_Tools[i]), reinterpret_cast<intptr_t>(&m_Tools[i]));
  combo->repaint();
}

void CQuenvarDoc::UpdateFeedsAndSpeeds() {
  // The present settings go in as starting values, so a value that feeds_compute leaves alone
  // keeps its old setting.
  double rpm = m_TpData.speed, feed = m_TpData.linear_rate, plunge = m_TpData.plunge_rate;
  feeds_compute(&m_CurrentTool, &m_CurrentMaterial, &m_Machine, m_Metric, &rpm, &feed, &plunge);
  m_TpData.tool_id = m_CurrentTool.tool_number;
  // Both step sizes go back to the tool radius each time, replacing whatever was set before: a
  // diameter of 10 gives 5 for the radius and for both steps.
  m_TpData.tool_rad = m_TpData.xy_stepsize = m_TpData.z_stepsize = m_CurrentTool.diameter / 2;
  m_TpData.speed = rpm;
  m_TpData.linear_rate = feed;
  m_TpData.plunge_rate = plunge;
  m_TpDataValid = 1;
}

// Looks for tool number 1, which need not be in the first slot. Feeds, point sizes and the combo
// box are not brought up to date as they are in SelectTool.
bool CQuenvarDoc::CopyToolOne() {
  const TOOL_REC* t = FindTool(1);
  if (!t) return false;
  m_CurrentTool = *t;
  return true;
}

int CQuenvarDoc::LoadToolLibrary() {
  int count = 0;
  std::string notice;
  std::vector<short> past;
  int r = toollib_read(m_Tools, DOC_TOOL_SLOTS, lib_strings_default(), m_ToolLibPath.c_str(), m_Metric, &count,
                       &notice, &past);
  if (r == LIB_OK) {
    m_ToolCount = count;
    // These are the numbers of tools in the file that found no slot in the table. They are kept
    // with the path they came from, so that WriteToolLibrary can tell whether they belong to the
    // library it is about to write.
    m_ToolsPastCapacity = std::move(past);
    m_ToolsPastCapacityPath = m_ToolLibPath;
    if (!notice.empty()) {
      MessageBox(notice, "", MbIcon::exclamation);
      ShowStatusText(notice);
    }
    return 1;
  }
  if (r == LIB_UNITS)
    ShowUnitsMismatch();
  else
    ShowLibraryError(res_format(docstr::kToolLibMissing, m_ToolLibPath));
  return 0;
}

int CQuenvarDoc::WriteToolLibrary(std::string* why) {
  if (m_ToolsPastCapacityPath != m_ToolLibPath) {
    // The table came from elsewhere (a session naming this library): the tools of this file
    // that it could not have held are the ones kept.
    TOOL_REC scratch[DOC_TOOL_SLOTS];
    // The file is read into a scratch table because m_Tools holds the tools about to be written
    // and must not be replaced by those on disk. What is wanted from this read is the list of
    // numbers past capacity.
    int count = 0;
    m_ToolsPastCapacity.clear();
    toollib_read(scratch, DOC_TOOL_SLOTS, lib_strings_default(), m_ToolLibPath.c_str(), m_Metric, &count, nullptr,
                 &m_ToolsPastCapacity);
    m_ToolsPastCapacityPath = m_ToolLibPath;
  }
  const int r = toollib_write(m_Tools, m_ToolCount, lib_strings_default(), m_ToolLibPath.c_str(), m_Metric, why,
                              &m_ToolsPastCapacity);
  // After a failed write the list stays whole, so that a later attempt hands over the same
  // numbers. After a good one it is trimmed: with 120 and 130 in the list and a described tool 120
  // in the table, 130 alone remains.
  if (r != LIB_OK) return r;
  // A section the table wrote under one of those numbers is the table's from now on.
  std::erase_if(m_ToolsPastCapacity, [this](short n) {
    for (int i = 0; i < m_ToolCount; ++i)
      if (m_Tools[i].tool_number == n && m_Tools[i].description[0]) return true;
    return false;
  });
  return r;
}

// --- stock ----------------------------------------------------------------------------------------

void CQuenvarDoc::SetStockAndMaterial(const StockDim& stock, const MATERIAL_REC& material) {
  const MATERIAL_REC mat = material;  // may be the current material itself
  m_Stock = stock;
  copy_text(m_CurrentMaterial.material_name, MATERIAL_NAME_LEN, mat.material_name);
  m_CurrentMaterial.advance_per_tooth = mat.advance_per_tooth;
  m_CurrentMaterial.carbide_speed = mat.carbide_speed;
  m_CurrentMaterial.hss_speed = mat.hss_speed;
  SetModifiedFlag(1);
  // Without a ready store the size and material are still recorded in the document, but no stock
  // entity is made.
  if (!m_StoreReady) return;
  // The old stock goes before the new one is added, so that the drawing does not hold two.
  es_delete_kind(&m_Store, ENT_STOCK);
  StockDataPtr data(stock_data_new(&m_CurrentMaterial, &m_Stock));
  if (data) {
    ENTITY* e = ent_new(ENT_STOCK, data.get());
    if (e) {
      // The entity owns the data from here on, so the smart pointer has to let go or the data
      // would be freed twice. If ent_new returned null, the pointer still owns the data and frees
      // it.
      data.release();
      e->color = m_StockColor;
      e->flags = ENT_VISIBLE;  // a new stock comes with a full redraw, never a partial one
      // An entity that the store did not accept has no other owner, so it is destroyed here.
      if (!es_add(&m_Store, e)) ent_destroy(&m_Store, e);
    }
  }
  es_update_extents(&m_Store, ES_ANY);
}

void CQuenvarDoc::SetStock(const StockDim& stock) { SetStockAndMaterial(stock, m_CurrentMaterial); }

void CQuenvarDoc::AddRecentStock(const StockDim& stock) {
  RecentStockDim entry;
  entry.SetSize(stock.sx, stock.sy, stock.sz);
  int free_slot = -1;
  for (int k = 0; k < DOC_RECENT_STOCK; ++k) {
    // A size already in the list is recognised by its label and keeps its place; it does not move
    // to the front.
    if (m_RecentStock[k].valid && m_RecentStock[k].label == entry.label) return;
    if (!m_RecentStock[k].valid && free_slot < 0) free_slot = k;
  }
  // Filling the lowest free slot keeps the valid entries together at the front.
  // OnUpdateRecentStock depends on this, as it stops at the first invalid one.
  if (free_slot >= 0) {
    m_RecentStock[free_slot] = entry;
    return;
  }
  // Copying runs from the end so that each entry is read before it is overwritten. A full list A,
  // B, C, D would become N, A, B, C, with the last one dropped.
  for (int k = DOC_RECENT_STOCK - 1; k > 0; --k) m_RecentStock[k] = m_RecentStock[k - 1];
  m_RecentStock[0] = entry;
}

// --- post files and machine -------------------------------------------------------------------

int CQuenvarDoc::FindPostProcessors(const char* folder) { return FindPostProcessors(ProfileSnapshot(), folder); }

// Returns 0 if the folder holds at least one post file, otherwise -1. A null folder means the one
// named in the profile, while an empty string goes straight to Posts under the data folder, which
// also serves when the profile names none.
int CQuenvarDoc::FindPostProcessors(const platform::IniText& ini, const char* folder) {
  m_PostFolder.clear();
  for (std::string& f : m_PostFiles) f.clear();
  m_PostFileCount = 0;
  m_PostDllName = ini.get_string("NCPostProcessor", "NCPostDLLName", "", DOC_PATH_MAX + 1);
  m_PostProcName = ini.get_string("NCPostProcessor", "NCPostProcName", "", DOC_PATH_MAX + 1);
  m_CurrentPostFile = ini.get_string("NCPostProcessor", "NCCurrentPostFile", "HBX7700.PST", DOC_PATH_MAX + 1);
  std::string dir = folder ? std::string(folder) : ini.get_string("NCPostProcessor", "NCPostProcessorDir", "");
  if (dir.empty()) dir = doc_join_path(m_Host->data_folder(), "Posts/");
  m_PostFolder = cut(dir, DOC_PATH_MAX);
  for (const platform::DirEntry& e : platform::list_directory(m_PostFolder)) {
    if (m_PostFileCount >= DOC_POST_FILES) break;
    if (e.is_dir || !doc_has_extension(e.name, ".pst")) continue;
    m_PostFiles[static_cast<size_t>(m_PostFileCount++)] = cut(e.name, DOC_PATH_MAX);
  }
  // Leaving here keeps a folder without post files out of the profile, so the folder saved earlier
  // survives a bad choice.
  if (m_PostFileCount == 0) return -1;
  if (ini.get_string("NCPostProcessor", "NCPostProcessorDir", "") != m_PostFolder)
    WriteProfile([this](platform::IniText& profile) { profile.set("NCPostProcessor", "NCPostProcessorDir", m_PostFolder); });
  return 0;
}

std::string CQuenvarDoc::CurrentPostPath() const { return doc_join_path(m_PostFolder, m_CurrentPostFile); }

// Reads and parses the file on each call. A file that cannot be read gives POST_UNITS_NONE, so
// ChoosePostForUnits neither replaces it nor picks it.
int CQuenvarDoc::PostFileUnits(const std::string& file) const {
  POST_DEF def;
  post_def_init(&def);
  const int units = post_read_file(doc_join_path(m_PostFolder, file).c_str(), &def) == 1 ? post_units(&def) : POST_UNITS_NONE;
  post_def_free(&def);
  return units;
}

namespace {

// The name with its unit word swapped (RS274_INCH.PST and RS274_MM.PST); empty without one.
std::string other_unit_name(const std::string& name, bool to_metric) {
  // The search runs on an upper-case copy, so the unit word is found in any case. Each character
  // is replaced by exactly one, so the position found there also holds in the original name, whose
  // other letters keep their case.
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string from = to_metric ? "INCH" : "MM", to = to_metric ? "MM" : "INCH";
  const size_t at = upper.find(from);
  if (at == std::string::npos) return {};
  return name.substr(0, at) + to + name.substr(at + from.size());
}

}  // namespace

// Returns true when another post file was put in place. A current post that already suits the
// units, or states none, is kept and gives false, as does a folder with nothing suitable.
bool CQuenvarDoc::ChoosePostForUnits() {
  const int wanted = m_Metric ? POST_UNITS_MM : POST_UNITS_INCH;
  const int other = m_Metric ? POST_UNITS_INCH : POST_UNITS_MM;
  if (PostFileUnits(m_CurrentPostFile) != other) return false;
  const std::string alike = other_unit_name(m_CurrentPostFile, m_Metric != 0);
  std::string chosen;
  for (int i = 0; i < m_PostFileCount; ++i) {
    const std::string& f = m_PostFiles[static_cast<size_t>(i)];
    if (PostFileUnits(f) != wanted) continue;
    // The first file in the wanted units is held as a fallback until the namesake turns up. With
    // RS274_INCH.PST current and LATHE.PST and RS274_MM.PST both metric, LATHE.PST is held first
    // and then gives way to RS274_MM.PST. Without a unit word in the name, alike is empty and the
    // fallback stands.
    if (chosen.empty() || doc_iequals(f, alike)) chosen = f;
    if (doc_iequals(f, alike)) break;
  }
  const char* unit = m_Metric ? "millimeters" : "inches";
  if (chosen.empty()) {
    MessageBox("The post processor " + m_CurrentPostFile + " is for " + (m_Metric ? "inches" : "millimeters") +
                   ", and no post processor in " + m_PostFolder + " is for " + unit +
                   ".  Choose one for " + unit + " with Setup > Machine before saving the NC file.",
               m_ProgramTitle, MbIcon::exclamation);
    return false;
  }
  m_CurrentPostFile = chosen;
  ShowStatusText("Post Processor = " + m_CurrentPostFile);
  // m_Machine has to follow the chosen post, because UpdateFeedsAndSpeeds computes with it.
  LoadPostHeader();
  return true;
}

void CQuenvarDoc::LoadPostHeader() {
  if (pst_read_machine(m_PostFolder.c_str(), m_CurrentPostFile.c_str(), &m_Machine) == -1)
    MessageBox(res_format(docstr::kPostFileMissing, CurrentPostPath()), "", MbIcon::error);
}

// --- menus and colour names ---------------------------------------------------------------------

void CQuenvarDoc::ReplaceMenuItems(platform::CmdUI& ui, int first, int last,
                                   const std::vector<std::pair<std::string, bool>>& items) {
  // Takes the old entries with ids first to last out of the menu and puts the new list in at the
  // place of the item being updated, numbering it from first. The caller must keep the list within
  // that id range and not pass it empty.
  platform::Menu& menu = *ui.menu;
  int at = ui.index;
  for (int id = first; id <= last; ++id) {
    int i = menu.find(id);
    if (i < 0) continue;
    // Removing an item above the insertion point moves that point up by one. With at = 5 and old
    // entries at 3, 4 and 5, the first two removals bring it to 3 and the third leaves it there.
    if (i < at) --at;
    menu.items.erase(menu.items.begin() + i);
  }
  for (size_t k = 0; k < items.size(); ++k)
    menu.insert(at + static_cast<int>(k), first + static_cast<int>(k), items[k].first, items[k].second);
  // The index is left on the last new item, so a walk that steps on from it meets the item after
  // the list: three items put in at 3 leave it at 5.
  ui.index = at + static_cast<int>(items.size()) - 1;
  ui.count = menu.size();
  ui.skip_auto_disable = true;
}

namespace {
// An empty list keeps one disabled entry, so that the menu still has an item to rebuild from.
void keep_placeholder(std::vector<std::pair<std::string, bool>>* items, int text_id) {
  if (items->empty()) items->emplace_back(std::string(res_string(text_id)), false);
}
void disable_placeholder(platform::CmdUI& ui, int id) {
  if (platform::MenuItem* item = ui.menu->find_item(id)) item->enabled = false;
}
}  // namespace

void CQuenvarDoc::OnUpdateRecentStock(platform::CmdUI& ui) {
  if (!ui.menu) return;
  // With no recent sizes the item is disabled but stays in the menu, so there is still a place to
  // build the list from later.
  if (!m_RecentStock[0].valid) {
    ui.Enable(false);
    return;
  }
  std::vector<std::pair<std::string, bool>> items;
  for (int k = 0; k < DOC_RECENT_STOCK && m_RecentStock[k].valid; ++k) {
    const RecentStockDim& r = m_RecentStock[k];
    // A single character serves as the number, which gives 1 to 9 for k from 0 to 8; a list of
    // more than nine sizes would need another way to number them.
    std::string text = std::string("&") + static_cast<char>('1' + k) + " " + r.label;
    items.emplace_back(text, r.x == m_Stock.sx && r.y == m_Stock.sy && r.z == m_Stock.sz);
  }
  ReplaceMenuItems(ui, ID_RECENT_STOCK_FIRST, ID_RECENT_STOCK_LAST, items);
}

void CQuenvarDoc::OnUpdateMaterialMenu(platform::CmdUI& ui) {
  if (!ui.menu) return;
  std::vector<std::pair<std::string, bool>> items;
  for (int i = 0; i < m_MaterialCount && static_cast<int>(items.size()) < DOC_MENU_ITEMS; ++i) {
    const MATERIAL_REC& m = m_Materials[i];
    if (!m.material_name[0]) continue;
    // Slots 0-8 get their digit as the mnemonic; later ones their number without one.
    std::string text = i < 9 ? std::string("&") + static_cast<char>('1' + i) : std::to_string(i + 1);
    text += " " + platform::menu_literal(m.material_name);
    items.emplace_back(text, doc_iequals(m.material_name, m_CurrentMaterial.material_name));
  }
  const bool none = items.empty();
  keep_placeholder(&items, docstr::kUndefinedMaterial);
  // Ids follow the position in this list, while the number in the text is the slot's. With slot 1
  // blank, the material in slot 2 is shown as 3 but has the id ID_MATERIAL_FIRST + 1, which
  // SelectMaterial counts back to slot 2.
  ReplaceMenuItems(ui, ID_MATERIAL_FIRST, ID_MATERIAL_LAST, items);
  // The list entries have no field for being disabled, so the placeholder can be greyed only after
  // it is in the menu.
  if (none) disable_placeholder(ui, ID_MATERIAL_FIRST);
}

void CQuenvarDoc::OnUpdateToolMenu(platform::CmdUI& ui) {
  if (!ui.menu) return;
  std::vector<std::pair<std::string, bool>> items;
  for (int i = 0; i < m_ToolCount && static_cast<int>(items.size()) < DOC_MENU_ITEMS; ++i) {
    const TOOL_REC& t = m_Tools[i];
    if (!t.description[0]) continue;
    std::string text = "&" + std::to_string(i + 1) + " " + platform::menu_literal(t.description);
    items.emplace_back(text, doc_iequals(t.description, m_CurrentTool.description));
  }
  const bool none = items.empty();
  keep_placeholder(&items, docstr::kUndefinedTool);
  ReplaceMenuItems(ui, ID_TOOL_FIRST, ID_TOOL_LAST, items);
  if (none) disable_placeholder(ui, ID_TOOL_FIRST);
}

void CQuenvarDoc::OnRecentStock(int id) {
  // Starts from the present stock, so that an id outside the list sets the same size again and
  // anything GetSize does not fill in is kept.
  StockDim stock = m_Stock;
  const int k = id - ID_RECENT_STOCK_FIRST;
  if (k >= 0 && k < DOC_RECENT_STOCK) m_RecentStock[k].GetSize(&stock.sx, &stock.sy, &stock.sz);
  SetStock(stock);
  SendToViews(WMU_ZOOM_ALL, 0, 0);
}

void CQuenvarDoc::OnMaterialMenu(int id) { SelectMaterial(id - ID_MATERIAL_FIRST); }

void CQuenvarDoc::OnToolMenu(int id) {
  std::string text = cut(m_Host->menu_item_text(id), 120);
  // Relies on the text OnUpdateToolMenu builds: a number, one blank, then the description, so "&3
  // End mill" gives "End mill". A change to that layout has to be made here too. If several tools
  // share a description, the first in the table supplies the number.
  size_t blank = text.find(' ');
  if (blank == std::string::npos) return;
  int number = FindToolNumberByName(text.c_str() + blank + 1);
  if (number != -1) SelectTool(number);
}

void CQuenvarDoc::LoadColorNames() {
  for (int i = 0; i < 16; ++i) m_ColorNames[static_cast<size_t>(i)] = std::string(res_string(docstr::kColorFirst + i));
}

// --- commands --------------------------------------------------------------------------------------

void CQuenvarDoc::RegisterCommands() {
  platform::CommandTable& t = m_Commands;
  // The id ranges must be wide enough for the lists, DOC_RECENT_STOCK sizes here and
  // DOC_MENU_ITEMS materials or tools below. An entry numbered past its range would reach no
  // handler, and ReplaceMenuItems would not remove it at the next rebuild.
  t.on_range(ID_RECENT_STOCK_FIRST, ID_RECENT_STOCK_LAST, [this](int id) { OnRecentStock(id); });
  t.on_update_range(ID_RECENT_STOCK_FIRST, ID_RECENT_STOCK_LAST, [this](platform::CmdUI& ui) { OnUpdateRecentStock(ui); });
  t.on_range(ID_MATERIAL_FIRST, ID_MATERIAL_LAST, [this](int id) { OnMaterialMenu(id); });
  t.on_update_range(ID_MATERIAL_FIRST, ID_MATERIAL_LAST, [this](platform::CmdUI& ui) { OnUpdateMaterialMenu(ui); });
  t.on_range(ID_TOOL_FIRST, ID_TOOL_LAST, [this](int id) { OnToolMenu(id); });
  t.on_update_range(ID_TOOL_FIRST, ID_TOOL_LAST, [this](platform::CmdUI& ui) { OnUpdateToolMenu(ui); });
}
