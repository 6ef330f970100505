// DXF import speed: an ASCII drawing of about 50 MB (lines, arcs, circles and polylines) is
// generated once into a temporary file, then read and converted into curves, and imported
// into an entity store. Counters: MB/s, entities/s and the peak resident size relative to
// the file size.
#include "document/dxf_import.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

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
// vertices, on 8 layers, at random places (no duplicates).
const Drawing& drawing() {
  static Drawing d = [] {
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
        put_str(s, 0, "LINE");
        put_str(s, 8, layer);
        put_real(s, 10, pos(rng));
        put_real(s, 20, pos(rng));
        put_real(s, 30, 0.0);
        put_real(s, 11, pos(rng));
        put_real(s, 21, pos(rng));
        put_real(s, 31, 0.0);
      } else if (kind < 7) {
        put_str(s, 0, "ARC");
        put_str(s, 8, layer);
        put_int(s, 62, 1 + i % 7);
        put_real(s, 10, pos(rng));
        put_real(s, 20, pos(rng));
        put_real(s, 30, 0.0);
        put_real(s, 40, rad(rng));
        put_real(s, 50, ang(rng));
        put_real(s, 51, ang(rng));
      } else if (kind < 9) {
        put_str(s, 0, "CIRCLE");
        put_str(s, 8, layer);
        put_real(s, 10, pos(rng));
        put_real(s, 20, pos(rng));
        put_real(s, 30, 0.0);
        put_real(s, 40, rad(rng));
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
  }();
  return d;
}

struct RemoveDrawing {
  ~RemoveDrawing() {
    if (!drawing().path.empty()) std::remove(drawing().path.c_str());
  }
};

// Resident size now, in bytes.
double rss_now() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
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
  static RemoveDrawing cleanup;
  const Drawing& d = drawing();
  long long entities = 0;
  for (auto _ : state) {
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
  }
  report(state, d, entities);
}
BENCHMARK(BM_ReadConvert)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole import: items with layers, then curve entities in a store (duplicate tests
// included).
void BM_ImportToStore(benchmark::State& state) {
  static RemoveDrawing cleanup;
  const Drawing& d = drawing();
  long long entities = 0;
  for (auto _ : state) {
    LAYER_REC* layers[LAYER_TABLE_CAPACITY] = {};
    int layer_count = 0;
    DML_LIST* items = nullptr;
    DXF_IMPORT_REPORT rep;
    if (!dxf_import_file(d.path.c_str(), &items, nullptr, layers, &layer_count, nullptr, 15,
                         &rep)) {
      state.SkipWithError(rep.error.c_str());
      return;
    }
    const double rss_items = rss_now();
    ENTITY_STORE store;
    es_init(&store);
    es_register_curves(&store);
    es_register_points(&store);
    dxf_import_to_store(&store, items, 0, 15, &rep);
    entities += es_count(&store);
    state.counters["rss_items_per_file"] = rss_items / static_cast<double>(d.bytes);
    state.counters["rss_store_per_file"] = rss_now() / static_cast<double>(d.bytes);
    state.PauseTiming();
    import_list_free(items);
    es_free(&store);
    layer_free_all(layers, layer_count);
    state.ResumeTiming();
  }
  report(state, d, entities);
}
BENCHMARK(BM_ImportToStore)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
