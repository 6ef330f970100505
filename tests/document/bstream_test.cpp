// The session stream: exact bytes of the primitives, the read rules at their edges, sticky
// failures, buffer refills, the header and its probe, and replacing a file only when the new
// one is complete.
#include "document/bstream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "tests/document/session_fixture.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::string;

using sessfix::Reader;

// Checks the writers against literal bytes and the readers against bodies put together by small
// helpers, so that a mistake made alike in both directions cannot cancel itself out. The fixture
// supplies the header: the helper here returns only what its callback wrote, and a reader starts
// at the body. Rules with many edges are tables of cases, each run on a fresh reader because a
// failed stream stays failed. The file tests work in a folder of their own and use a write-failure
// switch that teardown resets.
template <typename Fn>
Bytes written(Fn fn) {
  return sessfix::write_body(fn);
}

// Opening and closing with nothing written between them leaves the header alone, which the tests
// use as the start of a complete file.
Bytes header_bytes() {
  Bytes out;
  BSTREAM s{};
  bstream_open_write_mem(&s, &out);
  bstream_close_write(&s);
  return out;
}

// Low byte first. The masks make negative values come out in two's complement: -2 gives fe ff.
Bytes le16(int v) { return Bytes{static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)}; }

// The stored length counts the closing zero, so "ab" becomes 03 00, the two letters and 00.
Bytes stored_string(const Bytes& text) { return le16(static_cast<int>(text.size()) + 1) + text + '\0'; }

TEST(Bstream, PrimitivesHaveTheirExactBytes) {
  // The header is three stored strings of 9, 9 and 22 bytes. The explicit length of 40 is needed
  // because the literal has zeros inside, where a plain conversion would stop.
  EXPECT_EQ(header_bytes(),
            Bytes("\x07\x00%SYNC%\x00\x07\x00HEADER\x00\x14\x00QUENVAR-BINARY:0104\x00", 40));
  EXPECT_EQ(written([](BSTREAM* s) { return bstream_write_short(s, -2); }), Bytes("\xfe\xff", 2));
  // Only the low 16 bits are kept, without an error: 0x12345 is stored as 0x2345.
  EXPECT_EQ(written([](BSTREAM* s) { return bstream_write_short(s, 0x12345); }), Bytes("\x45\x23", 2));
  EXPECT_EQ(written([](BSTREAM* s) { return bstream_write_long(s, -2); }), Bytes("\xfe\xff\xff\xff", 4));
  const double d = 1.5;
  EXPECT_EQ(written([&](BSTREAM* s) { return bstream_write_doubles(s, &d, 1); }),
            Bytes("\x00\x00\x00\x00\x00\x00\xf8\x3f", 8));
  // The literal is in two pieces because a and b are hex digits and would otherwise become part of
  // the escape before them.
  EXPECT_EQ(written([](BSTREAM* s) { return bstream_write_string(s, "ab"); }), Bytes("\x03\x00" "ab\x00", 5));
  // An empty string still stores its closing zero, so its length is 1; the reader refuses length
  // 0.
  EXPECT_EQ(written([](BSTREAM* s) { return bstream_write_string(s, ""); }), Bytes("\x01\x00\x00", 3));
  EXPECT_EQ(written([](BSTREAM* s) { return bstream_write_blob(s, "xyz", 3); }), Bytes("\x03\x00xyz", 5));
  // A null list is stored as count -1, which keeps it apart from an empty list with count 0.
  EXPECT_EQ(written([](BSTREAM* s) { return bstream_write_list(s, nullptr, nullptr, nullptr); }),
            Bytes("\xff\xff", 2));
  // A section mark is the sync string, 9 bytes, followed by the section name as a stored string,
  // here 8.
  EXPECT_EQ(written([](BSTREAM* s) { return bstream_write_section(s, "VIEWS"); }),
            Bytes("\x07\x00%SYNC%\x00\x06\x00VIEWS\x00", 17));
}

struct ReadCase {
  const char* name;
  Bytes body;
  int ok;            // expected result of the read
  std::string text;  // string reads: the text
};

// The longest text is 254 characters, a stored length of 255 with the closing zero. Both forms of
// the string read follow the same rule, but the one with a fixed buffer also fails when the text
// does not fit.
TEST(Bstream, StringReadRule) {
  const std::string s254(254, 'a'), s255(255, 'b');
  const ReadCase cases[] = {
      {"254 characters", stored_string(s254), 1, s254},
      {"255 characters", stored_string(s255), 0, ""},
      {"length 0", le16(0), 0, ""},
      {"negative length", le16(-1) + "x", 0, ""},
      {"unterminated", le16(3) + "abc", 0, ""},
      {"cut short", le16(5) + "ab", 0, ""},
      {"inner zero ends the text", le16(4) + Bytes("a\0b\0", 4), 1, "a"},
  };
  for (const ReadCase& c : cases) {
    Reader r(c.body);
    // Starts with old text so that the comparison below shows a failed read clearing it.
    std::string got = "old";
    EXPECT_EQ(bstream_read_string(&r.s, &got), c.ok) << c.name;
    EXPECT_EQ(got, c.text) << c.name;
    char buf[8];
    Reader r2(c.body);
    // The closing zero needs a place too, so 7 characters are the most that fit. The row with 254
    // characters succeeds in the first read and fails in this one.
    const int fits = c.ok && c.text.size() < sizeof buf;
    EXPECT_EQ(bstream_read_string(&r2.s, buf, sizeof buf), fits) << c.name;
    // The buffer was never initialised, so this also requires the failing read to leave an empty
    // string in it.
    EXPECT_EQ(std::string(buf), fits ? c.text : "") << c.name;
  }
  // The writer refuses what the reader would.
  Bytes out;
  BSTREAM s{};
  ASSERT_EQ(bstream_open_write_mem(&s, &out), 1);
  EXPECT_EQ(bstream_write_string(&s, s255.c_str()), 0);
  EXPECT_EQ(s.error, BS_ERR_UNSTORABLE);
  EXPECT_NE(s.message.find("254"), std::string::npos) << s.message;
  EXPECT_EQ(bstream_write_short(&s, 1), 0);  // sticky
  // The close reports the earlier failure, so a caller who ignored the single results still learns
  // of it here.
  EXPECT_EQ(bstream_close_write(&s), 0);
}

TEST(Bstream, IntegersSignExtendAndFailToZero) {
  // Three shorts, one long and a single stray byte, which is too little for another short.
  Reader r(le16(200) + le16(-2) + le16(0x8000) + Bytes("\xff\xff\xff\x7f", 4) + "z");
  int v[3];
  ASSERT_EQ(bstream_read_shorts(&r.s, v, 3), 1);
  EXPECT_EQ(v[0], 200);
  EXPECT_EQ(v[1], -2);
  EXPECT_EQ(v[2], -32768);
  int32_t l = 0;
  ASSERT_EQ(bstream_read_long(&r.s, &l), 1);
  EXPECT_EQ(l, 0x7fffffff);
  // A value other than 0, to show that the failed read sets it.
  int x = 7;
  EXPECT_EQ(bstream_read_short(&r.s, &x), 0);  // one byte left
  EXPECT_EQ(x, 0);
  EXPECT_EQ(r.s.error, BS_ERR_END);
}

TEST(Bstream, BlobLengthRule) {
  const Bytes b28 = le16(28) + Bytes(28, 'q');
  {
    // Shorter than expected: its bytes are consumed, then it fails, and so does all after.
    Reader r(b28 + le16(5));
    char buf[30] = {};
    EXPECT_EQ(bstream_read_blob(&r.s, buf, 30), 0);
    // Index 27 is the last of the 28 bytes that were there: they reach the buffer although the
    // read fails.
    EXPECT_EQ(buf[27], 'q');
    // The two bytes not yet consumed are the short at the end. The next read thus has its data and
    // can fail only because the stream has already failed.
    EXPECT_EQ(r.s.total, static_cast<int64_t>(r.bytes.size()) - 2);
    int v;
    EXPECT_EQ(bstream_read_short(&r.s, &v), 0);
  }
  {
    // Longer than expected: nothing more is read.
    Reader r(b28);
    char buf[20] = {};
    EXPECT_EQ(bstream_read_blob(&r.s, buf, 20), 0);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(r.s.error, BS_ERR_FORMAT);
  }
  // Forty bytes follow the length, more than the 30 asked for, so the failure comes from the
  // negative length and not from the end of the data.
  for (int n : {-1, -32768}) {
    Reader r(le16(n) + Bytes(40, 'q'));
    char buf[30];
    EXPECT_EQ(bstream_read_blob(&r.s, buf, 30), 0) << n;
  }
  Reader r(b28);
  char buf[28];
  EXPECT_EQ(bstream_read_blob(&r.s, buf, 28), 1);
}

// Keeps the number in the pointer itself, so the records own no memory. One is added so that 0
// does not become a null record; a negative number is refused, which gives the list test its bad
// element.
int read_short_item(BSTREAM* s, void** rec, void*) {
  int v;
  if (!bstream_read_short(s, &v) || v < 0) return 0;
  *rec = reinterpret_cast<void*>(static_cast<intptr_t>(v + 1));
  return 1;
}

// Takes off the one that read_short_item added, so a list read and written again gives the same
// bytes.
int write_short_item(BSTREAM* s, const void* rec, void*) {
  return bstream_write_short(s, static_cast<int>(reinterpret_cast<intptr_t>(rec)) - 1);
}

TEST(Bstream, ListCountRule) {
  struct Case {
    const char* name;
    Bytes body;
    int ok;
    int count;  // -1: no list
  } cases[] = {
      {"no list", le16(-1), 1, -1},
      {"empty", le16(0), 1, 0},
      {"three", le16(3) + le16(4) + le16(5) + le16(6), 1, 3},
      {"count -2", le16(-2), 0, -1},
      {"bad element", le16(3) + le16(4) + le16(-9) + le16(6), 0, -1},
      {"cut inside", le16(3) + le16(4), 0, -1},
  };
  for (const Case& c : cases) {
    Reader r(c.body);
    // Starts as a junk pointer that is not null. The read must set it to null on failure and for
    // "no list", or the count and the free below would use it.
    DML_LIST* list = reinterpret_cast<DML_LIST*>(1);
    EXPECT_EQ(bstream_read_list(&r.s, &list, read_short_item, nullptr, nullptr), c.ok) << c.name;
    EXPECT_EQ(list ? dml_count(list) : -1, c.count) << c.name;
    if (c.count == 3) {
      EXPECT_EQ(written([&](BSTREAM* s) { return bstream_write_list(s, list, write_short_item, nullptr); }),
                c.body);
    }
    // In the rows without a list this passes null, which dml_free has to accept.
    dml_free(list);
  }
  // More elements than a count holds: refused, nothing written.
  DML_LIST* big = dml_create();
  // The bound is included, so the list has one element more than the largest count.
  for (int i = 0; i <= BSTREAM_COUNT_MAX; ++i) dml_append(big, reinterpret_cast<void*>(1));
  Bytes out;
  BSTREAM s{};
  ASSERT_EQ(bstream_open_write_mem(&s, &out), 1);
  // Taken after the open, so that the comparison covers only what the refused list might have
  // added.
  const int64_t before = s.total;
  EXPECT_EQ(bstream_write_list(&s, big, write_short_item, nullptr), 0);
  EXPECT_EQ(s.error, BS_ERR_UNSTORABLE);
  EXPECT_EQ(s.total, before);
  bstream_abandon_write(&s);
  dml_free(big);
}

TEST(Bstream, SectionMarksMatchByteForByte) {
  const Bytes views = written([](BSTREAM* s) { return bstream_write_section(s, "VIEWS"); });
  {
    Reader r(views);
    EXPECT_EQ(bstream_read_section(&r.s, "VIEWS"), 1);
  }
  // One name differs in case, one is only the beginning of the stored name and one is another
  // name; none may match.
  for (const char* other : {"views", "VIEW", "DATABASE"}) {
    Reader r(views);
    EXPECT_EQ(bstream_read_section(&r.s, other), 0) << other;
    EXPECT_NE(r.s.message.find(other), std::string::npos);
  }
}

TEST(Bstream, ManyPrimitivesCrossTheBuffer) {
  std::vector<double> values(700);
  // Quarters are exact in binary, so the values can be compared for equality after the round trip.
  for (size_t i = 0; i < values.size(); ++i) values[i] = 0.25 * static_cast<double>(i) - 3;
  const Bytes body = written([&](BSTREAM* s) {
    int ok = 1;
    for (int i = 0; i < 300; ++i) ok &= bstream_write_short(s, i * 97) & bstream_write_string(s, "pass");
    return ok & bstream_write_doubles(s, values.data(), static_cast<int>(values.size()));
  });
  // Each of the 300 passes takes 2 bytes for the short and 7 for "pass"; with the doubles that
  // makes 8300 bytes, several buffers full.
  ASSERT_EQ(body.size(), 300u * (2 + 7) + 700u * 8);
  Reader r(body);
  std::vector<double> fractions;
  // The callback captures nothing, so it reaches the local vector through a static pointer.
  static std::vector<double>* seen;
  seen = &fractions;
  r.s.progress = [](double f) { seen->push_back(f); };
  for (int i = 0; i < 300; ++i) {
    int v;
    std::string t;
    ASSERT_EQ(bstream_read_short(&r.s, &v), 1);
    ASSERT_EQ(v, static_cast<int16_t>(i * 97));
    ASSERT_EQ(bstream_read_string(&r.s, &t), 1);
    ASSERT_EQ(t, "pass");
  }
  std::vector<double> back(values.size());
  ASSERT_EQ(bstream_read_doubles(&r.s, back.data(), static_cast<int>(back.size())), 1);
  EXPECT_EQ(back, values);
  EXPECT_EQ(r.s.total, static_cast<int64_t>(r.bytes.size()));
  // A refill for every 1024 bytes after the first, with rising fractions below 1.
  ASSERT_EQ(fractions.size(), (r.bytes.size() - 1) / BSTREAM_BUFFER_SIZE);
  for (size_t i = 1; i < fractions.size(); ++i) EXPECT_LT(fractions[i - 1], fractions[i]);
  // A refill happens while there are still bytes to read, so even the last fraction stays short of
  // the end.
  EXPECT_LT(fractions.back(), 1.0);
  char c;
  // The stream stands exactly at its end, where even a single byte fails.
  EXPECT_EQ(bstream_read(&r.s, &c, 1), 0);
}

// One file image with what both the probe and the open must make of it. The version is expected
// even for a file refused as newer, so that it can be reported.
struct HeaderCase {
  const char* name;
  Bytes file;
  int result;
  int status;
  int version;
};

// The marks are correct here, so such a row tests only how the header text is judged.
Bytes header_with(const Bytes& text) {
  return stored_string("%SYNC%") + stored_string("HEADER") + stored_string(text);
}

// The number is read after one separator character of any kind: blanks and a sign are accepted,
// reading stops at the first other character, no digits give 0 and a number too large becomes
// INT32_MAX. Versions up to 104 open. The row cut at 12 bytes ends inside the second string.
TEST(Bstream, HeaderVersionsAndProbe) {
  const HeaderCase cases[] = {
      {"ours", header_bytes(), 1, BS_PROBE_OK, 104},
      {"older", header_with("QUENVAR-BINARY:0103"), 1, BS_PROBE_OK, 103},
      {"newer", header_with("QUENVAR-BINARY:0105"), 0, BS_PROBE_NEWER, 105},
      {"far newer", header_with("QUENVAR-BINARY:99999999999"), 0, BS_PROBE_NEWER, INT32_MAX},
      {"blank and sign", header_with("QUENVAR-BINARY: -7x"), 1, BS_PROBE_OK, -7},
      {"any separator", header_with("QUENVAR-BINARY_0102"), 1, BS_PROBE_OK, 102},
      {"tag alone", header_with("QUENVAR-BINARY"), 1, BS_PROBE_OK, 0},
      {"short text", header_with("QUENVAR"), 0, BS_PROBE_NOT_SESSION, 0},
      {"other tag", header_with("QUENVAR-BINARX:0104"), 0, BS_PROBE_NOT_SESSION, 0},
      {"other mark", stored_string("%SYNC%") + stored_string("HEADEr") + stored_string("QUENVAR-BINARY:0104"),
       0, BS_PROBE_NOT_SESSION, 0},
      {"cut in the mark", header_bytes().substr(0, 12), 0, BS_PROBE_NOT_SESSION, 0},
      {"text", Bytes("G0 X1\n"), 0, BS_PROBE_NOT_SESSION, 0},
      {"empty", Bytes(), 0, BS_PROBE_UNREADABLE, 0},
  };
  for (const HeaderCase& c : cases) {
    // Neither -1 is an expected result, so the probe has to set both values in every row, failures
    // included.
    int status = -1, version = -1;
    EXPECT_EQ(bstream_probe_mem(c.file.data(), c.file.size(), &status, &version), c.result) << c.name;
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(version, c.version) << c.name;
    BSTREAM s{};
    EXPECT_EQ(bstream_open_read_mem(&s, c.file.data(), c.file.size()), c.result) << c.name;
    if (c.result) {
      EXPECT_EQ(s.version, c.version) << c.name;
    }
    // Also called after a refused open, which the close must cope with.
    bstream_close_read(&s);
  }
}

class BstreamFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep runs at the same time apart; the removal below clears what
    // an earlier run may have left under the same name.
    dir_ = fs::temp_directory_path() /
           ("mc_bstream_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // The switch outlasts a single test, and an ASSERT can leave a test early, so it is reset here
    // and not in the test body.
    platform::atomic_file_fail_after(-1);
    fs::remove_all(dir_);
  }
  // A count of 1 shows that no temporary file is left beside the target.
  size_t entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {})); }
  fs::path dir_;
};

TEST_F(BstreamFile, TargetIsReplacedOnlyWhenComplete) {
  const fs::path target = dir_ / "job.qzs";
  { std::ofstream(target, std::ios::binary) << "old job"; }
  // Larger than the 1024-byte buffer, so the old content seen before the close is not merely an
  // effect of data still waiting in the buffer.
  const std::string big(3000, 'x');
  BSTREAM s{};
  ASSERT_EQ(bstream_open_write(&s, target.c_str()), 1);
  ASSERT_EQ(bstream_write_blob(&s, big.data(), 3000), 1);
  EXPECT_EQ(sessfix::slurp(target), "old job");
  ASSERT_EQ(bstream_close_write(&s), 1);
  EXPECT_EQ(sessfix::slurp(target), header_bytes() + le16(3000) + big);
  EXPECT_EQ(entries(), 1u);

  // Abandoned: the complete file stays.
  const std::string before = sessfix::slurp(target);
  ASSERT_EQ(bstream_open_write(&s, target.c_str()), 1);
  bstream_write_blob(&s, "new", 3);
  bstream_abandon_write(&s);
  EXPECT_EQ(sessfix::slurp(target), before);

  // A disk that fills up part-way: every later write and the close fail, the file stays.
  for (long long at : {0LL, 100LL, 5000LL}) {
    ASSERT_EQ(bstream_open_write(&s, target.c_str()), 1);
    // Set after the open, so that the open succeeds and the failure falls in the writes.
    platform::atomic_file_fail_after(at);
    // About 300000 bytes, well beyond each limit. The single results are ignored on purpose: the
    // close must report the failure by itself.
    for (int i = 0; i < 100; ++i) bstream_write_blob(&s, big.data(), 3000);
    EXPECT_EQ(bstream_close_write(&s), 0) << at;
    EXPECT_EQ(s.error, BS_ERR_IO);
    EXPECT_NE(s.message.find("cannot write"), std::string::npos) << s.message;
    EXPECT_EQ(sessfix::slurp(target), before) << at;
    EXPECT_EQ(entries(), 1u);
  }

  // A closed stream takes nothing more.
  std::string out;
  ASSERT_EQ(bstream_open_write_mem(&s, &out), 1);
  ASSERT_EQ(bstream_close_write(&s), 1);
  EXPECT_EQ(bstream_write(&s, big.data(), big.size()), 0);
  EXPECT_EQ(bstream_write_short(&s, 1), 0);

  // Read back through the file: the same bytes as in memory.
  BSTREAM r{};
  ASSERT_EQ(bstream_open_read(&r, target.c_str()), 1);
  EXPECT_EQ(r.file_length, static_cast<int64_t>(before.size()));
  std::string back(3000, '\0');
  EXPECT_EQ(bstream_read_blob(&r, back.data(), 3000), 1);
  EXPECT_EQ(back, big);
  bstream_close_read(&r);
  EXPECT_EQ(bstream_read(&r, back.data(), 1), 0);
}

TEST_F(BstreamFile, OpeningFailures) {
  BSTREAM s{};
  EXPECT_EQ(bstream_open_write(&s, (dir_ / "no" / "x.qzs").c_str()), 0);
  EXPECT_FALSE(s.message.empty());
  // Closing a stream whose open failed must return failure, not pretend that a file was written.
  EXPECT_EQ(bstream_close_write(&s), 0);
  EXPECT_EQ(bstream_open_read(&s, (dir_ / "missing.qzs").c_str()), 0);
  bstream_close_read(&s);
  EXPECT_EQ(bstream_open_read(&s, dir_.c_str()), 0);  // a folder
  bstream_close_read(&s);
  // Opening a pipe that has no writer would normally block, so an open that did not refuse it
  // would hang the test.
  ASSERT_EQ(::mkfifo((dir_ / "fifo.qzs").c_str(), 0600), 0);  // refused, not waited on
  EXPECT_EQ(bstream_open_read(&s, (dir_ / "fifo.qzs").c_str()), 0);
  EXPECT_NE(s.message.find("not a regular file"), std::string::npos) << s.message;
  bstream_close_read(&s);
  int status = -1, version = -1;
  EXPECT_EQ(bstream_probe_file((dir_ / "missing.qzs").c_str(), &status, &version), 0);
  EXPECT_EQ(status, BS_PROBE_UNREADABLE);
  { std::ofstream(dir_ / "empty.qzs"); }
  EXPECT_EQ(bstream_probe_file((dir_ / "empty.qzs").c_str(), &status, &version), 0);
  // An empty file counts as unreadable and not as a foreign format, as in the memory probe.
  EXPECT_EQ(status, BS_PROBE_UNREADABLE);
  EXPECT_EQ(version, 0);
}

}  // namespace
