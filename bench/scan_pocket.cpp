// Scan-line pocketing of the plate region (offset by the tool radius 3, stepover 2.4):
// zigzag at 0 and 30 degrees and transverse at 0 degrees, engine only (cells, hatching and
// walk), with the number of paths and path elements.
#include "machining/scan_pocket.h"

#include <benchmark/benchmark.h>

#include <string>

#include "geometry/prof_offset.h"
#include "tests/geometry/clipper_peer.h"

namespace {

// Times two pocketing engines on one offset region, which is prepared on first use and shared by
// the three benchmarks. Each benchmark only picks an engine and an angle and passes them to run,
// which does the timing, counts the paths and their elements, and frees the result within each
// pass.
constexpr double kToolRadius = 3.0;
constexpr double kStepover = 2.4;

REGION* plate_pocket() {
  static REGION* region = [] {
    REGION* drawing = clip_peer::make_region(
        clip_peer::read_loops(std::string(MC_BENCH_DATA) + "/regions/plate.txt"));
    DML_LIST* out = reg_offset(drawing, -kToolRadius, nullptr, nullptr);
    reg_free(drawing);
    // Only the list is freed below; the region taken from it lives on in the static. If the offset
    // gives nothing, the null is kept as well, and each benchmark then skips with an error.
    REGION* r = out && out->first ? static_cast<REGION*>(out->first->record) : nullptr;
    if (out) dml_free(out);
    return r;
  }();
  return region;
}

void run(benchmark::State& state, int zigzag, double degrees) {
  REGION* r = plate_pocket();
  if (!r) {
    state.SkipWithError("plate region not offset");
    return;
  }
  long paths = 0, elements = 0;
  for (auto _ : state) {
    // The engines take radians, so 30 degrees goes in as about 0.524.
    DML_LIST* p = zigzag ? pocket_zigzag(r, kStepover, kToolRadius, degrees * M_PI / 180, nullptr)
                         : pocket_transverse(r, kStepover, degrees * M_PI / 180, nullptr, nullptr,
                                             kToolRadius);
    if (!p) {
      state.SkipWithError("engine failed");
      return;
    }
    paths = dml_count(p);
    // Starts again from zero on each pass, so the counter gives the elements of one run, not a sum
    // over the iterations.
    elements = 0;
    for (DML_NODE* n = p->first; n; n = n->next)
      elements += dml_count(static_cast<PROFILE*>(n->record)->elements);
    pocket_paths_free(p);
  }
  state.counters["paths"] = static_cast<double>(paths);
  state.counters["elements"] = static_cast<double>(elements);
}

void BM_ZigzagPlate0(benchmark::State& s) {
  run(s, 1, 0);
}
void BM_ZigzagPlate30(benchmark::State& s) {
  run(s, 1, 30);
}
void BM_TransversePlate0(benchmark::State& s) {
  run(s, 0, 0);
}

BENCHMARK(BM_ZigzagPlate0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZigzagPlate30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransversePlate0)->Unit(benchmark::kMillisecond);

}  // namespace
