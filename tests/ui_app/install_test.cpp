// The installation made by cmake --install, and the build tree's copy of it: the share
// folder the program's first start copies from, its stamp, the desktop entry; a first start
// from each into an empty home gives the document a profile it can start with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "document/libraries.h"
#include "document/quenvar_doc.h"
#include "platform/file_ops.h"
#include "platform/profile.h"
#include "temp_home.h"
#include "tests/support/scripted_host.h"
#include "ui/app/user_data.h"

namespace {

namespace fs = std::filesystem;

constexpr char kApp[] = "quenvarCAM Milling";

// A first start from the share folder beside program_folder into an empty home: the trees
// copied and the profile one the document starts with.
void first_start(testhost::ScriptedHost& host, const std::string& program_folder) {
  TempHome home(host.root() + "/home/");
  ASSERT_EQ(init_user_data(kApp, program_folder, 1), 1);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "The initialization was finished successfully!");
  const std::string docs = get_user_doc_folder(kApp), data = get_user_data_folder(kApp);
  for (const char* f : {"Samples/plate.dxf", "Samples/contour.dxf", "Samples/drill.dxf", "Samples/surface.dxf"})
    EXPECT_TRUE(platform::file_exists(docs + f)) << f;
  for (const char* f : {"Posts/HBX7700.PST", "itoollib.dat", "mtoollib.dat", "imatlib.dat", "mmatlib.dat"})
    EXPECT_TRUE(platform::file_exists(data + f)) << f;
  EXPECT_GT(read_install_time(data), 0);
  // The document made on the copied data folder starts (a profile without its version stops
  // it).
  fs::copy(data, host.data_folder(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  host.boxes.clear();
  CQuenvarDoc doc(&host);
  EXPECT_FALSE(doc.Stopped());
  for (const auto& b : host.boxes) EXPECT_EQ(b.text.find("is missing"), std::string::npos) << b.text;
  // The two material libraries hold the same materials under the same names, the first
  // job's among them, so the unit switch finds it either way.
  std::vector<std::string> names[2];
  for (int metric : {0, 1}) {
    MATERIAL_REC table[40] = {};
    int count = 0;
    ASSERT_EQ(matlib_read(table, 40, lib_strings_default(), (data + (metric ? "mmatlib.dat" : "imatlib.dat")).c_str(),
                          metric, &count),
              LIB_OK);
    for (int i = 0; i < count; ++i) names[metric].push_back(table[i].material_name);
  }
  EXPECT_EQ(names[0], names[1]);
  EXPECT_NE(std::find(names[0].begin(), names[0].end(), doc.m_CurrentMaterial.material_name), names[0].end());
  host.boxes.clear();
  doc.OnUnitsMetric();
  EXPECT_EQ(doc.m_Metric, 1);
  EXPECT_TRUE(host.boxes.empty()) << host.boxes.front().text;
}

TEST(Installation, LaysOutTheShareFolderItsStampAndADesktopEntry) {
  testhost::ScriptedHost host;
  platform::set_app_host(&host);
  const std::string prefix = host.root() + "/prefix";
  const std::time_t before = std::time(nullptr);
  const std::string cmd = std::string("\"") + MC_CMAKE_COMMAND + "\" --install \"" + MC_BINARY_DIR + "\" --prefix \"" +
                          prefix + "\" > \"" + host.root() + "/install.log\" 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << host.read_file(host.root() + "/install.log");
  const std::string share = prefix + "/share/Kestrovan/" + kApp + "/";
  const long long stamp = read_install_time(share);
  EXPECT_GE(stamp, before - 1);
  EXPECT_LE(stamp, std::time(nullptr) + 1);
  EXPECT_TRUE(platform::is_read_only(share + "Install.dat"));
  EXPECT_EQ(platform::Profile(share + "AppData/Dorv.ini").get_int("Settings", "Version", 0), 200);
  const std::string desktop = prefix + "/share/applications/quenvarcam.desktop";
  EXPECT_TRUE(platform::file_exists(prefix + "/share/icons/hicolor/scalable/apps/quenvarcam.svg"));
  const platform::IniText entry(host.read_file(desktop));
  EXPECT_EQ(entry.get_string("Desktop Entry", "Name", ""), kApp);
  EXPECT_EQ(entry.get_string("Desktop Entry", "Icon", ""), "quenvarcam");
  if (std::system("desktop-file-validate --help > /dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("desktop-file-validate \"" + desktop + "\"").c_str()), 0);
  } else if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true") {
    ADD_FAILURE() << "desktop-file-validate is needed (CI=true)";
  }
  fs::create_directories(prefix + "/bin");
  first_start(host, prefix + "/bin/");
  platform::set_app_host(nullptr);
}

// The build tree runs without installing: its programs find the share folder beside them.
TEST(Installation, TheBuildTreeHasTheShareFolderBesideItsPrograms) {
  testhost::ScriptedHost host;
  platform::set_app_host(&host);
  const std::string common = get_common_app_folder(kApp);
  ASSERT_FALSE(common.empty());
  EXPECT_EQ(fs::weakly_canonical(common.substr(0, common.size() - 1)),
            fs::weakly_canonical(std::string(MC_BINARY_DIR) + "/share/Kestrovan/" + kApp));
  EXPECT_GT(read_install_time(common), 0);
  first_start(host, std::string(MC_BINARY_DIR) + "/bin/");
  platform::set_app_host(nullptr);
}

// Every link of the help pages leads to a page that is there, and to an anchor it has.
TEST(Installation, HelpLinksLeadToPagesAndAnchorsThatExist) {
  const fs::path help = fs::path(MC_SOURCE_DIR) / "data" / "Help";
  auto text_of = [](const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  int links = 0;
  for (const auto& entry : fs::directory_iterator(help)) {
    if (entry.path().extension() != ".html") continue;
    const std::string page = text_of(entry.path());
    for (size_t at = page.find("href=\""); at != std::string::npos; at = page.find("href=\"", at + 1)) {
      const size_t from = at + 6, to = page.find('"', from);
      const std::string target = page.substr(from, to - from);
      SCOPED_TRACE(entry.path().filename().string() + ": " + target);
      const size_t hash = target.find('#');
      const fs::path file = hash == 0 ? entry.path() : help / target.substr(0, hash);
      ASSERT_TRUE(fs::is_regular_file(file));
      if (hash != std::string::npos) {
        EXPECT_NE(text_of(file).find("name=\"" + target.substr(hash + 1) + "\""), std::string::npos);
      }
      ++links;
    }
  }
  EXPECT_GT(links, 10);
}

}  // namespace
