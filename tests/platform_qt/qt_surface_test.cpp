/*
 * Drives the surface widget and the clipboard reader against real Qt objects. The widget tests
 * count calls of a paint handler and read pixels back from the buffer, so they tell a renewed area
 * from a mere blit. The clipboard test puts raw bytes on the application's clipboard and reads
 * them back by format name.
 */
#include "platform/qt/qt_surface.h"

#include <gtest/gtest.h>

#include "../qt_test_app.h"
#include "platform/qt/qt_clipboard.h"

#include <QClipboard>
#include <QMimeData>

namespace {

using platform::Rect;

TEST(SurfaceWidget, PaintRenewsOnlyWhatIsInvalidAndBlitsTheBuffer) {
  qt_test_app();
  platform::SurfaceWidget w;
  w.resize(120, 80);
  w.show();
  int paints = 0;
  Rect last{};
  w.set_paint_handler([&](platform::Canvas& c, const Rect& area) {
    ++paints;
    last = area;
    c.fill_rect(area, 12);
  });
  w.repaint_now();
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(last.right, 120);
  EXPECT_EQ(last.bottom, 80);
  w.repaint_now();  // nothing invalid: only a blit
  EXPECT_EQ(paints, 1);
  Rect part{10, 10, 20, 30};
  w.invalidate(&part);
  w.repaint_now();
  EXPECT_EQ(paints, 2);
  EXPECT_EQ(last.left, 10);
  EXPECT_EQ(last.bottom, 30);
  // (50, 50) lies outside the 10..20 by 10..30 part, so its red is left from the first full paint:
  // a partial one must keep the rest.
  EXPECT_EQ(w.back_buffer().pixel(50, 50), qRgb(255, 0, 0));
  EXPECT_EQ(w.client_size().width, 120);
}

TEST(SurfaceWidget, DrawingOutsidePaintGoesToTheBuffer) {
  qt_test_app();
  platform::SurfaceWidget w;
  w.resize(50, 40);
  int paints = 0;
  w.set_paint_handler([&](platform::Canvas&, const Rect&) { ++paints; });
  platform::Canvas* c = w.acquire_canvas();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->size().width, 50);
  c->fill_rect(Rect{0, 0, 5, 5}, 9);
  w.invalidate(nullptr);
  w.repaint_now();  // a canvas is held: the handler must not run in the middle of drawing
  EXPECT_EQ(paints, 0);
  w.release_canvas(c);
  EXPECT_EQ(w.back_buffer().pixel(2, 2), qRgb(0, 0, 255));
  // The area invalidated while the canvas was held is still pending, so the handler runs now,
  // once.
  w.repaint_now();
  EXPECT_EQ(paints, 1);
}

TEST(QtClipboard, ReadsTheBytesOfANamedFormat) {
  qt_test_app();
  platform::QtClipboard clip;
  auto* data = new QMimeData;
  // The explicit length keeps the zero byte, which would otherwise end the string after one byte.
  const QByteArray block("\x01\x00\x02\xff", 4);
  data->setData("TAVCLIP", block);
  // The clipboard takes ownership of the data, so nothing is deleted here.
  QGuiApplication::clipboard()->setMimeData(data);
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(clip.has_format("TAVCLIP"));
  ASSERT_TRUE(clip.read("TAVCLIP", &bytes));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 0, 2, 255}));
  EXPECT_FALSE(clip.read("OTHER", &bytes));
  EXPECT_FALSE(clip.has_format(""));

  auto* win = new QMimeData;
  win->setData("application/x-qt-windows-mime;value=\"TAVCLIP\"", QByteArray());
  QGuiApplication::clipboard()->setMimeData(win);
  // The plain name must also find the Windows-wrapped one, and an empty block is a successful read
  // that leaves no bytes.
  ASSERT_TRUE(clip.read("TAVCLIP", &bytes));
  EXPECT_TRUE(bytes.empty());
  QGuiApplication::clipboard()->clear();
  EXPECT_FALSE(clip.has_format("TAVCLIP"));
}

}  // namespace
