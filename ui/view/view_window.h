// View window: the parallel projection of the job's 3D world onto the pixels of one drawing
// surface, and drawing through it.
//
// The camera is a centre and two half-axis vectors that span the visible part of the view
// plane; two affine rows map a world point to window coordinates (0..1 across the surface,
// x to the right, y downwards; the centre at (0.5, 0.5)). After every rebuild one half-axis
// is lengthened so that a pixel covers the same world length across and down, and the frame
// keeps a margin of 2 pixels on every side. Drawing goes to the canvas the record holds
// while a viewport has it acquired; without one, drawing calls do nothing.
//
// Sections: record; creation and sizing; frame access; coordinate conversions; drawing;
// the entity store's view mapping.
#pragma once

#include "document/entity_store.h"
#include "geometry/curve3.h"
#include "geometry/geo_vec.h"
#include "platform/canvas.h"

// --- record ------------------------------------------------------------------------------------
// Allocated by vw_create with malloc and freed by its owner with free. Copied whole into a
// CAM view's saved state; the canvas, the pixel sizes, the ratio and the reserved double are
// not part of what a session keeps.
struct vw_view {
  double world_to_window[2][4];  // row 0 window x, row 1 window y: m0 X + m1 Y + m2 Z + m3
  double window_to_world[3][3];  // row r world coordinate r: a0 wx + a1 wy + a2
  double pixel_size;             // chord tolerance of curve drawing, smallest zoom box
  PT3 center;
  PT3 half_width;                // centre to the middle of the right edge
  PT3 half_height;               // centre to the middle of the top edge
  double viewport[4];            // xmin, ymin, xmax, ymax in window coordinates: 0, 0, 1, 1
  platform::Canvas* dc;          // null while nothing is being drawn
  int pixel_width, pixel_height;  // at least 1
  double ratio;                  // pixel width / pixel height
  double reserved;
};

constexpr int VW_MARGIN_PIXELS = 2;
constexpr int VW_POINT_BATCH = 50;  // points per polyline of vw_draw_points

// --- creation and sizing -------------------------------------------------------------------------
vw_view* vw_create(const PT3* center, const PT3* half_width, const PT3* half_height,
                   int pixel_width, int pixel_height);  // null when memory runs out
vw_view* vw_create_2d(double cx, double cy, double width, double height, int pixel_width,
                      int pixel_height);  // top view
// vw_set_pixel_size, vw_build_projection, then the pixel size; null when the projection
// cannot be built.
vw_view* vw_refit(vw_view* view, int pixel_width, int pixel_height);
vw_view* vw_update(vw_view* view);  // vw_refit with the stored pixel sizes
int vw_set_pixel_size(vw_view* view, int width, int height);  // 0 for null, else 1
// 1; 0 (the record unchanged) when the half-axes are zero, parallel or not finite.
int vw_build_projection(vw_view* view);
platform::Canvas* vw_set_dc(vw_view* view, platform::Canvas* dc);  // the previous one

// --- frame access (each setter ends with vw_update) ----------------------------------------------
void vw_get_center(const vw_view* view, PT3* center);
void vw_set_center(vw_view* view, const PT3* center);
void vw_get_center_2d(const vw_view* view, double* x, double* y);
void vw_get_frame(const vw_view* view, PT3* center, PT3* half_width, PT3* half_height);
void vw_set_frame(vw_view* view, const PT3* center, const PT3* half_width,
                  const PT3* half_height);
void vw_get_extent(const vw_view* view, double* width, double* height);
// A value at or below g_geo_tol leaves that half-axis as it is.
void vw_set_extent(vw_view* view, double width, double height);
void vw_get_window_box(const vw_view* view, BOX2* box);
void vw_zoom_box(vw_view* view, const BOX2* box, double factor);  // a top view of the box
void vw_fit_box(vw_view* view, const BOX2* box);
void vw_fit_box3(vw_view* view, const BOX3* box, double factor);  // keeps the view direction
// Azimuth and elevation in degrees; keeps the centre and both half-axis lengths.
void vw_set_angles(vw_view* view, double azimuth, double elevation);

// --- coordinate conversions ----------------------------------------------------------------------
void vw_window_to_pixel(const vw_view* view, const PT2* window, platform::Point* pixel);
void vw_pixel_to_window(const vw_view* view, const platform::Point* pixel, PT2* window);
void vw_world_to_window(const vw_view* view, const PT3* world, PT2* window);
void vw_world_to_pixel(const PT3* world, const vw_view* view, platform::Point* pixel);
void vw_pixel_to_world(const platform::Point* pixel, const vw_view* view, PT3* world);
void vw_pixel_to_world_2d(const platform::Point* pixel, const vw_view* view, double* x,
                          double* y);
double vw_pixel_world_size(const vw_view* view);

// --- drawing (nothing without a record or a canvas) -------------------------------------------------
void vw_move_to(vw_view* view, const PT2* window);
void vw_line_to(vw_view* view, const PT2* window);
void vw_move_to_pixel(vw_view* view, const platform::Point* pixel);
void vw_line_to_pixel(vw_view* view, const platform::Point* pixel);
void vw_move_to_3d(const PT3* world, vw_view* view);
void vw_line_to_3d(const PT3* world, vw_view* view);
void vw_polyline_pixels(vw_view* view, const platform::Point* pixels, int n);  // n > 1
// One connected polyline through the projected points, drawn 50 points at a time.
void vw_draw_points(const PT3* world, int n, vw_view* view);
int vw_draw_points_cb(const PT3* world, int n, void* view);  // returns 1
// The curve through the polyliner: chord tolerance = pixel size, clip box about the view
// centre; start and end optional (null: the curve's own range).
void vw_draw_curve(const CURVE3* curve, const CURVE_PARM* start, const double* end,
                   vw_view* view);

// --- the entity store's view mapping -------------------------------------------------------------
// The table the view layer installs into an entity store (es_set_view_ops).
const ES_VIEW_OPS* vw_es_view_ops();
