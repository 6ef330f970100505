// The application host: everything the document, the views and the dialogs need from the
// window system, as one interface. The program runs on the Qt host (platform/qt/); tests run
// on a scripted host that records every call and answers every question from a script.
//
// Sections: records (message boxes, file dialogs, placements, the exit question); the
// dialog-bar combo box; the host and the process's host; the wait-cursor scope.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clipboard.h"

namespace platform {

class Dialog;  // platform/dialog.h: a dialog's logic over its control model
class Document;
class DocView;

// --- records ---------------------------------------------------------------------------------
enum class MbIcon : int { none = 0, error = 1, exclamation = 2, information = 3, question = 4 };
enum class MbButtons : int { ok = 0, ok_cancel = 1, yes_no = 2, yes_no_cancel = 3 };
// The button a message box ended with.
enum MbResult : int { MB_OK_RESULT = 1, MB_CANCEL_RESULT = 2, MB_YES_RESULT = 6, MB_NO_RESULT = 7 };

struct FileFilter {
  std::string description;  // "Session file (*.qzs)"
  std::string pattern;      // "*.qzs"; matched without regard to case
};

struct FileDialogRequest {
  bool open = true;  // an open dialog, else a save dialog
  std::string title;
  std::vector<FileFilter> filters;  // the caller's filter first, then "All Files (*.*)"
  bool file_must_exist = false;
  bool path_must_exist = false;
  bool overwrite_prompt = false;  // save: asks before an existing file is replaced
  std::string initial_folder;     // ends with '/'
  std::string initial_file;       // file-name part shown in the dialog
  // Save: the extension (without the dot) the dialog adds when the chosen name has none or
  // another one, before it asks about overwriting; an extension differing only in case is
  // kept. Empty: none is added.
  std::string default_suffix;
};

// A window placement: the 11 fields the profile and session files keep. Fields the window
// system cannot give are -1.
struct WindowPlacement {
  int length = 44;
  int flags = 0;     // 2: restore to maximised
  int show_cmd = 1;  // 1 normal, 2 minimised, 3 maximised
  int min_x = -1, min_y = -1;
  int max_x = -1, max_y = -1;
  int left = 0, top = 0, right = 0, bottom = 0;  // normal rectangle, screen pixels
};

// The "Close Current Session" question: one check box per item, enabled and checked when
// the item is modified; the user may clear boxes. Items in the order the document saves
// them.
enum AskOnExitItem : int { ASK_MATERIALS = 0, ASK_SESSION = 1, ASK_TOOLS = 2, ASK_NC = 3 };
struct AskOnExitRequest {
  bool enabled[4] = {false, false, false, false};
  bool checked[4] = {false, false, false, false};  // in: initial state; out: the user's choice
  bool cancel_allowed = true;
};

// --- the dialog-bar combo box ------------------------------------------------------------------
// One of the main frame's dialog-bar combo boxes (tool, operation): rows of text with an
// item datum each.
class ComboBox {
 public:
  virtual ~ComboBox() = default;
  virtual void reset() = 0;
  virtual int add_string(std::string_view text, intptr_t data) = 0;  // the row's index
  virtual int count() const = 0;
  virtual std::string text(int row) const = 0;
  virtual intptr_t item_data(int row) const = 0;
  // The first row whose whole text equals text (without regard to case); -1.
  virtual int find_exact(std::string_view text) const = 0;
  virtual int current() const = 0;  // -1 when no row is chosen
  virtual void set_current(int row) = 0;
  virtual void repaint() = 0;
  // Whether its list is open; the idle update leaves an open list alone.
  virtual bool dropped_down() const { return false; }
};

// --- the host ----------------------------------------------------------------------------------
class AppHost {
 public:
  virtual ~AppHost() = default;

  // Folders, each ending with '/': the program's, the user's documents folder of the
  // program, the user's data folder (profile, libraries, posts). The profile file's path.
  virtual std::string program_folder() const = 0;
  virtual std::string documents_folder() const = 0;
  virtual std::string data_folder() const = 0;
  virtual std::string profile_path() const = 0;
  // The old-system refusal at start-up; never true on Linux.
  virtual bool is_legacy_system() const { return false; }

  // A modal message box; returns an MbResult.
  virtual int message_box(std::string_view text, std::string_view caption, MbIcon icon,
                          MbButtons buttons) = 0;
  // Pane 0 of the main frame's status bar, repainted at once.
  virtual void set_status_text(std::string_view text) = 0;
  // How far a long task is, in pane 0 as set_status_text puts it. The main window stays
  // shown meanwhile (a task that runs before the event loop has shown it shows its first
  // frame); no user input is handled until the task returns.
  virtual void show_progress(std::string_view text) { set_status_text(text); }
  // The wait cursor; calls nest.
  virtual void begin_wait_cursor() = 0;
  virtual void end_wait_cursor() = 0;
  // A modal file dialog; true and *path when the user confirmed.
  virtual bool prompt_file(const FileDialogRequest& request, std::string* path) = 0;
  // The "Close Current Session" dialog; false when the user cancelled.
  virtual bool ask_on_exit(AskOnExitRequest* request) = 0;
  // Runs a dialog modally (the Qt host builds its window from the dialog's template); the
  // code it ended with (1 OK, 2 Cancel).
  virtual int run_modal(Dialog* dialog) = 0;
  // The program's help at its contents page (the Help buttons of dialogs); nothing where
  // there is no help.
  virtual void show_help() {}
  virtual Clipboard* clipboard() = 0;
  // The recent-session list of the File menu (4 entries, most recent first).
  virtual void add_recent_file(const std::string& path) = 0;

  // The main window.
  virtual bool has_main_window() const = 0;
  virtual void set_main_caption(std::string_view text) = 0;
  // The text of the main window's menu item with the command id ("" when there is none).
  virtual std::string menu_item_text(int id) const {
    (void)id;
    return {};
  }
  virtual bool get_main_placement(WindowPlacement* out) const = 0;
  virtual void set_main_placement(const WindowPlacement& placement) = 0;
  // Sends the main frame its save-and-close message (File > Exit after its question).
  virtual void save_and_close_main() = 0;
  // Ends the program at once (a start that cannot go on); nothing more is written.
  virtual void end_program(int code) = 0;

  // The main frame's dialog-bar combo boxes; null when there is no main frame.
  virtual ComboBox* tool_combo() = 0;
  virtual ComboBox* operation_combo() = 0;

  // The active view of the main frame's active child frame; null when none.
  virtual DocView* active_view() = 0;
  // A new child frame with a CAM view on the document, initially updated, shown when
  // visible; returns the view, or null when it cannot be made.
  virtual DocView* open_new_cam_window(Document* doc, bool visible) = 0;
};

// The host of the running program (or of a test); null before one is set. Dialogs and the
// accessors of the current document reach the window system through it.
AppHost* app_host();
void set_app_host(AppHost* host);

// --- the wait-cursor scope ------------------------------------------------------------------------
class WaitCursor {
 public:
  explicit WaitCursor(AppHost* host) : host_(host) {
    if (host_) host_->begin_wait_cursor();
  }
  ~WaitCursor() {
    if (host_) host_->end_wait_cursor();
  }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  AppHost* host_;
};

}  // namespace platform
