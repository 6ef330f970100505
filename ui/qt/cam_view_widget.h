// The CAM view's window: a surface widget that owns a CQuenvarView on a job document, feeds
// it the user's mouse, key and wheel input, runs its popup menus, its queued redraws and
// its printing, and holds the drawing guard while the view draws.
//
// The view draws outside any paint: a paint only shows the back buffer, and a repaint the
// view asks for runs as a queued call once the event loop is free. Keys are looked up in
// the CAM window's accelerator table and routed with the view first.
#pragma once

#include <QString>
#include <memory>

#include "platform/qt/qt_input_probe.h"
#include "platform/qt/qt_surface.h"
#include "ui/view/quenvar_view.h"

class QPrinter;
class QPrintPreviewDialog;
class QMenu;

namespace ui_qt {

// The accelerator key code and modifiers (resources/accelerators.h) of a Qt key; key 0 when
// the key has no code there.
struct AccelKey {
  int key;
  int modifiers;
};
AccelKey accel_key_of(int qt_key, Qt::KeyboardModifiers modifiers);

// The view's number question through the number-entry dialog (CEditInfo) of the process's
// host: 1 OK, 2 Cancel. The CAM window installs it as the view's runner.
int run_edit_info(platform::AppHost* host, EditInfoRequest* request);

// A QMenu of the menu's items (the chosen action's data is its command id).
QMenu* build_qmenu(const platform::Menu& menu, QWidget* parent);

class CamViewWidget : public platform::SurfaceWidget, public CamViewFrame {
  Q_OBJECT

 public:
  explicit CamViewWidget(CQuenvarDoc* doc, QWidget* parent = nullptr);
  ~CamViewWidget() override;

  // Null once the window has closed.
  CQuenvarView* view() const { return view_.get(); }
  platform::QtInputProbe& probe() { return probe_; }
  // Screen redraws drawn so far (for the tests).
  int redraws() const { return redraws_; }

  // The resolution pages are drawn at: lines of one dot stay visible on paper and in the preview.
  static constexpr int kPrintDpi = 200;
  // Prints the job on one page of the printer; false when nothing could be drawn.
  bool print_page(QPrinter* printer);
  // One page to a PDF file.
  bool print_to_pdf(const QString& path);
  // The print preview, modal.
  void print_preview();
  // The preview dialog for a printer, not yet shown (the caller owns it).
  QPrintPreviewDialog* make_preview_dialog(QPrinter* printer);

  // --- CamViewFrame -----------------------------------------------------------------------------
  void set_caption(std::string_view text) override;
  void close() override;
  void post_redraw() override;
  int track_popup(const platform::Menu& menu, platform::Point client) override;
  bool is_active_view() const override;
  void redraw_begins() override;
  void redraw_ends() override;
  bool get_placement(platform::WindowPlacement* out) const override;
  bool set_placement(const platform::WindowPlacement& placement) override;
  void activate() override;

  // --- Surface ---------------------------------------------------------------------------------
  void set_cursor(platform::Cursor cursor) override;

  // Treats the view as the active one whatever the window system says (the tests' windows
  // are never activated on the offscreen platform).
  void set_active_override(bool on) { active_override_ = on; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  int mouse_flags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) const;
  void mouse_button(QMouseEvent* event, bool down);

  CQuenvarDoc* doc_;
  platform::QtInputProbe probe_;
  std::unique_ptr<CQuenvarView> view_;
  bool redraw_posted_ = false;
  bool active_override_ = false;
  int redraws_ = 0;
};

}  // namespace ui_qt
