// Input probe for Qt: hold user input while looking for it, deliver it in order afterwards.
//
// Modes of the filter: hold (inside input_pending's run of the event loop), pass (while a
// held event is being delivered, so that Qt's forwarding of it reaches the widgets), idle
// (otherwise: input is held only while earlier input is still waiting, to keep the order).
#include "platform/qt/qt_input_probe.h"

#include <QCoreApplication>

namespace platform {

namespace {

const QEvent::Type kFlushEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Restores a value when the scope ends.
template <class T>
struct Restore {
  T& ref;
  T saved;
  Restore(T& r, T value) : ref(r), saved(r) { ref = value; }
  ~Restore() { ref = saved; }
};

}  // namespace

QtInputProbe::QtInputProbe(QObject* parent) : QObject(parent) {
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

QtInputProbe::~QtInputProbe() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool QtInputProbe::is_user_input(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
      return true;
    default:
      return false;
  }
}

bool QtInputProbe::input_pending() {
  if (!held_.empty()) return true;
  look();
  return !held_.empty();
}

void QtInputProbe::keep_alive() { look(); }

void QtInputProbe::look() {
  const auto now = std::chrono::steady_clock::now();
  if (probing_ > 0 || now - last_look_ < min_interval_) return;
  last_look_ = now;
  {
    Restore<Mode> mode(mode_, Mode::hold);
    ++probing_;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    --probing_;
  }
  if (!held_.empty()) post_flush();
}

bool QtInputProbe::eventFilter(QObject* watched, QEvent* event) {
  if (mode_ == Mode::pass || !is_user_input(event->type())) return false;
  if (mode_ == Mode::idle && held_.empty()) return false;
  std::unique_ptr<QEvent> copy(event->clone());
  if (!copy) return false;  // an event that cannot be kept goes through as it is
  held_.push_back(Held{QPointer<QObject>(watched), std::move(copy)});
  event->accept();
  post_flush();
  return true;
}

void QtInputProbe::post_flush() {
  if (flush_posted_) return;
  flush_posted_ = true;
  QCoreApplication::postEvent(this, new QEvent(kFlushEvent));
}

void QtInputProbe::customEvent(QEvent* event) {
  if (event->type() != kFlushEvent) return;
  flush_posted_ = false;
  // Inside a probe or a delivery the held input must wait: the outer level delivers it.
  if (probing_ > 0 || delivering_ > 0) return;
  deliver_held();
}

void QtInputProbe::deliver_held() {
  ++delivering_;
  while (!held_.empty()) {
    Held h = std::move(held_.front());
    held_.pop_front();
    if (!h.receiver) continue;
    Restore<Mode> mode(mode_, Mode::pass);
    QCoreApplication::sendEvent(h.receiver.data(), h.event.get());
  }
  --delivering_;
}

}  // namespace platform
