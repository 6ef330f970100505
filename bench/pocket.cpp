// Spiral pocket of the plate drawing (tool radius 3, stepover 2.4, one Z level, with the
// wall pass), ours against a Clipper pocket of the same region in the same run.
//
// Ours: the drawing imported, its closed curves chained into the region, then the Pocket
// operation into tool-path entities (lines and arcs). Clipper: the region linearised at 1
// micrometre, offset by the tool radius, then each level offset from the previous one by the
// stepover and cleaned at 1 micrometre, the loops written as G1 moves (plus a rapid, a plunge
// and a retract per loop). Each side reports its NC motion blocks for the level; ours also
// its time as a ratio to Clipper's. The same Pocket with zigzag passes at 0 and 30 degrees
// reports its time beside the spiral's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_ratio.h"
#include "document/dxf_import.h"
#include "document/entity_kinds.h"
#include "document/entity_store.h"
#include "document/layers.h"
#include "geometry/curve3.h"
#include "geometry/cv3_ops.h"
#include "machining/pocket.h"
#include "machining/tp_convert.h"
#include "tests/geometry/clipper_peer.h"

namespace {

constexpr double kToolRadius = 3.0;
constexpr double kStepover = 2.4;

// The plate's regions, from the drawing through the store as the program makes them.
DML_LIST* plate_regions() {
  std::ifstream f(std::string(MC_BENCH_DATA) + "/regions/plate.dxf", std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  const std::string bytes = ss.str();
  ENTITY_STORE store{};
  es_init(&store);
  es_register_curves(&store);
  LAYER_REC* layers[LAYER_TABLE_CAPACITY] = {};
  int layer_count = 0;
  DML_LIST* items = nullptr;
  DML_LIST* regions = nullptr;
  if (dxf_import_memory(bytes.data(), bytes.size(), &items, layers, &layer_count, 15)) {
    dxf_import_to_store(&store, items, 0, 15);
    import_list_free(items);
    DML_LIST* curves = dml_create();
    es_for_each(
        &store,
        [](ENTITY_STORE*, ENTITY* e, void* u) {
          if (cv3_is_closed(static_cast<CURVE3*>(e->data))) dml_append(static_cast<DML_LIST*>(u), e->data);
          return 1;
        },
        curves, ES_CLASS_CURVES, ES_ANY);
    regions = tp_pocket_regions(curves, TP_CHAIN_TOL_MM);
    dml_free(curves);
  }
  es_free(&store);
  layer_free_all(layers, layer_count);
  return regions;
}

TP_DATA plate_job() {
  TP_DATA tp;
  tp_data_init(&tp);
  tp.tp_type = OP_POCKET;
  tp.tp_flavor = POCKET_SPIRAL;
  tp.tool_id = 1;
  tp.tool_rad = kToolRadius;
  tp.xy_stepsize = kStepover;
  tp.initial_depth = 0;
  tp.final_depth = -2;
  tp.z_stepsize = 2;
  tp.rapid_depth = 5;
  tp.xy_finish = 1;
  tp.linear_rate = 500;
  tp.plunge_rate = 200;
  tp.speed = 6000;
  return tp;
}

// Motion entities of a level list: each writes one NC block.
long motion_blocks(const DML_LIST* list, int code = 0) {
  long n = 0;
  for (DML_NODE* k = dml_first(list); k; k = dml_next(k)) {
    const int t = static_cast<const TP_ENTITY*>(dml_record(k))->etype;
    n += code ? t == code : t >= TPE_FIRST_MOTION && t <= TPE_LAST_MOTION;
  }
  return n;
}

struct ClipperRun {
  long blocks = 0;
  int loops = 0;
};

ClipperRun clipper_pocket(const ClipperLib::Paths& lin) {
  ClipperRun run;
  const double tol = clip_peer::kChord;
  ClipperLib::Paths level = clip_peer::offset(lin, -kToolRadius, tol);
  ClipperLib::CleanPolygons(level, tol * clip_peer::kScale);
  while (!level.empty()) {
    for (const auto& p : level) {
      run.blocks += static_cast<long>(p.size()) + 1 + 3;  // G1 per vertex and back, links
      ++run.loops;
    }
    level = clip_peer::offset(level, -kStepover, tol);
    ClipperLib::CleanPolygons(level, tol * clip_peer::kScale);
  }
  return run;
}

double g_clipper_seconds = 0;
ClipperRun g_clipper;

void BM_PlatePocketClipper(benchmark::State& state) {
  const ClipperLib::Paths lin =
      clip_peer::linearise(clip_peer::read_loops(std::string(MC_BENCH_DATA) + "/regions/plate.txt"));
  double total = 0;
  long n = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    g_clipper = clipper_pocket(lin);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++n;
  }
  g_clipper_seconds = total / n;
  state.counters["loops"] = g_clipper.loops;
  state.counters["nc_blocks"] = static_cast<double>(g_clipper.blocks);
}
BENCHMARK(BM_PlatePocketClipper)->Unit(benchmark::kMillisecond);

double g_spiral_seconds = 0;

// The Pocket operation on the plate with the given method; per-run seconds, or a negative
// value when the drawing or the operation failed. Each run's time goes to times.
double run_pocket(benchmark::State& state, int flavor, double degrees, std::vector<double>* times) {
  DML_LIST* regions = plate_regions();
  if (!regions || dml_count(regions) != 1) {
    state.SkipWithError("plate drawing not read");
    if (regions) dml_free_with(regions, reg_free_rec);
    return -1;
  }
  TP_DATA tp = plate_job();
  tp.tp_flavor = flavor;
  tp.pocket_angle = degrees;
  long clearing = 0, wall = 0, retracts = 0;
  double total = 0;
  long n = 0;
  for (auto _ : state) {
    DML_LIST* lists = tp_lists_new();
    const auto t0 = std::chrono::steady_clock::now();
    const int ok = gen_pocket_toolpath(regions, &tp, lists);
    times->push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    total += times->back();
    ++n;
    // Prologue, the level, prologue and the wall pass.
    if (!ok || dml_count(lists) != 4) state.SkipWithError("pocket not generated");
    if (dml_count(lists) >= 2) {
      const auto* level = static_cast<const DML_LIST*>(dml_record(dml_second(lists)));
      clearing = motion_blocks(level);
      retracts = motion_blocks(level, TPE_RETRACT);
      wall = motion_blocks(static_cast<const DML_LIST*>(dml_last_record(lists)));
    }
    tp_lists_free(lists);
  }
  dml_free_with(regions, reg_free_rec);
  state.counters["nc_blocks"] = static_cast<double>(clearing);
  state.counters["wall_blocks"] = static_cast<double>(wall);
  state.counters["retracts"] = static_cast<double>(retracts);
  return n ? total / n : -1;
}

// Each run's time against the peer's mean, as <name> with its spread.
void report_against(benchmark::State& state, const std::vector<double>& times, double peer, const char* name) {
  bench_ratio::Ratios ratios;
  for (double t : times) ratios.add(t, peer);
  ratios.report(state, name, nullptr);
}

void BM_PlatePocketOurs(benchmark::State& state) {
  std::vector<double> times;
  const double t = run_pocket(state, POCKET_SPIRAL, 0, &times);
  if (t < 0) return;
  g_spiral_seconds = t;
  if (g_clipper_seconds > 0) {
    report_against(state, times, g_clipper_seconds, "time_vs_clipper");
    state.counters["blocks_vs_clipper"] =
        static_cast<double>(state.counters["nc_blocks"].value) / static_cast<double>(g_clipper.blocks);
  }
}
BENCHMARK(BM_PlatePocketOurs)->Unit(benchmark::kMillisecond);

void zigzag_pocket(benchmark::State& state, double degrees) {
  std::vector<double> times;
  const double t = run_pocket(state, POCKET_ZIGZAG, degrees, &times);
  if (t < 0) return;
  state.counters["ms"] = t * 1e3;
  if (g_spiral_seconds > 0) {
    state.counters["spiral_ms"] = g_spiral_seconds * 1e3;
    report_against(state, times, g_spiral_seconds, "time_vs_spiral");
  }
}
void BM_PlatePocketZigzag0(benchmark::State& state) { zigzag_pocket(state, 0); }
void BM_PlatePocketZigzag30(benchmark::State& state) { zigzag_pocket(state, 30); }
BENCHMARK(BM_PlatePocketZigzag0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlatePocketZigzag30)->Unit(benchmark::kMillisecond);

}  // namespace
