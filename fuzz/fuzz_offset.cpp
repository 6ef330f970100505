// Offsets regions made from the bytes: an outer loop of 3 to 10 vertices (100 to 500 from
// an input of 256 bytes or more, so that slow cases are found too) around the origin (radii, angle jitter and bulges from the bytes), up to two circular islands, and a
// distance. Inputs whose region is itself broken are skipped; for the others the offset
// either fails or returns regions whose every loop is closed, free of self-crossings and
// oriented for its role, with islands inside their outer loop.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_checks.h"
#include "geometry/prof_offset.h"
#include "tests/geometry/offset_check.h"

namespace {

constexpr size_t kLargeInput = 256;

struct Bytes {
  const uint8_t* p;
  size_t n, i = 0;
  double unit() { return i < n ? p[i++] / 255.0 : 0.5; }  // in [0, 1]
};

PROFILE* ring(const std::vector<PT2>& pts, const std::vector<double>& bulges) {
  PROFILE* p = prof_new(nullptr, nullptr);
  for (size_t k = 0; k < pts.size(); ++k) {
    const PT2& a = pts[k];
    const PT2& b = pts[(k + 1) % pts.size()];
    CURVE2* c = bulges[k] == 0 ? cv2_new_line(&a, &b) : cv2_new_arc_bulge(&a, &b, bulges[k]);
    if (c) prof_add_curve(p, c, 1, JOIN_NONE, 1);
  }
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_checks::abort_on_check();
  Bytes b{data, size};
  const double pi = std::acos(-1.0);
  // An input of 256 bytes or more makes a large outer loop: 100 to 500 vertices.
  int n = size >= kLargeInput ? 100 + static_cast<int>(b.unit() * 400) : 3 + static_cast<int>(b.unit() * 7.99);
  std::vector<PT2> pts;
  std::vector<double> bulges;
  for (int k = 0; k < n; ++k) {
    double t = 2 * pi * (k + 0.8 * (b.unit() - 0.5)) / n;
    double r = n > 10 ? 10 + b.unit() : 2 + 18 * b.unit();  // a large loop: no deep spikes
    pts.push_back({r * std::cos(t), r * std::sin(t)});
    double q = b.unit();
    // None, or within (-0.4, 0.4]; a large loop's short edges bulge less, so that they
    // rarely cross their neighbours.
    bulges.push_back(q < 0.5 ? 0 : (q - 0.75) * (n > 10 ? 0.1 : 1.6));
  }
  DML_LIST* profiles = dml_create();
  dml_append(profiles, ring(pts, bulges));
  int islands = static_cast<int>(b.unit() * 2.99);
  for (int k = 0; k < islands; ++k) {
    double cx = 8 * (b.unit() - 0.5), cy = 8 * (b.unit() - 0.5), r = 0.2 + 2 * b.unit();
    PT2 p0{cx - r, cy}, p1{cx + r, cy};
    dml_append(profiles, ring({p0, p1}, {-1, -1}));  // clockwise circle
  }
  double x = 12 * (b.unit() - 0.5);
  int mode = static_cast<int>(b.unit() * 2.99);
  REGION* region = reg_new(profiles);
  DML_LIST* in = dml_create();
  dml_append(in, region);
  if (ofs_check::regions_fault(in).empty() && reg_area(region->profiles) > 0) {
    OFS_OPTIONS opts{nullptr, mode};
    DML_LIST* out = reg_offset(region, x, &opts, nullptr);
    fuzz_checks::regions(out);
    if (out && !ofs_check::regions_fault(out).empty()) std::abort();
    dml_free_with(out, reg_free_rec);
  }
  dml_free_with(in, reg_free_rec);
  return 0;
}
