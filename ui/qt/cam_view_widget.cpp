// The CAM view's window.
#include "ui/qt/cam_view_widget.h"

#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QWheelEvent>
#include <cstdlib>

#include "platform/qt/qt_canvas.h"
#include "resources/accelerators.h"
#include "resources/cursors.h"
#include "resources/ids.h"
#include "resources/strings.h"
#include "ui/dialogs/small_dialogs.h"
#include "ui/qt/drawing_guard.h"

namespace ui_qt {

namespace {

// Paints the cursor from its text rows: 'X' is black, 'o' is white and other characters stay
// transparent. An id without an image gives the arrow.
QCursor cursor_of(int id) {
  const CursorImage* c = cursor_image(id);
  if (!c) return QCursor(Qt::ArrowCursor);
  QImage img(CURSOR_SIZE, CURSOR_SIZE, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  // A row may be shorter than CURSOR_SIZE: the inner loop stops at its terminating zero and the
  // rest of the row stays transparent.
  for (int y = 0; y < CURSOR_SIZE; ++y)
    for (int x = 0; x < CURSOR_SIZE && c->rows[y][x]; ++x) {
      if (c->rows[y][x] == 'X') img.setPixel(x, y, qRgb(0, 0, 0));
      if (c->rows[y][x] == 'o') img.setPixel(x, y, qRgb(255, 255, 255));
    }
  return QCursor(QPixmap::fromImage(img), c->hot_x, c->hot_y);
}

}  // namespace

int run_edit_info(platform::AppHost*, EditInfoRequest* request) {
  // The dialog edits this copy, so Cancel leaves the request's value as it was; only OK writes it
  // back.
  double value = request->value;
  CEditInfo dlg;
  dlg.target = &value;
  dlg.title = std::string(res_string(request->title_id));
  dlg.label = std::string(res_string(request->label_id));
  if (dlg.DoModal() != platform::IDOK) return 2;
  request->value = value;
  return 1;
}

AccelKey accel_key_of(int qt_key, Qt::KeyboardModifiers modifiers) {
  int mods = 0;
  if (modifiers & Qt::ShiftModifier) mods |= ACC_SHIFT;
  if (modifiers & Qt::ControlModifier) mods |= ACC_CTRL;
  if (modifiers & Qt::AltModifier) mods |= ACC_ALT;
  const bool keypad = (modifiers & Qt::KeypadModifier) != 0;
  int key = 0;
  if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) {
    // Letters map by their distance from A: Key_C is two past Key_A and gives 'C'. The function
    // keys below work the same way from ACC_KEY_F1.
    key = 'A' + (qt_key - Qt::Key_A);
  } else if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F12) {
    key = ACC_KEY_F1 + (qt_key - Qt::Key_F1);
  } else {
    switch (qt_key) {
      case Qt::Key_Plus:
      case Qt::Key_Minus:
        key = qt_key == Qt::Key_Plus ? '+' : '-';
        if (qt_key == Qt::Key_Plus) mods &= ~ACC_SHIFT;  // the shift that makes the plus sign
        // Only plus and minus carry the keypad flag; for other keys the keypad modifier is
        // dropped, so an arrow gives the same code from either place.
        if (keypad) mods |= ACC_KEYPAD;
        break;
      case Qt::Key_Escape:
        key = ACC_KEY_ESCAPE;
        break;
      case Qt::Key_Delete:
        key = ACC_KEY_DELETE;
        break;
      case Qt::Key_Left:
        key = ACC_KEY_LEFT;
        break;
      case Qt::Key_Right:
        key = ACC_KEY_RIGHT;
        break;
      case Qt::Key_Up:
        key = ACC_KEY_UP;
        break;
      case Qt::Key_Down:
        key = ACC_KEY_DOWN;
        break;
      default:
        // The key stays 0, which keyPressEvent takes as "no accelerator" and passes to the base
        // class.
        break;
    }
  }
  return AccelKey{key, mods};
}

// Builds the menu recursively. Each submenu is a child of the menu above it, so deleting the
// returned top menu frees the whole tree.
QMenu* build_qmenu(const platform::Menu& menu, QWidget* parent) {
  auto* q = new QMenu(parent);
  for (const platform::MenuItem& item : menu.items) {
    const QString text = QString::fromStdString(item.text);
    if (item.submenu) {
      QMenu* sub = build_qmenu(*item.submenu, q);
      sub->setTitle(text);
      q->addMenu(sub);
    } else if (item.is_separator()) {
      q->addSeparator();
    } else {
      QAction* a = q->addAction(text);
      a->setData(item.id);
      a->setEnabled(item.enabled);
      // An item is checkable only while it is checked, so unchecked items show no empty check box.
      a->setCheckable(item.checked);
      a->setChecked(item.checked);
    }
  }
  return q;
}

CamViewWidget::CamViewWidget(CQuenvarDoc* doc, QWidget* parent)
    : platform::SurfaceWidget(parent), doc_(doc), probe_(nullptr) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  DrawingGuard::instance();  // installed before the first redraw
  // The view's number questions through the number-entry dialog, unless another runner is.
  static const bool edit_info_installed = [] {
    // The setter returns the runner it replaces, which is the only way used here to learn whether
    // there was one: install ours first, then put a previous one back. The static makes this
    // happen once per process, not once per window.
    EditInfoRunner previous = view_set_edit_info_runner(run_edit_info);
    if (previous) view_set_edit_info_runner(std::move(previous));
    return true;
  }();
  (void)edit_info_installed;
  // The view is given pointers to this widget and to probe_, so both must outlive it.
  view_ = std::make_unique<CQuenvarView>(doc, this, &probe_, this);
  set_cursor(platform::Cursor{platform::CursorShape::resource, IDC_CURSOR_NORMAL});
}

// reset() clears the pointer before it deletes the view, so a call that comes back into the widget
// during the deletion finds view_ null and does nothing with it.
CamViewWidget::~CamViewWidget() { view_.reset(); }

// --- CamViewFrame ------------------------------------------------------------------------------

void CamViewWidget::set_caption(std::string_view text) {
  setWindowTitle(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

void CamViewWidget::close() { QWidget::close(); }

// Merges requests: however often the view asks before the event loop gets round to it, one OnPaint
// runs.
void CamViewWidget::post_redraw() {
  if (redraw_posted_) return;
  redraw_posted_ = true;
  DrawingGuard::post(this, [this] {
    // Cleared before OnPaint, so a request made while painting queues a new call. Cleared
    // afterwards, it would be lost.
    redraw_posted_ = false;
    if (view_) view_->OnPaint();
  });
}

int CamViewWidget::track_popup(const platform::Menu& menu, platform::Point client) {
  std::unique_ptr<QMenu> q(build_qmenu(menu, this));
  QAction* chosen = q->exec(mapToGlobal(QPoint(client.x, client.y)));
  // exec returns null when the user dismisses the menu, which becomes command 0.
  return chosen ? chosen->data().toInt() : 0;
}

bool CamViewWidget::is_active_view() const { return active_override_ || isActiveWindow(); }

// Each call must be matched by redraw_ends, or the guard stays busy and keeps holding timers,
// closes and resizes.
void CamViewWidget::redraw_begins() {
  DrawingGuard::instance().enter();
  ++redraws_;
}

void CamViewWidget::redraw_ends() { DrawingGuard::instance().leave(); }

bool CamViewWidget::get_placement(platform::WindowPlacement* out) const {
  const QRect g = geometry();
  out->show_cmd = isMaximized() ? 3 : isMinimized() ? 2 : 1;
  out->left = g.left();
  out->top = g.top();
  // Right and bottom are one past the last pixel, unlike QRect::right(): left 100 and width 300
  // give 400, where QRect would say 399. set_placement subtracts them again to get the width.
  out->right = g.left() + g.width();
  out->bottom = g.top() + g.height();
  return true;
}

bool CamViewWidget::set_placement(const platform::WindowPlacement& p) {
  // A placement from a file: a size the screen cannot hold keeps the window's own.
  constexpr int kLargest = 1 << 14;
  const long w = static_cast<long>(p.right) - p.left, h = static_cast<long>(p.bottom) - p.top;
  // Sizes from 1 to 16383 and corners within 16383 of zero are accepted; otherwise the current
  // geometry stays, though the maximized state below is still applied.
  if (w > 0 && h > 0 && w < kLargest && h < kLargest && std::abs(p.left) < kLargest && std::abs(p.top) < kLargest)
    setGeometry(p.left, p.top, static_cast<int>(w), static_cast<int>(h));
  // A minimized placement (2) is not restored as such: only its rectangle is used.
  if (p.show_cmd == 3) showMaximized();
  return true;
}

void CamViewWidget::activate() {
  activateWindow();
  raise();
  setFocus();
}

void CamViewWidget::set_cursor(platform::Cursor cursor) {
  // Resource cursors are drawn here by cursor_of; the base class handles the other shapes.
  if (cursor.shape == platform::CursorShape::resource)
    setCursor(cursor_of(cursor.resource_id));
  else
    platform::SurfaceWidget::set_cursor(cursor);
}

// --- input -------------------------------------------------------------------------------------

int CamViewWidget::mouse_flags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) const {
  int flags = 0;
  if (buttons & Qt::LeftButton) flags |= MK_LBUTTON;
  if (buttons & Qt::RightButton) flags |= MK_RBUTTON;
  if (modifiers & Qt::ShiftModifier) flags |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) flags |= MK_CONTROL;
  return flags;
}

void CamViewWidget::mouse_button(QMouseEvent* event, bool down) {
  if (!view_) return;
  const QPoint q = event->position().toPoint();
  const platform::Point p{q.x(), q.y()};
  // On a release Qt no longer counts the released button in buttons(), so the flags of a
  // left-button-up come without MK_LBUTTON.
  const int flags = mouse_flags(event->buttons(), event->modifiers());
  if (event->button() == Qt::LeftButton)
    down ? view_->OnLButtonDown(flags, p) : view_->OnLButtonUp(flags, p);
  else if (event->button() == Qt::RightButton)
    down ? view_->OnRButtonDown(flags, p) : view_->OnRButtonUp(flags, p);
  // Tested again because the handler above may have closed the window, and closeEvent resets
  // view_.
  if (view_) view_->OnSetCursor();
}

void CamViewWidget::mousePressEvent(QMouseEvent* event) { mouse_button(event, true); }

void CamViewWidget::mouseReleaseEvent(QMouseEvent* event) { mouse_button(event, false); }

void CamViewWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!view_) return;
  const QPoint q = event->position().toPoint();
  view_->OnMouseMove(mouse_flags(event->buttons(), event->modifiers()), platform::Point{q.x(), q.y()});
}

void CamViewWidget::wheelEvent(QWheelEvent* event) {
  if (!view_ || event->angleDelta().y() == 0) return;
  // One zoom step per wheel event, whatever the size of the turn; only the sign counts. Purely
  // horizontal turns were left out above.
  view_->RouteCommand(event->angleDelta().y() > 0 ? ID_VIEW_ZOOM_IN : ID_VIEW_ZOOM_OUT);
  event->accept();
}

void CamViewWidget::keyPressEvent(QKeyEvent* event) {
  const AccelKey k = accel_key_of(event->key(), event->modifiers());
  const int id = k.key ? accelerator_command(cam_accelerators(), k.key, k.modifiers) : 0;
  if (!view_ || !id) {
    // Keys without a command, and keys after the view has gone, get the base class's handling.
    platform::SurfaceWidget::keyPressEvent(event);
    return;
  }
  view_->RouteCommand(id);
  // The command may have closed the window and with it the view.
  if (view_) view_->OnSetCursor();
  event->accept();
}

void CamViewWidget::resizeEvent(QResizeEvent* event) {
  platform::SurfaceWidget::resizeEvent(event);
  if (view_) view_->OnSize();
}

void CamViewWidget::closeEvent(QCloseEvent* event) {
  // The document can veto the close; then the window and its view stay as they are.
  if (view_ && doc_ && !doc_->can_close_frame(view_.get())) {
    event->ignore();
    return;
  }
  view_.reset();  // leaves the document: nothing is drawn on a closed window
  event->accept();
}

// --- printing ------------------------------------------------------------------------------------

bool CamViewWidget::print_page(QPrinter* printer) {
  if (!view_ || !printer) return false;
  // At least one pixel each way, since a zero-sized QImage is null and cannot be painted on.
  QImage page(std::max(printer->width(), 1), std::max(printer->height(), 1), QImage::Format_RGB32);
  page.fill(Qt::white);
  // Dots per inch to dots per metre: 200 / 0.0254 gives 7874 after truncation.
  const int dpm = static_cast<int>(printer->resolution() / 0.0254);
  page.setDotsPerMeterX(dpm);
  page.setDotsPerMeterY(dpm);
  {
    // The canvas paints on page, so it has to be finished and gone before the page is converted
    // below; the inner block sees to that.
    platform::ImageCanvas canvas(&page);
    view_->PrintPage(&canvas);
    canvas.finish();
  }
  QPainter painter;
  if (!painter.begin(printer)) return false;
  // Thresholding turns each pixel plainly black or white. A diffusing dither would break coloured
  // one-dot lines into scattered dots.
  painter.drawImage(QPoint(0, 0), page.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither));
  return painter.end();
}

bool CamViewWidget::print_to_pdf(const QString& path) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path);
  printer.setResolution(kPrintDpi);
  // The page range comes from the view. Without a view the range is one page, and print_page then
  // returns false.
  printer.setFromTo(1, view_ ? view_->OnPreparePrinting() : 1);
  return print_page(&printer);
}

QPrintPreviewDialog* CamViewWidget::make_preview_dialog(QPrinter* printer) {
  auto* dlg = new QPrintPreviewDialog(printer, this);
  // The preview asks for its pages through this signal, possibly several times, and each time
  // print_page draws the job afresh. The printer must outlive the dialog.
  connect(dlg, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { print_page(p); });
  return dlg;
}

void CamViewWidget::print_preview() {
  QPrinter printer(QPrinter::HighResolution);
  printer.setResolution(kPrintDpi);
  // Declared after the printer, so the dialog is destroyed first.
  std::unique_ptr<QPrintPreviewDialog> dlg(make_preview_dialog(&printer));
  dlg->exec();
}

}  // namespace ui_qt
