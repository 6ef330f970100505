// The colour combo and colour list: their rows, drawing and the list's Ctrl+drag reordering.
//
// Sections: the binding and tabbed text; the combo; the list (rows, drawing, dragging).
#include "ui/dialogs/color_controls.h"

#include <algorithm>

using platform::Canvas;
using platform::Control;
using platform::DrawItemInfo;
using platform::MouseEvent;
using platform::Pen;
using platform::PenStyle;
using platform::Rect;

namespace {

constexpr int kBlack = 0;

Rect inset(const Rect& r, int d) { return Rect{r.left + d, r.top + d, r.right - d, r.bottom - d}; }

// The swatch square at the right end of a row, as wide as the row is high, inset by 1.
Rect swatch(const Rect& row) {
  // A row 16 high that ends at 200 gives a square from 184 to 200, inset to 185 to 199. In a row
  // narrower than it is high, the square starts at the row's own left edge.
  const int h = row.bottom - row.top;
  return inset(Rect{std::max(row.left, row.right - h), row.top, row.right, row.bottom}, 1);
}

// Outline only: with NO_BRUSH selected, the inside stays as painted, so the frame can go on after
// the text and swatch. The caller's pen and brush are put back.
void frame(Canvas& canvas, const Rect& r, int color) {
  const Pen old = canvas.select_pen(Pen{color, PenStyle::solid});
  const int old_brush = canvas.select_brush(platform::NO_BRUSH);
  canvas.rectangle(r);
  canvas.select_brush(old_brush);
  canvas.select_pen(old);
}

}  // namespace

// --- the binding and tabbed text ------------------------------------------------------------------
bool COwnerDrawControl::SubclassDlgItem(int id, platform::Dialog* dialog) {
  Control* c = dialog ? dialog->control(id) : nullptr;
  if (!c || (c->kind() != platform::ControlKind::list && c->kind() != platform::ControlKind::combo)) return false;
  control_ = c;
  c->set_owner(this);
  // A height given through SetItemHeight before the binding is kept; only an unset one is derived
  // from the dialog's font.
  if (row_height_ <= 0) row_height_ = initial_row_height(dialog->text_metrics());
  return true;
}

int COwnerDrawControl::measure_item(int) { return row_height_ > 0 ? row_height_ : 16; }

namespace {

constexpr int kColumnGap = 2;  // pixels kept free before the next column

// The text cut (at a character, with "..." after it) to at most room pixels.
std::string clipped(const Canvas& canvas, std::string_view text, int room) {
  std::string s(text);
  if (canvas.text_width(s) <= room) return s;
  // Each round drops one whole UTF-8 character, its continuation bytes first and then its lead
  // byte, so a cut never leaves half a character. If even the dots are too wide, the loop ends on
  // the empty text and "..." is returned although it exceeds room.
  while (!s.empty() && canvas.text_width(s + "...") > room) {
    while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
    if (!s.empty()) s.pop_back();
  }
  return s + "...";
}

}  // namespace

// With tab stops set, a column's text that would reach the next stop is cut short, so that a
// long name never pushes the columns after it out of place.
void COwnerDrawControl::draw_tabbed(Canvas& canvas, const Rect& row, std::string_view text) const {
  const int avg = std::max(1, canvas.text_metrics().average_width);
  const int origin = row.left;
  // A single positive position is a repeat distance, so nothing is clipped against it; two or more
  // positions are taken as the columns' own stops.
  const bool columns = tab_count_ > 1 || (tab_count_ == 1 && tabs_[0] <= 0);
  int x = row.left + 2;
  int tab = 0;
  for (;;) {
    const size_t t = text.find('\t');
    std::string part(text.substr(0, t));
    if (columns && t != std::string_view::npos) {
      // The search needs the positions in ascending order. With a stop at 60 and text starting 2
      // pixels in, the column gets 60 - 2 - 2 = 56 pixels. The last column has no tab after it and
      // is not cut.
      const int* stop = std::upper_bound(tabs_, tabs_ + tab_count_, x - origin);
      if (stop != tabs_ + tab_count_) part = clipped(canvas, part, *stop - (x - origin) - kColumnGap);
    }
    if (!part.empty()) canvas.text(x, row.top, part);
    if (t == std::string_view::npos) break;
    x += canvas.text_width(part);
    text.remove_prefix(t + 1);
    // The next stop after x.
    const int rel = x - origin;
    int next;
    if (tab_count_ == 0 || (tab_count_ == 1 && tabs_[0] > 0)) {
      const int step = tab_count_ == 0 ? 8 * avg : tabs_[0];
      // The result is strictly past x: with a step of 48, text ending at 42 continues at 48, and
      // text ending exactly at 48 continues at 96.
      next = (rel / step + 1) * step;
    } else {
      while (tab < tab_count_ && tabs_[tab] <= rel) ++tab;
      next = tab < tab_count_ ? tabs_[tab] : rel + avg;
    }
    x = origin + next;
  }
}

// --- the combo -------------------------------------------------------------------------------------
int CColorComboBox::InsertColorItem(int index, std::string_view text, int color, int value) {
  if (!control_) return -1;
  const int row = control_->insert_string(index, text);
  if (row < 0) return -1;
  // The control keeps only a raw pointer to the record. Each record is allocated on its own, so
  // its address stays valid when the vector grows, but not after this object is destroyed.
  items_.push_back(std::make_unique<COLOR_COMBO_ITEM>(COLOR_COMBO_ITEM{color, std::string(text), value}));
  control_->set_item_data(row, reinterpret_cast<intptr_t>(items_.back().get()));
  return row;
}

const COLOR_COMBO_ITEM* CColorComboBox::GetColorItem(int row) const {
  return control_ ? reinterpret_cast<const COLOR_COMBO_ITEM*>(control_->item_data(row)) : nullptr;
}

int CColorComboBox::CompareItem(int row1, int row2) const {
  const COLOR_COMBO_ITEM* a = GetColorItem(row1);
  const COLOR_COMBO_ITEM* b = GetColorItem(row2);
  if (!a || !b) return 0;
  return a->text.compare(b->text);
}

void CColorComboBox::draw_item(Canvas& canvas, const DrawItemInfo& item) {
  const COLOR_COMBO_ITEM* row = GetColorItem(item.row);
  if (!row) return;
  const Pen old = canvas.select_pen(Pen{kBlack, PenStyle::solid});
  if (item.draw_entire) {
    switch (style_) {
      case TEXT_IN_COLOR:
        canvas.select_pen(Pen{row->color, PenStyle::solid});
        draw_tabbed(canvas, item.rect, row->text);
        break;
      case TEXT_AND_SWATCH:
        draw_tabbed(canvas, item.rect, row->text);
        canvas.fill_rect(swatch(item.rect), row->color);
        break;
      default:
        canvas.fill_rect(inset(item.rect, 1), row->color);
        break;
    }
    if (item.selected) frame(canvas, item.rect, kBlack);
  } else if (item.select_change) {
    // Only the selection changed: the content is left alone and the frame is redrawn, black when
    // selected, else in the window colour to wipe the earlier one.
    frame(canvas, item.rect, item.selected ? kBlack : platform::SYS_COLOR_WINDOW);
  }
  canvas.select_pen(old);
}

// --- the list: rows ---------------------------------------------------------------------------------
int CColorListBox::SetTabStops(int n, const int* positions) {
  if (n < 0 || n > 20 || (n > 0 && !positions)) return 0;
  tab_count_ = n;
  std::copy(positions, positions + n, tabs_);
  return 1;
}

int CColorListBox::InsertColorItem(int index, std::string_view text, int color, void* data) {
  if (!control_) return -1;
  const int row = control_->insert_string(index, text);
  if (row < 0) return -1;
  items_.push_back(std::make_unique<COLOR_LIST_ITEM>(COLOR_LIST_ITEM{color, std::string(text), data, 0}));
  control_->set_item_data(row, reinterpret_cast<intptr_t>(items_.back().get()));
  return row;
}

COLOR_LIST_ITEM* CColorListBox::item_of(int row) const {
  return control_ ? reinterpret_cast<COLOR_LIST_ITEM*>(control_->item_data(row)) : nullptr;
}

const COLOR_LIST_ITEM* CColorListBox::GetColorItem(int row) const { return item_of(row); }

void* CColorListBox::GetItemEntity(int row) const {
  const COLOR_LIST_ITEM* it = item_of(row);
  return it ? it->data : nullptr;
}

int CColorListBox::CompareItem(int row1, int row2) const {
  const COLOR_LIST_ITEM* a = item_of(row1);
  const COLOR_LIST_ITEM* b = item_of(row2);
  if (!a || !b) return 0;
  return a->text.compare(b->text);
}

// --- the list: drawing ------------------------------------------------------------------------------
void CColorListBox::draw_item(Canvas& canvas, const DrawItemInfo& item) {
  COLOR_LIST_ITEM* row = item_of(item.row);
  if (!row) return;
  int text_color = platform::SYS_COLOR_MENU_TEXT;
  if (style_ & SWATCH) text_color = item.selected ? platform::SYS_COLOR_HIGHLIGHT_TEXT : platform::SYS_COLOR_MENU_TEXT;
  // Decided last, so with both style bits set the row's own colour wins over the highlight text
  // colour.
  if (style_ & COLORED_TEXT) text_color = row->color;
  const int flags = row->drag_flags;
  // The flags were copied first, so DRAGGED forces a full repaint once and is gone for the next
  // one; DROPPED is cleared in the same way below.
  row->drag_flags &= ~DRAGGED;
  const Pen old = canvas.select_pen(Pen{text_color, PenStyle::solid});
  const bool full = item.draw_entire || (flags & (DRAGGED | DROPPED)) || (button_down_ && item.selected);
  if (full) {
    const int background =
        dragging_ || item.selected ? platform::SYS_COLOR_HIGHLIGHT : platform::SYS_COLOR_WINDOW;
    canvas.fill_rect(item.rect, background);
    if (flags & DROPPED) row->drag_flags &= ~DROPPED;
    draw_tabbed(canvas, item.rect, row->text);
    if (style_ & SWATCH) canvas.fill_rect(swatch(item.rect), row->color);
  }
  if (item.selected)
    frame(canvas, item.rect, platform::SYS_COLOR_HIGHLIGHT);
  else if (item.select_change)
    frame(canvas, item.rect, platform::SYS_COLOR_WINDOW);
  canvas.select_pen(old);
}

// --- the list: dragging -----------------------------------------------------------------------------
void CColorListBox::end_drag() {
  // Shared by a drop, by Ctrl let go during a drag and by the control's destruction. dragged_row_
  // is not reset here: drop clears it, and the next drag overwrites it.
  dragging_ = false;
  if (!control_) return;
  control_->set_capture(false);
  control_->set_cursor(saved_cursor_);
}

void CColorListBox::on_mouse(Control& c, const MouseEvent& e) {
  if (!(style_ & CTRL_DRAG)) return c.default_mouse(e);
  switch (e.type) {
    case MouseEvent::down:
      if (e.ctrl && !dragging_) {
        c.set_capture(true);
        // The cursor is saved once per object, on its first drag, and every later drag restores
        // that same one.
        if (!cursor_saved_) {
          saved_cursor_ = c.cursor();
          cursor_saved_ = true;
        }
        c.set_cursor(platform::Cursor{platform::CursorShape::size_ns, 0});
        dragging_ = true;
      }
      button_down_ = true;
      // The list handles the press before current() is read, so that the row marked as dragged is
      // the one selected after this press.
      c.default_mouse(e);
      if (dragging_) {
        dragged_row_ = c.current();
        if (COLOR_LIST_ITEM* it = item_of(dragged_row_)) it->drag_flags |= DRAGGED;
        c.redraw();
      }
      break;
    case MouseEvent::move:
      // Letting go of Ctrl while moving cancels the drag: nothing is reordered, and the later
      // button release finds dragging_ false and skips drop.
      if (dragging_ && !e.ctrl) {
        end_drag();
        c.redraw();
      }
      last_point_ = platform::Point{e.x, e.y};
      c.default_mouse(e);
      break;
    case MouseEvent::up:
      c.default_mouse(e);
      button_down_ = false;
      if (dragging_) drop(e);
      break;
    case MouseEvent::double_click:
      c.default_mouse(e);
      break;
  }
}

void CColorListBox::on_destroy(Control&) {
  // A control destroyed in mid-drag must still give back the mouse capture and the cursor.
  if (dragging_) end_drag();
}

// The button went up during a drag: the dragged row moves to the selected row (appended when
// released below the selected row), the drag ends and the parent is told of the selection.
void CColorListBox::drop(const MouseEvent& e) {
  Control& c = *control_;
  const int from = dragged_row_;
  const int to = c.current();
  COLOR_LIST_ITEM* moved = item_of(from);
  // Set even when the row stays where it is, so that its next paint is a full one; a moved row
  // hands the flag on through the copy below.
  if (moved) moved->drag_flags = DROPPED;
  if (moved && to >= 0 && to != from) {
    const COLOR_LIST_ITEM copy = *moved;
    const bool append = e.y >= c.row_rect(to).bottom;
    const int at = InsertColorItem(append ? -1 : to, copy.text, copy.color, copy.data);
    item_of(at)->drag_flags = copy.drag_flags;
    // The insertion came first, so an old row below the new one has shifted down by one. Dragging
    // row 3 to row 1 inserts at 1 and deletes 4. Dragging row 1 to row 3 inserts at 3 and deletes
    // 1, which leaves the moved row at 2, hence at - 1 below.
    c.delete_string(at <= from ? from + 1 : from);
    c.set_current(at <= from ? at : at - 1);
  }
  dragged_row_ = -1;
  end_drag();
  c.redraw();
  // Sent last, so that a handler sees the final order and no drag in progress; it is sent even
  // when the row did not move.
  c.dialog()->notify(c.id(), platform::LBN_SELCHANGE);
}
