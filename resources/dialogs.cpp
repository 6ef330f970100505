// The dialog templates. Each dialog is a list of controls in tab order with its grid cell;
// the dialogs follow in ascending id order (checked below). Texts are the program's own.
#include "resources/dialogs.h"

#include <algorithm>
#include <iterator>

#include "platform/dialog.h"
#include "resources/ids.h"

namespace {

using platform::ControlKind;
using platform::ControlTemplate;
using platform::DialogTemplate;
using platform::IDCANCEL;
using platform::IDNO;
using platform::IDOK;
using platform::IDYES;
using platform::ID_UNUSED;
using enum platform::ControlStyle;

constexpr unsigned kOkButton = CS_BUTTON_ROW | CS_DEFAULT;

// --- 100 About ----------------------------------------------------------------------------------
constexpr ControlTemplate kAbout[] = {
    {.kind = ControlKind::label, .text = "quenvarCAM Milling", .row = 0, .width = 36},
    {.kind = ControlKind::label, .id = IDC_ABOUT_VERSION, .text = "Version", .row = 1},
    {.kind = ControlKind::button, .id = IDOK, .text = "OK", .style = kOkButton},
};

// --- 176 Post Processor File --------------------------------------------------------------------
constexpr ControlTemplate kPost[] = {
    {.kind = ControlKind::label, .text = "Post File:", .row = 0, .col = 0},
    {.kind = ControlKind::edit, .id = IDC_POST_FILE, .row = 0, .col = 1, .width = 40},
    {.kind = ControlKind::label, .text = "Directory:", .row = 1, .col = 0},
    {.kind = ControlKind::edit, .id = IDC_POST_DIRECTORY, .row = 1, .col = 1, .style = CS_READ_ONLY},
    {.kind = ControlKind::label, .text = "Description:", .row = 2, .col = 0},
    {.kind = ControlKind::edit, .id = IDC_POST_DESCRIPTION, .row = 2, .col = 1, .style = CS_READ_ONLY},
    {.kind = ControlKind::list, .id = IDC_POST_LIST, .row = 3, .col = 0, .col_span = 2, .height = 8},
    {.kind = ControlKind::button, .id = IDOK, .text = "OK", .style = kOkButton},
    {.kind = ControlKind::button, .id = IDCANCEL, .text = "Cancel", .style = CS_BUTTON_ROW},
    {.kind = ControlKind::button, .id = IDC_POST_BROWSE, .text = "Browse", .style = CS_BUTTON_ROW | CS_HIDDEN},
};

// --- 206 Yes/No question (caption and text from the caller) --------------------------------------
constexpr ControlTemplate kYesNo[] = {
    {.kind = ControlKind::label, .id = IDC_YES_NO_MESSAGE, .row = 0, .style = CS_WRAP, .width = 40, .height = 2},
    {.kind = ControlKind::button, .id = IDYES, .text = "Yes", .style = kOkButton},
    {.kind = ControlKind::button, .id = IDNO, .text = "No", .style = CS_BUTTON_ROW},
};

// --- 208 number entry ------------------------------------------------------------------------------
constexpr ControlTemplate kEditInfo[] = {
    {.kind = ControlKind::label, .id = IDC_EDIT_INFO_LABEL, .row = 0, .col = 0},
    {.kind = ControlKind::edit, .id = IDC_EDIT_INFO_VALUE, .row = 0, .col = 1, .width = 16},
    {.kind = ControlKind::button, .id = IDOK, .text = "Accept", .style = kOkButton},
    {.kind = ControlKind::button, .id = IDCANCEL, .text = "Cancel", .style = CS_BUTTON_ROW},
};

// --- 229 Close Current Session ---------------------------------------------------------------------
constexpr ControlTemplate kAskOnExit[] = {
    {.kind = ControlKind::label,
     .text = "The following items have been modified during this session. \nCheck the items you want to save.",
     .row = 0, .style = CS_WRAP, .width = 44},
    {.kind = ControlKind::check, .id = IDC_ASK_SAVE_SESSION, .text = "Save Session", .row = 1},
    {.kind = ControlKind::check, .id = IDC_ASK_SAVE_TOOLS, .text = "Save Tool Library", .row = 2},
    {.kind = ControlKind::check, .id = IDC_ASK_SAVE_MATERIALS, .text = "Save Material Library", .row = 3},
    {.kind = ControlKind::check, .id = IDC_ASK_SAVE_NC, .text = "Save Toolpath to NC file", .row = 4},
    {.kind = ControlKind::button, .id = IDOK, .text = "Save", .style = kOkButton},
    {.kind = ControlKind::button, .id = IDCANCEL, .text = "Don't Save", .style = CS_BUTTON_ROW | CS_DISCARD_BUTTON},
    {.kind = ControlKind::button, .id = IDC_ASK_CANCEL, .text = "Cancel", .style = CS_BUTTON_ROW | CS_CANCEL_BUTTON},
};

constexpr DialogTemplate kDialogs[] = {
    {IDD_ABOUT, "About", kAbout},
    {IDD_POST, "Post Processor File", kPost},
    {IDD_YES_NO, "", kYesNo},
    {IDD_EDIT_INFO, "Edit Depth", kEditInfo},
    {IDD_ASK_ON_EXIT, "Close Current Session", kAskOnExit},
};

constexpr bool ids_ascending() {
  for (size_t i = 1; i < std::size(kDialogs); ++i)
    if (kDialogs[i - 1].id >= kDialogs[i].id) return false;
  return true;
}
static_assert(ids_ascending(), "the dialog templates must be sorted by id, each id once");

}  // namespace

const platform::DialogTemplate* res_dialog(int id) {
  auto it = std::lower_bound(std::begin(kDialogs), std::end(kDialogs), id,
                             [](const DialogTemplate& d, int v) { return d.id < v; });
  return it != std::end(kDialogs) && it->id == id ? &*it : nullptr;
}

std::span<const platform::DialogTemplate> res_dialogs() { return kDialogs; }
