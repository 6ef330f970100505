// The CAM view: redraw, interruptible redraw and picking, each against a floor measured in
// the same run.
//
// Redraw: a full redraw of the plate with a 10-level spiral Pocket path, and of a synthetic
// tool path of one million motions, into a 1920 x 1080 back buffer; the floor draws the
// same polylines (recorded from the view once) with QPainter into the same image. Counters
// floor_ms and ratio (goal: at most 1.5).
// Interruptible redraw: a rotation's redraw (polling the input probe) against the same
// redraw without polling (ratio, goal at most 1.25); and the time from a key event posted
// (from another thread, as the window system would) during a long rotation redraw to the
// redraw having stopped: worst of several, stop_worst_ms (goal under 20 ms).
// A click's partial redraw on a large job against its full redraw (ratio, goal at most 0.25).
// Picking and window selection on 10,000 and 100,000 curves: times and their growth
// (growth counters, goal at most 12 for ten times the curves).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "document/dxf_import.h"
#include "document/entity_kinds.h"
#include "document/quenvar_doc.h"
#include "geometry/profile.h"
#include "machining/pocket.h"
#include "machining/tp_convert.h"
#include "machining/tp_entity.h"
#include "platform/headless_host.h"
#include "tests/qt_test_app.h"
#include "platform/qt/qt_canvas.h"
#include "platform/qt/qt_input_probe.h"
#include "resources/ids.h"
#include "ui/view/quenvar_view.h"

namespace {

using Clock = std::chrono::steady_clock;

// Times are the thread's processor time (the machine is shared); the stop latency below is
// wall time, which is what the user waits.
struct CpuClock {
  using time_point = double;
  static double now() {
    rusage use{};
    getrusage(RUSAGE_THREAD, &use);
    const auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    return sec(use.ru_utime) + sec(use.ru_stime);
  }
};

double seconds_since(double t0) { return CpuClock::now() - t0; }

// A profile in a scratch folder for a document on the headless host.
struct ScratchFolder {
  std::string root;
  ScratchFolder() {
    root = (std::filesystem::temp_directory_path() / ("mc_bench_view_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(root + "/data");
    std::ofstream(root + "/data/Dorv.ini") << "[Settings]\nVersion=200\n";
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

// A 1920 x 1080 back buffer.
struct ImageSurface : platform::Surface {
  ImageSurface() : image(1920, 1080, QImage::Format_RGB32), canvas(&image) { image.fill(Qt::white); }
  platform::Size client_size() const override { return {image.width(), image.height()}; }
  platform::Canvas* acquire_canvas() override { return &canvas; }
  void release_canvas(platform::Canvas*) override { canvas.finish(); }
  void set_paint_handler(platform::PaintHandler) override {}
  void invalidate(const platform::Rect*) override {}
  void repaint_now() override {}
  void set_capture(bool) override {}
  bool has_capture() const override { return false; }
  void set_cursor(platform::Cursor) override {}
  QImage image;
  platform::ImageCanvas canvas;
};

// Records the polylines drawn, with their colours, for the floor.
struct PolylineRecorder : platform::Canvas {
  struct Line {
    int colour;
    std::vector<QPoint> pts;
  };
  std::vector<Line> lines;
  platform::Pen pen{0, platform::PenStyle::solid};
  platform::Size size() const override { return {1920, 1080}; }
  platform::Pen select_pen(platform::Pen p) override { return std::exchange(pen, p); }
  int select_brush(int) override { return platform::NO_BRUSH; }
  int set_background(int) override { return 15; }
  bool set_xor(bool) override { return false; }
  void move_to(int, int) override {}
  void line_to(int, int) override {}
  void polyline(const platform::Point* p, int n) override {
    Line l{pen.color, {}};
    for (int i = 0; i < n; ++i) l.pts.emplace_back(p[i].x, p[i].y);
    lines.push_back(std::move(l));
  }
  void ellipse(const platform::Rect&) override {}
  void rectangle(const platform::Rect&) override {}
  void fill_rect(const platform::Rect&, int) override {}
  void text(int, int, std::string_view) override {}
};

struct Job {
  ScratchFolder folder;
  platform::HeadlessHost host{folder.root};
  std::unique_ptr<CQuenvarDoc> doc;
  ImageSurface surface;
  std::unique_ptr<CQuenvarView> view;

  Job() {
    qt_test_app();
    doc = std::make_unique<CQuenvarDoc>(&host);
  }
  void open(platform::InputProbe* probe = nullptr) {
    es_update_extents(&doc->m_Store, ES_ANY);
    view = std::make_unique<CQuenvarView>(doc.get(), &surface, probe, nullptr);
    view->OnInitialUpdate();
  }
  void redraw() {
    platform::Canvas* dc = surface.acquire_canvas();
    view->OnDraw(dc, false);
    surface.release_canvas(dc);
  }
};

void add_path(CQuenvarDoc& doc, DML_LIST* lists) {
  TP_DATA tp;
  tp_data_init(&tp);
  ENTITY* e = ent_new(ENT_TOOLPATH, tp_path_new(tp_data_copy(&tp), lists, 0x7ffe));
  e->flags = ENT_VISIBLE;
  e->color = 12;
  es_add(&doc.m_Store, e);
}

void import_plate(CQuenvarDoc& doc) {
  DML_LIST* items = nullptr;
  const std::string path = std::string(MC_BENCH_DATA) + "/regions/plate.dxf";
  if (dxf_import_file(path.c_str(), &items, doc.m_DxfImportTable, doc.m_Layers.data(), &doc.m_LayerCount,
                      nullptr, 15, nullptr, 1)) {
    dxf_import_to_store(&doc.m_Store, items, 1, 15);
    import_list_free(items);
  }
}

// The plate's spiral pocket in 10 levels.
void add_plate_pocket(CQuenvarDoc& doc) {
  DML_LIST* curves = dml_create();
  for (DML_NODE* n = doc.m_Store.list->first; n; n = n->next) {
    auto* e = static_cast<ENTITY*>(n->record);
    if (e->kind == ENT_CURVE) dml_append(curves, e->data);
  }
  DML_LIST* regions = tp_pocket_regions(curves, TP_CHAIN_TOL_MM);
  dml_free(curves);
  TP_DATA tp;
  tp_data_init(&tp);
  tp.tp_type = OP_POCKET;
  tp.tp_flavor = POCKET_SPIRAL;
  tp.tool_id = 1;
  tp.tool_rad = 3;
  tp.xy_stepsize = 2.4;
  tp.initial_depth = 0;
  tp.final_depth = -10;
  tp.z_stepsize = 1;
  tp.rapid_depth = 5;
  tp.linear_rate = 500;
  tp.plunge_rate = 200;
  tp.speed = 6000;
  DML_LIST* lists = tp_lists_new();
  gen_pocket_toolpath(regions, &tp, lists);
  dml_free_with(regions, reg_free_rec);
  add_path(doc, lists);
}

// n short feed motions, row after row back and forth over the box (1000 to a row).
void add_synthetic_path(CQuenvarDoc& doc, int n, double w, double h) {
  TP_DATA tp;
  tp_data_init(&tp);
  TP_CONTEXT ctx;
  tp_context_init(&tp, &ctx);
  DML_LIST* list = tp_list_new();
  const PT3 start{0, 0, 0};
  tp_list_append(list, tpe_new_start(&start, &ctx));
  const int per_row = 1000, rows = std::max(n / per_row, 1);
  for (int i = 1; i <= n; ++i) {
    const int row = i / per_row, col = i % per_row;
    const double x = (row % 2 ? per_row - 1 - col : col) * w / (per_row - 1);
    const PT3 p{x, h * row / rows, 0};
    tp_list_append(list, tpe_new_linear3(&p, &ctx));
  }
  DML_LIST* lists = tp_lists_new();
  tp_list_append(lists, list);
  add_path(doc, lists);
}

// n short lines at random over (0, 0)-(w, 0.6 w), each reaching up to d further on either axis.
std::vector<ENTITY*> add_short_lines(CQuenvarDoc& doc, int n, double w, double d, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, w), v(-d, d);
  std::vector<ENTITY*> lines;
  for (int i = 0; i < n; ++i) {
    const PT3 a{u(rng), u(rng) * 0.6, 0};
    const PT3 b{a.x + v(rng), a.y + v(rng), 0};
    ENTITY* e = ent_new(ENT_CURVE, cv3_new_line(&a, &b));
    e->flags = ENT_VISIBLE | ENT_PLANE_XY;
    es_add(&doc.m_Store, e);
    lines.push_back(e);
  }
  return lines;
}

// The floor: the view's polylines drawn with QPainter into the same image, best of two.
double floor_seconds(Job& job) {
  PolylineRecorder rec;
  job.view->OnDraw(&rec, false);
  double best = 1e30;
  for (int k = 0; k < 2; ++k) {
    const auto t0 = CpuClock::now();
    QPainter p(&job.surface.image);
    p.fillRect(job.surface.image.rect(), Qt::white);
    int colour = -1;
    for (const PolylineRecorder::Line& l : rec.lines) {
      if (l.colour != colour) {
        colour = l.colour;
        QPen pen(platform::qt_palette_color(colour), 0);
        pen.setCosmetic(true);
        p.setPen(pen);
      }
      p.drawPolyline(l.pts.data(), static_cast<int>(l.pts.size()));
    }
    p.end();
    best = std::min(best, seconds_since(t0));
  }
  return best;
}

void run_redraw(benchmark::State& state, Job& job) {
  double total = 0;
  long n = 0;
  for (auto _ : state) {
    const auto t0 = CpuClock::now();
    job.redraw();
    total += seconds_since(t0);
    ++n;
  }
  const double floor = floor_seconds(job);
  state.counters["floor_ms"] = floor * 1e3;
  state.counters["ratio"] = total / n / floor;
}

void BM_RedrawPlatePocket(benchmark::State& state) {
  Job job;
  import_plate(*job.doc);
  add_plate_pocket(*job.doc);
  job.open();
  run_redraw(state, job);
}
BENCHMARK(BM_RedrawPlatePocket)->Unit(benchmark::kMillisecond);

void BM_RedrawMillionMotions(benchmark::State& state) {
  Job job;
  add_synthetic_path(*job.doc, 1000000, 300, 200);
  job.open();
  run_redraw(state, job);
}
BENCHMARK(BM_RedrawMillionMotions)->Unit(benchmark::kMillisecond)->Iterations(3);

// A rotation's redraw with the real probe, against Set View's (no polling) in the same run.
void BM_RotationRedrawPolling(benchmark::State& state) {
  Job job;
  import_plate(*job.doc);
  add_synthetic_path(*job.doc, 1000000, 300, 200);
  platform::QtInputProbe probe;
  job.open(&probe);
  int az = 0;
  auto time_of = [&](unsigned msg) {
    az = (az + 1) % 360;
    const auto t0 = CpuClock::now();
    job.view->on_message(msg, 30, az);
    return seconds_since(t0);
  };
  double polling = 0, plain = 0;
  for (auto _ : state) {
    polling += time_of(WMU_ROTATE);
    plain += time_of(WMU_SET_VIEW);
  }
  state.counters["no_poll_ms"] = plain / static_cast<double>(state.iterations()) * 1e3;
  state.counters["ratio"] = polling / plain;

  // A key posted from outside while a long rotation redraws: the time until it stopped.
  QObject receiver;
  double worst = 0;
  for (int trial = 0; trial < 8; ++trial) {
    std::atomic<bool> posted{false};
    Clock::time_point posted_at;
    auto* key = new QKeyEvent(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    std::thread user([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20 + 7 * trial));
      posted_at = Clock::now();
      posted = true;
      QCoreApplication::postEvent(&receiver, key);
    });
    job.view->on_message(WMU_ROTATE, 30, trial);
    const auto stopped = Clock::now();
    user.join();
    if (posted && job.view->m_PassesLeft > 0)
      worst = std::max(worst, std::chrono::duration<double>(stopped - posted_at).count());
    QCoreApplication::processEvents();  // delivers the held key
  }
  state.counters["stop_worst_ms"] = worst * 1e3;
}
BENCHMARK(BM_RotationRedrawPolling)->Unit(benchmark::kMillisecond)->Iterations(3);

// A click's partial redraw on a large job (100,000 short lines, 1,000 points and a tool path
// of one million motions): a line selected, then deselected, and a point selected, each
// against the full redraw of the same job in the same run (ratio, goal at most 0.25: the
// partial redraw draws only what changed, but walks the whole store to find it).
void BM_PartialRedraw(benchmark::State& state) {
  Job job;
  const std::vector<ENTITY*> lines = add_short_lines(*job.doc, 100000, 300, 1, 11);
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0, 300);
  std::vector<ENTITY*> points;
  for (int i = 0; i < 1000; ++i) {
    const PT3 p{u(rng), u(rng) * 0.6, 0};
    ENTITY* e = ent_new(ENT_POINT, point_marker_new(&p, 1));
    e->flags = ENT_VISIBLE | ENT_PLANE_MASK;
    e->color = 4;
    es_add(&job.doc->m_Store, e);
    points.push_back(e);
  }
  add_synthetic_path(*job.doc, 1000000, 300, 200);
  job.open();
  job.redraw();
  double partial = 0;
  size_t k = 0;
  for (auto _ : state) {
    ENTITY* line = lines[k % lines.size()];
    ENTITY* point = points[k % points.size()];
    ++k;
    const auto t0 = CpuClock::now();
    ent_set_flags(line, ENT_SELECT);
    job.doc->RefreshViews(HINT_CHANGED);
    ent_clear_flags(line, ENT_SELECTED);
    job.doc->RefreshViews(HINT_CHANGED);
    ent_set_flags(point, ENT_SELECT);
    job.doc->RefreshViews(HINT_CHANGED);
    partial += seconds_since(t0);
    point->flags &= ~ENT_SELECTED;  // not timed: its circle stays on the picture
  }
  double full = 1e30;
  for (int i = 0; i < 2; ++i) {
    const auto t0 = CpuClock::now();
    job.redraw();
    full = std::min(full, seconds_since(t0));
  }
  const double each = partial / static_cast<double>(state.iterations()) / 3;
  state.counters["partial_ms"] = each * 1e3;
  state.counters["full_ms"] = full * 1e3;
  state.counters["ratio"] = each / full;
}
BENCHMARK(BM_PartialRedraw)->Unit(benchmark::kMillisecond)->Iterations(50);

// Picking and window selection among n short lines spread over the window.
double g_pick_10k = 0, g_window_10k = 0;

void BM_Picking(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Job job;
  add_short_lines(*job.doc, n, 1000, 2, 7);
  job.open();
  job.redraw();
  double pick = 0, window = 0;
  int k = 0;
  for (auto _ : state) {
    const platform::Point p{100 + (k * 37) % 1700, 100 + (k * 53) % 800};
    ++k;
    ENTITY* hit = nullptr;
    auto t0 = CpuClock::now();
    benchmark::DoNotOptimize(job.view->PickEntity(p, ES_CLASS_CURVES, &hit));
    pick += seconds_since(t0);
    t0 = CpuClock::now();
    benchmark::DoNotOptimize(es_window_select(&job.doc->m_Store, job.view->Viewport().View(), p.x - 50, p.y - 50,
                                              p.x + 50, p.y + 50, ES_CLASS_CURVES, ES_WINDOW_CROSSING));
    window += seconds_since(t0);
  }
  const double iters = static_cast<double>(state.iterations());
  state.counters["pick_ms"] = pick / iters * 1e3;
  state.counters["window_ms"] = window / iters * 1e3;
  if (n == 10000) {
    g_pick_10k = pick / iters;
    g_window_10k = window / iters;
  } else if (g_pick_10k > 0) {
    state.counters["pick_growth"] = pick / iters / g_pick_10k;
    state.counters["window_growth"] = window / iters / g_window_10k;
  }
}
BENCHMARK(BM_Picking)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
