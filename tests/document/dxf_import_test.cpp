// DXF import into the store and export back: the corpus drawings against their manifest,
// damaged input, the layer and colour rules, duplicates, and round trips through the
// program's own reader and through ezdxf.
#include "document/dxf_import.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/dup_index.h"
#include "document/entity_kinds.h"
#include "document/entity_ops.h"
#include "document/entity_store.h"
#include "document/layers.h"
#include "dxf/dxf_entity.h"
#include "dxf/dxf_file.h"
#include "dxf/dxf_testing.h"
#include "geometry/curve3.h"
#include "geometry/cv3_ops.h"
#include "geometry/geo_vec.h"
#include "tests/dxf/dxf_text.h"

namespace {

// Binary mode keeps the line ends and zero bytes of the drawings as they are. A file that cannot
// be opened gives an empty string, so callers check for that.
std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A missing drawing fails the test here, but the empty string still goes back to the caller, as a
// function with a result cannot use ASSERT.
std::string corpus(const std::string& name) {
  std::string s = read_bytes(std::string(MC_TEST_DATA) + "/dxf/" + name);
  EXPECT_FALSE(s.empty()) << name;
  return s;
}

// The process id keeps two runs of the tests at the same time out of each other's files.
std::string temp_path(const std::string& name) {
  return ::testing::TempDir() + "dximport_" + std::to_string(::getpid()) + "_" + name;
}

// --- drawings in memory -------------------------------------------------------------------------

using dxftext::comments;
using dxftext::g;
using dxftext::gi;
using dxftext::pt;

// Each pair is a layer's name and its DXF colour, the latter written as group 62. Group 70 of the
// table holds the number of layers.
std::string layer_table(const std::vector<std::pair<std::string, int>>& layers) {
  std::string s = g(0, "SECTION") + g(2, "TABLES") + g(0, "TABLE") + g(2, "LAYER") +
                  gi(70, static_cast<int>(layers.size()));
  for (const auto& [name, colour] : layers)
    s += g(0, "LAYER") + g(2, name) + gi(70, 0) + gi(62, colour) + g(6, "CONTINUOUS");
  return s + g(0, "ENDTAB") + g(0, "ENDSEC");
}

// Whatever comes in as tables is put before the ENTITIES section unchanged; callers also pass
// BLOCKS there, or put HEADER and BLOCKS in front of the result themselves.
std::string drawing(const std::string& entities, const std::string& tables = "") {
  return tables + g(0, "SECTION") + g(2, "ENTITIES") + entities + g(0, "ENDSEC") + g(0, "EOF");
}

// With colour -1 no group 62 is written, which in DXF means that the line takes its layer's
// colour.
std::string line(const std::string& layer, double x0, double y0, double x1, double y1,
                 int colour = -1) {
  std::string s = g(0, "LINE") + g(8, layer);
  if (colour >= 0) s += gi(62, colour);
  return s + pt(10, x0, y0) + pt(11, x1, y1);
}

std::string point(const std::string& layer, double x, double y) {
  return g(0, "POINT") + g(8, layer) + pt(10, x, y);
}

// A zigzag with vertex i at X = i and Y going 0, 3, 0, 3. Two of them with different n therefore
// start alike, which the test of two closed polylines from one corner needs. The flags go into
// group 70, where 1 means closed.
std::string polyline(const std::string& layer, int n, int flags) {
  std::string s = g(0, "POLYLINE") + g(8, layer) + gi(66, 1) + pt(10, 0, 0) + gi(70, flags);
  for (int i = 0; i < n; ++i) s += g(0, "VERTEX") + g(8, layer) + pt(10, i, (i % 2) * 3.0);
  return s + g(0, "SEQEND") + g(8, layer);
}

// The second half of each pair is a whole group, because header variables differ in the group code
// of their value: $ACADVER has a string in group 1, $INSUNITS an integer in group 70.
std::string header(const std::vector<std::pair<std::string, std::string>>& vars) {
  std::string s = g(0, "SECTION") + g(2, "HEADER");
  for (const auto& [name, group] : vars) s += g(9, name) + group;
  return s + g(0, "ENDSEC");
}

std::string block(const std::string& name, const std::string& body) {
  return g(0, "BLOCK") + g(8, "0") + g(2, name) + gi(70, 0) + pt(10, 0, 0) + body + g(0, "ENDBLK") +
         g(8, "0");
}

std::string blocks(const std::string& body) {
  return g(0, "SECTION") + g(2, "BLOCKS") + body + g(0, "ENDSEC");
}

// The array groups, columns in 70 and rows in 71 with a spacing of 1 in both directions, are
// written only for more than one cell.
std::string insert(const std::string& name, double x, double y, int cols = 1, int rows = 1) {
  std::string s = g(0, "INSERT") + g(8, "0") + g(2, name) + pt(10, x, y);
  if (cols > 1 || rows > 1) s += gi(70, cols) + gi(71, rows) + g(44, 1.0) + g(45, 1.0);
  return s;
}

// --- a store with its layer table ------------------------------------------------------------

struct Job {
  ENTITY_STORE store{};
  // Slots from layer_count on are null. The import fills the table and raises the count, and an
  // entity refers to its layer by the index here.
  LAYER_REC* layers[LAYER_TABLE_CAPACITY] = {};
  int layer_count = 0;
  DXF_IMPORT_REPORT report;
  // These add up over all imports of one Job and count what the reader handed out, before
  // duplicates are dropped or polylines split.
  int items_curves = 0, items_texts = 0;
  // Read at each import, so a test sets it first; 0 is a job in inches.
  int metric = 1;  // the job's units

  // Both kinds an import can store, curves and points, are registered before the first import.
  Job() {
    es_init(&store);
    es_register_curves(&store);
    es_register_points(&store);
  }
  ~Job() {
    es_free(&store);
    layer_free_all(layers, layer_count);
  }

  // Reads the drawing and puts it into the store; the items are counted by kind first.
  int import(const std::string& bytes, int split = 0, int background = 15,
             std::vector<const CURVE3*>* closed_curves = nullptr) {
    DML_LIST* items = nullptr;
    int ok = dxf_import_memory(bytes.data(), bytes.size(), &items, layers, &layer_count, background,
                               &report, metric);
    // A refused drawing must leave no list behind, so there is nothing to free on this path, and
    // it must say why.
    if (!ok) {
      EXPECT_EQ(items, nullptr);
      EXPECT_FALSE(report.error.empty());
      return 0;
    }
    for (DML_NODE* n = dml_first(items); n; n = dml_next(n)) {
      auto* it = static_cast<IMPORT_ITEM*>(dml_record(n));
      if (it->kind == IMPORT_CURVE) ++items_curves;
      if (it->kind == IMPORT_TEXT_ITEM) ++items_texts;
      if (closed_curves && it->kind == IMPORT_CURVE &&
          cv3_is_closed(static_cast<CURVE3*>(it->data)))
        closed_curves->push_back(static_cast<CURVE3*>(it->data));
    }
    // The caller's vector is only a scratch list: its curves pass to the store or are dropped
    // below, so the pointers would not stay valid. It comes back empty and the results are in
    // areas.
    if (closed_curves) {  // measured before the curves move into the store
      for (const CURVE3* c : *closed_curves) areas.push_back(signed_area(c));
      closed_curves->clear();
    }
    // The store step takes the curves it uses out of the list; what it leaves, such as texts, goes
    // with the list below.
    dxf_import_to_store(&store, items, split, background, &report);
    import_list_free(items);
    return 1;
  }

  int count(int mask) const { return es_count_matching(&store, mask, ES_ANY); }

  // Entities in store order, which is the order of import. Several tests pass a bare 1, the bit of
  // the curve kind.
  std::vector<ENTITY*> entities(int mask) {
    std::vector<ENTITY*> out;
    for (DML_NODE* n = dml_first(store.list); n; n = dml_next(n)) {
      auto* e = static_cast<ENTITY*>(dml_record(n));
      if (e->kind_bit & mask) out.push_back(e);
    }
    return out;
  }

  // The table struct is only a view of this Job's array, built for the call. The search is for the
  // exact name, and a negative result means that there is none.
  int layer_index(const std::string& name) {
    LAYER_TABLE t{layers, static_cast<short>(layer_count), LAYER_TABLE_CAPACITY};
    return layer_find(&t, name.c_str(), nullptr);
  }

  // Signed area in XY of a closed curve (bulged segments included).
  static double signed_area(const CURVE3* c) {
    // A closed arc is a full circle; its normal tells the direction, and a clockwise one gets a
    // negative area.
    if (c->type == CRV_ARC) {
      PT3 centre, n;
      double r;
      cv3_arc_info(c, &centre, &r, &n, nullptr);
      return (n.z > 0 ? 1 : -1) * GEO_PI * r * r;
    }
    double a = 0;
    for (int i = 0; i <= c->end.piece - c->start.piece; ++i) {
      PT3 p0, p1, w;
      // The bulge vector's length is the DXF bulge, the tangent of a quarter of the arc's angle,
      // and its direction is the side the arc bends to.
      pc3_segment(static_cast<const POLYCURVE3*>(c->geometry), c->start.piece + i, &p0, &p1, &w);
      a += (p0.x * p1.y - p1.x * p0.y) / 2;
      const double b = pt3_length(&w);
      // A straight segment is done with the cross-product term; going on would divide by the sine
      // of 0.
      if (b == 0) continue;
      const double chord = std::hypot(p1.x - p0.x, p1.y - p0.y);
      // Angle and radius from bulge and chord. For a bulge of 1 the angle is pi and the radius
      // half the chord, a semicircle.
      const double th = 4 * std::atan(b), r = chord / (2 * std::sin(th / 2));
      // For an edge along +X bending towards -Y this is positive: the bend lies outside a
      // counter-clockwise loop, so the piece between chord and arc is added. On the other side it
      // is taken away.
      const double turn = w.x * (p1.y - p0.y) - w.y * (p1.x - p0.x);  // (w x chord).z
      a += (turn > 0 ? 1 : -1) * r * r / 2 * (th - std::sin(th));
    }
    return a;
  }

  // Filled only when import is given closed_curves.
  std::vector<double> areas;
};

BOX3 curve_extents(Job& job) {
  // Starts inside out, so the first entity sets all six limits. An empty store would return it
  // that way.
  BOX3 box{1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
  for (ENTITY* e : job.entities(ES_CLASS_GEOMETRY)) {
    BOX3 b;
    if (e->kind == ENT_CURVE) {
      b = static_cast<CURVE3*>(e->data)->box;
    } else {
      // A marker counts as a box without size at its point; the size it is drawn with does not
      // matter.
      auto* m = static_cast<POINT_MARKER*>(e->data);
      b = {m->x, m->y, m->z, m->x, m->y, m->z};
    }
    box.xmin = std::min(box.xmin, b.xmin);
    box.ymin = std::min(box.ymin, b.ymin);
    box.zmin = std::min(box.zmin, b.zmin);
    box.xmax = std::max(box.xmax, b.xmax);
    box.ymax = std::max(box.ymax, b.ymax);
    box.zmax = std::max(box.zmax, b.zmax);
  }
  return box;
}

// --- the corpus ---------------------------------------------------------------------------------

struct CorpusCase {
  const char* file;
  int curves, points, texts;  // curve and point entities in the store (split 0), text items
  BOX3 extents;
  std::vector<std::pair<std::string, int>> skipped;  // "TYPE" and IMPORT_SKIP_* reason
  // Runs parallel to skipped: the count at i belongs to the type and reason at i.
  std::vector<int> skip_counts;
};

TEST(DxfImportCorpus, ManifestFacts) {
  // Limits in the order xmin, ymin, zmin, xmax, ymax, zmax. The text and binary R12 files and the
  // R2000 file of one drawing share the same box.
  const BOX3 pocket{0, 0, 0, 120, 80, 0}, chains{0, 0, 0, 120, 75, 0},
      inserts{0, 0, 0, 220, 120, 0}, misc{-35, 0, -4, 170, 90, 5};
  // The manifest's counts are those of the drawings; here they are as imported: every
  // POLYLINE and LWPOLYLINE one curve, POINTs markers, 4 curves for each of the 13 inserted
  // copies of the block, ELLIPSE and SPLINE (R2000) reported as not imported.
  const CorpusCase cases[] = {
      {"pocket_r12.dxf", 5, 0, 0, pocket, {}, {}},
      {"pocket_r12_bin.dxf", 5, 0, 0, pocket, {}, {}},
      {"pocket_r2000.dxf", 5, 0, 0, pocket, {}, {}},
      {"chains_r12.dxf", 16, 0, 0, chains, {}, {}},
      {"chains_r12_bin.dxf", 16, 0, 0, chains, {}, {}},
      {"chains_r2000.dxf", 16, 0, 0, chains, {}, {}},
      {"inserts_r12.dxf",
       52,
       0,
       1,
       inserts,
       {{"ATTDEF", IMPORT_SKIP_UNSUPPORTED}, {"ATTRIB", IMPORT_SKIP_TEXT}},
       {1, 1}},  // the one ATTDEF of a block inserted 13 times
      {"inserts_r12_bin.dxf",
       52,
       0,
       1,
       inserts,
       {{"ATTDEF", IMPORT_SKIP_UNSUPPORTED}, {"ATTRIB", IMPORT_SKIP_TEXT}},
       {1, 1}},  // the one ATTDEF of a block inserted 13 times
      {"inserts_r2000.dxf",
       52,
       0,
       1,
       inserts,
       {{"ATTDEF", IMPORT_SKIP_UNSUPPORTED}, {"ATTRIB", IMPORT_SKIP_TEXT}},
       {1, 1}},  // the one ATTDEF of a block inserted 13 times
      {"misc_r12.dxf", 9, 3, 1, misc, {{"TEXT", IMPORT_SKIP_TEXT}}, {1}},
      {"misc_r12_bin.dxf", 9, 3, 1, misc, {{"TEXT", IMPORT_SKIP_TEXT}}, {1}},
      {"misc_r2000.dxf",
       9,
       3,
       1,
       misc,
       {{"TEXT", IMPORT_SKIP_TEXT},
        {"ELLIPSE", IMPORT_SKIP_UNKNOWN},
        {"SPLINE", IMPORT_SKIP_UNKNOWN}},
       {1, 1, 1}},
  };
  int checked = 0;
  for (const CorpusCase& k : cases) {
    SCOPED_TRACE(k.file);
    Job job;
    std::vector<const CURVE3*> closed;
    ASSERT_TRUE(job.import(corpus(k.file), 0, 15, &closed)) << job.report.error;
    EXPECT_EQ(job.count(ES_CLASS_CURVES), k.curves);
    EXPECT_EQ(job.count(ES_CLASS_POINTS), k.points);
    EXPECT_EQ(job.items_texts, k.texts);
    EXPECT_EQ(job.report.curves, k.curves);
    EXPECT_EQ(job.report.points, k.points);
    BOX3 b = curve_extents(job);
    const double tol = 1e-9;
    EXPECT_NEAR(b.xmin, k.extents.xmin, tol);
    EXPECT_NEAR(b.ymin, k.extents.ymin, tol);
    EXPECT_NEAR(b.zmin, k.extents.zmin, tol);
    EXPECT_NEAR(b.xmax, k.extents.xmax, tol);
    EXPECT_NEAR(b.ymax, k.extents.ymax, tol);
    EXPECT_NEAR(b.zmax, k.extents.zmax, tol);
    // The store's own extents agree.
    EXPECT_NEAR(job.store.extents->xmax, k.extents.xmax, tol);
    int skipped = 0;
    for (size_t i = 0; i < k.skipped.size(); ++i) {
      EXPECT_EQ(import_report_count(&job.report, k.skipped[i].first.c_str(), k.skipped[i].second),
                k.skip_counts[i])
          << k.skipped[i].first;
      skipped += k.skip_counts[i];
    }
    // The total must equal the sum of the listed counts, so anything else that was left out fails
    // here even if its type is not named in the table.
    EXPECT_EQ(import_report_skipped(&job.report), skipped) << dxf_import_summary(&job.report);
    if (skipped) {
      EXPECT_FALSE(dxf_import_summary(&job.report).empty());
    }
    // A prefix test: rfind from position 0 can match only at the start.
    if (std::string(k.file).rfind("pocket", 0) == 0) {
      // Closed loops: signed areas as the manifest gives them.
      std::vector<double> want = {9514.159265359, 449.097335529, 1578.53981634, -392.274333882,
                                  201.06192983};
      // Sorted on both sides, as the order of the loops is not what is tested. 9514.159 is 120 x
      // 80 with corners of radius 10, 9600 - (4 - pi) x 100; the negative area is a loop that runs
      // clockwise.
      std::sort(want.begin(), want.end());
      std::vector<double> got = job.areas;
      std::sort(got.begin(), got.end());
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6);
    }
    ++checked;
  }
  // All rows of the table must have been run to their end.
  EXPECT_EQ(checked, 12);
}

// The import reads each group of a drawing about once, whichever sections it holds: a
// drawing without a BLOCKS section was searched to its end for one, then again from its
// start, before its entities were read.
TEST(DxfImportCorpus, EachGroupIsReadOnce) {
  std::string lines;
  // The lines are spread over L0 to L4 while the table has just L0 and L1, so the import also has
  // to make layers as it goes.
  for (int i = 0; i < 2000; ++i) lines += line("L" + std::to_string(i % 5), i, 0, i, 1);
  const std::string tables = layer_table({{"L0", 1}, {"L1", 2}});
  const std::pair<const char*, std::string> drawings[] = {
      {"tables, blocks, entities", drawing(lines, tables + blocks(block("B", line("0", 0, 0, 1, 1))))},
      {"no blocks", drawing(lines, tables)},
      {"no tables", drawing(lines, blocks(""))},
      {"entities alone", drawing(lines)},
      {"an insertion", drawing(lines + insert("B", 5, 5), tables + blocks(block("B", line("0", 0, 0, 1, 1))))},
  };
  for (const auto& [what, d] : drawings) {
    SCOPED_TRACE(what);
    // A group is two lines, its code and its value, so half the line ends is the number of groups.
    const long groups = static_cast<long>(std::count(d.begin(), d.end(), '\n') / 2);
    // The reader's counter is global and runs on through the tests, so only the difference means
    // anything.
    const long before = g_dxf_groups_read;
    Job job;
    ASSERT_TRUE(job.import(d)) << job.report.error;
    EXPECT_GE(job.count(ES_CLASS_CURVES), 2000);
    EXPECT_LT(g_dxf_groups_read - before, groups + groups / 5) << groups;  // each next code twice
  }
}

// A drawing read from a file larger than the reader's 64 KiB window (behind a long comment,
// the window's edge at several places in it) gives what it gives from memory.
TEST(DxfImportCorpus, FilesLargerThanTheWindow) {
  const std::string d = corpus("inserts_r12.dxf");
  Job plain;
  ASSERT_TRUE(plain.import(d)) << plain.report.error;
  const std::string path = temp_path("big.dxf");
  // The padding is 65536 - edge bytes long, so the first window ends edge bytes into the drawing:
  // just before it, after its first byte, a third of the way in and one byte before its end.
  for (size_t edge : {size_t{0}, size_t{1}, d.size() / 3, d.size() - 1}) {
    SCOPED_TRACE(edge);
    std::ofstream(path, std::ios::binary) << comments((size_t{1} << 16) - edge) << d;
    DML_LIST* items = nullptr;
    LAYER_REC* layers[LAYER_TABLE_CAPACITY] = {};
    int n = 0;
    DXF_IMPORT_REPORT report;
    ASSERT_TRUE(dxf_import_file(path.c_str(), &items, nullptr, layers, &n, nullptr, 15, &report)) << report.error;
    // The file import has no store step here, so the list still holds duplicates; it is compared
    // with the items counted in memory, not with entities.
    EXPECT_EQ(dml_count(items), plain.items_curves + plain.items_texts);
    EXPECT_EQ(report.entities_read, plain.report.entities_read);
    EXPECT_EQ(dxf_import_summary(&report), dxf_import_summary(&plain.report));
    import_list_free(items);
    layer_free_all(layers, n);
  }
  std::remove(path.c_str());
}

TEST(DxfImportCorpus, SplitPolylinesBecomeSegments) {
  Job job;
  ASSERT_TRUE(job.import(corpus("pocket_r12.dxf"), 1));
  // 8 + 4 + 8 + 8 segments of the closed polylines and the circle.
  EXPECT_EQ(job.count(ES_CLASS_CURVES), 29);
  for (ENTITY* e : job.entities(ES_CLASS_CURVES)) {
    // After splitting, lines and arcs are left, and the circle, which has no segments, stays
    // whole.
    EXPECT_NE(static_cast<CURVE3*>(e->data)->type, CRV_POLYCURVE);
    // The plane bits are set apart first: besides them an imported entity has the visible flag and
    // no other.
    EXPECT_EQ(e->flags & ~ENT_PLANE_MASK, ENT_VISIBLE);
    EXPECT_TRUE(e->flags & ENT_PLANE_XY);
  }
  // Layers and colours of the drawing: BOUNDARY red (DXF 1), ISLANDS green (DXF 3).
  const int boundary = job.layer_index("BOUNDARY"), islands = job.layer_index("ISLANDS");
  ASSERT_GE(boundary, 0);
  ASSERT_GE(islands, 0);
  // The layer table holds the program's own palette numbers, so the drawing's colours must have
  // been converted.
  EXPECT_EQ(job.layers[boundary]->colour, color_from_dxf(1));
  EXPECT_EQ(job.layers[islands]->colour, color_from_dxf(3));
  // Counted after the split: a loop of 4 segments, one of 8 and the circle.
  EXPECT_EQ(es_count_layer(&job.store, islands), 4 + 8 + 1);
}

TEST(DxfImportDamaged, ClearErrorsAndNoPartialImport) {
  struct Case {
    const char* file;
    bool readable;
    int curves;
    bool warned;  // imported with a warning
  };
  // Without its final 0 EOF but with a whole ENTITIES section, a drawing is imported and
  // the user told; cut inside a section, it is refused.
  const Case cases[] = {
      {"bad_truncated.dxf", false, 0, false},      {"bad_group_code.dxf", false, 0, false},
      {"bad_float_value.dxf", false, 0, false},    {"bad_no_eof.dxf", true, 16, true},
      {"bad_unknown_entity.dxf", true, 16, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    Job job;
    EXPECT_EQ(job.import(corpus(k.file)), k.readable ? 1 : 0) << job.report.error;
    // With 0 for a refused drawing, this says that nothing read before the damage has reached the
    // store.
    EXPECT_EQ(job.count(ES_ANY), k.curves);
    if (!k.readable) {
      EXPECT_NE(job.report.error.find("damaged"), std::string::npos) << job.report.error;
      EXPECT_EQ(job.layer_count, 0);  // the layer table is left as it was
    }
    // A warning goes with the one drawing that was read in spite of its missing end. Refused
    // drawings report an error and leave the warning empty.
    EXPECT_EQ(job.report.warning.empty(), !k.warned) << job.report.warning;
    if (k.warned) {
      EXPECT_NE(dxf_import_summary(&job.report).find("0 EOF"), std::string::npos);
    }
  }
  {
    // The manifest's first line of the drawing is there.
    Job job;
    ASSERT_TRUE(job.import(corpus("bad_no_eof.dxf")));
    bool found = false;
    for (ENTITY* e : job.entities(ES_CLASS_CURVES)) {
      PT3 p;
      cv3_start_pt(static_cast<CURVE3*>(e->data), &p);
      // A known start point, to show that the curves are the drawing's own and not just the right
      // number of them.
      if (std::fabs(p.x - 119.69615506024417) < 1e-9 && std::fabs(p.y - 18.472962553338604) < 1e-9)
        found = true;
    }
    EXPECT_TRUE(found);
  }
  Job job;
  job.import(corpus("bad_unknown_entity.dxf"));
  EXPECT_EQ(import_report_count(&job.report, "FOOBAR", IMPORT_SKIP_UNKNOWN), 1);
  EXPECT_NE(dxf_import_summary(&job.report).find("1 FOOBAR"), std::string::npos);

  DXF_IMPORT_REPORT report;
  DML_LIST* items = nullptr;
  LAYER_REC* layers[LAYER_TABLE_CAPACITY] = {};
  int n = 0;
  // The same items, layers and n serve all the refused calls from here on, since a refusal leaves
  // nothing in them to free.
  EXPECT_EQ(dxf_import_file("/nonexistent/drawing.dxf", &items, nullptr, layers, &n, nullptr, 15,
                            &report),
            0);
  EXPECT_EQ(report.error, "The file does not exist");
  // A FIFO is refused at once, not waited on.
  const std::string fifo = temp_path("fifo.dxf");
  // Nobody writes to this pipe, so a plain open for reading would block for good. The test getting
  // past the next call is part of what it checks.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(dxf_import_file(fifo.c_str(), &items, nullptr, layers, &n, nullptr, 15, &report), 0);
  EXPECT_NE(report.error.find("not a regular file"), std::string::npos) << report.error;
  std::remove(fifo.c_str());
  EXPECT_EQ(dxf_import_memory("", 0, &items, layers, &n, 15, &report), 0);
  EXPECT_FALSE(report.error.empty());
  // Well formed to its end but without an ENTITIES section: this is an error too, not an empty
  // import.
  std::string no_entities = g(0, "SECTION") + g(2, "HEADER") + g(0, "ENDSEC") + g(0, "EOF");
  EXPECT_EQ(
      dxf_import_memory(no_entities.data(), no_entities.size(), &items, layers, &n, 15, &report),
      0);
  EXPECT_NE(report.error.find("ENTITIES"), std::string::npos);

  // A BLOCK without its ENDBLK is damage, at the end of the section as before another BLOCK.
  const std::string open_block = g(0, "BLOCK") + g(8, "0") + g(2, "A") + gi(70, 0) + pt(10, 0, 0) +
                                 line("0", 0, 0, 1, 1);
  for (const std::string& section :
       {blocks(open_block), blocks(open_block + block("Z", line("0", 0, 0, 2, 2)))}) {
    Job damaged;
    // The drawing inserts block A, so the open block is one the entities really ask for.
    EXPECT_FALSE(damaged.import(section + drawing(insert("A", 0, 0))));
    EXPECT_NE(damaged.report.error.find("block is not ended before"), std::string::npos) << damaged.report.error;
  }
}

// Every prefix of a drawing (text and binary) is either read or refused with an error.
TEST(DxfImportDamaged, EveryPrefixOfADrawing) {
  for (const char* file : {"inserts_r12.dxf", "inserts_r12_bin.dxf", "misc_r2000.dxf"}) {
    SCOPED_TRACE(file);
    const std::string bytes = corpus(file);
    // About 150 cuts for each file, whatever its size, starting with an empty one.
    const size_t step = bytes.size() / 150 + 1;
    for (size_t cut = 0; cut < bytes.size(); cut += step) {
      Job job;
      const std::string part = bytes.substr(0, cut);
      // A cut that can still be read is accepted. Only a refusal is looked at, and it must give a
      // reason; each Job is torn down again either way.
      if (!job.import(part)) {
        EXPECT_FALSE(job.report.error.empty()) << cut;
      }
    }
  }
}

// --- the plain reader against the record reader --------------------------------------------------

// Everything an import hands out, with every number as its bits: the report, the layers and
// each item with its curve.
std::string import_dump(const std::string& bytes, int plain) {
  // The switch is global, so it is set for the one import and put back to 1 right after it;
  // otherwise later tests would run with the other reader.
  g_dxf_plain_reader = plain;
  LAYER_REC* layers[LAYER_TABLE_CAPACITY] = {};
  int layer_count = 0;
  DML_LIST* items = nullptr;
  DXF_IMPORT_REPORT rep;
  const int ok = dxf_import_memory(bytes.data(), bytes.size(), &items, layers, &layer_count, 15, &rep);
  g_dxf_plain_reader = 1;
  std::ostringstream out;
  auto num = [&](double v) {
    char b[40];
    // Hexadecimal form shows the exact value, so a difference in the last bit or between 0 and -0
    // changes the text.
    std::snprintf(b, sizeof b, " %a", v);
    out << b;
  };
  auto pt3 = [&](const PT3& p) {
    num(p.x);
    num(p.y);
    num(p.z);
  };
  out << ok << " [" << rep.error << "] [" << rep.warning << "] " << rep.entities_read << " "
      << rep.paper_space << " " << rep.layers_full << "\n";
  for (const std::string& n : rep.notices) out << n << "\n";
  for (const DXF_SKIPPED& k : rep.skipped) out << k.type << " " << k.reason << " " << k.count << "\n";
  for (int i = 0; i < layer_count; ++i)
    out << layer_name(layers[i]) << " " << layers[i]->colour << " " << layers[i]->count << "\n";
  // After a refusal the list is null and this adds nothing; the dump then consists of the report
  // and the layers, which still have to agree.
  for (DML_NODE* n = dml_first(items); n; n = dml_next(n)) {
    const auto* it = static_cast<const IMPORT_ITEM*>(dml_record(n));
    out << it->kind << " " << it->colour << " " << it->layer << " " << it->source;
    if (it->kind == IMPORT_TEXT_ITEM) {
      // Of a text only the string is dumped, not its position or height.
      out << " " << static_cast<const IMPORT_TEXT*>(it->data)->text << "\n";
      continue;
    }
    const auto* c = static_cast<const CURVE3*>(it->data);
    if (!c) {
      out << " -\n";
      continue;
    }
    out << " " << c->type << " " << c->start.piece << " " << c->end.piece;
    num(c->start.t);
    num(c->end.t);
    pt3({c->box.xmin, c->box.ymin, c->box.zmin});
    pt3({c->box.xmax, c->box.ymax, c->box.zmax});
    if (c->type == CRV_LINE) {
      const auto* l = static_cast<const LINE3*>(c->geometry);
      pt3(l->p0);
      pt3(l->p1);
    } else if (c->type == CRV_ARC) {
      const auto* a = static_cast<const ARC3*>(c->geometry);
      pt3(a->p0);
      pt3(a->bulge_vec);
      pt3(a->p1);
      out << " " << a->point_circle;
    } else if (c->type == CRV_POLYCURVE) {
      const auto* pc = static_cast<const POLYCURVE3*>(c->geometry);
      // A polycurve keeps vertices in its own array and in further blocks. Each is written behind
      // its own bar, so the same points divided differently would show as a difference.
      auto block = [&](const PC_VERTEX3* v, int count) {
        out << " |";
        for (int k = 0; k < count; ++k) {
          pt3(v[k].pt);
          pt3(v[k].bulge_vec);
        }
      };
      block(pc->vertices, pc->count);
      for (DML_NODE* b = dml_first(pc->blocks); b; b = dml_next(b)) {
        const auto* blk = static_cast<const PC_BLOCK3*>(dml_record(b));
        block(blk->vertices, blk->count);
      }
    }
    out << "\n";
  }
  import_list_free(items);
  layer_free_all(layers, layer_count);
  return out.str();
}

void expect_same_both_ways(const std::string& bytes, const std::string& what) {
  // The record reader's result is the reference; the plain reader has to reproduce it, errors and
  // warnings included.
  const std::string by_records = import_dump(bytes, 0);
  EXPECT_EQ(import_dump(bytes, 1), by_records) << what;
}

TEST(DxfImportPlainReader, EveryDrawingGivesTheRecordReadersCurvesBitForBit) {
  const std::string data = MC_TEST_DATA;
  // Whole, cut and damaged drawings alike. Nothing here says what the right result is, only that
  // both readers reach the same one.
  for (const char* file :
       {"/dxf/pocket_r12.dxf", "/dxf/pocket_r2000.dxf", "/dxf/chains_r12.dxf", "/dxf/chains_r2000.dxf",
        "/dxf/inserts_r12.dxf", "/dxf/inserts_r2000.dxf", "/dxf/misc_r12.dxf", "/dxf/misc_r2000.dxf",
        "/dxf/pocket_r12_bin.dxf", "/dxf/bad_float_value.dxf", "/dxf/bad_group_code.dxf",
        "/dxf/bad_no_eof.dxf", "/dxf/bad_truncated.dxf", "/dxf/bad_unknown_entity.dxf",
        "/regions/plate.dxf", "/regions/simple.dxf"}) {
    const std::string bytes = read_bytes(data + file);
    ASSERT_FALSE(bytes.empty()) << file;
    expect_same_both_ways(bytes, file);
    // Cut short and with one byte changed, at places spread over the file.
    const size_t step = bytes.size() / 61 + 1;
    for (size_t at = 0; at < bytes.size(); at += step) {
      expect_same_both_ways(bytes.substr(0, at), std::string(file) + " cut at " + std::to_string(at));
      // A line end shifts codes against values for the rest of the file, a point can turn an
      // integer into a real, a digit changes a number without breaking it, and a zero byte is one
      // no text should hold.
      for (char c : {'\n', '.', '9', '\0'}) {
        std::string changed = bytes;
        changed[at] = c;
        expect_same_both_ways(changed, std::string(file) + " with a byte changed at " + std::to_string(at));
      }
    }
  }
}

TEST(DxfImportPlainReader, GroupsTheRecordReaderTreatsOtherwise) {
  // A closed LWPOLYLINE announcing three vertices in group 90 but without them, so the cases can
  // put groups before, between and after the vertices in lwv.
  const std::string lw = g(0, "LWPOLYLINE") + g(8, "A") + gi(90, 3) + gi(70, 1);
  const std::string v3 = pt(10, 0, 0) + pt(10, 5, 0) + g(42, 0.5) + pt(10, 5, 5);
  const std::string lwv = g(10, 0.0) + g(20, 0.0) + g(10, 5.0) + g(20, 0.0) + g(42, 0.5) + g(10, 5.0) + g(20, 5.0);
  // Forms in which an entity is not the usual run of groups. The plain reader may leave such an
  // entity to the record reader or read it itself, but the outcome must not differ.
  const std::pair<const char*, std::string> cases[] = {
      {"extended data", g(0, "LINE") + g(8, "A") + pt(10, 0, 0) + pt(11, 1, 1) + g(1001, "APP") + g(1000, "x")},
      {"a repeated point group", g(0, "LINE") + g(8, "A") + pt(10, 0, 0) + pt(11, 1, 1) + g(10, 7.0)},
      {"codes and values with blanks, a plus sign, CR line ends",
       "  0\r\nARC\r\n  8\r\nA\r\n 10\r\n +1.5 \r\n 20\r\n\t2\r\n 40\r\n3\r\n 50\r\n10\r\n 51\r\n+200\r\n"},
      {"a code of five digits", g(0, "CIRCLE") + g(8, "A") + pt(10, 0, 0) + "00040\n2.5\n"},
      {"a bad real in a stored group", g(0, "LINE") + g(8, "A") + g(39, "x") + pt(10, 0, 0) + pt(11, 1, 1)},
      {"a bad real in a group passed over", g(0, "LINE") + g(8, "A") + g(48, "x") + pt(10, 0, 0) + pt(11, 1, 1)},
      {"a real too large", g(0, "LINE") + g(8, "A") + g(10, "1e400") + pt(11, 1, 1)},
      {"an integer colour written as a real", g(0, "CIRCLE") + g(8, "A") + g(62, "1.0") + pt(10, 0, 0) + g(40, 1.0)},
      {"colour 256 and paper space", g(0, "POINT") + g(8, "A") + gi(62, 256) + pt(10, 1, 2) +
                                         g(0, "POINT") + g(8, "A") + gi(67, 1) + pt(10, 3, 4)},
      {"a header variable code", g(0, "LINE") + g(8, "A") + pt(10, 0, 0) + g(9, "$X") + pt(11, 1, 1)},
      {"layer names escaped and in code page 1252", g(0, "LINE") + g(8, "\\U+00C4x") + pt(10, 0, 0) + pt(11, 1, 1) +
                                                        g(0, "LINE") + g(8, "\xC4") + pt(10, 0, 0) + pt(11, 2, 1)},
      {"an arc under an extrusion", g(0, "ARC") + g(8, "A") + pt(10, 1, 2, 3) + g(40, 2.0) + g(50, 30.0) +
                                        g(51, 10.0) + pt(210, 0, 0, -1)},
      {"a POLYLINE without vertices or SEQEND", g(0, "POLYLINE") + g(8, "A") + gi(66, 1) + gi(70, 0) +
                                                    line("A", 0, 0, 1, 1)},
      {"a POLYLINE not ended", g(0, "POLYLINE") + g(8, "A") + gi(70, 0) + g(0, "VERTEX") + pt(10, 0, 0) +
                                   line("A", 0, 0, 1, 1)},
      {"a POLYLINE with a frame point and a curve-fit kind",
       g(0, "POLYLINE") + g(8, "A") + gi(70, 1) + g(0, "VERTEX") + pt(10, 0, 0) + gi(70, 16) + g(0, "VERTEX") +
           pt(10, 4, 0) + g(0, "VERTEX") + pt(10, 4, 4) + g(0, "SEQEND") + g(0, "POLYLINE") + g(8, "A") +
           gi(75, 6) + g(0, "VERTEX") + pt(10, 0, 0) + g(0, "VERTEX") + pt(10, 4, 0) + g(0, "SEQEND")},
      {"a polygon mesh", g(0, "POLYLINE") + g(8, "A") + gi(70, 16) + g(0, "VERTEX") + pt(10, 0, 0) +
                             g(0, "VERTEX") + pt(10, 1, 0) + g(0, "SEQEND")},
      {"a 3D POLYLINE with an elevation", g(0, "POLYLINE") + g(8, "A") + pt(10, 0, 0, 2) + gi(70, 8) +
                                              g(0, "VERTEX") + pt(10, 0, 0) + g(42, 1.0) + g(0, "VERTEX") +
                                              pt(10, 3, 0, 1) + g(0, "SEQEND")},
      {"an LWPOLYLINE with elevation, extrusion and stray groups",
       lw + g(38, 2.0) + pt(210, 0, 0, -1) + g(20, 9.0) + g(9, "x") + lwv + g(43, 0.1)},
      {"an LWPOLYLINE with extended data", lw + lwv + g(1001, "APP")},
      {"an LWPOLYLINE with a bad bulge", lw + lwv + g(42, "b")},
      {"an LWPOLYLINE whose closing vertex repeats the first", lw + lwv + g(10, 0.0) + g(20, 0.0)},
      {"points that do not parse", g(0, "LINE") + g(8, "A") + g(10, "nan") + pt(11, 1, 1) + g(0, "LINE") +
                                       g(8, "A") + g(10, "0x10") + pt(11, 1, 1)},
      {"a drawing ending inside an entity", g(0, "LINE") + g(8, "A") + g(10, 1.0)},
      {"three-point lines", g(0, "POLYLINE") + g(8, "A") + gi(70, 0) + g(0, "VERTEX") + v3 + g(0, "SEQEND")},
  };
  for (const auto& [what, entities] : cases) {
    const std::string bytes = drawing(entities);
    expect_same_both_ways(bytes, what);
    // Dropping the last 12 bytes takes the EOF group and reaches into the end of the section, so
    // each case is tried on a damaged drawing as well.
    expect_same_both_ways(bytes.substr(0, bytes.size() - 12), std::string(what) + ", cut");
  }
  // The comparison means something only if plain entities do take the plain path: a LINE is
  // read plainly, and the LINE with extended data after it is left where it is.
  const std::string bytes = drawing(line("A", 1, 2, 3, 4) + cases[0].second);
  DXF_FILE* f = dxf_open_memory(bytes.data(), bytes.size());
  ASSERT_NE(f, nullptr);
  // The plain reader works from the current position, so the file is first moved to the entities.
  ASSERT_TRUE(dxf_seek(f, nullptr, DXF_SEEK_ENTITIES));
  DXF_PLAIN_ENTITY plain;
  ASSERT_EQ(dxf_read_plain_entity(f, &plain), 1);
  EXPECT_EQ(plain.type, DXF_LINE);
  EXPECT_EQ(plain.layer, "A");
  EXPECT_EQ(plain.p10.x, 1);
  EXPECT_EQ(plain.p11.y, 4);
  // A return of 0 must leave the position at the start of the entity, because the record reader
  // then takes over from there.
  const size_t at = f->pos;
  EXPECT_EQ(dxf_read_plain_entity(f, &plain), 0);
  EXPECT_EQ(f->pos, at);
  dxf_close(f);
}

// --- layers and colours --------------------------------------------------------------------------

TEST(DxfColours, Tables) {
  // Indexed by DXF colour: DXF 1 is palette entry 12, and 12 goes back to 1. No entry occurs
  // twice, so the sixteen colours convert both ways without loss.
  const int palette[16] = {7, 12, 14, 10, 11, 9, 13, 0, 8, 1, 2, 3, 4, 5, 6, 15};
  for (int n = 0; n < 16; ++n) {
    EXPECT_EQ(color_from_dxf(n), palette[n]) << n;
    EXPECT_EQ(color_to_dxf(palette[n]), n) << n;
  }
  // Numbers outside 0 to 15 fall to entry 0, the 256 that means BYLAYER too, so the import must
  // deal with BYLAYER before it converts.
  for (int n : {-1, 16, 30, 256}) EXPECT_EQ(color_from_dxf(n), 0) << n;
  EXPECT_EQ(color_to_dxf(16), 0);
  // The document's COLORREFs are the canvas's palette in the other byte order.
  const uint32_t refs[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                             0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                             0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  for (int n = 0; n < 16; ++n) {
    const platform::Rgb c = platform::palette_rgb(n);
    EXPECT_EQ(color_ref(n), refs[n]) << n;
    // Red is in the low byte and blue in the high one: entry 1 is 0x800000, a dark blue.
    EXPECT_EQ(color_ref(n), uint32_t{c.r} | uint32_t{c.g} << 8 | uint32_t{c.b} << 16) << n;
  }
  EXPECT_EQ(color_ref(16), 0u);
  // A colour equal to the background would be invisible and is swapped, 15 for 0 and 0 for 15.
  // Other colours pass unchanged.
  EXPECT_EQ(color_keyed(15, 15), 0);
  EXPECT_EQ(color_keyed(3, 15), 3);
  EXPECT_EQ(color_keyed(0, 0), 15);
}

TEST(DxfLayers, FindOrAddAndRenaming) {
  LAYER_REC* slots[LAYER_TABLE_CAPACITY] = {};
  LAYER_TABLE t{slots, 0, LAYER_TABLE_CAPACITY};
  struct Step {
    const char* name;
    int colour;
    bool add_entity;
    int index;  // expected
    const char* layer;
  };
  // The steps build on one another. Once A holds an entity of colour 10, asking for 12 makes A_1
  // and asking for 14 makes A_2; asking for 12 again finds A_1 although the name asked for is
  // still "A".
  const Step steps[] = {
      {"A", 12, false, 0, "A"},   // new
      {"A", 10, false, 0, "A"},   // empty: takes the new colour
      {"A", 10, true, 0, "A"},    // same colour
      {"A", 12, true, 1, "A_1"},  // A holds entities of another colour: renamed
      {"A", 14, true, 2, "A_2"}, {"A", 12, false, 1, "A_1"},  // the renamed layer of that colour
      {"A", -1, false, 0, "A"},                               // any colour
      {"0", 7, false, 3, "0"},   {"a", 7, false, 4, "a"},     // case-sensitive
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.name) + " " + std::to_string(s.colour));
    int i = layer_find_or_add(&t, s.name, s.colour);
    EXPECT_EQ(i, s.index);
    ASSERT_GE(i, 0);
    EXPECT_STREQ(layer_name(slots[i]), s.layer);
    EXPECT_EQ(slots[i]->index, i);
    // Finding a layer does not count an entity on it. Without this call A would stay empty and
    // just change its colour at the next step.
    if (s.add_entity) layer_count_entity(slots[i]);
  }
  // Names sharing a long prefix stay apart; the stored name keeps 79 characters.
  const std::string stem(90, 'L');
  // The two names differ only after 90 equal characters, past what the record stores, so they are
  // told apart by more than the stored name.
  const int x = layer_find_or_add(&t, (stem + "_X").c_str(), 1);
  const int y = layer_find_or_add(&t, (stem + "_Y").c_str(), 1);
  EXPECT_NE(x, y);
  EXPECT_EQ(layer_find(&t, (stem + "_Y").c_str(), nullptr), y);
  EXPECT_EQ(std::strlen(slots[x]->name), 79u);
  // Packing writes the short name alone, so a layer read back is called by its first 79
  // characters, while its colour and index survive.
  unsigned char stored[LAYER_REC_STORED_SIZE];
  layer_pack(slots[y], stored);
  LAYER_REC* back = layer_unpack(stored);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::string(layer_name(back)), stem.substr(0, 79));
  EXPECT_EQ(back->colour, slots[y]->colour);
  EXPECT_EQ(back->index, y);
  layer_free(back);
  // A full table adds nothing.
  while (t.count < LAYER_TABLE_CAPACITY)
    layer_find_or_add(&t, ("F" + std::to_string(t.count)).c_str(), 1);
  // The loop has filled the table, so a name not found has nowhere to go and -1 comes back.
  EXPECT_EQ(layer_find_or_add(&t, "one too many", 1), -1);
  layer_free_all(slots, t.count);
  // Freeing also clears the slots, so the array can be used again without stale pointers.
  EXPECT_EQ(slots[0], nullptr);
}

// One drawing and what it must leave in the store. A null check means that the counts say enough.
// Background and units come last with defaults, so just the cases about them need to give them.
struct ImportCase {
  const char* name;
  std::string bytes;
  int curves, points;
  std::function<void(Job&)> check;
  int background = 15;
  int metric = 1;
};

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(DxfImportEntities, Cases) {
  // A is DXF colour 1, red, and B colour 5, blue.
  const std::string ab = layer_table({{"A", 1}, {"B", 5}});
  // The curve and point counts are those after duplicates are dropped. Direction and layer count
  // in that comparison: of the four equal-looking lines in the LINE case one is dropped, while the
  // one on B and the one drawn backwards stay.
  const ImportCase cases[] = {
      {"a POLYLINE of 201 vertices imports one curve", drawing(polyline("A", 201, 0)), 1, 0,
       [](Job& j) { EXPECT_DOUBLE_EQ(static_cast<CURVE3*>(j.entities(1)[0]->data)->end.t, 200); }},
      {"a POLYLINE of 5000 vertices too", drawing(polyline("A", 5000, 1)), 1, 0, nullptr},
      {"a POINT twice on one layer gives one marker of size 0.5",
       drawing(point("D", 1, 2) + point("D", 1, 2)), 0, 1,
       [](Job& j) {
         auto* m = static_cast<POINT_MARKER*>(j.entities(ES_CLASS_POINTS)[0]->data);
         EXPECT_DOUBLE_EQ(m->size, 0.5);
         // The dropped copy is reported under its DXF type, not as a marker.
         EXPECT_EQ(import_report_count(&j.report, "POINT", IMPORT_SKIP_DUPLICATE), 1);
       }},
      {"a LINE twice on one layer imports once, on two layers twice",
       drawing(line("A", 0, 0, 1, 1) + line("A", 0, 0, 1, 1) + line("B", 0, 0, 1, 1) +
               line("A", 1, 1, 0, 0)),
       3, 0, [](Job& j) { EXPECT_EQ(import_report_count(&j.report, "LINE", IMPORT_SKIP_DUPLICATE), 1); }},
      {"two closed polylines from the same corner are both kept",
       drawing(polyline("A", 4, 1) + polyline("A", 6, 1)), 2, 0, nullptr},
      {"a line within the length tolerance of another is a duplicate",
       drawing(line("A", 0, 0, 1, 1) + line("A", 0.000004, 0, 1, 1.000004)), 1, 0, nullptr},
      {"BYLAYER takes the layer's colour, an explicit 256 too", drawing(line("A", 0, 0, 1, 1) + line("B", 0, 0, 2, 2, 256), ab), 2, 0,
       [](Job& j) {
         EXPECT_EQ(j.entities(1)[0]->color, color_from_dxf(1));
         EXPECT_EQ(j.entities(1)[1]->color, color_from_dxf(5));
         // Taking a layer's colour must not make a further layer.
         EXPECT_EQ(j.layer_count, 2);
       }},
      {"colour 15 is white, not no colour", drawing(line("A", 0, 0, 1, 1, 15), ab), 1, 0,
       [](Job& j) { EXPECT_EQ(j.entities(1)[0]->color, 15); }, 0},
      {"white on a white background becomes black", drawing(line("A", 0, 0, 1, 1, 15), ab), 1, 0,
       [](Job& j) { EXPECT_EQ(j.entities(1)[0]->color, 0); }, 15},
      {"a layer colour equal to the background gets its complement",
       drawing(line("W", 0, 0, 1, 1), layer_table({{"W", 15}})), 1, 0,
       [](Job& j) { EXPECT_EQ(j.layers[j.layer_index("W")]->colour, 0); }},
      {"an entity of another colour on a layer holding entities goes to a renamed layer",
       drawing(line("A", 0, 0, 1, 1, 1) + line("A", 0, 0, 2, 2, 3) + line("A", 0, 0, 3, 3, 3), ab),
       3, 0,
       [](Job& j) {
         // The first line has A's own colour and fills A. The second, of colour 3, cannot stay
         // there and opens A_1; the third has that colour too and joins it.
         const int a1 = j.layer_index("A_1");
         ASSERT_GE(a1, 0);
         EXPECT_EQ(j.entities(1)[1]->layer, a1);
         EXPECT_EQ(j.entities(1)[2]->layer, a1);
         EXPECT_EQ(j.layers[a1]->colour, color_from_dxf(3));
       }},
      {"layer 0 and a layer that is not in the table",
       drawing(line("0", 0, 0, 1, 1) + line("NEW", 0, 0, 2, 2)), 2, 0,
       [](Job& j) {
         EXPECT_EQ(j.layer_index("0"), 0);
         EXPECT_EQ(j.layer_index("NEW"), 1);
         // A layer the table does not name is made with palette entry 0, the one DXF colour 7
         // converts to.
         EXPECT_EQ(j.entities(1)[1]->color, 0);
         EXPECT_EQ(j.layers[0]->count, 1);
       }},
      {"unsupported and degenerate entities are reported",
       drawing(g(0, "SHAPE") + g(8, "A") + pt(10, 0, 0) + g(40, 1.0) + g(2, "S") +
               g(0, "CIRCLE") + g(8, "A") + pt(10, 0, 0) + g(40, 0.0) + polyline("A", 1, 0) +
               g(0, "MTEXT") + g(8, "A") + g(1, "x")),
       0, 0,
       [](Job& j) {
         // Three kinds of reason: SHAPE is known but not handled, a circle of radius 0 and a
         // polyline of one vertex are known but make no curve, and MTEXT is a type the reader does
         // not know.
         EXPECT_EQ(import_report_count(&j.report, "SHAPE", IMPORT_SKIP_UNSUPPORTED), 1);
         EXPECT_EQ(import_report_count(&j.report, "CIRCLE", IMPORT_SKIP_FAILED), 1);
         EXPECT_EQ(import_report_count(&j.report, "POLYLINE", IMPORT_SKIP_FAILED), 1);
         EXPECT_EQ(import_report_count(&j.report, "MTEXT", IMPORT_SKIP_UNKNOWN), 1);
         const std::string s = dxf_import_summary(&j.report);
         EXPECT_NE(s.find("1 MTEXT (unknown entity types)"), std::string::npos) << s;
         EXPECT_NE(s.find("1 SHAPE (not supported)"), std::string::npos) << s;
       }},
      {"a block that inserts itself is reported, the rest imported",
       g(0, "SECTION") + g(2, "BLOCKS") + g(0, "BLOCK") + g(8, "0") + g(2, "SELF") + gi(70, 0) +
           pt(10, 0, 0) + line("0", 0, 0, 1, 0) + g(0, "INSERT") + g(8, "0") + g(2, "SELF") +
           pt(10, 0, 5) + g(0, "ENDBLK") + g(8, "0") + g(0, "ENDSEC") +
           drawing(g(0, "INSERT") + g(8, "0") + g(2, "SELF") + pt(10, 0, 0) + line("0", 5, 5, 6, 6)),
       2, 0,
       [](Job& j) {
         // The drawing's insertion of SELF gives its line; the insertion inside SELF is refused,
         // once. With the drawing's own line that makes the two curves.
         EXPECT_EQ(import_report_skipped(&j.report, IMPORT_SKIP_BLOCK), 1);
         EXPECT_NE(dxf_import_summary(&j.report).find("SELF"), std::string::npos);
       }},
      {"paper space is left out and counted: entities, block entities, paper-space blocks",
       blocks(block("*Paper_Space", line("0", 0, 0, 500, 0) + line("0", 500, 0, 500, 300)) +
              block("B", line("0", 0, 0, 1, 0) + g(0, "LINE") + g(8, "0") + gi(67, 1) +
                             pt(10, 0, 0) + pt(11, 9, 9))) +
           drawing(line("0", 0, 0, 2, 0) + g(0, "LINE") + g(8, "0") + gi(67, 1) + pt(10, 0, 0) +
                   pt(11, 400, 0) + insert("B", 10, 10) + insert("*PAPER_SPACE", 0, 0) +
                   g(0, "INSERT") + g(8, "0") + gi(67, 1) + g(2, "B") + pt(10, 0, 0)),
       2, 0,
       [](Job& j) {
         // The five are the drawing's line marked 67, the marked line inside B, the two lines of
         // the paper-space block and the marked insertion of B.
         EXPECT_EQ(j.report.paper_space, 5);
         EXPECT_TRUE(has(dxf_import_summary(&j.report), "paper space: 5 entities not imported"))
             << dxf_import_summary(&j.report);
         // B's line at its insertion ends at X 11, while the paper-space lines would reach 400 and
         // 500.
         EXPECT_LT(curve_extents(j).xmax, 20);
       }},
      {"block names are found without regard to case; a clash is reported",
       blocks(block("Washer", line("0", 0, 0, 1, 0)) + block("WASHER", line("0", 0, 0, 0, 7))) +
           drawing(insert("WASHER", 0, 0) + insert("washer", 5, 0)),
       2, 0,
       [](Job& j) {
         EXPECT_EQ(import_report_skipped(&j.report, IMPORT_SKIP_BLOCK), 0);
         // The first block's line lies flat at Y 0 and the second's rises to 7, so the top of the
         // box tells which block was used.
         for (ENTITY* e : j.entities(1))  // both insertions use the first block
           EXPECT_NEAR(static_cast<CURVE3*>(e->data)->box.ymax, 0, 1e-9);
         EXPECT_TRUE(has(dxf_import_summary(&j.report),
                         "Blocks \"Washer\" and \"WASHER\" differ only in case"))
             << dxf_import_summary(&j.report);
       }},
      {"inch units in a millimetre job are reported with the factor, not scaled",
       header({{"$INSUNITS", gi(70, 1)}}) + drawing(line("0", 0, 0, 2, 0)), 1, 0,
       [](Job& j) {
         EXPECT_EQ(j.report.drawing_units, 1);
         EXPECT_DOUBLE_EQ(j.report.units_factor, 25.4);
         // The line still ends at 2, not at 50.8: the factor is for the message and the drawing
         // keeps its numbers.
         EXPECT_NEAR(static_cast<CURVE3*>(j.entities(1)[0]->data)->box.xmax, 2, 1e-9);
         const std::string s = dxf_import_summary(&j.report);
         EXPECT_TRUE(has(s, "inches") && has(s, "25.4") && has(s, "unscaled")) << s;
       }},
      {"millimetre units in an inch job too",
       header({{"$ACADVER", g(1, "AC1015")}, {"$INSUNITS", gi(70, 4)}}) +
           drawing(line("0", 0, 0, 2, 0)),
       1, 0,
       [](Job& j) {
         // The factor leads from the drawing's units to the job's, so the other way round it is 1
         // / 25.4.
         EXPECT_NEAR(j.report.units_factor, 1 / 25.4, 1e-12);
         EXPECT_TRUE(has(dxf_import_summary(&j.report), "millimetres"));
       },
       15, 0},
      {"units that match or are not set say nothing",
       header({{"$INSUNITS", gi(70, 4)}}) + drawing(line("0", 0, 0, 2, 0)), 1, 0,
       [](Job& j) { EXPECT_EQ(dxf_import_summary(&j.report), ""); }},
      {"unitless says nothing", header({{"$INSUNITS", gi(70, 0)}}) + drawing(line("0", 0, 0, 2, 0)),
       1, 0, [](Job& j) { EXPECT_EQ(dxf_import_summary(&j.report), ""); }},
      {"a BYLAYER text stays on its layer",
       drawing(line("A", 0, 0, 1, 1) + g(0, "TEXT") + g(8, "A") + pt(10, 0, 0) + g(40, 2.0) +
                   g(1, "Hi"),
               ab),
       1, 0,
       [](Job& j) {
         EXPECT_EQ(j.layer_count, 2);
         // The text has no colour of its own, so it must not be taken for an entity of another
         // colour and moved to a renamed layer.
         EXPECT_LT(j.layer_index("A_15"), 0);
         EXPECT_EQ(j.items_texts, 1);
       }},
      {"LWPOLYLINE is named as such; meshes are not supported",
       drawing(g(0, "LWPOLYLINE") + g(8, "A") + gi(90, 1) + gi(70, 0) + g(10, 1.0) + g(20, 1.0) +
               g(0, "POLYLINE") + g(8, "A") + gi(66, 1) + pt(10, 0, 0) + gi(70, 64) +
               gi(71, 3) + gi(72, 1) + g(0, "VERTEX") + g(8, "A") + pt(10, 0, 0) + gi(70, 192) +
               g(0, "VERTEX") + g(8, "A") + pt(10, 1, 0) + gi(70, 192) + g(0, "SEQEND") +
               g(8, "A") + g(0, "POLYLINE") + g(8, "A") + gi(66, 1) + pt(10, 0, 0) +
               gi(70, 16) + g(0, "VERTEX") + g(8, "A") + pt(10, 0, 0) + gi(70, 64) +
               g(0, "SEQEND") + g(8, "A")),
       0, 0,
       [](Job& j) {
         // One vertex makes no curve, and the failure is listed under LWPOLYLINE, not under the
         // POLYLINE it resembles.
         EXPECT_EQ(import_report_count(&j.report, "LWPOLYLINE", IMPORT_SKIP_FAILED), 1);
         EXPECT_EQ(import_report_count(&j.report, "POLYLINE", IMPORT_SKIP_FAILED), 0);
         // Group 70 tells the kinds of POLYLINE apart, 64 for a polyface mesh and 16 for a polygon
         // mesh, and the report names the kind.
         EXPECT_EQ(import_report_count(&j.report, "POLYLINE (polyface mesh)",
                                       IMPORT_SKIP_UNSUPPORTED), 1);
         EXPECT_EQ(import_report_count(&j.report, "POLYLINE (polygon mesh)",
                                       IMPORT_SKIP_UNSUPPORTED), 1);
         // Types left out for the same reason share one bracket at the end of their list.
         EXPECT_TRUE(has(dxf_import_summary(&j.report), "1 POLYLINE (polyface mesh), 1 POLYLINE (polygon mesh) (not supported)"));
       }},
      {"a duplicate LWPOLYLINE is reported by that name",
       drawing(g(0, "LWPOLYLINE") + g(8, "A") + gi(90, 2) + gi(70, 0) + g(10, 1.0) + g(20, 1.0) +
               g(10, 5.0) + g(20, 1.0) + g(0, "LWPOLYLINE") + g(8, "A") + gi(90, 2) + gi(70, 0) +
               g(10, 1.0) + g(20, 1.0) + g(10, 5.0) + g(20, 1.0)),
       1, 0,
       [](Job& j) {
         EXPECT_EQ(import_report_count(&j.report, "LWPOLYLINE", IMPORT_SKIP_DUPLICATE), 1);
       }},
  };
  for (const ImportCase& k : cases) {
    SCOPED_TRACE(k.name);
    Job job;
    // Before the import, which compares the drawing's units with the job's.
    job.metric = k.metric;
    ASSERT_TRUE(job.import(k.bytes, 0, k.background)) << job.report.error;
    EXPECT_EQ(job.count(ES_CLASS_CURVES), k.curves);
    EXPECT_EQ(job.count(ES_CLASS_POINTS), k.points);
    if (k.check) k.check(job);
  }
}

// Arrays of arrays of blocks that make nothing: every cell and nested insertion counts
// against one budget of the import, so each drawing of a few hundred bytes is done at once,
// reported, and the rest of the drawing imported.
TEST(DxfImportEntities, InsertionWorkHasOneBudget) {
  const std::string attdef = g(0, "ATTDEF") + g(8, "0") + pt(10, 0, 0) + g(40, 1.0) +
                             g(1, "v") + g(3, "p") + g(2, "TAG") + gi(70, 0);
  const std::string shape = g(0, "SHAPE") + g(8, "0") + pt(10, 0, 0) + g(40, 1.0) + g(2, "S");
  const std::pair<const char*, std::string> inner[] = {
      {"empty", ""}, {"unsupported types only", shape}, {"ATTDEFs only", attdef + attdef},
      {"inserting itself", insert("IN", 0, 0)}};
  for (const auto& [what, body] : inner) {
    SCOPED_TRACE(what);
    // One insertion of OUT is 90,000 cells of 90,000 cells each, 8.1 billion in all, and the
    // drawing asks for two. The line at the end is what shows that the import went on after the
    // refusal.
    const std::string d = blocks(block("IN", body) + block("OUT", insert("IN", 0, 0, 300, 300))) +
                          drawing(insert("OUT", 0, 0, 300, 300) + insert("OUT", 0, 0, 300, 300) +
                                  line("0", 0, 0, 1, 1));
    ASSERT_LT(d.size(), 1000u);
    Job job;
    ASSERT_TRUE(job.import(d)) << job.report.error;
    EXPECT_EQ(job.count(ES_CLASS_CURVES), 1);
    // How many insertions are refused depends on where the budget runs out, so at least one is
    // asked for.
    EXPECT_GE(import_report_skipped(&job.report, IMPORT_SKIP_BLOCK), 1);
    EXPECT_TRUE(has(dxf_import_summary(&job.report), "too large")) << dxf_import_summary(&job.report);
  }
}

// The budget of a drawing of a few hundred bytes is a fraction of a second's work: three
// insertions of 90,000 cells each (of an empty block, so charged without copying) are more
// than it allows and are cut short with a message; its line is imported.
TEST(DxfImportEntities, SmallDrawingsBuyLittleWork) {
  // OUT is inserted without an array; the 300 x 300 cells are one level down, in the insertion of
  // IN that it holds.
  const std::string d = blocks(block("IN", "") + block("OUT", insert("IN", 0, 0, 300, 300))) +
                        drawing(insert("OUT", 0, 0) + insert("OUT", 0, 0) + insert("OUT", 0, 0) +
                                line("0", 0, 0, 1, 1));
  ASSERT_LT(d.size(), 1000u);
  Job job;
  ASSERT_TRUE(job.import(d)) << job.report.error;
  EXPECT_EQ(job.count(ES_CLASS_CURVES), 1);
  EXPECT_TRUE(has(dxf_import_summary(&job.report), "INSERT of block \"OUT\" (too large)"))
      << dxf_import_summary(&job.report);
}

// Blocks whose entities yield nothing are charged per entity visited in every cell, and
// what is left out is counted as the file holds it, not once per copy.
TEST(DxfImportEntities, WorkIsChargedPerEntityVisitedAndCountedAsTheFileHoldsIt) {
  const std::string attdef = g(0, "ATTDEF") + g(8, "0") + pt(10, 0, 0) + g(40, 1.0) +
                             g(1, "v") + g(3, "p") + g(2, "TAG") + gi(70, 0);
  const std::string paper = g(0, "LINE") + g(8, "0") + gi(67, 1) + pt(10, 0, 0) + pt(11, 1, 1);
  struct Case {
    const char* what;
    std::string body;  // of the arrayed block
    int n;             // entities of that kind in the body
    std::function<int(const DXF_IMPORT_REPORT&)> counted;
  };
  std::string attdefs, papers;
  // With ten arrays of 90,000 cells, 5000 entities to a block would mean 4.5 billion visits, none
  // of which makes anything that could be charged as a result.
  for (int i = 0; i < 5000; ++i) attdefs += attdef;
  for (int i = 0; i < 2000; ++i) papers += paper;
  const Case cases[] = {
      {"bare ATTDEFs", attdefs, 5000,
       [](const DXF_IMPORT_REPORT& r) { return import_report_count(&r, "ATTDEF", IMPORT_SKIP_UNSUPPORTED); }},
      {"paper-space entities", papers, 2000, [](const DXF_IMPORT_REPORT& r) { return r.paper_space; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string arrays;
    for (int i = 0; i < 10; ++i) arrays += insert("B", 0, 0, 300, 300);
    const std::string d = blocks(block("B", c.body)) + drawing(arrays + line("0", 0, 0, 1, 1));
    Job job;
    ASSERT_TRUE(job.import(d)) << job.report.error;
    EXPECT_EQ(job.count(ES_CLASS_CURVES), 1);
    // Exactly the number the block holds: more would mean counting each cell's copy, fewer that
    // the budget ran out before the first cell was done.
    EXPECT_EQ(c.counted(job.report), c.n) << dxf_import_summary(&job.report);
    EXPECT_TRUE(has(dxf_import_summary(&job.report), "INSERT of block \"B\" (too large)"))
        << dxf_import_summary(&job.report);
  }
  // A refused nested insertion is one insertion of the file, however many cells asked for it.
  const std::string d = blocks(block("IN", attdef + insert("IN", 0, 0)) + block("OUT", insert("IN", 0, 0, 100, 100))) +
                        drawing(insert("OUT", 0, 0, 10, 10));
  Job job;
  // The nested arrays ask for IN a million times, and each time IN asks for itself.
  ASSERT_TRUE(job.import(d)) << job.report.error;
  EXPECT_EQ(import_report_count(&job.report, "ATTDEF", IMPORT_SKIP_UNSUPPORTED), 1);
  EXPECT_EQ(import_report_count(&job.report, "INSERT of block \"IN\" (recursive)", IMPORT_SKIP_BLOCK), 1)
      << dxf_import_summary(&job.report);
}

// The insertion budget grows with what the file holds, not with its bytes: a long comment
// buys no further copies.
TEST(DxfImportEntities, PaddingBuysNoWork) {
  const std::string body = blocks(block("L", line("0", 0, 0, 0.5, 0.5)));
  std::string arrays;
  // The arrays are shifted by 0.1 against each other and their cells lie 1 apart, so no two copies
  // coincide and the number of curves shows the work done.
  for (int i = 0; i < 8; ++i) arrays += insert("L", 0, 0.1 * i, 300, 300);
  Job plain, padded;
  ASSERT_TRUE(plain.import(body + drawing(arrays))) << plain.report.error;
  ASSERT_TRUE(padded.import(comments(4 << 20) + body + drawing(arrays))) << padded.report.error;
  // The two limits show that the plain drawing did get a fair part of its work done and was then
  // cut short. Then the padded one, longer by 4 MiB, must stop at the same count.
  EXPECT_GT(plain.report.curves, DXF_IMPORT_BASE_WORK / 4);
  EXPECT_LT(plain.report.curves, DXF_IMPORT_BASE_WORK);
  EXPECT_EQ(padded.report.curves, plain.report.curves);
}

// The items an import makes may take a constant plus a multiple of the file's size: a
// block of one long TEXT in a 300 x 300 array (16 KB of file, 1.5 GB of copies) is refused
// once its copies pass the bound, with a message, and nothing is imported.
TEST(DxfImportEntities, MemoryIsBoundedByTheFileSize) {
  // The text has the longest value line the reader takes, to make each copy as costly as it can
  // be.
  const std::string text = g(0, "TEXT") + g(8, "0") + pt(10, 0, 0) + g(40, 1.0) + g(1, std::string(DXF_MAX_VALUE_LINE, 't'));
  const std::string d = blocks(block("T", text)) + drawing(insert("T", 0, 0, 300, 300));
  Job job;
  // Unlike a spent work budget, which cuts one insertion short, passing the memory bound refuses
  // the whole drawing.
  EXPECT_FALSE(job.import(d));
  EXPECT_NE(job.report.error.find("expands to more than can be imported"), std::string::npos) << job.report.error;
  EXPECT_EQ(job.count(ES_ANY), 0);
  // Refused within 100 MB of copies, and none made after the refusal.
  EXPECT_LT(import_report_count(&job.report, "TEXT", IMPORT_SKIP_TEXT), (100 << 20) / DXF_MAX_VALUE_LINE);
}

// Coordinates far beyond any machine are refused and counted; an INSERT of scale 0 is
// reported, not turned into a point.
TEST(DxfImportEntities, FarCoordinatesAndZeroScales) {
  // Groups 41 and 42 are the scales in X and Y.
  auto scaled = [](const char* name, double sx, double sy) {
    return g(0, "INSERT") + g(8, "0") + g(2, name) + pt(10, 0, 0) + g(41, sx) + g(42, sy);
  };
  // BIG inserts SQ at 1e200, so the huge scale comes from inside the block and a check of the
  // outer insertion alone would miss it.
  const std::string square = blocks(block("SQ", line("0", 0, 0, 1, 0) + line("0", 1, 0, 1, 1)) +
                                    block("BIG", g(0, "INSERT") + g(8, "0") + g(2, "SQ") + pt(10, 0, 0) +
                                                     g(41, 1e200) + g(42, 1e200)));
  struct Case {
    const char* what;
    std::string entities;
    int curves, far;
    const char* summary;  // a text the summary holds
  };
  // The bound itself is allowed: 1e12 is imported and 1e13 is not. A scale of -1 is a mirror image
  // and keeps both lines, while a 0 in one direction is enough to refuse the insertion and is not
  // counted as far.
  const Case cases[] = {
      {"scale 1e300", scaled("SQ", 1e300, 1e300), 0, 2, "coordinates beyond 1e12"},
      {"nested 1e200", scaled("BIG", 1, 1), 0, 2, "coordinates beyond 1e12"},
      {"a line at 1e13", line("0", 0, 0, 1e13, 0), 0, 1, "1 LINE"},
      {"at the bound", line("0", 0, 0, 1e12, -1e12), 1, 0, ""},
      {"array at spacing 1e300",
       g(0, "INSERT") + g(8, "0") + g(2, "SQ") + pt(10, 0, 0) + gi(70, 200) + gi(71, 200) + g(44, 1e300) +
           g(45, 1e300),
       2, 0, "coordinates beyond 1e12"},
      {"X scale 0", scaled("SQ", 0, 1), 0, 0, "INSERT of block \"SQ\" (zero scale)"},
      {"Y scale 0", scaled("SQ", 1, 0), 0, 0, "INSERT of block \"SQ\" (zero scale)"},
      {"scale -1", scaled("SQ", -1, 1), 2, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Job job;
    ASSERT_TRUE(job.import(square + drawing(c.entities))) << job.report.error;
    EXPECT_EQ(job.count(ES_ANY), c.curves);
    // This row's far count is too long for the table: 200 x 200 cells of two lines, less the two
    // of the first cell, which lies at 0, make 79,998.
    if (std::string(c.what) != "array at spacing 1e300")
      EXPECT_EQ(import_report_skipped(&job.report, IMPORT_SKIP_FAR), c.far);
    else  // every copy but the first cell's
      EXPECT_EQ(import_report_skipped(&job.report, IMPORT_SKIP_FAR), 2 * (200 * 200 - 1));
    EXPECT_TRUE(has(dxf_import_summary(&job.report), c.summary)) << dxf_import_summary(&job.report);
  }
}

// Storing copies that lie close together (a few tolerances apart) or beyond the duplicate
// index's grid stays linear: they shared one cell, and storing took the square of their
// number (minutes for a drawing of a few hundred bytes).
TEST(DxfImportStore, CopiesCloseTogetherOrFarApartAreIndexedApart) {
  {
    // Three tolerances is just far enough apart for no copy to be a duplicate, so all 90,000 must
    // be stored.
    const double step = 3 * g_geo_len_tol;
    const std::string d = blocks(block("L", line("0", 0, 0, 0.001, 0.002))) +
                          drawing(g(0, "INSERT") + g(8, "0") + g(2, "L") + pt(10, 0, 0) + gi(70, 300) +
                                  gi(71, 300) + g(44, step) + g(45, step));
    ASSERT_LT(d.size(), 300u);
    Job close;
    ASSERT_TRUE(close.import(d)) << close.report.error;
    EXPECT_EQ(close.count(ES_CLASS_CURVES), 300 * 300);
  }
  Job job;
  constexpr int kPoints = 60000;
  DML_LIST* items = import_list_new();
  ASSERT_NE(items, nullptr);
  // One item more than there are points; the index wraps round, so the last one is the first
  // again.
  for (int i = 0; i <= kPoints; ++i) {
    // Neighbours are 1e291 apart, a step of 1e-9 of the value, which a double still resolves
    // easily, so the points are truly different.
    const double x = 1e300 * (1 + (i % kPoints) * 1e-9);  // the last repeats the first
    PT3 p{x, -x, 0};
    // A line from a point to itself is stored as a marker. The 0 after the kind is the hosted
    // field: curve and item are separate allocations, and the list owns both once the item is
    // appended.
    auto* item = new IMPORT_ITEM{IMPORT_CURVE, 0, cv3_new_line(&p, &p), 1, 0, "POINT"};
    ASSERT_TRUE(dml_append(items, item));
  }
  dxf_import_to_store(&job.store, items, 0, 15, &job.report);
  import_list_free(items);
  EXPECT_EQ(job.count(ES_CLASS_POINTS), kPoints);
  EXPECT_EQ(import_report_skipped(&job.report, IMPORT_SKIP_DUPLICATE), 1);
}

// An imported line, arc and circle is one record: its entity, curve and line or arc, with
// no allocator header (under AddressSanitizer, records are heap blocks and this is not
// seen). A polyline's head is its entity and curve.
TEST(DxfImportStore, AnImportedCurveIsOneRecordWithItsEntity) {
  Job job;
  const std::string arc = g(0, "ARC") + g(8, "0") + pt(10, 5, 5) + g(40, 2.0) + g(50, 10.0) + g(51, 80.0);
  const std::string circle = g(0, "CIRCLE") + g(8, "0") + pt(10, 9, 9) + g(40, 1.0);
  ASSERT_EQ(job.import(drawing(line("0", 0, 0, 5, 0) + arc + circle + polyline("0", 3, 0))), 1);
  const std::vector<ENTITY*> es = job.entities(ES_CLASS_CURVES);
  ASSERT_EQ(es.size(), 4u);
  const size_t head = sizeof(ENTITY) + sizeof(CURVE3);
  const size_t want[] = {head + sizeof(LINE3), head + sizeof(ARC3), head + sizeof(ARC3), head};
  // A small block shows which allocator is at work: if it reports exactly the 8 bytes asked for,
  // blocks are records and the sizes below can be compared.
  void* probe = geo_record_alloc(8);
  const bool records = geo_block_bytes(probe) == 8;  // not heap blocks
  geo_free(probe);
  for (size_t i = 0; i < es.size(); ++i) {
    SCOPED_TRACE(i);
    // This holds with either allocator: the curve lies directly behind its entity in the same
    // block.
    EXPECT_EQ(es[i]->data, cv3_hosted(es[i], sizeof(ENTITY)));
    if (records) {
      EXPECT_EQ(geo_block_bytes(es[i]), want[i]);
    }
  }
}

// The reader's items (each curve in one block with its item, which becomes its entity) and
// items made apart share a list: the store step takes both kinds, whether the curve is
// stored, dropped as a duplicate or as too short, or split; text and empty curve items stay
// and go with the list.
TEST(DxfImportStore, ReadersItemsAndItemsMadeApartShareAList) {
  Job job;
  const std::string text = g(0, "TEXT") + g(8, "0") + pt(10, 1, 1) + g(40, 2.0) + g(1, "PART 7");
  // A line, its duplicate, a line of no length, a polyline of two segments and a text: one item
  // for each way the store step can go.
  const std::string d = drawing(line("0", 0, 0, 5, 0) + line("0", 0, 0, 5, 0) + line("0", 3, 3, 3, 3) +
                                polyline("0", 3, 0) + text);
  DML_LIST* items = nullptr;
  ASSERT_TRUE(dxf_import_memory(d.data(), d.size(), &items, job.layers, &job.layer_count, 15, &job.report));
  int hosted = 0;
  for (DML_NODE* n = dml_first(items); n; n = dml_next(n)) hosted += static_cast<IMPORT_ITEM*>(n->record)->hosted;
  // The four curves share a block with their items; the text does not.
  EXPECT_EQ(hosted, 4);
  PT3 a{0, 9, 0}, b{4, 9, 0};
  // Two equal lines, a colour item and a curve item without a curve, with hosted 0, so each part
  // must be freed on its own.
  const IMPORT_ITEM apart[] = {{IMPORT_CURVE, 0, cv3_new_line(&a, &b), 2, 0, "LINE"},
                               {IMPORT_CURVE, 0, cv3_new_line(&a, &b), 2, 0, "LINE"},
                               {IMPORT_COLOR, 0, nullptr, 3, 0, nullptr},
                               {IMPORT_CURVE, 0, nullptr, 1, 0, "LINE"}};
  for (const IMPORT_ITEM& it : apart) ASSERT_TRUE(dml_append(items, new IMPORT_ITEM(it)));
  ASSERT_EQ(dml_count(items), 9);
  dxf_import_to_store(&job.store, items, 1, 15, &job.report);
  EXPECT_EQ(job.count(ES_CLASS_CURVES), 1 + 2 + 1);  // a line, two segments, the line made apart
  // The line of no length has become a marker at (3, 3).
  EXPECT_EQ(job.count(ES_CLASS_POINTS), 1);
  // One among the reader's items and one among those made apart.
  EXPECT_EQ(import_report_skipped(&job.report, IMPORT_SKIP_DUPLICATE), 2);
  // The colour item is gone as well: the store step uses it up.
  ASSERT_EQ(dml_count(items), 2);  // the text and the empty curve item
  EXPECT_EQ(static_cast<const IMPORT_ITEM*>(dml_first_record(items))->kind, IMPORT_TEXT_ITEM);
  import_list_free(items);
}

// A copy moved by less than the length tolerance is a duplicate wherever the pair lies
// against the index's cells (starts swept across many tolerances on each axis, 0 included),
// and one moved by twice the tolerance is not; lines and closed polylines alike.
TEST(DxfImportStore, DuplicatesAreFoundWhereverThePairLies) {
  const double tol = g_geo_len_tol;
  struct Case {
    int axis;
    double shift;  // in tolerances
    bool duplicate;
    bool closed = false;  // a closed polyline through the line's ends and a third point
  };
  // Shifts of 0.9 and 2 tolerances leave room on either side of the limit, so rounding cannot
  // decide a case. Both signs are tried because a copy may fall into the cell before or the one
  // after.
  const Case cases[] = {{0, 0.9, true},        {1, -0.9, true},       {2, 0.9, true},
                        {2, -0.9, true},       {0, 2.0, false},       {2, 2.0, false},
                        {0, 0.9, true, true},  {1, -0.9, true, true}, {2, 0.9, true, true},
                        {1, 2.0, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "axis " << c.axis << ", shift " << c.shift << ", closed " << c.closed);
    Job job;
    DML_LIST* items = import_list_new();
    ASSERT_NE(items, nullptr);
    int pairs = 0;
    // Steps of 0.7 tolerances put the starts at changing places within the index's cells, so some
    // pairs fall on the two sides of a boundary.
    for (double at = -40; at <= 40; at += 0.7, ++pairs) {
      // Far ends a unit apart from pair to pair: only the two of a pair can be equal.
      double p0[3] = {0, 0, 0}, p1[3] = {1, 1.0 + pairs, 0.5};
      p0[c.axis] += at * tol;
      p1[c.axis] += at * tol;
      for (int copy = 0; copy < 2; ++copy) {
        PT3 a{p0[0], p0[1], p0[2]}, b{p1[0], p1[1], p1[2]};
        // Both ends move by the same amount, so the copy is shifted and not stretched; the third
        // corner of the closed form is made from them and moves along.
        double* q[2] = {&a.x, &b.x};
        if (copy)
          for (double* v : q) v[c.axis] += c.shift * tol;
        const PT3 poly[4] = {a, b, {b.x, a.y, b.z}, a};
        CURVE3* curve = c.closed ? cv3_new_polycurve_pts(poly, 4) : cv3_new_line(&a, &b);
        auto* item = new IMPORT_ITEM{IMPORT_CURVE, 0, curve, 1, 0, "LINE"};
        ASSERT_TRUE(dml_append(items, item));
      }
    }
    dxf_import_to_store(&job.store, items, 0, 15, &job.report);
    import_list_free(items);
    // One of each pair remains when the copy is a duplicate, and both when it is not.
    EXPECT_EQ(job.count(ES_CLASS_CURVES), c.duplicate ? pairs : 2 * pairs);
    EXPECT_EQ(import_report_skipped(&job.report, IMPORT_SKIP_DUPLICATE), c.duplicate ? pairs : 0);
  }
}

// Closed polylines that all start at one corner (squares of growing size) are told apart
// by the index, not compared with each other: each test compares a few entities at most.
TEST(DxfImportStore, ClosedPolylinesFromOneCornerAreIndexedApart) {
  Job job;
  constexpr int kSquares = 2000;
  DupIndex index(&job.store, kSquares);
  std::vector<ENTITY*> stored;
  for (int i = 1; i <= kSquares; ++i) {
    const PT3 sq[5] = {{0, 0, 0}, {1.0 * i, 0, 0}, {1.0 * i, 1.0 * i, 0}, {0, 1.0 * i, 0}, {0, 0, 0}};
    CURVE3* c = cv3_new_polycurve_pts(sq, 5);
    // Asked before the curve is stored and indexed, since afterwards it would find itself.
    ASSERT_FALSE(index.has_curve(c, 0));
    ENTITY* e = ent_new(ENT_CURVE, c);
    e->flags = ENT_VISIBLE;
    ASSERT_TRUE(es_add(&job.store, e));
    index.add(e);
    stored.push_back(e);
  }
  for (const ENTITY* e : stored) EXPECT_TRUE(index.has_curve(static_cast<const CURVE3*>(e->data), 0));
  // The 4000 questions of both passes may cost fewer than 8000 comparisons. Comparing each square
  // with those before it would take about two million.
  EXPECT_LT(index.compared(), 4 * kSquares);
}

TEST(DxfImportEntities, SecondImportSkipsWhatIsThere) {
  Job job;
  const std::string d = corpus("chains_r12.dxf");
  ASSERT_TRUE(job.import(d));
  ASSERT_TRUE(job.import(d));
  EXPECT_EQ(job.count(ES_CLASS_CURVES), 16);
  // All sixteen curves of the second pass are recognised, against curves that are in the store
  // from an earlier import and not from the same one.
  EXPECT_EQ(import_report_skipped(&job.report, IMPORT_SKIP_DUPLICATE), 16);
  // A hidden curve does not count.
  for (ENTITY* e : job.entities(1)) e->flags |= ENT_HIDDEN;
  ASSERT_TRUE(job.import(d));
  // With the first sixteen hidden, the third pass finds nothing to match and stores its own
  // sixteen.
  EXPECT_EQ(job.count(ES_CLASS_CURVES), 32);
}

// --- export ----------------------------------------------------------------------------------

// Points that fix a curve: start, middle and end of each line, arc or segment.
std::vector<PT3> marks(const CURVE3* c) {
  std::vector<PT3> out;
  if (c->type == CRV_POLYCURVE) {
    // A polycurve is the marks of its segments one after another; inner vertices occur twice,
    // which does no harm as both sides are built alike. Each segment is a new curve and must be
    // freed.
    for (int i = 0; i <= c->end.piece - c->start.piece; ++i) {
      CURVE3* s = cv3_segment(c, i);
      for (const PT3& p : marks(s)) out.push_back(p);
      cv3_free(s);
    }
    return out;
  }
  // Where a full circle starts may change on the way through a file, so it is fixed by its centre
  // and radius instead. These are packed into two points, with the tilt of the normal beside the
  // radius.
  if (c->type == CRV_ARC && cv3_is_closed(c)) {
    PT3 centre, n;
    double r;
    cv3_arc_info(c, &centre, &r, &n, nullptr);
    return {centre, PT3{r, std::fabs(n.z), 0}};
  }
  // The middle point is what tells an arc from its chord and from the arc on the other side.
  PT3 a, m, b;
  cv3_eval(c, c->start.t, &a);
  cv3_eval(c, (c->start.t + c->end.t) / 2, &m);
  cv3_eval(c, c->end.t, &b);
  return {a, m, b};
}

// True if the lists agree in order or as a whole reversed. DXF arcs run counter-clockwise, so a
// clockwise arc comes back with its ends exchanged and is still the same curve.
bool same_marks(const std::vector<PT3>& a, const std::vector<PT3>& b, double tol) {
  if (a.size() != b.size()) return false;
  bool fwd = true, bwd = true;
  for (size_t i = 0; i < a.size(); ++i) {
    const PT3& p = a[i];
    const PT3& q = b[i];
    const PT3& r = b[b.size() - 1 - i];
    fwd = fwd && std::fabs(p.x - q.x) <= tol && std::fabs(p.y - q.y) <= tol &&
          std::fabs(p.z - q.z) <= tol;
    bwd = bwd && std::fabs(p.x - r.x) <= tol && std::fabs(p.y - r.y) <= tol &&
          std::fabs(p.z - r.z) <= tol;
  }
  return fwd || bwd;
}

// A job of every exported kind on three layers, one with a long name.
const std::string k_long_a = std::string(40, 'N') + "_first";
// Both long names share their first 40 characters, so cut to 31 they would be one and the same.
const std::string k_long_b = std::string(40, 'N') + "_second";

const std::string k_umlaut = "Kontur_au\u00DFen_\u00D8";  // "Kontur_außen_Ø" in UTF-8

std::string export_source() {
  std::string e;
  // The first eight entities alternate in kind on purpose of the order check: circle and closed
  // polyline are numbers 4 and 5 counted from 0, on the two long layers.
  e += line("0", 0, 0, 10, 0) + line("PARTS", 10, 0, 10, 5, 1);
  e += g(0, "ARC") + g(8, "PARTS") + pt(10, 5, 5) + g(40, 2.0) + g(50, 30.0) + g(51, 300.0);
  e += g(0, "ARC") + g(8, "PARTS") + pt(10, 5, 5) + g(40, 3.0) + g(50, 0.0) + g(51, 90.0) +
       pt(210, 0, 0, -1);  // clockwise seen from above
  e += g(0, "CIRCLE") + g(8, k_long_a) + gi(62, 3) + pt(10, 20, 20, 2) + g(40, 4.0);
  e += g(0, "POLYLINE") + g(8, k_long_b) + gi(66, 1) + pt(10, 0, 0) + gi(70, 1);
  // X, Y and the bulge of the segment that starts there. A bulge of 1 is a semicircle; -0.5 bends
  // the other way and belongs to the closing segment, from the last vertex back to the first.
  const double v[4][3] = {{30, 0, 0}, {40, 0, 1}, {40, 10, 0}, {30, 10, -0.5}};
  for (const auto& p : v) e += g(0, "VERTEX") + g(8, k_long_b) + pt(10, p[0], p[1]) + g(42, p[2]);
  e += g(0, "SEQEND") + g(8, k_long_b);
  // Flag 8 makes this a 3D polyline, whose vertices have their own Z, here falling from 0 to -4.
  e += g(0, "POLYLINE") + g(8, "PARTS") + gi(66, 1) + pt(10, 0, 0) + gi(70, 8);
  const double w[3][3] = {{100, 0, 0}, {110, 0, -2}, {110, 10, -4}};
  for (const auto& p : w)
    e += g(0, "VERTEX") + g(8, "PARTS") + pt(10, p[0], p[1], p[2]) + gi(70, 32);
  e += g(0, "SEQEND") + g(8, "PARTS");
  e += point("DRILL", 7, 8) + point("DRILL", 9, 8);
  e += line(k_umlaut, 0, 50, 10, 50);
  return drawing(e, layer_table({{"0", 7}, {"PARTS", 5}, {k_long_a, 1}, {k_long_b, 2},
                                 {"DRILL", 6}, {k_umlaut, 3}}));
}

// Gives the first interpreter that can import ezdxf, the one on the path before the system's, or
// an empty string if neither can.
std::string python_with_ezdxf() {
  for (const char* py : {"python3", "/usr/bin/python3"}) {
    const std::string cmd = std::string(py) + " -c 'import ezdxf' > /dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) return py;
  }
  return {};
}

std::string json_pt(const PT3& p) {
  char b[160];
  // Seventeen digits are enough to read back the same double.
  std::snprintf(b, sizeof b, "[%.17g, %.17g, %.17g]", p.x, p.y, p.z);
  return b;
}

// What ezdxf must find: the layers, the counts by type and each entity in store order.
std::string expectation(Job& job, const std::vector<std::string>& names) {
  // names runs parallel to the job's layers and holds each name as the file should have it, which
  // may be shortened. The names go into the JSON without escaping, so they must hold no quote or
  // backslash.
  std::ostringstream o;
  o << "{\"tol\": 1e-6, \"layers\": {";
  for (int i = 0; i < job.layer_count; ++i)
    o << (i ? ", " : "") << "\"" << names[i] << "\": " << color_to_dxf(job.layers[i]->colour);
  o << "}, \"entities\": [";
  std::map<std::string, int> counts;
  bool first = true;
  // Entities are listed in store order, the order the export writes them in, so the two can be
  // matched one by one.
  for (ENTITY* e : job.entities(ES_CLASS_GEOMETRY)) {
    o << (first ? "" : ", ") << "{";
    first = false;
    const std::string layer = names[e->layer];
    std::string type;
    std::ostringstream f;
    if (e->kind == ENT_POINT) {
      auto* m = static_cast<POINT_MARKER*>(e->data);
      type = "POINT";
      f << ", \"location\": " << json_pt({m->x, m->y, m->z});
    } else {
      auto* c = static_cast<CURVE3*>(e->data);
      if (c->type == CRV_LINE) {
        PT3 a, b;
        cv3_start_pt(c, &a);
        cv3_end_pt(c, &b);
        type = "LINE";
        f << ", \"start\": " << json_pt(a) << ", \"end\": " << json_pt(b);
      } else if (c->type == CRV_ARC) {
        PT3 centre, n, s;
        double r, sweep;
        cv3_arc_info(c, &centre, &r, &n, &sweep);
        if (cv3_is_closed(c)) {
          type = "CIRCLE";
        } else {
          type = "ARC";
          // An ARC in DXF runs counter-clockwise. One that runs clockwise in the store is
          // therefore written from its end, with the same sweep added to that angle.
          if (n.z > 0)
            cv3_start_pt(c, &s);
          else
            cv3_end_pt(c, &s);
          double a = std::atan2(s.y - centre.y, s.x - centre.x) * 180 / GEO_PI;
          f << ", \"start_angle\": " << a << ", \"end_angle\": " << a + sweep * 180 / GEO_PI;
        }
        f << ", \"center\": " << json_pt(centre) << ", \"radius\": " << r;
      } else {
        type = "POLYLINE";
        const bool closed = cv3_is_closed(c);
        std::vector<PT3> pts;
        // Whole numbers as the parameter fall on the vertices, one more than there are segments.
        // On a closed curve the last repeats the first and is dropped, as DXF says it with a flag.
        for (int i = 0; i <= c->end.piece - c->start.piece + 1; ++i) {
          PT3 p;
          cv3_eval(c, i, &p);
          pts.push_back(p);
        }
        if (closed) pts.pop_back();
        f << ", \"closed\": " << (closed ? "true" : "false") << ", \"points\": [";
        for (size_t i = 0; i < pts.size(); ++i) f << (i ? ", " : "") << json_pt(pts[i]);
        f << "]";
      }
    }
    ++counts[type];
    o << "\"type\": \"" << type << "\", \"layer\": \"" << layer << "\"";
    // The export writes no colour group for DXF 15, so none is expected.
    if (color_to_dxf(e->color) != 15) o << ", \"color\": " << color_to_dxf(e->color);
    o << f.str() << "}";
  }
  o << "], \"counts\": {";
  first = true;
  // The counts are gathered in the loop above, so they come last in the object.
  for (const auto& [t, n] : counts) {
    o << (first ? "" : ", ") << "\"" << t << "\": " << n;
    first = false;
  }
  o << "}}\n";
  return o.str();
}

TEST(DxfExport, RoundTripThroughTheProgramAndEzdxf) {
  Job job;
  ASSERT_TRUE(job.import(export_source())) << job.report.error;
  // Makes sure that the source itself came in whole; otherwise the comparison below could pass
  // with kinds missing.
  ASSERT_EQ(job.count(ES_CLASS_CURVES), 8);
  ASSERT_EQ(job.count(ES_CLASS_POINTS), 2);
  const std::string path = temp_path("roundtrip.dxf");
  std::string error;
  ASSERT_EQ(dxf_export_entities(path.c_str(), &job.store, job.layers, job.layer_count, &error), 1)
      << error;

  // Read back by the program: the same curves, layers and colours, in the same order.
  Job back;
  ASSERT_TRUE(back.import(read_bytes(path))) << back.report.error;
  std::vector<ENTITY*> a = job.entities(ES_CLASS_GEOMETRY), b = back.entities(ES_CLASS_GEOMETRY);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a[i]->kind, b[i]->kind);
    EXPECT_EQ(a[i]->color, b[i]->color);
    if (a[i]->kind == ENT_CURVE) {
      // The tolerance allows for numbers having gone through decimal text.
      EXPECT_TRUE(same_marks(marks(static_cast<CURVE3*>(a[i]->data)),
                             marks(static_cast<CURVE3*>(b[i]->data)), 1e-6));
    }
  }
  // The two long layer names stay two layers (cut to 31 characters, made unique).
  EXPECT_NE(b[4]->layer, b[5]->layer);
  // The expected names in the file: the first long one is cut to 31 letters, and the second, which
  // would be equal, to 29 with "~1" behind it, again 31.
  std::vector<std::string> names;
  for (int i = 0; i < job.layer_count; ++i) names.push_back(layer_name(job.layers[i]));
  names[job.layer_index(k_long_a)] = std::string(40, 'N').substr(0, 31);
  names[job.layer_index(k_long_b)] = std::string(40, 'N').substr(0, 29) + "~1";
  for (const std::string& n : names) EXPECT_GE(back.layer_index(n), 0) << n;
  EXPECT_GE(back.layer_index(k_umlaut), 0);
  // The header an R12 reader expects; the name in the code page it declares.
  const std::string text = read_bytes(path);
  // If the header were missing, find would give npos, which is not below anything, so this checks
  // both its text and that it stands before the tables.
  EXPECT_TRUE(text.find("  9\n$ACADVER\n  1\nAC1009\n  9\n$DWGCODEPAGE\n  3\nANSI_1252\n") <
              text.find("TABLES"));
  // The literal is in two parts because the 'e' after \xDF would otherwise be read as another
  // hexadecimal digit.
  EXPECT_NE(text.find("Kontur_au\xDF" "en_\xD8\n"), std::string::npos);

  // Read by ezdxf.
  const std::string py = python_with_ezdxf();
  if (py.empty()) {
    // Where CI is "true" a missing ezdxf fails the test; elsewhere the rest is skipped, after the
    // check with the program's own reader has run.
    const char* ci = std::getenv("CI");
    if (ci && std::string(ci) == "true") FAIL() << "python3 with ezdxf is needed (CI=true)";
    GTEST_SKIP() << "python3 with ezdxf is not installed";
  }
  const std::string want = temp_path("roundtrip.json");
  {
    // The inner scope closes the file, so it is complete on disk before the script reads it.
    std::ofstream out(want);
    out << expectation(job, names);
  }
  const std::string cmd = py + " " + MC_SOURCE_DIR + "/tools/ezdxf_check.py " + path + " " + want;
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::remove(want.c_str());
  std::remove(path.c_str());
}

// Characters outside the code page are written as \U+XXXX and read back as they were; so
// are names in code page 1252 written by other programs.
TEST(DxfExport, NamesOutsideTheCodePageRoundTrip) {
  // One character code page 1252 lacks and one it has at 0x80, where Latin-1 has no printable
  // character.
  const std::string omega = "Kontur_\u03A9_\u20AC";  // Omega, Euro sign (0x80 in 1252)
  Job job;
  ASSERT_TRUE(job.import(drawing(line(omega, 0, 0, 1, 1, 1), layer_table({{omega, 1}}))));
  const std::string path = temp_path("omega.dxf");
  ASSERT_EQ(dxf_export_entities(path.c_str(), &job.store, job.layers, job.layer_count), 1);
  const std::string text = read_bytes(path);
  // In the file Omega is spelled out as an escape, while the Euro sign is the single byte 0x80.
  EXPECT_NE(text.find("Kontur_\\U+03A9_\x80\n"), std::string::npos);
  Job back;
  ASSERT_TRUE(back.import(text));
  EXPECT_GE(back.layer_index(omega), 0);
  // The name in the layer table and the one on the line must decode alike, or there would be two
  // layers.
  EXPECT_EQ(back.layer_count, 1);
  std::remove(path.c_str());

  // An R12 drawing in code page 1252, and one of R2007 in UTF-8.
  Job cp;
  ASSERT_TRUE(cp.import(header({{"$ACADVER", g(1, "AC1009")}, {"$DWGCODEPAGE", g(3, "ANSI_1252")}}) +
                        drawing(line("Ma\xDF", 0, 0, 1, 1))));
  EXPECT_GE(cp.layer_index("Ma\u00DF"), 0);
  Job utf8;
  // From AC1021 on, text is UTF-8, so the version decides here although the header still names
  // code page 1252.
  ASSERT_TRUE(utf8.import(header({{"$ACADVER", g(1, "AC1021")}, {"$DWGCODEPAGE", g(3, "ANSI_1252")}}) +
                          drawing(line("Ma\u00DF", 0, 0, 1, 1))));
  EXPECT_GE(utf8.layer_index("Ma\u00DF"), 0);
}

TEST(DxfExport, WhiteCarriesNoColourAndFailuresAreReported) {
  Job job;
  // The last argument makes the background black. On the default white one, colour 15 would be
  // turned into black and the line would not be white any more.
  ASSERT_TRUE(job.import(drawing(line("A", 0, 0, 1, 1, 15) + line("A", 0, 0, 2, 2, 1)), 0, 0));
  // An entity whose layer is not in the table is written on the first layer there is.
  const PT3 p{5, 5, 0};
  ENTITY* stray = ent_new(ENT_POINT, point_marker_new(&p, 0.5));
  // No layer has this number, and the entity is put into the store directly, past the import that
  // would have given it a valid one.
  stray->layer = 40;
  stray->flags = ENT_VISIBLE;
  es_add(&job.store, stray);
  const std::string path = temp_path("white.dxf");
  ASSERT_EQ(dxf_export_entities(path.c_str(), &job.store, job.layers, job.layer_count), 1);
  const std::string text = read_bytes(path);
  EXPECT_NE(text.find("POINT\n  8\nA\n"), std::string::npos);
  const size_t first = text.find("\nLINE\n"), second = text.find("\nLINE\n", first + 1);
  ASSERT_NE(second, std::string::npos);
  // The first LINE is searched only up to the second, which does carry a colour and would hide the
  // difference.
  EXPECT_EQ(text.substr(first, second - first).find("\n 62\n"), std::string::npos);
  EXPECT_NE(text.substr(second).find(" 62\n     1\n"), std::string::npos);
  std::remove(path.c_str());

  // A folder that does not exist, and a target that cannot be replaced (a folder): errors,
  // and the target is left as it was.
  std::string error;
  EXPECT_EQ(
      dxf_export_entities("/nonexistent/x.dxf", &job.store, job.layers, job.layer_count, &error),
      0);
  EXPECT_FALSE(error.empty());
  const std::string dir = temp_path("target_dir");
  mkdir(dir.c_str(), 0755);
  // A file inside the folder, to show that the failed export neither replaced nor emptied it.
  const std::string inside = dir + "/keep";
  std::ofstream(inside) << "kept";
  // Cleared so that the message checked next can only come from the second failure.
  error.clear();
  EXPECT_EQ(dxf_export_entities(dir.c_str(), &job.store, job.layers, job.layer_count, &error), 0);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(read_bytes(inside), "kept");
  // The file goes first, because rmdir removes only an empty folder.
  std::remove(inside.c_str());
  rmdir(dir.c_str());
}

}  // namespace
