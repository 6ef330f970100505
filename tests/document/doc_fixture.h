// A job document on the scripted host: the shipped libraries and post files copied into the
// host's data folder, a profile written by the test, and the document made from them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "document/quenvar_doc.h"
#include "platform/profile.h"
#include "tests/support/scripted_host.h"

namespace docfix {

inline void install_shipped_data(const testhost::ScriptedHost& host) {
  namespace fs = std::filesystem;
  const fs::path src = fs::path(MC_SOURCE_DIR) / "data";
  fs::copy(src, host.data_folder(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

struct DocFixture : ::testing::Test {
  testhost::ScriptedHost host;
  std::unique_ptr<CQuenvarDoc> doc;

  // Installs the shipped data, writes the profile (after [Settings] Version=200) and makes
  // the document.
  CQuenvarDoc& make(std::string_view profile = "", bool data = true) {
    if (data) install_shipped_data(host);
    host.write_profile(profile);
    doc = std::make_unique<CQuenvarDoc>(&host);
    return *doc;
  }
  platform::IniText profile() const { return platform::IniText(host.read_file(host.profile_path())); }
  std::string key(std::string_view section, std::string_view k) const {
    return profile().get_string(section, k, "<missing>");
  }
};

}  // namespace docfix
