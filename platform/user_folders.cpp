// Program and user folders: executable, home, XDG documents and data home.
#include "platform/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/file_ops.h"

namespace platform {

namespace {

// Finds the program's and the user's folders from the process link, environment variables, the
// password database and the user-dirs file. Folder results end in a slash, and an empty string
// means not found, so with_slash() leaves empty input empty rather than turning it into the root.
// Callers can thus append a file name directly once they have checked for empty.
std::string with_slash(std::string s) {
  if (!s.empty() && s.back() != '/') s += '/';
  return s;
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

std::string exe_path() {
  std::vector<char> buf(4096);
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  // readlink() cuts a long path silently and adds no terminator, so a completely filled buffer is
  // treated as a failure.
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return {};
  return std::string(buf.data(), static_cast<size_t>(n));
}

std::string exe_folder() {
  const std::string p = exe_path();
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

std::string home_folder() {
  std::string h = env("HOME");
  // HOME wins when set; the password entry is consulted only for an unset or empty one.
  if (h.empty()) {
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) h = pw->pw_dir;
  }
  return with_slash(h);
}

// Parses lines of the form NAME="path", where the last valid one wins. With home "/home/u/", the
// value "$HOME/Docs" yields "/home/u/Docs/".
std::string xdg_user_dir_from(std::string_view text, std::string_view name, std::string_view home) {
  std::string found;
  // Left in place, the mark would keep a name on the first line from matching.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte-order mark
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.size() <= name.size() || line.substr(0, name.size()) != name) continue;
    line.remove_prefix(name.size());
    // The equals sign must follow at once, which also rejects longer names that merely begin with
    // the wanted one.
    if (line.size() < 3 || line[0] != '=' || line[1] != '"') continue;
    size_t close = line.find('"', 2);
    if (close == std::string_view::npos) continue;
    std::string_view path = line.substr(2, close - 2);
    std::string p;
    // The sixth character is checked so that "$HOMER/x" is not expanded.
    if (path.substr(0, 5) == "$HOME" && (path.size() == 5 || path[5] == '/')) {
      std::string h(home);
      while (!h.empty() && h.back() == '/') h.pop_back();
      p = h + std::string(path.substr(5));
    } else if (!path.empty() && path[0] == '/') {
      p = path;
    } else {
      // Other relative values are skipped, leaving an earlier match in force.
      continue;
    }
    found = p;
  }
  return with_slash(found);
}

std::string user_documents_dir() {
  const std::string home = home_folder();
  std::string config = env("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as if unset.
  if (config.empty() || config[0] != '/') config = home.empty() ? std::string() : home + ".config";
  if (!config.empty()) {
    std::string text;
    if (read_file(with_slash(config) + "user-dirs.dirs", 1 << 20, &text) == READ_OK) {
      std::string d = xdg_user_dir_from(text, "XDG_DOCUMENTS_DIR", home);
      if (!d.empty()) return d;
    }
  }
  // Reached when the file cannot be read or names no usable folder; the environment comes next,
  // then "Documents/" under home.
  std::string e = env("XDG_DOCUMENTS_DIR");
  if (!e.empty() && e[0] == '/') return with_slash(e);
  return home.empty() ? std::string() : home + "Documents/";
}

std::string user_data_home() {
  std::string d = env("XDG_DATA_HOME");
  // Only an absolute value is accepted; otherwise the default under home applies, or an empty
  // result without a home.
  if (!d.empty() && d[0] == '/') return with_slash(d);
  const std::string home = home_folder();
  return home.empty() ? std::string() : home + ".local/share/";
}

}  // namespace platform
