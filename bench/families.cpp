// Growth with the shape: families of growing size pocketed by ours and by a Clipper pocket in
// the same run (tool radius 3, stepover 2.4 unless said), and one large offset of the gear.
//
// Families: a gear of n teeth (4n lines and arcs, n = 12, 120, 1200), a gear of 24 teeth 25
// deep (tooth gaps the tool enters), a rectangle with k round islands of radius 5 on a grid
// of pitch 20 (k = 10, 100, 1000), the same with islands of radius 4 (room for two passes
// between neighbours, where the fronts meet), and a rectangle at stepover 0.5 whose level
// count grows with its size. Ours is the whole Pocket operation (spiral, one Z level, no wall
// pass) into tool-path entities; Clipper's is the region linearised at 1 micrometre, offset
// by the tool radius and then level by level by the stepover, each level cleaned at 1
// micrometre.
//
// Each row prints both times (medians of the iterations), our time as a ratio to Clipper's
// (the median of the iterations' ratios, with their least and largest), the growth exponent
// of both times against the previous size of the family: log(t / t_prev) / log(s / s_prev),
// s being the family's size (teeth, islands, side), and the NC blocks each side's program
// holds. Ours are the motion blocks (the lines with a coordinate word) that the NC writer
// writes for the pocket through the shipped metric post: what the user gets, without the
// entities the writer leaves out (a feed shorter than the output resolution). Clipper's loops
// are counted as that writer would write each: a rapid over its first vertex, a rapid down to
// the clearance, the plunge, a feed to every other vertex and back to the first, the retract
// (vertices + 4), plus the program's first retract to the rapid plane, as ours has.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "document/nc_output.h"
#include "geometry/prof_offset.h"
#include "machining/nc_writer.h"
#include "machining/pocket.h"
#include "machining/post.h"
#include "machining/tp_convert.h"
#include "tests/geometry/clipper_peer.h"

namespace {

using clip_peer::Loop;

constexpr double kToolRadius = 3.0;

struct Shape {
  std::vector<Loop> loops;
  double stepover;
};

Shape gear_shape(int n) { return {{clip_peer::gear(n)}, 2.4}; }
Shape deep_gear_shape(int n) { return {{clip_peer::gear(n, 100, 25)}, 2.4}; }
Shape islands_shape(int k) { return {clip_peer::islands(k), 2.4}; }
Shape islands4_shape(int k) { return {clip_peer::islands(k, 4), 2.4}; }
Shape rect_shape(int side) {
  const double w = side, h = side / 2.0;
  return {{{{0, 0, 0}, {w, 0, 0}, {w, h, 0}, {0, h, 0}}}, 0.5};
}

TP_DATA job(double stepover) {
  TP_DATA tp;
  tp_data_init(&tp);
  tp.tp_type = OP_POCKET;
  tp.tp_flavor = POCKET_SPIRAL;
  tp.tool_id = 1;
  tp.tool_rad = kToolRadius;
  tp.xy_stepsize = stepover;
  tp.initial_depth = 0;
  tp.final_depth = -2;
  tp.z_stepsize = 2;
  tp.rapid_depth = 5;
  tp.linear_rate = 500;
  tp.plunge_rate = 200;
  tp.speed = 6000;
  return tp;
}

// The motion blocks of the program the NC writer writes for the pocket's lists through the
// shipped metric post (the lists stay the caller's); -1 when it cannot be written.
long nc_blocks(DML_LIST* lists, const TP_DATA& tp) {
  static POST_DEF def = [] {
    POST_DEF d;
    post_def_init(&d);
    post_read_file((std::string(MC_BENCH_DATA) + "/../../data/Posts/RS274_MM.PST").c_str(), &d);
    return d;
  }();
  TOOL_REC tool{};
  tool.tool_number = 1;
  tool.offset_number = 1;
  tool.diameter = 2 * kToolRadius;
  tool.teeth = 2;
  NC_POST_PARAMS params{};
  params.tools = &tool;
  params.tool_count = 1;
  params.metric = 1;
  params.arc_geometry = nc_arc_geometry;
  TP_PATH* path = tp_path_new(tp_data_copy(&tp), lists, 0xffff);
  DML_LIST* paths = dml_create();
  std::string text;
  const int rc = path && paths && dml_append(paths, path) ? post_write_nc_text(paths, &def, &params, &text) : -1;
  if (path) path->lists = nullptr;
  tp_path_free(path);
  dml_free(paths);
  if (rc != NC_DONE) return -1;
  long n = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line(text.data() + at, end - at);
    if (!line.empty() && line[0] != '(' && line.find_first_of("XYZ") != std::string_view::npos) ++n;
    at = end + 1;
  }
  return n;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t k = v.size() / 2;
  return v.empty() ? 0 : v.size() % 2 ? v[k] : (v[k - 1] + v[k]) / 2;
}

long clipper_pocket(const ClipperLib::Paths& lin, double first, double step) {
  long blocks = 1;  // the program's first retract
  const double tol = clip_peer::kChord;
  ClipperLib::Paths level = clip_peer::offset(lin, -first, tol);
  ClipperLib::CleanPolygons(level, tol * clip_peer::kScale);
  while (!level.empty()) {
    for (const auto& p : level) blocks += static_cast<long>(p.size()) + 4;
    level = clip_peer::offset(level, -step, tol);
    ClipperLib::CleanPolygons(level, tol * clip_peer::kScale);
  }
  return blocks;
}

template <class F>
double seconds(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Times of the previous size of each family, for the growth exponent.
struct Prev {
  double size = 0, ours = 0, clipper = 0;
};
std::map<std::string, Prev> g_prev;

void growth(benchmark::State& state, const std::string& family, double size, double ours,
            double clipper) {
  Prev& p = g_prev[family];
  if (p.size > 0 && size > p.size) {
    const double ls = std::log(size / p.size);
    state.counters["growth_ours"] = std::log(ours / p.ours) / ls;
    state.counters["growth_clipper"] = std::log(clipper / p.clipper) / ls;
  }
  p = {size, ours, clipper};
}

void pocket_family(benchmark::State& state, const std::string& family, Shape (*make)(int)) {
  const int size = static_cast<int>(state.range(0));
  const Shape shape = make(size);
  const ClipperLib::Paths lin = clip_peer::linearise(shape.loops);
  REGION* region = clip_peer::make_region(shape.loops);
  DML_LIST* regions = dml_create();
  dml_append(regions, region);
  TP_DATA tp = job(shape.stepover);
  std::vector<double> ours, clipper, ratio;
  long blocks = 0, peer_blocks = 0;
  for (auto _ : state) {
    double c = seconds([&] { peer_blocks = clipper_pocket(lin, kToolRadius, shape.stepover); });
    DML_LIST* lists = tp_lists_new();
    int ok = 0;
    double o = seconds([&] { ok = gen_pocket_toolpath(regions, &tp, lists); });
    if (!ok || dml_count(lists) < 2) state.SkipWithError("pocket not generated");
    if (ours.empty()) blocks = nc_blocks(lists, tp);
    tp_lists_free(lists);
    ours.push_back(o);
    clipper.push_back(c);
    ratio.push_back(o / c);
  }
  dml_free_with(regions, reg_free_rec);
  const double o = median(ours), c = median(clipper);
  state.counters["ours_ms"] = o * 1e3;
  state.counters["clipper_ms"] = c * 1e3;
  state.counters["time_vs_clipper"] = median(ratio);
  state.counters["time_vs_clipper_min"] = *std::min_element(ratio.begin(), ratio.end());
  state.counters["time_vs_clipper_max"] = *std::max_element(ratio.begin(), ratio.end());
  state.counters["nc_blocks"] = static_cast<double>(blocks);
  state.counters["clipper_blocks"] = static_cast<double>(peer_blocks);
  state.counters["blocks_vs_clipper"] = static_cast<double>(blocks) / static_cast<double>(peer_blocks);
  growth(state, family, size, o, c);
}

void BM_PocketGear(benchmark::State& s) { pocket_family(s, "gear", gear_shape); }
void BM_PocketDeepGear(benchmark::State& s) { pocket_family(s, "deep gear", deep_gear_shape); }
void BM_PocketIslands(benchmark::State& s) { pocket_family(s, "islands", islands_shape); }
void BM_PocketIslandsR4(benchmark::State& s) { pocket_family(s, "islands r4", islands4_shape); }
void BM_PocketRect(benchmark::State& s) { pocket_family(s, "rect", rect_shape); }
// The small sizes are repeated to steady their times; the largest run once.
BENCHMARK(BM_PocketGear)->Arg(12)->Arg(120)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PocketGear)->Arg(1200)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PocketDeepGear)->Arg(24)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PocketIslands)->Arg(10)->Arg(100)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PocketIslands)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PocketIslandsR4)->Arg(10)->Arg(100)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PocketIslandsR4)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PocketRect)->Arg(20)->Arg(200)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PocketRect)->Arg(2000)->Iterations(5)->Unit(benchmark::kMillisecond);

// One inward offset of the 1,200-tooth gear by 50 and by 96 millimetres.
void BM_GearOffset(benchmark::State& state) {
  const double x = static_cast<double>(state.range(0));
  const std::vector<Loop> loops{clip_peer::gear(1200)};
  const ClipperLib::Paths lin = clip_peer::linearise(loops);
  REGION* region = clip_peer::make_region(loops);
  double ours = 0, clipper = 0;
  long loops_ours = 0;
  for (auto _ : state) {
    clipper += seconds([&] {
      ClipperLib::Paths out = clip_peer::offset(lin, -x, clip_peer::kChord);
      ClipperLib::CleanPolygons(out, clip_peer::kChord * clip_peer::kScale);
    });
    DML_LIST* out = nullptr;
    ours += seconds([&] { out = reg_offset(region, -x, nullptr, nullptr); });
    if (!out) state.SkipWithError("offset failed");
    loops_ours = out ? static_cast<long>(dml_count(out)) : 0;
    if (out) dml_free_with(out, reg_free_rec);
  }
  reg_free(region);
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / n * 1e3;
  state.counters["clipper_ms"] = clipper / n * 1e3;
  state.counters["time_vs_clipper"] = ours / clipper;
  state.counters["regions"] = static_cast<double>(loops_ours);
}
BENCHMARK(BM_GearOffset)->Arg(50)->Arg(96)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
