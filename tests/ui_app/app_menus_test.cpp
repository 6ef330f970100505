// The menus and tool bars as data: mnemonics, the keys the menus show, the order of the
// operations bar.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>

#include "document/quenvar_doc.h"
#include "resources/accelerators.h"
#include "resources/ids.h"
#include "ui/app/app_menus.h"

namespace {

constexpr int kMenus[] = {IDR_MAIN_MENU, IDR_CAM_MENU, IDR_NC_MENU};

// Items the update handlers fill (recent files, materials, tools, recent stock sizes).
bool filled_at_run_time(int id) {
  return (id >= ID_FILE_MRU_FIRST && id <= ID_FILE_MRU_LAST) || (id >= ID_MATERIAL_FIRST && id <= ID_MATERIAL_LAST) ||
         (id >= ID_TOOL_FIRST && id <= ID_TOOL_LAST) || (id >= ID_RECENT_STOCK_FIRST && id <= ID_RECENT_STOCK_LAST);
}

// The text before the key part, and the key part.
std::string label_of(const std::string& text) { return text.substr(0, text.find('\t')); }
std::string key_of(const std::string& text) {
  const size_t tab = text.find('\t');
  return tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

// The mnemonics of a label: each '&' before another character ("&&" is a plain '&').
std::string mnemonics(const std::string& label) {
  std::string out;
  for (size_t i = 0; i + 1 < label.size(); ++i)
    if (label[i] == '&') {
      if (label[i + 1] != '&') out += static_cast<char>(std::toupper(static_cast<unsigned char>(label[i + 1])));
      ++i;
    }
  return out;
}

// Every item of every menu, the menu bar included, has one mnemonic of its own in its menu.
void check_mnemonics(const platform::Menu& menu, const std::string& where) {
  std::map<char, std::string> taken;
  for (const platform::MenuItem& item : menu.items) {
    if (item.is_separator() || (!item.submenu && filled_at_run_time(item.id))) continue;
    const std::string label = label_of(item.text);
    const std::string m = mnemonics(label);
    EXPECT_EQ(m.size(), 1u) << where << ": " << label;
    if (m.size() == 1) {
      const auto [at, fresh] = taken.emplace(m[0], label);
      EXPECT_TRUE(fresh) << where << ": " << label << " and " << at->second << " share " << m;
    }
    if (item.submenu) check_mnemonics(*item.submenu, where + " > " + label);
  }
}

TEST(AppMenus, EveryItemHasAMnemonicOfItsOwnInItsMenu) {
  for (int id : kMenus) check_mnemonics(app_menu(id), "menu " + std::to_string(id));
}

// Keys as the menus write them, in the accelerator table's codes.
bool parse_key(std::string text, int* key, int* modifiers) {
  *modifiers = 0;
  if (text.rfind("Shift+", 0) == 0) {
    *modifiers = ACC_SHIFT;
    text = text.substr(6);
  }
  const std::map<std::string, int> names = {
      {"Left", ACC_KEY_LEFT}, {"Right", ACC_KEY_RIGHT}, {"Up", ACC_KEY_UP}, {"Down", ACC_KEY_DOWN}};
  const auto it = names.find(text);
  if (it == names.end()) return false;
  *key = it->second;
  return true;
}

// The View menu names the pan and rotate commands with the keys that run them.
TEST(AppMenus, PanAndRotateSubmenusShowTheirKeys) {
  platform::Menu cam = app_menu(IDR_CAM_MENU);
  for (const auto& [first, ids] : std::map<int, std::vector<int>>{
           {ID_VIEW_PAN_LEFT, {ID_VIEW_PAN_LEFT, ID_VIEW_PAN_RIGHT, ID_VIEW_PAN_UP, ID_VIEW_PAN_DOWN}},
           {ID_VIEW_ROTATE_CW, {ID_VIEW_ROTATE_CW, ID_VIEW_ROTATE_CCW, ID_VIEW_ROTATE_TOWARD, ID_VIEW_ROTATE_AWAY}}}) {
    platform::Menu* sub = cam.menu_of(first);
    ASSERT_NE(sub, nullptr) << first;
    ASSERT_NE(sub, cam.menu_of(ID_VIEW_ZOOM_IN)) << "a submenu of its own";
    ASSERT_EQ(sub->size(), 4);
    for (size_t i = 0; i < ids.size(); ++i) {
      const platform::MenuItem& item = sub->items[i];
      EXPECT_EQ(item.id, ids[i]);
      int key = 0, modifiers = 0;
      ASSERT_TRUE(parse_key(key_of(item.text), &key, &modifiers)) << item.text;
      EXPECT_EQ(accelerator_command(cam_accelerators(), key, modifiers), item.id) << item.text;
    }
  }
}

TEST(AppMenus, ExitAndHelpShowTheStandardKeys) {
  for (int id : kMenus) {
    const platform::Menu menu = app_menu(id);
    EXPECT_EQ(key_of(menu.text_of(ID_APP_EXIT)), "Ctrl+Q") << id;
    EXPECT_EQ(key_of(menu.text_of(ID_HELP)), "F1") << id;
  }
}

// The operations bar lists the operations as the operation drop-down beside it does.
TEST(AppMenus, OperationsBarRunsInTheDropDownsOrder) {
  std::vector<int> bar, combo;
  for (const ToolButton& b : app_toolbar(IDR_OPERATIONS_BAR)) bar.push_back(b.id);
  for (int mode : kOperationComboModes) combo.push_back(operation_mode_info(mode)->command_id);
  EXPECT_EQ(bar, combo);
}

}  // namespace
