// The drawing surface of the entity kinds and the geometry groups: what the draw handlers
// need of a viewport, as one process-wide table of operations that the view layer installs
// (es_set_draw_ops). The handlers are given the view layer's viewport as an opaque
// ES_VIEWPORT and hand it back to the table; the document never sees the view layer's
// types.
//
// Without a table (or without an operation) nothing is drawn and no input is pending.
#pragma once

#include <cstdint>

#include "document/entity_store.h"
#include "geometry/geo_vec.h"

struct CURVE3;
struct LINE3;

// The last end point a run of segments drew and its pixel, so that a segment starting where
// the last one ended projects one point. One memo serves one pass over one view.
struct ES_PIXEL_MEMO {
  PT3 world;
  int x, y;
  int valid;  // 0: nothing remembered
};

struct ES_DRAW_OPS {
  int (*set_color)(ES_VIEWPORT* vp, int index);    // palette index; returns the previous one
  int (*set_dotted)(ES_VIEWPORT* vp, int dotted);  // 1 dotted, 0 solid; returns the previous
  int (*background)(ES_VIEWPORT* vp);              // background palette index
  // World length of one pixel: view width in world units / window client width in pixels.
  double (*world_per_pixel)(ES_VIEWPORT* vp);
  void (*draw_curve)(ES_VIEWPORT* vp, const CURVE3* curve);  // current colour and pen
  void (*draw_line)(ES_VIEWPORT* vp, const PT3* a, const PT3* b);
  // Pixel of a world point; 0 when it has none.
  int (*world_to_pixel)(ES_VIEWPORT* vp, const PT3* p, int* px, int* py);
  // Hollow square and circle of radius r pixels about a pixel, in the current pen.
  void (*square_marker)(ES_VIEWPORT* vp, int px, int py, int r);
  void (*circle_marker)(ES_VIEWPORT* vp, int px, int py, int r);
  // Whether user input waits (0 while the redraw may not be interrupted).
  int (*input_pending)(ES_VIEWPORT* vp);
  // The straight segment a-b, drawn as draw_curve draws the line curve from a to b; memo may
  // be null. Without it the line curve goes to draw_curve.
  void (*draw_segment)(ES_VIEWPORT* vp, const PT3* a, const PT3* b, ES_PIXEL_MEMO* memo) = nullptr;
  // An arc motion of a tool path, drawn as draw_curve draws it (the surface may keep its
  // points between redraws). Without it the arc goes to draw_curve.
  void (*draw_motion_arc)(ES_VIEWPORT* vp, const CURVE3* curve) = nullptr;
  // A tool path drawn again from what the surface kept of it for the view as it is (path and
  // serial name it as it is now): 1 drawn, 0 stopped by waiting input, -1 nothing kept. Else
  // the handler walks the path between begin_path and end_path (completed: not stopped), and
  // the surface may keep what the walk drew.
  int (*draw_kept_path)(ES_VIEWPORT* vp, const void* path, uint64_t serial) = nullptr;
  void (*begin_path)(ES_VIEWPORT* vp, const void* path, uint64_t serial) = nullptr;
  void (*end_path)(ES_VIEWPORT* vp, int completed) = nullptr;
};

// Installs the table (null: none); returns the previous one.
const ES_DRAW_OPS* es_set_draw_ops(const ES_DRAW_OPS* ops);
const ES_DRAW_OPS* es_draw_ops();

// --- calls through the table (each does nothing, or answers 0, without an operation) ------------

int es_vp_set_color(ES_VIEWPORT* vp, int index);
int es_vp_set_dotted(ES_VIEWPORT* vp, int dotted);
int es_vp_background(ES_VIEWPORT* vp);
double es_vp_world_per_pixel(ES_VIEWPORT* vp);
void es_vp_draw_curve(ES_VIEWPORT* vp, const CURVE3* curve);
void es_vp_draw_segment(ES_VIEWPORT* vp, const PT3* a, const PT3* b, ES_PIXEL_MEMO* memo);
void es_vp_draw_motion_arc(ES_VIEWPORT* vp, const CURVE3* curve);
int es_vp_draw_kept_path(ES_VIEWPORT* vp, const void* path, uint64_t serial);  // -1 without it
void es_vp_begin_path(ES_VIEWPORT* vp, const void* path, uint64_t serial);
void es_vp_end_path(ES_VIEWPORT* vp, int completed);
// The line from a to b as a curve over *line, its box set: parameters 0 to 1.
void es_line_curve(const PT3* a, const PT3* b, LINE3* line, CURVE3* curve);
void es_vp_draw_line(ES_VIEWPORT* vp, const PT3* a, const PT3* b);
int es_vp_world_to_pixel(ES_VIEWPORT* vp, const PT3* p, int* px, int* py);
int es_vp_input_pending(ES_VIEWPORT* vp);

// Start-marker functions of the geometry groups: a hollow square or circle.
void es_square_marker(ES_VIEWPORT* vp, int px, int py, int r);
void es_circle_marker(ES_VIEWPORT* vp, int px, int py, int r);

// Cross through a world point: two lines parallel to the world X and Y axes, each arm
// `pixels` long on the screen.
void es_draw_cross(ES_VIEWPORT* vp, const PT3* p, int pixels);
