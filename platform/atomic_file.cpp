// Atomic file replacement: follow the links -> refuse a file that must not be replaced ->
// remove stale temporaries of the name -> locked temporary file beside the file -> checked
// writes -> fsync -> owner, group and mode -> close -> rename.
#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <string_view>
#include <vector>

namespace platform {

namespace {

constexpr size_t kFlushAt = 1u << 18;
constexpr int kMaxLinks = 40;          // as the kernel follows them
constexpr size_t kTempExtra = 22;      // "." name "." 16 hex digits ".tmp"
constexpr size_t kNameMax = NAME_MAX;  // bytes of one path component

long long g_fail_after = -1;  // atomic_file_fail_after

// write(2), unless the test hook makes this one fail part-way.
ssize_t write_some(int fd, const char* p, size_t n) {
  if (g_fail_after >= 0) {
    if (static_cast<unsigned long long>(g_fail_after) < n) {
      const size_t fits = static_cast<size_t>(g_fail_after);
      g_fail_after = -1;
      if (fits > 0 && ::write(fd, p, fits) < 0) return -1;
      errno = ENOSPC;
      return -1;
    }
    g_fail_after -= static_cast<long long>(n);
  }
  return ::write(fd, p, n);
}

// The folder part of a path with its '/' ("" for a bare name) and the name after it.
std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
std::string name_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The part of a temporary file's name before its hex digits.
std::string temp_prefix(const std::string& name) {
  return "." + name.substr(0, kNameMax - kTempExtra) + ".";
}

bool all_hex(std::string_view s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// A temporary file of this writer for a target named name: ".<name>.<16 hex>.tmp", or the
// form earlier builds left beside the target, "<name>.<2 to 13 hex>.tmp".
bool is_temp_of(std::string_view entry, const std::string& name) {
  constexpr std::string_view kSuffix = ".tmp";
  if (entry.size() <= kSuffix.size() || entry.substr(entry.size() - kSuffix.size()) != kSuffix) return false;
  entry.remove_suffix(kSuffix.size());
  const std::string prefix = temp_prefix(name);
  if (entry.size() == prefix.size() + 16 && entry.substr(0, prefix.size()) == prefix)
    return all_hex(entry.substr(prefix.size()));
  const std::string earlier = name + ".";
  if (entry.size() >= earlier.size() + 2 && entry.size() <= earlier.size() + 13 &&
      entry.substr(0, earlier.size()) == earlier)
    return all_hex(entry.substr(earlier.size()));
  return false;
}

// Removes the temporary files of name in folder that are the user's own and that no writer
// holds locked: what saves killed part way left behind.
void remove_stale_temps(const std::string& folder, const std::string& name) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  std::vector<std::string> found;
  while (const dirent* e = ::readdir(dir))
    if (is_temp_of(e->d_name, name)) found.emplace_back(e->d_name);
  const int dfd = ::dirfd(dir);
  for (const std::string& entry : found) {
    int fd = ::openat(dfd, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fd = ::openat(dfd, entry.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held, named;
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(dfd, entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino)
      ::unlinkat(dfd, entry.c_str(), 0);
    ::close(fd);
  }
  ::closedir(dir);
}

std::string temp_name_for(const std::string& resolved) {
  static std::mt19937_64 rng{std::random_device{}()};
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(rng()));
  return folder_of(resolved) + temp_prefix(name_of(resolved)) + digits + ".tmp";
}

}  // namespace

bool resolve_links(const std::string& path, std::string* out, std::string* error) {
  std::string p = path;
  for (int hops = 0;; ++hops) {
    struct stat sb;
    if (::lstat(p.c_str(), &sb) != 0 || !S_ISLNK(sb.st_mode)) break;  // the file, or nothing yet
    if (hops == kMaxLinks) {
      if (error) *error = "\"" + path + "\": too many levels of symbolic links";
      return false;
    }
    std::string to(static_cast<size_t>(sb.st_size > 0 ? sb.st_size : PATH_MAX), '\0');
    const ssize_t n = ::readlink(p.c_str(), to.data(), to.size());
    if (n <= 0 || static_cast<size_t>(n) > to.size()) {
      if (error) *error = "cannot read the link \"" + p + "\": " + std::strerror(n < 0 ? errno : EINVAL);
      return false;
    }
    to.resize(static_cast<size_t>(n));
    p = to[0] == '/' ? to : folder_of(p) + to;
  }
  *out = p;
  return true;
}

AtomicFile::~AtomicFile() { abandon(); }

std::string AtomicFile::named() const {
  if (resolved_.empty() || resolved_ == target_) return "\"" + target_ + "\"";
  return "\"" + resolved_ + "\" (the file \"" + target_ + "\" links to)";
}

void AtomicFile::fail(const char* what) {
  if (!failed_) {
    failed_ = true;
    error_ = std::string(what) + " " + named() + ": " + std::strerror(errno);
  }
}

bool AtomicFile::refuse(const std::string& why) {
  failed_ = true;
  error_ = why;
  return false;
}

bool AtomicFile::open(const std::string& target) {
  abandon();
  failed_ = false;
  error_.clear();
  target_ = target;
  resolved_.clear();
  if (target.empty()) return refuse("no file name");
  if (!resolve_links(target, &resolved_, &error_)) return refuse(error_);
  struct stat sb;
  const bool exists = ::stat(resolved_.c_str(), &sb) == 0;
  if (exists) {
    if (!S_ISREG(sb.st_mode)) return refuse(named() + " is not a regular file");
    // The read-only mark holds for everyone, root included.
    if ((sb.st_mode & 0222) == 0) return refuse(named() + " is read-only");
    if (::access(resolved_.c_str(), W_OK) != 0)
      return refuse(named() + " may not be written: " + std::strerror(errno));
  }
  remove_stale_temps(folder_of(resolved_), name_of(resolved_));
  // Private while it is written; commit() gives it the target's mode (a new file: 0666 less
  // the umask).
  const mode_t create_mode = exists ? 0600 : 0666;
  for (unsigned attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
    temp_ = temp_name_for(resolved_);
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, create_mode);
    if (fd_ < 0) {
      if (errno != EEXIST) break;
      continue;
    }
    // Locked, and still under its name: another writer's sweep may have taken it first.
    struct stat held, now;
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd_, &held) != 0 || ::stat(temp_.c_str(), &now) != 0 ||
        held.st_dev != now.st_dev || held.st_ino != now.st_ino) {
      ::close(fd_);
      fd_ = -1;
      errno = EEXIST;
    }
  }
  if (fd_ < 0) {
    fail("cannot create");
    temp_.clear();
    return false;
  }
  target_mode_ = exists ? static_cast<int>(sb.st_mode & 07777) : -1;
  target_uid_ = exists ? static_cast<long long>(sb.st_uid) : -1;
  target_gid_ = exists ? static_cast<long long>(sb.st_gid) : -1;
  buf_.clear();
  buf_.reserve(kFlushAt + 4096);
  return true;
}

bool AtomicFile::flush_buffer() {
  const char* p = buf_.data();
  size_t left = buf_.size();
  while (left > 0 && !failed_) {
    ssize_t n = write_some(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("cannot write");
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  buf_.clear();
  return !failed_;
}

bool AtomicFile::write(const void* data, size_t size) {
  if (fd_ < 0) {
    failed_ = true;
    if (error_.empty()) error_ = "file not open";
    return false;
  }
  if (failed_) return false;
  buf_.append(static_cast<const char*>(data), size);
  if (buf_.size() >= kFlushAt) return flush_buffer();
  return true;
}

bool AtomicFile::commit() {
  if (fd_ < 0) {
    failed_ = true;
    if (error_.empty()) error_ = "file not open";
    return false;
  }
  flush_buffer();
  if (!failed_ && ::fsync(fd_) != 0) fail("cannot sync");
  if (!failed_ && target_mode_ >= 0) {
    // The owner and group where the user may set them (a failure keeps the user's own),
    // then the mode, which a change of owner may have cleared bits of.
    struct stat held;
    if (::fstat(fd_, &held) == 0 &&
        (static_cast<long long>(held.st_uid) != target_uid_ || static_cast<long long>(held.st_gid) != target_gid_) &&
        ::fchown(fd_, static_cast<uid_t>(target_uid_), static_cast<gid_t>(target_gid_)) != 0)
      (void)::fchown(fd_, static_cast<uid_t>(-1), static_cast<gid_t>(target_gid_));
    if (::fchmod(fd_, static_cast<mode_t>(target_mode_)) != 0) fail("cannot set the mode of");
  }
  // A second descriptor keeps the lock from the close to the rename.
  const int keep = failed_ ? -1 : ::dup(fd_);
  if (::close(fd_) != 0 && !failed_) fail("cannot close");
  fd_ = -1;
  if (!failed_ && ::rename(temp_.c_str(), resolved_.c_str()) != 0) fail("cannot replace");
  if (keep >= 0) ::close(keep);
  if (failed_) {
    ::unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  temp_.clear();
  return true;
}

void AtomicFile::abandon() {
  if (fd_ >= 0) {
    // Removed while still locked, so that no other writer's sweep sees it half gone.
    if (!temp_.empty()) ::unlink(temp_.c_str());
    ::close(fd_);
    fd_ = -1;
  } else if (!temp_.empty()) {
    ::unlink(temp_.c_str());
  }
  temp_.clear();
  buf_.clear();
}

void atomic_file_fail_after(long long bytes) { g_fail_after = bytes < 0 ? -1 : bytes; }

bool atomic_write_file(const std::string& path, std::string_view text, std::string* error) {
  AtomicFile f;
  bool ok = f.open(path) && f.write(text) && f.commit();
  if (!ok && error) *error = f.error();
  return ok;
}

}  // namespace platform
