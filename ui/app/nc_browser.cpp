// The NC browser's logic.
#include "ui/app/nc_browser.h"

#include <filesystem>
#include <fstream>

#include "document/quenvar_doc.h"
#include "resources/ids.h"
#include "resources/strings.h"
#include "ui/dialogs/ui_strings.h"

CEditor::CEditor(NcTextView* text) : m_pText(text) {}

CQuenvarDoc* CEditor::GetDocument() const { return dynamic_cast<CQuenvarDoc*>(document()); }

std::string CEditor::NcPath() const {
  const CQuenvarDoc* doc = GetDocument();
  if (!doc) return {};
  // The name is kept in upper case while the file written keeps the case the user gave it:
  // on a case-sensitive file system that file is the one meant.
  const std::string path = doc_join_path(doc->m_NcFolder, doc->m_NcFileName);
  return doc_iequals(path, doc->m_LastNcFile) ? doc->m_LastNcFile : path;
}

// An NC file was written and no tool path was added or deleted since.
bool CEditor::NcFileIsCurrent() const {
  const CQuenvarDoc* doc = GetDocument();
  return doc && doc->m_NcWritten && doc->m_OpCounters[DOC_NC_CHANGED] == 0;
}

int CEditor::LoadFile(const std::string& path) {
  std::error_code ec;
  std::ifstream in;
  if (std::filesystem::is_regular_file(path, ec)) in.open(path, std::ios::binary);
  if (!in.is_open()) {
    m_pText->set_text("");
    return 0;
  }
  // One byte more than is shown tells whether the file is longer.
  std::string bytes(static_cast<size_t>(NC_BROWSER_MAX_BYTES) + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  const bool cut = bytes.size() > static_cast<size_t>(NC_BROWSER_MAX_BYTES);
  if (cut) bytes.resize(static_cast<size_t>(NC_BROWSER_MAX_BYTES));
  m_pText->set_text(bytes);
  if (CQuenvarDoc* doc = GetDocument())
    doc->ShowStatusText(res_format_int(uistr::kNcReadBytes, static_cast<long>(bytes.size())));
  return cut ? -1 : 1;
}

void CEditor::SetFrameCaption() {
  std::string caption(res_string(uistr::kNcBrowser));
  if (NcFileIsCurrent()) caption += " - " + GetDocument()->m_NcFileName;
  m_pText->set_frame_caption(caption);
}

bool CEditor::LoadNcFile() {
  CQuenvarDoc* doc = GetDocument();
  platform::WaitCursor wait(doc ? doc->Host() : nullptr);
  if (LoadFile(NcPath()) == 0) {
    if (doc)
      doc->Host()->message_box(res_string(uistr::kNcOpenFailed), res_string(uistr::kProgramTitle),
                               platform::MbIcon::exclamation, platform::MbButtons::ok);
    m_LoadFailed = 1;
    return false;
  }
  m_LoadFailed = 0;
  return true;
}

void CEditor::OnInitialUpdate() {
  if (!NcFileIsCurrent()) {
    m_pText->set_text(res_string(uistr::kNoNcFile));
    SetFrameCaption();
  } else if (LoadNcFile()) {
    SetFrameCaption();
  }
  // Read-only whether or not the file could be loaded.
  m_pText->set_read_only(true);
}

void CEditor::OnUpdate(int hint) {
  if (hint == 0) {
    m_pText->repaint_now();
  } else if (hint & HINT_NC_WRITTEN) {
    if (LoadNcFile()) SetFrameCaption();
  }
}

void CEditor::on_update(platform::DocView*, int hint, void*) { OnUpdate(hint); }

intptr_t CEditor::on_message(unsigned, uintptr_t, intptr_t) { return 0; }

bool CEditor::has_command(int id) const {
  return id == ID_EDIT_CUT || id == ID_EDIT_DELETE || id == ID_EDIT_PASTE || id == ID_EDIT_COPY;
}

bool CEditor::on_command(int id) {
  if (id == ID_EDIT_COPY) m_pText->copy_selection();
  // Cut, Delete and Paste change nothing in the read-only text.
  return has_command(id);
}
