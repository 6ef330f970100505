// A canvas that logs the fills, frames and texts drawn on it with their colours.
#pragma once

#include <string>
#include <vector>

#include "platform/canvas.h"

namespace dlgtest {

struct DrawOp {
  enum Kind { FILL, FRAME, TEXT } kind;
  platform::Rect rect;  // fills and frames; texts: left and top only
  int color;            // fill colour, frame pen, text pen
  std::string text;
};

struct DrawLog : platform::Canvas {
  std::vector<DrawOp> ops;
  platform::Pen pen{0, platform::PenStyle::solid};
  int brush = platform::NO_BRUSH;

  platform::Size size() const override { return {200, 100}; }
  platform::Pen select_pen(platform::Pen p) override { return std::exchange(pen, p); }
  int select_brush(int b) override { return std::exchange(brush, b); }
  int set_background(int) override { return 15; }
  bool set_xor(bool) override { return false; }
  void move_to(int, int) override {}
  void line_to(int, int) override {}
  void polyline(const platform::Point*, int) override {}
  void ellipse(const platform::Rect&) override {}
  void rectangle(const platform::Rect& r) override { ops.push_back({DrawOp::FRAME, r, pen.color, {}}); }
  void fill_rect(const platform::Rect& r, int color) override { ops.push_back({DrawOp::FILL, r, color, {}}); }
  void text(int x, int y, std::string_view s) override {
    ops.push_back({DrawOp::TEXT, {x, y, x, y}, pen.color, std::string(s)});
  }

  std::vector<DrawOp> of(DrawOp::Kind k) const {
    std::vector<DrawOp> out;
    for (const DrawOp& o : ops)
      if (o.kind == k) out.push_back(o);
    return out;
  }
};

}  // namespace dlgtest
