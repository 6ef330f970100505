// Atomic file replacement: every file the program writes goes through here.
//
// The new content goes to a temporary file beside the target; every write is checked; commit()
// flushes, syncs the data to disk, closes and renames over the target, so the target is either
// the old file or the complete new one. An existing target's permission bits are kept; a new
// file gets 0666 less the umask. abandon() (or destruction without commit) removes the
// temporary file and leaves the target untouched.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file for target. False (with error() set) when it cannot.
  bool open(const std::string& target);
  bool is_open() const { return fd_ >= 0; }

  // Appends bytes. False once any write has failed; later writes are ignored.
  bool write(const void* data, size_t size);
  bool write(std::string_view text) { return write(text.data(), text.size()); }

  // Flush, fsync, close, rename. False when any step (or an earlier write) failed; the
  // temporary file is then removed and the target left as it was.
  bool commit();
  // Drops everything written; the target is left as it was.
  void abandon();

  bool failed() const { return failed_; }
  // What went wrong, for messages ("" when nothing did).
  const std::string& error() const { return error_; }
  const std::string& target() const { return target_; }
  const std::string& temp_path() const { return temp_; }

 private:
  bool flush_buffer();
  void fail(const char* what);

  int fd_ = -1;
  bool failed_ = false;
  std::string target_;
  std::string temp_;
  std::string buf_;
  std::string error_;
};

// Writes text as the whole new content of path. False on any failure (path untouched).
bool atomic_write_file(const std::string& path, std::string_view text, std::string* error = nullptr);

// Test hook: a full disk. When bytes >= 0, the write to disk that would take the bytes
// written by all AtomicFiles past that many more fails with ENOSPC after writing the part
// that fits, and the hook switches itself off. -1 (the default) switches it off.
void atomic_file_fail_after(long long bytes);

}  // namespace platform
