// Atomic file replacement: every file the program writes goes through here.
//
// open() follows a symbolic link to the file it names (the link stays a link) and refuses
// a file that must not be replaced: one with no write permission bit at all (whoever runs
// the program) and one the user may not write. The new content goes to a temporary file
// beside that file, locked while it is written; every write is checked; commit() flushes,
// syncs the data to disk, closes and renames over the file, so it is either the old file
// or the complete new one. An existing file's permission bits are kept, and its owner and
// group where the user may set them; a new file gets 0666 less the umask. abandon() (or
// destruction without commit) removes the temporary file and leaves the target untouched.
//
// Temporary files are named ".<name>.<16 hex digits>.tmp" (the name cut to fit). A save
// killed part way leaves one behind; the next open() of the same target removes every such
// file of that name that no writer holds locked.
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

  // Creates the temporary file for target. False (with error() set, naming the file) when
  // the target must not or cannot be replaced.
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
  // The file replaced: the target, or the file its links lead to.
  const std::string& resolved() const { return resolved_; }
  const std::string& temp_path() const { return temp_; }

 private:
  bool flush_buffer();
  void fail(const char* what);
  bool refuse(const std::string& why);
  std::string named() const;

  int fd_ = -1;
  bool failed_ = false;
  int target_mode_ = -1;  // the replaced file's permission bits, -1 for a new file
  long long target_uid_ = -1, target_gid_ = -1;
  std::string target_;
  std::string resolved_;
  std::string temp_;
  std::string buf_;
  std::string error_;
};

// Writes text as the whole new content of path. False on any failure (path untouched).
bool atomic_write_file(const std::string& path, std::string_view text, std::string* error = nullptr);

// The file a path names once its symbolic links are followed (the path itself when it is
// none or names nothing yet). False with *error set for a loop or a link that cannot be read.
bool resolve_links(const std::string& path, std::string* out, std::string* error = nullptr);

// Test hook: a full disk. When bytes >= 0, the write to disk that would take the bytes
// written by all AtomicFiles past that many more fails with ENOSPC after writing the part
// that fits, and the hook switches itself off. -1 (the default) switches it off.
void atomic_file_fail_after(long long bytes);

}  // namespace platform
