// DXF import speed: an ASCII drawing of about 50 MB (lines, arcs, circles and polylines) is
// generated once into a temporary file in two layouts, R12 (POLYLINE with VERTEX records)
// and R2000 (handles, subclass markers, LWPOLYLINE), then read and converted into curves,
// and imported into an entity store. The drawing has no BLOCKS section and its entities lie
// on 100 layer names, 20 of them in its layer table, one entity in ten in a colour of its
// own: more than the 64 layers the table holds. A third drawing holds 20,000 blocks each
// inserted once and 20,000 insertions of a block it does not hold.
//
// Each repetition is measured against a floor scanner over the same file run beside it
// (split lines, convert codes and numbers): counters floor_ms, ratio (the median of the
// repetitions' time over the floor's), ratio_min and ratio_max (their spread). Also MB/s,
// entities/s and memory: import_peak_per_file and import_peak_per_entity (bytes) are what
// the import held at its peak beyond what the process held before it, items_per_entity the
// bytes the items held once the file was read, store_per_entity what the store holds, and
// line_, arc_ and polyline_entity_bytes the heap bytes of one stored entity of each with its
// curve (allocator headers included).
#include "document/dxf_import.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_memory.h"
#include "document/entity_kinds.h"
#include "document/entity_store.h"
#include "dxf/dxf_curve.h"
#include "dxf/dxf_entity.h"
#include "dxf/dxf_file.h"
#include "geometry/curve3.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct Drawing {
  std::string path;
  long long bytes = 0;
  int entities = 0;
};

void put_real(std::string& s, int code, double v) {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%3d\n%.4f\n", code, v);
  s.append(buf, static_cast<size_t>(n));
}

void put_point(std::string& s, int code, double x, double y, double z) {
  put_real(s, code, x);
  put_real(s, code + 10, y);
  put_real(s, code + 20, z);
}

void put_str(std::string& s, int code, const char* v) {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%3d\n%s\n", code, v);
  s.append(buf, static_cast<size_t>(n));
}

void put_int(std::string& s, int code, int v) {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%3d\n%6d\n", code, v);
  s.append(buf, static_cast<size_t>(n));
}

// A temporary file the drawing is written to a megabyte at a time.
struct Writer {
  Drawing out;
  FILE* fp = nullptr;
  std::string s;

  Writer() {
    char name[] = "/tmp/bench_dxf_import_XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    out.path = name;
    fp = std::fopen(name, "wb");
    if (!fp) std::abort();
    s.reserve(1 << 20);
  }
  void flush_if_full() {
    if (s.size() > (1u << 20) - 4096) flush();
  }
  void flush() {
    std::fwrite(s.data(), 1, s.size(), fp);
    out.bytes += static_cast<long long>(s.size());
    s.clear();
  }
  Drawing done() {
    flush();
    if (std::fclose(fp) != 0) std::abort();
    return out;
  }
};

constexpr int kLayerNames = 100;  // names the entities lie on
constexpr int kTableLayers = 20;  // of them in the layer table

// About 50 MB: 250,000 lines, 100,000 arcs, 100,000 circles, 50,000 polylines of 5
// vertices, at random places (no duplicates); no BLOCKS section. r2000: the same entities
// as a DXF 2000 program writes them.
Drawing make_drawing(bool r2000) {
  Writer w;
  std::string& s = w.s;
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> pos(0.0, 1000.0), rad(0.5, 20.0), ang(0.0, 360.0);
  std::vector<std::string> layers;
  for (int i = 0; i < kLayerNames; ++i) layers.push_back("Layer " + std::to_string(i));
  unsigned handle = 0x100;
  char hbuf[16];
  auto head = [&](const char* type, const char* layer, const char* sub) {
    put_str(s, 0, type);
    if (r2000) {
      std::snprintf(hbuf, sizeof hbuf, "%X", handle++);
      put_str(s, 5, hbuf);
      put_str(s, 330, "1F");
      put_str(s, 100, "AcDbEntity");
    }
    put_str(s, 8, layer);
    if (r2000 && sub) put_str(s, 100, sub);
  };
  put_str(s, 0, "SECTION");
  put_str(s, 2, "HEADER");
  put_str(s, 9, "$ACADVER");
  put_str(s, 1, r2000 ? "AC1015" : "AC1009");
  put_str(s, 9, "$INSUNITS");
  put_int(s, 70, 4);
  put_str(s, 0, "ENDSEC");
  put_str(s, 0, "SECTION");
  put_str(s, 2, "TABLES");
  put_str(s, 0, "TABLE");
  put_str(s, 2, "LAYER");
  put_int(s, 70, kTableLayers);
  for (int i = 0; i < kTableLayers; ++i) {
    put_str(s, 0, "LAYER");
    put_str(s, 2, layers[static_cast<size_t>(i)].c_str());
    put_int(s, 70, 0);
    put_int(s, 62, 1 + i % 8);
    put_str(s, 6, "CONTINUOUS");
  }
  put_str(s, 0, "ENDTAB");
  put_str(s, 0, "ENDSEC");
  put_str(s, 0, "SECTION");
  put_str(s, 2, "ENTITIES");
  for (int i = 0; i < 500000; ++i) {
    const char* layer = layers[static_cast<size_t>(i % kLayerNames)].c_str();
    int kind = i % 10;
    // One entity in ten in a colour of its own, the others by layer.
    const int colour = i % 10 == 3 ? 1 + (i / 10) % 7 : 0;
    auto own_colour = [&] {
      if (colour) put_int(s, 62, colour);
    };
    auto random_point = [&](int code) {
      const double x = pos(rng);
      const double y = pos(rng);
      put_point(s, code, x, y, 0.0);
    };
    if (kind < 5) {
      head("LINE", layer, nullptr);
      own_colour();
      if (r2000) put_str(s, 100, "AcDbLine");
      random_point(10);
      random_point(11);
    } else if (kind < 7) {
      head("ARC", layer, nullptr);
      own_colour();
      if (r2000) put_str(s, 100, "AcDbCircle");
      random_point(10);
      put_real(s, 40, rad(rng));
      if (r2000) put_str(s, 100, "AcDbArc");
      put_real(s, 50, ang(rng));
      put_real(s, 51, ang(rng));
    } else if (kind < 9) {
      head("CIRCLE", layer, "AcDbCircle");
      random_point(10);
      put_real(s, 40, rad(rng));
    } else if (r2000) {
      head("LWPOLYLINE", layer, "AcDbPolyline");
      put_int(s, 90, 5);
      put_int(s, 70, 1);
      double x = pos(rng), y = pos(rng);
      for (int v = 0; v < 5; ++v) {
        put_real(s, 10, x + 3.0 * v);
        put_real(s, 20, y + (v % 2 ? 2.0 : 0.0));
        if (v == 2) put_real(s, 42, 0.5);
      }
    } else {
      put_str(s, 0, "POLYLINE");
      put_str(s, 8, layer);
      put_int(s, 66, 1);
      put_point(s, 10, 0.0, 0.0, 0.0);
      put_int(s, 70, 1);
      double x = pos(rng), y = pos(rng);
      for (int v = 0; v < 5; ++v) {
        put_str(s, 0, "VERTEX");
        put_str(s, 8, layer);
        put_point(s, 10, x + 3.0 * v, y + (v % 2 ? 2.0 : 0.0), 0.0);
        if (v == 2) put_real(s, 42, 0.5);
      }
      put_str(s, 0, "SEQEND");
      put_str(s, 8, layer);
    }
    ++w.out.entities;
    w.flush_if_full();
  }
  put_str(s, 0, "ENDSEC");
  put_str(s, 0, "EOF");
  return w.done();
}

constexpr int kBlocks = 20000;

// 20,000 blocks of one line, each inserted once, and as many insertions of a block that is
// not there.
Drawing make_block_drawing() {
  Writer w;
  std::string& s = w.s;
  char name[32];
  put_str(s, 0, "SECTION");
  put_str(s, 2, "BLOCKS");
  for (int i = 0; i < kBlocks; ++i) {
    std::snprintf(name, sizeof name, "Part %d", i);
    put_str(s, 0, "BLOCK");
    put_str(s, 8, "0");
    put_str(s, 2, name);
    put_int(s, 70, 0);
    put_point(s, 10, 0.0, 0.0, 0.0);
    put_str(s, 0, "LINE");
    put_str(s, 8, "0");
    put_point(s, 10, 0.0, 0.0, 0.0);
    put_point(s, 11, 1.0, 0.5 + i, 0.0);
    put_str(s, 0, "ENDBLK");
    put_str(s, 8, "0");
    w.flush_if_full();
  }
  put_str(s, 0, "ENDSEC");
  put_str(s, 0, "SECTION");
  put_str(s, 2, "ENTITIES");
  for (int i = 0; i < 2 * kBlocks; ++i) {
    std::snprintf(name, sizeof name, i < kBlocks ? "Part %d" : "Missing %d", i < kBlocks ? i : 0);
    put_str(s, 0, "INSERT");
    put_str(s, 8, "0");
    put_str(s, 2, name);
    put_point(s, 10, i * 3.0, 0.0, 0.0);
    ++w.out.entities;
    w.flush_if_full();
  }
  put_str(s, 0, "ENDSEC");
  put_str(s, 0, "EOF");
  return w.done();
}

struct Drawings {
  Drawing d[3] = {make_drawing(false), make_drawing(true), make_block_drawing()};
  ~Drawings() {
    for (const Drawing& x : d) std::remove(x.path.c_str());
  }
};

const Drawing& drawing(int which) {
  static Drawings all;
  return all.d[which];
}

// The floor: the file read in blocks, split into lines, every group code and every value
// of a numeric code converted. Returns a checksum.
double floor_scan(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) std::abort();
  std::vector<char> buf(1 << 16);
  std::string carry;
  double sum = 0;
  int code = 0;
  bool is_code = true;
  auto take = [&](const char* b, const char* e) {
    if (e > b && e[-1] == '\r') --e;
    while (b < e && *b == ' ') ++b;
    if (is_code) {
      std::from_chars(b, e, code);
    } else if ((code >= 10 && code < 60) || (code >= 210 && code < 240)) {
      double v = 0;
      std::from_chars(b, e, v);
      sum += v;
    } else if ((code >= 60 && code < 100) || (code >= 170 && code < 180)) {
      int v = 0;
      std::from_chars(b, e, v);
      sum += v;
    } else {
      sum += static_cast<double>(e - b);
    }
    is_code = !is_code;
  };
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n <= 0) break;
    const char* p = buf.data();
    const char* end = p + n;
    while (p < end) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
      if (!nl) {
        carry.append(p, end);
        break;
      }
      if (!carry.empty()) {
        carry.append(p, nl);
        take(carry.data(), carry.data() + carry.size());
        carry.clear();
      } else {
        take(p, nl);
      }
      p = nl + 1;
    }
  }
  close(fd);
  return sum;
}

// The floor's time over the file now, in seconds.
double floor_seconds(const std::string& path) {
  auto t0 = Clock::now();
  benchmark::DoNotOptimize(floor_scan(path));
  return seconds_since(t0);
}

// Each repetition's time against a floor run beside it (paused), so that a reader sees what
// one run is worth.
struct Ratios {
  std::vector<double> ratios;
  double floor_sum = 0;

  void add(double seconds, double floor) {
    ratios.push_back(seconds / floor);
    floor_sum += floor;
  }
  void report(benchmark::State& state) {
    if (ratios.empty()) return;
    std::sort(ratios.begin(), ratios.end());
    const size_t n = ratios.size();
    state.counters["floor_ms"] = floor_sum / static_cast<double>(n) * 1e3;
    state.counters["ratio"] = n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
    state.counters["ratio_min"] = ratios.front();
    state.counters["ratio_max"] = ratios.back();
  }
};

void report(benchmark::State& state, const Drawing& d, long long entities) {
  state.SetBytesProcessed(static_cast<int64_t>(d.bytes) * state.iterations());
  state.counters["MB/s"] = benchmark::Counter(
      static_cast<double>(d.bytes) / 1e6 * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  state.counters["entities/s"] =
      benchmark::Counter(static_cast<double>(entities), benchmark::Counter::kIsRate);
  state.counters["file_MB"] = static_cast<double>(d.bytes) / 1e6;
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  state.counters["peak_rss_per_file"] =
      static_cast<double>(ru.ru_maxrss) * 1024.0 / static_cast<double>(d.bytes);
}

// Read and convert: every entity of the ENTITIES section into a curve (freed at once).
void BM_ReadConvert(benchmark::State& state) {
  const Drawing& d = drawing(static_cast<int>(state.range(0)));
  long long entities = 0;
  Ratios ratios;
  for (auto _ : state) {
    auto t0 = Clock::now();
    DXF_FILE* f = dxf_open(d.path.c_str(), DXF_MODE_READ);
    if (!f || !dxf_seek(f, nullptr, DXF_SEEK_ENTITIES)) {
      state.SkipWithError("cannot open the drawing");
      return;
    }
    int curves = 0;
    while (DXF_ENTITY* e = dxf_read_entity(f, nullptr)) {
      if (CURVE3* c = dxf_entity_to_curve(e)) {
        ++curves;
        cv3_free(c);
      }
      dxf_free_entity(e);
    }
    dxf_close(f);
    if (curves != d.entities) state.SkipWithError("not every entity became a curve");
    entities += curves;
    benchmark::DoNotOptimize(curves);
    const double seconds = seconds_since(t0);
    state.PauseTiming();
    ratios.add(seconds, floor_seconds(d.path));
    state.ResumeTiming();
  }
  report(state, d, entities);
  ratios.report(state);
}
BENCHMARK(BM_ReadConvert)->ArgName("r2000")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// One import of a drawing: the items with the layers, then the curve entities in a store.
struct Import {
  LAYER_REC* layers[LAYER_TABLE_CAPACITY] = {};
  int layer_count = 0;
  DML_LIST* items = nullptr;
  ENTITY_STORE store{};
  DXF_IMPORT_REPORT rep;

  Import() {
    es_init(&store);
    es_register_curves(&store);
    es_register_points(&store);
  }
  ~Import() {
    import_list_free(items);
    es_free(&store);
    layer_free_all(layers, layer_count);
  }
  // The items; false (the benchmark skipped) when the drawing cannot be read.
  bool read(benchmark::State& state, const Drawing& d) {
    if (dxf_import_file(d.path.c_str(), &items, nullptr, layers, &layer_count, nullptr, 15, &rep)) return true;
    state.SkipWithError(rep.error.c_str());
    return false;
  }
  int to_store() {
    dxf_import_to_store(&store, items, 0, 15, &rep);
    return es_count(&store);
  }
};

// Bytes a block takes: a record its size, a heap block its usable size and header.
double heap_bytes(const void* p) { return static_cast<double>(geo_block_bytes(p)); }

bool inside(const void* p, const void* block) {
  const auto* b = static_cast<const unsigned char*>(block);
  const auto* q = static_cast<const unsigned char*>(p);
  return q >= b && q < b + geo_block_bytes(block);
}

// Heap bytes of a curve entity with its curve: records that lie in another's block count once.
double entity_heap_bytes(const ENTITY* e) {
  const auto* c = static_cast<const CURVE3*>(e->data);
  const void* curve_block = inside(c, e) ? static_cast<const void*>(e) : c;
  double bytes = heap_bytes(e) + (curve_block == c ? heap_bytes(c) : 0);
  if (!inside(c->geometry, curve_block)) bytes += heap_bytes(c->geometry);
  if (c->type == CRV_POLYCURVE) {
    const auto* pc = static_cast<const POLYCURVE3*>(c->geometry);
    bytes += heap_bytes(pc->vertices);
    for (DML_NODE* n = dml_first(pc->blocks); n; n = dml_next(n)) bytes += heap_bytes(n) + heap_bytes(n->record);
  }
  return bytes;
}

// The bytes of the store's first line, arc and polyline as counters.
void report_entity_bytes(benchmark::State& state, const ENTITY_STORE* store) {
  const char* names[] = {"line_entity_bytes", "arc_entity_bytes", "polyline_entity_bytes"};
  const int types[] = {CRV_LINE, CRV_ARC, CRV_POLYCURVE};
  for (int k = 0; k < 3; ++k)
    for (DML_NODE* n = dml_first(store->list); n; n = dml_next(n)) {
      const auto* e = static_cast<const ENTITY*>(n->record);
      if (e->kind == ENT_CURVE && static_cast<const CURVE3*>(e->data)->type == types[k]) {
        state.counters[names[k]] = entity_heap_bytes(e);
        break;
      }
    }
}

// The whole import: items with layers, then curve entities in a store (duplicate tests
// included).
void BM_ImportToStore(benchmark::State& state) {
  const Drawing& d = drawing(static_cast<int>(state.range(0)));
  long long entities = 0;
  double import_seconds = 0;
  double peak_added = 0, items_held = 0, store_held = 0;
  int stored = 0;
  Ratios ratios;
  for (auto _ : state) {
    state.PauseTiming();
    malloc_trim(0);  // the memory freed before goes back, so that the peak is the import's
    const double rss_before = benchmem::rss_now();
    benchmem::reset_peak();
    auto* job = new Import;
    state.ResumeTiming();
    auto t0 = Clock::now();
    if (!job->read(state, d)) return delete job;
    const double read_seconds = seconds_since(t0);
    items_held = std::max(items_held, benchmem::rss_now() - rss_before);
    stored = job->to_store();
    entities += stored;
    const double seconds = seconds_since(t0);
    import_seconds += read_seconds;
    peak_added = std::max(peak_added, benchmem::peak_rss() - rss_before);
    state.PauseTiming();
    report_entity_bytes(state, &job->store);
    import_list_free(job->items);  // the text items left
    job->items = nullptr;
    store_held = std::max(store_held, benchmem::rss_now() - rss_before);
    delete job;
    ratios.add(seconds, floor_seconds(d.path));
    state.ResumeTiming();
  }
  report(state, d, entities);
  ratios.report(state);
  const double n = static_cast<double>(state.iterations());
  // What the import held at its peak beyond what the process held before, what the items
  // held once the file was read and what the store holds (all it needs of the items).
  state.counters["import_peak_per_file"] = peak_added / static_cast<double>(d.bytes);
  state.counters["import_peak_per_entity"] = stored > 0 ? peak_added / stored : 0;
  state.counters["items_per_entity"] = stored > 0 ? items_held / stored : 0;
  state.counters["store_per_entity"] = stored > 0 ? store_held / stored : 0;
  state.counters["import_file_ratio"] = import_seconds / n / state.counters["floor_ms"] * 1e3;
}
BENCHMARK(BM_ImportToStore)->ArgName("r2000")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// Insertions of many blocks, and of a block that is not there, into a store.
void BM_ImportBlocks(benchmark::State& state) {
  const Drawing& d = drawing(2);
  long long entities = 0;
  Ratios ratios;
  for (auto _ : state) {
    state.PauseTiming();
    auto* job = new Import;
    state.ResumeTiming();
    auto t0 = Clock::now();
    if (!job->read(state, d)) return delete job;
    const int stored = job->to_store();
    const double seconds = seconds_since(t0);
    if (stored != kBlocks) state.SkipWithError("not every block was inserted");
    entities += stored;
    state.PauseTiming();
    delete job;
    ratios.add(seconds, floor_seconds(d.path));
    state.ResumeTiming();
  }
  report(state, d, entities);
  ratios.report(state);
}
BENCHMARK(BM_ImportBlocks)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
