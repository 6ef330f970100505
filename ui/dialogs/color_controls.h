// Owner-drawn controls that show palette colours next to text: CColorComboBox, a drop-down
// list of colour names or swatches, and CColorListBox, a list whose rows carry a colour,
// tab-separated columns, an optional swatch and optional reordering by dragging with Ctrl
// held. A dialog binds one to an owner-drawn list or combo of its template
// (SubclassDlgItem, or CBaseDialog::DDX_Control); the window side draws the rows through
// it on a canvas. Colours are palette indexes (platform/canvas.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialog.h"

// --- the binding -------------------------------------------------------------------------------
class COwnerDrawControl : public platform::OwnerDraw {
 public:
  // Binds this object to the owner-drawn list or combo `id` of the running dialog; false when
  // the dialog has no such control.
  bool SubclassDlgItem(int id, platform::Dialog* dialog);
  platform::Control* control() const { return control_; }
  int row_height() const { return row_height_; }
  void SetItemHeight(int height) { row_height_ = height; }
  int measure_item(int row) override;

 protected:
  // Text with tabs expanded: at the tab positions (pixels from the row's left) when there
  // are any, else every 8 average characters.
  void draw_tabbed(platform::Canvas& canvas, const platform::Rect& row, std::string_view text) const;
  // Called once bound: the row height from the dialog's font.
  virtual int initial_row_height(const platform::TextMetrics& metrics) const = 0;

  platform::Control* control_ = nullptr;
  int row_height_ = 0;
  int tab_count_ = 0;
  int tabs_[20] = {};
};

// --- CColorComboBox --------------------------------------------------------------------------------
struct COLOR_COMBO_ITEM {
  int color;         // palette index the row shows
  std::string text;  // a copy of the caller's text
  int value;         // the caller's value (the palette index)
};

class CColorComboBox : public COwnerDrawControl {
 public:
  enum Style { TEXT_IN_COLOR = 0, TEXT_AND_SWATCH = 1, SWATCH_ONLY = 2 };

  void SetStyle(int style) { style_ = style; }
  int GetStyle() const { return style_; }
  // A new row at index (-1 appends); its index, or -1 when the combo refuses it.
  int InsertColorItem(int index, std::string_view text, int color, int value);
  int AddColorItem(std::string_view text, int color, int value) { return InsertColorItem(-1, text, color, value); }
  const COLOR_COMBO_ITEM* GetColorItem(int row) const;
  // The texts of two rows compared (the combo is not sorted, so nothing calls it).
  int CompareItem(int row1, int row2) const;

  void draw_item(platform::Canvas& canvas, const platform::DrawItemInfo& item) override;

 private:
  int initial_row_height(const platform::TextMetrics& metrics) const override { return metrics.ascent; }

  int style_ = TEXT_IN_COLOR;
  std::vector<std::unique_ptr<COLOR_COMBO_ITEM>> items_;
};

// --- CColorListBox ---------------------------------------------------------------------------------
struct COLOR_LIST_ITEM {
  int color;         // palette index
  std::string text;  // columns separated by tabs
  void* data;        // an entity or a layer index; not owned
  int drag_flags;    // 1 being dragged, 2 just dropped
};

class CColorListBox : public COwnerDrawControl {
 public:
  enum StyleBits { COLORED_TEXT = 1, SWATCH = 2, CTRL_DRAG = 4 };
  enum DragFlags { DRAGGED = 1, DROPPED = 2 };

  void SetStyle(int bits) { style_ = bits; }
  int GetStyle() const { return style_; }
  // Refuses (0) more than 20 positions and keeps the old ones; otherwise 1.
  int SetTabStops(int n, const int* positions);
  // A new row at index (-1 appends) with a copy of the text; the index the list reports.
  int InsertColorItem(int index, std::string_view text, int color, void* data);
  int AddColorItem(std::string_view text, int color, void* data) { return InsertColorItem(-1, text, color, data); }
  void* GetItemEntity(int row) const;
  const COLOR_LIST_ITEM* GetColorItem(int row) const;
  int CompareItem(int row1, int row2) const;

  bool dragging() const { return dragging_; }
  int dragged_row() const { return dragged_row_; }

  void draw_item(platform::Canvas& canvas, const platform::DrawItemInfo& item) override;
  void on_mouse(platform::Control& control, const platform::MouseEvent& event) override;
  void on_destroy(platform::Control& control) override;

 private:
  int initial_row_height(const platform::TextMetrics& metrics) const override { return metrics.height; }
  COLOR_LIST_ITEM* item_of(int row) const;
  void end_drag();
  void drop(const platform::MouseEvent& event);

  int style_ = SWATCH;
  bool dragging_ = false;
  int dragged_row_ = -1;
  bool cursor_saved_ = false;
  platform::Cursor saved_cursor_{platform::CursorShape::arrow, 0};
  bool button_down_ = false;
  platform::Point last_point_{0, 0};
  std::vector<std::unique_ptr<COLOR_LIST_ITEM>> items_;
};
