// Drawing surface: one window's client area as the drawing code sees it.
//
// Drawing outside a paint goes to the canvas of acquire_canvas() and shows when the canvas is
// released. A paint (after invalidate, or when the window system asks) calls the paint
// handler with the canvas and the rectangle to renew; drawing code never keeps a canvas
// beyond the acquire/release pair or the paint call.
#pragma once

#include <functional>

#include "platform/canvas.h"

namespace platform {

// Cursor shapes: the standard ones, and the program's own by resource id.
enum class CursorShape : int { arrow = 0, wait = 1, cross = 2, resource = 3, size_ns = 4 };

struct Cursor {
  CursorShape shape;
  int resource_id;  // for CursorShape::resource
};

using PaintHandler = std::function<void(Canvas& canvas, const Rect& area)>;

class Surface {
 public:
  virtual ~Surface() = default;

  virtual Size client_size() const = 0;
  // The canvas to draw on now, or null when there is none; always paired with release.
  virtual Canvas* acquire_canvas() = 0;
  virtual void release_canvas(Canvas* canvas) = 0;
  virtual void set_paint_handler(PaintHandler handler) = 0;
  virtual void invalidate(const Rect* area) = 0;  // null: the whole client area
  virtual void repaint_now() = 0;                 // paints what is invalid at once
  virtual void set_capture(bool on) = 0;          // mouse input to this surface only
  virtual bool has_capture() const = 0;
  virtual void set_cursor(Cursor cursor) = 0;
};

}  // namespace platform
