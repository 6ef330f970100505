// Feeds small operation inputs made from the bytes to the generators: leads on open and
// closed profiles of lines and arcs, Drill holes, Contour, Engrave, Ruled, Swept and the
// Surface of Revolution (from raster points and from a chain). Each run must end, free
// what it made and keep its promises: leads stay joined to the pass (a valid profile), a
// generator that reports failure appends nothing, every section arc starts where the tool is.
//
// Large-input mode (large_input.h): leads on a chain of up to 400 elements and Drill with up
// to 5,000 holes, from the recipe's bytes read again and again.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_checks.h"
#include "fuzz/large_input.h"
#include "geometry/cv3_ops.h"
#include "geometry/profile.h"
#include "machining/contour.h"
#include "machining/drill.h"
#include "machining/lead.h"
#include "machining/ruled.h"
#include "machining/surfrev.h"
#include "machining/swept.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Small values from the bytes; 0 once they run out. scale: how many elements or holes a
// count byte stands for (1, or 80 in the large-input mode).
struct Bytes {
  const uint8_t* p;
  size_t n;
  int scale = 1;
  int byte() { return n ? (--n, *p++) : 0; }
  double num(double scale) { return (byte() - 128) * scale; }  // about +-128 scale
  int pick(int count) { return byte() % count; }
};

bool joined(const PROFILE* p) {
  for (DML_NODE* n = dml_first(p->elements); n && dml_next(n); n = dml_next(n)) {
    PT2 e, s;
    if (!prof_elem_end(static_cast<PROF_ELEM*>(dml_record(n)), &e) ||
        !prof_elem_start(static_cast<PROF_ELEM*>(dml_record(dml_next(n))), &s))
      continue;
    if (std::fabs(e.x - s.x) > 1e-6 || std::fabs(e.y - s.y) > 1e-6) return false;
  }
  return true;
}

// A small open or closed chain of lines and arcs; directions from the bytes (a profile
// whose elements do not join is possible).
PROFILE* small_profile(Bytes* b, double scale) {
  const int count = 1 + b->pick(5 * b->scale);
  const bool closed = b->pick(2);
  std::vector<PT2> pts;
  for (int i = 0; i < count + 1; ++i) pts.push_back({b->num(scale), b->num(scale)});
  if (closed) pts.back() = pts.front();
  PROFILE* p = prof_new(nullptr, nullptr);
  if (!p) return nullptr;
  for (int i = 0; i < count; ++i) {
    CURVE2* c = cv2_new_arc_bulge(&pts[i], &pts[i + 1], b->pick(3) == 0 ? b->num(0.01) : 0);
    if (c && !prof_add_curve(p, c, b->pick(2) ? 1 : -1, JOIN_NONE, 1)) cv2_free(c);
  }
  return p;
}

void fuzz_leads(Bytes* b) {
  PROFILE* p = small_profile(b, 0.05);
  if (!p) return;
  // Elements with direction -1 were added start to end: keep only chains that join.
  if (joined(p)) {
    const int n = dml_count(p->elements);
    auto elem = [&](int i) -> PROF_ELEM* {
      if (i >= n) return nullptr;
      DML_NODE* d = dml_first(p->elements);
      while (i-- > 0) d = dml_next(d);
      return static_cast<PROF_ELEM*>(dml_record(d));
    };
    PROF_ELEM* in = elem(b->pick(n + 1));
    PROF_ELEM* out = elem(b->pick(n + 1));
    const PT2 near = {b->num(0.05), b->num(0.05)};
    const int kind = b->pick(7);
    const double a = b->num(0.01), ext = b->num(0.01);
    const int side = b->pick(3) - 1;
    if (lead_add(p, kind, a, ext, in, out, side, b->pick(2) ? &near : nullptr)) {
      check(joined(p));
      fuzz_checks::profile(p);
    }
  }
  prof_free(p);
}

void fuzz_drill(Bytes* b) {
  TP_DATA tp;
  tp_data_init(&tp);
  tp.tp_type = OP_DRILL;
  tp.rapid_depth = b->num(0.01);
  tp.initial_depth = b->num(0.01);
  tp.final_depth = b->num(0.01);
  tp.z_stepsize = b->num(0.001);
  tp.drill_cycle = b->pick(4);
  tp.dwell = b->num(0.01);
  std::vector<PT3> pts(b->pick(4 * b->scale * 16));
  for (PT3& q : pts) q = {b->num(0.05), b->num(0.05), 0};
  DML_LIST* points = dml_create();
  DML_LIST* lists = tp_lists_new();
  if (points && lists) {
    for (PT3& q : pts) dml_append(points, &q);
    const int r = gen_drill_points(points, &tp, lists);
    check(dml_count(lists) == r);
  }
  dml_free(points);
  tp_lists_free(lists);
}

void fuzz_surfrev(Bytes* b) {
  TP_DATA tp;
  tp_data_init(&tp);
  tp.tp_type = OP_SURFREV;
  tp.tool_rad = b->byte() * 0.002;
  tp.rapid_depth = 2;
  tp.initial_depth = b->num(0.01);
  tp.xy_stepsize = b->num(0.002);  // small steps within a short span: a few hundred arcs
  if (std::fabs(tp.xy_stepsize) < 0.01) tp.xy_stepsize = b->pick(2) ? 0.00005 : 0.01;
  tp.z_stepsize = b->num(0.002);
  tp.z_finish_amt = b->byte() * 0.002;
  tp.rough = b->pick(2);
  tp.surface_side = b->pick(2);
  tp.centerline = {{b->num(0.02), b->num(0.02), b->num(0.02)}, b->pick(2), 1};
  std::vector<PT2> pts(b->pick(8));
  for (PT2& q : pts) q = {b->num(0.02), b->num(0.02)};
  DML_LIST* points = dml_create();
  DML_LIST* lists = tp_lists_new();
  if (points && lists) {
    for (PT2& q : pts) dml_append(points, &q);
    const int r = gen_surfrev_cuts(points, &tp, lists);
    check(dml_count(lists) == r);
    check(r == 0 || surfrev_check(&tp) == SURFREV_OK);
    PT3 pos{};
    for (DML_NODE* n = dml_first(static_cast<DML_LIST*>(dml_first_record(lists))); n;
         n = dml_next(n)) {
      const auto* e = static_cast<const TP_ENTITY*>(dml_record(n));
      if (e->etype == TPE_ARC) {
        const auto* a = static_cast<const TPE_ARC_DATA*>(e->data);
        PT3 s;
        check(cv3_start_pt(a->curve, &s) && pt3_dist(&s, &pos) < 1e-9);
        pos = a->end;
      } else {
        tpe_position(e, &pos);
      }
    }
  }
  dml_free(points);
  tp_lists_free(lists);
}

// A group of a small joined profile in a plane from the bytes; profile null when none.
OP_GROUP small_group(Bytes* b, int plane) {
  OP_GROUP g{};
  g.profile = small_profile(b, 0.02);
  if (g.profile && !joined(g.profile)) {
    prof_free(g.profile);
    g.profile = nullptr;
  }
  g.side_point = {b->num(0.02), b->num(0.02)};
  g.plane = plane;
  PT2 s{}, e{};
  if (g.profile) {
    prof_start_point(g.profile, &s);
    prof_end_point(g.profile, &e);
  }
  g.start = plane == 0 ? PT3{s.x, s.y, 0} : plane == 1 ? PT3{s.x, 0, s.y} : PT3{0, s.x, s.y};
  g.end = plane == 0 ? PT3{e.x, e.y, 0} : plane == 1 ? PT3{e.x, 0, e.y} : PT3{0, e.x, e.y};
  g.start_side = {0, -1, 0};
  return g;
}

void job_of(Bytes* b, int op, TP_DATA* tp) {
  tp_data_init(tp);
  tp->tp_type = op;
  tp->tool_rad = b->byte() * 0.001;
  tp->rapid_depth = 1;
  tp->initial_depth = b->num(0.002);
  tp->final_depth = b->num(0.004);
  tp->z_stepsize = b->byte() * 0.002 + 0.05;  // a few levels at most
  tp->xy_stepsize = b->num(0.004);
  if (std::fabs(tp->xy_stepsize) < 0.05) tp->xy_stepsize = b->pick(2) ? 0.00005 : 0.05;
  tp->xy_finish = b->pick(2);
  tp->xy_finish_amt = b->num(0.0005);
  tp->z_finish = b->pick(2);
  tp->z_finish_amt = b->num(0.0005);
  tp->multi_pass = b->pick(2);
  tp->multi_pass_total = b->byte() * 0.004;
  tp->zigzag = b->pick(2);
  tp->swept_depth = b->num(0.004);
  tp->surface_side = b->pick(2);
  tp->centerline = {{b->num(0.02), b->num(0.02), b->num(0.01)}, b->pick(2), 1};
}

void fuzz_groups(Bytes* b) {
  const int op = b->pick(5);
  TP_DATA tp;
  job_of(b,
         op == 0   ? OP_CONTOUR
         : op == 1 ? OP_ENGRAVE
         : op == 2 ? OP_RULED
         : op == 3 ? OP_SWEPT
                   : OP_SURFREV,
         &tp);
  OP_GROUP a = small_group(b, op == 2 ? b->pick(3) : 0);
  OP_GROUP c = small_group(b, op >= 2 ? b->pick(3) : 0);
  DML_LIST* lists = tp_lists_new();
  if (lists) {
    int r = 0;
    switch (op) {
      case 0:
        r = gen_contour_toolpath(&a, &tp, lists);
        break;
      case 1: {
        DML_LIST* profiles = dml_create();
        if (profiles && a.profile && dml_append(profiles, a.profile)) a.profile = nullptr;
        if (profiles && c.profile && dml_append(profiles, c.profile)) c.profile = nullptr;
        r = gen_engrave_toolpath(profiles, &tp, lists);
        break;
      }
      case 2:
        r = gen_ruled_toolpath(&a, &c, &tp, lists);
        break;
      case 3:
        r = gen_swept_toolpath(&a, &c, &tp, lists);
        break;
      default:
        r = gen_surfrev_toolpath(&a, &tp, lists);
        break;
    }
    check(r == 0 || r == 1);
    if (op >= 2 && !r) check(dml_count(lists) == 0);
  }
  tp_lists_free(lists);
  op_group_release(&a);
  op_group_release(&c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_checks::abort_on_check();
  const uint8_t* rest;
  size_t n;
  std::string big;
  if (fuzz_large::recipe(data, size, &rest, &n) && n > 0) {
    fuzz_large::Bytes cycle(rest, n);
    big.push_back(static_cast<char>(rest[0] & 1));  // leads or Drill
    while (big.size() < (size_t{1} << 16)) big.push_back(static_cast<char>(cycle.next()));
    Bytes b{reinterpret_cast<const uint8_t*>(big.data()), big.size(), 80};
    b.pick(4) == 0 ? fuzz_leads(&b) : fuzz_drill(&b);
    return 0;
  }
  Bytes b{data, size};
  switch (b.pick(4)) {
    case 0:
      fuzz_leads(&b);
      break;
    case 1:
      fuzz_drill(&b);
      break;
    case 2:
      fuzz_surfrev(&b);
      break;
    default:
      fuzz_groups(&b);
      break;
  }
  return 0;
}
