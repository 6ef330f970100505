// Library files: names, units rule, field readers, then the tool library and the material
// library (reader over the file's text, text builder, writer).
#include "document/libraries.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>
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

// A real field: false when missing, empty or not a number.
bool read_real(const IniText& ini, const std::string& sec, const char* key, double* out) {
  *out = 0;
  std::string v = ini.get_string(sec, key, "", kLibUnitsSize);
  return platform::parse_real_prefix(v, out);
}

// A short field: def when missing, empty, not a number or out of the short range.
short read_short(const IniText& ini, const std::string& sec, const char* key, short def) {
  std::string v = ini.get_string(sec, key, "", kLibUnitsSize);
  int r;
  if (!platform::ini_parse_int(v, &r)) return def;
  // More than nine digits may have wrapped: not a short in any case.
  size_t digits = 0;
  for (char c : v) {
    if (c >= '0' && c <= '9') {
      if (++digits > 9) return def;
    } else if (digits) {
      break;
    }
  }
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

int write_text(const char* path, const std::string& text) {
  return path && platform::atomic_write_file(path, text) ? LIB_OK : LIB_UNREADABLE;
}

int toollib_read_ini(const IniText& ini, TOOL_REC* table, int capacity, const LIB_STRINGS* s, int metric,
                     int* count) {
  if (!units_match(ini, s, metric)) return LIB_UNITS;
  int filled = 0;
  for (int n : tool_numbers(ini, s->tool_prefix)) {
    if (filled >= capacity) break;
    const std::string sec = section_name(s->tool_prefix, n);
    double diam;
    if (!read_real(ini, sec, s->diam, &diam)) continue;
    TOOL_REC& t = table[filled++];
    t.tool_number = static_cast<short>(n);
    t.diameter = diam;
    t.tool_material = read_short(ini, sec, s->tool_material, TOOL_HSS);
    copy_text(t.description, sizeof t.description, ini.get_string(sec, s->disc, "", sizeof t.description));
    t.teeth = read_short(ini, sec, s->teeth, 2);
    t.offset_number = read_short(ini, sec, s->offset, 0);
  }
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
                     int metric, int* count) {
  if (!text) return LIB_UNREADABLE;
  IniText ini(std::string_view(text, size));
  return toollib_read_ini(ini, table, capacity, strings(res), metric, count);
}

int toollib_read(TOOL_REC* table, int capacity, const LIB_STRINGS* res, const char* path, int metric,
                 int* count) {
  std::string text;
  if (load(path, &text) != LIB_OK) return LIB_UNREADABLE;
  return toollib_read_mem(table, capacity, res, text.data(), text.size(), metric, count);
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

int toollib_write(const TOOL_REC* table, int count, const LIB_STRINGS* res, const char* path, int metric) {
  return write_text(path, toollib_text(table, count, res, metric));
}

// --- material library ---------------------------------------------------------------------------

int matlib_read_mem(MATERIAL_REC* table, int capacity, const LIB_STRINGS* res, const char* text, size_t size,
                    int metric, int* count) {
  if (!text) return LIB_UNREADABLE;
  IniText ini(std::string_view(text, size));
  return matlib_read_ini(ini, table, capacity, strings(res), metric, count);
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

int matlib_write(const MATERIAL_REC* table, int count, const LIB_STRINGS* res, const char* path, int metric) {
  return write_text(path, matlib_text(table, count, res, metric));
}
