// Non-finite and out-of-range inputs: parameters beyond the integer range, infinities, NaN,
// huge and non-finite bulges. Every function fails or clamps; none reports success with a
// non-finite result, and none converts such a value to an integer (the sanitizer lane
// reports that).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "geometry/arc2.h"
#include "geometry/arc3.h"
#include "geometry/curve2.h"
#include "geometry/curve3.h"
#include "geometry/cv3_ops.h"
#include "geometry/dml.h"
#include "geometry/elem.h"
#include "geometry/elem_isect.h"
#include "geometry/isect.h"
#include "geometry/isect_kernel.h"
#include "geometry/join.h"
#include "geometry/offset.h"
#include "geometry/pc2.h"
#include "geometry/polyline3.h"
#include "geometry/solve.h"
#include "tests/geometry/curve2_fixture.h"

namespace {

// Drives 2D and 3D curve, arc, offset, intersection, solver, join and polyline routines with
// tables of NaN, infinities and huge doubles, changing few inputs at a time. A routine that may
// refuse is judged by its return value, and its outputs are checked only when it reports success;
// where clamping is required, the outputs are checked whatever the status. The small builders hand
// out curves held by owning pointers, while the list helpers both check and free what a routine
// appended. Since one test body runs many cases, scoped traces name the value in use when a check
// fails.
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// 3e9 is an ordinary double but exceeds INT32_MAX (2147483647), so converting it to a 32-bit int
// without a range check is undefined. It catches code that tests only for NaN and infinity.
const double kBadParms[] = {kNaN, kInf, -kInf, 3e9, -3e9, 1e300, -1e300};
// Coordinates, bulges and coefficients: non-finite, and huge enough that squares overflow.
const double kBadValues[] = {kNaN, kInf, -kInf, 1e154, -1e154, 1e300, -1e300};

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

// unique_ptr does not call its deleter for null, so a constructor's result can be wrapped at once,
// whether it succeeded or refused its input.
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
  // Each triple is x, y and the bulge of the segment that starts there, so four vertices give
  // three segments and a parameter range of 0 to 3. Bulge is the tangent of a quarter of the
  // sweep: 0.5 turns about 106 degrees counter-clockwise, and -1 is a clockwise half circle.
  return Curve2(curve2_fixture::NewPolycurve({{0, 0, 0}, {3, 0, 0.5}, {3, 2, -1}, {5, 2, 0}}));
}

Curve2 arc() {
  const PT2 a{1, 0}, b{0, 1};
  // A quarter turn is pi/2, and a quarter of that is pi/8, so the bulge is about 0.414. The result
  // is the unit circle's arc from (1, 0) to (0, 1).
  return Curve2(cv2_new_arc_bulge(&a, &b, std::tan(GEO_PI / 8)));
}

Curve3 polycurve3() {
  // The 2D curve is freed when this function returns, so the 3D curve must not depend on its
  // storage.
  Curve2 c = polycurve();
  const PT3 o{0, 0, 1}, u{1, 0, 0}, v{0, 1, 0};
  return Curve3(cv2_to_cv3(c.get(), &o, &u, &v));
}

TEST(NonFinite, ParametersOfPiecesAndPolycurves) {
  Curve2 pcv = polycurve(), a = arc();
  ASSERT_TRUE(pcv && a);
  const auto* pc = static_cast<const POLYCURVE2*>(pcv->geometry);
  // The whole length is the bound for the clamping checks below. The straight first segment alone
  // measures 3 and the two arcs bring the total to about 8.46, so a result of 3 or less would make
  // that bound meaningless.
  const double full = pc2_length(pc, 0, 3);
  ASSERT_GT(full, 3);
  const PT2 q{2, 1};
  for (double t : kBadParms) {
    SCOPED_TRACE(t);
    for (CURVE2* c : {a.get(), pcv.get()}) {
      CURVE_PARM parm{t, 0};
      cv2_parm_piece(c, &parm);
      // NaN has no integer part to take a piece from, so the piece must be 0 rather than the
      // result of a conversion.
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
      // A bad value can put the range in reverse, as with lo = 3e9 and hi = 3, so a negative
      // length is accepted and only its size is bounded. The 1e-9 allows for rounding when the
      // clamped range is the whole curve.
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
    // Every bad parameter must be reported as a failure, yet the point and first derivative must
    // still be finite. Both start at zero, so leaving them untouched also passes.
    EXPECT_EQ(pc2_eval_derivs(pc, t, 1, d), 0);
    EXPECT_TRUE(finite(d[0]) && finite(d[1]));
    // Curvature comes back without a status, so the value itself has to be finite for every
    // parameter, NaN included.
    EXPECT_TRUE(std::isfinite(pc2_curvature(pc, t)));
    double local = t;
    // Starting at -1 makes the range check below fail if the function returns without setting the
    // segment.
    int seg = -1;
    // The block header borrows the polycurve's vertex array instead of copying it, so it is valid
    // only while pcv lives and must not be freed.
    PC_BLOCK head{pc->vertices, pc->count, pc->capacity};
    // Below the range it clamps to the start; NaN and beyond the range fail.
    EXPECT_EQ(pc2_parm_segment(&head, &local, &seg), t < 0 ? 1 : 0);
    // These hold on failure too: a caller that ignores the status still gets a segment from 0 to 2
    // and a local parameter from 0 to 1. A NaN local would fail both comparisons.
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
      // The sub-curve may be null for a range that yields nothing; otherwise it is a separate
      // polycurve that this test has to free.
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
    // These are raw pointers freed at the end of each pass. The checks in between must stay
    // EXPECT_, because an ASSERT_ would return from the test and leak the curve.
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
    // A shallow copy: ranged shares its geometry pointer with c, so changing its end parameter
    // leaves c alone, and only c may free the geometry.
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
  // The sizes reach different limits: 1e20 squares to a finite 1e40, 1e154 squares to about 1e308,
  // where doubling overflows, and 1e200 overflows on squaring.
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
      // Cleared so that a parameter left by the previous projection cannot be taken for a result
      // of this one.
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
    // 1.25 lies outside the 0 to 1 span of the arc, which is the case the extended evaluation is
    // called for here.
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
  // The last point has finite coordinates, but their squares overflow, so a squared distance to it
  // becomes infinite.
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
  // Takes over the list and the status of the offset call that filled it. Curves are held to
  // finite boxes only on success, but the list is walked and freed either way, so output left by a
  // failed call does not leak.
  auto check_list = [](DML_LIST* list, int rc) {
    for (DML_NODE* n = dml_first(list); n; n = dml_next(n)) {
      auto* c = static_cast<CURVE2*>(dml_record(n));
      if (rc) {
        EXPECT_TRUE(finite(c->box));
      }
    }
    // Frees the nodes together with their curves. The lambda captures nothing, so it converts to
    // the plain function pointer expected here and restores the record's type.
    dml_free_with(list, [](void* p) { cv2_free(static_cast<CURVE2*>(p)); });
  };
  for (double b : {1e154, -1e154, 1e200, kInf, kNaN}) {
    SCOPED_TRACE(b);
    Curve2 c(cv2_new_arc_bulge(&p0, &p1, b));
    // The constructor may refuse the bulge outright, as it must for infinity and NaN, and then
    // there is nothing to offset on its own.
    if (c) {
      DML_LIST* list = dml_create();
      // The order in which the two arguments are evaluated does not matter: the list pointer stays
      // the same, and the offset call has finished filling the list before check_list starts to
      // read it.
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

// Every entry a kernel reports is finite, and there are no more than it has room for.
::testing::AssertionResult FiniteHits(int n, const double* t1, const double* t2,
                                      const PT2* pts) {
  // This must come before the loop: the callers' arrays have ISECT_MAX_HITS entries, so a larger
  // count would make the loop read past their end. A count of zero passes.
  if (n > ISECT_MAX_HITS) return ::testing::AssertionFailure() << n << " hits";
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(t1[i]) || !std::isfinite(t2[i]) || !finite(pts[i]))
      return ::testing::AssertionFailure() << "hit " << i << " of " << n << " not finite";
  return ::testing::AssertionSuccess();
}

// Frees the records and says whether all are finite.
bool FiniteRecords(DML_LIST* list) {
  // The result is accumulated instead of returned at the first bad record, because the list still
  // has to be freed. Callers must not use the list afterwards.
  bool ok = true;
  for (DML_NODE* n = dml_first(list); n; n = dml_next(n)) {
    const auto* r = static_cast<const CURVE_ISECT*>(dml_record(n));
    ok = ok && std::isfinite(r->x) && std::isfinite(r->y) && std::isfinite(r->parm1.t) &&
         std::isfinite(r->parm2.t);
  }
  dml_free_with(list, geo_free);
  return ok;
}

// A line, an arc and a second arc crossing both; slot k of the ten numbers
// (line x0 y0 x1 y1, arc x0 y0 x1 y1 bulge, second arc's bulge) takes the bad value.
struct KernelInput {
  LINE2 line;
  ARC2 arc, other;
};

KernelInput kernel_input(int k, double v) {
  // Ordinary values for the ten slots. Only slot k is replaced, so a failure points to a single
  // input: k = 8 changes the first arc's bulge and leaves the line and the second arc as they
  // were. The second arc's end points are fixed and have no slots.
  double x[10] = {-2, 0.5, 3, 0.5, 0, 0, 2, 0, 0.7, 0.5};
  x[k] = v;
  KernelInput in{};
  in.line = {{x[0], x[1]}, {x[2], x[3]}};
  const PT2 a0{x[4], x[5]}, a1{x[6], x[7]}, b0{1, -1}, b1{1, 2};
  arc2_set(&a0, &a1, x[8], &in.arc);
  arc2_set(&b0, &b1, x[9], &in.other);
  return in;
}

TEST(NonFinite, IntersectionKernels) {
  // One set of buffers serves every kernel call and is overwritten each time, so only the first n
  // entries of the latest call mean anything.
  double t1[ISECT_MAX_HITS], t2[ISECT_MAX_HITS];
  PT2 p[ISECT_MAX_HITS];
  int kinds[ISECT_MAX_HITS], near[ISECT_MAX_HITS];
  const LINE2 cross_line{{0, 2}, {2, -1}};
  for (double v : kBadValues) {
    for (int k = 0; k < 10; ++k) {
      SCOPED_TRACE(::testing::Message() << "slot " << k << " = " << v);
      KernelInput in = kernel_input(k, v);
      EXPECT_TRUE(FiniteHits(isect_line_line(&in.line, &cross_line, t1, t2, p, kinds, near), t1,
                             t2, p));
      EXPECT_TRUE(FiniteHits(isect_line_arc(&in.line, &in.arc, t1, t2, p, kinds, near), t1, t2, p));
      EXPECT_TRUE(FiniteHits(isect_arc_arc(&in.arc, &in.other, t1, t2, p, kinds, near), t1, t2, p));
      EXPECT_TRUE(FiniteHits(isect_bulge_bulge(&in.arc, &in.other, t1, t2, p, kinds), t1, t2, p));
      EXPECT_TRUE(FiniteHits(isect_bulge_line(&in.arc, &in.line, t1, t2, p, kinds), t1, t2, p));
      EXPECT_TRUE(FiniteHits(isect_line_line_range(&in.line, 0, 1, &cross_line, 0, 1, 0, t1, t2, p,
                                                   kinds),
                             t1, t2, p));
      EXPECT_TRUE(FiniteHits(isect_line_arc_range(&in.line, 0, 1, &in.arc, 0, 2, t1, t2, p, kinds),
                             t1, t2, p));
      EXPECT_TRUE(FiniteHits(isect_arc_arc_range(&in.arc, 0, 1, &in.other, 0, 1, 0, t1, t2, p,
                                                 kinds),
                             t1, t2, p));
    }
    // Ranges of the overlap analyses.
    SCOPED_TRACE(v);
    const LINE2 l{{0, 0}, {2, 0}};
    ARC2 a;
    const PT2 a0{0, 0}, a1{2, 0};
    arc2_set(&a0, &a1, 0.7, &a);
    for (auto [lo, hi] : {std::pair{0.0, v}, std::pair{v, 1.0}}) {
      // The same line is passed on both sides, so the two always coincide and only the range end v
      // is bad. The arc calls below do the same with one arc.
      EXPECT_TRUE(FiniteHits(isect_line_overlap(&l, lo, hi, &l, 0, 1, t1, t2, p, kinds), t1, t2,
                             p));
      EXPECT_TRUE(FiniteHits(isect_line_line_same(&l, lo, hi, &l, 0, 1, t1, t2, p, kinds), t1, t2,
                             p));
      EXPECT_TRUE(FiniteHits(isect_arc_arc_overlap(&a, lo, hi, &a, 0, 2, t1, t2, p, kinds), t1,
                             t2, p));
      EXPECT_TRUE(FiniteHits(isect_arc_arc_range(&a, lo, hi, &a, 0, 2, 0, t1, t2, p, kinds), t1,
                             t2, p));
    }
  }
}

TEST(NonFinite, CurveIntersectionsAndSegments) {
  const PT2 l0{-1, 0.5}, l1{4, 0.5};
  Curve2 line(cv2_new_line(&l0, &l1));
  ASSERT_TRUE(line);
  for (double v : kBadValues) {
    SCOPED_TRACE(v);
    // A polycurve whose middle vertex or bulge is bad, against a line, itself and a copy.
    for (int slot = 0; slot < 3; ++slot) {
      PC_VERTEX2 mid{2, 1, 0.3};
      (slot == 0 ? mid.x : slot == 1 ? mid.y : mid.bulge) = v;
      Curve2 pcv(curve2_fixture::NewPolycurve({{0, 0, 0.5}, mid, {3, -1, 0}, {0, 0, 0}}));
      Curve2 other = polycurve();
      // The list collects the records of all four calls, so a single check covers them and frees
      // them together.
      DML_LIST* list = dml_create();
      isect_curves(pcv.get(), line.get(), list);
      isect_curves(line.get(), pcv.get(), list);
      isect_curves(pcv.get(), other.get(), list);
      isect_curve_self(pcv.get(), list);
      EXPECT_TRUE(FiniteRecords(list));
    }
    // Ranges beyond the curves: pieces stay in range, segments and records finite.
    for (double t : kBadParms) {
      Curve2 pcv = polycurve(), arc_c = arc();
      // Only the range stored in the curve is changed; its vertices stay good. This separates bad
      // ranges from the bad geometry tested above.
      pcv->start.t = t;
      arc_c->end.t = t;
      DML_LIST* list = dml_create();
      isect_curves(pcv.get(), line.get(), list);
      isect_elem_curves(arc_c.get(), line.get(), 0, list);
      EXPECT_TRUE(FiniteRecords(list));
      for (int i = 0; i < 3; ++i) {
        // The segment may be null when the altered range leaves nothing of it. Otherwise it is a
        // new curve that the caller frees.
        CURVE2* s = cv2_segment(pcv.get(), i);
        if (s) {
          EXPECT_TRUE(finite(s->box));
          cv2_free(s);
        }
      }
      double sweep = 0;
      if (cv2_arc_sweep(arc_c.get(), &sweep)) {
        EXPECT_TRUE(std::isfinite(sweep));
      }
      double x = -1e300;
      CURVE_PARM parm{};
      if (cv2_rightmost(arc_c.get(), &x, &parm)) {
        EXPECT_TRUE(std::isfinite(x) && std::isfinite(parm.t));
      }
    }
  }
  // The piece index of a segment beyond the int range.
  Curve2 pcv = polycurve();
  // Adding the start piece 2 to the index INT32_MAX would overflow a 32-bit int, so the request
  // has to be turned down before such a sum is formed.
  pcv->start.piece = 2;
  pcv->end.piece = INT32_MAX;
  EXPECT_EQ(cv2_segment(pcv.get(), INT32_MAX), nullptr);
}

TEST(NonFinite, ConstructionsRefuseBadInput) {
  for (double v : kBadValues) {
    SCOPED_TRACE(v);
    const PT2 a{0, 0}, b{2, 0};
    // Huge finite values such as 1e300 are legitimate coordinates, so refusal is demanded only for
    // NaN and the infinities.
    if (!std::isfinite(v)) {
      const PT2 bad{v, 0};
      // Wrapping the result in its owner means that a curve built against expectation is reported
      // and still freed.
      EXPECT_FALSE(Curve2(cv2_new_line(&a, &bad)));
      EXPECT_FALSE(Curve2(cv2_new_arc_bulge(&bad, &b, 0.5)));
      EXPECT_FALSE(Curve2(cv2_new_arc_bulge(&a, &b, v)));
      const PT3 o{0, 0, 0}, p{v, 0, 0}, n{0, 0, 1};
      EXPECT_FALSE(Curve3(cv3_new_line(&o, &p)));
      EXPECT_FALSE(Curve3(cv3_new_arc_bulge(&o, &p, &n)));
      EXPECT_FALSE(Curve3(cv3_new_circle(&o, v, &n)));
      EXPECT_FALSE(Curve3(cv3_new_circle(&p, 1, &n)));
      const PT3 pts[2] = {o, p};
      EXPECT_FALSE(Curve3(cv3_new_polycurve_pts(pts, 2)));
    }
    // Sub-arcs and three-point arcs fail rather than hold a non-finite value.
    ARC2 arc, out;
    arc2_set(&a, &b, 0.5, &arc);
    for (auto [lo, hi] : {std::pair{0.0, v}, std::pair{v, 1.0}}) {
      if (arc2_sub(&arc, lo, hi, &out)) {
        EXPECT_TRUE(finite(out.p0) && finite(out.p1) && std::isfinite(out.bulge));
      }
    }
    // The middle point sits above the middle of a chord of length 2, so the bulge has the size of
    // v over the half chord 1. For v = 1e300 that is still finite, and success is allowed.
    const PT2 m{1, v};
    if (arc2_3pt(&a, &m, &b, &out)) {
      EXPECT_TRUE(std::isfinite(out.bulge));
    }
  }
}

TEST(NonFinite, Solvers) {
  // Rows of coefficients with one bad entry each; a root, when reported, is finite.
  const double good[6] = {1, -3, 2, 1, 2, 3};
  for (double v : kBadValues) {
    for (int k = 0; k < 6; ++k) {
      SCOPED_TRACE(::testing::Message() << "coefficient " << k << " = " << v);
      double c[6];
      std::copy(good, good + 6, c);
      // All solvers share the row but read different lengths of it, so for k = 2 and above the
      // linear solver simply sees its good coefficients again.
      c[k] = v;
      double r[2] = {};
      int flags[2];
      // The solver call is the argument, so it has already written r when the body runs. r has
      // room for two roots, which is the largest count that may be passed.
      auto finite_roots = [&](int n) {
        for (int i = 0; i < n; ++i)
          if (!std::isfinite(r[i])) return false;
        return true;
      };
      EXPECT_TRUE(finite_roots(poly_solve1(c[0], c[1], r, flags)));
      EXPECT_TRUE(finite_roots(poly_solve2(c[0], c[1], c[2], r, flags)));
      EXPECT_TRUE(finite_roots(poly_solve2_bernstein(c[0], c[1], c[2], r, flags)));
      EXPECT_TRUE(
          finite_roots(poly_ratio_stationary(c[0], c[1], c[2], c[3], c[4], c[5], r, flags)));
      double t = 0;
      if (poly_ratio_min(c[0], c[1], c[2], c[3], c[4], c[5], &t)) {
        EXPECT_TRUE(std::isfinite(t));
      }
    }
  }
  // Coefficients whose sum overflows keep their roots: x^2 - 3x + 2 scaled.
  double r[2];
  // Dividing by 5e307 gives 1, -3, 2 with roots 1 and 2. The magnitudes add up to 3e308, above the
  // largest double of about 1.8e308, so scaling by their plain sum would lose the roots.
  ASSERT_EQ(poly_solve2(5e307, -1.5e308, 1e308, r, nullptr), 2);
  EXPECT_NEAR(r[0], 1, 1e-9);
  EXPECT_NEAR(r[1], 2, 1e-9);
  // In power form the leading coefficient c0 - 2 c1 + c2 would be 4e308, which overflows. The
  // double root at 0.5 is expected once, not twice.
  ASSERT_EQ(poly_solve2_bernstein(1e308, -1e308, 1e308, r, nullptr), 1);  // (1 - 2t)^2
  EXPECT_NEAR(r[0], 0.5, 1e-9);
}

TEST(NonFinite, JoinsKeepElementsWhenTheResultIsNotFinite) {
  for (double v : {1e300, -1e300}) {
    SCOPED_TRACE(v);
    const PT2 a{0, 0}, b{2, 0.2}, c{0, 1}, d{v, -1};
    // Both curves must be created here, since 1e300 is finite; it is the join that may run into
    // overflow.
    Curve2 line(cv2_new_line(&a, &b)), arc_c(cv2_new_arc_bulge(&c, &d, 0.4));
    ASSERT_TRUE(line && arc_c);
    // Copies by value, taken before the join can move an end, so that a refused join can be
    // compared with the original geometry.
    const LINE2 before_line = *static_cast<LINE2*>(line->geometry);
    const ARC2 before_arc = *static_cast<ARC2*>(arc_c->geometry);
    if (cv2_join_ends(line.get(), 1, arc_c.get(), 1)) {
      EXPECT_TRUE(finite(line->box) && finite(arc_c->box));
    } else {
      const auto* l = static_cast<LINE2*>(line->geometry);
      const auto* g = static_cast<ARC2*>(arc_c->geometry);
      // Exact equality is intended: a failed join must leave the numbers as they were, not
      // recompute them to nearly the same values.
      EXPECT_TRUE(l->p1.x == before_line.p1.x && l->p1.y == before_line.p1.y);
      EXPECT_TRUE(g->p0.x == before_arc.p0.x && g->p1.x == before_arc.p1.x &&
                  g->bulge == before_arc.bulge);
    }
  }
}

TEST(NonFinite, ArcsAndPicksIn3d) {
  for (double v : kBadValues) {
    for (int k = 0; k < 9; ++k) {
      SCOPED_TRACE(::testing::Message() << "slot " << k << " = " << v);
      // Three slots each for the start point, the end point and w. Slot 7, for instance, replaces
      // the 0.6 in w.y and leaves both end points good.
      double x[9] = {0, 0, 0, 2, 0, 0, 0, 0.6, 0};
      x[k] = v;
      const PT3 p0{x[0], x[1], x[2]}, p1{x[3], x[4], x[5]}, w{x[6], x[7], x[8]};
      ARC3 arc{};
      arc3_set(&p0, &p1, &w, &arc);
      PT3 d[3] = {};
      // Order 2 fills three entries, the point and two derivatives, so d needs room for three.
      if (arc3_derivs(&arc, 0.3, 2, d)) {
        EXPECT_TRUE(finite(d[0]) && finite(d[1]) && finite(d[2]));
      }
      const PT3 q{1, 1, 0}, eye{1, 0.3, 5}, dir{0, 0, -1};
      double t = 0, found = 0;
      PT3 foot{}, centre{};
      if (arc3_closest(&arc, &q, &t, &foot)) {
        EXPECT_TRUE(std::isfinite(t) && finite(foot));
      }
      if (arc3_centre(&arc, &centre)) {
        EXPECT_TRUE(finite(centre));
      }
      const LINE3 line{p0, p1};
      if (ln3_pick(&line, 0, 1, &eye, &dir, 0.5, &t, &found)) {
        EXPECT_TRUE(std::isfinite(t) && std::isfinite(found));
      }
      ARC3 circle{};
      if (arc3_circle(&p0, 1, &dir, &circle)) {
        EXPECT_TRUE(finite(circle.p0) && finite(circle.p1));
      }
    }
    // A far query point and a bad pick distance.
    SCOPED_TRACE(v);
    const PT3 p0{0, 0, 0}, p1{2, 0, 0}, w{0, 0.6, 0}, far{v, 1, 0};
    ARC3 arc{};
    arc3_set(&p0, &p1, &w, &arc);
    double t = 0;
    PT3 foot{};
    if (arc3_closest(&arc, &far, &t, &foot)) {
      EXPECT_TRUE(std::isfinite(t) && finite(foot));
    }
  }
}

// Adds up the batch sizes in the int behind user and ignores the points themselves.
int count_points(const PT3*, int count, void* user) {
  *static_cast<int*>(user) += count;
  return 1;
}

TEST(NonFinite, PolyliningEndsAndWritesOnlyFinitePoints) {
  const PT3 pts[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 1}};
  const PT3 centre{1, 0, 0};
  for (double v : kBadValues) {
    SCOPED_TRACE(v);
    // Non-finite geometry that got into a polycurve: the walks end.
    Curve3 c(cv3_new_polycurve_pts(pts, 4));
    ASSERT_TRUE(c);
    // Written straight into the vertex because the constructor refuses non-finite points. The box
    // is then updated so that it is not left describing the old vertex.
    static_cast<POLYCURVE3*>(c->geometry)->vertices[0].pt.x = v;
    cv3_update_box(c.get());
    int written = 0;
    // The point of both walks is that they return at all, so the number of points written is not
    // checked.
    cv3_polyline(c.get(), nullptr, nullptr, 0.01, nullptr, 0, count_points, &written);
    cv3_polyline(c.get(), nullptr, nullptr, 0.01, &centre, 0.01, count_points, &written);
    BOX3 box{};
    if (pc3_box(static_cast<POLYCURVE3*>(c->geometry), 0, 3, &box)) {
      EXPECT_TRUE(finite(box));
    }
  }
  // Steppers given bad ranges, offsets, tolerances and box sizes.
  const PT3 p0{0, 0, 0}, p1{2, 0, 0}, w{0, 0.6, 0};
  ARC3 arc{};
  arc3_set(&p0, &p1, &w, &arc);
  const LINE3 line{p0, p1};
  Curve3 pcv(cv3_new_polycurve_pts(pts, 4));
  const auto* pc = static_cast<const POLYCURVE3*>(pcv->geometry);
  for (double v : kBadParms) {
    SCOPED_TRACE(v);
    PT3 out[CV3_POLYLINE_BATCH];
    CURVE_PARM parms[CV3_POLYLINE_BATCH], cursor{};
    // Gives each stepper a fresh batch with count 0 and checks only the points it reports. The
    // steppers take different arguments, so each is wrapped in a lambda that needs just the batch.
    // The cursor is zeroed once for each bad value, not between steppers.
    auto check = [&](auto step) {
      CV3_BATCH batch{out, parms, CV3_POLYLINE_BATCH, 0};
      step(&batch);
      for (int i = 0; i < batch.count; ++i) EXPECT_TRUE(finite(out[i])) << i;
    };
    // From here v moves to a different argument from call to call while the rest stay ordinary,
    // except in the last call, where it is both the range end and the box size.
    check([&](CV3_BATCH* b) { arc3_polyline(&arc, 0, 1, v, 1, 0.01, b, &cursor); });
    check([&](CV3_BATCH* b) { arc3_polyline(&arc, 0, 1, 0, 1, v, b, &cursor); });
    check([&](CV3_BATCH* b) { arc3_polyline(&arc, 0, v, 0, 1, 0.01, b, &cursor); });
    check([&](CV3_BATCH* b) { arc3_curve_polyline(&arc, v, 2, 1, 0.01, b, &cursor); });
    check([&](CV3_BATCH* b) { arc3_polyline_clip(&arc, 0, 1, v, 0.01, &centre, 0.1, b, &cursor); });
    check([&](CV3_BATCH* b) {
      arc3_curve_polyline_clip(&arc, 0, v, 0.01, &centre, 0.1, b, &cursor);
    });
    check([&](CV3_BATCH* b) { ln3_polyline_clip(&line, v, 1, &centre, 0.1, b, &cursor); });
    check([&](CV3_BATCH* b) { pc3_polyline(pc, v, 3, 1, 0.01, b, &cursor); });
    check([&](CV3_BATCH* b) { pc3_polyline(pc, 0, v, 0, 0.01, b, &cursor); });
    check([&](CV3_BATCH* b) { pc3_polyline_clip(pc, v, 3, 0.01, &centre, 0.1, b, &cursor); });
    check([&](CV3_BATCH* b) { pc3_polyline_clip(pc, 0, v, 0.01, &centre, v, b, &cursor); });
  }
}

}  // namespace
