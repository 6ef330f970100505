// 3D curve polylining: the plain method on a large circle and a long polycurve, and the
// clipped method on the same circle seen through a small window.
#include <benchmark/benchmark.h>

#include <vector>

#include "geometry/polyline3.h"

namespace {

// Times cv3_polyline on curves that each benchmark builds once before its loop and frees after it,
// so construction stays out of the figures. Each pass hands over this callback with the address of
// a local long, and the callback adds up the batch sizes it is given. The total then goes to
// DoNotOptimize, which keeps the compiler from dropping the work as unused.
int count_points(const PT3*, int count, void* user) {
  *static_cast<long*>(user) += count;
  return 1;
}

void BM_PlainCircle(benchmark::State& state) {
  const PT3 c{0, 0, 0}, n{0, 0, 1};
  CURVE3* circle = cv3_new_circle(&c, 1000, &n);
  for (auto _ : state) {
    long points = 0;
    cv3_polyline(circle, nullptr, nullptr, 0.01, nullptr, 0, count_points, &points);
    benchmark::DoNotOptimize(points);
  }
  cv3_free(circle);
}
BENCHMARK(BM_PlainCircle);

void BM_ClippedCircle(benchmark::State& state) {
  const PT3 c{0, 0, 0}, n{0, 0, 1}, window{1000, 0, 0};
  CURVE3* circle = cv3_new_circle(&c, 1000, &n);
  for (auto _ : state) {
    long points = 0;
    cv3_polyline(circle, nullptr, nullptr, 0.001, &window, 5, count_points, &points);
    benchmark::DoNotOptimize(points);
  }
  cv3_free(circle);
}
BENCHMARK(BM_ClippedCircle);

void BM_PlainPolycurve(benchmark::State& state) {
  std::vector<PT3> pts;
  for (int i = 0; i < 1000; ++i) pts.push_back(PT3{i * 0.5, 0, 0});
  CURVE3* pc = cv3_new_polycurve_pts(pts.data(), static_cast<int>(pts.size()));
  auto* poly = static_cast<POLYCURVE3*>(pc->geometry);
  // With 1,000 vertices this bulges the even ones, 0 to 998, so 500 bulged segments alternate with
  // straight ones. The last vertex begins no segment.
  for (int i = 0; i + 1 < poly->count; i += 2) poly->vertices[i].bulge_vec = PT3{0, 0.1, 0};
  for (auto _ : state) {
    long points = 0;
    cv3_polyline(pc, nullptr, nullptr, 1e-3, nullptr, 0, count_points, &points);
    benchmark::DoNotOptimize(points);
  }
  cv3_free(pc);
}
BENCHMARK(BM_PlainPolycurve);

}  // namespace
