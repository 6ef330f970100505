/*
 * Exercises the tool and material libraries, which are INI-like text files read into fixed-size
 * tables and written back. Most tests feed text to the in-memory readers; the LibraryFiles tests
 * go through real files in a scratch folder, where a write merges the table with what the file
 * already holds. Tables and counts are first filled with marker values, so a test can tell a slot
 * the reader wrote from one it left alone. The last test holds the shipped data files to the same
 * reader and writer.
 */
#include "document/libraries.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Default table sizes. The tool table is indexed by slot, not by tool number, so number 120 can
// sit in a table of 50.
constexpr int kTools = 50;
constexpr int kMaterials = 40;

std::string slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Leaves out the notice and the list of tools past the capacity; tests that need those call
// toollib_read_mem or toollib_read themselves.
int read_tools(const std::string& text, TOOL_REC* table, int metric, int* count, int capacity = kTools) {
  return toollib_read_mem(table, capacity, nullptr, text.data(), text.size(), metric, count);
}

int read_materials(const std::string& text, MATERIAL_REC* table, int metric, int* count, int capacity = kMaterials) {
  return matlib_read_mem(table, capacity, nullptr, text.data(), text.size(), metric, count);
}

// A table whose every slot reads "stale", to see what a reader touches.
template <class T, size_t N>
void fill_stale(T (&table)[N]) {
  // Fills the numeric fields with a non-zero pattern as well, so a default that the reader fails
  // to store does not pass for a zero. The text is then set separately, because the pattern alone
  // has no terminator and could not be compared as a string.
  std::memset(table, 0x5a, sizeof table);
  for (T& t : table) {
    // The two records name their text field differently, so the branch has to be settled at
    // compile time; an ordinary if would not compile for either type.
    if constexpr (std::is_same_v<T, TOOL_REC>)
      std::strcpy(t.description, "stale");
    else
      std::strcpy(t.material_name, "stale");
  }
}

// One spelling of the units line and the system it must select.
struct UnitCase {
  const char* general;  // the [General] section text, null: none
  int metric;           // what the file counts as
};

// A value counts as metric when it starts with "mill" in either case, with quotes and spaces
// around it tolerated: "millx" is metric, while "mm" and "Mil" are not. Everything else, including
// a missing key or a missing section, counts as inches.
TEST(Libraries, UnitsRule) {
  const UnitCase cases[] = {
      {"Units=Millimeters", 1}, {"Units=MILLIMETRES", 1}, {"units = millx", 1}, {"Units=\"Millimeters\"", 1},
      {"Units=mm", 0},          {"Units=Inches", 0},      {"Units=", 0},        {"Other=Millimeters", 0},
      {nullptr, 0},             {"Units= Mil", 0},
  };
  for (const UnitCase& c : cases) {
    std::string text = c.general ? std::string("[General]\n") + c.general + "\n" : std::string();
    // One text holds a tool and a material section, so both readers get the same bytes and each
    // has to pass over the other's section.
    text += "[Tool_1]\nDiam=1\nDisc=t\n[Material_0]\nAdvancePerTooth=1\n";
    for (int metric : {0, 1}) {
      TOOL_REC tools[kTools];
      MATERIAL_REC mats[kMaterials];
      fill_stale(tools);
      fill_stale(mats);
      // A count of -7 cannot come from a read, so finding it afterwards proves that the refused
      // read did not store a count.
      int tc = -7, mc = -7;
      // A reader asked for the other system must refuse the whole text rather than convert it. For
      // "Units=mm", which counts as inches, metric 0 gives LIB_OK and metric 1 gives LIB_UNITS.
      const int want = metric == c.metric ? LIB_OK : LIB_UNITS;
      EXPECT_EQ(read_tools(text, tools, metric, &tc), want) << text << metric;
      EXPECT_EQ(read_materials(text, mats, metric, &mc), want) << text << metric;
      if (want == LIB_UNITS) {  // nothing read
        EXPECT_EQ(tc, -7);
        EXPECT_EQ(mc, -7);
        EXPECT_STREQ(tools[0].description, "stale");
        EXPECT_STREQ(mats[0].material_name, "stale");
      } else {
        EXPECT_EQ(tc, 1);
        EXPECT_EQ(mc, 1);
      }
    }
  }
}

// The sections stand in the order 7, 0, 1, 2, 3, 120, 50. Tools 1 and 2 have no diameter and drop
// out, and the other five land in slots 0 to 4 sorted by number, not by place in the file.
TEST(Libraries, ToolSlotsFilledWithoutGapsInAscendingNumber) {
  const std::string text =
      "[General]\nUnits=Inches\n"
      "[Tool_7]\nDisc=seven\nDiam=0.5\nMaterial=1    ; 1=Carbide, 2=HSS\nTeeth=4\nOffset=17\n"
      "[Tool_0]\nDisc=zero\nDiam=.125\n"
      "[Tool_1]\nDisc=no diameter\n"
      "[Tool_2]\nDisc=empty diameter\nDiam=\n"
      "[Tool_3]\nDisc=three\nDiam=0.25\nMaterial=\nTeeth=3\n"
      "[TOOL_120]\nDisc=beyond fifty\nDiam=1.5\n"
      "[Tool_50]\nDisc=fifty\nDiam=0.75\n";
  TOOL_REC t[kTools];
  fill_stale(t);
  int count = 0;
  ASSERT_EQ(read_tools(text, t, 0, &count), LIB_OK);
  ASSERT_EQ(count, 5);
  // Expected rows in slot order. Tool 0 gives only a name and a diameter, so its row shows the
  // defaults: material 2, two teeth, offset 0. Tool 3's empty Material key takes the default too,
  // and tool 7's material is 1 because the text after the semicolon is not part of the value.
  const struct {
    short number;
    double diam;
    short material, teeth, offset;
    const char* desc;
  } want[] = {{0, 0.125, 2, 2, 0, "zero"},   {3, 0.25, 2, 3, 0, "three"},  {7, 0.5, 1, 4, 17, "seven"},
              {50, 0.75, 2, 2, 0, "fifty"}, {120, 1.5, 2, 2, 0, "beyond fifty"}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t[i].tool_number, want[i].number);
    EXPECT_EQ(t[i].diameter, want[i].diam);
    EXPECT_EQ(t[i].tool_material, want[i].material);
    EXPECT_EQ(t[i].teeth, want[i].teeth);
    EXPECT_EQ(t[i].offset_number, want[i].offset);
    EXPECT_STREQ(t[i].description, want[i].desc);
  }
  // The tool reader blanks the description of each slot past the count. The material reader
  // differs: it leaves those slots as they were.
  for (int i = count; i < kTools; ++i) EXPECT_STREQ(t[i].description, "") << i;

  // A smaller table takes the lowest numbers.
  TOOL_REC small[3];
  fill_stale(small);
  // With three slots for tools 0, 3, 7, 50 and 120, the reader sorts before it cuts, so 7 is the
  // last one in, although it comes first in the file.
  ASSERT_EQ(read_tools(text, small, 0, &count, 3), LIB_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(small[2].tool_number, 7);
}

// Reads of the same bytes again (a unit switch reads the same files back and forth) fill a
// stale table exactly as the first read did; other bytes of the same length, another table
// size or other units are read afresh.
TEST(Libraries, RepeatedReadsMatchTheFirst) {
  const std::string a = "[General]\nUnits=Inches\n[Tool_4]\nDisc=four\nDiam=0.5\n[Tool_2]\nDisc=two\nDiam=0.25\n"
                        "[Material_0]\nMaterial=Oak\nAdvancePerTooth=0.004\nCarbide=900\n";
  std::string b = a;
  // Changing one letter in each name keeps the length equal, so a reader that recognised repeated
  // text by its size alone would return the wrong names here.
  b[b.find("four")] = 'F';
  b[b.find("Oak")] = 'E';
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // Going a, b, a and repeating that three times covers both a change of text and a return to
    // text read earlier.
    for (const std::string* text : {&a, static_cast<const std::string*>(&b), &a}) {
      TOOL_REC t[kTools];
      MATERIAL_REC m[kMaterials];
      fill_stale(t);
      fill_stale(m);
      int tc = -7, mc = -7;
      ASSERT_EQ(read_tools(*text, t, 0, &tc), LIB_OK);
      ASSERT_EQ(read_materials(*text, m, 0, &mc), LIB_OK);
      EXPECT_EQ(tc, 2);
      EXPECT_EQ(t[0].tool_number, 2);
      EXPECT_STREQ(t[1].description, text == &a ? "four" : "Four");
      // The text has no Teeth key, so 2 is the default, and it has to replace the stale pattern on
      // repeated reads as well.
      EXPECT_EQ(t[1].teeth, 2);
      for (int i = tc; i < kTools; ++i) EXPECT_STREQ(t[i].description, "") << i;
      EXPECT_EQ(mc, 1);
      EXPECT_STREQ(m[0].material_name, text == &a ? "Oak" : "Eak");
      EXPECT_EQ(m[0].hss_speed, 0);
      // Slot 1 lies past the material count and must stay stale even when the same bytes were read
      // before.
      EXPECT_STREQ(m[1].material_name, "stale");
      // A single slot gets tool 2, the lowest number, although Tool_4 comes first in the text. A
      // result remembered from the 50-slot read must not be reused for this table size.
      TOOL_REC one[1];
      fill_stale(one);
      ASSERT_EQ(read_tools(*text, one, 0, &tc, 1), LIB_OK);
      EXPECT_EQ(tc, 1);
      EXPECT_STREQ(one[0].description, "two");
      EXPECT_EQ(read_tools(*text, t, 1, &tc), LIB_UNITS);
      // The refused metric read leaves the count at 1 from the one-slot read just before it.
      EXPECT_EQ(tc, 1);
    }
    // The notice of a tool left out comes with every read.
    const std::string bad = a + "[Tool_9]\nDisc=flat\nDiam=0\n";
    TOOL_REC t[kTools];
    int tc = 0;
    // Starts with old text so that the reads must replace the notice, not append to it.
    std::string notice = "old";
    ASSERT_EQ(toollib_read_mem(t, kTools, nullptr, bad.data(), bad.size(), 0, &tc, &notice), LIB_OK);
    EXPECT_EQ(tc, 2);
    EXPECT_NE(notice.find("Tool_9"), std::string::npos) << notice;
    // A read with nothing to report has to empty the notice, otherwise the message about Tool_9
    // would outlive the text that caused it.
    ASSERT_EQ(toollib_read_mem(t, kTools, nullptr, a.data(), a.size(), 0, &tc, &notice), LIB_OK);
    EXPECT_EQ(notice, "");
  }
}

// Section numbers must be written plainly: no leading zero, sign, letters or empty number, and at
// most 32767, the largest value of a 16-bit short. So 32768 is ignored and 32767 is read.
TEST(Libraries, ToolSectionNamesThatAreNotWrittenNumbersAreIgnored) {
  const std::string text =
      "[General]\nUnits=Inches\n"
      "[Tool_05]\nDiam=1\n[Tool_-1]\nDiam=1\n[Tool_x]\nDiam=1\n[Tool_]\nDiam=1\n[Tool_32768]\nDiam=1\n"
      "[Tool_99999999999999999999]\nDiam=1\n[Tool_5 ]\nDisc=first\nDiam=2\n[tool_5]\nDisc=second\nDiam=3\n"
      "[Tool_32767]\nDisc=last\nDiam=4\n";
  TOOL_REC t[kTools];
  int count = 0;
  ASSERT_EQ(read_tools(text, t, 0, &count), LIB_OK);
  ASSERT_EQ(count, 2);
  // A space before the bracket is tolerated, so "[Tool_5 ]" and "[tool_5]" name the same tool. The
  // first section wins: the description is "first", and the later one does not add a second slot.
  EXPECT_EQ(t[0].tool_number, 5);
  EXPECT_STREQ(t[0].description, "first");
  EXPECT_EQ(t[1].tool_number, 32767);
}

// One set of damaged keys and the record that must come out. The diameter and the three numbers
// after it are compared only when read is true.
struct FieldCase {
  const char* lines;  // Tool_1's keys besides Disc
  bool read;          // the section gives a tool
  double diam;
  short material, teeth, offset;
  bool notice;  // left out with a notice
};

// A diameter that is no usable number, such as "abc", "1e999" or "nan", drops the section
// silently, while a number that is zero or negative drops it with a notice. Trailing text is
// ignored, so "0.5mm" reads as 0.5. Whole numbers are decimal and stop at the first other
// character: "0x10" gives 0. A value that does not fit a short, such as 40000, falls back to the
// default, and so does a material like -3 or 0.
TEST(Libraries, DamagedToolValues) {
  const FieldCase cases[] = {
      {"Diam=abc", false, 0, 0, 0, 0, false},
      {"Diam=-", false, 0, 0, 0, 0, false},
      {"Diam=1e999", false, 0, 0, 0, 0, false},
      {"Diam= 0.5mm", true, 0.5, 2, 2, 0, false},
      {"Diam=2.e-003", true, 0.002, 2, 2, 0, false},
      {"Diam=1\nMaterial=carbide\nTeeth=four\nOffset=;", true, 1, 2, 2, 0, false},
      {"Diam=1\nMaterial=-3\nTeeth=0\nOffset=-1", true, 1, 2, 0, -1, false},
      {"Diam=1\nMaterial=1\nTeeth=+7", true, 1, 1, 7, 0, false},
      {"Diam=1\nTeeth=40000\nOffset=99999999999999", true, 1, 2, 2, 0, false},
      {"Diam=1\nTeeth=4294967298\nOffset=0x10", true, 1, 2, 2, 0, false},
      {"Diam=1\nMaterial=0x1\nTeeth=0x10", true, 1, 2, 0, 0, false},
      {"Diam=-5", false, 0, 0, 0, 0, true},
      {"Diam=-0", false, 0, 0, 0, 0, true},
      {"Diam=0", false, 0, 0, 0, 0, true},
      {"Diam=nan", false, 0, 0, 0, 0, false},
  };
  for (const FieldCase& c : cases) {
    std::string text = std::string("[General]\nUnits=Inches\n[Tool_1]\nDisc=d\n") + c.lines + "\n";
    TOOL_REC t[kTools];
    // Starting at -1 shows that a read which finds no tools still stores a count of 0.
    int count = -1;
    std::string notice = "stale";
    ASSERT_EQ(toollib_read_mem(t, kTools, nullptr, text.data(), text.size(), 0, &count, &notice), LIB_OK) << c.lines;
    ASSERT_EQ(count, c.read ? 1 : 0) << c.lines;
    // Searching backwards from position 0 can only match at the very start, so this tests that the
    // notice begins with the section name and the reason. Other wording would count as no notice.
    EXPECT_EQ(notice.rfind("Tool_1: the diameter", 0) == 0, c.notice) << c.lines << ": " << notice;
    // With no tool read, slot 0 holds nothing to compare.
    if (!c.read) continue;
    EXPECT_EQ(t[0].diameter, c.diam) << c.lines;
    EXPECT_EQ(t[0].tool_material, c.material) << c.lines;
    EXPECT_EQ(t[0].teeth, c.teeth) << c.lines;
    EXPECT_EQ(t[0].offset_number, c.offset) << c.lines;
  }
}

// Sections 0, 4 and 39 have a usable advance and fill slots 0, 1 and 2; those with a missing,
// empty or unreadable one leave no gap. Section numbers run from 0, so with 40 slots 39 is the
// last one read and Material_40 is ignored.
TEST(Libraries, MaterialSlotsSkipSectionsWithoutAdvance) {
  const std::string text =
      "[General]\nUnits=Millimeters\n"
      "[Material_0]\nMaterial=Aluminium\nAdvancePerTooth=0.08\nCarbide=300.\nHighSpeedSteel=90\n"
      "[Material_1]\nMaterial=no advance\nCarbide=1\n"
      "[Material_2]\nMaterial=empty advance\nAdvancePerTooth=\n"
      "[Material_3]\nMaterial=junk advance\nAdvancePerTooth=fast\n"
      "[Material_4]\nMaterial=Brass\nAdvancePerTooth=7.e-002\nCarbide=x\n"
      "[Material_39]\nMaterial=last slot\nAdvancePerTooth=1\n"
      "[Material_40]\nMaterial=beyond\nAdvancePerTooth=1\n";
  MATERIAL_REC m[kMaterials];
  fill_stale(m);
  int count = 0;
  ASSERT_EQ(read_materials(text, m, 1, &count), LIB_OK);
  ASSERT_EQ(count, 3);
  EXPECT_STREQ(m[0].material_name, "Aluminium");
  EXPECT_EQ(m[0].advance_per_tooth, 0.08);
  EXPECT_EQ(m[0].carbide_speed, 300);
  EXPECT_EQ(m[0].hss_speed, 90);
  EXPECT_STREQ(m[1].material_name, "Brass");
  // The text says "7.e-002", with a bare point and a three-digit exponent, which is the form the
  // material writer itself produces.
  EXPECT_EQ(m[1].advance_per_tooth, 0.07);
  // An unreadable speed and a missing one both become 0; only the advance decides whether the
  // section counts.
  EXPECT_EQ(m[1].carbide_speed, 0);
  EXPECT_EQ(m[1].hss_speed, 0);
  EXPECT_STREQ(m[2].material_name, "last slot");
  EXPECT_STREQ(m[3].material_name, "stale");  // slots after the count are left alone
}

// Builds a record from zeroed memory. Copying at most one byte less than the field leaves its last
// byte zero, so a name that is too long is cut but still terminated.
TOOL_REC tool(short number, double diam, short material, short teeth, short offset, const char* desc) {
  TOOL_REC t{};
  t.tool_number = number;
  t.diameter = diam;
  t.tool_material = material;
  t.teeth = teeth;
  t.offset_number = offset;
  std::strncpy(t.description, desc, sizeof t.description - 1);
  return t;
}

// Same rule as tool(): zeroed first, so a long name stays terminated.
MATERIAL_REC material(const char* name, double adv, double carbide, double hss) {
  MATERIAL_REC m{};
  std::strncpy(m.material_name, name, sizeof m.material_name - 1);
  m.advance_per_tooth = adv;
  m.carbide_speed = carbide;
  m.hss_speed = hss;
  return m;
}

// Pins the written text byte for byte. Tools are written under their own number, and the slot
// numbered -1 and the blank one numbered 3 are skipped. Materials are written under their slot
// index, and even a blank one gets a section, since leaving it out would shift the numbers after
// it.
TEST(Libraries, WrittenText) {
  const TOOL_REC tools[] = {tool(1, 0.25, TOOL_HSS, 2, 1, "1/4 end mill"), tool(-1, 1, 1, 1, 1, "unused slot"),
                            tool(3, 0, 1, 1, 1, ""), tool(60, 12.7, TOOL_CARBIDE, 4, 60, "  half  inch  ")};
  // Spaces inside and around a description are written as they stand. One blank line separates
  // sections, and none follows the last.
  EXPECT_EQ(toollib_text(tools, 4, nullptr, 0),
            "[General]\nUnits=Inches\n\n"
            "[Tool_1]\nDisc=1/4 end mill\nDiam=0.25\nMaterial=2    ; 1=Carbide, 2=HSS\nTeeth=2\nOffset=1\n\n"
            "[Tool_60]\nDisc=  half  inch  \nDiam=12.7\nMaterial=1    ; 1=Carbide, 2=HSS\nTeeth=4\nOffset=60\n");
  const MATERIAL_REC mats[] = {material("6061", 0.003, 1000, 250.5), material("", 0, 0, 0)};
  // Material numbers have their own format: a whole number keeps its point, as in "1000.", and a
  // small one gets a three-digit exponent, so 0.003 becomes "3.e-003". Tool diameters are written
  // plainly, as in 12.7.
  EXPECT_EQ(matlib_text(mats, 2, nullptr, 1),
            "[General]\nUnits=Millimeters\n\n"
            "[Material_0]\nMaterial=6061\nAdvancePerTooth=3.e-003\nCarbide=1000.\nHighSpeedSteel=250.5\n\n"
            "[Material_1]\nMaterial=\nAdvancePerTooth=0.\nCarbide=0.\nHighSpeedSteel=0.\n");
}

// Gives each test an empty folder of its own. The process id and the test name are both part of
// the folder name, so test processes running side by side do not share files.
class LibraryFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = (fs::temp_directory_path() / ("mc_lib_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name()))
               .string();
    // An earlier run that stopped before TearDown may have left a folder of the same name, and its
    // files would be merged into the writes.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

TEST_F(LibraryFiles, WritesReplaceTheWholeFile) {
  const std::string path = dir_ + "/itoollib.dat";
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the library opens it.
  std::ofstream(path) << "[General]\nUnits=Inches\n[Tool_1]\nDiam=1\nDisc=old one\n[Tool_9]\nDiam=9\nDisc=old nine\n"
                         "[Tool_70]\nDiam=7\nDisc=old seventy\n";
  const TOOL_REC tools[] = {tool(2, 0.5, TOOL_HSS, 2, 2, "renumbered")};
  // The table holds only tool 2. Tools 1, 9 and 70 were readable sections of the old file and are
  // missing from the table, so the write has to drop them.
  ASSERT_EQ(toollib_write(tools, 1, nullptr, path.c_str(), 0), LIB_OK);
  TOOL_REC t[kTools];
  int count = 0;
  ASSERT_EQ(toollib_read(t, kTools, nullptr, path.c_str(), 0, &count), LIB_OK);
  ASSERT_EQ(count, 1);  // deleted tools do not come back
  EXPECT_EQ(t[0].tool_number, 2);

  const std::string mpath = dir_ + "/mmatlib.dat";
  const MATERIAL_REC three[] = {material("a", 1, 1, 1), material("b", 2, 2, 2), material("c", 3, 3, 3)};
  ASSERT_EQ(matlib_write(three, 3, nullptr, mpath.c_str(), 1), LIB_OK);
  // Writing one material over three must remove Material_1 and Material_2. If they stayed, the
  // next read would count 3 again.
  ASSERT_EQ(matlib_write(three, 1, nullptr, mpath.c_str(), 1), LIB_OK);
  MATERIAL_REC m[kMaterials];
  ASSERT_EQ(matlib_read(m, kMaterials, nullptr, mpath.c_str(), 1, &count), LIB_OK);
  EXPECT_EQ(count, 1);  // the shrunken list stays shrunken
}

// The order after a write is: text before the first section, then the library's own sections, then
// the foreign ones in their old order. "[tool_9]" belongs to the library in spite of its case and
// goes, while "[Tool_x]" has no number and stays.
TEST_F(LibraryFiles, WritesKeepSectionsTheLibraryDoesNotOwn) {
  const std::string path = dir_ + "/itoollib.dat";
  std::ofstream(path) << "; my tools\n[General]\nUnits=Inches\n[Custom]\nOwner=me\n\n"
                         "[Tool_1]\nDiam=1\nDisc=old one\n[tool_9]\nDiam=9\nDisc=old nine\n[Tool_x]\nNote=kept\n";
  const TOOL_REC tools[] = {tool(2, 0.5, TOOL_HSS, 2, 2, "renumbered")};
  for (int round = 0; round < 2; ++round) {  // a second write keeps the file as it is
    ASSERT_EQ(toollib_write(tools, 1, nullptr, path.c_str(), 0), LIB_OK);
    EXPECT_EQ(slurp(path), "; my tools\n" + toollib_text(tools, 1, nullptr, 0) + "\n[Custom]\nOwner=me\n\n[Tool_x]\nNote=kept\n");
  }
  TOOL_REC t[kTools];
  int count = 0;
  ASSERT_EQ(toollib_read(t, kTools, nullptr, path.c_str(), 0, &count), LIB_OK);
  EXPECT_EQ(count, 1);

  // Text before the first section stays on lines of its own, even without a line end.
  std::ofstream(path) << "[Ge[Gn";
  // The opening text has no closing bracket, so it is not a section. The first write adds the line
  // end it lacks, and the second must not add another.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(toollib_write(tools, 1, nullptr, path.c_str(), 0), LIB_OK);
    EXPECT_EQ(slurp(path), "[Ge[Gn\n" + toollib_text(tools, 1, nullptr, 0));
  }
  // A byte-order mark stays on top; the General section after it is the library's own.
  std::ofstream(path) << "\xEF\xBB\xBF[General]\nUnits=Millimeters\n[Tool_1]\nDiam=1\nDisc=old one\n";
  // If the mark hid the section name behind it, the old General section would be kept next to the
  // new one. The old metric units line is replaced along with the section.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(toollib_write(tools, 1, nullptr, path.c_str(), 0), LIB_OK);
    EXPECT_EQ(slurp(path), "\xEF\xBB\xBF" + toollib_text(tools, 1, nullptr, 0));
  }

  const std::string mpath = dir_ + "/mmatlib.dat";
  // Ownership depends on the library: for materials, Tool_1 is a foreign section and is kept,
  // whereas Material_7 is gone because the table has no such slot. The General section is
  // recognised in lower case too.
  std::ofstream(mpath) << "[general]\nUnits=Millimeters\n[Material_0]\nAdvancePerTooth=1\n[Material_7]\n"
                          "AdvancePerTooth=1\n[Tool_1]\nDiam=1\n";
  const MATERIAL_REC one[] = {material("a", 1, 1, 1)};
  ASSERT_EQ(matlib_write(one, 1, nullptr, mpath.c_str(), 1), LIB_OK);
  EXPECT_EQ(slurp(mpath), matlib_text(one, 1, nullptr, 1) + "\n[Tool_1]\nDiam=1\n");
}

// The tool sections the reader leaves out stay as they were read: unusable diameters,
// numbers it does not read and empty slots. What it takes is the table's: a tool deleted
// there is gone, and a section the table writes replaces one of that name.
TEST_F(LibraryFiles, ToolWritesKeepTheSectionsTheReaderLeavesOut) {
  const std::string path = dir_ + "/itoollib.dat";
  // Three reasons to be kept: Tool_4 has no readable diameter, Tool_5 has a diameter but no
  // description, and 99999 is above the largest tool number.
  const std::string left_out = "[Tool_4]\nDiam=abc\nDisc=typo\n[Tool_5]\nDiam=0.5\n[Tool_99999]\nDiam=1\nDisc=too far\n";
  std::ofstream(path) << "[General]\nUnits=Inches\n[Tool_1]\nDiam=1\nDisc=one\n[Tool_2]\nDiam=0\nDisc=broken\n"
                      << left_out << "[Tool_3]\nDiam=3\nDisc=three\n";
  TOOL_REC t[kTools];
  int count = 0;
  ASSERT_EQ(toollib_read(t, kTools, nullptr, path.c_str(), 0, &count), LIB_OK);
  ASSERT_EQ(count, 3);  // tools 1, 3 and the empty slot 5
  // Tool 3 deleted, tool 1 renumbered to 2.
  const TOOL_REC table[] = {tool(2, 0.25, TOOL_HSS, 2, 0, "two")};
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(toollib_write(table, 1, nullptr, path.c_str(), 0), LIB_OK);
    // Kept sections follow the table's text unchanged, and the second round shows that writing
    // again neither repeats nor moves them.
    EXPECT_EQ(slurp(path), toollib_text(table, 1, nullptr, 0) + "\n" + left_out);
  }
}

// A table too small for the file: the tools it has no slot for are named by the read, the
// same each time, and every write handed their numbers keeps their sections as read, after
// a deletion in the table too. A section the table writes under such a number replaces it.
TEST_F(LibraryFiles, ToolWritesKeepTheToolsPastTheTablesCapacity) {
  const std::string path = dir_ + "/itoollib.dat";
  const std::string past_text = "[Tool_4]\nDiam=4\nDisc=four\nNote=by hand\n[Tool_9]\n Disc = nine \nDiam=9\n";
  std::ofstream(path) << "[General]\nUnits=Inches\n[Tool_1]\nDiam=1\nDisc=one\n[Tool_2]\nDiam=2\nDisc=two\n"
                         "[Tool_3]\nDiam=3\nDisc=three\n"
                      << past_text;
  // Three slots for five tools: 1, 2 and 3 are taken, 4 and 9 are left over.
  TOOL_REC t[3];
  int count = 0;
  std::vector<short> past;
  for (int read = 0; read < 2; ++read) {
    // The 7 must be gone after the read: the list is replaced, not added to.
    past = {7};
    ASSERT_EQ(toollib_read(t, 3, nullptr, path.c_str(), 0, &count, nullptr, &past), LIB_OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(past, (std::vector<short>{4, 9}));
  }
  // Deleting tool 2 frees a slot, yet tool 4 must still count as one the table never held. Only
  // the list of numbers tells the writer that; without it, tools 4 and 9 would look like deleted
  // ones.
  const TOOL_REC table[] = {t[0], t[2]};  // tool 2 deleted
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(toollib_write(table, 2, nullptr, path.c_str(), 0, nullptr, &past), LIB_OK);
    // The kept text includes the Note key and the spaces around " Disc = nine ", so the sections
    // are copied as text and not rebuilt from records.
    EXPECT_EQ(slurp(path), toollib_text(table, 2, nullptr, 0) + "\n" + past_text) << round;
  }
  // Number 9 is still in the list, but the table now writes a tool 9, so the old section gives way
  // and only Tool_4 is carried over.
  const TOOL_REC renumbered[] = {t[0], tool(9, 0.5, TOOL_HSS, 2, 9, "new nine")};
  ASSERT_EQ(toollib_write(renumbered, 2, nullptr, path.c_str(), 0, nullptr, &past), LIB_OK);
  EXPECT_EQ(slurp(path), toollib_text(renumbered, 2, nullptr, 0) + "\n[Tool_4]\nDiam=4\nDisc=four\nNote=by hand\n");
}

// Any line end, and a leading byte-order mark (a millimetre library with one read as inches).
TEST(Libraries, AnyLineEndOrByteOrderMarkReads) {
  const std::pair<const char*, const char*> starts_and_ends[] = {
      {"", "\n"}, {"", "\r\n"}, {"", "\r"}, {"\xEF\xBB\xBF", "\n"}, {"\xEF\xBB\xBF", "\r\n"}};
  for (const auto& [start, eol] : starts_and_ends) {
    // Text with no units line counts as inches, so the inch round would pass even if the mark or
    // the line end hid the General section. The metric round is the one that would then fail.
    for (int metric : {0, 1}) {
      std::string text = std::string(start) + "[General]" + eol + "Units=" + (metric ? "Millimeters" : "Inches") + eol +
                         "[Tool_3]" + eol + "Disc=three" + eol + "Diam=3" + eol + "Teeth=4" + eol +
                         "[Material_0]" + eol + "Material=Oak" + eol + "AdvancePerTooth=0.1" + eol;
      TOOL_REC t[kTools];
      MATERIAL_REC m[kMaterials];
      int tc = 0, mc = 0;
      ASSERT_EQ(read_tools(text, t, metric, &tc), LIB_OK) << metric;
      ASSERT_EQ(read_materials(text, m, metric, &mc), LIB_OK) << metric;
      ASSERT_EQ(tc, 1);
      EXPECT_STREQ(t[0].description, "three");
      EXPECT_EQ(t[0].teeth, 4);
      ASSERT_EQ(mc, 1);
      EXPECT_STREQ(m[0].material_name, "Oak");
    }
  }
}

TEST_F(LibraryFiles, LongNamesSurviveARoundTrip) {
  // 59 characters is the longest name the records keep, with one more byte for the terminator.
  const std::string name59(59, 'N');
  const std::string path = dir_ + "/t.dat", mpath = dir_ + "/m.dat";
  const TOOL_REC tools[] = {tool(4, 0.5, TOOL_HSS, 2, 4, name59.c_str())};
  const MATERIAL_REC mats[] = {material(name59.c_str(), 0.002, 400, 90)};
  ASSERT_EQ(toollib_write(tools, 1, nullptr, path.c_str(), 0), LIB_OK);
  ASSERT_EQ(matlib_write(mats, 1, nullptr, mpath.c_str(), 0), LIB_OK);
  TOOL_REC t[kTools];
  MATERIAL_REC m[kMaterials];
  int tc = 0, mc = 0;
  ASSERT_EQ(toollib_read(t, kTools, nullptr, path.c_str(), 0, &tc), LIB_OK);
  ASSERT_EQ(matlib_read(m, kMaterials, nullptr, mpath.c_str(), 0, &mc), LIB_OK);
  EXPECT_EQ(t[0].description, name59);
  EXPECT_EQ(m[0].material_name, name59);
  // Longer hand-written names are cut to what the records hold.
  std::string text = "[General]\n[Tool_1]\nDiam=1\nDisc=" + std::string(200, 'x') + "\n[Material_0]\nAdvancePerTooth=1\n"
                     "Material=" + std::string(200, 'y') + "\n";
  // The General section here has no units line and so counts as inches, which is why metric is 0.
  // Both 200-character names must come back as 59 characters.
  ASSERT_EQ(read_tools(text, t, 0, &tc), LIB_OK);
  ASSERT_EQ(read_materials(text, m, 0, &mc), LIB_OK);
  EXPECT_EQ(std::string(t[0].description), std::string(59, 'x'));
  EXPECT_EQ(std::string(m[0].material_name), std::string(59, 'y'));
}

// A failed read must change neither the table nor the count, and a failed write must not create or
// replace anything at its path. The cases are a missing file, a folder in place of a file, a null
// path and a parent folder that does not exist.
TEST_F(LibraryFiles, FailuresLeaveTablesAndFilesAlone) {
  TOOL_REC t[kTools];
  MATERIAL_REC m[kMaterials];
  fill_stale(t);
  fill_stale(m);
  int tc = -7, mc = -7;
  EXPECT_EQ(toollib_read(t, kTools, nullptr, (dir_ + "/missing.dat").c_str(), 0, &tc), LIB_UNREADABLE);
  EXPECT_EQ(matlib_read(m, kMaterials, nullptr, dir_.c_str(), 0, &mc), LIB_UNREADABLE);  // a folder
  EXPECT_EQ(toollib_read(t, kTools, nullptr, nullptr, 0, &tc), LIB_UNREADABLE);
  EXPECT_EQ(tc, -7);
  EXPECT_EQ(mc, -7);
  EXPECT_STREQ(t[0].description, "stale");
  EXPECT_STREQ(m[0].material_name, "stale");
  const TOOL_REC one[] = {tool(1, 1, 1, 1, 1, "x")};
  EXPECT_EQ(toollib_write(one, 1, nullptr, (dir_ + "/no/such/folder.dat").c_str(), 0), LIB_UNREADABLE);
  EXPECT_EQ(matlib_write(m, 1, nullptr, dir_.c_str(), 0), LIB_UNREADABLE);
  // The write aimed at the folder itself must not have removed or replaced it.
  EXPECT_TRUE(fs::is_directory(dir_));
}

// The libraries that ship: each reads in its own units only, holds a sensible table and
// is exactly what the writer writes for it.
TEST(ShippedLibraries, ReadInTheirUnitsAndAreInWriterForm) {
  // MC_SOURCE_DIR has to be defined by the build as a string literal naming the source tree.
  const std::string data = std::string(MC_SOURCE_DIR) + "/data/";
  for (const auto& [name, metric] : {std::pair{"itoollib.dat", 0}, std::pair{"mtoollib.dat", 1}}) {
    const std::string path = data + name;
    TOOL_REC t[kTools];
    int count = 0;
    ASSERT_EQ(toollib_read(t, kTools, nullptr, path.c_str(), metric, &count), LIB_OK) << name;
    // Asks for the other units between two good reads, so the read after it also shows that a
    // refusal does not disturb the next one.
    EXPECT_EQ(toollib_read(t, kTools, nullptr, path.c_str(), !metric, &count), LIB_UNITS) << name;
    ASSERT_EQ(toollib_read(t, kTools, nullptr, path.c_str(), metric, &count), LIB_OK) << name;
    ASSERT_GE(count, 8) << name;
    for (int i = 0; i < count; ++i) {
      EXPECT_GT(t[i].diameter, 0) << name << i;
      EXPECT_TRUE(t[i].tool_material == TOOL_CARBIDE || t[i].tool_material == TOOL_HSS) << name << i;
      EXPECT_GE(t[i].teeth, 1) << name << i;
      EXPECT_NE(t[i].description[0], '\0') << name << i;
    }
    // The shipped file must equal the writer's output byte for byte. A hand edit that changes
    // spacing, order or number format fails here even if it still reads well.
    EXPECT_EQ(toollib_text(t, count, nullptr, metric), slurp(path)) << name;
  }
  for (const auto& [name, metric] : {std::pair{"imatlib.dat", 0}, std::pair{"mmatlib.dat", 1}}) {
    const std::string path = data + name;
    MATERIAL_REC m[kMaterials];
    int count = 0;
    EXPECT_EQ(matlib_read(m, kMaterials, nullptr, path.c_str(), !metric, &count), LIB_UNITS) << name;
    ASSERT_EQ(matlib_read(m, kMaterials, nullptr, path.c_str(), metric, &count), LIB_OK) << name;
    ASSERT_GE(count, 8) << name;
    for (int i = 0; i < count; ++i) {
      EXPECT_GT(m[i].advance_per_tooth, 0) << name << i;
      // Carbide cuts faster than high-speed steel, so swapped columns in a data file show up here.
      EXPECT_GT(m[i].carbide_speed, m[i].hss_speed) << name << i;
      EXPECT_GT(m[i].hss_speed, 0) << name << i;
      // Chip loads: inches per tooth below 0.01 in, millimetres per tooth below 0.25 mm.
      EXPECT_LT(m[i].advance_per_tooth, metric ? 0.25 : 0.01) << name << i;
    }
    // As with the tools, any change to the writer's format means the data files have to change
    // with it.
    EXPECT_EQ(matlib_text(m, count, nullptr, metric), slurp(path)) << name;
  }
}

}  // namespace
