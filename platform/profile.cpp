// INI profiles: the integer rule, parsing into lines, lookups, edits, then the file-bound
// Profile (refresh on every read, atomic replacement on every write).
#include "platform/profile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/atomic_file.h"
#include "platform/file_ops.h"

namespace platform {

namespace {

// Reads and edits INI text without rebuilding it from a model: IniText keeps the raw bytes plus a
// table of lines that holds offsets into them. Lookups search that table, and edits change the
// bytes and parse again, so untouched lines survive as they were. Profile adds the file: its reads
// and edits first call refresh, and an edit is made on a copy that replaces the cached text only
// after the atomic write succeeds. Since const reads update cached state, one object must not be
// used by several threads at once without a lock.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Only ASCII letters change, so the bytes of UTF-8 names must match exactly and the locale has no
// effect.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// FNV-1a over the lower-case bytes.
uint64_t name_hash(std::string_view s) {
  uint64_t h = 14695981039346656037ull;
  for (char c : s) h = (h ^ static_cast<unsigned char>(lower(c))) * 1099511628211ull;
  return h;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

bool ini_parse_int(std::string_view value, int* out) {
  *out = 0;
  size_t i = 0;
  while (i < value.size() && is_blank(value[i])) ++i;
  bool neg = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) neg = value[i++] == '-';
  uint32_t base = 10;
  // The prefix counts only when a hex digit follows. "0x1F" reads as 31, while "0xg" stays decimal
  // and gives 0, stopping at the 'x'.
  if (i + 2 < value.size() && value[i] == '0' && lower(value[i + 1]) == 'x' && hex_digit(value[i + 2]) >= 0) {
    base = 16;
    i += 2;
  }
  // Unsigned arithmetic makes the wrap well defined: "4294967295" and "-1" both end as -1.
  uint32_t v = 0;
  size_t digits = 0;
  for (; i < value.size(); ++i, ++digits) {
    int d = hex_digit(value[i]);
    // hex_digit also accepts letters, so the base check is what stops a decimal number: "12ab"
    // gives 12.
    if (d < 0 || static_cast<uint32_t>(d) >= base) break;
    v = v * base + static_cast<uint32_t>(d);
  }
  if (digits == 0) return false;
  *out = static_cast<int>(neg ? 0u - v : v);
  return true;
}

// --- IniText ------------------------------------------------------------------------------

IniText::IniText(std::string_view text) : text_(text) { parse(); }

void IniText::parse() {
  lines_.clear();
  headers_.clear();
  // The remembered lookup holds a line index of the old text, so it must be dropped with the old
  // table.
  memo_header_ = -2;
  const char* const t = text_.data();
  const size_t n = text_.size();
  // This count only sizes the reservation. Lone CR line ends are not in it, and the table then
  // simply grows.
  size_t count = 1;
  for (const char* q = t; (q = static_cast<const char*>(std::memchr(q, '\n', static_cast<size_t>(t + n - q))));
       ++q)
    ++count;
  lines_.reserve(count);
  size_t pos = bom_size();
  while (pos < n) {
    // A line ends at CR, LF or CR LF.
    size_t nl = pos;
    while (nl < n && t[nl] != '\n' && t[nl] != '\r') ++nl;
    if (nl == n) nl = std::string::npos;
    Line l{};
    l.begin = pos;
    l.end = nl == std::string::npos ? n : nl;
    l.next = nl == std::string::npos ? n : nl + 1;
    if (nl != std::string::npos && t[nl] == '\r' && nl + 1 < n && t[nl + 1] == '\n') ++l.next;
    size_t p = l.begin;
    while (p < l.end && is_blank(t[p])) ++p;
    std::string_view body(t + p, l.end - p);
    // Names and values are stored as offsets, not pointers, so they stay valid when an IniText is
    // copied or moved.
    auto set_name = [&](size_t b, size_t e) {
      std::string_view v = trim(std::string_view(t + b, e - b));
      l.name_b = static_cast<size_t>(v.data() - t);
      l.name_e = l.name_b + v.size();
    };
    if (body.empty()) {
      l.kind = LINE_BLANK;
    } else if (body[0] == '[') {
      // The last ']' closes the name, so "[a]b]" is the section "a]b", and text after that bracket
      // is ignored.
      size_t rb = body.rfind(']');
      if (rb != std::string_view::npos && rb > 0) {
        l.kind = LINE_HEADER;
        set_name(p + 1, p + rb);
      } else {
        l.kind = LINE_OTHER;
      }
    } else if (body[0] == ';') {
      l.kind = LINE_COMMENT;
    } else if (size_t eq = body.find('='); eq != std::string_view::npos) {
      l.kind = LINE_KEY;
      set_name(p, p + eq);
      std::string_view v = trim(std::string_view(t + p + eq + 1, l.end - (p + eq + 1)));
      l.value_b = static_cast<size_t>(v.data() - t);
      l.value_e = l.value_b + v.size();
    } else {
      l.kind = LINE_OTHER;
    }
    // This must come before the line is appended, while lines_.size() is still the header's own
    // index.
    if (l.kind == LINE_HEADER) headers_.push_back({name_hash(name(l)), lines_.size()});
    lines_.push_back(l);
    pos = l.next;
  }
  size_t end = lines_.size();
  // Walking backwards, each header ends where the next one starts, and the last one ends at the
  // table's end.
  for (size_t i = lines_.size(); i-- > 0;)
    if (lines_[i].kind == LINE_HEADER) {
      lines_[i].section_end = end;
      end = i;
    }
  // The first header of each name is kept: equal hashes sort in file order.
  std::sort(headers_.begin(), headers_.end(), [](const HeaderKey& a, const HeaderKey& b) {
    return a.hash != b.hash ? a.hash < b.hash : a.line < b.line;
  });
  // The headers are compacted in place: kept never passes i, so no unread entry is overwritten.
  // Different names can share a hash, so each header is compared by name with all kept entries of
  // the same hash. The order by hash survives, which first_header's binary search needs.
  size_t kept = 0;
  for (size_t i = 0; i < headers_.size(); ++i) {
    Line& l = lines_[headers_[i].line];
    for (size_t k = kept; k-- > 0 && headers_[k].hash == headers_[i].hash;)
      if (iequal(name(lines_[headers_[k].line]), name(l))) l.repeat = true;
    if (!l.repeat) headers_[kept++] = headers_[i];
  }
  headers_.resize(kept);
}

long IniText::first_header(std::string_view section) const {
  const uint64_t h = name_hash(section);
  auto it = std::lower_bound(headers_.begin(), headers_.end(), h,
                             [](const HeaderKey& k, uint64_t v) { return k.hash < v; });
  for (; it != headers_.end() && it->hash == h; ++it)
    if (iequal(name(lines_[it->line]), section)) return static_cast<long>(it->line);
  return -1;
}

// Starting from 0 uses the hash index and the remembered result; any other start scans onward and
// also finds repeated headers. A miss is remembered too, as -1. The end is meaningful only when a
// header was found.
long IniText::find_section(std::string_view section, size_t from, size_t* end) const {
  section = trim(section);
  if (from == 0) {
    // The comparison is exact, so another spelling of the same name just does a fresh lookup.
    if (memo_header_ != -2 && section == memo_section_) {
      *end = memo_end_;
      return memo_header_;
    }
    memo_section_.assign(section);
    memo_header_ = first_header(section);
    if (memo_header_ < 0) return -1;
    memo_end_ = lines_[static_cast<size_t>(memo_header_)].section_end;
    *end = memo_end_;
    return memo_header_;
  }
  for (size_t i = from; i < lines_.size(); ++i) {
    if (lines_[i].kind != LINE_HEADER || !iequal(name(lines_[i]), section)) continue;
    *end = lines_[i].section_end;
    return static_cast<long>(i);
  }
  return -1;
}

// The search starts after the line passed as header, so remove_key can pass the last match to get
// the next one.
long IniText::find_key(size_t header, size_t end, std::string_view key) const {
  key = trim(key);
  for (size_t i = header + 1; i < end; ++i)
    if (lines_[i].kind == LINE_KEY && iequal(name(lines_[i]), key)) return static_cast<long>(i);
  return -1;
}

// The returned view points into text_ and is valid only until the text changes or the object goes
// away.
std::optional<std::string_view> IniText::find(std::string_view section, std::string_view key) const {
  size_t end = 0;
  long s = find_section(section, 0, &end);
  if (s < 0) return std::nullopt;
  long k = find_key(static_cast<size_t>(s), end, key);
  if (k < 0) return std::nullopt;
  const Line& l = lines_[static_cast<size_t>(k)];
  std::string_view v(text_.data() + l.value_b, l.value_e - l.value_b);
  // The length test keeps a lone quote as it is, and unlike quotes at the two ends stay too.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return v;
}

std::string IniText::get_string(std::string_view section, std::string_view key, std::string_view def,
                                size_t size) const {
  std::optional<std::string_view> v = find(section, key);
  std::string_view r = v ? *v : def;
  // Only the default is trimmed. A found value was trimmed by parse, and blanks left at its end
  // were inside quotes.
  if (!v)
    while (!r.empty() && is_blank(r.back())) r.remove_suffix(1);
  // Without this test, size - 1 would wrap to a huge length. A size of 4 cuts "abcdef" to "abc",
  // leaving room for a terminator.
  if (size == 0) return {};
  return std::string(r.substr(0, size - 1));
}

int IniText::get_int(std::string_view section, std::string_view key, int def) const {
  std::optional<std::string_view> v = find(section, key);
  if (!v || v->empty()) return def;
  int r;
  // The result can be ignored because r is set to 0 before the first return, so "abc" gives 0 and
  // not def.
  ini_parse_int(*v, &r);
  return r;
}

bool IniText::has_section(std::string_view section) const {
  size_t end;
  return find_section(section, 0, &end) >= 0;
}

std::vector<std::string> IniText::section_names() const {
  std::vector<std::string> out;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind == LINE_HEADER && !lines_[i].repeat) out.emplace_back(name(lines_[i]));
  }
  return out;
}

// New lines copy the line end of the first line; next - end is its length: 0 for none, 2 for CR
// LF.
const char* IniText::eol() const {
  if (lines_.empty() || lines_[0].next == lines_[0].end) return "\n";
  if (lines_[0].next == lines_[0].end + 2) return "\r\n";
  return text_[lines_[0].end] == '\r' ? "\r" : "\n";
}

// Parsing again replaces the table, so line indexes and Line references taken before this call
// must not be used after it.
void IniText::splice(size_t pos, size_t len, std::string_view with) {
  text_.replace(pos, len, with);
  parse();
}

bool IniText::set(std::string_view section, std::string_view key, std::string_view value) {
  section = trim(section);
  key = trim(key);
  // A line break in a name would split the written line, and '=' in a key would end the name
  // early, because parse cuts at the first one.
  auto bad = [](std::string_view s) { return s.empty() || s.find_first_of("\r\n") != std::string_view::npos; };
  if (bad(section) || bad(key) || key.find('=') != std::string_view::npos) return false;
  std::string v;
  for (char c : value)
    if (c != '\r' && c != '\n') v += c;
  const std::string e = eol();
  const std::string key_line = std::string(key) + "=" + v;
  size_t end = 0;
  long s = find_section(section, 0, &end);
  if (s < 0) {
    std::string add;
    if (!lines_.empty()) {
      // A last line without a line end gets one first, then a blank line sets the new section
      // apart. "[a]" followed by an unfinished "x=1" therefore gets two line ends before the new
      // header.
      if (lines_.back().next == lines_.back().end) add += e;
      if (lines_.back().kind != LINE_BLANK) add += e;
    }
    add += "[" + std::string(section) + "]" + e + key_line + e;
    splice(text_.size(), 0, add);
    return true;
  }
  long k = find_key(static_cast<size_t>(s), end, key);
  if (k >= 0) {
    const Line& l = lines_[static_cast<size_t>(k)];
    std::string line = std::string(name(l)) + "=" + v;
    // An identical line is left alone, which also saves the second parse.
    if (std::string_view(text_.data() + l.begin, l.end - l.begin) != line) splice(l.begin, l.end - l.begin, line);
    return true;
  }
  // Starting at the header puts the first key of an empty section right below it. Blank lines
  // before the next header stay after the new key, while comments count as content and stay before
  // it.
  size_t last = static_cast<size_t>(s);
  for (size_t i = last + 1; i < end; ++i)
    if (lines_[i].kind != LINE_BLANK) last = i;
  const Line& l = lines_[last];
  const bool no_eol = l.next == l.end;  // last line of the file without a line end
  splice(l.next, 0, (no_eol ? e : std::string()) + key_line + e);
  return true;
}

bool IniText::set_int(std::string_view section, std::string_view key, int value) {
  return set(section, key, std::to_string(value));
}

size_t IniText::bom_size() const { return text_.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; }

// The marks are indexed by the current table, so drop needs one entry per line. The byte-order
// mark is copied separately because the first line begins after it.
void IniText::drop_lines(const std::vector<bool>& drop) {
  std::string t = text_.substr(0, bom_size());
  for (size_t i = 0; i < lines_.size(); ++i)
    if (!drop[i]) t.append(text_, lines_[i].begin, lines_[i].next - lines_[i].begin);
  text_ = std::move(t);
  parse();
}

void IniText::remove_key(std::string_view section, std::string_view key) {
  std::vector<bool> drop(lines_.size(), false);
  bool any = false;
  size_t end = 0;
  // Matches are only marked here, since removing one at once would shift the indexes of the rest.
  // Each round resumes at the end of the last section, which is at least 1, so it never falls back
  // to the first-section lookup.
  for (long s = find_section(section, 0, &end); s >= 0; s = find_section(section, end, &end)) {
    for (long k = find_key(static_cast<size_t>(s), end, key); k >= 0;
         k = find_key(static_cast<size_t>(k), end, key)) {
      drop[static_cast<size_t>(k)] = true;
      any = true;
    }
  }
  if (any) drop_lines(drop);
}

void IniText::remove_section(std::string_view section) {
  std::vector<bool> drop(lines_.size(), false);
  bool any = false;
  size_t end = 0;
  for (long s = find_section(section, 0, &end); s >= 0; s = find_section(section, end, &end)) {
    for (size_t i = static_cast<size_t>(s); i < end; ++i) drop[i] = true;
    any = true;
  }
  if (any) drop_lines(drop);
}

// --- Profile ------------------------------------------------------------------------------

int Profile::refresh() const {
  std::string bytes;
  int r = read_file(path_, kProfileMaxBytes, &bytes);
  if (r != READ_OK) {
    // A file that is missing or unreadable now must not go on answering with its old content.
    if (!ini_.text().empty()) ini_ = IniText();
    return r;
  }
  // Unchanged bytes keep the parsed table and the remembered lookup, so repeated reads cost a file
  // read but no parse.
  if (bytes != ini_.text()) ini_ = IniText(bytes);
  return READ_OK;
}

bool Profile::readable() const { return refresh() == READ_OK; }

std::string Profile::get_string(std::string_view section, std::string_view key, std::string_view def,
                                size_t size) const {
  refresh();
  return ini_.get_string(section, key, def, size);
}

int Profile::get_int(std::string_view section, std::string_view key, int def) const {
  refresh();
  return ini_.get_int(section, key, def);
}

std::vector<std::string> Profile::section_names() const {
  refresh();
  return ini_.section_names();
}

// The copy has its own text, so later changes to the file or this Profile do not reach it.
IniText Profile::snapshot() const {
  refresh();
  return ini_;
}

template <class Edit>
bool Profile::modify(Edit edit) {
  error_.clear();
  // A missing file passes and is edited as empty text, which is how a first write creates it. A
  // failed read stops here, so content that could not be loaded is not replaced.
  if (refresh() == READ_FAILED) {
    error_ = file_exists(path_) && !is_regular_file(path_) ? "\"" + path_ + "\" is not a regular file"
                                                          : "cannot read \"" + path_ + "\"";
    return false;
  }
  // Editing a copy leaves ini_ as it was when the edit or the write fails.
  IniText next = ini_;
  if (!edit(next)) {
    error_ = "a section or key name that cannot be written";
    return false;
  }
  // Nothing is written when the text is the same, so deleting from a missing file succeeds without
  // creating it.
  if (next.text() == ini_.text()) return true;
  if (!atomic_write_file(path_, next.text(), &error_)) return false;
  ini_ = std::move(next);
  return true;
}

bool Profile::write_string(std::string_view section, std::string_view key, std::string_view value) {
  return modify([&](IniText& t) { return t.set(section, key, value); });
}

bool Profile::write_int(std::string_view section, std::string_view key, int value) {
  return modify([&](IniText& t) { return t.set_int(section, key, value); });
}

bool Profile::delete_key(std::string_view section, std::string_view key) {
  // remove_key reports nothing, so the edit returns true, and deleting an absent key counts as
  // success.
  return modify([&](IniText& t) {
    t.remove_key(section, key);
    return true;
  });
}

bool Profile::delete_section(std::string_view section) {
  return modify([&](IniText& t) {
    t.remove_section(section);
    return true;
  });
}

}  // namespace platform
