// The per-user data folders and their set-up from the installation's master copy.
//
// init_user_data, call flow: the two per-user folders current (both present, the per-user
// stamp not older than the installation's and not in the future)? then nothing; otherwise the
// master copy's Documents/ and AppData/ trees are copied in (folders made as needed) and the
// per-user stamp is written once everything arrived.
#include "ui/app/user_data.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <string_view>

#include "platform/app_host.h"
#include "platform/file_ops.h"
#include "platform/profile.h"
#include "platform/user_folders.h"

namespace {

// Works out where the per-user folders and the installation's master copy lie, reads and writes
// the time stamps that date them, and copies trees from the master into the user's folders.
// init_user_data drives the rest: it builds the three paths, weighs the stamps against the clock,
// copies, and stamps last. Paths are joined by plain concatenation, so the folder texts handed
// between these functions end with '/'. Messages go out through the application host, while the
// outcome travels separately in the return values.
constexpr char kMaker[] = "Kestrovan/";
constexpr char kTimeSection[] = "Time";
constexpr int kMaxTreeDepth = 32;  // a link cycle in a master tree ends here

// Without an application host the message is dropped, so a caller must also pass the failure on
// through its return value.
void show(std::string_view text, platform::MbIcon icon) {
  if (platform::AppHost* host = platform::app_host()) host->message_box(text, "", icon, platform::MbButtons::ok);
}

std::string with_slash(std::string s) {
  if (!s.empty() && s.back() != '/') s += '/';
  return s;
}

std::string init_error(const char* number) {
  return std::string("Error #") + number +
         ". Failure to initialize the application.\nThis is usually caused by installation problems.\n"
         "Please reinstall the software.";
}

// Wildcards '*' and '?' without regard to case; "*.*" matches every name.
bool matches(std::string_view name, std::string_view pattern) {
  // This pattern needs a case of its own: the loop below would demand a dot and so refuse a name
  // such as "README".
  if (pattern == "*.*") return true;
  // star holds the place of the last '*' met and mark the name position from which matching after
  // it was last tried. On a mismatch the '*' takes one more character and matching resumes behind
  // it. With "aab" and "*ab", the first 'a' matches, the second fails against 'b', so n goes back
  // to 1 and "ab" then matches to the end.
  size_t n = 0, p = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || std::tolower(static_cast<unsigned char>(pattern[p])) ==
                                  std::tolower(static_cast<unsigned char>(name[n])))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool make_reported(const std::string& folder) {
  int err = 0;
  if (platform::make_directory(folder, &err)) return true;
  show("Cannot create " + folder + ".\nError #" + std::to_string(err), platform::MbIcon::error);
  return false;
}

// The pattern is split at its last '/' into a folder and a name pattern. The name pattern filters
// the top level alone, since the recursion goes down with "*.*". dest must end with '/', because
// entry names are appended to it directly. A failure does not stop the copy: the other entries are
// still tried and the result turns false.
bool copy_tree(const std::string& pattern, const std::string& dest, int depth) {
  const size_t slash = pattern.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
  const std::string names = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  bool complete = platform::is_directory(dest) || make_reported(dest);
  // Reaching the limit counts as an incomplete copy, so init_user_data then writes no stamp.
  if (depth > kMaxTreeDepth) return false;
  for (const platform::DirEntry& e : platform::list_directory(folder.empty() ? "." : folder)) {
    if (!matches(e.name, names)) continue;
    if (e.is_dir) {
      const std::string sub = dest + e.name + "/";
      if (!platform::is_directory(sub) && !make_reported(sub)) {
        complete = false;
        continue;
      }
      // The recursive call stands left of &&, so the branch is copied even when an earlier entry
      // has already failed.
      complete = copy_tree(folder + e.name + "/*.*", sub, depth + 1) && complete;
    } else if (!platform::copy_file(folder + e.name, dest + e.name)) {
      complete = false;
    }
  }
  return complete;
}

// A stamp text as seconds: an optional sign and digits; 0 for anything else, for values out
// of range and for times without a calendar date of at most four-digit years.
long long parse_stamp(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  bool negative = false;
  // The sign is taken off by hand because std::from_chars accepts no leading '+'. A negative
  // number is refused further down.
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Only the leading digits count and text after them is ignored: "+1700000000 x" gives
  // 1700000000, while "x17" has no digits in front and gives 0.
  size_t end = 0;
  while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
  long long v = 0;
  if (end == 0 || negative || std::from_chars(s.data(), s.data() + end, v).ec != std::errc()) return 0;
  const std::time_t t = static_cast<std::time_t>(v);
  std::tm tm{};
  // gmtime_r returns null when the year does not fit its field, and tm_year counts from 1900,
  // hence the addition before the four-digit test.
  if (v <= 0 || !gmtime_r(&t, &tm) || tm.tm_year + 1900 > 9999) return 0;
  return v;
}

}  // namespace

// --- folders -------------------------------------------------------------------------------------
bool is_directory(const std::string& path) { return platform::is_directory(path); }

bool ensure_directory(const std::string& path) { return platform::make_directory(path); }

bool create_path(const std::string& path) { return platform::create_path(path); }

std::string get_exe_folder() { return platform::exe_folder(); }

namespace {
// The maker folder under a system folder; empty after the message when there is none.
std::string maker_folder(const std::string& system_folder, std::string_view message) {
  if (system_folder.empty()) {
    show(message, platform::MbIcon::exclamation);
    return {};
  }
  return with_slash(system_folder) + kMaker;
}
}  // namespace

std::string get_documents_root() {
  return maker_folder(platform::user_documents_dir(), "Cannot get Kestrovan Folder!");
}

std::string get_appdata_root() {
  return maker_folder(platform::user_data_home(), "Cannot get Kestrovan Data Folder!");
}

// The program folder's last level is replaced by "share/". For "/opt/q/bin" the slash is added,
// the search starts before that final slash and finds the one after "q", so the parent is
// "/opt/q/". A single relative level such as "bin/" has no earlier slash: rfind gives npos, adding
// 1 wraps to 0, the parent is empty and "bin/../" is used instead. "/" stays its own parent.
std::string common_app_folder_of(const std::string& program_folder, const std::string& app) {
  std::string base = with_slash(program_folder);
  // The share folder beside the program's folder (".../bin/" gives ".../share/").
  std::string parent = base.size() > 1 ? base.substr(0, base.rfind('/', base.size() - 2) + 1) : base;
  if (parent.empty()) parent = base + "../";
  return parent + "share/" + kMaker + app + "/";
}

std::string get_common_app_folder(const std::string& app) {
  const std::string exe = get_exe_folder();
  if (exe.empty()) {
    show("Cannot get Common Files Folder!", platform::MbIcon::exclamation);
    return {};
  }
  return common_app_folder_of(exe, app);
}

std::string get_user_doc_folder(const std::string& app) { return get_documents_root() + app + "/"; }

std::string get_user_data_folder(const std::string& app) { return get_appdata_root() + app + "/"; }

// --- install stamps -------------------------------------------------------------------------------
long long read_install_time(const std::string& folder, const char* name) {
  const platform::Profile stamp(folder + (name ? name : kInstallFile));
  return parse_stamp(stamp.get_string(kTimeSection, "lTime", ""));
}

long long install_time_of(std::string_view ini_text) {
  return parse_stamp(platform::IniText(ini_text).get_string(kTimeSection, "lTime", ""));
}

int write_install_time(const std::string& folder, long long time, const char* name) {
  const std::string path = folder + (name ? name : kInstallFile);
  // An earlier call left the file read-only, so the flag must be cleared before writing.
  if (platform::file_exists(path) && platform::is_read_only(path)) platform::set_read_only(path, false);
  platform::Profile stamp(path);
  // Only lTime decides the result, as it is the key read back. A failure to write sTime goes
  // unreported.
  if (!stamp.write_string(kTimeSection, "lTime", std::to_string(time))) return 0;
  const std::time_t t = static_cast<std::time_t>(time);
  char text[64];
  stamp.write_string(kTimeSection, "sTime", ctime_r(&t, text) ? text : "Invalid Value!");
  platform::set_read_only(path, true);
  return 1;
}

// --- copying ---------------------------------------------------------------------------------------
bool copy_folder_tree(const std::string& pattern, const std::string& dest) {
  return copy_tree(pattern, with_slash(dest), 0);
}

// --- the start-up set-up -----------------------------------------------------------------------------
int init_user_data(const std::string& app, const std::string& program_folder, int show_success, std::time_t now) {
  const std::string docs = get_user_doc_folder(app);
  const std::string data = get_user_data_folder(app);
  const std::string master = common_app_folder_of(program_folder, app);
  if (is_directory(docs) && is_directory(data)) {
    const long long installed = read_install_time(master);
    // The installation's stamp is required only when both user folders exist. A first set-up goes
    // straight to the copy without reading it.
    if (installed == 0 || installed > now) {
      show(init_error("0001"), platform::MbIcon::error);
      return -1;
    }
    const long long user = read_install_time(data);
    if (user != 0 && installed <= user && user <= now) return 0;
  }
  // Tested before any user folder is made, so a missing master copy leaves no empty folders
  // behind.
  if (!is_directory(master)) {
    show(init_error("0002"), platform::MbIcon::error);
    return -1;
  }
  if (!is_directory(docs) && !create_path(docs)) {
    show(init_error("0003"), platform::MbIcon::error);
    return -1;
  }
  bool complete = copy_folder_tree(master + "Documents/*.*", docs);
  if (!is_directory(data) && !create_path(data)) {
    show(init_error("0004"), platform::MbIcon::error);
    return -1;
  }
  // The copy stands left of &&, so the data folder is filled even when the documents were
  // incomplete.
  complete = copy_folder_tree(master + "AppData/*.*", data) && complete;
  // An incomplete copy gives 1 as well, without the success message, so the caller cannot tell it
  // from a complete one by the result.
  if (!complete) return 1;
  // The stamp is the time of this copy, not the installation's own. It goes into the data folder,
  // where the test above reads it, and must come after both copies because it marks them as
  // complete.
  if (!write_install_time(data, now)) {
    show(init_error("0005"), platform::MbIcon::error);
    return -1;
  }
  if (show_success) show("The initialization was finished successfully!", platform::MbIcon::information);
  return 1;
}
