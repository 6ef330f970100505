// Closed-form solvers of degree one and two and stationary points of quadratic ratios.
//
// The tolerance tests decide when a root is double, when a leading coefficient counts as
// zero and when an equation vanishes; callers rely on them exactly.
#include "geometry/solve.h"

#include <cmath>
#include <initializer_list>

#include "geometry/geo_vec.h"

namespace {

// Clearing both slots up front lets a solver return from any branch with 0 left in each slot that
// got no root.
void clear_flags(int* flags) {
  if (flags) flags[0] = flags[1] = 0;
}

void set_flag(int* flags, int i, int v) {
  if (flags) flags[i] = v;
}

// Two simple roots, written ascending.
int two_roots(double r0, double r1, double* roots, int* flags) {
  // Callers may pass the roots in either order: dividing by a negative leading coefficient yields
  // the larger one first.
  if (r1 < r0) std::swap(r0, r1);
  roots[0] = r0;
  roots[1] = r1;
  set_flag(flags, 0, 1);
  set_flag(flags, 1, 1);
  return 2;
}

int one_root(double r, int mult, double* roots, int* flags) {
  roots[0] = r;
  set_flag(flags, 0, mult);
  return 1;
}

// Non-finite coefficients have no meaningful root: the solvers report none.
bool finite_all(std::initializer_list<double> v) {
  for (double x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

double ratio_value(double a, double b, double c, double d, double e, double f, double t) {
  return (a * t * t + b * t + c) / (d * t * t + e * t + f);
}

}  // namespace

int poly_solve1(double a, double b, double* roots, int* flags) {
  if (!finite_all({a, b})) return 0;
  if (std::fabs(a) <= g_geo_len_tol) return std::fabs(b) <= g_geo_len_tol ? -1 : 0;
  const double r = -b / a;
  // A divisor just above the tolerance can still overflow the quotient, which counts as no root.
  if (!std::isfinite(r)) return 0;
  return one_root(r, 1, roots, flags);
}

int poly_solve2(double a, double b, double c, double* roots, int* flags) {
  clear_flags(flags);
  if (!finite_all({a, b, c})) return 0;
  double s = std::fabs(a) + std::fabs(b) + std::fabs(c);
  if (s <= g_geo_len_tol) return -1;
  if (!std::isfinite(s)) {  // beyond the double range when summed: scale first
    a /= 4;
    b /= 4;
    c /= 4;
    s = std::fabs(a) + std::fabs(b) + std::fabs(c);
  }
  // Dividing by the sum keeps the roots and makes the tolerance tests below relative to the size
  // of the coefficients.
  a /= s;
  b /= s;
  c /= s;
  if (std::fabs(a) <= g_geo_tol) return poly_solve1(b, c, roots, flags);
  if (std::fabs(b) <= g_geo_tol) {
    if (std::fabs(c) <= g_geo_tol) return one_root(0.0, 2, roots, flags);
    if ((a > 0) == (c > 0)) return 0;
    double r = std::sqrt(-c / a);
    return two_roots(-r, r, roots, flags);
  }
  double h = b / 2;
  double disc = h * h - a * c;
  // This must precede the sign test, so that a slightly negative discriminant still gives a double
  // root.
  if (std::fabs(disc) < g_geo_tol * std::fabs(a) / 2) return one_root(-h / a, 2, roots, flags);
  if (disc < 0) return 0;
  double q = std::sqrt(disc);
  // With h half of b, the factors 2 and 4 of the usual formula drop out. For 1, -3, 2 the scaled
  // values give h = -1/4, disc = 1/144, q = 1/12 and roots 1 and 2.
  return two_roots((-q - h) / a, (q - h) / a, roots, flags);
}

int poly_solve2_bernstein(double a, double b, double c, double* roots, int* flags) {
  clear_flags(flags);
  if (!finite_all({a, b, c})) return 0;
  double s = std::fabs(a) + std::fabs(b) + std::fabs(c);
  if (s <= g_geo_len_tol) return -1;
  if (!std::isfinite(s)) {  // beyond the double range when summed: scale first
    a /= 4;
    b /= 4;
    c /= 4;
    s = std::fabs(a) + std::fabs(b) + std::fabs(c);
  }
  double e = 10 * g_geo_tol;
  double p = a / s, q = b / s, r = c / s;
  // Without p the equation factors into t (2q (1 - t) + r t); the second factor gives the other
  // root, unless its slope r - 2q vanishes.
  if (std::fabs(p) <= e) {  // t = 0 is a root
    if (std::fabs(q) <= e) return one_root(0.0, 2, roots, flags);
    if (std::fabs(2 * q - r) <= e) return one_root(0.0, 1, roots, flags);
    return two_roots(0.0, 2 * q / (2 * q - r), roots, flags);
  }
  // Expanded into powers of t; with both end coefficients clear of zero, neither 0 nor 1 is a root
  // to split off.
  if (std::fabs(r) > e) return poly_solve2(p - 2 * q + r, 2 * (q - p), p, roots, flags);
  // t = 1 is a root
  if (std::fabs(q) <= e) return one_root(1.0, 2, roots, flags);
  if (std::fabs(p - 2 * q) <= e) return one_root(1.0, 1, roots, flags);
  return two_roots(1.0, p / (p - 2 * q), roots, flags);
}

int poly_ratio_stationary(double a, double b, double c, double d, double e, double f, double* roots,
                          int* flags) {
  clear_flags(flags);
  if (!finite_all({a, b, c, d, e, f})) return 0;
  double m = std::fabs(a) + std::fabs(b) + std::fabs(c);
  double u = std::fabs(d) + std::fabs(e) + std::fabs(f);
  if (m > 0) {
    a /= m;
    b /= m;
    c /= m;
  }
  if (u > 0) {
    d /= u;
    e /= u;
    f /= u;
  }
  // The numerator of the ratio's derivative, negated; its cubic terms cancel. Scaling numerator
  // and denominator separately only multiplies the ratio by a constant, so the stationary points
  // stay. Proportional quadratics make all three coefficients vanish, giving -1.
  return poly_solve2(b * d - a * e, 2 * (c * d - a * f), c * e - b * f, roots, flags);
}

int poly_ratio_min(double a, double b, double c, double d, double e, double f, double* t) {
  double roots[2];
  int n = poly_ratio_stationary(a, b, c, d, e, f, roots, nullptr);
  int found = 0;
  double best = 0, best_t = 0;
  // A result of -1 skips the loop like 0 does, so a constant ratio reports nothing found.
  for (int i = 0; i < n; ++i) {
    double r = roots[i];
    // Roots accepted within the tolerance are not clamped, so *t may lie slightly outside [0, 1].
    if (r < -g_geo_tol || r > 1 + g_geo_tol) continue;
    double v = ratio_value(a, b, c, d, e, f, r);
    if (!found || v < best) {
      best = v;
      best_t = r;
      found = 1;
    }
  }
  // *t keeps its old value when no root qualifies; the interval ends are not tried as candidates.
  if (found) *t = best_t;
  return found;
}
