// Makes the job document from an arbitrary profile (with the shipped libraries and post
// files beside it): the construction must end with a consistent document or the
// missing-profile stop, every mode must switch, and the settings written back must make a
// document again.
//
// Large-input mode (large_input.h): the recipe's bytes repeated to a profile of about a
// quarter megabyte, made a document from as above.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "document/quenvar_doc.h"
#include "large_input.h"
#include "platform/atomic_file.h"
#include "platform/headless_host.h"

namespace {

namespace fs = std::filesystem;

void check(bool ok) {
  if (!ok) std::abort();
}

// One folder per process, with the shipped data copied in once, removed at exit.
struct Folder {
  std::string path;
  Folder() {
    const fs::path p = fs::temp_directory_path() / ("fuzz_doc_profile_" + std::to_string(::getpid()));
    fs::create_directories(p / "documents");
    fs::copy(fs::path(__FILE__).parent_path().parent_path() / "data", p / "data",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    path = p.string();
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

const std::string& root() {
  static const Folder folder;
  return folder.path;
}

void check_consistent(const CQuenvarDoc& d) {
  check(d.GetOperationMode() >= 1 && d.GetOperationMode() <= 8);
  check(d.m_StockColor >= 0 && d.m_StockColor <= 15);
  check(d.m_BackgroundColor >= 0 && d.m_BackgroundColor <= 15);
  check(d.m_ToolCount >= 0 && d.m_ToolCount <= DOC_TOOL_SLOTS);
  check(d.m_MaterialCount >= 0 && d.m_MaterialCount <= DOC_MATERIAL_SLOTS);
  check(d.m_PostFileCount >= 0 && d.m_PostFileCount <= DOC_POST_FILES);
  for (double v : {d.m_Stock.x, d.m_Stock.y, d.m_Stock.z, d.m_Stock.sx, d.m_Stock.sy, d.m_Stock.sz})
    check(std::isfinite(v));
  check(d.m_CurrentMaterial.material_name[MATERIAL_NAME_LEN - 1] == 0);
  check(d.m_TpData.Name[39] == 0 || d.m_TpData.Name[TP_NAME_LEN - 1] == 0);
  if (d.m_TpDataValid) check(d.m_TpData.tp_type >= 1 && d.m_TpData.tp_type <= 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::HeadlessHost host(root());
  const uint8_t* rest;
  size_t n;
  const std::string profile = fuzz_large::recipe(data, size, &rest, &n)
                                  ? fuzz_large::repeated(std::string_view(reinterpret_cast<const char*>(rest), n),
                                                         size_t{1} << 18)
                                  : std::string(reinterpret_cast<const char*>(data), size);
  if (!platform::atomic_write_file(host.profile_path(), profile)) return 0;
  {
    CQuenvarDoc d(&host);
    if (d.Stopped()) {
      check(host.exit_code == 1);
      d.OnCloseDocument();
      return 0;
    }
    check_consistent(d);
    for (unsigned mode = 1; mode <= 8; ++mode) check(d.SetOperationMode(mode) == 1);
    d.ResetSession();
    check_consistent(d);
    d.OnCloseDocument();
  }
  CQuenvarDoc again(&host);
  check(!again.Stopped());
  check_consistent(again);
  return 0;
}
