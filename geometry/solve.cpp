#include "geometry/solve.h"
#include "geometry/curve2.h"



int poly_solve1(double /*a*/, double /*b*/, double* /*roots*/, int* /*flags*/) { return 0; }
int poly_solve2(double /*a*/, double /*b*/, double /*c*/, double* /*roots*/, int* /*flags*/) { return 0; }
int poly_solve2_bernstein(double /*a*/, double /*b*/, double /*c*/, double* /*roots*/, int* /*flags*/) { return 0; }
int poly_ratio_stationary(double /*a*/, double /*b*/, double /*c*/, double /*d*/, double /*e*/, double /*f*/, double* /*roots*/, int* /*flags*/) { return 0; }
int poly_ratio_min(double /*a*/, double /*b*/, double /*c*/, double /*d*/, double /*e*/, double /*f*/, double* /*t*/) { return 0; }
