// Offset levels (tool radius 3, then the stepover 2.4 until nothing is left) of the plate
// region (about 40 levels) and of a gear outline of 1,200 teeth (tip radius 100, root 97:
// every level a ring of scallops until they shrink below the tolerance), ours against
// Clipper in the same run. Clipper gets its fastest usable form: the region linearised at 1
// micrometre, each level offset from the previous one by the stepover with round joins at 1
// micrometre and cleaned at 1 micrometre. Our benchmark of each region reports our time and
// element count as ratios to Clipper's: the offsets as the offsetter returns them (merged
// within the length tolerance), and each level after the first also merged within half a
// micrometre, as the spiral pocket merges its levels (a roughing pass; Clipper's levels are
// cleaned at twice that).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "geometry/prof_loop.h"
#include "geometry/prof_offset.h"
#include "tests/geometry/clipper_peer.h"

namespace {

constexpr double kToolRadius = 3.0;
constexpr double kStepover = 2.4;
constexpr double kLevelMerge = 5e-4;  // the spiral pocket's merge of its levels

const std::vector<clip_peer::Loop>& plate() {
  static const std::vector<clip_peer::Loop> loops =
      clip_peer::read_loops(std::string(MC_BENCH_DATA) + "/regions/plate.txt");
  return loops;
}

const std::vector<clip_peer::Loop>& gear() {
  static const std::vector<clip_peer::Loop> loops{clip_peer::gear(1200, 100, 3)};
  return loops;
}

struct Run {
  int levels = 0;
  long count = 0;  // our elements or Clipper's vertices over all levels
};

long elements_of(const DML_LIST* regions) {
  long n = 0;
  for (DML_NODE* r = regions->first; r; r = r->next)
    for (DML_NODE* p = static_cast<REGION*>(r->record)->profiles->first; p; p = p->next)
      n += dml_count(static_cast<PROFILE*>(p->record)->elements);
  return n;
}

Run ours(REGION* region, double merge) {
  Run run;
  DML_LIST* level = reg_offset(region, -kToolRadius, nullptr, nullptr);
  while (level && level->count) {
    ++run.levels;
    run.count += elements_of(level);
    DML_LIST* next = reg_list_offset(level, -kStepover, nullptr, nullptr);
    dml_free_with(level, reg_free_rec);
    level = next;
    for (DML_NODE* r = merge > 0 && level ? level->first : nullptr; r; r = r->next)
      reg_merge_within(static_cast<REGION*>(r->record), merge);
  }
  dml_free(level);
  return run;
}

Run clipper(const ClipperLib::Paths& lin) {
  Run run;
  const double tol = clip_peer::kChord;
  ClipperLib::Paths level = clip_peer::offset(lin, -kToolRadius, tol);
  ClipperLib::CleanPolygons(level, tol * clip_peer::kScale);
  while (!level.empty()) {
    ++run.levels;
    for (const auto& p : level) run.count += static_cast<long>(p.size());
    level = clip_peer::offset(level, -kStepover, tol);
    ClipperLib::CleanPolygons(level, tol * clip_peer::kScale);
  }
  return run;
}

// Clipper's mean time and run of each region, filled by its benchmark before ours runs.
struct Peer {
  double seconds = 0;
  Run run;
};
Peer g_peer[2];

void clipper_levels(benchmark::State& state, const std::vector<clip_peer::Loop>& loops, Peer* peer) {
  ClipperLib::Paths lin = clip_peer::linearise(loops);
  double total = 0;
  long n = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    peer->run = clipper(lin);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++n;
  }
  peer->seconds = total / n;
  state.counters["levels"] = peer->run.levels;
  state.counters["vertices"] = static_cast<double>(peer->run.count);
}

void our_levels(benchmark::State& state, const std::vector<clip_peer::Loop>& loops, const Peer& peer,
                double merge = 0) {
  REGION* region = clip_peer::make_region(loops);
  Run run;
  double total = 0;
  long n = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    run = ours(region, merge);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++n;
  }
  reg_free(region);
  state.counters["levels"] = run.levels;
  state.counters["elements"] = static_cast<double>(run.count);
  if (peer.seconds > 0) {
    state.counters["time_vs_clipper"] = total / n / peer.seconds;
    state.counters["count_vs_clipper"] = static_cast<double>(run.count) / static_cast<double>(peer.run.count);
  }
}

void BM_PlateLevelsClipper(benchmark::State& state) { clipper_levels(state, plate(), &g_peer[0]); }
BENCHMARK(BM_PlateLevelsClipper)->Unit(benchmark::kMillisecond);
void BM_PlateLevelsOurs(benchmark::State& state) { our_levels(state, plate(), g_peer[0]); }
BENCHMARK(BM_PlateLevelsOurs)->Unit(benchmark::kMillisecond);
void BM_PlateLevelsOursMerged(benchmark::State& state) { our_levels(state, plate(), g_peer[0], kLevelMerge); }
BENCHMARK(BM_PlateLevelsOursMerged)->Unit(benchmark::kMillisecond);
void BM_GearLevelsClipper(benchmark::State& state) { clipper_levels(state, gear(), &g_peer[1]); }
BENCHMARK(BM_GearLevelsClipper)->Unit(benchmark::kMillisecond);
void BM_GearLevelsOurs(benchmark::State& state) { our_levels(state, gear(), g_peer[1]); }
BENCHMARK(BM_GearLevelsOurs)->Unit(benchmark::kMillisecond);
void BM_GearLevelsOursMerged(benchmark::State& state) { our_levels(state, gear(), g_peer[1], kLevelMerge); }
BENCHMARK(BM_GearLevelsOursMerged)->Unit(benchmark::kMillisecond);

}  // namespace
