// An application host without a window system, for the benchmarks, the fuzz targets and
// tools that run the document on its own: the folders it is given, message boxes counted
// and answered with their first button (No for Yes/No), no file dialog, no views, no main
// window.
#pragma once

#include <string>

#include "platform/app_host.h"

namespace platform {

class HeadlessHost : public AppHost {
 public:
  // root holds the folders documents/ and data/; the profile is data/Dorv.ini.
  explicit HeadlessHost(std::string root);

  std::string program_folder() const override { return root_ + "/"; }
  std::string documents_folder() const override { return root_ + "/documents/"; }
  std::string data_folder() const override { return root_ + "/data/"; }
  std::string profile_path() const override { return root_ + "/data/Dorv.ini"; }
  int message_box(std::string_view text, std::string_view caption, MbIcon icon, MbButtons buttons) override;
  void set_status_text(std::string_view) override {}
  void begin_wait_cursor() override {}
  void end_wait_cursor() override {}
  bool prompt_file(const FileDialogRequest&, std::string*) override { return false; }
  bool ask_on_exit(AskOnExitRequest*) override { return false; }
  int run_modal(Dialog*) override { return 2; }
  Clipboard* clipboard() override { return nullptr; }
  void add_recent_file(const std::string&) override {}
  bool has_main_window() const override { return false; }
  void set_main_caption(std::string_view) override {}
  bool get_main_placement(WindowPlacement*) const override { return false; }
  void set_main_placement(const WindowPlacement&) override {}
  void save_and_close_main() override {}
  void end_program(int code) override { exit_code = code; }
  ComboBox* tool_combo() override { return nullptr; }
  ComboBox* operation_combo() override { return nullptr; }
  DocView* active_view() override { return nullptr; }
  DocView* open_new_cam_window(Document*, bool) override { return nullptr; }

  int boxes = 0;       // message boxes shown
  int exit_code = -1;  // the code end_program was given, -1 when it was not called
  std::string last_box;

 private:
  std::string root_;
};

}  // namespace platform
