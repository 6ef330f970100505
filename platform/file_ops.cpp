// File helpers: whole-file reading, tests, folders, copying, read-only state, listings.
#include "platform/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/atomic_file.h"

namespace platform {

// Wraps POSIX file calls in small helpers that keep no state between calls, so a test's answer can
// be out of date by the time it is used. The two content readers, read_file and copy_file, take
// their descriptor from open_regular and must close it on every way out. The tests go through
// stat, which follows links, so a link counts as its target. create_path works one level at a time
// through make_directory, and copy_file hands its blocks to AtomicFile and reports success only
// after commit.
const char* read_file_result_text(int result) {
  switch (result) {
    case READ_OK:
      return nullptr;
    case READ_MISSING:
      return "The file does not exist.";
    case READ_FAILED:
      return "The file is not a regular file, cannot be read or is too large.";
    default:
      return "The file could not be read.";
  }
}

int open_regular(const char* path) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; the flag is cleared once the
  // file is known to be a regular one.
  int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -errno;
  struct stat sb;
  // The test is made on the open descriptor, not the path, so the file checked is the one that is
  // read later.
  if (::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
    ::close(fd);
    return -EINVAL;
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    // close may change errno, so the code is saved first.
    int e = errno;
    ::close(fd);
    return -e;
  }
  return fd;
}

int read_file(const std::string& path, size_t max_bytes, std::string* out) {
  out->clear();
  int fd = open_regular(path.c_str());
  // ENOTDIR means that a parent in the path is not a folder, so nothing can exist there either.
  if (fd < 0) return fd == -ENOENT || fd == -ENOTDIR ? READ_MISSING : READ_FAILED;
  struct stat sb;
  if (::fstat(fd, &sb) != 0 || static_cast<size_t>(sb.st_size) > max_bytes) {
    ::close(fd);
    return READ_FAILED;
  }
  out->reserve(static_cast<size_t>(sb.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // The total is checked again for each block because the file can grow after fstat. With
    // max_bytes 100000, a second full block would make 131072 bytes, so the read fails and out is
    // emptied.
    if (n < 0 || out->size() + static_cast<size_t>(n) > max_bytes) {
      ::close(fd);
      out->clear();
      return READ_FAILED;
    }
    if (n == 0) break;
    out->append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return READ_OK;
}

bool file_exists(const std::string& path) {
  struct stat sb;
  return !path.empty() && ::stat(path.c_str(), &sb) == 0;
}

bool is_directory(const std::string& path) {
  struct stat sb;
  return !path.empty() && ::stat(path.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

bool is_regular_file(const std::string& path) {
  struct stat sb;
  return !path.empty() && ::stat(path.c_str(), &sb) == 0 && S_ISREG(sb.st_mode);
}

bool make_directory(const std::string& path, int* err) {
  if (is_directory(path)) return true;
  if (path.empty()) {
    if (err) *err = ENOENT;
    return false;
  }
  // A failed mkdir still counts as success when the folder is there now, for example because
  // another process made it after the first test.
  if (::mkdir(path.c_str(), 0777) == 0 || is_directory(path)) return true;
  if (err) *err = errno;
  return false;
}

bool create_path(const std::string& path, int* err) {
  if (is_directory(path)) return true;
  // Every prefix ending before a '/' (the root is never created), then the whole path.
  for (size_t i = 1; i < path.size(); ++i) {
    // For "/a//b" only i = 2 passes and makes "/a"; the second slash is skipped because it follows
    // another one. The call after the loop makes the last level.
    if (path[i] != '/' || path[i - 1] == '/') continue;
    if (!make_directory(path.substr(0, i), err)) return false;
  }
  return make_directory(path, err);
}

bool copy_file(const std::string& from, const std::string& to, std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = what;
    return false;
  };
  int fd = open_regular(from.c_str());
  if (fd == -EINVAL) return fail("\"" + from + "\" is not a regular file");
  if (fd < 0) return fail("cannot open \"" + from + "\": " + std::strerror(-fd));
  AtomicFile out;
  if (!out.open(to)) {
    ::close(fd);
    return fail(out.error());
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The message is built before close, which may change errno.
      std::string e = "cannot read \"" + from + "\": " + std::strerror(errno);
      ::close(fd);
      return fail(e);
    }
    if (n == 0) break;
    // A refused write also ends the loop; the result then rests on commit.
    if (!out.write(buf, static_cast<size_t>(n))) break;
  }
  ::close(fd);
  if (!out.commit()) return fail(out.error());
  return true;
}

bool is_read_only(const std::string& path) {
  struct stat sb;
  return ::stat(path.c_str(), &sb) == 0 && (sb.st_mode & 0222) == 0;
}

bool set_read_only(const std::string& path, bool read_only) {
  struct stat sb;
  if (::stat(path.c_str(), &sb) != 0) return false;
  mode_t m = sb.st_mode & 07777;
  // 0664 becomes 0444, and clearing the state gives 0644: only the owner's bit comes back, so the
  // earlier group and other write bits are not restored.
  m = read_only ? (m & ~static_cast<mode_t>(0222)) : (m | S_IWUSR);
  return ::chmod(path.c_str(), m) == 0;
}

std::vector<DirEntry> list_directory(const std::string& path) {
  std::vector<DirEntry> out;
  DIR* d = ::opendir(path.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    // The entry's own type when the file system gives it; links and unknown types are
    // followed as before.
    if (e->d_type == DT_DIR || e->d_type == DT_REG) {
      out.push_back({e->d_name, e->d_type == DT_DIR});
      continue;
    }
    std::string full = path;
    if (full.empty() || full.back() != '/') full += '/';
    full += e->d_name;
    // A link whose target is gone fails the test and is listed as no folder.
    out.push_back({e->d_name, is_directory(full)});
  }
  ::closedir(d);
  // readdir promises no order, so the sort makes the result repeatable.
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

}  // namespace platform
