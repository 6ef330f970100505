// Points, vectors, boxes, transforms and tolerances.
//
// Sections: tolerances, 2D points, 2D boxes, 3D points and planes, planarity, transforms.
#include "geometry/geo_vec.h"

#include <cmath>
#include <cstdlib>

#include "geometry/dml.h"

// --- tolerances -------------------------------------------------------------------------------

double g_geo_tol = 1e-6;
// Ten times g_geo_tol at the start; geo_set_tol scales both by the same factor, so that ratio
// stays.
double g_geo_len_tol = 1e-5;
uint64_t g_geo_edits = 0;

// The length tolerance is rescaled while g_geo_tol still holds the old value; with the two
// assignments swapped, the factor would be 1. From 1e-6 and 1e-5, a call with 1e-4 gives 1e-4 and
// 1e-3. t must be positive, since the next call divides by it.
void geo_set_tol(double t) {
  g_geo_len_tol = g_geo_len_tol * t / g_geo_tol;
  g_geo_tol = t;
}
double geo_get_tol() { return g_geo_tol; }
double geo_tol_ratio() { return g_geo_len_tol / g_geo_tol; }

// --- 2D points and vectors ----------------------------------------------------------------------

void pt2_set(double x, double y, PT2* out) {
  out->x = x;
  out->y = y;
}
void pt2_copy(const PT2* src, PT2* dst) { *dst = *src; }

// Returns null when the allocation fails; otherwise the caller owns the point.
PT2* pt2_new(double x, double y) {
  auto* p = static_cast<PT2*>(geo_malloc(sizeof(PT2)));
  if (p) pt2_set(x, y, p);
  return p;
}

// Both coordinates are computed as arguments before pt2_set writes them, so out may be a or b. The
// other functions that hand their results to pt2_set or pt3_set in one call rely on the same
// order.
void pt2_add(const PT2* a, const PT2* b, PT2* out) { pt2_set(a->x + b->x, a->y + b->y, out); }
void pt2_sub(const PT2* a, const PT2* b, PT2* out) { pt2_set(a->x - b->x, a->y - b->y, out); }
void pt2_scale(const PT2* v, double k, PT2* out) { pt2_set(k * v->x, k * v->y, out); }
double pt2_dot(const PT2* a, const PT2* b) { return a->x * b->x + a->y * b->y; }
double pt2_cross(const PT2* a, const PT2* b) { return a->x * b->y - a->y * b->x; }
double pt2_length(const PT2* v) { return std::hypot(v->x, v->y); }
double pt2_dist(const PT2* a, const PT2* b) { return std::hypot(a->x - b->x, a->y - b->y); }

// Compares per axis, so the neighbourhood is a square: points may be up to sqrt(2) * g_geo_len_tol
// apart and still coincide.
int pt2_coincide(const PT2* a, const PT2* b) {
  return std::fabs(a->x - b->x) <= g_geo_len_tol && std::fabs(a->y - b->y) <= g_geo_len_tol;
}

// Divides by the sum of the absolute components first, so the length is taken of numbers near 1
// whatever the scale of v: (3, 4) becomes (3/7, 4/7), then (0.6, 0.8). A vector whose sum is
// within g_geo_tol returns 0 and leaves out unwritten.
int pt2_unit(const PT2* v, PT2* out) {
  double s = std::fabs(v->x) + std::fabs(v->y);
  if (s <= g_geo_tol) return 0;
  double x = v->x / s, y = v->y / s;
  double len = std::hypot(x, y);
  pt2_set(x / len, y / len, out);
  return 1;
}

// Scales so that |x| + |y| is 1, not the length: (3, 4) gives (3/7, 4/7). The zero test uses the
// length tolerance here, which is looser than the one in pt2_unit.
int pt2_scale_l1(const PT2* v, PT2* out) {
  double s = std::fabs(v->x) + std::fabs(v->y);
  if (s <= g_geo_len_tol) return 0;
  pt2_set(v->x / s, v->y / s, out);
  return 1;
}

// The cross product is measured against the size of both vectors, so the test does not depend on
// scale: (1, 0) and (1000, 0.0005) give 0.0005 against a limit of about 0.001 and count as
// parallel. Opposite directions pass too, and so does a zero vector with anything.
int pt2_parallel(const PT2* a, const PT2* b) {
  double c = std::fabs(a->x * b->y - a->y * b->x);
  return c <= (std::fabs(a->x) + std::fabs(a->y)) * g_geo_tol * (std::fabs(b->x) + std::fabs(b->y));
}

// Components within g_geo_len_tol are snapped to the axis, which gives exact quarter turns. The
// tolerance is absolute, so the result depends on the scale of the input; pt2_angle normalises
// first for that reason.
double geo_angle(double y, double x) {
  bool x0 = std::fabs(x) <= g_geo_len_tol, y0 = std::fabs(y) <= g_geo_len_tol;
  if (x0 && y0) return 0.0;
  if (x0) return y > 0 ? GEO_HALF_PI : GEO_THREE_HALF_PI;
  if (y0) return x > 0 ? 0.0 : GEO_PI;
  double a = std::atan2(y, x);
  // Moves the lower half plane to the range above pi: y = -1, x = 1 gives -pi/4, returned as
  // 7pi/4. An angle less than g_geo_tol below zero stays slightly negative instead of jumping to
  // almost a full turn.
  if (a < -g_geo_tol) a += GEO_TWO_PI;
  return a;
}

double pt2_angle(const PT2* v) {
  PT2 u;
  if (!pt2_unit(v, &u)) return 0.0;
  return geo_angle(u.y, u.x);
}

// c and s are the cosine and sine of a counterclockwise turn: with c = 0, s = 1, (1, 0) goes to
// (0, 1). If c * c + s * s is not 1, the vector is scaled as well.
void pt2_rotate_cs(const PT2* v, double c, double s, PT2* out) {
  pt2_set(v->x * c - v->y * s, v->y * c + v->x * s, out);
}

void pt2_rotate_about_cs(const PT2* p, const PT2* centre, double c, double s, PT2* out) {
  PT2 d = {p->x - centre->x, p->y - centre->y};
  PT2 r;
  pt2_rotate_cs(&d, c, s, &r);
  pt2_set(centre->x + r.x, centre->y + r.y, out);
}

void pt2_rotate(const PT2* v, double angle, PT2* out) {
  pt2_rotate_cs(v, std::cos(angle), std::sin(angle), out);
}

void pt2_rotate_about(const PT2* p, const PT2* centre, double angle, PT2* out) {
  pt2_rotate_about_cs(p, centre, std::cos(angle), std::sin(angle), out);
}

// t is 0 at p0 and 1 at p1 and is not clamped, so a foot beyond the ends gives values outside that
// range. For p0 = (0, 0), p1 = (4, 0), q = (1, 3), t is 0.25 and the foot (1, 0). p0 and p1 must
// differ, because their squared distance is the divisor; foot may be null.
double pt2_project_param(const PT2* p0, const PT2* p1, const PT2* q, PT2* foot) {
  double dx = p1->x - p0->x, dy = p1->y - p0->y;
  double t = (dx * (q->x - p0->x) + dy * (q->y - p0->y)) / (dx * dx + dy * dy);
  if (foot) pt2_set(p0->x + t * dx, p0->y + t * dy, foot);
  return t;
}

// Both results are fractions of the chord length, and across is positive to the left of p0 to p1.
// With p0 = (0, 0), p1 = (4, 0), q = (1, 3), along is 0.25 and across 0.75. The chord must not
// have zero length.
void pt2_chord_coords(const PT2* p0, const PT2* p1, const PT2* q, double* along, double* across) {
  double dx = p1->x - p0->x, dy = p1->y - p0->y;
  double ex = q->x - p0->x, ey = q->y - p0->y;
  double l2 = dx * dx + dy * dy;
  *along = (dx * ex + dy * ey) / l2;
  *across = (dx * ey - dy * ex) / l2;
}

// --- 2D boxes -------------------------------------------------------------------------------------

void box2_from_pt(BOX2* box, const PT2* p) {
  box->xmin = box->xmax = p->x;
  box->ymin = box->ymax = p->y;
}

// A null centre stands for the origin, and the sign of w and h is dropped so that the minima never
// exceed the maxima.
void box2_from_centre(BOX2* box, const PT2* centre, double w, double h) {
  double cx = centre ? centre->x : 0.0, cy = centre ? centre->y : 0.0;
  double hw = std::fabs(w) / 2, hh = std::fabs(h) / 2;
  box->xmin = cx - hw;
  box->xmax = cx + hw;
  box->ymin = cy - hh;
  box->ymax = cy + hh;
}

void box2_centre(const BOX2* box, PT2* out) {
  pt2_set((box->xmin + box->xmax) / 2, (box->ymin + box->ymax) / 2, out);
}

// The else branches assume a box that already has min <= max, as box2_from_pt makes it. Starting
// from an inverted empty box, the first point would set only the minimum and leave the maximum
// wrong.
void box2_extend(BOX2* box, const PT2* p) {
  if (p->x < box->xmin) box->xmin = p->x;
  else if (p->x > box->xmax) box->xmax = p->x;
  if (p->y < box->ymin) box->ymin = p->y;
  else if (p->y > box->ymax) box->ymax = p->y;
}

void box2_union(BOX2* box, const BOX2* other) {
  if (other->xmin < box->xmin) box->xmin = other->xmin;
  if (other->ymin < box->ymin) box->ymin = other->ymin;
  if (other->xmax > box->xmax) box->xmax = other->xmax;
  if (other->ymax > box->ymax) box->ymax = other->ymax;
}

// Builds the union in a local copy, so out may be a or b.
void box2_union_of(const BOX2* a, const BOX2* b, BOX2* out) {
  BOX2 r = *a;
  box2_union(&r, b);
  *out = r;
}

void box2_copy(const BOX2* src, BOX2* dst) { *dst = *src; }

// Touching boxes overlap, and m is the largest gap per axis still accepted. It is applied once,
// not to each box: with m = 0.1, an xmax of 1 reaches an xmin of 1.05 but not one of 1.2.
int box2_overlap_within(double m, const BOX2* a, const BOX2* b) {
  if (a->xmin - m > b->xmax || b->xmin - m > a->xmax) return 0;
  if (a->ymin - m > b->ymax || b->ymin - m > a->ymax) return 0;
  return 1;
}

int box2_overlap(const BOX2* a, const BOX2* b) { return box2_overlap_within(g_geo_len_tol, a, b); }

// m comes on top of the length tolerance, so a margin of 0 gives the same answer as box2_overlap.
int box2_overlap_by(const BOX2* a, const BOX2* b, double m) {
  return box2_overlap_within(g_geo_len_tol + m, a, b);
}

// --- 3D points, vectors and planes -------------------------------------------------------------------

void pt3_set(double x, double y, double z, PT3* out) {
  out->x = x;
  out->y = y;
  out->z = z;
}
void pt3_copy(const PT3* src, PT3* dst) { *dst = *src; }
void pt3_zero(PT3* out) { pt3_set(0, 0, 0, out); }

PT3* pt3_new(double x, double y, double z) {
  auto* p = static_cast<PT3*>(geo_malloc(sizeof(PT3)));
  if (p) pt3_set(x, y, z, p);
  return p;
}

void pt3_add(const PT3* a, const PT3* b, PT3* out) {
  pt3_set(a->x + b->x, a->y + b->y, a->z + b->z, out);
}
void pt3_sub(const PT3* a, const PT3* b, PT3* out) {
  pt3_set(a->x - b->x, a->y - b->y, a->z - b->z, out);
}
void pt3_scale(const PT3* v, double k, PT3* out) { pt3_set(k * v->x, k * v->y, k * v->z, out); }
double pt3_dot(const PT3* a, const PT3* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

void pt3_cross(const PT3* a, const PT3* b, PT3* out) {
  pt3_set(a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x, out);
}

double pt3_length(const PT3* v) { return std::sqrt(pt3_dot(v, v)); }

double pt3_dist(const PT3* a, const PT3* b) {
  PT3 d;
  pt3_sub(a, b, &d);
  return pt3_length(&d);
}

int pt3_coincide(const PT3* a, const PT3* b) {
  return std::fabs(a->x - b->x) <= g_geo_len_tol && std::fabs(a->y - b->y) <= g_geo_len_tol &&
         std::fabs(a->z - b->z) <= g_geo_len_tol;
}

// Works like pt2_unit: out stays unwritten on failure, and may be v itself, as pt3_frame uses it.
int pt3_unit(const PT3* v, PT3* out) {
  double s = std::fabs(v->x) + std::fabs(v->y) + std::fabs(v->z);
  if (s <= g_geo_tol) return 0;
  double x = v->x / s, y = v->y / s, z = v->z / s;
  double len = std::sqrt(x * x + y * y + z * z);
  pt3_set(x / len, y / len, z / len, out);
  return 1;
}

// Returns 0 for parallel vectors. The limit applies to the cross product itself, so short vectors
// fail as well: perpendicular ones of length 1e-4 have a product of only 1e-8.
int pt3_unit_cross(const PT3* a, const PT3* b, PT3* out) {
  PT3 c;
  pt3_cross(a, b, &c);
  return pt3_unit(&c, out);
}

// polar is measured from the z axis and azimuth from x in the xy plane, so polar = 0 gives (0, 0,
// r) for any azimuth.
void pt3_from_angles(double r, double azimuth, double polar, PT3* out) {
  pt3_set(r * std::sin(polar) * std::cos(azimuth), r * std::sin(polar) * std::sin(azimuth),
          r * std::cos(polar), out);
}

double pt3_project_param(const PT3* p0, const PT3* p1, const PT3* q, PT3* foot) {
  PT3 d, e;
  pt3_sub(p1, p0, &d);
  pt3_sub(q, p0, &e);
  double t = pt3_dot(&d, &e) / pt3_dot(&d, &d);
  if (foot) pt3_set(p0->x + t * d.x, p0->y + t * d.y, p0->z + t * d.z, foot);
  return t;
}

// out is the vector from the foot to q, perpendicular to the line; the foot's parameter is
// returned.
double pt3_perp_from_line(const PT3* p0, const PT3* p1, const PT3* q, PT3* out) {
  PT3 foot;
  double t = pt3_project_param(p0, p1, q, &foot);
  pt3_sub(q, &foot, out);
  return t;
}

// Returns 0 for coincident or collinear points and then leaves n and d alone.
int pt3_plane_3pt(const PT3* p0, const PT3* p1, const PT3* p2, PT3* n, double* d) {
  PT3 a, b, u;
  pt3_sub(p1, p0, &a);
  pt3_sub(p2, p0, &b);
  if (!pt3_unit_cross(&a, &b, &u)) return 0;
  double dd = pt3_dot(&u, p0);
  // Keeps d non-negative by turning the normal away from the origin. Points at z = -5 whose cross
  // product points up give -5 at first, then n = (0, 0, -1) and d = 5.
  if (dd < 0) {
    pt3_scale(&u, -1, &u);
    dd = -dd;
  }
  *n = u;
  *d = dd;
  return 1;
}

// n must have unit length for the difference to be a distance.
int pt3_on_plane(const PT3* p, const PT3* n, double d) {
  return std::fabs(pt3_dot(p, n) - d) <= g_geo_len_tol;
}

// Normalises n in place and builds a right-handed frame n, u, v. The divisor is at least 1, so no
// direction of n needs a special case: (0, 0, 1) gives u = (1, 0, 0) and v = (0, 1, 0). u must not
// be n, since n is read again for v after u is written.
int pt3_frame(PT3* n, PT3* u, PT3* v) {
  if (!pt3_unit(n, n)) return 0;
  double c = n->x / (std::fabs(n->z) + 1);
  PT3 uu = {1 - c * n->x, -c * n->y, n->z >= 0 ? -n->x : n->x};
  *u = uu;
  if (v) pt3_cross(n, &uu, v);
  return 1;
}

// Tests for equal length and a right angle, both relative to the sum of the squared lengths.
int pt3_equal_perp(const PT3* a, const PT3* b) {
  double la = pt3_dot(a, a), lb = pt3_dot(b, b);
  double tol = (la + lb) * g_geo_tol;
  return std::fabs(la - lb) <= tol && std::fabs(pt3_dot(a, b)) <= tol;
}

// Rodrigues' formula: the part of v along the unit axis is kept and the rest turned. An axis too
// short to normalise leaves out unwritten, so a caller has to preset it.
void pt3_rotate_vector(const PT3* v, const PT3* axis, double c, double s, PT3* out) {
  PT3 h;
  if (!pt3_unit(axis, &h)) return;
  PT3 hxv;
  pt3_cross(&h, v, &hxv);
  double hv = pt3_dot(&h, v) * (1 - c);
  pt3_set(v->x * c + h.x * hv + hxv.x * s, v->y * c + h.y * hv + hxv.y * s,
          v->z * c + h.z * hv + hxv.z * s, out);
}

void pt3_rotate_about_axis(const PT3* p, const PT3* axis_pt, const PT3* axis_dir, double c,
                           double s, PT3* out) {
  PT3 d, r;
  pt3_sub(p, axis_pt, &d);
  // Presets the result, so a degenerate axis leaves the point where it is instead of adding an
  // uninitialised vector.
  r = d;
  pt3_rotate_vector(&d, axis_dir, c, s, &r);
  pt3_add(axis_pt, &r, out);
}

// --- planarity --------------------------------------------------------------------------------------

void pt3_planarity_step(const PT3* p, PT3 pts[2], PT3* n, double* d, int* state) {
  switch (*state) {
    case 0:
      pts[0] = *p;
      *state = 1;
      break;
    case 1:
      // A repeat of the first point gives no direction, so the state waits for a distinct one.
      if (pt3_coincide(p, &pts[0])) break;
      pts[1] = *p;
      *state = 2;
      break;
    case 2:
      // Points collinear with the first two are skipped until one spans a plane.
      if (pt3_plane_3pt(&pts[0], &pts[1], p, n, d)) *state = 3;
      break;
    default:
      // Covers state 3 and above: each further point off the plane adds one, so the state never
      // returns to 3.
      if (!pt3_on_plane(p, n, *d)) *state += 1;
      break;
  }
}

// --- transforms --------------------------------------------------------------------------------------

void xf3_identity(XFORM3* out) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) out->m[r][c] = (r == c) ? 1.0 : 0.0;
}

void xf3_apply(const PT3* p, const XFORM3* m, PT3* out) {
  double x = p->x, y = p->y, z = p->z;
  PT3 r = {m->m[0][0] * x + m->m[0][1] * y + m->m[0][2] * z + m->m[0][3],
           m->m[1][0] * x + m->m[1][1] * y + m->m[1][2] * z + m->m[1][3],
           m->m[2][0] * x + m->m[2][1] * y + m->m[2][2] * z + m->m[2][3]};
  *out = r;
}

void xf3_apply_vector(const PT3* v, const XFORM3* m, PT3* out) {
  double x = v->x, y = v->y, z = v->z;
  PT3 r = {m->m[0][0] * x + m->m[0][1] * y + m->m[0][2] * z,
           m->m[1][0] * x + m->m[1][1] * y + m->m[1][2] * z,
           m->m[2][0] * x + m->m[2][1] * y + m->m[2][2] * z};
  *out = r;
}

void xf3_copy(const XFORM3* src, XFORM3* dst) { *dst = *src; }

// Writes straight into out while still reading a and b, so out must be neither of them;
// xf3_compose goes through a local for that case.
void xf3_compose_raw(XFORM3* out, const XFORM3* a, const XFORM3* b) {
  // out = b * a: apply a, then b.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      double v = b->m[r][0] * a->m[0][c] + b->m[r][1] * a->m[1][c] + b->m[r][2] * a->m[2][c];
      // Only the translation column takes b's own offset. Moving by 1 in x and then scaling by 2
      // gives 2 * 1 + 0 = 2.
      if (c == 3) v += b->m[r][3];
      out->m[r][c] = v;
    }
  }
}

void xf3_compose(const XFORM3* a, const XFORM3* b, XFORM3* out) {
  XFORM3 t;
  xf3_compose_raw(&t, a, b);
  *out = t;
}

void xf3_compose_to_first(XFORM3* a, const XFORM3* b) { xf3_compose(b, a, a); }
void xf3_compose_to_second(const XFORM3* a, XFORM3* b) { xf3_compose(b, a, b); }

// Columns of equal length at right angles to each other mean uniform scaling with rotation. The
// tolerance is relative to the squared lengths; mirrored matrices pass, and the translation is not
// looked at.
int xf3_is_similarity(const XFORM3* m) {
  double col[3][3];
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) col[c][r] = m->m[r][c];
  auto dot = [&](int i, int j) {
    return col[i][0] * col[j][0] + col[i][1] * col[j][1] + col[i][2] * col[j][2];
  };
  double l0 = dot(0, 0), l1 = dot(1, 1), l2 = dot(2, 2);
  double tol = (l0 + l1 + l2) * g_geo_tol;
  return std::fabs(l0 - l1) <= tol && std::fabs(l1 - l2) <= tol && std::fabs(l0 - l2) <= tol &&
         std::fabs(dot(0, 1)) <= tol && std::fabs(dot(0, 2)) <= tol && std::fabs(dot(1, 2)) <= tol;
}
