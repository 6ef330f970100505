// Canvas over a QImage.
//
// GDI conventions kept: lines leave out their last pixel (flat caps on a cosmetic pen),
// rectangles and ellipses exclude their right and bottom edges, fills ignore XOR mode.
#include "platform/qt/qt_canvas.h"

#include <QRegion>
#include <QVarLengthArray>
#include <algorithm>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPalette>
#include <QPen>
#include <QPoint>
#include <vector>

namespace platform {

// Draws lines, shapes, fills and text into a QImage through a QPainter that is opened by the first
// call that needs it and kept until finish(). The selecting calls only record the pen, brush,
// background and XOR mode and mark what changed; painter() brings the QPainter up to date before
// anything is drawn. The clip is a list of rectangles that survives finish(), and lines are tested
// against it first, so that one wholly outside costs no painter work. Colours are palette indices,
// turned into QColor when they are applied.
QColor qt_palette_color(int index) {
  // The system colours are read from the running application; without one, or for an index outside
  // their range, palette_rgb answers instead.
  if (index >= SYS_COLOR_WINDOW && index < SYS_COLOR_WINDOW + SYS_COLOR_COUNT &&
      QGuiApplication::instance()) {
    const QPalette pal = QGuiApplication::palette();
    switch (index) {
      case SYS_COLOR_WINDOW:
        return pal.color(QPalette::Active, QPalette::Base);
      case SYS_COLOR_WINDOW_TEXT:
        return pal.color(QPalette::Active, QPalette::Text);
      case SYS_COLOR_HIGHLIGHT:
        return pal.color(QPalette::Active, QPalette::Highlight);
      case SYS_COLOR_HIGHLIGHT_TEXT:
        return pal.color(QPalette::Active, QPalette::HighlightedText);
      default:
        return pal.color(QPalette::Active, QPalette::WindowText);
    }
  }
  Rgb c = palette_rgb(index);
  return QColor(c.r, c.g, c.b);
}

namespace {

// The right and bottom edges are exclusive, so their difference is the width or height: {2, 0, 5,
// 1} covers columns 2 to 4 of row 0.
QRegion clip_region(const std::vector<Rect>& rects) {
  QRegion region;
  for (const Rect& r : rects) region += QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
  return region;
}

}  // namespace

ImageCanvas::ImageCanvas(QImage* image) : image_(image) {}

ImageCanvas::~ImageCanvas() { finish(); }

Size ImageCanvas::size() const { return Size{image_->width(), image_->height()}; }

// A new QPainter starts with Qt's defaults, so the whole state is marked for setting again. A
// second call finds no painter and ends nothing.
void ImageCanvas::finish() {
  if (painter_) painter_->end();
  painter_.reset();
  state_dirty_ = true;
}

QPainter* ImageCanvas::painter() {
  if (image_->isNull()) return nullptr;
  if (!painter_) {
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(image_)) {
      painter_.reset();
      return nullptr;
    }
    painter_->setRenderHint(QPainter::Antialiasing, false);
    // The clip has no dirty flag: it is applied here on opening, and set_clip and clear_clip
    // change an open painter themselves.
    if (!clip_.empty()) painter_->setClipRegion(clip_region(clip_));
    state_dirty_ = true;
  }
  // A change of pen alone sets only the pen again; a dirty state includes the pen, since a fresh
  // painter has none of ours.
  if (state_dirty_ || pen_dirty_) {
    QPen pen(qt_palette_color(pen_.color));
    pen.setWidth(0);
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setStyle(pen_.style == PenStyle::dotted ? Qt::DotLine : Qt::SolidLine);
    painter_->setPen(pen);
    pen_dirty_ = false;
  }
  if (state_dirty_) {
    if (brush_ == NO_BRUSH)
      painter_->setBrush(Qt::NoBrush);
    else
      painter_->setBrush(qt_palette_color(brush_));
    painter_->setBackground(qt_palette_color(background_));
    painter_->setBackgroundMode(Qt::TransparentMode);
    // Under XOR, drawing the same line a second time gives back the pixels it covered.
    painter_->setCompositionMode(xor_ ? QPainter::RasterOp_SourceXorDestination
                                      : QPainter::CompositionMode_SourceOver);
    state_dirty_ = false;
  }
  return painter_.get();
}

// The painter's state is set again only when a selection changes it.
Pen ImageCanvas::select_pen(Pen pen) {
  Pen old = pen_;
  if (pen.color != old.color || pen.style != old.style) pen_dirty_ = true;
  pen_ = pen;
  return old;
}

int ImageCanvas::select_brush(int color) {
  int old = brush_;
  if (color != old) state_dirty_ = true;
  brush_ = color;
  return old;
}

int ImageCanvas::set_background(int color) {
  int old = background_;
  if (color != old) state_dirty_ = true;
  background_ = color;
  return old;
}

bool ImageCanvas::set_xor(bool on) {
  bool old = xor_;
  if (on != old) state_dirty_ = true;
  xor_ = on;
  return old;
}

// A null or empty list removes the clip and returns false. A list holding only empty rectangles
// keeps a clip that lets nothing through and returns true.
bool ImageCanvas::set_clip(const Rect* rects, int n) {
  clip_.clear();
  if (!rects || n <= 0) {
    clear_clip();
    return false;
  }
  clip_bounds_ = rects[0];
  for (int i = 0; i < n; ++i) {
    const Rect& r = rects[i];
    if (r.left >= r.right || r.top >= r.bottom) continue;
    // The bounds start at the first rectangle that has an area: {0, 0, 0, 0} followed by {10, 10,
    // 20, 20} gives {10, 10, 20, 20}, not a box reaching back to 0.
    if (clip_.empty()) clip_bounds_ = r;
    clip_bounds_ = Rect{std::min(clip_bounds_.left, r.left), std::min(clip_bounds_.top, r.top),
                        std::max(clip_bounds_.right, r.right), std::max(clip_bounds_.bottom, r.bottom)};
    clip_.push_back(r);
  }
  // An empty clip_ means no clip, so an empty rectangle must stand in the list here.
  if (clip_.empty()) clip_.push_back(Rect{0, 0, 0, 0});  // nothing drawn
  if (painter_) painter_->setClipRegion(clip_region(clip_));
  return true;
}

void ImageCanvas::clear_clip() {
  clip_.clear();
  if (painter_) painter_->setClipping(false);
}

// Needs at least one point, as pts[0] is read unchecked. The test uses the points' box, so false
// does not prove that a pixel is drawn: a diagonal may pass the corner of a clip rectangle.
bool ImageCanvas::clipped_away(const Point* pts, int n) const {
  if (clip_.empty()) return false;
  int x0 = pts[0].x, x1 = x0, y0 = pts[0].y, y1 = y0;
  for (int i = 1; i < n; ++i) {
    x0 = std::min(x0, pts[i].x);
    x1 = std::max(x1, pts[i].x);
    y0 = std::min(y0, pts[i].y);
    y1 = std::max(y1, pts[i].y);
  }
  // The box includes its last points while a clip rectangle excludes its right and bottom edges.
  // With left 10 and right 20, a point at x 20 misses and one at x 10 does not.
  auto misses = [&](const Rect& r) { return x1 < r.left || x0 >= r.right || y1 < r.top || y0 >= r.bottom; };
  if (misses(clip_bounds_)) return true;
  return std::all_of(clip_.begin(), clip_.end(), misses);
}

void ImageCanvas::move_to(int x, int y) { pos_ = Point{x, y}; }

// As the device does, the gaps of a dotted line (not in XOR mode) take the background
// colour: a line drawn dotted over its solid self shows dotted.
struct ImageCanvas::OpaqueGaps {
  QPainter* p;
  bool on;
  OpaqueGaps(QPainter* painter, const Pen& pen, bool xor_on)
      : p(painter), on(pen.style == PenStyle::dotted && !xor_on) {
    if (on) p->setBackgroundMode(Qt::OpaqueMode);
  }
  // painter() sets the transparent mode only when the whole state is dirty, so without this reset
  // the opaque mode would last into later drawing.
  ~OpaqueGaps() {
    if (on) p->setBackgroundMode(Qt::TransparentMode);
  }
};

void ImageCanvas::line_to(int x, int y) {
  const Point ends[2] = {pos_, Point{x, y}};
  if (clipped_away(ends, 2)) {
    // The position moves on even when nothing is drawn, so that the next line_to starts from the
    // right place.
    pos_ = ends[1];
    return;
  }
  if (QPainter* p = painter()) {
    OpaqueGaps gaps(p, pen_, xor_);
    p->drawLine(QPoint(pos_.x, pos_.y), QPoint(x, y));
  }
  pos_ = Point{x, y};
}

void ImageCanvas::polyline(const Point* pts, int n) {
  if (!pts || n < 2 || clipped_away(pts, n)) return;
  QPainter* p = painter();
  if (!p) return;
  QVarLengthArray<QPoint, 64> q(n);
  for (int i = 0; i < n; ++i) q[i] = QPoint(pts[i].x, pts[i].y);
  OpaqueGaps gaps(p, pen_, xor_);
  p->drawPolyline(q.data(), n);
}

// The outline pen adds a pixel to the right and bottom, hence the 1 taken off: {0, 0, 10, 10}
// becomes a QRect of width 9 whose outline covers columns 0 to 9.
void ImageCanvas::ellipse(const Rect& r) {
  if (QPainter* p = painter())
    p->drawEllipse(QRect(r.left, r.top, r.right - r.left - 1, r.bottom - r.top - 1));
}

void ImageCanvas::rectangle(const Rect& r) {
  if (QPainter* p = painter())
    p->drawRect(QRect(r.left, r.top, r.right - r.left - 1, r.bottom - r.top - 1));
}

void ImageCanvas::fill_rect(const Rect& r, int color) {
  QPainter* p = painter();
  if (!p) return;
  // Replaces the selected mode, XOR included, for this fill. Marking the state dirty afterwards
  // makes the next painter() call put the selected mode back.
  p->setCompositionMode(QPainter::CompositionMode_Source);
  p->fillRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), qt_palette_color(color));
  state_dirty_ = true;
}

namespace {
QString utf8_text(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
}  // namespace

// Measuring does not open the painter: without one the application's font is used.
TextMetrics ImageCanvas::text_metrics() const {
  const QFontMetrics fm(painter_ ? painter_->font() : QGuiApplication::font());
  return TextMetrics{fm.height(), fm.ascent(), fm.averageCharWidth()};
}

int ImageCanvas::text_width(std::string_view utf8) const {
  const QFontMetrics fm(painter_ ? painter_->font() : QGuiApplication::font());
  return fm.horizontalAdvance(utf8_text(utf8));
}

void ImageCanvas::text(int x, int y, std::string_view utf8) {
  QPainter* p = painter();
  if (!p) return;
  // y is the top of the text but drawText wants the baseline: with y 10 and an ascent of 12 it is
  // drawn at 22.
  p->drawText(QPoint(x, y + QFontMetrics(p->font()).ascent()), utf8_text(utf8));
}

}  // namespace platform
