// The NC browser's window.
#include "ui/qt/nc_browser_widget.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QMdiSubWindow>

#include "resources/strings.h"
#include "ui/dialogs/ui_strings.h"

// Shows a CEditor's text in a read-only, unwrapped plain-text widget and carries out the
// NcTextView calls with Qt's own functions. The widget owns the editor, and the editor is what the
// document knows as its view. open_on joins the document and starts the editor; leave takes the
// view off again and is reached from a failed open, from close_frame and from the destructor.
NcBrowserWidget::NcBrowserWidget(QWidget* parent) : QPlainTextEdit(parent), editor_(this) {
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setUndoRedoEnabled(false);
  setReadOnly(true);
  set_frame_caption(res_string(uistr::kNcBrowser));
}

NcBrowserWidget::~NcBrowserWidget() { leave(); }

// The view is added before OnCreate runs, so a non-zero result has to be undone with leave()
// before reporting failure.
bool NcBrowserWidget::open_on(platform::Document* doc) {
  doc->add_view(&editor_);
  if (editor_.OnCreate() != 0) {
    leave();
    return false;
  }
  editor_.OnInitialUpdate();
  return true;
}

void NcBrowserWidget::leave() {
  if (platform::Document* doc = editor_.document()) doc->remove_view(&editor_);
}

bool NcBrowserWidget::event(QEvent* event) {
  // Select All is the text's own key here, before any window shortcut on the same key.
  if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->matches(QKeySequence::SelectAll)) {
    // An accepted override makes Qt send the key to this widget as an ordinary key press instead
    // of triggering a shortcut.
    event->accept();
    return true;
  }
  return QPlainTextEdit::event(event);
}

void NcBrowserWidget::set_text(std::string_view text) {
  setPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void NcBrowserWidget::set_read_only(bool on) { setReadOnly(on); }

void NcBrowserWidget::set_frame_caption(std::string_view caption) {
  setWindowTitle(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
}

void NcBrowserWidget::repaint_now() { viewport()->repaint(); }

void NcBrowserWidget::copy_selection() { copy(); }

void NcBrowserWidget::close_frame() {
  leave();
  // The cast gives null without a parent or with one of another type; the widget itself is closed
  // then.
  QWidget* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
  (frame ? frame : static_cast<QWidget*>(this))->close();
}
