// Clipboard paste: records into entities (arc directions, colours, layers, skipped and
// failed records), damaged blocks, and a pasted block against the DXF import of the same
// geometry.
#include "document/clipboard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "document/dxf_import.h"
#include "document/entity_kinds.h"
#include "document/entity_ops.h"
#include "geometry/curve3.h"
#include "geometry/cv3_ops.h"
#include "tests/document/clip_block.h"
#include "tests/dxf/dxf_text.h"

namespace {

using clipblock::Block;

// Pastes hand-built clipboard blocks into a fresh entity store and checks the entities, layers and
// report that come out. Doc holds what one document needs for that: the store with curves and
// points registered, the layer table with its count, and the report filled by paste(). The tests
// build a block, alter its bytes where a case calls for damage, pass it to paste() and read the
// result back through entities(), layer_of() and the curve helpers. The last test sends the same
// drawing through the DXF importer and compares the two stores by index.
struct Doc {
  ENTITY_STORE store{};
  LAYER_REC* layers[LAYER_TABLE_CAPACITY] = {};
  int layer_count = 0;
  CLIP_REPORT report;

  // Both kinds are registered before the first paste, since pasted lines, arcs and circles are
  // stored as curves and pasted points as markers.
  Doc() {
    es_init(&store);
    es_register_curves(&store);
    es_register_points(&store);
  }
  // Frees as many layer records as layer_count says, so the count has to stay in step with the
  // table.
  ~Doc() {
    es_free(&store);
    layer_free_all(layers, layer_count);
  }
  // A copy would hold the same store and layer pointers, and both destructors would free them.
  Doc(const Doc&) = delete;
  Doc& operator=(const Doc&) = delete;

  // The layer table and its count outlive the call, so a second paste into the same Doc meets the
  // layers and entities of the first.
  int paste(const std::string& bytes, int background = 15) {
    return clip_paste_geometry(bytes.data(), bytes.size(), &store, layers, &layer_count,
                               background, &report);
  }
  // Walks the store's list from its first node; the tests index the result by the order in which
  // the records were pasted. The pointers still belong to the store and end with the Doc.
  std::vector<ENTITY*> entities() const {
    std::vector<ENTITY*> out;
    for (DML_NODE* n = dml_first(store.list); n; n = dml_next(n))
      out.push_back(static_cast<ENTITY*>(dml_record(n)));
    return out;
  }
  // An index at or above layer_count, or an empty slot, gives "?" so that a wrong layer shows up
  // as a text mismatch.
  std::string layer_of(const ENTITY* e) const {
    return e->layer < layer_count && layers[e->layer] ? layer_name(layers[e->layer]) : "?";
  }
};

// Meant for entities of kind ENT_CURVE: the cast is unchecked, and the data of a point is a
// POINT_MARKER.
const CURVE3* curve(const ENTITY* e) { return static_cast<const CURVE3*>(e->data); }

PT3 start_of(const ENTITY* e) {
  PT3 p{};
  cv3_start_pt(curve(e), &p);
  return p;
}
PT3 end_of(const ENTITY* e) {
  PT3 p{};
  cv3_end_pt(curve(e), &p);
  return p;
}
// Evaluates the curve half way between its start and end parameters. Two arcs can share both ends
// and yet run round opposite sides of the circle; this point tells them apart.
PT3 mid_of(const ENTITY* e) {
  PT3 p{};
  cv3_eval(curve(e), (curve(e)->start.t + curve(e)->end.t) / 2, &p);
  return p;
}

// The tolerance applies to each axis on its own, not to the distance. A NaN coordinate makes its
// comparison false and so never counts as near.
bool near(const PT3& a, const PT3& b, double tol = 1e-9) {
  return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

// A macro, so that a failure is reported at the line of the test. It also requires z to be 0. The
// commas inside PT3{...} get through EXPECT_TRUE because the parentheses of near() enclose them.
#define EXPECT_PT(p, X, Y) EXPECT_TRUE(near(p, PT3{X, Y, 0})) << #p << " " << (p).x << "," << (p).y

// --- records into entities ---------------------------------------------------------------------

struct RecordCase {
  const char* name;
  Block block;
  // The case with colour 300 uses 0 here: on a background of 15 the limited colour would itself be
  // the background's, and the limit could not be seen on its own.
  int background;
  // Compared with the store's count before check runs, so check may index entities() below this
  // number.
  int entities;
  std::function<void(const Doc&)> check;
};

TEST(ClipPaste, RecordsBecomeEntities) {
  const double q = GEO_PI / 2;
  // Sine and cosine of 45 degrees, used for the middle points of the quarter arcs.
  const double h = std::sqrt(0.5);
  const std::vector<RecordCase> cases = {
      {"clockwise quarter arc", Block().arc(1, "A", 0, 0, 1, 0, q, 0), 15, 1,
       [&](const Doc& d) {
         // The arc starts at angle 0 and turns a quarter clockwise to -90 degrees, so its middle
         // lies at -45 degrees, (h, -h). Run the other way it would be (h, h).
         ENTITY* e = d.entities()[0];
         EXPECT_PT(start_of(e), 1, 0);
         EXPECT_PT(end_of(e), 0, -1);
         EXPECT_PT(mid_of(e), h, -h);
       }},
      {"counter-clockwise arc, sweep taken by magnitude", Block().arc(1, "A", 2, 3, 2, q, -q, 1),
       15, 1,
       [&](const Doc& d) {
         // Centre (2, 3), radius 2 and a start at 90 degrees give (2, 3 + 2). The direction
         // decides the turn, not the minus sign of the sweep, so the arc ends at 180 degrees, (2 -
         // 2, 3), with its middle at 135 degrees.
         ENTITY* e = d.entities()[0];
         EXPECT_PT(start_of(e), 2, 5);
         EXPECT_PT(end_of(e), 0, 3);
         EXPECT_PT(mid_of(e), 2 - 2 * h, 3 + 2 * h);
       }},
      {"negative direction is clockwise", Block().arc(1, "A", 0, 0, 1, q, q, -7), 15, 1,
       [&](const Doc& d) { EXPECT_PT(end_of(d.entities()[0]), 1, 0); }},
      {"a whole turn is the full circle", Block().arc(1, "A", 1, 1, 2, 0.3, GEO_TWO_PI, 1), 15, 1,
       [&](const Doc& d) {
         EXPECT_TRUE(cv3_is_closed(curve(d.entities()[0])));
         EXPECT_NEAR(cv3_length(curve(d.entities()[0])), 4 * GEO_PI, 1e-9);
       }},
      {"circle", Block().circle(2, "C", 1, 2, 3), 15, 1,
       [&](const Doc& d) {
         EXPECT_TRUE(cv3_is_closed(curve(d.entities()[0])));
         EXPECT_NEAR(cv3_length(curve(d.entities()[0])), 6 * GEO_PI, 1e-9);
         // The box has to cover the whole circle: centre x 1 minus radius 3 is -2.
         EXPECT_NEAR(curve(d.entities()[0])->box.xmin, -2, 1e-9);
       }},
      {"line: colour, layer, visible in the XY plane only",
       Block().line(4, "Outline", 0, 0, 5, 0), 15, 1,
       [&](const Doc& d) {
         ENTITY* e = d.entities()[0];
         EXPECT_EQ(e->kind, ENT_CURVE);
         EXPECT_EQ(e->color, 4);
         EXPECT_EQ(d.layer_of(e), "Outline");
         // An exact comparison, so a second plane or a selection flag would fail it.
         EXPECT_EQ(e->flags, ENT_VISIBLE | ENT_PLANE_XY);
         EXPECT_PT(end_of(e), 5, 0);
       }},
      {"point marker of size 0.5", Block().point(3, "P", 7, 8), 15, 1,
       [&](const Doc& d) {
         ENTITY* e = d.entities()[0];
         // ASSERT leaves just this lambda, before the cast below could read other data as a
         // marker.
         ASSERT_EQ(e->kind, ENT_POINT);
         auto* m = static_cast<const POINT_MARKER*>(e->data);
         EXPECT_EQ(m->x, 7);
         EXPECT_EQ(m->y, 8);
         EXPECT_EQ(m->z, 0);
         EXPECT_EQ(m->size, 0.5);
         EXPECT_EQ(e->flags, ENT_VISIBLE | ENT_PLANE_XY);
       }},
      {"type 4 is skipped and the next record read",
       Block().record(4, 1, "A", {1, 2, 3}).line(1, "A", 0, 0, 1, 1), 15, 1,
       [](const Doc& d) {
         // The skipped record still counts in records. Its size, 2 + 4 + 3 * 8 = 30 bytes, leads
         // the reader to the line behind it.
         EXPECT_EQ(d.report.unknown, 1);
         EXPECT_EQ(d.report.records, 2);
       }},
      {"a larger size skips the padding", Block().record(1, 1, "A", {0, 0, 1, 1, 9, 9}).point(1, "A", 4, 4),
       15, 2, [](const Doc&) {}},
      {"colour of the background becomes its complement", Block().line(15, "A", 0, 0, 1, 0), 15, 1,
       [](const Doc& d) { EXPECT_EQ(d.entities()[0]->color, 0); }},
      {"colour above the palette becomes 15", Block().line(300, "A", 0, 0, 1, 0), 0, 1,
       [](const Doc& d) { EXPECT_EQ(d.entities()[0]->color, 15); }},
      {"a second colour on a layer goes to the renamed layer",
       Block().line(1, "A", 0, 0, 1, 0).line(2, "A", 0, 1, 1, 1).line(1, "A", 0, 2, 1, 2), 15, 3,
       [](const Doc& d) {
         // Colour 1 claims "A", colour 2 finds it taken and gets "A_1", and the third line, colour
         // 1 again, returns to "A" without making a third layer.
         auto e = d.entities();
         EXPECT_EQ(d.layer_of(e[0]), "A");
         EXPECT_EQ(d.layer_of(e[1]), "A_1");
         EXPECT_EQ(d.layer_of(e[2]), "A");
         EXPECT_EQ(d.layer_count, 2);
       }},
      {"curves that cannot be built are skipped",
       Block()
           .line(1, "A", 1, 1, 1, 1)
           .arc(1, "A", 0, 0, 1, 0, 0, 1)
           .arc(1, "A", 0, 0, 1, 0, 7, 1)
           .arc(1, "A", 0, 0, -1, 0, 1, 1)
           .circle(1, "A", 0, 0, 0)
           .line(1, "A", NAN, 0, 1, 0)
           .point(1, "A", INFINITY, 0)
           .line(1, "A", -1e308, 0, 1e308, 0)          // of no finite length
           .arc(1, "A", 1e308, 1e308, 1e308, 0.5, 1, 1)  // its points overflow
           .circle(1, "A", 1e308, 0, 1e308)
           .line(1, "A", 0, 0, 2, 0),
       15, 1,
       [](const Doc& d) {
         // One for each record but the last, whose success shows that a failure does not stop the
         // paste. A sweep of 7 is more than a whole turn (about 6.283), and the line from -1e308
         // to 1e308 would be 2e308 long, past the largest double (about 1.8e308).
         EXPECT_EQ(d.report.failed, 10);
         EXPECT_EQ(d.report.ok, 1);
       }},
      {"the same line and point twice in one block, once on another layer",
       Block().line(1, "A", 0, 0, 1, 0).line(1, "A", 0, 0, 1, 0).line(1, "B", 0, 0, 1, 0)
           .point(1, "A", 3, 3).point(1, "A", 3, 3),
       15, 3, [](const Doc& d) { EXPECT_EQ(d.report.duplicates, 2); }},
      {"empty layer name", Block().line(1, "", 0, 0, 1, 0), 15, 1,
       [](const Doc& d) { EXPECT_EQ(d.layer_of(d.entities()[0]), ""); }},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new document for each case, so that one case cannot cause duplicates or renamed layers in
    // the next.
    Doc d;
    ASSERT_EQ(d.paste(c.block.bytes(), c.background), 1) << d.report.error;
    EXPECT_TRUE(d.report.error.empty());
    // Ends the test on a mismatch, because the checks index into entities() without looking at its
    // size.
    ASSERT_EQ(es_count(&d.store), c.entities);
    c.check(d);
  }
}

// The second paste finds each of the four records already in the store, so it still succeeds but
// reports them as duplicates. The two layers are found again as well, with no renamed copies.
TEST(ClipPaste, PastingTwiceAddsNothing) {
  const std::string b =
      Block().line(1, "A", 0, 0, 1, 0).arc(2, "B", 0, 0, 1, 0, 1, 0).circle(1, "A", 0, 0, 3)
          .point(1, "A", 1, 1).bytes();
  Doc d;
  ASSERT_EQ(d.paste(b), 1);
  ASSERT_EQ(es_count(&d.store), 4);
  ASSERT_EQ(d.paste(b), 1);
  EXPECT_EQ(es_count(&d.store), 4);
  EXPECT_EQ(d.report.duplicates, 4);
  EXPECT_EQ(d.layer_count, 2);
}

TEST(ClipPaste, EmptyBlock) {
  Doc d;
  EXPECT_EQ(d.paste(Block().bytes()), 1);
  EXPECT_EQ(es_count(&d.store), 0);
  // A line record on layer "A" takes 46 bytes, so the block is 54 long. A first record offset of
  // 54 equals the end offset: nothing is read, though the record's bytes are still there.
  std::string b = Block().line(1, "A", 0, 0, 1, 0).bytes();
  clipblock::put32(&b, 4, static_cast<int64_t>(b.size()));  // first record at the end: none
  EXPECT_EQ(d.paste(b), 1);
  EXPECT_EQ(es_count(&d.store), 0);
}

// --- damaged blocks ------------------------------------------------------------------------------

struct DamageCase {
  const char* name;
  std::function<std::string()> bytes;
  int pasted;         // entities made from the records before the damaged one
  const char* error;  // part of the message
};

// A good line record, then a line record of layer "LAYER" that the case damages.
std::string two_lines(const std::function<void(Block&)>& damage) {
  Block b;
  b.line(1, "A", 0, 0, 1, 0).line(1, "LAYER", 0, 1, 1, 1);
  // The damage goes in before bytes(), which rewrites the first four bytes, the end offset; a
  // change anywhere else in the block survives.
  damage(b);
  return b.bytes();
}

// In the second record of two_lines() the name takes five letters and a zero, so the data start 4
// + 2 + 6 = 12 bytes in, and the size is 2 + 4 + 32 = 38. A data offset of 9 thus ends within the
// name, a size of 39 is one byte past the end, and 30 is eight bytes short of a line.
TEST(ClipPaste, DamagedBlocksStopWithAnError) {
  const std::vector<DamageCase> cases = {
      {"shorter than its header", [] { return std::string("\x10\0\0", 3); }, 0, "header"},
      {"end offset beyond the block",
       [] {
         std::string b = Block().line(1, "A", 0, 0, 1, 0).bytes();
         clipblock::put32(&b, 0, static_cast<int64_t>(b.size()) + 1);
         return b;
       },
       0, "end offset"},
      {"negative end offset",
       [] {
         std::string b = Block().line(1, "A", 0, 0, 1, 0).bytes();
         clipblock::put32(&b, 0, -5);
         return b;
       },
       0, "end offset"},
      {"negative first record",
       [] {
         std::string b = Block().bytes();
         clipblock::put32(&b, 4, -1);
         return b;
       },
       0, "negative"},
      {"first record inside the header",
       [] {
         std::string b = Block().line(1, "A", 0, 0, 1, 0).bytes();
         // The header is 8 bytes long, so an offset of 2 points into the end offset itself.
         clipblock::put32(&b, 4, 2);
         return b;
       },
       0, "header"},
      {"cut inside a record, end offset cut with it",
       [] {
         std::string b = two_lines([](Block&) {});
         // The second record still claims 38 bytes of data while 28 are left. The end offset is
         // lowered to match, so the record's own size has to give the damage away.
         b.resize(b.size() - 10);
         clipblock::put32(&b, 0, static_cast<int64_t>(b.size()));
         return b;
       },
       1, "size"},
      {"cut inside the record head",
       [] {
         Block blk;
         blk.line(1, "A", 0, 0, 1, 0);
         // Three bytes behind a good record, fewer than the four of a data offset. The length is
         // given because the literal holds zeros, at which the string would otherwise end.
         std::string b = blk.bytes() + std::string("\x09\0\0", 3);
         clipblock::put32(&b, 0, static_cast<int64_t>(b.size()));
         return b;
       },
       1, "head"},
      {"data offset of 0 (no progress)",
       [] { return two_lines([](Block& b) { b.put32(b.last_record, 0); }); }, 1, "data offset"},
      {"data offset past the end",
       [] { return two_lines([](Block& b) { b.put32(b.last_record, 1000); }); }, 1,
       "data offset"},
      {"negative data offset",
       [] { return two_lines([](Block& b) { b.put32(b.last_record, 0xfffffff0u); }); }, 1,
       "data offset"},
      {"layer name running into the data",
       [] { return two_lines([](Block& b) { b.put32(b.last_record, 9); }); }, 1, "layer name"},
      {"size of 0 (no progress)",
       [] { return two_lines([](Block& b) { b.put32(b.last_data + 2, 0); }); }, 1, "size 0"},
      {"size too small for a line",
       [] { return two_lines([](Block& b) { b.put32(b.last_data + 2, 30); }); }, 1, "size 30"},
      {"size past the end",
       [] { return two_lines([](Block& b) { b.put32(b.last_data + 2, 39); }); }, 1, "size 39"},
      {"negative size",
       [] { return two_lines([](Block& b) { b.put32(b.last_data + 2, 0x80000000u); }); }, 1,
       "size -2147483648"},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    Doc d;
    EXPECT_EQ(d.paste(c.bytes()), 0);
    // Stays 0 even where one entity was pasted: it tells whether the whole block was read.
    EXPECT_EQ(d.report.ok, 0);
    EXPECT_NE(d.report.error.find(c.error), std::string::npos) << d.report.error;
    // Searching backwards from position 0 finds the prefix at the very start or not at all.
    EXPECT_EQ(d.report.error.rfind("Clipboard data damaged: ", 0), 0u) << d.report.error;
    EXPECT_EQ(es_count(&d.store), c.pasted);
    EXPECT_EQ(d.layer_count, c.pasted);  // the damaged record made no layer either
  }
}

// --- the same geometry as a DXF drawing ------------------------------------------------------------

using dxftext::g;
using dxftext::gi;
using dxftext::pt;

// Starts an entity with its type, layer and colour; the caller appends the coordinates, which
// belong to it until the next group 0.
std::string dxf_with_colour(const char* type, const std::string& layer, int colour) {
  return g(0, type) + g(8, layer) + gi(62, colour);
}

// Ends as a set and the middle point: a clockwise pasted arc is the DXF arc run backwards.
void expect_same_curve(const ENTITY* a, const ENTITY* b) {
  // ASSERT leaves this helper alone, and the calling loop goes on to the next entity.
  ASSERT_EQ(curve(a)->type, curve(b)->type);
  const double tol = 1e-9;
  const bool same = near(start_of(a), start_of(b), tol) && near(end_of(a), end_of(b), tol);
  const bool reversed = near(start_of(a), end_of(b), tol) && near(end_of(a), start_of(b), tol);
  EXPECT_TRUE(same || reversed);
  // The ends alone would not do: the quarter arc between 200 and 290 degrees shares both with the
  // remaining three quarters of its circle.
  EXPECT_TRUE(near(mid_of(a), mid_of(b), tol));
  EXPECT_NEAR(cv3_length(curve(a)), cv3_length(curve(b)), tol);
}

TEST(ClipPaste, SameEntitiesAsTheDxfImport) {
  // DXF colours 1 and 5 are palette 12 and 9; degrees against radians.
  const double deg = GEO_PI / 180;
  const std::string dxf =
      g(0, "SECTION") + g(2, "ENTITIES") +
      dxf_with_colour("LINE", "Plate", 1) + pt(10, 0, 0) + pt(11, 40, 0) +
      dxf_with_colour("LINE", "Plate", 1) + pt(10, 40, 0) + pt(11, 40, 25) +
      dxf_with_colour("ARC", "Plate", 1) + pt(10, 30, 25) + g(40, 10.0) + g(50, 0.0) + g(51, 90.0) +
      dxf_with_colour("ARC", "Plate", 5) + pt(10, 5, 5) + g(40, 2.5) + g(50, 200.0) + g(51, 290.0) +
      dxf_with_colour("CIRCLE", "Holes", 5) + pt(10, 20, 12) + g(40, 3.0) +
      dxf_with_colour("POINT", "Holes", 5) + pt(10, 20, 12) +
      dxf_with_colour("LINE", "Plate", 1) + pt(10, 0, 0) + pt(11, 40, 0) +  // duplicate
      g(0, "ENDSEC") + g(0, "EOF");
  // The second arc starts at 290 degrees and runs 90 clockwise to 200, while the DXF gives it as
  // 200 to 290. The records follow the order of the DXF entities, so that the stores can be
  // compared by index.
  const std::string block = Block()
                                .line(12, "Plate", 0, 0, 40, 0)
                                .line(12, "Plate", 40, 0, 40, 25)
                                .arc(12, "Plate", 30, 25, 10, 0, 90 * deg, 1)
                                .arc(9, "Plate", 5, 5, 2.5, 290 * deg, 90 * deg, 0)
                                .circle(9, "Holes", 20, 12, 3)
                                .point(9, "Holes", 20, 12)
                                .line(12, "Plate", 0, 0, 40, 0)
                                .bytes();
  Doc imported, pasted;
  DML_LIST* items = nullptr;
  ASSERT_TRUE(dxf_import_memory(dxf.data(), dxf.size(), &items, imported.layers,
                                &imported.layer_count, 15));
  dxf_import_to_store(&imported.store, items, 1, 15);
  import_list_free(items);
  ASSERT_EQ(pasted.paste(block), 1) << pasted.report.error;

  auto a = imported.entities(), b = pasted.entities();
  // Six of seven, as the repeated line is dropped. With the next check this also keeps the loop
  // from indexing past the end of b.
  ASSERT_EQ(a.size(), 6u);
  ASSERT_EQ(b.size(), a.size());
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a[i]->kind, b[i]->kind);
    EXPECT_EQ(a[i]->color, b[i]->color);
    EXPECT_EQ(imported.layer_of(a[i]), pasted.layer_of(b[i]));
    // The plane flags are left out of this comparison; the next line requires exactly the XY plane
    // of the pasted entity.
    EXPECT_EQ(a[i]->flags & ~ENT_PLANE_MASK, b[i]->flags & ~ENT_PLANE_MASK);
    EXPECT_EQ(b[i]->flags & ENT_PLANE_MASK, ENT_PLANE_XY);
    if (a[i]->kind == ENT_CURVE) {
      expect_same_curve(a[i], b[i]);
    } else {
      auto* m = static_cast<const POINT_MARKER*>(a[i]->data);
      auto* n = static_cast<const POINT_MARKER*>(b[i]->data);
      EXPECT_EQ(m->x, n->x);
      EXPECT_EQ(m->y, n->y);
      EXPECT_EQ(m->size, n->size);
    }
  }
  // The second colour on "Plate" went to the renamed layer in both.
  EXPECT_EQ(pasted.layer_of(b[3]), "Plate_1");
  // Plate, Plate_1 and Holes. The counts have to agree first, because the loop walks both tables
  // with one index and so checks the order of the layers too.
  ASSERT_EQ(imported.layer_count, pasted.layer_count);
  for (int i = 0; i < pasted.layer_count; ++i) {
    EXPECT_STREQ(layer_name(imported.layers[i]), layer_name(pasted.layers[i]));
    EXPECT_EQ(imported.layers[i]->colour, pasted.layers[i]->colour);
  }
}

}  // namespace
