// Writing: number formats, section bookkeeping, golden drawings, round trips of every
// record type in ASCII and binary, and the temporary file that replaces the target.
//
// Golden files: tests/data/dxf/golden/. Regenerate with
//   MC_UPDATE_GOLDEN=1 build-<name>/tests/test_dxf --gtest_filter='DxfWrite.Golden*'
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "tests/dxf/dxf_test_util.h"

using namespace dxft;

namespace {

// Compares text byte for byte with the golden file of that name. With MC_UPDATE_GOLDEN set it
// writes the file first and then reads it back, so an updating run compares the text with itself.
// The stream is a temporary and is closed at the end of its statement, before the read below;
// binary mode keeps the line ends as they are.
void check_golden(const std::string& name, const std::string& text) {
  std::string path = data_path("golden/" + name);
  if (std::getenv("MC_UPDATE_GOLDEN")) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  EXPECT_EQ(read_bytes(path), text) << "golden " << name;
}

// Distinct non-default values in every slot of a record.
void fill_values(void* values, const DXF_TEMPLATE* t, int seed) {
  // Walks the layout of the record's template and writes straight to each slot's offset, past the
  // setters. So values must be a record of that same template with its string slots already
  // constructed. Array slots fall to the default case and stay as they were.
  const DXF_LAYOUT* L = dxf_template_layout(t);
  int k = 0;
  for (const DXF_SLOT& s : L->slots) {
    ++k;
    unsigned char* p = static_cast<unsigned char*>(values) + s.offset;
    switch (s.kind) {
      // Both the code and the running slot number go into the text, so two slots of one record
      // that are swapped compare unequal even where they share a code.
      case DXF_SLOT_STRING:
        *reinterpret_cast<std::string*>(p) = "s" + std::to_string(s.code) + "_" + std::to_string(k + seed);
        break;
      case DXF_SLOT_REAL: {
        // The result is a multiple of 0.25 and so survives six decimals in ASCII unchanged: code
        // 11 in slot 2 with seed 10 gives 13.75 + 2 + 10 + 0.5 = 26.25.
        double v = s.code * 1.25 + k + seed + 0.5;
        // 210, 220 and 230 together are one direction, so they get a vector of length 1: 0.36 +
        // 0.64 = 1.
        if (s.code == 210) v = 0;
        if (s.code == 220) v = 0.6;
        if (s.code == 230) v = 0.8;
        std::memcpy(p, &v, 8);
        break;
      }
      case DXF_SLOT_INT: {
        int32_t v = s.code + k + seed;
        // Stays within 1 to 14, because 15 is the colour of a new record and is left out on
        // writing.
        if (s.code == 62) v = 1 + (k + seed) % 14;
        // Group 66 is a flag that sub-records follow, not a free number.
        if (s.code == 66) v = 1;
        std::memcpy(p, &v, 4);
        break;
      }
      case DXF_SLOT_STRLIST: {
        // The list pointer is stored once, through the slot marked first; the other slots of this
        // kind are skipped so that no second list is made.
        if (!s.first) break;
        DML_LIST* l = dml_create();
        for (const char* n : {"FROZEN_A", "FROZEN_B"}) {
          // The names are copied to the heap with geo_malloc because the list holds the pointers
          // themselves; string literals could not be freed along with the record.
          char* c = static_cast<char*>(geo_malloc(std::strlen(n) + 1));
          std::strcpy(c, n);
          dml_append(l, c);
        }
        *reinterpret_cast<DML_LIST**>(p) = l;
        break;
      }
      default: break;
    }
  }
}

// Gives a linetype its dash lengths. fill_values leaves the array of 49 groups alone but puts an
// arbitrary number into the count, group 73, so both are set here and must agree: three dashes
// give count, capacity and 73 all equal to 3.
void set_dashes(DXF_TABLE_ENTRY* t, std::initializer_list<double> d) {
  auto* a = static_cast<DXF_ARRAY*>(dxf_value_ptr(dxf_entry_values(t), dxf_entry_tmpl(t), 49, 0));
  a->data = geo_malloc(d.size() * 8);
  a->count = a->capacity = static_cast<int32_t>(d.size());
  std::copy(d.begin(), d.end(), static_cast<double*>(a->data));
  int32_t n = static_cast<int32_t>(d.size());
  dxf_set_value(dxf_entry_values(t), dxf_entry_tmpl(t), 73, 0, &n);
}

const int kAllTypes[] = {DXF_POINT,  DXF_LINE,  DXF_CIRCLE,  DXF_ARC,    DXF_TRACE,
                         DXF_SOLID,  DXF_3DLINE, DXF_3DFACE, DXF_TEXT,   DXF_SHAPE,
                         DXF_ATTDEF, DXF_DIMENSION, DXF_VIEWPORT, DXF_POLYLINE, DXF_INSERT};

// Makes one record of each type in kAllTypes, with three sub-records under the polyline and the
// insert. The seed grows by 10 for each record, sub-records included, so that neighbours differ in
// their values.
std::vector<EntityPtr> sample_entities() {
  std::vector<EntityPtr> out;
  int seed = 0;
  for (int type : kAllTypes) {
    EntityPtr e(dxf_new_entity(type, nullptr));
    fill_values(dxf_entity_values(e.get()), dxf_entity_tmpl(e.get()), seed += 10);
    // fill_values stored a linetype and a colour without going through the setters, so the flags
    // that say there is none are cleared by hand.
    e->no_linetype = 0;
    e->no_color = 0;
    int subtype = type == DXF_POLYLINE ? DXF_VERTEX : type == DXF_INSERT ? DXF_ATTRIB : 0;
    for (int i = 0; subtype && i < 3; ++i) {
      DXF_ENTITY* s = dxf_new_entity(subtype, nullptr);
      fill_values(dxf_entity_values(s), dxf_entity_tmpl(s), seed += 10);
      // The middle sub-record, i = 1, has neither colour nor linetype. Its values are put back to
      // 15 and the empty string, which is what a reader leaves when the groups are absent;
      // otherwise the comparison after the round trip would fail.
      s->no_linetype = s->no_color = i % 2;
      if (s->no_color) dxf_set_int(s, 62, 15);
      if (s->no_linetype) dxf_set_string(s, 6, "");
      dxf_entity_append_sub(e.get(), s);
    }
    out.push_back(std::move(e));
  }
  return out;
}

// Makes one entry for each table from LTYPE to APPID, seeded by table number times 100. The
// pointers are plain, so the caller has to free each entry with dxf_free_table_entry.
std::vector<DXF_TABLE_ENTRY*> sample_entries() {
  std::vector<DXF_TABLE_ENTRY*> out;
  for (int t = DXF_TBL_LTYPE; t <= DXF_TBL_APPID; ++t) {
    DXF_TABLE_ENTRY* e = dxf_new_table_entry(t, nullptr);
    fill_values(dxf_entry_values(e), dxf_entry_tmpl(e), t * 100);
    if (t == DXF_TBL_LTYPE) set_dashes(e, {0.5, -0.25, 0.125});
    out.push_back(e);
  }
  return out;
}

}  // namespace

TEST(DxfWrite, RealAndIntegerFormats) {
  struct Case {
    int code;
    double v;
    const char* text;
  } cases[] = {{10, 0.5, "0.5"},
               {10, 1.25, "1.25"},
               {10, 1.0 / 3, "0.333333"},
               {210, 1.0 / 3, "0.3333333333333333"},
               {10, 3, "3.0"},
               {10, -2.75, "-2.75"},
               {10, -0.0, "0.0"},
               {10, 2e18, "1.000000E+20"},
               {10, -5e18, "-1.000000E+20"},
               {40, 123456.0625, "123456.0625"}};
  // The 6 counts decimals, not significant digits: 123456.0625 keeps all ten digits while 1/3 is
  // cut to 0.333333. Code 210 ignores it and gets 16 digits, minus zero loses its sign, and huge
  // values of either sign become 1E+20 with that sign.
  for (const Case& c : cases) EXPECT_EQ(dxf_format_real(c.code, c.v, 6), c.text) << c.v;

  std::string text = write_to_string(DXF_MODE_ASCII, [](DXF_FILE* f) {
    dxf_write_int_group(f, 70, 1);
    dxf_write_int_group(f, 1071, 0);
    dxf_write_int_group(f, 62, -7);
    dxf_write_real_group(f, 210, 1.0 / 3);
    dxf_write_string_group(f, 999, "two\nlines");
    // A null string counts as success yet writes no group, while a NaN is refused with 0. The
    // expected text shows both, since the SECTION added on closing follows directly after the 999
    // group.
    EXPECT_EQ(dxf_write_string_group(f, 1, static_cast<const char*>(nullptr)), 1);
    EXPECT_EQ(dxf_write_real_group(f, 10, std::nan("")), 0);
  });
  // rfind with position 0 can match only at the start, so this checks a prefix and leaves the rest
  // of the closing sections open. Codes are padded to three characters and integers to six.
  EXPECT_EQ(text.rfind(" 70\n     1\n1071\n     0\n 62\n    -7\n210\n0.3333333333333333\n"
                       "999\ntwo\n  0\nSECTION\n",
                       0),
            0u)
      << text;
}

TEST(DxfWrite, GoldenFreshLineAndExport) {
  std::string line = write_to_string(DXF_MODE_ASCII, [](DXF_FILE* f) {
    // The entity is accepted although no section has been begun. That holds only for a fresh file:
    // further down, an entity written between the end of BLOCKS and the start of ENTITIES is
    // refused.
    EntityPtr e(dxf_new_entity(DXF_LINE, f));
    dxf_set_real(e.get(), 11, 2.5);
    dxf_set_real(e.get(), 21, 1.0 / 3);
    EXPECT_EQ(dxf_write_entity(f, e.get()), 1);
  });
  check_golden("fresh_line.dxf", line);

  std::string exp = write_to_string(DXF_MODE_ASCII, [](DXF_FILE* f) {
    // A failing ASSERT leaves only this lambda, not the test, so the checks on the text below
    // still run on whatever was written.
    ASSERT_EQ(dxf_begin_tables(f), 1);
    ASSERT_EQ(dxf_begin_table(f, DXF_TBL_LAYER, 2), 1);
    for (auto [name, col] : {std::pair{"BOUNDARY", 1}, std::pair{"WHITE", 15}}) {
      DXF_TABLE_ENTRY* t = dxf_new_layer_entry(f, name, col, 0, "CONTINUOUS");
      EXPECT_EQ(dxf_write_table_entry(f, t), 1);
      dxf_free_table_entry(t);
    }
    ASSERT_EQ(dxf_end_table(f), 1);
    ASSERT_EQ(dxf_end_tables(f), 1);
    ASSERT_EQ(dxf_begin_blocks(f), 1);
    EntityPtr ins(dxf_new_entity(DXF_INSERT, f));
    // PART is not defined as a block, and inside BLOCKS that is accepted. SectionBookkeeping shows
    // the same kind of insert refused in ENTITIES.
    dxf_set_string(ins.get(), 2, "PART");
    EXPECT_EQ(dxf_write_entity(f, ins.get()), 1);  // scales 1, 70 = 71 = 1: not written
    ASSERT_EQ(dxf_end_blocks(f), 1);
    EntityPtr text0(dxf_new_entity(DXF_TEXT, f));
    EXPECT_EQ(dxf_write_entity(f, text0.get()), 0);  // BLOCKS ended, ENTITIES not begun
    ASSERT_EQ(dxf_begin_entities(f), 1);
    EntityPtr text(dxf_new_entity(DXF_TEXT, f));  // empty layer and style
    dxf_set_string(text.get(), 1, "label");
    EXPECT_EQ(dxf_write_entity(f, text.get()), 1);
    EntityPtr empty(dxf_new_entity(DXF_POLYLINE, f));  // no vertices: no SEQEND
    EXPECT_EQ(dxf_write_entity(f, empty.get()), 1);
    EntityPtr pl(dxf_new_entity(DXF_POLYLINE, f));
    dxf_set_string(pl.get(), 8, "BOUNDARY");
    dxf_set_int(pl.get(), 70, 1);
    for (double x : {0.0, 10.0}) {
      DXF_ENTITY* v = dxf_new_entity(DXF_VERTEX, f);
      dxf_set_string(v, 8, "BOUNDARY");
      dxf_set_real(v, 10, x);
      dxf_set_real(v, 42, x > 0 ? -1.0 : 0.0);
      dxf_entity_append_sub(pl.get(), v);
    }
    EXPECT_EQ(dxf_write_entity(f, pl.get()), 1);
    DXF_PROPS props = dxf_new_props("DRILL", nullptr, 3, 0, nullptr);
    PT3 p = {1, 2, 3};
    EXPECT_EQ(dxf_write_point(f, &p, &props), 1);
  });
  check_golden("export.dxf", exp);
  // The 2 handed to dxf_begin_table appears as the table's group 70. BOUNDARY has its colour
  // group, while WHITE goes from 70 straight to 6 because colour 15 is not written.
  EXPECT_NE(exp.find("  0\nTABLE\n  2\nLAYER\n 70\n     2\n  0\nLAYER\n  2\nBOUNDARY\n 70\n     0\n"
                     " 62\n     1\n  6\nCONTINUOUS\n  0\nLAYER\n  2\nWHITE\n 70\n     0\n"
                     "  6\nCONTINUOUS\n  0\nENDTAB\n"),
            std::string::npos);
  // The text entity had neither style nor layer; on writing they become STANDARD and layer 0.
  EXPECT_NE(exp.find("  7\nSTANDARD\n"), std::string::npos);
  EXPECT_NE(exp.find("  0\nTEXT\n  8\n0\n"), std::string::npos);
  EXPECT_EQ(exp.find(" 41\n"), std::string::npos);
  EXPECT_EQ(exp.find("\n 62\n    15\n"), std::string::npos);
  size_t seqends = 0;
  for (size_t i = exp.find("SEQEND"); i != std::string::npos; i = exp.find("SEQEND", i + 1)) ++seqends;
  // Two polylines and an insert were written, but only the polyline with vertices is closed by a
  // SEQEND, which also carries that polyline's layer.
  EXPECT_EQ(seqends, 1u);
  EXPECT_NE(exp.find("SEQEND\n  8\nBOUNDARY\n"), std::string::npos);
}

TEST(DxfWrite, SectionBookkeeping) {
  // Only TABLES written: the close adds empty BLOCKS and ENTITIES and EOF.
  std::string t = write_to_string(DXF_MODE_ASCII, [](DXF_FILE* f) { dxf_begin_tables(f); });
  // HEADER was not asked for either: beginning TABLES puts an empty one in front of it.
  EXPECT_EQ(t,
            "  0\nSECTION\n  2\nHEADER\n  0\nENDSEC\n  0\nSECTION\n  2\nTABLES\n  0\nENDSEC\n"
            "  0\nSECTION\n  2\nBLOCKS\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n"
            "  0\nEOF\n");
  // An open table, an open sequence: completed on close.
  std::string open = write_to_string(DXF_MODE_ASCII, [](DXF_FILE* f) {
    // TABLES is opened on the way, as dxf_begin_tables was not called. A count of -1 leaves group
    // 70 out, so ENDTAB follows directly after the name in the expected text.
    dxf_begin_table(f, DXF_TBL_LTYPE, -1);
  });
  EXPECT_NE(open.find("  2\nLTYPE\n  0\nENDTAB\n  0\nENDSEC\n"), std::string::npos);
  // Wrong order is refused and writes nothing.
  write_to_string(DXF_MODE_ASCII, [](DXF_FILE* f) {
    ASSERT_EQ(dxf_begin_entities(f), 1);
    // The position is taken after ENTITIES has begun and compared after all the refused calls, so
    // a call that returns 0 but still puts out part of a group is caught too.
    int pos = dxf_tell(f);
    EXPECT_EQ(dxf_begin_tables(f), 0);
    EXPECT_EQ(dxf_begin_blocks(f), 0);
    EXPECT_EQ(dxf_begin_header(f), 0);
    EXPECT_EQ(dxf_begin_table(f, DXF_TBL_LAYER, 0), 0);
    EXPECT_EQ(dxf_end_table(f), 0);
    EXPECT_EQ(dxf_end_tables(f), 0);
    EntityPtr ins(dxf_new_entity(DXF_INSERT, f));
    dxf_set_string(ins.get(), 2, "UNKNOWN");
    EXPECT_EQ(dxf_write_entity(f, ins.get()), 0);  // no such block
    EXPECT_EQ(dxf_tell(f), pos);
    ASSERT_EQ(dxf_end_entities(f), 1);
    EntityPtr line(dxf_new_entity(DXF_LINE, f));
    EXPECT_EQ(dxf_write_entity(f, line.get()), 0);  // after ENTITIES ended
  });
}

// Every record type written and read back is equal, in ASCII and in binary.
TEST(DxfWrite, RoundTripEveryRecord) {
  for (int mode : {DXF_MODE_ASCII, DXF_MODE_BINARY}) {
    SCOPED_TRACE(mode == DXF_MODE_ASCII ? "ASCII" : "binary");
    std::vector<EntityPtr> es = sample_entities();
    std::vector<DXF_TABLE_ENTRY*> ts = sample_entries();
    std::string bytes = write_to_string(mode, [&](DXF_FILE* f) {
      f->state |= DXF_ST_HANDLES;
      for (DXF_TABLE_ENTRY* t : ts) {
        // No dxf_end_table comes between the entries: beginning the next table, or BLOCKS after
        // the last one, has to close the table that is open.
        ASSERT_EQ(dxf_begin_table(f, t->table, 1), 1);
        ASSERT_EQ(dxf_write_table_entry(f, t), 1);
      }
      ASSERT_EQ(dxf_begin_blocks(f), 1);
      // The block header is written as bare groups rather than by a block function, so the writer
      // must follow its state from the groups themselves for dxf_end_block to succeed below.
      dxf_write_string_group(f, 0, "BLOCK");
      dxf_write_string_group(f, 8, "0");
      dxf_write_string_group(f, 2, "ALL");
      dxf_write_int_group(f, 70, 0);
      for (auto& e : es) ASSERT_EQ(dxf_write_entity(f, e.get()), 1) << dxf_entity_name(e->type);
      ASSERT_EQ(dxf_end_block(f), 1);
      ASSERT_EQ(dxf_begin_entities(f), 1);
      for (auto& e : es)
        if (e->type != DXF_INSERT) {
          ASSERT_EQ(dxf_write_entity(f, e.get()), 1);
        }
    });
    ASSERT_FALSE(bytes.empty());
    FilePtr f = open_mem(bytes);
    // The reader is given only the bytes and has to tell the binary form from ASCII by itself.
    ASSERT_EQ((f->mode & DXF_MODE_BINARY) != 0, mode == DXF_MODE_BINARY);
    for (DXF_TABLE_ENTRY* t : ts) {
      ASSERT_TRUE(dxf_seek(f.get(), dxf_table_name(t->table), DXF_SEEK_TABLE));
      DXF_TABLE_ENTRY* r = dxf_read_table_entry(f.get());
      ASSERT_NE(r, nullptr) << dxf_table_name(t->table);
      std::string why;
      EXPECT_TRUE(values_equal(dxf_entry_values(t), dxf_entry_values(r), dxf_entry_tmpl(t), 1e-9,
                               true, &why))
          << dxf_table_name(t->table) << ": " << why;
      dxf_free_table_entry(r);
      dxf_free_table_entry(t);
    }
    ASSERT_TRUE(dxf_seek(f.get(), "ALL", DXF_SEEK_ENTITIES));
    auto in_block = read_all(f.get());
    ASSERT_EQ(in_block.size(), es.size()) << dxf_error_message(f.get());
    for (size_t i = 0; i < es.size(); ++i) {
      std::string why;
      EXPECT_TRUE(entities_equal(es[i].get(), in_block[i].get(), 1e-9, true, &why)) << why;
    }
    auto vp = std::find_if(in_block.begin(), in_block.end(),
                           [](const EntityPtr& e) { return e->type == DXF_VIEWPORT; });
    ASSERT_NE(vp, in_block.end());
    // Looks at the list of 1003 groups directly, so that two empty or missing lists cannot pass as
    // equal; the 2 stands for FROZEN_A and FROZEN_B.
    DML_LIST** frozen = static_cast<DML_LIST**>(
        dxf_value_ptr(dxf_entity_values(vp->get()), dxf_entity_tmpl(vp->get()), 1003, 0));
    ASSERT_TRUE(frozen && *frozen);
    EXPECT_EQ((*frozen)->count, 2);
    ASSERT_TRUE(dxf_seek(f.get(), nullptr, 0));
    EXPECT_EQ(read_all(f.get()).size(), es.size() - 1);
    EXPECT_EQ(f->errors, 0) << dxf_error_message(f.get());
  }
  // Both vectors have gone out of scope by now, so a count above 0 means that a record or
  // sub-record was not freed.
  EXPECT_EQ(dxf_live_entities(), 0);
}

TEST(DxfWrite, BinaryEscapesLargeCodes) {
  std::string b = write_to_string(DXF_MODE_BINARY, [](DXF_FILE* f) {
    dxf_write_int_group(f, 1071, 70000);
    // Values of another kind than the code's are refused and write nothing.
    EXPECT_EQ(dxf_write_string_group(f, 10, "x"), 0);
    EXPECT_EQ(dxf_write_real_group(f, 70, 1.0), 0);
    EXPECT_EQ(dxf_write_string_group(f, 1004, "0G"), 0);
    dxf_write_int_group(f, 70, 3);
    EXPECT_EQ(dxf_write_int_group(f, 70, 70000), 0);  // beyond 16 bits
  });
  // The two accepted groups end at byte 32: 22 for the sentinel, 7 for the escaped group and 3 for
  // the short one. Sections added on closing make the file longer, so the fixed offsets below are
  // inside it.
  ASSERT_GT(b.size(), 32u);
  EXPECT_EQ(b.substr(0, DXF_SENTINEL_SIZE), std::string(g_dxf_sentinel, DXF_SENTINEL_SIZE));
  int16_t code;
  int32_t value;
  // A code too large for one byte is written as 255, then the code in two bytes and, for 1071, the
  // value in four: bytes 22, 23 to 24 and 25 to 28. memcpy is used because these offsets are not
  // aligned.
  EXPECT_EQ(static_cast<unsigned char>(b[22]), 255u);
  std::memcpy(&code, b.data() + 23, 2);
  std::memcpy(&value, b.data() + 25, 4);
  EXPECT_EQ(code, 1071);
  EXPECT_EQ(value, 70000);
  // The next group starts at byte 29 with its code in a single byte, directly after the value,
  // which shows that the three refused calls in between left nothing behind.
  EXPECT_EQ(b[29], 70);
}

// The target is replaced only by a complete file; failures are reported.
TEST(DxfWrite, TemporaryFileReplacesTargetOnlyWhenComplete) {
  std::string dir = ::testing::TempDir() + "dxf_tmp_test";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::string target = dir + "/drawing.dxf";
  std::ofstream(target) << "old content";
  DXF_FILE* f = dxf_open(target.c_str(), DXF_MODE_WRITE | DXF_MODE_ASCII);
  ASSERT_NE(f, nullptr);
  EntityPtr line(dxf_new_entity(DXF_LINE, f));
  // Enough records to go well beyond an output buffer, so that data has reached the disk when the
  // target is checked for its old content before the close.
  for (int i = 0; i < 20000; ++i) ASSERT_EQ(dxf_write_entity(f, line.get()), 1);
  EXPECT_EQ(read_bytes(target), "old content");
  ASSERT_EQ(dxf_close(f), 1);
  std::string now = read_bytes(target);
  EXPECT_GT(now.size(), 20000u * 20);
  EXPECT_EQ(now.substr(now.size() - 8), "  0\nEOF\n");
  // A default-constructed iterator is the end, so this counts directory entries: only the drawing
  // is left and the temporary file is gone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);

  // A directory is no target: refused, nothing left behind.
  std::string sub = dir + "/adir";
  // The subdirectory is not empty, so the check below would notice if it were removed or replaced.
  std::filesystem::create_directories(sub + "/inside");
  EXPECT_EQ(dxf_open(sub.c_str(), DXF_MODE_WRITE | DXF_MODE_BINARY), nullptr);
  EXPECT_TRUE(std::filesystem::is_directory(sub + "/inside"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);

  EXPECT_EQ(dxf_open((dir + "/missing/x.dxf").c_str(), DXF_MODE_WRITE | DXF_MODE_ASCII), nullptr);
  // Writing needs ASCII or BINARY to be named; the write flag alone is refused.
  EXPECT_EQ(dxf_open(target.c_str(), DXF_MODE_WRITE), nullptr);
  EXPECT_EQ(dxf_open((dir + "/none.dxf").c_str(), DXF_MODE_READ), nullptr);
  std::filesystem::remove_all(dir);
}

// Writes that fail reach the caller: a file size limit makes every write past it fail.
TEST(DxfWrite, FailedWriteIsReported) {
  const std::string target = ::testing::TempDir() + "limited.dxf";
  std::filesystem::remove(target);
  DXF_FILE* f = dxf_open(target.c_str(), DXF_MODE_WRITE | DXF_MODE_ASCII);
  ASSERT_NE(f, nullptr);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Going past the limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored the write fails with an error instead, and that error is what the test needs.
  auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit is lowered, so the process may raise it again afterwards. It is set after
  // the open, and 512 KB of text against 4096 bytes is sure to hit it.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string big(1 << 19, 'x');
  EXPECT_EQ(dxf_write_string_group(f, 999, big), 0);
  EXPECT_TRUE(f->errors & DXF_ERR_WRITE);
  // The error sticks: later writes are refused, and the close reports failure as well.
  EXPECT_EQ(dxf_write_code(f, 0), 0);
  EXPECT_EQ(dxf_close(f), 0);
  // The limit holds for the whole process, so it has to be restored before other tests or the test
  // report write files.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(std::filesystem::exists(target));
}

// Abandoning a file being written leaves the target as it was and no temporary file.
TEST(DxfWrite, AbandonKeepsTheTarget) {
  const std::string dir = ::testing::TempDir() + "dxf_abandon";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string target = dir + "/drawing.dxf";
  std::ofstream(target) << "old content";
  DXF_FILE* f = dxf_open(target.c_str(), DXF_MODE_WRITE | DXF_MODE_ASCII);
  ASSERT_NE(f, nullptr);
  EntityPtr line(dxf_new_entity(DXF_LINE, f));
  for (int i = 0; i < 20000; ++i) ASSERT_EQ(dxf_write_entity(f, line.get()), 1);
  // Takes the place of dxf_close: f is finished with here and must not be closed as well.
  dxf_abandon(f);
  EXPECT_EQ(read_bytes(target), "old content");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
  std::filesystem::remove_all(dir);
}

TEST(DxfWrite, RecordCacheAndProps) {
  EntityPtr keep(dxf_new_entity(DXF_POINT, nullptr));
  DXF_ENTITY* a = dxf_new_entity(DXF_CIRCLE, nullptr);
  dxf_set_real(a, 40, 5);
  dxf_set_string(a, 8, "X");
  dxf_free_entity(a);
  EntityPtr b(dxf_new_entity(DXF_CIRCLE, nullptr));  // reused record, defaults set again
  EXPECT_EQ(dxf_get_real(b.get(), 40), 0.0);
  EXPECT_EQ(dxf_get_string(b.get(), 8), "");
  EXPECT_EQ(dxf_get_int(b.get(), 62), 15);
  // The two are keep and b. The freed circle no longer counts, even if its memory is held for
  // reuse.
  EXPECT_EQ(dxf_live_entities(), 2);
  EXPECT_EQ(dxf_new_entity(0, nullptr), nullptr);

  PT3 ex = {0, 0, -1};
  // A colour of -1 means none and sets no_color, while the linetype is present and so no_linetype
  // stays 0.
  DXF_PROPS p = dxf_new_props("L", "DASHED", -1, 2.0, &ex);
  EXPECT_EQ(p.no_color, 1);
  EXPECT_EQ(p.no_linetype, 0);
  dxf_set_real(b.get(), 30, 1.0);
  dxf_apply_props(nullptr, b.get(), &p);
  // The elevation is added to the z that is there: 1.0 + 2.0 = 3.0.
  EXPECT_EQ(dxf_get_real(b.get(), 30), 3.0);
  EXPECT_EQ(dxf_get_real(b.get(), 230), -1.0);
  EXPECT_EQ(dxf_get_string(b.get(), 6), "DASHED");
  EntityPtr line(dxf_new_entity(DXF_LINE, nullptr));
  dxf_set_real(line.get(), 31, 7.0);
  dxf_apply_props(nullptr, line.get(), &p);
  // For a line only the start takes the elevation, 0 + 2.0; the z of the end point, group 31,
  // keeps its 7.0.
  EXPECT_EQ(dxf_get_real(line.get(), 30), 2.0);
  EXPECT_EQ(dxf_get_real(line.get(), 31), 7.0);
  EntityPtr pl(dxf_new_entity(DXF_POLYLINE, nullptr));
  dxf_entity_append_sub(pl.get(), dxf_new_entity(DXF_VERTEX, nullptr));
  dxf_apply_props(nullptr, pl.get(), &p);
  // Applying properties to a polyline also reaches the vertices already appended to it.
  EXPECT_EQ(dxf_get_string(sub(pl.get(), 0), 8), "L");

  DXF_FILTER flt;
  // Criteria that are not set let everything pass. The line is on layer L from the properties
  // applied above and has no colour of its own, so it counts as 15: colour 3 rejects it, and with
  // 15 restored only the type mask can.
  flt.layer = "L";
  EXPECT_EQ(dxf_filter_entity(line.get(), &flt), 1);
  flt.color = 3;
  EXPECT_EQ(dxf_filter_entity(line.get(), &flt), 0);
  flt.color = 15;
  flt.type_mask = DXF_ARC;
  EXPECT_EQ(dxf_filter_entity(line.get(), &flt), 0);
}
