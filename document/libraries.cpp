// Library files: names, units rule, field readers, then the tool library and the material
// library (reader over the file's text, text builder, writer).
#include "document/libraries.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/file_ops.h"
#include "platform/number_text.h"
#include "platform/profile.h"

using platform::IniText;

namespace {

const LIB_STRINGS kStrings = {"General", "Units",    "Inches",   "Millimeters", "Tool_",
                              "Diam",    "Material", "Disc",     "Teeth",       "Offset",
                              "Material_", "Material", "AdvancePerTooth", "Carbide", "HighSpeedSteel"};

const LIB_STRINGS* strings(const LIB_STRINGS* res) { return res ? res : &kStrings; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower_case(std::string s) {
  for (char& c : s) c = lower(c);
  return s;
}

bool istarts_with(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (lower(s[i]) != lower(prefix[i])) return false;
  return true;
}

void copy_text(char* dst, size_t size, const std::string& src) {
  size_t n = std::min(size - 1, std::strlen(src.c_str()));
  std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

// The file's text in memory: LIB_UNREADABLE when it cannot be read.
int load(const char* path, std::string* text) {
  if (!path) return LIB_UNREADABLE;
  return platform::read_file(path, platform::kProfileMaxBytes, text) == platform::READ_OK ? LIB_OK
                                                                                          : LIB_UNREADABLE;
}

bool units_match(const IniText& ini, const LIB_STRINGS* s, int metric) {
  std::string units = ini.get_string(s->general, s->units, "", kLibUnitsSize);
  return lib_units_metric(units.c_str()) == (metric ? 1 : 0);
}

// A field's value as a string read with a kLibUnitsSize buffer gives it; "" when missing.
std::string_view field(const IniText& ini, std::string_view sec, const char* key) {
  std::optional<std::string_view> v = ini.find(sec, key);
  return v ? v->substr(0, kLibUnitsSize - 1) : std::string_view();
}

// A real field: false when missing, empty or not a number.
bool read_real(const IniText& ini, std::string_view sec, const char* key, double* out) {
  *out = 0;
  return platform::parse_real_prefix(field(ini, sec, key), out);
}

// A short field: def when missing, empty, not a decimal number or out of the short range.
// Decimal digits are read up to the first other character ("0x10" reads as 0).
short read_short(const IniText& ini, std::string_view sec, const char* key, short def) {
  std::string_view v = field(ini, sec, key);
  size_t i = v.find_first_not_of(" \t");
  if (i == std::string_view::npos) return def;
  const bool neg = v[i] == '-';
  if (v[i] == '+' || v[i] == '-') ++i;
  long r = 0;
  size_t digits = 0;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i, ++digits) {
    r = r * 10 + (v[i] - '0');
    if (r > SHRT_MAX + 1L) return def;
  }
  if (digits == 0) return def;
  if (neg) r = -r;
  return r < SHRT_MIN || r > SHRT_MAX ? def : static_cast<short>(r);
}

std::string section_name(const char* prefix, int n) { return std::string(prefix) + std::to_string(n); }

// The tool numbers of the sections "<prefix><n>" in ascending order, each once; n is
// written as "%d" writes it and fits a short, not negative.
std::vector<int> tool_numbers(const IniText& ini, const char* prefix) {
  std::vector<int> out;
  const size_t plen = std::strlen(prefix);
  for (const std::string& name : ini.section_names()) {
    if (!istarts_with(name, prefix)) continue;
    std::string_view d = std::string_view(name).substr(plen);
    if (d.empty() || d.size() > 5 || (d.size() > 1 && d[0] == '0')) continue;
    if (!std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    int n = std::stoi(std::string(d));
    if (n <= SHRT_MAX) out.push_back(n);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::string units_value(const LIB_STRINGS* s, int metric) { return metric ? s->millimeters : s->inches; }

bool is_general(const std::string& name, const LIB_STRINGS* s) {
  return name.size() == std::strlen(s->general) && istarts_with(name, s->general);
}

// The material reader's sections: the prefix (any letter case) and a plain decimal number.
bool numbered_section(const std::string& name, const char* prefix) {
  if (!istarts_with(name, prefix)) return false;
  std::string_view d = std::string_view(name).substr(std::strlen(prefix));
  return !d.empty() && (d.size() == 1 || d[0] != '0') &&
         std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The tool sections a reader with capacity slots goes through, in ascending number: take(n,
// section, diameter) for each tool it fills a slot with, left_out(section) for each it
// leaves out for a diameter that is not a positive number, then past(n) for each tool it
// would take but has no slot for.
template <class Take, class LeftOut, class Past>
void for_each_tool(const IniText& ini, const LIB_STRINGS* s, int capacity, Take take, LeftOut left_out,
                   Past past) {
  int filled = 0;
  for (int n : tool_numbers(ini, s->tool_prefix)) {
    const std::string sec = section_name(s->tool_prefix, n);
    double diam;
    if (!read_real(ini, sec, s->diam, &diam)) continue;
    const bool usable = diam > 0 && std::isfinite(diam);  // else a tool radius of that sign
    if (filled >= capacity) {
      if (usable) past(static_cast<short>(n));
      continue;
    }
    if (!usable) {
      left_out(sec);
      continue;
    }
    take(n, sec, diam);
    ++filled;
  }
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The name of a section header line as IniText reads one, or nullopt for another line.
std::optional<std::string> header_name(std::string_view line) {
  size_t b = 0;
  while (b < line.size() && blank(line[b])) ++b;
  const size_t rb = line.rfind(']');
  if (b >= line.size() || line[b] != '[' || rb == std::string_view::npos || rb <= b) return std::nullopt;
  std::string_view name = line.substr(b + 1, rb - b - 1);
  while (!name.empty() && blank(name.front())) name.remove_prefix(1);
  while (!name.empty() && blank(name.back())) name.remove_suffix(1);
  return std::string(name);
}

// Replaces the file with text, keeping what the present file holds that is not the
// library's own (own(present file) gives the test of a section name): the lines before its
// first section (on top) and the other sections (after text). A user's [Custom] section
// stays; deleted entries do not come back. One pass over the present file's lines.
template <class Own>
int write_text(const char* path, std::string text, Own own, std::string* error) {
  if (!path) {
    if (error) *error = "no file name";
    return LIB_UNREADABLE;
  }
  std::string old;
  if (platform::read_file(path, platform::kProfileMaxBytes, &old) == platform::READ_OK) {
    const auto is_own = own(IniText{old});
    // A leading byte-order mark stays on top and is no part of the first line.
    const size_t bom = old.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    std::string head, sections;
    bool in_section = false, dropping = false;
    for (size_t pos = bom; pos < old.size();) {
      // A line ends at CR, LF or CR LF, as IniText reads them.
      size_t end = old.find_first_of("\r\n", pos);
      if (end == std::string::npos) end = old.size();
      size_t next = end < old.size() ? end + 1 : end;
      if (end < old.size() && old[end] == '\r' && next < old.size() && old[next] == '\n') ++next;
      const std::string_view line = std::string_view(old).substr(pos, next - pos);
      if (const auto name = header_name(std::string_view(old).substr(pos, end - pos))) {
        in_section = true;
        dropping = is_own(*name);
      }
      if (!in_section)
        head += line;
      else if (!dropping)
        sections += line;
      pos = next;
    }
    if (!head.empty() && head.back() != '\n' && head.back() != '\r') head += '\n';
    text = old.substr(0, bom) + head + text;
    if (!sections.empty()) text += '\n' + sections;
  }
  return platform::atomic_write_file(path, text, error) ? LIB_OK : LIB_UNREADABLE;
}

int toollib_read_ini(const IniText& ini, TOOL_REC* table, int capacity, const LIB_STRINGS* s, int metric,
                     int* count, std::string* notice, std::vector<short>* past) {
  if (!units_match(ini, s, metric)) return LIB_UNITS;
  if (past) past->clear();
  int filled = 0;
  for_each_tool(
      ini, s, capacity,
      [&](int n, const std::string& sec, double diam) {
        TOOL_REC& t = table[filled++];
        t.tool_number = static_cast<short>(n);
        t.diameter = diam;
        t.tool_material = read_short(ini, sec, s->tool_material, TOOL_HSS);
        if (t.tool_material != TOOL_CARBIDE && t.tool_material != TOOL_HSS) t.tool_material = TOOL_HSS;
        copy_text(t.description, sizeof t.description, ini.get_string(sec, s->disc, "", sizeof t.description));
        t.teeth = read_short(ini, sec, s->teeth, 2);
        t.offset_number = read_short(ini, sec, s->offset, 0);
      },
      [&](const std::string& sec) {
        if (!notice) return;
        if (!notice->empty()) *notice += '\n';
        *notice += sec + ": the diameter " + ini.get_string(sec, s->diam, "", kLibUnitsSize) +
                   " is not a positive number; the tool is left out";
      },
      [&](short n) {
        if (past) past->push_back(n);
      });
  for (int i = filled; i < capacity; ++i) table[i].description[0] = '\0';
  *count = filled;
  return LIB_OK;
}

int matlib_read_ini(const IniText& ini, MATERIAL_REC* table, int capacity, const LIB_STRINGS* s, int metric,
                    int* count) {
  if (!units_match(ini, s, metric)) return LIB_UNITS;
  int filled = 0;
  for (int i = 0; i < capacity; ++i) {
    const std::string sec = section_name(s->material_prefix, i);
    double advance;
    if (!read_real(ini, sec, s->advance, &advance)) continue;
    MATERIAL_REC& m = table[filled++];
    copy_text(m.material_name, sizeof m.material_name,
              ini.get_string(sec, s->material_name, "", sizeof m.material_name));
    m.advance_per_tooth = advance;
    read_real(ini, sec, s->carbide, &m.carbide_speed);
    read_real(ini, sec, s->hss, &m.hss_speed);
  }
  *count = filled;
  return LIB_OK;
}

// The last reads of library texts, reused when the same bytes are read again with the same
// table size and units: a unit switch reads the same two files back and forth, and each new
// document reads them again. Only the program's own names are known not to change under a
// pointer, and only small files are kept.
template <class Rec>
struct ReadMemo {
  struct Entry {
    std::string text;
    int capacity = 0, metric = 0, result = LIB_OK, count = 0;  // capacity 0: empty entry
    std::vector<Rec> recs;                                       // the slots the read filled
    std::string notice;
    std::vector<short> past;  // the tools past the table's capacity
  };
  std::mutex mutex;
  Entry entries[4];
  size_t next = 0;
};

constexpr size_t kMemoMaxBytes = size_t{64} << 10;

template <class Rec, class Reader, class Tail>
int memo_read(ReadMemo<Rec>& memo, Reader reader, Tail tail, Rec* table, int capacity, const LIB_STRINGS* res,
              std::string_view text, int metric, int* count, std::string* notice, std::vector<short>* past) {
  const LIB_STRINGS* s = strings(res);
  if (s != &kStrings || capacity <= 0 || text.size() > kMemoMaxBytes)
    return reader(IniText(text), table, capacity, s, metric, count, notice, past);
  std::lock_guard<std::mutex> lock(memo.mutex);
  typename ReadMemo<Rec>::Entry* e = nullptr;
  for (auto& c : memo.entries)
    if (c.capacity == capacity && c.metric == metric && c.text == text) e = &c;
  if (!e) {
    e = &memo.entries[memo.next++ % std::size(memo.entries)];
    e->capacity = 0;
    e->recs.assign(static_cast<size_t>(capacity), Rec{});
    int n = 0;
    e->notice.clear();
    e->past.clear();
    e->result = reader(IniText(text), e->recs.data(), capacity, s, metric, &n, &e->notice, &e->past);
    e->count = e->result == LIB_OK ? n : 0;
    e->recs.resize(static_cast<size_t>(e->count));
    e->text.assign(text);
    e->metric = metric;
    e->capacity = capacity;
  }
  if (e->result != LIB_OK) return e->result;
  std::copy(e->recs.begin(), e->recs.end(), table);
  tail(table, e->count, capacity);
  *count = e->count;
  if (notice) *notice = e->notice;
  if (past) *past = e->past;
  return LIB_OK;
}

ReadMemo<TOOL_REC> g_tool_reads;
ReadMemo<MATERIAL_REC> g_material_reads;

}  // namespace

const LIB_STRINGS* lib_strings_default() { return &kStrings; }

const char* lib_result_text(int result) {
  switch (result) {
    case LIB_OK:
      return nullptr;
    case LIB_UNREADABLE:
      return "The library file cannot be read or written.";
    case LIB_UNITS:
      return "The library file's units are not those of the job.";
    default:
      return "The library file could not be used.";
  }
}

int lib_units_metric(const char* units) { return units && istarts_with(units, "mill") ? 1 : 0; }

// --- tool library -------------------------------------------------------------------------------

int toollib_read_mem(TOOL_REC* table, int capacity, const LIB_STRINGS* res, const char* text, size_t size,
                     int metric, int* count, std::string* notice, std::vector<short>* past_capacity) {
  if (notice) notice->clear();
  if (!text) return LIB_UNREADABLE;
  return memo_read(
      g_tool_reads, toollib_read_ini,
      [](TOOL_REC* t, int from, int to) {
        for (int i = from; i < to; ++i) t[i].description[0] = '\0';
      },
      table, capacity, res, std::string_view(text, size), metric, count, notice, past_capacity);
}

int toollib_read(TOOL_REC* table, int capacity, const LIB_STRINGS* res, const char* path, int metric,
                 int* count, std::string* notice, std::vector<short>* past_capacity) {
  if (notice) notice->clear();
  std::string text;
  if (load(path, &text) != LIB_OK) return LIB_UNREADABLE;
  return toollib_read_mem(table, capacity, res, text.data(), text.size(), metric, count, notice, past_capacity);
}

std::string toollib_text(const TOOL_REC* table, int count, const LIB_STRINGS* res, int metric) {
  const LIB_STRINGS* s = strings(res);
  IniText ini;
  ini.set(s->general, s->units, units_value(s, metric));
  for (int i = 0; i < count; ++i) {
    const TOOL_REC& t = table[i];
    if (t.tool_number < 0 || t.description[0] == '\0') continue;
    const std::string sec = section_name(s->tool_prefix, t.tool_number);
    std::string desc(t.description, strnlen(t.description, sizeof t.description));
    ini.set(sec, s->disc, desc);
    ini.set(sec, s->diam, platform::format_gcvt(t.diameter));
    ini.set(sec, s->tool_material, std::to_string(t.tool_material) + "    ; 1=Carbide, 2=HSS");
    ini.set_int(sec, s->teeth, t.teeth);
    ini.set_int(sec, s->offset, t.offset_number);
  }
  return ini.text();
}

int toollib_write(const TOOL_REC* table, int count, const LIB_STRINGS* res, const char* path, int metric,
                  std::string* error, const std::vector<short>* kept) {
  const LIB_STRINGS* s = strings(res);
  const std::string text = toollib_text(table, count, res, metric);
  const IniText written{text};
  // Every section the reader takes a tool from is replaced by the table (a tool deleted
  // there is gone); a section it leaves out, reads as an empty slot (no description) or
  // had no slot for (kept), and every other, stays as read, unless the table writes one of
  // its name.
  auto own = [&](const IniText& present) {
    std::unordered_set<std::string> taken;  // the sections of the tools the reader takes, in lower case
    for_each_tool(
        present, s, INT_MAX,
        [&](int n, const std::string& sec, double) {
          if (kept && std::find(kept->begin(), kept->end(), n) != kept->end()) return;
          if (!present.get_string(sec, s->disc, "", TOOL_DESC_LEN).empty()) taken.insert(lower_case(sec));
        },
        [](const std::string&) {}, [](short) {});
    return [&, taken](const std::string& name) {
      return is_general(name, s) || written.has_section(name) || taken.count(lower_case(name)) > 0;
    };
  };
  return write_text(path, text, own, error);
}

// --- material library ---------------------------------------------------------------------------

int matlib_read_mem(MATERIAL_REC* table, int capacity, const LIB_STRINGS* res, const char* text, size_t size,
                    int metric, int* count) {
  if (!text) return LIB_UNREADABLE;
  return memo_read(
      g_material_reads,
      [](const IniText& ini, MATERIAL_REC* t, int cap, const LIB_STRINGS* s, int m, int* n, std::string*,
         std::vector<short>*) { return matlib_read_ini(ini, t, cap, s, m, n); },
      [](MATERIAL_REC*, int, int) {}, table, capacity, res, std::string_view(text, size), metric, count, nullptr,
      nullptr);
}

int matlib_read(MATERIAL_REC* table, int capacity, const LIB_STRINGS* res, const char* path, int metric,
                int* count) {
  std::string text;
  if (load(path, &text) != LIB_OK) return LIB_UNREADABLE;
  return matlib_read_mem(table, capacity, res, text.data(), text.size(), metric, count);
}

std::string matlib_text(const MATERIAL_REC* table, int count, const LIB_STRINGS* res, int metric) {
  const LIB_STRINGS* s = strings(res);
  IniText ini;
  ini.set(s->general, s->units, units_value(s, metric));
  for (int i = 0; i < count; ++i) {
    const MATERIAL_REC& m = table[i];
    const std::string sec = section_name(s->material_prefix, i);
    ini.set(sec, s->material_name, std::string(m.material_name, strnlen(m.material_name, sizeof m.material_name)));
    ini.set(sec, s->advance, platform::format_gcvt(m.advance_per_tooth));
    ini.set(sec, s->carbide, platform::format_gcvt(m.carbide_speed));
    ini.set(sec, s->hss, platform::format_gcvt(m.hss_speed));
  }
  return ini.text();
}

int matlib_write(const MATERIAL_REC* table, int count, const LIB_STRINGS* res, const char* path, int metric,
                 std::string* error) {
  const LIB_STRINGS* s = strings(res);
  auto own = [s](const IniText&) {
    return [s](const std::string& name) { return is_general(name, s) || numbered_section(name, s->material_prefix); };
  };
  return write_text(path, matlib_text(table, count, res, metric), own, error);
}
