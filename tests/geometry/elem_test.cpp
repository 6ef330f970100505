// Line and arc element operations: exploding, end points, rightmost points, ray crossings,
// area terms, size and shortness.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "geometry/elem.h"
#include "isect_fixtures.h"

using namespace isect_fx;

// Exploding works in place and keeps the order: the circle becomes 2 records, the polycurve 3, and
// the line stays as it is. That gives the count of 6 and the fixed indices used below.
TEST(Elem, ExplodeListSplitsPolycurvesAndCircles) {
  DML_LIST* l = dml_create();
  dml_append(l, circle(0, 0, 2).release());
  Curve pc = poly({{0, 0, 0}, {1, 0, 0.5}, {2, 1, 0}, {2, 3, 0}});
  // The range is written straight into the fields, so the box has to be recomputed afterwards. The
  // range 0.5 to 2.25 starts halfway along segment 0 and ends a quarter of the way along segment
  // 2, which explains the trimmed ends 0.5 and 0.25 below.
  pc->start = {0.5, 0};
  pc->end = {2.25, 2};
  cv2_update_box(pc.get());
  dml_append(l, pc.release());
  dml_append(l, line(5, 5, 6, 6).release());
  EXPECT_EQ(cv2_explode_list(l), 1);
  ASSERT_EQ(dml_count(l), 6);
  std::vector<CURVE2*> c;
  for (DML_NODE* n = dml_first(l); n; n = dml_next(n)) c.push_back(static_cast<CURVE2*>(dml_record(n)));
  // Two halves of the circle, each [0, 1], that together cover it.
  EXPECT_EQ(c[0]->type, CRV_ARC);
  EXPECT_DOUBLE_EQ(c[0]->end.t, 1);
  EXPECT_EQ(c[1]->type, CRV_ARC);
  PT2 a0 = at(c[0], 0), a1 = at(c[0], 1), b0 = at(c[1], 0), b1 = at(c[1], 1);
  EXPECT_NEAR(pt2_dist(&a1, &b0), 0, 1e-9);
  EXPECT_NEAR(pt2_dist(&b1, &a0), 0, 1e-9);
  EXPECT_NEAR(cv2_length(c[0]) + cv2_length(c[1]), 4 * GEO_PI, 1e-9);
  // The polycurve's covered segments, trimmed at its range.
  EXPECT_EQ(c[2]->type, CRV_LINE);
  EXPECT_DOUBLE_EQ(c[2]->start.t, 0.5);
  EXPECT_EQ(c[3]->type, CRV_ARC);
  EXPECT_EQ(c[4]->type, CRV_LINE);
  EXPECT_DOUBLE_EQ(c[4]->end.t, 0.25);
  EXPECT_EQ(c[4]->end.piece, 1);
  EXPECT_EQ(c[5]->type, CRV_LINE);
  free_curves(l);

  DML_LIST* plain = dml_create();
  dml_append(plain, line(0, 0, 1, 1).release());
  dml_append(plain, arc(0, 0, 1, 0, 0.3).release());
  EXPECT_EQ(cv2_explode_list(plain), 0);
  EXPECT_EQ(dml_count(plain), 2);
  free_curves(plain);
}

TEST(Elem, MovingEndPoints) {
  Curve l = line(0, 0, 10, 0);
  cv2_set_start_t(l.get(), 0.2);
  PT2 p{1, 1};
  // Moving the start keeps its parameter at 0.2 and the far end in place, so the line itself is
  // refitted: p0 becomes (-1.25, 1.25), because p0 + 0.2 (p1 - p0) must be (1, 1). The box still
  // tops out at 1, as it covers the range and not the whole line.
  cv2_set_start_pt(l.get(), &p);
  PT2 s = at(l.get(), 0.2), e = at(l.get(), 1);
  EXPECT_NEAR(s.x, 1, 1e-12);
  EXPECT_NEAR(s.y, 1, 1e-12);
  EXPECT_NEAR(e.x, 10, 1e-12);
  EXPECT_NEAR(e.y, 0, 1e-12);
  EXPECT_NEAR(l->box.ymax, 1, 1e-12);

  // Refitting an arc of the same bulge to another arc's points at 0.2 and 0.9 reproduces it.
  Curve a = arc(0, 0, 4, 1, 0.6), b = arc(-1, 2, 3, -2, 0.6);
  cv2_set_start_t(a.get(), 0.2);
  cv2_set_end_t(a.get(), 0.9);
  PT2 P = at(b.get(), 0.2), Q = at(b.get(), 0.9);
  cv2_set_start_pt(a.get(), &P);
  cv2_set_end_pt(a.get(), &Q);
  const ARC2* g = static_cast<const ARC2*>(a->geometry);
  EXPECT_NEAR(g->p0.x, -1, 1e-9);
  EXPECT_NEAR(g->p0.y, 2, 1e-9);
  EXPECT_NEAR(g->p1.x, 3, 1e-9);
  EXPECT_NEAR(g->p1.y, -2, 1e-9);
  EXPECT_DOUBLE_EQ(g->bulge, 0.6);
}

TEST(Elem, Rightmost) {
  // x goes in as the best value so far and is raised only if the curve reaches further right; r is
  // the expected return. In the second row the line stops at x = 3, short of the 4 passed in, so
  // the result is 0 and x stays 4.
  struct Case {
    const char* name;
    Curve c;
    double x0;
    int r;
    double x, t;
  };
  std::vector<Case> cases;
  cases.push_back({"line", line(0, 0, 3, 1), -10, 1, 3, 1});
  cases.push_back({"line not further", line(0, 0, 3, 1), 4, 0, 4, 0});
  cases.push_back({"upper semicircle from left", arc(-1, 0, 1, 0, -1), -10, 1, 1, 1});
  cases.push_back({"arc through x max", arc_polar(0, 0, 2, -1, 2), -10, 1, 2, 0.5});
  cases.push_back({"circle", circle(1, 1, 2), -10, 1, 3, 0});
  Curve comp = circle(0, 0, 1);
  // The range [0.5, 2] leaves out t = 0, but the point (1, 0) is also the end of the circle's
  // parameter, so it must now be reported as t = 2.
  cv2_set_start_t(comp.get(), 0.5);
  cases.push_back({"range on both halves", std::move(comp), -10, 1, 1, 2});
  for (Case& c : cases) {
    double x = c.x0;
    CURVE_PARM p{-1, -1};
    EXPECT_EQ(cv2_rightmost(c.c.get(), &x, &p), c.r) << c.name;
    EXPECT_NEAR(x, c.x, 1e-9) << c.name;
    if (c.r) {
      EXPECT_NEAR(p.t, c.t, 1e-6) << c.name;
    }
  }
}

TEST(Elem, RayCrossings) {
  // The ray runs from p towards +x. A result of 1 is a crossing, -1 means that p lies on the line
  // and is given only when the last argument is 1, and -2 means that the ray runs through an end
  // point or along the line, as from (0, 1) through the end (1, 1).
  LINE2 v{{1, -1}, {1, 1}}, h{{1, 0}, {3, 0}};
  struct Case {
    const LINE2* l;
    PT2 p;
    int with_on, without_on;
  } lines[] = {
      {&v, {0, 0}, 1, 1},   {&v, {2, 0}, 0, 0},  {&v, {1, 0}, -1, 0},
      {&v, {0, 1}, -2, -2}, {&h, {0, 0}, -2, -2}, {&h, {2, 0}, -1, 0},
  };
  for (const Case& c : lines) {
    EXPECT_EQ(ln2_ray_crossings(c.l, 0, 1, &c.p, 1), c.with_on);
    EXPECT_EQ(ln2_ray_crossings(c.l, 0, 1, &c.p, 0), c.without_on);
  }
  // A ray that only touches the arc at its top counts 2, like one that enters and leaves a circle,
  // so for a closed curve an odd count still means inside.
  ARC2 upper{{1, 0}, 1, {-1, 0}, 0};
  PT2 p{0, 0.5}, top{0, 1}, left{-2, 1};
  EXPECT_EQ(arc2_ray_crossings(&upper, 0, 1, &p, 1), 1);
  EXPECT_EQ(arc2_ray_crossings(&upper, 0, 1, &top, 1), -1);
  EXPECT_EQ(arc2_ray_crossings(&upper, 0, 1, &left, 1), 2);
  // A full circle from inside: one crossing; from outside: none; on it: on.
  Curve c = circle(0, 0, 1);
  PT2 in{0.2, 0.3}, out{-3, 0.3}, on{0, -1};
  EXPECT_EQ(cv2_ray_crossings(c.get(), &in, 1, 0, 1), 1);
  EXPECT_EQ(cv2_ray_crossings(c.get(), &out, 1, 0, 1), 2);
  EXPECT_EQ(cv2_ray_crossings(c.get(), &on, 1, 0, 1), -1);
  // Any direction: a ray up from inside crosses once.
  EXPECT_EQ(cv2_ray_crossings(c.get(), &in, 0, 1, 1), 1);
  Curve seg = line(-1, 2, 1, 2);
  PT2 o{0, 0};
  EXPECT_EQ(cv2_ray_crossings(seg.get(), &o, 0, 1, 1), 1);
  EXPECT_EQ(cv2_ray_crossings(seg.get(), &o, 0, -1, 1), 0);
}

TEST(Elem, AreaTerms) {
  // A term is the signed area swept by the line from the reference to the element, and a null
  // reference acts as the origin. The quarter arc sweeps pi / 4, the line a triangle of 0.5.
  // Around a closed curve the reference cancels out, so the circle gives its own area from (10,
  // 7).
  Curve q = arc_polar(0, 0, 1, 0, GEO_HALF_PI), l = line(1, 0, 0, 1);
  EXPECT_NEAR(cv2_area_term(q.get(), nullptr), GEO_PI / 4, 1e-12);
  EXPECT_NEAR(cv2_area_term(l.get(), nullptr), 0.5, 1e-12);
  Curve c = circle(3, -2, 1.5);
  PT2 ref{10, 7};
  EXPECT_NEAR(cv2_area_term(c.get(), &ref), GEO_PI * 2.25, 1e-9);
  // A closed chain of lines and arcs of both senses (a part of a ring), from any reference;
  // reversing it negates the area.
  std::vector<Curve> ring;
  ring.push_back(arc_polar(0, 0, 2, 0, 2));
  ring.push_back(line(2 * std::cos(2), 2 * std::sin(2), std::cos(2), std::sin(2)));
  ring.push_back(arc_polar(0, 0, 1, 2, -2));
  ring.push_back(line(1, 0, 2, 0));
  double want = (4 - 1) * 2 / 2.0;
  for (PT2 r : {PT2{0, 0}, PT2{5, -3}}) {
    double sum = 0, rev = 0;
    for (auto& e : ring) {
      sum += cv2_area_term(e.get(), &r);
      Curve d(cv2_dup(e.get()));
      cv2_reverse(d.get());
      rev += cv2_area_term(d.get(), &r);
    }
    EXPECT_NEAR(sum, want, 1e-12);
    EXPECT_NEAR(rev, -want, 1e-12);
  }
  // A sub-range of a nearly flat arc against a fine polygon.
  Curve flat = arc(0, 0, 10, 0, 1e-4);
  // With bulge 1e-4 on a chord of 10 the radius is about 25000, so an area taken through centre
  // and radius would subtract nearly equal numbers.
  cv2_set_start_t(flat.get(), 0.1);
  cv2_set_end_t(flat.get(), 0.8);
  double poly_area = 0;
  for (int i = 0; i < 20000; ++i) {
    PT2 a = at(flat.get(), 0.1 + 0.7 * i / 20000), b = at(flat.get(), 0.1 + 0.7 * (i + 1) / 20000);
    poly_area += (a.x * b.y - a.y * b.x) / 2;
  }
  EXPECT_NEAR(cv2_area_term(flat.get(), nullptr), poly_area, 1e-9);
}

TEST(Elem, SizeAndShortness) {
  Curve l = line(0, 0, 3, 4);
  EXPECT_DOUBLE_EQ(cv2_size(l.get()), 5);
  EXPECT_EQ(cv2_is_short(l.get(), 5), 1);
  EXPECT_EQ(cv2_is_short(l.get(), 4.9), 0);
  Curve semi = arc(1, 0, -1, 0, 1);
  EXPECT_NEAR(cv2_size(semi.get()), 2, 1e-12);
  Curve cw = arc(0, 0, 1, 0, -0.3), ccw = arc(0, 0, 1, 0, 0.3);
  EXPECT_EQ(cv2_is_short(cw.get(), 2), 0);
  EXPECT_EQ(cv2_is_short(ccw.get(), 2), 0);
  Curve tiny = arc(0, 0, 1e-6, 0, 0.5);
  EXPECT_EQ(cv2_is_short(tiny.get(), 1e-5), 1);
  // cv2_is_short can change the curve: an arc of bulge 1.5e-5 is not short, but its bulge is 0
  // after the call. With 5e-6 the arc does count as short, its chord of 1 being below the limit of
  // 2.
  Curve flat = arc(0, 0, 1, 0, 1.5e-5);
  EXPECT_EQ(cv2_is_short(flat.get(), 2), 0);
  EXPECT_EQ(static_cast<const ARC2*>(flat->geometry)->bulge, 0);
  Curve flatter = arc(0, 0, 1, 0, 5e-6);
  EXPECT_EQ(cv2_is_short(flatter.get(), 2), 1);
  Curve pc = poly({{0, 0, 0}, {1, 0, 0}});
  EXPECT_EQ(cv2_size(pc.get()), -1);
}

TEST(Elem, ControlPolygonAndHorizontal) {
  Curve semi = arc(1, 0, -1, 0, 1);
  // The tangents at the two ends of a semicircle are parallel and never meet, so the polygon needs
  // two corners and 4 points in all. A quarter arc needs one corner, and a line yields no points.
  PT2 p[4];
  ASSERT_EQ(cv2_arc_control_points(semi.get(), 3, p), 4);
  PT2 want[4] = {{1, 0}, {1, 1}, {-1, 1}, {-1, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(p[i].x, want[i].x, 1e-12);
    EXPECT_NEAR(p[i].y, want[i].y, 1e-12);
  }
  Curve q = arc_polar(0, 0, 1, 0, GEO_HALF_PI);
  ASSERT_EQ(cv2_arc_control_points(q.get(), 3, p), 3);
  EXPECT_NEAR(p[1].x, 1, 1e-12);  // the tangent lines meet at (1, 1)
  EXPECT_NEAR(p[1].y, 1, 1e-12);
  Curve l = line(0, 0, 1, 0);
  EXPECT_EQ(cv2_arc_control_points(l.get(), 3, p), 0);
  EXPECT_EQ(cv2_is_horizontal_line(l.get()), 1);
  Curve s = line(0, 0, 1, 2e-5);
  EXPECT_EQ(cv2_is_horizontal_line(s.get()), 0);
}
