/*
 * Tests the reading and editing of INI text, first in memory through IniText and then on disk
 * through Profile. The rule tests run tables: a row gives a text, one operation and the expected
 * value or the exact text afterwards. The ProfileFile tests bind one or two Profile objects to a
 * path and check that reads see the latest bytes and that failed writes leave the file alone.
 * Since Profile keeps no stale copy, the tests may also change the file directly between calls.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/file_ops.h"

namespace fs = std::filesystem;
using platform::IniText;
using platform::Profile;

namespace {

// --- string reads: one group of rows per rule ---------------------------------------------
struct ReadCase {
  // Printed on failure to show which rule a row belongs to; it plays no part in the read.
  const char* rule;
  const char* text;
  const char* section;
  const char* key;
  const char* def;
  size_t size;
  const char* want;
};

// In the second "first" row, j exists only in the later [a], and the default is returned: a key
// missing from the first matching section is not looked for in the next. Quotes go one pair at a
// time, so ""x"" keeps its inner pair, and a lone quote has no partner and stays.
const ReadCase kReads[] = {
    // Names match without regard to case; blanks around names are ignored.
    {"case", "[General]\nUnits=Inches\n", "general", "UNITS", "d", 80, "Inches"},
    {"case", "[TOOL_5]\ndiam=0.25\n", "Tool_5", "Diam", "d", 80, "0.25"},
    {"blanks", "  [ General ]  \n  Units  =Inches\n", "General", "Units", "d", 80, "Inches"},
    {"blanks", "[General]\nUnits=Inches\n", " General ", " Units ", "d", 80, "Inches"},
    // The first matching section and, in it, the first matching key wins.
    {"first", "[A]\nk=1\nk=2\n[a]\nk=3\nj=4\n", "A", "k", "d", 80, "1"},
    {"first", "[A]\nk=1\n[a]\nj=4\n", "A", "j", "d", 80, "d"},
    // The value: after the first '=', blanks removed, one pair of matching quotes removed.
    {"value", "[S]\nk = a=b \t\n", "S", "k", "d", 80, "a=b"},
    {"value", "[S]\nk=  \"quoted  \"  \n", "S", "k", "d", 80, "quoted  "},
    {"value", "[S]\nk='x'\n", "S", "k", "d", 80, "x"},
    {"value", "[S]\nk=\"\"x\"\"\n", "S", "k", "d", 80, "\"x\""},
    {"value", "[S]\nk=\"x'\n", "S", "k", "d", 80, "\"x'"},
    {"value", "[S]\nk=\"\n", "S", "k", "d", 80, "\""},
    {"value", "[S]\nMaterial=1    ; 1=Carbide, 2=HSS\n", "S", "Material", "d", 80, "1    ; 1=Carbide, 2=HSS"},
    {"value", "[S]\r\nk=crlf\r\n", "S", "k", "d", 80, "crlf"},
    // Missing key gives the default (trailing blanks removed); an empty value gives "".
    {"missing", "[S]\nk=1\n", "S", "other", "def  ", 80, "def"},
    {"missing", "[S]\nk=1\n", "T", "k", "  def", 80, "  def"},
    {"missing", "", "S", "k", "def", 80, "def"},
    {"missing", "k=1\n[S]\n", "S", "k", "def", 80, "def"},          // keys before any section
    {"missing", "[S]\n;k=1\nk\n", "S", "k", "def", 80, "def"},      // comment, line without '='
    {"missing", "[S\nk=1\n", "S", "k", "def", 80, "def"},           // no header without ']'
    {"empty", "[S]\nk=\n", "S", "k", "def", 80, ""},
    {"empty", "[S]\nk=   \n", "S", "k", "def", 80, ""},
    {"empty", "[S]\nk=\"\"\n", "S", "k", "def", 80, ""},
    // The result is cut to size - 1 bytes.
    {"size", "[S]\nk=0123456789\n", "S", "k", "d", 5, "0123"},
    {"size", "[S]\nk=abc\n", "S", "k", "d", 1, ""},
    {"size", "[S]\n", "S", "k", "default", 4, "def"},
    // Bytes are kept as they are.
    {"bytes", "[S]\nk=\xe9t\xc3\xa9\xff\n", "S", "k", "d", 80, "\xe9t\xc3\xa9\xff"},
    // Lines end at CR, LF or CR LF.
    {"line ends", "[G]\rUnits=Inches\r[S]\rk=v\r", "S", "k", "d", 80, "v"},
    {"line ends", "[G]\rUnits=Inches\r[S]\rk=v\r", "G", "Units", "d", 80, "Inches"},
    {"line ends", "[S]\r\n\rk=v\r\n", "S", "k", "d", 80, "v"},
    {"line ends", "[S]\n\r\nk=v", "S", "k", "d", 80, "v"},
    // A leading UTF-8 byte-order mark is no part of the first line.
    {"byte-order mark", "\xEF\xBB\xBF[Settings]\nVersion=201\n", "Settings", "Version", "d", 80, "201"},
    {"byte-order mark", "\xEF\xBB\xBFk=1\n[S]\nk=2\n", "S", "k", "d", 80, "2"},
    {"byte-order mark", "[S]\n\xEF\xBB\xBFk=1\n", "S", "\xEF\xBB\xBFk", "d", 80, "1"},  // only the first
};

TEST(ProfileRules, StringReads) {
  for (const ReadCase& c : kReads) {
    IniText ini(c.text);
    EXPECT_EQ(ini.get_string(c.section, c.key, c.def, c.size), c.want)
        << c.rule << ": [" << c.section << "] " << c.key << " in\n" << c.text;
  }
}

// --- integer reads ---------------------------------------------------------------------------
struct IntCase {
  const char* rule;
  const char* value;  // null: key missing
  int def;
  int want;
};

// A missing or empty value gives the default, but text without leading digits gives 0. Reading
// stops at the first character that does not fit, so 3.9 gives 3. 4294967297 is 2 to the 32nd plus
// 1 and wraps to 1 in 32 bits.
const IntCase kInts[] = {
    {"missing", nullptr, 7, 7},
    {"empty", "", 7, 7},
    {"empty", "\"\"", 7, 7},
    {"decimal", "42", 7, 42},
    {"decimal", "-17", 7, -17},
    {"decimal", "+5", 7, 5},
    {"stop", "1    ; 1=Carbide, 2=HSS", 7, 1},
    {"stop", "12abc", 7, 12},
    {"stop", "3.9", 7, 3},
    {"no digits", "abc", 7, 0},
    {"no digits", "-", 7, 0},
    {"no digits", "- 5", 7, 0},
    {"hex", "0x1F", 7, 31},
    {"hex", "0xg", 7, 0},
    {"wrap", "4294967297", 7, 1},
    {"quotes", "\"12\"", 7, 12},
};

TEST(ProfileRules, IntegerReads) {
  for (const IntCase& c : kInts) {
    std::string text = "[S]\n";
    // A null value leaves out the line for the key, which differs from an empty value after the
    // '='.
    if (c.value) text += std::string("k=") + c.value + "\n";
    IniText ini(text);
    // Asked for as "s" and "K" while the text has "S" and "k", so the rows depend on names
    // matching without regard to case.
    EXPECT_EQ(ini.get_int("s", "K", c.def), c.want) << c.rule << ": " << (c.value ? c.value : "(missing)");
  }
}

// --- writes -----------------------------------------------------------------------------------
enum Op { SET, DEL_KEY, DEL_SECTION };
struct WriteCase {
  const char* rule;
  const char* before;
  Op op;
  const char* section;
  // Null when a whole section is deleted; value is null for both kinds of deletion.
  const char* key;
  const char* value;
  const char* after;
};

// A replaced line is written anew as name, '=' and value: "  Key = old ; c" becomes "Key=new",
// with the file's spelling of the name and without the old remark. A new key goes before the blank
// line that ends its section, and added lines use the line ending of the file. Deletion reaches
// further than reading: it removes repeated keys and takes in later sections of the same name,
// which a read never searches.
const WriteCase kWrites[] = {
    {"create", "", SET, "S", "k", "v", "[S]\nk=v\n"},
    {"create section at end", "; top\n[A]\na=1\n", SET, "B", "b", "2", "; top\n[A]\na=1\n\n[B]\nb=2\n"},
    {"create section at end", "[A]\na=1", SET, "B", "b", "2", "[A]\na=1\n\n[B]\nb=2\n"},
    {"create section at end", "[A]\na=1\n\n", SET, "B", "b", "2", "[A]\na=1\n\n[B]\nb=2\n"},
    {"replace in place", "[A]\n  Key = old ; c\nz=1\n", SET, "a", "KEY", "new", "[A]\nKey=new\nz=1\n"},
    {"replace in place", "[A]\r\nk=1\r\nj=2\r\n", SET, "A", "k", "3", "[A]\r\nk=3\r\nj=2\r\n"},
    {"append key to its section", "[A]\na=1\n\n[B]\nb=2\n", SET, "A", "n", "x", "[A]\na=1\nn=x\n\n[B]\nb=2\n"},
    {"append key to its section", "[A]\n[B]\n", SET, "A", "n", "x", "[A]\nn=x\n[B]\n"},
    {"append key to its section", "[A]\na=1", SET, "A", "n", "x", "[A]\na=1\nn=x\n"},
    {"append key to its section", "[A]\r\na=1\r\n", SET, "A", "n", "x", "[A]\r\na=1\r\nn=x\r\n"},
    {"CR-only line ends", "[A]\ra=1\r[B]\rb=2\r", SET, "A", "n", "x", "[A]\ra=1\rn=x\r[B]\rb=2\r"},
    {"CR-only line ends", "[A]\ra=1\r", SET, "A", "a", "2", "[A]\ra=2\r"},
    {"CR-only line ends", "[A]\ra=1\r", SET, "B", "b", "2", "[A]\ra=1\r\r[B]\rb=2\r"},
    {"CR-only line ends", "[A]\ra=1\r[B]\rb=2\r", DEL_SECTION, "A", nullptr, nullptr, "[B]\rb=2\r"},
    {"keep other lines", "junk\x01\n[A]\n; note\n\xff\xfe=?\na=1\n[B]\nb\n", SET, "A", "a", "2",
     "junk\x01\n[A]\n; note\n\xff\xfe=?\na=2\n[B]\nb\n"},
    {"strip CR LF", "", SET, "S", "sTime", "Thu Jan  1 00:00:00 1970\n", "[S]\nsTime=Thu Jan  1 00:00:00 1970\n"},
    {"strip CR LF", "", SET, "S", "k", "a\r\nb", "[S]\nk=ab\n"},
    {"bytes", "", SET, "S", "k", "\xe9\xff", "[S]\nk=\xe9\xff\n"},
    {"delete key", "[A]\nk=1\nj=2\nK=3\n[a]\nk=4\n[B]\nk=5\n", DEL_KEY, "A", "k", nullptr, "[A]\nj=2\n[a]\n[B]\nk=5\n"},
    {"delete key", "[A]\nj=2\n", DEL_KEY, "A", "k", nullptr, "[A]\nj=2\n"},
    {"delete section", "[A]\na=1\n; c\n[B]\nb=2\n[a]\nx=1\n", DEL_SECTION, "A", nullptr, nullptr, "[B]\nb=2\n"},
    {"delete section", "[A]\na=1\n", DEL_SECTION, "Z", nullptr, nullptr, "[A]\na=1\n"},
    {"byte-order mark kept", "\xEF\xBB\xBF[A]\na=1\n", SET, "A", "a", "2", "\xEF\xBB\xBF[A]\na=2\n"},
    {"byte-order mark kept", "\xEF\xBB\xBF[A]\na=1\n[B]\n", DEL_SECTION, "A", nullptr, nullptr, "\xEF\xBB\xBF[B]\n"},
    {"byte-order mark kept", "\xEF\xBB\xBF", SET, "A", "a", "1", "\xEF\xBB\xBF[A]\na=1\n"},
};

TEST(ProfileRules, Writes) {
  for (const WriteCase& c : kWrites) {
    IniText ini(c.before);
    switch (c.op) {
      case SET:
        // Setting reports whether the names were accepted. The deletions are judged by the
        // resulting text alone, where a name that is not found changes nothing.
        EXPECT_TRUE(ini.set(c.section, c.key, c.value)) << c.rule;
        break;
      case DEL_KEY:
        ini.remove_key(c.section, c.key);
        break;
      case DEL_SECTION:
        ini.remove_section(c.section);
        break;
    }
    EXPECT_EQ(ini.text(), c.after) << c.rule << ", before:\n" << c.before;
  }
}

TEST(ProfileRules, WrittenValuesReadBackAndBadNamesAreRefused) {
  IniText ini;
  EXPECT_TRUE(ini.set_int("Settings", "Version", 200));
  EXPECT_TRUE(ini.set_int("Settings", "Neg", -3));
  EXPECT_EQ(ini.get_int("settings", "version", 0), 200);
  EXPECT_EQ(ini.get_int("Settings", "Neg", 0), -3);
  const std::string before = ini.text();
  // These names could not be read back as written: a '=' would end the key early, and a line break
  // would add lines, here even a [T] section. They are refused, whereas line breaks in a value are
  // just dropped, as the rows of kWrites show.
  EXPECT_FALSE(ini.set("", "k", "v"));
  EXPECT_FALSE(ini.set("S", "", "v"));
  EXPECT_FALSE(ini.set("S", "a=b", "v"));
  EXPECT_FALSE(ini.set("S\n[T]", "k", "v"));
  EXPECT_FALSE(ini.set("S", "k\nx", "v"));
  EXPECT_EQ(ini.text(), before);
}

TEST(ProfileRules, SectionNamesInFileOrderOnce) {
  // "[ tool_3 ]" repeats Tool_3 once blanks and case are set aside, so it is not listed again.
  // "[bad" has no closing bracket and is no header.
  IniText ini("[General]\n[Tool_3]\n[ tool_3 ]\nx\n[Tool_1]\n[bad\n");
  EXPECT_EQ(ini.section_names(), (std::vector<std::string>{"General", "Tool_3", "Tool_1"}));
  EXPECT_TRUE(ini.has_section("TOOL_1"));
  EXPECT_FALSE(ini.has_section("bad"));
}

TEST(ProfileRules, LongLinesAndJunkParse) {
  // 3 MiB, that is 3145728 characters, on one line.
  std::string big(3u << 20, 'x');
  using namespace std::string_literals;
  // The s suffix makes these std::string literals with their full length; as plain C strings they
  // would end at the first zero byte.
  const std::string text = "[S]\nk="s + big + "\n\0\0\x01[\n=\n[]\n]\n\0=\0\n[S]\nj=1\n\0"s;
  IniText ini(text);
  // "[]" counts as a section whose name is empty, and the later [S] is not listed twice.
  EXPECT_EQ(ini.section_names(), (std::vector<std::string>{"S", ""}));
  // 0x400000 is 4 MiB, enough for the whole value. The size of 11 below leaves ten characters.
  EXPECT_EQ(ini.get_string("S", "k", "", 0x400000), big);
  EXPECT_EQ(ini.get_string("S", "k", "", 11), "xxxxxxxxxx");
  EXPECT_EQ(ini.get_int("S", "j", 5), 5);  // a second [S] is never searched
}

// --- the file-bound profile ----------------------------------------------------------------------
class ProfileFile : public ::testing::Test {
 protected:
  // Only the folder is created. The INI file itself does not exist until a test or a Profile
  // writes it.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("mc_profile_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "Dorv.ini").string();
  }
  void TearDown() override {
    // A test that takes write access from the folder may end before it gives it back, and the
    // removal would then fail.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  std::string slurp() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Goes round Profile, as another program would. The stream is a temporary, so the file is closed
  // and its bytes are handed over by the end of the statement.
  void put(const std::string& text) const { std::ofstream(path_, std::ios::binary) << text; }
  fs::path dir_;
  std::string path_;
};

TEST_F(ProfileFile, EveryReadSeesTheLastWrite) {
  Profile a(path_), b(path_);
  // A file that does not exist is not readable, yet reads give their defaults and the first write
  // creates it.
  EXPECT_FALSE(a.readable());
  EXPECT_EQ(b.get_int("Settings", "Version", 0), 0);
  ASSERT_TRUE(a.write_int("Settings", "Version", 200));
  EXPECT_EQ(b.get_int("Settings", "Version", 0), 200);
  // Many quick writes of equal size through the other instance: each one is seen.
  for (int i = 0; i < 50; ++i) {
    // The values run from 100 to 109 and keep the same length: i = 12 writes 102. Neither the file
    // size nor a coarse time stamp would reliably show the change, so a cache relying on these
    // could return an old value.
    ASSERT_TRUE(b.write_int("Settings", "Version", 100 + i % 10));
    ASSERT_EQ(a.get_int("Settings", "Version", 0), 100 + i % 10) << i;
  }
  put("[Settings]\nVersion=7\n");  // changed behind both instances' backs
  EXPECT_EQ(a.get_int("Settings", "Version", 0), 7);
  ASSERT_TRUE(a.delete_key("settings", "VERSION"));
  EXPECT_EQ(b.get_string("Settings", "Version", "gone"), "gone");
  // Removing the last key leaves the header in place; removing the section takes that away as
  // well.
  EXPECT_EQ(slurp(), "[Settings]\n");
  ASSERT_TRUE(b.delete_section("Settings"));
  EXPECT_EQ(slurp(), "");
}

TEST_F(ProfileFile, WritesKeepOtherBytesAndReplaceWholeFiles) {
  // A mix of CR LF line ends, blanks around '=' and bytes that are not valid UTF-8. Only the
  // StockColor line may differ after the write.
  const std::string before = "; hand note \xe9\r\n[Colors]\r\nStockColor = 3 \r\n\r\n[Other]\r\nx=\xff\r\n";
  put(before);
  ::chmod(path_.c_str(), 0640);
  Profile p(path_);
  ASSERT_TRUE(p.write_int("Colors", "StockColor", 4));
  EXPECT_EQ(slurp(), "; hand note \xe9\r\n[Colors]\r\nStockColor=4\r\n\r\n[Other]\r\nx=\xff\r\n");
  struct stat sb;
  ASSERT_EQ(::stat(path_.c_str(), &sb), 0);
  // The permissions set above must survive the write.
  EXPECT_EQ(sb.st_mode & 07777, 0640u);
  // Same value again: the file is not rewritten.
  const ino_t ino = sb.st_ino;
  ASSERT_TRUE(p.write_string("colors", "stockcolor", "4"));
  ASSERT_EQ(::stat(path_.c_str(), &sb), 0);
  // The same inode number means that no new file was put in the old one's place. The names were
  // given in lower case, so the comparison that avoids the write also ignores case.
  EXPECT_EQ(sb.st_ino, ino);
  // A folder that cannot take the temporary file: the write fails, the file stays.
  if (::geteuid() != 0) {
    // Without write access to the folder no entry can be added to it. Root is not bound by these
    // bits, hence the check of the user id.
    fs::permissions(dir_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_FALSE(p.write_int("Colors", "StockColor", 5));
    EXPECT_FALSE(p.error().empty());
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(p.get_int("Colors", "StockColor", 0), 4);
  }
  // Counts the entries of the folder: just the INI file should be there.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 1);  // no temporary left
}

TEST_F(ProfileFile, UnreadableFilesGiveDefaultsAndAreNeverWritten) {
  // Larger than the cap: read as empty, not written.
  {
    std::ofstream out(path_, std::ios::binary);
    out << "[S]\nk=1\n";
    std::string chunk(1 << 20, 'z');
    // The shift turns the cap into whole MiB, and <= adds one chunk more, so the file is larger
    // than the cap for any value of it.
    for (size_t i = 0; i <= platform::kProfileMaxBytes >> 20; ++i) out << chunk;
  }
  const auto size = fs::file_size(path_);
  Profile p(path_);
  EXPECT_FALSE(p.readable());
  // The text starts with a valid k=1, but the default 9 is returned: a file over the cap is not
  // read in part.
  EXPECT_EQ(p.get_int("S", "k", 9), 9);
  EXPECT_FALSE(p.write_int("S", "k", 2));
  // The same size shows that the refused write neither cut nor replaced the file.
  EXPECT_EQ(fs::file_size(path_), size);
  // A folder in the file's place.
  fs::remove(path_);
  fs::create_directory(path_);
  // The same Profile object is used while the path changes from file to folder to FIFO, so it has
  // to judge the path anew on each call.
  EXPECT_FALSE(p.readable());
  EXPECT_EQ(p.get_string("S", "k", "d"), "d");
  EXPECT_FALSE(p.write_string("S", "k", "v"));
  // A FIFO in the file's place: no wait for a writer, never written.
  fs::remove(path_);
  // Opening a FIFO for reading normally waits until a writer appears, so a plain open would hang
  // the test here.
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  EXPECT_FALSE(p.readable());
  EXPECT_EQ(p.get_int("S", "k", 4), 4);
  EXPECT_FALSE(p.write_int("S", "k", 2));
  EXPECT_NE(p.error().find("not a regular file"), std::string::npos) << p.error();
  // Still a FIFO, so the refused write did not put a regular file over it.
  EXPECT_TRUE(fs::is_fifo(path_));
  // A missing folder: nothing to read, nothing written.
  Profile q((dir_ / "none" / "x.ini").string());
  EXPECT_EQ(q.get_int("S", "k", 3), 3);
  // Writing does not create the missing folder "none"; the caller has to make it first.
  EXPECT_FALSE(q.write_int("S", "k", 1));
}

}  // namespace
