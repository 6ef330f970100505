/*
 * Checks 3D curves: construction, appending to polycurves, deep copies, hosting a curve inside a
 * larger block, boxes, and conversion to and from 2D on a plane. Polycurves may keep vertices in a
 * header and in continuation blocks whose first vertex repeats the last one before it; a helper
 * builds that layout for the copy tests. The plane tests take a list of 2D curves through several
 * frames, compare sampled points with the placed 2D points, then convert back and again. Owning
 * pointers release curves of both dimensions, while hosted curves are freed by hand because the
 * curve and its block have separate owners.
 */
#include "geometry/curve3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "curve3_fixture.h"
#include "geometry/arc2.h"
#include "geometry/curve2.h"
#include "geometry/geo_testing.h"
#include "geometry/pc2.h"

namespace {

using namespace curve3_fixture;

// The 2D counterpart of the fixture's deleter, needed because the plane tests own curves of both
// kinds.
struct Curve2Free {
  void operator()(CURVE2* c) const { cv2_free(c); }
};
using Curve2 = std::unique_ptr<CURVE2, Curve2Free>;

// A polycurve whose header holds `head` and whose one continuation block holds `tail`
// (tail[0] repeating the header's last vertex).
Curve make_blocked(const std::vector<PC_VERTEX3>& head, const std::vector<PC_VERTEX3>& tail) {
  // The constructor sees only the header vertices, so the range and the box are set again below,
  // once the block has been attached.
  Curve c(cv3_new_polycurve(static_cast<int>(head.size()), static_cast<int>(head.size())));
  auto* pc = static_cast<POLYCURVE3*>(c->geometry);
  for (size_t i = 0; i < head.size(); ++i) pc->vertices[i] = head[i];
  PC_BLOCK3* b = pc3_block_alloc(nullptr, static_cast<int>(tail.size()));
  b->count = static_cast<int>(tail.size());
  for (size_t i = 0; i < tail.size(); ++i) b->vertices[i] = tail[i];
  pc->blocks = dml_create();
  dml_append(pc->blocks, b);
  // The shared vertex counts once: a header of 3 and a block of 2 give 4 vertices, hence an end at
  // t 3 in piece 2, the last segment.
  int n = pc3_vertex_count(pc);
  c->start = {0, 0};
  c->end = {static_cast<double>(n - 1), n - 2};
  cv3_update_box(c.get());
  return c;
}

// A bulge vector for the segment p0-p1 turning by `sweep` about +z (negative: clockwise).
PT3 z_bulge(PT3 p0, PT3 p1, double sweep) {
  // The vector stands at right angles to the chord with length tan(sweep / 4), pointing to the
  // right of the chord for a positive sweep. From (2, 0, 0) to (3, 1, 0) with pi/2 it is about
  // (0.293, -0.293, 0). The points must differ, since the chord length divides, and must share
  // their z.
  PT3 d, w;
  pt3_sub(&p1, &p0, &d);
  double b = std::tan(sweep / 4), L = pt3_length(&d);
  w = P(b * d.y / L, -b * d.x / L, 0);
  return w;
}

TEST(Curve3, ConstructorsSetRangeAndBox) {
  PT3 p = P(1, 2, 3);
  // A line from a point to itself is accepted; its box is that point and its length 0.
  Curve line(cv3_new_line(&p, &p));
  ASSERT_TRUE(line);
  EXPECT_EQ(line->type, CRV_LINE);
  EXPECT_EQ(line->start.piece, 1);
  EXPECT_EQ(line->end.piece, 2);
  EXPECT_TRUE(BoxNear(line->box, BOX3{1, 2, 3, 1, 2, 3}, 0));
  EXPECT_EQ(cv3_length(line.get()), 0);

  PT3 centre = P(0, 0, 0), n = P(0, 0, 1);
  Curve circle(cv3_new_circle(&centre, 2, &n));
  ASSERT_TRUE(circle);
  // The circle is stored as a semicircle of bulge 1 from (2, 0, 0) to (-2, 0, 0). The range up to
  // t 2 adds the complement and closes it.
  auto* a = static_cast<const ARC3*>(circle->geometry);
  EXPECT_TRUE(PtNear(a->p0, P(2, 0, 0), 1e-15));
  EXPECT_TRUE(PtNear(a->p1, P(-2, 0, 0), 1e-15));
  EXPECT_NEAR(arc3_bulge(a), 1, 1e-15);
  EXPECT_EQ(circle->start.t, 0);
  EXPECT_EQ(circle->start.piece, 0);
  EXPECT_EQ(circle->end.t, 2);
  EXPECT_EQ(circle->end.piece, 1);
  EXPECT_TRUE(BoxNear(circle->box, BOX3{-2, -2, 0, 2, 2, 0}, 1e-12));
  PT3 mid;
  cv3_eval(circle.get(), 0.5, &mid);
  EXPECT_TRUE(PtNear(mid, P(0, 2, 0), 1e-12));

  PT3 q0 = P(1, 0, 0), q1 = P(0, 1, 0);
  Curve quarter(cv3_new_arc_centre(&q0, &q1, &centre));
  ASSERT_TRUE(quarter);
  auto* qa = static_cast<const ARC3*>(quarter->geometry);
  // A quarter turn gives a bulge vector of length tan(pi/8) = 0.41421356.
  EXPECT_NEAR(pt3_length(&qa->bulge_vec), 0.41421356, 1e-8);
  EXPECT_GT(qa->bulge_vec.x, 0);  // away from the centre
  EXPECT_GT(qa->bulge_vec.y, 0);
  EXPECT_EQ(quarter->end.t, 1);
  EXPECT_EQ(quarter->end.piece, 0);
  EXPECT_TRUE(BoxNear(quarter->box, BOX3{0, 0, 0, 1, 1, 0}, 1e-12));
  PT3 far0 = P(-1, 0, 0);
  // With the centre on the chord the three points lie on one line, and no plane can be derived
  // from them.
  EXPECT_EQ(cv3_new_arc_centre(&q0, &far0, &centre), nullptr);  // centre on the chord
  EXPECT_EQ(cv3_new_circle(&centre, 1, &centre), nullptr);      // no normal

  PT3 on = P(0.5, 0, 0);
  // Three points on one line are not refused: the result is an arc with an exactly zero bulge
  // vector.
  Curve straight(cv3_new_arc_3pt(&q0, &on, &far0));
  ASSERT_TRUE(straight);
  EXPECT_TRUE(PtNear(static_cast<const ARC3*>(straight->geometry)->bulge_vec, P(0, 0, 0), 0));

  PT3 pts[] = {P(0, 0, 0), P(1, 0, 0), P(1, 2, 0), P(1, 2, -1)};
  Curve poly(cv3_new_polycurve_pts(pts, 4));
  ASSERT_TRUE(poly);
  EXPECT_EQ(poly->end.t, 3);
  EXPECT_EQ(poly->end.piece, 2);
  EXPECT_TRUE(BoxNear(poly->box, BOX3{0, 0, -1, 1, 2, 0}, 0));
  EXPECT_DOUBLE_EQ(cv3_length(poly.get()), 4);

  // The second argument is the vertex count; a count above the capacity of 5 or below zero is
  // refused, as is an empty list of points.
  EXPECT_EQ(cv3_new_polycurve(5, 6), nullptr);
  EXPECT_EQ(cv3_new_polycurve(5, -1), nullptr);
  EXPECT_EQ(cv3_new_polycurve_pts(pts, 0), nullptr);
  Curve empty(cv3_new());
  EXPECT_EQ(empty->type, CRV3_EMPTY);
  EXPECT_EQ(empty->geometry, nullptr);
}

TEST(Curve3, AppendGrowsOnceByTenSpare) {
  PT3 p0 = P(0, 0, 0);
  Curve c(cv3_begin_polycurve(&p0));
  auto* pc = static_cast<POLYCURVE3*>(c->geometry);
  // A begun polycurve has one vertex and room for ten. With no segment yet, the end sits at t 0
  // and its piece, count - 2, is -1.
  EXPECT_EQ(pc->capacity, 10);
  EXPECT_EQ(c->end.t, 0);
  EXPECT_EQ(c->end.piece, -1);
  std::vector<int> caps;
  // The test goes on using pc after the array has grown, so appending must keep the POLYCURVE3
  // record in place and may only replace its vertices.
  for (int i = 1; i <= 11; ++i) {
    PT3 p = P(i, i % 2, -i);
    ASSERT_EQ(cv3_append_pt(c.get(), &p), 1);
    caps.push_back(pc->capacity);
  }
  // After append i there are i + 1 vertices. The first nine fit in 10 places; the tenth brings the
  // eleventh vertex, and the capacity becomes 11 + 10 = 21, which also serves the last append.
  std::vector<int> want(9, 10);
  want.insert(want.end(), {21, 21});
  EXPECT_EQ(caps, want);
  EXPECT_EQ(pc->count, 12);
  EXPECT_EQ(c->end.t, 11);
  EXPECT_EQ(c->end.piece, 10);
  EXPECT_TRUE(BoxNear(c->box, BOX3{0, 0, -11, 11, 1, 0}, 0));
  // The box extended point by point must equal one computed afresh, with tolerance 0.
  BOX3 fresh;
  pc3_box(pc, c->start.t, c->end.t, &fresh);
  EXPECT_TRUE(BoxNear(c->box, fresh, 0));

  // A polycurve made without vertices takes its first one as a begun polycurve has it.
  Curve bare(cv3_new_polycurve(0, 0));
  ASSERT_TRUE(bare);
  // Without vertices the end is count - 1 = -1. The first append moves it to 0 and has to start
  // the box from that point rather than extend an old one; the capacity becomes 1 + 10 = 11.
  EXPECT_EQ(bare->end.t, -1);
  PT3 q = P(-3, 4, 5);
  ASSERT_EQ(cv3_append_pt(bare.get(), &q), 1);
  EXPECT_EQ(bare->end.t, 0);
  EXPECT_EQ(bare->end.piece, -1);
  EXPECT_TRUE(BoxNear(bare->box, BOX3{-3, 4, 5, -3, 4, 5}, 0));
  EXPECT_EQ(static_cast<POLYCURVE3*>(bare->geometry)->capacity, 11);

  PT3 a = P(0, 0, 0), b = P(1, 0, 0);
  Curve line(cv3_new_line(&a, &b));
  // A line has no vertex list to extend, so appending to it returns 0.
  EXPECT_EQ(cv3_append_pt(line.get(), &b), 0);
}

// Copies are deep and carry every block; an empty header copies nothing.
TEST(Curve3, CopiesAreDeepIncludingBlocks) {
  // The turning segment starts at the vertex shared by header and block, so both copies of that
  // vertex carry the same bulge vector.
  PT3 w = z_bulge(P(2, 0, 0), P(3, 1, 0), GEO_PI / 2);
  Curve c = make_blocked({{P(0, 0, 0), P(0, 0, 0)}, {P(1, 0, 0), P(0, 0, 0)}, {P(2, 0, 0), w}},
                         {{P(2, 0, 0), w}, {P(3, 1, 0), P(0, 0, 0)}});
  Curve d(cv3_dup(c.get()));
  ASSERT_TRUE(d);
  auto* src = static_cast<POLYCURVE3*>(c->geometry);
  auto* dst = static_cast<POLYCURVE3*>(d->geometry);
  ASSERT_NE(src, dst);
  EXPECT_EQ(pc3_vertex_count(dst), 4);
  ASSERT_EQ(dml_count(dst->blocks), 1);
  auto* db = static_cast<PC_BLOCK3*>(dml_first_record(dst->blocks));
  EXPECT_NE(db, dml_first_record(src->blocks));
  EXPECT_EQ(db->capacity, 2);
  // Writing to the header and the block of the copy exposes shared storage in either: the source
  // must keep x = 0 and still end at (3, 1, 0).
  dst->vertices[0].pt.x = 99;
  db->vertices[1].pt.y = 99;
  EXPECT_EQ(src->vertices[0].pt.x, 0);
  PT3 end;
  cv3_end_pt(c.get(), &end);
  EXPECT_TRUE(PtNear(end, P(3, 1, 0), 1e-12));
  EXPECT_TRUE(BoxNear(d->box, c->box, 0));

  // The header of a sub-range that lies wholly in the block is empty.
  Curve tail(cv3_new());
  tail->type = CRV_POLYCURVE;
  // The range 2.25 to 3 lies in the last segment, whose vertices are in the block. The header
  // therefore ends up with count 0, a state that copying, counting and reading the start must all
  // cope with.
  tail->geometry = pc3_sub(src, 2.25, 3);
  ASSERT_TRUE(tail->geometry);
  auto* tp = static_cast<POLYCURVE3*>(tail->geometry);
  EXPECT_EQ(tp->count, 0);
  Curve tail2(cv3_dup(tail.get()));
  ASSERT_TRUE(tail2);
  auto* tp2 = static_cast<POLYCURVE3*>(tail2->geometry);
  EXPECT_EQ(tp2->count, 0);
  EXPECT_EQ(tp2->capacity, tp->capacity);
  EXPECT_EQ(pc3_vertex_count(tp2), 2);
  PT3 first;
  ASSERT_EQ(pc3_start_pt(tp2, &first), 1);
  PT3 want;
  cv3_eval(c.get(), 2.25, &want);
  EXPECT_TRUE(PtNear(first, want, 1e-12));
  // With an empty header the first point of the curve is the first vertex of the block, so that is
  // where the write must land.
  pc3_set_first_pt(tp2, &end);
  EXPECT_TRUE(PtNear(static_cast<PC_BLOCK3*>(dml_first_record(tp2->blocks))->vertices[0].pt, end, 0));

  PT3 p0 = P(1, 1, 1), p1 = P(2, 2, 2), bw = P(0, 0, 0.3);
  Curve arc(cv3_new_arc_bulge(&p0, &p1, &bw));
  // The flag is set by hand on an ordinary arc, so a copy that rebuilt the arc from its points
  // would lose it.
  static_cast<ARC3*>(arc->geometry)->point_circle = 1;
  Curve arc2(cv3_dup(arc.get()));
  EXPECT_NE(arc2->geometry, arc->geometry);
  EXPECT_EQ(static_cast<ARC3*>(arc2->geometry)->point_circle, 1);
  Curve e(cv3_dup(Curve(cv3_new()).get()));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->type, CRV3_EMPTY);
}

// A hosted curve is the same curve in its owner's block: the line or arc record moves with
// it, other geometry stays where it was; cv3_free then leaves the record to the owner.
// Refused, the curve untouched: a curve hosted already, a head that misaligns the curve,
// no memory.
TEST(Curve3, HostedCurvesMoveIntoTheirOwnersBlock) {
  // The head is a multiple of 8, which keeps the curve behind it aligned; kHead - 4 = 52 serves
  // below as the misaligned case.
  constexpr size_t kHead = 56;
  const PT3 a = P(1, 2, 3), b = P(4, 6, 3), bulge = P(0, 0, 0.4);
  const PT3 pts[3] = {a, b, P(7, 2, 0)};
  // make is a plain function pointer, so the lambdas cannot capture and receive every input as an
  // argument. record_moves tells whether the geometry is expected directly behind the curve in the
  // new block.
  struct Case {
    const char* name;
    CURVE3* (*make)(const PT3& a, const PT3& b, const PT3& bulge, const PT3* pts);
    bool record_moves;
  };
  const Case cases[] = {
      {"line", [](const PT3& a, const PT3& b, const PT3&, const PT3*) { return cv3_new_line(&a, &b); }, true},
      {"arc", [](const PT3& a, const PT3& b, const PT3& w, const PT3*) { return cv3_new_arc_bulge(&a, &b, &w); },
       true},
      {"polycurve", [](const PT3&, const PT3&, const PT3&, const PT3* p) { return cv3_new_polycurve_pts(p, 3); },
       false},
      {"line given a polycurve", [](const PT3& a, const PT3& b, const PT3&, const PT3* p) {
         CURVE3* c = cv3_new_line(&a, &b);
         CURVE3* pc = cv3_new_polycurve_pts(p, 3);
         cv3_copy(pc, c);  // the line record is left in the block, unused
         cv3_free(pc);
         return c;
       }, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CURVE3* c = k.make(a, b, bulge, pts);
    // The copy and the geometry address are taken before hosting, because c must not be used or
    // freed once cv3_host has succeeded.
    Curve want(cv3_dup(c));
    const void* geometry = c->geometry;
    void* block = cv3_host(c, kHead);
    ASSERT_NE(block, nullptr);
    CURVE3* h = cv3_hosted(block, kHead);
    // The owner's part of the block must arrive zeroed.
    EXPECT_EQ(std::vector<unsigned char>(static_cast<unsigned char*>(block),
                                         static_cast<unsigned char*>(block) + kHead),
              std::vector<unsigned char>(kHead, 0));
    EXPECT_TRUE(h->in_block & CV3_HOSTED);
    EXPECT_EQ(h->type, want->type);
    EXPECT_TRUE(BoxNear(h->box, want->box, 0));
    if (k.record_moves)
      EXPECT_EQ(h->geometry, reinterpret_cast<unsigned char*>(h) + sizeof(CURVE3));
    else
      EXPECT_EQ(h->geometry, geometry);
    // The tolerance is 0: hosting moves the curve without recomputing it, so evaluation must give
    // identical points.
    for (double t : {h->start.t, (h->start.t + h->end.t) / 2, h->end.t}) {
      PT3 p, q;
      cv3_eval(h, t, &p);
      cv3_eval(want.get(), t, &q);
      EXPECT_TRUE(PtNear(p, q, 0)) << t;
    }
    EXPECT_EQ(cv3_host(h, kHead), nullptr);
    EXPECT_EQ(cv3_host(want.get(), kHead - 4), nullptr);
    // A countdown of 0 makes the next allocation fail, and -1 switches that off again. It must be
    // reset before the next case allocates.
    g_geo_alloc_fail_countdown = 0;
    EXPECT_EQ(cv3_host(want.get(), kHead), nullptr);
    g_geo_alloc_fail_countdown = -1;
    EXPECT_EQ(want->in_block & CV3_HOSTED, 0);
    // The order matters: h lies inside block, so its geometry has to be released before the block
    // goes.
    cv3_free(h);  // the geometry; the block is the owner's
    geo_free(block);
  }
}

TEST(Curve3, BoxRulesFollowTheRange) {
  PT3 p0 = P(1, 0, 0), p1 = P(-1, 0, 0), w = P(0, 1, 0);
  // The bulge vector of length 1 points to +y, which makes this the upper semicircle with y from 0
  // to 1.
  Curve arc(cv3_new_arc_bulge(&p0, &p1, &w));
  EXPECT_TRUE(BoxNear(arc->box, BOX3{-1, 0, 0, 1, 1, 0}, 1e-12));
  arc->start.t = 0.4;  // still the box of the arc record over [0, 1]
  cv3_update_box(arc.get());
  EXPECT_TRUE(BoxNear(arc->box, BOX3{-1, 0, 0, 1, 1, 0}, 1e-12));
  arc->end.t = 1.5;  // into the complement: the whole circle
  cv3_update_box(arc.get());
  EXPECT_TRUE(BoxNear(arc->box, BOX3{-1, -1, 0, 1, 1, 0}, 1e-12));

  PT3 a = P(0, 0, 0), b = P(4, -2, 2);
  Curve line(cv3_new_line(&a, &b));
  // Unlike the arc, a line gets the box of its trimmed part: t 0.25 is (1, -0.5, 0.5) and t 0.5 is
  // (2, -1, 1).
  line->start.t = 0.25;
  line->end.t = 0.5;
  cv3_update_box(line.get());
  EXPECT_TRUE(BoxNear(line->box, BOX3{1, -1, 0.5, 2, -0.5, 1}, 1e-15));
}

TEST(Curve3, Box3Operations) {
  BOX3 box;
  PT3 p = P(1, 1, 1);
  box3_from_pt(&box, &p);
  PT3 q[] = {P(0, 2, 1), P(3, -1, 0.5), P(2, 0, 4)};
  for (const auto& x : q) box3_extend(&box, &x);
  EXPECT_TRUE(BoxNear(box, BOX3{0, -1, 0.5, 3, 2, 4}, 0));
  BOX3 other = {-5, 0, 0, -4, 1, 9}, u = box;
  box3_union(&u, &other);
  EXPECT_TRUE(BoxNear(u, BOX3{-5, -1, 0, 3, 2, 9}, 0));
  // The size is the sum of the three extents: x from 0 to 3, y from -1 to 2 and z from 0.5 to 4
  // give 9.5. A null box counts as 0.
  EXPECT_DOUBLE_EQ(box3_l1_size(&box), 3 + 3 + 3.5);
  EXPECT_EQ(box3_l1_size(nullptr), 0);
  PT3 lo = P(-1, -2, -3);
  BOX3* heap = box3_new(&lo, nullptr);
  ASSERT_TRUE(heap);
  EXPECT_EQ(heap->xmin, -1);
  EXPECT_EQ(heap->zmin, -3);
  geo_free(heap);
  BOX3 copy;
  box3_copy(&box, &copy);
  EXPECT_TRUE(BoxNear(copy, box, 0));

  PT3 centre = P(1, 2, 3), n = P(0, 1, 0);
  // A circle facing along y has no extent in y, so the box is flat at y = 2 and reaches 2 from the
  // centre in x and z.
  ASSERT_EQ(box3_circle(&box, &centre, 2, &n), 1);
  EXPECT_TRUE(BoxNear(box, BOX3{-1, 2, 1, 3, 2, 5}, 1e-12));
}

// A plane given by an origin and two axes. In the frames below u and v are perpendicular and
// equally long, but not always unit vectors, and u x v decides which turning sense counts as
// counter-clockwise.
struct Frame {
  const char* name;
  PT3 origin, u, v;
};

Frame frames[] = {
    {"xy", P(0, 0, 0), P(1, 0, 0), P(0, 1, 0)},
    {"xy_mirrored", P(0, 0, 5), P(1, 0, 0), P(0, -1, 0)},
    {"tilted", P(1, -2, 0.5), P(0.6, 0, -0.8), P(0, 1, 0)},
    {"scaled_by_2", P(3, 3, 3), P(0, 0, 2), P(2, 0, 0)},
};

std::vector<Curve2> curves2() {
  std::vector<Curve2> out;
  PT2 a = {0, 0}, b = {3, 1}, c = {1, -1};
  out.emplace_back(cv2_new_line(&a, &b));
  out.emplace_back(cv2_new_arc_bulge(&a, &b, 0.4));   // counter-clockwise
  out.emplace_back(cv2_new_arc_bulge(&b, &c, -1.7));  // clockwise, major
  out.emplace_back(cv2_new_circle(&c, 1.5));
  Curve2 trimmed(cv2_new_arc_bulge(&a, &c, 0.9));
  // This range crosses t = 1, so the conversions must also carry a stretch of the complement.
  trimmed->start = {0.25, 0};
  trimmed->end = {1.5, 1};
  cv2_update_box(trimmed.get());
  out.push_back(std::move(trimmed));
  // Polycurve: straight, counter-clockwise, clockwise, with a continuation block.
  POLYCURVE2* pc = pc2_new(3, 3);
  // Header and block share the vertex (3, 2), which leaves four vertices and a full range of 0 to
  // 3. The range set below cuts into the first and the last segment.
  pc->vertices[0] = {0, 0, 0};
  pc->vertices[1] = {2, 0, 0.5};
  pc->vertices[2] = {3, 2, 0};
  PC_BLOCK* blk = pc2_block_alloc(nullptr, 2);
  blk->count = 2;
  blk->vertices[0] = {3, 2, -0.3};
  blk->vertices[1] = {1, 3, 0};
  pc->blocks = dml_create();
  dml_append(pc->blocks, blk);
  CURVE2* pcv = cv2_new();
  pcv->type = CRV_POLYCURVE;
  pcv->geometry = pc;
  pcv->start = {0.5, 0};
  pcv->end = {2.75, 2};
  cv2_update_box(pcv);
  out.emplace_back(pcv);
  return out;
}

void expect_same_2d(const CURVE2* a, const CURVE2* b) {
  // A type mismatch ends only this helper, not the calling test. Ranges must match exactly, with
  // tolerance 0, while points and the two box sides checked may differ by 1e-9.
  ASSERT_EQ(a->type, b->type);
  EXPECT_NEAR(a->start.t, b->start.t, 0);
  EXPECT_EQ(a->start.piece, b->start.piece);
  EXPECT_NEAR(a->end.t, b->end.t, 0);
  EXPECT_EQ(a->end.piece, b->end.piece);
  for (int i = 0; i <= 8; ++i) {
    CURVE_PARM t = {a->start.t + (a->end.t - a->start.t) * i / 8, 0};
    PT2 pa, pb;
    cv2_eval(a, &t, &pa);
    cv2_eval(b, &t, &pb);
    EXPECT_NEAR(pa.x, pb.x, 1e-9) << t.t;
    EXPECT_NEAR(pa.y, pb.y, 1e-9) << t.t;
  }
  EXPECT_NEAR(a->box.xmin, b->box.xmin, 1e-9);
  EXPECT_NEAR(a->box.ymax, b->box.ymax, 1e-9);
}

// A 2D curve placed on a plane evaluates to the placed 2D points, keeps its range, and
// taken back into the plane is unchanged; the same holds from 3D through 2D.
TEST(Curve3, PlaneRoundTripsKeepTheCurve) {
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.name);
    for (const Curve2& c2 : curves2()) {
      ASSERT_TRUE(c2);
      SCOPED_TRACE(c2->type);
      Curve c3(cv2_to_cv3(c2.get(), &f.origin, &f.u, &f.v));
      ASSERT_TRUE(c3);
      EXPECT_EQ(c3->type, c2->type);
      EXPECT_EQ(c3->start.piece, c2->start.piece);
      EXPECT_EQ(c3->end.piece, c2->end.piece);
      for (int i = 0; i <= 8; ++i) {
        CURVE_PARM t = {c2->start.t + (c2->end.t - c2->start.t) * i / 8, 0};
        PT2 q;
        PT3 want, got;
        cv2_eval(c2.get(), &t, &q);
        // The expected point is built independently of the curve conversion, by placing the
        // evaluated 2D point on the frame.
        pt3_from_plane_coords(&q, &f.origin, &f.u, &f.v, &want);
        ASSERT_EQ(cv3_eval(c3.get(), t.t, &got), 1);
        EXPECT_TRUE(PtNear(got, want, 1e-9)) << t.t;
        EXPECT_GE(got.x, c3->box.xmin - 1e-9);
        EXPECT_LE(got.x, c3->box.xmax + 1e-9);
        EXPECT_GE(got.z, c3->box.zmin - 1e-9);
        EXPECT_LE(got.z, c3->box.zmax + 1e-9);
      }
      // The plane coordinates are not normalised: scaled axes scale the 2D curve back.
      double s2 = pt3_dot(&f.u, &f.u);
      Curve2 back(cv3_to_cv2(c3.get(), &f.origin, &f.u, &f.v));
      ASSERT_TRUE(back);
      if (s2 == 1) expect_same_2d(c2.get(), back.get());
      Curve again(cv2_to_cv3(back.get(), &f.origin, &f.u, &f.v));
      ASSERT_TRUE(again);
      if (s2 == 1) {
        for (int i = 0; i <= 8; ++i) {
          double t = c3->start.t + (c3->end.t - c3->start.t) * i / 8;
          PT3 p, q;
          cv3_eval(c3.get(), t, &p);
          cv3_eval(again.get(), t, &q);
          EXPECT_TRUE(PtNear(p, q, 1e-9)) << t;
        }
      }
    }
  }
}

TEST(Curve3, PlaneConversionSignsAndRefusals) {
  // The arc turns clockwise about +z: its normal is (0, 0, -1).
  PT3 p0 = P(1, 0, 0), p1 = P(0, 1, 0), w = P(-0.3, -0.3, 0);
  // The chord runs from (1, 0, 0) to (0, 1, 0) and the bulge vector points to its left, towards
  // the origin, which means a clockwise turn seen from +z.
  Curve arc(cv3_new_arc_bulge(&p0, &p1, &w));
  PT3 n;
  ASSERT_EQ(cv3_arc_normal(arc.get(), &n), 1);
  EXPECT_TRUE(PtNear(n, P(0, 0, -1), 1e-12));
  PT3 o = P(0, 0, 0), x = P(1, 0, 0), y = P(0, 1, 0), my = P(0, -1, 0), y2 = P(0, 2, 0);
  Curve2 a(cv3_to_cv2(arc.get(), &o, &x, &y));
  ASSERT_TRUE(a);
  double bulge = static_cast<const ARC2*>(a->geometry)->bulge;
  // The 2D sign follows the normal of the frame: x and y face +z, against the arc's normal, and
  // give a negative bulge. Flipping y turns the frame to -z, and the same arc becomes positive
  // below.
  EXPECT_LT(bulge, 0);
  EXPECT_NEAR(std::fabs(bulge), pt3_length(&w), 1e-15);
  Curve2 b(cv3_to_cv2(arc.get(), &o, &x, &my));
  ASSERT_TRUE(b);
  EXPECT_GT(static_cast<const ARC2*>(b->geometry)->bulge, 0);

  // Axes of different lengths: lines convert with the raw dot products, arcs and polycurves
  // do not convert.
  PT3 l1 = P(1, 1, 7);
  Curve line(cv3_new_line(&o, &l1));
  // The dot product of (1, 1, 7) with (0, 2, 0) is 2. The height of 7 above the plane is dropped
  // without refusal.
  Curve2 l(cv3_to_cv2(line.get(), &o, &x, &y2));
  ASSERT_TRUE(l);
  EXPECT_DOUBLE_EQ(static_cast<const LINE2*>(l->geometry)->p1.y, 2);
  EXPECT_EQ(cv3_to_cv2(arc.get(), &o, &x, &y2), nullptr);
  PT3 pts[] = {P(0, 0, 0), P(1, 0, 0), P(1, 1, 0)};
  Curve poly(cv3_new_polycurve_pts(pts, 3));
  EXPECT_EQ(cv3_to_cv2(poly.get(), &o, &x, &y2), nullptr);
  Curve2 pc2(cv3_to_cv2(poly.get(), &o, &x, &y));
  ASSERT_TRUE(pc2);
  // The refusal of unequal axes holds in the other direction too, for the polycurve and the arc,
  // since circular pieces would be stretched into ellipses.
  EXPECT_EQ(cv2_to_cv3(pc2.get(), &o, &x, &y2), nullptr);
  Curve2 a2(cv3_to_cv2(arc.get(), &o, &x, &y));
  EXPECT_EQ(cv2_to_cv3(a2.get(), &o, &x, &y2), nullptr);
  EXPECT_EQ(cv3_to_cv2(Curve(cv3_new()).get(), &o, &x, &y), nullptr);

  // The point-circle flag travels both ways.
  PT2 c = {2, 3};
  Curve2 dot(cv2_new_circle(&c, 0.0));
  ASSERT_TRUE(dot);
  ASSERT_EQ(static_cast<const ARC2*>(dot->geometry)->point_circle, 1);
  Curve d3(cv2_to_cv3(dot.get(), &o, &x, &y));
  ASSERT_TRUE(d3);
  EXPECT_EQ(static_cast<const ARC3*>(d3->geometry)->point_circle, 1);
  PT3 at;
  // A point circle gives its centre at t 0.7 as well, here (2, 3) placed at z 0.
  cv3_eval(d3.get(), 0.7, &at);
  EXPECT_TRUE(PtNear(at, P(2, 3, 0), 1e-9));
  Curve2 d2(cv3_to_cv2(d3.get(), &o, &x, &y));
  EXPECT_EQ(static_cast<const ARC2*>(d2->geometry)->point_circle, 1);
}

}  // namespace
