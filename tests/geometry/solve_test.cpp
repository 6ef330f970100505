/*
 * Checks the solvers for linear and quadratic equations, for quadratics in Bernstein form and for
 * the minimum of a quotient of two quadratics. The tables of quadratics go through one shared
 * comparison of root count, flags and roots. Random inputs then test general properties: scaling
 * an equation leaves its roots in place, and a reported Bernstein root makes the polynomial
 * vanish. From the equation solvers, 0 means no root and -1 an equation that holds everywhere.
 */
#include "geometry/solve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "geometry/geo_vec.h"

namespace {

constexpr double kRootTol = 1e-9;

// f0 and f1 are multiplicities: 1 for a simple root, 2 for a double one and 0 for an unused slot.
// (x - 2)^2 has one root, 2, with flags 2 and 0.
struct SolveCase {
  const char* name;
  double a, b, c;
  int result;
  double r0, r1;
  int f0, f1;
};

void expect_solution(const SolveCase& k, int got, const double* roots, const int* flags) {
  SCOPED_TRACE(k.name);
  // A fatal failure leaves just this helper, so the remaining rows of the table still run.
  ASSERT_EQ(got, k.result);
  EXPECT_EQ(flags[0], k.f0);
  EXPECT_EQ(flags[1], k.f1);
  // Roots beyond the count are not compared, but both flags are, even when there is no root.
  if (got >= 1) {
    EXPECT_NEAR(roots[0], k.r0, kRootTol);
  }
  if (got == 2) {
    EXPECT_NEAR(roots[1], k.r1, kRootTol);
  }
}

TEST(PolySolve2, CasesByBranch) {
  const SolveCase cases[] = {
      {"double root", 1, -4, 4, 1, 2, 0, 2, 0},
      {"symmetric pair", 1, 0, -1, 2, -1, 1, 1, 1},
      {"no real root, b = 0", 1, 0, 1, 0, 0, 0, 0, 0},
      {"negative leading", -1, 0, 4, 2, -2, 2, 1, 1},
      {"linear", 0, 2, -4, 1, 2, 0, 1, 0},
      {"ascending order", 2, 3, 1, 2, -1, -0.5, 1, 1},
      {"ascending order, negated", -2, -3, -1, 2, -1, -0.5, 1, 1},
      {"no real root, negative discriminant", 1, 1, 1, 0, 0, 0, 0, 0},
      {"double root at zero", 1, 0, 0, 1, 0, 0, 2, 0},
      {"vanishes", 0, 0, 0, -1, 0, 0, 0, 0},
      {"constant", 0, 0, 3, 0, 0, 0, 0, 0},
  };
  for (const auto& k : cases) {
    double roots[2] = {-99, -99};
    // Values no solver returns, so a flag that was never written shows up as a failure.
    int flags[2] = {-7, -7};
    int got = poly_solve2(k.a, k.b, k.c, roots, flags);
    expect_solution(k, got, roots, flags);
  }
}

// Roots well apart (the double-root test is relative to the normalised coefficients).
TEST(PolySolve2, ScaleDoesNotChangeRoots) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> root(-5, 5), scale(-1e4, 1e4);
  for (int i = 0; i < 200; ++i) {
    double r0 = root(rng), r1 = root(rng), k = scale(rng);
    // Leaves out roots that lie close together and factors near zero, where the tolerance tests
    // could change the count.
    if (std::fabs(r0 - r1) < 0.5 || std::fabs(k) < 1e-3) continue;
    double roots[2];
    int flags[2];
    // These are the coefficients of k (x - r0)(x - r1): roots 1 and 3 with k = -2 give -2, 8, -6.
    // A negative k must not change the ascending order.
    ASSERT_EQ(poly_solve2(k, -k * (r0 + r1), k * r0 * r1, roots, flags), 2);
    EXPECT_NEAR(roots[0], std::fmin(r0, r1), 1e-6 * (1 + std::fabs(r0)));
    EXPECT_NEAR(roots[1], std::fmax(r0, r1), 1e-6 * (1 + std::fabs(r1)));
  }
}

TEST(PolySolve1, LengthToleranceDecidesDegenerate) {
  double r[2];
  int f[2] = {0, 0};
  EXPECT_EQ(poly_solve1(2, -1, r, f), 1);
  EXPECT_DOUBLE_EQ(r[0], 0.5);
  EXPECT_EQ(f[0], 1);
  // A leading coefficient of 5e-6 counts as zero. With a constant just as small the equation holds
  // everywhere (-1), with a constant of 1 it has no root (0). The flags pointer may be null.
  EXPECT_EQ(poly_solve1(0.5e-5, 0.5e-5, r, nullptr), -1);
  EXPECT_EQ(poly_solve1(0.5e-5, 1, r, nullptr), 0);
}

// The form is P (1 - t)^2 + 2 Q t (1 - t) + R t^2. For 0, 1, -2 this is 2t - 4t^2, with roots 0
// and 0.5.
TEST(PolySolveBernstein, CasesByBranch) {
  const SolveCase cases[] = {
      {"interior single root", 1, 0, -1, 1, 0.5, 0, 1, 0},
      {"both ends", 0, 1, 0, 2, 0, 1, 1, 1},
      {"double root at 0", 0, 0, 5, 1, 0, 0, 2, 0},
      {"root 1 only (P - 2Q = 0)", 2, 1, 0, 1, 1, 0, 1, 0},
      {"double root at 1", 5, 0, 0, 1, 1, 0, 2, 0},
      {"root 0 only (2Q - R = 0)", 0, 1, 2, 1, 0, 0, 1, 0},
      {"root 0 and another", 0, 1, -2, 2, 0, 0.5, 1, 1},
      {"vanishes", 0, 0, 0, -1, 0, 0, 0, 0},
  };
  for (const auto& k : cases) {
    double roots[2] = {-99, -99};
    int flags[2] = {-7, -7};
    int got = poly_solve2_bernstein(k.a, k.b, k.c, roots, flags);
    expect_solution(k, got, roots, flags);
  }
}

// Every reported root makes the Bernstein quadratic vanish.
TEST(PolySolveBernstein, RootsAreZeros) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> co(-3, 3);
  int checked = 0;
  for (int i = 0; i < 300; ++i) {
    double a = co(rng), b = co(rng), c = co(rng);
    double roots[2];
    int n = poly_solve2_bernstein(a, b, c, roots, nullptr);
    double s = std::fabs(a) + std::fabs(b) + std::fabs(c);
    for (int k = 0; k < n; ++k) {
      double t = roots[k];
      double v = a * (1 - t) * (1 - t) + 2 * b * t * (1 - t) + c * t * t;
      // Dividing by the size of the coefficients and by 1 + t^2 makes one tolerance fit roots far
      // outside [0, 1] too.
      EXPECT_NEAR(v / (s * (1 + t * t)), 0, 1e-4) << a << " " << b << " " << c << " t=" << t;
      ++checked;
    }
  }
  // Guards against a run in which hardly any equation had a root and the loop above tested
  // nothing.
  EXPECT_GT(checked, 100);
}

TEST(PolyRatio, MinimumOverUnitInterval) {
  double t = -1;
  EXPECT_EQ(poly_ratio_min(1, 0, 0, 1, 0, 1, &t), 1);  // t^2 / (t^2 + 1)
  EXPECT_NEAR(t, 0, 1e-12);
  EXPECT_EQ(poly_ratio_min(1, -1, 1, 0, 0, 1, &t), 1);  // t^2 - t + 1
  EXPECT_NEAR(t, 0.5, 1e-12);
  // (t - 3)^2: its only stationary point lies outside [0, 1]; the ends are no candidates.
  t = -1;
  // Without a candidate the result is 0 and t keeps its old value, which the -1 makes visible.
  EXPECT_EQ(poly_ratio_min(1, -6, 9, 0, 0, 1, &t), 0);
  EXPECT_EQ(t, -1);
  // (t^2 - 0.6 t + 0.19) / (t^2 + 1): stationary at the roots of t^2 + 2.7 t - 1.
  EXPECT_EQ(poly_ratio_min(1, -0.6, 0.19, 1, 0, 1, &t), 1);
  // The roots are about 0.33 and -3.03, and only the first lies in [0, 1].
  EXPECT_NEAR(t, (-2.7 + std::sqrt(2.7 * 2.7 + 4)) / 2, 1e-9);
}

}  // namespace
