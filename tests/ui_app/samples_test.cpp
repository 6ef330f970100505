// The sample drawings of the installation (data/Samples): written by the program's own DXF
// export from the geometry below (golden files; regenerate with
//   MC_UPDATE_GOLDEN=1 ./test_ui_app --gtest_filter='Samples.*'
// and review the change), read back by the program's importer and by ezdxf, and each fit
// for the job it is for: the plate's pockets are cleared around their islands, the contour
// part chains into one closed outline, the drill pattern holds its points, the surface job
// its curves in their planes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "document/dxf_import.h"
#include "document/entity_kinds.h"
#include "document/entity_store.h"
#include "document/layers.h"
#include "geometry/curve2.h"
#include "geometry/curve3.h"
#include "geometry/cv3_ops.h"
#include "geometry/prof_analysis.h"
#include "machining/pocket.h"
#include "machining/tp_convert.h"
#include "tests/support/cut_check.h"

namespace {

// --- the geometry ------------------------------------------------------------------------------
struct Plane {
  PT3 origin, u, v;
};
Plane xy(double z = 0) { return {{0, 0, z}, {1, 0, 0}, {0, 1, 0}}; }
Plane xz(double y) { return {{0, y, 0}, {1, 0, 0}, {0, 0, 1}}; }

PT3 at(const Plane& pl, PT2 q) {
  return {pl.origin.x + q.x * pl.u.x + q.y * pl.v.x, pl.origin.y + q.x * pl.u.y + q.y * pl.v.y,
          pl.origin.z + q.x * pl.u.z + q.y * pl.v.z};
}

// A chain of vertices with the bulge to the next; a closed one returns to its first vertex.
struct Shape {
  const char* layer;
  enum Kind { SEGMENTS, POLYLINE, CIRCLE, POINTS } kind;
  std::vector<CutSeg> segs;  // CIRCLE: centre and radius in segs[0].p, segs[0].bulge
  bool closed = true;
  Plane plane = xy();
};

constexpr double kQuarter = 0.41421356237309503;  // bulge of a 90-degree arc

// A rectangle with rounded corners, counter-clockwise.
std::vector<CutSeg> rounded_rect(double x0, double y0, double x1, double y1, double r) {
  return {{{x0 + r, y0}, 0},      {{x1 - r, y0}, kQuarter}, {{x1, y0 + r}, 0},       {{x1, y1 - r}, kQuarter},
          {{x1 - r, y1}, 0},      {{x0 + r, y1}, kQuarter}, {{x0, y1 - r}, 0},       {{x0, y0 + r}, kQuarter}};
}

struct Layer {
  const char* name;
  int colour;  // palette index
};

struct Sample {
  const char* file;
  std::vector<Layer> layers;
  std::vector<Shape> shapes;
};

// A plate 6 x 4 inch with three pockets: a rounded rectangle around a round island, a round
// pocket around a square island, and a slot.
Sample plate() {
  return {"plate.dxf",
          {{"OUTLINE", 0}, {"POCKETS", 1}, {"ISLANDS", 4}},
          {{"OUTLINE", Shape::POLYLINE, rounded_rect(0, 0, 6, 4, 0.25)},
           {"POCKETS", Shape::SEGMENTS, rounded_rect(0.5, 0.5, 3, 3.5, 0.25)},
           {"ISLANDS", Shape::CIRCLE, {{{1.75, 2}, 0.4}}},
           {"POCKETS", Shape::CIRCLE, {{{4.5, 2.75}, 0.9}}},
           {"ISLANDS", Shape::SEGMENTS, {{{4.25, 2.5}, 0}, {{4.75, 2.5}, 0}, {{4.75, 3}, 0}, {{4.25, 3}, 0}}},
           {"POCKETS", Shape::SEGMENTS, {{{3.75, 0.45}, 0}, {{5.25, 0.45}, 1}, {{5.25, 1.05}, 0}, {{3.75, 1.05}, 1}}}}};
}

// An L-shaped bracket with a round end, an inside fillet and a hole.
Sample contour() {
  return {"contour.dxf",
          {{"PART", 2}, {"HOLES", 4}},
          {{"PART",
            Shape::SEGMENTS,
            {{{0, 0}, 0},
             {{4, 0}, 0},
             {{4, 1}, 0},
             {{1.5, 1}, -kQuarter},
             {{1, 1.5}, 0},
             {{1, 3}, 1},
             {{0, 3}, 0}}},
           {"HOLES", Shape::CIRCLE, {{{3.25, 0.5}, 0.25}}}}};
}

// Six holes on a bolt circle of radius 1.25 and a row of four.
Sample drill() {
  Shape bolt{"BOLT_CIRCLE", Shape::POINTS, {}};
  for (int i = 0; i < 6; ++i) {
    const double a = i * GEO_PI / 3;
    bolt.segs.push_back({{2 + 1.25 * std::cos(a), 2 + 1.25 * std::sin(a)}, 0});
  }
  Shape row{"ROW", Shape::POINTS, {{{0.5, 4}, 0}, {{1.5, 4}, 0}, {{2.5, 4}, 0}, {{3.5, 4}, 0}}};
  return {"drill.dxf", {{"BOLT_CIRCLE", 1}, {"ROW", 5}}, {bolt, row}};
}

// The curves of the three surface operations, each on its layers: a half cross-section for
// a surface of revolution about the X axis, a path in XY with a cross-section in XZ for a
// swept surface, and two curves in XZ for a ruled surface.
Sample surface() {
  Shape revolve{"REVOLVE", Shape::SEGMENTS, {{{0.5, 0}, -1.25 / 1.5}, {{3.5, 0}, 0}}, false};
  Shape path{"SWEEP_PATH", Shape::SEGMENTS, {{{0.5, 3}, 0}, {{2, 3}, kQuarter}, {{3.5, 4.5}, 0}, {{3.5, 5.5}, 0}}, false};
  Shape section{"SWEEP_SECTION", Shape::SEGMENTS, {{{0, 0}, 0.5}, {{1, 0}, 0}}, false, xz(2.5)};
  Shape rail_a{"RULED_A", Shape::POLYLINE, {{{0, 0}, 0}, {{2, -0.3}, 0}, {{4, 0}, 0}}, false, xz(6.5)};
  Shape rail_b{"RULED_B", Shape::SEGMENTS, {{{0, 0}, 0.15}, {{4, 0}, 0}}, false, xz(8)};
  return {"surface.dxf",
          {{"REVOLVE", 2}, {"SWEEP_PATH", 1}, {"SWEEP_SECTION", 4}, {"RULED_A", 5}, {"RULED_B", 3}},
          {revolve, path, section, rail_a, rail_b}};
}

std::vector<Sample> samples() { return {plate(), contour(), drill(), surface()}; }

// --- writing and reading -------------------------------------------------------------------------
struct Drawing {
  ENTITY_STORE store{};
  LAYER_REC* layers[LAYER_TABLE_CAPACITY] = {};
  int layer_count = 0;
  Drawing() {
    es_init(&store);
    es_register_curves(&store);
    es_register_points(&store);
    es_register_toolpaths(&store);
  }
  ~Drawing() {
    es_free(&store);
    layer_free_all(layers, layer_count);
  }
  int layer(const std::string& name) const {
    for (int i = 0; i < layer_count; ++i)
      if (layers[i] && layer_name(layers[i]) == name) return i;
    return -1;
  }
  void add(int kind, void* data, int layer_index) {
    ENTITY* e = ent_new(kind, data);
    e->flags = ENT_VISIBLE;
    e->layer = layer_index;
    e->color = layers[layer_index]->colour;
    es_add(&store, e);
  }
  std::vector<ENTITY*> entities(int class_mask, int layer_index = -1) {
    std::vector<ENTITY*> out;
    for (ENTITY* e = es_next(&store, 0, class_mask, ES_ANY); e; e = es_next(&store, 1, class_mask, ES_ANY))
      if (layer_index < 0 || e->layer == layer_index) out.push_back(e);
    return out;
  }
};

CURVE3* segment(const Plane& pl, PT2 a, PT2 b, double bulge) {
  const PT3 p = at(pl, a), q = at(pl, b);
  if (bulge == 0) return cv3_new_line(&p, &q);
  CURVE2* c2 = cv2_new_arc_bulge(&a, &b, bulge);
  CURVE3* c3 = cv2_to_cv3(c2, &pl.origin, &pl.u, &pl.v);
  cv2_free(c2);
  return c3;
}

CURVE3* polyline(const Plane& pl, const std::vector<CutSeg>& segs, bool closed) {
  const int n = static_cast<int>(segs.size()) + (closed ? 1 : 0);
  CURVE3* c = cv3_new_polycurve(n, n);
  auto* pc = static_cast<POLYCURVE3*>(c->geometry);
  for (int i = 0; i < n; ++i) {
    const CutSeg& s = segs[static_cast<size_t>(i) % segs.size()];
    pc->vertices[i].pt = at(pl, s.p);
    pc->vertices[i].bulge_vec = PT3{0, 0, 0};
    if (i + 1 == n || s.bulge == 0) continue;
    const PT2 next = segs[static_cast<size_t>(i + 1) % segs.size()].p;
    const double dx = next.x - s.p.x, dy = next.y - s.p.y, len = std::hypot(dx, dy);
    for (int k = 0; k < 3; ++k)
      (&pc->vertices[i].bulge_vec.x)[k] = s.bulge * (dy * (&pl.u.x)[k] - dx * (&pl.v.x)[k]) / len;
  }
  c->start = CURVE_PARM{0, 0};
  c->end = CURVE_PARM{static_cast<double>(n - 1), n - 2};
  cv3_update_box(c);
  return c;
}

void build(const Sample& s, Drawing* d) {
  for (const Layer& l : s.layers) {
    d->layers[d->layer_count] = layer_new(d->layer_count, l.colour, l.name);
    ++d->layer_count;
  }
  for (const Shape& sh : s.shapes) {
    const int layer = d->layer(sh.layer);
    const size_t n = sh.segs.size();
    switch (sh.kind) {
      case Shape::SEGMENTS:
        for (size_t i = 0; i + (sh.closed ? 0 : 1) < n; ++i)
          d->add(ENT_CURVE, segment(sh.plane, sh.segs[i].p, sh.segs[(i + 1) % n].p, sh.segs[i].bulge), layer);
        break;
      case Shape::POLYLINE:
        d->add(ENT_CURVE, polyline(sh.plane, sh.segs, sh.closed), layer);
        break;
      case Shape::CIRCLE: {
        const PT3 c = at(sh.plane, sh.segs[0].p);
        const PT3 normal{0, 0, 1};
        d->add(ENT_CURVE, cv3_new_circle(&c, sh.segs[0].bulge, &normal), layer);
        break;
      }
      case Shape::POINTS:
        for (const CutSeg& p : sh.segs) {
          const PT3 q = at(sh.plane, p.p);
          d->add(ENT_POINT, point_marker_new(&q, POINT_MARKER_IMPORT_SIZE), layer);
        }
        break;
    }
  }
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string shipped(const Sample& s) { return std::string(MC_SOURCE_DIR) + "/data/Samples/" + s.file; }

// Reads a shipped sample with the program's importer (inch job).
bool import(const Sample& s, Drawing* d) {
  DML_LIST* items = nullptr;
  DXF_IMPORT_REPORT report;
  if (!dxf_import_file(shipped(s).c_str(), &items, nullptr, d->layers, &d->layer_count, nullptr, 15, &report, 0)) {
    ADD_FAILURE() << s.file << ": " << report.error;
    return false;
  }
  dxf_import_to_store(&d->store, items, 0, 15);
  import_list_free(items);
  return true;
}

// --- the tests -------------------------------------------------------------------------------------
TEST(Samples, AreWhatTheProgramsExportWrites) {
  const bool update = std::getenv("MC_UPDATE_GOLDEN") != nullptr;
  for (const Sample& s : samples()) {
    Drawing d;
    build(s, &d);
    const std::string out = ::testing::TempDir() + s.file;
    std::string error;
    ASSERT_EQ(dxf_export_entities(out.c_str(), &d.store, d.layers, d.layer_count, &error), 1) << error;
    const std::string text = slurp(out);
    std::remove(out.c_str());
    if (update) std::ofstream(shipped(s), std::ios::binary) << text;
    EXPECT_EQ(slurp(shipped(s)), text) << s.file << " differs from what the export writes";
  }
}

TEST(Samples, ReadBackWithTheirLayersAndEntities) {
  for (const Sample& s : samples()) {
    SCOPED_TRACE(s.file);
    Drawing want, got;
    build(s, &want);
    ASSERT_TRUE(import(s, &got));
    for (const Layer& l : s.layers) {
      const int i = got.layer(l.name);
      ASSERT_GE(i, 0) << l.name;
      EXPECT_EQ(got.layers[i]->colour, l.colour) << l.name;
      const std::vector<ENTITY*> a = want.entities(ES_CLASS_GEOMETRY, want.layer(l.name));
      const std::vector<ENTITY*> b = got.entities(ES_CLASS_GEOMETRY, i);
      ASSERT_EQ(a.size(), b.size()) << l.name;
      for (size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(a[k]->kind, b[k]->kind);
        if (a[k]->kind == ENT_POINT) {
          const auto* p = static_cast<POINT_MARKER*>(a[k]->data);
          const auto* q = static_cast<POINT_MARKER*>(b[k]->data);
          EXPECT_NEAR(p->x, q->x, 1e-6);
          EXPECT_NEAR(p->y, q->y, 1e-6);
          continue;
        }
        BOX3 ba = static_cast<CURVE3*>(a[k]->data)->box, bb = static_cast<CURVE3*>(b[k]->data)->box;
        for (int c = 0; c < 3; ++c) {
          EXPECT_NEAR((&ba.xmin)[c], (&bb.xmin)[c], 1e-6) << l.name << " " << k;
          EXPECT_NEAR((&ba.xmax)[c], (&bb.xmax)[c], 1e-6) << l.name << " " << k;
        }
      }
    }
  }
}

// Closed curves on the layers, chained into pocket regions.
DML_LIST* regions_of(Drawing& d, std::initializer_list<const char*> layer_names) {
  DML_LIST* curves = dml_create();
  for (const char* name : layer_names)
    for (ENTITY* e : d.entities(ES_CLASS_CURVES, d.layer(name))) dml_append(curves, e->data);
  DML_LIST* regions = tp_pocket_regions(curves, TP_CHAIN_TOL_INCH);
  dml_free(curves);
  return regions;
}

TEST(Samples, ThePlatesPocketsAreClearedAroundTheirIslands) {
  Drawing d;
  ASSERT_TRUE(import(plate(), &d));
  DML_LIST* regions = regions_of(d, {"POCKETS", "ISLANDS"});
  ASSERT_NE(regions, nullptr);
  ASSERT_EQ(dml_count(regions), 3);
  std::multiset<int> islands;
  for (DML_NODE* n = dml_first(regions); n; n = dml_next(n))
    islands.insert(dml_count(static_cast<REGION*>(dml_record(n))->profiles) - 1);
  EXPECT_EQ(islands, (std::multiset<int>{0, 1, 1}));

  TP_DATA tp;
  tp_data_init(&tp);
  std::snprintf(tp.Name, sizeof tp.Name, "%s", "Pocket");
  tp.tp_type = OP_POCKET;
  tp.tp_flavor = POCKET_SPIRAL;
  tp.tool_id = 1;
  tp.tool_rad = 0.0625;
  tp.xy_stepsize = 0.05;
  tp.z_stepsize = 0.1;
  tp.rapid_depth = 0.25;
  tp.initial_depth = 0;
  tp.final_depth = -0.2;
  tp.linear_rate = 20;
  tp.plunge_rate = 10;
  tp.speed = 8000;
  DML_LIST* lists = tp_lists_new();
  POCKET_REPORT report;
  ASSERT_EQ(gen_pocket_toolpath(regions, &tp, lists, &report), 1);
  EXPECT_TRUE(report.failures.empty()) << pocket_report_text(report);
  dml_free_with(regions, reg_free_rec);

  // The three pockets with their islands, cut together (the loops are filled even-odd).
  const Sample s = plate();
  CutFloorInput input;
  input.region = {{s.shapes[1].segs}, cut_loop_circle({1.75, 2}, 0.4),
                  cut_loop_circle({4.5, 2.75}, 0.9), {s.shapes[4].segs},
                  {s.shapes[5].segs}};
  input.floor_z = -0.2;
  input.tool_radius = 0.0625;
  input.cell = 0.005;
  CutFloorResult cut;
  ASSERT_TRUE(cut_check_floor(input, lists, &cut)) << cut.error;
  EXPECT_TRUE(cut_floor_clean(cut, 0.02, 0.0005)) << cut_floor_text(cut);
  tp_lists_free(lists);
}

TEST(Samples, TheContourPartIsOneClosedOutline) {
  Drawing d;
  ASSERT_TRUE(import(contour(), &d));
  DML_LIST* regions = regions_of(d, {"PART"});
  ASSERT_NE(regions, nullptr);
  ASSERT_EQ(dml_count(regions), 1);
  const auto* region = static_cast<REGION*>(dml_first_record(regions));
  EXPECT_EQ(dml_count(region->profiles), 1);
  // 4 x 1 and 1 x 2 rectangles, a half disc of radius 0.5 on top and the inside fillet's
  // corner (a 0.5 square less a quarter disc).
  const double area = 4 + 2 + GEO_PI * 0.125 + (0.25 - GEO_PI * 0.0625);
  EXPECT_NEAR(reg_area(region->profiles), area, 1e-6);
  dml_free_with(regions, reg_free_rec);
  EXPECT_EQ(d.entities(ES_CLASS_CURVES, d.layer("HOLES")).size(), 1u);
}

TEST(Samples, TheDrillPatternAndTheSurfaceCurvesLieWhereTheirJobsNeedThem) {
  Drawing drills;
  ASSERT_TRUE(import(drill(), &drills));
  EXPECT_EQ(drills.entities(ES_CLASS_POINTS, drills.layer("BOLT_CIRCLE")).size(), 6u);
  EXPECT_EQ(drills.entities(ES_CLASS_POINTS, drills.layer("ROW")).size(), 4u);
  for (ENTITY* e : drills.entities(ES_CLASS_POINTS, drills.layer("BOLT_CIRCLE"))) {
    const auto* m = static_cast<POINT_MARKER*>(e->data);
    EXPECT_NEAR(std::hypot(m->x - 2, m->y - 2), 1.25, 1e-6);
  }
  EXPECT_TRUE(drills.entities(ES_CLASS_CURVES).empty());

  Drawing d;
  ASSERT_TRUE(import(surface(), &d));
  struct Want {
    const char* layer;
    size_t curves;
    int flat_axis;  // the axis along which every curve of the layer is flat
    double at;
  };
  const Want wants[] = {{"REVOLVE", 1, 2, 0},       {"SWEEP_PATH", 3, 2, 0}, {"SWEEP_SECTION", 1, 1, 2.5},
                        {"RULED_A", 1, 1, 6.5},     {"RULED_B", 1, 1, 8}};
  for (const Want& w : wants) {
    const std::vector<ENTITY*> curves = d.entities(ES_CLASS_CURVES, d.layer(w.layer));
    ASSERT_EQ(curves.size(), w.curves) << w.layer;
    for (ENTITY* e : curves) {
      const BOX3& b = static_cast<CURVE3*>(e->data)->box;
      EXPECT_NEAR((&b.xmin)[w.flat_axis], w.at, 1e-9) << w.layer;
      EXPECT_NEAR((&b.xmax)[w.flat_axis], w.at, 1e-9) << w.layer;
    }
  }
  // The section dips 0.25 below the path's plane; the revolution profile rises 1.25 above
  // the axis.
  EXPECT_NEAR(static_cast<CURVE3*>(d.entities(ES_CLASS_CURVES, d.layer("SWEEP_SECTION"))[0]->data)->box.zmin,
              -0.25, 1e-9);
  EXPECT_NEAR(static_cast<CURVE3*>(d.entities(ES_CLASS_CURVES, d.layer("REVOLVE"))[0]->data)->box.ymax, 1.25,
              1e-9);
}

// What ezdxf must find in a sample: its layers with their colours and its entities in order.
std::string expectation(Drawing& d) {
  std::ostringstream o;
  o << "{\"tol\": 1e-6, \"layers\": {";
  for (int i = 0; i < d.layer_count; ++i)
    o << (i ? ", " : "") << "\"" << layer_name(d.layers[i]) << "\": " << color_to_dxf(d.layers[i]->colour);
  o << "}, \"entities\": [";
  std::map<std::string, int> counts;
  bool first = true;
  for (ENTITY* e : d.entities(ES_CLASS_GEOMETRY)) {
    std::string type = "POINT";
    if (e->kind == ENT_CURVE) {
      auto* c = static_cast<CURVE3*>(e->data);
      type = c->type == CRV_LINE ? "LINE" : c->type == CRV_POLYCURVE ? "POLYLINE" : cv3_is_closed(c) ? "CIRCLE" : "ARC";
    }
    ++counts[type];
    o << (first ? "" : ", ") << "{\"type\": \"" << type << "\", \"layer\": \"" << layer_name(d.layers[e->layer])
      << "\", \"color\": " << color_to_dxf(e->color) << "}";
    first = false;
  }
  o << "], \"counts\": {";
  first = true;
  for (const auto& [t, n] : counts) {
    o << (first ? "" : ", ") << "\"" << t << "\": " << n;
    first = false;
  }
  o << "}}\n";
  return o.str();
}

TEST(Samples, AreReadByEzdxf) {
  std::string py;
  for (const char* p : {"python3", "/usr/bin/python3"})
    if (py.empty() && std::system((std::string(p) + " -c 'import ezdxf' > /dev/null 2>&1").c_str()) == 0) py = p;
  if (py.empty()) {
    const char* ci = std::getenv("CI");
    if (ci && std::string(ci) == "true") FAIL() << "python3 with ezdxf is needed (CI=true)";
    GTEST_SKIP() << "python3 with ezdxf is not installed";
  }
  for (const Sample& s : samples()) {
    Drawing d;
    build(s, &d);
    const std::string want = ::testing::TempDir() + std::to_string(getpid()) + "_" + s.file + ".json";
    std::ofstream(want) << expectation(d);
    const std::string cmd = py + " " + MC_SOURCE_DIR + "/tools/ezdxf_check.py '" + shipped(s) + "' " + want + " > /dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::remove(want.c_str());
  }
}

}  // namespace
