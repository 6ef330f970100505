// Files the user running the tests may not replace, also when the tests run as root.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace testfiles {

// While it lives, path is a file with a write permission bit that the user may not write:
// as root the real user becomes nobody (access() goes by the real user); otherwise the
// owner loses write permission and the group keeps it.
class Unwritable {
 public:
  explicit Unwritable(const std::string& path) {
    if (::geteuid() == 0)
      dropped_ = ::setresuid(65534, static_cast<uid_t>(-1), static_cast<uid_t>(-1)) == 0;
    else
      ::chmod(path.c_str(), 0464);
  }
  ~Unwritable() {
    if (dropped_) (void)::setresuid(0, static_cast<uid_t>(-1), static_cast<uid_t>(-1));
  }
  Unwritable(const Unwritable&) = delete;
  Unwritable& operator=(const Unwritable&) = delete;

 private:
  bool dropped_ = false;
};

}  // namespace testfiles
