// Points, vectors, boxes, transforms, planes and the two global tolerances.
//
// All geometry code compares through g_geo_tol (parameters, normalisation guards,
// parallelism, bulge straightness) and g_geo_len_tol (coincidence of points, zero vector
// components, box margins). geo_set_tol() moves both, keeping their ratio.
#pragma once

#include <cstdint>

struct PT2 {
  double x, y;
};

struct PT3 {
  double x, y, z;
};

struct BOX2 {
  double xmin, ymin, xmax, ymax;
};

struct BOX3 {
  double xmin, ymin, zmin, xmax, ymax, zmax;
};

// Row r: three linear coefficients and the translation of output coordinate r.
struct XFORM3 {
  double m[3][4];
};

constexpr double GEO_PI = 3.141592653589793;
constexpr double GEO_HALF_PI = 1.570796326794897;
constexpr double GEO_THREE_HALF_PI = 4.7123889803846915;
constexpr double GEO_TWO_PI = 6.283185307179586;

// --- tolerances -------------------------------------------------------------------------------
extern double g_geo_tol;      // parameter tolerance, 1e-6 at start
extern double g_geo_len_tol;  // length tolerance, 1e-5 at start

void geo_set_tol(double t);

// Edits of curves and profiles so far: every kernel operation that changes a curve's geometry,
// range or box, an element, or a profile's element list adds one. Caches of derived data
// (a region's side index) hold only while it stands still.
extern uint64_t g_geo_edits;
inline void geo_note_edit() { ++g_geo_edits; }
double geo_get_tol();
double geo_tol_ratio();

// Saves the tolerance, sets another for a scope and restores it.
class GeoTolScope {
 public:
  explicit GeoTolScope(double t) : saved_(geo_get_tol()) { geo_set_tol(t); }
  ~GeoTolScope() { geo_set_tol(saved_); }
  GeoTolScope(const GeoTolScope&) = delete;
  GeoTolScope& operator=(const GeoTolScope&) = delete;

 private:
  double saved_;
};

// --- 2D points and vectors ----------------------------------------------------------------------
void pt2_set(double x, double y, PT2* out);
void pt2_copy(const PT2* src, PT2* dst);
PT2* pt2_new(double x, double y);
void pt2_add(const PT2* a, const PT2* b, PT2* out);
void pt2_sub(const PT2* a, const PT2* b, PT2* out);
void pt2_scale(const PT2* v, double k, PT2* out);
double pt2_dot(const PT2* a, const PT2* b);
double pt2_cross(const PT2* a, const PT2* b);
double pt2_length(const PT2* v);
double pt2_dist(const PT2* a, const PT2* b);
int pt2_coincide(const PT2* a, const PT2* b);
int pt2_unit(const PT2* v, PT2* out);
int pt2_scale_l1(const PT2* v, PT2* out);
int pt2_parallel(const PT2* a, const PT2* b);
double pt2_angle(const PT2* v);
double geo_angle(double y, double x);
void pt2_rotate_cs(const PT2* v, double c, double s, PT2* out);
void pt2_rotate_about_cs(const PT2* p, const PT2* centre, double c, double s, PT2* out);
void pt2_rotate(const PT2* v, double angle, PT2* out);
void pt2_rotate_about(const PT2* p, const PT2* centre, double angle, PT2* out);
double pt2_project_param(const PT2* p0, const PT2* p1, const PT2* q, PT2* foot);
void pt2_chord_coords(const PT2* p0, const PT2* p1, const PT2* q, double* along, double* across);

// --- 2D boxes -------------------------------------------------------------------------------------
void box2_from_pt(BOX2* box, const PT2* p);
void box2_from_centre(BOX2* box, const PT2* centre, double w, double h);
void box2_centre(const BOX2* box, PT2* out);
void box2_extend(BOX2* box, const PT2* p);
void box2_union(BOX2* box, const BOX2* other);
void box2_union_of(const BOX2* a, const BOX2* b, BOX2* out);
void box2_copy(const BOX2* src, BOX2* dst);
int box2_overlap_within(double m, const BOX2* a, const BOX2* b);
int box2_overlap(const BOX2* a, const BOX2* b);
int box2_overlap_by(const BOX2* a, const BOX2* b, double m);

// --- 3D points, vectors and planes -------------------------------------------------------------------
void pt3_set(double x, double y, double z, PT3* out);
void pt3_copy(const PT3* src, PT3* dst);
void pt3_zero(PT3* out);
PT3* pt3_new(double x, double y, double z);
void pt3_add(const PT3* a, const PT3* b, PT3* out);
void pt3_sub(const PT3* a, const PT3* b, PT3* out);
void pt3_scale(const PT3* v, double k, PT3* out);
double pt3_dot(const PT3* a, const PT3* b);
void pt3_cross(const PT3* a, const PT3* b, PT3* out);
double pt3_length(const PT3* v);
double pt3_dist(const PT3* a, const PT3* b);
int pt3_coincide(const PT3* a, const PT3* b);
int pt3_unit(const PT3* v, PT3* out);
int pt3_unit_cross(const PT3* a, const PT3* b, PT3* out);
void pt3_from_angles(double r, double azimuth, double polar, PT3* out);
double pt3_project_param(const PT3* p0, const PT3* p1, const PT3* q, PT3* foot);
double pt3_perp_from_line(const PT3* p0, const PT3* p1, const PT3* q, PT3* out);
int pt3_plane_3pt(const PT3* p0, const PT3* p1, const PT3* p2, PT3* n, double* d);
int pt3_on_plane(const PT3* p, const PT3* n, double d);
int pt3_frame(PT3* n, PT3* u, PT3* v);
int pt3_equal_perp(const PT3* a, const PT3* b);
void pt3_rotate_vector(const PT3* v, const PT3* axis, double c, double s, PT3* out);
void pt3_rotate_about_axis(const PT3* p, const PT3* axis_pt, const PT3* axis_dir, double c,
                           double s, PT3* out);

// Planarity test: the caller zeroes *state and feeds points until the state exceeds 3.
// State 3 at the end: planar with (n, d); 0-2: coincident or collinear; 4 on: not planar.
void pt3_planarity_step(const PT3* p, PT3 pts[2], PT3* n, double* d, int* state);

// --- transforms ---------------------------------------------------------------------------------------
void xf3_identity(XFORM3* out);
void xf3_apply(const PT3* p, const XFORM3* m, PT3* out);
void xf3_apply_vector(const PT3* v, const XFORM3* m, PT3* out);  // linear part only
void xf3_copy(const XFORM3* src, XFORM3* dst);
void xf3_compose(const XFORM3* a, const XFORM3* b, XFORM3* out);  // a first, then b
void xf3_compose_raw(XFORM3* out, const XFORM3* a, const XFORM3* b);
void xf3_compose_to_first(XFORM3* a, const XFORM3* b);   // a := b then a
void xf3_compose_to_second(const XFORM3* a, XFORM3* b);  // b := b then a
int xf3_is_similarity(const XFORM3* m);
