// Session files: a job of one tool path of 1,000,000 motions (a large pocket path: 50 levels
// of lines with an arc every tenth motion) written to a temporary file and read back into
// a store.
//
// Each iteration also runs a floor over the same file: one write of as many bytes with an
// fsync (writing); for reading, one read of the whole file and the building of the same job
// in memory, since reading builds a million heap records. The benchmarks report the times
// and the ratio (the median of the iterations', with their spread), so the figures do not
// depend on the machine's load; reading also the ratio to the bare read alone
// (ratio_bare_read) and its peak memory against the memory of the job it built.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_memory.h"
#include "bench/bench_ratio.h"
#include "document/bstream.h"
#include "document/entity_kinds.h"
#include "document/entity_store.h"
#include "document/session_records.h"
#include "geometry/curve3.h"
#include "machining/tp_entity.h"

namespace {

constexpr int kMotions = 1000000;
constexpr int kLevels = 50;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

TP_PATH* pocket_path() {
  TP_DATA tp;
  tp_data_init(&tp);
  std::snprintf(tp.Name, sizeof tp.Name, "Pocket");
  tp.tp_type = OP_POCKET;
  tp.rapid_depth = 0.5;
  tp.linear_rate = 25;
  tp.plunge_rate = 8;
  tp.speed = 6000;
  TP_CONTEXT ctx;
  tp_context_init(&tp, &ctx);
  DML_LIST* lists = tp_lists_new();
  const int per_level = kMotions / kLevels;
  for (int level = 0; level < kLevels; ++level) {
    DML_LIST* list = tp_list_new();
    tp_list_append(lists, list);
    const double z = -0.01 * (level + 1);
    ctx.depth = z;
    const PT2 start{0, 0};
    if (level == 0) tp_begin_operation(list, &start, &ctx);
    tp_rapid_plunge(list, &ctx);
    for (int i = 0; i < per_level; ++i) {
      const PT3 to{std::fmod(i * 0.01371, 9.5), std::fmod(i * 0.00293, 7.25), z};
      if (i % 10 == 9) {
        const PT3 from = ctx.cur_pos;
        const PT3 bulge{-(to.y - from.y) * 0.2, (to.x - from.x) * 0.2, 0};
        if (CURVE3* arc = cv3_new_arc_bulge(&from, &to, &bulge)) {
          tp_add_arc(arc, list, &ctx);
          cv3_free(arc);
          continue;
        }
      }
      tp_add_linear3d(&to, list, &ctx);
    }
    tp_add_retract(list, &ctx);
  }
  return tp_path_new(tp_data_copy(&tp), lists, -1);
}

void init_store(ENTITY_STORE* store) {
  es_init(store);
  es_register_curves(store);
  es_register_toolpaths(store);
  es_register_points(store);
}

// The bench's job and its files.
struct Job {
  ENTITY_STORE store{};
  std::string file, floor_file;
  Job() {
    init_store(&store);
    ENTITY* e = ent_new(ENT_TOOLPATH, pocket_path());
    es_add(&store, e);
    const auto tmp = std::filesystem::temp_directory_path();
    const std::string pid = std::to_string(::getpid());
    file = (tmp / ("bench_session_" + pid + ".qzs")).string();
    floor_file = (tmp / ("bench_session_floor_" + pid + ".qzs")).string();
  }
  ~Job() {
    es_free(&store);
    std::filesystem::remove(file);
    std::filesystem::remove(floor_file);
  }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  bool write() {
    BSTREAM s{};
    if (!bstream_open_write(&s, file.c_str())) return false;
    if (!session_write_database(&s, &store)) {
      bstream_abandon_write(&s);
      return false;
    }
    return bstream_close_write(&s) == 1;
  }
};

// A copy of the path made with the allocations the reader makes (payload, entity, list
// node): what building the job costs however its bytes are got.
TP_PATH* build_copy(const TP_PATH* path) {
  DML_LIST* lists = tp_lists_new();
  for (DML_NODE* l = dml_first(path->lists); l; l = dml_next(l)) {
    DML_LIST* list = tp_list_new();
    for (DML_NODE* n = dml_first(static_cast<const DML_LIST*>(dml_record(l))); n; n = dml_next(n)) {
      const auto* e = static_cast<const TP_ENTITY*>(dml_record(n));
      size_t size = sizeof(PT3);
      if (e->etype == TPE_ARC) size = sizeof(TPE_ARC_DATA);
      if (e->etype == TPE_START) size = sizeof(TPE_START_DATA);
      if (e->etype == TPE_AUXILLARY) size = sizeof(TPE_AUX_DATA);
      if (tpe_stored_size(e->etype) == 4) size = sizeof(int);
      void* d = geo_malloc(size);
      std::memcpy(d, e->data, size);
      if (e->etype == TPE_ARC) {
        auto* a = static_cast<TPE_ARC_DATA*>(d);
        a->curve = cv3_dup(a->curve);
      }
      tp_list_append(list, tpe_new(e->etype, d));
    }
    tp_list_append(lists, list);
  }
  return tp_path_new(tp_data_copy(&path->op->data), lists, path->visible_mask);
}

// One write of the bytes with an fsync, to a file of its own.
bool floor_write(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                  ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

// One read of the whole file into a buffer sized beforehand.
bool floor_read(const std::string& path, std::vector<char>* buffer) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t n = ::read(fd, buffer->data(), buffer->size());
  ::close(fd);
  return n == static_cast<ssize_t>(buffer->size());
}

// The session writer's time per iteration is the benchmark's time; the floor's is a counter.
void BM_WriteSessionAgainstFloor(benchmark::State& state) {
  Job job;
  if (!job.write()) {
    state.SkipWithError("cannot write the session");
    return;
  }
  const std::string bytes(std::filesystem::file_size(job.file), 'q');
  double writer_s = 0, floor_s = 0;
  bench_ratio::Ratios ratios;
  for (auto _ : state) {
    auto t0 = Clock::now();
    if (!job.write()) {
      state.SkipWithError("cannot write the session");
      break;
    }
    const double w = seconds_since(t0);
    t0 = Clock::now();
    if (!floor_write(job.floor_file, bytes)) {
      state.SkipWithError("the floor could not write its file");
      break;
    }
    const double f = seconds_since(t0);
    floor_s += f;
    writer_s += w;
    ratios.add(w, f);
    state.SetIterationTime(w);
  }
  const double n = static_cast<double>(state.iterations());
  if (n > 0) {
    state.counters["writer_ms"] = writer_s / n * 1e3;
    state.counters["floor_ms"] = floor_s / n * 1e3;
    ratios.report(state, "ratio", nullptr);
    state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
  }
}
BENCHMARK(BM_WriteSessionAgainstFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Reading into a fresh store, against the floor of one read of the file, and against that
// floor plus building the same job in memory (build_copy); the peak memory of the read
// beyond what was held before it, against the memory the job it built holds.
void BM_ReadSessionAgainstFloor(benchmark::State& state) {
  Job job;
  if (!job.write()) {
    state.SkipWithError("cannot write the session");
    return;
  }
  const auto* original = static_cast<const TP_PATH*>(es_next(&job.store, 0, ES_CLASS_TOOLPATHS, ES_ANY)->data);
  std::vector<char> buffer(std::filesystem::file_size(job.file));
  double reader_s = 0, floor_s = 0, build_s = 0, peak_ratio = 0;
  bench_ratio::Ratios to_read_and_build, to_bare_read;
  for (auto _ : state) {
    state.PauseTiming();
    malloc_trim(0);
    const double before = benchmem::rss_now();
    benchmem::reset_peak();
    state.ResumeTiming();
    auto t0 = Clock::now();
    ENTITY_STORE store{};
    init_store(&store);
    BSTREAM s{};
    const bool ok = bstream_open_read(&s, job.file.c_str()) && session_read_database(&s, &store);
    bstream_close_read(&s);
    const double r = seconds_since(t0);
    state.PauseTiming();
    const double held = benchmem::rss_now() - before, peak = benchmem::peak_rss() - before;
    if (!ok || es_count(&store) != 1) {
      state.SkipWithError("cannot read the session");
      es_free(&store);
      break;
    }
    peak_ratio = std::max(peak_ratio, held > 0 ? peak / held : 0);
    es_free(&store);
    malloc_trim(0);
    t0 = Clock::now();
    if (!floor_read(job.file, &buffer)) {
      state.SkipWithError("the floor could not read the file");
      break;
    }
    const double f = seconds_since(t0);
    t0 = Clock::now();
    TP_PATH* copy = build_copy(original);
    const double b = seconds_since(t0);
    tp_path_free(copy);
    floor_s += f;
    build_s += b;
    reader_s += r;
    to_read_and_build.add(r, f + b);
    to_bare_read.add(r, f);
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  if (n > 0) {
    state.counters["reader_ms"] = reader_s / n * 1e3;
    state.counters["floor_ms"] = floor_s / n * 1e3;
    state.counters["build_ms"] = build_s / n * 1e3;
    to_read_and_build.report(state, "ratio", nullptr);
    to_bare_read.report(state, "ratio_bare_read", nullptr);
    state.counters["peak_per_job"] = peak_ratio;
  }
}
BENCHMARK(BM_ReadSessionAgainstFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
