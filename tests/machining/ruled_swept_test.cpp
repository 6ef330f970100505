#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <tuple>
#include <vector>

#include "machining/ruled.h"
#include "machining/swept.h"
#include "machining/tp_convert.h"
#include "tests/machining/golden_nc.h"
#include "tests/support/cut_check.h"

namespace {

void expect_pt(const PT3& p, double x, double y, double z) {
  EXPECT_NEAR(p.x, x, 1e-12);
  EXPECT_NEAR(p.y, y, 1e-12);
  EXPECT_NEAR(p.z, z, 1e-12);
}

TEST(Ruled, StationsArePlacedInTheGroupsPlaneFromItsStart) {
  struct Case {
    int plane;
    PT3 want;  // of the station (2, 3) relative to the start (1, 1)
  } cases[] = {
      {OPG_PLANE_XY, {11, 22, 30}},
      {OPG_PLANE_XZ, {11, 20, 32}},
      {OPG_PLANE_YZ, {10, 21, 32}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plane);
    std::vector<PT2> pts = {{1, 1}, {2, 3}};
    DML_LIST* list = dml_create();
    for (PT2& p : pts) dml_append(list, &p);
    const PT2 origin = {1, 1};
    gen_ruled_points_relative(list, &origin);
    OP_GROUP g{};
    g.plane = c.plane;
    g.start = {10, 20, 30};
    DML_LIST* placed = gen_ruled_points_to_plane(nullptr, list, &g);
    ASSERT_EQ(dml_count(placed), 2);
    gen_ruled_points_offset_z(placed, 0.5);
    expect_pt(*static_cast<PT3*>(dml_first_record(placed)), 10, 20, 30.5);
    const PT3 want = {c.want.x, c.want.y, c.want.z + 0.5};
    expect_pt(*static_cast<PT3*>(dml_last_record(placed)), want.x, want.y, want.z);
    // Appending to a given list keeps what it held.
    EXPECT_EQ(gen_ruled_points_to_plane(placed, list, &g), placed);
    EXPECT_EQ(dml_count(placed), 4);
    dml_free_with(placed, geo_free);
    dml_free(list);
  }
}

TEST(Swept, SectionStandsUprightAtThePathStartAlongItsSideVector) {
  // Path starting at (5, 5, 0) with its offset side towards -Y. Each section runs 2 along
  // and rises 2 from its start to the point p: placed, p lies 2 along the side vector and
  // 2 up from the path's start, whichever way the section runs.
  struct Case {
    const char* name;
    int plane;
    PT3 ks, ke, p;
  } cases[] = {
      {"XY", OPG_PLANE_XY, {1, 2, 0}, {3, 2, 0}, {3, 4, 0}},
      {"XY running to -X", OPG_PLANE_XY, {1, 2, 0}, {-1, 2, 0}, {-1, 4, 0}},
      {"XZ", OPG_PLANE_XZ, {1, 0, 0}, {3, 0, 0}, {3, 0, 2}},
      {"YZ", OPG_PLANE_YZ, {0, 1, 1}, {0, 3, 1}, {0, 3, 3}},
      {"YZ running to -Y", OPG_PLANE_YZ, {0, 1, 1}, {0, -1, 1}, {0, -1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OP_GROUP path{}, section{};
    path.start = {5, 5, 0};
    path.start_side = {0, -1, 0};
    section.plane = c.plane;
    section.start = c.ks;
    section.end = c.ke;
    XFORM3 m;
    ASSERT_EQ(gen_swept_section_xform(&path, &section, &m), 1);
    PT3 s, p;
    xf3_apply(&c.ks, &m, &s);
    xf3_apply(&c.p, &m, &p);
    expect_pt(s, 5, 5, 0);
    expect_pt(p, 5, 3, 2);
  }
  OP_GROUP path{}, section{};
  path.start_side = {0, 0, 1};  // no XY part: no direction to stand the section in
  EXPECT_EQ(gen_swept_section_xform(&path, &section, nullptr), 0);
}

}  // namespace

namespace {

PROFILE* polyline(const std::vector<PT2>& pts) {
  PROFILE* p = prof_new(nullptr, nullptr);
  for (size_t i = 0; i + 1 < pts.size(); ++i)
    prof_add_curve(p, cv2_new_line(&pts[i], &pts[i + 1]), 1, JOIN_NONE, 1);
  return p;
}

// A group of the profile (plane coordinates, taken over) placed from its start point.
struct Group {
  OP_GROUP g{};
  Group(PROFILE* p, PT2 side, int plane, PT3 start) {
    g.profile = p;
    g.side_point = side;
    g.plane = plane;
    g.start = start;
    g.start_side = {0, -1, 0};
  }
  ~Group() { op_group_release(&g); }
};

struct Line3 {
  PT3 from, to;
};

// The straight 3D feeds of a path, each with where the tool was before it.
std::vector<Line3> feeds_of(const DML_LIST* lists) {
  std::vector<Line3> out;
  PT3 pos{};
  for (DML_NODE* l = dml_first(lists); l; l = dml_next(l))
    for (DML_NODE* n = dml_first(static_cast<DML_LIST*>(dml_record(l))); n; n = dml_next(n)) {
      const auto* e = static_cast<const TP_ENTITY*>(dml_record(n));
      PT3 p{};
      if (!tpe_position(e, &p)) continue;
      if (e->etype == TPE_LINEAR) out.push_back({pos, p});
      pos = p;
    }
  return out;
}

// The points a path cuts to (plunges and straight feeds), sorted.
std::vector<PT3> tips_of(const DML_LIST* lists) {
  std::vector<PT3> out;
  for (DML_NODE* l = dml_first(lists); l; l = dml_next(l))
    for (DML_NODE* n = dml_first(static_cast<DML_LIST*>(dml_record(l))); n; n = dml_next(n)) {
      const auto* e = static_cast<const TP_ENTITY*>(dml_record(n));
      PT3 p{};
      if ((e->etype == TPE_PLUNGE || e->etype == TPE_LINEAR) && tpe_position(e, &p)) out.push_back(p);
    }
  auto key = [](const PT3& p) {
    return std::tuple(std::round(p.x * 1e6), std::round(p.y * 1e6), std::round(p.z * 1e6));
  };
  std::sort(out.begin(), out.end(), [&](const PT3& a, const PT3& b) { return key(a) < key(b); });
  return out;
}

void surface_job(TP_DATA* tp, int op) {
  tp_data_init(tp);
  tp->tp_type = op;
  tp->tool_rad = 0.125;
  tp->rapid_depth = 1;
  tp->initial_depth = 0;
  tp->xy_stepsize = 1;
}

TEST(Ruled, StationsPairUpFromPrimaryToSecondary) {
  struct Case {
    const char* name;
    double secondary_length, step;
    int zigzag;
    int cuts;
    double b_spacing;  // along the Secondary
    int xy_finish = 0;
    double xy_amt = 0;  // the groups stand off by the tool radius plus it when xy_finish is set
  } cases[] = {
      {"equal lengths", 4, 1, 0, 5, 1},
      {"the sign of the step is not used", 4, -1, 0, 5, 1},
      {"a shorter Secondary is sampled closer", 2, 1, 0, 5, 0.5},
      {"zigzag", 4, 1, 1, 5, 1},
      {"an XY allowance", 4, 1, 0, 5, 1, 1, 0.05},
      {"an unchecked XY finish has no amount", 4, 1, 0, 5, 1, 0, 0.05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TP_DATA tp;
    surface_job(&tp, OP_RULED);
    tp.xy_stepsize = c.step;
    tp.zigzag = c.zigzag;
    tp.xy_finish = c.xy_finish;
    tp.xy_finish_amt = c.xy_amt;
    const double off = 0.125 + (c.xy_finish ? c.xy_amt : 0);
    Group a(polyline({{0, 0}, {4, 0}}), {2, -1}, OPG_PLANE_XY, {0, 0, -0.1});
    Group b(polyline({{0, 2}, {c.secondary_length, 2}}), {1, 3}, OPG_PLANE_XY, {0, 2, -0.3});
    DML_LIST* lists = tp_lists_new();
    ASSERT_EQ(gen_ruled_toolpath(&a.g, &b.g, &tp, lists), 1);
    const std::vector<Line3> f = feeds_of(lists);
    ASSERT_EQ(static_cast<int>(f.size()), c.cuts);
    for (size_t i = 0; i < f.size(); ++i) {
      const bool back = c.zigzag && i % 2 == 1;
      const PT3 pa = {static_cast<double>(i), -off, -0.1};
      const PT3 pb = {c.b_spacing * i, 2 + off, -0.3};
      const PT3& from = back ? pb : pa;
      const PT3& to = back ? pa : pb;
      expect_pt(f[i].from, from.x, from.y, from.z);
      expect_pt(f[i].to, to.x, to.y, to.z);
    }
    tp_lists_free(lists);
  }
}

// A step of 0, or a tool radius of 0 or below (which would cut on the wrong side or by the
// whole real radius into the surface): nothing appended.
TEST(RuledSwept, RefusedJobsAppendNothing) {
  struct Case {
    const char* name;
    double step, tool;
  } cases[] = {{"step 0", 0, 0.125},
               {"tool radius 0", 1, 0},
               {"tool radius negative", 1, -0.125},
               {"tool radius NaN", 1, std::nan("")}};
  for (const Case& c : cases) {
    for (int swept : {0, 1}) {
      SCOPED_TRACE(testing::Message() << c.name << (swept ? ", swept" : ", ruled"));
      TP_DATA tp;
      surface_job(&tp, swept ? OP_SWEPT : OP_RULED);
      tp.xy_stepsize = c.step;
      tp.tool_rad = c.tool;
      Group a(polyline({{0, 0}, {4, 0}}), {2, -1}, OPG_PLANE_XY, {0, 0, 0});
      Group b(polyline({{0, 2}, {4, 2}}), {2, 3}, swept ? OPG_PLANE_XZ : OPG_PLANE_XY, {0, 2, 0});
      DML_LIST* lists = tp_lists_new();
      EXPECT_EQ(swept ? gen_swept_toolpath(&a.g, &b.g, &tp, lists)
                      : gen_ruled_toolpath(&a.g, &b.g, &tp, lists),
                0);
      EXPECT_EQ(dml_count(lists), 0);
      tp_lists_free(lists);
    }
  }
  EXPECT_EQ(tp_check_text(TP_CHECK_OK), nullptr);
  EXPECT_STREQ(tp_check_text(TP_CHECK_BAD_TOOL), "The tool's diameter must be greater than 0.");
}

// Stations are taken by length along the offset section: neighbours lie no farther apart
// than the step, on arcs as on lines (an arc's own parameter does not run with its length).
TEST(Swept, NeighbouringStationsLieAtMostAStepApart) {
  struct Case {
    const char* name;
    double r, bulge, step, tool;
  } cases[] = {
      {"half circle", 1, 1, 0.1, 0.125},
      {"half circle in millimetres", 25, 1, 1, 3},
      {"quarter circle", 10, std::tan(GEO_PI / 8), 1, 3},
      {"shallow arc", 20, 0.1, 0.7, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TP_DATA tp;
    surface_job(&tp, OP_SWEPT);
    tp.tool_rad = c.tool;
    OFFSET_PARMS* q = tp_offset_params(&tp);
    const PT2 inside = {0, -0.5 * c.r};
    ofsp_set_point(q, &inside);
    PROFILE* s = prof_new(nullptr, nullptr);
    const PT2 a = {-c.r, 0}, b = {c.r, 0};
    prof_add_curve(s, cv2_new_arc_bulge(&a, &b, c.bulge), 1, JOIN_NONE, 1);
    DML_LIST* st = gen_swept_stations(s, c.step, q);
    ASSERT_NE(st, nullptr);
    ASSERT_GT(dml_count(st), 2);
    double widest = 0;
    for (DML_NODE* n = dml_first(st); dml_next(n); n = dml_next(n)) {
      const PT2* u = static_cast<const PT2*>(dml_record(n));
      const PT2* v = static_cast<const PT2*>(dml_record(dml_next(n)));
      widest = std::max(widest, pt2_dist(u, v));
    }
    EXPECT_LE(widest, c.step + 1e-9);
    EXPECT_GT(widest, 0.9 * c.step);  // not sampled closer than asked either
    dml_free_with(st, geo_free);
    prof_free(s);
    ofsp_free(q);
  }
}

TEST(Swept, RisingSectionStartIsExtendedSideways) {
  // A section going straight up from (0, 0) to (0, 1), then across to (1, 1), the tool on
  // its left (above, and towards -u). The start is extended by 1.5 tool radii to
  // (-0.1875, 0), from which the stations are measured.
  TP_DATA tp;
  surface_job(&tp, OP_SWEPT);
  tp.xy_stepsize = 0.25;
  OFFSET_PARMS* q = tp_offset_params(&tp);
  const PT2 side = {0.5, 2};
  ofsp_set_point(q, &side);
  PROFILE* s = polyline({{0, 0}, {0, 1}, {1, 1}});
  DML_LIST* st = gen_swept_stations(s, 0.25, q);
  ASSERT_NE(st, nullptr);
  // The offset of the extension is gone: the first station is the start of the vertical
  // part's offset (-0.125, 0.125), lowered by the tool radius; the last the end of the top's.
  const PT2* first = static_cast<const PT2*>(dml_first_record(st));
  EXPECT_NEAR(first->x, 0.0625, 1e-9);
  EXPECT_NEAR(first->y, 0, 1e-9);
  const PT2* last = static_cast<const PT2*>(dml_last_record(st));
  EXPECT_NEAR(last->x, 1.1875, 1e-9);
  EXPECT_NEAR(last->y, 1, 1e-9);
  EXPECT_EQ(dml_count(s->elements), 2);  // the section itself is not changed
  dml_free_with(st, geo_free);
  EXPECT_EQ(gen_swept_stations(s, 0, q), nullptr);
  EXPECT_EQ(gen_swept_stations(s, -0.00001, q), nullptr);
  prof_free(s);
  ofsp_free(q);
}

}  // namespace

namespace {

// A half-round trough of radius 1 (times k), 2 long, cut by a ball-end mill of radius
// 0.125 whose tip runs the moves. Ruled: between two XZ half circles at Y 0 and Y 2.
// Swept: the half circle (XZ) swept along a path along X, to its right (-Y).
struct Trough {
  int swept;
  double step;
  double k = 1;

  double tool() const { return 0.125 * k; }
  PROFILE* half_circle() const {
    PROFILE* p = prof_new(nullptr, nullptr);
    const PT2 a = {-k, 0}, b = {k, 0};
    prof_add_curve(p, cv2_new_arc_bulge(&a, &b, 1), 1, JOIN_NONE, 1);  // down through (0, -k)
    return p;
  }
  TP_DATA job() const {
    TP_DATA tp;
    surface_job(&tp, swept ? OP_SWEPT : OP_RULED);
    std::snprintf(tp.Name, sizeof tp.Name, "%s", swept ? "Swept" : "Ruled");
    tp.tool_id = 1;
    tp.tool_rad = tool();
    tp.rapid_depth = 0.5 * k;
    tp.xy_stepsize = step * k;
    tp.linear_rate = k == 1 ? 20 : 500;
    tp.plunge_rate = k == 1 ? 10 : 250;
    tp.speed = 5000;
    return tp;
  }
  int cut(DML_LIST* lists) const {
    const TP_DATA tp = job();
    const PT2 inside = {0, -0.5 * k};  // plane coordinates (x, z), above the bottom
    if (!swept) {
      Group a(half_circle(), inside, OPG_PLANE_XZ, {-k, 0, 0});
      Group b(half_circle(), inside, OPG_PLANE_XZ, {-k, 2 * k, 0});
      return gen_ruled_toolpath(&a.g, &b.g, &tp, lists);
    }
    Group path(polyline({{0, 0}, {2 * k, 0}}), {k, -k}, OPG_PLANE_XY, {0, 0, 0});
    Group section(half_circle(), inside, OPG_PLANE_XZ, {-k, 0, 0});
    return gen_swept_toolpath(&path.g, &section.g, &tp, lists);
  }
  CutSurfaceInput input() const {
    CutSurfaceInput sp;
    sp.cell = 0.02;
    sp.tool_radius = tool();
    sp.ball_end = 1;
    // Across coordinate c from the trough's edge: Ruled along X, Swept along -Y.
    if (!swept) {
      sp.grid = {-0.8, 0.1, 0.8, 1.9};
      sp.surface = [](double x, double) { return -std::sqrt(std::max(0.0, 1 - x * x)); };
    } else {
      sp.grid = {0.2, -1.8, 1.8, -0.2};
      sp.surface = [](double, double y) {
        return -std::sqrt(std::max(0.0, 1 - (y + 1) * (y + 1)));
      };
    }
    return sp;
  }
};

TEST(RuledSweptCut, BallRollsOnTheTroughAndCuspsStayWithinTheStepover) {
  const Trough cases[] = {{0, 0.1}, {1, 0.1}};
  for (const Trough& t : cases) {
    SCOPED_TRACE(t.swept ? "swept" : "ruled");
    DML_LIST* lists = tp_lists_new();
    ASSERT_EQ(t.cut(lists), 1);
    CutSurfaceResult res;
    ASSERT_EQ(cut_check_surface(t.input(), lists, &res), 1) << res.error;
    EXPECT_EQ(res.unsupported, 0);
    EXPECT_LE(res.gouge, 1e-6) << cut_surface_text(res);
    // Swept stations a step apart on the offset circle, further apart on the trough (Ruled
    // ones a step apart on the trough itself); steepest compared slope 53 degrees.
    const double cos_edge = 0.6, half = t.step / (1 - t.tool()) / 2;
    const double cusp = t.tool() - std::sqrt(t.tool() * t.tool() - half * half);
    EXPECT_LE(res.scallop, cusp / cos_edge + 1e-4) << cut_surface_text(res);
    EXPECT_EQ(res.rapids_in_material, 0) << cut_surface_text(res);
    EXPECT_TRUE(cut_ends_retracted(res)) << cut_surface_text(res);
    tp_lists_free(lists);
  }
}

// Ruled surfaces that slope across the cuts as well as along them, between two skew XZ
// lines (z -12 to -4 along y 0, -2 to -10 along y 40), which twist, and between an XZ arc
// (0, 0, -10) (25, 0, -2) (50, 0, -10) and an XY line at y 40, z -10: the ball's centre
// stands off the surface along its normal, not along each boundary's normal in its own
// plane, or it gouges where the surface twists, or 0.65 where the XY line was offset in XY.
TEST(RuledSweptCut, BallStandsOffAlongTheNormalOfARuledSurface) {
  // The XZ arc: its centre and radius in the plane (x, z), and its half angle.
  const double sag = 8, radius = (25 * 25 + sag * sag) / (2 * sag), cz = -2 - radius;
  const double half = std::asin(25 / radius);
  struct Case {
    const char* name;
    double tool, finish;
    int arc;  // 0 the skew lines, 1 the XZ arc and the XY line
  } cases[] = {{"skew lines", 3, 0, 0},
               {"skew lines, tool 2", 2, 0, 0},
               {"skew lines, finish 0.5", 3, 0.5, 0},
               {"XZ arc and XY line", 3, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TP_DATA tp;
    surface_job(&tp, OP_RULED);
    tp.tool_rad = c.tool;
    tp.z_finish_amt = c.finish;
    tp.rapid_depth = 5;
    tp.xy_stepsize = 1;
    DML_LIST* lists = tp_lists_new();
    std::function<double(double, double)> surface;
    if (c.arc) {
      PROFILE* arc = prof_new(nullptr, nullptr);
      const PT2 a0 = {0, -10}, a1 = {50, -10};
      prof_add_curve(arc, cv2_new_arc_bulge(&a0, &a1, -sag / 25), 1, JOIN_NONE, 1);
      Group a(arc, {25, 10}, OPG_PLANE_XZ, {0, 0, -10});
      Group b(polyline({{0, 40}, {50, 40}}), {25, 20}, OPG_PLANE_XY, {0, 40, -10});
      ASSERT_EQ(gen_ruled_toolpath(&a.g, &b.g, &tp, lists), 1);
      // With the XY line as the Primary the tool stands on the same side: the same points.
      DML_LIST* swapped = tp_lists_new();
      ASSERT_EQ(gen_ruled_toolpath(&b.g, &a.g, &tp, swapped), 1);
      std::vector<PT3> pa = tips_of(lists), pb = tips_of(swapped);
      tp_lists_free(swapped);
      ASSERT_EQ(pa.size(), pb.size());
      for (size_t i = 0; i < pa.size(); ++i)
        EXPECT_LT(pt3_dist(&pa[i], &pb[i]), 1e-9) << pa[i].x << " " << pa[i].y << " " << pa[i].z;
      // Stations at the same fraction of each length are joined: find it by bisection.
      surface = [=](double x, double y) {
        const double v = y / 40;
        auto at = [&](double t, double* z) {
          const double phi = half * (2 * t - 1);
          *z = (1 - v) * (cz + radius * std::cos(phi)) + v * -10;
          return (1 - v) * (25 + radius * std::sin(phi)) + v * 50 * t;
        };
        double lo = 0, hi = 1, z = 0;
        for (int i = 0; i < 60; ++i) {
          const double mid = (lo + hi) / 2;
          (at(mid, &z) < x ? lo : hi) = mid;
        }
        at(lo, &z);
        return z;
      };
    } else {
      Group a(polyline({{0, -12}, {60, -4}}), {30, 0}, OPG_PLANE_XZ, {0, 0, -12});
      Group b(polyline({{0, -2}, {60, -10}}), {30, 0}, OPG_PLANE_XZ, {0, 40, -2});
      ASSERT_EQ(gen_ruled_toolpath(&a.g, &b.g, &tp, lists), 1);
      surface = [](double x, double y) {
        const double v = y / 40, za = -12 + 8 * x / 60, zb = -2 - 8 * x / 60;
        return (1 - v) * za + v * zb;
      };
    }
    CutSurfaceInput sp;
    sp.grid = {-4, -4, c.arc ? 54.0 : 64.0, 44};
    sp.cell = c.arc ? 0.6 : 0.3;
    sp.tool_radius = c.tool;
    sp.ball_end = 1;
    sp.finish = c.finish;
    sp.surface = surface;
    sp.area = {cut_loop_rect(4, 4, c.arc ? 46 : 56, 36)};
    CutSurfaceResult res;
    ASSERT_EQ(cut_check_surface(sp, lists, &res), 1) << res.error;
    EXPECT_EQ(res.unsupported, 0);
    EXPECT_LE(res.gouge, 2e-4) << cut_surface_text(res);    // cuts straight within 1e-4
    EXPECT_LE(res.scallop, 0.1) << cut_surface_text(res);  // rows 1 apart: cusps of 0.04
    EXPECT_TRUE(cut_ends_retracted(res)) << cut_surface_text(res);
    tp_lists_free(lists);
  }
}

TEST(RuledSweptGolden, ProgramsMatchTheirGoldenFiles) {
  struct Job {
    const char* file;
    Trough trough;
  } jobs[] = {
      {"ruled_trough_inch.nc", {0, 0.5}},
      {"ruled_trough_mm.nc", {0, 0.5, 25}},
      {"swept_trough_inch.nc", {1, 0.5}},
      {"swept_trough_mm.nc", {1, 0.5, 25}},
  };
  for (const Job& g : jobs) {
    SCOPED_TRACE(g.file);
    const int metric = g.trough.k != 1;
    NcJob setup(2 * g.trough.tool(), metric ? "6.25 mm ball end mill" : "1/4 ball end mill");
    setup.stock = {-2 * g.trough.k, -2 * g.trough.k, -1 * g.trough.k,
                   4 * g.trough.k,  4 * g.trough.k,  g.trough.k};
    const TP_DATA tp = g.trough.job();
    DML_LIST* lists = tp_lists_new();
    ASSERT_EQ(g.trough.cut(lists), 1);
    std::string moves;
    const std::string nc =
        golden_write(lists, &tp, metric, &setup, ::testing::TempDir() + g.file, &moves);
    golden_compare(g.file, nc, moves);
  }
}

}  // namespace
