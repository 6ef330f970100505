// The drawing guard: what may not run in the middle of a redraw waits until it returns.
//
// A long redraw asks the input probe whether the user has acted, and the probe runs the
// event loop to find out; the probe holds only user input. Everything else would run inside
// the redraw: a timer (the document's idle completion), a window's close, a resize, a queued
// call of the program. While a redraw runs (between enter() and the matching leave()), the
// guard holds these instead, one of each kind per receiver, and once the outermost redraw
// has returned gives them back to the event loop in the order they came:
//   - timer events: posted again to their receiver with the same timer id;
//   - close events: the window is asked to close again;
//   - resize events: the widget gets one resize event for its size by then;
//   - deferred deletes: deleteLater() again;
//   - calls queued through post(): run then.
// Paints pass (a paint only shows the back buffer); so do Qt's own queued slot calls, which
// the program does not use for its work: its queued calls go through post().
#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <deque>
#include <functional>

namespace ui_qt {

class DrawingGuard final : public QObject {
  Q_OBJECT

 public:
  // The process's guard; made (and installed on the application object) on first use.
  static DrawingGuard& instance();

  void enter() { ++depth_; }
  void leave();
  bool busy() const { return depth_ > 0; }
  int held_count() const { return static_cast<int>(held_.size()); }

  // Runs fn from the event loop, after the redraw that runs now if one does. Nothing is run
  // once context is gone.
  static void post(QObject* context, std::function<void()> fn);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void customEvent(QEvent* event) override;

 private:
  DrawingGuard();
  struct Held {
    QPointer<QObject> receiver;
    int kind;      // QEvent::Type
    int timer_id;  // for timers
    QSize old_size;
    std::function<void()> call;  // for posted calls
  };
  bool already_held(QObject* receiver, int kind, int timer_id) const;
  void release_later();
  void release();

  int depth_ = 0;
  std::deque<Held> held_;
  bool release_posted_ = false;
};

// Holds the guard for a scope.
class DrawingScope {
 public:
  DrawingScope() { DrawingGuard::instance().enter(); }
  ~DrawingScope() { DrawingGuard::instance().leave(); }
  DrawingScope(const DrawingScope&) = delete;
  DrawingScope& operator=(const DrawingScope&) = delete;
};

}  // namespace ui_qt
