// A canvas that records what is drawn on it, and a surface that hands it out.
#pragma once

#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/surface.h"

namespace ui_view_test {

// Keeps each drawing call as an Op in call order, so a test can check what was drawn and in what
// state. The select and set calls add no Op; they swap the canvas's state and return the old
// value, which a caller can put back. FakeSurface lends out its one canvas, so ops and state carry
// over between acquires.
struct RecordingCanvas : platform::Canvas {
  struct Op {
    std::string what;  // "move", "line", "polyline", "ellipse", "rectangle", "fill", "text"
    std::vector<platform::Point> pts;
    platform::Rect rect{};
    platform::Pen pen{};
    int brush = 0;
  };
  std::vector<Op> ops;
  platform::Pen pen{7, platform::PenStyle::solid};  // the canvas's own pen before any select
  int brush = 3;
  int background = 0;
  bool xor_on = false;
  // Counts pen selections only, including one that puts an old pen back.
  int selects = 0;
  platform::Size dims{200, 100};

  platform::Size size() const override { return dims; }
  platform::Pen select_pen(platform::Pen p) override {
    ++selects;
    platform::Pen old = pen;
    pen = p;
    return old;
  }
  int select_brush(int b) override {
    int old = brush;
    brush = b;
    return old;
  }
  int set_background(int c) override {
    int old = background;
    background = c;
    return old;
  }
  bool set_xor(bool on) override {
    bool old = xor_on;
    xor_on = on;
    return old;
  }
  // Stamps the op with the pen and brush selected now; a later select leaves it unchanged.
  void add(const char* what, std::vector<platform::Point> pts, platform::Rect r = {}) {
    ops.push_back(Op{what, std::move(pts), r, pen, brush});
  }
  void move_to(int x, int y) override { add("move", {{x, y}}); }
  void line_to(int x, int y) override { add("line", {{x, y}}); }
  void polyline(const platform::Point* p, int n) override { add("polyline", {p, p + n}); }
  void ellipse(const platform::Rect& r) override { add("ellipse", {}, r); }
  void rectangle(const platform::Rect& r) override { add("rectangle", {}, r); }
  void fill_rect(const platform::Rect& r, int color) override {
    add("fill", {}, r);
    // Replaces the selected brush that add() stored, in this op only; the canvas's own brush
    // stays.
    ops.back().brush = color;
  }
  // Keeps the position but drops the string.
  void text(int x, int y, std::string_view) override { add("text", {{x, y}}); }
};

struct FakeSurface : platform::Surface {
  RecordingCanvas canvas;
  bool gives_canvas = true;
  // A refused acquire is not counted, while each release is, whatever pointer it gets.
  int acquired = 0, released = 0;

  platform::Size client_size() const override { return canvas.dims; }
  platform::Canvas* acquire_canvas() override {
    if (!gives_canvas) return nullptr;
    ++acquired;
    return &canvas;
  }
  void release_canvas(platform::Canvas*) override { ++released; }
  void set_paint_handler(platform::PaintHandler) override {}
  void invalidate(const platform::Rect*) override {}
  void repaint_now() override {}
  void set_capture(bool) override {}
  bool has_capture() const override { return false; }
  void set_cursor(platform::Cursor) override {}
};

}  // namespace ui_view_test
