// NC writer: golden programs, modal suppression, bad entities and the file output.
//
// Golden files live in tests/data/nc/: for each program FILE.nc a sidecar FILE.moves with
// the end points of the tool path's motions (checked against a real interpreter by
// tools/rs274_check.py). To regenerate both after a reviewed change of the output, run
//   MC_UPDATE_GOLDEN=1 ./test_machining --gtest_filter='NcGolden.*'
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/curve2.h"
#include "geometry/curve3.h"
#include "geometry/cv3_ops.h"
#include "decimal_comma.h"
#include "machining/drill.h"
#include "machining/nc_writer.h"

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.141592653589793;

std::string posts_dir() { return std::string(MC_SOURCE_DIR) + "/data/Posts"; }
std::string golden_dir() { return std::string(MC_TEST_DATA) + "/nc"; }

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The arc record the tests hand the writer in place of a 3D curve.
struct FakeArc {
  NC_ARC_GEOM geo;
  int ok = 1;  // 0: the curve has no plane (too flat or too small)
};

int fake_arc_geometry(const CURVE3* curve, NC_ARC_GEOM* out) {
  *out = reinterpret_cast<const FakeArc*>(curve)->geo;
  return reinterpret_cast<const FakeArc*>(curve)->ok;
}

// The arc geometry of real 3D arc curves, as the document hands it to the writer.
int curve_arc_geometry(const CURVE3* curve, NC_ARC_GEOM* out) {
  return cv3_arc_normal(curve, &out->normal) && cv3_arc_sweep(curve, &out->sweep);
}

// Planes by the axis of their normal: the two in-plane axes in right-handed order.
struct Plane {
  int u, v, n;
};
const Plane kXY{0, 1, 2}, kXZ{2, 0, 1}, kYZ{1, 2, 0};

double at(const PT3& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

std::string fmt(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  return buf;
}

// A job built entity by entity, with the expected moves recorded beside it.
class Job {
 public:
  Job() : paths_(dml_create()) {}
  ~Job() {
    for (TP_PATH* p : owned_) {
      for (DML_NODE* ln = dml_first(p->lists); ln; ln = ln->next)
        for (DML_NODE* en = dml_first(static_cast<DML_LIST*>(ln->record)); en; en = en->next) {
          auto* e = static_cast<TP_ENTITY*>(en->record);
          if (e->etype != TPE_ARC) continue;
          auto* d = static_cast<TPE_ARC_DATA*>(e->data);
          for (const FakeArc& fa : arcs_)
            if (d->curve == reinterpret_cast<const CURVE3*>(&fa)) d->curve = nullptr;
        }
      tp_path_free(p);
    }
    dml_free(paths_);
  }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  const DML_LIST* paths() const { return paths_; }
  const std::string& moves() const { return moves_; }

  // Opens a tool path and writes its prologue at (sx, sy).
  void begin(int op_type, const char* name, int tool, double sx, double sy, double z_rapid,
             double z_start, double depth, double feed, double plunge, double rpm) {
    TP_DATA tp;
    tp_data_init(&tp);
    std::snprintf(tp.Name, sizeof tp.Name, "%s", name);
    tp.tp_type = op_type;
    tp.tool_id = tool;
    tp.rapid_depth = z_rapid;
    tp.initial_depth = z_start;
    tp.final_depth = depth;
    tp.linear_rate = feed;
    tp.plunge_rate = plunge;
    tp.speed = rpm;
    TP_OP_COPY* op = tp_data_copy(&tp);
    DML_LIST* lists = tp_lists_new();
    list_ = tp_list_new();
    tp_list_append(lists, list_);
    TP_PATH* path = tp_path_new(op, lists, 0xffff);
    owned_.push_back(path);
    dml_append(paths_, path);
    tp_context_init(&tp, &ctx_);
    PT2 s{sx, sy};
    ASSERT_TRUE(tp_begin_operation(list_, &s, &ctx_));
    zmove("rapid", z_rapid);
    move("rapid", sx, sy, z_rapid);
  }
  void rapid(double x, double y, double z) {
    PT3 p{x, y, z};
    append(tpe_new_rapid3(&p, &ctx_));
    move("rapid", x, y, z);
  }
  void feed(double x, double y, double z) {
    PT3 p{x, y, z};
    append(tpe_new_linear3(&p, &ctx_));
    move("feed", x, y, z);
  }
  void approach(double z) {
    ASSERT_TRUE(tp_add_approach(z, list_, &ctx_));
    zmove("rapid", ctx_.z_start + ctx_.allowance);
    zmove("feed", z);
  }
  void plunge(double z) {
    append(tpe_new_plunge(z, &ctx_));
    zmove("feed", z);
  }
  void retract() {
    append(tpe_new_retract(&ctx_));
    zmove("rapid", ctx_.z_rapid);
  }
  void rapid_z(double z) {
    append(tpe_new_rapid_z(z, &ctx_));
    zmove("rapid", z);
  }
  void dwell(double s) { append(tpe_new_dwell(s)); }
  void spindle(int state) { append(tpe_new_spindle(state, &ctx_)); }
  void port(int index, int state) { append(tpe_new_auxillary(index, state, &ctx_)); }
  void set_feed(double f) {
    ctx_.feed = f;
    append(tpe_new_linear_feed(&ctx_));
  }
  void start_again() {
    PT3 p = ctx_.cur_pos;
    TP_ENTITY* e = tpe_new_start(&p, &ctx_);
    append(e);
  }
  void raw(int code) {
    void* payload = geo_malloc(sizeof(PT3));
    std::memset(payload, 0, sizeof(PT3));
    append(tpe_new(code, payload));
  }

  // An arc from the current position about `centre` to `end` in a plane; rot +1 runs
  // counter-clockwise seen from the positive end of the plane's normal axis, -1
  // clockwise. The sweep follows from the points; start = end gives a full circle.
  void arc(const Plane& pl, PT3 centre, PT3 end, int rot, double sweep = -1) {
    const PT3 s = ctx_.cur_pos;
    if (sweep < 0) {
      double a0 = std::atan2(at(s, pl.v) - at(centre, pl.v), at(s, pl.u) - at(centre, pl.u));
      double a1 = std::atan2(at(end, pl.v) - at(centre, pl.v), at(end, pl.u) - at(centre, pl.u));
      sweep = std::fmod((rot > 0 ? a1 - a0 : a0 - a1) + 4 * kPi, 2 * kPi);
      if (sweep < 1e-9) sweep = 2 * kPi;
    }
    arcs_.push_back(FakeArc{});
    FakeArc& fa = arcs_.back();
    double nv[3] = {0, 0, 0};
    nv[pl.n] = rot;
    fa.geo.normal = PT3{nv[0], nv[1], nv[2]};
    fa.geo.sweep = sweep;
    auto* d = static_cast<TPE_ARC_DATA*>(geo_malloc(sizeof(TPE_ARC_DATA)));
    d->centre = centre;
    d->end = end;
    d->radius = std::hypot(at(end, pl.u) - at(centre, pl.u), at(end, pl.v) - at(centre, pl.v));
    d->arc_number = 0;
    d->curve = reinterpret_cast<CURVE3*>(&fa);
    append(tpe_new(TPE_ARC, d));
    ctx_.cur_pos = end;
    ctx_.cur_z = end.z;
    moves_ += "arc " + fmt(end.x) + " " + fmt(end.y) + " " + fmt(end.z) + " " + fmt(centre.x) +
              " " + fmt(centre.y) + " " + fmt(centre.z) + " " + std::to_string(rot) + "\n";
  }
  // A real arc curve through the builders: from a 2D arc at the current Z (XY), or a 3D
  // arc. The tool first feeds to the arc's start; rot is the turn the curve was built with.
  void curve_arc2(CURVE2* c, int rot) {
    PT3 s, e, centre;
    CURVE3* c3 = nullptr;
    {
      const PT3 o{0, 0, ctx_.cur_z}, u{1, 0, 0}, v{0, 1, 0};
      c3 = cv2_to_cv3(c, &o, &u, &v);
    }
    ASSERT_NE(c3, nullptr);
    ASSERT_TRUE(cv3_start_pt(c3, &s) && cv3_end_pt(c3, &e) && cv3_arc_centre(c3, &centre));
    cv3_free(c3);
    feed(s.x, s.y, s.z);
    append(tpe_new_arc(c, &ctx_));
    cv2_free(c);
    record_arc(e, centre, rot);
  }
  void curve_arc3(CURVE3* c, int rot) {
    ASSERT_NE(c, nullptr);
    PT3 s, e, centre;
    ASSERT_TRUE(cv3_start_pt(c, &s) && cv3_end_pt(c, &e) && cv3_arc_centre(c, &centre));
    feed(s.x, s.y, s.z);
    ASSERT_TRUE(tp_add_arc(c, list_, &ctx_));
    cv3_free(c);
    record_arc(e, centre, rot);
  }
  void record_arc(const PT3& end, const PT3& centre, int rot) {
    moves_ += "arc " + fmt(end.x) + " " + fmt(end.y) + " " + fmt(end.z) + " " + fmt(centre.x) +
              " " + fmt(centre.y) + " " + fmt(centre.z) + " " + std::to_string(rot) + "\n";
  }

  // A tilted arc (normal not along an axis), or (ok 0) one without a plane.
  void tilted_arc(PT3 end, int ok = 1) {
    arcs_.push_back(FakeArc{{{0, 0.6, 0.8}, 1.0}, ok});
    auto* d = static_cast<TPE_ARC_DATA*>(geo_malloc(sizeof(TPE_ARC_DATA)));
    *d = TPE_ARC_DATA{ctx_.cur_pos, end, 1, 0, reinterpret_cast<CURVE3*>(&arcs_.back())};
    append(tpe_new(TPE_ARC, d));
    ctx_.cur_pos = end;
  }

 private:
  void append(TP_ENTITY* e) {
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(tp_list_append(list_, e));
  }
  void move(const char* kind, double x, double y, double z) {
    moves_ += std::string(kind) + " " + fmt(x) + " " + fmt(y) + " " + fmt(z) + "\n";
  }
  void zmove(const char* kind, double z) {
    moves_ += std::string(kind) + " * * " + fmt(z) + "\n";
  }

  DML_LIST* paths_;
  std::vector<TP_PATH*> owned_;
  std::deque<FakeArc> arcs_;
  DML_LIST* list_ = nullptr;
  TP_CONTEXT ctx_{};
  std::string moves_;
};

struct Tables {
  TOOL_REC tools[2] = {{1, 1, 0.25, 2, TOOL_HSS, "1/4 flat end mill"},
                       {3, 3, 0.5, 4, TOOL_CARBIDE, "1/2 ball end mill"}};
  MATERIAL_REC mat{"Aluminium 6061", 0.002, 600, 250};
  StockDim stock{0, 0, 0, 6, 5, 0.75};

  NC_POST_PARAMS params(const std::string& nc, const std::string& post, int metric) {
    NC_POST_PARAMS p{};
    nc_ = nc;
    post_ = post;
    p.nc_file = nc_.c_str();
    p.post_file = post_.c_str();
    p.tools = tools;
    p.tool_count = 2;
    p.material = &mat;
    p.stock = &stock;
    p.metric = metric;
    p.arc_geometry = fake_arc_geometry;
    return p;
  }

 private:
  std::string nc_, post_;
};

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/nc_writer_test.XXXXXX";
    path_ = ::mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string file(const char* name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// --- jobs ---------------------------------------------------------------------------------------

// Inch: lines, arcs both ways, a full circle, plane changes XY -> XZ -> XY -> YZ, a tool
// change, rapids and plunges.
void inch_job(Job* j) {
  j->begin(OP_POCKET, "Pocket 1", 1, 1, 1, 0.5, 0, -0.1, 12.5, 5, 2000);
  j->approach(-0.1);
  j->feed(1.5, 2, -0.1);
  j->feed(3, 2, -0.1);
  j->arc(kXY, {3, 3, -0.1}, {4, 3, -0.1}, +1);
  j->arc(kXY, {5, 3, -0.1}, {5, 4, -0.1}, -1);
  j->arc(kXY, {5, 3, -0.1}, {5, 4, -0.1}, +1);  // full circle: X and Y forced
  j->feed(5, 4, -0.2);
  j->feed(4.2501, 3.9999, -0.2);
  j->feed(4.25, 4, -0.2);  // one step on each axis
  j->retract();
  j->rapid(0.5, 0.5, 0.5);

  j->begin(OP_SURFREV, "Revolve", 3, 1, 0, 0.5, 0, 0, 20, 8, 3000);
  j->approach(0);
  j->arc(kXZ, {1, 0, -0.5}, {1.5, 0, -0.5}, +1);
  j->arc(kXY, {1.5, 1, -0.5}, {2.5, 1, -0.5}, +1);
  j->arc(kYZ, {2.5, 1, 0}, {2.5, 1.5, 0}, +1);
  j->arc(kXZ, {2.5, 1.5, -0.5}, {3, 1.5, -0.5}, -1);
  j->feed(3, 1.5, -0.25);
  j->retract();
}

// Millimetres: moves to X99, Y99 and Z99 right after operation starts; a drill with both
// ports and a dwell.
void mm_job(Job* j) {
  j->begin(OP_CONTOUR, "Contour mm", 1, 99, 99, 5, 0, -1, 300, 100, 12000);
  j->approach(-1);
  j->feed(120, 99, -1);
  j->arc(kXY, {120, 89, -1}, {130, 89, -1}, -1);
  j->feed(130, 10, -1);
  j->feed(10.001, 10, -1);
  j->feed(10, 10, -1);
  j->retract();
  j->begin(OP_DRILL, "Drill mm", 1, 99, 99, 99, 0, -3, 300, 100, 12000);
  j->port(0, 1);
  j->port(1, 1);
  j->approach(-3);
  j->dwell(0.5);
  j->retract();
  j->port(1, 0);
  j->rapid(99, 10, 99);
  j->rapid_z(5);
}

// A point at angle t on the circle about c of radius r in the plane of the axes (u, v).
PT3 on_circle(PT3 c, double r, int u, int v, double t) {
  double p[3] = {c.x, c.y, c.z};
  p[u] += r * std::cos(t);
  p[v] += r * std::sin(t);
  return PT3{p[0], p[1], p[2]};
}

// The arc about c from angle t0 to t1 in the plane of (u, v), right-handed about the third
// axis, as a 3D arc curve in bulge-vector form, through the builders.
void bulge_arc(Job* j, PT3 c, double r, int u, int v, double t0, double t1) {
  const PT3 p0 = on_circle(c, r, u, v, t0), p1 = on_circle(c, r, u, v, t1);
  const PT3 pm = on_circle(c, r, u, v, (t0 + t1) / 2);
  const PT3 m{(p0.x + p1.x) / 2, (p0.y + p1.y) / 2, (p0.z + p1.z) / 2};
  PT3 w{pm.x - m.x, pm.y - m.y, pm.z - m.z};
  const double k = std::tan(std::fabs(t1 - t0) / 4) / std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
  w = PT3{w.x * k, w.y * k, w.z * k};
  j->curve_arc3(cv3_new_arc_bulge(&p0, &p1, &w), t1 > t0 ? 1 : -1);
}

// Real arc curves: each plane both ways, full circles both ways, ends one resolution step
// from the start the short and the long way, large coordinates, negative zero.
void curve_job(Job* j) {
  j->begin(OP_SURFREV, "Curves", 1, 1, 0, 0.5, 0, -0.1, 10, 4, 1500);
  j->approach(-0.1);
  const PT2 a{1, 0}, b{0, 1}, o{0, 0};
  j->curve_arc2(cv2_new_arc_bulge(&a, &b, std::tan(kPi / 8)), +1);
  j->curve_arc2(cv2_new_arc_bulge(&b, &a, -std::tan(kPi / 8)), -1);
  j->curve_arc2(cv2_new_circle(&o, 1), +1);
  const PT3 cz{0, 0, -0.1}, mnz{0, 0, -1};
  j->curve_arc3(cv3_new_circle(&cz, 1, &mnz), -1);
  // XZ (normal along Y) and YZ (along X), both ways, and their full circles.
  for (int axis : {1, 0}) {
    const int u = axis == 1 ? 2 : 1, v = axis == 1 ? 0 : 2;  // right-handed about the axis
    const PT3 c{2, 1, -0.6};
    for (int rot : {1, -1}) {
      bulge_arc(j, c, 0.5, u, v, 0, rot * 1.4);
      PT3 n{0, 0, 0};
      (axis == 1 ? n.y : n.x) = rot;
      j->curve_arc3(cv3_new_circle(&c, 0.5, &n), rot);
    }
  }
  // An end one step (0.0001) from the start: the short way and the long way round.
  const PT3 c{3, 3, -0.1};
  bulge_arc(j, c, 0.002, 0, 1, 0, 2 * std::asin(0.0001 / 0.004));
  bulge_arc(j, c, 0.5, 0, 1, 2 * std::asin(0.0001 / 1), 2 * kPi);
  // Arcs below the resolution: a half turn of radius 0.00006, three quarters of 0.00003.
  bulge_arc(j, {3.7, 3.2, -0.1}, 0.00006, 0, 1, 0, kPi);
  bulge_arc(j, {3.7, 3.4, -0.1}, 0.00003, 0, 1, 0, 1.5 * kPi);
  bulge_arc(j, {3.7, 3.6, -0.1}, 0.00004, 0, 1, 0, kPi);
  // Large coordinates.
  bulge_arc(j, {12345.6789, -9876.5432, -0.1}, 100, 0, 1, 0.1, 2.1);
  // Negative zero and values that round to it.
  j->feed(-0.0, -0.00004, -0.1);
  bulge_arc(j, {-0.00001, 0.5, -0.1}, 0.5, 0, 1, -kPi / 2, kPi / 2);
  j->retract();
}

struct GoldenCase {
  const char* name;
  void (*job)(Job*);
  std::string post;
  int metric;
  NC_ARC_GEOMETRY arc_geometry = fake_arc_geometry;
};

std::vector<GoldenCase> golden_cases() {
  const std::string data = golden_dir();
  return {
      {"inch_rs274", inch_job, posts_dir() + "/RS274_INCH.PST", 0},
      {"inch_numbered", inch_job, posts_dir() + "/HBX7700.PST", 0},
      {"inch_tight_numbered", inch_job, data + "/tight_numbered.pst", 0},
      {"inch_tight_plain", inch_job, data + "/tight_plain.pst", 0},
      {"mm_rs274", mm_job, posts_dir() + "/RS274_MM.PST", 1},
      {"curves_rs274", curve_job, posts_dir() + "/RS274_INCH.PST", 0, curve_arc_geometry},
      {"curves_absolute", curve_job, data + "/absolute_arcs.pst", 0, curve_arc_geometry},
  };
}

TEST(NcGolden, Programs) {
  const bool update = std::getenv("MC_UPDATE_GOLDEN") != nullptr;
  TempDir tmp;
  for (const GoldenCase& c : golden_cases()) {
    SCOPED_TRACE(c.name);
    Job job;
    c.job(&job);
    Tables t;
    const std::string out = tmp.file("out.nc");
    NC_POST_PARAMS p = t.params(out, c.post, c.metric);
    p.arc_geometry = c.arc_geometry;
    ASSERT_EQ(post_write_nc(job.paths(), &p), NC_DONE) << p.bad_entity;
    EXPECT_EQ(p.result, 0);
    const std::string text = read_all(out);
    const std::string nc = golden_dir() + "/" + c.name + ".nc";
    const std::string moves = nc + ".moves";
    if (update) {
      std::ofstream(nc, std::ios::binary) << text;
      std::ofstream(moves, std::ios::binary)
          << (c.metric ? "units mm\n" : "units inch\n") << job.moves();
    }
    EXPECT_EQ(text, read_all(nc));
    EXPECT_EQ(read_all(moves), (c.metric ? "units mm\n" : "units inch\n") + job.moves());
  }
}

// --- modal suppression ----------------------------------------------------------------------------

// A post-processor text with no blocks but the default plunge and retract blocks, no line
// numbers and no blanks: the output is the handlers' own lines.
std::string bare_post() {
  std::string s =
      "Machine: bare\nVersion: 1.02\nFeed: 1\nMin: 1\nMax: 9999\nDiv: 2\nArcs incremental: Y\n"
      "Numbers: N\nInc: 0\nFirst: 0\nReserved: 0\nResolution: 0.0001\n";
  for (int i = 0; i < 10; ++i) s += "block {\n}\n";
  return s;
}

// bare_post() with template lines in its n-th block (1-based: 4 Pocket, 9 tool change).
std::string bare_post_with(int n, const char* lines) {
  std::string post = bare_post();
  size_t at = 0;
  for (int i = 0; i < n; ++i) at = post.find("block {\n", at) + 8;
  post.insert(at, lines);
  return post;
}

struct WriteResult {
  int rc;
  std::string text;
  NC_POST_PARAMS params;
};

WriteResult write_text(const Job& job, const std::string& post_text) {
  POST_DEF def;
  post_def_init(&def);
  EXPECT_EQ(post_read_mem(post_text.data(), post_text.size(), &def), 1);
  Tables t;
  WriteResult r{};
  r.params = t.params("", "", 0);
  r.rc = post_write_nc_text(job.paths(), &def, &r.params, &r.text);
  post_def_free(&def);
  return r;
}

void start_bare(Job* j) { j->begin(OP_POCKET, "P", 1, 1, 1, 0.5, 0, -0.1, 12.5, 5, 2000); }
const char* const kBarePrologue = "M03\nG0Z0.5\nG0X1Y1\n";

struct ModalCase {
  const char* name;
  void (*build)(Job*);
  const char* want;  // after the prologue
};

TEST(NcModal, Suppression) {
  const ModalCase cases[] = {
      {"same point twice writes once",
       [](Job* j) { j->feed(2, 1, 0.5); j->feed(2, 1, 0.5); }, "G1X2F12.5\n"},
      {"one resolution step is written",
       [](Job* j) { j->feed(1.0001, 1, 0.5); j->feed(1.0002, 0.9999, 0.5); },
       "G1X1.0001F12.5\nX1.0002Y0.9999\n"},
      {"less than half a step is not",
       [](Job* j) { j->feed(1.00004, 1, 0.5); j->feed(2, 1, 0.5); }, "G1X2F12.5\n"},
      {"plunge then feed: one line, F changed",
       [](Job* j) { j->plunge(-0.1); j->feed(1.5, 2, -0.1); }, "G1Z-0.1F5.0\nG1X1.5Y2F12.5\n"},
      {"unchanged plunge feed vanishes with its letter",
       [](Job* j) { j->plunge(-0.1); j->plunge(-0.2); }, "G1Z-0.1F5.0\nG1Z-0.2\n"},
      {"feed within 0.01 is not repeated",
       [](Job* j) {
         j->feed(2, 1, 0.5);
         j->set_feed(12.505);
         j->feed(3, 1, 0.5);
         j->set_feed(12.6);
         j->feed(4, 1, 0.5);
       },
       "G1X2F12.5\nX3\nX4F12.6\n"},
      {"rapid moves Z first, G0 modal", [](Job* j) { j->rapid(2, 2, 0.07); }, "Z0.07\nX2Y2\n"},
      {"rapid at the same Z: one line",
       [](Job* j) { j->feed(2, 1, 0.5); j->rapid(3, 3, 0.5); }, "G1X2F12.5\nG0X3Y3\n"},
      {"G4 on every dwell", [](Job* j) { j->dwell(0.5); j->dwell(1.5); }, "G4F0.5\nG4F1.5\n"},
      {"spindle and ports by change only",
       [](Job* j) {
         j->spindle(1);
         j->spindle(2);
         j->spindle(0);
         j->port(0, 1);
         j->port(0, 1);
         j->port(1, 1);
         j->port(1, 0);
         j->port(0, 0);
       },
       "M04\nM05\nM08\nM10\nM11\nM09\n"},
      {"arc that changes nothing under half a turn",
       [](Job* j) { j->arc(kXY, {1, 2, 0.5}, {1, 1, 0.5}, +1, 0.001); }, ""},
      {"full circle forces X and Y",
       [](Job* j) { j->arc(kXY, {1, 2, 0.5}, {1, 1, 0.5}, -1); }, "G2X1Y1I0J1F12.5\n"},
      {"first XY arc no G17; XZ then G18",
       [](Job* j) {
         j->arc(kXY, {2, 1, 0.5}, {3, 1, 0.5}, -1);
         j->arc(kXZ, {3, 1, 0}, {3.5, 1, 0}, -1);
         j->arc(kXY, {3.5, 2, 0}, {3.5, 3, 0}, +1);
       },
       "G2X3I1J0F12.5\nG18\nG2X3.5Z0I0K-0.5\nG17\nG3Y3I0J1\n"},
      {"arc without a plane: a feed to its end",
       [](Job* j) { j->tilted_arc({2, 1, 0.5}, 0); j->feed(3, 1, 0.5); }, "G1X2F12.5\nX3\n"},
      {"arc about a centre on its start as written: a feed to its end",
       [](Job* j) { j->arc(kXY, {1.00004, 1, 0.5}, {1.00008, 1, 0.5}, +1); },
       "G1X1.0001F12.5\n"},
      {"full turn about a centre on its start writes nothing",
       [](Job* j) { j->arc(kXY, {1.00003, 1, 0.5}, {1, 1, 0.5}, -1); j->feed(2, 1, 0.5); },
       "G1X2F12.5\n"},
      {"X99, Y99, Z99 after an operation start",
       [](Job* j) { j->start_again(); j->rapid(99, 99, 99); }, "G0Z99\nX99Y99\n"},
      {"known position kept over an operation start",
       [](Job* j) { j->start_again(); j->rapid(1, 1, 0.5); }, ""},
      {"incremental centre from the start as written",
       [](Job* j) {
         j->feed(1.00004, 1.00004, 0.5);
         j->arc(kXY, {2.00008, 1.00001, 0.5}, {3.00012, 0.99998, 0.5}, +1, kPi);
       },
       "G3X3.0001I1.0001J0F12.5\n"},
      {"incremental centre from the start as written, XZ",
       [](Job* j) {
         j->feed(0.99996, 1, 0.5);
         j->arc(kXZ, {-0.00006, 1, 0.49996}, {-1.00006, 1, 0.49996}, -1, kPi);
       },
       "G18\nG2X-1.0001I-1.0001K0F12.5\n"},
  };
  for (const ModalCase& c : cases) {
    Job job;
    start_bare(&job);
    c.build(&job);
    WriteResult r = write_text(job, bare_post());
    ASSERT_EQ(r.rc, NC_DONE) << c.name;
    EXPECT_EQ(r.text, std::string(kBarePrologue) + c.want) << c.name;
  }
}

// Coordinate words at every resolution read as printf's fixed format, trimmed: ties of the
// resolution and their neighbours either side, negative zero, tiny and large values.
TEST(NcModal, CoordinateWordsAtEveryResolution) {
  for (int k = 0; k <= 8; ++k) {
    std::string post = bare_post();
    char res[32];
    std::snprintf(res, sizeof res, "Resolution: 1e-%d", k);
    post.replace(post.find("Resolution: 0.0001"), 18, res);
    const int decimals = post_decimals(std::pow(10.0, -k));
    const double tie = 12345.5 / std::pow(10.0, decimals), big_tie = 987654321.5 / 1e8;
    const double values[] = {1.5, -0.00001, 12345.678901234, 0.1, -3, 7.00000001, 0.999999999,
                             -2.5e-7, 123456.5, 1e-9, -0.0, 4.9e-324, 999999999.9999999,
                             -999999999.4, tie, -tie, std::nextafter(tie, 0.0),
                             std::nextafter(tie, 1e9), -std::nextafter(tie, 1e9), big_tie,
                             -std::nextafter(big_tie, 0.0), 0.00005, -0.00015, 2.675};
    for (double v : values) {
      Job job;
      job.begin(OP_POCKET, "P", 1, 50, 1, 0.5, 0, -0.1, 12.5, 5, 2000);
      job.feed(v, 1, 0.5);
      WriteResult r = write_text(job, post);
      ASSERT_EQ(r.rc, NC_DONE);
      char buf[400];
      std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
      std::string want = buf;
      if (want.find('.') != std::string::npos) {
        want.erase(want.find_last_not_of('0') + 1);
        if (want.back() == '.') want.pop_back();
      }
      want = "G1X" + want + "F";
      const size_t at = r.text.find("G1X");
      ASSERT_NE(at, std::string::npos) << k << " " << v << "\n" << r.text;
      EXPECT_EQ(r.text.substr(at, want.size()), want) << k << " " << v;
    }
  }
}

TEST(NcModal, AbsoluteCentres) {
  std::string post = bare_post();
  post.replace(post.find("Arcs incremental: Y"), 19, "Arcs incremental: N");
  const ModalCase cases[] = {
      {"full circle", [](Job* j) { j->arc(kXY, {1, 2, 0.5}, {1, 1, 0.5}, -1); },
       "G2X1Y1I1J2F12.5\n"},
      {"full turn about a centre on its start writes nothing",
       [](Job* j) { j->arc(kXY, {1.00003, 1, 0.5}, {1, 1, 0.5}, -1); }, ""},
      {"centre on the start as written: a feed to the end",
       [](Job* j) { j->arc(kXY, {1.00004, 1, 0.5}, {1.00008, 1, 0.5}, +1); },
       "G1X1.0001F12.5\n"},
  };
  for (const ModalCase& c : cases) {
    Job job;
    start_bare(&job);
    c.build(&job);
    WriteResult r = write_text(job, post);
    ASSERT_EQ(r.rc, NC_DONE) << c.name;
    EXPECT_EQ(r.text, std::string(kBarePrologue) + c.want) << c.name;
  }
}

TEST(NcModal, PlaneWordOfABlockIsFollowed) {
  // The Pocket block restates G17: the next XZ arc must state G18 again.
  const std::string post = bare_post_with(4, "G0 G17 G90\n");
  Job job;
  start_bare(&job);
  job.arc(kXZ, {1, 1, 0}, {1.5, 1, 0}, -1);
  job.start_again();
  job.arc(kXZ, {1, 1, 0}, {1, 1, 0.5}, -1);
  WriteResult r = write_text(job, post);
  ASSERT_EQ(r.rc, NC_DONE);
  EXPECT_EQ(r.text,
            "G0 G17 G90\nM03\nG0Z0.5\nG0X1Y1\nG18\nG2X1.5Z0I0K-0.5F12.5\n"
            "G0 G17 G90\nG18\nG2X1Y1Z0.5I-0.5K0F12.5\n");
}

TEST(NcModal, SpindleAndCoolantWordsOfABlockAreFollowed) {
  // The tool change block stops spindle and coolant: the next operation must start both.
  const std::string post = bare_post_with(9, "M05 M09 (M03)\nT@T M06\n");
  Job job;
  start_bare(&job);
  job.port(0, 1);
  job.begin(OP_POCKET, "Q", 3, 1, 1, 0.5, 0, -0.1, 12.5, 5, 2000);
  job.port(0, 1);
  WriteResult r = write_text(job, post);
  ASSERT_EQ(r.rc, NC_DONE);
  EXPECT_EQ(r.text, std::string(kBarePrologue) + "M08\nM05 M09 (M03)\nT03 M06\nM03\nM08\n");
}

TEST(NcModal, DwellAndPortWordsFromThePostFile) {
  // The words block: dwell seconds after P, port 0 on M7/M9 (followed in blocks, as one M
  // code each), port 1 on digital output words (not followed), its off word longer than
  // any coordinate word.
  const std::string post =
      bare_post_with(9, "M9\nT@T M06\n") +
      "Words {\nDwell: \"P\"\nP0 on: \"M7\"\nP0 off: \"M9\"\nP1 on: \"M64 P0\"\n"
      "P1 off: \"M65 P0 M65 P1 M65 P2 M65 P3 M65 P4 M65 P5 M65 P6 M65 P7\"\n}\n";
  Job job;
  start_bare(&job);
  job.dwell(0.5);
  job.port(0, 1);
  job.port(1, 1);
  job.port(1, 0);
  job.port(1, 1);
  job.begin(OP_POCKET, "Q", 3, 1, 1, 0.5, 0, -0.1, 12.5, 5, 2000);
  job.port(0, 1);  // the tool change block turned it off
  const std::string kOff = "M65 P0 M65 P1 M65 P2 M65 P3 M65 P4 M65 P5 M65 P6 M65 P7\n";
  WriteResult r = write_text(job, post);
  ASSERT_EQ(r.rc, NC_DONE);
  EXPECT_EQ(r.text, std::string(kBarePrologue) +
                        "G4P0.5\nM7\nM64 P0\n" + kOff + "M64 P0\nM9\nT03 M06\n" + kOff + "M7\n");
}

// The Drill cycle's dwell through every shipped post: seconds after P, as RS274/NGC reads
// them (G4 F would be a feed word).
TEST(NcRun, DrillDwellThroughShippedPosts) {
  TP_DATA tp;
  tp_data_init(&tp);
  std::snprintf(tp.Name, sizeof tp.Name, "Drill");
  tp.tp_type = OP_DRILL;
  tp.rapid_depth = 0.5;
  tp.initial_depth = 0;
  tp.final_depth = -0.3;
  tp.dwell = 0.5;
  tp.linear_rate = 10;
  tp.plunge_rate = 4;
  tp.speed = 1500;
  PT3 a{1, 1, 0}, b{2, 1, 0};
  DML_LIST* points = dml_create();
  dml_append(points, &a);
  dml_append(points, &b);
  DML_LIST* lists = tp_lists_new();
  ASSERT_EQ(gen_drill_points(points, &tp, lists), 1);
  dml_free(points);
  TP_PATH* path = tp_path_new(tp_data_copy(&tp), lists, 0xffff);
  DML_LIST* paths = dml_create();
  dml_append(paths, path);
  for (const char* name : {"RS274_INCH.PST", "HBX7700.PST"}) {
    SCOPED_TRACE(name);
    const std::string text = read_all(posts_dir() + "/" + name);
    POST_DEF def;
    post_def_init(&def);
    ASSERT_EQ(post_read_mem(text.data(), text.size(), &def), 1);
    Tables t;
    NC_POST_PARAMS p = t.params("", "", 0);
    std::string out;
    EXPECT_EQ(post_write_nc_text(paths, &def, &p, &out), NC_DONE);
    post_def_free(&def);
    size_t count = 0;
    for (size_t at = out.find("G4 P0.5 \n"); at != std::string::npos; at = out.find("G4 P0.5 \n", at + 1))
      ++count;
    EXPECT_EQ(count, 2u) << out;
    EXPECT_EQ(out.find("G4 F"), std::string::npos) << out;
  }
  dml_free(paths);
  tp_path_free(path);
}

// The start block's tool change is the job's first tool, whether or not the table holds
// tool 1, so a program changes tools once for its first tool; a placeholder with no value
// fails the run.
TEST(NcRun, StartToolAndEmptyPlaceholders) {
  TempDir tmp;
  const std::string nc = tmp.file("job.nc");
  const std::string inch = posts_dir() + "/RS274_INCH.PST";
  Tables t;
  auto job_with = [](Job* j, int first_tool) {
    j->begin(OP_POCKET, "P", first_tool, 1, 1, 0.5, 0, -0.1, 12.5, 5, 2000);
    j->approach(-0.1);
    j->feed(2, 1, -0.1);
    j->retract();
  };
  for (int count : {1, 2}) {
    SCOPED_TRACE(count == 1 ? "tool 3 only" : "tools 1 and 3");
    Job job;
    job_with(&job, 3);
    NC_POST_PARAMS p = t.params(nc, inch, 0);
    p.tools = &t.tools[2 - count];
    p.tool_count = count;
    ASSERT_EQ(post_write_nc(job.paths(), &p), NC_DONE);
    const std::string text = read_all(nc);
    EXPECT_NE(text.find("T03 M6\nG43 H03\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("T01"), std::string::npos) << text;
    EXPECT_EQ(text.find(" M6\n"), text.rfind(" M6\n")) << "one tool change: " << text;
    EXPECT_EQ(text.find("M05\n"), text.rfind("M05\n")) << "no tool change for tool 3";
  }
  std::ofstream(nc) << "previous\n";
  struct Case {
    const char* what;
    int tool;
    std::string post;
    char letter;
  } cases[] = {
      {"first tool missing too: G43 H has no number", 7, inch, 'O'},
      {"tool description of a missing tool", 7, bare_post_with(1, "(@N)\n"), 'N'},
      {"position unknown in the start block", 3, bare_post_with(1, "G0 X@X\n"), 'X'},
  };
  for (const Case& c : cases) {
    Job job;
    job_with(&job, c.tool);
    const std::string pst = tmp.file("c.pst");
    std::ofstream(pst, std::ios::binary) << (c.post == inch ? read_all(inch) : c.post);
    NC_POST_PARAMS p = t.params(nc, pst, 0);
    p.tools = &t.tools[1];  // tool 3 only
    p.tool_count = 1;
    EXPECT_EQ(post_write_nc(job.paths(), &p), NC_EMPTY_PLACEHOLDER) << c.what;
    EXPECT_EQ(p.bad_placeholder, c.letter) << c.what;
    EXPECT_EQ(p.result, -1) << c.what;
    EXPECT_EQ(read_all(nc), "previous\n") << c.what;
  }
}

TEST(NcModal, BadEntitiesFailTheRun) {
  struct Case {
    const char* name;
    void (*build)(Job*);
    int code;
  } cases[] = {
      {"code past the commands", [](Job* j) { j->raw(127); }, 127},
      {"code between the ranges", [](Job* j) { j->raw(50); }, 50},
      {"undefined code 0", [](Job* j) { j->raw(0); }, 0},
      {"coordinate not finite", [](Job* j) { j->feed(NAN, 1, 0); }, TPE_LINEAR},
      {"tilted arc", [](Job* j) { j->tilted_arc({2, 1, 0.5}); }, TPE_ARC},
      {"spindle state 7", [](Job* j) { j->spindle(7); }, TPE_SPINDLE},
  };
  for (const Case& c : cases) {
    Job job;
    start_bare(&job);
    job.feed(2, 2, 0.5);
    c.build(&job);
    WriteResult r = write_text(job, bare_post());
    EXPECT_EQ(r.rc, NC_BAD_ENTITY) << c.name;
    EXPECT_EQ(r.params.result, -1) << c.name;
    EXPECT_EQ(r.params.bad_path, 0) << c.name;
    EXPECT_EQ(r.params.bad_entity, c.code) << c.name;
    EXPECT_TRUE(r.text.empty()) << c.name;
  }
  // Codes without a handler inside the ranges are skipped.
  Job skipped;
  start_bare(&skipped);
  skipped.raw(TPE_RAMP_PLUNGE);
  skipped.raw(TPE_COMMENT);
  WriteResult r = write_text(skipped, bare_post());
  EXPECT_EQ(r.rc, NC_DONE);
  EXPECT_EQ(r.text, kBarePrologue);

  // An arc needs the arc geometry of its curve.
  Job arc;
  start_bare(&arc);
  arc.arc(kXY, {2, 1, 0.5}, {3, 1, 0.5}, -1);
  POST_DEF def;
  post_def_init(&def);
  std::string text = bare_post();
  ASSERT_EQ(post_read_mem(text.data(), text.size(), &def), 1);
  Tables t;
  NC_POST_PARAMS p = t.params("", "", 0);
  p.arc_geometry = nullptr;
  std::string out;
  EXPECT_EQ(post_write_nc_text(arc.paths(), &def, &p, &out), NC_BAD_ENTITY);
  post_def_free(&def);
}

// --- runs and files -----------------------------------------------------------------------------

TEST(NcRun, RepeatableAndNoStaleModalValues) {
  // A start block using @F and @S: unset values write nothing rather than F-1.0.
  TempDir tmp;
  std::string post = read_all(posts_dir() + "/RS274_INCH.PST");
  post.replace(post.find("T@T M6"), 6, "F@F S@S T@T M6");
  std::ofstream(tmp.file("fs.pst")) << post;
  Job job;
  inch_job(&job);
  Tables t;
  NC_POST_PARAMS p = t.params(tmp.file("a.nc"), tmp.file("fs.pst"), 0);
  ASSERT_EQ(post_write_nc(job.paths(), &p), NC_DONE);
  const std::string first = read_all(tmp.file("a.nc"));
  ASSERT_EQ(post_write_nc(job.paths(), &p), NC_DONE);
  EXPECT_EQ(read_all(tmp.file("a.nc")), first);
  EXPECT_EQ(first.find("-1.0"), std::string::npos);
  EXPECT_NE(first.find("\n  T01 M6\n"), std::string::npos);
}

TEST(NcRun, FailedRunKeepsThePreviousFile) {
  TempDir tmp;
  const std::string nc = tmp.file("job.nc");
  std::ofstream(nc) << "previous\n";
  Tables t;
  {
    Job bad;
    start_bare(&bad);
    bad.raw(200);
    NC_POST_PARAMS p = t.params(nc, posts_dir() + "/RS274_INCH.PST", 0);
    EXPECT_EQ(post_write_nc(bad.paths(), &p), NC_BAD_ENTITY);
    EXPECT_EQ(p.result, -1);
  }
  Job good;
  inch_job(&good);
  NC_POST_PARAMS p = t.params(nc, tmp.file("missing.pst"), 0);
  EXPECT_EQ(post_write_nc(good.paths(), &p), NC_POST_UNREADABLE);
  EXPECT_EQ(p.result, -1);
  p = t.params(tmp.file("no/such/dir/job.nc"), posts_dir() + "/RS274_INCH.PST", 0);
  EXPECT_EQ(post_write_nc(good.paths(), &p), NC_FILE_UNWRITABLE);
  // A post file of the other unit system would scale every cut by 25.4.
  p = t.params(nc, posts_dir() + "/RS274_INCH.PST", 1);
  EXPECT_EQ(post_write_nc(good.paths(), &p), NC_UNITS_MISMATCH);
  p = t.params(nc, posts_dir() + "/RS274_MM.PST", 0);
  EXPECT_EQ(post_write_nc(good.paths(), &p), NC_UNITS_MISMATCH);
  EXPECT_EQ(read_all(nc), "previous\n");
  int files = 0;
  for (const auto& e : fs::directory_iterator(tmp.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);  // no temporary file left behind

  // A reason longer than a path, here a read-only file reached through a link into a deep
  // folder, is kept whole.
  const std::string deep = tmp.path() + "/" + std::string(200, 'd') + "/" + std::string(200, 'e');
  fs::create_directories(deep);
  const std::string real = deep + "/job.nc", link = tmp.file("link.nc");
  std::ofstream(real) << "previous\n";
  fs::permissions(real, fs::perms::owner_read);
  fs::create_symlink(real, link);
  p = t.params(link, posts_dir() + "/RS274_INCH.PST", 0);
  EXPECT_EQ(post_write_nc(good.paths(), &p), NC_FILE_UNWRITABLE);
  EXPECT_EQ(p.file_error, "\"" + real + "\" (the file \"" + link + "\" links to) is read-only");
}

TEST(NcRun, DecimalCommaLocale) {
  TempDir tmp;
  Job job;
  inch_job(&job);
  Tables t;
  NC_POST_PARAMS p = t.params(tmp.file("c.nc"), posts_dir() + "/RS274_INCH.PST", 0);
  ASSERT_EQ(post_write_nc(job.paths(), &p), NC_DONE);
  const char* set = set_decimal_comma_locale();
  MC_NEED_DECIMAL_COMMA(set);
  p = t.params(tmp.file("de.nc"), posts_dir() + "/RS274_INCH.PST", 0);
  int rc = post_write_nc(job.paths(), &p);
  std::setlocale(LC_ALL, "C");
  ASSERT_EQ(rc, NC_DONE);
  EXPECT_EQ(read_all(tmp.file("de.nc")), read_all(tmp.file("c.nc")));
}

}  // namespace

TEST(NcRun, PostUnitsFromBlocks) {
  struct Case {
    const char* block;
    int want;
  } cases[] = {
      {"G20 G17 G90", POST_UNITS_INCH},   {"G21", POST_UNITS_MM},
      {"g021 G90", POST_UNITS_MM},        {"(G20 is inch) G90", POST_UNITS_NONE},
      {"G90 G17 ; G21", POST_UNITS_NONE}, {"G200 G2.1", POST_UNITS_NONE},
      {"G20 G21", POST_UNITS_NONE},
  };
  std::string base = read_all(posts_dir() + "/RS274_INCH.PST");
  for (const Case& c : cases) {
    std::string text = base;
    size_t at = text.find("G20 G17 G40 G49 G80 G90 G94 G91.1");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 33, c.block);
    POST_DEF def;
    post_def_init(&def);
    ASSERT_EQ(post_read_mem(text.data(), text.size(), &def), 1) << c.block;
    EXPECT_EQ(post_units(&def), c.want) << c.block;
    post_def_free(&def);
  }
}

TEST(NcRun, NamesCannotEndTheirComments) {
  // An operation name with parentheses or a line break must stay inside its comment.
  Job job;
  job.begin(OP_FACE, "Face (rough)\nG0 X5", 1, 0, 0, 0.5, 0, -0.1, 10, 5, 1000);
  job.feed(1, 0, -0.1);
  std::string post = read_all(posts_dir() + "/RS274_INCH.PST");
  POST_DEF def;
  post_def_init(&def);
  ASSERT_EQ(post_read_mem(post.data(), post.size(), &def), 1);
  Tables t;
  NC_POST_PARAMS p = t.params("", "", 0);
  std::string out;
  ASSERT_EQ(post_write_nc_text(job.paths(), &def, &p, &out), NC_DONE);
  post_def_free(&def);
  EXPECT_NE(out.find("(Face [rough] G0 X5)"), std::string::npos) << out;
  EXPECT_EQ(out.find("\nG0 X5"), std::string::npos);
}
