// Canvas over a QImage: QPainter drawing with aliased one-pixel pens, so that raster XOR
// works and a window only blits the image when it paints.
#pragma once

#include <QImage>
#include <QPainter>
#include <memory>
#include <vector>

#include "platform/canvas.h"

namespace platform {

// The palette colour of an index; the system colours from the application's palette.
QColor qt_palette_color(int index);

class ImageCanvas final : public Canvas {
 public:
  // Draws on *image, which must outlive the canvas and keep its size while drawn on.
  explicit ImageCanvas(QImage* image);
  ~ImageCanvas() override;
  ImageCanvas(const ImageCanvas&) = delete;
  ImageCanvas& operator=(const ImageCanvas&) = delete;

  Size size() const override;
  Pen select_pen(Pen pen) override;
  int select_brush(int color) override;
  int set_background(int color) override;
  bool set_xor(bool on) override;
  void move_to(int x, int y) override;
  void line_to(int x, int y) override;
  void polyline(const Point* pts, int n) override;
  void ellipse(const Rect& r) override;
  void rectangle(const Rect& r) override;
  void fill_rect(const Rect& r, int color) override;
  void text(int x, int y, std::string_view utf8) override;
  TextMetrics text_metrics() const override;
  int text_width(std::string_view utf8) const override;
  bool set_clip(const Rect* rects, int n) override;
  void clear_clip() override;

  // Ends the painter so that the image can be read or blitted; drawing reopens it.
  void finish();
  const QImage& image() const { return *image_; }

 private:
  QPainter* painter();  // open, with the current state applied; null for an empty image
  struct OpaqueGaps;
  // Whether the pixels of a line through the points (their box) all lie outside the clip.
  bool clipped_away(const Point* pts, int n) const;

  QImage* image_;
  std::unique_ptr<QPainter> painter_;
  bool state_dirty_ = true;  // the painter's whole state to set again
  bool pen_dirty_ = true;    // its pen alone
  Pen pen_{0, PenStyle::solid};
  int brush_ = NO_BRUSH;
  int background_ = 15;
  bool xor_ = false;
  Point pos_{0, 0};
  std::vector<Rect> clip_;  // empty: no clip
  Rect clip_bounds_{0, 0, 0, 0};
};

}  // namespace platform
