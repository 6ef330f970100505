// DXF import speed: an ASCII drawing of about 50 MB (lines, arcs, circles and polylines) is
// generated once into a temporary file in two layouts, R12 (POLYLINE with VERTEX records)
// and R2000 (handles, subclass markers, LWPOLYLINE), then read and converted into curves,
// and imported into an entity store. Each is measured against a floor scanner over the same
// file in the same run (split lines, convert codes and numbers): counters floor_ms and
// ratio (the benchmark's time over the floor's). Also MB/s, entities/s and resident sizes
// relative to the file size: import_peak_per_file is what the import held at its peak beyond
// what the process held before it.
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
#include <vector>
#include <random>
#include <string>

#include "bench/bench_memory.h"
#include "document/entity_kinds.h"
#include "document/entity_store.h"
#include "dxf/dxf_curve.h"
#include "dxf/dxf_entity.h"
#include "dxf/dxf_file.h"
#include "geometry/curve3.h"

namespace {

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

// About 50 MB: 250,000 lines, 100,000 arcs, 100,000 circles, 50,000 polylines of 5
// vertices, on 8 layers, at random places (no duplicates). r2000: the same entities as a
// DXF 2000 program writes them.
Drawing make_drawing(bool r2000) {
  Drawing out;
  char name[] = "/tmp/bench_dxf_import_XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) std::abort();
  close(fd);
  out.path = name;
  FILE* fp = std::fopen(name, "wb");
  if (!fp) std::abort();
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> pos(0.0, 1000.0), rad(0.5, 20.0), ang(0.0, 360.0);
  std::string s;
  s.reserve(1 << 20);
  const char* layers[8] = {"L0", "L1", "L2", "L3", "L4", "L5", "L6", "L7"};
  // A layer table and an empty BLOCKS section ahead of the entities, as CAD programs write.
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
  put_int(s, 70, 8);
  for (int i = 0; i < 8; ++i) {
    put_str(s, 0, "LAYER");
    put_str(s, 2, layers[i]);
    put_int(s, 70, 0);
    put_int(s, 62, 1 + i);
    put_str(s, 6, "CONTINUOUS");
  }
  put_str(s, 0, "ENDTAB");
  put_str(s, 0, "ENDSEC");
  put_str(s, 0, "SECTION");
  put_str(s, 2, "BLOCKS");
  put_str(s, 0, "ENDSEC");
  put_str(s, 0, "SECTION");
  put_str(s, 2, "ENTITIES");
  auto flush = [&] {
    std::fwrite(s.data(), 1, s.size(), fp);
    out.bytes += static_cast<long long>(s.size());
    s.clear();
  };
  for (int i = 0; i < 500000; ++i) {
    const char* layer = layers[i % 8];
    int kind = i % 10;
    if (kind < 5) {
      head("LINE", layer, "AcDbLine");
      put_real(s, 10, pos(rng));
      put_real(s, 20, pos(rng));
      put_real(s, 30, 0.0);
      put_real(s, 11, pos(rng));
      put_real(s, 21, pos(rng));
      put_real(s, 31, 0.0);
    } else if (kind < 7) {
      head("ARC", layer, nullptr);
      put_int(s, 62, 1 + i % 7);
      if (r2000) put_str(s, 100, "AcDbCircle");
      put_real(s, 10, pos(rng));
      put_real(s, 20, pos(rng));
      put_real(s, 30, 0.0);
      put_real(s, 40, rad(rng));
      if (r2000) put_str(s, 100, "AcDbArc");
      put_real(s, 50, ang(rng));
      put_real(s, 51, ang(rng));
    } else if (kind < 9) {
      head("CIRCLE", layer, "AcDbCircle");
      put_real(s, 10, pos(rng));
      put_real(s, 20, pos(rng));
      put_real(s, 30, 0.0);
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
      put_real(s, 10, 0.0);
      put_real(s, 20, 0.0);
      put_real(s, 30, 0.0);
      put_int(s, 70, 1);
      double x = pos(rng), y = pos(rng);
      for (int v = 0; v < 5; ++v) {
        put_str(s, 0, "VERTEX");
        put_str(s, 8, layer);
        put_real(s, 10, x + 3.0 * v);
        put_real(s, 20, y + (v % 2 ? 2.0 : 0.0));
        put_real(s, 30, 0.0);
        if (v == 2) put_real(s, 42, 0.5);
      }
      put_str(s, 0, "SEQEND");
      put_str(s, 8, layer);
    }
    ++out.entities;
    if (s.size() > (1u << 20) - 4096) flush();
  }
  put_str(s, 0, "ENDSEC");
  put_str(s, 0, "EOF");
  flush();
  if (std::fclose(fp) != 0) std::abort();
  return out;
}

struct Drawings {
  Drawing d[2] = {make_drawing(false), make_drawing(true)};
  ~Drawings() {
    for (const Drawing& x : d) std::remove(x.path.c_str());
  }
};

const Drawing& drawing(int r2000 = 0) {
  static Drawings all;
  return all.d[r2000 ? 1 : 0];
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

// The floor's best time over two runs, in seconds.
double floor_seconds(const std::string& path) {
  double best = 1e30;
  for (int i = 0; i < 2; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(floor_scan(path));
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

void set_ratio(benchmark::State& state, const Drawing& d, double seconds_per_iteration) {
  const double floor = floor_seconds(d.path);
  state.counters["floor_ms"] = floor * 1e3;
  state.counters["ratio"] = seconds_per_iteration / floor;
}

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
  double seconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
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
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  report(state, d, entities);
  set_ratio(state, d, seconds / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ReadConvert)->ArgName("r2000")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole import: items with layers, then curve entities in a store (duplicate tests
// included).
void BM_ImportToStore(benchmark::State& state) {
  const Drawing& d = drawing(static_cast<int>(state.range(0)));
  long long entities = 0;
  double seconds = 0, import_seconds = 0;
  double peak_added = 0;
  for (auto _ : state) {
    state.PauseTiming();
    malloc_trim(0);  // the memory freed before goes back, so that the peak is the import's
    const double rss_before = benchmem::rss_now();
    benchmem::reset_peak();
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    LAYER_REC* layers[LAYER_TABLE_CAPACITY] = {};
    int layer_count = 0;
    DML_LIST* items = nullptr;
    DXF_IMPORT_REPORT rep;
    if (!dxf_import_file(d.path.c_str(), &items, nullptr, layers, &layer_count, nullptr, 15,
                         &rep)) {
      state.SkipWithError(rep.error.c_str());
      return;
    }
    auto t1 = std::chrono::steady_clock::now();
    const double rss_items = benchmem::rss_now();
    ENTITY_STORE store;
    es_init(&store);
    es_register_curves(&store);
    es_register_points(&store);
    dxf_import_to_store(&store, items, 0, 15, &rep);
    entities += es_count(&store);
    auto t2 = std::chrono::steady_clock::now();
    seconds += std::chrono::duration<double>(t2 - t0).count();
    import_seconds += std::chrono::duration<double>(t1 - t0).count();
    state.counters["rss_items_per_file"] = rss_items / static_cast<double>(d.bytes);
    state.counters["rss_store_per_file"] = benchmem::rss_now() / static_cast<double>(d.bytes);
    peak_added = std::max(peak_added, benchmem::peak_rss() - rss_before);
    state.PauseTiming();
    import_list_free(items);
    es_free(&store);
    layer_free_all(layers, layer_count);
    state.ResumeTiming();
  }
  report(state, d, entities);
  const double n = static_cast<double>(state.iterations());
  set_ratio(state, d, seconds / n);
  // What the import held at its peak beyond what the process held before, over the file.
  state.counters["import_peak_per_file"] = peak_added / static_cast<double>(d.bytes);
  state.counters["import_file_ratio"] = import_seconds / n / state.counters["floor_ms"] * 1e3;
}
BENCHMARK(BM_ImportToStore)->ArgName("r2000")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
