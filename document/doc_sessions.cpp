// The job document's session commands: New, Open, Save, Save As, Exit and the question
// that comes before every one that would drop unsaved work.
#include "document/bstream.h"
#include "document/doc_strings.h"
#include "document/quenvar_doc.h"
#include "document/session.h"
#include "resources/ids.h"
#include "resources/strings.h"

using platform::MbIcon;


// Carries out the File commands, with AskSaveModified as the gate: New, Open and Exit go on when
// it returns 0 and stop otherwise. Open clears the document before reading into it, and a failed
// or damaged read leaves it unnamed and modified. Save and Save As both end in SaveSession, which
// prompts for a name while m_SessionHasName is 0. SaveSession leaves the modified flag alone, so
// its callers clear it after a nonzero result.
int CQuenvarDoc::AskSaveModified(int cancel_allowed) {
  // The NC program counts as unsaved while tool paths still exist; a change counter left over
  // after the last path is gone raises no question.
  const bool nc = m_OpCounters[DOC_NC_CHANGED] != 0 && CountToolPaths() > 0;
  platform::AskOnExitRequest ask;
  ask.enabled[platform::ASK_MATERIALS] = m_MaterialsModified != 0;
  ask.enabled[platform::ASK_SESSION] = IsModified();
  ask.enabled[platform::ASK_TOOLS] = m_ToolsModified != 0;
  ask.enabled[platform::ASK_NC] = nc;
  bool any = false;
  for (int i = 0; i < 4; ++i) {
    ask.checked[i] = ask.enabled[i];
    any = any || ask.enabled[i];
  }
  if (!any) return 0;
  ask.cancel_allowed = cancel_allowed != 0;
  // With cancel not allowed, a false answer does not stop the command; the boxes as they then
  // stand in ask.checked decide what is saved.
  if (!m_Host->ask_on_exit(&ask) && cancel_allowed) return 1;
  // What the user kept checked is saved; a save that fails or is cancelled stops the command
  // that asked, so that nothing the user wanted kept is dropped.
  if (WriteLibraries(ask.checked[platform::ASK_MATERIALS], ask.checked[platform::ASK_TOOLS])) return 1;
  if (ask.checked[platform::ASK_SESSION] && IsModified()) {
    if (!SaveSession()) return 1;
    SetModifiedFlag(0);
  }
  if (ask.checked[platform::ASK_NC] && nc && !SaveNc()) return 1;
  return 0;
}

void CQuenvarDoc::OnFileNew() {
  if (AskSaveModified(1)) return;
  DeleteContents();
  ResetSession();
  RefreshViews(HINT_FULL);
}

bool CQuenvarDoc::OnNewDocument() {
  // No cancel is offered here, so a nonzero result means that one of the saves did not go through.
  if (AskSaveModified(0)) return false;
  DeleteContents();
  RefreshViews(HINT_FULL);
  m_NcFileName = std::string(res_string(docstr::kUntitled)) + ".NC";
  m_SessionHasName = 0;
  SetModifiedFlag(0);
  return true;
}

void CQuenvarDoc::OnFileOpen() {
  if (AskSaveModified(1)) return;
  std::string path = m_SessionFolder;
  if (PromptFileName(&path, docstr::kOpenTitle, docstr::kOpenFilter, PF_FILE_MUST_EXIST, 1)) OpenSession(path);
}

// Returns 1 once the document has been replaced, even if the read failed or found damage; 0 means
// that the probe refused the file and the present document is untouched. It asks nothing about
// unsaved work, so a caller runs AskSaveModified first, as OnFileOpen does.
int CQuenvarDoc::OpenSession(const std::string& path) {
  int status = 0, version = 0;
  if (!bstream_probe_file(path.c_str(), &status, &version)) {
    if (status == BS_PROBE_NEWER)
      MessageBox(res_string(docstr::kNewerSession), "", MbIcon::error);
    else if (status == BS_PROBE_NOT_SESSION || status == BS_PROBE_UNREADABLE)
      MessageBox(res_string(docstr::kReadError), "", MbIcon::error);
    return 0;
  }
  SessionReport report;
  int read;
  {
    platform::WaitCursor wait(m_Host);
    DeleteContents();
    read = session_read(this, path.c_str(), &report);
  }
  if (!read) MessageBox(res_string(docstr::kReadError), "", MbIcon::error);
  SetModifiedFlag(0);
  es_update_extents(&m_Store, ES_ANY);
  SetSessionFolder(path);
  SetNcPath(path);
  m_SessionHasName = 1;
  if (!read || report.damaged) {
    // A partial job is not the file it came from: unnamed, so that Save asks, and modified.
    m_SessionHasName = 0;
    SetModifiedFlag(1);
  } else {
    m_Host->add_recent_file(path);
  }
  RefreshViews(HINT_FULL);
  return 1;
}

int CQuenvarDoc::SaveSession() {
  std::string path = doc_join_path(m_SessionFolder, m_SessionFileName);
  if (!m_SessionHasName && !PromptFileName(&path, docstr::kSaveTitle, docstr::kSaveFilter, PF_PATH_MUST_EXIST, 0)) return 0;
  path = ChangeExtension(path, ".QZS");
  SessionReport report;
  int r;
  {
    platform::WaitCursor wait(m_Host);
    r = session_write(this, path.c_str(), &report);
  }
  if (r != SESSION_OK) {
    std::string text = "Unable to save the session to " + path + ".";
    if (!report.message.empty()) text += "\n" + report.message;
    MessageBox(text, "", MbIcon::error);
    return 0;
  }
  m_SessionHasName = 1;
  SetSessionFolder(path);
  ShowStatusText(std::string(res_string(docstr::kSessionSaved)) + path);
  m_Host->add_recent_file(path);
  return 1;
}

void CQuenvarDoc::OnFileSave() {
  if (SaveSession()) SetModifiedFlag(0);
}

void CQuenvarDoc::OnFileSaveAs() {
  std::string path = doc_join_path(m_SessionFolder, m_SessionFileName);
  if (!PromptFileName(&path, docstr::kSaveTitle, docstr::kSaveFilter, PF_PATH_MUST_EXIST, 0)) return;
  path = ChangeExtension(path, ".QZS");
  SetSessionFolder(path);
  SetNcPath(path);
  // Set before SaveSession, which would otherwise prompt for the name a second time.
  m_SessionHasName = 1;
  if (SaveSession()) SetModifiedFlag(0);
}

void CQuenvarDoc::OnAppExit() {
  if (!AskSaveModified(1)) m_Host->save_and_close_main();
}

void CQuenvarDoc::RegisterSessionCommands() {
  platform::CommandTable& t = m_Commands;
  t.on(ID_FILE_NEW, [this] { OnFileNew(); });
  t.on(ID_FILE_OPEN, [this] { OnFileOpen(); });
  t.on(ID_FILE_SAVE, [this] { OnFileSave(); });
  t.on(ID_FILE_SAVE_AS, [this] { OnFileSaveAs(); });
  t.on(ID_APP_EXIT, [this] { OnAppExit(); });
}
