// The main frame's logic.
#include "ui/app/main_frame.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "document/quenvar_doc.h"
#include "resources/ids.h"
#include "resources/strings.h"
#include "ui/app/quenvar_app.h"

namespace {

// Commands reach the frame through the table filled in the constructor, and the handlers work on
// the active document, the window interface and the profile. The bar layout and window position
// are read from the profile at creation and first show, and closing writes them back under the
// same keys. The companion program's state starts from its stored path, changes when the program
// is chosen or started, and decides whether its menu command is enabled.
constexpr char kSettings[] = "Settings";
constexpr char kSessionInfo[] = "SessionInfo";
constexpr char kCadSection[] = "CAD_APPLICATION";
constexpr char kBarStateSection[] = "ToolbarPositions-Summary";
constexpr char kBarStateKey[] = "State";
constexpr int kStrCadNotRunning = 32879;
constexpr int kStrCadTitle = 220;
constexpr int kStrCadFilter = 221;
constexpr int kStrAllFiles = 61442;

bool file_exists(const std::string& path) {
  // The error_code overload keeps a failed lookup from throwing; a folder, like an empty path,
  // gives false.
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// A "desc\npattern" filter string as the dialog's filter.
platform::FileFilter filter_of(std::string_view text) {
  // Only the first newline splits: "Programs\n*.exe" gives the description "Programs" and the
  // pattern "*.exe". Text without a newline becomes the description, with "*.*" as the pattern.
  const size_t nl = text.find('\n');
  if (nl == std::string_view::npos) return {std::string(text), "*.*"};
  return {std::string(text.substr(0, nl)), std::string(text.substr(nl + 1))};
}

}  // namespace

// app is dereferenced in the initialiser list, so it must be non-null and already have its host.
// The window is only stored here.
CMainFrame::CMainFrame(CQuenvarApp* app, MainFrameWindow* window)
    : m_App(app), m_Window(window), m_Profile(app->Host()->profile_path()) {
  RegisterCommands();
}

platform::Profile& CMainFrame::Profile() { return m_Profile; }

// Keys that belong together are set inside one edit, so that they go through a single write.
void CMainFrame::WriteProfile(const std::function<void(platform::IniText&)>& edit) {
  doc_write_profile(Host(), m_Profile.path(), edit);
}

void CMainFrame::WriteProfileInt(const char* section, const char* key, int value) {
  WriteProfile([&](platform::IniText& ini) { ini.set_int(section, key, value); });
}
platform::AppHost* CMainFrame::Host() const { return m_App->Host(); }

// The handlers capture this, so a copied table would still call the original frame.
void CMainFrame::RegisterCommands() {
  platform::CommandTable& t = commands_;
  t.on(ID_WINDOW_NEW, [this] { OnWindowNew(); });
  t.on(ID_WINDOW_NC_BROWSER, [this] { OnWindowNcBrowser(); });
  t.on(ID_FILE_GOTO_CAD, [this] { OnGoToCad(); });
  t.on_update(ID_FILE_GOTO_CAD, [this](platform::CmdUI& ui) { OnUpdateGoToCad(ui); });
  t.on(ID_SETUP_CAD_PATHNAME, [this] { OnSetupCadPathname(); });
  // One pair of handlers serves the whole id range; the id itself tells them which bar is meant.
  t.on_range(ID_VIEW_FILE_BAR, ID_VIEW_MAIN_BAR, [this](int id) { OnToggleBar(id); });
  t.on_update_range(ID_VIEW_FILE_BAR, ID_VIEW_MAIN_BAR, [this](platform::CmdUI& ui) { OnUpdateBar(ui); });
  t.on_update(ID_INDICATOR_MACHINE, [this](platform::CmdUI& ui) { OnUpdateMachineName(ui); });
  t.on_update(ID_INDICATOR_MATERIAL, [this](platform::CmdUI& ui) { OnUpdateMaterialName(ui); });
  t.on(ID_ALWAYS_ON_TOP, [this] { OnAlwaysOnTop(); });
  t.on_update(ID_ALWAYS_ON_TOP, [this](platform::CmdUI& ui) { ui.SetCheck(m_App->m_CmdInfo.m_AlwaysOnTop ? 1 : 0); });
}

// --- creation and showing ------------------------------------------------------------------------

int CMainFrame::OnCreate() {
  // The bars must exist before the stored layout is applied to them further down.
  if (!m_Window->create_tool_bars()) return -1;
  if (!m_Window->create_status_bar(std::string(res_string(ID_INDICATOR_MACHINE)),
                                   std::string(res_string(ID_INDICATOR_MATERIAL))))
    return -1;
  if (!m_Window->create_main_bar()) return -1;
  // A missing key counts as 1, so a stored layout is skipped only after a failed restore has
  // written 0.
  if (Profile().get_int(kSessionInfo, "ToolbarsValid", 1) != 0) {
    const std::string state = Profile().get_string(kBarStateSection, kBarStateKey, "", 1 << 16);
    // An empty state means that no layout is stored; the bars then stay as created and this is not
    // a failure.
    if (!state.empty() && !m_Window->restore_bar_state(state)) {
      Host()->message_box("Error restoring toolbars, try again.", "", platform::MbIcon::none, platform::MbButtons::ok);
      WriteProfileInt(kSessionInfo, "ToolbarsValid", 0);
      return -1;
    }
  }
  // Reached also when the restore was skipped, so the skip lasts for one start and the next one
  // tries the stored layout again.
  WriteProfileInt(kSessionInfo, "ToolbarsValid", 1);
  return 0;
}

void CMainFrame::InitialShowWindow(int show_cmd) {
  // Version 0 means that no position was stored yet. A default is written first, so that the code
  // below reads it like any stored one.
  if (Profile().get_int(kSettings, "WindowStateVersion", 0) == 0) {
    FrameRect area;
    if (!m_Window->work_area(&area)) area = FrameRect{0, 0, 1024, 768};
    const int left = m_App->m_CmdInfo.m_ELearning ? Profile().get_int(kSettings, "eLearningPos", 230) : 0;
    char text[96];
    // With a work area of 1920 by 1040 and no E switch the text is
    // "0,1,-1,-1,-1,-1,0,0,1920,1040"; with the switch the left edge is 230 unless the profile
    // names another. Four 32-bit numbers at their longest need 64 bytes with the terminator, so 96
    // is enough.
    std::snprintf(text, sizeof text, "0,1,-1,-1,-1,-1,%d,%d,%d,%d", left, 0, area.right, area.bottom);
    WriteProfile([&](platform::IniText& ini) {
      ini.set(kSettings, "WindowPos", text);
      ini.set_int(kSettings, "WindowStateVersion", 1);
    });
  }
  platform::WindowPlacement p;
  if (!doc_parse_window_pos(Profile().get_string(kSettings, "WindowPos", ""), &p)) {
    m_Window->show_window(show_cmd);
    return;
  }
  if (show_cmd != SW_SHOWNORMAL_CMD) p.show_cmd = show_cmd;
  m_Window->apply_placement(p);
  ReadCompanionSettings();
}

void CMainFrame::ReadCompanionSettings() {
  m_CadAppPath = Profile().get_string(kCadSection, "CadAppPath", "");
  m_CadAppClass = Profile().get_string(kCadSection, "CadAppClass", "");
  // A stored path whose file is missing matches neither branch and leaves the state at its initial
  // 0, which keeps Go To CAD disabled.
  if (m_CadAppPath.empty())
    m_CadState = 0;
  else if (file_exists(m_CadAppPath))
    m_CadState = 1;
}

void CMainFrame::ApplyAlwaysOnTop() {
  // The flag lives in the application's command line data, so the T switch and the menu item share
  // it. The window and the check mark are set together to stay in step.
  const bool on = m_App->m_CmdInfo.m_AlwaysOnTop != 0;
  m_Window->set_topmost(on);
  m_Window->set_menu_check(ID_ALWAYS_ON_TOP, on);
}

void CMainFrame::OnAlwaysOnTop() {
  m_App->m_CmdInfo.m_AlwaysOnTop = m_App->m_CmdInfo.m_AlwaysOnTop ? 0 : 1;
  ApplyAlwaysOnTop();
}

// --- closing -------------------------------------------------------------------------------------------

void CMainFrame::SavePlacementAndBars() {
  platform::WindowPlacement p;
  // When the window is minimised or gives no placement, p is not written and the former WindowPos
  // stays in the profile.
  const bool placed = !m_Window->is_minimized() && m_Window->get_placement(&p);
  if (placed) p.flags = m_Window->is_maximized() ? 2 : 0;
  // The bar layout is taken even when the placement is not, so closing a minimised window still
  // stores the bars.
  const std::string bars = m_Window->save_bar_state();
  WriteProfile([&](platform::IniText& ini) {
    if (placed) ini.set(kSettings, "WindowPos", doc_format_window_pos(p));
    ini.set(kBarStateSection, kBarStateKey, bars);
  });
}

bool CMainFrame::OnClose() {
  CQuenvarDoc* doc = m_App->GetActiveDoc();
  // Saved before the question below, so a close that the user then cancels has already stored the
  // placement and the bars.
  SavePlacementAndBars();
  WriteProfileInt(kSessionInfo, "ToolbarsValid", 1);
  // A nonzero answer means that the user cancelled, and the window stays open.
  if (doc && doc->AskSaveModified(1)) return false;
  m_Window->close_now();
  return true;
}

intptr_t CMainFrame::OnSaveAndClose() {
  SavePlacementAndBars();
  m_Window->close_now();
  return 0;
}

// --- menus -------------------------------------------------------------------------------------------------

void CMainFrame::OnInitMenuPopup(platform::Menu& popup, platform::Menu& main_menu) {
  // The Window menu is recognised by its first item; the empty test must come first because
  // front() needs an element.
  if (!popup.items.empty() && popup.items.front().id == ID_WINDOW_NEW) RemoveVerifyMenuItem(main_menu);
}

void CMainFrame::RemoveVerifyMenuItem(platform::Menu& main_menu) {
  // Items without a submenu have a null pointer here and are passed over.
  for (platform::MenuItem& item : main_menu.items)
    if (item.submenu) item.submenu->remove(ID_3D_VERIFY);
}

std::string CMainFrame::OnUpdateFrameTitle() const {
  CQuenvarDoc* doc = m_App->GetActiveDoc();
  return doc ? doc->GetCaption() : std::string(res_string(2));
}

// --- views ---------------------------------------------------------------------------------------------------

void CMainFrame::OnWindowNew() {
  CQuenvarDoc* doc = m_App->GetActiveDoc();
  if (!doc) return;
  // The window is made before the titles are refreshed, because only then is the new view there to
  // be titled.
  m_Window->new_window(doc);
  doc->UpdateTitle();
  doc->UpdateViewTitles();
  doc->SetModifiedFlag(1);
}

void CMainFrame::OnWindowNcBrowser() { OpenOrActivateView(platform::VIEW_NC_BROWSER); }

void CMainFrame::OpenOrActivateView(int view_kind) {
  if (!m_Window->has_active_child()) return;
  CQuenvarDoc* doc = m_App->GetActiveDoc();
  if (!doc) return;
  // The first view of the kind is reused, so repeating the NC browser command does not open a
  // second browser on the same document.
  for (platform::DocView* v : doc->views())
    if (v->view_kind() == view_kind) {
      m_Window->activate_view(v);
      return;
    }
  if (view_kind == platform::VIEW_NC_BROWSER) m_Window->open_nc_browser(doc);
}

// --- the companion program ----------------------------------------------------------------------------------

void CMainFrame::OnGoToCad() {
  bool maximized = false;
  // Without a window class there is nothing to search for, and the code goes straight to the
  // question about starting the program.
  if (!m_CadAppClass.empty() && m_Window->find_companion(m_CadAppClass, &maximized)) {
    m_Window->activate_companion(m_CadAppClass, maximized);
    return;
  }
  const std::string question = res_format(kStrCadNotRunning, m_CadAppPath);
  if (Host()->message_box(question, "", platform::MbIcon::none, platform::MbButtons::yes_no) != platform::MB_YES_RESULT)
    return;
  // What the profile or the user named: an ordinary message that says what to do.
  constexpr const char* kChoose = "\nChoose the program with Setup > CAD pathname.";
  if (m_CadAppPath.empty()) {
    Host()->message_box(std::string("Unable to find CAD application path name in INI file.") + kChoose, "",
                        platform::MbIcon::exclamation, platform::MbButtons::ok);
    return;
  }
  if (!m_Window->start_program(m_CadAppPath)) {
    Host()->message_box("Unable to load CAD application\n" + m_CadAppPath + kChoose, "", platform::MbIcon::error,
                        platform::MbButtons::ok);
    // State 0 disables the command through OnUpdateGoToCad until an existing program is chosen in
    // the setup.
    m_CadState = 0;
    return;
  }
  m_CadState = 2;
}

void CMainFrame::OnUpdateGoToCad(platform::CmdUI& ui) { ui.Enable(m_CadState != 0); }

void CMainFrame::OnSetupCadPathname() {
  std::string path = m_CadAppPath;
  std::string folder, exe;
  // The installation record is consulted only when no path is known. It merely preselects a file
  // in the dialog and is not stored unless the user confirms it.
  if (path.empty() && m_Window->companion_record(&folder, &exe)) path = doc_join_path(folder, exe);
  platform::FileDialogRequest req;
  req.open = true;
  req.title = std::string(res_string(kStrCadTitle));
  req.filters = {filter_of(res_string(kStrCadFilter)), {std::string(res_string(kStrAllFiles)), "*.*"}};
  req.file_must_exist = true;
  // "../" is appended directly, so the program folder must end with a slash; the dialog then
  // starts one level above it.
  req.initial_folder = path.empty() ? m_App->m_ProgramFolder + "../" : CQuenvarDoc::GetFolderOf(path);
  req.initial_file = path.empty() ? std::string() : CQuenvarDoc::GetFileNameOf(path);
  if (req.initial_folder.empty()) req.initial_folder = m_App->m_ProgramFolder;
  std::string chosen;
  if (!Host()->prompt_file(req, &chosen)) return;
  // The chosen path is held for this run in any case, but only an existing file enables the
  // command and reaches the profile.
  m_CadAppPath = chosen;
  if (file_exists(chosen)) {
    m_CadState = 1;
    WriteProfile([&](platform::IniText& ini) { ini.set(kCadSection, "CadAppPath", chosen); });
  }
}

// --- bars and panes ------------------------------------------------------------------------------------------

void CMainFrame::OnToggleBar(int bar_command) { m_Window->show_bar(bar_command, !m_Window->bar_visible(bar_command)); }

void CMainFrame::OnUpdateBar(platform::CmdUI& ui) { ui.SetCheck(m_Window->bar_visible(ui.id) ? 1 : 0); }

void CMainFrame::ShowMainBar(bool show) { m_Window->show_bar(ID_VIEW_MAIN_BAR, show); }

void CMainFrame::OnUpdateMachineName(platform::CmdUI& ui) {
  CQuenvarDoc* doc = m_App->GetActiveDoc();
  // Without a document the pane keeps its last text.
  if (!doc) return;
  // A name that fills the whole array has no terminator, so the length is bounded by the array
  // size instead of reading on past it.
  const std::string name(doc->m_Machine.machine_name, strnlen(doc->m_Machine.machine_name, MACHINE_NAME_LEN));
  if (m_MachineName != name) m_MachineName = name;
  m_Window->set_pane_text(ID_INDICATOR_MACHINE, m_MachineName);
  ui.Enable(true);
}

void CMainFrame::OnUpdateMaterialName(platform::CmdUI& ui) {
  CQuenvarDoc* doc = m_App->GetActiveDoc();
  if (!doc) return;
  const MATERIAL_REC& m = doc->m_CurrentMaterial;
  // Bounded like the machine name, for the same reason.
  const std::string name(m.material_name, strnlen(m.material_name, MATERIAL_NAME_LEN));
  if (m_MaterialName != name) m_MaterialName = name;
  m_Window->set_pane_text(ID_INDICATOR_MATERIAL, m_MaterialName);
  ui.Enable(true);
}

void CMainFrame::SetStatusText(std::string_view text) { Host()->set_status_text(text); }
