// Swept surface.
#include "machining/swept.h"

#include <cmath>

int gen_swept_section_xform(const OP_GROUP* path, const OP_GROUP* section, XFORM3* out) {
  const PT3& ks = section->start;
  const PT3& ke = section->end;
  const bool along = section->plane == OPG_PLANE_YZ ? ks.y < ke.y : ks.x < ke.x;
  PT2 g = {path->start_side.x, path->start_side.y};
  if (!along) g = PT2{-g.x, -g.y};
  if (!pt2_unit(&g, &g)) return 0;
  // Plane to XZ, row by row: output = a.x, a.y, a.z of the input.
  double a[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  if (section->plane == OPG_PLANE_XY) {
    const double m[3][3] = {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) a[r][c] = m[r][c];
  } else if (section->plane == OPG_PLANE_YZ) {
    const double m[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) a[r][c] = m[r][c];
  }
  // Rotation about Z by g after it.
  const double rot[3][3] = {{g.x, -g.y, 0}, {g.y, g.x, 0}, {0, 0, 1}};
  const double ksv[3] = {ks.x, ks.y, ks.z};
  const double p[3] = {path->start.x, path->start.y, path->start.z};
  for (int r = 0; r < 3; ++r) {
    double shift = p[r];
    for (int c = 0; c < 3; ++c) {
      double v = 0;
      for (int k = 0; k < 3; ++k) v += rot[r][k] * a[k][c];
      out->m[r][c] = v;
      shift -= v * ksv[c];
    }
    out->m[r][3] = shift;
  }
  return 1;
}
