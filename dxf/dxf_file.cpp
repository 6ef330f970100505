// DXF file layer: open and close, group reading over a byte buffer, group writing through
// a block buffer, section and block lookup, section bookkeeping of writers.
//
// Order: value kinds; errors; open and close; low-level reading (lines, binary values);
// group readers; finding groups, sections, tables and blocks; writing; sections.
#include "dxf/dxf_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "dxf/dxf_record.h"
#include "dxf/dxf_testing.h"
#include "geometry/geo_vec.h"
#include "platform/file_ops.h"

const char g_dxf_sentinel[DXF_SENTINEL_SIZE] = {'A', 'u', 't', 'o', 'C', 'A', 'D', ' ', 'B', 'i',
                                                'n', 'a', 'r', 'y', ' ', 'D', 'X', 'F', '\r', '\n',
                                                0x1a, 0};

namespace {

// --- value kinds ------------------------------------------------------------------------------

// How a value is stored in a binary file.
enum Wire { W_NONE, W_STR, W_DBL, W_I16, W_I32, W_I64, W_BOOL, W_CHUNK };

Wire wire_kind(int c) {
  if (c >= 0 && c <= 9) return W_STR;
  if (c >= 10 && c <= 59) return W_DBL;
  if (c >= 60 && c <= 79) return W_I16;
  if (c >= 90 && c <= 99) return W_I32;
  if (c >= 100 && c <= 109) return W_STR;
  if (c >= 110 && c <= 149) return W_DBL;
  if (c >= 160 && c <= 169) return W_I64;
  if (c >= 170 && c <= 179) return W_I16;
  if (c >= 210 && c <= 239) return W_DBL;
  if (c >= 270 && c <= 289) return W_I16;
  if (c >= 290 && c <= 299) return W_BOOL;
  if (c >= 300 && c <= 309) return W_STR;
  if (c >= 310 && c <= 319) return W_CHUNK;
  if (c >= 320 && c <= 369) return W_STR;
  if (c >= 370 && c <= 389) return W_I16;
  if (c >= 390 && c <= 399) return W_STR;
  if (c >= 400 && c <= 409) return W_I16;
  if (c >= 410 && c <= 419) return W_STR;
  if (c >= 420 && c <= 429) return W_I32;
  if (c >= 430 && c <= 439) return W_STR;
  if (c >= 440 && c <= 459) return W_I32;
  if (c >= 460 && c <= 469) return W_DBL;
  if (c >= 470 && c <= 481) return W_STR;
  if (c == 999) return W_STR;
  if (c == 1004) return W_CHUNK;
  if (c >= 1000 && c <= 1009) return W_STR;
  if (c >= 1010 && c <= 1059) return W_DBL;
  if (c >= 1060 && c <= 1070) return W_I16;
  if (c == 1071) return W_I32;
  return W_NONE;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string printable(std::string_view s) {
  std::string r;
  for (char c : s.substr(0, 40)) r += (static_cast<unsigned char>(c) < 32) ? '?' : c;
  if (s.size() > 40) r += "...";
  return r;
}

// --- text coding ------------------------------------------------------------------------------

// Code page 1252 bytes 0x80-0x9F; the five it leaves undefined stand for themselves.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void put_utf8(std::string* out, uint32_t cp) {
  if (cp < 0x80) {
    *out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out += static_cast<char>(0xC0 | (cp >> 6));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out += static_cast<char>(0xE0 | (cp >> 12));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (cp >> 18));
    *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The code point of a UTF-8 sequence at s[i] and its length; 0 when s[i] starts none.
size_t utf8_at(std::string_view s, size_t i, uint32_t* cp) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned c = b(i);
  size_t n = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
  if (c >= 0xF5 || n == 0 || i + n > s.size()) return 0;
  uint32_t v = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    v = (v << 6) | (b(i + k) & 0x3F);
  }
  static const uint32_t k_min[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < k_min[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *cp = v;
  return n;
}

bool valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
    } else if (size_t n = utf8_at(s, i, &cp)) {
      i += n;
    } else {
      return false;
    }
  }
  return true;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The code point of a \U+XXXX escape at s[i], or -1.
long escape_at(std::string_view s, size_t i) {
  if (i + 7 > s.size() || s[i] != '\\' || (s[i + 1] != 'U' && s[i + 1] != 'u') || s[i + 2] != '+')
    return -1;
  long v = 0;
  for (size_t k = 3; k < 7; ++k) {
    int d = hex_digit(s[i + k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v >= 0xD800 && v <= 0xDFFF ? -1 : v;
}

bool reading(const DXF_FILE* f) { return f && (f->mode & DXF_MODE_READ) && f->data; }
bool writing(const DXF_FILE* f) { return f && (f->mode & DXF_MODE_WRITE) && f->out.is_open(); }
bool binary(const DXF_FILE* f) { return (f->mode & DXF_MODE_BINARY) != 0; }

// --- low-level reading ------------------------------------------------------------------------

}  // namespace

size_t g_dxf_window_bytes = size_t{1} << 16;
long g_dxf_groups_read = 0;

namespace {

constexpr size_t kScanBytes = size_t{1} << 16;  // bytes looked at a time outside the window
constexpr size_t kJumpBytes = size_t{1} << 12;  // bytes read at a position the window left

// Bytes read from a file at a time.
inline size_t window_bytes() { return g_dxf_window_bytes > 0 ? g_dxf_window_bytes : 1; }

// Reads n bytes at pos of the file into out; false when they could not all be read.
bool read_at(int fd, size_t pos, uint8_t* out, size_t n) {
  while (n > 0) {
    ssize_t got = pread(fd, out, n, static_cast<off_t>(pos));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    pos += static_cast<size_t>(got);
    n -= static_cast<size_t>(got);
  }
  return true;
}

bool fail(DXF_FILE* f, const char* what);

// Makes the window hold the n bytes from the read position (fewer at the end of the data);
// false when the file could not be read. A window moved along starts at the group being
// read, so that setting the file back before it needs no new read.
bool fill(DXF_FILE* f, size_t n) {
  n = std::min(n, f->size - std::min(f->pos, f->size));
  if (f->pos >= f->win_pos && f->pos + n <= f->win_pos + f->win_len) return true;
  if (f->fd < 0) return true;  // bytes in memory: the window is all of them
  size_t start = f->pos;
  if (f->group_start <= f->pos && f->pos - f->group_start <= 4096) start = f->group_start;
  // After a jump (to a block and back) a short read: insertions of many blocks would
  // otherwise read a whole window twice each.
  const bool onward = start >= f->win_pos && start <= f->win_pos + f->win_len;
  const size_t want = onward ? window_bytes() : std::min(window_bytes(), kJumpBytes);
  size_t len = std::min(std::max(f->pos + n - start, want), f->size - start);
  if (f->window.size() < len) f->window.resize(len);
  f->data = f->window.data();
  f->win_pos = start;
  f->win_len = 0;
  if (!read_at(f->fd, start, f->window.data(), len)) return fail(f, "the file could not be read");
  f->win_len = len;
  return true;
}

// The window's bytes from the read position (call fill first).
inline const char* here(const DXF_FILE* f) {
  return reinterpret_cast<const char*>(f->data) + (f->pos - f->win_pos);
}
inline size_t in_window(const DXF_FILE* f) { return f->win_pos + f->win_len - f->pos; }

// Finds byte c among the next limit bytes from the read position, growing the window until
// it holds it, those bytes or the end of the data; the bytes up to it are then in the
// window. -1 when not found, -2 when the file could not be read.
ptrdiff_t find_byte(DXF_FILE* f, int c, size_t limit) {
  size_t searched = 0;
  for (size_t want = std::min({window_bytes(), kJumpBytes, limit});; want = std::min(2 * want, limit)) {
    if (!fill(f, want)) return -2;
    const size_t have = std::min(in_window(f), limit);
    const char* b = here(f);
    if (const void* p = std::memchr(b + searched, c, have - searched))
      return static_cast<const char*>(p) - b;
    if (f->pos + have >= f->size || have >= limit) return -1;
    searched = have;
  }
}

// Next line without its line end; false at the end of the data, when it cannot be read or
// when it holds more than max bytes (recorded as a read error when report is set).
inline bool next_line(DXF_FILE* f, std::string_view* line, size_t max = DXF_MAX_VALUE_LINE,
                      bool report = true) {
  if (f->pos >= f->size) return false;
  // The line end may follow max bytes and a CR.
  const size_t limit = max + 2;
  const char* b = nullptr;
  const char* nl = nullptr;
  if (f->pos >= f->win_pos && f->pos < f->win_pos + f->win_len) {
    b = here(f);
    nl = static_cast<const char*>(std::memchr(b, '\n', std::min(in_window(f), limit)));
  }
  if (!nl && f->fd >= 0) {  // not in the window: move or grow it
    ptrdiff_t at = find_byte(f, '\n', limit);
    if (at == -2) return false;
    b = here(f);
    if (at >= 0) nl = b + at;
  }
  // Without a line end the line runs to the end of the data (then all in the window).
  size_t len = nl ? static_cast<size_t>(nl - b) : std::min(f->size - f->pos, limit);
  const size_t next = len + (nl ? 1 : 0);
  if (len && b[len - 1] == '\r') --len;
  if (len > max || (!nl && f->size - f->pos > limit)) {
    if (report) {
      dxf_read_error(f, f->pos, ("line longer than " + std::to_string(max) + " bytes").c_str());
      f->bad = true;
    }
    return false;
  }
  f->pos += next;
  *line = std::string_view(b, len);
  return true;
}

// A string value ends at the first zero, CR or LF.
inline std::string_view cut_string(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == 0 || s[i] == '\r') return s.substr(0, i);
  return s;
}

bool fail(DXF_FILE* f, const char* what) {
  dxf_read_error(f, f->group_start, what);
  f->bad = true;
  return false;
}

bool need(DXF_FILE* f, size_t n) {
  if (f->size - f->pos < n) return fail(f, "file ends inside a group value");
  return fill(f, n);
}

// The next bytes as a value (after need).
template <class T>
T get_le(DXF_FILE* f) {
  T v;
  std::memcpy(&v, here(f), sizeof(T));
  f->pos += sizeof(T);
  return v;
}

bool bin_string(DXF_FILE* f, std::string_view* out) {
  ptrdiff_t at = find_byte(f, 0, DXF_MAX_VALUE_LINE + 1);
  if (at == -2) return false;
  if (at < 0)
    return fail(f, f->size - f->pos > DXF_MAX_VALUE_LINE
                       ? ("string value longer than " + std::to_string(DXF_MAX_VALUE_LINE) + " bytes").c_str()
                       : "file ends inside a string value");
  std::string_view s(here(f), static_cast<size_t>(at));
  f->pos += s.size() + 1;
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == '\r' || s[i] == '\n') {
      s = s.substr(0, i);
      break;
    }
  *out = s;
  return true;
}

bool bin_chunk(DXF_FILE* f, std::string_view* out) {
  if (!need(f, 1)) return false;
  size_t n = get_le<uint8_t>(f);
  if (!need(f, n)) return false;
  static const char hex[] = "0123456789ABCDEF";
  f->scratch.clear();
  const char* bytes = here(f);
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = static_cast<uint8_t>(bytes[i]);
    f->scratch += hex[b >> 4];
    f->scratch += hex[b & 15];
  }
  f->pos += n;
  *out = f->scratch;
  return true;
}

// Reads a binary integer value of the current code.
bool bin_int(DXF_FILE* f, int64_t* out) {
  switch (wire_kind(f->code)) {
    case W_I16:
      if (!need(f, 2)) return false;
      *out = get_le<int16_t>(f);
      return true;
    case W_I32:
      if (!need(f, 4)) return false;
      *out = get_le<int32_t>(f);
      return true;
    case W_I64:
      if (!need(f, 8)) return false;
      *out = get_le<int64_t>(f);
      return true;
    case W_BOOL:
      if (!need(f, 1)) return false;
      *out = get_le<uint8_t>(f);
      return true;
    default:
      return fail(f, "group value is not an integer");
  }
}

bool skip_value(DXF_FILE* f) {
  if (!binary(f)) {
    std::string_view line;
    if (!next_line(f, &line)) return fail(f, "file ends before a group value");
    return true;
  }
  std::string_view s;
  int64_t i;
  switch (wire_kind(f->code)) {
    case W_STR: return bin_string(f, &s);
    case W_CHUNK: return bin_chunk(f, &s);
    case W_DBL:
      if (!need(f, 8)) return false;
      f->pos += 8;
      return true;
    case W_NONE: return fail(f, "group code of unknown value size in a binary file");
    default: return bin_int(f, &i);
  }
}

// --- writing ------------------------------------------------------------------------------------

bool put(DXF_FILE* f, const void* p, size_t n) {
  if (!writing(f) || (f->errors & DXF_ERR_WRITE)) return false;
  if (!f->out.write(p, n)) {
    f->errors |= DXF_ERR_WRITE;
    if (f->error_text.empty()) f->error_text = f->out.error();
    return false;
  }
  f->written += static_cast<int64_t>(n);
  return true;
}

bool put(DXF_FILE* f, std::string_view s) { return put(f, s.data(), s.size()); }

template <class T>
bool put_le(DXF_FILE* f, T v) {
  return put(f, &v, sizeof(T));
}

bool put_int_text(DXF_FILE* f, long long v, int width) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  int len = static_cast<int>(r.ptr - buf);
  char pad[32];
  int np = width > len ? width - len : 0;
  std::memset(pad, ' ', static_cast<size_t>(np));
  return put(f, pad, static_cast<size_t>(np)) && put(f, buf, static_cast<size_t>(len)) &&
         put(f, "\n", 1);
}

// Reports a value line that does not convert (at the value's line).
void bad_value(DXF_FILE* f, std::string_view s, const char* kind) {
  std::string msg;
  msg.reserve(96);
  msg += '"';
  msg += printable(s);
  msg += "\" is not a valid ";
  msg += kind;
  msg += " value of group ";
  msg += std::to_string(f->code);
  dxf_read_error(f, f->pos ? f->pos - 1 : 0, msg.c_str());
  f->bad = true;
}

// 10^k, exact, for the quotients of short decimals.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A decimal [-]digits[.digits] of at most 19 digits that make an integer up to 2^53, with at
// most 22 decimals: that integer and the power of ten are exact, so one division rounds it
// as from_chars does. False for any other text.
bool short_decimal(std::string_view t, double* out) {
  const char* p = t.data();
  const char* const e = p + t.size();
  const bool negative = p < e && *p == '-';
  if (negative) ++p;
  uint64_t m = 0;
  const char* const d0 = p;
  while (p < e && static_cast<unsigned>(*p - '0') < 10) m = m * 10 + static_cast<unsigned>(*p++ - '0');
  const long whole = p - d0;
  long decimals = 0;
  if (p < e && *p == '.') {
    const char* const f0 = ++p;
    while (p < e && static_cast<unsigned>(*p - '0') < 10) m = m * 10 + static_cast<unsigned>(*p++ - '0');
    decimals = p - f0;
    if (decimals == 0) return false;
  }
  if (p != e || whole == 0 || whole + decimals > 19 || decimals > 22 || m > (uint64_t{1} << 53))
    return false;
  const double v = static_cast<double>(m) / kPow10[decimals];
  *out = negative ? -v : v;
  return true;
}

template <class T>
bool parse_number(std::string_view t, T* out) {
  if (!t.empty() && (is_blank(t.front()) || is_blank(t.back()))) t = trim(t);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if constexpr (std::is_floating_point_v<T>) {
    if (short_decimal(t, out)) return true;
  }
  T v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  bool ok = !t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size();
  if constexpr (std::is_floating_point_v<T>) ok = ok && std::isfinite(v);
  if (ok) *out = v;
  return ok;
}

// A value line converted whole (dxf_parse_number).
template <class T>
int ascii_number(DXF_FILE* f, T* out, const char* kind) {
  std::string_view s;
  if (!next_line(f, &s)) return fail(f, "file ends before a group value");
  if (!parse_number(s, out)) {
    bad_value(f, s, kind);
    return 0;
  }
  return 1;
}

std::string_view line_safe(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == 0 || s[i] == '\r' || s[i] == '\n') return s.substr(0, i);
  return s;
}

void free_pending(DXF_FILE* f) {
  for (DXF_ENTITY* e : f->pending) dxf_free_entity(e);
  f->pending.clear();
}

// The bytes [at, at + n) of the data (fewer at its end) without moving the window; buf
// holds them for a file. Empty when they cannot be read.
std::string_view bytes_at(const DXF_FILE* f, size_t at, size_t n, std::string* buf) {
  at = std::min(at, f->size);
  n = std::min(n, f->size - at);
  if (f->fd < 0) return std::string_view(reinterpret_cast<const char*>(f->data) + at, n);
  buf->resize(n);
  if (!read_at(f->fd, at, reinterpret_cast<uint8_t*>(buf->data()), n)) return {};
  return *buf;
}

// The HEADER variables the reader uses, when the data begin with a HEADER section; the
// read position is set back to the start. (A damaged header stops the scan; reading the
// sections meets the same damage and reports it.)
void read_header_vars(DXF_FILE* f) {
  std::string_view v;
  if (dxf_read_code(f) == 0 && dxf_read_line(f, &v) && v == "SECTION" && dxf_read_code(f) == 2 &&
      dxf_read_line(f, &v) && v == "HEADER") {
    std::string var;
    for (;;) {
      const int c = dxf_read_code(f);
      if (c == DXF_END || c == 0) break;
      if (c == 9 || (c == 1 && var == "$ACADVER") || (c == 3 && var == "$DWGCODEPAGE")) {
        if (!dxf_read_line(f, &v)) break;
        if (c == 9)
          var.assign(v);
        else
          (c == 1 ? f->acadver : f->codepage).assign(trim(v));
      } else if (c == 70 && var == "$INSUNITS") {
        int32_t u = 0;
        if (!dxf_read_int(f, &u)) break;
        f->insunits = u;
      } else if (!skip_value(f)) {
        break;
      }
    }
  }
  if (!f->bad) f->pos = f->data_start;
  // R2007 (AC1021) and later hold UTF-8; earlier releases their code page.
  if (f->acadver.size() == 6 && f->acadver.compare(0, 2, "AC") == 0 && f->acadver >= "AC1021")
    f->text_coding = DXF_TEXT_UTF8;
  else if (f->codepage.empty())
    f->text_coding = f->acadver.empty() ? DXF_TEXT_GUESS : DXF_TEXT_CP1252;
  else
    f->text_coding = dxf_same_name(f->codepage, "ANSI_1252") ? DXF_TEXT_CP1252 : DXF_TEXT_BYTES;
}

DXF_FILE* open_reader(DXF_FILE* f) {
  f->mode = DXF_MODE_READ | DXF_MODE_ASCII;
  std::string buf;
  const std::string_view head = bytes_at(f, 0, 24, &buf);
  const auto* h = reinterpret_cast<const uint8_t*>(head.data());
  if (head.size() >= static_cast<size_t>(DXF_SENTINEL_SIZE) &&
      std::memcmp(h, g_dxf_sentinel, DXF_SENTINEL_SIZE) == 0) {
    f->mode = DXF_MODE_READ | DXF_MODE_BINARY;
    f->data_start = DXF_SENTINEL_SIZE;
    // The first group is 0 SECTION: a second zero byte means 2-byte group codes.
    f->two_byte_codes = head.size() >= 24 && h[22] == 0 && h[23] == 0;
  } else if (head.size() >= 3 && h[0] == 0xEF && h[1] == 0xBB && h[2] == 0xBF) {
    f->data_start = 3;
  }
  f->pos = f->data_start;
  // A drawing ends with 0 EOF. Without it the file may have been cut; a cut inside a section
  // is a read error where the reader meets it, so this is only noted for the caller.
  bool eof_ok = false;
  const size_t tail = std::min(f->size - std::min(f->size, f->data_start), kScanBytes);
  std::string_view all = bytes_at(f, f->size - tail, tail, &buf);
  if (binary(f)) {
    eof_ok = all.size() >= 5 && std::memcmp(all.data() + all.size() - 5, "\0EOF\0", 5) == 0;
  } else {
    size_t end = all.find_last_not_of(std::string_view(" \t\r\n\x1a\0", 6));
    if (end != std::string_view::npos) {
      all = all.substr(0, end + 1);
      size_t nl = all.find_last_of('\n');
      std::string_view last = trim(nl == std::string_view::npos ? all : all.substr(nl + 1));
      if (last == "EOF" && nl != std::string_view::npos) {
        std::string_view before = all.substr(0, nl);
        if (!before.empty() && before.back() == '\r') before.remove_suffix(1);
        size_t nl2 = before.find_last_of('\n');
        std::string_view code =
            trim(nl2 == std::string_view::npos ? before : before.substr(nl2 + 1));
        eof_ok = code == "0";
      }
    }
  }
  f->no_eof = !eof_ok;
  read_header_vars(f);
  return f;
}

}  // namespace

// --- value kinds ----------------------------------------------------------------------------------

int dxf_code_kind(int c) {
  if ((c >= 0 && c <= 9) || (c >= 999 && c <= 1009)) return DXF_KIND_STRING;
  if ((c >= 10 && c <= 59) || (c >= 210 && c <= 239) || (c >= 1010 && c <= 1059))
    return DXF_KIND_REAL;
  if ((c >= 60 && c <= 79) || (c >= 1060 && c <= 1079)) return DXF_KIND_INT;
  return DXF_KIND_NONE;
}

// --- errors ----------------------------------------------------------------------------------------

int dxf_set_error(DXF_FILE* file, int bits) {
  if (!file) return 0;
  file->errors |= bits;
  return file->errors;
}

void dxf_read_error(DXF_FILE* f, size_t at, const char* what) {
  if (!f) return;
  f->errors |= DXF_ERR_READ;
  if (!f->error_text.empty()) return;
  at = std::min(at, f->size);
  if (binary(f)) {
    f->error_text = "offset " + std::to_string(at) + ": " + what;
  } else {
    size_t line = 1;
    std::string buf;
    for (size_t from = 0; from < at; from += kScanBytes) {
      std::string_view part = bytes_at(f, from, std::min(kScanBytes, at - from), &buf);
      if (part.empty()) break;
      line += static_cast<size_t>(std::count(part.begin(), part.end(), '\n'));
    }
    f->error_text = "line " + std::to_string(line) + ": " + what;
  }
}

const char* dxf_error_message(const DXF_FILE* file) {
  return file ? file->error_text.c_str() : "";
}

int dxf_version(const DXF_FILE*) { return 11; }

// --- text ------------------------------------------------------------------------------------------

void dxf_decode_text(const DXF_FILE* f, std::string_view raw, std::string* out) {
  bool plain = true;
  for (char c : raw)
    if (static_cast<unsigned char>(c) >= 0x80 || c == '\\') {
      plain = false;
      break;
    }
  if (plain) {
    out->assign(raw);
    return;
  }
  int coding = f ? f->text_coding : DXF_TEXT_GUESS;
  if (coding == DXF_TEXT_GUESS) coding = valid_utf8(raw) ? DXF_TEXT_UTF8 : DXF_TEXT_CP1252;
  out->clear();
  out->reserve(raw.size() + 8);
  for (size_t i = 0; i < raw.size();) {
    const auto c = static_cast<unsigned char>(raw[i]);
    if (c == '\\') {
      const long cp = escape_at(raw, i);
      if (cp >= 0) {
        put_utf8(out, static_cast<uint32_t>(cp));
        i += 7;
        continue;
      }
    }
    if (c >= 0x80 && coding == DXF_TEXT_CP1252) {
      put_utf8(out, c < 0xA0 ? kCp1252High[c - 0x80] : c);
    } else {
      *out += static_cast<char>(c);
    }
    ++i;
  }
}

std::string dxf_encode_text(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0;
    const size_t n = c >= 0x80 ? utf8_at(s, i, &cp) : 0;
    if (c < 0x80 || n == 0) {  // ASCII, or a byte that is no UTF-8: kept as it is
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    i += n;
    if (cp >= 0xA0 && cp <= 0xFF) {
      out += static_cast<char>(cp);
      continue;
    }
    const char16_t* hit = std::find(kCp1252High, kCp1252High + 32, static_cast<char16_t>(cp));
    if (cp > 0xFF && cp <= 0xFFFF && hit != kCp1252High + 32) {
      out += static_cast<char>(0x80 + (hit - kCp1252High));
      continue;
    }
    if (cp > 0xFFFF) {  // no 4-digit escape exists
      out += '?';
      continue;
    }
    static const char hex[] = "0123456789ABCDEF";
    out += "\\U+";
    for (int shift = 12; shift >= 0; shift -= 4) out += hex[(cp >> shift) & 15];
  }
  return out;
}

// --- block names -----------------------------------------------------------------------------------

bool dxf_same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::string dxf_name_key(std::string_view name) {
  std::string k(name);
  for (char& c : k)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return k;
}

// --- open and close -------------------------------------------------------------------------------

DXF_FILE* dxf_open_memory(const void* data, size_t size) {
  if (!data && size) return nullptr;
  if (size > static_cast<size_t>(INT32_MAX)) return nullptr;
  DXF_FILE* f = new (std::nothrow) DXF_FILE;
  if (!f) return nullptr;
  static const uint8_t empty = 0;
  f->data = size ? static_cast<const uint8_t*>(data) : &empty;
  f->size = size;
  f->win_len = size;
  return open_reader(f);
}

DXF_FILE* dxf_open(const char* path, int mode, std::string* error) {
  if (!path) return nullptr;
  if (mode == DXF_MODE_READ) {
    int fd = platform::open_regular(path);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size > INT32_MAX) {
      close(fd);
      return nullptr;
    }
    DXF_FILE* f = new (std::nothrow) DXF_FILE;
    if (!f) {
      close(fd);
      return nullptr;
    }
    // Read through a window; positions are offsets in the file.
    static const uint8_t empty = 0;
    f->fd = fd;
    f->data = &empty;
    f->size = static_cast<size_t>(st.st_size);
    return open_reader(f);
  }
  if (mode != (DXF_MODE_WRITE | DXF_MODE_ASCII) && mode != (DXF_MODE_WRITE | DXF_MODE_BINARY))
    return nullptr;
  DXF_FILE* f = new (std::nothrow) DXF_FILE;
  if (!f) return nullptr;
  f->mode = mode;
  f->path = path;
  if (!f->out.open(path) || (binary(f) && !put(f, g_dxf_sentinel, DXF_SENTINEL_SIZE))) {
    if (error) *error = f->out.error();
    f->out.abandon();
    delete f;
    return nullptr;
  }
  return f;
}

namespace {

void free_file(DXF_FILE* f) {
  dxf_release_cached_entities();
  if (f->fd >= 0) close(f->fd);
  free_pending(f);
  if (f->apps) dml_free(f->apps);
  delete f;
}

}  // namespace

int dxf_close(DXF_FILE* f) {
  if (!f) return 0;
  int ok = 1;
  if (f->mode & DXF_MODE_WRITE) {
    if (writing(f)) {
      // Complete the sections still missing, then EOF.
      if (!(f->state & DXF_ST_ENTITIES) && !dxf_begin_entities(f)) ok = 0;
      if (ok && !(f->state & DXF_ST_ENTITIES_END) && !dxf_end_entities(f)) ok = 0;
      if (ok && !dxf_write_string_group(f, 0, "EOF")) ok = 0;
      if (f->errors & DXF_ERR_WRITE) ok = 0;
      if (ok && !f->out.commit()) ok = 0;
    } else {
      ok = 0;
    }
    f->out.abandon();
  }
  free_file(f);
  return ok;
}

void dxf_abandon(DXF_FILE* f) {
  if (!f) return;
  f->out.abandon();
  free_file(f);
}

// --- positions ---------------------------------------------------------------------------------------

int dxf_tell(const DXF_FILE* f) {
  if (!f) return 0;
  if (f->mode & DXF_MODE_READ) return static_cast<int>(f->pos);
  return static_cast<int>(f->written);
}

void dxf_unread_group(DXF_FILE* f) {
  if (f && !f->bad) f->pos = f->group_start;
}

// --- group readers ---------------------------------------------------------------------------------

int dxf_usual_code(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  const size_t first = i;
  int v = 0;
  while (i < line.size() && i - first < 4 && line[i] >= '0' && line[i] <= '9')
    v = v * 10 + (line[i++] - '0');
  return i == line.size() && i > first ? v : -1;
}

int dxf_read_code(DXF_FILE* f) {
  if (!reading(f) || f->bad) return DXF_END;
  f->group_start = f->pos;
  ++g_dxf_groups_read;
  if (!binary(f)) {
    std::string_view line;
    if (!next_line(f, &line, DXF_MAX_CODE_LINE)) return DXF_END;
    if (const int v = dxf_usual_code(line); v >= 0) {
      f->code = v;
      return v;
    }
    std::string_view t = trim(line);
    int code = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), code);
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) {
      std::string msg = "group code \"";
      msg += printable(line);
      if (t.empty()) {
        // Blank lines at the very end are no group.
        bool blank = true;
        std::string buf;
        for (size_t from = f->pos; blank && from < f->size; from += kScanBytes) {
          std::string_view part = bytes_at(f, from, kScanBytes, &buf);
          blank = !part.empty() && part.find_first_not_of(" \t\r\n") == std::string_view::npos;
        }
        if (blank) {
          f->pos = f->size;
          return DXF_END;
        }
      }
      msg += "\" is not a number";
      fail(f, msg.c_str());
      return DXF_END;
    }
    f->code = code;
    return code;
  }
  if (f->pos >= f->size) return DXF_END;
  int code;
  if (f->two_byte_codes) {
    if (!need(f, 2)) return DXF_END;
    code = get_le<int16_t>(f);
  } else {
    if (!need(f, 1)) return DXF_END;
    code = get_le<uint8_t>(f);
    if (code == 255) {  // escape: a 2-byte code follows
      if (!need(f, 2)) return DXF_END;
      code = get_le<int16_t>(f);
    }
  }
  f->code = code;
  return code;
}

int dxf_read_line(DXF_FILE* f, std::string_view* out) {
  if (!reading(f) || f->bad) return 0;
  std::string_view s;
  if (!binary(f)) {
    if (!next_line(f, &s)) return fail(f, "file ends before a group value");
    *out = cut_string(s);
    return 1;
  }
  switch (wire_kind(f->code)) {
    case W_STR: return bin_string(f, out) ? 1 : 0;
    case W_CHUNK: return bin_chunk(f, out) ? 1 : 0;
    default: return fail(f, "group value is not a string");
  }
}

bool dxf_parse_number(std::string_view s, double* out) { return parse_number(s, out); }
bool dxf_parse_number(std::string_view s, int32_t* out) { return parse_number(s, out); }

int dxf_read_raw_group(DXF_FILE* f, std::string_view* value) {
  if (!reading(f) || f->bad || binary(f)) return -1;
  f->group_start = f->pos;
  ++g_dxf_groups_read;
  // The usual case: a code line of blanks and digits and the value line, both ended in the
  // window, taken in place in one pass over the code line. Anything else is left to the
  // line reader below.
  if (f->pos >= f->win_pos && f->pos < f->win_pos + f->win_len) {
    const char* const b = here(f);
    const char* const e = b + in_window(f);
    const char* p = b;
    while (p < e && *p == ' ') ++p;
    const char* const digits = p;
    int code = 0;
    while (p < e && p - digits < 4 && static_cast<unsigned>(*p - '0') < 10) code = code * 10 + (*p++ - '0');
    if (p > digits && p < e && *p == '\r' && p + 1 < e) ++p;
    if (p > digits && p < e && *p == '\n') {
      const char* const v = p + 1;
      const size_t span = std::min(static_cast<size_t>(e - v), DXF_MAX_VALUE_LINE + 2);
      if (const auto* nl = static_cast<const char*>(std::memchr(v, '\n', span))) {
        const size_t len = static_cast<size_t>(nl - v - (nl > v && nl[-1] == '\r'));
        if (len > DXF_MAX_VALUE_LINE) return -1;
        *value = std::string_view(v, len);
        f->pos += static_cast<size_t>(nl + 1 - b);
        f->code = code;
        return code;
      }
    }
  }
  std::string_view line;
  if (!next_line(f, &line, DXF_MAX_CODE_LINE, false)) return -1;
  const int code = dxf_usual_code(line);
  if (code < 0 || !next_line(f, value, DXF_MAX_VALUE_LINE, false)) return -1;
  f->code = code;
  return code;
}

int dxf_read_real(DXF_FILE* f, double* out) {
  if (!reading(f) || f->bad) return 0;
  if (!binary(f)) return ascii_number(f, out, "real");
  if (wire_kind(f->code) == W_DBL) {
    if (!need(f, 8)) return 0;
    double v = get_le<double>(f);
    if (!std::isfinite(v)) return fail(f, "real value is not finite");
    *out = v;
    return 1;
  }
  int64_t i;
  if (!bin_int(f, &i)) return 0;
  *out = static_cast<double>(i);
  return 1;
}

int dxf_read_int(DXF_FILE* f, int32_t* out) {
  if (!reading(f) || f->bad) return 0;
  if (!binary(f)) return ascii_number(f, out, "integer");
  int64_t i;
  if (!bin_int(f, &i)) return 0;
  if (i < INT32_MIN || i > INT32_MAX) return fail(f, "integer value out of range");
  *out = static_cast<int32_t>(i);
  return 1;
}

int dxf_read_value(DXF_FILE* f, int code, void* out) {
  if (!reading(f) || f->bad) return 0;
  f->code = code;
  if (!out) return skip_value(f) ? 1 : 0;
  switch (dxf_code_kind(code)) {
    case DXF_KIND_STRING: {
      std::string_view s;
      if (!dxf_read_line(f, &s)) return 0;
      dxf_decode_text(f, s, static_cast<std::string*>(out));
      return 1;
    }
    case DXF_KIND_REAL: return dxf_read_real(f, static_cast<double*>(out));
    case DXF_KIND_INT: return dxf_read_int(f, static_cast<int32_t*>(out));
    default: return skip_value(f) ? 1 : 0;
  }
}

// --- finding groups, sections, tables and blocks -------------------------------------------------------

int dxf_find_group(DXF_FILE* f, int code, const char* text, int* out_pos) {
  if (!reading(f)) return 0;
  size_t save = f->pos;
  for (;;) {
    int c = dxf_read_code(f);
    if (c == DXF_END) break;
    size_t gs = f->group_start;
    if (c == 0 || (c == code && dxf_code_kind(c) == DXF_KIND_STRING)) {
      std::string_view v;
      if (!dxf_read_line(f, &v)) break;
      if (c == code && (!text || v == text)) {
        if (out_pos) *out_pos = static_cast<int>(gs);
        return 1;
      }
      if (c == 0 && v == "EOF") break;
    } else {
      if (!skip_value(f)) break;
      if (c == code && !text) {
        if (out_pos) *out_pos = static_cast<int>(gs);
        return 1;
      }
    }
  }
  if (!f->bad) f->pos = save;
  return 0;
}

int dxf_find_pair(DXF_FILE* f, int code1, const char* text1, int code2, const char* text2) {
  if (!reading(f)) return 0;
  size_t save = f->pos;
  while (dxf_find_group(f, code1, text1, nullptr)) {
    int c = dxf_read_code(f);
    if (c == DXF_END) break;
    if (c == code2 && dxf_code_kind(c) == DXF_KIND_STRING) {
      std::string_view v;
      if (!dxf_read_line(f, &v)) break;
      if (!text2 || v == text2) return 1;
    } else {
      dxf_unread_group(f);
    }
  }
  if (!f->bad) f->pos = save;
  return 0;
}

namespace {

// The sections the reader goes to: TABLES, BLOCKS and ENTITIES (section_pos and state bits
// in this order, the order of the file). They are found in one forward pass over the file,
// made only as far as needed: every section met on the way is remembered, and a section
// not met before a later one is not there, so that no search runs over a part of the file
// twice (a drawing without BLOCKS is not searched to its end for them).
constexpr const char* kSectionNames[3] = {"TABLES", "BLOCKS", "ENTITIES"};
constexpr int kSectionBits[3] = {DXF_ST_TABLES, DXF_ST_BLOCKS, DXF_ST_ENTITIES};

int find_section(DXF_FILE* f, int idx) {
  if (f->section_pos[idx] >= 0) {
    f->pos = static_cast<size_t>(f->section_pos[idx]);
    return 1;
  }
  if (f->section_pos[idx] == -2) return 0;
  const size_t save = f->pos;
  f->pos = std::max(f->section_scan, f->data_start);
  bool later = false;  // a later section was met
  while (!later && dxf_find_group(f, 0, "SECTION", nullptr)) {
    const int c = dxf_read_code(f);
    if (c == DXF_END) break;
    if (c != 2) {
      dxf_unread_group(f);
      continue;
    }
    std::string_view v;
    if (!dxf_read_line(f, &v)) break;
    f->section_scan = f->pos;
    for (int k = 0; k < 3; ++k)
      if (v == kSectionNames[k]) {
        if (f->section_pos[k] == -1) {
          f->section_pos[k] = static_cast<int64_t>(f->pos);
          f->state |= kSectionBits[k];
        }
        later = k > idx;
      }
    if (f->section_pos[idx] >= 0) return 1;
  }
  if (f->bad) return 0;
  // Not before a later section, or not in the file at all.
  for (int k = 0; k < 3; ++k)
    if (f->section_pos[k] == -1 && (!later || k <= idx)) f->section_pos[k] = -2;
  f->pos = save;
  return 0;
}

// Reads groups up to the next group 0 and its name; false at the end or on failure.
bool next_zero(DXF_FILE* f, std::string_view* name) {
  for (;;) {
    int c = dxf_read_code(f);
    if (c == DXF_END) return false;
    if (c == 0) return dxf_read_line(f, name) != 0;
    if (!skip_value(f)) return false;
  }
}

void build_block_index(DXF_FILE* f) {
  f->blocks_indexed = true;
  size_t save = f->pos;
  if (!find_section(f, 1)) return;
  std::string_view name;
  while (next_zero(f, &name)) {
    if (name == "ENDSEC" || name == "SECTION" || name == "EOF") break;
    if (name != "BLOCK") continue;
    size_t at = f->pos;
    for (;;) {
      int c = dxf_read_code(f);
      if (c == DXF_END) break;
      if (c == 0) {
        dxf_unread_group(f);
        break;
      }
      if (c == 2) {
        std::string_view v;
        if (!dxf_read_line(f, &v)) break;
        std::string decoded;
        dxf_decode_text(f, v, &decoded);
        const auto [it, added] = f->block_keys.try_emplace(dxf_name_key(decoded), f->blocks.size());
        if (added) {
          f->blocks.push_back({std::move(decoded), static_cast<int64_t>(at)});
        } else if (const std::string& first = f->blocks[it->second].name; first != decoded) {
          f->block_clashes.emplace_back(first, decoded);
        }
        break;
      }
      if (!skip_value(f)) break;
    }
  }
  if (!f->bad) f->pos = save;
}

int seek_table(DXF_FILE* f, const char* name) {
  size_t save = f->pos;
  if (!find_section(f, 0)) return 0;
  std::string_view v;
  while (next_zero(f, &v)) {
    if (v == "ENDSEC" || v == "EOF" || v == "SECTION") break;
    if (v != "TABLE") continue;
    int c = dxf_read_code(f);
    if (c != 2) {
      if (c == DXF_END) break;
      dxf_unread_group(f);
      continue;
    }
    if (!dxf_read_line(f, &v)) break;
    if (v != name) continue;
    // Just after the entry count; a table without one starts at its first entry.
    for (;;) {
      c = dxf_read_code(f);
      if (c == DXF_END) break;
      if (c == 0) {
        dxf_unread_group(f);
        return 1;
      }
      if (!skip_value(f)) break;
      if (c == 70) return 1;
    }
    break;
  }
  if (!f->bad) f->pos = save;
  return 0;
}

}  // namespace

int dxf_seek(DXF_FILE* f, const char* name, int kind, int pos) {
  if (!reading(f) || f->bad) return 0;
  f->state &= ~DXF_ST_IN_BLOCK;
  switch (kind) {
    case DXF_SEEK_ENTITIES:
      if (!name) return find_section(f, 2);
      if (!f->blocks_indexed) build_block_index(f);
      if (const auto it = f->block_keys.find(dxf_name_key(name)); it != f->block_keys.end()) {
        f->pos = static_cast<size_t>(f->blocks[it->second].pos);
        f->state |= DXF_ST_IN_BLOCK;
        return 1;
      }
      return 0;
    case DXF_SEEK_BLOCKS: return find_section(f, 1);
    case DXF_SEEK_TABLE: return name ? seek_table(f, name) : 0;
    case DXF_SEEK_POS:
      if (pos < static_cast<int>(f->data_start) || static_cast<size_t>(pos) > f->size) return 0;
      f->pos = static_cast<size_t>(pos);
      return 1;
    default: return 0;
  }
}

// --- group writers -----------------------------------------------------------------------------------

int dxf_write_code(DXF_FILE* f, int code) {
  if (!writing(f)) return 0;
  if (binary(f)) {
    if (code >= 0 && code < 255) return put_le<uint8_t>(f, static_cast<uint8_t>(code)) ? 1 : 0;
    if (code < INT16_MIN || code > INT16_MAX) return 0;
    return put_le<uint8_t>(f, 255) && put_le<int16_t>(f, static_cast<int16_t>(code)) ? 1 : 0;
  }
  return put_int_text(f, code, 3) ? 1 : 0;
}

int dxf_write_int_group(DXF_FILE* f, int code, int value) {
  if (!writing(f)) return 0;
  if (!binary(f)) return dxf_write_code(f, code) && put_int_text(f, value, 6) ? 1 : 0;
  switch (wire_kind(code)) {
    case W_I16:
      if (value < INT16_MIN || value > INT16_MAX) return 0;
      return dxf_write_code(f, code) && put_le<int16_t>(f, static_cast<int16_t>(value)) ? 1 : 0;
    case W_I32: return dxf_write_code(f, code) && put_le<int32_t>(f, value) ? 1 : 0;
    case W_I64: return dxf_write_code(f, code) && put_le<int64_t>(f, value) ? 1 : 0;
    case W_BOOL:
      if (value < 0 || value > 255) return 0;
      return dxf_write_code(f, code) && put_le<uint8_t>(f, static_cast<uint8_t>(value)) ? 1 : 0;
    default: return 0;
  }
}

std::string dxf_format_real(int code, double v, int precision) {
  if (v >= 1e18) return "1.000000E+20";
  if (v <= -1e18) return "-1.000000E+20";
  if (v == 0) v = 0;  // no "-0.0"
  int p = (code >= 201 && code <= 999) ? 16 : std::clamp(precision, 1, 16);
  int d = 1;
  double scale = 10;
  for (; d <= p; ++d, scale *= 10) {
    double x = v * scale;
    if (std::fabs(x - std::trunc(x)) <= g_geo_tol) break;
  }
  if (d > p) d = p;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, d);
  return std::string(buf, r.ptr);
}

int dxf_write_real_group(DXF_FILE* f, int code, double value) {
  if (!writing(f) || !std::isfinite(value)) return 0;
  if (binary(f)) {
    if (wire_kind(code) != W_DBL) return 0;  // the reader would take another size
    if (value >= 1e18) value = 1e20;
    if (value <= -1e18) value = -1e20;
    return dxf_write_code(f, code) && put_le<double>(f, value) ? 1 : 0;
  }
  if (!dxf_write_code(f, code)) return 0;
  std::string s = dxf_format_real(code, value, f->precision);
  s += '\n';
  return put(f, s) ? 1 : 0;
}

int dxf_write_string_group(DXF_FILE* f, int code, std::string_view value) {
  if (!writing(f)) return 0;
  value = line_safe(value);
  std::string coded;
  for (char c : value)
    if (static_cast<unsigned char>(c) >= 0x80) {
      coded = dxf_encode_text(value);
      value = coded;
      break;
    }
  if (!binary(f)) return dxf_write_code(f, code) && put(f, value) && put(f, "\n", 1) ? 1 : 0;
  Wire w = wire_kind(code);
  if (w == W_STR) return dxf_write_code(f, code) && put(f, value) && put(f, "\0", 1) ? 1 : 0;
  if (w != W_CHUNK) return 0;  // a reader would take a value of another size
  // Binary data: hex text in memory and in ASCII files, length-prefixed bytes here.
  if (value.size() % 2 || value.size() / 2 > 255) return 0;
  uint8_t bytes[256];
  for (size_t i = 0; i < value.size(); i += 2) {
    unsigned b = 0;
    auto r = std::from_chars(value.data() + i, value.data() + i + 2, b, 16);
    if (r.ec != std::errc() || r.ptr != value.data() + i + 2) return 0;
    bytes[i / 2] = static_cast<uint8_t>(b);
  }
  return dxf_write_code(f, code) &&
                 put_le<uint8_t>(f, static_cast<uint8_t>(value.size() / 2)) &&
                 put(f, bytes, value.size() / 2)
             ? 1
             : 0;
}

int dxf_write_string_group(DXF_FILE* f, int code, const char* value) {
  if (!value) return 1;
  return dxf_write_string_group(f, code, std::string_view(value));
}

// --- sections ----------------------------------------------------------------------------------------

namespace {

constexpr int SECTIONS = DXF_ST_HEADER | DXF_ST_TABLES | DXF_ST_BLOCKS | DXF_ST_ENTITIES;

int begin_section(DXF_FILE* f, int bit, const char* name) {
  if (!writing(f) || (f->state & bit)) return 0;
  if (f->state & SECTIONS & ~(bit | (bit - 1))) return 0;  // a later section was begun
  if (!(dxf_write_string_group(f, 0, "SECTION") && dxf_write_string_group(f, 2, name))) return 0;
  f->state |= bit;
  return 1;
}

int end_section(DXF_FILE* f, int end_bit) {
  if (!dxf_write_string_group(f, 0, "ENDSEC")) return 0;
  f->state |= end_bit;
  return 1;
}

bool current(const DXF_FILE* f, int bit) {
  return writing(f) && (f->state & bit) && !(f->state & (bit << 4)) &&
         !(f->state & SECTIONS & ~(bit | (bit - 1)));
}

}  // namespace

int dxf_begin_header(DXF_FILE* f) {
  if (!f || (f->state & SECTIONS)) return 0;
  return begin_section(f, DXF_ST_HEADER, "HEADER");
}

int dxf_end_header(DXF_FILE* f) {
  if (!f || (f->state & SECTIONS) != DXF_ST_HEADER || (f->state & DXF_ST_HEADER_END)) return 0;
  return end_section(f, DXF_ST_HEADER_END);
}

int dxf_write_header_vars(DXF_FILE* f) {
  if (!writing(f)) return 0;
  if (!(f->state & DXF_ST_HEADER) && !dxf_begin_header(f)) return 0;
  if ((f->state & SECTIONS) != DXF_ST_HEADER || (f->state & DXF_ST_HEADER_END)) return 0;
  return dxf_write_string_group(f, 9, "$ACADVER") && dxf_write_string_group(f, 1, "AC1009") &&
                 dxf_write_string_group(f, 9, "$DWGCODEPAGE") &&
                 dxf_write_string_group(f, 3, "ANSI_1252")
             ? 1
             : 0;
}

int dxf_begin_tables(DXF_FILE* f) {
  if (!writing(f) || (f->state & (DXF_ST_TABLES | DXF_ST_BLOCKS | DXF_ST_ENTITIES))) return 0;
  if (!(f->state & DXF_ST_HEADER) && !dxf_begin_header(f)) return 0;
  if (!(f->state & DXF_ST_HEADER_END) && !dxf_end_header(f)) return 0;
  return begin_section(f, DXF_ST_TABLES, "TABLES");
}

int dxf_end_tables(DXF_FILE* f) {
  if (!current(f, DXF_ST_TABLES)) return 0;
  if (f->state & DXF_ST_OPEN) {
    if (!dxf_write_string_group(f, 0, "ENDTAB")) return 0;
    f->state &= ~DXF_ST_OPEN;
  }
  return end_section(f, DXF_ST_TABLES_END);
}

int dxf_begin_blocks(DXF_FILE* f) {
  if (!writing(f) || (f->state & (DXF_ST_BLOCKS | DXF_ST_ENTITIES))) return 0;
  if (!(f->state & DXF_ST_TABLES) && !dxf_begin_tables(f)) return 0;
  if (!(f->state & DXF_ST_TABLES_END) && !dxf_end_tables(f)) return 0;
  return begin_section(f, DXF_ST_BLOCKS, "BLOCKS");
}

int dxf_end_block(DXF_FILE* f) {
  if (!current(f, DXF_ST_BLOCKS)) return 0;
  if ((f->state & DXF_ST_SEQUENCE) && !dxf_write_seqend(f)) return 0;
  if (!dxf_write_string_group(f, 0, "ENDBLK")) return 0;
  f->state &= ~DXF_ST_OPEN;
  return 1;
}

int dxf_end_blocks(DXF_FILE* f) {
  if (!current(f, DXF_ST_BLOCKS)) return 0;
  if ((f->state & DXF_ST_OPEN) && !dxf_end_block(f)) return 0;
  if ((f->state & DXF_ST_SEQUENCE) && !dxf_write_seqend(f)) return 0;
  return end_section(f, DXF_ST_BLOCKS_END);
}

int dxf_begin_entities(DXF_FILE* f) {
  if (!writing(f) || (f->state & DXF_ST_ENTITIES)) return 0;
  if (!(f->state & DXF_ST_BLOCKS) && !dxf_begin_blocks(f)) return 0;
  if (!(f->state & DXF_ST_BLOCKS_END) && !dxf_end_blocks(f)) return 0;
  return begin_section(f, DXF_ST_ENTITIES, "ENTITIES");
}

int dxf_end_entities(DXF_FILE* f) {
  if (!current(f, DXF_ST_ENTITIES)) return 0;
  if ((f->state & DXF_ST_SEQUENCE) && !dxf_write_seqend(f)) return 0;
  return end_section(f, DXF_ST_ENTITIES_END);
}

int dxf_write_seqend(DXF_FILE* f) {
  if (!writing(f)) return 0;
  const std::string& layer = f->last_layer.empty() ? std::string("0") : f->last_layer;
  if (!(dxf_write_string_group(f, 0, "SEQEND") && dxf_write_string_group(f, 8, layer)))
    return 0;
  f->state &= ~DXF_ST_SEQUENCE;
  return 1;
}
