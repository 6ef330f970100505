// The buffered session stream: sinks and sources, buffer write-out and refill, the typed
// primitives, the header and the probe.
#include "document/bstream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>

#include "platform/atomic_file.h"
#include "platform/file_ops.h"

// Bytes move between the caller and a file or memory block through one fixed buffer, with cursor
// and available marking the place in it: free space when writing, unread bytes when reading. Each
// open call also writes or checks the header, so a stream that opened is already past it. The
// first failure is kept in the stream and makes later reads and writes return 0, so a caller may
// run a series of calls and test the result at the end. A writer ends with bstream_close_write,
// which alone commits a file, or with bstream_abandon_write. A reader ends with
// bstream_close_read, even when its open failed.
const char BSTREAM_TAG[] = "QUENVAR-BINARY";

namespace {

constexpr char kSync[] = "%SYNC%";
constexpr char kHeader[] = "HEADER";
// stdio's own buffer under the stream's 1024 bytes: a refill is then a copy, not a system call.
constexpr size_t kReadAhead = 1 << 16;

}  // namespace

// --- sinks and sources -------------------------------------------------------------------------

struct BSTREAM_IO {
  // The kind decides which of the fields below are in use: out for FILE_OUT, mem_out for MEM_OUT,
  // in for FILE_IN, and the three mem fields for MEM_IN.
  enum Kind { FILE_OUT, MEM_OUT, FILE_IN, MEM_IN } kind;
  platform::AtomicFile out;
  // Borrowed, like mem below: the caller's string or block has to outlive the stream.
  std::string* mem_out = nullptr;
  FILE* in = nullptr;
  const unsigned char* mem = nullptr;
  size_t mem_size = 0;
  size_t mem_pos = 0;

  explicit BSTREAM_IO(Kind k) : kind(k) {}
  ~BSTREAM_IO() {
    if (in) std::fclose(in);
  }

  // Up to n bytes into p; the number read (0 at the end or on an error).
  size_t read(unsigned char* p, size_t n, bool* io_error) {
    *io_error = false;
    if (kind == MEM_IN) {
      const size_t k = std::min(n, mem_size - mem_pos);
      std::memcpy(p, mem + mem_pos, k);
      mem_pos += k;
      return k;
    }
    const size_t k = std::fread(p, 1, n, in);
    // A read that got some bytes before failing hands those over first. The error mark stays set
    // on the FILE, so the next read that yields nothing reports it.
    if (k == 0 && std::ferror(in)) *io_error = true;
    return k;
  }
  bool at_end() const {
    if (kind == MEM_IN) return mem_pos >= mem_size;
    // feof turns true only once a read has run past the last byte. A file of exactly 2048 bytes
    // fills two 1024-byte buffers and is still not at its end here, which is why refill also tests
    // for a read of 0 bytes.
    return std::feof(in) != 0;
  }
};

// Gives a general text per code, or null for no error; the stream's message holds the detail, such
// as the byte position.
const char* bs_error_text(int error) {
  switch (error) {
    case BS_OK:
      return nullptr;
    case BS_ERR_IO:
      return "the file could not be written or read";
    case BS_ERR_END:
      return "the file ends too early";
    case BS_ERR_FORMAT:
      return "the file holds a value that breaks the format";
    case BS_ERR_UNSTORABLE:
      return "a value cannot be stored in the format";
    case BS_ERR_MEMORY:
      return "memory ran out";
    default:
      return "the stream failed";
  }
}

const char* bs_probe_text(int status) {
  switch (status) {
    case BS_PROBE_OK:
      return nullptr;
    case BS_PROBE_UNREADABLE:
      return "the file cannot be opened or is empty";
    case BS_PROBE_NOT_SESSION:
      return "the file is not a session file";
    case BS_PROBE_NEWER:
      return "the session file was written by a newer version";
    case BS_PROBE_NO_MEMORY:
      return "memory ran out";
    default:
      return "the file could not be probed";
  }
}

// Only the first failure is recorded, so an outer caller adding a vaguer message cannot hide the
// cause. The result is always 0, which lets callers fail and return in one statement.
int bstream_fail(BSTREAM* s, int error, const std::string& message) {
  if (s->error == BS_OK) {
    s->error = error;
    s->message = message;
  }
  return 0;
}

namespace {

std::string at_byte(const BSTREAM* s) { return " at byte " + std::to_string(s->total); }

// Overwrites the pointers without freeing them, so a stream that is still open must be closed
// before it is opened again.
void reset(BSTREAM* s) {
  s->file = nullptr;
  s->buffer = nullptr;
  s->cursor = nullptr;
  s->capacity = BSTREAM_BUFFER_SIZE;
  s->available = 0;
  s->version = BSTREAM_VERSION;
  s->file_length = 0;
  s->total = 0;
  s->progress = nullptr;
  s->writing = 0;
  s->error = BS_OK;
  s->message.clear();
}

// Closed: every later primitive fails.
void release(BSTREAM* s) {
  // The error, message, version and total are left as they are, so a caller can still ask after
  // closing why the stream failed.
  delete s->file;
  delete[] s->buffer;
  s->file = nullptr;
  s->buffer = nullptr;
  s->cursor = nullptr;
  s->available = 0;
  s->writing = 0;
}

// Leaves available to the caller, because its meaning depends on the direction: a writer sets it
// to the full capacity, a reader to 0 so that the first read triggers a refill.
bool alloc_buffer(BSTREAM* s) {
  s->buffer = new (std::nothrow) unsigned char[BSTREAM_BUFFER_SIZE];
  if (!s->buffer) return bstream_fail(s, BS_ERR_MEMORY, "out of memory");
  s->cursor = s->buffer;
  return true;
}

// Takes ownership of io. On failure everything is released here, so a failed write open leaves
// nothing to close, unlike a failed read open.
int open_write(BSTREAM* s, BSTREAM_IO* io) {
  s->file = io;
  s->writing = 1;
  if (!alloc_buffer(s)) {
    release(s);
    return 0;
  }
  s->available = s->capacity;
  if (!bstream_write_header(s)) {
    bstream_abandon_write(s);
    return 0;
  }
  return 1;
}

// Writes the buffered bytes out; the buffer is empty afterwards.
int write_out(BSTREAM* s) {
  const size_t n = static_cast<size_t>(s->cursor - s->buffer);
  // Resetting the cursor does not touch the bytes, which are still written from the start of the
  // buffer below. After an earlier error they are dropped instead, so nothing more reaches the
  // sink.
  s->cursor = s->buffer;
  s->available = s->capacity;
  if (n == 0 || s->error != BS_OK) return s->error == BS_OK;
  BSTREAM_IO* io = s->file;
  if (io->kind == BSTREAM_IO::MEM_OUT) {
    io->mem_out->append(reinterpret_cast<const char*>(s->buffer), n);
    return 1;
  }
  if (!io->out.write(s->buffer, n)) return bstream_fail(s, BS_ERR_IO, io->out.error());
  return 1;
}

// Refills the empty buffer; 0 at the end of the file.
int refill(BSTREAM* s) {
  BSTREAM_IO* io = s->file;
  if (io->at_end()) return bstream_fail(s, BS_ERR_END, "the file ends" + at_byte(s));
  // The share is taken before the read, from bytes already consumed: with a 4096-byte file and
  // 1024-byte refills the second one reports 0.25. Opening clears progress and reads the header at
  // once, so a callback can only be set after the first refill.
  if (s->progress && s->file_length > 0)
    s->progress(static_cast<double>(s->total) / static_cast<double>(s->file_length));
  bool io_error = false;
  const size_t k = io->read(s->buffer, static_cast<size_t>(s->capacity), &io_error);
  if (io_error) return bstream_fail(s, BS_ERR_IO, "the file cannot be read" + at_byte(s));
  if (k == 0) return bstream_fail(s, BS_ERR_END, "the file ends" + at_byte(s));
  s->cursor = s->buffer;
  s->available = static_cast<int>(k);
  return 1;
}

// On failure the file and buffer stay in place, since probe looks at them to tell an unreadable
// file from one with a wrong header. The caller therefore has to call bstream_close_read in either
// case.
int open_read(BSTREAM* s, BSTREAM_IO* io, int64_t length) {
  s->file = io;
  s->file_length = length;
  if (!alloc_buffer(s)) return 0;
  s->available = 0;
  if (length <= 0) return bstream_fail(s, BS_ERR_END, "the file is empty");
  return bstream_read_header(s);
}

}  // namespace

// --- open and close ------------------------------------------------------------------------------

int bstream_open_write(BSTREAM* s, const char* path) {
  reset(s);
  auto* io = new (std::nothrow) BSTREAM_IO(BSTREAM_IO::FILE_OUT);
  if (!io) return bstream_fail(s, BS_ERR_MEMORY, "out of memory");
  if (!path || !io->out.open(path)) {
    bstream_fail(s, BS_ERR_IO, path ? io->out.error() : "no file name");
    delete io;
    return 0;
  }
  return open_write(s, io);
}

// The output is appended to the string, which is not cleared first. There is no rollback: bytes
// written out before a failure or an abandon stay in it.
int bstream_open_write_mem(BSTREAM* s, std::string* out) {
  reset(s);
  auto* io = new (std::nothrow) BSTREAM_IO(BSTREAM_IO::MEM_OUT);
  if (!io) return bstream_fail(s, BS_ERR_MEMORY, "out of memory");
  io->mem_out = out;
  return open_write(s, io);
}

// Writes out the last partial buffer and commits the file only if no error was recorded at any
// point. Returns 0 for a stream that is not open for writing, and releases the stream in every
// case.
int bstream_close_write(BSTREAM* s) {
  if (!s->file || !s->writing) {
    release(s);
    return 0;
  }
  write_out(s);
  BSTREAM_IO* io = s->file;
  int ok = s->error == BS_OK;
  if (io->kind == BSTREAM_IO::FILE_OUT) {
    // A failed commit is recorded like any other error, so its reason can be read from the stream
    // after the close.
    if (ok && !io->out.commit()) ok = bstream_fail(s, BS_ERR_IO, io->out.error());
    io->out.abandon();
  }
  release(s);
  return ok;
}

void bstream_abandon_write(BSTREAM* s) {
  if (s->file && s->file->kind == BSTREAM_IO::FILE_OUT) s->file->out.abandon();
  release(s);
}

int bstream_open_read(BSTREAM* s, const char* path) {
  reset(s);
  auto* io = new (std::nothrow) BSTREAM_IO(BSTREAM_IO::FILE_IN);
  if (!io) return bstream_fail(s, BS_ERR_MEMORY, "out of memory");
  // Attached before the file is opened, so that bstream_close_read frees it after the early return
  // below as well.
  s->file = io;
  // A regular file only, opened without waiting on a FIFO.
  const int fd = path ? platform::open_regular(path) : -1;
  io->in = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
  // fdopen takes over the descriptor only when it succeeds; otherwise it must be closed here. On
  // success the fclose in the destructor closes both.
  if (fd >= 0 && !io->in) ::close(fd);
  struct stat sb;
  if (!io->in || ::fstat(fileno(io->in), &sb) != 0)
    return bstream_fail(s, BS_ERR_IO, fd == -EINVAL ? "it is not a regular file" : "the file cannot be opened");
  // The buffer size has to be set before the first read from the FILE.
  std::setvbuf(io->in, nullptr, _IOFBF, kReadAhead);
  return open_read(s, io, static_cast<int64_t>(sb.st_size));
}

int bstream_open_read_mem(BSTREAM* s, const void* data, size_t size) {
  reset(s);
  auto* io = new (std::nothrow) BSTREAM_IO(BSTREAM_IO::MEM_IN);
  if (!io) return bstream_fail(s, BS_ERR_MEMORY, "out of memory");
  io->mem = static_cast<const unsigned char*>(data);
  // Null data counts as empty whatever size says, and the open then fails with the empty-file
  // error.
  io->mem_size = data ? size : 0;
  return open_read(s, io, static_cast<int64_t>(io->mem_size));
}

void bstream_close_read(BSTREAM* s) { release(s); }

// --- writers -----------------------------------------------------------------------------------------

int bstream_write_slow(BSTREAM* s, const void* data, size_t n) {
  if (s->error != BS_OK || !s->writing || !s->buffer) return 0;
  const auto* p = static_cast<const unsigned char*>(data);
  // Space is always left between calls, because a full buffer is written out at once, so each pass
  // makes progress. With 1000 bytes free of 1024, a write of 1500 copies 1000, writes the buffer
  // out, then copies 500 and leaves 524 free.
  while (n > 0) {
    const size_t k = std::min(n, static_cast<size_t>(s->available));
    std::memcpy(s->cursor, p, k);
    s->cursor += k;
    s->available -= static_cast<int>(k);
    // Counts bytes accepted into the buffer, not bytes that have reached the sink.
    s->total += static_cast<int64_t>(k);
    p += k;
    n -= k;
    if (s->available == 0 && !write_out(s)) return 0;
  }
  return 1;
}

int bstream_write_doubles(BSTREAM* s, const double* v, int n) {
  unsigned char b[8];
  for (int i = 0; i < n; ++i) {
    le_put_double(b, v[i]);
    if (!bstream_write(s, b, 8)) return 0;
  }
  return 1;
}

// The value is not range-checked here; the string, blob and list writers test their lengths before
// calling it.
int bstream_write_short(BSTREAM* s, int v) {
  unsigned char b[2];
  le_put16(b, v);
  return bstream_write(s, b, 2);
}

int bstream_write_shorts(BSTREAM* s, const int* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!bstream_write_short(s, v[i])) return 0;
  return 1;
}

int bstream_write_long(BSTREAM* s, int32_t v) {
  unsigned char b[4];
  le_put32(b, v);
  return bstream_write(s, b, 4);
}

// The stored length includes the closing zero, so "HEADER" takes 2 + 7 bytes and an empty text has
// length 1. Null is stored as an empty text and cannot be told from one when read back.
int bstream_write_string(BSTREAM* s, const char* text) {
  if (!text) text = "";
  const size_t n = std::strlen(text) + 1;
  if (n > static_cast<size_t>(BSTREAM_STRING_MAX)) {
    const std::string head(text, 40);
    return bstream_fail(s, BS_ERR_UNSTORABLE,
                        "the text \"" + head + "...\" is longer than " +
                            std::to_string(BSTREAM_STRING_MAX - 1) + " characters");
  }
  return bstream_write_short(s, static_cast<int>(n)) && bstream_write(s, text, n);
}

int bstream_write_blob(BSTREAM* s, const void* data, int n) {
  if (n < 0 || n > BSTREAM_COUNT_MAX)
    return bstream_fail(s, BS_ERR_UNSTORABLE, "a record of " + std::to_string(n) + " bytes");
  return bstream_write_short(s, n) && bstream_write(s, data, static_cast<size_t>(n));
}

// A null list is stored as the count -1 and an empty one as 0, so the reader can restore the
// difference. The callback should record an error through bstream_fail before returning 0, because
// bstream_close_write decides on the recorded error alone.
int bstream_write_list(BSTREAM* s, const DML_LIST* list, BS_WRITE_FN fn, void* user) {
  if (!list) return bstream_write_short(s, -1);
  const int count = dml_count(list);
  if (count > BSTREAM_COUNT_MAX)
    return bstream_fail(s, BS_ERR_UNSTORABLE,
                        "a list of " + std::to_string(count) + " items (at most " +
                            std::to_string(BSTREAM_COUNT_MAX) + ")");
  if (!bstream_write_short(s, count)) return 0;
  for (DML_NODE* n = dml_first(list); n; n = dml_next(n))
    if (!fn(s, dml_record(n), user)) return 0;
  return 1;
}

int bstream_write_section(BSTREAM* s, const char* name) {
  return bstream_write_string(s, kSync) && bstream_write_string(s, name);
}

// A version of 105 gives "QUENVAR-BINARY:0105". The tag, the colon, the longest int and the
// closing zero need 27 bytes, so 32 are enough.
int bstream_write_header(BSTREAM* s) {
  char text[32];
  std::snprintf(text, sizeof text, "%s:%04d", BSTREAM_TAG, s->version);
  return bstream_write_section(s, kHeader) && bstream_write_string(s, text);
}

// --- readers -----------------------------------------------------------------------------------------

int bstream_read_slow(BSTREAM* s, void* out, size_t n) {
  if (s->error != BS_OK || s->writing || !s->buffer) return 0;
  auto* p = static_cast<unsigned char*>(out);
  while (n > 0) {
    // Refilling waits until a byte is really wanted, so reading exactly up to the last byte of a
    // file is not an error. When it fails midway, the front part of out has already been
    // overwritten.
    if (s->available == 0 && !refill(s)) return 0;
    const size_t k = std::min(n, static_cast<size_t>(s->available));
    std::memcpy(p, s->cursor, k);
    s->cursor += k;
    s->available -= static_cast<int>(k);
    s->total += static_cast<int64_t>(k);
    p += k;
    n -= k;
  }
  return 1;
}

int bstream_read_doubles(BSTREAM* s, double* out, int n) {
  unsigned char b[8];
  for (int i = 0; i < n; ++i) {
    if (!bstream_read(s, b, 8)) return 0;
    out[i] = le_get_double(b);
  }
  return 1;
}

// The value is set to 0 on failure, so a caller never sees an unset variable.
int bstream_read_short(BSTREAM* s, int* v) {
  unsigned char b[2];
  if (!bstream_read(s, b, 2)) {
    *v = 0;
    return 0;
  }
  *v = le_get16(b);
  return 1;
}

int bstream_read_shorts(BSTREAM* s, int* out, int n) {
  for (int i = 0; i < n; ++i)
    if (!bstream_read_short(s, &out[i])) return 0;
  return 1;
}

int bstream_read_long(BSTREAM* s, int32_t* v) {
  unsigned char b[4];
  if (!bstream_read(s, b, 4)) {
    *v = 0;
    return 0;
  }
  *v = le_get32(b);
  return 1;
}

namespace {

// The stored bytes of a string, the zero included, into buf (BSTREAM_STRING_MAX bytes);
// the stored length, or 0 when the read fails.
int read_string_bytes(BSTREAM* s, char* buf) {
  // Taken before the length is read, so that messages point at the start of the record and not
  // behind it.
  const int64_t at = s->total;
  int n;
  if (!bstream_read_short(s, &n)) return 0;
  // A length of 0 is invalid because even an empty text stores its zero; the upper limit keeps the
  // read inside buf.
  if (n < 1 || n > BSTREAM_STRING_MAX)
    return bstream_fail(s, BS_ERR_FORMAT, "a text length of " + std::to_string(n) +
                                              " at byte " + std::to_string(at));
  if (!bstream_read(s, buf, static_cast<size_t>(n))) return 0;
  // Both callers treat buf as a C string, so the zero must be there. One that comes earlier is
  // accepted and cuts the text short.
  if (buf[n - 1] != '\0')
    return bstream_fail(s, BS_ERR_FORMAT, "an unterminated text at byte " + std::to_string(at));
  return n;
}

}  // namespace

int bstream_read_string(BSTREAM* s, std::string* out) {
  char buf[BSTREAM_STRING_MAX];
  out->clear();
  if (!read_string_bytes(s, buf)) return 0;
  out->assign(buf);
  return 1;
}

// cap includes room for the closing zero: a text of 7 characters needs 8. A longer text is
// refused, not cut, and out is then empty. A cap of 0 returns 0 without recording an error.
int bstream_read_string(BSTREAM* s, char* out, size_t cap) {
  char buf[BSTREAM_STRING_MAX];
  if (cap == 0) return 0;
  out[0] = '\0';
  const int64_t at = s->total;
  if (!read_string_bytes(s, buf)) return 0;
  const size_t len = std::strlen(buf);
  if (len >= cap)
    return bstream_fail(s, BS_ERR_FORMAT, "a text of " + std::to_string(len) +
                                              " characters at byte " + std::to_string(at));
  std::memcpy(out, buf, len + 1);
  return 1;
}

int bstream_read_blob(BSTREAM* s, void* out, int expected) {
  const int64_t at = s->total;
  int n;
  if (!bstream_read_short(s, &n)) return 0;
  // A record that is too long is refused before any of it is read, since it would overrun out.
  if (n < 0 || n > expected)
    return bstream_fail(s, BS_ERR_FORMAT, "a record of " + std::to_string(n) + " bytes (" +
                                              std::to_string(expected) + " expected) at byte " +
                                              std::to_string(at));
  if (!bstream_read(s, out, static_cast<size_t>(n))) return 0;
  // A short record is read first and then refused, so out may be partly filled on failure.
  if (n < expected)
    return bstream_fail(s, BS_ERR_FORMAT, "a record of " + std::to_string(n) + " bytes (" +
                                              std::to_string(expected) + " expected) at byte " +
                                              std::to_string(at));
  return 1;
}

// A stored null list returns 1 with *out null, so only the return value tells it from a failure.
// On failure *out stays null and the partly built list is freed here.
int bstream_read_list(BSTREAM* s, DML_LIST** out, BS_READ_FN fn, DML_DTOR dtor, void* user) {
  *out = nullptr;
  const int64_t at = s->total;
  int count;
  if (!bstream_read_short(s, &count)) return 0;
  if (count == -1) return 1;
  if (count < 0)
    return bstream_fail(s, BS_ERR_FORMAT,
                        "a count of " + std::to_string(count) + " at byte " + std::to_string(at));
  DML_LIST* list = dml_create();
  if (!list) return bstream_fail(s, BS_ERR_MEMORY, "out of memory");
  for (int i = 0; i < count; ++i) {
    void* rec = nullptr;
    // The callback has to free its own half-built record when it fails, because rec is not looked
    // at again.
    if (!fn(s, &rec, user)) {
      dtor ? dml_free_with(list, dtor) : dml_free(list);
      return bstream_fail(s, BS_ERR_FORMAT, "a bad list item" + at_byte(s));
    }
    if (!dml_append(list, rec)) {
      // The record did not get into the list, so freeing the list would miss it.
      if (dtor) dtor(rec);
      dtor ? dml_free_with(list, dtor) : dml_free(list);
      return bstream_fail(s, BS_ERR_MEMORY, "out of memory");
    }
  }
  *out = list;
  return 1;
}

// Both texts are consumed even when they do not match, and the stream cannot step back, so
// sections must be asked for in the order they were written.
int bstream_read_section(BSTREAM* s, const char* name) {
  const int64_t at = s->total;
  std::string sync, got;
  if (!bstream_read_string(s, &sync) || !bstream_read_string(s, &got)) return 0;
  if (sync != kSync || got != name)
    return bstream_fail(s, BS_ERR_FORMAT,
                        std::string("no section ") + name + " at byte " + std::to_string(at));
  return 1;
}

namespace {

// The usual text-to-integer rule, clamped instead of overflowing.
int text_to_int(const char* p) {
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long v = 0;
  // Limiting v at every digit keeps the product within long long however many digits follow. The
  // limit is one above INT32_MAX, so that the lowest negative int is still reached exactly; the
  // final clamp trims the positive side. "0105" gives 105, and a text without digits gives 0.
  for (; *p >= '0' && *p <= '9'; ++p) v = std::min(v * 10 + (*p - '0'), 1LL << 31);
  if (negative) v = -v;
  return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// Turns the state left by an open into a status, then closes the stream. The order of the tests
// matters: a failed buffer allocation also leaves the buffer null, so memory is tested before
// unreadable. A stream that failed before its version was parsed still holds BSTREAM_VERSION,
// which must stay below BSTREAM_REFUSED_VERSION for the last case to be reached.
int probe(BSTREAM* s, int opened, int* status, int* version) {
  *version = 0;
  if (opened) {
    *status = BS_PROBE_OK;
    *version = s->version;
  } else if (s->error == BS_ERR_MEMORY) {
    *status = BS_PROBE_NO_MEMORY;
  } else if (!s->buffer || s->file_length <= 0) {
    *status = BS_PROBE_UNREADABLE;
  } else if (s->version >= BSTREAM_REFUSED_VERSION) {
    *status = BS_PROBE_NEWER;
    *version = s->version;
  } else {
    *status = BS_PROBE_NOT_SESSION;  // a header that parses to a version below 105 is accepted
  }
  bstream_close_read(s);
  return opened;
}

}  // namespace

int bstream_read_header(BSTREAM* s) {
  std::string text;
  if (!bstream_read_section(s, kHeader) || !bstream_read_string(s, &text)) return 0;
  if (text.size() < BSTREAM_TAG_LEN || text.compare(0, BSTREAM_TAG_LEN, BSTREAM_TAG) != 0)
    return bstream_fail(s, BS_ERR_FORMAT, "not a session file");
  // The version follows the tag and one separator.
  const size_t at = BSTREAM_TAG_LEN + 1;
  // For "QUENVAR-BINARY:0105" the digits start at index 15. The separator may be any character,
  // and a text that ends at the tag or the separator gives version 0. The version is stored before
  // it is tested, so probe can report the number of a refused file.
  s->version = text.size() > at ? text_to_int(text.c_str() + at) : 0;
  if (s->version >= BSTREAM_REFUSED_VERSION)
    return bstream_fail(s, BS_ERR_FORMAT,
                        "a session file of the newer version " + std::to_string(s->version));
  return 1;
}

// --- the header probe --------------------------------------------------------------------------------

int bstream_probe_file(const char* path, int* status, int* version) {
  // Only the header is parsed, and probe closes the stream whether the open succeeded or not, so
  // nothing is left to release.
  BSTREAM s{};
  const int opened = bstream_open_read(&s, path);
  return probe(&s, opened, status, version);
}

int bstream_probe_mem(const void* data, size_t size, int* status, int* version) {
  BSTREAM s{};
  const int opened = bstream_open_read_mem(&s, data, size);
  return probe(&s, opened, status, version);
}
