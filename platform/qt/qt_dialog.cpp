// The Qt dialog builder.
//
// Sections: an offset canvas and owner drawing (rows drawn by the dialog's code into an
// image); building the widgets; model to widget; widget to model; running.
#include "platform/qt/qt_dialog.h"

#include <QAbstractItemDelegate>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QVBoxLayout>

#include "platform/qt/qt_canvas.h"
#include "platform/qt/qt_surface.h"

namespace platform {

// --- an offset canvas and owner drawing ---------------------------------------------------------
namespace {

// Builds Qt widgets from a dialog template and keeps them in step with the Dialog model in both
// directions. A user's action goes from the widget's signal or a filtered event to the model, and
// the model's state comes back through sync, where CHANGED_ flags choose what is copied. syncing_
// is raised while sync writes to a widget, and the signal handlers do nothing meanwhile, so the
// model's own changes are not reported back as the user's. Owner-drawn rows are painted by the
// control's owner into an image that is then drawn on the widget. A modal run constructs the
// window, calls begin(), runs exec() if that allows it, and calls finish().
QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

std::string utf8(const QString& s) { return s.toUtf8().toStdString(); }

// Draws on another canvas with every coordinate moved by (dx, dy).
class OffsetCanvas final : public Canvas {
 public:
  OffsetCanvas(Canvas* c, int dx, int dy) : c_(c), dx_(dx), dy_(dy) {}
  // Not adjusted by the offset: this is the size of the whole canvas underneath.
  Size size() const override { return c_->size(); }
  Pen select_pen(Pen pen) override { return c_->select_pen(pen); }
  int select_brush(int color) override { return c_->select_brush(color); }
  int set_background(int color) override { return c_->set_background(color); }
  bool set_xor(bool on) override { return c_->set_xor(on); }
  void move_to(int x, int y) override { c_->move_to(x + dx_, y + dy_); }
  void line_to(int x, int y) override { c_->line_to(x + dx_, y + dy_); }
  void polyline(const Point* pts, int n) override {
    // A negative n would make an inverted range, so nothing is copied for it; the canvas
    // underneath still gets n as given.
    std::vector<Point> q(pts, pts + std::max(n, 0));
    for (Point& p : q) p = Point{p.x + dx_, p.y + dy_};
    c_->polyline(q.data(), n);
  }
  void ellipse(const Rect& r) override { c_->ellipse(moved(r)); }
  void rectangle(const Rect& r) override { c_->rectangle(moved(r)); }
  void fill_rect(const Rect& r, int color) override { c_->fill_rect(moved(r), color); }
  void text(int x, int y, std::string_view s) override { c_->text(x + dx_, y + dy_, s); }
  TextMetrics text_metrics() const override { return c_->text_metrics(); }
  int text_width(std::string_view s) const override { return c_->text_width(s); }
  bool set_clip(const Rect* rects, int n) override {
    std::vector<Rect> q(rects, rects + std::max(n, 0));
    for (Rect& r : q) r = moved(r);
    return c_->set_clip(q.data(), n);
  }
  void clear_clip() override { c_->clear_clip(); }

 private:
  Rect moved(const Rect& r) const { return Rect{r.left + dx_, r.top + dy_, r.right + dx_, r.bottom + dy_}; }
  Canvas* c_;
  int dx_, dy_;
};

// Draws one row (or a combo's selection field) of rect through the control's owner.
void draw_owner_row(QPainter* painter, OwnerDraw* owner, const QRect& rect, DrawItemInfo info) {
  // An image without area could not be painted on.
  if (rect.isEmpty()) return;
  QImage image(rect.size(), QImage::Format_RGB32);
  // A new QImage has undefined pixels, so the row starts from the window colour and the owner need
  // not cover all of it.
  image.fill(qt_palette_color(SYS_COLOR_WINDOW));
  {
    ImageCanvas canvas(&image);
    OffsetCanvas moved(&canvas, -rect.left(), -rect.top());
    // QRect::right() and bottom() name the last pixel, so the exclusive edges are formed from the
    // width and height.
    info.rect = Rect{rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
    owner->draw_item(moved, info);
    canvas.finish();
  }
  painter->drawImage(rect.topLeft(), image);
}

// Looks the control up by id at every call instead of holding a pointer to it. A row whose control
// or owner is missing is left unpainted.
class OwnerDrawDelegate final : public QAbstractItemDelegate {
 public:
  OwnerDrawDelegate(Dialog* dialog, int id, QObject* parent)
      : QAbstractItemDelegate(parent), dialog_(dialog), id_(id) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    Control* c = dialog_->control(id_);
    if (!c || !c->owner()) return;
    DrawItemInfo info;
    info.row = index.row();
    info.selected = option.state & QStyle::State_Selected;
    info.focused = option.state & QStyle::State_HasFocus;
    info.data = c->item_data(index.row());
    draw_owner_row(painter, c->owner(), option.rect, info);
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    Control* c = dialog_->control(id_);
    const int h = c && c->owner() ? c->owner()->measure_item(index.row()) : option.fontMetrics.height();
    // Before the view has a width 100 stands in, and a height of zero or less becomes 16, so that
    // no row collapses.
    return QSize(option.rect.width() > 0 ? option.rect.width() : 100, h > 0 ? h : 16);
  }

 private:
  Dialog* dialog_;
  int id_;
};

// A drop-down list whose selection field the owner draws as well.
class OwnerDrawCombo final : public QComboBox {
 public:
  OwnerDrawCombo(Dialog* dialog, int id, QWidget* parent) : QComboBox(parent), dialog_(dialog), id_(id) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    // Text and icon are cleared so that the style draws only the frame and arrow and the field is
    // left to the owner.
    opt.currentText.clear();
    opt.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    Control* c = dialog_->control(id_);
    if (!c || !c->owner()) return;
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    DrawItemInfo info;
    // The owner is called even when no row is current, so it must cope with a negative row.
    info.row = c->current();
    info.combo_field = true;
    info.selected = hasFocus();
    info.focused = hasFocus();
    info.data = c->item_data(c->current());
    draw_owner_row(&painter, c->owner(), field, info);
  }

 private:
  Dialog* dialog_;
  int id_;
};

// Style bits outrank the id: IDOK with CS_CANCEL_BUTTON gets the reject role. The role only
// decides the button's place in the box, since clicks reach the dialog through each button's own
// handler.
QDialogButtonBox::ButtonRole role_of(const ControlTemplate& t) {
  if (t.style & CS_DISCARD_BUTTON) return QDialogButtonBox::DestructiveRole;
  if (t.style & CS_CANCEL_BUTTON) return QDialogButtonBox::RejectRole;
  switch (t.id) {
    case IDOK:
      return QDialogButtonBox::AcceptRole;
    case IDCANCEL:
      return QDialogButtonBox::RejectRole;
    case IDYES:
      return QDialogButtonBox::YesRole;
    case IDNO:
      return QDialogButtonBox::NoRole;
    default:
      return QDialogButtonBox::ActionRole;
  }
}

// Gives -1 for an action without a scroll code; the caller then ignores it.
int scroll_code(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
      return SB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub:
      return SB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd:
      return SB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub:
      return SB_PAGEUP;
    case QAbstractSlider::SliderToMinimum:
      return SB_TOP;
    case QAbstractSlider::SliderToMaximum:
      return SB_BOTTOM;
    case QAbstractSlider::SliderMove:
      return SB_THUMBTRACK;
    default:
      return -1;
  }
}

bool buddy_kind(ControlKind k) {
  return k == ControlKind::edit || k == ControlKind::combo || k == ControlKind::list;
}

}  // namespace

// --- building the widgets ------------------------------------------------------------------------
int caption_width(const QWidget& window, const QString& caption) {
  // An estimate, as the real title bar is drawn by the window system: the caption in bold plus
  // four title bar heights. With a height of 30 that adds 120 pixels.
  QFont title = window.font();
  title.setBold(true);
  const int buttons = 4 * window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
  return QFontMetrics(title).horizontalAdvance(caption) + buttons;
}

QtDialogWindow::QtDialogWindow(Dialog* dialog, QWidget* parent) : QDialog(parent), dialog_(dialog) {
  setWindowTitle(qstr(dialog_->caption()));
  // Comes before set_window because caption_changed uses caption_room_ unchecked, and build
  // creates it.
  build();
  dialog_->set_window(this);
}

QtDialogWindow::~QtDialogWindow() {
  // Another window may have taken the dialog over meanwhile, and its registration must stay.
  if (dialog_->window() == this) dialog_->set_window(nullptr);
}

QWidget* QtDialogWindow::widget(int id) const {
  auto it = widgets_.find(id);
  return it == widgets_.end() ? nullptr : it->second;
}

// The parent owns the new widget. The handlers capture the id rather than the Control, and most
// end by syncing the widget, so that it shows what the model decided and not what Qt did on its
// own.
QWidget* QtDialogWindow::make_widget(const ControlTemplate& t, QWidget* parent) {
  const QString text = qstr(t.text ? t.text : "");
  const int id = t.id;
  switch (t.kind) {
    case ControlKind::label: {
      auto* w = new QLabel(text, parent);
      w->setTextFormat(Qt::PlainText);
      w->setWordWrap(t.style & CS_WRAP);
      return w;
    }
    case ControlKind::picture: {
      auto* w = new SurfaceWidget(parent);
      w->set_paint_handler([this, id, w](Canvas& canvas, const Rect&) {
        // The whole client area is handed on, whatever part the surface asked to have painted.
        const Size s = w->client_size();
        dialog_->paint_control(id, canvas, Rect{0, 0, s.width, s.height});
      });
      return w;
    }
    case ControlKind::group:
      return new QGroupBox(text, parent);
    case ControlKind::edit: {
      auto* w = new QLineEdit(text, parent);
      connect(w, &QLineEdit::textEdited, this, [this, id](const QString& s) {
        if (!syncing_) dialog_->edit_changed(id, utf8(s));
      });
      return w;
    }
    case ControlKind::button:
    case ControlKind::check:
    case ControlKind::radio: {
      QAbstractButton* w;
      if (t.kind == ControlKind::button) {
        auto* b = new QPushButton(text, parent);
        b->setDefault(t.style & CS_DEFAULT);
        w = b;
      } else if (t.kind == ControlKind::check) {
        auto* b = new QCheckBox(text, parent);
        b->setTristate(t.style & CS_THREE_STATE);
        w = b;
      } else {
        auto* b = new QRadioButton(text, parent);
        // Qt would otherwise clear sibling radio buttons by itself, without a click the model
        // could hear of. Here the model decides which ones are set.
        b->setAutoExclusive(false);
        w = b;
      }
      connect(w, &QAbstractButton::clicked, this, [this, id] {
        if (syncing_) return;
        dialog_->press_button(id);
        // Qt has already toggled a check box when clicked arrives. If the model kept its check at
        // 0, this takes the mark off again.
        sync_id(id, CHANGED_CHECK);
      });
      return w;
    }
    case ControlKind::combo: {
      QComboBox* w = t.style & CS_OWNER_DRAW ? new OwnerDrawCombo(dialog_, id, parent) : new QComboBox(parent);
      if (t.style & CS_OWNER_DRAW) w->setItemDelegate(new OwnerDrawDelegate(dialog_, id, w));
      if (t.style & CS_EDIT_FIELD) {
        w->setEditable(true);
        // Without this, Enter could add the typed text as a row that the model does not have.
        w->setInsertPolicy(QComboBox::NoInsert);
        w->setCompleter(nullptr);
        connect(w->lineEdit(), &QLineEdit::textEdited, this, [this, id](const QString& s) {
          if (!syncing_) dialog_->edit_changed(id, utf8(s));
        });
      }
      // activated comes only from the user's choice, and also when the same row is chosen again.
      connect(w, &QComboBox::activated, this, [this, id](int row) {
        if (syncing_) return;
        dialog_->select_row(id, row);
        sync_id(id, CHANGED_CURRENT);
      });
      return w;
    }
    case ControlKind::list: {
      auto* w = new QListWidget(parent);
      w->setSelectionMode(QAbstractItemView::SingleSelection);
      w->setUniformItemSizes(true);
      if (t.style & CS_OWNER_DRAW) {
        w->setItemDelegate(new OwnerDrawDelegate(dialog_, id, w));
        // The viewport, not the list, receives the mouse events. It is entered in ids_ but not in
        // widgets_, and by that difference eventFilter recognises it.
        w->viewport()->installEventFilter(this);
        ids_[w->viewport()] = id;
      } else {
        // Only for lists Qt draws: an owner-drawn list sends its double clicks through list_mouse.
        connect(w, &QListWidget::itemDoubleClicked, this, [this, id, w](QListWidgetItem* item) {
          if (!syncing_) dialog_->double_click_row(id, w->row(item));
        });
      }
      connect(w, &QListWidget::currentRowChanged, this, [this, id](int row) {
        // Row -1 means that no row is current any more, which is not a choice by the user.
        if (syncing_ || row < 0) return;
        dialog_->select_row(id, row);
        sync_id(id, CHANGED_CURRENT);
      });
      return w;
    }
    case ControlKind::hscroll:
    case ControlKind::vscroll: {
      auto* w = new QScrollBar(t.kind == ControlKind::hscroll ? Qt::Horizontal : Qt::Vertical, parent);
      connect(w, &QScrollBar::actionTriggered, this, [this, id, w](int action) {
        const int code = scroll_code(action);
        if (syncing_ || code < 0) return;
        // While actionTriggered runs, sliderPosition() already holds the new place but value()
        // still the old one.
        dialog_->scroll_action(id, code, w->sliderPosition());
        // A step or page is complete at once: a page click sends SB_PAGEDOWN, then SB_ENDSCROLL. A
        // drag sends SB_THUMBTRACK repeatedly, and sliderReleased closes it with SB_THUMBPOSITION
        // and SB_ENDSCROLL.
        if (code != SB_THUMBTRACK) dialog_->scroll_action(id, SB_ENDSCROLL, w->sliderPosition());
        // Qt adopts the slider position after this handler returns, so the position synced from
        // the model is the one that stays.
        sync_id(id, CHANGED_SCROLL);
      });
      connect(w, &QScrollBar::sliderReleased, this, [this, id, w] {
        if (syncing_) return;
        dialog_->scroll_action(id, SB_THUMBPOSITION, w->sliderPosition());
        dialog_->scroll_action(id, SB_ENDSCROLL, w->sliderPosition());
        sync_id(id, CHANGED_SCROLL);
      });
      return w;
    }
  }
  // A kind without a case still gets a plain widget, as build uses the result unchecked.
  return new QWidget(parent);
}

void QtDialogWindow::build() {
  const DialogTemplate* tpl = dialog_->dialog_template();
  auto* top = new QVBoxLayout(this);
  auto* body = new QGridLayout;
  top->addLayout(body);
  // A spacer without height whose width keeps the dialog at least as wide as its caption;
  // caption_changed sets that width.
  caption_room_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
  top->addItem(caption_room_);
  QDialogButtonBox* buttons = nullptr;
  // Maps a group's id to its widget and grid, with 0 for the dialog itself. A group must come
  // before its members in the template: a parent not yet known puts the control in the dialog's
  // own grid.
  std::map<int, std::pair<QWidget*, QGridLayout*>> containers{{0, {this, body}}};
  const QFontMetrics fm(font());
  QWidget* previous_focus = nullptr;
  QLabel* pending_label = nullptr;
  int pending_row = -1, pending_parent = 0;
  // Comes after the layouts and spacer, so a dialog without a template still has what
  // caption_changed needs.
  if (!tpl) return;
  for (const ControlTemplate& t : tpl->controls) {
    auto container = containers.find(t.parent);
    if (container == containers.end()) container = containers.find(0);
    QWidget* w = make_widget(t, container->second.first);
    w->setObjectName(QStringLiteral("ctl_%1").arg(t.id));
    // A control with ID_UNUSED is left out of both maps, so sync does not find its widget and the
    // template's text stays.
    if (t.id != ID_UNUSED) {
      widgets_[t.id] = w;
      ids_[w] = t.id;
    }
    if (t.kind == ControlKind::group) containers[t.id] = {w, new QGridLayout(w)};
    // Such buttons skip the grid, so their row and column are ignored. The box is made for the
    // first of them.
    if (t.kind == ControlKind::button && (t.style & CS_BUTTON_ROW)) {
      if (!buttons) buttons = new QDialogButtonBox(this);
      buttons->addButton(static_cast<QPushButton*>(w), role_of(t));
    } else {
      container->second.second->addWidget(w, t.row, t.col, t.row_span, t.col_span);
    }
    // Minimum sizes in characters and lines of the dialog's font.
    if (t.width > 0) w->setMinimumWidth(t.width * fm.averageCharWidth());
    if (t.height > 0) {
      // The frame takes its space from inside the widget, so a list needs it on both sides: 5
      // lines of 16 pixels with a frame of 1 make 82.
      const int frame = t.kind == ControlKind::list ? 2 * static_cast<QFrame*>(w)->frameWidth() : 0;
      w->setMinimumHeight(t.height * fm.lineSpacing() + frame);
    }
    w->setEnabled((t.style & CS_DISABLED) == 0);
    if (t.style & CS_HIDDEN) w->setHidden(true);
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setReadOnly(t.style & CS_READ_ONLY);
    // A label names the control after it in the same row (its mnemonic moves there).
    if (pending_label && buddy_kind(t.kind) && t.row == pending_row && t.parent == pending_parent)
      pending_label->setBuddy(w);
    // A label waits for the very next control only; anything in between drops it.
    pending_label = t.kind == ControlKind::label ? static_cast<QLabel*>(w) : nullptr;
    pending_row = t.row;
    pending_parent = t.parent;
    // Tab order follows the template.
    if (t.kind != ControlKind::label && t.kind != ControlKind::group && t.kind != ControlKind::picture) {
      // The filter reports focus to the model; it needs the control's entry in ids_ to do so.
      w->installEventFilter(this);
      if (previous_focus) QWidget::setTabOrder(previous_focus, w);
      previous_focus = w;
    }
  }
  // Added last so that the buttons stand below the grid, wherever the template lists them.
  if (buttons) top->addWidget(buttons);
}

// --- model to widget ---------------------------------------------------------------------------------
void QtDialogWindow::sync_id(int id, unsigned what) {
  if (Control* c = dialog_->control(id)) sync(*c, what);
}

void QtDialogWindow::sync_all() {
  for (auto& c : dialog_->controls())
    sync(*c, CHANGED_TEXT | CHANGED_STATE | CHANGED_CHECK | CHANGED_ROWS | CHANGED_CURRENT | CHANGED_SCROLL |
                 CHANGED_CURSOR);
  caption_changed();
}

void QtDialogWindow::control_changed(Control& control, unsigned what) { sync(control, what); }

void QtDialogWindow::sync(Control& c, unsigned what) {
  QWidget* w = widget(c.id());
  if (!w) return;
  // A counter rather than a flag, because syncs can nest: repaint_now below can run the dialog's
  // painting code, which may change a control.
  ++syncing_;
  // This silences only w itself; signals from a child, such as a combo's line edit, are held off
  // by syncing_.
  const QSignalBlocker block(w);
  const QString text = qstr(c.text());
  if (what & CHANGED_TEXT) {
    if (auto* l = qobject_cast<QLabel*>(w))
      l->setText(text);
    else if (auto* e = qobject_cast<QLineEdit*>(w)) {
      // setText moves the caret to the end, so equal text is left alone; otherwise the caret would
      // jump while the user types.
      if (e->text() != text) e->setText(text);
    } else if (auto* b = qobject_cast<QAbstractButton*>(w))
      b->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
      g->setTitle(text);
  }
  if (what & CHANGED_STATE) {
    w->setEnabled(c.enabled());
    w->setHidden(!c.shown());
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setReadOnly(c.read_only());
  }
  if (what & CHANGED_CHECK) {
    if (auto* b = qobject_cast<QCheckBox*>(w))
      b->setCheckState(c.check() == 2 ? Qt::PartiallyChecked : c.check() ? Qt::Checked : Qt::Unchecked);
    else if (auto* r = qobject_cast<QRadioButton*>(w))
      r->setChecked(c.check() != 0);
  }
  if (auto* list = qobject_cast<QListWidget*>(w)) {
    if (what & CHANGED_ROWS) {
      // Clearing also loses the current row, which is why CHANGED_ROWS sets it again below.
      list->clear();
      for (const ListRow& row : c.rows()) list->addItem(qstr(row.text));
    }
    if (what & (CHANGED_ROWS | CHANGED_CURRENT)) {
      list->setCurrentRow(c.current());
      if (c.current() < 0) list->clearSelection();
      // item() gives null for a row out of range, so nothing is scrolled when no row is current.
      if (QListWidgetItem* item = list->item(c.current())) list->scrollToItem(item);
    }
    if (what & CHANGED_REDRAW) list->viewport()->update();
    if (what & CHANGED_CURSOR) list->viewport()->setCursor(qt_cursor_shape(c.cursor().shape));
  } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
    if (what & CHANGED_ROWS) {
      combo->clear();
      for (const ListRow& row : c.rows()) combo->addItem(qstr(row.text));
    }
    if (what & (CHANGED_ROWS | CHANGED_CURRENT)) combo->setCurrentIndex(c.current());
    // setCurrentIndex puts the row's text in the edit field, so the model's text has to be written
    // after it.
    if (QLineEdit* field = combo->lineEdit(); field && (what & (CHANGED_TEXT | CHANGED_ROWS | CHANGED_CURRENT)))
      if (field->text() != text) field->setText(text);
    if (what & CHANGED_REDRAW) combo->update();
  } else if (auto* bar = qobject_cast<QScrollBar*>(w)) {
    if (what & CHANGED_SCROLL) {
      // The range goes first because setValue clamps to it: moving from 0..10 to 0..100 with
      // position 50, the other order would stop at 10.
      bar->setRange(c.scroll_min(), c.scroll_max());
      bar->setValue(c.scroll_pos());
    }
  } else if (auto* surface = dynamic_cast<SurfaceWidget*>(w)) {
    if (what & CHANGED_REDRAW) {
      surface->invalidate(nullptr);
      surface->repaint_now();
    }
  }
  if (what & CHANGED_EDIT_SELECTION) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
      // After the event that set it has been handled (a click would move the caret again).
      const QString all = e->text();
      // The model counts the selection in UTF-8 bytes, Qt in UTF-16 units, so the length of the
      // converted prefix is taken. In "aéb" a start of 3 bytes covers "aé" and becomes 2.
      const int start = static_cast<int>(QString::fromUtf8(c.text().substr(0, static_cast<size_t>(c.selection_start()))).size());
      const int end = static_cast<int>(QString::fromUtf8(c.text().substr(0, static_cast<size_t>(c.selection_end()))).size());
      // With e as the context object, the queued call is dropped if the line edit is destroyed
      // first.
      QMetaObject::invokeMethod(
          e, [e, start, end] { e->setSelection(start, end - start); }, Qt::QueuedConnection);
    }
  }
  --syncing_;
}

void QtDialogWindow::caption_changed() {
  const QString caption = qstr(dialog_->caption());
  setWindowTitle(caption);
  caption_room_->changeSize(caption_width(*this, caption), 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
  // A spacer's new size takes effect only when its layout is invalidated.
  if (layout()) layout()->invalidate();
}

void QtDialogWindow::focus_changed(int id) {
  if (QWidget* w = widget(id)) {
    // setFocus can deliver FocusIn at once, and the raised counter keeps eventFilter from sending
    // the model's own focus change back to it. A signal blocker would not stop an event.
    ++syncing_;
    w->setFocus(Qt::OtherFocusReason);
    --syncing_;
  }
}

void QtDialogWindow::window_moved() {
  const Rect r = dialog_->GetWindowRect();
  QPoint at(r.left, r.top);
  // Wholly on the screen's work area, the title bar first.
  QScreen* s = QGuiApplication::screenAt(at);
  // A corner that lies on no screen is brought to the primary one.
  if (!s) s = QGuiApplication::primaryScreen();
  if (s) {
    const QRect area = s->availableGeometry();
    // area.right() is the last column, hence the + 1: on an area of 0 to 1919 a frame 400 wide
    // starts at 1520 at most. The outer max wins for a frame wider than the area, so its left edge
    // stays visible.
    at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - frameGeometry().width())));
    at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - frameGeometry().height())));
  }
  move(at);
}

// Gives the model the outer frame, title bar included, and the desktop spanning all screens, both
// with exclusive right and bottom edges.
void QtDialogWindow::take_geometry() {
  const QRect f = frameGeometry();
  dialog_->set_window_rect_from_window(Rect{f.left(), f.top(), f.left() + f.width(), f.top() + f.height()});
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect d = s->virtualGeometry();
    dialog_->set_desktop_rect(Rect{d.left(), d.top(), d.left() + d.width(), d.top() + d.height()});
  }
}

TextMetrics QtDialogWindow::text_metrics() const {
  const QFontMetrics fm(font());
  return TextMetrics{fm.height(), fm.ascent(), fm.averageCharWidth()};
}

void QtDialogWindow::ended(int code) {
  // Taken before done() hides the window, so that the model keeps its last place.
  take_geometry();
  done(code);
}

// --- widget to model ---------------------------------------------------------------------------------

void QtDialogWindow::reject() { dialog_->escape(); }

// Returning true keeps the event from the list, so that selecting and dragging are left to the
// model. False, for a missing list or control, lets Qt handle it.
bool QtDialogWindow::list_mouse(int id, QEvent* event) {
  auto* list = qobject_cast<QListWidget*>(widget(id));
  Control* c = dialog_->control(id);
  if (!list || !c) return false;
  const auto* me = static_cast<QMouseEvent*>(event);
  MouseEvent m;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      m.type = MouseEvent::down;
      break;
    case QEvent::MouseButtonRelease:
      m.type = MouseEvent::up;
      break;
    case QEvent::MouseButtonDblClick:
      m.type = MouseEvent::double_click;
      break;
    default:
      m.type = MouseEvent::move;
      break;
  }
  // Other buttons are swallowed without telling the dialog.
  if (m.type != MouseEvent::move && me->button() != Qt::LeftButton) return true;
  const QPoint p = me->position().toPoint();
  m.x = p.x();
  m.y = p.y();
  m.ctrl = me->modifiers() & Qt::ControlModifier;
  m.shift = me->modifiers() & Qt::ShiftModifier;
  // The held state, not the cause of the event: on release of the left button it is already false.
  m.left_button = me->buttons() & Qt::LeftButton;
  // The model gets the first visible row and the width before the event, so that both match what
  // is on screen. The point (1, 1) lies in the top row; an empty list has no index there and gives
  // 0.
  const QModelIndex top = list->indexAt(QPoint(1, 1));
  c->set_top_index_from_window(top.isValid() ? top.row() : 0);
  c->set_client_width(list->viewport()->width());
  // The list never sees the press and so cannot take the focus itself. The FocusIn this causes is
  // reported to the dialog before the press is.
  if (m.type == MouseEvent::down && !list->hasFocus()) list->setFocus(Qt::MouseFocusReason);
  dialog_->mouse(id, m);
  return true;
}

bool QtDialogWindow::eventFilter(QObject* watched, QEvent* event) {
  auto it = ids_.find(watched);
  if (it == ids_.end()) return QDialog::eventFilter(watched, event);
  const int id = it->second;
  switch (event->type()) {
    case QEvent::FocusIn: {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      // Activating the window or closing a popup returns the focus to where it was, which is not a
      // move made by the user.
      if (!syncing_ && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        dialog_->focus_to(id);
      break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
      // For other controls widget(id) is the watched object itself, and Qt handles the mouse.
      if (widget(id) != watched) return list_mouse(id, event);  // an owner-drawn list's viewport
      break;
    default:
      break;
  }
  return QDialog::eventFilter(watched, event);
}

// --- running -----------------------------------------------------------------------------------------
// The dialog is told that it shows before the window system has the window: a place it
// gives then is the frame's corner, which the window manager keeps (once the window exists,
// a move before the frame is known would place the client there and the frame a title bar
// higher).
bool QtDialogWindow::begin() {
  dialog_->set_window(this);
  dialog_->create();
  sync_all();
  // create() can already end the dialog. exec() must not follow then, since it would start a loop
  // that the earlier end does not stop.
  if (dialog_->ended()) return false;
  // The placing and shown() happen once, even if begin() is called again.
  if (!shown_once_) {
    shown_once_ = true;
    adjustSize();
    if (!testAttribute(Qt::WA_WState_Created)) adjustPosition(parentWidget());
    // Follows the sizing and placing, so that shown() finds the window's real rectangle in the
    // model and can move it from there.
    take_geometry();
    dialog_->shown();
  }
  return !dialog_->ended();
}

// destroyed() still finds the window set; afterwards the pointer is cleared, so the model does not
// refer to a window about to go.
int QtDialogWindow::finish() {
  dialog_->destroyed();
  dialog_->set_window(nullptr);
  return dialog_->result();
}

int qt_run_modal(Dialog* dialog, QWidget* parent) {
  QtDialogWindow window(dialog, parent);
  // finish() runs even when begin() refuses, so destroyed() follows create() in either case.
  if (window.begin()) window.exec();
  return window.finish();
}

}  // namespace platform
