// The scripted application host of the window-side tests: an AppHost that records every call
// (message boxes, status texts, captions, file dialog requests, recent files, combo contents,
// wait-cursor nesting, the exit question, dialogs) and answers every modal question from a
// script queue. A question without a scripted answer fails the test with its text; an answer
// left over when the host goes fails it too.
//
// The host gives each test its own folders (program, documents, data) under a fresh
// temporary folder, removed at the end, with the profile at data/Dorv.ini.
//
// RecordingView is a DocView that records the hints and private messages it receives; the
// host opens one for open_new_cam_window and keeps it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app_host.h"
#include "platform/commands.h"
#include "platform/doc_view.h"

namespace testhost {

struct MessageBoxCall {
  std::string text;
  std::string caption;
  platform::MbIcon icon;
  platform::MbButtons buttons;
};

struct ViewMessage {
  unsigned msg;
  uintptr_t w;
  intptr_t l;
};

// A DocView that records what its document tells it.
class RecordingView : public platform::DocView {
 public:
  explicit RecordingView(int kind = platform::VIEW_CAM) : kind_(kind) {}

  int view_kind() const override { return kind_; }
  void on_update(platform::DocView* sender, int hint, void* extra) override;
  intptr_t on_message(unsigned msg, uintptr_t w, intptr_t l) override;
  // Closes (leaves the document) when the document lets the frame close.
  void close_frame() override;
  void update_frame_title() override { ++title_updates; }

  std::vector<int> hints;
  std::vector<ViewMessage> messages;
  int close_requests = 0;
  int title_updates = 0;
  bool closed = false;
  bool visible = true;

 private:
  int kind_;
};

// A dialog-bar combo box in memory.
class ScriptedCombo : public platform::ComboBox {
 public:
  void reset() override;
  int add_string(std::string_view text, intptr_t data) override;
  int count() const override { return static_cast<int>(rows.size()); }
  std::string text(int row) const override;
  intptr_t item_data(int row) const override;
  int find_exact(std::string_view text) const override;
  int current() const override { return current_row; }
  void set_current(int row) override { current_row = row >= 0 && row < count() ? row : -1; }
  void repaint() override { ++repaints; }
  bool dropped_down() const override { return dropped; }

  std::vector<std::string> texts() const;

  std::vector<std::pair<std::string, intptr_t>> rows;
  int current_row = -1;
  bool dropped = false;  // the list is open
  int resets = 0;
  int repaints = 0;
};

// An in-memory clipboard.
class MemoryClipboard : public platform::Clipboard {
 public:
  bool has_format(const std::string& format) override { return formats.count(format) != 0; }
  bool read(const std::string& format, std::vector<uint8_t>* bytes) override;

  std::map<std::string, std::vector<uint8_t>> formats;
};

class ScriptedHost : public platform::AppHost {
 public:
  ScriptedHost();
  ~ScriptedHost() override;
  ScriptedHost(const ScriptedHost&) = delete;
  ScriptedHost& operator=(const ScriptedHost&) = delete;

  // --- the script ---------------------------------------------------------------------------
  // The next question box (any box with more than an OK button) ends with this button.
  void answer_box(int result) { box_answers_.push_back(result); }
  // The next file dialog is confirmed with this path, or cancelled (nullopt).
  void answer_file(std::optional<std::string> path) { file_answers_.push_back(std::move(path)); }
  // The next "Close Current Session" question: the callback may change the request's
  // checked boxes and returns false for Cancel.
  void answer_exit(std::function<bool(platform::AskOnExitRequest*)> fn) { exit_answers_.push_back(std::move(fn)); }
  // The next modal dialog: the callback may drive it and returns the end code.
  void answer_dialog(std::function<int(platform::Dialog*)> fn) { dialog_answers_.push_back(std::move(fn)); }
  // The next modal dialog runs without a window as the window side runs it: created
  // (OnInitDialog) and shown, then driven by the callback, which must end it (a dialog left
  // running fails the test and ends with IDCANCEL), then destroyed; its end code is returned.
  void drive_dialog(std::function<void(platform::Dialog*)> drive);
  // Answers not used yet.
  size_t pending_answers() const;

  // --- folders and files ------------------------------------------------------------------------
  const std::string& root() const { return root_; }
  // Writes a file (folders made as needed); path relative to the root unless absolute.
  void write_file(const std::string& path, std::string_view text) const;
  std::string read_file(const std::string& path) const;
  // The profile with [Settings] Version=200 followed by text.
  void write_profile(std::string_view text = "") const;

  // --- the host -----------------------------------------------------------------------------------
  std::string program_folder() const override { return root_ + "/program/"; }
  std::string documents_folder() const override { return root_ + "/documents/"; }
  std::string data_folder() const override { return root_ + "/data/"; }
  std::string profile_path() const override { return root_ + "/data/Dorv.ini"; }
  bool is_legacy_system() const override { return legacy_system; }
  int message_box(std::string_view text, std::string_view caption, platform::MbIcon icon,
                  platform::MbButtons buttons) override;
  void set_status_text(std::string_view text) override { status_texts.emplace_back(text); }
  void begin_wait_cursor() override;
  void end_wait_cursor() override;
  bool prompt_file(const platform::FileDialogRequest& request, std::string* path) override;
  bool ask_on_exit(platform::AskOnExitRequest* request) override;
  int run_modal(platform::Dialog* dialog) override;
  void show_help() override { ++help_requests; }
  platform::Clipboard* clipboard() override { return &clip; }
  void add_recent_file(const std::string& path) override { recent_files.push_back(path); }
  bool has_main_window() const override { return main_window; }
  void set_main_caption(std::string_view text) override { captions.emplace_back(text); }
  std::string menu_item_text(int id) const override { return menu_bar.text_of(id); }
  bool get_main_placement(platform::WindowPlacement* out) const override;
  void set_main_placement(const platform::WindowPlacement& placement) override { placement_ = placement; }
  void save_and_close_main() override { ++save_and_close_requests; }
  void end_program(int code) override { end_program_codes.push_back(code); }
  platform::ComboBox* tool_combo() override { return main_window ? &tool : nullptr; }
  platform::ComboBox* operation_combo() override { return main_window ? &operation : nullptr; }
  platform::DocView* active_view() override { return active; }
  platform::DocView* open_new_cam_window(platform::Document* doc, bool visible) override;

  // Runs the update pass of the menu through the chain (active view, then the document).
  void update_menu(platform::Menu& menu, platform::Document* doc);

  // --- what was recorded -------------------------------------------------------------------------
  std::vector<MessageBoxCall> boxes;
  std::vector<std::string> status_texts;
  std::vector<std::string> captions;
  std::vector<platform::FileDialogRequest> file_requests;
  std::vector<std::string> recent_files;
  std::vector<platform::AskOnExitRequest> exit_requests;
  std::vector<platform::Dialog*> dialogs;
  std::vector<int> end_program_codes;
  int save_and_close_requests = 0;
  int help_requests = 0;
  int wait_depth = 0;
  int max_wait_depth = 0;
  int wait_begins = 0;
  ScriptedCombo tool;
  ScriptedCombo operation;
  MemoryClipboard clip;
  platform::Menu menu_bar;
  std::vector<std::unique_ptr<RecordingView>> opened_views;
  platform::DocView* active = nullptr;
  bool main_window = true;
  bool legacy_system = false;

 private:
  std::string absolute(const std::string& path) const;

  std::string root_;
  std::deque<int> box_answers_;
  std::deque<std::optional<std::string>> file_answers_;
  std::deque<std::function<bool(platform::AskOnExitRequest*)>> exit_answers_;
  std::deque<std::function<int(platform::Dialog*)>> dialog_answers_;
  std::optional<platform::WindowPlacement> placement_;
};

}  // namespace testhost
