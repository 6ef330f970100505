// Feeds arbitrary bytes to the session reader, from memory and through a file, into a job
// document on a host that opens session views. Both reads must give the same job; a job
// read (whole or in part) must be written again, what it writes must read back whole, and
// a job read from its own file must write that file again.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "document/quenvar_doc.h"
#include "document/session.h"
#include "document/session_views.h"
#include "platform/app_host.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_session: %s\n", what);
  std::abort();
}

// A CAM view that keeps the record it was given.
class FuzzView : public platform::DocView, public SessionCamView {
 public:
  int view_kind() const override { return platform::VIEW_CAM; }
  void on_update(platform::DocView*, int, void*) override {}
  void close_frame() override {
    if (document() && document()->can_close_frame(this)) document()->remove_view(this);
  }
  bool save_session_view(SESSION_VIEW* out) const override {
    *out = state;
    return true;
  }
  bool restore_session_view(const SESSION_VIEW& v) override {
    state = v;
    return true;
  }
  void activate_session_frame() override {}

  SESSION_VIEW state;
};

// Answers every question with its first button and shows nothing.
class FuzzHost : public platform::AppHost {
 public:
  explicit FuzzHost(const std::string& root) : root_(root) {}
  std::string program_folder() const override { return root_ + "/"; }
  std::string documents_folder() const override { return root_ + "/"; }
  std::string data_folder() const override { return root_ + "/"; }
  std::string profile_path() const override { return root_ + "/Dorv.ini"; }
  int message_box(std::string_view, std::string_view, platform::MbIcon, platform::MbButtons b) override {
    return b == platform::MbButtons::ok || b == platform::MbButtons::ok_cancel ? platform::MB_OK_RESULT
                                                                               : platform::MB_YES_RESULT;
  }
  void set_status_text(std::string_view) override {}
  void begin_wait_cursor() override {}
  void end_wait_cursor() override {}
  bool prompt_file(const platform::FileDialogRequest&, std::string*) override { return false; }
  bool ask_on_exit(platform::AskOnExitRequest*) override { return true; }
  int run_modal(platform::Dialog*) override { return 2; }
  platform::Clipboard* clipboard() override { return nullptr; }
  void add_recent_file(const std::string&) override {}
  bool has_main_window() const override { return true; }
  void set_main_caption(std::string_view) override {}
  bool get_main_placement(platform::WindowPlacement* out) const override {
    *out = placement_;
    return true;
  }
  void set_main_placement(const platform::WindowPlacement& p) override { placement_ = p; }
  void save_and_close_main() override {}
  void end_program(int) override {}
  platform::ComboBox* tool_combo() override { return nullptr; }
  platform::ComboBox* operation_combo() override { return nullptr; }
  platform::DocView* active_view() override { return nullptr; }
  platform::DocView* open_new_cam_window(platform::Document* doc, bool) override {
    views_.push_back(std::make_unique<FuzzView>());
    doc->add_view(views_.back().get());
    return views_.back().get();
  }

 private:
  std::string root_;
  platform::WindowPlacement placement_;
  std::vector<std::unique_ptr<FuzzView>> views_;
};

// One folder per process with the profile the documents start from, removed at exit.
struct Folder {
  std::string path;
  Folder() {
    path = (std::filesystem::temp_directory_path() / ("fuzz_session_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(path);
    std::ofstream(path + "/Dorv.ini") << "[Settings]\nVersion=200\n";
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

const std::string& root() {
  static const Folder folder;
  return folder.path;
}

// What a document writes after reading the bytes (through a file when path is given).
std::string read_and_write(const uint8_t* data, size_t size, const char* path, int* result, int* damaged) {
  FuzzHost host(root());
  CQuenvarDoc doc(&host);
  SessionReport report;
  *result = path ? session_read(&doc, path, &report) : session_read_mem(&doc, data, size, &report);
  *damaged = report.damaged;
  std::string out;
  check(session_write_mem(&doc, &out, &report) == SESSION_OK, report.message.c_str());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int result = 0, damaged = 0;
  const std::string from_memory = read_and_write(data, size, nullptr, &result, &damaged);

  const std::string file = root() + "/input.qzs";
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  int file_result = 0, file_damaged = 0;
  const std::string from_file = read_and_write(nullptr, 0, file.c_str(), &file_result, &file_damaged);
  check(file_result == result && file_damaged == damaged && from_file == from_memory,
        "the file and the memory give different jobs");
  if (!result) return 0;

  // What was written reads back whole; once a written job is read, it writes the same bytes
  // again (the first read may still add the stock to the recent sizes).
  int again = 0, again_damaged = 1;
  const std::string second = read_and_write(reinterpret_cast<const uint8_t*>(from_memory.data()),
                                            from_memory.size(), nullptr, &again, &again_damaged);
  check(again == 1 && !again_damaged, "what was written does not read back");
  const std::string third = read_and_write(reinterpret_cast<const uint8_t*>(second.data()), second.size(),
                                           nullptr, &again, &again_damaged);
  check(again == 1 && !again_damaged, "what was written does not read back");
  check(third == second, "a job read from its own file writes other bytes");
  return 0;
}
