// Arbitrary little sets of lines and arcs through chaining, nesting and the side tests:
// no crash, no hang, every returned loop closed.
//
// Input: one byte choosing the tolerance, then records of 6 bytes (flags, x0, y0, x1, y1,
// bulge) on a quarter-unit grid; a record whose flags have bit 7 set is followed by five
// raw doubles (x0, y0, x1, y1, bulge) instead. At most 48 curves.
//
// Large-input mode (large_input.h): the same from the recipe's bytes, read again and again,
// each pass shifted 64 units along X, up to 2,000 curves.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_checks.h"
#include "fuzz/large_input.h"
#include "geometry/prof_analysis.h"
#include "geometry/prof_chain.h"
#include "geometry/prof_probe.h"

namespace {

struct Reader {
  const uint8_t* p;
  size_t n;
  bool take(void* out, size_t k) {
    if (n < k) return false;
    std::memcpy(out, p, k);
    p += k;
    n -= k;
    return true;
  }
};

CURVE2* next_curve(Reader& in) {
  uint8_t flags;
  if (!in.take(&flags, 1)) return nullptr;
  double v[5];
  if (flags & 0x80) {
    if (!in.take(v, sizeof v)) return nullptr;
  } else {
    int8_t b[5];
    if (!in.take(b, sizeof b)) return nullptr;
    for (int i = 0; i < 4; ++i) v[i] = b[i] / 4.0;
    v[4] = b[4] / 32.0;
  }
  PT2 a{v[0], v[1]}, c{v[2], v[3]};
  CURVE2* curve = (flags & 1) ? cv2_new_arc_bulge(&a, &c, v[4]) : cv2_new_line(&a, &c);
  if (curve && (flags & 2)) {
    // A partial range.
    cv2_set_start_t(curve, (flags >> 2 & 3) / 8.0);
    cv2_set_end_t(curve, 1 - (flags >> 4 & 3) / 8.0);
  }
  return curve;
}

// The invariant checks hold where the chaining promises them: a profile closed by chaining
// meets its ends within the join tolerance, so they are checked only when that is within the
// gap tolerance. With nested set the chaining nested the loops itself and each region must
// be valid, but for one whose outer loop is too small to have an orientation; otherwise
// (loops handed to the nesting as they are, crossing ones included) each loop.
void check_loops(const DML_LIST* regions, bool nested, bool validate) {
  for (DML_NODE* r = regions->first; r; r = r->next) {
    const REGION* reg = static_cast<REGION*>(r->record);
    const PROFILE* outer = static_cast<const PROFILE*>(dml_first_record(reg->profiles));
    if (validate && nested && std::isfinite(prof_area(outer)) &&
        prof_orientation(outer) != ORIENT_NONE)
      fuzz_checks::region(reg);
    if (validate && !nested) fuzz_checks::profiles(reg->profiles);
    for (DML_NODE* n = reg->profiles->first; n; n = n->next) {
      const PROFILE* p = static_cast<PROFILE*>(n->record);
      if (!p->closed || !p->elements || !p->elements->first) std::abort();
    }
    PT2 probe_pts[] = {{0, 0}, {0.25, 0.25}, {-3, 7}, {reg->profiles ? 1.0 : 0.0, 0.5}};
    for (const PT2& pt : probe_pts) {
      reg_inside(reg, &pt);
      reg_point_side(reg, &pt);
      PT2 hit;
      PROF_POS pos;
      reg_ray_hit(reg, &pt, 0.3, &hit, &pos);
    }
    PT2 in;
    if (prof_interior_point(outer, &in)) prof_inside(outer, &in);
    PT2 s;
    if (prof_start_point(outer, &s)) prof_inside(outer, &s);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* rest;
  size_t n;
  const bool large = fuzz_large::recipe(data, size, &rest, &n);
  if (large) {
    data = rest;
    size = n;
  }
  if (size < 1) return 0;
  fuzz_checks::abort_on_check();
  Reader in{data + 1, size - 1};
  static const double tols[] = {1e-5, 2.54e-4, 0.01, 0.3, 0, -1, 1e300, NAN};
  double tol = tols[data[0] & 7];
  // Coordinates far beyond any machine leave gaps the length tolerance cannot see.
  bool validate = tol <= geo_gap_factor() * g_geo_len_tol;
  DML_LIST* curves = dml_create();
  const int most = large ? 2000 : 48;
  double shift = 0;
  for (int tries = 0; dml_count(curves) < most && tries < 4 * most; ++tries) {
    CURVE2* c = next_curve(in);
    if (!c) {
      if (!large || in.n >= 6) {
        if (in.n < 6) break;
        continue;
      }
      in = Reader{data + 1, size - 1};  // the next pass
      shift += 64;
      continue;
    }
    if (shift != 0) {
      const PT2 by{shift, 0};
      cv2_translate(c, &by);
    }
    const BOX2& b = c->box;
    if (!(std::fabs(b.xmin) <= 1e6 && std::fabs(b.xmax) <= 1e6 && std::fabs(b.ymin) <= 1e6 &&
          std::fabs(b.ymax) <= 1e6))
      validate = false;
    dml_append(curves, c);
  }
  DML_LIST* copy = dml_create();
  for (DML_NODE* n = curves->first; n; n = n->next)
    dml_append(copy, cv2_dup(static_cast<CURVE2*>(n->record)));
  DML_LIST* regions = reg_from_curves(curves, nullptr, tol, nullptr);
  if (regions) {
    check_loops(regions, true, validate);
    dml_free_with(regions, reg_free_rec);
  }
  // Open chains kept, then nested as offset loops.
  DML_LIST* profiles = prof_chain(nullptr, copy, nullptr, data[0] & 8, tol);
  if (profiles) {
    if (validate) fuzz_checks::profiles(profiles);
    for (DML_NODE* n = profiles->first; n; n = n->next) {
      PROFILE* p = static_cast<PROFILE*>(n->record);
      prof_close_by_trim(p, 0.5);
      prof_split_at_extremes(p, data[0] >> 4 & 1);
    }
    DML_LIST* loops = ofs_chain_loops(profiles, nullptr);
    if (loops) {
      check_loops(loops, false, validate);
      dml_free_with(loops, reg_free_rec);
    }
    dml_free_with(profiles, prof_free_rec);
  }
  auto free_curve = [](void* c) { cv2_free(static_cast<CURVE2*>(c)); };
  dml_free_with(curves, free_curve);
  dml_free_with(copy, free_curve);
  return 0;
}
