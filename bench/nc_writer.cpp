// NC writer throughput: the program of one tool path of 1,000,000 motions (lines and arcs
// mixed) written to a temporary file through the shipped inch post-processor file.
//
// BM_WriteNcAgainstFloor runs the writer and an integer floor side by side in each
// iteration: the floor writes the same motion words (G, X, Y, Z, I, J, F with modal
// suppression, blanks after words) from coordinates rounded to integers of the resolution,
// through the same atomic file, and does nothing else. It reports both times and their
// ratio (the median of the iterations', with their spread), so the figure does not depend on
// the machine's load.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/bench_ratio.h"
#include "machining/nc_writer.h"
#include "platform/atomic_file.h"

namespace {

struct BenchArc {
  NC_ARC_GEOM geo;
};

BenchArc g_ccw{{{0, 0, 1}, 3.141592653589793}};
BenchArc g_cw{{{0, 0, -1}, 3.141592653589793}};

int bench_arc_geometry(const CURVE3* curve, NC_ARC_GEOM* out) {
  *out = reinterpret_cast<const BenchArc*>(curve)->geo;
  return 1;
}

constexpr int kMotions = 1000000;

// Rows of short lines, every third motion a half circle to the next point.
TP_PATH* make_path(int motions) {
  TP_DATA tp;
  tp_data_init(&tp);
  std::snprintf(tp.Name, sizeof tp.Name, "Bench pocket");
  tp.rapid_depth = 0.5;
  tp.final_depth = -0.125;
  tp.linear_rate = 25;
  tp.plunge_rate = 8;
  tp.speed = 6000;
  TP_CONTEXT ctx;
  tp_context_init(&tp, &ctx);
  DML_LIST* lists = tp_lists_new();
  DML_LIST* list = tp_list_new();
  tp_list_append(lists, list);
  PT2 start{0, 0};
  tp_begin_operation(list, &start, &ctx);
  tp_rapid_plunge(list, &ctx);
  PT3 cur{0, 0, -0.125};
  for (int i = 0; i < motions; ++i) {
    PT3 next{std::fmod(i * 0.01371, 9.5), std::fmod(i * 0.00293, 7.25), -0.125 - (i % 7) * 0.001};
    if (i % 3 == 2) {
      auto* d = static_cast<TPE_ARC_DATA*>(geo_malloc(sizeof(TPE_ARC_DATA)));
      next.z = cur.z;
      PT3 c{(cur.x + next.x) / 2, (cur.y + next.y) / 2, cur.z};
      BenchArc* g = (i & 1) ? &g_ccw : &g_cw;
      *d = TPE_ARC_DATA{c, next, pt3_dist(&c, &next), 0, reinterpret_cast<CURVE3*>(g)};
      tp_list_append(list, tpe_new(TPE_ARC, d));
    } else {
      tp_list_append(list, tpe_new_linear3(&next, &ctx));
    }
    cur = next;
  }
  tp_add_retract(list, &ctx);
  return tp_path_new(tp_data_copy(&tp), lists, 0xffff);
}

void free_path(TP_PATH* path) {
  for (DML_NODE* ln = dml_first(path->lists); ln; ln = ln->next)
    for (DML_NODE* en = dml_first(static_cast<DML_LIST*>(ln->record)); en; en = en->next) {
      auto* e = static_cast<TP_ENTITY*>(en->record);
      if (e->etype == TPE_ARC) static_cast<TPE_ARC_DATA*>(e->data)->curve = nullptr;
    }
  tp_path_free(path);
}

// --- the integer floor ---------------------------------------------------------------------

// Scaled integer of a coordinate at 4 decimals.
long long scaled4(double v) { return std::llround(v * 1e4); }

// Letter, the scaled value with a point before its last 4 digits, trailing zeros dropped.
void put_scaled(std::string* out, char letter, long long n) {
  char buf[32];
  char* p = buf;
  *p++ = letter;
  if (n < 0) {
    *p++ = '-';
    n = -n;
  }
  p = std::to_chars(p, buf + sizeof buf, n / 10000).ptr;
  int frac = static_cast<int>(n % 10000);
  if (frac) {
    *p++ = '.';
    int digits = 4;
    while (frac % 10 == 0) {
      frac /= 10;
      --digits;
    }
    for (int i = digits - 1; i >= 0; --i) {
      p[i] = static_cast<char>('0' + frac % 10);
      frac /= 10;
    }
    p += digits;
  }
  *p++ = ' ';
  out->append(buf, static_cast<size_t>(p - buf));
}

struct Floor {
  long long last[3] = {-1LL << 62, -1LL << 62, -1LL << 62};
  int g = -1;
  long long f = -1;
  std::string out;

  void axes(const PT3& p, bool* any) {
    const long long v[3] = {scaled4(p.x), scaled4(p.y), scaled4(p.z)};
    const char letters[3] = {'X', 'Y', 'Z'};
    for (int k = 0; k < 3; ++k)
      if (v[k] != last[k]) {
        put_scaled(&out, letters[k], v[k]);
        last[k] = v[k];
        *any = true;
      }
  }
  void word_g(int code) {
    if (code == g) return;
    out += code == 1 ? "G1 " : code == 2 ? "G2 " : "G3 ";
    g = code;
  }
  void word_f(double feed) {
    const long long n = std::llround(feed * 10);
    if (n == f) return;
    char buf[32];
    buf[0] = 'F';
    char* p = std::to_chars(buf + 1, buf + sizeof buf, n / 10).ptr;
    *p++ = '.';
    *p++ = static_cast<char>('0' + n % 10);
    *p++ = ' ';
    out.append(buf, static_cast<size_t>(p - buf));
    f = n;
  }
};

// Writes the motion words of every line and arc of the path to file, or to *text when file
// is null; 1 when the file was committed.
int write_floor(const TP_PATH* path, platform::AtomicFile* file, std::string* text) {
  Floor fl;
  if (text) fl.out.swap(*text);  // reuse the caller's buffer, as the writer does
  fl.out.clear();
  fl.out.reserve((size_t{1} << 20) + 4096);
  const double feed = path->op->data.linear_rate;
  for (DML_NODE* ln = dml_first(path->lists); ln; ln = ln->next) {
    for (DML_NODE* en = dml_first(static_cast<DML_LIST*>(ln->record)); en; en = en->next) {
      const auto* e = static_cast<const TP_ENTITY*>(en->record);
      const size_t mark = fl.out.size();
      bool any = false;
      if (e->etype == TPE_LINEAR) {
        const int g = fl.g;
        fl.word_g(1);
        fl.axes(*static_cast<const PT3*>(e->data), &any);
        if (!any) {
          fl.out.resize(mark);
          fl.g = g;
          continue;
        }
        fl.word_f(feed);
      } else if (e->etype == TPE_ARC) {
        const auto* a = static_cast<const TPE_ARC_DATA*>(e->data);
        const auto* g = reinterpret_cast<const BenchArc*>(a->curve);
        const long long sx = fl.last[0], sy = fl.last[1];
        fl.word_g(g->geo.normal.z > 0 ? 3 : 2);
        fl.axes(a->end, &any);
        put_scaled(&fl.out, 'I', scaled4(a->centre.x) - sx);
        put_scaled(&fl.out, 'J', scaled4(a->centre.y) - sy);
        fl.word_f(feed);
      } else {
        continue;
      }
      fl.out += '\n';
      if (file && fl.out.size() >= (size_t{1} << 20)) {
        file->write(fl.out);
        fl.out.clear();
      }
    }
  }
  if (!file) {
    text->swap(fl.out);
    return 1;
  }
  file->write(fl.out);
  return file->commit() ? 1 : 0;
}

int write_floor_file(const TP_PATH* path, const char* file_name) {
  platform::AtomicFile file;
  return file.open(file_name) ? write_floor(path, &file, nullptr) : 0;
}

struct BenchJob {
  TP_PATH* path;
  DML_LIST* paths;
  TOOL_REC tool{1, 1, 0.25, 2, TOOL_HSS, "1/4 flat end mill"};
  MATERIAL_REC mat{"Aluminium", 0.002, 600, 250};
  StockDim stock{0, 0, 0, 10, 8, 1};
  std::string post, nc, floor_nc;
  NC_POST_PARAMS p{};

  BenchJob() : path(make_path(kMotions)), paths(dml_create()) {
    dml_append(paths, path);
    post = (std::filesystem::path(__FILE__).parent_path().parent_path() /
            "data/Posts/RS274_INCH.PST")
               .string();
    const auto tmp = std::filesystem::temp_directory_path();
    const std::string pid = std::to_string(::getpid());
    nc = (tmp / ("bench_nc_" + pid + ".nc")).string();
    floor_nc = (tmp / ("bench_nc_floor_" + pid + ".nc")).string();
    p.nc_file = nc.c_str();
    p.post_file = post.c_str();
    p.tools = &tool;
    p.tool_count = 1;
    p.material = &mat;
    p.stock = &stock;
    p.arc_geometry = bench_arc_geometry;
  }
  ~BenchJob() {
    std::filesystem::remove(nc);
    std::filesystem::remove(floor_nc);
    dml_free(paths);
    free_path(path);
  }
  BenchJob(const BenchJob&) = delete;
  BenchJob& operator=(const BenchJob&) = delete;
};

void BM_WriteNc(benchmark::State& state) {
  BenchJob job;
  int64_t bytes = 0;
  for (auto _ : state) {
    if (int rc = post_write_nc(job.paths, &job.p); rc != NC_DONE) {
      state.SkipWithError(("post_write_nc failed: " + std::to_string(rc)).c_str());
      break;
    }
    bytes += static_cast<int64_t>(std::filesystem::file_size(job.nc));
  }
  state.counters["motions/s"] =
      benchmark::Counter(static_cast<double>(kMotions), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
}

// The writer's time per iteration is the benchmark's time; the floor's is a counter.
void BM_WriteNcAgainstFloor(benchmark::State& state) {
  BenchJob job;
  // Both replace a file of the same size in every iteration (removing the old one costs).
  if (post_write_nc(job.paths, &job.p) != NC_DONE || !write_floor_file(job.path, job.floor_nc.c_str())) {
    state.SkipWithError("cannot write the first files");
    return;
  }
  using Clock = std::chrono::steady_clock;
  double writer_s = 0, floor_s = 0;
  bench_ratio::Ratios ratios;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (int rc = post_write_nc(job.paths, &job.p); rc != NC_DONE) {
      state.SkipWithError(("post_write_nc failed: " + std::to_string(rc)).c_str());
      break;
    }
    const auto t1 = Clock::now();
    if (!write_floor_file(job.path, job.floor_nc.c_str())) {
      state.SkipWithError("the floor could not write its file");
      break;
    }
    const auto t2 = Clock::now();
    const double w = std::chrono::duration<double>(t1 - t0).count(), f = std::chrono::duration<double>(t2 - t1).count();
    writer_s += w;
    floor_s += f;
    ratios.add(w, f);
    state.SetIterationTime(w);
  }
  const double n = static_cast<double>(state.iterations());
  if (n > 0) {
    state.counters["writer_ms"] = writer_s / n * 1e3;
    state.counters["floor_ms"] = floor_s / n * 1e3;
    ratios.report(state, "ratio", nullptr);
    // Both write about the same text: the writer adds the blocks and the header.
    state.counters["writer_MB"] = static_cast<double>(std::filesystem::file_size(job.nc)) / 1e6;
    state.counters["floor_MB"] = static_cast<double>(std::filesystem::file_size(job.floor_nc)) / 1e6;
  }
}

// The same in memory: the writer's text and the floor's, without the file and its sync.
void BM_FormatNcAgainstFloor(benchmark::State& state) {
  BenchJob job;
  POST_DEF def;
  post_def_init(&def);
  if (post_read_file(job.post.c_str(), &def) != 1) {
    state.SkipWithError("post file unreadable");
    return;
  }
  std::string text, floor_text;
  // Both buffers grown once, so that no iteration measures their first growth.
  post_write_nc_text(job.paths, &def, &job.p, &text);
  write_floor(job.path, nullptr, &floor_text);
  using Clock = std::chrono::steady_clock;
  double writer_s = 0, floor_s = 0;
  bench_ratio::Ratios ratios;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (int rc = post_write_nc_text(job.paths, &def, &job.p, &text); rc != NC_DONE) {
      state.SkipWithError(("post_write_nc_text failed: " + std::to_string(rc)).c_str());
      break;
    }
    const auto t1 = Clock::now();
    write_floor(job.path, nullptr, &floor_text);
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(text.data());
    benchmark::DoNotOptimize(floor_text.data());
    const double w = std::chrono::duration<double>(t1 - t0).count(), f = std::chrono::duration<double>(t2 - t1).count();
    writer_s += w;
    floor_s += f;
    ratios.add(w, f);
    state.SetIterationTime(w);
  }
  post_def_free(&def);
  const double n = static_cast<double>(state.iterations());
  if (n > 0) {
    state.counters["writer_ms"] = writer_s / n * 1e3;
    state.counters["floor_ms"] = floor_s / n * 1e3;
    ratios.report(state, "ratio", nullptr);
  }
}

BENCHMARK(BM_WriteNc)->Unit(benchmark::kMillisecond)->UseRealTime();
// Three iterations, so that the ratio comes with a spread.
BENCHMARK(BM_WriteNcAgainstFloor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_FormatNcAgainstFloor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
