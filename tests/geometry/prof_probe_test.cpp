// Probes, ray hits, curves clipped by profiles and stretch extraction.
#include "geometry/prof_probe.h"

#include <gtest/gtest.h>

#include <cmath>

#include "prof_fixtures.h"

using namespace prof_fx;

namespace {

struct RayCase {
  const char* name;
  PT2 from;
  double angle;
  int found;
  PT2 hit;
  int elem;  // index of the element hit
};

}  // namespace

TEST(ProfProbe, RayHitTable) {
  PROFILE* sq = rect(0, 0, 2, 2);  // bottom, right, top, left
  auto e = elems(sq);
  RayCase cases[] = {
      {"inside toward +x", {1, 1}, 0, 1, {2, 1}, 1},
      {"through a vertex", {1, 1}, M_PI / 4, 1, {2, 2}, 2},
      {"from the boundary, crossing it", {0, 1}, 0, 1, {2, 1}, 1},
      {"from outside", {-1, 1}, 0, 1, {0, 1}, 3},
      {"away from it", {3, 1}, 0, 0, {0, 0}, 0},
      {"along the bottom edge", {-1, 0}, 0, 1, {0, 0}, 0},
  };
  for (const RayCase& c : cases) {
    PT2 hit{};
    PROF_POS pos{};
    int found = prof_ray_hit(sq, &c.from, c.angle, &hit, &pos);
    EXPECT_EQ(found, c.found) << c.name;
    if (!found || !c.found) continue;
    EXPECT_NEAR(hit.x, c.hit.x, 1e-9) << c.name;
    EXPECT_NEAR(hit.y, c.hit.y, 1e-9) << c.name;
    EXPECT_EQ(pos.element, e[c.elem]) << c.name;
    PT2 at;
    prof_elem_point(pos.element, &pos.parm, &at);
    EXPECT_NEAR(pt2_dist(&at, &hit), 0, 1e-9) << c.name;
  }
  REGION* r = region_of({sq, rect(0.5, 0.5, 1.5, 1.5)});
  PT2 from{0.25, 1}, hit;
  PROF_POS pos;
  ASSERT_EQ(reg_ray_hit(r, &from, 0, &hit, &pos), 1);
  EXPECT_NEAR(hit.x, 0.5, 1e-9);
  reg_free(r);
}

TEST(ProfProbe, ProbeKindsAndOverlaps) {
  PROFILE* sq = rect(0, 0, 2, 2);
  DML_LIST* hits = dml_create();
  PT2 a{-1, 0}, b{3, 0};
  CURVE2* along = cv2_new_line(&a, &b);
  // Running along the bottom edge: its two ends as overlap ends (plus the left and right
  // sides' junction hits, which land on the elements starting there).
  int n = prof_probe(along, sq, 1, 0, 1, hits);
  int overlaps = 0;
  for (DML_NODE* d = hits->first; d; d = d->next) {
    const PROBE_HIT* h = static_cast<PROBE_HIT*>(d->record);
    EXPECT_EQ(h->elem1, nullptr);
    if (h->isect->kind == ISECT_OVERLAP_END) ++overlaps;
  }
  EXPECT_EQ(n, dml_count(hits));
  EXPECT_GE(overlaps, 2);
  dml_free_with(hits, probe_hit_free_rec);
  cv2_free(along);

  // A crossing line: prof_isect_curve makes the element the first curve.
  PT2 c{1, -1}, d{1, 3};
  CURVE2* cross = cv2_new_line(&c, &d);
  hits = dml_create();
  EXPECT_EQ(prof_isect_curve(sq, cross, 0, hits), 2);
  EXPECT_NE(static_cast<PROBE_HIT*>(dml_first_record(hits))->elem1, nullptr);
  dml_free_with(hits, probe_hit_free_rec);

  // Clipping: the start moves to the last crossing, the end to the first.
  CURVE2* clip = cv2_dup(cross);
  prof_clip_curve_start(clip, sq);
  PT2 s;
  cv2_start_pt(clip, &s);
  EXPECT_NEAR(s.y, 2, 1e-9);
  cv2_free(clip);
  clip = cv2_dup(cross);
  prof_clip_curve_end(clip, sq);
  cv2_end_pt(clip, &s);
  EXPECT_NEAR(s.y, 0, 1e-9);
  cv2_free(clip);
  cv2_free(cross);
  prof_free(sq);
}

TEST(ProfProbe, ExtractStretches) {
  PROFILE* sq = rect(0, 0, 4, 4);
  auto e = elems(sq);
  const int mark = 0x100;
  struct Case {
    const char* name;
    int a, b;
    double ta, tb;
    int count;
    double length;
    int marked;  // bit set of marked elements
  } cases[] = {
      {"last to second", 3, 1, 0.5, 0.5, 3, 8, 1 << 0},
      {"within one element", 1, 1, 0.25, 0.75, 1, 2, 0},
      {"around the loop from one element", 2, 2, 0.75, 0.25, 5, 14, (1 << 0) | (1 << 1) | (1 << 3)},
      {"whole elements", 0, 1, 0, 1, 2, 8, (1 << 0) | (1 << 1)},
  };
  for (const Case& c : cases) {
    for (PROF_ELEM* x : e) x->flags = 0;
    DML_LIST* out = dml_create();
    CURVE_PARM ta{c.ta, 1}, tb{c.tb, 1};
    EXPECT_EQ(prof_extract(e[c.a], &ta, e[c.b], &tb, mark, out), 1) << c.name;
    EXPECT_EQ(dml_count(out), c.count) << c.name;
    double len = 0;
    for (DML_NODE* d = out->first; d; d = d->next)
      len += prof_elem_length(static_cast<PROF_ELEM*>(d->record), nullptr, nullptr);
    EXPECT_NEAR(len, c.length, 1e-9) << c.name;
    int marked = 0;
    for (int i = 0; i < 4; ++i)
      if (e[i]->flags & mark) marked |= 1 << i;
    EXPECT_EQ(marked, c.marked) << c.name;
    dml_free_with(out, prof_elem_free_rec);
  }
  // A marked element in the way is skipped and reported.
  for (PROF_ELEM* x : e) x->flags = 0;
  e[0]->flags = mark;
  DML_LIST* out = dml_create();
  CURVE_PARM ta{0.5, 1}, tb{0.5, 1};
  EXPECT_EQ(prof_extract(e[3], &ta, e[1], &tb, mark, out), 0);
  EXPECT_EQ(dml_count(out), 2);
  dml_free_with(out, prof_elem_free_rec);

  // One circle element: a stretch that wraps around it.
  PROFILE* one = prof_new(nullptr, nullptr);
  PT2 c{0, 0};
  PROF_ELEM* ring = prof_add_curve(one, cv2_new_circle(&c, 1), 1, JOIN_NONE, 1);
  out = dml_create();
  CURVE_PARM from{1.5, 1}, to{0.5, 0};
  EXPECT_EQ(prof_extract(ring, &from, ring, &to, mark, out), 1);
  EXPECT_EQ(dml_count(out), 2);
  EXPECT_TRUE(ring->flags & mark);
  dml_free_with(out, prof_elem_free_rec);
  prof_free(one);
  prof_free(sq);
}
