// Commands, their update handlers and the menus they edit.
//
// A command is a numeric id (resources/ids.h). Each object that handles commands is a
// CommandTarget; a CommandRouter asks a chain of targets in order (the active view, its
// document, the child frame, the main frame, the application) and the first that has a
// handler runs it. Update handlers set what a command's menu item, button or pane shows
// (enabled, checked, text) through a CmdUI; a command without an update handler is enabled
// when some target of the chain has a handler for it, and disabled otherwise.
//
// Menus are data (Menu): the window-system side renders them and, before a menu shows,
// runs CommandRouter::update_menu on it, which runs the update handler of every item in
// turn. A handler may edit the menu it is called for (the Setup menu's dynamic entries):
// it deletes and inserts items around ui.index, then sets ui.index to the position of the
// last item it wants to have handled (the pass continues after it) and ui.count to the
// menu's new size; items it marks with ui.skip_auto_disable keep their own enabled state.
//
// Sections: menus; CmdUI; targets and handler tables; the router.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// --- menus -----------------------------------------------------------------------------------
class Menu;

struct MenuItem {
  int id = 0;            // command id; 0 with no submenu: a separator
  std::string text;      // with '&' before the mnemonic, '\t' before the accelerator text
  bool checked = false;
  bool enabled = true;
  std::unique_ptr<Menu> submenu;  // a popup item (id 0)

  bool is_separator() const { return id == 0 && !submenu; }
};

// A text as a menu shows it: each '&' doubled, so that none of them marks a mnemonic.
std::string menu_literal(std::string_view text);

class Menu {
 public:
  Menu() = default;
  Menu(const Menu& other);
  Menu& operator=(const Menu& other);
  Menu(Menu&&) = default;
  Menu& operator=(Menu&&) = default;

  std::vector<MenuItem> items;

  int size() const { return static_cast<int>(items.size()); }
  // Index of the first item with the command id in this menu (not its submenus); -1.
  int find(int id) const;
  // The item with the command id here or in any submenu (depth first); null.
  MenuItem* find_item(int id);
  const MenuItem* find_item(int id) const;
  // The menu (this one or a submenu) holding the command id; null.
  Menu* menu_of(int id);
  // Removes the first item with the command id from this menu; false when there is none.
  bool remove(int id);
  // Inserts a command item at index (clamped to 0..size); returns its index.
  int insert(int index, int id, std::string text, bool checked = false);
  void append(int id, std::string text, bool checked = false);
  void append_separator();
  // Appends a popup item and returns its (empty) submenu.
  Menu* append_popup(std::string text);
  // The text of the item with the command id, searched through the submenus; "" when none.
  std::string text_of(int id) const;
};

// --- CmdUI -------------------------------------------------------------------------------------
// What an update handler sets for one command. Fields left untouched keep what the item
// showed before.
struct CmdUI {
  int id = 0;
  Menu* menu = nullptr;  // the menu being updated, or null (button, pane, control)
  int index = 0;         // the item's position in menu
  int count = 0;         // the number of items in menu

  bool enable_set = false;
  bool enabled = true;
  int check = -1;  // -1 untouched; 0 clear; 1 checked; 2 indeterminate
  bool text_set = false;
  std::string text;
  bool skip_auto_disable = false;

  void Enable(bool on = true) {
    enable_set = true;
    enabled = on;
  }
  void SetCheck(int state = 1) { check = state; }
  void SetText(std::string_view t) {
    text_set = true;
    text.assign(t);
  }
};

// --- targets and handler tables -------------------------------------------------------------
class CommandTarget {
 public:
  virtual ~CommandTarget() = default;
  // Runs the handler of id; false when this target has none.
  virtual bool on_command(int id) = 0;
  // Runs the update handler of ui.id; false when this target has none.
  virtual bool on_update_command(CmdUI& ui) = 0;
  // Whether on_command would handle id.
  virtual bool has_command(int id) const = 0;
};

// A target's handlers by id and id range; the first entry that covers an id wins.
class CommandTable {
 public:
  void on(int id, std::function<void()> fn);
  void on_range(int first, int last, std::function<void(int id)> fn);
  void on_update(int id, std::function<void(CmdUI&)> fn);
  void on_update_range(int first, int last, std::function<void(CmdUI&)> fn);

  bool run(int id) const;
  bool update(CmdUI& ui) const;
  bool has(int id) const;
  bool has_update(int id) const;

 private:
  struct Cmd {
    int first, last;
    std::function<void(int)> fn;
  };
  struct Upd {
    int first, last;
    std::function<void(CmdUI&)> fn;
  };
  std::vector<Cmd> cmds_;
  std::vector<Upd> upds_;
};

// A CommandTarget over a CommandTable member.
class TableTarget : public CommandTarget {
 public:
  bool on_command(int id) override { return commands_.run(id); }
  bool on_update_command(CmdUI& ui) override { return commands_.update(ui); }
  bool has_command(int id) const override { return commands_.has(id); }

 protected:
  CommandTable commands_;
};

// --- the router -------------------------------------------------------------------------------
class CommandRouter {
 public:
  // The targets to ask, in order; null entries are skipped. Asked anew for every command.
  using Chain = std::function<std::vector<CommandTarget*>()>;

  explicit CommandRouter(Chain chain) : chain_(std::move(chain)) {}

  // Runs the command in the first target that handles it; false when none does.
  bool execute(int id) const;
  // Runs the first update handler for ui.id. Without one, ui is enabled when some target
  // handles the command and disabled otherwise (unless the caller asks for no auto-disable).
  void update(CmdUI& ui, bool auto_disable = true) const;
  // The update pass over a menu about to show (see the file comment). Popup items are left
  // alone; the items' enabled, check and text fields take what the handlers set.
  void update_menu(Menu& menu) const;

 private:
  Chain chain_;
};

}  // namespace platform
