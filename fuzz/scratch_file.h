// A scratch file per process for the targets that read through a path: each input is
// written to it, so that the whole-file readers see the bytes as a user's file.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz_scratch {

// A new empty file in /tmp named after tag, removed when the process ends.
inline std::string make(const char* tag) {
  std::string name = std::string("/tmp/") + tag + "_XXXXXX";
  int fd = mkstemp(name.data());
  if (fd < 0) std::abort();
  close(fd);
  return name;
}

inline void write(const std::string& path, const void* data, size_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
  if (fd < 0) std::abort();
  const auto* p = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, p + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  close(fd);
}

// The scratch path of the process (made on first use).
inline const std::string& path(int which = 0) {
  static std::string paths[2];
  static const bool once = [] {
    paths[0] = make("fuzz_scratch");
    paths[1] = make("fuzz_scratch");
    std::atexit([] {
      std::remove(paths[0].c_str());
      std::remove(paths[1].c_str());
    });
    return true;
  }();
  (void)once;
  return paths[which & 1];
}

}  // namespace fuzz_scratch
