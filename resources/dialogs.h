// The dialog templates: every dialog's controls as data (platform/dialog_template.h).
#pragma once

#include <span>

#include "platform/dialog_template.h"

// The template of a dialog id; null when there is none.
const platform::DialogTemplate* res_dialog(int id);
// Every template, sorted by id.
std::span<const platform::DialogTemplate> res_dialogs();

// Edit Layers and Edit Tool Paths: the widths, in average characters, of the three column
// heads above the colour list (name, visible, colour); the list's tab stops follow them.
inline constexpr int kColorListColumns[3] = {26, 10, 14};
