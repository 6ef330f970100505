// Booleans on the plate region (a 1,000-element outer boundary of lines and arcs with 20
// islands): the islands subtracted from the outer boundary, and the outer boundary
// intersected with a copy of itself moved by (1.3, 0.7). Counters per run: the element pairs
// handed to the curve intersector (pairs_tested), those met by the sweep over x
// (pairs_swept), the pairs whose boxes overlap counted by brute force (pairs_overlapping)
// and all element pairs of the profiles compared (pairs_all).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "document/dxf_import.h"
#include "document/layers.h"
#include "geometry/curve3.h"
#include "geometry/elem.h"
#include "geometry/prof_analysis.h"
#include "geometry/prof_isect.h"
#include "geometry/prof_loop.h"

namespace {

// Measures profile booleans on shapes taken from one drawing, and how many element pairs the
// intersector handles on the way. The drawing is imported once into a shared Plate, and each
// benchmark works on copies of its profiles. Before timing, a benchmark works out the brute-force
// pair counts and zeroes g_pxi_stats; the timed calls then add to those global counters, and
// report divides them by the number of iterations.
struct Plate {
  PROFILE* outer = nullptr;
  std::vector<PROFILE*> islands;
};

// One profile per closed polyline of the drawing, its segments in order.
PROFILE* profile_of_curve(const CURVE3* c3) {
  PT3 o{0, 0, 0}, u{1, 0, 0}, v{0, 1, 0};
  CURVE2* c = cv3_to_cv2(c3, &o, &u, &v);
  if (!c) return nullptr;
  DML_LIST* segs = dml_create();
  dml_append(segs, c);
  // The list starts with the whole curve as its one record; exploding it in place leaves the
  // segments, which the loop below adds in list order.
  cv2_explode_list(segs);
  PROFILE* p = prof_new(nullptr, nullptr);
  for (DML_NODE* n = segs->first; n; n = n->next)
    prof_add_curve(p, static_cast<CURVE2*>(n->record), 1, JOIN_NONE, 1);
  dml_free(segs);
  return p;
}

const Plate& plate() {
  // The static is filled by the first call and shared by both benchmarks, so they must copy its
  // profiles before changing them.
  static Plate pl = [] {
    Plate out;
    LAYER_REC* layers[LAYER_TABLE_CAPACITY] = {};
    int layer_count = 0;
    DML_LIST* items = nullptr;
    if (!dxf_import_file(MC_BENCH_DATA "/regions/plate.dxf", &items, nullptr, layers, &layer_count,
                         nullptr, 15))
      std::abort();
    for (DML_NODE* n = items->first; n; n = n->next) {
      const IMPORT_ITEM* it = static_cast<const IMPORT_ITEM*>(n->record);
      if (it->kind != IMPORT_CURVE || !it->data) continue;
      PROFILE* p = profile_of_curve(static_cast<const CURVE3*>(it->data));
      if (!p) continue;
      // The profile with the most elements becomes the outer boundary, wherever it stands in the
      // drawing. With counts 4, 1000 and 6, the 4 is outer at first, moves to the islands when the
      // 1000 arrives, and the 6 goes straight to the islands. On a tie the earlier one stays.
      if (!out.outer || dml_count(p->elements) > dml_count(out.outer->elements)) {
        if (out.outer) out.islands.push_back(out.outer);
        out.outer = p;
      } else {
        out.islands.push_back(p);
      }
    }
    import_list_free(items);
    layer_free_all(layers, layer_count);
    // A drawing with another number of loops would make the figures incomparable, so the run stops
    // here.
    if (!out.outer || out.islands.size() != 20) std::abort();
    prof_set_orientation(out.outer, 1);
    for (PROFILE* p : out.islands) prof_set_orientation(p, 1);  // subtrahends run ccw
    return out;
  }();
  return pl;
}

// Tests the two profile boxes first and returns 0 if they are apart, then compares each element of
// a with each of b. The cost is the product of the two counts, so callers run it outside the timed
// loop.
long long overlapping_pairs(const PROFILE* a, const PROFILE* b) {
  double m = geo_gap_factor() * g_geo_len_tol;
  if (!box2_overlap_by(&a->box, &b->box, m)) return 0;
  long long n = 0;
  for (DML_NODE* x = a->elements->first; x; x = x->next)
    for (DML_NODE* y = b->elements->first; y; y = y->next)
      n += box2_overlap_within(2 * m, &static_cast<PROF_ELEM*>(x->record)->curve->box,
                               &static_cast<PROF_ELEM*>(y->record)->curve->box);
  return n;
}

// The g_pxi_stats totals cover all iterations and are divided: 6,000 pairs over 3 runs show as
// 2,000. The other two counts already describe a single run and go out as they are.
void report(benchmark::State& state, long long overlapping, long long all) {
  double runs = static_cast<double>(state.iterations());
  state.counters["pairs_tested"] = static_cast<double>(g_pxi_stats.pairs_tested) / runs;
  state.counters["pairs_swept"] = static_cast<double>(g_pxi_stats.pairs_swept) / runs;
  state.counters["pairs_overlapping"] = static_cast<double>(overlapping);
  state.counters["pairs_all"] = static_cast<double>(all);
}

void BM_SubtractPlateIslands(benchmark::State& state) {
  const Plate& pl = plate();
  REGION* outer = reg_from_profile(prof_copy_range(pl.outer, nullptr, nullptr));
  DML_LIST* islands = dml_create();
  long long overlapping = 0, all = 0;
  for (PROFILE* p : pl.islands) {
    dml_append(islands, reg_from_profile(prof_copy_range(p, nullptr, nullptr)));
    overlapping += overlapping_pairs(pl.outer, p);
    all += static_cast<long long>(dml_count(pl.outer->elements)) * dml_count(p->elements);
  }
  // Reset after the set-up and right before the loop, so that the averages hold only what the
  // timed calls add.
  g_pxi_stats = {0, 0};
  for (auto _ : state) {
    DML_LIST* out = reg_subtract_islands(outer, islands, nullptr);
    if (!out || dml_count(out) != 1) state.SkipWithError("the plate did not come out whole");
    benchmark::DoNotOptimize(out);
    dml_free_with(out, reg_free_rec);
  }
  report(state, overlapping, all);
  dml_free_with(islands, reg_free_rec);
  reg_free(outer);
}
BENCHMARK(BM_SubtractPlateIslands)->Unit(benchmark::kMillisecond);

void BM_IntersectPlateWithMovedCopy(benchmark::State& state) {
  const Plate& pl = plate();
  PROFILE* a = prof_copy_range(pl.outer, nullptr, nullptr);
  PROFILE* b = prof_copy_range(pl.outer, nullptr, nullptr);
  PT2 shift{1.3, 0.7};
  for (DML_NODE* n = b->elements->first; n; n = n->next)
    cv2_translate(static_cast<PROF_ELEM*>(n->record)->curve, &shift);
  // The loop above moved the curves directly, so the profile's own box must be brought up to date
  // before overlapping_pairs, which tests it first.
  prof_update_box(b);
  long long overlapping = overlapping_pairs(a, b);
  long long all = static_cast<long long>(dml_count(a->elements)) * dml_count(b->elements);
  long long found = 0;
  g_pxi_stats = {0, 0};
  for (auto _ : state) {
    found = pxi_profiles(a, b, 0, 0, nullptr);
    // Both profiles serve every pass, so what the intersector left on them is cleared before the
    // next one; this clearing is part of the measured time.
    pxi_clear_profile(a);
    pxi_clear_profile(b);
  }
  report(state, overlapping, all);
  state.counters["intersections"] = static_cast<double>(found);
  prof_free(a);
  prof_free(b);
}
BENCHMARK(BM_IntersectPlateWithMovedCopy)->Unit(benchmark::kMillisecond);

}  // namespace
