// Feeds pocket regions to the Pocket operation (small ones, and from 256 bytes on large ones
// with a fine stepover, so that slow cases are found): an outer boundary (a star-shaped
// polygon around the centre with bulged edges, or a rectangle) and up to two islands
// (circles or rectangles), the tool radius, stepover, depths and method from the bytes.
// Every result must be a tool path or a clean refusal, with no crash and no hang.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_checks.h"
#include "geometry/curve2.h"
#include "geometry/prof_analysis.h"
#include "machining/pocket.h"

namespace {

struct Bytes {
  const uint8_t* p;
  size_t n;
  uint8_t next() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  double unit() { return next() / 255.0; }  // 0..1
};

PROFILE* polygon(const std::vector<PT2>& pts, const std::vector<double>& bulges) {
  PROFILE* p = prof_new(nullptr, nullptr);
  if (!p) return nullptr;
  for (size_t i = 0; i < pts.size(); ++i) {
    const PT2& a = pts[i];
    const PT2& b = pts[(i + 1) % pts.size()];
    CURVE2* c = bulges[i] == 0 ? cv2_new_line(&a, &b) : cv2_new_arc_bulge(&a, &b, bulges[i]);
    if (c && !prof_add_curve(p, c, 1, JOIN_NONE, 1)) cv2_free(c);
  }
  prof_update_closed(p);
  prof_update_box(p);
  return p;
}

PROFILE* rect(double x0, double y0, double x1, double y1) {
  return polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, {0, 0, 0, 0});
}

PROFILE* outer_of(Bytes& b, bool large) {
  if (!large && (b.next() & 1)) return rect(0, 0, 2 + 38 * b.unit(), 2 + 38 * b.unit());
  const int n = large ? 100 + 2 * b.next() : 3 + b.next() % 6;
  std::vector<PT2> pts;
  std::vector<double> bulges;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * (i + 0.8 * b.unit()) / n;
    const double r = large ? 15 + b.unit() : 3 + 17 * b.unit();  // a large one: no deep spikes
    pts.push_back({20 + r * std::cos(a), 20 + r * std::sin(a)});
    bulges.push_back((b.unit() - 0.5) * (large ? 0.05 : 0.6));
  }
  return polygon(pts, bulges);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_checks::abort_on_check();
  Bytes b{data, size};
  DML_LIST* profiles = dml_create();
  // An input of 256 bytes or more: an outer boundary of 100 to 610 edges and a stepover
  // near its lower limit.
  const bool large = size >= 256;
  PROFILE* outer = outer_of(b, large);
  if (outer) {
    prof_set_orientation(outer, 1);
    dml_append(profiles, outer);
  }
  const int islands = b.next() % 3;
  for (int i = 0; i < islands; ++i) {
    const PT2 c{5 + 30 * b.unit(), 5 + 30 * b.unit()};
    const double r = 0.5 + 6 * b.unit();
    PROFILE* isl = nullptr;
    if (b.next() & 1) {
      const PT2 s{c.x + r, c.y}, e{c.x - r, c.y};
      isl = polygon({s, e}, {1, 1});
    } else {
      isl = rect(c.x - r, c.y - r, c.x + r, c.y + r);
    }
    if (!isl) continue;
    prof_set_orientation(isl, 0);
    dml_append(profiles, isl);
  }
  REGION* region = reg_new(profiles);
  DML_LIST* regions = dml_create();
  dml_append(regions, region);

  TP_DATA tp;
  tp_data_init(&tp);
  tp.tp_type = OP_POCKET;
  tp.tp_flavor = 1 + b.next() % 4;  // spiral, zigzag, transverse, and one that is refused
  const uint8_t r = b.next(), s = b.next();
  tp.tool_rad = r == 255 ? NAN : r == 0 ? 0 : 0.1 + 5 * r / 254.0;
  // Below 0.0001 (or not a number) the operation refuses; otherwise at least 0.05 so that a
  // 40 mm pocket stays within a few hundred loops.
  tp.xy_stepsize = s == 0 ? 0 : s == 1 ? 0.00005 : s == 255 ? NAN : 0.05 + (large ? 0.05 : 8.0) * s / 254.0;
  tp.initial_depth = 0;
  tp.final_depth = -(0.5 + 4 * b.unit());
  tp.z_stepsize = 0.5 + 3 * b.unit();
  tp.rapid_depth = 5;
  tp.xy_finish = b.next() & 1;
  tp.xy_finish_amt = 0.5 * b.unit();
  tp.z_finish = b.next() & 1;
  tp.z_finish_amt = 0.3 * b.unit();

  DML_LIST* lists = tp_lists_new();
  POCKET_REPORT report;
  const int ok = gen_pocket_toolpath(regions, &tp, lists, &report);
  if (!ok && report.check == POCKET_OK && dml_count(lists) && !tp.xy_finish) std::abort();
  if (report.check != POCKET_OK && dml_count(lists)) std::abort();
  tp_lists_free(lists);
  dml_free_with(regions, reg_free_rec);
  return 0;
}
