// Chaining and nesting speed: reg_from_curves on loose elements made of copies of the plate
// region's loops side by side (about 5,000 and 50,000 elements), in drawing order as an
// import lists them and shuffled (the time should grow about linearly: each size prints its
// time and element count as multiples of the smallest size's in the same order and the
// growth exponent log(time_x) / log(elements_x), with growth_min and growth_max from its
// fastest and slowest run), and
// reg_point_side on the plate region for random points over its box, directly and through
// the region's side index.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/curve2.h"
#include "geometry/prof_analysis.h"
#include "geometry/prof_chain.h"

namespace {

struct Seg {
  PT2 a, b;
  double bulge;
};

// The plate's elements (outer boundary and islands), read once.
const std::vector<Seg>& plate() {
  static std::vector<Seg> segs = [] {
    std::string dir = __FILE__;
    dir = dir.substr(0, dir.find_last_of('/'));
    std::ifstream in(dir + "/../tests/data/regions/plate.txt");
    std::vector<Seg> out;
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream s(line);
      std::vector<double> v;
      for (double x; s >> x;) v.push_back(x);
      size_t n = v.size() / 3;
      for (size_t i = 0; i < n; ++i) {
        size_t j = (i + 1) % n;
        out.push_back({{v[3 * i], v[3 * i + 1]}, {v[3 * j], v[3 * j + 1]}, v[3 * i + 2]});
      }
    }
    return out;
  }();
  return segs;
}

// `copies` plates in a row, each in file order or all shuffled, every third element reversed.
std::vector<Seg> plates(int copies, bool shuffled = true) {
  std::vector<Seg> all;
  for (int k = 0; k < copies; ++k)
    for (Seg s : plate()) {
      s.a.x += 310.0 * k;
      s.b.x += 310.0 * k;
      all.push_back(s);
    }
  std::mt19937 rng(1);
  if (shuffled) std::shuffle(all.begin(), all.end(), rng);
  for (size_t i = 0; i < all.size(); i += 3) {
    std::swap(all[i].a, all[i].b);
    all[i].bulge = -all[i].bulge;
  }
  return all;
}

DML_LIST* make_curves(const std::vector<Seg>& segs) {
  DML_LIST* l = dml_create();
  for (const Seg& s : segs)
    dml_append(l, s.bulge == 0 ? cv2_new_line(&s.a, &s.b) : cv2_new_arc_bulge(&s.a, &s.b, s.bulge));
  return l;
}

// Time per run and element count of the smallest size (its last run), per order.
struct Smallest {
  double elements = 0, time = 0;
};
Smallest g_smallest[2];

// Curves allocated in list order each run.
void BM_RegFromCurves(benchmark::State& state, bool shuffled) {
  std::vector<Seg> segs = plates(static_cast<int>(state.range(0)), shuffled);
  double time = 0;
  std::vector<double> times;  // each run's
  for (auto _ : state) {
    state.PauseTiming();
    DML_LIST* curves = make_curves(segs);
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    DML_LIST* regions = reg_from_curves(curves, nullptr, 1e-5, nullptr);
    benchmark::DoNotOptimize(regions);
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    time += times.back();
    state.PauseTiming();
    if (dml_count(regions) != state.range(0)) state.SkipWithError("wrong region count");
    dml_free_with(regions, reg_free_rec);
    dml_free(curves);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(segs.size()));
  const double elements = static_cast<double>(segs.size());
  time /= static_cast<double>(state.iterations());
  state.counters["elements"] = elements;
  Smallest& smallest = g_smallest[shuffled];
  if (smallest.elements == 0 || elements <= smallest.elements) smallest = {elements, time};
  if (elements > smallest.elements) {
    const double time_x = time / smallest.time, elements_x = elements / smallest.elements;
    state.counters["time_x"] = time_x;
    state.counters["elements_x"] = elements_x;
    state.counters["growth"] = std::log(time_x) / std::log(elements_x);
    // The spread: the fastest and the slowest run against the smallest size's mean.
    const auto [lo, hi] = std::minmax_element(times.begin(), times.end());
    state.counters["growth_min"] = std::log(*lo / smallest.time) / std::log(elements_x);
    state.counters["growth_max"] = std::log(*hi / smallest.time) / std::log(elements_x);
  }
  state.SetComplexityN(static_cast<int64_t>(segs.size()));
}
// 5 plates: 5,450 elements; 46 plates: 50,140 elements.
BENCHMARK_CAPTURE(BM_RegFromCurves, drawn, false)
    ->Arg(5)->Arg(23)->Arg(46)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK_CAPTURE(BM_RegFromCurves, shuffled, true)
    ->Arg(5)->Arg(23)->Arg(46)->Unit(benchmark::kMillisecond)->Complexity();

// Random points over the plate's box, each asked side(region, index, point).
template <class Side>
void point_sides(benchmark::State& state, Side side) {
  DML_LIST* curves = make_curves(plates(1));
  DML_LIST* regions = reg_from_curves(curves, nullptr, 1e-5, nullptr);
  const REGION* r = static_cast<REGION*>(dml_first_record(regions));
  REG_SIDE_INDEX* index = reg_side_index_new(r);
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> ux(0, 300), uy(0, 200);
  std::vector<PT2> pts(4096);
  for (PT2& p : pts) p = {ux(rng), uy(rng)};
  size_t i = 0;
  int inside = 0;
  for (auto _ : state) {
    inside += side(r, index, &pts[i]) == SIDE_LEFT;
    i = (i + 1) & 4095;
  }
  benchmark::DoNotOptimize(inside);
  state.SetItemsProcessed(state.iterations());
  reg_side_index_free(index);
  dml_free_with(regions, reg_free_rec);
  dml_free(curves);
}

void BM_RegPointSide(benchmark::State& state) {
  point_sides(state, [](const REGION* r, const REG_SIDE_INDEX*, const PT2* p) { return reg_point_side(r, p); });
}
BENCHMARK(BM_RegPointSide);

// The same points through the region's side index (built once, outside the timing).
void BM_RegPointSideIndexed(benchmark::State& state) {
  point_sides(state, [](const REGION*, const REG_SIDE_INDEX* x, const PT2* p) { return reg_side_index_side(x, p); });
}
BENCHMARK(BM_RegPointSideIndexed);

}  // namespace
