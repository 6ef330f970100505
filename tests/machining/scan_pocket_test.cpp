// Zigzag and transverse pocketing: the path shapes of a rectangle, pass counts with parity,
// refused stepovers, a failed cell, and the cutting check on the test regions at several
// pass angles (pocket region = the drawing's region offset inward by the tool radius).
#include "machining/scan_pocket.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "geometry/curve3.h"
#include "geometry/prof_analysis.h"
#include "geometry/prof_loop.h"
#include "geometry/prof_offset.h"
#include "machining/cell.h"
#include "machining/nc_writer.h"
#include "machining/scan_walk.h"
#include "machining/tp_data.h"
#include "machining/tp_entity.h"
#include "tests/geometry/clipper_peer.h"
#include "tests/geometry/prof_fixtures.h"
#include "tests/machining/nc_golden.h"
#include "tests/support/nc_job.h"
#include "tests/support/cut_check.h"

using namespace prof_fx;

namespace {

constexpr double kDeg = M_PI / 180;

std::vector<PROFILE*> paths_of(const DML_LIST* l) {
  std::vector<PROFILE*> v;
  for (DML_NODE* n = l ? l->first : nullptr; n; n = n->next)
    v.push_back(static_cast<PROFILE*>(n->record));
  return v;
}

// Pass elements in cutting order with their direction.
std::vector<PT2> pass_dirs(const DML_LIST* paths) {
  std::vector<PT2> v;
  for (PROFILE* p : paths_of(paths))
    for (PROF_ELEM* e : elems(p))
      if (e->flags & SCAN_PASS) {
        PT2 a, b;
        prof_elem_start(e, &a);
        prof_elem_end(e, &b);
        v.push_back({b.x - a.x, b.y - a.y});
      }
  return v;
}

// Every path is continuous.
void expect_continuous(const DML_LIST* paths) {
  for (PROFILE* p : paths_of(paths)) {
    PT2 last;
    bool have = false;
    for (PROF_ELEM* e : elems(p)) {
      PT2 a, b;
      ASSERT_TRUE(prof_elem_start(e, &a) && prof_elem_end(e, &b));
      if (have) {
        EXPECT_LT(pt2_dist(&a, &last), 1e-6);
      }
      last = b;
      have = true;
    }
  }
}

// --- one Z level of entities from paths -------------------------------------------------------
class LevelBuilder {
 public:
  LevelBuilder(double tool_radius, double z) : z_(z) {
    tp_data_init(&tp_);
    tp_.tool_rad = tool_radius;
    tp_.rapid_depth = 5;
    tp_.initial_depth = 0;
    tp_context_init(&tp_, &ctx_);
  }
  LevelBuilder(const TP_DATA& tp, double z) : z_(z), tp_(tp) { tp_context_init(&tp_, &ctx_); }
  ~LevelBuilder() {
    tp_list_free(list_);
    tp_lists_free(lists_);
  }
  void add(const PROFILE* p) {
    PT2 s;
    if (!prof_start_point(p, &s)) return;
    if (!begun_) {
      tp_begin_operation(list_, &s, &ctx_);
      begun_ = true;
    } else {
      tp_add_retract(list_, &ctx_);
      tp_add_rapid(&s, list_, &ctx_);
    }
    tp_add_approach(z_, list_, &ctx_);
    for (PROF_ELEM* e : elems(p)) {
      PT2 b;
      prof_elem_end(e, &b);
      double sweep = 0;
      if (e->curve->type == CRV_ARC && cv2_arc_sweep(e->curve, &sweep) && std::fabs(sweep) > 1e-9) {
        add_arc(e, std::fabs(sweep));
        continue;
      }
      tp_add_linear(&b, list_, &ctx_);
    }
  }
  DML_LIST* lists() {
    if (list_) {
      tp_add_retract(list_, &ctx_);
      tp_list_append(lists_, list_);
      list_ = nullptr;
    }
    return lists_;
  }
  // The entity lists, now the caller's.
  DML_LIST* release() {
    DML_LIST* l = lists();
    lists_ = nullptr;
    return l;
  }

 private:
  // An arc in pieces of at most 2.5 rad (the writer takes none over 3).
  void add_arc(const PROF_ELEM* e, double sweep) {
    CURVE_PARM t0, t1;
    prof_elem_start_parm(e, &t0);
    prof_elem_end_parm(e, &t1);
    const int n = static_cast<int>(std::ceil(sweep / 2.5));
    auto at = [&](double f) {
      CURVE_PARM t{t0.t + f * (t1.t - t0.t), 0};
      t.piece = t.t > 1 ? 1 : 0;
      PT2 q;
      prof_elem_point(e, &t, &q);
      return PT3{q.x, q.y, z_};
    };
    for (int i = 0; i < n; ++i) {
      PT3 a = at(static_cast<double>(i) / n), m = at((i + 0.5) / n),
          b = at(static_cast<double>(i + 1) / n);
      CURVE3* c = cv3_new_arc_3pt(&a, &m, &b);
      if (c) tp_add_arc(c, list_, &ctx_);
      cv3_free(c);
    }
  }

  double z_;
  bool begun_ = false;
  TP_DATA tp_;
  TP_CONTEXT ctx_;
  DML_LIST* list_ = tp_list_new();
  DML_LIST* lists_ = tp_lists_new();
};

// --- test regions -------------------------------------------------------------------------------
using Loops = std::vector<clip_peer::Loop>;

Loops read_loops(const std::string& name) {
  return clip_peer::read_loops(std::string(MC_TEST_DATA) + "/regions/" + name);
}

CutLoops cut_loops(const Loops& loops) {
  CutLoops out;
  for (const auto& l : loops) {
    CutLoop c;
    for (const clip_peer::Vtx& v : l) c.segs.push_back({{v.x, v.y}, v.bulge});
    out.push_back(c);
  }
  return out;
}

constexpr double kScale = clip_peer::kScale;

PROFILE* profile_of(const ClipperLib::Path& path, bool ccw) {
  std::vector<PV> vs;
  for (const auto& p : path) vs.push_back({p.X / kScale, p.Y / kScale, 0});
  PROFILE* prof = poly_profile(vs);
  prof_set_orientation(prof, ccw ? 1 : 0);
  return prof;
}

void collect_regions(const ClipperLib::PolyNode* node, std::vector<REGION*>* out) {
  for (const ClipperLib::PolyNode* outer : node->Childs) {
    std::vector<PROFILE*> ps{profile_of(outer->Contour, true)};
    for (const ClipperLib::PolyNode* hole : outer->Childs) {
      ps.push_back(profile_of(hole->Contour, false));
      collect_regions(hole, out);
    }
    out->push_back(region_of(ps));
  }
}

// The drawing's region offset inward by d, as regions of lines.
std::vector<REGION*> inset_regions(const Loops& loops, double d) {
  ClipperLib::Paths paths = clip_peer::linearise(loops);
  ClipperLib::ClipperOffset co(2.0, clip_peer::kTrueChord * kScale);
  co.AddPaths(paths, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
  ClipperLib::PolyTree tree;
  co.Execute(tree, -d * kScale);
  ClipperLib::PolyTree clean;
  ClipperLib::Paths out;
  ClipperLib::PolyTreeToPaths(tree, out);
  ClipperLib::CleanPolygons(out, 1e-4 * kScale);
  ClipperLib::Clipper c;
  c.AddPaths(out, ClipperLib::ptSubject, true);
  c.Execute(ClipperLib::ctUnion, clean, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
  std::vector<REGION*> regions;
  collect_regions(&clean, &regions);
  return regions;
}

// The drawing's region offset inward by d with the profile offsetter.
std::vector<REGION*> offset_regions(const Loops& loops, double d) {
  REGION* drawing = clip_peer::make_region(loops);
  DML_LIST* out = reg_offset(drawing, -d, nullptr, nullptr);
  std::vector<REGION*> regions;
  for (DML_NODE* n = out ? out->first : nullptr; n; n = n->next)
    regions.push_back(static_cast<REGION*>(n->record));
  if (out) dml_free(out);
  reg_free(drawing);
  return regions;
}

struct Rect {
  double x0, y0, x1, y1;
};

}  // namespace

TEST(ScanPocket, RectangleZigzagIsOnePathOfAlternatingPasses) {
  REGION* r = region_of({rect(0, 0, 10, 6)});
  int status = 0;
  DML_LIST* p0 = pocket_zigzag(r, 1.0, 0.5, 0, nullptr, &status);
  ASSERT_NE(p0, nullptr);
  EXPECT_EQ(status, SCAN_OK);
  EXPECT_EQ(dml_count(p0), 1);
  expect_continuous(p0);
  std::vector<PT2> dirs = pass_dirs(p0);
  ASSERT_EQ(dirs.size(), 5u);  // y = 1 .. 5; the lines on the edges run along the boundary
  for (size_t i = 1; i < dirs.size(); ++i) EXPECT_LT(dirs[i].x * dirs[i - 1].x, 0) << i;
  // At 90 degrees: the same path turned by 90 degrees about the box centre (of a square).
  REGION* sq = region_of({rect(0, 0, 6, 6)});
  DML_LIST* a = pocket_zigzag(sq, 1.0, 0.5, 0, nullptr);
  DML_LIST* b = pocket_zigzag(sq, 1.0, 0.5, 90 * kDeg, nullptr);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(dml_count(a), 1);
  ASSERT_EQ(dml_count(b), 1);
  auto ea = elems(paths_of(a)[0]), eb = elems(paths_of(b)[0]);
  ASSERT_EQ(ea.size(), eb.size());
  PT2 c{3, 3};
  for (size_t i = 0; i < ea.size(); ++i) {
    PT2 sa, sb, turned;
    prof_elem_start(ea[i], &sa);
    prof_elem_start(eb[i], &sb);
    pt2_rotate_about(&sa, &c, 90 * kDeg, &turned);
    EXPECT_LT(pt2_dist(&turned, &sb), 1e-9) << i;
  }
  pocket_paths_free(p0);
  pocket_paths_free(a);
  pocket_paths_free(b);
  reg_free(r);
  reg_free(sq);
}

TEST(ScanPocket, ZigzagEntersNeighbourCellsAlongTheirEdges) {
  // Four cells around the island, each entered from the last through a shared cut edge but
  // one: a cell beside one not yet cut begins at its other end, reached with a lift.
  for (double deg : {0.0, 30.0, 90.0}) {
    REGION* r = region_of({rect(3, 3, 37, 22), circle_profile(20, 12.5, 7)});
    prof_set_orientation(static_cast<PROFILE*>(r->profiles->last->record), 0);
    int st = 0;
    DML_LIST* p = pocket_zigzag(r, 2, 3, deg * kDeg, nullptr, &st);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(st, SCAN_OK);
    EXPECT_EQ(dml_count(p), 2) << deg;
    expect_continuous(p);
    // Marks on the caller's boundary (the spiral strategy leaves 8 there) change nothing.
    for (PROF_ELEM* e : elems(static_cast<PROFILE*>(r->profiles->first->record)))
      e->flags |= 8 | 0x200;
    DML_LIST* q = pocket_zigzag(r, 2, 3, deg * kDeg, nullptr, &st);
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(dml_count(q), dml_count(p));
    EXPECT_EQ(dml_count(paths_of(q)[0]->elements), dml_count(paths_of(p)[0]->elements));
    pocket_paths_free(p);
    pocket_paths_free(q);
    reg_free(r);
  }
}

TEST(ScanPocket, TransverseCutsEveryPassOneWayAndEachStripAsALoop) {
  REGION* r = region_of({rect(0, 0, 10, 6)});
  for (double deg : {0.0, 30.0, 90.0, 135.0}) {
    DML_LIST* p = pocket_transverse(r, 1.0, deg * kDeg, nullptr);
    ASSERT_NE(p, nullptr) << deg;
    expect_continuous(p);
    PT2 u{std::cos(deg * kDeg), std::sin(deg * kDeg)};
    std::vector<PT2> dirs = pass_dirs(p);
    ASSERT_FALSE(dirs.empty());
    for (const PT2& d : dirs) EXPECT_LT(pt2_dot(&d, &u), 0) << deg;
    if (deg == 0) {
      // bottom piece, one loop per strip, the top end
      EXPECT_EQ(dml_count(p), 1 + 4 + 1);
      // each strip: up the right side, the pass, down the left side to the pass below
      for (size_t i = 1; i + 1 < paths_of(p).size(); ++i) {
        PROFILE* strip = paths_of(p)[i];
        PT2 s, e;
        prof_start_point(strip, &s);
        prof_end_point(strip, &e);
        EXPECT_EQ(dml_count(strip->elements), 3) << i;
        EXPECT_NEAR(s.x, 10, 1e-9);
        EXPECT_NEAR(e.x, 0, 1e-9);
        EXPECT_NEAR(s.y, static_cast<double>(i), 1e-9);
        EXPECT_NEAR(e.y, static_cast<double>(i), 1e-9);
      }
    }
    pocket_paths_free(p);
  }
  reg_free(r);
}

TEST(ScanPocket, JoinPiecesWhoseEndsMeet) {
  auto piece = [](std::vector<PV> vs) { return poly_profile(vs, false); };
  struct Case {
    std::vector<std::vector<PV>> pieces;
    int paths;
  } cases[] = {
      // a later piece starting at an end is appended; one ending there is reversed first
      {{{{0, 0, 0}, {1, 0, 0}}, {{5, 5, 0}, {6, 5, 0}}, {{1, 0, 0}, {1, 1, 0}}}, 2},
      {{{{0, 0, 0}, {1, 0, 0}}, {{2, 2, 0}, {1, 0, 0}}, {{2, 2, 0}, {3, 3, 0}}}, 1},
      {{{{0, 0, 0}, {1, 0, 0}}, {{3, 0, 0}, {4, 0, 0}}}, 2},
  };
  for (const Case& c : cases) {
    DML_LIST* paths = dml_create();
    for (const auto& p : c.pieces) dml_append(paths, piece(p));
    pocket_join_pieces(paths);
    EXPECT_EQ(dml_count(paths), c.paths);
    expect_continuous(paths);
    pocket_paths_free(paths);
  }
}

TEST(ScanPocket, IntervalCountsWithParity) {
  // A cell whose lower entry and upper exit edges are 1.0 apart.
  PROFILE* cell = rect(0, 0, 4, 1);
  auto e = elems(cell);
  e[0]->flags = CELL_LOWER_EDGE;
  e[2]->flags = CELL_UPPER_EDGE;
  struct Case {
    double s;
    int parity;
    int intervals;
  } cases[] = {{0.3, -1, 4}, {0.3, 0, 4}, {0.3, 1, 5}, {0.25, -1, 4},
               {0.25, 1, 5}, {1.5, 0, 2}, {1.5, -1, 1}};
  for (const Case& c : cases) {
    int dir = -1, exact = 0;
    HATCH_HITS* h = pocket_cell_hits(cell, e[0], e[2], c.s, c.parity, &dir, &exact);
    ASSERT_NE(h, nullptr) << c.s;
    EXPECT_EQ(exact, 1);
    EXPECT_EQ(dir, 1);
    // the lines on the two edges run along the boundary and hold no hits
    EXPECT_EQ(h->n, 2 * (c.intervals - 1)) << c.s << " " << c.parity;
    for (int i = 0; i < h->n; ++i) {
      double k = h->pts[i].y * c.intervals;
      EXPECT_NEAR(k, std::round(k), 1e-9);
    }
    hatch_hits_free(h);
  }
  // Without edges: spacing s through the box centre, downward when asked.
  int dir = 0, exact = 1;
  HATCH_HITS* h = pocket_cell_hits(cell, nullptr, nullptr, 0.3, -1, &dir, &exact);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(exact, 0);
  EXPECT_GT(h->pts[0].y, h->pts[h->n - 1].y);
  hatch_hits_free(h);
  prof_free(cell);
  // Entry and exit 3e-5 apart in a cell 10 high: spacing them exactly would hatch the whole
  // cell 3e-5 apart (a fuzzed input took seconds); the stepover is kept instead.
  cell = poly_profile({{0, 0, 0}, {4, 3e-5, 0}, {4, 10, 0}, {0, 10, 0}});
  e = elems(cell);
  e[0]->flags = CELL_LOWER_EDGE;
  e[1]->flags = CELL_UPPER_EDGE;
  h = pocket_cell_hits(cell, e[0], e[1], 1, -1, &dir, &exact);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(exact, 0);
  EXPECT_LE(h->n, 2 * 11);
  hatch_hits_free(h);
  prof_free(cell);
}

// Each path's points: its start, then every element's end.
std::vector<std::vector<PT2>> path_points(const DML_LIST* paths) {
  std::vector<std::vector<PT2>> out;
  for (PROFILE* p : paths_of(paths)) {
    std::vector<PT2> pts(1);
    prof_start_point(p, &pts[0]);
    for (PROF_ELEM* e : elems(p)) {
      PT2 b;
      prof_elem_end(e, &b);
      pts.push_back(b);
    }
    out.push_back(pts);
  }
  return out;
}

void expect_paths(const DML_LIST* paths, const std::vector<std::vector<PT2>>& want) {
  const auto got = path_points(paths);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].size(), want[i].size()) << "path " << i;
    for (size_t k = 0; k < got[i].size(); ++k)
      EXPECT_LT(pt2_dist(&got[i][k], &want[i][k]), 1e-9) << "path " << i << " point " << k;
  }
}

// The pieces of one cell, a 4 x 3 rectangle hatched at 1: passes at y = 0.5, 1.5, 2.5 (hits
// 0-5 alternately on the left and right wall), entered by the piece of the left wall that
// starts at the first pass. Zigzag is one path; transverse cuts each strip as a loop of its
// own, every pass toward -x.
TEST(ScanPocket, CellPiecesOfARectangle) {
  PROFILE* cell = poly_profile({{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}, {0, 0.5, 0}});
  PROF_ELEM* entry = prof_last(cell);
  int dir = 1, exact = 0;
  HATCH_HITS* h = pocket_cell_hits(cell, nullptr, nullptr, 1, -1, &dir, &exact);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->n, 6);
  for (int zig = 0; zig < 2; ++zig) {
    SCOPED_TRACE(zig);
    DML_LIST* paths = dml_create();
    if (zig) {
      int flag = 0;
      ASSERT_TRUE(pocket_zigzag_first(entry, 0, h, paths));
      for (int k = 0; k < 2; ++k) ASSERT_TRUE(pocket_zigzag_step(h, k, flag = 1 - flag, paths));
      int ok = 0;
      EXPECT_EQ(pocket_zigzag_last(entry, nullptr, flag, 0, h, paths, &ok), entry);
      EXPECT_EQ(ok, 1);
      expect_paths(paths, {{{0, 0.5}, {0, 0}, {4, 0}, {4, 0.5}, {0, 0.5}, {0, 1.5}, {4, 1.5},
                            {4, 2.5}, {0, 2.5}, {0, 3}, {4, 3}, {4, 2.5}}});
      EXPECT_TRUE(prof_last(paths_of(paths)[0])->flags & SCAN_LINK);
    } else {
      ASSERT_TRUE(pocket_transverse_first(entry, h, paths));
      for (int k = 1; k < 3; ++k) ASSERT_TRUE(pocket_transverse_strip(h, k, paths));
      ASSERT_TRUE(pocket_transverse_last(entry, nullptr, 0, h, paths));
      expect_paths(paths, {{{0, 0.5}, {0, 0}, {4, 0}, {4, 0.5}, {0, 0.5}},
                           {{4, 0.5}, {4, 1.5}, {0, 1.5}, {0, 0.5}},
                           {{4, 1.5}, {4, 2.5}, {0, 2.5}, {0, 1.5}},
                           {{4, 2.5}, {4, 3}, {0, 3}, {0, 2.5}}});
      for (const PT2& d : pass_dirs(paths)) EXPECT_LT(d.x, 0);
    }
    EXPECT_FALSE(pocket_zigzag_step(h, 2, 0, paths));  // no pass after the last
    EXPECT_FALSE(pocket_transverse_strip(h, 0, paths));
    pocket_paths_free(paths);
  }
  hatch_hits_free(h);
  prof_free(cell);
}

// Entered by a lower cut edge not yet cut and left by the upper one with exact hits: both
// edges are cut (the hatching leaves their lines out; reversed for side 1) and marked cut
// with their partners.
TEST(ScanPocket, CellPiecesThroughCutEdges) {
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    PROFILE* below = rect(0, -2, 4, 0);
    PROFILE* cell = rect(0, 0, 4, 3);
    PROFILE* above = rect(0, 3, 4, 5);
    elems(below)[2]->flags = CELL_UPPER_EDGE;
    elems(above)[0]->flags = CELL_LOWER_EDGE;
    PROF_ELEM* in = elems(cell)[0];
    PROF_ELEM* out = elems(cell)[2];
    in->flags = CELL_LOWER_EDGE;
    out->flags = CELL_UPPER_EDGE;
    DML_LIST* cells = dml_create();
    for (PROFILE* p : {below, cell, above}) dml_append(cells, p);
    pocket_pair_cut_edges(cells);
    ASSERT_EQ(in->partner, elems(below)[2]);
    int dir = 0, exact = 0;
    HATCH_HITS* h = pocket_cell_hits(cell, in, out, 1, -1, &dir, &exact);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(exact, 1);
    ASSERT_EQ(h->n, 4);  // passes at y = 1 and 2
    DML_LIST* paths = dml_create();
    ASSERT_TRUE(pocket_zigzag_first(in, c, h, paths));
    EXPECT_TRUE(in->flags & WALK_DONE);
    EXPECT_TRUE(in->partner->flags & WALK_DONE);
    int flag = c, ok = 0;
    ASSERT_TRUE(pocket_zigzag_step(h, 0, flag = 1 - flag, paths));
    EXPECT_EQ(pocket_zigzag_last(in, out, 1 - flag, 1, h, paths, &ok), out);
    EXPECT_TRUE(out->flags & WALK_DONE);
    EXPECT_TRUE(out->partner->flags & WALK_DONE);
    if (c == 0)
      expect_paths(paths, {{{0, 0}, {4, 0}, {4, 1}, {0, 1}, {0, 2}, {4, 2}, {4, 3}, {0, 3}}});
    else
      expect_paths(paths, {{{4, 0}, {0, 0}, {0, 1}, {4, 1}, {4, 2}, {0, 2}, {0, 3}, {4, 3}}});
    hatch_hits_free(h);
    pocket_paths_free(paths);
    dml_free_with(cells, prof_free_rec);
  }
}

// A cut edge marked used gives the cut edge after it the entry mark and the one before it
// the exit mark, in its own cell and around its partner.
TEST(ScanPocket, MarkUsedMarksTheNeighbouringCutEdges) {
  PROFILE* cell = poly_profile({{0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {4, 2, 0}, {0, 2, 0}});
  PROFILE* other = poly_profile({{4, 0, 0}, {2, 0, 0}, {0, 0, 0}, {0, -2, 0}, {4, -2, 0}});
  std::vector<PROF_ELEM*> a = elems(cell), b = elems(other);
  a[0]->flags = a[1]->flags = CELL_LOWER_EDGE;
  b[0]->flags = b[1]->flags = CELL_UPPER_EDGE;
  a[0]->partner = b[1], b[1]->partner = a[0];
  a[1]->partner = b[0], b[0]->partner = a[1];
  pocket_mark_used(a[0]);
  EXPECT_TRUE(a[0]->flags & WALK_DONE);
  EXPECT_TRUE(b[1]->flags & WALK_DONE);
  EXPECT_EQ(a[1]->flags & (WALK_ENTRY | WALK_EXIT | WALK_DONE), WALK_ENTRY);  // after a[0]
  EXPECT_EQ(b[0]->flags & (WALK_ENTRY | WALK_EXIT | WALK_DONE), WALK_EXIT);   // before b[1]
  EXPECT_EQ(a[4]->flags & (WALK_ENTRY | WALK_EXIT), 0);                       // a wall
  pocket_mark_used(nullptr);
  prof_free(cell);
  prof_free(other);
}

TEST(ScanPocket, RefusesStepoversThatCannotEnd) {
  REGION* r = region_of({rect(0, 0, 10, 6)});
  for (double s : {0.0, -1.0, 1e-5, std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN()}) {
    int st = 0;
    EXPECT_EQ(pocket_zigzag(r, s, 1, 0, nullptr, &st), nullptr) << s;
    EXPECT_EQ(st, SCAN_FAILED);
    EXPECT_EQ(pocket_transverse(r, s, 0, nullptr, &st), nullptr) << s;
    EXPECT_EQ(st, SCAN_FAILED);
  }
  int dir = 1, exact = 0;
  PROFILE* cell = rect(0, 0, 1, 1);
  EXPECT_EQ(pocket_cell_hits(cell, nullptr, nullptr, 0, -1, &dir, &exact), nullptr);
  prof_free(cell);
  reg_free(r);
}

TEST(ScanPocket, FailedCellEndsTheWalkAndKeepsWhatWasCut) {
  // A square island whose top-left vertex carries a corner element, which no cell with it
  // can hatch: the cell below the island is cut, then the walk stops with a failure.
  PROFILE* island = island_with_corner(4, 2, 6, 4);
  ASSERT_NE(island, nullptr);
  REGION* r = region_of({rect(0, 0, 10, 8), island});
  PT2 below{5, 0.5};
  for (int zig = 0; zig < 2; ++zig) {
    int st = 0;
    DML_LIST* p = zig ? pocket_zigzag(r, 0.5, 0.5, 0, &below, &st)
                      : pocket_transverse(r, 0.5, 0, &below, &st);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(st, SCAN_FAILED);
    EXPECT_FALSE(pass_dirs(p).empty()) << zig;
    pocket_paths_free(p);
  }
  reg_free(r);
}

TEST(ScanPocket, StartPointPicksTheFirstCell) {
  REGION* r = region_of({rect(0, 0, 20, 10), circle_profile(10, 5, 2)});
  prof_set_orientation(static_cast<PROFILE*>(r->profiles->last->record), 0);
  struct Case {
    PT2 start;
    int at_start;       // the cut begins at the start point itself
    double y_lo, y_hi;  // else the first path begins here
  } cases[] = {{{10, 9}, 1, 0, 0}, {{10, 1}, 1, 0, 0},   {{3, 5}, 1, 0, 0},
               {{20, 4}, 1, 0, 0}, {{10, 30}, 0, 7, 10}, {{-5, 1}, 0, 0, 3}};
  for (int zig = 0; zig < 2; ++zig)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.start.x) + "," + std::to_string(c.start.y) +
                   (zig ? " zigzag" : " transverse"));
      DML_LIST* p =
          zig ? pocket_zigzag(r, 0.5, 0.5, 0, &c.start) : pocket_transverse(r, 0.5, 0, &c.start);
      ASSERT_NE(p, nullptr);
      expect_continuous(p);
      PT2 s;
      ASSERT_TRUE(prof_start_point(paths_of(p)[0], &s));
      if (c.at_start) {
        EXPECT_LT(pt2_dist(&s, &c.start), 1e-9);
      } else {
        EXPECT_GE(s.y, c.y_lo - 1e-9);
        EXPECT_LE(s.y, c.y_hi + 1e-9);
      }
      pocket_paths_free(p);
    }
  reg_free(r);
}

// --- cutting check ------------------------------------------------------------------------------
struct CutCase {
  const char* file;
  double tool_radius, stepover, cell;
  Rect window;
  int has_start;
  PT2 start;  // where the cut begins
};

const CutCase kCutCases[] = {{"simple", 3, 2.4, 0.05, {0, 0, 100, 60}, 1, {50, 30}},
                             {"plate", 3, 2.4, 0.05, {0, 0, 100, 80}, 0, {0, 0}}};

// region, offset by the profile offsetter (0, arcs kept) or by Clipper (1, linearised),
// zigzag (1) or transverse (0), angle in degrees
class ScanCut : public ::testing::TestWithParam<std::tuple<int, int, int, int>> {};

TEST_P(ScanCut, ClearsTheReachableAreaWithoutGouge) {
  const CutCase& cc = kCutCases[std::get<0>(GetParam())];
  const int clipper = std::get<1>(GetParam());
  const int zig = std::get<2>(GetParam());
  const double deg = std::get<3>(GetParam());
  Loops loops = read_loops(std::string(cc.file) + ".txt");
  ASSERT_FALSE(loops.empty());
  // Clipper: 2 micrometres more than the tool radius keep the linearised offset off the walls
  std::vector<REGION*> regions =
      clipper ? inset_regions(loops, cc.tool_radius + 2e-3) : offset_regions(loops, cc.tool_radius);
  ASSERT_FALSE(regions.empty());
  LevelBuilder level(cc.tool_radius, -1);
  std::vector<DML_LIST*> all;
  PT2 u{std::cos(deg * kDeg), std::sin(deg * kDeg)};
  for (REGION* r : regions) {
    int st = 0;
    const PT2* start = cc.has_start && reg_inside(r, &cc.start) == SIDE_LEFT ? &cc.start : nullptr;
    DML_LIST* p = zig ? pocket_zigzag(r, cc.stepover, cc.tool_radius, deg * kDeg, start, &st)
                      : pocket_transverse(r, cc.stepover, deg * kDeg, start, &st);
    ASSERT_NE(p, nullptr);
    all.push_back(p);
    if (start) {
      PT2 s;
      ASSERT_TRUE(prof_start_point(paths_of(p)[0], &s));
      EXPECT_LT(pt2_dist(&s, start), 1e-9);
    }
    EXPECT_EQ(st, SCAN_OK);
    expect_continuous(p);
    if (!zig) {
      for (const PT2& d : pass_dirs(p)) ASSERT_LT(pt2_dot(&d, &u), 0);
    }
    for (PROFILE* path : paths_of(p)) level.add(path);
  }
  // the wall pass of the pocket operation
  for (REGION* r : regions)
    for (DML_NODE* n = r->profiles->first; n; n = n->next)
      level.add(static_cast<PROFILE*>(n->record));
  CutFloorInput input;
  input.region = cut_loops(loops);
  input.floor_z = -1;
  input.stock_top = 0;
  input.tool_radius = cc.tool_radius;
  input.cell = cc.cell;
  input.has_window = 1;
  input.window = {cc.window.x0, cc.window.y0, cc.window.x1, cc.window.y1};
  CutFloorResult res;
  ASSERT_TRUE(cut_check_floor(input, level.lists(), &res)) << res.error;
  EXPECT_TRUE(cut_floor_clean(res, 0.1, 0.001)) << cut_floor_text(res);
  EXPECT_GT(res.reachable_area,
            0.5 * (cc.window.x1 - cc.window.x0) * (cc.window.y1 - cc.window.y0));
  for (DML_LIST* p : all) pocket_paths_free(p);
  for (REGION* r : regions) reg_free(r);
}

INSTANTIATE_TEST_SUITE_P(Regions, ScanCut,
                         ::testing::Combine(::testing::Values(0, 1), ::testing::Values(0, 1),
                                            ::testing::Values(0, 1),
                                            ::testing::Values(0, 30, 90, 135)),
                         [](const auto& info) {
                           return std::string(kCutCases[std::get<0>(info.param)].file) +
                                  (std::get<1>(info.param) ? "_clipper" : "_offset") +
                                  (std::get<2>(info.param) ? "_zigzag_" : "_transverse_") +
                                  std::to_string(std::get<3>(info.param));
                         });

// The walk by the cell marks (start, pass sides, exits, continuing across cut edges) on the
// four cells around a round island, passes at 0 and 30 degrees (the cells are made in the
// turned frame, the paths turned back): every cell is cleared, without gouge and with nothing
// left between the passes, across the cut edges, or at the wall pass.
TEST(ScanWalkCut, WalkByTheCellMarksClearsEveryCell) {
  const PT2 centre{25, 18};
  for (double deg : {0.0, 30.0})
    for (double step : {2.4, 4.5})
      for (int zig = 0; zig < 2; ++zig) {
        SCOPED_TRACE(zig);
        SCOPED_TRACE(step);
        SCOPED_TRACE(deg);
        REGION* r = region_of({rect(3, 3, 47, 33), circle_profile(25, 19, 7)});
        prof_set_orientation(static_cast<PROFILE*>(r->profiles->last->record), 0);
        REGION* turned = reg_copy(r);
        for (DML_NODE* n = turned->profiles->first; n; n = n->next)
          prof_rotate_cs(static_cast<PROFILE*>(n->record), &centre, std::cos(-deg * kDeg),
                         std::sin(-deg * kDeg));
        DML_LIST* cells = cell_split_regions(turned, 0, 0, nullptr);
        ASSERT_NE(cells, nullptr);
        int st = 0;
        DML_LIST* p = zig ? pocket_zigzag_walk(step, 3, 0, nullptr, nullptr, cells, &st)
                          : pocket_transverse_walk(cells, step, nullptr, &st);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(st, SCAN_OK);
        for (DML_NODE* n = cells->first; n; n = n->next)
          EXPECT_TRUE(static_cast<PROFILE*>(n->record)->flags & WALK_DONE);
        expect_continuous(p);
        if (!zig) {
          for (const PT2& d : pass_dirs(p)) EXPECT_LT(d.x, 0);
        }
        LevelBuilder level(3, -1);
        for (PROFILE* path : paths_of(p)) {
          prof_rotate_cs(path, &centre, std::cos(deg * kDeg), std::sin(deg * kDeg));
          level.add(path);
        }
        for (DML_NODE* n = r->profiles->first; n; n = n->next)
          level.add(static_cast<PROFILE*>(n->record));
        CutFloorInput input;
        input.region = {cut_loop_rect(0, 0, 50, 36), cut_loop_circle({25, 19}, 4)};
        input.floor_z = -1;
        input.tool_radius = 3;
        input.cell = 0.04;
        CutFloorResult res;
        ASSERT_TRUE(cut_check_floor(input, level.lists(), &res)) << res.error;
        EXPECT_TRUE(cut_floor_clean(res, 0.1, 0.001)) << cut_floor_text(res);
        pocket_paths_free(p);
        dml_free_with(cells, prof_free_rec);
        reg_free(turned);
        reg_free(r);
      }
}

// --- golden NC programs --------------------------------------------------------------------------
// One level of a zigzag and a transverse pocket of a 40 x 25 mm rectangle with a round island of
// radius 4, tool radius 3 (the pocket region is the drawing offset by the tool radius, exact here),
// with the wall pass. To regenerate after a reviewed change:
//   MC_UPDATE_GOLDEN=1 ./test_machining --gtest_filter='ScanGolden.*'
TEST(ScanGolden, ProgramsMatchTheirGoldenFiles) {
  struct Job {
    const char* file;
    int zigzag;
    double angle_deg;
  } jobs[] = {{"pocket_zigzag_mm.nc", 1, 0}, {"pocket_transverse_mm.nc", 0, 90}};
  const bool update = std::getenv("MC_UPDATE_GOLDEN") != nullptr;
  for (const Job& job : jobs) {
    SCOPED_TRACE(job.file);
    REGION* r = region_of({rect(3, 3, 37, 22), circle_profile(20, 12.5, 7)});
    prof_set_orientation(static_cast<PROFILE*>(r->profiles->last->record), 0);
    TP_DATA tp = tp_job({.type = OP_POCKET, .name = "Pocket", .tool_rad = 3, .xy_step = 4,
                         .rapid = 5, .bottom = -1, .feed = 500, .plunge = 250, .speed = 3000});
    int st = 0;
    DML_LIST* paths =
        job.zigzag ? pocket_zigzag(r, tp.xy_stepsize, 3, job.angle_deg * kDeg, nullptr, &st)
                   : pocket_transverse(r, tp.xy_stepsize, job.angle_deg * kDeg, nullptr, &st);
    ASSERT_NE(paths, nullptr);
    EXPECT_EQ(st, SCAN_OK);
    LevelBuilder level(tp, -1);
    for (PROFILE* p : paths_of(paths)) level.add(p);
    for (DML_NODE* n = r->profiles->first; n; n = n->next)
      level.add(static_cast<PROFILE*>(n->record));
    DML_LIST* lists = level.release();
    const std::string moves =
        nc_golden::moves_of(static_cast<const DML_LIST*>(dml_first_record(lists)), 1);
    DML_LIST* tps = dml_create();
    dml_append(tps, tp_path_new(tp_data_copy(&tp), lists, -1));

    const std::string out = ::testing::TempDir() + job.file;
    NcJob setup(6, "6 mm flat end mill", {0, 0, -5, 40, 25, 5});
    NC_POST_PARAMS params = setup.params(1, out);
    params.arc_geometry = nc_golden::arc_geometry;
    EXPECT_EQ(post_write_nc(tps, &params), NC_DONE)
        << params.bad_entity << " " << tpe_name(params.bad_entity);
    dml_free_with(tps, tp_path_free_v);
    const std::string nc_text = nc_golden::read_file(out);
    std::remove(out.c_str());
    ASSERT_FALSE(nc_text.empty());
    const std::string nc = std::string(MC_TEST_DATA) + "/nc/" + job.file;
    if (update) {
      std::ofstream(nc, std::ios::binary) << nc_text;
      std::ofstream(nc + ".moves", std::ios::binary) << moves;
    }
    EXPECT_EQ(nc_text, nc_golden::read_file(nc))
        << "regenerate with MC_UPDATE_GOLDEN=1 after review";
    EXPECT_EQ(moves, nc_golden::read_file(nc + ".moves"));
    pocket_paths_free(paths);
    reg_free(r);
  }
}
