// The program's start under Qt's offscreen platform, from the application object to the
// first paint of its CAM window showing the drawing of the L switch, in the process's
// processor time. Each repetition is measured against floors run beside it:
//   - the bare window: a QMainWindow with a QMdiArea and one child window shown the same way
//     (sized as the program sizes its CAM window), until the child's first paint;
//   - the import: the plate sample into a job document; a large drawing (bench/large_drawing.h)
//     through the reader into an entity store, as the reader alone does it.
// BM_StartupToFirstPaint (the plate): ratio, its spread and floor_ms against the bare window
// plus the import (goal 2). BM_StartupLargeDrawing (R12 and R2000): window_ms and
// window_ratio, the first paint of the main window against the bare window (shown at once:
// goal about 1); ratio, the first paint of the drawing against the bare window plus the
// reader's import (goal 2); idle_ms, one idle pass of the event loop once it is shown.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QWidget>
#include <filesystem>
#include <string>

#include "bench/bench_ratio.h"
#include "bench/large_drawing.h"
#include "document/dxf_import.h"
#include "document/entity_kinds.h"
#include "platform/headless_host.h"
#include "tests/qt_test_app.h"
#include "ui/qt/cam_view_widget.h"
#include "ui/qt/main_window.h"

namespace {

namespace fs = std::filesystem;
// Times are the process's processor time (the machine is shared; Qt's threads count too).
struct Clock {
  using time_point = double;
  static double now() { return bench_ratio::cpu_seconds(true); }
};

const std::string kSample = std::string(MC_SOURCE_DIR) + "/data/Samples/plate.dxf";
constexpr double kLongestStart = 300;  // seconds: a start that takes longer has failed

double seconds_since(Clock::time_point t0) { return Clock::now() - t0; }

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

// Whether a CAM window's view has drawn all it was asked to and waits for nothing.
bool view_done(ui_qt::CamViewWidget* cam) {
  const CQuenvarView* v = cam->view();
  return v && !v->RepaintDue() && v->m_PassesLeft == 0 && cam->redraws() > 0;
}

// The times from t0 of the first paint of any window, and of the last paint of a CAM window
// whose view had drawn all it was asked to, watched over the whole application while it
// lives.
struct FirstPaints : QObject {
  Clock::time_point t0 = Clock::now();
  double window = -1, done = -1;

  FirstPaints() { QCoreApplication::instance()->installEventFilter(this); }
  ~FirstPaints() override { QCoreApplication::instance()->removeEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Paint) return false;
    const double t = seconds_since(t0);
    if (window < 0) window = t;
    if (auto* cam = dynamic_cast<ui_qt::CamViewWidget*>(o); cam && view_done(cam)) done = t;
    return false;
  }
};

struct Start {
  double window = -1, drawing = -1, idle = -1;  // seconds; -1 when not seen
  std::string box;                              // the text of a message box that came up
};

// Closes any message box or dialog that comes up (a start is timed without one), keeping
// its text.
struct BoxCloser : QObject {
  std::string* text;
  explicit BoxCloser(std::string* t) : text(t) { startTimer(50); }
  void timerEvent(QTimerEvent*) override {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) return;
    if (auto* box = qobject_cast<QMessageBox*>(w)) *text = box->text().toStdString();
    if (text->empty()) *text = "a dialog came up";
    w->close();
  }
};

// The program: host, application, main window, start-up with -L, until the CAM window shows
// the drawing; then one idle pass.
// The blocks the last repetition freed go back first: the first large allocation would
// otherwise gather millions of them, which a new process does not meet.
void fresh_heap() { malloc_trim(0); }

Start program_start(const std::string& file) {
  fresh_heap();
  Start out;
  FirstPaints spy;
  ui_qt::ProgramHost host(job_root(), std::string(MC_BINARY_DIR) + "/bin/");
  platform::set_app_host(&host);
  {
    CQuenvarApp application(&host);
    application.user_data_setup = nullptr;
    ui_qt::MainWindow window(&application, &host);
    host.attach(&application, &window);
    application.InitApplication();
    BoxCloser closer(&out.box);
    if (application.InitInstance({"-L:" + file}, &window) && out.box.empty()) {
      // The drawing is in the job now: shown by the paint after its view has drawn it, which
      // may have come already.
      auto* cam = window.active_cam();
      if (!cam || !view_done(cam)) spy.done = -1;
      while (spy.done < 0 && out.box.empty() && seconds_since(spy.t0) < kLongestStart)
        QCoreApplication::processEvents();
      out.window = spy.window;
      out.drawing = spy.done;
      const auto t0 = Clock::now();
      constexpr int kPasses = 10;
      for (int i = 0; i < kPasses; ++i) window.idle_pass();
      out.idle = seconds_since(t0) / kPasses;
    }
    application.ExitInstance();
    host.attach(nullptr, nullptr);
  }
  platform::set_app_host(nullptr);
  return out;
}

// The bare frame shown until its child's first paint.
double bare_window() {
  fresh_heap();
  FirstPaints spy;
  {
    QMainWindow window;
    auto* mdi = new QMdiArea(&window);
    window.setCentralWidget(mdi);
    QMdiSubWindow* sub = mdi->addSubWindow(new QWidget);
    window.show();
    sub->resize(mdi->size() * 3 / 4);  // as the program sizes its CAM window
    sub->show();
    while (spy.window < 0 && seconds_since(spy.t0) < kLongestStart) QCoreApplication::processEvents();
  }
  return spy.window;
}

// The plate into a job document.
double document_import(const std::string& file) {
  fresh_heap();
  const auto t0 = Clock::now();
  platform::HeadlessHost host(job_root());
  CQuenvarDoc doc(&host);
  return doc.ImportDxf(file) ? seconds_since(t0) : -1;
}

// A drawing through the reader into an entity store, polylines split into their segments as
// the document has them.
double reader_import(const std::string& file) {
  fresh_heap();
  const auto t0 = Clock::now();
  LAYER_REC* layers[LAYER_TABLE_CAPACITY] = {};
  int layer_count = 0;
  DML_LIST* items = nullptr;
  ENTITY_STORE store{};
  es_init(&store);
  es_register_curves(&store);
  es_register_points(&store);
  const bool ok = dxf_import_file(file.c_str(), &items, nullptr, layers, &layer_count, nullptr, 15) &&
                  dxf_import_to_store(&store, items, 1, 15);
  const double t = seconds_since(t0);
  import_list_free(items);
  es_free(&store);
  layer_free_all(layers, layer_count);
  return ok ? t : -1;
}

// Why a repetition cannot be timed, or null. (A window that never painted would time the
// wait instead of a start.)
const char* failure(const Start& p, double window, double import) {
  static std::string why;
  if (!p.box.empty()) return (why = "a message box came up: " + p.box).c_str();
  if (p.drawing < 0) return "the program's CAM window did not show the drawing";
  if (window < 0 || import < 0) return "the floor did not paint or import";
  return nullptr;
}

// Qt's one-time set-up (fonts, styles, the platform) outside the measurement.
void warm_up() {
  qt_test_app();
  static const bool done = [] {
    program_start(kSample);
    bare_window();
    return true;
  }();
  (void)done;
}

void BM_StartupToFirstPaint(benchmark::State& state) {
  warm_up();
  bench_ratio::Ratios ratios;
  for (auto _ : state) {
    const Start p = program_start(kSample);
    state.PauseTiming();
    const double window = bare_window(), import = document_import(kSample);
    state.ResumeTiming();
    if (const char* why = failure(p, window, import)) {
      state.SkipWithError(why);
      return;
    }
    ratios.add(p.drawing, window + import);
  }
  ratios.report(state);
}
BENCHMARK(BM_StartupToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_StartupLargeDrawing(benchmark::State& state) {
  warm_up();
  const bench_dxf::LargeDrawing& d = bench_dxf::large_drawing(state.range(0) != 0);
  bench_ratio::Ratios window_ratios, ratios;
  double window_s = 0, idle_s = 0;
  for (auto _ : state) {
    const Start p = program_start(d.path);
    state.PauseTiming();
    const double window = bare_window(), import = reader_import(d.path);
    state.ResumeTiming();
    if (const char* why = failure(p, window, import)) {
      state.SkipWithError(why);
      return;
    }
    window_ratios.add(p.window, window);
    ratios.add(p.drawing, window + import);
    window_s += p.window;
    idle_s += p.idle;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["window_ms"] = window_s / n * 1e3;
  window_ratios.report(state, "window_ratio", nullptr);
  ratios.report(state);
  state.counters["idle_ms"] = idle_s / n * 1e3;
  state.counters["file_MB"] = static_cast<double>(d.bytes) / 1e6;
  state.counters["entities"] = d.entities;
}
BENCHMARK(BM_StartupLargeDrawing)->ArgName("r2000")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
