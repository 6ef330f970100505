/*
 * Draws through ImageCanvas onto small in-memory images and reads the pixels back, so lines,
 * fills, figures, XOR mode and clipping are pinned down to single pixels. The drawing tests start
 * from a white image, select pens and brushes, draw, and then call finish or let the canvas go out
 * of scope before they look at the image. Expected colours come from the palette by index, and the
 * first test ties those indices to fixed RGB values.
 */
#include "platform/qt/qt_canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "../qt_test_app.h"

namespace {

using platform::ImageCanvas;
using platform::Pen;
using platform::PenStyle;
using platform::Point;
using platform::Rect;

// A new QImage has undefined contents, so the fill is needed before any pixel is compared. RGB32
// keeps no transparency, so pixel() gives opaque values that compare directly with qRgb().
QImage white_image(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  return img;
}

QRgb rgb(int index) { return platform::qt_palette_color(index).rgb(); }

int count_colour(const QImage& img, QRgb c) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) == c;
  return n;
}

TEST(ImageCanvas, PaletteIsTheSixteenColours) {
  EXPECT_EQ(rgb(0), qRgb(0, 0, 0));
  EXPECT_EQ(rgb(4), qRgb(128, 0, 0));
  EXPECT_EQ(rgb(7), qRgb(192, 192, 192));
  EXPECT_EQ(rgb(8), qRgb(128, 128, 128));
  EXPECT_EQ(rgb(12), qRgb(255, 0, 0));
  EXPECT_EQ(rgb(14), qRgb(255, 255, 0));
  EXPECT_EQ(rgb(15), qRgb(255, 255, 255));
  // An index outside 0 to 15 gives black, on either side of the range.
  EXPECT_EQ(rgb(16), qRgb(0, 0, 0));
  EXPECT_EQ(rgb(-1), qRgb(0, 0, 0));
}

TEST(ImageCanvas, LinesAreOnePixelWideAndStartAtTheCurrentPosition) {
  qt_test_app();
  QImage img = white_image(20, 10);
  ImageCanvas c(&img);
  c.select_pen(Pen{12, PenStyle::solid});
  c.move_to(2, 5);
  c.line_to(10, 5);
  // Starts where the last line ended: line_to moves the current position along with it.
  c.line_to(10, 1);
  c.finish();
  // The loops leave out the corner (10,5) and the end point (10,1), so the test doesn't depend on
  // whether a line sets its last pixel.
  for (int x = 2; x < 10; ++x) EXPECT_EQ(img.pixel(x, 5), rgb(12)) << x;
  for (int y = 2; y < 5; ++y) EXPECT_EQ(img.pixel(10, y), rgb(12)) << y;
  EXPECT_EQ(img.pixel(1, 5), rgb(15));
  EXPECT_EQ(img.pixel(5, 4), rgb(15));
  EXPECT_EQ(img.pixel(5, 6), rgb(15));
  int n = count_colour(img, rgb(12));
  // The first line sets x 2 to 9, 8 pixels, and the second y 2 to 4, 3 pixels: 11 for certain. The
  // corner and the far end may add one each, which gives 13.
  EXPECT_GE(n, 11);
  EXPECT_LE(n, 13);
}

TEST(ImageCanvas, XorDrawnTwiceRestoresAndSetsEachPixelOnce) {
  qt_test_app();
  QImage img = white_image(40, 30);
  ImageCanvas c(&img);
  c.fill_rect(Rect{5, 5, 20, 20}, 2);
  c.select_pen(Pen{9, PenStyle::solid});
  c.move_to(0, 0);
  c.line_to(39, 29);
  c.finish();
  // Taken after the fill and the diagonal, so the second XOR pass has to bring back several
  // colours, not just white. copy() gives the image its own pixels, which later drawing can't
  // change.
  const QImage before = img.copy();
  // The box is closed by repeating its first point. If that corner were drawn twice in one pass,
  // XOR would cancel itself and leave (3,3) white.
  const Point box[] = {{3, 3}, {30, 3}, {30, 25}, {3, 25}, {3, 3}};
  c.set_xor(true);
  c.select_pen(Pen{15, PenStyle::solid});
  c.polyline(box, 5);
  c.finish();
  // White XOR white is black: every border pixel that was white is flipped exactly once.
  EXPECT_EQ(img.pixel(3, 3), qRgb(0, 0, 0));
  EXPECT_EQ(img.pixel(30, 25), qRgb(0, 0, 0));
  EXPECT_EQ(img.pixel(16, 3), qRgb(0, 0, 0));
  EXPECT_NE(img, before);
  c.polyline(box, 5);
  c.finish();
  EXPECT_EQ(img, before);
  // Fills ignore XOR mode.
  c.fill_rect(Rect{0, 0, 2, 2}, 12);
  c.finish();
  EXPECT_EQ(img.pixel(1, 1), rgb(12));
}

TEST(ImageCanvas, DottedPensLeaveGaps) {
  qt_test_app();
  QImage img = white_image(100, 10);
  ImageCanvas c(&img);
  c.select_pen(Pen{0, PenStyle::dotted});
  c.move_to(0, 5);
  c.line_to(100, 5);
  c.finish();
  int set = 0, gaps = 0;
  // Anything that isn't the pen's black counts as a gap here; the gap's colour is tested below.
  for (int x = 0; x < 100; ++x) (img.pixel(x, 5) == rgb(0) ? set : gaps)++;
  EXPECT_GT(set, 20);
  EXPECT_GT(gaps, 20);
  // The gaps take the background colour: a line drawn dotted over its solid self (as a
  // selected curve is) shows dotted, by line and by polyline.
  for (bool poly : {false, true}) {
    c.select_pen(Pen{4, PenStyle::solid});
    c.set_background(14);
    const Point pts[2] = {{0, 7}, {100, 7}};
    // The solid pass comes first so that the row is all red. If the dotted pen left its gaps
    // untouched, they would stay red and the background count would be 0.
    for (PenStyle style : {PenStyle::solid, PenStyle::dotted}) {
      c.select_pen(Pen{4, style});
      if (poly) {
        c.polyline(pts, 2);
      } else {
        c.move_to(0, 7);
        c.line_to(100, 7);
      }
    }
    c.finish();
    int red = 0, background = 0;
    for (int x = 0; x < 99; ++x) {
      red += img.pixel(x, 7) == rgb(4);
      background += img.pixel(x, 7) == rgb(14);
    }
    EXPECT_GT(red, 20) << poly;
    EXPECT_GT(background, 20) << poly;
    // The two counts must add up to the 99 columns read, so no pixel is left white or blended.
    EXPECT_EQ(red + background, 99) << poly;
  }
}

TEST(ImageCanvas, FiguresExcludeTheirRightAndBottomEdges) {
  qt_test_app();
  QImage img = white_image(30, 30);
  ImageCanvas c(&img);
  c.select_pen(Pen{4, PenStyle::solid});
  // A fresh canvas has no brush, and selecting one returns the brush it replaces.
  int old = c.select_brush(platform::NO_BRUSH);
  EXPECT_EQ(old, platform::NO_BRUSH);
  c.rectangle(Rect{2, 2, 12, 12});
  c.select_brush(10);
  c.ellipse(Rect{14, 14, 26, 26});
  c.finish();
  EXPECT_EQ(img.pixel(2, 2), rgb(4));
  // Rect{2, 2, 12, 12} puts its border on 2 to 11, so (11,11) is the last pen pixel and (12,12)
  // stays white. The ellipse likewise reaches row 25 but not 26.
  EXPECT_EQ(img.pixel(11, 11), rgb(4));
  EXPECT_EQ(img.pixel(12, 12), rgb(15));
  EXPECT_EQ(img.pixel(7, 7), rgb(15));  // no brush: the inside stays
  EXPECT_EQ(img.pixel(20, 20), rgb(10));  // brush fills the ellipse
  EXPECT_EQ(img.pixel(14, 20), rgb(4));
  EXPECT_EQ(img.pixel(20, 25), rgb(4));
  EXPECT_EQ(img.pixel(20, 26), rgb(15));
  EXPECT_EQ(img.pixel(26, 20), rgb(15));
}

TEST(ImageCanvas, StateSelectionsReturnWhatWasBefore) {
  qt_test_app();
  QImage img = white_image(4, 4);
  ImageCanvas c(&img);
  EXPECT_EQ(c.size().width, 4);
  Pen old = c.select_pen(Pen{3, PenStyle::dotted});
  // The starting state is pen colour 0, background 15 and XOR off, as the returned values show.
  EXPECT_EQ(old.color, 0);
  EXPECT_EQ(c.select_pen(old).color, 3);
  EXPECT_EQ(c.set_background(8), 15);
  EXPECT_FALSE(c.set_xor(true));
  EXPECT_TRUE(c.set_xor(false));
  c.text(0, 0, "Ab");  // no crash, whatever fonts there are
  QImage empty;
  ImageCanvas none(&empty);
  none.move_to(0, 0);
  none.line_to(5, 5);  // nothing to draw on: nothing happens
  EXPECT_EQ(none.size().width, 0);
}

}  // namespace

// A figure drawn through a clip of two rectangles (one set before the painter opens, as after
// finish) sets inside them exactly the pixels the unclipped figure sets, dotted pens' gaps and
// lines clipped at both ends included, and nothing outside; clear_clip draws everywhere again.
TEST(ImageCanvas, ClippedDrawingIsTheUnclippedPictureInsideTheClip) {
  qt_test_app();
  const Rect clip[2] = {{13, 7, 41, 30}, {50, 2, 57, 61}};
  auto draw = [](ImageCanvas& c) {
    c.fill_rect(Rect{5, 5, 20, 20}, 7);
    for (PenStyle style : {PenStyle::solid, PenStyle::dotted}) {
      c.select_pen(Pen{style == PenStyle::solid ? 12 : 1, style});
      c.set_background(15);
      for (int k = 0; k < 12; ++k) {
        c.move_to(1 + 3 * k, 63);
        // The slope changes with k, and up to k = 3 the end point has x of 64 or more, off the
        // 64-pixel image.
        c.line_to(70 - 2 * k, 1 + 5 * k);
      }
      const Point zig[5] = {{0, 20}, {33, 25}, {45, 3}, {58, 40}, {12, 44}};
      c.polyline(zig, 5);
    }
    c.select_pen(Pen{2, PenStyle::solid});
    c.ellipse(Rect{30, 20, 62, 50});
    c.rectangle(Rect{8, 10, 52, 35});
    c.text(14, 12, "Ab");
  };
  QImage plain = white_image(64, 64), clipped = white_image(64, 64);
  {
    ImageCanvas c(&plain);
    draw(c);
  }
  {
    ImageCanvas c(&clipped);
    // Colour 14 marks the area outside the clip. The white fill after set_clip then repaints only
    // the inside, so the figures start on white there as in the plain image, and anything drawn
    // outside shows up as a pixel that is no longer 14.
    c.fill_rect(Rect{0, 0, 64, 64}, 14);
    ASSERT_TRUE(c.set_clip(clip, 2));
    c.fill_rect(Rect{0, 0, 64, 64}, 15);
    draw(c);
    c.finish();
    c.select_pen(Pen{12, PenStyle::solid});
    c.move_to(0, 0);  // the next painter keeps the clip
    c.line_to(63, 63);
    c.clear_clip();
    c.move_to(0, 63);
    c.line_to(63, 0);
  }
  // The clipped image also got the diagonal from (0,0) to (63,63), so the expected picture needs
  // it too, drawn without a clip.
  QImage expect = plain.copy();
  {
    ImageCanvas c(&expect);
    c.select_pen(Pen{12, PenStyle::solid});
    c.move_to(0, 0);
    c.line_to(63, 63);
  }
  int differ = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool in = std::any_of(std::begin(clip), std::end(clip), [&](const Rect& r) {
        // Left and top belong to the clip, right and bottom don't: {50, 2, 57, 61} covers x 50 to
        // 56 and y 2 to 60.
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
      });
      const QRgb want = in ? expect.pixel(x, y) : rgb(14);
      // The line drawn after clear_clip runs over the points with x + y = 63 and crosses both
      // areas, so those pixels are left out. Differences are counted, so a failure gives one
      // message and not up to 4096.
      const bool on_last_line = x + y == 63;
      if (!on_last_line && clipped.pixel(x, y) != want) ++differ;
    }
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(clipped.pixel(40, 23), rgb(12));  // the line drawn after clear_clip
}
