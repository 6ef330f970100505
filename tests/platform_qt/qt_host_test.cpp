// The generic Qt host on the offscreen platform: its message boxes and file dialogs, driven
// by real events as a user would answer them.
#include "platform/qt/qt_host.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>

#include "../qt_test_app.h"

namespace {

using platform::MbButtons;
using platform::MbIcon;

// The frame-bound parts, which the generic host leaves to the program's own.
class TestHost : public platform::QtAppHost {
 public:
  std::string program_folder() const override { return "/"; }
  std::string documents_folder() const override { return "/"; }
  std::string data_folder() const override { return "/"; }
  std::string profile_path() const override { return "/Dorv.ini"; }
  bool ask_on_exit(platform::AskOnExitRequest*) override { return false; }
  int run_modal(platform::Dialog*) override { return 2; }
  void add_recent_file(const std::string&) override {}
  bool has_main_window() const override { return false; }
  void set_main_caption(std::string_view) override {}
  bool get_main_placement(platform::WindowPlacement*) const override { return false; }
  void set_main_placement(const platform::WindowPlacement&) override {}
  void save_and_close_main() override {}
  void end_program(int) override {}
  platform::ComboBox* tool_combo() override { return nullptr; }
  platform::ComboBox* operation_combo() override { return nullptr; }
  platform::DocView* active_view() override { return nullptr; }
  platform::DocView* open_new_cam_window(platform::Document*, bool) override { return nullptr; }
};

// Runs fn on the modal window once it is up (polled, so that nested event loops can start).
// A window the test does not close within five seconds is closed with a failure, so that a
// wrong answer never hangs the run.
void when_modal(std::function<void(QWidget*)> fn) {
  auto* timer = new QTimer(QCoreApplication::instance());
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, fn] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    QPointer<QWidget> guard(w);
    fn(w);
    QTimer::singleShot(5000, [guard] {
      if (guard && guard->isVisible() && guard == QApplication::activeModalWidget()) {
        ADD_FAILURE() << "modal window left open: " << guard->metaObject()->className();
        if (auto* d = qobject_cast<QDialog*>(guard.data())) d->reject();
      }
    });
  });
  timer->start();
}

TEST(QtHost, MessageBoxShowsExactlyWhatWasAskedAndReturnsTheButtonClicked) {
  qt_test_app();
  struct Case {
    MbIcon icon;
    MbButtons buttons;
    QMessageBox::Icon qicon;
    QMessageBox::StandardButtons shown;
    QMessageBox::StandardButton click;
    int result;
  };
  const Case cases[] = {
      {MbIcon::error, MbButtons::ok, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok, platform::MB_OK_RESULT},
      {MbIcon::question, MbButtons::yes_no, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
       QMessageBox::No, platform::MB_NO_RESULT},
      {MbIcon::exclamation, MbButtons::yes_no_cancel, QMessageBox::Warning,
       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel, platform::MB_CANCEL_RESULT},
      {MbIcon::none, MbButtons::ok_cancel, QMessageBox::NoIcon, QMessageBox::Ok | QMessageBox::Cancel,
       QMessageBox::Ok, platform::MB_OK_RESULT},
  };
  TestHost host;
  const std::string text = "Unable to open DXF file  /tmp/a b.dxf\n<b>not bold</b>";
  for (const Case& c : cases) {
    bool seen = false;
    when_modal([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->text().toStdString(), text);
      EXPECT_EQ(box->textFormat(), Qt::PlainText);
      EXPECT_EQ(box->windowTitle().toStdString(), "File Error");
      EXPECT_EQ(box->icon(), c.qicon);
      EXPECT_EQ(box->standardButtons(), c.shown);
      seen = true;
      QTest::mouseClick(box->button(c.click), Qt::LeftButton);
    });
    EXPECT_EQ(host.message_box(text, "File Error", c.icon, c.buttons), c.result);
    EXPECT_TRUE(seen);
  }
  // Escape on a Yes/No question answers No; an empty caption stays empty.
  when_modal([](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), QString());
    QTest::keyClick(w, Qt::Key_Escape);
  });
  EXPECT_EQ(host.message_box("Accept?", "", MbIcon::question, MbButtons::yes_no), platform::MB_NO_RESULT);
}

TEST(QtHost, WaitCursorNests) {
  qt_test_app();
  TestHost host;
  host.begin_wait_cursor();
  host.begin_wait_cursor();
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  host.end_wait_cursor();
  EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
  host.end_wait_cursor();
  host.end_wait_cursor();  // one too many: ignored
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(host.wait_depth(), 0);
}

TEST(QtHost, FileNamesTakeTheDefaultSuffix) {
  struct Case {
    const char* chosen;
    const char* want;
  };
  const Case cases[] = {{"/w/job", "/w/job.qzs"},         {"/w/job.QZS", "/w/job.QZS"},
                        {"/w/job.txt", "/w/job.qzs"},     {"/w/v1.2/job", "/w/v1.2/job.qzs"},
                        {"/w/.hidden", "/w/.hidden.qzs"}, {"/w/a.b.Qzs", "/w/a.b.Qzs"}};
  for (const Case& c : cases) EXPECT_EQ(platform::QtAppHost::with_default_suffix(c.chosen, "qzs"), c.want) << c.chosen;
  EXPECT_EQ(platform::QtAppHost::with_default_suffix("/w/job", ""), "/w/job");
}

struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    std::string t = (std::filesystem::temp_directory_path() / "mc_qthost_XXXXXX").string();
    path = mkdtemp(t.data());
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
  void touch(const char* name) const { std::ofstream(path / name) << "x"; }
  std::string folder() const { return path.string() + "/"; }
};

// Puts the name into the dialog's name field and clicks its accept button (typed keys would
// open the name completer, whose popup takes the click).
void enter_name(QWidget* dlg, const char* name) {
  auto* edit = dlg->findChild<QLineEdit*>("fileNameEdit");
  auto* buttons = dlg->findChild<QDialogButtonBox*>("buttonBox");
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(buttons, nullptr);
  edit->setText(name);
  QPushButton* accept = buttons->button(QDialogButtonBox::Open);
  if (!accept) accept = buttons->button(QDialogButtonBox::Save);
  ASSERT_NE(accept, nullptr);
  QTest::mouseClick(accept, Qt::LeftButton);
}

// The names the dialog's file list shows (files the filter drops are not listed), once the
// folder has been read.
QStringList listed(QFileDialog* dlg) {
  auto* view = dlg->findChild<QAbstractItemView*>("listView");
  auto* model = dlg->findChild<QFileSystemModel*>();
  QStringList names;
  if (!view || !model) return names;
  for (int i = 0; i < 200 && names.isEmpty(); ++i) {
    QTest::qWait(10);
    const QModelIndex root = view->rootIndex();
    for (int r = 0; r < view->model()->rowCount(root); ++r) {
      const QModelIndex idx = view->model()->index(r, 0, root);
      names << idx.data().toString();
    }
  }
  names.sort();
  return names;
}

TEST(QtHost, FileDialogFiltersWithoutRegardToCaseAndAddsTheSuffix) {
  qt_test_app();
  TempFolder dir;
  for (const char* f : {"a.QZS", "b.qzs", "c.Qzs", "d.txt", "Makefile"}) dir.touch(f);
  TestHost host;
  platform::FileDialogRequest open;
  open.open = true;
  open.title = "Open";
  open.filters = {{"Session file (*.qzs)", "*.qzs"}, {"All Files (*.*)", "*.*"}};
  open.file_must_exist = true;
  open.initial_folder = dir.folder();
  QStringList names, every;
  when_modal([&](QWidget* w) {
    auto* dlg = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Open");
    EXPECT_EQ(dlg->acceptMode(), QFileDialog::AcceptOpen);
    // The list shows the texts as they are; All Files shows every file, a name without a dot too.
    auto* types = dlg->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    ASSERT_EQ(types->count(), 2);
    EXPECT_EQ(types->itemText(0), "Session file (*.qzs)");
    EXPECT_EQ(types->itemText(1), "All Files (*.*)");
    names = listed(dlg);
    dlg->selectNameFilter(dlg->nameFilters()[1]);
    every = listed(dlg);
    enter_name(dlg, "a.QZS");
  });
  std::string path;
  ASSERT_TRUE(host.prompt_file(open, &path));
  EXPECT_EQ(path, dir.folder() + "a.QZS");
  EXPECT_EQ(names, QStringList({"a.QZS", "b.qzs", "c.Qzs"}));
  EXPECT_EQ(every, QStringList({"Makefile", "a.QZS", "b.qzs", "c.Qzs", "d.txt"}));

  // Save: a bare name gets the extension; Escape cancels.
  platform::FileDialogRequest save = open;
  save.open = false;
  save.title = "Save As";
  save.file_must_exist = false;
  save.path_must_exist = true;
  save.overwrite_prompt = true;
  save.default_suffix = "qzs";
  save.initial_file = "UNTITLED.QZS";
  when_modal([&](QWidget* w) {
    auto* edit = w->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "UNTITLED.QZS");
    enter_name(w, "job");
  });
  ASSERT_TRUE(host.prompt_file(save, &path));
  EXPECT_EQ(path, dir.folder() + "job.qzs");
  when_modal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
  EXPECT_FALSE(host.prompt_file(save, &path));
}

TEST(QtHost, SavingOverAFileTheSuffixNamesAsksFirst) {
  qt_test_app();
  TempFolder dir;
  dir.touch("part.qzs");
  TestHost host;
  platform::FileDialogRequest save;
  save.open = false;
  save.title = "Save As";
  save.filters = {{"Session file (*.qzs)", "*.qzs"}};
  save.overwrite_prompt = true;
  save.default_suffix = "qzs";
  save.initial_folder = dir.folder();
  // "part.txt" becomes part.qzs, which exists: the question; No opens the dialog again.
  int dialogs = 0;
  std::function<void(QWidget*)> answer = [&](QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      EXPECT_EQ(box->text().toStdString(), "part.qzs already exists.\nDo you want to replace it?");
      QTest::mouseClick(box->button(dialogs == 1 ? QMessageBox::No : QMessageBox::Yes), Qt::LeftButton);
      when_modal(answer);
      return;
    }
    ++dialogs;
    enter_name(w, "part.txt");
    when_modal(answer);
  };
  when_modal(answer);
  std::string path;
  ASSERT_TRUE(host.prompt_file(save, &path));
  EXPECT_EQ(path, dir.folder() + "part.qzs");
  EXPECT_EQ(dialogs, 2);
  // The last when_modal waits for a window that never comes: stop it.
  for (QTimer* t : QCoreApplication::instance()->findChildren<QTimer*>()) {
    t->stop();
    t->deleteLater();
  }
}

// Each filter is its description as shown, then the patterns matched ("*" for every file).
TEST(QtHost, NameFiltersKeepTheDescriptions) {
  platform::FileDialogRequest r;
  r.filters = {{"NC file (*.nc)", "*.nc"}, {"Plot file", "*.plt"}, {"All Files (*.*)", "*.*"}};
  EXPECT_EQ(platform::QtAppHost::name_filters(r),
            QStringList({"NC file (*.nc) (*.nc)", "Plot file (*.plt) (*.plt)", "All Files (*.*) (*)"}));
}

}  // namespace
