// Reading the drawing corpus: entity counts of the manifest, layers, blocks and their
// nesting, agreement of the ASCII, binary and DXF 2000 versions, and damaged files.
#include <gtest/gtest.h>

#include <set>

#include "tests/dxf/dxf_test_util.h"

using namespace dxft;

namespace {

// What one drawing must yield. The maps and the layer set are compared for equality, so an extra
// type or layer fails the test just as a lacking one does.
struct CorpusCase {
  const char* file;
  std::map<std::string, int> types;    // model space, LWPOLYLINE read as POLYLINE
  std::map<std::string, int> skipped;  // types without a record
  std::set<std::string> layers;
};

// These two layers are expected in each drawing besides its own, and with_base adds them so that
// the rows below list just the drawing's own layers.
const std::set<std::string> kBase = {"0", "Defpoints"};

std::set<std::string> with_base(std::set<std::string> s) {
  s.insert(kBase.begin(), kBase.end());
  return s;
}

// The three versions of a drawing share one map of types, so the counts may not depend on the file
// format. The DXF 2000 version of misc has an ellipse and a spline more, which are expected under
// skipped and not among the types read.
std::vector<CorpusCase> corpus_cases() {
  std::map<std::string, int> pocket = {{"CIRCLE", 1}, {"POLYLINE", 4}};
  std::map<std::string, int> chains = {{"ARC", 3}, {"LINE", 13}};
  std::map<std::string, int> inserts = {{"INSERT", 7}};
  std::map<std::string, int> misc = {{"3DFACE", 1}, {"ARC", 1},   {"CIRCLE", 1},
                                     {"POINT", 3},  {"POLYLINE", 4}, {"SOLID", 1},
                                     {"TEXT", 1},   {"TRACE", 1}};
  auto L = [](std::set<std::string> s) { return with_base(std::move(s)); };
  return {
      {"pocket_r12.dxf", pocket, {}, L({"BOUNDARY", "ISLANDS"})},
      {"pocket_r12_bin.dxf", pocket, {}, L({"BOUNDARY", "ISLANDS"})},
      {"pocket_r2000.dxf", pocket, {}, L({"BOUNDARY", "ISLANDS"})},
      {"chains_r12.dxf", chains, {}, L({"CHAINS"})},
      {"chains_r12_bin.dxf", chains, {}, L({"CHAINS"})},
      {"chains_r2000.dxf", chains, {}, L({"CHAINS"})},
      {"inserts_r12.dxf", inserts, {}, L({"PARTS"})},
      {"inserts_r12_bin.dxf", inserts, {}, L({"PARTS"})},
      {"inserts_r2000.dxf", inserts, {}, L({"PARTS"})},
      {"misc_r12.dxf", misc, {}, L({"MISC", "DRILL"})},
      {"misc_r12_bin.dxf", misc, {}, L({"MISC", "DRILL"})},
      {"misc_r2000.dxf", misc, {{"ELLIPSE", 1}, {"SPLINE", 1}}, L({"MISC", "DRILL"})},
  };
}

// Reads the LAYER table until no entry is left, freeing each entry after its name is copied. The
// position is saved before and restored after, so a caller can use this in the middle of other
// reading.
std::set<std::string> read_layers(DXF_FILE* f) {
  std::set<std::string> names;
  int pos = dxf_tell(f);
  EXPECT_TRUE(dxf_seek(f, "LAYER", DXF_SEEK_TABLE));
  while (DXF_TABLE_ENTRY* t = dxf_read_table_entry(f)) {
    EXPECT_EQ(t->table, DXF_TBL_LAYER);
    names.insert(dxf_entry_string(t, 2));
    dxf_free_table_entry(t);
  }
  EXPECT_TRUE(dxf_seek(f, nullptr, DXF_SEEK_POS, pos));
  return names;
}

// Every entry of every table; BLOCK_RECORD is skipped without error.
int read_every_table(DXF_FILE* f) {
  int n = 0;
  for (const char* name : {"VPORT", "LTYPE", "LAYER", "STYLE", "VIEW", "UCS", "APPID",
                           "DIMSTYLE", "BLOCK_RECORD"}) {
    // A drawing need not have each of these tables; a failed seek means there is nothing to count
    // for that name.
    if (!dxf_seek(f, name, DXF_SEEK_TABLE)) continue;
    while (DXF_TABLE_ENTRY* t = dxf_read_table_entry(f)) {
      ++n;
      dxf_free_table_entry(t);
    }
  }
  return n;
}

}  // namespace

TEST(DxfCorpus, EveryFileReadsAsTheManifestSays) {
  for (const CorpusCase& c : corpus_cases()) {
    SCOPED_TRACE(c.file);
    std::string bytes = corpus(c.file);
    FilePtr f = open_mem(bytes);
    ASSERT_TRUE(f);
    // The file name is the reference here: a name with "_bin" must be recognised as binary, and
    // one without it as text.
    EXPECT_EQ((f->mode & DXF_MODE_BINARY) != 0, std::string(c.file).find("_bin") != std::string::npos);
    EXPECT_EQ(read_layers(f.get()), c.layers);
    EXPECT_GT(read_every_table(f.get()), 5);
    // Without a name this seek goes to the drawing's own entities; with a block's name, as in
    // BlocksAndNesting, it goes to the entities of that block.
    ASSERT_TRUE(dxf_seek(f.get(), nullptr, DXF_SEEK_ENTITIES));
    std::vector<EntityPtr> es = read_all(f.get());
    EXPECT_EQ(count_types(es), c.types);
    EXPECT_EQ(dxf_skipped_types(f.get()), c.skipped);
    // An unknown type is the one error bit a good drawing may raise. The next check ties that bit
    // to the expected skipped types, so it can neither be missing nor appear without cause.
    EXPECT_EQ(f->errors & ~DXF_ERR_UNKNOWN_TYPE, 0) << dxf_error_message(f.get());
    EXPECT_EQ((f->errors & DXF_ERR_UNKNOWN_TYPE) != 0, !c.skipped.empty());
    // Sub-entities count as live entities of their own, so a polyline with 4 vertices adds 5. A
    // difference here means that something was kept besides what read_all returned.
    EXPECT_EQ(dxf_live_entities(), static_cast<int>(es.size()) +
                                       [&] {
                                         int v = 0;
                                         for (auto& e : es) v += vertex_count(e.get());
                                         return v;
                                       }());
  }
  // By now each iteration's entities have been released by their EntityPtr, so a count above zero
  // is a leak.
  EXPECT_EQ(dxf_live_entities(), 0);
}

TEST(DxfCorpus, AsciiBinaryAndR2000AgreeEntityByEntity) {
  for (const char* base : {"pocket", "chains", "inserts", "misc"}) {
    SCOPED_TRACE(base);
    std::string a = corpus(std::string(base) + "_r12.dxf");
    std::string b = corpus(std::string(base) + "_r12_bin.dxf");
    std::string c = corpus(std::string(base) + "_r2000.dxf");
    FilePtr fa = open_mem(a), fb = open_mem(b), fc = open_mem(c);
    ASSERT_TRUE(dxf_seek(fa.get(), nullptr, 0) && dxf_seek(fb.get(), nullptr, 0) &&
                dxf_seek(fc.get(), nullptr, 0));
    auto ea = read_all(fa.get()), eb = read_all(fb.get()), ec = read_all(fc.get());
    // This has to stop the comparison on a mismatch, because the loop indexes both vectors with
    // the same i.
    ASSERT_EQ(ea.size(), eb.size());
    for (size_t i = 0; i < ea.size(); ++i) {
      std::string why;
      EXPECT_TRUE(entities_equal(ea[i].get(), eb[i].get(), 1e-12, true, &why)) << i << ": " << why;
    }
    // DXF 2000: the same geometry; LWPOLYLINE vertices carry the bulges and the closed flag.
    ASSERT_EQ(ea.size(), ec.size());
    for (size_t i = 0; i < ea.size(); ++i) {
      const DXF_ENTITY *x = ea[i].get(), *y = ec[i].get();
      ASSERT_EQ(x->type, y->type) << i;
      EXPECT_EQ(dxf_get_string(x, 8), dxf_get_string(y, 8));
      // The DXF 2000 version is compared by selected groups and not as whole entities, because its
      // LWPOLYLINE is stored in another form than a POLYLINE with VERTEX records.
      for (int code : {10, 20, 30, 40, 50, 51})
        EXPECT_NEAR(dxf_get_real(x, code), dxf_get_real(y, code), 1e-9) << i << " " << code;
      if (x->type != DXF_POLYLINE) continue;
      // Only bit 1, the closed flag, has to agree; the other bits of group 70 are left out of the
      // comparison.
      EXPECT_EQ(dxf_get_int(x, 70) & 1, dxf_get_int(y, 70) & 1);
      ASSERT_EQ(vertex_count(x), vertex_count(y));
      for (int k = 0; k < vertex_count(x); ++k)
        for (int code : {10, 20, 30, 42})
          EXPECT_NEAR(dxf_get_real(sub(x, k), code), dxf_get_real(sub(y, k), code), 1e-9)
              << "vertex " << k << " group " << code;
    }
  }
}

// Looks for one polyline of exactly 450 vertices and for at least one with bit 8 of group 70,
// which marks a 3D polyline. A multiset is used so that a second polyline of 450 vertices would
// show up.
TEST(DxfCorpus, PolylinesKeepEveryVertex) {
  std::string bytes = corpus("misc_r12.dxf");
  FilePtr f = open_mem(bytes);
  ASSERT_TRUE(dxf_seek(f.get(), nullptr, 0));
  std::multiset<int> counts;
  bool has_3d = false;
  for (auto& e : read_all(f.get()))
    if (e->type == DXF_POLYLINE) {
      counts.insert(vertex_count(e.get()));
      has_3d = has_3d || (dxf_get_int(e.get(), 70) & 8);
      for (int k = 0; k < vertex_count(e.get()); ++k) EXPECT_EQ(sub(e.get(), k)->type, DXF_VERTEX);
    }
  EXPECT_EQ(counts.count(450), 1u);
  EXPECT_TRUE(has_3d);
}

TEST(DxfCorpus, BlocksAndNesting) {
  for (const char* file : {"inserts_r12.dxf", "inserts_r12_bin.dxf", "inserts_r2000.dxf"}) {
    SCOPED_TRACE(file);
    std::string bytes = corpus(file);
    FilePtr f = open_mem(bytes);
    ASSERT_TRUE(dxf_seek(f.get(), "PART", DXF_SEEK_ENTITIES));
    auto part = read_all(f.get());
    EXPECT_EQ(count_types(part), (std::map<std::string, int>{
                                     {"POLYLINE", 1}, {"CIRCLE", 1}, {"ARC", 1}, {"LINE", 1},
                                     {"ATTDEF", 1}}));
    // The two entities of PAIR come back as plain INSERTs of PART: reading a block does not expand
    // the blocks it inserts.
    ASSERT_TRUE(dxf_seek(f.get(), "PAIR", DXF_SEEK_ENTITIES));
    auto pair = read_all(f.get());
    ASSERT_EQ(pair.size(), 2u);
    for (auto& e : pair) {
      EXPECT_EQ(e->type, DXF_INSERT);
      EXPECT_EQ(dxf_get_string(e.get(), 2), "PART");
    }
    int pos = dxf_tell(f.get());
    EXPECT_FALSE(dxf_seek(f.get(), "PAR", DXF_SEEK_ENTITIES));  // exact names only
    // A failed seek must leave the reading position untouched, so that a caller can test for a
    // block and go on.
    EXPECT_EQ(dxf_tell(f.get()), pos);

    ASSERT_TRUE(dxf_seek(f.get(), nullptr, 0));
    auto es = read_all(f.get());
    ASSERT_EQ(es.size(), 7u);
    int with_attribs = 0, arrays = 0;
    for (auto& e : es) {
      // vertex_count counts the sub-entities of whatever entity it is given. For an INSERT these
      // are its ATTRIB records.
      if (vertex_count(e.get()) > 0) {
        ++with_attribs;
        EXPECT_EQ(sub(e.get(), 0)->type, DXF_ATTRIB);
        EXPECT_EQ(dxf_get_string(sub(e.get(), 0), 2), "PARTNO");
        EXPECT_EQ(dxf_get_string(sub(e.get(), 0), 7), "STANDARD");
      }
      // Groups 70 and 71 of an INSERT are its column and row counts, so this finds the array of 2
      // by 3.
      if (dxf_get_int(e.get(), 70) == 2 && dxf_get_int(e.get(), 71) == 3) ++arrays;
    }
    EXPECT_EQ(with_attribs, 1);
    EXPECT_EQ(arrays, 1);
    // The fixed indices rely on the entities coming back in file order. Group 41 is the x scale,
    // so -1 is a mirror; group 50 is the rotation in degrees.
    EXPECT_NEAR(dxf_get_real(es[2].get(), 41), -1.0, 1e-12);  // mirrored_x
    EXPECT_NEAR(dxf_get_real(es[1].get(), 50), 30.0, 1e-12);
  }
}

// Damaged files give a clear error naming where, and no crash.
TEST(DxfCorpus, DamagedFiles) {
  // The errors are a minimum, since further bits may be set as well. An empty text matches any
  // message, and entities = -1 means that the number read is not checked.
  struct Case {
    const char* file;
    int errors;        // error bits expected (at least)
    const char* text;  // in the message
    int entities;      // read before the reader stops
  };
  const Case cases[] = {
      {"bad_truncated.dxf", DXF_ERR_READ, "file ends", -1},
      {"bad_no_eof.dxf", 0, "", 16},
      {"bad_float_value.dxf", DXF_ERR_READ, "line 1030: \"1.0.0\" is not a valid real", 0},
      {"bad_group_code.dxf", DXF_ERR_READ, "line 1025: group code \"XX\"", 0},
      {"bad_unknown_entity.dxf", DXF_ERR_UNKNOWN_TYPE, "", 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string bytes = corpus(c.file);
    FilePtr f = open_mem(bytes);
    ASSERT_TRUE(f);
    ASSERT_TRUE(dxf_seek(f.get(), nullptr, 0));
    auto es = read_all(f.get());
    EXPECT_EQ(f->errors & c.errors, c.errors);
    EXPECT_NE(std::string(dxf_error_message(f.get())).find(c.text), std::string::npos)
        << dxf_error_message(f.get());
    if (c.entities >= 0) {
      EXPECT_EQ(static_cast<int>(es.size()), c.entities);
    }
  }
  // A missing 0 EOF is noted, not a read error: the sections before it read whole.
  std::string no_eof = corpus("bad_no_eof.dxf");
  FilePtr n = open_mem(no_eof);
  EXPECT_TRUE(n->no_eof);
  ASSERT_TRUE(dxf_seek(n.get(), nullptr, 0));
  read_all(n.get());
  // The row for this file in the table expects no error bits and so proves nothing about them;
  // this check does.
  EXPECT_EQ(n->errors & DXF_ERR_READ, 0);
  EXPECT_FALSE(open_mem(corpus("chains_r12.dxf"))->no_eof);
  EXPECT_FALSE(open_mem(corpus("chains_r12_bin.dxf"))->no_eof);
  // The cut file: the reader stops inside ENTITIES with an error, whatever it read before.
  std::string cut = corpus("bad_truncated.dxf");
  FilePtr f = open_mem(cut);
  EXPECT_TRUE(f->no_eof);
  ASSERT_TRUE(dxf_seek(f.get(), nullptr, 0));
  auto es = read_all(f.get());
  // The drawings with the missing EOF and with the unknown entity both give 16, so a cut inside
  // ENTITIES has to give fewer.
  EXPECT_LT(es.size(), 16u);
  EXPECT_NE(std::string(dxf_error_message(f.get())).find("file ends"), std::string::npos)
      << dxf_error_message(f.get());
  // Unknown entity: counted and recorded.
  std::string unk = corpus("bad_unknown_entity.dxf");
  FilePtr u = open_mem(unk);
  ASSERT_TRUE(dxf_seek(u.get(), nullptr, 0));
  auto ue = read_all(u.get());
  // The unknown entity is passed over and reading goes on behind it. It is reported by its type
  // name with a count and is not among the entities returned.
  EXPECT_EQ(dxf_skipped_types(u.get()), (std::map<std::string, int>{{"FOOBAR", 1}}));
  EXPECT_EQ(u->skipped.size(), 1u);
  EXPECT_EQ(ue.front()->type, DXF_LINE);
}
