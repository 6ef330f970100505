// NC writer throughput: the program of one tool path of 1,000,000 motions (lines and arcs
// mixed) written to a temporary file through the shipped inch post-processor file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "machining/nc_writer.h"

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

void BM_WriteNc(benchmark::State& state) {
  TP_PATH* path = make_path(kMotions);
  DML_LIST* paths = dml_create();
  dml_append(paths, path);
  TOOL_REC tool{1, 1, 0.25, 2, TOOL_HSS, "1/4 flat end mill"};
  MATERIAL_REC mat{"Aluminium", 0.002, 600, 250};
  StockDim stock{0, 0, 0, 10, 8, 1};
  const std::string post =
      (std::filesystem::path(__FILE__).parent_path().parent_path() / "data/Posts/RS274_INCH.PST")
          .string();
  const std::string nc =
      (std::filesystem::temp_directory_path() / ("bench_nc_" + std::to_string(::getpid()) + ".nc"))
          .string();
  NC_POST_PARAMS p{};
  p.nc_file = nc.c_str();
  p.post_file = post.c_str();
  p.tools = &tool;
  p.tool_count = 1;
  p.material = &mat;
  p.stock = &stock;
  p.arc_geometry = bench_arc_geometry;
  int64_t bytes = 0;
  for (auto _ : state) {
    if (int rc = post_write_nc(paths, &p); rc != NC_DONE) {
      state.SkipWithError(("post_write_nc failed: " + std::to_string(rc)).c_str());
      break;
    }
    bytes += static_cast<int64_t>(std::filesystem::file_size(nc));
  }
  state.counters["motions/s"] =
      benchmark::Counter(static_cast<double>(kMotions), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
  std::filesystem::remove(nc);
  dml_free(paths);
  free_path(path);
}

BENCHMARK(BM_WriteNc)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
