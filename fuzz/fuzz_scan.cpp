// Fuzz target: the scan-line pocketing engines (hatching, cell decomposition, zigzag and
// transverse engines, the walks by the cell marks) over regions whose outline, island,
// stepover, angle and start point come from the bytes (from 256 bytes on, a large outline
// and a fine stepover, so that slow cases are found). No crash, no hang; every path must be
// continuous.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_checks.h"
#include "geometry/prof_analysis.h"
#include "machining/cell.h"
#include "machining/hatch.h"
#include "machining/scan_pocket.h"

namespace {

struct Bytes {
  const uint8_t* p;
  size_t n, i = 0;
  int next() { return i < n ? p[i++] : 0; }
};

void check(bool ok) {
  if (!ok) std::abort();
}

// A closed loop of 3 to 10 vertices on a 0.25 grid within 32 x 32, some edges bulged; with
// large set, a star-shaped loop of 100 to 610 vertices around the centre.
PROFILE* loop_from(Bytes* b, double cx, double cy, double size, bool large = false) {
  int n = large ? 100 + 2 * b->next() : 3 + b->next() % 8;
  std::vector<PT2> pts;
  for (int i = 0; i < n; ++i) {
    if (large) {
      const double t = 2 * M_PI * (i + 0.8 * (b->next() / 255.0 - 0.5)) / n;
      const double r = size * (0.4 + 0.05 * b->next() / 255.0);  // no deep spikes
      pts.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
    } else {
      pts.push_back({cx + size * (b->next() / 255.0 - 0.5), cy + size * (b->next() / 255.0 - 0.5)});
    }
  }
  PROFILE* p = prof_new(nullptr, nullptr);
  if (!p) return nullptr;
  for (int i = 0; i < n; ++i) {
    const PT2& a = pts[i];
    const PT2& c = pts[(i + 1) % n];
    if (pt2_coincide(&a, &c)) continue;
    int k = b->next();
    CURVE2* cv = k < 200 ? cv2_new_line(&a, &c) : cv2_new_arc_bulge(&a, &c, (k - 227) / 40.0);
    if (cv) prof_add_curve(p, cv, 1, JOIN_NONE, 1);
  }
  return p;
}

bool continuous(const DML_LIST* paths) {
  fuzz_checks::profiles(paths);
  for (DML_NODE* n = paths->first; n; n = n->next) {
    PROFILE* p = static_cast<PROFILE*>(n->record);
    PT2 last{0, 0};
    bool have = false;
    for (DML_NODE* e = p->elements ? p->elements->first : nullptr; e; e = e->next) {
      PT2 a, z;
      PROF_ELEM* el = static_cast<PROF_ELEM*>(e->record);
      if (!prof_elem_start(el, &a) || !prof_elem_end(el, &z)) return false;
      if (have && pt2_dist(&a, &last) > 1e-4) return false;
      last = z;
      have = true;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_checks::abort_on_check();
  Bytes b{data, size};
  // An input of 256 bytes or more: a large outer loop and a stepover near its lower limit.
  const bool large = size >= 256;
  double step = large ? 0.05 + b.next() / 2560.0 : 0.05 + b.next() / 16.0;
  double angle = b.next() * (2 * M_PI / 256);
  int flags = b.next();
  PT2 start{b.next() / 8.0, b.next() / 8.0};
  PROFILE* outer = loop_from(&b, 16, 16, 32, large);
  if (!outer) return 0;
  if (!outer->elements || outer->elements->count < 2 || !prof_set_orientation(outer, 1) ||
      std::fabs(prof_area(outer)) < 1e-3) {
    prof_free(outer);
    return 0;
  }
  DML_LIST* profiles = dml_create();
  dml_append(profiles, outer);
  if (flags & 1) {
    PROFILE* island = loop_from(&b, 16, 16, 12);
    if (island && island->elements && island->elements->count >= 2 &&
        prof_set_orientation(island, 0))
      dml_append(profiles, island);
    else if (island)
      prof_free(island);
  }
  REGION* r = reg_new(profiles);

  HATCH_HITS* h = hatch_region(outer, nullptr, step, angle);
  if (h) check(h->n >= 0);
  hatch_hits_free(h);

  const PT2* st = (flags & 2) ? &start : nullptr;
  // The walks by the cell marks, on fresh cells each.
  for (int zig = 0; zig < 2; ++zig) {
    REGION* copy = reg_copy(r);
    DML_LIST* cells = copy ? cell_split_regions(copy, 0, 0, nullptr) : nullptr;
    if (cells) {
      fuzz_checks::profiles(cells);
      int ws = 0;
      DML_LIST* w = zig ? pocket_zigzag_walk(step, 0.5, 0, nullptr, st, cells, &ws)
                        : pocket_transverse_walk(cells, step, st, &ws);
      if (w) check(continuous(w));
      pocket_paths_free(w);
      dml_free_with(cells, prof_free_rec);
    }
    reg_free(copy);
  }

  int status = 0;
  DML_LIST* z = pocket_zigzag(r, step, 0.5, angle, st, &status);
  if (z) check(continuous(z));
  pocket_paths_free(z);
  DML_LIST* t = pocket_transverse(r, step, angle, st, &status);
  if (t) check(continuous(t));
  pocket_paths_free(t);
  reg_free(r);
  return 0;
}
