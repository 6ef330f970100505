// The job document's profile settings: the job settings read at construction and on File >
// New, the operation parameters, the stock, the library names, the current material, the
// recent stock sizes and the session settings written when the document closes.
//
// Numbers are written and read without the C library's locale: a user locale with a
// decimal comma must not change a byte of the file. Many keys read together come from one
// snapshot of the file; the keys written together go into one replacement of it.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <set>

#include "document/chain.h"
#include "document/quenvar_doc.h"
#include "platform/atomic_file.h"
#include "platform/file_ops.h"
#include "platform/number_text.h"

using platform::IniText;
using platform::MbIcon;

namespace {

// "%lf" (six decimals) or "%0.3lf" of v, in the "C" locale.
std::string fixed(double v, int decimals) {
  if (!std::isfinite(v)) v = 0;
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

// Scans up to n reals as "%lf %lf ..." does: blanks, then a number; stops at the first text
// that is not one (a value that is not finite counts as not a number). The count scanned.
int scan_reals(std::string_view text, double* out, int n) {
  const char* p = text.data();
  const char* end = p + text.size();
  int k = 0;
  for (; k < n; ++k) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')) ++p;
    const char* q = p;
    bool neg = false;
    if (q < end && (*q == '+' || *q == '-')) neg = *q++ == '-';
    if (q == end || *q == '+' || *q == '-') break;
    double v = 0;
    auto r = std::from_chars(q, end, v, std::chars_format::general);
    if (r.ec != std::errc() || !std::isfinite(v)) break;
    out[k] = neg ? -v : v;
    p = r.ptr;
  }
  return k;
}

// A "%lf" value of the profile: true and *out when it is a number.
bool real_value(std::string_view text, double* out) {
  double v = 0;
  if (!platform::parse_real_prefix(text, &v)) return false;
  *out = v;
  return true;
}

void copy_name(char* dst, size_t size, std::string_view src) {
  size_t n = std::min(src.size(), size - 1);
  std::memcpy(dst, src.data(), n);
  dst[n] = 0;
}

constexpr const char* kTp = "TP_DATA";
constexpr const char* kSession = "SessionInfo";

}  // namespace

int CQuenvarDoc::ReadInt(const IniText& ini, std::string_view section, std::string_view key, int def) {
  auto v = ini.find(section, key);
  if (!v || v->empty()) return def;
  int n = 0;
  return platform::ini_parse_int(*v, &n) ? n : def;
}

IniText CQuenvarDoc::ProfileSnapshot() const {
  std::string text;
  if (platform::read_file(m_Profile.path(), platform::kProfileMaxBytes, &text) != platform::READ_OK) return IniText();
  return IniText(text);
}

bool doc_write_profile(platform::AppHost* host, const std::string& path, const std::function<void(IniText&)>& edit) {
  IniText ini;
  if (platform::file_exists(path)) {
    std::string text;
    if (platform::read_file(path, platform::kProfileMaxBytes, &text) != platform::READ_OK) return false;
    ini = IniText(text);
  }
  const std::string before = ini.text();
  edit(ini);
  if (ini.text() == before) return true;
  // The profiles refused since their last write, whose users were told: every setting
  // written after the first refusal would say it again.
  static std::set<std::string> refused;
  std::string why;
  if (platform::atomic_write_file(path, ini.text(), &why)) {
    refused.erase(path);
    return true;
  }
  if (refused.insert(path).second && host)
    host->message_box("Unable to write " + path + ".\n" + why + "\nSettings are not kept while it cannot be written.",
                      "", MbIcon::error, platform::MbButtons::ok);
  return false;
}

void CQuenvarDoc::WriteProfile(const std::function<void(IniText&)>& fn) { doc_write_profile(m_Host, m_Profile.path(), fn); }

// --- the job settings ---------------------------------------------------------------------------

void CQuenvarDoc::ReadJobSettings(const IniText& ini) {
  int mode = ReadInt(ini, kSession, "CurrentOp", 1);
  m_OperationMode = operation_mode_info(mode) ? mode : 1;
  m_Metric = ReadInt(ini, kSession, "MetricMode", 0) != 0;
  chain_set_tol(m_Metric ? CHAIN_TOL_MM : CHAIN_TOL_INCH);

  const std::string samples = doc_join_path(m_Host->documents_folder(), "Samples/");
  m_LastDxfFile = samples;
  std::string v = ini.get_string(kSession, "MRU_DXF_FILE", "");
  if (!v.empty()) m_LastDxfFile = v;
  m_SessionFolder = samples;
  v = ini.get_string(kSession, "SessionDir", "");
  if (!v.empty()) m_SessionFolder = v;

  ReadStockDim(ini);
  ReadLibraryNames(ini);
  const std::string data = m_Host->data_folder();
  m_ToolLibPath = doc_join_path(data, m_Metric ? m_MetricToolLib : m_InchToolLib);
  m_MaterialLibPath = doc_join_path(data, m_Metric ? m_MetricMaterialLib : m_InchMaterialLib);
  LoadMaterialLibrary();
  LoadToolLibrary();
}

void CQuenvarDoc::ReadColors(const IniText& ini) {
  m_StockColor = ReadInt(ini, "Colors", "StockColor", m_StockColor);
  m_BackgroundColor = ReadInt(ini, "Colors", "BackgroundColor", m_BackgroundColor);
  // A palette index outside the palette would reach the pen tables of the views.
  if (m_StockColor < 0 || m_StockColor > 15) m_StockColor = 0;
  if (m_BackgroundColor < 0 || m_BackgroundColor > 15) m_BackgroundColor = 15;
}

void CQuenvarDoc::ApplyProfileMaterial(const IniText& ini) {
  ReadMaterial(ini);
  int slot = FindMaterial(m_CurrentMaterial.material_name);
  if (slot >= 0) m_CurrentMaterial = m_Materials[slot];
}

// --- operation parameters -----------------------------------------------------------------------

namespace {

struct TpInt {
  const char* key;
  int TP_DATA::*field;
};
struct TpReal {
  const char* key;
  double TP_DATA::*field;
};

constexpr TpInt kTpInts1[] = {{"tp_type", &TP_DATA::tp_type}, {"tp_flavor", &TP_DATA::tp_flavor}, {"tool_id", &TP_DATA::tool_id}};
constexpr TpReal kTpReals1[] = {
    {"tool_rad", &TP_DATA::tool_rad},           {"linear_rate", &TP_DATA::linear_rate},
    {"plunge_rate", &TP_DATA::plunge_rate},     {"speed", &TP_DATA::speed},
    {"rapid_depth", &TP_DATA::rapid_depth},     {"initial_depth", &TP_DATA::initial_depth},
    {"final_depth", &TP_DATA::final_depth},     {"xy_stepsize", &TP_DATA::xy_stepsize},
    {"z_stepsize", &TP_DATA::z_stepsize}};
constexpr TpInt kTpInts2[] = {{"xy_finish", &TP_DATA::xy_finish}, {"z_finish", &TP_DATA::z_finish}};
constexpr TpReal kTpReals2[] = {{"xy_finish_amt", &TP_DATA::xy_finish_amt},
                                {"z_finish_amt", &TP_DATA::z_finish_amt},
                                {"facing_depth", &TP_DATA::facing_depth}};

}  // namespace

void CQuenvarDoc::WriteTpDataTo(IniText& ini, const TP_DATA& tp) const {
  ini.set_int(kTp, "tp_data_valid", m_TpDataValid ? 1 : 0);
  if (!m_TpDataValid) return;
  char name[40];
  copy_name(name, sizeof name, tp.Name);
  ini.set(kTp, "Name", name);
  for (const TpInt& k : kTpInts1) ini.set_int(kTp, k.key, tp.*k.field);
  for (const TpReal& k : kTpReals1) ini.set(kTp, k.key, fixed(tp.*k.field, 6));
  for (const TpInt& k : kTpInts2) ini.set_int(kTp, k.key, tp.*k.field);
  for (const TpReal& k : kTpReals2) ini.set(kTp, k.key, fixed(tp.*k.field, 6));
}

void CQuenvarDoc::WriteTpData(const TP_DATA& tp) {
  WriteProfile([&](IniText& ini) { WriteTpDataTo(ini, tp); });
}

void CQuenvarDoc::ReadTpData(TP_DATA* tp) { ReadTpData(ProfileSnapshot(), tp); }

void CQuenvarDoc::ReadTpData(const IniText& ini, TP_DATA* tp) {
  tp_data_init(tp);
  if (m_Metric) tp->rapid_depth *= 25.4;  // the defaults' heights are inches
  m_TpDataValid = ReadInt(ini, kTp, "tp_data_valid", 0) != 0;
  // A section damaged by hand (the operation or the tool missing, a value that is not a
  // number) is taken as no parameters at all, never as a half-read record.
  bool whole = m_TpDataValid != 0;
  if (whole) {
    TP_DATA t = *tp;
    std::string name = ini.get_string(kTp, "Name", t.Name, 40);
    copy_name(t.Name, sizeof t.Name, name);
    auto read_ints = [&](const auto& keys) {
      for (const TpInt& k : keys) {
        auto v = ini.find(kTp, k.key);
        if (!v || v->empty()) continue;
        int n = 0;
        if (!platform::ini_parse_int(*v, &n)) whole = false;
        t.*k.field = n;
      }
    };
    auto read_reals = [&](const auto& keys) {
      for (const TpReal& k : keys) {
        std::string v = ini.get_string(kTp, k.key, "");
        if (v.empty()) continue;
        if (!real_value(v, &(t.*k.field))) whole = false;
      }
    };
    read_ints(kTpInts1);
    read_reals(kTpReals1);
    read_ints(kTpInts2);
    read_reals(kTpReals2);
    if (!ini.find(kTp, "tp_type") || !ini.find(kTp, "tool_id") || t.tp_type < OP_POCKET || t.tp_type > OP_ENGRAVE)
      whole = false;
    if (whole) *tp = t;
  }
  if (!whole) {
    // No parameters: tool 1 becomes current and Go! opens the setup dialog first.
    SelectTool(1);
    SetFreshHeights(tp);
    m_TpDataValid = 0;
    return;
  }
  m_TpDataValid = 1;
}

void CQuenvarDoc::SetFreshHeights(TP_DATA* tp) const {
  const double radius = m_CurrentTool.diameter / 2;
  const double depth = radius > 0 && std::isfinite(radius) ? radius : m_Metric ? kFreshDepthMm : kFreshDepthInch;
  const double top = m_Stock.z;
  tp->rapid_depth += top;
  tp->initial_depth = top;
  tp->final_depth = tp->facing_depth = top - depth;
}

// --- stock ----------------------------------------------------------------------------------------

void CQuenvarDoc::WriteStockDimTo(IniText& ini) const {
  const StockDim& s = m_Stock;
  std::string v = fixed(s.sx, 3) + " " + fixed(s.sy, 3) + " " + fixed(s.sz, 3) + " " + fixed(s.x, 3) + " " +
                  fixed(s.y, 3) + " " + fixed(s.z, 3);
  ini.set(kSession, "StockDim", v);
}

void CQuenvarDoc::WriteStockDim() {
  WriteProfile([this](IniText& ini) { WriteStockDimTo(ini); });
}

void CQuenvarDoc::ReadStockDim() { ReadStockDim(ProfileSnapshot()); }

void CQuenvarDoc::ReadStockDim(const IniText& ini) {
  std::string v = ini.get_string(kSession, "StockDim", "");
  if (v.empty()) return;
  double n[6];
  int k = scan_reals(v, n, 6);
  double* fields[6] = {&m_Stock.sx, &m_Stock.sy, &m_Stock.sz, &m_Stock.x, &m_Stock.y, &m_Stock.z};
  for (int i = 0; i < k; ++i) *fields[i] = n[i];
}

// --- library names --------------------------------------------------------------------------------

int CQuenvarDoc::ReadLibraryNames() { return ReadLibraryNames(ProfileSnapshot()); }

int CQuenvarDoc::ReadLibraryNames(const IniText& ini) {
  static const char* const kKeys[4] = {"MetricToolLib", "InchToolLib", "MetricMaterialLib", "InchMaterialLib"};
  std::string names[4];
  for (int i = 0; i < 4; ++i) {
    names[i] = ini.get_string("LibraryNames", kKeys[i], "");
    if (names[i].empty()) return 0;
  }
  m_MetricToolLib = names[0];
  m_InchToolLib = names[1];
  m_MetricMaterialLib = names[2];
  m_InchMaterialLib = names[3];
  return 1;
}

// --- the current material ---------------------------------------------------------------------------

void CQuenvarDoc::WriteMaterialTo(IniText& ini) const {
  ini.set("Material", "Name", m_CurrentMaterial.material_name);
  ini.set("Material", "Advance", platform::format_gcvt(m_CurrentMaterial.advance_per_tooth));
  ini.set("Material", "Carbide", platform::format_gcvt(m_CurrentMaterial.carbide_speed));
  ini.set("Material", "HSS", platform::format_gcvt(m_CurrentMaterial.hss_speed));
}

int CQuenvarDoc::ExchangeMaterial(int read) {
  if (read) return ReadMaterial(ProfileSnapshot());
  WriteProfile([this](IniText& ini) { WriteMaterialTo(ini); });
  return 1;
}

int CQuenvarDoc::ReadMaterial(const IniText& ini) {
  std::string name = ini.get_string("Material", "Name", "", MATERIAL_NAME_LEN);
  if (name.empty()) return 0;
  double v[3] = {0, 0, 0};
  static const char* const kKeys[3] = {"Advance", "Carbide", "HSS"};
  for (int i = 0; i < 3; ++i) {
    std::string text = ini.get_string("Material", kKeys[i], "");
    // Empty reads as 0; a value that is not a number leaves the material as it was.
    if (!text.empty() && !real_value(text, &v[i])) return 0;
  }
  copy_name(m_CurrentMaterial.material_name, MATERIAL_NAME_LEN, name);
  m_CurrentMaterial.advance_per_tooth = v[0];
  m_CurrentMaterial.carbide_speed = v[1];
  m_CurrentMaterial.hss_speed = v[2];
  return 1;
}

// --- recent stock sizes ---------------------------------------------------------------------------

namespace {
std::string recent_key(int k) { return std::string("StockDim_") + static_cast<char>('0' + k); }
constexpr const char* kRecent = "Recent_Stock_Dimensions";
}  // namespace

int CQuenvarDoc::WriteRecentStockTo(IniText& ini) const {
  int k = 0;
  for (; k < DOC_RECENT_STOCK && m_RecentStock[k].valid; ++k) {
    const RecentStockDim& r = m_RecentStock[k];
    ini.set(kRecent, recent_key(k), fixed(r.x, 3) + " " + fixed(r.y, 3) + " " + fixed(r.z, 3));
  }
  return k;
}

int CQuenvarDoc::ReadRecentStock(const IniText& ini) {
  int k = 0;
  for (; k < DOC_RECENT_STOCK; ++k) {
    std::string v = ini.get_string(kRecent, recent_key(k), "");
    if (v.empty()) break;
    RecentStockDim& r = m_RecentStock[k];
    double n[3] = {r.x, r.y, r.z};
    // A key without a single number ends the list as a missing one does.
    if (scan_reals(v, n, 3) == 0) break;
    r.SetSize(n[0], n[1], n[2]);
  }
  return k;
}

int CQuenvarDoc::ExchangeRecentStock(int read) {
  if (read) return ReadRecentStock(ProfileSnapshot());
  int n = 0;
  WriteProfile([&](IniText& ini) { n = WriteRecentStockTo(ini); });
  return n;
}

// --- the session settings -------------------------------------------------------------------------

void CQuenvarDoc::SaveSessionInfoTo(IniText& ini) const {
  ini.set_int(kSession, "CurrentOp", m_OperationMode);
  ini.set(kSession, "MRU_DXF_FILE", m_LastDxfFile);
  ini.set(kSession, "SessionDir", m_SessionFolder);
  if (m_TpDataValid) WriteTpDataTo(ini, m_TpData);
  WriteStockDimTo(ini);
  WriteRecentStockTo(ini);
  WriteMaterialTo(ini);
  ini.set_int("Colors", "StockColor", m_StockColor);
  ini.set_int("Colors", "BackgroundColor", m_BackgroundColor);
}

void CQuenvarDoc::SaveSessionInfo() {
  WriteProfile([this](IniText& ini) { SaveSessionInfoTo(ini); });
}

// --- the window placement ---------------------------------------------------------------------

bool doc_parse_window_pos(std::string_view text, platform::WindowPlacement* out) {
  long long v[10];
  int n = 0;
  size_t i = 0;
  auto blanks = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  };
  for (;;) {
    blanks();
    const char* b = text.data() + i;
    long long x = 0;
    auto r = std::from_chars(b, text.data() + text.size(), x);
    if (r.ec != std::errc() || n == 10 || x < INT32_MIN || x > INT32_MAX) return false;
    v[n++] = x;
    i = static_cast<size_t>(r.ptr - text.data());
    blanks();
    if (i == text.size()) break;
    if (text[i++] != ',') return false;
  }
  if (n != 10 || v[0] < 0 || v[1] < 0) return false;
  platform::WindowPlacement p;
  p.flags = static_cast<int>(v[0]);
  p.show_cmd = static_cast<int>(v[1]);
  p.min_x = static_cast<int>(v[2]);
  p.min_y = static_cast<int>(v[3]);
  p.max_x = static_cast<int>(v[4]);
  p.max_y = static_cast<int>(v[5]);
  p.left = static_cast<int>(v[6]);
  p.top = static_cast<int>(v[7]);
  p.right = static_cast<int>(v[8]);
  p.bottom = static_cast<int>(v[9]);
  *out = p;
  return true;
}

std::string doc_format_window_pos(const platform::WindowPlacement& p) {
  std::string out;
  const long long v[10] = {static_cast<unsigned>(p.flags), static_cast<unsigned>(p.show_cmd), p.min_x, p.min_y,
                           p.max_x, p.max_y, p.left, p.top, p.right, p.bottom};
  for (int i = 0; i < 10; ++i) {
    if (i) out += ',';
    out += std::to_string(v[i]);
  }
  return out;
}
