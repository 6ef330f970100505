// Dialog templates: a dialog's controls as data. The window side builds the dialog from its
// template with layout managers; tests build the bare control model from the same data.
//
// Placement: every control sits in a cell (row, column, spans) of the grid of its container,
// which is the dialog's body or a group box named by its id. Push buttons with CS_BUTTON_ROW
// form the row of dialog buttons below the body. The order of the controls in the template is
// the tab order. Sizes are minimums in average character widths and text lines, so a dialog
// follows the user's font and screen scale.
#pragma once

#include <cstddef>
#include <span>

namespace platform {

enum class ControlKind : int {
  label,    // static text
  picture,  // a static area the dialog draws itself
  group,    // group box: a captioned container for other controls
  edit,
  button,   // push button
  check,    // check box
  radio,    // radio button
  combo,    // drop-down list (with CS_EDIT_FIELD, a field to type into as well)
  list,     // list box
  hscroll,  // horizontal scroll bar
  vscroll,  // vertical scroll bar
};

// Style bits of a control template.
enum ControlStyle : unsigned {
  CS_HIDDEN = 1u << 0,       // created hidden
  CS_DISABLED = 1u << 1,     // created disabled
  CS_DEFAULT = 1u << 2,      // the default push button (Enter presses it)
  CS_GROUP = 1u << 3,        // radio button that starts a group (the group runs to the next)
  CS_READ_ONLY = 1u << 4,    // edit the user cannot type into
  CS_MANUAL = 1u << 5,       // check box or radio the dialog checks itself when clicked
  CS_THREE_STATE = 1u << 6,  // check box with the indeterminate state 2
  CS_OWNER_DRAW = 1u << 7,   // list or combo whose rows the dialog's control object draws
  CS_BUTTON_ROW = 1u << 8,   // push button of the row below the body
  CS_WRAP = 1u << 9,         // label whose text wraps onto several lines
  // The place of a button of the button row, where its id does not say it (IDOK accepts,
  // IDCANCEL cancels, IDYES and IDNO answer, others act): one that closes and discards
  // (a "Don't Save"), one that abandons what led to the dialog (a "Cancel" of another id).
  CS_DISCARD_BUTTON = 1u << 10,
  CS_CANCEL_BUTTON = 1u << 11,
  CS_EDIT_FIELD = 1u << 12,  // combo box whose field the user can type into
};

// A control id no code addresses (labels, group boxes used only as containers).
constexpr int ID_UNUSED = -1;

struct ControlTemplate {
  ControlKind kind = ControlKind::label;
  int id = ID_UNUSED;
  const char* text = "";  // caption or initial text; '&' marks the mnemonic
  int parent = 0;         // 0: the dialog's body; otherwise the id of a group box
  int row = 0, col = 0;
  int row_span = 1, col_span = 1;
  unsigned style = 0;  // ControlStyle bits
  int width = 0;       // minimum width in average character widths (0: natural)
  int height = 0;      // minimum height in text lines (0: natural)
};

struct DialogTemplate {
  int id = 0;
  const char* caption = "";
  std::span<const ControlTemplate> controls;

  const ControlTemplate* find(int control_id) const {
    for (const ControlTemplate& c : controls)
      if (c.id == control_id && control_id != ID_UNUSED) return &c;
    return nullptr;
  }
};

}  // namespace platform
