// The per-user folders: first start into an empty home, later starts, new installations,
// damaged stamps, failures and the file-system helpers. The home and the XDG folders point
// into a temporary folder; the installation is a small tree of its own there.
#include "ui/app/user_data.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/file_ops.h"
#include "platform/profile.h"
#include "temp_home.h"
#include "tests/support/scripted_host.h"

namespace {

namespace fs = std::filesystem;

// Runs the per-user folder code against a small installation tree and an empty home, both under
// the scripted host's root, then compares files, stamps and message boxes. The fixture's start()
// passes a chosen time in place of the clock, so a test decides how the installation's stamp, the
// user's stamp and the current time are ordered. Message boxes pile up in host.boxes across
// starts, which is why tests clear them before starting again. The expected paths are spelled out
// in SetUp, independently of the functions under test.
constexpr char kApp[] = "quenvarCAM Milling";
// Lies before kNow, so an ordinary start sees a clock later than the installation.
constexpr std::time_t kInstalled = 1700000000;  // the installation's stamp
constexpr std::time_t kNow = 1750000000;

// A file that cannot be opened reads as an empty text, so a match with a non-empty text also
// proves that the file exists.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Makes missing parent folders and replaces the content of an existing file, so it serves both to
// build trees and to imitate a user's edit.
void put(const std::string& path, std::string_view text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The zeros are fixed text, so the number has four digits for a one-digit n: 3 gives "#0003".
std::string init_error(int n) {
  return "Error #000" + std::to_string(n) +
         ". Failure to initialize the application.\nThis is usually caused by installation problems.\n"
         "Please reinstall the software.";
}

constexpr char kSuccess[] = "The initialization was finished successfully!";

// A temporary home, and an installation (bin/ and share/Kestrovan/<app>/) beside it.
struct UserData : ::testing::Test {
  // The order of these members matters: root needs host, home needs root and temp_home needs home.
  // Destruction runs backwards, so the environment is restored before the host goes.
  testhost::ScriptedHost host;
  std::string root = host.root() + "/t/";
  std::string home = root + "home/";
  TempHome temp_home{home};
  // All four end with '/', so file names are appended directly. The master tree is the source of
  // the copies, docs and data are their targets.
  std::string program, master, docs, data;

  void SetUp() override {
    platform::set_app_host(&host);
    program = root + "inst/bin/";
    master = root + "inst/share/Kestrovan/" + std::string(kApp) + "/";
    fs::create_directories(program);
    docs = home + "Documents/Kestrovan/" + kApp + "/";
    data = home + ".local/share/Kestrovan/" + kApp + "/";
    // Documents is copied to docs and AppData to data; the nested folders make the copy descend
    // more than one level.
    put(master + "Documents/Samples/plate.dxf", "plate");
    put(master + "Documents/Samples/More/drill.dxf", "drill");
    put(master + "AppData/Dorv.ini", "[Settings]\nVersion=200\n");
    put(master + "AppData/itoollib.dat", "tools v1");
    put(master + "AppData/Posts/HBX7700.PST", "Machine: X\n");
    // A fatal failure here keeps the test body from running without an installation stamp.
    ASSERT_EQ(write_install_time(master, kInstalled), 1);
  }
  // The global host pointer is cleared while the host still exists, so it never points to a
  // destroyed one.
  void TearDown() override { platform::set_app_host(nullptr); }
  // The tests expect 1 after a copy, 0 when nothing is due and -1 after a numbered error. A copy
  // that failed part way also gives 1, so completeness shows in the stamp and the message.
  int start(std::time_t now = kNow) { return init_user_data(kApp, program, 1, now); }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& b : host.boxes) out.push_back(b.text);
    return out;
  }
};

TEST_F(UserData, FoldersFollowTheXdgFoldersAndTheInstallation) {
  EXPECT_EQ(get_documents_root(), home + "Documents/Kestrovan/");
  EXPECT_EQ(get_appdata_root(), home + ".local/share/Kestrovan/");
  EXPECT_EQ(get_user_doc_folder(kApp), docs);
  EXPECT_EQ(get_user_data_folder(kApp), data);
  EXPECT_EQ(common_app_folder_of(program, kApp), root + "inst/share/Kestrovan/" + kApp + "/");
  // The root has no parent to step up to, so share is looked for directly below it.
  EXPECT_EQ(common_app_folder_of("/", "A"), "/share/Kestrovan/A/");
  // The folder is looked up on each call: the file written here changes the next answer, and $HOME
  // in it becomes the temporary home.
  put(home + ".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(get_user_doc_folder(kApp), home + "Dokumente/Kestrovan/" + kApp + "/");
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(UserData, FirstStartCopiesBothTreesAndStampsOnce) {
  EXPECT_EQ(start(), 1);
  EXPECT_EQ(slurp(docs + "Samples/plate.dxf"), "plate");
  EXPECT_EQ(slurp(docs + "Samples/More/drill.dxf"), "drill");
  EXPECT_EQ(slurp(data + "itoollib.dat"), "tools v1");
  EXPECT_EQ(slurp(data + "Posts/HBX7700.PST"), "Machine: X\n");
  EXPECT_EQ(platform::Profile(data + "Dorv.ini").get_int("Settings", "Version", 0), 200);
  EXPECT_FALSE(platform::file_exists(docs + "Install.dat"));
  // The user's stamp is the time of the start, not the installation's stamp; later starts compare
  // both with the clock.
  EXPECT_EQ(read_install_time(data), kNow);
  EXPECT_TRUE(platform::is_read_only(data + "Install.dat"));
  const std::string stime = platform::Profile(data + "Install.dat").get_string("Time", "sTime", "");
  EXPECT_EQ(stime.size(), 24u) << stime;  // the calendar text without its newline
  EXPECT_EQ(texts(), std::vector<std::string>{kSuccess});
  EXPECT_EQ(host.boxes[0].icon, platform::MbIcon::information);
  // The second start finds everything current and says nothing.
  host.boxes.clear();
  EXPECT_EQ(start(kNow + 60), 0);
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(UserData, ANewerInstallationOrAClockSetBackCopiesAgain) {
  ASSERT_EQ(start(), 1);
  put(data + "itoollib.dat", "tools edited by the user");
  // Has no counterpart in the master tree, so it shows that copying again deletes nothing of the
  // user's.
  put(data + "mine.dat", "only here");
  struct Case {
    const char* what;
    std::time_t installed, now;
    int result;
    bool copied;
    std::string message;  // "" when none
  };
  // The rows build on each other through the user's stamp. Row two finds an installation at kNow +
  // 5, newer than the stamp kNow, copies and stamps kNow + 10. Row three's clock, kNow + 2, is
  // before that stamp, so it copies and stamps kNow + 2. Row four's clock is before the
  // installation itself, which is an error and leaves files and stamp alone.
  const Case cases[] = {
      {"same installation", kInstalled, kNow + 10, 0, false, ""},
      {"newer installation", kNow + 5, kNow + 10, 1, true, kSuccess},
      {"clock before the user stamp", kInstalled, kNow + 2, 1, true, kSuccess},
      {"clock before the installation", kInstalled, kInstalled - 1, -1, false, init_error(1)},
  };
  std::time_t user_stamp = kNow;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_install_time(master, c.installed);
    // Puts the edit back, so that a copy made by the previous row cannot pass for one made by this
    // row.
    put(data + "itoollib.dat", "tools edited by the user");
    host.boxes.clear();
    EXPECT_EQ(start(c.now), c.result);
    EXPECT_EQ(slurp(data + "itoollib.dat"), c.copied ? "tools v1" : "tools edited by the user");
    EXPECT_EQ(slurp(data + "mine.dat"), "only here");
    if (c.copied) user_stamp = c.now;
    EXPECT_EQ(read_install_time(data), user_stamp);
    EXPECT_EQ(texts(), c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
  }
}

TEST_F(UserData, FailuresAreReportedByNumber) {
  struct Case {
    const char* what;
    std::function<void(UserData&)> arrange;
    int error;
  };
  // The blocked cases put a file where a folder is needed, and the last one a folder where the
  // stamp file belongs. Removing the whole master also removes its stamp, yet gives error 2 and
  // not 1, because no user folders exist then.
  const Case cases[] = {
      {"no installation stamp once the folders exist",
       [](UserData& t) {
         fs::create_directories(t.docs);
         fs::create_directories(t.data);
         fs::remove(t.master + "Install.dat");
       },
       1},
      {"no master copy", [](UserData& t) { fs::remove_all(t.master); }, 2},
      {"documents folder blocked", [](UserData& t) { put(t.home + "Documents", "a file"); }, 3},
      {"data folder blocked", [](UserData& t) { put(t.home + ".local/share/Kestrovan", "a file"); }, 4},
      {"stamp not writable", [](UserData& t) { fs::create_directories(t.data + "Install.dat"); }, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root + "home");
    fs::create_directories(home);
    write_install_time(master, kInstalled);
    c.arrange(*this);
    host.boxes.clear();
    EXPECT_EQ(start(), -1);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, init_error(c.error));
    EXPECT_EQ(host.boxes[0].icon, platform::MbIcon::error);
    // Must come before the next row, whose write_install_time does not create the master folder.
    // One file in each tree is enough for both to exist again.
    if (!fs::exists(master)) {
      put(master + "Documents/Samples/plate.dxf", "plate");
      put(master + "AppData/Dorv.ini", "[Settings]\nVersion=200\n");
    }
  }
  // Before the per-user folders exist the installation stamp is not looked at.
  fs::remove_all(root + "home");
  fs::create_directories(home);
  // The same missing stamp gave error 1 in the first row, where both user folders had been made
  // beforehand.
  fs::remove(master + "Install.dat");
  host.boxes.clear();
  EXPECT_EQ(start(), 1);
}

TEST_F(UserData, ACopyThatFailsPartWayIsNotStampedAndIsMadeAgain) {
  // A file where the copy needs a folder: the folder is reported, the rest copied.
  put(docs + "Samples", "in the way");
  EXPECT_EQ(start(), 1);
  // A single box: the blocked folder is reported once, without further boxes for what lies below
  // it and without the success message.
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "Cannot create " + docs + "Samples/.\nError #" + std::to_string(ENOTDIR));
  EXPECT_EQ(host.boxes[0].icon, platform::MbIcon::error);
  EXPECT_EQ(slurp(data + "itoollib.dat"), "tools v1");
  EXPECT_EQ(read_install_time(data), 0);  // no stamp: the next start copies again
  fs::remove(docs + "Samples");
  host.boxes.clear();
  EXPECT_EQ(start(kNow + 1), 1);
  EXPECT_EQ(slurp(docs + "Samples/plate.dxf"), "plate");
  EXPECT_EQ(read_install_time(data), kNow + 1);
  EXPECT_EQ(texts(), std::vector<std::string>{kSuccess});
}

TEST_F(UserData, DamagedStampsReadAsNone) {
  struct Case {
    const char* text;
    long long stamp;
  };
  // Zero stands for no stamp. Blanks around the number are skipped and text after its digits is
  // ignored, so "12abc" gives 12, while negative, overflowing and non-numeric values all give 0.
  const Case cases[] = {{"[Time]\nlTime=1700000000\n", 1700000000},
                        {"[Time]\nlTime=abc\n", 0},
                        {"[Time]\nlTime=-5\n", 0},
                        {"[Time]\nlTime=0\n", 0},
                        {"[Time]\nlTime=\n", 0},
                        {"[Time]\nlTime=99999999999999999999\n", 0},
                        {"[Time]\nlTime=999999999999\n", 0},  // beyond the calendar's years
                        {"[Time]\nlTime= 4102444800 \n", 4102444800},  // 2100, beyond 32 bits
                        {"[Time]\nlTime=12abc\n", 12},
                        {"[Other]\nlTime=5\n", 0},
                        {"\x01\x02garbage", 0}};
  for (const Case& c : cases) {
    put(root + "stamp/Install.dat", c.text);
    EXPECT_EQ(read_install_time(root + "stamp/"), c.stamp) << c.text;
  }
  EXPECT_EQ(read_install_time(root + "nowhere/"), 0);
  put(root + "stamp/Other.dat", "[Time]\nlTime=77\n");
  // Install.dat beside it holds garbage by now, so 77 can come only from the named file.
  EXPECT_EQ(read_install_time(root + "stamp/", "Other.dat"), 77);
}

TEST_F(UserData, StampsAreRewrittenOverTheirReadOnlyFile) {
  ASSERT_EQ(write_install_time(root, 1000), 1);
  ASSERT_TRUE(platform::is_read_only(root + "Install.dat"));
  // The first write left the file read-only, so the second has to get past that and set it again.
  ASSERT_EQ(write_install_time(root, 2000), 1);
  EXPECT_EQ(read_install_time(root), 2000);
  EXPECT_TRUE(platform::is_read_only(root + "Install.dat"));
  // Writing a stamp does not create folders; a missing one gives 0.
  EXPECT_EQ(write_install_time(root + "missing/dir/", 5), 0);
}

TEST_F(UserData, CreatePathMakesEveryLevelAndCopiesMatchTheirPattern) {
  EXPECT_TRUE(create_path(root + "a/b/c/"));
  EXPECT_TRUE(is_directory(root + "a/b/c"));
  EXPECT_TRUE(create_path(root + "a/b/c/"));  // already there
  put(root + "f", "file");
  EXPECT_FALSE(create_path(root + "f/g/"));
  EXPECT_FALSE(ensure_directory(root + "x/y"));  // one level only
  EXPECT_TRUE(ensure_directory(root + "x"));
  put(root + "src/one.PST", "1");
  put(root + "src/two.txt", "2");
  put(root + "src/sub/three.pst", "3");
  // The pattern ignores case, so it takes one.PST. It applies to folder names as well: sub does
  // not match and is left out, although it holds a .pst file.
  EXPECT_TRUE(copy_folder_tree(root + "src/*.pst", root + "dst/"));
  EXPECT_TRUE(platform::file_exists(root + "dst/one.PST"));
  EXPECT_FALSE(platform::file_exists(root + "dst/two.txt"));
  EXPECT_FALSE(platform::file_exists(root + "dst/sub"));
  // "*.*" also matches names without a dot, such as sub, and the target may lack its final '/'.
  EXPECT_TRUE(copy_folder_tree(root + "src/*.*", root + "dst"));
  EXPECT_EQ(slurp(root + "dst/sub/three.pst"), "3");
  EXPECT_EQ(slurp(root + "dst/two.txt"), "2");
  // The helpers report failure through their results alone; even the blocked path above showed no
  // box.
  EXPECT_TRUE(host.boxes.empty());
}

}  // namespace
