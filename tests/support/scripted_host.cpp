// The scripted application host and the recording view.
#include "tests/support/scripted_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/dialog.h"

namespace testhost {

namespace fs = std::filesystem;

// --- RecordingView --------------------------------------------------------------------------------

void RecordingView::on_update(platform::DocView*, int hint, void*) { hints.push_back(hint); }

// Every message gets 0 as its answer, whatever it asks, so a test can only look at what was sent.
intptr_t RecordingView::on_message(unsigned msg, uintptr_t w, intptr_t l) {
  messages.push_back({msg, w, l});
  return 0;
}

void RecordingView::close_frame() {
  // Counted before the document is asked, so a refused close still raises close_requests while
  // closed stays false.
  ++close_requests;
  platform::Document* doc = document();
  // A view that belongs to no document stops here too and is never marked closed.
  if (!doc || !doc->can_close_frame(this)) return;
  closed = true;
  doc->remove_view(this);
}

// --- ScriptedCombo ----------------------------------------------------------------------------------

void ScriptedCombo::reset() {
  rows.clear();
  // A row number kept from the old list would point at a row that is gone.
  current_row = -1;
  ++resets;
}

int ScriptedCombo::add_string(std::string_view text, intptr_t data) {
  rows.emplace_back(std::string(text), data);
  return count() - 1;
}

std::string ScriptedCombo::text(int row) const {
  // Any row outside the list, the -1 of an empty selection included, reads as an empty text.
  return row >= 0 && row < count() ? rows[static_cast<size_t>(row)].first : std::string();
}

intptr_t ScriptedCombo::item_data(int row) const {
  return row >= 0 && row < count() ? rows[static_cast<size_t>(row)].second : -1;
}

int ScriptedCombo::find_exact(std::string_view text) const {
  // Folds only A to Z and leaves other bytes as they are, so the comparison does not depend on the
  // locale.
  auto lower = [](std::string_view s) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  };
  // The whole text has to match, not just its beginning; among equal rows the lowest one wins.
  for (int i = 0; i < count(); ++i)
    if (lower(rows[static_cast<size_t>(i)].first) == lower(text)) return i;
  return -1;
}

std::vector<std::string> ScriptedCombo::texts() const {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.first);
  return out;
}

bool MemoryClipboard::read(const std::string& format, std::vector<uint8_t>* bytes) {
  auto it = formats.find(format);
  if (it == formats.end()) return false;
  *bytes = it->second;
  return true;
}

// --- ScriptedHost ----------------------------------------------------------------------------------

ScriptedHost::ScriptedHost() {
  // mkdtemp writes the final name over the six X characters, so it needs a buffer of its own, and
  // root_ can be taken only afterwards.
  std::string tmpl = (fs::temp_directory_path() / "mc_host_XXXXXX").string();
  if (!mkdtemp(tmpl.data())) ADD_FAILURE() << "cannot make the host's folder";
  root_ = tmpl;
  for (const char* sub : {"program", "documents", "data"}) fs::create_directories(fs::path(root_) / sub);
}

ScriptedHost::~ScriptedHost() {
  // These are EXPECT checks because the ASSERT macros return from the function, which a destructor
  // does not allow.
  EXPECT_EQ(pending_answers(), 0u) << "scripted answers left unused";
  EXPECT_EQ(wait_depth, 0) << "wait cursor left on";
  // With an error code a failed removal is ignored instead of throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(root_, ec);
}

size_t ScriptedHost::pending_answers() const {
  // Each kind of question has its own queue, so answers keep their order within a kind but not
  // between kinds.
  return box_answers_.size() + file_answers_.size() + exit_answers_.size() + dialog_answers_.size();
}

std::string ScriptedHost::absolute(const std::string& path) const {
  // Only a leading slash makes a path absolute: "notes.txt" becomes root_ + "/notes.txt".
  return !path.empty() && path[0] == '/' ? path : root_ + "/" + path;
}

void ScriptedHost::write_file(const std::string& path, std::string_view text) const {
  fs::path p = absolute(path);
  // The stream creates the file but not its folders, so these come first.
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string ScriptedHost::read_file(const std::string& path) const {
  // A file that cannot be opened reads as an empty string, the same as an empty file.
  std::ifstream in(absolute(path), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void ScriptedHost::write_profile(std::string_view text) const {
  // Keys at the start of text still fall under [Settings], until text opens a section of its own.
  write_file(profile_path(), "[Settings]\nVersion=200\n" + std::string(text));
}

int ScriptedHost::message_box(std::string_view text, std::string_view caption, platform::MbIcon icon,
                              platform::MbButtons buttons) {
  boxes.push_back({std::string(text), std::string(caption), icon, buttons});
  // A box with only an OK button is recorded but takes no answer from the queue.
  if (buttons == platform::MbButtons::ok) return platform::MB_OK_RESULT;
  if (box_answers_.empty()) {
    ADD_FAILURE() << "unscripted question: \"" << text << "\"";
    // The failure does not stop the test, so the caller still needs a result its buttons can give:
    // No where there is no Cancel.
    return buttons == platform::MbButtons::yes_no ? platform::MB_NO_RESULT : platform::MB_CANCEL_RESULT;
  }
  int r = box_answers_.front();
  box_answers_.pop_front();
  return r;
}

void ScriptedHost::begin_wait_cursor() {
  ++wait_begins;
  // The depth is raised before it is compared: begin, begin, end leaves a depth of 1, a maximum of
  // 2 and 2 begins.
  max_wait_depth = std::max(max_wait_depth, ++wait_depth);
}

void ScriptedHost::end_wait_cursor() {
  if (wait_depth == 0) ADD_FAILURE() << "wait cursor ended more often than begun";
  else --wait_depth;
}

bool ScriptedHost::prompt_file(const platform::FileDialogRequest& request, std::string* path) {
  file_requests.push_back(request);
  if (file_answers_.empty()) {
    ADD_FAILURE() << "unscripted file dialog: \"" << request.title << "\"";
    return false;
  }
  std::optional<std::string> answer = file_answers_.front();
  file_answers_.pop_front();
  // A scripted cancel leaves the caller's path untouched.
  if (!answer) return false;
  *path = *answer;
  return true;
}

bool ScriptedHost::ask_on_exit(platform::AskOnExitRequest* request) {
  // The copy is taken before the callback may change the request, so exit_requests holds what was
  // asked, not what was answered.
  exit_requests.push_back(*request);
  if (exit_answers_.empty()) {
    ADD_FAILURE() << "unscripted \"Close Current Session\" question";
    return false;
  }
  // The callback leaves the queue before it runs, so a question raised from inside it meets the
  // next answer.
  auto fn = std::move(exit_answers_.front());
  exit_answers_.pop_front();
  return fn(request);
}

void ScriptedHost::drive_dialog(std::function<void(platform::Dialog*)> drive) {
  // The whole run is queued as one ordinary dialog answer and happens only when run_modal takes
  // it.
  answer_dialog([drive = std::move(drive)](platform::Dialog* d) {
    d->create();
    d->shown();
    // Creating or showing the dialog may already end it; there is then nothing left to drive.
    if (!d->ended()) drive(d);
    if (!d->ended()) {
      ADD_FAILURE() << "dialog " << d->dialog_id() << " left running";
      d->EndDialog(platform::IDCANCEL);
    }
    d->destroyed();
    return d->result();
  });
}

int ScriptedHost::run_modal(platform::Dialog* dialog) {
  // Only the pointer is kept, which does not prolong the dialog's life after the call.
  dialogs.push_back(dialog);
  if (dialog_answers_.empty()) {
    ADD_FAILURE() << "unscripted modal dialog";
    return 2;
  }
  auto fn = std::move(dialog_answers_.front());
  dialog_answers_.pop_front();
  return fn(dialog);
}

bool ScriptedHost::get_main_placement(platform::WindowPlacement* out) const {
  if (!placement_) return false;
  *out = *placement_;
  return true;
}

platform::DocView* ScriptedHost::open_new_cam_window(platform::Document* doc, bool visible) {
  auto view = std::make_unique<RecordingView>(platform::VIEW_CAM);
  view->visible = visible;
  doc->add_view(view.get());
  // active stays valid after the move below, because moving the unique_ptr into opened_views does
  // not move the view itself.
  active = view.get();
  opened_views.push_back(std::move(view));
  return active;
}

void ScriptedHost::update_menu(platform::Menu& menu, platform::Document* doc) {
  // The chain is built whenever the router asks for it, so it follows the view that is active at
  // that moment.
  platform::CommandRouter router([this, doc] {
    std::vector<platform::CommandTarget*> chain;
    if (active) chain.push_back(active);
    chain.push_back(doc);
    return chain;
  });
  router.update_menu(menu);
}

}  // namespace testhost
