// The program's main window and its host: a QMainWindow with an MDI area holding the CAM
// windows and NC browsers (each in a CQuenvarFrame), the menu bar of the active child's
// template, four toolbars, the dialog bar (Setup, Go!, the operation and tool combos, Single
// Select) and the status bar with the machine and material panes. Commands from menus,
// buttons and keys run through one chain: the active view, its document, the main frame,
// the application. After the event queue empties, one idle pass updates the bars and panes
// and lets the active document finish an interrupted redraw. The window's placement and the
// help window's rectangle are those of their frames, kept on the screen's work area; new
// children open cascaded inside the MDI area, which scrolls to any child outside it.
//
// ProgramHost is the platform::AppHost of the running program: the folders of the per-user
// set-up, the exit question and the dialogs in Qt windows, and every main-window call
// through the MainWindow.
#pragma once

#include <QKeySequence>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTextBrowser>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/qt_host.h"
#include "ui/app/main_frame.h"
#include "ui/app/quenvar_app.h"

class QComboBox;
class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;

class QPrinter;

namespace ui_qt {

class MainWindow;
class CamChild;
class CamViewWidget;

// Keys the CAM view looks up in its own accelerator table (Escape, the arrows with or without
// Shift): they are no window shortcuts, so that a focused control keeps them.
bool cam_view_key(const QKeySequence& key);

// A dialog-bar combo box.
class QtComboBox : public platform::ComboBox {
 public:
  explicit QtComboBox(QComboBox* box) : box_(box) {}
  void reset() override;
  int add_string(std::string_view text, intptr_t data) override;
  int count() const override;
  std::string text(int row) const override;
  intptr_t item_data(int row) const override;
  int find_exact(std::string_view text) const override;
  int current() const override;
  void set_current(int row) override;
  void repaint() override;
  bool dropped_down() const override;

 private:
  QComboBox* box_;
};

// The child frame of both templates.
class CQuenvarFrame : public QMdiSubWindow {
  Q_OBJECT

 public:
  explicit CQuenvarFrame(QWidget* parent = nullptr);
};

class ProgramHost : public platform::QtAppHost {
 public:
  // Folders of the per-user set-up of the application name (the program's folder is the
  // executable's).
  ProgramHost();
  // Folders given (tests, the benchmark): root holds documents/ and data/.
  explicit ProgramHost(const std::string& root, const std::string& program_folder);
  void attach(CQuenvarApp* app, MainWindow* window) {
    app_ = app;
    window_ = window;
  }

  std::string program_folder() const override { return program_; }
  std::string documents_folder() const override { return documents_; }
  std::string data_folder() const override { return data_; }
  std::string profile_path() const override { return data_ + kProfileFileName; }
  void set_status_text(std::string_view text) override;
  bool ask_on_exit(platform::AskOnExitRequest* request) override;
  int run_modal(platform::Dialog* dialog) override;
  void show_help() override;
  void add_recent_file(const std::string& path) override;
  bool has_main_window() const override { return window_ != nullptr; }
  void set_main_caption(std::string_view text) override;
  std::string menu_item_text(int id) const override;
  bool get_main_placement(platform::WindowPlacement* out) const override;
  void set_main_placement(const platform::WindowPlacement& placement) override;
  void save_and_close_main() override;
  void end_program(int code) override;
  platform::ComboBox* tool_combo() override;
  platform::ComboBox* operation_combo() override;
  platform::DocView* active_view() override;
  platform::DocView* open_new_cam_window(platform::Document* doc, bool visible) override;

  // end_program was called (the code is then exit_code()).
  bool ended() const { return ended_; }
  int exit_code() const { return exit_code_; }

 protected:
  QWidget* dialog_parent() const override;

 private:
  std::string program_, documents_, data_;
  CQuenvarApp* app_ = nullptr;
  MainWindow* window_ = nullptr;
  bool ended_ = false;
  int exit_code_ = 0;
};

class MainWindow : public QMainWindow, public MainFrameWindow {
  Q_OBJECT

 public:
  MainWindow(CQuenvarApp* app, ProgramHost* host);
  ~MainWindow() override;

  CMainFrame* frame() const { return app_->MainFrame(); }
  QMdiArea* mdi() const { return mdi_; }
  // The menu model of the menu bar now (the active child's template, or the frame's own).
  const platform::Menu& menu_model() const { return menu_; }
  int menu_resource() const { return menu_id_; }
  QMenu* top_menu(int index) const;

  // Commands: the chain's update, then the command when it is enabled.
  bool command_enabled(int id);
  bool route(int id);
  // A dialog-bar combo's choice: the command at once, without its update.
  bool route_choice(int id);
  // File > Print, Print Preview and Print Setup over the window's one printer.
  void print_command(int id);
  // The active child when it is a CAM window.
  CamViewWidget* active_cam() const;

  platform::DocView* active_view() const;
  platform::DocView* open_cam_window(CQuenvarDoc* doc, bool visible);
  platform::ComboBox* tool_combo() { return tool_combo_.get(); }
  platform::ComboBox* operation_combo() { return op_combo_.get(); }
  void set_status(std::string_view text);
  // The idle pass (bars, panes, the document's idle work).
  void idle_pass();
  // The help window, when one was shown.
  QTextBrowser* help_window() const { return help_; }
  QToolBar* bar(int bar_command) const;
  QLabel* pane(int pane_id) const;

  // --- MainFrameWindow -------------------------------------------------------------------------
  bool create_tool_bars() override;
  bool create_status_bar(const std::string& machine_pane, const std::string& material_pane) override;
  bool create_main_bar() override;
  std::string save_bar_state() const override;
  bool restore_bar_state(const std::string& state) override;
  bool bar_visible(int bar_command) const override;
  void show_bar(int bar_command, bool show) override;
  void set_pane_text(int pane_id, std::string_view text) override;
  bool get_placement(platform::WindowPlacement* out) const override;
  void apply_placement(const platform::WindowPlacement& placement) override;
  void show_window(int show_cmd) override;
  bool is_minimized() const override { return isMinimized(); }
  bool is_maximized() const override { return isMaximized(); }
  bool work_area(FrameRect* out) const override;
  FrameRect frame_rect() const override;
  void set_topmost(bool on) override;
  void set_menu_check(int id, bool checked) override;
  void close_now() override;
  void activate_view(platform::DocView* view) override;
  platform::DocView* open_nc_browser(CQuenvarDoc* doc) override;
  void new_window(CQuenvarDoc* doc) override;
  bool has_active_child() const override;
  bool find_companion(const std::string& window_class, bool* maximized) override;
  void activate_companion(const std::string& window_class, bool maximized) override;
  bool start_program(const std::string& path) override;
  bool companion_record(std::string* folder, std::string* exe_name) const override;
  bool show_help_page(const std::string& page, const FrameRect& where) override;

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  std::vector<platform::CommandTarget*> chain() const;
  void install_menu(int resource);
  void show_popup(int index);
  void fill_menu(QMenu* q, platform::Menu& model, bool window_list);
  void update_menu(platform::Menu& model);
  void add_accelerators();
  void update_child_menu();
  QAction* make_action(QObject* parent, int id, const QString& text);
  // An MDI child frame for a window, and its first show inside the area.
  QMdiSubWindow* add_child(QWidget* w);
  void show_child(QMdiSubWindow* sub);

  CQuenvarApp* app_;
  ProgramHost* host_;
  QMdiArea* mdi_;
  platform::Menu menu_;
  int menu_id_ = 0;
  std::vector<QMenu*> menus_;
  QToolBar* bars_[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  QLabel* panes_[2] = {nullptr, nullptr};
  QComboBox* op_box_ = nullptr;
  QComboBox* tool_box_ = nullptr;
  std::unique_ptr<QtComboBox> op_combo_, tool_combo_;
  QPointer<QTextBrowser> help_;
  QList<QKeySequence> menu_keys_;  // the keys the menus show
  QRect frame_pending_;            // the frame to fit once the window manager has framed the window
  bool in_idle_ = false;
  bool closing_ = false;
  std::unique_ptr<QPrinter> printer_;
  std::unique_ptr<platform::TableTarget> print_target_;
};

}  // namespace ui_qt
