// A canvas that passes every call on to another and keeps what it draws, so that the part
// of it falling into some rectangles can be drawn again later, in the same order and with
// the same pens, which gives the same pixels there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/canvas.h"

class CanvasRecord final : public platform::Canvas {
 public:
  // Starts a recording of the calls made to target, from its present state.
  void begin(platform::Canvas* target);
  void end() { m_target = nullptr; }  // stops passing calls on; keeps the recording
  void clear();
  bool empty() const { return m_ops.empty(); }

  // Draws on dc again what was recorded that may touch one of the rectangles; dc's pen,
  // brush, background and XOR mode are as before afterwards.
  void replay(platform::Canvas* dc, const std::vector<platform::Rect>& rects) const;

  platform::Size size() const override;
  platform::Pen select_pen(platform::Pen pen) override;
  int select_brush(int color) override;
  int set_background(int color) override;
  bool set_xor(bool on) override;
  void move_to(int x, int y) override;
  void line_to(int x, int y) override;
  void polyline(const platform::Point* pts, int n) override;
  void ellipse(const platform::Rect& r) override;
  void rectangle(const platform::Rect& r) override;
  void fill_rect(const platform::Rect& r, int color) override;
  void text(int x, int y, std::string_view utf8) override;
  platform::TextMetrics text_metrics() const override;
  int text_width(std::string_view utf8) const override;
  bool set_clip(const platform::Rect* rects, int n) override;
  void clear_clip() override;

 private:
  enum Kind : uint8_t { PEN, BRUSH, BACKGROUND, XOR, MOVE, LINE, SEGMENT, POLYLINE, ELLIPSE, RECTANGLE, FILL, TEXT };
  struct Op {
    Kind kind;
    platform::Rect box;  // pixels it may touch; the end points of a line or segment
    int arg, count;      // colour, style or flag; first point or text and point count
  };
  // Every kBlockOps operations, the state they start from and the pixels they may touch.
  struct State {
    platform::Pen pen{0, platform::PenStyle::solid};
    int brush = platform::NO_BRUSH, background = 15;
    bool xor_on = false;
    platform::Point pos{0, 0};
  };
  struct Block {
    size_t first;
    State state;
    platform::Rect box;
  };
  static constexpr size_t kBlockOps = 256;

  void add(Kind kind, const platform::Rect& box, int arg = 0, int count = 0);
  void apply(platform::Canvas* dc, const Op& op) const;

  platform::Canvas* m_target = nullptr;
  State m_state;
  std::vector<Op> m_ops;
  std::vector<Block> m_blocks;
  std::vector<platform::Point> m_points;
  std::vector<std::string> m_texts;
};
