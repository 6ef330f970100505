// The recording canvas: what it replays into rectangles is what the recorded drawing drew
// there, across blocks whose pens were chosen blocks earlier.
#include "ui/view/canvas_record.h"

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>

#include "../qt_test_app.h"
#include "platform/qt/qt_canvas.h"

namespace {

using platform::Pen;
using platform::PenStyle;
using platform::Point;
using platform::Rect;

// Many short segments in a few pens (chosen rarely, so that most blocks start from a pen
// an earlier block chose), dotted ones with opaque gaps, a polyline and a cross.
void draw(platform::Canvas& c) {
  c.set_background(15);
  for (int k = 0; k < 1200; ++k) {
    if (k % 500 == 0) c.select_pen(Pen{1 + k / 500, k % 1000 ? PenStyle::dotted : PenStyle::solid});
    const int x = (k * 7) % 90, y = (k * 13) % 70;
    c.move_to(x, y);
    c.line_to(x + 9 - k % 19, y + 5 - k % 11);
  }
  const Point zig[4] = {{2, 60}, {40, 5}, {60, 66}, {95, 10}};
  c.polyline(zig, 4);
  c.polyline(zig + 1, 2);
  c.select_pen(Pen{12, PenStyle::solid});
  c.move_to(30, 30);
  c.line_to(70, 34);
  c.ellipse(Rect{50, 40, 70, 60});
}

TEST(CanvasRecord, ReplayedIntoRectanglesIsTheRecordedPictureThere) {
  qt_test_app();
  QImage drawn(100, 80, QImage::Format_RGB32), replayed(100, 80, QImage::Format_RGB32);
  drawn.fill(Qt::white);
  replayed.fill(Qt::white);
  CanvasRecord record;
  {
    platform::ImageCanvas c(&drawn);
    record.begin(&c);
    draw(record);
    record.end();
  }
  const std::vector<Rect> rects = {{10, 10, 30, 25}, {61, 3, 64, 77}};
  {
    platform::ImageCanvas c(&replayed);
    c.fill_rect(Rect{0, 0, 100, 80}, 14);
    ASSERT_TRUE(c.set_clip(rects.data(), 2));
    c.fill_rect(Rect{0, 0, 100, 80}, 15);
    const Pen before{9, PenStyle::dotted};
    c.select_pen(before);
    record.replay(&c, rects);
    const Pen after = c.select_pen(before);
    EXPECT_EQ(after.color, before.color);
    EXPECT_EQ(after.style, before.style);
  }
  int differ = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 100; ++x) {
      const bool in = std::any_of(rects.begin(), rects.end(), [&](const Rect& r) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
      });
      differ += replayed.pixel(x, y) != (in ? drawn.pixel(x, y) : platform::qt_palette_color(14).rgb());
    }
  EXPECT_EQ(differ, 0);
}

}  // namespace
