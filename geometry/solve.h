// Closed-form solvers for equations of degree one and two (power and Bernstein form) and
// the stationary points of a ratio of two quadratics.
//
// Roots go to a caller array of two doubles, ascending; multiplicity flags (optional) to
// an array of two ints: 0 no root in the slot, 1 simple, 2 double. Results: -1 the
// equation vanishes identically, 0 no real root, 1 one root, 2 two roots.
#pragma once

int poly_solve1(double a, double b, double* roots, int* flags);            // a x + b = 0
int poly_solve2(double a, double b, double c, double* roots, int* flags);  // a x^2 + b x + c
// a (1 - t)^2 + 2 b t (1 - t) + c t^2 = 0; roots are not limited to [0, 1].
int poly_solve2_bernstein(double a, double b, double c, double* roots, int* flags);

// Stationary points of (a t^2 + b t + c) / (d t^2 + e t + f).
int poly_ratio_stationary(double a, double b, double c, double d, double e, double f, double* roots,
                          int* flags);
// The stationary point in [-tol, 1 + tol] with the smallest ratio value; 1 when one exists.
int poly_ratio_min(double a, double b, double c, double d, double e, double f, double* t);
