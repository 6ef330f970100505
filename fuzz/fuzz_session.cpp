// Feeds arbitrary bytes to the session reader, from memory and through a file, into a job
// document on a host that opens session views. Both reads must give the same job; a job
// read (whole or in part) must be written again, what it writes must read back whole, and
// a job read from its own file must write that file again.
//
// Large-input mode (large_input.h): the recipe's first byte chooses what grows, the next
// four patch the grown file, the rest is a session read into a document. Bit 0: the store
// grows to 32767 stored entities (with bit 2 to 32768, which the save must refuse and say
// why); bit 1: the first tool path's first list grows past 32767 motions (by the next
// byte), which the writer splits. The grown file must read back whole and write the same
// bytes again; with two of its bytes replaced, what it reads must be written again.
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

#include "document/entity_kinds.h"
#include "document/quenvar_doc.h"
#include "document/session.h"
#include "document/session_views.h"
#include "large_input.h"
#include "machining/tp_data.h"
#include "machining/tp_entity.h"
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

// The checks on the bytes of one file.
void check_file(const uint8_t* data, size_t size) {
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
  if (!result) return;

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
}

constexpr int kCountMax = 32767;  // the format's largest count

// The first tool path of the store, made when there is none.
TP_PATH* first_path(CQuenvarDoc& doc) {
  if (ENTITY* e = es_next(&doc.m_Store, 0, ES_CLASS_TOOLPATHS, ES_ANY)) return static_cast<TP_PATH*>(e->data);
  TP_DATA tp;
  tp_data_init(&tp);
  TP_PATH* path = tp_path_new(tp_data_copy(&tp), tp_lists_new(), -1);
  ENTITY* e = ent_new(ENT_TOOLPATH, path);
  e->flags = ENT_VISIBLE;
  e->layer = 'A';
  check(es_add(&doc.m_Store, e) == 1, "cannot add a tool path");
  return path;
}

void grow_motions(CQuenvarDoc& doc, int motions, fuzz_large::Bytes& b) {
  TP_PATH* path = first_path(doc);
  if (!dml_first(path->lists)) tp_list_append(path->lists, tp_list_new());
  auto* list = static_cast<DML_LIST*>(dml_record(dml_first(path->lists)));
  for (int i = dml_count(list); i < motions; ++i) {
    auto* p = static_cast<PT3*>(geo_malloc(sizeof(PT3)));
    *p = PT3{b.next() * 0.01, b.next() * 0.01, -0.001 * i};
    tp_list_append(list, tpe_new(i % 7 ? TPE_LINEAR : TPE_RAPID, p));
  }
}

void grow_entities(CQuenvarDoc& doc, int entities, fuzz_large::Bytes& b) {
  for (int i = es_count_matching(&doc.m_Store, ES_CLASS_SESSION, ES_ANY); i < entities; ++i) {
    const PT3 p{b.next() + i * 0.001, static_cast<double>(b.next()), 0};
    ENTITY* e = ent_new(ENT_POINT, point_marker_new(&p, 0.5));
    e->flags = ENT_VISIBLE;
    check(es_add(&doc.m_Store, e) == 1, "cannot add a point");
  }
}

void large(const uint8_t* rest, size_t n) {
  if (n < 5) return;
  const uint8_t kind = rest[0];
  fuzz_large::Bytes b(rest + 5, n - 5);
  FuzzHost host(root());
  CQuenvarDoc doc(&host);
  SessionReport report;
  session_read_mem(&doc, rest + 5, n - 5, &report);
  if (kind & 2) grow_motions(doc, kCountMax + 1 + rest[1], b);
  if (kind & 1) grow_entities(doc, kind & 4 ? kCountMax + 1 : kCountMax, b);
  std::string bytes;
  const int written = session_write_mem(&doc, &bytes, &report);
  if ((kind & 5) == 5) {
    check(written == SESSION_UNSTORABLE && report.message.find("32767") != std::string::npos,
          "a job of too many entities is not refused");
    return;
  }
  check(written == SESSION_OK, report.message.c_str());
  // Fewer rounds than check_file: a grown file is large.
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  int result = 0, damaged = 1;
  const std::string again = read_and_write(p, bytes.size(), nullptr, &result, &damaged);
  check(result == 1 && !damaged, "a grown job does not read back");
  int again_result = 0;
  check(read_and_write(reinterpret_cast<const uint8_t*>(again.data()), again.size(), nullptr, &again_result,
                       &damaged) == again,
        "a grown job read from its own file writes other bytes");
  const size_t at = (rest[1] | rest[2] << 8 | static_cast<size_t>(rest[3]) << 16) % bytes.size();
  bytes[at] = static_cast<char>(rest[4]);
  bytes[(at + 1) % bytes.size()] ^= static_cast<char>(rest[3]);
  read_and_write(p, bytes.size(), nullptr, &result, &damaged);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* rest;
  size_t n;
  if (fuzz_large::recipe(data, size, &rest, &n))
    large(rest, n);
  else
    check_file(data, size);
  return 0;
}
