// Joining consecutive line and arc elements at a junction: both are trimmed or extended to
// a common point (their intersection nearest the present ends, or a point from which they
// continue smoothly); two arcs that run on smoothly without meeting become a biarc. Each
// element keeps its far end and, for an arc, the tangent there.
//
// The first element runs into the junction, the second out of it. A direction flag (+1 or
// -1, as in a profile element) says which end joins: for the first element +1 means its end,
// for the second +1 means its start. Tangents are taken in the chain's running direction.
// Sections: elements, arcs, solver.
#pragma once

#include "geometry/arc2.h"
#include "geometry/curve2.h"

// --- elements: 1 done, 0 not possible (nothing changed) ----------------------------------------
int cv2_join_ends(CURVE2* c1, int dir1, CURVE2* c2, int dir2);
// a, d: far-end parameters; b, c: join-end parameters.
int cv2_join_line_line(CURVE2* l1, double a, double b, CURVE2* l2, double c, double d);
int cv2_join_line_arc(CURVE2* line, double a, double b, int dir1, CURVE2* arc, double c,
                      double d, int dir2);
int cv2_join_arc_line(CURVE2* arc, double a, double b, int dir1, CURVE2* line, double c,
                      double d, int dir2);
int cv2_join_arc_arc(CURVE2* arc1, double a, double b, int dir1, CURVE2* arc2, double c,
                     double d, int dir2);
// The biarc replacement of two arcs that run on in the same sense without meeting.
int cv2_join_biarc(CURVE2* arc1, double a, double b, int dir1, CURVE2* arc2, double c,
                   double d, int dir2);

// --- arcs ------------------------------------------------------------------------------------------
// Rebuild an arc so that it keeps the point and tangent at its far-end parameter and has J
// as its join end, running as before; straight from the kept point to J when no arc can
// be formed.
void arc2_join_first(ARC2* arc, const PT2* j, double a, int dir);
void arc2_join_second(ARC2* arc, const PT2* j, double d, int dir);

// --- solver ------------------------------------------------------------------------------------------
// a x y + b x + c y + d = 0 and e x + f y + g = 0 for x, y >= 0 (not both 0); the number of
// solutions (0-2), written to x[] and y[].
int geo_solve_bilinear(double a, double b, double c, double d, double e, double f, double g,
                       double* x, double* y);
