// The application.
//
// InitInstance: folders -> profile -> old-system refusal -> per-user data -> command line
// -> geometry tolerance -> clipboard format -> templates -> main frame (created, shown once,
// always-on-top) -> first CAM document -> the L switch's file -> cursors.
#include "ui/app/quenvar_app.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "geometry/geo_vec.h"
#include "resources/ids.h"
#include "resources/strings.h"
#include "ui/app/app_menus.h"
#include "ui/app/user_data.h"
#include "ui/dialogs/set_view_dialog.h"
#include "ui/dialogs/small_dialogs.h"
#include "ui/dialogs/view_dialogs.h"
#include "ui/view/quenvar_view.h"

namespace {

// Starts the program, owns the open documents and keeps the recent file list. Command line
// switches are parsed into a record that the main frame reads while it is first shown, so parsing
// has to come before the frame. Documents are owned by m_Docs, and the active one is found by
// matching the host's active view against that list. Each change to the recent files is written to
// the profile at once, and the File menu rows are rebuilt from the list in memory.
constexpr int kStrNotValidInput = 181;

bool file_exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

std::string upper(std::string s) {
  // The cast is needed because toupper is undefined for negative char values, which bytes above
  // 127 can be.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The extension of the path's last component with its dot, in upper case; "" when none.
std::string upper_extension(const std::string& path) {
  // A dot before the last slash belongs to a folder: "/jobs.v2/part" gives "", while
  // "/jobs/part.dxf" gives ".DXF".
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return upper(path.substr(dot));
}

}  // namespace

// --- the command line ----------------------------------------------------------------------------

CMyCommandLineInfo::CMyCommandLineInfo(std::string documents_folder) : m_DocumentsFolder(std::move(documents_folder)) {}

void CMyCommandLineInfo::ParseParam(const std::string& param, bool flag, bool last) {
  (void)last;
  if (param.empty()) return;
  if (!flag) {
    // A file named on its own is opened as the L switch's file is.
    m_FileSwitch = 1;
    // The path as given wins when it exists. The documents folder is tried only after that, by
    // plain joining, so it must end with a slash. A file found in neither place keeps its given
    // name, which OpenCommandLineFile then reports.
    m_FilePath = file_exists(param) || m_DocumentsFolder.empty() || !file_exists(m_DocumentsFolder + param)
                     ? param
                     : m_DocumentsFolder + param;
    return;
  }
  const std::string up = upper(param);
  // Only the first letter decides, in either case, so "-t" and "-Top" both set always-on-top. The
  // empty test above guarantees that up[0] is a real character.
  switch (up[0]) {
    case 'T':
      m_AlwaysOnTop = 1;
      break;
    case 'E':
      m_ELearning = 1;
      break;
    case 'L': {
      // "L:a.b" has five characters and is ignored without a message; "L:a.qz" has six and goes
      // on.
      if (param.size() <= 5) break;
      // The letter and one separator (":") are skipped; the user's case is kept.
      std::string path = param.substr(2);
      // "L: part.dxf" becomes "part.dxf". A path of spaces only becomes empty and is rejected by
      // the extension test.
      path.erase(0, path.find_first_not_of(' '));
      m_FileSwitch = 1;
      m_FilePath = path;
      // A dot and at least one character are required, so "part." is refused. This also drops a
      // file named by an earlier argument.
      if (upper_extension(path).size() < 2) {
        m_FileSwitch = 0;
        m_FilePath.clear();
      } else if (!file_exists(path) && !m_DocumentsFolder.empty() && file_exists(m_DocumentsFolder + path)) {
        m_FilePath = m_DocumentsFolder + path;
      }
      break;
    }
    default:
      // Only collected here; InitInstance reports them once the main window is up.
      m_Unknown.push_back("-" + param);
      break;
  }
}

void CMyCommandLineInfo::ParseCommandLine(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Only "-" introduces a switch: "/" begins an absolute path.
    const bool flag = a.size() > 1 && a[0] == '-';
    // A lone "-" is too short for a switch and is passed on as a file name. Arguments are handled
    // in order, so a later file replaces an earlier one.
    ParseParam(flag ? a.substr(1) : a, flag, i + 1 == args.size());
  }
}

// --- the application -------------------------------------------------------------------------------

CQuenvarApp::CQuenvarApp(platform::AppHost* host) : m_Host(host) {
  user_data_setup = [](const std::string& app, const std::string& program_folder) {
    return init_user_data(app, program_folder, 1);
  };
  RegisterCommands();
}

// The explicit call and this one can both happen; the second finds m_Docs empty and closes
// nothing.
CQuenvarApp::~CQuenvarApp() { ExitInstance(); }

void CQuenvarApp::RegisterCommands() {
  commands_.on(ID_APP_ABOUT, [this] { OnAppAbout(); });
  commands_.on(ID_FILE_NEW, [this] { OnFileNew(); });
  commands_.on(ID_HELP, [this] { OnHelp(); });
  commands_.on(ID_HELP_INDEX, [this] { OnHelpIndex(); });
  commands_.on_range(ID_FILE_MRU_FIRST, ID_FILE_MRU_LAST, [this](int id) { OnOpenRecentFile(id); });
  commands_.on_update_range(ID_FILE_MRU_FIRST, ID_FILE_MRU_LAST,
                            [this](platform::CmdUI& ui) { OnUpdateRecentFileMenu(ui); });
}

bool CQuenvarApp::InitApplication(int show_cmd) {
  m_AppName = kAppName;
  // The show command is set aside here and moves into m_ShowCmd only for the first show of the
  // main frame.
  m_SavedShowCmd = show_cmd;
  m_ShowCmd = 0;
  return true;
}

int CQuenvarApp::MessageBox(const std::string& text, platform::MbIcon icon) {
  return m_Host->message_box(text, "", icon, platform::MbButtons::ok);
}

bool CQuenvarApp::InitInstance(const std::vector<std::string>& args, MainFrameWindow* window) {
  if (m_AppName.empty()) InitApplication(m_SavedShowCmd);
  m_ProgramFolder = m_Host->program_folder();
  m_DocumentsFolder = m_Host->documents_folder();
  m_DataFolder = m_Host->data_folder();
  m_ProfileName = m_Host->profile_path();
  if (m_Host->is_legacy_system()) {
    MessageBox("This application only runs on Windows NT/2000 or later", platform::MbIcon::none);
    return false;
  }
  // Only -1 stops the start; other results go on, and an empty function skips the step.
  if (user_data_setup && user_data_setup(m_AppName, m_ProgramFolder) == -1) return false;

  CMyCommandLineInfo info(m_DocumentsFolder);
  info.ParseCommandLine(args);
  // Must be stored before the main frame is shown, because InitialShowWindow reads the E switch
  // and ApplyAlwaysOnTop the T switch from it.
  m_CmdInfo = info;
  geo_set_tol(1e-6);
  LoadRecentFileList();
  m_ClipboardFormat = kClipboardFormatName;
  m_Templates[0] = IDR_CAM_TEMPLATE;
  m_Templates[1] = IDR_NC_TEMPLATE;
  InstallViewDialogs();

  m_pMainFrame = std::make_unique<CMainFrame>(this, window);
  if (m_pMainFrame->OnCreate() != 0) {
    m_pMainFrame.reset();
    return false;
  }
  m_ShowCmd = m_SavedShowCmd;
  m_pMainFrame->InitialShowWindow(m_ShowCmd);
  m_pMainFrame->ApplyAlwaysOnTop();
  m_ShowCmd = 0;

  OnFileNew();
  for (const std::string& arg : m_CmdInfo.m_Unknown)
    MessageBox(arg + " is not a switch of this program (-L:file, -T, -E).", platform::MbIcon::exclamation);
  if (!m_CmdInfo.m_FilePath.empty())
    if (CQuenvarDoc* doc = GetActiveDoc()) OpenCommandLineFile(doc, m_CmdInfo.m_FilePath);
  m_Cursors[0] = IDC_CURSOR_NORMAL;
  m_Cursors[1] = IDC_CURSOR_GROUP_PICK;
  m_Cursors[2] = IDC_CURSOR_START_PICK;
  return true;
}

void CQuenvarApp::OpenCommandLineFile(CQuenvarDoc* doc, const std::string& path) {
  // Checked again because ParseParam keeps a path that it could not find.
  if (!file_exists(path)) {
    MessageBox(path + " was not found.", platform::MbIcon::none);
    return;
  }
  const std::string ext = upper_extension(path);
  if (ext == ".QZS") {
    // Read as File > Open reads it, so the session is named after the file opened (a
    // session copied elsewhere is saved where it now is) and a damaged one is left unnamed.
    doc->OpenSession(path);
  } else if (ext == ".DXF") {
    doc->ImportDxf(path);
  } else {
    MessageBox(path + std::string(res_string(kStrNotValidInput)), platform::MbIcon::error);
  }
}

// The dialogs the CAM view's commands open, and its Set View question.
void CQuenvarApp::InstallViewDialogs() {
  install_view_dialogs();
  // The dialog edits the request's two angles in place; OK is answered with 1 and any other result
  // with 2.
  view_set_set_view_runner([](platform::AppHost*, SetViewRequest* request) {
    return CSetView::Run(&request->elevation, &request->azimuth) == platform::IDOK ? 1 : 2;
  });
}

int CQuenvarApp::ExitInstance() {
  // Each document is closed while the list still owns it. OnCloseDocument must not add to or
  // remove from m_Docs, since that would invalidate this loop.
  for (auto& doc : m_Docs)
    if (doc) doc->OnCloseDocument();
  m_Docs.clear();
  return 0;
}

void CQuenvarApp::OnFileNew() {
  // Taken before the new window can become the active one, so that the former document's title can
  // be refreshed at the end.
  CQuenvarDoc* before = GetActiveDoc();
  auto doc = std::make_unique<CQuenvarDoc>(m_Host);
  // On this and the next early return the unique_ptr discards the unfinished document.
  if (doc->Stopped()) return;
  if (!doc->OnNewDocument()) return;
  CQuenvarDoc* d = doc.get();
  // Listed before its window opens, because DocumentOf finds only documents in m_Docs and calls
  // made during the opening may ask for the active one. If the window fails, the entry is taken
  // off again.
  m_Docs.push_back(std::move(doc));
  if (!m_Host->open_new_cam_window(d, true)) {
    m_Docs.pop_back();
    return;
  }
  if (before) before->UpdateTitle();
}

CQuenvarDoc* CQuenvarApp::DocumentOf(platform::DocView* view) const {
  if (!view) return nullptr;
  // Compares identity, so a view on a document that is not in this list gives null.
  for (const auto& d : m_Docs)
    if (d.get() == view->document()) return d.get();
  return nullptr;
}

// Null without an active view, so callers have to test the result.
CQuenvarDoc* CQuenvarApp::GetActiveDoc() const { return DocumentOf(m_Host->active_view()); }

void CQuenvarApp::OnAppAbout() {
  CAboutDlg dlg;
  m_Host->run_modal(&dlg);
}

std::string CQuenvarApp::HelpFolder() const { return common_app_folder_of(m_ProgramFolder, m_AppName) + "Help/"; }

// The help window 200 pixels in from the main window's left edge, as high as it.
void CQuenvarApp::ShowHelpPage(const char* page) {
  if (!m_pMainFrame) return;
  MainFrameWindow* w = m_pMainFrame->Window();
  FrameRect r = w->frame_rect();
  // Only the left edge moves: a frame from 100 to 1300 gives a page from 300 to 1300.
  r.left += 200;
  w->show_help_page(HelpFolder() + page, r);
}

void CQuenvarApp::OnHelp() { ShowHelpPage("contents.html"); }

void CQuenvarApp::OnHelpIndex() { ShowHelpPage("index.html"); }

// --- recent files ------------------------------------------------------------------------------------

namespace {
constexpr char kRecentSection[] = "Recent File List";

}  // namespace

void CQuenvarApp::LoadRecentFileList() {
  platform::Profile profile(m_Host->profile_path());
  m_RecentFiles.clear();
  for (int i = 1; i <= kRecentFileCount; ++i) {
    // Empty entries are skipped, so File1 and File3 alone load as the first two rows.
    const std::string f = profile.get_string(kRecentSection, "File" + std::to_string(i), "");
    if (!f.empty()) m_RecentFiles.push_back(f);
  }
}

void CQuenvarApp::AddToRecentFileList(const std::string& path) {
  // Erasing first moves a known path to the front instead of listing it twice: a, b, c with c
  // added becomes c, a, b. The path must not refer to an element of m_RecentFiles, which the erase
  // would overwrite.
  std::erase(m_RecentFiles, path);
  m_RecentFiles.insert(m_RecentFiles.begin(), path);
  if (m_RecentFiles.size() > static_cast<size_t>(kRecentFileCount)) m_RecentFiles.resize(kRecentFileCount);
  SaveRecentFileList();
}

void CQuenvarApp::RemoveFromRecentFileList(const std::string& path) {
  std::erase(m_RecentFiles, path);
  SaveRecentFileList();
}

void CQuenvarApp::SaveRecentFileList() {
  doc_write_profile(m_Host, m_Host->profile_path(), [this](platform::IniText& ini) {
    for (int i = 0; i < kRecentFileCount; ++i) {
      const std::string key = "File" + std::to_string(i + 1);
      // Keys beyond the list's end are removed; otherwise, after the list shrank from three to
      // two, the old File3 would load again.
      if (static_cast<size_t>(i) < m_RecentFiles.size())
        ini.set(kRecentSection, key, m_RecentFiles[static_cast<size_t>(i)]);
      else if (!ini.get_string(kRecentSection, key, "").empty())
        ini.remove_key(kRecentSection, key);
    }
  });
}

void CQuenvarApp::OnOpenRecentFile(int id) {
  // An id below the range wraps to a huge index, which the size test below rejects. That test also
  // covers the placeholder row of an empty list.
  const size_t i = static_cast<size_t>(id - ID_FILE_MRU_FIRST);
  CQuenvarDoc* doc = GetActiveDoc();
  if (!doc || i >= m_RecentFiles.size()) return;
  // A copy, because removing the entry below would invalidate a reference that the message still
  // needs.
  const std::string path = m_RecentFiles[i];
  // Asked before the file is looked up, since the session opens into this same document; a cancel
  // leaves everything as it was.
  if (doc->AskSaveModified(1)) return;
  if (!file_exists(path)) {
    RemoveFromRecentFileList(path);  // an entry that leads nowhere is not offered again
    MessageBox(path + " was not found.", platform::MbIcon::none);
    return;
  }
  doc->OpenSession(path);
}

void CQuenvarApp::OnUpdateRecentFileMenu(platform::CmdUI& ui) {
  if (!ui.menu) return;
  platform::Menu& menu = *ui.menu;
  int at = ui.index;
  for (int id = ID_FILE_MRU_FIRST; id <= ID_FILE_MRU_LAST; ++id) {
    const int i = menu.find(id);
    if (i < 0) continue;
    // Each row removed above the insertion point shifts it up by one. With old rows at 5 to 8 and
    // ui.index 7, the first two removals bring it to 5 and the others leave it there.
    if (i < at) --at;
    menu.items.erase(menu.items.begin() + i);
  }
  std::vector<std::string> rows;
  // Rows read "&1 path", so the digit is the access key; only the path goes through menu_literal,
  // which leaves that "&" in force.
  for (size_t i = 0; i < m_RecentFiles.size(); ++i) rows.push_back("&" + std::to_string(i + 1) + " " + platform::menu_literal(m_RecentFiles[i]));
  const bool none = rows.empty();
  if (none) rows.emplace_back("Recent File");
  // Row k gets the first id plus k, which OnOpenRecentFile turns back into the list index.
  for (size_t k = 0; k < rows.size(); ++k) menu.insert(at + static_cast<int>(k), ID_FILE_MRU_FIRST + static_cast<int>(k), rows[k]);
  if (none) menu.items[static_cast<size_t>(at)].enabled = false;
  // Left on the last row inserted: three rows at 5 give 7. A caller stepping through the menu then
  // goes on behind them, with the count matching the new length.
  ui.index = at + static_cast<int>(rows.size()) - 1;
  ui.count = menu.size();
  ui.skip_auto_disable = true;
}
