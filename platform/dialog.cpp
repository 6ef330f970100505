// The dialog control model: controls, their notifications, running a dialog.
//
// Sections: text helpers; Control; Dialog (running, controls, focus, user actions, the
// message map).
#include "platform/dialog.h"

#include <algorithm>
#include <cctype>

#include "platform/ddx.h"

namespace platform {

// --- text helpers ------------------------------------------------------------------------------
namespace {

// The cast matters: tolower is undefined for a negative char other than EOF. Bytes are compared
// one by one, so a letter of several bytes is not folded as a unit.
bool equal_no_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool is_push_button(const Control& c) { return c.kind() == ControlKind::button; }

}  // namespace

// An owner that does not override this leaves the list's usual selection in place; one that does
// can call default_mouse for the events it does not want.
void OwnerDraw::on_mouse(Control& control, const MouseEvent& event) { control.default_mouse(event); }

// --- Control -----------------------------------------------------------------------------------
Control::Control(Dialog* dialog, const ControlTemplate& tpl)
    : dialog_(dialog),
      tpl_(&tpl),
      text_(tpl.text ? tpl.text : ""),
      enabled_((tpl.style & CS_DISABLED) == 0),
      shown_((tpl.style & CS_HIDDEN) == 0),
      read_only_((tpl.style & CS_READ_ONLY) != 0) {}

// This judges the kind alone. Whether the control can be used at the moment is asked separately,
// through usable().
bool Control::takes_focus() const {
  switch (kind()) {
    case ControlKind::edit:
    case ControlKind::button:
    case ControlKind::check:
    case ControlKind::radio:
    case ControlKind::combo:
    case ControlKind::list:
      return true;
    default:
      return false;
  }
}

// The setters report here after the state is stored, so the window reads the new values. The
// dialog drops the report while it has no window or is not running.
void Control::changed(unsigned what) { dialog_->control_changed(*this, what); }

// The selection is reset, as the old offsets may lie beyond the new text. The change is reported
// even for an equal text, and no command handler runs.
void Control::set_text(std::string_view text) {
  text_.assign(text);
  sel_start_ = sel_end_ = 0;
  changed(CHANGED_TEXT);
}

void Control::enable(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  changed(CHANGED_STATE);
}

void Control::show(bool on) {
  if (shown_ == on) return;
  shown_ = on;
  changed(CHANGED_STATE);
}

void Control::set_read_only(bool on) {
  if (read_only_ == on) return;
  read_only_ = on;
  changed(CHANGED_STATE);
}

// Out-of-range states clear the control, and 2 becomes 1 unless the style has three states: on a
// plain check box, 5 gives 0 and 2 gives 1.
void Control::set_check(int state) {
  if (state < 0 || state > 2) state = 0;
  if (state == 2 && !(style() & CS_THREE_STATE)) state = 1;
  check_ = state;
  changed(CHANGED_CHECK);
}

// A negative end means the end of the text: on "1250", (0, -1) selects 0..4. An end before the
// start gives an empty selection, so (3, 1) becomes 3..3. Offsets count bytes.
void Control::set_selection(int start, int end) {
  const int n = static_cast<int>(text_.size());
  sel_start_ = std::clamp(start, 0, n);
  sel_end_ = end < 0 ? n : std::clamp(end, sel_start_, n);
  changed(CHANGED_EDIT_SELECTION);
}

bool Control::all_selected() const {
  // An empty text counts as all selected, since both ends are 0.
  return sel_start_ == 0 && sel_end_ == static_cast<int>(text_.size());
}

int Control::add_string(std::string_view text) { return insert_string(-1, text); }

int Control::insert_string(int index, std::string_view text) {
  if (index < -1 || index > count()) return -1;
  if (index == -1) index = count();
  rows_.insert(rows_.begin() + index, ListRow{std::string(text), 0});
  // Keeps the same row current when it is pushed down: with row 2 current, an insertion at 1 or 2
  // makes it 3. With no current row, -1 stays.
  if (current_ >= index) ++current_;
  changed(CHANGED_ROWS);
  return index;
}

// Deleting the current row leaves none current; deleting one above it lowers the index so that it
// still names the same row. No selection handler is called.
bool Control::delete_string(int index) {
  if (index < 0 || index >= count()) return false;
  rows_.erase(rows_.begin() + index);
  if (current_ == index)
    current_ = -1;
  else if (current_ > index)
    --current_;
  // The inner max keeps the clamp's bounds in order when the last row has gone and count() - 1 is
  // -1.
  top_index_ = std::clamp(top_index_, 0, std::max(0, count() - 1));
  changed(CHANGED_ROWS | CHANGED_CURRENT);
  return true;
}

void Control::reset_content() {
  rows_.clear();
  current_ = -1;
  top_index_ = 0;
  changed(CHANGED_ROWS | CHANGED_CURRENT);
}

std::string Control::row_text(int row) const {
  return row >= 0 && row < count() ? rows_[static_cast<size_t>(row)].text : std::string();
}

// The 0 for a row that does not exist looks the same as a stored 0, which is also what new rows
// carry.
intptr_t Control::item_data(int row) const {
  return row >= 0 && row < count() ? rows_[static_cast<size_t>(row)].data : 0;
}

bool Control::set_item_data(int row, intptr_t data) {
  if (row < 0 || row >= count()) return false;
  rows_[static_cast<size_t>(row)].data = data;
  return true;
}

namespace {
// The search begins after the given row and wraps, testing that row last: among 4 rows, after 2
// tries 3, 0, 1, 2. An after of -1 or outside the list starts at row 0.
template <class Match>
int find_row(const std::vector<ListRow>& rows, int after, Match match) {
  const int n = static_cast<int>(rows.size());
  if (n == 0) return -1;
  const int start = after < -1 || after >= n ? 0 : after + 1;
  for (int k = 0; k < n; ++k) {
    const int i = (start + k) % n;
    if (match(rows[static_cast<size_t>(i)].text)) return i;
  }
  return -1;
}
}  // namespace

int Control::find_string_exact(int after, std::string_view text) const {
  return find_row(rows_, after, [&](const std::string& t) { return equal_no_case(t, text); });
}

// An empty prefix matches the first row tried.
int Control::find_string(int after, std::string_view prefix) const {
  return find_row(rows_, after, [&](const std::string& t) {
    return t.size() >= prefix.size() && equal_no_case(std::string_view(t).substr(0, prefix.size()), prefix);
  });
}

// Asking for -1 clears the current row and succeeds. A row outside the list clears it too, but
// returns false.
bool Control::set_current(int row) {
  const bool ok = row >= -1 && row < count();
  current_ = ok ? row : -1;
  changed(CHANGED_CURRENT);
  return ok;
}

void Control::set_top_index(int row) {
  top_index_ = std::clamp(row, 0, std::max(0, count() - 1));
  changed(CHANGED_CURRENT);
}

// A maximum below the minimum is raised to it, which the clamp needs, and the position is pulled
// into the new range: 80 becomes 50 when the range turns 0..50.
void Control::set_scroll_range(int min, int max) {
  scroll_min_ = min;
  scroll_max_ = std::max(min, max);
  scroll_pos_ = std::clamp(scroll_pos_, scroll_min_, scroll_max_);
  changed(CHANGED_SCROLL);
}

void Control::set_scroll_pos(int pos) {
  scroll_pos_ = std::clamp(pos, scroll_min_, scroll_max_);
  changed(CHANGED_SCROLL);
}

// Without an owner, or when the owner measures nothing, rows are 16 high. The result is positive,
// so row_at can divide by it.
int Control::row_height() {
  const int h = owner_ ? owner_->measure_item(0) : 0;
  return h > 0 ? h : 16;
}

int Control::row_at(int y) {
  if (rows_.empty()) return -1;
  const int h = row_height();
  // Integer division would turn -5 / 16 into 0, so positions above the list are treated apart and
  // give the row before the top one. With top row 3 and height 16, y 40 is row 5 and y -5 is row
  // 2. Dragging past an edge thus moves the selection.
  const int offset = y >= 0 ? y / h : -1;
  return std::clamp(top_index_ + offset, 0, count() - 1);
}

// The rectangle is relative to the top row and is not limited to the visible part: with top row 3
// and height 16, row 1 spans -32 to -16.
Rect Control::row_rect(int row) {
  const int h = row_height();
  const int top = (row - top_index_) * h;
  return Rect{0, top, client_width_, top + h};
}

void Control::default_mouse(const MouseEvent& event) {
  if (kind() != ControlKind::list) return;
  // The handler is told when the row differs from the current one, and after it has been stored,
  // so a drag within one row sends nothing more.
  auto choose = [&](int row) {
    if (row < 0 || row == current_) return;
    set_current(row);
    dialog_->notify(id(), LBN_SELCHANGE);
  };
  switch (event.type) {
    case MouseEvent::down:
      tracking_ = true;
      choose(row_at(event.y));
      break;
    case MouseEvent::move:
      if (tracking_ && event.left_button) choose(row_at(event.y));
      break;
    case MouseEvent::up:
      // A release counts only after a press in this list; one that began elsewhere changes
      // nothing.
      if (tracking_) choose(row_at(event.y));
      tracking_ = false;
      break;
    case MouseEvent::double_click:
      // The row is selected first, so the double-click handler finds it current. On an empty list
      // there is no current row and no notice.
      choose(row_at(event.y));
      if (current_ >= 0) dialog_->notify(id(), LBN_DBLCLK);
      break;
  }
}

void Control::set_cursor(Cursor cursor) {
  cursor_ = cursor;
  changed(CHANGED_CURSOR);
}

void Control::redraw() { changed(CHANGED_REDRAW); }

// --- Dialog: running ---------------------------------------------------------------------------
Dialog::Dialog(const DialogTemplate* tpl) : tpl_(tpl) {
  build_controls();
  if (tpl_) caption_ = tpl_->caption;
}

Dialog::~Dialog() = default;

void Dialog::build_controls() {
  controls_.clear();
  if (!tpl_) return;
  for (const ControlTemplate& t : tpl_->controls) controls_.push_back(std::make_unique<Control>(this, t));
}

int Dialog::DoModal() {
  AppHost* host = app_host();
  return host ? host->run_modal(this) : -1;
}

bool Dialog::create() {
  // The controls are made anew from the template for each run. Pointers to the earlier ones become
  // invalid, and texts, rows or owners set on them are gone, so controls are to be filled from
  // OnInitDialog on.
  build_controls();
  caption_ = tpl_ ? tpl_->caption : "";
  focus_ = 0;
  ended_ = false;
  result_ = 0;
  // This precedes OnInitDialog so that GotoDlgCtrl works inside it. A false result from
  // OnInitDialog means the dialog has chosen its own focus.
  running_ = true;
  const bool focus_first = OnInitDialog();
  if (focus_first && !ended_) {
    if (int first = first_focus_control()) GotoDlgCtrl(first);
  }
  return focus_first;
}

void Dialog::shown() {
  if (running_) OnShowWindow();
}

// The owners and OnDestroy are called while the dialog still counts as running and its controls
// exist. A second call does nothing.
void Dialog::destroyed() {
  if (!running_) return;
  for (auto& c : controls_)
    if (c->owner()) c->owner()->on_destroy(*c);
  OnDestroy();
  running_ = false;
}

// The first code stands. The dialog object and its controls remain, so the calling handler can
// finish; user actions and notifications are ignored from here on.
void Dialog::EndDialog(int code) {
  if (ended_) return;
  ended_ = true;
  result_ = code;
  if (window_) window_->ended(code);
}

// On a failed save, members exchanged before the refused control already have their new values.
bool Dialog::UpdateData(bool save_and_validate) {
  DataExchange dx(this, save_and_validate);
  DoDataExchange(&dx);
  return !dx.failed();
}

int Dialog::message_box(std::string_view text, std::string_view caption, MbIcon icon, MbButtons buttons) {
  AppHost* host = app_host();
  return host ? host->message_box(text, caption, icon, buttons) : MB_OK_RESULT;
}

void Dialog::control_changed(Control& c, unsigned what) {
  if (window_ && running_) window_->control_changed(c, what);
}

// --- Dialog: controls --------------------------------------------------------------------------
Control* Dialog::control(int id) {
  // Controls that carry ID_UNUSED can't be reached by id. Of several controls sharing another id,
  // the first in the template's order is found.
  if (id == ID_UNUSED) return nullptr;
  for (auto& c : controls_)
    if (c->id() == id) return c.get();
  return nullptr;
}

const Control* Dialog::control(int id) const { return const_cast<Dialog*>(this)->control(id); }

std::string Dialog::GetDlgItemText(int id) const {
  const Control* c = control(id);
  return c ? c->text() : std::string();
}

void Dialog::SetDlgItemText(int id, std::string_view text) {
  if (Control* c = control(id)) c->set_text(text);
}

int Dialog::IsDlgButtonChecked(int id) const {
  const Control* c = control(id);
  return c ? c->check() : 0;
}

void Dialog::CheckDlgButton(int id, int state) {
  if (Control* c = control(id)) c->set_check(state);
}

// The range is one of ids, not of positions, and other kinds of control in it are skipped. An id
// outside the range clears every radio in it.
void Dialog::CheckRadioButton(int first, int last, int id) {
  for (auto& c : controls_)
    if (c->id() >= first && c->id() <= last && c->kind() == ControlKind::radio)
      c->set_check(c->id() == id ? 1 : 0);
}

int Dialog::GetCheckedRadioButton(int first, int last) const {
  for (const auto& c : controls_)
    if (c->id() >= first && c->id() <= last && c->kind() == ControlKind::radio && c->check()) return c->id();
  return 0;
}

void Dialog::EnableControl(int id, bool on) {
  if (Control* c = control(id)) c->enable(on);
}

void Dialog::ShowControl(int id, bool on) {
  if (Control* c = control(id)) c->show(on);
}

void Dialog::SetWindowText(std::string_view caption) {
  caption_.assign(caption);
  if (window_ && running_) window_->caption_changed();
}

TextMetrics Dialog::text_metrics() const {
  return window_ ? window_->text_metrics() : kFixedTextMetrics;
}

void Dialog::MoveWindow(const Rect& r) {
  window_rect_ = r;
  if (window_ && running_) window_->window_moved();
}

// --- Dialog: focus -----------------------------------------------------------------------------
int Dialog::first_focus_control() const {
  for (const auto& c : controls_)
    if (c->takes_focus() && c->usable()) return c->id();
  return 0;
}

void Dialog::notify_focus(int id, bool gained) {
  Control* c = control(id);
  if (!c) return;
  switch (c->kind()) {
    case ControlKind::edit:
      OnCommand(id, gained ? EN_SETFOCUS : EN_KILLFOCUS);
      break;
    case ControlKind::list:
      OnCommand(id, gained ? LBN_SETFOCUS : LBN_KILLFOCUS);
      break;
    case ControlKind::combo:
      OnCommand(id, gained ? CBN_SETFOCUS : CBN_KILLFOCUS);
      break;
    default:
      break;
  }
  // The handler above may have moved the focus on; the owner is told only while its control still
  // has it.
  if (gained && c->owner() && focus_ == id) c->owner()->on_focus(*c);
}

// The path for a user's move: it refuses a disabled or hidden control and does not report the move
// to the window. GotoDlgCtrl, the program's path, asks only that the control exists and the dialog
// runs, and does report it.
void Dialog::focus_to(int id) {
  if (!running_ || ended_ || id == focus_) return;
  Control* c = control(id);
  if (!c || !c->usable() || !c->takes_focus()) return;
  move_focus(id, false);
}

void Dialog::GotoDlgCtrl(int id) {
  if (!control(id) || !running_) return;
  move_focus(id, true);
}

// The old control is told first, while it still has the focus; when its handler moves the
// focus itself (back to its own control, say), that move stands and this one is dropped.
void Dialog::move_focus(int id, bool tell_window) {
  // The serial shows whether a handler started another move. Say the focus goes from 5 to 7 with
  // serial 1, and the handler of 5 calls GotoDlgCtrl(5): the counter becomes 2, the inner call
  // finds 5 still focused, and the outer one sees 2 instead of 1 and gives up.
  const unsigned serial = ++focus_moves_;
  const int old = focus_;
  if (old == id) {
    if (tell_window && window_) window_->focus_changed(id);
    return;
  }
  if (old) {
    // While the old control's handler runs, focus_target_ names the control about to get the
    // focus. The outer value is put back because such a handler can start a nested move.
    const int outer_target = focus_target_;
    focus_target_ = id;
    notify_focus(old, false);
    focus_target_ = outer_target;
  }
  if (focus_moves_ != serial || ended_) return;
  focus_ = id;
  if (tell_window && window_) window_->focus_changed(id);
  notify_focus(id, true);
}

// --- Dialog: user actions ----------------------------------------------------------------------
void Dialog::click_auto(Control& c) {
  if (c.style() & CS_MANUAL) return;
  if (c.kind() == ControlKind::check) {
    const int next = c.style() & CS_THREE_STATE ? (c.check() + 1) % 3 : (c.check() ? 0 : 1);
    c.set_check(next);
    return;
  }
  if (c.kind() != ControlKind::radio) return;
  for (Control* r : radio_group(c)) r->set_check(r == &c ? 1 : 0);
}

// A group is a run of neighbouring radios, and CS_GROUP starts a new one. For radios A, B, C, D
// with the style on A and D, asking with B steps back to A and collects A, B, C; asking with D
// gives D alone. The result is empty for a control that is not a radio of this dialog.
std::vector<Control*> Dialog::radio_group(const Control& c) {
  std::vector<Control*> group;
  size_t at = 0;
  while (at < controls_.size() && controls_[at].get() != &c) ++at;
  if (at == controls_.size() || c.kind() != ControlKind::radio) return group;
  size_t first = at;
  while (first > 0 && !(controls_[first]->style() & CS_GROUP) &&
         controls_[first - 1]->kind() == ControlKind::radio)
    --first;
  for (size_t i = first; i < controls_.size(); ++i) {
    Control& r = *controls_[i];
    if (r.kind() != ControlKind::radio || (i > first && (r.style() & CS_GROUP))) break;
    group.push_back(&r);
  }
  return group;
}

void Dialog::press_button(int id) {
  if (!running_ || ended_) return;
  Control* c = control(id);
  if (!c || !c->usable()) return;
  const ControlKind k = c->kind();
  if (k != ControlKind::button && k != ControlKind::check && k != ControlKind::radio) return;
  // The state changes before the handler runs, so the handler reads the new one.
  click_auto(*c);
  OnCommand(id, BN_CLICKED);
}

void Dialog::edit_changed(int id, std::string_view text) {
  if (!running_ || ended_) return;
  Control* c = control(id);
  if (!c || !c->usable() || c->read_only()) return;
  if (c->kind() != ControlKind::edit && !(c->kind() == ControlKind::combo && (c->style() & CS_EDIT_FIELD))) return;
  // The text is stored directly, not through set_text, so the window gets no change report for
  // what was typed; the caret goes to the end. No command handler is called either.
  c->text_.assign(text);
  c->sel_start_ = c->sel_end_ = static_cast<int>(c->text_.size());
}

// Choosing the row that is already current still calls the handlers, unlike a mouse click through
// default_mouse. A combo's row and field text are set before either notice, and the first handler
// may end the dialog, which drops the second.
void Dialog::select_row(int id, int row) {
  if (!running_ || ended_) return;
  Control* c = control(id);
  if (!c || !c->usable() || row < 0 || row >= c->count()) return;
  if (c->kind() == ControlKind::list) {
    c->set_current(row);
    OnCommand(id, LBN_SELCHANGE);
  } else if (c->kind() == ControlKind::combo) {
    c->set_current(row);
    if (c->style() & CS_EDIT_FIELD) c->set_text(c->row_text(row));  // the row's text goes into the field
    OnCommand(id, CBN_SELENDOK);
    if (!ended_) OnCommand(id, CBN_SELCHANGE);
  }
}

void Dialog::double_click_row(int id, int row) {
  if (!running_ || ended_) return;
  Control* c = control(id);
  if (!c || !c->usable() || c->kind() != ControlKind::list || row < 0 || row >= c->count()) return;
  if (c->current() != row) {
    c->set_current(row);
    OnCommand(id, LBN_SELCHANGE);
  }
  // The selection handler just above may have ended the dialog.
  if (!ended_) OnCommand(id, LBN_DBLCLK);
}

void Dialog::scroll_action(int id, int code, int thumb) {
  if (!running_ || ended_) return;
  Control* c = control(id);
  if (!c || !c->usable()) return;
  for (auto& [sid, fn] : scroll_handlers_)
    if (sid == id) return fn(code, thumb);
}

void Dialog::mouse(int id, const MouseEvent& event) {
  if (!running_ || ended_) return;
  Control* c = control(id);
  if (!c || !c->usable() || c->kind() != ControlKind::list) return;
  if (c->owner())
    c->owner()->on_mouse(*c, event);
  else
    c->default_mouse(event);
}

void Dialog::escape() {
  if (running_ && !ended_) OnEscape();
}

// The focused push button comes first, then the first button with CS_DEFAULT, then IDOK. A default
// button that is disabled or hidden still ends the search, so Enter then does nothing.
void Dialog::enter() {
  if (!running_ || ended_) return;
  if (const Control* f = control(focus_); f && is_push_button(*f)) return press_button(focus_);
  for (auto& c : controls_)
    if (is_push_button(*c) && (c->style() & CS_DEFAULT)) return press_button(c->id());
  OnCommand(IDOK, BN_CLICKED);
}

// The focus moves first, so the handler of the control being left runs before the click. The click
// follows even when that handler kept the focus.
void Dialog::user_click(int id) {
  focus_to(id);
  press_button(id);
}

void Dialog::user_type(int id, std::string_view text) {
  focus_to(id);
  edit_changed(id, text);
}

void Dialog::user_select(int id, int row) {
  focus_to(id);
  select_row(id, row);
}

void Dialog::notify(int id, int code) {
  if (running_ && !ended_) OnCommand(id, code);
}

void Dialog::paint_control(int id, Canvas& canvas, const Rect& client) {
  for (auto& [pid, fn] : paint_handlers_)
    if (pid == id) return fn(canvas, client);
}

// --- Dialog: the message map -------------------------------------------------------------------
void Dialog::on(int id, int code, Handler fn) { handlers_.push_back(Entry{id, code, std::move(fn)}); }

void Dialog::on_scroll(int id, ScrollHandler fn) { scroll_handlers_.emplace_back(id, std::move(fn)); }

void Dialog::on_paint(int id, PaintHandler fn) { paint_handlers_.emplace_back(id, std::move(fn)); }

// Loads the members into the controls; an override that does not call this must do so itself if it
// wants them shown.
bool Dialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

// A refused value leaves the dialog open, with the focus on the control concerned.
void Dialog::OnOK() {
  if (UpdateData(true)) EndDialog(IDOK);
}

void Dialog::OnCancel() { EndDialog(IDCANCEL); }

// Going through OnCommand lets a handler registered for IDCANCEL see Escape as it sees the button.
void Dialog::OnEscape() { OnCommand(IDCANCEL, BN_CLICKED); }

void Dialog::OnCommand(int id, int code) {
  // The first entry for the id and code wins, and it replaces the built-in action: with a handler
  // for IDOK, OnOK runs only if that handler calls it.
  for (const Entry& e : handlers_)
    if (e.id == id && e.code == code) return e.fn();
  if (code != BN_CLICKED) return;
  if (id == IDOK)
    OnOK();
  else if (id == IDCANCEL)
    OnCancel();
}

}  // namespace platform
