#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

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

}  // namespace
