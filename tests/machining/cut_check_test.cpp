// The cutting check proved before it is trusted: its exact distances against samples, its
// region fill against exact areas, then correct tool paths (Face and hand-built pockets
// with lines and arcs, surfaces of XZ and YZ arcs) that pass, and the same paths with
// planted faults that it must report.
#include "tests/support/cut_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "geometry/curve2.h"
#include "geometry/curve3.h"
#include "geometry/cv3_ops.h"
#include "machining/face.h"
#include "machining/tp_entity.h"
#include "tests/support/cut_geom.h"

namespace {

constexpr double kMicron = 0.001;
constexpr double kMaxSpot = 0.1;

// --- hand-built tool paths ------------------------------------------------------------------

// One entity list built through the context, as a generator builds it.
class PathBuilder {
 public:
  PathBuilder(double z_rapid, double z_start, double tool_radius) {
    tp_data_init(&tp_);
    tp_.tool_rad = tool_radius;
    tp_.rapid_depth = z_rapid;
    tp_.initial_depth = z_start;
    tp_context_init(&tp_, &ctx_);
    list_ = tp_list_new();
  }
  ~PathBuilder() {
    tp_list_free(list_);
    tp_lists_free(lists_);
  }
  PathBuilder(const PathBuilder&) = delete;
  PathBuilder& operator=(const PathBuilder&) = delete;

  void begin(double x, double y) {
    const PT2 p{x, y};
    tp_begin_operation(list_, &p, &ctx_);
  }
  void rapid(double x, double y) {
    const PT2 p{x, y};
    tp_add_rapid(&p, list_, &ctx_);
  }
  void approach(double z) { tp_add_approach(z, list_, &ctx_); }
  void retract() { tp_add_retract(list_, &ctx_); }
  void rapid3(double x, double y, double z) {
    const PT3 p{x, y, z};
    TP_ENTITY* e = tpe_new_rapid3(&p, &ctx_);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(tp_list_append(list_, e), 1);
  }
  void line(double x, double y) {
    const PT2 p{x, y};
    tp_add_linear(&p, list_, &ctx_);
  }
  void line3(double x, double y, double z) {
    const PT3 p{x, y, z};
    tp_add_linear3d(&p, list_, &ctx_);
  }
  // An arc from the current position through m to e.
  void arc3(PT3 m, PT3 e) { arc_from(ctx_.cur_pos, m, e); }
  void arc_from(PT3 s, PT3 m, PT3 e) {
    CURVE3* c = cv3_new_arc_3pt(&s, &m, &e);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(tp_add_arc(c, list_, &ctx_), 1);
    cv3_free(c);
  }
  // A full circle about (cx, cy) in XY from the current position, in two halves.
  void circle(double cx, double cy, bool ccw) {
    const PT3 s = ctx_.cur_pos;
    const double vx = s.x - cx, vy = s.y - cy, k = ccw ? 1 : -1;
    const PT3 q1{cx - k * vy, cy + k * vx, s.z}, half{cx - vx, cy - vy, s.z};
    const PT3 q3{cx + k * vy, cy - k * vx, s.z};
    arc3(q1, half);
    arc3(q3, s);
  }
  DML_LIST* lists() {
    if (list_) {
      tp_list_append(lists_, list_);
      list_ = nullptr;
    }
    return lists_;
  }

 private:
  TP_DATA tp_;
  TP_CONTEXT ctx_;
  DML_LIST* list_ = nullptr;
  DML_LIST* lists_ = tp_lists_new();
};

template <class F>
void for_each_entity(DML_LIST* lists, F&& f) {
  for (DML_NODE* ln = dml_first(lists); ln; ln = ln->next)
    for (DML_NODE* en = dml_first(static_cast<DML_LIST*>(ln->record)); en; en = en->next)
      f(static_cast<TP_ENTITY*>(en->record));
}

// The k-th entity (from 0) with the code.
TP_ENTITY* nth_entity(DML_LIST* lists, int code, int k) {
  TP_ENTITY* found = nullptr;
  for_each_entity(lists, [&](TP_ENTITY* e) {
    if (e->etype == code && k-- == 0) found = e;
  });
  return found;
}

void shift_path(DML_LIST* lists, double dx, double dy, double dz) {
  XFORM3 xf{{{1, 0, 0, dx}, {0, 1, 0, dy}, {0, 0, 1, dz}}};
  auto move = [&](PT3* p) {
    p->x += dx;
    p->y += dy;
    p->z += dz;
  };
  for_each_entity(lists, [&](TP_ENTITY* e) {
    if (e->etype == TPE_START) {
      move(&static_cast<TPE_START_DATA*>(e->data)->pos);
    } else if (e->etype == TPE_ARC) {
      auto* a = static_cast<TPE_ARC_DATA*>(e->data);
      move(&a->centre);
      move(&a->end);
      ASSERT_NE(cv3_transform(a->curve, &xf), nullptr);
    } else if (e->etype > TPE_ARC && e->etype < TPE_NMTYPE) {
      move(static_cast<PT3*>(e->data));
    }
  });
}

// A 30 x 20 rectangular pocket, 2 deep, for a tool of radius 3: zigzag rows at the given
// heights between the walls' offsets, then the wall pass.
struct RectPocket {
  static constexpr double kR = 3, kFloor = -2;
  CutFloorInput input() const {
    CutFloorInput s;
    s.region = {cut_loop_rect(0, 0, 30, 20)};
    s.floor_z = kFloor;
    s.stock_top = 0;
    s.tool_radius = kR;
    return s;
  }
  static void build(PathBuilder* b, const std::vector<double>& rows) {
    b->begin(3, 3);
    b->approach(kFloor);
    bool right = true;
    for (double y : rows) {
      b->line(right ? 3 : 27, y);
      b->line(right ? 27 : 3, y);
      right = !right;
    }
    b->line(27, 17);
    b->line(27, 3);
    b->line(3, 3);
    b->line(3, 17);
    b->line(27, 17);
  }
};

const std::vector<double> kRectRows{3, 7, 11, 15, 17};

// An annular pocket: outer radius 15, round island of radius 3, 1 deep, tool radius 2;
// concentric loops at the given radii (alternately counter-clockwise and clockwise)
// joined by feeds along +X.
struct RingPocket {
  static constexpr double kR = 2, kFloor = -1;
  static CutFloorInput input() {
    CutFloorInput s;
    s.region = {cut_loop_circle({0, 0}, 15), cut_loop_circle({0, 0}, 3)};
    s.floor_z = kFloor;
    s.stock_top = 0;
    s.tool_radius = kR;
    return s;
  }
  static void build(PathBuilder* b, const std::vector<double>& radii) {
    b->begin(radii.front(), 0);
    b->approach(kFloor);
    bool ccw = true;
    for (double rad : radii) {
      b->line(rad, 0);
      b->circle(0, 0, ccw);
      ccw = !ccw;
    }
    b->retract();
  }
};

CutFloorResult floor_check(const CutFloorInput& input, const DML_LIST* lists) {
  CutFloorResult res;
  EXPECT_EQ(cut_check_floor(input, lists, &res), 1) << res.error;
  return res;
}

// --- exact distances and fill -----------------------------------------------------------------

cut::Prim random_prim(std::mt19937* rng) {
  std::uniform_real_distribution<double> pos(-5, 5), bulge(-2, 2), kind(0, 1);
  const PT2 a{pos(*rng), pos(*rng)}, b{pos(*rng), pos(*rng)};
  return kind(*rng) < 0.4 ? cut::prim_line(a, b) : cut::prim_bulge(a, b, bulge(*rng));
}

TEST(CutGeom, PrimitiveDistanceIsTheLeastOverDenseSamples) {
  std::mt19937 rng(7);
  constexpr int kSamples = 4000;
  for (int trial = 0; trial < 300; ++trial) {
    const cut::Prim m = random_prim(&rng), w = random_prim(&rng);
    PT2 at;
    const double exact = cut::prim_dist(m, w, &at);
    double sampled = INFINITY;
    for (int k = 0; k <= kSamples; ++k)
      sampled = std::min(sampled,
                         cut::prim_point_dist(w, cut::prim_eval(m, 1.0 * k / kSamples), nullptr));
    const double step = cut::prim_length(m) / kSamples;
    SCOPED_TRACE(trial);
    EXPECT_LE(exact, sampled + 1e-12);
    EXPECT_GE(exact, sampled - step);
    EXPECT_NEAR(cut::prim_point_dist(w, at, nullptr), exact, 1e-9);  // the point is on m
    EXPECT_NEAR(cut::prim_dist(w, m, nullptr), exact, 1e-9);
  }
}

TEST(CutGeom, PointDistanceToArcsAgreesWithSamples) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> pos(-8, 8);
  for (int trial = 0; trial < 200; ++trial) {
    const cut::Prim w = random_prim(&rng);
    const PT2 q{pos(rng), pos(rng)};
    double sampled = INFINITY;
    for (int k = 0; k <= 20000; ++k) {
      const PT2 p = cut::prim_eval(w, k / 20000.0);
      sampled = std::min(sampled, std::hypot(p.x - q.x, p.y - q.y));
    }
    EXPECT_NEAR(cut::prim_point_dist(w, q, nullptr), sampled, cut::prim_length(w) / 20000);
  }
}

TEST(CutGeom, FillMatchesExactAreas) {
  const double pi = GEO_PI;
  // A stadium: 20 long, ends of radius 5, its arcs crossing the top and bottom of their circles.
  const CutLoop stadium{{{{0, 0}, 0}, {{20, 0}, 1}, {{20, 10}, 0}, {{0, 10}, 1}}};
  struct Case {
    const char* name;
    CutLoops loops;
    double area;
  } cases[] = {
      {"rectangle with island",
       {cut_loop_rect(0, 0, 20, 10), cut_loop_circle({10, 5}, 3)},
       200 - pi * 9},
      {"stadium", {stadium}, 200 + pi * 25},
      {"clockwise circle", {CutLoop{{{{3, 0}, -1}, {{-3, 0}, -1}}}}, pi * 9},
      {"quarter bulges", {CutLoop{{{{1, 0}, std::tan(pi / 8)}, {{0, 1}, 0}, {{0, 0}, 0}}}}, pi / 4},
  };
  for (const Case& c : cases) {
    cut::Shape s;
    cut::shape_build(c.loops, &s);
    cut::Grid g;
    constexpr double kCell = 0.01;
    ASSERT_TRUE(cut::grid_make({s.box.xmin - 1, s.box.ymin - 1, s.box.xmax + 1, s.box.ymax + 1},
                               kCell, 1e8, &g));
    std::vector<uint8_t> mask(static_cast<size_t>(g.nx) * g.ny, 0);
    cut::grid_fill(g, s, &mask);
    double area = 0, perimeter = 0;
    for (uint8_t m : mask) area += m * kCell * kCell;
    for (const cut::Prim& p : s.prims) perimeter += cut::prim_length(p);
    EXPECT_NEAR(area, c.area, perimeter * kCell / 4) << c.name;
    // The inside test agrees with the fill.
    int disagree = 0;
    for (int j = 0; j < g.ny; j += 37)
      for (int i = 0; i < g.nx; i += 41)
        disagree += cut::shape_inside(s, {g.cx(i), g.cy(j)}) != (mask[g.index(i, j)] != 0);
    EXPECT_EQ(disagree, 0) << c.name;
  }
}

TEST(CutGeom, LoopFromCurvesIsTheBulgeLoop) {
  const PT2 p[] = {{0, 0}, {20, 0}, {20, 10}, {0, 10}};
  CURVE2* curves[] = {cv2_new_line(&p[0], &p[1]), cv2_new_arc_bulge(&p[1], &p[2], 1),
                      cv2_new_line(&p[2], &p[3]), cv2_new_circle(&p[0], 2)};
  CutLoop loop;
  ASSERT_EQ(cut_loop_from_curves(curves, 3, 1e-9, &loop), 0);  // not closed
  CURVE2* closing = cv2_new_arc_bulge(&p[3], &p[0], 1);
  CURVE2* chain[] = {curves[0], curves[1], curves[2], closing};
  ASSERT_EQ(cut_loop_from_curves(chain, 4, 1e-9, &loop), 1);
  cut::Shape s;
  cut::shape_build({loop}, &s);
  // Shoelace of the vertices plus the signed circular segment of every arc.
  double area = 0;
  for (const cut::Prim& pr : s.prims) {
    area += 0.5 * (pr.a.x * pr.b.y - pr.b.x * pr.a.y);
    if (pr.kind == cut::PRIM_ARC)
      area += 0.5 * pr.radius * pr.radius * (pr.sweep - std::sin(pr.sweep));
  }
  EXPECT_NEAR(area, 200 + GEO_PI * 25, 1e-9);
  EXPECT_TRUE(cut::shape_inside(s, {-4.9, 5}));
  EXPECT_FALSE(cut::shape_inside(s, {-5.1, 5}));
  // A full circle comes out as two finite bulges.
  CutLoop ring;
  ASSERT_EQ(cut_loop_from_curves(&curves[3], 1, 1e-9, &ring), 1);
  cut::shape_build({ring}, &s);
  EXPECT_TRUE(cut::shape_inside(s, {0, 1.9}));
  EXPECT_FALSE(cut::shape_inside(s, {0, 2.1}));
  for (CURVE2* c : curves) cv2_free(c);
  cv2_free(closing);
}

// --- floor check on Face ------------------------------------------------------------------------

struct FaceJob {
  StockDim stock{0, 0, 0, 40, 30, 5};
  TP_DATA tp;
  FaceJob(double xy_step, int zigzag, double sx = 40, double sy = 30, double r = 5) {
    stock.sx = sx;
    stock.sy = sy;
    tp_data_init(&tp);
    tp.tp_type = OP_FACE;
    tp.tool_rad = r;
    tp.xy_stepsize = xy_step;
    tp.z_stepsize = 1;
    tp.rapid_depth = 2;
    tp.initial_depth = 0;
    tp.facing_depth = -2;
    tp.z_finish = 1;
    tp.z_finish_amt = 0.2;
    tp.zigzag = zigzag;
  }
  CutFloorInput input() const {
    CutFloorInput s;
    s.region = {cut_loop_rect(0, 0, stock.sx, stock.sy)};
    s.walls = 0;
    s.floor_z = -2;
    s.stock_top = 0;
    s.tool_radius = tp.tool_rad;
    s.cell = 0.02;
    return s;
  }
};

class FaceLists {
 public:
  explicit FaceLists(const FaceJob& j) { EXPECT_EQ(gen_face_toolpath(&j.stock, &j.tp, lists_), 1); }
  ~FaceLists() { tp_lists_free(lists_); }
  FaceLists(const FaceLists&) = delete;
  FaceLists& operator=(const FaceLists&) = delete;
  DML_LIST* get() { return lists_; }

 private:
  DML_LIST* lists_ = tp_lists_new();
};

TEST(CutCheckFace, CorrectFacingPasses) {
  struct Case {
    const char* name;
    double step, sx, sy, r;
    int zigzag;
  } cases[] = {
      {"one-way", 7, 40, 30, 5, 0},
      {"zigzag", 7, 40, 30, 5, 1},
      // The rows stop at 45.72: a last row at the far edge leaves no strip.
      {"step not dividing the stock", 15.24, 100, 60, 12.7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaceJob job(c.step, c.zigzag, c.sx, c.sy, c.r);
    FaceLists lists(job);
    CutFloorInput input = job.input();
    input.cell = c.sx > 50 ? 0.05 : 0.02;
    const CutFloorResult res = floor_check(input, lists.get());
    EXPECT_TRUE(cut_floor_clean(res, kMaxSpot, kMicron)) << cut_floor_text(res);
    EXPECT_EQ(res.uncut_area, 0) << cut_floor_text(res);
    EXPECT_NEAR(res.reachable_area, c.sx * c.sy, 1e-6);  // open edges: all of the stock
    EXPECT_EQ(res.plunges_in_material, 0);               // Face plunges beside the stock
    EXPECT_LE(res.engagement, c.step + 2 * input.cell) << cut_floor_text(res);
    EXPECT_LE(res.pass_depth, job.tp.z_stepsize + 1e-9) << cut_floor_text(res);
  }
}

// Planted faults on a Face path, each changing one thing.
TEST(CutCheckFace, PlantedFaultsAreReported) {
  struct Case {
    const char* name;
    std::function<void(DML_LIST*)> plant;
    std::function<bool(const CutFloorResult&)> detected;
  } cases[] = {
      {"finish row dropped",
       [](DML_LIST* l) {
         // The finish level's rows are the last five feeds along X; drop the third.
         int feeds = 0;
         for_each_entity(l, [&](TP_ENTITY* e) { feeds += e->etype == TPE_LINEAR; });
         TP_ENTITY* e = nth_entity(l, TPE_LINEAR, feeds - 3);
         for (DML_NODE* ln = dml_first(l); ln; ln = ln->next) {
           auto* list = static_cast<DML_LIST*>(ln->record);
           if (dml_remove_record(list, e)) tpe_free(e);
         }
       },
       [](const CutFloorResult& r) { return r.largest_spot > 20 && r.uncut_area > 20; }},
      {"row fed at rapid", [](DML_LIST* l) { nth_entity(l, TPE_LINEAR, 4)->etype = TPE_RAPID; },
       [](const CutFloorResult& r) {
         return r.rapids_in_material == 1 && r.rapid_entity >= 0 &&
                std::fabs(r.rapid_depth - 1) < 1e-9;  // the second level's row, 1 below the top
       }},
      {"path 0.01 too deep", [](DML_LIST* l) { shift_path(l, 0, 0, -0.01); },
       [](const CutFloorResult& r) { return std::fabs(r.below_floor - 0.01) < 1e-9; }},
      {"last retract dropped",
       [](DML_LIST* l) {
         auto* last = static_cast<DML_LIST*>(dml_last_record(l));
         auto* e = static_cast<TP_ENTITY*>(dml_last_record(last));
         ASSERT_EQ(e->etype, TPE_RETRACT);
         dml_remove_record(last, e);
         tpe_free(e);
       },
       [](const CutFloorResult& r) {
         return !cut_ends_retracted(r) && std::fabs(r.end_z + 2) < 1e-9 && r.rapid_z == 2;
       }},
  };
  for (const Case& c : cases) {
    FaceJob job(7, 0);
    FaceLists lists(job);
    c.plant(lists.get());
    const CutFloorResult res = floor_check(job.input(), lists.get());
    EXPECT_FALSE(cut_floor_clean(res, kMaxSpot, kMicron)) << c.name;
    EXPECT_TRUE(c.detected(res)) << c.name << "\n" << cut_floor_text(res);
  }
}

TEST(CutCheckFace, StepoverWiderThanTheToolLeavesRidges) {
  FaceJob job(10.5, 1);  // rows 10.5 apart under a tool 10 wide, then one at the far edge
  FaceLists lists(job);
  const CutFloorResult res = floor_check(job.input(), lists.get());
  EXPECT_EQ(res.spots, 2) << cut_floor_text(res);
  EXPECT_GT(res.largest_spot, 40) << cut_floor_text(res);  // a ridge across the stock
}

// --- floor check on hand-built pockets -----------------------------------------------------------

TEST(CutCheckPocket, CorrectRectanglePocketPasses) {
  PathBuilder b(5, 0, RectPocket::kR);
  RectPocket::build(&b, kRectRows);
  // Back to the start at the floor over the cleared pocket: no material there.
  b.rapid(3, 3);
  b.retract();
  const CutFloorResult res = floor_check(RectPocket{}.input(), b.lists());
  EXPECT_TRUE(cut_floor_clean(res, kMaxSpot, kMicron)) << cut_floor_text(res);
  EXPECT_EQ(res.uncut_area, 0);
  EXPECT_LE(std::fabs(res.wall_clearance), 1e-9);  // the wall pass touches the walls
  EXPECT_EQ(res.plunges_in_material, 1);
  // The corners the tool cannot reach are not asked of it.
  EXPECT_GT(res.reachable_area, 600 - 4 * (9 - GEO_PI * 9 / 4) - 100 * 0.03);
  EXPECT_LT(res.reachable_area, 600 - 4 * (9 - GEO_PI * 9 / 4));
}

TEST(CutCheckPocket, PlantedFaultsInARectanglePocketAreReported) {
  {
    SCOPED_TRACE("row dropped");
    PathBuilder b(5, 0, RectPocket::kR);
    RectPocket::build(&b, {3, 7, 15, 17});
    const CutFloorResult res = floor_check(RectPocket{}.input(), b.lists());
    EXPECT_GT(res.largest_spot, 15) << cut_floor_text(res);
    EXPECT_NEAR(res.uncut_area, 18 * 2, 1) << cut_floor_text(res);
    EXPECT_LT(res.gouge, 1e-9);
  }
  {
    SCOPED_TRACE("shifted by 0.5 along X");
    PathBuilder b(5, 0, RectPocket::kR);
    RectPocket::build(&b, kRectRows);
    shift_path(b.lists(), 0.5, 0, 0);
    const CutFloorResult res = floor_check(RectPocket{}.input(), b.lists());
    EXPECT_NEAR(res.gouge, 0.5, 1e-9) << cut_floor_text(res);
    EXPECT_NEAR(res.gouge_at.x, 27.5, 1e-9);
    EXPECT_NEAR(res.wall_clearance, -0.5, 1e-9);
    EXPECT_NEAR(res.feed_outside, 0.5, 1e-9);
    EXPECT_GT(res.largest_spot, 10) << cut_floor_text(res);  // the strip left at the other wall
  }
  {
    SCOPED_TRACE("a plunge far outside the pocket");
    PathBuilder b(5, 0, RectPocket::kR);
    b.begin(3, 3);
    b.approach(RectPocket::kFloor);
    b.line(27, 3);
    b.retract();
    b.rapid(-100, 10);
    b.approach(RectPocket::kFloor);
    b.retract();
    CutFloorInput input = RectPocket{}.input();
    input.cell = 0.1;  // what is left uncut does not matter here
    const CutFloorResult res = floor_check(input, b.lists());
    EXPECT_NEAR(res.feed_outside, 100 + RectPocket::kR, 1e-9) << cut_floor_text(res);
    EXPECT_NEAR(res.feed_outside_at.x, -100, 1e-9);
    EXPECT_LT(res.gouge, 1e-9);  // far from the walls
    EXPECT_FALSE(cut_floor_clean(res, kMaxSpot, kMicron));
  }
  {
    SCOPED_TRACE("rapid across the pocket at cutting depth");
    PathBuilder b(5, 0, RectPocket::kR);
    b.begin(3, 3);
    b.approach(RectPocket::kFloor);
    b.rapid(27, 17);
    b.rapid(3, 3);
    RectPocket::build(&b, kRectRows);
    const CutFloorResult res = floor_check(RectPocket{}.input(), b.lists());
    EXPECT_EQ(res.rapids_in_material, 1) << cut_floor_text(res);  // the way back is cut
    EXPECT_NEAR(res.rapid_depth, 2, 1e-9);
    EXPECT_EQ(res.uncut_area, 0);
  }
  {
    SCOPED_TRACE("rapids run Z first, then X and Y");
    PathBuilder b(5, 0, RectPocket::kR);
    b.begin(5, 10);
    b.approach(RectPocket::kFloor);
    b.rapid3(25, 10, 5);  // up the plunged hole, then across above the stock
    b.rapid3(5, 10, -1);  // down into the stock at (25, 10), then across it
    DML_LIST* lists = b.lists();
    const CutFloorResult res = floor_check(RectPocket{}.input(), lists);
    EXPECT_EQ(res.rapids_in_material, 1) << cut_floor_text(res);
    EXPECT_EQ(res.rapid_entity, dml_count(static_cast<DML_LIST*>(dml_first_record(lists))) - 1);
    EXPECT_NEAR(res.rapid_depth, 1, 1e-9);
  }
}

TEST(CutCheckPocket, CorrectRingPocketOfArcsPasses) {
  PathBuilder b(5, 0, RingPocket::kR);
  RingPocket::build(&b, {5, 8, 11, 13});
  const CutFloorResult res = floor_check(RingPocket::input(), b.lists());
  EXPECT_TRUE(cut_floor_clean(res, kMaxSpot, kMicron)) << cut_floor_text(res);
  EXPECT_EQ(res.uncut_area, 0);
  EXPECT_LE(std::fabs(res.wall_clearance), 1e-9);  // touches the island and the outer wall
  EXPECT_LT(res.arc_gap, 1e-9);
  EXPECT_NEAR(res.reachable_area, GEO_PI * (15 * 15 - 3 * 3), 0.03 * 2 * GEO_PI * 18);
}

TEST(CutCheckPocket, PlantedFaultsInARingPocketAreReported) {
  {
    SCOPED_TRACE("loop dropped");
    PathBuilder b(5, 0, RingPocket::kR);
    RingPocket::build(&b, {5, 11, 13});
    const CutFloorResult res = floor_check(RingPocket::input(), b.lists());
    // The ring between the loops left, less the feed across it from 5 to 11.
    EXPECT_NEAR(res.uncut_area, GEO_PI * (9 * 9 - 7 * 7) - 2 * 2 * 2, 0.5) << cut_floor_text(res);
    EXPECT_GT(res.largest_spot, 10);
  }
  {
    SCOPED_TRACE("shifted by 0.5 along Y");
    PathBuilder b(5, 0, RingPocket::kR);
    RingPocket::build(&b, {5, 8, 11, 13});
    shift_path(b.lists(), 0, 0.5, 0);
    const CutFloorResult res = floor_check(RingPocket::input(), b.lists());
    EXPECT_NEAR(res.gouge, 0.5, 1e-9) << cut_floor_text(res);
    EXPECT_GT(res.largest_spot, 1);
  }
  {
    SCOPED_TRACE("loop too wide by 0.01");
    PathBuilder b(5, 0, RingPocket::kR);
    RingPocket::build(&b, {5, 8, 11, 13.01});
    const CutFloorResult res = floor_check(RingPocket::input(), b.lists());
    EXPECT_NEAR(res.gouge, 0.01, 1e-9) << cut_floor_text(res);
    EXPECT_NEAR(res.gouge_at.x * res.gouge_at.x + res.gouge_at.y * res.gouge_at.y, 13.01 * 13.01,
                1e-6);
  }
  {
    SCOPED_TRACE("an arc that starts off the tool");
    PathBuilder b(5, 0, RingPocket::kR);
    RingPocket::build(&b, {5, 8, 11, 13});
    b.line(13, 0);  // at Z rapid, where the loops ended
    b.arc_from({13.2, 0, 5}, {0, 13.2, 5}, {-13.2, 0, 5});
    const CutFloorResult res = floor_check(RingPocket::input(), b.lists());
    EXPECT_NEAR(res.arc_gap, 0.2, 1e-9);
    EXPECT_FALSE(cut_floor_clean(res, kMaxSpot, kMicron));
  }
}

TEST(CutCheckPocket, ContourAroundABossLeavesTheAllowance) {
  // A standing boss of radius 5, the stock open on its outside, tool radius 2, three loops
  // 2 apart out to in, the last one leaving `left` on the boss.
  CutFloorInput input;
  input.region = {cut_loop_rect(-10, -10, 10, 10)};
  input.walls = 0;
  input.keep = {cut_loop_circle({0, 0}, 5)};
  input.floor_z = -1;
  input.stock_top = 0;
  input.tool_radius = 2;
  input.has_window = 1;
  input.window = {-9, -9, 9, 9};
  struct Case {
    double left, allowance;
    double gouge;
    bool clean;
  } cases[] = {
      {0, 0, 0, true},              // to the wall
      {0.25, 0.25, 0, true},        // leaves the allowance asked for
      {0.25, 0, 0, false},          // leaves stock that should go: uncut in reach
      {0.2499, 0.25, 1e-4, false},  // 0.1 micrometre into the allowance
      {-0.003, 0, 0.003, false},    // into the boss
  };
  for (const Case& c : cases) {
    PathBuilder b(5, 0, 2);
    const double r1 = 7 + c.left;
    b.begin(r1 + 4, 0);
    b.approach(-1);
    for (double rad : {r1 + 4, r1 + 2, r1}) {
      b.line(rad, 0);
      b.circle(0, 0, true);
    }
    b.retract();
    input.allowance = c.allowance;
    const CutFloorResult res = floor_check(input, b.lists());
    SCOPED_TRACE(testing::Message() << "left " << c.left << ", allowance " << c.allowance);
    EXPECT_NEAR(res.wall_clearance, c.left, 1e-9) << cut_floor_text(res);
    EXPECT_NEAR(res.gouge, c.gouge, 1e-9);
    EXPECT_EQ(cut_floor_clean(res, kMaxSpot, c.gouge > 0 ? c.gouge / 2 : kMicron), c.clean)
        << cut_floor_text(res);
  }
}

// What one feed move takes: a slot along y = 10 (not an engagement), then a
// second pass beside it, straight or around a circle, at a stepover and a depth of its own,
// entered by a plunge.
TEST(CutCheckPocket, RadialEngagementAndPassDepth) {
  struct Case {
    const char* name;
    int arc;      // 1: the second pass is a circle of radius 5 + step about (15, 5 + 10)
    double step;  // of the second pass from the first
    double z2;    // its depth (0: no second pass)
    double engagement, depth;
  } cases[] = {
      {"slot alone", 0, 0, 0, 0, 1},
      {"beside the slot at 0.5", 0, 0.5, -1, 0.5, 1},
      {"beside the slot at 2.4", 0, 2.4, -1, 2.4, 1},
      {"beside the slot a level deeper: its full width again", 0, 2.4, -2, 0, 2},
      {"beside the slot at 2.9", 0, 2.9, -1, 2.9, 1},
      {"beside the slot at 5: more than half the tool", 0, 5, -1, 0, 1},
      {"around a ring at 1.5", 1, 1.5, -1, 1.5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PathBuilder b(5, 0, 3);
    CutFloorInput input;
    input.region = {cut_loop_rect(0, 0, 40, 40)};
    input.floor_z = -2;
    input.tool_radius = 3;
    input.cell = 0.02;
    if (c.arc) {  // a ring of radius 5 cut first, then one 'step' wider
      b.begin(20, 20);
      b.approach(-1);
      b.circle(15, 20, true);
      b.retract();
      b.rapid(20 + c.step, 20);
      b.approach(c.z2);
      b.circle(15, 20, true);
    } else {
      b.begin(5, 10);
      b.approach(-1);
      b.line(35, 10);
      if (c.z2 < 0) {
        b.retract();
        b.rapid(35, 10 + c.step);
        b.approach(c.z2);
        b.line(5, 10 + c.step);
      }
    }
    b.retract();
    const CutFloorResult res = floor_check(input, b.lists());
    EXPECT_NEAR(res.engagement, c.engagement, 2 * input.cell) << cut_floor_text(res);
    EXPECT_NEAR(res.pass_depth, c.depth, 1e-9) << cut_floor_text(res);
  }
}

TEST(CutCheckPocket, RefusesUnusableInputs) {
  PathBuilder b(5, 0, 3);
  RectPocket::build(&b, kRectRows);
  CutFloorInput ok = RectPocket{}.input();
  CutFloorResult res;
  struct Case {
    const char* name;
    std::function<void(CutFloorInput*)> change;
  } cases[] = {
      {"no tool", [](CutFloorInput* s) { s->tool_radius = 0; }},
      {"no cell", [](CutFloorInput* s) { s->cell = -1; }},
      {"negative allowance", [](CutFloorInput* s) { s->allowance = -0.1; }},
      {"floor above top", [](CutFloorInput* s) { s->floor_z = 1; }},
      {"no region", [](CutFloorInput* s) { s->region.clear(); }},
      {"grid too large", [](CutFloorInput* s) { s->cell = 1e-4; }},
      {"not a number", [](CutFloorInput* s) { s->stock_top = NAN; }},
      {"loop not finite", [](CutFloorInput* s) { s->region[0].segs[1].p.x = INFINITY; }},
  };
  for (const Case& c : cases) {
    CutFloorInput s = ok;
    c.change(&s);
    EXPECT_EQ(cut_check_floor(s, b.lists(), &res), 0) << c.name;
    EXPECT_FALSE(res.error.empty()) << c.name;
  }
}

// --- surface check -------------------------------------------------------------------------------

// A half cylinder of radius 10 on the plane Z = -12, its axis along Y (arcs in XZ) or
// along X (arcs in YZ), finished by a flat end mill of radius 2 in stations 1.5 apart.
// The exact path for a flat end lifts the tool onto its rim: a quarter arc about a centre
// moved out by the tool radius, a flat at the crest, and the other quarter arc.
struct Cylinder {
  static constexpr double kR = 10, kBase = -12, kTool = 2;
  int axis_x;          // 1: axis along X, arcs in YZ
  double lift = 0;     // planted: one station lowered by this much
  bool naive = false;  // the tool tip on the surface: the flat end cuts into the slope

  PT3 at(double across, double station, double z) const {
    return axis_x ? PT3{station, across, z} : PT3{across, station, z};
  }
  // One station along the cylinder at s, running towards dir, dz lower than it should.
  void station(PathBuilder* b, double s, int dir, double dz) const {
    const double e = kR + kTool, off = naive ? 0 : kTool, c45 = std::sqrt(0.5);
    const double base = kBase - dz, crest = base + kR;
    const PT3 start = at(-dir * (naive ? kR : e), s, base);
    b->rapid(start.x, start.y);
    b->approach(base);
    // Up the near side about (-dir off, base), over the crest, down the far side.
    const double cx = -dir * off, fx = dir * off;
    b->arc3(at(cx - dir * kR * c45, s, base + kR * c45), at(cx, s, crest));
    if (off > 0) {
      const PT3 p = at(fx, s, crest);
      b->line3(p.x, p.y, p.z);
    }
    b->arc3(at(fx + dir * kR * c45, s, base + kR * c45), at(fx + dir * kR, s, base));
    b->retract();
  }
  void build(PathBuilder* b, int lowered) const {
    b->begin(0, 0);
    int k = 0;
    for (double s = -7.5; s <= 7.5 + 1e-9; s += 1.5, ++k)
      station(b, s, k % 2 ? -1 : 1, k == lowered ? lift : 0);
  }
  CutSurfaceInput input() const {
    CutSurfaceInput sp;
    sp.grid = axis_x ? BOX2{-6, -8, 6, 8} : BOX2{-8, -6, 8, 6};
    sp.cell = 0.05;
    sp.stock_top = 0;
    sp.tool_radius = kTool;
    const int ax = axis_x;
    sp.surface = [ax](double x, double y) {
      const double a = ax ? y : x;
      return kBase + std::sqrt(std::max(0.0, kR * kR - a * a));
    };
    return sp;
  }
};

TEST(CutCheckSurface, RimContactPathOnACylinderPassesAndPlantedGougesAreReported) {
  for (int axis_x : {0, 1}) {
    SCOPED_TRACE(axis_x ? "arcs in YZ" : "arcs in XZ");
    Cylinder cyl{axis_x};
    {
      PathBuilder b(2, 0, Cylinder::kTool);
      cyl.build(&b, -1);
      CutSurfaceResult res;
      ASSERT_EQ(cut_check_surface(cyl.input(), b.lists(), &res), 1) << res.error;
      EXPECT_LE(res.gouge, 1e-6) << cut_surface_text(res);
      EXPECT_GT(res.scallop, 0.01) << cut_surface_text(res);  // between stations on the slopes
      EXPECT_LT(res.scallop, 0.5) << cut_surface_text(res);
      EXPECT_EQ(res.unsupported, 0);
      EXPECT_LT(res.arc_gap, 1e-9);
      EXPECT_EQ(res.rapids_in_material, 0);
    }
    {
      Cylinder low = cyl;
      low.lift = 0.05;
      PathBuilder b(2, 0, Cylinder::kTool);
      low.build(&b, 5);
      CutSurfaceResult res;
      ASSERT_EQ(cut_check_surface(low.input(), b.lists(), &res), 1);
      EXPECT_NEAR(res.gouge, 0.05, 1e-3) << cut_surface_text(res);
    }
    {
      Cylinder naive = cyl;
      naive.naive = true;
      PathBuilder b(2, 0, Cylinder::kTool);
      naive.build(&b, -1);
      CutSurfaceResult res;
      ASSERT_EQ(cut_check_surface(naive.input(), b.lists(), &res), 1);
      EXPECT_GT(res.gouge, 0.1) << cut_surface_text(res);
    }
  }
}

// A ball-end mill whose tip runs half circles of radius 2 - 0.25 about a point 0.25 below
// the axis of a trough of radius 2 (axis along X at Z 0 or along Y): its ball rolls on
// the trough. Stations 0.2 apart leave cusps of 0.25 - sqrt(0.25^2 - 0.1^2) along the
// surface normal, higher by 1 / cos(slope) seen from above.
TEST(CutCheckSurface, BallEndOnATroughLeavesTheStepoverCuspAndPlantedGougesAreReported) {
  const double rho = 2, tool = 0.25, step = 0.2;
  for (int axis_x : {1, 0}) {
    SCOPED_TRACE(axis_x ? "arcs in YZ" : "arcs in XZ");
    for (double lift : {0.0, 0.01}) {
      PathBuilder b(1, 0, tool);
      b.begin(0, 0);
      auto at = [&](double along, double across, double z) {
        return axis_x ? PT3{along, across, z} : PT3{across, along, z};
      };
      int k = 0;
      for (double s = -1; s <= 1 + 1e-9; s += step, ++k) {
        const double r = rho - tool, h = -tool - (k == 5 ? lift : 0);
        const PT3 a = at(s, -r, h);
        b.rapid(a.x, a.y);
        b.approach(h);
        b.arc3(at(s, 0, h - r), at(s, r, h));
        b.retract();
      }
      CutSurfaceInput sp;
      sp.grid = axis_x ? BOX2{-0.6, -1.5, 0.6, 1.5} : BOX2{-1.5, -0.6, 1.5, 0.6};
      sp.cell = 0.02;
      sp.tool_radius = tool;
      sp.ball_end = 1;
      sp.surface = [axis_x, rho](double x, double y) {
        const double c = axis_x ? y : x;
        return -std::sqrt(std::max(0.0, rho * rho - c * c));
      };
      CutSurfaceResult res;
      ASSERT_EQ(cut_check_surface(sp, b.lists(), &res), 1) << res.error;
      EXPECT_LT(res.arc_gap, 1e-9);
      if (lift == 0) {
        EXPECT_LE(res.gouge, 1e-6) << cut_surface_text(res);
        const double cusp = tool - std::sqrt(tool * tool - step * step / 4);
        const double edge_cos = std::sqrt(1 - 1.5 * 1.5 / (rho * rho));  // the grid's steepest cells
        EXPECT_LE(res.scallop, cusp / edge_cos + 1e-4) << cut_surface_text(res);
        EXPECT_GT(res.scallop, cusp / 2) << cut_surface_text(res);
      } else {
        EXPECT_NEAR(res.gouge, lift, 5e-4) << cut_surface_text(res);  // cell centres 0.01 off
      }
    }
  }
}

TEST(CutCheckSurface, FlatRowsLeaveNoScallopUnlessTheyPartTooFar) {
  struct Case {
    double spacing, scallop;
  } cases[] = {{3, 0}, {5, 1}};
  for (const Case& c : cases) {
    PathBuilder b(2, 0, 2);
    b.begin(-12, -12);
    for (double y = -12; y <= 12 + 1e-9; y += c.spacing) {
      b.rapid(-12, y);
      b.approach(-1);
      b.line(12, y);
      b.retract();
    }
    CutSurfaceInput sp;
    sp.grid = {-10, -10, 10, 10};
    sp.stock_top = 0;
    sp.tool_radius = 2;
    sp.surface = [](double, double) { return -1.0; };
    sp.area = {cut_loop_rect(-8, -8, 8, 8)};
    CutSurfaceResult res;
    ASSERT_EQ(cut_check_surface(sp, b.lists(), &res), 1);
    EXPECT_NEAR(res.scallop, c.scallop, 1e-12) << c.spacing;
    EXPECT_LE(res.gouge, 1e-12);
    // With a finish amount the same rows lie below the surface plus the finish.
    sp.finish = 0.1;
    ASSERT_EQ(cut_check_surface(sp, b.lists(), &res), 1);
    EXPECT_NEAR(res.gouge, 0.1, 1e-12);
  }
}

}  // namespace
