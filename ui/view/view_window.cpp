// View window: projection, frame, conversions and drawing of one drawing surface.
#include "ui/view/view_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "geometry/polyline3.h"

namespace {

// Radians per degree, rounded to 8 decimals: 90 degrees becomes 1.5707961, about 2e-7 short of a
// right angle, so sines and cosines in vw_set_angles that should be 0 come out as tiny values.
constexpr double kDegree = 0.01745329;
constexpr double kAngleTol = 1e-5;
constexpr double kPixelLimit = 1e9;  // pixel coordinates are kept within an int

// Sum of the absolute components, which is never below the vector's length; vw_draw_curve uses it
// as a generous bound.
double l1(const PT3& v) { return std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z); }

bool finite3(const PT3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// NaN must be caught before the clamp, which would pass it on to a cast with no defined result.
// The cast drops the fraction toward zero; rounding is left to the caller.
int to_pixel(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::clamp(v, -kPixelLimit, kPixelLimit));
}

// A zero vector stays zero instead of being divided by its length.
void set_unit(PT3* v) {
  double len = pt3_length(v);
  if (len > 0) pt3_scale(v, 1 / len, v);
}

platform::Point to_point(const PT3* world, const vw_view* view) {
  platform::Point p;
  vw_world_to_pixel(world, view, &p);
  return p;
}

}  // namespace

// --- creation and sizing -------------------------------------------------------------------------

vw_view* vw_create(const PT3* center, const PT3* half_width, const PT3* half_height,
                   int pixel_width, int pixel_height) {
  // The caller receives a record even if vw_refit fails inside: its matrices and pixel_size then
  // stay at the zeros set by memset. The viewport has to be filled in before vw_refit, because the
  // projection reads it.
  auto* view = static_cast<vw_view*>(std::malloc(sizeof(vw_view)));
  if (!view) return nullptr;
  std::memset(view, 0, sizeof(vw_view));
  view->center = *center;
  view->half_width = *half_width;
  view->half_height = *half_height;
  view->dc = nullptr;
  view->reserved = 0.01;
  view->viewport[0] = 0;
  view->viewport[1] = 0;
  view->viewport[2] = 1;
  view->viewport[3] = 1;
  vw_refit(view, pixel_width, pixel_height);
  return view;
}

vw_view* vw_create_2d(double cx, double cy, double width, double height, int pixel_width,
                      int pixel_height) {
  // Width and height are full extents, while the record stores half-axes. The axes run along +x
  // and +y, giving a view straight down z; the refit may then lengthen one of them.
  PT3 c{cx, cy, 0}, hw{width / 2, 0, 0}, hh{0, height / 2, 0};
  return vw_create(&c, &hw, &hh, pixel_width, pixel_height);
}

// The order matters: the projection needs the new pixel counts, and the world size of a pixel is
// read from the new rows. If the projection fails, the new pixel counts stay in the record beside
// the previous rows and pixel_size.
vw_view* vw_refit(vw_view* view, int pixel_width, int pixel_height) {
  if (!vw_set_pixel_size(view, pixel_width, pixel_height)) return nullptr;
  if (!vw_build_projection(view)) return nullptr;
  view->pixel_size = vw_pixel_world_size(view);
  return view;
}

vw_view* vw_update(vw_view* view) {
  if (!view) return nullptr;
  // The stored sizes are read here, before vw_refit can test for null, hence the check above.
  return vw_refit(view, view->pixel_width, view->pixel_height);
}

int vw_set_pixel_size(vw_view* view, int width, int height) {
  if (!view) return 0;
  // At least one pixel each way keeps the ratio, and later the divisions in vw_pixel_to_window,
  // defined.
  view->pixel_width = std::max(width, 1);
  view->pixel_height = std::max(height, 1);
  view->ratio = static_cast<double>(view->pixel_width) / view->pixel_height;
  return 1;
}

// Call flow: margins E, F -> Gram terms A, B, J, Y -> scales G, I that square the pixels ->
// lengthened half-axes -> their dual rows -> offsets -> inverse columns.
int vw_build_projection(vw_view* view) {
  if (!view || view->pixel_width <= 0 || view->pixel_height <= 0) return 0;
  const double* r = view->viewport;
  const double pw = view->pixel_width, ph = view->pixel_height;
  PT3 hw = view->half_width, hh = view->half_height;
  const PT3 c = view->center;
  // Window distance from the centre to the frame's edge, less the margin. With 100 pixels across,
  // e = 0.5 - 0.02 = 0.48, so the right edge lies at 0.98, which is pixel 98.
  double e = (r[2] - r[0]) / 2 - VW_MARGIN_PIXELS / pw;
  double f = (r[3] - r[1]) / 2 - VW_MARGIN_PIXELS / ph;
  double a = pt3_dot(&hw, &hw), b = pt3_dot(&hh, &hh), j = pt3_dot(&hw, &hh);
  // Squared area of the parallelogram spanned by the half-axes; it is zero when they are parallel
  // or one is zero. It divides the rows below, and the test is written as !(y > 0) so that NaN
  // fails too.
  double y = a * b - j * j;
  // Zero, parallel or non-finite half-axes have no projection, nor a surface whose margins
  // leave no width (4 pixels across or down).
  if (!(y > 0) || !std::isfinite(y) || !finite3(c) || e == 0 || f == 0) return 0;
  // World length per pixel across (v) and down (d), both multiplied by pw so that they compare
  // directly. For 100 x 50 pixels and half-axes of length 10, v = 10 / 0.48 = 20.83 and d = 10 * 2
  // / 0.46 = 43.48. Then g = v / d = 0.479 and the half-width grows to 20.87, giving 0.435 world
  // units per pixel both ways.
  double v = std::sqrt(a) / e;
  double d = std::sqrt(b) * (pw / ph) / f;
  double g = 1, i = 1;
  // Equal within rounding: already square (so that a rebuild changes nothing).
  if (std::fabs(v - d) > 1e-12 * std::max(std::fabs(v), std::fabs(d))) {
    if (v > d)
      i = d / v;
    else
      g = v / d;
  }
  // The shorter side is lengthened first; the rows below are those of the lengthened frame,
  // which equal the scaled rows of the given one.
  pt3_scale(&hw, 1 / g, &hw);
  pt3_scale(&hh, 1 / i, &hh);
  // The axes have changed length, so the Gram terms must be taken again before the rows use them.
  a = pt3_dot(&hw, &hw);
  b = pt3_dot(&hh, &hh);
  j = pt3_dot(&hw, &hh);
  y = a * b - j * j;
  const double hwv[3] = {hw.x, hw.y, hw.z}, hhv[3] = {hh.x, hh.y, hh.z};
  for (int k = 0; k < 3; ++k) {
    // Row 0 gives e along hw and 0 along hh; row 1 gives 0 along hw and -f along hh, the sign
    // turning window y downwards. The j terms keep this true for half-axes that are not
    // perpendicular.
    view->world_to_window[0][k] = e * (b * hwv[k] - j * hhv[k]) / y;
    view->world_to_window[1][k] = -f * (a * hhv[k] - j * hwv[k]) / y;
  }
  double hwc = pt3_dot(&hw, &c), hhc = pt3_dot(&hh, &c);
  // The offsets are chosen so that the centre maps to exactly (0.5, 0.5).
  view->world_to_window[0][3] = 0.5 - e * (b * hwc - j * hhc) / y;
  view->world_to_window[1][3] = 0.5 + f * (a * hhc - j * hwc) / y;
  const double cv[3] = {c.x, c.y, c.z};
  for (int k = 0; k < 3; ++k) {
    // The first two columns are the world steps for one window unit across and down; the third is
    // the world point at window (0, 0), half a step back from the centre each way.
    double col0 = hwv[k] / e, col1 = -hhv[k] / f;
    view->window_to_world[k][0] = col0;
    view->window_to_world[k][1] = col1;
    view->window_to_world[k][2] = cv[k] - 0.5 * col0 - 0.5 * col1;
  }
  // The lengthened axes replace the given ones, so the frame getters report the fitted frame and
  // the next rebuild starts from it, not from the frame first asked for.
  view->half_width = hw;
  view->half_height = hh;
  return 1;
}

// Only swaps the pointer and releases nothing; the returned canvas lets a caller put the previous
// one back.
platform::Canvas* vw_set_dc(vw_view* view, platform::Canvas* dc) {
  if (!view) return nullptr;
  platform::Canvas* old = view->dc;
  view->dc = dc;
  return old;
}

// --- frame access -------------------------------------------------------------------------------

void vw_get_center(const vw_view* view, PT3* center) {
  if (view && center) *center = view->center;
}

void vw_set_center(vw_view* view, const PT3* center) {
  if (!view || !center) return;
  // The centre enters the row offsets and the inverse's third column, so a change has no effect on
  // conversions until the rebuild.
  view->center = *center;
  vw_update(view);
}

void vw_get_center_2d(const vw_view* view, double* x, double* y) {
  if (!view) return;
  if (x) *x = view->center.x;
  if (y) *y = view->center.y;
}

void vw_get_frame(const vw_view* view, PT3* center, PT3* half_width, PT3* half_height) {
  if (!view) return;
  if (center) *center = view->center;
  if (half_width) *half_width = view->half_width;
  if (half_height) *half_height = view->half_height;
}

// A null argument keeps that part of the frame, as vw_set_angles does with the centre. The rebuild
// may lengthen one of the axes just stored.
void vw_set_frame(vw_view* view, const PT3* center, const PT3* half_width,
                  const PT3* half_height) {
  if (!view) return;
  if (center) view->center = *center;
  if (half_width) view->half_width = *half_width;
  if (half_height) view->half_height = *half_height;
  vw_update(view);
}

void vw_get_extent(const vw_view* view, double* width, double* height) {
  if (!view) return;
  if (width) *width = 2 * pt3_length(&view->half_width);
  if (height) *height = 2 * pt3_length(&view->half_height);
}

// Scales each half-axis along its own direction: a half-width of length 5 and a width of 20 give a
// factor of 2. Because the rebuild can lengthen one axis, vw_get_extent may then return more than
// was set here.
void vw_set_extent(vw_view* view, double width, double height) {
  if (!view) return;
  double lw = pt3_length(&view->half_width), lh = pt3_length(&view->half_height);
  if (width > g_geo_tol && lw > 0) pt3_scale(&view->half_width, width / 2 / lw, &view->half_width);
  if (height > g_geo_tol && lh > 0)
    pt3_scale(&view->half_height, height / 2 / lh, &view->half_height);
  vw_update(view);
}

void vw_get_window_box(const vw_view* view, BOX2* box) {
  if (!view || !box) return;
  // Only the lengths of the half-axes are used, not their directions, so the box matches the
  // visible area when the axes lie along x and y.
  double w = pt3_length(&view->half_width), h = pt3_length(&view->half_height);
  box->xmin = view->center.x - w;
  box->xmax = view->center.x + w;
  box->ymin = view->center.y - h;
  box->ymax = view->center.y + h;
}

void vw_zoom_box(vw_view* view, const BOX2* box, double factor) {
  if (!view || !box) return;
  // A box without width or height, such as one around a single point, is widened to the current
  // pixel_size so that the half-axes don't become zero.
  double w = std::max(box->xmax - box->xmin, view->pixel_size);
  double h = std::max(box->ymax - box->ymin, view->pixel_size);
  PT3 c{(box->xmin + box->xmax) / 2, (box->ymin + box->ymax) / 2, 0};
  PT3 hw{w / 2 * factor, 0, 0}, hh{0, h / 2 * factor, 0};
  vw_set_frame(view, &c, &hw, &hh);
}

void vw_fit_box(vw_view* view, const BOX2* box) { vw_zoom_box(view, box, 1); }

// Projects the box's diagonals onto the two view directions and takes the largest span of each as
// the extent to show. The factor scales both spans, so a value above 1 leaves room around the box.
void vw_fit_box3(vw_view* view, const BOX3* box, double factor) {
  if (!view || !box) return;
  PT3 c{(box->xmin + box->xmax) / 2, (box->ymin + box->ymax) / 2, (box->zmin + box->zmax) / 2};
  double dx = box->xmax - box->xmin, dy = box->ymax - box->ymin, dz = box->zmax - box->zmin;
  // The four space diagonals, one per pair of opposite corners; fabs below covers their reverses.
  // A box's full span along any direction is reached by one of them. For a 4 x 2 x 0 box and u =
  // (0.6, 0.8, 0) the products are 4, -4, -0.8 and 0.8, so w = 4.
  const PT3 diagonals[4] = {{dx, dy, dz}, {-dx, -dy, dz}, {-dx, dy, dz}, {dx, -dy, dz}};
  PT3 u = view->half_width, v = view->half_height;
  set_unit(&u);
  set_unit(&v);
  double w = -1e6, h = -1e6;
  for (const PT3& d : diagonals) {
    w = std::max(w, std::fabs(pt3_dot(&d, &u)));
    h = std::max(h, std::fabs(pt3_dot(&d, &v)));
  }
  // Stored directly, since vw_set_extent ends with the rebuild that takes in both centre and size.
  view->center = c;
  vw_set_extent(view, factor * w, factor * h);
}

void vw_set_angles(vw_view* view, double azimuth, double elevation) {
  if (!view) return;
  // Elevation is measured from the z axis, so 0 looks straight down. Taking 90 from the azimuth
  // puts the eye a quarter turn behind the across direction: azimuth 0 and elevation 90 give an
  // eye of (0, -1, 0) and across (1, 0, 0), a front view.
  double t = (std::fabs(elevation) > kAngleTol ? azimuth - 90 : azimuth) * kDegree;
  double s = elevation * kDegree;
  PT3 eye{std::sin(s) * std::cos(t), std::sin(s) * std::sin(t), std::cos(s)};
  PT3 across;
  // With the eye on the z axis its cross product with up vanishes, so the across direction is
  // taken from the azimuth itself.
  if (std::fabs(s) < kAngleTol) {
    across = PT3{std::cos(t), std::sin(t), 0};
  } else {
    const PT3 up{0, 0, 1};
    pt3_cross(&up, &eye, &across);
  }
  set_unit(&across);
  // Despite its name this vector points to the top edge, as half_height requires: for azimuth 0
  // and elevation 0 it is (0, 1, 0).
  PT3 down;
  pt3_cross(&eye, &across, &down);
  set_unit(&down);
  PT3 hw, hh;
  pt3_scale(&across, pt3_length(&view->half_width), &hw);
  pt3_scale(&down, pt3_length(&view->half_height), &hh);
  vw_set_frame(view, nullptr, &hw, &hh);
}

// --- coordinate conversions ----------------------------------------------------------------------

void vw_window_to_pixel(const vw_view* view, const PT2* window, platform::Point* pixel) {
  pixel->x = to_pixel(view->pixel_width * window->x + 0.5);
  pixel->y = to_pixel(view->pixel_height * window->y + 0.5);
}

void vw_pixel_to_window(const vw_view* view, const platform::Point* pixel, PT2* window) {
  window->x = static_cast<double>(pixel->x) / view->pixel_width;
  window->y = static_cast<double>(pixel->y) / view->pixel_height;
}

// The rows lie in the view plane, so moving a point along the view direction leaves its window
// position unchanged.
void vw_world_to_window(const vw_view* view, const PT3* world, PT2* window) {
  const double(*m)[4] = view->world_to_window;
  window->x = m[0][0] * world->x + m[0][1] * world->y + m[0][2] * world->z + m[0][3];
  window->y = m[1][0] * world->x + m[1][1] * world->y + m[1][2] * world->z + m[1][3];
}

void vw_world_to_pixel(const PT3* world, const vw_view* view, platform::Point* pixel) {
  PT2 w;
  vw_world_to_window(view, world, &w);
  vw_window_to_pixel(view, &w, pixel);
}

// A pixel carries no depth, so the result lies in the plane through the centre spanned by the
// half-axes. Converting a world point to a pixel and back therefore loses its distance from that
// plane.
void vw_pixel_to_world(const platform::Point* pixel, const vw_view* view, PT3* world) {
  PT2 w;
  vw_pixel_to_window(view, pixel, &w);
  const double(*a)[3] = view->window_to_world;
  world->x = a[0][0] * w.x + a[0][1] * w.y + a[0][2];
  world->y = a[1][0] * w.x + a[1][1] * w.y + a[1][2];
  world->z = a[2][0] * w.x + a[2][1] * w.y + a[2][2];
}

void vw_pixel_to_world_2d(const platform::Point* pixel, const vw_view* view, double* x,
                          double* y) {
  PT3 p;
  vw_pixel_to_world(pixel, view, &p);
  if (x) *x = p.x;
  if (y) *y = p.y;
}

// An estimate smaller than a real pixel: with square pixels it is at most a quarter of a pixel's
// world length. For 100 x 50 pixels at 0.435 units each, seen from the top, s = 0.023 + 0.046 =
// 0.069 and the result is 1 / (0.069 * 150) = 0.097. It needs built rows, as zero rows would make
// it infinite.
double vw_pixel_world_size(const vw_view* view) {
  const double(*m)[4] = view->world_to_window;
  double s = std::fabs(m[0][0]) + std::fabs(m[0][1]) + std::fabs(m[0][2]) + std::fabs(m[1][0]) +
             std::fabs(m[1][1]) + std::fabs(m[1][2]);
  return 1 / (s * (view->pixel_width + view->pixel_height));
}

// --- drawing -----------------------------------------------------------------------------------------

void vw_move_to(vw_view* view, const PT2* window) {
  if (!view || !view->dc) return;
  platform::Point p;
  vw_window_to_pixel(view, window, &p);
  view->dc->move_to(p.x, p.y);
}

void vw_line_to(vw_view* view, const PT2* window) {
  if (!view || !view->dc) return;
  platform::Point p;
  vw_window_to_pixel(view, window, &p);
  view->dc->line_to(p.x, p.y);
}

void vw_move_to_pixel(vw_view* view, const platform::Point* pixel) {
  if (view && view->dc) view->dc->move_to(pixel->x, pixel->y);
}

void vw_line_to_pixel(vw_view* view, const platform::Point* pixel) {
  if (view && view->dc) view->dc->line_to(pixel->x, pixel->y);
}

void vw_move_to_3d(const PT3* world, vw_view* view) {
  if (!view || !view->dc) return;
  platform::Point p = to_point(world, view);
  view->dc->move_to(p.x, p.y);
}

void vw_line_to_3d(const PT3* world, vw_view* view) {
  if (!view || !view->dc) return;
  platform::Point p = to_point(world, view);
  view->dc->line_to(p.x, p.y);
}

void vw_polyline_pixels(vw_view* view, const platform::Point* pixels, int n) {
  if (view && view->dc && pixels && n > 1) view->dc->polyline(pixels, n);
}

// Longer input than one batch is drawn as consecutive batches sharing their boundary point.
void vw_draw_points(const PT3* world, int n, vw_view* view) {
  if (!view || !view->dc || !world || n < 2) return;
  platform::Point pixels[VW_POINT_BATCH];
  // Stepping by one less than the batch repeats the last point as the next first one, which keeps
  // the line connected. For n = 100 the batches cover points 0-49, 49-98 and 98-99; stopping
  // before n - 1 means no batch has fewer than two points.
  for (int start = 0; start < n - 1; start += VW_POINT_BATCH - 1) {
    int count = std::min(VW_POINT_BATCH, n - start);
    for (int i = 0; i < count; ++i) vw_world_to_pixel(&world[start + i], view, &pixels[i]);
    view->dc->polyline(pixels, count);
  }
}

// Matches the callback that cv3_polyline takes; the untyped pointer has to be the vw_view that
// vw_draw_curve hands over.
int vw_draw_points_cb(const PT3* world, int n, void* view) {
  vw_draw_points(world, n, static_cast<vw_view*>(view));
  return 1;
}

void vw_draw_curve(const CURVE3* curve, const CURVE_PARM* start, const double* end,
                   vw_view* view) {
  if (!view || !view->dc || !curve) return;
  // At least as long as the diagonal of the visible frame, whatever way the view is turned.
  // Half-axes (10, 0, 0) and (0, 5, 0) give 30, against a diagonal of about 22.4.
  double size = 2 * (l1(view->half_width) + l1(view->half_height));
  cv3_polyline(curve, start, end, view->pixel_size, &view->center, size, vw_draw_points_cb,
               view);
}

// --- the entity store's view mapping -------------------------------------------------------------

namespace {

void ops_pixel_to_world(const vw_view* view, int px, int py, PT3* out) {
  platform::Point p{px, py};
  vw_pixel_to_world(&p, view, out);
}

// Both outputs are written without a null test, unlike those of vw_get_frame in the same table.
void ops_world_to_window(const vw_view* view, const PT3* p, double* wx, double* wy) {
  PT2 w;
  vw_world_to_window(view, p, &w);
  *wx = w.x;
  *wy = w.y;
}

// The entries are matched by position, so their order must follow the fields of ES_VIEW_OPS.
const ES_VIEW_OPS kViewOps = {ops_pixel_to_world, vw_get_frame, ops_world_to_window,
                              vw_pixel_world_size};

}  // namespace

// The table has static storage, so the pointer stays valid for the whole run and must not be
// freed.
const ES_VIEW_OPS* vw_es_view_ops() { return &kViewOps; }
