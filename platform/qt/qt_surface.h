// Surface over a QWidget: a QImage back buffer of the client size that all drawing goes to;
// the widget's paint only blits it. A paint with an invalid area first lets the paint
// handler renew that area of the buffer, unless drawing is already under way (a long redraw
// that lets events through), in which case the buffer is shown as it stands.
#pragma once

#include <QImage>
#include <QRegion>
#include <QWidget>

#include "platform/qt/qt_canvas.h"
#include "platform/surface.h"

namespace platform {

// The Qt cursor of a standard shape (the arrow for the program's own cursors).
Qt::CursorShape qt_cursor_shape(CursorShape shape);

class SurfaceWidget : public QWidget, public Surface {
  Q_OBJECT

 public:
  explicit SurfaceWidget(QWidget* parent = nullptr);
  ~SurfaceWidget() override;

  Size client_size() const override;
  Canvas* acquire_canvas() override;
  void release_canvas(Canvas* canvas) override;
  void set_paint_handler(PaintHandler handler) override;
  void invalidate(const Rect* area) override;
  void repaint_now() override;
  void set_capture(bool on) override;
  bool has_capture() const override;
  void set_cursor(Cursor cursor) override;

  // The back buffer as drawn so far (the painter is ended first).
  const QImage& back_buffer();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void renew_invalid();
  void fit_buffer();  // the buffer to the client size (renewed whole when it changes)

  QImage buffer_;
  ImageCanvas canvas_;
  PaintHandler handler_;
  QRegion invalid_;
  int acquired_ = 0;
  bool in_handler_ = false;
  bool captured_ = false;
};

}  // namespace platform
