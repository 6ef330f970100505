// Post-processor files: version gates and defaults, value lines, blocks, bad input,
// placeholders and block output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "decimal_comma.h"
#include "machining/post.h"

namespace {

// MC_SOURCE_DIR is pasted in as a string when the file is compiled, so the shipped files are found
// whatever directory the tests run from.
std::string posts_dir() { return std::string(MC_SOURCE_DIR) + "/data/Posts"; }

// A PST text of a given version holding exactly the lines its gate asks for. Each block
// holds one line naming it, so a shifted line order shows as a wrong block text.
struct PstText {
  // The fields are raw text pasted after each label, so a test can put in malformed values as
  // easily as good ones.
  const char* version = "1.10";
  const char* name = "Test mill";
  const char* line_numbers = "Y";
  const char* increment = "5";
  const char* resolution = "0.001";
  const char* eob = "\"\"";
  std::string long_start_line;  // extra first line of the start block

  std::string build() const {
    double v = 0;
    // from_chars ignores the process locale, so the gate stays right while DecimalCommaLocale has
    // a decimal comma set.
    std::from_chars(version, version + std::strlen(version), v);
    int V = post_version_gate(v);
    std::string s = std::string("Machine: ") + name + "\nVersion: " + version + "\n";
    // Below gate 100 only the two identifying lines are written, with no head values or blocks.
    if (V < 100) return s;
    s += "Feed factor: 0.9\nMin rpm: 100\nMax rpm: 9000\nPlunge divisor: 3\n";
    if (V < 102) s += "Ignored: N\n";
    s += "Incremental arcs: y\nLine numbers: " + std::string(line_numbers) +
         "\nIncrement: " + increment + "\nFirst: 100\n";
    if (V >= 101) s += "Reserved: 7\nResolution: " + std::string(resolution) + "\n";
    if (V >= 104) s += "Blank: Y\nEOB: " + std::string(eob) + "\n";
    auto block = [&](const char* text) { s += std::string("Block {\n") + text + "\n}\n"; };
    // The long line goes in front of "%", so "%" moves from index 0 to index 1 of the start block
    // whenever one is given.
    s += "Start {\n" + long_start_line + (long_start_line.empty() ? "" : "\n") + "%\n}\n";
    for (const char* b : {"face", "contour", "pocket", "drill", "surfrev", "ruled", "eighth"})
      block(b);
    if (V >= 103) {
      block("plunge");
      block("retract");
    }
    block("toolchange");
    block("end");
    if (V >= 110) block("engrave");
    return s;
  }
};

// Ties post_def_init and post_def_free to the object's lifetime, so the definition is released
// even when a failed ASSERT leaves the test early.
struct Def {
  POST_DEF d;
  Def() { post_def_init(&d); }
  ~Def() { post_def_free(&d); }
  int read(const std::string& text) { return post_read_mem(text.data(), text.size(), &d); }
  std::string line(int block, int i = 0) const {
    const char* t = post_block_line(&d, block, i);
    return t ? t : "<none>";
  }
};

TEST(PostRead, ShippedFiles) {
  struct Case {
    const char* file;
    int decimals;
    int increment;
    // An increment of 0 stands for a file with line numbers switched off.
    const char* units;
  } cases[] = {{"HBX7700.PST", 4, 10, "G20"}, {"RS274_INCH.PST", 4, 0, "G20"},
               {"RS274_MM.PST", 3, 0, "G21"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Def def;
    // Success is 1 here but 0 in pst_read_machine below, so the two results must not be tested the
    // same way.
    ASSERT_EQ(post_read_file((posts_dir() + "/" + c.file).c_str(), &def.d), 1);
    EXPECT_EQ(post_version_gate(def.d.version), 110);
    EXPECT_EQ(def.d.decimals, c.decimals);
    EXPECT_EQ(def.d.line_increment, c.increment);
    EXPECT_EQ(def.d.arc_incremental, 1);
    EXPECT_EQ(def.d.blank_after_words, 1);
    EXPECT_STREQ(def.d.eob, "");
    EXPECT_EQ(def.line(PB_START, 0), "%");
    EXPECT_NE(def.line(PB_START, 2).find(c.units), std::string::npos);
    EXPECT_EQ(def.line(PB_PLUNGE), "G1 Z@Z F@F");
    EXPECT_EQ(def.line(PB_RETRACT), "G0 Z@Z");
    EXPECT_EQ(def.line(PB_END, 3), "%");
    for (int b : {PB_FACE, PB_CONTOUR, PB_POCKET, PB_DRILL, PB_SURFREV, PB_RULED, PB_ENGRAVE})
      EXPECT_EQ(def.line(b, 1), "S@S M03") << b;

    MACHINE_REC m{};
    EXPECT_EQ(pst_read_machine(posts_dir().c_str(), c.file, &m), 0);
    // The full reader keeps the blank after "Machine:" in the name while the head reader drops it,
    // hence the substr(1).
    EXPECT_EQ(std::string(m.machine_name), std::string(def.d.machine_name).substr(1));
    EXPECT_DOUBLE_EQ(m.max_rpm, 10000);
  }
}

// Each version reads exactly its own lines; older versions get the defaults.
TEST(PostRead, VersionGatesAndDefaults) {
  struct Case {
    const char* version;
    // The gate is the version in hundredths, rounded: 0.995 lands on 100 and so reads as 1.00, and
    // "1.1" gives 110 just like "1.10".
    int gate;
    int decimals;  // 6 from the geometry tolerance below 1.01
    const char* plunge;
    int blank;
    int pre105;
    const char* engrave;
  } cases[] = {
      {"1.00", 100, 6, "G1Z@ZF@F", 0, 1, "S@S"}, {"0.995", 100, 6, "G1Z@ZF@F", 0, 1, "S@S"},
      {"1.01", 101, 3, "G1Z@ZF@F", 0, 1, "S@S"}, {"1.02", 102, 3, "G1Z@ZF@F", 0, 1, "S@S"},
      {"1.03", 103, 3, "plunge", 0, 1, "S@S"},   {"1.04", 104, 3, "plunge", 1, 1, "S@S"},
      {"1.05", 105, 3, "plunge", 1, 0, "S@S"},   {"1.1", 110, 3, "plunge", 1, 0, "engrave"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    PstText t;
    t.version = c.version;
    Def def;
    ASSERT_EQ(def.read(t.build()), 1);
    EXPECT_EQ(post_version_gate(def.d.version), c.gate);
    // The blank after the colon belongs to the name.
    EXPECT_STREQ(def.d.machine_name, " Test mill");
    EXPECT_DOUBLE_EQ(def.d.feed_factor, 0.9);
    EXPECT_DOUBLE_EQ(def.d.plunge_divisor, 3);
    EXPECT_EQ(def.d.arc_incremental, 1);
    EXPECT_EQ(def.d.line_increment, 5);
    EXPECT_EQ(def.d.first_line, 100);
    EXPECT_DOUBLE_EQ(def.d.reserved, c.gate >= 101 ? 7 : 0);
    EXPECT_EQ(def.d.decimals, c.decimals);
    EXPECT_EQ(def.d.blank_after_words, c.blank);
    EXPECT_EQ(def.d.pre105_flag, c.pre105);
    EXPECT_EQ(def.d.mode, 2);
    EXPECT_EQ(def.line(PB_FACE), "face");
    EXPECT_EQ(def.line(PB_EIGHTH), "eighth");
    EXPECT_EQ(def.line(PB_PLUNGE), c.plunge);
    EXPECT_EQ(def.line(PB_RETRACT), c.gate >= 103 ? "retract" : "G0Z@Z");
    EXPECT_EQ(def.line(PB_TOOL_CHANGE), "toolchange");
    EXPECT_EQ(def.line(PB_END), "end");
    EXPECT_EQ(def.line(PB_ENGRAVE), c.engrave);
    // A block filled in by default still counts one line, so callers see the same shape whether
    // the file held the block or not.
    EXPECT_EQ(post_block_count(&def.d, PB_ENGRAVE), 1);
  }
}

TEST(PostRead, ValueLines) {
  {
    PstText t;
    // With numbering off the increment is stored as 0 even though its line holds 10.9. The line is
    // still read, otherwise the lines after it would shift.
    t.line_numbers = "n";
    t.increment = "10.9";
    Def def;
    ASSERT_EQ(def.read(t.build()), 1);
    EXPECT_EQ(def.d.line_increment, 0);
  }
  {
    PstText t;
    // Leading blanks and trailing words are ignored, and the number is cut rather than rounded:
    // 10.9 becomes 10, not 11.
    t.increment = "  10.9 per line";
    Def def;
    ASSERT_EQ(def.read(t.build()), 1);
    EXPECT_EQ(def.d.line_increment, 10);
  }
  struct EobCase {
    const char* line;
    // The text between the first two quotes counts and the rest of the line is dropped, so a third
    // quote does no harm. A line without quotes gives an empty EOB, whereas a single quote is
    // refused in BadInputRefused.
    const char* want;
  } eobs[] = {{"\"$\"", "$"}, {"$", ""}, {"\" ;x\" trailing \"", " ;x"}, {"\"\"", ""}};
  for (const EobCase& c : eobs) {
    PstText t;
    t.eob = c.line;
    Def def;
    ASSERT_EQ(def.read(t.build()), 1) << c.line;
    EXPECT_STREQ(def.d.eob, c.want) << c.line;
  }
  struct DecCase {
    double res;
    // The count follows the power of ten of the resolution and is held between 1 and 8: 0.0005
    // gives 3, both 1 and 10 give 1, and 1e-12 gives 8 instead of 12.
    int want;
  } decs[] = {{0.0001, 4}, {0.001, 3}, {0.01, 2}, {0.0005, 3}, {0.1, 1}, {1, 1}, {10, 1},
              {1e-12, 8}};
  for (const DecCase& c : decs) EXPECT_EQ(post_decimals(c.res), c.want) << c.res;
}

TEST(PostRead, BlocksAndLineEnds) {
  // CR LF line ends, a blank before '}' that does not close, and a file that ends inside
  // a block: the rest is shorter or empty.
  std::string text = PstText{}.build();
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  size_t at = crlf.find("face\r\n}");
  // The offset 6 skips "face" and its CR LF, so the two new lines land before the real closing
  // line. The block then holds "face", " }" and "G0 X1".
  crlf.insert(at + 6, " }\r\nG0 X1\r\n");
  Def def;
  ASSERT_EQ(def.read(crlf), 1);
  EXPECT_EQ(post_block_count(&def.d, PB_FACE), 3);
  EXPECT_EQ(def.line(PB_FACE, 1), " }");
  EXPECT_EQ(def.line(PB_FACE, 2), "G0 X1");
  EXPECT_EQ(def.line(PB_CONTOUR), "contour");

  // CR-only line ends read the same lines.
  std::string cr = text;
  std::replace(cr.begin(), cr.end(), '\n', '\r');
  Def mac;
  ASSERT_EQ(mac.read(cr), 1);
  Def lf;
  ASSERT_EQ(lf.read(text), 1);
  EXPECT_STREQ(mac.d.machine_name, lf.d.machine_name);
  EXPECT_EQ(post_block_count(&mac.d, PB_FACE), 1);
  EXPECT_EQ(mac.line(PB_FACE), "face");
  EXPECT_EQ(mac.line(PB_ENGRAVE), "engrave");

  // The last block may end with the file.
  std::string open_end = text.substr(0, text.rfind("}"));
  Def last;
  ASSERT_EQ(last.read(open_end), 1);
  EXPECT_EQ(last.line(PB_ENGRAVE), "engrave");
}

// A file that ends before a block its version requires would drop moves (no plunge depth,
// rapids at cutting depth): it is refused, naming the first block missing.
TEST(PostRead, MissingBlocksRefused) {
  struct Case {
    const char* version;
    const char* cut_before;  // the text of the first block left out (its opening line too)
    int missing;
    const char* message;
  } cases[] = {
      {"1.10", "Block {\nplunge", PB_PLUNGE, "ends before its Plunge block (line 39)"},
      {"1.10", "Block {\nretract", PB_RETRACT, "ends before its Retract block (line 42)"},
      {"1.10", "Block {\nengrave", PB_ENGRAVE, "ends before its Engrave block"},
      {"1.10", "Block {\nface", PB_FACE, "ends before its Face block"},
      {"1.02", "Block {\ntoolchange", PB_TOOL_CHANGE, "ends before its Tool change block"},
      {"1.02", "Block {\nend", PB_END, "ends before its Program end block"},
  };
  for (const Case& c : cases) {
    PstText p;
    // At 1.02 the Plunge and Retract blocks are not part of the file, so the first block missing
    // there is Tool change or Program end.
    p.version = c.version;
    const std::string full = p.build();
    const size_t at = full.find(c.cut_before);
    ASSERT_NE(at, std::string::npos) << c.cut_before;
    Def def;
    EXPECT_EQ(def.read(full.substr(0, at)), -4) << c.cut_before;
    EXPECT_EQ(def.d.missing_block, c.missing) << c.cut_before;
    // The message is built from the code together with missing_block, which post_read_mem left in
    // the definition.
    EXPECT_NE(post_read_error(-4, &def.d).find(c.message), std::string::npos)
        << post_read_error(-4, &def.d);
  }
  // A file that ends inside a block lacks the blocks after it.
  const std::string text = PstText{}.build();
  Def inside;
  // The text stops right after "drill" with neither a line end nor a closing line. Drill still
  // counts as read, so the first block missing is the one after it, PB_SURFREV.
  EXPECT_EQ(inside.read(text.substr(0, text.find("drill") + 5)), -4);
  EXPECT_EQ(inside.d.missing_block, PB_SURFREV);
  // Below version 1.10 the Engrave block is not required.
  PstText v105;
  v105.version = "1.05";
  Def old;
  EXPECT_EQ(old.read(v105.build()), 1);
  EXPECT_EQ(old.line(PB_ENGRAVE), "S@S");
}

// A block left unclosed would shift every later block by one (the retract block holding
// the tool change, the words block read as the Engrave block): the next opening line is
// refused, naming the unclosed block. A '{' inside a template line is kept.
TEST(PostRead, UnclosedBlockRefused) {
  // Appended so that the Engrave block also has an opening line after it. Without one, an unclosed
  // Engrave block would simply end with the file, which BlocksAndLineEnds shows is accepted.
  const std::string words =
      "Words {\nDwell: \"P\"\nA: \"M08\"\nB: \"M09\"\nC: \"M64 P0\"\nD: \"M65 P0\"\n}\n";
  struct Case {
    const char* unclose;  // the block whose closing line is removed
    int block;
    const char* message;
  } cases[] = {
      {"plunge\n}\n", PB_PLUNGE, "Plunge block is not closed before the next one opens (line 41)"},
      {"retract\n}\n", PB_RETRACT, "Retract block is not closed"},
      {"engrave\n}\n", PB_ENGRAVE, "Engrave block is not closed"},
      {"%\n}\n", PB_START, "Program start block is not closed"},
  };
  for (const Case& c : cases) {
    std::string text = PstText{}.build() + words;
    const size_t at = text.find(c.unclose);
    ASSERT_NE(at, std::string::npos) << c.unclose;
    text.erase(at + std::strlen(c.unclose) - 2, 2);
    Def def;
    EXPECT_EQ(def.read(text), -5) << c.unclose;
    EXPECT_EQ(def.d.missing_block, c.block) << c.unclose;
    EXPECT_NE(post_read_error(-5, &def.d).find(c.message), std::string::npos)
        << post_read_error(-5, &def.d);
  }
  std::string braces = PstText{}.build();
  // The first new line has its '{' in the middle, the second ends in one. Only the second looks
  // like an opening line, so it alone causes the -5, as the replacement by "G1 X{1}" then shows.
  braces.replace(braces.find("face\n"), 5, "(a { b)\nG1 X1 {\n");
  Def def;
  EXPECT_EQ(def.read(braces), -5);
  braces.replace(braces.find("G1 X1 {\n"), 8, "G1 X{1}\n");
  Def kept;
  ASSERT_EQ(kept.read(braces), 1);
  EXPECT_EQ(kept.line(PB_FACE, 0), "(a { b)");
  EXPECT_EQ(kept.line(PB_FACE, 1), "G1 X{1}");
}

// The optional words block: dwell letter and port words, in order, after the last block.
TEST(PostRead, WordsBlock) {
  const std::string base = PstText{}.build();
  Def plain;
  // Blank lines must not be mistaken for the start of a words block, so the defaults below stay in
  // force.
  ASSERT_EQ(plain.read(base + "\n  \n"), 1);  // blank lines after the last block
  EXPECT_EQ(post_dwell_letter(&plain.d), 'F');
  // The second argument is the port and the third is 1 for on, 0 for off.
  EXPECT_STREQ(post_port_word(&plain.d, 0, 1), "M08");
  EXPECT_STREQ(post_port_word(&plain.d, 0, 0), "M09");
  EXPECT_STREQ(post_port_word(&plain.d, 1, 1), "M10");
  EXPECT_STREQ(post_port_word(&plain.d, 1, 0), "M11");

  const std::string words =
      "Words {\nDwell: \"p\"\nPort 0 on: \"M08\"\nPort 0 off: \"M09\"\n"
      "Port 1 on: \"M64 P0\"\nPort 1 off: \"M65 P0\"\n}\n";
  Def def;
  ASSERT_EQ(def.read(base + "\n" + words), 1);
  // The file holds a lower-case "p"; the letter is stored in upper case.
  EXPECT_EQ(post_dwell_letter(&def.d), 'P');
  EXPECT_STREQ(post_port_word(&def.d, 1, 1), "M64 P0");
  EXPECT_STREQ(post_port_word(&def.d, 1, 0), "M65 P0");

  // Each row swaps the first match of one text in the good words block for a bad one. The last row
  // shows a difference from the other blocks: a words block must have its closing line, even at
  // the end of the file.
  struct Bad {
    const char* what;
    const char* from;
    const char* to;
  } bad[] = {
      {"dwell of two letters", "\"p\"", "\"PF\""},
      {"dwell not a letter", "\"p\"", "\"4\""},
      {"empty port word", "\"M09\"", "\"\""},
      {"port word of blanks", "\"M09\"", "\"  \""},
      {"word opening a comment", "\"M09\"", "\"(M09\""},
      {"word without quotes", "\"M09\"", "M09"},
      {"line missing", "Port 1 off: \"M65 P0\"\n", ""},
      {"no closing line", "}\n", ""},
  };
  for (const Bad& b : bad) {
    std::string w = words;
    w.replace(w.find(b.from), std::strlen(b.from), b.to);
    Def d;
    EXPECT_EQ(d.read(base + w), -3) << b.what;
    EXPECT_GT(d.d.error_line, 0) << b.what;
  }
}

// Lines longer than 126 characters are read whole: nothing after them shifts.
TEST(PostRead, LongLinesReadWhole) {
  std::string name(300, 'n');
  PstText t;
  t.name = name.c_str();
  t.long_start_line = "(" + std::string(400, 'c') + ")";
  Def def;
  ASSERT_EQ(def.read(t.build()), 1);
  // 300 letters plus the blank after the colon.
  EXPECT_EQ(std::strlen(def.d.machine_name), 301u);
  EXPECT_DOUBLE_EQ(def.d.max_rpm, 9000);
  EXPECT_EQ(def.line(PB_START, 0), t.long_start_line);
  EXPECT_EQ(def.line(PB_START, 1), "%");
  EXPECT_EQ(def.line(PB_ENGRAVE), "engrave");

  MACHINE_REC m{};
  std::string text = t.build();
  EXPECT_EQ(pst_read_machine_mem(text.data(), text.size(), &m), 0);
  // MACHINE_REC has a fixed array for the name, so the head reader cuts it to fit and leaves room
  // for the terminating zero. The max_rpm check shows that the cut does not disturb the lines that
  // follow.
  EXPECT_EQ(std::strlen(m.machine_name), sizeof m.machine_name - 1);
  EXPECT_DOUBLE_EQ(m.max_rpm, 9000);

  // Up to kPostMaxLine bytes a line is taken; a longer one refuses the file, naming it.
  for (size_t len : {kPostMaxLine, kPostMaxLine + 1}) {
    SCOPED_TRACE(len);
    PstText at_cap;
    at_cap.long_start_line = std::string(len, 'c');
    const std::string bytes = at_cap.build();
    Def d;
    EXPECT_EQ(d.read(bytes), len > kPostMaxLine ? -6 : 1);
    EXPECT_EQ(d.d.error_line, len > kPostMaxLine ? 16 : 0);
    EXPECT_EQ(pst_read_machine_mem(bytes.data(), bytes.size(), &m), len > kPostMaxLine ? -3 : 0);
    if (len > kPostMaxLine) {
      EXPECT_EQ(post_read_error(-6, &d.d), "The post-processor file holds a line longer than 512 bytes (line 16).");
    }
  }
}

// A leading UTF-8 byte-order mark (as some editors save) is no part of the first line.
TEST(PostRead, ByteOrderMarkIsSkipped) {
  const std::string plain = PstText{}.build(), marked = "\xEF\xBB\xBF" + plain;
  Def a, b;
  ASSERT_EQ(a.read(plain), 1);
  ASSERT_EQ(b.read(marked), 1);
  EXPECT_STREQ(b.d.machine_name, a.d.machine_name);
  EXPECT_EQ(b.line(PB_END), "end");
  MACHINE_REC m{};
  EXPECT_EQ(pst_read_machine_mem(marked.data(), marked.size(), &m), 0);
  EXPECT_STREQ(m.machine_name, "Test mill");
}

TEST(PostRead, BadInputRefused) {
  struct Case {
    const char* what;
    std::string text;
    int want;
    int error_line;
  } cases[] = {
      {"empty", "", -1, 1},
      {"no colon on line 1", "Machine\nVersion: 1.1\n", -1, 1},
      {"version below 1.00", "Machine: old\nVersion: 0.99\n", -2, 0},
      {"negative version", "Machine: old\nVersion: -5\n", -2, 0},
      {"no version line", "Machine: x\n", -3, 2},
      {"version not a number", "Machine: x\nVersion: abc\n", -3, 2},
      {"version without colon", "Machine: x\nVersion 1.1\n", -3, 2},
      {"version nan", "Machine: x\nVersion: nan\n", -3, 2},
      {"head cut short", "Machine: x\nVersion: 1.1\nFeed: 1\nMin: 1\n", -3, 5},
  };
  for (const Case& c : cases) {
    Def def;
    EXPECT_EQ(def.read(c.text), c.want) << c.what;
    EXPECT_EQ(def.d.error_line, c.error_line) << c.what;
  }
  // Malformed values further down name their line.
  struct Sub {
    const char* what;
    const char* from;
    const char* to;
    int line;
  } subs[] = {
      {"yes/no without colon", "Line numbers: Y", "Line numbers Y", 8},
      {"resolution zero", "Resolution: 0.001", "Resolution: 0", 12},
      {"resolution negative", "Resolution: 0.001", "Resolution: -0.001", 12},
      {"increment out of range", "Increment: 5", "Increment: 1e12", 9},
      {"one quote", "EOB: \"\"", "EOB: \"", 14},
  };
  for (const Sub& s : subs) {
    std::string text = PstText{}.build();
    size_t at = text.find(s.from);
    ASSERT_NE(at, std::string::npos) << s.what;
    text.replace(at, std::strlen(s.from), s.to);
    Def def;
    EXPECT_EQ(def.read(text), -3) << s.what;
    EXPECT_EQ(def.d.error_line, s.line) << s.what;
  }
  Def missing;
  // A file that cannot be opened gives 0, apart from the negative codes for files whose content is
  // refused.
  EXPECT_EQ(post_read_file("/nonexistent/dir/X.PST", &missing.d), 0);
}

// Only a regular file of sensible size is read: a FIFO must not wait for a writer and a
// link to a device must not fill memory.
TEST(PostRead, OnlyRegularFiles) {
  // The process id keeps parallel runs apart; mkfifo fails if the name already exists.
  const std::string dir = ::testing::TempDir() + "post_types_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  ASSERT_EQ(::mkfifo((dir + "/fifo.PST").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir + "/zero.PST");
  for (const char* name : {"fifo.PST", "zero.PST"}) {
    Def def;
    EXPECT_EQ(post_read_file((dir + "/" + name).c_str(), &def.d), 0) << name;
    MACHINE_REC m{};
    EXPECT_EQ(pst_read_machine(dir.c_str(), name, &m), -1) << name;
  }
  std::filesystem::remove_all(dir);
}

TEST(PstReadMachine, HeadOnly) {
  MACHINE_REC m{};
  EXPECT_EQ(pst_read_machine("/nonexistent", "X.PST", &m), -1);

  std::string old = "Machine: Old mill\r\nVersion: 0.5\nFeed: 2\n";
  std::memset(&m, 0, sizeof m);
  // A version that is too old is reported, yet the name and version are already filled in, so a
  // caller can say which machine was refused. Values after the version line are left alone, so
  // feed_factor stays 0.
  EXPECT_EQ(pst_read_machine_mem(old.data(), old.size(), &m), -2);
  EXPECT_STREQ(m.machine_name, "Old mill");
  EXPECT_DOUBLE_EQ(m.pst_version, 0.5);
  EXPECT_DOUBLE_EQ(m.feed_factor, 0);

  std::string bare = "Machine:";  // no blank, no line end
  // The record still holds "Old mill" from the read above, so the empty name below proves that it
  // was overwritten. The code is -3 because no version line follows.
  EXPECT_EQ(pst_read_machine_mem(bare.data(), bare.size(), &m), -3);
  EXPECT_STREQ(m.machine_name, "");

  MACHINE_REC untouched{};
  std::strcpy(untouched.machine_name, "keep");
  std::string nocolon = "Machine\nVersion: 1.1\n";
  // The head reader is more lenient than post_read_mem, which gives -1 for the same text: without
  // a colon it leaves the old name in place and still reports success.
  EXPECT_EQ(pst_read_machine_mem(nocolon.data(), nocolon.size(), &untouched), 0);
  EXPECT_STREQ(untouched.machine_name, "keep");
}

// Numbers are read in the "C" locale whatever the process locale says.
TEST(PostRead, DecimalCommaLocale) {
  const char* set = set_decimal_comma_locale();
  MC_NEED_DECIMAL_COMMA(set);
  Def def;
  PstText t;
  t.resolution = "0.0001";
  int r = def.read(t.build());
  char buf[352];
  int len = post_fmt_fixed(1.25, 4, buf, nullptr);
  // The locale belongs to the whole process, so it is put back before the checks. Only the read
  // and the formatting above run with the decimal comma.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(r, 1);
  EXPECT_DOUBLE_EQ(def.d.resolution, 0.0001);
  EXPECT_EQ(std::string(buf, len), "1.2500");
}

// --- placeholders and block output ------------------------------------------------------------

struct Emit {
  Def def;
  POST_STATE st{};
  TOOL_REC tools[2]{};
  MATERIAL_REC mat{};
  // The first three values are the origin and the last three the size, as the header lines in
  // PostEmit show.
  StockDim stock{1, 2, 0, 4, 3.5, 0.75};

  explicit Emit(const char* eob = "\"\"", const char* numbers = "N") {
    PstText t;
    t.eob = eob;
    t.line_numbers = numbers;
    // EXPECT rather than ASSERT, because ASSERT returns from the function and gtest does not allow
    // that in a constructor.
    EXPECT_EQ(def.read(t.build()), 1);
    post_state_reset(&st, &def.d);
    tools[0] = TOOL_REC{1, 7, 0.25, 2, TOOL_HSS, "1/4 flat"};
    tools[1] = TOOL_REC{3, 103, 0.5, 4, TOOL_CARBIDE, "1/2 ball"};
    st.tools = tools;
    st.tool_count = 2;
    std::strcpy(mat.material_name, "Aluminium");
    st.material = &mat;
    st.stock = &stock;
    st.op_name = "Pocket 1";
  }
  std::string expand(const char* line) {
    std::string out;
    post_expand_line(&st, line, &out);
    return out;
  }
  // Replaces a block's template lines. The strings are released with geo_free, here and on a later
  // call, so the new ones must come from geo_malloc.
  void set_block(int block, std::initializer_list<const char*> lines) {
    DML_LIST* l = def.d.blocks[block];
    while (dml_count(l)) {
      // The string is freed while the list can still reach it; removing the record first would
      // lose the pointer.
      geo_free(dml_first_record(l));
      dml_remove_first(l);
    }
    for (const char* s : lines) {
      char* t = static_cast<char*>(geo_malloc(std::strlen(s) + 1));
      std::strcpy(t, s);
      dml_append(l, t);
    }
  }
};

TEST(PostExpand, Placeholders) {
  Emit e;
  e.st.pos = PT3{1.5, -2.00004, 99};
  e.st.pos_known[0] = e.st.pos_known[1] = e.st.pos_known[2] = 1;
  EXPECT_EQ(e.expand("G0 X1"), "G0 X1");
  EXPECT_EQ(e.expand("(@D)"), "(Pocket 1)");
  // Coordinates are rounded to the definition's 3 decimals and then trimmed: -2.00004 becomes
  // -2.000 and then -2. Placeholder letters work in either case.
  EXPECT_EQ(e.expand("X@XY@yZ@Z"), "X1.5Y-2Z99");
  EXPECT_EQ(e.expand("T@T H@O (@N)"), "T01 H07 (1/4 flat)");
  // Numbers are written with two digits and lose their hundreds: tool 103 gives T03, and tool 3
  // with offset 103 gives H03.
  e.st.tool = 103;
  EXPECT_EQ(e.expand("T@T"), "T03");
  e.st.tool = 3;
  EXPECT_EQ(e.expand("H@O"), "H03");
  // The tool number can still be written without a table entry, but the offset and the name come
  // from the table and stay empty.
  e.st.tool = 9;  // not in the table
  EXPECT_EQ(e.expand("T@T H@O (@N)"), "T09 H ()");
  // An unknown placeholder vanishes together with its letter, and so does a lone @ at the end of
  // the line.
  EXPECT_EQ(e.expand("A@QB@"), "AB");
  // @H is left in place, in upper case, because it stands for several lines: post_emit_block
  // repeats the whole line for each header entry.
  EXPECT_EQ(e.expand("(@H)"), "(@H)");
  EXPECT_EQ(e.expand("(@h)"), "(@H)");

  // @F and @S: written when changed by more than 0.01, else the letter before goes too.
  EXPECT_EQ(e.expand("G1 F@F"), "G1 ");  // F unset: never F-1.0
  e.st.f = 12.5;
  EXPECT_EQ(e.expand("G1 F@F"), "G1 F12.5");
  EXPECT_EQ(e.expand("G1 F@F"), "G1 ");
  // 12.505 is only 0.005 from the 12.5 already written, so F is left out. 12.52 below is 0.02 away
  // and is written again, though with one decimal it reads 12.5 once more.
  e.st.f = 12.505;
  EXPECT_EQ(e.expand("G1Z@ZF@F"), "G1Z99");
  e.st.f = 12.52;
  EXPECT_EQ(e.expand("@F"), "12.5");
  EXPECT_EQ(e.expand("@F"), "");  // nothing before the @ to remove
  e.st.s = 2000;
  EXPECT_EQ(e.expand("S@S M03"), "S2000.0 M03");
  EXPECT_EQ(e.expand("S@S M03"), " M03");

  // Unlike @F and @S, an unknown coordinate drops only its number and leaves the letter before it.
  e.st.pos_known[0] = 0;
  EXPECT_EQ(e.expand("X@X"), "X");

  // @F right after @H takes the marker's letter: no header is left to write.
  std::string out;
  e.st.f = -1;
  // With F unset, @F removes the character before it, here the H of the kept marker. The result -1
  // then says that no header marker is left in the line.
  EXPECT_EQ(post_expand_line(&e.st, "(@H@F)", &out), -1);
  EXPECT_EQ(out, "(@)");
  EXPECT_EQ(post_expand_line(&e.st, "(@H@F", &out), -1);
}

TEST(PostEmit, BlocksHeaderAndNumbering) {
  Emit e("\";\"", "Y");  // line numbers from 100 by 5, EOB ";"
  // The list is written as it stands: tool 1 appears twice in the header because it is listed
  // twice, and the null entry gets a line saying it is not in the table.
  e.st.used_tools = {{1, &e.tools[0]}, {3, &e.tools[1]}, {8, nullptr}, {1, &e.tools[0]}};
  // Lines starting with % get neither a number nor the EOB, but their placeholders are still
  // expanded. "F@F" expands to nothing with F unset, so it is dropped without using up a number:
  // N140 is followed directly by N145.
  e.set_block(PB_START, {"%", "(@H)", "F@F", "G20 G90", "% @D"});
  post_emit_block(&e.st, PB_START);
  EXPECT_EQ(e.st.out,
            "%\n"
            "N100(Post Processor:  Test mill);\n"
            "N105(Material Type: Aluminium);\n"
            "N110(Material Size: X4.0000 Y3.5000 Z0.7500);\n"
            "N115(Material Origin: X1.0000 Y2.0000 Z0.0000);\n"
            "N120(Units: Inch);\n"
            "N125(Tool #1: 0.2500  1/4 flat);\n"
            "N130(Tool #3: 0.5000  1/2 ball);\n"
            "N135(Tool #8: not in the tool table);\n"
            "N140(Tool #1: 0.2500  1/4 flat);\n"
            "N145G20 G90;\n"
            "% Pocket 1\n");

  Emit m;
  m.st.material = nullptr;
  m.st.metric = 1;
  m.set_block(PB_END, {"(@D: @H)"});
  post_emit_block(&m.st, PB_END);
  EXPECT_EQ(m.st.out,
            "(Pocket 1: Post Processor:  Test mill)\n"
            "(Pocket 1: Material Type: \?\?\?)\n"
            "(Pocket 1: Material Size: X4.0000 Y3.5000 Z0.7500)\n"
            "(Pocket 1: Material Origin: X1.0000 Y2.0000 Z0.0000)\n"
            "(Pocket 1: Units: Metric)\n");
}

TEST(PostFormat, FixedAndTrim) {
  struct Case {
    double v;
    int dec;
    const char* fixed;
    // The value as a whole number of last-decimal units: -1.23456 at 4 decimals rounds to -1.2346
    // and gives -12346.
    long long scaled;
    const char* trimmed;
  } cases[] = {
      {1.5, 4, "1.5000", 15000, "1.5"},     {2, 4, "2.0000", 20000, "2"},
      {-0.00001, 4, "-0.0000", 0, "-0"},    {10, 4, "10.0000", 100000, "10"},
      {0.1 + 0.2, 4, "0.3000", 3000, "0.3"}, {99, 3, "99.000", 99000, "99"},
      {-1.23456, 4, "-1.2346", -12346, "-1.2346"}, {100, 1, "100.0", 1000, "100"},
  };
  for (const Case& c : cases) {
    char buf[352];
    long long s = 0;
    int len = post_fmt_fixed(c.v, c.dec, buf, &s);
    EXPECT_EQ(std::string(buf, len), c.fixed);
    EXPECT_EQ(s, c.scaled) << c.fixed;
    len = gc_trim_zeros(buf, len);
    EXPECT_EQ(std::string(buf, len), c.trimmed);
  }
  // The digits always equal the correctly rounded decimal, ties and near-ties included.
  uint64_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    // The low bits of a generator that works modulo a power of two repeat quickly, so they are
    // shifted out.
    return seed >> 11;
  };
  for (int i = 0; i < 200000; ++i) {
    const int dec = 1 + static_cast<int>(next() % 8);
    const double step = std::pow(10.0, -dec);
    double v = (static_cast<double>(next() % 2000001) - 1000000.0) * step * 0.37;
    // Half a step past a decimal, such as 3.705 at 2 decimals, can seldom be stored exactly, so
    // the right rounding depends on which side of the tie the stored double lies.
    if (i % 3 == 0) v = std::round(v / step) * step + step / 2;  // a decimal tie
    // Multiples of 1/1024 are stored exactly, so these can be true ties: 0.125 at 2 decimals lies
    // exactly halfway between 0.12 and 0.13.
    if (i % 5 == 0) v = std::ldexp(static_cast<double>(next() % 1000), -10);  // binary tie
    char got[352], want[352];
    long long s = 0;
    int len = post_fmt_fixed(v, dec, got, &s);
    // to_chars rounds the exact stored value and ignores the locale, which makes it the reference
    // for both the text and the scaled integer.
    auto r = std::to_chars(want, want + sizeof want, v, std::chars_format::fixed, dec);
    ASSERT_EQ(std::string(got, len), std::string(want, r.ptr)) << v << " " << dec;
    // Dropping the point and the sign from the reference leaves the scaled magnitude: "-1.2346"
    // gives 12346, and the sign is put back below.
    std::string digits;
    for (char* p = want; p < r.ptr; ++p)
      if (*p >= '0' && *p <= '9') digits += *p;
    ASSERT_EQ(s, (want[0] == '-' ? -1 : 1) * std::stoll(digits)) << v;
  }
  // Without a decimal point the zeros carry value, so nothing may be trimmed: 100 must not turn
  // into 1.
  char ints[] = "100";
  EXPECT_EQ(gc_trim_zeros(ints, 3), 3);
}

}  // namespace
