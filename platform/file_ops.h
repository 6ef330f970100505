// Small file-system helpers: reading a whole file with a size cap, existence and folder
// tests, folder creation, copying (through the atomic writer), the read-only state and
// sorted folder listings. Paths use '/'.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

enum ReadFileResult { READ_OK = 0, READ_MISSING = 1, READ_FAILED = 2 };

// The whole content of a regular file. READ_MISSING when nothing is at path; READ_FAILED
// when it is not a regular file, cannot be read or holds more than max_bytes (out is then
// empty).
int read_file(const std::string& path, size_t max_bytes, std::string* out);
// The message for a read_file result; null for READ_OK.
const char* read_file_result_text(int result);
// Opens a regular file for reading without waiting on a FIFO or device: the descriptor, or
// -errno (-EINVAL when something other than a regular file is at path).
int open_regular(const char* path);

bool file_exists(const std::string& path);  // anything at path
bool is_directory(const std::string& path);
bool is_regular_file(const std::string& path);  // follows links
// True when path is a folder already or was created (one level). *err: errno of a failure.
bool make_directory(const std::string& path, int* err = nullptr);
// Creates every missing level; true when path is a folder at the end.
bool create_path(const std::string& path, int* err = nullptr);

// Copies a regular file over `to` through the atomic writer (replaced only once the copy is
// complete; an existing target keeps its permission bits; a read-only one is refused). False
// with *error set on any failure.
bool copy_file(const std::string& from, const std::string& to, std::string* error = nullptr);

// Read-only: no write permission for anyone. set_read_only(path, false) gives the owner
// write permission back.
bool is_read_only(const std::string& path);
bool set_read_only(const std::string& path, bool read_only);

struct DirEntry {
  std::string name;
  bool is_dir;
};
// The entries of a folder (without "." and ".."), sorted by name byte for byte; empty when
// the folder cannot be read.
std::vector<DirEntry> list_directory(const std::string& path);

}  // namespace platform
