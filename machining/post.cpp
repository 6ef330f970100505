// Post-processor files: reading, the run state and template block expansion.
//
// Sections: line reader, value parsing, readers (head and whole file), definition
// lifetime, helpers, number formatting, run state, placeholders and block output.
#include "machining/post.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/file_ops.h"

namespace {

// --- line reader ---------------------------------------------------------------------------

// Whole lines of an in-memory file (ended by CR, LF or CR LF), each cut at its first NUL;
// a leading UTF-8 byte-order mark is no part of the first line.
struct LineReader {
  const char* p;
  const char* end;
  int number = 0;   // 1-based number of the line last returned
  size_t length = 0;  // its bytes before the line end, a NUL and what follows it included

  LineReader(const char* data, size_t size) : p(data), end(data + size) {
    if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) p += 3;
  }

  bool next(std::string_view* line) {
    if (p >= end) return false;
    // A line ends at CR, LF or CR LF; a NUL cuts its text short.
    const char* stop = p;
    while (stop < end && *stop != '\n' && *stop != '\r') ++stop;
    size_t n = 0;
    while (p + n < stop && p[n] != '\0') ++n;
    *line = std::string_view(p, n);
    length = static_cast<size_t>(stop - p);
    p = stop;
    if (p < end && *p++ == '\r' && p < end && *p == '\n') ++p;
    ++number;
    return true;
  }
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The number of the first line longer than kPostMaxLine bytes, or 0.
int first_long_line(const char* data, size_t size) {
  LineReader r(data, size);
  std::string_view line;
  while (r.next(&line))
    if (r.length > kPostMaxLine) return r.number;
  return 0;
}

std::string_view skip_blanks(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && is_blank(s[i])) ++i;
  return s.substr(i);
}

// --- value parsing -------------------------------------------------------------------------

// The decimal number after the first colon, leading blanks allowed, trailing text ignored.
bool parse_number(std::string_view line, double* out) {
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view v = skip_blanks(line.substr(colon + 1));
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  if (v.empty() || !(std::isdigit(static_cast<unsigned char>(v[0])) || v[0] == '-' || v[0] == '.'))
    return false;
  double d = 0;
  auto r = std::from_chars(v.data(), v.data() + v.size(), d, std::chars_format::general);
  if (r.ec != std::errc() || !std::isfinite(d)) return false;
  *out = d;
  return true;
}

bool parse_yes_no(std::string_view line, int* out) {
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view v = skip_blanks(line.substr(colon + 1));
  *out = !v.empty() && (v[0] == 'Y' || v[0] == 'y');
  return true;
}

// The text between the first two double quotes; none gives an empty text, one is an error.
bool parse_quoted(std::string_view line, std::string* out) {
  size_t q1 = line.find('"');
  if (q1 == std::string_view::npos) {
    out->clear();
    return true;
  }
  size_t q2 = line.find('"', q1 + 1);
  if (q2 == std::string_view::npos) return false;
  out->assign(line.substr(q1 + 1, q2 - q1 - 1));
  return true;
}

bool to_int(double v, int* out) {
  if (!(v > -2147483648.0 && v < 2147483648.0)) return false;
  *out = static_cast<int>(v);
  return true;
}

char* dup_text(std::string_view s) {
  char* t = static_cast<char*>(geo_malloc(s.size() + 1));
  if (!t) return nullptr;
  if (!s.empty()) std::memcpy(t, s.data(), s.size());
  t[s.size()] = '\0';
  return t;
}

bool block_append(POST_DEF* def, int block, std::string_view text) {
  if (!def->blocks[block]) def->blocks[block] = dml_create();
  if (!def->blocks[block]) return false;
  char* t = dup_text(text);
  if (!t) return false;
  if (!dml_append(def->blocks[block], t)) {
    geo_free(t);
    return false;
  }
  return true;
}

// A line whose last character, blanks aside, is '{': the opening line of a block. As a
// template line it means the block before was never closed, and every later block would
// be read one place off (a retract block holding the tool change, say).
bool opens_block(std::string_view line) {
  size_t n = line.size();
  while (n > 0 && is_blank(line[n - 1])) --n;
  return n > 0 && line[n - 1] == '{';
}

enum BlockRead { BLOCK_NO_MEMORY, BLOCK_READ, BLOCK_ABSENT, BLOCK_UNCLOSED };

// Skips the opening line, then stores template lines up to and excluding the first line
// whose first character is '}'. The end of the file ends the block.
BlockRead pst_read_block(LineReader* r, POST_DEF* def, int block) {
  if (!def->blocks[block]) def->blocks[block] = dml_create();
  if (!def->blocks[block]) return BLOCK_NO_MEMORY;
  std::string_view line;
  if (!r->next(&line)) return BLOCK_ABSENT;
  while (r->next(&line)) {
    if (!line.empty() && line[0] == '}') return BLOCK_READ;
    if (opens_block(line)) return BLOCK_UNCLOSED;
    if (!block_append(def, block, line)) return BLOCK_NO_MEMORY;
  }
  return BLOCK_READ;
}

// A port word: printable, not empty nor only blanks, no parenthesis or ';' (it is written
// as a line of its own and must not open a comment).
bool valid_word(std::string_view w) {
  if (skip_blanks(w).empty()) return false;
  for (char c : w)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '(' || c == ')' || c == ';')
      return false;
  return true;
}

// Post files are a few kilobytes; the cap keeps a link to a device from filling memory.
constexpr size_t kPostMaxBytes = size_t{4} << 20;

bool read_file(const char* path, std::string* out) {
  return platform::read_file(path, kPostMaxBytes, out) == platform::READ_OK;
}

void copy_name(std::string_view s, char* dst, size_t cap) {
  size_t n = s.size() < cap - 1 ? s.size() : cap - 1;
  std::memcpy(dst, s.data(), n);
  dst[n] = '\0';
}

constexpr int kMalformed = -3;

}  // namespace

// --- readers -------------------------------------------------------------------------------

int pst_read_machine_mem(const char* data, size_t size, MACHINE_REC* mach) {
  if (first_long_line(data, size)) return kMalformed;
  LineReader r(data, size);
  std::string_view line;
  if (!r.next(&line)) return 0;
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return 0;
  // The name follows the colon and one blank.
  std::string_view name = line.substr(colon + 1);
  if (!name.empty() && is_blank(name[0])) name.remove_prefix(1);
  copy_name(name, mach->machine_name, sizeof mach->machine_name);

  double v = 0;
  if (!r.next(&line) || !parse_number(line, &v)) return kMalformed;
  mach->pst_version = v;
  if (post_version_gate(v) < 100) return -2;
  double vals[4];
  for (double& x : vals)
    if (!r.next(&line) || !parse_number(line, &x)) return kMalformed;
  mach->feed_factor = vals[0];
  mach->min_rpm = vals[1];
  mach->max_rpm = vals[2];
  mach->plunge_divisor = vals[3];
  return 0;
}

int pst_read_machine(const char* folder, const char* file, MACHINE_REC* mach) {
  std::string path;
  if (folder && *folder) {
    path = folder;
    if (path.back() != '/') path += '/';
  }
  path += file ? file : "";
  std::string data;
  if (!read_file(path.c_str(), &data)) return -1;
  return pst_read_machine_mem(data.data(), data.size(), mach);
}

int post_read_mem(const char* data, size_t size, POST_DEF* def) {
  if ((def->error_line = first_long_line(data, size)) > 0) return -6;
  LineReader r(data, size);
  std::string_view line;
  if (!r.next(&line) || line.find(':') == std::string_view::npos) {
    def->error_line = 1;
    return -1;
  }
  size_t colon = line.find(':');
  geo_free(def->machine_name);
  def->machine_name = dup_text(line.substr(colon + 1));
  if (!def->machine_name) return 0;

  bool eof = false;
  auto next = [&]() { return r.next(&line) || ((eof = true), false); };
  auto bad = [&]() {
    def->error_line = eof ? r.number + 1 : r.number;
    return kMalformed;
  };
  auto number = [&](double* out) { return next() && parse_number(line, out); };
  auto yes_no = [&](int* out) { return next() && parse_yes_no(line, out); };

  if (!number(&def->version)) return bad();
  const int V = post_version_gate(def->version);
  if (V < 100) return -2;

  if (!number(&def->feed_factor) || !number(&def->min_rpm) || !number(&def->max_rpm) ||
      !number(&def->plunge_divisor))
    return bad();
  if (V < 102) {
    int ignored = 0;
    if (!yes_no(&ignored)) return bad();
  }
  int line_numbers = 0;
  double inc = 0, first = 0;
  if (!yes_no(&def->arc_incremental) || !yes_no(&line_numbers)) return bad();
  if (!number(&inc) || !to_int(inc, &def->line_increment)) return bad();
  if (!number(&first) || !to_int(first, &def->first_line)) return bad();
  if (V >= 101) {
    if (!number(&def->reserved)) return bad();
    if (!number(&def->resolution) || !(def->resolution > 0)) return bad();
  } else {
    def->reserved = 0;
    def->resolution = g_geo_tol;
  }
  std::string eob;
  if (V >= 104) {
    if (!yes_no(&def->blank_after_words)) return bad();
    if (!next() || !parse_quoted(line, &eob)) return bad();
  }
  geo_free(def->eob);
  def->eob = dup_text(eob);
  geo_free(def->pre105_text);
  def->pre105_text = dup_text("");
  if (!def->eob || !def->pre105_text) return 0;
  def->pre105_flag = V < 105 ? 1 : 0;
  if (!line_numbers) def->line_increment = 0;

  // Blocks in file order; each one the version requires must at least open.
  int order[PB_COUNT];
  int count = 0;
  for (int b : {PB_START, PB_FACE, PB_CONTOUR, PB_POCKET, PB_DRILL, PB_SURFREV, PB_RULED,
                PB_EIGHTH})
    order[count++] = b;
  if (V >= 103) {
    order[count++] = PB_PLUNGE;
    order[count++] = PB_RETRACT;
  } else if (!block_append(def, PB_PLUNGE, "G1Z@ZF@F") ||
             !block_append(def, PB_RETRACT, "G0Z@Z")) {
    return 0;
  }
  order[count++] = PB_TOOL_CHANGE;
  order[count++] = PB_END;
  if (V >= 110) order[count++] = PB_ENGRAVE;
  else if (!block_append(def, PB_ENGRAVE, "S@S")) return 0;
  for (int i = 0; i < count; ++i) {
    const BlockRead got = pst_read_block(&r, def, order[i]);
    if (got == BLOCK_NO_MEMORY) return 0;
    if (got == BLOCK_ABSENT || got == BLOCK_UNCLOSED) {
      def->missing_block = order[i];
      def->error_line = got == BLOCK_ABSENT ? r.number + 1 : r.number;
      return got == BLOCK_ABSENT ? -4 : -5;
    }
  }
  for (int b = 0; b < PB_COUNT; ++b)
    if (!def->blocks[b] && !(def->blocks[b] = dml_create())) return 0;

  // The optional words block.
  while (next() && skip_blanks(line).empty()) {
  }
  if (!eof) {
    std::string text;
    auto quoted = [&]() {
      return next() && line.find('"') != std::string_view::npos && parse_quoted(line, &text);
    };
    if (!quoted() || text.size() != 1 || !std::isalpha(static_cast<unsigned char>(text[0])))
      return bad();
    def->dwell_letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    for (int port = 0; port < 2; ++port) {
      for (int on : {1, 0}) {
        if (!quoted() || !valid_word(text)) return bad();
        geo_free(def->port_words[port][on]);
        if (!(def->port_words[port][on] = dup_text(text))) return 0;
      }
    }
    if (!next() || line.empty() || line[0] != '}') return bad();
  }
  def->decimals = post_decimals(def->resolution);
  return 1;
}

int post_read_file(const char* path, POST_DEF* def) {
  std::string data;
  if (!path || !read_file(path, &data)) return 0;
  return post_read_mem(data.data(), data.size(), def);
}

// --- definition lifetime ---------------------------------------------------------------------

void post_def_init(POST_DEF* def) {
  std::memset(def, 0, sizeof(*def));
  def->mode = 2;
  def->missing_block = -1;
}

void post_def_free(POST_DEF* def) {
  for (DML_LIST*& b : def->blocks) {
    dml_free_with(b, geo_free);
    b = nullptr;
  }
  geo_free(def->machine_name);
  geo_free(def->eob);
  geo_free(def->pre105_text);
  for (auto& port : def->port_words)
    for (char*& w : port) geo_free(w);
  post_def_init(def);
}

// --- helpers -----------------------------------------------------------------------------------

const char* post_block_name(int block) {
  static const char* const kNames[PB_COUNT] = {
      "Program start", "Plunge",  "Retract", "Tool change", "Program end", "Face", "Contour",
      "Pocket",        "Drill",   "Surface of Revolution", "Ruled", "eighth operation",
      "Engrave"};
  return block >= 0 && block < PB_COUNT ? kNames[block] : "";
}

std::string post_read_error(int rc, const POST_DEF* def) {
  const std::string at = def && def->error_line > 0 ? " (line " + std::to_string(def->error_line) + ")" : "";
  switch (rc) {
    case 1: return "";
    case 0: return "The post-processor file cannot be read.";
    case -1: return "The first line of the post-processor file holds no colon.";
    case -2: return "The post-processor file's version is below 1.00.";
    case -3: return "The post-processor file holds a malformed value" + at + ".";
    case -4:
      return std::string("The post-processor file ends before its ") +
             post_block_name(def ? def->missing_block : -1) + " block" + at + ".";
    case -5:
      return std::string("The post-processor file's ") +
             post_block_name(def ? def->missing_block : -1) +
             " block is not closed before the next one opens" + at + ".";
    case -6:
      return "The post-processor file holds a line longer than " + std::to_string(kPostMaxLine) + " bytes" + at +
             ".";
    default: return "The post-processor file is not usable.";
  }
}

const char* post_port_word(const POST_DEF* def, int port, int on) {
  static const char* const kDefault[2][2] = {{"M09", "M08"}, {"M11", "M10"}};
  if (port < 0 || port > 1) return "";
  on = on ? 1 : 0;
  const char* w = def ? def->port_words[port][on] : nullptr;
  return w ? w : kDefault[port][on];
}

char post_dwell_letter(const POST_DEF* def) {
  return def && def->dwell_letter ? def->dwell_letter : 'F';
}

int post_version_gate(double v) {
  if (!(v > -1e6)) return -100000000;
  if (!(v < 1e6)) return 100000000;
  return (static_cast<int>(v * 1000) + 5) / 10;
}

int post_decimals(double resolution) {
  if (!(resolution > 0)) return 8;
  double d = g_geo_tol - std::log10(resolution);
  if (!(d < 8)) return 8;
  if (!(d >= 1)) return 1;
  return static_cast<int>(d);
}

int post_units(const POST_DEF* def) {
  bool inch = false, mm = false;
  for (int b = 0; b < PB_COUNT; ++b) {
    for (DML_NODE* n = dml_first(def->blocks[b]); n; n = n->next) {
      int depth = 0;
      for (const char* p = static_cast<const char*>(n->record); *p; ++p) {
        if (*p == '(') ++depth;
        else if (*p == ')' && depth > 0) --depth;
        if (depth > 0 || *p == ';') {
          if (*p == ';') break;
          continue;
        }
        if (*p != 'G' && *p != 'g') continue;
        const char* q = p + 1;
        while (*q == ' ') ++q;
        while (*q == '0' && q[1] >= '0' && q[1] <= '9') ++q;
        if (q[0] == '2' && (q[1] == '0' || q[1] == '1') && !(q[2] >= '0' && q[2] <= '9') &&
            q[2] != '.') {
          if (q[1] == '0') inch = true;
          else mm = true;
        }
      }
    }
  }
  if (inch == mm) return POST_UNITS_NONE;
  return inch ? POST_UNITS_INCH : POST_UNITS_MM;
}

int post_block_count(const POST_DEF* def, int block) {
  if (block < 0 || block >= PB_COUNT) return 0;
  return dml_count(def->blocks[block]);
}

const char* post_block_line(const POST_DEF* def, int block, int i) {
  if (block < 0 || block >= PB_COUNT || i < 0) return nullptr;
  int k = 0;
  for (DML_NODE* n = dml_first(def->blocks[block]); n; n = n->next, ++k)
    if (k == i) return static_cast<const char*>(n->record);
  return nullptr;
}

// --- number formatting ------------------------------------------------------------------------

namespace {

constexpr unsigned long long kPow10Int[] = {1, 10, 100, 1000, 10000, 100000, 1000000,
                                            10000000, 100000000};

}  // namespace

int post_fmt_fixed(double v, int decimals, char* buf, long long* scaled) {
  unsigned long long n = 0;
  if (post_fast_scaled(v, decimals, &n)) {
    char* p = buf;
    if (std::signbit(v)) *p++ = '-';
    const unsigned long long ip = n / kPow10Int[decimals];
    unsigned long long fp = n % kPow10Int[decimals];
    p = std::to_chars(p, buf + 351, ip).ptr;
    if (decimals > 0) {
      *p++ = '.';
      for (int i = decimals - 1; i >= 0; --i) {
        p[i] = static_cast<char>('0' + fp % 10);
        fp /= 10;
      }
      p += decimals;
    }
    *p = '\0';
    if (scaled) *scaled = std::signbit(v) ? -static_cast<long long>(n) : static_cast<long long>(n);
    return static_cast<int>(p - buf);
  }
  auto r = std::to_chars(buf, buf + 351, v, std::chars_format::fixed, decimals);
  int len = static_cast<int>(r.ptr - buf);
  buf[len] = '\0';
  if (scaled) {
    // Read the printed digits back as an integer; values beyond the range saturate.
    long long s = 0;
    bool neg = false, sat = false;
    for (int i = 0; i < len; ++i) {
      char c = buf[i];
      if (c == '-') {
        neg = true;
      } else if (c >= '0' && c <= '9') {
        if (s > (9000000000000000000LL - 9) / 10)
          sat = true;
        else
          s = s * 10 + (c - '0');
      }
    }
    if (sat) s = 9000000000000000000LL;
    *scaled = neg ? -s : s;
  }
  return len;
}

int gc_trim_zeros(char* buf, int len) {
  // A decimal point, if any, ends the run of digits and blanks at the end.
  int i = len;
  while (i > 0 && ((buf[i - 1] >= '0' && buf[i - 1] <= '9') || buf[i - 1] == ' ')) --i;
  if (i == 0 || buf[i - 1] != '.') {
    while (len > 0 && buf[len - 1] == ' ') --len;
  } else {
    while (len > 0 && (buf[len - 1] == ' ' || buf[len - 1] == '0')) --len;
    if (len > 0 && buf[len - 1] == '.') --len;
  }
  buf[len] = '\0';
  return len;
}

// --- run state -----------------------------------------------------------------------------------

void gc_reset_modal(POST_STATE* st) {
  st->modal.g = -1;
  st->modal.m = -1;
  for (POST_AXIS& a : st->modal.axis) a = POST_AXIS{0, 0};
  st->modal.f = -1;
  st->modal.s = -1;
}

void post_state_reset(POST_STATE* st, const POST_DEF* def) {
  st->def = def;
  st->pos = PT3{0, 0, 0};
  for (int& k : st->pos_known) k = 0;
  st->tool = 1;
  st->port[0] = st->port[1] = 0;
  st->op_type = 0;
  st->op_name = "";
  st->line = def->first_line;
  st->line_increment = def->line_increment;
  st->f = st->feed = st->plunge_feed = st->s = -1;
  st->dwell = 0;
  st->arc_incremental = def->arc_incremental;
  st->arc_plane = 0;
  st->spindle = 0;
  st->decimals = def->decimals;
  st->empty_placeholder = 0;
  gc_reset_modal(st);
}

const TOOL_REC* post_find_tool(const POST_STATE* st, int number) {
  for (int i = 0; st->tools && i < st->tool_count; ++i)
    if (st->tools[i].tool_number == number) return &st->tools[i];
  return nullptr;
}

// --- placeholders and block output ------------------------------------------------------------

namespace {

std::string_view bounded(const char* s, size_t cap) { return std::string_view(s, strnlen(s, cap)); }

// User texts (operation, tool, material and machine names) stand inside comments: a
// parenthesis would end the comment early and a line break would start a new block, so
// both become harmless characters.
void append_text(std::string* out, std::string_view text) {
  for (char c : text) {
    if (c == '(') c = '[';
    else if (c == ')') c = ']';
    else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    *out += c;
  }
}

void append_int02(std::string* out, int n) {
  char buf[16];
  int len = std::snprintf(buf, sizeof buf, "%02d", n % 100);
  out->append(buf, static_cast<size_t>(len));
}

constexpr char kAxisLetters[3] = {'X', 'Y', 'Z'};

// @F and @S: the value with 1 decimal when it differs from the last by more than 0.01.
void expand_modal_value(double cur, double* last, std::string* out) {
  if (cur >= 0 && !(*last >= 0 && std::fabs(cur - *last) <= 0.01)) {
    char buf[352];
    out->append(buf, static_cast<size_t>(post_fmt_fixed(cur, 1, buf, nullptr)));
    *last = cur;
  } else if (!out->empty()) {
    out->pop_back();
  }
}

void note_empty(POST_STATE* st, char letter) {
  if (!st->empty_placeholder) st->empty_placeholder = letter;
}

void expand_axis(POST_STATE* st, int axis, std::string* out) {
  if (!st->pos_known[axis]) {
    note_empty(st, kAxisLetters[axis]);
    return;
  }
  const double v[3] = {st->pos.x, st->pos.y, st->pos.z};
  char buf[352];
  int len = gc_trim_zeros(buf, post_fmt_fixed(v[axis], 4, buf, nullptr));
  out->append(buf, static_cast<size_t>(len));
}

void put_eob_line_end(POST_STATE* st) {
  if (st->def->eob) st->out += st->def->eob;
  st->out += '\n';
}

// The code of a port word that is one M code ("M08", "m8"), else -1.
int single_m_code(const char* w) {
  if (!w || (w[0] != 'M' && w[0] != 'm')) return -1;
  int code = 0, digits = 0;
  for (const char* p = w + 1; *p; ++p) {
    if (*p < '0' || *p > '9' || ++digits > 4) return -1;
    code = code * 10 + (*p - '0');
  }
  return digits ? code : -1;
}

// Follows the modal words of a written template line that the writer keeps state for:
// G17, G18, G19 (arc plane), M03, M04, M05 (spindle), and the port words that are one M
// code (by default M08, M09 for port 0, M10, M11 for port 1). Words inside comments, after
// a ';' and with a decimal part are not counted.
void follow_modal_words(POST_STATE* st, const std::string& text) {
  int port_code[2][2];
  for (int port = 0; port < 2; ++port)
    for (int on = 0; on < 2; ++on) port_code[port][on] = single_m_code(post_port_word(st->def, port, on));
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    if (c == ';') break;
    if (c == '(') ++depth;
    else if (c == ')' && depth > 0) --depth;
    if (depth > 0 || (c != 'G' && c != 'M')) continue;
    size_t k = i + 1;
    while (k < text.size() && text[k] == ' ') ++k;
    int code = 0, digits = 0;
    while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k])) && digits < 4) {
      code = code * 10 + (text[k] - '0');
      ++k;
      ++digits;
    }
    if (!digits || (k < text.size() && (text[k] == '.' || std::isdigit(static_cast<unsigned char>(text[k])))))
      continue;
    if (c == 'G' && code >= 17 && code <= 19) st->arc_plane = code - 17;
    if (c == 'M') {
      switch (code) {
        case 3: st->spindle = 1; break;
        case 4: st->spindle = 2; break;
        case 5: st->spindle = 0; break;
        default: break;
      }
      for (int port = 0; port < 2; ++port)
        for (int on = 0; on < 2; ++on)
          if (code == port_code[port][on]) st->port[port] = on;
    }
  }
}

bool holds_header(const char* line) {
  for (const char* p = line; (p = std::strchr(p, '@')) != nullptr; ++p)
    if (p[1] == 'H' || p[1] == 'h') return true;
  return false;
}

}  // namespace

void gc_word_n(POST_STATE* st) {
  if (st->line_increment <= 0) return;
  char buf[32];
  buf[0] = 'N';
  auto r = std::to_chars(buf + 1, buf + sizeof buf, st->line);
  st->out.append(buf, static_cast<size_t>(r.ptr - buf));
  st->line += st->line_increment;
}

int post_expand_line(POST_STATE* st, const char* line, std::string* out) {
  out->clear();
  int header_at = -1;
  for (const char* p = line; *p; ++p) {
    if (*p != '@') {
      *out += *p;
      continue;
    }
    char c = p[1];
    if (c == '\0') break;  // a lone '@' at the end vanishes
    ++p;
    switch (c) {
      case 'D': case 'd':
        if (st->op_name) append_text(out, st->op_name);
        break;
      case 'F': case 'f':
        expand_modal_value(st->f, &st->modal.f, out);
        break;
      case 'S': case 's':
        expand_modal_value(st->s, &st->modal.s, out);
        break;
      case 'H': case 'h':
        if (header_at < 0) header_at = static_cast<int>(out->size());
        *out += "@H";
        break;
      case 'N': case 'n': {
        const TOOL_REC* t = post_find_tool(st, st->tool);
        if (t) append_text(out, bounded(t->description, sizeof t->description));
        else note_empty(st, 'N');
        break;
      }
      case 'O': case 'o': {
        const TOOL_REC* t = post_find_tool(st, st->tool);
        if (t) append_int02(out, t->offset_number);
        else note_empty(st, 'O');
        break;
      }
      case 'T': case 't':
        append_int02(out, st->tool);
        break;
      case 'X': case 'x':
        expand_axis(st, 0, out);
        break;
      case 'Y': case 'y':
        expand_axis(st, 1, out);
        break;
      case 'Z': case 'z':
        expand_axis(st, 2, out);
        break;
      default:
        break;
    }
  }
  // A later @F or @S may have removed a letter of the marker.
  if (header_at >= 0 && (static_cast<size_t>(header_at) + 2 > out->size() ||
                         out->compare(static_cast<size_t>(header_at), 2, "@H") != 0)) {
    size_t at = out->find("@H");
    header_at = at == std::string::npos ? -1 : static_cast<int>(at);
  }
  return header_at;
}

void post_write_header(POST_STATE* st, const char* line) {
  std::string expanded;
  int at = post_expand_line(st, line, &expanded);
  if (at < 0) return;
  std::string_view head(expanded.data(), static_cast<size_t>(at));
  std::string_view tail(expanded.data() + at + 2, expanded.size() - static_cast<size_t>(at) - 2);
  auto emit = [&](std::string_view text) {
    gc_word_n(st);
    st->out += head;
    st->out += text;
    st->out += tail;
    put_eob_line_end(st);
  };
  auto xyz = [](const char* label, double x, double y, double z) {
    std::string s = label;
    char buf[352];
    const double v[3] = {x, y, z};
    const char* names[3] = {"X", " Y", " Z"};
    for (int i = 0; i < 3; ++i) {
      s += names[i];
      s.append(buf, static_cast<size_t>(post_fmt_fixed(v[i], 4, buf, nullptr)));
    }
    return s;
  };

  const POST_DEF* def = st->def;
  if (def->machine_name && *def->machine_name) {
    std::string name = "Post Processor: ";
    append_text(&name, def->machine_name);
    emit(name);
  }
  std::string mat = "Material Type: ";
  if (st->material)
    append_text(&mat, bounded(st->material->material_name, sizeof st->material->material_name));
  else
    mat += "???";
  emit(mat);
  if (st->stock) {
    const StockDim& k = *st->stock;
    emit(xyz("Material Size: ", k.sx, k.sy, k.sz));
    emit(xyz("Material Origin: ", k.x, k.y, k.z));
  }
  emit(st->metric ? "Units: Metric" : "Units: Inch");
  for (const POST_USED_TOOL& u : st->used_tools) {
    if (!u.rec) {
      emit("Tool #" + std::to_string(u.number) + ": not in the tool table");
      continue;
    }
    char buf[352];
    std::string s = "Tool #" + std::to_string(u.number) + ": ";
    s.append(buf, static_cast<size_t>(post_fmt_fixed(u.rec->diameter, 4, buf, nullptr)));
    s += "  ";
    append_text(&s, bounded(u.rec->description, sizeof u.rec->description));
    emit(s);
  }
}

// Plane, spindle and coolant words in a template line change the machine's state: the
// writer follows them, so that the next arc states its plane and the next spindle or port
// command is written when the machine is not already in that state.
void post_emit_block(POST_STATE* st, int block) {
  if (block < 0 || block >= PB_COUNT) return;
  std::string text;
  for (DML_NODE* n = dml_first(st->def->blocks[block]); n; n = n->next) {
    const char* line = static_cast<const char*>(n->record);
    if (line[0] == '%') {
      post_expand_line(st, line, &text);
      st->out += text;
      st->out += '\n';
    } else if (holds_header(line)) {
      post_write_header(st, line);
      continue;
    } else {
      post_expand_line(st, line, &text);
      if (text.empty()) continue;
      gc_word_n(st);
      st->out += text;
      put_eob_line_end(st);
    }
    follow_modal_words(st, text);
  }
}
