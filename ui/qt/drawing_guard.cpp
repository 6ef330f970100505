// The drawing guard.
#include "ui/qt/drawing_guard.h"

#include <QCoreApplication>
#include <QResizeEvent>
#include <QTimerEvent>
#include <QWidget>

namespace ui_qt {

namespace {

// Registered at run time, so these types do not clash with other registered events. The guard
// posts both to itself.
const QEvent::Type kReleaseEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kCallEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// A call posted through the guard.
struct CallEvent final : QEvent {
  CallEvent(QObject* context, std::function<void()> fn)
      : QEvent(kCallEvent), context(context), fn(std::move(fn)) {}
  QPointer<QObject> context;
  std::function<void()> fn;
};

}  // namespace

DrawingGuard& DrawingGuard::instance() {
  // Never deleted, so the guard can still be reached while other statics are being destroyed.
  static DrawingGuard* guard = new DrawingGuard;
  return *guard;
}

DrawingGuard::DrawingGuard() {
  // The filter is installed only here, so the first use has to come after the application object
  // exists.
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

void DrawingGuard::post(QObject* context, std::function<void()> fn) {
  // Addressed to the guard, not to context: customEvent can then hold the call if a redraw is
  // running when it arrives.
  QCoreApplication::postEvent(&instance(), new CallEvent(context, std::move(fn)));
}

void DrawingGuard::leave() {
  // Nested redraws only count down; the last leave triggers the release. A leave without an enter
  // is ignored.
  if (depth_ > 0 && --depth_ == 0 && !held_.empty()) release_later();
}

bool DrawingGuard::already_held(QObject* receiver, int kind, int timer_id) const {
  for (const Held& h : held_)
    if (h.receiver == receiver && h.kind == kind && h.timer_id == timer_id) return true;
  return false;
}

bool DrawingGuard::eventFilter(QObject* watched, QEvent* event) {
  if (depth_ == 0) return false;
  const QEvent::Type type = event->type();
  switch (type) {
    case QEvent::Timer: {
      const int id = static_cast<QTimerEvent*>(event)->timerId();
      if (!already_held(watched, type, id)) held_.push_back(Held{watched, type, id, {}, {}});
      return true;
    }
    case QEvent::Close:
      if (!watched->isWidgetType()) return false;
      // Ignoring the event as well as filtering it tells Qt that the window refused, so it stays
      // open until release() asks again.
      event->ignore();
      if (!already_held(watched, type, 0)) held_.push_back(Held{watched, type, 0, {}, {}});
      return true;
    case QEvent::Resize:
      if (!watched->isWidgetType()) return false;
      // The first resize is the one kept, with its old size: 100 to 120 to 150 during a redraw
      // becomes one event from 100 to 150.
      if (!already_held(watched, type, 0))
        held_.push_back(Held{watched, type, 0, static_cast<QResizeEvent*>(event)->oldSize(), {}});
      return true;
    case QEvent::DeferredDelete:
      if (!already_held(watched, type, 0)) held_.push_back(Held{watched, type, 0, {}, {}});
      return true;
    default:
      return false;
  }
}

void DrawingGuard::customEvent(QEvent* event) {
  if (event->type() == kCallEvent) {
    auto* call = static_cast<CallEvent*>(event);
    if (depth_ > 0) {
      // Posted calls are not merged like the events above: two calls for one context both run, in
      // order.
      held_.push_back(Held{call->context, kCallEvent, 0, {}, std::move(call->fn)});
      return;
    }
    if (call->context && call->fn) call->fn();
  } else if (event->type() == kReleaseEvent) {
    release_posted_ = false;
    if (depth_ == 0) release();
  }
}

void DrawingGuard::release_later() {
  if (release_posted_) return;
  release_posted_ = true;
  QCoreApplication::postEvent(this, new QEvent(kReleaseEvent));
}

void DrawingGuard::release() {
  // A released event may start work that holds new entries; they join the end and this loop takes
  // them too. If the guard is busy again, the loop stops and the next outermost leave posts
  // another release.
  while (!held_.empty() && depth_ == 0) {
    // Taken out of the queue before delivery, because the receiver's handler may add to held_ or
    // come back here.
    Held h = std::move(held_.front());
    held_.pop_front();
    if (!h.receiver) continue;
    switch (h.kind) {
      case QEvent::Timer: {
        QTimerEvent timer(h.timer_id);
        QCoreApplication::sendEvent(h.receiver.data(), &timer);
        break;
      }
      case QEvent::Close:
        static_cast<QWidget*>(h.receiver.data())->close();
        break;
      case QEvent::Resize: {
        auto* w = static_cast<QWidget*>(h.receiver.data());
        QResizeEvent resize(w->size(), h.old_size);
        QCoreApplication::sendEvent(w, &resize);
        break;
      }
      case QEvent::DeferredDelete:
        h.receiver->deleteLater();
        break;
      default:
        if (h.call) h.call();
        break;
    }
  }
}

}  // namespace ui_qt
