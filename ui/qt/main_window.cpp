// The program's main window and its host.
#include "ui/qt/main_window.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QStatusBar>
#include <QAbstractItemView>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include "platform/qt/qt_dialog.h"
#include "platform/profile.h"
#include "resources/ids.h"
#include "ui/app/app_menus.h"
#include "ui/app/user_data.h"
#include "ui/dialogs/small_dialogs.h"
#include "ui/qt/cam_view_widget.h"
#include "ui/qt/drawing_guard.h"
#include "ui/qt/nc_browser_widget.h"
#include "ui/qt/x11_windows.h"

namespace ui_qt {

namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

int bar_index(int bar_command) {
  // The position found here is also the index into bars_, so kBarCommands and bars_ must keep the
  // same order.
  for (int i = 0; i < 5; ++i)
    if (kBarCommands[i] == bar_command) return i;
  return -1;
}

// The key of a menu text's accelerator part ("&New\tCtrl+N"); empty when there is none.
QKeySequence accelerator_of(const std::string& text) {
  const size_t tab = text.find('\t');
  if (tab == std::string::npos) return {};
  return QKeySequence(qs(std::string_view(text).substr(tab + 1)));
}

}  // namespace

// Tells which keys must not become window-wide shortcuts because the CAM view handles them itself.
// Plain or with Shift, Escape and the arrows qualify; Ctrl+Left does not and may still be a menu
// key. Multi-step sequences never qualify.
bool cam_view_key(const QKeySequence& key) {
  if (key.count() != 1) return false;
  const QKeyCombination k = key[0];
  if (k.keyboardModifiers() & ~Qt::ShiftModifier) return false;
  switch (k.key()) {
    case Qt::Key_Escape:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
      return true;
    default:
      return false;
  }
}

namespace {

// The window manager's frame around a top-level window (none before it is framed).
QMargins frame_margins(const QWidget* w) {
  // Subtracting like edges gives the thickness of the frame on each side; the inclusive right and
  // bottom of QRect cancel out.
  const QRect f = w->frameGeometry(), g = w->geometry();
  return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
}

// Equal rectangles mean that the window manager has not added a frame yet. A window that never
// gets one therefore counts as unframed for good.
bool framed(const QWidget* w) { return w->isVisible() && w->frameGeometry() != w->geometry(); }

// A frame rectangle shrunk and moved to lie within the area.
QRect fit_frame(QRect r, const QRect& area) {
  // Shrinking comes first, so that the moves below can succeed on both sides. In an area 1920
  // wide, a rectangle at 1800 with width 400 ends at 2199; moving its right edge to 1919 puts its
  // left edge at 1520.
  r.setWidth(std::min(r.width(), area.width()));
  r.setHeight(std::min(r.height(), area.height()));
  if (r.right() > area.right()) r.moveRight(area.right());
  if (r.bottom() > area.bottom()) r.moveBottom(area.bottom());
  if (r.left() < area.left()) r.moveLeft(area.left());
  if (r.top() < area.top()) r.moveTop(area.top());
  return r;
}

// The work area of the screen under a rectangle's centre.
QRect work_area_at(const QRect& r) {
  // A centre that lies on no screen, as after a monitor was unplugged, falls back to the primary
  // screen. With no screen at all the rectangle itself is returned, and fit_frame then changes
  // nothing.
  QScreen* s = QGuiApplication::screenAt(r.center());
  if (!s) s = QGuiApplication::primaryScreen();
  return s ? s->availableGeometry() : r;
}

// Places a top-level window by its frame rectangle. Before the window system has the window,
// the window manager puts the frame's corner at the given point; the client takes the frame's
// size less its margins (known once framed, else the estimate).
void place_by_frame(QWidget* w, const QRect& frame, const QMargins& estimate) {
  const QRect client = frame.marginsRemoved(framed(w) ? frame_margins(w) : estimate);
  // Once the native window exists, setGeometry places the client area, which is why the frame's
  // margins are taken off first.
  if (w->testAttribute(Qt::WA_WState_Created)) {
    w->setGeometry(client);
  } else {
    w->move(frame.topLeft());
    w->resize(client.size());
  }
}

}  // namespace

// --- the CAM window in its child frame ----------------------------------------------------------

class CamChild : public CamViewWidget {
 public:
  using CamViewWidget::CamViewWidget;

  // Null while the widget is not inside an MDI child frame; the overrides below then behave like
  // the top-level CamViewWidget.
  QMdiSubWindow* sub() const { return qobject_cast<QMdiSubWindow*>(parentWidget()); }
  // Closes the frame, which in turn asks this widget to close, so the document's veto in
  // closeEvent still applies. Closing only the widget would leave an empty frame behind.
  void close() override {
    if (QMdiSubWindow* s = sub())
      s->close();
    else
      CamViewWidget::close();
  }
  bool get_placement(platform::WindowPlacement* out) const override {
    QMdiSubWindow* s = sub();
    if (!s) return CamViewWidget::get_placement(out);
    // Coordinates are relative to the MDI area, not to the screen, with right and bottom one past
    // the edge.
    const QRect g = s->geometry();
    out->show_cmd = s->isMaximized() ? 3 : s->isMinimized() ? 2 : 1;
    out->left = g.left();
    out->top = g.top();
    out->right = g.left() + g.width();
    out->bottom = g.top() + g.height();
    return true;
  }
  bool set_placement(const platform::WindowPlacement& p) override {
    QMdiSubWindow* s = sub();
    if (!s) return CamViewWidget::set_placement(p);
    constexpr int kLargest = 1 << 14;
    const long w = static_cast<long>(p.right) - p.left, h = static_cast<long>(p.bottom) - p.top;
    // A maximized placement ignores its rectangle. For the others the rectangle is checked first
    // and the child is returned to normal before it is sized; a bad rectangle leaves the child
    // untouched. A minimized placement comes back as a normal window.
    if (p.show_cmd == 3) {
      s->showMaximized();
    } else if (w > 0 && h > 0 && w < kLargest && h < kLargest && std::abs(p.left) < kLargest &&
               std::abs(p.top) < kLargest) {
      s->showNormal();
      s->setGeometry(p.left, p.top, static_cast<int>(w), static_cast<int>(h));
    }
    return true;
  }
  void activate() override {
    if (QMdiSubWindow* s = sub())
      if (QMdiArea* area = s->mdiArea()) area->setActiveSubWindow(s);
    setFocus();
  }
  bool is_active_view() const override {
    QMdiSubWindow* s = sub();
    if (!s) return CamViewWidget::is_active_view();
    QMdiArea* area = s->mdiArea();
    // The current child stays current while another program has the focus; activeSubWindow() would
    // be null then.
    return area && area->currentSubWindow() == s;
  }
};

// --- the combo box ---------------------------------------------------------------------------------

void QtComboBox::reset() {
  // The box's signals are blocked while the program changes it, so that filling or selecting is
  // not taken for a choice by the user. add_string and set_current do the same.
  QSignalBlocker block(box_);
  box_->clear();
}

int QtComboBox::add_string(std::string_view text, intptr_t data) {
  QSignalBlocker block(box_);
  // Stored as a 64-bit integer, which holds an intptr_t without loss; item_data converts it back.
  box_->addItem(qs(text), QVariant::fromValue<qlonglong>(static_cast<qlonglong>(data)));
  return box_->count() - 1;
}

int QtComboBox::count() const { return box_->count(); }

std::string QtComboBox::text(int row) const { return box_->itemText(row).toStdString(); }

intptr_t QtComboBox::item_data(int row) const {
  // A row outside the list gives -1, so an item whose own data is -1 looks the same as no item.
  return row >= 0 && row < box_->count() ? static_cast<intptr_t>(box_->itemData(row).toLongLong()) : -1;
}

int QtComboBox::find_exact(std::string_view text) const {
  const QString t = qs(text);
  // Compares whole texts without regard to case and returns the first match, so of two rows that
  // differ only in case the later one is never found.
  for (int i = 0; i < box_->count(); ++i)
    if (box_->itemText(i).compare(t, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

int QtComboBox::current() const { return box_->currentIndex(); }

void QtComboBox::set_current(int row) {
  QSignalBlocker block(box_);
  // A row outside the list clears the selection.
  box_->setCurrentIndex(row >= 0 && row < box_->count() ? row : -1);
}

void QtComboBox::repaint() { box_->update(); }

bool QtComboBox::dropped_down() const { return box_->view()->isVisible(); }

// Closing the child deletes it together with the widget inside, so pointers to either must not be
// kept past a close.
CQuenvarFrame::CQuenvarFrame(QWidget* parent) : QMdiSubWindow(parent) { setAttribute(Qt::WA_DeleteOnClose); }

// --- the host -----------------------------------------------------------------------------------------

ProgramHost::ProgramHost()
    : program_(QCoreApplication::applicationDirPath().toStdString() + "/"),
      documents_(get_user_doc_folder(kAppName)),
      data_(get_user_data_folder(kAppName)) {}

// The documents and data folders get their closing slash here; program_folder is used as given.
ProgramHost::ProgramHost(const std::string& root, const std::string& program_folder)
    : program_(program_folder), documents_(root + "/documents/"), data_(root + "/data/") {}

QWidget* ProgramHost::dialog_parent() const {
  // A dialog opened from another dialog becomes a child of that dialog, so it stays above it.
  if (QWidget* w = QApplication::activeModalWidget()) return w;
  return window_ ? static_cast<QWidget*>(window_) : QtAppHost::dialog_parent();
}

void ProgramHost::set_status_text(std::string_view text) {
  // The host may have no window, so the calls passed on to it do nothing, or return an empty
  // value, while window_ is null.
  if (window_) window_->set_status(text);
}

bool ProgramHost::ask_on_exit(platform::AskOnExitRequest* request) { return RunAskOnExit(request); }

int ProgramHost::run_modal(platform::Dialog* dialog) { return platform::qt_run_modal(dialog, dialog_parent()); }

void ProgramHost::show_help() {
  if (app_) app_->OnHelp();
}

void ProgramHost::add_recent_file(const std::string& path) {
  if (app_) app_->AddToRecentFileList(path);
}

void ProgramHost::set_main_caption(std::string_view text) {
  if (window_) window_->setWindowTitle(qs(text));
}

std::string ProgramHost::menu_item_text(int id) const { return window_ ? window_->menu_model().text_of(id) : std::string(); }

bool ProgramHost::get_main_placement(platform::WindowPlacement* out) const {
  return window_ && window_->get_placement(out);
}

void ProgramHost::set_main_placement(const platform::WindowPlacement& placement) {
  if (window_) window_->apply_placement(placement);
}

void ProgramHost::save_and_close_main() {
  if (window_ && window_->frame()) window_->frame()->OnSaveAndClose();
}

void ProgramHost::end_program(int code) {
  // QCoreApplication::exit has no effect unless the event loop is running, so the wish to end and
  // its code are also recorded here.
  ended_ = true;
  exit_code_ = code;
  QCoreApplication::exit(code);
}

platform::ComboBox* ProgramHost::tool_combo() { return window_ ? window_->tool_combo() : nullptr; }
platform::ComboBox* ProgramHost::operation_combo() { return window_ ? window_->operation_combo() : nullptr; }
platform::DocView* ProgramHost::active_view() { return window_ ? window_->active_view() : nullptr; }

platform::DocView* ProgramHost::open_new_cam_window(platform::Document* doc, bool visible) {
  if (!window_ || !app_) return nullptr;
  // Looks the document up among the application's own, which yields the pointer type that
  // open_cam_window needs without a cast. A document not in that list gets no window.
  for (const auto& d : app_->Documents())
    if (d.get() == doc) return window_->open_cam_window(d.get(), visible);
  return nullptr;
}

// --- the main window ----------------------------------------------------------------------------------

// The printing commands: the print dialog and preview for the active CAM window, page set-up
// for the window's one printer, whose settings later prints keep. Cascade and Tile of the
// MDI area's windows.
class FrameCommands : public platform::TableTarget {
 public:
  // The handlers keep w for later and do not use it here: this object is made in MainWindow's
  // initializer list, before the window is fully built. MainWindow owns it, so w outlives the
  // handlers.
  explicit FrameCommands(MainWindow* w) {
    commands_.on(ID_WINDOW_CASCADE, [w] { w->mdi()->cascadeSubWindows(); });
    commands_.on(ID_WINDOW_TILE_HORZ, [w] { w->mdi()->tileSubWindows(); });
    const auto has_children = [w](platform::CmdUI& ui) { ui.enabled = !w->mdi()->subWindowList().isEmpty(); };
    commands_.on_update(ID_WINDOW_CASCADE, has_children);
    commands_.on_update(ID_WINDOW_TILE_HORZ, has_children);
    commands_.on(ID_FILE_PRINT, [w] { w->print_command(ID_FILE_PRINT); });
    commands_.on(ID_FILE_PRINT_PREVIEW, [w] { w->print_command(ID_FILE_PRINT_PREVIEW); });
    commands_.on(ID_FILE_PRINT_SETUP, [w] { w->print_command(ID_FILE_PRINT_SETUP); });
    // Print and preview need a CAM window in front. Page set-up has no such condition, as it only
    // changes the printer.
    const auto needs_view = [w](platform::CmdUI& ui) { ui.enabled = w->active_cam() != nullptr; };
    commands_.on_update(ID_FILE_PRINT, needs_view);
    commands_.on_update(ID_FILE_PRINT_PREVIEW, needs_view);
  }
};

MainWindow::MainWindow(CQuenvarApp* app, ProgramHost* host)
    : app_(app), host_(host), mdi_(new QMdiArea(this)), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)),
      print_target_(std::make_unique<FrameCommands>(this)) {
  // Keeps one dot at the size print_to_pdf and print_preview use, so line widths agree between the
  // outputs.
  printer_->setResolution(CamViewWidget::kPrintDpi);
  setObjectName("MainFrame");
  setWindowTitle(QString::fromUtf8(kAppName));
  setCentralWidget(mdi_);
  mdi_->setObjectName("MdiArea");
  mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The signal also comes, with a null window, when the last child goes; update_child_menu then
  // brings back the main menu.
  connect(mdi_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow*) { update_child_menu(); });
  install_menu(IDR_MAIN_MENU);
  add_accelerators();
  // One idle pass each time the event loop is about to wait.
  connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this, [this] { idle_pass(); });
}

// The help window has no parent, so nothing else would delete it. If it is already gone the
// pointer is null and the delete does nothing.
MainWindow::~MainWindow() { delete help_.data(); }

// Lists the command targets from the most specific to the most general: active view, its document,
// printing and window commands, main frame, application. It is built anew for each routing,
// because the active child can change between commands.
std::vector<platform::CommandTarget*> MainWindow::chain() const {
  std::vector<platform::CommandTarget*> c;
  platform::DocView* v = active_view();
  if (v) {
    c.push_back(v);
    c.push_back(app_->DocumentOf(v));
  }
  c.push_back(print_target_.get());
  c.push_back(app_->MainFrame());
  c.push_back(app_);
  return c;
}

CamViewWidget* MainWindow::active_cam() const {
  QMdiSubWindow* s = mdi_->currentSubWindow();
  return s ? dynamic_cast<CamViewWidget*>(s->widget()) : nullptr;
}

void MainWindow::print_command(int id) {
  // Comes before the check for a CAM window, since page set-up works without one. The dialog
  // changes printer_, which later prints and previews share.
  if (id == ID_FILE_PRINT_SETUP) {
    QPageSetupDialog(printer_.get(), this).exec();
    return;
  }
  CamViewWidget* cam = active_cam();
  if (!cam) return;
  if (id == ID_FILE_PRINT_PREVIEW) {
    std::unique_ptr<QPrintPreviewDialog> dlg(cam->make_preview_dialog(printer_.get()));
    dlg->exec();
    return;
  }
  QPrintDialog dlg(printer_.get(), this);
  dlg.setOptions(QAbstractPrintDialog::PrintToFile);
  if (dlg.exec() != QDialog::Accepted) return;
  if (!cam->print_page(printer_.get()))
    host_->message_box("The page could not be printed.", "Print", platform::MbIcon::exclamation,
                       platform::MbButtons::ok);
}

bool MainWindow::command_enabled(int id) {
  platform::CmdUI ui;
  ui.id = id;
  platform::CommandRouter([this] { return chain(); }).update(ui);
  return ui.enabled;
}

bool MainWindow::route(int id) {
  // The state is worked out again at the moment of the command. A shortcut or button may still be
  // enabled from an earlier idle pass, and this stops a command that has been disabled since.
  if (closing_ || !command_enabled(id)) return false;
  return platform::CommandRouter([this] { return chain(); }).execute(id);
}

bool MainWindow::route_choice(int id) {
  // The combo's update handler shows the document's choice in the box: run before the
  // command, it would put back the row the user has just left.
  return !closing_ && platform::CommandRouter([this] { return chain(); }).execute(id);
}

platform::DocView* MainWindow::active_view() const {
  QMdiSubWindow* s = mdi_->currentSubWindow();
  if (!s) return nullptr;
  // Null for a CAM child whose view is already gone, so callers must be ready for a child without
  // a view.
  if (auto* cam = dynamic_cast<CamChild*>(s->widget())) return cam->view();
  if (auto* nc = dynamic_cast<NcBrowserWidget*>(s->widget())) return &nc->editor();
  return nullptr;
}

// --- menus --------------------------------------------------------------------------------------------------

QAction* MainWindow::make_action(QObject* parent, int id, const QString& text) {
  auto* a = new QAction(text, parent);
  // idle_pass reads the id back from here to refresh the button; an action with id 0, such as a
  // separator, is skipped there.
  a->setData(id);
  connect(a, &QAction::triggered, this, [this, id] { route(id); });
  return a;
}

void MainWindow::install_menu(int resource) {
  // Switching between two windows of the same kind keeps the menu bar and the state of its model.
  if (resource == menu_id_) return;
  menu_id_ = resource;
  menu_ = app_menu(resource);
  // Deleted later, not at once, because one of these menus may still be on the call stack when a
  // command changes the active window.
  for (QMenu* m : menus_) m->deleteLater();
  menus_.clear();
  menuBar()->clear();
  for (int i = 0; i < menu_.size(); ++i) {
    const platform::MenuItem& item = menu_.items[static_cast<size_t>(i)];
    // show_popup uses the index i for both menu_.items and menus_, so each top-level item of a
    // menu resource needs a submenu.
    if (!item.submenu) continue;
    QMenu* q = menuBar()->addMenu(qs(item.text));
    q->setObjectName(QString("Menu%1").arg(i));
    // The popup is left empty here and filled each time it is about to open.
    connect(q, &QMenu::aboutToShow, this, [this, i] { show_popup(i); });
    menus_.push_back(q);
  }
}

QMenu* MainWindow::top_menu(int index) const {
  return index >= 0 && index < static_cast<int>(menus_.size()) ? menus_[static_cast<size_t>(index)] : nullptr;
}

void MainWindow::update_child_menu() {
  // While the program shuts down, closing children would otherwise rebuild the menu bar again and
  // again.
  if (closing_) return;
  QMdiSubWindow* s = mdi_->currentSubWindow();
  int resource = IDR_MAIN_MENU;
  if (s && dynamic_cast<CamChild*>(s->widget())) resource = IDR_CAM_MENU;
  if (s && dynamic_cast<NcBrowserWidget*>(s->widget())) resource = IDR_NC_MENU;
  install_menu(resource);
}

void MainWindow::update_menu(platform::Menu& model) {
  // Updates this level of the menu; the loop below then goes down into the submenus.
  platform::CommandRouter([this] { return chain(); }).update_menu(model);
  for (platform::MenuItem& item : model.items)
    if (item.submenu) update_menu(*item.submenu);
}

void MainWindow::show_popup(int index) {
  platform::Menu& popup = *menu_.items[static_cast<size_t>(index)].submenu;
  // The order matters: the frame may first change the items of the popup, then the update handlers
  // set their states, and only then is the Qt menu rebuilt from the finished model.
  if (CMainFrame* f = frame()) f->OnInitMenuPopup(popup, menu_);
  update_menu(popup);
  // The Window menu is known by its first item, New Window; it alone gets the list of open
  // children.
  const bool window_menu = !popup.items.empty() && popup.items.front().id == ID_WINDOW_NEW;
  fill_menu(menus_[static_cast<size_t>(index)], popup, window_menu);
}

void MainWindow::fill_menu(QMenu* q, platform::Menu& model, bool window_list) {
  q->clear();
  for (platform::MenuItem& item : model.items) {
    if (item.submenu) {
      QMenu* sub = q->addMenu(qs(item.text));
      fill_menu(sub, *item.submenu, false);
    } else if (item.is_separator()) {
      q->addSeparator();
    } else {
      QAction* a = make_action(q, item.id, qs(item.text));
      a->setEnabled(item.enabled);
      // As in build_qmenu, an item is checkable only while checked.
      a->setCheckable(item.checked);
      a->setChecked(item.checked);
      q->addAction(a);
    }
  }
  if (!window_list) return;
  // Adds one numbered entry per child, so the second child titled "Part" reads "&2 Part" and
  // answers to the key 2.
  const QList<QMdiSubWindow*> subs = mdi_->subWindowList();
  if (!subs.isEmpty()) q->addSeparator();
  for (int i = 0; i < subs.size(); ++i) {
    // A guarded pointer, because the child may be closed before the entry is chosen; the handler
    // then does nothing.
    QPointer<QMdiSubWindow> s = subs[i];
    QAction* a = q->addAction(QString("&%1 %2").arg(i + 1).arg(s->windowTitle()));
    a->setCheckable(true);
    a->setChecked(s == mdi_->currentSubWindow());
    connect(a, &QAction::triggered, this, [this, s] {
      if (s) mdi_->setActiveSubWindow(s);
    });
  }
}

void MainWindow::add_accelerators() {
  // The keys of every template's menus (the CAM window's first), for every window; the CAM
  // view's own keys stay with its table, and Delete works only there.
  std::vector<int> seen;
  // A std::function and not a plain lambda, because it calls itself for the submenus.
  std::function<void(const platform::Menu&)> walk = [&](const platform::Menu& m) {
    for (const platform::MenuItem& item : m.items) {
      if (item.submenu) {
        walk(*item.submenu);
        continue;
      }
      const QKeySequence key = accelerator_of(item.text);
      if (key.isEmpty() || cam_view_key(key)) continue;
      // The first key found for a command and the first command found for a key win. A key bound
      // twice would be ambiguous to Qt, which would then run neither action.
      if (std::find(seen.begin(), seen.end(), item.id) != seen.end() || menu_keys_.contains(key)) continue;
      seen.push_back(item.id);
      menu_keys_.push_back(key);
      auto* a = new QAction(this);
      a->setData(item.id);
      a->setShortcut(key);
      a->setShortcutContext(Qt::WindowShortcut);
      const int id = item.id;
      const bool cam_only = key == QKeySequence(Qt::Key_Delete);
      connect(a, &QAction::triggered, this, [this, id, cam_only] {
        // The widget with the focus must be the CAM view itself, so Delete pressed elsewhere does
        // not run the command.
        if (cam_only && !dynamic_cast<CamChild*>(QApplication::focusWidget())) return;
        route(id);
      });
      addAction(a);
    }
  };
  // The order sets the priority, since the first binding of a key is kept.
  for (int resource : {IDR_CAM_MENU, IDR_NC_MENU, IDR_MAIN_MENU}) walk(app_menu(resource));
}

// --- bars ----------------------------------------------------------------------------------------------------

bool MainWindow::create_tool_bars() {
  static const int kResources[4] = {IDR_FILE_BAR, IDR_LAYERS_BAR, IDR_OPERATIONS_BAR, IDR_LIBRARIES_BAR};
  static const char* kTitles[4] = {"File", "Layers/Toolpaths", "Select Operations", "Libraries"};
  const platform::Menu cam = app_menu(IDR_CAM_MENU);  // the buttons' prompts are their items' texts
  for (int i = 0; i < 4; ++i) {
    QToolBar* t = new QToolBar(kTitles[i], this);
    // saveState and restoreState recognise bars by object name, so a changed name would lose the
    // position saved for that bar.
    t->setObjectName(QString("ToolBar%1").arg(kFirstToolBarId + i));
    t->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const ToolButton& b : app_toolbar(kResources[i])) {
      // An id of 0 marks a separator.
      if (!b.id) {
        t->addSeparator();
        continue;
      }
      QAction* a = make_action(t, b.id, b.text);
      // Turns a menu text into a plain prompt: "&New\tCtrl+N" loses the ampersand and everything
      // from the tab on, leaving "New".
      a->setStatusTip(qs(cam.text_of(b.id)).remove('&').section('\t', 0, 0));
      t->addAction(a);
    }
    addToolBar(Qt::TopToolBarArea, t);
    bars_[i] = t;
  }
  return true;
}

bool MainWindow::create_status_bar(const std::string& machine_pane, const std::string& material_pane) {
  QStatusBar* s = statusBar();
  const std::string* texts[2] = {&machine_pane, &material_pane};
  for (int i = 0; i < 2; ++i) {
    auto* l = new QLabel(s);
    // The two panes are numbered one after the other from ID_INDICATOR_MACHINE; pane() subtracts
    // the same base to find them.
    l->setObjectName(QString("Pane%1").arg(ID_INDICATOR_MACHINE + i));
    // Wide enough for the given sample text, so the pane does not shrink when a shorter text is
    // shown.
    l->setMinimumWidth(QFontMetrics(l->font()).horizontalAdvance(qs(*texts[i])));
    s->addPermanentWidget(l);
    panes_[i] = l;
  }
  return true;
}

bool MainWindow::create_main_bar() {
  QToolBar* t = new QToolBar("Main", this);
  t->setObjectName(QString("DialogBar%1").arg(IDD_MAIN_BAR));
  auto button = [&](int id, const char* text) {
    auto* b = new QPushButton(text, t);
    b->setObjectName(QString("Button%1").arg(id));
    connect(b, &QPushButton::clicked, this, [this, id] { route(id); });
    t->addWidget(b);
  };
  button(ID_SETUP, "Setup");
  button(ID_GO, "Go!");
  auto combo = [&](int id, int width) {
    auto* c = new QComboBox(t);
    c->setObjectName(QString("Combo%1").arg(id));
    c->setMinimumWidth(width);
    // activated comes only from the user's choice, not from setCurrentIndex, so the refresh in
    // idle_pass does not run the command. It goes to route_choice and not route, which would call
    // the update handler first.
    connect(c, &QComboBox::activated, this, [this, id](int) { route_choice(id); });
    t->addWidget(c);
    return c;
  };
  op_box_ = combo(IDC_OPERATION_COMBO, 140);
  tool_box_ = combo(IDC_TOOL_COMBO, 220);
  op_combo_ = std::make_unique<QtComboBox>(op_box_);
  tool_combo_ = std::make_unique<QtComboBox>(tool_box_);
  auto* single = new QCheckBox("Single Select", t);
  single->setObjectName(QString("Check%1").arg(ID_SINGLE_ENTITY_SELECT));
  // clicked, unlike toggled, is not sent by setChecked, so idle_pass can set the box without
  // starting the command.
  connect(single, &QCheckBox::clicked, this, [this] { route(ID_SINGLE_ENTITY_SELECT); });
  t->addWidget(single);
  // The break puts this bar on a row of its own below the tool bars.
  addToolBarBreak(Qt::TopToolBarArea);
  addToolBar(Qt::TopToolBarArea, t);
  // The last slot belongs to this bar. idle_pass looks here for the buttons, the check box and the
  // combos.
  bars_[4] = t;
  return true;
}

// The state is binary; Base64 makes it plain text that a settings file can hold.
std::string MainWindow::save_bar_state() const { return saveState().toBase64().toStdString(); }

bool MainWindow::restore_bar_state(const std::string& state) {
  // Bars are matched by name, so they must have been created before this call. Returns false when
  // the state is not accepted.
  return restoreState(QByteArray::fromBase64(QByteArray::fromStdString(state)));
}

QToolBar* MainWindow::bar(int bar_command) const {
  const int i = bar_index(bar_command);
  return i < 0 ? nullptr : bars_[i];
}

QLabel* MainWindow::pane(int pane_id) const {
  const int i = pane_id - ID_INDICATOR_MACHINE;
  // Only the two existing panes are valid; other ids give null and set_pane_text then does
  // nothing.
  return i == 0 || i == 1 ? panes_[i] : nullptr;
}

bool MainWindow::bar_visible(int bar_command) const {
  // False also while the main window itself is hidden, whatever the bar's own setting.
  QToolBar* b = bar(bar_command);
  return b && b->isVisible();
}

void MainWindow::show_bar(int bar_command, bool show) {
  if (QToolBar* b = bar(bar_command)) b->setVisible(show);
}

void MainWindow::set_pane_text(int pane_id, std::string_view text) {
  if (QLabel* l = pane(pane_id)) {
    const QString t = qs(text);
    if (l->text() != t) l->setText(t);
  }
}

void MainWindow::set_status(std::string_view text) {
  statusBar()->showMessage(qs(text));
  // Painted at once, so the text shows even when the program starts long work without returning to
  // the event loop.
  statusBar()->repaint();
}

void MainWindow::idle_pass() {
  // Leaves at once when a pass is already running, while closing, during a redraw (whose input
  // probe runs the event loop) or before the frame exists. Without in_idle_, a handler that runs
  // an event loop would start a second pass inside this one.
  if (in_idle_ || closing_ || DrawingGuard::instance().busy() || !frame()) return;
  in_idle_ = true;
  platform::CommandRouter router([this] { return chain(); });
  for (QToolBar* t : bars_) {
    // Hidden bars are not refreshed; they catch up in the first pass after they are shown.
    if (!t || !t->isVisible()) continue;
    for (QAction* a : t->actions()) {
      const int id = a->data().toInt();
      if (!id) continue;
      platform::CmdUI ui;
      ui.id = id;
      router.update(ui);
      a->setEnabled(ui.enabled);
      // A negative check means that the command has no checked state, so the button stays an
      // ordinary one.
      if (ui.check >= 0) {
        a->setCheckable(true);
        a->setChecked(ui.check == 1);
      }
    }
  }
  if (bars_[4] && bars_[4]->isVisible()) {
    for (int id : {ID_SETUP, ID_GO}) {
      platform::CmdUI ui;
      ui.id = id;
      router.update(ui);
      if (auto* b = bars_[4]->findChild<QPushButton*>(QString("Button%1").arg(id))) b->setEnabled(ui.enabled);
    }
    platform::CmdUI single;
    single.id = ID_SINGLE_ENTITY_SELECT;
    router.update(single);
    if (auto* c = bars_[4]->findChild<QCheckBox*>(QString("Check%1").arg(ID_SINGLE_ENTITY_SELECT))) {
      c->setEnabled(single.enabled);
      // setChecked does not send clicked, so following the document here does not route the
      // command again.
      if (single.check >= 0) c->setChecked(single.check == 1);
    }
    // The combos follow the document (a dialog may have changed the mode or the tool);
    // an open list is left to the user.
    for (QComboBox* box : {op_box_, tool_box_}) {
      if (box->view()->isVisible()) continue;
      platform::CmdUI ui;
      ui.id = box == op_box_ ? IDC_OPERATION_COMBO : IDC_TOOL_COMBO;
      // The result in ui is not read: what counts is that the handler runs and updates the box
      // itself. The panes below work the same way.
      router.update(ui, false);
    }
  }
  for (int id : {ID_INDICATOR_MACHINE, ID_INDICATOR_MATERIAL}) {
    platform::CmdUI ui;
    ui.id = id;
    router.update(ui, false);
  }
  // The document's idle work, only from the main loop (not inside a dialog or a menu).
  if (!QApplication::activeModalWidget() && !QApplication::activePopupWidget())
    if (CQuenvarDoc* doc = app_->GetActiveDoc()) doc->OnIdle();
  in_idle_ = false;
}

// --- placement -------------------------------------------------------------------------------------------

// The placement's rectangle is the frame's, as the window manager shows it.
bool MainWindow::get_placement(platform::WindowPlacement* out) const {
  // For a maximized or minimized window the normal geometry is saved, so that leaving that state
  // later restores a sensible size.
  const QRect g = (isMaximized() || isMinimized() ? normalGeometry() : geometry()).marginsAdded(frame_margins(this));
  out->flags = 0;
  out->show_cmd = isMaximized() ? 3 : isMinimized() ? 2 : 1;
  out->min_x = out->min_y = out->max_x = out->max_y = -1;
  out->left = g.left();
  out->top = g.top();
  out->right = g.left() + g.width();
  out->bottom = g.top() + g.height();
  return true;
}

void MainWindow::apply_placement(const platform::WindowPlacement& p) {
  constexpr int kLargest = 1 << 14;
  const long w = static_cast<long>(p.right) - p.left, h = static_cast<long>(p.bottom) - p.top;
  // Width and height must lie between 51 and 16383; a rectangle outside these limits is ignored,
  // and the window is then only shown in the saved state.
  if (w > 50 && h > 50 && w < kLargest && h < kLargest && std::abs(p.left) < kLargest && std::abs(p.top) < kLargest) {
    const QRect frame = QRect(p.left, p.top, static_cast<int>(w), static_cast<int>(h));
    // The saved rectangle may belong to a screen that is smaller now or gone, so it is first
    // brought into a work area that exists.
    const QRect fitted = fit_frame(frame, work_area_at(frame));
    // No margins are known yet, so a new window's client area at first gets the whole frame's
    // size; event() corrects it once the real frame is there.
    place_by_frame(this, fitted, QMargins());
    // The frame's size is known only once the window manager has framed the window.
    if (!framed(this)) frame_pending_ = fitted;
  }
  // Shown last, so the window appears at its place instead of jumping there.
  show_window(p.show_cmd);
}

bool MainWindow::event(QEvent* event) {
  const bool done = QMainWindow::event(event);
  // Tested after each event, since no single event tells reliably that the frame has arrived. An
  // invalid rectangle means that nothing is pending.
  if (frame_pending_.isValid() && framed(this)) {
    const QRect frame = frame_pending_;
    // Cleared before setGeometry, whose own events come back through here and would otherwise
    // start the correction again.
    frame_pending_ = QRect();
    // A maximized or minimized window keeps its state; the pending rectangle is simply dropped.
    if (!isMaximized() && !isMinimized() && frameGeometry() != frame)
      setGeometry(frame.marginsRemoved(frame_margins(this)));
  }
  return done;
}

void MainWindow::show_window(int show_cmd) {
  switch (show_cmd) {
    case SW_HIDE_CMD:
      hide();
      break;
    case SW_SHOWMINIMIZED_CMD:
      showMinimized();
      break;
    case SW_SHOWMAXIMIZED_CMD:
      showMaximized();
      break;
    default:
      show();
      break;
  }
  activateWindow();
}

bool MainWindow::work_area(FrameRect* out) const {
  QScreen* s = QGuiApplication::primaryScreen();
  // Without a screen there is no work area, and *out is left unchanged.
  if (!s) return false;
  const QRect r = s->availableGeometry();
  *out = FrameRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  return true;
}

FrameRect MainWindow::frame_rect() const {
  const QRect g = frameGeometry();
  // Right and bottom are one past the last pixel, as in work_area, so the two rectangles can be
  // compared directly.
  return FrameRect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void MainWindow::set_topmost(bool on) {
  // Returns early when nothing changes, because setting a window flag hides the window and would
  // make it flicker.
  if (((windowFlags() & Qt::WindowStaysOnTopHint) != 0) == on) return;
  const bool visible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, on);
  // Changing the flag has hidden the window, so it is shown again if it was visible before.
  if (visible) show();
}

void MainWindow::set_menu_check(int id, bool checked) {
  // Only the model changes; the Qt menu takes the mark over when show_popup next fills it. The
  // mark is lost when install_menu loads another menu.
  if (platform::MenuItem* item = menu_.find_item(id)) item->checked = checked;
}

// --- closing ---------------------------------------------------------------------------------------------

void MainWindow::closeEvent(QCloseEvent* event) {
  // The window does not close on its own: the event is refused and the frame's OnClose is asked
  // instead. The actual end goes through close_now.
  event->ignore();
  if (closing_ || !frame()) return;
  frame()->OnClose();
}

void MainWindow::close_now() {
  if (closing_) return;
  // Set at once, so that until the delayed part runs no command is routed, no idle pass starts and
  // a second close request is ignored.
  closing_ = true;
  // After the command that asked has returned: the documents close their windows, then the
  // program ends.
  QTimer::singleShot(0, this, [this] {
    // The application's own exit work runs while the child windows still exist; they are closed
    // after it, and the event loop ends last.
    app_->ExitInstance();
    mdi_->closeAllSubWindows();
    QCoreApplication::exit(0);
  });
}

// --- views -----------------------------------------------------------------------------------------------

QMdiSubWindow* MainWindow::add_child(QWidget* w) {
  auto* sub = new CQuenvarFrame;
  // The child frame takes ownership of the widget, and as the frame deletes itself on close, the
  // widget goes with it.
  sub->setWidget(w);
  // The frame's own keys (Close on Ctrl+W, ...) give way to the menus' keys.
  for (QAction* a : sub->systemMenu()->actions()) {
    QList<QKeySequence> keys = a->shortcuts();
    // A key kept both here and in the window's shortcuts would be ambiguous, and then neither
    // would work.
    keys.removeIf([this](const QKeySequence& k) { return menu_keys_.contains(k); });
    a->setShortcuts(keys);
  }
  mdi_->addSubWindow(sub);
  return sub;
}

void MainWindow::show_child(QMdiSubWindow* sub) {
  sub->show();
  // Cascaded from the area's corner, one title bar apart, three quarters of the area large.
  const QSize area = mdi_->viewport()->size();
  const QSize size = area * 3 / 4;
  // At least 8 pixels, so that the division below cannot be by zero even if the style reports no
  // title bar.
  const int step = std::max(8, sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub));
  int others = 0;
  for (QMdiSubWindow* s : mdi_->subWindowList())
    if (s != sub && s->isVisible() && !s->isMinimized()) ++others;
  const int room = std::min(area.width() - size.width(), area.height() - size.height());
  // The cascade wraps before a window would leave the area. In an area of 1200 by 800 the size is
  // 900 by 600 and the room is 200; with a step of 30 there are 7 places, the last at 180, and the
  // eighth window starts at the corner again.
  const int k = others % std::max(1, room / step + 1);
  // A maximized child keeps its state; setting a geometry would work against it.
  if (!sub->isMaximized()) sub->setGeometry(k * step, k * step, size.width(), size.height());
  mdi_->setActiveSubWindow(sub);
}

platform::DocView* MainWindow::open_cam_window(CQuenvarDoc* doc, bool visible) {
  auto* w = new CamChild(doc);
  QMdiSubWindow* sub = add_child(w);
  CQuenvarView* v = w->view();
  // Keys typed in the view are routed by the view, so it needs to know which targets come after
  // it: the main frame and then the application.
  v->SetRouteTail([this] { return std::vector<platform::CommandTarget*>{app_->MainFrame(), app_}; });
  if (visible) {
    show_child(sub);
  } else {
    sub->hide();
  }
  // Called after the child has been shown and sized, so the view starts out with its final size. A
  // hidden child gets it too.
  v->OnInitialUpdate();
  return v;
}

platform::DocView* MainWindow::open_nc_browser(CQuenvarDoc* doc) {
  auto* w = new NcBrowserWidget;
  QMdiSubWindow* sub = add_child(w);
  if (!w->open_on(doc)) {
    // Closing the child deletes the browser widget as well, so w must not be used after this.
    sub->close();
    return nullptr;
  }
  show_child(sub);
  return &w->editor();
}

void MainWindow::new_window(CQuenvarDoc* doc) { open_cam_window(doc, true); }

void MainWindow::activate_view(platform::DocView* view) {
  for (QMdiSubWindow* s : mdi_->subWindowList()) {
    auto* cam = dynamic_cast<CamChild*>(s->widget());
    auto* nc = dynamic_cast<NcBrowserWidget*>(s->widget());
    // Each child is of one kind, so one of the two casts is null. A view that belongs to no child
    // leaves the active window as it is.
    if ((cam && cam->view() == view) || (nc && &nc->editor() == view)) {
      mdi_->setActiveSubWindow(s);
      return;
    }
  }
}

bool MainWindow::has_active_child() const { return mdi_->currentSubWindow() != nullptr; }

// --- the companion program -----------------------------------------------------------------------------

bool MainWindow::find_companion(const std::string& window_class, bool* maximized) {
  // The window id is 0 when no window of that class is found.
  return x11_find_window_by_class(window_class, maximized) != 0;
}

void MainWindow::activate_companion(const std::string& window_class, bool maximized) {
  (void)maximized;  // the window manager keeps the window's state when it activates it
  x11_activate_window(x11_find_window_by_class(window_class, nullptr));
}

// Started detached, so the program lives on after this one ends. The result only tells whether it
// could be started.
bool MainWindow::start_program(const std::string& path) { return QProcess::startDetached(qs(path), {}); }

bool MainWindow::companion_record(std::string* folder, std::string* exe_name) const {
  // The companion's installation record: an INI file of the XDG configuration folders.
  for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
    platform::Profile record((dir + "/Kestrovan/quenvarCAD.ini").toStdString());
    if (!record.readable()) continue;
    *folder = record.get_string("Installation", "Path", "");
    *exe_name = record.get_string("Installation", "ExeName", "");
    // A record with only one entry is passed over, but its values have already been written, so
    // the outputs mean something only when true is returned.
    if (!folder->empty() && !exe_name->empty()) return true;
  }
  return false;
}

// --- help ------------------------------------------------------------------------------------------------

bool MainWindow::show_help_page(const std::string& page, const FrameRect& where) {
  const QString file = qs(page);
  // Without the page, the compiled help file in the program folder is handed to the desktop's own
  // viewer; false means that this failed too.
  if (!QFileInfo::exists(file)) {
    const QString chm = qs(app_->m_ProgramFolder) + "Dorv.chm";
    return QFileInfo::exists(chm) && QDesktopServices::openUrl(QUrl::fromLocalFile(chm));
  }
  // The help window is made once and then reused; later calls only change its page and place. It
  // has no parent, so it can lie beside or behind the main window.
  if (!help_) {
    help_ = new QTextBrowser(nullptr);
    help_->setObjectName("HelpWindow");
    help_->setWindowTitle("quenvarCAM Milling Help");
    help_->setOpenLinks(true);
  }
  help_->setSource(QUrl::fromLocalFile(file));
  // Wholly on the screen, its frame included (estimated from the main window's until framed).
  const QRect frame(where.left, where.top, std::max(where.right - where.left, 200), std::max(where.bottom - where.top, 200));
  place_by_frame(help_, fit_frame(frame, work_area_at(frame)), frame_margins(this));
  help_->show();
  help_->raise();
  return true;
}

}  // namespace ui_qt
