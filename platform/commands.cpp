// Menus as data, handler tables and the command router.
#include "platform/commands.h"

#include <algorithm>

namespace platform {

// Only '&' is treated: "R&D" comes out as "R&&D", while a '\t' passes through and still starts the
// accelerator text.
std::string menu_literal(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += '&';
    out += c;
  }
  return out;
}

// --- menus -----------------------------------------------------------------------------------
Menu::Menu(const Menu& other) { *this = other; }

// The submenus are owned pointers, so each one is cloned through the copy constructor, which comes
// back here for the next level. The copy is built apart from items: when other is a submenu of
// this menu, replacing items destroys it, and by then everything has been read.
Menu& Menu::operator=(const Menu& other) {
  if (this == &other) return *this;
  std::vector<MenuItem> copy;
  copy.reserve(other.items.size());
  for (const MenuItem& it : other.items) {
    MenuItem m;
    m.id = it.id;
    m.text = it.text;
    m.checked = it.checked;
    m.enabled = it.enabled;
    if (it.submenu) m.submenu = std::make_unique<Menu>(*it.submenu);
    copy.push_back(std::move(m));
  }
  items = std::move(copy);
  return *this;
}

int Menu::find(int id) const {
  for (size_t i = 0; i < items.size(); ++i)
    if (!items[i].submenu && items[i].id == id && id != 0) return static_cast<int>(i);
  return -1;
}

MenuItem* Menu::find_item(int id) {
  return const_cast<MenuItem*>(static_cast<const Menu*>(this)->find_item(id));
}

// A popup is searched in its place among the items and its own id is not compared. The pointer
// refers into items, so inserting or removing items can invalidate it.
const MenuItem* Menu::find_item(int id) const {
  if (id == 0) return nullptr;
  for (const MenuItem& it : items) {
    if (it.submenu) {
      if (const MenuItem* m = it.submenu->find_item(id)) return m;
    } else if (it.id == id) {
      return &it;
    }
  }
  return nullptr;
}

// The menu's own items are looked at before any submenu, unlike in find_item. If a popup at
// position 0 and a plain item at position 1 both hold the id, this returns the outer menu and
// find_item the popup's item.
Menu* Menu::menu_of(int id) {
  if (find(id) >= 0) return this;
  for (MenuItem& it : items)
    if (it.submenu)
      if (Menu* m = it.submenu->menu_of(id)) return m;
  return nullptr;
}

bool Menu::remove(int id) {
  int i = find(id);
  if (i < 0) return false;
  items.erase(items.begin() + i);
  return true;
}

int Menu::insert(int index, int id, std::string text, bool checked) {
  index = std::clamp(index, 0, size());
  MenuItem m;
  m.id = id;
  m.text = std::move(text);
  m.checked = checked;
  items.insert(items.begin() + index, std::move(m));
  return index;
}

void Menu::append(int id, std::string text, bool checked) { insert(size(), id, std::move(text), checked); }

void Menu::append_separator() { items.emplace_back(); }

Menu* Menu::append_popup(std::string text) {
  MenuItem m;
  m.text = std::move(text);
  m.submenu = std::make_unique<Menu>();
  items.push_back(std::move(m));
  // The submenu lives on the heap, so this pointer stays good when items grows and moves its
  // entries; it ends with the popup item.
  return items.back().submenu.get();
}

std::string Menu::text_of(int id) const {
  const MenuItem* m = find_item(id);
  return m ? m->text : std::string();
}

// --- handler tables ---------------------------------------------------------------------------
void CommandTable::on(int id, std::function<void()> fn) {
  // A single id is stored as the range id..id, with a wrapper that drops the argument, so that run
  // needs one kind of entry.
  cmds_.push_back({id, id, [f = std::move(fn)](int) { f(); }});
}

void CommandTable::on_range(int first, int last, std::function<void(int)> fn) {
  cmds_.push_back({first, last, std::move(fn)});
}

void CommandTable::on_update(int id, std::function<void(CmdUI&)> fn) {
  upds_.push_back({id, id, std::move(fn)});
}

void CommandTable::on_update_range(int first, int last, std::function<void(CmdUI&)> fn) {
  upds_.push_back({first, last, std::move(fn)});
}

bool CommandTable::run(int id) const {
  // Entries are tried in the order of registration: after on_range(100, 199), a later on(150) is
  // not reached. A handler must not register commands in this table while it runs, because growing
  // the vector would move the function being executed.
  for (const Cmd& c : cmds_)
    if (id >= c.first && id <= c.last) {
      c.fn(id);
      return true;
    }
  return false;
}

bool CommandTable::update(CmdUI& ui) const {
  for (const Upd& u : upds_)
    if (ui.id >= u.first && ui.id <= u.last) {
      u.fn(ui);
      return true;
    }
  return false;
}

bool CommandTable::has(int id) const {
  return std::any_of(cmds_.begin(), cmds_.end(),
                     [id](const Cmd& c) { return id >= c.first && id <= c.last; });
}

bool CommandTable::has_update(int id) const {
  return std::any_of(upds_.begin(), upds_.end(),
                     [id](const Upd& u) { return id >= u.first && id <= u.last; });
}

// --- the router -------------------------------------------------------------------------------
bool CommandRouter::execute(int id) const {
  for (CommandTarget* t : chain_())
    if (t && t->on_command(id)) return true;
  return false;
}

void CommandRouter::update(CmdUI& ui, bool auto_disable) const {
  // The chain is fetched once, so both passes below ask the same targets.
  std::vector<CommandTarget*> chain = chain_();
  // A handler that ran has the last word, even if it left the enabled state untouched; the
  // automatic state is for commands without one.
  for (CommandTarget* t : chain)
    if (t && t->on_update_command(ui)) return;
  if (!auto_disable) return;
  bool handled = false;
  for (CommandTarget* t : chain)
    if (t && t->has_command(ui.id)) {
      handled = true;
      break;
    }
  ui.Enable(handled);
}

void CommandRouter::update_menu(Menu& menu) const {
  int count = menu.size();
  for (int i = 0; i < count && i < menu.size(); ++i) {
    if (menu.items[static_cast<size_t>(i)].submenu || menu.items[static_cast<size_t>(i)].is_separator())
      continue;
    CmdUI ui;
    ui.id = menu.items[static_cast<size_t>(i)].id;
    ui.menu = &menu;
    ui.index = i;
    ui.count = count;
    int size_before = menu.size();
    update(ui, true);
    // Any of the three differences means the handler edited the menu. With 5 items, a handler at 2
    // that puts three items in place of its own sets ui.index to 4 and ui.count to 7, and the pass
    // goes on at 5. The results in ui are then not applied, since position i may hold another
    // item.
    if (menu.size() != size_before || ui.index != i || ui.count != count) {
      // The handler rebuilt part of the menu: it said where the pass goes on.
      i = ui.index;
      count = std::min(ui.count, menu.size());
      continue;
    }
    MenuItem& item = menu.items[static_cast<size_t>(i)];
    if (ui.enable_set && !ui.skip_auto_disable) item.enabled = ui.enabled;
    // A menu item has just a bool here, so the indeterminate state 2 shows as checked.
    if (ui.check >= 0) item.checked = ui.check != 0;
    if (ui.text_set) item.text = ui.text;
  }
}

}  // namespace platform
