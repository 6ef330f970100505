// The drawing guard on its own: what arrives while a redraw runs waits, in order and once,
// until the redraw returns.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "../qt_test_app.h"
#include "ui/qt/drawing_guard.h"

namespace {

struct Recorder : QWidget {
  std::vector<std::string>* log;
  explicit Recorder(std::vector<std::string>* l) : log(l) {}
  void resizeEvent(QResizeEvent*) override { log->push_back("resize"); }
  void closeEvent(QCloseEvent* e) override {
    log->push_back("close");
    e->accept();
  }
};

TEST(DrawingGuard, HoldsTimersClosesResizesDeletesAndCallsUntilTheRedrawReturns) {
  qt_test_app();
  ui_qt::DrawingGuard& guard = ui_qt::DrawingGuard::instance();
  std::vector<std::string> log;
  auto* w = new Recorder(&log);
  w->resize(100, 100);
  w->show();
  QCoreApplication::processEvents();
  log.clear();
  auto* doomed = new QObject;
  QPointer<QObject> doomed_ptr(doomed);
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [&] { log.push_back("timer"); });
  {
    ui_qt::DrawingScope redraw;  // the event loop runs inside it, as the input probe runs it
    timer.start(0);
    ui_qt::DrawingGuard::post(w, [&] { log.push_back("call"); });
    QCoreApplication::postEvent(w, new QResizeEvent(QSize(100, 100), QSize(90, 90)));
    QCoreApplication::postEvent(w, new QCloseEvent);
    doomed->deleteLater();
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      QTest::qWait(2);
    }
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(guard.held_count(), 5);  // the timer once, though it fired again and again
  }
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // In the order they came (the loop sends posted events before it looks at timers).
  EXPECT_EQ(log, (std::vector<std::string>{"call", "resize", "close", "timer"}));
  QTest::qWait(5);
  EXPECT_EQ(std::count(log.begin(), log.end(), "timer"), 1);
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(doomed_ptr.isNull());
  EXPECT_EQ(guard.held_count(), 0);
  delete w;
}

}  // namespace
