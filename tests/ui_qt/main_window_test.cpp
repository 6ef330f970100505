// The main window on the offscreen platform, started as the program starts it: the menu bar
// of the active child's template, the bars and their toggles, the bar layout saved and
// restored, the status panes, always-on-top, the help window's placement and the NC browser.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QApplication>
#include <QDir>
#include <QPrintPreviewDialog>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <filesystem>
#include <map>
#include <memory>

#include "../qt_test_app.h"
#include "resources/ids.h"
#include "ui/app/app_menus.h"
#include "ui/qt/main_window.h"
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

TEST_F(QtMainWindow, HelpWindowBesideTheMainWindowAndTheNcBrowserMenus) {
  ASSERT_TRUE(start({}));
  window->setGeometry(100, 80, 900, 700);
  QCoreApplication::processEvents();
  ASSERT_TRUE(window->route(ID_HELP_INDEX));
  QTextBrowser* help = window->help_window();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->source().toLocalFile().endsWith("Help/index.html"));
  EXPECT_TRUE(help->toPlainText().contains("Index"));
  const QRect f = window->frameGeometry();
  EXPECT_EQ(help->geometry().left(), f.left() + 200);
  EXPECT_EQ(help->geometry().width(), f.width() - 200);
  EXPECT_EQ(help->geometry().height(), f.height());

  ASSERT_TRUE(window->route(ID_WINDOW_NC_BROWSER));
  QCoreApplication::processEvents();
  EXPECT_EQ(window->mdi()->subWindowList().size(), 2);
  EXPECT_EQ(window->menu_resource(), IDR_NC_MENU);
  window->route(ID_WINDOW_NC_BROWSER);  // the second call activates the first browser
  EXPECT_EQ(window->mdi()->subWindowList().size(), 2);
}

}  // namespace

