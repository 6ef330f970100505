// Non-finite and out-of-range inputs: parameters beyond the integer range, infinities, NaN,
// huge and non-finite bulges. Every function fails or clamps; none reports success with a
// non-finite result, and none converts such a value to an integer (the sanitizer lane
// reports that).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "geometry/arc2.h"
#include "geometry/curve2.h"
#include "geometry/curve3.h"
#include "geometry/cv3_ops.h"
#include "geometry/dml.h"
#include "geometry/elem.h"
#include "geometry/offset.h"
#include "geometry/pc2.h"
#include "tests/geometry/curve2_fixture.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kBadParms[] = {kNaN, kInf, -kInf, 3e9, -3e9, 1e300, -1e300};

bool finite(const PT2& p) { return std::isfinite(p.x) && std::isfinite(p.y); }
bool finite(const PT3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
bool finite(const BOX2& b) {
  return std::isfinite(b.xmin) && std::isfinite(b.ymin) && std::isfinite(b.xmax) &&
         std::isfinite(b.ymax);
}
bool finite(const BOX3& b) {
  return std::isfinite(b.xmin) && std::isfinite(b.ymin) && std::isfinite(b.zmin) &&
         std::isfinite(b.xmax) && std::isfinite(b.ymax) && std::isfinite(b.zmax);
}

struct Free2 {
  void operator()(CURVE2* c) const { cv2_free(c); }
};
struct Free3 {
  void operator()(CURVE3* c) const { cv3_free(c); }
};
using Curve2 = std::unique_ptr<CURVE2, Free2>;
using Curve3 = std::unique_ptr<CURVE3, Free3>;

// A line, a quarter and a clockwise arc.
Curve2 polycurve() {
  return Curve2(curve2_fixture::NewPolycurve({{0, 0, 0}, {3, 0, 0.5}, {3, 2, -1}, {5, 2, 0}}));
}

Curve2 arc() {
  const PT2 a{1, 0}, b{0, 1};
  return Curve2(cv2_new_arc_bulge(&a, &b, std::tan(GEO_PI / 8)));
}

Curve3 polycurve3() {
  Curve2 c = polycurve();
  const PT3 o{0, 0, 1}, u{1, 0, 0}, v{0, 1, 0};
  return Curve3(cv2_to_cv3(c.get(), &o, &u, &v));
}

TEST(NonFinite, ParametersOfPiecesAndPolycurves) {
  Curve2 pcv = polycurve(), a = arc();
  ASSERT_TRUE(pcv && a);
  const auto* pc = static_cast<const POLYCURVE2*>(pcv->geometry);
  const double full = pc2_length(pc, 0, 3);
  ASSERT_GT(full, 3);
  const PT2 q{2, 1};
  for (double t : kBadParms) {
    SCOPED_TRACE(t);
    for (CURVE2* c : {a.get(), pcv.get()}) {
      CURVE_PARM parm{t, 0};
      cv2_parm_piece(c, &parm);
      if (std::isnan(t)) {
        EXPECT_EQ(parm.piece, 0);
      }
      cv2_parm_trunc(&parm);
      PT2 p{0, 0};
      if (cv2_eval(c, &parm, &p)) {
        EXPECT_TRUE(finite(p));
      }
    }
    // Lengths and boxes clamp the range to the curve.
    for (auto [lo, hi] : {std::pair{0.0, t}, std::pair{t, 3.0}, std::pair{t, t}}) {
      const double len = pc2_length(pc, lo, hi);
      EXPECT_TRUE(std::isfinite(len));
      EXPECT_LE(std::fabs(len), full + 1e-9);
      BOX2 box{};
      if (pc2_box(pc, lo, hi, &box)) {
        EXPECT_TRUE(finite(box));
      }
      CURVE_PARM parm{};
      PT2 foot{};
      if (pc2_project(pc, lo, hi, &q, &parm, &foot)) {
        EXPECT_TRUE(finite(foot));
        EXPECT_TRUE(std::isfinite(parm.t));
      }
    }
    PT2 d[2] = {};
    EXPECT_EQ(pc2_eval_derivs(pc, t, 1, d), 0);
    EXPECT_TRUE(finite(d[0]) && finite(d[1]));
    EXPECT_TRUE(std::isfinite(pc2_curvature(pc, t)));
    double local = t;
    int seg = -1;
    PC_BLOCK head{pc->vertices, pc->count, pc->capacity};
    // Below the range it clamps to the start; NaN and beyond the range fail.
    EXPECT_EQ(pc2_parm_segment(&head, &local, &seg), t < 0 ? 1 : 0);
    EXPECT_TRUE(seg >= 0 && seg <= 2);
    EXPECT_TRUE(local >= 0 && local <= 1);
  }
}

TEST(NonFinite, ParametersOf3dCurves) {
  Curve3 c = polycurve3();
  ASSERT_TRUE(c);
  const auto* pc = static_cast<const POLYCURVE3*>(c->geometry);
  const PT3 eye{2, 1, 5}, dir{0, 0, -1};
  for (double t : kBadParms) {
    SCOPED_TRACE(t);
    PT3 d[2] = {};
    EXPECT_EQ(pc3_derivs(pc, t, 1, d), 0);
    EXPECT_TRUE(finite(d[0]) && finite(d[1]));  // clamped into the range, always written
    PT3 p{};
    if (cv3_eval(c.get(), t, &p)) {
      EXPECT_TRUE(finite(p));
    }
    for (auto [lo, hi] : {std::pair{0.0, t}, std::pair{t, 3.0}}) {
      EXPECT_TRUE(std::isfinite(pc3_length(pc, lo, hi)));
      BOX3 box{};
      if (pc3_box(pc, lo, hi, &box)) {
        EXPECT_TRUE(finite(box));
      }
      POLYCURVE3* sub = pc3_sub(pc, lo, hi);
      if (sub) {
        PT3 s{};
        if (pc3_start_pt(sub, &s)) {
          EXPECT_TRUE(finite(s));
        }
        pc3_free(sub);
      }
      double found = 0, parm = 0;
      if (pc3_pick(pc, lo, hi, &eye, &dir, 0.5, &parm, &found)) {
        EXPECT_TRUE(std::isfinite(parm));
        EXPECT_TRUE(std::isfinite(found));
      }
    }
    // Lines and arcs evaluate NaN and values far out of range without a non-finite result.
    const PT3 a{0, 0, 0}, b{1, 0, 0}, w{0, 0.5, 0};
    for (CURVE3* one : {cv3_new_line(&a, &b), cv3_new_arc_bulge(&a, &b, &w)}) {
      PT3 q{};
      if (cv3_eval(one, t, &q)) {
        EXPECT_TRUE(finite(q));
      }
      PT3 dd[2] = {};
      if (cv3_eval_derivs(one, t, 1, dd)) {
        EXPECT_TRUE(finite(dd[0]) && finite(dd[1]));
      }
      cv3_free(one);
    }
    CURVE3 ranged = *c;
    ranged.end.t = t;
    CURVE_PARM parm{};
    double found = 0;
    if (cv3_pick(&ranged, &eye, &dir, 0.5, &parm, &found)) {
      EXPECT_TRUE(std::isfinite(parm.t));
    }
  }
}

TEST(NonFinite, ArcProjectionWithBadBulges) {
  const PT2 p0{0, 0}, p1{2, 0};
  const PT2 qs[] = {{1, 1}, {1, -1}, {1, 0}, {5, 5}, {kNaN, 0}, {kInf, 1}};
  for (double b : {kNaN, kInf, -kInf, 1e200, -1e200, 1e154, 1e20}) {
    SCOPED_TRACE(b);
    ARC2 arc;
    arc2_set(&p0, &p1, b, &arc);
    for (const PT2& q : qs) {
      double t = 0;
      PT2 foot{};
      if (arc2_project(&arc, &q, &t, &foot)) {
        EXPECT_TRUE(std::isfinite(t));
        EXPECT_TRUE(finite(foot));
      }
      t = 0;
      if (arc2_project_ext(&arc, 0, 2, &q, &t, &foot)) {
        EXPECT_TRUE(std::isfinite(t));
        EXPECT_TRUE(finite(foot));
      }
    }
  }
  // Evaluation with bad bulges, and with bad parameters on a plain arc.
  for (double b : {kNaN, kInf, 1e200, 1e154}) {
    ARC2 arc;
    arc2_set(&p0, &p1, b, &arc);
    PT2 d[2] = {};
    if (arc2_eval_derivs(&arc, 0.25, 1, d)) {
      EXPECT_TRUE(finite(d[0]) && finite(d[1])) << b;
    }
    if (arc2_eval_derivs_ext(&arc, 1.25, 1, d)) {
      EXPECT_TRUE(finite(d[0]) && finite(d[1])) << b;
    }
  }
  for (double t : kBadParms) {
    ARC2 arc;
    arc2_set(&p0, &p1, 0.5, &arc);
    PT2 d[2] = {};
    if (arc2_eval_derivs(&arc, t, 1, d)) {
      EXPECT_TRUE(finite(d[0]) && finite(d[1])) << t;
    }
    if (arc2_eval_derivs_ext(&arc, t, 1, d)) {
      EXPECT_TRUE(finite(d[0]) && finite(d[1])) << t;
    }
  }
  // A plain arc and a bad query point.
  ARC2 arc;
  arc2_set(&p0, &p1, 0.5, &arc);
  for (const PT2& q : {PT2{kNaN, 1}, PT2{1, kInf}, PT2{1e300, 1e300}}) {
    double t = 0;
    PT2 foot{};
    if (arc2_project(&arc, &q, &t, &foot)) {
      EXPECT_TRUE(finite(foot) && std::isfinite(t));
    }
  }
}

TEST(NonFinite, OffsetsWithBadBulgesAndDistances) {
  const PT2 p0{0, 0}, p1{2, 0};
  auto check_list = [](DML_LIST* list, int rc) {
    for (DML_NODE* n = dml_first(list); n; n = dml_next(n)) {
      auto* c = static_cast<CURVE2*>(dml_record(n));
      if (rc) {
        EXPECT_TRUE(finite(c->box));
      }
    }
    dml_free_with(list, [](void* p) { cv2_free(static_cast<CURVE2*>(p)); });
  };
  for (double b : {1e154, -1e154, 1e200, kInf, kNaN}) {
    SCOPED_TRACE(b);
    Curve2 c(cv2_new_arc_bulge(&p0, &p1, b));
    if (c) {
      DML_LIST* list = dml_create();
      check_list(list, ofs_cv2_list(c.get(), 0.5, list));
    }
    // The same segment inside a polycurve.
    Curve2 pcv(curve2_fixture::NewPolycurve({{0, 0, b}, {2, 0, 0}, {2, 3, 0}}));
    DML_LIST* list = dml_create();
    check_list(list, ofs_cv2_list(pcv.get(), 0.5, list));
  }
  Curve2 good(cv2_new_arc_bulge(&p0, &p1, 0.5));
  for (double d : {kNaN, kInf, -kInf, 1e300}) {
    SCOPED_TRACE(d);
    DML_LIST* list = dml_create();
    check_list(list, ofs_cv2_list(good.get(), d, list));
  }
}

}  // namespace
