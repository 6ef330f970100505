// Dialogs: a dialog's logic over its control model.
//
// A Dialog holds one Control per control of its template, with the values, enabled and shown
// states the dialog's code reads and sets, and runs the dialog's handlers for the
// notifications of its controls (a click, focus in and out, a row chosen, a scroll action).
// What the user does reaches the model through the entry points of "user actions": the Qt
// builder (platform/qt/qt_dialog.h) calls them from its widgets, tests call them directly, so
// a dialog's logic runs the same with and without a window. The window side is told of every
// change of the model through a DialogWindow and mirrors it.
//
// Running: AppHost::run_modal(dialog) makes the window (or none, in tests), then create()
// (controls from the template, OnInitDialog), shown(), the user's actions until a handler
// calls EndDialog, then destroyed(); result() is the code it ended with.
//
// Sections: codes; records (rows, mouse, owner drawing); Control; DialogWindow; Dialog.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app_host.h"
#include "platform/canvas.h"
#include "platform/dialog_template.h"
#include "platform/surface.h"

namespace platform {

// --- codes -------------------------------------------------------------------------------------
// Command ids the dialog framework gives meaning to.
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// Notification codes, per control kind.
enum Notification : int {
  BN_CLICKED = 0,
  EN_SETFOCUS = 0x100,
  EN_KILLFOCUS = 0x200,
  LBN_SELCHANGE = 1,
  LBN_DBLCLK = 2,
  LBN_SETFOCUS = 4,
  LBN_KILLFOCUS = 5,
  CBN_SELCHANGE = 1,
  CBN_SETFOCUS = 3,
  CBN_KILLFOCUS = 4,
  CBN_SELENDOK = 9,
};

// Scroll-bar actions.
enum ScrollCode : int {
  SB_LINEUP = 0,  // also line left
  SB_LINEDOWN = 1,
  SB_PAGEUP = 2,
  SB_PAGEDOWN = 3,
  SB_THUMBPOSITION = 4,
  SB_THUMBTRACK = 5,
  SB_TOP = 6,
  SB_BOTTOM = 7,
  SB_ENDSCROLL = 8,
};

// What changed in a control, for the window side (bits).
enum ControlChange : unsigned {
  CHANGED_TEXT = 1u << 0,
  CHANGED_STATE = 1u << 1,  // enabled, shown, read-only
  CHANGED_CHECK = 1u << 2,
  CHANGED_ROWS = 1u << 3,   // rows added, removed or renamed
  CHANGED_CURRENT = 1u << 4,
  CHANGED_SCROLL = 1u << 5,
  CHANGED_EDIT_SELECTION = 1u << 6,
  CHANGED_CURSOR = 1u << 7,
  CHANGED_REDRAW = 1u << 8,  // drawn anew (owner-drawn rows, pictures)
};

class Control;
class Dialog;

// --- records -----------------------------------------------------------------------------------
struct ListRow {
  std::string text;
  intptr_t data = 0;  // the row's item data
};

struct MouseEvent {
  enum Type { down, up, move, double_click } type = down;
  int x = 0, y = 0;  // in the control's client area
  bool ctrl = false;
  bool shift = false;
  bool left_button = false;  // held (during a move)
};

// One row to draw (or the selection field of a combo box, row = its current row).
struct DrawItemInfo {
  int row = -1;  // -1: no row (an empty list's focus rectangle, an empty combo field)
  Rect rect{0, 0, 0, 0};
  bool draw_entire = true;   // the whole row; else only its selection or focus changed
  bool select_change = false;
  bool focus_change = false;
  bool selected = false;
  bool focused = false;
  bool combo_field = false;  // the closed combo box's selection field
  intptr_t data = 0;         // the row's item data
};

// The object that draws an owner-drawn list's or combo's rows and may take its mouse input.
class OwnerDraw {
 public:
  virtual ~OwnerDraw() = default;
  virtual int measure_item(int row) = 0;  // row height in pixels
  virtual void draw_item(Canvas& canvas, const DrawItemInfo& item) = 0;
  // Mouse input over the control; the default handling is the list's own.
  virtual void on_mouse(Control& control, const MouseEvent& event);
  // The focus came to the control.
  virtual void on_focus(Control&) {}
  // The dialog's window goes.
  virtual void on_destroy(Control&) {}
};

// --- Control -----------------------------------------------------------------------------------
class Control {
 public:
  Control(Dialog* dialog, const ControlTemplate& tpl);

  ControlKind kind() const { return tpl_->kind; }
  int id() const { return tpl_->id; }
  unsigned style() const { return tpl_->style; }
  const ControlTemplate& control_template() const { return *tpl_; }
  bool takes_focus() const;  // kinds the user can tab to

  // Text: edit contents, label text, button or group caption.
  const std::string& text() const { return text_; }
  void set_text(std::string_view text);
  bool enabled() const { return enabled_; }
  void enable(bool on);
  bool shown() const { return shown_; }
  void show(bool on);
  bool read_only() const { return read_only_; }
  void set_read_only(bool on);
  // Usable by the user: enabled and shown.
  bool usable() const { return enabled_ && shown_; }

  // Check boxes and radio buttons: 0 clear, 1 checked, 2 indeterminate.
  int check() const { return check_; }
  void set_check(int state);

  // Edit selection: [start, end) in bytes; end -1 is the end of the text.
  int selection_start() const { return sel_start_; }
  int selection_end() const { return sel_end_; }
  void set_selection(int start, int end);
  bool all_selected() const;

  // Rows of a list or combo box. Indexes out of range are refused (-1, false, "").
  int count() const { return static_cast<int>(rows_.size()); }
  const std::vector<ListRow>& rows() const { return rows_; }
  int add_string(std::string_view text);                // the new row's index
  int insert_string(int index, std::string_view text);  // -1 appends; -1 when out of range
  bool delete_string(int index);
  void reset_content();
  std::string row_text(int row) const;
  intptr_t item_data(int row) const;
  bool set_item_data(int row, intptr_t data);
  // The first row at or after `after + 1` (wrapping round) whose text equals text, or begins
  // with it (find_string); letter case ignored. -1 when none.
  int find_string_exact(int after, std::string_view text) const;
  int find_string(int after, std::string_view prefix) const;
  int current() const { return current_; }  // -1: none
  bool set_current(int row);                // -1 clears; false when out of range
  // The first row shown (the window side keeps it while the list scrolls).
  int top_index() const { return top_index_; }
  void set_top_index(int row);

  // Scroll bars.
  int scroll_min() const { return scroll_min_; }
  int scroll_max() const { return scroll_max_; }
  int scroll_pos() const { return scroll_pos_; }
  void set_scroll_range(int min, int max);
  void set_scroll_pos(int pos);  // kept within the range

  // Owner-drawn lists and combos: the drawing object (not owned; it must outlive the run).
  OwnerDraw* owner() const { return owner_; }
  void set_owner(OwnerDraw* owner) { owner_ = owner; }
  int row_height();  // the owner's measure, or one text line
  // The row under a client point of the list (clamped to the rows; -1 when there is none).
  int row_at(int y);
  Rect row_rect(int row);  // client rectangle of a row (width from the window side)
  void set_client_width(int width) { client_width_ = width; }
  // The list's own mouse handling: a press chooses the row under the mouse (LBN_SELCHANGE
  // when it changes), moving with the button held follows it, a double click sends
  // LBN_DBLCLK.
  void default_mouse(const MouseEvent& event);
  bool tracking() const { return tracking_; }

  // Mouse capture and cursor while over the control.
  bool captured() const { return captured_; }
  void set_capture(bool on) { captured_ = on; }
  Cursor cursor() const { return cursor_; }
  void set_cursor(Cursor cursor);

  // Draw anew now (owner-drawn rows, pictures).
  void redraw();

  Dialog* dialog() const { return dialog_; }

  // The window side reports the user's typing and scrolling without notifications.
  void set_text_from_window(std::string_view text) { text_.assign(text); }
  void set_top_index_from_window(int row) { top_index_ = row; }

 private:
  friend class Dialog;
  void changed(unsigned what);

  Dialog* dialog_;
  const ControlTemplate* tpl_;
  std::string text_;
  bool enabled_ = true;
  bool shown_ = true;
  bool read_only_ = false;
  int check_ = 0;
  int sel_start_ = 0, sel_end_ = 0;
  std::vector<ListRow> rows_;
  int current_ = -1;
  int top_index_ = 0;
  int scroll_min_ = 0, scroll_max_ = 100, scroll_pos_ = 0;
  OwnerDraw* owner_ = nullptr;
  int client_width_ = 0;
  bool tracking_ = false;
  bool captured_ = false;
  Cursor cursor_{CursorShape::arrow, 0};
};

// --- DialogWindow ------------------------------------------------------------------------------
// The window side of a running dialog: mirrors every change of the model.
class DialogWindow {
 public:
  virtual ~DialogWindow() = default;
  virtual void control_changed(Control& control, unsigned what) = 0;  // ControlChange bits
  virtual void caption_changed() = 0;
  virtual void focus_changed(int id) = 0;  // move the keyboard focus to the control
  virtual void window_moved() = 0;         // the window rectangle changed
  virtual void ended(int code) = 0;        // close the window
  // The metrics of the dialog's font.
  virtual TextMetrics text_metrics() const = 0;
};

// --- Dialog ------------------------------------------------------------------------------------
class DataExchange;

class Dialog {
 public:
  explicit Dialog(const DialogTemplate* tpl);
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  const DialogTemplate* dialog_template() const { return tpl_; }
  int dialog_id() const { return tpl_ ? tpl_->id : 0; }

  // Runs the dialog modally through the process's host; -1 when there is none.
  int DoModal();

  // --- what the host calls --------------------------------------------------------------
  // Controls afresh from the template, then OnInitDialog; the focus goes to the first
  // control that takes it when OnInitDialog returns true.
  bool create();
  void shown();      // the window appears
  void destroyed();  // the window goes
  bool running() const { return running_; }
  bool ended() const { return ended_; }
  int result() const { return result_; }
  void set_window(DialogWindow* window) { window_ = window; }
  DialogWindow* window() const { return window_; }

  // --- controls ------------------------------------------------------------------------
  Control* control(int id);
  const Control* control(int id) const;
  std::vector<std::unique_ptr<Control>>& controls() { return controls_; }
  std::string GetDlgItemText(int id) const;
  void SetDlgItemText(int id, std::string_view text);
  int IsDlgButtonChecked(int id) const;
  void CheckDlgButton(int id, int state);
  // Checks `id` and clears every other radio button from first to last.
  void CheckRadioButton(int first, int last, int id);
  int GetCheckedRadioButton(int first, int last) const;  // 0 when none
  // The radio buttons of the group that holds c: from the group's CS_GROUP radio through the
  // radios after it, up to the next control that is not a radio or starts a group.
  std::vector<Control*> radio_group(const Control& c);
  void EnableControl(int id, bool on);
  void ShowControl(int id, bool on);

  const std::string& caption() const { return caption_; }
  void SetWindowText(std::string_view caption);

  // The focus: the control that has it (0: none). GotoDlgCtrl moves it as a click would,
  // with the kill-focus and set-focus notifications; when the kill-focus handler moves the
  // focus itself, that move stands.
  int focus() const { return focus_; }
  // While a control is told that it loses the focus: the control the focus goes to (0 at
  // other times).
  int focus_target() const { return focus_target_; }
  void GotoDlgCtrl(int id);

  // Window and desktop rectangles in screen pixels (the window side keeps them current).
  Rect GetWindowRect() const { return window_rect_; }
  void MoveWindow(const Rect& r);
  Rect desktop_rect() const { return desktop_rect_; }
  void set_desktop_rect(const Rect& r) { desktop_rect_ = r; }
  void set_window_rect_from_window(const Rect& r) { window_rect_ = r; }
  // The metrics of the dialog's font (the window's; a fixed cell without a window).
  TextMetrics text_metrics() const;

  // Data exchange between controls and members: DoDataExchange in the chosen direction;
  // false when a value was refused (its message shown, the focus on its control).
  bool UpdateData(bool save_and_validate = true);
  void EndDialog(int code);

  // --- user actions (the window side and tests) ----------------------------------------
  // Each is ignored when the control is missing, disabled or hidden, or the dialog is not
  // running. The raw forms do not move the focus; the window side reports focus moves itself.
  void press_button(int id);                         // push button, check box or radio
  void edit_changed(int id, std::string_view text);  // an edit's (or editable combo's) text
  void select_row(int id, int row);                  // list or combo row chosen (row >= 0)
  void double_click_row(int id, int row);            // list
  void focus_to(int id);                             // the focus moves (tab, click)
  void scroll_action(int id, int code, int thumb);   // a ScrollCode and the thumb's place
  void mouse(int id, const MouseEvent& event);       // owner-drawn list
  void escape();                                     // Escape or the window's close button
  void enter();                                      // Enter: the focused or default button
  // As a user does them: the focus first moves to the control.
  void user_click(int id);
  void user_type(int id, std::string_view text);
  void user_select(int id, int row);

  // A control tells the dialog of an event (as its notification message would).
  void notify(int id, int code);

  // Paints a picture control (the window side calls it when the picture must be drawn).
  void paint_control(int id, Canvas& canvas, const Rect& client);

  // A message box through the process's host; MB_OK_RESULT when there is none.
  static int message_box(std::string_view text, std::string_view caption, MbIcon icon,
                         MbButtons buttons);

  // Called by Control when it changes.
  void control_changed(Control& c, unsigned what);

 protected:
  // --- the message map -------------------------------------------------------------------
  using Handler = std::function<void()>;
  using ScrollHandler = std::function<void(int code, int pos)>;
  using PaintHandler = std::function<void(Canvas& canvas, const Rect& client)>;
  void on(int id, int code, Handler fn);
  void on_scroll(int id, ScrollHandler fn);
  void on_paint(int id, PaintHandler fn);

  // --- overridables -------------------------------------------------------------------------
  virtual bool OnInitDialog();  // UpdateData(false); true: the focus to the first control
  virtual void OnOK();          // UpdateData(true), then EndDialog(IDOK)
  virtual void OnCancel();      // EndDialog(IDCANCEL)
  virtual void DoDataExchange(DataExchange* dx) { (void)dx; }
  // Escape and the window's close button: IDCANCEL as a command.
  virtual void OnEscape();
  // The window appears / goes.
  virtual void OnShowWindow() {}
  virtual void OnDestroy() {}
  // A notification from a control: the handler of the message map, else the framework's
  // (OK and Cancel buttons).
  virtual void OnCommand(int id, int code);

 private:
  void build_controls();
  void notify_focus(int id, bool gained);
  void move_focus(int id, bool tell_window);
  int first_focus_control() const;
  void click_auto(Control& c);

  const DialogTemplate* tpl_;
  std::vector<std::unique_ptr<Control>> controls_;
  std::string caption_;
  int focus_ = 0;
  int focus_target_ = 0;
  unsigned focus_moves_ = 0;
  bool running_ = false;
  bool ended_ = false;
  int result_ = 0;
  Rect window_rect_{0, 0, 0, 0};
  Rect desktop_rect_{0, 0, 1920, 1080};
  DialogWindow* window_ = nullptr;

  struct Entry {
    int id, code;
    Handler fn;
  };
  std::vector<Entry> handlers_;
  std::vector<std::pair<int, ScrollHandler>> scroll_handlers_;
  std::vector<std::pair<int, PaintHandler>> paint_handlers_;
};

}  // namespace platform
