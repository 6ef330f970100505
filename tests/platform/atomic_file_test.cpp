#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "tests/support/unwritable.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("mc_atomic_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  size_t entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {})); }
  // The names in a folder, sorted.
  static std::vector<std::string> names(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  static unsigned mode_of(const fs::path& p) {
    struct stat sb;
    return ::lstat(p.c_str(), &sb) == 0 ? sb.st_mode & 07777 : 0;
  }
  fs::path dir_;
};

TEST_F(AtomicFileTest, CommitReplacesWholeAndKeepsMode) {
  const fs::path target = dir_ / "out.nc";
  { std::ofstream(target) << "old"; }
  ::chmod(target.c_str(), 0640);
  platform::AtomicFile f;
  ASSERT_TRUE(f.open(target.string()));
  std::string big(700000, 'x');  // spans several internal flushes
  ASSERT_TRUE(f.write(big));
  ASSERT_TRUE(f.write("end"));
  EXPECT_EQ(slurp(target), "old");  // untouched until commit
  ASSERT_TRUE(f.commit());
  EXPECT_EQ(slurp(target), big + "end");
  struct stat sb;
  ASSERT_EQ(::stat(target.c_str(), &sb), 0);
  EXPECT_EQ(sb.st_mode & 07777, 0640u);
  EXPECT_EQ(entries(), 1u);  // no temporary left
}

TEST_F(AtomicFileTest, AbandonAndDestructionLeaveTarget) {
  const fs::path target = dir_ / "keep.dxf";
  { std::ofstream(target) << "mine"; }
  {
    platform::AtomicFile f;
    ASSERT_TRUE(f.open(target.string()));
    f.write("half");
    f.abandon();
    EXPECT_FALSE(f.commit());
  }
  {
    platform::AtomicFile f;
    ASSERT_TRUE(f.open(target.string()));
    f.write("half");
  }  // destroyed without commit
  EXPECT_EQ(slurp(target), "mine");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFileTest, FailuresAreReported) {
  platform::AtomicFile f;
  EXPECT_FALSE(f.open((dir_ / "no_such_dir" / "x.nc").string()));
  EXPECT_FALSE(f.error().empty());
  EXPECT_FALSE(f.write("x"));
  EXPECT_FALSE(f.commit());
  EXPECT_FALSE(f.open(dir_.string()));  // a directory is not replaced
  std::string err;
  EXPECT_FALSE(platform::atomic_write_file("", "x", &err));
  EXPECT_FALSE(err.empty());
  EXPECT_TRUE(platform::atomic_write_file((dir_ / "a.txt").string(), "abc"));
  EXPECT_EQ(slurp(dir_ / "a.txt"), "abc");
}

TEST_F(AtomicFileTest, WriteErrorFailsCommitAndKeepsTarget) {
  // A file-size limit makes write() fail with EFBIG part-way through.
  const fs::path target = dir_ / "t.nc";
  { std::ofstream(target) << "previous"; }
  struct rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit lim = old;
  lim.rlim_cur = 100000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lim), 0);
  platform::AtomicFile f;
  bool opened = f.open(target.string());
  std::string big(600000, 'y');
  bool wrote = f.write(big);
  bool committed = f.commit();
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_TRUE(opened);
  EXPECT_FALSE(wrote && committed);
  EXPECT_FALSE(committed);
  EXPECT_NE(f.error().find("cannot write"), std::string::npos) << f.error();
  EXPECT_EQ(slurp(target), "previous");
  EXPECT_EQ(entries(), 1u);
}

// A file without any write permission bit is refused whoever runs the program, root
// included, and so is a file the user may not write; the message names the file, and the
// file, its mode and the folder stay as they were.
TEST_F(AtomicFileTest, FilesThatMustNotBeReplacedAreRefused) {
  struct Case {
    const char* what;
    unsigned mode;
    bool other_user;
    const char* words;
  } cases[] = {
      {"read-only mark", 0444, false, "is read-only"},
      {"no permission at all", 0000, false, "is read-only"},
      {"another user's file", 0644, true, "may not be written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path target = dir_ / "job.qzs";
    fs::remove(target);
    { std::ofstream(target) << "old"; }
    ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
    {
      std::unique_ptr<testfiles::Unwritable> other;
      if (c.other_user) other = std::make_unique<testfiles::Unwritable>(target.string());
      platform::AtomicFile f;
      EXPECT_FALSE(f.open(target.string()));
      EXPECT_NE(f.error().find("\"" + target.string() + "\""), std::string::npos) << f.error();
      EXPECT_NE(f.error().find(c.words), std::string::npos) << f.error();
      EXPECT_FALSE(f.commit());
      std::string err;
      EXPECT_FALSE(platform::atomic_write_file(target.string(), "new", &err));
      EXPECT_NE(err.find(c.words), std::string::npos) << err;
    }
    EXPECT_EQ(mode_of(target), c.other_user && ::geteuid() != 0 ? 0464u : c.mode);
    ::chmod(target.c_str(), 0644);
    EXPECT_EQ(slurp(target), "old");
    EXPECT_EQ(entries(), 1u);
  }
}

// A link is followed to the file it names, which is replaced with its temporary file
// beside it; the links stay links, and a loop is refused.
TEST_F(AtomicFileTest, LinksAreFollowedToTheFileTheyName) {
  fs::create_directories(dir_ / "real");
  const fs::path real = dir_ / "real" / "REAL.QZS";
  { std::ofstream(real) << "old job"; }
  ::chmod(real.c_str(), 0640);
  fs::create_symlink("real/REAL.QZS", dir_ / "LINK.QZS");  // relative to the link's folder
  fs::create_symlink(dir_ / "LINK.QZS", dir_ / "CHAIN.QZS");
  fs::create_symlink("real/NEW.QZS", dir_ / "DANGLING.QZS");
  fs::create_symlink("LOOP_B", dir_ / "LOOP_A");
  fs::create_symlink("LOOP_A", dir_ / "LOOP_B");

  for (const char* name : {"LINK.QZS", "CHAIN.QZS"}) {
    SCOPED_TRACE(name);
    platform::AtomicFile f;
    ASSERT_TRUE(f.open((dir_ / name).string())) << f.error();
    EXPECT_EQ(fs::path(f.resolved()), real);
    EXPECT_EQ(fs::path(f.temp_path()).parent_path(), dir_ / "real");
    ASSERT_TRUE(f.write(std::string("new job through ") + name));
    ASSERT_TRUE(f.commit()) << f.error();
    EXPECT_EQ(slurp(real), std::string("new job through ") + name);
    EXPECT_TRUE(fs::is_symlink(dir_ / "LINK.QZS"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "CHAIN.QZS"));
    EXPECT_EQ(mode_of(real), 0640u);
  }
  ASSERT_TRUE(platform::atomic_write_file((dir_ / "DANGLING.QZS").string(), "made"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "DANGLING.QZS"));
  EXPECT_EQ(slurp(dir_ / "real" / "NEW.QZS"), "made");

  std::string err;
  EXPECT_FALSE(platform::atomic_write_file((dir_ / "LOOP_A").string(), "x", &err));
  EXPECT_NE(err.find("symbolic links"), std::string::npos) << err;
  // The read-only mark of the file a link names counts, and the message names that file.
  ::chmod(real.c_str(), 0444);
  EXPECT_FALSE(platform::atomic_write_file((dir_ / "LINK.QZS").string(), "x", &err));
  EXPECT_NE(err.find(real.string()), std::string::npos) << err;
  EXPECT_EQ(names(dir_ / "real"), (std::vector<std::string>{"NEW.QZS", "REAL.QZS"}));
}

// A save killed part way leaves its temporary file; the next save of the same target
// removes it, but not the temporary file of a save still being written, nor files of other
// names.
TEST_F(AtomicFileTest, StaleTemporariesOfTheTargetAreRemoved) {
  const fs::path target = dir_ / "part.nc";
  { std::ofstream(target) << "old"; }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::AtomicFile f;
    const bool ok = f.open(target.string()) && f.write(std::string(300000, 'k'));
    ::_exit(ok ? 0 : 1);  // killed part way: no commit, no clean-up
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(entries(), 2u);  // the target and what the killed save left

  const std::vector<std::string> others = {".other.nc.0123456789abcdef.tmp", ".part.nc.0123.tmp",
                                           "part.nc.notes.tmp"};
  for (const std::string& n : others) std::ofstream(dir_ / n) << "not ours";
  { std::ofstream(dir_ / "part.nc.3fa91.tmp") << "left by an earlier build"; }

  platform::AtomicFile live;
  ASSERT_TRUE(live.open(target.string()));
  ASSERT_TRUE(live.write("being written"));
  platform::AtomicFile next;
  ASSERT_TRUE(next.open(target.string())) << next.error();
  std::vector<std::string> want = others;
  want.push_back("part.nc");
  want.push_back(fs::path(live.temp_path()).filename().string());
  want.push_back(fs::path(next.temp_path()).filename().string());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(names(dir_), want);
  ASSERT_TRUE(live.commit());
  ASSERT_TRUE(next.write("last"));
  ASSERT_TRUE(next.commit());
  EXPECT_EQ(slurp(target), "last");
}

// A file of another user that the user may write keeps its owner and group, where the
// user may set them (root may).
TEST_F(AtomicFileTest, ReplacedFilesKeepTheirOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make a file of another user";
  const fs::path target = dir_ / "shared.dxf";
  { std::ofstream(target) << "theirs"; }
  ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(target.c_str(), 0660), 0);
  ASSERT_TRUE(platform::atomic_write_file(target.string(), "ours"));
  struct stat sb;
  ASSERT_EQ(::stat(target.c_str(), &sb), 0);
  EXPECT_EQ(sb.st_uid, 65534u);
  EXPECT_EQ(sb.st_gid, 65534u);
  EXPECT_EQ(sb.st_mode & 07777, 0660u);
  EXPECT_EQ(slurp(target), "ours");
}

}  // namespace
