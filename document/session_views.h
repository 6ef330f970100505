// The VIEWS section of session files: the stored form of one CAM view (its frame's
// placement and its view state), its 500-byte packing, the window placement blob, and the
// interface through which the session writer and reader reach a CAM view.
//
// Sections: the record; packing; the CAM view's side.
//
// The document layer cannot see the view classes: a CAM view implements SessionCamView,
// and the session code finds it among the document's views with a dynamic_cast.
#pragma once

#include "document/bstream.h"
#include "geometry/geo_vec.h"
#include "platform/app_host.h"

// --- the record --------------------------------------------------------------------------------

constexpr int SESSION_VIEW_STORED_SIZE = 500;
constexpr int PLACEMENT_STORED_SIZE = 22;  // the 11 fields of a window placement, as int16
constexpr int SESSION_VIEWS_MAX = 10;      // CAM views a session keeps

// Everything a session keeps of one CAM view, in stored order, with the byte offsets of the
// 500-byte form. The view-window fields are those of the view's vw_view record except its
// device context, pixel sizes, width-to-height ratio and reserved double, which the view
// sets again before it paints. Reserved fields are stored as given; a view writes the
// values noted. The int fields from first_fit_pending to reserved_e are stored as int16.
struct SESSION_VIEW {
  platform::WindowPlacement frame;      // 0: the view's frame window
  double reserved_a[3] = {0, 0, 0};     // 22
  double base_width = 0;                // 46
  double base_height = 0;               // 54
  int first_fit_pending = 0;            // 62
  double camera_reserved_a[3] = {0, 0, 0};  // 64: the camera block
  double azimuth = 0;                   // 88
  double elevation = 0;                 // 96
  double camera_reserved_b = 0;         // 104
  double world_to_window[2][4] = {};    // 112: vw_view rows of window x and y
  double window_to_world[3][3] = {};    // 176: vw_view inverse, rows of world x, y, z
  double pixel_world_size = 0;          // 248: world length of one pixel
  PT3 centre{0, 0, 0};                  // 256
  PT3 half_width{0, 0, 0};              // 280
  PT3 half_height{0, 0, 0};             // 304
  double viewport[4] = {0, 0, 1, 1};    // 328: xmin, ymin, xmax, ymax (normalised)
  // 360: 34 bytes not stored (written as zeros)
  double reserved_b[4] = {0, 0, 0, 0};  // 394
  double zoom = 0;                      // 426
  double zoom_step = 0;                 // 434
  int pan_step = 0;                     // 442
  int rotate_step = 0;                  // 444
  int refit_pending = 0;                // 446
  int grid = 0;                         // 448
  int reserved_c = 0;                   // 450
  int selected_only = 0;                // 452
  int reserved_d[6] = {};               // 454: 0
  int display_mask = 0;                 // 466
  int reserved_e[10] = {};              // 468: 0
  int reserved_f = 0;                   // 488: int32, 0
  int background = 15;                  // 492: int32, palette index
  int reserved_g = 4;                   // 496: int32, 4
};

// --- packing -----------------------------------------------------------------------------------

// Each field's low 16 bits (length, flags, showCmd, minimum x, y, maximum x, y, normal
// left, top, right, bottom); read back sign-extended.
void placement_pack(const platform::WindowPlacement* p, unsigned char out[PLACEMENT_STORED_SIZE]);
void placement_unpack(const unsigned char in[PLACEMENT_STORED_SIZE], platform::WindowPlacement* p);
// As a blob of 22 bytes: 1 / 0 (a failed read leaves *p unchanged).
int bstream_write_placement(BSTREAM* s, const platform::WindowPlacement* p);
int bstream_read_placement(BSTREAM* s, platform::WindowPlacement* p);

void session_view_pack(const SESSION_VIEW* v, unsigned char out[SESSION_VIEW_STORED_SIZE]);
void session_view_unpack(const unsigned char in[SESSION_VIEW_STORED_SIZE], SESSION_VIEW* v);

// --- the CAM view's side -----------------------------------------------------------------------

// What a CAM view gives to and takes from a session. The session writer walks the
// document's views in order and asks each one that implements this (at most ten); the
// reader closes the document's CAM views, opens one new CAM view per stored record through
// the document, restores each and activates the last.
class SessionCamView {
 public:
  virtual ~SessionCamView() = default;

  // The placement of the view's frame window and the view's current state (the camera,
  // the whole view-window record, zoom, steps, flags and the background index). False when
  // the frame's placement cannot be read: the session is then not written.
  virtual bool save_session_view(SESSION_VIEW* out) const = 0;

  // Called once on a view the reader has just opened: applies view.frame to the view's
  // frame window, makes the view's first fit (so that its viewport exists) and then takes
  // every field of the record, the view-window fields into its vw_view record. The values
  // come from a file and may be anything (zero, huge, negative, not finite, a frame far off
  // the screen): the view must stay usable, e.g. by keeping its fitted state where a value
  // cannot be used, and never crash or hang on them. False when the placement cannot be
  // applied to the frame.
  virtual bool restore_session_view(const SESSION_VIEW& view) = 0;

  // Makes the view's frame the active child frame of the main window.
  virtual void activate_session_frame() = 0;
};
