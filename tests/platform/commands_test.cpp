// The command router, update handlers and the menu update pass; documents and views.
#include <gtest/gtest.h>

#include "platform/commands.h"
#include "platform/doc_view.h"

namespace {

using platform::CmdUI;
using platform::CommandRouter;
using platform::CommandTarget;
using platform::Menu;
using platform::TableTarget;

// Gives the tests access to the command table, so handlers can be registered from outside the
// class.
struct Target : TableTarget {
  platform::CommandTable& table() { return commands_; }
};

TEST(CommandRouter, FirstTargetWithAHandlerRunsAndUnhandledItemsAreDisabled) {
  Target view, doc;
  std::vector<std::string> ran;
  view.table().on(10, [&] { ran.push_back("view10"); });
  doc.table().on(10, [&] { ran.push_back("doc10"); });
  doc.table().on(11, [&] { ran.push_back("doc11"); });
  doc.table().on_update(11, [](CmdUI& ui) { ui.SetCheck(1); });
  // The router asks this function for its targets, in order of priority; a null entry, such as a
  // view that is not there, is skipped.
  CommandRouter router([&] { return std::vector<CommandTarget*>{&view, nullptr, &doc}; });
  // Both targets handle 10, but the search stops at the view, so doc10 is never logged.
  EXPECT_TRUE(router.execute(10));
  EXPECT_TRUE(router.execute(11));
  EXPECT_FALSE(router.execute(12));
  EXPECT_EQ(ran, (std::vector<std::string>{"view10", "doc11"}));

  Menu menu;
  menu.append(10, "Ten");
  menu.append_separator();
  menu.append(11, "Eleven");
  menu.append(12, "Twelve");
  router.update_menu(menu);
  // The separator takes up index 1, so command 11 is item 2 and command 12 is item 3.
  EXPECT_TRUE(menu.items[0].enabled);   // handler, no update handler
  EXPECT_TRUE(menu.items[2].checked);   // update handler
  EXPECT_FALSE(menu.items[3].enabled);  // no handler at all
}

TEST(CommandRouter, AnUpdateHandlerMayRebuildItsPartOfTheMenu) {
  // The dynamic-menu protocol: the handler of a placeholder replaces the range with its
  // entries and tells the pass where to go on.
  Target doc;
  int calls = 0;
  doc.table().on_range(100, 104, [](int) {});
  doc.table().on_update_range(100, 104, [&](CmdUI& ui) {
    ++calls;
    // Removes the whole range, since a menu updated before would hold old entries; here only 100
    // is present.
    for (int id = 100; id <= 104; ++id) ui.menu->remove(id);
    for (int k = 0; k < 3; ++k) ui.menu->insert(ui.index + k, 100 + k, "&" + std::to_string(k + 1), k == 1);
    // Leaves index on the last new entry, 0 + 2 = 2, so the pass steps on to item 3, Seven, and
    // does not call this handler again for 101 and 102.
    ui.index += 3 - 1;
    // The menu grew from two items to four; with the old count the pass would end before reaching
    // Seven.
    ui.count = ui.menu->size();
  });
  doc.table().on_update(7, [](CmdUI& ui) { ui.Enable(false); });
  doc.table().on(7, [] {});
  CommandRouter router([&] { return std::vector<CommandTarget*>{&doc}; });
  Menu menu;
  menu.append(100, "placeholder");
  menu.append(7, "Seven");
  router.update_menu(menu);
  ASSERT_EQ(menu.size(), 4);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(menu.items[0].id, 100);
  EXPECT_TRUE(menu.items[1].checked);
  EXPECT_EQ(menu.items[3].id, 7);
  EXPECT_FALSE(menu.items[3].enabled);
  EXPECT_EQ(menu.text_of(102), "&3");
}

// Logs each update as hint * 10 + kind, so one number tells which view got which hint.
struct View : platform::DocView {
  int kind;
  std::vector<int>* log;
  View(int k, std::vector<int>* l) : kind(k), log(l) {}
  int view_kind() const override { return kind; }
  void on_update(platform::DocView*, int hint, void*) override { log->push_back(hint * 10 + kind); }
  void close_frame() override {}
};

TEST(Document, UpdatesEveryViewButTheSender) {
  std::vector<int> log;
  View a(platform::VIEW_CAM, &log), b(platform::VIEW_NC_BROWSER, &log);
  {
    platform::Document doc;
    doc.add_view(&a);
    doc.add_view(&b);
    // Adding the same view again has no effect, otherwise it would be updated twice.
    doc.add_view(&a);
    EXPECT_EQ(doc.count_views(platform::VIEW_CAM), 1);
    doc.update_all_views(nullptr, 2);
    // The sender is left out: hint 8 reaches only b and logs 82, while the null sender before it
    // reached both views.
    doc.update_all_views(&a, 8);
    EXPECT_EQ(log, (std::vector<int>{21, 22, 82}));
    EXPECT_EQ(a.document(), &doc);
  }
  // The document is destroyed first and clears the views' pointers to it, so they do not dangle.
  EXPECT_EQ(a.document(), nullptr);
}

}  // namespace
