// The main frame's logic: creation (bars, status panes, the stored bar layout), the first
// show with the stored placement, always-on-top, closing with the placement and bar layout
// kept, the save-and-close message, the Window menu's clean-up, the NC browser command, the
// companion CAD program (Go To CAD, Setup > CAD pathname), the bar toggles and the machine
// and material panes.
//
// Plain C++ over MainFrameWindow, the window the window side makes (a QMainWindow with an MDI
// area); the scripted tests give it a recording one.
//
// Sections: the window; the frame.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/app_host.h"
#include "platform/commands.h"
#include "platform/doc_view.h"
#include "platform/profile.h"

class CQuenvarApp;
class CQuenvarDoc;

// Bars by the command that toggles them.
constexpr int kBarCommands[5] = {32983, 32984, 32985, 32986, 32987};
constexpr int kFirstToolBarId = 0xE806;  // bar ids 0xE806-0xE809; the dialog bar is 227

// The work area of the screen and other rectangles, screen pixels.
struct FrameRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// --- the window -------------------------------------------------------------------------------------
class MainFrameWindow {
 public:
  virtual ~MainFrameWindow() = default;

  // Creation: the four toolbars, the status bar with its panes (texts that size them), the
  // dialog bar; false when one cannot be made.
  virtual bool create_tool_bars() = 0;
  virtual bool create_status_bar(const std::string& machine_pane, const std::string& material_pane) = 0;
  virtual bool create_main_bar() = 0;
  // The bars' layout as text, and back; false when the text cannot be applied.
  virtual std::string save_bar_state() const = 0;
  virtual bool restore_bar_state(const std::string& state) = 0;
  // A bar by the command that toggles it (kBarCommands).
  virtual bool bar_visible(int bar_command) const = 0;
  virtual void show_bar(int bar_command, bool show) = 0;
  // The text of status pane 176 or 177.
  virtual void set_pane_text(int pane_id, std::string_view text) = 0;

  // Placement and showing.
  virtual bool get_placement(platform::WindowPlacement* out) const = 0;
  // Applies a placement and shows the window with its show command.
  virtual void apply_placement(const platform::WindowPlacement& placement) = 0;
  virtual void show_window(int show_cmd) = 0;
  virtual bool is_minimized() const = 0;
  virtual bool is_maximized() const = 0;
  // The screen's work area; false when it cannot be given.
  virtual bool work_area(FrameRect* out) const = 0;
  virtual FrameRect frame_rect() const = 0;
  virtual void set_topmost(bool on) = 0;
  // The check mark of an item of the main frame's menus.
  virtual void set_menu_check(int id, bool checked) = 0;

  // Closes every window and ends the program (after the frame's own close steps).
  virtual void close_now() = 0;

  // Views: the frame of a view becomes the active child frame; a new NC browser on the
  // document (null when it cannot be made); the framework's New Window on the document.
  virtual void activate_view(platform::DocView* view) = 0;
  virtual platform::DocView* open_nc_browser(CQuenvarDoc* doc) = 0;
  virtual void new_window(CQuenvarDoc* doc) = 0;
  // Whether an MDI child frame is active.
  virtual bool has_active_child() const = 0;

  // The companion program: its top-level window by class (false when there is none or the
  // display cannot be searched), activating it, starting it (false when it cannot start).
  virtual bool find_companion(const std::string& window_class, bool* maximized) = 0;
  virtual void activate_companion(const std::string& window_class, bool maximized) = 0;
  virtual bool start_program(const std::string& path) = 0;
  // The companion's installation record: its folder and executable name; false when there
  // is none.
  virtual bool companion_record(std::string* folder, std::string* exe_name) const = 0;

  // The help window at a page (a file path), placed at the rectangle.
  virtual bool show_help_page(const std::string& page, const FrameRect& where) = 0;
};

// --- the frame ----------------------------------------------------------------------------------------
class CMainFrame : public platform::TableTarget {
 public:
  CMainFrame(CQuenvarApp* app, MainFrameWindow* window);

  MainFrameWindow* Window() const { return m_Window; }

  // Creation: 0, or -1 when the frame cannot be made (a bar failed, or the stored bar layout
  // could not be applied: then after "Error restoring toolbars, try again." and with
  // ToolbarsValid 0 so that the next start skips it).
  int OnCreate();
  // The first show: the stored placement (a default one at the first run), then the
  // companion's settings; show_cmd replaces the stored show command unless it is normal.
  void InitialShowWindow(int show_cmd);
  void ApplyAlwaysOnTop();
  // The Always on Top item (toggles the application's flag).
  void OnAlwaysOnTop();
  // A close request of the window: false when the user cancelled it.
  bool OnClose();
  // WMU_SAVE_AND_CLOSE: placement and bars kept, then closed without a question.
  intptr_t OnSaveAndClose();
  // A popup of the main frame's menus is about to show.
  void OnInitMenuPopup(platform::Menu& popup, platform::Menu& main_menu);
  static void RemoveVerifyMenuItem(platform::Menu& main_menu);

  void OnWindowNew();
  void OnWindowNcBrowser();
  // On the active document: the frame of an existing view of the kind becomes active, or a
  // new one is made (only the NC browser is made this way).
  void OpenOrActivateView(int view_kind);
  void OnGoToCad();
  void OnUpdateGoToCad(platform::CmdUI& ui);
  void OnSetupCadPathname();
  void OnToggleBar(int bar_command);
  void OnUpdateBar(platform::CmdUI& ui);
  void OnUpdateMachineName(platform::CmdUI& ui);
  void OnUpdateMaterialName(platform::CmdUI& ui);

  void SetStatusText(std::string_view text);
  void ShowMainBar(bool show);

  // The caption the framework would give (string 2 without a document); never applied.
  std::string OnUpdateFrameTitle() const;

  std::string m_MachineName;
  std::string m_MaterialName;
  int m_CadState = 0;  // 0 none known, 1 its program exists, 2 started by this program
  std::string m_CadAppPath;
  std::string m_CadAppClass;

 private:
  void RegisterCommands();
  // The placement and the bar layout into the profile (not while minimised).
  void SavePlacementAndBars();
  void ReadCompanionSettings();
  platform::Profile& Profile();
  // The profile's writes: doc_write_profile, which tells the user of a refusal.
  void WriteProfile(const std::function<void(platform::IniText&)>& edit);
  void WriteProfileInt(const char* section, const char* key, int value);
  platform::AppHost* Host() const;

  CQuenvarApp* m_App;
  MainFrameWindow* m_Window;
  platform::Profile m_Profile;
};
