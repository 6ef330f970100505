// Input probe for Qt. Qt cannot tell whether input is waiting without taking it, so the
// probe takes it and gives it back: while it looks (it runs the event loop once), an
// application-wide event filter holds every user input event (keys, mouse, wheel,
// shortcuts, touch, tablet) as a copy instead of delivering it. Once the program is back in
// its event loop, the held events are delivered to their receivers in the order they came;
// input that arrives while some are still held queues behind them.
//
// Only user input is held. Every other event passes while the probe looks and is handled
// inside the caller's redraw: timers, posted and queued calls, window closes, resizes,
// paints, focus and activation changes. A caller that must not meet these in the middle of
// its work holds them itself (the CAM view's drawing guard holds timers, closes, resizes,
// deferred deletes and the program's queued calls); a paint that arrives then shows the
// back buffer as it stands.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <deque>
#include <memory>

#include "platform/input_probe.h"

namespace platform {

class QtInputProbe final : public QObject, public InputProbe {
  Q_OBJECT

 public:
  // Installs the filter on the application object, which must exist.
  explicit QtInputProbe(QObject* parent = nullptr);
  ~QtInputProbe() override;

  bool input_pending() override;
  // The same look at the interval, its answer not wanted: the held input waits.
  void keep_alive() override;
  // The event loop is run at most once per interval; in between the last answer stands.
  void set_min_interval(std::chrono::milliseconds interval) { min_interval_ = interval; }
  int held_count() const { return static_cast<int>(held_.size()); }

  static bool is_user_input(QEvent::Type type);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void customEvent(QEvent* event) override;

 private:
  enum class Mode { idle, hold, pass };
  struct Held {
    QPointer<QObject> receiver;
    std::unique_ptr<QEvent> event;
  };

  void look();  // runs the event loop once (at most once per interval), holding user input
  void post_flush();
  void deliver_held();

  std::deque<Held> held_;
  Mode mode_ = Mode::idle;
  int probing_ = 0;
  int delivering_ = 0;
  bool flush_posted_ = false;
  std::chrono::milliseconds min_interval_{10};
  std::chrono::steady_clock::time_point last_look_{};
};

}  // namespace platform
