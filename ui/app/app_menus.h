// The program's menus and toolbars as data: the main frame's own menu (no document open),
// the CAM window's and the NC browser's, and the buttons of the four toolbars. The window
// side renders them; update handlers edit copies of them before a menu shows.
#pragma once

#include <span>

#include "platform/commands.h"

// Menu resources.
constexpr int IDR_MAIN_MENU = 2;
constexpr int IDR_CAM_MENU = 3;
constexpr int IDR_NC_MENU = 198;
// Toolbar resources (bar ids 0xE806 + index).
constexpr int IDR_FILE_BAR = 242;
constexpr int IDR_LAYERS_BAR = 244;
constexpr int IDR_OPERATIONS_BAR = 246;
constexpr int IDR_LIBRARIES_BAR = 248;

// The recent files of the File menu (four).
constexpr int ID_FILE_MRU_FIRST = 57616;
constexpr int ID_FILE_MRU_LAST = 57619;

// A menu resource; an empty menu for an unknown id.
platform::Menu app_menu(int id);

// A toolbar's buttons: command ids, 0 for a separator, and each button's short text.
struct ToolButton {
  int id;
  const char* text;
};
std::span<const ToolButton> app_toolbar(int resource_id);
