/*
 * Checks the file helpers and the lookup of the user's folders against a real file system. The
 * Folders fixture gives a test its own scratch folder, in which it creates files, folders and
 * FIFOs and then compares return values, error texts and the bytes on disk. The parser for the
 * user-dirs text is tested on plain strings, without files. The environment test changes variables
 * of the whole process, so its steps depend on their order.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/file_ops.h"
#include "platform/user_folders.h"

namespace fs = std::filesystem;

namespace {

// The folder name holds the process id and the test name, so tests running at the same time do not
// share files. dir_ ends in a slash, which lets tests append a name directly.
class Folders : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = (fs::temp_directory_path() /
            ("mc_folders_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name()))
               .string() + "/";
    // Removes what an aborted run with the same process id may have left.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Reads the bytes unchanged. A file that cannot be opened gives an empty string, not an error.
  static std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string dir_;
};

TEST_F(Folders, CreatePathMakesEveryLevel) {
  int err = 0;
  // The doubled slash and the one at the end do not count as levels.
  EXPECT_TRUE(platform::create_path(dir_ + "a/b//c/", &err));
  EXPECT_TRUE(platform::is_directory(dir_ + "a/b/c"));
  EXPECT_TRUE(platform::create_path(dir_ + "a/b/c"));  // already there
  // The parent "x" does not exist, so this fails where create_path() would have made both levels.
  EXPECT_FALSE(platform::make_directory(dir_ + "x/y", &err));  // one level only
  EXPECT_NE(err, 0);
  std::ofstream(dir_ + "file") << "f";
  // A regular file stands where a folder is needed. The call fails and leaves that file in place.
  EXPECT_FALSE(platform::create_path(dir_ + "file/sub"));
  EXPECT_TRUE(platform::file_exists(dir_ + "file"));
  EXPECT_FALSE(platform::is_directory(dir_ + "file"));
  EXPECT_FALSE(platform::file_exists(dir_ + "none"));
  EXPECT_FALSE(platform::file_exists(""));
}

TEST_F(Folders, CopyOverwritesAndReadOnlyStateRoundTrips) {
  const std::string src = dir_ + "imatlib.dat", dst = dir_ + "copy.dat";
  std::ofstream(src, std::ios::binary) << std::string(200000, 'm') << "\xff";
  std::ofstream(dst) << "old";
  ASSERT_TRUE(platform::set_read_only(dst, true));
  EXPECT_TRUE(platform::is_read_only(dst));
  // Write access is given back here, before dst becomes the target of the copy.
  ASSERT_TRUE(platform::set_read_only(dst, false));
  EXPECT_FALSE(platform::is_read_only(dst));
  std::string error;
  ASSERT_TRUE(platform::copy_file(src, dst, &error)) << error;
  EXPECT_EQ(slurp(dst), slurp(src));
  EXPECT_FALSE(platform::copy_file(dir_ + "missing", dst, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(platform::copy_file(src, dir_ + "no/dir/x", &error));
  // Neither the missing source nor the missing target folder may harm the earlier copy, so dst is
  // compared again after both failures.
  EXPECT_EQ(slurp(dst), slurp(src));
  ASSERT_EQ(::mkfifo((dir_ + "fifo").c_str(), 0600), 0);  // refused, not waited on
  EXPECT_FALSE(platform::copy_file(dir_ + "fifo", dst, &error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  EXPECT_EQ(slurp(dst), slurp(src));
}

TEST_F(Folders, ListingIsSortedAndMarksFolders) {
  // Created out of order, so the sequence checked below does not come from the order of creation.
  std::ofstream(dir_ + "b.PST") << "";
  std::ofstream(dir_ + "a.dat") << "";
  fs::create_directory(dir_ + "Posts");
  auto list = platform::list_directory(dir_);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "Posts");
  EXPECT_TRUE(list[0].is_dir);
  EXPECT_EQ(list[1].name, "a.dat");
  EXPECT_FALSE(list[1].is_dir);
  EXPECT_EQ(list[2].name, "b.PST");
  EXPECT_TRUE(platform::list_directory(dir_ + "none").empty());
}

TEST_F(Folders, ReadFileResults) {
  std::string out = "x";
  EXPECT_EQ(platform::read_file(dir_ + "none", 100, &out), platform::READ_MISSING);
  // A missing parent folder counts as a missing file, while a folder in the file's place is a
  // failure.
  EXPECT_EQ(platform::read_file(dir_ + "none/deeper", 100, &out), platform::READ_MISSING);
  EXPECT_EQ(platform::read_file(dir_, 100, &out), platform::READ_FAILED);
  std::ofstream(dir_ + "f") << "12345";
  // The limit is inclusive: five bytes fail against 4 and pass against 5. A file over the limit
  // gives an empty result and not its first four bytes.
  EXPECT_EQ(platform::read_file(dir_ + "f", 4, &out), platform::READ_FAILED);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(platform::read_file(dir_ + "f", 5, &out), platform::READ_OK);
  EXPECT_EQ(out, "12345");
  // Nothing but a regular file, and no waiting: a FIFO without a writer, a device.
  ASSERT_EQ(::mkfifo((dir_ + "fifo").c_str(), 0600), 0);
  // Reading /dev/zero never reaches an end, so the type of the link's target must be checked
  // before any reading.
  fs::create_symlink("/dev/zero", dir_ + "zero");
  for (const char* name : {"fifo", "zero"}) {
    out = "x";
    EXPECT_EQ(platform::read_file(dir_ + name, 100, &out), platform::READ_FAILED) << name;
    EXPECT_TRUE(out.empty());
  }
  // Errors come back as a negative errno value, and a valid descriptor is 0 or more.
  EXPECT_EQ(platform::open_regular((dir_ + "fifo").c_str()), -EINVAL);
  const int fd = platform::open_regular((dir_ + "f").c_str());
  ASSERT_GE(fd, 0);
  // The descriptor is handed over in blocking mode, whatever was used to open it without waiting.
  // The caller has to close it.
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  ::close(fd);
}

struct UserDirCase {
  const char* text;
  const char* want;
};

TEST(UserFolders, UserDirsFile) {
  // An accepted folder ends in exactly one slash, even though the home folder passed in has its
  // own. The path must be absolute or start with $HOME as a whole word, so "$HOMEX/y" gives
  // nothing. Blanks may stand before the name but not before the '='.
  const UserDirCase cases[] = {
      {"XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n", "/home/u/Documents/"},
      {"\xEF\xBB\xBFXDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n", "/home/u/Documents/"},  // byte-order mark
      {"# c\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_DOCUMENTS_DIR=\"/data/docs/\"\n", "/data/docs/"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"$HOME/B\"\n", "/home/u/B/"},  // last counts
      {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", "/home/u/"},
      {"XDG_DOCUMENTS_DIR=\"relative/x\"\n", ""},
      {"XDG_DOCUMENTS_DIR=\"$HOMEX/y\"\n", ""},
      {"XDG_DOCUMENTS_DIR=\"/unclosed\n", ""},
      {"XDG_DOCUMENTS_DIRX=\"/x\"\n", ""},
      {"XDG_DOCUMENTS_DIR = \"/x\"\n", ""},
      {"", ""},
  };
  for (const UserDirCase& c : cases)
    EXPECT_EQ(platform::xdg_user_dir_from(c.text, "XDG_DOCUMENTS_DIR", "/home/u/"), c.want) << c.text;
}

TEST_F(Folders, UserFoldersFollowTheEnvironment) {
  const char* old_home = std::getenv("HOME");
  // Copied, because the pointer from getenv() may no longer be valid after setenv().
  const std::string saved_home = old_home ? old_home : "";
  ::setenv("HOME", (dir_ + "home").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir_ + "cfg").c_str(), 1);
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_DOCUMENTS_DIR");
  EXPECT_EQ(platform::home_folder(), dir_ + "home/");
  EXPECT_EQ(platform::user_documents_dir(), dir_ + "home/Documents/");
  EXPECT_EQ(platform::user_data_home(), dir_ + "home/.local/share/");
  fs::create_directories(dir_ + "cfg");
  std::ofstream(dir_ + "cfg/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
  // The same call gave the default a moment ago, so the file is looked up again and no earlier
  // answer is kept.
  EXPECT_EQ(platform::user_documents_dir(), dir_ + "home/Dokumente/");
  ::setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored
  EXPECT_EQ(platform::user_data_home(), dir_ + "home/.local/share/");
  ::setenv("XDG_DATA_HOME", "/xdg/data", 1);
  EXPECT_EQ(platform::user_data_home(), "/xdg/data/");
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_CONFIG_HOME");
  if (old_home) ::setenv("HOME", saved_home.c_str(), 1);
  const std::string exe = platform::exe_folder();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.back(), '/');
  // Holds only while the test program is named test_platform.
  EXPECT_TRUE(platform::file_exists(exe + "test_platform"));
}

}  // namespace
