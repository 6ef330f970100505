// The buffered binary stream of session files: a 1024-byte buffer in front of a file (or a
// block of memory) with typed little-endian primitives, section marks and the header.
//
// Sections: limits and the record; little-endian bytes; open and close; writers; readers;
// the header probe.
//
// Encodings (all integers little-endian, doubles IEEE 754 binary64 little-endian):
//   int16   2 bytes, the low 16 bits; read back sign-extended
//   int32   4 bytes
//   string  int16 n = length + 1, then the n bytes with the terminating zero; n in 1..255
//   blob    int16 n, then n bytes; the reader names the size it expects
//   list    int16 count (-1: no list), then each element
//   mark    string "%SYNC%", then string name
//
// Failures are sticky: after the first failed primitive every later one fails without
// touching the file, so a reader that lost its place never goes on with garbage, and a
// writer whose file broke never reports success. Writing goes through the atomic writer:
// the target is replaced only by bstream_close_write after every byte was written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "geometry/dml.h"
#include "geometry/geo_vec.h"

// --- limits and the record -------------------------------------------------------------------

constexpr int BSTREAM_BUFFER_SIZE = 1024;
constexpr int BSTREAM_VERSION = 104;        // written into every header
constexpr int BSTREAM_REFUSED_VERSION = 105;  // headers from this version on are refused
constexpr int BSTREAM_STRING_MAX = 255;     // stored string length, the zero included
constexpr int BSTREAM_COUNT_MAX = 32767;    // largest int16 count
extern const char BSTREAM_TAG[];            // "QUENVAR-BINARY"
constexpr int BSTREAM_TAG_LEN = 14;

// What made a stream fail (the first failure is kept).
enum BsError : int {
  BS_OK = 0,
  BS_ERR_IO = 1,         // the file could not be written, read, flushed or replaced
  BS_ERR_END = 2,        // reading: the file ended first
  BS_ERR_FORMAT = 3,     // reading: a stored value breaks the format (length, count, mark)
  BS_ERR_UNSTORABLE = 4,  // writing: a value the format cannot hold (text, count, motion)
  BS_ERR_MEMORY = 5,
};

const char* bs_error_text(int error);  // null for BS_OK

struct BSTREAM_IO;  // where the bytes go to or come from (bstream.cpp)

struct BSTREAM {
  BSTREAM_IO* file;
  unsigned char* buffer;  // BSTREAM_BUFFER_SIZE bytes
  unsigned char* cursor;  // next byte in the buffer
  int capacity;           // BSTREAM_BUFFER_SIZE
  int available;          // writing: free bytes left; reading: unread bytes left
  int version;            // BSTREAM_VERSION; reading: the version of the file's header
  int64_t file_length;    // reading: the file's length (0 when writing)
  int64_t total;          // bytes passed through so far
  // Called with position / file length before each refill when the length is known.
  void (*progress)(double fraction);
  int writing;
  int error;  // BsError of the first failure
  std::string message;  // what failed, for the user ("" while nothing did)
};

// --- little-endian bytes ---------------------------------------------------------------------
// Packing helpers of the stored records: the value at p, never an in-memory copy.

inline void le_put16(unsigned char* p, int v) {
  p[0] = static_cast<unsigned char>(v & 0xff);
  p[1] = static_cast<unsigned char>((v >> 8) & 0xff);
}
inline void le_put32(unsigned char* p, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(u >> (8 * i));
}
inline void le_put_double(unsigned char* p, double v) {
  uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(u >> (8 * i));
}
// Sign-extended.
inline int le_get16(const unsigned char* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}
inline int le_get_u16(const unsigned char* p) { return p[0] | (p[1] << 8); }
inline int32_t le_get32(const unsigned char* p) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(p[i]) << (8 * i);
  return static_cast<int32_t>(u);
}
inline double le_get_double(const unsigned char* p) {
  uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u |= static_cast<uint64_t>(p[i]) << (8 * i);
  double v;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

inline void le_put_doubles(unsigned char* p, const double* v, int n) {
  for (int i = 0; i < n; ++i) le_put_double(p + 8 * i, v[i]);
}
inline void le_get_doubles(const unsigned char* p, double* v, int n) {
  for (int i = 0; i < n; ++i) v[i] = le_get_double(p + 8 * i);
}
inline void le_put16s(unsigned char* p, const int* v, int n) {
  for (int i = 0; i < n; ++i) le_put16(p + 2 * i, v[i]);
}
inline void le_get16s(const unsigned char* p, int* v, int n) {
  for (int i = 0; i < n; ++i) v[i] = le_get16(p + 2 * i);
}
inline void le_put_pt3(unsigned char* p, const PT3& v) {
  le_put_double(p, v.x);
  le_put_double(p + 8, v.y);
  le_put_double(p + 16, v.z);
}
inline PT3 le_get_pt3(const unsigned char* p) {
  return PT3{le_get_double(p), le_get_double(p + 8), le_get_double(p + 16)};
}

// --- open and close --------------------------------------------------------------------------

// Starts the replacement of path (a temporary file beside it), sets up the buffer (available
// 1024, version 104, length 0, total 0) and writes the header. 0 when the file cannot be
// created or memory runs out (the stream is then closed; message says why).
int bstream_open_write(BSTREAM* s, const char* path);
// The same into memory: the bytes are appended to *out as the buffer fills and at close.
int bstream_open_write_mem(BSTREAM* s, std::string* out);
// Writes out the buffered bytes and completes the file: 1 when every byte reached it (the
// target then holds the new content), else 0 (the target is as it was). Frees the buffer.
int bstream_close_write(BSTREAM* s);
// Drops everything written: the target is as it was. Frees the buffer.
void bstream_abandon_write(BSTREAM* s);

// Opens path for reading with an empty buffer, version 104 and the file's length, then
// reads the header. 0 when the file cannot be opened, memory runs out, it is empty or the
// header is not accepted; the caller closes the stream in every case.
int bstream_open_read(BSTREAM* s, const char* path);
// The same over size bytes at data (kept by the caller until the stream is closed).
int bstream_open_read_mem(BSTREAM* s, const void* data, size_t size);
// Frees the buffer and closes the file; a closed or never opened stream is accepted.
void bstream_close_read(BSTREAM* s);

// --- writers: 1, or 0 when the stream failed (now or before) -----------------------------------

// The bytes; the common case (they fit and leave room) inline, the rest in bstream.cpp.
int bstream_write_slow(BSTREAM* s, const void* data, size_t n);
inline int bstream_write(BSTREAM* s, const void* data, size_t n) {
  if (n < static_cast<size_t>(s->available) && s->error == BS_OK && s->writing) {
    std::memcpy(s->cursor, data, n);
    s->cursor += n;
    s->available -= static_cast<int>(n);
    s->total += static_cast<int64_t>(n);
    return 1;
  }
  return bstream_write_slow(s, data, n);
}
int bstream_write_doubles(BSTREAM* s, const double* v, int n);
int bstream_write_short(BSTREAM* s, int v);
int bstream_write_shorts(BSTREAM* s, const int* v, int n);
int bstream_write_long(BSTREAM* s, int32_t v);
// Fails (BS_ERR_UNSTORABLE, nothing written) for a text over 254 characters.
int bstream_write_string(BSTREAM* s, const char* text);
// Fails (BS_ERR_UNSTORABLE) for a blob over 32767 bytes.
int bstream_write_blob(BSTREAM* s, const void* data, int n);
// Writes one element of a list.
using BS_WRITE_FN = int (*)(BSTREAM* s, const void* record, void* user);
// Count (-1 for a null list) and each element; fails (BS_ERR_UNSTORABLE, nothing written) for
// more than 32767 elements, or at the first failing element.
int bstream_write_list(BSTREAM* s, const DML_LIST* list, BS_WRITE_FN fn, void* user);
int bstream_write_section(BSTREAM* s, const char* name);
int bstream_write_header(BSTREAM* s);

// Marks the stream failed with error and message (the first failure is kept); returns 0.
int bstream_fail(BSTREAM* s, int error, const std::string& message);
inline bool bstream_ok(const BSTREAM* s) { return s->error == BS_OK; }

// --- readers: 1, or 0 when the read failed (now or before) -------------------------------------

// The bytes; the common case (the buffer holds them) inline, the rest in bstream.cpp.
int bstream_read_slow(BSTREAM* s, void* out, size_t n);
inline int bstream_read(BSTREAM* s, void* out, size_t n) {
  if (n <= static_cast<size_t>(s->available) && s->error == BS_OK && !s->writing) {
    std::memcpy(out, s->cursor, n);
    s->cursor += n;
    s->available -= static_cast<int>(n);
    s->total += static_cast<int64_t>(n);
    return 1;
  }
  return bstream_read_slow(s, out, n);
}
int bstream_read_doubles(BSTREAM* s, double* out, int n);
// Sign-extended; *v = 0 when the read fails.
int bstream_read_short(BSTREAM* s, int* v);
// Each sign-extended; fails at the first failing element.
int bstream_read_shorts(BSTREAM* s, int* out, int n);
int bstream_read_long(BSTREAM* s, int32_t* v);  // *v = 0 when the read fails
// A stored length outside 1..255, or a last byte that is not the zero, fails. The text ends
// at its first zero.
int bstream_read_string(BSTREAM* s, std::string* out);
// The same into a buffer of cap bytes (at least 1): a longer text fails; *out = "" then.
int bstream_read_string(BSTREAM* s, char* out, size_t cap);
// A stored length above expected fails without reading further (negative likewise); a
// shorter one is read and then fails; only the expected length succeeds.
int bstream_read_blob(BSTREAM* s, void* out, int expected);
// Reads one element of a list into *record.
using BS_READ_FN = int (*)(BSTREAM* s, void** record, void* user);
// Count -1: *out = null and 1. Another negative count fails. Otherwise a new list receiving
// each element fn reads; at the first failing element the list is freed with dtor (may be
// null), *out = null and 0.
int bstream_read_list(BSTREAM* s, DML_LIST** out, BS_READ_FN fn, DML_DTOR dtor, void* user);
// Both strings must equal "%SYNC%" and name byte for byte.
int bstream_read_section(BSTREAM* s, const char* name);
// Mark "HEADER" and a string whose first 14 bytes are the tag; the version is the decimal
// number from its 16th byte on (leading blanks and a sign allowed, 0 when there is none),
// kept in s->version. 1 when it is below 105.
int bstream_read_header(BSTREAM* s);

// --- the header probe ----------------------------------------------------------------------------

enum BsProbe : int {
  BS_PROBE_UNREADABLE = 0,   // cannot be opened, or empty
  BS_PROBE_NOT_SESSION = 1,  // wrong mark or tag
  BS_PROBE_NEWER = 2,        // version 105 or later
  BS_PROBE_NO_MEMORY = 3,
  BS_PROBE_OK = 4,
};
const char* bs_probe_text(int status);  // null for BS_PROBE_OK
// 1 when the file can be opened as a session (status BS_PROBE_OK); otherwise 0 with the
// status. *version: the header's version, 0 when the file cannot be opened or is empty.
// The file is closed before returning.
int bstream_probe_file(const char* path, int* status, int* version);
int bstream_probe_mem(const void* data, size_t size, int* status, int* version);
