// Shared shapes and comparisons for the 2D curve tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <initializer_list>

#include "geometry/arc2.h"
#include "geometry/curve2.h"
#include "geometry/geo_vec.h"
#include "geometry/pc2.h"

namespace curve2_fixture {

constexpr double kPtTol = 1e-9;

inline ::testing::AssertionResult PtNear(const PT2& a, const PT2& b, double tol = kPtTol) {
  if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << a.x << ", " << a.y << ") vs (" << b.x << ", " << b.y << "), tol " << tol;
}

inline ::testing::AssertionResult BoxNear(const BOX2& a, const BOX2& b, double tol = kPtTol) {
  if (std::fabs(a.xmin - b.xmin) <= tol && std::fabs(a.ymin - b.ymin) <= tol &&
      std::fabs(a.xmax - b.xmax) <= tol && std::fabs(a.ymax - b.ymax) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "[" << a.xmin << ", " << a.xmax << "] x [" << a.ymin << ", " << a.ymax << "] vs ["
         << b.xmin << ", " << b.xmax << "] x [" << b.ymin << ", " << b.ymax << "]";
}

inline bool BoxHolds(const BOX2& b, const PT2& p, double tol = kPtTol) {
  return p.x >= b.xmin - tol && p.x <= b.xmax + tol && p.y >= b.ymin - tol && p.y <= b.ymax + tol;
}

// The point at angle a on the circle of centre c and radius r.
inline PT2 OnCircle(const PT2& c, double r, double a) {
  return {c.x + r * std::cos(a), c.y + r * std::sin(a)};
}

struct NamedArc {
  const char* name;
  PT2 centre;
  double r;
  double start_angle;
  double sweep;      // signed
  double tol_scale;  // conditioning: a tiny chord far from the origin carries rounding
};

// Tolerance for lengths and points of a corpus arc.
inline double Tol(const NamedArc& a) {
  return 1e-9 * a.r * a.tol_scale;
}

// Arcs of every turning sense and size class: quarter, semicircle, beyond a semicircle,
// nearly a full circle, small sweep, clockwise, off the origin, a small nearly closed arc far
// from the origin.
inline std::vector<NamedArc> ArcCorpus() {
  return {
      {"ccw quarter", {0, 0}, 1, 0, GEO_PI / 2, 1},
      {"ccw semicircle", {0, 0}, 1, 0, GEO_PI, 1},
      {"ccw three quarters", {0, 0}, 1, 0, 1.5 * GEO_PI, 1},
      {"ccw nearly full", {2, -1}, 3, 0.3, 2 * GEO_PI - 0.05, 1},
      {"ccw small sweep", {-4, 5}, 20, 2.0, 0.01, 1},
      {"cw quarter", {1, 1}, 2, 1.0, -GEO_PI / 2, 1},
      {"cw three quarters", {10, -3}, 0.5, 4.0, -1.5 * GEO_PI, 1},
      {"cw semicircle off origin", {100, 200}, 7, 5.5, -GEO_PI, 1},
      {"small circle far out, almost closed", {1000, -2000}, 0.5, 1.0, 2 * GEO_PI - 1e-4, 20},
  };
}

inline ARC2 MakeArc(const NamedArc& a) {
  ARC2 out;
  PT2 p0 = OnCircle(a.centre, a.r, a.start_angle);
  PT2 p1 = OnCircle(a.centre, a.r, a.start_angle + a.sweep);
  arc2_set(&p0, &p1, std::tan(a.sweep / 4), &out);
  return out;
}

// A new polycurve curve of the given vertices over its whole range.
inline CURVE2* NewPolycurve(std::initializer_list<PC_VERTEX2> vertices) {
  const int n = static_cast<int>(vertices.size());
  POLYCURVE2* pc = pc2_new(n, n);
  int i = 0;
  for (const PC_VERTEX2& v : vertices) pc->vertices[i++] = v;
  CURVE2* c = cv2_new();
  c->type = CRV_POLYCURVE;
  c->geometry = pc;
  c->start = {0, 0};
  c->end = {static_cast<double>(n - 1), n - 1};
  cv2_update_box(c);
  return c;
}

}  // namespace curve2_fixture
