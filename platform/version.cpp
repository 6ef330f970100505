// The compiled-in file version.
#include "platform/version.h"

#include <limits.h>
#include <stdlib.h>

#include "platform/user_folders.h"

#ifndef MC_FILE_VERSION
#define MC_FILE_VERSION ""
#endif

namespace platform {

namespace {
// Resolves symbolic links and relative parts, so two spellings of one file compare equal; empty
// when the path cannot be resolved.
std::string real_path(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}
}  // namespace

const char* program_file_version() { return MC_FILE_VERSION; }

int32_t GetFileVersionString(const std::string& module_path, std::string* out) {
  out->clear();
  const std::string self = real_path(exe_path());
  // The empty test matters: two paths that both fail to resolve would otherwise compare equal.
  if (self.empty() || *program_file_version() == '\0' || real_path(module_path) != self) return E_INVALIDARG;
  *out = program_file_version();
  return 0;
}

}  // namespace platform
