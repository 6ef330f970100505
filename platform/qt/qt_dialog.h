// The Qt window of a dialog: a QDialog built from the dialog's template with layout managers
// (a grid per container, the dialog buttons in a button box), each widget bound to its
// control in the model both ways.
//
// Model to widget: every change of a control is mirrored at once (signals blocked). Widget to
// model: clicks, typing, rows chosen, focus moves (by Tab, mouse or shortcut; not the focus
// a message box or popup takes), scroll actions, and the mouse over owner-drawn lists go to
// the dialog's user actions; after each, the widget shows what the model holds (a manual
// check box stays as its handler left it). Escape and the close button ask the dialog
// (IDCANCEL); the window closes only when the dialog ends. Owner-drawn rows and pictures are
// drawn by the dialog's code on a canvas. Each control's widget has the object name
// "ctl_<id>". The window is at least as wide as its caption needs.
#pragma once

#include <QDialog>
#include <map>

class QSpacerItem;

#include "platform/dialog.h"

namespace platform {

class QtDialogWindow final : public QDialog, public DialogWindow {
  Q_OBJECT

 public:
  explicit QtDialogWindow(Dialog* dialog, QWidget* parent = nullptr);
  ~QtDialogWindow() override;

  // Starts the dialog (OnInitDialog) with every widget showing the model, then tells it
  // that it shows (OnShowWindow, where it may place the window by its frame); false when the
  // dialog ended already.
  bool begin();
  // After the window closed: the dialog's end; the code it ended with.
  int finish();

  Dialog* dialog() const { return dialog_; }
  QWidget* widget(int id) const;  // null when there is no such control

  void control_changed(Control& control, unsigned what) override;
  void caption_changed() override;
  void focus_changed(int id) override;
  void window_moved() override;
  void ended(int code) override;
  TextMetrics text_metrics() const override;

 protected:
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  QWidget* make_widget(const ControlTemplate& t, QWidget* parent);
  void sync(Control& control, unsigned what);
  void sync_id(int id, unsigned what);
  void sync_all();
  void take_geometry();
  bool list_mouse(int id, QEvent* event);

  Dialog* dialog_;
  std::map<int, QWidget*> widgets_;  // by control id
  std::map<QObject*, int> ids_;      // widget or list viewport -> control id
  int syncing_ = 0;
  bool shown_once_ = false;
  QSpacerItem* caption_room_ = nullptr;  // keeps the window as wide as its title bar needs
};

// The width a window needs to show the caption whole in its title bar, beside the window
// manager's buttons.
int caption_width(const QWidget& window, const QString& caption);

// Runs a dialog modally in a window built from its template; the code it ended with.
int qt_run_modal(Dialog* dialog, QWidget* parent);

}  // namespace platform
