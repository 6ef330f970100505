#include "platform/qt/qt_input_probe.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <string>
#include <vector>

#include "../qt_test_app.h"

namespace {

// A widget that writes down the input it gets.
class Recorder : public QWidget {
 public:
  std::vector<std::string> got;

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    got.push_back("press " + std::to_string(static_cast<int>(e->position().x())));
  }
  void keyPressEvent(QKeyEvent* e) override { got.push_back("key " + e->text().toStdString()); }
};

void post_click(QWidget* w, int x) {
  QCoreApplication::postEvent(
      w, new QMouseEvent(QEvent::MouseButtonPress, QPointF(x, 5), QPointF(x, 5), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier));
}

void post_key(QWidget* w, const char* text) {
  QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, text));
}

TEST(QtInputProbe, NothingWaitingIsNoInput) {
  qt_test_app();
  platform::QtInputProbe probe;
  probe.set_min_interval(std::chrono::milliseconds(0));
  QCoreApplication::processEvents();
  EXPECT_FALSE(probe.input_pending());
  EXPECT_EQ(probe.held_count(), 0);
}

TEST(QtInputProbe, InputIsHeldWhileLookingAndDeliveredInOrderAfterwards) {
  qt_test_app();
  platform::QtInputProbe probe;
  probe.set_min_interval(std::chrono::milliseconds(0));
  Recorder w;
  w.resize(50, 20);
  post_click(&w, 7);
  post_key(&w, "a");
  // A long redraw asks: the input is seen but not yet given to the widget.
  EXPECT_TRUE(probe.input_pending());
  EXPECT_TRUE(w.got.empty());
  EXPECT_EQ(probe.held_count(), 2);
  // Input arriving while earlier input waits queues behind it.
  post_click(&w, 9);
  EXPECT_TRUE(probe.input_pending());
  QCoreApplication::processEvents();  // back in the event loop
  QCoreApplication::processEvents();
  EXPECT_EQ(w.got, (std::vector<std::string>{"press 7", "key a", "press 9"}));
  EXPECT_EQ(probe.held_count(), 0);
  // Outside a probe, input goes straight through.
  post_key(&w, "b");
  QCoreApplication::processEvents();
  EXPECT_EQ(w.got.back(), "key b");
}

TEST(QtInputProbe, ReceiversGoneMeanwhileAreSkipped) {
  qt_test_app();
  platform::QtInputProbe probe;
  probe.set_min_interval(std::chrono::milliseconds(0));
  auto* gone = new Recorder;
  Recorder stays;
  post_click(gone, 1);
  post_click(&stays, 2);
  EXPECT_TRUE(probe.input_pending());
  delete gone;
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(stays.got, (std::vector<std::string>{"press 2"}));
}

}  // namespace
