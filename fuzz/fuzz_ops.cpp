// Feeds small operation inputs made from the bytes to the generators: leads on open and
// closed profiles of lines and arcs, Drill holes and the Surface of Revolution cuts. Each
// run must end, free what it made and keep its promises: leads stay joined to the pass,
// refused jobs append nothing, every section arc starts where the tool is.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "geometry/cv3_ops.h"
#include "geometry/profile.h"
#include "machining/drill.h"
#include "machining/lead.h"
#include "machining/surfrev.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Small values from the bytes; 0 once they run out.
struct Bytes {
  const uint8_t* p;
  size_t n;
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

void fuzz_leads(Bytes* b) {
  const int count = 1 + b->pick(5);
  const bool closed = b->pick(2);
  std::vector<PT2> pts;
  for (int i = 0; i < count + 1; ++i) pts.push_back({b->num(0.05), b->num(0.05)});
  if (closed) pts.back() = pts.front();
  PROFILE* p = prof_new(nullptr, nullptr);
  if (!p) return;
  for (int i = 0; i < count; ++i) {
    CURVE2* c = cv2_new_arc_bulge(&pts[i], &pts[i + 1], b->pick(3) == 0 ? b->num(0.01) : 0);
    if (c && !prof_add_curve(p, c, b->pick(2) ? 1 : -1, JOIN_NONE, 1)) cv2_free(c);
  }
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
    if (lead_add(p, kind, a, ext, in, out, side, b->pick(2) ? &near : nullptr)) check(joined(p));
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
  std::vector<PT3> pts(b->pick(4));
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
    for (DML_NODE* n = dml_first(static_cast<DML_LIST*>(dml_first_record(lists))); n; n = dml_next(n)) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes b{data, size};
  switch (b.pick(3)) {
    case 0:
      fuzz_leads(&b);
      break;
    case 1:
      fuzz_drill(&b);
      break;
    default:
      fuzz_surfrev(&b);
      break;
  }
  return 0;
}
