// Atomic file replacement: temporary file beside the target -> checked writes -> fsync ->
// close -> rename.
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace platform {

namespace {

constexpr size_t kFlushAt = 1u << 18;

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

std::string temp_name_for(const std::string& target, unsigned attempt) {
  static std::mt19937_64 rng{std::random_device{}()};
  char suffix[40];
  std::snprintf(suffix, sizeof suffix, ".%llx%x.tmp",
                static_cast<unsigned long long>(rng() & 0xffffffffffffull), attempt);
  return target + suffix;
}

}  // namespace

AtomicFile::~AtomicFile() { abandon(); }

void AtomicFile::fail(const char* what) {
  if (!failed_) {
    failed_ = true;
    error_ = std::string(what) + " \"" + (temp_.empty() ? target_ : temp_) + "\": " +
             std::strerror(errno);
  }
}

bool AtomicFile::open(const std::string& target) {
  abandon();
  failed_ = false;
  error_.clear();
  target_ = target;
  if (target.empty()) {
    failed_ = true;
    error_ = "no file name";
    return false;
  }
  struct stat sb;
  const bool exists = ::stat(target.c_str(), &sb) == 0;
  if (exists && !S_ISREG(sb.st_mode)) {
    failed_ = true;
    error_ = "\"" + target + "\" is not a regular file";
    return false;
  }
  // 0666 less the umask, applied by the kernel; an existing file's bits replace it below.
  for (unsigned attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
    temp_ = temp_name_for(target, attempt);
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    fail("cannot create");
    temp_.clear();
    return false;
  }
  if (exists && ::fchmod(fd_, sb.st_mode & 07777) != 0) {
    fail("cannot set the mode of");
    abandon();
    return false;
  }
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
  if (::close(fd_) != 0 && !failed_) fail("cannot close");
  fd_ = -1;
  if (!failed_ && ::rename(temp_.c_str(), target_.c_str()) != 0) fail("cannot rename");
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
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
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
