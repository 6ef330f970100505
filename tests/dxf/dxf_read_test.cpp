// Reading groups, records, entities and tables from small hand-made drawings: defaults,
// skipped groups, long names and lines, counted arrays, LWPOLYLINE, DXF 2000 sections,
// binary code escapes and 2-byte codes, and bad input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <utility>

#include "tests/dxf/dxf_test_util.h"

using namespace dxft;

namespace {

using Groups = std::vector<std::pair<int, std::string>>;

std::string ascii(const Groups& g) {
  std::string s;
  for (auto& [c, v] : g) s += std::to_string(c) + "\n" + v + "\n";
  return s;
}

// An ENTITIES section holding the groups, and EOF.
std::string entities(const Groups& g) {
  Groups all = {{0, "SECTION"}, {2, "ENTITIES"}};
  all.insert(all.end(), g.begin(), g.end());
  all.push_back({0, "ENDSEC"});
  all.push_back({0, "EOF"});
  return ascii(all);
}

// Opens the bytes, goes to ENTITIES and reads to the end of the section. Without keep the file is
// closed on return while the entities live on; with keep the handle moves to the caller, who can
// then look at its errors and skipped types. The checks are EXPECT because ASSERT needs a function
// returning void.
std::vector<EntityPtr> read_entities(const std::string& bytes, FilePtr* keep = nullptr) {
  FilePtr f = open_mem(bytes);
  EXPECT_TRUE(f);
  EXPECT_TRUE(dxf_seek(f.get(), nullptr, 0));
  auto es = read_all(f.get());
  if (keep) *keep = std::move(f);
  return es;
}

// Binary groups with 1-byte codes (255 escapes larger ones) or 2-byte codes.
struct Bin {
  // The length is passed explicitly so that a zero byte inside the sentinel would not cut the
  // string short.
  std::string s = std::string(g_dxf_sentinel, DXF_SENTINEL_SIZE);
  // Set this before adding the first group: code() looks at it on each call, so a later change
  // would mix both widths in one file.
  bool two = false;
  // With 1-byte codes, 8 is written as 08, while 1001 (0x3E9) becomes the escape FF followed by E9
  // 03 on a little-endian host. The value 255 must be escaped too, since its own byte is the
  // escape. With 2-byte codes 8 becomes 08 00 and nothing is escaped.
  void code(int c) {
    if (two) {
      int16_t v = static_cast<int16_t>(c);
      s.append(reinterpret_cast<char*>(&v), 2);
    } else if (c < 255) {
      s += static_cast<char>(c);
    } else {
      s += static_cast<char>(255);
      int16_t v = static_cast<int16_t>(c);
      s.append(reinterpret_cast<char*>(&v), 2);
    }
  }
  // The terminating zero byte is added by hand because appending a std::string does not add one.
  // Returning *this lets the calls be chained in file order.
  Bin& str(int c, const std::string& v) {
    code(c);
    s += v;
    s += '\0';
    return *this;
  }
  // Appends the eight raw bytes in host order. The method name fixes the width, and nothing checks
  // it against the code, so a test can also write a code with a value it does not normally carry.
  Bin& real(int c, double v) {
    code(c);
    s.append(reinterpret_cast<char*>(&v), 8);
    return *this;
  }
  Bin& i16(int c, int16_t v) {
    code(c);
    s.append(reinterpret_cast<char*>(&v), 2);
    return *this;
  }
  Bin& i32(int c, int32_t v) {
    code(c);
    s.append(reinterpret_cast<char*>(&v), 4);
    return *this;
  }
};

}  // namespace

// Defaults of missing groups, by type.
TEST(DxfRead, DefaultsOfMissingGroups) {
  // Five entities come back from six records and a SEQEND: the SEQEND closes the POLYLINE and is
  // not an entity of its own. The positions below follow the order of the records here.
  auto es = read_entities(entities({{0, "LINE"}, {8, "L"}, {10, "1"}, {11, "2"},
                                    {0, "VERTEX"}, {10, "1"},
                                    {0, "INSERT"}, {2, "B"},
                                    {0, "TEXT"}, {1, "hi"},
                                    {0, "POLYLINE"}, {0, "SEQEND"}}));
  // This must be ASSERT, since the lines below index es up to 4.
  ASSERT_EQ(es.size(), 5u);
  const DXF_ENTITY* line = es[0].get();
  EXPECT_EQ(line->no_linetype, 1);
  EXPECT_EQ(line->no_color, 1);
  // A missing colour reads as 15 with no_color set. The flag is what tells it from a colour 15
  // written in the file.
  EXPECT_EQ(dxf_get_int(line, 62), 15);
  EXPECT_EQ(dxf_get_string(line, 8), "L");
  EXPECT_EQ(dxf_get_real(line, 210), 0.0);
  const DXF_ENTITY* v = es[1].get();
  // Groups 40 and 41 of a VERTEX default to -1, not 0, so that a missing one can be told from a
  // written 0. Group 42 has no such mark and reads as 0.
  EXPECT_EQ(dxf_get_real(v, 40), -1.0);
  EXPECT_EQ(dxf_get_real(v, 41), -1.0);
  EXPECT_EQ(dxf_get_real(v, 42), 0.0);
  const DXF_ENTITY* ins = es[2].get();
  // The scales default to 1, as 0 would collapse the inserted block; the counts in 70 and 71 are 1
  // for the same reason, giving one copy.
  for (int c : {41, 42, 43}) EXPECT_EQ(dxf_get_real(ins, c), 1.0) << c;
  EXPECT_EQ(dxf_get_int(ins, 70), 1);
  EXPECT_EQ(dxf_get_int(ins, 71), 1);
  EXPECT_EQ(dxf_get_real(ins, 44), 0.0);
  EXPECT_EQ(dxf_get_int(ins, 66), 0);
  EXPECT_EQ(vertex_count(ins), 0);
  EXPECT_EQ(dxf_get_string(es[3].get(), 7), "STANDARD");
  EXPECT_EQ(dxf_get_real(es[3].get(), 41), 1.0);
  EXPECT_EQ(dxf_get_int(es[4].get(), 66), 1);  // a new POLYLINE says vertices follow
}

TEST(DxfRead, UnknownGroupsAndModernGroupsAreSkipped) {
  // The groups 330, 100, 370 and 999 are mixed in between known ones, so a skip that took a line
  // too many or too few would put the following values in the wrong slots. Group 5 is kept and
  // read back as "2E".
  auto es = read_entities(entities({{0, "LINE"}, {5, "2E"}, {330, "1F"}, {100, "AcDbEntity"},
                                    {8, "A"}, {370, "-1"}, {999, "comment"}, {100, "AcDbLine"},
                                    {10, "1.5"}, {20, "2.5"}, {30, "0"}, {11, "3"}, {21, "4"},
                                    {31, "0"}, {62, "3"}, {6, "DASHED"}}));
  ASSERT_EQ(es.size(), 1u);
  EXPECT_EQ(dxf_get_real(es[0].get(), 20), 2.5);
  EXPECT_EQ(dxf_get_real(es[0].get(), 21), 4.0);
  EXPECT_EQ(dxf_get_int(es[0].get(), 62), 3);
  EXPECT_EQ(dxf_get_string(es[0].get(), 6), "DASHED");
  EXPECT_EQ(dxf_get_string(es[0].get(), 5), "2E");
  // Both flags are cleared because groups 6 and 62 are present, the reverse of the LINE in the
  // defaults test.
  EXPECT_EQ(es[0]->no_linetype, 0);
  EXPECT_EQ(es[0]->no_color, 0);
}

// Names are held whole: long layers sharing a prefix stay apart; long lines read whole.
TEST(DxfRead, LongNamesAndLinesAreHeldWhole) {
  // b is copied from a before the suffixes are added, so the names agree in their first 300
  // characters and differ at the very end. A name cut at a fixed length below that would make them
  // equal.
  std::string a(300, 'L'), b = a;
  a += "_A";
  b += "_B";
  std::string text(5000, 'x');
  // The tail makes a cut visible: a text shortened to 5000 characters or fewer would lose "END".
  // Group 40 after it shows that reading goes on at the right line.
  text += "END";
  auto es = read_entities(entities({{0, "POINT"}, {8, a}, {0, "POINT"}, {8, b},
                                    {0, "TEXT"}, {8, a}, {1, text}, {40, "2.0"}}));
  ASSERT_EQ(es.size(), 3u);
  EXPECT_EQ(dxf_get_string(es[0].get(), 8), a);
  EXPECT_EQ(dxf_get_string(es[1].get(), 8), b);
  EXPECT_EQ(dxf_get_string(es[2].get(), 1), text);
  EXPECT_EQ(dxf_get_real(es[2].get(), 40), 2.0);

  // The two blocks hold different entity types, so the type read tells which block the seek
  // reached.
  Groups blocks = {{0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {2, a}, {0, "LINE"}, {8, "1"},
                   {0, "ENDBLK"},  {0, "BLOCK"},  {2, b},      {0, "CIRCLE"}, {0, "ENDBLK"},
                   {0, "ENDSEC"},  {0, "EOF"}};
  std::string bytes = ascii(blocks);
  FilePtr f = open_mem(bytes);
  // Block b is the second one. A comparison of shortened names would stop at the first block and
  // give its LINE instead of the CIRCLE.
  ASSERT_TRUE(dxf_seek(f.get(), b.c_str(), DXF_SEEK_ENTITIES));
  auto in_b = read_all(f.get());
  ASSERT_EQ(in_b.size(), 1u);
  EXPECT_EQ(in_b[0]->type, DXF_CIRCLE);
  // This seek goes back to a block before the current position, so the order of the seeks need not
  // follow the file.
  ASSERT_TRUE(dxf_seek(f.get(), a.c_str(), DXF_SEEK_ENTITIES));
  EXPECT_EQ(read_all(f.get())[0]->type, DXF_LINE);
}

// A counted array takes at most its count; a count of 0 or below gives an empty array.
TEST(DxfRead, CountedArraysAreBoundedByTheirCount) {
  // The count is kept as text because it goes into group 73 as it stands, negative and huge values
  // included. With "2" and five dashes the last three are dropped; with "5" and one dash the array
  // holds one.
  struct Case {
    const char* count;
    int dashes;   // 49 groups in the file
    int expect;
  } cases[] = {{"3", 3, 3}, {"2", 5, 2}, {"0", 2, 0}, {"-4", 2, 0}, {"2000000000", 2, 2},
               {"5", 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    Groups g = {{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LTYPE"}, {70, "1"},
                {0, "LTYPE"},   {2, "DASH"},   {70, "0"},    {3, "- -"},   {72, "65"},
                {73, c.count},  {40, "1.5"}};
    // The dashes are 0.25, 0.5, 0.75 and so on. Multiples of a quarter are exact in a double and
    // fit the six decimals of std::to_string, so the values can be compared with ==.
    for (int i = 0; i < c.dashes; ++i) g.push_back({49, std::to_string(0.25 * (i + 1))});
    g.insert(g.end(), {{0, "ENDTAB"}, {0, "ENDSEC"}, {0, "EOF"}});
    std::string bytes = ascii(g);
    FilePtr f = open_mem(bytes);
    ASSERT_TRUE(dxf_seek(f.get(), "LTYPE", DXF_SEEK_TABLE));
    DXF_TABLE_ENTRY* t = dxf_read_table_entry(f.get());
    ASSERT_NE(t, nullptr);
    const DXF_ARRAY* a = dxf_entry_array(t, 49);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->count, c.expect);
    // Memory must follow the dashes found, not the count stated: for "2000000000" with two dashes
    // the capacity may be at most 4.
    EXPECT_LE(a->capacity, std::max(c.expect, 4));
    for (int i = 0; i < a->count; ++i)
      EXPECT_EQ(static_cast<const double*>(a->data)[i], 0.25 * (i + 1));
    // Group 40 stands before the dashes, so surplus groups 49 that were written outside the array
    // could damage it.
    EXPECT_EQ(dxf_entry_real(t, 40), 1.5);
    dxf_free_table_entry(t);
    EXPECT_EQ(dxf_read_table_entry(f.get()), nullptr);  // ENDTAB
    EXPECT_EQ(f->errors, 0);                           // ENDTAB is no error
  }
}

TEST(DxfRead, TablesUnknownAndSkipped) {
  // The LAYER table has a BLOCK_RECORD between its two layers. It belongs to another table and
  // must be stepped over without ending the table or counting as an entry.
  Groups g = {{0, "SECTION"}, {2, "TABLES"},
              {0, "TABLE"},   {2, "BLOCK_RECORD"}, {70, "1"}, {0, "BLOCK_RECORD"}, {2, "*Model_Space"},
              {0, "ENDTAB"},
              {0, "TABLE"},   {2, "LAYER"}, {5, "2"}, {100, "AcDbSymbolTable"}, {70, "2"},
              {0, "LAYER"},   {2, "0"}, {70, "0"}, {62, "7"}, {6, "CONTINUOUS"},
              {0, "BLOCK_RECORD"}, {2, "stray"},
              {0, "LAYER"},   {2, "NOCOL"}, {70, "0"},
              {0, "ENDTAB"},
              {0, "TABLE"},   {2, "ODD"}, {0, "ODD"}, {2, "x"}, {0, "ENDTAB"},
              {0, "ENDSEC"},  {0, "EOF"}};
  std::string bytes = ascii(g);
  FilePtr f = open_mem(bytes);
  // The seek passes the whole BLOCK_RECORD table before it, including its ENDTAB.
  ASSERT_TRUE(dxf_seek(f.get(), "LAYER", DXF_SEEK_TABLE));
  DXF_TABLE_ENTRY* a = dxf_read_table_entry(f.get());
  DXF_TABLE_ENTRY* b = dxf_read_table_entry(f.get());
  ASSERT_TRUE(a && b);
  EXPECT_EQ(dxf_entry_string(a, 2), "0");
  EXPECT_EQ(dxf_entry_int(a, 62), 7);
  EXPECT_EQ(dxf_entry_string(b, 2), "NOCOL");
  EXPECT_EQ(dxf_entry_int(b, 62), 15);  // no colour group
  // ENDTAB gives null just as an unreadable table does, so the error bits are checked next to tell
  // the two apart.
  EXPECT_EQ(dxf_read_table_entry(f.get()), nullptr);
  EXPECT_EQ(f->errors, 0);
  dxf_free_table_entry(a);
  dxf_free_table_entry(b);
  // BLOCK_RECORD is a table the reader knows but gives no entries for: the seek works, the read
  // returns null and no error is set. ODD below also yields nothing, but sets
  // DXF_ERR_UNKNOWN_TABLE.
  ASSERT_TRUE(dxf_seek(f.get(), "BLOCK_RECORD", DXF_SEEK_TABLE));
  EXPECT_EQ(dxf_read_table_entry(f.get()), nullptr);
  EXPECT_EQ(f->errors, 0);
  ASSERT_TRUE(dxf_seek(f.get(), "ODD", DXF_SEEK_TABLE));
  EXPECT_EQ(dxf_read_table_entry(f.get()), nullptr);
  EXPECT_EQ(f->errors, DXF_ERR_UNKNOWN_TABLE);
  EXPECT_FALSE(dxf_seek(f.get(), "VIEW", DXF_SEEK_TABLE));

  std::string no_tables = entities({{0, "POINT"}});
  FilePtr n = open_mem(no_tables);
  // A failed seek must leave the position where it was. The last check of the test then shows that
  // the file can still be read after the failure.
  int pos = dxf_tell(n.get());
  EXPECT_FALSE(dxf_seek(n.get(), "LAYER", DXF_SEEK_TABLE));
  EXPECT_EQ(dxf_tell(n.get()), pos);
  EXPECT_TRUE(dxf_seek(n.get(), nullptr, 0));
}

// An LWPOLYLINE reads as the POLYLINE with its VERTEX list.
TEST(DxfRead, LwpolylineIsReadAsPolyline) {
  // Group 10 starts a new vertex, and the 20, 40, 41 and 42 after it belong to that vertex. The
  // unknown 91 sits inside the third vertex to show that the 42 behind it still lands there, and
  // the extended data must be passed over to reach the LINE.
  auto es = read_entities(entities({{0, "LWPOLYLINE"}, {5, "A1"}, {100, "AcDbEntity"}, {8, "CUT"},
                                    {62, "1"}, {100, "AcDbPolyline"}, {90, "3"}, {70, "1"},
                                    {43, "0.0"}, {38, "-2.5"},
                                    {10, "0"}, {20, "0"}, {42, "0.5"},
                                    {10, "10"}, {20, "0"}, {40, "0.1"}, {41, "0.2"},
                                    {10, "10"}, {20, "5"}, {91, "7"}, {42, "-1"},
                                    {210, "0"}, {220, "0"}, {230, "-1"},
                                    {1001, "APP"}, {1000, "x"}, {1070, "3"},
                                    {0, "LINE"}, {10, "1"}}));
  ASSERT_EQ(es.size(), 2u);
  const DXF_ENTITY* p = es[0].get();
  EXPECT_EQ(p->type, DXF_POLYLINE);
  EXPECT_EQ(dxf_get_int(p, 70), 1);
  // The input has no group 66; it is set because a POLYLINE with vertices needs it.
  EXPECT_EQ(dxf_get_int(p, 66), 1);
  // The elevation in group 38 becomes group 30 of the POLYLINE, and of its vertices too, as the
  // loop below checks.
  EXPECT_EQ(dxf_get_real(p, 30), -2.5);
  EXPECT_EQ(dxf_get_real(p, 230), -1.0);
  EXPECT_EQ(dxf_get_string(p, 8), "CUT");
  EXPECT_EQ(dxf_get_int(p, 62), 1);
  EXPECT_EQ(p->no_color, 0);
  EXPECT_EQ(p->no_linetype, 1);
  ASSERT_EQ(vertex_count(p), 3);
  // The second vertex has no group 42 and must read 0, not the 0.5 of the vertex before it.
  const double xs[] = {0, 10, 10}, ys[] = {0, 0, 5}, bulges[] = {0.5, 0, -1};
  for (int k = 0; k < 3; ++k) {
    const DXF_ENTITY* v = sub(p, k);
    EXPECT_EQ(v->type, DXF_VERTEX);
    EXPECT_EQ(dxf_get_real(v, 10), xs[k]);
    EXPECT_EQ(dxf_get_real(v, 20), ys[k]);
    EXPECT_EQ(dxf_get_real(v, 30), -2.5);
    EXPECT_EQ(dxf_get_real(v, 42), bulges[k]);
    EXPECT_EQ(dxf_get_string(v, 8), "CUT");
  }
  EXPECT_EQ(dxf_get_real(sub(p, 1), 40), 0.1);
  // The first vertex has no width of its own and keeps -1, even though group 43 gives 0.0 for the
  // polyline as a whole.
  EXPECT_EQ(dxf_get_real(sub(p, 0), 40), -1.0);
  EXPECT_EQ(es[1]->type, DXF_LINE);

  // One by one: the POLYLINE, then its vertices, then the next entity.
  std::string bytes = entities({{0, "LWPOLYLINE"}, {10, "1"}, {20, "2"}, {10, "3"}, {20, "4"},
                                {0, "POINT"}});
  FilePtr f = open_mem(bytes);
  // The flag is set before reading starts, as it decides how the vertices are handed out: here one
  // LWPOLYLINE gives three entities, the POLYLINE with an empty list and two vertices, and the
  // POINT makes four.
  f->state |= DXF_ST_VERTEX_ONE;
  ASSERT_TRUE(dxf_seek(f.get(), nullptr, 0));
  auto one = read_all(f.get());
  ASSERT_EQ(one.size(), 4u);
  EXPECT_EQ(vertex_count(one[0].get()), 0);
  EXPECT_EQ(one[1]->type, DXF_VERTEX);
  EXPECT_EQ(dxf_get_real(one[2].get(), 20), 4.0);
  EXPECT_EQ(one[3]->type, DXF_POINT);
}

TEST(DxfRead, SequencesAndUnknownTypes) {
  // Five entities remain: the POLYLINE with two vertices, INSERT B, INSERT C with its ATTRIB, the
  // empty POLYLINE and the POINT. Neither INSERT has a group 66, so it is the ATTRIB that follows
  // C which opens its sequence. The last POLYLINE may lack a SEQEND because no vertex came after
  // it; once one has, a missing SEQEND is an error.
  auto es = read_entities(entities({
      {0, "POLYLINE"}, {66, "1"}, {1001, "APP"}, {1000, "data"},
      {0, "VERTEX"}, {10, "1"}, {0, "VERTEX"}, {10, "2"}, {1001, "APP"}, {1070, "1"},
      {0, "SEQEND"}, {8, "0"},
      {0, "ELLIPSE"}, {10, "0"}, {11, "1"}, {40, "0.5"},
      {0, "SPLINE"}, {71, "3"}, {0, "ELLIPSE"},
      {0, "INSERT"}, {2, "B"}, {0, "INSERT"}, {2, "C"},
      {0, "ATTRIB"}, {1, "v"}, {2, "TAG"}, {0, "SEQEND"},
      {0, "SEQEND"},  // stray: dropped
      {0, "POLYLINE"}, {0, "POINT"}}));  // no vertices, no SEQEND
  ASSERT_EQ(es.size(), 5u);
  EXPECT_EQ(vertex_count(es[0].get()), 2);
  // The extended data behind this vertex must neither change its values nor end the sequence.
  EXPECT_EQ(dxf_get_real(sub(es[0].get(), 1), 10), 2.0);
  EXPECT_EQ(vertex_count(es[1].get()), 0);
  EXPECT_EQ(dxf_get_string(es[2].get(), 2), "C");
  ASSERT_EQ(vertex_count(es[2].get()), 1);
  EXPECT_EQ(dxf_get_string(sub(es[2].get(), 0), 2), "TAG");
  EXPECT_EQ(vertex_count(es[3].get()), 0);
  EXPECT_EQ(es[4]->type, DXF_POINT);

  // The file is kept here because the skipped types are recorded on it and not on the entities.
  FilePtr f;
  read_entities(entities({{0, "ELLIPSE"}, {0, "MTEXT"}, {0, "HATCH"}, {0, "ELLIPSE"}, {0, "LINE"}}),
                &f);
  EXPECT_EQ(dxf_skipped_types(f.get()),
            (std::map<std::string, int>{{"ELLIPSE", 2}, {"HATCH", 1}, {"MTEXT", 1}}));
  // The list has one item for each record passed over, repeats included: 2 ELLIPSE, 1 HATCH and 1
  // MTEXT make 4, while the map above has three keys.
  EXPECT_EQ(f->skipped.size(), 4u);
}

// DXF 2000 sections around the ones read are passed over.
TEST(DxfRead, ModernSectionsArePassedOver) {
  // The comment group 999 stands before the first section, where a reader expecting 0/SECTION at
  // once would fail.
  Groups g = {{999, "made by hand"},
              {0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"}, {0, "ENDSEC"},
              {0, "SECTION"}, {2, "CLASSES"}, {0, "CLASS"}, {1, "X"}, {90, "0"}, {280, "0"},
              {0, "ENDSEC"},
              {0, "SECTION"}, {2, "ENTITIES"}, {0, "CIRCLE"}, {40, "3"}, {0, "ENDSEC"},
              {0, "SECTION"}, {2, "OBJECTS"}, {0, "DICTIONARY"}, {3, "ACAD_GROUP"}, {0, "ENDSEC"},
              {0, "SECTION"}, {2, "THUMBNAILIMAGE"}, {90, "4"}, {310, "DEADBEEF"},
              {0, "ENDSEC"}, {0, "EOF"}};
  // A UTF-8 byte order mark goes in front, so the first line is not a plain number unless those
  // three bytes are dropped.
  std::string bytes = "\xEF\xBB\xBF" + ascii(g);
  FilePtr f = open_mem(bytes);
  // Asking for a section that is not there is an answer, not an error: the next seek still finds
  // ENTITIES, and the errors are still 0 at the end.
  EXPECT_FALSE(dxf_seek(f.get(), nullptr, DXF_SEEK_BLOCKS));
  ASSERT_TRUE(dxf_seek(f.get(), nullptr, 0));
  auto es = read_all(f.get());
  ASSERT_EQ(es.size(), 1u);
  EXPECT_EQ(dxf_get_real(es[0].get(), 40), 3.0);
  EXPECT_EQ(f->errors, 0) << dxf_error_message(f.get());
  // Sections out of the format's order: one after a later one is missing, whichever is asked
  // for first; the position stays.
  const std::string swapped = ascii({{0, "SECTION"}, {2, "BLOCKS"}, {0, "ENDSEC"}, {0, "SECTION"},
                                     {2, "TABLES"}, {0, "ENDSEC"}, {0, "EOF"}});
  // Both orders are tried because a seek may remember sections it has already passed. TABLES comes
  // before BLOCKS in the format, so here it stays unfound whether or not BLOCKS was visited first.
  for (int first : {DXF_SEEK_TABLE, DXF_SEEK_BLOCKS}) {
    FilePtr s = open_mem(swapped);
    const int at = dxf_tell(s.get());
    if (first == DXF_SEEK_BLOCKS) {
      EXPECT_TRUE(dxf_seek(s.get(), nullptr, DXF_SEEK_BLOCKS));
    }
    EXPECT_FALSE(dxf_seek(s.get(), "LAYER", DXF_SEEK_TABLE));
    // The position is compared in this order only; in the other one the successful seek to BLOCKS
    // has already moved it.
    if (first == DXF_SEEK_TABLE) {
      EXPECT_EQ(dxf_tell(s.get()), at);
    }
    EXPECT_TRUE(dxf_seek(s.get(), nullptr, DXF_SEEK_BLOCKS));
    EXPECT_FALSE(dxf_seek(s.get(), nullptr, DXF_SEEK_ENTITIES));
  }
}

// CR LF line ends and blanks around codes and numbers.
TEST(DxfRead, LineEndsAndBlanks) {
  // The code " 10 " has blanks on both sides, and "  +1.5e1\t" combines leading blanks, a plus
  // sign, an exponent and a tab to give 15. The empty line and the 0x1A byte after EOF must not
  // count as an error.
  std::string bytes =
      "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nPOINT\r\n 10 \r\n  +1.5e1\t\r\n"
      "20\r\n-2\r\n 70\r\n   3\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n\r\n\x1a";
  FilePtr f;
  auto es = read_entities(bytes, &f);
  EXPECT_EQ(f->errors, 0) << dxf_error_message(f.get());
  ASSERT_EQ(es.size(), 1u);
  EXPECT_EQ(dxf_get_real(es[0].get(), 10), 15.0);
  EXPECT_EQ(dxf_get_real(es[0].get(), 20), -2.0);
}

// Reals take the bits std::from_chars gives the same text, also where a short decimal is
// converted by a quotient of exact numbers; text it refuses is refused.
TEST(DxfRead, RealsConvertAsFromChars) {
  // std::from_chars takes neither leading blanks nor a plus sign, so they are stripped first. The
  // pointer must reach the end: "1.2.3" stops after "1.2" and "0x10" after "0", and both are
  // refused. It does accept "inf" and "nan", which isfinite then turns away.
  auto reference = [](std::string_view t, double* v) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    auto r = std::from_chars(t.data(), t.data() + t.size(), *v);
    return !t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size() && std::isfinite(*v);
  };
  auto same = [&](const std::string& text) {
    double want = 0, got = 0;
    const bool ok = reference(text, &want);
    ASSERT_EQ(dxf_parse_number(text, &got), ok) << text;
    if (ok) {
      // The bytes are compared because == would take -0.0 for 0.0 and hide a lost sign.
      EXPECT_EQ(std::memcmp(&want, &got, sizeof got), 0) << text << " " << want << " " << got;
    }
  };
  // 9007199254740992 is 2^53, and the integer after it has no exact double and must be rounded.
  // The long digit strings and the long runs of zeros test where a conversion through exact
  // numbers no longer holds.
  for (const char* t : {"0", "-0", "-0.0", "0.1", "123.4567", " +1.5 ", "1.", ".5", "-.5", "1e5", "1.5E-3",
                        "9007199254740992", "9007199254740993", "900719925474099.3", "0.0000000000000000000001",
                        "0.00000000000000000000001", "1234567890123456789", "12345678901234567890",
                        "00000000000000000001.5", "--1", "+-2", "1.2.3", "", "-", "1,5", "0x10", "inf", "nan"})
    same(t);
  // The fixed seed gives the same 20000 texts in each run, so a failure can be repeated.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    std::string t = rng() % 3 ? "" : "-";
    // There are 1 to 20 digits before the point and, in about three texts of four, a point with 0
    // to 23 digits behind it. Texts such as "12." and numbers with far more digits than a double
    // holds both occur.
    for (int k = static_cast<int>(rng() % 20) + 1; k > 0; --k) t += static_cast<char>('0' + rng() % 10);
    if (rng() % 4) {
      t += '.';
      for (int k = static_cast<int>(rng() % 24); k > 0; --k) t += static_cast<char>('0' + rng() % 10);
    }
    same(t);
  }
}

// Bad input: a clear error with its place, never a crash or a wrong group.
TEST(DxfRead, BadInputGivesErrors) {
  struct Case {
    std::string bytes;
    const char* text;
    const char* block = nullptr;  // read that block instead of ENTITIES
  };
  const Case cases[] = {
      {entities({{0, "LINE"}, {10, "1,5"}}), "line 8: \"1,5\" is not a valid real value of group 10"},
      {entities({{0, "LINE"}, {10, "nan"}}), "is not a valid real"},
      {entities({{0, "LINE"}, {10, "1e999"}}), "is not a valid real"},
      {entities({{0, "LINE"}, {62, "99999999999"}}), "is not a valid integer"},
      {entities({{0, "LINE"}, {62, "1.5"}}), "is not a valid integer"},
      {"0\nSECTION\n2\nENTITIES\n0\nLINE\n\n1\n", "line 7: group code \"\" is not a number"},
      {"0\nSECTION\n2\nENTITIES\n0\nLINE\n10", "file ends before a group value"},
      {"0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n1\n", "file ends inside a record"},
      {"0\nSECTION\n2\nENTITIES\n0\nPOLYLINE\n0\nVERTEX\n0\nLINE\n0\nENDSEC\n0\nEOF\n",
       "POLYLINE is not ended before LINE"},
      {"0\nSECTION\n2\nENTITIES\n0\nPOINT\n0\nEOF\n", "section or block is not ended before EOF"},
      {"0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nA\n0\nLINE\n0\nBLOCK\n2\nB\n0\nENDBLK\n0\nENDSEC\n"
       "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n",
       "line 11: section or block is not ended before BLOCK", "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    FilePtr f = open_mem(c.bytes);
    ASSERT_TRUE(f);
    // Several of these inputs have no EOF, and opening them already leaves a message about that.
    // Clearing it makes the text checked below come from the seek and the reads.
    if (std::string(dxf_error_message(f.get())).find("no 0/EOF") != std::string::npos)
      f->error_text.clear();
    ASSERT_TRUE(dxf_seek(f.get(), c.block, 0));
    read_all(f.get());
    EXPECT_TRUE(f->errors & DXF_ERR_READ);
    EXPECT_NE(std::string(dxf_error_message(f.get())).find(c.text), std::string::npos)
        << dxf_error_message(f.get());
  }
  // A read error is final: the reader does not resynchronise on later lines.
  std::string bytes = entities({{0, "LINE"}, {10, "x"}, {0, "LINE"}, {0, "LINE"}});
  FilePtr f = open_mem(bytes);
  ASSERT_TRUE(dxf_seek(f.get(), nullptr, 0));
  // Nothing comes back at all: the LINE with the bad value is dropped, and the two good ones after
  // it are not reached.
  EXPECT_TRUE(read_all(f.get()).empty());
  EXPECT_EQ(dxf_read_code(f.get()), DXF_END);
  // The entity that was being filled when the error came must have been freed, as well as those of
  // the cases above.
  EXPECT_EQ(dxf_live_entities(), 0);
  // Not a sentinel: read as ASCII from the first byte.
  std::string almost = std::string(g_dxf_sentinel, 20) + "\n" + entities({{0, "POINT"}});
  FilePtr a = open_mem(almost);
  EXPECT_EQ(a->mode & DXF_MODE_BINARY, 0);
  EXPECT_FALSE(dxf_seek(a.get(), nullptr, 0));
  EXPECT_TRUE(a->errors & DXF_ERR_READ);
}

// A line longer than the reader takes (a code line over 512 bytes, a value line or binary
// string over DXF_MAX_VALUE_LINE) is refused where it starts, with its line number, without
// reading it whole: a file of one such line of 2 MB leaves the window small. A value line
// of the longest length is taken (FileReadsAsTheSameBytesInMemory).
TEST(DxfRead, OverlongLinesAreRefusedAtOnce) {
  const std::string head = "0\nSECTION\n2\nENTITIES\n0\nLINE\n";
  const std::string huge(size_t{2} << 20, 'x');
  struct Case {
    std::string bytes;
    const char* text;
  };
  // The first case is one letter too long. In the second, 16384 letters are followed by two CRs:
  // one belongs to the line end and the other counts as content, making 16385. Blanks before a
  // code count too, as the 513 in the fourth case show. The two uses of huge as a value have no
  // line end or terminator, so a reader looking for one would run to the end of the file.
  const Case cases[] = {
      {head + "8\n" + std::string(DXF_MAX_VALUE_LINE + 1, 'L') + "\n0\nENDSEC\n0\nEOF\n",
       "line 8: line longer than 16384 bytes"},
      {head + "8\n" + std::string(DXF_MAX_VALUE_LINE, 'L') + "\r\r\n0\nENDSEC\n0\nEOF\n",
       "line 8: line longer than 16384 bytes"},
      {head + "8\n" + huge, "line 8: line longer than 16384 bytes"},
      {head + std::string(DXF_MAX_CODE_LINE + 1, ' ') + "8\n0\n0\nENDSEC\n0\nEOF\n",
       "line 7: line longer than 512 bytes"},
      {huge, "line 1: line longer than 512 bytes"},
      {Bin().str(0, "SECTION").str(2, "ENTITIES").str(0, "LINE").s + "\x08" + huge,
       "string value longer than 16384 bytes"},
  };
  // The process id keeps test runs at the same time from writing to the same file.
  const std::string path = ::testing::TempDir() + "dxf_long_" + std::to_string(getpid()) + ".dxf";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    {
      // The inner scope closes the stream, so the bytes are on disk before dxf_open reads them.
      std::ofstream out(path, std::ios::binary);
      out.write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
    }
    FilePtr mem = open_mem(c.bytes), file(dxf_open(path.c_str(), DXF_MODE_READ));
    for (DXF_FILE* f : {mem.get(), file.get()}) {
      ASSERT_TRUE(f);
      // The seek is not asserted, because where the first line itself is too long it already
      // fails; the error must be set either way.
      if (dxf_seek(f, nullptr, 0)) read_all(f);
      EXPECT_TRUE(f->errors & DXF_ERR_READ);
      EXPECT_NE(std::string(dxf_error_message(f)).find(c.text), std::string::npos) << dxf_error_message(f);
    }
    // The limit is 131072 bytes, against 2097152 in the huge line: the reader must give up before
    // taking the line in.
    EXPECT_LE(file->window.size(), size_t{1} << 17);
  }
  std::remove(path.c_str());
}

TEST(DxfRead, BinaryCodesAboveByteRangeAndTwoByteCodes) {
  for (bool two : {false, true}) {
    SCOPED_TRACE(two ? "2-byte codes" : "1-byte codes");
    Bin b;
    // This comes before the first str() so that the whole file has one width. The reader has to
    // find the width from the bytes: the first group starts 00 53 with 1-byte codes and 00 00 53
    // with 2-byte ones.
    b.two = two;
    b.str(0, "SECTION").str(2, "ENTITIES");
    // Binary values carry no size, so even for groups it drops, such as 370, 90 and the extended
    // data, the reader must know the width from the code. A wrong width would shift what follows
    // and lose the ENDSEC.
    b.str(0, "LINE").str(5, "1A").str(100, "AcDbEntity").str(8, "L1").real(10, 1.5)
        .real(20, 2.5).real(11, 3).real(21, 4).i16(62, 5).i16(370, -1).i32(90, 7)
        .str(1001, "APP").str(1000, "v").i32(1071, 123456).real(1010, 1).real(1020, 2)
        .real(1030, 3).i16(1070, 9);
    // Group 1004 holds raw bytes: one byte for the length, here 2, and then that many bytes, with
    // no terminator. None of the Bin methods writes this form.
    b.code(1004);
    b.s += static_cast<char>(2);
    b.s += "\x01\x02";
    b.str(0, "ENDSEC").str(0, "EOF");
    FilePtr f = open_mem(b.s);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->mode & DXF_MODE_BINARY);
    EXPECT_EQ(f->two_byte_codes, two);
    EXPECT_EQ(f->errors, 0) << dxf_error_message(f.get());
    ASSERT_TRUE(dxf_seek(f.get(), nullptr, 0));
    auto es = read_all(f.get());
    ASSERT_EQ(es.size(), 1u) << dxf_error_message(f.get());
    EXPECT_EQ(dxf_get_real(es[0].get(), 21), 4.0);
    EXPECT_EQ(dxf_get_int(es[0].get(), 62), 5);
    EXPECT_EQ(dxf_get_string(es[0].get(), 8), "L1");
    EXPECT_EQ(f->errors, 0) << dxf_error_message(f.get());
  }
  // Truncated binary values fail with the offset.
  Bin t;
  t.str(0, "SECTION").str(2, "ENTITIES").str(0, "LINE");
  // A real needs eight bytes and the file ends after three. Binary files have no lines, so the
  // error gives an offset.
  t.code(10);
  t.s += "\x01\x02\x03";
  FilePtr f = open_mem(t.s);
  ASSERT_TRUE(dxf_seek(f.get(), nullptr, 0));
  EXPECT_TRUE(read_all(f.get()).empty());
  EXPECT_NE(std::string(f->error_text).find("offset"), std::string::npos);
  EXPECT_TRUE(f->errors & DXF_ERR_READ);
  // A code whose value size is unknown is refused, not misread.
  Bin u;
  u.str(0, "SECTION").str(2, "ENTITIES").str(0, "LINE");
  // The eight bytes and the proper ending behind them do not help: the reader cannot tell how far
  // to step for code 85 and must stop there.
  u.real(85, 1.0);
  u.str(0, "ENDSEC").str(0, "EOF");
  FilePtr g = open_mem(u.s);
  ASSERT_TRUE(dxf_seek(g.get(), nullptr, 0));
  EXPECT_TRUE(read_all(g.get()).empty());
  EXPECT_NE(std::string(g->error_text).find("unknown value size"), std::string::npos);
}

TEST(DxfRead, PositionsAndGroupSearch) {
  std::string bytes = entities({{0, "POINT"}, {8, "A"}, {0, "LINE"}, {8, "B"}});
  FilePtr f = open_mem(bytes);
  ASSERT_TRUE(dxf_seek(f.get(), nullptr, 0));
  int start = dxf_tell(f.get());
  int at = -1;
  ASSERT_TRUE(dxf_find_group(f.get(), 8, "B", &at));
  EXPECT_GT(at, start);
  // Unlike a failed dxf_seek, a failed search does not go back: it has read up to EOF, which is
  // why the next step seeks to start.
  EXPECT_FALSE(dxf_find_group(f.get(), 8, "C", nullptr));  // EOF ends the search
  EXPECT_GT(dxf_tell(f.get()), at);
  ASSERT_TRUE(dxf_seek(f.get(), nullptr, DXF_SEEK_POS, start));
  DXF_FILTER only_lines;
  // The entity type serves directly as the mask, so the POINT is passed over and the LINE comes
  // back from one call.
  only_lines.type_mask = DXF_LINE;
  EntityPtr e(dxf_read_entity(f.get(), &only_lines));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->type, DXF_LINE);
  EXPECT_EQ(f->last_layer, "B");
  // The position lies far behind the end of this short file and must be refused.
  EXPECT_FALSE(dxf_seek(f.get(), nullptr, DXF_SEEK_POS, 1 << 30));
}

// The record reader stops before a header variable and before extended data; VIEWPORT
// keeps its own first 1001 group and stops at a second.
TEST(DxfRead, RecordReaderEndings) {
  // The result is the code of the group that ended the record, which the next read must give
  // again.
  struct Case {
    Groups groups;
    int type;
    int result;
  } cases[] = {
      {{{10, "1"}, {9, "$EXTMIN"}, {10, "0"}}, DXF_POINT, 9},
      {{{10, "1"}, {1001, "APP"}, {1000, "x"}}, DXF_POINT, 1001},
      {{{10, "1"}, {0, "LINE"}}, DXF_POINT, 0},
      {{{10, "1"}, {1001, "ACAD"}, {1000, "MVIEW"}, {1001, "OTHER"}}, DXF_VIEWPORT, 1001},
  };
  for (const Case& c : cases) {
    std::string bytes = ascii(c.groups) + "0\nEOF\n";
    FilePtr f = open_mem(bytes);
    // The entity is made first and its values filled by the record reader directly, without
    // dxf_read_entity and without a section around the groups.
    EntityPtr e(dxf_new_entity(c.type, f.get()));
    int lt = 0, col = 0;
    EXPECT_EQ(dxf_read_record(f.get(), dxf_entity_values(e.get()), dxf_entity_tmpl(e.get()), &lt,
                              &col),
              c.result);
    // In the first case a second group 10 with 0 follows $EXTMIN. Reading past the 9 would
    // overwrite the 1 with it.
    EXPECT_EQ(dxf_get_real(e.get(), 10), 1.0);
    // set back before the group that ended the record
    EXPECT_EQ(dxf_read_code(f.get()), c.result);
  }
  // VIEWPORT: its 1001 and 1000 land in their slots.
  std::string bytes = entities({{0, "VIEWPORT"}, {1001, "ACAD"}, {1000, "MVIEW"}, {1002, "{"},
                                {1070, "16"}, {1003, "FROZEN"}, {1002, "}"}});
  auto es = read_entities(bytes);
  ASSERT_EQ(es.size(), 1u);
  EXPECT_EQ(dxf_get_string(es[0].get(), 1000), "MVIEW");
  // Group 1002 occurs twice in the record and is held as an array, so the braces are read by index
  // in file order.
  EXPECT_EQ(dxf_get_string(es[0].get(), 1002, 0), "{");
  EXPECT_EQ(dxf_get_string(es[0].get(), 1002, 1), "}");
  EXPECT_EQ(dxf_get_int(es[0].get(), 1070), 16);
}

// One-by-one mode: a POLYLINE's vertices come as entities of their own; SEQEND ends them.
TEST(DxfRead, VerticesOneByOne) {
  std::string bytes = entities({{0, "POLYLINE"}, {0, "VERTEX"}, {10, "1"}, {0, "VERTEX"},
                                {10, "2"}, {0, "SEQEND"}, {0, "LINE"}});
  FilePtr f = open_mem(bytes);
  f->state |= DXF_ST_VERTEX_ONE;
  ASSERT_TRUE(dxf_seek(f.get(), nullptr, 0));
  std::vector<int> types;
  std::vector<int> pending;
  // The loop frees each entity itself, as the reader hands over ownership. The state is taken
  // before the next read, so pending tells how things stood after that entity.
  while (DXF_ENTITY* e = dxf_read_entity(f.get(), nullptr)) {
    types.push_back(e->type);
    pending.push_back((f->state & DXF_ST_SEQUENCE) != 0);
    dxf_free_entity(e);
  }
  EXPECT_EQ(types, (std::vector<int>{DXF_POLYLINE, DXF_VERTEX, DXF_VERTEX, DXF_LINE}));
  // The bit is not yet set after the POLYLINE, is set after both vertices, and is clear again
  // after the LINE, because the call that returns the LINE first consumes the SEQEND.
  EXPECT_EQ(pending, (std::vector<int>{0, 1, 1, 0}));
}

// A file is read through a window that moves along and grows for a line of the longest
// length taken: a drawing of many windows reads by path exactly as the same bytes in
// memory, positions taken with
// dxf_tell lead back to the same entities, and errors name the same place.
TEST(DxfRead, FileReadsAsTheSameBytesInMemory) {
  // Writes 2000 TEXT and 4000 LINE entities. The values depend on i, so an entity read from the
  // wrong place would differ from the expected one. Number 3000 is a multiple of 3, hence a TEXT,
  // and carries the longest value line, in the middle of the drawing where the window has to grow.
  auto drawing = [](int mode) {
    return write_to_string(mode, [](DXF_FILE* f) {
      for (int i = 0; i < 6000; ++i) {
        EntityPtr e(dxf_new_entity(i % 3 ? DXF_LINE : DXF_TEXT, f));
        dxf_set_string(e.get(), 8, "L" + std::to_string(i % 7));
        dxf_set_real(e.get(), 10, i * 0.5);
        dxf_set_real(e.get(), 20, -i);
        if (i % 3 == 0)
          dxf_set_string(e.get(), 1, std::string(i == 3000 ? DXF_MAX_VALUE_LINE : 1 + i % 40, 'a' + i % 26));
        ASSERT_EQ(dxf_write_entity(f, e.get()), 1);
      }
    });
  };
  const std::string text = drawing(DXF_MODE_ASCII), bin = drawing(DXF_MODE_BINARY);
  // The sizes must stay well above the window limit of 131072 bytes checked below; a smaller
  // drawing could fit in one window and prove nothing.
  ASSERT_GT(text.size(), 400000u);
  ASSERT_GT(bin.size(), 200000u);
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::string bad_real = text;
  // Finds the last group 10 in the text. The pattern is five characters long, so at + 5 is the
  // start of the value, which is replaced up to its line end. Being the last one, it leaves the
  // earlier groups 10 to be read before the error.
  const size_t at = bad_real.rfind("\n 10\n");
  bad_real.replace(at + 5, bad_real.find('\n', at + 5) - (at + 5), "1.0.0");
  // Cases 0 to 2 are whole drawings, 3 has the bad real, and 4 and 5 are cut off. The checks on k
  // below depend on this order.
  const std::string cases[] = {text, crlf, bin, bad_real, text.substr(0, text.size() * 2 / 3),
                               bin.substr(0, bin.size() * 3 / 4)};
  const std::string path = ::testing::TempDir() + "dxf_window_" + std::to_string(getpid()) + ".dxf";
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(k);
    const std::string& bytes = cases[k];
    {
      std::ofstream out(path, std::ios::binary);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    FilePtr mem = open_mem(bytes), file(dxf_open(path.c_str(), DXF_MODE_READ));
    ASSERT_TRUE(mem && file);
    EXPECT_EQ(file->mode, mem->mode);
    EXPECT_EQ(file->no_eof, mem->no_eof);
    ASSERT_TRUE(dxf_seek(mem.get(), nullptr, 0));
    ASSERT_TRUE(dxf_seek(file.get(), nullptr, 0));
    std::vector<EntityPtr> a, b;
    std::vector<int> where;
    for (;;) {
      // The position is taken before the entity is read, so where[j] is the start of entity 97 *
      // j. For 6000 entities that gives 62 places, the last at entity 5917.
      if (b.size() % 97 == 0) where.push_back(dxf_tell(file.get()));
      DXF_ENTITY* e = dxf_read_entity(file.get(), nullptr);
      if (!e) break;
      b.emplace_back(e);
    }
    a = read_all(mem.get());
    ASSERT_EQ(a.size(), b.size());
    // The three whole drawings must give 6000 entities and the damaged ones fewer, so two readers
    // that both stop early cannot pass as equal.
    EXPECT_EQ(a.size() == 6000, k < 3) << a.size();
    std::string why;
    for (size_t i = 0; i < a.size(); ++i)
      ASSERT_TRUE(entities_equal(a[i].get(), b[i].get(), 0, true, &why)) << i << ": " << why;
    EXPECT_EQ(file->errors, mem->errors);
    EXPECT_STREQ(dxf_error_message(file.get()), dxf_error_message(mem.get()));
    EXPECT_LE(file->window.size(), size_t{1} << 17);  // a window and the longest line, not the file
    if (k == 3) {
      EXPECT_NE(std::string(dxf_error_message(file.get())).find("\"1.0.0\""), std::string::npos);
    }
    // Seeking back is tried on the whole drawings only, since the others stop with entities
    // unread.
    if (k >= 3) continue;
    // Back to remembered places, last first.
    for (size_t j = where.size() - 1; j > 0; --j) {
      ASSERT_TRUE(dxf_seek(file.get(), nullptr, DXF_SEEK_POS, where[j]));
      EntityPtr e(dxf_read_entity(file.get(), nullptr));
      ASSERT_TRUE(e) << j;
      EXPECT_TRUE(entities_equal(e.get(), a[j * 97].get(), 0, true, &why)) << j << ": " << why;
    }
  }
  std::remove(path.c_str());
}
