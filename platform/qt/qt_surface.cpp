// Surface over a QWidget with a QImage back buffer.
#include "platform/qt/qt_surface.h"

#include <QCursor>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

namespace platform {

namespace {

// Keeps a window's picture in an image and copies it to the screen on paint. Drawing reaches the
// image either between acquire and release or through the paint handler, which renews the bounding
// box of the collected invalid region. The acquire count and the in-handler flag guard both ways:
// while either is set, the image is neither replaced nor renewed, so a nested paint or resize
// leaves the running drawing its buffer.
QImage new_buffer(const QSize& s) {
  QImage img(std::max(s.width(), 1), std::max(s.height(), 1), QImage::Format_RGB32);
  img.fill(qt_palette_color(15));
  return img;
}

}  // namespace

SurfaceWidget::SurfaceWidget(QWidget* parent)
    : QWidget(parent), buffer_(new_buffer(QSize(1, 1))), canvas_(&buffer_) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
}

SurfaceWidget::~SurfaceWidget() { canvas_.finish(); }

Size SurfaceWidget::client_size() const { return Size{width(), height()}; }

void SurfaceWidget::fit_buffer() {
  QSize want(std::max(width(), 1), std::max(height(), 1));
  if (buffer_.size() == want) return;
  // The painter must end before its image is replaced. The canvas keeps its pointer, since buffer_
  // is assigned in place.
  canvas_.finish();
  buffer_ = new_buffer(want);
  // The new image holds only the fill colour, so all of it is due for the handler.
  invalid_ = QRegion(buffer_.rect());
}

Canvas* SurfaceWidget::acquire_canvas() {
  if (acquired_ == 0 && !in_handler_) fit_buffer();
  ++acquired_;
  return &canvas_;
}

void SurfaceWidget::release_canvas(Canvas* canvas) {
  if (canvas != &canvas_ || acquired_ == 0) return;
  // Only the outermost release ends the painter and schedules the blit; inside the handler,
  // renew_invalid() does the ending.
  if (--acquired_ == 0 && !in_handler_) {
    canvas_.finish();
    update();
  }
}

void SurfaceWidget::set_paint_handler(PaintHandler handler) { handler_ = std::move(handler); }

void SurfaceWidget::invalidate(const Rect* area) {
  QRect r = area ? QRect(area->left, area->top, area->right - area->left,
                         area->bottom - area->top)
                 : rect();
  invalid_ += r;
  update(r);
}

void SurfaceWidget::repaint_now() {
  // Renewed here first because repaint() does nothing on a hidden widget; the buffer is then
  // current all the same.
  renew_invalid();
  repaint();
}

void SurfaceWidget::set_capture(bool on) {
  if (on == captured_) return;
  captured_ = on;
  if (on)
    grabMouse();
  else
    releaseMouse();
}

bool SurfaceWidget::has_capture() const { return captured_; }

Qt::CursorShape qt_cursor_shape(CursorShape shape) {
  switch (shape) {
    case CursorShape::wait:
      return Qt::WaitCursor;
    case CursorShape::cross:
      return Qt::CrossCursor;
    case CursorShape::size_ns:
      return Qt::SizeVerCursor;
    default:
      return Qt::ArrowCursor;
  }
}

void SurfaceWidget::set_cursor(Cursor cursor) { setCursor(qt_cursor_shape(cursor.shape)); }

const QImage& SurfaceWidget::back_buffer() {
  if (acquired_ == 0 && !in_handler_) {
    fit_buffer();
    canvas_.finish();
  }
  return buffer_;
}

void SurfaceWidget::renew_invalid() {
  if (acquired_ > 0 || in_handler_) return;
  fit_buffer();
  if (invalid_.isEmpty() || !handler_) return;
  QRect area = invalid_.boundingRect().intersected(buffer_.rect());
  // Cleared before the handler runs, so an area invalidated during the drawing is kept for the
  // next paint.
  invalid_ = QRegion();
  if (area.isEmpty()) return;
  in_handler_ = true;
  // QRect's right() and bottom() are the last pixels inside, while Rect's edges lie one past: left
  // 10 and width 30 give right() 39, passed as 40.
  handler_(canvas_, Rect{area.left(), area.top(), area.right() + 1, area.bottom() + 1});
  in_handler_ = false;
  canvas_.finish();
}

void SurfaceWidget::paintEvent(QPaintEvent* event) {
  renew_invalid();  // skipped while the buffer is being drawn: it is shown as it stands
  QPainter p(this);
  p.drawImage(event->rect(), buffer_, event->rect());
}

void SurfaceWidget::resizeEvent(QResizeEvent* event) {
  if (acquired_ == 0 && !in_handler_) fit_buffer();  // else at the next paint or acquire
  QWidget::resizeEvent(event);
}

}  // namespace platform
