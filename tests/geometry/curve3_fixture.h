// Shared helpers of the 3D curve tests: point comparison, owning curve handles and a small
// set of arcs in general position.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "geometry/arc3.h"
#include "geometry/curve3.h"
#include "geometry/cv3_ops.h"

namespace curve3_fixture {

inline PT3 P(double x, double y, double z) { return PT3{x, y, z}; }

inline ::testing::AssertionResult PtNear(const PT3& a, const PT3& b, double tol) {
  double d = std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z);
  if (d <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                       << b.x << ", " << b.y << ", " << b.z << "), off by " << d;
}

inline ::testing::AssertionResult BoxNear(const BOX3& a, const BOX3& b, double tol) {
  double d = std::fabs(a.xmin - b.xmin) + std::fabs(a.ymin - b.ymin) + std::fabs(a.zmin - b.zmin) +
             std::fabs(a.xmax - b.xmax) + std::fabs(a.ymax - b.ymax) + std::fabs(a.zmax - b.zmax);
  if (d <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "[" << a.xmin << " " << a.ymin << " " << a.zmin << " / " << a.xmax << " " << a.ymax
         << " " << a.zmax << "] vs [" << b.xmin << " " << b.ymin << " " << b.zmin << " / "
         << b.xmax << " " << b.ymax << " " << b.zmax << "]";
}

struct CurveFree {
  void operator()(CURVE3* c) const { cv3_free(c); }
};
using Curve = std::unique_ptr<CURVE3, CurveFree>;

// An arc of the given radius and signed sweep about a centre, in the plane with normal n
// (a negative sweep turns clockwise about n).
inline ARC3 make_arc(PT3 centre, double r, double start_angle, double sweep, PT3 n) {
  PT3 u, v;
  pt3_frame(&n, &u, &v);
  auto at = [&](double a) {
    return P(centre.x + r * (std::cos(a) * u.x + std::sin(a) * v.x),
             centre.y + r * (std::cos(a) * u.y + std::sin(a) * v.y),
             centre.z + r * (std::cos(a) * u.z + std::sin(a) * v.z));
  };
  PT3 p0 = at(start_angle), pm = at(start_angle + sweep / 2), p1 = at(start_angle + sweep);
  ARC3 arc = {};
  arc3_3pt(&p0, &pm, &p1, &arc);
  return arc;
}

struct ArcCase {
  std::string name;
  PT3 centre;
  double r, start, sweep;
  PT3 n;
};

// Minor, semicircular and major arcs, both senses, in tilted planes.
inline std::vector<ArcCase> arc_cases() {
  return {
      {"quarter_xy", P(0, 0, 0), 1, 0, GEO_PI / 2, P(0, 0, 1)},
      {"semicircle_tilted", P(1, -2, 3), 2.5, 0.3, GEO_PI, P(1, 1, 1)},
      {"major_cw", P(-4, 0.5, 1), 0.75, 1.0, -1.6 * GEO_PI, P(0.2, -1, 0.4)},
      {"small_sweep", P(10, 10, -5), 40, 2.0, 0.05, P(0, 1, 0)},
      {"near_full", P(0, 0, 0), 3, -1.0, 1.95 * GEO_PI, P(-1, 0.3, 0.1)},
  };
}

}  // namespace curve3_fixture
