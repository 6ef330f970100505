// The program's start: from the application object to the main window's first paint with
// the plate sample loaded (the CAM view has drawn it), under Qt's offscreen platform. The
// floor, measured in the same run: a bare QMainWindow with a QMdiArea and one child window
// shown the same way (sized as the program sizes its CAM window), until the child's first
// paint, plus the DXF import of the same file into a job document. Counters floor_ms and
// ratio (goal: at most 2).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/headless_host.h"
#include "tests/qt_test_app.h"
#include "ui/qt/main_window.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kSample = std::string(MC_SOURCE_DIR) + "/data/Samples/plate.dxf";

// A folder with the installation's profile and libraries, as the first start leaves them.
std::string job_root() {
  static const std::string root = [] {
    const std::string r = (fs::temp_directory_path() / ("mc_bench_startup_" + std::to_string(getpid()))).string();
    const fs::path data = std::string(MC_SOURCE_DIR) + "/data";
    fs::create_directories(r + "/data");
    for (const char* f : {"Dorv.ini", "itoollib.dat", "mtoollib.dat", "imatlib.dat", "mmatlib.dat"})
      fs::copy_file(data / f, r + "/data/" + f, fs::copy_options::overwrite_existing);
    fs::copy(data / "Posts", r + "/data/Posts", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return r;
  }();
  return root;
}

// Counts paints of a widget.
struct PaintSpy : QObject {
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The program: host, application, main window, start-up with -L, until the CAM view drew.
double program_start() {
  const auto t0 = Clock::now();
  {
    ui_qt::ProgramHost host(job_root(), std::string(MC_BINARY_DIR) + "/bin/");
    platform::set_app_host(&host);
    CQuenvarApp application(&host);
    application.user_data_setup = nullptr;
    ui_qt::MainWindow window(&application, &host);
    host.attach(&application, &window);
    application.InitApplication();
    if (!application.InitInstance({"-L:" + kSample}, &window)) return -1;
    QMdiSubWindow* sub = window.mdi()->currentSubWindow();
    PaintSpy spy;
    if (sub && sub->widget()) sub->widget()->installEventFilter(&spy);
    for (int i = 0; i < 1000 && spy.paints == 0; ++i) QCoreApplication::processEvents();
    const double t = spy.paints ? seconds_since(t0) : -1;
    application.ExitInstance();
    host.attach(nullptr, nullptr);
    platform::set_app_host(nullptr);
    return t;
  }
}

// The floor: the bare frame shown until its child's first paint, plus the drawing's import.
double floor_start() {
  const auto t0 = Clock::now();
  {
    QMainWindow window;
    auto* mdi = new QMdiArea(&window);
    window.setCentralWidget(mdi);
    auto* child = new QWidget;
    QMdiSubWindow* sub = mdi->addSubWindow(child);
    PaintSpy spy;
    child->installEventFilter(&spy);
    window.show();
    sub->resize(mdi->size() * 3 / 4);  // as the program sizes its CAM window
    sub->show();
    for (int i = 0; i < 1000 && spy.paints == 0; ++i) QCoreApplication::processEvents();
    if (!spy.paints) return -1;
    platform::HeadlessHost host(job_root());
    CQuenvarDoc doc(&host);
    doc.ImportDxf(kSample);
  }
  return seconds_since(t0);
}

void BM_StartupToFirstPaint(benchmark::State& state) {
  qt_test_app();
  program_start();  // Qt's one-time set-up (fonts, styles) outside the measurement
  floor_start();
  double total = 0, floor = 0;
  long n = 0;
  for (auto _ : state) {
    const double p = program_start();
    state.PauseTiming();
    const double f = floor_start();
    state.ResumeTiming();
    // A window that never painted would time the wait loop instead of a start.
    if (p < 0 || f < 0) {
      state.SkipWithError(p < 0 ? "the program's CAM view did not paint" : "the floor's child did not paint");
      return;
    }
    total += p;
    floor += f;
    ++n;
  }
  state.counters["floor_ms"] = floor / n * 1e3;
  state.counters["ratio"] = total / floor;
}
BENCHMARK(BM_StartupToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
