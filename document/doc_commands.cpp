// The job document's commands on the job as a whole: the unit switch.
#include <algorithm>
#include <iterator>

#include "document/chain.h"
#include "document/doc_strings.h"
#include "document/libraries.h"
#include "document/quenvar_doc.h"
#include "resources/ids.h"
#include "resources/strings.h"

using platform::MbButtons;
using platform::MbIcon;

namespace {
constexpr int kStrUnitsLocked = 159;
constexpr int kStrMaterialNotInLibrary = 160;
}  // namespace

int CQuenvarDoc::SaveModifiedLibraries() {
  if (!m_MaterialsModified && !m_ToolsModified) return 0;
  platform::AskOnExitRequest ask;
  ask.enabled[platform::ASK_MATERIALS] = ask.checked[platform::ASK_MATERIALS] = m_MaterialsModified != 0;
  ask.enabled[platform::ASK_TOOLS] = ask.checked[platform::ASK_TOOLS] = m_ToolsModified != 0;
  ask.cancel_allowed = true;
  if (!m_Host->ask_on_exit(&ask)) return 1;
  if (ask.checked[platform::ASK_MATERIALS] && m_MaterialsModified) {
    if (matlib_write(m_Materials, m_MaterialCount, lib_strings_default(), m_MaterialLibPath.c_str(), m_Metric) != LIB_OK)
      return ReportLibraryWriteFailure(m_MaterialLibPath);
    m_MaterialsModified = 0;
  }
  if (ask.checked[platform::ASK_TOOLS] && m_ToolsModified) {
    if (toollib_write(m_Tools, m_ToolCount, lib_strings_default(), m_ToolLibPath.c_str(), m_Metric) != LIB_OK)
      return ReportLibraryWriteFailure(m_ToolLibPath);
    m_ToolsModified = 0;
  }
  return 0;
}

int CQuenvarDoc::ReportLibraryWriteFailure(const std::string& path) {
  MessageBox("Unable to write " + path + ".", "", MbIcon::error);
  return 1;
}

void CQuenvarDoc::SwitchUnits(int metric) {
  if ((m_Metric != 0) == (metric != 0)) return;
  if (CountToolPaths() >= 1) {
    MessageBox(res_string(kStrUnitsLocked), m_ProgramTitle, MbIcon::exclamation);
    return;
  }
  // Unsaved library edits are offered for saving before the other unit's files replace them.
  if (SaveModifiedLibraries()) return;

  // Both tables and their bookkeeping come back when either library cannot be loaded.
  const int old_metric = m_Metric;
  const std::string old_tool_path = m_ToolLibPath, old_material_path = m_MaterialLibPath;
  const int old_tool_count = m_ToolCount, old_tools_modified = m_ToolsModified;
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
    m_MaterialCount = old_material_count;
    m_MaterialsModified = old_materials_modified;
  };

  m_Metric = metric ? 1 : 0;
  const std::string data = m_Host->data_folder();
  m_ToolLibPath = doc_join_path(data, metric ? m_MetricToolLib : m_InchToolLib);
  if (!LoadToolLibrary()) {
    revert();
    return;
  }
  m_MaterialLibPath = doc_join_path(data, metric ? m_MetricMaterialLib : m_InchMaterialLib);
  if (ReadMaterialLibrary() != LIB_OK) {
    revert();
    return;
  }
  chain_set_tol(metric ? CHAIN_TOL_MM : CHAIN_TOL_INCH);
  const int slot = FindMaterial(m_CurrentMaterial.material_name);
  if (slot < 0) {
    MessageBox(res_format(kStrMaterialNotInLibrary, m_CurrentMaterial.material_name), m_ProgramTitle,
               MbIcon::exclamation);
    return;
  }
  m_CurrentMaterial = m_Materials[slot];
  CopyToolOne();
  UpdateFeedsAndSpeeds();
  FillToolCombo();
  m_TpDataValid = 0;
  SetModifiedFlag(1);
}

void CQuenvarDoc::OnUnitsMetric() { SwitchUnits(1); }

void CQuenvarDoc::OnUnitsEnglish() { SwitchUnits(0); }

void CQuenvarDoc::OnUpdateUnitsEnglish(platform::CmdUI& ui) { ui.SetCheck(m_Metric ? 0 : 1); }

void CQuenvarDoc::OnUpdateUnitsMetric(platform::CmdUI& ui) { ui.SetCheck(m_Metric ? 1 : 0); }

void CQuenvarDoc::RegisterJobCommands() {
  platform::CommandTable& t = m_Commands;
  t.on(ID_UNITS_ENGLISH, [this] { OnUnitsEnglish(); });
  t.on_update(ID_UNITS_ENGLISH, [this](platform::CmdUI& ui) { OnUpdateUnitsEnglish(ui); });
  t.on(ID_UNITS_METRIC, [this] { OnUnitsMetric(); });
  t.on_update(ID_UNITS_METRIC, [this](platform::CmdUI& ui) { OnUpdateUnitsMetric(ui); });
}
