// The main window on the offscreen platform, started as the program starts it: the menu bar
// of the active child's template, the bars and their toggles, the bar layout saved and
// restored, the status panes, always-on-top, the help window's placement and the NC browser.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTest>
#include <QMenu>
#include <QMenuBar>
#include <QApplication>
#include <QScreen>
#include <QScrollBar>
#include <QDir>
#include <QPrintPreviewDialog>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <filesystem>
#include <map>
#include <memory>

#include "../qt_test_app.h"
#include "resources/accelerators.h"
#include "resources/ids.h"
#include "ui/app/app_menus.h"
#include "ui/qt/cam_view_widget.h"
#include "ui/qt/main_window.h"
#include "ui/qt/nc_browser_widget.h"
#include "ui/view/quenvar_view.h"

namespace {

namespace fs = std::filesystem;

struct QtMainWindow : ::testing::Test {
  std::string root = (fs::temp_directory_path() / ("mc_main_window_" + std::to_string(getpid()))).string();
  std::unique_ptr<ui_qt::ProgramHost> host;
  std::unique_ptr<CQuenvarApp> app;
  std::unique_ptr<ui_qt::MainWindow> window;

  void SetUp() override {
    qt_test_app();
    fs::remove_all(root);
    const fs::path data = std::string(MC_SOURCE_DIR) + "/data";
    fs::create_directories(root + "/data");
    for (const char* f : {"Dorv.ini", "itoollib.dat", "mtoollib.dat", "imatlib.dat", "mmatlib.dat"})
      fs::copy_file(data / f, root + "/data/" + f);
    fs::copy(data / "Posts", root + "/data/Posts", fs::copy_options::recursive);
  }
  void TearDown() override {
    stop();
    fs::remove_all(root);
  }
  // The program's start with the arguments; the per-user set-up is left out.
  bool start(const std::vector<std::string>& args) {
    host = std::make_unique<ui_qt::ProgramHost>(root, std::string(MC_BINARY_DIR) + "/bin/");
    platform::set_app_host(host.get());
    app = std::make_unique<CQuenvarApp>(host.get());
    app->user_data_setup = nullptr;
    window = std::make_unique<ui_qt::MainWindow>(app.get(), host.get());
    host->attach(app.get(), window.get());
    app->InitApplication();
    const bool ok = app->InitInstance(args, window.get());
    QCoreApplication::processEvents();
    return ok;
  }
  void stop() {
    if (!app) return;
    app->ExitInstance();
    host->attach(nullptr, nullptr);
    window.reset();
    app.reset();
    platform::set_app_host(nullptr);
    host.reset();
  }
  std::vector<QString> top_menus() const {
    std::vector<QString> t;
    for (QAction* a : window->menuBar()->actions()) t.push_back(a->text());
    return t;
  }
};

TEST_F(QtMainWindow, StartsOnTheSampleWithTheCamMenusBarsAndPanes) {
  ASSERT_TRUE(start({"-L:" + std::string(MC_SOURCE_DIR) + "/data/Samples/plate.dxf"}));
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->mdi()->subWindowList().size(), 1);
  EXPECT_EQ(window->menu_resource(), IDR_CAM_MENU);
  EXPECT_EQ(top_menus(), (std::vector<QString>{"&File", "&Edit", "&View", "Se&lection", "&Mill", "&Setup", "M&odify",
                                                "&Window", "&Help"}));
  ASSERT_NE(window->active_view(), nullptr);
  EXPECT_GT(app->GetActiveDoc()->m_LayerCount, 0);
  // The panes are sized by their strings and show the machine and the material.
  window->idle_pass();
  QLabel* machine = window->pane(ID_INDICATOR_MACHINE);
  ASSERT_NE(machine, nullptr);
  EXPECT_GE(machine->minimumWidth(), machine->fontMetrics().horizontalAdvance("|<-------- MachineName -------->|"));
  EXPECT_FALSE(machine->text().isEmpty());
  EXPECT_FALSE(window->pane(ID_INDICATOR_MATERIAL)->text().isEmpty());
  // The operation combo is filled by the document.
  ASSERT_NE(window->operation_combo(), nullptr);
  EXPECT_EQ(window->operation_combo()->count(), 8);
  // It says when its list is open (the view's update then leaves it alone).
  auto* box = window->findChild<QComboBox*>(QString("Combo%1").arg(IDC_OPERATION_COMBO));
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(window->operation_combo()->dropped_down());
  box->showPopup();
  EXPECT_TRUE(window->operation_combo()->dropped_down());
  box->hidePopup();
  EXPECT_FALSE(window->operation_combo()->dropped_down());
}

// File > Print, Print Preview and Print Setup in the CAM window's menu; the preview shows the
// job on the window's printer. (Before any test closes the main window: the application quits
// its event loops after the last window closes.)
TEST_F(QtMainWindow, PrintCommandsFollowTheCamWindow) {
  ASSERT_TRUE(start({"-L:" + std::string(MC_SOURCE_DIR) + "/data/Samples/plate.dxf"}));
  QMenu* file = window->top_menu(0);
  ASSERT_NE(file, nullptr);
  Q_EMIT file->aboutToShow();
  std::map<int, bool> enabled;
  for (QAction* a : file->actions()) enabled[a->data().toInt()] = a->isEnabled();
  for (int id : {ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, ID_FILE_PRINT_SETUP}) {
    ASSERT_TRUE(enabled.count(id)) << id;
    EXPECT_TRUE(enabled[id]) << id;
  }
  // The preview draws the page: closed from a timer once it has shown.
  bool shown = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* d = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget())) {
      shown = true;
      QDir().mkpath(MC_ARTIFACT_DIR "/windows");
      d->grab().save(MC_ARTIFACT_DIR "/windows/print_preview.png");
      d->reject();
    }
  });
  poll.start(20);
  ASSERT_NE(window->active_cam(), nullptr);
  window->print_command(ID_FILE_PRINT_PREVIEW);
  EXPECT_TRUE(shown);
}
// The dialog bar's tool combo shows the tool chosen in Setup > Operation Parameters and in
// Setup > Tool once the idle pass has run.
TEST_F(QtMainWindow, ToolComboFollowsTheToolChosenInSetup) {
  struct Case {
    const char* name;
    int command;
  } cases[] = {{"operation parameters", ID_SETUP}, {"tool library", ID_SETUP_TOOL_EDIT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(start({"-L:" + std::string(MC_SOURCE_DIR) + "/data/Samples/plate.dxf"}));
    CQuenvarDoc* doc = app->GetActiveDoc();
    ASSERT_TRUE(window->route(ID_MILL_POCKET));
    window->idle_pass();
    platform::ComboBox* combo = window->tool_combo();
    ASSERT_GT(combo->count(), 1);
    const TOOL_REC* second = doc->FindTool(2);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(combo->text(combo->current()), CQuenvarDoc::GetToolLabel(*second));
    ViewDialogs stubs;
    stubs.operation = [doc](int) {
      doc->m_TpData.tool_id = 2;
      return true;
    };
    stubs.tools = [](int* tool) {
      *tool = 2;
      return true;
    };
    ViewDialogs installed = view_set_dialogs(std::move(stubs));
    const bool routed = window->route(c.command);
    window->idle_pass();
    view_set_dialogs(std::move(installed));
    ASSERT_TRUE(routed);
    EXPECT_EQ(doc->m_CurrentTool.tool_number, 2);
    EXPECT_EQ(combo->text(combo->current()), CQuenvarDoc::GetToolLabel(*second));
    TearDown();  // the profile written on exit would start the next case on tool 2
    SetUp();
  }
}


TEST_F(QtMainWindow, BarTogglesAndTheirLayoutSurviveARestart) {
  ASSERT_TRUE(start({}));
  for (int id : kBarCommands) EXPECT_TRUE(window->bar_visible(id)) << id;
  EXPECT_TRUE(window->route(ID_VIEW_LIBRARIES_BAR));
  EXPECT_FALSE(window->bar_visible(ID_VIEW_LIBRARIES_BAR));
  platform::CmdUI ui;
  ui.id = ID_VIEW_LIBRARIES_BAR;
  app->MainFrame()->on_update_command(ui);
  EXPECT_EQ(ui.check, 0);
  window->close();  // the close question does not come: nothing is modified
  QCoreApplication::processEvents();
  stop();
  ASSERT_TRUE(start({}));
  EXPECT_FALSE(window->bar_visible(ID_VIEW_LIBRARIES_BAR));
  EXPECT_TRUE(window->bar_visible(ID_VIEW_MAIN_BAR));
}

TEST_F(QtMainWindow, AlwaysOnTopIsACheckableWindowMenuItem) {
  ASSERT_TRUE(start({"-t"}));
  EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  QMenu* window_menu = window->top_menu(7);
  ASSERT_NE(window_menu, nullptr);
  Q_EMIT window_menu->aboutToShow();
  QAction* on_top = nullptr;
  bool verify = false;
  for (QAction* a : window_menu->actions()) {
    if (a->data().toInt() == ID_ALWAYS_ON_TOP) on_top = a;
    verify = verify || a->data().toInt() == ID_3D_VERIFY;
  }
  ASSERT_NE(on_top, nullptr);
  EXPECT_TRUE(on_top->isChecked());
  EXPECT_FALSE(verify);  // removed once the Window menu opens
  on_top->trigger();
  EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint);
}

// The help window stands beside the main window, as high as it, and wholly on the screen.
TEST_F(QtMainWindow, HelpWindowBesideTheMainWindowOnTheScreenAndTheNcBrowserMenus) {
  ASSERT_TRUE(start({}));
  const QRect screen = window->screen()->availableGeometry();
  window->setGeometry(20, 10, 600, 400);
  QCoreApplication::processEvents();
  ASSERT_TRUE(window->route(ID_HELP_INDEX));
  QTextBrowser* help = window->help_window();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->source().toLocalFile().endsWith("Help/index.html"));
  EXPECT_TRUE(help->toPlainText().contains("Index"));
  const QRect f = window->frameGeometry();
  EXPECT_EQ(help->frameGeometry().left(), f.left() + 200);
  EXPECT_EQ(help->frameGeometry().top(), f.top());
  EXPECT_EQ(help->frameGeometry().width(), f.width() - 200);
  EXPECT_EQ(help->frameGeometry().height(), f.height());
  // A main window reaching over the screen's edges: the help window is moved and cut to it.
  window->setGeometry(screen.left() - 300, screen.top() - 40, screen.width() + 200, screen.height() + 100);
  QCoreApplication::processEvents();
  ASSERT_TRUE(window->route(ID_HELP));
  EXPECT_TRUE(screen.contains(help->frameGeometry())) << help->frameGeometry().x() << "," << help->frameGeometry().y();
  EXPECT_EQ(help->frameGeometry().size(), screen.size());

  ASSERT_TRUE(window->route(ID_WINDOW_NC_BROWSER));
  QCoreApplication::processEvents();
  EXPECT_EQ(window->mdi()->subWindowList().size(), 2);
  EXPECT_EQ(window->menu_resource(), IDR_NC_MENU);
  window->route(ID_WINDOW_NC_BROWSER);  // the second call activates the first browser
  EXPECT_EQ(window->mdi()->subWindowList().size(), 2);
}

// New windows and NC browsers open cascaded inside the MDI area, which scrolls when a child
// is moved beyond it; Cascade and Tile arrange them there.
TEST_F(QtMainWindow, NewChildWindowsOpenCascadedInsideTheArea) {
  ASSERT_TRUE(start({"-L:" + std::string(MC_SOURCE_DIR) + "/data/Samples/plate.dxf"}));
  window->setGeometry(10, 10, 760, 560);
  QCoreApplication::processEvents();
  QMdiArea* area = window->mdi();
  EXPECT_EQ(area->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  EXPECT_EQ(area->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  ASSERT_TRUE(window->route(ID_WINDOW_NEW));
  ASSERT_TRUE(window->route(ID_WINDOW_NEW));
  ASSERT_TRUE(window->route(ID_WINDOW_NC_BROWSER));
  QCoreApplication::processEvents();
  const QList<QMdiSubWindow*> subs = area->subWindowList();
  ASSERT_EQ(subs.size(), 4);
  // The first window opened with the program, before the area took its size here.
  auto check_inside = [&](const QRect& inside, int first, const char* when) {
    const QList<QMdiSubWindow*> now = area->subWindowList();
    for (int i = first; i < now.size(); ++i) {
      const QRect g = now[i]->geometry();
      EXPECT_TRUE(inside.contains(g)) << when << " " << g.x() << "," << g.y() << " " << g.width() << "x" << g.height()
                                      << " in " << inside.width() << "x" << inside.height();
    }
  };
  check_inside(area->viewport()->rect(), 1, "opened");
  for (int i = 1; i < subs.size(); ++i) {
    EXPECT_GT(subs[i]->geometry().top(), subs[i - 1]->geometry().top()) << i;
    EXPECT_GT(subs[i]->geometry().left(), subs[i - 1]->geometry().left()) << i;
  }
  subs[0]->move(area->viewport()->width() - 20, 0);
  QCoreApplication::processEvents();
  EXPECT_TRUE(area->horizontalScrollBar()->isVisible());
  for (int id : {ID_WINDOW_CASCADE, ID_WINDOW_TILE_HORZ}) {
    ASSERT_TRUE(window->route(id)) << id;
    QCoreApplication::processEvents();
    check_inside(QRect(QPoint(0, 0), area->contentsRect().size()), 0, id == ID_WINDOW_CASCADE ? "cascaded" : "tiled");
  }
}

// Every key a menu shows reaches its command from the focused child window: its window
// shortcut fires (none is taken by a child frame's own keys) and names the item's command;
// Escape and the arrows are the CAM view's own keys, in its table and no window shortcut.
// Walks whatever the menus show, submenus too.
TEST_F(QtMainWindow, EveryKeyTheMenusShowReachesItsCommand) {
  ASSERT_TRUE(start({}));  // a new job: its windows close without a question
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  // The commands themselves stay out: each shortcut only counts.
  std::map<QAction*, int> fired;
  for (QAction* a : window->actions()) {
    if (a->shortcut().isEmpty()) continue;
    QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
    QObject::connect(a, &QAction::triggered, [&fired, a] { ++fired[a]; });
  }
  int own_keys = 0;  // of the CAM view's table
  auto press_all = [&](const char* child) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << child;
    int keys = 0;
    own_keys = 0;
    std::function<void(const platform::Menu&)> walk = [&](const platform::Menu& m) {
      for (const platform::MenuItem& item : m.items) {
        if (item.submenu) {
          walk(*item.submenu);
          continue;
        }
        const size_t tab = item.text.find('\t');
        if (tab == std::string::npos) continue;
        const QKeySequence key(QString::fromStdString(item.text.substr(tab + 1)));
        SCOPED_TRACE(std::string(child) + ": " + item.text);
        ASSERT_EQ(key.count(), 1);
        ++keys;
        QAction* action = nullptr;
        for (QAction* a : window->actions())
          if (a->shortcut() == key) action = a;
        if (ui_qt::cam_view_key(key)) {
          const QKeyCombination k = key[0];
          const ui_qt::AccelKey a = ui_qt::accel_key_of(k.key(), k.keyboardModifiers());
          EXPECT_EQ(accelerator_command(cam_accelerators(), a.key, a.modifiers), item.id);
          EXPECT_EQ(action, nullptr);
          ++own_keys;
          continue;
        }
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->data().toInt(), item.id);
        fired.clear();
        QTest::keySequence(focus, key);
        EXPECT_EQ(fired[action], 1);
      }
    };
    walk(window->menu_model());
    EXPECT_GT(keys, 3) << child;
  };
  ASSERT_EQ(window->menu_resource(), IDR_CAM_MENU);
  window->active_cam()->setFocus();
  press_all("CAM window");
  EXPECT_EQ(own_keys, 9);  // Escape, the four pans and the four rotations
  ASSERT_TRUE(window->route(ID_WINDOW_NC_BROWSER));
  QCoreApplication::processEvents();
  ASSERT_EQ(window->menu_resource(), IDR_NC_MENU);
  window->mdi()->currentSubWindow()->widget()->setFocus();
  press_all("NC browser");
}

// Ctrl+A in the NC browser selects its whole text.
TEST_F(QtMainWindow, CtrlASelectsTheNcBrowsersText) {
  ASSERT_TRUE(start({"-L:" + std::string(MC_SOURCE_DIR) + "/data/Samples/plate.dxf"}));
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  ASSERT_TRUE(window->route(ID_WINDOW_NC_BROWSER));
  QCoreApplication::processEvents();
  auto* browser = dynamic_cast<NcBrowserWidget*>(window->mdi()->currentSubWindow()->widget());
  ASSERT_NE(browser, nullptr);
  browser->setFocus();
  ASSERT_FALSE(browser->toPlainText().isEmpty());
  QTest::keyClick(browser, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(browser->textCursor().selectedText(), browser->toPlainText());
}

}  // namespace
